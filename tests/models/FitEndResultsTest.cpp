// What a discrete fit leaves at its end is its end's: after the roads that
// evaluate elsewhere once the search has ended (what the data leave open,
// the measurement of the model's error and its refit on a finer
// discretisation, the measure of how evenly chi-square runs through the
// end, a model put back), the scans' models, residuals, systematic noise
// and rmsd are those a Run at the end's values makes.

#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "data/DataSetServices.h"
#include "models/EndResults.h"
#include "models/FitDriver.h"
#include "models/ModelsTestSupport.h"
#include "models/SpeciesModel.h"
#include "numerics/RandomNumbers.h"
#include "state/FitOutcome.h"

namespace {

constexpr float kEndResultsRpm = 55000.0f;

// The optimiser, and noise so low that the model's error is refined (and
// the objective measured through the end) or ordinary noise.
class DiscreteFitEndResults
    : public ModelsTest,
      public ::testing::WithParamInterface<std::tuple<OptimizerChoice, bool>> {
 protected:
  void SetUp() override {
    ModelsTest::SetUp();
    FitDriverSettings = FitDriverSettingsRecord{};
    SeedClockRandomGenerators(5);
    // Eight scans of 51 radii, ten minutes apart.
    SetUpVelocityFitCell(8, 0.02, 600.0, kEndResultsRpm);
  }
  void TearDown() override {
    FitDriverSettings = FitDriverSettingsRecord{};
    EndDiscretization = EndDiscretizationRecord{};
    ModelsTest::TearDown();
  }
  // A Run at the end's values, every result cleared before it, leaves what
  // the fit left.
  static void ExpectARunAtTheEndLeavesTheSame(const EndResults& fit) {
    ClearEndResults();
    FitControl.FitRunning = false;
    ASSERT_TRUE(RunDiscreteModel(nullptr, false));
    UpdateResiduals(false);
    ExpectSameEndResults(fit, TakeEndResults(false, true));
  }
};

TEST_P(DiscreteFitEndResults, AreThoseOfARunAtTheEnd) {
  const auto [optimizer, refined] = GetParam();
  const ModelSpecies truth{3.0f, 35568.0f, 0.8f};
  DataWithOffsetsAndNoise(ReferenceScans(ReferenceSpecies({truth}), kEndResultsRpm), 3,
                          refined ? 1e-4f : 5e-3f);
  SetSpeciesModel({{3.3f, 40000.0f, 0.75f}}, 5.9f, SpeciesFloating::SpeciesAndNoise);
  FitDriverSettings.OptimizerKind = optimizer;
  ASSERT_TRUE(FitDriver(nullptr));
  ASSERT_EQ(FitOutcome.Discretization.find("finer") != std::string::npos, refined)
      << FitOutcome.Discretization;
  ExpectARunAtTheEndLeavesTheSame(TakeEndResults(false, true));
}

// A fit far from its data (one species fitted to two) whose model's error
// is refined only by solving the end again finer (the error a small share
// of the rmsd, where a refit could not change it): the residuals left are
// those of the finer model, taken again after the measurement.
TEST_F(DiscreteFitEndResults, OfAMisfitSolvedAgainFinerAreThoseOfARunAtTheEnd) {
  DataWithOffsetsAndNoise(
      ReferenceScans(ReferenceSpecies({{3.0f, 35568.0f, 0.5f}, {6.0f, 80000.0f, 0.3f}}),
                     kEndResultsRpm),
      3, 2e-5f);
  SetSpeciesModel({{3.3f, 40000.0f, 0.75f}}, 5.9f, SpeciesFloating::SpeciesAndNoise);
  FitDriverSettings.OptimizerKind = OptimizerChoice::LevenbergMarquardt;
  ASSERT_TRUE(FitDriver(nullptr));
  ASSERT_NE(FitOutcome.Discretization.find("finer"), std::string::npos)
      << "model's error " << FitOutcome.ModelError << ", rmsd " << FitControl.CurrentRmsd;
  ExpectARunAtTheEndLeavesTheSame(TakeEndResults(false, true));
}

INSTANTIATE_TEST_SUITE_P(OptimisersRefinedOrNot, DiscreteFitEndResults,
                         ::testing::Combine(::testing::Values(OptimizerChoice::LevenbergMarquardt,
                                                              OptimizerChoice::Simplex),
                                            ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<OptimizerChoice, bool>>& p) {
                           return std::string(std::get<0>(p.param) == OptimizerChoice::Simplex
                                                  ? "Simplex"
                                                  : "LM") +
                                  (std::get<1>(p.param) ? "Refined" : "");
                         });

}  // namespace
