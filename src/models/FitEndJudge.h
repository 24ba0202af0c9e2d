#pragma once
// The judge of every fit's end, discrete and distribution, whichever
// optimiser reached it. The fits drive their searches (models/FitDriver.cpp,
// distributions/ContiFit.cpp) and ask here what an end is: a minimum, no
// minimum because a point evaluated beside it lies lower (the fit goes on
// from that point), an end its own Gauss-Newton model cannot judge (handed
// to a Levenberg-Marquardt search from it), or, once the rounds a fit may
// go on have run out, "NOT CONVERGED" with the gain a point shows. A gain
// is counted in variances of one noise (EndCheckNoise) and only where a
// point actually evaluated shows it, never where a model predicts it: a
// run is never failed at its minimum. What the data leave open at an end
// is judged here too (FloatedValuesLeftOpen).

#include <functional>
#include <string>
#include <vector>

#include "models/LevenbergMarquardt.h"
#include "models/NelderMead.h"
#include "models/UndeterminedValues.h"
#include "numerics/OneBasedArrays.h"
#include "platform/Platform.h"

// A chi-square gain, in noise variances, below which a step counts as no
// gain: the same for every optimiser's end.
inline constexpr double EndSettledGain = MarquardtSettledGain;
// A gain the Gauss-Newton model of an end predicts above which its trial
// points are evaluated: the model of a curved valley predicts less than a
// search realises (a close pair of species at ordinary noise: 1.97 noise
// variances predicted where Levenberg-Marquardt from that end gained 4.1),
// so a predicted gain below EndSettledGain is no minimum yet.
inline constexpr double EndTriedGain = EndSettledGain / 2.0;
// The rounds in which a fit's own search goes on from a point its end check
// found lower before that point is handed over (EndRuling::HandOverFromGain).
inline constexpr int SearchEndRounds = 4;
// An end's Gauss-Newton model flat along a value counts as blind only
// while the rmsd stands more than this many times above the noise (a mass
// on its plateau); at the noise such a value is one the data leave open.
inline constexpr double FlatMisfitRatio = 2.0;

// The number of data points the rmsd is taken over.
double FittedPointCount();
// The gain of chi-square between two rmsd values over points, in variances
// of the noise given (of the rmsd at the better one where none is given).
double ChiSquareGain(double previous, double now, double points, double noise = 0.0);
// Why an end is no minimum: the share of the rmsd (per cent) a point
// evaluated beside it gains.
std::string StepStillGains(double percent);

// The Gauss-Newton model of chi-square at a search's end as the judge takes
// it, with the points it tries.
struct EndGaussNewtonModel {
  double gain = 0.0;     // predicted by the undamped step, chi-square units
  double chisq = 0.0;    // at the end
  double points = 1.0;   // the data points chi-square is taken over
  bool flat = false;     // FlatAlongAValue: the model cannot tell a way down there
  float endRmsd = 0.0f;  // the model's first evaluation, at the end
  std::vector<std::vector<float>> trials;  // EndCheckTrials, elements 1..n
};

// A fit's search as the check of its end sees it: the objective (the rmsd
// at a point of the floating values, elements 1..n, leaving that point's
// model behind), what sets the Levenberg-Marquardt derivative steps of
// those values (the work arrays allocated for n), and the noise a gain is
// judged against (EndCheckNoise; 0: chi-square per point at the end).
struct SearchEndProblem {
  FitObjective objective;
  std::function<void()> setDerivativeSteps;
  double noise = 0.0;
  // The caller evaluates the end itself after the check (a distribution
  // fit's final evaluation, a search that goes on from a point the check
  // found lower): the check leaves the model where it is.
  bool endEvaluatedByCaller = false;
  // The model of the end where the road takes it otherwise than by
  // WideGaussNewtonModel of the objective (a discrete fit's loadings
  // floated beside its values), its curvature kept (KeepSearchEndCurvature)
  // and the work arrays freed; the model left at its last evaluation.
  std::function<EndGaussNewtonModel(int n, const std::vector<float>& end)> model;
  // The gain (noise variances) a trial point must realise to be taken: a
  // way down where an end is judged; less where the search goes on by the
  // check's own steps, since along a curved valley single steps each gain
  // less than a way down where several together gain more.
  double enough = EndSettledGain;
  // The check's evaluations count as the fit's own (a search that goes on
  // by the check's steps); otherwise the fit's counters stay its own.
  bool evaluationsCount = false;
};

