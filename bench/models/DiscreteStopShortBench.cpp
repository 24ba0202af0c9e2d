// The discrete fit of three species (4.5, 6.9 and 11 S of compact shape,
// s, M and loading of all three floating, TI and RI noise fitted) on 40
// scans of 481 points (about 19,000), made by the program's own simulation
// with noise 0.005 and TI and RI offsets. From each start (every s and M
// 10 % off the truth, the signs drawn from the start's seed) the simplex
// cycles and Levenberg-Marquardt both fit; the lower rmsd of the two is the
// minimum of that start. A fit stopped short when its rmsd lies more than
// 0.05 % above it (a chi-square excess of about 19 noise variances).
// Counters: "simplex_short", "lm_short" (1 or 0), the relative rmsd excess
// of each, and the largest relative error of M of each.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "data/CommonRadialGrid.h"
#include "EvenScanSet.h"
#include "data/ScanDataSet.h"
#include "models/FitDriver.h"
#include "models/ParameterPacking.h"
#include "models/SimulateModel.h"
#include "models/SpeciesModel.h"
#include "numerics/RandomNumbers.h"
#include "state/FitControl.h"
#include "state/FitOutcome.h"
#include "state/ModelParameters.h"
#include "state/ModelSelection.h"
#include "state/ParameterVector.h"
#include "state/SolventConditions.h"

using discrete_bench::MakeEvenScanSet;

