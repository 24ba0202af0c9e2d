#pragma once
// Downhill-simplex minimisation (Nelder and Mead's amoeba: reflection,
// expansion, one-dimensional contraction and shrink towards the best vertex)
// for every nonlinear fit of the program. The fit supplies the objective and
// what is done with the best vertex at each iteration (the discrete fits
// apply it to the model and show the status; the distribution fits write it
// into the distribution settings), so the same minimiser serves discrete
// models, distribution models and the tools.
//
// The simplex is a one-based matrix p[1..n+1][1..n], one vertex per row, with
// the objective values y[1..n+1]; both belong to the caller. The run reads
// and writes FitControl: it stops at the top of an iteration while FitAbort
// is set, counts OptimizerStep and reports a collapsed simplex in
// SimplexCollapsed.

#include <concepts>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>

#include "models/FailedEvaluation.h"
#include "state/FitOutcome.h"

class FitObjective;
class SimplexEvaluations;
// What an objective is written as: a function of the point that gives its
// value (a lambda, mostly).
template <class F>
concept FitObjectiveFunction =
    !std::same_as<std::remove_cvref_t<F>, FitObjective> && std::is_invocable_r_v<float, F&, float*>;

// The objective of a fit: the rmsd at point[1..n]. It may clamp values of the
// point in place; the clamped values then enter the simplex.
//
// Every evaluation of every optimiser, of the checks of a fit's end and of
// its best point passes through its call, so a point whose model cannot be
// computed is dealt with here, once for all fits: the call holds back the
// message boxes of the evaluation (state/HeldMessageBoxes.h), and a point
// at which the solver or an engine complained, or which has no value, is a
// failed point (FailedEvaluationValue), counted in the fit's outcome with
// the first message (NoteFailedEvaluation) and said once in its note,
// instead of a box that stops the fit until answered. An evaluation after
// the user's stop is no failure. Outside a fit (a Run, a simulation) no
// objective is called, and messages are shown as they come.
class FitObjective {
 public:
  FitObjective() = default;
  template <FitObjectiveFunction F>
  // Not explicit: every objective is written as a lambda where one is wanted.
  FitObjective(F evaluate) : evaluate_(std::move(evaluate)) {}
  // With the limits of the values: what moves a point[1..n] back within
  // them (a value beyond a range folded back into it), for searches whose
  // trial points may leave them (annealing moves its simplex uphill, and
  // grows it, at a high temperature).
  template <FitObjectiveFunction F>
  FitObjective(F evaluate, std::function<void(float* point)> limits)
      : evaluate_(std::move(evaluate)), limits_(std::move(limits)) {}
  float operator()(float* point) const;
  explicit operator bool() const noexcept { return static_cast<bool>(evaluate_); }
  // Moves point[1..n] within the values' limits (nothing without limits).
  void HoldWithinLimits(float* point) const {
    if (limits_) limits_(point);
  }

 private:
  std::function<float(float* point)> evaluate_;
  std::function<void(float* point)> limits_;
};

// The objective search, every evaluation it makes kept in kept with its
// value (search itself where kept is null): how a search gathers the
// evidence its end is judged on. Keeps the limits of search.
FitObjective KeepingEvaluations(const FitObjective& search, SimplexEvaluations* kept);

// Counts one failed evaluation of the running fit in FitOutcome, with the
// first message of the fit, and keeps the one warning that says so among
// the fit's warnings: "3 evaluations failed (first: singular tridiagonal
// matrix!): the fit took those points as having no model".
void NoteFailedEvaluation(const std::string& message);
// That warning's words for count failures, the first with message.
std::string FailedEvaluationsWarning(int count, const std::string& message);
// The failed evaluations of a fit's first part (an annealing schedule),
// taken when it ends and added to those of the part that follows it and
// begins an outcome of its own (the final pass).
class FailedEvaluationsOfTheFit {
 public:
  FailedEvaluationsOfTheFit();
  void AddToTheOutcome() const;

