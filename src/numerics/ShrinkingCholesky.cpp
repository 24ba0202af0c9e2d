#include "numerics/ShrinkingCholesky.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cmath>

#include <immintrin.h>

#include "numerics/DenseKernels.h"
#include "numerics/LinearSolvers.h"
#include "numerics/SharedWork.h"
#include "numerics/TiledCholesky.h"

namespace {

// A removal whose pivot in the coupling system falls below this fraction of
// its diagonal element would lose most of its digits there: such removals
// go into the factor by rotations.
constexpr double kCouplingFloor = 1e-6;

// Below this order the inverse costs less than starting threads for it.
// The first block, with the largest trailing part, bounds what threads can
// gain; beyond four, more threads measured slower (their start and the
// library's small solves outweigh the shares).
constexpr int kThreadedOrder = 256;
constexpr int kMostThreads = 4;

// Rows summed side by side in the forward substitution.
constexpr int kSideBySideRows = 8;

std::size_t PackedRowStart(int j) {
  return static_cast<std::size_t>(j) * (static_cast<std::size_t>(j) + 1) / 2;
}

// c := R⁻ᵀ c for the packed rows of R (f rows, `end` values), column by
// column from the last: each c[m] has the products of the later columns
// subtracted in descending order, then is divided by its diagonal.
void BackSubstituteCouplingPlain(const double* packed, std::size_t end, std::size_t f, double* c) {
  for (std::size_t j = f; j-- > 0;) {
    end -= j + 1;
    c[j] /= packed[end + j];
    const double* row = packed + end;
    for (std::size_t m = 0; m < j; ++m) c[m] -= row[m] * c[j];
  }
}

// The same four values at a time: each a product rounded, then subtracted
// (no fused multiply-add on this path), so the bits are the plain loop's.
__attribute__((target("avx2"))) void BackSubstituteCouplingAvx2(const double* packed,
                                                                std::size_t end, std::size_t f,
                                                                double* c) {
  for (std::size_t j = f; j-- > 0;) {
    end -= j + 1;
    c[j] /= packed[end + j];
    const double* row = packed + end;
    const double cj = c[j];
    const __m256d factor = _mm256_set1_pd(cj);
    std::size_t m = 0;
    for (; m + 4 <= j; m += 4)
      _mm256_storeu_pd(c + m, _mm256_sub_pd(_mm256_loadu_pd(c + m),
                                            _mm256_mul_pd(_mm256_loadu_pd(row + m), factor)));
    for (; m < j; ++m) c[m] -= row[m] * cj;
  }
}

bool HasAvx2ForSubstitution() {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2 && WideVectorKernelsAllowed();
}

}  // namespace

void ForwardSubstitutePackedLower(const double* packed, int from, int to, const double* v,
                                  double* y) {
  int j0 = from;
  // Whole groups: the part of each row's sum before the group is formed for
  // all rows of the group at once, then each row is finished in turn.
  for (; j0 + kSideBySideRows <= to; j0 += kSideBySideRows) {
    double sum[kSideBySideRows];
    const double* row[kSideBySideRows];
    for (int q = 0; q < kSideBySideRows; ++q) {
      sum[q] = v[j0 + q];
      row[q] = packed + PackedRowStart(j0 + q);
    }
    for (int m = 0; m < j0; ++m) {
      const double ym = y[m];
      for (int q = 0; q < kSideBySideRows; ++q) sum[q] -= row[q][m] * ym;
    }
    for (int q = 0; q < kSideBySideRows; ++q) {
      for (int m = j0; m < j0 + q; ++m) sum[q] -= row[q][m] * y[m];
      y[j0 + q] = sum[q] / row[q][j0 + q];
    }
  }
  for (int j = j0; j < to; ++j) {
    const double* row = packed + PackedRowStart(j);
    double sum = v[j];
    for (int m = 0; m < j; ++m) sum -= row[m] * y[m];
    y[j] = sum / row[j];
  }
}

