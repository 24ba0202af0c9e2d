#include "platform/ReplacingFile.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

namespace platform {

namespace {

namespace fs = std::filesystem;

// The temporaries open at a moment, for RemoveOpenTemporaries: a slot is
// claimed (1), filled, then published (2), so that a signal handler reads
// only whole paths. More files open at once than slots go unlisted.
struct TemporarySlot {
  std::atomic<int> state{0};
  int folder = AT_FDCWD;
  char path[PATH_MAX] = {};
};
constexpr int kSlots = 16;
TemporarySlot Slots[kSlots];

int ListTemporary(int folder, const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kSlots; ++i) {
    int expected = 0;
    if (!Slots[i].state.compare_exchange_strong(expected, 1)) continue;
    Slots[i].folder = folder;
    std::memcpy(Slots[i].path, path.c_str(), path.size() + 1);
    Slots[i].state.store(2, std::memory_order_release);
    return i;
  }
  return -1;
}

void UnlistTemporary(int folder, const std::string& path) {
  for (auto& slot : Slots)
    if (slot.state.load(std::memory_order_acquire) == 2 && folder == slot.folder &&
        path == slot.path) {
      slot.state.store(1);
      slot.path[0] = '\0';
      slot.state.store(0, std::memory_order_release);
      return;
    }
}

// Six letters that another account cannot foresee: a name it planted in
// advance is met only by chance, and then another is tried.
std::string RandomLetters() {
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char bytes[6] = {};
  if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    static std::atomic<unsigned long> counter{0};
    unsigned long long x = static_cast<unsigned long long>(
                               std::chrono::steady_clock::now().time_since_epoch().count()) ^
                           (static_cast<unsigned long long>(::getpid()) << 32) ^
                           (counter++ * 0x9E3779B97F4A7C15ull);
    for (auto& b : bytes) {
      b = static_cast<unsigned char>(x);
      x = x * 6364136223846793005ull + 1442695040888963407ull;
      x ^= x >> 29;
    }
  }
  std::string s;
  for (unsigned char b : bytes) s += kLetters[b % (sizeof kLetters - 1)];
  return s;
}

// The longest name a folder entry may have on the usual file systems.
constexpr std::size_t kNameMax = 255;

std::string TemporaryName(const std::string& finalName) {
  const std::string prefix = kPartialFilePrefix;
  const std::size_t room = kNameMax - prefix.size() - 7;
  return prefix + finalName.substr(0, room) + "-" + RandomLetters();
}

// Where a symbolic link leads, read through the folder it stands in; empty
// when it cannot be read.
std::string LinkTarget(int folder, const std::string& name) {
  char target[PATH_MAX];
  const ssize_t n = ::readlinkat(folder, name.c_str(), target, sizeof target);
  return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
}

std::string KindOf(const struct stat& info, const FileAt& at) {
  if (S_ISLNK(info.st_mode)) {
    const std::string target = LinkTarget(at.folder, at.name);
    return "a symbolic link" + (target.empty() ? std::string() : " (to " + target + ")");
  }
  return S_ISCHR(info.st_mode)    ? "a character device"
         : S_ISBLK(info.st_mode)  ? "a block device"
         : S_ISFIFO(info.st_mode) ? "a FIFO (named pipe)"
         : S_ISSOCK(info.st_mode) ? "a socket"
         : S_ISDIR(info.st_mode)  ? "a folder"
                                  : "not a plain file";
}

// The refusal's words for what stands under a name.
std::string NotPlainWhy(const std::string& kind) {
  if (kind.starts_with("a symbolic link"))
    return "it is " + kind + ", which is neither followed nor replaced";
  return "it is " + kind + ", not a plain file, and is left as it is";
}

