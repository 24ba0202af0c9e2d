#pragma once
// The Lamm solvers' loops over independent nodes (the fixed grid's, and the
// rows of a moving-frame step), with paths for wider vectors (AVX2, AVX-512)
// chosen once per process from what the processor supports, so that one
// program serves every x86-64 machine.
//
// Every path computes each value with the operations of the baseline loop in
// the same order (no fused multiply-adds, no reassociated sums; maxima are
// order-free), so results are bit for bit those of the baseline on any
// processor and with any number of threads. The recurrences of the
// tridiagonal elimination stay scalar: one system offers no independent
// work to spread across vector lanes.
//
// Arrays are one-based as in the solver; outputs must not overlap inputs.

#include <cstdint>

enum class LammVectorPath : std::int32_t { Baseline = 0, Avx2 = 1, Avx512 = 2 };

// The widest path this processor supports.
LammVectorPath WidestLammVectorPath();

// The path the kernels take: the widest, unless UseLammVectorPath chose
// another.
LammVectorPath CurrentLammVectorPath();

// Makes the kernels take `path`, or the widest supported path narrower than
// it; returns the path taken before. For tests and benchmarks that compare
// the paths; it is process-wide, so call it while no solver runs.
LammVectorPath UseLammVectorPath(LammVectorPath path);

// The largest of 0 and v_i over i = first..last, v_i = c[i] (+ dark[i] when
// dark is not null). Values that are not numbers are passed over.
double LammLargestValue(const double* c, const double* dark, int first, int last);

// The largest relative change |v_i - o_i| / o_i of nodes first..last over a
// step (v from c and dark, o from oldC and oldDark as above), nodes whose
// start value o_i is at most floor left out: a node that rose from at most
// the floor by more than the floor is measured against o_{i+1}, else o_{i-1},
// whichever is above the floor first (node 1 has no left neighbour); 0 when
// no node counts.
double LammLargestNodeChange(const double* c, const double* dark, const double* oldC,
                             const double* oldDark, int first, int last, double floor);

// y[i] = lower[i] x[i-1] + diag[i] x[i] + upper[i] x[i+1] for the inner rows
// i = first..last (x is read at first-1..last+1).
void LammTridiagonalRows(const double* lower, const double* diag, const double* upper,
                         const double* x, double* y, int first, int last);

// The three diagonals (lower, diagonal, upper) of a Crank-Nicolson step's
// matrices M -+ half B over rows 1..n: implicit = M - half B and
// explicit = M + half B, from mass M and transport B.
struct LammStepDiagonals {
  const double* mass[3];
  const double* transport[3];
  double* implicit[3];
  double* explicit_[3];
};
void LammBuildStepDiagonals(const LammStepDiagonals& m, double half, int n);

// Rows of a moving-frame step from the frame's mass M, diffusion K and frame
// term V (lower, diagonal, upper each): the implicit rows
// M + h (d1 K + V) into implicit, and the right-hand side
// scale (M - h (d0 K + V)) x into rhs, for rows first..last (x is read at
// first-1..last+1).
struct LammFrameStepRows {
  const double* mass[3];
  const double* diffusion[3];
  const double* frameTerm[3];
  double* implicit[3];
  double* rhs;
  double h, scale, d0, d1;
};
void LammBuildFrameStepRows(const LammFrameStepRows& m, const double* x, int first, int last);

// Whether the mean (c[i] + c[i-1] + c[i-2]) / 3 of some node i of low..high
// (low >= 3) is below level.
bool LammMeanOfThreeBelow(const double* c, int low, int high, double level);

// Whether a value of x[1..n] is beyond +-1e100 or not a number.
bool LammProfileBlownUp(const double* x, int n);