bool ShrinkingCholesky::Factor(const double* const* a, int n) {
  assert(n >= 0);
  const int n_before = n_;
  n_ = n;
  const auto order = static_cast<std::size_t>(n);
  // Only the lower triangle is ever read, and all of it is written below.
  factor_.resize(order * order);
  removed_.assign(order + 1, 0);
  work_.resize(order);
  // The last factor's removals predict this one's (see CoupleByColumns).
  if (!pending_.empty() && n == n_before) lastRemovals_ = pending_;
  if (n != n_before) lastRemovals_.clear();
  pending_.clear();
  coupling_.clear();
  pendingColumns_.clear();
  inverseReady_ = false;
  rotating_ = false;
  solved_ = false;
  forwardCount_ = 0;
  for (int i = 1; i <= n; ++i) {
    bool zero = true;
    for (int j = 1; j <= n && zero; ++j) zero = a[i][j] == 0.0;
    removed_[static_cast<std::size_t>(i)] = zero ? 1 : 0;
  }
  decoupled_ = removed_;
  // The upper triangle row by row is the lower triangle column by column.
  for (int i = 1; i <= n; ++i) {
    if (removed_[static_cast<std::size_t>(i)] != 0) {
      std::fill(&At(i - 1, i - 1), &At(i - 1, i - 1) + (n - i + 1), 0.0);
      At(i - 1, i - 1) = 1.0;
      continue;
    }
    const double* row = a[i];
    for (int j = i; j <= n; ++j)
      At(j - 1, i - 1) = removed_[static_cast<std::size_t>(j)] == 0 ? row[j] : 0.0;
  }
  CountCholeskyFactorisation();
  if (FactorCholeskyLowerShared(n, factor_.data(), n, threads_) != 0) return false;
  for (int i = 0; i < n; ++i)
    if (!(At(i, i) > 0.0)) return false;  // NaN passes the library's test
  return true;
}

void ShrinkingCholesky::Remove(int i) {
  assert(i >= 1 && i <= n_);
  if (removed_[static_cast<std::size_t>(i)] != 0) return;
  removed_[static_cast<std::size_t>(i)] = 1;
  const int k = i - 1;
  if (!rotating_) {
    if (!inverseReady_) FormInverse();
    if (Couple(k)) {
      pending_.push_back(k);
      return;
    }
  }
  // From here on every removal goes into the factor, the pending ones first.
  rotating_ = true;
  for (int q : pending_) Rotate(q);
  Rotate(k);
  pending_.clear();
  coupling_.clear();
  pendingColumns_.clear();
  solved_ = false;
  forwardCount_ = 0;
}

// With L = [L11 0; L21 L22], rows j.. of column j of A⁻¹ (the part on and
// below the diagonal, which is all that is kept) solve L22 L22ᵀ x = e_j:
// a block of columns from `first` on needs only the factor's trailing part.
void ShrinkingCholesky::FormInverse() {
  const auto order = static_cast<std::size_t>(n_);
  inverse_.resize(order * order);
  pendingColumns_.clear();
  pendingColumns_.reserve(order * std::min<std::size_t>(order, 64));
  const int blocks = (n_ + kInverseBlock - 1) / kInverseBlock;
  // The blocks in order: the first, with the largest trailing part, first.
  std::atomic<int> next{0};
  const auto work = [&] {
    for (int b = next.fetch_add(1); b < blocks; b = next.fetch_add(1))
      FormInverseColumns(b * kInverseBlock, std::min(kInverseBlock, n_ - b * kInverseBlock));
  };
  const int threads = n_ >= kThreadedOrder ? std::min({threads_, blocks, kMostThreads}) : 1;
  // The blocks' solves run on all the threads at once.
  ReserveDenseKernelCallers(threads);
  RunOnThreads(threads, work);
  inverseReady_ = true;
}

void ShrinkingCholesky::FormInverseColumns(int first, int count) {
  const auto order = static_cast<std::size_t>(n_);
  const auto offset = static_cast<std::size_t>(first);
  double* x = inverse_.data() + offset * order + offset;  // rows first.. of column first
  for (int c = 0; c < count; ++c) {
    double* column = x + static_cast<std::size_t>(c) * order;
    std::fill(column, column + (order - offset), 0.0);
    column[c] = 1.0;
  }
  SolveColumnsWithCholeskyLower(n_ - first, factor_.data() + offset * order + offset, n_, count, x,
                                n_);
}

