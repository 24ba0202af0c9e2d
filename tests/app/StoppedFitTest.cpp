// Every model command's Run and Fit (on velocity scans, and those that
// describe equilibrium on equilibrium scans), stopped by the user with
// Escape at its first step or in the middle of a fit. A stopped Run says
// that it was interrupted, shows no result of its own, and leaves the
// result, the parameters, their fit flags and the saved analysis of before
// it as they were. A stopped Fit shows the best values it had found (its
// start where no evaluation had ended), evaluated once more on the model it
// ran, with the note that the user interrupted it, and raises the marks the
// serial fits and the realtime update read.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ModelCommandsFixture.h"
#include "app/models/ModelCommands.h"
#include "app/run/RunFitCommands.h"
#include "data/LoadSteps.h"
#include "distributions/ContiRunFixture.h"
#include "distributions/SyntheticVelocityData.h"
#include "models/FitDriver.h"
#include "models/FitOutcomeChecks.h"
#include "models/FitResultDisplay.h"
#include "models/ParameterPacking.h"
#include "numerics/RandomNumbers.h"
#include "platform/HeadlessBackend.h"
#include "state/ComputationAbort.h"
#include "state/DisplayState.h"
#include "state/FitControl.h"
#include "state/LammSolverSettings.h"
#include "state/PaintState.h"
#include "state/ParameterVector.h"

namespace {

namespace sv = synthetic_velocity;

constexpr int kRunCommandId = 213;
constexpr int kFitCommandId = 215;
constexpr int kCopyFitParametersId = 204;
constexpr long kEscape = 27;

// A headless backend on which the user presses Escape while a command
// computes, once the model has been evaluated `evaluations` times
// (FitControl.SimulationCount; the key is queued at the first poll that
// sees the count). It notes the count when a poll takes the key. With
// `again`, the user presses it once more while the stopped fit evaluates
// its best point (at the first poll after the fit let the stop go).
class EscapeAtEvaluation : public platform::HeadlessBackend {
 public:
  EscapeAtEvaluation(platform::WindowHandle window, int evaluations, bool again = false)
      : window_(window), evaluations_(evaluations), presses_(again ? 2 : 1) {}
  std::optional<platform::Message> PeekMessage(const platform::MessageFilter& filter,
                                               bool remove) override {
    const int count = FitControl.SimulationCount;
    const bool due = queued_ == 0 ? count >= evaluations_
                                  : taken_ == queued_ && ComputationAbort.StopRequested() &&
                                        !ComputationAbort.StopHeld();
    if (queued_ < presses_ && due) {
      QueueKeyPress(window_, kEscape, kEscape);
      ++queued_;
    }
    std::optional<platform::Message> m = HeadlessBackend::PeekMessage(filter, remove);
    if (m && remove && m->kind == platform::MessageKind::KeyDown) {
      if (!takenAt_) takenAt_ = count;
      ++taken_;
    }
    return m;
  }
  std::optional<int> takenAt_;
  int taken_ = 0;

 private:
  platform::WindowHandle window_;
  int evaluations_;
  int presses_;
  int queued_ = 0;
};

// What the user sees, copies and keeps of the model.
struct KeptState {
  float rmsd = 0.0f;
  std::array<std::string, FitResultLineCount> text;
  std::vector<std::vector<float>> model, residuals;
  std::array<float, ParameterCount + 1> slots{};
  std::array<int, ParameterCount + 1> flags{};
  bool shown = false;
  std::string copied, saved;
};

// The earlier result, values, flags and saved analysis, all as they were.
void ExpectKeptAsBefore(const KeptState& before, const KeptState& after) {
  EXPECT_EQ(after.rmsd, before.rmsd);
  EXPECT_EQ(after.text, before.text);
  EXPECT_EQ(after.model, before.model);
  EXPECT_EQ(after.residuals, before.residuals);
  EXPECT_EQ(after.slots, before.slots);
  EXPECT_EQ(after.flags, before.flags);
  EXPECT_EQ(after.copied, before.copied);
  EXPECT_EQ(after.saved, before.saved);
}

// A model command, on velocity or on equilibrium scans.
struct CommandOnData {
  ModelCommandEntry entry;
  bool equilibrium = false;
};

class StoppedFitTest : public ContiRunTest, public testing::WithParamInterface<CommandOnData> {
 protected:
  void SetUp() override {
    ContiRunTest::SetUp();
    ResetModelCommandRecords();
    PaintState = PaintStateRecord{};
    ComputationAbort = false;
    WireAsTheProgramStartDoes(window);
    // On screen: the fit's live status writes the result lines there.
    window.Create();
    savedDrawing_ = DrawingAllowed;
    DrawingAllowed = true;
    savedOptimizer_ = FitDriverSettings.OptimizerKind;
  }
  void TearDown() override {
    // The window on screen goes before the backend that shows it.
    shown_.reset();
    DrawingAllowed = savedDrawing_;
    ComputationAbort = false;
    FitDriverSettings.OptimizerKind = savedOptimizer_;
    FitDriverSettings.SerialFitInterrupted = false;
    ResetModelCommandRecords();
    PaintState = PaintStateRecord{};
    ContiRunTest::TearDown();
  }

