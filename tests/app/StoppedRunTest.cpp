// A c(s) Run stopped in any of its passes (the first kernel solve, the
// regularisation scan, the solve again on a finer kernel) ends there: no
// later pass starts, it says that it was interrupted, and the result shown
// and copied is the one from before it.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ProgramStartLinks.h"
#include "app/run/RunFitCommands.h"
#include "app/support/CommandTable.h"
#include "app/support/ProgramOptions.h"
#include "app/window/MainWindow.h"
#include "distributions/ContiRunFixture.h"
#include "distributions/SyntheticVelocityData.h"
#include "models/FitOutcomeChecks.h"
#include "models/FitResultDisplay.h"
#include "models/ParameterPacking.h"
#include "models/SimulationArrays.h"
#include "numerics/Hydrodynamics.h"
#include "platform/HeadlessBackend.h"
#include "state/ComputationAbort.h"
#include "state/DisplayState.h"
#include "state/DistributionSettingsRecords.h"
#include "state/DistributionResultRecords.h"
#include "state/FitControl.h"
#include "state/LammSolverSettings.h"
#include "state/PaintState.h"
#include "state/ParameterVector.h"

namespace {

// A headless backend on which the user stops the computation (as Escape
// does while a command is busy, through the window) the first time a status line starting
// with `trigger` is drawn, and which keeps every status line drawn.
class StopAtStatusLine : public platform::HeadlessBackend {
 public:
  explicit StopAtStatusLine(std::string trigger) : trigger_(std::move(trigger)) {}
  void DrawWindowText(platform::WindowHandle window, int x, int y,
                      const std::string& text) override {
    HeadlessBackend::DrawWindowText(window, x, y, text);
    lines_.push_back(text);
    if (!stoppedAt_ && text.rfind(trigger_, 0) == 0) {
      stoppedAt_ = lines_.size();
      ComputationAbort.Stop();
    }
  }
  std::vector<std::string> lines_;
  std::optional<std::size_t> stoppedAt_;  // 1-based position in lines_

 private:
  std::string trigger_;
};

// What the user sees and copies of a result.
struct ShownResult {
  std::vector<std::string> text;
  float rmsd = 0.0f;
  std::vector<std::vector<float>> model, residuals;
  std::vector<float> distribution;
  std::string copied;
};

class StoppedRunTest : public ContiRunTest {
 protected:
  void SetUp() override {
    ContiRunTest::SetUp();
    WireAsTheProgramStartDoes(window);
    window.Create();
    savedLamm_ = LammSolverSettings;
    savedDrawing_ = DrawingAllowed;
    savedWizard_ = ProgramOptions.WizardMessagesOn;
    ProgramOptions.WizardMessagesOn = false;
    DrawingAllowed = true;
    RunFitState = RunFitStateRecord{};
    PaintState = PaintStateRecord{};
    FitControl = FitControlRecord{};
    ComputationAbort = false;
  }
  void TearDown() override {
    // The window on screen goes before the backend that shows it.
    shown_.reset();
    ComputationAbort = false;
    DrawingAllowed = savedDrawing_;
    ProgramOptions.WizardMessagesOn = savedWizard_;
    LammSolverSettings = savedLamm_;
    FreeSimulationArrays();
    RunFitState = RunFitStateRecord{};
    PaintState = PaintStateRecord{};
    FitControl = FitControlRecord{};
    ContiRunTest::TearDown();
  }

  // One species of 5 S at 10 fringes with noise 0.001 and the offsets of
  // both systematic noises, in 10 scans of 151 radii; c(s) over 1 .. 10 S
  // with 30 points, both noises fitted, on Lamm settings coarse enough
  // that the Run's measurement solves it again on a finer kernel.
  void LoadRunThatIsSolvedAgain() {
    namespace sv = synthetic_velocity;
    sv::Experiment e;
    e.Scans = 10;
    e.Points = 151;
    e.RadialStep = 0.008;
    e.FirstTime = 1500.0;
    e.Interval = 600.0;
    e.NoiseSd = 0.001;
    LoadExperiment(e, sv::MakeData(e, {{5.0, DFromMass(CalculateM(5.0f), 20.0f), 10.0}}));
    FitTimeAndRadialInvariantNoise();
    ModelSelection.Kind = ModelKind::ContinuousCS;
    ParameterVector[1] = 1.0f;   // smin
    ParameterVector[2] = 0.68f;  // confidence level
    ParameterVector[3] = 0.73f;  // vbar
    ParameterVector[5] = 10.0f;  // smax
    ParameterVector[7] = 1.0f;   // density
    ParameterVector[9] = 30.0f;  // resolution
    ParameterVector[11] = 1.2f;  // f/f0
    ParameterVector[12] = 0.01002f;
    ParameterVector[13] = 5.8f;
    ParameterVector[14] = 7.2f;
    UnpackParameterVector();
    LammSolverSettingsRecord& l = LammSolverSettings;
    l.MinGridSize = 50;
    l.MaxGridSize = 250;
    l.DefaultLammGridSize = l.LammGridSize = 125;
    l.PointsPerSigma = 1.0f;
  }

