#include "app/models/ModelCommands.h"
#include "app/loading/LoadCommands.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/support/CommandTable.h"
#include "app/run/RunFitCommands.h"
#include "app/support/LastDataFolder.h"
#include "app/loading/ListFileText.h"
#include "app/support/LoadingSupport.h"
#include "app/support/OptionBoxes.h"
#include "state/LoadOptions.h"
#include "app/support/ToolPlots.h"
#include "app/support/ViewLinks.h"
#include "app/support/WindowHelpers.h"
#include "app/support/TXLAWindow.h"
#include "data/DlsLoading.h"
#include "data/FilePathParts.h"
#include "data/InitialData.h"
#include "data/ScanDataSet.h"
#include "data/ScanReaderOptions.h"
#include "data/SpeedStepsForData.h"
#include "display/MainPlots.h"
#include "state/MainPlotLayout.h"
#include "state/ScreenModes.h"
#include "state/FitControl.h"
#include "state/TimeStampCheck.h"
#include "platform/FilePresence.h"
#include "ui/Boxes.h"
#include "platform/AsciiCase.h"
#include "platform/ReplacingFile.h"

LoadingStateRecord LoadingState;

namespace {

// The three ways of loading a new set differ in these.
struct NewSetKind {
  const char* title;
  const char* captionPrefix;  // null: from ElectrophoresisLoad
  bool listCorrAccepted;      // "list_corr" counts as a list file too
  bool askEveryNth;
  bool (*load)(TXLAWindow&, const FileSelection&);
};

bool LoadScans(TXLAWindow& window, const FileSelection& s) {
  return LoadAllData(window.Handle(), s);
}

bool LoadDls(TXLAWindow& window, const FileSelection& s) {
  return LoadDlsData(window.Handle(), s);
}

const NewSetKind kNewFiles{"select files to fit", nullptr, true, true, &LoadScans};
const NewSetKind kDlsFiles{"select files in set 1 to fit", "LIGHT SCATTERING ANALYSIS -> ", false,
                           false, &LoadDls};
const NewSetKind kEquilibriumFiles{"select files in set 1 to fit",
                                   "SEDIMENTATION EQUILIBRIUM ANALYSIS -> ", false, false,
                                   &LoadScans};

// Raises FileDialogOpen for the life of the object (a caller that raised it
// itself keeps it raised).
class FileDialogOpenScope {
 public:
  FileDialogOpenScope() : previous_(LoadingState.FileDialogOpen) {
    LoadingState.FileDialogOpen = true;
  }
  ~FileDialogOpenScope() { LoadingState.FileDialogOpen = previous_; }
  FileDialogOpenScope(const FileDialogOpenScope&) = delete;
  FileDialogOpenScope& operator=(const FileDialogOpenScope&) = delete;

