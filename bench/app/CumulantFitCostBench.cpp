// The cost and the ends of the cumulant analysis of light-scattering data.
// The data: field autocorrelations (90 degrees, 632.8 nm, water at 20 C,
// lags 1 us to 0.3 s) of the cumulant expansion exp(-D q^2 tau) (1 + mu2
// (q^2 tau)^2 / 2) of a known mean D and mu2 / D^2, amplitude 0.9, with
// seeded noise and a baseline drifting linearly in log lag. Each case is
// fitted with mean D and mu2 floated from three starts (the dialog's 5e-7
// cm^2/s, a hundred times the truth, a hundredth of it; mu2 at 0, or at
// three times the square of that start for even seeds) and five seeds of
// the simplex's spreads, by the simplex or by Levenberg-Marquardt. From
// mu2 / D^2 = 2 on the expansion rises again after its first decay, and the
// model has a second minimum.
// Counters: "evaluations" of the objective per fit (every decay the kernel
// computes: the fit's searches, its end checks and its starts),
// "D_spread" the largest end over the smallest less 1, "D_error" the mean
// relative distance of the ends from the truth.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "DlsBenchMeasurement.h"
#include "app/wiring/AnalysisHooks.h"
#include "models/SimulationRoads.h"
#include "models/FitDriver.h"
#include "models/ParameterPacking.h"
#include "numerics/RandomNumbers.h"
#include "platform/HeadlessBackend.h"
#include "state/FitControl.h"
#include "state/ModelParameters.h"
#include "state/ModelSelection.h"

namespace {

// With a second D (above 0), the mean of the two sizes' plain decays in
// place of the expansion: data the cumulant model does not describe over
// all lags, where it has more than one minimum.
void LoadCumulantData(double D, double spread, double noiseSize, double drift, double second) {
  const double mu2 = spread * D * D;
  LoadBenchDlsMeasurement(
      [=](double log10Lag) {
        const double qt = BenchDlsQSquared() * std::pow(10.0, log10Lag);
        const double g = second > 0.0 ? 0.5 * (std::exp(-D * qt) + std::exp(-second * qt))
                                      : std::exp(-D * qt) * (1.0 + 0.5 * mu2 * qt * qt);
        return 0.9 * g + drift * (log10Lag + 6.0) / 5.5;
      },
      noiseSize, 5);
}

// Arguments: radius (nm), mu2 / D^2 in hundredths, noise in 1e-4, drift in
// 1e-4, optimiser (0 simplex, 1 Levenberg-Marquardt), a second radius (nm,
// 0 for none).
void BM_CumulantFitFromEveryStart(benchmark::State& state) {
  const double D = BenchSphereD(static_cast<double>(state.range(0)) * 1e-9);
  const double spread = static_cast<double>(state.range(1)) / 100.0;
  auto backend = std::make_unique<platform::HeadlessBackend>();
  auto previous = platform::Install(std::move(backend));
  InstallAnalysisHooks();
  FitControl.MassInsteadOfD = false;
  FitControl.SaveBestParameters = false;
  LoadCumulantData(
      D, spread, static_cast<double>(state.range(2)) * 1e-4,
      static_cast<double>(state.range(3)) * 1e-4,
      state.range(5) > 0 ? BenchSphereD(static_cast<double>(state.range(5)) * 1e-9) : 0.0);
  FitDriverSettings.OptimizerKind =
      state.range(4) == 0 ? OptimizerChoice::Simplex : OptimizerChoice::LevenbergMarquardt;
  CountedDlsDecays counted;
  std::vector<double> ends;
  const float truth = static_cast<float>(D * 1e7);
  for (auto _ : state)
    for (const float start : {5.0f, 100.0f * truth, 0.01f * truth})
      for (std::uint32_t seed = 1; seed <= 5; ++seed) {
        ModelSelection.Kind = ModelKind::CumulantAnalysis;
        ModelParametersRecord& mp = ModelParameters;
        mp.ComponentOn = {0, 1, 0, 0, 0};
        mp.Concentration = {0, 1.0f, 0, 0, 0};
        mp.ConcentrationFitted = {0, 1, 0, 0, 0};
        mp.MassOrD = {0, start, seed % 2 == 0 ? 3.0f * start * start : 0.0f, 0, 0};
        mp.MassOrDFitted = {0, 1, 1, 0, 0};
        mp.BaselineFitted = 1;
        for (int k = 1; k <= kBenchDlsLags; ++k) ScanDataSet.ScanModel[1][k] = 0.0f;
        PackParameterVector();
        SeedClockRandomGenerators(seed);
        FitDriver(nullptr);
        ends.push_back(mp.MassOrD[1] * 1e-7);
      }
  const auto [least, most] = std::minmax_element(ends.begin(), ends.end());
  double error = 0.0;
  for (const double e : ends) error += std::fabs(e / D - 1.0);
  state.counters["evaluations"] =
      static_cast<double>(counted.Decays()) / static_cast<double>(ends.size());
  state.counters["D_spread"] = *most / *least - 1.0;
  state.counters["D_error"] = error / static_cast<double>(ends.size());
  DlsDataMode = false;
  FitDriverSettings = FitDriverSettingsRecord{};
  platform::Install(std::move(previous));
}

BENCHMARK(BM_CumulantFitFromEveryStart)
    ->ArgsProduct({{5}, {5}, {10}, {0}, {0, 1}, {0}})
    ->ArgsProduct({{5}, {20}, {10}, {20}, {0, 1}, {0}})
    ->ArgsProduct({{100}, {10}, {20}, {10}, {0, 1}, {0}})
    ->ArgsProduct({{2}, {0}, {5}, {0}, {0, 1}, {0}})
    ->ArgsProduct({{5}, {0}, {10}, {0}, {0, 1}, {200}})
    ->ArgsProduct({{5, 30}, {200, 400}, {10}, {0, 10}, {0, 1}, {0}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
