#include "models/LevenbergMarquardt.h"

#include <cassert>
#include <cmath>
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <limits>
#include <vector>

#include "state/LoadOptions.h"
#include "state/ProgramFlags.h"
#include "state/ProgramPaths.h"
#include "data/ScanDataSet.h"
#include "models/FitOutcomeChecks.h"
#include "state/FitControl.h"
#include "numerics/Jacobi.h"
#include "numerics/LinearSolvers.h"
#include "platform/ReplacingFile.h"
#include "ui/Boxes.h"

MarquardtWorkArraysRecord MarquardtWork;

namespace {

// Serial-fit problem code of a parameter whose trial value equals its value.
constexpr int ZeroDifferentialProblemCode = 9;

void Diagnostics(const MarquardtProblem& problem, const char* discrete, const char* distribution) {
  const char* text = problem.distributionFit ? distribution : discrete;
  if (DebugLog && text[0] != '\0') DebugLog(problem.window, text);
}

void ReportZeroDifferential() {
  if (RedrawSuppressed)
    SerialFitErrorCode = ZeroDifferentialProblemCode;
  else
    ErrorBox("zero differential in mlcof");
}

// Evaluates the objective at the scaled point a; the lowest value of the
// fit is kept with its point.
float EvaluateScaled(const MarquardtProblem& problem, const double* a, int n) {
  MarquardtWorkArraysRecord& w = MarquardtWork;
  for (int i = 1; i <= n; ++i) w.objectivePoint[i] = static_cast<float>(a[i]);
  UnscaleParameters(w.objectivePoint.data(), n);
  const float value = problem.objective(w.objectivePoint.data());
  ++w.evaluations;
  if (!FitControl.FitAbort && value < w.bestValue) {
    w.bestValue = value;
    for (int i = 1; i <= n; ++i) w.bestPoint[i] = w.objectivePoint[i];
  }
  return value;
}

// Sums the normal equations of the current derivatives and residuals.
void AccumulateNormalEquations(const int* flags, int n, double** alpha, double* beta,
                               double& chisq) {
  MarquardtWorkArraysRecord& w = MarquardtWork;
  const std::size_t points = w.reference.size();
  for (std::size_t k = 0; k < points; ++k) {
    const double r = static_cast<double>(w.data[k]) - w.reference[k];
    for (int i = 1, j = 0; i <= n; ++i) {
      if (!flags[i]) continue;
      ++j;
      const double dj = w.derivatives[static_cast<std::size_t>(i - 1)][k];
      if (dj == 0.0) continue;
      for (int l = 1, m = 0; l <= i; ++l) {
        if (!flags[l]) continue;
        ++m;
        alpha[j][m] += dj * w.derivatives[static_cast<std::size_t>(l - 1)][k];
      }
      beta[j] += r * dj;
    }
    chisq += r * r;
  }
}

// The inverse of the m x m matrix a, column by column, into inverse.
void Invert(double** a, int m, double** inverse) {
  MarquardtWorkArraysRecord& w = MarquardtWork;
  OneBasedArray<double> unit(1, m), column(1, m);
  for (int i = 1; i <= m; ++i) {
    for (int k = 1; k <= m; ++k) unit[k] = k == i ? 1.0 : 0.0;
    CholeskyOrLUSolveD(a, unit.data(), m, column.data(), w.solverScratch.data());
    for (int k = 1; k <= m; ++k) inverse[k][i] = column[k];
  }
}

// The final call: the inverse curvature in scaled units, then the curvature,
// gradient and covariance in physical units (a scaled parameter is the
// physical one divided by its scale).
void FinalCovariance(const int* flags, int n, int m) {
  MarquardtWorkArraysRecord& w = MarquardtWork;
  Invert(w.alpha.get(), m, w.scaledInverse.get());
  OneBasedArray<float> scale(1, m);
  for (int i = 1, j = 0; i <= n; ++i)
    if (flags[i]) scale[++j] = w.ParameterScale[i];
  for (int i = 1; i <= m; ++i) {
    if (scale[i] != 0.0f) w.beta[i] /= scale[i];
    for (int j = 1; j <= m; ++j) {
      if (scale[i] != 0.0f) w.alpha[i][j] /= scale[i];
      if (scale[j] != 0.0f) w.alpha[i][j] /= scale[j];
    }
  }
  Invert(w.alpha.get(), m, w.covariance.get());
}

// The limits of parameter i in the scaled units of the search.
struct ScaledLimits {
  double lower, upper;
};
ScaledLimits ScaledLimitsOf(int i) {
  const MarquardtWorkArraysRecord& w = MarquardtWork;
  const double scale = w.ParameterScale[i];
  if (scale == 0.0) return {w.LowerLimit[i], w.UpperLimit[i]};
  if (scale > 0.0) return {w.LowerLimit[i] / scale, w.UpperLimit[i] / scale};
  return {w.UpperLimit[i] / scale, w.LowerLimit[i] / scale};
}

bool WithinLimits(int i, double value) {
  const ScaledLimits limits = ScaledLimitsOf(i);
  return value >= limits.lower && value <= limits.upper;
}

// The chi-square gain that counts: two noise variances of the noise the
// problem gives (chi-square per point at the end where it gives none). Not
// a share of chi-square: at ordinary noise a thousandth of it was 16-19
// noise variances, and on clean data a share of the signal's span far
// above their noise; either let a fit end "converged" where a search from
// its end still went far down.
double SignificantChiSquareGain(const MarquardtProblem& problem, double chisq) {
  const double points = std::max(MarquardtWork.MarquardtPointCount, 1.0);
  const double variance =
      problem.noise > 0.0 ? problem.noise * problem.noise : std::max(chisq, 0.0) / points;
  return MarquardtSettledGain * variance;
}

// The gains of chi-square the search's own model at the accepted point
// predicts, without an evaluation: of the damped step da (2 beta'da -
// da' alpha da), and of the undamped Gauss-Newton step (beta' alpha^-1
// beta), the parameters at a limit held (infinite where that system has no
// finite solution).
struct PredictedGains {
  double damped, undamped;
};
// The gain beta' alpha^-1 beta of the undamped step of the flagged
// parameters' normal equations, those at a limit held.
double UndampedGain(double** alpha, const double* beta, const double* a, const int* flags, int n) {
  const int m = MarquardtWork.flaggedCount;
  std::vector<bool> held(static_cast<std::size_t>(m) + 1, false);
  for (int j = 1, k = 0; j <= n; ++j) {
    if (!flags[j]) continue;
    const ScaledLimits limits = ScaledLimitsOf(j);
    held[static_cast<std::size_t>(++k)] = a[j] <= limits.lower || a[j] >= limits.upper;
  }
  OneBasedMatrix<double> system(1, m, 1, m);
  OneBasedArray<double> gradient(1, m), step(1, m), scratch(1, m);
  for (int j = 1; j <= m; ++j) {
    const bool heldJ = held[static_cast<std::size_t>(j)];
    gradient[j] = heldJ ? 0.0 : beta[j];
    for (int k = 1; k <= m; ++k)
      system[j][k] = heldJ || held[static_cast<std::size_t>(k)] ? 0.0 : alpha[j][k];
    if (heldJ) system[j][j] = 1.0;
  }
  SolveReducedNormalEquationsD(system.get(), gradient.data(), m, step.data(), scratch.data());
  double gain = 0.0;
  for (int j = 1; j <= m; ++j) gain += gradient[j] * step[j];
  return std::isfinite(gain) ? gain : std::numeric_limits<double>::infinity();
}

PredictedGains PredictedStepGains(const double* a, const int* flags, int n) {
  MarquardtWorkArraysRecord& w = MarquardtWork;
  const int m = w.flaggedCount;
  PredictedGains gains{0.0, 0.0};
  for (int j = 1; j <= m; ++j) {
    double curved = 0.0;
    for (int k = 1; k <= m; ++k) curved += w.alpha[j][k] * w.da[k];
    gains.damped += w.da[j] * (2.0 * w.beta[j] - curved);
  }
  gains.undamped = UndampedGain(w.alpha.get(), w.beta.data(), a, flags, n);
  return gains;
}

// True when every relative step (absolute where the parameter is 0) is
// within MarquardtStepTolerance, and every step of a radial position within
// its own tolerance in cm, and the search's model of the point predicts no
// significant gain for the undamped Gauss-Newton step (or a tenth of one at
// most for the damped step, where the damping has grown because the
// objective did not follow that model): the step is then not taken. A
// relative size alone does not tell a settled search: clean data fix a
// value to far less than 1e-4 of itself (s of one species to 1e-6, a
// baseline of a few fringes and a loading along the valley where they trade
// to 1e-4 of themselves), and a step declined at that size left the fit 5-20
// noise variances above its minimum, called converged.
bool StepConverged(const MarquardtProblem& problem, const double* a, const int* flags, int n) {
  const MarquardtWorkArraysRecord& w = MarquardtWork;
  for (int j = 1, k = 0; j <= n; ++j) {
    if (!flags[j]) continue;
    ++k;
    if (w.PositionTolerance[j] > 0.0) {
      // No finer than the objective can tell: it takes its point in floats.
      const double scale = w.ParameterScale[j] != 0.0f ? w.ParameterScale[j] : 1.0;
      const double tolerance = std::max(
          w.PositionTolerance[j], std::numeric_limits<float>::epsilon() * std::fabs(a[j] * scale));
      if (std::fabs(w.da[k] * scale) > tolerance) return false;
      continue;
    }
    const double change = a[j] != 0.0 ? std::fabs(w.da[k] / a[j]) : std::fabs(w.da[k]);
    if (change > MarquardtStepTolerance) return false;
  }
  const double significant = SignificantChiSquareGain(problem, w.oldChiSquare);
  const PredictedGains gains = PredictedStepGains(a, flags, n);
  return !(gains.undamped > significant) || !(gains.damped > 0.1 * significant);
}

// The difference step of a radial position in the scaled units of the
// search (its scale is the starting value; a position that started at 0 is
// searched unscaled).
double ScaledPositionStep(int i, double step) {
  const float scale = MarquardtWork.ParameterScale[i];
  return scale != 0.0f ? step / scale : step;
}

// atry = a + da, each parameter changed at most MarquardtMaxStepRatio-fold
// (keeping the sign of the proposed value; one that must stay positive
// shrunk at most that much) and held within its limits.
void TrialPoint(const double* a, const int* flags, int n) {
  MarquardtWorkArraysRecord& w = MarquardtWork;
  for (int j = 1, k = 0; j <= n; ++j) {
    if (!flags[j]) continue;
    w.atry[j] = a[j] + w.da[++k];
    if (a[j] != 0.0 && std::fabs(w.atry[j] / a[j]) > MarquardtMaxStepRatio) {
      const bool sameSign = (w.atry[j] > 0.0) == (a[j] > 0.0);
      w.atry[j] = (sameSign ? MarquardtMaxStepRatio : -MarquardtMaxStepRatio) * a[j];
    }
    // A positive value is positive times the sign of its scale in the
    // search's units (a start of 0 searches it unscaled).
    const double sign = w.ParameterScale[j] < 0.0f ? -1.0 : 1.0;
    if (w.Positive[j] && sign * a[j] > 0.0 &&
        sign * w.atry[j] < sign * a[j] / MarquardtMaxStepRatio)
      w.atry[j] = a[j] / MarquardtMaxStepRatio;
    const ScaledLimits limits = ScaledLimitsOf(j);
    w.atry[j] = std::clamp(w.atry[j], limits.lower, limits.upper);
  }
}

// A parameter at a limit whose step points beyond it is held there, and the
// step of the others is solved again with it held: cut off at the limit
// instead, the step kept the others where they fitted best with it beyond
// the limit, and the search ended there, short of the best point within.
void HoldParametersAtTheirLimits(const double* a, const int* flags, int n, double alamda) {
  MarquardtWorkArraysRecord& w = MarquardtWork;
  const int m = w.flaggedCount;
  std::vector<bool> held(static_cast<std::size_t>(m) + 1, false);
  bool any = false;
  for (int j = 1, k = 0; j <= n; ++j) {
    if (!flags[j]) continue;
    ++k;
    const ScaledLimits limits = ScaledLimitsOf(j);
    if ((a[j] >= limits.upper && w.da[k] > 0.0) || (a[j] <= limits.lower && w.da[k] < 0.0))
      held[static_cast<std::size_t>(k)] = any = true;
  }
  if (!any) return;
  OneBasedArray<double> beta(1, m);
  for (int j = 1; j <= m; ++j) {
    const bool heldJ = held[static_cast<std::size_t>(j)];
    beta[j] = heldJ ? 0.0 : w.beta[j];
    for (int k = 1; k <= m; ++k)
      w.covariance[j][k] = heldJ || held[static_cast<std::size_t>(k)] ? 0.0 : w.alpha[j][k];
    w.covariance[j][j] = heldJ ? 1.0 : w.alpha[j][j] * (1.0 + alamda);
  }
  SolveReducedNormalEquationsD(w.covariance.get(), beta.data(), m, w.da.data(),
                               w.solverScratch.data());
}

void ResultPoint(const double* a, float* p, int n) {
  for (int i = 1; i <= n; ++i) p[i] = static_cast<float>(a[i]);
  UnscaleParameters(p, n);
}

}  // namespace

