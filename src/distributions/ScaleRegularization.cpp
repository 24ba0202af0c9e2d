#include "distributions/ScaleRegularization.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "state/DistributionResultRecords.h"
#include "state/DistributionSettingsRecords.h"
#include "state/ProgramFlags.h"
#include "data/LoadMessages.h"
#include "distributions/DistributionNNLS.h"
#include "numerics/RootFinders.h"
#include "numerics/Statistics.h"
#include "platform/Platform.h"
#include "state/ComputationAbort.h"
#include "ui/Boxes.h"

namespace {

constexpr float kFailedSolve = 1e10f;
// The alpha scan starts far below any useful alpha and moves by a factor e.
constexpr float kScanStart = -16.118095651f;  // ln(1e-7)
constexpr int kEqualValuesLimit = 10;
// A bracket is found within a few dozen steps; a scan that wanders between
// points whose values never cross zero is given up after this many.
constexpr int kScanStepLimit = 400;
constexpr double kTP3WeightThreshold = 0.1;
// The root search's last resort, near the resolution of a float ln alpha.
constexpr float kFineLnAlphaTolerance = 1e-5f;

void ShowPlainMessage(const std::string& text) {
  platform::Current().ShowMessageBox(
      {nullptr, text, "", platform::BoxIcon::None, platform::BoxButtons::Ok});
}

void ZeroAmplitudes(NormalEquationArrays& neq, int n) {
  for (int i = 1; i <= n; ++i) neq.DistSolution[i] = 0.0;
}

void ReportTrial(const RegularizationContext& context, const RegularizationOutcome& outcome,
                 float ratio) {
  if (context.MonteCarloRunning || !context.Progress) return;
  if (context.Pvalue < 1.0f) {
    const double p =
        1.0 - FProbability(ratio, outcome.RegularizationDof, outcome.RegularizationDof);
    context.Progress(FormatText("Scaling regularization alpha=%f, P = %f (please wait...)",
                                outcome.RegularizationAlpha, p));
  } else {
    context.Progress(FormatText("Scaling regularization alpha=%f, ratio = %f (please wait...)",
                                outcome.RegularizationAlpha, static_cast<double>(ratio)));
  }
}

// Finds ln alpha values on both sides of the target by steps of 1 from
// far below. False when the chi-square stops changing with alpha (or the
// scan wanders without a crossing): the last solve then stands.
bool BracketTarget(const std::function<float(float)>& f, float& a, float& b) {
  float fa = f(a);
  b = a + 1.0f;
  float fb = f(b);
  float step = 1.0f;
  int equal = 0;
  for (int steps = 0; fa * fb > 0.0f; ++steps) {
    if (steps >= kScanStepLimit) return false;
    a = b;
    fa = fb;
    b = a + step;
    fb = f(b);
    equal = fa == fb ? equal + 1 : 0;
    if (equal >= kEqualValuesLimit) return false;
    // Moving away from the target: start again from the better point in the
    // other direction.
    if ((fa > 0.0f && fb > fa) || (fa < 0.0f && fb < fa)) {
      std::swap(a, b);
      std::swap(fa, fb);
      step = -step;
    }
  }
  return true;
}

// The chi-square ratio rises with alpha towards that of the smoothest
// distribution the penalty allows (its null space: a straight line for the
// second derivative, a parabola for the third), which no alpha exceeds. It
// need not rise steadily: features the data fix weakly are smoothed at
// small alpha, those they fix strongly only at alphas many factors e
// larger, and between the two the ratio can stand still over a long
// stretch. So a stretch where more smoothing changes little is no end:
// while the ratio at the start lies below the target the scan walks up by
// steps of 1 in ln alpha over the whole range in which the solves keep
// their digits, until it crosses the target (true, a and b around it). It
// ends without a crossing (false, a at the highest ratio met: the
// smoothest distribution reachable) at the top of that range, at a solve
// that fails, or where the ratio falls: in exact arithmetic it never
// falls, so a fall beyond the rounding of chi-square shows that the
// penalty has drowned the normal matrix's digits, and every ratio beyond
// is noise (it jumps by factors and the solves begin to fail). The ratios
// are compared as doubles: a float difference to a target of 1e7 or more
// tells no two of them apart.
struct RatioAt {
  float lnAlpha;
  double ratio;  // chi-square over its minimum; NaN when the solve failed
};

struct AlphaWalkRange {
  float top;        // ln alpha beyond which the solves lose their digits
  double roundoff;  // the rounding of a ratio (absolute)
};

// A fall of the ratio counts from this share of its excess over 1, or
// from the rounding of chi-square where that is larger: the solves' own
// rounding moves a ratio on a flat stretch by less.
constexpr double kFallShare = 1e-9;

bool BracketTargetOrSmoothest(const std::function<RatioAt(float)>& solve, double target,
                              const AlphaWalkRange& range, float& a, float& b) {
  RatioAt low = solve(a);
  if (!(low.ratio < target)) {
    // At or above the target from the start: the walk of both directions.
    return BracketTarget(
        [&](float x) {
          const double ratio = solve(x).ratio;
          return std::isfinite(ratio) ? static_cast<float>(ratio - target) : kFailedSolve;
        },
        a, b);
  }
  RatioAt best = low;
  for (int steps = 0; steps < kScanStepLimit && low.lnAlpha < range.top; ++steps) {
    const RatioAt high = solve(low.lnAlpha + 1.0f);
    if (high.ratio >= target) {
      a = low.lnAlpha;
      b = high.lnAlpha;
      return true;
    }
    if (!std::isfinite(high.ratio)) break;
    const double fall = std::max(range.roundoff, kFallShare * (best.ratio - 1.0));
    if (high.ratio < best.ratio - fall) break;
    if (high.ratio >= best.ratio) best = high;
    low = high;
  }
  a = best.lnAlpha;
  return false;
}

// Chi-square from the normal equations, y'y - 2 x'b + x'Ax, carries the
// rounding of y'y: its ratio to the minimum is known to no better than
// this times y'y over that minimum, and never better than this floor.
constexpr double kChiSquareRounding = 1e-12;
constexpr double kRoundoffFloor = 1e-9;
// Where alpha times the penalty's largest diagonal entry exceeds the normal
// matrix's mean diagonal entry by this factor, the sum of the two keeps no
// more than twelve of the normal matrix's digits, and the solves split off
// the penalty's null space (where the sum would lose them all). Below it
// the solves are those of every other regularised run.
constexpr double kSplitSolveFrom = 1e4;
// The walk goes no further than where that excess reaches this: with the
// null space split off the solves keep their digits at any alpha, and by
// here the ratio has settled at the smoothest distribution's to ten digits
// on the problems tried (the bundled example to 1e-11 at 1e19). Without a
// null space in closed form every solve takes the plain sum, whose digits
// go at the second bound: there the ratio had settled to within a few parts
// in 1e5 on the problems tried, and its noise set in one to three factors e
// beyond.
constexpr double kSplitPenaltyDominance = 1e20;
constexpr double kPenaltyDominance = 1e14;

// How many times alpha times the penalty's largest diagonal entry exceeds
// the normal matrix's mean diagonal entry, with RegularizedMatrix holding
// the sum at that alpha.
double PenaltyDominance(const NormalEquationArrays& neq, int n) {
  double largest = 0.0, trace = 0.0;
  for (int i = 1; i <= n; ++i) {
    const double a0 = ReadRows(neq.NormalMatrix)[i][i];
    trace += a0;
    largest = std::max(largest, neq.RegularizedMatrix[i][i] - a0);
  }
  return trace > 0.0 ? largest * n / trace : 0.0;
}

// The ln alpha above which the solves no longer hold the normal matrix's
// digits (RegularizedMatrix is overwritten).
float DigitsKeptUpTo(NormalEquationArrays& neq, const PenaltySetup& penalty, int n,
                     double alphaScale) {
  AddSecondDerivativeMatrix(neq, penalty, 1.0);
  const double unit = PenaltyDominance(neq, n);
  if (!(unit > 0.0)) return static_cast<float>(kLnAlphaCap);
  OneBasedMatrix<double> nullBasis;
  const double bound =
      PenaltyNullSpace(penalty, nullBasis) > 0 ? kSplitPenaltyDominance : kPenaltyDominance;
  const double top = std::log(bound / (unit * alphaScale));
  return static_cast<float>(std::min(top, kLnAlphaCap));
}

// NNLS of the penalised system that RegularizedMatrix holds at alpha.
NnlsResult SolvePenalised(NormalEquationArrays& neq, const PenaltySetup& setup, int n,
                          double alpha) {
  if (PenaltyDominance(neq, n) > kSplitSolveFrom) {
    OneBasedMatrix<double> nullBasis, penalty;
    const int k = PenaltyNullSpace(setup, nullBasis);
    if (k > 0) {
      PenaltyMatrix(setup, penalty);
      return PenalisedNNLS(neq, n, alpha, penalty, nullBasis, k);
    }
  }
  return NNLS(neq, n);
}

float TraceOf(const NormalEquationArrays& neq, int n) {
  float trace = 0.0f;
  for (int i = 1; i <= n; ++i) trace += static_cast<float>(ReadRows(neq.NormalMatrix)[i][i]);
  return trace;
}

// One complete search with the penalty of the given setup.
RegularizationOutcome ScaleOnce(NormalEquationArrays& neq, const RegularizationContext& context) {
  const int n = context.UnknownCount;
  RegularizationOutcome outcome;
  AddSecondDerivativeMatrix(neq, context.Penalty, 0.0);
  if (NNLS(neq, n) != NnlsResult::Solved) {
    ZeroAmplitudes(neq, n);
    outcome.SolveFailed = true;
    return outcome;
  }
  outcome.ChiSquareMin = outcome.ResultChiSquare = ChiSquareFromNormalEquations(neq, n);

  const float p = context.Pvalue;
  if (p <= 0.5f || p == 1.0f || n < 4) {
    ShowNoRegularizationNotice(context);
    return outcome;
  }
  if (context.InNonlinearSearch && !context.FinalEvaluation && !context.MonteCarloRunning)
    return outcome;

  outcome.RegularizationDof = RegularizationDegreesOfFreedom(context);
  // Without degrees of freedom or residuals there is no chi-square increase
  // to aim at.
  if ((p < 1.0f && outcome.RegularizationDof <= 0.0) || !(outcome.ChiSquareMin > 0.0))
    return outcome;
  outcome.TargetChiSquareRatio = TargetRatioForContext(context, outcome.RegularizationDof);

  outcome.AlphaScale = static_cast<double>(TraceOf(neq, n)) / (6 * n - 12);
  if (outcome.AlphaScale == 0.0) return outcome;
  const float tolerance =
      (outcome.TargetChiSquareRatio - 1.0f) * static_cast<float>(kRatioTolerance);

  outcome.Regularized = true;
  // The user's stop ends the scan at its next trial: from then on every
  // trial answers at once without a solve (the scan of a run in the window;
  // the Monte Carlo replicas and a fit's evaluations have checks of their
  // own).
  const bool stoppable = !context.MonteCarloRunning && !context.InNonlinearSearch;
  const auto stopped = [&] {
    if (!stoppable || outcome.Interrupted) return outcome.Interrupted;
    // Keys are read only on the thread of the window that shows the scan.
    if (context.Progress && KeyPressed()) ComputationAbort = true;
    outcome.Interrupted = ComputationAbort;
    return outcome.Interrupted;
  };
  const auto f = [&](float lnAlpha) {
    return stopped() ? 0.0f : RegularizeAtAlpha(neq, context, outcome, lnAlpha);
  };
  const auto ratioAt = [&](float lnAlpha) {
    const bool solved = f(lnAlpha) != kFailedSolve && !outcome.Interrupted;
    return RatioAt{lnAlpha, solved ? ChiSquareFromNormalEquations(neq, n) / outcome.ChiSquareMin
                                   : std::nan("")};
  };
  float a = kScanStart, b = 0.0f;
  const AlphaWalkRange range{
      DigitsKeptUpTo(neq, context.Penalty, n, outcome.AlphaScale),
      std::max(kRoundoffFloor, kChiSquareRounding * neq.DataSquareSum / outcome.ChiSquareMin)};
  const bool bracketed =
      BracketTargetOrSmoothest(ratioAt, outcome.TargetChiSquareRatio, range, a, b);
  if (!bracketed && !outcome.Interrupted) {
    // No alpha reaches the ratio asked: the distribution is the smoothest
    // one reachable, not the one the last trial left.
    f(a);
  } else if (!outcome.Interrupted) {
    const auto met = [&] {
      return !outcome.Interrupted &&
             TargetRatioMet(ChiSquareFromNormalEquations(neq, n) / outcome.ChiSquareMin, outcome,
                            p);
    };
    float lnAlpha = zbrentf(f, a, b, tolerance);
    f(lnAlpha);
    if (!outcome.Interrupted && !met()) {
      // The root search ends on the width of its bracket in ln alpha, and
      // where the ratio climbs steeply (a ratio of 1000 climbs by a factor e
      // per step) that width holds far more than the ratio's tolerance: close
      // in until the ratio itself is met.
      lnAlpha = zbrentf(f, a, b, kFineLnAlphaTolerance);
      f(lnAlpha);
    }
    outcome.RootFound = met();
  }
  if (outcome.Interrupted) ComputationAbort = true;
  outcome.ResultChiSquare = ChiSquareFromNormalEquations(neq, n);
  return outcome;
}

}  // namespace

