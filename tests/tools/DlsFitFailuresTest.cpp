// Discrete fits of light-scattering autocorrelations whose decay kernel
// refuses some points: every optimiser and their combinations show no box
// during the fit, take each refused point as a failed one, say how many
// there were once in the fit's note, and end at a point with a model.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "data/CommonRadialGrid.h"
#include "data/DataSetLinks.h"
#include "data/DlsLoading.h"
#include "models/FitDriver.h"
#include "models/FitOutcomeChecks.h"
#include "models/FitRoads.h"
#include "models/ModelsTestSupport.h"
#include "models/SimulationRoads.h"
#include "numerics/RandomNumbers.h"
#include "tools/DlsKernels.h"
#include "ui/Boxes.h"

namespace {

// D of the species, in the slot's unit of 1e-7 cm^2/s: a sphere of about
// 60 nm in water at 20 C.
constexpr float kTrueD = 0.357f;
constexpr double kNoise = 1e-3;
constexpr float kCelsius = 20.0f;
const char* const kRefusal = "diffusion coefficient below what this kernel takes";

// The program's decay kernel, refusing with a box (as a solver that cannot
// take a value does) every D below that of the species: the minimum lies at
// the edge of the refused range, so every optimiser meets the refusal as it
// closes in on it.
bool RefusingDecayKernel(double D, double amplitude, double mu2, double mu3, double) {
  if (D < kTrueD * 1e-7) {
    ErrorBox(kRefusal);
    return false;
  }
  DlsKernelInputs in;
  in.D = D;
  in.Amplitude = amplitude;
  in.MeanD = D;
  in.Mu2 = mu2;
  in.Mu3 = mu3;
  return DLSKernel(in);
}

class DlsFitFailures : public ModelsTest, public ::testing::WithParamInterface<FitRoad> {
 protected:
  void SetUp() override {
    ModelsTest::SetUp();
    FitDriverSettings = FitDriverSettingsRecord{};
    SimulationRoadsRecord& r = SimulationRoads;
    r.DlsDecay = RefusingDecayKernel;
    r.DataAreFieldAcf = [] { return true; };
    r.ConvertToFieldAcf = [](platform::WindowHandle) {};
    SeedClockRandomGenerators(5);
    LoadFieldAutocorrelation();
  }
  void TearDown() override {
    SimulationRoads = saved_;
    DlsDataMode = false;
    DlsRecords = OneBasedArray<DlsRecord>();
    FitDriverSettings = FitDriverSettingsRecord{};
    ModelsTest::TearDown();
  }

  // One measurement at 90 degrees and 632.8 nm in water, log10 lags from 1
  // microsecond to 1 s: 0.8 exp(-D q^2 tau) with seeded noise, fitted up to
  // 0.3 s, as a load of such a file leaves it.
  static void LoadFieldAutocorrelation() {
    LoadTestScans({{-6.0, 0.0, 0.05, 0.0, nullptr, 0.0f}});
    DlsRecords.Resize(1, 1);
    DlsRecord& record = DlsRecords[1];
    record.DlsSetting4 = 1.333f;
    record.DlsSetting6 = 90.0f;
    record.DlsSetting7 = 632.8e-9f;
    record.DlsTemperature = kCelsius;
    record.HoldsFieldAcf = true;
    DlsDataMode = true;
    SolventConditions.BufferTemperature = 273.15f + kCelsius;
    const double q = DlsScatteringVector(1.333f, 90.0f, 632.8e-9f) * 1e-2;  // 1/cm
    std::mt19937 random(7);
    std::normal_distribution<double> gauss(0.0, kNoise);
    ScanDataSetRecord& d = ScanDataSet;
    for (int k = 1; k <= d.ScanPointCount[1]; ++k) {
      const double tau = std::pow(10.0, static_cast<double>(d.ScanRadius[1][k]));
      d.ScanSignal[1][k] =
          static_cast<float>(0.8 * std::exp(-kTrueD * 1e-7 * q * q * tau) + gauss(random));
    }
    ModelParameters.Meniscus = -6.0f;
    ModelParameters.Bottom = 0.0f;
    d.FitLeftLim = -6.0f;
    d.FitRightLim = -0.5f;
    SetupCommonRadialGrid();
    SetFirstFitIndex();
    SetLastFitIndex();
  }

  // One species from twice its D, D and amplitude floated; annealing on a
  // short schedule.
  static bool Fit(FitRoad road) {
    ModelSelection.Kind = ModelKind::NonInteractingSpecies;
    FitControl.MassInsteadOfD = false;
    // s has no part in a correlation function: the one there stays.
    FloatOneSpeciesOnRoad(ModelParameters.SedCoefficient[1], 2.0f * kTrueD, 1.0f, road, 2, 60,
                          2.0f);
    return FitDriver(nullptr);
  }

 private:
  SimulationRoadsRecord saved_ = SimulationRoads;
};

TEST_P(DlsFitFailures, NoBoxDuringTheFitAndTheFailuresSaidOnce) {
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
  EXPECT_GE(ModelParameters.MassOrD[1], kTrueD);
  EXPECT_LT(FitControl.CurrentRmsd, static_cast<float>(1.5 * kNoise));
}

INSTANTIATE_TEST_SUITE_P(EveryOptimiser, DlsFitFailures, EveryFitRoad(), FitRoadCaseName);

// The program's decay kernel, refusing nothing.
bool PlainDecayKernel(double D, double amplitude, double mu2, double mu3, double) {
  DlsKernelInputs in;
  in.D = D;
  in.Amplitude = amplitude;
  in.MeanD = D;
  in.Mu2 = mu2;
  in.Mu3 = mu3;
  return DLSKernel(in);
}

class DlsAnnealLimits : public DlsFitFailures {};

// Annealing at temperature 5 from 140 times the species' D: its trial
// points went up to D 4.6e14 (1e-7 cm^2/s), where the correlation has
// decayed before the first lag and every D is the same model, and the fit
// ended there at 200 times the noise. Every D it computes a model of lies
// within those of particles in solution (at most 1e-4 cm^2/s), and it ends
// at the noise.
TEST_F(DlsAnnealLimits, EveryTrialPointStaysWithinTheLimits) {
  SimulationRoads.DlsDecay = PlainDecayKernel;
  ModelSelection.Kind = ModelKind::NonInteractingSpecies;
  FitControl.MassInsteadOfD = false;
  FloatOneSpeciesOnRoad(ModelParameters.SedCoefficient[1], 50.0f, 1.0f, FitRoad::Annealing, 3, 100,
                        5.0f);
  float most = 0.0f;
  // Each model the schedule computes (the end check after it takes steps
  // of its own).
  FitDisplayLinks.ShowEvaluationProgress = [&most](platform::WindowHandle, const std::string&,
                                                   const std::string&) {
    if (FitControl.FitRunning) most = std::max(most, std::fabs(ModelParameters.MassOrD[1]));
  };
  ASSERT_TRUE(FitDriver(nullptr));
  EXPECT_LE(most, 1000.0f);
  EXPECT_LT(FitControl.CurrentRmsd, static_cast<float>(1.5 * kNoise)) << FitOutcomeNote();
}

}  // namespace