// The Gauss-Newton model of chi-square at end[1..n], with difference
// quotients MarquardtCheckStepWidening times wider than the
// Levenberg-Marquardt table's (n + 1 evaluations): returns the gain the
// undamped step predicts (chi-square units), chisq receives chi-square at
// end and the step stays in MarquardtWork.da. The work arrays stay
// allocated for the caller, who frees them. The model is left at the last
// difference point.
double WideGaussNewtonModel(platform::WindowHandle window, const SearchEndProblem& search, int n,
                            const std::vector<float>& end, double& chisq);
// The trial points of an end check, from the Gauss-Newton model
// WideGaussNewtonModel left in MarquardtWork (variance: the noise variance
// a gain is judged in, chi-square units), in the order they are tried.
std::vector<std::vector<float>> EndCheckTrials(int n, const std::vector<float>& end,
                                               double variance);
// The variance of the noise an end check judges a gain against: the
// search's noise, else chi-square per point at the end.
double EndCheckVariance(const SearchEndProblem& search, double chisq, double points);
// The first of the trial points that lowers chi-square by more than enough
// noise variances below endRmsd, each held within the values' limits before
// it is evaluated: the point in trial (as the objective left it) and its
// rmsd, the model left there. False where none does, the model left at the
// last trial, or where a stop came (FitControl.FitAbort then stays set).
// blind (where given) tells whether, none gaining, a trial had no model
// (the model cannot be computed there): the way down the end's model
// points to then went unwalked, and the end is no minimum by this check,
// its model as blind there as one flat along a value (an end of annealing
// alone at -30 S, six of the fit's evaluations failed, was called converged
// 630 noise variances above what Levenberg-Marquardt from it reached, its
// damped steps staying where the model can be computed).
bool GaussNewtonStepThatGains(const SearchEndProblem& search,
                              const std::vector<std::vector<float>>& trials, float endRmsd,
                              std::vector<float>& trial, float& rmsd,
                              double enough = EndSettledGain, bool* blind = nullptr);
// Whether the Gauss-Newton model WideGaussNewtonModel left in MarquardtWork
// (chi-square chisq over points; variance as EndCheckVariance) is blind at
// its end: the rmsd more than FlatMisfitRatio times the noise, while
// changing one of the n values by its own size moves the model's
// chi-square by no more than EndSettledGain noise variances. Its step then
// cannot tell a way down (a mass on the plateau where the boundary no
// longer spreads, some 1e13 Da, the rmsd twelve times the noise, while the
// minimum lies millions of variances below).
bool FlatAlongAValue(int n, double chisq, double points, double variance);
// Whether a Gauss-Newton model of an end that predicted a gain of
// predicted noise variances is blind there because none of its trial steps
// realised a gain (realised false): a prediction above EndSettledGain that
// no step bears out says the model's difference quotients read the
// objective's unevenness, not its slope, and so prove no minimum. A close
// pair of species on data of noise 1e-5, the model's numerical error above
// it, was called converged by the simplex where its model predicted 449
// variances, no trial gained one, and Levenberg-Marquardt from the end
// gained 5.3.
bool UnrealisedGainBlinds(double predicted, bool realised);
// Whether the Gauss-Newton model of an end counts as blind there, so that
// the end is handed over: flat along a value or without a model at a trial
// (flat), or predicting a gain no trial realised (unrealised) where the
// search's own evaluations around the end gave no model of it that shows
// no way down (ownEvaluationsSettle, JudgeSimplexEnd). Where they did, two
// views of points actually evaluated agree that no way down is near: the
// schedule's points around the end and the Gauss-Newton model's trial
// steps, none of which gained. The unrealised prediction then says only
// that the model's wide difference quotients read more than the slope (at
// the minimum of one species at noise 1e-4 they predicted 29 noise
// variances where every trial rose), and a Levenberg-Marquardt search from
// there found nothing at the cost of a third of the schedule's evaluations.
// The simplex's cycles end where their own points model no way down, and
// are judged by those points alone.
bool GaussNewtonBlindAtEnd(bool flat, bool unrealised, bool ownEvaluationsSettle);

