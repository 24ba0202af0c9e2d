#include "data/SystematicNoiseEdits.h"

#include <cmath>
#include <cstdint>
#include <numbers>

#include "data/CommonRadialGrid.h"
#include "data/DataGeneration.h"
#include "data/DataOperationLinks.h"
#include "data/DataSetLinks.h"
#include "data/DataSetServices.h"
#include "data/ScanDataSet.h"
#include "data/ScanReaderOptions.h"
#include "state/DisplayState.h"
#include "state/FitControl.h"
#include "state/ModelParameters.h"
#include "numerics/Resampling.h"

TINoiseUndoRecord TINoiseUndo;

namespace {

using Points = TINoiseUndoRecord::Points;

bool HaveScansWithNoiseRecords() {
  const auto& d = ScanDataSet;
  const auto& g = CommonRadialGrid;
  return !DlsDataMode && d.NFILES > 0 && g.CommonGridSize > 0 &&
         g.TINoise.size() >= g.CommonGridSize && g.RemovedTINoise.size() >= g.CommonGridSize &&
         g.RINoise.size() >= d.NFILES;
}

// The grid holds copies of the signals of its own that follow the data.
bool GridCopiesFollow() {
  return !ScanReaderOptions.InterferenceData && CommonRadialGrid.GridResampled;
}

Points& Slot(std::vector<Points>& slots, int i) {
  if (static_cast<int>(slots.size()) <= i) slots.resize(static_cast<std::size_t>(i) + 1);
  return slots[static_cast<std::size_t>(i)];
}

// values[k] -= noise[k] for k in r, remembering what each point was and
// became; the points beyond r keep their values.
void SubtractRemembering(float* values, const float* noise, int n, PointRange r, Points& p) {
  const bool known = static_cast<int>(p.after.size()) == n + 1;
  if (!known) {
    p.before.assign(static_cast<std::size_t>(n) + 1, 0.0f);
    p.after.assign(static_cast<std::size_t>(n) + 1, 0.0f);
  }
  for (int k = 1; k <= n; ++k) {
    // A point still at its remembered value keeps the value it had before
    // the first subtraction.
    if (!known || values[k] != p.after[static_cast<std::size_t>(k)])
      p.before[static_cast<std::size_t>(k)] = values[k];
    if (k >= r.first && k <= r.last) values[k] -= noise[k];
    p.after[static_cast<std::size_t>(k)] = values[k];
  }
}

// The remembered value where the point is still what the subtraction left,
// else values[k] += noise[k] for k in r.
void AddBackRemembered(float* values, const float* noise, int n, PointRange r, Points& p) {
  const bool known = static_cast<int>(p.after.size()) == n + 1;
  for (int k = 1; k <= n; ++k) {
    if (known && values[k] == p.after[static_cast<std::size_t>(k)])
      values[k] = p.before[static_cast<std::size_t>(k)];
    else if (k >= r.first && k <= r.last)
      values[k] += noise[k];
  }
  p = Points{};
}

// The fit determines the TI noise over the fit range alone (beyond it the
// noise completions fill it from data no model was compared with, values
// that reach several absorbance units near the bottom), so only that part
// leaves the data, the rest of the data stays as measured, and the rest of
// the noise stays in TINoise. The ranges are those of the drawn model.
void TIStep() {
  auto& d = ScanDataSet;
  auto& g = CommonRadialGrid;
  // The scans take the determined part alone, 0 beyond, also between a
  // grid point inside and one outside: exactly what RemovedTINoise then
  // holds, so that what is added back (restore, tables) is what left.
  const PointRange onGrid = GridTINoiseDetermined();
  OneBasedArray<float> determined(1, g.CommonGridSize);
  for (int j = 1; j <= g.CommonGridSize; ++j)
    determined[j] = j >= onGrid.first && j <= onGrid.last ? g.TINoise[j] : 0.0f;
  for (int i = 1; i <= d.NFILES; ++i) {
    const int n = d.ScanPointCount[i];
    const PointRange r = ScanModelPredicted(i);
    const OneBasedArray<float> t = GridCurveOnScanRadii(i, determined);
    SubtractRemembering(d.ScanSignal[i].data(), t.data(), n, r, Slot(TINoiseUndo.Signals, i));
    if (d.ScanModel[i].size() >= n)
      SubtractRemembering(d.ScanModel[i].data(), t.data(), n, r, Slot(TINoiseUndo.Models, i));
  }
  if (GridCopiesFollow())
    for (int i = 1; i <= d.NFILES; ++i)
      SubtractRemembering(g.ResampledSignals[i], g.TINoise.data(), g.CommonGridSize, onGrid,
                          Slot(TINoiseUndo.GridSignals, i));
  for (int j = onGrid.first; j <= onGrid.last; ++j) {
    g.RemovedTINoise[j] += g.TINoise[j];
    g.TINoise[j] = 0.0f;
  }
}

void RestoreStep() {
  auto& d = ScanDataSet;
  auto& g = CommonRadialGrid;
  for (int i = 1; i <= d.NFILES; ++i) {
    const int n = d.ScanPointCount[i];
    const PointRange r = ScanModelPredicted(i);
    const OneBasedArray<float> t = GridCurveOnScanRadii(i, g.RemovedTINoise);
    AddBackRemembered(d.ScanSignal[i].data(), t.data(), n, r, Slot(TINoiseUndo.Signals, i));
    if (d.ScanModel[i].size() >= n)
      AddBackRemembered(d.ScanModel[i].data(), t.data(), n, r, Slot(TINoiseUndo.Models, i));
  }
  if (GridCopiesFollow())
    for (int i = 1; i <= d.NFILES; ++i)
      AddBackRemembered(g.ResampledSignals[i], g.RemovedTINoise.data(), g.CommonGridSize,
                        GridTINoiseDetermined(), Slot(TINoiseUndo.GridSignals, i));
  for (int j = 1; j <= g.CommonGridSize; ++j) {
    g.TINoise[j] += g.RemovedTINoise[j];
    g.RemovedTINoise[j] = 0.0f;
  }
}

// Takes a constant per scan out of signal, model and the grid copies, in
// time order.
void SubtractPerScan(const float* offsets, bool oneForAll) {
  auto& d = ScanDataSet;
  auto& g = CommonRadialGrid;
  const bool grid = GridCopiesFollow();
  for (int p = 1; p <= d.NFILES; ++p) {
    const int i = d.ScanTimeOrder[p];
    const float c = oneForAll ? offsets[0] : offsets[i];
    for (int k = 1; k <= d.ScanPointCount[i]; ++k) {
      d.ScanSignal[i][k] -= c;
      if (d.ScanModel[i].size() >= k) d.ScanModel[i][k] -= c;
    }
    if (grid)
      for (int j = 1; j <= g.CommonGridSize; ++j) g.ResampledSignals[i][j] -= c;
  }
}

void RIStep() {
  auto& g = CommonRadialGrid;
  SubtractPerScan(g.RINoise.data(), false);
  for (int i = 1; i <= ScanDataSet.NFILES; ++i) g.RINoise[i] = 0.0f;
}

void GridStatistics() {
  auto& g = CommonRadialGrid;
  const int scans = ScanDataSet.NFILES, size = g.CommonGridSize;
  if (g.MeanProfile.size() < size || g.ScanMeans.size() < scans) {
    g.MeanProfile.Resize(1, size);
    g.ScanMeans.Resize(1, scans);
  }
  for (int i = 1; i <= scans; ++i) {
    float sum = 0.0f;
    for (int j = 1; j <= size; ++j) sum += g.ResampledSignals[i][j];
    g.ScanMeans[i] = sum / static_cast<float>(size);
  }
  UpdateMeanProfile();
}

// The data plot zooms to the fit range of the edited data.
void ShowEditedData() {
  const auto& d = ScanDataSet;
  const auto& g = CommonRadialGrid;
  const int first = g.GridFirstFitIndex >= 1 ? g.GridFirstFitIndex : 1;
  const int last = g.GridLastFitIndex >= first && g.GridLastFitIndex <= g.CommonGridSize
                       ? g.GridLastFitIndex
                       : g.CommonGridSize;
  DisplayRange range;
  range.minRadius = g.CommonGrid[first] - 0.01f;
  range.maxRadius = g.CommonGrid[last] + 0.01f;
  float lo = g.ResampledSignals[d.ScanTimeOrder[1]][first], hi = lo;
  for (int p = 1; p <= d.NFILES; ++p) {
    const float* s = g.ResampledSignals[d.ScanTimeOrder[p]];
    for (int j = first; j <= last; ++j) {
      if (s[j] < lo) lo = s[j];
      if (s[j] > hi) hi = s[j];
    }
  }
  range.minSignal = lo - 0.1f;
  range.maxSignal = hi + 0.1f;
  DataOperationLinks.PushDisplayRange(range);
  if (range.maxSignal > range.minSignal && range.maxRadius > range.minRadius)
    DataOperationLinks.SetDataPlotRanges(range);
  else
    RenderDataPlot(true);
  UpdateResiduals(true);
  UpdateHistogramPlot(true);
}

}  // namespace

