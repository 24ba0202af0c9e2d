#pragma once
// The end a fit keeps with the discretisation it was reached on, and what
// tells that the model standing now is that end: a fit or Run from that
// very end solves on it (OnTheEndsDiscretization), and the saved analysis
// carries it with the end's values. Below both the measurement of a
// model's error and the saved analysis: what the analysis writes of an end
// is a value it is handed from here.

#include <cstdint>
#include <vector>

#include "state/LammSolverSettings.h"

// The finest discretisation a fit's model is refined to: this many times
// the radial grid density of the user's settings (and a time-step
// tolerance this many times smaller). A solve there costs about its square
// times a default one; the measurement of it solves once at twice that.
inline constexpr double MaxModelRefinement = 8.0;

// Everything a model's solution reads beside its floated values that the
// user or a fit's start can change between two solves, in one list: the
// held values (HeldModelValues) and the solvent, the model's switches that
// no slot holds, the corrections of the detection (drift, shadow,
// convolution, buffer mismatch, Wiener skewing and the rest, values and
// switches, what floats or not), the scans' fitted radii and range, the
// least bottom a floated bottom may reach (a fit sets its automatic range),
// each scan's times, speed and temperature and the speed course the solver
// runs the rotor by, and the distribution's grid and settings of a
// continuous model. Two states of equal floated values and equal lists
// solve the same model.
std::vector<double> ModelInputsBesideTheFloatedValues();

// The same list but for the distribution grid's point counts: what a kept
// end is told by beside its slots. Every run sets the counts anew from the
// resolution or the grid file before it solves, so they tell the end no
// more than those do, and where the end was read back from a saved
// analysis they are not yet the end's (a process started afresh holds the
// record's defaults, or those of a stored distribution read with the
// scans), which refused the end to the Run that followed.
std::vector<double> EndInputsBesideTheFloatedValues();

// Two solver settings alike but for the run state a solve leaves in them.
bool SameSolverSettings(const LammSolverSettingsRecord& a, const LammSolverSettingsRecord& b);

// The model's slots (ParameterVector) as they stand.
std::vector<float> SlotsNow();

// The kept end's model kind, data, user's solver settings and the inputs
// beside its floated values are those in force now.
bool KeptEndStandsBeside();

// How many times finer than the user's settings the model standing now was
// solved where it is the end the last fit reached (the same slots, the
// same inputs beside them, model kind, data and solver settings), for the
// saved analysis to carry with the end's values; 0 where it is not, or the
// end ran on the settings themselves.
double EndDiscretizationOfTheModelNow();
// Takes the model standing now, just read from a saved analysis that says
// its values are an end reached `factor` times finer than its settings, as
// that end: a Run or Fit from these very values (in this process, which
// kept no end of its own) solves on the end's discretisation, as in the
// process that reached it. A factor of 1 or less keeps no end.
void TakeSavedEndDiscretization(double factor);

// The model standing now told in one number that any process standing at
// the same model computes alike: the model kind, the user's solver
// settings, each floated value not solved linearly after its slot, and
// the inputs beside them (EndInputsBesideTheFloatedValues). The data's
// generation is no part of it: the scans are told by their headers and
// fitted range. Never 0.
std::uint64_t EndKeyOfTheModelNow();

// Keeps an end that a saved analysis of another process tells by its key
// alone (a batch fit beside the same scans, whose values a later run takes
// from its report): the first fit or Run whose model has that key solves
// on the discretisation the end was reached with, `factor` times finer
// than the settings. A factor of 1 or less, or beyond MaxModelRefinement,
// keeps nothing. True where the end was kept.
bool KeepSavedEndByItsKey(double factor, std::uint64_t key);
