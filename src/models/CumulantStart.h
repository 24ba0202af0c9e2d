#pragma once
// Where the cumulant analysis of correlation functions starts: from the
// data's own estimate, never from wherever the last fit or the dialog left
// its values. Over all lags the cumulant model has more than one minimum,
// and a simplex drawn at random around one start ended in either: the same
// fit ended at one mean D on some runs and at a quarter of it on others.
// The starts are the method of cumulants' estimate and starts spread over
// the decays the lags can see; each is searched by a simplex of fixed
// shape, so that the same data give the same start on every run and road.
// Those searches are most of a cumulant fit's cost, so they search the
// decay's values alone (the amplitude and baseline, linear in the model,
// solved at each point), and a search that enters a valley an earlier one
// searched is left there.

#include <string>
#include <vector>

#include "models/NelderMead.h"

// The method of cumulants on the loaded correlation functions, in the form
// they hold: in each measurement, ln(value - baseline) over the initial
// decay (from the first fitted lag while the value, less the mean of the
// last tenth of the fitted points, stays above a fifth of its start) fitted
// by a polynomial in the lag of second degree (of first with fewer than
// five points), weighted by the squared value; its slope is -mean D q^2,
// its curvature mu2 q^4. The mean over the measurements.
struct CumulantMoments {
  bool found = false;
  double meanD = 0.0;  // cm^2/s
  double mu2 = 0.0;    // (cm^2/s)^2
};
CumulantMoments MethodOfCumulants();

// The range of mean D whose decay the fitted lags see: from the rate that
// falls by e over the last lag of the measurement that reaches furthest to
// that over the first lag of the one that starts earliest (cm^2/s).
struct DiffusionRange {
  double least = 0.0, most = 0.0;
};
DiffusionRange DataDiffusionRange();

// A minimum a start reached: the floated values (elements 1..n) and rmsd.
struct CumulantMinimum {
  std::vector<float> point;
  float rmsd = 0.0f;
};

// The number of starts spread over DataDiffusionRange, log-spaced.
inline constexpr int SpreadCumulantStarts = 6;

// Puts the model at the lowest minimum that the starts reach (the estimate,
// then SpreadCumulantStarts spread over the data's range of D, with mu2 at
// 0), each searched by the simplex from a simplex of fixed shape (left
// where its best point comes within the same minimum's 2 % of mean D of a
// minimum an earlier start reached, no lower than it), and returns the
// other minima they reached, lowest first. Only for the
// cumulant analysis of loaded DLS data with the mean D floated (n floated
// values, the mean D at position meanD, mu2 at mu2 or 0 where it is held);
// otherwise, or where a stop came, nothing moves. The fit's evaluations
// count them.
std::vector<CumulantMinimum> StartCumulantFitAtLowestMinimum(const FitObjective& objective, int n,
                                                             int meanD, int mu2);

// The warning, where another minimum of others (mean D at position meanD)
// lies within EndSettledGain noise variances of chi-square of the end's
// rmsd and elsewhere than the end (mean D more than 2 % apart): empty
// otherwise.
std::string OtherCumulantMinimumWithinNoise(const std::vector<CumulantMinimum>& others,
                                            const std::vector<float>& end, float endRmsd,
                                            int meanD);
