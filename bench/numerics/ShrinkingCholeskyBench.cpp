// The factor that loses variables, as a maximum-entropy step at 800 grid
// points uses it: one factor, then amplitudes taken out one at a time with
// a solve after each (the step is cut back to the amplitudes that stay
// free). The inverse is formed at the first removal; the coupling system
// grows by one row per removal. Arguments: order, removals, threads (which
// share the factor and the inverse at 800); 600 of 800 held at zero is what
// long runs of steps of the bundled example at resolution 800 see.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "numerics/OneBasedArrays.h"
#include "numerics/ShrinkingCholesky.h"

namespace {

// A Gram matrix of smooth, overlapping columns (as kernels of neighbouring
// grid points are) plus a small diagonal: positive definite, ill conditioned.
OneBasedMatrix<double> SmoothGram(int n) {
  const int rows = 2 * n;
  std::vector<double> design(static_cast<std::size_t>(rows) * static_cast<std::size_t>(n));
  for (int r = 0; r < rows; ++r)
    for (int j = 0; j < n; ++j) {
      const double centre = static_cast<double>(j) / n, at = static_cast<double>(r) / rows;
      design[static_cast<std::size_t>(r) * static_cast<std::size_t>(n) +
             static_cast<std::size_t>(j)] =
          std::erfc((at - centre) / 0.05) * std::exp(-0.5 * centre);
    }
  OneBasedMatrix<double> a(1, n, 1, n);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= i; ++j) {
      double sum = i == j ? 0.02 * rows : 0.0;
      for (int r = 0; r < rows; ++r)
        sum += design[static_cast<std::size_t>(r) * static_cast<std::size_t>(n) +
                      static_cast<std::size_t>(i - 1)] *
               design[static_cast<std::size_t>(r) * static_cast<std::size_t>(n) +
                      static_cast<std::size_t>(j - 1)];
      a[i][j] = a[j][i] = sum;
    }
  return a;
}

void BM_RemovalsWithSolves(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0)), removals = static_cast<int>(state.range(1));
  const int threads = state.range(2) > 0 ? static_cast<int>(state.range(2)) : 1;
  const OneBasedMatrix<double> a = SmoothGram(n);
  OneBasedArray<double> b(1, n), x(1, n);
  for (int i = 1; i <= n; ++i) b[i] = std::sin(0.05 * i);
  // Scattered removals, in a shuffled order.
  std::vector<int> order(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) order[static_cast<std::size_t>(i)] = i + 1;
  std::shuffle(order.begin(), order.end(), std::mt19937(9u));
  ShrinkingCholesky factor;
  factor.SetThreads(threads);
  for (auto _ : state) {
    factor.Factor(a.get(), n);
    factor.Solve(b.data(), x.data());
    for (int r = 0; r < removals; ++r) {
      factor.Remove(order[static_cast<std::size_t>(r)]);
      factor.Solve(b.data(), x.data());
    }
    benchmark::DoNotOptimize(x.data());
  }
}

}  // namespace

BENCHMARK(BM_RemovalsWithSolves)
    ->Args({100, 30, 1})
    ->Args({800, 100, 1})
    ->Args({800, 400, 1})
    ->Args({800, 400, 2})
    ->Args({800, 600, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
