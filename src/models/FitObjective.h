#pragma once
// The objective of every discrete-species fit: the floating items of a
// vector (in the order of models/FitDriver.h) are written into the model,
// all loaded scans are simulated and the rmsd of data minus model over the
// fit ranges (ScanRmsd) is returned. A key press during a fit turns into
// FitControl.FitAbort here; from then on every evaluation returns
// FitAbortRmsd without simulating. The floating items of models/FitDriver.h
// (their order, packing and clamps) are kept beside the objective.

#include <string>

#include "models/NelderMead.h"
#include "platform/Platform.h"

inline constexpr float FitAbortRmsd = FailedEvaluationValue;

// The rmsd of the model at v[1..n]; may clamp entries of v (negative Wiener
// skew, kbleach and Alim become 0). A point whose simulation failed (or was
// cut short) has no rmsd: it returns FitAbortRmsd, and CurrentRmsd says so.
float SimplexSim(float* v, platform::WindowHandle window);

// Holds every floating logarithm of a constant of v[1..n] (in the order of
// the floating items) within the range its entry takes (SlotLogConstantOf),
// in place: every road from an optimiser's point into the model passes here.
void HoldLogConstants(float* v);

// Writes v[1..n] into the model as SimplexSim does, clamps included, without
// simulating: the values a live display shows of a point evaluated before.
void ApplyObjectivePoint(float* v);

// A value beyond [lo, hi] folded back into it, as a mirror would: clamped
// instead, every point beyond a limit sat on it together, and a search made
// of such points was flat along it (a range of no width holds the value at
// lo). A value within [lo, hi] is returned as it is.
float FoldedInto(float v, float lo, float hi);

// The counters of the running fit for the progress display: the first line,
// and the second (only for Levenberg-Marquardt, else empty).
std::string EvaluationProgressLine();
std::string EvaluationProgressSecondLine();
