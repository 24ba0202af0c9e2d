// The discrete species on the global arrays (a buffer mismatch, an
// experimental initial profile, a non-ideal first component) as a fit sees
// them: their model moves smoothly with s, D, the meniscus and the bottom
// (a fit that varies one of them by a small step must see the change of
// the model, not a change of the numerics), it is as accurate as its grid
// against an independent converged solution, and its numerical error is
// measured and refined away as on the solver objects.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engines/EngineRoadsFixture.h"
#include "models/FitDriver.h"
#include "data/DataSetServices.h"
#include "engines/GlobalLammSolver.h"
#include "models/GlobalArrayRoads.h"
#include "models/ModelErrorMeasure.h"
#include "state/SpeciesEngineParameters.h"
#include "support/ReferenceLamm.h"

// Inside the helpers' namespace, so that their names are found without
// opening them to the files compiled after this one.
namespace engine_roads_test {

namespace {

constexpr float kSmoothS = 4.5f;        // S
constexpr float kSmoothD = 5.5f;        // 1e-7 cm^2/s
constexpr float kSmoothLoading = 1.0f;  // OD
constexpr float kSmoothRpm = 60000.0f;

class GlobalRoadModelTest : public RoadsFixture {
 protected:
  void SetUp() override {
    RoadsFixture::SetUp();
    // Eight scans while the boundary crosses the cell.
    std::vector<TestScan> scans;
    for (int j = 1; j <= 8; ++j)
      scans.push_back({kMeniscus, kBottom, 0.01, 1200.0 * j, nullptr, 0});
    LoadTestScans(scans);
    for (int j = 1; j <= ScanDataSet.NFILES; ++j) {
      ScanHeader& h = ScanDataSet.ScanHeaders[j];
      h.Rpm = kSmoothRpm;
      h.Temperature = 20.0f;
      h.RecordedTime = h.Time;
      const double omega = kSmoothRpm * kPi / 30.0;
      h.Omega2t = static_cast<float>(omega * omega * h.Time);
      h.RampAcceleration = 1e6;
    }
    ScanDataSet.FitLeftLim = static_cast<float>(kMeniscus + 0.05);
    ScanDataSet.FitRightLim = static_cast<float>(kBottom - 0.05);
    LammSolverSettings = LammSolverSettingsRecord{};
    SetupCommonRadialGrid();
    CorrectionOptions.BufferMismatch = BufferMismatchSettingsRecord{};
  }
  void TearDown() override {
    ClearKind();
    RoadsFixture::TearDown();
  }

  // The converged solution of the cell's species at the scans' times and
  // radii, [scan - 1][point - 1].
  static std::vector<std::vector<double>> Truth() {
    std::vector<double> times;
    for (int j = 1; j <= ScanDataSet.NFILES; ++j) times.push_back(ScanDataSet.ScanHeaders[j].Time);
    std::vector<double> radii;
    for (int k = 1; k <= ScanDataSet.ScanPointCount[1]; ++k)
      radii.push_back(ScanDataSet.ScanRadius[1][k]);
    return reference_lamm::Signal({kMeniscus, kBottom, kSmoothRpm},
                                  {{kSmoothS * 1e-13, kSmoothD * 1e-7, kSmoothLoading}}, times,
                                  radii);
  }

  // The largest and the rms departure of the model from the truth over the
  // fitted radii, of the loading.
  static std::pair<double, double> ModelMinusTruth(const std::vector<std::vector<double>>& truth) {
    double largest = 0.0, sum = 0.0;
    int count = 0;
    for (int j = 1; j <= ScanDataSet.NFILES; ++j)
      for (int k = 1; k <= ScanDataSet.ScanPointCount[j]; ++k) {
        const double r = ScanDataSet.ScanRadius[j][k];
        if (r < ScanDataSet.FitLeftLim || r > ScanDataSet.FitRightLim) continue;
        const double e = ScanDataSet.ScanModel[j][k] - truth[j - 1][k - 1];
        largest = std::max(largest, std::fabs(e));
        sum += e * e;
        ++count;
      }
    return {largest / kSmoothLoading, std::sqrt(sum / count) / kSmoothLoading};
  }

