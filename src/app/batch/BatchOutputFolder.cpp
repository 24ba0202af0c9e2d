#include "app/batch/BatchOutputFolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>

#include "app/batch/BatchRun.h"
#include "app/batch/BatchStatus.h"
#include "platform/BoundedFileRead.h"
#include "platform/ReplacingFile.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kLockFileName = ".taluvo-batch.lock";
constexpr const char* kPartialPrefix = platform::kPartialFilePrefix;

// The lock of the claimed folder: an open descriptor holding flock(), which
// the kernel releases when the process ends, killed or not, so no stale
// lock can outlive its run.
struct FolderLock {
  int fd = -1;
  bool inUse = false;
};
FolderLock Lock;

void RemoveIfFile(const fs::path& path) {
  std::error_code ec;
  if (fs::is_regular_file(fs::symlink_status(path, ec)) || fs::is_symlink(path, ec))
    fs::remove(path, ec);
}

// A result of an earlier run: only a plain file. What else stands under a
// result's name (a link, a device, a FIFO) is the user's, and refused.
void RemoveIfPlainFile(const fs::path& path) {
  std::error_code ec;
  if (fs::is_regular_file(fs::symlink_status(path, ec))) fs::remove(path, ec);
}

// The fitted scans of this run, as its list names them: the files synced
// before the flag.
std::vector<std::string> FittedScanNames;

// A list of fitted scans holds a few names per scan.
constexpr std::size_t kLargestFittedScanList = std::size_t{16} << 20;

// The scans the run reads, as far as its record tells them: every scan of
// an accepted record; of a refused one the paths it listed, or its numbered
// scans when they are few enough to be a run's. False when a refused record
// leaves them unknown.
bool KnownScanPaths(const CIniCustomPars& pars, std::vector<std::string>& paths) {
  if (pars.Valid) {
    paths = BatchScanPaths(pars);
    return true;
  }
  if (pars.nIndividualScanFilePaths >= 2) {
    if (pars.ScanFilePaths.size() != pars.nIndividualScanFilePaths) return false;
    for (int i = 1; i <= pars.nIndividualScanFilePaths; ++i) paths.push_back(pars.ScanFilePaths[i]);
    return true;
  }
  if (pars.FirstScan < 1 || pars.LastScan < 1 || pars.ScanInterval < 1) return true;
  const long long count =
      (static_cast<long long>(pars.LastScan) - pars.FirstScan) / pars.ScanInterval + 1;
  if (count > BatchMaxScans) return false;
  paths = BatchScanPaths(pars);
  return true;
}

// Why a name an earlier run's list gives is none of the fitted scans a run
// of this account wrote, which the claim may remove; empty when it is one.
// A fitted scan is a bare name in the output folder beginning with 'f' (its
// scan's name with f as first letter), a plain file of this account, and
// neither the parameter file, the flag nor a scan this run reads: a list is
// only a text, which anyone who may write the folder can have written.
std::string NotAnEarlierFittedScan(const fs::path& folder, const std::string& name,
                                   const std::set<std::string>& kept) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
    return "is no name of a file in the folder";
  if (name.front() != 'f') return "is no fitted scan's name (those begin with f)";
  if (kept.count(SameFileKey(folder / name)) != 0)
    return "is the parameter file, the flag file or a scan this run reads";
  struct stat info {};
  if (::lstat((folder / name).c_str(), &info) != 0) return {};  // gone already: nothing to say
  if (!S_ISREG(info.st_mode)) return "is no plain file";
  if (info.st_uid != ::geteuid())
    return "belongs to another account (uid " + std::to_string(info.st_uid) + ")";
  return {};
}

void SayAboutFittedScans(const std::string& text) {
  std::fputs(("taluvo batch: " + text + "\n").c_str(), stderr);
}

