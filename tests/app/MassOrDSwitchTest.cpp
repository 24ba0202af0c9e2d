// The switch between molar masses and diffusion coefficients, through every
// road that reaches it: the menu's "Fit M And s", a load of light-scattering
// data (to D) or of equilibrium data (to M), a single generation cancelled
// before its parameters were confirmed, and a model command that needs the
// other form. Only slots that hold M or D of a species convert; the slots
// of every other model (a distribution's grid, confidence level and vbar,
// radii, cumulants, log K, extinctions) stay bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/ProgramStartLinks.h"
#include "app/generate/GenerateCommands.h"
#include "app/loading/LoadCommands.h"
#include "app/window/MainWindow.h"
#include "data/DataSetLinks.h"
#include "data/LoadTestSupport.h"
#include "models/ParameterPacking.h"
#include "models/ParamsBox.h"
#include "models/ParametersCommand.h"
#include "numerics/Hydrodynamics.h"
#include "state/DistributionSettingsRecords.h"
#include "state/ModelParameters.h"
#include "state/ParameterVector.h"

namespace {

using Slots = std::array<float, ParameterCount + 1>;

class MassOrDSwitchTest : public LoadTest {
 protected:
  void SetUp() override {
    LoadTest::SetUp();
    ModelParameters = ModelParametersRecord{};
    DistributionSettings = DistributionSettingsRecord{};
    InitParamsBoxTransfer(ParamsBoxTransfer);
    WireAsTheProgramStartDoes(window);
    InstallCountingHooks(calls);
    for (const char* name : {"00001.dlsdat", "00002.dlsdat"}) {
      std::filesystem::copy_file(TestDataFolder() / "dls" / "run1" / name,
                                 lightScattering.path() / name);
      correlations.push_back(lightScattering.File(name));
    }
    // Three equilibrium scans at rising speeds.
    for (int n = 0; n < 3; ++n) {
      std::vector<double> signals;
      for (int k = 0; k <= 80; ++k)
        signals.push_back((0.05 + 0.02 * n) * std::exp(10.0 * (6.8 + 0.005 * k - 6.8)));
      char header[200];
      std::snprintf(header, sizeof header, "R 1 20.0 %.0f %.0f %.5E 280 2", 8000.0 + 4000.0 * n,
                    40000.0 * (n + 1), 1e10 * (n + 1));
      const std::string name = "0000" + std::to_string(n + 1) + ".RA1";
      equilibrium.Write(name, ScanText("equilibrium scan", header, DataLines(signals, 6.8, 0.005)));
      equilibriumScans.push_back(equilibrium.File(name));
    }
  }
  void TearDown() override {
    FreeDataSet();
    DlsDataMode = false;
    ScanDataSet.EquilibriumDataMode = false;
    ModelParameters = ModelParametersRecord{};
    DistributionSettings = DistributionSettingsRecord{};
    LoadTest::TearDown();
  }

  // The kind with distinct values in every slot: in the species slots of a
  // kind that has them, masses of 40-70 kDa with s of 3-6 S; the records
  // beside the vector follow it, and slots the kind derives are derived.
  void SetUpKind(ModelKind kind, bool mass) {
    SelectModelKind(kind);
    FitControl.MassInsteadOfD = mass;
    window.CheckMenuItem(217, mass);
    for (int slot = 1; slot <= ParameterCount; ++slot) {
      ParameterVector[slot] = 1.5f + 0.25f * static_cast<float>(slot);
      ParameterFitted[slot] = slot % 2;
    }
    ParameterVector[13] = 6.0f;
    ParameterVector[14] = 7.2f;
    for (const MassOrDSlot& m : MassOrDSpeciesSlots(kind)) {
      ParameterVector[m.Slot] = mass ? 30000.0f + 10000.0f * static_cast<float>(m.Slot % 8)
                                     : 2.0f + static_cast<float>(m.Slot % 8);
      ParameterVector[m.SSlot] = 2.0f + static_cast<float>(m.SSlot % 4);
    }
    UnpackParameterVector();
    PackParameterVector();
  }

