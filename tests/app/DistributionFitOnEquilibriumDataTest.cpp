// The ls-g*(s) models describe a sedimentation boundary by steps in s; they
// have no form for sedimentation-equilibrium scans, and their Run says so
// and shows what it ran. A fit of one of them to such scans would say the
// same at every evaluation and have no point with a model: it is refused
// before its first evaluation, with one box that says why, on every
// optimiser. The class is taken from what the Run says of every
// distribution model on these scans.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "app/HookedContiRunFixture.h"
#include "distributions/ContiFit.h"
#include "equilibrium/EquilibriumKernels.h"
#include "models/FitDriver.h"
#include "models/FitOutcomeChecks.h"
#include "numerics/RandomNumbers.h"
#include "state/FitOutcome.h"

namespace {

// What a Run of such a model says on equilibrium scans, and a fit's refusal.
const char* const kRunSaysNoForm = "not implemented for sed eq data";
const char* const kFitRefused = "not implemented for equilibrium data: nothing was fitted";

class DistributionFitOnEquilibriumData : public HookedContiRunTest {
 protected:
  void SetUp() override {
    HookedContiRunTest::SetUp();
    // Three scans at 8000, 12000 and 16000 rpm of one species of buoyant
    // molar mass 13.5 kDa at loading 0.5, 6.86 to 7.19 cm in a column from
    // 6.85 to 7.2 cm.
    LoadScans({{40000.0, 8000.0f}, {80000.0, 12000.0f}, {120000.0, 16000.0f}}, 34, 6.86, 0.01,
              6.85f, 7.2f);
    ScanDataSet.EquilibriumDataMode = true;
    ScanDataSet.FitLeftLim = 6.86f;
    ScanDataSet.FitRightLim = 7.19f;
    SetFirstFitIndex();
    SetLastFitIndex();
    ModelSelection.Kind = ModelKind::NonInteractingSpecies;
    EqExponentialKernel(13500.0, 0.5, KernelColumnTarget{}, FluorescenceDetectionRecord{});
    ModelBecomesData(1e-3, 17);
  }
  void TearDown() override {
    ContiFitState = ContiFitStateRecord{};
    FitDriverSettings = FitDriverSettingsRecord{};
    HookedContiRunTest::TearDown();
  }

