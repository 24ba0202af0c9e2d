/*
 * Supplies the steps that ReadAndPrepare runs in order. Files are first read into a vector of
 * their own, so a failed read leaves the loaded scans alone; each scan is then moved into its slot
 * of ScanDataSet. The later steps work on that shared set: they need NFILES and the slots filled,
 * derive file paths and the run temperature, fill in unset cell limits, order the scans by time
 * and build the grid. The limits come before the grid, because the fit indices are found from
 * them.
 */
#include "data/LoadSteps.h"

#include <utility>

#include "state/LoadOptions.h"
#include "state/ModelSelection.h"
#include "data/CRotorSpeedProfile.h"
#include "data/CommonRadialGrid.h"
#include "data/DataSetServices.h"
#include "data/ListFiles.h"
#include "data/LoadMessages.h"
#include "data/ScanDataSet.h"
#include "data/ScanFileReader.h"
#include "data/ScanReaderOptions.h"
#include "state/SolventConditions.h"
#include "state/DisplayState.h"
#include "state/FitControl.h"
#include "state/ModelParameters.h"
#include "state/ParameterVector.h"
#include "platform/AsciiCase.h"

namespace {

// pi / 30: rpm to rad/s.
constexpr float kOmegaPerRpm = 0.10471975511965977f;
constexpr float kKelvinOffsetFloat = 273.15f;
constexpr float kGasConstantSingle = 8.31451e7f;  // erg / (mol K)

// The character after the dot of a file name's extension, upper case.
char KindLetter(const std::string& fileName) {
  // The extension includes its dot, so "00012.ip1" gives 'I'; a name with no extension or a bare
  // dot gives '\0'.
  const std::string ext = SplitPath(fileName).Extension;
  return ext.size() >= 2 ? platform::AsciiUpper(ext[1]) : '\0';
}

}  // namespace

// The progress display lasts as long as this object: the destructor removes it on every way out of
// a load, early returns included.
LoadProgressLine::LoadProgressLine(platform::WindowHandle window) : window_(window) {
  ShowLoadProgress(window_, 0.0f);
}

LoadProgressLine::~LoadProgressLine() {
  RemoveLoadProgress();
}

void LoadProgressLine::Advance(int done, int total) {
  ShowLoadProgress(window_, total > 0 ? static_cast<float>(done) / static_cast<float>(total) : 0);
}

float LoadAveragingDistance() {
  const auto& d = ScanDataSet;
  return d.RadialResolution > 0.001f && !d.EquilibriumDataMode ? d.RadialResolution : 0.0f;
}

// Only switches the option on, for a loaded electrophoresis set; for other sets the user's request
// stands. ReadAndPrepare copies the option back into the set, so the object must outlive the whole
// reload, not just the reading.
ReadAsLoadedSet::ReadAsLoadedSet() : request_(ScanReaderOptions.ElectrophoresisDataMode) {
  if (ScanDataSet.ElectrophoresisData) ScanReaderOptions.ElectrophoresisDataMode = true;
}

ReadAsLoadedSet::~ReadAsLoadedSet() {
  ScanReaderOptions.ElectrophoresisDataMode = request_;
}

// Works on a local vector and hands it over at the end, so scans is untouched when a problem text
// is returned. The kind flags are put back on failure too; after success they stay as the reads
// left them.
std::string ReadScanFilesOfLoad(const std::vector<LoadFile>& files, float averagingDistance,
                                std::vector<ReadScanFileData>& scans, LoadProgressLine* progress) {
  const ScanKindFlags found = CurrentScanKindFlags();
  std::vector<ReadScanFileData> read(files.size());
  const int count = static_cast<int>(files.size());
  for (std::size_t k = 0; k < files.size(); ++k) {
    if (progress) progress->Advance(static_cast<int>(k), count);
    const LoadFile& file = files[k];
    ReadScanFileData& scan = read[k];
    // The name as it is on disk, so that files written later beside the scan
    // (corrected times, lists) name the same file.
    const std::string path = ExistingCaseOfExtension(file.FullPath);
    const PathParts onDisk = SplitPath(path);
    scan.KeptName = path == file.FullPath ? file.FileName : onDisk.Name + onDisk.Extension;
    if (!ReadScanFile(path, &scan.Header, &scan.PointCount, &scan.Radius, &scan.Signal,
                      &scan.SecondColumn, &scan.StampChecked, averagingDistance)) {
      RestoreScanKindFlags(found);
      return file.FullPath + "\n" + ScanFileProblem();
    }
    // The flag is shared by all files, so its value for this scan is taken before the next file is
    // read.
    scan.Intensity = ScanReaderOptions.IntensityData;
  }
  // Interference files are not mixed with files of another kind: the letter
  // after the dot of an extension is "I" for one file and not for another.
  for (std::size_t k = 1; k < read.size(); ++k) {
    // Comparing with the first file is enough: if it is 'I' all must be, otherwise none may be.
    // 'A' beside 'R' passes, 'A' beside 'I' is refused.
    const char first = KindLetter(read.front().KeptName), other = KindLetter(read[k].KeptName);
    if (other != first && (other == 'I' || first == 'I')) {
      RestoreScanKindFlags(found);
      return kMixedDataTypes;
    }
  }
  scans = std::move(read);
  return {};
}

