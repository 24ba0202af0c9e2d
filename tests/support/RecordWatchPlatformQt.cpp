// The program-wide records of src/platform/qt, for the record watch of every
// test executable that links its library (support/RecordWatch.h).

#include "support/RecordWatchKinds.h"

namespace testsupport {
namespace {

LayerRecords PlatformQtRecords() {
  return {"platform/qt", {}, {}};
}

const bool platformQtRegistered = RegisterLayerRecords(&PlatformQtRecords);

}  // namespace
}  // namespace testsupport
