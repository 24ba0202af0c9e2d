/*
 * Draws vertical lines and an outline rectangle onto a canvas in client pixels. The line functions
 * take their top and bottom from the layout of the active screen, in plot rows, and convert these
 * to window rows only when a segment is drawn. PixelScope brackets the drawing, so the caller's
 * mapping comes back afterwards. The inverting line keeps its last column in
 * CursorLineState.LastXorLineX, shared by successive calls, while the rectangle leaves that
 * bookkeeping to its caller. The window overloads at the end forward to the canvas forms and skip
 * a null window.
 */
#include "display/CursorLineDrawing.h"

#include "data/ScanDataSet.h"
#include "display/MainPlots.h"
#include "display/WindowCoordinates.h"
#include "state/MainPlotLayout.h"
#include "state/ScreenModes.h"
#include "state/FitControl.h"
#include "state/ModelParameters.h"

namespace display {

namespace {

struct Extent {
  float top, bottom;  // plot-space rows
};

Extent LineExtent() {
  if (ScreenModes.MStarScreenActive)
    return {static_cast<float>(EqScreenLineTop), static_cast<float>(EqScreenLineBottom)};
  return {static_cast<float>(MainPlotLayout.DataTop),
          static_cast<float>(MainPlotLayout.DataBottom)};
}

// Client pixels, whatever mapping the canvas had; restored afterwards.
class PixelScope {
 public:
  // Save must come before the mapping changes, or Restore would bring back the pixel mapping
  // instead of the caller's. Callers select pen and raster operation after opening the scope, so
  // these fall under the same Save and Restore pair.
  explicit PixelScope(platform::Canvas& c) : canvas_(c) {
    canvas_.Save();
    canvas_.SetMapMode(platform::MapMode::Text);
    canvas_.SetWindowOrigin({0, 0});
    canvas_.SetViewportOrigin({0, 0});
  }
  ~PixelScope() { canvas_.Restore(); }
  // A copy would call Restore a second time for a single Save.
  PixelScope(const PixelScope&) = delete;
  PixelScope& operator=(const PixelScope&) = delete;

