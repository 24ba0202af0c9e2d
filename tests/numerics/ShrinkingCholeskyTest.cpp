// The factor that loses variables: after each removal its solution must
// satisfy the system without the removed rows and columns, checked by the
// residual of that system built independently from the matrix.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "numerics/DenseKernels.h"
#include "numerics/OneBasedArrays.h"
#include "numerics/ShrinkingCholesky.h"
#include "numerics/TiledCholesky.h"

namespace {

// A well-conditioned symmetric positive-definite matrix, Gram matrix of
// random columns plus a diagonal, with the rows and columns in zeroRows all
// zero.
OneBasedMatrix<double> RandomSystem(int n, unsigned seed, const std::vector<int>& zeroRows) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> entry(-1.0, 1.0);
  std::vector<std::vector<double>> columns(static_cast<std::size_t>(n),
                                           std::vector<double>(static_cast<std::size_t>(n) + 5));
  for (auto& c : columns)
    for (double& v : c) v = entry(rng);
  OneBasedMatrix<double> a(1, n, 1, n);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) {
      double sum = i == j ? 0.5 : 0.0;
      for (std::size_t k = 0; k < columns[0].size(); ++k)
        sum += columns[static_cast<std::size_t>(i - 1)][k] *
               columns[static_cast<std::size_t>(j - 1)][k];
      a[i][j] = sum;
    }
  for (int z : zeroRows)
    for (int k = 1; k <= n; ++k) a[z][k] = a[k][z] = 0.0;
  return a;
}

// Largest |(A x − b)_i| over the variables still in the system, relative to
// the largest |b_i|; removed variables must have x_i = 0 exactly.
double ReducedResidual(const OneBasedMatrix<double>& a, const std::vector<char>& out,
                       const OneBasedArray<double>& b, const OneBasedArray<double>& x, int n) {
  double worst = 0.0, scale = 0.0;
  for (int i = 1; i <= n; ++i) {
    if (out[static_cast<std::size_t>(i)] != 0) {
      EXPECT_EQ(x[i], 0.0) << i;
      continue;
    }
    double r = -b[i];
    for (int j = 1; j <= n; ++j)
      if (out[static_cast<std::size_t>(j)] == 0) r += a[i][j] * x[j];
    worst = std::max(worst, std::fabs(r));
    scale = std::max(scale, std::fabs(b[i]));
  }
  return worst / scale;
}

TEST(ShrinkingCholeskyTest, SolvesEachReducedSystem) {
  struct Case {
    const char* name;
    int n;
    std::vector<int> zeroRows;
    std::vector<int> removals;  // in this order, one repeated
  } cases[] = {
      {"small", 6, {}, {3, 1, 6, 3}},
      {"blocked order, zero rows, first and last removed", 90, {2, 57}, {1, 90, 40, 41, 2, 13, 40}},
      {"all but three removed", 70, {5}, {}},
      {"large order, removals kept by columns",
       ShrinkingCholesky::kCoupleByColumnsOrder + 5,
       {2, 200},
       {1, ShrinkingCholesky::kCoupleByColumnsOrder + 5, 40, 41, 2, 13, 40, 300, 7, 150}},
  };
  // Every variable but 9, 33 and 34, in a scattered order (37 q mod 71
  // runs through 1..70).
  for (int q = 1; q <= 70; ++q)
    if (const int r = q * 37 % 71; r != 9 && r != 33 && r != 34) cases[2].removals.push_back(r);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const OneBasedMatrix<double> a = RandomSystem(c.n, 7u, c.zeroRows);
    OneBasedArray<double> b(1, c.n), x(1, c.n);
    std::mt19937 rng(3u);
    std::uniform_real_distribution<double> entry(-1.0, 1.0);
    for (int i = 1; i <= c.n; ++i) b[i] = entry(rng);

    ShrinkingCholesky factor;
    ASSERT_TRUE(factor.Factor(a.get(), c.n));
    std::vector<char> out(static_cast<std::size_t>(c.n) + 1, 0);
    for (int z : c.zeroRows) {
      out[static_cast<std::size_t>(z)] = 1;
      EXPECT_TRUE(factor.Removed(z));
    }
    factor.Solve(b.data(), x.data());
    EXPECT_LT(ReducedResidual(a, out, b, x, c.n), 1e-11);
    for (int r : c.removals) {
      factor.Remove(r);
      out[static_cast<std::size_t>(r)] = 1;
      factor.Solve(b.data(), x.data());
      EXPECT_LT(ReducedResidual(a, out, b, x, c.n), 1e-11) << "after removing " << r;
    }
    // A new right-hand side after the removals is solved afresh.
    for (int i = 1; i <= c.n; ++i) b[i] = entry(rng);
    factor.Solve(b.data(), x.data());
    EXPECT_LT(ReducedResidual(a, out, b, x, c.n), 1e-11) << "second right-hand side";
  }
}