namespace {

constexpr int kScans = 40;
constexpr double kMeniscus = 5.9, kBottom = 7.2, kFirst = 5.95, kStep = 0.0025;
constexpr int kPoints = 481;
constexpr float kRpm = 50000.0f;
constexpr double kShortExcess = 0.0005;

// M of a compact particle of f/f0 1.25 and vbar 0.73 in water at 20 C.
float CompactMass(double s) {
  const double NA = 6.02214e23, pi = 3.14159265358979;
  const double sphere = 6.0 * pi * 0.01002 * std::cbrt(3.0 * 0.73 / (4.0 * pi * NA));
  return static_cast<float>(std::pow(s * 1e-13 * NA * 1.25 * sphere / (1.0 - 0.73 * 0.99823), 1.5));
}

const std::vector<ModelSpecies>& Truth() {
  static const std::vector<ModelSpecies> truth = {{4.5f, CompactMass(4.5), 0.5f},
                                                  {6.9f, CompactMass(6.9), 0.3f},
                                                  {11.0f, CompactMass(11.0), 0.2f}};
  return truth;
}

// The plain model that makes the data, or the fitted one: s, M and loading
// of every species floating, TI and RI noise fitted, the meniscus held.
void SetSpecies(const std::vector<ModelSpecies>& species, bool fit) {
  ModelParameters.Bottom = static_cast<float>(kBottom);
  SetSpeciesModel(species, static_cast<float>(kMeniscus),
                  fit ? SpeciesFloating::SpeciesAndNoise : SpeciesFloating::Nothing);
}

void MakeData(unsigned seed) {
  ModelSelection.Kind = ModelKind::NonInteractingSpecies;
  FitControl.MassInsteadOfD = true;
  FitControl.SaveBestParameters = false;
  FitControl.MINMENISCUS = 5.85f;
  FitControl.MAXMENISCUS = 5.95f;
  FitControl.MINBOTTOM = 7.15f;
  FitControl.MAXBOTTOM = 7.25f;
  SolventConditions.GasConstantRT = static_cast<float>(8.31451e7 * 293.15);
  MakeEvenScanSet(kScans, kPoints, kFirst, kStep, kRpm, 840.0, 240.0);
  auto& d = ScanDataSet;
  // The cell before the fit limits, which are held inside it: in a fresh
  // process a cell of 0 put them at 0.01 and -0.01 cm, and the first data
  // set was simulated over no radius at all.
  ModelParameters.Meniscus = static_cast<float>(kMeniscus);
  ModelParameters.Bottom = static_cast<float>(kBottom);
  d.FitLeftLim = static_cast<float>(kFirst);
  d.FitRightLim = static_cast<float>(kFirst + (kPoints - 1) * kStep);
  SetFirstFitIndex();
  SetLastFitIndex();
  SetupCommonRadialGrid();
  SetSpecies(Truth(), false);
  SimulateModel(nullptr);
  std::mt19937 random(seed);
  std::normal_distribution<float> gauss(0.0f, 0.005f);
  for (int j = 1; j <= kScans; ++j)
    for (int k = 1; k <= kPoints; ++k)
      d.ScanSignal[j][k] = d.ScanModel[j][k] + 0.03f * std::sin(9.0f * d.ScanRadius[j][k]) +
                           0.01f * static_cast<float>(j % 7) + gauss(random);
}

std::vector<ModelSpecies> Start(unsigned seed) {
  std::mt19937 random(seed * 7919u);
  std::bernoulli_distribution sign(0.5);
  std::vector<ModelSpecies> start = Truth();
  for (ModelSpecies& x : start) {
    x.s *= sign(random) ? 1.1f : 0.9f;
    x.M *= sign(random) ? 1.1f : 0.9f;
    x.c *= 0.9f;
  }
  return start;
}

struct Outcome {
  float rmsd = 0.0f;
  float worstM = 0.0f;    // largest relative error of M
  bool converged = true;  // as the fit says
};

Outcome Fit(OptimizerChoice optimizer, const std::vector<ModelSpecies>& start) {
  SetSpecies(start, true);
  FitDriverSettings.OptimizerKind = optimizer;
  SeedClockRandomGenerators(3);
  FitDriver(nullptr);
  Outcome o;
  o.rmsd = FitControl.CurrentRmsd;
  o.converged = FitOutcome.Converged;
  for (std::size_t i = 0; i < Truth().size(); ++i)
    o.worstM = std::max(o.worstM, std::fabs(ModelParameters.MassOrD[i + 1] / Truth()[i].M - 1.0f));
  return o;
}

// Arguments: the seed of the noise and the seed of the start.
void BM_DiscreteStopsShort(benchmark::State& state) {
  const auto dataSeed = static_cast<unsigned>(state.range(0));
  const auto startSeed = static_cast<unsigned>(state.range(1));
  Outcome simplex, lm;
  for (auto _ : state) {
    MakeData(dataSeed);
    const std::vector<ModelSpecies> start = Start(startSeed);
    lm = Fit(OptimizerChoice::LevenbergMarquardt, start);
    simplex = Fit(OptimizerChoice::Simplex, start);
  }
  const float best = std::min(simplex.rmsd, lm.rmsd);
  std::fprintf(stderr, "data %u start %u: simplex rmsd %.7f (M %.3f)  LM rmsd %.7f (M %.3f)\n",
               dataSeed, startSeed, simplex.rmsd, simplex.worstM, lm.rmsd, lm.worstM);
  const bool simplexShort = simplex.rmsd > (1.0 + kShortExcess) * best;
  state.counters["simplex_short"] = simplexShort ? 1 : 0;
  // Stopped short while the fit said it had converged.
  state.counters["simplex_short_unflagged"] = simplexShort && simplex.converged ? 1 : 0;
  state.counters["lm_short"] = lm.rmsd > (1.0 + kShortExcess) * best ? 1 : 0;
  state.counters["simplex_excess"] = simplex.rmsd / best - 1.0;
  state.counters["lm_excess"] = lm.rmsd / best - 1.0;
  state.counters["simplex_worst_M"] = simplex.worstM;
  state.counters["lm_worst_M"] = lm.worstM;
}

}  // namespace

BENCHMARK(BM_DiscreteStopsShort)
    ->ArgsProduct({{1, 2, 3, 4}, {1, 2, 3, 4, 5, 6}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