// Slot i must already be allocated. The scan's arrays are moved, not copied, so the caller's scan
// is used up.
void PlaceScanInSlot(platform::WindowHandle window, int i, ReadScanFileData&& scan, bool w2tTimes) {
  auto& d = ScanDataSet;
  d.ScanTimeOrder[i] = i;
  d.ScanFilePaths[i] = std::move(scan.KeptName);
  ScanHeader& h = d.ScanHeaders[i];
  h = std::move(scan.Header);
  d.ScanPointCount[i] = scan.PointCount;
  d.ScanRadius[i] = std::move(scan.Radius);
  d.ScanSignal[i] = std::move(scan.Signal);
  d.ScanSecondColumn[i] = std::move(scan.SecondColumn);
  const int n = d.ScanPointCount[i];
  DebugLog(window, FormatText("\n --> %s (%d data points)", d.ScanFilePaths[i].c_str(), n));
  if (scan.Intensity && d.ScanSecondColumn[i].size() == n) {
    // The third column of an intensity file is the sample's intensity, the
    // working signal; the second is the reference.
    std::swap(d.ScanSignal[i], d.ScanSecondColumn[i]);
    ModelParameters.InitialConcentrationConstant = true;
    ModelParameters.InitialConcentrationExperimental = false;
  }
  // Must happen before SortScansByTime, which orders by these times. At 50000 rpm omega is about
  // 5236 rad/s and its square 2.74e7, so an Omega2t of 2.74e10 gives about 1000 s. At zero speed
  // the time read from the file stays.
  if (w2tTimes) {
    const float omega = h.Rpm * kOmegaPerRpm;
    const float omega2 = omega * omega;
    if (omega2 > 0.0f) h.Time = h.Omega2t / omega2;
  }
  d.ScanModel[i].Resize(1, n);
  d.ScanNoise[i].Resize(1, n);
  // Copied after the exchange above, so an intensity scan starts from its sample signal.
  d.ScanResiduals[i] = d.ScanSignal[i];
  BuildScanPlotVectors(i);
}

// Entry k of the vector becomes path k + 1 of the one-based list, the number of the slot that
// ReadAndPrepare gives the same file.
void NameListedFiles(const std::vector<LoadFile>& files) {
  FreeFileNameList();
  FileNameList.Paths.Resize(1, static_cast<int>(files.size()));
  for (std::size_t k = 0; k < files.size(); ++k)
    FileNameList.Paths[static_cast<int>(k) + 1] = WithForwardSlashes(files[k].FullPath);
  FileNameList.Count = static_cast<int>(files.size());
}

// Only name and extension change between the paths; drive and directory stay those of location.
// With 00012.ra1 as last scan the names are ~tmppars.ra1 (00012.~p in the old convention),
// sdist.ra1 and speedsteps.txt.
FilesBesideScans FilesBesideTheScans(const PathParts& location, const PathParts& lastScan) {
  FilesBesideScans files;
  PathParts p = location;
  if (LoadOptions.OldFilenameConvention) {
    p.Name = lastScan.Name;
    p.Extension = ".~p";
  } else {
    p.Name = "~tmppars";
    p.Extension = lastScan.Extension;
  }
  files.SavedAnalysis = MergePath(p);
  p.Name = "sdist";
  p.Extension = lastScan.Extension;
  files.Grid = MergePath(p);
  p.Name = "speedsteps";
  p.Extension = ".txt";
  files.SpeedSteps = MergePath(p);
  files.RepairedSpeedSteps = files.SpeedSteps + RepairedCopySuffix;
  return files;
}

// The folder comes from the first path and the extension from the last: /a/1.ra1 and /b/9.ra2 give
// /a/sdist.ra2.
FilesBesideScans FilesBesideListedScans(const std::vector<std::string>& paths) {
  if (paths.empty()) return {};
  // As LoadList takes its location and RememberLocation the last file.
  PathParts location = SplitPath(paths.front());
  location.Name.clear();
  location.Extension.clear();
  return FilesBesideTheScans(location, SplitPath(paths.back()));
}

namespace {

// Drive and directory stay empty because FilesBesideTheScans reads only name and extension.
// RememberLocation must have run, or the names are those of an earlier load.
PathParts LastScanLoaded() {
  return {"", "", DataFileLocation.FileName, DataFileLocation.Extension};
}

}  // namespace

void SetTempParameterFilePath(const PathParts& location) {
  DataFileLocation.TempParameterFilePath =
      FilesBesideTheScans(location, LastScanLoaded()).SavedAnalysis;
}

