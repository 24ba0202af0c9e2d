// A discrete fit of one species on the standard velocity data set: 60 scans
// (meniscus 5.8 cm, bottom 7.2 cm, radii every 0.001 cm, 50,000 rpm, one scan
// every 300 s) of a 5 S, 100 kDa species made by the program's own
// simulation, with noise of 0.005 and time- and radial-invariant offsets;
// s, M, the loading and the meniscus float (the loading as a linear
// parameter), TI and RI noise are fitted, from a start 10 % off. Times one
// evaluation of the objective, and a whole fit with each optimiser, counting
// the evaluations and the redraws of the status block (built and drawn as
// the window draws it, onto a recording canvas; the benchmark's windows are
// headless, which nobody watches). A second data set of three species
// (3, 6 and 10 S) on the same scans, made and noised alike, counts the
// evaluations of a Levenberg-Marquardt fit of their s, M and loadings with
// the meniscus (and TI and RI noise), from a start 10 % off.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "state/ModelSelection.h"
#include "data/CommonRadialGrid.h"
#include "EvenScanSet.h"
#include "data/ScanDataSet.h"
#include "state/SolventConditions.h"
#include "models/FitDriver.h"
#include "models/FitObjective.h"
#include "models/FitResultDisplay.h"
#include "models/FloatingItems.h"
#include "models/ParameterPacking.h"
#include "models/SimulateModel.h"
#include "models/SpeciesModel.h"
#include "state/FitControl.h"
#include "state/ModelParameters.h"
#include "state/ParameterVector.h"
#include "numerics/RandomNumbers.h"
#include "platform/RecordingCanvas.h"

using discrete_bench::MakeEvenScanSet;

