#include "models/FitEndJudge.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "data/ScanDataSet.h"
#include "models/LevenbergMarquardt.h"
#include "state/FitControl.h"

// The number of data points the rmsd is taken over.
double FittedPointCount() {
  const ScanDataSetRecord& d = ScanDataSet;
  double points = 0.0;
  for (int j = 1; j <= d.NFILES; ++j)
    points += std::max(d.ScanLastFitIndex[j] - d.ScanFirstFitIndex[j] + 1, 0);
  return std::max(points, 1.0);
}

// The gain of chi-square between two rmsd values, in variances of the
// noise given (of the rmsd at the better one where none is given).
double ChiSquareGain(double previous, double now, double points, double noise) {
  const double scale = noise > 0.0 ? noise : now;
  if (!(scale > 0.0)) return 0.0;
  return points * (previous * previous - now * now) / (scale * scale);
}

// Why an end is no minimum: the share of the rmsd a step from it gains.
std::string StepStillGains(double percent) {
  char reason[96];
  std::snprintf(reason, sizeof reason, "a step would lower the rmsd by %.2g %% more", percent);
  return reason;
}

// The Gauss-Newton model of chi-square at end, with difference quotients
// MarquardtCheckStepWidening times wider than the Levenberg-Marquardt
// table's (n + 1 evaluations): returns the gain the undamped step predicts
// (chi-square units), chisq receives chi-square at end and the step stays
// in MarquardtWork.da. The work arrays stay allocated for the caller, who
// frees them. The model is left at the last difference point.
double WideGaussNewtonModel(platform::WindowHandle window, const SearchEndProblem& search, int n,
                            const std::vector<float>& end, double& chisq) {
  AllocMarquardtArrays(n);
  search.setDerivativeSteps();
  // The quotients span wider steps than the table's, as in the check of a
  // Levenberg-Marquardt end: a mass changed by 0.05 % moves the rmsd by
  // little more than the Lamm solution's own discretisation noise, and the
  // rmsd of a distribution fit has small dips where the species in use
  // change.
  MarquardtWorkArraysRecord& w = MarquardtWork;
  for (int i = 1; i <= n; ++i) {
    w.DerivativeStepFactor[i] =
        1.0 + MarquardtCheckStepWidening * (w.DerivativeStepFactor[i] - 1.0);
    w.DerivativeStepFloor[i] *= MarquardtCheckStepWidening;
    w.PositionStep[i] *= MarquardtCheckStepWidening;
  }
  MarquardtProblem problem;
  problem.objective = search.objective;
  problem.fitPoints = ScanFitPoints;
  problem.fitModel = ScanFitModel;
  problem.window = window;
  problem.noise = search.noise;
  chisq = 0.0;
  return GaussNewtonGain(problem, end.data(), n, chisq);
}

namespace {

// The dampings of the Gauss-Newton step an end check tries after the
// undamped step and its half (the diagonal of the curvature times 1 +
// lambda, as Levenberg-Marquardt damps it).
constexpr double kEndCheckDampings[] = {0.01, 0.1, 1.0, 10.0};
// The shares of the undamped step tried after the damped steps, a line
// search along it: where the model's gradient is that of its wide
// difference quotients rather than of the end (a c(s) fit's meniscus, whose
// valley is far narrower than the quotients), the step points the right way
// but some 30 times too far, and only a share of it finds the way down.
constexpr double kEndCheckStepShares[] = {0.25, 0.125, 0.0625, 0.03125, 0.015625};
// Each value whose valley is narrower than the difference quotients is
// then moved alone, to either side, by this many of its standard errors as
// the curvature gives them with the others held. An end more than 1.5 of
// them from the minimum along one value gains more than two noise
// variances at one of its sides, while at a minimum either side costs four:
// the objective's own unevenness must pass that to raise a false alarm.
constexpr double kEndCheckProbeErrors = 2.0;

}  // namespace

