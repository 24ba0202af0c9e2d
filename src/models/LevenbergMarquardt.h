#pragma once
// Levenberg-Marquardt minimisation of the sum of squared residuals of all
// fitted points, for any fit whose objective leaves a model signal at every
// fitted point: damped Gauss-Newton steps on normal equations built from
// forward-difference derivatives (one extra evaluation per parameter), a
// step accepted only when chi-square falls (after Press et al.'s mrqmin /
// mrqcof). Particulars: the parameters are scaled to 1 at the start, the
// damping starts at 0.01, small relative steps end the search where the
// search's own model predicts no significant gain from them, one step may
// change a parameter at most tenfold, and each parameter has its own
// relative and absolute derivative step (radial positions absolute steps
// scaled by the data's radial step, below). The discrete fits and the fits
// of distribution models share it through MarquardtProblem.

#include <functional>
#include <string>
#include <vector>

#include "models/LiveDisplayPace.h"
#include "models/NelderMead.h"
#include "numerics/OneBasedArrays.h"
#include "platform/Platform.h"

inline constexpr int MarquardtMaxIterations = 100;
inline constexpr double MarquardtStepTolerance = 1e-4;
inline constexpr double MarquardtMaxStepRatio = 10.0;
inline constexpr double MarquardtChiSquareTolerance = 1e-7;
inline constexpr double MarquardtChiSquareFloor = 1e-10;
// The end of a search is checked by a search with difference quotients
// this many times wider; a check that lowers chi-square by more than
// MarquardtSettledGain noise variances (MarquardtProblem::noise) is gone on
// from, at most MarquardtCheckRounds times before the fit counts as not
// converged.
inline constexpr double MarquardtCheckStepWidening = 10.0;
inline constexpr double MarquardtSettledGain = 2.0;
inline constexpr int MarquardtCheckRounds = 4;
// Where the one-sided quotients of the table's steps and of the check's
// wider ones, combined to cancel their first-order error, predict a gain of
// this share of the significant one at an end, the fit goes on from it with
// quotients across the point (their error, against residuals that are no
// noise, hid a gain four times as large as they predict).
inline constexpr double MarquardtQuotientDisagreement = 0.25;
// An end that the wider quotients confirm is probed on both sides of every
// parameter by their width, a side that gains by doubling the distance up
// to this many times: an rmsd that changes in small steps (a model of
// boundaries without diffusion, moved with the meniscus from radius to
// radius) gives difference quotients of either width that point nowhere,
// and the search would end where it stands.
inline constexpr int MarquardtProbeDoublings = 6;
// An end far from its data (MarquardtProblem::farRmsd) that the check and
// the probe confirmed is probed once more along the direction its curvature
// determines least, by these shares of a relative change and then by
// doubling while each point is the lowest of its side: there the objective
// runs in a long, shallow valley of several values together (s, M and a
// loading trading with each other), rough on the scale of the difference
// quotients, and a step along one value at a time climbs its wall. A point
// this many significant gains above the end stops its side.
inline constexpr double MarquardtValleyProbeShares[] = {1.0 / 16.0, 1.0 / 8.0, 1.0 / 4.0,
                                                        1.0 / 2.0};
inline constexpr double MarquardtValleyWall = 10.0;
// A radial position (meniscus, bottom, a position in the cell) lies some 6 cm
// from the axis, where the relative steps of the other parameters would be
// 6e-4 cm for a step that counts as converged and 3e-3 cm for a difference
// quotient, while the data place a boundary to some 1e-5 cm: the search
// stopped that far short of the best meniscus and called it converged. A
// position's difference step and step tolerance are therefore absolute,
// these shares of the radial step of the data (the wider quotients and the
// probe take ten times the difference step: one radial step). The tolerance
// is never below what the float that the objective receives can change by:
// at 30 fringes the data place a boundary to about 1e-6 cm, which is close
// to that.
inline constexpr double MarquardtPositionDifferenceShare = 0.1;
inline constexpr double MarquardtPositionToleranceShare = 1e-3;
// Steps of a running search are shown at most this often, and only where a
// person may watch the window (platform::Backend::WindowsWatched).
inline constexpr unsigned MarquardtStepDisplayIntervalMs = 250;

