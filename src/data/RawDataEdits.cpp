/*
 * Edits the signals, radii and recorded times of the loaded scans in place, inside the global
 * ScanDataSet, whose scans and points count from 1. The pointwise formulas are short lambdas run
 * by ForEachPoint, and an edit of signals or radii calls SetupCommonRadialGrid afterwards, so that
 * the grid is set up from the new values. Cutting out a region also replaces the arrays
 * themselves, which is why it rebuilds the plot views too. The two operations that take a scan
 * file read it before they touch a signal or write output. SubtractNoiseFromEqData reads the grid
 * and its noise but alters neither.
 */
#include "data/RawDataEdits.h"

#include <algorithm>
#include <cmath>

#include "data/CommonRadialGrid.h"
#include "data/DataOperationLinks.h"
#include "data/LoadMessages.h"
#include "data/ScanDataSet.h"
#include "data/ScanFileReader.h"
#include "data/ScanOutputSupport.h"
#include "data/ScanReaderOptions.h"
#include "state/DisplayState.h"
#include "state/FitControl.h"
#include "numerics/RandomNumbers.h"
#include "numerics/Resampling.h"
#include "ui/Boxes.h"
#include "ui/Sounds.h"
#include "data/ScanTimesChanged.h"

namespace {

bool HaveScans() {
  return ScanDataSet.NFILES > 0;
}

// Applies f(signal, model) to every point of every scan.
template <typename F>
void ForEachPoint(F f) {
  auto& d = ScanDataSet;
  for (int i = 1; i <= d.NFILES; ++i) {
    // f gets references, so what it assigns lands in the scan. A model array shorter than the scan
    // is not indexed; the signal then stands in the model's place.
    const bool withModel = d.ScanModel[i].size() >= d.ScanPointCount[i];
    for (int k = 1; k <= d.ScanPointCount[i]; ++k)
      f(d.ScanRadius[i][k], d.ScanSignal[i][k], withModel ? d.ScanModel[i][k] : d.ScanSignal[i][k]);
  }
}

// The plots hold the scans' views, so new arrays need new views and plots.
void RebuildViews() {
  for (int i = 1; i <= ScanDataSet.NFILES; ++i) BuildScanPlotVectors(i);
  BuildMainDataPlots();
}

// The point at index k moves to n + 1 - k: with n = 3 the values 1, 2, 3 become 3, 2, 1. An array
// with fewer than n points, such as an absent second column, is left alone, since the reversal
// would run past its end.
void Reverse(ScanArray& a, int n) {
  if (a.size() >= n) std::reverse(a.data() + 1, a.data() + 1 + n);
}

// Keeps the points of array a where keep[k] is set.
ScanArray KeptPoints(const ScanArray& a, const std::vector<bool>& keep, int count) {
  // keep has one entry more than the scan has points, because entry 0 is unused. count must equal
  // the number of set flags, or j runs past the end of out.
  ScanArray out(1, count);
  for (int k = 1, j = 1; k < static_cast<int>(keep.size()); ++k)
    if (keep[static_cast<std::size_t>(k)]) out[j++] = a[k];
  return out;
}

ScanArray Zeroed(int count) {
  ScanArray out(1, count);
  for (int k = 1; k <= count; ++k) out[k] = 0.0f;
  return out;
}

}  // namespace

