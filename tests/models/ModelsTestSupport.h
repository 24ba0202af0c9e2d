#pragma once
// Helpers of the model tests: every test starts and ends with the records of
// the models, the global Lamm arrays and the data set at their defaults.

#include <cmath>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "state/ModelSelection.h"
#include "data/CommonRadialGrid.h"
#include "data/DataTestSupport.h"
#include "state/SolventConditions.h"
#include "models/FitDriver.h"
#include "models/FitResultDisplay.h"
#include "models/GlobalLammState.h"
#include "models/ParametersCommand.h"
#include "models/SimulationArrays.h"
#include "models/SimulationErrors.h"
#include "models/SpeciesModel.h"
#include "models/TempParameterFile.h"
#include "numerics/Hydrodynamics.h"
#include "state/ComputationAbort.h"
#include "state/DistributionSettingsRecords.h"
#include "state/FitControl.h"
#include "state/FitOutcome.h"
#include "state/LammSolverSettings.h"
#include "state/ModelParameters.h"
#include "state/ParameterVector.h"
#include "support/NoWindowModelLinks.h"
#include "support/ReferenceLamm.h"

inline void ResetModelRecords() {
  FreeSimulationArrays();
  FreeCosoluteArrays();
  GlobalLammArrays = GlobalLammArraysRecord{};
  GlobalLammRun = GlobalLammRunStateRecord{};
  MovingGridState = MovingGridStateRecord{};
  SpeciesSignals = SpeciesSignalsRecord{};
  TruncationOffForSpecies = false;
  LammSolverSettings = LammSolverSettingsRecord{};
  ModelParameters = ModelParametersRecord{};
  // The optimisers' slots and flags mirror the record above; a flag left
  // set (the bottom's, say) makes the next test's simulation treat that
  // parameter as fitted.
  ParameterVector.fill(0.0f);
  ParameterFitted.fill(0);
  // Packing a distribution model's vector copies its slots into these
  // settings: left behind, a later test's distribution model would start
  // from a zero grid.
  DistributionSettings = DistributionSettingsRecord{};
  ModelSelection = ModelSelectionRecord{};
  FitControl = FitControlRecord{};
  FitOutcome = FitOutcomeRecord{};
  SolventConditions = SolventConditionsRecord{};
  ComputationAbort = false;
  testsupport::InstallNoWindowModelLinks();
}

// Velocity scans from 6.0 to 7.0 cm (or to last) at radialStep, taken every
// timeStep seconds at rpm and 20 degrees C, with their w2t (no ramp to speak
// of), and R T of that temperature. The caller sets the fit limits and then
// the common radial grid.
inline void LoadVelocityTestScans(int count, double radialStep, double timeStep, float rpm,
                                  double last = 7.0) {
  std::vector<TestScan> scans;
  for (int j = 1; j <= count; ++j)
    scans.push_back({6.0, last, radialStep, timeStep * j, nullptr, 0});
  LoadTestScans(scans);
  const double omega = rpm * 3.14159265358979323846 / 30.0;
  for (int j = 1; j <= count; ++j) {
    ScanHeader& h = ScanDataSet.ScanHeaders[j];
    h.Rpm = rpm;
    h.Temperature = 20.0f;
    h.RecordedTime = h.Time;
    h.Omega2t = static_cast<float>(omega * omega * h.Time);
    h.RampAcceleration = 1e6f;
  }
  SolventConditions.GasConstantRT = static_cast<float>(8.31451e7 * 293.15);
}

// Velocity test scans (as loaded above) in a cell of 5.9 to 7.2 cm fitted
// from 6.0 to 7.0 cm (or to last), on their common radial grid, for
// non-interacting species given by s and M whose best parameters are not
// saved: the cell of the real fits.
inline void SetUpVelocityFitCell(int count, double radialStep, double timeStep, float rpm,
                                 double last = 7.0) {
  LoadVelocityTestScans(count, radialStep, timeStep, rpm, last);
  SelectModelKind(ModelKind::NonInteractingSpecies);
  FitControl.MassInsteadOfD = true;
  FitControl.SaveBestParameters = false;
  ModelParameters.Meniscus = 5.9f;
  ModelParameters.Bottom = 7.2f;
  ScanDataSet.FitLeftLim = 6.0f;
  ScanDataSet.FitRightLim = static_cast<float>(last);
  SetupCommonRadialGrid();
}

