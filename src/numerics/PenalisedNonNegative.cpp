#include "numerics/PenalisedNonNegative.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <vector>

#include "numerics/Jacobi.h"
#include "numerics/OneBasedArrays.h"

namespace {

// As in the plain active set: a free variable this close to zero after a
// step is held there.
constexpr double kSplitBoundaryTolerance = 1e-8;
// Eigenvalues of the held rows' Gram matrix (rows of unit length, so the
// largest is at most the number of held variables) below this are taken
// as its null space: a null direction rounds to ~1e-16, while held
// variables a grid step apart leave 1e-6 or more on a grid of 1000.
constexpr double kHeldRowsNullEigenvalue = 1e-10;
// A null direction whose largest entry on the free variables falls below
// this share of its largest entry overall lies (nearly) on the held ones.
constexpr double kFreeShareOfNullDirection = 1e-12;

struct SplitSolver {
  const PenalisedProblem& q;
  int n;
  std::vector<int> passive;    // 1..n
  std::vector<double> rangeX;  // the accepted x's part outside the null space
  std::vector<double> z, rangeZ, w;
  // Per free system: its null directions on the variables (columns), the
  // variables that carry them, and the dense system.
  OneBasedMatrix<double> null;
  std::vector<int> pivots, rest;
  OneBasedMatrix<double> system;
  std::vector<double> rhs, diagonal, solution;

  explicit SplitSolver(const PenalisedProblem& problem)
      : q(problem),
        n(problem.n),
        passive(static_cast<std::size_t>(n) + 1, 0),
        rangeX(static_cast<std::size_t>(n) + 1, 0.0),
        z(static_cast<std::size_t>(n) + 1, 0.0),
        rangeZ(static_cast<std::size_t>(n) + 1, 0.0),
        w(static_cast<std::size_t>(n) + 1, 0.0),
        system(1, n, 1, n),
        rhs(static_cast<std::size_t>(n) + 1, 0.0),
        diagonal(static_cast<std::size_t>(n) + 1, 0.0),
        solution(static_cast<std::size_t>(n) + 1, 0.0) {}

  // The combinations of the null basis that vanish on every held variable,
  // as columns of `null` over 1..n (exactly 0 on the held ones); their count.
  int NullOfFreeSystem() {
    const int k = q.nullCount;
    if (k == 0) return 0;
    OneBasedMatrix<double> gram(1, k, 1, k), vectors(1, k, 1, k);
    for (int i = 1; i <= n; ++i) {
      if (passive[static_cast<std::size_t>(i)] != 0) continue;
      double norm = 0.0;
      for (int j = 1; j <= k; ++j) norm += q.nullBasis[i][j] * q.nullBasis[i][j];
      if (!(norm > 0.0)) continue;
      for (int r = 1; r <= k; ++r)
        for (int c = 1; c <= k; ++c) gram[r][c] += q.nullBasis[i][r] * q.nullBasis[i][c] / norm;
    }
    std::vector<double> values(static_cast<std::size_t>(k) + 1, 0.0);
    int rotations = 0;
    djacobi(gram.get(), k, values.data(), vectors.get(), rotations);
    null.Resize(1, n, 1, k);
    int count = 0;
    for (int e = 1; e <= k; ++e) {
      if (!(values[static_cast<std::size_t>(e)] < kHeldRowsNullEigenvalue)) continue;
      ++count;
      for (int i = 1; i <= n; ++i) {
        double v = 0.0;
        if (passive[static_cast<std::size_t>(i)] != 0)
          for (int j = 1; j <= k; ++j) v += q.nullBasis[i][j] * vectors[j][e];
        null[i][count] = v;
      }
    }
    return count;
  }

