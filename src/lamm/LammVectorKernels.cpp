/*
 * Runs the Lamm solvers' loops over grid nodes on the widest vector instructions allowed: maxima
 * of a profile and of its change, tridiagonal products, step matrices and two profile checks. An
 * exported kernel reads the current path once, at its start, and calls the AVX-512, AVX2 or
 * baseline version, so one call stays on one path. The wide versions work in blocks and pass the
 * remaining nodes to the baseline loop, apart from the AVX-512 node change, which masks its last
 * block. The state shared between calls is the detected path, found once, and the forced path, an
 * atomic number that overrides it. A change to the arithmetic of one version has to be made in the
 * other two as well, or the paths stop agreeing bit for bit.
 */
#include "lamm/LammVectorKernels.h"

#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <cmath>

// The wide paths are written with intrinsics in functions of their own
// instruction set (target attributes), so the rest of the program stays
// built for the baseline processor. Lambdas are avoided inside them: a lambda
// does not take on its enclosing function's instruction set.

namespace {

// Asks for the widest set first, because a processor with AVX-512 reports AVX2 too and would
// otherwise stop at the narrower path. Only the foundation set avx512f is tested, so the AVX-512
// functions must keep to intrinsics of that set.
LammVectorPath DetectWidestLammPath() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f")) return LammVectorPath::Avx512;
  if (__builtin_cpu_supports("avx2")) return LammVectorPath::Avx2;
  return LammVectorPath::Baseline;
}

// The static is filled by the first call, which the language makes thread-safe, and later calls
// just read it.
LammVectorPath WidestLammPath() {
  static const LammVectorPath widest = DetectWidestLammPath();
  return widest;
}

// The path a test or benchmark asked for; -1 while none did. Constant
// initialised, so that it holds before any other object is constructed.
constinit std::atomic<std::int32_t> forcedLammPath{-1};

// Relaxed order is enough because the number stands alone: no other data is published through it.
// A negative value means no choice was made; any other value is the enum value itself.
LammVectorPath LammPath() {
  const std::int32_t forced = forcedLammPath.load(std::memory_order_relaxed);
  return forced < 0 ? WidestLammPath() : static_cast<LammVectorPath>(forced);
}

// ---- Baseline: the loops as the solver always ran them. ----

// v_i of a profile, plus the dark population when one is kept apart.
template <bool Dark>
struct KernelProfile {
  // The profile holds pointers only, so the arrays must outlive the call. With Dark false the
  // second pointer is not read and may be null.
  const double* c;
  const double* dark;
  double operator()(int i) const {
    // Decided at compile time, so the loops carry no test for a dark population at each node.
    if constexpr (Dark)
      return c[i] + dark[i];
    else
      return c[i];
  }
};

// Starting from 0 gives 0 for an empty range and for a profile with no positive value. std::max(m,
// v) returns m unless m < v, and that comparison is false when v is not a number, so such values
// drop out.
template <bool Dark>
double LargestValueBaseline(KernelProfile<Dark> v, int first, int last) {
  double m = 0.0;
  for (int i = first; i <= last; ++i) m = std::max(m, v(i));
  return m;
}

// The quotient of node i given its left neighbour's start value `below`;
// the selections are blends, so that the loop carries no branch.
template <bool Dark>
double NodeChangeQuotient(KernelProfile<Dark> v, KernelProfile<Dark> old, int i, double below,
                          double floor) {
  // Reads old at i + 1, so the old profile must reach one node past the last one measured.
  const double start = old(i), d = v(i) - start, above = old(i + 1);
  // The right neighbour is preferred and the left one used only when the right is at most the
  // floor. With floor 1, old values 0.5 at i and 2 at i + 1, and a new value 4, the change is 3.5,
  // the denominator 2 and the quotient 1.75.
  const double neighbour = above > floor ? above : (below > floor ? below : 0.0);
  // A node that starts above the floor is measured against itself: from 2 to 3 gives 0.5. One that
  // starts at or below it counts only if it rose by more than the floor; otherwise the denominator
  // is 0 and the node is left out.
  const double denominator = start > floor ? start : (d > floor ? neighbour : 0.0);
  // Dividing by 1 when there is no denominator avoids a division by zero; that quotient is dropped
  // on the next line.
  const double q = std::fabs(d) / (denominator > 0 ? denominator : 1.0);
  return denominator > 0 ? q : 0.0;
}