// What the judge finds at a search's end.
struct SearchEndJudgement {
  std::string reason;        // why the end is no minimum; empty at a minimum
  std::vector<float> point;  // the evaluated point that gains (1..n), held within the limits
  float rmsd = 0.0f;         // its rmsd as evaluated
  float endRmsd = 0.0f;      // the rmsd at the end as the end's model evaluated it
  // The end's model is blind there: FlatAlongAValue or its trials had no
  // model (flat), or UnrealisedGainBlinds (unrealised).
  bool flat = false;
  bool unrealised = false;
  bool Gains() const { return !reason.empty(); }
  // GaussNewtonBlindAtEnd of this judgement.
  bool Blind(bool ownEvaluationsSettle = false) const {
    return GaussNewtonBlindAtEnd(flat, unrealised, ownEvaluationsSettle);
  }
};
// The check of the end of a search that has none of its own (the simplex
// cycles, an annealing schedule that ends a fit): the end end[1..n] counts
// as a minimum, and the fit as converged, only where the Gauss-Newton model
// of chi-square there (by the wider difference quotients of
// Levenberg-Marquardt's end check, or search.model) finds no step
// (EndCheckTrials) that lowers chi-square by more than search.enough noise
// variances (search.noise). Judged from the end and the data alone, so a
// fit started at its minimum is judged as one that walked there. The
// judgement says why the end is no minimum, with the point that gains and
// whether the end's model is blind there; nothing where a stop came
// (FitControl.FitAbort then stays set for the caller, who ends the fit at
// its stop). Otherwise the model is left at end, evaluated once more,
// unless search.endEvaluatedByCaller (then at the point that gains, where
// one does). The fit's counters stay its own unless search.evaluationsCount.
SearchEndJudgement JudgeSearchEnd(platform::WindowHandle window, const SearchEndProblem& search,
                                  int n, const std::vector<float>& end);

// What a fit does with the end of a search that has no check of its own
// (the simplex and annealing, discrete and distribution).
enum class EndRuling {
  Minimum,   // "converged" there
  GoOn,      // the search goes on from the point evaluated lower
  HandOver,  // to a Levenberg-Marquardt search from the end (HandedOverEndTaken)
  // The point evaluated lower becomes the end, handed over from there:
  // where no search of the fit's own follows (an annealing schedule that
  // ends the fit, the fit's last round), the check's one step is no
  // search's end, and a check from it alone called such ends converged 11
  // noise variances above the minimum; a verdict standing on that gain
  // would say "NOT CONVERGED" of a point already passed.
  HandOverFromGain,
};
struct EndEvidence {
  bool gains = false;  // a point evaluated beside the end lies lower (JudgeSearchEnd)
  bool flat = false;   // the end's model is blind there (FlatAlongAValue)
  int round = 1;       // of SearchEndRounds
  // The fit's own search goes on from a point lower than its end (the
  // simplex cycles).
  bool searchFollows = true;
};
// A gain goes on from the point that shows it: by the fit's own search up
// to SearchEndRounds, else by the search it is handed to; a blind model
// hands the end over; else the end is a minimum. "NOT CONVERGED" is then
// only ever the verdict of the search handed to, on gains it realised.
EndRuling RuleOnSearchEnd(const EndEvidence& evidence);
// Whether the end of a Levenberg-Marquardt search handed an end of rmsd
// endRmsd is taken in its place, with that search's verdict: where it is
// lower by more than EndSettledGain noise variances, and where that search
// converged at a point lower at all (searchConverged). A minimum the search
// reached is never worse than the end it started from: an annealing end of
// a c(s) fit kept its place 1.2 variances of the noise its check counted in
// above such a minimum, 2.3 of the data's own. Otherwise the end stays,
// with the verdict standing against it.
bool HandedOverEndTaken(float endRmsd, float searchRmsd, double points, double noise,
                        bool searchConverged);