namespace {

std::size_t MarquardtFitPointCount() {
  std::size_t count = 0;
  for (int scan = 1; scan <= ScanDataSet.NFILES; ++scan) {
    const int first = ScanDataSet.ScanFirstFitIndex[scan];
    const int last = ScanDataSet.ScanLastFitIndex[scan];
    if (last >= first) count += static_cast<std::size_t>(last - first + 1);
  }
  return count;
}

// Every scan's values over its fit index range, scans in index order, into
// room of exactly their count: the vectors are kept through a fit (a
// derivative per parameter among them), and growing them point by point
// would leave up to as much again unused behind each.
void TakeMarquardtFitPoints(const ScanArrays& arrays, std::size_t count, std::vector<float>& out) {
  out.clear();
  out.reserve(count);
  for (int scan = 1; scan <= ScanDataSet.NFILES; ++scan) {
    const ScanArray& values = arrays[scan];
    for (int i = ScanDataSet.ScanFirstFitIndex[scan]; i <= ScanDataSet.ScanLastFitIndex[scan]; ++i)
      out.push_back(values[i]);
  }
}

}  // namespace

void ScanFitPoints(std::vector<float>& data, std::vector<float>& model) {
  const std::size_t count = MarquardtFitPointCount();
  TakeMarquardtFitPoints(ScanDataSet.ScanSignal, count, data);
  TakeMarquardtFitPoints(ScanDataSet.ScanModel, count, model);
}

void ScanFitModel(std::vector<float>& model) {
  TakeMarquardtFitPoints(ScanDataSet.ScanModel, MarquardtFitPointCount(), model);
}

double ScanFitChiSquare() {
  double chisq = 0.0;
  for (int scan = 1; scan <= ScanDataSet.NFILES; ++scan) {
    const ScanArray& data = ScanDataSet.ScanSignal[scan];
    const ScanArray& model = ScanDataSet.ScanModel[scan];
    for (int i = ScanDataSet.ScanFirstFitIndex[scan]; i <= ScanDataSet.ScanLastFitIndex[scan];
         ++i) {
      const double r = static_cast<double>(data[i]) - model[i];
      chisq += r * r;
    }
  }
  return chisq;
}

double ScanRadialStep() {
  double span = 0.0;
  int intervals = 0;
  for (int scan = 1; scan <= ScanDataSet.NFILES; ++scan) {
    const int first = ScanDataSet.ScanFirstFitIndex[scan];
    const int last = ScanDataSet.ScanLastFitIndex[scan];
    if (last <= first) continue;
    span += std::fabs(static_cast<double>(ScanDataSet.ScanRadius[scan][last]) -
                      ScanDataSet.ScanRadius[scan][first]);
    intervals += last - first;
  }
  return intervals > 0 ? span / intervals : 0.0;
}

int AllocMarquardtArrays(int n) {
  assert(n >= 1);
  FreeMarquardtArrays();
  MarquardtWorkArraysRecord& w = MarquardtWork;
  w.covariance.Resize(1, n, 1, n);
  w.scaledInverse.Resize(1, n, 1, n);
  w.alpha.Resize(1, n, 1, n);
  for (OneBasedArray<double>* v :
       {&w.solverScratch, &w.atry, &w.beta, &w.da, &w.differencePoint, &w.trial,
        &w.DerivativeStepFactor, &w.DerivativeStepFloor, &w.PositionStep, &w.PositionTolerance,
        &w.LowerLimit, &w.UpperLimit})
    v->Resize(1, n);
  for (int i = 1; i <= n; ++i) {
    w.LowerLimit[i] = -std::numeric_limits<double>::infinity();
    w.UpperLimit[i] = std::numeric_limits<double>::infinity();
  }
  w.Positive.Resize(1, n);
  w.Unread.Resize(1, n);
  for (int i = 1; i <= n; ++i) w.Positive[i] = w.Unread[i] = 0;
  w.objectivePoint.Resize(1, n);
  w.bestPoint.Resize(1, n);
  w.ParameterScale.Resize(1, n);
  w.flags.Resize(1, n);
  w.parameterCount = n;
  w.allocated = true;
  return 1;
}