// The end of a search as a search of the same objective from there may
// take it (MarquardtProblem::knownStart): the point, unscaled (elements
// 1..n of n + 1; empty for none), the objective's value there and the
// chi-square its curvature summed there; whether the model stands there,
// its last evaluation, and whether the end checks held there.
struct MarquardtKnownEnd {
  std::vector<float> point;
  float value = 0.0f;
  double chiSquare = 0.0;
  bool modelStands = false;
  bool checked = false;
  // The difference points of the last curvature taken there, each as the
  // objective received it (elements 0..n-1), with its value and the model
  // it left at the fitted points.
  struct Evaluated {
    std::vector<float> point;
    float value = 0.0f;
    std::vector<float> model;
  };
  std::vector<Evaluated> differences;
  // The trials the search declined, as the objective received them
  // (elements 0..n-1), with their value and chi-square.
  struct Declined {
    std::vector<float> point;
    float value = 0.0f;
    double chiSquare = 0.0;
  };
  std::vector<Declined> declined;
};

// The work arrays of one fit, program-wide beside FitControl (the fit
// objective's progress text reads the damping, rmsd and point count).
struct MarquardtWorkArraysRecord {
  double alamda = 0.0;  // damping; < 0 asks mlmin to start, 0 for the covariance
  double MarquardtChiSquare = 0.0;
  double MarquardtRmsd = 0.0;
  double MarquardtPointCount = 0.0;
  // The objective's value at the point of the last curvature taken (its
  // first evaluation).
  float CurvaturePointValue = 0.0f;
  OneBasedMatrix<double> covariance;     // damped matrix; after the final call the covariance
  OneBasedMatrix<double> scaledInverse;  // inverse curvature in scaled units
  OneBasedMatrix<double> alpha;          // curvature J'J of the accepted point
  OneBasedArray<double> solverScratch;
  OneBasedArray<double> atry, beta, da, differencePoint, trial;
  OneBasedArray<double> DerivativeStepFactor, DerivativeStepFloor;
  // The difference step and step tolerance of a radial position, absolute
  // (cm, in place of the relative ones); 0 for every other parameter.
  OneBasedArray<double> PositionStep, PositionTolerance;
  // The range a parameter is held in (unscaled; infinite where it has none).
  OneBasedArray<double> LowerLimit, UpperLimit;
  // 1 where a parameter must stay above 0 (SetParameterPositive).
  OneBasedArray<int> Positive;
  // 1 where the model does not read a parameter (SetParameterUnread).
  OneBasedArray<int> Unread;
  OneBasedArray<float> objectivePoint, ParameterScale;
  OneBasedArray<int> flags;  // all 1: every packed parameter floats
  bool MarquardtStepConverged = false;
  // Difference quotients taken on both sides of the point; once on, for the
  // rest of the fit (MarquardtMinimize turns it on where one-sided
  // quotients of two widths disagree about the gain at an end).
  bool centralQuotients = false;
  bool OneSidedQuotientsMislead = false;
  // The last fit's quotients disagreed at one of its ends (the search went
  // on with central ones): its Gauss-Newton models proved unreliable there,
  // and its "converged" stands on them alone.
  bool QuotientsDisagreed = false;
  // The signed difference of each parameter in the last curvature taken
  // (0 where none was), and the scaled point it was taken at.
  std::vector<double> quotientDelta, curvaturePoint;
  // The same of the accepted point.
  std::vector<std::vector<float>> acceptedDerivatives;
  std::vector<double> acceptedDelta, acceptedPoint;
  // The difference points of the last curvature taken and of the accepted
  // point's, with the models they left; and those of a known start's
  // curvature (MarquardtProblem::knownStart), which the first curvature
  // takes instead of solving them again.
  std::vector<MarquardtKnownEnd::Evaluated> curvatureDifferences, acceptedDifferences,
      knownDifferences;
  // The objective's value at the last difference point evaluated.
  float differenceValue = 0.0f;
  // The last fit ended at a minimum its checks confirmed; else why not.
  bool SearchConverged = true;
  std::string NotConvergedReason;
  // d model / d parameter at every fitted point, a column per parameter
  // (the model at its difference point is taken into it first); the model
  // and the data at the current point.
  std::vector<std::vector<float>> derivatives;
  std::vector<float> reference, data, otherSideModel;
  int parameterCount = 0;
  int flaggedCount = 0;       // parameters with a set flag
  double oldChiSquare = 0.0;  // chi-square of the accepted point within mlmin
  // The lowest value the objective returned in this fit and its point
  // (unscaled, elements 1..n).
  float bestValue = 0.0f;
  OneBasedArray<float> bestPoint;
  // The pace at which the live display shows the steps of this fit.
  LiveDisplayPace stepPace;
  // The points the check with wider quotients evaluated as difference
  // points, with their chi-square: the probe that follows it starts on one
  // side of every parameter at exactly those points, and takes what is
  // known instead of simulating them again. ProbeReusesCheck off only
  // measures what that saves.
  struct CheckedPoint {
    std::vector<float> point;  // unscaled, elements 0..n-1
    double chiSquare;
  };
  std::vector<CheckedPoint> checkedPoints;
  bool recordCheckedPoints = false;
  // The trials this search declined, and those of the search of the same
  // objective it started from (MarquardtProblem::knownStart): a trial at
  // the point of the last one, while nothing was evaluated since, or of one
  // of the others, whose chi-square lies no lower than the accepted one, is
  // declined on it. Under a damping that barely moves a step the next
  // trial is the same float point, and a search from an end meets the
  // trials the search that reached it made there.
  std::vector<MarquardtKnownEnd::Declined> declinedTrials, knownTrials;
  // The objective's evaluations in this search; the count at the last
  // trial declined.
  long evaluations = 0, lastDeclinedAt = -1;
  // The end the last MarquardtMinimize left, as a search from there may
  // take it (MarquardtProblem::knownStart); no point after an interruption.
  MarquardtKnownEnd LastEnd;
  // The model stands at the point mlmin starts from, evaluated to
  // CurvaturePointValue: its first curvature evaluates the difference points
  // alone (MarquardtProblem::knownStart).
  bool startModelStands = false;
  // The data and model of the point mlmin starts from are those the last
  // curvature read there (data, reference): nothing is evaluated for it.
  bool startResidualsKept = false;
  bool ProbeReusesCheck = true;
  // Data and model of the fitted points for a chi-square of a problem that
  // cannot sum them in place (no MarquardtProblem::fitChiSquare).
  std::vector<float> chiSquareData, chiSquareModel;
  // The curvature J'J at the end the last check started from, by its wider
  // difference quotients, per relative change of each parameter (d model /
  // d ln p; per absolute change where the parameter is 0), elements
  // 1..n, and chi-square per point there: what the fit's end says the data
  // determine. Known only once a check ran (MarquardtMinimize).
  OneBasedMatrix<double> EndCurvature;
  double EndNoiseVariance = 0.0;
  bool EndCurvatureKnown = false;
  bool allocated = false;
};

