/*
 * Puts the loaded scans on one radial grid and derives the averages and fit range that go with it.
 * SetupCommonRadialGrid has an active signal correction applied again, drops any earlier grid,
 * then either resamples the scans onto a new grid or points at the scans' own arrays. The result
 * stands in the global CommonRadialGrid, whose two ownership flags FreeCommonRadialGrid reads
 * before it clears them. The remaining functions carry a grid curve back to a scan's radii and
 * give the index ranges over which a model counts as a prediction.
 */
#include "data/CommonRadialGrid.h"

#include <algorithm>
#include <cmath>

#include "data/ComponentGridSignals.h"
#include "data/DataSetLinks.h"
#include "data/ScanReaderOptions.h"
#include "numerics/Resampling.h"
#include "state/FitControl.h"

CommonRadialGridRecord CommonRadialGrid;

namespace {

constexpr float kDefaultRadialResolution = 0.001f;

bool NeedsResampling() {
  const auto& d = ScanDataSet;
  // These two kinds of data get a grid of their own even when the radii agree; the other kinds are
  // resampled only if a point count or first radius differs from scan 1.
  if (ScanReaderOptions.AbsorbanceData || ScanReaderOptions.IntensityData) return true;
  for (int i = 2; i <= d.NFILES; ++i)
    if (d.ScanPointCount[i] != d.ScanPointCount[1] || FirstRadius(i) != FirstRadius(1)) return true;
  return false;
}

// The most points the common grid takes: hundreds of times a real scan. A
// range and step that would ask for more widen the step instead of taking
// memory without end.
constexpr float kMostGridPoints = 200000.0f;

// The grid step over [a, b]; a step that is no positive number would never
// reach the end.
float GridStep(float a, float b) {
  const float step = ScanDataSet.RadialResolution;
  const float chosen = std::isfinite(step) && step > 0.0f ? step : kDefaultRadialResolution;
  // A range of 1000 with a step of 0.001 would need a million points, so the step becomes 1000 /
  // 200000 = 0.005.
  return std::max(chosen, (b - a) / kMostGridPoints);
}

// The number of values a, a + step, a + 2 step, ... (accumulated) up to b.
int StepsUpTo(float a, float b, float step) {
  int n = 0;
  for (float x = a; x <= b; ++n) {
    const float next = x + step;
    // A step below the float spacing leaves x where it is, as 0.001 does at 100000, and the loop
    // would never end.
    if (next == x) break;
    x = next;
  }
  return n;
}

// What is carried onto the grid: the signal, or for intensity data the
// absorbance log10(signal / reference) where both are positive.
ScanArray ResampledQuantity(int i) {
  const auto& d = ScanDataSet;
  if (!ScanReaderOptions.IntensityData) return d.ScanSignal[i];
  const int n = d.ScanPointCount[i];
  ScanArray q(1, n);
  if (d.ScanSecondColumn[i].size() != n) return q;
  for (int k = 1; k <= n; ++k) {
    const float s = d.ScanSignal[i][k], r = d.ScanSecondColumn[i][k];
    // A signal of 1000 over a reference of 100 gives log10(10) = 1; a value that is zero or
    // negative in either column gives 0 instead of an invalid logarithm.
    q[k] = s > 0.0f && r > 0.0f ? std::log10(s / r) : 0.0f;
  }
  return q;
}

// Needs at least one scan, since the grid's ends are the means of the scans' first and last radii.
void BuildResampledGrid() {
  auto& g = CommonRadialGrid;
  auto& d = ScanDataSet;
  float a = 0.0f, b = 0.0f;
  for (int i = 1; i <= d.NFILES; ++i) {
    a += FirstRadius(i);
    b += LastRadius(i);
  }
  a /= static_cast<float>(d.NFILES);
  b /= static_cast<float>(d.NFILES);
  const float step = GridStep(a, b);
  // From 6 to 7 in steps of 0.25 there are 5 values, so the size is 6 and the grid runs from 6.25
  // to 7.5.
  const int size = 1 + StepsUpTo(a, b, step);
  g.OwnGrid.Resize(1, size);
  // The grid starts one step above the mean first radius.
  for (int j = 1; j <= size; ++j) g.OwnGrid[j] = a + static_cast<float>(j) * step;
  g.CommonGrid = g.OwnGrid.data();
  g.GridOwned = true;
  g.CommonGridSize = size;
  g.OwnSignals.Resize(1, d.NFILES);
  for (int i = 1; i <= d.NFILES; ++i) {
    g.OwnSignals[i].Resize(1, size);
    ScanArray q = ResampledQuantity(i);
    // The target grid comes first and the source curve second; GridCurveOnScanRadii passes them
    // the other way round.
    ResampleCurve(size, g.CommonGrid, g.OwnSignals[i].data(), d.ScanPointCount[i],
                  d.ScanRadius[i].data(), q.data());
    g.ResampledSignals[i] = g.OwnSignals[i].data();
  }
  g.GridResampled = true;
}

// Valid only after NeedsResampling returned false: the point counts are then equal, so the
// earliest scan's count fits every signal array. The pointers lead into ScanDataSet, so the grid
// must be rebuilt if those arrays are replaced.
void BorrowEarliestScanGrid() {
  auto& g = CommonRadialGrid;
  auto& d = ScanDataSet;
  const int earliest = d.ScanTimeOrder[1];
  g.CommonGrid = d.ScanRadius[earliest].data();
  g.CommonGridSize = d.ScanPointCount[earliest];
  g.GridOwned = false;
  for (int i = 1; i <= d.NFILES; ++i) g.ResampledSignals[i] = d.ScanSignal[i].data();
  g.GridResampled = false;
}

// Works on whichever arrays ResampledSignals points at, so it must follow the building or
// borrowing of the grid. The caller guarantees at least one scan; an empty grid is handled here.
void ComputeMeans() {
  auto& g = CommonRadialGrid;
  const int scans = ScanDataSet.NFILES, size = g.CommonGridSize;
  g.MeanProfile.Resize(1, size);
  g.ScanMeans.Resize(1, scans);
  for (int j = 1; j <= size; ++j) {
    float sum = 0.0f;
    for (int i = 1; i <= scans; ++i) sum += g.ResampledSignals[i][j];
    g.MeanProfile[j] = sum / static_cast<float>(scans);
  }
  for (int i = 1; i <= scans; ++i) {
    float sum = 0.0f;
    for (int j = 1; j <= size; ++j) sum += g.ResampledSignals[i][j];
    g.ScanMeans[i] = size > 0 ? sum / static_cast<float>(size) : 0.0f;
  }
}

}  // namespace

