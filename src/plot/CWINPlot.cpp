/*
 * Holds what a plot draws: parallel lists with one entry per curve, plus optional bar edges, error
 * bars, point colours, scales and titles, each switched on by its own flag. AddCurve extends the
 * lists together, lays the plot out and may render it. The setters only store values, so a change
 * shows after a later rendering. Curves are numbered from 0, and calls with an invalid number are
 * ignored. Curves are held by pointer and have to stay alive while the plot uses them.
 */
#include "plot/CWINPlot.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "plot/PlotSettings.h"
#include "plot/PlotText.h"

using platform::Color;

int DashPhase = 0;

CWINPlot::CWINPlot() {
  InitPalette();
}

// The plot makes its own curve object from the given curve's x and y vectors, so it keeps no
// pointer to the argument itself. The default style is set first because AddCurve copies it into
// the new curve's entry.
CWINPlot::CWINPlot(const CCurve& curve) : CWINPlot() {
  ownCurve_ = std::make_unique<CCurve>(curve.x(), curve.y());
  nDefaultStyle = 0;
  AddCurve(ownCurve_.get());
}

// Everything the plot holds is a value or a unique owner; the caller's
// curves, intervals and colour values are only referenced.
CWINPlot::~CWINPlot() = default;

void CWINPlot::AddCurve(CCurve* curve) {
  assert(curve != nullptr);
  const int k = nCurves;
  pCurves.push_back(curve);
  pLegendText.emplace_back();
  pCurveStyle.push_back(nDefaultStyle);
  pRangeSet.push_back(0);
  pRangeFirst.push_back(0);
  pRangeLast.push_back(0);
  // The first curve takes palette entry 1, not 0: black is never a default.
  pCurveColor.push_back(PaletteColor(k == 0 ? 1 : k));
  pCurveColorSet.push_back(0);
  nCurves = k + 1;
  // The curves already there were read when they were added (or at the last
  // Layout); a caller that changed their data since lays out again itself.
  if (!LayoutAddedCurve()) Layout();
  // Only the first curve is rendered at once; after adding further ones the caller renders when
  // the set is complete.
  if (!bDeferRender && nCurves == 1) Render();
}

// Every per-curve list must shrink by one here, or later curves would pick up the removed one's
// entries. The remaining curves are not laid out again; only an emptied plot has its scales and
// offsets zeroed.
void CWINPlot::RemoveLastCurve() {
  if (nCurves == 0) return;
  foldedCurves_ = -1;
  --nCurves;
  pCurves.pop_back();
  pLegendText.pop_back();
  pCurveStyle.pop_back();
  pRangeSet.pop_back();
  pRangeFirst.pop_back();
  pRangeLast.pop_back();
  pCurveColor.pop_back();
  pCurveColorSet.pop_back();
  if (nCurves == 0) {
    fXScale = fYScale = fXOffset = fYOffset = 0;
  }
}

void CWINPlot::ClearCurves() {
  if (nCurves == 0) return;
  // The value -1 is stored wherever a curve already taken in is removed, exchanged or given
  // another range.
  foldedCurves_ = -1;
  pBarLeft.clear();
  pBarRight.clear();
  bBarEdges = false;
  pCurves.clear();
  pLegendText.clear();
  pCurveStyle.clear();
  pRangeSet.clear();
  pRangeFirst.clear();
  pRangeLast.clear();
  pCurveColor.clear();
  pCurveColorSet.clear();
  bShowLegend = false;
  nCurves = 0;
  nBarEdgeCapacity = 100;
}

// The new curve inherits the colour, style, legend and range of the old one. Returns 0 when there
// is nothing to replace, otherwise the result of Render.
int CWINPlot::ReplaceLastCurve(CCurve* curve) {
  if (nCurves == 0 || curve == nullptr) return 0;
  pCurves[static_cast<std::size_t>(nCurves - 1)] = curve;
  Layout();
  return Render();
}

// Unlike ReplaceLastCurve this neither lays out nor renders, so several curves can be exchanged
// before the caller does both once.
void CWINPlot::ReplaceCurve(int i, CCurve* curve) {
  if (!ValidCurve(i) || curve == nullptr) return;
  foldedCurves_ = -1;
  pCurves[static_cast<std::size_t>(i)] = curve;
}

