// Evaluations whose model cannot be computed inside a fit: every optimiser
// and their combinations, from a start where some of their points make the
// solver refuse, show no box during the fit, take each such point as a
// failed one and say how many there were once, in the fit's note; a stop
// during such a fit ends it within a few evaluations; outside a fit the
// solver's message is a box as before.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "models/FitDriver.h"
#include "models/FitOutcomeChecks.h"
#include "models/FitRoads.h"
#include "models/ModelsTestSupport.h"
#include "models/SimulateModel.h"
#include "numerics/RandomNumbers.h"
#include "state/HeldMessageBoxes.h"
#include "ui/Boxes.h"

namespace {

// What the solver says of a meniscus beyond the left fit limit.
const char* const kRefusal = "meniscus or bottom parameters in conflict with fitting limits";

class FailedEvaluationsTest : public ModelsTest, public ::testing::WithParamInterface<FitRoad> {
 protected:
  void SetUp() override {
    ModelsTest::SetUp();
    FitDriverSettings = FitDriverSettingsRecord{};
    SeedClockRandomGenerators(5);
    // Scans fitted from 6.0 cm of a species whose meniscus lies just inside
    // that limit, at 5.99 cm.
    SetUpVelocityFitCell(8, 0.01, 1200.0, 50000.0f);
    SetSpeciesModel({{4.0f, 50000.0f, 0.5f}}, 5.99f, SpeciesFloating::Nothing);
    SimulateModel(nullptr);
    ModelWithOffsetsAndNoise(7, 0.005f);
  }

