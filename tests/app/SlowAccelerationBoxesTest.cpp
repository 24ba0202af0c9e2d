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
#include "data/LoadMessages.h"
#include "models/ErrorProjections.h"
#include "models/FitOutcomeChecks.h"
#include "state/DistributionSettingsRecords.h"
#include "state/DistributionShown.h"
#include "state/FitControl.h"
#include "state/FitOutcome.h"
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
  // Loads the scans at 10,000 rpm (or at all three speeds) of a run whose
  // rotor started 453 s after its clock: the first scan's w^2t gives a far
  // too slow ramp from t = 0.
  void LoadLateRun(bool threeSpeeds) {
    const std::vector<std::string> paths = speed_course_run::WriteSpeedCourseRun(
        data.path(), threeSpeeds, speed_course_run::Start::Late);
    FileSelection selection{data.path().string()};
    for (const std::string& path : paths)
      selection.push_back(std::filesystem::path(path).filename().string());
    ASSERT_TRUE(LoadAllData(window.Handle(), selection));
  }
  // One species, its loading floated: a discrete Fit has something to fit.
  static void OneSpeciesItsLoadingFloated() {
    ParameterFitted.fill(0);
    ParameterFitted[9] = 1;
    OneDiscreteSpecies();
  }
  // The answers of a user who accepts the low-speed phase that the error
  // of a too slow first acceleration proposes.
  void ScriptTheLowSpeedPhaseAccepted() {
    backend().ScriptBoxAnswer(platform::BoxAnswer::Ok);   // too slow rotor acceleration
    backend().ScriptBoxAnswer(platform::BoxAnswer::Yes);  // a low-speed phase first?
    backend().ScriptBoxAnswer(platform::BoxAnswer::Yes);  // temperature equilibrated?
    backend().ScriptEntry("3000");
    backend().ScriptEntry("280");
    backend().ScriptBoxAnswer(platform::BoxAnswer::Yes);  // write and load speedsteps.txt?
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
  LoadLateRun(false);
  Enter(road.model);
  if (!IsContinuousModel(ModelSelection.Kind)) OneSpeciesItsLoadingFloated();
  backend().ClearLog();
  ScriptTheLowSpeedPhaseAccepted();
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

// A Fit that a failure ended leaves no stop standing for the command after
// it: a map, whose refits take a stop left standing for a key pressed
// during the map (one ends the whole map), ended at its first point, said
// to be interrupted by a key press nobody made, and computed nothing.
TEST_F(SlowAccelerationBoxes, AFitThatAFailureEndedLeavesNoStopForTheNextCommand) {
  LoadLateRun(false);
  Enter("CmNonInteractingDiscreteSpecies");
  OneSpeciesItsLoadingFloated();
  ScriptTheLowSpeedPhaseAccepted();
  window.OnCommand(215);
  ASSERT_LT(At(backend().Log(), "The Fit was ended by the failure said before it had fitted"),
            backend().Log().size());
  ASSERT_TRUE(ScanDataSet.UsingSpeedSteps);
  const float s = ParameterVector[5], m = ParameterVector[1];
  const ContourMapOutcome map = ContourMapSM(window.Handle(), data.File("contour.dat"), s, s,
                                             0.1f * s, m, m, 0.1f * m, 0.0f, s, m);
  EXPECT_FALSE(map.interrupted);
  EXPECT_EQ(map.rows, 1);
  EXPECT_EQ(map.noModel, 0);
}

// A map whose refit a failure stopped (the rotor started late, and the user
// answered that there was no low-speed phase) ends there as at a key press,
// but its last box names the failure shown before it: it said the map was
// interrupted before the key press, which nobody made.
TEST_F(SlowAccelerationBoxes, AMapThatAFailureEndedSaysSoAndNotThatAKeyWasPressed) {
  LoadLateRun(true);
  Enter("CmNonInteractingDiscreteSpecies");
  OneSpeciesItsLoadingFloated();
  const float s = ParameterVector[5], m = ParameterVector[1];
  backend().ClearLog();
  const auto text = [](float value) { return FormatText("%g", static_cast<double>(value)); };
  // s from s to 1.1 s, M held; the full grid, from its first point.
  for (const std::string& entry : {text(s), text(1.1f * s), text(0.1f * s), text(m), text(m),
                                   text(0.1f * m), std::string("0"), text(s), text(m)})
    backend().ScriptEntry(entry);
  backend().ScriptFileDialog(std::vector<std::string>{data.File("contour.dat")});
  // The map's refit, and the Run of the values given back after it.
  for (int simulation = 0; simulation < 2; ++simulation) {
    backend().ScriptBoxAnswer(platform::BoxAnswer::Ok);  // too slow rotor acceleration
    backend().ScriptBoxAnswer(platform::BoxAnswer::No);  // a low-speed phase first? no
  }
  window.OnCommand(241);
  const std::vector<std::string> log = backend().Log();
  const std::size_t failure = At(log, "too slow rotor acceleration"),
                    ended = At(log, "The map was ended by the failure said before it");
  ASSERT_LT(ended, log.size()) << testing::PrintToString(log);
  EXPECT_LT(failure, ended);
  EXPECT_NE(log[ended].find("grid points evaluated before the failure"), std::string::npos)
      << log[ended];
  EXPECT_EQ(At(log, "key press"), log.size()) << testing::PrintToString(log);
  EXPECT_EQ(At(log, "interrupted"), log.size()) << testing::PrintToString(log);
  EXPECT_FALSE(FitControl.FitAbort);
}

INSTANTIATE_TEST_SUITE_P(
    RunAndFit, SlowAccelerationRoads,
    testing::Values(SlowStartRoad{"DiscreteRun", "CmNonInteractingDiscreteSpecies", 213},
                    SlowStartRoad{"DiscreteFit", "CmNonInteractingDiscreteSpecies", 215},
                    SlowStartRoad{"CsRun", "CmContinuousCSDistribution", 213},
                    SlowStartRoad{"CsFit", "CmContinuousCSDistribution", 215}),
    [](const testing::TestParamInfo<SlowStartRoad>& row) { return std::string(row.param.name); });

}  // namespace

