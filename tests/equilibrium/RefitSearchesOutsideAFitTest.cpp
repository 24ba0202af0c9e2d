// The error projections and the rmsd maps refit the model at held values
// through the objective every fit uses, yet they are no fit: a point of a
// refit without a model, or a refit's simplex that used up its
// evaluations, is the search's own. The note of the last fit stays as that
// fit left it, on every projection and every map.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "equilibrium/EquilibriumKernels.h"
#include "equilibrium/EquilibriumScans.h"
#include "models/DetectionCorrections.h"
#include "models/ErrorProjections.h"
#include "models/FitDriver.h"
#include "models/FitOutcomeChecks.h"
#include "models/NelderMead.h"
#include "models/ParameterPacking.h"
#include "models/SimulationRoads.h"
#include "numerics/RandomNumbers.h"
#include "state/FitOutcome.h"
#include "ui/Boxes.h"

namespace eqtest::refit_searches {

namespace {

constexpr double kHeldMass = 60000.0;
const char* const kMassRefusal = "buoyant molar mass below what this kernel takes";

// The program's equilibrium kernel, refusing with a box every buoyant mass
// below that of the true species: the refits at masses held below it have
// no point with a model.
void KernelRefusingLowMasses(double Mb, double c0) {
  if (Mb < kHeldMass * (1.0 - kVbarRho)) {
    ErrorBox(kMassRefusal);
    return;
  }
  EqExponentialKernel(Mb, c0, KernelColumnTarget{}, CurrentFluorescenceDetection());
}

// Every road into the refit searches: the projections of s and M, the maps
// of s and M, of s1 and s2 and of lg K.
enum class Road { ProjectionS, ProjectionM, MapSM, MapS1S2, MapK };

struct RoadCase {
  const char* name;
  Road road;
};
void PrintTo(const RoadCase& c, std::ostream* out) {
  *out << c.name;
}

class RefitSearchesOutsideAFit : public ModelsTest, public ::testing::WithParamInterface<RoadCase> {
 protected:
  void SetUp() override {
    ModelsTest::SetUp();
    FitDriverSettings = FitDriverSettingsRecord{};
    SimulationRoads.EquilibriumExponential = KernelRefusingLowMasses;
    SeedClockRandomGenerators(5);
    LoadRun({.rpms = {12000, 18000, 24000},
             .species = {{kHeldMass, 0.6}},
             .step = 0.004,
             .noise = 0.003});
    DataFileLocation.TempParameterFilePath = scratch.File("~tmppars");
  }
  void TearDown() override {
    SimulationRoads = saved_;
    FitDriverSettings = FitDriverSettingsRecord{};
    ContourRefit = SimplexWithRestarts;
    ModelsTest::TearDown();
  }

  // The species at its true mass and a trace of a heavier one whose mass
  // floats, the loadings floated; or the monomer-dimer model for the maps
  // of s1 and s2 and of lg K.
  static void Model(Road road) {
    const bool association = road == Road::MapS1S2 || road == Road::MapK;
    SelectModelKind(association ? ModelKind::MonomerDimer : ModelKind::NonInteractingSpecies);
    ModelParametersRecord& mp = ModelParameters;
    mp.ComponentOn = {0, 1, association ? 0 : 1, 0, 0};
    mp.SedCoefficient = {0, 4.0f, 6.0f, 0, 0};
    mp.MassOrD = {0, static_cast<float>(kHeldMass), 90000.0f, 4.0f, 0};
    mp.MassOrDFitted = {0, 0, association ? 0 : 1, 0, 0};
    mp.Concentration = {0, 0.6f, 0.01f, 0, 0};
    mp.ConcentrationFitted = {0, 1, 1, 0, 0};
    FitControl.SaveBestParameters = false;
    // Refits settled at a few per cent: enough to walk the projection.
    FitControl.FitCycleTolerance = 0.05f;
    DeriveFitModeFlags();
    PackParameterVector();
  }

  // A fit's outcome as a fit leaves it: converged, one failed evaluation.
  static void LastFitOutcome() {
    FitOutcome = FitOutcomeRecord{};
    FitOutcome.FitRan = true;
    NoteFailedEvaluation("singular tridiagonal matrix!");
  }

