// An end request (SIGTERM) that comes while a parameter file is read ends
// the program at once, by the signal: the run has claimed nothing, so the
// output folder keeps an earlier run's report and flag as they were. Each
// road that reads the file before the claim is taken, in a child that
// catches the end signals as a batch run does.
#include <gtest/gtest.h>

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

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
// reader needs many times the millisecond of processor time after which the
// signal comes, in any build.
std::string WrappedNearTheBound(const std::string& keys) {
  const std::size_t depth = (BatchParameterFileBound - keys.size() - 64) / 7;
  std::string text;
  text.reserve(BatchParameterFileBound);
  for (std::size_t i = 0; i < depth; ++i) text += "<w>";
  text += keys;
  for (std::size_t i = 0; i < depth; ++i) text += "</w>";
  return text;
}

// Sends SIGTERM to this process after a millisecond of this thread's
// processor time.
bool TerminateAfterAMillisecondOfWork() {
  sigevent event{};
  event.sigev_notify = SIGEV_SIGNAL;
  event.sigev_signo = SIGTERM;
  timer_t timer{};
  if (::timer_create(CLOCK_THREAD_CPUTIME_ID, &event, &timer) != 0) return false;
  itimerspec when{};
  when.it_value.tv_nsec = 1000000;
  return ::timer_settime(timer, 0, &when, nullptr) == 0;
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
      CatchEndSignals();
      if (!TerminateAfterAMillisecondOfWork()) ::_exit(125);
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
