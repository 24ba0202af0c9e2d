// Files dropped on the main window.

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "app/models/ModelCommands.h"
#include "app/loading/LoadCommands.h"
#include "app/support/LastDataFolder.h"
#include "app/support/LoadingSupport.h"
#include "app/support/ViewLinks.h"
#include "app/support/WindowHelpers.h"
#include "app/support/TXLAWindow.h"
#include "data/FilePathParts.h"
#include "data/ListFiles.h"
#include "data/LoadData.h"
#include "data/ScanDataSet.h"
#include "models/TempParameterFile.h"
#include "platform/AsciiCase.h"

namespace {

// The scan files of one cell that a drop loads: interference and absorbance
// cells 1 to 8, and the absorbance scans of cell 0 (".R00").
bool IsDroppableScanExtension(const std::string& extension) {
  const std::string e = platform::AsciiUpper(extension);
  if (e == ".R00") return true;
  if (e.size() != 4 || e[3] < '1' || e[3] > '8') return false;
  return e.starts_with(".IP") || e.starts_with(".RA");
}

void DropOneFile(TXLAWindow& window, const std::string& path) {
  const PathParts p = SplitPath(WithForwardSlashes(path));
  if (p.Extension == ".xp") {
    ImportXpFile(window, path);
    return;
  }
  if (!p.Name.starts_with("~")) return;
  if (!loading::AskYesNo(window, "switch to parameter file " + path + "?", "DROPPING FILES"))
    return;
  ReloadParameters(window.Handle(), path);
  MarkSelectedModel(window);
  ViewLinks.OpenParameterDialog(window);
}

}  // namespace

std::vector<std::string> EveryNthFile(const std::vector<std::string>& paths, int n) {
  const std::size_t step = static_cast<std::size_t>(std::max(n, 1));
  std::vector<std::string> chosen;
  for (std::size_t k = 0; k < paths.size(); k += step) chosen.push_back(paths[k]);
  return chosen;
}

namespace {

// The folder of a scan named from outside the file dialog (on the command
// line, perhaps relative to the folder the program was started in, or
// dropped), whole, so that the next file dialog opens beside the scans as it
// does after Load New Files.
std::string AbsoluteFolderOf(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path whole = std::filesystem::absolute(path, ec);
  return (ec ? std::filesystem::path(path) : whole).lexically_normal().parent_path().string();
}

void LoadListedScans(TXLAWindow& window, const std::vector<std::string>& chosen) {
  FileNameList.Paths.Resize(1, static_cast<int>(chosen.size()));
  for (std::size_t k = 0; k < chosen.size(); ++k)
    FileNameList.Paths[static_cast<int>(k) + 1] = WithForwardSlashes(chosen[k]);
  FileNameList.Count = static_cast<int>(chosen.size());
  // The folder recorded is that of a set that was loaded: refused scans
  // leave the set and the folder recorded before, as the load commands do.
  if (LoadFromList(window.Handle())) WriteLastDataFolder(window, AbsoluteFolderOf(chosen.front()));
  UpdateRuntimeMenus(window);
}

}  // namespace

bool IsDroppableScanFile(const std::string& path) {
  return IsDroppableScanExtension(SplitPath(WithForwardSlashes(path)).Extension);
}

void DropFilesOnWindow(TXLAWindow& window, const std::vector<std::string>& paths) {
  loading::CloseEqTestScreen(window);
  if (paths.empty()) return;
  if (paths.size() == 1) {
    DropOneFile(window, paths.front());
    return;
  }
  if (!IsDroppableScanExtension(SplitPath(WithForwardSlashes(paths.front())).Extension)) return;
  // A folder's files dropped whole (or named at start as *.RA1) carry the
  // distribution grid and the saved analysis a fit wrote beside the scans.
  std::vector<std::string> scans = paths;
  if (!LeaveOutSideFiles(window, scans)) return;
  if (ScanDataSet.NFILES > 0 &&
      !loading::AskYesNo(window, "erase currently loaded data?", "DROPPING FILES"))
    return;
  FreeFileNameList();
  int n = 1;
  if (!loading::AskEveryNth(window, 1, n)) return;
  LoadListedScans(window, EveryNthFile(scans, n));
}

void OpenScanFilesAtStart(TXLAWindow& window, const std::vector<std::string>& paths) {
  // A single scan dropped on the window is no data set, but one the user
  // opened with the program is what the user wants to see.
  if (paths.size() == 1 && IsDroppableScanFile(paths.front())) {
    FreeFileNameList();
    LoadListedScans(window, paths);
    return;
  }
  DropFilesOnWindow(window, paths);
}