void ExcludeRadialRegion(float rFrom, float rTo) {
  auto& d = ScanDataSet;
  d.DataChanged = true;
  // The negated comparison also refuses bounds that are not numbers. The test for scans comes
  // first, so scan 1 is asked for its radii only when it exists.
  if (!HaveScans() || !(rFrom <= rTo) || rFrom < FirstRadius(1) || rTo > LastRadius(1)) return;
  DataOperationLinks.ShowWaitCursor(true);
  for (int i = 1; i <= d.NFILES; ++i) {
    const int n = d.ScanPointCount[i];
    std::vector<bool> keep(static_cast<std::size_t>(n) + 1, false);
    int count = 0;
    for (int k = 1; k <= n; ++k) {
      const float r = d.ScanRadius[i][k];
      // Both ends belong to the region: of the radii 6.0, 6.25, 6.5 and 6.75, a region from 6.25
      // to 6.5 keeps points 1 and 4, and count is 2.
      keep[static_cast<std::size_t>(k)] = r < rFrom || r > rTo;
      if (keep[static_cast<std::size_t>(k)]) ++count;
    }
    // A scan with no point in the region keeps its model, noise and residuals.
    if (count == n) continue;
    d.ScanRadius[i] = KeptPoints(d.ScanRadius[i], keep, count);
    d.ScanSignal[i] = KeptPoints(d.ScanSignal[i], keep, count);
    if (ScanReaderOptions.IntensityData && d.ScanSecondColumn[i].size() >= n)
      d.ScanSecondColumn[i] = KeptPoints(d.ScanSecondColumn[i], keep, count);
    // These values belonged to the old points; zeros of the new length keep the arrays in step
    // with the radii.
    d.ScanModel[i] = Zeroed(count);
    d.ScanNoise[i] = Zeroed(count);
    d.ScanResiduals[i] = Zeroed(count);
    d.ScanPointCount[i] = count;
    d.ScanHeaders[i].PointCount = count;
    // Fit indices are limited to the shorter scan. With 80 points left, a first index of 0 becomes
    // 1, and a last index of 95 or 0 becomes 80.
    d.ScanFirstFitIndex[i] = std::min(std::max(d.ScanFirstFitIndex[i], 1), count);
    d.ScanLastFitIndex[i] =
        std::min(d.ScanLastFitIndex[i] > 0 ? d.ScanLastFitIndex[i] : count, count);
  }
  SetupCommonRadialGrid();
  RebuildViews();
  PlayOkSound();
  DataOperationLinks.ShowWaitCursor(false);
}

void InvertRawData(float factor) {
  ScanDataSet.DataChanged = true;
  if (RefuseDlsData() || !HaveScans()) return;
  ForEachPoint([&](float&, float& s, float&) { s *= factor; });
  SetupCommonRadialGrid();
}

void CorrectIFRadialCalibration(float a, float b) {
  ScanDataSet.DataChanged = true;
  if (RefuseDlsData() || !HaveScans()) return;
  ForEachPoint([&](float& r, float&, float&) { r = a * r + b; });
  SetupCommonRadialGrid();
}

void AddConstantTime(double dt, double dw) {
  auto& d = ScanDataSet;
  d.DataChanged = true;
  for (int i = 1; i <= d.NFILES; ++i) {
    d.ScanHeaders[i].RecordedTime += dt;
    d.ScanHeaders[i].Omega2t += dw;
  }
  // Reached without scans as well, since nothing above returns early.
  ScanTimesChanged(nullptr);
}

void AddSimulatedData(float factor) {
  ScanDataSet.DataChanged = true;
  if (RefuseDlsData() || !HaveScans()) return;
  // A factor of -1 subtracts the model. The model itself stays, so a second call adds it once
  // more.
  ForEachPoint([&](float&, float& s, float& m) { s += factor * m; });
  SetupCommonRadialGrid();
}

void MirrorRawData(float r1, float r2, bool upsideDown) {
  auto& d = ScanDataSet;
  if (RefuseDlsData() || !HaveScans()) return;
  for (int i = 1; i <= d.NFILES; ++i) {
    const int n = d.ScanPointCount[i];
    for (int k = 1; k <= n; ++k) {
      // With r1 = 6 and r2 = 7 the radii 6.2 and 6.3 become 6.8 and 6.7; the rising order is lost
      // until the arrays are reversed below.
      d.ScanRadius[i][k] = r1 + r2 - d.ScanRadius[i][k];
      if (upsideDown) d.ScanSignal[i][k] = -d.ScanSignal[i][k];
    }
    // A point keeps all its values: everything recorded per point turns
    // around together.
    for (ScanArrays* a : {&d.ScanRadius, &d.ScanSignal, &d.ScanSecondColumn, &d.ScanModel,
                          &d.ScanNoise, &d.ScanResiduals})
      Reverse((*a)[i], n);
  }
  d.DataChanged = true;
  SetupCommonRadialGrid();
}

void AddNoiseOrScale(float sigma, float factor) {
  ScanDataSet.DataChanged = true;
  if (!HaveScans() || sigma < 0.0f) return;
  ForEachPoint([&](float&, float& s, float&) {
    // The factor acts before the noise, so sigma is not scaled: signal 0.5, factor 2 and deviate
    // 0.01 give 1.01. With sigma 0 no random number is drawn.
    s = factor * s + (sigma > 0.0f ? GaussianRandom(sigma) : 0.0f);
  });
  SetupCommonRadialGrid();
}

