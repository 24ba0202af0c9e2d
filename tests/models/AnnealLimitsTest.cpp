// Annealing's trial points stay within the limits of the values they
// move: from a start that makes it wander (a species far from the data's,
// at a high temperature, where its moves go uphill and grow the simplex),
// every point the schedule evaluates keeps each species' s within what the
// fitted radii can see and its M or D within the sizes of particles in
// solution, and the fit ends at a point with a model. Before, the schedules
// below computed models at s from -2.5e6 to 3.8e5 S (the fitted radii see
// at most 74 S), M up to 2.7e10 Da and D up to 1e6 (1e-7 cm^2/s).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "models/FitDriver.h"
#include "models/FitOutcomeChecks.h"
#include "models/FitRoads.h"
#include "models/ModelsTestSupport.h"
#include "models/SimulateModel.h"
#include "numerics/RandomNumbers.h"

namespace {

// The cell of SetUpVelocityFitCell: meniscus 5.9 cm, bottom 7.2 cm, fitted
// radii 6.0 to 7.0 cm.
constexpr double kWanderMeniscus = 5.9, kWanderBottom = 7.2, kWanderLeft = 6.0, kWanderRight = 7.0;
constexpr float kWanderRpm = 50000.0f;
constexpr float kWanderNoise = 0.005f;

// A start of the one species of the data (4 S, 50 kDa, loading 0.5) that
// annealing at temperature 2 leaves for values no species has: in the form
// of M, or of D (1e-7 cm^2/s).
struct WanderingStart {
  const char* name;
  bool massForm;
  ModelSpecies start;
  int steps, iterations;
};

const WanderingStart kWanderingStarts[] = {
    {"MassForm", true, {2.0f, 50000.0f, 4.0f}, 3, 100},
    {"DiffusionForm", false, {2.0f, 3.5f, 4.0f}, 3, 100},
};

// The extremes of the values at which the schedule computed a model.
struct WanderExtremes {
  double sLow = HUGE_VAL, sHigh = -HUGE_VAL, mOrDLow = HUGE_VAL, mOrDHigh = -HUGE_VAL;
  int evaluations = 0;
};

class AnnealLimitsTest : public ModelsTest, public testing::WithParamInterface<WanderingStart> {
 protected:
  void SetUp() override {
    ModelsTest::SetUp();
    FitDriverSettings = FitDriverSettingsRecord{};
    SeedClockRandomGenerators(5);
    SetUpVelocityFitCell(10, 0.02, 900.0, kWanderRpm);
    SetSpeciesModel({{4.0f, 50000.0f, 0.5f}}, static_cast<float>(kWanderMeniscus),
                    SpeciesFloating::Nothing);
    SimulateModel(nullptr);
    ModelWithOffsetsAndNoise(7, kWanderNoise);
  }
  void TearDown() override {
    FitDriverSettings = FitDriverSettingsRecord{};
    ModelsTest::TearDown();
  }
};

// The fastest s the fitted radii can see at the earliest scan (5.9 to 7.0
// cm sedimenting, 7.2 to 6.0 cm floating), in S.
double FastestSeenS(double from, double to) {
  const double earliest = ScanDataSet.ScanHeaders[1].Omega2t;
  return 1e13 * std::log(to / from) / earliest;
}

TEST_P(AnnealLimitsTest, EveryTrialPointStaysWithinTheLimits) {
  const WanderingStart& row = GetParam();
  FitControl.MassInsteadOfD = row.massForm;
  SetSpeciesModel({row.start}, static_cast<float>(kWanderMeniscus),
                  SpeciesFloating::SpeciesAndNoise);
  ChooseFitRoad(FitRoad::Annealing);
  FitControl.AnnealStartTemperature = 2.0f;
  FitControl.AnnealSteps = row.steps;
  FitControl.AnnealIterations = row.iterations;
  WanderExtremes seen;
  // Each model the schedule computes (the end check after it takes steps
  // of its own).
  FitDisplayLinks.ShowEvaluationProgress = [&seen](platform::WindowHandle, const std::string&,
                                                   const std::string&) {
    if (!FitControl.FitRunning) return;
    ++seen.evaluations;
    const double s = ModelParameters.SedCoefficient[1], m = ModelParameters.MassOrD[1];
    seen.sLow = std::min(seen.sLow, s);
    seen.sHigh = std::max(seen.sHigh, s);
    seen.mOrDLow = std::min(seen.mOrDLow, m);
    seen.mOrDHigh = std::max(seen.mOrDHigh, m);
  };
  ASSERT_TRUE(FitDriver(nullptr));
  ASSERT_GT(seen.evaluations, row.steps);
  // Twice the s whose boundary has left the fitted radii by the earliest
  // scan: beyond it every s is the same model.
  EXPECT_GE(seen.sLow, -2.0 * FastestSeenS(kWanderLeft, kWanderBottom) * (1.0 + 1e-5));
  EXPECT_LE(seen.sHigh, 2.0 * FastestSeenS(kWanderMeniscus, kWanderRight) * (1.0 + 1e-5));
  // Not below 0 (no diffusion) nor beyond 1e13 Da (a gold sphere of 1 um,
  // the largest particle that stays in solution, has 6e12 Da) or 1e-4
  // cm^2/s (above the fastest diffusion in a liquid).
  EXPECT_GE(seen.mOrDLow, 0.0);
  EXPECT_LE(seen.mOrDHigh, row.massForm ? 1e13 : 1000.0);
  // The fit ends at a point with a model.
  EXPECT_FALSE(EvaluationFailed(FitControl.CurrentRmsd)) << FitOutcomeNote();
  RecordProperty("extremes", "s " + std::to_string(seen.sLow) + " to " +
                                 std::to_string(seen.sHigh) + ", M or D " +
                                 std::to_string(seen.mOrDLow) + " to " +
                                 std::to_string(seen.mOrDHigh) + ", end rmsd " +
                                 std::to_string(FitControl.CurrentRmsd));
}

INSTANTIATE_TEST_SUITE_P(WanderingStarts, AnnealLimitsTest, testing::ValuesIn(kWanderingStarts),
                         [](const testing::TestParamInfo<WanderingStart>& row) {
                           return std::string(row.param.name);
                         });

}  // namespace
