/*
 * Builds the tool plots that take the data plot's place: scan temperature or rotor speed, the
 * residual histogram, and points with a highlight or a line. A command releases the old data,
 * copies its numbers into one-based arrays, wraps them in vectors and curves, and adds the curves
 * to a new plot. ToolPlotData owns these pieces, so they outlive the command until
 * PaintToolPlotLayers replays the plot. That paint then releases them, unless ApproachHighlightOn
 * keeps the plot as a screen of its own.
 */
#include "app/support/ToolPlots.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "app/support/OptionBoxes.h"
#include "state/LoadOptions.h"
#include "app/support/WindowHelpers.h"
#include "app/support/TXLAWindow.h"
#include "data/ResidualHistogram.h"
#include "data/ScanDataSet.h"
#include "state/MainPlotLayout.h"
#include "plot/PlotSettings.h"

ToolPlotDataRecord ToolPlotData;
AdHocToolPlotsRecord AdHocToolPlots;

namespace {

enum class ScanQuantity { Temperature, RotorSpeed };

// The plot takes over ToolPlot, the first arrays and their vectors and
// curves; the plot goes first, since it only borrows the curves.
void ReleaseFirstGroup() {
  auto& t = ToolPlotData;
  t.ToolPlot.reset();
  // Curves go before vectors and vectors before arrays, since each was built on pointers into the
  // next. The second and third groups stay; ReleaseToolPlotData clears those.
  for (auto& c : t.FirstCurves) c.reset();
  for (auto& v : t.FirstVectors) v.reset();
  for (auto& a : t.FirstArrays) a = OneBasedArray<float>{};
  t.FirstLength = 0;
  t.RotorSpeedPlotShown = false;
}

// Array k of the first group, n long, with its wrapping vector.
float* NewFirstArray(int k, int n) {
  auto& t = ToolPlotData;
  t.FirstArrays[k].Resize(1, n);
  t.FirstVectors[k] = std::make_unique<CVector>();
  // The vector is attached to the array's storage, so the array needs its final size first.
  // Callers fill the returned pointer at indices 1 to n.
  t.FirstVectors[k]->AttachFrom(t.FirstArrays[k].data(), static_cast<unsigned>(n), 1);
  return t.FirstArrays[k].data();
}

CCurve* NewFirstCurve(int k, int xArray, int yArray) {
  auto& t = ToolPlotData;
  // Both arrays must already have been made by NewFirstArray; after a release their vectors are
  // null.
  t.FirstCurves[k] =
      std::make_unique<CCurve>(t.FirstVectors[xArray].get(), t.FirstVectors[yArray].get());
  return t.FirstCurves[k].get();
}

// A new tool plot where the data plot is.
CWINPlot& NewToolPlot(const char* xTitle, const char* yTitle) {
  auto& t = ToolPlotData;
  t.ToolPlot = std::make_unique<CWINPlot>();
  // With this flag off, the paint calls Relayout on the plot before rendering it.
  t.ToolPlotFixedLayout = false;
  const auto& l = MainPlotLayout;
  t.ToolPlot->Place(l.DataTop, l.PlotLeft, l.DataBottom, l.PlotRight);
  t.ToolPlot->SetXTitle(xTitle);
  t.ToolPlot->SetYTitle(yTitle);
  return *t.ToolPlot;
}

void ShowScanQuantityPlot(TXLAWindow& window, ScanQuantity quantity) {
  const auto& d = ScanDataSet;
  // Without scans the command ends before the release, so a tool plot still waiting for its paint
  // is kept.
  if (d.NFILES <= 0) return;
  ReleaseFirstGroup();
  auto& t = ToolPlotData;
  const int n = d.NFILES;
  t.FirstLength = n;
  float* x = NewFirstArray(0, n);
  float* y = NewFirstArray(1, n);
  for (int k = 1; k <= n; ++k) {
    // Point k is the scan that ScanTimeOrder names at k, not the k-th loaded one, so a connecting
    // line follows that order.
    const ScanHeader& h = d.ScanHeaders[d.ScanTimeOrder[k]];
    x[k] = static_cast<float>(h.Time);
    y[k] = quantity == ScanQuantity::Temperature ? h.Temperature : h.Rpm;
  }
  const bool temperature = quantity == ScanQuantity::Temperature;
  CWINPlot& plot = NewToolPlot("elapsed time (sec)", temperature ? "temperature (C)" : "rpm");
  plot.AddCurve(NewFirstCurve(0, 0, 1));
  // With a speed profile coupled, the paint draws the profile through the
  // points instead.
  plot.bConnectPoints = temperature || !d.DataSpeedProfile;
  plot.SetCurveStyle(0, 6);
  plot.nSymbolSize = n < 100 ? 10 : 5;
  // The cap width follows the symbol size, rounded down: size 10 gives 15, size 5 gives 7. It is a
  // program-wide setting, not one of this plot.
  PlotSettings.ErrorBarCapWidth = static_cast<int>(std::floor(1.5 * plot.nSymbolSize));
  // Must come after ReleaseFirstGroup, which clears the flag. The paint then overlays the speed
  // course, or draws nothing more if no profile is coupled.
  if (!temperature) t.RotorSpeedPlotShown = true;
  InvalidateMainWindow(window);
}

// The points x[i], y[i] as the first group's pair of one-based arrays.
void PutPointsInFirstGroup(const std::vector<float>& x, const std::vector<float>& y) {
  // The shorter vector decides: 5 x values with 3 y values give 3 points.
  const int n = static_cast<int>(std::min(x.size(), y.size()));
  ToolPlotData.FirstLength = n;
  float* px = NewFirstArray(0, n);
  float* py = NewFirstArray(1, n);
  for (int k = 1; k <= n; ++k) {
    // Shifts from zero-based to one-based, so px[1] takes x[0].
    px[k] = x[static_cast<std::size_t>(k - 1)];
    py[k] = y[static_cast<std::size_t>(k - 1)];
  }
}

}  // namespace

