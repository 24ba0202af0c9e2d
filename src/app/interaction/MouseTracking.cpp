// Mouse moves over the main window: a held cursor line or the rubber band
// follows the mouse, the line under the mouse is highlighted so that the
// user sees which one a press would grab, the plot coordinates are shown
// and the scan under the mouse is named. Everything draws straight into the
// window; nothing is invalidated.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/interaction/CursorActions.h"
#include "app/commands/DistributionPeaks.h"
#include "app/support/InteractionState.h"
#include "app/interaction/PlotInput.h"
#include "app/interaction/ScanPicking.h"
#include "app/support/WindowDrawing.h"
#include "app/support/ToolPlots.h"
#include "data/DataSetLinks.h"
#include "state/ModelSelection.h"
#include "state/ProgramFlags.h"
#include "app/support/TXLAWindow.h"
#include "data/ScanDataSet.h"
#include "display/CursorLineDrawing.h"
#include "display/DistributionPlot.h"
#include "display/MainPlots.h"
#include "display/WindowCoordinates.h"
#include "state/DistributionPlotState.h"
#include "state/MainPlotLayout.h"
#include "state/PaintState.h"
#include "state/ScreenModes.h"
#include "state/ComputationAbort.h"
#include "plot/PlotSettings.h"

using K = CursorLineKind;