bool ShrinkingCholesky::Couple(int k) {
  if (n_ >= kCoupleByColumnsOrder) return CoupleByColumns(k);
  const std::size_t f = pending_.size();
  const std::size_t start = coupling_.size();
  coupling_.resize(start + f + 1);
  double* row = coupling_.data() + start;
  // Forward substitution with the rows so far: row·diag = A⁻¹[F, k].
  for (std::size_t j = 0; j < f; ++j) row[j] = Inverse(pending_[j], k);
  ForwardSubstitutePackedLower(coupling_.data(), 0, static_cast<int>(f), row, row);
  double square = 0.0;
  for (std::size_t j = 0; j < f; ++j) square += row[j] * row[j];
  const double diagonal = Inverse(k, k);
  const double pivot = diagonal - square;
  if (!(pivot > kCouplingFloor * diagonal)) {
    coupling_.resize(start);
    return false;
  }
  row[f] = std::sqrt(pivot);
  // Column k of the inverse, beside the others, for the solves.
  const auto order = static_cast<std::size_t>(n_);
  pendingColumns_.resize(order * (f + 1));
  double* column = pendingColumns_.data() + order * f;
  for (int r = 0; r < n_; ++r) column[r] = Inverse(r, k);
  return true;
}

// With W the columns so far (W Wᵀ = A⁻¹ − B, B the inverse of the system
// without the removed variables, padded with zeros), the system without k
// too has the inverse B − w wᵀ, w = B[:, k] / √B[k, k] and B[:, k] =
// A⁻¹[:, k] − W·W[k, :]ᵀ. Row k of W is the coupling factor's row, so the
// coupling system needs no substitutions of its own. The rows of variables
// already out are never read again: the rows are kept in an order with the
// variables still in first, and a column is formed for those alone (with
// most variables out, a fraction of the product).
bool ShrinkingCholesky::CoupleByColumns(int k) {
  const std::size_t f = pending_.size();
  const auto order = static_cast<std::size_t>(n_);
  if (f == 0) {
    // Rows of the variables still in first, each part in variable order.
    variableAt_.clear();
    for (int pass = 0; pass < 2; ++pass)
      for (int v = 0; v < n_; ++v)
        if ((decoupled_[static_cast<std::size_t>(v) + 1] != 0) == (pass == 1))
          variableAt_.push_back(v);
    rowOf_.resize(order);
    activeRows_ = 0;
    lookaheadVariables_.clear();
    lookaheadFrom_ = 0;
    predictedAt_.assign(order, -1);
    for (std::size_t q = 0; q < lastRemovals_.size(); ++q)
      predictedAt_[static_cast<std::size_t>(lastRemovals_[q])] = static_cast<int>(q);
    for (std::size_t p = 0; p < order; ++p) {
      rowOf_[static_cast<std::size_t>(variableAt_[p])] = static_cast<int>(p);
      if (decoupled_[static_cast<std::size_t>(variableAt_[p]) + 1] == 0) ++activeRows_;
    }
  }
  const auto row = static_cast<std::size_t>(rowOf_[static_cast<std::size_t>(k)]);
  const int active = activeRows_;
  int slot = LookaheadSlot(k);
  if ((slot < 0 || f - lookaheadFrom_ >= kLookahead) && PredictedRemoval(k)) {
    FormLookahead(k);
    slot = 0;
  }
  pendingColumns_.resize(order * (f + 1));
  double* w = pendingColumns_.data() + order * f;
  const double diagonal = Inverse(k, k);
  // The column so far: from the lookahead's, with only the columns added
  // since it was formed still to subtract, or from the inverse.
  const std::size_t from = slot >= 0 ? lookaheadFrom_ : 0;
  if (slot >= 0) {
    const double* formed = lookahead_.data() + static_cast<std::size_t>(slot) * order;
    std::copy(formed, formed + active, w);
  } else {
    for (int r = 0; r < active; ++r) w[r] = Inverse(variableAt_[static_cast<std::size_t>(r)], k);
  }
  rowOfColumns_.resize(f - from);
  for (std::size_t m = from; m < f; ++m) rowOfColumns_[m - from] = pendingColumns_[m * order + row];
  SubtractMatrixVector(active, static_cast<int>(f - from), pendingColumns_.data() + from * order,
                       n_, rowOfColumns_.data(), w);
  const double pivot = w[row];
  if (!(pivot > kCouplingFloor * diagonal)) {
    pendingColumns_.resize(order * f);
    return false;
  }
  const double root = std::sqrt(pivot);
  for (int r = 0; r < active; ++r) w[r] /= root;
  // k's row goes to the end of the rows still in, with all its columns.
  const auto last = static_cast<std::size_t>(active - 1);
  if (row != last) {
    for (std::size_t m = 0; m <= f; ++m)
      std::swap(pendingColumns_[m * order + row], pendingColumns_[m * order + last]);
    for (std::size_t c = 0; c < lookaheadVariables_.size(); ++c)
      std::swap(lookahead_[c * order + row], lookahead_[c * order + last]);
    std::swap(variableAt_[row], variableAt_[last]);
    rowOf_[static_cast<std::size_t>(variableAt_[row])] = static_cast<int>(row);
    rowOf_[static_cast<std::size_t>(k)] = static_cast<int>(last);
  }
  activeRows_ = active - 1;
  return true;
}

