// A result (its rmsd, residual statistics and text) belongs to the model and
// the data that computed it: after a change of model, a load or a Fit with
// nothing to fit, neither the result text nor Copy Fit Parameters gives the
// rmsd of an earlier Run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/ProgramStartLinks.h"
#include "app/generate/GenerateCommands.h"
#include "app/loading/LoadCommands.h"
#include "app/models/ModelCommands.h"
#include "app/run/RunFitCommands.h"
#include "app/support/CommandTable.h"
#include "app/support/ProgramOptions.h"
#include "app/window/MainWindow.h"
#include "data/LoadTestSupport.h"
#include "models/FitDriver.h"
#include "models/ParameterPacking.h"
#include "models/SimulationArrays.h"
#include "state/DistributionSettingsRecords.h"
#include "state/FitControl.h"
#include "state/LammSolverSettings.h"
#include "state/ModelParameters.h"
#include "state/ModelSelection.h"
#include "state/PaintState.h"
#include "state/ParameterVector.h"
#include "state/SolventConditions.h"

namespace {

class ResultOwnershipTest : public LoadTest {
 protected:
  void SetUp() override {
    LoadTest::SetUp();
    savedModel_ = ModelSelection;
    savedSolvent_ = SolventConditions;
    savedWizard_ = ProgramOptions.WizardMessagesOn;
    ProgramOptions.WizardMessagesOn = false;
    PaintState = PaintStateRecord{};
    FitControl = FitControlRecord{};
    ModelParameters = ModelParametersRecord{};
    DistributionSettings = DistributionSettingsRecord{};
    WireAsTheProgramStartDoes(window);
    InstallCountingHooks(calls);
  }
  void TearDown() override {
    ModelSelection = savedModel_;
    SolventConditions = savedSolvent_;
    ProgramOptions.WizardMessagesOn = savedWizard_;
    PaintState = PaintStateRecord{};
    FitControl = FitControlRecord{};
    ModelParameters = ModelParametersRecord{};
    DistributionSettings = DistributionSettingsRecord{};
    DlsDataMode = false;
    ScanDataSet.EquilibriumDataMode = false;
    FreeSimulationArrays();
    LoadTest::TearDown();
  }

  // Four velocity scans of a rising plateau, 5.9 to 7.2 cm, loaded by the
  // command.
  void LoadVelocityScans() {
    std::vector<std::string> paths;
    std::vector<double> times = {1000.0, 1300.0, 1600.0, 1900.0};
    for (const auto& s : NumberedScans(times)) {
      velocity.Write(s.name, ScanFileText(s));
      paths.push_back(velocity.File(s.name));
    }
    backend().ScriptFileDialog(paths);
    backend().ScriptEntry("1");
    CmLoadNewFiles(window);
    ASSERT_EQ(ScanDataSet.NFILES, 4);
  }
  // Three equilibrium scans of exponential gradients, loaded by the command.
  void LoadEquilibriumScans() {
    std::vector<std::string> paths;
    for (int n = 0; n < 3; ++n) {
      std::vector<double> signals;
      for (int k = 0; k <= 40; ++k) signals.push_back(0.05 * std::exp(10.0 * 0.005 * k));
      char header[200];
      std::snprintf(header, sizeof header, "R 1 20.0 %.0f %.0f %.5E 280 2", 8000.0 + 4000.0 * n,
                    40000.0 * (n + 1), 1e10 * (n + 1));
      const std::string name = "0000" + std::to_string(n + 1) + ".RA1";
      equilibrium.Write(name, ScanText("equilibrium scan", header, DataLines(signals, 6.8, 0.005)));
      paths.push_back(equilibrium.File(name));
    }
    backend().ScriptFileDialog(paths);
    CmLoadSedimentationEquilibriumData(window);
    ASSERT_EQ(ScanDataSet.NFILES, 3);
  }
  // The two correlation functions of the light-scattering fixture.
  void LoadCorrelationFunctions() {
    std::vector<std::string> paths;
    for (const char* name : {"00001.dlsdat", "00002.dlsdat"}) {
      lightScattering.Write(name,
                            ReadWholeFile((TestDataFolder() / "dls" / "run1" / name).string()));
      paths.push_back(lightScattering.File(name));
    }
    backend().ScriptFileDialog(paths);
    CmLoadDLSData(window);
    ASSERT_TRUE(DlsDataMode);
  }
  // A c(s) Run over 1 .. 10 S on the velocity scans loaded: the earlier
  // result.
  void RunCs() {
    ModelSelection.Kind = ModelKind::ContinuousCS;
    PackParameterVector();
    ParameterVector[1] = 1.0f;
    ParameterVector[2] = 0.68f;
    ParameterVector[3] = 0.73f;
    ParameterVector[5] = 10.0f;
    ParameterVector[7] = 1.0f;
    ParameterVector[9] = 20.0f;
    ParameterVector[11] = 1.2f;
    ParameterVector[12] = 0.01002f;
    ParameterVector[13] = 5.8f;
    ParameterVector[14] = 7.3f;
    UnpackParameterVector();
    RunModelCommand(window);
    ASSERT_TRUE(PaintState.FitResultPending) << "the earlier Run has no result";
    // As the paint after the Run shows it.
    ScanRmsd();
    PaintState.FitResultPending = false;
    PaintState.FitResultShown = true;
    ASSERT_NE(Copied().find("rmsd="), std::string::npos);
  }
  // The discrete model, entered as its command does, with `species`
  // switched on and only their loadings floated, as the Parameters dialog
  // leaves them (solved with the linear parameters), then Fit.
  void FitDiscreteWithOnlyLoadings(int species) {
    EnterModelKind(window, ModelKind::NonInteractingSpecies);
    auto& mp = ModelParameters;
    for (int c = 1; c <= NCOMP; ++c) {
      mp.ComponentOn[c] = c <= species ? 1 : 0;
      mp.Concentration[c] = 0.2f;
      mp.SedCoefficient[c] = 2.0f * static_cast<float>(c);
      mp.MassOrD[c] = 5.0f;
      mp.ConcentrationFitted[c] = c <= species ? 1 : 0;
      mp.SedCoefficientFitted[c] = mp.MassOrDFitted[c] = 0;
    }
    mp.MeniscusFitted = mp.BottomFitted = mp.BaselineFitted = false;
    mp.TimeOffsetFitted = false;
    DeriveFitModeFlags();
    PackParameterVector();
    ASSERT_EQ(PackFloating(0, nullptr), 0)
        << "the fit would vary " << testing::PrintToString(FloatingSlotNumbers()) << " "
        << testing::PrintToString(FloatingItemNumbers());
    DispatchCommand(window, 215);  // Fit
  }
  // Generate > Single refused: the solver takes no special geometry, and
  // nothing is written or loaded.
  void RefusedGenerate() {
    ModelSelection.Kind = ModelKind::NonInteractingSpecies;
    auto& mp = ModelParameters;
    mp.ComponentOn[1] = 1;
    mp.Concentration[1] = 1.0f;
    mp.SedCoefficient[1] = 5.0f;
    mp.MassOrD[1] = 60000.0f;
    mp.Meniscus = 6.2f;
    mp.Bottom = 7.2f;
    PackParameterVector();
    ModelSelection.LammGeometry.LinearLamm = true;
    backend().ScriptBoxAnswer(FitControl.MassInsteadOfD ? platform::BoxAnswer::Yes
                                                        : platform::BoxAnswer::No);
    for (const char* v : {"0.01", "50000"}) backend().ScriptEntry(std::string(v));
    backend().ScriptBoxAnswer(platform::BoxAnswer::No);
    for (const char* v : {"300", "3", "0.01"}) backend().ScriptEntry(std::string(v));
    backend().ScriptFileDialog(std::vector<std::string>{generated.File("0000x.RA0")});
    CmSingle(window);
    ModelSelection.LammGeometry.LinearLamm = false;
    ASSERT_EQ(ScanDataSet.NFILES, 0);
  }

