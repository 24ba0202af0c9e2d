/*
 * Redraws the chosen live plots from inside a running fit, limited by a timer. The hook set by
 * InstallLiveRefreshHook looks up the window and calls TimedPlotRefresh, which checks the options,
 * then the time kept in LiveRefreshState, and then draws through Refresh.
 */
#include "display/LiveRefresh.h"

#include <cmath>
#include <utility>

#include "data/ResidualBitmap.h"
#include "display/DirectRedraws.h"
#include "state/MainPlotLayout.h"
#include "models/FitResultDisplay.h"
#include "platform/Platform.h"

namespace display {

LiveRefreshStateRecord LiveRefreshState;

namespace {

std::uint32_t TickCount() {
  // The 32-bit millisecond counter wraps after 49 days; the comparison below
  // is in the same unsigned arithmetic.
  return static_cast<std::uint32_t>(platform::Current().TickCountMs());
}

void Refresh(platform::WindowHost* window) {
  const auto& o = MainDisplayOptions;
  if (o.LiveUpdateDataPlot) RedrawDataPlotNow(window, FitOverlays::InProgress);
  if (o.LiveUpdateResidualPlot) RedrawResidualPlotsNow(window);
  // The window is dereferenced right here, so this branch needs its own null test.
  if (o.LiveUpdateResidualBitmap && window) {
    platform::Canvas& c = window->ClientCanvas();
    c.Save();
    // Text mode makes one unit one pixel for the bitmap; Save and Restore keep the canvas's own
    // mapping for later drawing.
    c.SetMapMode(platform::MapMode::Text);
    DrawResidualBitmap(c);
    c.Restore();
  }
  if (o.LiveUpdateDistributionPlot) RedrawDistributionPlotNow(window);
}

}  // namespace

void TimedPlotRefresh(platform::WindowHost* window) {
  const auto& o = MainDisplayOptions;
  if (!o.LiveUpdateDataPlot && !o.LiveUpdateResidualPlot && !o.LiveUpdateResidualBitmap &&
      !o.LiveUpdateDistributionPlot)
    return;
  auto& s = LiveRefreshState;
  const std::uint32_t now = TickCount();
  if (s.Started) {
    const auto interval = static_cast<std::uint32_t>(std::floor(o.LiveUpdateInterval * 1000.0f));
    // An interval of 0.5 gives 500 ms: after a refresh at 10000, a call at 10500 still returns and
    // one at 10501 draws.
    if (!(now > s.LastRefreshMs + interval)) return;
  }
  s.Started = true;
  s.LastRefreshMs = TickCount();
  Refresh(window);
}

void InstallLiveRefreshHook(std::function<platform::WindowHost*()> window) {
  ::TimedPlotRefresh = [window = std::move(window)] {
    TimedPlotRefresh(window ? window() : nullptr);
  };
}

}  // namespace display
