#pragma once
// How the last fit ended, beyond its numbers: whether the optimiser could
// confirm that it stopped at a minimum, and the warnings a user must not
// miss (a parameter held at a limit, a value no experiment can give, an
// rmsd far above the noise of the data). Written by every fit as it ends,
// read by the result text and the batch report. Each fit starts it afresh.

#include <cstdint>
#include <string>
#include <vector>

#include "state/LammSolverSettings.h"
#include "state/ModelSelection.h"

struct FitOutcomeRecord {
  // A fit ran since the data were loaded (a Run alone leaves it clear).
  bool FitRan = false;
  // The record is a search's that is no fit of the model (the speed
  // planner's, the refits of the error projections and maps, the scratch
  // tracking: SearchOutsideAFit, models/NelderMead.h), whose failures are
  // its own outcome and never a fit's box or a serial fit's problem code.
  bool OfASearchOutsideAFit = false;
  // The optimiser confirmed its end as a minimum. False when it ran out of
  // steps or stopped where the data still ask for a step.
  bool Converged = true;
  // The user interrupted the fit.
  bool Interrupted = false;
  // The user interrupted it after its search had converged, while its
  // model's error was measured or the model refined: the values are the
  // converged ones, evaluated once more on the model the fit ran.
  bool StoppedAfterConvergence = false;
  // Why the fit is not counted as converged, in words for the user.
  std::string NotConvergedReason;
  // One of the warnings says the end describes no sample: a species that
  // would have left the cell before the first scan, an M or D that is not
  // positive, an f/f0 below 1, loading fractions adding to more than 1. The
  // numbers are then no result, whether or not the optimiser converged.
  bool Impossible = false;
  // One phrase per warning, e.g. "meniscus at its upper limit 6.040".
  std::vector<std::string> Warnings;
  // Evaluations of the fit at which no model could be computed (the solver
  // or an engine refused the point or failed there, or its value was no
  // number), which the search took as failed points; the first one's
  // message. One warning of Warnings says both.
  int FailedEvaluations = 0;
  std::string FirstFailedEvaluation;

  // The numerical error of the model's own Lamm solutions on these data,
  // measured once at the end (the rms difference over the fitted points
  // between the final model and the same model solved on a finer
  // discretisation); negative where nothing was measured (no Lamm model,
  // a model whose solution does not follow the grid settings). Written by
  // fits and by Run alike, FitRan or not.
  double ModelError = -1.0;
  // The discretisation the final model ran at, when finer than the user's
  // settings because the measured error came near a third of the noise, in
  // words ("4.33 x finer: ..."); empty for the user's own settings.
  std::string Discretization;
  // Where even the finest discretisation allowed left the error above a
  // third of the noise: a misfit (rms of model minus truth) below this
  // many times the noise leaves the rmsd below the warning's bound and is
  // not seen. 0 otherwise.
  double UnseenMisfitBelow = 0.0;
  // How far the end's chi-square moved between the discretisations the fit
  // or Run solved its model on (the user's settings and each finer one it
  // was refined to, or the finer one a fit from that very end started on),
  // in variances of the noise its end is judged against (EndCheckNoise);
  // 0 where it ran on one discretisation only. Beyond the 2 variances an
  // end is judged by, another discretisation reaches another end, and the
  // outcome says so.
  double ChiSquareAcrossDiscretizations = 0.0;
  // How far chi-square strays from a smooth curve along each floated value
  // through the fit's end, on the discretisation the end stands on, in variances of
  // the noise its end is judged against, or how far a single float step of
  // a value moves it off that value's lowest point, whichever is more:
  // measured only where the model's
  // error came near a third of the noise (the model was refined) or stays
  // above it; 0 where not measured. Beyond half the 2 variances an end is
  // judged by, two points of the objective differ by as much as a gain
  // the verdict would count, and the outcome says so. At least, after a
  // fit of data without noise of their own whose search counted its gains
  // in a noise above the error measured at its end, the gain that let pass
  // (2 variances of the search's noise), in variances of that error.
  double ObjectiveUnevenness = 0.0;
  // A Run whose model was refined on its own measurement of its error,
  // not on the discretisation a fit's end was reached with (none was kept
  // for its model, or a saved analysis told another end): in words, with
  // the discretisation it ran and how far, in noise variances, the
  // chi-square of a fit's end at these values on another discretisation
  // may lie from its own. A fit refined from the very values lands one
  // rounding of the measurement away, on a grid a point apart, and such a
  // grid moved chi-square by tens of variances. Empty otherwise.
  std::string RefinedOnItsOwn;