  // One ideal species in the cell, then what the kind adds.
  static void SetKind(void (*set)()) {
    ClearKind();
    SetIdealComponent(kSmoothS, kSmoothD, kSmoothLoading);
    ModelParameters.Meniscus = static_cast<float>(kMeniscus);
    ModelParameters.Bottom = static_cast<float>(kBottom);
    set();
  }

  // What a kind sets, back to the fixture's start.
  static void ClearKind() {
    LammSolverSettings = LammSolverSettingsRecord{};
    ModelParameters = ModelParametersRecord{};
    CorrectionOptions.BufferMismatch = BufferMismatchSettingsRecord{};
    InitialDistribution = InitialDistributionRecord{};
    SpeciesEngineParameters = SpeciesEngineParametersRecord{};
    ModelSelection.LammGeometry = LammGeometryRecord{};
    InhomogeneousSolventOn = false;
    InhomogeneousSolventSettings = InhomogeneousSolventSettingsRecord{};
    ScanDataSet.RampRotorSpeed = false;
    for (int j = 1; j <= ScanDataSet.NFILES; ++j) {
      ScanDataSet.ScanHeaders[j].RampDuration = 0.0;
      ScanDataSet.ScanHeaders[j].RampAcceleration = 1e6;
    }
  }
};

struct Kind {
  const char* name;
  void (*set)();
  // The species' D rises with its concentration: the pile-up at the bottom
  // diffuses back into the data, and the bottom moves the model by its own
  // share (2.2e-5 of the loading a step here, on any grid).
  bool bottomInTheData = false;
  // The component whose s and D are stepped.
  int component = 1;
  // The first so many of s, D, the meniscus and the bottom are stepped:
  // the costly rows step those that reach their road's own numerics.
  int parameters = 4;
  // Where the species piles up to many times its loading within the data,
  // each step moves the pile by its own share: only the bend is held.
  bool pileInTheData = false;
};

// A buffer of a fifth of the macromolecule's signal: of 30 times it, the
// model's single-precision values would step by 2e-6 of the loading.
void SedimentingBuffer() {
  CorrectionOptions.BufferMismatch.On = true;
  CorrectionOptions.BufferMismatch.BufferSignal = 0.2 * kSmoothLoading;
  ModelParameters.ComponentOn[NCOMP] = 1;
}

void ExperimentalProfile() {
  ModelParameters.InitialConcentrationExperimental = true;
  ModelParameters.InitialConcentrationConstant = false;
  InitialDistribution.Radius.Resize(1, 141);
  InitialDistribution.Signal.Resize(1, 141);
  for (int k = 1; k <= 141; ++k) {
    const double r = kMeniscus - 0.05 + 0.01 * (k - 1);
    InitialDistribution.Radius[k] = static_cast<float>(r);
    InitialDistribution.Signal[k] = static_cast<float>(kSmoothLoading * (1.0 + 0.05 * (r - 6.5)));
  }
  InitialDistribution.Count = 141;
}

// ks and kd of 0.01 ml/mg, entered as decadic logarithms.
void NonidealFirst() {
  ModelParameters.FirstComponentNonideal = true;
  SpeciesEngineParameters.LogKs = -2.0f;
  SpeciesEngineParameters.LogKd = -2.0f;
}

// The rotor reaches its speed in 200 s, and the run models the ramp.
void AcceleratingRotor() {
  ScanDataSet.RampRotorSpeed = true;
  for (int j = 1; j <= ScanDataSet.NFILES; ++j) {
    ScanHeader& h = ScanDataSet.ScanHeaders[j];
    h.RampDuration = 200.0;
    h.RampAcceleration = kSmoothRpm / 200.0;
  }
}

void BufferWhileTheRotorAccelerates() {
  SedimentingBuffer();
  AcceleratingRotor();
}

void NonidealFirstWhileTheRotorAccelerates() {
  NonidealFirst();
  AcceleratingRotor();
}

// A zone loaded as a lamella of 0.05 cm: its species beside a non-ideal
// first component of a tenth of its loading (which takes the
// concentration-dependent engine) runs on the fixed grid chosen by hand in
// the zone's mode (the automatic choice takes the moving hat for it).
void ZoneBesideANonidealFirstComponent() {
  ModelSelection.Kind = ModelKind::ZoneIndependentSpecies;
  ModelParametersRecord& mp = ModelParameters;
  mp.LamellaWidth = 0.05f;
  mp.ComponentOn = {0, 1, 1, 0, 0};
  mp.Concentration = {0, 0.1f * kSmoothLoading, 10.0f * kSmoothLoading, 0, 0};
  mp.SedCoefficient = {0, 2.0f, kSmoothS, 0, 0};
  mp.MassOrD = {0, 8.0f, kSmoothD, 0, 0};
  NonidealFirst();
  LammSolverSettings.AutomaticAlgorithm = false;
  LammSolverSettings.MovingFrame = false;
  LammSolverSettings.FixedGrid = true;
}

// A compressible solvent: density and viscosity rise with the pressure
// towards the bottom.
void SolventGradient() {
  ExperimentalProfile();
  InhomogeneousSolventOn = true;
  InhomogeneousSolventSettings.CompressibleSolvent = true;
  InhomogeneousSolventSettings.SolventCompressibility = 4.6e-4;
}

// A compressible solvent of 0.4 times water's viscosity: the species
// sediments 2.5 times as fast as its own s says, and its steps must be
// planned for the s it has in the cell.
void ThinSolventGradient() {
  SolventGradient();
  InhomogeneousSolventSettings.RelativeViscosity = 0.4f;
}

// A co-solute (0.2 S, 3e-6 cm^2/s, 1.5 M) sediments and changes the
// solvent's gradient as the run goes on.
void SedimentingCosolute() {
  ExperimentalProfile();
  InhomogeneousSolventOn = true;
  InhomogeneousSolventSettings.SedimentingCosolute = true;
  InhomogeneousSolventSettings.CosoluteOn = true;
}

void LinearGeometry() {
  SedimentingBuffer();
  ModelSelection.Kind = ModelKind::LinearLammSpecies;
  ModelSelection.LammGeometry = LammGeometryRecord{};
  ModelSelection.LammGeometry.LinearLamm = true;
}

// The species moves by electrophoresis at 0.3 um/s (its s slot), and piles
// up at the cell's end to 17 times its loading within reach of the data.
void Electrophoresis() {
  ExperimentalProfile();
  ModelSelection.Kind = ModelKind::ElectrophoresisSpecies;
  ModelSelection.LammGeometry = LammGeometryRecord{};
  ModelSelection.LammGeometry.LinearForceElectrophoresis = true;
  ModelParameters.SedCoefficient[1] = 0.3f;
}

// "max dc/c" is then the step, in seconds.
void FixedStep() {
  SedimentingBuffer();
  LammSolverSettings.FixedTimeStep = true;
  LammSolverSettings.MaxChangePerStep = 2.0;
}

void MovingHatByHand() {
  SedimentingBuffer();
  LammSolverSettings.AutomaticAlgorithm = false;
  LammSolverSettings.MovingFrame = true;
  LammSolverSettings.FixedGrid = false;
}

void NonidealFirstOnTheMovingGrid() {
  NonidealFirst();
  LammSolverSettings.AutomaticAlgorithm = false;
  LammSolverSettings.MovingFrame = true;
  LammSolverSettings.FixedGrid = false;
}

// A step of a millionth of a value, in whole units of its last place, so
// that equal steps are equal to the bit.
float MillionthStep(float value) {
  const float unit = std::ldexp(1.0f, std::ilogb(value) - 23);
  return unit * std::round(1e-6f * value / unit);
}

// The largest change of any model value from a to b, of the loading.
double LargestChange(const std::vector<float>& a, const std::vector<float>& b) {
  EXPECT_EQ(a.size(), b.size());
  double largest = 0.0;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
    largest = std::max(largest, std::fabs(static_cast<double>(b[i]) - a[i]));
  return largest / kSmoothLoading;
}

// The largest departure of the model at the middle of three equal steps
// from the mean of its neighbours, of the loading: what the change of one
// step holds beyond its share of a smooth change.
double LargestBend(const std::vector<float>& a, const std::vector<float>& b,
                   const std::vector<float>& c) {
  double largest = 0.0;
  for (std::size_t i = 0; i < std::min({a.size(), b.size(), c.size()}); ++i)
    largest = std::max(largest, std::fabs(static_cast<double>(a[i]) - 2.0 * b[i] + c[i]));
  return largest / kSmoothLoading;
}

// s and D move the model by less than the bound; the meniscus moves every
// boundary with it, by some 6e-5 of the loading a step on any road, and is
// held to change in proportion to its step: at most the bound departs from
// that. The bottom is held to both where it lies beyond the data's reach.
TEST_F(GlobalRoadModelTest, AStepOfAMillionthMovesTheModelSmoothly) {
  const Kind kinds[] = {
      {"buffer mismatch", SedimentingBuffer},
      {"experimental initial profile", ExperimentalProfile},
      {"non-ideal first component", NonidealFirst, true},
      // Steered steps: 2.9e-4 to 4.9e-4 of the loading a step.
      {"buffer mismatch, accelerating rotor", BufferWhileTheRotorAccelerates},
      {"non-ideal first component, accelerating rotor", NonidealFirstWhileTheRotorAccelerates, true,
       1, 1},
      // Steered steps: 3.8e-5 to 7.8e-5 (bend 1.1e-4) of a band of 0.5.
      {"zone beside a non-ideal first component", ZoneBesideANonidealFirstComponent, false, 2, 2},
      // Steered steps: 1.8e-4 to 4.8e-4.
      {"experimental profile in a compressible solvent", SolventGradient},
      {"experimental profile, sedimenting co-solute", SedimentingCosolute, false, 1, 1},
      {"buffer mismatch, linear geometry", LinearGeometry},
      // Steered steps: a bend of 7.7e-4 of the loading along s.
      {"experimental profile, electrophoresis", Electrophoresis, true, 1, 4, true},
      // Steps that no comparison chooses.
      {"buffer mismatch, fixed step", FixedStep},
      {"buffer mismatch, moving hat", MovingHatByHand, false, 1, 1},
      {"non-ideal first component, moving grid", NonidealFirstOnTheMovingGrid, true, 1, 1},
  };
  struct Parameter {
    const char* name;
    float* (*value)(int component);
    bool bounded;  // the change itself is held to the bound
  };
  const Parameter parameters[] = {
      {"s", [](int i) { return &ModelParameters.SedCoefficient[i]; }, true},
      {"D", [](int i) { return &ModelParameters.MassOrD[i]; }, true},
      {"meniscus", [](int) { return &ModelParameters.Meniscus; }, false},
      {"bottom", [](int) { return &ModelParameters.Bottom; }, true},
  };
  const auto bounded = [](const Kind& kind, const Parameter& p) {
    return p.bounded && !kind.pileInTheData &&
           !(kind.bottomInTheData && std::string(p.name) == "bottom");
  };
  for (const Kind& kind : kinds) {
    for (int n = 0; n < kind.parameters; ++n) {
      const Parameter& p = parameters[n];
      SCOPED_TRACE(std::string(kind.name) + ", " + p.name);
      SetKind(kind.set);
      float* value = p.value(kind.component);
      const float start = *value, h = MillionthStep(start);
      // Two places 7e-6 apart, each stepped twice.
      for (int k = 0; k < 2; ++k) {
        const float base = start + 7.0f * h * static_cast<float>(k);
        std::vector<std::vector<float>> models;
        for (int step = 0; step < 3; ++step) {
          *value = base + h * static_cast<float>(step);
          models.push_back(Simulate());
        }
        *value = start;
        const double change = LargestChange(models[0], models[1]);
        const double bend = LargestBend(models[0], models[1], models[2]);
        if (bounded(kind, p)) {
          EXPECT_LT(change, 1e-5) << "at " << base;
        }
        EXPECT_LT(bend, 1e-5) << "at " << base;
      }
      EXPECT_TRUE(LogLinesWith("ERROR").empty());
      ClearKind();
    }
  }
}

// The kinds whose model is the macromolecule alone at a constant loading:
// a buffer of no signal, and a flat experimental profile.
void BufferOfNoSignal() {
  SedimentingBuffer();
  CorrectionOptions.BufferMismatch.BufferSignal = 0.0;
}

void FlatExperimentalProfile() {
  ExperimentalProfile();
  for (int k = 1; k <= InitialDistribution.Count; ++k)
    InitialDistribution.Signal[k] = kSmoothLoading;
}

const Kind kConstantLoadingKinds[] = {
    {"buffer of no signal", BufferOfNoSignal},
    {"flat experimental profile", FlatExperimentalProfile},
};

// The road's model against an independent converged solution of the cell
// (the non-ideal first component with ks and kd of 1e-10 ml/mg, none).
// With steps steered by the profile's changes the road erred by 1.04e-3 at
// most and 1.36e-4 in the rms (the non-ideal engine 1.12e-3 and 1.54e-4);
// with planned steps on the equal grid of the closed bottom by 1.01e-3 and
// 8.8e-5. Graded toward the bottom as the solver objects grade it, the
// ideal species err by 3.0e-4 and 7.0e-5, as on the solver objects, and
// the concentration-dependent engine by 8.0e-4 and 8.2e-5. Every error is
// largest next to the bottom.
TEST_F(GlobalRoadModelTest, TheRoadsModelIsAsAccurateAsTheGridAllows) {
  const std::vector<std::vector<double>> truth = Truth();
  struct Bounded {
    Kind kind;
    double largest, rms;
  };
  const Bounded kinds[] = {{kConstantLoadingKinds[0], 4.5e-4, 8e-5},
                           {kConstantLoadingKinds[1], 4.5e-4, 8e-5},
                           {{"non-ideal first component without non-ideality",
                             [] {
                               NonidealFirst();
                               SpeciesEngineParameters.LogKs = SpeciesEngineParameters.LogKd =
                                   -10.0f;
                             }},
                            1.05e-3,
                            1.0e-4}};
  for (const Bounded& bounded : kinds) {
    SCOPED_TRACE(bounded.kind.name);
    SetKind(bounded.kind.set);
    GlobalLammRun.SimTime = 0.0;
    Simulate();
    // An engine on the global arrays ran to the last scan.
    EXPECT_EQ(GlobalLammRun.SimTime, ScanDataSet.ScanHeaders[ScanDataSet.NFILES].Time);
    EXPECT_TRUE(LogLinesWith("ERROR").empty());
    const auto [largest, rms] = ModelMinusTruth(truth);
    EXPECT_LT(largest, bounded.largest);
    EXPECT_LT(rms, bounded.rms);
  }
}

// The variants whose steps were steered by the profile's changes take
// planned steps as accurate as the plain road's: the model against the
// same road's with steps four times as fine ("max dc/c" 0.25), of the
// model's largest value. Steered, the accelerating rotor, the solvent
// gradients and the linear geometry erred by 4.9e-4 to 8.7e-4 at most and
// 9.2e-5 to 1.8e-4 in the rms; planned steps as long for the zone's band
// as for a boundary by some 1.4e-4 in the rms.
TEST_F(GlobalRoadModelTest, PlannedStepsAreAsFineInTimeOnEveryVariant) {
  const Kind kinds[] = {
      {"buffer mismatch, accelerating rotor", BufferWhileTheRotorAccelerates},
      {"zone beside a non-ideal first component", ZoneBesideANonidealFirstComponent},
      {"experimental profile in a compressible solvent", SolventGradient},
      {"experimental profile in a thin compressible solvent", ThinSolventGradient},
      {"buffer mismatch, linear geometry", LinearGeometry},
      {"experimental profile, sedimenting co-solute", SedimentingCosolute},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    SetKind(kind.set);
    const std::vector<float> model = Simulate();
    LammSolverSettings.MaxChangePerStep = 0.25;
    const std::vector<float> finer = Simulate();
    const double top = std::fabs(*std::max_element(
        model.begin(), model.end(), [](float a, float b) { return std::fabs(a) < std::fabs(b); }));
    ASSERT_GT(top, 0.0);
    EXPECT_LT(LargestChange(model, finer) * kSmoothLoading / top, 4.5e-4);
    EXPECT_LT(RmsDifference(model, finer) / top, 9.5e-5);
    EXPECT_TRUE(LogLinesWith("ERROR").empty());
    ClearKind();
  }
}

// A large particle on an equal grid of the fixed-grid engine, as the
// road's retry runs it (without truncation): the grid cannot hold the layer
// at the bottom, and the values there go negative from the first steps.
// The run fails as blown up (the road then repeats it under the moving
// hat); one that went on would stop early in silence, its negative values
// taken for the boundary's depletion, and leave the scans empty.
TEST_F(GlobalRoadModelTest, ARunOnAGridTooCoarseForTheSpeciesReachesItsLastScanOrFails) {
  ModelParameters.Meniscus = static_cast<float>(kMeniscus);
  ModelParameters.Bottom = static_cast<float>(kBottom);
  LammSolverSettings.FixedGrid = true;
  LammSolverSettings.MovingFrame = false;
  LammSolverSettings.LammGridSize = 1000;
  LammSolverSettings.DynamicTruncation = false;
  ASSERT_TRUE(AllocSimulationArrays());
  GlobalLammArraysRecord& a = GlobalLammArrays;
  for (int i = 1; i <= a.LammAllocatedSize; ++i) a.LammConcentration[i] = kSmoothLoading;
  GlobalLammRunStateRecord& run = GlobalLammRun;
  run.SpeciesS = 100.0;
  run.SpeciesD = 2e-8;
  run.RunRpm = run.FinalRpm = kSmoothRpm;
  run.SimTime = 0.0;
  run.TimeStep = 1.0;
  run.IterationCount = 0;
  run.KeepRunning = 1;
  run.FirstSimulatedScan = run.NextScan = 1;
  run.NextScanTime = run.OutputTime = ScanDataSet.ScanHeaders[1].Time;
  run.OutputPending = 1;
  run.MaxRelativeChange = LammSolverSettings.MaxChangePerStep;
  run.RetryRun = true;
  PropagateGlobalLamm();
  const bool failed = run.DiscretizationError != 0 || run.TridiagError != 0;
  EXPECT_TRUE(failed || run.NextScan == ScanDataSet.NFILES)
      << "stopped at " << run.SimTime << " s before scan " << run.NextScan;
  run.RetryRun = false;
  FreeSimulationArrays();
}

// A Run on the road measures its model's numerical error as on the solver
// objects, and refines the model where the error exceeds a third of the
// noise: the refined model lies nearer the truth.
TEST_F(GlobalRoadModelTest, ARunMeasuresTheRoadsModelErrorAndRefinesIt) {
  const std::vector<std::vector<double>> truth = Truth();
  std::mt19937 random(11);
  std::normal_distribution<double> gauss(0.0, 1e-4);
  for (int j = 1; j <= ScanDataSet.NFILES; ++j)
    for (int k = 1; k <= ScanDataSet.ScanPointCount[j]; ++k)
      ScanDataSet.ScanSignal[j][k] = static_cast<float>(truth[j - 1][k - 1] + gauss(random));
  for (const Kind& kind : kConstantLoadingKinds) {
    SCOPED_TRACE(kind.name);
    SetKind(kind.set);
    FitOutcome = FitOutcomeRecord{};
    Simulate();
    const double before = ModelMinusTruth(truth).second;
    MeasureSimulatedModel(nullptr);
    const FitOutcomeRecord& o = FitOutcome;
    ASSERT_GE(o.ModelError, 0.0) << ModelErrorNote();
    EXPECT_NE(ModelErrorNote().find("measured"), std::string::npos);
    EXPECT_FALSE(o.Discretization.empty()) << ModelErrorNote();
    EXPECT_LT(ModelMinusTruth(truth).second, 0.7 * before);
    // The user's settings are in force again.
    EXPECT_EQ(LammSolverSettings.PointsPerSigma, LammSolverSettingsRecord{}.PointsPerSigma);
  }
}

// The rms of model minus data over the fitted points, in double precision
// (the rmsd's single-precision value steps by 1e-7 of itself), and how
// many points it holds.
std::pair<double, int> FittedRmsd() {
  const ScanDataSetRecord& d = ScanDataSet;
  double sum = 0.0;
  int n = 0;
  for (int j = 1; j <= d.NFILES; ++j)
    for (int k = std::max(d.ScanFirstFitIndex[j], 1); k <= d.ScanLastFitIndex[j]; ++k) {
      const double e = static_cast<double>(d.ScanModel[j][k]) - d.ScanSignal[j][k];
      sum += e * e;
      ++n;
    }
  return {n > 0 ? std::sqrt(sum / n) : 0.0, n};
}

// Levenberg-Marquardt and the Simplex fit s and D of the road's model to
// noisy data of the converged solution. Along s the rmsd around
// Levenberg-Marquardt's end is one valley (a model that jumps with s puts
// dips of its own into it, where fits end), with the end at its bottom;
// the Simplex, whose end is judged by its spread, ends in the same valley
// within the precision the data give s, no higher than that precision's
// rise of the rmsd.
TEST_F(GlobalRoadModelTest, FitsOnTheRoadEndAtOneMinimum) {
  const std::vector<std::vector<double>> truth = Truth();
  std::mt19937 random(17);
  std::normal_distribution<double> gauss(0.0, 3e-3);
  for (int j = 1; j <= ScanDataSet.NFILES; ++j)
    for (int k = 1; k <= ScanDataSet.ScanPointCount[j]; ++k)
      ScanDataSet.ScanSignal[j][k] = static_cast<float>(truth[j - 1][k - 1] + gauss(random));
  const auto fit = [](void (*set)(), OptimizerChoice optimizer) {
    SetKind(set);
    CorrectionOptions.BufferMismatch.BufferSignalFitted = false;
    ModelParametersRecord& mp = ModelParameters;
    mp.SedCoefficient[1] = 4.4f;
    mp.MassOrD[1] = 5.8f;
    mp.SedCoefficientFitted[1] = mp.MassOrDFitted[1] = 1;
    mp.ConcentrationFitted[1] = 0;
    FitControl.SaveBestParameters = false;
    DeriveFitModeFlags();
    PackParameterVector();
    FitOutcome = FitOutcomeRecord{};
    FitDriverSettings.OptimizerKind = optimizer;
    EXPECT_TRUE(FitDriver(nullptr));
    // The fit's end measured its model's error.
    EXPECT_GE(FitOutcome.ModelError, 0.0);
    SimulateModel(nullptr);
    return mp.SedCoefficient[1];
  };
  constexpr int kSide = 5;
  constexpr double kStep = 2e-5;  // S
  for (const Kind& kind : kConstantLoadingKinds) {
    SCOPED_TRACE(kind.name);
    const float lm = fit(kind.set, OptimizerChoice::LevenbergMarquardt);
    std::vector<double> rmsd;
    int points = 0;
    std::string along;
    for (int k = -kSide; k <= kSide; ++k) {
      ModelParameters.SedCoefficient[1] = static_cast<float>(lm + k * kStep);
      PackParameterVector();
      SimulateModel(nullptr);
      rmsd.push_back(FittedRmsd().first);
      points = FittedRmsd().second;
      char text[32];
      std::snprintf(text, sizeof text, " %+.2e", rmsd.back() - rmsd.front());
      along += text;
    }
    int turns = 0;
    for (std::size_t k = 2; k < rmsd.size(); ++k)
      turns += (rmsd[k] - rmsd[k - 1]) * (rmsd[k - 1] - rmsd[k - 2]) < 0.0 ? 1 : 0;
    EXPECT_LE(turns, 1) << "rmsd along s from " << lm - kSide * kStep << ":" << along;
    const auto lowest = std::min_element(rmsd.begin(), rmsd.end()) - rmsd.begin();
    EXPECT_LE(std::abs(lowest - kSide), 1) << along;
    // The precision of s: where the rmsd has risen by its share 1/(2n),
    // on the parabola through the samples at the end and at either side.
    const double bottom = rmsd[kSide];
    const double curvature =
        (rmsd.front() + rmsd.back() - 2.0 * bottom) / (2.0 * kSide * kStep * kSide * kStep);
    const double rise = bottom / (2.0 * points);
    ASSERT_GT(curvature, 0.0) << along;
    const double precision = std::sqrt(rise / curvature);
    const float simplex = fit(kind.set, OptimizerChoice::Simplex);
    EXPECT_NEAR(simplex, lm, precision);
    EXPECT_LT(FittedRmsd().first, bottom + rise);
  }
}

}  // namespace

}  // namespace engine_roads_test
