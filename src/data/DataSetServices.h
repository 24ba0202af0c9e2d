#pragma once
// Small operations over the loaded data set that other subsystems own and
// the loaders call: the default meniscus and bottom ranges of the fits, the
// rmsd of data and model, the mean profile on the common grid, the residual
// update of the display, and the solver options kept with the data (scan
// times from omega^2 t, the rotor-speed ramp).

#include <functional>
#include <optional>

#include "data/ScanDataSet.h"
#include "numerics/OneBasedArrays.h"
#include "platform/Platform.h"

// For the fits (FitControl): unless the user set them, the meniscus may move
// by 0.02 cm and the bottom by 0.05 cm either way (0.1 cm for fluorescence
// data), and neither range reaches into the fit limits.
void DefaultMeniscusBottomLimits();

// The automatic limits around the current meniscus and bottom, whether or
// not the user set his own (nothing is written).
struct MeniscusBottomRanges {
  float MinMeniscus = 0.0f, MaxMeniscus = 0.0f, MinBottom = 0.0f, MaxBottom = 0.0f;
};
MeniscusBottomRanges AutomaticMeniscusBottomLimits();
// The half-widths of those ranges (cm): wider for fluorescence data.
float MeniscusLimitHalfWidth();
float BottomLimitHalfWidth();

// The scans the fits judge, as positions First..Last of the time order
// (ScanTimeOrder): those of the fit scan window when it is on, all but the
// earliest when the initial data stand for the first scan, else all. Empty
// (Last < First) without data.
struct JudgedScanPositions {
  int First = 1, Last = 0;
};
JudgedScanPositions JudgedScans();

// For the fits (FitControl): the root-mean-square of signal minus model over
// the fit index range of every scan the fits judge (JudgedScans); 0 without
// data or points. Also kept in FitControl's CurrentRmsd and FitPointCount.
float ScanRmsd();

// The sum of squared residuals (signal minus model) over the points ScanRmsd
// takes, and their number; nothing without data. Summed in double: over tens
// of thousands of points a float sum strays by several noise variances from
// point to point, and the searches that compare rmsd values would chase that
// rounding. The rmsd stays a float where it is kept: at an ordinary misfit one
// float step of it is a few thousandths of a noise variance.
struct FittedResiduals {
  double ChiSquare = 0.0;
  long long Points = 0;
};
std::optional<FittedResiduals> FittedResidualSums();
// The same over other arrays laid out like the scans' (a transformed copy of
// data and model); each scan's range is cut to what both arrays hold.
std::optional<FittedResiduals> FittedResidualSums(const ScanArrays& signals,
                                                  const ScanArrays& models);

// |Z| of the runs test of the residual signs of the scans the fits judge
// (JudgedScans, in time order) over their fit index ranges, the residuals
// ScanRmsd takes; 0 without data.
float ScanRunsTestZ();

// For the noise fits (CommonRadialGrid): the mean over scans of the grid
// signals at every grid point, and GridSignalSum and GridPointTotal over the
// grid fit range.
void UpdateMeanProfile();

// The noise records of the common grid as they were before a correction of
// the signals, which rebuilds the grid and with it clears them.
struct GridNoiseRecords {
  OneBasedArray<float> TINoise, RemovedTINoise, RINoise;
  int GridSize = 0, Scans = 0;
};
GridNoiseRecords KeepGridNoise();

// For the scan corrections (CommonRadialGrid), after the grid was rebuilt:
// the time-invariant noise recomputed from the mean over the scans of grid
// signal minus model at every grid point, the model taken onto the grid.
// Without a fitted TI noise that mean is the TI noise. A fitted TI noise is
// part of the model: then the mean is what the correction added to the
// time-invariant part of the data, and it goes into the kept TI noise and
// into the model of every scan, so the fit follows the corrected data and
// the residuals stay as they were. On the same grid the removed TI noise and
// the RI noise are put back as kept. Nothing without a grid.
void TiNoiseFromResiduals(const GridNoiseRecords& kept = {});

// For the main display: residuals = signal - model inside each scan's fit
// index range and 0 outside; renders the residual plot when render is true
// and rewrites the ScanRms table while ScanRmsFileOn is set.
void UpdateResiduals(bool render);
// Whether the residual update writes the ScanRms table, and the writer, which
// the fit-saving code installs.
extern bool ScanRmsFileOn;
extern std::function<void()> WriteScanRmsDefault;
// After a residual update: the worst scan of the table (WorstScanIndex), and
// the table file while ScanRmsFileOn is set.
void RefreshScanRmsTable();

// For the Lamm-equation settings: switches times-from-omega^2 t off and,
// unless electrophoresis or light-scattering data are loaded, gives every
// scan its recorded time back. Nothing when it is off. The coupled course
// is then checked again (ScanTimesChanged).
void TimesFromW2tOff(platform::WindowHandle window);
void RestoreRecordedScanTimes();

// For the Lamm-equation settings: the simulations start at full speed.
void RampRotorSpeedOff(platform::WindowHandle window);