// Nodes i..last from the running maximum e; four running maxima keep the
// pass from waiting on one. The maximum of a set does not depend on the
// order it is read in.
template <bool Dark>
double NodeChangeBaseline(KernelProfile<Dark> v, KernelProfile<Dark> old, int i, int last,
                          double floor, double e0) {
  // The maximum so far enters through the first slot; the zeros in the others cannot raise the
  // result, as counted quotients are at least 0.
  double e[4] = {e0, 0.0, 0.0, 0.0};
  // Reads old from i - 1, so i must be at least 2 in one-based arrays; NodeChangeOn deals with
  // node 1 before it gets here.
  for (; i + 3 <= last; i += 4)
    for (int k = 0; k < 4; ++k)
      e[k] = std::max(e[k], NodeChangeQuotient(v, old, i + k, old(i + k - 1), floor));
  // The up to three nodes left over. With i already past last both loops are skipped and e0 comes
  // back, which the AVX2 version relies on.
  for (; i <= last; ++i) e[0] = std::max(e[0], NodeChangeQuotient(v, old, i, old(i - 1), floor));
  return std::max(std::max(e[0], e[1]), std::max(e[2], e[3]));
}

// y must not be x: row i reads x[i - 1], which this loop would already have overwritten, while the
// wide versions load a whole block before storing it, so the paths would then differ.
void TridiagonalRowsBaseline(const double* lower, const double* diag, const double* upper,
                             const double* x, double* y, int first, int last) {
  for (int i = first; i <= last; ++i)
    y[i] = lower[i] * x[i - 1] + diag[i] * x[i] + upper[i] * x[i + 1];
}

// Takes a first row, although the exported kernel starts at 1, so that the wide versions can hand
// over the rows after their last full block.
void StepDiagonalsBaseline(const LammStepDiagonals& m, double half, int first, int n) {
  for (int i = first; i <= n; ++i)
    for (int k = 0; k < 3; ++k) {
      m.implicit[k][i] = m.mass[k][i] - half * m.transport[k][i];
      m.explicit_[k][i] = m.mass[k][i] + half * m.transport[k][i];
    }
}

// Builds the implicit row and applies the explicit row to x in one pass. With mass (0, 1, 0),
// diffusion (-1, 2, -1), no frame term, h = 0.1, d0 = d1 = 0.5 and scale 1, the implicit row is
// (-0.05, 1.1, -0.05) and the explicit one (0.05, 0.9, 0.05); x = (1, 2, 3) then gives a
// right-hand side of 2.
void FrameStepRowsBaseline(const LammFrameStepRows& m, const double* x, int first, int last) {
  for (int i = first; i <= last; ++i) {
    // The explicit row is needed only for its product with x, so it lives here for one row and is
    // not stored.
    double r[3];
    for (int k = 0; k < 3; ++k) {
      m.implicit[k][i] = m.mass[k][i] + m.h * (m.d1 * m.diffusion[k][i] + m.frameTerm[k][i]);
      r[k] = m.scale * (m.mass[k][i] - m.h * (m.d0 * m.diffusion[k][i] + m.frameTerm[k][i]));
    }
    m.rhs[i] = r[0] * x[i - 1] + r[1] * x[i] + r[2] * x[i + 1];
  }
}

// Reads down to c[low - 2], hence the lower bound on low. The sum is divided by 3 instead of
// comparing it with 3 * level, which could round differently; the wide versions divide too. An
// empty range gives false.
bool MeanOfThreeBelowBaseline(const double* c, int low, int high, double level) {
  for (int i = high; i >= low; --i)
    if ((c[i] + c[i - 1] + c[i - 2]) / 3 < level) return true;
  return false;
}

// The comparison is negated so that a value that is not a number, for which <= is false, counts as
// blown up; infinities fail it as well.
bool BlownUpBaseline(const double* x, int first, int n) {
  for (int i = first; i <= n; ++i)
    if (!(std::fabs(x[i]) <= 1e100)) return true;
  return false;
}

// ---- AVX2: four lanes. ----

template <bool Dark>
__attribute__((target("avx2"))) __m256d LoadProfile4(KernelProfile<Dark> v, int i) {
  // Unaligned loads, because a block may start at any node.
  if constexpr (Dark)
    return _mm256_add_pd(_mm256_loadu_pd(v.c + i), _mm256_loadu_pd(v.dark + i));
  else
    return _mm256_loadu_pd(v.c + i);
}

