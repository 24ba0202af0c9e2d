// The Cholesky factor of a maximum-entropy step at 800 grid points: the
// library's on one thread against the tiled one on 1, 2 and 4 threads.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <vector>

#include "numerics/DenseKernels.h"
#include "numerics/TiledCholesky.h"

namespace {

// A diagonally weighted smooth kernel: positive definite, like the damped
// normal matrices the search factors.
std::vector<double> SmoothDefiniteMatrix(int n) {
  const auto order = static_cast<std::size_t>(n);
  std::vector<double> a(order * order, 0.0);
  for (int j = 0; j < n; ++j)
    for (int i = j; i < n; ++i)
      a[static_cast<std::size_t>(j) * order + static_cast<std::size_t>(i)] =
          std::exp(-0.5 * std::pow((i - j) / 12.0, 2)) + (i == j ? 0.05 : 0.0);
  return a;
}

void BM_CholeskyLibrary(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<double> a = SmoothDefiniteMatrix(n);
  std::vector<double> work;
  for (auto _ : state) {
    work = a;
    benchmark::DoNotOptimize(FactorCholeskyLower(n, work.data(), n));
  }
}

void BM_CholeskyTiled(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0)), threads = static_cast<int>(state.range(1));
  const std::vector<double> a = SmoothDefiniteMatrix(n);
  std::vector<double> work;
  for (auto _ : state) {
    work = a;
    benchmark::DoNotOptimize(FactorCholeskyLowerTiled(n, work.data(), n, threads));
  }
}

}  // namespace

BENCHMARK(BM_CholeskyLibrary)->Arg(800)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CholeskyTiled)
    ->Args({800, 1})
    ->Args({800, 2})
    ->Args({800, 4})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