void SetupCommonRadialGrid() {
  auto& g = CommonRadialGrid;
  const auto& d = ScanDataSet;
  // Comes before the grid is built because resampling copies the signals, and a later correction
  // would not reach those copies.
  ReapplyNonlinearDetection(true);
  if (g.CommonGridSize != 0 || g.GridOwned || g.GridResampled) FreeCommonRadialGrid();
  if (d.NFILES <= 0) return;

  g.ResampledSignals.Resize(1, d.NFILES);
  if (NeedsResampling())
    BuildResampledGrid();
  else
    BorrowEarliestScanGrid();
  ComputeMeans();
  g.TINoise.Resize(1, g.CommonGridSize);
  g.RemovedTINoise.Resize(1, g.CommonGridSize);
  g.RINoise.Resize(1, d.NFILES);
  float sum = 0.0f;
  for (int j = 1; j <= g.CommonGridSize; ++j) sum += g.MeanProfile[j];
  g.GridSignalSum = static_cast<float>(d.NFILES) * sum;
  g.GridPointTotal = static_cast<float>(d.NFILES) * static_cast<float>(g.CommonGridSize);
  // The whole grid is the fit range until a limit narrows it; a limit of 0 means that none is set.
  g.GridFirstFitIndex = 1;
  g.GridLastFitIndex = g.CommonGridSize;

  if (d.FitLeftLim != 0.0f) SetFirstFitIndex();
  if (d.FitRightLim != 0.0f) SetLastFitIndex();
  // Must come after the grid is built, as the arrays take their length from CommonGridSize.
  AllocComponentGridArrays();
}

OneBasedArray<float> GridCurveOnScanRadii(int i, const OneBasedArray<float>& curve) {
  const auto& d = ScanDataSet;
  const auto& g = CommonRadialGrid;
  const int n = d.ScanPointCount[i];
  OneBasedArray<float> onScan(1, n);
  ResampleCurve(n, d.ScanRadius[i].data(), onScan.data(), g.CommonGridSize, g.CommonGrid,
                curve.data());
  return onScan;
}

PointRange ScanModelPredicted(int i) {
  const auto& d = ScanDataSet;
  const int n = d.ScanPointCount[i];
  // Without fitted TI noise, or without fit indices for this scan, the whole scan counts.
  if (!FitControl.TINoiseFitted || d.ScanFirstFitIndex.size() < i || d.ScanLastFitIndex.size() < i)
    return {1, n};
  const int first = d.ScanFirstFitIndex[i] >= 1 ? d.ScanFirstFitIndex[i] : 1;
  // With 500 points and fit indices 40 to 460 the range is 40 to 460; a last index of 520, or one
  // below the first, becomes 500.
  const int last =
      d.ScanLastFitIndex[i] >= first && d.ScanLastFitIndex[i] <= n ? d.ScanLastFitIndex[i] : n;
  return {first, last};
}

// Does not look at TINoiseFitted. With no grid the result is 1 to 0, an empty range.
PointRange GridTINoiseDetermined() {
  const auto& g = CommonRadialGrid;
  const int first = g.GridFirstFitIndex >= 1 ? g.GridFirstFitIndex : 1;
  const int last = g.GridLastFitIndex >= first && g.GridLastFitIndex <= g.CommonGridSize
                       ? g.GridLastFitIndex
                       : g.CommonGridSize;
  return {first, last};
}

void FreeCommonRadialGrid() {
  auto& g = CommonRadialGrid;
  // The flags are read here and cleared at the end; clearing them first would leave the grid's own
  // arrays allocated.
  if (g.GridResampled) g.OwnSignals = ScanArrays{};
  if (g.GridOwned) g.OwnGrid = OneBasedArray<float>{};
  g.ResampledSignals = OneBasedArray<float*>{};
  g.CommonGrid = nullptr;
  g.MeanProfile = OneBasedArray<float>{};
  g.ScanMeans = OneBasedArray<float>{};
  g.TINoise = OneBasedArray<float>{};
  g.RemovedTINoise = OneBasedArray<float>{};
  g.RINoise = OneBasedArray<float>{};
  FreeComponentGridArrays();
  g.CommonGridSize = 0;
  g.GridSignalSum = 0.0f;
  g.GridPointTotal = 0.0f;
  g.GridFirstFitIndex = 0;
  g.GridLastFitIndex = 0;
  g.GridResampled = false;
  g.GridOwned = false;
}