  // Whose result the model arrays hold: set when a Run or Fit completed,
  // with the model kind and the generation of the data it computed
  // (ScanDataSet.Generation, which every load moves on). Its rmsd, residual
  // statistics and text are shown and copied only while both are still in
  // force (ResultOfModelInForce); a new Run or Fit starts without it.
  bool ResultComputed = false;
  ModelKind ResultKind = ModelKind::NoModel;
  std::uint64_t ResultDataGeneration = 0;
  // Why the model's numerical error was not measured, where a Run or Fit
  // of a model ended without it (ModelError then negative): a measurement
  // that could not be finer than the model that ran, one during which no
  // Lamm solution was made or whose two solutions did not differ at all,
  // one stopped or failed, or a model of which no finer solution is made;
  // empty otherwise.
  std::string ModelErrorNotMeasured;
};

extern FitOutcomeRecord FitOutcome;

// The discretisation the last fit's end was reached with, kept beyond the
// outcome each Run and Fit starts afresh: a fit that starts from that very
// end (the same values floated, model, data and solver settings) solves
// the objective the end was reached and judged on, not one refined anew
// from the error at its own end. Written where a fit's model error is
// measured (MeasureAndRefineModel) and where a saved analysis that holds
// such an end is read back (TakeSavedEndDiscretization) or tells it by its
// key (KeepSavedEndByItsKey), read where a fit
// or Run starts (OnTheEndsDiscretization) and where the analysis is saved
// (EndDiscretizationOfTheModelNow).
struct EndDiscretizationRecord {
  // How many times finer than Base the end's model was solved; 1: Base.
  double Factor = 1.0;
  // The user's solver settings that were refined: those a Run or Fit
  // starts from (UserLammSolverSettings), not what the fit's run set for
  // itself while it computed (the method the automatic choice took).
  LammSolverSettingsRecord Base;
  // The model kind, the data (their generation) and the floated values of
  // the end, as the fit packs them; empty: no end is kept.
  ModelKind Kind = ModelKind::NoModel;
  std::uint64_t DataGeneration = 0;
  std::vector<float> Values;
  // The model's slots (ParameterVector) at the end: what the saved analysis
  // writes of it. An end read back from a saved analysis has these and no
  // Values: the first fit or Run from these very slots takes its Values.
  std::vector<float> Slots;
  // Everything else the model's solution read at the end that the user can
  // change (the held slots, each after its slot number, the solvent, the
  // model's switches, the corrections, the fitted range and speed course
  // of the scans): a change of any makes another model of the same
  // floated values.
  std::vector<double> Held;
  // An end a saved analysis of another process tells by its key alone
  // (EndKeyOfTheModelNow there): no Slots, Values nor Held until the first
  // fit or Run whose model has this key takes them; 0: none such.
  std::uint64_t Key = 0;
  // Why the saved analysis of another process told the next run no end
  // to solve on (none beside the scans, unreadable, of an earlier version,
  // or another end's), for a Run that then refines on its own to say;
  // empty where none was looked for or one was kept.
  std::string SavedEndNotTaken;
  // FitOutcome.ChiSquareAcrossDiscretizations of that end.
  double ChiSquareAcross = 0.0;
  // While a fit runs: 1 on its settings, the factor where it started on
  // the end's discretisation; 0 while none runs.
  double FactorInForce = 0.0;
};

extern EndDiscretizationRecord EndDiscretization;
