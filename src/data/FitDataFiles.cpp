/*
 * Saves the results of a fit: model curves, residuals, two kinds of noise and a table of rms
 * values. SaveFitData and SaveResiduals go through the scans, cut them to FitRange, name the files
 * with MarkedOutputPath, ask through MayOverwrite and then write. WriteScanRmsTable gets its
 * numbers from TableRms and goes by ScanTimeOrder, as SaveRINoise does. The data come from the
 * globals ScanDataSet and CommonRadialGrid, which must be filled before a save.
 */
#include "data/FitDataFiles.h"

#include <cmath>
#include <cstdio>
#include <memory>

#include "state/LoadOptions.h"
#include "data/CommonRadialGrid.h"
#include "data/DataOperationLinks.h"
#include "data/DataSetLinks.h"
#include "data/DataSetServices.h"
#include "data/DlsDataFile.h"
#include "data/LoadMessages.h"
#include "data/ScanDataSet.h"
#include "data/ScanOutputSupport.h"
#include "data/ScanReaderOptions.h"
#include "state/FitControl.h"
#include "state/ModelParameters.h"
#include "numerics/RandomNumbers.h"
#include "platform/ReplacingFile.h"
#include "state/DlsFlags.h"
#include "platform/FilePresence.h"
#include "ui/Boxes.h"
#include "ui/Sounds.h"

// SaveFitData takes this as its first answer to the overwrite question; SaveResiduals starts from
// false and therefore asks.
bool OverwriteWithoutAsking = false;
// Set by WriteScanRmsTable to a scan index; 0 when no scan it looked at has an rms above 0.
int WorstScanIndex = 0;

namespace {

// Scan i's fit range; unset indices stand for the scan's ends.
void FitRange(int i, int& first, int& last) {
  const auto& d = ScanDataSet;
  const int n = d.ScanPointCount[i];
  first = d.ScanFirstFitIndex[i] > 0 ? d.ScanFirstFitIndex[i] : 1;
  last = d.ScanLastFitIndex[i] > 0 ? d.ScanLastFitIndex[i] : n;
  if (first < 1) first = 1;
  // The savers take the length as last - first + 1 and skip a scan when that is below 1; a scan
  // without points and with unset indices gives 1 to 0, so length 0.
  if (last > n) last = n;
}

void ShowError(const std::string& text) {
  platform::Current().ShowMessageBox(
      {nullptr, text, "ERROR", platform::BoxIcon::Information, platform::BoxButtons::Ok});
}

// An existing file ends the save unless the user lets every later file of it
// be replaced.
bool MayOverwrite(const std::string& path, bool& overwriteAll, const char* refusal,
                  const char* question) {
  // A file there, readable or not, would be replaced.
  if (overwriteAll || platform::PresenceOfFile(path).Absent()) return true;
  PlayInfoSound();
  if (AskYesNo(nullptr, FormatText(question, path.c_str()), "ERROR")) {
    // Changes the caller's flag: in the loops over scans one yes covers the remaining files, while
    // the noise savers pass a flag used for a single file.
    overwriteAll = true;
    return true;
  }
  ShowError(refusal);
  return false;
}

// The light-scattering fit of one data set, with noise on request in the
// field or the intensity autocorrelation.
bool SaveDlsFit(int i, const std::string& path, int n, float* x, float* y,
                const std::string& description) {
  bool inField = false, inIntensity = false;
  float level = 0.0f;
  if (AskYesNo(nullptr, "add noise?", "SAVE DLS DATA")) {
    inField = AskYesNo(nullptr, "add noise to field autocorrelation?", "SAVE DLS DATA");
    inIntensity = !inField;
    InputFloat(level, 0.0f, true,
               inField ? "level of noise in field autocorrelation:"
                       : "level of noise in intensity autocorrelation:",
               "SAVE DLS DATA");
  }
  for (int k = 1; k <= n; ++k) {
    // The squaring turns the field autocorrelation into the intensity one, so noise in the field
    // goes in before it and noise in the intensity after it. Without noise a field value of 0.5 is
    // written as 0.25.
    if (inField) y[k] += GaussianRandom(level);
    y[k] = SignedSquare(y[k]);
    if (inIntensity) y[k] += GaussianRandom(level);
  }
  // The values in y are squared by now, so the flag is cleared before the file is written.
  DlsFieldAcf = false;
  const auto& d = ScanDataSet;
  // A data set without a record of its own is saved with a default one.
  const DlsRecord record = d.DlsRecords.size() >= i ? d.DlsRecords[i] : DlsRecord{};
  return SaveDLSDataFile(path, n, x, y, description.c_str(), record);
}

}  // namespace

std::string MarkedOutputPath(int scan, const std::string& chosenPath, char marker) {
  return MarkedOutputPathOf(ScanDataSet.ScanFilePaths[scan], chosenPath, marker);
}

