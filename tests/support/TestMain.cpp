// The tests' main: GoogleTest's, plus a check that no test calls a link the
// program never installed (such a call answers with an empty value and the
// test could still pass, so a missing installation would go unnoticed), and
// a fixed seed for the clock-seeded random numbers at every test's start,
// a run folder of its own that HOME, the XDG folders and TMPDIR point to,
// the seed of a shuffled order printed, and a check that no test leaves a
// program-wide record changed for the tests after it.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "numerics/RandomNumbers.h"
#include "state/Links.h"
#include "support/RecordWatch.h"
#include "support/TestEnvironment.h"
#include "support/TestSupport.h"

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

}  // namespace

int main(int argc, char** argv) {
  const testsupport::RunFolder runFolder;
  testing::InitGoogleTest(&argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new UnwiredLinkCheck);
  testing::UnitTest::GetInstance()->listeners().Append(new RecordLeakCheck);
  testing::UnitTest::GetInstance()->listeners().Append(new ShuffleSeedNote);
  return RUN_ALL_TESTS();
}