  std::string Copied() {
    DispatchCommand(window, 204);  // Copy Fit Parameters
    return backend().ClipboardText().value_or("");
  }

  ScratchFolder velocity, equilibrium, lightScattering, generated;
  MainWindow window{"Sedimentation Analysis"};

 private:
  ModelSelectionRecord savedModel_;
  SolventConditionsRecord savedSolvent_;
  bool savedWizard_ = false;
};

// Each road ends with no result of the model and data in force: Copy Fit
// Parameters says so in place of an rmsd, "Show Last Fit Info Again" has
// nothing to show, no result text is due, and a Fit that had nothing to
// vary said so.
TEST_F(ResultOwnershipTest, NoRoadShowsAResultOfAnotherModelOrOtherData) {
  const struct {
    const char* road;
    std::function<void()> steps;
    bool fit;
  } roads[] = {
      {"Fit with no species switched on after a c(s) Run",
       [&] {
         LoadVelocityScans();
         RunCs();
         FitDiscreteWithOnlyLoadings(0);
       },
       true},
      {"Fit with only loadings floated after a c(s) Run",
       [&] {
         LoadVelocityScans();
         RunCs();
         FitDiscreteWithOnlyLoadings(4);
       },
       true},
      {"velocity scans after a Run and DLS data",
       [&] {
         LoadVelocityScans();
         RunCs();
         LoadCorrelationFunctions();
         LoadVelocityScans();
       },
       false},
      {"equilibrium scans under c(s) after its Run",
       [&] {
         LoadVelocityScans();
         RunCs();
         LoadEquilibriumScans();
       },
       false},
      {"DLS data after a Run and a refused Generate",
       [&] {
         LoadVelocityScans();
         RunCs();
         RefusedGenerate();
         LoadCorrelationFunctions();
       },
       false},
  };
  for (const auto& r : roads) {
    SCOPED_TRACE(r.road);
    backend().ClearLog();
    r.steps();
    if (HasFatalFailure()) return;
    EXPECT_EQ(LogLinesWith("box [FIT] (information) Nothing to fit").size(), r.fit ? 1u : 0u);
    EXPECT_FALSE(PaintState.FitResultPending);
    const std::string copied = Copied();
    EXPECT_EQ(copied.find("rmsd="), std::string::npos) << copied;
    EXPECT_NE(copied.find("no Run or Fit of this model on these data yet"), std::string::npos);
    backend().ClearLog();
    DispatchCommand(window, 517);  // Show Last Fit Info Again
    EXPECT_FALSE(PaintState.FitResultShown);
    EXPECT_EQ(LogLinesWith("no result of them can be shown").size(), 1u);
    DlsDataMode = false;
    ScanDataSet.EquilibriumDataMode = false;
    FreeDataSet();
  }
}

}  // namespace
