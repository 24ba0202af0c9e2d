// A Run or Fit changes the model's values and nothing the user set: the
// solver settings that the engines and the automatic choice of the method
// set for their run (a fixed time step, the grid's s, the method) are
// theirs for that run alone, so the next Run of another model solves as it
// did before; and a Fit varies nothing of a species switched off.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "app/WindowRunFixture.h"
#include "models/FitDriver.h"
#include "models/ParameterPacking.h"
#include "models/TempParameterFile.h"

namespace run_leaves_settings_test {

constexpr int kFitCommand = 215;
constexpr int kLinearCell = 280;

// The solver settings as the user sets them: all but the grid size in use
// and the run state, which belong to the simulation arrays.
std::vector<unsigned char> UserSolverBytes() {
  static_assert(std::is_trivially_copyable_v<LammSolverSettingsRecord>);
  LammSolverSettingsRecord l = LammSolverSettings;
  l.LammGridSize = 0;
  l.LammRunning = false;
  l.InitialDataIsFirstScan = false;
  std::vector<unsigned char> bytes(sizeof l);
  std::memcpy(bytes.data(), &l, sizeof l);
  return bytes;
}

class RunLeavesSettingsTest : public WindowRunTest {
 protected:
  // One 4 S species in three scans at 50,000 rpm.
  void LoadVelocityData() { LoadVelocityScans(3, 61, 0.015, {{4.0, 6e-7, 0.6}}); }
};

// The models whose engines set a fixed time step (the concentration-
// dependent single species, the reacting A + B <-> AB) or whose runs
// choose the method themselves (the sector cell's species, c(s)): each
// Run leaves the settings as they were, and the linear cell's Run after
// them gives the same model as before them.
TEST_F(RunLeavesSettingsTest, ARunLeavesTheSolverSettingsAsTheUserLeftThem) {
  LoadVelocityData();
  window.OnCommand(kLinearCell);
  OneDiscreteSpecies();
  const float linearCell = Run();
  ASSERT_GT(linearCell, 0.0f);
  for (const int model : {227, 267, 198, 275}) {
    SCOPED_TRACE("model command " + std::to_string(model));
    window.OnCommand(model);
    if (model != 275) OneDiscreteSpecies();
    const std::vector<unsigned char> before = UserSolverBytes();
    EXPECT_GT(Run(), 0.0f);
    EXPECT_TRUE(before == UserSolverBytes());
    window.OnCommand(kLinearCell);
    OneDiscreteSpecies();
    EXPECT_EQ(Run(), linearCell);
  }
}

// The analysis a Fit of the same models keeps beside the data (c(s) with
// nothing floated, the species with the baseline alone): read back, it
// gives the solver settings the user left, not those the run set for
// itself, which a reload would make the user's.
TEST_F(RunLeavesSettingsTest, TheSavedAnalysisHoldsTheUsersSolverSettings) {
  // A baseline is found in a few steps of the gradient search.
  const OptimizerChoice savedOptimizer = FitDriverSettings.OptimizerKind;
  FitDriverSettings.OptimizerKind = OptimizerChoice::LevenbergMarquardt;
  LoadVelocityData();
  const std::string saved = scratch.File("~tmppars");
  DataFileLocation.TempParameterFilePath = saved;
  // (The reacting A + B <-> AB sets the time step as the concentration-
  // dependent species does, at ten times the cost of its fit.)
  for (const int model : {227, 198, 275}) {
    SCOPED_TRACE("model command " + std::to_string(model));
    window.OnCommand(model);
    if (model != 275) {
      OneDiscreteSpecies();
      ParameterFitted.fill(0);
      ParameterFitted[BaselineSlot] = 1;
    }
    std::remove(saved.c_str());
    const std::vector<unsigned char> user = UserSolverBytes();
    window.OnCommand(kFitCommand);
    EXPECT_EQ(ReloadParameters(window.Handle(), saved), 1);
    EXPECT_TRUE(user == UserSolverBytes());
  }
  FitDriverSettings.OptimizerKind = savedOptimizer;
}

// No species switched on, their fit ticks left on, the baseline floated:
// the Fit solves the baseline and leaves the species' values as typed, and
// the solver settings as they were. (The simplex moves what the model does
// not read; a gradient search would leave it by chance.)
TEST_F(RunLeavesSettingsTest, AFitVariesNothingOfASpeciesSwitchedOff) {
  const OptimizerChoice savedOptimizer = FitDriverSettings.OptimizerKind;
  FitDriverSettings.OptimizerKind = OptimizerChoice::Simplex;
  LoadVelocityData();
  window.OnCommand(198);
  PackParameterVector();
  FitControl.MassInsteadOfD = true;
  for (const int slot : {1, 5, 9}) ParameterFitted[slot] = 1;
  ParameterVector[1] = 50000.0f;
  ParameterVector[5] = 4.0f;
  ParameterVector[9] = 0.5f;
  ParameterFitted[BaselineSlot] = 1;
  UnpackParameterVector();
  ModelParameters.ComponentOn = {0, 0, 0, 0, 0};
  PackParameterVector();
  const std::vector<unsigned char> solver = UserSolverBytes();
  window.OnCommand(kFitCommand);
  EXPECT_EQ(ModelParameters.MassOrD[1], 50000.0f);
  EXPECT_EQ(ModelParameters.SedCoefficient[1], 4.0f);
  EXPECT_EQ(ModelParameters.Concentration[1], 0.5f);
  EXPECT_TRUE(solver == UserSolverBytes());
  FitDriverSettings.OptimizerKind = savedOptimizer;
}

}  // namespace run_leaves_settings_test
