#pragma once
// Non-negative least squares with a strong quadratic penalty: the x ≥ 0
// that minimises x'(A + alpha·P)x − 2b'x, where P is positive
// semi-definite with a null space known in closed form (the smoothness
// penalties: straight lines for second differences, parabolas for third).
//
// Once alpha·P outweighs A by many orders, the sum A + alpha·P no longer
// holds A's digits, and a solver of that sum answers with noise. Here the
// sum is never formed along the null space: each free system is written
// in coordinates split into the null space of the penalty on the free
// variables (solved with A alone, to full precision) and the rest (where
// alpha·P rules, and rounding of A is harmless), and the gradient takes the
// penalty only from the solution's part outside the null space. The
// solutions stay exact to rounding up to alpha·P some 1e25 times A, and tend
// to the best non-negative distribution in the null space as alpha grows.

#include "numerics/LinearSolvers.h"

struct PenalisedProblem {
  int n = 0;
  const double* const* a = nullptr;        // A: rows and columns 1..n, symmetric
  const double* b = nullptr;               // 1..n
  const double* const* penalty = nullptr;  // P: rows and columns 1..n, symmetric
  double alpha = 0.0;
  // Columns 1..nullCount of rows 1..n: a basis of vectors v with P·v = 0
  // (exactly, up to the rounding of P's entries). Null directions left out
  // are solved as any other, with the precision of the plain sum.
  const double* const* nullBasis = nullptr;
  int nullCount = 0;
};

// The active-set method of NonNegativeActiveSet on the problem: x[1..n]
// receives the solution on Solved (otherwise the iterate where it stopped).
// A held variable enters when the objective falls along it faster than
// entryThreshold; passLimit > 0 ends after that many outer passes.
ActiveSetEnd PenalisedNonNegativeSolve(const PenalisedProblem& problem, double* x,
                                       double entryThreshold, long long passLimit);