namespace {

constexpr int kScans = 60;
constexpr double kMeniscus = 5.8, kBottom = 7.2, kStep = 0.001;
constexpr float kRpm = 50000.0f;

// The fitted model (fit true: the meniscus floating too) or the plain model
// that makes the data: the species in components 1, 2, ...
void SetSpecies(const std::vector<ModelSpecies>& species, float meniscus, bool fit) {
  ModelParameters.Bottom = static_cast<float>(kBottom);
  SetSpeciesModel(species, meniscus,
                  fit ? SpeciesFloating::SpeciesNoiseAndMeniscus : SpeciesFloating::Nothing);
}

// The species of a data set and the start of its fit.
struct FitCase {
  std::vector<ModelSpecies> truth, start;
  float startMeniscus;
};

const FitCase& OneSpecies() {
  static const FitCase c{{{5.0f, 100000.0f, 1.0f}}, {{4.5f, 90000.0f, 0.9f}}, 5.81f};
  return c;
}

const FitCase& ThreeSpecies() {
  static const FitCase c{
      {{3.0f, 40000.0f, 0.4f}, {6.0f, 120000.0f, 0.3f}, {10.0f, 300000.0f, 0.3f}},
      {{2.7f, 36000.0f, 0.36f}, {6.6f, 108000.0f, 0.33f}, {9.0f, 330000.0f, 0.27f}},
      5.81f};
  return c;
}

// The data set of the case, made when it is not the one loaded; every call
// puts the model back at the start.
void PrepareFit(const FitCase& fitCase = OneSpecies()) {
  static const FitCase* loaded = nullptr;
  ModelSelection.Kind = ModelKind::NonInteractingSpecies;
  FitControl.MassInsteadOfD = true;
  FitControl.SaveBestParameters = false;
  FitControl.MINMENISCUS = 5.75f;
  FitControl.MAXMENISCUS = 5.85f;
  FitControl.MINBOTTOM = 7.15f;
  FitControl.MAXBOTTOM = 7.25f;
  SolventConditions.GasConstantRT = static_cast<float>(8.31451e7 * 293.15);
  SeedClockRandomGenerators(3);
  if (loaded != &fitCase) {
    loaded = &fitCase;
    const int n = static_cast<int>(std::lround((kBottom - kMeniscus) / kStep)) + 1;
    MakeEvenScanSet(kScans, n, kMeniscus, kStep, kRpm, 300.0, 300.0);
    auto& d = ScanDataSet;
    d.FitLeftLim = 5.9f;
    d.FitRightLim = 7.1f;
    ModelParameters.Meniscus = static_cast<float>(kMeniscus);
    ModelParameters.Bottom = static_cast<float>(kBottom);
    SetFirstFitIndex();
    SetLastFitIndex();
    SetupCommonRadialGrid();
    SetSpecies(fitCase.truth, static_cast<float>(kMeniscus), false);
    SimulateModel(nullptr);
    std::mt19937 random(7u);
    std::normal_distribution<float> gauss(0.0f, 0.005f);
    for (int j = 1; j <= kScans; ++j)
      for (int k = 1; k <= n; ++k)
        d.ScanSignal[j][k] = d.ScanModel[j][k] + 0.03f * std::sin(9.0f * d.ScanRadius[j][k]) +
                             0.01f * static_cast<float>(j % 7) + gauss(random);
  }
  SetSpecies(fitCase.start, fitCase.startMeniscus, true);
}

void BM_OneEvaluation(benchmark::State& state) {
  PrepareFit();
  float v[4] = {0.0f};
  PackFloating(3, v);
  for (auto _ : state) benchmark::DoNotOptimize(SimplexSim(v, nullptr));
}

// A whole fit of the case with the optimiser, its counts and its end.
void RunFit(benchmark::State& state, const FitCase& fitCase, OptimizerChoice optimizer) {
  FitDriverSettings.OptimizerKind = optimizer;
  FitControl.AnnealIterations = 100;  // keeps the annealing to minutes
  int evaluations = 0, redraws = 0;
  platform::RecordingCanvas canvas;
  float rmsd = 0.0f, s = 0.0f, M = 0.0f, meniscus = 0.0f;
  double seconds = 0.0;
  const FitDisplayLinksRecord standIns = FitDisplayLinks;
  for (auto _ : state) {
    PrepareFit(fitCase);
    FitControl.AnnealTemperature = FitControl.AnnealStartTemperature;
    // Every evaluation shows its counters once; an annealing's final pass
    // restarts the fit's own counters.
    evaluations = 0;
    redraws = 0;
    FitDisplayLinks.ShowEvaluationProgress = [&evaluations](platform::WindowHandle,
                                                            const std::string&,
                                                            const std::string&) { ++evaluations; };
    FitDisplayLinks.FitResultText = [&redraws, &canvas](platform::WindowHandle) {
      ++redraws;
      BuildFitResultLines();
      canvas.Clear();
      DrawFitResultLines(canvas);
    };
    const auto start = std::chrono::steady_clock::now();
    FitDriver(nullptr);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rmsd = FitControl.CurrentRmsd;
    s = ModelParameters.SedCoefficient[1];
    M = ModelParameters.MassOrD[1];
    meniscus = ModelParameters.Meniscus;
  }
  FitDisplayLinks = standIns;
  state.counters["evaluations"] = evaluations;
  state.counters["status_redraws"] = redraws;
  state.counters["ms_per_evaluation"] = evaluations > 0 ? 1e3 * seconds / evaluations : 0.0;
  state.counters["rmsd"] = rmsd;
  state.counters["s"] = s;
  state.counters["M"] = M;
  state.counters["meniscus"] = meniscus;
}

void BM_Fit(benchmark::State& state) {
  RunFit(state, OneSpecies(), static_cast<OptimizerChoice>(state.range(0)));
}

void BM_ThreeSpeciesFit(benchmark::State& state) {
  RunFit(state, ThreeSpecies(), OptimizerChoice::LevenbergMarquardt);
}

}  // namespace

BENCHMARK(BM_OneEvaluation)->Unit(benchmark::kMillisecond);
// 0 simplex cycles, 1 annealing then Levenberg-Marquardt, 2 Levenberg-Marquardt.
BENCHMARK(BM_Fit)->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_ThreeSpeciesFit)->Iterations(1)->Unit(benchmark::kSecond);