// The trial points of an end check, from the Gauss-Newton model of
// chi-square at end (elements 1..n) that WideGaussNewtonModel left in
// MarquardtWork, in the order they are tried: the model's own step and half
// of it, then the step damped ever more, shorter and turned towards the
// steepest descent, then shares of the undamped step, then each value moved
// alone (kEndCheckProbeErrors; variance: the noise variance a gain is judged
// in, chi-square units). Where the model's step overshoots along a curved
// valley (the masses of a mixture beside their s), a damped one still finds
// the way down a search from the end takes: with the undamped step and its
// half alone, the check called two-species simplex ends converged from
// which Levenberg-Marquardt gained up to 7 noise variances. Where the
// model's gradient is wrong, its curvature still tells how far a value may
// lie from its best: c(s) ends by the simplex on clean data were called
// converged where Levenberg-Marquardt from them gained 9-10 noise
// variances, along f/f0 (found by a share of the step) or along the
// meniscus alone (found by moving it). The steps are in units of the
// parameters' scales; a parameter at 0 is stepped absolutely.
std::vector<std::vector<float>> EndCheckTrials(int n, const std::vector<float>& end,
                                               double variance) {
  std::vector<std::vector<float>> trials;
  const auto pointOf = [&](const double* step, double fraction) {
    std::vector<float> next = end;
    for (int i = 1; i <= n; ++i) {
      const auto k = static_cast<std::size_t>(i);
      const double d = fraction * step[i];
      next[k] = static_cast<float>(end[k] != 0.0f ? end[k] * (1.0 + d) : d);
    }
    return next;
  };
  const MarquardtWorkArraysRecord& w = MarquardtWork;
  trials.push_back(pointOf(w.da.data(), 1.0));
  trials.push_back(pointOf(w.da.data(), 0.5));
  OneBasedArray<double> step(1, n);
  for (const double lambda : kEndCheckDampings)
    if (DampedGaussNewtonStep(n, lambda, step.data())) trials.push_back(pointOf(step.data(), 1.0));
  // A share of a step that takes a value through 0 (a mass the data barely
  // see, moved along its flat valley) is no way down: no model is made there.
  const auto keepsSigns = [&](double share) {
    for (int i = 1; i <= n; ++i)
      if (end[static_cast<std::size_t>(i)] != 0.0f && !(1.0 + share * w.da[i] > 0.0)) return false;
    return true;
  };
  for (const double share : kEndCheckStepShares)
    if (keepsSigns(share)) trials.push_back(pointOf(w.da.data(), share));
  for (int i = 1; i <= n; ++i) {
    const double curvature = w.alpha[i][i];
    if (!(curvature > 0.0) || !(variance > 0.0)) continue;
    const double distance = kEndCheckProbeErrors * std::sqrt(variance / curvature);
    // Only a value whose valley is narrower than the model's difference
    // quotients, where they blur it; a broad one the model's steps follow
    // (a value the data barely see, moved by its standard errors, would
    // pass through 0).
    const auto k0 = static_cast<std::size_t>(i);
    const double quotient = w.PositionStep[i] > 0.0 && w.ParameterScale[i] != 0.0f
                                ? w.PositionStep[i] / std::fabs(w.ParameterScale[i])
                            : end[k0] != 0.0f ? std::fabs(w.DerivativeStepFactor[i] - 1.0)
                                              : std::fabs(w.DerivativeStepFloor[i]);
    if (!std::isfinite(distance) || !(distance < quotient)) continue;
    for (const double side : {-1.0, 1.0}) {
      for (int k = 1; k <= n; ++k) step[k] = 0.0;
      step[i] = side * distance;
      const std::vector<float> probe = pointOf(step.data(), 1.0);
      if (probe != end) trials.push_back(probe);
    }
  }
  return trials;
}

// The variance of the noise an end check judges a gain against: the
// search's noise, else chi-square per point at the end.
double EndCheckVariance(const SearchEndProblem& search, double chisq, double points) {
  return search.noise > 0.0 ? search.noise * search.noise : chisq / points;
}