// The paint calls this right after replaying the ad hoc plot, so the next paint goes on to
// ToolPlot.
void ClearAdHocPlots(TXLAWindow&) {
  AdHocToolPlots.AdHocToolPlot = nullptr;
  AdHocToolPlots.AdHocToolHolder = nullptr;
  AdHocToolPlots.SpeedPlanningDisplayOn = false;
}

void ReleaseToolPlotData(TXLAWindow&) {
  auto& t = ToolPlotData;
  // Both plots go before any curves, because ToolPlot can also borrow a curve of the second group,
  // as ShowPointsAndLineToolPlot makes it do.
  t.ToolPlot.reset();
  t.SecondToolPlot.reset();
  ReleaseFirstGroup();
  for (auto& c : t.SecondCurves) c.reset();
  for (auto& c : t.ThirdCurves) c.reset();
  for (auto& v : t.SecondVectors) v.reset();
  for (auto& v : t.ThirdVectors) v.reset();
  for (auto& a : t.SecondArrays) a = OneBasedArray<float>{};
  for (auto& a : t.ThirdArrays) a = OneBasedArray<float>{};
  t.SecondLengths = {};
  t.ThirdLength = 0;
  t.EqRotorSpeedDisplayOn = false;
  t.ToolPlotFixedLayout = false;
  t.ApproachHighlightOn = false;
  t.HighlightCurve = t.HighlightFirst = t.HighlightLast = 0;
}

void CmShowTemperaturePlot(TXLAWindow& window) {
  ShowScanQuantityPlot(window, ScanQuantity::Temperature);
}

void CmShowRotorSpeedPlot(TXLAWindow& window) {
  ShowScanQuantityPlot(window, ScanQuantity::RotorSpeed);
}

void ShowResidualHistogramPlot(TXLAWindow& window) {
  OneBasedArray<float> centres, lower, upper, counts, gaussian;
  const int n = ResidualHistogram(&centres, &lower, &upper, &counts, &gaussian, nullptr);
  // An empty histogram leaves the present tool plot untouched.
  if (n <= 0) return;
  ReleaseFirstGroup();
  auto& t = ToolPlotData;
  t.FirstLength = n;
  // Arrays: centres, counts, Gaussian, and the bin edges that the bars span.
  float* arrays[] = {NewFirstArray(0, n), NewFirstArray(1, n), NewFirstArray(2, n),
                     NewFirstArray(3, n), NewFirstArray(4, n)};
  // The histogram's arrays are local, so their values are copied into the group, which lives on
  // until the paint.
  for (int k = 1; k <= n; ++k) {
    arrays[0][k] = centres[k];
    arrays[1][k] = counts[k];
    arrays[2][k] = gaussian[k];
    arrays[3][k] = lower[k];
    arrays[4][k] = upper[k];
  }
  CWINPlot& plot = NewToolPlot("residual value", "frequency");
  plot.AddCurve(NewFirstCurve(0, 0, 1));
  plot.AddCurve(NewFirstCurve(1, 0, 2));
  plot.bConnectPoints = true;
  plot.SetCurveStyle(0, 21);
  // The edges belong to no curve; the plot gets them as plain one-based arrays for the bars of
  // curve 0.
  plot.SetBarEdges(0, arrays[3], arrays[4], n);
  plot.SetCurveColor(0, platform::Rgb(100, 100, 100));
  plot.SetCurveStyle(1, 12);
  plot.SetCurveColor(1, platform::Rgb(255, 0, 0));
  InvalidateMainWindow(window);
}

