#pragma once
// One light-scattering measurement loaded as the data set of a benchmark:
// a field autocorrelation at 90 degrees, 632.8 nm, refractive index 1.333,
// water at 20 C, on 111 lags from 1 us to 0.3 s (log10 -6 to -0.5, 20 a
// decade), its values given by the caller with seeded noise added.

#include <cmath>
#include <functional>
#include <random>

#include "data/CommonRadialGrid.h"
#include "data/DataSetLinks.h"
#include "data/DlsLoading.h"
#include "data/ScanDataSet.h"
#include "state/ModelParameters.h"
#include "state/SolventConditions.h"

inline constexpr int kBenchDlsLags = 111;

// q^2 in cm^-2 of the measurement.
inline double BenchDlsQSquared() {
  const double pi = 3.14159265358979;
  const double q = 4.0 * pi * 1.333 * std::sin(pi / 4.0) / 632.8e-7;
  return q * q;
}

// D (cm^2/s) of a sphere of radius r (m) in water at 20 C.
inline double BenchSphereD(double r) {
  const double kB = 1.380649e-23, T = 293.15, eta = 1.002e-3, pi = 3.14159265358979;
  return kB * T / (6.0 * pi * eta * r) * 1e4;
}

// The measurement of value(log10 lag) plus normal noise of the given size
// drawn from seed, in place of the data set.
inline void LoadBenchDlsMeasurement(const std::function<double(double)>& value, double noiseSize,
                                    unsigned seed) {
  ScanDataSetRecord& d = ScanDataSet;
  AllocScanSlots(1);
  d.NFILES = 1;
  for (auto* a :
       {&d.ScanRadius[1], &d.ScanSignal[1], &d.ScanModel[1], &d.ScanNoise[1], &d.ScanResiduals[1]})
    a->Resize(1, kBenchDlsLags);
  std::mt19937 random(seed);
  std::normal_distribution<double> noise(0.0, noiseSize);
  for (int k = 1; k <= kBenchDlsLags; ++k) {
    const double log10Lag = -6.0 + 0.05 * (k - 1);
    d.ScanRadius[1][k] = static_cast<float>(log10Lag);
    d.ScanSignal[1][k] = static_cast<float>(value(log10Lag) + noise(random));
  }
  ScanHeader& h = d.ScanHeaders[1];
  h.Temperature = 20.0f;
  h.PointCount = kBenchDlsLags;
  d.ScanPointCount[1] = kBenchDlsLags;
  d.ScanTimeOrder[1] = 1;
  d.ScanFirstFitIndex[1] = 1;
  d.ScanLastFitIndex[1] = kBenchDlsLags;
  d.ScanFilePaths[1] = "dls1.asc";
  DlsRecords.Resize(1, 1);
  DlsRecord& r = DlsRecords[1];
  r.DlsSetting4 = 1.333f;
  r.DlsSetting6 = 90.0f;
  r.DlsSetting7 = 632.8e-9f;
  r.DlsTemperature = 20.0f;
  r.HoldsFieldAcf = true;
  DlsDataMode = true;
  ModelParameters.Meniscus = -6.0f;
  ModelParameters.Bottom = -0.5f;
  SolventConditions.BufferTemperature = 293.15f;
  SetupCommonRadialGrid();
}
