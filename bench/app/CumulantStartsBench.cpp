// What one cumulant analysis of light-scattering data costs, and where it
// ends, on each case of a table: the fit as the window starts it (mean D at
// the dialog's 5e-7 cm^2/s, mu2 at 0, amplitude 1; mean D, mu2, amplitude
// and baseline floated, over every lag unless said), once by the simplex
// and once by Levenberg-Marquardt.
//
// Two layouts. "even": the 111 lags of 1 us to 0.3 s, 20 a decade, at 90
// degrees, noise alike at every lag. "alv": the lags of a multiple-tau
// correlator as its exports list them: 16 lags 0.2 us apart, then blocks of
// 8 whose spacing doubles from block to block, kept from 1 us to 10 s; the
// noise rises towards the short lags as such a correlator's does (sigma (1
// + sqrt(1e-5 s / lag))), its size at long lags given as the e-folds the
// amplitude falls through before it reaches the noise.
//
// The samples: a log-normal distribution of D about a radius by Stokes-
// Einstein (width of ln D; 0: one size) whose correlation is the intensity-
// weighted mean of its decays; the cumulant expansion itself (exp(-x) (1 +
// s x^2 / 2), x = mean D q^2 lag, s = mu2 / mean D^2, which from s = 2 rises
// again after its first decay: a second minimum); spheres that also drift
// (exp(-x - c x^2 / 2)); two sizes in equal amounts; the solvent alone (flat
// at its noise).
//
// Counters: "evaluations" of the objective (every decay the kernel computes:
// the starts, the fit's search and its end checks), "D_truth" the end's
// mean D over the sample's (the end's D in 1e-7 cm^2/s for the solvent),
// "mu2_D2" the end's mu2 over the square of the sample's mean D, "rmsd",
// "other_minimum" 1 where the end names another minimum within the noise.

#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DlsBenchMeasurement.h"
#include "app/wiring/AnalysisHooks.h"
#include "data/CommonRadialGrid.h"
#include "models/FitDriver.h"
#include "models/ParameterPacking.h"
#include "models/SimulationRoads.h"
#include "numerics/RandomNumbers.h"
#include "platform/HeadlessBackend.h"
#include "state/FitControl.h"
#include "state/FitOutcome.h"
#include "state/ModelParameters.h"
#include "state/ModelSelection.h"

