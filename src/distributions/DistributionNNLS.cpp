/*
 * Hands the normal equations to one of two active set solvers and turns the way they end into a
 * result, a report and a usable solution vector. NNLS works on the matrix with the penalty already
 * added, PenalisedNNLS on the plain matrix with the penalty kept apart. Both write into
 * DistSolution and finish in the same routine, which clears it after a failure.
 */
#include "distributions/DistributionNNLS.h"

#include <cassert>

#include "state/ProgramFlags.h"
#include "numerics/LinearSolvers.h"
#include "numerics/PenalisedNonNegative.h"
#include "ui/Boxes.h"

namespace {

// A held amplitude is freed only when the objective falls along it faster
// than this (rounding of the gradient stays well below it).
constexpr double kEntryThreshold = 1e-10;

constexpr int kIterationLimitCode = 1;
constexpr int kNotPositiveDefiniteCode = 2;

}  // namespace

void ReportSolverProblem(const std::string& text, int code) {
  if (RedrawSuppressed) {
    SerialFitErrorCode = code;
    NumericErrorState = code;
    return;
  }
  ErrorBox(text);
}

namespace {

// A solved x is returned untouched. Any end other than Solved or PassLimit counts as a matrix that
// is not positive definite.
NnlsResult ReportNnlsEnd(ActiveSetEnd end, double* x, int n) {
  if (end == ActiveSetEnd::Solved) return NnlsResult::Solved;
  const NnlsResult result =
      end == ActiveSetEnd::PassLimit ? NnlsResult::IterationLimit : NnlsResult::NotPositiveDefinite;
  if (result == NnlsResult::IterationLimit)
    ReportSolverProblem("max #iteration exceeded in NNLS", kIterationLimitCode);
  else
    ReportSolverProblem("matrix not positive definite in NNLS", kNotPositiveDefiniteCode);
  for (int i = 1; i <= n; ++i) x[i] = 0.0;
  return result;
}

}  // namespace

NnlsResult NNLS(NormalEquationArrays& neq, int n, long long passLimit) {
  assert(n >= 1 && n <= neq.Size);
  double* x = neq.DistSolution.data();
  // Widened before multiplying: n = 50000 gives 2.5e9, beyond a 32-bit int.
  const long long limit = passLimit > 0 ? passLimit : static_cast<long long>(n) * n;
  // RegularizedMatrix has to be filled before this call, even when no penalty is wanted.
  const ActiveSetEnd end = NonNegativeActiveSet(
      n, neq.NnlsPassiveSet.data(), x, neq.NnlsGradient.data(), neq.NormalVector.data(),
      neq.RegularizedMatrix.get(), neq.NnlsReducedVector.data(), neq.NnlsReducedMatrix.get(),
      neq.NnlsTrialSolution.data(), neq.NnlsReducedSolution.data(), neq.NnlsCholeskyDiagonal.data(),
      kEntryThreshold, true, limit, nullptr);
  return ReportNnlsEnd(end, x, n);
}

NnlsResult PenalisedNNLS(NormalEquationArrays& neq, int n, double alpha,
                         const OneBasedMatrix<double>& penalty,
                         const OneBasedMatrix<double>& nullBasis, int nullCount) {
  assert(n >= 1 && n <= neq.Size);
  // The problem only borrows pointers, so neq, penalty and nullBasis must outlive the solve.
  PenalisedProblem problem;
  problem.n = n;
  problem.a = ReadRows(neq.NormalMatrix);
  problem.b = neq.NormalVector.data();
  problem.penalty = penalty.get();
  problem.alpha = alpha;
  problem.nullBasis = nullCount > 0 ? nullBasis.get() : nullptr;
  problem.nullCount = nullCount;
  double* x = neq.DistSolution.data();
  const ActiveSetEnd end =
      PenalisedNonNegativeSolve(problem, x, kEntryThreshold, static_cast<long long>(n) * n);
  return ReportNnlsEnd(end, x, n);
}
