// Judging the end of a distribution fit's search: the simplex pieces its
// searches share (a fresh simplex, the cycles to a judged end, the simplex
// from a Levenberg-Marquardt end whose quotients disagreed), the judge of
// an end without a check of its own, the hand-over of an end to
// Levenberg-Marquardt and the far end searched again. They call the
// objective, never a fit's road nor the store of its end.

#include "distributions/ContiSearchEnd.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

#include "distributions/ContiFit.h"
#include "distributions/ContiGrid.h"
#include "models/FitEndJudge.h"
#include "models/FitEndSequence.h"
#include "models/FitOutcomeChecks.h"
#include "models/LevenbergMarquardt.h"
#include "models/NelderMead.h"
#include "models/SimplexEndEvidence.h"
#include "numerics/OneBasedArrays.h"
#include "numerics/RandomNumbers.h"
#include "state/FitControl.h"
#include "state/FitOutcome.h"

MarquardtProblem ContiMarquardtProblem(platform::WindowHandle window) {
  MarquardtProblem problem;
  problem.objective = [window](float* x) { return ContiSimplexSim(x, window); };
  problem.fitPoints = ScanFitPoints;
  problem.fitModel = ScanFitModel;
  problem.fitChiSquare = ScanFitChiSquare;
  problem.window = window;
  problem.distributionFit = true;
  problem.callerEvaluatesStoppedEnd = true;
  problem.noise = EndCheckNoise();
  return problem;
}

namespace {

// An end[1..n] (rmsd *endRmsd) the judge hands over (EndRuling::HandOver),
// through the rounds every fit's hand-over passes (HandOverRounds): the end
// a Levenberg-Marquardt search from it reaches becomes end, with its rmsd
// and its verdict, where the judge takes it; otherwise end stays, a minimum
// by that search. A stop ends the search as EndFitAtItsStop says, at end
// (the end an earlier start reached).
void HandContiEndOverToMarquardt(platform::WindowHandle window, int n, float* end, float* endRmsd) {
  if (n == 0 || FitControl.FitAbort || EvaluationFailed(*endRmsd)) return;
  HandOverRoad road;
  road.search = [window, n](const std::vector<float>& start, int) {
    std::vector<float> point = start;
    AllocMarquardtArrays(n);
    SetContiDerivativeSteps(n);
    const MarquardtProblem problem = ContiMarquardtProblem(window);
    const bool finished = MarquardtMinimize(problem, point.data(), n);
    HandedOverSearch search = MarquardtSearchEnd(point, n, finished, problem.noise);
    search.stopped = !finished;
    search.rmsd = FitControl.CurrentRmsd;
    search.points = MarquardtWork.MarquardtPointCount;
    FreeMarquardtArrays();
    return search;
  };
  const HandOverOutcome handed =
      HandOverRounds(road, std::vector<float>(end, end + n + 1), *endRmsd);
  if (handed.reached) {
    for (int i = 1; i <= n; ++i) end[i] = handed.point[static_cast<std::size_t>(i)];
    *endRmsd = handed.rmsd;
  }
  if (handed.stopped) {
    MakeContiGrid();
    return;
  }
  if (!handed.converged) NoteFitNotConverged(handed.reason);
}

// The problem a distribution fit's search end is judged on by the points
// its search evaluated (JudgeSimplexEnd).
SearchEndProblem ContiEndEvidence(platform::WindowHandle window, int n) {
  SearchEndProblem evidence;
  evidence.objective = {[window](float* x) { return ContiSimplexSim(x, window); },
                        ContiValueLimits()};
  evidence.setDerivativeSteps = [n] { SetContiDerivativeSteps(n); };
  evidence.noise = EndCheckNoise();
  // Every caller evaluates its end once more, regularised.
  evidence.endEvaluatedByCaller = true;
  return evidence;
}

}  // namespace

EndRuling JudgeContiSearchEnd(platform::WindowHandle window, int n, float* end, float* endRmsd,
                              int round, bool searchFollows, SimplexEvaluations& kept) {
  FitControl.CurrentRmsd = *endRmsd;
  if (FitControl.FitAbort || EvaluationFailed(*endRmsd)) return EndRuling::Minimum;
  std::vector<float> point(end, end + n + 1);
  UnpackContiParameters(point.data());
  ScheduleEndRoad road;
  road.evidence = ContiEndEvidence(window, n);
  road.check = [&road] { return road.evidence; };
  road.apply = [](std::vector<float>& at) { UnpackContiParameters(at.data()); };
  road.settle = road.apply;
  road.stopped = [] { return FitControl.FitAbort; };
  road.handOver = [window, n](std::vector<float>& at, float& rmsd) {
    HandContiEndOverToMarquardt(window, n, at.data(), &rmsd);
    UnpackContiParameters(at.data());
  };
  float rmsd = *endRmsd;
  const EndRuling ruling =
      JudgeScheduleEnd(window, road, n, point, rmsd, round, searchFollows, kept);
  std::copy(point.begin() + 1, point.end(), end + 1);
  *endRmsd = rmsd;
  return ruling;
}

