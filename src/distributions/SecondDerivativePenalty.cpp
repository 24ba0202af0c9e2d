/*
 * Builds the smoothness penalty alpha·DᵀD for one-dimensional and plane distribution grids and
 * adds it to a copy of the normal matrix. AddOneDimensional and AddPlane break a setup into chains
 * of neighbouring amplitudes, and AddChain adds one chain at a time, so overlapping chains sum.
 * PenaltyMatrix and AddSecondDerivativeMatrix share this path, one into a fresh matrix and the
 * other on top of the copied block. PenaltyNullSpace writes down the expected unpenalised shapes
 * and accepts them only after multiplying them by that same matrix. Grid indices start at 1
 * throughout.
 */
#include "distributions/SecondDerivativePenalty.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <functional>

namespace {

constexpr std::array<double, 3> kSecondDifference = {1.0, -2.0, 1.0};
constexpr std::array<double, 4> kThirdDifference = {-1.0, 3.0, -3.0, 1.0};
// Strength of the first-difference terms at the ends of an f/f0 chain,
// relative to its second differences.
constexpr double kFf0EndWeight = 10.0;

// (DᵀD)[r][k] for the difference operator with the given stencil: row m of D
// holds the stencil at columns m..m + order, for m = 1..L − order.
template <std::size_t Width>
double OperatorSquareEntry(const std::array<double, Width>& stencil, int length, int r, int k) {
  constexpr int order = static_cast<int>(Width) - 1;
  if (r < 1 || k < 1 || r > length || k > length) return 0.0;
  // Only rows m whose stencil covers both r and k contribute. With second differences and length
  // 5, entry (2,2) takes m = 1 and 2 and gives 4 + 1 = 5, while entry (3,3) takes m = 1 to 3 and
  // gives 6. A chain no longer than the order has no rows, so last is below first and the sum
  // stays 0.
  const int first = std::max({1, r - order, k - order});
  const int last = std::min({length - order, r, k});
  double sum = 0.0;
  for (int m = first; m <= last; ++m)
    sum += stencil[static_cast<std::size_t>(r - m)] * stencil[static_cast<std::size_t>(k - m)];
  return sum;
}

// Adds scale·coefficient(L, r, k)/(prior_r·prior_k)·weight_r·weight_k to
// the matrix at the amplitudes index(r), index(k), for a chain of L points
// and the band of the given half-width.
struct ChainPenalty {
  int length;
  // Equals the order of the difference: points further apart share no row of D, so their entries
  // are zero.
  int halfWidth;
  double scale;
  std::function<double(int, int, int)> coefficient;
  // Maps chain position 1..length to the 1-based matrix row; this mapping alone decides whether a
  // chain runs along s or across the slices.
  std::function<int(int)> index;
  std::function<double(int)> prior;   // by chain position; 1 without prior
  std::function<double(int)> weight;  // by chain position; 1 without weights
};

void AddChain(double** m, const ChainPenalty& chain) {
  for (int r = 1; r <= chain.length; ++r) {
    const int k0 = std::max(1, r - chain.halfWidth),
              k1 = std::min(chain.length, r + chain.halfWidth);
    for (int k = k0; k <= k1; ++k) {
      const double c = chain.coefficient(chain.length, r, k);
      if (c == 0.0) continue;
      // Accumulates rather than assigns, because in the plane each diagonal entry can receive a
      // term from both an s chain and an f/f0 chain.
      m[chain.index(r)][chain.index(k)] +=
          chain.scale * c * chain.weight(r) * chain.weight(k) / (chain.prior(r) * chain.prior(k));
    }
  }
}

std::function<double(int)> PriorAt(const double* priors, int offset) {
  if (priors == nullptr) return [](int) { return 1.0; };
  return [priors, offset](int r) { return priors[offset + r]; };
}

void CopyBlock(NormalEquationArrays& neq, int count) {
  for (int i = 1; i <= count; ++i) {
    const double* from = neq.NormalMatrix[i];
    double* to = neq.RegularizedMatrix[i];
    std::copy(from + 1, from + count + 1, to + 1);
  }
}

void AddOneDimensional(double** m, const PenaltySetup& setup, double alpha) {
  if (setup.Kind == PenaltyKind::None) return;
  // With a separate first point, chain position 1 is grid point 2; index, prior and weight must
  // all shift by the same offset to stay aligned.
  const int offset = setup.Geometry == PenaltyGeometry::ChainAfterFirst ? 1 : 0;
  const bool third = setup.Kind == PenaltyKind::ThirdDerivative;
  std::function<double(int)> weight = [](int) { return 1.0; };
  if (third && setup.TP3Weights != nullptr) {
    const double* w = setup.TP3Weights;
    weight = [w, offset](int r) { return w[offset + r]; };
  }
  AddChain(m, {setup.PointCount - offset, third ? 3 : 2, alpha,
               third ? ThirdDifferenceCoefficient : SecondDifferenceCoefficient,
               [offset](int r) { return offset + r; }, PriorAt(setup.Priors, offset), weight});
}

void AddPlane(double** m, const PenaltySetup& setup, double alpha) {
  const int n = setup.PointCount, slices = setup.SliceCount;
  const auto one = [](int) { return 1.0; };
  for (int slice = 1; slice <= slices; ++slice) {
    // Only slice 1 can lose its first s point. With n = 10 its chain then has 9 points starting at
    // amplitude 2, while slice 2 has base 10 and starts at amplitude 11.
    const int first = (setup.Geometry == PenaltyGeometry::PlaneAfterFirst && slice == 1) ? 2 : 1;
    const int base = (slice - 1) * n + first - 1;
    AddChain(m, {n - first + 1, 2, alpha, SecondDifferenceCoefficient,
                 [base](int r) { return base + r; }, PriorAt(setup.Priors, first - 1), one});
  }
  const double c = static_cast<double>(setup.Ff0Weight) * alpha;
  if (c == 0.0) return;
  std::function<double(int)> ff0Prior = one;
  if (setup.Ff0Priors != nullptr) {
    const float* q = setup.Ff0Priors;
    ff0Prior = [q](int r) { return static_cast<double>(q[r]); };
  }
  // One chain per s index, stepping n amplitudes from slice to slice. It is scaled by the f/f0
  // prior alone, as the s prior is the same along the whole chain.
  for (int j = 1; j <= n; ++j) {
    AddChain(m, {slices, 2, c, Ff0DirectionCoefficient, [n, j](int r) { return (r - 1) * n + j; },
                 ff0Prior, one});
  }
}

// The null space must vanish under the penalty to this share of the sizes
// of the terms that cancel (rounding of the priors' quotients).
constexpr double kNullResidualShare = 1e-10;

// Legendre polynomials of degree 0..2 at grid position r of a chain of
// length L, its ends at -1 and 1: a well-conditioned basis of the
// polynomials on the chain.
double ChainPolynomial(int degree, int r, int length) {
  // Length 5 gives t = -1, -0.5, 0, 0.5, 1. A single point gets t = 0, which avoids dividing by
  // zero.
  const double t = length > 1 ? (2.0 * r - (length + 1)) / (length - 1) : 0.0;
  if (degree == 0) return 1.0;
  if (degree == 1) return t;
  return 1.5 * t * t - 0.5;
}

int ChainNullSpace(const PenaltySetup& setup, OneBasedMatrix<double>& basis) {
  const int offset = setup.Geometry == PenaltyGeometry::ChainAfterFirst ? 1 : 0;
  const int length = setup.PointCount - offset;
  const bool third = setup.Kind == PenaltyKind::ThirdDerivative;
  // A chain of L points has at most L independent shapes, so a third-derivative chain of 2 points
  // gets two columns, not three.
  const int degrees = std::min(third ? 3 : 2, length);
  const int k = degrees + offset;
  basis.Resize(1, setup.PointCount, 1, k);
  if (offset == 1) basis[1][1] = 1.0;
  const auto prior = PriorAt(setup.Priors, offset);
  for (int r = 1; r <= length; ++r) {
    // The penalty sees amplitude·weight/prior, so multiplying the polynomial by prior/weight makes
    // that product the plain polynomial, whose differences vanish.
    double factor = prior(r);
    if (third && setup.TP3Weights != nullptr) factor /= setup.TP3Weights[offset + r];
    for (int d = 0; d < degrees; ++d)
      basis[offset + r][offset + 1 + d] = factor * ChainPolynomial(d, r, length);
  }
  return k;
}

// Each column is a line in s times q for the slice. Dividing by the f/f0 prior leaves the same
// value in every slice, so both the second differences and the end terms across slices cancel.
int PlaneNullSpace(const PenaltySetup& setup, OneBasedMatrix<double>& basis) {
  const int n = setup.PointCount, slices = setup.SliceCount;
  basis.Resize(1, n * slices, 1, 2);
  const auto prior = PriorAt(setup.Priors, 0);
  for (int slice = 1; slice <= slices; ++slice) {
    const double q = setup.Ff0Priors != nullptr ? static_cast<double>(setup.Ff0Priors[slice]) : 1.0;
    for (int j = 1; j <= n; ++j)
      for (int d = 0; d < 2; ++d)
        basis[(slice - 1) * n + j][1 + d] = q * prior(j) * ChainPolynomial(d, j, n);
  }
  return 2;
}

}  // namespace