void SubtractTINoise() {
  if (!HaveScansWithNoiseRecords() || !FitControl.TINoiseFitted) return;
  const std::uint64_t generation = DataGenerationNow();
  TIStep();
  GridStatistics();
  KeepDataGeneration(generation);
  ShowEditedData();
}

void SubtractRINoise() {
  if (!HaveScansWithNoiseRecords() || !ModelParameters.RINoiseFitted) return;
  const std::uint64_t generation = DataGenerationNow();
  RIStep();
  GridStatistics();
  KeepDataGeneration(generation);
  ShowEditedData();
}

void RestoreTINoise() {
  if (!HaveScansWithNoiseRecords() || !FitControl.TINoiseFitted) return;
  const std::uint64_t generation = DataGenerationNow();
  RestoreStep();
  GridStatistics();
  KeepDataGeneration(generation);
  ShowEditedData();
}

void SubtractAllSystematicNoise() {
  if (!HaveScansWithNoiseRecords() || !ModelParameters.RINoiseFitted) return;
  const std::uint64_t generation = DataGenerationNow();
  RIStep();
  GridStatistics();
  // An unfitted TI noise is zero, so this step then changes nothing.
  TIStep();
  GridStatistics();
  KeepDataGeneration(generation);
  ShowEditedData();
}

void SubtractBaseline() {
  if (!HaveScansWithNoiseRecords() || !ModelParameters.SystematicNoiseOn) return;
  const std::uint64_t generation = DataGenerationNow();
  const float baseline[1] = {ModelParameters.Baseline};
  SubtractPerScan(baseline, true);
  ModelParameters.Baseline = 0.0f;
  GridStatistics();
  KeepDataGeneration(generation);
  ShowEditedData();
}

float GaussianBoundaryWeight(float s0, float D, float r, float t) {
  const auto& d = ScanDataSet;
  if (d.NFILES < 1) return 0.0f;
  const float rpm = d.ScanHeaders[d.ScanTimeOrder[d.NFILES]].Rpm;
  const float omega = 2.0f * std::numbers::pi_v<float> / 60.0f * rpm;
  const float w2 = omega * omega;
  const float m = ModelParameters.Meniscus;
  const float s = 1e13f * std::log(r / m) / (w2 * t);
  // Two factors keep the huge powers of ten inside single precision.
  const float V = 2e7f * D * 1e19f / (w2 * w2 * t * m * m);
  return std::exp(-(s0 - s) * (s0 - s) / (2.0f * V));
}
