// What the checks of a discrete fit's end cost beside its search: the
// Gauss-Newton check of the end and the judgement of what the data leave
// open share one curvature, the loadings solved as linear parameters
// floated in it beside the other values.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "models/FitDriver.h"
#include "models/FitOutcomeChecks.h"
#include "models/FloatingItems.h"
#include "models/ModelsTestSupport.h"
#include "models/ParameterPacking.h"
#include "numerics/RandomNumbers.h"
#include "state/LammSolverSettings.h"

namespace {

class EndCheckCostTest : public ModelsTest, public testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    ModelsTest::SetUp();
    FitDriverSettings = FitDriverSettingsRecord{};
    // The short searches from Levenberg-Marquardt's end end where no trial
    // of the check gains for this seed of their simplexes' spreads; for 2 of
    // 10 seeds they end beside it, and the check's trials count as well.
    SeedClockRandomGenerators(1);
    SetUpVelocityFitCell(10, 0.02, 600.0, 50000.0f);
  }
};

// The evaluations of the model at a point after the fit's search has
// ended (it runs while FitControl.FitRunning), counted where each shows its
// progress.
int CountedEvaluations = 0;
void CountEvaluationsAfterTheSearch() {
  FitDisplayLinks.ShowEvaluationProgress = [](platform::WindowHandle, const std::string&,
                                              const std::string&) {
    if (!FitControl.FitRunning) ++CountedEvaluations;
  };
}

// One species and two, the loadings solved as linear parameters (s and M
// floated: n values, m = n + the loadings), fitted by the simplex and by an
// annealing schedule alone from the end Levenberg-Marquardt reached. After
// the search come the one evaluation that leaves the model at its end, the
// curvature at the end over the m values (m + 1 evaluations) that both the
// check of the end and the judgement of what the data leave open read, and
// the one that puts the model back at the end: m + 3. When the check took
// a curvature of its own over the n values and the judgement the one over
// m again, each followed by an evaluation at the end, there were n + m + 5
// (10 for one species, 15 for two). The simplex's end is searched again by
// Levenberg-Marquardt, whose own evaluations count with the search; up to
// three more follow it (its evaluation at its end and at the lowest point
// it evaluated, and the one that leaves the model at the end taken).
TEST_P(EndCheckCostTest, AFitStartedAtItsEndTakesOneCurvatureForItsChecks) {
  const bool two = GetParam() == 1;
  std::vector<ModelSpecies> truth = {{4.5f, 62000.0f, 1.0f}};
  if (two) truth.push_back({11.0f, 237000.0f, 0.5f});
  DataWithOffsetsAndNoise(ReferenceScans(ReferenceSpecies(truth), 50000.0f), 3, 0.005f);
  // No refinement after the fit, whose solutions would count.
  LammSolverSettings.MaxGridSize = MostLammGridSize / 2 + 1;
  SetSpeciesModel(truth, 5.9f, SpeciesFloating::SpeciesAndNoise);
  FitDriverSettings.OptimizerKind = OptimizerChoice::LevenbergMarquardt;
  ASSERT_TRUE(FitDriver(nullptr));
  ASSERT_TRUE(FitOutcome.Converged) << FitOutcomeNote();
  const int n = PackFloating(0, nullptr);
  const int m = n + static_cast<int>(truth.size());
  CountEvaluationsAfterTheSearch();

  struct Road {
    const char* name;
    OptimizerChoice kind;
    int searchedAgain;  // the evaluations that end a search from the end
  };
  for (const Road road : {Road{"simplex", OptimizerChoice::Simplex, 3},
                          Road{"annealing alone", OptimizerChoice::SimulatedAnnealing, 0}}) {
    SCOPED_TRACE(road.name);
    FitDriverSettings.OptimizerKind = road.kind;
    FitControl.AnnealThenLM = false;
    FitControl.AnnealThenSimplex = false;
    FitControl.AnnealSteps = 2;
    FitControl.AnnealIterations = 10;
    CountedEvaluations = 0;
    ASSERT_TRUE(FitDriver(nullptr));
    EXPECT_TRUE(FitOutcome.Converged) << FitOutcomeNote();
    EXPECT_LE(CountedEvaluations, m + 3 + road.searchedAgain) << "n " << n << ", m " << m;
  }
}

INSTANTIATE_TEST_SUITE_P(OneAndTwoSpecies, EndCheckCostTest, testing::Values(0, 1),
                         [](const testing::TestParamInfo<int>& tested) {
                           return tested.param == 0 ? std::string("OneSpecies")
                                                    : std::string("TwoSpecies");
                         });

}  // namespace