int ShrinkingCholesky::LookaheadSlot(int k) const {
  for (std::size_t c = 0; c < lookaheadVariables_.size(); ++c)
    if (lookaheadVariables_[c] == k) return static_cast<int>(c);
  return -1;
}

bool ShrinkingCholesky::PredictedRemoval(int k) const {
  return !pendingColumns_.empty() && predictedAt_[static_cast<std::size_t>(k)] >= 0;
}

// The columns of k and of the variables that followed it in the last
// factor's removals (those still in), as far as the columns so far make
// them: one product of all the columns with the candidates' rows, where
// each removal alone would stream all the columns again. A candidate's
// column then needs only the columns added after this.
void ShrinkingCholesky::FormLookahead(int k) {
  const auto order = static_cast<std::size_t>(n_);
  const std::size_t f = pending_.size();
  lookaheadVariables_.assign(1, k);
  for (auto q = static_cast<std::size_t>(predictedAt_[static_cast<std::size_t>(k)]) + 1;
       q < lastRemovals_.size() && lookaheadVariables_.size() < kLookahead; ++q) {
    const int v = lastRemovals_[q];
    if (removed_[static_cast<std::size_t>(v) + 1] == 0) lookaheadVariables_.push_back(v);
  }
  const std::size_t count = lookaheadVariables_.size();
  const int active = activeRows_;
  lookahead_.resize(order * count);
  candidateRows_.resize(count * f);
  for (std::size_t c = 0; c < count; ++c) {
    const int v = lookaheadVariables_[c];
    double* column = lookahead_.data() + c * order;
    for (int r = 0; r < active; ++r)
      column[r] = Inverse(variableAt_[static_cast<std::size_t>(r)], v);
    const auto row = static_cast<std::size_t>(rowOf_[static_cast<std::size_t>(v)]);
    for (std::size_t m = 0; m < f; ++m)
      candidateRows_[m * count + c] = pendingColumns_[m * order + row];
  }
  SubtractProductTransposed(active, static_cast<int>(count), static_cast<int>(f),
                            pendingColumns_.data(), n_, candidateRows_.data(),
                            static_cast<int>(count), lookahead_.data(), n_);
  lookaheadFrom_ = f;
}

// The solution without the removed set is x = B b = z − W·Wᵀb, and Wᵀb =
// φ solves R φ = z[F] for the coupling factor R = W[F, :] (lower
// triangular): each removal adds one φ and one column's share to x, on the
// rows still in. A solve after several removals applies the same shares in
// the same order to those rows as solves after each, so the bits do not
// depend on when it is asked for.
void ShrinkingCholesky::SolveByColumns(double* x) {
  const std::size_t f = pending_.size();
  const auto order = static_cast<std::size_t>(n_);
  if (forwardCount_ == 0)
    updated_.assign(work_.begin(), work_.begin() + static_cast<std::ptrdiff_t>(order));
  forward_.resize(f);
  for (std::size_t j = forwardCount_; j < f; ++j) {
    const auto variable = static_cast<std::size_t>(pending_[j]);
    const auto row = static_cast<std::size_t>(rowOf_[variable]);
    double phi = work_[variable];
    for (std::size_t m = 0; m < j; ++m) phi -= pendingColumns_[m * order + row] * forward_[m];
    phi /= pendingColumns_[j * order + row];
    forward_[j] = phi;
    const double* w = pendingColumns_.data() + j * order;
    for (int r = 0; r < activeRows_; ++r) {
      const auto at = static_cast<std::size_t>(r);
      updated_[static_cast<std::size_t>(variableAt_[at])] -= w[at] * phi;
    }
  }
  forwardCount_ = f;
  for (int i = 1; i <= n_; ++i)
    x[i] = removed_[static_cast<std::size_t>(i)] != 0 ? 0.0
                                                      : updated_[static_cast<std::size_t>(i) - 1];
}

