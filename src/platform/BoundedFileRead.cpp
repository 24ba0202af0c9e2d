/*
 * Loads a whole file into memory under a size limit and puts failures into words.
 * ReadBoundedRegularFile opens, checks and reads through one descriptor; ReadSettingsFile calls it
 * with the settings bound and turns a failure into silence or a single message built from
 * FileReadProblem.
 */
#include "platform/BoundedFileRead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <set>

#include "platform/ReplacingFile.h"

namespace {

// Closes the descriptor on every way out.
struct OwnedDescriptor {
  int fd;
  ~OwnedDescriptor() {
    if (fd >= 0) ::close(fd);
  }
};

std::string ReadBoundText(std::size_t bytes) {
  // Picks a larger unit only when it divides exactly, so the bound is never rounded: 1048576 gives
  // "1 MB", 1536 stays "1536 bytes".
  if (bytes >= (std::size_t{1} << 20) && bytes % (std::size_t{1} << 20) == 0)
    return std::to_string(bytes >> 20) + " MB";
  if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes >> 10) + " kB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace

FileReadResult ReadBoundedRegularFile(const std::string& path, std::size_t maxBytes,
                                      std::string& text) {
  // Non-blocking, so that opening a FIFO with no writer returns at once; the
  // type test below then refuses it.
  OwnedDescriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  if (file.fd < 0) return errno == EISDIR ? FileReadResult::NotRegular : FileReadResult::CannotOpen;
  struct stat info {};
  // Asks the open descriptor, not the path, so the checks hold for the file being read even if the
  // name is replaced meanwhile.
  if (::fstat(file.fd, &info) != 0) return FileReadResult::ReadFailed;
  if (!S_ISREG(info.st_mode)) return FileReadResult::NotRegular;
  if (info.st_size < 0 || static_cast<unsigned long long>(info.st_size) > maxBytes)
    return FileReadResult::TooLarge;
  std::string content;
  content.resize(static_cast<std::size_t>(info.st_size));
  std::size_t done = 0;
  // A file that grows while it is read is still read only up to the bound.
  for (;;) {
    // A full buffer must grow before the next read, since a zero-length request returns 0 and
    // would pass for the end of the file. The one byte beyond maxBytes tells a file of exactly
    // maxBytes from a larger one.
    if (done == content.size()) {
      if (content.size() >= maxBytes + 1) return FileReadResult::TooLarge;
      content.resize(std::min(maxBytes + 1, content.size() + 4096));
    }
    const ssize_t n = ::read(file.fd, content.data() + done, content.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return FileReadResult::ReadFailed;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  if (done > maxBytes) return FileReadResult::TooLarge;
  content.resize(done);
  // The caller's text changes only here, so every failure leaves it as it was.
  text = std::move(content);
  return FileReadResult::Read;
}

std::string FileReadProblem(FileReadResult result, std::size_t maxBytes) {
  switch (result) {
    case FileReadResult::Read:
      return {};
    case FileReadResult::CannotOpen:
      return "it cannot be opened";
    case FileReadResult::NotRegular:
      return "it is not a regular file";
    case FileReadResult::TooLarge:
      return "it is larger than " + ReadBoundText(maxBytes);
    case FileReadResult::ReadFailed:
      break;
  }
  return "it could not be read";
}

bool ReadSettingsFile(const std::string& path, std::string& text) {
  const FileReadResult read = ReadBoundedRegularFile(path, kLargestSettingsFile, text);
  if (read == FileReadResult::Read) return true;
  struct stat info {};
  // lstat does not follow links, so a link whose target is gone still counts as present and is
  // reported.
  if (read == FileReadResult::CannotOpen && ::lstat(path.c_str(), &info) != 0 && errno == ENOENT)
    return false;
  // Said once: the files are read again by the commands that use them.
  static std::mutex named;
  static std::set<std::string> namedPaths;
  {
    const std::lock_guard<std::mutex> hold(named);
    // insert yields false for a path already named; the lock covers the set when threads read
    // settings at once.
    if (!namedPaths.insert(path).second) return false;
  }
  std::string why = FileReadProblem(read, kLargestSettingsFile);
  if (const std::string kind = platform::NonPlainFileKind(path); !kind.empty()) why += ": " + kind;
  const std::string line =
      "taluvo: the settings file " + path + " was skipped (" + why + "); defaults are used\n";
  std::fputs(line.c_str(), stderr);
  return false;
}