// max(v, m) as std::max(m, v): m unless v is larger (so not-a-number v
// leaves m).
template <bool Dark>
__attribute__((target("avx2"))) double LargestValueAvx2(KernelProfile<Dark> v, int first,
                                                        int last) {
  // Two running maxima let one block start without waiting for the maximum of the block before it.
  __m256d m0 = _mm256_setzero_pd(), m1 = _mm256_setzero_pd();
  int i = first;
  // For nodes 1 to 14, this loop takes 1..8, the next one 9..12 and the baseline tail 13..14.
  for (; i + 7 <= last; i += 8) {
    m0 = _mm256_max_pd(LoadProfile4(v, i), m0);
    m1 = _mm256_max_pd(LoadProfile4(v, i + 4), m1);
  }
  for (; i + 3 <= last; i += 4) m0 = _mm256_max_pd(LoadProfile4(v, i), m0);
  // The aligned store below requires a 32-byte boundary.
  alignas(32) double lanes[4];
  _mm256_store_pd(lanes, _mm256_max_pd(m0, m1));
  // Continues at the first node not yet read; an empty tail gives 0, which leaves the maximum as
  // it is.
  const double tail = LargestValueBaseline(v, i, last);
  return std::max(std::max(std::max(lanes[0], lanes[1]), std::max(lanes[2], lanes[3])), tail);
}

// NodeChangeQuotient for nodes i..i+3, with its selections built from the inside out: first the
// neighbour, then the denominator. The ordered comparisons are false for a value that is not a
// number, like the scalar ones. It reads old from i - 1 to i + 4.
template <bool Dark>
__attribute__((target("avx2"))) __m256d NodeChange4(KernelProfile<Dark> v, KernelProfile<Dark> old,
                                                    int i, __m256d floor) {
  const __m256d zero = _mm256_setzero_pd();
  const __m256d start = LoadProfile4(old, i), d = _mm256_sub_pd(LoadProfile4(v, i), start);
  const __m256d above = LoadProfile4(old, i + 1), below = LoadProfile4(old, i - 1);
  // above > F ? above : (below > F ? below : 0)
  __m256d neighbour = _mm256_and_pd(_mm256_cmp_pd(below, floor, _CMP_GT_OQ), below);
  // The right neighbour is laid over the left one, which gives it the same precedence as in the
  // scalar selection.
  neighbour = _mm256_blendv_pd(neighbour, above, _mm256_cmp_pd(above, floor, _CMP_GT_OQ));
  // start > F ? start : (d > F ? neighbour : 0)
  __m256d denominator = _mm256_and_pd(_mm256_cmp_pd(d, floor, _CMP_GT_OQ), neighbour);
  // The node's own start value goes in last and so wins over the neighbour wherever it is above
  // the floor.
  denominator = _mm256_blendv_pd(denominator, start, _mm256_cmp_pd(start, floor, _CMP_GT_OQ));
  const __m256d counts = _mm256_cmp_pd(denominator, zero, _CMP_GT_OQ);
  // -0.0 has only the sign bit set, so and-not clears the sign and leaves the absolute value.
  const __m256d size = _mm256_andnot_pd(_mm256_set1_pd(-0.0), d);
  const __m256d q = _mm256_div_pd(size, _mm256_blendv_pd(_mm256_set1_pd(1.0), denominator, counts));
  // Lanes without a denominator become +0, which cannot raise a running maximum.
  return _mm256_and_pd(counts, q);
}

template <bool Dark>
__attribute__((target("avx2"))) double NodeChangeAvx2(KernelProfile<Dark> v,
                                                      KernelProfile<Dark> old, int i, int last,
                                                      double floor, double e0) {
  // The parameter i must be at least 2 here too, since the first block loads old from i - 1.
  const __m256d f = _mm256_set1_pd(floor);
  __m256d e0v = _mm256_setzero_pd(), e1v = _mm256_setzero_pd();
  for (; i + 7 <= last; i += 8) {
    e0v = _mm256_max_pd(NodeChange4(v, old, i, f), e0v);
    e1v = _mm256_max_pd(NodeChange4(v, old, i + 4, f), e1v);
  }
  for (; i + 3 <= last; i += 4) e0v = _mm256_max_pd(NodeChange4(v, old, i, f), e0v);
  alignas(32) double lanes[4];
  _mm256_store_pd(lanes, _mm256_max_pd(e0v, e1v));
  // e0 enters through this call alone, which must therefore run even when no node is left.
  const double tail = NodeChangeBaseline(v, old, i, last, floor, e0);
  return std::max(std::max(std::max(lanes[0], lanes[1]), std::max(lanes[2], lanes[3])), tail);
}

__attribute__((target("avx2"))) void TridiagonalRowsAvx2(const double* lower, const double* diag,
                                                         const double* upper, const double* x,
                                                         double* y, int first, int last) {
  int i = first;
  // The last block reads x up to i + 4, which is at most last + 1, the same reach as the baseline
  // loop.
  for (; i + 3 <= last; i += 4) {
    const __m256d left = _mm256_mul_pd(_mm256_loadu_pd(lower + i), _mm256_loadu_pd(x + i - 1));
    const __m256d middle = _mm256_mul_pd(_mm256_loadu_pd(diag + i), _mm256_loadu_pd(x + i));
    const __m256d right = _mm256_mul_pd(_mm256_loadu_pd(upper + i), _mm256_loadu_pd(x + i + 1));
    // Left and middle are added first, as the baseline expression is evaluated; another grouping
    // could change the last bits.
    _mm256_storeu_pd(y + i, _mm256_add_pd(_mm256_add_pd(left, middle), right));
  }
  TridiagonalRowsBaseline(lower, diag, upper, x, y, i, last);
}

