// The program-wide records of src/lamm, for the record watch of every
// test executable that links its library (support/RecordWatch.h).

#include "lamm/CLammIdeal.h"
#include "lamm/LammDisplayLinks.h"
#include "lamm/LammWorkerThread.h"
#include "lamm/VolumeFractionFactors.h"
#include "support/RecordWatchKinds.h"

namespace testsupport {
namespace {

LayerRecords LammRecords() {
  return {
      "lamm",
      {Watch("LammDiagnosticsOn", LammDiagnosticsOn), Watch("LammDisplayLinks", LammDisplayLinks),
       Watch("ThreadDiagnosticsOn", ThreadDiagnosticsOn),
       Watch("LammListFixedShares", LammListFixedShares),
       Watch("StickyHardSpheres", StickyHardSpheres)},
      {}};
}

const bool lammRegistered = RegisterLayerRecords(&LammRecords);

}  // namespace
}  // namespace testsupport
