#pragma once
// What the loaded correlation functions say of their own decay, read off
// the data alone: the scattering vector of each measurement, how far the
// data decay above their noise, and the initial decay over which an
// expansion in cumulants holds. The start of a cumulant analysis and the
// rules on every light-scattering fit's end both read them; neither is
// read here.

// The decay rate per unit D of loaded measurement j: q^2 in cm^-2, with
// q = 4 pi n sin(angle / 2) / wavelength from its record.
double MeasurementQSquared(int j);

// The lag (s) of point k of loaded measurement j, which holds its log10.
double MeasurementLag(int j, int k);

// The measure of a decay: in each measurement, the mean of the first tenth
// of its fitted points (at least three) less the mean of its last tenth, in
// standard errors of that difference by the noise of the data
// (DlsCorrelationNoise). The largest over the measurements; 0 for data that
// are flat or 0 everywhere; 1e30 where no measurement has six fitted points.
double DlsDecayInNoiseUnits();

// Below this many standard errors the data show no decay.
inline constexpr double DlsDecayFloor = 5.0;

// The initial decay of measurement j: from its first fitted lag (index
// first) to the last (index last) before the value, less the baseline (the
// mean of the last tenth of the fitted points, at least three), falls to
// InitialDecayShare of its start (the largest of the first three, less the
// baseline). Where the decay of a distribution of rates is still near its
// first cumulants; over the lags after it the slow part of the distribution
// alone is left. found is false where the measurement has fewer than six
// fitted points or no decay above its baseline.
struct InitialDecay {
  bool found = false;
  int first = 0, last = 0;
  double baseline = 0.0, start = 0.0;
};
InitialDecay InitialDecayOf(int j);
inline constexpr double InitialDecayShare = 0.2;
