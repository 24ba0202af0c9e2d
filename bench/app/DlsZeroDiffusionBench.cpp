// Discrete simplex fits of light-scattering data that end with a species at
// D near 0. The data: field autocorrelations (90 degrees, 632.8 nm, water at
// 20 C, lags 1 us to 0.3 s, noise 1e-3) of one size (60 nm) or of two sizes
// in equal amounts (30 and 200 nm), D by Stokes-Einstein worked out here.
// The fit starts as the window leaves it (amplitudes linear, random spread
// 1 %) at the given D (1e-7 cm^2/s; the second species at a fifth of it),
// once for each of 20 seeds of the spread. A fit "ends at zero" when a
// species' D is below 0.01 (0.005 for the second) while its rmsd is above
// three times the noise; "zero_share" is the share of the 20 fits that do,
// "reached_share" the share that fit to the noise.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DlsBenchMeasurement.h"
#include "app/wiring/AnalysisHooks.h"
#include "models/FitDriver.h"
#include "models/ParameterPacking.h"
#include "numerics/RandomNumbers.h"
#include "platform/HeadlessBackend.h"
#include "state/FitControl.h"
#include "state/ModelParameters.h"
#include "state/ModelSelection.h"

namespace {

constexpr int kSeeds = 20;
constexpr double kNoise = 1e-3;
// One measurement holding the mean of the decays of the given D values,
// amplitude 0.8, with seeded noise.
void LoadMeasurement(const std::vector<double>& Ds) {
  LoadBenchDlsMeasurement(
      [&](double log10Lag) {
        double g = 0.0;
        for (double D : Ds)
          g += std::exp(-D * BenchDlsQSquared() * std::pow(10.0, log10Lag)) /
               static_cast<double>(Ds.size());
        return 0.8 * g;
      },
      kNoise, 7);
}

struct Outcome {
  bool atZero, reached;
};

Outcome FitOnce(int species, float start, std::uint32_t seed) {
  ModelSelection.Kind = ModelKind::NonInteractingSpecies;
  ModelParametersRecord& mp = ModelParameters;
  mp.ComponentOn = {0, 1, 0, 0, 0};
  mp.Concentration = {0, 1.0f, 0, 0, 0};
  mp.ConcentrationFitted = {0, 1, 0, 0, 0};
  mp.MassOrD = {0, start, 0, 0, 0};
  mp.MassOrDFitted = {0, 1, 0, 0, 0};
  if (species == 2) {
    mp.ComponentOn[2] = 1;
    mp.MassOrD[2] = 0.2f * start;
    mp.MassOrDFitted[2] = 1;
    mp.Concentration[2] = 0.5f;
    mp.ConcentrationFitted[2] = 1;
  }
  for (int k = 1; k <= kBenchDlsLags; ++k) ScanDataSet.ScanModel[1][k] = 0.0f;
  PackParameterVector();
  FitDriverSettings.OptimizerKind = OptimizerChoice::Simplex;
  SeedClockRandomGenerators(seed);
  FitDriver(nullptr);
  const bool poor = FitControl.CurrentRmsd > 3.0 * kNoise;
  const bool zero = mp.MassOrD[1] < 0.01f || (species == 2 && mp.MassOrD[2] < 0.005f);
  return {zero && poor, FitControl.CurrentRmsd < 1.3 * kNoise};
}

// Arguments: number of species (1 or 2), start of D in hundredths.
void BM_DlsSimplexEndsAtZeroD(benchmark::State& state) {
  const int species = static_cast<int>(state.range(0));
  const float start = static_cast<float>(state.range(1)) / 100.0f;
  auto backend = std::make_unique<platform::HeadlessBackend>();
  auto previous = platform::Install(std::move(backend));
  InstallAnalysisHooks();
  FitControl.MassInsteadOfD = false;
  FitControl.SaveBestParameters = false;
  if (species == 1)
    LoadMeasurement({BenchSphereD(60e-9)});
  else
    LoadMeasurement({BenchSphereD(30e-9), BenchSphereD(200e-9)});
  int atZero = 0, reached = 0;
  for (auto _ : state)
    for (int seed = 1; seed <= kSeeds; ++seed) {
      const Outcome o = FitOnce(species, start, static_cast<std::uint32_t>(seed));
      atZero += o.atZero ? 1 : 0;
      reached += o.reached ? 1 : 0;
    }
  state.counters["zero_share"] = static_cast<double>(atZero) / kSeeds;
  state.counters["reached_share"] = static_cast<double>(reached) / kSeeds;
  DlsDataMode = false;
  platform::Install(std::move(previous));
}

BENCHMARK(BM_DlsSimplexEndsAtZeroD)
    ->ArgsProduct({{1, 2}, {2, 5, 500, 2000}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
