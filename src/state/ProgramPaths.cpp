/*
 * Builds the program's file paths in one shared record and chooses between candidate locations
 * when a file is to be read. SetInstallationFolder fills the whole record and itself calls
 * UseDataFolder and UseUserFolders, so separate calls to those two must come after it or their
 * folders are overwritten. ReadableCopy and UserTablePath look files up through the record, while
 * DataFolderOf and InstallationFolderOf leave it alone.
 */
#include "state/ProgramPaths.h"

#include <filesystem>

ProgramPathsRecord ProgramPaths;

void SetInstallationFolder(const std::string& folder) {
  std::string base = folder;
  // An empty folder stays empty, which gives paths relative to the working directory instead of
  // the root.
  if (!base.empty() && base.back() != '/') base += '/';
  ProgramPathsRecord& p = ProgramPaths;
  p.InstallationFolder = base;
  p.SiblingProgram = base + "quorvel";
  p.MofsTable = base + "mofs.dat";
  UseDataFolder(base);
  p.ViscosityTable = base + "viscosity.dat";
  p.DensityTable = base + "density.dat";
  p.SNonidTable = base + "snonid.dat";
  p.DNonidTable = base + "dnonid.dat";
  // The files the program writes sit beside it until the start moves them
  // to the user's folders.
  UseUserFolders(base, base + "temp/");
}

void UseDataFolder(const std::string& folder) {
  ProgramPathsRecord& p = ProgramPaths;
  p.DataFolder = folder;
  static const char* const soundNames[8] = {"error", "info", "question", "fitdone",
                                            "hi",    "bye",  "ok",       "beer"};
  for (int i = 0; i < 8; ++i) {
    std::string& path = p.SoundBaseFiles[i];
    // The parts are joined as they stand: "/a/share" without its final slash would give
    // "/a/sharesounds/error.wav".
    path = folder;
    path.append("sounds/").append(soundNames[i]).append(".wav");
  }
}

std::string DataFolderOf(const std::string& installationFolder,
                         const std::string& relativeDataFolder) {
  namespace fs = std::filesystem;
  std::string base = installationFolder;
  if (!base.empty() && base.back() != '/') base += '/';
  std::error_code ec;
  // The error_code overloads make a failed query count as "no such folder" instead of throwing.
  if (fs::is_directory(base + "help", ec) || fs::is_directory(base + "sounds", ec)) return base;
  if (relativeDataFolder.empty()) return base;
  // Resolves ".." by text alone: "/opt/bin/" with "../share/taluvo" becomes "/opt/share/taluvo".
  const fs::path installed = fs::path(base + relativeDataFolder).lexically_normal();
  if (!fs::is_directory(installed, ec)) return base;
  std::string folder = installed.generic_string();
  if (folder.back() != '/') folder += '/';
  return folder;
}

namespace {

bool IsFile(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

}  // namespace

std::string ReadableCopy(const std::string& writtenPath) {
  // Whatever stands under the user's name is the user's (a FIFO or a
  // folder there is skipped by the reader, naming it), never silently
  // passed over for the installed copy.
  std::error_code ec;
  // symlink_status does not follow links, so a dangling link still counts as present; a query that
  // fails for another reason also differs from not_found and keeps the user's path.
  if (IsFile(writtenPath) || std::filesystem::symlink_status(writtenPath, ec).type() !=
                                 std::filesystem::file_type::not_found)
    return writtenPath;
  const std::string name = std::filesystem::path(writtenPath).filename().string();
  const std::string installed = ProgramPaths.DataFolder + name;
  if (!name.empty() && !ProgramPaths.DataFolder.empty() && IsFile(installed)) return installed;
  return writtenPath;
}

std::string UserTablePath(const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos) return name;
  const ProgramPathsRecord& p = ProgramPaths;
  // The order of this list is the search priority; an empty folder is skipped so that the bare
  // name is not looked up in the working directory.
  for (const std::string* folder : {&p.UserFolder, &p.InstallationFolder, &p.DataFolder})
    if (!folder->empty() && IsFile(*folder + name)) return *folder + name;
  return p.UserFolder + name;
}

std::string InstallationFolderOf(const std::string& argv0) {
  std::error_code ec;
  // Resolves symbolic links, so a start through a link gives the folder of the real executable.
  std::filesystem::path p = std::filesystem::weakly_canonical(argv0, ec);
  if (ec) p = argv0;
  std::string folder = p.parent_path().generic_string();
  // Without this a path with no folder part would become "/", the root, instead of "./".
  if (folder.empty()) folder.assign(1, '.');
  folder.push_back('/');
  return folder;
}

void UseUserFolders(const std::string& configFolder, const std::string& tempFolder) {
  ProgramPathsRecord& p = ProgramPaths;
  // MofsTable and the viscosity, density and nonid tables keep their earlier paths; only the
  // lookup in UserTablePath follows the new folder.
  p.UserFolder = configFolder;
  p.PreferenceFile = configFolder + "taluvoparams.ini";
  p.LammPreferenceFile = configFolder + "zedarozazururaro.ini";
  p.TimeToEqParameterFile = configFolder + "taluvosimappeqparams.ini";
  p.LastDataFolderFile = configFolder + "taluvo.ini";
  p.IntegrationRangeFile = configFolder + "integratrangefile.txt";
  p.FitReportFile = configFolder + "mlfitreport.txt";
  p.WormChainTable = configFolder + "~WormChain_mofs.dat";
  p.TempFolder = tempFolder;
  p.DistribFile = tempFolder + "distrib.dat";
  p.BoundaryFractsFile = tempFolder + "ppBoundaryFracts.dat";
  p.NonIdCtotTable = tempFolder + "ppNonIdCtotTable.dat";
}