bool SubtractBlankScan(const std::string& blankPath) {
  auto& d = ScanDataSet;
  d.DataChanged = true;
  if (RefuseDlsData() || !HaveScans()) return false;
  ScanHeader header;
  int count = 0;
  OneBasedArray<float> radius, signal, third;
  bool stamp = false;
  if (!ReadAuxiliaryScanFile(blankPath, &header, &count, &radius, &signal, &third, &stamp, 0.0f)) {
    PlayInfoSound();
    ErrorBox("LOAD ERROR");
    return false;
  }
  for (int i = 1; i <= d.NFILES; ++i) {
    const int n = d.ScanPointCount[i];
    OneBasedArray<float> onScan(1, n);
    // Where the resampling writes nothing, these zeros leave the signal unchanged.
    for (int k = 1; k <= n; ++k) onScan[k] = 0.0f;
    ResampleCurve(n, d.ScanRadius[i].data(), onScan.data(), count, radius.data(), signal.data());
    for (int k = 1; k <= n; ++k) d.ScanSignal[i][k] -= onScan[k];
  }
  SetupCommonRadialGrid();
  return true;
}

bool SubtractNoiseFromEqData(platform::WindowHandle window, const std::string& scanPath,
                             const std::string& outputPath) {
  const auto& g = CommonRadialGrid;
  if (RefuseDlsData(window)) return false;
  if (!FitControl.TINoiseFitted || g.CommonGridSize < 1) return false;
  ScanHeader header;
  int n = 0;
  OneBasedArray<float> radius, signal, third;
  bool stamp = false;
  if (!ReadAuxiliaryScanFile(scanPath, &header, &n, &radius, &signal, &third, &stamp, 0.0f)) {
    PlayInfoSound();
    platform::Current().ShowMessageBox(
        {window, scanPath, "LOAD ERROR", platform::BoxIcon::Information, platform::BoxButtons::Ok});
    return false;
  }
  // Both columns become one signal, log10(third / signal): 1000 over 100 gives 1. Points where
  // either value is not positive have no such logarithm and keep their signal.
  if (ScanReaderOptions.IntensityData && third.size() >= n)
    for (int k = 1; k <= n; ++k)
      if (third[k] > 0.0f && signal[k] > 0.0f) signal[k] = std::log10(third[k] / signal[k]);
  OneBasedArray<float> whole(1, g.CommonGridSize), grid(1, g.CommonGridSize), noise(1, n);
  for (int j = 1; j <= g.CommonGridSize; ++j) {
    grid[j] = g.CommonGrid[j];
    // Noise already removed from the data is added back in, because the file on disk still
    // contains it; a shorter array counts as none removed.
    whole[j] = g.TINoise[j] + (g.RemovedTINoise.size() >= j ? g.RemovedTINoise[j] : 0.0f);
  }
  for (int k = 1; k <= n; ++k) noise[k] = 0.0f;
  ResampleCurve(n, radius.data(), noise.data(), g.CommonGridSize, grid.data(), whole.data());
  // Unset or reversed fit indices widen the range to the start or end of the grid.
  const int gFirst = g.GridFirstFitIndex >= 1 ? g.GridFirstFitIndex : 1;
  const int gLast = g.GridLastFitIndex >= gFirst ? g.GridLastFitIndex : g.CommonGridSize;
  // a becomes the first point not below the range and b the last not above it. Radii 6.0, 6.1,
  // 6.2, 6.3, 6.4 with the range 6.05 to 6.35 give a = 2, b = 4 and three points. The index is
  // tested before the radius, so a scan wholly outside ends at a = n + 1 or b = 0.
  int a = 1;
  while (a <= n && radius[a] < g.CommonGrid[gFirst]) ++a;
  int b = n;
  while (b >= 1 && radius[b] > g.CommonGrid[gLast]) --b;
  if (a > b) {
    ShowLoadError(window, "the scan does not reach into the fit range - nothing written", "ERROR");
    return false;
  }
  const int count = b - a + 1;
  OneBasedArray<float> r(1, count), v(1, count);
  for (int k = 1; k <= count; ++k) {
    r[k] = radius[a + k - 1];
    v[k] = signal[a + k - 1] - noise[a + k - 1];
  }
  return WriteScanFileReported(outputPath, count, r.data(), v.data(), nullptr,
                               "time-independent noise corrected file ", true, header);
}
