/*
 * Serves the fit and the display with what they need around the loaded scans: default meniscus and
 * bottom limits, the quality of the fit, residuals, noise records and the return to recorded scan
 * times. JudgedScans chooses the scans that both the rmsd and the runs test use. KeepGridNoise and
 * TiNoiseFromResiduals work as a pair around a rebuild of the common grid, and the second may
 * shift the models. Changed models or signals reach the residuals through UpdateResiduals, which
 * also refreshes the worst scan and the rms table.
 */
#include "data/DataSetServices.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "data/CommonRadialGrid.h"
#include "data/DataSetLinks.h"
#include "data/FitDataFiles.h"
#include "data/ScanDataSet.h"
#include "data/ScanReaderOptions.h"
#include "state/DisplayState.h"
#include "state/FitControl.h"
#include "state/LammSolverSettings.h"
#include "state/ModelParameters.h"
#include "numerics/OneBasedArrays.h"
#include "numerics/Resampling.h"
#include "numerics/Statistics.h"
#include "state/FitScanWindow.h"
#include "state/Links.h"
#include "data/ScanTimesChanged.h"

bool ScanRmsFileOn = true;
std::function<void()> WriteScanRmsDefault = links::Unwired;

// A fluorescence optics' meniscus is less sharp than an absorbance one.
float MeniscusLimitHalfWidth() {
  return ScanReaderOptions.FluorescenceData ? 0.1f : 0.02f;
}

float BottomLimitHalfWidth() {
  return ScanReaderOptions.FluorescenceData ? 0.1f : 0.05f;
}

// Centres each range on the current position and then cuts it back so that it stays clear of the
// fit limits. For data other than fluorescence, a meniscus of 6.0 with a left limit of 6.01 gives
// 5.98 to 6.009, since 6.02 would pass the limit.
MeniscusBottomRanges AutomaticMeniscusBottomLimits() {
  const auto& m = ModelParameters;
  const float meniscusRange = MeniscusLimitHalfWidth();
  const float bottomRange = BottomLimitHalfWidth();
  MeniscusBottomRanges r;
  r.MinMeniscus = m.Meniscus - meniscusRange;
  r.MaxMeniscus = m.Meniscus + meniscusRange;
  r.MinBottom = m.Bottom - bottomRange;
  r.MaxBottom = m.Bottom + bottomRange;
  const float left = ScanDataSet.FitLeftLim, right = ScanDataSet.FitRightLim;
  if (r.MaxMeniscus >= left) r.MaxMeniscus = left - 0.001f;
  if (r.MinBottom <= right) r.MinBottom = right + 0.001f;
  // A meniscus at or beyond the left fit limit (or a bottom within the
  // right one) leaves no range around it: the range of the same width that
  // ends at the limit is proposed instead of an inverted one.
  if (r.MinMeniscus > r.MaxMeniscus) r.MinMeniscus = r.MaxMeniscus - 2.0f * meniscusRange;
  if (r.MaxBottom < r.MinBottom) r.MaxBottom = r.MinBottom + 2.0f * bottomRange;
  return r;
}

void DefaultMeniscusBottomLimits() {
  // Limits the user has set are left alone, so this can be called after any change of the data.
  if (ModelParameters.MeniscusBottomLimitsUserSet) return;
  const MeniscusBottomRanges r = AutomaticMeniscusBottomLimits();
  auto& f = FitControl;
  f.MINMENISCUS = r.MinMeniscus;
  f.MAXMENISCUS = r.MaxMeniscus;
  f.MINBOTTOM = r.MinBottom;
  f.MAXBOTTOM = r.MaxBottom;
}

// Gives positions in ScanTimeOrder, not scan numbers. A scan window takes precedence over leaving
// out the first scan; a window of 3 to 80 with 50 scans becomes 3 to 50, and one wholly past the
// end gives First above Last, so loops over it do nothing.
JudgedScanPositions JudgedScans() {
  const int scans = ScanDataSet.NFILES;
  JudgedScanPositions judged{1, scans};
  if (FitScanWindow.On) {
    judged.First = std::max(FitScanWindow.First, 1);
    judged.Last = std::min(FitScanWindow.Last, scans);
  } else if (LammSolverSettings.InitialDataIsFirstScan) {
    judged.First = 2;  // the earliest scan is the initial distribution itself
  }
  return judged;
}

// An empty result means that the arrays do not cover the scans; a result with Points at 0 means
// that they do but no point was in range.
std::optional<FittedResiduals> FittedResidualSums(const ScanArrays& signals,
                                                  const ScanArrays& models) {
  const auto& d = ScanDataSet;
  if (d.NFILES <= 0 || d.ScanPointCount.size() < d.NFILES || signals.size() < d.NFILES ||
      models.size() < d.NFILES)
    return std::nullopt;
  const JudgedScanPositions judged = JudgedScans();
  FittedResiduals r;
  for (int p = judged.First; p <= judged.Last; ++p) {
    const int i = d.ScanTimeOrder[p];
    const float* signal = signals[i].data();
    const float* model = models[i].data();
    // A model shorter than the fit range ends the sum early: indices 10 to 480 with a model of 450
    // points give 10 to 450, and an empty model adds nothing.
    const int kLast = std::min({d.ScanLastFitIndex[i], signals[i].size(), models[i].size()});
    for (int k = std::max(d.ScanFirstFitIndex[i], 1); k <= kLast; ++k) {
      const double diff = static_cast<double>(signal[k]) - static_cast<double>(model[k]);
      r.ChiSquare += diff * diff;
      ++r.Points;
    }
  }
  return r;
}