void FreeMarquardtArrays() {
  if (!MarquardtWork.allocated) return;
  const double alamda = MarquardtWork.alamda;
  const double chisq = MarquardtWork.MarquardtChiSquare;
  const double rmsd = MarquardtWork.MarquardtRmsd;
  const double points = MarquardtWork.MarquardtPointCount;
  MarquardtWork = MarquardtWorkArraysRecord{};
  // The figures of the last fit stay readable for the status display.
  MarquardtWork.alamda = alamda;
  MarquardtWork.MarquardtChiSquare = chisq;
  MarquardtWork.MarquardtRmsd = rmsd;
  MarquardtWork.MarquardtPointCount = points;
}

void UnscaleParameters(float* p, int n) {
  for (int i = 1; i <= n; ++i)
    if (MarquardtWork.ParameterScale[i] != 0.0f) p[i] *= MarquardtWork.ParameterScale[i];
}

void SetDerivativeTrials(int n, const double* a) {
  MarquardtWorkArraysRecord& w = MarquardtWork;
  for (int i = 1; i <= n; ++i) {
    if (w.PositionStep[i] > 0.0) {
      w.trial[i] = a[i] + ScaledPositionStep(i, w.PositionStep[i]);
    } else {
      w.trial[i] = w.DerivativeStepFactor[i] * a[i];
      if (w.trial[i] == 0.0) w.trial[i] = w.DerivativeStepFloor[i];
    }
    // Beyond a limit the model does not change: the difference is taken
    // on the side within it.
    if (!WithinLimits(i, w.trial[i])) w.trial[i] = 2.0 * a[i] - w.trial[i];
  }
}

void SetParameterLimits(int i, double lower, double upper) {
  MarquardtWorkArraysRecord& w = MarquardtWork;
  assert(i >= 1 && i <= w.parameterCount && lower <= upper);
  w.LowerLimit[i] = lower;
  w.UpperLimit[i] = upper;
}

void SetParameterPositive(int i) {
  MarquardtWorkArraysRecord& w = MarquardtWork;
  assert(i >= 1 && i <= w.parameterCount);
  w.Positive[i] = 1;
}

void SetParameterUnread(int i) {
  MarquardtWorkArraysRecord& w = MarquardtWork;
  assert(i >= 1 && i <= w.parameterCount);
  w.Unread[i] = 1;
}

DerivativeStep DiscreteDerivativeStep(int item, bool massInsteadOfD) {
  switch (item) {
    case 0:
      return {1.0005, 0.001};  // a slot of the parameter vector
    case 1:
      return {1.0001, 0.0001};  // partial specific volume
    case 2:
      return {1.001, 0.001};  // excitation cone
    case 3:
      return {1.01, 1e-6};  // Wiener skew
    case 4:
    case 5:
    case 6:
    case 7:
      return {1.001, 0.001};  // kbleach, Alim, drift, convolution
    case 8:
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
      return {1.0001, 0.0001};  // radial magnification, nonlinear coefficient, JO terms
    case 14:
    case 16:
    case 20:
      return {1.001, 0.001};  // buffer signal, buffer s, reference s
    case 15:
    case 19:
      return {1.01, massInsteadOfD ? 10.0 : 0.1};  // buffer, reference D or Mb
    case 17:
      return {1.0001, 0.001};  // meniscus difference
    case 18:
      return {1.01, 0.01};  // concentration ratio
    default:
      assert(false && "floating items are numbered 0 to 20");
      return {1.0005, 0.001};
  }
}

int SetDiscreteDerivativeSteps(const std::vector<int>& floatingItems) {
  MarquardtWorkArraysRecord& w = MarquardtWork;
  const int n = static_cast<int>(floatingItems.size());
  assert(n <= w.parameterCount);
  for (int i = 1; i <= n; ++i) {
    const DerivativeStep step =
        DiscreteDerivativeStep(floatingItems[i - 1], FitControl.MassInsteadOfD);
    w.DerivativeStepFactor[i] = step.factor;
    w.DerivativeStepFloor[i] = step.floor;
  }
  return n;
}

void SetRadialPositionSteps(const std::vector<bool>& positions, double radialStep) {
  MarquardtWorkArraysRecord& w = MarquardtWork;
  const int n = std::min(static_cast<int>(positions.size()), w.parameterCount);
  for (int i = 1; i <= n; ++i) {
    const bool position = positions[static_cast<std::size_t>(i - 1)] && radialStep > 0.0;
    w.PositionStep[i] = position ? MarquardtPositionDifferenceShare * radialStep : 0.0;
    w.PositionTolerance[i] = position ? MarquardtPositionToleranceShare * radialStep : 0.0;
  }
}

namespace {

// Chi-square of the model the last evaluation left, over the fitted points.
double EvaluatedChiSquare(const MarquardtProblem& problem) {
  if (problem.fitChiSquare) return problem.fitChiSquare();
  MarquardtWorkArraysRecord& w = MarquardtWork;
  std::vector<float>&data = w.chiSquareData, &model = w.chiSquareModel;
  problem.fitPoints(data, model);
  double chisq = 0.0;
  for (std::size_t k = 0; k < std::min(data.size(), model.size()); ++k) {
    const double r = static_cast<double>(data[k]) - model[k];
    chisq += r * r;
  }
  return chisq;
}

// The quotients of the accepted point, which the next trial's overwrite.
void KeepAcceptedQuotients() {
  MarquardtWorkArraysRecord& w = MarquardtWork;
  w.acceptedDerivatives = w.derivatives;
  w.acceptedDelta = w.quotientDelta;
  w.acceptedPoint = w.curvaturePoint;
  // The accepted point's models change places with the buffers the next
  // curvature fills.
  std::swap(w.acceptedDifferences, w.curvatureDifferences);
}

// The model a known start's curvature left at the difference point
// differencePoint into model, with its value; false where none is known.
// objectivePoint receives the point as the objective would.
bool KnownDifference(int n, std::vector<float>& model, float& value) {
  MarquardtWorkArraysRecord& w = MarquardtWork;
  if (w.knownDifferences.empty()) return false;
  for (int i = 1; i <= n; ++i) w.objectivePoint[i] = static_cast<float>(w.differencePoint[i]);
  UnscaleParameters(w.objectivePoint.data(), n);
  const float* point = w.objectivePoint.data() + 1;
  for (const MarquardtKnownEnd::Evaluated& known : w.knownDifferences)
    if (known.point.size() == static_cast<std::size_t>(n) &&
        std::equal(known.point.begin(), known.point.end(), point)) {
      model = known.model;
      value = known.value;
      return true;
    }
  return false;
}

// Keeps the trial just evaluated at objectivePoint and declined (its
// chi-square trialChiSquare, infinite without a model).
void KeepDeclinedTrial(int n, double trialChiSquare) {
  MarquardtWorkArraysRecord& w = MarquardtWork;
  w.declinedTrials.push_back(
      {std::vector<float>(w.objectivePoint.data() + 1, w.objectivePoint.data() + 1 + n),
       w.CurvaturePointValue, trialChiSquare});
  w.lastDeclinedAt = w.evaluations;
}

// Whether the trial atry, as the objective would receive it, is the trial
// this search declined last, nothing evaluated since, or one the search
// it started from declined, either no lower than the accepted chi-square:
// the same point is declined again, its value in CurvaturePointValue.
bool RepeatsDeclinedTrial(int n) {
  MarquardtWorkArraysRecord& w = MarquardtWork;
  const bool lastStands = !w.declinedTrials.empty() && w.lastDeclinedAt == w.evaluations;
  if (!lastStands && w.knownTrials.empty()) return false;
  OneBasedArray<float> point(1, n);
  for (int i = 1; i <= n; ++i) point[i] = static_cast<float>(w.atry[i]);
  UnscaleParameters(point.data(), n);
  const auto repeats = [&](const MarquardtKnownEnd::Declined& known) {
    if (known.point.size() != static_cast<std::size_t>(n) || known.chiSquare < w.oldChiSquare ||
        !std::equal(known.point.begin(), known.point.end(), point.data() + 1))
      return false;
    w.CurvaturePointValue = known.value;
    return true;
  };
  if (lastStands && repeats(w.declinedTrials.back())) return true;
  return std::any_of(w.knownTrials.begin(), w.knownTrials.end(), repeats);
}

// Evaluates the difference point; true when the objective has no model
// there. The check's points are kept with their chi-square (infinite
// without a model) for the probe that follows it.
bool EvaluatedWithoutModel(const MarquardtProblem& problem, int n) {
  MarquardtWorkArraysRecord& w = MarquardtWork;
  w.differenceValue = EvaluateScaled(problem, w.differencePoint.data(), n);
  const bool failed = EvaluationFailed(w.differenceValue);
  if (FitControl.FitAbort) return failed;
  if (w.recordCheckedPoints)
    w.checkedPoints.push_back(
        {std::vector<float>(w.objectivePoint.data() + 1, w.objectivePoint.data() + 1 + n),
         failed ? std::numeric_limits<double>::infinity() : EvaluatedChiSquare(problem)});
  return failed;
}

}  // namespace