// All three diagonals of four rows are written before the next four; the rows do not depend on
// each other, so this order gives the same values.
__attribute__((target("avx2"))) void StepDiagonalsAvx2(const LammStepDiagonals& m, double half,
                                                       int n) {
  const __m256d h = _mm256_set1_pd(half);
  int i = 1;
  for (; i + 3 <= n; i += 4)
    for (int k = 0; k < 3; ++k) {
      const __m256d mass = _mm256_loadu_pd(m.mass[k] + i);
      // One product serves both matrices, as the two baseline lines multiply the same pair of
      // numbers.
      const __m256d change = _mm256_mul_pd(h, _mm256_loadu_pd(m.transport[k] + i));
      _mm256_storeu_pd(m.implicit[k] + i, _mm256_sub_pd(mass, change));
      _mm256_storeu_pd(m.explicit_[k] + i, _mm256_add_pd(mass, change));
    }
  StepDiagonalsBaseline(m, half, i, n);
}

// Vector form of FrameStepRowsBaseline, four rows at a time with k running over the lower, middle
// and upper entries. The constants are spread over the lanes once, before the loop.
__attribute__((target("avx2"))) void FrameStepRowsAvx2(const LammFrameStepRows& m, const double* x,
                                                       int first, int last) {
  const __m256d h = _mm256_set1_pd(m.h), scale = _mm256_set1_pd(m.scale);
  const __m256d d0 = _mm256_set1_pd(m.d0), d1 = _mm256_set1_pd(m.d1);
  int i = first;
  for (; i + 3 <= last; i += 4) {
    // This zero is replaced by the first term at k = 0, not added to it: 0 + (-0) is +0, while the
    // baseline sum of three negative zeros stays -0.
    __m256d sum = _mm256_setzero_pd();
    for (int k = 0; k < 3; ++k) {
      const __m256d mass = _mm256_loadu_pd(m.mass[k] + i);
      const __m256d diffusion = _mm256_loadu_pd(m.diffusion[k] + i);
      const __m256d frame = _mm256_loadu_pd(m.frameTerm[k] + i);
      const __m256d later = _mm256_add_pd(_mm256_mul_pd(d1, diffusion), frame);
      _mm256_storeu_pd(m.implicit[k] + i, _mm256_add_pd(mass, _mm256_mul_pd(h, later)));
      const __m256d earlier = _mm256_add_pd(_mm256_mul_pd(d0, diffusion), frame);
      const __m256d r = _mm256_mul_pd(scale, _mm256_sub_pd(mass, _mm256_mul_pd(h, earlier)));
      // k shifts the load so that the lower entry meets x[i - 1], the middle x[i] and the upper
      // x[i + 1].
      const __m256d term = _mm256_mul_pd(r, _mm256_loadu_pd(x + i - 1 + k));
      // The baseline's order: (left + middle) + right.
      sum = k == 0 ? term : _mm256_add_pd(sum, term);
    }
    _mm256_storeu_pd(m.rhs + i, sum);
  }
  // The remainder runs in baseline code, which is not inlined here: the
  // upper halves of the vector registers are cleared first, as on any return
  // from wide code, or every later baseline instruction pays for them.
  _mm256_zeroupper();
  FrameStepRowsBaseline(m, x, i, last);
}

// From the top down, where the solver expects a low mean first.
__attribute__((target("avx2"))) bool MeanOfThreeBelowAvx2(const double* c, int low, int high,
                                                          double level) {
  const __m256d three = _mm256_set1_pd(3.0), limit = _mm256_set1_pd(level);
  int i = high - 3;  // nodes i..i+3
  // With low = 3 and high = 12, the blocks 9..12 and 5..8 are tested, then i = 1 ends the loop and
  // nodes 3..4 remain. Stopping below low also keeps the loads at or above c[low - 2].
  for (; i >= low; i -= 4) {
    const __m256d sum =
        _mm256_add_pd(_mm256_add_pd(_mm256_loadu_pd(c + i), _mm256_loadu_pd(c + i - 1)),
                      _mm256_loadu_pd(c + i - 2));
    // One set bit is enough: the caller learns that some node is below the level, not which one.
    if (_mm256_movemask_pd(_mm256_cmp_pd(_mm256_div_pd(sum, three), limit, _CMP_LT_OQ)) != 0)
      return true;
  }
  // i has moved one block too far down, so i + 3 is the highest node not yet tested; below low it
  // makes an empty range and the answer is false.
  return MeanOfThreeBelowBaseline(c, low, i + 3, level);
}

