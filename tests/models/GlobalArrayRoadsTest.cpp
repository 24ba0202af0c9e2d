// The global-array roads with stand-in engines that record how they were
// started and fail on demand: the retry ladder of the discrete road (its
// order of safer settings, the restored settings afterwards, the start time
// of every attempt, and a failed attempt's output taken back), species that
// need no engine, the algorithm switch at its threshold, and the refusal of
// models whose engine is not installed.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "data/InitialDistribution.h"
#include "models/GlobalArrayRoads.h"
#include "models/GlobalLammState.h"
#include "models/ModelsTestSupport.h"
#include "models/ParameterPacking.h"
#include "models/SimulateModel.h"
#include "models/SimulationArrays.h"
#include "models/SimulationErrors.h"
#include "models/SimulationRoads.h"
#include "models/TempParameterFile.h"

namespace {

constexpr int kRoadScans = 5;
constexpr float kRoadRpm = 50000.0f;

struct Attempt {
  bool movingHat = false;
  bool truncation = false;
  bool negativityFix = false;
  double start = 0.0;
  int gridSize = 0;
  bool openBottom = false;
};

std::vector<Attempt> attempts;
int failuresLeft = 0;

// A run that hands a flat profile to the scans. A failing run hands out
// the first two scans with a value no good run gives, then fails.
void FakeRun(bool movingHat) {
  GlobalLammRunStateRecord& run = GlobalLammRun;
  attempts.push_back({movingHat, LammSolverSettings.DynamicTruncation, run.RetryRun, run.SimTime,
                      GlobalLammArrays.LammAllocatedSize});
  run.DiscretizationError = run.TridiagError = 0;
  const bool fail = failuresLeft > 0;
  if (fail) --failuresLeft;
  for (int i = 1; i <= GlobalLammArrays.LammAllocatedSize; ++i)
    GlobalLammArrays.LammConcentration[i] = fail ? 100.0 : GlobalLammArrays.LammConcentration[i];
  while (run.KeepRunning) {
    if (fail && run.NextScan > 2) break;
    run.SimTime = run.NextScanTime;
    LammStepCallback(1.0);
  }
  if (fail) run.DiscretizationError = 1;
}

void FakeFixedGrid() {
  FakeRun(false);
}
void FakeMovingHat() {
  FakeRun(true);
}

class GlobalArrayRoadsTest : public ModelsTest {
 protected:
  void SetUp() override {
    ModelsTest::SetUp();
    attempts.clear();
    failuresLeft = 0;
    GlobalArrayRoadState = GlobalArrayRoadStateRecord{};
    SimulationRoads = SimulationRoadsRecord{};
    SimulationRoads.FixedGridLamm = FakeFixedGrid;
    SimulationRoads.MovingHatLamm = FakeMovingHat;
    std::vector<TestScan> scans;
    for (int j = 1; j <= kRoadScans; ++j) scans.push_back({6.0, 7.0, 0.01, 900.0 * j, nullptr, 0});
    LoadTestScans(scans);
    for (int j = 1; j <= kRoadScans; ++j) {
      ScanHeader& h = ScanDataSet.ScanHeaders[j];
      h.Rpm = kRoadRpm;
      h.Temperature = 20.0f;
      h.RecordedTime = h.Time;
      h.RampAcceleration = 1e6;
    }
    ScanDataSet.RampRotorSpeed = false;
    SolventConditions.GasConstantRT = static_cast<float>(8.31451e7 * 293.15);
    FitControl.MassInsteadOfD = false;
    // A non-ideal first component sends the discrete model to the global
    // arrays; with component 1 off, component 2 is an ideal species there.
    ModelSelection.Kind = ModelKind::NonInteractingSpecies;
    ModelParametersRecord& mp = ModelParameters;
    mp.FirstComponentNonideal = true;
    mp.Meniscus = 5.9f;
    mp.Bottom = 7.2f;
    mp.ComponentOn = {0, 0, 1, 0, 0};
    mp.Concentration = {0, 0, 0.8f, 0, 0};
    mp.SedCoefficient = {0, 0, 4.0f, 0, 0};
    mp.MassOrD = {0, 0, 6.0f, 0, 0};
    mp.TimeOffsetOn = true;
    mp.TimeOffset = 120.0f;
    ScanDataSet.FitLeftLim = 6.05f;
    ScanDataSet.FitRightLim = 6.95f;
    LammSolverSettingsRecord& l = LammSolverSettings;
    l.AutomaticAlgorithm = false;
    l.FixedGrid = true;
    l.MovingFrame = false;
    l.AutoGridSize = false;
    l.DefaultLammGridSize = l.LammGridSize = 200;
    SetupCommonRadialGrid();
    PackParameterVector();
  }
  void TearDown() override {
    SimulationRoads = SimulationRoadsRecord{};
    GlobalArrayRoadState = GlobalArrayRoadStateRecord{};
    ModelsTest::TearDown();
  }