// The simulated model becomes the data, with seeded Gaussian noise of
// width sigma.
inline void DataFromModelWithNoise(unsigned seed, float sigma) {
  std::mt19937 random(seed);
  std::normal_distribution<float> gauss(0.0f, sigma);
  for (int j = 1; j <= ScanDataSet.NFILES; ++j)
    for (int k = 1; k <= ScanDataSet.ScanPointCount[j]; ++k)
      ScanDataSet.ScanSignal[j][k] = ScanDataSet.ScanModel[j][k] + gauss(random);
}

// The reference solver's signal of the species ([scan][point], from zero)
// at the loaded scans' times and the radii of the first, in a cell of 5.9 to
// 7.2 cm at rpm.
inline std::vector<std::vector<double>> ReferenceScans(
    const std::vector<reference_lamm::Species>& species, float rpm) {
  std::vector<double> times, radii;
  for (int j = 1; j <= ScanDataSet.NFILES; ++j) times.push_back(ScanDataSet.ScanHeaders[j].Time);
  for (int k = 1; k <= ScanDataSet.ScanPointCount[1]; ++k)
    radii.push_back(ScanDataSet.ScanRadius[1][k]);
  return reference_lamm::Signal({5.9, 7.2, rpm}, species, times, radii);
}

// The model's species for the reference solver: D from s and M at 20 C,
// the loadings as the model reads them (the first c the total, the others'
// fractions of it).
inline std::vector<reference_lamm::Species> ReferenceSpecies(
    const std::vector<ModelSpecies>& species) {
  std::vector<reference_lamm::Species> reference;
  const double total = species.front().c;
  double others = 0.0;
  for (std::size_t i = 1; i < species.size(); ++i) others += species[i].c;
  for (std::size_t i = 0; i < species.size(); ++i) {
    const ModelSpecies& v = species[i];
    reference.push_back({v.s * 1e-13, static_cast<double>(DFromMassAndS(v.M, v.s, 20.0f)),
                         i == 0 ? total * (1.0 - others) : total * v.c});
  }
  return reference;
}

// The data: signal(j, k) plus a TI offset (a function of radius), an RI
// offset (one per scan) and seeded Gaussian noise of width sigma.
template <class Signal>
void DataWithOffsetsAndNoise(const Signal& signal, unsigned seed, float sigma) {
  std::mt19937 random(seed);
  std::normal_distribution<float> noise(0.0f, sigma);
  for (int j = 1; j <= ScanDataSet.NFILES; ++j)
    for (int k = 1; k <= ScanDataSet.ScanPointCount[j]; ++k) {
      const float r = ScanDataSet.ScanRadius[j][k];
      ScanDataSet.ScanSignal[j][k] =
          signal(j, k) + 0.03f * std::sin(9.0f * r) + 0.02f * static_cast<float>(j) + noise(random);
    }
}

// The same on the reference solver's scans or on the simulated model.
inline void DataWithOffsetsAndNoise(const std::vector<std::vector<double>>& reference,
                                    unsigned seed, float sigma) {
  DataWithOffsetsAndNoise(
      [&reference](int j, int k) {
        return static_cast<float>(
            reference[static_cast<std::size_t>(j - 1)][static_cast<std::size_t>(k - 1)]);
      },
      seed, sigma);
}
inline void ModelWithOffsetsAndNoise(unsigned seed, float sigma) {
  DataWithOffsetsAndNoise([](int j, int k) { return ScanDataSet.ScanModel[j][k]; }, seed, sigma);
}

class ModelsTest : public DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    ResetModelRecords();
  }
  void TearDown() override {
    ResetModelRecords();
    DataTest::TearDown();
  }
};

// Rosenbrock's valley in x[1], x[2], the optimizers' classical test: minimum
// 0 at (1, 1) at the end of a long, curved, flat-bottomed valley.
inline float Rosenbrock(const float* x) {
  const double a = 1.0 - x[1], b = x[2] - double(x[1]) * x[1];
  return static_cast<float>(a * a + 100.0 * b * b);
}