// Combines two blocks of four before testing, so there is one branch for eight nodes. The up to
// seven nodes left go through the baseline loop.
__attribute__((target("avx2"))) bool BlownUpAvx2(const double* x, int n) {
  const __m256d limit = _mm256_set1_pd(1e100), sign = _mm256_set1_pd(-0.0);
  int i = 1;
  for (; i + 7 <= n; i += 8) {
    // Not (|x| <= 1e100), true for a value that is not a number.
    const __m256d a =
        _mm256_cmp_pd(_mm256_andnot_pd(sign, _mm256_loadu_pd(x + i)), limit, _CMP_NLE_UQ);
    const __m256d b =
        _mm256_cmp_pd(_mm256_andnot_pd(sign, _mm256_loadu_pd(x + i + 4)), limit, _CMP_NLE_UQ);
    if (_mm256_movemask_pd(_mm256_or_pd(a, b)) != 0) return true;
  }
  return BlownUpBaseline(x, i, n);
}

// ---- AVX-512: eight lanes. ----

// max(v, m) as std::max(m, v). The unmasked intrinsic of this compiler
// starts from an undefined register, which its own uninitialised-value
// warning then reports; all lanes selected gives the same instruction.
__attribute__((target("avx512f"))) __m512d MaxOf8(__m512d v, __m512d m) {
  return _mm512_maskz_max_pd(0xFF, v, m);
}

// The largest lane of running maxima that hold numbers of at least +0 only,
// so that any order of reduction gives the same value.
__attribute__((target("avx512f"))) double LargestLane8(__m512d m) {
  // Aligned to 64 bytes, as the aligned store of a full register requires.
  alignas(64) double lanes[8];
  _mm512_store_pd(lanes, m);
  double largest = lanes[0];
  for (int k = 1; k < 8; ++k) largest = std::max(largest, lanes[k]);
  return largest;
}

template <bool Dark>
__attribute__((target("avx512f"))) __m512d LoadProfile8(KernelProfile<Dark> v, int i) {
  if constexpr (Dark)
    return _mm512_add_pd(_mm512_loadu_pd(v.c + i), _mm512_loadu_pd(v.dark + i));
  else
    return _mm512_loadu_pd(v.c + i);
}

template <bool Dark>
__attribute__((target("avx512f"))) double LargestValueAvx512(KernelProfile<Dark> v, int first,
                                                             int last) {
  __m512d m0 = _mm512_setzero_pd(), m1 = _mm512_setzero_pd();
  int i = first;
  // The same scheme as in LargestValueAvx2 with blocks twice as wide; at most seven nodes are left
  // for the baseline loop.
  for (; i + 15 <= last; i += 16) {
    m0 = MaxOf8(LoadProfile8(v, i), m0);
    m1 = MaxOf8(LoadProfile8(v, i + 8), m1);
  }
  for (; i + 7 <= last; i += 8) m0 = MaxOf8(LoadProfile8(v, i), m0);
  const double wide = LargestLane8(MaxOf8(m0, m1));
  return std::max(wide, LargestValueBaseline(v, i, last));
}

// Lanes of `lanes` only; a lane left out reads nothing and gives 0.
template <bool Dark>
__attribute__((target("avx512f"))) __m512d LoadProfileLanes8(KernelProfile<Dark> v, int i,
                                                             __mmask8 lanes) {
  if constexpr (Dark)
    return _mm512_add_pd(_mm512_maskz_loadu_pd(lanes, v.c + i),
                         _mm512_maskz_loadu_pd(lanes, v.dark + i));
  else
    return _mm512_maskz_loadu_pd(lanes, v.c + i);
}

