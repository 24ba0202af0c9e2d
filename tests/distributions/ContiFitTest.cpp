// Fits of the nonlinear parameters of distribution models: the cycle end
// test, the clamps of the vector, and a c(s) fit of meniscus and f/f0 on
// data simulated with the Lamm solver at known values.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "data/DataSetServices.h"
#include "state/SolventConditions.h"
#include "state/DisplayState.h"
#include "distributions/ContiFit.h"
#include "distributions/ContiGrid.h"
#include "distributions/ContiRunFixture.h"
#include "distributions/RunContiSed.h"
#include "distributions/StoredDistribution.h"
#include "distributions/SyntheticVelocityData.h"
#include "support/RecordWatch.h"
#include "models/FitEndJudge.h"
#include "models/FitDriver.h"
#include "models/FitOutcomeChecks.h"
#include "models/FitRoads.h"
#include "models/FitResultDisplay.h"
#include "models/LevenbergMarquardt.h"
#include "models/ParameterPacking.h"
#include "models/TempParameterFile.h"
#include "state/ModelParameters.h"
#include "state/SpeciesEngineParameters.h"
#include "state/FitOutcome.h"
#include "numerics/Hydrodynamics.h"
#include "numerics/RandomNumbers.h"

namespace {

namespace sv = synthetic_velocity;

struct CycleCase {
  const char* name;
  float rmsd, previousRmsd;
  std::vector<float> previous, current;  // [0] unused
  bool converged;
};

class ContiCycleTest : public ::testing::TestWithParam<CycleCase> {};

TEST_P(ContiCycleTest, JudgesChangesByTheMagnitudeOfTheOldValue) {
  const CycleCase& c = GetParam();
  const int n = static_cast<int>(c.previous.size()) - 1;
  EXPECT_EQ(
      ContiCycleConverged(c.rmsd, c.previousRmsd, c.previous.data(), c.current.data(), n, 0.01f),
      c.converged);
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Cases, ContiCycleTest,
    ::testing::Values(
        CycleCase{"SmallChangesPass", 1.0f, 1.005f, {0, 5.8f, 1.2f}, {0, 5.81f, 1.205f}, true},
        CycleCase{"RmsdStillFalling", 0.9f, 1.0f, {0, 5.8f}, {0, 5.8f}, false},
        // log10 ks of -2 moving to +2 is a large change, not a pass.
        CycleCase{"NegativeValueMovingFarFails", 1.0f, 1.0f, {0, -2.0f}, {0, 2.0f}, false},
        CycleCase{"NegativeValueSteadyPasses", 1.0f, 1.0f, {0, -2.0f}, {0, -2.01f}, true},
        CycleCase{"ZeroStaysNearZero", 1.0f, 1.0f, {0, 0.0f}, {0, 0.005f}, true},
        CycleCase{"ZeroMovedAway", 1.0f, 1.0f, {0, 0.0f}, {0, 0.5f}, false},
        CycleCase{"PerfectFitTwiceConverges", 0.0f, 0.0f, {0, 5.8f}, {0, 5.8f}, true},
        CycleCase{"RmsdLeavingZeroDoesNot", 0.1f, 0.0f, {0, 5.8f}, {0, 5.8f}, false},
        CycleCase{"NaNValueNeverPasses", 1.0f, 1.0f, {0, 5.8f}, {0, kNaN}, false}),
    [](const ::testing::TestParamInfo<CycleCase>& p) { return std::string(p.param.name); });

// A cycle whose simplex did not move leaves the best vertex unchanged, which
// would pass the tolerance trivially: it only counts, and the fit ends once
// the best vertex has withstood three fresh simplexes in a row. A cycle that
// moved beyond the tolerance starts the count again.
TEST(ContiCycleEndTest, UnmovedCyclesAreNoEvidenceOfConvergence) {
  const float best[] = {0.0f, 1.19f, 5.90f};
  int stalled = 0;
  EXPECT_FALSE(ContiCycleEnds(false, stalled, 1.0f, 1.0f, best, best, 2, 0.01f));
  EXPECT_FALSE(ContiCycleEnds(false, stalled, 1.0f, 1.0f, best, best, 2, 0.01f));
  // A moved cycle that is still improving resets the count.
  const float further[] = {0.0f, 1.23f, 5.90f};
  EXPECT_FALSE(ContiCycleEnds(true, stalled, 0.98f, 1.0f, best, further, 2, 0.01f));
  EXPECT_EQ(stalled, 0);
  for (int k = 1; k < ContiStalledCyclesToConverge; ++k)
    EXPECT_FALSE(ContiCycleEnds(false, stalled, 0.98f, 0.98f, further, further, 2, 0.01f)) << k;
  EXPECT_TRUE(ContiCycleEnds(false, stalled, 0.98f, 0.98f, further, further, 2, 0.01f));
  // A moved cycle within the tolerance counts like an unmoved one: creeping
  // down a shallow valley is no convergence until fresh simplexes confirm it.
  stalled = 0;
  const float close[] = {0.0f, 1.231f, 5.901f};
  for (int k = 1; k < ContiStalledCyclesToConverge; ++k)
    EXPECT_FALSE(ContiCycleEnds(true, stalled, 0.979f, 0.98f, further, close, 2, 0.01f)) << k;
  EXPECT_TRUE(ContiCycleEnds(true, stalled, 0.979f, 0.98f, further, close, 2, 0.01f));
}

class ContiFitTest : public ContiRunTest {
 protected:
  void TearDown() override {
    ContiFitState = ContiFitStateRecord{};
    CorrectionOptions = CorrectionOptionsRecord{};
    SpeciesEngineParameters = SpeciesEngineParametersRecord{};
    FitDriverSettings = FitDriverSettingsRecord{};
    InhomogeneousSolventOn = false;
    ContiRunTest::TearDown();
  }

  static void SetModel(ModelKind kind, float ff0, float meniscus) {
    ModelSelection.Kind = kind;
    ParameterVector[1] = 1.0f;   // smin
    ParameterVector[2] = 0.68f;  // confidence level
    ParameterVector[3] = 0.73f;  // vbar
    ParameterVector[4] = 0.3f;
    ParameterVector[5] = 8.6f;   // smax: 5 S is a grid point
    ParameterVector[7] = 1.0f;   // density
    ParameterVector[9] = 20.0f;  // resolution
    ParameterVector[11] = ff0;
    ParameterVector[12] = 0.01002f;
    ParameterVector[13] = meniscus;
    ParameterVector[14] = 7.2f;
    UnpackParameterVector();
  }

  // Six scans of 100 radii of a 5 S species (meniscus 5.85 cm), their noise
  // made with seed, loaded; then the c(s) model at meniscus `start` with a
  // 10-point grid.
  void LoadSixScansOf5S(double noise, float start, unsigned seed = sv::Experiment{}.Seed) {
    sv::Experiment e = sv::SixScans();
    e.Seed = seed;
    e.NoiseSd = noise;
    SetModel(ModelKind::ContinuousCS, 1.2f, 5.85f);
    LoadExperiment(e, sv::MakeData(e, {{5.0, DFromMass(CalculateM(5.0f), 20.0f), 0.8}}));
    SetModel(ModelKind::ContinuousCS, 1.2f, start);
    ParameterVector[9] = 10.0f;
    UnpackParameterVector();
  }

  // The meniscus floats within 5.75 to 5.895 cm, the range of the fits of
  // these scans.
  static void FloatMeniscus() {
    ParameterFitted[MeniscusSlot] = 1;
    FitControl.MINMENISCUS = 5.75f;
    FitControl.MAXMENISCUS = 5.895f;
  }

  // The fit, with every regularised evaluation shown first to watch.
  bool FitWatchingEvaluations(const std::function<void()>& watch) {
    const auto saved = StoredDistributionServices.CalculateppAFit;
    StoredDistributionServices.CalculateppAFit = [&](platform::WindowHandle w) {
      watch();
      saved(w);
    };
    const bool fitted = FitContiModel(window_);
    StoredDistributionServices.CalculateppAFit = saved;
    return fitted;
  }

