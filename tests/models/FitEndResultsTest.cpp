// What a discrete fit leaves at its end is its end's: after the roads that
// evaluate elsewhere once the search has ended (what the data leave open,
// the measurement of the model's error and its refit on a finer
// discretisation, the measure of how evenly chi-square runs through the
// end, a model put back), the scans' models, residuals, systematic noise
// and rmsd are those a Run at the end's values makes, in the same process
// and in one started afresh from the analysis the fit saved. The fit and the Run
// each compute within a hold of the user's solver settings, as the
// commands do: what a run sets for itself (the method the automatic choice
// takes) is its own, and the Run starts from the user's settings again.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "data/DataSetServices.h"
#include "models/EndResults.h"
#include "models/FitDriver.h"
#include "models/KeptEnd.h"
#include "models/ModelsTestSupport.h"
#include "models/ParameterPacking.h"
#include "models/SpeciesModel.h"
#include "models/TempParameterFile.h"
#include "numerics/RandomNumbers.h"
#include "state/FitOutcome.h"
#include "state/LammSolverSettings.h"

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
    ResetTempParameterFileLinks();
    ModelsTest::TearDown();
  }
  // A Run at the values in force, as the Run command starts it: the outcome
  // of the fit is not the Run's, and it computes within a hold of the
  // user's solver settings.
  static bool RunAsTheCommandDoes() {
    FitOutcome = FitOutcomeRecord{};
    FitControl.FitRunning = false;
    const UserSolverSettingsHold runsOwn;
    const bool ran = RunDiscreteModel(nullptr, false);
    UpdateResiduals(false);
    return ran;
  }
};

TEST_P(DiscreteFitEndResults, AreThoseOfARunAtTheEnd) {
  const auto [optimizer, refined] = GetParam();
  const ModelSpecies truth{3.0f, 35568.0f, 0.8f};
  DataWithOffsetsAndNoise(ReferenceScans(ReferenceSpecies({truth}), kEndResultsRpm), 3,
                          refined ? 1e-4f : 5e-3f);
  SetSpeciesModel({{3.3f, 40000.0f, 0.75f}}, 5.9f, SpeciesFloating::SpeciesAndNoise);
  FitDriverSettings.OptimizerKind = optimizer;
  // The analysis is saved beside the data at the fit's end.
  FitControl.SaveBestParameters = true;
  DataFileLocation.TempParameterFilePath = scratch.File("~tmppars.RA1");
  {
    const UserSolverSettingsHold fitsOwn;
    ASSERT_TRUE(FitDriver(nullptr));
  }
  ASSERT_EQ(FitOutcome.Discretization.find("finer") != std::string::npos, refined)
      << FitOutcome.Discretization;
  const EndResults fit = TakeEndResults(false, true);
  const double factor = EndDiscretization.Factor;
  const std::vector<float> endSlots = SlotsNow();

  const std::string discretization = FitOutcome.Discretization;
  const auto run = [] { return RunAsTheCommandDoes(); };

  ClearEndResults();
  ASSERT_TRUE(run());
  ExpectSameEndResults(fit, TakeEndResults(false, true));

  const std::string& saved = DataFileLocation.TempParameterFilePath;
  int floated = 1;
  while (!ParameterFitted[floated]) ++floated;
  // A process that reads no analysis but is given the end's values from
  // elsewhere (a batch run from the fit's report, its other inputs those
  // of the fit's run): the values its linear parts start from are its own
  // (the report gives none), and the saved analysis beside the scans tells
  // the end by its key. At the end's values, the end's results on the
  // end's discretisation; at a value a float step off, no end: on the
  // settings.
  const auto givenTheValues = [&](bool offTheEnd) {
    EndDiscretization = EndDiscretizationRecord{};
    ClearEndResults();
    for (int k = 1; k <= ParameterCount; ++k) {
      const float end = endSlots[static_cast<std::size_t>(k)];
      ParameterVector[k] = SlotSolvedLinearly(k) ? 2.0f * end + 0.5f : end;
    }
    float& value = ParameterVector[floated];
    if (offTheEnd) value = std::nextafter(value, 2.0f * value);
    UnpackParameterVector();
    return KeepEndOfSavedAnalysis(saved);
  };
  EXPECT_EQ(givenTheValues(false), refined);
  ASSERT_TRUE(run());
  ExpectSameEndResults(fit, TakeEndResults(false, true));
  EXPECT_EQ(FitOutcome.Discretization, discretization);
  EXPECT_EQ(givenTheValues(true), refined);
  ASSERT_TRUE(run());
  EXPECT_EQ(FitOutcome.Discretization, "");

  // A Run in a process started afresh from the analysis the fit saved,
  // at other values than the end's first: no end, a Run on the settings.
  ASSERT_TRUE(ReadSavedAnalysisAfresh(saved));
  ParameterVector[floated] *= 1.001f;
  UnpackParameterVector();
  ASSERT_TRUE(run());
  EXPECT_EQ(FitOutcome.Discretization, "");
  // At the saved values: the end's, to the last bit, on the discretisation
  // the end was reached with.
  ASSERT_TRUE(ReadSavedAnalysisAfresh(saved));
  // The very factor the fit ran at, not one a rounding away.
  if (refined) {
    EXPECT_EQ(EndDiscretization.Factor, factor);
  }
  ASSERT_TRUE(run());
  ExpectSameEndResults(fit, TakeEndResults(false, true));
  EXPECT_EQ(FitOutcome.Discretization, discretization);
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
  {
    const UserSolverSettingsHold fitsOwn;
    ASSERT_TRUE(FitDriver(nullptr));
  }
  ASSERT_NE(FitOutcome.Discretization.find("finer"), std::string::npos)
      << "model's error " << FitOutcome.ModelError << ", rmsd " << FitControl.CurrentRmsd;
  const EndResults fit = TakeEndResults(false, true);
  ClearEndResults();
  ASSERT_TRUE(RunAsTheCommandDoes());
  ExpectSameEndResults(fit, TakeEndResults(false, true));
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
