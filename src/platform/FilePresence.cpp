#include "platform/FilePresence.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace platform {

namespace {

// What a link names, as it stands (empty when it cannot be read).
std::string TargetOfLink(const std::string& path) {
  std::vector<char> buffer(4096);
  const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) return {};
  return std::string(buffer.data(), static_cast<std::size_t>(n));
}

// What stands under a name that is no regular file.
std::string KindNotRegular(mode_t mode) {
  return S_ISDIR(mode)    ? "a folder"
         : S_ISFIFO(mode) ? "a FIFO (named pipe)"
         : S_ISCHR(mode)  ? "a character device"
         : S_ISBLK(mode)  ? "a block device"
         : S_ISSOCK(mode) ? "a socket"
                          : "not a regular file";
}

FilePresence Unreadable(std::string why, int error) {
  return {FileState::Unreadable, std::move(why), error};
}

}  // namespace

FilePresence PresenceOfFile(const std::string& path) {
  if (path.empty()) return {};
  struct stat name {};
  if (::lstat(path.c_str(), &name) != 0) {
    // Only a name that is not there is absent; a folder on the way that
    // may not be searched, or a loop of links before it, hides a file that
    // may well be there.
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) return {};
    return Unreadable(std::strerror(error), error);
  }
  struct stat target = name;
  if (S_ISLNK(name.st_mode) && ::stat(path.c_str(), &target) != 0) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) {
      const std::string to = TargetOfLink(path);
      return Unreadable("a symbolic link" + (to.empty() ? std::string() : " (to " + to + ")") +
                            " that leads nowhere",
                        error);
    }
    return Unreadable(std::strerror(error), error);
  }
  // Never opened: a device may act on an open, a FIFO is no file to read.
  if (!S_ISREG(target.st_mode))
    return Unreadable(KindNotRegular(target.st_mode) + ", not a regular file", 0);
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    return Unreadable(std::strerror(error), error);
  }
  ::close(fd);
  return {FileState::Readable, {}, 0};
}

}  // namespace platform
