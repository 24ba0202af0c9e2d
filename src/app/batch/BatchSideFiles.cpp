#include "app/batch/BatchSideFiles.h"

#include <sys/stat.h>

#include <cstdio>

#include "app/batch/BatchStatus.h"
#include "data/ScanDataSet.h"
#include "state/LoadOptions.h"

BatchSideFiles::BatchSideFiles(const CIniCustomPars& p) {
  const bool computes = p.AutoRun || p.AutoFit;
  const bool distribution = p.Model == "cofs" || p.Model == "lsgofs" || p.Model == "flotationcofs";
  const std::string& grid = DataFileLocation.SdistFilePath;
  if (computes && distribution && !p.GridfromFile && !grid.empty())
    expected_.push_back({grid, "the grid file", "a run with GridfromFile TRUE", IdentityOf(grid)});
  const std::string& saved = DataFileLocation.TempParameterFilePath;
  if (p.AutoFit && !p.SimulateOnly && !saved.empty())
    expected_.push_back({saved, "the saved analysis", "the window's offer to restore the analysis",
                         IdentityOf(saved), true});
}

BatchSideFiles::Identity BatchSideFiles::IdentityOf(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return {};
  return {true, static_cast<unsigned long long>(st.st_dev),
          static_cast<unsigned long long>(st.st_ino), static_cast<long long>(st.st_mtim.tv_sec),
          static_cast<long long>(st.st_mtim.tv_nsec)};
}

std::vector<std::string> BatchSideFiles::NotWritten(
    const std::vector<std::string>& messages) const {
  std::vector<std::string> warnings;
  for (const Expected& e : expected_) {
    // Each write puts a new file in place: the same file as before (or
    // still none) means that no write of the run succeeded.
    if (IdentityOf(e.Path) != e.Before) continue;
    const std::string* told = nullptr;
    for (const std::string& message : messages)
      if (message.find(e.Path) != std::string::npos) {
        told = &message;
        break;
      }
    if (e.OnlyWhenTried && told == nullptr) continue;
    std::string warning = std::string(e.What) + " " + e.Path + " was not written";
    if (told != nullptr) warning += " (\"" + *told + "\")";
    // The file there is not this run's, and nothing proves whose it is: an
    // earlier run's, or the user's own (a grid made by hand). It is never
    // removed; the warning is what keeps it from passing for this run's.
    if (!e.Before.Exists)
      warning += "; there is none there";
    else
      warning += "; the file there is not this run's, which " + std::string(e.Reads) +
                 " would take: it is left as it is (an earlier run's or the user's own; remove "
                 "it if it is not to be used)";
    warnings.push_back(warning);
  }
  return warnings;
}

void NoteBatchSideFilesNotWritten(const std::vector<std::string>& warnings) {
  for (const std::string& warning : warnings) {
    const std::string line = "taluvo batch: " + warning + "\n";
    std::fputs(line.c_str(), stderr);
    DebugLog(nullptr, line);
    BatchStatus.SideFileWarnings.push_back(warning);
  }
}
