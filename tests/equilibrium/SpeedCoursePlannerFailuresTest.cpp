// The rotor speed planner's searches evaluate their courses through the
// objective every fit uses, yet they are no fit: a course that cannot be
// simulated is a failed point of the planner's own search. The note of the
// last fit stays as that fit left it, on both searches (simplex restarts,
// annealing followed by them), and the plan says its failed courses once.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "equilibrium/SpeedCourseOptimizer.h"
#include "equilibrium/TimeToEqParameters.h"
#include "models/FitDriver.h"
#include "models/FitOutcomeChecks.h"
#include "models/NelderMead.h"
#include "numerics/RandomNumbers.h"
#include "state/FitControl.h"
#include "state/FitOutcome.h"
#include "state/ModelSelection.h"
#include "state/ProgramPaths.h"
#include "support/NoWindowEquilibriumLinks.h"
#include "support/TestSupport.h"

namespace {

// What the planner's simulation says of every course in a cell other than
// the sector.
const char* const kCellRefusal = "simulated in a sector-shaped cell only";

struct PlannerSearchCase {
  const char* name;
  bool annealing;
};
void PrintTo(const PlannerSearchCase& c, std::ostream* out) {
  *out << c.name;
}

class SpeedCoursePlannerFailures : public HeadlessTest,
                                   public ::testing::WithParamInterface<PlannerSearchCase> {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    ProgramPaths.TempFolder = folder_.path().string() + "/";
    TimeToEqParameters = TimeToEqParametersRecord{};
    TimeToEqParametersRecord& p = TimeToEqParameters;
    p.FinalRpm = 15000.0f;
    p.KnotSpacing = 900.0f;
    p.Acceleration = p.Deceleration = 280.0f;
    p.ExponentialParameterization = true;
    p.DecayTimeUnit = 5.0f;
    p.ColumnMeniscus = 7.08f;
    p.ColumnBottom = 7.2f;
    p.LeftFitLimit = 7.1f;
    p.RightFitLimit = 7.17f;
    p.OverspeedTime = 7200.0f;
    p.ParameterCount = 2;
    p.Epsilon = 0.005f;
    p.Vbar1 = 0.73f;
    const float c[2] = {0, 1.0f}, s[2] = {0, 4.31f}, D[2] = {0, 6.0e-7f};
    SetPlanSpecies(3.0f * 3600.0f, 1, c, s, D);
    SeedClockRandomGenerators(1);
    testsupport::InstallNoWindowEquilibriumLinks();
    // The search of the chosen optimiser: annealing on a short schedule
    // below the rounding step at which it gives way to the simplex.
    const bool annealing = GetParam().annealing;
    FitDriverSettings.OptimizerKind =
        annealing ? OptimizerChoice::SimulatedAnnealing : OptimizerChoice::Simplex;
    p.RpmStep = annealing ? 1.0f : 100.0f;
    FitControl.AnnealTemperature = 2.0f;
    FitControl.AnnealStartTemperature = 2.0f;
    FitControl.AnnealSteps = 2;
    FitControl.AnnealIterations = 20;
  }
  void TearDown() override {
    TimeToEqParameters = TimeToEqParametersRecord{};
    HeadlessTest::TearDown();
  }

  // A fit's outcome as a fit leaves it: converged, one failed evaluation.
  static void LastFitOutcome() {
    FitOutcome = FitOutcomeRecord{};
    FitOutcome.FitRan = true;
    NoteFailedEvaluation("singular tridiagonal matrix!");
  }

 private:
  ScratchFolder folder_;
};

TEST_P(SpeedCoursePlannerFailures, FailedCoursesLeaveTheLastFitsNoteAsItWas) {
  LastFitOutcome();
  const std::string note = FitOutcomeNote();
  // Every course fails where the cell is no sector.
  ModelSelection.LammGeometry.LinearLamm = true;
  ASSERT_TRUE(OptimizeSpeedCourse(nullptr));
  EXPECT_EQ(FitOutcomeNote(), note);
  EXPECT_EQ(FitOutcome.FailedEvaluations, 1);
  EXPECT_TRUE(FitOutcome.Converged);
  EXPECT_TRUE(FitOutcome.FitRan);
}

TEST_P(SpeedCoursePlannerFailures, ThePlanSaysItsFailedCoursesOnce) {
  LastFitOutcome();
  BeginSpeedCoursePlan();
  ModelSelection.LammGeometry.LinearLamm = true;
  ASSERT_TRUE(OptimizeSpeedCourse(nullptr));
  const SpeedOptimizationStateRecord& s = SpeedOptimizationState;
  EXPECT_GT(s.FailedCourses, 1);
  // Restarts around a run in which no course could be simulated have
  // nothing to agree on: the simplex search ends with its first run (its
  // first simplex of m + 1 courses and the run's evaluations).
  if (!GetParam().annealing) {
    EXPECT_EQ(s.FailedCourses, TimeToEqParameters.ParameterCount + 1 + s.EvaluationCounter);
  }
  EXPECT_NE(s.FirstFailedCourse.find(kCellRefusal), std::string::npos) << s.FirstFailedCourse;
  const std::size_t before = LogLinesWith("box [").size();
  SayFailedCourses(nullptr, "PLAN");
  const std::vector<std::string> boxes = LogLinesWith("box [");
  ASSERT_EQ(boxes.size(), before + 1);
  EXPECT_NE(boxes.back().find(std::to_string(s.FailedCourses) + " speed courses of the search "
                                                                "could not be simulated (first: "),
            std::string::npos)
      << boxes.back();
  // A plan begun afresh has nothing to say.
  BeginSpeedCoursePlan();
  SayFailedCourses(nullptr, "PLAN");
  EXPECT_EQ(LogLinesWith("box [").size(), before + 1);
}

INSTANTIATE_TEST_SUITE_P(EverySearch, SpeedCoursePlannerFailures,
                         ::testing::Values(PlannerSearchCase{"SimplexRestarts", false},
                                           PlannerSearchCase{"AnnealingThenSimplex", true}),
                         [](const ::testing::TestParamInfo<PlannerSearchCase>& search) {
                           return std::string(search.param.name);
                         });

}  // namespace
