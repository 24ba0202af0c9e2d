/*
 * Averages the ends of each correlation curve's fitted range to judge its decay, and turns a
 * record's optics and stored log lags into physical units. Everything is read from ScanDataSet at
 * the call, so later changes to the fit limits take effect.
 */
#include "models/DlsDecayMeasures.h"

#include <algorithm>
#include <cmath>

#include "data/DlsLoading.h"
#include "data/ScanDataSet.h"
#include "numerics/ConstantShorthands.h"

double MeasurementQSquared(int j) {
  const DlsRecord& r = ScanDataSet.DlsRecords[j];
  // Dividing degrees by 360 also halves the angle: 90 gives sin(pi / 4), about 0.707.
  const double q = 4.0 * kPi * r.DlsSetting4 * std::sin(r.DlsSetting6 * kPi / 360.0) /
                   static_cast<double>(r.DlsSetting7);
  return 1e-4 * q * q;
}

double MeasurementLag(int j, int k) {
  return std::pow(10.0, static_cast<double>(ScanDataSet.ScanRadius[j][k]));
}

double DlsDecayInNoiseUnits() {
  const auto& d = ScanDataSet;
  const double noise = DlsCorrelationNoise();
  double most = 0.0;
  bool judged = false;
  for (int j = 1; j <= d.NFILES; ++j) {
    const int first = d.ScanFirstFitIndex[j], last = d.ScanLastFitIndex[j];
    const int n = last - first + 1;
    // With six points the head and tail groups of three just avoid overlapping.
    if (n < 6) continue;
    judged = true;
    const int m = std::max(3, n / 10);
    double head = 0.0, tail = 0.0;
    for (int k = 0; k < m; ++k) {
      head += d.ScanSignal[j][first + k];
      tail += d.ScanSignal[j][last - k];
    }
    const double drop = (head - tail) / m;
    if (!(drop > 0.0)) continue;
    // The variances of two m-point means add: 40 points give m = 4 and an error of 0.71 noise.
    const double error = noise * std::sqrt(2.0 / m);
    // Without noise any drop is exact: a decay of data the program made.
    most = std::max(most, error > 0.0 ? drop / error : 1e30);
  }
  // Too few points to tell a decay from the noise: no word either way.
  return judged ? most : 1e30;
}

InitialDecay InitialDecayOf(int j) {
  const auto& d = ScanDataSet;
  InitialDecay decay;
  const int first = d.ScanFirstFitIndex[j], last = d.ScanLastFitIndex[j];
  const int n = last - first + 1;
  if (n < 6) return decay;
  const int m = std::max(3, n / 10);
  for (int k = 0; k < m; ++k) decay.baseline += d.ScanSignal[j][last - k];
  decay.baseline /= m;
  for (int k = first; k < first + 3; ++k)
    decay.start = std::max(decay.start, static_cast<double>(d.ScanSignal[j][k]) - decay.baseline);
  if (!(decay.start > 0.0)) return decay;
  decay.first = first;
  // The range starts empty, so found stays false if the first point already fails.
  decay.last = first - 1;
  // Stopping at the first failing point keeps later noise from extending the range, which also
  // excludes the baseline's own points.
  for (int k = first; k <= last - m; ++k) {
    if (!(d.ScanSignal[j][k] - decay.baseline > InitialDecayShare * decay.start)) break;
    decay.last = k;
  }
  decay.found = decay.last >= first;
  return decay;
}
