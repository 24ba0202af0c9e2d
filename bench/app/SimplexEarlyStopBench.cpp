// The simplex fit of c(s) with the meniscus and f/f0 floating, run as a
// batch analysis against the Levenberg-Marquardt fit of the same data.
// Two runs: the bundled example (40 scans of 4.3, 6.6 and 10.5 S, TI and RI
// noise) and a three-species run of its own (3.0, 5.5 and 9.0 S at f/f0
// 1.25, meniscus 6.00 cm, TI and RI offsets, noise 0.005) made here by the
// Lamm solver with hydrodynamics worked out independently of the program's
// conversions. For each start of f/f0 (1.1, 1.2, 1.4, 1.6) the simplex runs
// once for each of 20 seeds of its random spread; a fit reaches the minimum
// when its rmsd is within 0.5 % of the Levenberg-Marquardt rmsd and its f/f0
// within 2 % of that fit's. The counter "reached_share" is the share of the
// 20 fits that do.
//
// The instances are independent processes' worth of work: run them side by
// side with --benchmark_filter (one per run and start) to save time.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "BatchBenchSupport.h"

namespace fs = std::filesystem;
using namespace batch_bench;

namespace {

constexpr int kSeeds = 20;
constexpr double kRmsdExcess = 0.005;   // relative to the Levenberg-Marquardt rmsd
constexpr double kFf0Deviation = 0.02;  // relative to its f/f0
const char* const kStarts[] = {"1.1", "1.2", "1.4", "1.6"};

// The run of its own, written as absorbance scans into folder.
void WriteSyntheticRun(const fs::path& folder) {
  synthetic_velocity::Experiment e;
  e.Meniscus = 6.0;
  e.Bottom = 7.2;
  e.FirstRadius = 6.04;
  e.RadialStep = 0.003;
  e.Points = 355;
  e.Scans = 30;
  e.FirstTime = 900.0;
  e.Interval = 420.0;
  e.Seed = 4711;
  WriteThreeSpeciesRun(folder, e);
}

// The parameter file of a run with the given optimiser and start, its data
// copied to (or made in) work/data, results in work/results.
std::string ParameterFile(const fs::path& work, int run, const std::string& algorithm,
                          const std::string& start) {
  std::string text = ReadAll(ExampleRun() / "cs-analysis.txt");
  const fs::path data = work / "data";
  if (!fs::exists(data)) {
    if (run == 0) {
      fs::create_directories(data);
      for (const auto& entry : fs::directory_iterator(ExampleRun()))
        if (entry.path().extension() == ".RA1")
          fs::copy_file(entry.path(), data / entry.path().filename());
    } else {
      WriteSyntheticRun(data);
    }
  }
  if (run == 1) {
    Replace(text, "LastScan", "30");
    Replace(text, "Meniscus", "6.01");
    Replace(text, "MeniscusLowerLimit", "5.98");
    Replace(text, "MeniscusUpperLimit", "6.04");
    Replace(text, "LeftFitLimit", "6.07");
  }
  PointAt(text, work, data, algorithm, start);
  const fs::path file = work / (algorithm + ".txt");
  std::ofstream(file) << text;
  return file.string();
}

struct Outcome {
  double ff0 = 0.0, rmsd = 0.0;
};

Outcome RunOnce(benchmark::State& state, std::uint32_t seed, const fs::path& work,
                const std::string& parameters) {
  const std::string xml = RunBatchOnce(state, seed, work, parameters);
  return {XmlNumber(xml, "FrictionalRatio"), XmlNumber(xml, "RMSD")};
}

// Arguments: the run (0 the bundled example, 1 the run of its own) and the
// index of the f/f0 start.
void BM_SimplexReachesMarquardt(benchmark::State& state) {
  const int run = static_cast<int>(state.range(0));
  const std::string start = kStarts[state.range(1)];
  const fs::path work =
      fs::temp_directory_path() / ("taluvo-simplex-bench-" + std::to_string(run) + "-" + start);
  fs::remove_all(work);
  fs::create_directories(work / "results");
  const std::string marquardt = ParameterFile(work, run, "Levenberg-Marquardt", start);
  const std::string simplex = ParameterFile(work, run, "Simplex", start);
  Outcome reference;
  std::vector<Outcome> outcomes;
  for (auto _ : state) {
    const std::string report = RunBatchOnce(state, 1, work, marquardt);
    // From the example's own start, the example's own fit.
    if (run == 0 && start == "1.2" && !HasExampleNumbers(state, report)) break;
    reference = {XmlNumber(report, "FrictionalRatio"), XmlNumber(report, "RMSD")};
    std::fprintf(stderr, "run %d start %s  LM: f/f0 %.4f  rmsd %.6f\n", run, start.c_str(),
                 reference.ff0, reference.rmsd);
    outcomes.clear();
    for (int seed = 1; seed <= kSeeds; ++seed) {
      outcomes.push_back(RunOnce(state, static_cast<std::uint32_t>(seed), work, simplex));
      std::fprintf(stderr, "run %d start %s seed %2d: f/f0 %.4f  rmsd %.6f\n", run, start.c_str(),
                   seed, outcomes.back().ff0, outcomes.back().rmsd);
    }
  }
  if (state.error_occurred()) {
    fs::remove_all(work);
    return;
  }
  int reached = 0;
  double lowestFf0 = 1e9, highestFf0 = 0.0, worstRmsd = 0.0;
  for (const Outcome& o : outcomes) {
    if (o.rmsd <= (1.0 + kRmsdExcess) * reference.rmsd &&
        std::fabs(o.ff0 - reference.ff0) <= kFf0Deviation * reference.ff0)
      ++reached;
    lowestFf0 = std::min(lowestFf0, o.ff0);
    highestFf0 = std::max(highestFf0, o.ff0);
    worstRmsd = std::max(worstRmsd, o.rmsd / reference.rmsd);
  }
  state.counters["seeds"] = kSeeds;
  state.counters["reached_share"] = static_cast<double>(reached) / kSeeds;
  state.counters["ff0_lm"] = reference.ff0;
  state.counters["ff0_lowest"] = lowestFf0;
  state.counters["ff0_highest"] = highestFf0;
  state.counters["rmsd_lm"] = reference.rmsd;
  state.counters["rmsd_worst_rel"] = worstRmsd;
  fs::remove_all(work);
}

}  // namespace

BENCHMARK(BM_SimplexReachesMarquardt)
    ->ArgsProduct({{0, 1}, {0, 1, 2, 3}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
