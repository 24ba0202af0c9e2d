// The fixed-grid solver's node loops on each processor path (first argument:
// 0 baseline, 1 AVX2, 2 AVX-512; a path the processor lacks runs the widest
// it has) over windows of the grid sizes the solver chooses (second
// argument, nodes). Run with --benchmark_enable_random_interleaving and
// repetitions to compare the paths under the same machine load.

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "lamm/LammVectorKernels.h"

namespace {

// A step's profiles: a depleted start, a rising boundary, a plateau, and
// the profile before the step a little behind.
struct StepProfiles {
  explicit StepProfiles(int n) : c(n + 2), old(n + 2), rhs(n + 2), diagonals(12) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int i = 0; i <= n + 1; ++i) {
      const double x = (i - 0.3 * n) / (0.05 * n);
      c[i] = 1.0 / (1.0 + std::exp(-x));
      old[i] = 1.0 / (1.0 + std::exp(-(x + 0.02)));
    }
    for (auto& d : diagonals) {
      d.resize(static_cast<std::size_t>(n + 2));
      for (double& v : d) v = u(rng);
    }
  }
  std::vector<double> c, old, rhs;
  std::vector<std::vector<double>> diagonals;
};

class PathScope {
 public:
  explicit PathScope(const benchmark::State& state)
      : before_(UseLammVectorPath(static_cast<LammVectorPath>(state.range(0)))) {}
  ~PathScope() { UseLammVectorPath(before_); }
  PathScope(const PathScope&) = delete;
  PathScope& operator=(const PathScope&) = delete;

 private:
  LammVectorPath before_;
};

void BM_LargestValue(benchmark::State& state) {
  const PathScope path(state);
  const int n = static_cast<int>(state.range(1));
  StepProfiles p(n);
  for (auto _ : state) benchmark::DoNotOptimize(LammLargestValue(p.c.data(), nullptr, 1, n));
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_LargestNodeChange(benchmark::State& state) {
  const PathScope path(state);
  const int n = static_cast<int>(state.range(1));
  StepProfiles p(n);
  for (auto _ : state)
    benchmark::DoNotOptimize(
        LammLargestNodeChange(p.c.data(), nullptr, p.old.data(), nullptr, 1, n - 1, 1e-4));
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_TridiagonalRows(benchmark::State& state) {
  const PathScope path(state);
  const int n = static_cast<int>(state.range(1));
  StepProfiles p(n);
  for (auto _ : state) {
    LammTridiagonalRows(p.diagonals[0].data(), p.diagonals[1].data(), p.diagonals[2].data(),
                        p.c.data(), p.rhs.data(), 2, n - 1);
    benchmark::DoNotOptimize(p.rhs.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_BuildStepDiagonals(benchmark::State& state) {
  const PathScope path(state);
  const int n = static_cast<int>(state.range(1));
  StepProfiles p(n);
  auto d = [&](int k) { return p.diagonals[static_cast<std::size_t>(k)].data(); };
  const LammStepDiagonals m{
      {d(0), d(1), d(2)}, {d(3), d(4), d(5)}, {d(6), d(7), d(8)}, {d(9), d(10), d(11)}};
  for (auto _ : state) {
    LammBuildStepDiagonals(m, 0.37, n);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

// The right edge's search over a plateau that is nowhere low: every node read.
void BM_MeanOfThreeBelow(benchmark::State& state) {
  const PathScope path(state);
  const int n = static_cast<int>(state.range(1));
  StepProfiles p(n);
  for (auto _ : state) benchmark::DoNotOptimize(LammMeanOfThreeBelow(p.c.data(), 3, n, -1.0));
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_ProfileBlownUp(benchmark::State& state) {
  const PathScope path(state);
  const int n = static_cast<int>(state.range(1));
  StepProfiles p(n);
  for (auto _ : state) benchmark::DoNotOptimize(LammProfileBlownUp(p.c.data(), n));
  state.SetItemsProcessed(state.iterations() * n);
}

void PathsAndSizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"path", "nodes"})->ArgsProduct({{0, 1, 2}, {200, 1000, 2000}});
}

BENCHMARK(BM_LargestValue)->Apply(PathsAndSizes);
BENCHMARK(BM_LargestNodeChange)->Apply(PathsAndSizes);
BENCHMARK(BM_TridiagonalRows)->Apply(PathsAndSizes);
BENCHMARK(BM_BuildStepDiagonals)->Apply(PathsAndSizes);
BENCHMARK(BM_MeanOfThreeBelow)->Apply(PathsAndSizes);
BENCHMARK(BM_ProfileBlownUp)->Apply(PathsAndSizes);

}  // namespace