  // Gauss-Jordan with complete pivoting on the null directions: afterwards
  // column s is 1 at pivots[s] and 0 at every other pivot, so that the free
  // variables are x = null·c + (values on `rest`), c the pivots' values.
  int ChoosePivots(int count) {
    pivots.clear();
    double largestOverall = 0.0;
    for (int i = 1; i <= n; ++i)
      for (int s = 1; s <= count; ++s)
        largestOverall = std::max(largestOverall, std::fabs(null[i][s]));
    std::vector<char> used(static_cast<std::size_t>(n) + 1, 0);
    int d = 0;
    for (; d < count; ++d) {
      const int s = d + 1;
      int row = 0, col = 0;
      double best = 0.0;
      for (int i = 1; i <= n; ++i) {
        if (passive[static_cast<std::size_t>(i)] == 0 || used[static_cast<std::size_t>(i)] != 0)
          continue;
        for (int c = s; c <= count; ++c)
          if (std::fabs(null[i][c]) > best) {
            best = std::fabs(null[i][c]);
            row = i;
            col = c;
          }
      }
      if (row == 0 || !(best > kFreeShareOfNullDirection * largestOverall)) break;
      if (col != s)
        for (int i = 1; i <= n; ++i) std::swap(null[i][s], null[i][col]);
      const double scale = 1.0 / null[row][s];
      for (int i = 1; i <= n; ++i) null[i][s] *= scale;
      null[row][s] = 1.0;
      for (int c = 1; c <= count; ++c) {
        if (c == s) continue;
        const double f = null[row][c];
        if (f == 0.0) continue;
        for (int i = 1; i <= n; ++i) null[i][c] -= f * null[i][s];
        null[row][c] = 0.0;
      }
      used[static_cast<std::size_t>(row)] = 1;
      pivots.push_back(row);
    }
    rest.clear();
    for (int i = 1; i <= n; ++i)
      if (passive[static_cast<std::size_t>(i)] != 0 && used[static_cast<std::size_t>(i)] == 0)
        rest.push_back(i);
    return d;
  }

  // z (and its part rangeZ outside the null space) solves the free system;
  // false when that system is not positive definite.
  bool SolveFree() {
    const int d = ChoosePivots(NullOfFreeSystem());
    const int r = static_cast<int>(rest.size());
    const int m = r + d;
    // A times the null directions, over every row.
    OneBasedMatrix<double> aNull(1, n, 1, std::max(d, 1));
    for (int i = 1; i <= n; ++i)
      for (int s = 1; s <= d; ++s) {
        double v = 0.0;
        for (int j = 1; j <= n; ++j)
          if (null[j][s] != 0.0) v += q.a[i][j] * null[j][s];
        aNull[i][s] = v;
      }
    // Unknowns: the values on `rest` first (their block takes alpha·P and
    // pivots on it), the null coordinates last, whose Schur complement is
    // A's own along the null space less a correction that shrinks as alpha
    // grows; the penalty has no part in it.
    double** m2 = system.get();
    for (int u = 1; u <= r; ++u) {
      const int i = rest[static_cast<std::size_t>(u - 1)];
      for (int v = u; v <= r; ++v) {
        const int j = rest[static_cast<std::size_t>(v - 1)];
        m2[u][v] = q.a[i][j] + q.alpha * q.penalty[i][j];
      }
      for (int s = 1; s <= d; ++s) m2[u][r + s] = aNull[i][s];
      rhs[static_cast<std::size_t>(u)] = q.b[i];
    }
    for (int s = 1; s <= d; ++s) {
      for (int t = s; t <= d; ++t) {
        double v = 0.0;
        for (int i = 1; i <= n; ++i)
          if (null[i][s] != 0.0) v += null[i][s] * aNull[i][t];
        m2[r + s][r + t] = v;
      }
      double v = 0.0;
      for (int i = 1; i <= n; ++i) v += null[i][s] * q.b[i];
      rhs[static_cast<std::size_t>(r + s)] = v;
    }
    if (m > 0) {
      if (!dcholesky(m2, m, diagonal.data())) return false;
      dcholsolve(m2, m, diagonal.data(), rhs.data(), solution.data());
    }
    std::fill(z.begin(), z.end(), 0.0);
    std::fill(rangeZ.begin(), rangeZ.end(), 0.0);
    for (int s = 1; s <= d; ++s) {
      const double c = solution[static_cast<std::size_t>(r + s)];
      for (int i = 1; i <= n; ++i) z[static_cast<std::size_t>(i)] += c * null[i][s];
    }
    for (int u = 1; u <= r; ++u) {
      const auto i = static_cast<std::size_t>(rest[static_cast<std::size_t>(u - 1)]);
      rangeZ[i] = solution[static_cast<std::size_t>(u)];
      z[i] += rangeZ[i];
    }
    return true;
  }

