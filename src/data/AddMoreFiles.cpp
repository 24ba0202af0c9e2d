// Appending files to the loaded set ("Add More Files"): the old scans stay,
// the new ones follow them, and the set is ordered, gridded and shown again
// as a whole. Unlike a fresh load, a file that cannot be read does not stop
// the reading, so the user learns of every bad file at once; the set is
// grown only when every file was read, and stays as it was otherwise.

#include <cctype>
#include <string>

#include "state/LoadOptions.h"
#include "data/ScanTimesChanged.h"
#include "data/CommonRadialGrid.h"
#include "data/DataSetLinks.h"
#include "data/LoadData.h"
#include "data/LoadMessages.h"
#include "data/LoadSteps.h"
#include "data/ScanDataSet.h"
#include "data/ScanFileReader.h"
#include "data/ScanFileText.h"
#include "data/ScanReaderOptions.h"
#include "data/SpeedStepsForData.h"
#include "state/DisplayState.h"
#include "state/DistributionShown.h"

namespace {

std::vector<LoadFile> FilesToAdd(const FileSelection& selection, const PathParts& location) {
  std::vector<LoadFile> files;
  if (selection.size() == 1) {
    const PathParts p = SplitPath(selection[0]);
    files.push_back({selection[0], p.Name + p.Extension});
    return files;
  }
  for (std::size_t k = 1; k < selection.size(); ++k)
    files.push_back({location.Drive + location.Directory + selection[k], selection[k]});
  return files;
}

PathParts LocationOf(const FileSelection& selection) {
  if (selection.size() > 1) return SplitFolder(selection[0]);
  PathParts p = SplitPath(selection[0]);
  p.Name.clear();
  p.Extension.clear();
  return p;
}

// The kinds of data the loaders tell apart. A scan's kind is that of its
// type letter, which decides how its columns are read and what the signal
// is; a correlation function of the light-scattering format has "A" or "C"
// in that place.
enum class FileKind { Unknown, Absorbance, Intensity, Interference, Fluorescence, Correlation };

FileKind KindOfScanType(char letter) {
  switch (letter) {
    case 'R':
    case 'W':
      return FileKind::Absorbance;
    case 'I':
    case 'V':
      return FileKind::Intensity;
    case 'P':
      return FileKind::Interference;
    case 'F':
      return FileKind::Fluorescence;
    default:
      return FileKind::Unknown;
  }
}

const char* KindName(FileKind kind) {
  switch (kind) {
    case FileKind::Absorbance:
      return "absorbance scans";
    case FileKind::Intensity:
      return "intensity scans";
    case FileKind::Interference:
      return "interference scans";
    case FileKind::Fluorescence:
      return "fluorescence scans";
    case FileKind::Correlation:
      return "light-scattering correlation functions";
    default:
      return "data of an unknown kind";
  }
}

// The kind the file's second line announces; Unknown for a file that cannot
// be read or announces none (the reader then says what is wrong with it).
FileKind KindOfFile(const std::string& path) {
  std::string text;
  if (!LoadScanText(path, text)) return FileKind::Unknown;
  const std::size_t lineEnd = text.find('\n');
  if (lineEnd == std::string::npos) return FileKind::Unknown;
  const std::size_t at = text.find_first_not_of(" \t\n\v\f\r", lineEnd + 1);
  if (at == std::string::npos) return FileKind::Unknown;
  const char letter = text[at];
  if (IsScanTypeLetter(letter)) return KindOfScanType(letter);
  const bool wordAlone =
      at + 1 == text.size() || std::isspace(static_cast<unsigned char>(text[at + 1])) != 0;
  if ((letter == 'A' || letter == 'C') && wordAlone) return FileKind::Correlation;
  return FileKind::Unknown;
}

// The kind of the loaded set; Unknown when its scans are of several kinds
// or of none the reader names.
FileKind KindOfLoadedSet() {
  if (DlsDataMode) return FileKind::Correlation;
  const auto& d = ScanDataSet;
  const FileKind first = KindOfScanType(d.ScanHeaders[1].DataType);
  for (int i = 2; i <= d.NFILES; ++i)
    if (KindOfScanType(d.ScanHeaders[i].DataType) != first) return FileKind::Unknown;
  return first;
}

// The files that cannot join the loaded set, each with what it holds, in one
// text; empty when every file may be read. Correlation functions are loaded
// only as a whole set, so none is appended to them.
std::string FilesOfAnotherKind(const std::vector<LoadFile>& files) {
  const FileKind loaded = KindOfLoadedSet();
  constexpr int kNamed = 10;
  int refused = 0;
  std::string names;
  for (const LoadFile& file : files) {
    const FileKind kind = KindOfFile(file.FullPath);
    const bool other = loaded == FileKind::Correlation || kind == FileKind::Correlation ||
                       (kind != FileKind::Unknown && loaded != FileKind::Unknown && kind != loaded);
    if (!other) continue;
    if (++refused <= kNamed) names += "\n" + file.FileName + " (" + KindName(kind) + ")";
  }
  if (refused == 0) return {};
  if (refused > kNamed) names += FormatText("\nand %d more", refused - kNamed);
  std::string rule;
  if (loaded == FileKind::Correlation)
    rule =
        "light-scattering correlation functions are loaded as one set (Load DLS Data), and no "
        "file is added to them";
  else if (loaded == FileKind::Unknown)
    rule = "the loaded data are scans, and correlation functions cannot join them";
  else
    rule = std::string("the loaded data are ") + KindName(loaded) +
           ", and files of another kind cannot join them";
  return "not added: " + rule + ":" + names + "\nNothing was changed.";
}

}  // namespace