// Compares each scan with the first in time order, not the extremes with each other: with a limit
// of 0.5, readings of 20.0, 20.4 and 19.6 pass although two of them lie 0.8 apart. Fewer than two
// scans pass at once. On failure it shows the temperature plot and a stop box, then returns false.
bool CheckTemperatureFluctuationOf(TXLAWindow& window, float limit) {
  const auto& d = ScanDataSet;
  if (d.NFILES <= 1) return true;
  const float t1 = d.ScanHeaders[d.ScanTimeOrder[1]].Temperature;
  bool within = true;
  for (int k = 2; k <= d.NFILES && within; ++k)
    within = std::fabs(d.ScanHeaders[d.ScanTimeOrder[k]].Temperature - t1) <= limit;
  if (within) return true;
  CmShowTemperaturePlot(window);
  char text[128];
  std::snprintf(text, sizeof text, "temperature fluctuations exceed %.1f degrees",
                static_cast<double>(limit));
  ShowStopBox(window, text);
  // The plot lasts for one paint, so if it was already drawn behind the box, this repaint comes
  // without it.
  InvalidateMainWindow(window);
  return false;
}

CWINPlot& ShowHighlightedToolPlot(TXLAWindow& window, const std::vector<float>& x,
                                  const std::vector<float>& y, int first, int last,
                                  const char* xTitle, const char* yTitle) {
  // Must run before the highlight fields are set below, as it resets them.
  ReleaseToolPlotData(window);
  auto& t = ToolPlotData;
  PutPointsInFirstGroup(x, y);
  CWINPlot& plot = NewToolPlot(xTitle, yTitle);
  plot.AddCurve(NewFirstCurve(0, 0, 1));
  plot.bConnectPoints = true;
  plot.SetCurveColor(0, platform::kBlack);
  plot.SetCurveStyle(0, -1);
  // Makes the paint draw points first to last in red over the black curve and keep the plot
  // afterwards. It stays until ReleaseToolPlotData is called, and the returned reference is valid
  // no longer than that.
  t.ApproachHighlightOn = true;
  t.HighlightCurve = 0;
  t.HighlightFirst = first;
  t.HighlightLast = last;
  InvalidateMainWindow(window);
  return plot;
}

CWINPlot& ShowPointsAndLineToolPlot(TXLAWindow& window, const std::vector<float>& x,
                                    const std::vector<float>& y, const std::vector<float>& lineX,
                                    const std::vector<float>& lineY, const char* xTitle,
                                    const char* yTitle) {
  // Also switches off an earlier highlight, so this plot is released after one paint.
  ReleaseToolPlotData(window);
  auto& t = ToolPlotData;
  // The points in the first group, the line in the first pair of the second.
  PutPointsInFirstGroup(x, y);
  // The line has its own length, so 40 points can go with a line of 2.
  const int m = static_cast<int>(std::min(lineX.size(), lineY.size()));
  t.SecondLengths[0] = m;
  for (int a = 0; a < 2; ++a) {
    t.SecondArrays[a].Resize(1, m);
    for (int k = 1; k <= m; ++k)
      t.SecondArrays[a][k] = (a == 0 ? lineX : lineY)[static_cast<std::size_t>(k - 1)];
    t.SecondVectors[a] = std::make_unique<CVector>();
    t.SecondVectors[a]->AttachFrom(t.SecondArrays[a].data(), static_cast<unsigned>(m), 1);
  }
  t.SecondCurves[0] = std::make_unique<CCurve>(t.SecondVectors[0].get(), t.SecondVectors[1].get());
  CWINPlot& plot = NewToolPlot(xTitle, yTitle);
  plot.AddCurve(NewFirstCurve(0, 0, 1));
  plot.AddCurve(t.SecondCurves[0].get());
  plot.SetCurveStyle(0, 6);
  plot.SetCurveStyle(1, 12);
  // No repaint is requested here; the plot appears with the next paint, which also ends the life
  // of this reference.
  return plot;
}