void CWINPlot::SetCurveColor(int i, Color color) {
  if (!ValidCurve(i)) return;
  pCurveColor[static_cast<std::size_t>(i)] = color;
  pCurveColorSet[static_cast<std::size_t>(i)] = 1;
}

Color CWINPlot::GetCurveColor(int i) const {
  if (!ValidCurve(i)) return Color{};
  return pCurveColor[static_cast<std::size_t>(i)];
}

void CWINPlot::SetCurveStyle(int i, int style) {
  if (ValidCurve(i)) pCurveStyle[static_cast<std::size_t>(i)] = style;
}

int CWINPlot::GetCurveStyle(int i) const {
  return ValidCurve(i) ? pCurveStyle[static_cast<std::size_t>(i)] : 0;
}

// Both ends are zero-based and inclusive. A last index that is negative or past the end means the
// final point: with 10 points, first -3 and last -1 give 0 to 9.
void CWINPlot::SetCurveRange(int i, int first, int last) {
  if (!ValidCurve(i)) return;
  const CCurve* curve = pCurves[static_cast<std::size_t>(i)];
  const int n = curve->x() ? static_cast<int>(curve->x()->count()) : 0;
  const auto s = static_cast<std::size_t>(i);
  foldedCurves_ = -1;
  pRangeSet[s] = 1;
  pRangeFirst[s] = std::max(first, 0);
  pRangeLast[s] = (last >= 0 && last < n) ? last : n - 1;
}

void CWINPlot::SetLegendText(int i, std::string_view text) {
  if (!ValidCurve(i)) return;
  pLegendText[static_cast<std::size_t>(i)] = BoundedPlotText(text, kPlotTextLimit);
}

// The list gets its full size at first use, with null entries for curves that have no values.
// Setting a curve again replaces its wrapper.
void CWINPlot::WrapArray(std::vector<std::unique_ptr<CVector>>& list, int capacity, int i,
                         float* values, int n) {
  if (list.empty()) list.resize(static_cast<std::size_t>(capacity) + 1);
  if (static_cast<std::size_t>(i) >= list.size()) list.resize(static_cast<std::size_t>(i) + 1);
  auto wrapped = std::make_unique<CVector>();
  wrapped->AttachFrom(values, static_cast<unsigned>(n), 1);
  list[static_cast<std::size_t>(i)] = std::move(wrapped);
}

namespace {

int CurvePoints(const CCurve* curve) {
  // A curve without x data gives -1, which keeps it apart from an empty one with 0 points.
  return curve && curve->x() ? static_cast<int>(curve->x()->count()) : -1;
}

}  // namespace

// Both edge arrays need exactly one value per curve point; on a mismatch nothing changes, so the
// left and right lists are always set as a pair.
void CWINPlot::SetBarEdges(int i, float* left, float* right, int n) {
  if (!ValidCurve(i) || i > nBarEdgeCapacity || left == nullptr || right == nullptr) return;
  if (n != CurvePoints(pCurves[static_cast<std::size_t>(i)])) return;
  WrapArray(pBarLeft, nBarEdgeCapacity, i, left, n);
  WrapArray(pBarRight, nBarEdgeCapacity, i, right, n);
  bBarEdges = true;
}

void CWINPlot::SetLowErrorValues(int i, float* values, int n) {
  if (!ValidCurve(i) || i > nErrorBarCapacity || values == nullptr) return;
  if (n != CurvePoints(pCurves[static_cast<std::size_t>(i)])) return;
  WrapArray(pLowErrorValues, nErrorBarCapacity, i, values, n);
  bLowErrorBars = true;
  // The cap width follows the symbol size at the time of this call: size 5 gives floor(7.5) = 7. A
  // later change of symbol size does not update it.
  PlotSettings.ErrorBarCapWidth = static_cast<int>(std::floor(1.5 * nSymbolSize));
}

void CWINPlot::SetHighErrorValues(int i, float* values, int n) {
  if (!ValidCurve(i) || i > nErrorBarCapacity || values == nullptr) return;
  if (n != CurvePoints(pCurves[static_cast<std::size_t>(i)])) return;
  WrapArray(pHighErrorValues, nErrorBarCapacity, i, values, n);
  bHighErrorBars = true;
  PlotSettings.ErrorBarCapWidth = static_cast<int>(std::floor(1.5 * nSymbolSize));
}

