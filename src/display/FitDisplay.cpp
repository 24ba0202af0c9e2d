/*
 * Draws a fit's running counters and its final picture straight into the window's client canvas,
 * without waiting for a paint. Fits reach it through the two FitDisplayLinks that
 * InstallFitDisplayLinks fills; a call asks for the current window first and must then pass the
 * Drawable test. The final picture goes down in a fixed order: status text, model curves, residual
 * plot, histogram.
 */
#include "display/FitDisplay.h"

#include <utility>

#include "data/ScanDataSet.h"
#include "display/ClientPixels.h"
#include "display/DirectRedraws.h"
#include "display/MainPlots.h"
#include "display/ResidualHistogramPlot.h"
#include "display/ScanColours.h"
#include "state/DisplayState.h"
#include "state/MainPlotLayout.h"
#include "models/FitDriver.h"
#include "models/FitResultDisplay.h"

namespace display {

namespace {

// Model curves are drawn as plain lines of one pixel.
constexpr int kModelCurveStyle = -1;
constexpr int kModelCurveWidth = 1;

// A refused call is dropped, not queued; the paint code sets DrawingAllowed in CommonStart.
bool Drawable(const platform::WindowHost* window) {
  return window != nullptr && DrawingAllowed;
}

// ScanTimeOrder[i] picks the scan while the colour goes by position i, the same pairing as in
// AddScanCurves, so a model curve keeps the colour of its data.
void DrawModelCurves(platform::WindowHost& window, const CWINPlot& plot) {
  const ScanDataSetRecord& d = ScanDataSet;
  const platform::Size client = window.ClientSize();
  for (int i = 1; i <= d.NFILES; ++i)
    ReplayInPlotSpace(window.ClientCanvas(), client,
                      ModelCurveOverlay(plot, d.ScanTimeOrder[i], ScanColour(i), kModelCurveStyle,
                                        kModelCurveWidth));
}

void DrawResidualPlots(platform::WindowHost& window) {
  const MainDisplayOptionsRecord& o = MainDisplayOptions;
  if (!o.ShowResiduals || !MainPlots.ResidualPlot) return;
  const platform::Size client = window.ClientSize();
  // Renews the residuals in ScanDataSet and the plot's picture, so it has to come before the
  // replay and before the histogram is rebuilt from them.
  display::UpdateResiduals(true);
  ReplayInPlotSpace(window.ClientCanvas(), client, ResidualPlotMetafile());
  if (!o.ShowResidualsHistogram || !MainPlots.AuxPlot) return;
  display::UpdateHistogramPlot(true);
  ReplayInPlotSpace(window.ClientCanvas(), client, HistogramPlotMetafile());
}

}  // namespace

void ShowEvaluationProgress(platform::WindowHost* window, const std::string& first,
                            const std::string& second) {
  if (!Drawable(window)) return;
  InClientPixels(*window, [&](platform::Canvas& c) {
    c.SetBackgroundMode(platform::BackgroundMode::Opaque);
    c.SetBackgroundColor(platform::kWhite);
    c.SetTextColor(platform::kBlack);
    c.SetTextAlign(platform::TextAlign{});
    c.TextOut({EvaluationProgressX, EvaluationProgressY}, first);
    // With an empty second line nothing is drawn at y 50, so text already standing there stays.
    if (!second.empty()) c.TextOut({EvaluationProgressX, EvaluationProgressSecondY}, second);
  });
}

void DrawFinalFit(platform::WindowHost* window) {
  const CWINPlot* plot = MainPlots.DataPlot.get();
  if (!plot || !Drawable(window)) return;
  InClientPixels(*window, [](platform::Canvas& c) { FitResultText(c); });
  // The data plot itself stays as the paint before left it; without the data
  // shown its place belongs to the residual plot.
  if (MainDisplayOptions.ShowData) DrawModelCurves(*window, *plot);
  DrawResidualPlots(*window);
}

// Both links keep their own copy of the window function and ignore the handle passed to them; an
// empty function yields a null window, which Drawable refuses.
void InstallFitDisplayLinks(std::function<platform::WindowHost*()> window) {
  const auto host = [window = std::move(window)]() -> platform::WindowHost* {
    return window ? window() : nullptr;
  };
  FitDisplayLinks.DrawFinalFit = [host](platform::WindowHandle) { DrawFinalFit(host()); };
  FitDisplayLinks.ShowEvaluationProgress = [host](platform::WindowHandle, const std::string& first,
                                                  const std::string& second) {
    ShowEvaluationProgress(host(), first, second);
  };
}

}  // namespace display
