/*
 * Links the solver to the main window, so that each curve it hands over is rendered as an overlay
 * in the data plot's scale and replayed on the window's canvas. The plot and the window are looked
 * up afresh at each call, so hiding the data stops the drawing even in the middle of a run.
 */
#include "display/SolverLiveDisplay.h"

#include <utility>

#include "display/DirectRedraws.h"
#include "display/MainPlots.h"
#include "lamm/LammDisplayLinks.h"
#include "platform/Platform.h"
#include "plot/CWINPlot.h"
#include "state/MainPlotLayout.h"

namespace display {

namespace {

CWINPlot* ShownDataPlot() {
  return MainDisplayOptions.ShowData ? MainPlots.DataPlot.get() : nullptr;
}

}  // namespace

void InstallSolverLiveDisplay(std::function<platform::WindowHost*()> window) {
  LammDisplayLinks.DataPlot = ShownDataPlot;
  LammDisplayLinks.DrawCurve = [window = std::move(window)](
                                   platform::WindowHandle handle, CWINPlot* plot, int n, float* x,
                                   float* y, platform::Color colour, int size) {
    platform::WindowHost* host = window ? window() : nullptr;
    // A run set up before the plot was rebuilt must not draw over another.
    if (!host || handle != host->Handle() || !plot || plot != ShownDataPlot() || n < 1) return;
    const platform::Size client = host->ClientSize();
    constexpr int kSolidLine = -1;
    ReplayInPlotSpace(host->ClientCanvas(), client,
                      plot->RenderOverlayArrays(x, y, n, colour, kSolidLine, size));
    // No paint message is processed during a run, so the drawing has to be brought to the screen
    // here.
    platform::Current().ShowWindowDrawing(handle, {0, 0, client.width, client.height});
  };
}

}  // namespace display
