// The Run and Fit commands: a Run of c(s) on a small simulated data set, the
// fit-limit questions of Fit, the switch between (M, s) and (s, D) and the
// check of too strong gradients.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/ProgramStartLinks.h"
#include "app/batch/BatchResults.h"
#include "app/batch/BatchRun.h"
#include "app/batch/BatchStatus.h"
#include "app/models/ModelCommandSupport.h"
#include "app/run/RunFitCommands.h"
#include "app/support/ProgramOptions.h"
#include "state/LoadOptions.h"
#include "app/window/MainWindow.h"
#include "state/PaintState.h"
#include "state/ProgramFlags.h"
#include "state/ProgramPaths.h"
#include "distributions/ContiRunFixture.h"
#include "distributions/SyntheticVelocityData.h"
#include "display/DisplayLinks.h"
#include "engines/GlobalLammSolver.h"
#include "lamm/LammDisplayLinks.h"
#include "plot/CWINPlot.h"
#include "models/FitDriver.h"
#include "models/FitResultDisplay.h"
#include "models/DetectorConvolution.h"
#include "models/GlobalLammState.h"
#include "models/ParameterPacking.h"
#include "models/SlotMeanings.h"
#include "models/SimulationArrays.h"
#include "state/DisplayState.h"
#include "state/LammSolverSettings.h"
#include "numerics/Hydrodynamics.h"
#include "state/ComputationAbort.h"
#include "state/FitOutcome.h"
#include "models/FitOutcomeChecks.h"
#include "support/ReferenceLamm.h"

namespace {

namespace sv = synthetic_velocity;

class RunFitCommandsTest : public ContiRunTest {
 protected:
  // The c(s) model over 1 .. 10 S at 0.68 with vbar 0.73, density 1, water's
  // viscosity and the cell 5.8 .. 7.2 cm, in the slots (not yet unpacked).
  static void SetCsSlots(float resolution, float ff0) {
    ModelSelection.Kind = ModelKind::ContinuousCS;
    ParameterVector[1] = 1.0f;   // smin
    ParameterVector[2] = 0.68f;  // confidence level
    ParameterVector[3] = 0.73f;  // vbar
    ParameterVector[5] = 10.0f;  // smax
    ParameterVector[7] = 1.0f;   // density
    ParameterVector[9] = resolution;
    ParameterVector[11] = ff0;
    ParameterVector[12] = 0.01002f;
    ParameterVector[13] = 5.8f;
    ParameterVector[14] = 7.2f;
  }
  // One species of 5 S (D 6e-7 cm^2/s, loading 0.8) in four scans, and the
  // discrete model with that species (D entered in units of 1e-7 cm^2/s).
  // Four scans of 101 radii, 0.01 cm apart, from 1500 s every 900 s.
  static sv::Experiment FourScans(unsigned noiseSeed = sv::Experiment{}.Seed) {
    sv::Experiment e;
    e.Seed = noiseSeed;
    e.Scans = 4;
    e.Points = 101;
    e.RadialStep = 0.01;
    e.FirstTime = 1500.0;
    e.Interval = 900.0;
    return e;
  }
  void LoadOneSpeciesRun(unsigned noiseSeed = sv::Experiment{}.Seed) {
    const sv::Experiment e = FourScans(noiseSeed);
    LoadExperiment(e, sv::MakeData(e, {{5.0, 6e-7, 1.0}}));
    ModelSelection.Kind = ModelKind::NonInteractingSpecies;
    FitControl.MassInsteadOfD = false;
    auto& mp = ModelParameters;
    mp.ComponentOn = {0, 1, 0, 0, 0};
    mp.Concentration = {0, 0.8f, 0, 0, 0};
    mp.SedCoefficient = {0, 5.0f, 0, 0, 0};
    mp.MassOrD = {0, 6.0f, 0, 0, 0};
    mp.Meniscus = 5.8f;
    mp.Bottom = 7.2f;
    PackParameterVector();
  }
  // Fit with the optimiser kind from s = 4 S and D = 9 (both floating) on the
  // one-species run, on windows watched or not, the clock moving clockStep ms
  // a read, the status block and the evaluation line going to the two
  // functions; the optimiser, links, watch and clock are put back after.
  void FitWithLiveDisplay(OptimizerChoice kind, bool watched, std::uint64_t clockStep,
                          std::function<void()> statusBlock, std::function<void()> evaluation) {
    LoadOneSpeciesRun();
    ModelParameters.SedCoefficientFitted[1] = 1;
    ModelParameters.MassOrDFitted[1] = 1;
    ModelParameters.SedCoefficient[1] = 4.0f;
    ModelParameters.MassOrD[1] = 9.0f;
    PackParameterVector();
    backend().SetWindowsWatched(watched);
    backend().SetClockStep(clockStep);
    const OptimizerChoice savedOptimizer = FitDriverSettings.OptimizerKind;
    FitDriverSettings.OptimizerKind = kind;
    const FitDisplayLinksRecord savedLinks = FitDisplayLinks;
    FitDisplayLinks.FitResultText = [&](platform::WindowHandle) { statusBlock(); };
    FitDisplayLinks.ShowEvaluationProgress = [&](platform::WindowHandle, const std::string&,
                                                 const std::string&) { evaluation(); };
    CmFit(window);
    FitDisplayLinks = savedLinks;
    FitDriverSettings.OptimizerKind = savedOptimizer;
    backend().SetWindowsWatched(false);
    backend().SetClockStep(0);
  }
  void SetUp() override {
    ContiRunTest::SetUp();
    WireAsTheProgramStartDoes(window);
    // A Levenberg-Marquardt fit writes its report: into the scratch folder,
    // not beside the test program.
    savedReport_ = ProgramPaths.FitReportFile;
    ProgramPaths.FitReportFile = scratch.File("mlfitreport.txt");
    savedRepaint_ = RepaintMainWindow;
    RunFitState = RunFitStateRecord{};
    PaintState = PaintStateRecord{};
  }
  void TearDown() override {
    ProgramPaths.FitReportFile = savedReport_;
    RepaintMainWindow = savedRepaint_;
    RunFitState = RunFitStateRecord{};
    PaintState = PaintStateRecord{};
    ContiRunTest::TearDown();
  }

  // One scan of 101 radii from 6.0 cm in steps of 0.01 cm, flat at 0.5
  // but for `rises` successive intervals from point 40 on, each rising by
  // `step` (a slope of 100 step per cm); fit range over the whole scan.
  // One scan on 6.0 to 7.0 cm every 0.01 cm, flat at 0.5 but for `rises`
  // intervals from 6.39 cm, each rising by step; fitted up to right.
  void LoadGradientScan(int rises, float step, float right = 7.0f) {
    LoadScans({SyntheticScan{1000.0}}, 101, 6.0, 0.01, 5.9f, 7.1f, [&](int, double r) {
      const int k = static_cast<int>(std::lround((r - 6.0) / 0.01)) + 1;
      return 0.5f + step * static_cast<float>(std::clamp(k - 40, 0, rises));
    });
    ScanDataSet.FitLeftLim = 6.0f;
    ScanDataSet.FitRightLim = right;
    SetFirstFitIndex();
    SetLastFitIndex();
  }

  MainWindow window{"Sedimentation Analysis"};

