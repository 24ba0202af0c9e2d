#pragma once
// What every fit does with the end of a search once it has run: a search
// without a check of its own (the simplex cycles, an annealing schedule) is
// judged (models/FitEndJudge.h) on its own evaluations, then by the
// Gauss-Newton model of its end (JudgeScheduleEnd); an end the judge hands
// over goes to Levenberg-Marquardt, whose end is taken or not, and whose
// search is started again from its own end while that gains
// (HandOverRounds); last, the road stores the results of the end it stays
// at. The discrete fits and the distribution fits pass the same sequence;
// each road says only what is its own (its objective, how its model takes
// a point, how it searches from a point, how it notes a stop).
//
// The end of a discrete fit's simplex cycles keeps a judge of its own
// (FinishSimplexFit, models/FitDriver.cpp): where the simplex's points show
// a way down it goes on by up to kGaussNewtonSteps Gauss-Newton steps, each
// taken where it gains more than one noise variance and counted among the
// fit's own evaluations, before another round of cycles, where
// JudgeScheduleEnd goes back to the search at once or takes a single
// check's step; and it hands every end over, a minimum too, where
// JudgeScheduleEnd hands over only an end it rules no minimum. Each of
// those is where and at what cost such a fit ends, so passing it through
// this judge would move its ends.
//
// Where each road stores its end's results, so that everything a fit
// leaves is its end's, whatever evaluated after it: a distribution fit in
// StoreContiEnd (distributions/ContiFit.cpp: the model measured, the end
// evaluated once more where the arrays stand elsewhere, the distribution
// and its files stored), a discrete fit in EndDiscreteFit
// (models/FitDriver.cpp: a far end searched again, the model's error
// measured and the residuals taken at the end the fit stays at), each after
// the judge and the hand-over; tests/*/FitEndResultsTest.cpp hold every
// result of an end against a Run at its values.

#include <functional>
#include <string>
#include <vector>

#include "models/FitEndJudge.h"
#include "models/SimplexEvaluations.h"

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

// A Levenberg-Marquardt search that ended at end[1..n] (finished: as
// MarquardtMinimize returned), its gains judged in noise: its own verdict
// and the curvature its end check left there, read from MarquardtWork
// before the work arrays are freed. The road adds the rmsd, the points it
// is taken over and whether a stop came.
HandedOverSearch MarquardtSearchEnd(const std::vector<float>& end, int n, bool finished,
                                    double noise);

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

// A road's end of a search without a check of its own, as the judge of
// such ends (JudgeScheduleEnd) asks it.
struct ScheduleEndRoad {
  // The problem the schedule's own evaluations are judged on
  // (JudgeSimplexEnd).
  SearchEndProblem evidence;
  // The Gauss-Newton check's problem (JudgeSearchEnd), made as the check
  // begins.
  std::function<SearchEndProblem()> check;
  // The model's values set to point[1..n], which it may hold within the
  // values' limits.
  std::function<void(std::vector<float>& point)> apply;
  // The model left at end[1..n] after the Gauss-Newton check, which leaves
  // it elsewhere, or after a stop (evaluated there where the caller does not
  // evaluate it). Where the schedule's own points decide, apply has left it
  // at the end.
  std::function<void(std::vector<float>& end)> settle;
  // Whether a stop came during a check; the road notes it as it ends there.
  std::function<bool()> stopped;
  // The end (rmsd) handed over (HandOverRounds): moved with its rmsd where
  // a search's end is taken; the model left at the end.
  std::function<void(std::vector<float>& end, float& rmsd)> handOver;
  // An end handed over where it stands goes with the rmsd the check's
  // model evaluated there (a discrete model's loadings solved anew), where
  // it evaluated one; otherwise with the rmsd the search left.
  bool checkRmsdAtEnd = false;
};

// The end end[1..n] (rmsd endRmsd) of a search without a check of its own
// (the simplex cycles, an annealing schedule that ends the fit; kept: the
// evaluations it made), in the round-th round, as the judge rules it
// (RuleOnSearchEnd), whatever path the search took. First on the
// schedule's evaluations (JudgeSimplexEnd: where a fit's own search
// follows only a step worth taking, else only a way down): where they
// model the end, it moves to the lowest point they realised, handed over
// where they show a way down; a simplex's cycles end there where that
// model proves the end. A schedule that ends the fit ends where its budget
// does, not where its simplex has contracted around the end: its points
// show a way down but prove no minimum, and the end they leave is judged
// by its Gauss-Newton model too (JudgeSearchEnd), as is a simplex end
// whose points the model misses by more than the gain it is to rule out
// (at noise 1e-4 on the 5 S scans it missed them by 23 noise variances,
// foresaw 0.3, and Levenberg-Marquardt from that end gained 9). GoOn moves
// end to the point that check evaluated lower, from which the fit's search
// (searchFollows) goes on; HandOver has handed it to Levenberg-Marquardt,
// HandOverFromGain that point. The model is left at end. A stop during a
// check ends the judgement at end, a minimum: the road notes the stop
// (road.stopped).
EndRuling JudgeScheduleEnd(platform::WindowHandle window, const ScheduleEndRoad& road, int n,
                           std::vector<float>& end, float& endRmsd, int round, bool searchFollows,
                           SimplexEvaluations& kept);