// Nodes i..i+7 of `lanes`; a node left out has start value and change 0, so
// it does not count.
template <bool Dark>
__attribute__((target("avx512f"))) __m512d NodeChange8(KernelProfile<Dark> v,
                                                       KernelProfile<Dark> old, int i,
                                                       __m512d floor, __mmask8 lanes) {
  // Follows NodeChange4, with mask registers in place of lane-wide bit patterns. The zeroing move
  // keeps the chosen lanes and clears the rest; the merging move lays new values over those
  // already there.
  const __m512d zero = _mm512_setzero_pd();
  const __m512d start = LoadProfileLanes8(old, i, lanes);
  const __m512d d = _mm512_sub_pd(LoadProfileLanes8(v, i, lanes), start);
  // The same mask serves the shifted loads: lane k reads old at i + k + 1, so the last lane in use
  // reads last + 1 and nothing beyond it.
  const __m512d above = LoadProfileLanes8(old, i + 1, lanes);
  const __m512d below = LoadProfileLanes8(old, i - 1, lanes);
  __m512d neighbour = _mm512_maskz_mov_pd(_mm512_cmp_pd_mask(below, floor, _CMP_GT_OQ), below);
  neighbour = _mm512_mask_mov_pd(neighbour, _mm512_cmp_pd_mask(above, floor, _CMP_GT_OQ), above);
  __m512d denominator = _mm512_maskz_mov_pd(_mm512_cmp_pd_mask(d, floor, _CMP_GT_OQ), neighbour);
  denominator =
      _mm512_mask_mov_pd(denominator, _mm512_cmp_pd_mask(start, floor, _CMP_GT_OQ), start);
  // A masked-out lane has start value 0 and change 0, so its denominator is 0 and it ends as 0 in
  // the result.
  const __mmask8 counts = _mm512_cmp_pd_mask(denominator, zero, _CMP_GT_OQ);
  const __m512d q =
      _mm512_div_pd(_mm512_abs_pd(d), _mm512_mask_mov_pd(_mm512_set1_pd(1.0), counts, denominator));
  return _mm512_maskz_mov_pd(counts, q);
}

template <bool Dark>
__attribute__((target("avx512f"))) double NodeChangeAvx512(KernelProfile<Dark> v,
                                                           KernelProfile<Dark> old, int i, int last,
                                                           double floor, double e0) {
  // Needs i of at least 2, like the other versions, because the first lane reads old at i - 1.
  const __m512d f = _mm512_set1_pd(floor);
  __m512d e0v = _mm512_setzero_pd(), e1v = _mm512_setzero_pd();
  for (; i + 15 <= last; i += 16) {
    e0v = MaxOf8(NodeChange8(v, old, i, f, 0xFF), e0v);
    e1v = MaxOf8(NodeChange8(v, old, i + 8, f, 0xFF), e1v);
  }
  // The last up to 15 nodes: a divide for eight costs about what two scalar
  // ones do.
  for (; i <= last; i += 8) {
    // With 11 nodes left this loop runs twice, for 8 and then 3 nodes. The step of 8 may carry i
    // past last, which just ends the loop.
    const int count = std::min(last - i + 1, 8);
    // Sets the lowest count bits: 3 nodes give 8 - 1 = 7, binary 111. For 8 nodes, 256 - 1 = 255
    // selects every lane; the shift is done in unsigned int, which has room for 256.
    const auto lanes = static_cast<__mmask8>((1u << count) - 1u);
    e0v = MaxOf8(NodeChange8(v, old, i, f, lanes), e0v);
  }
  // No baseline tail follows, so the maximum carried in is joined here.
  return std::max(e0, LargestLane8(MaxOf8(e0v, e1v)));
}

__attribute__((target("avx512f"))) void TridiagonalRowsAvx512(const double* lower,
                                                              const double* diag,
                                                              const double* upper, const double* x,
                                                              double* y, int first, int last) {
  int i = first;
  for (; i + 7 <= last; i += 8) {
    const __m512d left = _mm512_mul_pd(_mm512_loadu_pd(lower + i), _mm512_loadu_pd(x + i - 1));
    const __m512d middle = _mm512_mul_pd(_mm512_loadu_pd(diag + i), _mm512_loadu_pd(x + i));
    const __m512d right = _mm512_mul_pd(_mm512_loadu_pd(upper + i), _mm512_loadu_pd(x + i + 1));
    // Same grouping as in the baseline, (left + middle) + right, to keep the last bits equal.
    _mm512_storeu_pd(y + i, _mm512_add_pd(_mm512_add_pd(left, middle), right));
  }
  TridiagonalRowsBaseline(lower, diag, upper, x, y, i, last);
}

__attribute__((target("avx512f"))) void StepDiagonalsAvx512(const LammStepDiagonals& m, double half,
                                                            int n) {
  const __m512d h = _mm512_set1_pd(half);
  int i = 1;
  for (; i + 7 <= n; i += 8)
    for (int k = 0; k < 3; ++k) {
      const __m512d mass = _mm512_loadu_pd(m.mass[k] + i);
      const __m512d change = _mm512_mul_pd(h, _mm512_loadu_pd(m.transport[k] + i));
      _mm512_storeu_pd(m.implicit[k] + i, _mm512_sub_pd(mass, change));
      _mm512_storeu_pd(m.explicit_[k] + i, _mm512_add_pd(mass, change));
    }
  // i is now the first row not yet written; up to seven rows follow here.
  StepDiagonalsBaseline(m, half, i, n);
}

