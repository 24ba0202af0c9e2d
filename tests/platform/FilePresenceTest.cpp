// Whether a file stands under a name: only nothing at the name itself is
// absent; what stands there and cannot be read says why.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/FilePresence.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using platform::FileState;

struct PresenceRow {
  const char* name;
  std::function<std::string(const fs::path& folder)> make;  // the name to look at
  FileState state;
  std::function<std::string(const fs::path& folder)> why;
  bool cannotAsRoot = false;  // root reads and searches it all the same
};

void PrintTo(const PresenceRow& row, std::ostream* out) {
  *out << row.name;
}

std::string Nothing(const fs::path&) {
  return {};
}

std::string Plain(const fs::path& folder) {
  std::ofstream(folder / "plain.txt") << "x";
  return (folder / "plain.txt").string();
}

std::vector<PresenceRow> PresenceRows() {
  return {
      {"Nothing", [](const fs::path& f) { return (f / "none.txt").string(); }, FileState::Absent,
       Nothing},
      {"PlainFile", Plain, FileState::Readable, Nothing},
      {"LinkToAPlainFile",
       [](const fs::path& f) {
         Plain(f);
         fs::create_symlink(f / "plain.txt", f / "to-plain");
         return (f / "to-plain").string();
       },
       FileState::Readable, Nothing},
      {"FileBelowAPlainFile",
       [](const fs::path& f) {
         Plain(f);
         return (f / "plain.txt" / "x").string();
       },
       FileState::Absent, Nothing},
      {"FileOfMode000",
       [](const fs::path& f) {
         const std::string path = Plain(f);
         fs::permissions(path, fs::perms::none);
         return path;
       },
       FileState::Unreadable, [](const fs::path&) { return std::string("Permission denied"); },
       true},
      // The name may well be there: a folder that may not be searched hides
      // it, and taking it for absent would go on without the file.
      {"NameInAFolderThatMayNotBeSearched",
       [](const fs::path& f) {
         fs::create_directory(f / "closed");
         std::ofstream(f / "closed" / "course.txt") << "x";
         fs::permissions(f / "closed", fs::perms::owner_read | fs::perms::owner_write);
         return (f / "closed" / "course.txt").string();
       },
       FileState::Unreadable, [](const fs::path&) { return std::string("Permission denied"); },
       true},
      {"LinkThatLeadsNowhere",
       [](const fs::path& f) {
         fs::create_symlink(f / "gone.txt", f / "dangling");
         return (f / "dangling").string();
       },
       FileState::Unreadable,
       [](const fs::path& f) {
         return "a symbolic link (to " + (f / "gone.txt").string() + ") that leads nowhere";
       }},
      {"LinkToItself",
       [](const fs::path& f) {
         fs::create_symlink(f / "self", f / "self");
         return (f / "self").string();
       },
       FileState::Unreadable,
       [](const fs::path&) { return std::string("Too many levels of symbolic links"); }},
      {"FileBehindALinkLoop",
       [](const fs::path& f) {
         fs::create_symlink(f / "self", f / "self");
         return (f / "self" / "x").string();
       },
       FileState::Unreadable,
       [](const fs::path&) { return std::string("Too many levels of symbolic links"); }},
      {"Fifo",
       [](const fs::path& f) {
         ::mkfifo((f / "fifo").c_str(), 0600);
         return (f / "fifo").string();
       },
       FileState::Unreadable,
       [](const fs::path&) { return std::string("a FIFO (named pipe), not a regular file"); }},
      {"Folder",
       [](const fs::path& f) {
         fs::create_directory(f / "sub");
         return (f / "sub").string();
       },
       FileState::Unreadable,
       [](const fs::path&) { return std::string("a folder, not a regular file"); }},
      {"Device", [](const fs::path&) { return std::string("/dev/null"); }, FileState::Unreadable,
       [](const fs::path&) { return std::string("a character device, not a regular file"); }},
  };
}

class FilePresence : public testing::TestWithParam<PresenceRow> {};

TEST_P(FilePresence, TellsNothingThereFromWhatCannotBeRead) {
  const PresenceRow& row = GetParam();
  // Skipped, not passed over: the run as root is told, and runs the rows
  // that only another account can.
  if (row.cannotAsRoot && ::geteuid() == 0) GTEST_SKIP() << "root reads and searches everything";
  ScratchFolder scratch;
  const fs::path folder = scratch.path();
  const std::string path = row.make(folder);
  const platform::FilePresence presence = platform::PresenceOfFile(path);
  // The scratch folder is removed whole only once its folders may be
  // searched again.
  std::error_code ec;
  fs::permissions(folder / "closed", fs::perms::owner_all, ec);
  EXPECT_EQ(presence.state, row.state);
  EXPECT_EQ(presence.why, row.why(folder));
  EXPECT_EQ(presence.Present(), row.state != FileState::Absent);
}

INSTANTIATE_TEST_SUITE_P(Names, FilePresence, testing::ValuesIn(PresenceRows()),
                         [](const testing::TestParamInfo<PresenceRow>& row) {
                           return std::string(row.param.name);
                         });

}  // namespace
