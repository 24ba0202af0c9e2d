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
#include <vector>

namespace platform {

namespace {

namespace fs = std::filesystem;

// The temporaries open at a moment, for RemoveOpenTemporaries: a slot is
// claimed (1), filled, then published (2), so that a signal handler reads
// only whole paths. More files open at once than slots go unlisted.
struct TemporarySlot {
  std::atomic<int> state{0};
  char path[PATH_MAX] = {};
};
constexpr int kSlots = 16;
TemporarySlot Slots[kSlots];

int ListTemporary(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kSlots; ++i) {
    int expected = 0;
    if (!Slots[i].state.compare_exchange_strong(expected, 1)) continue;
    std::memcpy(Slots[i].path, path.c_str(), path.size() + 1);
    Slots[i].state.store(2, std::memory_order_release);
    return i;
  }
  return -1;
}

void UnlistTemporary(const std::string& path) {
  for (auto& slot : Slots)
    if (slot.state.load(std::memory_order_acquire) == 2 && path == slot.path) {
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

std::string KindOf(const struct stat& info, const std::string& path) {
  if (S_ISLNK(info.st_mode)) {
    std::error_code ec;
    const fs::path target = fs::read_symlink(path, ec);
    return "a symbolic link" + (ec ? std::string() : " (to " + target.string() + ")");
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

// The kept folder (its path with the links resolved, empty when none is
// kept) and the final names in it that may be replaced. Set and read on
// the thread that starts the writers, before they start.
struct KeptFolder {
  std::string folder;
  std::vector<std::string> owned;
};
KeptFolder Kept;
constexpr const char* kNotThisRunsFile = "a file stands under its name that this run did not write";

std::string ResolvedFolder(const fs::path& folder) {
  std::error_code ec;
  const fs::path resolved = fs::weakly_canonical(fs::absolute(folder, ec), ec);
  std::string text = ec ? folder.lexically_normal().string() : resolved.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// path lies in the kept folder under a name it does not own.
bool KeptName(const std::string& path) {
  if (Kept.folder.empty()) return false;
  const fs::path p = path;
  const std::string name = p.filename().string();
  if (name.starts_with(kPartialFilePrefix)) return false;
  if (ResolvedFolder(p.has_parent_path() ? p.parent_path() : fs::path(".")) != Kept.folder)
    return false;
  return std::find(Kept.owned.begin(), Kept.owned.end(), name) == Kept.owned.end();
}

// Renames from over to only where nothing stands under to: EEXIST when
// something does. A file system whose rename cannot refuse gets a second
// name and loses the first, which refuses as well.
bool RenameWithoutReplacing(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  ::unlink(from.c_str());
  return true;
}

}  // namespace

void KeepFilesIn(const std::string& folder) {
  Kept = KeptFolder{ResolvedFolder(folder), {}};
}

void OwnFileName(const std::string& path) {
  if (Kept.folder.empty()) return;
  const fs::path p = path;
  if (ResolvedFolder(p.has_parent_path() ? p.parent_path() : fs::path(".")) == Kept.folder)
    Kept.owned.push_back(p.filename().string());
}

void StopKeepingFiles() {
  Kept = KeptFolder{};
}

std::string KeptFileInTheWay(const std::string& path) {
  struct stat info {};
  if (!KeptName(path) || ::lstat(path.c_str(), &info) != 0) return {};
  return kNotThisRunsFile;
}

std::string NonPlainFileKind(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode)) return {};
  return KindOf(info, path);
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
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode)) return Fail(NotPlainWhy(KindOf(info, path)));
    if (std::string kept = KeptFileInTheWay(path); !kept.empty())
      return Fail(kept + ", and it is left as it is");
    // fopen would refuse it: a file made read-only stays as it is.
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
      return Fail(std::strerror(errno));
    keepMode_ = true;
    mode_ = info.st_mode & 0777u;
  } else if (errno != ENOENT) {
    return Fail(std::strerror(errno));
  }
  const fs::path p = path;
  const fs::path folder = p.has_parent_path() ? p.parent_path() : fs::path(".");
  const std::string name = p.filename().string();
  if (name.empty() || name == "." || name == "..") return Fail("it names a folder");
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary_ = (folder / TemporaryName(name)).string();
    fd = ::open(temporary_.c_str(),
                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    const int error = errno;
    temporary_.clear();
    return Fail(std::strerror(error));
  }
  ListTemporary(temporary_);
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
  if (::lstat(path_.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
    return Fail(NotPlainWhy(KindOf(info, path_)));
  if (KeptName(path_)) {
    if (!RenameWithoutReplacing(temporary_, path_))
      return Fail(errno == EEXIST ? std::string(kNotThisRunsFile) + ", and it is left as it is"
                                  : std::string(std::strerror(errno)));
  } else if (::rename(temporary_.c_str(), path_.c_str()) != 0) {
    return Fail(std::strerror(errno));
  }
  UnlistTemporary(temporary_);
  temporary_.clear();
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
    ::unlink(temporary_.c_str());
    UnlistTemporary(temporary_);
    temporary_.clear();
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
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
    return refuse(NotPlainWhy(KindOf(info, path)));
  const int fd = ::open(path.c_str(),
                        O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return refuse(std::strerror(errno));
  // And after: something else may have been put there meanwhile.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return refuse(NotPlainWhy(KindOf(info, path)));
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
    if (slot.state.load(std::memory_order_acquire) == 2) ::unlink(slot.path);
}

}  // namespace platform