__attribute__((target("avx512f"))) void FrameStepRowsAvx512(const LammFrameStepRows& m,
                                                            const double* x, int first, int last) {
  const __m512d h = _mm512_set1_pd(m.h), scale = _mm512_set1_pd(m.scale);
  const __m512d d0 = _mm512_set1_pd(m.d0), d1 = _mm512_set1_pd(m.d1);
  int i = first;
  for (; i + 7 <= last; i += 8) {
    // Overwritten by the first term, for the sign of zero, as in FrameStepRowsAvx2.
    __m512d sum = _mm512_setzero_pd();
    for (int k = 0; k < 3; ++k) {
      const __m512d mass = _mm512_loadu_pd(m.mass[k] + i);
      const __m512d diffusion = _mm512_loadu_pd(m.diffusion[k] + i);
      const __m512d frame = _mm512_loadu_pd(m.frameTerm[k] + i);
      const __m512d later = _mm512_add_pd(_mm512_mul_pd(d1, diffusion), frame);
      _mm512_storeu_pd(m.implicit[k] + i, _mm512_add_pd(mass, _mm512_mul_pd(h, later)));
      const __m512d earlier = _mm512_add_pd(_mm512_mul_pd(d0, diffusion), frame);
      const __m512d r = _mm512_mul_pd(scale, _mm512_sub_pd(mass, _mm512_mul_pd(h, earlier)));
      const __m512d term = _mm512_mul_pd(r, _mm512_loadu_pd(x + i - 1 + k));
      // The baseline's order: (left + middle) + right.
      sum = k == 0 ? term : _mm512_add_pd(sum, term);
    }
    _mm512_storeu_pd(m.rhs + i, sum);
  }
  _mm256_zeroupper();  // as in FrameStepRowsAvx2
  FrameStepRowsBaseline(m, x, i, last);
}

__attribute__((target("avx512f"))) bool MeanOfThreeBelowAvx512(const double* c, int low, int high,
                                                               double level) {
  const __m512d three = _mm512_set1_pd(3.0), limit = _mm512_set1_pd(level);
  int i = high - 7;  // nodes i..i+7
  for (; i >= low; i -= 8) {
    const __m512d sum =
        _mm512_add_pd(_mm512_add_pd(_mm512_loadu_pd(c + i), _mm512_loadu_pd(c + i - 1)),
                      _mm512_loadu_pd(c + i - 2));
    if (_mm512_cmp_pd_mask(_mm512_div_pd(sum, three), limit, _CMP_LT_OQ) != 0) return true;
  }
  // With low = 3 and high = 20, the blocks 13..20 and 5..12 are tested and i stops at -3, so i + 7
  // = 4 leaves nodes 3..4.
  return MeanOfThreeBelowBaseline(c, low, i + 7, level);
}

__attribute__((target("avx512f"))) bool BlownUpAvx512(const double* x, int n) {
  const __m512d limit = _mm512_set1_pd(1e100);
  int i = 1;
  for (; i + 15 <= n; i += 16) {
    // The comparison is "not less or equal, or unordered", so a value that is not a number sets
    // its bit, as the negated test does in the baseline.
    const __mmask8 a =
        _mm512_cmp_pd_mask(_mm512_abs_pd(_mm512_loadu_pd(x + i)), limit, _CMP_NLE_UQ);
    const __mmask8 b =
        _mm512_cmp_pd_mask(_mm512_abs_pd(_mm512_loadu_pd(x + i + 8)), limit, _CMP_NLE_UQ);
    if ((a | b) != 0) return true;
  }
  return BlownUpBaseline(x, i, n);
}

// The switch has no default, so a compiler can warn when a new path is added without a case;
// Baseline leaves the switch and runs the loop after it.
template <bool Dark>
double LargestValueOn(KernelProfile<Dark> v, int first, int last) {
  switch (LammPath()) {
    case LammVectorPath::Avx512:
      return LargestValueAvx512(v, first, last);
    case LammVectorPath::Avx2:
      return LargestValueAvx2(v, first, last);
    case LammVectorPath::Baseline:
      break;
  }
  return LargestValueBaseline(v, first, last);
}