  MainWindow window{"Sedimentation Analysis"};
  ScratchFolder lightScattering, equilibrium;
  std::vector<std::string> correlations, equilibriumScans;
};

struct Road {
  const char* name;
  // Whether the road switches the form; the loads set meniscus, bottom and
  // baseline (slots 13-15) for their data.
  bool switches;
  bool loads;
  // The form the road starts from (it switches away from it).
  bool startWithMass;
};

// The kinds whose slots 1-4 hold no M or D of a species: every road leaves
// all their slots as they were, bit for bit; the roads that switch the form
// switch it, and the menu's check mark follows.
TEST_F(MassOrDSwitchTest, KindsWithoutMOrDOfSpeciesKeepEverySlot) {
  const ModelKind kinds[] = {
      ModelKind::ContinuousCS,    ModelKind::ContinuousCM,        ModelKind::CSFf0,
      ModelKind::LsGStar,         ModelKind::DiscreteStokesRadii, ModelKind::CumulantAnalysis,
      ModelKind::CSFf0OneDiscrete};
  const Road roads[] = {{"Fit M And s", true, false, true},
                        {"load DLS data", true, true, true},
                        {"load equilibrium data", true, true, false},
                        {"Generate cancelled at its first value", false, false, false},
                        {"Generate cancelled at the parameters", false, false, false}};
  for (const ModelKind kind : kinds) {
    for (const Road& road : roads) {
      SCOPED_TRACE(std::string(road.name) + " " + std::to_string(static_cast<int>(kind)));
      FreeDataSet();
      DlsDataMode = false;
      ScanDataSet.EquilibriumDataMode = false;
      SetUpKind(kind, road.startWithMass);
      const Slots values = ParameterVector;
      const auto flags = ParameterFitted;
      const float rt = SolventConditions.GasConstantRT;
      backend().ClearLog();
      const std::string name = road.name;
      if (name == "Fit M And s") {
        window.OnCommand(217);
      } else if (name == "load DLS data") {
        backend().ScriptFileDialog(correlations);
        CmLoadDLSData(window);
        ASSERT_TRUE(DlsDataMode);
      } else if (name == "load equilibrium data") {
        backend().ScriptFileDialog(equilibriumScans);
        CmLoadSedimentationEquilibriumData(window);
        ASSERT_TRUE(ScanDataSet.EquilibriumDataMode);
      } else {
        if (!IsContinuousModel(kind)) backend().ScriptBoxAnswer(platform::BoxAnswer::Yes);
        if (name == "Generate cancelled at its first value") {
          backend().ScriptEntry(std::nullopt);
        } else {
          for (const char* v : {"0.001", "50000"}) backend().ScriptEntry(std::string(v));
          backend().ScriptBoxAnswer(platform::BoxAnswer::No);  // no acceleration phase
          for (const char* v : {"300", "50", "0.01"}) backend().ScriptEntry(std::string(v));
          backend().ScriptForm({}, false);
        }
        CmSingle(window);
        EXPECT_TRUE(LogLinesWith("save file dialog").empty());
      }
      ASSERT_EQ(ModelSelection.Kind, kind);
      EXPECT_EQ(FitControl.MassInsteadOfD, road.startWithMass != road.switches);
      EXPECT_EQ(window.Menu().IsChecked(217), FitControl.MassInsteadOfD);
      for (int slot = 1; slot <= ParameterCount; ++slot) {
        if (road.loads && slot >= 13 && slot <= 15) continue;
        EXPECT_EQ(std::memcmp(&values[slot], &ParameterVector[slot], sizeof(float)), 0)
            << "slot " << slot << ": " << values[slot] << " -> " << ParameterVector[slot];
        EXPECT_EQ(flags[slot], ParameterFitted[slot]) << "slot " << slot;
      }
      // Nothing converted, so no solvent was assumed (a load takes its
      // data's temperature).
      EXPECT_TRUE(LogLinesWith("assuming t = 20").empty());
      if (!road.loads) {
        EXPECT_EQ(SolventConditions.GasConstantRT, rt);
      }
    }
  }
}

// The kinds with M or D of species: the switch converts exactly their
// species slots by the Svedberg equation at the solvent of the moment (a
// load takes its data's temperature), and log10 K, extinctions, loadings
// and every other slot stay bit for bit. Through the menu command, where
// the solvent stays, M -> D -> M gives the masses back to float rounding;
// a load of DLS data and then of equilibrium data is the same round trip.
TEST_F(MassOrDSwitchTest, SpeciesSlotsConvertAndComeBack) {
  const ModelKind kinds[] = {ModelKind::NonInteractingSpecies, ModelKind::MonomerDimer,
                             ModelKind::SelfAssociation148,    ModelKind::ReactingABC,
                             ModelKind::NonidealSingleSpecies, ModelKind::BuoyantMassEquilibrium,
                             ModelKind::BuoyantMassReactingAB, ModelKind::CSWithOneDiscrete};
  const std::vector<std::function<void()>> toD = {[this] { window.OnCommand(217); },
                                                  [this] {
                                                    backend().ScriptFileDialog(correlations);
                                                    CmLoadDLSData(window);
                                                  }};
  const std::vector<std::function<void()>> toM = {[this] { window.OnCommand(217); },
                                                  [this] {
                                                    backend().ScriptFileDialog(equilibriumScans);
                                                    CmLoadSedimentationEquilibriumData(window);
                                                  }};
  for (const ModelKind kind : kinds) {
    for (std::size_t road = 0; road < toD.size(); ++road) {
      SCOPED_TRACE(std::to_string(road) + " " + std::to_string(static_cast<int>(kind)));
      // A load of light-scattering data leaves the buoyant-mass model.
      if (road == 1 &&
          (kind == ModelKind::BuoyantMassEquilibrium || kind == ModelKind::BuoyantMassReactingAB))
        continue;
      FreeDataSet();
      DlsDataMode = false;
      ScanDataSet.EquilibriumDataMode = false;
      SetUpKind(kind, true);
      // A distribution's solvent is in its slots (vbar 3, density 7).
      if (IsContinuousModel(kind)) {
        ParameterVector[3] = 0.73f;
        ParameterVector[7] = 1.0f;
        UnpackParameterVector();
        PackParameterVector();
      }
      SolventConditions.VbarRho = 0.73f;
      SolventConditions.GasConstantRT = 2.436e10f;
      std::vector<bool> species(ParameterCount + 1, false);
      for (const MassOrDSlot& m : MassOrDSpeciesSlots(kind)) species[m.Slot] = true;
      const Slots masses = ParameterVector;
      Slots before = masses;
      for (const auto& step : {toD[road], toM[road]}) {
        step();
        ASSERT_EQ(ModelSelection.Kind, kind);
        const double rt = SolventConditions.GasConstantRT, vbarRho = SolventConditions.VbarRho;
        for (int slot = 1; slot <= ParameterCount; ++slot) {
          if (road == 1 && slot >= 13 && slot <= 15) continue;
          if (!species[slot]) {
            EXPECT_EQ(std::memcmp(&before[slot], &ParameterVector[slot], sizeof(float)), 0)
                << "slot " << slot << ": " << before[slot] << " -> " << ParameterVector[slot];
          }
        }
        for (const MassOrDSlot& m : MassOrDSpeciesSlots(kind)) {
          // Svedberg: D = s RT / (M (1 - vbar rho)) in 1e-7 cm^2/s, and M
          // from D alike.
          const double other = before[m.SSlot] * 1e-6 * rt / (before[m.Slot] * (1.0 - vbarRho));
          EXPECT_NEAR(ParameterVector[m.Slot], other, 1e-5 * other) << "slot " << m.Slot;
        }
        before = ParameterVector;
      }
      EXPECT_TRUE(FitControl.MassInsteadOfD);
      if (road == 0) {
        for (const MassOrDSlot& m : MassOrDSpeciesSlots(kind))
          EXPECT_NEAR(ParameterVector[m.Slot], masses[m.Slot], 1e-5f * masses[m.Slot]) << m.Slot;
      }
    }
  }
}

// A discrete model and a generation cancelled after its questions: the form
// it asked for, the meniscus and bottom it set for the dialog are all given
// back; a generation whose parameters were confirmed keeps them.
TEST_F(MassOrDSwitchTest, CancelledGenerationGivesTheFormAndCellBack) {
  SetUpKind(ModelKind::NonInteractingSpecies, true);
  ParameterVector[13] = 5.9f;
  ParameterVector[14] = 7.0f;
  UnpackParameterVector();
  const Slots values = ParameterVector;
  const FitControlRecord fit = FitControl;
  backend().ScriptBoxAnswer(platform::BoxAnswer::No);  // D and s
  for (const char* v : {"0.001", "50000"}) backend().ScriptEntry(std::string(v));
  backend().ScriptBoxAnswer(platform::BoxAnswer::No);
  for (const char* v : {"300", "50", "0.01"}) backend().ScriptEntry(std::string(v));
  backend().ScriptForm({}, false);
  CmSingle(window);
  EXPECT_EQ(LogLinesWith("Fit with M and s").size(), 1u);
  EXPECT_TRUE(FitControl.MassInsteadOfD);
  EXPECT_TRUE(window.Menu().IsChecked(217));
  EXPECT_EQ(std::memcmp(values.data(), ParameterVector.data(), sizeof values), 0);
  EXPECT_EQ(ModelParameters.Bottom, 7.0f);
  EXPECT_EQ(FitControl.MINMENISCUS, fit.MINMENISCUS);
  EXPECT_EQ(FitControl.MAXBOTTOM, fit.MAXBOTTOM);
}

// A model command that needs the form it does not have switches it as it
// enters its kind: a c(s) variant keeps its confidence level, vbar and
// grid; a light-scattering model still turns the species' D into radii.
TEST_F(MassOrDSwitchTest, ModelCommandsConvertOnlyTheSpeciesTheyCarry) {
  ScanDataSet.RadialResolution = 0.003f;
  SetUpKind(ModelKind::ContinuousCS, false);
  ParameterVector[2] = 0.95f;
  ParameterVector[3] = 0.73f;
  ParameterVector[4] = 0.3f;
  UnpackParameterVector();
  const Slots values = ParameterVector;
  window.OnCommand(595);  // c(s, f/f0)
  ASSERT_EQ(ModelSelection.Kind, ModelKind::CSFf0);
  EXPECT_TRUE(FitControl.MassInsteadOfD);
  for (int slot = 2; slot <= 4; ++slot)
    EXPECT_EQ(std::memcmp(&values[slot], &ParameterVector[slot], sizeof(float)), 0)
        << "slot " << slot << ": " << values[slot] << " -> " << ParameterVector[slot];

  // From 50 kDa at 4 S to the Stokes radius of its D.
  SetUpKind(ModelKind::NonInteractingSpecies, true);
  ParameterVector[1] = 50000.0f;
  ParameterVector[5] = 4.0f;
  UnpackParameterVector();
  SolventConditions.VbarRho = 0.73f;
  DlsDataMode = true;
  backend().ScriptEntry(std::string("0.01002"));  // the viscosity of water, in poise
  window.OnCommand(536);
  ASSERT_EQ(ModelSelection.Kind, ModelKind::DiscreteStokesRadii);
  EXPECT_FALSE(FitControl.MassInsteadOfD);
  // Without data the solvent is taken at 20 'C.
  EXPECT_EQ(LogLinesWith("assuming t = 20").size(), 1u);
  const double d = 4.0 * 1e-13 * SolventConditions.GasConstantRT / (50000.0 * (1.0 - 0.73));
  const double radius =
      DFromRadius(static_cast<float>(d), SolventConditions.BufferTemperature - 273.15f) * 1e9;
  EXPECT_NEAR(ParameterVector[1], radius, 1e-4 * radius);
}

}  // namespace
