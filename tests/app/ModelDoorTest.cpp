// The model kind changes in one place, the model door: every command of the
// window, run over a c(s) and over a discrete analysis, changes the kind
// only through it, and no code outside src/state writes the kind itself.
// The roads that used to pass by it (the time-to-equilibrium planner, a
// cancelled electrophoresis load, the reload of a saved analysis) enter
// their model through it, and what the door gives back holds on them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/WindowRunFixture.h"
#include "app/support/CommandTable.h"
#include "data/LoadMessages.h"
#include "models/FitResultDisplay.h"
#include "models/ParameterPacking.h"
#include "models/ParamsBox.h"

namespace model_door_test {

namespace fs = std::filesystem;

constexpr int kCs = 275;
constexpr int kNonInteracting = 198;
constexpr int kMonomerDimer = 197;
constexpr int kParameters = 212;
constexpr int kFitMAndS = 217;

class ModelDoorTest : public WindowRunTest {
 protected:
  void SetUp() override {
    WindowRunTest::SetUp();
    // The commands' result folders and debug files go where they run.
    savedFolder_ = fs::current_path();
    fs::current_path(work_.path());
    DataFileLocation.TempParameterFilePath = scratch.File("~tmppars");
  }
  void TearDown() override {
    fs::current_path(savedFolder_);
    WindowRunTest::TearDown();
  }

  // One species of 4 S (D 6e-7 cm^2/s) in three velocity scans.
  void LoadVelocityData() { LoadVelocityScans(3, 61, 0.015, {{4.0, 6e-7, 0.6}}); }

 private:
  ScratchFolder work_;
  fs::path savedFolder_;
};

// The end of the program is left out of the walk.
const std::set<std::string> kNotWalked = {
    "ExitProgram",
};

// Every command of the window over a c(s) and a discrete analysis on
// loaded data, with a stored analysis of the other kind beside the data
// (which the reload commands take, every box answered as offered): no
// change of kind outside the door.
TEST_F(ModelDoorTest, EveryCommandChangesTheKindOnlyThroughTheDoor) {
  std::vector<CommandEntry> entries = MainCommandTable().Entries();
  for (const int analysis : {kCs, kNonInteracting}) {
    for (const CommandEntry& e : entries) {
      if (kNotWalked.count(e.name) != 0) continue;
      SCOPED_TRACE(std::string(e.name) + " over " + (analysis == kCs ? "c(s)" : "discrete"));
      TearDown();
      SetUp();
      LoadVelocityData();
      // The stored analysis is of the other kind.
      window.OnCommand(analysis == kCs ? kNonInteracting : kCs);
      TmpSaveBestParams(window.Handle(), false);
      window.OnCommand(analysis);
      const ModelKind before = ModelSelection.Kind;
      const StrayModelKindWatch watch;
      // Keys pressed meanwhile end the long computations (fits, statistics,
      // simulations) at their first poll, as they would for a user.
      for (int k = 0; k < 200; ++k) backend().QueueKeyPress(nullptr, 'x', 'x');
      window.OnCommand(e.id);
      EXPECT_EQ(watch.Count(), 0) << "the kind went from " << static_cast<int>(watch.Last().from)
                                  << " to " << static_cast<int>(watch.Last().to)
                                  << " outside the door (it was " << static_cast<int>(before)
                                  << ")";
    }
  }
}

// No file outside src/state assigns the kind (or the whole selection, kind
// and all): a road around SelectModelKind would not be seen by the check.
TEST(ModelDoorSourceTest, NothingOutsideTheStateWritesTheKind) {
  const fs::path src = SourceRoot() / "src";
  const std::regex write(R"(ModelSelection(\.Kind)?\s*=[^=])");
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file()) continue;
    const fs::path& p = entry.path();
    if (p.extension() != ".cpp" && p.extension() != ".h") continue;
    if (p.parent_path().filename() == "state") continue;
    std::ifstream in(p);
    std::string line;
    // Only a line naming the selection can write it; the regular expression,
    // slow in this unoptimised build, reads those alone.
    for (int n = 1; std::getline(in, line); ++n)
      if (line.find("ModelSelection") != std::string::npos && std::regex_search(line, write))
        found.push_back(p.string() + ":" + std::to_string(n));
  }
  std::ostringstream names;
  for (const std::string& f : found) names << "\n" << f;
  EXPECT_TRUE(found.empty()) << names.str();
}