double ChiSquareFromNormalEquations(const NormalEquationArrays& neq, int n) {
  const double* x = neq.DistSolution.data();
  const double* b = neq.NormalVector.data();
  double linear = 0.0, quadratic = 0.0;
  for (int i = 1; i <= n; ++i) {
    if (x[i] == 0.0) continue;
    const double* row = ReadRows(neq.NormalMatrix)[i];
    double ax = 0.0;
    for (int k = 1; k <= n; ++k) ax += row[k] * x[k];
    linear += x[i] * b[i];
    quadratic += x[i] * ax;
  }
  return neq.DataSquareSum - 2.0 * linear + quadratic;
}

bool TargetRatioMet(double reached, const RegularizationOutcome& outcome, float pvalue) {
  const double target = outcome.TargetChiSquareRatio;
  if (std::fabs(reached - target) <= (target - 1.0) * kRatioTolerance) return true;
  if (pvalue >= 1.0f) return false;
  const double dof = outcome.RegularizationDof;
  return std::fabs(1.0 - FProbability(reached, dof, dof) - pvalue) < kConfidenceTolerance;
}

double RegularizationDegreesOfFreedom(const RegularizationContext& context) {
  const double points = context.FitPointCount;
  if (context.TimeCourseSteps > 0) return points * context.TimeCourseSteps;
  const double residuals = context.ResidualCount > 0 ? static_cast<double>(context.ResidualCount)
                                                     : points * context.ScanCount;
  if (context.DlsData) return residuals;
  return residuals - context.UnknownCount;
}

