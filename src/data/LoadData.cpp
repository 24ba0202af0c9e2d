#include "data/LoadData.h"

#include <algorithm>
#include <optional>
#include <string>

#include "state/LoadOptions.h"
#include "state/ModelSelection.h"
#include "state/ProgramFlags.h"
#include "data/ComponentGridSignals.h"
#include "data/DataSetLinks.h"
#include "data/DataSetServices.h"
#include "data/DlsLoading.h"
#include "data/ListFiles.h"
#include "data/LoadMessages.h"
#include "data/LoadSteps.h"
#include "data/ScanDataSet.h"
#include "data/ScanFileReader.h"
#include "data/ScanReaderOptions.h"
#include "data/ScanTimesChanged.h"
#include "data/SpeedStepsForData.h"
#include "state/DisplayState.h"
#include "state/DistributionShown.h"
#include "state/LammSolverSettings.h"
#include "state/ModelParameters.h"
#include "state/ParameterVector.h"
#include "state/RestorePreviousAnalysis.h"
#include "state/TimeStampCheck.h"
#include "ui/Boxes.h"

namespace {

enum class Loader { AllData, FromList, Reload };

// The cell loaded before a new load: its folder and cell number, and
// whether it had a meniscus and fit limits that the new set would keep.
struct EarlierCell {
  bool Loaded = false;
  std::string Folder;
  int Cell = 0;
};

struct LoadRequest {
  Loader Kind = Loader::AllData;
  std::vector<LoadFile> Files;
  PathParts Location;      // drive and directory of the data folder
  std::string DataFolder;  // the folder the set is named after
  bool CheckTimeStamps = true;
  EarlierCell Earlier;
};

EarlierCell CellLoadedNow() {
  EarlierCell c;
  const auto& d = ScanDataSet;
  c.Loaded = d.NFILES > 0 && !DlsDataMode;
  c.Folder = DataFileLocation.DataFolder;
  if (c.Loaded) c.Cell = d.ScanHeaders[1].Cell;
  return c;
}

// Whether the earlier cell's meniscus and bottom can be those of the new
// scans' cell: radii of a cell at all (above 0, the meniscus before the
// bottom); for velocity scans, which show solution only between meniscus
// and bottom, the meniscus before their first radius and the bottom beyond
// their last (a meniscus inside the solution the scans show would refuse
// every s the data hold); for equilibrium scans, which show the whole
// column, both within those radii. The log-lag limit of light-scattering
// data (-6 cm), or the meniscus of a velocity cell offered for an
// equilibrium column that starts 1 cm deeper, is none. Fit limits that miss
// the scans are moved onto them afterwards.
bool EarlierPositionsFitNewScans() {
  const auto& d = ScanDataSet;
  const auto& m = ModelParameters;
  float inner = FirstRadius(1), outer = LastRadius(1);
  for (int i = 2; i <= d.NFILES; ++i) {
    inner = std::min(inner, FirstRadius(i));
    outer = std::max(outer, LastRadius(i));
  }
  for (const float r : {m.Meniscus, m.Bottom, d.FitLeftLim, d.FitRightLim})
    if (r < 0.0f) return false;
  const bool meniscusSet = m.Meniscus > 0.0f, bottomSet = m.Bottom > 0.0f;
  if (meniscusSet && bottomSet && m.Meniscus >= m.Bottom) return false;
  if (!d.EquilibriumDataMode)
    return !(meniscusSet && m.Meniscus >= inner) && !(bottomSet && m.Bottom <= outer);
  if ((meniscusSet && m.Meniscus > outer) || (bottomSet && m.Bottom < inner)) return false;
  // Radii are written to a thousandth of a cm.
  constexpr float kSlack = 0.0015f;
  const auto within = [inner, outer](float r) {
    return r == 0.0f || (r >= inner - kSlack && r <= outer + kSlack);
  };
  return within(m.Meniscus) && within(m.Bottom);
}

// A new set from another folder or cell would keep the meniscus, bottom and
// fit limits of the set before it, which describe a different cell: the
// user chooses (No sets them from the new scans), when they can be the new
// cell's at all; else the new scans' own are taken without asking. Loads
// without a user to ask (a batch, a realtime update) keep them, as a reload
// of the same cell does.
void AskWhetherToKeepCellGeometry(platform::WindowHandle window, const LoadRequest& r) {
  const EarlierCell& e = r.Earlier;
  auto& d = ScanDataSet;
  auto& m = ModelParameters;
  if (r.Kind != Loader::AllData || !e.Loaded || BatchMode || RedrawSuppressed ||
      LoadOptions.RealtimeModeActive || d.NFILES <= 0)
    return;
  if (m.Meniscus == 0.0f && d.FitLeftLim == 0.0f && d.FitRightLim == 0.0f) return;
  const bool otherCell = e.Folder != DataFileLocation.DataFolder || e.Cell != d.ScanHeaders[1].Cell;
  if (!otherCell) return;
  const std::string question = FormatText(
      "The new scans come from another cell or folder than the data loaded before.\n"
      "Keep the meniscus (%.3f cm), bottom (%.3f cm) and fitting limits (%.3f - %.3f cm) of the "
      "earlier data?\n(No: they are set from the new scans.)",
      static_cast<double>(m.Meniscus), static_cast<double>(m.Bottom),
      static_cast<double>(d.FitLeftLim), static_cast<double>(d.FitRightLim));
  if (EarlierPositionsFitNewScans() && AskYesNo(window, question, "LOAD DATA")) return;
  m.Meniscus = 0.0f;
  m.Bottom = 0.0f;
  ParameterVector[MeniscusSlot] = 0.0f;
  ParameterVector[BottomSlot] = 0.0f;
  d.FitLeftLim = 0.0f;
  d.FitRightLim = 0.0f;
}

void ReleaseForNewLoad() {
  if (ScanDataSet.NFILES <= 0) return;
  FreeDataSet();
  // Light-scattering data set meniscus, bottom and fit limits to lag times,
  // and a light-scattering fit leaves its baseline in correlation units:
  // none of them is a start for scans. Their viscosity and temperature go
  // with them: the user's own solvent comes back.
  if (DlsDataMode) {
    ModelParameters.Meniscus = 0.0f;
    ModelParameters.Bottom = 0.0f;
    ForgetBaselineOfOtherData();
    ForgetFitLimitsOfOtherData();
    GiveBackSolventOfOtherData();
  }
}

void NoteLoadFailed() {
  if (LoadOptions.RealtimeModeActive) LoadOptions.RealtimeLoadFailed = true;
}

void RememberLocation(const PathParts& location, const LoadFile& last) {
  auto& where = DataFileLocation;
  const PathParts file = SplitPath(last.FileName);
  where.Drive = location.Drive;
  where.Directory = location.Directory;
  where.FileName = file.Name;
  where.Extension = file.Extension;
}

// Reads every file, then replaces the loaded set with them and prepares it
// up to the plots. False when a file could not be read or the kinds are
// mixed: the set loaded before, its model and fit then stay as they were.
bool ReadAndPrepare(platform::WindowHandle window, const LoadRequest& r,
                    LoadProgressLine& progress) {
  auto& d = ScanDataSet;
  std::vector<ReadScanFileData> scans;
  if (const std::string problem =
          ReadScanFilesOfLoad(r.Files, LoadAveragingDistance(), scans, &progress);
      !problem.empty()) {
    // The name alone does not say what to mend.
    if (problem == kMixedDataTypes)
      ShowLoadError(window, problem, "ERROR");
    else if (!(r.Kind == Loader::Reload && RedrawSuppressed))
      ShowLoadError(window, problem);
    NoteLoadFailed();
    return false;
  }
  d.DataChanged = true;
  if (r.Kind != Loader::Reload) ModelParameters.MeniscusRangeConfirmed = false;
  // The release ends the coupling of the set before; only whether it had
  // a course goes on, for the scans a reload puts in its place.
  const LoadOfScans load = r.Kind != Loader::Reload ? LoadOfScans::NewSet
                           : d.DataSpeedProfile     ? LoadOfScans::ReloadOfACoupledSet
                                                    : LoadOfScans::Reload;
  ReleaseForNewLoad();
  DataFileLocation.DataFolder = r.DataFolder;
  // The notes of this set: a list may name another folder or cell than the
  // set released above.
  SetNotesFilePath(r.Location, r.Files.front());
  const int count = static_cast<int>(r.Files.size());
  AllocScanSlots(count);
  d.NFILES = count;
  NameListedFiles(r.Files);
  const bool w2tTimes = d.TimesFromW2t && !ScanReaderOptions.ElectrophoresisDataMode;
  for (int i = 1; i <= count; ++i)
    PlaceScanInSlot(window, i, std::move(scans[static_cast<std::size_t>(i - 1)]), w2tTimes);
  RememberLocation(r.Location, r.Files.back());
  CoupleSpeedStepsFile(window, r.Location.Drive, r.Location.Directory, load);
  DlsDataMode = false;
  d.ElectrophoresisData = ScanReaderOptions.ElectrophoresisDataMode;
  DistributionShown = false;
  SetTempParameterFilePath(r.Location);
  SetSdistFilePath(r.Location);
  SetRunTemperature();
  AskWhetherToKeepCellGeometry(window, r);
  SetMeniscusBottomLimitDefaults();
  SortScansByTime();
  CheckScanRecords(window);
  if (ModelSelection.Kind == ModelKind::BuoyantMassEquilibrium &&
      ScanReaderOptions.InterferenceData) {
    ScanReaderOptions.InterferenceData = false;
    ScanReaderOptions.AbsorbanceData = true;
  }
  BuildGridAndFitIndices();
  if (!LoadOptions.RealtimeModeActive)
    SetNoiseDefaults(window, !(r.Kind == Loader::FromList && BatchMode));
  d.SignalPerConcentration = ScanReaderOptions.InterferenceData ? 3.3 : 1.0;
  BuildResidualHistogram();
  return true;
}

void ShowCaption(platform::WindowHandle window) {
  const char* prefix = ScanReaderOptions.ElectrophoresisDataMode ? "ELECTROPHORESIS ANALYSIS -> "
                                                                 : "SEDIMENTATION ANALYSIS -> ";
  SetMainWindowCaption(window, prefix + FileNameList.Paths[1] + "...");
}

// New plots of the loaded scans, the data plot laid out over all of them:
// the plots' building leaves its picture at the first scan alone.
void BuildAndRenderPlots() {
  BuildMainDataPlots();
  LammSolverSettings.LammRunning = false;
  RenderDataPlot(true);
}

void ShowPlots(platform::WindowHandle window) {
  BuildAndRenderPlots();
  if (!RedrawSuppressed) RepaintMainWindow(window);
}

// The previous analysis of the folder, run again on the new data.
void ShowRestoredAnalysis(platform::WindowHandle window) {
  BuildMainDataPlots();
  LammSolverSettings.LammRunning = false;
  AllocComponentGridArrays();
  RunModel(window);
  const std::string text = FormatText("mean dev = %f  ", static_cast<double>(ScanRmsd()));
  RenderDataPlot(true);
  RepaintMainWindow(window);
  if (DrawingAllowed) platform::Current().DrawWindowText(window, 10, 50, text);
}

void ShowLoadedData(platform::WindowHandle window, Loader kind) {
  const auto& o = LoadOptions;
  switch (kind) {
    case Loader::AllData:
      if (!o.RealtimeModeActive && OfferRestorePreviousData(window, true))
        ShowRestoredAnalysis(window);
      else if (!(o.RealtimeModeActive && o.EqTestMode))
        ShowPlots(window);
      break;
    case Loader::FromList:
      ShowPlots(window);
      ShowCaption(window);
      break;
    case Loader::Reload:
      // The model's run shows its curves over the data plot as they are
      // computed and leaves the data plot's picture as it found it.
      BuildAndRenderPlots();
      // The caption names what is shown: a reload may hold other files than
      // the load before it (the averaged scan, the scans left after a pick).
      ShowCaption(window);
      if (!o.MultiSpeedAutoload) {
        AllocComponentGridArrays();
        InvokeRunModel(window);
      }
      break;
  }
}

bool LoadList(platform::WindowHandle window, Loader kind, bool checkTimeStamps);

// False when the load was refused and the set loaded before stays.
bool RunLoad(platform::WindowHandle window, const LoadRequest& r,
             std::optional<LoadProgressLine>& progress) {
  if (!ReadAndPrepare(window, r, *progress)) return false;
  ShowLoadedData(window, r.Kind);
  const auto& o = LoadOptions;
  if (r.Kind == Loader::AllData && !o.RealtimeModeActive && !RedrawSuppressed && !o.EqTestMode)
    CheckTemperatureFluctuation(window, 1.0f);
  progress.reset();
  // The check rewrites the files with corrected times and lists them; the
  // list is loaded once more, and those files carry their tags by then.
  if (r.CheckTimeStamps && o.TimeStampCheckOn && TimeStampCheck(window))
    LoadList(window, Loader::FromList, false);
  if (LammSolverSettings.ScanTimeCorrectionOn && ScanReaderOptions.FluorescenceData) {
    LammSolverSettings.ScanTimeCorrectionOn = false;
    ErrorBox("scan time correction for fluorescence data not yet implemented, switching off");
  }
  return true;
}

bool LoadList(platform::WindowHandle window, Loader kind, bool checkTimeStamps) {
  auto& d = ScanDataSet;
  if (FileNameList.Count < 1) return false;
  std::optional<LoadProgressLine> progress(std::in_place, window);
  DebugLog(window, kind == Loader::Reload ? "\nEnter ReloadFromList" : "\nEnter LoadFromList");
  LoadRequest r;
  r.Kind = kind;
  r.CheckTimeStamps = checkTimeStamps;
  r.Location = SplitPath(FileNameList.Paths[1]);
  r.Location.Name.clear();
  r.Location.Extension.clear();
  r.DataFolder = FolderOf(r.Location);
  for (int k = 1; k <= FileNameList.Count; ++k) {
    const PathParts p = SplitPath(FileNameList.Paths[k]);
    r.Files.push_back({FileNameList.Paths[k], p.Name + p.Extension});
  }
  bool loaded = false;
  if (kind == Loader::Reload) {
    const ReadAsLoadedSet sameKind;
    loaded = RunLoad(window, r, progress);
  } else {
    loaded = RunLoad(window, r, progress);
  }
  // A refused load keeps the set loaded before: the list names its files
  // again, as a reload or a scan left out goes back to them.
  if (!loaded && d.NFILES > 0) BuildFileNameList(0);
  return loaded;
}

// The files of a dialog selection: its single full path, or the names after
// the folder, every step-th of them.
std::vector<LoadFile> SelectedFiles(const FileSelection& selection, const PathParts& location,
                                    int step) {
  std::vector<LoadFile> files;
  if (selection.size() == 1) {
    const PathParts p = SplitPath(selection[0]);
    files.push_back({selection[0], p.Name + p.Extension});
    return files;
  }
  int counter = 0;
  for (std::size_t k = 1; k < selection.size(); ++k) {
    counter = counter % step + 1;
    if (step > 1 && counter != 1) continue;
    files.push_back({location.Drive + location.Directory + selection[k], selection[k]});
  }
  return files;
}

}  // namespace