  // The result as the paint after a Run shows it, and as Copy Fit
  // Parameters copies it.
  ShownResult Shown() {
    ShownResult r;
    for (const std::string& line : FitResultLines.Text) r.text.push_back(line);
    r.rmsd = FitControl.CurrentRmsd;
    const auto& d = ScanDataSet;
    for (int j = 1; j <= d.NFILES; ++j) {
      r.model.emplace_back(d.ScanModel[j].data() + 1,
                           d.ScanModel[j].data() + 1 + d.ScanPointCount[j]);
      r.residuals.emplace_back(d.ScanResiduals[j].data() + 1,
                               d.ScanResiduals[j].data() + 1 + d.ScanPointCount[j]);
    }
    r.distribution = DistributionResult.DistValues;
    DispatchCommand(window, 204);  // Copy Fit Parameters
    r.copied = backend().ClipboardText().value_or("");
    return r;
  }

 private:
  std::unique_ptr<MainWindow> shown_ = std::make_unique<MainWindow>("Sedimentation Analysis");

 protected:
  MainWindow& window = *shown_;

 private:
  LammSolverSettingsRecord savedLamm_;
  bool savedDrawing_ = false;
  bool savedWizard_ = false;
};

// Each pass is named on the status line as it starts; a stop there ends
// the Run: no status line of a later pass (nor a further step of a
// regularisation scan) follows, the Run says it was
// interrupted (and not that the regularisation was caught in a local
// minimum), and its rmsd, residuals, distribution, result text and copied
// parameters are those of the Run before it, with the user's settings.
TEST_F(StoppedRunTest, AStopInAnyPassLeavesTheEarlierResult) {
  LoadRunThatIsSolvedAgain();
  const LammSolverSettingsRecord user = LammSolverSettings;
  RunModelCommand(window);
  ASSERT_TRUE(PaintState.FitResultPending);
  ASSERT_FALSE(FitOutcome.Discretization.empty()) << "the Run was not solved again finer";
  // As the paint after the Run leaves it.
  BuildFitResultLines();
  PaintState.FitResultPending = false;
  PaintState.FitResultShown = true;
  const ShownResult before = Shown();
  ASSERT_NE(before.copied.find("rmsd="), std::string::npos) << before.copied;

  // The status line each pass starts with; the regularisation scans of
  // maximum entropy and of the smoothness penalty.
  const char* passes[] = {"c(s): first pass", "Regularization", "Scaling regularization",
                          "c(s): solved again"};
  auto& regularization = DistributionSettings.RegularizationType;
  for (const char* pass : passes) {
    SCOPED_TRACE(pass);
    const bool penalty = std::string(pass) == "Scaling regularization";
    auto stopping = std::make_unique<StopAtStatusLine>(pass);
    StopAtStatusLine* run = stopping.get();
    std::unique_ptr<platform::Backend> fixture = platform::Install(std::move(stopping));
    regularization.MaxEntRegularizationOn = !penalty;
    RunModelCommand(window);
    regularization.MaxEntRegularizationOn = true;
    const std::vector<std::string> boxes = run->Log();
    const std::vector<std::string> lines = run->lines_;
    const std::optional<std::size_t> stoppedAt = run->stoppedAt_;
    platform::Install(std::move(fixture));

    ASSERT_TRUE(stoppedAt.has_value()) << "no status line names the pass";
    // Not even the next step of the scan that was stopped.
    for (std::size_t k = *stoppedAt; k < lines.size(); ++k)
      for (const char* any : passes)
        EXPECT_EQ(lines[k].rfind(any, 0), std::string::npos) << "after the stop: " << lines[k];
    int interrupted = 0;
    for (const std::string& line : boxes) {
      EXPECT_EQ(line.find("local minimum"), std::string::npos) << line;
      if (line.find("box [RUN INTERRUPTED]") != std::string::npos) ++interrupted;
    }
    EXPECT_EQ(interrupted, 1);
    EXPECT_FALSE(PaintState.FitResultPending);
    EXPECT_TRUE(PaintState.FitResultShown);
    EXPECT_TRUE(ResultOfModelInForce());
    EXPECT_FALSE(ComputationAbort);
    const ShownResult after = Shown();
    EXPECT_EQ(after.text, before.text);
    EXPECT_EQ(after.rmsd, before.rmsd);
    EXPECT_EQ(after.model, before.model);
    EXPECT_EQ(after.residuals, before.residuals);
    EXPECT_EQ(after.distribution, before.distribution);
    EXPECT_EQ(after.copied, before.copied);
    EXPECT_EQ(LammSolverSettings.PointsPerSigma, user.PointsPerSigma);
    EXPECT_EQ(LammSolverSettings.MaxGridSize, user.MaxGridSize);
    EXPECT_EQ(LammSolverSettings.MaxChangePerStep, user.MaxChangePerStep);
  }
}

}  // namespace
