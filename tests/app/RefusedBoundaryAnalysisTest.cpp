// A boundary analysis that refuses its data says why and leaves no result:
// the Run command marks nothing as computed, no result text falls due, and
// the help wizard does not comment on the rmsd of an earlier result. One
// case per road of the boundary analyses, each with data it refuses.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/ModelCommandsFixture.h"
#include "app/models/ContinuousModelCommands.h"
#include "app/models/ModelCommands.h"
#include "app/options/FittingOptionCommands.h"
#include "app/run/BoundaryAnalysisCommands.h"
#include "app/support/ProgramOptions.h"
#include "display/DistributionPlot.h"
#include "display/MainPlots.h"
#include "distributions/ContiRunFixture.h"
#include "distributions/SyntheticVelocityData.h"
#include "models/FitDriver.h"
#include "models/FitOutcomeChecks.h"
#include "models/GlobalLammState.h"
#include "models/ParameterPacking.h"
#include "state/PaintState.h"
#include "tools/BoundaryAnalysis.h"

namespace {

namespace sv = synthetic_velocity;

constexpr int kRunCommand = 213;

class RefusedBoundaryAnalysisTest : public ContiRunTest {
 protected:
  void SetUp() override {
    ContiRunTest::SetUp();
    WireAsTheProgramStartDoes(window);
    ResetModelCommandRecords();
    PaintState = PaintStateRecord{};
    ProgramOptions.WizardMessagesOn = true;
  }
  void TearDown() override {
    RemoveBoundaryAnalysisHooks();
    FreeExtrapolationData();
    LsgExtrapolationSettings = LsgExtrapolationSettingsRecord{};
    LsgStepDistributions = LsgStepDistributionsRecord{};
    display::ClearDistributionPlots();
    display::DestroyMainPlots();
    ProgramOptions = ProgramOptionsRecord{};
    PaintState = PaintStateRecord{};
    ResetModelCommandRecords();
    ContiRunTest::TearDown();
  }

  // Scans of one 4.3 S species.
  void LoadScans(int scans) {
    sv::Experiment e;
    e.Scans = scans;
    e.Points = 101;
    e.RadialStep = 0.01;
    e.FirstTime = 2000.0;
    e.Interval = 600.0;
    e.TIScale = e.RIScale = 0.0;
    e.NoiseSd = 0.001;
    LoadExperiment(e, sv::MakeData(e, {{4.3, 6e-7, 1.0}}));
    SetRunTemperature();
    display::BuildMainDataPlots();
  }

  // What an earlier result left: its rmsd, shown.
  static void EarlierResultShown() {
    FitControl.CurrentRmsd = 0.25f;
    PaintState.FitResultShown = true;
    PaintState.FitResultPending = false;
  }

