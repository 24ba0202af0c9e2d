// "Fit M And s" changes the form in which masses are written, never the
// model: every model command that runs on loaded data, velocity or
// equilibrium, gives the same rmsd before the switch, after it and after
// switching back, and its parameter dialog names each value it reads as M
// or D in the form of the moment.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "app/WindowRunFixture.h"
#include "app/models/ModelCommands.h"
#include "data/LoadSteps.h"
#include "models/ErrorProjections.h"
#include "models/ParameterPacking.h"
#include "models/ParamsBox.h"

namespace {

constexpr int kFitMAndS = 217;
constexpr int kParameters = 212;

class MassOrDRunTest : public WindowRunTest {
 protected:
  // Two species (4 S and 7 S) in four velocity scans.
  void LoadVelocityData() { LoadVelocityScans(4, 101, 0.01, {{4.0, 6e-7, 0.6}, {7.0, 4e-7, 0.3}}); }

  // Three scans at rising speeds of one species of buoyant mass 13500 Da.
  void LoadEquilibriumData() {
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
  }

  // The species of the kind, distinct and in the form of the moment, and
  // small grids for the distributions, long steps for the reacting engine;
  // the cell as loaded.
  static void SetModelValues() {
    const ModelKind kind = ModelSelection.Kind;
    const float meniscus = ModelParameters.Meniscus, bottom = ModelParameters.Bottom;
    PackParameterVector();
    const std::vector<MassOrDSlot> species = MassOrDSpeciesSlots(kind);
    float n = 0.0f;
    // The first is the 4 S species of the data (60 kDa, D 6e-7 cm^2/s).
    for (const MassOrDSlot& m : species) {
      ParameterVector[m.SSlot] = 4.0f + 2.0f * n;
      ParameterVector[m.Slot] = FitControl.MassInsteadOfD ? 60000.0f + 20000.0f * n : 6.0f - n;
      n += 1.0f;
    }
    if (IsContinuousModel(kind)) {
      ParameterVector[9] = 12.0f;
      // The grid leaves the 4 S species to the discrete component.
      if (kind == ModelKind::CSWithOneDiscrete) ParameterVector[1] = 5.5f;
      if (kind == ModelKind::CSFf0 || kind == ModelKind::CSFf0OneDiscrete)
        ParameterVector[8] = 3.0f;
    } else {
      // Loadings of species 1 and 2 (of A and B; of the non-ideal species
      // with its log ks, at a signal of 1 per unit); the self-association at
      // log Ka 4.5.
      ModelParameters.ComponentOn = {0, 1, 1, 0, 0};
      ParameterVector[9] = 0.6f;
      ParameterVector[10] = 0.3f;
      ScanDataSet.SignalPerConcentration = 1.0f;
      if (kind == ModelKind::MonomerDimer || kind == ModelKind::MonomerTrimer) {
        ParameterVector[3] = 4.5f;
        ParameterVector[11] = 0.8f;
      }
    }
    // The reacting engine steps a fixed "max dc/c" in seconds: at its
    // default of 1 s a Run of the four scans takes 4,200 steps of the
    // coupled system (some 15 s in the sanitized build). Steps of 10 s give
    // the same rmsd to 3e-5 of it, while a D of A 5 % off in one form
    // moves it by 1.4e-2.
    if (kind == ModelKind::ReactingABC) LammSolverSettings.MaxChangePerStep = 10.0;
    ParameterVector[MeniscusSlot] = meniscus;
    ParameterVector[BottomSlot] = bottom;
    UnpackParameterVector();
    PackParameterVector();
  }

  // The label of the row of each value the kind reads as M or D names the
  // form of the moment ("M or D" names both).
  void ExpectLabelsInForm(ModelKind kind) {
    backend().ScriptForm({}, false);
    const std::size_t shown = backend().ShownForms().size();
    window.OnCommand(kParameters);
    const auto forms = backend().ShownForms();
    // The boundary analyses have no parameter dialog.
    if (forms.size() == shown) return;
    const auto& items = forms.back().items;
    const bool mass = FitControl.MassInsteadOfD;
    for (const MassOrDSlot& m : MassOrDSpeciesSlots(kind)) {
      const int edit = m.Slot <= 4 ? MassOrDId(m.Slot) : ConcentrationId(m.Slot - 8);
      for (const platform::FormItem& e : items) {
        if (e.id != edit || e.kind != platform::FormControl::Edit) continue;
        std::string label;
        for (const platform::FormItem& l : items)
          if (l.kind == platform::FormControl::Label && l.box == e.box && l.row == e.row &&
              l.column == 0)
            label = l.text;
        const bool both = label.find("M or D") != std::string::npos;
        const bool saysMass = label.find("(Da)") != std::string::npos;
        const bool saysD = label.find("1e-7 cm^2/s") != std::string::npos;
        EXPECT_TRUE(both || (mass ? saysMass && !saysD : saysD && !saysMass))
            << "slot " << m.Slot << " in the " << (mass ? "M" : "D") << " form: " << label;
      }
    }
  }