// Whether a Levenberg-Marquardt search handed an end, converged by its own
// test at an end of rmsd searchRmsd, goes on from there: where the same
// search started again from that end reached againRmsd, lower by more than
// EndSettledGain noise variances. Its own test reads each step's gain, and
// along a long, shallow valley (a species that all but does not sediment,
// its loading trading with the offsets) every step gains little while many
// gain much: an annealing end handed over was called converged where a
// search from the fit's end gained 7.9 and 2,300 noise variances. A search
// still going on after SearchEndRounds starts says "NOT CONVERGED" with the
// gain its last start realised.
bool HandedOverSearchGoesOn(float searchRmsd, float againRmsd, double points, double noise);
// Why such a search is no minimum: the gain in noise variances its last
// start realised.
std::string SearchFromTheEndStillGains(double variances);
// The word on an end after the round-th start of a search from it realised
// a gain (noise variances) of more than EndSettledGain: nothing while
// starts are left, the search goes on from its own end; after the
// SearchEndRounds-th, why that end is no minimum (SearchFromTheEndStillGains),
// for "NOT CONVERGED". Every search started again from a fit's end (the
// hand-over to Levenberg-Marquardt, the simplex from an end far from its
// data, the distribution fits' hand-over) stops on it.
std::string AfterAGainingStart(int round, double gain);

// The end of a fit as the judgement of what its data leave open sees it:
// the objective at a point of the floated values (elements 1..n), what sets
// their Levenberg-Marquardt derivative steps and the limits a difference
// stays within (the work arrays allocated for n), what reads the values the
// model holds into values[1..n], what holds a point[1..n] within the limits
// the fit's searches keep the values in (as FitObjective's limits; none: no
// value has a limit), the end itself (elements 1..n) and each value's name
// and rule.
struct FloatedEnd {
  FitObjective objective;
  std::function<void()> setDerivativeSteps;
  std::function<void(int n, float* values)> read;
  std::function<void(float* point)> limits;
  // Whether the model reads the value at position i (as
  // SetParameterUnread says where it does not): one it does not read
  // changes nothing, and is said so without an evaluation. Empty: every
  // value is read.
  std::function<bool(int i)> reads;
  std::vector<float> point;
  std::vector<JudgedValue> values;
};
// Whether the value at position i of point[1..n] stands at or beyond a
// limit that limits holds it in (as FloatedEnd::limits; none: never):
// holding the point moves it, or a nudge of 1e-5 of it to either side is
// held back (absolute for a value at 0).
bool AtALimit(const std::function<void(float*)>& limits, const std::vector<float>& point, int i);
struct OpenAtEnd {
  std::vector<std::string> warnings;
  bool evaluated = false;  // the model was evaluated away from the end
};
// The one judgement of what the data leave open at the end of every fit,
// discrete or distribution, whichever optimiser ended it
// (UndeterminedValues): on the curvature of chi-square the last search
// left at this very end (KeepSearchEndCurvature), else on one taken there
// with Levenberg-Marquardt's wide difference quotients; taken there too
// where the search's has a column of zeros for a value at its limit
// (FloatedEnd::limits), whose difference may have stepped beyond it. A
// column of zeros for a value away from its limits (one the model sets)
// is the same in any curvature taken there. More floated values than
// fitted points are said whatever the curvature (an exact fit leaves none
// to take). A stop leaves
// FitControl.FitAbort set and judges nothing. The model is left wherever
// the last evaluation left it (the caller puts it back at the end where
// evaluated says it moved); the fit's counters stay its own.
OpenAtEnd FloatedValuesLeftOpen(platform::WindowHandle window, const FloatedEnd& end);
// The curvature of chi-square a search leaves at its end point[1..n] (J'J
// of the floated values per relative change of each, per absolute change
// of a value at 0) and the noise variance of one point there, for the
// judgement of that end; forgotten as a fit starts.
void KeepSearchEndCurvature(const OneBasedMatrix<double>& alpha, int n, double noiseVariance,
                            const std::vector<float>& point);
void ForgetSearchEndCurvature();
// A curvature kept as a search's end curvature (KeepSearchEndCurvature),
// to be kept again.
struct KeptCurvature {
  OneBasedMatrix<double> alpha;
  int n = 0;
  double noiseVariance = 0.0;
  std::vector<float> point;  // empty for none
  void KeepAgain() const {
    if (!point.empty()) KeepSearchEndCurvature(alpha, n, noiseVariance, point);
  }
};
