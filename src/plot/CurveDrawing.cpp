// Drawing one curve of a plot into the picture being recorded: its legend
// entry, its points in their style, connecting lines, colour-coded points,
// error bars, histogram bars and the side projections of colour-coded data.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "numerics/RandomNumbers.h"
#include "numerics/SideProjections.h"
#include "plot/CWINPlot.h"
#include "plot/PlotSettings.h"
#include "plot/PointSymbols.h"

using platform::Brush;
using platform::Canvas;
using platform::Color;
using platform::Pen;
using platform::Point;
using platform::Rect;

namespace {

// The run of one curve: which points are drawn and joined, point by point.
class CurvePainter {
 public:
  // The initialisers dereference the curve and its x and y vectors, so DrawCurve rejects null ones
  // before it builds a painter. Style, pen and brush are fixed here, and Visit returns to them
  // after a point with colours of its own.
  CurvePainter(CWINPlot& plot, Canvas& dc, int curve, int last)
      : plot_(plot),
        dc_(dc),
        curve_(curve),
        last_(last),
        x_(*plot.pCurves[static_cast<std::size_t>(curve)]->x()),
        y_(*plot.pCurves[static_cast<std::size_t>(curve)]->y()),
        style_(plot.pCurveStyle[static_cast<std::size_t>(curve)]),
        curvePen_(platform::SolidPen(plot.pCurveColor[static_cast<std::size_t>(curve)])),
        curveBrush_(style_ == 15
                        ? platform::NullBrush()
                        : platform::SolidBrush(plot.pCurveColor[static_cast<std::size_t>(curve)])),
        colorCurve_(plot.bPointColors && curve == plot.iColorCurve) {}

  const Pen& CurvePen() const { return curvePen_; }
  const Brush& CurveBrush() const { return curveBrush_; }
  bool IsColorCurve() const { return colorCurve_; }

  // Visits the point with index k as the one drawn at visiting position
  // `position` (they differ only in a random order).
  void Visit(int k, int position);

 private:
  // Guards ColorValue, which reads the array unchecked. Points past the end of the colour values
  // fail this test and keep the curve's own colour.
  bool HasColorValue(int k) const {
    return colorCurve_ && plot_.pColorValues != nullptr && k < plot_.nColorValues;
  }
  float ColorValue(int k) const { return plot_.pColorValues[k]; }
  void SelectPointColor(float value);
  void FlagOutsideRange(float y, bool inX, bool unmarked) const;
  bool Inside(float x, float y, bool inX) const;
  int SecondaryRow(float y) const;
  void DrawSymbol(int style, int size, Point p, int k, bool lastOfCurve);
  void DrawBar(Point p, int k);
  void DrawErrorBars(Point p, int k);