// The fitted scans that an earlier run of this account listed, and the
// list: only a list that is a plain file of this account, and of the names
// it gives only those of this account's fitted scans (NotAnEarlierFittedScan).
// What was removed and what was left goes to standard error; the removed
// scans also into the report.
void RemoveListedFittedScans(const CIniCustomPars& pars) {
  const fs::path folder = pars.OutputResultsDirectory;
  const fs::path list = folder / BatchFittedScanListName;
  struct stat info {};
  if (::lstat(list.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
  if (info.st_uid != ::geteuid()) {
    SayAboutFittedScans("the list of fitted scans " + list.string() +
                        " belongs to another account (uid " + std::to_string(info.st_uid) +
                        "): it and the files it names are left as they are");
    return;
  }
  // This run's own list, when a signal ended it after it was written: its
  // scans are removed as its other results are, without a word.
  const bool ours = !FittedScanNames.empty();
  std::vector<std::string> scans;
  if (!KnownScanPaths(pars, scans)) {
    SayAboutFittedScans("the list of fitted scans " + list.string() +
                        " is left with the files it names: the refused parameter file does not "
                        "tell which scans they could be");
    return;
  }
  std::string text;
  if (ReadBoundedRegularFile(list.string(), kLargestFittedScanList, text) != FileReadResult::Read)
    return;
  std::set<std::string> kept;
  for (const std::string& scan : scans) kept.insert(SameFileKey(scan));
  if (!pars.ParameterFile.empty()) kept.insert(SameFileKey(pars.ParameterFile));
  if (!pars.AllDoneFlagFile.empty()) kept.insert(SameFileKey(pars.AllDoneFlagFile));
  std::istringstream lines(text);
  std::string removed;
  for (std::string name; std::getline(lines, name);) {
    if (name.empty()) continue;
    if (const std::string why = NotAnEarlierFittedScan(folder, name, kept); !why.empty()) {
      SayAboutFittedScans("the list of fitted scans " + list.string() + " names " + name +
                          ", which " + why + ": left as it is");
      continue;
    }
    std::error_code ec;
    if (!fs::remove(folder / name, ec) || ours) continue;
    removed += (removed.empty() ? "" : ", ") + name;
    BatchStatus.RemovedFittedScans.push_back((folder / name).string());
  }
  if (!removed.empty())
    SayAboutFittedScans("removed the fitted scans of an earlier run that " + list.string() +
                        " lists: " + removed);
  RemoveIfPlainFile(list);
}

// Brings one file or folder to the disk. A file is opened for reading,
// never through a link and never waiting on a FIFO (a folder may be a link
// to one); a file system that cannot sync (EINVAL) has nothing to bring.
// The system's words when it could not.
std::string SyncFile(const std::string& path, bool folder) {
  const int flags = folder ? O_DIRECTORY : O_NOFOLLOW | O_NONBLOCK;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | flags);
  if (fd < 0) return errno == ENOENT ? std::string() : std::strerror(errno);
  const bool synced = ::fsync(fd) == 0 || errno == EINVAL;
  const std::string why = synced ? std::string() : std::strerror(errno);
  ::close(fd);
  return why;
}

// The results, the report, the flag file and the partial files that an
// earlier run left: none of them describes the run that starts now. The flag
// goes first and the report next: a run killed in between leaves no flag
// that a caller could take for its success.
void RemoveEarlierResults(const CIniCustomPars& pars) {
  const fs::path folder = pars.OutputResultsDirectory;
  std::error_code ec;
  if (pars.Valid && !pars.AllDoneFlagFile.empty() && FlagFilePathProblem(pars).empty()) {
    RemoveIfPlainFile(pars.AllDoneFlagFile);
    // The flag's temporaries that a killed run left beside it: its own name
    // and six letters exactly, so that the temporary of another run's flag
    // in the same folder ("alldone.txt2") is not taken from under it.
    const fs::path flag = pars.AllDoneFlagFile;
    const std::string leftover = kPartialPrefix + flag.filename().string() + "-";
    const fs::path flagFolder = flag.has_parent_path() ? flag.parent_path() : fs::path(".");
    for (const auto& entry : fs::directory_iterator(flagFolder, ec)) {
      const std::string name = entry.path().filename().string();
      if (name.size() == leftover.size() + 6 && name.starts_with(leftover))
        RemoveIfFile(entry.path());
    }
  }
  RemoveIfPlainFile(folder / BatchReportFileName);
  for (const std::string& name : BatchResultFileNames()) RemoveIfPlainFile(folder / name);
  RemoveListedFittedScans(pars);
  for (const auto& entry : fs::directory_iterator(folder, ec))
    if (entry.path().filename().string().starts_with(kPartialPrefix)) RemoveIfFile(entry.path());
}

// An earlier run's report, result file or flag that the removal left (the
// system refused it), in words naming it and its owner; empty when none.
std::string UnremovedEarlierResult(const CIniCustomPars& pars) {
  const fs::path folder = pars.OutputResultsDirectory;
  std::vector<fs::path> paths;
  for (const std::string& name : BatchResultFileNames()) paths.push_back(folder / name);
  if (pars.Valid && !pars.AllDoneFlagFile.empty() && FlagFilePathProblem(pars).empty())
    paths.emplace_back(pars.AllDoneFlagFile);
  // Another account's list of fitted scans, which a run that writes fitted
  // scans replaces with its own (the claim leaves it, RemoveListedFittedScans).
  if (pars.Valid && pars.SaveRadialScanFit) paths.push_back(folder / BatchFittedScanListName);
  for (const fs::path& path : paths) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    // Asked once more, for the system's words.
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) continue;
    const std::string why = std::strerror(errno);
    const std::string owner = info.st_uid == ::geteuid()
                                  ? std::string()
                                  : " of another account (uid " + std::to_string(info.st_uid) + ")";
    return "the earlier result " + path.string() + owner + " could not be removed (" + why +
           "), and this run's would be written under its name (remove it, or name another "
           "folder for the results)";
  }
  return {};
}