// The kept folder: its path as the claim named and opened it (without
// trailing slashes), the descriptor opened on it then, through which every
// name of it is reached, whatever its path leads to later, and its device
// and inode; the working folder the claim resolved a relative path from;
// the final names in it that may be replaced; and for each path a name was
// given by, whether it lay in the folder when it was given (resolved then,
// so that a link on its way that is changed later moves no file of the
// run). Set and read on the thread that starts the writers, before they
// start; a writer holds the descriptor while it writes, so that it stays
// open for it however the keeping ends.
struct KeptFolder {
  bool kept = false;
  std::string given;
  std::shared_ptr<const int> descriptor;
  std::shared_ptr<const int> working;
  dev_t device = 0;
  ino_t inode = 0;
  std::vector<std::string> owned;
  std::map<std::string, bool> placed;
};
KeptFolder Kept;
constexpr const char* kNotThisRunsFile = "a file stands under its name that this run did not write";

std::string WithoutTrailingSlash(std::string text) {
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

std::shared_ptr<const int> HeldDescriptor(int fd) {
  return std::shared_ptr<const int>(new int(fd), [](const int* held) {
    ::close(*held);
    delete held;
  });
}

// The folder a relative path of the kept folder's run is resolved from.
int WorkingFolder() {
  return Kept.working ? *Kept.working : AT_FDCWD;
}

fs::path FolderPart(const fs::path& p) {
  return p.has_parent_path() ? p.parent_path() : fs::path(".");
}

// path names a file of the kept folder: as it was resolved when its name
// was given (OwnFileName); else its folder part is the folder's path as the
// claim opened it, or the system resolves it to the folder kept (device and
// inode). How a path is spelt otherwise decides nothing: "x/link/.." is
// the folder the link's parent is, not "x".
bool InKeptFolder(const fs::path& p) {
  if (!Kept.kept) return false;
  if (const auto found = Kept.placed.find(p.string()); found != Kept.placed.end())
    return found->second;
  const std::string folder = WithoutTrailingSlash(FolderPart(p).string());
  if (folder == Kept.given) return true;
  struct stat info {};
  return ::fstatat(WorkingFolder(), folder.c_str(), &info, 0) == 0 && S_ISDIR(info.st_mode) &&
         info.st_dev == Kept.device && info.st_ino == Kept.inode;
}

// path lies in the kept folder under a name it does not own.
bool KeptName(const std::string& path) {
  const fs::path p = path;
  const std::string name = p.filename().string();
  if (name.starts_with(kPartialFilePrefix) || !InKeptFolder(p)) return false;
  return std::find(Kept.owned.begin(), Kept.owned.end(), name) == Kept.owned.end();
}

// Renames from over to, both names of one folder, only where nothing
// stands under to: EEXIST when something does. A file system whose rename
// cannot refuse gets a second name and loses the first, which refuses as
// well.
bool RenameWithoutReplacing(int folder, const std::string& from, const std::string& to) {
  if (::renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
  if (::linkat(folder, from.c_str(), folder, to.c_str(), 0) != 0) return false;
  ::unlinkat(folder, from.c_str(), 0);
  return true;
}

// What stands at the kept folder's path now that it leads elsewhere, in
// words, resolved as the claim resolved it.
std::string WhatStandsAtTheKeptPath() {
  struct stat info {};
  const FileAt at{WorkingFolder(), Kept.given, {}};
  if (::fstatat(at.folder, at.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT || errno == ENOTDIR
               ? "nothing stands at its path now"
               : std::string("its path cannot be followed now (") + std::strerror(errno) + ")";
  if (S_ISREG(info.st_mode)) return "a file stands at its path now";
  if (S_ISDIR(info.st_mode)) return "another folder stands at its path now";
  return KindOf(info, at) + " stands at its path now";
}

}  // namespace

FileAt ReachFile(const std::string& path) {
  const fs::path p = path;
  if (Kept.descriptor && !path.empty() && InKeptFolder(p))
    return FileAt{*Kept.descriptor, p.filename().string(), Kept.descriptor};
  return FileAt{AT_FDCWD, path, {}};
}

void KeepFilesIn(const std::string& folder, int descriptor) {
  Kept = KeptFolder{};
  Kept.kept = true;
  Kept.given = WithoutTrailingSlash(folder);
  if (descriptor >= 0) Kept.descriptor = HeldDescriptor(descriptor);
  // A relative path goes on being resolved from the working folder of the
  // claim.
  if (const int working = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC); working >= 0)
    Kept.working = HeldDescriptor(working);
  struct stat info {};
  const bool known = descriptor >= 0
                         ? ::fstat(descriptor, &info) == 0
                         : ::fstatat(WorkingFolder(), Kept.given.c_str(), &info, 0) == 0;
  if (known) {
    Kept.device = info.st_dev;
    Kept.inode = info.st_ino;
  }
}

void OwnFileName(const std::string& path) {
  const fs::path p = path;
  const bool inside = InKeptFolder(p);
  Kept.placed.emplace(path, inside);
  if (inside) Kept.owned.push_back(p.filename().string());
}

void StopKeepingFiles() {
  Kept = KeptFolder{};
}

std::string KeptFolderMoved() {
  if (!Kept.descriptor) return {};
  struct stat kept {};
  struct stat now {};
  if (::fstat(*Kept.descriptor, &kept) != 0) return {};
  if (::fstatat(WorkingFolder(), Kept.given.c_str(), &now, 0) == 0 && S_ISDIR(now.st_mode) &&
      now.st_dev == kept.st_dev && now.st_ino == kept.st_ino)
    return {};
  // Where the folder is now, as the system knows its descriptor.
  char where[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(*Kept.descriptor);
  const ssize_t n = ::readlink(link.c_str(), where, sizeof where);
  const std::string at = n > 0 ? std::string(where, static_cast<std::size_t>(n)) : std::string();
  const std::string keptNow = kept.st_nlink == 0 || at.ends_with(" (deleted)")
                                  ? "the folder itself was removed"
                              : at.empty() ? std::string()
                                           : "the folder itself is now at " + at;
  return WhatStandsAtTheKeptPath() + (keptNow.empty() ? "" : "; " + keptNow);
}

std::string KeptFileInTheWay(const std::string& path) {
  struct stat info {};
  if (!KeptName(path)) return {};
  const FileAt at = ReachFile(path);
  if (::fstatat(at.folder, at.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return {};
  return kNotThisRunsFile;
}

std::string NonPlainFileKind(const std::string& path) {
  struct stat info {};
  const FileAt at = ReachFile(path);
  if (::fstatat(at.folder, at.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
      S_ISREG(info.st_mode))
    return {};
  return KindOf(info, at);
}

ReplacingFile::~ReplacingFile() {
  Abandon();
}

bool ReplacingFile::Fail(std::string why) {
  if (why_.empty() || !failed_) why_ = std::move(why);
  failed_ = true;
  Abandon();
  return false;
}

bool ReplacingFile::Open(const std::string& path, bool sync) {
  Abandon();
  path_ = path;
  sync_ = sync;
  why_.clear();
  failed_ = finished_ = keepMode_ = false;
  if (path.empty()) return Fail("no file name");
  // A file of the kept folder is reached through the folder itself.
  at_ = ReachFile(path);
  const char* final = at_.name.c_str();
  struct stat info {};
  if (::fstatat(at_.folder, final, &info, AT_SYMLINK_NOFOLLOW) == 0) {
    if (!S_ISREG(info.st_mode)) return Fail(NotPlainWhy(KindOf(info, at_)));
    if (std::string kept = KeptFileInTheWay(path); !kept.empty())
      return Fail(kept + ", and it is left as it is");
    // fopen would refuse it: a file made read-only stays as it is.
    if (::faccessat(at_.folder, final, W_OK, AT_EACCESS) != 0) return Fail(std::strerror(errno));
    keepMode_ = true;
    mode_ = info.st_mode & 0777u;
  } else if (errno != ENOENT) {
    return Fail(std::strerror(errno));
  }
  const fs::path p = path;
  const fs::path folder = p.has_parent_path() ? p.parent_path() : fs::path(".");
  const std::string name = p.filename().string();
  if (name.empty() || name == "." || name == "..") return Fail("it names a folder");
  const bool throughFolder = at_.folder != AT_FDCWD;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    const std::string temporaryName = TemporaryName(name);
    temporary_ = (folder / temporaryName).string();
    temporaryAt_ = throughFolder ? temporaryName : temporary_;
    fd = ::openat(at_.folder, temporaryAt_.c_str(),
                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    const int error = errno;
    temporary_.clear();
    temporaryAt_.clear();
    return Fail(std::strerror(error));
  }
  ListTemporary(at_.folder, temporaryAt_);
  if (keepMode_ && ::fchmod(fd, mode_) != 0) {
    // The file is written all the same, with the mode a new file gets.
  }
  stream_ = ::fdopen(fd, "w");
  if (stream_ == nullptr) {
    const int error = errno;
    ::close(fd);
    return Fail(std::strerror(error));
  }
  return true;
}

bool ReplacingFile::Write(std::string_view text) {
  if (stream_ == nullptr) return false;
  if (std::fwrite(text.data(), 1, text.size(), stream_) == text.size()) return true;
  if (why_.empty()) why_ = std::strerror(errno);
  failed_ = true;
  return false;
}

bool ReplacingFile::Finish() {
  if (finished_) return !failed_;
  if (stream_ == nullptr) return false;
  std::FILE* f = stream_;
  stream_ = nullptr;
  // Buffered bytes meet a full disk only at the flush or, on some file
  // systems, only at the sync.
  bool written = std::fflush(f) == 0 && std::ferror(f) == 0;
  int error = written ? 0 : errno;
  if (written && sync_ && ::fsync(::fileno(f)) != 0) {
    written = false;
    error = errno;
  }
  if (std::fclose(f) != 0 && written) {
    written = false;
    error = errno;
  }
  finished_ = true;
  if (!written || failed_)
    return Fail(why_.empty() ? std::strerror(error != 0 ? error : EIO) : why_);
  return true;
}

bool ReplacingFile::PutInPlace() {
  if (!finished_ || failed_ || temporary_.empty()) return Fail(why_.empty() ? "not written" : why_);
  // Something else may have been put under the final name meanwhile: it is
  // left as it is.
  struct stat info {};
  const char* final = at_.name.c_str();
  if (::fstatat(at_.folder, final, &info, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(info.st_mode))
    return Fail(NotPlainWhy(KindOf(info, at_)));
  if (KeptName(path_)) {
    if (!RenameWithoutReplacing(at_.folder, temporaryAt_, at_.name))
      return Fail(errno == EEXIST ? std::string(kNotThisRunsFile) + ", and it is left as it is"
                                  : std::string(std::strerror(errno)));
  } else if (::renameat(at_.folder, temporaryAt_.c_str(), at_.folder, final) != 0) {
    return Fail(std::strerror(errno));
  }
  UnlistTemporary(at_.folder, temporaryAt_);
  temporary_.clear();
  temporaryAt_.clear();
  return true;
}

bool ReplacingFile::DateNow() {
  return !temporaryAt_.empty() &&
         ::utimensat(at_.folder, temporaryAt_.c_str(), nullptr, AT_SYMLINK_NOFOLLOW) == 0;
}

bool ReplacingFile::Reserve(std::size_t bytes) {
  return stream_ != nullptr && bytes > 0 &&
         ::fallocate(::fileno(stream_), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes)) == 0;
}

bool WriteOverFromStart(int fd, std::string_view text, std::size_t& done) {
  bool written = true;
  done = 0;
  while (written && done < text.size()) {
    const ssize_t n =
        ::pwrite(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    written = n > 0;
    if (written) done += static_cast<std::size_t>(n);
  }
  return written && ::ftruncate(fd, static_cast<off_t>(text.size())) == 0;
}

bool ReplacingFile::Rewrite(std::string_view text) {
  if (!finished_ || failed_ || temporaryAt_.empty())
    return Fail(why_.empty() ? "not written" : why_);
  const int fd =
      ::openat(at_.folder, temporaryAt_.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Fail(std::strerror(errno));
  std::size_t done = 0;
  bool written = WriteOverFromStart(fd, text, done);
  written = written && (!sync_ || ::fsync(fd) == 0);
  const int error = errno;
  written = ::close(fd) == 0 && written;
  if (!written) return Fail(std::strerror(error != 0 ? error : EIO));
  return true;
}

bool ReplacingFile::Commit() {
  return Finish() && PutInPlace();
}

void ReplacingFile::SetMode(unsigned mode) {
  if (stream_ != nullptr && ::fchmod(::fileno(stream_), mode & 0777u) != 0) {
    // The file is written all the same, with the mode Open gave it.
  }
}

void ReplacingFile::Abandon() {
  if (stream_ != nullptr) {
    std::fclose(stream_);
    stream_ = nullptr;
  }
  if (!temporary_.empty()) {
    ::unlinkat(at_.folder, temporaryAt_.c_str(), 0);
    UnlistTemporary(at_.folder, temporaryAt_);
    temporary_.clear();
    temporaryAt_.clear();
  }
}

bool WriteFileReplacing(const std::string& path, std::string_view text, bool sync,
                        std::string* why) {
  ReplacingFile file;
  const bool written = file.Open(path, sync) && file.Write(text) && file.Commit();
  if (!written && why != nullptr) *why = file.Why();
  return written;
}

bool CopyFileReplacing(const std::string& from, const std::string& to, std::string* why) {
  auto fail = [why](std::string text) {
    if (why != nullptr) *why = std::move(text);
    return false;
  };
  const int in = ::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (in < 0) return fail(from + ": " + std::strerror(errno));
  struct stat info {};
  if (::fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(in);
    return fail(from + ": not a plain file");
  }
  ReplacingFile file(to);
  file.SetMode(info.st_mode);
  bool copied = static_cast<bool>(file);
  char buffer[1 << 14];
  while (copied) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      copied = n == 0;
      if (!copied) file.Abandon();
      break;
    }
    copied = file.Write(std::string_view(buffer, static_cast<std::size_t>(n)));
  }
  const int readError = errno;
  ::close(in);
  if (copied && file.Commit()) return true;
  return fail(file.Why().empty() ? from + ": " + std::strerror(readError) : file.Why());
}

std::FILE* OpenPlainFileForAppend(const std::string& path, std::string* why) {
  auto refuse = [why](std::string text) -> std::FILE* {
    if (why != nullptr) *why = std::move(text);
    return nullptr;
  };
  // Looked at before it is opened: opening a device may already act on it.
  const FileAt at = ReachFile(path);
  struct stat info {};
  if (::fstatat(at.folder, at.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
      !S_ISREG(info.st_mode))
    return refuse(NotPlainWhy(KindOf(info, at)));
  const int fd =
      ::openat(at.folder, at.name.c_str(),
               O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return refuse(std::strerror(errno));
  // And after: something else may have been put there meanwhile.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return refuse(NotPlainWhy(KindOf(info, at)));
  }
  std::FILE* f = ::fdopen(fd, "a");
  if (f == nullptr) {
    const int error = errno;
    ::close(fd);
    return refuse(std::strerror(error));
  }
  return f;
}

bool AppendToLog(const std::string& path, std::string_view text, bool startAnew, std::string* why) {
  std::FILE* f = OpenPlainFileForAppend(path, why);
  if (f == nullptr) return false;
  bool written = !startAnew || ::ftruncate(::fileno(f), 0) == 0;
  written = written && std::fwrite(text.data(), 1, text.size(), f) == text.size();
  written = std::fflush(f) == 0 && written;
  if (!written && why != nullptr) *why = std::strerror(errno);
  return std::fclose(f) == 0 && written;
}

void RemoveOpenTemporaries() {
  for (auto& slot : Slots)
    if (slot.state.load(std::memory_order_acquire) == 2) ::unlinkat(slot.folder, slot.path, 0);
}

}  // namespace platform
