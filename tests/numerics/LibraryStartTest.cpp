// The start of a program that links the dense kernels (this test program
// as the batch program): it starts itself once more with the
// linear-algebra library held to one thread whenever the caller's
// OPENBLAS_NUM_THREADS is not exactly 1, under its own file's name, with the
// caller's argv[0] and the caller's value given back; started through the
// dynamic loader it goes on as it is.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/TestSupport.h"

extern char** environ;

namespace library_start {

namespace fs = std::filesystem;

constexpr const char* kProbeVariable = "TALUVO_LIBRARY_START_PROBE";

// What a started copy of this program found: its name in the process
// table, its argv[0] and its OPENBLAS_NUM_THREADS, a line each.
struct Seen {
  int exitCode = -1;
  std::string comm, argv0, count;
};

// Starts this program (through the loader when given) by the name
// `started`, with OPENBLAS_NUM_THREADS set to `count` (absent: unset), to run
// the probe below.
Seen StartCopy(const ScratchFolder& work, const std::string& started,
               const std::optional<std::string>& count, const std::string& loader = "") {
  const std::string out = work.File("seen.txt");
  fs::remove(out);
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e)
    if (!std::string(*e).starts_with("OPENBLAS_NUM_THREADS=")) environment.emplace_back(*e);
  if (count) environment.push_back("OPENBLAS_NUM_THREADS=" + *count);
  environment.push_back(std::string(kProbeVariable) + "=" + out);
  std::vector<std::string> arguments;
  if (!loader.empty()) arguments.push_back(loader);
  arguments.push_back(started);
  arguments.emplace_back("--gtest_filter=LibraryStart.ProbeOfAStartedCopy");
  std::vector<char*> argv, envp;
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  Seen seen;
  // The copy's own test report is not this test's.
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  const int spawned = posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&quiet);
  if (spawned != 0) return seen;
  seen.exitCode = WaitForChildWithin(pid, kEventWaitSeconds);
  std::ifstream lines(out);
  std::getline(lines, seen.comm);
  std::getline(lines, seen.argv0);
  std::getline(lines, seen.count);
  return seen;
}

}  // namespace library_start

// Runs only in a copy started by the tests below: writes what it sees.
TEST(LibraryStart, ProbeOfAStartedCopy) {
  const char* out = std::getenv(library_start::kProbeVariable);
  if (out == nullptr) GTEST_SKIP() << "runs only in a copy the tests below start";
  std::ofstream seen(out);
  seen << ReadWholeFile("/proc/self/comm");  // ends in a line end
  const std::string cmdline = ReadWholeFile("/proc/self/cmdline");
  seen << cmdline.substr(0, cmdline.find('\0')) << "\n";
  const char* count = std::getenv("OPENBLAS_NUM_THREADS");
  seen << (count != nullptr ? count : "(unset)") << "\n";
  // The mark of the restart is the program's own.
  EXPECT_EQ(std::getenv("TALUVO_LIBRARY_POOL_HELD"), nullptr);
}

TEST(LibraryStart, RestartsUnderItsOwnNameUnlessTheCountIsOne) {
  using library_start::StartCopy;
  ScratchFolder work;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
  const std::string link = work.File("by-another-name");
  std::filesystem::create_symlink(self, link);
  // The process table holds 15 characters of the name of the file run.
  const std::string ownName = self.filename().string().substr(0, 15);
  const struct {
    std::optional<std::string> count;
    bool restarts;
  } cases[] = {{std::nullopt, true}, {"4", true}, {"0", true},
               {"many", true},       {"", true},  {"1", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count.value_or("(unset)"));
    const library_start::Seen seen = StartCopy(work, link, c.count);
    EXPECT_EQ(seen.exitCode, 0);
    // Restarted: named after the program's file (not "exe"); else after
    // the name it was started by.
    EXPECT_EQ(seen.comm, c.restarts ? ownName : "by-another-name");
    EXPECT_EQ(seen.argv0, link);
    EXPECT_EQ(seen.count, c.count.value_or("(unset)"));
  }
}

TEST(LibraryStart, StartedThroughTheLoaderItGoesOnAsItIs) {
  const std::string loader = "/lib64/ld-linux-x86-64.so.2";
  if (::access(loader.c_str(), X_OK) != 0) GTEST_SKIP() << "no " << loader << " on this system";
  ScratchFolder work;
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  for (const std::optional<std::string>& count : {std::optional<std::string>(), {"4"}}) {
    SCOPED_TRACE(count.value_or("(unset)"));
    const library_start::Seen seen = library_start::StartCopy(work, self, count, loader);
    EXPECT_EQ(seen.exitCode, 0);
    EXPECT_EQ(seen.comm, std::filesystem::path(loader).filename().string().substr(0, 15));
    EXPECT_EQ(seen.count, count.value_or("(unset)"));
  }
}
