#pragma once
// Shared test helpers: a fresh headless backend per test, scratch folders and
// the path of the bundled test data.

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/HeadlessBackend.h"
#include "support/RecordWatch.h"

// Installs a fresh headless backend for the duration of one test, so that
// scripted answers and the log belong to that test alone, and puts back
// every program-wide record as the test found it when its fixture ends.
class HeadlessTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  platform::HeadlessBackend& backend() { return *backend_; }
  // Log lines that contain the given text.
  std::vector<std::string> LogLinesWith(const std::string& text) const;

 private:
  // First, so that it puts the records back after the fixture's own
  // members are gone.
  const testsupport::RecordsKept records_;
  platform::HeadlessBackend* backend_ = nullptr;
  std::unique_ptr<platform::Backend> previous_;
};

// A fresh, empty folder under the system's temporary folder, removed again
// when the object goes out of scope.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string File(const std::string& name) const { return (path_ / name).string(); }
  // Writes a text file into the folder and returns its path.
  std::string Write(const std::string& name, const std::string& contents) const;

 private:
  std::filesystem::path path_;
};

std::string ReadWholeFile(const std::string& path);
// C++ source without its comments; string and character literals kept, so
// that a "//" inside a literal is no comment.
std::string SourceWithoutComments(const std::string& text);
// The function whose definition in code (C++ without comments) encloses
// position at: the name before the first parenthesis of the last line that
// starts at the first column and is no brace, preprocessor line or
// namespace. Empty where none does.
std::string EnclosingFunction(const std::string& code, std::size_t at);
// The functions of code that call name, one entry a call (its own
// definition left out): a check that every road to a rule passes one
// function reads the roads from the source, so that a new one shows.
std::multiset<std::string> CallersIn(const std::string& code, const std::string& name);
// The numbers of each line of a text file, up to the line's first word that
// is none; lines without a number are left out.
std::vector<std::vector<float>> ReadNumberRows(const std::string& path);
// The result files a folder holds, by name, with their contents; hidden
// files (a lock, partial files) are not results.
std::map<std::string, std::string> VisibleFiles(const std::filesystem::path& folder);
// The longest a test waits for an event that another process or thread
// brings about (a child's end, a file it writes, a thread's arrival): ten
// minutes, far above what any machine takes under any load, so that only a
// fault (a hang) reaches it. A test waits for the event itself, never for a
// fixed time that a slow machine misses.
inline constexpr int kEventWaitSeconds = 600;
// Waits for the child process pid at most seconds: its exit code, 128 + the
// signal that ended it, -1 when it cannot be waited for, or -2 when it had to
// be killed after the bound. A bound, not a measurement: a hanging child
// fails its test instead of holding up the others.
int WaitForChildWithin(int pid, int seconds);
// Runs body in a child process whose address space may grow by at most
// moreBytes beyond what the test process maps now, and waits for it as
// WaitForChildWithin does: body's value as the exit code, or what ended the
// child (an allocation beyond the limit ends it, under the sanitizer too,
// whose own reservations are counted in what is mapped already). A road
// that sized an array or a loop by a number it had not bounded fails its
// test this way instead of taking the machine's memory or holding it up.
// The body runs on the child's one thread and reports by its value alone.
int RunInBoundedChild(const std::function<int()>& body, std::size_t moreBytes);
// Folder of the bundled test data: TALUVO_TEST_DATA where set, else
// tests/fixtures of the source tree.
std::filesystem::path TestDataFolder();
// The source tree this build was made from (src, docs, examples, scripts),
// as the build names it: __FILE__ cannot find it, since a compiler cache or
// a reproducible build compiles with relative or remapped file names. A test
// fails where the tree holds no src folder, so that no check over the
// sources passes for having found nothing to read.
std::filesystem::path SourceRoot();

// What this build's code does, asked at run time, so that every test
// compiles in every configuration and one that a build cannot run skips,
// saying why. Whether the address sanitizer runs in this process (and in the
// program the batch tests start, which the same build made), decided as the
// program's code decides it (platform/AddressSanitizer.h): it reserves
// terabytes of address space at the start, so a limit of address space is
// set only above the size a started program has.
bool AddressSanitizerRuns();
// Whether assertions are compiled in (not a release build).
bool AssertionsCompiledIn();

// A locale a test runs a process in, as a user's environment names it
// ("de_DE.UTF-8"). When the machine lacks it, it is compiled from the C
// library's locale sources into a folder of the test's, which LOCPATH then
// names. missing says why it cannot be had (the test skips, saying so).
struct TestLocale {
  std::string name;
  std::string folder;   // for LOCPATH; empty when the machine has the locale
  std::string missing;  // empty when the locale can be used
  // "LC_ALL=<name>" and, when needed, "LOCPATH=<folder>", for a shell line.
  std::string Assignments() const;
};
TestLocale LocaleForTests(const std::string& name, const std::filesystem::path& folder);

namespace testsupport {
// A test calling a link that was never installed fails, naming the link's
// type: every test installs the links it goes through (a test of one layer
// puts stand-ins in place for the layers above it).
inline bool unwiredCallsFailTests = true;
// Set by a test of the unwired default itself: its calls are not reported.
// Reset before each test.
inline bool unwiredCallsAllowed = false;
}  // namespace testsupport