std::optional<FittedResiduals> FittedResidualSums() {
  return FittedResidualSums(ScanDataSet.ScanSignal, ScanDataSet.ScanModel);
}

// Also stores the rmsd and the point count in FitControl, but leaves both untouched when there is
// nothing to compare. A sum of squares of 0.04 over 400 points gives the root of 0.0001, which is
// 0.01.
float ScanRmsd() {
  const std::optional<FittedResiduals> r = FittedResidualSums();
  if (!r) return 0.0f;
  const float rmsd =
      r->Points > 0 ? static_cast<float>(std::sqrt(r->ChiSquare / static_cast<double>(r->Points)))
                    : 0.0f;
  FitControl.CurrentRmsd = rmsd;
  FitControl.FitPointCount = static_cast<float>(r->Points);
  return rmsd;
}

float ScanRunsTestZ() {
  const auto& d = ScanDataSet;
  if (d.NFILES <= 0) return 0.0f;
  // One slot more than there are scans, so that scan i stands at index i and slot 0 stays unused.
  std::vector<const float*> signals(static_cast<std::size_t>(d.NFILES) + 1),
      models(static_cast<std::size_t>(d.NFILES) + 1);
  for (int i = 1; i <= d.NFILES; ++i) {
    signals[static_cast<std::size_t>(i)] = d.ScanSignal[i].data();
    models[static_cast<std::size_t>(i)] = d.ScanModel[i].data();
  }
  const JudgedScanPositions judged = JudgedScans();
  return RunsTestZ(d.NFILES, signals.data(), models.data(), judged.First, judged.Last,
                   d.ScanTimeOrder.data(), d.ScanFirstFitIndex.data(), d.ScanLastFitIndex.data());
}

// Must be called before the grid is rebuilt, because releasing the grid empties the noise arrays.
// The two sizes let TiNoiseFromResiduals tell whether the records still fit.
GridNoiseRecords KeepGridNoise() {
  const auto& g = CommonRadialGrid;
  GridNoiseRecords kept;
  kept.GridSize = g.CommonGridSize;
  kept.Scans = ScanDataSet.NFILES;
  kept.TINoise = g.TINoise;
  kept.RemovedTINoise = g.RemovedTINoise;
  kept.RINoise = g.RINoise;
  return kept;
}

// Takes the mean over scans of signal minus model at each grid point as time-invariant noise.
// Residuals of 0.02 and 0.04 at one point give 0.03. The mean either becomes the TI noise by
// itself or is added to the kept noise and to the models.
void TiNoiseFromResiduals(const GridNoiseRecords& kept) {
  auto& g = CommonRadialGrid;
  auto& d = ScanDataSet;
  const int size = g.CommonGridSize, scans = d.NFILES;
  if (scans <= 0 || size <= 0 || g.TINoise.size() < size || g.ResampledSignals.size() < scans)
    return;
  std::vector<double> sum(static_cast<std::size_t>(size) + 1, 0.0);
  OneBasedArray<float> model(1, size);
  for (int i = 1; i <= scans; ++i) {
    const int n = d.ScanPointCount[i];
    const bool modelled = d.ScanModel[i].size() >= n && n > 0;
    // The buffer is reused for each scan; without the reset a scan that has no model would be
    // compared with the previous scan's model.
    std::fill(model.data() + 1, model.data() + 1 + size, 0.0f);
    // On a borrowed grid with equal point counts the model already stands at the grid radii and
    // needs no resampling.
    if (modelled && !g.GridResampled && n == size)
      std::copy(d.ScanModel[i].data() + 1, d.ScanModel[i].data() + 1 + n, model.data() + 1);
    else if (modelled)
      ResampleCurve(size, g.CommonGrid, model.data(), n, d.ScanRadius[i].data(),
                    d.ScanModel[i].data());
    const float* signal = g.ResampledSignals[i];
    for (int k = 1; k <= size; ++k) sum[static_cast<std::size_t>(k)] += signal[k] - model[k];
  }
  OneBasedArray<float> mean(1, size);
  for (int k = 1; k <= size; ++k)
    mean[k] = static_cast<float>(sum[static_cast<std::size_t>(k)] / scans);

  // The corrections keep the radii, so the same grid size is the same grid.
  const bool sameGrid = kept.GridSize == size && kept.Scans == scans &&
                        kept.TINoise.size() >= size && kept.RemovedTINoise.size() >= size &&
                        kept.RINoise.size() >= scans;
  // The rebuild made new noise arrays, so the records kept from before are put back, but only
  // where their sizes still fit.
  if (sameGrid) {
    for (int k = 1; k <= size; ++k) g.RemovedTINoise[k] = kept.RemovedTINoise[k];
    for (int i = 1; i <= scans && i <= g.RINoise.size(); ++i) g.RINoise[i] = kept.RINoise[i];
  }
  // Without fitted TI noise the models hold none to extend, and noise kept from another grid
  // cannot be added point by point; the mean then stands alone and the models stay as they are.
  if (!FitControl.TINoiseFitted || !sameGrid) {
    for (int k = 1; k <= size; ++k) g.TINoise[k] = mean[k];
    return;
  }
  // Noise and models rise by the same amount: kept noise of 0.010 and a mean of 0.002 give 0.012,
  // and each model goes up by 0.002 there.
  for (int k = 1; k <= size; ++k) g.TINoise[k] = kept.TINoise[k] + mean[k];
  for (int i = 1; i <= scans; ++i) {
    const int n = d.ScanPointCount[i];
    if (n <= 0 || d.ScanModel[i].size() < n) continue;
    if (!g.GridResampled && n == size) {
      for (int k = 1; k <= n; ++k) d.ScanModel[i][k] += mean[k];
      continue;
    }
    // A scan with radii of its own needs the mean carried over to them before it can be added.
    const OneBasedArray<float> onScan = GridCurveOnScanRadii(i, mean);
    for (int k = 1; k <= n; ++k) d.ScanModel[i][k] += onScan[k];
  }
  // The models have just moved, so the stored residuals no longer belong to them.
  UpdateResiduals(false);
}

