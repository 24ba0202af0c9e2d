#pragma once
// What the curvature of chi-square at a fit's end says the data leave open,
// one judgement for every floated value of every fit (discrete species
// models, their settings and constants, and the nonlinear values of the
// distribution fits): a value that does not change the model, two that
// trade against each other, and a value whose standard error exceeds what
// it could mean (its own size, its allowed range, the span of the signal).

#include <functional>
#include <string>
#include <vector>

#include "numerics/OneBasedArrays.h"

// When the data leave a value open, given its standard error at the end.
enum class OpenWhen {
  // The error exceeds the value itself: the data cannot tell it from zero
  // or from twice itself (s, M, D, f/f0, a loading, most settings).
  ErrorExceedsValue,
  // The error exceeds the width of the range the value may take (meniscus,
  // bottom, the logarithm of a constant): any value in it fits as well.
  ErrorExceedsRange,
  // The error exceeds the span of the signal (an offset of it, the
  // baseline, near zero as it usually ends).
  ErrorExceedsSpan,
};

// One floated value, in the order of the fit's vector.
struct JudgedValue {
  std::string name;  // as the warnings say it ("bottom", "M2", "f/f0")
  float value = 0.0f;
  OpenWhen rule = OpenWhen::ErrorExceedsValue;
  double width = 0.0;  // of the range, or the signal's span
  // The species of a discrete species model the value belongs to (1-4),
  // judged with it: a species every floated value of which is open is named
  // as a whole. 0 for a value of no species; -1 for one of a species told
  // of otherwise (taken out of the model), which is not judged.
  int species = 0;
  // How the value is shown beside the words: the value times shown, in
  // unit (" cm^2/s"; empty for a value in the signal's units or none).
  double shown = 1.0;
  std::string unit = {};
};

// The warnings, one phrase each naming the values, of what alpha (J'J of
// the n floated values, per relative change of each, per absolute change of
// a value at 0) and the noise variance of one point say the data leave
// open. setByTheModel(i) is asked about a value whose column is zero: true
// where the model's own evaluation sets it (a baseline solved with the
// systematic noise), which is then no sign of anything.
std::vector<std::string> UndeterminedValues(const OneBasedMatrix<double>& alpha, int n,
                                            double noiseVariance,
                                            const std::vector<JudgedValue>& values,
                                            const std::function<bool(int)>& setByTheModel);
