#include "models/FitEndSequence.h"

#include <string>
#include <utility>
#include <vector>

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
    if (!taken) {
      outcome.stayedAt = outcome.point;
      return outcome;
    }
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
    if (std::string still = AfterAGainingStart(round, gain); !still.empty()) {
      outcome.converged = false;
      outcome.reason = std::move(still);
      return outcome;
    }
  }
}
