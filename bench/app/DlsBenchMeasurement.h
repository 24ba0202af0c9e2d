#pragma once
// One light-scattering measurement loaded as the data set of a benchmark:
// a field autocorrelation at 632.8 nm (90 degrees unless given), refractive
// index 1.333, water at 20 C, on 111 lags from 1 us to 0.3 s (log10 -6 to
// -0.5, 20 a decade) or on lags given, its values given by the caller with
// seeded noise added.

#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "data/CommonRadialGrid.h"
#include "data/DataSetLinks.h"
#include "data/DlsLoading.h"
#include "data/ScanDataSet.h"
#include "models/SimulationRoads.h"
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

// The measurement at the given log10 lags (s) and scattering angle
// (degrees) of value(log10 lag) plus normal noise of noise(log10 lag) drawn
// from seed, in place of the data set.
inline void LoadBenchDlsLags(const std::vector<double>& log10Lags,
                             const std::function<double(double)>& value,
                             const std::function<double(double)>& noiseSize, unsigned seed,
                             float angle = 90.0f) {
  ScanDataSetRecord& d = ScanDataSet;
  const int n = static_cast<int>(log10Lags.size());
  AllocScanSlots(1);
  d.NFILES = 1;
  for (auto* a :
       {&d.ScanRadius[1], &d.ScanSignal[1], &d.ScanModel[1], &d.ScanNoise[1], &d.ScanResiduals[1]})
    a->Resize(1, n);
  std::mt19937 random(seed);
  std::normal_distribution<double> noise(0.0, 1.0);
  for (int k = 1; k <= n; ++k) {
    const double log10Lag = log10Lags[static_cast<std::size_t>(k - 1)];
    d.ScanRadius[1][k] = static_cast<float>(log10Lag);
    d.ScanSignal[1][k] = static_cast<float>(value(log10Lag) + noiseSize(log10Lag) * noise(random));
    d.ScanModel[1][k] = 0.0f;
  }
  ScanHeader& h = d.ScanHeaders[1];
  h.Temperature = 20.0f;
  h.PointCount = n;
  d.ScanPointCount[1] = n;
  d.ScanTimeOrder[1] = 1;
  d.ScanFirstFitIndex[1] = 1;
  d.ScanLastFitIndex[1] = n;
  d.ScanFilePaths[1] = "dls1.asc";
  DlsRecords.Resize(1, 1);
  DlsRecord& r = DlsRecords[1];
  r.DlsSetting4 = 1.333f;
  r.DlsSetting6 = angle;
  r.DlsSetting7 = 632.8e-9f;
  r.DlsTemperature = 20.0f;
  r.HoldsFieldAcf = true;
  DlsDataMode = true;
  ModelParameters.Meniscus = static_cast<float>(log10Lags.front());
  ModelParameters.Bottom = static_cast<float>(log10Lags.back());
  SolventConditions.BufferTemperature = 293.15f;
  SetupCommonRadialGrid();
}

// The measurement of value(log10 lag) plus normal noise of the given size
// drawn from seed on the 111 even lags, in place of the data set.
inline void LoadBenchDlsMeasurement(const std::function<double(double)>& value, double noiseSize,
                                    unsigned seed) {
  std::vector<double> lags;
  for (int k = 1; k <= kBenchDlsLags; ++k) lags.push_back(-6.0 + 0.05 * (k - 1));
  LoadBenchDlsLags(
      lags, value, [noiseSize](double) { return noiseSize; }, seed);
}

// While one lives, every decay the kernel computes is counted: one
// evaluation of the objective (one species), the fit's own, its end checks'
// and its starts' alike. Made after the hooks are installed.
class CountedDlsDecays {
 public:
  CountedDlsDecays() : kernel_(SimulationRoads.DlsDecay) {
    Kernel() = kernel_;
    Count() = 0;
    SimulationRoads.DlsDecay = &Counted;
  }
  ~CountedDlsDecays() { SimulationRoads.DlsDecay = kernel_; }
  CountedDlsDecays(const CountedDlsDecays&) = delete;
  CountedDlsDecays& operator=(const CountedDlsDecays&) = delete;
  long Decays() const { return Count(); }
  void Reset() { Count() = 0; }

 private:
  using Decay = bool (*)(double, double, double, double, double);
  static Decay& Kernel() {
    static Decay kernel = nullptr;
    return kernel;
  }
  static long& Count() {
    static long count = 0;
    return count;
  }
  static bool Counted(double D, double amplitude, double mu2, double mu3, double mu4) {
    ++Count();
    return Kernel()(D, amplitude, mu2, mu3, mu4);
  }
  Decay kernel_;
};
