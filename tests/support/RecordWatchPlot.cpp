// The program-wide records of src/plot, for the record watch of every
// test executable that links its library (support/RecordWatch.h).

#include "plot/CWINPlot.h"
#include "plot/PlotSettings.h"
#include "support/RecordWatchKinds.h"

namespace testsupport {
namespace {

LayerRecords PlotRecords() {
  return {"plot", {Watch("DashPhase", DashPhase), Watch("PlotSettings", PlotSettings)}, {}};
}

const bool plotRegistered = RegisterLayerRecords(&PlotRecords);

}  // namespace
}  // namespace testsupport
