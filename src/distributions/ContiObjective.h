#pragma once
// The objective of the distribution fits and what it leaves (ContiFit.h
// declares the objective itself, ContiSimplexSim): only the distribution
// fit's own files include this header.

#include <cstdio>
#include <string>

#include "models/FitDriverSettings.h"
#include "platform/Platform.h"

// What the fit's arrays (the distribution, the scans' models, the
// systematic noise) hold: a point a search or a measurement evaluated, the
// end as its final evaluation left it, or that end stored. The roads after
// an end evaluate elsewhere and make grids anew; the end's results are
// stored from what this says stands (StoreContiEnd).
enum class ContiArrays { Elsewhere, EndEvaluated, EndStored };
extern ContiArrays ContiArraysHold;

// The program's one optimiser choice, shared with the discrete fits.
OptimizerChoice Chosen();

// A text formatted as printf formats it (at most 255 characters).
std::string Format(const char* format, auto... values) {
  char text[256];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

// The one regularised evaluation of a fit, at point[1..n].
void FinalEvaluationAt(platform::WindowHandle window, float* point);