  // The fit of s, M, loading, meniscus and both noises from 5.95 cm, with
  // the meniscus free to move up to 6.1 cm: past 6.0 cm the solver refuses
  // the point (the fit limit outside the cell), which every optimiser meets
  // near the minimum. Annealing on a short schedule. False where the fit
  // was stopped (Levenberg-Marquardt says so) or refused.
  static bool Fit(FitRoad road) {
    SetSpeciesModel({{3.0f, 45000.0f, 0.4f}}, 5.95f, SpeciesFloating::SpeciesNoiseAndMeniscus);
    FitControl.MINMENISCUS = 5.85f;
    FitControl.MAXMENISCUS = 6.1f;
    FitControl.AnnealSteps = 2;
    FitControl.AnnealIterations = 60;
    FitControl.AnnealStartTemperature = 2.0f;
    ChooseFitRoad(road);
    return FitDriver(nullptr);
  }
};

TEST_P(FailedEvaluationsTest, NoBoxDuringTheFitAndTheFailuresSaidOnce) {
  const std::size_t before = LogLinesWith("box [").size();
  ASSERT_TRUE(Fit(GetParam()));
  const std::vector<std::string> boxes = LogLinesWith("box [");
  EXPECT_EQ(boxes.size(), before) << (boxes.size() > before ? boxes[before] : "");
  EXPECT_GT(FitOutcome.FailedEvaluations, 0);
  const std::string note = FitOutcomeNote();
  EXPECT_EQ(TimesSaid(note, "evaluations failed"), 1u) << note;
  EXPECT_NE(note.find(std::to_string(FitOutcome.FailedEvaluations) +
                      " evaluations failed (first: " + kRefusal),
            std::string::npos)
      << note;
  // The fit ends at a point with a model, inside the fit limit.
  EXPECT_LT(FitControl.CurrentRmsd, 2.0f * 0.005f);
  EXPECT_LE(ModelParameters.Meniscus, 6.0f);
}

TEST_P(FailedEvaluationsTest, AStopEndsTheFitWithinAFewEvaluations) {
  // The stop comes with the tenth evaluation, as a key or the Stop button
  // does while the solver runs.
  constexpr int kStopAt = 10;
  int evaluations = 0;
  FitDisplayLinks.ShowEvaluationProgress = [&evaluations](platform::WindowHandle,
                                                          const std::string&, const std::string&) {
    if (++evaluations == kStopAt) ComputationAbort.Stop();
  };
  const std::size_t before = LogLinesWith("box [").size();
  {
    // As the Fit command holds them: a stop stands whatever a step clears.
    const ComputationStopHold hold;
    Fit(GetParam());
  }
  EXPECT_EQ(LogLinesWith("box [").size(), before);
  // Only the best point is evaluated once more (and the end of a following
  // pass, which begins after the stop was taken).
  EXPECT_LE(evaluations, kStopAt + 3);
  EXPECT_TRUE(FitOutcome.Interrupted) << FitOutcomeNote();
  ComputationAbort = false;
}

INSTANTIATE_TEST_SUITE_P(EveryOptimiser, FailedEvaluationsTest, EveryFitRoad(), FitRoadCaseName);

class HeldMessageBoxesTest : public ModelsTest {};

TEST_F(HeldMessageBoxesTest, OutsideAFitTheSolversMessageIsABox) {
  SetUpVelocityFitCell(3, 0.01, 1200.0, 50000.0f);
  SetSpeciesModel({{4.0f, 50000.0f, 0.5f}}, 6.05f, SpeciesFloating::Nothing);
  EXPECT_FALSE(SimulateModel(nullptr));
  EXPECT_EQ(LogLinesWith(kRefusal).size(), 1u);
}

TEST_F(HeldMessageBoxesTest, AHoldKeepsMessagesButAsksQuestions) {
  {
    const MessageBoxHold outer;
    {
      const MessageBoxHold inner;
      ErrorBox("\nsingular tridiagonal\nmatrix!  ");
      EXPECT_EQ(inner.Held(), 1);
      EXPECT_EQ(inner.FirstHeld(), "singular tridiagonal matrix!");
    }
    platform::Current().ShowMessageBox({nullptr, "change grid size", "DISCRETIZATION ERROR",
                                        platform::BoxIcon::Warning, platform::BoxButtons::Ok});
    EXPECT_EQ(platform::Current().ShowMessageBox({nullptr, "go on?", "Question",
                                                  platform::BoxIcon::Question,
                                                  platform::BoxButtons::YesNo}),
              platform::BoxAnswer::Yes);
    EXPECT_EQ(outer.Held(), 2);
    EXPECT_EQ(outer.FirstHeld(), "singular tridiagonal matrix!");
    EXPECT_EQ(LogLinesWith("box [").size(), 1u);  // the question alone
  }
  EXPECT_FALSE(MessageBoxesHeld());
  ErrorBox("shown again");
  EXPECT_EQ(LogLinesWith("shown again").size(), 1u);
}

TEST_F(HeldMessageBoxesTest, TheFailuresOfAFitAreOneWarningThatCounts) {
  BeginFitOutcome();
  AddFitWarning("meniscus at its upper limit 6.100");
  const FitObjective failing = [](float*) {
    ErrorBox("DISCRETIZATION ERROR");
    return 0.1f;
  };
  const FitObjective noNumber = [](float*) { return std::nanf(""); };
  float point[2] = {0.0f, 1.0f};
  EXPECT_EQ(failing(point), FailedEvaluationValue);
  EXPECT_EQ(noNumber(point), FailedEvaluationValue);
  EXPECT_EQ(failing(point), FailedEvaluationValue);
  EXPECT_EQ(FitOutcome.FailedEvaluations, 3);
  ASSERT_EQ(FitOutcome.Warnings.size(), 2u);
  EXPECT_EQ(FitOutcome.Warnings[1], FailedEvaluationsWarning(3, "DISCRETIZATION ERROR"));
  EXPECT_EQ(LogLinesWith("box [").size(), 0u);
  // After the user's stop a point without a model is no failure.
  FitControl.FitAbort = true;
  const FitObjective stopped = [](float*) { return FailedEvaluationValue; };
  EXPECT_EQ(stopped(point), FailedEvaluationValue);
  EXPECT_EQ(FitOutcome.FailedEvaluations, 3);
}

}  // namespace