void ShowNoRegularizationNotice(const RegularizationContext& context) {
  if (context.InNonlinearSearch || RedrawSuppressed || context.MonteCarloRunning ||
      !context.InfoAndWizardMessages)
    return;
  ShowPlainMessage("no regularization:  either P < 0.5, P = 1, or to low resolution");
}

std::string RegularizationNotReachedText(const std::string& asker) {
  const RegularizationReachedRecord& r = DistributionResult.LastRegularization;
  if (!r.Searched || r.TargetReached) return {};
  const double p = DistributionSettings.RegularizationPvalue;
  return FormatText("the regularization did not reach the chi-square ratio %.4g that %s %g asks",
                    static_cast<double>(r.TargetRatio), asker.c_str(), p) +
         FormatText(": it ended at the ratio %.4g, and the distribution is the one at that ratio",
                    r.ReachedRatio);
}

float TargetRatioForContext(const RegularizationContext& context, double dof) {
  if (context.Pvalue > 1.0f) {
    if (!RedrawSuppressed) ShowPlainMessage("P > 1 => interpreting P value as chi-square ratio");
    return context.Pvalue;
  }
  return static_cast<float>(FCriticalRatio(context.Pvalue, dof, dof));
}

float RegularizeAtAlpha(NormalEquationArrays& neq, const RegularizationContext& context,
                        RegularizationOutcome& outcome, float lnAlpha) {
  const int n = context.UnknownCount;
  const double x = std::min(static_cast<double>(lnAlpha), kLnAlphaCap);
  outcome.RegularizationAlpha = std::exp(x) * outcome.AlphaScale;
  AddSecondDerivativeMatrix(neq, context.Penalty, outcome.RegularizationAlpha);
  if (SolvePenalised(neq, context.Penalty, n, outcome.RegularizationAlpha) != NnlsResult::Solved) {
    ZeroAmplitudes(neq, n);
    return kFailedSolve;
  }
  const auto chiSquare = static_cast<float>(ChiSquareFromNormalEquations(neq, n));
  const float ratio = chiSquare / static_cast<float>(outcome.ChiSquareMin);
  ReportTrial(context, outcome, ratio);
  return ratio - outcome.TargetChiSquareRatio;
}

