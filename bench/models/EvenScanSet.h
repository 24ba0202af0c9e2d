// The scan set of the discrete-fit benchmarks: `scans` scans of `points`
// radii every `step` cm from `firstRadius`, at `rpm` and 20 C, one scan
// every `interval` s from `firstTime`, with ω²t of a rotor at speed from
// the start and the signal left for a simulation to fill.
#pragma once

#include "data/ScanDataSet.h"

namespace discrete_bench {

inline void MakeEvenScanSet(int scans, int points, double firstRadius, double step, float rpm,
                            double firstTime, double interval) {
  // The set before goes as a load replaces one: a common radial grid made on
  // it points into its radii, which the new slots free.
  FreeDataSet();
  auto& d = ScanDataSet;
  AllocScanSlots(scans);
  d.NFILES = scans;
  for (int j = 1; j <= scans; ++j) {
    for (auto* a : {&d.ScanRadius[j], &d.ScanSignal[j], &d.ScanModel[j], &d.ScanNoise[j],
                    &d.ScanResiduals[j]})
      a->Resize(1, points);
    for (int k = 1; k <= points; ++k)
      d.ScanRadius[j][k] = static_cast<float>(firstRadius + (k - 1) * step);
    ScanHeader& h = d.ScanHeaders[j];
    h.Rpm = rpm;
    h.Temperature = 20.0f;
    h.Time = h.RecordedTime = firstTime + interval * (j - 1);
    const double omega = rpm * 3.14159265358979323846 / 30.0;
    h.Omega2t = static_cast<float>(omega * omega * h.Time);
    h.RampAcceleration = 1e6f;
    h.PointCount = points;
    d.ScanPointCount[j] = points;
    d.ScanTimeOrder[j] = j;
    d.ScanFilePaths[j] = "bench.ra1";
  }
}

}  // namespace discrete_bench