  // A model command on the loaded data: if it takes the data and computes an
  // rmsd, it gives it three times alike, switching between M and D in
  // between. Returns that rmsd, or a negative value when it ran none.
  float RunToggling(const ModelCommandEntry& e, const std::function<void()>& load) {
    SCOPED_TRACE(e.name);
    TearDown();
    SetUp();
    load();
    window.OnCommand(e.id);
    if (ModelSelection.Kind != e.kind) return -1.0f;
    SetModelValues();
    const bool massAtStart = FitControl.MassInsteadOfD;
    float rmsd[3] = {};
    for (int k = 0; k < 3; ++k) {
      if (k > 0) window.OnCommand(kFitMAndS);
      EXPECT_EQ(FitControl.MassInsteadOfD, massAtStart == (k % 2 == 0));
      ExpectLabelsInForm(e.kind);
      rmsd[k] = Run();
      EXPECT_EQ(ModelSelection.Kind, e.kind);
    }
    if (!(rmsd[0] > 0.0f) || !std::isfinite(rmsd[0])) return -1.0f;
    for (int k = 1; k < 3; ++k) EXPECT_NEAR(rmsd[k], rmsd[0], 1e-4 * rmsd[0]) << "run " << k;
    return rmsd[0];
  }

  // Every model command that modelsTheData accepts, as RunToggling runs it.
  // Returns the rmsd of each kind that ran.
  std::map<ModelKind, float> RunEveryKindToggling(
      const std::function<void()>& load, const std::function<bool(ModelKind)>& modelsTheData) {
    std::map<ModelKind, float> ran;
    for (const ModelCommandEntry& e : ModelCommandEntries()) {
      if (!modelsTheData(e.kind)) continue;
      const float rmsd = RunToggling(e, load);
      if (rmsd > 0.0f) ran[e.kind] = rmsd;
    }
    return ran;
  }
};

// One case per velocity model command (the buoyant-mass models describe
// equilibrium only), so that a sharded run spreads their fits over its
// shards.
std::vector<ModelCommandEntry> VelocityModelCommands() {
  std::vector<ModelCommandEntry> velocity;
  for (const ModelCommandEntry& e : ModelCommandEntries())
    if (!IsEquilibriumModel(e.kind)) velocity.push_back(e);
  return velocity;
}

class MassOrDVelocityRunTest : public MassOrDRunTest,
                               public testing::WithParamInterface<ModelCommandEntry> {};

// The kinds that read values as M or D, and distributions with a discrete
// species of their own: they run on the velocity data and describe them (a
// model of no signal leaves an rmsd of 0.76).
const ModelKind kDescribeTheVelocityData[] = {
    ModelKind::NonInteractingSpecies, ModelKind::MonomerDimer, ModelKind::SelfAssociation148,
    ModelKind::SelfAssociation124,    ModelKind::ReactingABC,  ModelKind::NonidealSingleSpecies,
    ModelKind::HinderedSingleSpecies, ModelKind::ContinuousCS, ModelKind::CSWithOneDiscrete,
    ModelKind::CSFf0OneDiscrete};

TEST_P(MassOrDVelocityRunTest, VelocityRunsGiveTheSameRmsdInEitherForm) {
  const ModelCommandEntry& e = GetParam();
  const float rmsd = RunToggling(e, [this] { LoadVelocityData(); });
  if (std::find(std::begin(kDescribeTheVelocityData), std::end(kDescribeTheVelocityData), e.kind) ==
      std::end(kDescribeTheVelocityData))
    return;
  EXPECT_GT(rmsd, 0.0f) << e.name << " ran no fit";
  EXPECT_LT(rmsd, 0.5f) << e.name;
}

TEST(MassOrDVelocityCommandsTest, EveryKindThatDescribesTheDataHasACommand) {
  const std::vector<ModelCommandEntry> velocity = VelocityModelCommands();
  for (const ModelKind kind : kDescribeTheVelocityData)
    EXPECT_TRUE(std::any_of(velocity.begin(), velocity.end(), [kind](const ModelCommandEntry& e) {
      return e.kind == kind;
    })) << static_cast<int>(kind);
}

INSTANTIATE_TEST_SUITE_P(EveryCommand, MassOrDVelocityRunTest,
                         testing::ValuesIn(VelocityModelCommands()),
                         [](const testing::TestParamInfo<ModelCommandEntry>& tested) {
                           std::string name = std::to_string(tested.index) + "_";
                           for (const char c : std::string(tested.param.name))
                             if (std::isalnum(static_cast<unsigned char>(c)) != 0) name += c;
                           return name;
                         });

TEST_F(MassOrDRunTest, EquilibriumRunsGiveTheSameRmsdInEitherForm) {
  // The discrete species and the buoyant-mass models describe equilibrium;
  // the others take the data only to simulate a velocity run of them.
  const std::map<ModelKind, float> ran = RunEveryKindToggling(
      [this] { LoadEquilibriumData(); },
      [](ModelKind kind) { return IsEquilibriumModel(kind) || HoldsSAndMOfSpeciesOne(kind); });
  for (const ModelKind kind : {ModelKind::NonInteractingSpecies, ModelKind::BuoyantMassEquilibrium,
                               ModelKind::BuoyantMassReactingAB}) {
    const auto it = ran.find(kind);
    ASSERT_NE(it, ran.end()) << static_cast<int>(kind);
    EXPECT_LT(it->second, 0.5f) << static_cast<int>(kind);
  }
}

}  // namespace