bool LoadAllData(platform::WindowHandle window, const FileSelection& selection) {
  auto& d = ScanDataSet;
  std::optional<LoadProgressLine> progress(std::in_place, window);
  DebugLog(window, "\nEnter LoadAllData");
  if (selection.empty()) return false;
  const bool single = selection.size() == 1;
  const bool equilibriumBefore = d.EquilibriumDataMode;
  if (single && !d.EquilibriumDataMode) {
    ShowLoadError(window, "only one file selected", "ERROR");
    // No: nothing changes, the folder of the loaded set included.
    if (!AskYesNo(window, "switch to Equilibrium Data Mode?", "LOAD ERROR")) return false;
    d.EquilibriumDataMode = true;
  }
  LoadRequest r;
  r.Earlier = CellLoadedNow();
  r.Kind = Loader::AllData;
  if (single) {
    r.Location = SplitPath(selection[0]);
    r.Location.Name.clear();
    r.Location.Extension.clear();
  } else {
    r.Location = SplitFolder(selection[0]);
    if (LoadOptions.UseListFolder) r.Location = SplitFolder(LoadOptions.ListFileLocation);
  }
  // The folder of the files, also when a single file names it.
  r.DataFolder =
      single || LoadOptions.UseListFolder ? FolderOf(r.Location) : WithForwardSlashes(selection[0]);
  const int step = d.ListStep > 1 ? d.ListStep : 1;
  r.Files = SelectedFiles(selection, r.Location, step);
  // A refused load leaves the set loaded before, of the kind it was.
  if (static_cast<int>(r.Files.size()) > kMaxFilesPerLoad) {
    ShowLoadError(window, "too many scans selected");
    NoteLoadFailed();
    d.EquilibriumDataMode = equilibriumBefore;
    return false;
  }
  if (RunLoad(window, r, progress)) return true;
  d.EquilibriumDataMode = equilibriumBefore;
  return false;
}

bool LoadFromList(platform::WindowHandle window) {
  return LoadList(window, Loader::FromList, true);
}

bool ReloadFromList(platform::WindowHandle window) {
  return LoadList(window, Loader::Reload, true);
}