// The first of the trial points that lowers chi-square by more than enough
// noise variances (two: a way down) below endRmsd: the point in trial (as
// the objective left it) and its rmsd, the model left there. False where
// none does, the model left at the last trial, or where a stop came
// (FitControl.FitAbort then stays set).
bool GaussNewtonStepThatGains(const SearchEndProblem& search,
                              const std::vector<std::vector<float>>& trials, float endRmsd,
                              std::vector<float>& trial, float& rmsd, double enough, bool* blind) {
  const double points = FittedPointCount();
  bool failed = false;
  if (blind != nullptr) *blind = false;
  for (const std::vector<float>& candidate : trials) {
    // The objective takes a point it may write to. A step from an end near
    // a limit may leave it, as annealing's moves do: the trial is held
    // within the values' limits like theirs.
    trial = candidate;
    search.objective.HoldWithinLimits(trial.data());
    rmsd = search.objective(trial.data());
    if (FitControl.FitAbort) return false;
    if (ChiSquareGain(endRmsd, rmsd, points, search.noise) > enough) return true;
    failed = failed || EvaluationFailed(rmsd);
  }
  if (blind != nullptr) *blind = failed;
  return false;
}

bool FlatAlongAValue(int n, double chisq, double points, double variance) {
  const MarquardtWorkArraysRecord& w = MarquardtWork;
  if (!(variance > 0.0) || !(points > 0.0) ||
      !(chisq / points > FlatMisfitRatio * FlatMisfitRatio * variance))
    return false;
  // The curvature is per relative change of each value (per absolute
  // change of one at 0): its diagonal is the rise of the model's
  // chi-square when a value moves by its own size.
  for (int i = 1; i <= n; ++i)
    if (!(w.alpha[i][i] > EndSettledGain * variance)) return true;
  return false;
}

bool UnrealisedGainBlinds(double predicted, bool realised) {
  return !realised && predicted > EndSettledGain;
}

bool GaussNewtonBlindAtEnd(bool flat, bool unrealised, bool ownEvaluationsSettle) {
  return flat || (unrealised && !ownEvaluationsSettle);
}

EndRuling RuleOnSearchEnd(const EndEvidence& evidence) {
  if (evidence.gains)
    return evidence.searchFollows && evidence.round < SearchEndRounds ? EndRuling::GoOn
                                                                      : EndRuling::HandOverFromGain;
  return evidence.flat ? EndRuling::HandOver : EndRuling::Minimum;
}

bool HandedOverEndTaken(float endRmsd, float searchRmsd, double points, double noise,
                        bool searchConverged) {
  if (EvaluationFailed(searchRmsd)) return false;
  const double gain = ChiSquareGain(endRmsd, searchRmsd, points, noise);
  return gain > EndSettledGain || (searchConverged && searchRmsd < endRmsd);
}

bool HandedOverSearchGoesOn(float searchRmsd, float againRmsd, double points, double noise) {
  return !EvaluationFailed(againRmsd) &&
         ChiSquareGain(searchRmsd, againRmsd, points, noise) > EndSettledGain;
}

std::string SearchFromTheEndStillGains(double variances) {
  char reason[128];
  std::snprintf(reason, sizeof reason,
                "a search from the end still lowers chi-square by %.3g noise variances", variances);
  return reason;
}

std::string AfterAGainingStart(int round, double gain) {
  return round < SearchEndRounds ? std::string() : SearchFromTheEndStillGains(gain);
}

namespace {

// The curvature of chi-square at the end of a discrete fit's last search:
// alpha = J'J of the floating values per relative change of each (per
// absolute change of a value at 0), elements 1..n, and chi-square per point
// there, the noise variance it is judged against. Every optimiser leaves
// the one it has (the simplex its Gauss-Newton check, Levenberg-Marquardt
// the check of its end); the end of a fit computes it where none was left.
struct SearchEndCurvatureRecord {
  bool known = false;
  int n = 0;
  OneBasedMatrix<double> alpha;
  double noiseVariance = 0.0;
  // The point it was taken at (elements 1..n): a curvature judges only the
  // end it was taken at.
  std::vector<float> point;
};
SearchEndCurvatureRecord SearchEndCurvature;

}  // namespace

