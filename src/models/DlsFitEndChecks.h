#pragma once
// The rules on the end of every fit of correlation functions, beyond those
// on the end of every fit (models/FitOutcomeChecks.h), which they use: the
// discrete fits (the cumulant analysis, Stokes radii, species of D) call
// CheckDlsDiscreteFitEnd, the distributions CheckDlsDataDecay and
// CheckDlsDistributionEnd. A correlation function that does not decay above
// its noise (a solvent alone, an unused channel's zeros) holds no diffusion
// coefficient, whatever a fit of it ends at: its minimum lies anywhere the
// decay leaves the measured lags, and its rmsd is as small as the noise. A
// cumulant expansion fitted beyond the initial decay it holds for ends at
// cumulants no sample has. Each is read off the end and the data alone.

#include <string>

// Data that are 0 at every lag make the fit "NOT CONVERGED" (no model is
// determined by them); data without a decay above their noise
// (DlsDecayFloor) are said so in a warning, and the fit is no plain
// "converged".
void CheckDlsDataDecay();

// Checks of a discrete fit of DLS data (the cumulant analysis, Stokes radii,
// species of D): each switched-on species whose amplitude ends at zero (at
// or below twice the noise) is named, and each whose D decays before the
// first fitted lag or after the last in every measurement, which the data
// then do not determine.
void CheckDlsSpeciesEnds();

// The check of a cumulant analysis whose mu2 floats: a second cumulant
// below 0 (a variance of decay rates, which no sample has) or one so large
// that the drawn model rises again within the fitted lags (which no decay
// does), each by more than its standard error, is an impossible end. The
// expansion then ran beyond the initial decay it holds for: the words name
// that decay's lags (InitialDecayOf) and the right fit limit that keeps to
// them.
void CheckCumulantExpansion();

// Every rule above, in that order: the end of a discrete fit of DLS data.
void CheckDlsDiscreteFitEnd();

// Check of a distribution fit of DLS data (of D or of Stokes radius), as of
// a discrete species' amplitude: a distribution whose amplitude in all (the
// signal it puts at the first lag) ends at zero, at or below twice the
// noise, is named; the data then determine no distribution.
void CheckDlsDistributionEnd(double amplitude);