// A debug build stops at a change of kind outside the door while a user's
// command runs; outside a command (a test's own set-up) it may change.
TEST(ModelDoorDeathTest, AChangeOutsideTheDoorDuringACommandIsAsserted) {
  if (!AssertionsCompiledIn()) GTEST_SKIP() << "a release build (NDEBUG) has no assertions";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const ModelKind kept = ModelSelection.Kind;
  SelectModelKind(ModelKind::ContinuousCS);
  EXPECT_DEATH(
      {
        const UserCommandScope command;
        SelectModelKind(ModelKind::MonomerDimer);
      },
      "outside the model door");
  {
    const UserCommandScope command;
    const ModelDoorScope door;
    SelectModelKind(ModelKind::MonomerDimer);
  }
  EXPECT_EQ(ModelSelection.Kind, ModelKind::MonomerDimer);
  SelectModelKind(kept);
}

// Minimize Time To Equilibrium after a monomer-dimer analysis at log10 Ka
// 4.5 (slot 3) enters the non-interacting species as their menu item does:
// species 3's M is theirs (0), not the association constant, also when the
// planner's dialog is then cancelled.
TEST_F(ModelDoorTest, ThePlannerEntersItsModelAsTheMenuDoes) {
  std::vector<std::vector<float>> entered;
  for (const bool planner : {false, true}) {
    TearDown();
    SetUp();
    LoadVelocityData();
    window.OnCommand(kMonomerDimer);
    ASSERT_EQ(ModelSelection.Kind, ModelKind::MonomerDimer);
    SetSlot(3, 4.5f);
    SyncParameterVector();
    if (planner) {
      backend().ScriptForm({}, false);  // the planner's parameters: Cancel
      window.OnCommand(874);
    } else {
      window.OnCommand(kNonInteracting);
    }
    ASSERT_EQ(ModelSelection.Kind, ModelKind::NonInteractingSpecies);
    entered.emplace_back(ParameterVector.begin(), ParameterVector.end());
  }
  EXPECT_EQ(entered[1][3], 0.0f);
  for (int slot = 1; slot <= ParameterCount; ++slot)
    EXPECT_EQ(entered[1][static_cast<std::size_t>(slot)],
              entered[0][static_cast<std::size_t>(slot)])
        << "slot " << slot;
}

// Load Electrophoresis Data with its file dialog cancelled loads nothing
// and changes nothing: the c(s) model, the Lamm grid, the bottom, and a Run
// that gives the rmsd it gave before.
TEST_F(ModelDoorTest, ACancelledElectrophoresisLoadChangesNothing) {
  LoadVelocityData();
  window.OnCommand(kCs);
  ParameterVector[9] = 12.0f;
  UnpackParameterVector();
  PackParameterVector();
  const float rmsd = Run();
  ASSERT_GT(rmsd, 0.0f);
  const int grid = LammSolverSettings.LammGridSize;
  const float bottom = ModelParameters.Bottom;
  backend().ScriptFileDialog(std::nullopt);
  window.OnCommand(290);
  EXPECT_EQ(ModelSelection.Kind, ModelKind::ContinuousCS);
  EXPECT_EQ(CurrentGeometry(), LammGeometry::SectorCell);
  EXPECT_EQ(LammSolverSettings.LammGridSize, grid);
  EXPECT_EQ(ModelParameters.Bottom, bottom);
  EXPECT_EQ(ParameterVector[BottomSlot], bottom);
  EXPECT_FLOAT_EQ(Run(), rmsd);
}

