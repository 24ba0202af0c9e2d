// The start of a program that links the dense kernels (this test program
// as the batch program): whatever the caller's OPENBLAS_NUM_THREADS, the
// linear-algebra library starts no pool of threads, and the program starts
// once, under the name it was started by, with the caller's argv[0], the
// caller's value of the count and the caller's processors; so also
// through the dynamic loader.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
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
// table, its argv[0], its OPENBLAS_NUM_THREADS, the processors it may run
// on and its threads, a line each.
struct Seen {
  int exitCode = -1;
  std::string comm, argv0, count, processors, threads;
};

// The processors this process may run on.
std::string Processors() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return "?";
  return std::to_string(CPU_COUNT(&set));
}

// The threads of this process.
std::string Threads() {
  int n = 0;
  for ([[maybe_unused]] const auto& task : fs::directory_iterator("/proc/self/task")) ++n;
  return std::to_string(n);
}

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
  arguments.emplace_back("--gtest_filter=LibraryStart.DISABLED_ProbeOfAStartedCopy");
  arguments.emplace_back("--gtest_also_run_disabled_tests");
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
  std::getline(lines, seen.processors);
  std::getline(lines, seen.threads);
  return seen;
}

}  // namespace library_start

// Runs only in a copy started by the tests below (a disabled test, which
// no run of the tests takes unasked): writes what it sees.
TEST(LibraryStart, DISABLED_ProbeOfAStartedCopy) {
  const char* out = std::getenv(library_start::kProbeVariable);
  ASSERT_NE(out, nullptr) << "runs only in a copy the tests below start";
  std::ofstream seen(out);
  seen << ReadWholeFile("/proc/self/comm");  // ends in a line end
  const std::string cmdline = ReadWholeFile("/proc/self/cmdline");
  seen << cmdline.substr(0, cmdline.find('\0')) << "\n";
  const char* count = std::getenv("OPENBLAS_NUM_THREADS");
  seen << (count != nullptr ? count : "(unset)") << "\n";
  seen << library_start::Processors() << "\n" << library_start::Threads() << "\n";
  // The mark of the restart is the program's own.
  EXPECT_EQ(std::getenv("TALUVO_LIBRARY_POOL_HELD"), nullptr);
}

// The library's pool would start one thread per processor: held to one
// while the libraries start, the copy has its one thread (no pool, not even
// one started and ended), and its processors back. Started by another name
// it keeps that name (a restart would be named after the program's file).
TEST(LibraryStart, StartsOnceWithoutThePoolAndWithTheCallersProcessors) {
  using library_start::StartCopy;
  ScratchFolder work;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
  const std::string link = work.File("by-another-name");
  std::filesystem::create_symlink(self, link);
  const std::optional<std::string> counts[] = {std::nullopt, "4", "0", "many", "", "1"};
  for (const auto& count : counts) {
    SCOPED_TRACE(count.value_or("(unset)"));
    const library_start::Seen seen = StartCopy(work, link, count);
    EXPECT_EQ(seen.exitCode, 0);
    EXPECT_EQ(seen.comm, "by-another-name");
    EXPECT_EQ(seen.argv0, link);
    EXPECT_EQ(seen.count, count.value_or("(unset)"));
    EXPECT_EQ(seen.processors, library_start::Processors());
    EXPECT_EQ(seen.threads, "1");
  }
}

TEST(LibraryStart, StartedThroughTheLoaderItStartsWithoutThePoolToo) {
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
    EXPECT_EQ(seen.threads, "1");
  }
}