void PenaltyMatrix(const PenaltySetup& setup, OneBasedMatrix<double>& m) {
  const int count = PenaltyUnknownCount(setup);
  m.Resize(1, count, 1, count);
  if (setup.Geometry == PenaltyGeometry::Plane ||
      setup.Geometry == PenaltyGeometry::PlaneAfterFirst)
    AddPlane(m.get(), setup, 1.0);
  else
    AddOneDimensional(m.get(), setup, 1.0);
}

int PenaltyNullSpace(const PenaltySetup& setup, OneBasedMatrix<double>& basis) {
  const int count = PenaltyUnknownCount(setup);
  const bool plane = setup.Geometry == PenaltyGeometry::Plane ||
                     setup.Geometry == PenaltyGeometry::PlaneAfterFirst;
  int k = 0;
  if (count < 1 || (!plane && setup.Kind == PenaltyKind::None)) return 0;
  if (plane)
    k = setup.Ff0Weight > 0.0f && setup.PointCount > 1 ? PlaneNullSpace(setup, basis) : 0;
  else
    k = ChainNullSpace(setup, basis);
  if (k == 0) return 0;
  OneBasedMatrix<double> p;
  PenaltyMatrix(setup, p);
  for (int c = 1; c <= k; ++c)
    for (int i = 1; i <= count; ++i) {
      double sum = 0.0, size = 0.0;
      for (int j = 1; j <= count; ++j) {
        sum += p[i][j] * basis[j][c];
        size += std::fabs(p[i][j] * basis[j][c]);
      }
      // Compares the row's sum with the sum of its absolute terms: 1 - 4 + 3 = 0 against a size of
      // 8. One failing row rejects the whole basis, although the array is already filled, so
      // callers must go by the returned k.
      if (std::fabs(sum) > kNullResidualShare * size) return 0;
    }
  return k;
}

