// Cost and accuracy of the default Lamm solution of the standard experiment
// (bench/lamm/StandardExperiment.h) across species and rotor speeds: 1.5,
// 4.5, 12 and 30 S with the diffusion coefficients of globular proteins of
// their size, at 30,000, 45,000 and 60,000 rpm, with the settings a fresh
// start of the program has (the algorithm chosen automatically, the grid
// sized and graded automatically).
//
// Accuracy is judged against the tests' own finite-volume solver
// (tests/support/ReferenceLamm.h), which shares no discretisation with the
// program: 4000 and 8000 intervals extrapolated to zero spacing, its time
// steps held to 1e-8 of the loading. The counters give the rms and largest
// difference relative to the loading over all scans and the radii from the
// meniscus up to 7.15 cm, the default fit limit before the bottom.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <utility>
#include <vector>

#include "StandardExperiment.h"
#include "lamm/CLammIdeal.h"
#include "numerics/OneBasedArrays.h"
#include "support/ReferenceLamm.h"

namespace {

using namespace standard_experiment;

// The numerics of a fresh start: automatic algorithm, the moving frame
// ticked (the fixed grid taken wherever the automatic choice keeps it).
Numerics FreshStartNumerics() {
  Numerics n;
  n.automaticAlgorithm = 1;
  n.movingFrame = 1;
  n.fixedGrid = 0;
  n.minGrid = 75;
  return n;
}

Species TableSpecies(int tenthsOfS) {
  const double s = tenthsOfS / 10.0;
  if (s < 3) return {s, 9e-7};
  if (s < 6) return {s, 6e-7};
  if (s < 20) return {s, 3.5e-7};
  return {s, 2e-7};
}

// The reference rows of one case at the experiment's scans and radii,
// made once per process.
const std::vector<std::vector<double>>& ReferenceRows(const Experiment& e, const Species& sp,
                                                      double rpm) {
  static std::map<std::pair<double, double>, std::vector<std::vector<double>>> cache;
  const auto key = std::make_pair(sp.s, rpm);
  auto found = cache.find(key);
  if (found != cache.end()) return found->second;
  std::vector<double> times, radii;
  for (int k = 1; k <= kScans; ++k) times.push_back(e.headers[k].Time);
  for (int i = 1; i <= e.points; ++i) radii.push_back(e.radii[i]);
  reference_lamm::Numerics numerics;
  numerics.Intervals = 4000;
  numerics.StepError = 1e-8;
  return cache[key] = reference_lamm::Signal({kMeniscus, kBottom, rpm}, {{sp.s * 1e-13, sp.D, 1.0}},
                                             times, radii, numerics);
}

void BM_DefaultsAcrossSpeeds(benchmark::State& state) {
  const Species sp = TableSpecies(static_cast<int>(state.range(0)));
  const double rpm = static_cast<double>(state.range(1));
  Experiment e;
  const double omega = rpm * std::numbers::pi / 30.0;
  for (int k = 1; k <= kScans; ++k) {
    e.headers[k].Rpm = static_cast<float>(rpm);
    e.headers[k].Omega2t = omega * omega * e.headers[k].Time;
  }
  CountingSolver l;
  e.Configure(l, sp, FreshStartNumerics());
  SolveEachIteration(state, l);
  const std::vector<std::vector<double>>& reference = ReferenceRows(e, sp, rpm);
  double sum = 0.0, largest = 0.0;
  long count = 0;
  for (int k = 1; k <= kScans; ++k)
    for (int i = 1; i <= e.points && e.radii[i] <= kRightFitLimit + 1e-6; ++i) {
      const double x = static_cast<double>(e.output[k][i]) - reference[k - 1][i - 1];
      sum += x * x;
      largest = std::max(largest, std::fabs(x));
      ++count;
    }
  state.counters["rms"] = std::sqrt(sum / static_cast<double>(count));
  state.counters["max"] = largest;
}

BENCHMARK(BM_DefaultsAcrossSpeeds)
    ->ArgsProduct({{15, 45, 120, 300}, {30000, 45000, 60000}})
    ->ArgNames({"tenthsOfS", "rpm"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