// The process that holds the lock, as it wrote itself into the lock file.
std::string LockHolder(int fd) {
  char text[32] = {};
  const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
  if (n <= 0) return {};
  return " (process " + std::string(text, static_cast<std::size_t>(n)) + ")";
}

// Why this run cannot make files in the folder (the system's words), empty
// when it can. Tried with a file of its own, since the mode bits do not tell
// it all (a read-only mount, an account that may write anywhere).
std::string FolderNotWritable(const fs::path& folder) {
  const std::string probe =
      (folder / (kPartialPrefix + std::string("probe-") + std::to_string(::getpid()))).string();
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::strerror(errno);
  ::close(fd);
  ::unlink(probe.c_str());
  return {};
}

OutputClaim TakeLock(const fs::path& folder) {
  const std::string path = (folder / kLockFileName).string();
  // The lock file is cut and written below: it must be this folder's own
  // file, never a link that leads to another file.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0 && errno == ELOOP) {
    NoteBatchFailure(BatchExitCode::ResultsNotWritten,
                     "the lock file " + path +
                         " is a symbolic link; a batch run does not follow it (remove it)");
    return OutputClaim::Refused;
  }
  if (fd < 0) {
    NoteBatchFailure(BatchExitCode::ResultsNotWritten,
                     "the output folder " + folder.string() + " cannot be written");
    return OutputClaim::Refused;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink > 1) {
    ::close(fd);
    NoteBatchFailure(BatchExitCode::ResultsNotWritten,
                     "the lock file " + path +
                         " is not a plain file of its own (a device, a FIFO or a second name of "
                         "another file); a batch run does not use it (remove it)");
    return OutputClaim::Refused;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    Lock.inUse = true;
    NoteBatchFailure(BatchExitCode::ResultsNotWritten,
                     "the output folder " + folder.string() + " is in use by another batch run" +
                         LockHolder(fd) + "; give each run its own OutputResultsDirectory");
    ::close(fd);
    return OutputClaim::InUse;
  }
  const std::string pid = std::to_string(::getpid());
  if (::ftruncate(fd, 0) == 0 && ::pwrite(fd, pid.data(), pid.size(), 0) < 0) {
    // The number only names the holder in a refusal; the lock holds without it.
  }
  Lock.fd = fd;
  return OutputClaim::Claimed;
}

}  // namespace

std::string SameFileKey(const std::filesystem::path& path) {
  std::error_code ec;
  const fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
  return ec ? path.lexically_normal().string() : p.string();
}

const std::vector<std::string>& BatchResultFileNames() {
  static const std::vector<std::string> names = {
      "screenshot.bmp", "distribution.dat", "TInoise.dat",     "RInoise.dat",      "ScanRMSD.dat",
      "dfr.dat",        "simulate.dat",     "mlfitreport.txt", BatchReportFileName};
  return names;
}