namespace {

// One row of the hover table. The search stops at the first row whose line is in reach, so the
// place of a row in the table is its priority.
struct Highlight {
  K kind;
  platform::Color colour;
  bool rangeLine;  // only off the equilibrium screen
};

// The order in which the hover picks among lines on the same column.
const Highlight kHoverOrder[] = {
    {K::MeniscusLine, platform::Rgb(180, 0, 0), false},
    {K::FitRightLine, platform::Rgb(0, 180, 0), false},
    {K::MeniscusLowLine, platform::Rgb(80, 80, 80), true},
    {K::MeniscusHighLine, platform::Rgb(80, 80, 80), true},
    {K::BottomLowLine, platform::Rgb(80, 80, 80), true},
    {K::BottomHighLine, platform::Rgb(80, 80, 80), true},
    {K::FitLeftLine, platform::Rgb(0, 180, 0), false},
    {K::BottomLine, platform::Rgb(180, 180, 255), false},
};

void CoordinateTexts(TXLAWindow& window, const CWINPlot& plot, platform::Point p) {
  char x[64], y[64];
  // The trailing blanks cover what a longer text left behind, since the new text is written over
  // the old one: 12.345 followed by 6.789 would otherwise keep its last digit.
  std::snprintf(x, sizeof x, "%1.3f    ", static_cast<double>(display::WindowXToValue(plot, p.x)));
  std::snprintf(y, sizeof y, "%1.3f    ", static_cast<double>(display::WindowYToValue(plot, p.y)));
  WriteWindowText(window, 10, 50, x);
  WriteWindowText(window, 10, 70, y);
}

void SetCursorShape(TXLAWindow& window, platform::CursorShape shape) {
  if (window.Host() != nullptr) window.Host()->SetCursor(shape);
}

// The line under the mouse in its highlight colour and the sizing cursor;
// leaving it puts the lines back in their colours once.
void HighlightLineUnderMouse(TXLAWindow& window, int x) {
  auto& s = LineMoveState;
  const bool mw = ScreenModes.MStarScreenActive;
  // Worked out anew on each move, so lines shifted or rescaled since the last one are found at
  // their present columns.
  ComputePressPixels();
  const auto near = [&](int pixel) {
    // The comparison is strict: a distance equal to the tolerance is already a miss.
    return std::abs(x - pixel) < LineMoveStateRecord::LineGrabTolerance;
  };
  bool found = false;
  for (const Highlight& h : kHoverOrder) {
    if (h.rangeLine && mw) continue;
    if (!near(s.PressPixel[KindIndex(h.kind)])) continue;
    found = true;
    const bool fitLimit = h.kind == K::FitLeftLine || h.kind == K::FitRightLine;
    // On the M* screen a fit limit still counts as found and gets the sizing cursor, but its
    // highlight is not drawn.
    if (!(mw && fitLimit))
      display::DrawDashedCursorLine(window.Host(), s.PressPixel[KindIndex(h.kind)], h.colour,
                                    display::kRangeLineDashes);
    break;
  }
  // A pending line has its column in its own field, not among the press pixels. It changes the
  // cursor shape only.
  if (!found && s.MoveAwaitsConfirm && near(s.MovedLinePixel)) found = true;
  // Tried last, so the reference meniscus gives way to any other line on the same column.
  if (!found && !mw && ReferenceMeniscusShown() &&
      near(s.PressPixel[KindIndex(K::ReferenceMeniscusLine)])) {
    found = true;
    display::DrawDashedCursorLine(window.Host(), s.PressPixel[KindIndex(K::ReferenceMeniscusLine)],
                                  platform::Rgb(150, 0, 150), display::kRangeLineDashes);
  }
  if (found) {
    SetCursorShape(window, platform::CursorShape::SizeWE);
    // Clearing the flag prepares the restore. The first move off the lines then takes the other
    // branch, redraws them and sets the flag, so further moves over empty plot draw nothing.
    HoverState.ArrowCursorSet = false;
    ShowDirectDrawing(window);
  } else if (!HoverState.ArrowCursorSet) {
    SetCursorShape(window, platform::CursorShape::Arrow);
    display::RedrawCursorLines(window.Host());
    ShowDirectDrawing(window);
    HoverState.ArrowCursorSet = true;
  }
}

bool TwoDimensionalModel() {
  const ModelKind k = ModelSelection.Kind;
  return k == ModelKind::CSFf0 || k == ModelKind::CSFf0OneDiscrete;
}

void TrackBand(TXLAWindow& window, platform::Point point) {
  auto& b = RubberBand;
  const auto& r = RangeSelection;
  b.BandCorner = point;
  // For an integration over a one-dimensional distribution only the columns matter. The corner is
  // held at the top of the distribution plot and the press put the anchor near the bottom of the
  // window, so the band spans the plot whatever row the mouse is on. Two-dimensional models keep
  // the free corner.
  if (r.IntegrationPending && !TwoDimensionalModel())
    b.BandCorner.y = static_cast<int>(std::floor(
        DistributionPlotState.DistPlotTop * MainPlotLayout.ClientHeight / PlotSettings.PlotHeight));
  platform::WindowHost* host = window.Host();
  // Drawing the same rectangle twice in XOR mode restores the pixels, so the first call erases the
  // old band and the second draws the new one. The erase works only with exactly the corner used
  // last time.
  display::XorRectangle(host, window.RightButtonDown, b.BandAnchor.x, b.BandAnchor.y,
                        b.BandPreviousCorner.x, b.BandPreviousCorner.y);
  display::XorRectangle(host, window.RightButtonDown, b.BandAnchor.x, b.BandAnchor.y,
                        b.BandCorner.x, b.BandCorner.y);
  CWINPlot* dist = display::DistributionPlots.DistributionPlot.get();
  if (r.IntegrationPending && dist != nullptr && !DlsDataMode &&
      !IsVanHoldeWeischetFamily(ModelSelection.Kind)) {
    const auto v = [&](int c) { return display::WindowXToValue(*dist, c); };
    // The range drawn last is cleared, the swept range restored, and the
    // new range shaded in red.
    DrawIntegrationRange(window, v(b.BandAnchor.x), v(b.BandPreviousCorner.x), 13,
                         platform::kBlack);
    // Restoring just the present band would leave traces when the mouse turns back. After a sweep
    // from 300 to 500 and back to 400, the reach still covers 300 to 500, so the strip from 400 to
    // 500 is repaired too.
    DrawIntegrationRange(window, v(b.BandReachLeft), v(b.BandReachRight), -1, platform::kBlack);
    DrawIntegrationRange(window, v(b.BandAnchor.x), v(b.BandCorner.x), 12,
                         platform::Rgb(255, 0, 0));
  }
  // Stored after the drawing, because the erase and the restore above need the values of the
  // previous move.
  b.BandPreviousCorner = b.BandCorner;
  b.BandReachRight = std::max(b.BandReachRight, b.BandCorner.x);
  b.BandReachLeft = std::min(b.BandReachLeft, b.BandCorner.x);
  ShowDirectDrawing(window);
}

void NameScanUnderMouse(TXLAWindow& window, platform::Point point) {
  const auto& d = ScanDataSet;
  const float w = MainPlotLayout.ClientWidth, h = MainPlotLayout.ClientHeight;
  const int px = static_cast<int>(LogicalX(static_cast<float>(point.x)));
  const int py = static_cast<int>(LogicalY(static_cast<float>(point.y)));
  // The tolerance is multiplied by plot units per client pixel, separately for each axis, so the
  // reach on screen stays about the same at any window size. A client without size gives zero
  // instead of a division by zero.
  const int dx = w > 0 ? static_cast<int>(kPointPickTolerance * PlotSettings.AspectRatio *
                                          PlotSettings.PlotHeight / w)
                       : 0;
  const int dy = h > 0 ? static_cast<int>(kPointPickTolerance * PlotSettings.PlotHeight / h) : 0;
  int rank = 0;
  // The rank is the place in time order, not the scan index. The search ends at the first hit, so
  // the earliest scan wins where curves overlap, and the residual plot is searched only when the
  // data plot gave no hit.
  if (display::MainPlots.DataPlot)
    for (int i = 1; i <= d.NFILES && rank == 0; ++i)
      if (HitTestDataPoint(d.ScanTimeOrder[i], px, py, dx, dy)) rank = i;
  if (rank == 0 && display::MainPlots.ResidualPlot)
    for (int i = 1; i <= d.NFILES && rank == 0; ++i)
      if (HitTestResidualPoint(d.ScanTimeOrder[i], px, py, dx, dy)) rank = i;
  // A rank of zero means no scan is in reach, and a label from an earlier move is taken away.
  if (rank > 0)
    ShowScanNameLabel(window, rank, point.x, point.y);
  else
    HideScanNameLabel(window);
}

}  // namespace