void SearchAFarContiEndAgain(platform::WindowHandle window, int n, float* end, float* endRmsd) {
  if (n == 0 || FitControl.FitAbort || FitOutcome.Interrupted || EvaluationFailed(*endRmsd) ||
      !(static_cast<double>(*endRmsd) > FarFromTheDataRmsd()))
    return;
  // A simplex's vertex may lie beyond a limit, where the model holds the
  // value and every difference of it changes nothing: searched from there,
  // Levenberg-Marquardt stood still where from the held value it went 7,000
  // noise variances lower.
  HoldContiValues(n, end);
  const std::vector<float> point(end, end + n + 1);
  const std::function<void(float*)> limits = ContiValueLimits();
  bool everyValueAtALimit = true;
  for (int i = 1; i <= n && everyValueAtALimit; ++i)
    everyValueAtALimit = AtALimit(limits, point, i);
  if (everyValueAtALimit) return;
  HandContiEndOverToMarquardt(window, n, end, endRmsd);
  UnpackContiParameters(end);
}

namespace {

// Vertices other than keep spread around vertex keep.
void SpreadAround(float** p, int n, int keep, float widening = 1.0f,
                  const SimplexSpread& spread = {}) {
  for (int j = 1; j <= n + 1; ++j) {
    if (j == keep) continue;
    for (int i = 1; i <= n; ++i) {
      const float v = p[keep][i];
      const float sd = widening * (spread.empty() ? ContiSpreadFactor(i) * ContiSimplexSpread * v
                                                  : spread[static_cast<std::size_t>(i)]);
      p[j][i] = v + (sd == 0.0f ? 0.0f : FitSpreads::Draw(sd));
    }
  }
}

int Lowest(const float* y, int n) {
  int u = 1;
  for (int j = 2; j <= n + 1; ++j)
    if (y[j] < y[u]) u = j;
  return u;
}

// Whether a simplex run from the end of another search (rmsd startRmsd)
// confirms it (SimplexRunConfirmsTheEnd): its best point end[1..n] (rmsd
// *endRmsd) moves to the lowest point the check's steps realised where
// the run's points model it.
bool FirstRunConfirmsTheEnd(platform::WindowHandle window, int n, float* end, float* endRmsd,
                            float startRmsd, SimplexEvaluations& kept) {
  std::vector<float> at(end, end + n + 1);
  const bool confirmed =
      SimplexRunConfirmsTheEnd(kept, ContiEndEvidence(window, n), at, *endRmsd, startRmsd);
  std::copy(at.begin() + 1, at.end(), end + 1);
  return confirmed;
}

}  // namespace

void FirstContiSimplex(float** p, float* y, int n, const FitObjective& objective) {
  PackContiParameters(n, p[1]);
  SpreadAround(p, n, 1);
  for (int j = n + 1; j >= 1; --j) y[j] = objective(p[j]);
}

int StartFromBestVertex(float** p, const float* y, int n, float* kept) {
  const int u = Lowest(y, n);
  UnpackContiParameters(p[u]);
  PackContiParameters(n, kept);
  FitControl.StartRmsd = FitControl.BestRmsd = y[u];
  return u;
}