 private:
  int count_ = 0;
  std::string first_;
};
// A search that is no fit of the model (the rotor speed planner's) has an
// outcome of its own: while one lives, FitOutcome is the search's, begun
// empty, and when it ends the outcome of the last fit is put back as it
// was. So nothing the search noted (its failed evaluations, an optimiser's
// words on its end) reads as that fit's; what it noted is read from
// FitOutcome before it ends.
class SearchOutsideAFit {
 public:
  SearchOutsideAFit();
  ~SearchOutsideAFit();
  SearchOutsideAFit(const SearchOutsideAFit&) = delete;
  SearchOutsideAFit& operator=(const SearchOutsideAFit&) = delete;

 private:
  FitOutcomeRecord fit_;
};
// Where the fit's outcome is "not converged" only because one of its
// simplex runs used up its evaluations, clears that verdict (and a serial
// fit's problem code of it) and returns true. A fit that went on from that
// run's best point has an end the run says nothing of: the fit judges that
// end itself.
bool TakeBackSimplexBudgetVerdict();
// While one lives, the simplex runs of a fit that judges its own end say a
// run that used up its evaluations in the fit's outcome alone, not in a
// box: the fit goes on from that run's best point, its judge rules on the
// end it reaches (TakeBackSimplexBudgetVerdict), and its note says what
// holds there. A box that the simplex did not converge would contradict a
// fit that ends converged, and repeat the note of one that does not.
// Held by the fits whose result block shows their note (the discrete
// models', the distributions', the buoyant mass's).
class SimplexRunsOfAJudgedFit {
 public:
  SimplexRunsOfAJudgedFit();
  ~SimplexRunsOfAJudgedFit();
  SimplexRunsOfAJudgedFit(const SimplexRunsOfAJudgedFit&) = delete;
  SimplexRunsOfAJudgedFit& operator=(const SimplexRunsOfAJudgedFit&) = delete;
};
// Called with the best vertex [1..n] and its value at every iteration.
using ShowBestVertex = std::function<void(float* vertex, float value)>;

// Budget of objective evaluations of one Nelder-Mead run.
inline constexpr int NelderMeadMaxEvaluations = 5000;
// Relative spread below which every vertex agrees with the best one and the
// simplex counts as collapsed.
inline constexpr float SimplexCollapseTolerance = 2e-6f;
inline constexpr int NelderMeadWalkEvaluations = 30;

// Moves vertex ihi to psum*f1 - p[ihi]*f2 with f1 = (1 - factor)/n and
// f2 = f1 - factor, evaluates it and, when the value is below y[ihi], takes
// it in place of vertex ihi (psum follows). Returns the trial value. Factor
// -1 reflects the worst vertex through the centroid of the others, 2 extends
// the reflection, 0.5 contracts halfway.
float NelderMeadTrial(float** p, float* y, float* psum, int n, const FitObjective& objective,
                      int ihi, float factor);

// Minimises objective from the simplex p with values y (y[i] must hold the
// objective at p[i] on entry). Ends when the relative spread of the values
// falls below ftol, after
// NelderMeadMaxEvaluations evaluations ("Nelder-Mead not converged", or the
// serial-fit problem code 10 while redrawing is suppressed; in a search
// outside a fit its outcome's words alone; in a fit that judges its own end
// (SimplexRunsOfAJudgedFit) no box), when the simplex
// has collapsed onto its best vertex, or when FitAbort is set; in every case
// the best vertex is then in row 1. evaluations receives the number of
// objective calls of the run.
// With untilContracted, agreeing values end the run only once the simplex
// spans at most half its initial extent along every coordinate: along a
// shallow valley the values of a fresh, small simplex agree at once although
// the minimum lies far off, and the run must first walk there. An objective
// flat in some direction never contracts there, so after
// NelderMeadWalkEvaluations per coordinate agreeing values end the run again.
// With kept, every vertex it starts from and every point it evaluates is
// kept there with its value: the evidence the check of the search's end
// judges it on (models/SimplexEndEvidence.h).
void NelderMead(float** p, float* y, int n, float ftol, const FitObjective& objective,
                int& evaluations, const ShowBestVertex& showBest, bool untilContracted = false,
                SimplexEvaluations* kept = nullptr);
