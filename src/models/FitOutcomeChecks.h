#pragma once
// The checks every fit makes of its own end, for FitOutcome: parameters held
// at a limit, values no experiment can give, and an rmsd far above the noise
// of the data. They only add warnings; the fit's numbers stay as they are.

#include <string>
#include <vector>

// A fit starts: FitOutcome afresh, with FitRan set.
void BeginFitOutcome();

// A Run or Fit of the model kind and the data in force completed: the model
// arrays hold its result (FitOutcome's stamp).
void StampResultOfModelInForce();
// Whether the model arrays hold the result of a completed Run or Fit of the
// model kind and the data in force. Only then are its rmsd, residual
// statistics and result text shown or copied: after a load, a change of
// model or a Run or Fit that ended without a result, the arrays hold
// another model's curves, or none.
bool ResultOfModelInForce();
// Whether the distribution (and what is read off it: its plot, copies,
// exports, integrals and peaks) is that of the result in force: a
// distribution model's as stored by its own Run or Fit on these data, or a
// boundary analysis's.
bool DistributionOfResultInForce();
// What stands in the rmsd's place, in reports and on the printed page,
// while no result is in force.
inline constexpr const char* NoResultInForceLine =
    "rmsd: no Run or Fit of this model on these data yet";
// The optimiser could not confirm a minimum, with the reason in words.
void NoteFitNotConverged(const std::string& reason);
void NoteFitInterrupted();
// A fit whose search was stopped (FitControl.FitAbort) ends at the best
// point it evaluated (its start where no evaluation ran through): the
// outcome says it was interrupted, the serial fits' and the realtime
// update's marks are raised, and a stop of the user's is let go
// (ComputationAbort.TakeUserStop) so that that point is evaluated once more
// on the model the fit ran. A failure is no stop to let go: it stays held
// and nothing more is computed. True when the point may be evaluated.
bool EndFitAtItsStop();
// While it lives, a fit's converged end is being measured and refined, and a
// stop ends the whole measurement: the fits the refinement repeats end at
// the stop without letting it go (EndFitAtItsStop is false), so that none
// evaluates a best point of its own; the converged end is evaluated once
// more instead (MeasureAndRefineModel).
class StopEndsTheMeasurement {
 public:
  StopEndsTheMeasurement() noexcept;
  ~StopEndsTheMeasurement();
  StopEndsTheMeasurement(const StopEndsTheMeasurement&) = delete;
  StopEndsTheMeasurement& operator=(const StopEndsTheMeasurement&) = delete;
};
void AddFitWarning(const std::string& warning);
// A warning that the end describes no sample (see FitOutcome.Impossible).
void AddImpossibleEndWarning(const std::string& warning);

// The noise of the scans over their fit ranges, estimated from the data
// alone: the lower quartile of the magnitudes of differences that cancel
// the smooth signal and the systematic offsets (for consecutive scans on
// the same radii the second radial difference of their difference, which
// removes time- and radial-invariant offsets; otherwise second differences
// along radius), scaled to a standard deviation. An estimate below twice
// the rounding of the values (the decimal step the values of the larger
// magnitudes are written with, else six significant digits at the largest
// magnitude) is that of data without noise of their own (smooth data the
// program made itself, or such data written and read back): it is raised to
// DataNoiseFloor, so that they do not count as noiseless. Any estimate
// above it stands, however large the signal. 0 when there are too few
// points.
float EstimatedDataNoise();
// The least noise any data can be said to carry, the floor under
// EstimatedDataNoise: the rounding of the written values at the largest
// magnitude, or 5e-4 of the largest span of one scan over its fit range,
// whichever is larger.
double DataNoiseFloor();
// The one noise every end check of every optimiser judges a gain against
// (a gain of two such variances of chi-square is a way down, less is
// none): the noise of the data as their differences give it (the least of
// the second to fifth radial differences, which at low noise take in less
// of the moving boundaries than EstimatedDataNoise's second ones), however
// far the model's numerical error lies above it (systematic, it moves the
// minimum but hides no gain on the discretisation a fit runs on). Only for
// data without noise of their own (below twice the rounding of the values,
// as EstimatedDataNoise tells them) does what the model's own numerics
// leave between it and the data stand in (the error measured for this
// fit, else ModelNumericalError), at least the rounding. Not the floor of
// EstimatedDataNoise, a share of the signal's span that lay up to 35 times
// above the noise of clean data and let a fit end far above its minimum
// "converged". The noise of the correlation functions for DLS data; 0
// without data.
double EndCheckNoise();
// The largest span of the signal of one scan over its fit range.
double ScanSignalSpan();
// What the model's own numerics may leave between it and the data of
// velocity runs, besides their noise, where the fit did not measure it
// (FitOutcome.ModelError negative: a model whose solution does not follow
// the Lamm grid settings): 1.5e-4 of the largest span of one scan over its
// fit range, half as much again as the Lamm solutions differ from converged
// ones at the solver's default settings. 0 for equilibrium data, whose
// models are closed forms.
double ModelNumericalError();
// Why a model's error was not measured where it solved no Lamm equation
// (FitOutcome.ModelErrorNotMeasured): nothing in it is simulated on a grid.
// Kept with the checks that read it: the measurement writes it at a fit's
// end, the misfit check then limits the rmsd by the noise alone.
inline constexpr const char* NoLammSolutionMade =
    "no Lamm solution was made: nothing in the model is simulated on a grid";