// "Load previous analysis?" Yes restores a saved c(s) analysis through the
// door with the solver settings it was saved with (the algorithm chosen by
// hand, the fixed grid without the moving frame, the fixed time step),
// whatever the c(s) command that the reload issues again sets up itself.
TEST_F(ModelDoorTest, TheReloadedAnalysisKeepsItsSolverSettings) {
  LoadVelocityData();
  window.OnCommand(kCs);
  LammSolverSettingsRecord& l = LammSolverSettings;
  l.AutomaticAlgorithm = false;
  l.MovingFrame = false;
  l.FixedGrid = true;
  l.FixedTimeStep = true;
  TmpSaveBestParams(window.Handle(), false);
  window.OnCommand(kNonInteracting);
  l.AutomaticAlgorithm = true;
  l.MovingFrame = true;
  l.FixedGrid = false;
  l.FixedTimeStep = false;
  // The command that "load previous analysis?" Yes runs after a load.
  const StrayModelKindWatch watch;
  backend().ScriptBoxAnswer(platform::BoxAnswer::Yes);  // restore parameters from ... ?
  window.OnCommand(1098);
  EXPECT_EQ(watch.Count(), 0);
  EXPECT_EQ(ModelSelection.Kind, ModelKind::ContinuousCS);
  EXPECT_FALSE(l.AutomaticAlgorithm);
  EXPECT_FALSE(l.MovingFrame);
  EXPECT_TRUE(l.FixedGrid);
  EXPECT_TRUE(l.FixedTimeStep);
}

// The discrete species with every concentration fitted (solved as linear
// parameters once the dialog confirms them), then c(s): its f/f0 (slot 11,
// where species 3's concentration was) is not fitted, in the dialog as in
// the analysis kept beside the data.
TEST_F(ModelDoorTest, CsAfterLinearConcentrationsKeepsItsOwnFrictionalRatioFlag) {
  LoadVelocityData();
  window.OnCommand(kNonInteracting);
  ModelParameters.ComponentOn = {0, 1, 1, 1, 1};
  for (int slot = 9; slot <= 12; ++slot) SetSlot(slot, 0.2f, 1);
  SyncParameterVector();
  backend().ScriptForm({}, true);
  window.OnCommand(kParameters);
  ASSERT_TRUE(ModelParameters.LinearConcentrations);
  window.OnCommand(kCs);
  ASSERT_EQ(ModelSelection.Kind, ModelKind::ContinuousCS);
  EXPECT_EQ(DistributionSettings.FrictionalRatioFitted, 0);
  backend().ScriptForm({}, false);
  window.OnCommand(kParameters);
  const auto forms = backend().ShownForms();
  ASSERT_FALSE(forms.empty());
  EXPECT_EQ(forms.back().initial.Checked(ConcentrationFitId(3)), 0) << forms.back().caption;
  TmpSaveBestParams(window.Handle(), false);
  window.OnCommand(kNonInteracting);
  backend().ScriptBoxAnswer(platform::BoxAnswer::Yes);
  window.OnCommand(1098);
  ASSERT_EQ(ModelSelection.Kind, ModelKind::ContinuousCS);
  EXPECT_EQ(DistributionSettings.FrictionalRatioFitted, 0);
}

// c(s) with invariant D: the dialog shows the preset in the unit its label
// names (1e-7 cm^2/s), and a Run with it describes a 4 S species of D 6e-7
// cm^2/s (a preset of 5e-7 in that unit was a D of 5e-14 cm^2/s, no
// diffusion at all, and a poor fit).
TEST_F(ModelDoorTest, InvariantDPresetIsADiffusionCoefficientInItsUnit) {
  LoadVelocityData();
  window.OnCommand(526);
  ASSERT_EQ(ModelSelection.Kind, ModelKind::CSInvariantD);
  backend().ScriptForm({}, false);
  window.OnCommand(kParameters);
  const auto forms = backend().ShownForms();
  ASSERT_FALSE(forms.empty());
  EXPECT_FLOAT_EQ(std::stof(forms.back().initial.Text(419)), 5.0f);
  const float rmsd = Run();
  ASSERT_GT(rmsd, 0.0f);
  EXPECT_EQ(FitResultModelLines()[1].rfind("D = 5.000000", 0), 0u) << FitResultModelLines()[1];
  // The data's noise-free boundary, described to a few percent of its
  // 0.6 loading.
  EXPECT_LT(rmsd, 0.02f);
}