  // The model with a grid of 10 points from 1 to 10 (S, or kDa where the
  // grid is one of masses, which matters not here), f/f0 1.2, its meniscus
  // floated within 6.80 to 6.855 cm.
  static void ModelWithMeniscusFloated(ModelKind kind) {
    SetModelSlots(kind, 1.0f, 10.0f, 10.0f, 6.85f, 7.2f, 1.2f);
    ParameterFitted[MeniscusSlot] = 1;
    FitControl.MINMENISCUS = 6.8f;
    FitControl.MAXMENISCUS = 6.855f;
    FitControl.SaveBestParameters = false;
  }
};

std::string KindName(ModelKind kind) {
  return "model kind " + std::to_string(static_cast<int>(kind));
}

// The boxes logged since the log held `from` lines.
std::vector<std::string> BoxesSince(const std::vector<std::string>& log, std::size_t from) {
  std::vector<std::string> boxes;
  for (std::size_t k = from; k < log.size(); ++k)
    if (log[k].starts_with("box [")) boxes.push_back(log[k]);
  return boxes;
}

// The class from what the program says: every distribution model that the
// Fit command fits is run once on the equilibrium scans. Where the Run
// refused, or said that the model has no form for such scans, its fit is
// refused before its first evaluation with one box: the Run's own words
// where it refused, the fit's refusal where it went on. Every other fit
// starts.
TEST_F(DistributionFitOnEquilibriumData, FitRefusedExactlyWhereTheRunRefusesOrHasNoForm) {
  int refused = 0, noForm = 0;
  for (int k = 1; k <= ModelKindCount; ++k) {
    const auto kind = static_cast<ModelKind>(k);
    // The boundary analyses of that family are run, not fitted, by Fit.
    if (!IsContinuousModel(kind) || IsVanHoldeWeischetFamily(kind)) continue;
    SCOPED_TRACE(KindName(kind));
    ModelWithMeniscusFloated(kind);
    backend().ClearLog();
    const ContiRunOutcome run = RunContiSed(nullptr);
    ComputationAbort = false;
    const std::vector<std::string> runBoxes = BoxesSince(backend().Log(), 0);
    const bool runRefused = run == ContiRunOutcome::Refused;
    const bool runSaysNoForm = !LogLinesWith(kRunSaysNoForm).empty();
    ModelWithMeniscusFloated(kind);
    backend().ClearLog();
    FitControl.EvaluationCount = 0;
    if (!runRefused && !runSaysNoForm) {
      EXPECT_TRUE(ContiFitPreconditions(nullptr));
      continue;
    }
    refused += runRefused ? 1 : 0;
    noForm += runSaysNoForm ? 1 : 0;
    EXPECT_FALSE(FitContiModel(nullptr));
    EXPECT_EQ(FitControl.EvaluationCount, 0);
    const std::vector<std::string> fitBoxes = BoxesSince(backend().Log(), 0);
    ASSERT_EQ(fitBoxes.size(), 1u);
    if (runSaysNoForm)
      EXPECT_NE(fitBoxes.back().find(kFitRefused), std::string::npos) << fitBoxes.back();
    else
      EXPECT_EQ(fitBoxes.back(), runBoxes.back());
  }
  // ls-g*(s), with one discrete species, and the hybrid of c(s) below a
  // threshold and ls-g*(s) above it.
  EXPECT_EQ(noForm, 3);
  // c(v), whose kernel this version lacks, and with these slots the M(s)
  // table that is missing and the f/f0 grids of no point.
  EXPECT_EQ(refused, 4);
}

struct KindAndRoad {
  const char* name;
  ModelKind kind;
  OptimizerChoice optimizer;
  bool annealThenLM, annealThenSimplex;
};
void PrintTo(const KindAndRoad& c, std::ostream* out) {
  *out << c.name;
}

class DistributionFitRefusedOnEquilibriumData : public DistributionFitOnEquilibriumData,
                                                public ::testing::WithParamInterface<KindAndRoad> {
};

// One box before any evaluation, and nothing of the fit: no evaluation, no
// failed point, the model's values as they were.
TEST_P(DistributionFitRefusedOnEquilibriumData, RefusedBeforeItsFirstEvaluation) {
  const KindAndRoad& c = GetParam();
  ModelWithMeniscusFloated(c.kind);
  FitDriverSettings.OptimizerKind = c.optimizer;
  FitControl.AnnealThenLM = c.annealThenLM;
  FitControl.AnnealThenSimplex = c.annealThenSimplex;
  FitControl.AnnealSteps = 2;
  FitControl.AnnealIterations = 12;
  FitControl.AnnealStartTemperature = 2.0f;
  SeedClockRandomGenerators(3);
  FitOutcome = FitOutcomeRecord{};
  FitControl.EvaluationCount = 0;
  const auto slots = ParameterVector;
  const std::size_t before = LogLinesWith("box [").size();
  EXPECT_FALSE(FitContiModel(nullptr));
  const std::vector<std::string> boxes = LogLinesWith("box [");
  ASSERT_EQ(boxes.size(), before + 1) << FitOutcomeNote();
  EXPECT_NE(boxes.back().find(kFitRefused), std::string::npos) << boxes.back();
  EXPECT_EQ(FitControl.EvaluationCount, 0);
  EXPECT_EQ(FitOutcome.FailedEvaluations, 0);
  EXPECT_EQ(ParameterVector, slots);
}

constexpr KindAndRoad kRows[] = {
    {"LsGStarSimplex", ModelKind::LsGStar, OptimizerChoice::Simplex, false, false},
    {"LsGStarMarquardt", ModelKind::LsGStar, OptimizerChoice::LevenbergMarquardt, false, false},
    {"LsGStarAnnealing", ModelKind::LsGStar, OptimizerChoice::SimulatedAnnealing, false, false},
    {"LsGStarAnnealingThenLM", ModelKind::LsGStar, OptimizerChoice::SimulatedAnnealing, true,
     false},
    {"LsGStarAnnealingThenSimplex", ModelKind::LsGStar, OptimizerChoice::SimulatedAnnealing, false,
     true},
    {"LsGStarOneDiscreteSimplex", ModelKind::LsGStarOneDiscrete, OptimizerChoice::Simplex, false,
     false},
    {"HybridMarquardt", ModelKind::HybridCSLsGStar, OptimizerChoice::LevenbergMarquardt, false,
     false},
};

INSTANTIATE_TEST_SUITE_P(EveryModelWithoutAnEquilibriumFormOnEveryOptimiser,
                         DistributionFitRefusedOnEquilibriumData, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<KindAndRoad>& row) {
                           return std::string(row.param.name);
                         });

}  // namespace
