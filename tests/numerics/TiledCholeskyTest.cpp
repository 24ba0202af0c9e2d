// The tiled Cholesky factor: the same bits on any number of threads, the
// library's factor to rounding, the library's report for a matrix that is
// not positive definite, and nothing touched outside the lower triangle.

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <random>
#include <vector>

#include "numerics/DenseKernels.h"
#include "numerics/TiledCholesky.h"

namespace {

// Column-major n×n in an ld×n block: a random Gram matrix plus a diagonal
// on the lower triangle; the upper triangle and the rows past n hold NaN,
// which must neither be read nor changed.
std::vector<double> RandomDefinite(int n, int ld, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> entry(-1.0, 1.0);
  const int k = n + 7;
  std::vector<double> g(static_cast<std::size_t>(n) * static_cast<std::size_t>(k));
  for (double& v : g) v = entry(rng);
  const auto at = [&](int i, int j) { return static_cast<std::size_t>(j) * ld + i; };
  std::vector<double> a(static_cast<std::size_t>(ld) * static_cast<std::size_t>(n),
                        std::numeric_limits<double>::quiet_NaN());
  for (int j = 0; j < n; ++j)
    for (int i = j; i < n; ++i) {
      double sum = i == j ? 0.5 : 0.0;
      for (int r = 0; r < k; ++r)
        sum += g[static_cast<std::size_t>(r) * n + i] * g[static_cast<std::size_t>(r) * n + j];
      a[at(i, j)] = sum;
    }
  return a;
}

// Largest |(L Lᵀ − A)_ij| on the lower triangle relative to the largest |A_ij|.
double FactorResidual(const std::vector<double>& a, const std::vector<double>& l, int n, int ld) {
  double worst = 0.0, scale = 0.0;
  for (int j = 0; j < n; ++j)
    for (int i = j; i < n; ++i) {
      double sum = 0.0;
      for (int m = 0; m <= j; ++m)
        sum += l[static_cast<std::size_t>(m) * ld + i] * l[static_cast<std::size_t>(m) * ld + j];
      const double value = a[static_cast<std::size_t>(j) * ld + i];
      worst = std::max(worst, std::fabs(sum - value));
      scale = std::max(scale, std::fabs(value));
    }
  return worst / scale;
}

// Every entry outside the lower triangle still NaN.
bool OnlyLowerWritten(const std::vector<double>& l, int n, int ld) {
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < ld; ++i)
      if ((i < j || i >= n) && !std::isnan(l[static_cast<std::size_t>(j) * ld + i])) return false;
  return true;
}

bool SameBits(const std::vector<double>& x, const std::vector<double>& y, int n, int ld) {
  for (int j = 0; j < n; ++j)
    for (int i = j; i < n; ++i)
      if (x[static_cast<std::size_t>(j) * ld + i] != y[static_cast<std::size_t>(j) * ld + i])
        return false;
  return true;
}

// Sizes around the tile order and the order from which the tiles are used.
TEST(TiledCholeskyTest, SameBitsOnAnyThreadCountAndTheLibrarysFactorToRounding) {
  const int t = kCholeskyTile, o = kTiledCholeskyOrder;
  for (int n : {1, t - 1, t, t + 1, 2 * t + 1, o - 1, o, o + 1}) {
    SCOPED_TRACE(n);
    const int ld = n + 3;
    const std::vector<double> a = RandomDefinite(n, ld, 5u + static_cast<unsigned>(n));
    std::vector<double> library = a;
    ASSERT_EQ(FactorCholeskyLower(n, library.data(), ld), 0);
    std::vector<double> first;
    for (int threads : {1, 2, 3, 8}) {
      SCOPED_TRACE(threads);
      std::vector<double> l = a;
      ASSERT_EQ(FactorCholeskyLowerTiled(n, l.data(), ld, threads), 0);
      EXPECT_TRUE(OnlyLowerWritten(l, n, ld));
      if (first.empty()) {
        EXPECT_LT(FactorResidual(a, l, n, ld), 1e-14 * n);
        double worst = 0.0;
        for (int j = 0; j < n; ++j)
          for (int i = j; i < n; ++i)
            worst = std::max(worst, std::fabs(l[static_cast<std::size_t>(j) * ld + i] -
                                              library[static_cast<std::size_t>(j) * ld + i]));
        EXPECT_LT(worst, 1e-10);
        first = l;
      } else {
        EXPECT_TRUE(SameBits(l, first, n, ld));
      }
    }
  }
}

// The first leading minor that is not positive definite, wherever it falls
// among the tiles, is reported as the library reports it, on any number of
// threads (none waits for ever on a tile that the failure left undone).
TEST(TiledCholeskyTest, ReportsTheFirstMinorThatIsNotPositiveDefinite) {
  const int n = kTiledCholeskyOrder + 10, ld = n;
  for (int bad : {1, 5, kCholeskyTile, kCholeskyTile + 1, 3 * kCholeskyTile + 2, n}) {
    SCOPED_TRACE(bad);
    std::vector<double> a = RandomDefinite(n, ld, 3u);
    a[static_cast<std::size_t>(bad - 1) * ld + static_cast<std::size_t>(bad - 1)] = -1.0;
    std::vector<double> library = a;
    const int expected = FactorCholeskyLower(n, library.data(), ld);
    ASSERT_EQ(expected, bad);
    for (int threads : {1, 2, 8}) {
      std::vector<double> l = a;
      EXPECT_EQ(FactorCholeskyLowerTiled(n, l.data(), ld, threads), expected) << threads;
      std::vector<double> shared = a;
      EXPECT_EQ(FactorCholeskyLowerShared(n, shared.data(), ld, threads), expected) << threads;
    }
  }
}

// Below the order the library factors alone, so its bits stay those of
// earlier runs; from it on the tiles do.
TEST(TiledCholeskyTest, TheSharedFactorTilesFromItsOrderOn) {
  for (int n : {kTiledCholeskyOrder - 1, kTiledCholeskyOrder}) {
    SCOPED_TRACE(n);
    const std::vector<double> a = RandomDefinite(n, n, 11u);
    std::vector<double> library = a, tiled = a, shared = a;
    ASSERT_EQ(FactorCholeskyLower(n, library.data(), n), 0);
    ASSERT_EQ(FactorCholeskyLowerTiled(n, tiled.data(), n, 2), 0);
    ASSERT_EQ(FactorCholeskyLowerShared(n, shared.data(), n, 2), 0);
    EXPECT_TRUE(SameBits(shared, n < kTiledCholeskyOrder ? library : tiled, n, n));
  }
}

}  // namespace
