#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#ifdef __linux__
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "platform/Thread.h"
#include "support/TestSupport.h"

namespace {

using platform::BoxTells;
using platform::Thread;

int OwnNice() {
#ifdef __linux__
  return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
#else
  return 0;
#endif
}

// A body that reports its thread and, when asked, holds until released.
class ProbeThread : public Thread {
 public:
  explicit ProbeThread(int result, bool hold = false) : result_(result), hold_(hold) {}
  ~ProbeThread() override { WaitForExit(); }

  std::atomic<int> runs{0};
  std::thread::id bodyThread;
  std::promise<void> release;
  bool normalPriorityAccepted = false;
  // The thread's nice value before and after the call for normal priority
  // (Linux only).
  int niceBefore = 0;
  int niceAfterNormal = 0;

 protected:
  int Run() override {
    bodyThread = std::this_thread::get_id();
    niceBefore = OwnNice();
    normalPriorityAccepted = SetPriority(Priority::Normal);
    niceAfterNormal = OwnNice();
    SetPriority(Priority::Highest);  // may be refused without privileges
    if (hold_) release.get_future().wait();
    ++runs;
    return result_;
  }

 private:
  int result_;
  bool hold_;
};

TEST(ThreadTest, NothingRunsBeforeStartAndWaitingReturnsAtOnce) {
  ProbeThread t(7);
  EXPECT_EQ(t.GetStatus(), Thread::Status::Created);
  t.WaitForExit();
  EXPECT_EQ(t.runs, 0);
  EXPECT_EQ(t.GetStatus(), Thread::Status::Created);
  EXPECT_EQ(t.ExitCode(), 0);
}

TEST(ThreadTest, StartRunsTheBodyOnItsOwnThreadUntilItReturns) {
  ProbeThread t(7, /*hold=*/true);
  ASSERT_TRUE(t.Start());
  EXPECT_EQ(t.GetStatus(), Thread::Status::Running);
  EXPECT_EQ(t.ExitCode(), 0);
  // Still held in the body: running however long we look.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(t.GetStatus(), Thread::Status::Running);
  t.release.set_value();
  t.WaitForExit();
  EXPECT_EQ(t.GetStatus(), Thread::Status::Finished);
  EXPECT_EQ(t.runs, 1);
  EXPECT_EQ(t.ExitCode(), 7);
  EXPECT_NE(t.bodyThread, std::this_thread::get_id());
  // Normal priority is the process's own nice value, which the thread
  // started with: under `nice` (as the tests may run) it stays there, never
  // raised to 0, and setting a thread to the value it holds is always taken.
  EXPECT_TRUE(t.normalPriorityAccepted);
  EXPECT_EQ(t.niceAfterNormal, t.niceBefore);
  t.WaitForExit();  // a second wait returns at once
}

TEST(ThreadTest, AThreadStartsOnlyOnce) {
  ProbeThread t(1);
  ASSERT_TRUE(t.Start());
  EXPECT_FALSE(t.Start());
  t.WaitForExit();
  EXPECT_FALSE(t.Start());
  EXPECT_EQ(t.runs, 1);
}

// The fallback for a thread the system refuses: the body runs on the caller,
// which keeps its own priority.
TEST(ThreadTest, RunHereRunsTheBodyOnTheCallingThreadOnce) {
  ProbeThread t(5);
  ASSERT_TRUE(t.RunHere());
  EXPECT_EQ(t.GetStatus(), Thread::Status::Finished);
  EXPECT_EQ(t.bodyThread, std::this_thread::get_id());
  EXPECT_FALSE(t.normalPriorityAccepted);
  EXPECT_EQ(t.ExitCode(), 5);
  EXPECT_FALSE(t.RunHere());
  EXPECT_FALSE(t.Start());
  EXPECT_EQ(t.runs, 1);
}

// What a body has to say is kept for the starting thread, which is not a
// worker itself.
TEST(ThreadTest, MessagesOfTheBodyWaitForTheStarter) {
  class Talker : public Thread {
   public:
    bool knewItself = false;

   protected:
    int Run() override {
      knewItself = Running() == this;
      Running()->DeferMessage("first");
      Running()->DeferMessage("second", BoxTells::Explanation);
      return 0;
    }
  };
  Talker t;
  EXPECT_EQ(Thread::Running(), nullptr);
  ASSERT_TRUE(t.Start());
  t.WaitForExit();
  EXPECT_TRUE(t.knewItself);
  EXPECT_EQ(t.TakeDeferredMessages(),
            (std::vector<Thread::DeferredMessage>{{"first", BoxTells::EvaluationFailure},
                                                  {"second", BoxTells::Explanation}}));
  EXPECT_TRUE(t.TakeDeferredMessages().empty());
  EXPECT_EQ(Thread::Running(), nullptr);
}

// A finished thread that nobody waited for is released by the destructor
// (a std::thread left joinable would end the program).
TEST(ThreadTest, AFinishedThreadIsReleasedWithoutAWait) {
  class Quick : public Thread {
   protected:
    int Run() override { return 3; }
  };
  auto t = std::make_unique<Quick>();
  ASSERT_TRUE(t->Start());
  while (t->GetStatus() != Thread::Status::Finished) std::this_thread::yield();
  EXPECT_EQ(t->ExitCode(), 3);
  t.reset();
}

// Bodies that need each other to finish all run at once, however many
// system threads are already kept: the workers of one step may wait for
// each other's results.
TEST(ThreadTest, BodiesThatWaitForEachOtherAllRunAtOnce) {
  constexpr int kBodies = 16;
  std::atomic<int> arrived{0};
  class Meeting : public Thread {
   public:
    explicit Meeting(std::atomic<int>& arrived) : arrived_(arrived) {}

   protected:
    int Run() override {
      ++arrived_;
      const auto giveUp =
          std::chrono::steady_clock::now() + std::chrono::seconds(kEventWaitSeconds);
      while (arrived_ < kBodies && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::yield();
      return arrived_ >= kBodies ? 1 : 0;
    }

   private:
    std::atomic<int>& arrived_;
  };
  for (int round = 0; round < 2; ++round) {
    arrived = 0;
    std::vector<std::unique_ptr<Meeting>> bodies;
    for (int k = 0; k < kBodies; ++k) {
      bodies.push_back(std::make_unique<Meeting>(arrived));
      ASSERT_TRUE(bodies.back()->Start());
    }
    for (auto& body : bodies) {
      body->WaitForExit();
      EXPECT_EQ(body->ExitCode(), 1) << "round " << round;
    }
  }
}

#ifdef __linux__
// A system thread serves one body after another; a body that raised its
// priority leaves the thread as it found it for the next.
TEST(ThreadTest, AKeptThreadServesTheNextBodyAtItsOwnPriority) {
  class Probe : public Thread {
   public:
    explicit Probe(bool raise) : raise_(raise) {}
    long systemThread = 0;
    int niceSeen = 0;

   protected:
    int Run() override {
      systemThread = static_cast<long>(::syscall(SYS_gettid));
      niceSeen = ::getpriority(PRIO_PROCESS, static_cast<id_t>(systemThread));
      if (raise_) SetPriority(Priority::Highest);  // refused without the privilege
      return 0;
    }

   private:
    bool raise_;
  };
  const int processNice = ::getpriority(PRIO_PROCESS, 0);
  std::set<long> systemThreads;
  for (int k = 0; k < 12; ++k) {
    Probe body(/*raise=*/k % 2 == 0);
    ASSERT_TRUE(body.Start());
    body.WaitForExit();
    EXPECT_EQ(body.niceSeen, processNice) << "body " << k;
    systemThreads.insert(body.systemThread);
    // Time for the thread to come back and wait for the next body.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_LT(systemThreads.size(), 4u);
}

// A run started under nice computes at that nice: a worker's priority,
// Highest too, is relative to the process's and never above it (an
// absolute nice of -2 took a batch run started with nice -n 5 by root to
// -2). A copy of this program runs the probe below under a nice of 3 more
// than this one's; as root the old raise succeeded there. A run reniced
// while it computes (renice moves the main thread's nice alone) computes
// its workers' next parts at the new nice: a worker made before sets its
// own to it, a raise any user may make. An absolute nice for a worker left
// it where it was made, as any user.
constexpr const char* kNiceProbeVariable = "TALUVO_THREAD_NICE_PROBE";

TEST(ThreadTest, AWorkerNeverRunsAboveTheProcessStartedUnderNice) {
  const ScratchFolder work;
  const std::string seen = work.File("nice.txt");
  const int pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Only this thread lives in the child: its nice is the process's.
    ::setpriority(PRIO_PROCESS, 0, ::getpriority(PRIO_PROCESS, 0) + 3);
    ::setenv(kNiceProbeVariable, seen.c_str(), 1);
    const char* arguments[] = {"probe", "--gtest_filter=ThreadTest.DISABLED_NiceProbeOfACopy",
                               "--gtest_also_run_disabled_tests", nullptr};
    ::execv("/proc/self/exe", const_cast<char* const*>(arguments));
    ::_exit(127);
  }
  ASSERT_EQ(WaitForChildWithin(pid, kEventWaitSeconds), 0);
  std::ifstream in(seen);
  int processNice = 0, normal = 0, highest = 0, reniced = 0, afterRenice = 0;
  ASSERT_TRUE(in >> processNice >> normal >> highest >> reniced >> afterRenice)
      << "the probe wrote nothing";
  EXPECT_EQ(processNice, ::getpriority(PRIO_PROCESS, 0) + 3);
  EXPECT_GE(normal, processNice);
  EXPECT_GE(highest, processNice);
  EXPECT_EQ(reniced, processNice + 2);
  EXPECT_EQ(afterRenice, reniced);
}

// Run only by the test above, in a copy of this program started under nice.
TEST(ThreadTest, DISABLED_NiceProbeOfACopy) {
  const char* out = std::getenv(kNiceProbeVariable);
  ASSERT_NE(out, nullptr);
  class Probe : public Thread {
   public:
    int normal = 0, highest = 0, afterRenice = 0;
    std::promise<void> reniced;

   protected:
    int Run() override {
      SetPriority(Priority::Normal);
      normal = OwnNice();
      SetPriority(Priority::Highest);
      highest = OwnNice();
      reniced.get_future().wait();
      SetPriority(Priority::Normal);
      afterRenice = OwnNice();
      return 0;
    }
  };
  const int processNice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::getpid()));
  Probe body;
  ASSERT_TRUE(body.Start());
  // Only this thread's nice moves, as renice moves a running process's.
  ::setpriority(PRIO_PROCESS, 0, processNice + 2);
  body.reniced.set_value();
  body.WaitForExit();
  std::ofstream(out) << processNice << ' ' << body.normal << ' ' << body.highest << ' '
                     << ::getpriority(PRIO_PROCESS, static_cast<id_t>(::getpid())) << ' '
                     << body.afterRenice << '\n';
}
#endif

}  // namespace