void SetSdistFilePath(const PathParts& location) {
  DataFileLocation.SdistFilePath = FilesBesideTheScans(location, LastScanLoaded()).Grid;
}

// Named after the first file, unlike the paths above, and taken from the argument because
// ReadAndPrepare calls this before RememberLocation. First file 00001.ra1 gives notes.ra1, or
// 00001.not in the old convention.
void SetNotesFilePath(const PathParts& location, const LoadFile& first) {
  const PathParts file = SplitPath(first.FileName);
  PathParts p = location;
  if (LoadOptions.OldFilenameConvention) {
    p.Name = file.Name;
    p.Extension = ".not";
  } else {
    p.Name = "notes";
    p.Extension = file.Extension;
  }
  DataFileLocation.NotesFilePath = MergePath(p);
}

void SetRunTemperature() {
  const auto& d = ScanDataSet;
  // The scan loaded last, which need not be the latest in time.
  const float kelvin = d.ScanHeaders[d.NFILES].Temperature + kKelvinOffsetFloat;
  SolventConditions.BufferTemperature = kelvin;
  SolventConditions.GasConstantRT = kelvin * kGasConstantSingle;
}

// Zero means not set; other values are kept. Meniscus and bottom come first, since the fit limits
// are derived from them: 6.0 and 7.2 cm give limits of 6.005 and 7.05 cm. ParameterVector holds a
// second copy of both positions that has to agree.
void SetMeniscusBottomLimitDefaults() {
  auto& d = ScanDataSet;
  auto& m = ModelParameters;
  if (m.Meniscus == 0.0f) {
    m.Meniscus = FirstRadius(1);
    ParameterVector[MeniscusSlot] = m.Meniscus;
  }
  if (m.Bottom == 0.0f) {
    m.Bottom = LastRadius(1);
    ParameterVector[BottomSlot] = m.Bottom;
  }
  if (d.FitLeftLim == 0.0f) d.FitLeftLim = m.Meniscus + 0.005f;
  if (d.FitRightLim == 0.0f) d.FitRightLim = m.Bottom - 0.15f;
  m.MeniscusBottomLimitsUserSet = false;
  DefaultMeniscusBottomLimits();
}

// Only ScanTimeOrder changes; the scans stay in their slots. Times 30, 10, 20 turn the order 1, 2,
// 3 into 2, 1, 3 and then 2, 3, 1.
void SortScansByTime() {
  auto& d = ScanDataSet;
  // Exchange sort that steps back after each exchange: stable, so scans of
  // equal times keep the order in which they were read.
  for (int p = 1; p < d.NFILES;) {
    const int a = d.ScanTimeOrder[p], b = d.ScanTimeOrder[p + 1];
    if (d.ScanHeaders[a].Time > d.ScanHeaders[b].Time) {
      std::swap(d.ScanTimeOrder[p], d.ScanTimeOrder[p + 1]);
      if (p > 1) --p;
    } else {
      ++p;
    }
  }
}

void SetNoiseDefaults(platform::WindowHandle window, bool setFlags) {
  auto& m = ModelParameters;
  if (setFlags) {
    // Interference optics carry time-invariant and radial-invariant offsets;
    // absorbance optics a baseline only.
    const bool noisy = ScanReaderOptions.InterferenceData ||
                       ModelSelection.Kind == ModelKind::BuoyantMassEquilibrium;
    // The model is tested as well as the optics because ReadAndPrepare has already turned the
    // interference flag off for it.
    FitControl.TINoiseFitted = noisy;
    m.RINoiseFitted = noisy;
    m.BaselineFitted = 1;
    ParameterFitted[BaselineSlot] = 1;
  }
  // Done even when setFlags is false. ReadAndPrepare placed these scans with the times from their
  // files, so the option for computed times is switched off to match.
  if (ScanDataSet.ElectrophoresisData) {
    if (ScanDataSet.RampRotorSpeed) RampRotorSpeedOff(window);
    if (ScanDataSet.TimesFromW2t) TimesFromW2tOff(window);
  }
  if (FitControl.TINoiseFitted || m.RINoiseFitted)
    ShowNoiseButtons(0);
  else
    HideNoiseButtons(0);
}

// The baseline is held in two places, and both must be cleared together.
void ForgetBaselineOfOtherData() {
  ModelParameters.Baseline = 0.0f;
  ParameterVector[BaselineSlot] = 0.0f;
}

// Zero makes SetMeniscusBottomLimitDefaults choose new limits for the next scans.
void ForgetFitLimitsOfOtherData() {
  ScanDataSet.FitLeftLim = 0.0f;
  ScanDataSet.FitRightLim = 0.0f;
}

// The grid is built first because the fit indices are positions on it. A limit still at zero
// leaves its index as it was.
void BuildGridAndFitIndices() {
  SetupCommonRadialGrid();
  if (ScanDataSet.FitLeftLim != 0.0f) SetFirstFitIndex();
  if (ScanDataSet.FitRightLim != 0.0f) SetLastFitIndex();
}