void AddMoreFiles(platform::WindowHandle window, const FileSelection& selection) {
  auto& d = ScanDataSet;
  if (d.NFILES <= 0) {
    LoadAllData(window, selection);
    return;
  }
  if (selection.empty()) return;
  const PathParts location = LocationOf(selection);
  const std::vector<LoadFile> files = FilesToAdd(selection, location);
  if (const std::string refusal = FilesOfAnotherKind(files); !refusal.empty()) {
    ShowLoadError(window, refusal, "ADD MORE FILES");
    return;
  }
  // Every file is read before the loaded set is touched; one that cannot be
  // read is reported, and after every file was tried nothing changes.
  const float averaging = LoadAveragingDistance();
  const ScanKindFlags found = CurrentScanKindFlags();
  std::vector<ReadScanFileData> scans;
  bool anyFailed = false;
  {
    const ReadAsLoadedSet sameKind;
    for (const LoadFile& file : files) {
      std::vector<ReadScanFileData> one;
      if (const std::string problem = ReadScanFilesOfLoad({file}, averaging, one);
          !problem.empty()) {
        ShowLoadError(window, problem);
        anyFailed = true;
        continue;
      }
      scans.push_back(std::move(one.front()));
    }
  }
  if (anyFailed) {
    RestoreScanKindFlags(found);
    return;
  }
  d.DataChanged = true;
  const int old = d.NFILES;
  const int total = old + static_cast<int>(files.size());
  // The grid views the scans' arrays; it goes before they move.
  FreeCommonRadialGrid();
  GrowScanSlots(total);
  const bool checkStamps = LoadOptions.TimeStampCheckOn && !d.EquilibriumDataMode;
  bool discrepancyShown = false;
  for (int i = old + 1; i <= total; ++i) {
    const LoadFile& file = files[static_cast<std::size_t>(i - old - 1)];
    const bool stampChecked = scans[static_cast<std::size_t>(i - old - 1)].StampChecked;
    PlaceScanInSlot(window, i, std::move(scans[static_cast<std::size_t>(i - old - 1)]),
                    d.TimesFromW2t);
    if (checkStamps && !discrepancyShown && stampChecked != d.ScanHeaders[1].TimeStampChecked) {
      discrepancyShown = true;
      ShowLoadError(window,
                    file.FullPath + "\n time stamp correction discrepancy with previous data!");
    }
  }
  d.NFILES = total;
  auto& where = DataFileLocation;
  const PathParts last = SplitPath(files.back().FileName);
  where.Drive = location.Drive;
  where.Directory = location.Directory;
  where.FileName = last.Name;
  where.Extension = last.Extension;
  CoupleSpeedStepsFileForAddedFiles(window, location.Drive, location.Directory);
  DistributionShown = false;
  SetTempParameterFilePath(location);
  SetRunTemperature();
  SortScansByTime();
  CheckScanRecords(window);
  BuildGridAndFitIndices();
  BuildMainDataPlots();
  RenderDataPlot(true);
  RepaintMainWindow(window);
}