  // The road's search, stepping from the true mass downwards into the
  // refused masses where it holds M.
  void Search(Road road) {
    const std::string path = scratch.File("map.dat");
    std::optional<float> lower, upper;
    switch (road) {
      case Road::ProjectionS:
        ErrorProjectionS(nullptr, 0.5f, 1.0f, lower, upper);
        break;
      case Road::ProjectionM:
        ErrorProjectionM(nullptr, 10000.0f, 0.0032f, lower, upper);
        break;
      case Road::MapSM:
        ContourMapSM(nullptr, path, 4.0f, 4.0f, 1.0f, 50000.0f, 60000.0f, 10000.0f, 0.0f, 4.0f,
                     60000.0f);
        break;
      case Road::MapS1S2:
        ContourMapS1S2(nullptr, path, 4.0f, 5.0f, 1.0f, 6.0f, 6.0f, 1.0f, 0.0f, 4.0f, 6.0f);
        break;
      case Road::MapK:
        ContourMapK(nullptr, path, 4.0f, 4.5f, 0.5f);
        break;
    }
  }

 private:
  SimulationRoadsRecord saved_ = SimulationRoads;
};

// Each road with a refit whose one point has no model and whose simplex
// used up its evaluations, as a refit's may.
TEST_P(RefitSearchesOutsideAFit, TheLastFitsNoteStaysAsThatFitLeftIt) {
  const Road road = GetParam().road;
  Model(road);
  // s enters no model of equilibrium scans: the projection of s is of
  // velocity data, which this refit never simulates.
  if (road == Road::ProjectionS) ScanDataSet.EquilibriumDataMode = false;
  int refits = 0;
  ContourRefit = [&refits](platform::WindowHandle) {
    ++refits;
    const FitObjective objective = [](float*) {
      ErrorBox(kMassRefusal);
      return 1.0f;
    };
    float point[2] = {0.0f, 1.0f};
    objective(point);
    FitOutcome.Converged = false;
    FitOutcome.NotConvergedReason = "a simplex run used up its evaluations";
    return 0.5f;
  };
  LastFitOutcome();
  const std::string note = FitOutcomeNote();
  const std::size_t boxes = LogLinesWith("box [").size();
  Search(road);
  EXPECT_GT(refits, 0);
  EXPECT_EQ(FitOutcomeNote(), note);
  EXPECT_EQ(FitOutcome.FailedEvaluations, 1);
  EXPECT_TRUE(FitOutcome.Converged);
  EXPECT_TRUE(FitOutcome.FitRan);
  EXPECT_EQ(LogLinesWith("box [").size(), boxes);
}

INSTANTIATE_TEST_SUITE_P(
    EveryRoad, RefitSearchesOutsideAFit,
    ::testing::Values(RoadCase{"ProjectionS", Road::ProjectionS},
                      RoadCase{"ProjectionM", Road::ProjectionM}, RoadCase{"MapSM", Road::MapSM},
                      RoadCase{"MapS1S2", Road::MapS1S2}, RoadCase{"MapK", Road::MapK}),
    [](const ::testing::TestParamInfo<RoadCase>& c) { return std::string(c.param.name); });

// The program's own refit (SimplexWithRestarts) on the map of s and M, with
// M held in the masses the kernel refuses: the refits count their failed
// points (seen while each lives), and the last fit's note is as that fit
// left it. The projections pass the same refit and the same frame.
class RealRefitsOutsideAFit : public RefitSearchesOutsideAFit {};

TEST_F(RealRefitsOutsideAFit, FailedPointsOfTheRefitsAreTheirOwn) {
  Model(Road::MapSM);
  int failed = 0;
  ContourRefit = [&failed](platform::WindowHandle window) {
    const float rmsd = SimplexWithRestarts(window);
    failed += FitOutcome.FailedEvaluations;
    return rmsd;
  };
  LastFitOutcome();
  const std::string note = FitOutcomeNote();
  Search(Road::MapSM);
  EXPECT_GT(failed, 0);
  EXPECT_EQ(FitOutcomeNote(), note);
  EXPECT_EQ(FitOutcome.FailedEvaluations, 1);
}

}  // namespace

}  // namespace eqtest::refit_searches