 private:
  bool previous_;
};

bool IsListFile(const std::string& path, bool listCorrAccepted) {
  const std::string name = platform::AsciiLower(SplitPath(WithForwardSlashes(path)).Name);
  return name == "list" || (listCorrAccepted && name == "list_corr");
}

// The files the program keeps beside the scans and names like them (the
// list, the distribution grid, the saved analysis, the notes): "All AUC
// Files" shows them too, so a selection of a whole folder takes them in.
bool IsSideFile(const std::string& path) {
  const PathParts p = SplitPath(WithForwardSlashes(path));
  const std::string name = platform::AsciiLower(p.Name),
                    extension = platform::AsciiLower(p.Extension);
  return name == "list" || name == "list_corr" || name == "sdist" || name == "~tmppars" ||
         name == "notes" || extension == ".~p" || extension == ".not";
}

bool IsXpFile(const std::string& path) {
  const PathParts p = SplitPath(WithForwardSlashes(path));
  return p.Extension == ".xp" && !p.Name.starts_with("_");
}

bool ReadListText(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text.assign(std::istreambuf_iterator<char>(in), {});
  return !in.bad();
}

// The main file dialog, starting in the last data folder with an empty
// name; its title (and, for one kind, its filter) set back afterwards.
bool ChooseFiles(TXLAWindow& window, const char* title, std::vector<platform::FileFilter>* filters,
                 std::vector<std::string>& chosen) {
  platform::FileDialogRequest& r = window.MainFileDialog;
  const platform::FileDialogRequest saved = r;
  r.owner = window.Handle();
  ReadLastDataFolder(window, r.initialFolder);
  r.fileName.clear();
  r.chosen.clear();
  r.title = title;
  r.multiSelect = true;
  if (filters) {
    r.filters = *filters;
    r.filterIndex = 1;
  }
  bool ok = false;
  {
    DialogBusyScope busy(window);
    ok = platform::Current().ShowOpenFileDialog(r) && !r.chosen.empty();
  }
  chosen = r.chosen;
  const std::string folder = r.initialFolder;
  r = saved;
  r.initialFolder = folder;
  return ok;
}

// Step of the list, or of the user's answer; false when the command ends.
struct PreparedLoad {
  FileSelection selection;
  std::string listText;     // the list to write beside a selection of scans
  std::string listPath;     // where it goes ("" for a list file or a single file)
  std::string displayPath;  // folder and first file, for the caption
  // The folder the next file dialog starts in, recorded once the set is
  // loaded: a refused load leaves the recorded folder as it was.
  std::string lastFolder;
};

bool PrepareFromList(TXLAWindow& window, const std::string& listPath, PreparedLoad& p) {
  std::string text;
  if (!ReadListText(listPath, text)) return false;
  LoadList list = ParseLoadList(text);
  if (!list.Problem.empty()) {
    loading::ShowError(window, "the list file " + listPath + " is damaged: " + list.Problem +
                                   "; nothing of it is loaded");
    return false;
  }
  if (list.Entries.empty()) return false;
  ScanDataSet.ListStep = list.Step;
  p.selection = std::move(list.Entries);
  p.lastFolder = p.selection.front();
  const std::string name = loading::NameOfPath(p.selection[1]);
  p.displayPath = WithForwardSlashes(p.selection.front()) + "/" + name;
  // Only a file that is not there is sought beside the list; one that
  // cannot be read is named by the load.
  if (platform::PresenceOfFile(p.displayPath).Absent()) {
    const std::string listFolder = loading::FolderOfPath(listPath);
    if (loading::AskYesNo(
            window,
            "could not find files in " + p.displayPath + " - use file from " + listFolder + " ?",
            "LOAD ERROR")) {
      LoadOptions.UseListFolder = true;
      LoadOptions.ListFileLocation = listFolder;
      p.displayPath = listFolder + "/" + name;
      p.lastFolder = listFolder;
    }
  }
  return true;
}

bool PrepareFromSelection(TXLAWindow& window, const NewSetKind& kind,
                          const std::vector<std::string>& chosen, PreparedLoad& p) {
  int n = 1;
  if (kind.askEveryNth && !loading::AskEveryNth(window, ScanDataSet.ListStep, n)) return false;
  ScanDataSet.ListStep = n;
  const std::string folder = loading::FolderOfPath(chosen.front());
  std::vector<std::string> names;
  for (const auto& path : chosen) names.push_back(loading::NameOfPath(path));
  p.lastFolder = folder;
  p.selection = loading::SelectionOf(chosen);
  // A single file is no set worth a list: its load may even be refused, and
  // the list of an earlier set in the folder must then stay as it was.
  if (chosen.size() > 1) {
    p.listText = MakeLoadListText(n, folder, names);
    p.listPath = folder + "/list" + SplitPath(WithForwardSlashes(chosen.front())).Extension;
  }
  p.displayPath = folder + "/" + names.front();
  return true;
}

// The load of a new set; true when it ran and its list (if any) was
// written.
bool LoadNewSet(TXLAWindow& window, const NewSetKind& kind,
                std::vector<platform::FileFilter>* filters, bool& loaded) {
  loaded = false;
  FileDialogOpenScope open;
  std::vector<std::string> chosen;
  if (!ChooseFiles(window, kind.title, filters, chosen)) return true;
  if (!LeaveOutSideFiles(window, chosen)) return true;
  const bool single = chosen.size() == 1;
  if (single && IsXpFile(chosen.front())) {
    window.SecondFileDialog.fileName = chosen.front();
    loaded = ImportXpFile(window, chosen.front()) == 1;
    return true;
  }
  PreparedLoad p;
  const bool fromList = single && IsListFile(chosen.front(), kind.listCorrAccepted);
  if (fromList ? !PrepareFromList(window, chosen.front(), p)
               : !PrepareFromSelection(window, kind, chosen, p))
    return true;
  const char* prefix = kind.captionPrefix                 ? kind.captionPrefix
                       : LoadingState.ElectrophoresisLoad ? "ELECTROPHORESIS ANALYSIS -> "
                                                          : "SEDIMENTATION ANALYSIS -> ";
  {
    loading::CaptionOfLoad caption(window, prefix + p.displayPath + "...");
    loading::WaitCursor wait(window);
    loaded = kind.load(window, p.selection);
    LoadOptions.UseListFolder = false;
    if (loaded) caption.Loaded();
  }
  // The folder recorded and the list beside the scans describe a set that
  // was loaded: a refused load leaves both as they were.
  if (!loaded) return true;
  WriteLastDataFolder(window, p.lastFolder);
  if (p.listPath.empty()) return true;
  std::string why;
  if (platform::WriteFileReplacing(p.listPath, p.listText, false, &why)) return true;
  ErrorBox("\n\aAttention: could not write " + p.listPath + " (" + why + ")");
  return false;
}

// The common end of the load commands: the run-time menu items follow the
// data, unless the list could not be written.
void FinishLoad(TXLAWindow& window, bool listWritten) {
  if (listWritten) UpdateRuntimeMenus(window);
  // A previous analysis restored with the load sets its model without the
  // model's command.
  MarkSelectedModel(window);
}

// A load ends an interactive scan-correction tool first, else the
// extrapolation plot of the boundary analyses.
void EndScanTools() {
  if (!ViewLinks.CancelMouseAction()) ViewLinks.CloseExtrapolationPlot();
}

// The kind a scan load reads its files as (equilibrium or not), in force
// while it loads. A load that takes nothing (a cancelled dialog, a refused
// selection) leaves the earlier set, which keeps its own kind.
class DataKindOfLoad {
 public:
  explicit DataKindOfLoad(bool equilibrium) : earlier_(ScanDataSet.EquilibriumDataMode) {
    ScanDataSet.EquilibriumDataMode = equilibrium;
  }
  ~DataKindOfLoad() {
    if (!kept_) ScanDataSet.EquilibriumDataMode = earlier_;
  }
  DataKindOfLoad(const DataKindOfLoad&) = delete;
  DataKindOfLoad& operator=(const DataKindOfLoad&) = delete;
  void Keep() { kept_ = true; }

