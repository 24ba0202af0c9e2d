// Discrete fits of sedimentation-equilibrium scans whose kernel refuses
// some points: every optimiser and their combinations show no box during
// the fit, take each refused point as a failed one, say how many there were
// once in the fit's note, and end at a point with a model.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "equilibrium/EquilibriumKernels.h"
#include "equilibrium/EquilibriumScans.h"
#include "models/DetectionCorrections.h"
#include "models/FitDriver.h"
#include "models/FitOutcomeChecks.h"
#include "models/FitRoads.h"
#include "models/SimulationRoads.h"
#include "numerics/RandomNumbers.h"
#include "ui/Boxes.h"

namespace eqtest {

namespace {

constexpr double kTrueMass = 60000.0;
constexpr double kNoise = 0.003;
const char* const kRefusal = "buoyant molar mass below what this kernel takes";

// The program's equilibrium kernel, refusing with a box (as a solver that
// cannot take a value does) every buoyant mass below that of the true
// species: the minimum lies at the edge of the refused range, so every
// optimiser meets the refusal as it closes in on it.
void RefusingEquilibriumKernel(double Mb, double c0) {
  if (Mb < kTrueMass * (1.0 - kVbarRho)) {
    ErrorBox(kRefusal);
    return;
  }
  EqExponentialKernel(Mb, c0, KernelColumnTarget{}, CurrentFluorescenceDetection());
}

class EquilibriumFitFailures : public ModelsTest, public ::testing::WithParamInterface<FitRoad> {
 protected:
  void SetUp() override {
    ModelsTest::SetUp();
    FitDriverSettings = FitDriverSettingsRecord{};
    SimulationRoads.EquilibriumExponential = RefusingEquilibriumKernel;
    SeedClockRandomGenerators(5);
    LoadRun({.rpms = {12000, 18000, 24000}, .species = {{kTrueMass, 0.6}}, .noise = kNoise});
  }
  void TearDown() override {
    SimulationRoads = saved_;
    FitDriverSettings = FitDriverSettingsRecord{};
    ModelsTest::TearDown();
  }

  // One species from 20 % above its mass, its mass and loading floated;
  // annealing on a short schedule.
  static bool Fit(FitRoad road) {
    FloatOneSpeciesOnRoad(4.0f, static_cast<float>(1.2 * kTrueMass), 0.5f, road, 2, 60, 2.0f);
    return FitDriver(nullptr);
  }

 private:
  SimulationRoadsRecord saved_ = SimulationRoads;
};

TEST_P(EquilibriumFitFailures, NoBoxDuringTheFitAndTheFailuresSaidOnce) {
  const std::size_t before = LogLinesWith("box [").size();
  ASSERT_TRUE(Fit(GetParam()));
  const std::vector<std::string> boxes = LogLinesWith("box [");
  EXPECT_EQ(boxes.size(), before) << boxes.size() - before << " boxes, the first "
                                  << (boxes.size() > before ? boxes[before] : "");
  EXPECT_GT(FitOutcome.FailedEvaluations, 0);
  const std::string note = FitOutcomeNote();
  EXPECT_EQ(TimesSaid(note, "failed (first: "), 1u) << note;
  EXPECT_NE(note.find(FailedEvaluationsWarning(FitOutcome.FailedEvaluations, kRefusal)),
            std::string::npos)
      << note;
  // The fit ends at a point the kernel took, fitting the data to their noise.
  EXPECT_GE(ModelParameters.MassOrD[1], static_cast<float>(kTrueMass));
  EXPECT_LT(FitControl.CurrentRmsd, static_cast<float>(1.5 * kNoise));
}

INSTANTIATE_TEST_SUITE_P(EveryOptimiser, EquilibriumFitFailures, EveryFitRoad(), FitRoadCaseName);

class EquilibriumAnnealLimits : public EquilibriumFitFailures {};

// The molar mass at which the species' concentration across the fitted
// radii of the slowest scan changes by e^88.7, the range of a float:
// beyond, it lies all at one end of them, and every mass is the same model.
double SeenMass() {
  const ScanDataSetRecord& d = ScanDataSet;
  double most = 0.0;
  for (int j = 1; j <= d.NFILES; ++j) {
    const double inner = d.ScanRadius[j][d.ScanFirstFitIndex[j]];
    const double outer = d.ScanRadius[j][d.ScanLastFitIndex[j]];
    const double omega = d.ScanHeaders[j].Rpm * 3.14159265358979 / 30.0;
    most = std::max(most, 88.72 * SolventConditions.GasConstantRT /
                              (0.5 * omega * omega * (outer * outer - inner * inner) *
                               (1.0 - SolventConditions.VbarRho)));
  }
  return most;
}

// Annealing at temperature 2 from ten times the species' mass, the
// refusing kernel replaced by the program's own: its trial points went to
// buoyant masses of 2e15 Da of either sign, where every mass is the same
// model, and the fit ended there at 90 times the noise. Every mass it
// computes a model of lies within what the fitted radii see, and it ends
// at the noise.
TEST_F(EquilibriumAnnealLimits, EveryTrialPointStaysWithinTheLimits) {
  SimulationRoads.EquilibriumExponential = [](double Mb, double c0) {
    EqExponentialKernel(Mb, c0, KernelColumnTarget{}, CurrentFluorescenceDetection());
  };
  FloatOneSpeciesOnRoad(4.0f, static_cast<float>(10.0 * kTrueMass), 0.5f, FitRoad::Annealing, 3,
                        100, 2.0f);
  double most = 0.0;
  // Each model the schedule computes (the end check after it takes steps
  // of its own).
  FitDisplayLinks.ShowEvaluationProgress = [&most](platform::WindowHandle, const std::string&,
                                                   const std::string&) {
    if (FitControl.FitRunning)
      most = std::max(most, std::fabs(static_cast<double>(ModelParameters.MassOrD[1])));
  };
  ASSERT_TRUE(FitDriver(nullptr));
  EXPECT_LE(most, SeenMass() * (1.0 + 1e-5));
  EXPECT_LT(FitControl.CurrentRmsd, static_cast<float>(1.5 * kNoise)) << FitOutcomeNote();
}

}  // namespace

}  // namespace eqtest