void HandleMouseMove(TXLAWindow& window, platform::Point point) {
  if (window.RunBusy || window.FitBusy) {
    ComputationAbort.Stop();
    return;
  }
  if (!display::MainPlots.DataPlot || window.DialogBusy) return;
  // Tracking needs both plots: without a residual plot, nothing is followed even if the data plot
  // exists.
  if (!display::MainPlots.ResidualPlot || PaintState.ToolPlotShown ||
      PaintState.AdHocToolPlotShown || RedrawSuppressed)
    return;
  // The approach-to-equilibrium test's plot tells where the mouse points.
  if (ToolPlotData.ApproachHighlightOn && ToolPlotData.ToolPlot) {
    CoordinateTexts(window, *ToolPlotData.ToolPlot, point);
    return;
  }
  // A held line comes before the band, and both return early so that hover highlights and scan
  // labels do not draw into a drag in progress.
  if (LineMoveState.LineDragActive) {
    TrackLineDrag(window, point);
    return;
  }
  const auto& b = RubberBand;
  const auto& r = RangeSelection;
  if (b.RubberBandActive && (b.ZoomBandOnDataPlot || r.RangeRectangleActive)) {
    TrackBand(window, point);
    return;
  }
  // Only the columns are passed on, because the cursor lines are vertical; the row has done its
  // work in the plot test.
  if (IsOverDataPlot(point.x, point.y) && !ScreenModes.EqTestScreenActive)
    HighlightLineUnderMouse(window, point.x);
  if (b.ZoomBandOnDataPlot) {
    CoordinateTexts(window, *display::MainPlots.DataPlot, point);
  } else if (r.RangeRectangleActive && display::DistributionPlots.DistributionPlot) {
    CoordinateTexts(window, *display::DistributionPlots.DistributionPlot, point);
  }
  // Scan names need picking switched on and at least one scan, and they stay off on the
  // equilibrium test and M* screens, where the mouse is left to those screens.
  if (HoverState.ScanPickingOn && !ScreenModes.EqTestScreenActive && ScanDataSet.NFILES > 0 &&
      !ScreenModes.MStarScreenActive)
    NameScanUnderMouse(window, point);
}