namespace {

// What the curvature finds of its point: nothing yet; the objective's last
// evaluation (its value in CurvaturePointValue); or the data and model the
// last curvature read there, still in data and reference (the difference
// points leave theirs in buffers of their own).
enum class PointModel { Unevaluated, JustEvaluated, ResidualsKept };

// mlcof at a; only the difference points are evaluated where the point's
// model is known (PointModel).
void CurvatureAt(const MarquardtProblem& problem, const double* a, const int* flags, int n,
                 double** alpha, double* beta, double& chisq, PointModel point) {
  MarquardtWorkArraysRecord& w = MarquardtWork;
  Diagnostics(problem, "", "\nEntering Contimlcof");
  int m = 0;
  for (int i = 1; i <= n; ++i)
    if (flags[i]) ++m;
  for (int j = 1; j <= m; ++j) {
    for (int k = 1; k <= j; ++k) alpha[j][k] = 0.0;
    beta[j] = 0.0;
  }
  chisq = 0.0;

  if (point == PointModel::Unevaluated) w.CurvaturePointValue = EvaluateScaled(problem, a, n);
  if (point != PointModel::ResidualsKept && EvaluationFailed(w.CurvaturePointValue)) {
    // No model at this point: the arrays hold nothing of it, and no step
    // may be taken there.
    if (!FitControl.FitAbort) chisq = std::numeric_limits<double>::infinity();
    return;
  }
  if (point != PointModel::ResidualsKept) problem.fitPoints(w.data, w.reference);
  const std::size_t points = w.reference.size();
  w.MarquardtPointCount = static_cast<double>(points);
  Diagnostics(problem, "", "\nContimlcof simulated and ref is set");

  SetDerivativeTrials(n, a);
  w.quotientDelta.assign(static_cast<std::size_t>(n), 0.0);
  w.curvaturePoint.assign(a + 1, a + 1 + n);
  w.curvatureDifferences.resize(static_cast<std::size_t>(n));
  for (MarquardtKnownEnd::Evaluated& difference : w.curvatureDifferences) difference.point.clear();
  w.derivatives.resize(static_cast<std::size_t>(n));
  for (std::vector<float>& column : w.derivatives) column.assign(points, 0.0f);
  for (int i = 1; i <= n; ++i) {
    if (!flags[i]) continue;
    if (problem.progress) problem.progress(static_cast<float>(i) / static_cast<float>(n));
    for (int k = 1; k <= n; ++k) w.differencePoint[k] = a[k];
    w.differencePoint[i] = w.trial[i];
    double delta = w.trial[i] - a[i];
    if (delta == 0.0) {
      ReportZeroDifferential();
      continue;
    }
    if (w.Unread[i]) {
      // The column of a value the model does not read is zeros, as its
      // evaluation would find them.
      w.quotientDelta[static_cast<std::size_t>(i - 1)] = delta;
      continue;
    }
    std::vector<float>& derivative = w.derivatives[static_cast<std::size_t>(i - 1)];
    // The model at the difference point is kept beside the parameter's
    // column, which its difference quotients fill. One the known start's
    // curvature solved is taken as it left the model there.
    MarquardtKnownEnd::Evaluated& difference =
        w.curvatureDifferences[static_cast<std::size_t>(i - 1)];
    std::vector<float>& model = difference.model;
    float value = 0.0f;
    if (!w.centralQuotients && !w.recordCheckedPoints && KnownDifference(n, model, value)) {
      if (value < w.bestValue) {
        w.bestValue = value;
        for (int k = 1; k <= n; ++k) w.bestPoint[k] = w.objectivePoint[k];
      }
    } else {
      bool failed = EvaluatedWithoutModel(problem, n);
      if (FitControl.FitAbort) return;
      if (failed) {
        // The model cannot be computed on this side of the point: the
        // quotient is taken on the other side.
        w.differencePoint[i] = a[i] - delta;
        delta = -delta;
        failed = EvaluatedWithoutModel(problem, n);
        if (FitControl.FitAbort) return;
      }
      // Neither side has a model: the parameter is held in this step.
      if (failed) continue;
      if (problem.fitModel) {
        problem.fitModel(model);
      } else {
        std::vector<float> differenceData;
        problem.fitPoints(differenceData, model);
      }
      value = w.differenceValue;
    }
    if (!w.centralQuotients) {
      difference.point.assign(w.objectivePoint.data() + 1, w.objectivePoint.data() + 1 + n);
      difference.value = value;
    }
    std::size_t computed = std::min(points, model.size());
    if (w.centralQuotients) {
      // The other side too, where it has a model: the quotient across both
      // is the slope at the point itself.
      w.differencePoint[i] = a[i] - delta;
      const bool otherFailed = EvaluatedWithoutModel(problem, n);
      if (FitControl.FitAbort) return;
      if (!otherFailed) {
        std::vector<float>& other = w.otherSideModel;
        if (problem.fitModel) {
          problem.fitModel(other);
        } else {
          std::vector<float> otherData;
          problem.fitPoints(otherData, other);
        }
        computed = std::min(computed, other.size());
        for (std::size_t k = 0; k < computed; ++k)
          derivative[k] =
              static_cast<float>((static_cast<double>(model[k]) - other[k]) / (2.0 * delta));
        for (std::size_t k = computed; k < std::min(points, model.size()); ++k)
          derivative[k] = model[k];
        continue;
      }
    }
    w.quotientDelta[static_cast<std::size_t>(i - 1)] = delta;
    for (std::size_t k = 0; k < computed; ++k)
      derivative[k] = static_cast<float>((model[k] - w.reference[k]) / delta);
  }
  Diagnostics(problem, "", ", partial derivative done");

  AccumulateNormalEquations(flags, n, alpha, beta, chisq);
  Diagnostics(problem, "", ", sosq done");
  for (int j = 2; j <= m; ++j)
    for (int k = 1; k < j; ++k) alpha[k][j] = alpha[j][k];
  w.MarquardtRmsd = points > 0 ? std::sqrt(chisq / static_cast<double>(points)) : 0.0;
  Diagnostics(problem, "", " --> Contimlcof done.");
}

}  // namespace

void mlcof(const MarquardtProblem& problem, const double* a, const int* flags, int n,
           double** alpha, double* beta, double& chisq) {
  CurvatureAt(problem, a, flags, n, alpha, beta, chisq, PointModel::Unevaluated);
}