void ForgetSearchEndCurvature() {
  SearchEndCurvature.known = false;
}

void KeepSearchEndCurvature(const OneBasedMatrix<double>& alpha, int n, double noiseVariance,
                            const std::vector<float>& point) {
  SearchEndCurvatureRecord& c = SearchEndCurvature;
  c.known =
      std::isfinite(noiseVariance) && n >= 1 && point.size() == static_cast<std::size_t>(n) + 1;
  if (!c.known) return;
  c.n = n;
  c.point = point;
  c.alpha.Resize(1, n, 1, n);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) c.alpha[i][j] = alpha[i][j];
  c.noiseVariance = noiseVariance;
}

// The relative nudge of a value that tells whether it stands at a limit:
// far below any difference quotient's step, far above a float's last digit.
constexpr float kLimitNudge = 1e-5f;

bool AtALimit(const std::function<void(float*)>& limits, const std::vector<float>& point, int i) {
  if (!limits) return false;
  const auto k = static_cast<std::size_t>(i);
  const float value = point[k];
  for (const float nudge : {0.0f, kLimitNudge, -kLimitNudge}) {
    std::vector<float> held = point;
    held[k] = value != 0.0f ? value * (1.0f + nudge) : nudge;
    const float given = held[k];
    limits(held.data());
    if (held[k] != given) return true;
  }
  return false;
}

namespace {

// Whether the model's own evaluation sets the value at position i of the
// floating values of end (a baseline solved with the systematic noise): the
// value given to it is not the one it keeps. Such a value moves the model
// by what the solve finds, so a column of zeros says nothing about the
// data.
bool SetByTheModel(const FloatedEnd& end, int n, int i) {
  std::vector<float> probe = end.point, kept(end.point.size(), 0.0f);
  const auto k = static_cast<std::size_t>(i);
  probe[k] = probe[k] != 0.0f ? probe[k] * 1.01f : 0.01f;
  const float given = probe[k];
  end.objective(probe.data());
  end.read(n, kept.data());
  return kept[k] != given;
}

// The end's model as WideGaussNewtonModel of the search's objective takes
// it, its curvature kept for the judgement of what the data leave open, its
// trials only where it predicts a gain worth trying.
EndGaussNewtonModel WideModelOfTheEnd(platform::WindowHandle window, const SearchEndProblem& search,
                                      int n, const std::vector<float>& end) {
  EndGaussNewtonModel model;
  model.gain = WideGaussNewtonModel(window, search, n, end, model.chisq);
  model.points = std::max(MarquardtWork.MarquardtPointCount, 1.0);
  model.endRmsd = MarquardtWork.CurvaturePointValue;
  if (!FitControl.FitAbort && model.chisq > 0.0) {
    const double variance = EndCheckVariance(search, model.chisq, model.points);
    if (model.gain / variance > EndTriedGain) model.trials = EndCheckTrials(n, end, variance);
    model.flat = FlatAlongAValue(n, model.chisq, model.points, variance);
    KeepSearchEndCurvature(MarquardtWork.alpha, n, model.chisq / model.points, end);
  }
  FreeMarquardtArrays();
  return model;
}

}  // namespace

