/*
 * Settles where a fit stops once a search has run, with everything specific to one kind of fit
 * supplied through callbacks. JudgeScheduleEnd first weighs the evaluations the search already
 * made and pays for a Gauss-Newton model only where those leave the end undecided. An end ruled no
 * minimum may go to the road's handOver, for which HandOverRounds supplies the loop of repeated
 * searches. MarquardtSearchEnd packs one such search's result out of the shared MarquardtWork, so
 * it has to run before another search overwrites that state.
 */
#include "models/FitEndSequence.h"

#include <string>
#include <utility>
#include <vector>

#include "models/SimplexEndEvidence.h"

HandOverOutcome HandOverRounds(const HandOverRoad& road, const std::vector<float>& end,
                               float endRmsd) {
  HandOverOutcome outcome;
  outcome.point = end;
  outcome.rmsd = endRmsd;
  for (int round = 1;; ++round) {
    HandedOverSearch search = road.search(outcome.point, round);
    const bool taken =
        search.finished && HandedOverEndTaken(outcome.rmsd, search.rmsd, search.points,
                                              search.noise, search.converged);
    // What the search's end check left stands where its end is taken, a
    // stop after it notwithstanding: it was taken at that very end.
    if (taken) search.curvature.KeepAgain();
    if (search.stopped) {
      outcome.stopped = true;
      return outcome;
    }
    // In round 1 this leaves reached false and the original end in place. In a later round the
    // verdict already stored stands, necessarily converged, since only a converged search is
    // started again.
    if (!taken) {
      outcome.stayedAt = outcome.point;
      return outcome;
    }
    // Both this test and the gain below compare against the previous end, so they must precede the
    // overwriting of outcome.rmsd.
    const bool goesOn =
        HandedOverSearchGoesOn(outcome.rmsd, search.rmsd, search.points, search.noise);
    const double gain = ChiSquareGain(outcome.rmsd, search.rmsd, search.points, search.noise);
    outcome.reached = true;
    outcome.point = std::move(search.point);
    outcome.rmsd = search.rmsd;
    outcome.converged = search.converged;
    outcome.reason = std::move(search.reason);
    // The first search's own "converged" holds only where the same search
    // from its end gains no more.
    if (!outcome.converged || (round > 1 && !goesOn)) return outcome;
    // Round 1 gets here even on a tiny gain, but 1 is below SearchEndRounds (4), so the text is
    // empty and a second search starts. A fourth start that still gains turns converged to false.
    if (std::string still = AfterAGainingStart(round, gain); !still.empty()) {
      outcome.converged = false;
      outcome.reason = std::move(still);
      return outcome;
    }
  }
}

HandedOverSearch MarquardtSearchEnd(const std::vector<float>& end, int n, bool finished,
                                    double noise) {
  HandedOverSearch search;
  search.finished = finished;
  search.point = end;
  search.noise = noise;
  search.converged = MarquardtWork.SearchConverged;
  search.reason = MarquardtWork.NotConvergedReason;
  // Otherwise the curvature's point stays empty, which makes KeepAgain do nothing.
  if (finished && MarquardtWork.EndCurvatureKnown)
    search.curvature = {MarquardtWork.EndCurvature, n, MarquardtWork.EndNoiseVariance, end};
  return search;
}

EndRuling JudgeScheduleEnd(platform::WindowHandle window, const ScheduleEndRoad& road, int n,
                           std::vector<float>& end, float& endRmsd, int round, bool searchFollows,
                           SimplexEvaluations& kept) {
  const auto handOver = [&](EndRuling ruling) {
    if (ruling == EndRuling::HandOver || ruling == EndRuling::HandOverFromGain)
      road.handOver(end, endRmsd);
  };
  const SimplexEndJudgement judged = JudgeSimplexEnd(
      kept, road.evidence, end, endRmsd, searchFollows ? SimplexEndStepWorth : EndSettledGain);
  // A stop during it leaves nothing to judge: the check after it evaluates
  // no point.
  if (road.stopped()) {
    road.apply(end);
    road.settle(end);
    return EndRuling::Minimum;
  }
  if (judged.modelled) {
    end = judged.point;
    endRmsd = judged.rmsd;
  }
  road.apply(end);
  // The schedule's own points modelled the end and showed no way down.
  bool ownEvaluationsSettle = false;
  if (judged.modelled) {
    const EndRuling ruling = RuleOnSearchEnd({judged.gains, false, round, searchFollows});
    handOver(ruling);
    // Returning without settle is sound because apply has already put the model at end. A Minimum
    // without proof, or with no search to follow, falls through to the Gauss-Newton check.
    if ((searchFollows && judged.proves) || ruling != EndRuling::Minimum) return ruling;
    ownEvaluationsSettle = true;
  }
  const SearchEndJudgement judgement = JudgeSearchEnd(window, road.check(), n, end);
  if (road.stopped()) {
    road.settle(end);
    return EndRuling::Minimum;
  }
  const EndRuling ruling = RuleOnSearchEnd(
      {judgement.Gains(), judgement.Blind(ownEvaluationsSettle), round, searchFollows});
  // Done before the move below, so a HandOver carries this rmsd while a gaining point replaces it
  // with its own.
  if (road.checkRmsdAtEnd && !EvaluationFailed(judgement.endRmsd)) endRmsd = judgement.endRmsd;
  if (ruling == EndRuling::GoOn || ruling == EndRuling::HandOverFromGain) {
    end = judgement.point;
    endRmsd = judgement.rmsd;
    road.apply(end);
  }
  // Settling precedes the hand-over, which may move end and leaves the model there itself.
  road.settle(end);
  handOver(ruling);
  return ruling;
}