namespace {

// A Fit on a three-speed run whose rotor started late, the user answering
// that there was no low-speed phase: every simulation fails, so the fit has
// no model (a c(s) Fit with no nonlinear value floated evaluates its start
// once; a discrete one searches). Each Fit says the failure and that it did
// not fit (the second too, after the first had said it: a stop the first
// left made every evaluation of the second return at once, without a
// word, and its start of zeros passed for a result), leaves nothing of its
// own shown, stored or written beside the scans, and its outcome does not
// say it converged. A Run answered so says as much: it ended without a word.
class FailedSimulationFits : public SlowAccelerationBoxes,
                             public testing::WithParamInterface<SlowStartRoad> {};

TEST_P(FailedSimulationFits, SayEachTimeThatTheyDidNotFitAndLeaveNothing) {
  const SlowStartRoad& road = GetParam();
  LoadLateRun(true);
  Enter(road.model);
  if (IsContinuousModel(ModelSelection.Kind)) {
    ParameterFitted.fill(0);
    DistributionSettings.FrictionalRatioFitted = 0;
  } else {
    OneSpeciesItsLoadingFloated();
  }
  const auto written = [this] {
    std::vector<std::string> names;
    for (const char* name : {"~tmppars.RA2", "sdist.RA2", "ScanRms.dat"})
      if (std::filesystem::exists(data.path() / name)) names.emplace_back(name);
    return names;
  };
  for (int fit = 1; fit <= 2; ++fit) {
    SCOPED_TRACE(fit);
    backend().ClearLog();
    backend().ScriptBoxAnswer(platform::BoxAnswer::Ok);  // too slow rotor acceleration
    backend().ScriptBoxAnswer(platform::BoxAnswer::No);  // a low-speed phase first? no
    window.OnCommand(road.command);
    const std::vector<std::string> log = backend().Log();
    EXPECT_LT(At(log, "too slow rotor acceleration"), log.size()) << testing::PrintToString(log);
    // Last, that it computed nothing, and nothing of before it on the scans
    // just loaded; the questions are captioned as questions.
    const std::size_t failed = At(log, road.command == 215 ? "[FIT FAILED]" : "[RUN FAILED]");
    ASSERT_LT(failed, log.size()) << testing::PrintToString(log);
    EXPECT_EQ(failed + 1, log.size()) << testing::PrintToString(log);
    EXPECT_NE(log[failed].find("No result is shown."), std::string::npos) << log[failed];
    EXPECT_LT(At(log, "[QUESTION] (question) possible error: initial low-speed phase"), log.size())
        << testing::PrintToString(log);
    EXPECT_FALSE(ScanDataSet.UsingSpeedSteps);
    EXPECT_FALSE(ResultOfModelInForce());
    EXPECT_FALSE(DistributionShown);
    // A Run's outcome tells of no fit.
    EXPECT_FALSE(road.command == 215 ? FitOutcome.Converged : FitOutcome.FitRan)
        << testing::PrintToString(FitOutcome.Warnings);
    EXPECT_EQ(written(), std::vector<std::string>());
  }
}

INSTANTIATE_TEST_SUITE_P(
    NothingFloatedOrASearch, FailedSimulationFits,
    testing::Values(SlowStartRoad{"CsNothingFloated", "CmContinuousCSDistribution", 215},
                    SlowStartRoad{"DiscreteLoading", "CmNonInteractingDiscreteSpecies", 215},
                    SlowStartRoad{"CsRun", "CmContinuousCSDistribution", 213},
                    SlowStartRoad{"DiscreteRun", "CmNonInteractingDiscreteSpecies", 213}),
    [](const testing::TestParamInfo<SlowStartRoad>& row) { return std::string(row.param.name); });

}  // namespace
