// An end request (SIGTERM) that comes while a parameter file is read ends
// the program at once, by the signal: the run has claimed nothing, so the
// output folder keeps an earlier run's report and flag as they were. Each
// road that reads the file before the claim is taken, in a child that
// catches the end signals as a batch run does, after a run of its own
// process had ended.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "app/batch/BatchOutputFolder.h"
#include "app/batch/BatchParameters.h"
#include "app/batch/BatchSignals.h"
#include "app/batch/BatchTagSearch.h"
#include "support/TestSupport.h"

namespace {

std::string EndTestTag(const std::string& key, const std::string& value) {
  return "<" + key + ">" + value + "</" + key + ">\n";
}

// The keys wrapped in as many elements as fit below the size bound: the
// reader takes them apart for many milliseconds after it read the file, in
// any build.
std::string WrappedNearTheBound(const std::string& keys) {
  const std::size_t depth = (BatchParameterFileBound - keys.size() - 64) / 7;
  std::string text;
  text.reserve(BatchParameterFileBound);
  for (std::size_t i = 0; i < depth; ++i) text += "<w>";
  text += keys;
  for (std::size_t i = 0; i < depth; ++i) text += "</w>";
  return text;
}

// The bytes this process has read so far; `looked` takes the bytes of this
// look itself.
long long BytesReadSoFar(long long& looked) {
  char text[512];
  const int fd = ::open("/proc/self/io", O_RDONLY);
  if (fd < 0) return -1;
  const ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (n <= 0) return -1;
  looked = n;
  text[n] = '\0';
  const char* rchar = std::strstr(text, "rchar:");
  return rchar ? std::atoll(rchar + 6) : -1;
}

// Sends SIGTERM to this process once it has read half of the file of `size`
// bytes: the reader reads the file only inside the reading, and takes it
// apart for many milliseconds after. (The looks at /proc/self/io count as
// reads too, a few hundred bytes each: far below half the file.) A timer of
// processor time would not do: the kernel looks at such timers only at its
// ticks, tens of milliseconds apart on a busy machine, by when a fast reader
// is done.
bool TerminateOnceTheFileIsRead(std::size_t size) {
  long long look = 0;
  const long long before = BytesReadSoFar(look);
  if (before < 0) return false;
  std::thread([before, size] {
    long long now = 0;
    while (BytesReadSoFar(now) - before < static_cast<long long>(size / 2))
      std::this_thread::sleep_for(std::chrono::microseconds(20));
    ::kill(::getpid(), SIGTERM);
  }).detach();
  return true;
}

class BatchEndWhileReading : public HeadlessTest {
 protected:
  ScratchFolder folder;
};

TEST_F(BatchEndWhileReading, EndsTheProgramAtOnceAndLeavesTheEarlierReportAndFlag) {
  const std::filesystem::path results = folder.path() / "results";
  std::filesystem::create_directories(results);
  const std::string report = (results / "ResultParameters.xml").string();
  const std::string flag = (results / "done.txt").string();
  const std::string earlierReport = "<RunStatus>completed</RunStatus><ExitCode>0</ExitCode>\n";
  const std::string earlierFlag = "earlier";
  const std::string keys =
      EndTestTag("AllDoneFlagFile", flag) + EndTestTag("OutputResultsDirectory", results.string()) +
      EndTestTag("DataDirectory", folder.path().string()) + EndTestTag("PassThrough", "") +
      EndTestTag("Channel", "RA1") + EndTestTag("FirstScan", "1") + EndTestTag("LastScan", "2") +
      EndTestTag("ScanInterval", "1") + EndTestTag("AutoExit", "TRUE");
  const std::string path = folder.Write("wrapped.txt", WrappedNearTheBound(keys));
  const struct {
    const char* road;
    std::function<void()> read;
  } roads[] = {
      {"the start of the run, up to its claim",
       [&path] {
         TakeBatchCommandLine({"handshake", path});
       }},
      {"the look for AutoExit before the window is chosen",
       [&path] { BatchFileAsksForAutoExit(path); }},
  };
  for (const auto& r : roads) {
    SCOPED_TRACE(r.road);
    folder.Write("results/ResultParameters.xml", earlierReport);
    folder.Write("results/done.txt", earlierFlag);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::signal(SIGTERM, SIG_DFL);
      // A run this process made before ended with its last step (code 5):
      // the new run's watch begins afresh, not at that run's end.
      EndBatchLastStep(5);
      CatchEndSignals();
      if (!TerminateOnceTheFileIsRead(std::filesystem::file_size(path))) ::_exit(125);
      r.read();
      ::_exit(0);
    }
    // Reading the whole file takes a fraction of a second; a child that
    // read on after the signal (for minutes) is stopped here.
    EXPECT_EQ(WaitForChildWithin(child, 120), 128 + SIGTERM);
    EXPECT_EQ(ReadWholeFile(report), earlierReport);
    EXPECT_EQ(ReadWholeFile(flag), earlierFlag);
    EXPECT_FALSE(std::filesystem::exists(results / ".taluvo-batch.lock"));
  }
}

}  // namespace