// Intervals beyond nMaxIntervals are dropped silently; the vector stays the caller's.
void CWINPlot::AddShadedInterval(const CVector* interval) {
  if (interval == nullptr || nIntervals >= nMaxIntervals) return;
  pIntervals.push_back(interval);
  ++nIntervals;
}

void CWINPlot::SetPointColorValues(int c, const float* values, int first, int last,
                                   int projections) {
  if (values == nullptr) return;
  // The stored pointer starts at the first value used, so index 0 there is values[first]. Both
  // ends count: 3 to 7 gives 5 values, and a reversed range gives 0. The array is not copied.
  pColorValues = values + first;
  nColorValues = std::max(last - first + 1, 0);
  bPointColors = true;
  iColorCurve = c;
  bProjections = projections != 0;
}

// Equal limits switch the secondary axis off; otherwise they may come in either order.
void CWINPlot::SetSecondaryYScale(float a, float b) {
  if (a == b) {
    bSecondaryY = false;
    fSecondaryYLow = fSecondaryYHigh = 0;
    return;
  }
  bSecondaryY = true;
  fSecondaryYLow = std::min(a, b);
  fSecondaryYHigh = std::max(a, b);
}

void CWINPlot::SetPointMarks(const int* marks, int n, int style, Color color, int size) {
  if (marks == nullptr || n <= 0) return;
  pPointMarks.Resize(1, n);
  // The marks are one-based and copied, so marks[0] is not read and the caller may release the
  // array afterwards.
  for (int k = 1; k <= n; ++k) pPointMarks[k] = marks[k];
  nPointMarks = n;
  nUnmarkedStyle = style;
  colUnmarked = color;
  nUnmarkedSize = size;
}

void CWINPlot::SetDefaultStyle(int style) {
  // Styles above 4 wrap around: 5 becomes 1 and 8 becomes 0, while 4 itself stays. Curves already
  // added keep their style.
  nDefaultStyle = style <= 4 ? style : style % 4;
}

void CWINPlot::SetColorScaleRange(float lower, float upper) {
  fColorScaleMin = lower;
  // Equal limits would leave a range of no width. Limits of 5 and 5 become 5 to 10; for 0 and 0
  // doubling changes nothing, so the next step makes it 0 to 1.
  if (upper == lower) upper = 2 * lower;
  if (upper == lower) upper = lower + 1;
  fColorScaleMax = upper;
  bColorScaleRange = true;
}

void CWINPlot::SetColorBarEndLabels(int offset, std::string_view low, std::string_view high) {
  nColorBarLabelOffset = offset;
  szColorBarLowLabel = BoundedPlotText(low, kPlotTextLimit);
  szColorBarHighLabel = BoundedPlotText(high, kPlotTextLimit);
  bColorBarEndLabels = true;
}

void CWINPlot::SetColorBarTitle(int x, int offset, std::string_view text) {
  nColorBarTitleX = x;
  nColorBarTitleOffset = offset;
  szColorBarTitle = BoundedPlotText(text, kColorBarTitleLimit);
  bColorBarTitle = true;
}

// The flag is set even for an empty text; ClearXTitle takes back both text and flag.
void CWINPlot::SetXTitle(std::string_view text) {
  szXTitle = BoundedPlotText(text, kPlotTextLimit);
  bXTitle = true;
}

void CWINPlot::SetYTitle(std::string_view text) {
  szYTitle = BoundedPlotText(text, kPlotTextLimit);
  bYTitle = true;
}

void CWINPlot::SetTopTitle(std::string_view text) {
  szTopTitle = BoundedPlotText(text, kPlotTextLimit);
  bTopTitle = true;
}

void CWINPlot::SetYBottomLabel(std::string_view text) {
  szYBottomLabel = BoundedPlotText(text, kPlotTextLimit);
  bYBottomLabel = true;
}

void CWINPlot::SetYTopLabel(std::string_view text) {
  szYTopLabel = BoundedPlotText(text, kPlotTextLimit);
  bYTopLabel = true;
}

void CWINPlot::ClearXTitle() {
  szXTitle.clear();
  bXTitle = false;
}

void CWINPlot::ClearYTitle() {
  szYTitle.clear();
  bYTitle = false;
}