void mlmin(const MarquardtProblem& problem, double* a, const int* flags, int n, double& chisq,
           double& alamda) {
  MarquardtWorkArraysRecord& w = MarquardtWork;
  Diagnostics(problem, "\nEnter mlmin", "\nEntering Contimlmin");
  FitControl.EvaluationCount = 0;
  auto countFlags = [&] {
    w.flaggedCount = 0;
    for (int j = 1; j <= n; ++j)
      if (flags[j]) ++w.flaggedCount;
  };
  if (alamda < 0.0) {
    countFlags();
    alamda = 0.01;
    const bool evaluated = w.startModelStands, kept = w.startResidualsKept;
    w.startModelStands = w.startResidualsKept = false;
    CurvatureAt(problem, a, flags, n, w.alpha.get(), w.beta.data(), chisq,
                kept        ? PointModel::ResidualsKept
                : evaluated ? PointModel::JustEvaluated
                            : PointModel::Unevaluated);
    if (FitControl.FitAbort) {
      Diagnostics(problem, "", " --> JUMPOUT");
      return;
    }
    w.oldChiSquare = chisq;
    for (int j = 1; j <= n; ++j) w.atry[j] = a[j];
    KeepAcceptedQuotients();
  }
  if (alamda == 0.0) countFlags();
  const int m = w.flaggedCount;
  for (int j = 1; j <= m; ++j) {
    for (int k = 1; k <= m; ++k) w.covariance[j][k] = w.alpha[j][k];
    w.covariance[j][j] = w.alpha[j][j] * (1.0 + alamda);
  }
  if (alamda == 0.0) {
    FinalCovariance(flags, n, m);
    Diagnostics(problem, "", " --> *alamda=0 out");
    return;
  }

  // A singular damped system still yields a step vector; the search goes on.
  SolveReducedNormalEquationsD(w.covariance.get(), w.beta.data(), m, w.da.data(),
                               w.solverScratch.data());
  HoldParametersAtTheirLimits(a, flags, n, alamda);
  w.MarquardtStepConverged = StepConverged(problem, a, flags, n);
  if (w.MarquardtStepConverged) {
    Diagnostics(problem, "", " --> *alambda=0 out or bpdaTooSmall");
    return;
  }
  TrialPoint(a, flags, n);
  // A trial is judged on its chi-square alone, and the difference points
  // around it are evaluated only once it is taken: a declined step costs
  // one evaluation, not one per parameter more (at a minimum whose wider
  // quotients predict a gain that no step realises, the declined steps of
  // the end check were most of its cost).
  bool lower = false;
  if (!RepeatsDeclinedTrial(n)) {
    w.CurvaturePointValue = EvaluateScaled(problem, w.atry.data(), n);
    if (FitControl.FitAbort) {
      Diagnostics(problem, "", " --> JUMPOUT");
      return;
    }
    const double trialChiSquare = EvaluationFailed(w.CurvaturePointValue)
                                      ? std::numeric_limits<double>::infinity()
                                      : EvaluatedChiSquare(problem);
    lower = trialChiSquare < w.oldChiSquare;
    if (!lower) KeepDeclinedTrial(n, trialChiSquare);
  }
  if (lower) {
    CurvatureAt(problem, w.atry.data(), flags, n, w.covariance.get(), w.da.data(), chisq,
                PointModel::JustEvaluated);
    if (FitControl.FitAbort) {
      Diagnostics(problem, "", " --> JUMPOUT");
      return;
    }
  }
  if (lower && chisq < w.oldChiSquare) {
    alamda *= 0.1;
    w.oldChiSquare = chisq;
    for (int j = 1; j <= m; ++j) {
      for (int k = 1; k <= m; ++k) w.alpha[j][k] = w.covariance[j][k];
      w.beta[j] = w.da[j];
    }
    for (int j = 1; j <= n; ++j)
      if (flags[j]) a[j] = w.atry[j];
    KeepAcceptedQuotients();
  } else {
    alamda *= 10.0;
    chisq = w.oldChiSquare;
  }
  Diagnostics(problem, " --> done.", " --> Contimlmin done.");
}

namespace {

void ShowStepPoint(const MarquardtProblem& problem, const double* a, int n) {
  if (!problem.afterStep || !MarquardtWork.stepPace.Due()) return;
  const MarquardtWorkArraysRecord& w = MarquardtWork;
  OneBasedArray<float> point(1, n);
  ResultPoint(a, point.data(), n);
  const double points = w.MarquardtPointCount;
  problem.afterStep(point.data(), points > 0.0 ? std::sqrt(w.MarquardtChiSquare / points) : 0.0);
}

// The classical search from the accepted point a (mlmin initialised): steps
// until the second small step, the first small step after a declined
// converged one, or MarquardtMaxIterations steps. False when interrupted.
bool MarquardtSearch(const MarquardtProblem& problem, double* a, int n) {
  MarquardtWorkArraysRecord& w = MarquardtWork;
  bool smallStepSeen = false;
  for (int step = 0; step < MarquardtMaxIterations && !FitControl.FitAbort; ++step) {
    ++FitControl.OptimizerStep;
    const double oldAlamda = w.alamda, oldChiSquare = w.MarquardtChiSquare;
    mlmin(problem, a, w.flags.data(), n, w.MarquardtChiSquare, w.alamda);
    if (w.MarquardtStepConverged) smallStepSeen = true;
    if (FitControl.FitAbort) break;
    ShowStepPoint(problem, a, n);
    const double chisq = w.MarquardtChiSquare;
    const bool accepted = chisq < oldChiSquare && w.alamda <= oldAlamda;
    const bool small =
        accepted && ((oldChiSquare - chisq) / oldChiSquare < MarquardtChiSquareTolerance ||
                     chisq < MarquardtChiSquareFloor);
    if (small) {
      if (problem.afterSmallStep) problem.afterSmallStep();
      if (smallStepSeen) return true;
      smallStepSeen = true;
    }
  }
  return !FitControl.FitAbort;
}

// A fresh search from a: the damping back at its start, the curvature
// computed anew.
bool FreshMarquardtSearch(const MarquardtProblem& problem, double* a, int n,
                          bool endModelKept = false) {
  MarquardtWorkArraysRecord& w = MarquardtWork;
  w.alamda = -1.0;
  w.startResidualsKept = endModelKept;
  mlmin(problem, a, w.flags.data(), n, w.MarquardtChiSquare, w.alamda);
  if (FitControl.FitAbort) return false;
  return MarquardtSearch(problem, a, n);
}

enum class MarquardtCheckResult { Holds, Improved, Interrupted };

// The curvature the check's first evaluation took at the end a (scaled
// units, every parameter flagged) into EndCurvature, per relative change
// of each parameter. A parameter of scale s stands at a = p / s, so d/d ln p
// is a d/da; one searched unscaled (started at 0) has a = p; one at 0 is
// taken per absolute change, d/dp = (1/s) d/da.
void KeepEndCurvature(const double* a, int n) {
  MarquardtWorkArraysRecord& w = MarquardtWork;
  const double points = w.MarquardtPointCount;
  if (!std::isfinite(w.MarquardtChiSquare) || !(points > 0.0) || w.flaggedCount != n) return;
  OneBasedArray<double> factor(1, n);
  for (int i = 1; i <= n; ++i) {
    const double scale = w.ParameterScale[i];
    factor[i] = a[i] != 0.0 ? a[i] : scale != 0.0 ? 1.0 / scale : 1.0;
  }
  w.EndCurvature.Resize(1, n, 1, n);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) w.EndCurvature[i][j] = w.alpha[i][j] * factor[i] * factor[j];
  w.EndNoiseVariance = w.MarquardtChiSquare / points;
  w.EndCurvatureKnown = true;
}

// The gain of the undamped Gauss-Newton step at a with the one-sided
// quotients of two widths taken there (narrow, of the table's steps, and
// the present curvature's) combined so that their first-order error
// cancels: a one-sided quotient of width h is the slope at h/2 from the
// point, off by h/2 times the model's second derivative. Against residuals
// that are no noise (a model missing the shape of clean data) that error
// turns the gradient of chi-square: c(s) fits of f/f0 and the meniscus at
// noise 1e-4 ended where every damped step rose, "converged" 7-110 noise
// variances above what the simplex reached from there.
double ExtrapolatedUndampedGain(const std::vector<std::vector<float>>& narrow,
                                const std::vector<double>& narrowDelta, const double* a, int n) {
  const MarquardtWorkArraysRecord& w = MarquardtWork;
  const int m = w.flaggedCount;
  const std::size_t points = w.reference.size();
  if (m < 1 || narrow.size() != w.derivatives.size() || m != n) return 0.0;
  std::vector<std::vector<double>> slope(static_cast<std::size_t>(n));
  for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
    const double h = narrowDelta[i], wide = w.quotientDelta[i];
    if (h == 0.0 || wide == 0.0 || h == wide || narrow[i].size() != points ||
        w.derivatives[i].size() != points)
      return 0.0;
    slope[i].resize(points);
    for (std::size_t k = 0; k < points; ++k)
      slope[i][k] = (wide * narrow[i][k] - h * w.derivatives[i][k]) / (wide - h);
  }
  OneBasedMatrix<double> alpha(1, m, 1, m);
  OneBasedArray<double> beta(1, m);
  for (int j = 1; j <= m; ++j) {
    beta[j] = 0.0;
    for (int l = 1; l <= m; ++l) alpha[j][l] = 0.0;
  }
  for (std::size_t k = 0; k < points; ++k) {
    const double r = static_cast<double>(w.data[k]) - w.reference[k];
    for (int j = 1; j <= m; ++j) {
      const double dj = slope[static_cast<std::size_t>(j - 1)][k];
      beta[j] += r * dj;
      for (int l = 1; l <= j; ++l) alpha[j][l] += dj * slope[static_cast<std::size_t>(l - 1)][k];
    }
  }
  for (int j = 1; j <= m; ++j)
    for (int l = j + 1; l <= m; ++l) alpha[j][l] = alpha[l][j];
  return UndampedGain(alpha.get(), beta.data(), a, w.flags.data(), n);
}