// The rmsd at the end is the model's own first evaluation there; the end is
// evaluated once more only to leave the model there (not where the caller
// evaluates it itself).
SearchEndJudgement JudgeSearchEnd(platform::WindowHandle window, const SearchEndProblem& search,
                                  int n, const std::vector<float>& end) {
  if (n == 0) return {};
  FitControlRecord& f = FitControl;
  const int evaluations = f.EvaluationCount, simulations = f.SimulationCount;
  const EndGaussNewtonModel model =
      search.model ? search.model(n, end) : WideModelOfTheEnd(window, search, n, end);
  const double predictedGain =
      !f.FitAbort && model.chisq > 0.0
          ? model.gain / EndCheckVariance(search, model.chisq, model.points)
          : 0.0;
  std::vector<float> trial;
  float rmsd = 0.0f;
  bool gains = false, blind = false;
  if (predictedGain > EndTriedGain)
    gains = GaussNewtonStepThatGains(search, model.trials, model.endRmsd, trial, rmsd,
                                     search.enough, &blind);
  // The model back at the end, unless a stop came: the caller ends the fit
  // at its stop.
  if (!f.FitAbort) {
    f.CurrentRmsd = model.endRmsd;
    if (!search.endEvaluatedByCaller) {
      std::vector<float> at = end;  // the objective takes a point it may write to
      f.CurrentRmsd = search.objective(at.data());
    }
  }
  if (!search.evaluationsCount) {
    f.EvaluationCount = evaluations;
    f.SimulationCount = simulations;
  }
  if (f.FitAbort) return {};
  SearchEndJudgement judgement;
  judgement.endRmsd = model.endRmsd;
  judgement.flat = model.flat || blind;
  judgement.unrealised = UnrealisedGainBlinds(predictedGain, gains);
  if (!gains) return judgement;
  judgement.reason = StepStillGains(100.0 * (1.0 - static_cast<double>(rmsd) / model.endRmsd));
  judgement.point = std::move(trial);
  judgement.rmsd = rmsd;
  return judgement;
}

OpenAtEnd FloatedValuesLeftOpen(platform::WindowHandle window, const FloatedEnd& end) {
  OpenAtEnd open;
  const int n = static_cast<int>(end.point.size()) - 1;
  if (n < 1 || static_cast<int>(end.values.size()) < n) return open;
  // More floated values than fitted points: any end is one of many that
  // pass through every point, whatever the curvature says. An exact fit
  // leaves no chi-square to take a curvature from, and said nothing.
  if (const double points = FittedPointCount(); ScanDataSet.NFILES >= 1 && n > points) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "%d floated values on %.0f fitted points: the data do not determine them (fit "
                  "more points or float fewer values)",
                  n, points);
    open.warnings.emplace_back(text);
  }
  FitControlRecord& f = FitControl;
  const int evaluations = f.EvaluationCount, simulations = f.SimulationCount;
  const SearchEndCurvatureRecord& c = SearchEndCurvature;
  const auto atEnd = [&] { return c.known && c.n == n && c.point == end.point; };
  // A search's own curvature may have taken a value's difference beyond
  // the limit it ended at, where the model holds it and nothing changes: a
  // column of zeros there says nothing of the data. Such a curvature is
  // taken again with the differences on the side within the limits. A
  // column of zeros away from the limits (a value the model sets, or one
  // it does not see) is one in any curvature taken there: taken again, it
  // cost 1 + n evaluations for nothing.
  const auto aLimitHidesAColumn = [&] {
    for (int i = 1; i <= n; ++i)
      if (!(c.alpha[i][i] > 0.0) && AtALimit(end.limits, end.point, i)) return true;
    return false;
  };
  bool usable = atEnd() && !aLimitHidesAColumn();
  if (!usable) {
    SearchEndProblem search;
    search.objective = end.objective;
    search.setDerivativeSteps = end.setDerivativeSteps;
    double chisq = 0.0;
    WideGaussNewtonModel(window, search, n, end.point, chisq);
    const double points = std::max(MarquardtWork.MarquardtPointCount, 1.0);
    if (!f.FitAbort && chisq > 0.0)
      KeepSearchEndCurvature(MarquardtWork.alpha, n, chisq / points, end.point);
    FreeMarquardtArrays();
    open.evaluated = true;
    usable = atEnd();
  }
  // A curvature taken elsewhere (the search's, where chi-square at the end
  // left none to take) judges nothing of this end.
  if (!f.FitAbort && usable) {
    std::vector<std::string> found =
        UndeterminedValues(c.alpha, n, c.noiseVariance, end.values, [&](int i) {
          if (end.reads && !end.reads(i)) return false;
          open.evaluated = true;
          return SetByTheModel(end, n, i);
        });
    open.warnings.insert(open.warnings.end(), found.begin(), found.end());
  }
  f.EvaluationCount = evaluations;
  f.SimulationCount = simulations;
  return open;
}
