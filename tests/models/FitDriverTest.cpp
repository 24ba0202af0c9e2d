// The fit driver and its objective on small cases where the truth is known
// by construction: the refusals and fit-limit corrections, the order and
// clamps of the floating items, the spread of a fresh simplex, the end test
// of the simplex cycles (negative values and a perfect previous fit), the
// objective's clamps and stop flag, and an interrupted fit.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "data/DataSetLinks.h"
#include "data/DataSetServices.h"
#include "models/FailedEvaluation.h"
#include "models/FitDriver.h"
#include "models/FitObjective.h"
#include "models/FloatingItems.h"
#include "models/InitialSimplex.h"
#include "models/LevenbergMarquardt.h"
#include "models/LinearParameters.h"
#include "models/ModelErrorMeasure.h"
#include "models/ModelsTestSupport.h"
#include "models/ParameterPacking.h"
#include "models/SimulateModel.h"
#include "models/SolvedModelKept.h"
#include "models/TempParameterFile.h"
#include "state/FitOutcome.h"
#include "state/ParameterVector.h"
#include "state/ProgramPaths.h"
#include "support/RecordWatch.h"
#include "numerics/NumberLines.h"
#include "numerics/RandomNumbers.h"

namespace {

constexpr int kDriverScans = 4;

class FitDriverTest : public ModelsTest {
 protected:
  void SetUp() override {
    ModelsTest::SetUp();
    FitDriverSettings = FitDriverSettingsRecord{};
    CorrectionOptions = CorrectionOptionsRecord{};
    SeedClockRandomGenerators(5);
  }
  void TearDown() override {
    CorrectionOptions = CorrectionOptionsRecord{};
    FitDriverSettings = FitDriverSettingsRecord{};
    ModelsTest::TearDown();
  }

  // Scans of a 4 S, 50 kDa species, the model's data exactly.
  void LoadFittableScans() {
    std::vector<TestScan> scans;
    for (int j = 1; j <= kDriverScans; ++j)
      scans.push_back({6.0, 7.0, 0.01, 1500.0 * j, nullptr, 0});
    LoadTestScans(scans);
    for (int j = 1; j <= kDriverScans; ++j) {
      ScanHeader& h = ScanDataSet.ScanHeaders[j];
      h.Rpm = 50000.0f;
      h.Temperature = 20.0f;
      h.RecordedTime = h.Time;
      const double omega = 50000.0 * 3.14159265358979323846 / 30.0;
      h.Omega2t = static_cast<float>(omega * omega * h.Time);
      h.RampAcceleration = 1e6f;
    }
    SolventConditions.GasConstantRT = static_cast<float>(8.31451e7 * 293.15);
    ModelSelection.Kind = ModelKind::NonInteractingSpecies;
    FitControl.SaveBestParameters = false;
    FitControl.MINMENISCUS = 5.85f;
    FitControl.MAXMENISCUS = 5.95f;
    FitControl.MINBOTTOM = 7.15f;
    FitControl.MAXBOTTOM = 7.25f;
    ModelParametersRecord& mp = ModelParameters;
    mp.Meniscus = 5.9f;
    mp.Bottom = 7.2f;
    mp.ComponentOn = {0, 1, 0, 0, 0};
    mp.Concentration = {0, 1.0f, 0, 0, 0};
    mp.SedCoefficient = {0, 4.0f, 0, 0, 0};
    mp.MassOrD = {0, 50000.0f, 0, 0, 0};
    ScanDataSet.FitLeftLim = 6.0f;
    ScanDataSet.FitRightLim = 7.0f;
    SetupCommonRadialGrid();
    PackParameterVector();
    SimulateModel(nullptr);
    for (int j = 1; j <= kDriverScans; ++j)
      for (int k = 1; k <= ScanDataSet.ScanPointCount[j]; ++k)
        ScanDataSet.ScanSignal[j][k] = ScanDataSet.ScanModel[j][k];
  }

