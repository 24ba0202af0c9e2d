#pragma once
// The smoothest distribution a smoothness penalty allows, computed on its
// own: the lowest chi-square y'y - 2x'b + x'Ax over the non-negative x in
// the span of a few given columns (the amplitudes the penalty leaves
// unpenalised), which is where the regularised solution goes as alpha
// grows without bound. Small dense algebra of its own, so that it shares
// nothing with the solvers it checks: the optimum of a convex quadratic
// over the cone {c : Nc >= 0} in k unknowns lies where at most k - 1
// independent constraints hold with equality (or at c = 0), so every such
// set of rows is tried (the Lagrange system of each solved by Gaussian
// elimination) and the lowest feasible value kept. For k up to 4 and a few
// dozen rows.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <vector>

namespace smoothest {

using Matrix = std::vector<std::vector<double>>;  // 0-based

// Solves m·x = r by Gaussian elimination with partial pivoting; false when
// a pivot is negligible against the matrix's largest entry.
inline bool SolveDense(Matrix m, std::vector<double> r, std::vector<double>& x) {
  const std::size_t n = r.size();
  double largest = 0.0;
  for (const auto& row : m)
    for (const double v : row) largest = std::max(largest, std::fabs(v));
  for (std::size_t c = 0; c < n; ++c) {
    std::size_t p = c;
    for (std::size_t i = c + 1; i < n; ++i)
      if (std::fabs(m[i][c]) > std::fabs(m[p][c])) p = i;
    if (!(std::fabs(m[p][c]) > 1e-13 * largest)) return false;
    std::swap(m[p], m[c]);
    std::swap(r[p], r[c]);
    for (std::size_t i = c + 1; i < n; ++i) {
      const double f = m[i][c] / m[c][c];
      for (std::size_t k = c; k < n; ++k) m[i][k] -= f * m[c][k];
      r[i] -= f * r[c];
    }
  }
  x.assign(n, 0.0);
  for (std::size_t c = n; c-- > 0;) {
    double v = r[c];
    for (std::size_t k = c + 1; k < n; ++k) v -= m[c][k] * x[k];
    x[c] = v / m[c][c];
  }
  return true;
}

// a: n x n, b: n, basis: n rows of k columns. The lowest chi-square and
// (optionally) its amplitudes.
inline double LowestChiSquare(const Matrix& a, const std::vector<double>& b, double yy,
                              const Matrix& basis, std::vector<double>* amplitudes = nullptr) {
  const std::size_t n = b.size(), k = basis.front().size();
  Matrix h(k, std::vector<double>(k, 0.0));
  std::vector<double> g(k, 0.0);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j)
      for (std::size_t r = 0; r < k; ++r)
        for (std::size_t c = 0; c < k; ++c) h[r][c] += basis[i][r] * a[i][j] * basis[j][c];
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t r = 0; r < k; ++r) g[r] += basis[i][r] * b[i];
  const auto value = [&](const std::vector<double>& c) {
    double v = yy;
    for (std::size_t r = 0; r < k; ++r) {
      v -= 2.0 * c[r] * g[r];
      for (std::size_t s = 0; s < k; ++s) v += c[r] * h[r][s] * c[s];
    }
    return v;
  };
  double best = yy;  // c = 0
  std::vector<double> bestC(k, 0.0);
  const auto tryActive = [&](const std::vector<std::size_t>& rows) {
    const std::size_t m = k + rows.size();
    Matrix kkt(m, std::vector<double>(m, 0.0));
    std::vector<double> rhs(m, 0.0), x;
    for (std::size_t r = 0; r < k; ++r) {
      for (std::size_t c = 0; c < k; ++c) kkt[r][c] = h[r][c];
      rhs[r] = g[r];
    }
    for (std::size_t q = 0; q < rows.size(); ++q)
      for (std::size_t c = 0; c < k; ++c) kkt[k + q][c] = kkt[c][k + q] = basis[rows[q]][c];
    if (!SolveDense(kkt, rhs, x)) return;
    x.resize(k);
    double size = 0.0;
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t c = 0; c < k; ++c) size = std::max(size, std::fabs(basis[i][c] * x[c]));
    for (std::size_t i = 0; i < n; ++i) {
      double v = 0.0;
      for (std::size_t c = 0; c < k; ++c) v += basis[i][c] * x[c];
      if (v < -1e-10 * size) return;
    }
    const double f = value(x);
    if (f < best) {
      best = f;
      bestC = x;
    }
  };
  std::vector<std::size_t> rows;
  const std::function<void(std::size_t)> choose = [&](std::size_t from) {
    tryActive(rows);
    if (rows.size() + 1 >= k) return;
    for (std::size_t i = from; i < n; ++i) {
      rows.push_back(i);
      choose(i + 1);
      rows.pop_back();
    }
  };
  choose(0);
  if (amplitudes != nullptr) {
    amplitudes->assign(n, 0.0);
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t c = 0; c < k; ++c) (*amplitudes)[i] += basis[i][c] * bestC[c];
  }
  return best;
}

// Powers 0..degree of the grid index on n points, each row scaled: the
// polynomials a penalty of the differences of order degree + 1 leaves free.
inline Matrix PowersOfIndex(int n, int degree, const std::function<double(int)>& scale) {
  Matrix basis(static_cast<std::size_t>(n), std::vector<double>(degree + 1, 0.0));
  for (int i = 0; i < n; ++i)
    for (int d = 0; d <= degree; ++d)
      basis[static_cast<std::size_t>(i)][static_cast<std::size_t>(d)] =
          scale(i + 1) * std::pow(static_cast<double>(i + 1) / n, d);
  return basis;
}

}  // namespace smoothest