  MainWindow window{"Sedimentation Analysis"};
};

TEST_F(RefusedBoundaryAnalysisTest, ARefusedRunOfABoundaryAnalysisHasNoResult) {
  const struct {
    const char* road;
    int scans;
    std::function<void(TXLAWindow&)> choose;
    const char* refusal;
  } cases[] = {
      {"ls-g*(s) extrapolation of one step of three scans", 3,
       [this](TXLAWindow& w) {
         backend().ScriptBoxAnswer(platform::BoxAnswer::Ok);  // the model's note
         backend().ScriptBoxAnswer(platform::BoxAnswer::No);  // no extrapolation plot
         CmExtrapolateLsGSAreaFractions(w);
         ParameterVector[3] = 3.0f;  // scans per step
       },
       "the extrapolation needs at least 2 steps of 3 scans"},
      {"van Holde-Weischet of one scan", 1,
       [this](TXLAWindow& w) {
         backend().ScriptEntry(std::string("10"));  // the resolution
         CmVanHoldeWeischetTransform(w);
       },
       "the van Holde-Weischet extrapolation needs at least 2 scans"},
      {"ls-g*(s) distribution of electrophoresis data", 3,
       [](TXLAWindow& w) {
         CmLsGStarS(w);
         ScanDataSet.ElectrophoresisData = true;
       },
       "not implemented for electrophoresis data"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.road);
    TearDown();
    SetUp();
    LoadScans(c.scans);
    c.choose(window);
    PackParameterVector();
    EarlierResultShown();
    backend().ClearLog();
    window.OnCommand(kRunCommand);
    EXPECT_EQ(LogLinesWith(c.refusal).size(), 1u);
    EXPECT_TRUE(LogLinesWith("Help Wizard").empty());
    EXPECT_FALSE(PaintState.FitResultPending);
    EXPECT_FALSE(ResultOfModelInForce());
  }
}

// A van Holde-Weischet Run that refuses its data leaves every setting as it
// found them: the resolution it lowered while looking for filled fractions
// and the baseline it measured would be taken by the next Run. Scans that
// step from 0 to 1 within one radial interval leave every fraction above
// the first empty at any resolution.
TEST_F(RefusedBoundaryAnalysisTest, ARefusedVanHoldeWeischetRunLeavesTheSettingsAsBefore) {
  const struct {
    const char* refusal;
    int scans;
    bool stepBoundary;
  } cases[] = {
      {"the van Holde-Weischet extrapolation needs at least 2 scans", 1, false},
      {"no van Holde-Weischet result: to avoid empty fractions", 3, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.refusal);
    TearDown();
    SetUp();
    LoadScans(c.scans);
    if (c.stepBoundary) {
      auto& d = ScanDataSet;
      for (int i = 1; i <= d.NFILES; ++i)
        for (int k = 1; k <= d.ScanPointCount[i]; ++k)
          d.ScanSignal[i][k] = d.ScanRadius[i][k] < 6.3 + 0.05 * i ? 0.0f : 1.0f;
    }
    backend().ScriptEntry(std::string("10"));  // the resolution
    CmVanHoldeWeischetTransform(window);
    ModelParameters.Baseline = 0.125f;
    PackParameterVector();
    const float resolution = DistributionSettings.Resolution;
    const int gridSize = DistributionSettings.DistGridSize;
    const auto slots = ParameterVector;
    backend().ClearLog();
    window.OnCommand(kRunCommand);
    ASSERT_EQ(LogLinesWith(c.refusal).size(), 1u);
    EXPECT_EQ(DistributionSettings.Resolution, resolution);
    EXPECT_EQ(DistributionSettings.DistGridSize, gridSize);
    EXPECT_EQ(ModelParameters.Baseline, 0.125f);
    for (int k = 1; k <= ParameterCount; ++k)
      EXPECT_EQ(ParameterVector[k], slots[k]) << "slot " << k;
  }
}

// The direct boundary model of a g(s*) table refused (no meniscus): no
// model curves and no result text follow.
TEST_F(RefusedBoundaryAnalysisTest, ARefusedBoundaryModelOfGStarShowsNoResult) {
  LoadScans(3);
  ModelParameters.Meniscus = 0.0f;
  const std::string table = scratch.Write("gstar.txt", "3 0.2 0 0 0 0\n4 0.1 0 0 0 0\n");
  backend().ScriptBoxAnswer(platform::BoxAnswer::Ok);
  backend().ScriptFileDialog(std::vector<std::string>{table});
  SpeciesSignals.ModelCurvesValid = false;
  int resultTexts = 0;
  const auto resultText = FitDisplayLinks.FitResultText;
  FitDisplayLinks.FitResultText = [&](platform::WindowHandle) { ++resultTexts; };
  backend().ClearLog();
  CmGStarToDirectBoundaryModel(window);
  FitDisplayLinks.FitResultText = resultText;
  EXPECT_EQ(LogLinesWith("set Meniscus and Bottom first").size(), 1u);
  EXPECT_FALSE(SpeciesSignals.ModelCurvesValid);
  EXPECT_EQ(resultTexts, 0);
}

}  // namespace
