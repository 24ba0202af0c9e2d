// The discrete models of cells other than the sector (the linear cell, the
// external loading cell, the numerically integrated linear cell and the
// electrophoresis column) compute their model when Run: each through its
// model command on small velocity scans. Behind the boundary the plateau
// thins as the velocity grows along the cell: in a cell of constant
// cross-section under the centrifugal force omega^2 x it falls as
// exp(-s omega^2 t), half the exponent of the sector cell's radial
// dilution exp(-2 s omega^2 t); under the constant force of the
// electrophoresis column it stays at the loading.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/WindowRunFixture.h"
#include "app/models/ModelCommands.h"
#include "app/support/ProgramOptions.h"
#include "data/LoadSteps.h"
#include "models/ParameterPacking.h"

namespace {

constexpr int kCellRunCommand = 213;
constexpr int kFitId = 215;
constexpr double kLoading = 0.6;

class CellGeometryRunTest : public WindowRunTest {
 protected:
  void SetUp() override {
    WindowRunTest::SetUp();
    // Any box the Run shows is a fault here, the wizard's comments aside.
    ProgramOptions.WizardMessagesOn = false;
  }
  void TearDown() override {
    ProgramOptions = ProgramOptionsRecord{};
    WindowRunTest::TearDown();
  }

  // One 4 S species in four scans at 50,000 rpm, meniscus 5.8, bottom 7.2.
  void LoadVelocityData() { LoadVelocityScans(4, 101, 0.01, {{4.0, 6e-7, kLoading}}); }

  // One species of the loading, D 1e-7 cm^2/s, moving at s (S) or, in the
  // electrophoresis column, at v (um/s); the grids as the program sizes
  // them.
  void SetSpecies(float sOrV) {
    PackParameterVector();
    FitControl.MassInsteadOfD = false;
    ModelParameters.ComponentOn = {0, 1, 0, 0, 0};
    ParameterVector[5] = sOrV;
    ParameterVector[1] = 1.0f;
    ParameterVector[9] = static_cast<float>(kLoading);
    UnpackParameterVector();
    PackParameterVector();
  }

  // The last scan's time and its omega^2 t (1/s * s).
  static double LastTime() {
    const auto& d = ScanDataSet;
    return d.ScanHeaders[d.ScanTimeOrder[d.NFILES]].Time;
  }
  static double SedimentationExponent(double s) {
    const double omega = 50000.0 * 3.14159265358979323846 / 30.0;
    return s * 1e-13 * omega * omega * LastTime();
  }

