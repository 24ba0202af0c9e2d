#pragma once
// Stand-ins for the links of the data layer to the window and the layers
// above it, for code of the data layer (and above) run without them: by
// the tests of those layers and by the benchmarks. No cursor, plot, model,
// distribution file, nonlinear detection, extrapolation or scan rms file;
// a test that checks what a link receives installs its own recorder over
// it.

#include <string>
#include <utility>

#include "data/DataOperationLinks.h"
#include "data/DataSetLinks.h"
#include "data/DataSetServices.h"
#include "data/InitialDistribution.h"
#include "data/ResidualBitmap.h"
#include "support/NoWindowHooks.h"

// The data operations' links to the window and the models above them: no
// cursor, no plots, no model computed and no distribution file to make data
// from.
inline DataOperationLinksRecord NoWindowDataOperations() {
  DataOperationLinksRecord r;
  r.ShowWaitCursor = [](bool) {};
  r.PushDisplayRange = [](const DisplayRange&) {};
  r.SetDataPlotRanges = [](const DisplayRange&) {};
  r.ShowToolPlot = [](const ToolCurvePlot&) {};
  r.SimulateModel = [](platform::WindowHandle) { return true; };
  r.LoadDistributionFile = [](const std::string&) { return false; };
  r.RunContinuousModel = [](platform::WindowHandle) { return true; };
  return r;
}

namespace testsupport {

// The hooks of the records (NoWindowHooks.h) and the data set's own links.
inline void InstallNoWindowDataLinks() {
  InstallNoWindowHooks();
  DataOperationLinks = NoWindowDataOperations();
  DestroyMainPlots = [] {};
  ReapplyNonlinearDetection = [](bool) {};
  FreeNonlinearDetectionArrays = [] {};
  ExtrapolateInitialDataLeft = [] {};
  ExtrapolateInitialDataRight = [] {};
  // No scan rms file to name and no residual plot to take a range from.
  WriteScanRmsDefault = [] {};
  ResidualPlotYRange = [] { return std::pair<float, float>{0.0f, 0.0f}; };
}

}  // namespace testsupport
