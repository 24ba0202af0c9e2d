// The program-wide records of src/display, for the record watch of every
// test executable that links its library (support/RecordWatch.h).

#include "display/DisplayLinks.h"
#include "display/DistributionPlot.h"
#include "display/LiveRefresh.h"
#include "display/MainPlots.h"
#include "display/MonteCarloCurves.h"
#include "display/ResidualHistogramPlot.h"
#include "support/RecordWatchKinds.h"

namespace testsupport {
namespace {

LayerRecords DisplayRecords() {
  return {
      "display",
      {Watch("MainDisplayLinks", display::MainDisplayLinks),
       Watch("DistributionPlots", display::DistributionPlots),
       Watch("DistributionPlotLinks", display::DistributionPlotLinks),
       Watch("LiveRefreshState", display::LiveRefreshState), Watch("MainPlots", display::MainPlots),
       Watch("MonteCarloLimitCurves", display::MonteCarloLimitCurves),
       Watch("ResidualHistogramData", display::ResidualHistogramData)},
      {}};
}

const bool displayRegistered = RegisterLayerRecords(&DisplayRecords);

}  // namespace
}  // namespace testsupport