  static void ExpectEveryModelNear(float value) {
    for (int j = 1; j <= kRoadScans; ++j)
      for (int k = 1; k <= ScanDataSet.ScanPointCount[j]; ++k)
        ASSERT_NEAR(ScanDataSet.ScanModel[j][k], value, 1e-5) << "scan " << j << " point " << k;
  }
};

TEST_F(GlobalArrayRoadsTest, PersistentFailureClimbsTheWholeLadderAndRestoresTheSettings) {
  failuresLeft = 100;
  SimulateModel(nullptr);
  ASSERT_EQ(attempts.size(), 4u);
  // First attempt as set; without truncation; once under the moving hat;
  // with the fix of negative values at the meniscus.
  const bool movingHat[] = {false, false, true, false};
  const bool truncation[] = {true, false, false, false};
  const bool fix[] = {false, false, false, true};
  for (std::size_t k = 0; k < attempts.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(attempts[k].movingHat, movingHat[k]);
    EXPECT_EQ(attempts[k].truncation, truncation[k]);
    EXPECT_EQ(attempts[k].negativityFix, fix[k]);
    // Every retry simulates the experiment of the first attempt.
    EXPECT_DOUBLE_EQ(attempts[k].start, 120.0);
  }
  // The moving hat runs on the clamped geometric grid (no automatic size
  // was made: the lower limit).
  EXPECT_EQ(attempts[2].gridSize, LammSolverSettings.MinGridSize);
  EXPECT_TRUE(LammSolverSettings.DynamicTruncation);
  EXPECT_TRUE(LammSolverSettings.FixedGrid);
  EXPECT_FALSE(LammSolverSettings.MovingFrame);
  EXPECT_FALSE(GlobalLammRun.RetryRun);
  EXPECT_EQ(LogLinesWith("change grid size and readjust max dc/c").size(), 1u);
}

TEST_F(GlobalArrayRoadsTest, RetryThatSucceedsReplacesTheFailedOutput) {
  failuresLeft = 1;
  SimulateModel(nullptr);
  ASSERT_EQ(attempts.size(), 2u);
  EXPECT_FALSE(attempts[1].truncation);
  // The failed run's scans are gone; the good run's loading is left.
  ExpectEveryModelNear(0.8f);
  EXPECT_TRUE(LammSolverSettings.DynamicTruncation);
  EXPECT_TRUE(LogLinesWith("change grid size").empty());
}

TEST_F(GlobalArrayRoadsTest, MovingHatRescueIsFollowedByTheFixedGridForTheNextSpecies) {
  ModelParameters.ComponentOn = {0, 0, 1, 1, 0};
  ModelParameters.Concentration = {0, 0, 0.8f, 0.25f, 0};
  ModelParameters.SedCoefficient = {0, 0, 4.0f, 7.0f, 0};
  ModelParameters.MassOrD = {0, 0, 6.0f, 5.0f, 0};
  PackParameterVector();
  failuresLeft = 2;  // the fixed grid twice; the moving hat then succeeds
  SimulateModel(nullptr);
  ASSERT_EQ(attempts.size(), 4u);
  EXPECT_TRUE(attempts[2].movingHat);
  EXPECT_FALSE(attempts[3].movingHat);
  EXPECT_TRUE(attempts[3].truncation);
  // 0.8 x 0.75 and 0.8 x 0.25, with nothing left of the failed runs.
  ExpectEveryModelNear(0.8f);
}

TEST_F(GlobalArrayRoadsTest, BasisModeRetryLeavesNothingOfTheFailedRun) {
  ModelParameters.LinearConcentrations = true;
  PackParameterVector();
  for (int j = 1; j <= kRoadScans; ++j)
    for (int k = 1; k <= ScanDataSet.ScanPointCount[j]; ++k) ScanDataSet.ScanSignal[j][k] = 0.5f;
  failuresLeft = 1;
  SimulateModel(nullptr);
  ASSERT_EQ(attempts.size(), 2u);
  // A flat basis in every scan fits flat data exactly; a leftover of the
  // failed run in the first scans would not.
  ExpectEveryModelNear(0.5f);
}

TEST_F(GlobalArrayRoadsTest, FirstScanBecomesTheInitialProfileAndIsNotSimulated) {
  ModelParameters.InitialConcentrationExperimental = true;
  ModelParameters.InitialConcentrationConstant = false;
  ModelParameters.TimeOffsetOn = false;
  for (int k = 1; k <= ScanDataSet.ScanPointCount[1]; ++k)
    ScanDataSet.ScanSignal[1][k] = 0.3f + 0.1f * ScanDataSet.ScanRadius[1][k];
  PackParameterVector();
  SimulateModel(nullptr);
  ASSERT_EQ(attempts.size(), 1u);
  EXPECT_DOUBLE_EQ(attempts[0].start, 900.0);
  EXPECT_EQ(InitialDistribution.Count, ScanDataSet.ScanPointCount[1]);
  for (int k = 1; k <= ScanDataSet.ScanPointCount[1]; ++k)
    ASSERT_EQ(ScanDataSet.ScanModel[1][k], ScanDataSet.ScanSignal[1][k]);
  // The later scans carry the captured profile (the fake engine hands the
  // loaded profile on unchanged).
  EXPECT_NEAR(ScanDataSet.ScanModel[3][51], 0.3 + 0.1 * ScanDataSet.ScanRadius[3][51], 1e-4);
}

TEST_F(GlobalArrayRoadsTest, SpeciesThatNeitherSedimentsNorDiffusesKeepsItsLoading) {
  ModelParameters.SedCoefficient[2] = 0.0f;
  ModelParameters.MassOrD[2] = 0.0f;
  PackParameterVector();
  SimulateModel(nullptr);
  EXPECT_TRUE(attempts.empty());
  EXPECT_TRUE(SpeciesSignals.ConstantSpecies);
  ExpectEveryModelNear(0.8f);
}

// A fit's measurement asks SimulatedWithStepBoundaries whether the model's
// chi-square runs in steps (boundaries without diffusion crossing the data's
// radii): it must say so exactly where the simulation draws such a boundary,
// on the shared arrays (through their step engine) and by the solver
// objects (a scan's model then holds the empty cell and one plateau only).
TEST_F(GlobalArrayRoadsTest, StepBoundariesAreToldWhereTheSimulationDrawsThem) {
  static int drawn = 0;
  SimulationRoads.StepBoundary = [](double, double, double amplitude, double, const float*,
                                    float* out, int count) {
    ++drawn;
    for (int k = 1; k <= count; ++k) out[k] = static_cast<float>(amplitude);
  };
  const auto stepsInTheModel = [] {
    for (int j = 1; j <= kRoadScans; ++j) {
      std::vector<float> values(&ScanDataSet.ScanModel[j][1],
                                &ScanDataSet.ScanModel[j][1] + ScanDataSet.ScanPointCount[j]);
      std::sort(values.begin(), values.end());
      values.erase(std::unique(values.begin(), values.end()), values.end());
      if (values.size() == 2 && values.front() == 0.0f) return true;
    }
    return false;
  };
  struct Case {
    const char* name;
    float s, D;
    bool constantLoading;
    bool solverObjects;
  };
  const Case cases[] = {{"a boundary without diffusion", 4.0f, 0.0f, true, false},
                        {"a diffusing species", 4.0f, 6.0f, true, false},
                        {"neither sedimenting nor diffusing", 0.0f, 0.0f, true, false},
                        {"without diffusion from the first scan", 4.0f, 0.0f, false, false},
                        {"by the solver objects, without diffusion", 4.0f, 0.0f, true, true},
                        {"by the solver objects, diffusing", 4.0f, 6.0f, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelParametersRecord& mp = ModelParameters;
    mp.FirstComponentNonideal = !c.solverObjects;
    mp.SedCoefficient[2] = c.s;
    mp.MassOrD[2] = c.D;
    mp.InitialConcentrationConstant = c.constantLoading;
    mp.InitialConcentrationExperimental = !c.constantLoading;
    PackParameterVector();
    drawn = 0;
    ASSERT_EQ(SimulatedBySolverObjects(), c.solverObjects);
    SimulateModel(nullptr);
    EXPECT_EQ(SimulatedWithStepBoundaries(), c.solverObjects ? stepsInTheModel() : drawn > 0);
  }
}

TEST_F(GlobalArrayRoadsTest, AlgorithmSwitchKeepsTheChoiceExactlyAtTheThreshold) {
  // 5 S normalised to 30000 rpm is 1.8 S at 50000 rpm.
  LammSolverSettings.SwitchThreshold = 5.0f;
  const double T = AlgorithmSwitchThreshold(false);
  EXPECT_NEAR(T, 1.8, 1e-12);
  struct Case {
    double s;
    bool movingHatBefore, movingHatAfter;
  };
  const Case cases[] = {{0.99 * T, true, false},
                        {-1.01 * T, false, true},
                        {T, true, true},
                        {T, false, false},
                        {-T, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.s);
    LammSolverSettings.MovingFrame = c.movingHatBefore;
    EXPECT_EQ(AutomaticChoiceIsMovingHat(c.s, false), c.movingHatAfter);
  }
}

// A run that hands out 1 with the bottom closed and 2 with it open, and
// fails with it closed where asked.
bool closedRunsFail = false;
void FakeRunByBottom() {
  GlobalLammRunStateRecord& run = GlobalLammRun;
  const bool open = SpeciesSignals.BackDiffusionShutOffApplies;
  attempts.push_back({LammSolverSettings.MovingFrame, LammSolverSettings.DynamicTruncation,
                      run.RetryRun, run.SimTime, GlobalLammArrays.LammAllocatedSize, open});
  run.DiscretizationError = run.TridiagError = 0;
  for (int i = 1; i <= GlobalLammArrays.LammAllocatedSize; ++i)
    GlobalLammArrays.LammConcentration[i] = open ? 2.0 : 1.0;
  while (run.KeepRunning) {
    run.SimTime = run.NextScanTime;
    LammStepCallback(1.0);
  }
  if (closedRunsFail && !open) run.DiscretizationError = 1;
}

// Between the closed and the open bottom the species is run with each and
// the scans get both mixed by the open bottom's share; a failed closed run
// is not wiped out by the open run after it.
TEST_F(GlobalArrayRoadsTest, SpeciesInTheOpeningBandMixesBothBottoms) {
  SimulationRoads.FixedGridLamm = SimulationRoads.MovingHatLamm = FakeRunByBottom;
  const double D = 6e-7;
  double closed = 1.0, open = 100.0;  // S
  for (int k = 0; k < 60; ++k) {
    const double mid = 0.5 * (closed + open);
    (BackDiffusionOpenShare(mid, D) < 0.3 ? closed : open) = mid;
  }
  const double share = BackDiffusionOpenShare(open, D);
  ASSERT_GT(share, 0.25);
  ASSERT_LT(share, 0.35);
  ModelParameters.SedCoefficient[2] = static_cast<float>(open);
  PackParameterVector();
  for (const bool fail : {false, true}) {
    SCOPED_TRACE(fail ? "closed runs fail" : "both succeed");
    attempts.clear();
    closedRunsFail = fail;
    const bool simulated = SimulateModel(nullptr);
    closedRunsFail = false;
    ASSERT_FALSE(attempts.empty());
    EXPECT_FALSE(attempts.front().openBottom);  // the closed run first
    EXPECT_TRUE(attempts.back().openBottom);
    EXPECT_EQ(simulated, !fail);
    if (!fail) ExpectEveryModelNear(static_cast<float>(1.0 + BackDiffusionOpenShare(open, D)));
  }
}

// A zone's band on the global arrays, its edge on a node or inside an
// element: the grid holds the band's amount (the integral of c r dr of the
// profile straight between nodes, exact by Simpson's rule per element), and
// nodes wholly on one side of the edge hold that side's value. Snapped to
// the nodes, the band held up to 7.2 % too much or too little.
TEST_F(GlobalArrayRoadsTest, AZonesBandHoldsItsAmountWhereverItsEdgeFalls) {
  ModelSelection.Kind = ModelKind::ZoneIndependentSpecies;
  ASSERT_EQ(AllocSimulationArrays(), 1);
  const GlobalLammArraysRecord& a = GlobalLammArrays;
  const int n = a.LammAllocatedSize;
  const double* r = a.LammRadius;
  const double m = r[1], b = r[n], h = r[2] - r[1];
  for (const bool inverted : {false, true})
    for (const double offset : {0.0, 0.3, 0.5, 0.9}) {
      SCOPED_TRACE(::testing::Message() << (inverted ? "empty band" : "band") << ", edge " << offset
                                        << " of an element past a node");
      ModelSelection.InvertBand = inverted;
      ModelParameters.LamellaWidth = static_cast<float>((7 + offset) * h);
      LoadConstantProfile(0.8);
      const double e = m + static_cast<double>(ModelParameters.LamellaWidth);
      const double* c = a.LammConcentration;
      double amount = 0.0;
      for (int i = 1; i < n; ++i) {
        const double u = r[i], w = r[i + 1];
        amount += (w - u) / 6 * (c[i] * u + (c[i] + c[i + 1]) * (u + w) + c[i + 1] * w);
      }
      const double band = 0.4 * (e * e - m * m), rest = 0.4 * (b * b - e * e);
      EXPECT_NEAR(amount, inverted ? rest : band, 1e-12);
      const double inside = inverted ? 0.0 : 0.8, outside = inverted ? 0.8 : 0.0;
      for (int i = 2; i < n; ++i) {
        if (r[i + 1] <= e) {
          ASSERT_EQ(c[i], inside) << "node " << i;
        }
        if (r[i - 1] >= e) {
          ASSERT_EQ(c[i], outside) << "node " << i;
        }
      }
    }
}

TEST_F(GlobalArrayRoadsTest, ModelsWithoutAnInstalledEngineAreRefused) {
  struct Case {
    const char* name;
    void (*set)();
  };
  const Case cases[] = {
      {"non-ideal first component switched on",
       [] {
         ModelParameters.ComponentOn = {0, 1, 1, 0, 0};
       }},
      {"reacting system", [] { ModelSelection.Kind = ModelKind::ReactingABC; }},
      {"diffusion-free species", [] { ModelParameters.MassOrD[2] = 0.0f; }},
      {"equilibrium data", [] { ScanDataSet.EquilibriumDataMode = true; }},
      // Without the buffer's engine the buffer column would stay empty.
      {"buffer mismatch", [] { CorrectionOptions.BufferMismatch.On = true; }},
      {"non-ideal species with the buffer mismatch",
       [] {
         ModelSelection.Kind = ModelKind::NonidealMultipleSpecies;
         CorrectionOptions.BufferMismatch.On = true;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ModelParametersRecord mp = ModelParameters;
    ScanDataSet.ScanModel[2][3] = 42.0f;
    const std::size_t shown =
        LogLinesWith("simulation of this model is not available in this version").size();
    c.set();
    SimulateModel(nullptr);
    EXPECT_EQ(ScanDataSet.ScanModel[2][3], 42.0f);
    EXPECT_TRUE(attempts.empty());
    EXPECT_EQ(LogLinesWith("simulation of this model is not available in this version").size(),
              shown + 1);
    ModelParameters = mp;
    ModelSelection.Kind = ModelKind::NonInteractingSpecies;
    ScanDataSet.EquilibriumDataMode = false;
    CorrectionOptions.BufferMismatch.On = false;
    ComputationAbort = false;
  }
}

}  // namespace
