#pragma once
// The numerical error of a fit's own Lamm model on its data, measured once
// at the end of the fit rather than assumed: the final model is solved once
// more on a discretisation twice as fine (twice the radial grid density,
// half the time step's tolerance), and the rms difference of the two over
// the fitted points, times 4/3 (the solutions converge with the square of
// the spacing, so the finer one keeps a quarter of the error), is the
// error of the final model. Where it comes near a third of the noise of
// the data (above 0.7 of it), the fit is repeated from its end on a
// discretisation chosen from the measurement to bring it to 0.7 of it, up
// to MaxModelRefinement: the finer, the larger the error, from the
// settings themselves where refining starts. Where the error still exceeds
// a third of the noise, the misfits the rmsd can no longer show are named. The
// outcome goes into FitOutcome (ModelError, Discretization,
// UnseenMisfitBelow), which the misfit check, the result text and the
// batch report read. An error is recorded as measured only where the probe
// solved the model on a grid (LammGridSolutions moved) and its values
// differ from the model's; otherwise FitOutcome says why nothing was.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "models/KeptEnd.h"
#include "models/NelderMead.h"
#include "state/LammSolverSettings.h"

// The most radial grid points a refined solve may hold (the memory bound of
// the refinement; a solver's work arrays hold some forty values a point).
// The probe that measures it may hold twice as many, up to the largest grid
// any solve may have (MostLammGridSize).
inline constexpr int MaxRefinedGridSize = 32000;

// The settings `factor` (at least 1) times finer: points per sigma, the
// lower and upper grid limits and the default grid size times factor (the
// grid sizes at most MaxRefinedGridSize, and never below the base's), max
// dc/c divided by it (StepRefinement times it, so that a solver whose step
// the finer grid already shortens keeps the user's).
LammSolverSettingsRecord RefinedLammSettings(const LammSolverSettingsRecord& base, double factor);

// The settings of the probe that measures a model solved at `model`: twice
// as fine, its grid up to the largest any solve may hold. False where the
// grid could not be that much finer: the error is then not measured.
bool ProbeLammSettings(const LammSolverSettingsRecord& model, LammSolverSettingsRecord& probe);

// The model values at the fitted points of every scan, scan by scan.
std::vector<float> FittedModelValues();
// The rms of a - b (equal lengths); 0 for empty ones.
double RmsDifference(const std::vector<float>& a, const std::vector<float>& b);

// How one kind of fit measures and refines its model.
struct ModelErrorRoad {
  // The rms difference over the fitted points between the fit's model as it
  // stands and the same model (the same parameters, loadings and
  // distribution) solved at `finer`, leaving the fit's model as it stood;
  // negative when the solve was stopped or failed.
  std::function<double(const LammSolverSettingsRecord& finer)> difference;
  // Where `difference` handed back a probe solved before it was called (a
  // repeated fit that measured its own discretisation while its kernel was
  // there): whether that probe made a Lamm solution. Empty, or no value:
  // the solutions made during `difference` tell.
  std::function<std::optional<bool>()> earlierProbeSolved;
  // Repeats the fit from its end at the current LammSolverSettings; false
  // when it was stopped. Empty: the model is not refined.
  std::function<bool()> refit;
  // Solves the fit's end once more at the current LammSolverSettings (its
  // linear parts with it), its parameters where they stand; false when it
  // was stopped. Taken instead of refit where the model's error is so small
  // a share of the rmsd that a refit could not change the rmsd shown (a
  // fit far from its data): the finer model still takes its own numerical
  // error out of the rmsd. Empty: refit serves.
  std::function<bool()> resolve;
  // A fit's road: puts the fit's converged end back (the values it had when
  // the measurement began) and evaluates it once more at the current
  // LammSolverSettings, its linear parts with it; false when that was
  // stopped. Taken when the user stops the measurement or a refinement:
  // the fit ends as a stopped one at its converged values, on the model it
  // ran. Empty (a Run): a stop ends the Run, which gives the earlier
  // result back.
  std::function<bool()> backToEnd;
  // A fit's road: the floated values of its end, as the fit packs them,
  // kept with the discretisation the end was reached with
  // (EndDiscretization) for a fit that starts from that very end. Empty
  // (a Run): nothing is kept.
  std::function<std::vector<float>()> endValues;
  // A fit's road: its objective at a point of the floated values as
  // endValues gives them (the rmsd, that point's model left behind), for
  // the measurement of how evenly chi-square runs through the end
  // (FitOutcome.ObjectiveUnevenness). Empty: not measured.
  FitObjective objective;
  // A fit's road whose end is evaluated otherwise than its search's points
  // (a distribution fit's final, regularised evaluation): puts the model
  // back at `end` (as endValues gives it) after objective moved it; false
  // when that was stopped. Empty: objective at the end serves.
  std::function<bool(std::vector<float>& end)> standAtEnd;
  // A fit's road whose objective can put the model standing at the end back
  // as it stood instead of solving the end again (SolvedModelKept): called
  // before the measurement of how evenly chi-square runs moves the model off
  // the end, it returns what puts it back, false where nothing was kept (the
  // end is then evaluated again). What it returns puts the model back as it
  // is let go, on every return. Empty: the end is evaluated again.
  std::function<std::function<bool()>()> keepEnd;
  // A fit's road: holds a point of the floated values within their limits,
  // as the fit's searches do. Along a value at its limit the model holds
  // it, chi-square runs flat on one side and steep on the other, and no
  // smooth curve goes through the end: such a line is not measured. Empty:
  // no limits.
  std::function<void(float*)> limits;
  // The model holds boundaries without diffusion (closed-form steps): its
  // chi-square runs flat while no boundary crosses a radius of the data and
  // jumps where one does, at every noise and on any discretisation, so a
  // search may stop on a step with a lower one beside it. The objective is
  // then measured through the end however small the model's error, along
  // coarser lines wherever the finer ones run flat or jump, and the words
  // name the steps.
  bool steps = false;
  // A fit's road: whether its model reads floated value i (1-based, as
  // endValues gives them). A value it does not read (f/f0 beside a kernel
  // without diffusion) leaves chi-square the same wherever it moves, and
  // no line runs along it: each would run flat at every scale. Empty: the
  // model reads every value.
  std::function<bool(std::size_t i)> reads;
};