void ExpectAccurateAfterNearlyCoincidingRemovals(int n) {
  OneBasedMatrix<double> a = RandomSystem(n, 5u, {});
  // Variable 12 becomes variable 30 plus a tiny independent part.
  const double tiny = 1e-4;
  for (int k = 1; k <= n; ++k)
    if (k != 12) a[12][k] = a[k][12] = a[30][k];
  a[12][12] = a[30][30] + tiny * tiny;
  a[12][30] = a[30][12] = a[30][30];
  OneBasedArray<double> b(1, n), x(1, n);
  for (int i = 1; i <= n; ++i) b[i] = std::sin(i);
  ShrinkingCholesky factor;
  ASSERT_TRUE(factor.Factor(a.get(), n));
  std::vector<char> out(static_cast<std::size_t>(n) + 1, 0);
  for (int r : {12, 30, 7}) {
    factor.Remove(r);
    out[static_cast<std::size_t>(r)] = 1;
  }
  factor.Solve(b.data(), x.data());
  EXPECT_LT(ReducedResidual(a, out, b, x, n), 1e-11);
}

// Two variables whose columns are almost equal: after both are removed the
// rest is well conditioned and must be solved to full accuracy, although
// the removals themselves are nearly dependent on each other.
TEST(ShrinkingCholeskyTest, StaysAccurateWhenTheRemovedVariablesNearlyCoincide) {
  for (int n : {40, ShrinkingCholesky::kCoupleByColumnsOrder}) {
    SCOPED_TRACE(n);
    ExpectAccurateAfterNearlyCoincidingRemovals(n);
  }
}

void ExpectSameBitsOnAnyNumberOfThreads(int n) {
  const OneBasedMatrix<double> a = RandomSystem(n, 13u, {150});
  OneBasedArray<double> b(1, n);
  for (int i = 1; i <= n; ++i) b[i] = std::cos(0.3 * i);
  std::vector<OneBasedArray<double>> solutions;
  for (int threads : {1, 3, 8}) {
    SCOPED_TRACE(threads);
    ShrinkingCholesky factor;
    factor.SetThreads(threads);
    ASSERT_TRUE(factor.Factor(a.get(), n));
    std::vector<char> out(static_cast<std::size_t>(n) + 1, 0);
    out[150] = 1;
    for (int r : {1, 77, 300, 31, 140, 260}) {
      factor.Remove(r);
      out[static_cast<std::size_t>(r)] = 1;
    }
    OneBasedArray<double> x(1, n);
    factor.Solve(b.data(), x.data());
    EXPECT_LT(ReducedResidual(a, out, b, x, n), 1e-11);
    solutions.push_back(std::move(x));
  }
  for (std::size_t t = 1; t < solutions.size(); ++t)
    for (int i = 1; i <= n; ++i) ASSERT_EQ(solutions[t][i], solutions[0][i]) << i;
}

// Large enough for the inverse, and at the larger order the factor too, to
// be shared among threads: the solutions must be the same to the bit with
// one thread or several, and right.
TEST(ShrinkingCholeskyTest, GivesTheSameBitsOnAnyNumberOfThreads) {
  for (int n : {300, kTiledCholeskyOrder + 16}) {
    SCOPED_TRACE(n);
    ExpectSameBitsOnAnyNumberOfThreads(n);
  }
}