extern MarquardtWorkArraysRecord MarquardtWork;

// What the optimiser needs of a fit.
struct MarquardtProblem {
  // The objective (the rmsd; 1e10 while FitAbort is set). Each call leaves
  // the model signal of the evaluated point behind.
  FitObjective objective;
  // After an evaluation: the data and the model at every fitted point, always
  // in the same order.
  std::function<void(std::vector<float>& data, std::vector<float>& model)> fitPoints;
  // Optional: the model alone, in the same order, for the difference points
  // (whose data the search does not use); without it fitPoints is asked.
  std::function<void(std::vector<float>& model)> fitModel;
  // Optional: chi-square of the last evaluation over the fitted points,
  // summed in their order where they lie (without copying them); without it
  // fitPoints is asked.
  std::function<double()> fitChiSquare;
  // Optional: progress of the derivatives (0..1), and what is done after the
  // start and after each small step (the temporary parameter file, the status).
  std::function<void(float fraction)> progress;
  std::function<void()> afterSmallStep;
  // Optional: after a step of the search, the point it stands at (the last
  // accepted one, unscaled, elements 1..n) and its rmsd over the fitted
  // points, so that a live display follows the step count: only where a
  // person may watch the window, and at most every
  // MarquardtStepDisplayIntervalMs. The model arrays then hold the last
  // evaluation, not necessarily this point's.
  std::function<void(float* point, double rmsd)> afterStep;
  // The fit ends at the point of the lowest objective value it evaluated
  // when the search's end lies above it (a difference point or a check's
  // point that gained too little to be gone on from).
  bool endAtBestEvaluated = false;
  // The caller judges an end whose one-sided quotients disagreed by a
  // search that asks no model (the simplex of a distribution fit, which
  // starts from wherever this search ends converged; an end it does not
  // call converged keeps that verdict and its reason). The search across
  // the point then ends that search's end checks: a second check with wider
  // quotients across the point cost 28-41 evaluations on c(s) fits at low
  // noise and without noise, never gained what counts there, and the
  // simplex judged its end all the same.
  bool modelFreeJudgeFollows = false;
  platform::WindowHandle window = nullptr;  // owner of the diagnostics
  bool distributionFit = false;             // diagnostics lines of the distribution fits
  // After an interruption the caller evaluates the point the search ended
  // at itself (a distribution fit's end is evaluated regularised): the
  // search does not evaluate it first.
  bool callerEvaluatesStoppedEnd = false;
  // Optional: the end of an earlier search of this very objective that this
  // one starts from. Where the model still stands there, the first
  // curvature takes that evaluation instead of solving the point again;
  // where the checks held there and this search ends there again, at the
  // same chi-square and without evaluating anything lower, they are not
  // repeated: the same checks of the same end, in other scaled units, would
  // judge it on the same evaluations again.
  const MarquardtKnownEnd* knownStart = nullptr;
  // The noise a gain of the end checks is judged against, in signal units
  // (EndCheckNoise: the data's own; the model's numerical error only for
  // data without noise of their own); 0 for none given, where chi-square
  // per point at the end stands for it. Data the program made itself are
  // smooth to the last bit, and a model of them is then only as exact as
  // its own numerics: the same point evaluated again after others can give
  // a chi-square that differs by half. A scale below that error would
  // count such a change as a gain.
  double noise = 0.0;
  // The rmsd above which an end lies far from its data (0: never), where
  // the end is also probed along its valley (MarquardtValleyProbeShares).
  double farRmsd = 0.0;
};

