/*
 * Fills the function slots of DataOperationLinks with calls into the model runs and the main
 * window's plots. The slots fall in two groups with different lifetimes: the model runs need no
 * window of their own and stay installed, while the window group partly holds a pointer to the
 * window and is replaced by empty functions when the window's hooks are taken back. The tool
 * plot's arrays, vectors, curve and plot all live in ToolPlotData, built in that order because
 * each is made from the one before.
 */
#include "app/wiring/DataOperationHooks.h"

#include <algorithm>

#include "state/ProgramFlags.h"
#include "app/support/ToolPlots.h"
#include "app/viewcmds/ViewCommands.h"
#include "app/support/TXLAWindow.h"
#include "data/DataOperationLinks.h"
#include "data/DataSetServices.h"
#include "data/FitDataFiles.h"
#include "display/MainPlots.h"
#include "state/MainPlotLayout.h"
#include "distributions/RunContiSed.h"
#include "distributions/StoredDistribution.h"
#include "models/FitOutcomeChecks.h"
#include "models/FitResultDisplay.h"
#include "models/SimulateModel.h"

namespace {

// Once the stack is at MaxLevel the level no longer rises, so a further push overwrites the top
// entry and leaves the earlier ones as they are.
void PushRange(const DisplayRange& r) {
  auto& stack = DisplayRangeStack;
  stack.Level = std::min(stack.Level + 1, DisplayRangeStackRecord::MaxLevel);
  const auto level = static_cast<std::size_t>(stack.Level);
  stack.MinRadius[level] = r.minRadius;
  stack.MaxRadius[level] = r.maxRadius;
  stack.MinSignal[level] = r.minSignal;
  stack.MaxSignal[level] = r.maxSignal;
}

// Does nothing while no data plot has been built.
void SetDataPlotRanges(const DisplayRange& r) {
  CWINPlot* plot = display::MainPlots.DataPlot.get();
  if (!plot) return;
  plot->SetRanges(r.minRadius, r.maxRadius, r.minSignal, r.maxSignal);
  plot->Render();
}

// The tool plot takes over copies of the curve's values.
void ShowToolPlot(TXLAWindow& window, const ToolCurvePlot& p) {
  ReleaseToolPlotData(window);
  auto& t = ToolPlotData;
  // Curves of unequal length are cut to the shorter one, so each x has its y.
  const int n = static_cast<int>(std::min(p.x.size(), p.y.size()));
  t.FirstLength = n;
  for (int a = 0; a < 2; ++a) {
    // An empty curve still gets an array of one element, though its length stays 0.
    t.FirstArrays[static_cast<std::size_t>(a)].Resize(1, std::max(n, 1));
    const std::vector<float>& values = a == 0 ? p.x : p.y;
    // The arrays count from 1 and the vectors from 0: with n = 3, elements 1 to 3 take values 0 to
    // 2.
    for (int k = 1; k <= n; ++k)
      t.FirstArrays[static_cast<std::size_t>(a)][k] = values[static_cast<std::size_t>(k - 1)];
    t.FirstVectors[static_cast<std::size_t>(a)] = std::make_unique<CVector>();
    t.FirstVectors[static_cast<std::size_t>(a)]->AttachFrom(
        t.FirstArrays[static_cast<std::size_t>(a)].data(), static_cast<unsigned>(n), 1);
  }
  // The curve is given bare pointers; the vectors stay owned by ToolPlotData.
  t.FirstCurves[0] = std::make_unique<CCurve>(t.FirstVectors[0].get(), t.FirstVectors[1].get());
  t.ToolPlot = std::make_unique<CWINPlot>();
  t.ToolPlotFixedLayout = false;
  const auto& l = MainPlotLayout;
  t.ToolPlot->Place(l.DataTop, l.PlotLeft, l.DataBottom, l.PlotRight);
  t.ToolPlot->SetXTitle(p.xTitle);
  t.ToolPlot->SetYTitle(p.yTitle);
  t.ToolPlot->AddCurve(t.FirstCurves[0].get());
  t.ToolPlot->bConnectPoints = true;
  if (p.symbols) {
    t.ToolPlot->SetCurveStyle(0, 6);
    t.ToolPlot->nSymbolSize = 10;
  }
}

}  // namespace

void InstallDataOperationModelHooks() {
  auto& l = DataOperationLinks;
  l.SimulateModel = [](platform::WindowHandle window) { return SimulateModel(window); };
  l.LoadDistributionFile = [](const std::string& path) { return LoadDistributionFile(path); };
  l.RunContinuousModel = [](platform::WindowHandle window) {
    // Only these two outcomes count as success; every other one is reported to the caller as
    // false.
    const ContiRunOutcome outcome = RunContiSed(window);
    return outcome == ContiRunOutcome::Stored || outcome == ContiRunOutcome::Simulated;
  };
}

void InstallDataOperationWindowHooks(TXLAWindow& window) {
  TXLAWindow* w = &window;
  auto& l = DataOperationLinks;
  l.ShowWaitCursor = [w](bool busy) {
    if (platform::WindowHost* host = w->Host())
      host->SetCursor(busy ? platform::CursorShape::Wait : platform::CursorShape::Arrow);
  };
  l.PushDisplayRange = PushRange;
  l.SetDataPlotRanges = SetDataPlotRanges;
  l.ShowToolPlot = [w](const ToolCurvePlot& p) { ShowToolPlot(*w, p); };
  // The residual update keeps "ScanRms.dat" beside the data for the user
  // working in the window; a batch run writes its own table into its
  // results folder and leaves the data folder alone. Only the residuals of
  // a result in force make a table: those of no computed model (a fit that
  // failed, or is still searching, or scans just loaded) are the data's.
  WriteScanRmsDefault = [] {
    if (!BatchMode && ResultOfModelInForce()) WriteScanRmsToDefaultFile(RegularizedChiSquareNote());
  };
}

// Empty functions, not null ones, take the slots, so a later call does nothing and cannot reach
// the window through the captured pointer. The three model links are left in place.
void RemoveDataOperationWindowHooks() {
  auto& l = DataOperationLinks;
  l.ShowWaitCursor = [](bool) {};
  l.PushDisplayRange = [](const DisplayRange&) {};
  l.SetDataPlotRanges = [](const DisplayRange&) {};
  l.ShowToolPlot = [](const ToolCurvePlot&) {};
  WriteScanRmsDefault = [] {};
}