void SimplexCyclesToAJudgedEnd(platform::WindowHandle window, int n, float** p, float* y, int& u,
                               float* snapshot, int& evaluations, SimplexEvaluations& kept,
                               const SimplexSpread& spread, std::optional<float> anotherEnd) {
  auto& f = FitControl;
  const FitObjective objective = [window](float* x) { return ContiSimplexSim(x, window); };
  const ShowBestVertex showBest = [window](float* v, float) { ApplyContiParams(window, v); };
  float previous = y[u];
  // Where no vertex could be computed there is nothing to improve: the fit
  // has failed, and its final evaluation says so.
  bool converged = EvaluationFailed(y[u]);
  const auto cycles = [&] {
    int stalled = anotherEnd ? 1 : 0;
    while (!converged && !f.FitAbort) {
      // A best point that withstood a fresh simplex is tried again with a
      // wider one: the rmsd of a distribution fit has small local dips (the
      // set of species in use changes), and a simplex of the initial size
      // can sit in one far from the minimum.
      SpreadAround(p, n, u, static_cast<float>(1 << stalled), spread);
      for (int j = 1; j <= n + 1; ++j)
        if (j != u) y[j] = objective(p[j]);
      NelderMead(p, y, n, ContiCycleFtol, objective, evaluations, showBest, true, &kept);
      u = Lowest(y, n);
      UnpackContiParameters(p[u]);
      // An improvement within the runs' own tolerance is no move.
      const bool moved = evaluations > 0 && !f.SimplexCollapsed &&
                         y[u] < previous - ContiCycleFtol * std::fabs(previous);
      converged =
          ContiCycleEnds(moved, stalled, y[u], previous, snapshot, p[u], n, f.FitCycleTolerance);
      PackContiParameters(n, snapshot);
      previous = y[u];
    }
  };
  bool confirmed = false;
  if (anotherEnd && !converged) {
    confirmed = FirstRunConfirmsTheEnd(window, n, p[u], &y[u], *anotherEnd, kept);
    UnpackContiParameters(p[u]);
    PackContiParameters(n, snapshot);
    previous = y[u];
  }
  if (!confirmed) {
    cycles();
    // A point of the end check lower than the end becomes the best vertex,
    // and the cycles go on from it.
    for (int round = 1;
         JudgeContiSearchEnd(window, n, p[u], &y[u], round, true, kept) == EndRuling::GoOn;
         ++round) {
      PackContiParameters(n, snapshot);
      previous = y[u];
      converged = false;
      cycles();
    }
  }
  // A simplex run that used up its evaluations proves no minimum nor its
  // absence at the end the cycles went on to from its best point: the
  // search handed to says, and only a gain it realises leaves the fit
  // unconverged (a batch run ended with code 8 at its minimum).
  if (!f.FitAbort && TakeBackSimplexBudgetVerdict()) {
    HandContiEndOverToMarquardt(window, n, p[u], &y[u]);
    UnpackContiParameters(p[u]);
  }
}

void SimplexFromUnreliableMarquardtEnd(platform::WindowHandle window, int n, float* end,
                                       float* endRmsd, const SimplexSpread& spread) {
  FitControlRecord& f = FitControl;
  if (n == 0 || f.FitAbort || EvaluationFailed(*endRmsd)) return;
  OneBasedMatrix<float> simplex(1, n + 1, 1, n);
  OneBasedArray<float> values(1, n + 1), snapshot(1, n);
  float** p = simplex.get();
  float* y = values.data();
  for (int i = 1; i <= n; ++i) p[1][i] = end[i];
  y[1] = *endRmsd;
  SpreadAround(p, n, 1, 1.0f, spread);
  SimplexEvaluations kept(n);
  const FitObjective objective = [window](float* x) { return ContiSimplexSim(x, window); };
  for (int j = 2; j <= n + 1 && !f.FitAbort; ++j) y[j] = objective(p[j]);
  int evaluations = 0;
  const ShowBestVertex showBest = [window](float* v, float) { ApplyContiParams(window, v); };
  if (!f.FitAbort)
    NelderMead(p, y, n, ContiCycleFtol, objective, evaluations, showBest, true, &kept);
  int u = Lowest(y, n);
  if (!f.FitAbort) {
    UnpackContiParameters(p[u]);
    PackContiParameters(n, snapshot.data());
    SimplexCyclesToAJudgedEnd(window, n, p, y, u, snapshot.data(), evaluations, kept, spread,
                              *endRmsd);
  }
  if (!f.FitAbort && !EvaluationFailed(y[u]) && y[u] < *endRmsd) {
    for (int i = 1; i <= n; ++i) end[i] = p[u][i];
    *endRmsd = y[u];
  }
  UnpackContiParameters(end);
}

std::vector<float> SpreadFromEndCurvature(const OneBasedMatrix<double>& curvature,
                                          double noiseVariance, int n, const float* end) {
  std::vector<float> spread(static_cast<std::size_t>(n) + 1, 0.0f);
  for (int i = 1; i <= n; ++i) {
    const float v = end[i];
    const float fresh = std::fabs(ContiSpreadFactor(i) * ContiSimplexSpread * v);
    const double c = curvature[i][i];
    float sd = fresh;
    if (std::isfinite(c) && c > 0.0 && std::isfinite(noiseVariance) && noiseVariance > 0.0) {
      const double share = std::sqrt(ContiEndSpreadVariances * noiseVariance / c);
      const double wide = v != 0.0f ? share * std::fabs(v) : share;
      const float spacing = std::fabs(std::nextafter(v, HUGE_VALF) - v);
      sd =
          static_cast<float>(std::max(wide, static_cast<double>(ContiEndSpreadSpacings * spacing)));
      if (fresh > 0.0f) sd = std::min(sd, fresh);
    }
    spread[static_cast<std::size_t>(i)] = sd;
  }
  return spread;
}