  // w = b − A·x − alpha·P·(x's part outside the null space).
  void Gradient(const double* x) {
    for (int i = 1; i <= n; ++i) {
      double v = q.b[i];
      for (int j = 1; j <= n; ++j) {
        if (x[j] != 0.0) v -= q.a[i][j] * x[j];
        if (rangeX[static_cast<std::size_t>(j)] != 0.0)
          v -= q.alpha * q.penalty[i][j] * rangeX[static_cast<std::size_t>(j)];
      }
      w[static_cast<std::size_t>(i)] = v;
    }
  }

  void Accept(double* x) {
    for (int i = 1; i <= n; ++i) x[i] = z[static_cast<std::size_t>(i)];
    rangeX = rangeZ;
  }

  // Towards z as far as x stays non-negative; the variables that reach the
  // boundary are held.
  void StepTowardsBoundary(double* x) {
    double step = 1.0;
    int limiting = 0;
    for (int i = 1; i <= n; ++i) {
      const double zi = z[static_cast<std::size_t>(i)];
      if (passive[static_cast<std::size_t>(i)] == 0 || zi > 0.0) continue;
      const double span = x[i] - zi;
      if (!(span > 0.0)) continue;
      const double ratio = x[i] / span;
      if (limiting == 0 || ratio < step) {
        step = ratio;
        limiting = i;
      }
    }
    for (int i = 1; i <= n; ++i) x[i] += step * (z[static_cast<std::size_t>(i)] - x[i]);
    if (limiting != 0) x[limiting] = 0.0;
    for (int i = 1; i <= n; ++i) {
      auto& p = passive[static_cast<std::size_t>(i)];
      if ((p != 0 && std::fabs(x[i]) < kSplitBoundaryTolerance) || x[i] < 0.0) {
        x[i] = 0.0;
        p = 0;
      }
    }
  }

  ActiveSetEnd Run(double* x, double entryThreshold, long long passLimit) {
    for (int i = 1; i <= n; ++i) x[i] = 0.0;
    for (long long passes = 1;; ++passes) {
      Gradient(x);
      int t = 0;
      for (int i = 1; i <= n; ++i) {
        const double wi = w[static_cast<std::size_t>(i)];
        if (passive[static_cast<std::size_t>(i)] != 0 || !(wi > entryThreshold)) continue;
        if (t == 0 || wi > w[static_cast<std::size_t>(t)]) t = i;
      }
      if (t == 0) return ActiveSetEnd::Solved;
      if (passLimit > 0 && passes > passLimit) return ActiveSetEnd::PassLimit;
      passive[static_cast<std::size_t>(t)] = 1;
      for (bool firstInner = true;; firstInner = false) {
        if (!SolveFree()) return ActiveSetEnd::NotPositiveDefinite;
        if (firstInner && z[static_cast<std::size_t>(t)] <= 0.0) break;
        bool feasible = true;
        for (int i = 1; i <= n && feasible; ++i)
          feasible =
              passive[static_cast<std::size_t>(i)] == 0 || z[static_cast<std::size_t>(i)] >= 0.0;
        if (feasible) {
          Accept(x);
          break;
        }
        StepTowardsBoundary(x);
      }
    }
  }
};

}  // namespace

ActiveSetEnd PenalisedNonNegativeSolve(const PenalisedProblem& problem, double* x,
                                       double entryThreshold, long long passLimit) {
  assert(problem.n >= 1 && problem.nullCount >= 0);
  SplitSolver solver(problem);
  return solver.Run(x, entryThreshold, passLimit);
}
