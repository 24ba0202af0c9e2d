#pragma once
// Judging the end of a distribution fit's search, and the simplex pieces
// its searches share (ContiSearchEnd.cpp): only the distribution fit's own
// files include this header.

#include <optional>
#include <vector>

#include "models/FitEndJudge.h"
#include "models/LevenbergMarquardt.h"
#include "models/NelderMead.h"
#include "platform/Platform.h"

// The spread of a fresh simplex's vertices: for each value its own
// standard deviation (elements 1..n), or, empty, ContiSimplexSpread of
// each value as ContiSpreadFactor scales it.
using SimplexSpread = std::vector<float>;

// A distribution fit's problem as Levenberg-Marquardt sees it.
MarquardtProblem ContiMarquardtProblem(platform::WindowHandle window);

// The end end[1..n] (rmsd *endRmsd) of a search without a check of its own
// (the simplex cycles, an annealing schedule that ends the fit; kept: the
// evaluations it made), in the round-th round, judged as every such end is
// (JudgeScheduleEnd): the values of a distribution fit's model set by
// unpacking, the end handed to HandContiEndOverToMarquardt, evaluated by
// the caller, once more regularised. The model's values stay at end. A stop
// during the check leaves FitControl.FitAbort for the fit to end at its
// stop.
EndRuling JudgeContiSearchEnd(platform::WindowHandle window, int n, float* end, float* endRmsd,
                              int round, bool searchFollows, SimplexEvaluations& kept);

// A distribution fit's end end[1..n] (rmsd *endRmsd) far from its data
// (FarFromTheDataRmsd), whichever optimiser reached it, handed to
// Levenberg-Marquardt once more (HandContiEndOverToMarquardt: its end and
// verdict taken where it gains). There the objective runs rough, and the
// Gauss-Newton check of a simplex end, which sees only its one step, found
// no way down where Levenberg-Marquardt from that end went 3.3 noise
// variances lower (c(s) cut off below a species, rmsd 3.5 times the
// noise). Near the data (every ordinary end) nothing runs; nor where every
// value stands at a limit, where no search moves the end. The model's
// values stay at end.
void SearchAFarContiEndAgain(platform::WindowHandle window, int n, float* end, float* endRmsd);

// The present parameters in vertex 1 and spread around it; every vertex
// evaluated.
void FirstContiSimplex(float** p, float* y, int n, const FitObjective& objective);

// The best vertex becomes the present parameters, kept also in kept, and its
// rmsd the fit's start; returns its index.
int StartFromBestVertex(float** p, const float* y, int n, float* kept);

// The simplex cycles from the best vertex u of the simplex p (values y,
// its point also in snapshot[1..n]) that one run has contracted: fresh
// simplexes around the best point, wider each time one withstands it, until
// the cycles settle, then the end judged (JudgeContiSearchEnd), the cycles
// going on from a point the judge finds lower. u ends at the judged end;
// the model's values at it.
// Where the run went on from the end of another search (of rmsd
// *anotherEnd: a Levenberg-Marquardt end whose difference quotients
// disagreed), two things differ. Where the run confirms that end
// (FirstRunConfirmsTheEnd), two searches of different kinds agree on it
// and no cycle runs: on data without noise the three cycles cost 28 of
// the simplex's 38 evaluations and moved nothing. Otherwise the first
// fresh simplex is twice the spread the run started from, not as wide as
// it: of such cycles traced (one and three species at noise 1e-4, one at
// 1e-5, data without noise, ls-g*(s), and the two ends of the tests of
// Levenberg-Marquardt at low noise) none of that spread gained, where one
// twice as wide went 6.9 noise variances lower.
void SimplexCyclesToAJudgedEnd(platform::WindowHandle window, int n, float** p, float* y, int& u,
                               float* snapshot, int& evaluations, SimplexEvaluations& kept,
                               const SimplexSpread& spread = {},
                               std::optional<float> anotherEnd = std::nullopt);

// The end[1..n] (rmsd *endRmsd) Levenberg-Marquardt called converged where
// its own difference quotients had disagreed: every Gauss-Newton model of
// the search there (one-sided of either width, their combination, central)
// can mispredict the way down of a chi-square whose slope changes where
// the species in use change, and a search that stands on them alone called
// c(s) ends of the meniscus and f/f0 converged 14-34 noise variances above
// what the simplex walked down to from them. The simplex, which asks no
// model, goes on from the end as a simplex fit would, its vertices drawn
// with spread (a few noise variances above the end, as the end's curvature
// tells them; empty: a fresh simplex's spread), and its end, judged as
// every simplex end is, becomes the fit's where it lies lower; otherwise
// the end stays. A stop leaves FitControl.FitAbort set.
void SimplexFromUnreliableMarquardtEnd(platform::WindowHandle window, int n, float* end,
                                       float* endRmsd, const SimplexSpread& spread);