// Averages the signals the grid points at. On a borrowed grid these are the scans' current
// signals; on a resampled grid they are copies, no newer than the last resampling. ScanMeans is
// not touched.
void UpdateMeanProfile() {
  auto& g = CommonRadialGrid;
  const int scans = ScanDataSet.NFILES;
  if (g.CommonGridSize <= 0 || scans <= 0) return;
  for (int j = 1; j <= g.CommonGridSize; ++j) {
    float sum = 0.0f;
    for (int i = 1; i <= scans; ++i) sum += g.ResampledSignals[i][j];
    g.MeanProfile[j] = sum / static_cast<float>(scans);
  }
  const int first = g.GridFirstFitIndex < 1 ? 1 : g.GridFirstFitIndex;
  const int last = g.GridLastFitIndex > g.CommonGridSize ? g.CommonGridSize : g.GridLastFitIndex;
  float sum = 0.0f;
  int count = 0;
  for (int j = first; j <= last; ++j, ++count) sum += g.MeanProfile[j];
  g.GridSignalSum = static_cast<float>(scans) * sum;
  // With 50 scans and a grid range of 11 to 410 this is 50 * 400 = 20000.
  g.GridPointTotal = static_cast<float>(scans) * static_cast<float>(count);
}

void UpdateResiduals(bool render) {
  auto& d = ScanDataSet;
  for (int i = 1; i <= d.NFILES; ++i) {
    const int n = d.ScanPointCount[i];
    const int first = d.ScanFirstFitIndex[i], last = d.ScanLastFitIndex[i];
    float* residuals = d.ScanResiduals[i].data();
    // Points outside the fit range get 0, so they neither show nor count as misfit in the
    // residuals.
    for (int k = 1; k <= n; ++k)
      residuals[k] = k >= first && k <= last ? d.ScanSignal[i][k] - d.ScanModel[i][k] : 0.0f;
  }
  if (render) RenderResidualPlot();
  // Runs whether or not the plot is rendered, so the worst scan always follows the residuals just
  // written.
  RefreshScanRmsTable();
}

void RefreshScanRmsTable() {
  // "Exclude Worst Scan" reads the worst scan of these residuals, also when
  // no table file is written (a batch run, no data folder, a failed file).
  WorstScanIndex = WorstScanOfTable();
  if (ScanRmsFileOn) WriteScanRmsDefault();
}

// Does nothing unless the times in force were computed from omega^2 t, so a second call is
// harmless.
void RestoreRecordedScanTimes() {
  auto& d = ScanDataSet;
  if (!d.TimesFromW2t) return;
  d.TimesFromW2t = false;
  // For electrophoresis and light-scattering data only the flag is cleared; their header times
  // stay.
  if (ScanDataSet.ElectrophoresisData || DlsDataMode) return;
  for (int i = 1; i <= d.NFILES; ++i) d.ScanHeaders[i].Time = d.ScanHeaders[i].RecordedTime;
  // Called after the loop so that whatever reacts to it finds every scan's time restored.
  ScanTimesChanged(nullptr);
}

void TimesFromW2tOff(platform::WindowHandle) {
  RestoreRecordedScanTimes();
}

// Clears the flag alone; scan headers and times stay as they are.
void RampRotorSpeedOff(platform::WindowHandle) {
  ScanDataSet.RampRotorSpeed = false;
}