  static constexpr int kWindowStandIn = 0;
  const platform::WindowHandle window_ = &kWindowStandIn;
};

// The vector holds f/f0 before the meniscus; their spreads are those of a
// frictional ratio and a geometry item. Negative trial values of f/f0 and
// of the invariant D are raised to the small positive values of the
// packing (never 0), in the model, its parameter slot and the vector.
TEST_F(ContiFitTest, PacksInOrderAndClampsRatiosAndDPositive) {
  SetModel(ModelKind::ContinuousCS, 1.2f, 5.8f);
  DistributionSettings.FrictionalRatioFitted = 1;
  ParameterFitted[MeniscusSlot] = 1;
  float x[3] = {};
  ASSERT_EQ(PackContiParameters(2, x), 2);
  EXPECT_EQ(x[1], 1.2f);
  EXPECT_EQ(x[2], 5.8f);
  EXPECT_EQ(ContiSpreadFactor(1), 0.1f);
  EXPECT_EQ(ContiSpreadFactor(2), 0.01f);

  x[1] = -0.4f;
  UnpackContiParameters(x);
  EXPECT_EQ(DistributionSettings.StartingFrictionalRatio, 0.01f);
  EXPECT_EQ(ParameterVector[11], 0.01f);
  EXPECT_EQ(x[1], 0.01f);

  ModelSelection.Kind = ModelKind::CSInvariantD;
  DistributionSettings.FrictionalRatioFitted = 0;
  DistributionSettings.InvariantDFitted = 1;
  ParameterFitted[MeniscusSlot] = 0;
  ASSERT_EQ(PackContiParameters(0, nullptr), 1);
  float d[2] = {0.0f, -3.0f};
  UnpackContiParameters(d);
  EXPECT_EQ(DistributionSettings.InvariantD, 0.001f);
  EXPECT_EQ(d[1], 0.001f);
}

// The vbar of the inhomogeneous solvent floats first in the vector, as the
// apparent vbar while that is on, else as VBAR with its buoyancy term; a
// negative value becomes 0.01 when packed but 0 when unpacked.
TEST_F(ContiFitTest, FloatsTheVbarOfTheInhomogeneousSolvent) {
  SetModel(ModelKind::ContinuousCS, 1.2f, 5.8f);
  ParameterFitted[MeniscusSlot] = 1;
  FitDriverSettings.VbarFloating = true;
  ASSERT_EQ(PackContiParameters(0, nullptr), 1) << "only with the solvent model on";
  InhomogeneousSolventOn = true;

  FitDriverSettings.ApparentVbarOn = true;
  FitDriverSettings.ApparentVbar = -0.2f;
  float x[3] = {};
  ASSERT_EQ(PackContiParameters(2, x), 2);
  EXPECT_EQ(x[1], 0.01f);
  EXPECT_EQ(FitDriverSettings.ApparentVbar, 0.01f);
  EXPECT_EQ(x[2], 5.8f);
  x[1] = 0.71f;
  UnpackContiParameters(x);
  EXPECT_EQ(FitDriverSettings.ApparentVbar, 0.71f);
  EXPECT_EQ(SolventConditions.VBAR, 0.73f);

  FitDriverSettings.ApparentVbarOn = false;
  x[1] = 0.74f;
  UnpackContiParameters(x);
  EXPECT_EQ(SolventConditions.VBAR, 0.74f);
  EXPECT_NEAR(SolventConditions.VbarRho, 0.74f * 0.99823f, 1e-6f);
  x[1] = -0.3f;
  UnpackContiParameters(x);
  EXPECT_EQ(SolventConditions.VBAR, 0.0f);
  EXPECT_EQ(x[1], 0.0f);
}

// Asking which values a fit's end floats (what the end's discretisation is
// kept by) reads them where they stand: values the user typed outside what
// the optimisers start from (a negative f/f0 or apparent vbar, a buffer D
// below the least one packed) stay as typed, in the model and in the
// answer.
TEST_F(ContiFitTest, TheValuesAnEndIsKnownByAreReadNotClamped) {
  SetModel(ModelKind::ContinuousCS, -0.4f, 5.8f);
  ASSERT_EQ(DistributionSettings.StartingFrictionalRatio, -0.4f);
  DistributionSettings.FrictionalRatioFitted = 1;
  ParameterFitted[MeniscusSlot] = 1;
  InhomogeneousSolventOn = true;
  FitDriverSettings.VbarFloating = FitDriverSettings.ApparentVbarOn = true;
  FitDriverSettings.ApparentVbar = -0.2f;
  FitControl.MassInsteadOfD = false;
  BufferMismatchSettingsRecord& buffer = CorrectionOptions.BufferMismatch;
  buffer.On = buffer.BufferDOrMbFitted = true;
  buffer.BufferD = 0.001;
  const std::array<float, ParameterCount + 1> slots = ParameterVector;
  const DistributionSettingsRecord settings = DistributionSettings;

  EXPECT_EQ(ContiFloatedValues(), (std::vector<float>{0.0f, -0.2f, 30.0f, 0.001f, -0.4f, 5.8f}));
  EXPECT_EQ(FitDriverSettings.ApparentVbar, -0.2f);
  EXPECT_EQ(buffer.BufferD, 0.001);
  EXPECT_EQ(DistributionSettings.StartingFrictionalRatio, settings.StartingFrictionalRatio);
  EXPECT_EQ(ParameterVector, slots);
}

// The meniscus of a trial is held within the fit's meniscus range.
TEST_F(ContiFitTest, HoldsTheMeniscusWithinItsRange) {
  SetModel(ModelKind::ContinuousCS, 1.2f, 5.8f);
  ParameterFitted[MeniscusSlot] = 1;
  FitControl.MINMENISCUS = 5.7f;
  FitControl.MAXMENISCUS = 5.9f;
  for (const auto& [trial, held] : {std::pair{5.5f, 5.7f}, {6.1f, 5.9f}, {5.83f, 5.83f}}) {
    float x[2] = {0.0f, trial};
    UnpackContiParameters(x);
    EXPECT_EQ(ModelParameters.Meniscus, held) << trial;
    EXPECT_EQ(ParameterVector[MeniscusSlot], held) << trial;
  }
}

// The non-ideal c(s)'s log10 ks and kd are held within the range their
// entries take, in the engine's record, their slot and the point, and
// Levenberg-Marquardt steps within it: a trial at 1e9 was taken, and every
// model of it was no number. The hindered c(s) keeps magnitudes there,
// not logarithms: a reduced ks of 50 stays 50.
TEST_F(ContiFitTest, HoldsTheLogarithmsOfTheNonidealityWithinTheirRange) {
  SetModel(ModelKind::NonidealCS, 1.2f, 5.8f);
  SpeciesEngineParametersRecord& e = SpeciesEngineParameters;
  e.LogKsFitted = e.LogKdFitted = 1;
  const int n = PackContiParameters(0, nullptr);
  int ks = 0, kd = 0;
  for (int i = 1; i <= n; ++i) {
    if (ContiFitState.ItemAt[i] == ContiFitItem::FirstNonideality) ks = i;
    if (ContiFitState.ItemAt[i] == ContiFitItem::SecondNonideality) kd = i;
  }
  ASSERT_TRUE(ks > 0 && kd > 0) << n;
  std::vector<float> x(static_cast<std::size_t>(n) + 1, 0.0f);
  PackContiParameters(n, x.data());
  x[static_cast<std::size_t>(ks)] = 1e9f;
  x[static_cast<std::size_t>(kd)] = -101.0f;
  UnpackContiParameters(x.data());
  EXPECT_EQ(e.LogKs, 10.0f);
  EXPECT_EQ(e.LogKd, -100.0f);
  EXPECT_EQ(ParameterVector[20], 10.0f);
  EXPECT_EQ(ParameterVector[21], -100.0f);
  EXPECT_EQ(x[static_cast<std::size_t>(ks)], 10.0f);
  EXPECT_EQ(x[static_cast<std::size_t>(kd)], -100.0f);
  AllocMarquardtArrays(n);
  SetContiDerivativeSteps(n);
  EXPECT_EQ(MarquardtWork.LowerLimit[ks], -100.0);
  EXPECT_EQ(MarquardtWork.UpperLimit[ks], 10.0);
  EXPECT_EQ(MarquardtWork.UpperLimit[kd], 10.0);
  FreeMarquardtArrays();

  SetModel(ModelKind::HinderedCS, 1.2f, 5.8f);
  e.LogKsFitted = e.LogKdFitted = 1;
  ASSERT_EQ(PackContiParameters(n, x.data()), n);
  x[static_cast<std::size_t>(ks)] = 50.0f;
  UnpackContiParameters(x.data());
  EXPECT_EQ(e.LogKs, 50.0f);
}

// 12 scans of 150 radii of a 5 S species at meniscus 5.85 cm and f/f0 1.35;
// the simplex cycles, started at 5.88 cm and 1.2, find both, and the final
// evaluation stores a regularised distribution whose peak is at 5 S.
TEST_F(ContiFitTest, SimplexRecoversMeniscusAndFrictionalRatio) {
  sv::Experiment e;
  e.Meniscus = 5.85;
  e.Scans = 12;
  e.Points = 150;
  e.RadialStep = 0.008;
  e.FirstTime = 1500.0;
  e.Interval = 400.0;
  e.NoiseSd = 0.003;
  SetModel(ModelKind::ContinuousCS, 1.35f, 5.85f);
  const float M = CalculateM(5.0f);
  const sv::Data data = sv::MakeData(e, {{5.0, DFromMass(M, 20.0f), 0.8}});
  LoadExperiment(e, data);
  FitTimeAndRadialInvariantNoise();

  SetModel(ModelKind::ContinuousCS, 1.2f, 5.88f);
  DistributionSettings.FrictionalRatioFitted = 1;
  FloatMeniscus();
  ModelParameters.MeniscusFitted = 1;
  SeedClockRandomGenerators(11);

  ASSERT_TRUE(FitContiModel(window_));
  EXPECT_NEAR(ModelParameters.Meniscus, 5.85f, 0.003f);
  EXPECT_NEAR(DistributionSettings.StartingFrictionalRatio, 1.35f, 0.05f);
  EXPECT_NEAR(FitControl.CurrentRmsd, e.NoiseSd, 0.2 * e.NoiseSd);
  EXPECT_TRUE(DistributionRunFlags.FinalEvaluation);
  EXPECT_FALSE(FitControl.FitRunning);
}

// Three species of f/f0 1.25 with time- and radial-invariant offsets on a
// small, coarse fixture, fitted with the meniscus and f/f0 floating. The
// rmsd is shallow in f/f0 and has small local dips; from f/f0 1.6 this seed
// stopped the simplex cycles at 1.57 (the cycles crept by less than the
// cycle tolerance, and fresh simplexes of the first size stayed in a dip),
// while Levenberg-Marquardt from the true f/f0 ends at 1.35.
TEST_F(ContiFitTest, SimplexStartedFarFromTheFrictionalRatioReachesTheMarquardtFit) {
  sv::Experiment e;
  e.Meniscus = 5.85;
  e.Scans = 6;
  e.Points = 80;
  e.RadialStep = 0.015;
  e.FirstTime = 1500.0;
  e.Interval = 800.0;
  e.NoiseSd = 0.004;
  SetModel(ModelKind::ContinuousCS, 1.25f, 5.85f);
  std::vector<sv::Species> mixture;
  for (const auto& [s, c] : {std::pair{3.0, 0.5}, std::pair{5.5, 0.3}, std::pair{9.0, 0.15}})
    mixture.push_back({s, DFromMass(CalculateM(static_cast<float>(s)), 20.0f), c});
  LoadExperiment(e, sv::MakeData(e, mixture));
  FitTimeAndRadialInvariantNoise();
  FitControl.SaveBestParameters = false;

  struct Result {
    float ff0, rmsd;
  };
  const auto fitFrom = [&](float ff0, OptimizerChoice optimizer) {
    SetModel(ModelKind::ContinuousCS, ff0, 5.87f);
    ParameterVector[5] = 12.0f;  // smax above the fastest species
    ParameterVector[9] = 12.0f;  // resolution
    UnpackParameterVector();
    DistributionSettings.FrictionalRatioFitted = 1;
    FloatMeniscus();
    ModelParameters.MeniscusFitted = 1;
    FitDriverSettings.OptimizerKind = optimizer;
    SeedClockRandomGenerators(13);
    EXPECT_TRUE(FitContiModel(window_));
    return Result{DistributionSettings.StartingFrictionalRatio, FitControl.CurrentRmsd};
  };
  const Result marquardt = fitFrom(1.25f, OptimizerChoice::LevenbergMarquardt);
  const Result simplex = fitFrom(1.6f, OptimizerChoice::Simplex);
  EXPECT_NEAR(simplex.ff0, marquardt.ff0, 0.02f * marquardt.ff0);
  EXPECT_LT(simplex.rmsd, 1.005f * marquardt.rmsd);
}

// Seven scans of 93 points of three species at f/f0 1.25 with time- and
// radial-invariant offsets, fitted by Levenberg-Marquardt with the meniscus
// and f/f0 floating from starts far off in f/f0 (the seed of the noise is
// the parameter). The rmsd is shallow in f/f0 and uneven on the scale of
// the derivative steps: the search stopped where the damping had grown
// until its steps were below the step tolerance, or in a dip of that scale,
// and said it had converged. From every start the fit now ends where the
// fit from f/f0 1.25 ends, or says that it did not converge.
class SparseMarquardtTest : public ContiFitTest, public ::testing::WithParamInterface<unsigned> {
 protected:
  struct Result {
    float ff0, meniscus, rmsd;
    bool converged;
  };
  void LoadSparseRun(unsigned seed) {
    sv::Experiment e;
    e.Meniscus = 6.0;
    e.FirstRadius = 6.04;
    e.RadialStep = 0.012;
    e.Points = 93;
    e.Scans = 7;
    e.FirstTime = 900.0;
    e.Interval = 2000.0;
    e.NoiseSd = 0.005;
    e.Seed = seed;
    SetModel(ModelKind::ContinuousCS, 1.25f, 6.0f);
    std::vector<sv::Species> mixture;
    for (const auto& [s, c] : {std::pair{3.0, 0.5}, std::pair{5.5, 0.3}, std::pair{9.0, 0.15}})
      mixture.push_back({s, DFromMass(CalculateM(static_cast<float>(s)), 20.0f), c});
    LoadExperiment(e, sv::MakeData(e, mixture));
    FitTimeAndRadialInvariantNoise();
    FitControl.SaveBestParameters = false;
  }
  Result FitFrom(float ff0, OptimizerChoice optimizer) {
    SetModel(ModelKind::ContinuousCS, ff0, 6.01f);
    ParameterVector[1] = 0.5f;
    ParameterVector[5] = 15.0f;
    ParameterVector[9] = 100.0f;
    UnpackParameterVector();
    ScanDataSet.FitLeftLim = 6.05f;
    ScanDataSet.FitRightLim = 7.1f;
    SetFirstFitIndex();
    SetLastFitIndex();
    DistributionSettings.FrictionalRatioFitted = 1;
    ParameterFitted[MeniscusSlot] = 1;
    FitControl.MINMENISCUS = 5.98f;
    FitControl.MAXMENISCUS = 6.04f;
    ModelParameters.MeniscusFitted = 1;
    FitDriverSettings.OptimizerKind = optimizer;
    SeedClockRandomGenerators(13);
    EXPECT_TRUE(FitContiModel(window_));
    return {DistributionSettings.StartingFrictionalRatio, ModelParameters.Meniscus,
            FitControl.CurrentRmsd, FitOutcome.Converged};
  }
};

TEST_P(SparseMarquardtTest, FarStartsEndAtTheOptimumOrSaySo) {
  LoadSparseRun(GetParam());
  const Result near = FitFrom(1.25f, OptimizerChoice::LevenbergMarquardt);
  ASSERT_TRUE(near.converged);
  const Result far = FitFrom(2.0f, OptimizerChoice::LevenbergMarquardt);
  if (!far.converged) return;
  EXPECT_NEAR(far.ff0, near.ff0, 0.02f * near.ff0);
  EXPECT_LT(far.rmsd * far.rmsd, near.rmsd * near.rmsd * (1.0f + 2.0f / 630.0f));
}

INSTANTIATE_TEST_SUITE_P(Seeds, SparseMarquardtTest, ::testing::Values(3u));

// How a c(s) fit of the 5 S scans ends, floating the meniscus (and f/f0),
// and whether its end is a minimum: fitted again by Levenberg-Marquardt
// from there, chi-square falls by how many noise variances.
struct ContiVerdictCase {
  const char* name;
  OptimizerChoice kind;
  bool thenMarquardt, thenSimplex;
  int steps, iterations;  // the annealing schedule
  bool floatFf0;
  float meniscus, ff0;  // the start
  unsigned seed;
  bool converged;  // what the end deserves
};
void PrintTo(const ContiVerdictCase& c, std::ostream* out) {
  *out << c.name;
}

class ContiFitVerdictTest : public ContiFitTest {
 protected:
  void Load(const ContiVerdictCase& c, double noise = 0.005,
            unsigned dataSeed = sv::Experiment{}.Seed) {
    LoadSixScansOf5S(noise, c.meniscus, dataSeed);
    FitTimeAndRadialInvariantNoise();
    FloatMeniscus();
    FitControl.SaveBestParameters = false;
    if (c.floatFf0) {
      ParameterVector[11] = c.ff0;
      UnpackParameterVector();
      DistributionSettings.FrictionalRatioFitted = 1;
    }
  }
  void Fit(const ContiVerdictCase& c, OptimizerChoice kind, unsigned seed) {
    FitControl.AnnealSteps = c.steps;
    FitControl.AnnealIterations = c.iterations;
    FitControl.AnnealThenLM = c.thenMarquardt;
    FitControl.AnnealThenSimplex = c.thenSimplex;
    FitDriverSettings.OptimizerKind = kind;
    SeedClockRandomGenerators(seed);
    ASSERT_TRUE(FitContiModel(window_));
  }
  // Chi-square gained by Levenberg-Marquardt from the present end, in noise
  // variances (the rmsd it ends at taken as the noise).
  double MarquardtGainFromHere() {
    const double before = FitControl.CurrentRmsd;
    FitDriverSettings.OptimizerKind = OptimizerChoice::LevenbergMarquardt;
    EXPECT_TRUE(FitContiModel(window_));
    const double after = FitControl.CurrentRmsd;
    const double points = FittedPointCount();
    return points * (before * before - after * after) / (after * after);
  }
};

// "Converged" only where the end is a minimum, for every optimiser: an
// annealing schedule too short to reach the minimum ended with a step from
// it gaining 12 % of the rmsd and was called converged; the searches that
// reach it are called so. Once its check found that point, the fit failed
// there, "NOT CONVERGED", beside a lower point it had evaluated; it now
// goes on from that point, judged in turn, and ends at the minimum.
class ContiFitEndTest : public ContiFitVerdictTest,
                        public ::testing::WithParamInterface<ContiVerdictCase> {};

TEST_P(ContiFitEndTest, SaysConvergedOnlyAtAMinimum) {
  const ContiVerdictCase& c = GetParam();
  Load(c);
  Fit(c, c.kind, c.seed);
  EXPECT_EQ(FitOutcome.Converged, c.converged) << FitOutcome.NotConvergedReason;
  EXPECT_EQ(FitOutcome.NotConvergedReason.empty(), c.converged);
  const double gain = MarquardtGainFromHere();
  if (c.converged)
    EXPECT_LT(gain, 2.0);
  else
    EXPECT_GT(gain, 2.0);
}

constexpr auto kAnneal = OptimizerChoice::SimulatedAnnealing;
INSTANTIATE_TEST_SUITE_P(
    Optimisers, ContiFitEndTest,
    ::testing::Values(ContiVerdictCase{"ShortAnnealingOfTheMeniscus", kAnneal, false, false, 3, 60,
                                       false, 5.88f, 1.2f, 2, true},
                      ContiVerdictCase{"ShortAnnealingOfMeniscusAndFf0", kAnneal, false, false, 2,
                                       4, true, 5.88f, 1.6f, 1, true},
                      ContiVerdictCase{"Simplex", OptimizerChoice::Simplex, false, false, 2, 4,
                                       true, 5.88f, 1.6f, 1, true},
                      ContiVerdictCase{"LevenbergMarquardt", OptimizerChoice::LevenbergMarquardt,
                                       false, false, 2, 4, true, 5.88f, 1.6f, 1, true},
                      ContiVerdictCase{"AnnealingThenMarquardt", kAnneal, true, false, 2, 4, true,
                                       5.88f, 1.6f, 1, true},
                      ContiVerdictCase{"AnnealingThenSimplex", kAnneal, false, true, 2, 4, true,
                                       5.88f, 1.6f, 1, true}),
    [](const ::testing::TestParamInfo<ContiVerdictCase>& p) { return std::string(p.param.name); });

// The simplex of f/f0 and the meniscus on the 5 S scans at noise 2e-3
// with c(s) cut off at 4.3 S, below the species: the fit ends far from its
// data (rmsd 6.7 times the noise), at a vertex whose meniscus lay beyond
// its limit, which the model holds at 5.895. Every difference of the
// meniscus there changed nothing, and the end was called converged where
// Levenberg-Marquardt from it went 7,049 noise variances lower (gains in
// variances of the noise put in, between the two fits' ends).
TEST_F(ContiFitVerdictTest, AFarEndIsConvergedOnlyWhereMarquardtFromItGainsNoMore) {
  constexpr double kNoise = 2e-3;
  const ContiVerdictCase c{
      "FarEnd", OptimizerChoice::Simplex, false, false, 2, 4, true, 5.86f, 1.6f, 1, true};
  Load(c, kNoise, 7);
  ParameterVector[5] = 4.3f;  // smax
  UnpackParameterVector();
  DistributionSettings.FrictionalRatioFitted = 1;
  Fit(c, c.kind, c.seed);
  const double end = FitControl.CurrentRmsd;
  ASSERT_GT(end, FarFromTheDataRmsd());
  const bool converged = FitOutcome.Converged;
  const std::string reason = FitOutcome.NotConvergedReason;
  Fit(c, OptimizerChoice::LevenbergMarquardt, c.seed);
  const double after = FitControl.CurrentRmsd;
  const double gain = FittedPointCount() * (end * end - after * after) / (kNoise * kNoise);
  if (converged)
    EXPECT_LT(gain, 2.0);
  else
    EXPECT_GT(gain, 2.0) << reason;
}

// Annealing alone of the meniscus (3 temperatures of 45 evaluations) on
// the scans with noise of 1e-3, over seeds of the noise: the schedule's
// end was called "converged" 2.8 and 3.9 noise variances above what
// Levenberg-Marquardt from it and the simplex after that reach (seeds 6
// and 34; 5 of 40 seeds above two), where the Gauss-Newton check of the
// end found no way down. The schedule's own last evaluations around its
// end show it. Seed 30 ended 2.3 variances above: the end's model was
// blind, and the Levenberg-Marquardt search it was handed to converged at
// that lower point, which was left because it gained less than two
// variances of the noise the check counts in (a third above the noise put
// in). Converged only within two variances of what a fit from the end
// reaches (gains in variances of the noise put in).
class ContiAnnealingSeedsTest : public ContiFitVerdictTest,
                                public ::testing::WithParamInterface<unsigned> {};

TEST_P(ContiAnnealingSeedsTest, ConvergedOnlyWithinTwoVariancesOfAFitFromTheEnd) {
  constexpr double kNoise = 1e-3;
  const ContiVerdictCase c{
      "AnnealingAlone", kAnneal, false, false, 3, 45, false, 5.88f, 1.2f, 1, true};
  Load(c, kNoise, GetParam());
  Fit(c, c.kind, c.seed);
  const bool converged = FitOutcome.Converged;
  const std::string reason = FitOutcome.NotConvergedReason;
  const double end = FitControl.CurrentRmsd;
  Fit(c, OptimizerChoice::LevenbergMarquardt, c.seed);
  const double marquardt = FitControl.CurrentRmsd;
  Fit(c, OptimizerChoice::Simplex, c.seed);
  const double lowest = std::min({end, marquardt, static_cast<double>(FitControl.CurrentRmsd)});
  const double points = FittedPointCount();
  const double gain = points * (end * end - lowest * lowest) / (kNoise * kNoise);
  if (converged)
    EXPECT_LT(gain, 2.0);
  else
    EXPECT_GT(gain, 1.0) << reason;
}

INSTANTIATE_TEST_SUITE_P(Seeds, ContiAnnealingSeedsTest, ::testing::Values(6u, 30u, 34u));

// Annealing alone of the meniscus whose end's way down has no model: from
// the schedule's last temperature on, every point below the best the
// earlier temperatures reached fails (as beyond a solver's reach), until a
// Levenberg-Marquardt search begins (its steps count from 0 again). The
// schedule ends at that best, and every way down its end's check tries
// fails. Such an end goes on by Levenberg-Marquardt, or the fit says "NOT
// CONVERGED"; never is it "converged" while a search from it goes lower.
TEST_F(ContiFitVerdictTest, AnAnnealingEndWhoseWayDownHasNoModelIsNoMinimum) {
  const ContiVerdictCase c{
      "AnnealingAlone", kAnneal, false, false, 2, 4, false, 5.88f, 1.2f, 1, true};
  Load(c);
  // The best of the earlier temperatures, and the lowest point a search
  // after the schedule evaluated (both unregularised, as every evaluation of
  // a search).
  float best = std::numeric_limits<float>::infinity(), searched = best;
  int highestStep = 0, failed = 0;
  bool searchBegun = false;
  const ContiKernelServicesRecord kept = ContiKernelServices;
  struct PutBack {
    const ContiKernelServicesRecord& kept;
    ~PutBack() { ContiKernelServices = kept; }
  } putBack{kept};
  ContiKernelServices.NonlinearDetectionRmsd = [&](float& rmsd) {
    rmsd = FitControl.CurrentRmsd;
    const int step = FitControl.OptimizerStep;
    searchBegun = searchBegun || step < highestStep;
    highestStep = std::max(highestStep, step);
    if (searchBegun) {
      searched = std::min(searched, rmsd);
      return true;
    }
    if (step < FitControl.AnnealSteps) {
      best = std::min(best, rmsd);
    } else if (rmsd < best) {
      rmsd = std::numeric_limits<float>::quiet_NaN();
      ++failed;
    }
    return true;
  };
  Fit(c, c.kind, c.seed);
  ASSERT_GT(failed, 0);
  const bool converged = FitOutcome.Converged;
  const std::string note = FitOutcomeNote();
  const double end = FitControl.CurrentRmsd;
  Fit(c, OptimizerChoice::LevenbergMarquardt, c.seed);
  const double lowest = FitControl.CurrentRmsd;
  const double points = FittedPointCount();
  const auto variances = [&](double rmsd) { return points * rmsd * rmsd / (0.005 * 0.005); };
  // The schedule ended where a search had a way down to take.
  ASSERT_GT(variances(best) - variances(searched), 6.0);
  // The ends as the fits report them, regularised.
  if (converged)
    EXPECT_LT(variances(end) - variances(lowest), 2.0) << note;
  else
    EXPECT_NE(note.find("NOT CONVERGED ("), std::string::npos) << note;
}

// An objective that falls again at every start of a Levenberg-Marquardt
// search (each start sees all its points lower by some 20 noise variances
// than the start before, for the row's first starts): the search an
// annealing end is handed to is started again from its own end while that
// gains, and a search still gaining after its last start says "NOT
// CONVERGED" with the gain it realised; one whose objective stands after
// its third start is converged there. A search begins at step 0.
struct FallingStartsRow {
  const char* name;
  int falls;  // the starts after which the objective stands
  bool converged;
};

class ContiFallingStartsTest : public ContiFitVerdictTest,
                               public ::testing::WithParamInterface<FallingStartsRow> {};

TEST_P(ContiFallingStartsTest, AHandedOverSearchGoesOnWhileAStartFromItsEndGains) {
  const ContiVerdictCase c{
      "AnnealingAlone", kAnneal, false, false, 2, 4, true, 5.88f, 1.6f, 1, true};
  Load(c);
  int starts = 0;
  const int falls = GetParam().falls;
  const double drop = 10.0 / FittedPointCount();
  const ContiKernelServicesRecord kept = ContiKernelServices;
  const auto keptLog = DebugLog;
  struct PutBack {
    const ContiKernelServicesRecord& kept;
    const decltype(DebugLog)& keptLog;
    ~PutBack() {
      ContiKernelServices = kept;
      DebugLog = keptLog;
    }
  } putBack{kept, keptLog};
  DebugLog = [&starts](platform::WindowHandle, const std::string& text) {
    if (text == "\nEntering Contimlmin" && FitControl.OptimizerStep == 0) ++starts;
  };
  ContiKernelServices.NonlinearDetectionRmsd = [&](float& rmsd) {
    rmsd = static_cast<float>(FitControl.CurrentRmsd * (1.0 - drop * std::min(starts, falls)));
    return true;
  };
  Fit(c, c.kind, c.seed);
  ASSERT_GT(starts, 0) << "the annealing end was handed over";
  EXPECT_EQ(FitOutcome.Converged, GetParam().converged) << FitOutcomeNote();
  if (!GetParam().converged) {
    EXPECT_EQ(
        FitOutcome.NotConvergedReason.rfind("a search from the end still lowers chi-square by", 0),
        0u)
        << FitOutcomeNote();
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, ContiFallingStartsTest,
                         ::testing::Values(FallingStartsRow{"FallingAtEveryStart", 1000, false},
                                           FallingStartsRow{"StandingAfterTheThirdStart", 3, true}),
                         [](const ::testing::TestParamInfo<FallingStartsRow>& p) {
                           return std::string(p.param.name);
                         });

// A converged end fitted again, as users do to confirm a fit, is the same
// result with the same words, by every optimiser; annealing alone from the
// minimum that Levenberg-Marquardt found too.
class ContiFitAgainTest : public ContiFitVerdictTest,
                          public ::testing::WithParamInterface<ContiVerdictCase> {};

TEST_P(ContiFitAgainTest, AConvergedEndFittedAgainKeepsItsWords) {
  const ContiVerdictCase& c = GetParam();
  Load(c);
  const bool annealingAlone = c.kind == kAnneal && !c.thenMarquardt && !c.thenSimplex;
  Fit(c, annealingAlone ? OptimizerChoice::LevenbergMarquardt : c.kind, c.seed);
  ASSERT_TRUE(FitOutcome.Converged) << FitOutcome.NotConvergedReason;
  const FitOutcomeRecord first = FitOutcome;
  const float meniscus = ModelParameters.Meniscus, rmsd = FitControl.CurrentRmsd;
  const float ff0 = DistributionSettings.StartingFrictionalRatio;

  Fit(c, c.kind, c.seed + 1);
  EXPECT_TRUE(FitOutcome.Converged) << FitOutcome.NotConvergedReason;
  EXPECT_EQ(FitOutcome.Warnings, first.Warnings);
  EXPECT_NEAR(ModelParameters.Meniscus, meniscus, 1e-3f);
  EXPECT_NEAR(DistributionSettings.StartingFrictionalRatio, ff0, 0.01f * ff0);
  EXPECT_NEAR(FitControl.CurrentRmsd, rmsd, 2e-3f * rmsd);
}

INSTANTIATE_TEST_SUITE_P(
    Optimisers, ContiFitAgainTest,
    ::testing::Values(ContiVerdictCase{"AnnealingAlone", kAnneal, false, false, 2, 4, true, 5.85f,
                                       1.3f, 1, true},
                      ContiVerdictCase{"Simplex", OptimizerChoice::Simplex, false, false, 2, 4,
                                       true, 5.85f, 1.3f, 1, true},
                      ContiVerdictCase{"LevenbergMarquardt", OptimizerChoice::LevenbergMarquardt,
                                       false, false, 2, 4, true, 5.85f, 1.3f, 1, true},
                      ContiVerdictCase{"AnnealingThenSimplex", kAnneal, false, true, 2, 4, true,
                                       5.85f, 1.3f, 1, true}),
    [](const ::testing::TestParamInfo<ContiVerdictCase>& p) { return std::string(p.param.name); });

// What the data leave open is judged at the end of every road a
// distribution fit takes, as at a discrete fit's end: scans that end at
// 7.05 cm do not see a bottom floated within 7.20-7.30 cm, whose standard
// error exceeds that range, while they place the meniscus. Every road
// ended with nothing said of the bottom but, where it ended at a limit,
// "bottom at its upper limit".
class ContiUnseenBottomTest : public ContiFitTest, public ::testing::WithParamInterface<FitRoad> {
 protected:
  // Fits the scans with the bottom floated from start within 7.20-7.30 cm
  // on the road; what the note says of the bottom and of the meniscus.
  std::pair<bool, bool> BottomAndMeniscusNamed(float start, FitRoad road) {
    LoadSixScansOf5S(0.005, 5.87f);
    FitTimeAndRadialInvariantNoise();
    FloatMeniscus();
    ParameterVector[BottomSlot] = start;
    ParameterFitted[BottomSlot] = 1;
    UnpackParameterVector();
    FitControl.MINBOTTOM = 7.20f;
    FitControl.MAXBOTTOM = 7.30f;
    FitControl.SaveBestParameters = false;
    FitControl.AnnealSteps = 2;
    FitControl.AnnealIterations = 4;
    ChooseFitRoad(road);
    SeedClockRandomGenerators(1);
    EXPECT_TRUE(FitContiModel(window_));
    const std::string note = FitOutcomeNote();
    const auto open = [&](const std::string& value) {
      return note.find(value + " is not determined by the data") != std::string::npos ||
             note.find(value + " does not change the model") != std::string::npos;
    };
    return {open("bottom"), open("meniscus")};
  }
};

TEST_P(ContiUnseenBottomTest, EveryRoadNamesTheBottomTheDataDoNotSee) {
  const auto [bottom, meniscus] = BottomAndMeniscusNamed(7.25f, GetParam());
  EXPECT_TRUE(bottom) << FitOutcomeNote();
  EXPECT_FALSE(meniscus) << FitOutcomeNote();
}

INSTANTIATE_TEST_SUITE_P(EveryRoad, ContiUnseenBottomTest, EveryFitRoad(), FitRoadCaseName);

// Whether the model reads f/f0 is what moving it does to the fit's
// objective: ls-g*(s) holds no D, so a fit's end is measured along no line
// of f/f0 and no difference quotient or probe of the searches moves it
// (each would cost evaluations and find chi-square unmoved); c(s) reads it.
// Enumerated over every continuous kind that floats f/f0 on these scans: a
// value said unread where the model reads it would leave the searches
// blind along it.
TEST_F(ContiFitTest, FrictionalRatioIsReadWhereMovingItMovesTheObjective) {
  int unread = 0;
  for (int k = 1; k <= ModelKindCount; ++k) {
    const auto kind = static_cast<ModelKind>(k);
    if (!IsContinuousModel(kind) || IsVanHoldeWeischetFamily(kind)) continue;
    SCOPED_TRACE(k);
    LoadSixScansOf5S(0.005, 5.85f);
    ModelSelection.Kind = kind;
    ParameterFitted[11] = DistributionSettings.FrictionalRatioFitted = 1;
    FloatMeniscus();
    if (!ContiModelServesData(kind) || !MakeContiGrid()) continue;
    const int n = PackContiParameters(0, nullptr);
    std::vector<float> at(static_cast<std::size_t>(n) + 1);
    PackContiParameters(n, at.data());
    int ff0 = 0;
    for (int i = 1; i <= n; ++i)
      if (ContiFitState.ItemAt[i] == ContiFitItem::FrictionalRatio) ff0 = i;
    if (ff0 == 0) continue;
    const float start = ContiSimplexSim(at.data(), window_);
    at[static_cast<std::size_t>(ff0)] *= 1.3f;
    const bool moved = ContiSimplexSim(at.data(), window_) != start;
    if (!ContiModelReadsItem(ff0)) {
      ++unread;
      EXPECT_FALSE(moved);
    }
    if (kind == ModelKind::LsGStar || kind == ModelKind::ContinuousCS) {
      EXPECT_EQ(moved, kind == ModelKind::ContinuousCS);
    }
  }
  EXPECT_GE(unread, 1);
}

// With nothing floating, a fit is one regularised evaluation at the current
// values: the distribution stays that of a run (the fit's start builds the
// grid anew, which must not leave an empty result), for every optimiser.
TEST_F(ContiFitTest, FitWithNothingFloatingKeepsTheDistribution) {
  LoadSixScansOf5S(sv::Experiment{}.NoiseSd, 5.85f);
  ParameterFitted[MeniscusSlot] = 0;
  RunContiSed(window_);
  const float runRmsd = ScanRmsd();
  for (OptimizerChoice kind : {OptimizerChoice::Simplex, OptimizerChoice::LevenbergMarquardt}) {
    FitDriverSettings.OptimizerKind = kind;
    ASSERT_EQ(PackContiParameters(0, nullptr), 0);
    ASSERT_TRUE(FitContiModel(window_));
    const auto& c = DistributionResult.DistValues;
    const auto peak = std::max_element(c.begin() + 1, c.end());
    ASSERT_GT(*peak, 0.0f);
    EXPECT_NEAR(DistributionResult.DistSGrid[peak - c.begin()], 5.0f, 0.8f);
    EXPECT_NEAR(ScanRmsd(), runRmsd, 0.1f * runRmsd);
  }
}

// What a build of the normal equations eliminated describes that build
// alone. After a Run that fitted a baseline, with the baseline then switched
// off and set to 0, a Fit's start shows its fresh arrays before anything is
// built: the earlier build's data means must not become the model's
// baseline. The Fit keeps the 0 and fits as a Run at 0 does.
TEST_F(ContiFitTest, AFitAfterABaselineRunKeepsTheBaselineTheUserLeft) {
  sv::Experiment e;
  e.Scans = 3;
  e.Points = 60;
  e.RadialStep = 0.02;
  e.TIScale = e.RIScale = 0.0;
  SetModel(ModelKind::ContinuousCS, 1.2f, 5.8f);
  ParameterVector[9] = 10.0f;
  UnpackParameterVector();
  LoadExperiment(e, sv::MakeData(e, {{4.0, 6e-7, 0.5}}));
  ASSERT_EQ(RunContiSed(window_), ContiRunOutcome::Stored);
  const float plainRmsd = ScanRmsd();

  ModelParameters.SystematicNoiseOn = true;
  ASSERT_EQ(RunContiSed(window_), ContiRunOutcome::Stored);

  ModelParameters.SystematicNoiseOn = false;
  ModelParameters.Baseline = 0.0f;
  PackParameterVector();
  ASSERT_TRUE(FitContiModel(window_));
  EXPECT_EQ(ModelParameters.Baseline, 0.0f);
  EXPECT_EQ(ParameterVector[BaselineSlot], 0.0f);
  EXPECT_NEAR(ScanRmsd(), plainRmsd, 0.05f * plainRmsd);
}

// A short annealing of the meniscus alone, whose last simplex (four
// evaluations at temperature 0) does not hold the best point found while
// hot: the one regularised evaluation (and the storing after it) is made
// at the best point the fit reports, not at the lowest vertex of the last
// simplex.
TEST_F(ContiFitTest, AnnealingEvaluatesFinallyAtTheBestPointItReports) {
  LoadSixScansOf5S(sv::Experiment{}.NoiseSd, 5.87f);
  FloatMeniscus();
  FitControl.AnnealSteps = 2;
  FitControl.AnnealIterations = 4;
  FitControl.AnnealThenLM = false;
  FitControl.AnnealThenSimplex = false;
  FitDriverSettings.OptimizerKind = OptimizerChoice::SimulatedAnnealing;
  SeedClockRandomGenerators(1);

  std::vector<float> finalMenisci;
  const bool fitted = FitWatchingEvaluations([&] {
    if (DistributionRunFlags.FinalEvaluation) finalMenisci.push_back(ModelParameters.Meniscus);
  });

  ASSERT_TRUE(fitted);
  ASSERT_FALSE(finalMenisci.empty());
  for (float m : finalMenisci) EXPECT_EQ(m, ModelParameters.Meniscus);
  EXPECT_EQ(ParameterVector[MeniscusSlot], ModelParameters.Meniscus);
  EXPECT_NEAR(ModelParameters.Meniscus, 5.85f, 0.01f);
  EXPECT_EQ(FitControl.AnnealTemperature, FitControl.AnnealStartTemperature);
}

// Levenberg-Marquardt alone moves the meniscus from 5.87 cm to the 5.85 cm of
// the data, and its final evaluation regularises.
TEST_F(ContiFitTest, MarquardtRecoversTheMeniscus) {
  const double noise = 0.003;
  LoadSixScansOf5S(noise, 5.87f);
  FloatMeniscus();
  FitControl.SaveBestParameters = false;
  FitTimeAndRadialInvariantNoise();
  FitDriverSettings.OptimizerKind = OptimizerChoice::LevenbergMarquardt;

  ASSERT_TRUE(FitContiModel(window_));
  EXPECT_NEAR(ModelParameters.Meniscus, 5.85f, 0.003f);
  EXPECT_EQ(ParameterVector[MeniscusSlot], ModelParameters.Meniscus);
  EXPECT_TRUE(DistributionRunFlags.FinalEvaluation);
  EXPECT_NEAR(FitControl.CurrentRmsd, noise, 0.3 * noise);
}

// A distribution fit depends on its inputs, not on what ran before it: the
// same simplex fit of the meniscus from the same start evaluates the same
// points and ends at the same value, first and again after itself. Its
// simplexes were spread by draws from the program's one noise stream,
// which the fit before had moved on: the second fit evaluated another
// point from its first on and ended at 5.84758 cm, not 5.84781, after 42
// evaluations, not 36. Levenberg-Marquardt draws its simplexes the same
// way where its quotients disagree (a fit of meniscus and f/f0 from a
// simplex's end at noise 1e-4 took 393 evaluations instead of 361 after
// seven draws of other noise).
TEST_F(ContiFitTest, TheSameFitAfterAnotherEvaluatesTheSamePoints) {
  sv::Experiment e;
  e.Meniscus = 5.85;
  e.Scans = 2;
  e.Points = 30;
  e.RadialStep = 0.03;
  e.FirstTime = 1500.0;
  e.Interval = 1200.0;
  e.NoiseSd = 0.005;
  SetModel(ModelKind::ContinuousCS, 1.2f, 5.85f);
  LoadExperiment(e, sv::MakeData(e, {{5.0, DFromMass(CalculateM(5.0f), 20.0f), 0.8}}));
  ParameterVector[9] = 5.0f;
  UnpackParameterVector();
  FloatMeniscus();
  FitControl.SaveBestParameters = false;
  FitDriverSettings.OptimizerKind = OptimizerChoice::Simplex;
  std::vector<std::pair<float, float>> evaluated;
  const ContiKernelServicesRecord kept = ContiKernelServices;
  struct PutBack {
    const ContiKernelServicesRecord& kept;
    ~PutBack() { ContiKernelServices = kept; }
  } putBack{kept};
  ContiKernelServices.NonlinearDetectionRmsd = [&](float&) {
    evaluated.emplace_back(ModelParameters.Meniscus, FitControl.CurrentRmsd);
    return false;
  };
  const auto fitFrom = [&](float meniscus) {
    evaluated.clear();
    ParameterVector[MeniscusSlot] = meniscus;
    UnpackParameterVector();
    EXPECT_TRUE(FitContiModel(window_));
    return std::pair{evaluated, ModelParameters.Meniscus};
  };
  const auto first = fitFrom(5.87f);
  const auto again = fitFrom(5.87f);
  EXPECT_EQ(again.second, first.second);
  for (std::size_t k = 0; k < std::min(first.first.size(), again.first.size()); ++k)
    ASSERT_EQ(again.first[k], first.first[k]) << "evaluation " << k + 1;
  EXPECT_EQ(again.first.size(), first.first.size());
}

// The status lines of a running Levenberg-Marquardt distribution fit follow
// its steps where a person watches the window: whenever an evaluation of
// step M writes its step line (at y 30) and a quarter second has passed
// since the status block below (from y 70) was written (here always: the
// clock moves a second a read), the block was last written at step M - 1
// or later. It once kept the block of step 0 until the search's first small
// step.
TEST_F(ContiFitTest, MarquardtStatusLinesFollowTheSteps) {
  LoadSixScansOf5S(0.003, 5.87f);
  FloatMeniscus();
  FitControl.SaveBestParameters = false;
  FitTimeAndRadialInvariantNoise();
  FitDriverSettings.OptimizerKind = OptimizerChoice::LevenbergMarquardt;
  backend().ClearLog();
  backend().SetWindowsWatched(true);
  backend().SetClockStep(1000);
  const bool drawing = DrawingAllowed.exchange(true);
  const bool fitted = FitContiModel(window_);
  DrawingAllowed = drawing;
  backend().SetWindowsWatched(false);
  backend().SetClockStep(0);
  ASSERT_TRUE(fitted);

  auto stepOf = [](const std::string& line) {
    const std::size_t at = line.find("ML step #");
    return at == std::string::npos ? -1 : std::atoi(line.c_str() + at + 9);
  };
  int blockStep = -1, lagging = 0, lastStep = 0;
  for (const std::string& line : backend().Log()) {
    if (line.rfind("text (10,30) ", 0) == 0 && stepOf(line) >= 0) {
      lastStep = stepOf(line);
      if (blockStep < lastStep - 1) ++lagging;
    } else if (line.rfind("text (10,70) ", 0) == 0 && stepOf(line) >= 0) {
      blockStep = stepOf(line);
    }
  }
  ASSERT_GT(lastStep, 2) << "the fit should take a few steps";
  EXPECT_EQ(lagging, 0);
}

// A key press in the third evaluation: the later evaluations return 1e10
// without a run, the cycles stop, the interruption is passed on to the
// realtime update and serial fits, and the final evaluation still
// regularises at the best point so far.
TEST_F(ContiFitTest, InterruptedSimplexStillEndsWithAFinalEvaluation) {
  sv::Experiment e;
  e.Scans = 4;
  e.Points = 80;
  e.RadialStep = 0.015;
  SetModel(ModelKind::ContinuousCS, 1.2f, 5.8f);
  LoadExperiment(e, sv::MakeData(e, {{4.0, 6e-7, 0.5}}));
  ParameterVector[9] = 10.0f;
  UnpackParameterVector();
  ParameterFitted[MeniscusSlot] = 1;
  FitControl.MINMENISCUS = 5.7f;
  FitControl.MAXMENISCUS = 5.89f;
  SeedClockRandomGenerators(3);

  int runs = 0, finalRuns = 0;
  const bool fitted = FitWatchingEvaluations([&] {
    if (DistributionRunFlags.FinalEvaluation) {
      ++finalRuns;
    } else if (++runs == 3) {
      ComputationAbort = true;
    }
  });

  EXPECT_TRUE(fitted);
  EXPECT_EQ(runs, 3);
  EXPECT_GE(finalRuns, 1);
  EXPECT_TRUE(FitDriverSettings.SerialFitInterrupted);
  EXPECT_TRUE(FitDriverSettings.RealtimeUpdateInterrupted);
  EXPECT_FALSE(FitControl.FitAbort);
  EXPECT_FALSE(ComputationAbort);
  EXPECT_LT(FitControl.CurrentRmsd, 1.0f);
}

// Quitting the window during a fit interrupts it like a key press (the
// close waits in the queue and stops the fit at its next poll); the fit then
// ends, and what it leaves in "~tmppars" beside the data must be one
// consistent state: the final parameters, written as final, the ones the
// final evaluation used and the records hold, for the simplex and for
// Levenberg-Marquardt (whose accepted steps are saved on the way).
TEST_F(ContiFitTest, InterruptedFitLeavesTheFinalParametersInTheTempFile) {
  for (const OptimizerChoice kind :
       {OptimizerChoice::Simplex, OptimizerChoice::LevenbergMarquardt}) {
    SCOPED_TRACE(kind == OptimizerChoice::Simplex ? "simplex" : "Marquardt");
    LoadSixScansOf5S(sv::Experiment{}.NoiseSd, 5.87f);
    FloatMeniscus();
    FitControl.SaveBestParameters = true;
    FitDriverSettings.OptimizerKind = kind;
    const std::string file = scratch.File("~tmppars");
    std::filesystem::remove(file);
    DataFileLocation.TempParameterFilePath = file;
    SeedClockRandomGenerators(5);

    int runs = 0;
    std::vector<float> finalMenisci;
    const bool fitted = FitWatchingEvaluations([&] {
      if (DistributionRunFlags.FinalEvaluation)
        finalMenisci.push_back(ModelParameters.Meniscus);
      else if (++runs == 4)
        ComputationAbort = true;
    });
    (void)fitted;

    std::ifstream in(file);
    std::vector<float> values;
    for (float v = 0.0f; in >> v;) values.push_back(v);
    ASSERT_GT(values.size(), 45u);
    EXPECT_EQ(values[0], 1.0f);  // written as final, not as a step on the way
    ASSERT_FALSE(finalMenisci.empty());
    EXPECT_NEAR(values[39], finalMenisci.back(), 1e-5f);
    EXPECT_NEAR(values[39], ModelParameters.Meniscus, 1e-5f);
    EXPECT_EQ(ParameterVector[MeniscusSlot], ModelParameters.Meniscus);
    EXPECT_LE(FitControl.MINMENISCUS, ModelParameters.Meniscus);
    EXPECT_GE(FitControl.MAXMENISCUS, ModelParameters.Meniscus);
    EXPECT_FALSE(ComputationAbort);
  }
}

// With nothing floating the distribution is stored after one evaluation.
TEST_F(ContiFitTest, NothingFloatingEvaluatesOnce) {
  sv::Experiment e;
  e.Scans = 3;
  e.Points = 60;
  e.RadialStep = 0.02;
  SetModel(ModelKind::ContinuousCS, 1.2f, 5.8f);
  ParameterVector[9] = 10.0f;
  UnpackParameterVector();
  LoadExperiment(e, sv::MakeData(e, {{4.0, 6e-7, 0.5}}));
  ASSERT_TRUE(FitContiModel(window_));
  EXPECT_EQ(FitControl.SimulationCount, 1);
  EXPECT_FALSE(FitControl.FitRunning);
}

// A fit whose user keeps the saved analysis (a time-dependent series turns
// its saving off) leaves it as it was, whichever road its end takes:
// annealing alone wrote over it.
TEST_F(ContiFitTest, AFitThatSavesNoAnalysisLeavesTheSavedOneAsItWas) {
  const std::string file = scratch.File("~tmppars");
  DataFileLocation.TempParameterFilePath = file;
  for (const bool floated : {false, true}) {
    SCOPED_TRACE(floated ? "annealing of the meniscus" : "nothing floated");
    LoadSixScansOf5S(sv::Experiment{}.NoiseSd, 5.87f);
    if (floated) FloatMeniscus();
    FitControl.SaveBestParameters = false;
    FitControl.AnnealSteps = 2;
    FitControl.AnnealIterations = 4;
    FitControl.AnnealThenLM = FitControl.AnnealThenSimplex = false;
    FitDriverSettings.OptimizerKind = OptimizerChoice::SimulatedAnnealing;
    SeedClockRandomGenerators(5);
    { std::ofstream(file) << "the analysis kept\n"; }
    ASSERT_TRUE(FitContiModel(window_));
    EXPECT_EQ(ReadWholeFile(file), "the analysis kept\n");
  }
}

struct StatusCase {
  const char* name;
  ModelKind kind;
  std::function<void()> settings;
  const char* line;  // expected text line at its position
};

class ContiStatusTest : public ContiFitTest, public ::testing::WithParamInterface<StatusCase> {};

// The status lines of the model and of the discrete species, buffer or
// fluorescence corrections, at their places in the window.
TEST_P(ContiStatusTest, DrawsTheLinesOfTheModel) {
  const StatusCase& c = GetParam();
  ModelSelection.Kind = c.kind;
  ModelParameters.Meniscus = 5.8f;
  ModelParameters.Bottom = 7.2f;
  DistributionSettings.StartingFrictionalRatio = 1.25f;
  if (c.settings) c.settings();
  const bool drawing = DrawingAllowed;
  DrawingAllowed = true;
  DisplayBestContiParams(window_);
  DrawingAllowed = drawing;
  EXPECT_EQ(LogLinesWith("(10,150) Meniscus = 5.800000").size(), 1u);
  EXPECT_EQ(LogLinesWith(c.line).size(), 1u) << c.line;
}

INSTANTIATE_TEST_SUITE_P(
    Models, ContiStatusTest,
    ::testing::Values(
        StatusCase{"CS", ModelKind::ContinuousCS, nullptr, "(10,110) frict ratio = 1.250000"},
        StatusCase{"Nonideal", ModelKind::NonidealCS,
                   [] {
                     SpeciesEngineParameters.LogKs = -2.0f;
                     SpeciesEngineParameters.LogKd = -3.0f;
                     DistributionSettings.DiscreteSpeciesS = 4.0f;
                     DistributionSettings.DiscreteSpeciesMass = 60000.0f;
                   },
                   "(10,170) discrete component s = 4.000, M = 60000.000, log(ks) = -2.000, "
                   "log(kD) = -3.000"},
        StatusCase{"InvariantD", ModelKind::CSInvariantD,
                   [] { DistributionSettings.InvariantD = 6.5f; }, "(10,110) D = 6.500000"},
        StatusCase{"Buffer", ModelKind::ContinuousCS,
                   [] {
                     auto& b = CorrectionOptions.BufferMismatch;
                     b.On = true;
                     b.BufferSignal = 0.25;
                     b.BufferD = b.BufferMb = b.BufferS = 0.0;
                     b.Sign = -1.0;
                     b.BufferSFitted = true;
                     b.BufferSignalFitted = false;
                     FitControl.MassInsteadOfD = false;
                   },
                   "(10,170) buffer: -0.250,D=0.00,s=0.0000(fl), Mb=0.0"},
        StatusCase{"Fluorescence", ModelKind::ContinuousCS,
                   [] {
                     auto& f = CorrectionOptions.Fluorescence;
                     f.DriftOn = f.LinearDriftOn = f.LinearDriftFitted = true;
                     f.LinearDrift = 0.02f;
                     f.ShadowOn = true;
                     f.ShadowRadius = 0.5f;
                   },
                   "(10,210)  - excit. cone = 0.5000 (fix) - drift = 2.000 %/h (floating)"},
        StatusCase{"VbarFix", ModelKind::ContinuousCS,
                   [] {
                     SolventConditions.VBAR = 0.73f;
                     FitDriverSettings.VbarFloating = true;  // solvent model off: fixed
                   },
                   "(10,190) vbar = 0.7300 (fix)"},
        StatusCase{"VbarFloating", ModelKind::ContinuousCS,
                   [] {
                     SolventConditions.VBAR = 0.73f;
                     FitDriverSettings.VbarFloating = InhomogeneousSolventOn = true;
                   },
                   "(10,190) vbar = 0.7300 (floating)"},
        StatusCase{"ApparentVbarFix", ModelKind::ContinuousCS,
                   [] {
                     SolventConditions.VBAR = 0.73f;
                     FitDriverSettings.ApparentVbarOn = true;
                     FitDriverSettings.ApparentVbar = 0.7f;
                   },
                   "(10,190) vbar = 0.7300 (fix), apparent vbar = 0.7000 (fix)"},
        StatusCase{"ApparentVbarFloating", ModelKind::ContinuousCS,
                   [] {
                     SolventConditions.VBAR = 0.73f;
                     FitDriverSettings.ApparentVbarOn = true;
                     FitDriverSettings.ApparentVbar = 0.7f;
                     FitDriverSettings.VbarFloating = InhomogeneousSolventOn = true;
                   },
                   "(10,190) vbar = 0.7300 (fix), apparent vbar = 0.7000 (floating)"}),
    [](const ::testing::TestParamInfo<StatusCase>& p) { return std::string(p.param.name); });

// The running fit's status and the result block after it describe a model
// in the same words: the status line 110 equals the block's line 90 where
// the model means the same in both, trailing blanks included.
TEST_F(ContiFitTest, StatusAndResultBlockDescribeTheModelAlike) {
  DistributionSettings.StartingFrictionalRatio = 1.25f;
  DistributionSettings.InvariantD = 6.5f;
  DistributionSettings.GeneralScalingLaw.ScalingKs = 0.01f;
  DistributionSettings.GeneralScalingLaw.ScalingExponent = 0.5f;
  SolventConditions.VBAR = 0.73f;
  SpeciesEngineParameters.LogKs = -2.0f;
  SpeciesEngineParameters.LogKd = -3.0f;
  for (ModelKind kind : {ModelKind::ContinuousCS, ModelKind::CSInvariantD, ModelKind::CMInvariantD,
                         ModelKind::CSBimodalFf0, ModelKind::CSGeneralScalingLaw,
                         ModelKind::CSWormlikeChain, ModelKind::CSFixFf0FloatingVbar}) {
    ModelSelection.Kind = kind;
    const std::string result = FitResultModelLines()[1];
    ASSERT_FALSE(result.empty()) << static_cast<int>(kind);
    backend().ClearLog();
    const bool drawing = DrawingAllowed;
    DrawingAllowed = true;
    DisplayBestContiParams(window_);
    DrawingAllowed = drawing;
    const auto shown = LogLinesWith("(10,110) ");
    ASSERT_EQ(shown.size(), 1u) << static_cast<int>(kind);
    EXPECT_EQ(shown[0].substr(shown[0].find("(10,110) ") + 9), result) << static_cast<int>(kind);
  }
}

// Refusals: no window, no scans (with the message of every fit).
// Without data the fit is refused, with or without a window (a batch run
// fits before its window exists).
TEST_F(ContiFitTest, RefusesWithoutData) {
  SetModel(ModelKind::ContinuousCS, 1.2f, 5.8f);
  EXPECT_FALSE(FitContiModel(nullptr));
  EXPECT_FALSE(FitContiModel(window_));
  EXPECT_EQ(FitControl.EvaluationCount, 0);
  EXPECT_EQ(LogLinesWith("load data first").size(), 2u);
}

// Fit limits left at 0 are moved into the cell, with a message each,
// before the fit goes on.
TEST_F(ContiFitTest, MovesUnsetFitLimitsToTheCell) {
  sv::Experiment e;
  e.Scans = 3;
  e.Points = 60;
  e.RadialStep = 0.02;
  SetModel(ModelKind::ContinuousCS, 1.2f, 5.8f);
  ParameterVector[9] = 10.0f;
  UnpackParameterVector();
  LoadExperiment(e, sv::MakeData(e, {{4.0, 6e-7, 0.5}}));
  ScanDataSet.FitLeftLim = ScanDataSet.FitRightLim = 0.0f;
  ASSERT_TRUE(FitContiModel(window_));
  // The limits then snap to the scans' radii inside the cell.
  EXPECT_GE(ScanDataSet.FitLeftLim, ModelParameters.Meniscus);
  EXPECT_LE(ScanDataSet.FitRightLim, ModelParameters.Bottom);
  EXPECT_LT(ScanDataSet.FitLeftLim, ScanDataSet.FitRightLim);
  EXPECT_EQ(LogLinesWith("setting left fit limit to meniscus").size(), 1u);
  EXPECT_EQ(LogLinesWith("setting right fit limit to bottom").size(), 1u);
}

// A distribution fit whose meniscus may move past the left fit limit, where
// the solver refuses the point (the fit limit outside the cell): annealing
// goes there (the simplex and Levenberg-Marquardt of a distribution stop at
// the limit of the fitted radii), alone and followed by either, for c(s) and
// for c(M), whose kernel is solved over a grid of masses. No box during the
// fit, each such point a failed one of the fit, their count said once in
// its note, and the end inside the limit.
enum class FollowedBy { Nothing, LevenbergMarquardt, Simplex };

struct FailingFitRow {
  const char* name;
  ModelKind kind;
  FollowedBy followedBy;
};

class ContiFitFailedEvaluationsTest : public ContiFitTest,
                                      public testing::WithParamInterface<FailingFitRow> {};

TEST_P(ContiFitFailedEvaluationsTest, NoBoxDuringTheFitAndTheFailuresSaidOnce) {
  const FailingFitRow& row = GetParam();
  sv::Experiment e = sv::SixScans();
  e.Meniscus = 5.895;
  SetModel(ModelKind::ContinuousCS, 1.2f, 5.895f);
  LoadExperiment(e, sv::MakeData(e, {{5.0, DFromMass(CalculateM(5.0f), 20.0f), 0.8}}));
  SetModel(row.kind, 1.2f, 5.88f);
  if (row.kind == ModelKind::ContinuousCM) {
    // Masses from 20 to 400 kDa around the species' 5 S at f/f0 1.2.
    ParameterVector[1] = 20000.0f;
    ParameterVector[5] = 400000.0f;
  }
  ParameterVector[9] = 10.0f;
  UnpackParameterVector();
  ParameterFitted[MeniscusSlot] = 1;
  FitControl.MINMENISCUS = 5.8f;
  FitControl.MAXMENISCUS = 5.99f;
  FitControl.SaveBestParameters = false;
  FitControl.AnnealSteps = 2;
  FitControl.AnnealIterations = 12;
  FitControl.AnnealThenLM = row.followedBy == FollowedBy::LevenbergMarquardt;
  FitControl.AnnealThenSimplex = row.followedBy == FollowedBy::Simplex;
  FitDriverSettings.OptimizerKind = OptimizerChoice::SimulatedAnnealing;
  SeedClockRandomGenerators(3);
  const std::size_t before = LogLinesWith("box [").size();
  ASSERT_TRUE(FitContiModel(window_));
  const std::vector<std::string> boxes = LogLinesWith("box [");
  EXPECT_EQ(boxes.size(), before) << boxes.size() - before << " boxes, the first "
                                  << (boxes.size() > before ? boxes[before] : "");
  EXPECT_GT(FitOutcome.FailedEvaluations, 0);
  std::string note;
  for (const std::string& w : FitOutcome.Warnings) note += w + "; ";
  EXPECT_NE(note.find(std::to_string(FitOutcome.FailedEvaluations) +
                      " evaluations failed (first: meniscus or bottom parameters in conflict "
                      "with fitting limits"),
            std::string::npos)
      << note;
  EXPECT_EQ(note.find("evaluations failed"), note.rfind("evaluations failed")) << note;
  EXPECT_LE(ModelParameters.Meniscus, 5.9f);
}

INSTANTIATE_TEST_SUITE_P(
    Annealing, ContiFitFailedEvaluationsTest,
    testing::Values(
        FailingFitRow{"CsAlone", ModelKind::ContinuousCS, FollowedBy::Nothing},
        FailingFitRow{"CsThenLM", ModelKind::ContinuousCS, FollowedBy::LevenbergMarquardt},
        FailingFitRow{"CsThenSimplex", ModelKind::ContinuousCS, FollowedBy::Simplex},
        FailingFitRow{"CmThenLM", ModelKind::ContinuousCM, FollowedBy::LevenbergMarquardt}),
    [](const testing::TestParamInfo<FailingFitRow>& row) { return std::string(row.param.name); });

}  // namespace

// Annealing of the meniscus and f/f0 at a high temperature from a start off
// both: its trial points left the values' limits (f/f0 from 0.01, where a
// negative trial is held, to 93, a rod 10^5 times as long as it is wide,
// and the meniscus beyond its range, held at its ends), and the fit ended at
// an rmsd 1.3 times the noise. Every model it computes keeps f/f0 within
// the frictional ratios of particles (1 to 50) and the meniscus within its
// range, and it ends at the noise.
TEST_F(ContiFitTest, AnnealingKeepsItsTrialPointsWithinTheLimits) {
  const double noise = 0.005;
  LoadSixScansOf5S(noise, 5.8f);
  FitTimeAndRadialInvariantNoise();
  FloatMeniscus();
  FitControl.SaveBestParameters = false;
  ParameterVector[11] = 2.0f;
  UnpackParameterVector();
  DistributionSettings.FrictionalRatioFitted = 1;
  FitControl.AnnealStartTemperature = 5.0f;
  FitControl.AnnealSteps = 3;
  FitControl.AnnealIterations = 100;
  FitControl.AnnealThenLM = false;
  FitControl.AnnealThenSimplex = false;
  FitDriverSettings.OptimizerKind = OptimizerChoice::SimulatedAnnealing;
  SeedClockRandomGenerators(1);
  float least = HUGE_VALF, most = -HUGE_VALF;
  int outsideMeniscusRange = 0;
  ASSERT_TRUE(FitWatchingEvaluations([&] {
    least = std::min(least, DistributionSettings.StartingFrictionalRatio);
    most = std::max(most, DistributionSettings.StartingFrictionalRatio);
    // The model holds the meniscus at the ends of its range; a search that
    // left it sat there.
    const float m = ModelParameters.Meniscus;
    if (!(m > FitControl.MINMENISCUS && m < FitControl.MAXMENISCUS)) ++outsideMeniscusRange;
  }));
  EXPECT_GE(least, 1.0f);
  EXPECT_LE(most, 50.0f);
  EXPECT_EQ(outsideMeniscusRange, 0);
  EXPECT_LT(FitControl.CurrentRmsd, 1.1 * noise) << FitOutcome.NotConvergedReason;
}

// Levenberg-Marquardt of f/f0 and the meniscus on the 5 S scans at noise
// 1e-4, which the model misses by ten times that: a one-sided difference
// quotient is off by half its width times the model's curvature, and
// against residuals that are no noise that error turned the gradient of
// chi-square. The fit ended "converged" where every damped step rose, 111
// noise variances (of the noise put in) above what the simplex reached from
// its end. With quotients across the point it still did so on a slightly
// finer discretisation (points per sigma 5.5 against the settings' 5): 14
// variances above, every Gauss-Newton model of the end mispredicting the
// way down. Per discretisation (points per sigma; 0: the settings').
class MarquardtAtLowNoiseTest : public ContiFitVerdictTest,
                                public ::testing::WithParamInterface<float> {};

TEST_P(MarquardtAtLowNoiseTest, ConvergedOnlyWhereTheSimplexGainsNoMore) {
  constexpr double kNoise = 1e-4;
  const ContiVerdictCase c{
      "LowNoise", OptimizerChoice::LevenbergMarquardt, false, false, 2, 4, true, 5.88f, 1.6f, 1,
      true};
  const LammSolverSettingsRecord user = LammSolverSettings;
  if (GetParam() > 0.0f) LammSolverSettings.PointsPerSigma = GetParam();
  Load(c, kNoise, 1);
  Fit(c, c.kind, c.seed);
  EXPECT_TRUE(FitOutcome.Converged) << FitOutcome.NotConvergedReason;
  const double end = FitControl.CurrentRmsd;
  Fit(c, OptimizerChoice::Simplex, c.seed);
  const double simplex = FitControl.CurrentRmsd;
  const double points = FittedPointCount();
  EXPECT_LT(points * (end * end - simplex * simplex) / (kNoise * kNoise), 2.0);
  LammSolverSettings = user;
}

INSTANTIATE_TEST_SUITE_P(Discretizations, MarquardtAtLowNoiseTest, ::testing::Values(0.0f, 5.5f),
                         [](const ::testing::TestParamInfo<float>& p) {
                           return p.param > 0.0f ? std::string("PointsPerSigma5_5")
                                                 : std::string("Settings");
                         });

// The same fit's cost. Its end's quotients disagree, the model's error
// leads to a refit on a finer discretisation, and that refit goes on from
// the end by the simplex, starting a few noise variances above it, its
// first fresh simplex after its run twice as wide as its start: 123
// evaluations. With that fresh simplex as wide as the start, 133.
// Searched again by Levenberg-Marquardt first, whose quotients disagreed
// there too, it took 230; with the simplex drawn as a fresh one (10 % of
// each value, a million noise variances above the end), 319; with the end
// checked by a search on the wider quotients and again with quotients
// across the point before that simplex, 163; with the simplex drawn from
// the curvature across the point, 179.
TEST_F(ContiFitVerdictTest, TheSimplexFromALowNoiseMarquardtEndStartsInItsValley) {
  constexpr double kNoise = 1e-4;
  const ContiVerdictCase c{
      "LowNoise", OptimizerChoice::LevenbergMarquardt, false, false, 2, 4, true, 5.88f, 1.6f, 1,
      true};
  Load(c, kNoise, 1);
  FitDriverSettings.OptimizerKind = c.kind;
  SeedClockRandomGenerators(c.seed);
  int evaluations = 0;
  ASSERT_TRUE(FitWatchingEvaluations([&] { ++evaluations; }));
  EXPECT_TRUE(FitOutcome.Converged) << FitOutcome.NotConvergedReason;
  EXPECT_FALSE(FitOutcome.Discretization.empty());
  EXPECT_LT(evaluations, 128);
}

// The spread of that simplex, per value: how far one standard deviation
// of the draw lifts chi-square along that value alone (the end's curvature
// per relative change, in noise variances), against a fresh simplex's
// spread and the value's float spacing.
struct EndSpreadRow {
  const char* name;
  ContiFitItem item;
  float value;
  double curvature;  // J'J per relative change of the value
  double noiseVariance;
  enum { FewVariances, Fresh, FloatSpacings } expected;
};
void PrintTo(const EndSpreadRow& row, std::ostream* out) {
  *out << row.name;
}

class ContiEndSpreadTest : public ::testing::TestWithParam<EndSpreadRow> {
 protected:
  testsupport::RecordsKept kept_;
};

TEST_P(ContiEndSpreadTest, LiesAFewNoiseVariancesAboveTheEnd) {
  const EndSpreadRow& row = GetParam();
  ContiFitState.ItemAt[1] = row.item;
  OneBasedMatrix<double> curvature(1, 1, 1, 1);
  curvature[1][1] = row.curvature;
  const float end[2] = {0.0f, row.value};
  const std::vector<float> spread = SpreadFromEndCurvature(curvature, row.noiseVariance, 1, end);
  ASSERT_EQ(spread.size(), 2u);
  const float sd = spread[1];
  const float fresh = ContiSpreadFactor(1) * ContiSimplexSpread * row.value;
  const float spacing = std::nextafter(row.value, HUGE_VALF) - row.value;
  const double share = sd / row.value;
  const double rise = row.curvature * share * share / row.noiseVariance;
  switch (row.expected) {
    case EndSpreadRow::FewVariances:
      EXPECT_GE(rise, 1.0);
      EXPECT_LE(rise, 10.0);
      EXPECT_LT(sd, fresh);
      break;
    case EndSpreadRow::Fresh:
      EXPECT_EQ(sd, fresh);
      break;
    case EndSpreadRow::FloatSpacings:
      EXPECT_GE(sd, 2.0f * spacing);
      EXPECT_LE(sd, 10.0f * spacing);
      break;
  }
}

// The curvatures of a c(s) end of f/f0 and the meniscus at noise 1e-4 (and
// of the meniscus at 1e-5, fixed more sharply than a float holds it), one
// f/f0 the data barely tell, and curvatures that say nothing.
INSTANTIATE_TEST_SUITE_P(
    Curvatures, ContiEndSpreadTest,
    ::testing::Values(
        EndSpreadRow{"FrictionalRatio", ContiFitItem::FrictionalRatio, 1.2537f, 9.86, 1e-8,
                     EndSpreadRow::FewVariances},
        EndSpreadRow{"Meniscus", ContiFitItem::Meniscus, 5.9f, 76300.0, 1e-8,
                     EndSpreadRow::FewVariances},
        EndSpreadRow{"MeniscusAtLowerNoise", ContiFitItem::Meniscus, 5.9f, 76300.0, 1e-10,
                     EndSpreadRow::FloatSpacings},
        EndSpreadRow{"BarelyTold", ContiFitItem::FrictionalRatio, 1.2537f, 1e-9, 1e-8,
                     EndSpreadRow::Fresh},
        EndSpreadRow{"Flat", ContiFitItem::FrictionalRatio, 1.2f, 0.0, 1e-8, EndSpreadRow::Fresh},
        EndSpreadRow{"NotANumber", ContiFitItem::Meniscus, 5.9f,
                     std::numeric_limits<double>::quiet_NaN(), 1e-8, EndSpreadRow::Fresh},
        EndSpreadRow{"NoNoise", ContiFitItem::Meniscus, 5.9f, 76300.0, 0.0, EndSpreadRow::Fresh}),
    [](const ::testing::TestParamInfo<EndSpreadRow>& p) { return std::string(p.param.name); });

// At low noise the model's error comes near a third of the noise, and the
// objective is measured for how evenly it runs through the fit's end, as a
// discrete fit's is. Every point of that measurement has a model: the
// refined refit had released the kernel, each point failed, the user was
// told of the fit's "2 evaluations failed", and the measure was left out
// of the verdict and the report (every distribution fit whose model was
// refined, whatever its optimiser).
TEST_F(ContiFitVerdictTest, TheObjectiveIsMeasuredThroughALowNoiseEnd) {
  const ContiVerdictCase c{
      "LowNoise", OptimizerChoice::LevenbergMarquardt, false, false, 2, 4, false, 5.88f, 1.6f, 1,
      true};
  Load(c, 1e-4, 1);
  FitDriverSettings.OptimizerKind = c.kind;
  SeedClockRandomGenerators(c.seed);
  int evaluations = 0;
  ASSERT_TRUE(FitWatchingEvaluations([&] { ++evaluations; }));
  EXPECT_EQ(FitOutcome.FailedEvaluations, 0) << FitOutcomeNote();
  EXPECT_GT(FitOutcome.ObjectiveUnevenness, 0.0) << FitOutcomeNote();
  // The end's quotients disagree, and the simplex's first run from it on
  // the finer discretisation confirms it: 54 evaluations; with that
  // simplex's fresh cycles run after the run all the same, 59.
  EXPECT_LT(evaluations, 57);
}

// The simplex of f/f0 and the meniscus on 6 scans of 80 points at noise
// 1e-4, which the model misses by ten times that, on points per sigma 5.5:
// the quadratic model of its own points around its end foresaw no way
// down, and the fit said "converged" where Levenberg-Marquardt from that
// end went 7.3 noise variances lower (9.0 on 100 points a scan). Over the
// span of the simplex's points, hundreds of variances apart, the objective
// is far from quadratic: the model missed them by tens of variances, and
// its minimum was not the objective's. The gain is taken on the objective
// Levenberg-Marquardt searched, from its first evaluation (the end, on the
// discretisation the end was reached on) to its lowest, in variances of
// the noise put in.
TEST_F(ContiFitVerdictTest, SimplexAtLowNoiseConvergedOnlyWhereMarquardtGainsNoMore) {
  constexpr double kNoise = 1e-4;
  const ContiVerdictCase c{
      "LowNoise", OptimizerChoice::Simplex, false, false, 2, 4, true, 5.88f, 1.6f, 1, true};
  const LammSolverSettingsRecord user = LammSolverSettings;
  LammSolverSettings.PointsPerSigma = 5.5f;
  sv::Experiment e;
  e.Seed = 1;
  e.Meniscus = 5.85;
  e.Scans = 6;
  e.Points = 80;
  e.RadialStep = 0.012;
  e.FirstTime = 1500.0;
  e.Interval = 800.0;
  e.NoiseSd = kNoise;
  SetModel(ModelKind::ContinuousCS, 1.2f, 5.85f);
  LoadExperiment(e, sv::MakeData(e, {{5.0, DFromMass(CalculateM(5.0f), 20.0f), 0.8}}));
  SetModel(ModelKind::ContinuousCS, 1.2f, c.meniscus);
  ParameterVector[9] = 10.0f;
  ParameterVector[11] = c.ff0;
  UnpackParameterVector();
  FitTimeAndRadialInvariantNoise();
  FloatMeniscus();
  FitControl.SaveBestParameters = false;
  DistributionSettings.FrictionalRatioFitted = 1;
  Fit(c, c.kind, c.seed);
  const bool converged = FitOutcome.Converged;
  const std::string reason = FitOutcome.NotConvergedReason;
  double first = -1.0, least = HUGE_VAL;
  const ContiKernelServicesRecord kept = ContiKernelServices;
  ContiKernelServices.NonlinearDetectionRmsd = [&](float&) {
    const double rmsd = FitControl.CurrentRmsd;
    if (first < 0.0) first = rmsd;
    least = std::min(least, rmsd);
    return false;
  };
  Fit(c, OptimizerChoice::LevenbergMarquardt, c.seed);
  ContiKernelServices = kept;
  LammSolverSettings = user;
  const double gain = FittedPointCount() * (first * first - least * least) / (kNoise * kNoise);
  // The 2 an end is judged by, and a variance for the objective's own
  // unevenness through the end (0.75 measured there): Levenberg-Marquardt's
  // lowest point is a difference point of its first quotients, 2.4 below
  // the end it confirms.
  if (converged)
    EXPECT_LT(gain, 3.0);
  else
    EXPECT_GT(gain, 2.0) << reason;
}

// The unpacking holds a meniscus or bottom within its limits without
// writing the held value back, so a simplex started beyond a limit (or
// wandering there along a direction the data do not see) keeps vertices
// beyond it. Its end was judged at such a vertex: every difference of the
// bottom there changed nothing and the bottom was taken for a value the
// model sets, so the note said only "bottom at its lower limit 7.2000"
// (the batch example, started at 7.20, ended so at a vertex at 7.08).
TEST_F(ContiUnseenBottomTest, TheSimplexBeyondALimitNamesTheBottomTheDataDoNotSee) {
  const auto [bottom, meniscus] = BottomAndMeniscusNamed(7.10f, FitRoad::Simplex);
  EXPECT_NEAR(ModelParameters.Bottom, 7.20f, 1e-4f);
  EXPECT_TRUE(bottom) << FitOutcomeNote();
  EXPECT_FALSE(meniscus) << FitOutcomeNote();
}