  // Two species (4 S and 7 S) in three velocity scans, or one species of
  // buoyant mass 13500 Da at three rising speeds; the species of the kind
  // set near them, small grids for the distributions, the meniscus floated
  // within 0.02 cm.
  void LoadAndEnter(const ModelCommandEntry& e, bool equilibrium) {
    if (equilibrium) {
      const std::vector<SyntheticScan> scans = {
          {20000.0, 8000.0f}, {40000.0, 11000.0f}, {60000.0, 14000.0f}};
      LoadScans(scans, 61, 6.85, 0.005, 6.8f, 7.2f, [&](int j, double r) {
        const double w = scans[static_cast<std::size_t>(j - 1)].Rpm * 3.14159265358979323846 / 30.0;
        return static_cast<float>(
            0.1 * std::exp(13500.0 * w * w * (r * r - 6.85 * 6.85) / (2.0 * 8.314e7 * 293.15)));
      });
      ScanDataSet.EquilibriumDataMode = true;
      SetRunTemperature();
      PackParameterVector();
      ScanDataSet.FitLeftLim = 6.86f;
      ScanDataSet.FitRightLim = 7.14f;
      SetFirstFitIndex();
      SetLastFitIndex();
    } else {
      sv::Experiment x;
      x.Scans = 3;
      x.Points = 61;
      x.RadialStep = 0.016;
      x.FirstTime = 1500.0;
      x.Interval = 900.0;
      x.TIScale = x.RIScale = 0.0;
      LoadExperiment(x, sv::MakeData(x, {{4.0, 6e-7, 0.6}, {7.0, 4e-7, 0.3}}));
      SetRunTemperature();
      PackParameterVector();
    }
    window.OnCommand(e.id);
    const ModelKind kind = ModelSelection.Kind;
    const float meniscus = ModelParameters.Meniscus, bottom = ModelParameters.Bottom;
    PackParameterVector();
    float n = 0.0f;
    for (const MassOrDSlot& m : MassOrDSpeciesSlots(kind)) {
      ParameterVector[m.SSlot] = 4.2f + 2.0f * n;
      ParameterVector[m.Slot] = FitControl.MassInsteadOfD ? 60000.0f + 20000.0f * n : 6.0f - n;
      n += 1.0f;
    }
    // Two steps of two scans each, the window sliding by one.
    if (kind == ModelKind::ExtrapolateLsGStar) ParameterVector[3] = 2.0f;
    if (IsContinuousModel(kind)) {
      ParameterVector[9] = 12.0f;
    } else {
      ModelParameters.ComponentOn = {0, 1, 1, 0, 0};
      ParameterVector[9] = 0.6f;
      ParameterVector[10] = 0.3f;
      ScanDataSet.SignalPerConcentration = 1.0f;
    }
    ParameterVector[MeniscusSlot] = meniscus + 0.005f;
    ParameterVector[BottomSlot] = bottom;
    ParameterFitted[MeniscusSlot] = 1;
    FitControl.MINMENISCUS = meniscus - 0.01f;
    FitControl.MAXMENISCUS = meniscus + 0.01f;
    UnpackParameterVector();
    PackParameterVector();
  }

  KeptState Kept() {
    KeptState k;
    k.rmsd = FitControl.CurrentRmsd;
    k.text = FitResultLines.Text;
    const auto& d = ScanDataSet;
    for (int j = 1; j <= d.NFILES; ++j) {
      k.model.emplace_back(d.ScanModel[j].data() + 1,
                           d.ScanModel[j].data() + 1 + d.ScanPointCount[j]);
      k.residuals.emplace_back(d.ScanResiduals[j].data() + 1,
                               d.ScanResiduals[j].data() + 1 + d.ScanPointCount[j]);
    }
    k.slots = ParameterVector;
    k.flags = ParameterFitted;
    k.shown = PaintState.FitResultShown;
    window.OnCommand(kCopyFitParametersId);
    k.copied = backend().ClipboardText().value_or("");
    k.saved = ReadWholeFile(DataFileLocation.TempParameterFilePath);
    return k;
  }

