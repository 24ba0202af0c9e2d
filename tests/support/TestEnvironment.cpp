#include "support/TestEnvironment.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

namespace {

// Names the run folder in the environment of everything the run starts.
constexpr const char* kRunFolderVariable = "TALUVO_TEST_RUN_FOLDER";

bool MakeFolder(const std::string& path, mode_t mode) {
  // chmod after mkdir: the umask must not narrow the mode asked for.
  return ::mkdir(path.c_str(), mode) == 0 && ::chmod(path.c_str(), mode) == 0;
}

// A file a test names by a relative path (a report the program writes
// beside its installation when no folder was set, say) lands in the run
// folder, not in the build folder that the tests of every run share.
void WorkInside(const std::string& runFolder) {
  std::error_code failed;
  std::filesystem::current_path(runFolder + "/work", failed);
  if (failed)
    std::fprintf(stderr,
                 "the tests cannot work inside %s/work (%s); they write where they started\n",
                 runFolder.c_str(), failed.message().c_str());
}

}  // namespace

RunFolder::RunFolder() {
  if (const char* inherited = std::getenv(kRunFolderVariable);
      inherited != nullptr && std::filesystem::is_directory(inherited)) {
    WorkInside(inherited);
    return;
  }
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = (tmp != nullptr && tmp[0] == '/') ? tmp : "/tmp";
  pattern += "/taluvo-tests-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::fprintf(stderr, "the tests' run folder %s cannot be made; they use the given HOME\n",
                 pattern.c_str());
    return;
  }
  path_ = pattern;
  owner_ = ::getpid();
  // Other accounts may pass through (not list) to a folder a test hands
  // them, as the tests run as root do; what is the tester's stays private.
  const bool made = ::chmod(path_.c_str(), 0711) == 0 && MakeFolder(path_ + "/home", 0700) &&
                    MakeFolder(path_ + "/runtime", 0700) && MakeFolder(path_ + "/tmp", 01777);
  if (!made) {
    std::fprintf(stderr, "the tests' run folder %s cannot be laid out\n", path_.c_str());
    return;
  }
  const std::string home = path_ + "/home";
  const struct {
    const char* name;
    std::string value;
  } variables[] = {
      {"HOME", home},
      {"XDG_CONFIG_HOME", home + "/.config"},
      {"XDG_CACHE_HOME", home + "/.cache"},
      {"XDG_DATA_HOME", home + "/.local/share"},
      {"XDG_STATE_HOME", home + "/.local/state"},
      {"XDG_RUNTIME_DIR", path_ + "/runtime"},
      {"TMPDIR", path_ + "/tmp"},
      {kRunFolderVariable, path_},
  };
  for (const auto& v : variables) ::setenv(v.name, v.value.c_str(), 1);
  if (MakeFolder(path_ + "/work", 0700)) WorkInside(path_);
}

RunFolder::~RunFolder() {
  if (path_.empty() || ::getpid() != owner_) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace testsupport
