#include "app/batch/BatchOutputFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "app/batch/BatchRun.h"
#include "app/batch/BatchStatus.h"
#include "data/FilePathParts.h"
#include "data/FitDataFiles.h"
#include "data/LoadMessages.h"
#include "data/LoadSteps.h"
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
  // Of the run that holds the folder, as its lock file says: where its
  // flag is (SameFileKey), so that a run refused for the folder writes its
  // own flag, never the holder's; whether the lock said it.
  std::string holderFlag;
  bool holderFlagKnown = false;
};
FolderLock Lock;

// The flag's temporary with its room, made at the claim.
platform::ReplacingFile FlagAtTheClaim;

// A file of the claimed folder is looked at, opened and removed through
// the folder claimed (platform::ReachFile), never through what its path
// may lead to by now; a file elsewhere through its path.
int LstatThroughClaim(const fs::path& path, struct stat& info) {
  const platform::FileAt at = platform::ReachFile(path.string());
  return ::fstatat(at.folder, at.name.c_str(), &info, AT_SYMLINK_NOFOLLOW);
}

int UnlinkThroughClaim(const fs::path& path) {
  const platform::FileAt at = platform::ReachFile(path.string());
  return ::unlinkat(at.folder, at.name.c_str(), 0);
}

int OpenThroughClaim(const fs::path& path, int flags) {
  const platform::FileAt at = platform::ReachFile(path.string());
  return ::openat(at.folder, at.name.c_str(), flags);
}

// The names in the folder that holds path, read as ReachFile reaches path.
std::vector<std::string> NamesBeside(const fs::path& path) {
  const platform::FileAt at = platform::ReachFile(path.string());
  const fs::path p = at.name;
  const std::string folder = at.folder != AT_FDCWD ? std::string(".")
                             : p.has_parent_path() ? p.parent_path().string()
                                                   : std::string(".");
  std::vector<std::string> names;
  const int fd = ::openat(at.folder, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return names;
  DIR* listing = ::fdopendir(fd);
  if (listing == nullptr) {
    ::close(fd);
    return names;
  }
  while (const dirent* entry = ::readdir(listing)) names.emplace_back(entry->d_name);
  ::closedir(listing);
  return names;
}

void RemoveIfFile(const fs::path& path) {
  struct stat info {};
  if (LstatThroughClaim(path, info) == 0 && (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode)))
    UnlinkThroughClaim(path);
}

// A result of an earlier run: only a plain file under a name the run owns
// in its folder. What else stands under a result's name (a link, a device,
// a FIFO) is the user's, and refused; so is any file under another name.
void RemoveIfPlainFile(const fs::path& path) {
  if (!platform::KeptFileInTheWay(path.string()).empty()) return;
  struct stat info {};
  if (LstatThroughClaim(path, info) == 0 && S_ISREG(info.st_mode)) UnlinkThroughClaim(path);
}

// What identifies a fitted scan that a run wrote: the list of fitted scans
// holds it for each, so that a later run removes a listed name only while
// the very file written stands there, unchanged. A name alone proves
// nothing: the list is a text, and the name may have become anything since.
struct WrittenFileIdentity {
  std::string name;  // bare name in the output folder
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  std::int64_t modifiedSeconds = 0;
  long modifiedNanoseconds = 0;
  std::uint64_t checksum = 0;
  bool known = false;  // false: listed before it was written, nothing noted since
  bool operator==(const WrittenFileIdentity& o) const {
    return device == o.device && inode == o.inode && size == o.size &&
           modifiedSeconds == o.modifiedSeconds && modifiedNanoseconds == o.modifiedNanoseconds &&
           checksum == o.checksum;
  }
};

// The fitted scans of this run: the names its list gave before they were
// written, with what stood under each then (device and inode; 0 for none),
// and after the save the identities of those this run wrote.
struct FittedScansOfThisRun {
  std::vector<std::string> names;
  std::vector<std::pair<dev_t, ino_t>> before;
  std::vector<WrittenFileIdentity> written;
  std::string folder;
};
FittedScansOfThisRun ThisRunsFittedScans;

// Why the claim left each file that an earlier run's list named (its bare
// name): the words of a refusal that finds the file under a name this run
// writes.
std::map<std::string, std::string> LeftByTheClaim;

// A list of fitted scans holds a line per scan.
constexpr std::size_t kLargestFittedScanList = std::size_t{16} << 20;
// The first line of a list that notes identities; a list without it was
// written by an older program, which noted names only.
constexpr const char* kFittedScanListHeader =
    "taluvo fitted scans: device inode size mtime checksum name";
constexpr const char* kPendingFittedScan = "pending ";

// FNV-1a over the bytes of an open file, from its start; false when a read
// failed or the file held another count of bytes than expected.
bool ChecksumOfOpenFile(int fd, off_t expected, std::uint64_t& sum) {
  sum = 14695981039346656037ULL;
  char buffer[1 << 16];
  off_t total = 0;
  for (;;) {
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, total);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    for (ssize_t k = 0; k < n; ++k) {
      sum ^= static_cast<unsigned char>(buffer[k]);
      sum *= 1099511628211ULL;
    }
    total += n;
  }
  return total == expected;
}