  OptimizerChoice savedOptimizer_ = OptimizerChoice::Simplex;
  bool savedDrawing_ = false;

 private:
  std::unique_ptr<MainWindow> shown_ = std::make_unique<MainWindow>("Sedimentation Analysis");

 protected:
  MainWindow& window = *shown_;
};

// The reacting system's engine and the zone c(s) kernel take seconds for
// each model of these data in a sanitized build: they are stopped in a Run
// at its first step alone, with no result before it. Their roads (the
// global-array engines, the distributions' kernels) are those of the
// association models and of c(s), which the table stops in every way.
constexpr ModelKind kSlowToSolve[] = {ModelKind::ReactingABC, ModelKind::ZoneCS};

bool SlowToSolve(ModelKind kind) {
  return std::find(std::begin(kSlowToSolve), std::end(kSlowToSolve), kind) !=
         std::end(kSlowToSolve);
}

// Every velocity command, and on equilibrium scans the commands of the
// models that describe them.
std::vector<CommandOnData> CommandsToStop() {
  std::vector<CommandOnData> commands;
  for (const ModelCommandEntry& e : ModelCommandEntries()) {
    if (!IsEquilibriumModel(e.kind)) commands.push_back({e, false});
    if (IsEquilibriumModel(e.kind) || e.kind == ModelKind::NonInteractingSpecies)
      commands.push_back({e, true});
  }
  return commands;
}

// The Run before computes the result that a stopped Run must leave; a kind
// that computes none on these data has nothing to keep. Each stop: the Run
// at its first step; the Fit at its first evaluation (none has ended: the
// best point is the start) and at its second, by the simplex, by
// Levenberg-Marquardt and by annealing. Every step of every model reads
// the keys: only a fit that ended before the evaluation a stop waits for
// is not stopped (its result is what the next stops keep).
TEST_P(StoppedFitTest, AStoppedRunLeavesTheEarlierResultAStoppedFitItsBestPoint) {
  const ModelCommandEntry& e = GetParam().entry;
  LoadAndEnter(e, GetParam().equilibrium);
  if (ModelSelection.Kind != e.kind) GTEST_SKIP() << e.name << " takes no velocity data";
  const bool slow = SlowToSolve(e.kind);
  FitControl.CurrentRmsd = -1.0f;
  if (!slow) window.OnCommand(kRunCommandId);
  if (!slow && !(FitControl.CurrentRmsd > 0.0f))
    GTEST_SKIP() << e.name << " computes no model of these data";
  // As the paint after the Run leaves it; the saved analysis of an earlier
  // session, which fits write their values into.
  const auto asPainted = [&] {
    BuildFitResultLines();
    PaintState.FitResultPending = false;
    PaintState.FitResultShown = true;
  };
  asPainted();
  DataFileLocation.TempParameterFilePath = scratch.Write("analysis.tmppars", "earlier\n");
  FitControl.SaveBestParameters = true;
  KeptState before = Kept();

  const struct {
    const char* name;
    int command;
    int evaluations;
    OptimizerChoice optimizer;
  } stops[] = {
      {"Run at its first step", kRunCommandId, 0, OptimizerChoice::Simplex},
      {"simplex Fit at its first evaluation", kFitCommandId, 0, OptimizerChoice::Simplex},
      {"simplex Fit at its second evaluation", kFitCommandId, 2, OptimizerChoice::Simplex},
      {"Levenberg-Marquardt Fit at its second evaluation", kFitCommandId, 2,
       OptimizerChoice::LevenbergMarquardt},
      // The optimiser that follows an annealing schedule does not start.
      {"annealing Fit at its second evaluation", kFitCommandId, 2,
       OptimizerChoice::SimulatedAnnealing},
  };
  for (const auto& stop : stops) {
    SCOPED_TRACE(stop.name);
    if (slow && stop.command != kRunCommandId) continue;
    FitDriverSettings.OptimizerKind = stop.optimizer;
    FitDriverSettings.SerialFitInterrupted = false;
    FitDriverSettings.RealtimeUpdateInterrupted = false;
    FitControl.SimulationCount = 0;
    auto escape = std::make_unique<EscapeAtEvaluation>(window.Handle(), stop.evaluations);
    EscapeAtEvaluation* user = escape.get();
    std::unique_ptr<platform::Backend> fixture = platform::Install(std::move(escape));
    window.OnCommand(stop.command);
    const std::vector<std::string> boxes = user->Log();
    const std::optional<int> takenAt = user->takenAt_;
    platform::Install(std::move(fixture));
    if (!takenAt) {
      ASSERT_TRUE(stop.command == kFitCommandId && FitControl.SimulationCount < stop.evaluations)
          << "no step of it read the keys (" << FitControl.SimulationCount << " evaluations)";
      asPainted();
      before = Kept();
      continue;
    }

    int interrupted = 0;
    for (const std::string& line : boxes) {
      EXPECT_EQ(line.find("user interrupt"), std::string::npos) << line;
      if (line.find(" INTERRUPTED] ") != std::string::npos) ++interrupted;
    }
    EXPECT_FALSE(ComputationAbort);
    EXPECT_EQ(ResultOfModelInForce(), !slow);
    // A boundary analysis's Fit is its Run, and says so.
    const bool noResult = stop.command == kRunCommandId || IsVanHoldeWeischetFamily(e.kind);
    if (noResult) {
      EXPECT_EQ(interrupted, 1);
      EXPECT_FALSE(PaintState.FitResultPending);
      const KeptState after = Kept();
      ExpectKeptAsBefore(before, after);
      EXPECT_EQ(after.shown, before.shown);
      continue;
    }
    // The best point: no box, the note on the step line, the marks raised,
    // one evaluation of that point after the one that took the key (a
    // species model's evaluation counts itself as it starts, a
    // distribution's when it ends), and no measurement of the model's
    // error (it says why).
    EXPECT_EQ(interrupted, 0);
    EXPECT_TRUE(PaintState.FitResultPending);
    EXPECT_TRUE(FitOutcome.Interrupted);
    EXPECT_TRUE(FitDriverSettings.SerialFitInterrupted);
    EXPECT_TRUE(FitDriverSettings.RealtimeUpdateInterrupted);
    EXPECT_LE(FitControl.SimulationCount - *takenAt, IsContinuousModel(e.kind) ? 2 : 1)
        << "evaluations after the stop";
    EXPECT_TRUE(FitControl.CurrentRmsd > 0.0f && FitControl.CurrentRmsd < 1e9f)
        << FitControl.CurrentRmsd;
    EXPECT_LT(FitOutcome.ModelError, 0.0);
    EXPECT_FALSE(FitOutcome.ModelErrorNotMeasured.empty());
    BuildFitResultLines();
    EXPECT_NE(FitResultLines.Text[1].find("interrupted by the user"), std::string::npos)
        << FitResultLines.Text[1];
    // The model shown is the one of the values shown: a Run at them, which
    // computes the model anew, gives the same rmsd.
    const float shown = FitControl.CurrentRmsd;
    window.OnCommand(kRunCommandId);
    EXPECT_NEAR(FitControl.CurrentRmsd, shown, 1e-6f * shown);
    asPainted();
    before = Kept();
  }
}

// A Fit stopped, and stopped again while it evaluates the best point it
// had found, has no result of its own: the earlier result stays, as shown
// and copied before it (values, fit flags, saved analysis), with the box
// that says so.
class SecondStopTest : public StoppedFitTest {};

TEST_P(SecondStopTest, ASecondStopInTheBestPointsEvaluationLeavesTheEarlierResult) {
  const ModelCommandEntry& e = GetParam().entry;
  LoadAndEnter(e, false);
  window.OnCommand(kRunCommandId);
  BuildFitResultLines();
  PaintState.FitResultPending = false;
  PaintState.FitResultShown = true;
  DataFileLocation.TempParameterFilePath = scratch.Write("analysis.tmppars", "earlier\n");
  FitControl.SaveBestParameters = true;
  const KeptState before = Kept();
  FitDriverSettings.OptimizerKind = OptimizerChoice::Simplex;
  FitControl.SimulationCount = 0;
  auto escape = std::make_unique<EscapeAtEvaluation>(window.Handle(), 2, true);
  EscapeAtEvaluation* user = escape.get();
  std::unique_ptr<platform::Backend> fixture = platform::Install(std::move(escape));
  window.OnCommand(kFitCommandId);
  const std::vector<std::string> boxes = user->Log();
  const int taken = user->taken_;
  platform::Install(std::move(fixture));
  ASSERT_EQ(taken, 2);
  int interrupted = 0;
  for (const std::string& line : boxes)
    if (line.find("[FIT INTERRUPTED] ") != std::string::npos) ++interrupted;
  EXPECT_EQ(interrupted, 1);
  EXPECT_FALSE(ComputationAbort);
  EXPECT_FALSE(PaintState.FitResultPending);
  const KeptState after = Kept();
  ExpectKeptAsBefore(before, after);
}

// A headless backend on which the user presses Escape at the first poll
// of a phase of the computation solved finer than the settings: the first
// is the measurement of the converged fit's model, the second the
// refinement that follows it (a fit repeated, or its end solved again, on
// a finer discretisation). It keeps the values the fit had
// converged to, as they stood when the measurement began.
class EscapeWhileSolvedFiner : public platform::HeadlessBackend {
 public:
  EscapeWhileSolvedFiner(platform::WindowHandle window, float pointsPerSigma, int phase)
      : window_(window), settings_(pointsPerSigma), phase_(phase) {}
  std::optional<platform::Message> PeekMessage(const platform::MessageFilter& filter,
                                               bool remove) override {
    // The refinement: a fit running again on the finer settings, or a
    // stretch solved finer after the measurement's.
    const bool finer = LammSolverSettings.PointsPerSigma > settings_;
    if (finer && phases_ == 0) {
      phases_ = 1;
      converged_ = ParameterVector;
      meniscus_ = ModelParameters.Meniscus;
    } else if (finer && phases_ == 1 && (FitControl.FitRunning || !finer_)) {
      phases_ = 2;
    }
    finer_ = finer;
    if (!queued_ && finer && phases_ == phase_) {
      QueueKeyPress(window_, kEscape, kEscape);
      queued_ = true;
    }
    std::optional<platform::Message> m = HeadlessBackend::PeekMessage(filter, remove);
    if (m && remove && m->kind == platform::MessageKind::KeyDown) taken_ = true;
    return m;
  }
  bool taken_ = false;
  int phases_ = 0;
  std::array<float, ParameterCount + 1> converged_{};
  float meniscus_ = 0.0f;

