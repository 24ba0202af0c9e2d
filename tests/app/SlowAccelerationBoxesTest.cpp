// The boxes of a too slow first acceleration, as Run and Fit show them with
// a discrete model and with c(s): first the error, then the questions of
// the low-speed phase, whose proposed course the user accepts. The error
// came last in a c(s) Fit (its solutions run on worker threads, whose
// message the fit held as an evaluation's failure and showed at its end),
// after the course was coupled, as if the remedy had failed; and the Fit
// then ended on the data without a word that it did not fit.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/WindowRunFixture.h"
#include "app/models/ModelCommands.h"
#include "data/LoadData.h"
#include "state/FitControl.h"
#include "state/ModelParameters.h"
#include "state/ModelSelection.h"
#include "state/ParameterVector.h"
#include "support/SpeedCourseRun.h"

namespace {

class SlowAccelerationBoxes : public WindowRunTest {
 protected:
  void Enter(const std::string& command) {
    for (const ModelCommandEntry& e : ModelCommandEntries())
      if (command == e.name) window.OnCommand(e.id);
  }
  // The position in the log of the first line holding text; the log's size
  // when none does.
  static std::size_t At(const std::vector<std::string>& log, const std::string& text) {
    return static_cast<std::size_t>(std::find_if(log.begin(), log.end(),
                                                 [&](const std::string& line) {
                                                   return line.find(text) != std::string::npos;
                                                 }) -
                                    log.begin());
  }
  ScratchFolder data;
};

struct SlowStartRoad {
  const char* name;
  const char* model;  // the command that enters it
  int command;        // 213 Run, 215 Fit
};

class SlowAccelerationRoads : public SlowAccelerationBoxes,
                              public testing::WithParamInterface<SlowStartRoad> {};

TEST_P(SlowAccelerationRoads, TheErrorComesFirstAndAFitThatDidNotFitSaysSo) {
  const SlowStartRoad& road = GetParam();
  // The scans at 10,000 rpm of a run whose rotor started 453 s after its
  // clock: the first scan's w^2t gives a far too slow ramp from t = 0.
  const std::vector<std::string> paths =
      speed_course_run::WriteSpeedCourseRun(data.path(), false, speed_course_run::Start::Late);
  FileSelection selection{data.path().string()};
  for (const std::string& path : paths)
    selection.push_back(std::filesystem::path(path).filename().string());
  ASSERT_TRUE(LoadAllData(window.Handle(), selection));
  Enter(road.model);
  if (!IsContinuousModel(ModelSelection.Kind)) {
    // One species, its loading floated: a Fit has something to fit.
    PackParameterVector();
    FitControl.MassInsteadOfD = false;
    ModelParameters.ComponentOn = {0, 1, 0, 0, 0};
    ParameterVector[1] = 6.0f;
    ParameterVector[5] = 4.0f;
    ParameterVector[9] = 0.6f;
    ParameterFitted.fill(0);
    ParameterFitted[9] = 1;
    UnpackParameterVector();
    PackParameterVector();
  }
  backend().ClearLog();
  backend().ScriptBoxAnswer(platform::BoxAnswer::Ok);   // too slow rotor acceleration
  backend().ScriptBoxAnswer(platform::BoxAnswer::Yes);  // a low-speed phase first?
  backend().ScriptBoxAnswer(platform::BoxAnswer::Yes);  // temperature equilibrated?
  backend().ScriptEntry("3000");
  backend().ScriptEntry("280");
  backend().ScriptBoxAnswer(platform::BoxAnswer::Yes);  // write and load speedsteps.txt?
  window.OnCommand(road.command);
  const std::vector<std::string> log = backend().Log();
  const std::size_t error = At(log, "too slow rotor acceleration"),
                    question = At(log, "initial low-speed phase"),
                    proposal = At(log, "found low speed 3000 rpm phase");
  ASSERT_LT(proposal, log.size()) << testing::PrintToString(log);
  EXPECT_LT(error, question) << testing::PrintToString(log);
  EXPECT_LT(question, proposal);
  // Said once, and never after the course was accepted.
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& line) {
                            return line.find("box") != std::string::npos &&
                                   line.find("too slow rotor acceleration") != std::string::npos;
                          }),
            1)
      << testing::PrintToString(log);
  EXPECT_TRUE(ScanDataSet.UsingSpeedSteps);
  const std::size_t failed = At(log, "The Fit was ended by the failure said before it had fitted");
  if (road.command == 215) {
    EXPECT_LT(failed, log.size()) << testing::PrintToString(log);
    EXPECT_GT(failed, proposal);
  } else {
    EXPECT_EQ(failed, log.size());
  }
}

INSTANTIATE_TEST_SUITE_P(
    RunAndFit, SlowAccelerationRoads,
    testing::Values(SlowStartRoad{"DiscreteRun", "CmNonInteractingDiscreteSpecies", 213},
                    SlowStartRoad{"DiscreteFit", "CmNonInteractingDiscreteSpecies", 215},
                    SlowStartRoad{"CsRun", "CmContinuousCSDistribution", 213},
                    SlowStartRoad{"CsFit", "CmContinuousCSDistribution", 215}),
    [](const testing::TestParamInfo<SlowStartRoad>& row) { return std::string(row.param.name); });

}  // namespace
