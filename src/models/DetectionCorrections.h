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

// The same corrections as the record the closed-form kernels read: a value
// whose correction is off is left at its neutral default. No fluorophore
// templates: no command describes one.
FluorescenceDetectionRecord CurrentFluorescenceDetection();
