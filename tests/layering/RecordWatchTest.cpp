// The snapshot of the program-wide records that the tests' main takes
// around each test: it names the field a test left changed, in every kind
// of field the records hold, puts back what changed, and knows every field
// by the name its header gives it.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "state/ComputationAbort.h"
#include "state/DistributionResultRecords.h"
#include "state/DistributionSettingsRecords.h"
#include "state/LammThreadCount.h"
#include "state/ModelParameters.h"
#include "state/ModelSelection.h"
#include "state/PaintState.h"
#include "state/ParameterVector.h"
#include "state/PriorSettings.h"
#include "state/ProgramFlags.h"
#include "state/ProgramPaths.h"
#include "state/SolventConditions.h"
#include "state/SyntheticSeries.h"
#include "support/RecordWatch.h"
#include "support/TestSupport.h"

using testsupport::RecordsKept;
using testsupport::RecordSnapshot;

TEST(RecordWatch, NamesEachFieldATestLeftChangedAndPutsItBack) {
  const struct {
    const char* kind;
    std::function<void()> set;
    std::function<void()> change;
    std::vector<std::string> named;
  } cases[] = {
      {"a number",
       [] { ModelParameters.Meniscus = 6.5f; },
       [] { ModelParameters.Meniscus = 7.001f; },
       {"ModelParameters.Meniscus: was 6.5, now 7.001"}},
      {"a record within a record",
       [] { DistributionSettings.RegularizationType.TP3Regularization = false; },
       [] { DistributionSettings.RegularizationType.TP3Regularization = true; },
       {"DistributionSettings.RegularizationType.TP3Regularization: was false, now true"}},
      {"a record in an array",
       [] { PriorSettings.PriorPeaks[4].Width = 0.0; },
       [] { PriorSettings.PriorPeaks[4].Width = 0.25; },
       {"PriorSettings.PriorPeaks[4].Width: was 0, now 0.25"}},
      {"a C array",
       [] { PaintState.PaintedDataFrame[2] = 0; },
       [] { PaintState.PaintedDataFrame[2] = 40; },
       {"PaintState.PaintedDataFrame[2]: was 0, now 40"}},
      {"an array record",
       [] { ParameterVector[MeniscusSlot] = 6.5f; },
       [] { ParameterVector[MeniscusSlot] = 6.25f; },
       {"ParameterVector[13]: was 6.5, now 6.25"}},
      {"a string in an array",
       [] { ProgramPaths.SoundBaseFiles[3] = "a.wav"; },
       [] { ProgramPaths.SoundBaseFiles[3] = "b.wav"; },
       {"ProgramPaths.SoundBaseFiles[3]: was \"a.wav\", now \"b.wav\""}},
      {"a vector's length",
       [] { DistributionResult.DistValues.assign(3, 1.0f); },
       [] { DistributionResult.DistValues.push_back(2.0f); },
       {"DistributionResult.DistValues: was 3 elements, now 4"}},
      {"a vector's element",
       [] { DistributionResult.DistValues.assign(3, 1.0f); },
       [] { DistributionResult.DistValues[2] = 0.5f; },
       {"DistributionResult.DistValues[2]: was 1, now 0.5"}},
      {"an enumeration",
       [] { ModelSelection.Kind = ModelKind::NonInteractingSpecies; },
       [] { ModelSelection.Kind = ModelKind::ContinuousCS; },
       {"ModelSelection.Kind: was enumerator " +
        std::to_string(static_cast<int>(ModelKind::NonInteractingSpecies)) + ", now enumerator " +
        std::to_string(static_cast<int>(ModelKind::ContinuousCS))}},
      {"an atomic",
       [] { BatchMode = false; },
       [] { BatchMode = true; },
       {"BatchMode: was false, now true"}},
      {"the stop flag",
       [] { ComputationAbort.store(false); },
       [] { ComputationAbort.store(true); },
       {"ComputationAbort.load(): was false, now true"}},
      {"two records",
       [] {},
       [] {
         ModelParameters.Bottom += 0.5f;
         SolventConditions.VBAR += 0.25f;
       },
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    const RecordsKept kept;
    c.set();
    const RecordSnapshot before;
    c.change();
    const std::vector<std::string> changes = before.Changes();
    if (c.named.empty()) {
      EXPECT_EQ(before.ChangedRecords(),
                (std::vector<std::string>{"ModelParameters", "SolventConditions"}));
    } else {
      EXPECT_EQ(changes, c.named);
    }
    before.PutBack();
    EXPECT_TRUE(before.Changes().empty()) << before.Changes().front();
  }
}

// What reads the same is no change: a NaN kept as it was, a zero that
// became a negative zero, a record assigned its own value.
TEST(RecordWatch, AValueKeptAsItWasIsNoChange) {
  const RecordsKept kept;
  SyntheticTotalLoading = std::numeric_limits<float>::quiet_NaN();
  ModelParameters.Baseline = 0.0f;
  const RecordSnapshot before;
  ModelParameters.Baseline = -0.0f;
  DistributionSettings = DistributionSettingsRecord(DistributionSettings);
  EXPECT_TRUE(std::isnan(SyntheticTotalLoading));
  EXPECT_TRUE(before.Changes().empty()) << before.Changes().front();
}

// A fixture's RecordsKept puts back every record, whatever its tests changed.
TEST(RecordWatch, RecordsKeptPutsBackEveryRecord) {
  const RecordSnapshot before;
  {
    const RecordsKept kept;
    ModelParameters = ModelParametersRecord{};
    ModelParameters.Meniscus = 5.9f;
    ProgramPaths.TempFolder += "elsewhere/";
    DistributionResult.Grid2DAmplitudes.assign(50, 0.5f);
    LammThreadCount = LammThreadCount + 3;
    EXPECT_EQ(before.ChangedRecords().size(), 4u);
  }
  EXPECT_TRUE(before.Changes().empty()) << before.Changes().front();
}

// Run only by the test below, in a copy of this executable: leaves a record
// changed, as a fixture that forgets to put it back does.
TEST(RecordWatch, DISABLED_ProbeThatLeavesARecordChanged) {
  ModelParameters.Meniscus = ModelParameters.Meniscus + 0.125f;
}

// The watch guards the order of the tests only where the tests' main has
// installed it: a copy of this executable that runs the probe above fails
// it, naming the field.
TEST(RecordWatch, TheTestsMainFailsATestThatLeavesARecordChanged) {
  ScratchFolder work;
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string out = work.File("probe.txt");
  // The probe alone, whatever shard or filter this run was given.
  const std::string line = "env -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX -u GTEST_FILTER '" +
                           self +
                           "' --gtest_filter=RecordWatch.DISABLED_ProbeThatLeavesARecordChanged "
                           "--gtest_also_run_disabled_tests >'" +
                           out + "' 2>&1";
  const int status = std::system(line.c_str());
  const std::string output = ReadWholeFile(out);
  ASSERT_TRUE(WIFEXITED(status)) << output;
  EXPECT_EQ(WEXITSTATUS(status), 1) << output;
  EXPECT_NE(output.find("[  FAILED  ] RecordWatch.DISABLED_ProbeThatLeavesARecordChanged"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("the test left program-wide records changed"), std::string::npos) << output;
  EXPECT_NE(output.find("ModelParameters.Meniscus: was "), std::string::npos) << output;
}
