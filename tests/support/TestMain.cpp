// The tests' main: GoogleTest's, plus a check that no test calls a link the
// program never installed (such a call answers with an empty value and the
// test could still pass, so a missing installation would go unnoticed), and
// a fixed seed for the clock-seeded random numbers at every test's start,
// a run folder of its own that HOME, the XDG folders and TMPDIR point to,
// the seed of a shuffled order printed, a check that no test leaves a
// program-wide record changed for the tests after it, and, where
// TALUVO_TEST_OUTCOMES names a file, a line there for each test that ran,
// saying whether it passed, failed or skipped (and why it skipped).

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

#include "numerics/RandomNumbers.h"
#include "state/Links.h"
#include "support/RecordWatch.h"
#include "support/TestEnvironment.h"
#include "support/TestSupport.h"
#include "support/SkippedParts.h"

namespace {

class UnwiredLinkCheck : public testing::EmptyTestEventListener {
 public:
  void OnTestStart(const testing::TestInfo&) override {
    before_ = links::UnwiredCallsBySignature();
    testsupport::unwiredCallsAllowed = false;
    // The program seeds its noise and restarts from the clock; a test's
    // outcome must not depend on the second it starts in.
    SeedClockRandomGenerators(1);
  }

  // End events reach the listeners appended last first, so a failure added
  // here still counts for the test and is printed with it.
  void OnTestEnd(const testing::TestInfo& test) override {
    if (testsupport::unwiredCallsAllowed) return;
    std::ostringstream called;
    for (const auto& [signature, count] : links::UnwiredCallsBySignature()) {
      const auto earlier = before_.find(signature);
      const std::size_t calls = count - (earlier == before_.end() ? 0 : earlier->second);
      if (calls > 0) called << "\n  " << calls << " x " << signature;
    }
    if (called.str().empty()) return;
    if (testsupport::unwiredCallsFailTests)
      ADD_FAILURE() << "the test called links that were never installed:" << called.str();
    else
      std::printf("[ UNWIRED  ] %s.%s called links that were never installed:%s\n",
                  test.test_suite_name(), test.name(), called.str().c_str());
  }

 private:
  std::map<std::string, std::size_t> before_;
};

// A test that leaves a program-wide record changed makes the
// outcome of the tests after it depend on their order: it fails here, with
// every field it left changed, and the records are put back, so that the
// tests after it run as in any other order. Likewise a test suite whose
// SetUpTestSuite changes a record that its TearDownTestSuite does not put
// back.
class RecordLeakCheck : public testing::EmptyTestEventListener {
 public:
  void OnTestSuiteStart(const testing::TestSuite&) override {
    suiteStart_ = std::make_unique<testsupport::RecordSnapshot>();
  }
  void OnTestStart(const testing::TestInfo&) override {
    testStart_ = std::make_unique<testsupport::RecordSnapshot>();
  }
  void OnTestEnd(const testing::TestInfo&) override { Check(testStart_, "the test"); }
  void OnTestSuiteEnd(const testing::TestSuite&) override {
    Check(suiteStart_, "the test suite (its SetUpTestSuite or TearDownTestSuite)");
  }

 private:
  static void Check(std::unique_ptr<testsupport::RecordSnapshot>& before, const char* who) {
    if (!before) return;
    if (before->AnyChanged()) {
      const std::vector<std::string> changes = before->Changes();
      std::ostringstream message;
      message << who << " left program-wide records changed, which a test after it meets in "
              << "some order of the tests:";
      for (const std::string& change : changes) message << "\n  " << change;
      message << "\nPut back what the test changes: keep the record in the fixture's SetUp and "
              << "assign it back in TearDown (saved_ = Record; ... Record = saved_;), or give "
              << "the fixture a member testsupport::RecordsKept (support/RecordWatch.h), which "
              << "puts back every record as the fixture ends (a fixture derived from "
              << "HeadlessTest has one).";
      ADD_FAILURE() << message.str();
      before->PutBack();
    }
    before.reset();
  }