// With L = [L11 0 0; l21ᵀ l22 0; L31 l32 L33] the system without variable k
// has the factor [L11 0; L31 L33'] with L33'L33'ᵀ = L33L33ᵀ + l32l32ᵀ: a
// rank-one update, done by plane rotations column after column.
void ShrinkingCholesky::Rotate(int k) {
  decoupled_[static_cast<std::size_t>(k) + 1] = 1;
  inverseReady_ = false;
  double* x = work_.data();
  for (int q = k + 1; q < n_; ++q) {
    x[q] = At(q, k);
    At(q, k) = 0.0;
  }
  for (int q = 0; q < k; ++q) At(k, q) = 0.0;
  At(k, k) = 1.0;
  for (int p = k + 1; p < n_; ++p) {
    if (x[p] == 0.0) continue;
    const double d = At(p, p);
    const double r = std::hypot(d, x[p]);
    const double c = r / d, s = x[p] / d;
    At(p, p) = r;
    double* column = &At(0, p);
    for (int q = p + 1; q < n_; ++q) {
      column[q] = (column[q] + s * x[q]) / c;
      x[q] = c * x[q] - s * column[q];
    }
  }
}

void ShrinkingCholesky::SolveFactored(const double* b) {
  const auto order = static_cast<std::size_t>(n_);
  if (solved_ && std::equal(b + 1, b + 1 + order, solvedFor_.begin())) return;
  for (int i = 1; i <= n_; ++i)
    work_[static_cast<std::size_t>(i) - 1] =
        decoupled_[static_cast<std::size_t>(i)] != 0 ? 0.0 : b[i];
  SolveWithCholeskyLower(n_, factor_.data(), n_, work_.data());
  solvedFor_.assign(b + 1, b + 1 + order);
  solved_ = true;
  forwardCount_ = 0;
}

void ShrinkingCholesky::Solve(const double* b, double* x) {
  SolveFactored(b);
  const auto order = static_cast<std::size_t>(n_);
  std::copy(work_.begin(), work_.begin() + static_cast<std::ptrdiff_t>(order), x + 1);
  const std::size_t f = pending_.size();
  if (f == 0) return;
  if (n_ >= kCoupleByColumnsOrder) {
    SolveByColumns(x);
    return;
  }
  // c from the coupling system's factor: forward (only the rows added
  // since the last solve for this right-hand side), then backward.
  forward_.resize(f);
  std::size_t offset = PackedRowStart(static_cast<int>(f));
  if (forwardCount_ < f) {
    for (std::size_t j = forwardCount_; j < f; ++j)
      forward_[j] = work_[static_cast<std::size_t>(pending_[j])];
    ForwardSubstitutePackedLower(coupling_.data(), static_cast<int>(forwardCount_),
                                 static_cast<int>(f), forward_.data(), forward_.data());
    forwardCount_ = f;
  }
  coefficients_.assign(forward_.begin(), forward_.begin() + static_cast<std::ptrdiff_t>(f));
  double* c = coefficients_.data();
  if (HasAvx2ForSubstitution())
    BackSubstituteCouplingAvx2(coupling_.data(), offset, f, c);
  else
    BackSubstituteCouplingPlain(coupling_.data(), offset, f, c);
  SubtractMatrixVector(n_, static_cast<int>(f), pendingColumns_.data(), n_, c, x + 1);
  for (int i = 1; i <= n_; ++i)
    if (removed_[static_cast<std::size_t>(i)] != 0) x[i] = 0.0;
}
