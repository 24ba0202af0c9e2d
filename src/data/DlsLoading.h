#pragma once
// Light-scattering autocorrelation functions loaded as the data set: each
// measurement becomes one scan whose radius array holds the lag axis (log10
// of the lag time in seconds) and whose signal holds the correlation values,
// with one DlsRecord per scan in place of a sedimentation header. Meniscus
// and bottom become the first file's lag range, and the measurements are
// ordered by time like scans.

#include <string>

#include "data/DlsDataFile.h"
#include "data/LoadData.h"
#include "data/ScanDataSet.h"
#include "numerics/OneBasedArrays.h"
#include "platform/Platform.h"

// The records of the loaded measurements, [1..NFILES] in the order of the
// scans: the data set's own ScanDataSet.DlsRecords (released with the set),
// under the name the analyses read them by.
extern OneBasedArray<DlsRecord>& DlsRecords;

// Loads the selected DLS files (one full path, or a folder followed by file
// names) in place of the loaded data set, which no longer counts as
// equilibrium or electrophoresis data: solvent conditions from the
// measurements' mean temperature and viscosity, fit limits inside the first
// file's lag range, the model settings of a DLS analysis (no meniscus,
// bottom, time- or radial-invariant noise fitted; the baseline fitted; a
// constant initial loading), the common grid, the fit indices and the plots.
// Every file is read and checked before the loaded set is replaced: a file
// that cannot be read (the reader names its line and word), or whose
// measurement DlsMeasurementProblem refuses, is reported with its path and
// the problem (caption "LOAD ERROR"), and the data loaded before, their
// model and fit stay as they were. Returns true when all were loaded.
bool LoadDlsData(platform::WindowHandle window, const FileSelection& selection);

// The solvent that correlation functions bring (their mean viscosity and
// temperature) belongs to them, not to the analysis: the values in force
// before the first of them came, the user's own, are held while they are
// loaded and given back when data of another kind replace them.
struct SolventBeforeDlsDataRecord {
  bool Held = false;
  float RelativeViscosity = 1.0f;
  float Temperature = 293.15f;  // K
  float GasConstantRT = 0.0f;
};
extern SolventBeforeDlsDataRecord SolventBeforeDlsData;

// Puts the held solvent values back into SolventConditions; nothing when
// none are held.
void GiveBackSolventOfOtherData();

// What makes a read measurement unfit for analysis, naming the field and
// its value ("wavelength 0 m: must be a positive number"); empty when none.
// The header values the analyses divide by or take a logarithm of must be
// positive (the scattering angle at most 180 degrees, the temperature above
// absolute zero). The reader has refused lags and values that are no
// numbers already.
std::string DlsMeasurementProblem(const DlsRecord& record);

// The noise of the loaded correlation functions over their fit ranges, as
// a root mean square, from the data alone: the second differences along
// the lags of the difference of consecutive measurements (which removes
// what they share), or of each measurement alone when their lags differ.
// Not a robust quantile: the noise of field correlations taken as square
// roots grows many times towards their baseline, and the rmsd of a fit is a
// mean over all of it. 0 when there are too few points.
float DlsCorrelationNoise();

// Writes the mean over the loaded measurements of the intensity
// autocorrelation g(2)-1 on the common grid as one DLS file titled
// "averaged", with the parameters of the earliest measurement and the mean
// temperature of all. Values held as field autocorrelations g(1) are turned
// into g(2)-1 (signed squares) before they are averaged. False without
// loaded DLS data or when the file could not be written.
bool SaveMeanDlsData(const std::string& path);