  std::unique_ptr<testsupport::RecordSnapshot> suiteStart_;
  std::unique_ptr<testsupport::RecordSnapshot> testStart_;
};

// Brief output, as CTest runs the tests, leaves out the seed of a shuffled
// order: it is printed here, with the shard, so that an order in which one
// case fails after another can be run again.
class ShuffleSeedNote : public testing::EmptyTestEventListener {
 public:
  void OnTestIterationStart(const testing::UnitTest& unit, int) override {
    if (!GTEST_FLAG_GET(shuffle)) return;
    const char* total = std::getenv("GTEST_TOTAL_SHARDS");
    const char* index = std::getenv("GTEST_SHARD_INDEX");
    const std::string shard =
        total != nullptr && index != nullptr
            ? std::string(" GTEST_TOTAL_SHARDS=") + total + " GTEST_SHARD_INDEX=" + index
            : std::string();
    std::printf(
        "[ SHUFFLE  ] seed %d; this order again:%s --gtest_shuffle --gtest_random_seed=%d\n",
        unit.random_seed(), shard.c_str(), unit.random_seed());
    std::fflush(stdout);
  }
};

// A test that skips wherever it runs proves nothing, and the summary of one
// executable does not say which of its tests skipped: each test's outcome
// goes into the file TALUVO_TEST_OUTCOMES names, one line a test,
//   <executable> TAB <suite.name> TAB passed|failed|skipped TAB <why skipped>
// (a test that passed but skipped a part of itself, testsupport::SkipPart,
// counts as skipped)
// so that a run in several accounts (CI: as a user, then as root the tests
// that skipped there) can tell which test ran where, and which ran nowhere.
// Each line is one append, whole among those of the executables CTest runs
// at once.
class OutcomeRecord : public testing::EmptyTestEventListener {
 public:
  explicit OutcomeRecord(std::string file) : file_(std::move(file)) {
    std::error_code ec;
    executable_ = std::filesystem::read_symlink("/proc/self/exe", ec).filename().string();
  }
  void OnTestStart(const testing::TestInfo&) override { testsupport::skippedParts.clear(); }
  void OnTestEnd(const testing::TestInfo& test) override {
    const testing::TestResult& result = *test.result();
    std::string why;
    for (int i = 0; i < result.total_part_count(); ++i)
      if (result.GetTestPartResult(i).skipped()) why = result.GetTestPartResult(i).message();
    // A test that passed without some of its parts proves those nowhere.
    const bool partly = !result.Failed() && !testsupport::skippedParts.empty();
    for (const std::string& part : testsupport::skippedParts)
      why += (why.empty() ? "in part: " : "; ") + part;
    for (char& c : why)
      if (c == '\n' || c == '\t') c = ' ';
    const std::string line = executable_ + "\t" + test.test_suite_name() + "." + test.name() +
                             "\t" +
                             (result.Skipped() || partly ? "skipped"
                              : result.Failed()          ? "failed"
                                                         : "passed") +
                             "\t" + why + "\n";
    const int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
      ADD_FAILURE() << "the outcome could not be written to " << file_ << " (TALUVO_TEST_OUTCOMES)";
    if (fd >= 0) ::close(fd);
  }

 private:
  std::string file_;
  std::string executable_;
};

}  // namespace

int main(int argc, char** argv) {
  // Read before the run folder becomes the working folder, and taken out of
  // the environment: a copy of this executable that a test starts reports
  // to that test, not here.
  std::string outcomes;
  if (const char* file = std::getenv("TALUVO_TEST_OUTCOMES"); file != nullptr && *file != 0) {
    std::error_code ec;
    outcomes = std::filesystem::absolute(file, ec).string();
    ::unsetenv("TALUVO_TEST_OUTCOMES");
  }
  const testsupport::RunFolder runFolder;
  testing::InitGoogleTest(&argc, argv);
  // Appended first, so that its end event comes after the checks below
  // have added their failures to the test.
  if (!outcomes.empty())
    testing::UnitTest::GetInstance()->listeners().Append(new OutcomeRecord(outcomes));
  testing::UnitTest::GetInstance()->listeners().Append(new UnwiredLinkCheck);
  testing::UnitTest::GetInstance()->listeners().Append(new RecordLeakCheck);
  testing::UnitTest::GetInstance()->listeners().Append(new ShuffleSeedNote);
  return RUN_ALL_TESTS();
}