std::string MarkedOutputPathOf(const std::string& file, const std::string& chosenPath,
                               char marker) {
  const std::string folder = OutputFolderOf(chosenPath);
  // The old convention takes the name from the chosen path and just the extension from the scan.
  // Otherwise the marker replaces the first letter of the scan's name, so with marker f a00012
  // becomes f00012.
  if (LoadOptions.OldFilenameConvention) return folder + NamePartOf(chosenPath) + ExtensionOf(file);
  std::string name = NamePartOf(file);
  if (name.empty())
    name = std::string(1, marker);
  else
    name[0] = marker;
  return folder + name + ExtensionOf(file);
}

bool SaveFitData(const std::string& path, bool toAbsorbance) {
  auto& d = ScanDataSet;
  if (d.NFILES < 1) return false;
  BusyCursor busy;
  bool overwriteAll = OverwriteWithoutAsking;
  bool allWritten = true;
  const bool intensity = ScanReaderOptions.IntensityData;
  for (int i = 1; i <= d.NFILES; ++i) {
    const std::string out = MarkedOutputPath(i, path, 'f');
    int first = 1, last = 0;
    FitRange(i, first, last);
    const int n = last - first + 1;
    if (n < 1) continue;
    OneBasedArray<float> x(1, n), y(1, n), third;
    // The column has to reach the last fitted point, since the copy below reads up to there.
    const bool withThird = intensity && d.ScanSecondColumn[i].size() >= last;
    if (withThird) third.Resize(1, n);
    for (int k = 1; k <= n; ++k) {
      x[k] = d.ScanRadius[i][first + k - 1];
      y[k] = d.ScanModel[i][first + k - 1];
      if (withThird) {
        third[k] = d.ScanSecondColumn[i][first + k - 1];
        if (toAbsorbance) y[k] = PseudoAbsorbance(third[k], y[k]);
      }
    }
    const std::string description = "fitted to " + d.ScanFilePaths[i];
    // A refusal ends the whole save; files written for earlier scans stay.
    if (!MayOverwrite(out, overwriteAll, "fit not saved",
                      "file %s already exists!\nOverwrite all?"))
      return false;
    if (DlsDataMode) {
      // The save stands to the left of && so that it still runs after an earlier scan has failed;
      // the other way round the first failure would suppress the rest.
      allWritten = SaveDlsFit(i, out, n, x.data(), y.data(), description) && allWritten;
      continue;
    }
    const ScanHeader header =
        toAbsorbance ? AsAbsorbanceHeader(d.ScanHeaders[i]) : d.ScanHeaders[i];
    allWritten =
        WriteScanFileReported(out, n, x.data(), y.data(), withThird ? third.data() : nullptr,
                              description.c_str(), d.ScanHeaders[i].TimeStampChecked, header) &&
        allWritten;
  }
  return allWritten;
}

bool SaveResiduals(const std::string& path) {
  auto& d = ScanDataSet;
  if (RefuseDlsData()) return false;
  if (d.NFILES < 1) return false;
  BusyCursor busy;
  bool overwriteAll = false;
  bool allWritten = true;
  for (int i = 1; i <= d.NFILES; ++i) {
    const std::string out = MarkedOutputPath(i, path, 'r');
    int first = 1, last = 0;
    FitRange(i, first, last);
    const int n = last - first + 1;
    if (n < 1) continue;
    OneBasedArray<float> x(1, n), y(1, n);
    for (int k = 1; k <= n; ++k) {
      x[k] = d.ScanRadius[i][first + k - 1];
      y[k] = d.ScanResiduals[i][first + k - 1];
    }
    const std::string description = "residuals to " + d.ScanFilePaths[i];
    if (!MayOverwrite(out, overwriteAll, "residuals not saved",
                      "file %s already exists!\nOverwrite all?"))
      return false;
    allWritten = WriteScanFileReported(out, n, x.data(), y.data(), nullptr, description.c_str(),
                                       d.ScanHeaders[i].TimeStampChecked, d.ScanHeaders[i]) &&
                 allWritten;
  }
  return allWritten;
}

bool SaveTINoise(const std::string& path) {
  const auto& d = ScanDataSet;
  const auto& g = CommonRadialGrid;
  if (RefuseDlsData()) return false;
  if (!FitControl.TINoiseFitted || d.NFILES < 1 || g.CommonGridSize < 1) return false;
  const std::string& scan1 = d.ScanFilePaths[1];
  const std::string out = LoadOptions.OldFilenameConvention
                              ? NamePartOf(scan1) + ExtensionOf(path)
                              : OutputFolderOf(path) + NamePartOf(path) + ExtensionOf(scan1);
  const int first = g.GridFirstFitIndex > 0 ? g.GridFirstFitIndex : 1;
  // An unset last index, or one beyond the grid, falls back to the grid's end.
  const int last = g.GridLastFitIndex > 0 && g.GridLastFitIndex <= g.CommonGridSize
                       ? g.GridLastFitIndex
                       : g.CommonGridSize;
  const int n = last - first + 1;
  if (n < 1) return false;
  OneBasedArray<float> x(1, n), y(1, n);
  const bool withRemoved = g.RemovedTINoise.size() >= last;
  for (int k = 1; k <= n; ++k) {
    x[k] = g.CommonGrid[first + k - 1];
    // Noise removed earlier is added to the fitted part, so the file holds the total: 0.02 fitted
    // and 0.05 removed give 0.07.
    y[k] = g.TINoise[first + k - 1] + (withRemoved ? g.RemovedTINoise[first + k - 1] : 0.0f);
  }
  bool overwrite = false;
  if (!MayOverwrite(out, overwrite, "file not saved", "file %s already exists!\nOverwrite?"))
    return false;
  return WriteScanFileReported(out, n, x.data(), y.data(), nullptr, "time-independent noise ",
                               d.ScanHeaders[1].TimeStampChecked, d.ScanHeaders[1]);
}

