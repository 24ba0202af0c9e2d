#pragma once
// Settings that no real run can have: a buffer without viscosity, a cell
// whose meniscus lies behind its bottom, a fit range that holds no data, an
// s range the run cannot reach. Run as given, they end "completed" with
// nonsense; each is refused with the key named instead.

#include <string>

#include "app/batch/BatchParameters.h"

// The smallest positive SimulateD that can be meant in its units of
// 1e-7 cm^2/s: below it the value was most likely written in cm^2/s.
inline constexpr float BatchSmallestSimulateD = 1e-3f;

// The first setting of the record that no experiment has, in words naming
// the key, its value and its unit; empty when there is none.
std::string ImpossibleBatchSetting(const CIniCustomPars& pars);

// The same for the settings that the loaded scans decide: a fit range that
// holds none of their radii, an s range whose maximum the run cannot reach,
// a file the run would write by a name they give (the grid file beside
// them, a fitted scan) where something else than a plain file stands.
std::string BatchSettingOutsideTheData(const CIniCustomPars& pars);
// With SaveRadialScanFit, after the load: the first fitted scan's name
// under which a file stands that the claim of the output folder could not
// prove an earlier run of this account wrote (UnprovenFileInTheWay), in
// words naming it and what to do; empty when every name is free.
std::string FittedScanInTheWay(const CIniCustomPars& pars);

// A fit keeps to the radii that every scan holds. A scan that ends before
// the first fitted radius (or begins beyond the last), or scans that share
// no radius, leave none: the scan and its last (or first) radius in words,
// empty when the fitted radii lie in every scan. (Moving the other limit out
// of the way fitted a range the scan does not hold.) Also a scan that ends
// so early that a c(s) run over the radii every scan holds would see none
// of the s range up to Smax that was asked. Also a scan that ends more than
// ShortScanTolerance before the end of the fitted radii (RightFitLimit, or
// 0.01 cm before the bottom) that another scan reaches: the fit over the
// radii every scan holds would end where it ends, for every scan.
std::string ScanOutsideTheFit(const CIniCustomPars& pars);

// How far (cm) the last radius of a scan may lie before the others' (where
// the fit range reaches that far) without being taken for a scan cut
// short: scans of one run end within a few of their radial steps.
inline constexpr float ShortScanTolerance = 0.01f;

// A c(s) run whose grid reaches above the largest s that the fitted radii
// show (a species above it has sedimented beyond their end before the first
// scan) stops at that grid point, and its fit ran on without it: Smax (or
// the grid file), the largest s seen and the end of the fitted radii in
// words; empty when the run sees its whole grid. Asked after
// ScanOutsideTheFit, which names a scan that ends early as the cause.
std::string SmaxBeyondTheFittedRadii(const CIniCustomPars& pars);

// Tells each setting that the run takes with another value than the file
// gave, for standard error and the report: a fit limit that the scans moved
// (a scan that begins after LeftFitLimit or ends before RightFitLimit, a
// limit beyond the meniscus or bottom), an Smin at or below 0 of a
// logarithmic grid.
void NoteBatchSettingChanges(const CIniCustomPars& pars);

// After the analysis: the last point of a log-spaced s grid that lies
// beyond Smax, told as a change of Smax.
void NoteBatchGridBeyondSmax(const CIniCustomPars& pars);

// Before a fit that floats the meniscus or the bottom: a meniscus range
// that reaches into the fitted radii ends just before them, a bottom range
// that reaches into them begins just beyond them, each told as a change of
// the file's value (a range with no room left is refused by
// BatchSettingOutsideTheData).
void MoveBatchRangesOutOfTheFit(const CIniCustomPars& pars);

// Values that have no meaning for their key, which the run would read as
// something else: a Channel that holds a path (it is an extension), an
// empty DataDirectory for numbered scans (read as the root folder), a
// spike size not above 0, a negative radius (fit range, meniscus and bottom
// limits) or flotation deconvolution size, and for a cell end that the fit
// floats a limit of 0 or a range of no width. The first, in words naming
// the key; empty when there is none.
std::string MeaninglessBatchValue(const CIniCustomPars& pars);