// The grouped forward substitution must give the bits of the plain
// row-by-row loop for every split of the rows into known and new, groups
// whole or cut, and with the right-hand side overwritten in place.
TEST(ShrinkingCholeskyTest, ForwardSubstitutionGivesTheBitsOfTheRowByRowLoop) {
  const int order = 61;
  std::mt19937 rng(17u);
  std::uniform_real_distribution<double> entry(-1.0, 1.0);
  std::vector<double> packed, v(static_cast<std::size_t>(order));
  for (int j = 0; j < order; ++j) {
    for (int m = 0; m < j; ++m) packed.push_back(entry(rng));
    packed.push_back(1.5 + entry(rng));
  }
  for (double& value : v) value = entry(rng);
  std::vector<double> plain(static_cast<std::size_t>(order));
  for (int j = 0, start = 0; j < order; start += ++j) {
    double sum = v[static_cast<std::size_t>(j)];
    for (int m = 0; m < j; ++m)
      sum -= packed[static_cast<std::size_t>(start + m)] * plain[static_cast<std::size_t>(m)];
    plain[static_cast<std::size_t>(j)] = sum / packed[static_cast<std::size_t>(start + j)];
  }
  const struct {
    int from, to;
  } splits[] = {{0, 0},  {0, 1}, {0, 7},  {0, 8},  {0, 9},
                {0, 61}, {5, 6}, {5, 29}, {8, 16}, {60, 61}};
  for (const auto& split : splits) {
    SCOPED_TRACE(::testing::Message() << split.from << ".." << split.to);
    std::vector<double> y(plain.begin(), plain.begin() + split.from);
    y.resize(static_cast<std::size_t>(order), -7.0);
    std::vector<double> inPlace = y;
    for (int j = split.from; j < split.to; ++j)
      inPlace[static_cast<std::size_t>(j)] = v[static_cast<std::size_t>(j)];
    ForwardSubstitutePackedLower(packed.data(), split.from, split.to, v.data(), y.data());
    ForwardSubstitutePackedLower(packed.data(), split.from, split.to, inPlace.data(),
                                 inPlace.data());
    for (int j = 0; j < order; ++j) {
      const double expected = j < split.to ? plain[static_cast<std::size_t>(j)] : -7.0;
      ASSERT_EQ(y[static_cast<std::size_t>(j)], expected) << j;
      ASSERT_EQ(inPlace[static_cast<std::size_t>(j)], j < split.to ? expected : -7.0) << j;
    }
  }
}

void ExpectSolvesAfterEachRemovalLikeOneAtTheEnd(int n) {
  OneBasedMatrix<double> a = RandomSystem(n, 23u, {4, 99});
  // Variable 70 is variable 71 plus a tiny independent part.
  for (int k = 1; k <= n; ++k)
    if (k != 70) a[70][k] = a[k][70] = a[71][k];
  a[70][70] = a[71][71] + 1e-10;
  OneBasedArray<double> b(1, n), other(1, n);
  for (int i = 1; i <= n; ++i) {
    b[i] = std::sin(0.7 * i);
    other[i] = std::cos(1.3 * i);
  }
  std::vector<int> removals;
  for (int q = 1; q <= 60; ++q) removals.push_back(q * 53 % 121);  // scattered, 4 and 99 among them
  removals.push_back(70);
  removals.push_back(71);
  removals.push_back(13);
  ShrinkingCholesky running;
  ASSERT_TRUE(running.Factor(a.get(), n));
  OneBasedArray<double> x(1, n), fresh(1, n);
  for (std::size_t r = 0; r < removals.size(); ++r) {
    running.Remove(removals[r]);
    const OneBasedArray<double>& rhs = r % 7 == 3 ? other : b;
    running.Solve(rhs.data(), x.data());
    ShrinkingCholesky once;
    ASSERT_TRUE(once.Factor(a.get(), n));
    for (std::size_t q = 0; q <= r; ++q) once.Remove(removals[q]);
    once.Solve(rhs.data(), fresh.data());
    for (int i = 1; i <= n; ++i)
      ASSERT_EQ(x[i], fresh[i]) << "variable " << i << " after removing " << removals[r];
  }
}

// A solve after every removal reuses the forward part of the previous one
// (at large orders, the earlier removals' shares of the solution); the
// answers must be the bits that one solve after all the removals gives
// on a fresh factor, also when the right-hand side changes in between, when
// some rows are zero from the start, and after nearly dependent removals
// send the factor to rotations.
TEST(ShrinkingCholeskyTest, SolvesAfterEachRemovalGiveTheBitsOfOneSolveAtTheEnd) {
  for (int n : {120, ShrinkingCholesky::kCoupleByColumnsOrder + 8}) {
    SCOPED_TRACE(n);
    ExpectSolvesAfterEachRemovalLikeOneAtTheEnd(n);
  }
}

