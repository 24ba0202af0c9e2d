#pragma once
// The check of a simplex search's end on the evaluations the search already
// made, plain or annealing. A simplex that has contracted around its end
// has evaluated many points there (its last vertices, its reflections,
// contractions and shrinks, the fresh vertices of its last restart; an
// annealing schedule's last temperatures, where the fluctuations have died
// down and it moves as a plain simplex): together they give a
// quadratic model of the squared rmsd around the end, by least squares,
// with no evaluation of its own. The Newton step of that model, within the
// region the points span, is the way down a local search from the end
// would take; one evaluation there shows whether it gains. So the end of a
// simplex is judged at the cost of a step or two, where a model taken by
// difference quotients costs n + 1 evaluations and its trial steps many
// more, and a model of the points themselves follows a curved valley (a
// close pair of species trading their masses) that the quotients' steps
// overshoot.

#include <cstddef>
#include <string>
#include <vector>

#include "models/SimplexEvaluations.h"

struct SearchEndProblem;

// The quadratic model of the squared rmsd the kept evaluations give around
// centre (elements 1..n, of rmsd centreValue), from the kept points
// nearest it: determined where enough points span every value and term;
// its lowest point within the region they span (step, elements 1..n) and
// the fall of the squared rmsd it predicts from centre to there.
struct SimplexEndModel {
  bool determined = false;
  std::vector<float> step;
  double predictedFall = 0.0;
  // Along the step: the model's slope and curvature at centre (the fall to
  // a share t of the step is -(t slope + t^2 curvature / 2)).
  double slope = 0.0, curvature = 0.0;
  // How far the model misses the points it was fitted to: the rms of its
  // residuals, in the units of predictedFall.
  double misfit = 0.0;
};
SimplexEndModel QuadraticModelAround(const SimplexEvaluations& evaluations,
                                     const std::vector<float>& centre, float centreValue);

// A step of the model is evaluated where it predicts at least this many
// noise variances of chi-square: below, the end is the model's own minimum
// to within what the objective's unevenness leaves of it.
inline constexpr double SimplexEndStepWorth = 0.5;

// What the check of a simplex end found: whether the kept evaluations gave
// a model (where they do not, the end is to be checked otherwise), the
// lowest point its realised steps reached (end itself where none gained
// more than one noise variance of chi-square) with its rmsd, whether that
// point lies more than two noise variances below the end (the end is no
// minimum), why in words, and the evaluations the check made.
struct SimplexEndJudgement {
  bool modelled = false;
  bool gains = false;
  // The model at the point judged matches its points within
  // MarquardtSettledGain noise variances: only then does the fall it
  // foresees (or its absence) tell a minimum from a point some variances
  // above one. Where the objective is far from quadratic over the span of
  // the points (a c(s) fit at low noise, the simplex's points hundreds of
  // variances apart), the model misses them by tens of variances and its
  // minimum can lie that far from the objective's.
  bool proves = false;
  std::vector<float> point;
  float rmsd = 0.0f;
  std::string reason;
  int evaluations = 0;
};
// Whether the kept evaluations model the end end[1..n] (rmsd endRmsd) of
// a search of search.objective and their model matches them there as
// SimplexEndJudgement::proves asks, by the points alone (no evaluation).
bool SimplexPointsModelTheEnd(const SimplexEvaluations& evaluations, const SearchEndProblem& search,
                              const std::vector<float>& end, float endRmsd);
// Judges the end end[1..n] (its rmsd endRmsd) of a simplex search of
// search.objective, gains counted in noise variances of search.noise (of
// the rmsd at the end where it is 0) over the fitted points: steps of the
// model of the kept evaluations, each realised by one evaluation (kept
// too; where the whole step does not gain, its half and its quarter), while
// each gains more than one variance, at most four. Not modelled where the
// points span no model, or where the model foresaw a gain of more than two
// variances that none of its first steps realised: those points do not
// judge the end (they did not span its valley, or the way leads where no
// model can be computed). The first step is evaluated only where the model
// foresees more than worth noise variances (later ones more than
// SimplexEndStepWorth): an end the Gauss-Newton check judges after these
// points asks them only for a way down. The model is left at the point
// judged (evaluated once more where the last evaluation was elsewhere), unless
// search.endEvaluatedByCaller; FitControl.CurrentRmsd is its rmsd. A stop
// leaves FitControl.FitAbort set. The fit's counters stay its own.
SimplexEndJudgement JudgeSimplexEnd(SimplexEvaluations& evaluations, const SearchEndProblem& search,
                                    const std::vector<float>& end, float endRmsd,
                                    double worth = SimplexEndStepWorth);

// Whether a simplex run from the end of another search (its rmsd
// startRmsd) confirms that end: the run's best point end[1..n] (rmsd
// endRmsd) lies within EndSettledGain noise variances of search.noise
// (over the fitted points) of it, and the points the run evaluated model
// its best point (SimplexPointsModelTheEnd) and show no way down
// (JudgeSimplexEnd, as the judge of the simplex cycles' own end asks it).
// Where they do not model it, no evaluation is made and end stays; where
// they do, end and endRmsd move to the lowest point their steps realised,
// which confirms nothing where it gains more than EndSettledGain. A stop
// (FitControl.FitAbort) confirms nothing.
bool SimplexRunConfirmsTheEnd(SimplexEvaluations& evaluations, const SearchEndProblem& search,
                              std::vector<float>& end, float& endRmsd, float startRmsd);