bool SaveRINoise(const std::string& path) {
  const auto& d = ScanDataSet;
  const auto& g = CommonRadialGrid;
  if (RefuseDlsData()) return false;
  if (!ModelParameters.RINoiseFitted || d.NFILES < 1 || g.RINoise.size() < d.NFILES) return false;
  const std::string out = OutputFolderOf(path) + NamePartOf(path) + ExtensionOf(d.ScanFilePaths[1]);
  bool overwrite = false;
  if (!MayOverwrite(out, overwrite, "file not saved", "file %s already exists!\nOverwrite?"))
    return false;
  platform::ReplacingFile file(out);
  if (!file) {
    ShowLoadError(nullptr, "could not write " + out + " (" + file.Why() + ")", "ERROR");
    return false;
  }
  for (int k = 1; k <= d.NFILES; ++k) {
    // Lines go out in time order, while times and noise values are stored by scan index; k must be
    // translated before either is read.
    const int i = d.ScanTimeOrder[k];
    std::fprintf(file.Stream(), "%f %f\n", d.ScanHeaders[i].RecordedTime,
                 static_cast<double>(g.RINoise[i]));
  }
  // Commit has to succeed before the save is reported as done.
  if (!file.Commit()) {
    ShowLoadError(nullptr, "could not write " + out + " (" + file.Why() + ")", "ERROR");
    return false;
  }
  return true;
}

namespace {

// The rms of scan i's residuals over its fit range, summed in single
// precision as the table has always done; false for an empty range.
bool TableRms(int i, float& rms) {
  const auto& d = ScanDataSet;
  int first = 1, last = 0;
  FitRange(i, first, last);
  float sum = 0.0f;
  int m = 0;
  // Residuals 3 and 4 sum to 25 over m = 2 points and give sqrt(12.5), about 3.54.
  for (int p = first; p <= last; ++p, ++m) sum += d.ScanResiduals[i][p] * d.ScanResiduals[i][p];
  // No point was summed, so the division is skipped and rms is left as the caller had it.
  if (m == 0) return false;
  rms = std::sqrt(sum / static_cast<float>(m));
  return true;
}

}  // namespace

int WorstScanOfTable() {
  const auto& d = ScanDataSet;
  int worst = 0;
  // The loop ends at the first scan with an empty fit range, just as the table in
  // WriteScanRmsTable does, so a worst scan found here is one that the table lists.
  float largest = 0.0f, rms = 0.0f;
  // In time order, and only a larger rms takes over: of equal ones the
  // earlier scan stays the worst.
  for (int k = 1; k <= d.NFILES && TableRms(d.ScanTimeOrder[k], rms); ++k)
    if (rms > largest) {
      largest = rms;
      worst = d.ScanTimeOrder[k];
    }
  return worst;
}

bool WriteScanRmsTable(const std::string& path, const std::string& note) {
  const auto& d = ScanDataSet;
  platform::ReplacingFile file(path);
  std::FILE* f = file.Stream();
  if (f == nullptr) {
    PlayInfoSound();
    ShowError("could not open ScanRms file " + path + " (" + file.Why() + ")");
    // Turns the table off after a failed open, besides telling the user.
    ScanRmsFileOn = false;
    return false;
  }
  WorstScanIndex = WorstScanOfTable();
  int written = 0;
  for (int k = 1; k <= d.NFILES; ++k) {
    const int i = d.ScanTimeOrder[k];
    float rms = 0.0f;
    if (!TableRms(i, rms)) {
      PlayInfoSound();
      // The table ends here instead of skipping the scan, so later scans are left out even if they
      // have a range.
      break;
    }
    std::fprintf(f, "%s \t%e\n", d.ScanFilePaths[i].c_str(), static_cast<double>(rms));
    ++written;
  }
  // A table without scans stays empty: the note is of their rms.
  if (!note.empty() && written > 0) std::fprintf(f, "# %s\n", note.c_str());
  return file.Commit();
}

void WriteScanRmsToDefaultFile(const std::string& note) {
  // The file goes beside the data, where the user finds it, never into
  // whatever folder the program happened to be started from.
  const std::string& folder = DataFileLocation.DataFolder;
  // With no data folder known, no table is written and no message appears.
  if (folder.empty()) return;
  WriteScanRmsTable(folder.back() == '/' ? folder + "ScanRms.dat" : folder + "/ScanRms.dat", note);
}