OutputClaim ClaimBatchOutputFolder(const CIniCustomPars& pars) {
  ReleaseBatchOutputFolder();
  FittedScanNames.clear();
  if (pars.OutputResultsDirectory.empty()) {
    NoteBatchFailure(BatchExitCode::ParameterFileRefused,
                     "OutputResultsDirectory is empty; name the folder for the results");
    return OutputClaim::Refused;
  }
  const fs::path folder = pars.OutputResultsDirectory;
  std::error_code ec;
  fs::create_directories(folder, ec);
  const std::error_code made = ec;
  if (!fs::is_directory(folder, ec)) {
    // The system's cause, as for a scan file: Permission denied, Read-only
    // file system, Not a directory (a file stands on the way).
    const std::string why = made ? made.message() : ec ? ec.message() : "";
    NoteBatchFailure(BatchExitCode::ResultsNotWritten, "the output folder " + folder.string() +
                                                           " could not be created" +
                                                           (why.empty() ? "" : " (" + why + ")"));
    return OutputClaim::Refused;
  }
  // Refused before anything runs: the earlier run's results could not be
  // removed, nor this run's written.
  if (const std::string why = FolderNotWritable(folder); !why.empty()) {
    NoteBatchFailure(BatchExitCode::ResultsNotWritten, "the output folder " + folder.string() +
                                                           " cannot be written (" + why +
                                                           "); nothing was run");
    return OutputClaim::Refused;
  }
  const OutputClaim claim = TakeLock(folder);
  if (claim != OutputClaim::Claimed) return claim;
  // The report is written there also for a refused file: a report name
  // that is no plain file takes nothing. (The other names refuse the
  // parameter file, OutputFileNamesProblem.)
  const std::string report = (folder / BatchReportFileName).string();
  if (const std::string what = NotAPlainFileProblem(report); !what.empty()) {
    ReleaseBatchOutputFolder();
    if (!BatchStatus.Failed())
      NoteBatchFailure(BatchExitCode::ParameterFileRefused,
                       "the parameter file " + pars.ParameterFile +
                           " was refused: " + ResultNameProblem(pars, BatchReportFileName, what));
    return OutputClaim::Refused;
  }
  RemoveEarlierResults(pars);
  // What could not be removed (another account's file in a shared folder
  // where only a file's owner may remove it) would stand beside this run's
  // flag as if it were this run's, and this run could not write its own
  // under that name: refused before anything runs.
  if (const std::string standing = UnremovedEarlierResult(pars); !standing.empty()) {
    NoteBatchFailure(BatchExitCode::ResultsNotWritten, standing + "; nothing was run");
    return OutputClaim::Blocked;
  }
  return claim;
}

void RemoveBatchResultFiles(const CIniCustomPars& pars) {
  if (BatchOutputFolderClaimed()) RemoveEarlierResults(pars);
}

void ReleaseBatchOutputFolder() {
  if (Lock.fd >= 0) ::close(Lock.fd);
  Lock = FolderLock{};
}

bool BatchOutputFolderInUse() {
  return Lock.inUse;
}

bool BatchOutputFolderClaimed() {
  return Lock.fd >= 0;
}

std::string NotAPlainFileProblem(const std::string& path) {
  const std::string kind = platform::NonPlainFileKind(path);
  if (kind.empty()) return {};
  if (kind.starts_with("a symbolic link"))
    return "is " + kind + ", which a batch run neither follows nor replaces";
  return "is " + kind + ", not a plain file, which a batch run does not replace";
}

std::string ResultNameProblem(const CIniCustomPars& pars, const std::string& name,
                              const std::string& what) {
  return "OutputResultsDirectory " + pars.OutputResultsDirectory + " holds " + name +
         ", the name of a result file, and it " + what +
         " (remove it, or name another folder for the results)";
}

std::string OutputFileNamesProblem(const CIniCustomPars& pars) {
  if (pars.OutputResultsDirectory.empty()) return {};
  const fs::path folder = pars.OutputResultsDirectory;
  for (const std::string& name : BatchResultFileNames())
    if (const std::string what = NotAPlainFileProblem((folder / name).string()); !what.empty())
      return ResultNameProblem(pars, name, what);
  return {};
}