 private:
  std::function<void(platform::WindowHandle)> savedRepaint_;
  std::string savedReport_;
};

// One species of 5 S (its D from the frictional ratio of the c(s) grid) in
// ten scans: Run computes the c(s) distribution with its peak at 5 S, is busy
// while it computes and leaves the busy state, the result pending and the
// data marked unchanged. The same when the simulation arrays were last made
// for the fixed grid (as a Lamm grid-size change after a run leaves them):
// the first Run then once ended with nothing.
TEST_F(RunFitCommandsTest, RunComputesTheDistributionAndClearsRunBusy) {
  const LammSolverSettingsRecord savedLamm = LammSolverSettings;
  for (const bool fixedGridArrays : {false, true}) {
    SCOPED_TRACE(fixedGridArrays ? "arrays of the fixed grid" : "arrays as they were");
    if (fixedGridArrays) {
      FreeSimulationArrays();
      LammSolverSettings.FixedGrid = true;
      LammSolverSettings.MovingFrame = false;
      ASSERT_EQ(AllocSimulationArrays(), 1);
    }
    sv::Experiment e;
    e.Scans = 10;
    e.Points = 151;
    e.RadialStep = 0.008;
    e.FirstTime = 1500.0;
    e.Interval = 600.0;
    const float mass = CalculateM(5.0f);
    const sv::Data data = sv::MakeData(e, {{5.0, DFromMass(mass, 20.0f), 1.0}});
    LoadExperiment(e, data);
    FitTimeAndRadialInvariantNoise();
    SetCsSlots(30.0f, 1.2f);
    UnpackParameterVector();
    ScanDataSet.DataChanged = true;
    bool busyWhileRepainting = false;
    RepaintMainWindow = [&](platform::WindowHandle) { busyWhileRepainting = window.RunBusy; };

    RunModelCommand(window);

    EXPECT_TRUE(busyWhileRepainting);
    EXPECT_FALSE(window.RunBusy);
    EXPECT_FALSE(SpeciesSignals.LiveRunDisplay);
    EXPECT_TRUE(PaintState.FitResultPending);
    EXPECT_FALSE(ScanDataSet.DataChanged);
    const auto& s = DistributionResult.DistSGrid;
    const auto& v = DistributionResult.DistValues;
    ASSERT_GT(DistributionSettings.DistGridSize, 2);
    double area = 0.0, moment = 0.0;
    for (int i = 2; i < DistributionSettings.DistGridSize; ++i) {
      const auto k = static_cast<std::size_t>(i);
      const double a = v[k] * (s[k + 1] - s[k - 1]) / 2.0;
      area += a;
      moment += a * s[k];
    }
    ASSERT_GT(area, 0.5);
    EXPECT_NEAR(moment / area, 5.0, 0.25);
  }
  LammSolverSettings = savedLamm;
}

// A Run that fails (a resolution of -5 reaching the run, refused with its
// message) shows no result: no result text pending, no help wizard, the
// data still marked as changed, and the window repainted with the last good
// state. The same data with a sound grid then give the result and the
// wizard.
TEST_F(RunFitCommandsTest, FailedRunShowsNoResultTextAndNoWizard) {
  sv::Experiment e;
  e.Scans = 4;
  e.Points = 80;
  e.RadialStep = 0.015;
  LoadExperiment(e, sv::MakeData(e, {{4.0, 6e-7, 0.5}}));
  SetCsSlots(-5.0f, 1.2f);
  UnpackParameterVector();
  const bool savedWizard = ProgramOptions.WizardMessagesOn;
  ProgramOptions.WizardMessagesOn = true;
  int repaints = 0;
  RepaintMainWindow = [&](platform::WindowHandle) { ++repaints; };

  for (const float resolution : {-5.0f, 10.0f}) {
    SCOPED_TRACE(resolution);
    ParameterVector[9] = resolution;
    UnpackParameterVector();
    ScanDataSet.DataChanged = true;
    PaintState.FitResultPending = false;
    backend().ClearLog();
    repaints = 0;

    RunModelCommand(window);

    const bool failed = resolution < 0.0f;
    EXPECT_EQ(LogLinesWith("box [ERROR]").empty(), !failed);
    EXPECT_EQ(PaintState.FitResultPending, !failed);
    EXPECT_EQ(ScanDataSet.DataChanged, failed);
    EXPECT_GE(repaints, 1);
    EXPECT_FALSE(window.RunBusy);
    if (failed) {
      EXPECT_TRUE(LogLinesWith("box [Help Wizard]").empty());
    }
  }
  ProgramOptions.WizardMessagesOn = savedWizard;
}

// A discrete-species Run the user stops with a key has no result to show: no
// rmsd text and no wizard, as after a failed Run; run through, it has its text.
// A close asked for while it computed skips the wizard's boxes: they would
// come up over a window that is going away.
TEST_F(RunFitCommandsTest, StoppedOrClosedDiscreteRunShowsNoWizard) {
  LoadOneSpeciesRun();
  const bool savedWizard = ProgramOptions.WizardMessagesOn;
  ProgramOptions.WizardMessagesOn = true;
  const struct {
    const char* name;
    bool stopped, closed;
  } cases[] = {{"stopped", true, false}, {"run through", false, false}, {"closed", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PaintState.FitResultPending = false;
    backend().ClearLog();
    if (c.stopped) backend().QueueKeyPress(window.Handle(), 27, 27);
    if (c.closed) window.OnCloseWhileBusy();
    RunModelCommand(window);
    EXPECT_EQ(PaintState.FitResultPending, !c.stopped);
    EXPECT_EQ(LogLinesWith("box [Help Wizard]").empty(), c.stopped || c.closed);
  }
  window.ClosePending = false;
  ProgramOptions.WizardMessagesOn = savedWizard;
  ComputationAbort = false;
}

// A discrete Run draws each scan as it is computed over the data plot, in
// time order and at the scan's radii (the run itself is over too fast to
// see at the example's size).
TEST_F(RunFitCommandsTest, DiscreteRunDrawsEachComputedScanOverTheDataPlot) {
  LoadOneSpeciesRun();
  const LammDisplayLinksRecord saved = LammDisplayLinks;
  CWINPlot plot;
  std::vector<int> drawnPoints;
  std::vector<float> lastRadii;
  LammDisplayLinks.DataPlot = [&plot] { return &plot; };
  LammDisplayLinks.DrawCurve = [&](platform::WindowHandle, CWINPlot* on, int n, float* x, float*,
                                   platform::Color, int) {
    EXPECT_EQ(on, &plot);
    drawnPoints.push_back(n);
    lastRadii.assign(x + 1, x + n + 1);
  };
  // A window on screen, after its first paint.
  MainWindow shown{"Sedimentation Analysis"};
  shown.Create();
  ASSERT_NE(shown.Handle(), nullptr);
  const bool drawing = DrawingAllowed;
  DrawingAllowed = true;
  RunModelCommand(shown);
  DrawingAllowed = drawing;
  const auto& d = ScanDataSet;
  ASSERT_GE(drawnPoints.size(), static_cast<std::size_t>(d.NFILES));
  ASSERT_FALSE(lastRadii.empty());
  // The last drawn curve lies at the radii of a scan, inside the data.
  EXPECT_GE(lastRadii.front(), d.ScanRadius[1][1] - 1e-4f);
  EXPECT_LE(lastRadii.back(), d.ScanRadius[1][d.ScanPointCount[1]] + 1e-4f);

  LammDisplayLinks = saved;
}

// The result text on screen is written again by later paints (a resize, a
// display command) as it was built, not rebuilt from settings changed
// since; a new result is built afresh.
TEST_F(RunFitCommandsTest, ShownResultTextIsWrittenAgainAsItWasBuilt) {
  LoadOneSpeciesRun();
  const bool drawing = DrawingAllowed;
  DrawingAllowed = true;
  {
    MainWindow shown{"Sedimentation Analysis"};
    shown.Create();
    shown.InstallWindowHooks();
    FitResultLines.Text[0] = "the line as it was built";
    FitResultLines.Drawn[0] = true;
    PaintState.FitResultPending = false;
    display::MainDisplayLinks.FitResultText();
    EXPECT_EQ(FitResultLines.Text[0], "the line as it was built");
    PaintState.FitResultPending = true;
    display::MainDisplayLinks.FitResultText();
    EXPECT_EQ(FitResultLines.Text[0].rfind("fitting files", 0), 0u) << FitResultLines.Text[0];
  }
  DrawingAllowed = drawing;
  window.InstallWindowHooks();  // the shown window took its links with it
}

// A Run after a fit fits nothing: its result text has no step line left
// over from that fit ("s11, step #8").
TEST_F(RunFitCommandsTest, RunAfterAFitShowsNoStepLineOfThatFit) {
  LoadOneSpeciesRun();
  FitControl.OptimizerStep = 11;
  FitControl.EvaluationCount = 8;
  RunModelCommand(window);
  BuildFitResultLines();
  EXPECT_EQ(FitResultLines.Text[1], "");
  EXPECT_NE(FitResultLines.Text[2], "");  // the rmsd line is there
}

// A discrete Run with no species switched on is the noise and baseline
// terms alone: its result text says that no species is on, where it showed
// empty lists of M, s and c.
TEST_F(RunFitCommandsTest, DiscreteRunWithoutASpeciesSaysSo) {
  LoadOneSpeciesRun();
  ModelParameters.ComponentOn = {0, 0, 0, 0, 0};
  PackParameterVector();
  RunModelCommand(window);
  BuildFitResultLines();
  EXPECT_EQ(FitResultLines.Text[3], "no species is switched on");
  EXPECT_EQ(FitResultLines.Text[4], "");
  EXPECT_EQ(FitResultLines.Text[5], "");
  EXPECT_NE(FitResultLines.Text[2], "");  // the rmsd of what was computed

  // With the species switched on again its values are listed.
  ModelParameters.ComponentOn = {0, 1, 0, 0, 0};
  PackParameterVector();
  RunModelCommand(window);
  BuildFitResultLines();
  EXPECT_EQ(FitResultLines.Text[3].rfind("D*10e7 = ", 0), 0u) << FitResultLines.Text[3];
  EXPECT_EQ(FitResultLines.Text[4].rfind("s = 5.000", 0), 0u) << FitResultLines.Text[4];
}

// "Simulate Non-Interacting Species with Faxen Approximation": one Run in
// which the species follows Faxen's boundary; the switch is off again
// afterwards, and the Run has cleared the mark of the global-array engine.
TEST_F(RunFitCommandsTest, FaxenCommandRunsTheClosedFormOnce) {
  LoadOneSpeciesRun();
  GlobalLammEngineUsed = true;
  RepaintMainWindow = [](platform::WindowHandle) {};

  CmSimulateFaxen(window);

  EXPECT_FALSE(SpeciesSignals.FaxenApproximationOn);
  EXPECT_FALSE(GlobalLammEngineUsed);
  EXPECT_FALSE(window.RunBusy);
  const auto& d = ScanDataSet;
  for (int j = 1; j <= d.NFILES; ++j) {
    const ScanHeader& h = d.ScanHeaders[j];
    const double omega = h.Rpm * 3.14159265358979323846 / 30.0;
    std::vector<float> expected(static_cast<std::size_t>(d.ScanPointCount[j]) + 1);
    FaxenProfile(0.8f, h.Time, d.ScanRadius[j].data(), expected.data(), d.ScanPointCount[j],
                 omega * omega * 5e-13, 6e-7, 5.8);
    for (int k = 1; k <= d.ScanPointCount[j]; k += 10)
      EXPECT_NEAR(d.ScanModel[j][k], expected[static_cast<std::size_t>(k)], 1e-5) << j << " " << k;
  }
}

// The meniscus fitted, the left fit limit at 6.0 cm below the largest
// meniscus 6.05 cm: Yes moves that limit to 5.999 and the fit goes ahead
// (here to its "load data first", a refusal that shows no result); No
// leaves everything and fits nothing.
// The same for the bottom against the right fit limit.
TEST_F(RunFitCommandsTest, FitLimitQuestions) {
  struct Case {
    const char* name;
    bool meniscus;
    platform::BoxAnswer answer;
    float expected;
    bool fitted;
  } cases[] = {{"meniscus, yes", true, platform::BoxAnswer::Yes, 5.999f, true},
               {"meniscus, no", true, platform::BoxAnswer::No, 6.05f, false},
               {"bottom, yes", false, platform::BoxAnswer::Yes, 7.001f, true},
               {"bottom, no", false, platform::BoxAnswer::No, 6.95f, false}};
  for (const auto& c : cases) {
    backend().ClearLog();
    RunFitState = RunFitStateRecord{};
    PaintState = PaintStateRecord{};
    ModelParameters.MeniscusFitted = c.meniscus ? 1 : 0;
    ModelParameters.BottomFitted = c.meniscus ? 0 : 1;
    ScanDataSet.FitLeftLim = 6.0f;
    ScanDataSet.FitRightLim = 7.0f;
    FitControl.MAXMENISCUS = 6.05f;
    FitControl.MINBOTTOM = 6.95f;
    backend().ScriptBoxAnswer(c.answer);

    CmFit(window);

    const char* question = c.meniscus ? "Fix by repositioning maximum meniscus?"
                                      : "Fix by repositioning minimum bottom?";
    EXPECT_EQ(LogLinesWith(question).size(), 1u) << c.name;
    EXPECT_EQ(LogLinesWith("PROBLEM WITH FITTING").size(), 1u) << c.name;
    EXPECT_NEAR(c.meniscus ? FitControl.MAXMENISCUS : FitControl.MINBOTTOM, c.expected, 1e-6f)
        << c.name;
    EXPECT_EQ(LogLinesWith("load data first").size(), c.fitted ? 1u : 0u) << c.name;
    // The fit that went ahead was refused ("load data first"): no result
    // to show either way.
    EXPECT_FALSE(PaintState.FitResultPending) << c.name;
    EXPECT_FALSE(window.FitBusy) << c.name;
  }
}

// A meniscus typed beyond the right fit limit leaves no data between
// meniscus and bottom: Run and Fit refuse it with one message of their own
// (no box naming the solver's class), show no result and no wizard, and
// leave the fit limits as they were (once they ended inverted, 7.2-6.997).
// A bottom before the left limit is refused alike.
TEST_F(RunFitCommandsTest, CellThatLeavesNoDataToFitIsRefusedBeforeAnythingChanges) {
  LoadOneSpeciesRun();
  const float left = ScanDataSet.FitLeftLim, right = ScanDataSet.FitRightLim;
  ASSERT_LT(left, right);
  const bool savedWizard = ProgramOptions.WizardMessagesOn;
  ProgramOptions.WizardMessagesOn = true;
  ModelParameters.MeniscusFitted = 1;
  const struct {
    const char* name;
    float meniscus, bottom;
    const char* message;
  } cases[] = {
      {"meniscus beyond the right limit", right + 0.04f, 7.2f,
       "lies beyond the right fitting limit"},
      {"bottom before the left limit", 5.8f, left - 0.01f, "lies before the left fitting limit"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ModelParameters.Meniscus = c.meniscus;
    ModelParameters.Bottom = c.bottom;
    PackParameterVector();
    for (const bool fit : {true, false}) {
      backend().ClearLog();
      PaintState.FitResultPending = false;
      if (fit)
        CmFit(window);
      else
        RunModelCommand(window);
      EXPECT_EQ(LogLinesWith("box [PROBLEM WITH FITTING]").size(), 1u) << fit;
      EXPECT_EQ(LogLinesWith(c.message).size(), 1u) << fit;
      EXPECT_TRUE(LogLinesWith("CLammIdeal").empty()) << fit;
      EXPECT_TRUE(LogLinesWith("box [Help Wizard]").empty()) << fit;
      EXPECT_FALSE(PaintState.FitResultPending) << fit;
      EXPECT_FLOAT_EQ(ScanDataSet.FitLeftLim, left);
      EXPECT_FLOAT_EQ(ScanDataSet.FitRightLim, right);
      EXPECT_FLOAT_EQ(ModelParameters.Meniscus, c.meniscus);
      EXPECT_FALSE(window.FitBusy || window.RunBusy);
    }
  }
  ProgramOptions.WizardMessagesOn = savedWizard;
}

// A fitting limit outside the cell (the left one before the meniscus, the
// right one beyond the bottom) takes in radii where the model has no value:
// a Run of the discrete model or of c(s) is refused with one box naming the
// limit and the cell's end (once two boxes naming the solver's class, the
// message of a bad s or D, and an empty result), and shows no result.
TEST_F(RunFitCommandsTest, RunWithAFitLimitOutsideTheCellNamesTheLimit) {
  const struct {
    const char* name;
    float left, right;
    const char* message;
  } cases[] = {{"left limit before the meniscus", 5.95f, 6.8f,
                "The left fitting limit at 5.9500 cm lies before the meniscus at 6.0000 cm."},
               {"right limit beyond the bottom", 6.05f, 6.85f,
                "The right fitting limit at 6.8500 cm lies beyond the bottom at 6.8200 cm."}};
  for (const bool cs : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (cs ? ", c(s)" : ", discrete"));
      LoadOneSpeciesRun();
      if (cs) {
        SetCsSlots(20.0f, 1.3f);
        UnpackParameterVector();
      }
      ScanDataSet.FitLeftLim = c.left;
      ScanDataSet.FitRightLim = c.right;
      SetFirstFitIndex();
      SetLastFitIndex();
      // The scans cover 5.9-6.9 cm; meniscus and bottom typed afterwards.
      ModelParameters.Meniscus = 6.0f;
      ModelParameters.Bottom = 6.82f;
      PackParameterVector();
      backend().ClearLog();
      PaintState.FitResultPending = false;
      FitControl.CurrentRmsd = -1.0f;
      RunModelCommand(window);
      EXPECT_EQ(LogLinesWith("box [PROBLEM WITH FITTING]").size(), 1u);
      EXPECT_EQ(LogLinesWith(c.message).size(), 1u);
      EXPECT_TRUE(LogLinesWith("CLammIdeal").empty());
      EXPECT_FALSE(PaintState.FitResultPending);
      EXPECT_EQ(FitControl.CurrentRmsd, -1.0f);
      EXPECT_FLOAT_EQ(ScanDataSet.FitLeftLim, c.left);
      EXPECT_FALSE(window.RunBusy);
    }
  }
}

// A Run says in its result text and in the batch report whether the
// model's numerical error was measured: c(s) measures it on its Lamm
// kernel; the ls-g*(s) kernel is closed-form step boundaries, which no
// discretisation changes, so nothing is measured (once "model's numerical
// error 0 (measured)" and <ModelNumericalError>0.000e+00).
TEST_F(RunFitCommandsTest, RunSaysWhetherTheModelsNumericalErrorWasMeasured) {
  for (const ModelKind kind : {ModelKind::ContinuousCS, ModelKind::LsGStar}) {
    const bool measured = kind == ModelKind::ContinuousCS;
    SCOPED_TRACE(measured ? "c(s)" : "ls-g*(s)");
    LoadOneSpeciesRun();
    SetCsSlots(20.0f, 1.3f);
    ModelSelection.Kind = kind;
    UnpackParameterVector();
    RunModelCommand(window);
    ASSERT_TRUE(PaintState.FitResultPending);
    BuildFitResultLines();
    const std::string line = FitResultLines.Text[2];
    // The report of a batch run whose steps ran.
    const BatchStatusRecord savedStatus = BatchStatus;
    const std::string savedSteps = BatchStepsRun;
    BatchStatus = BatchStatusRecord{};
    BatchStepsRun = "Run";
    const std::string xml = BatchResultXml(CIniCustomPars{});
    BatchStatus = savedStatus;
    BatchStepsRun = savedSteps;
    if (measured) {
      EXPECT_GT(FitOutcome.ModelError, 0.0);
      EXPECT_NE(line.find("model's numerical error "), std::string::npos) << line;
      EXPECT_NE(line.find(" (measured"), std::string::npos) << line;
      EXPECT_NE(xml.find("<ModelNumericalError>"), std::string::npos);
      EXPECT_EQ(xml.find("<ModelNumericalErrorNotMeasured>"), std::string::npos);
    } else {
      EXPECT_NE(line.find("model's numerical error not measured"), std::string::npos) << line;
      EXPECT_EQ(line.find("(measured"), std::string::npos) << line;
      EXPECT_EQ(xml.find("<ModelNumericalError>"), std::string::npos);
      EXPECT_NE(xml.find("\n<ModelNumericalErrorNotMeasured>"), std::string::npos) << xml;
    }
  }
}

// A batch run left open in its window: a Run clicked after the batch's Fit
// replaces the fit's outcome with its own, and the report said neither
// that the fit converged (no FitConvergence) nor that a Run followed
// ("Run, Fit", steps "sim #0"). It tells both: the fit's end as the fit
// left it, and the Run among the steps; a Fit in the window says its own.
TEST_F(RunFitCommandsTest, TheReportTellsTheFitsEndAndTheRunsInTheWindowAfterIt) {
  LoadOneSpeciesRun();
  ModelParameters.ConcentrationFitted[1] = 1;
  PackParameterVector();
  const BatchStatusRecord savedStatus = BatchStatus;
  const std::string savedSteps = BatchStepsRun;
  BatchStatus = BatchStatusRecord{};
  BatchMode = true;
  IniCustomPars = std::make_unique<CIniCustomPars>();
  const auto element = [](const std::string& xml, const std::string& name) {
    const std::size_t at = xml.find("<" + name + ">");
    if (at == std::string::npos) return std::string("(none)");
    const std::size_t from = at + name.size() + 2;
    return xml.substr(from, xml.find("</" + name + ">", from) - from);
  };
  BatchStepsRun = "Run, Fit";
  CmFit(window);
  ASSERT_TRUE(FitOutcome.FitRan);
  const std::string fitted = BatchResultXml(*IniCustomPars);
  ASSERT_NE(element(fitted, "FitConvergence"), "(none)");
  window.OnCommand(213);
  ASSERT_FALSE(FitOutcome.FitRan);
  const std::string ran = BatchResultXml(*IniCustomPars);
  EXPECT_EQ(element(ran, "AnalysisSteps"), "Run, Fit, Run in the window");
  EXPECT_EQ(element(ran, "FitConvergence"), element(fitted, "FitConvergence"));
  EXPECT_EQ(element(ran, "FittingStepsText"), element(fitted, "FittingStepsText"));
  // A second Run keeps the same fit told.
  window.OnCommand(213);
  EXPECT_EQ(element(BatchResultXml(*IniCustomPars), "FitConvergence"),
            element(fitted, "FitConvergence"));
  // Other data loaded and Run: the result shown is no longer of the fit,
  // and the report tells no convergence of it, nor its steps.
  LoadOneSpeciesRun(sv::Experiment{}.Seed + 1);
  ModelParameters.ConcentrationFitted[1] = 1;
  PackParameterVector();
  window.OnCommand(213);
  ASSERT_FALSE(FitOutcome.FitRan);
  const std::string other = BatchResultXml(*IniCustomPars);
  EXPECT_EQ(element(other, "FitConvergence"), "(none)") << other;
  EXPECT_NE(element(other, "FittingStepsText"), element(fitted, "FittingStepsText"));
  window.OnCommand(215);
  const std::string refitted = BatchResultXml(*IniCustomPars);
  EXPECT_EQ(element(refitted, "AnalysisSteps"),
            "Run, Fit, Run in the window, Run in the window, Run in the window, Fit in the window");
  EXPECT_NE(element(refitted, "FitConvergence"), "(none)");
  IniCustomPars.reset();
  BatchMode = false;
  BatchStatus = savedStatus;
  BatchStepsRun = savedSteps;
}

// Every "measured" beside an rmsd stands for a model solved at two
// resolutions and compared, which never differ by exactly 0: an error of 0
// comes only from comparing one set of values with itself. Each kind whose
// command takes velocity scans is Run on four small scans; a discrete model
// of systematic noise alone (no species on, TI and RI noise floated), Run
// or fitted, solves no Lamm equation and says that nothing was measured
// (once "model's numerical error 0 (measured)" and <ModelNumericalError>0).
TEST_F(RunFitCommandsTest, AModelErrorIsMeasuredOnlyOverAModelSolvedAtTwoResolutions) {
  // The result text's line on the model's error and the batch report.
  const auto claims = [](std::string& line, std::string& xml) {
    BuildFitResultLines();
    line.clear();
    for (const std::string& text : FitResultLines.Text)
      if (text.find("model's numerical error") != std::string::npos) line = text;
    const BatchStatusRecord savedStatus = BatchStatus;
    const std::string savedSteps = BatchStepsRun;
    BatchStatus = BatchStatusRecord{};
    BatchStepsRun = "Run";
    xml = BatchResultXml(CIniCustomPars{});
    BatchStatus = savedStatus;
    BatchStepsRun = savedSteps;
  };
  int measuredKinds = 0;
  for (int k = 1; k <= ModelKindCount; ++k) {
    const auto kind = static_cast<ModelKind>(k);
    SCOPED_TRACE("kind " + std::to_string(k));
    TearDown();
    SetUp();
    LoadOneSpeciesRun();
    // Noisier scans: no kind's error calls for a refined model, which
    // would solve it again finer to no purpose here.
    const sv::Experiment e = FourScans();
    sv::Experiment noisy = e;
    noisy.NoiseSd = 0.05;
    LoadExperiment(noisy, sv::MakeData(noisy, {{5.0, 6e-7, 1.0}}));
    window.OnCommand(CommandIdOf(kind));
    if (ModelSelection.Kind != kind) continue;  // not a model of velocity scans
    // A coarse grid where the kind reads a distribution's resolution.
    constexpr int kResolutionSlot = 9;
    if (SlotValueMeaning(kind, kResolutionSlot) ==
        SlotValueMeaning(ModelKind::ContinuousCS, kResolutionSlot)) {
      ParameterVector[kResolutionSlot] = 20.0f;
      UnpackParameterVector();
    }
    RunModelCommand(window);
    if (!ResultOfModelInForce()) continue;
    std::string line, xml;
    claims(line, xml);
    if (line.find("(measured") != std::string::npos) {
      ++measuredKinds;
      EXPECT_GT(FitOutcome.ModelError, 0.0) << line;
      EXPECT_TRUE(std::isfinite(FitOutcome.ModelError)) << line;
      EXPECT_NE(xml.find("<ModelNumericalError>"), std::string::npos);
      EXPECT_EQ(xml.find("<ModelNumericalErrorNotMeasured>"), std::string::npos);
    } else {
      EXPECT_LT(FitOutcome.ModelError, 0.0) << line;
      EXPECT_EQ(xml.find("<ModelNumericalError>"), std::string::npos) << xml;
    }
  }
  // The measurement itself still runs where a Lamm model was solved.
  EXPECT_GT(measuredKinds, 1);

  for (const bool fit : {false, true}) {
    SCOPED_TRACE(fit ? "noise-only Fit" : "noise-only Run");
    TearDown();
    SetUp();
    LoadOneSpeciesRun();
    ModelParameters.ComponentOn = {0, 0, 0, 0, 0};
    FitControl.TINoiseFitted = true;
    ModelParameters.RINoiseFitted = true;
    // The optimiser's one value, which moves nothing without a species.
    ModelParameters.MeniscusFitted = fit ? 1 : 0;
    PackParameterVector();
    if (fit) {
      // A Fit that could only move cell ends no model reads makes no
      // result, so it claims no measurement either.
      CmFit(window);
      EXPECT_FALSE(ResultOfModelInForce());
      EXPECT_EQ(LogLinesWith("box [FIT] (information) Nothing to fit").size(), 1u);
      continue;
    }
    RunModelCommand(window);
    ASSERT_TRUE(ResultOfModelInForce());
    std::string line, xml;
    claims(line, xml);
    EXPECT_LT(FitOutcome.ModelError, 0.0);
    EXPECT_NE(line.find("model's numerical error not measured (no Lamm solution was made"),
              std::string::npos)
        << line;
    EXPECT_EQ(xml.find("<ModelNumericalError>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<ModelNumericalErrorNotMeasured>no Lamm solution was made"),
              std::string::npos)
        << xml;
  }
}

// The solver refuses a set-up that no species can have: with two species
// its message is shown once (once a pair of boxes per species), and the
// Run shows no result.
TEST_F(RunFitCommandsTest, ASolverRefusalIsShownOnceWhateverTheNumberOfSpecies) {
  LoadOneSpeciesRun();
  auto& mp = ModelParameters;
  mp.ComponentOn = {0, 1, 1, 0, 0};
  mp.Concentration = {0, 0.4f, 0.4f, 0, 0};
  mp.SedCoefficient = {0, 5.0f, 8.0f, 0, 0};
  mp.MassOrD = {0, 6.0f, 4.0f, 0, 0};
  mp.Meniscus = -5.8f;  // no cell
  PackParameterVector();
  backend().ClearLog();
  FitControl.CurrentRmsd = -1.0f;
  RunModelCommand(window);
  EXPECT_EQ(LogLinesWith("meniscus or bottom <= 0 loaded in CLammIdeal").size(), 1u);
  EXPECT_EQ(LogLinesWith("invalid geometry or s, D parameters loaded in CLammIdeal").size(), 1u);
  EXPECT_FALSE(PaintState.FitResultPending);
}

// A Fit the user stops with a key shows the best values it had, and its
// step line says that it was interrupted there; the next Fit run through
// has no such note. The Levenberg-Marquardt search, which ends a stopped fit
// without a normal end, once left no result text and no note while the
// model silently kept the values it had reached; stopped at its first
// evaluation, its best values are the start.
TEST_F(RunFitCommandsTest, InterruptedFitSaysSoInItsResultText) {
  LoadOneSpeciesRun();
  ModelParameters.SedCoefficientFitted[1] = 1;
  const OptimizerChoice savedOptimizer = FitDriverSettings.OptimizerKind;
  const struct {
    const char* name;
    OptimizerChoice optimizer;
    bool stopped;
  } cases[] = {{"simplex stopped", OptimizerChoice::Simplex, true},
               {"simplex run through", OptimizerChoice::Simplex, false},
               {"Levenberg-Marquardt stopped", OptimizerChoice::LevenbergMarquardt, true},
               {"Levenberg-Marquardt run through", OptimizerChoice::LevenbergMarquardt, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FitDriverSettings.OptimizerKind = c.optimizer;
    FitDriverSettings.SerialFitInterrupted = false;
    ModelParameters.SedCoefficient[1] = 4.6f;
    PackParameterVector();
    PaintState.FitResultPending = false;
    if (c.stopped) backend().QueueKeyPress(window.Handle(), 27, 27);
    CmFit(window);
    EXPECT_TRUE(PaintState.FitResultPending);
    EXPECT_EQ(FitOutcome.Interrupted, c.stopped);
    EXPECT_EQ(FitDriverSettings.SerialFitInterrupted, c.stopped);
    BuildFitResultLines();
    const std::string& steps = FitResultLines.Text[1];
    EXPECT_EQ(steps.find("interrupted by the user") != std::string::npos, c.stopped) << steps;
    EXPECT_EQ(FitResultLines.StopNote.empty(), !c.stopped);
    if (c.optimizer == OptimizerChoice::LevenbergMarquardt && c.stopped) {
      EXPECT_FLOAT_EQ(ModelParameters.SedCoefficient[1], 4.6f);
    }
    ComputationAbort = false;
  }
  FitDriverSettings.OptimizerKind = savedOptimizer;
  FitDriverSettings.SerialFitInterrupted = false;
}

// A c(s) fit by Levenberg-Marquardt (f/f0 and meniscus floating) stopped
// with a key keeps its result text with the note, as a discrete fit does:
// it once ended with no text at all, the parameters silently at the point
// the search had reached.
TEST_F(RunFitCommandsTest, InterruptedDistributionFitSaysSoInItsResultText) {
  sv::Experiment e;
  e.Scans = 6;
  e.Points = 101;
  e.RadialStep = 0.01;
  e.FirstTime = 1500.0;
  e.Interval = 900.0;
  LoadExperiment(e, sv::MakeData(e, {{5.0, DFromMass(CalculateM(5.0f), 20.0f), 1.0}}));
  SetCsSlots(20.0f, 1.3f);
  ParameterFitted[11] = 1;
  ParameterFitted[MeniscusSlot] = 1;
  UnpackParameterVector();
  FitControl.MINMENISCUS = 5.75f;
  FitControl.MAXMENISCUS = 5.85f;
  const OptimizerChoice savedOptimizer = FitDriverSettings.OptimizerKind;
  FitDriverSettings.OptimizerKind = OptimizerChoice::LevenbergMarquardt;
  FitDriverSettings.SerialFitInterrupted = false;
  backend().QueueKeyPress(window.Handle(), 27, 27);
  CmFit(window);
  FitDriverSettings.OptimizerKind = savedOptimizer;
  EXPECT_TRUE(PaintState.FitResultPending);
  EXPECT_TRUE(FitOutcome.Interrupted);
  EXPECT_TRUE(FitDriverSettings.SerialFitInterrupted);
  EXPECT_FALSE(FitResultLines.StopNote.empty());
  ComputationAbort = false;
  FitDriverSettings.SerialFitInterrupted = false;
}

// A floated meniscus or bottom whose two limits are equal is held at that
// value by a c(s) fit, with either optimiser, as the discrete fits hold it.
// The data's meniscus is 5.8 cm: a fit left free moves the meniscus off
// 5.81 towards it.
TEST_F(RunFitCommandsTest, EqualLimitsHoldTheCellEndsOfADistributionFit) {
  for (const OptimizerChoice optimizer :
       {OptimizerChoice::LevenbergMarquardt, OptimizerChoice::Simplex}) {
    SCOPED_TRACE(static_cast<int>(optimizer));
    TearDown();
    SetUp();
    sv::Experiment e = FourScans();
    e.TIScale = e.RIScale = 0.0;
    LoadExperiment(e, sv::MakeData(e, {{5.0, DFromMass(CalculateM(5.0f), 20.0f), 1.0}}));
    SetCsSlots(10.0f, 1.3f);
    ParameterVector[MeniscusSlot] = 5.81f;
    ParameterVector[BottomSlot] = 7.15f;
    ParameterFitted[MeniscusSlot] = 1;
    ParameterFitted[BottomSlot] = 1;
    UnpackParameterVector();
    FitControl.MINMENISCUS = FitControl.MAXMENISCUS = 5.81f;
    FitControl.MINBOTTOM = FitControl.MAXBOTTOM = 7.15f;
    const OptimizerChoice savedOptimizer = FitDriverSettings.OptimizerKind;
    FitDriverSettings.OptimizerKind = optimizer;
    CmFit(window);
    FitDriverSettings.OptimizerKind = savedOptimizer;
    ASSERT_TRUE(ResultOfModelInForce());
    EXPECT_EQ(ModelParameters.Meniscus, 5.81f);
    EXPECT_EQ(ModelParameters.Bottom, 7.15f);
  }
}

// A Run or Fit that fails inside its computation (here every Lamm solution
// is refused its grid, which stops the computation as a key would) is no
// stop of the user's: its own message says why, no box says that it was
// interrupted, and no result is shown. A c(s) Run once said "RUN
// INTERRUPTED" after the refusal, as if the user had stopped it.
TEST_F(RunFitCommandsTest, AFailureInsideARunOrFitKeepsItsOwnMessage) {
  const LammSolverSettingsRecord savedLamm = LammSolverSettings;
  const struct {
    const char* name;
    bool distribution, fit;
  } cases[] = {{"c(s) Run", true, false},
               {"c(s) Fit", true, true},
               {"discrete Run", false, false},
               {"discrete Fit", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoadOneSpeciesRun();
    if (c.distribution) {
      SetCsSlots(20.0f, 1.3f);
      ParameterFitted[MeniscusSlot] = 1;
      FitControl.MINMENISCUS = 5.75f;
      FitControl.MAXMENISCUS = 5.85f;
      UnpackParameterVector();
    } else {
      ModelParameters.SedCoefficientFitted[1] = 1;
      PackParameterVector();
    }
    LammSolverSettingsRecord& l = LammSolverSettings;
    l.MinGridSize = l.MaxGridSize = l.DefaultLammGridSize = l.LammGridSize = 2 * MostLammGridSize;
    PaintState.FitResultPending = false;
    backend().ClearLog();
    if (c.fit)
      CmFit(window);
    else
      RunModelCommand(window);
    LammSolverSettings = savedLamm;
    EXPECT_FALSE(LogLinesWith("lies outside the range").empty());
    EXPECT_TRUE(LogLinesWith(" INTERRUPTED] ").empty());
    EXPECT_FALSE(PaintState.FitResultPending);
    ComputationAbort = false;
  }
}

// The status block of a running Levenberg-Marquardt fit follows its steps
// where a person watches the window: when an evaluation of step M is under
// way and a quarter second has passed since the block was drawn (here every
// step, the clock moving a second a read), the block was last drawn at step
// M - 1 or later, with the values and rmsd the search stands at. It once
// kept the block of step 0 until the search's first small step while the
// step line counted on. Where nobody watches (a headless batch run) the
// block is drawn at the start, the small steps and the end only: it was
// drawn after every step, 204 times for 507 evaluations.
TEST_F(RunFitCommandsTest, LiveStatusOfALevenbergMarquardtFitFollowsItsStepsWhereWatched) {
  for (const bool watched : {true, false}) {
    SCOPED_TRACE(watched);
    struct Block {
      int step;
      std::string rmsd, model;
    };
    std::vector<Block> blocks;
    int evaluations = 0, lagging = 0, lastStep = 0;
    FitWithLiveDisplay(
        OptimizerChoice::LevenbergMarquardt, watched, 1000,
        [&] {
          BuildFitResultLines();
          blocks.push_back(
              {FitControl.OptimizerStep, FitResultLines.Text[2], FitResultLines.Text[3]});
        },
        [&] {
          ++evaluations;
          lastStep = FitControl.OptimizerStep;
          if (blocks.empty() || blocks.back().step < lastStep - 1) ++lagging;
        });

    ASSERT_GT(lastStep, 3) << "the fit should take a few steps";
    // The values shown move with the search, not only at its start and end.
    std::vector<std::string> models;
    for (const Block& b : blocks)
      if (models.empty() || models.back() != b.model) models.push_back(b.model);
    if (watched) {
      EXPECT_EQ(lagging, 0) << evaluations << " evaluations, " << blocks.size() << " blocks";
      EXPECT_GT(models.size(), 3u);
    } else {
      EXPECT_LE(blocks.size(), 8u) << evaluations << " evaluations, " << lastStep << " steps";
    }
  }
}

// The simplex and the annealing show their best vertex at every iteration,
// and the status block follows it only where a person watches the window and
// at most every quarter second (here the clock moves 100 ms a read: every
// third showing); the block drawn last holds the values the fit ends at. The
// block was drawn at every iteration, watched or not: in a headless batch
// run some 60 times in a fit of 100 evaluations.
TEST_F(RunFitCommandsTest, LiveStatusOfSimplexAndAnnealingFitsIsPacedAndOnlyWhereWatched) {
  const FitControlRecord savedControl = FitControl;
  for (const OptimizerChoice kind :
       {OptimizerChoice::Simplex, OptimizerChoice::SimulatedAnnealing}) {
    for (const bool watched : {false, true}) {
      SCOPED_TRACE(testing::Message() << static_cast<int>(kind) << " watched " << watched);
      FitControl.AnnealThenLM = FitControl.AnnealThenSimplex = false;
      FitControl.AnnealSteps = 2;
      FitControl.AnnealIterations = 60;
      std::vector<std::string> blocks;
      int evaluations = 0;
      FitWithLiveDisplay(
          kind, watched, 100,
          [&] {
            BuildFitResultLines();
            blocks.push_back(FitResultLines.Text[3]);
          },
          [&] { ++evaluations; });

      ASSERT_GT(evaluations, 40) << "the fit should take a few iterations";
      ASSERT_FALSE(blocks.empty());
      BuildFitResultLines();
      EXPECT_EQ(blocks.back(), FitResultLines.Text[3]) << "the last block shows the end";
      std::vector<std::string> models;
      for (const std::string& b : blocks)
        if (models.empty() || models.back() != b) models.push_back(b);
      if (watched) {
        EXPECT_GT(models.size(), 3u) << "the block follows the search";
        EXPECT_LT(3 * blocks.size(), static_cast<std::size_t>(evaluations));
      } else {
        EXPECT_LE(blocks.size(), 4u) << evaluations << " evaluations";
      }
    }
  }
  FitControl = savedControl;
}

// The Levenberg-Marquardt search ends at an accepted point, and a point it
// evaluated on the way (for a derivative, or a check's wider step) often lies
// a little lower: the fit ends at the lowest point it evaluated, never above
// it. One species from an independent solver (with noise and offsets that
// the model leaves unfitted), s and D floating from two starts, on two
// noise seeds: without that last move each of these four fits ended above
// its best point, by up to a thousandth of the rmsd.
TEST_F(RunFitCommandsTest, ALevenbergMarquardtFitEndsAtTheBestPointItEvaluated) {
  const OptimizerChoice savedOptimizer = FitDriverSettings.OptimizerKind;
  const FitDisplayLinksRecord savedLinks = FitDisplayLinks;
  FitDriverSettings.OptimizerKind = OptimizerChoice::LevenbergMarquardt;
  for (const unsigned seed : {2u, 3u}) {
    for (const float start : {4.0f, 6.0f}) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << ", s from " << start);
      LoadOneSpeciesRun(seed);
      auto& mp = ModelParameters;
      mp.SedCoefficient[1] = start;
      mp.MassOrD[1] = 8.0f;
      mp.SedCoefficientFitted[1] = mp.MassOrDFitted[1] = 1;
      PackParameterVector();
      // Each evaluation's rmsd, read from the model it left behind when the
      // next one starts.
      std::vector<float> evaluated;
      bool started = false;
      FitDisplayLinks.ShowEvaluationProgress = [&](platform::WindowHandle, const std::string&,
                                                   const std::string&) {
        if (started) evaluated.push_back(ScanRmsd());
        started = true;
      };
      CmFit(window);
      EXPECT_GT(evaluated.size(), 20u);
      if (evaluated.empty()) continue;
      EXPECT_LE(ScanRmsd(), *std::min_element(evaluated.begin(), evaluated.end()));
    }
  }
  FitDisplayLinks = savedLinks;
  FitDriverSettings.OptimizerKind = savedOptimizer;
}

// s = 5 S and M = 50000 g/mol with vbar rho 0.73 at RT = 2.436e10: to
// (s, D) gives D = s RT / (M (1 - vbar rho)) (Svedberg), in 1e-7 cm^2/s,
// and back gives M = 50000 again.
TEST_F(RunFitCommandsTest, FitMAndSTwiceReturnsTheMolarMass) {
  SolventConditions.VbarRho = 0.73f;
  FitControl.MassInsteadOfD = true;
  ModelParameters.SedCoefficient[1] = 5.0f;
  ModelParameters.MassOrD[1] = 50000.0f;
  PackParameterVector();

  CmFitMAndS(window);
  EXPECT_EQ(LogLinesWith("assuming t = 20 'C").size(), 1u);
  EXPECT_FALSE(FitControl.MassInsteadOfD);
  EXPECT_FALSE(window.Menu().IsChecked(217));
  const double d = 5e-13 * 2.436e10 / (50000.0 * (1.0 - 0.73)) * 1e7;
  EXPECT_NEAR(ModelParameters.MassOrD[1], d, 1e-4 * d);
  EXPECT_EQ(ModelParameters.MassOrD[2], 0.0f);

  CmFitMAndS(window);
  EXPECT_TRUE(FitControl.MassInsteadOfD);
  EXPECT_TRUE(window.Menu().IsChecked(217));
  EXPECT_NEAR(ModelParameters.MassOrD[1], 50000.0f, 1.0f);
  EXPECT_FLOAT_EQ(ModelParameters.SedCoefficient[1], 5.0f);
}

// A slope of 600/cm over four successive intervals is refused by Run and
// Fit with the gradient message; three such intervals, or four falling
// ones, pass. Only intervals between fitted points count: a rise that
// begins where the fit ends (the check read four points beyond it) or
// whose last interval lies beyond it passes.
TEST_F(RunFitCommandsTest, StrongGradientCheck) {
  struct Case {
    const char* name;
    int rises;
    float step;
    float right;  // the fit's end
    bool passes;
  } cases[] = {{"four rising intervals", 4, 6.0f, 7.0f, false},
               {"three rising intervals", 3, 6.0f, 7.0f, true},
               {"four falling intervals", 4, -6.0f, 7.0f, true},
               {"four gentle intervals", 4, 4.0f, 7.0f, true},
               {"four rising intervals ending the fit", 4, 6.0f, 6.4301f, false},
               {"a rise beyond the fit", 4, 6.0f, 6.3901f, true},
               {"the fourth interval beyond the fit", 4, 6.0f, 6.4201f, true}};
  for (const auto& c : cases) {
    ResetDistributionRecords();
    backend().ClearLog();
    LoadGradientScan(c.rises, c.step, c.right);
    EXPECT_EQ(CheckStrongGradients(window), c.passes) << c.name;
    EXPECT_EQ(LogLinesWith("max gradient exceeded").size(), c.passes ? 0u : 1u) << c.name;
  }
  ResetDistributionRecords();
  backend().ClearLog();
  LoadGradientScan(4, 6.0f);
  RunModelCommand(window);
  CmFit(window);
  const auto messages = LogLinesWith("max gradient exceeded:  grad = 600.0/cm at r ~ 6.3900cm");
  EXPECT_EQ(messages.size(), 2u);
  EXPECT_EQ(LogLinesWith("in scan scan1.ip1").size(), 2u);
  EXPECT_FALSE(PaintState.FitResultPending);
  EXPECT_FALSE(window.RunBusy || window.FitBusy);
}

// One species, 5 S and 6e-7 cm^2/s, in eight scans from 1,000 s every
// 450 s at 50,000 rpm on 201 radii every 0.006 cm from 5.9 cm, meniscus
// 5.8 cm, bottom 7.2 cm: as the tests' own Lamm solver makes it, at unit
// loading (it scales), once for the executable.
const std::vector<std::vector<double>>& ReferenceOneSpeciesRun(const sv::Experiment& e) {
  static const std::vector<std::vector<double>> signal = [&] {
    std::vector<double> times, radii;
    for (int j = 0; j < e.Scans; ++j) times.push_back(e.FirstTime + j * e.Interval);
    for (int k = 0; k < e.Points; ++k)
      radii.push_back(static_cast<float>(e.FirstRadius + k * e.RadialStep));
    return reference_lamm::Signal({e.Meniscus, e.Bottom, e.Rpm}, {{5e-13, 6e-7, 1.0}}, times,
                                  radii);
  }();
  return signal;
}

// A fit's rmsd is judged against the data's noise and the model's own
// numerical error together. Data from a solver that does not share the
// program's discretisation: the program's Lamm solution differs from them
// by some 1e-4 of the loading, which at 30 and 40 fringes is more than the
// noise, so that the true model was told it did not describe the data. From
// 1 OD absorbance to 40 fringes and noise 0.001 to 0.005 the true species
// fits unwarned; s held off (by a few per cent at low signal, by 0.2 %
// everywhere) is warned wherever its rmsd is well above the two together,
// against the data's own noise, and the warning says when the numerical
// error is what limits the fit. Noise-free data of 0.02 OD written with four
// decimals carry the rounding of those decimals, not of six significant
// digits.
TEST_F(RunFitCommandsTest, MisfitIsWarnedAboveTheNoiseAndTheModelsOwnError) {
  const struct {
    const char* name;
    double loading;
    double noise;
    float sOff = 0.002f;  // the relative offset of the held s in the misfit
    int decimals = 0;     // the data rounded as a file of so many decimals holds them; 0: not
  } sizes[] = {{"1 OD absorbance", 1.0, 0.005, 0.06f},
               {"3 fringes", 3.0, 0.005, 0.02f},
               {"1 OD absorbance", 1.0, 0.005},
               {"1 OD absorbance", 1.0, 0.001},
               {"10 fringes", 10.0, 0.001},
               {"30 fringes", 30.0, 0.005},
               {"30 fringes", 30.0, 0.001},
               {"40 fringes", 40.0, 0.002},
               {"40 fringes", 40.0, 0.001},
               {"30 fringes", 30.0, 0.0},
               {"0.02 OD absorbance", 0.02, 0.0, 0.0f, 4}};
  sv::Experiment e;
  e.Scans = 8;
  e.Points = 201;
  e.RadialStep = 0.006;
  e.FirstTime = 1000.0;
  e.Interval = 450.0;
  e.TIScale = e.RIScale = 0.0;
  const auto& reference = ReferenceOneSpeciesRun(e);
  int warnedMisfits = 0;
  for (const auto& size : sizes) {
    for (const bool misfit : {false, true}) {
      if (misfit && size.noise == 0.0) continue;
      SCOPED_TRACE(std::string(size.name) + ", noise " + std::to_string(size.noise) +
                   (misfit ? ", s held off by " + std::to_string(size.sOff) : ", true model"));
      e.NoiseSd = size.noise;
      sv::Data data = sv::MakeData(e, {});
      for (int j = 1; j <= e.Scans; ++j)
        for (int k = 1; k <= e.Points; ++k) {
          double& y = data.Signal[j][k];
          y += size.loading *
               reference[static_cast<std::size_t>(j - 1)][static_cast<std::size_t>(k - 1)];
          if (size.decimals > 0) y = std::round(y * 1e4) / 1e4;
        }
      LoadExperiment(e, data);
      ModelSelection.Kind = ModelKind::NonInteractingSpecies;
      FitControl.MassInsteadOfD = false;
      auto& mp = ModelParameters;
      mp.ComponentOn = {0, 1, 0, 0, 0};
      mp.Concentration = {0, static_cast<float>(size.loading), 0, 0, 0};
      mp.SedCoefficient = {0, misfit ? 5.0f * (1.0f + size.sOff) : 5.0f, 0, 0, 0};
      mp.MassOrD = {0, 6.0f, 0, 0, 0};
      mp.Meniscus = 5.8f;
      mp.Bottom = 7.2f;
      mp.SedCoefficientFitted = {0, 0, 0, 0, 0};
      mp.MassOrDFitted = {0, 1, 0, 0, 0};
      mp.ConcentrationFitted = {0, 1, 0, 0, 0};
      DeriveFitModeFlags();
      PackParameterVector();
      CmFit(window);
      ASSERT_TRUE(FitOutcome.FitRan);
      const double rmsd = FitControl.CurrentRmsd;
      const std::string note = FitOutcomeNote();
      const bool warned = note.find("does not describe the data") != std::string::npos;
      if (!misfit) {
        EXPECT_FALSE(warned) << rmsd << ": " << note;
        continue;
      }
      // Well above the noise and what the model's numerics leave (1e-4 of
      // the loading at the default discretisation, measured against these
      // data, and half as much again; a fit refines its model below that).
      const double error = FitOutcome.ModelError;
      ASSERT_GE(error, 0.0) << note;
      EXPECT_LE(error, 1.5e-4 * size.loading + 1e-6) << note;
      if (rmsd > 2.2 * std::hypot(size.noise, 1.5e-4 * size.loading)) {
        ++warnedMisfits;
        EXPECT_TRUE(warned) << rmsd << ": " << note;
        // The level stated is the data's own noise with the measured error,
        // not a floor; the estimate reads a little of the boundaries'
        // curvature.
        const double combined = std::hypot(size.noise, error);
        const std::size_t about = note.find("(about ");
        ASSERT_NE(about, std::string::npos) << note;
        const double stated = std::atof(note.c_str() + about + 7);
        EXPECT_GT(stated, 0.8 * combined) << note;
        EXPECT_LT(stated, 1.5 * combined) << note;
        // Where the numerical error is plainly the larger, the warning says
        // that it limits the fit.
        if (error > 2.0 * size.noise) {
          EXPECT_NE(note.find("limits the fit"), std::string::npos) << note;
        }
      }
    }
  }
  // Misfits of a few per cent at low signal, and of 0.2 % from 10 fringes
  // up whatever the noise, are told.
  EXPECT_GE(warnedMisfits, 7);
}

}  // namespace