// The result lines name what they show: D where the form of the moment
// reads the value as D (c(s) with one discrete component, the 1-2-4 and
// 1-4-8 self-associations), M in the M form.
TEST_F(ModelDoorTest, ResultLinesNameMOrDAsTheFormReadsIt) {
  const struct Case {
    int command;
    int line;
    const char* mass;
    const char* diffusion;
  } cases[] = {
      {531, 1, "M1 = ", "D1 = "},
      {228, 0, "M1 = ", "D1 = "},
      {520, 0, "M1 = ", "D1 = "},
  };
  for (const Case& c : cases) {
    for (const bool massForm : {true, false}) {
      SCOPED_TRACE(std::to_string(c.command) + (massForm ? " in the M form" : " in the D form"));
      TearDown();
      SetUp();
      LoadVelocityData();
      window.OnCommand(c.command);
      if (FitControl.MassInsteadOfD != massForm) window.OnCommand(kFitMAndS);
      ASSERT_EQ(FitControl.MassInsteadOfD, massForm);
      ParameterVector[9] = 12.0f;
      UnpackParameterVector();
      PackParameterVector();
      Run();
      const std::string line = FitResultModelLines()[static_cast<std::size_t>(c.line)];
      const char* named = massForm ? c.mass : c.diffusion;
      const char* other = massForm ? c.diffusion : c.mass;
      EXPECT_NE(line.find(named), std::string::npos) << line;
      EXPECT_EQ(line.find(other), std::string::npos) << line;
    }
  }
}

// Copy Fit Parameters of a c(s) model reports its distribution, not its
// grid as discrete components, and no rmsd before c(s) has one of its own.
TEST_F(ModelDoorTest, CopyFitParametersReportsCsAsADistribution) {
  LoadVelocityData();
  window.OnCommand(kNonInteracting);
  ModelParameters.ComponentOn = {0, 1, 0, 0, 0};
  SetSlot(1, 6.0f);
  SetSlot(5, 4.0f);
  SetSlot(9, 0.6f);
  SyncParameterVector();
  const float discrete = Run();
  ASSERT_GT(discrete, 0.0f);
  window.OnCommand(kCs);
  window.OnCommand(204);
  std::string text = backend().ClipboardText().value_or("");
  EXPECT_EQ(text.find("component"), std::string::npos) << text;
  EXPECT_NE(text.find("distribution from "), std::string::npos) << text;
  EXPECT_NE(text.find("no Run or Fit of this model on these data yet"), std::string::npos) << text;
  EXPECT_EQ(text.find(FormatText("rmsd=%f", static_cast<double>(discrete))), std::string::npos)
      << text;
  const float cs = Run();
  ASSERT_GT(cs, 0.0f);
  window.OnCommand(204);
  text = backend().ClipboardText().value_or("");
  EXPECT_NE(text.find(FormatText("rmsd=%f", static_cast<double>(cs))), std::string::npos) << text;
}

// c(s) over 0.5-15 S, then c(s) with one discrete component (M 50,000, s 4)
// with a Run of each, then c(s) again: its own grid comes back, and its
// next Run computes over it, not over the limits of the distribution shown
// last.
TEST_F(ModelDoorTest, CsComesBackWithItsOwnGridAfterTheDiscreteComponentVariant) {
  LoadVelocityData();
  window.OnCommand(kCs);
  SetSlot(1, 0.5f);
  SetSlot(5, 15.0f);
  SyncParameterVector();
  ASSERT_GT(Run(), 0.0f);
  window.OnCommand(531);
  ASSERT_EQ(ModelSelection.Kind, ModelKind::CSWithOneDiscrete);
  SetSlot(10, 50000.0f);
  SetSlot(6, 4.0f);
  SyncParameterVector();
  ASSERT_GT(Run(), 0.0f);
  window.OnCommand(kCs);
  ASSERT_EQ(ModelSelection.Kind, ModelKind::ContinuousCS);
  EXPECT_EQ(ParameterVector[1], 0.5f);
  EXPECT_EQ(ParameterVector[5], 15.0f);
  ASSERT_GT(Run(), 0.0f);
  const std::vector<float>& grid = DistributionResult.DistSGrid;
  const int n = DistributionSettings.DistGridSize;
  ASSERT_GE(n, 2);
  EXPECT_FLOAT_EQ(grid[1], 0.5f);
  EXPECT_FLOAT_EQ(grid[static_cast<std::size_t>(n)], 15.0f);
}

}  // namespace model_door_test