int PenaltyUnknownCount(const PenaltySetup& setup) {
  const bool plane = setup.Geometry == PenaltyGeometry::Plane ||
                     setup.Geometry == PenaltyGeometry::PlaneAfterFirst;
  return plane ? setup.PointCount * setup.SliceCount : setup.PointCount;
}

double SecondDifferenceCoefficient(int chainLength, int r, int k) {
  return OperatorSquareEntry(kSecondDifference, chainLength, r, k);
}

double ThirdDifferenceCoefficient(int chainLength, int r, int k) {
  return OperatorSquareEntry(kThirdDifference, chainLength, r, k);
}

double Ff0DirectionCoefficient(int sliceCount, int r, int k) {
  double c = SecondDifferenceCoefficient(sliceCount, r, k);
  // A single slice has no neighbour; without this return the end terms would penalise its
  // amplitudes directly.
  if (sliceCount < 2 || r < 1 || k < 1 || r > sliceCount || k > sliceCount) return c;
  // (x1 − x2)² and (x(F−1) − xF)², each contributing [1 −1; −1 1].
  const auto end = [](int a, int b, int p, int q) {
    if ((a == p || a == q) && (b == p || b == q)) return a == b ? 1.0 : -1.0;
    return 0.0;
  };
  // With 3 slices, row 1 is 11, -12, 1 and entry (2,2) is 4 + 20 = 24; rows still sum to zero, so
  // a constant stays free. With 2 slices both end pairs coincide and the term counts twice, giving
  // 20 and -20.
  c += kFf0EndWeight * (end(r, k, 1, 2) + end(r, k, sliceCount - 1, sliceCount));
  return c;
}

void AddSecondDerivativeMatrix(NormalEquationArrays& neq, const PenaltySetup& setup, double alpha) {
  const int count = PenaltyUnknownCount(setup);
  assert(count >= 0 && count <= neq.Size);
  // The copy must come first: the penalty is added in place, so starting again from NormalMatrix
  // keeps repeated calls with different alpha from piling up.
  CopyBlock(neq, count);
  if (alpha == 0.0) return;
  double** m = neq.RegularizedMatrix.get();
  if (setup.Geometry == PenaltyGeometry::Plane ||
      setup.Geometry == PenaltyGeometry::PlaneAfterFirst)
    AddPlane(m, setup, alpha);
  else
    AddOneDimensional(m, setup, alpha);
}

PenaltyKind OneDimensionalPenalty(const RegularizationTypeRecord& type) {
  // Tested before the third derivative, so the second derivative wins when several settings are
  // on.
  if (type.SecondDerivativeRegularization || type.BothRegularizations)
    return PenaltyKind::SecondDerivative;
  if (type.TP3Regularization) return PenaltyKind::ThirdDerivative;
  return PenaltyKind::None;
}