// The coupling system's back substitution takes four values at a time
// where the processor allows; each product is rounded before it is
// subtracted, so the portable loop must give the same bits, removal after
// removal.
TEST(ShrinkingCholeskyTest, VectorSubstitutionGivesTheBitsOfThePortableLoop) {
  const int n = 90;
  const OneBasedMatrix<double> a = RandomSystem(n, 23u, {17});
  OneBasedArray<double> b(1, n);
  for (int i = 1; i <= n; ++i) b[i] = std::sin(0.7 * i);
  std::vector<std::vector<double>> solutions[2];
  for (int wide = 0; wide < 2; ++wide) {
    const bool earlier = AllowWideVectorKernels(wide == 1);
    ShrinkingCholesky factor;
    EXPECT_TRUE(factor.Factor(a.get(), n));
    OneBasedArray<double> x(1, n);
    // Enough removals for rows of the coupling factor longer than a vector,
    // and lengths that leave every remainder.
    for (int r : {3, 88, 40, 41, 9, 60, 2, 75, 30, 12, 55, 66}) {
      factor.Remove(r);
      factor.Solve(b.data(), x.data());
      solutions[wide].emplace_back(x.data() + 1, x.data() + 1 + n);
    }
    AllowWideVectorKernels(earlier);
  }
  ASSERT_EQ(solutions[0].size(), solutions[1].size());
  for (std::size_t r = 0; r < solutions[0].size(); ++r)
    for (int i = 0; i < n; ++i)
      ASSERT_EQ(solutions[1][r][static_cast<std::size_t>(i)],
                solutions[0][r][static_cast<std::size_t>(i)])
          << "variable " << i + 1 << " after removal " << r + 1;
}

// A factor made again for a system of the same order forms ahead the
// columns of the removals that followed in the last factor's: the
// solutions must stay right when the new removals follow that order, leave
// it, skip some and take new ones, and one solve at the end must give the
// bits of solves after each (for the same history).
TEST(ShrinkingCholeskyTest, RemovalsPredictedFromTheLastFactorStayRight) {
  const int n = ShrinkingCholesky::kCoupleByColumnsOrder + 8;
  const OneBasedMatrix<double> first = RandomSystem(n, 29u, {5, 300});
  OneBasedMatrix<double> second = RandomSystem(n, 29u, {5, 300});
  for (int i = 1; i <= n; ++i) second[i][i] *= 1.5;  // damped more, as the next step's
  OneBasedArray<double> b(1, n);
  for (int i = 1; i <= n; ++i) b[i] = std::sin(0.37 * i);
  std::vector<int> last, next;
  for (int q = 1; q <= 150; ++q)
    last.push_back(q * 89 % 389 + 1);  // scattered, 5 and 300 among them
  for (std::size_t q = 0; q < last.size(); ++q) {
    if (q % 17 == 4) continue;                       // skipped
    if (q % 23 == 7) next.push_back(390 - last[q]);  // one not predicted
    if (q % 11 == 3 && q + 1 < last.size()) {        // two swapped
      next.push_back(last[q + 1]);
      next.push_back(last[q]);
      ++q;
      continue;
    }
    next.push_back(last[q]);
  }
  const auto withHistory = [&](ShrinkingCholesky& factor) {
    EXPECT_TRUE(factor.Factor(first.get(), n));
    OneBasedArray<double> x(1, n);
    for (int r : last) {
      factor.Remove(r);
      factor.Solve(b.data(), x.data());
    }
    EXPECT_TRUE(factor.Factor(second.get(), n));
  };
  ShrinkingCholesky running, once;
  withHistory(running);
  withHistory(once);
  std::vector<char> out(static_cast<std::size_t>(n) + 1, 0);
  out[5] = out[300] = 1;
  OneBasedArray<double> x(1, n), fresh(1, n);
  for (int r : next) {
    running.Remove(r);
    out[static_cast<std::size_t>(r)] = 1;
    running.Solve(b.data(), x.data());
    ASSERT_LT(ReducedResidual(second, out, b, x, n), 1e-11) << "after removing " << r;
  }
  for (int r : next) once.Remove(r);
  once.Solve(b.data(), fresh.data());
  for (int i = 1; i <= n; ++i) ASSERT_EQ(x[i], fresh[i]) << i;
}

TEST(ShrinkingCholeskyTest, RefusesAMatrixThatIsNotPositiveDefinite) {
  OneBasedMatrix<double> a = RandomSystem(60, 11u, {});
  a[30][30] = -1.0;
  ShrinkingCholesky factor;
  EXPECT_FALSE(factor.Factor(a.get(), 60));
  a[30][30] = std::nan("");
  EXPECT_FALSE(factor.Factor(a.get(), 60));
}

}  // namespace
