#pragma once
// What the end of a fit of correlation functions says beyond what the end
// of every fit says. A correlation function that does not decay above its
// noise (a solvent alone, an unused channel's zeros) holds no diffusion
// coefficient, whatever a fit of it ends at: its minimum lies anywhere the
// decay leaves the measured lags, and its rmsd is as small as the noise.
// Read off the end and the data alone, on every road (window, batch; the
// discrete fits and the distributions).

#include <string>

// The decay rate per unit D of loaded measurement j: q^2 in cm^-2, with
// q = 4 pi n sin(angle / 2) / wavelength from its record.
double MeasurementQSquared(int j);

// The measure of a decay: in each measurement, the mean of the first tenth
// of its fitted points (at least three) less the mean of its last tenth, in
// standard errors of that difference by the noise of the data
// (DlsCorrelationNoise). The largest over the measurements; 0 for data that
// are flat or 0 everywhere; 1e30 where no measurement has six fitted points.
double DlsDecayInNoiseUnits();

// Below this many standard errors the data show no decay.
inline constexpr double DlsDecayFloor = 5.0;

// Checks common to every fit of DLS data: data that are 0 at every lag make
// the fit "NOT CONVERGED" (no model is determined by them); data without a
// decay above their noise are said so in a warning, and the fit is no plain
// "converged".
void CheckDlsDataDecay();

// Checks of a discrete fit of DLS data (the cumulant analysis, Stokes radii,
// species of D): each switched-on species whose amplitude ends at zero (at
// or below twice the noise) is named, and each whose D decays before the
// first fitted lag or after the last in every measurement, which the data
// then do not determine.
void CheckDlsSpeciesEnds();

// Check of a distribution fit of DLS data (of D or of Stokes radius), as of
// a discrete species' amplitude: a distribution whose amplitude in all (the
// signal it puts at the first lag) ends at zero, at or below twice the
// noise, is named; the data then determine no distribution.
void CheckDlsDistributionEnd(double amplitude);