// Measures node 1 by itself, with 0 for the missing left neighbour, because the loops would read
// index 0 of the old profile. They then start at node 2 with its quotient as the maximum so far.
// If node 1 was the whole range, they get an empty one and return that quotient.
template <bool Dark>
double NodeChangeOn(KernelProfile<Dark> v, KernelProfile<Dark> old, int first, int last,
                    double floor) {
  double e = 0.0;
  int i = first;
  // The first node of the cell has no left neighbour.
  if (i == 1 && i <= last) e = NodeChangeQuotient(v, old, i++, 0.0, floor);
  switch (LammPath()) {
    case LammVectorPath::Avx512:
      return NodeChangeAvx512(v, old, i, last, floor, e);
    case LammVectorPath::Avx2:
      return NodeChangeAvx2(v, old, i, last, floor, e);
    case LammVectorPath::Baseline:
      break;
  }
  return NodeChangeBaseline(v, old, i, last, floor, e);
}

}  // namespace

LammVectorPath WidestLammVectorPath() {
  return WidestLammPath();
}

LammVectorPath CurrentLammVectorPath() {
  return LammPath();
}

// The enum values rise with vector width, so the minimum caps the request at what the processor
// can run: asking for Avx512 on a processor with only AVX2 stores 1. Without the cap the kernels
// would execute instructions it does not have.
LammVectorPath UseLammVectorPath(LammVectorPath path) {
  // Read before the store, so that a caller can pass it back to restore the path. The path then
  // counts as chosen, since -1 is not put back.
  const LammVectorPath before = LammPath();
  forcedLammPath.store(static_cast<std::int32_t>(std::min(path, WidestLammPath())),
                       std::memory_order_relaxed);
  return before;
}

// The null test is made once here and turned into a template argument, so the loops themselves do
// not test the pointer.
double LammLargestValue(const double* c, const double* dark, int first, int last) {
  if (dark) return LargestValueOn(KernelProfile<true>{c, dark}, first, last);
  return LargestValueOn(KernelProfile<false>{c, nullptr}, first, last);
}

// dark alone decides for both profiles: when it is given, oldDark is read as well and must not be
// null; when it is null, oldDark is ignored.
double LammLargestNodeChange(const double* c, const double* dark, const double* oldC,
                             const double* oldDark, int first, int last, double floor) {
  if (dark)
    return NodeChangeOn(KernelProfile<true>{c, dark}, KernelProfile<true>{oldC, oldDark}, first,
                        last, floor);
  return NodeChangeOn(KernelProfile<false>{c, nullptr}, KernelProfile<false>{oldC, nullptr}, first,
                      last, floor);
}

void LammTridiagonalRows(const double* lower, const double* diag, const double* upper,
                         const double* x, double* y, int first, int last) {
  switch (LammPath()) {
    case LammVectorPath::Avx512:
      TridiagonalRowsAvx512(lower, diag, upper, x, y, first, last);
      return;
    case LammVectorPath::Avx2:
      TridiagonalRowsAvx2(lower, diag, upper, x, y, first, last);
      return;
    case LammVectorPath::Baseline:
      break;
  }
  TridiagonalRowsBaseline(lower, diag, upper, x, y, first, last);
}

// Only the baseline takes the first row as an argument; the wide versions start at row 1
// themselves.
void LammBuildStepDiagonals(const LammStepDiagonals& m, double half, int n) {
  switch (LammPath()) {
    case LammVectorPath::Avx512:
      StepDiagonalsAvx512(m, half, n);
      return;
    case LammVectorPath::Avx2:
      StepDiagonalsAvx2(m, half, n);
      return;
    case LammVectorPath::Baseline:
      break;
  }
  StepDiagonalsBaseline(m, half, 1, n);
}

void LammBuildFrameStepRows(const LammFrameStepRows& m, const double* x, int first, int last) {
  switch (LammPath()) {
    case LammVectorPath::Avx512:
      FrameStepRowsAvx512(m, x, first, last);
      return;
    case LammVectorPath::Avx2:
      FrameStepRowsAvx2(m, x, first, last);
      return;
    case LammVectorPath::Baseline:
      break;
  }
  FrameStepRowsBaseline(m, x, first, last);
}

// The paths visit nodes in blocks of different size and may stop at different places, but the yes
// or no is the same.
bool LammMeanOfThreeBelow(const double* c, int low, int high, double level) {
  switch (LammPath()) {
    case LammVectorPath::Avx512:
      return MeanOfThreeBelowAvx512(c, low, high, level);
    case LammVectorPath::Avx2:
      return MeanOfThreeBelowAvx2(c, low, high, level);
    case LammVectorPath::Baseline:
      break;
  }
  return MeanOfThreeBelowBaseline(c, low, high, level);
}

// For n below 1 each path skips its loops and returns false.
bool LammProfileBlownUp(const double* x, int n) {
  switch (LammPath()) {
    case LammVectorPath::Avx512:
      return BlownUpAvx512(x, n);
    case LammVectorPath::Avx2:
      return BlownUpAvx2(x, n);
    case LammVectorPath::Baseline:
      break;
  }
  return BlownUpBaseline(x, 1, n);
}