// The fitted points of the loaded scans: ScanSignal and ScanModel of every
// scan over its fit index range, scans in index order.
void ScanFitPoints(std::vector<float>& data, std::vector<float>& model);
// The model of ScanFitPoints alone.
void ScanFitModel(std::vector<float>& model);
// Chi-square of ScanFitPoints' data and model, summed where they lie.
double ScanFitChiSquare();
// The radial step of the loaded scans: the mean spacing of their fitted
// radii (cm); 0 when no scan has two fitted points.
double ScanRadialStep();

// Sizes the work arrays for n parameters (earlier ones are released first).
// Returns 1.
int AllocMarquardtArrays(int n);
void FreeMarquardtArrays();

// p[i] *= ParameterScale[i] wherever the scale is not 0.
void UnscaleParameters(float* p, int n);
// trial[i] = DerivativeStepFactor[i] * a[i], or DerivativeStepFloor[i] where
// that product is 0; a radial position is moved by its PositionStep (cm)
// instead.
void SetDerivativeTrials(int n, const double* a);

// Relative factor and absolute floor of the derivative step of one floating
// item of a discrete fit: items 1-20 the floating settings in the packing
// order of the fit driver, 0 a slot of ParameterVector.
struct DerivativeStep {
  double factor;
  double floor;
};
DerivativeStep DiscreteDerivativeStep(int item, bool massInsteadOfD);
// Fills the derivative steps of the floating items in vector order
// (floatingItems[i-1] is the item of parameter i, as above) with
// FitControl.MassInsteadOfD; returns their count.
int SetDiscreteDerivativeSteps(const std::vector<int>& floatingItems);
// Gives parameter i the absolute difference step and step tolerance of a
// radial position where positions[i-1] is set: the shares above of
// radialStep (cm). A radialStep that is not positive leaves the relative
// steps (no radial data to scale them by).
void SetRadialPositionSteps(const std::vector<bool>& positions, double radialStep);