  // The fittable scans with time- and radially invariant offsets, which the
  // model solves with its loadings; s and the meniscus float.
  void LoadScansWithSystematicNoise() {
    LoadFittableScans();
    for (int j = 1; j <= kDriverScans; ++j)
      for (int k = 1; k <= ScanDataSet.ScanPointCount[j]; ++k)
        ScanDataSet.ScanSignal[j][k] +=
            0.01f * std::sin(30.0f * ScanDataSet.ScanRadius[j][k]) + 0.002f * static_cast<float>(j);
    FitControl.TINoiseFitted = true;
    ModelParameters.RINoiseFitted = 1;
    ModelParameters.LinearConcentrations = 1;
    DeriveFitModeFlags();
    ParameterFitted.fill(0);
    ParameterFitted[5] = 1;  // s
    ParameterFitted[MeniscusSlot] = 1;
  }
};

TEST_F(FitDriverTest, PreconditionsRefuseOrCorrectTheFitRange) {
  EXPECT_FALSE(FitPreconditions(nullptr));
  EXPECT_EQ(LogLinesWith("load data first").size(), 1u);
  EXPECT_FALSE(FitDriver(nullptr));  // nothing evaluated, no fit running
  EXPECT_EQ(FitControl.SimulationCount, 0);
  EXPECT_FALSE(FitControl.FitRunning);

  LoadFittableScans();
  ModelParameters.Meniscus = 0.0f;
  EXPECT_FALSE(FitPreconditions(nullptr));
  EXPECT_EQ(LogLinesWith("set meniscus and bottom first").size(), 1u);
  DlsDataMode = true;  // light-scattering data have no cell
  EXPECT_TRUE(FitPreconditions(nullptr));
  DlsDataMode = false;

  ModelParameters.Meniscus = 5.9f;
  ScanDataSet.FitLeftLim = 0.0f;
  ScanDataSet.FitRightLim = 7.4f;
  EXPECT_TRUE(FitPreconditions(nullptr));
  // Moved to meniscus and bottom, then onto the scans, which span 6 to 7 cm.
  EXPECT_FLOAT_EQ(ScanDataSet.FitLeftLim, 6.0f);
  EXPECT_FLOAT_EQ(ScanDataSet.FitRightLim, 7.0f);
  EXPECT_EQ(LogLinesWith("setting left fit limit to meniscus").size(), 1u);
  EXPECT_EQ(LogLinesWith("setting right fit limit to bottom").size(), 1u);
  // The scans end at 7.0 cm: the whole scan is now fitted.
  EXPECT_EQ(ScanDataSet.ScanFirstFitIndex[1], 1);
  EXPECT_EQ(ScanDataSet.ScanLastFitIndex[1], ScanDataSet.ScanPointCount[1]);
}

TEST_F(FitDriverTest, FloatingItemsComeInTheirOrderWithTheirClamps) {
  FluorescenceCorrectionsRecord& fl = CorrectionOptions.Fluorescence;
  fl.ShadowOn = fl.ShadowFitted = true;
  fl.ShadowRadius = 0.3f;
  CorrectionOptions.WienerSkewing = {true, -2e-6f, 0.0f, 1};
  BufferMismatchSettingsRecord& bm = CorrectionOptions.BufferMismatch;
  bm.On = bm.BufferDOrMbFitted = true;
  bm.BufferSignalFitted = false;
  FitControl.MassInsteadOfD = false;
  bm.BufferD = 0.001;  // below the packing floor
  ParameterFitted.fill(0);
  ParameterFitted[5] = ParameterFitted[13] = 1;
  ModelParameters.ComponentOn[1] = 1;  // a switched-off species' s stays put
  ParameterVector[5] = 4.0f;
  ParameterVector[13] = 5.9f;

  EXPECT_EQ(FloatingItemNumbers(), (std::vector<int>{2, 3, 15, 0, 0}));
  EXPECT_EQ(FloatingSlotNumbers(), (std::vector<int>{0, 0, 0, 5, 13}));
  // Which values an end has (asked before every Run) is known without
  // raising any of them in the model.
  const std::vector<float> known = DiscreteFloatedValues();
  ASSERT_EQ(known.size(), 6u);
  EXPECT_FLOAT_EQ(known[3], 0.01f);
  EXPECT_DOUBLE_EQ(bm.BufferD, 0.001);
  float v[6] = {};
  ASSERT_EQ(PackFloating(5, v), 5);
  EXPECT_FLOAT_EQ(v[1], 0.3f);    // the cone comes before the skew
  EXPECT_FLOAT_EQ(v[2], -2e-6f);  // packed as it is
  EXPECT_FLOAT_EQ(v[3], 0.01f);   // raised, in the vector and the model
  EXPECT_DOUBLE_EQ(bm.BufferD, 0.01f);
  EXPECT_FLOAT_EQ(v[5], 5.9f);
  EXPECT_EQ(PackFloating(0, nullptr), 5);

  float u[6] = {0, 2.0f, -1e-6f, -2000.0f, 4.5f, 5.8f};
  UnpackFloating(u);
  EXPECT_FLOAT_EQ(fl.ShadowRadius, 1.0f);  // held at most 1, the vector keeps 2
  EXPECT_FLOAT_EQ(u[1], 2.0f);
  EXPECT_FLOAT_EQ(u[2], 0.0f);  // a negative skew is 0 in vector and model
  EXPECT_FLOAT_EQ(CorrectionOptions.WienerSkewing.Magnitude, 0.0f);
  EXPECT_DOUBLE_EQ(bm.BufferD, 1000.0);  // magnitude, held below 1000
  EXPECT_FLOAT_EQ(ParameterVector[5], 4.5f);
  EXPECT_FLOAT_EQ(ModelParameters.SedCoefficient[1], 4.5f);
}

// A light-scattering species' D (or a cumulant analysis' mean D) is the same
// model at either sign, and a search may stand below 0: a vertex taken as
// the fit's point and an annealing point write its magnitude into the
// parameters, so no fit shows or reports a negative D; the search's point
// stays its own. The cumulants above the mean take either sign, and velocity
// data have no mirror: there the heaviest species would become the lightest.
TEST_F(FitDriverTest, APointBelowZeroWritesTheSizeTheModelReads) {
  struct Case {
    const char* what;
    bool dls;
    ModelKind kind;
    int slot;
    float written;
  };
  const Case cases[] = {
      {"light scattering, a species' D", true, ModelKind::NonInteractingSpecies, 1, 0.5f},
      {"light scattering, the mean D", true, ModelKind::CumulantAnalysis, 1, 0.5f},
      {"light scattering, the second cumulant", true, ModelKind::CumulantAnalysis, 2, -0.5f},
      {"velocity, a species' M", false, ModelKind::NonInteractingSpecies, 1, -0.5f},
  };
  const std::pair<const char*, void (*)(float*)> roads[] = {
      {"vertex", [](float* v) { ApplyVertex(v); }},
      {"annealing point", [](float* v) { UnpackFloating(v); }},
  };
  ModelParameters.ComponentOn[1] = 1;
  for (const Case& c : cases) {
    for (const auto& [road, write] : roads) {
      SCOPED_TRACE(std::string(c.what) + ", " + road);
      DlsDataMode = c.dls;
      ModelSelection.Kind = c.kind;
      ParameterFitted.fill(0);
      ParameterFitted[static_cast<std::size_t>(c.slot)] = 1;
      float v[2] = {0.0f, -0.5f};
      write(v);
      EXPECT_FLOAT_EQ(v[1], -0.5f);
      EXPECT_FLOAT_EQ(ParameterVector[static_cast<std::size_t>(c.slot)], c.written);
    }
  }
  DlsDataMode = false;
}

TEST_F(FitDriverTest, FreshSimplexSpreadsByTheSlotRules) {
  FitControl.MINMENISCUS = 5.85f;
  FitControl.MAXMENISCUS = 5.95f;
  ParameterFitted.fill(0);
  // s at 0 (no spread), meniscus far outside its range, baseline at 0 (an
  // absolute spread), and a time offset.
  for (int k : {5, 13, 15, 24}) ParameterFitted[k] = 1;
  ModelParameters.ComponentOn[1] = 1;  // a switched-off species' s stays put
  const int n = 4;
  OneBasedMatrix<float> p(1, n + 1, 1, n);
  p[1][1] = 0.0f;
  p[1][2] = 6.5f;
  p[1][3] = 0.0f;
  p[1][4] = 0.0f;
  InitialSimplex(n, p.get());
  int baselineMoved = 0, offsetMoved = 0;
  for (int j = 2; j <= n + 1; ++j) {
    EXPECT_EQ(p[j][1], 0.0f);
    EXPECT_GE(p[j][2], 5.85f);
    EXPECT_LE(p[j][2], 5.95f);
    baselineMoved += p[j][3] != 0.0f;
    offsetMoved += std::fabs(p[j][4]) > 1.0f;
  }
  EXPECT_EQ(baselineMoved, n);
  EXPECT_EQ(offsetMoved, n);
}

// Meniscus and bottom started near their upper limits: a vertex drawn
// beyond a limit is folded back inside, so no two vertices share a value of
// either. Clamped onto the limit, two of them made the simplex flat along it,
// and a fit of both ends crept along the limit and ended on it with an rmsd
// thirty times the noise.
TEST_F(FitDriverTest, FreshSimplexKeepsTheCellEndsApartNearTheirLimits) {
  FitControl.MINMENISCUS = 5.88f;
  FitControl.MAXMENISCUS = 5.94f;
  FitControl.MINBOTTOM = 7.17f;
  FitControl.MAXBOTTOM = 7.23f;
  ParameterFitted.fill(0);
  ParameterFitted[MeniscusSlot] = ParameterFitted[BottomSlot] = 1;
  const int n = 2;
  for (int draw = 0; draw < 40; ++draw) {
    SCOPED_TRACE(testing::Message() << "draw " << draw);
    OneBasedMatrix<float> p(1, n + 1, 1, n);
    p[1][1] = 5.935f;
    p[1][2] = 7.225f;
    InitialSimplex(n, p.get());
    for (int j = 1; j <= n + 1; ++j) {
      EXPECT_GE(p[j][1], 5.88f);
      EXPECT_LE(p[j][1], 5.94f);
      EXPECT_GE(p[j][2], 7.17f);
      EXPECT_LE(p[j][2], 7.23f);
      for (int i = 1; i < j; ++i) {
        EXPECT_NE(p[i][1], p[j][1]) << i << " " << j;
        EXPECT_NE(p[i][2], p[j][2]) << i << " " << j;
      }
    }
  }
}

FitSnapshot Snapshot(std::vector<int> items, std::vector<float> values, int slot, float slotValue) {
  FitSnapshot s;
  s.items = std::move(items);
  s.values = std::move(values);
  s.slots.fill(0.0f);
  s.slots[static_cast<std::size_t>(slot)] = slotValue;
  return s;
}

TEST(CycleConverged, ChangesAreJudgedAgainstTheMagnitudeOfTheOldValue) {
  struct Case {
    const char* what;
    float slotBefore, slotNow, rmsdBefore, rmsdNow;
    float skewBefore, skewNow;
    bool converged;
  };
  const float tol = 0.01f;
  const Case cases[] = {
      {"same values", 4.0f, 4.0f, 0.01f, 0.01f, 1e-3f, 1e-3f, true},
      {"small change", 4.0f, 4.02f, 0.01f, 0.0101f, 1e-3f, 1e-3f, true},
      {"positive value moved 5 %", 4.0f, 4.2f, 0.01f, 0.01f, 1e-3f, 1e-3f, false},
      // log10 K or a flotation s: a negative value that moved must not pass.
      {"negative value moved 5 %", -4.0f, -4.2f, 0.01f, 0.01f, 1e-3f, 1e-3f, false},
      {"negative value settled", -4.0f, -4.01f, 0.01f, 0.01f, 1e-3f, 1e-3f, true},
      {"rmsd moved", 4.0f, 4.0f, 0.01f, 0.012f, 1e-3f, 1e-3f, false},
      // A perfect previous fit is compared absolutely, not divided by 0.
      {"perfect fit stays perfect", 4.0f, 4.0f, 0.0f, 0.0f, 1e-3f, 1e-3f, true},
      {"perfect fit lost", 4.0f, 4.0f, 0.0f, 0.5f, 1e-3f, 1e-3f, false},
      {"zero old value, small new", 0.0f, 0.005f, 0.01f, 0.01f, 1e-3f, 1e-3f, true},
      {"zero old value, large negative new", 0.0f, -0.5f, 0.01f, 0.01f, 1e-3f, 1e-3f, false},
      {"skew from 0 within 1e-5", 4.0f, 4.0f, 0.01f, 0.01f, 0.0f, 5e-6f, true},
      {"skew from 0 beyond 1e-5", 4.0f, 4.0f, 0.01f, 0.01f, 0.0f, 5e-5f, false},
  };
  for (const Case& c : cases) {
    const FitSnapshot before = Snapshot({3, 0}, {c.skewBefore, c.slotBefore}, 20, c.slotBefore);
    const FitSnapshot now = Snapshot({3, 0}, {c.skewNow, c.slotNow}, 20, c.slotNow);
    EXPECT_EQ(CycleConverged(before, now, c.rmsdBefore, c.rmsdNow, tol), c.converged) << c.what;
  }
}

TEST_F(FitDriverTest, ObjectiveClampsWhatItSimulatesAndStopsOnAbort) {
  LoadFittableScans();
  CorrectionOptions.WienerSkewing = {true, 0.0f, 0.0f, 1};
  ParameterFitted.fill(0);
  ParameterFitted[MeniscusSlot] = 1;
  float v[3] = {0, -1e-6f, 5.7f};
  const float r = SimplexSim(v, nullptr);
  EXPECT_FLOAT_EQ(v[1], 0.0f);  // the skew is 0 in the vector too
  EXPECT_FLOAT_EQ(v[2], 5.7f);  // the vector keeps the outside meniscus
  EXPECT_FLOAT_EQ(ModelParameters.Meniscus, 5.85f);
  EXPECT_FLOAT_EQ(FitDriverSettings.GridMeniscus, 5.85f);
  EXPECT_GT(r, 0.0f);
  EXPECT_EQ(FitControl.SimulationCount, 1);

  FitControl.FitAbort = true;
  v[2] = 5.9f;
  EXPECT_EQ(SimplexSim(v, nullptr), FitAbortRmsd);
  EXPECT_EQ(FitControl.SimulationCount, 1);  // nothing simulated or counted
  EXPECT_FLOAT_EQ(ModelParameters.Meniscus, 5.85f);
}

// A search evaluates one point again and again (a step too small for a
// float, the check of an end just evaluated): the model the arrays hold is
// that point's, and is not solved again. Anything its solution reads that
// moved in between, another model in the arrays, or arrays written since
// solve it again. Either way the rmsd is the one a solve from scratch
// gives. The meniscus and the bottom
// float: a floated bottom's least value is where the solver judges
// back-diffusion.
TEST_F(FitDriverTest, ObjectiveSolvesAPointAgainOnlyWhereItsModelMoved) {
  LoadFittableScans();
  ParameterFitted.fill(0);
  ParameterFitted[MeniscusSlot] = 1;
  ParameterFitted[BottomSlot] = 1;
  const auto solves = [] { return ModelSimulationsBegun(); };
  // The rmsd of the current values from a solution of their own.
  const auto solvedAfresh = [] {
    SimulateModel(nullptr);
    return ScanRmsd();
  };
  float v[3] = {0, 5.905f, 7.2f};
  const float first = SimplexSim(v, nullptr);
  std::uint64_t before = solves();
  EXPECT_EQ(SimplexSim(v, nullptr), first);
  EXPECT_EQ(solves(), before);
  EXPECT_EQ(FitControl.SimulationCount, 2);  // counted as the search asked for it
  EXPECT_FLOAT_EQ(FitControl.CurrentRmsd, first);

  struct Case {
    const char* what;
    std::function<void()> change;
    bool solved;
  };
  const Case cases[] = {
      {"another point solved in between",
       [] {
         float other[3] = {0, 5.91f, 7.2f};
         SimplexSim(other, nullptr);
       },
       true},
      {"a held value", [] { ParameterVector[1] = 4.1f; }, true},
      {"the solver's settings", [] { LammSolverSettings.PointsPerSigma *= 2.0f; }, true},
      {"a correction beside the values", [] { CorrectionOptions.WienerSkewing.On = true; }, true},
      {"the data", [] { ScanDataSet.ScanSignal[2][40] += 0.01f; }, true},
      {"a scan's time", [] { ScanDataSet.ScanHeaders[2].Time += 60.0; }, true},
      {"a scan's recorded time", [] { ScanDataSet.ScanHeaders[2].RecordedTime += 60.0; }, true},
      // The headers' speed, w^2t and temperature: without the speed a kept
      // model served after every speed rose by 1,000 rpm.
      {"every scan's speed",
       [] {
         for (int j = 1; j <= ScanDataSet.NFILES; ++j) ScanDataSet.ScanHeaders[j].Rpm += 1000.0f;
       },
       true},
      {"a scan's w^2t", [] { ScanDataSet.ScanHeaders[2].Omega2t *= 1.01; }, true},
      {"the last scan's temperature",
       [] { ScanDataSet.ScanHeaders[ScanDataSet.NFILES].Temperature += 5.0f; }, true},
      // A fit's start sets the automatic range of a bottom whose range was
      // never set: a Run before it judged back-diffusion at the fit limit.
      {"the least bottom", [] { FitControl.MINBOTTOM -= 0.05f; }, true},
      // Scans loaded anew with the same numbers: a model belongs to the
      // data set it was solved for.
      {"another data set", [] { ++ScanDataSet.Generation; }, true},
      {"the model's arrays", [] { ScanDataSet.ScanModel[3][20] = 0.0f; }, true},
      {"the systematic noise", [] { FitControl.TINoiseFitted = true; }, true},
  };
  for (const Case& c : cases) {
    SimplexSim(v, nullptr);
    c.change();
    before = solves();
    const float rmsd = SimplexSim(v, nullptr);
    EXPECT_EQ(solves() > before, c.solved) << c.what;
    EXPECT_EQ(rmsd, solvedAfresh()) << c.what;
  }
}

// A model is used again only where every value its solve reads is as it
// was solved from. Each value of every program-wide record the objective
// can reach is changed in turn, and the objective asked whether the model
// standing is still the point's; the values it answers yes for are then
// changed together and the point solved from scratch: the model must be
// the one standing (where it is not, each is solved apart to name the
// value the key misses). A value no solve reads leaves the model to be
// used again.
TEST_F(FitDriverTest, AModelIsUsedAgainOnlyWhereNothingItsSolveReadsMoved) {
  LoadScansWithSystematicNoise();
  ModelParameters.BottomFitted = 1;
  ParameterFitted[BottomSlot] = 1;
  const auto modelNow = [] {
    std::vector<float> model;
    const auto add = [&model](const OneBasedArray<float>& a) {
      for (int k = a.lo(); k <= a.hi(); ++k) model.push_back(a[k]);
    };
    for (int j = 1; j <= ScanDataSet.NFILES; ++j) add(ScanDataSet.ScanModel[j]);
    add(CommonRadialGrid.TINoise);
    add(CommonRadialGrid.RINoise);
    model.push_back(ScanRmsd());
    return model;
  };
  float point[4] = {0, 4.05f, 5.905f, 7.2f};
  SimplexSim(point, nullptr);
  const std::vector<float> standing = modelNow();
  const testsupport::RecordSnapshot solved;
  std::vector<testsupport::FieldChange> usedAgain;
  std::set<std::string> paths;
  // What a solve makes from the scans and its own settings and writes
  // before it reads (the common grid, the species' arrays, the run state),
  // and the number of scans, which their arrays hold: none of it is a
  // value a user or a road sets apart from what it is made from.
  const std::vector<std::string> made = {
      "CommonRadialGrid.", "ComponentGridSignals.", "GlobalLammArrays.",        "GlobalLammRun.",
      "SpeciesSignals.",   "ScanDataSet.NFILES",    "ScanDataSet.ScanTimeOrder"};
  for (testsupport::FieldChange& change : testsupport::ChangesOfEveryWatchedValue()) {
    if (std::any_of(made.begin(), made.end(),
                    [&change](const std::string& m) { return change.path.rfind(m, 0) == 0; }))
      continue;
    change.make();
    bool kept = false;
    {
      const SolvedModelKept model;
      kept = model.Kept();
    }
    solved.PutBack();
    if (kept) {
      paths.insert(change.path);
      usedAgain.push_back(std::move(change));
    }
  }
  // Values no solve reads: the optimiser's spread, what the fit shows.
  for (const char* path : {"FitDriverSettings.SimplexRandomization", "FitControl.EvaluationCount"})
    EXPECT_EQ(paths.count(path), 1u) << path << " is no input of a solve";
  // Each such value changed alone, and the point solved from scratch.
  std::vector<std::string> missed;
  for (testsupport::FieldChange& change : usedAgain) {
    change.make();
    SimulateModel(nullptr);
    if (modelNow() != standing) missed.push_back(change.path);
    solved.PutBack();
  }
  EXPECT_EQ(missed, std::vector<std::string>{});
}

// A fit after a Run of its start evaluates the points a fit without the
// Run evaluates and ends where that one ends: the Run's model serves as
// the fit's first point only where it is that point's model. Here the
// bottom floats with its range never set: the fit's start sets the
// automatic range, which moves the least bottom the solver judges
// back-diffusion at away from where the Run judged it.
TEST_F(FitDriverTest, AFitAfterARunOfItsStartGoesAsOneWithout) {
  LoadFittableScans();
  ModelParametersRecord& mp = ModelParameters;
  mp.SedCoefficient[1] = 4.2f;
  mp.SedCoefficientFitted[1] = 1;
  mp.BottomFitted = 1;
  FitControl.MINBOTTOM = FitControl.MAXBOTTOM = 0.0f;
  PackParameterVector();
  FitDriverSettings.OptimizerKind = OptimizerChoice::LevenbergMarquardt;
  struct Fit {
    std::vector<std::array<float, 2>> points;
    float rmsd = 0.0f;
    bool operator==(const Fit&) const = default;
  };
  const auto fit = [](bool runFirst) {
    const testsupport::RecordsKept records;
    if (runFirst) {
      SimulateModel(nullptr);
      ScanRmsd();
    }
    Fit f;
    FitDisplayLinks.ShowEvaluationProgress = [&f](platform::WindowHandle, const std::string&,
                                                  const std::string&) {
      f.points.push_back({ModelParameters.SedCoefficient[1], ModelParameters.Bottom});
    };
    EXPECT_TRUE(FitDriver(nullptr));
    f.rmsd = FitControl.CurrentRmsd;
    return f;
  };
  const Fit alone = fit(false);
  const Fit afterARun = fit(true);
  EXPECT_EQ(afterARun.points.size(), alone.points.size());
  EXPECT_EQ(afterARun.rmsd, alone.rmsd);
  EXPECT_TRUE(afterARun == alone);

  // With the range set, the Run's model is the first point's: the fit
  // takes it as standing instead of solving it again.
  FitControl.MINBOTTOM = 7.15f;
  FitControl.MAXBOTTOM = 7.25f;
  ASSERT_TRUE(RunDiscreteModel(nullptr, false));
  std::vector<std::uint64_t> solvesBefore;
  FitDisplayLinks.ShowEvaluationProgress = [&solvesBefore](platform::WindowHandle,
                                                           const std::string&, const std::string&) {
    solvesBefore.push_back(ModelSimulationsBegun());
  };
  EXPECT_TRUE(FitDriver(nullptr));
  ASSERT_GE(solvesBefore.size(), 2u);
  EXPECT_EQ(solvesBefore[1], solvesBefore[0]) << "the Run's model was solved again";
}

// A road that solves the model elsewhere (another point, a finer probe)
// only to leave it where it stood puts back the model the objective solved
// there instead of solving it again. Every program-wide record must then
// hold what a fresh solve of that point leaves, bit for bit (the loadings
// and systematic noise solved with it, the grid of its meniscus, the
// solver's run state, the rmsd), and the objective must take the model as
// standing. Where the arrays hold no model the objective solved for the
// values as they are, nothing is kept and the caller solves.
TEST_F(FitDriverTest, AKeptModelIsPutBackAsAFreshSolveOfItsPointLeavesIt) {
  LoadScansWithSystematicNoise();
  float end[3] = {0, 4.05f, 5.905f};
  const float atEnd = SimplexSim(end, nullptr);
  const LammSolverSettingsRecord settings = LammSolverSettings;
  const int evaluations = FitControl.EvaluationCount, simulations = FitControl.SimulationCount;
  const auto elsewhere = [&] {
    float other[3] = {0, 4.1f, 5.91f};
    SimplexSim(other, nullptr);
    LammSolverSettings = RefinedLammSettings(settings, 2.0);
    SimulateModel(nullptr);
    ScanRmsd();
    LammSolverSettings = settings;
    FitControl.EvaluationCount = evaluations;
    FitControl.SimulationCount = simulations;
  };
  // The plots' model curves read the rows where they lie.
  const float* row = ScanDataSet.ScanModel[2].data();
  const float* noise = CommonRadialGrid.TINoise.data();
  {
    const SolvedModelKept kept;
    ASSERT_TRUE(kept.Kept());
    elsewhere();
  }
  EXPECT_EQ(ScanDataSet.ScanModel[2].data(), row);
  EXPECT_EQ(CommonRadialGrid.TINoise.data(), noise);
  const testsupport::RecordSnapshot putBack;
  const std::uint64_t solves = ModelSimulationsBegun();
  EXPECT_EQ(SimplexSim(end, nullptr), atEnd);
  EXPECT_EQ(ModelSimulationsBegun(), solves) << "the model put back was solved again";
  FitControl.EvaluationCount = evaluations;
  FitControl.SimulationCount = simulations;
  // The same point solved afresh, as the objective solves it.
  SimulateModel(nullptr);
  ScanRmsd();
  for (const std::string& change : putBack.Changes()) ADD_FAILURE() << change;

  // A solve of the point outside a search (a Run of a fit's start) stands
  // for the objective as its own.
  ApplyObjectivePoint(end);
  SimulateModel(nullptr);
  const std::uint64_t run = ModelSimulationsBegun();
  EXPECT_EQ(SimplexSim(end, nullptr), atEnd);
  EXPECT_EQ(ModelSimulationsBegun(), run);

  // No model of these values stands: one of the held values moved, or the
  // arrays hold what no solve left.
  const std::function<void()> nothingStands[] = {
      [] { ParameterVector[1] = 51000.0f; },
      [] { ScanDataSet.ScanModel[3][20] = 0.0f; },
  };
  for (const auto& change : nothingStands) {
    SimplexSim(end, nullptr);
    change();
    const SolvedModelKept kept;
    EXPECT_FALSE(kept.Kept());
  }
}

TEST_F(FitDriverTest, ObjectiveDerivesTheOligomerMasses) {
  ModelSelection.Kind = ModelKind::SelfAssociation148;
  ParameterFitted.fill(0);
  ParameterFitted[1] = ParameterFitted[2] = 1;
  float v[3] = {0, 50000.0f, 1.0f};
  SimplexSim(v, nullptr);  // no scans: nothing is simulated
  EXPECT_FLOAT_EQ(ParameterVector[2], 200000.0f);
  EXPECT_FLOAT_EQ(ParameterVector[12], 400000.0f);
}

TEST_F(FitDriverTest, ProgressLinesHoldAnyCounter) {
  FitControl.SimulationCount = INT_MAX;
  FitControl.OptimizerStep = INT_MAX;
  FitControl.EvaluationCount = INT_MIN;
  FitControl.AnnealTemperature = 1e30f;
  FitDriverSettings.OptimizerKind = OptimizerChoice::SimulatedAnnealing;
  const std::string line = EvaluationProgressLine();
  EXPECT_EQ(line.rfind("sim #2147483647, SA step #2147483647, step#-2147483648, T=1", 0), 0u);
  EXPECT_EQ(line.substr(line.size() - 4), "    ");
  EXPECT_TRUE(EvaluationProgressSecondLine().empty());
  FitDriverSettings.OptimizerKind = OptimizerChoice::LevenbergMarquardt;
  EXPECT_EQ(EvaluationProgressSecondLine().rfind("testrmsd=", 0), 0u);
  FitDriverSettings.OptimizerKind = OptimizerChoice::Simplex;
  EXPECT_EQ(EvaluationProgressLine(), "s2147483647, step #-2147483648     ");
}

// With nothing floating the end is the model at the given values, evaluated
// once to be judged, whichever optimiser is chosen.
TEST_F(FitDriverTest, NothingFloatingEvaluatesTheModelOnce) {
  LoadFittableScans();
  ParameterFitted.fill(0);
  for (OptimizerChoice kind : {OptimizerChoice::Simplex, OptimizerChoice::SimulatedAnnealing,
                               OptimizerChoice::LevenbergMarquardt}) {
    FitDriverSettings.OptimizerKind = kind;
    EXPECT_TRUE(FitDriver(nullptr));
    EXPECT_EQ(FitControl.SimulationCount, 1);
    EXPECT_FALSE(FitControl.FitRunning);
    EXPECT_TRUE(FitOutcome.FitRan);
    EXPECT_FALSE(EvaluationFailed(FitControl.CurrentRmsd));
  }
}

// A discrete fit depends on its inputs, not on what ran before it: the
// same simplex fit, and the same annealing schedule, of s, M and the
// meniscus from the same start evaluate the same points, first and again
// after a draw of other noise in a process started a second later (no seed
// given, as in the window). Their simplexes were spread by draws from the
// program's one noise stream, which every earlier draw moved on and the
// clock started: the meniscus's spread followed it after the others no
// longer did, and the same fit ended apart in two processes.
TEST_F(FitDriverTest, TheSameFitAfterAnotherEvaluatesTheSamePoints) {
  LoadFittableScans();
  ModelParameters.SedCoefficientFitted[1] = 1;
  ModelParameters.MassOrDFitted[1] = 1;
  ModelParameters.MeniscusFitted = 1;
  std::vector<std::array<float, 3>> evaluated;
  FitDisplayLinks.ShowEvaluationProgress = [&evaluated](platform::WindowHandle, const std::string&,
                                                        const std::string&) {
    evaluated.push_back(
        {ModelParameters.SedCoefficient[1], ModelParameters.MassOrD[1], ModelParameters.Meniscus});
  };
  for (const OptimizerChoice kind :
       {OptimizerChoice::Simplex, OptimizerChoice::SimulatedAnnealing}) {
    FitDriverSettings.OptimizerKind = kind;
    FitControl.AnnealSteps = 2;
    FitControl.AnnealIterations = 10;
    const auto fitFrom = [&] {
      evaluated.clear();
      ModelParameters.SedCoefficient[1] = 3.8f;
      ModelParameters.MassOrD[1] = 45000.0f;
      ModelParameters.Meniscus = 5.91f;
      PackParameterVector();
      EXPECT_TRUE(FitDriver(nullptr));
      return evaluated;
    };
    SeedRandomGeneratorsFromTheClock(1'700'000'000);
    const auto first = fitFrom();
    SeedRandomGeneratorsFromTheClock(1'700'000'001);
    GaussianRandom(1.0f);
    const auto again = fitFrom();
    ASSERT_FALSE(first.empty());
    for (std::size_t k = 0; k < std::min(first.size(), again.size()); ++k)
      ASSERT_EQ(again[k], first[k]) << static_cast<int>(kind) << ": evaluation " << k + 1;
    EXPECT_EQ(again.size(), first.size()) << static_cast<int>(kind);
  }
}

TEST_F(FitDriverTest, AnnealingAtTemperatureZeroHandsOverToTheFinalPass) {
  LoadFittableScans();
  ModelParameters.SedCoefficient[1] = 3.9f;
  ModelParameters.SedCoefficientFitted[1] = 1;
  PackParameterVector();
  FitDriverSettings.OptimizerKind = OptimizerChoice::SimulatedAnnealing;
  FitControl.AnnealTemperature = 0.0f;
  // Only the Levenberg-Marquardt fit writes its report; the simplex's end,
  // searched again by Levenberg-Marquardt, writes none.
  const ProgramPathsRecord savedPaths = ProgramPaths;
  ProgramPaths.FitReportFile = scratch.File("mlfitreport.txt");
  for (bool thenLM : {false, true}) {
    FitControl.AnnealThenLM = thenLM;
    std::filesystem::remove(ProgramPaths.FitReportFile);
    ModelParameters.SedCoefficient[1] = 3.9f;
    PackParameterVector();
    ASSERT_TRUE(FitDriver(nullptr));
    EXPECT_EQ(std::filesystem::exists(ProgramPaths.FitReportFile), thenLM) << thenLM;
    EXPECT_NEAR(ModelParameters.SedCoefficient[1], 4.0f, 0.01f) << thenLM;
    // The residuals belong to the final point.
    EXPECT_NEAR(ScanDataSet.ScanResiduals[2][40],
                ScanDataSet.ScanSignal[2][40] - ScanDataSet.ScanModel[2][40], 1e-6);
  }
  ProgramPaths = savedPaths;
}

// A switched-off species keeps the fit ticks the user gave it, for when it
// is switched on again; no optimiser varies them meanwhile. Its values stay
// bit for bit through every evaluation of each optimiser, and its ticks
// through the fit.
TEST_F(FitDriverTest, NoOptimiserVariesASwitchedOffSpecies) {
  LoadFittableScans();
  struct Optimiser {
    const char* name;
    OptimizerChoice kind;
    bool thenLM;
  };
  const Optimiser optimisers[] = {
      {"simplex", OptimizerChoice::Simplex, false},
      {"Levenberg-Marquardt", OptimizerChoice::LevenbergMarquardt, false},
      {"annealing", OptimizerChoice::SimulatedAnnealing, false},
      {"annealing, then Levenberg-Marquardt", OptimizerChoice::SimulatedAnnealing, true},
  };
  constexpr int kOff = 2;
  const int offSlots[] = {kOff, NCOMP + kOff, 2 * NCOMP + kOff};
  FitControl.AnnealSteps = 3;
  FitControl.AnnealIterations = 20;
  for (const Optimiser& o : optimisers) {
    SCOPED_TRACE(o.name);
    ModelParametersRecord& mp = ModelParameters;
    mp.SedCoefficient[1] = 3.9f;
    mp.SedCoefficientFitted[1] = 1;
    mp.SedCoefficient[kOff] = 7.0f;
    mp.MassOrD[kOff] = 80000.0f;
    mp.Concentration[kOff] = 0.3f;
    mp.SedCoefficientFitted[kOff] = mp.MassOrDFitted[kOff] = mp.ConcentrationFitted[kOff] = 1;
    DeriveFitModeFlags();
    PackParameterVector();
    const auto before = ParameterVector;
    int evaluations = 0, moved = 0;
    FitDisplayLinks.ShowEvaluationProgress = [&](platform::WindowHandle, const std::string&,
                                                 const std::string&) {
      ++evaluations;
      for (int slot : offSlots) moved += ParameterVector[slot] != before[slot] ? 1 : 0;
    };
    FitDriverSettings.OptimizerKind = o.kind;
    FitControl.AnnealThenLM = o.thenLM;
    ASSERT_TRUE(FitDriver(nullptr));
    EXPECT_GT(evaluations, 5);
    EXPECT_EQ(moved, 0);
    for (int slot : offSlots) {
      EXPECT_EQ(ParameterVector[slot], before[slot]) << "slot " << slot;
      EXPECT_EQ(ParameterFitted[slot], 1) << "slot " << slot;
    }
    EXPECT_EQ(mp.SedCoefficient[kOff], 7.0f);
    EXPECT_EQ(mp.MassOrD[kOff], 80000.0f);
    EXPECT_EQ(mp.Concentration[kOff], 0.3f);
    EXPECT_NEAR(mp.SedCoefficient[1], 4.0f, 0.02f);
  }
}

TEST_F(FitDriverTest, AnnealingRefusesASingleTemperature) {
  LoadFittableScans();
  ParameterFitted.fill(0);
  ParameterFitted[5] = 1;
  FitDriverSettings.OptimizerKind = OptimizerChoice::SimulatedAnnealing;
  FitControl.AnnealSteps = 1;
  EXPECT_FALSE(FitDriver(nullptr));
  EXPECT_EQ(FitControl.SimulationCount, 0);
  EXPECT_FALSE(FitControl.FitRunning);
}

TEST_F(FitDriverTest, InterruptedFitEndsAtTheBestVertexAndRaisesTheFlags) {
  LoadFittableScans();
  ModelParameters.SedCoefficient[1] = 3.8f;
  ModelParameters.SedCoefficientFitted[1] = 1;
  PackParameterVector();
  // A key press during the 12th evaluation.
  FitDisplayLinks.ShowEvaluationProgress = [this](platform::WindowHandle, const std::string&,
                                                  const std::string&) {
    if (FitControl.SimulationCount == 12) backend().QueueKeyPress(nullptr, 27, 27);
  };
  ASSERT_TRUE(FitDriver(nullptr));
  EXPECT_FALSE(FitControl.FitAbort);
  EXPECT_FALSE(FitControl.FitRunning);
  EXPECT_TRUE(FitDriverSettings.SerialFitInterrupted);
  EXPECT_TRUE(FitDriverSettings.RealtimeUpdateInterrupted);
  // 12 evaluations, then the best vertex evaluated once more for real.
  EXPECT_EQ(FitControl.SimulationCount, 13);
  EXPECT_LT(FitControl.CurrentRmsd, 0.05f);
  EXPECT_LT(std::fabs(ModelParameters.SedCoefficient[1] - 4.0f), 0.2f);
}

// While a simplex stands beyond a limit of the meniscus, its status shows
// the model it computed: the meniscus at the limit, where the objective
// held it, and that model's own rmsd, not the value raised by the share
// beyond (the rise that leads the search back). The data's meniscus 5.9
// lies beyond the upper limit 5.88, so the simplex keeps stepping out.
TEST_F(FitDriverTest, TheStatusShowsTheModelComputedBeyondALimit) {
  LoadFittableScans();
  backend().SetWindowsWatched(true);
  backend().SetClockStep(1000);  // every best vertex is due to be shown
  FitControl.MINMENISCUS = 5.80f;
  FitControl.MAXMENISCUS = 5.88f;
  ModelParameters.Meniscus = 5.85f;
  ModelParameters.MeniscusFitted = 1;
  PackParameterVector();
  struct Shown {
    float meniscus, rmsd;
  };
  std::vector<Shown> shown;
  const auto kept = FitDisplayLinks.FitResultText;
  FitDisplayLinks.FitResultText = [&shown](platform::WindowHandle) {
    shown.push_back({ParameterVector[MeniscusSlot], FitControl.CurrentRmsd});
  };
  FitDriverSettings.OptimizerKind = OptimizerChoice::Simplex;
  const bool fitted = FitDriver(nullptr);
  FitDisplayLinks.FitResultText = kept;
  ASSERT_TRUE(fitted);
  // The model at the limit, computed apart from the fit.
  float limit[2] = {0.0f, 5.88f};
  const float limitRmsd = SimplexSim(limit, nullptr);
  ASSERT_GT(limitRmsd, 1e-4f);
  int atTheLimit = 0;
  for (const Shown& s : shown) {
    EXPECT_GE(s.meniscus, 5.80f);
    EXPECT_LE(s.meniscus, 5.88f);
    if (s.meniscus != 5.88f) continue;
    ++atTheLimit;
    EXPECT_NEAR(s.rmsd, limitRmsd, 1e-5f * limitRmsd);
  }
  EXPECT_GT(atTheLimit, 0);
}

// Where the loadings are solved with each model, the analysis a running
// simplex saves at its best vertex holds that vertex's own loading: the
// records hold the last evaluation's, another point's, and with it the
// saved set was of no one point.
TEST_F(FitDriverTest, TheSavedBestVertexHoldsTheLoadingSolvedForIt) {
  LoadFittableScans();
  ScratchFolder folder;
  const std::string path = folder.File("~tmppars");
  DataFileLocation.TempParameterFilePath = path;
  FitControl.SaveBestParameters = true;
  ModelParameters.LinearConcentrations = true;
  ModelParameters.ConcentrationFitted[1] = 0;
  ModelParameters.SedCoefficient[1] = 3.8f;
  ModelParameters.SedCoefficientFitted[1] = 1;
  PackParameterVector();
  ASSERT_TRUE(LoadingsSolvedWithEachModel());
  // As the file writes them: s (line 7) and the loading (line 3).
  const auto text = [](float v) { return ExactDecimal(v); };
  std::map<std::string, std::set<std::string>> solved;  // s -> loadings solved with it
  std::set<std::pair<std::string, std::string>> saved;
  std::string evaluated;
  const auto note = [&] {
    if (!evaluated.empty()) solved[evaluated].insert(text(ModelParameters.Concentration[1]));
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    if (lines.size() > 7) saved.emplace(lines[6], lines[2]);
  };
  FitDisplayLinks.ShowEvaluationProgress = [&](platform::WindowHandle, const std::string&,
                                               const std::string&) {
    note();
    evaluated = text(ModelParameters.SedCoefficient[1]);
  };
  ASSERT_TRUE(FitDriver(nullptr));
  note();
  DataFileLocation.TempParameterFilePath.clear();
  ASSERT_GT(saved.size(), 3u);
  for (const auto& [s, loading] : saved) {
    ASSERT_TRUE(solved.contains(s)) << s;
    EXPECT_TRUE(solved[s].contains(loading))
        << "s " << s << " saved with loading " << loading << ", solved with " << *solved[s].begin();
  }
}

// A value that the evaluations change while the rmsd stays (here the slot
// of a switched-off species, doubled and halved from one restart to the
// next, as a solve of the linear parameters once moved the concentration)
// never lets two restarts of the simplex agree. The fit ends after its
// bounded number of restarts, and whether its end is a minimum is the end
// check's word, from the end and the data: a value that moves between
// restarts relative to itself (a baseline near zero) said "NOT CONVERGED"
// at a minimum.
TEST_F(FitDriverTest, RestartsThatNeverAgreeEndAtTheirBoundAndTheEndCheckJudges) {
  LoadFittableScans();
  FitControl.MassInsteadOfD = true;
  ModelParameters.SedCoefficient[1] = 3.9f;
  ModelParameters.SedCoefficientFitted[1] = 1;
  PackParameterVector();
  // The harness presses a key after far more evaluations than the bounded
  // restarts take, so that a fit that never ends is stopped and fails here.
  FitDisplayLinks.ShowEvaluationProgress = [this](platform::WindowHandle, const std::string&,
                                                  const std::string&) {
    ParameterVector[2] = 1000.0f * static_cast<float>(1 + FitControl.OptimizerStep % 2);
    if (FitControl.SimulationCount == 20000) backend().QueueKeyPress(nullptr, 27, 27);
  };
  ASSERT_TRUE(FitDriver(nullptr));
  EXPECT_FALSE(FitOutcome.Interrupted);
  EXPECT_TRUE(FitOutcome.Converged) << FitOutcome.NotConvergedReason;
  EXPECT_LT(std::fabs(ModelParameters.SedCoefficient[1] - 4.0f), 0.05f);
}

}  // namespace
