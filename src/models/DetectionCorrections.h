#pragma once
// The fluorescence detection corrections that are switched on (the settings
// of the fluorescence tools, CorrectionOptions.Fluorescence), handed to what
// simulates the scans. Every road that simulates goes through here, so a
// correction the user switched on, or a fit floats, reaches every model
// curve; corrections that are off leave the solver untouched.

#include "lamm/FluorescenceDetectionRecord.h"

class CLammIdeal;

// The magnification gradient, the signal drift (linear and exponential
// photophysical change), the excitation shadow and the cone convolution
// that are on, set on the solver by its own setters. Order-free: the cone
// kernel is built at once when the solver's output is bound already, else
// when it is bound.
void ApplyFluorescenceCorrections(CLammIdeal& solver);

// The engines of the global arrays (association and concentration-dependent
// models, the moving-hat and Claverie solutions, Faxen's boundary) compute
// concentrations only: this turns what they wrote for the scans of this
// simulation (ScanModel, or each species' basis on the common grid) into
// what the detector records, with the solver's own corrections at each
// scan's time and speed. Nothing happens while every correction is off, and
// equilibrium and light-scattering data are left alone (their kernels take
// the corrections themselves, or have no radius).
void CorrectEngineSignals();
// The same for signals simulated on the common grid for every scan
// (rows[scan][1..CommonGridSize]), as the buffer's signal in mismatch is:
// each row corrected at its scan's time and speed.
void CorrectGridSignals(float** rows);

// The same corrections as the record the closed-form kernels read: a value
// whose correction is off is left at its neutral default. No fluorophore
// templates: no command describes one.
FluorescenceDetectionRecord CurrentFluorescenceDetection();