namespace {

enum class Sample { LogNormal, Expansion, Drifting, TwoSizes, Solvent };

struct Case {
  const char* name;
  bool alv;     // the correlator's lags, else the even ones
  float angle;  // degrees
  Sample sample;
  double radius;   // nm (the first size of two)
  double shape;    // width of ln D; s of the expansion; c of the drift; the second radius
  double noise;    // of each point (even), or e-folds to the noise (alv)
  double drift;    // of the baseline over the lags
  int fittedLags;  // 0: all
};

const Case kCases[] = {
    {"even_single_5nm", false, 90, Sample::LogNormal, 5, 0.0, 1e-3, 0, 0},
    {"even_lognormal0.2_20nm", false, 90, Sample::LogNormal, 20, 0.2, 1e-3, 0, 0},
    {"even_lognormal0.4_20nm", false, 90, Sample::LogNormal, 20, 0.4, 1e-3, 0, 0},
    {"even_lognormal0.9_20nm", false, 90, Sample::LogNormal, 20, 0.9, 1e-3, 0, 0},
    {"even_humped2_5nm", false, 90, Sample::Expansion, 5, 2.0, 1e-3, 0, 0},
    {"even_humped4_30nm_drift", false, 90, Sample::Expansion, 30, 4.0, 1e-3, 1e-3, 0},
    {"even_broad0.2_5nm_drift", false, 90, Sample::Expansion, 5, 0.2, 1e-3, 2e-3, 0},
    {"even_two_sizes_5_100nm", false, 90, Sample::TwoSizes, 5, 100, 1e-3, 0, 0},
    {"even_solvent", false, 90, Sample::Solvent, 0, 0.0, 2e-3, 0, 0},
    {"even_solvent_two_lags", false, 90, Sample::Solvent, 0, 0.0, 2e-3, 0, 2},
    {"alv_latex_50nm_7efolds", true, 90, Sample::LogNormal, 50, 0.14, 7, 0, 0},
    {"alv_protein_5nm_4efolds", true, 90, Sample::LogNormal, 5, 0.2, 4, 0, 0},
    {"alv_30deg_200nm_6efolds", true, 30, Sample::LogNormal, 200, 0.3, 6, 0, 0},
    {"alv_broad0.9_100nm_5efolds", true, 90, Sample::LogNormal, 100, 0.9, 5, 0, 0},
    {"alv_drifting_50nm_8efolds", true, 90, Sample::Drifting, 50, 0.02, 8, 0, 0},
    {"alv_two_sizes_10_300nm_6efolds", true, 90, Sample::TwoSizes, 10, 300, 6, 0, 0},
    {"alv_humped2_20nm_drift_6efolds", true, 90, Sample::Expansion, 20, 2.0, 6, 2e-3, 0},
    {"alv_solvent", true, 90, Sample::Solvent, 0, 0.0, 6, 0, 0},
};

constexpr double kAmplitude = 0.9;

// log10 of the correlator's lags from 1 us to 10 s.
std::vector<double> AlvLags() {
  std::vector<double> lags;
  double lag = 0.0, spacing = 0.2e-6;
  for (int k = 1; lag < 10.0; ++k) {
    lag += spacing;
    if (k > 16 && (k - 16) % 8 == 0) spacing *= 2.0;
    if (lag >= 0.999e-6 && lag <= 10.0) lags.push_back(std::log10(lag));
  }
  return lags;
}

double QSquared(float angle) {
  const double pi = 3.14159265358979;
  const double q = 4.0 * pi * 1.333 * std::sin(angle * pi / 360.0) / 632.8e-7;
  return q * q;
}

// Loads the case and returns the sample's mean D and mu2 (cm^2/s, cm^4/s^2).
std::pair<double, double> LoadCase(const Case& c) {
  const double q2 = QSquared(c.angle);
  double meanD = c.radius > 0 ? BenchSphereD(c.radius * 1e-9) : 0.0, mu2 = 0.0;
  std::function<double(double)> g = [](double) { return 0.0; };
  if (c.sample == Sample::LogNormal) {
    std::vector<std::pair<double, double>> weightAndD;
    double total = 0.0;
    for (int i = -40; i <= 40; ++i) {
      const double z = i / 10.0, w = std::exp(-0.5 * z * z);
      weightAndD.emplace_back(w, meanD * std::exp(c.shape * z));
      total += w;
    }
    double m = 0.0, v = 0.0;
    for (const auto& [w, D] : weightAndD) m += w / total * D;
    for (const auto& [w, D] : weightAndD) v += w / total * (D - m) * (D - m);
    g = [=](double t) {
      double sum = 0.0;
      for (const auto& [w, D] : weightAndD) sum += w / total * std::exp(-D * q2 * t);
      return sum;
    };
    meanD = m;
    mu2 = v;
  } else if (c.sample == Sample::Expansion) {
    mu2 = c.shape * meanD * meanD;
    g = [=](double t) {
      const double x = meanD * q2 * t;
      return std::exp(-x) * (1.0 + 0.5 * c.shape * x * x);
    };
  } else if (c.sample == Sample::Drifting) {
    g = [=](double t) {
      const double x = meanD * q2 * t;
      return std::exp(-x - 0.5 * c.shape * x * x);
    };
  } else if (c.sample == Sample::TwoSizes) {
    const double other = BenchSphereD(c.shape * 1e-9);
    g = [=](double t) { return 0.5 * (std::exp(-meanD * q2 * t) + std::exp(-other * q2 * t)); };
    mu2 = 0.25 * (meanD - other) * (meanD - other);
    meanD = 0.5 * (meanD + other);
  }
  const double level = c.sample == Sample::Solvent ? 0.002 : 0.0;
  const std::vector<double> lags = c.alv ? AlvLags() : [] {
    std::vector<double> even;
    for (int k = 1; k <= kBenchDlsLags; ++k) even.push_back(-6.0 + 0.05 * (k - 1));
    return even;
  }();
  const double first = lags.front(), span = lags.back() - lags.front();
  const double sigma = c.alv ? kAmplitude * std::exp(-c.noise) : c.noise;
  LoadBenchDlsLags(
      lags,
      [&](double log10Lag) {
        return level + kAmplitude * g(std::pow(10.0, log10Lag)) +
               c.drift * (log10Lag - first) / span;
      },
      [&](double log10Lag) {
        return c.alv ? sigma * (1.0 + std::sqrt(1e-5 / std::pow(10.0, log10Lag))) : sigma;
      },
      5, c.angle);
  ScanDataSetRecord& d = ScanDataSet;
  const int n = d.ScanPointCount[1], last = c.fittedLags > 0 ? c.fittedLags : n;
  d.FitLeftLim = d.ScanRadius[1][1] - 0.01f;
  d.FitRightLim = last < n ? 0.5f * (d.ScanRadius[1][last] + d.ScanRadius[1][last + 1])
                           : d.ScanRadius[1][n] + 0.01f;
  SetFirstFitIndex();
  SetLastFitIndex();
  return {meanD, mu2};
}

// Argument: 0 the simplex, 1 Levenberg-Marquardt.
void BM_CumulantFit(benchmark::State& state, const Case& c) {
  auto previous = platform::Install(std::make_unique<platform::HeadlessBackend>());
  InstallAnalysisHooks();
  FitControl.MassInsteadOfD = false;
  FitControl.SaveBestParameters = false;
  const auto [meanD, mu2] = LoadCase(c);
  FitDriverSettings.OptimizerKind =
      state.range(0) == 0 ? OptimizerChoice::Simplex : OptimizerChoice::LevenbergMarquardt;
  CountedDlsDecays counted;
  bool other = false;
  for (auto _ : state) {
    ModelSelection.Kind = ModelKind::CumulantAnalysis;
    ModelParametersRecord& mp = ModelParameters;
    mp.ComponentOn = {0, 1, 0, 0, 0};
    mp.Concentration = {0, 1.0f, 0, 0, 0};
    mp.ConcentrationFitted = {0, 1, 0, 0, 0};
    mp.MassOrD = {0, 5.0f, 0, 0, 0};
    mp.MassOrDFitted = {0, 1, 1, 0, 0};
    mp.Baseline = 0.0f;
    mp.BaselineFitted = 1;
    PackParameterVector();
    SeedClockRandomGenerators(3);
    counted.Reset();
    FitDriver(nullptr);
    other = false;
    for (const std::string& w : FitOutcome.Warnings)
      other = other || w.find("another minimum") != std::string::npos;
  }
  const double endD = ModelParameters.MassOrD[1] * 1e-7,
               endMu2 = ModelParameters.MassOrD[2] * 1e-14;
  state.counters["evaluations"] = static_cast<double>(counted.Decays());
  state.counters["D_truth"] = meanD > 0.0 ? endD / meanD : endD * 1e7;
  state.counters["mu2_D2"] = meanD > 0.0 ? endMu2 / (meanD * meanD) : 0.0;
  state.counters["truth_mu2_D2"] = meanD > 0.0 ? mu2 / (meanD * meanD) : 0.0;
  state.counters["rmsd"] = FitControl.CurrentRmsd;
  state.counters["other_minimum"] = other ? 1.0 : 0.0;
  DlsDataMode = false;
  FitDriverSettings = FitDriverSettingsRecord{};
  platform::Install(std::move(previous));
}

[[maybe_unused]] const int kRegistered = [] {
  for (const Case& c : kCases)
    benchmark::RegisterBenchmark((std::string("BM_CumulantFit/") + c.name).c_str(),
                                 [&c](benchmark::State& s) { BM_CumulantFit(s, c); })
        ->Arg(0)
        ->Arg(1)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  return 0;
}();

}  // namespace