  CWINPlot& plot_;
  Canvas& dc_;
  const int curve_;
  // A visiting position, not a point index: in a random order the last symbol drawn may belong to
  // any point of the range.
  const int last_;
  const CVector& x_;
  const CVector& y_;
  const int style_;
  const Pen curvePen_;
  const Brush curveBrush_;
  const bool colorCurve_;
  // Run state.
  bool penDown_ = false;
  // Meaningful only while penDown_ is true; a point outside the frame clears that flag and so ends
  // the run.
  Point previous_;
  bool haveSelectedX_ = false;
  // Unlike previous_, this is updated for points outside the frame too, so the test for a
  // decreasing x compares neighbours in visiting order.
  float lastSelectedX_ = 0;
};

// Style 15 has a null brush, which must stay selected or its symbols would be filled. Visit puts
// the curve's pen and brush back afterwards.
void CurvePainter::SelectPointColor(float value) {
  const Color c = plot_.ValueToColor(plot_.ColorWeightOf(value));
  dc_.SelectPen(platform::SolidPen(c));
  if (style_ != 15) dc_.SelectBrush(platform::SolidBrush(c));
}

// Raises a program-wide flag and never clears it here. Only y is tested: points outside a fixed x
// range don't count, nor does a colour-coded curve on the secondary scale, whose y isn't measured
// against fYMin and fYMax.
void CurvePainter::FlagOutsideRange(float y, bool inX, bool unmarked) const {
  if (plot_.bFixedX && !inX) return;
  if (colorCurve_ && plot_.bSecondaryY) return;
  if (!(y > plot_.fYMax || y < plot_.fYMin)) return;
  if (plot_.bRangeCheckMarkedOnly && unmarked) return;
  PlotSettings.PointOutsideRange = 1;
}

// On the secondary scale only x decides, because SecondaryRow clamps y into the frame. Elsewhere a
// NaN y fails the range test and the point is left out.
bool CurvePainter::Inside(float x, float y, bool inX) const {
  if (colorCurve_ && plot_.bSecondaryY) return inX;
  if (!(plot_.fYMin <= y && y <= plot_.fYMax)) return false;
  return inX || (plot_.bLogX && x == 0) || (plot_.bLogY && y == 0);
}

// Interpolates between the frame edges and clamps beyond them. With nBottom 900, nTop 100 and a
// scale of 0 to 10, y = 2.5 gives 900 + 0.25 * -800 = 700. The two early returns also keep equal
// limits from reaching the division.
int CurvePainter::SecondaryRow(float y) const {
  const float low = plot_.fSecondaryYLow, high = plot_.fSecondaryYHigh;
  if (y <= low) return plot_.nBottom;
  if (y >= high) return plot_.nTop;
  return plot_.nBottom + static_cast<int>((y - low) / (high - low) *
                                          static_cast<float>(plot_.nTop - plot_.nBottom));
}

// The bar stands on the row of y = 0. Taking min and max keeps the rectangle ordered for negative
// values, which hang below that row, and for swapped edges. A curve without both edge vectors gets
// no bar.
void CurvePainter::DrawBar(Point p, int k) {
  const auto i = static_cast<std::size_t>(curve_);
  if (i >= plot_.pBarLeft.size() || i >= plot_.pBarRight.size()) return;
  const CVector* left = plot_.pBarLeft[i].get();
  const CVector* right = plot_.pBarRight[i].get();
  if (left == nullptr || right == nullptr) return;
  const int x0 = plot_.MapX(left->At(k)), x1 = plot_.MapX(right->At(k));
  const int y0 = plot_.MapY(0.0f);
  dc_.Rectangle(Rect{std::min(x0, x1), std::min(y0, p.y), std::max(x0, x1), std::max(y0, p.y)});
}

// Styles 4 and 21 are handled here because they need the point's index to look up a label or bar
// edges; the others need only geometry and go to DrawPointSymbol. It must run before Visit updates
// previous_, which still holds the point before this one.
void CurvePainter::DrawSymbol(int style, int size, Point p, int k, bool lastOfCurve) {
  if (style == 4) {
    plot_.DrawValueLabel(dc_, p.x, p.y, curve_, k);
    return;
  }
  if (style == 21) {
    if (size != 0) DrawBar(p, k);
    return;
  }
  SymbolSizes sizes;
  sizes.size = size;
  sizes.barHalfWidth = plot_.nBarHalfWidth;
  sizes.boxHalfWidth = plot_.nBoxHalfWidth;
  sizes.boxHalfHeight = plot_.nBoxHalfHeight;
  sizes.zeroY = plot_.MapY(0.0f);
  SymbolPoint point;
  point.at = p;
  if (penDown_) point.previous = previous_;
  point.lastOfCurve = lastOfCurve;
  DrawPointSymbol(dc_, style, point, sizes);
}

// Error values are the y of the bar ends; each end carries a cap.
void CurvePainter::DrawErrorBars(Point p, int k) {
  const int c = PlotSettings.ErrorBarCapWidth;
  const auto i = static_cast<std::size_t>(curve_);
  // The vector lists may be shorter than the number of curves or hold empty slots, so both cases
  // are skipped.
  auto bar = [&](const std::vector<std::unique_ptr<CVector>>& values) {
    if (i >= values.size() || !values[i]) return;
    const int end = plot_.MapY(values[i]->At(k));
    dc_.MoveTo(Point{p.x - c, end});
    dc_.LineTo(Point{p.x + c, end});
    dc_.MoveTo(Point{p.x, end});
    // Drawing from the cap back to the point leaves the current position on the point, where a
    // joining line from the next Visit has to start.
    dc_.LineTo(p);
  };
  if (plot_.bLowErrorBars) bar(plot_.pLowErrorValues);
  if (plot_.bHighErrorBars) bar(plot_.pHighErrorValues);
}

// Handles one point in a fixed order: choose colours, flag values out of range, then move or draw
// to the point, add symbol and error bars, and restore the curve's pen and brush. The line comes
// before the symbol so that the symbol lies on top.
void CurvePainter::Visit(int k, int position) {
  const float x = x_[static_cast<unsigned>(k)];
  const float y = y_[static_cast<unsigned>(k)];
  // A largest value of 0 switches colour coding off, since ColorWeightOf may divide by it.
  const bool colored = HasColorValue(k) && plot_.fColorValueMax != 0;
  if (colored) SelectPointColor(ColorValue(k));
  // Saved before being overwritten, because the xDecreases test below needs the x of the point
  // visited before.
  const float previousX = lastSelectedX_;
  const bool hadSelected = haveSelectedX_;
  lastSelectedX_ = x;
  haveSelectedX_ = true;

  const bool unmarked =
      plot_.nPointMarks > 0 && k < plot_.nPointMarks && plot_.pPointMarks[k + 1] == 0;
  const bool inX = plot_.fXMin <= x && x <= plot_.fXMax;
  FlagOutsideRange(y, inX, unmarked);
  int style = style_, size = plot_.nSymbolSize;
  // Runs after the colour-value step, so the pen for unmarked points wins over the ramp colour.
  if (unmarked) {
    dc_.SelectPen(platform::SolidPen(plot_.colUnmarked));
    style = plot_.nUnmarkedStyle;
    size = plot_.nUnmarkedSize;
  }

  if (!Inside(x, y, inX)) {
    penDown_ = false;  // the next drawn point starts a new run
  } else {
    const Point p{plot_.MapX(x),
                  colorCurve_ && plot_.bSecondaryY ? SecondaryRow(y) : plot_.MapY(y)};
    // Style -1 joins its points regardless of bConnectPoints. For other styles the switch decides,
    // except that 0, 14, 21 and the colour-coded curve are never joined.
    const bool joins =
        (plot_.bConnectPoints && style != 0 && style != 14 && style != 21 && !colorCurve_) ||
        style == -1;
    // Lets one curve hold several sweeps: with x values 1, 2, 3, 1, 2 the line stops at 3 and
    // starts again at the second 1.
    const bool xDecreases = plot_.bBreakOnXDecrease && hadSelected && x < previousX;
    if (penDown_ && joins && !xDecreases)
      dc_.LineTo(p);
    else
      dc_.MoveTo(p);
    // Hiding removes only the symbol; the point still gets its error bars and still counts as the
    // previous point of the run.
    const bool hidden = plot_.bMinusOneHidden && HasColorValue(k) && ColorValue(k) == -1.0f;
    if (!hidden) DrawSymbol(style, size, p, k, position == last_);
    DrawErrorBars(p, k);
    previous_ = p;
    penDown_ = true;
  }
  if (colored || unmarked) {
    dc_.SelectPen(curvePen_);
    dc_.SelectBrush(curveBrush_);
  }
}

}  // namespace