 private:
  platform::Canvas& canvas_;
};

void VerticalLine(platform::Canvas& c, int x, float top, float bottom) {
  c.DrawLine({x, PlotRowToWindowY(top)}, {x, PlotRowToWindowY(bottom)});
}

template <class Draw>
void DrawOnClientCanvas(platform::WindowHost* window, Draw draw) {
  if (window) draw(window->ClientCanvas());
}

}  // namespace

platform::Color CursorLineColour(CursorLineKind kind) {
  switch (kind) {
    case CursorLineKind::MeniscusLine:
      return platform::Rgb(255, 0, 0);
    case CursorLineKind::ReferenceMeniscusLine:
      return platform::Rgb(255, 0, 255);
    case CursorLineKind::BottomLine:
      return platform::Rgb(0, 0, 255);
    case CursorLineKind::FitLeftLine:
    case CursorLineKind::FitRightLine:
      return platform::Rgb(0, 255, 0);
    // The four range lines end up here and share one light grey.
    default:
      return platform::Rgb(200, 200, 200);
  }
}

void DrawCursorLine(platform::Canvas& window, int x, platform::Color colour, int) {
  PixelScope pixels(window);
  window.SelectPen(platform::SolidPen(colour));
  window.SetRasterOp(platform::RasterOp::CopyPen);
  const Extent e = LineExtent();
  VerticalLine(window, x, e.top, e.bottom);
}

void DrawDashedCursorLine(platform::Canvas& window, int x, platform::Color colour, int n,
                          int plot) {
  if (n <= 0) return;
  // With n = 1 the dash formula would give d as a third of the height and draw only the top third,
  // so the full line is drawn instead.
  if (n == 1) {
    DrawCursorLine(window, x, colour, plot);
    return;
  }
  PixelScope pixels(window);
  window.SelectPen(platform::SolidPen(colour));
  window.SetRasterOp(platform::RasterOp::CopyPen);
  const Extent e = LineExtent();
  // n dashes and n gaps of equal length, and one more gap at the bottom.
  const float d = (e.bottom - e.top) / static_cast<float>(2 * n + 1);
  // With n = 30 the height splits into 61 parts. Over 610 rows d is 10: the dashes start 0, 20, 40
  // and so on below the top, and the last runs from 580 to 590, leaving two gaps' worth free at
  // the bottom.
  for (int i = 1; i <= n; ++i) {
    const float start = e.top + static_cast<float>(2 * i - 2) * d;
    VerticalLine(window, x, start, start + d);
  }
}

// Column 0 stands for "no line", both as argument and in the remembered state. Calls with x = 100
// and then (150, true) invert column 100 back, invert 150 and remember 150; (0, true) then removes
// 150 and remembers 0, so the next call has nothing to erase.
void XorCursorLine(platform::Canvas& window, int x, bool eraseOld, int) {
  PixelScope pixels(window);
  // The Not operation inverts what is on the screen whatever the pen's colour, so the pen only
  // sets the line's shape.
  window.SelectPen(platform::BlackPen());
  window.SetRasterOp(platform::RasterOp::Not);
  const Extent e = LineExtent();
  int& last = CursorLineState.LastXorLineX;
  // This removes the old line only if its pixels and the vertical extent are unchanged since it
  // was drawn; after a repaint it would add a line, so callers then pass eraseOld as false.
  if (last != 0 && eraseOld) VerticalLine(window, last, e.top, e.bottom);
  last = x;
  if (x != 0) VerticalLine(window, x, e.top, e.bottom);
}

// No corners are remembered here. To erase a rectangle the caller passes the same corners again,
// with rightButtonDown still true, before drawing the next one.
void XorRectangle(platform::Canvas& window, bool rightButtonDown, int x0, int y0, int x1, int y1) {
  if (!rightButtonDown || (x0 == x1 && y0 == y1)) return;
  PixelScope pixels(window);
  window.SelectPen(platform::BlackPen());
  window.SetRasterOp(platform::RasterOp::Not);
  window.MoveTo({x0, y0});
  window.LineTo({x0, y1});
  window.LineTo({x1, y1});
  window.LineTo({x1, y0});
  window.LineTo({x0, y0});
}

void RedrawCursorLines(platform::Canvas& window) {
  const CWINPlot* plot = MainPlots.DataPlot.get();
  if (!plot) return;
  const bool mstar = ScreenModes.MStarScreenActive;
  const auto& d = ScanDataSet;
  // A value of 0 counts as not set and draws nothing, here and in the dashed form.
  const auto solid = [&](float value, CursorLineKind kind) {
    if (value != 0.0f) DrawCursorLine(window, ValueToWindowX(*plot, value), CursorLineColour(kind));
  };
  const auto dashed = [&](float value, CursorLineKind kind) {
    if (value != 0.0f && !mstar)
      DrawDashedCursorLine(window, ValueToWindowX(*plot, value), CursorLineColour(kind),
                           kRangeLineDashes);
  };
  if (!mstar) {
    solid(d.FitRightLim, CursorLineKind::FitRightLine);
    solid(d.FitLeftLim, CursorLineKind::FitLeftLine);
  }
  // Lines are drawn by copying, so a later one covers an earlier one in the same column: the
  // meniscus wins over a fit limit at the same radius. These two are also the only lines drawn on
  // the M* screen.
  solid(ModelParameters.Meniscus, CursorLineKind::MeniscusLine);
  solid(ModelParameters.Bottom, CursorLineKind::BottomLine);
  dashed(FitControl.MINMENISCUS, CursorLineKind::MeniscusLowLine);
  dashed(FitControl.MAXMENISCUS, CursorLineKind::MeniscusHighLine);
  dashed(FitControl.MINBOTTOM, CursorLineKind::BottomLowLine);
  dashed(FitControl.MAXBOTTOM, CursorLineKind::BottomHighLine);
}

// The lambda passes a Canvas reference, which selects the canvas overload, so this and the
// overloads below do not call themselves.
void DrawCursorLine(platform::WindowHost* window, int x, platform::Color colour, int plot) {
  DrawOnClientCanvas(window, [&](platform::Canvas& c) { DrawCursorLine(c, x, colour, plot); });
}
void DrawDashedCursorLine(platform::WindowHost* window, int x, platform::Color colour, int n,
                          int plot) {
  DrawOnClientCanvas(window,
                     [&](platform::Canvas& c) { DrawDashedCursorLine(c, x, colour, n, plot); });
}
void XorCursorLine(platform::WindowHost* window, int x, bool eraseOld, int plot) {
  DrawOnClientCanvas(window, [&](platform::Canvas& c) { XorCursorLine(c, x, eraseOld, plot); });
}
void XorRectangle(platform::WindowHost* window, bool rightButtonDown, int x0, int y0, int x1,
                  int y1) {
  DrawOnClientCanvas(
      window, [&](platform::Canvas& c) { XorRectangle(c, rightButtonDown, x0, y0, x1, y1); });
}
void RedrawCursorLines(platform::WindowHost* window) {
  DrawOnClientCanvas(window, [&](platform::Canvas& c) { RedrawCursorLines(c); });
}

}  // namespace display