// Why the file open at fd is not a plain file of this account with one name
// (info filled from it), naming a second name as secondName says; empty
// when it is one.
std::string NotAPlainFileOfOurOwn(int fd, struct stat& info, const char* secondName) {
  if (::fstat(fd, &info) != 0) return std::strerror(errno);
  if (!S_ISREG(info.st_mode)) return "is no plain file";
  if (info.st_uid != ::geteuid())
    return "belongs to another account (uid " + std::to_string(info.st_uid) + ")";
  if (info.st_nlink != 1) return secondName;
  return {};
}

// The identity of the plain file of this account with one name at path,
// read through one descriptor (never through a link, never waiting on a
// FIFO); why it has none that a run may note or remove by, else empty.
std::string IdentifyOwnFile(const fs::path& path, WrittenFileIdentity& id) {
  const int fd = OpenThroughClaim(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ELOOP ? "is a symbolic link" : std::strerror(errno);
  struct stat info {};
  std::string why = NotAPlainFileOfOurOwn(fd, info, "has a second name (a hard link)");
  if (why.empty() && !ChecksumOfOpenFile(fd, info.st_size, id.checksum))
    why = "could not be read whole";
  ::close(fd);
  if (!why.empty()) return why;
  id.device = info.st_dev;
  id.inode = info.st_ino;
  id.size = info.st_size;
  id.modifiedSeconds = info.st_mtim.tv_sec;
  id.modifiedNanoseconds = info.st_mtim.tv_nsec;
  id.known = true;
  return {};
}

// The one road by which a run removes a fitted scan, an earlier run's or
// its own: only a bare name of the folder, never a file the run must keep
// (its parameter file, flag or scans), and only while the file there is
// the one that was written, as its identity proves (this account's, one
// name, same device, inode, size, time and content). Why the file was left;
// empty when it was removed (removed set) or nothing stands there.
std::string RemoveProvenFittedScan(const fs::path& folder, const WrittenFileIdentity& recorded,
                                   const std::set<std::string>& kept, bool& removed) {
  removed = false;
  const std::string& name = recorded.name;
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
    return "is no name of a file in the folder";
  const fs::path path = folder / name;
  struct stat info {};
  if (LstatThroughClaim(path, info) != 0) return {};  // gone already: nothing to say
  if (kept.count(SameFileKey(path)) != 0)
    return "is the parameter file, the flag file or a scan this run reads";
  if (!recorded.known)
    return "was listed before it was written, and the run that listed it ended before it noted "
           "what it wrote";
  WrittenFileIdentity now;
  if (const std::string why = IdentifyOwnFile(path, now); !why.empty()) return why;
  if (!(now == recorded)) return "is not the file the run that listed it wrote (it was changed)";
  if (UnlinkThroughClaim(path) != 0) {
    if (errno == ENOENT) return {};
    return std::string("could not be removed (") + std::strerror(errno) + ")";
  }
  removed = true;
  return {};
}

void SayAboutFittedScans(const std::string& text) {
  std::fputs(("taluvo batch: " + text + "\n").c_str(), stderr);
}

// A name as it may be shown on one line: no control characters.
std::string ShownName(std::string name) {
  for (char& c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  return name;
}

// The files a run never removes as an earlier run's fitted scans: its
// parameter file, its flag, the scans it reads and the files beside them
// (only an accepted record tells these).
std::set<std::string> FilesTheRunKeeps(const CIniCustomPars& pars) {
  std::set<std::string> kept;
  for (const BatchOwnFile& own : BatchRunOwnFiles(pars))
    if (!own.inOutputFolder) kept.insert(SameFileKey(own.path));
  if (!pars.AllDoneFlagFile.empty()) kept.insert(SameFileKey(pars.AllDoneFlagFile));
  return kept;
}

// Reads a list of fitted scans: its entries, or why it may not be obeyed
// (empty when it may). old is set for a list of names only.
std::string ReadFittedScanList(const fs::path& list, std::vector<WrittenFileIdentity>& entries,
                               bool& old) {
  old = false;
  const int fd = OpenThroughClaim(list, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ELOOP ? "is a symbolic link" : std::strerror(errno);
  struct stat info {};
  std::string text;
  std::string why = NotAPlainFileOfOurOwn(
      fd, info, "has a second name (a hard link), which another account may have made");
  if (why.empty() && (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    why = "may be written by other accounts (mode " +
          FormatText("%03o", static_cast<unsigned>(info.st_mode & 0777)) + ")";
  // A list that is not obeyed is read all the same, to name the files it
  // leaves.
  if (S_ISREG(info.st_mode) && static_cast<std::size_t>(info.st_size) > kLargestFittedScanList) {
    why = "is larger than a list of fitted scans can be";
  } else if (S_ISREG(info.st_mode)) {
    text.resize(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t n =
          ::pread(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    text.resize(done);
  }
  ::close(fd);
  std::istringstream lines(text);
  std::string line;
  const bool identified = std::getline(lines, line) && line == kFittedScanListHeader;
  if (!identified) {
    old = true;
    lines.clear();
    lines.str(text);
  }
  while (std::getline(lines, line)) {
    if (line.empty()) continue;
    WrittenFileIdentity entry;
    if (!identified) {
      entry.name = line;
    } else if (line.starts_with(kPendingFittedScan)) {
      entry.name = line.substr(std::string(kPendingFittedScan).size());
    } else {
      std::istringstream fields(line);
      unsigned long long device = 0, inode = 0;
      long long size = 0, seconds = 0;
      long nanoseconds = 0;
      fields >> device >> inode >> size >> seconds >> nanoseconds >> std::hex >> entry.checksum;
      if (!fields || fields.get() != ' ') {
        entry.name = line;  // damaged: named, never removed
      } else {
        std::getline(fields, entry.name);
        entry.device = static_cast<dev_t>(device);
        entry.inode = static_cast<ino_t>(inode);
        entry.size = static_cast<off_t>(size);
        entry.modifiedSeconds = seconds;
        entry.modifiedNanoseconds = nanoseconds;
        entry.known = true;
      }
    }
    entries.push_back(std::move(entry));
  }
  return why;
}

// The fitted scans that an earlier run of this account listed, and the
// list: only from a list that is a plain file of this account with one
// name that no other account may write, read for an accepted parameter
// file, and of the files it names only those its identities prove to be
// the ones written (RemoveProvenFittedScan). Every file left is named on
// standard error, the removed ones also in the report.
void RemoveListedFittedScans(const CIniCustomPars& pars) {
  const fs::path folder = pars.OutputResultsDirectory;
  const fs::path list = folder / BatchFittedScanListName;
  struct stat info {};
  if (LstatThroughClaim(list, info) != 0) return;
  std::vector<WrittenFileIdentity> entries;
  bool old = false;
  // Anything but a plain file is not even opened (a device, a FIFO).
  const std::string why = S_ISREG(info.st_mode)   ? ReadFittedScanList(list, entries, old)
                          : S_ISLNK(info.st_mode) ? std::string("is a symbolic link")
                                                  : std::string("is no plain file");
  auto names = [&entries] {
    std::string text;
    for (const WrittenFileIdentity& e : entries)
      text += (text.empty() ? "" : ", ") + ShownName(e.name);
    return text.empty() ? std::string("none") : text;
  };
  std::string leave;
  if (!why.empty())
    leave = "the list of fitted scans " + list.string() + " " + why;
  else if (!pars.Valid || BatchStatus.Failed())
    leave = "the list of fitted scans " + list.string() +
            " is left with the files it names, since the parameter file was refused";
  else if (old)
    leave = "the list of fitted scans " + list.string() +
            " notes no file's identity (an older version wrote it), so nothing proves which "
            "files its run wrote";
  if (!leave.empty()) {
    for (const WrittenFileIdentity& e : entries) LeftByTheClaim[e.name] = leave;
    // A run that writes fitted scans puts its own list in its place.
    SayAboutFittedScans(leave + ": the files it names are left as they are (" + names() + ")" +
                        (pars.Valid && pars.SaveRadialScanFit ? "; this run's list replaces it"
                                                              : ", and so is the list"));
    return;
  }
  const std::set<std::string> kept = FilesTheRunKeeps(pars);
  std::string removed;
  for (const WrittenFileIdentity& entry : entries) {
    bool gone = false;
    if (const std::string left = RemoveProvenFittedScan(folder, entry, kept, gone); !left.empty()) {
      SayAboutFittedScans("the list of fitted scans " + list.string() + " names " +
                          ShownName(entry.name) + ", which " + left + ": left as it is");
      LeftByTheClaim[entry.name] = "the list of fitted scans " + list.string() +
                                   " of an earlier run names it, but it " + left;
      continue;
    }
    // Only what this run removed: a listed file that was gone already
    // (removed by hand, never written by a run that was killed) is none.
    if (!gone) continue;
    removed += (removed.empty() ? "" : ", ") + ShownName(entry.name);
    BatchStatus.RemovedFittedScans.push_back((folder / entry.name).string());
  }
  if (!removed.empty())
    SayAboutFittedScans("removed the fitted scans of an earlier run that " + list.string() +
                        " lists: " + removed);
  UnlinkThroughClaim(list);
}

// The fitted scans this run wrote and its list, when a signal ended it:
// removed as its other results are, without a word, through the one road
// of removal, so that a file that is no longer the one written stays.
void RemoveThisRunsFittedScans(const CIniCustomPars& pars) {
  if (ThisRunsFittedScans.folder.empty()) return;
  const fs::path folder = ThisRunsFittedScans.folder;
  const std::set<std::string> kept = FilesTheRunKeeps(pars);
  bool gone = false;
  for (const WrittenFileIdentity& entry : ThisRunsFittedScans.written)
    if (const std::string left = RemoveProvenFittedScan(folder, entry, kept, gone); !left.empty())
      SayAboutFittedScans("the fitted scan " + (folder / entry.name).string() + ", which " + left +
                          ", is left as it is");
  // The list names nothing any more that this run may remove.
  const fs::path list = folder / BatchFittedScanListName;
  struct stat info {};
  if (LstatThroughClaim(list, info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid())
    UnlinkThroughClaim(list);
  ThisRunsFittedScans = FittedScansOfThisRun{};
}

// The text of a list of fitted scans.
std::string FittedScanListText(const FittedScansOfThisRun& scans) {
  std::string text = std::string(kFittedScanListHeader) + "\n";
  if (scans.written.empty() && !scans.names.empty()) {
    for (const std::string& name : scans.names) text += kPendingFittedScan + name + "\n";
    return text;
  }
  for (const WrittenFileIdentity& e : scans.written)
    text +=
        FormatText("%llu %llu %lld %lld %ld %016llx ", static_cast<unsigned long long>(e.device),
                   static_cast<unsigned long long>(e.inode), static_cast<long long>(e.size),
                   static_cast<long long>(e.modifiedSeconds), e.modifiedNanoseconds,
                   static_cast<unsigned long long>(e.checksum)) +
        e.name + "\n";
  return text;
}

// Writes the list whole, readable and writable by this account alone: a
// list that another account may write is not obeyed.
bool WriteFittedScanList(const FittedScansOfThisRun& scans) {
  platform::ReplacingFile file((fs::path(scans.folder) / BatchFittedScanListName).string(), true);
  if (!file) return false;
  file.SetMode(0600);
  return file.Write(FittedScanListText(scans)) && file.Commit();
}

// Brings one file or folder to the disk. A file is opened for reading,
// never through a link and never waiting on a FIFO (a folder may be a link
// to one); a file system that cannot sync (EINVAL) has nothing to bring.
// The system's words when it could not.
std::string SyncFile(const std::string& path, bool folder) {
  const int flags = folder ? O_DIRECTORY : O_NOFOLLOW | O_NONBLOCK;
  const int fd = OpenThroughClaim(path, O_RDONLY | O_CLOEXEC | flags);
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
// atClaim: the start of a run, which obeys an earlier run's list of fitted
// scans; else the end of a run that a signal ended, which removes its own.
void RemoveEarlierResults(const CIniCustomPars& pars, bool atClaim) {
  const fs::path folder = pars.OutputResultsDirectory;
  // The flag this run made at its claim is no partial file of another's.
  const std::string ownFlag =
      FlagAtTheClaim ? fs::path(FlagAtTheClaim.TemporaryPath()).filename().string() : "";
  auto leftBehind = [&ownFlag](const std::string& name) {
    return name.starts_with(kPartialPrefix) && name != ownFlag;
  };
  if (pars.Valid && !pars.AllDoneFlagFile.empty() && FlagFilePathProblem(pars).empty()) {
    RemoveIfPlainFile(pars.AllDoneFlagFile);
    // The flag's temporaries that a killed run left beside it: its own name
    // and six letters exactly, so that the temporary of another run's flag
    // in the same folder ("alldone.txt2") is not taken from under it.
    const fs::path flag = pars.AllDoneFlagFile;
    const std::string leftover = kPartialPrefix + flag.filename().string() + "-";
    const fs::path flagFolder = flag.has_parent_path() ? flag.parent_path() : fs::path(".");
    for (const std::string& name : NamesBeside(flag))
      if (name.size() == leftover.size() + 6 && name.starts_with(leftover) && leftBehind(name))
        RemoveIfFile(flagFolder / name);
  }
  RemoveIfPlainFile(folder / BatchReportFileName);
  for (const std::string& name : BatchResultFileNames()) RemoveIfPlainFile(folder / name);
  if (atClaim)
    RemoveListedFittedScans(pars);
  else
    RemoveThisRunsFittedScans(pars);
  for (const std::string& name : NamesBeside(folder / BatchReportFileName))
    if (leftBehind(name)) RemoveIfFile(folder / name);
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
    if (LstatThroughClaim(path, info) != 0 || !S_ISREG(info.st_mode)) continue;
    // Asked once more, for the system's words.
    if (UnlinkThroughClaim(path) == 0 || errno == ENOENT) continue;
    const std::string why = std::strerror(errno);
    const std::string owner = info.st_uid == ::geteuid()
                                  ? std::string()
                                  : " of another account (uid " + std::to_string(info.st_uid) + ")";
    const std::string instead = path == fs::path(pars.AllDoneFlagFile)
                                    ? "name another AllDoneFlagFile"
                                    : "name another folder for the results";
    const std::string owners = OnlyItsOwnerMayRemove(path.string(), instead);
    return "the earlier result " + path.string() + owner + " could not be removed (" + why +
           "), and this run's would be written under its name (" +
           (owners.empty() ? "remove it, or " + instead : owners) + ")";
  }
  return {};
}

// The process that holds the lock, as it wrote itself into the lock file
// (its number, and on the next line its flag's path), in words; the flag
// is kept in Lock.
std::string LockHolder(int fd) {
  char text[4200] = {};
  const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
  if (n <= 0) return {};
  const std::string written(text, static_cast<std::size_t>(n));
  const std::size_t end = written.find('\n');
  if (end != std::string::npos && written.back() == '\n') {
    Lock.holderFlag = written.substr(end + 1, written.size() - end - 2);
    Lock.holderFlagKnown = true;
  }
  return " (process " + written.substr(0, end) + ")";
}

// Where a lock file of another account stands in the way: held by a run of
// that account (the folder is in use), or left by one (stale), which only
// that account may write, and in a shared folder (sticky) only it remove.
OutputClaim AnotherAccountsLock(const fs::path& folder, const std::string& path,
                                const struct stat& info) {
  const std::string owner = "another account (uid " + std::to_string(info.st_uid) + ")";
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  // A lock is taken on the file, whoever may write it: a run of that
  // account holds it, or none does.
  if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    Lock.inUse = true;
    NoteBatchFailure(BatchExitCode::ResultsNotWritten,
                     "the output folder " + folder.string() + " is in use by a batch run of " +
                         owner + LockHolder(fd) + "; give each run its own OutputResultsDirectory");
    ::close(fd);
    return OutputClaim::InUse;
  }
  if (fd >= 0) ::close(fd);
  struct stat where {};
  const bool shared = ::stat(folder.c_str(), &where) == 0 && (where.st_mode & S_ISVTX) != 0 &&
                      where.st_uid != ::geteuid();
  NoteBatchFailure(BatchExitCode::ResultsNotWritten,
                   "the output folder " + folder.string() + " holds the lock file " + path +
                       " of " + owner +
                       ", which this account may not write; no run holds it now (a run of that "
                       "account left it)" +
                       (shared ? ", and in this shared folder only that account may remove it: "
                                 "name another OutputResultsDirectory"
                               : ": remove it, or name another OutputResultsDirectory") +
                       "; nothing was run");
  return OutputClaim::Refused;
}

// Why this run cannot make files in the folder (the system's words), empty
// when it can. Tried with a file of its own, since the mode bits do not tell
// it all (a read-only mount, an account that may write anywhere).
std::string FolderNotWritable(int folderFd) {
  const std::string probe = kPartialPrefix + std::string("probe-") + std::to_string(::getpid());
  const int fd =
      ::openat(folderFd, probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::strerror(errno);
  ::close(fd);
  ::unlinkat(folderFd, probe.c_str(), 0);
  return {};
}

OutputClaim TakeLock(const fs::path& folder, int folderFd, const CIniCustomPars& pars) {
  const std::string path = (folder / kLockFileName).string();
  // The lock file is cut and written below: it must be this folder's own
  // file, never a link that leads to another file.
  const int fd = ::openat(folderFd, kLockFileName,
                          O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0 && errno == ELOOP) {
    NoteBatchFailure(BatchExitCode::ResultsNotWritten,
                     "the lock file " + path +
                         " is a symbolic link; a batch run does not follow it (remove it)");
    return OutputClaim::Refused;
  }
  struct stat owned {};
  if (fd < 0 && (errno == EACCES || errno == EPERM) &&
      ::fstatat(folderFd, kLockFileName, &owned, AT_SYMLINK_NOFOLLOW) == 0 &&
      owned.st_uid != ::geteuid())
    return AnotherAccountsLock(folder, path, owned);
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
  // The number names the holder in a refusal, the flag tells a refused run
  // whether its flag is this run's; the lock holds without them.
  const std::string holder =
      std::to_string(::getpid()) + "\n" +
      (FlagFilePathProblem(pars).empty() ? SameFileKey(pars.AllDoneFlagFile) : std::string()) +
      "\n";
  if (::ftruncate(fd, 0) == 0 && ::pwrite(fd, holder.data(), holder.size(), 0) < 0) {
    // Without them a refused run names no process and writes no flag.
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
  ThisRunsFittedScans = FittedScansOfThisRun{};
  LeftByTheClaim.clear();
  if (pars.OutputResultsDirectory.empty()) {
    NoteBatchFailure(BatchExitCode::ParameterFileRefused,
                     "OutputResultsDirectory is empty; name the folder for the results");
    return OutputClaim::Refused;
  }
  // A run that cannot name its flag cannot tell its caller which report is
  // its own: the earlier run's report and flag stay together, untouched.
  if (pars.AllDoneFlagFile.empty()) {
    NoteBatchFailure(BatchExitCode::ParameterFileRefused,
                     "AllDoneFlagFile is empty; name the file written when all is done");
    return OutputClaim::Refused;
  }
  // Nor can a run whose flag would be no flag of its own (a device, a
  // folder, a link, a file the run reads or writes), nor one whose folder
  // the checks below cannot resolve: refused before anything in the folder
  // changes.
  std::string refused = AbsolutePathProblem("OutputResultsDirectory", pars.OutputResultsDirectory);
  if (refused.empty()) refused = FlagFilePathProblem(pars);
  if (refused.empty()) refused = OutputFolderPathProblem(pars);
  if (!refused.empty()) {
    NoteBatchFailure(BatchExitCode::ParameterFileRefused,
                     "the parameter file " + pars.ParameterFile + " was refused: " + refused);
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
  // The folder claimed is this one, whatever its path may lead to later:
  // the lock is taken in it, and every file of it is reached through it.
  const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd < 0) {
    NoteBatchFailure(BatchExitCode::ResultsNotWritten, "the output folder " + folder.string() +
                                                           " could not be opened (" +
                                                           std::strerror(errno) + ")");
    return OutputClaim::Refused;
  }
  // Refused before anything runs: the earlier run's results could not be
  // removed, nor this run's written.
  if (const std::string why = FolderNotWritable(folderFd); !why.empty()) {
    ::close(folderFd);
    NoteBatchFailure(BatchExitCode::ResultsNotWritten, "the output folder " + folder.string() +
                                                           " cannot be written (" + why +
                                                           "); nothing was run");
    return OutputClaim::Refused;
  }
  // Nor may the flag's folder refuse it: the earlier run's report and
  // results would be removed for a run whose flag cannot say it ended.
  {
    const fs::path flag = pars.AllDoneFlagFile;
    const fs::path flagFolder = flag.has_parent_path() ? flag.parent_path() : fs::path(".");
    const int flagFolderFd = ::open(flagFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const std::string why =
        flagFolderFd < 0 ? std::string(std::strerror(errno)) : FolderNotWritable(flagFolderFd);
    if (flagFolderFd >= 0) ::close(flagFolderFd);
    if (!why.empty()) {
      ::close(folderFd);
      NoteBatchFailure(BatchExitCode::ResultsNotWritten, "the flag file " + flag.string() +
                                                             " cannot be written in its folder (" +
                                                             why + "); nothing was run");
      return OutputClaim::Refused;
    }
  }
  const OutputClaim claim = TakeLock(folder, folderFd, pars);
  if (claim != OutputClaim::Claimed) {
    ::close(folderFd);
    return claim;
  }
  // From here on every file of the folder that the run writes or removes
  // passes one rule: its own results' names are replaced by design, a file
  // under any other name never (the fitted scans are written only where
  // the claim could clear their names); and each goes into the folder
  // claimed, through its descriptor, never where its path leads meanwhile.
  platform::KeepFilesIn(folder.string(), folderFd);
  for (const std::string& name : BatchResultFileNames())
    platform::OwnFileName((folder / name).string());
  platform::OwnFileName((folder / BatchFittedScanListName).string());
  if (!pars.AllDoneFlagFile.empty()) platform::OwnFileName(pars.AllDoneFlagFile);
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
  RemoveEarlierResults(pars, true);
  // The flag is made now, with room for its longest text: a disk that
  // fills while the run goes on still takes it, saying why the run failed.
  if (FlagAtTheClaim.Open(pars.AllDoneFlagFile, true)) FlagAtTheClaim.Reserve(FlagFileRoom(pars));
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

bool NoteIfOutputFolderMoved(const CIniCustomPars& pars) {
  const std::string moved = platform::KeptFolderMoved();
  if (moved.empty()) return false;
  NoteBatchFailure(BatchExitCode::ResultsNotWritten,
                   "the output folder " + pars.OutputResultsDirectory +
                       " was moved or replaced while the run went on (" + moved +
                       "): this run's files go into the folder it claimed, none where its path "
                       "leads now");
  return true;
}

void RemoveBatchResultFiles(const CIniCustomPars& pars) {
  if (BatchOutputFolderClaimed()) RemoveEarlierResults(pars, false);
}

void ReleaseBatchOutputFolder() {
  FlagAtTheClaim.Abandon();
  if (Lock.fd >= 0) ::close(Lock.fd);
  Lock = FolderLock{};
  platform::StopKeepingFiles();
}

void OwnBatchFileBesideTheScans(const std::string& path) {
  if (!path.empty()) platform::OwnFileName(path);
}

std::string UnprovenFileInTheWay(const std::string& path) {
  if (platform::KeptFileInTheWay(path).empty()) return {};
  const std::string name = fs::path(path).filename().string();
  std::string why;
  if (const auto left = LeftByTheClaim.find(name); left != LeftByTheClaim.end())
    why = left->second;
  else
    why = "no list of fitted scans of an earlier run names it";
  struct stat info {};
  if (LstatThroughClaim(path, info) == 0 && info.st_uid != ::geteuid() &&
      why.find("another account") == std::string::npos)
    why += "; it belongs to another account (uid " + std::to_string(info.st_uid) + ")";
  // In a shared folder this account cannot move another's file away.
  std::string instead = OnlyItsOwnerMayRemove(path, "name another OutputResultsDirectory");
  if (instead.empty()) instead = "move it away, or name another OutputResultsDirectory";
  return "a file stands at " + ShownName(path) +
         " that no earlier run of this account is proven to have written (" + why +
         "): a batch run neither replaces nor removes it; " + instead;
}

bool BatchOutputFolderInUse() {
  return Lock.inUse;
}

bool BatchOutputFolderClaimed() {
  return Lock.fd >= 0;
}

std::string FlagOfTheHoldingRun(const CIniCustomPars& pars) {
  if (const std::string problem = FlagFilePathProblem(pars); !problem.empty()) return problem;
  if (!Lock.holderFlagKnown)
    return "the run that holds the output folder does not say where its flag file is, which may "
           "be " +
           pars.AllDoneFlagFile;
  if (Lock.holderFlag == SameFileKey(pars.AllDoneFlagFile))
    return pars.AllDoneFlagFile + " is also the flag file of the run that holds the output folder";
  return {};
}

std::string OnlyItsOwnerMayRemove(const std::string& path, const std::string& instead) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || info.st_uid == ::geteuid()) return {};
  const fs::path p = path;
  const std::string folder = p.has_parent_path() ? p.parent_path().string() : std::string(".");
  struct stat where {};
  if (::stat(folder.c_str(), &where) != 0 || (where.st_mode & S_ISVTX) == 0 ||
      where.st_uid == ::geteuid())
    return {};
  return path + " belongs to another account (uid " + std::to_string(info.st_uid) +
         "), and in the shared folder " + folder +
         " (sticky: only a file's owner may remove or replace it) this account cannot remove it: " +
         instead;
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

std::vector<BatchOwnFile> BatchRunOwnFiles(const CIniCustomPars& pars) {
  std::vector<BatchOwnFile> files;
  if (!pars.ParameterFile.empty())
    files.push_back({pars.ParameterFile, "the parameter file", false});
  if (!pars.OutputResultsDirectory.empty()) {
    const fs::path folder = pars.OutputResultsDirectory;
    for (const std::string& name : BatchResultFileNames())
      files.push_back({(folder / name).string(), "the result file " + name, true});
    files.push_back({(folder / kLockFileName).string(), "the output folder's lock", true});
    files.push_back(
        {(folder / BatchFittedScanListName).string(), "the list of fitted scans", true});
  }
  // Only an accepted record's scan list is bounded (a refused one may
  // number billions of scans).
  if (!pars.Valid) return files;
  // Each scan as the load reads it: the case of its extension as it stands
  // on disk ("00001.ra1" where the parameter file says RA1).
  std::vector<std::string> scans = BatchScanPaths(pars);
  for (std::string& scan : scans) scan = ExistingCaseOfExtension(scan);
  for (const std::string& scan : scans) files.push_back({scan, "the scan file " + scan, false});
  // Named as the load names them (data/LoadSteps.h).
  const FilesBesideScans beside = FilesBesideListedScans(scans);
  for (const auto& [path, what] :
       {std::pair{beside.Grid, "the grid file "},
        std::pair{beside.SavedAnalysis, "the saved analysis "},
        std::pair{beside.SpeedSteps, "the rotor speed course "},
        std::pair{beside.RepairedSpeedSteps, "the repaired rotor speed course "}})
    if (!path.empty()) files.push_back({path, what + path, false});
  if (pars.SaveRadialScanFit && !pars.OutputResultsDirectory.empty()) {
    // As SaveBatchFitData names them after simulate.dat.
    const std::string base = (fs::path(pars.OutputResultsDirectory) / "simulate.dat").string();
    for (const std::string& scan : scans) {
      const std::string fitted = MarkedOutputPathOf(scan, base, 'f');
      files.push_back({fitted, "the fitted scan " + fitted, true});
    }
  }
  return files;
}

std::string AbsolutePathProblem(const std::string& key, const std::string& path) {
  std::error_code ec;
  const std::string absolute = fs::absolute(path, ec).string();
  if (!ec && absolute.size() <= BatchPlacingPathLength) return {};
  std::string working;
  if (char* here = ::getcwd(nullptr, 0)) {
    working = here;
    std::free(here);
  }
  return key + " " + path + " is " + std::to_string(absolute.size()) +
         " characters long as a path from the root (from the working folder " + working +
         "), more than the " + std::to_string(BatchPlacingPathLength) +
         " a batch run can resolve and write under; name it by a shorter path";
}

std::string OutputFolderPathProblem(const CIniCustomPars& pars) {
  if (pars.OutputResultsDirectory.empty()) return {};
  const auto trimmed = [](std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
  };
  const std::string& folder = pars.OutputResultsDirectory;
  const std::string folderKey = trimmed(SameFileKey(folder));
  for (const BatchOwnFile& own : BatchRunOwnFiles(pars)) {
    if (own.inOutputFolder) continue;
    const std::string ownKey = trimmed(SameFileKey(own.path));
    if (folderKey == ownKey)
      return "OutputResultsDirectory " + folder + " names " + own.what +
             ", a file the run reads or writes: made as a folder, it would stand in that file's "
             "way; name another folder for the results";
    if (folderKey.starts_with(ownKey + "/"))
      return "OutputResultsDirectory " + folder + " lies beneath " + own.what +
             ", a file the run reads or writes: made as a folder, it would stand in that file's "
             "way; name another folder for the results";
  }
  return {};
}

std::string FlagFilePathProblem(const CIniCustomPars& pars) {
  const std::string& flag = pars.AllDoneFlagFile;
  if (flag.empty()) return "AllDoneFlagFile is empty; name the file written when all is done";
  if (std::string longer = AbsolutePathProblem("AllDoneFlagFile", flag); !longer.empty())
    return longer;
  std::error_code ec;
  if (fs::is_directory(flag, ec)) return "AllDoneFlagFile " + flag + " is a folder";
  // The flag is written under a partial name and renamed over the path:
  // a device or a FIFO there would be replaced by a plain file (/dev/null
  // among them, for a run allowed to), a link would be lost.
  if (const std::string what = NotAPlainFileProblem(flag); !what.empty())
    return "AllDoneFlagFile " + flag + " " + what + "; name a plain file for the flag";
  const std::string key = SameFileKey(flag);
  if (!pars.OutputResultsDirectory.empty()) {
    // Also before the run has made the folder: the flag would have to be
    // written where the folder (or one of its parents) stands.
    auto trimmed = [](std::string path) {
      while (path.size() > 1 && path.back() == '/') path.pop_back();
      return path;
    };
    const fs::path folder = pars.OutputResultsDirectory;
    const std::string folderKey = trimmed(SameFileKey(folder)), flagKey = trimmed(key);
    if (folderKey == flagKey || folderKey.starts_with(flagKey + "/"))
      return "AllDoneFlagFile " + flag + " names the output folder" +
             (folderKey == flagKey ? "" : " or a folder above it") + " (" +
             pars.OutputResultsDirectory + "); name a file for the flag";
  }
  for (const BatchOwnFile& own : BatchRunOwnFiles(pars))
    if (SameFileKey(own.path) == key)
      return "AllDoneFlagFile " + flag + " names " + own.what + "; it would be overwritten";
  return {};
}

InPlace OverwriteInPlace(const std::string& path, const std::string& text) {
  // Cut short by the file size limit, the earlier text would be gone and
  // the new one not whole.
  if (rlimit size{}; ::getrlimit(RLIMIT_FSIZE, &size) == 0 && size.rlim_cur != RLIM_INFINITY &&
                     text.size() > size.rlim_cur)
    return InPlace::Untouched;
  const int fd = OpenThroughClaim(path, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return InPlace::Untouched;
  struct stat info {};
  // The room for the whole text first (beyond the file's end, its length
  // unchanged): a full disk refuses it before a byte changes. Where the
  // file system keeps no room ahead, only a text that fits in the blocks
  // the file holds is written.
  const bool room =
      ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1 &&
      (text.empty() ||
       ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(text.size())) == 0 ||
       static_cast<std::uintmax_t>(info.st_blocks) * 512 >= text.size());
  if (!room) {
    ::close(fd);
    return InPlace::Untouched;
  }
  std::size_t done = 0;
  bool written = platform::WriteOverFromStart(fd, text, done);
  written = ::fsync(fd) == 0 && written;
  written = ::close(fd) == 0 && written;
  if (written) return InPlace::Replaced;
  return done == 0 ? InPlace::Untouched : InPlace::Cut;
}

bool WriteFileWhole(const std::string& path, const std::string& text) {
  return platform::WriteFileReplacing(path, text, true);
}

bool NoteFittedScanNames(const std::string& folder, const std::vector<std::string>& names) {
  FittedScansOfThisRun scans;
  scans.folder = folder;
  for (const std::string& name : names) {
    // A name that a line of the list cannot hold is not listed: its file
    // is never removed by a later run.
    if (name.find('\n') != std::string::npos) continue;
    struct stat info {};
    const bool stands = LstatThroughClaim(fs::path(folder) / name, info) == 0;
    scans.names.push_back(name);
    scans.before.emplace_back(stands ? info.st_dev : 0, stands ? info.st_ino : 0);
  }
  ThisRunsFittedScans = scans;
  return WriteFittedScanList(scans);
}

std::vector<std::string> NoteFittedScansWritten() {
  FittedScansOfThisRun& scans = ThisRunsFittedScans;
  std::vector<std::string> notWritten;
  scans.written.clear();
  for (std::size_t k = 0; k < scans.names.size(); ++k) {
    WrittenFileIdentity id;
    id.name = scans.names[k];
    const fs::path path = fs::path(scans.folder) / id.name;
    struct stat info {};
    // A file of this run is a new one: every file is written into a fresh
    // temporary and renamed over the name, so the inode changes.
    const bool fresh = LstatThroughClaim(path, info) == 0 &&
                       std::make_pair(info.st_dev, info.st_ino) != scans.before[k];
    if (fresh && IdentifyOwnFile(path, id).empty())
      scans.written.push_back(id);
    else
      notWritten.push_back(path.string());
  }
  // With nothing written the list would read as one written before its
  // scans: it names none then.
  if (scans.written.empty()) scans.names.clear();
  WriteFittedScanList(scans);
  return notWritten;
}

std::string SyncBatchResultFiles(const CIniCustomPars& pars) {
  const fs::path folder = pars.OutputResultsDirectory;
  std::vector<std::string> names = BatchResultFileNames();
  std::erase(names, std::string(BatchReportFileName));
  if (!ThisRunsFittedScans.folder.empty()) {
    for (const WrittenFileIdentity& e : ThisRunsFittedScans.written) names.push_back(e.name);
    names.emplace_back(BatchFittedScanListName);
  }
  for (const std::string& name : names) {
    const std::string path = (folder / name).string();
    if (const std::string why = SyncFile(path, false); !why.empty()) return path + " (" + why + ")";
  }
  return {};
}

std::string SyncFolderOf(const std::string& path) {
  // The claimed folder is brought to the disk through its own descriptor.
  if (const platform::FileAt at = platform::ReachFile(path); at.folder != AT_FDCWD)
    return ::fsync(at.folder) == 0 || errno == EINVAL ? std::string() : std::strerror(errno);
  const fs::path p = path;
  const std::string folder = p.has_parent_path() ? p.parent_path().string() : std::string(".");
  return SyncFile(folder, true);
}

platform::ReplacingFile* FlagFileMadeAtTheClaim() {
  return BatchOutputFolderClaimed() && FlagAtTheClaim ? &FlagAtTheClaim : nullptr;
}

std::size_t FlagFileRoom(const CIniCustomPars& pars) {
  // The handshake, the words around them, the report's path and a reason
  // that names a path or two of the run's files.
  const std::size_t handshake = pars.HandshakeLength >= 1 ? pars.HandshakeText.size() : 32;
  const std::size_t report = pars.OutputResultsDirectory.size() + 32;
  return handshake + report + 3 * (BatchPlacingPathLength + 96) + 1024;
}