// With an explicit scale of 2 to 6 the value 3 gives (3 - 2) / (6 - 2) = 0.25. The -1 result
// bypasses the clamp so that it stays distinct from the low end of the ramp.
float CWINPlot::ColorWeightOf(float value) const {
  if ((bMinusOneBlack || bMinusOneHidden || bMinusOneWhite) && value == -1.0f) return -1.0f;
  float w = bColorScaleRange ? (value - fColorScaleMin) / (fColorScaleMax - fColorScaleMin)
                             : value / fColorValueMax;
  // Written as a negated comparison so that NaN, such as 0 / 0 from an empty colour scale, also
  // becomes 0.
  if (!(w >= 0)) w = 0;
  if (w > 1) w = 1;
  return w;
}

// Rows are 15 units apart and numbered from 1: row r = 2 has its line at nTop + 35 and the label
// "3". DrawCurve calls this for each curve it draws, so the key is repainted in the same place.
void CWINPlot::DrawColorKey(Canvas& dc) {
  if (nColorKeyRows <= 0) return;
  dc.Save();
  dc.SetTextAlign(platform::TextAlign{});
  for (int r = 0; r < nColorKeyRows; ++r) {
    const Color c = GetCurveColor(r);
    dc.SelectPen(platform::SolidPen(c));
    dc.SelectBrush(platform::SolidBrush(c));
    const int y = nTop + 15 * r + 5;
    dc.DrawLine(Point{nLeft + 5, y}, Point{nLeft + 25, y});
    dc.TextOut(Point{nLeft + 30, nTop + 15 * r - 3}, std::to_string(r + 1));
  }
  dc.Restore();
}