  // The last scan's model at the data point nearest radius r.
  static float ModelAt(double r) {
    const auto& d = ScanDataSet;
    const int j = d.ScanTimeOrder[d.NFILES];
    int nearest = 1;
    for (int k = 1; k <= d.ScanPointCount[j]; ++k)
      if (std::fabs(d.ScanRadius[j][k] - r) < std::fabs(d.ScanRadius[j][nearest] - r)) nearest = k;
    return d.ScanModel[j][nearest];
  }
};

class OtherCellRunTest : public CellGeometryRunTest,
                         public testing::WithParamInterface<ModelCommandEntry> {};

std::vector<ModelCommandEntry> OtherCellCommands() {
  std::vector<ModelCommandEntry> cells;
  for (const ModelCommandEntry& e : ModelCommandEntries())
    if (IsDiscreteSpeciesModel(e.kind) && GeometryOf(e.kind) != LammGeometry::SectorCell)
      cells.push_back(e);
  return cells;
}

TEST(CellGeometryCommandsTest, EveryCellOtherThanTheSectorHasADiscreteModelCommand) {
  std::vector<LammGeometry> cells;
  for (const ModelCommandEntry& e : OtherCellCommands()) cells.push_back(GeometryOf(e.kind));
  for (const LammGeometry g : {LammGeometry::LinearLamm, LammGeometry::ExternalLoading,
                               LammGeometry::Geometry282, LammGeometry::LinearForceElectrophoresis})
    EXPECT_NE(std::find(cells.begin(), cells.end(), g), cells.end()) << static_cast<int>(g);
}

// With the numerical settings the model command leaves, and with those a
// user may choose after it that serve the sector cell alone: the moving hat
// and back-diffusion shut off at the bottom (an open bottom on a widened
// grid).
TEST_P(OtherCellRunTest, ARunComputesTheModelOfTheCell) {
  const ModelCommandEntry& e = GetParam();
  for (const bool sectorSettings : {false, true}) {
    SCOPED_TRACE(sectorSettings ? "with the sector cell's settings" : "as the command set up");
    TearDown();
    SetUp();
    LoadVelocityData();
    // The loading cell's oil fills part of its taper, whose entries are
    // integrated numerically.
    backend().ScriptEntry(std::string("0.005"));
    window.OnCommand(e.id);
    ASSERT_EQ(ModelSelection.Kind, e.kind);
    const bool column = GeometryOf(e.kind) == LammGeometry::LinearForceElectrophoresis;
    // The column ends 0.4 cm behind the meniscus: the fit range lies in it,
    // and the front moves 0.02 cm by the last scan.
    if (column) {
      ScanDataSet.FitRightLim = 6.15f;
      SetLastFitIndex();
    }
    SetSpecies(column ? 0.05f : 4.0f);
    if (sectorSettings) {
      LammSolverSettings.MovingFrame = true;
      LammSolverSettings.FixedGrid = false;
      LammSolverSettings.BackDiffusionShutOff = true;
    }
    backend().ClearLog();
    FitControl.CurrentRmsd = -1.0f;
    window.OnCommand(kCellRunCommand);
    for (const std::string& line : backend().Log()) ADD_FAILURE() << line;
    EXPECT_TRUE(std::isfinite(FitControl.CurrentRmsd));
    EXPECT_GT(FitControl.CurrentRmsd, 0.0f);
    EXPECT_TRUE(PaintState.FitResultPending);
    // Behind the front, before the bottom's pile-up.
    const double plateau = column ? kLoading : kLoading * std::exp(-SedimentationExponent(4.0));
    EXPECT_NEAR(ModelAt(column ? 6.0 : 6.6), plateau, 2e-3 * kLoading);
  }
}

INSTANTIATE_TEST_SUITE_P(OtherCells, OtherCellRunTest, testing::ValuesIn(OtherCellCommands()),
                         [](const testing::TestParamInfo<ModelCommandEntry>& entry) {
                           return std::string(entry.param.name);
                         });

// The same species and check in the sector cell: its plateau is diluted to
// exp(-2 s omega^2 t) = 0.912 of the loading at the last scan (4200 s),
// where the linear cell's is at 0.955, so the check above tells the cells
// apart.
TEST_F(CellGeometryRunTest, TheSectorCellDilutesItsPlateauTwiceAsFast) {
  LoadVelocityData();
  window.OnCommand(198);
  ASSERT_EQ(ModelSelection.Kind, ModelKind::NonInteractingSpecies);
  SetSpecies(4.0f);
  window.OnCommand(kCellRunCommand);
  EXPECT_NEAR(ModelAt(6.6), kLoading * std::exp(-2.0 * SedimentationExponent(4.0)),
              2e-3 * kLoading);
}

// A Fit takes the same road: on scans that are the linear cell's own model
// of a 4 S species, a fit of s started at 4.4 S ends at 4 S.
TEST_F(CellGeometryRunTest, AFitInTheLinearCellFindsTheSOfItsOwnModel) {
  LoadVelocityData();
  window.OnCommand(280);
  ASSERT_EQ(ModelSelection.Kind, ModelKind::LinearLammSpecies);
  SetSpecies(4.0f);
  window.OnCommand(kCellRunCommand);
  auto& d = ScanDataSet;
  for (int j = 1; j <= d.NFILES; ++j)
    for (int k = 1; k <= d.ScanPointCount[j]; ++k) d.ScanSignal[j][k] = d.ScanModel[j][k];
  ModelParameters.SedCoefficient[1] = 4.4f;
  ModelParameters.SedCoefficientFitted[1] = 1;
  PackParameterVector();
  backend().ClearLog();
  window.OnCommand(kFitId);
  for (const std::string& line : backend().Log()) ADD_FAILURE() << line;
  EXPECT_NEAR(ModelParameters.SedCoefficient[1], 4.0f, 2e-3f);
  EXPECT_LT(FitControl.CurrentRmsd, 1e-4f);
}

}  // namespace
