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

// The fitted scans that an earlier run listed, and the list: only bare
// names in this folder, only plain files, and never a scan this run reads
// (the output folder may be the data folder).
void RemoveListedFittedScans(const CIniCustomPars& pars) {
  const fs::path folder = pars.OutputResultsDirectory;
  const fs::path list = folder / BatchFittedScanListName;
  std::error_code ec;
  std::string text;
  if (!fs::is_regular_file(fs::symlink_status(list, ec)) ||
      ReadBoundedRegularFile(list.string(), kLargestFittedScanList, text) != FileReadResult::Read)
    return;
  std::set<std::string> scans;
  if (pars.Valid)
    for (const std::string& scan : BatchScanPaths(pars)) scans.insert(SameFileKey(scan));
  std::istringstream lines(text);
  for (std::string name; std::getline(lines, name);) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
      continue;
    if (scans.count(SameFileKey(folder / name)) == 0) RemoveIfPlainFile(folder / name);
  }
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