// Whether the measurement of a fit's model (MeasureAndRefineModel, on a
// road that can solve the end again) fits the model once more from its end
// on a finer discretisation, a search there, where its first probe finds
// `difference` (as ModelErrorRoad::difference returns it, from a probe
// ProbeLammSettings makes of the settings in force, the model of the end
// standing and its rmsd in ScanRmsd): that search's end and verdict are
// then the fit's. False where the error would be left as it is, or the end
// only solved again finer, or the difference measured nothing.
bool ProbeLeadsToARefit(double difference);

// While it lives, a fit or Run that starts from the very end the last fit
// reached (the same floated values `start` gives, the same inputs beside
// them (EndInputsBesideTheFloatedValues), model kind, data and solver
// settings) solves its model on the discretisation that
// end was reached with, from its first evaluation: its end check, and the
// measurement of its model, judge the objective the end was judged on, and
// a fit from its own end stays there (a Run shows its chi-square) instead
// of moving by what another discretisation would move the chi-square. So
// does one whose model has the key of an end a saved analysis of another
// process told (KeepSavedEndByItsKey). Any
// other runs on the settings. Only the outermost of nested fits decides (a
// refinement's or an annealing's final fit runs inside it); the settings
// are the user's again afterwards.
class OnTheEndsDiscretization {
 public:
  explicit OnTheEndsDiscretization(const std::function<std::vector<float>()>& start);
  ~OnTheEndsDiscretization();
  OnTheEndsDiscretization(const OnTheEndsDiscretization&) = delete;
  OnTheEndsDiscretization& operator=(const OnTheEndsDiscretization&) = delete;

 private:
  bool outermost_ = false;
  bool applied_ = false;
  LammSolverSettingsRecord base_;
};

// Measures the final model's error, refines it where it comes near a third
// of the noise (whether or not the rmsd already tells a misfit), and records
// both in FitOutcome, with a warning where the error stays above. A fit
// that runs on the discretisation of the end it started from
// (OnTheEndsDiscretization) is measured there and refined further only
// where the error still exceeds a third of the noise. Where the chi-square
// of the ends moved between the discretisations solved by more than the 2
// noise variances an end is judged by, the outcome says that the
// objective is not repeated on other settings. Where the model was refined,
// or its error stays above a third of the noise, the objective's
// unevenness at the end is measured on the discretisation the end stands
// on (road.objective), and where it strays by more than half those 2
// variances from a smooth curve, or a single float step of a floated value
// moves it by as much, the outcome says that the end is a minimum only as
// far as the objective resolves.
// LammSolverSettings are the user's again afterwards. A fit's measurement
// stopped by the user (road.backToEnd) leaves its outcome as the converged
// fit left it, marked interrupted (StoppedAfterConvergence) with its error
// not measured.
void MeasureAndRefineModel(const ModelErrorRoad& road);

// The words of the result text and the report: "measured 2.1e-05" with the
// discretisation that ran where it was refined (and, for a Run, the misfits
// it cannot show and how far its chi-square moved between the
// discretisations solved); why not, where a Lamm model's error could not be
// measured; empty where nothing was measured.
std::string ModelErrorNote();