// The model of the end just measured solved no Lamm equation: it carries no
// numerical error of one, measured or assumed.
bool EndModelSolvedNoLammEquation();
// Records for a Run whose model solved no Lamm equation why its error is
// not measured, as the measurement of a fit's end records it.
void SayModelSolvedNoLammEquation();
// The rmsd counts as far above the noise (and the model's numerical error,
// measured or else the bound above, added in quadrature) beyond this factor.
// That noise is read as the end checks read it, off the differences that take
// in the least of the signal (EstimatedDataNoise's second differences took
// in the moving boundaries at low noise), with EstimatedDataNoise's floor for
// data without noise of their own.
inline constexpr float RmsdFarAboveNoiseFactor = 2.0f;
// The rmsd beyond which a fit's end lies far from its data: the misfit
// warning's bound, in the noise the end checks judge by and the model's
// numerical error.
double FarFromTheDataRmsd();

// The checks of a discrete fit's end: meniscus and bottom at their limits,
// species whose s, M or D no experiment can give (also an s and M the fit
// moved to a pair that needs f/f0 below 1, and loading fractions that add
// to more than 1), species the fit left without loading (whose s and M the
// data then do not determine), the rmsd against the data's noise. Each is
// read off the end and the data alone: where the fit started, and how its
// optimiser went, decide none of them. A fit of correlation functions has
// rules of its own besides (models/DlsFitEndChecks.h), which its road calls.
void CheckDiscreteFitOutcome();
// Species i's loading in the discrete model: the first switched-on species
// holds the total less the fractions of the others, each other its fraction
// of the total. 0 for a species switched off or the buffer's column.
double SpeciesLoading(int i);
// Species i of a discrete model (not of correlation functions) is switched
// on and ends at zero or negative loading: its s and M (or D) change
// nothing in the model, and no data determine them. Not for the first
// species of fractions that add to more than the whole loading (an end
// told of as impossible).
bool SpeciesEndsWithoutLoading(int i);
// The checks common to every fit: meniscus and bottom at their limits when
// they float, the rmsd against the noise, and a signal depletion the user
// asked to fit, which no simulation applies and so no fit floats.
void CheckGeometryAndNoise();

// Why the signal depletion changes nothing: the opening of the notes that
// say so where it is switched on and where a fit holds it.
std::string SignalDepletionNotApplied();
// The note where it is switched on (command 925, a reloaded parameter file).
std::string SignalDepletionChangesNothing();

// The parts of the fit's verdict in their order: the end ("INTERRUPTED",
// "NOT CONVERGED (...)"), "PHYSICALLY IMPOSSIBLE END", then each warning;
// none for a converged fit without warnings. The window shows each part on
// a line of its own.
std::vector<std::string> FitOutcomeNoteParts();
// The parts on one line, each after "; ": the batch status line, e.g.
// "NOT CONVERGED (...); meniscus at its upper limit 6.040".
std::string FitOutcomeNote();
