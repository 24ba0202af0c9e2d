// A Run of a distribution model refuses, before anything is computed, what
// no value of the model changes: scans of a kind or with times that the
// model does not take, or a model whose kernel this version lacks. A fit
// of such a model would end every evaluation at that refusal and have no
// point with a model: it is refused before its first evaluation, with the
// Run's own words in one box, and nothing of the analysis changes.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "distributions/ContiFit.h"
#include "distributions/ContiRunSedFixture.h"
#include "distributions/SyntheticVelocityData.h"
#include "models/FitDriver.h"
#include "state/FitOutcome.h"

namespace conti_fit_refusals {
namespace {

namespace sv = synthetic_velocity;

struct RefusalRow {
  const char* name;
  ModelKind kind;
  std::function<void()> set;  // the data or settings that the model does not take
  const char* runSays;
};
void PrintTo(const RefusalRow& row, std::ostream* out) {
  *out << row.name;
}

class ContiFitRefusals : public ContiRunSedTest, public ::testing::WithParamInterface<RefusalRow> {
 protected:
  void TearDown() override {
    ContiFitState = ContiFitStateRecord{};
    FitDriverSettings = FitDriverSettingsRecord{};
    ContiRunSedTest::TearDown();
  }
};

TEST_P(ContiFitRefusals, RefusedBeforeItsFirstEvaluationWithTheRunsWords) {
  const RefusalRow& row = GetParam();
  sv::Experiment e;
  e.Scans = 6;
  e.Points = 101;
  e.RadialStep = 0.012;
  e.Interval = 1200.0;
  SetModel(row.kind, 1.0f, 10.0f, 10.0f);
  LoadExperiment(e, sv::MakeData(e, {{4.0, 6e-7, 0.5}}));
  SetModel(row.kind, 1.0f, 10.0f, 10.0f);
  ParameterFitted[MeniscusSlot] = 1;
  FitControl.MINMENISCUS = 5.75f;
  FitControl.MAXMENISCUS = 5.85f;
  FitControl.SaveBestParameters = false;
  row.set();

  EXPECT_EQ(RunContiSed(nullptr), ContiRunOutcome::Refused);
  const std::vector<std::string> run = LogLinesWith("box [");
  ASSERT_EQ(run.size(), 1u);
  EXPECT_NE(run.back().find(row.runSays), std::string::npos) << run.back();

  const auto slots = ParameterVector;
  const float left = ScanDataSet.FitLeftLim, right = ScanDataSet.FitRightLim;
  for (const OptimizerChoice optimizer :
       {OptimizerChoice::Simplex, OptimizerChoice::LevenbergMarquardt}) {
    FitDriverSettings.OptimizerKind = optimizer;
    FitControl.EvaluationCount = 0;
    FitOutcome = FitOutcomeRecord{};
    backend().ClearLog();
    EXPECT_FALSE(FitContiModel(nullptr));
    EXPECT_EQ(LogLinesWith("box ["), run);
    EXPECT_EQ(FitControl.EvaluationCount, 0);
    EXPECT_EQ(FitOutcome.FailedEvaluations, 0);
    EXPECT_EQ(ParameterVector, slots);
    EXPECT_EQ(ScanDataSet.FitLeftLim, left);
    EXPECT_EQ(ScanDataSet.FitRightLim, right);
  }
}

INSTANTIATE_TEST_SUITE_P(
    EveryRefusalOfTheModelOrTheData, ContiFitRefusals,
    ::testing::Values(RefusalRow{"ElectrophoresisData", ModelKind::ContinuousCS,
                                 [] { ScanDataSet.ElectrophoresisData = true; },
                                 "not implemented for electrophoresis data"},
                      RefusalRow{"NonidealOnOmega2tTimes", ModelKind::NonidealCS,
                                 [] { ScanDataSet.TimesFromW2t = true; },
                                 "nonideal c(s) not implemented for wwt times"},
                      RefusalRow{"CvWithoutItsKernel", ModelKind::ElectrophoresisCV, [] {},
                                 "the kernel of the c(v) model"},
                      RefusalRow{"NonidealWithoutItsKernel", ModelKind::NonidealCS, [] {},
                                 "the non-ideal c(s) model is not available"},
                      RefusalRow{"EquilibriumDataWithoutTheirKernel", ModelKind::ContinuousCM,
                                 [] { ScanDataSet.EquilibriumDataMode = true; },
                                 "the kernel of sedimentation equilibrium data is not available"}),
    [](const ::testing::TestParamInfo<RefusalRow>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace conti_fit_refusals