 private:
  bool earlier_;
  bool kept_ = false;
};

// Load New Files; true when a set was loaded.
bool LoadNewFiles(TXLAWindow& window) {
  EndScanTools();
  ViewLinks.AskResetCtot(window);
  if (ScreenModes.MStarScreenActive) return false;
  loading::CloseEqTestScreen(window);
  LoadingState.ElectrophoresisLoad = ScanReaderOptions.ElectrophoresisDataMode;
  bool loaded = false, listWritten = false;
  {
    DataKindOfLoad kind(false);
    listWritten = LoadNewSet(window, kNewFiles, nullptr, loaded);
    if (loaded) kind.Keep();
  }
  FinishLoad(window, listWritten);
  return loaded;
}

}  // namespace

bool LeaveOutSideFiles(TXLAWindow& window, std::vector<std::string>& chosen) {
  if (chosen.size() < 2) return true;
  std::string skipped;
  std::vector<std::string> scans;
  for (const std::string& path : chosen) {
    if (!IsSideFile(path)) {
      scans.push_back(path);
      continue;
    }
    skipped += (skipped.empty() ? "" : ", ") + loading::NameOfPath(path);
  }
  if (skipped.empty()) return true;
  chosen = std::move(scans);
  ShowOkBox(window,
            "not loaded, these are no scan files: " + skipped +
                (chosen.empty() ? "\nno scan files selected" : ""),
            "LOAD", platform::BoxIcon::Information);
  return !chosen.empty();
}

void CmLoadNewFiles(TXLAWindow& window) {
  LoadNewFiles(window);
}

bool LoadNewScanFiles(TXLAWindow& window) {
  return LoadNewFiles(window);
}

void CmAddMoreFiles(TXLAWindow& window) {
  if (ScreenModes.MStarScreenActive) return;
  loading::CloseEqTestScreen(window);
  EndScanTools();
  platform::FileDialogRequest& r = window.MainFileDialog;
  const std::string title = r.title;
  r.owner = window.Handle();
  r.title = "select files to add to set 1";
  r.chosen.clear();
  bool ok = false;
  {
    DialogBusyScope busy(window);
    ok = platform::Current().ShowOpenFileDialog(r) && !r.chosen.empty();
  }
  r.title = title;
  if (!ok || !LeaveOutSideFiles(window, r.chosen)) return;
  {
    loading::WaitCursor wait(window);
    AddMoreFiles(window.Handle(), loading::SelectionOf(r.chosen));
  }
  UpdateRuntimeMenus(window);
}