// The check of an end point: a search from a whose difference quotients
// span MarquardtCheckStepWidening times the table's steps. An objective that
// is uneven on the scale of the table's steps (the rmsd of a distribution
// fit changes its slope where the set of species in use changes) holds a
// search in a dip that wider quotients see through. When the check finds no
// significant gain, a, chi-square, the curvature and the gradient are put
// back as the search left them, so a fit at its minimum keeps its result.
MarquardtCheckResult CheckWithWiderQuotients(const MarquardtProblem& problem, double* a, int n) {
  MarquardtWorkArraysRecord& w = MarquardtWork;
  const int m = w.flaggedCount;
  OneBasedArray<double> keptA(1, n), keptBeta(1, std::max(m, 1));
  OneBasedMatrix<double> keptAlpha(1, std::max(m, 1), 1, std::max(m, 1));
  for (int i = 1; i <= n; ++i) keptA[i] = a[i];
  for (int j = 1; j <= m; ++j) {
    keptBeta[j] = w.beta[j];
    for (int k = 1; k <= m; ++k) keptAlpha[j][k] = w.alpha[j][k];
  }
  const double keptChiSquare = w.MarquardtChiSquare;
  OneBasedArray<double> factor(1, n), floor(1, n), position(1, n);
  for (int i = 1; i <= n; ++i) {
    factor[i] = w.DerivativeStepFactor[i];
    floor[i] = w.DerivativeStepFloor[i];
    position[i] = w.PositionStep[i];
    w.DerivativeStepFactor[i] = 1.0 + MarquardtCheckStepWidening * (factor[i] - 1.0);
    w.DerivativeStepFloor[i] = MarquardtCheckStepWidening * floor[i];
    w.PositionStep[i] = MarquardtCheckStepWidening * position[i];
  }
  w.checkedPoints.clear();
  w.recordCheckedPoints = w.ProbeReusesCheck;
  // The table's quotients, where the search took its last curvature at a.
  std::vector<std::vector<float>> narrow;
  std::vector<double> narrowDelta;
  if (!w.centralQuotients &&
      std::equal(a + 1, a + 1 + n, w.acceptedPoint.begin(), w.acceptedPoint.end())) {
    narrow = w.acceptedDerivatives;
    narrowDelta = w.acceptedDelta;
  }
  // mlmin's start, its curvature taken here so that the two widths meet.
  // Where the search's last curvature was taken at this end, the end's data
  // and model stand from it: the end is not solved again for them (an
  // evaluation of the model, a tenth of a discrete fit near its data).
  w.flaggedCount = 0;
  for (int j = 1; j <= n; ++j)
    if (w.flags[j]) ++w.flaggedCount;
  w.alamda = 0.01;
  const bool endModelKept =
      std::equal(a + 1, a + 1 + n, w.curvaturePoint.begin(), w.curvaturePoint.end());
  CurvatureAt(problem, a, w.flags.data(), n, w.alpha.get(), w.beta.data(), w.MarquardtChiSquare,
              endModelKept ? PointModel::ResidualsKept : PointModel::Unevaluated);
  bool finished = !FitControl.FitAbort;
  bool search = finished;
  if (finished) {
    w.oldChiSquare = w.MarquardtChiSquare;
    for (int j = 1; j <= n; ++j) w.atry[j] = a[j];
    w.OneSidedQuotientsMislead =
        !narrow.empty() &&
        ExtrapolatedUndampedGain(narrow, narrowDelta, a, n) >
            MarquardtQuotientDisagreement * SignificantChiSquareGain(problem, w.MarquardtChiSquare);
    // Where one-sided quotients of either width mislead and a search that
    // asks no model judges the end (MarquardtProblem::modelFreeJudgeFollows),
    // a search on the wider ones is not run: the end goes on with quotients
    // across the point, then to that judge, whatever it would find. On c(s)
    // fits at low noise and without noise it cost 11 evaluations and gained
    // less than a noise variance.
    search = !(w.OneSidedQuotientsMislead && problem.modelFreeJudgeFollows);
    // The judge then starts from the wider quotients' curvature at the end:
    // from the one across the point at the table's width, the simplex of a
    // c(s) fit at noise 1e-4 took 46 evaluations more.
    if (!search) KeepEndCurvature(a, n);
  }
  if (search) {
    mlmin(problem, a, w.flags.data(), n, w.MarquardtChiSquare, w.alamda);
    finished = !FitControl.FitAbort;
  }
  if (search && finished) {
    KeepEndCurvature(a, n);
    finished = MarquardtSearch(problem, a, n);
  }
  w.recordCheckedPoints = false;
  for (int i = 1; i <= n; ++i) {
    w.DerivativeStepFactor[i] = factor[i];
    w.DerivativeStepFloor[i] = floor[i];
    w.PositionStep[i] = position[i];
  }
  if (!finished) return MarquardtCheckResult::Interrupted;
  if (w.MarquardtChiSquare < keptChiSquare - SignificantChiSquareGain(problem, keptChiSquare))
    return MarquardtCheckResult::Improved;
  for (int i = 1; i <= n; ++i) a[i] = keptA[i];
  for (int j = 1; j <= m; ++j) {
    w.beta[j] = keptBeta[j];
    for (int k = 1; k <= m; ++k) w.alpha[j][k] = keptAlpha[j][k];
  }
  w.MarquardtChiSquare = w.oldChiSquare = keptChiSquare;
  return MarquardtCheckResult::Holds;
}

// Chi-square at the scaled point a, taken from the check's points where it
// evaluated this very point (as the objective sees it), else evaluated.
double ProbeChiSquare(const MarquardtProblem& problem, const double* a, int n) {
  MarquardtWorkArraysRecord& w = MarquardtWork;
  if (!w.checkedPoints.empty()) {
    for (int i = 1; i <= n; ++i) w.objectivePoint[i] = static_cast<float>(a[i]);
    UnscaleParameters(w.objectivePoint.data(), n);
    const float* point = w.objectivePoint.data() + 1;
    for (const MarquardtWorkArraysRecord::CheckedPoint& known : w.checkedPoints)
      if (std::equal(known.point.begin(), known.point.end(), point)) return known.chiSquare;
  }
  const float value = EvaluateScaled(problem, a, n);
  if (FitControl.FitAbort) return 0.0;
  if (EvaluationFailed(value)) return std::numeric_limits<double>::infinity();
  return EvaluatedChiSquare(problem);
}

// The probe of an end the wider quotients confirmed: each parameter moved
// to either side by the wider quotients' step, and on a side that gains,
// by twice that, four times and so on while it gains. When the lowest
// chi-square found is significantly below the end's, a moves there
// (Improved); otherwise a and everything of the search stay.
MarquardtCheckResult ProbeBothSides(const MarquardtProblem& problem, double* a, int n) {
  MarquardtWorkArraysRecord& w = MarquardtWork;
  const double endChiSquare = w.MarquardtChiSquare;
  double best = endChiSquare;
  OneBasedArray<double> bestA(1, n), trial(1, n);
  for (int i = 1; i <= n; ++i) bestA[i] = a[i];
  for (int i = 1; i <= n; ++i) {
    // The wider quotients' trial value; a parameter without a difference
    // (its trial value is its value) stays, as in the search. A radial
    // position is moved by its own wider step, as in the check.
    double step = 0.0;
    if (w.PositionStep[i] > 0.0) {
      step = ScaledPositionStep(i, MarquardtCheckStepWidening * w.PositionStep[i]);
    } else {
      double wider = (1.0 + MarquardtCheckStepWidening * (w.DerivativeStepFactor[i] - 1.0)) * a[i];
      if (wider == 0.0) wider = MarquardtCheckStepWidening * w.DerivativeStepFloor[i];
      step = wider - a[i];
    }
    if (step == 0.0 || w.Unread[i]) continue;
    for (const double side : {-1.0, 1.0}) {
      double sideBest = endChiSquare;
      for (int doubling = 0; doubling <= MarquardtProbeDoublings; ++doubling) {
        for (int k = 1; k <= n; ++k) trial[k] = a[k];
        trial[i] = a[i] + side * std::ldexp(step, doubling);
        if (!WithinLimits(i, trial[i])) break;
        const double chisq = ProbeChiSquare(problem, trial.data(), n);
        if (FitControl.FitAbort) return MarquardtCheckResult::Interrupted;
        if (!(chisq < sideBest)) break;
        sideBest = chisq;
        if (chisq < best) {
          best = chisq;
          for (int k = 1; k <= n; ++k) bestA[k] = trial[k];
        }
      }
    }
  }
  if (!(best < endChiSquare - SignificantChiSquareGain(problem, endChiSquare)))
    return MarquardtCheckResult::Holds;
  for (int i = 1; i <= n; ++i) a[i] = bestA[i];
  return MarquardtCheckResult::Improved;
}