// Holds parameter i within [lower, upper] (unscaled): where the objective
// clamps a value to its limits (meniscus and bottom), the model beyond them
// does not change, and a search that stepped there found a derivative of 0
// and stayed. Steps end at the limit; a parameter at its limit whose step
// points beyond it is held there and the others' step solved with it held;
// a difference step that would cross the limit is taken to the other side,
// and the probe does not cross it. Every parameter is unlimited after
// AllocMarquardtArrays.
void SetParameterLimits(int i, double lower, double upper);

// Keeps parameter i above 0, for a value that means nothing at or below it
// (a molar mass, a diffusion coefficient): a step may shrink it at most
// MarquardtMaxStepRatio-fold, as it may grow it. A limit at 0 would let a
// step land on 0 itself, where no model can be computed. Every parameter
// may take any sign after AllocMarquardtArrays.
void SetParameterPositive(int i);
// Parameter i is one the model does not read (f/f0 beside a kernel without
// diffusion): moving it leaves every model value as it was. Its difference
// quotient is a column of zeros taken without an evaluation, and no probe
// of an end moves along it: each such evaluation would cost a model and
// find chi-square where it was. Every parameter is read after
// AllocMarquardtArrays.
void SetParameterUnread(int i);

// Chi-square, gradient beta = J'r and curvature alpha = J'J at the scaled
// point a (flagged parameters only, unit weights); returns early, leaving
// them incomplete, when FitAbort is set.
void mlcof(const MarquardtProblem& problem, const double* a, const int* flags, int n,
           double** alpha, double* beta, double& chisq);
// One damped step from a (a negative alamda starts the search, 0 computes
// the covariance in physical units without any evaluation).
void mlmin(const MarquardtProblem& problem, double* a, const int* flags, int n, double& chisq,
           double& alamda);

// The search from p[1..n] (the work arrays allocated and the derivative
// steps set): scales p, iterates until the second small step, the first
// small step after a declined converged step, or MarquardtMaxIterations;
// checks the end with wider quotients and probes; then computes the
// covariance and evaluates the result once more. p receives the result
// (the best point evaluated with problem.endAtBestEvaluated; the last
// accepted point after an interruption, which ends as EndFitAtItsStop says).
// True on a normal end; false after an interruption, which clears FitAbort
// and leaves no covariance.
bool MarquardtMinimize(const MarquardtProblem& problem, float* p, int n);

// The gain of chi-square that the undamped Gauss-Newton step from p[1..n]
// predicts (beta' alpha^-1 beta, one mlcof: 1 + n evaluations; the work
// arrays allocated and the derivative steps set); chisq receives chi-square
// at p. 0 after an interruption.
double GaussNewtonGain(const MarquardtProblem& problem, const float* p, int n, double& chisq);
// After GaussNewtonGain, the step of its model damped as Levenberg-
// Marquardt damps it (the diagonal of the curvature times 1 + lambda) into
// step[1..n], in the scaled units of MarquardtWork.da; no evaluation. False
// where the damped system has no finite solution.
bool DampedGaussNewtonStep(int n, double lambda, double* step);

// The report of a finished fit: per parameter "%d: %e\t(%e)\t - " with its
// number, value and the square root of its variance, then its covariance
// row as "%e\t", then a line end. False when the file cannot be written.
bool WriteMarquardtReport(const std::string& path, const float* p, int n);
// The report file in the installation folder.
std::string MarquardtReportFile();