void CmLoadDLSData(TXLAWindow& window) {
  loading::CloseEqTestScreen(window);
  std::vector<platform::FileFilter> filters = {{"taluvo DLS Files (*.dlsdat*)", {"*.dlsdat*"}}};
  bool loaded = false;
  FinishLoad(window, LoadNewSet(window, kDlsFiles, &filters, loaded));
  if (loaded && FitControl.MassInsteadOfD) CmFitMAndS(window);
}

void CmLoadSedimentationEquilibriumData(TXLAWindow& window) {
  loading::CloseEqTestScreen(window);
  LoadingState.ElectrophoresisLoad = false;
  bool loaded = false, listWritten = false;
  {
    DataKindOfLoad kind(true);
    listWritten = LoadNewSet(window, kEquilibriumFiles, nullptr, loaded);
    if (loaded) kind.Keep();
  }
  FinishLoad(window, listWritten);
  if (loaded && !FitControl.MassInsteadOfD) CmFitMAndS(window);
}

void CmLoadRawMultiSpeedDataAndAutocorrect(TXLAWindow& window) {
  LoadingState.FileDialogOpen = true;
  auto& options = MainDisplayOptions;
  const bool bitmapShown = options.ShowResidualsBitmap;
  options.ShowResidualsBitmap = false;
  LoadOptions.MultiSpeedAutoload = true;
  // The corrections act on the set just loaded only: after a cancelled
  // dialog they would work over the previous set once more.
  if (LoadNewFiles(window)) {
    if (!LoadOptions.TimeStampCheckOn && TimeStampCheck(window.Handle()))
      LoadFromList(window.Handle());
    if (SpeedStepsFromScans(280.0f, 100.0f)) CmShowRotorSpeedPlot(window);
    ViewLinks.ShiftScansUndoRotorStretch(window);
  }
  LoadingState.FileDialogOpen = false;
  LoadOptions.MultiSpeedAutoload = false;
  if (ScanDataSet.NFILES < 200) options.ShowResidualsBitmap = bitmapShown;
}

namespace {

// The single-file dialog of the initial data and the editor.
bool ChooseOneFile(TXLAWindow& window, const char* title, std::string& path) {
  platform::FileDialogRequest r;
  r.owner = window.Handle();
  r.title = title;
  r.filters = {{"RAZ Files (*.R*)", {"*.r*"}}, {"All Files (*.*)", {"*.*"}}};
  r.mustExist = true;
  ReadLastDataFolder(window, r.initialFolder);
  DialogBusyScope busy(window);
  if (!platform::Current().ShowOpenFileDialog(r) || r.chosen.empty()) return false;
  path = r.chosen.front();
  return true;
}

}  // namespace

void CmSetInitialData(TXLAWindow& window) {
  std::string path;
  if (!ChooseOneFile(window, "Select Initial Data", path)) return;
  loading::WaitCursor wait(window);
  if (SetInitialData(window.Handle(), path) == 1 && display::MainPlots.DataPlot)
    RedrawPlotsNow(window);
}

void CmEditDataFiles(TXLAWindow& window) {
  std::string path;
  if (!ChooseOneFile(window, "Select File to Edit", path)) return;
  if (!platform::Current().OpenInTextEditor(path))
    loading::ShowError(window, "could not start a text editor for " + path);
}

void RegisterLoadingCommands(CommandTable& table) {
  table.Add(200, &CmLoadNewFiles, true, "CmLoadNewFiles");
  table.Add(226, &CmAddMoreFiles, true, "CmAddMoreFiles");
  table.Add(298, &CmLoadDLSData, true, "CmLoadDLSData");
  table.Add(515, &CmLoadSedimentationEquilibriumData, true, "CmLoadSedimentationEquilibriumData");
  table.Add(949, &CmLoadRawMultiSpeedDataAndAutocorrect, false,
            "CmLoadRawMultiSpeedDataAndAutocorrect");
  table.Add(202, &CmSetInitialData, true, "CmSetInitialData");
  table.Add(201, &CmEditDataFiles, true, "CmEditDataFiles");
  // One entry serves both menu places of the conversion (gravitational sweep
  // tools and equilibrium tools).
  table.Add(928, &CmConvertSpeedStepsEquInWindow, false, "CmConvertSpeedStepsEqu");
}