// The row follows from the curve index, 20 units per curve, so a curve without text leaves its row
// blank instead of moving the later ones up.
void CWINPlot::DrawLegend(Canvas& dc, int i, Color color) {
  const std::string& text = pLegendText[static_cast<std::size_t>(i)];
  if (text.empty()) return;
  const Color oldColor = dc.SetTextColor(color);
  const platform::TextAlign oldAlign = dc.SetTextAlign(platform::TextAlign{});
  dc.TextOut(Point{nLeft + 5, nTop + 20 * i + 5}, text);
  dc.SetTextAlign(oldAlign);
  dc.SetTextColor(oldColor);
}

// Expects non-null colour values and a non-zero fColorValueMax, both ensured by DrawCurve. The
// inputs are copied into one-based arrays for ProjectMaxima, whose results stay in the plot's
// members after the drawing.
void CWINPlot::DrawProjections(Canvas& dc, const CCurve& curve, int n) {
  OneBasedArray<float> xs(1, n), ys(1, n), values(1, n);
  for (int j = 0; j < n; ++j) {
    xs[j + 1] = (*curve.x())[static_cast<unsigned>(j)];
    ys[j + 1] = (*curve.y())[static_cast<unsigned>(j)];
    // Points beyond the caller's colour values count as 0.
    values[j + 1] = j < nColorValues ? pColorValues[j] : 0.0f;
  }
  // Sized for n entries, the case where no two points share a coordinate; nProjX and nProjY then
  // tell how many are in use.
  pProjX.Resize(1, n);
  pProjXMax.Resize(1, n);
  pProjY.Resize(1, n);
  pProjYMax.Resize(1, n);
  ProjectMaxima(n, xs.data(), ys.data(), values.data(), nProjX, pProjX.data(), pProjXMax.data(),
                nProjY, pProjYMax.data(), pProjY.data());
  std::vector<Point> line;
  // Maxima are scaled to the y range, so the largest colour value reaches fYMax. With a range of 0
  // to 50 and a largest value of 10, a maximum of 4 is drawn at y = 20.
  for (int j = 1; j <= nProjX; ++j)
    line.push_back(
        Point{MapX(pProjX[j]), MapY(fYMin + (fYMax - fYMin) * pProjXMax[j] / fColorValueMax)});
  const Pen old = dc.SelectPen(platform::SolidPen(platform::Rgb(0, 0, 255)));
  dc.Polyline(line);
  line.clear();
  for (int j = 1; j <= nProjY; ++j)
    line.push_back(
        Point{MapX(fXMin + (fXMax - fXMin) * pProjYMax[j] / fColorValueMax), MapY(pProjY[j])});
  dc.SelectPen(platform::SolidPen(platform::Rgb(0, 255, 0)));
  dc.Polyline(line);
  dc.SelectPen(old);
}