// The probe of an end far from its data along the direction its curvature
// (EndCurvature, per relative change) determines least: the end moved by
// the shares MarquardtValleyProbeShares of that unit direction in relative
// change of each value, on both sides, and then by doubling while each
// point is the lowest of its side; a point beyond the limits, or a wall of
// MarquardtValleyWall significant gains above the end, ends a side. Far
// from the data the searches stopped in a valley of several values where
// steps along each value alone, at the quotients' width, all climbed: a
// search from such an end reached the data, tens of thousands of noise
// variances lower. When the lowest chi-square found is significantly below
// the end's, a moves there (Improved); otherwise everything stays.
MarquardtCheckResult ProbeAlongTheValley(const MarquardtProblem& problem, double* a, int n) {
  const MarquardtWorkArraysRecord& w = MarquardtWork;
  const double endChiSquare = w.MarquardtChiSquare;
  const double points = w.MarquardtPointCount;
  if (!(problem.farRmsd > 0.0) || !w.EndCurvatureKnown || n < 1 || !(points > 0.0) ||
      !(std::sqrt(endChiSquare / points) > problem.farRmsd))
    return MarquardtCheckResult::Holds;
  // The direction is sought among the values the model reads: one it does
  // not read has no curvature at all, and its own line would be the least
  // determined, every point on it the end's chi-square again.
  std::vector<int> read;
  for (int i = 1; i <= n; ++i)
    if (!w.Unread[i]) read.push_back(i);
  const int r = static_cast<int>(read.size());
  if (r < 1) return MarquardtCheckResult::Holds;
  const auto valueAt = [&read](int k) { return read[static_cast<std::size_t>(k - 1)]; };
  OneBasedMatrix<double> curvature(1, r, 1, r), vectors(1, r, 1, r);
  OneBasedArray<double> values(1, r), factor(1, n), trial(1, n), bestA(1, n);
  for (int k = 1; k <= r; ++k)
    for (int l = 1; l <= r; ++l) {
      curvature[k][l] = w.EndCurvature[valueAt(k)][valueAt(l)];
      if (!std::isfinite(curvature[k][l])) return MarquardtCheckResult::Holds;
    }
  int rotations = 0;
  djacobi(curvature.get(), r, values.data(), vectors.get(), rotations);
  dsorteig(values.data(), vectors.get(), r);
  // The curvature's units, as KeepEndCurvature took them.
  for (int i = 1; i <= n; ++i) {
    const double scale = w.ParameterScale[i];
    factor[i] = a[i] != 0.0 ? a[i] : scale != 0.0 ? 1.0 / scale : 1.0;
    bestA[i] = a[i];
  }
  const double significant = SignificantChiSquareGain(problem, endChiSquare);
  const double wall = endChiSquare + MarquardtValleyWall * significant;
  double best = endChiSquare;
  constexpr int shares = static_cast<int>(std::size(MarquardtValleyProbeShares));
  for (const double side : {-1.0, 1.0}) {
    double sideBest = endChiSquare;
    for (int k = 0; k < shares + MarquardtProbeDoublings; ++k) {
      const double share = k < shares
                               ? MarquardtValleyProbeShares[k]
                               : std::ldexp(MarquardtValleyProbeShares[shares - 1], k - shares + 1);
      bool within = true;
      for (int i = 1; i <= n; ++i) trial[i] = a[i];
      for (int j = 1; j <= r && within; ++j) {
        const int i = valueAt(j);
        trial[i] = a[i] + side * share * vectors[j][r] * factor[i];
        within = WithinLimits(i, trial[i]) && (!w.Positive[i] || trial[i] * a[i] > 0.0);
      }
      if (!within) break;
      const double chisq = ProbeChiSquare(problem, trial.data(), n);
      if (FitControl.FitAbort) return MarquardtCheckResult::Interrupted;
      if (!(chisq < wall)) break;
      const bool lowest = chisq < sideBest;
      if (lowest) sideBest = chisq;
      if (chisq < best) {
        best = chisq;
        for (int i = 1; i <= n; ++i) bestA[i] = trial[i];
      }
      if (k >= shares - 1 && !lowest) break;
    }
  }
  if (!(best < endChiSquare - significant)) return MarquardtCheckResult::Holds;
  for (int i = 1; i <= n; ++i) a[i] = bestA[i];
  return MarquardtCheckResult::Improved;
}

// The lowest point the search evaluated, where its chi-square lies
// significantly below the end the checks confirmed: a difference point or a
// check's trial that gained what no step from the end took. The fit would
// end there (MarquardtProblem::endAtBestEvaluated), at a point no check has
// judged; in a long curved valley such points lay up to 68 noise variances
// below the end, and a search from them went on down by thousands. The
// search goes on from it instead (Improved); otherwise everything stays.
// Its chi-square is the objective's rmsd squared times the points, known
// without an evaluation; the rmsd comes as a float, so the gain must clear
// that rounding too (a few parts in 1e7 of chi-square) before it counts.
MarquardtCheckResult GoOnFromLowerEvaluatedPoint(const MarquardtProblem& problem, double* a,
                                                 int n) {
  const MarquardtWorkArraysRecord& w = MarquardtWork;
  const double endChiSquare = w.MarquardtChiSquare;
  const double rmsd = w.bestValue;
  const double bestChiSquare = w.MarquardtPointCount * rmsd * rmsd;
  const double rounding = 4.0 * std::numeric_limits<float>::epsilon() * bestChiSquare;
  if (!std::isfinite(bestChiSquare) ||
      !(bestChiSquare + rounding < endChiSquare - SignificantChiSquareGain(problem, endChiSquare)))
    return MarquardtCheckResult::Holds;
  for (int i = 1; i <= n; ++i) {
    const double scale = w.ParameterScale[i];
    a[i] = scale != 0.0 ? w.bestPoint[i] / scale : w.bestPoint[i];
  }
  return MarquardtCheckResult::Improved;
}

// The searches work on the parameters divided by their starting values, so
// every parameter starts at 1 (0 stays 0) and all float; p's values become
// the scale that ResultPoint multiplies back.
void StartScaledPoint(const float* p, int n, double* a) {
  MarquardtWorkArraysRecord& w = MarquardtWork;
  for (int i = 1; i <= n; ++i) {
    w.ParameterScale[i] = p[i];
    a[i] = p[i] != 0.0f ? 1.0 : 0.0;
    w.flags[i] = 1;
  }
}

// The problem's known start where it is p[1..n] itself; else none.
const MarquardtKnownEnd* KnownStartAt(const MarquardtProblem& problem, const float* p, int n) {
  const MarquardtKnownEnd* known = problem.knownStart;
  if (!known || known->point.size() != static_cast<std::size_t>(n) + 1 ||
      !std::equal(p + 1, p + n + 1, known->point.begin() + 1))
    return nullptr;
  return known;
}

// Whether the search ended at the known start whose checks held, at the
// chi-square they held at, with nothing evaluated lower than it: the same
// end as the checks judged, on the same evaluations.
bool EndsAtCheckedStart(const MarquardtKnownEnd* known, const double* a, int n) {
  const MarquardtWorkArraysRecord& w = MarquardtWork;
  if (!known || !known->checked || w.centralQuotients || w.MarquardtChiSquare != known->chiSquare ||
      w.bestValue < known->value)
    return false;
  OneBasedArray<float> point(1, n);
  ResultPoint(a, point.data(), n);
  return std::equal(point.data() + 1, point.data() + 1 + n, known->point.begin() + 1);
}

}  // namespace

