// The Levenberg-Marquardt fit of c(s) with the meniscus and f/f0 floating on
// sparse data: seven scans of 93 points of a three-species run (3.0, 5.5 and
// 9.0 S at f/f0 1.25, meniscus 6.00 cm, TI and RI offsets, noise 0.005),
// made by the Lamm solver with hydrodynamics worked out independently of the
// program's conversions, one data set per seed of its noise. Each data set
// is fitted as a batch analysis from f/f0 1.25, 1.4, 1.6 and 2.0, and once
// by the simplex from 1.25. The optimum of a data set is the lowest rmsd of
// these fits; a fit stopped short when its rmsd is more than 0.5 % above
// that or its f/f0 more than 2 % away from the optimum's. The counters:
// "short_share", the share of the Levenberg-Marquardt fits that stopped
// short, and "short_unflagged_share", the share that stopped short while the
// report said the fit converged (the misleading ones).
//
// Run the seeds side by side with --benchmark_filter to save time.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BatchBenchSupport.h"

namespace fs = std::filesystem;
using namespace batch_bench;

namespace {

constexpr double kRmsdExcess = 0.005;
constexpr double kFf0Deviation = 0.02;
const char* const kStarts[] = {"1.25", "1.4", "1.6", "2.0"};
// Fitted points of a sparse run (seven scans of about 93).
constexpr double kPoints = 650.0;

fs::path ExampleParameters() {
  return ExampleRun() / "cs-analysis.txt";
}

void WriteSparseRun(const fs::path& folder, unsigned seed) {
  synthetic_velocity::Experiment e;
  e.Meniscus = 6.0;
  e.Bottom = 7.2;
  e.FirstRadius = 6.04;
  e.RadialStep = 0.012;
  e.Points = 93;
  e.Scans = 7;
  e.FirstTime = 900.0;
  e.Interval = 2000.0;
  e.Seed = seed;
  WriteThreeSpeciesRun(folder, e);
}

// The bundled example thinned as a sparse run is: seven of its 40 scans
// (every sixth from scan `first`) and every fourth radius from `offset`.
void WriteThinnedExample(const fs::path& folder, int first, int offset) {
  fs::create_directories(folder);
  for (int j = 0; j < 7; ++j) {
    char name[32];
    std::snprintf(name, sizeof name, "%05d.RA1", first + 6 * j);
    std::ifstream in(ExampleParameters().parent_path() / name);
    std::snprintf(name, sizeof name, "%05d.RA1", j + 1);
    std::ofstream out(folder / name);
    std::string line;
    for (int k = 0; std::getline(in, line); ++k)
      if (k < 2 || (k - 2) % 4 == offset) out << line << '\n';
  }
}

std::string ParameterFile(const fs::path& work, const std::string& algorithm,
                          const std::string& start, bool example = false) {
  std::string text = ReadAll(ExampleParameters());
  Replace(text, "LastScan", "7");
  if (!example) {
    Replace(text, "Meniscus", "6.01");
    Replace(text, "MeniscusLowerLimit", "5.98");
    Replace(text, "MeniscusUpperLimit", "6.04");
    Replace(text, "LeftFitLimit", "6.05");
  }
  PointAt(text, work, work / "data", algorithm, start);
  const fs::path file = work / (algorithm + start + ".txt");
  std::ofstream(file) << text;
  return file.string();
}

struct Outcome {
  double ff0 = 0.0, rmsd = 0.0, meniscus = 0.0;
  std::string convergence, steps;
};

Outcome RunBatch(benchmark::State& state, const fs::path& work, const std::string& parameters) {
  const std::string xml = RunBatchOnce(state, 1, work, parameters);
  return {XmlNumber(xml, "FrictionalRatio"), XmlNumber(xml, "RMSD"), XmlNumber(xml, "Meniscus"),
          XmlText(xml, "FitConvergence"), XmlText(xml, "FittingStepsText")};
}

// Arguments: the seed of the data set's noise, or (second argument 1) the
// thinning of the bundled example: first scan `seed`, radii from offset
// seed - 1.
void BM_MarquardtStopsShort(benchmark::State& state) {
  const auto seed = static_cast<unsigned>(state.range(0));
  const bool example = state.range(1) == 1;
  const fs::path work = fs::temp_directory_path() /
                        ("taluvo-marquardt-bench-" + std::to_string(seed) + (example ? "e" : ""));
  fs::remove_all(work);
  fs::create_directories(work / "results");
  if (example)
    WriteThinnedExample(work / "data", static_cast<int>(seed), static_cast<int>(seed) - 1);
  else
    WriteSparseRun(work / "data", seed);
  std::vector<Outcome> marquardt;
  Outcome simplex;
  for (auto _ : state) {
    marquardt.clear();
    for (const char* start : kStarts) {
      marquardt.push_back(
          RunBatch(state, work, ParameterFile(work, "Levenberg-Marquardt", start, example)));
      const Outcome& o = marquardt.back();
      std::fprintf(stderr, "seed %u LM from %s: f/f0 %.4f  meniscus %.4f  rmsd %.6f  %s [%s]\n",
                   seed, start, o.ff0, o.meniscus, o.rmsd, o.convergence.c_str(), o.steps.c_str());
    }
    simplex = RunBatch(state, work, ParameterFile(work, "Simplex", "1.25", example));
    std::fprintf(stderr, "seed %u simplex from 1.25: f/f0 %.4f  meniscus %.4f  rmsd %.6f\n", seed,
                 simplex.ff0, simplex.meniscus, simplex.rmsd);
  }
  if (state.error_occurred()) {
    fs::remove_all(work);
    return;
  }
  Outcome best = simplex;
  for (const Outcome& o : marquardt)
    if (o.rmsd > 0.0 && o.rmsd < best.rmsd) best = o;
  // Away: as the simplex benchmark judges; significantly above: a
  // chi-square more than two noise variances (chi-square / points) above.
  int stoppedShort = 0, unflagged = 0, significant = 0;
  for (const Outcome& o : marquardt) {
    const bool away = o.rmsd > (1.0 + kRmsdExcess) * best.rmsd ||
                      std::fabs(o.ff0 - best.ff0) > kFf0Deviation * best.ff0;
    if (o.rmsd * o.rmsd > best.rmsd * best.rmsd * (1.0 + 2.0 / kPoints)) ++significant;
    if (!away) continue;
    ++stoppedShort;
    if (o.convergence.empty() || o.convergence == "converged") ++unflagged;
  }
  const double fits = static_cast<double>(marquardt.size());
  state.counters["short_share"] = stoppedShort / fits;
  state.counters["short_unflagged_share"] = unflagged / fits;
  state.counters["significant_share"] = significant / fits;
  state.counters["ff0_best"] = best.ff0;
  state.counters["rmsd_best"] = best.rmsd;
  fs::remove_all(work);
}

}  // namespace

BENCHMARK(BM_MarquardtStopsShort)
    ->ArgsProduct({{1, 2, 3, 4, 5, 6}, {0}})
    ->ArgsProduct({{1, 2, 3, 4}, {1}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