// Settles which points exist and are wanted, sets up the pen and brush, and lets a CurvePainter
// visit the points one by one. An invalid index, missing vectors or an empty range draw nothing.
void CWINPlot::DrawCurve(Canvas& dc, int i) {
  if (!ValidCurve(i)) return;
  const CCurve* curve = pCurves[static_cast<std::size_t>(i)];
  if (curve == nullptr || curve->x() == nullptr || curve->y() == nullptr) return;
  // A y vector shorter than its x vector limits the points that exist.
  const int count = static_cast<int>(std::min(curve->x()->count(), curve->y()->count()));
  // The wanted points are first to n - 1. A stored last point of 9 gives n = 10, or less if the
  // curve is shorter; a stored first point beyond the curve is ignored and first stays 0.
  int n = count, first = 0;
  if (pRangeSet[static_cast<std::size_t>(i)]) {
    n = std::min(n, pRangeLast[static_cast<std::size_t>(i)] + 1);
    if (pRangeFirst[static_cast<std::size_t>(i)] < count)
      first = std::max(pRangeFirst[static_cast<std::size_t>(i)], 0);
  }
  if (n <= 0) return;
  DrawColorKey(dc);

  // The cells of a map are centred on their grid values, so the outer ones
  // would stick out half a cell over the frame onto the axis labels.
  constexpr int kCellStyle = 11;
  const bool cells = pCurveStyle[static_cast<std::size_t>(i)] == kCellStyle;
  CurvePainter painter(*this, dc, i, n - 1);
  const Pen oldPen = dc.SelectPen(painter.CurvePen());
  const Brush oldBrush = dc.SelectBrush(painter.CurveBrush());
  const int style = pCurveStyle[static_cast<std::size_t>(i)];
  // The points are the corners of one filled polygon, so thinning, random order and per-point
  // colours don't apply.
  if (style == 20) {
    std::vector<Point> corners;
    for (int k = 0; k < n; ++k)
      corners.push_back(Point{MapX((*curve->x())[static_cast<unsigned>(k)]),
                              MapY((*curve->y())[static_cast<unsigned>(k)])});
    dc.Polygon(corners);
  } else {
    if (bShowLegend && style != 0) DrawLegend(dc, i, pCurveColor[static_cast<std::size_t>(i)]);
    if (first < n)
      dc.MoveTo(Point{MapX((*curve->x())[static_cast<unsigned>(first)]),
                      MapY((*curve->y())[static_cast<unsigned>(first)])});
    if (painter.IsColorCurve()) {
      // Must be set before the first Visit, which scales colours by it. It covers all colour
      // values, not just those of the drawn range, so narrowing the range leaves the colours
      // unchanged.
      fColorValueMax = 0;
      if (pColorValues != nullptr && nColorValues > 0)
        fColorValueMax = *std::max_element(pColorValues, pColorValues + nColorValues);
    }
    if (bRandomOrder && first < n) RandomDrawOrder(first, n);
    const bool ordered = bRandomOrder && nDrawOrder == n;
    const int every = std::max(nEvery, 1);
    // Starts full so that the first point is drawn: with every = 3 and first = 0 the visited
    // positions are 0, 3, 6 and so on.
    int counter = every;
    if (cells) {
      dc.Save();
      dc.IntersectClipRect(platform::Rect{nLeft, nTop, nRight, nBottom}.Normalized());
    }
    for (int k = first; k < n; ++k) {
      if (counter != every) {
        ++counter;
        continue;
      }
      counter = 1;
      // Order entries count points from 1, hence the shift on both sides. The check below drops an
      // entry that falls outside the current range.
      const int point = ordered ? pDrawOrder[k + 1] - 1 : k;
      if (point < first || point >= n) continue;
      painter.Visit(point, k);
    }
    // Lifts the clip, which would otherwise stay in force for everything drawn later into the same
    // picture.
    if (cells) dc.Restore();
    if (painter.IsColorCurve() && bProjections && fColorValueMax != 0)
      DrawProjections(dc, *curve, n);
  }
  dc.SelectPen(oldPen);
  dc.SelectBrush(oldBrush);
}

// A diagonal stroke of one unit; the final move returns to the point so that a following line
// starts there.
void CWINPlot::DrawDot(Canvas& dc, int x, int y) {
  dc.MoveTo(Point{x, y});
  dc.LineTo(Point{x + 1, y + 1});
  dc.MoveTo(Point{x, y});
}

