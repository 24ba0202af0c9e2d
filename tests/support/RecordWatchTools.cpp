// The program-wide records of src/tools, for the record watch of every
// test executable that links its library (support/RecordWatch.h).

#include "tools/BoundaryAnalysis.h"
#include "tools/NonlinearDetection.h"
#include "support/RecordWatchKinds.h"

namespace testsupport {
namespace {

LayerRecords ToolsRecords() {
  return {"tools",
          {Watch("LsgExtrapolationSettings", LsgExtrapolationSettings),
           Watch("ExtrapolationData", ExtrapolationData),
           Watch("LsgStepDistributions", LsgStepDistributions),
           Watch("BoundaryAnalysisLinks", BoundaryAnalysisLinks),
           Watch("NonlinearDetectionState", NonlinearDetectionState)},
          {}};
}

const bool toolsRegistered = RegisterLayerRecords(&ToolsRecords);

}  // namespace
}  // namespace testsupport