std::string FlagFilePathProblem(const CIniCustomPars& pars) {
  const std::string& parameterFile = pars.ParameterFile;
  const std::string& flag = pars.AllDoneFlagFile;
  if (flag.empty()) return "AllDoneFlagFile is empty; name the file written when all is done";
  std::error_code ec;
  if (fs::is_directory(flag, ec)) return "AllDoneFlagFile " + flag + " is a folder";
  // The flag is written under a partial name and renamed over the path:
  // a device or a FIFO there would be replaced by a plain file (/dev/null
  // among them, for a run allowed to), a link would be lost.
  if (const std::string what = NotAPlainFileProblem(flag); !what.empty())
    return "AllDoneFlagFile " + flag + " " + what + "; name a plain file for the flag";
  const std::string key = SameFileKey(flag);
  auto names = [&](const std::string& what, const fs::path& other) {
    return SameFileKey(other) == key
               ? "AllDoneFlagFile " + flag + " names " + what + "; it would be overwritten"
               : std::string();
  };
  if (!parameterFile.empty())
    if (std::string p = names("the parameter file", parameterFile); !p.empty()) return p;
  if (!pars.OutputResultsDirectory.empty()) {
    const fs::path folder = pars.OutputResultsDirectory;
    // Also before the run has made the folder: the flag would have to be
    // written where the folder (or one of its parents) stands.
    auto trimmed = [](std::string path) {
      while (path.size() > 1 && path.back() == '/') path.pop_back();
      return path;
    };
    const std::string folderKey = trimmed(SameFileKey(folder)), flagKey = trimmed(key);
    if (folderKey == flagKey || folderKey.starts_with(flagKey + "/"))
      return "AllDoneFlagFile " + flag + " names the output folder" +
             (folderKey == flagKey ? "" : " or a folder above it") + " (" +
             pars.OutputResultsDirectory + "); name a file for the flag";
    for (const std::string& name : BatchResultFileNames())
      if (std::string p = names("the result file " + name, folder / name); !p.empty()) return p;
    if (std::string p = names("the output folder's lock", folder / kLockFileName); !p.empty())
      return p;
  }
  // Only an accepted record's scan list is bounded (a refused one may
  // number billions of scans).
  if (!pars.Valid) return {};
  for (const std::string& scan : BatchScanPaths(pars))
    if (std::string p = names("the scan file " + scan, scan); !p.empty()) return p;
  return {};
}

bool OverwriteInPlace(const std::string& path, const std::string& text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  bool written = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1 &&
                 ::ftruncate(fd, 0) == 0;
  std::size_t done = 0;
  while (written && done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    written = n > 0;
    if (written) done += static_cast<std::size_t>(n);
  }
  written = ::fsync(fd) == 0 && written;
  written = ::close(fd) == 0 && written;
  return written;
}

bool WriteFileWhole(const std::string& path, const std::string& text) {
  return platform::WriteFileReplacing(path, text, true);
}

bool NoteFittedScanNames(const std::string& folder, const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += name + "\n";
  FittedScanNames = names;
  return WriteFileWhole((fs::path(folder) / BatchFittedScanListName).string(), text);
}

std::string SyncBatchResultFiles(const CIniCustomPars& pars) {
  const fs::path folder = pars.OutputResultsDirectory;
  std::vector<std::string> names = BatchResultFileNames();
  std::erase(names, std::string(BatchReportFileName));
  if (!FittedScanNames.empty()) {
    names.insert(names.end(), FittedScanNames.begin(), FittedScanNames.end());
    names.emplace_back(BatchFittedScanListName);
  }
  for (const std::string& name : names) {
    const std::string path = (folder / name).string();
    if (const std::string why = SyncFile(path, false); !why.empty()) return path + " (" + why + ")";
  }
  return {};
}

std::string SyncFolderOf(const std::string& path) {
  const fs::path p = path;
  const std::string folder = p.has_parent_path() ? p.parent_path().string() : std::string(".");
  return SyncFile(folder, true);
}