// "does not change the model" is said of a value only where it is so. A
// baseline solved with the model (the systematic-noise switch) whose slot
// still floats, as a load's noise defaults leave it after the parameters
// dialog, has a column of zeros: the solve puts back whatever value is
// given. A simplex fit that found the baseline said it did not change the
// model. The s of a species switched off is no part of the model: ticked,
// it is left as it was, and not named.
TEST_F(RunFitCommandsTest, FitSaysAValueDoesNotChangeTheModelOnlyWhereItIsSo) {
  const OptimizerChoice savedOptimizer = FitDriverSettings.OptimizerKind;
  FitDriverSettings.OptimizerKind = OptimizerChoice::Simplex;
  const struct {
    const char* name;
    bool switchedOffSpeciesFloats;
  } cases[] = {{"the solved baseline floats", false},
               {"and the s of a species switched off", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sv::Experiment e = FourScans();
    e.TIScale = e.RIScale = 0.0;
    LoadExperiment(e, sv::MakeData(e, {{5.0, 6e-7, 1.0}}));
    auto& d = ScanDataSet;
    for (int i = 1; i <= d.NFILES; ++i)
      for (int k = 1; k <= d.ScanPointCount[i]; ++k) d.ScanSignal[i][k] += 0.05f;
    ModelSelection.Kind = ModelKind::NonInteractingSpecies;
    FitControl.MassInsteadOfD = false;
    FitControl.TINoiseFitted = false;
    auto& mp = ModelParameters;
    mp.RINoiseFitted = false;
    mp.ComponentOn = {0, 1, 0, 0, 0};
    mp.Concentration = {0, 0.8f, 0, 0, 0};
    mp.LinearConcentrations = true;
    mp.SedCoefficient = {0, 4.6f, 3.0f, 0, 0};
    mp.SedCoefficientFitted = {0, 1, c.switchedOffSpeciesFloats ? 1 : 0, 0, 0};
    mp.MassOrD = {0, 6.0f, 6.0f, 0, 0};
    mp.Meniscus = 5.8f;
    mp.Bottom = 7.2f;
    mp.Baseline = 0.0f;
    mp.SystematicNoiseOn = true;
    mp.BaselineFitted = 1;
    PackParameterVector();
    CmFit(window);
    EXPECT_NEAR(mp.Baseline, 0.05f, 0.003f);
    EXPECT_NEAR(mp.SedCoefficient[1], 5.0f, 0.03f);
    const std::string note = FitOutcomeNote();
    EXPECT_EQ(note.find("baseline does not change the model"), std::string::npos) << note;
    EXPECT_EQ(note.find("s2 does not change the model"), std::string::npos) << note;
    EXPECT_EQ(mp.SedCoefficient[2], 3.0f);
    EXPECT_EQ(mp.SedCoefficientFitted[2], c.switchedOffSpeciesFloats ? 1 : 0);
  }
  FitDriverSettings.OptimizerKind = savedOptimizer;
}

// A Fit starts from the values a Run at them computes, so it ends at or
// below that Run's rmsd; a Fit whose floated values the model does not read
// says that there is nothing to fit. Four scans, TI and RI noise on, the
// ranges of meniscus and bottom never set (0). Held to such a range, the
// floated meniscus (or bottom) went to 0, every evaluation was refused with
// "set Meniscus and Bottom first", and the Fit ended at the rmsd of a model
// it never computed: 0.883 against the Run's 0.050 with a species, 0.883
// against 0.129 with none.
TEST_F(RunFitCommandsTest, AFitEndsAtOrBelowTheRunAtItsStartValues) {
  const struct {
    const char* name;
    bool species, meniscus, bottom, sedimentation;
    bool nothingToFit;
  } cases[] = {
      {"one species, meniscus floated", true, true, false, false, false},
      {"one species, s and bottom floated", true, false, true, true, false},
      {"no species, meniscus floated", false, true, false, false, true},
      {"one species, only the noise floated", true, false, false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    sv::Experiment e = FourScans();
    e.NoiseSd = 0.05;
    LoadOneSpeciesRun();
    LoadExperiment(e, sv::MakeData(e, {{5.0, 6e-7, 1.0}}));
    ModelParameters.ComponentOn = {0, c.species ? 1 : 0, 0, 0, 0};
    FitTimeAndRadialInvariantNoise();
    ModelParameters.MeniscusFitted = c.meniscus ? 1 : 0;
    ModelParameters.BottomFitted = c.bottom ? 1 : 0;
    ModelParameters.SedCoefficientFitted[1] = c.sedimentation ? 1 : 0;
    PackParameterVector();
    ASSERT_EQ(FitControl.MAXMENISCUS, 0.0f);
    const ModelParametersRecord start = ModelParameters;

    backend().ClearLog();
    CmFit(window);

    EXPECT_TRUE(LogLinesWith("set Meniscus and Bottom first").empty());
    EXPECT_EQ(LogLinesWith("box [FIT] (information) Nothing to fit").size(),
              c.nothingToFit ? 1u : 0u);
    if (c.nothingToFit) {
      EXPECT_FALSE(ResultOfModelInForce());
      EXPECT_EQ(ModelParameters.Meniscus, start.Meniscus);
      EXPECT_EQ(ModelParameters.Bottom, start.Bottom);
      continue;
    }
    ASSERT_TRUE(ResultOfModelInForce());
    const float fitRmsd = FitControl.CurrentRmsd;
    // The cell ends moved, if at all, within ranges around where they were.
    EXPECT_NEAR(ModelParameters.Meniscus, start.Meniscus, 0.05f);
    EXPECT_NEAR(ModelParameters.Bottom, start.Bottom, 0.1f);

    ModelParameters = start;
    PackParameterVector();
    RunModelCommand(window);
    ASSERT_TRUE(ResultOfModelInForce());
    EXPECT_LE(fitRmsd, FitControl.CurrentRmsd * 1.0001f) << "Run " << FitControl.CurrentRmsd;
  }
}

// Where the model cannot be computed (here a meniscus beyond the left fit
// limit, which the Fit command set to the starting meniscus: every Lamm
// solution there is refused with its message), a fit has no model: each
// optimiser of the discrete and the distribution fits must move away from
// such points and end where a model was computed, its rmsd that model's
// (the same as a Run at the values it ended at). With no point of the
// meniscus range computable the fit failed and says so. A discrete fit
// scored such a point at the rmsd of whatever the model arrays held (here
// nothing): with no point computable it showed a result of no model, rmsd
// 0.1239 for the data's noise of 0.005. A c(s) fit gave up at the first
// point it could not compute: no result where half the range could be.
TEST_F(RunFitCommandsTest, AFitEndsOnlyWhereItsModelCouldBeComputed) {
  const FitControlRecord savedControl = FitControl;
  const OptimizerChoice savedOptimizer = FitDriverSettings.OptimizerKind;
  const struct {
    const char* name;
    bool distribution;
    OptimizerChoice optimizer;
  } fits[] = {
      {"discrete, simplex", false, OptimizerChoice::Simplex},
      {"discrete, Levenberg-Marquardt", false, OptimizerChoice::LevenbergMarquardt},
      {"discrete, annealing", false, OptimizerChoice::SimulatedAnnealing},
      {"c(s), simplex", true, OptimizerChoice::Simplex},
      {"c(s), Levenberg-Marquardt", true, OptimizerChoice::LevenbergMarquardt},
  };
  // The data's meniscus is 5.905 cm, their first radius 5.91 cm, where the
  // fitted radii begin. Of the range [5.87, 5.94] the part up to 5.91 can
  // be computed, its best point 0.005 cm before the part that cannot; of
  // [5.915, 5.94] nothing.
  const struct {
    const char* name;
    float low, high;
    bool computable;
  } ranges[] = {{"half the range computable", 5.87f, 5.94f, true},
                {"nothing computable", 5.915f, 5.94f, false}};
  constexpr float kStart = 5.89f, kTrue = 5.905f, kFirstRadius = 5.91f;
  for (const auto& f : fits)
    for (const auto& r : ranges) {
      SCOPED_TRACE(testing::Message() << f.name << ", " << r.name);
      TearDown();
      SetUp();
      FitDriverSettings.OptimizerKind = f.optimizer;
      FitControl.AnnealThenLM = FitControl.AnnealThenSimplex = false;
      FitControl.AnnealSteps = 2;
      FitControl.AnnealIterations = 40;
      sv::Experiment e = FourScans();
      e.Meniscus = kTrue;
      e.FirstRadius = kFirstRadius;
      if (f.distribution) {
        LoadExperiment(e, sv::MakeData(e, {{5.0, DFromMass(CalculateM(5.0f), 20.0f), 1.0}}));
        SetCsSlots(12.0f, 1.3f);
        ParameterVector[MeniscusSlot] = kStart;
        ParameterFitted[MeniscusSlot] = 1;
        UnpackParameterVector();
      } else {
        LoadOneSpeciesRun();
        LoadExperiment(e, sv::MakeData(e, {{5.0, 6e-7, 1.0}}));
        ModelParameters.Meniscus = kStart;
        ModelParameters.Concentration[1] = 1.0f;
        ModelParameters.MeniscusFitted = 1;
        ModelParameters.SedCoefficientFitted[1] = 1;
      }
      FitTimeAndRadialInvariantNoise();
      PackParameterVector();
      ScanDataSet.FitLeftLim = 0.0f;
      FitControl.MINMENISCUS = r.low;
      FitControl.MAXMENISCUS = r.high;
      const ModelParametersRecord start = ModelParameters;

      backend().ClearLog();
      CmFit(window);

      EXPECT_FLOAT_EQ(ScanDataSet.FitLeftLim, kFirstRadius);
      // Each such point is a failed one of the fit, said once, in its note
      // or in the box of a fit that failed; never a box of its own (a c(s)
      // simplex showed it 130 to 179 times, an annealing 46 times).
      EXPECT_TRUE(LogLinesWith("box [Error]").empty()) << LogLinesWith("box [Error]").front();
      const std::vector<std::string> failed = LogLinesWith("box [FIT FAILED]");
      const std::string said = failed.empty() ? FitOutcomeNote() : failed.front();
      EXPECT_NE(said.find("failed (first: meniscus or bottom parameters in conflict with fitting "
                          "limits"),
                std::string::npos)
          << "the fit should have met the points it cannot compute: " << said;
      if (!r.computable) {
        // Nothing to search from: the search ends at once.
        EXPECT_EQ(failed.size(), 1u);
        EXPECT_FALSE(ResultOfModelInForce()) << "rmsd " << FitControl.CurrentRmsd;
        EXPECT_EQ(ModelParameters.Meniscus, start.Meniscus);
        continue;
      }
      EXPECT_TRUE(LogLinesWith("box [FIT FAILED]").empty());
      if (!ResultOfModelInForce()) {
        ADD_FAILURE() << "the fit made no result";
        continue;
      }
      const float fitRmsd = FitControl.CurrentRmsd;
      EXPECT_LE(ModelParameters.Meniscus, kFirstRadius);
      EXPECT_NEAR(ModelParameters.Meniscus, kTrue, 0.002f);
      EXPECT_LT(fitRmsd, 0.01f);
      RunModelCommand(window);
      ASSERT_TRUE(ResultOfModelInForce());
      EXPECT_NEAR(fitRmsd, FitControl.CurrentRmsd, 1e-3f * FitControl.CurrentRmsd);
    }
  FitDriverSettings.OptimizerKind = savedOptimizer;
  FitControl = savedControl;
}
