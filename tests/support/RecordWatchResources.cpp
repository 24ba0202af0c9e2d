// The program-wide records of src/resources, for the record watch of every
// test executable that links its library (support/RecordWatch.h).

#include "support/RecordWatchKinds.h"

namespace testsupport {
namespace {

LayerRecords ResourcesRecords() {
  return {"resources", {}, {}};
}

const bool resourcesRegistered = RegisterLayerRecords(&ResourcesRecords);

}  // namespace
}  // namespace testsupport