bool ComputeTP3Weights(NormalEquationArrays& neq, const PenaltySetup& penalty, int n, double alpha,
                       OneBasedArray<double>& weights) {
  weights.Resize(1, n);
  if (SolvePenalised(neq, penalty, n, alpha) != NnlsResult::Solved) {
    ZeroAmplitudes(neq, n);
    weights.Resize(1, 0);
    return false;
  }
  double largest = 0.0;
  for (int i = 1; i <= n; ++i) largest = std::max(largest, neq.DistSolution[i]);
  const double threshold = kTP3WeightThreshold * largest;
  for (int i = 1; i <= n; ++i) {
    const double x = neq.DistSolution[i];
    weights[i] = x > threshold ? threshold / x : 1.0;
  }
  return true;
}

RegularizationOutcome ScaleRegularization(NormalEquationArrays& neq,
                                          const RegularizationContext& context) {
  assert(context.UnknownCount >= 1 && context.UnknownCount <= neq.Size);
  assert(PenaltyUnknownCount(context.Penalty) == context.UnknownCount);
  const RegularizationOutcome first = ScaleOnce(neq, context);
  const bool weighted =
      context.Penalty.Kind == PenaltyKind::ThirdDerivative && context.Penalty.TP3Weights == nullptr;
  if (!weighted || !first.RootFound || first.Interrupted) return first;

  // Lower the third-derivative penalty on the peaks of the first solution
  // and search again.
  OneBasedArray<double> weights;
  if (!ComputeTP3Weights(neq, context.Penalty, context.UnknownCount, first.RegularizationAlpha,
                         weights))
    return first;
  RegularizationContext second = context;
  second.Penalty.TP3Weights = weights.data();
  const RegularizationOutcome weightedOutcome = ScaleOnce(neq, second);
  if (weightedOutcome.RootFound) return weightedOutcome;
  // The weighted penalty leaves the shape of the first solution unpenalised,
  // so its smoothest distribution can lie below a ratio that the first
  // search met: that ratio is reachable, and the first search's
  // distribution is the one that reaches it.
  RegularizationOutcome plain = first;
  RegularizeAtAlpha(neq, context, plain,
                    static_cast<float>(std::log(first.RegularizationAlpha / first.AlphaScale)));
  plain.ResultChiSquare = ChiSquareFromNormalEquations(neq, context.UnknownCount);
  plain.RootFound =
      TargetRatioMet(plain.ResultChiSquare / plain.ChiSquareMin, plain, context.Pvalue);
  return plain;
}