 private:
  platform::WindowHandle window_;
  float settings_;
  int phase_;
  bool finer_ = false;
  bool queued_ = false;
};

class StoppedMeasurementTest : public StoppedFitTest {};

// A Fit that has converged measures its model's error on a finer
// discretisation and, the error above a third of the noise at these coarse
// settings, refines the model. Stopped there, it has a result: the
// converged values, evaluated once more on the model it ran (a Run at them
// gives the same rmsd), the step line saying that the user interrupted it,
// the error not measured; no box, and the settings as the user left them.
TEST_P(StoppedMeasurementTest, AStopAfterConvergenceShowsTheConvergedFit) {
  const ModelCommandEntry& e = GetParam().entry;
  const LammSolverSettingsRecord kept = LammSolverSettings;
  for (const int phase : {1, 2}) {
    SCOPED_TRACE(phase == 1 ? "stopped in the measurement" : "stopped in the refinement");
    // The simplex spreads its vertices at random: the same draws each time.
    SeedClockRandomGenerators(1);
    LoadAndEnter(e, false);
    // The species' s floated too: a fit close to its data is repeated on
    // the finer model, not only solved again.
    for (const MassOrDSlot& m : MassOrDSpeciesSlots(ModelSelection.Kind))
      ParameterFitted[m.SSlot] = 1;
    LammSolverSettingsRecord& coarse = LammSolverSettings;
    coarse.PointsPerSigma = 0.25f;
    coarse.MinGridSize = 20;
    coarse.MaxGridSize = 60;
    coarse.DefaultLammGridSize = 40;
    coarse.MaxChangePerStep = 12.0;
    const LammSolverSettingsRecord user = LammSolverSettings;
    FitDriverSettings.OptimizerKind = OptimizerChoice::Simplex;
    FitDriverSettings.SerialFitInterrupted = false;
    FitDriverSettings.RealtimeUpdateInterrupted = false;
    auto escape =
        std::make_unique<EscapeWhileSolvedFiner>(window.Handle(), user.PointsPerSigma, phase);
    EscapeWhileSolvedFiner* user_ = escape.get();
    std::unique_ptr<platform::Backend> fixture = platform::Install(std::move(escape));
    window.OnCommand(kFitCommandId);
    const std::vector<std::string> boxes = user_->Log();
    const bool taken = user_->taken_;
    const int phases = user_->phases_;
    const std::array<float, ParameterCount + 1> converged = user_->converged_;
    const float meniscus = user_->meniscus_;
    platform::Install(std::move(fixture));
    ASSERT_TRUE(taken) << "reached phase " << phases << "; model's error " << FitOutcome.ModelError
                       << " against noise " << EstimatedDataNoise();

    for (const std::string& line : boxes) {
      EXPECT_EQ(line.find(" INTERRUPTED] "), std::string::npos) << line;
      EXPECT_EQ(line.find("user interrupt"), std::string::npos) << line;
    }
    EXPECT_FALSE(ComputationAbort);
    EXPECT_TRUE(ResultOfModelInForce());
    EXPECT_TRUE(PaintState.FitResultPending);
    EXPECT_TRUE(FitOutcome.Interrupted);
    EXPECT_TRUE(FitOutcome.StoppedAfterConvergence);
    EXPECT_TRUE(FitDriverSettings.SerialFitInterrupted);
    EXPECT_TRUE(FitDriverSettings.RealtimeUpdateInterrupted);
    EXPECT_LT(FitOutcome.ModelError, 0.0);
    EXPECT_EQ(FitOutcome.ModelErrorNotMeasured, "the measurement was stopped");
    EXPECT_EQ(FitOutcome.Discretization, "");
    EXPECT_EQ(LammSolverSettings.PointsPerSigma, user.PointsPerSigma);
    EXPECT_EQ(LammSolverSettings.MaxGridSize, user.MaxGridSize);
    EXPECT_EQ(ModelParameters.Meniscus, meniscus);
    if (!IsContinuousModel(e.kind)) {
      EXPECT_EQ(ParameterVector, converged);
    }
    BuildFitResultLines();
    EXPECT_NE(FitResultLines.Text[1].find("interrupted by the user"), std::string::npos)
        << FitResultLines.Text[1];
    EXPECT_NE(FitResultLines.Text[2].find("not measured (the measurement was stopped)"),
              std::string::npos)
        << FitResultLines.Text[2];
    // A Run at the values shown, on the settings (not solved finer after
    // its own measurement), computes the model shown.
    const float shown = FitControl.CurrentRmsd;
    EXPECT_TRUE(shown > 0.0f && shown < 1e9f) << shown;
    const bool measures = RunFitState.MeasureModelError;
    RunFitState.MeasureModelError = false;
    window.OnCommand(kRunCommandId);
    RunFitState.MeasureModelError = measures;
    EXPECT_NEAR(FitControl.CurrentRmsd, shown, 1e-6f * shown);
    LammSolverSettings = kept;
  }
}

// A species model, whose fit is repeated by the simplex on the finer
// model, and c(s), whose fit measures the kernel it keeps (and whose best
// point is evaluated with the regularisation the search leaves out).
std::vector<CommandOnData> MeasuredCommands() {
  std::vector<CommandOnData> commands;
  for (const ModelCommandEntry& e : ModelCommandEntries())
    if (e.kind == ModelKind::NonInteractingSpecies || e.kind == ModelKind::ContinuousCS)
      commands.push_back({e, false});
  return commands;
}

INSTANTIATE_TEST_SUITE_P(SpeciesAndCs, SecondStopTest, testing::ValuesIn(MeasuredCommands()),
                         [](const testing::TestParamInfo<CommandOnData>& tested) {
                           return std::string(tested.param.entry.name).substr(2);
                         });

INSTANTIATE_TEST_SUITE_P(SpeciesAndCs, StoppedMeasurementTest,
                         testing::ValuesIn(MeasuredCommands()),
                         [](const testing::TestParamInfo<CommandOnData>& tested) {
                           return std::string(tested.param.entry.name).substr(2);
                         });

INSTANTIATE_TEST_SUITE_P(EveryCommand, StoppedFitTest, testing::ValuesIn(CommandsToStop()),
                         [](const testing::TestParamInfo<CommandOnData>& tested) {
                           std::string name = std::to_string(tested.index) + "_";
                           for (const char c : std::string(tested.param.entry.name))
                             if (std::isalnum(static_cast<unsigned char>(c)) != 0) name += c;
                           return tested.param.equilibrium ? name + "_equilibrium" : name;
                         });

}  // namespace
