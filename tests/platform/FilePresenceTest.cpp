// Whether a file stands under a name: only nothing at the name itself is
// absent; what stands there and cannot be read says why.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/FilePresence.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using platform::FileState;

TEST(FilePresence, TellsNothingThereFromWhatCannotBeRead) {
  ScratchFolder scratch;
  const fs::path folder = scratch.path();
  const struct {
    const char* what;
    std::function<std::string()> make;  // the name to look at
    FileState state;
    std::string why;
    bool cannotAsRoot = false;  // root reads it all the same
  } cases[] = {
      {"nothing", [&] { return (folder / "none.txt").string(); }, FileState::Absent, ""},
      {"a plain file", [&] { return scratch.Write("plain.txt", "x"); }, FileState::Readable, ""},
      {"a link to a plain file",
       [&] {
         fs::create_symlink(folder / "plain.txt", folder / "to-plain");
         return (folder / "to-plain").string();
       },
       FileState::Readable, ""},
      {"a file below a plain file", [&] { return (folder / "plain.txt" / "x").string(); },
       FileState::Absent, ""},
      {"a file of mode 000",
       [&] {
         const std::string path = scratch.Write("closed.txt", "x");
         fs::permissions(path, fs::perms::none);
         return path;
       },
       FileState::Unreadable, "Permission denied", true},
      {"a link that leads nowhere",
       [&] {
         fs::create_symlink(folder / "gone.txt", folder / "dangling");
         return (folder / "dangling").string();
       },
       FileState::Unreadable,
       "a symbolic link (to " + (folder / "gone.txt").string() + ") that leads nowhere"},
      {"a link to itself",
       [&] {
         fs::create_symlink(folder / "self", folder / "self");
         return (folder / "self").string();
       },
       FileState::Unreadable, "Too many levels of symbolic links"},
      {"a file behind a link loop", [&] { return (folder / "self" / "x").string(); },
       FileState::Unreadable, "Too many levels of symbolic links"},
      {"a FIFO",
       [&] {
         ::mkfifo((folder / "fifo").c_str(), 0600);
         return (folder / "fifo").string();
       },
       FileState::Unreadable, "a FIFO (named pipe), not a regular file"},
      {"a folder",
       [&] {
         fs::create_directory(folder / "sub");
         return (folder / "sub").string();
       },
       FileState::Unreadable, "a folder, not a regular file"},
      {"a device", [] { return std::string("/dev/null"); }, FileState::Unreadable,
       "a character device, not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = c.make();
    if (c.cannotAsRoot && ::geteuid() == 0) continue;
    const platform::FilePresence presence = platform::PresenceOfFile(path);
    EXPECT_EQ(presence.state, c.state);
    EXPECT_EQ(presence.why, c.why);
    EXPECT_EQ(presence.Present(), c.state != FileState::Absent);
  }
}

}  // namespace