// Chooses by segment length: dots for up to 2 units on both axes, half a line for 3 or 4, dashes
// from 5 on. The longer cases leave DashPhase at 1, so the next dense point gets its dot at once.
void CWINPlot::DrawDashedSegment(Canvas& dc, int x0, int y0, int x1, int y1) {
  const int dx = x1 - x0, dy = y1 - y0;
  if (std::abs(dx) <= 2 && std::abs(dy) <= 2) {
    // Dense points: every other one gets a dot, so they read as a dotted line.
    if (DashPhase) {
      DrawDot(dc, x0, y0);
      DashPhase = 0;
    } else {
      DashPhase = 1;
    }
    return;
  }
  DashPhase = 1;
  if (std::abs(dx) >= 5 || std::abs(dy) >= 5) {
    // Dashes and gaps of 5 units each, ending 10 units short of the end.
    const double length = std::hypot(static_cast<double>(dx), static_cast<double>(dy));
    // The step along the line is 5 units long: from (0, 0) to (30, 0) it is (5, 0), giving dashes
    // 0 to 5, 10 to 15 and 20 to 25. Each pass advances 10 units, too little to jump over the
    // stopping zone around the end point.
    const double sx = dx / (length / 5), sy = dy / (length / 5);
    double px = x0, py = y0;
    while (!(std::fabs(x1 - px) < 10 && std::fabs(y1 - py) < 10)) {
      dc.MoveTo(Point{static_cast<int>(std::floor(px)), static_cast<int>(std::floor(py))});
      dc.LineTo(
          Point{static_cast<int>(std::floor(px + sx)), static_cast<int>(std::floor(py + sy))});
      px += 2 * sx;
      py += 2 * sy;
    }
  } else {
    dc.MoveTo(Point{x0, y0});
    dc.LineTo(Point{x0 + dx / 2, y0 + dy / 2});
  }
  dc.MoveTo(Point{x1, y1});
}

// Closes a dashed line with a dot if one is due, and resets the phase so that the next line begins
// with a dash.
void CWINPlot::DrawDashEnd(Canvas& dc, int x, int y) {
  if (DashPhase) DrawDot(dc, x, y);
  DashPhase = 1;
}

// Keeps the order between drawings. While n is unchanged, the existing order is only stirred by
// some swaps; another n discards it and makes a new permutation. Positions are one-based, hence
// first + 1.
void CWINPlot::RandomDrawOrder(int first, int n) {
  if (nDrawOrder != 0 && nDrawOrder != n) {
    pDrawOrder = OneBasedArray<int>();
    nDrawOrder = 0;
  }
  if (nDrawOrder == n && n > 0) {
    RandomSwaps(pDrawOrder.data(), first + 1, n, 0.1f);
    return;
  }
  pDrawOrder.Resize(1, n);
  RandomPermutation(pDrawOrder.data(), first + 1, n, 0.8f);
  nDrawOrder = n;
}

// Takes its values as arguments instead of from the plot's error vectors; either array may be
// null, which leaves out that side. The range is clamped to the existing points, so an empty one
// draws nothing.
void CWINPlot::DrawErrorBars(Canvas& dc, int i, const float* lower, const float* upper, int first,
                             int last, Color color) {
  if (!ValidCurve(i)) return;
  const CCurve* curve = pCurves[static_cast<std::size_t>(i)];
  if (curve == nullptr || curve->x() == nullptr || curve->y() == nullptr) return;
  const int count = static_cast<int>(std::min(curve->x()->count(), curve->y()->count()));
  first = std::max(first, 0);
  last = std::min(last, count - 1);
  const int c = PlotSettings.ErrorBarCapWidth;
  const Pen old = dc.SelectPen(platform::SolidPen(color));
  // The lower bar reaches down by the lower value, the upper one up.
  auto bar = [&](Point p, double delta) {
    // The value is a distance from the point, scaled by fYScale alone, whereas the painter's error
    // bars take absolute y values through MapY.
    const int end = static_cast<int>(p.y + delta * fYScale);
    dc.DrawLine(p, Point{p.x, end});
    dc.DrawLine(Point{p.x - c, end}, Point{p.x + c, end});
  };
  for (int j = first; j <= last; j += std::max(nEvery, 1)) {
    const int k = j - first;
    const Point p{MapX((*curve->x())[static_cast<unsigned>(k)]),
                  MapY((*curve->y())[static_cast<unsigned>(k)])};
    if (lower != nullptr) bar(p, -static_cast<double>(lower[j]));
    if (upper != nullptr) bar(p, static_cast<double>(upper[j]));
  }
  dc.SelectPen(old);
}
