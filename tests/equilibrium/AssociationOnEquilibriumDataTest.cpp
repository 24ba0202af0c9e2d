// The association, reacting and concentration-dependent models have no
// form for sedimentation-equilibrium scans: their simulation runs the Lamm
// equation at the last scan's speed and says that it is not implemented
// for such data, so no point of a fit would have a model. A fit of one of
// them to equilibrium scans is refused before it starts, on every
// optimiser: one box that says why, no evaluation, nothing changed.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "engines/EngineRoadsFixture.h"
#include "equilibrium/EquilibriumScans.h"
#include "models/FitOutcomeChecks.h"
#include "models/FitRoads.h"
#include "models/SimulateModel.h"

namespace eqtest {

namespace {

// What a Run of such a model says on equilibrium scans.
const char* const kNoEquilibriumForm = "not implemented yet for sed eq data";

struct KindCase {
  const char* name;
  ModelKind kind;
};
void PrintTo(const KindCase& c, std::ostream* out) {
  *out << c.name;
}

class AssociationOnEquilibriumData : public engine_roads_test::RoadsFixture,
                                     public ::testing::WithParamInterface<KindCase> {
 protected:
  void SetUp() override {
    RoadsFixture::SetUp();
    FitDriverSettings = FitDriverSettingsRecord{};
    LoadRun({.rpms = {12000, 18000, 24000}, .species = {{60000.0, 0.6}}, .noise = 0.003});
  }
  void TearDown() override {
    FitDriverSettings = FitDriverSettingsRecord{};
    RoadsFixture::TearDown();
  }
};

// Slots 1-4 monomer D or the species' D, log10 K in slot 3; s in 5-8;
// loadings in 9-12: a model of every kind that reads them.
void SpeciesOfEveryKind() {
  ModelParametersRecord& mp = ModelParameters;
  mp.ComponentOn = {0, 1, 1, 1, 0};
  mp.MassOrD = {0, 6.0f, 0, 4.0f, 0};
  mp.SedCoefficient = {0, 4.0f, 6.0f, 0, 0};
  mp.Concentration = {0, 0.6f, 0.1f, 0.6f, 0};
  mp.MassOrDFitted = {0, 1, 0, 1, 0};
}

// The class from what the program says: every kind that a Run of the
// discrete models serves is simulated once on the equilibrium scans, and
// a fit is refused exactly for the kinds whose Run says that they have no
// form for such data.
TEST_F(AssociationOnEquilibriumData, FitRefusedExactlyWhereARunSaysTheModelHasNoEquilibriumForm) {
  int refused = 0;
  for (int k = 1; k <= ModelKindCount; ++k) {
    const auto kind = static_cast<ModelKind>(k);
    if (IsContinuousModel(kind) || IsVanHoldeWeischetFamily(kind) || IsEquilibriumModel(kind) ||
        IsDlsModel(kind))
      continue;
    SCOPED_TRACE("model kind " + std::to_string(k));
    ModelSelection.Kind = kind;
    SpeciesOfEveryKind();
    PackParameterVector();
    const std::size_t before = LogLinesWith(kNoEquilibriumForm).size();
    SimulateModel(nullptr);
    ComputationAbort = false;
    const bool warned = LogLinesWith(kNoEquilibriumForm).size() > before;
    const std::size_t afterRun = LogLinesWith("box [").size();
    EXPECT_EQ(!FitPreconditions(nullptr), warned);
    EXPECT_EQ(LogLinesWith("box [").size(), afterRun + (warned ? 1 : 0));
    refused += warned ? 1 : 0;
  }
  // The reacting system, four self-associations, two non-ideal species.
  EXPECT_EQ(refused, 7);
}

TEST_P(AssociationOnEquilibriumData, FitIsRefusedBeforeItsFirstEvaluation) {
  ModelSelection.Kind = GetParam().kind;
  SpeciesOfEveryKind();
  FitControl.SaveBestParameters = false;
  FitControl.AnnealSteps = 2;
  FitControl.AnnealIterations = 20;
  FitControl.AnnealStartTemperature = 2.0f;
  for (const FitRoad road : {FitRoad::Simplex, FitRoad::LevenbergMarquardt, FitRoad::Annealing,
                             FitRoad::AnnealingThenLM, FitRoad::AnnealingThenSimplex}) {
    SCOPED_TRACE(FitRoadName(road));
    PackParameterVector();
    const auto slots = ParameterVector;
    FitOutcome = FitOutcomeRecord{};
    FitControl.SimulationCount = 0;
    const std::size_t before = LogLinesWith("box [").size();
    ChooseFitRoad(road);
    EXPECT_FALSE(FitDriver(nullptr));
    const std::vector<std::string> boxes = LogLinesWith("box [");
    ASSERT_EQ(boxes.size(), before + 1) << FitOutcomeNote();
    EXPECT_NE(boxes.back().find("not implemented for equilibrium data"), std::string::npos)
        << boxes.back();
    EXPECT_EQ(FitControl.SimulationCount, 0);
    EXPECT_EQ(FitOutcome.FailedEvaluations, 0);
    EXPECT_EQ(ParameterVector, slots);
  }
}

INSTANTIATE_TEST_SUITE_P(
    EveryModelWithoutAnEquilibriumForm, AssociationOnEquilibriumData,
    ::testing::Values(KindCase{"MonomerDimer", ModelKind::MonomerDimer},
                      KindCase{"MonomerTrimer", ModelKind::MonomerTrimer},
                      KindCase{"SelfAssociation148", ModelKind::SelfAssociation148},
                      KindCase{"SelfAssociation124", ModelKind::SelfAssociation124},
                      KindCase{"ReactingABC", ModelKind::ReactingABC},
                      KindCase{"NonidealSingleSpecies", ModelKind::NonidealSingleSpecies},
                      KindCase{"HinderedSingleSpecies", ModelKind::HinderedSingleSpecies}),
    [](const ::testing::TestParamInfo<KindCase>& kind) { return std::string(kind.param.name); });

}  // namespace

}  // namespace eqtest