bool MarquardtMinimize(const MarquardtProblem& problem, float* p, int n) {
  MarquardtWorkArraysRecord& w = MarquardtWork;
  assert(w.allocated && n == w.parameterCount);
  OneBasedArray<double> a(1, n);
  StartScaledPoint(p, n, a.data());
  FitControl.OptimizerStep = 0;
  FitControl.FitRunning = true;
  w.MarquardtChiSquare = 0.0;
  w.SearchConverged = true;
  w.NotConvergedReason.clear();
  w.alamda = -1.0;
  w.bestValue = std::numeric_limits<float>::infinity();
  w.stepPace = LiveDisplayPace{};
  w.checkedPoints.clear();
  // The residuals a curvature kept are another objective's, or another
  // discretisation's.
  w.curvaturePoint.clear();
  w.EndCurvatureKnown = false;
  w.centralQuotients = w.OneSidedQuotientsMislead = w.QuotientsDisagreed = false;

  w.LastEnd = MarquardtKnownEnd{};
  w.declinedTrials.clear();
  w.knownTrials.clear();
  const MarquardtKnownEnd* known = KnownStartAt(problem, p, n);
  if (known && known->modelStands) {
    // The first curvature takes the evaluation that left the model there,
    // and the models its difference points left.
    w.startModelStands = true;
    w.knownDifferences = known->differences;
    w.knownTrials = known->declined;
    w.CurvaturePointValue = known->value;
    if (known->value < w.bestValue) {
      w.bestValue = known->value;
      for (int i = 1; i <= n; ++i) w.bestPoint[i] = p[i];
    }
  }
  mlmin(problem, a.data(), w.flags.data(), n, w.MarquardtChiSquare, w.alamda);
  w.startModelStands = false;
  w.knownDifferences.clear();
  // The trials of the search it started from count only for the objective
  // that search judged: the same chi-square at the same start.
  if (known && w.MarquardtChiSquare != known->chiSquare) w.knownTrials.clear();
  if (!FitControl.FitAbort && !std::isfinite(w.MarquardtChiSquare)) {
    // No model at the start: there is nothing to search from. The fit ends
    // there, evaluated once more, and its caller finds no model.
    ResultPoint(a.data(), p, n);
    FitControl.FitRunning = false;
    w.centralQuotients = false;
    w.SearchConverged = false;
    w.NotConvergedReason = "the model could not be computed at the start values";
    problem.objective(p);
    return true;
  }
  if (!FitControl.FitAbort && problem.afterSmallStep) {
    problem.afterSmallStep();
    w.stepPace.Due();  // the start was shown: the first step waits its turn
  }
  bool finished = !FitControl.FitAbort && MarquardtSearch(problem, a.data(), n);
  // Each end is checked with wider difference quotients, and an end they
  // confirm is probed on both sides; a check or probe that finds a
  // significantly lower chi-square is gone on from with the table's steps.
  // The checks of an end they held at before (knownStart) are not repeated;
  // nor, where the caller judges an end whose quotients disagreed by a
  // search that asks no model, those of the search across the point.
  bool checked = finished && EndsAtCheckedStart(known, a.data(), n);
  for (int check = 1; finished && !checked; ++check) {
    MarquardtCheckResult result = CheckWithWiderQuotients(problem, a.data(), n);
    if (result == MarquardtCheckResult::Holds && w.OneSidedQuotientsMislead) {
      // One-sided quotients of either width cannot be trusted here: the
      // search goes on from the end with quotients across the point.
      w.centralQuotients = w.QuotientsDisagreed = true;
      result = MarquardtCheckResult::Improved;
    }
    if (result == MarquardtCheckResult::Holds) result = ProbeBothSides(problem, a.data(), n);
    if (result == MarquardtCheckResult::Holds) result = ProbeAlongTheValley(problem, a.data(), n);
    if (result == MarquardtCheckResult::Holds && problem.endAtBestEvaluated)
      result = GoOnFromLowerEvaluatedPoint(problem, a.data(), n);
    if (result == MarquardtCheckResult::Interrupted) finished = false;
    checked = result == MarquardtCheckResult::Holds && !w.centralQuotients;
    if (result != MarquardtCheckResult::Improved) break;
    if (check > MarquardtCheckRounds) {
      w.SearchConverged = false;
      w.NotConvergedReason =
          "the rmsd was still falling after " + std::to_string(MarquardtCheckRounds) + " restarts";
      break;
    }
    // Where the check took no search of its own, its curvature stands at
    // the end with the end's model, which the search across the point takes
    // instead of solving the end again.
    const bool endModelKept =
        w.centralQuotients && std::equal(a.data() + 1, a.data() + 1 + n, w.curvaturePoint.begin(),
                                         w.curvaturePoint.end());
    finished = FreshMarquardtSearch(problem, a.data(), n, endModelKept);
    if (w.centralQuotients && problem.modelFreeJudgeFollows) break;
  }

  w.centralQuotients = false;
  if (!finished) {
    ResultPoint(a.data(), p, n);
    EndFitAtItsStop();
    FitControl.FitAbort = false;
    if (!problem.callerEvaluatesStoppedEnd) problem.objective(p);
    FitControl.FitRunning = false;
    return false;
  }
  w.alamda = 0.0;
  const double endChiSquare = w.MarquardtChiSquare;
  mlmin(problem, a.data(), w.flags.data(), n, w.MarquardtChiSquare, w.alamda);
  ResultPoint(a.data(), p, n);
  FitControl.FitRunning = false;
  float value = problem.objective(p);
  MarquardtKnownEnd& last = w.LastEnd;
  last.checked = checked && std::isfinite(endChiSquare);
  if (problem.endAtBestEvaluated && w.bestValue < value) {
    for (int i = 1; i <= n; ++i) p[i] = w.bestPoint[i];
    value = problem.objective(p);
    last.checked = false;
  }
  last.point.assign(static_cast<std::size_t>(n) + 1, 0.0f);
  std::copy(p + 1, p + n + 1, last.point.begin() + 1);
  last.value = value;
  last.chiSquare = endChiSquare;
  last.modelStands = true;
  // The difference points of the curvature taken at this very end.
  if (std::equal(a.data() + 1, a.data() + 1 + n, w.acceptedPoint.begin(), w.acceptedPoint.end()))
    for (MarquardtKnownEnd::Evaluated& difference : w.acceptedDifferences)
      if (!difference.point.empty()) last.differences.push_back(std::move(difference));
  last.declined = std::move(w.declinedTrials);
  return true;
}

double GaussNewtonGain(const MarquardtProblem& problem, const float* p, int n, double& chisq) {
  MarquardtWorkArraysRecord& w = MarquardtWork;
  assert(w.allocated && n == w.parameterCount);
  OneBasedArray<double> a(1, n);
  StartScaledPoint(p, n, a.data());
  chisq = 0.0;
  mlcof(problem, a.data(), w.flags.data(), n, w.alpha.get(), w.beta.data(), chisq);
  if (FitControl.FitAbort || !std::isfinite(chisq)) return 0.0;
  for (int j = 1; j <= n; ++j)
    for (int k = 1; k <= n; ++k) w.covariance[j][k] = w.alpha[j][k];
  SolveReducedNormalEquationsD(w.covariance.get(), w.beta.data(), n, w.da.data(),
                               w.solverScratch.data());
  double gain = 0.0;
  for (int j = 1; j <= n; ++j) gain += w.beta[j] * w.da[j];
  return std::isfinite(gain) ? std::max(gain, 0.0) : 0.0;
}

bool DampedGaussNewtonStep(int n, double lambda, double* step) {
  MarquardtWorkArraysRecord& w = MarquardtWork;
  assert(w.allocated && n == w.parameterCount);
  for (int j = 1; j <= n; ++j) {
    for (int k = 1; k <= n; ++k) w.covariance[j][k] = w.alpha[j][k];
    w.covariance[j][j] *= 1.0 + lambda;
  }
  SolveReducedNormalEquationsD(w.covariance.get(), w.beta.data(), n, step, w.solverScratch.data());
  for (int j = 1; j <= n; ++j)
    if (!std::isfinite(step[j])) return false;
  return true;
}

bool WriteMarquardtReport(const std::string& path, const float* p, int n) {
  std::string out;
  const MarquardtWorkArraysRecord& w = MarquardtWork;
  auto number = [](const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return std::string(text);
  };
  for (int l = 1; l <= n; ++l) {
    std::string line = std::to_string(l) + ": " + number("%e", p[l]) + "\t(" +
                       number("%e", std::sqrt(w.covariance[l][l])) + ")\t - ";
    for (int m = 1; m <= n; ++m) line += number("%e\t", w.covariance[l][m]);
    out += line + '\n';
  }
  return platform::WriteFileReplacing(path, out);
}

// The path program start and batch runs set; beside the installation when
// nothing set one.
std::string MarquardtReportFile() {
  if (!ProgramPaths.FitReportFile.empty()) return ProgramPaths.FitReportFile;
  return ProgramPaths.InstallationFolder + "mlfitreport.txt";
}
