// The checks of the installation folder at start. Every path is formed even
// when a check fails: a read-only installation folder (no "temp" folder, no
// "taluvo.ini") still holds the data tables and sounds the program reads.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <pwd.h>
#include <unistd.h>

#include "state/ProgramPaths.h"
#include "app/start/ProgramStart.h"
#include "platform/Platform.h"
#include "platform/FilePresence.h"
#include "ui/Boxes.h"
#include "platform/ReplacingFile.h"

namespace {

void ShowStartError(const std::string& text) {
  platform::BoxRequest box;
  box.text = text;
  box.caption = "ERROR";
  box.buttons = platform::BoxButtons::Ok;
  platform::Current().ShowMessageBox(box);
}

// A first start writes the installation folder as the last data folder, so
// that the first file dialog opens there.
void CreateLastDataFolderFile(const std::string& path, const std::string& folder) {
  // A file there, readable or not, is the user's: never replaced.
  if (platform::PresenceOfFile(path).Present()) return;
  platform::WriteFileReplacing(path, folder);
}

}  // namespace

void InitInstallPaths() {
  const ProgramPathsRecord& paths = ProgramPaths;
  // The sibling analysis program is a separate installation here, not a
  // part of ours: its absence is said when the user asks to start it
  // (the data export), not in a box at every start.

  std::string tempFolder = paths.TempFolder;
  if (tempFolder.size() > 1 && tempFolder.back() == '/') tempFolder.pop_back();
  std::error_code ec;
  if (!std::filesystem::is_directory(tempFolder, ec) &&
      !std::filesystem::create_directory(tempFolder, ec))
    ShowStartError("could not create " + tempFolder);

  // An installed program's folder holds programs, not data: its first file
  // dialog opens in the user's home folder instead.
  const bool installed = paths.DataFolder != paths.InstallationFolder;
  CreateLastDataFolderFile(paths.LastDataFolderFile,
                           installed ? UserHomeFolder() : paths.InstallationFolder);
}

bool WrittenFilesInUserFolders = false;

namespace {

// An environment variable that names an absolute folder, with '/' at its
// end; empty otherwise (the base directory rules ignore relative paths).
std::string FolderFromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return {};
  std::string folder = value;
  if (folder.back() != '/') folder += '/';
  return folder;
}

// The account's home folder, with '/' at its end: $HOME when it names an
// absolute folder, else the home the password database gives the account
// (a service or a cron job may start the program without HOME). Empty when
// neither names one: the shared /tmp is no home, since every account there
// could read and replace the files.
std::string HomeFolder() {
  if (std::string home = FolderFromEnvironment("HOME"); !home.empty()) return home;
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
      found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] != '/')
    return {};
  std::string home = found->pw_dir;
  if (home.back() != '/') home += '/';
  return home;
}

// The folder of a run that has no home to keep its files in: made private
// to the account (mode 0700, under $TMPDIR or /tmp) and removed when the
// program ends, so nothing of it is kept and no other account can reach it.
std::string PrivateFolder;

void RemovePrivateFolder() {
  std::error_code ec;
  if (!PrivateFolder.empty()) std::filesystem::remove_all(PrivateFolder, ec);
}

std::string PrivateSessionFolder() {
  if (!PrivateFolder.empty()) return PrivateFolder;
  std::string base = FolderFromEnvironment("TMPDIR");
  if (base.empty()) base = "/tmp/";
  std::string pattern = base + "taluvo-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) return {};
  PrivateFolder = pattern + "/";
  std::atexit(RemovePrivateFolder);
  return PrivateFolder;
}

}  // namespace

std::string UserHomeFolder() {
  // Only where a file dialog starts: an account without a home starts at the root.
  const std::string home = HomeFolder();
  return home.empty() ? std::string("/") : home;
}

std::string UserConfigFolder() {
  const std::string base = FolderFromEnvironment("XDG_CONFIG_HOME");
  if (!base.empty()) return base + "taluvo/";
  const std::string home = HomeFolder();
  return home.empty() ? std::string() : home + ".config/taluvo/";
}

std::string UserTempFolder() {
  if (const std::string runtime = FolderFromEnvironment("XDG_RUNTIME_DIR"); !runtime.empty())
    return runtime + "taluvo/";
  if (const std::string cache = FolderFromEnvironment("XDG_CACHE_HOME"); !cache.empty())
    return cache + "taluvo/temp/";
  const std::string home = HomeFolder();
  return home.empty() ? std::string() : home + ".cache/taluvo/temp/";
}

void MoveWrittenFilesToUserFolders() {
  std::string config = UserConfigFolder();
  std::string temp = UserTempFolder();
  if (config.empty() || temp.empty()) {
    // Without a private folder the files stay where the start put them,
    // beside the program.
    const std::string session = PrivateSessionFolder();
    if (config.empty())
      std::fprintf(stderr,
                   "taluvo: no home folder (HOME is not set and the account has none in the "
                   "password database) and no XDG_CONFIG_HOME: settings are not kept after this "
                   "run (until it ends they are in %s)\n",
                   session.empty() ? "the program's folder" : session.c_str());
    if (session.empty()) return;
    if (config.empty()) config = session + "config/";
    if (temp.empty()) temp = session + "temp/";
  }
  std::error_code ec;
  // A runtime folder that the session did not make is made as the session
  // would have: private to the account. Other programs started from this one
  // (the toolkit among them) refuse a runtime folder that others may read.
  if (const std::string runtime = FolderFromEnvironment("XDG_RUNTIME_DIR");
      !runtime.empty() && !std::filesystem::exists(runtime, ec) &&
      std::filesystem::create_directories(runtime, ec))
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, ec);
  std::filesystem::create_directories(config, ec);
  std::filesystem::create_directories(temp, ec);
  UseUserFolders(config, temp);
}
