#pragma once
// What every fit does with the end of a search once the judge has ruled on
// it (models/FitEndJudge.h): an end the judge hands over goes to
// Levenberg-Marquardt, whose end is taken or not, and whose search is
// started again from its own end while that gains. The discrete fits and
// the distribution fits pass the same rounds; each road says only how it
// searches from a point (its objective, its model's values, how it keeps
// or puts back what a search left).

#include <functional>
#include <string>
#include <vector>

#include "models/FitEndJudge.h"

// One Levenberg-Marquardt search of a road from a point handed to it.
struct HandedOverSearch {
  bool finished = false;     // it ran to its end (its end may be taken)
  bool stopped = false;      // a stop came: nothing of it is taken
  std::vector<float> point;  // its end (1..n)
  float rmsd = 0.0f;         // at its end
  double points = 1.0;       // the data points its rmsd is taken over
  double noise = 0.0;        // the noise its gain is judged in (EndCheckNoise)
  bool converged = true;     // its own verdict of its end
  std::string reason;        // why not converged
  KeptCurvature curvature;   // the curvature its end check left there (none: point empty)
};

// How a road hands an end over: a Levenberg-Marquardt search from
// start[1..n], the round-th from the end handed over (1: from that end).
struct HandOverRoad {
  std::function<HandedOverSearch(const std::vector<float>& start, int round)> search;
};

// What the rounds of a hand-over leave.
struct HandOverOutcome {
  bool reached = false;      // a search's end was taken
  bool stopped = false;      // a stop ended the rounds
  std::vector<float> point;  // the end taken; the end handed over where none was
  float rmsd = 0.0f;         // at point
  bool converged = true;     // the verdict of the search whose end was taken
  std::string reason;        // why not converged
  // The start of the last search whose end was not taken (elements 1..n):
  // the same search from there ends the same way. Empty for none.
  std::vector<float> stayedAt;
};

// The rounds of handing end[1..n] (rmsd endRmsd) to Levenberg-Marquardt:
// a search's end is taken, with its verdict and the curvature it left,
// where the judge takes it (HandedOverEndTaken); a search whose end was
// taken and that converged is started again from that end while the start
// gains (HandedOverSearchGoesOn), and after SearchEndRounds searches still
// gaining the verdict is "NOT CONVERGED" with the gain its last start
// realised (AfterAGainingStart). A search's own "not converged" ends the
// rounds with its reason. A stop ends them at the end taken last.
HandOverOutcome HandOverRounds(const HandOverRoad& road, const std::vector<float>& end,
                               float endRmsd);
