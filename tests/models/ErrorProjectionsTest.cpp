// Error projections on synthetic one-species data of known noise, and the
// rmsd maps walked over analytic surfaces: row counts, the snake of the
// full grid, the contour line, a level that is never reached, and the
// analysis every map gives back however it ends.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "models/ErrorProjections.h"
#include "models/FitDriver.h"
#include "models/ModelsTestSupport.h"
#include "models/ParameterPacking.h"
#include "models/SimulateModel.h"
#include "models/TempParameterFile.h"
#include "state/ComputationAbort.h"
#include "state/ParameterVector.h"
#include "numerics/RandomNumbers.h"

namespace {

constexpr int kProjectionScans = 8;
constexpr float kProjectionRpm = 50000.0f;

class ErrorProjectionsTest : public ModelsTest {
 protected:
  void SetUp() override {
    ModelsTest::SetUp();
    SeedClockRandomGenerators(5);
    SetUpVelocityFitCell(kProjectionScans, 0.005, 1500.0, kProjectionRpm);
    ContourRefit = SimplexWithRestarts;
  }
  void TearDown() override {
    ContourRefit = SimplexWithRestarts;
    ModelsTest::TearDown();
  }
  // One species of 4 S and 50 kDa with seeded noise; then the model with
  // only its loading floating (solved linearly), s and M fixed at the truth.
  static void MakeData(float noise) {
    ModelParametersRecord& m = ModelParameters;
    m.ComponentOn = {0, 1, 0, 0, 0};
    m.SedCoefficient[1] = 4.0f;
    m.MassOrD[1] = 50000.0f;
    m.Concentration[1] = 1.0f;
    m.SedCoefficientFitted[1] = m.MassOrDFitted[1] = m.ConcentrationFitted[1] = 0;
    DeriveFitModeFlags();
    PackParameterVector();
    SimulateModel(nullptr);
    DataFromModelWithNoise(77, noise);
    m.ConcentrationFitted[1] = 1;
    DeriveFitModeFlags();
    PackParameterVector();
  }
};

TEST_F(ErrorProjectionsTest, ProjectionOfSBracketsTheTruthAndNarrowsWithLessNoise) {
  float widths[2] = {0.0f, 0.0f};
  const float noises[2] = {0.01f, 0.005f};
  for (int i = 0; i < 2; ++i) {
    MakeData(noises[i]);
    const float best = SimplexWithRestarts(nullptr);
    ASSERT_GT(best, 0.0f);
    EXPECT_NEAR(best, noises[i], 0.1f * noises[i]);
    const float critical = best * 1.02f;
    std::optional<float> lower, upper;
    ASSERT_EQ(ErrorProjectionS(nullptr, 0.02f, critical, lower, upper), ProjectionResult::Found);
    ASSERT_TRUE(lower && upper);
    EXPECT_LT(*lower, 4.0f);
    EXPECT_GT(*upper, 4.0f);
    // The held s is back at its value, and stays unfitted.
    EXPECT_FLOAT_EQ(ParameterVector[5], 4.0f);
    EXPECT_EQ(ParameterFitted[5], 0);
    widths[i] = *upper - *lower;
  }
  // The interval scales with the noise.
  EXPECT_NEAR(widths[1] / widths[0], 0.5f, 0.15f);
  EXPECT_EQ(ProjectionSummaryS(4.0f, 3.9f, 4.1f, 0.0102f),
            "s = 4.000 [3.900, 4.100] S\n(critical rmsd value is 0.010200)");
}

TEST_F(ErrorProjectionsTest, ProjectionThatNeverReachesTheLevelSaysNotFound) {
  MakeData(0.01f);
  // A flat surface: no held value ever reaches the critical rmsd.
  ContourRefit = [](platform::WindowHandle) { return 0.001f; };
  std::optional<float> lower = 3.0f, upper = 5.0f;
  EXPECT_EQ(ErrorProjectionS(nullptr, 0.1f, 1e6f, lower, upper), ProjectionResult::NotFound);
  EXPECT_FALSE(lower);
  EXPECT_FALSE(upper);
  // A side without a limit says so; it has no value, not 0.
  EXPECT_EQ(ProjectionSummaryS(4.0f, std::nullopt, 4.1f, 0.0102f),
            "s = 4.000 [not found, 4.100] S\n(critical rmsd value is 0.010200)");
  FitControl.MassInsteadOfD = true;
  EXPECT_EQ(ProjectionSummaryM(50000.0f, 48000.0f, std::nullopt, 0.0102f),
            "M = 50000 [48000, not found] Da\n(critical rmsd value is 0.010200)");
  EXPECT_FLOAT_EQ(ParameterVector[5], 4.0f);
}

class ContourMapsTest : public ModelsTest {
 protected:
  void SetUp() override {
    ModelsTest::SetUp();
    SelectModelKind(ModelKind::NonInteractingSpecies);
    PackParameterVector();
  }
  void TearDown() override {
    ContourRefit = SimplexWithRestarts;
    ModelsTest::TearDown();
  }
  ScratchFolder folder_;
};

TEST_F(ContourMapsTest, GridCountsAndTheLgKRows) {
  EXPECT_EQ(ContourGridCount(3.0f, 5.0f, 0.5f), 5);
  EXPECT_EQ(ContourGridCount(3.0f, 5.2f, 0.5f), 5);
  EXPECT_EQ(ContourGridCount(0.0f, 0.3f, 0.1f), 4);  // float steps that land just short
  ContourRefit = [](platform::WindowHandle) { return ParameterVector[3] * 0.001f; };
  SelectModelKind(ModelKind::MonomerDimer);
  PackParameterVector();
  const std::string path = folder_.File("Kcontour.dat");
  EXPECT_EQ(ContourMapK(nullptr, path, 3.0f, 5.2f, 0.5f).rows, 5);
  const auto rows = ReadNumberRows(path);
  ASSERT_EQ(rows.size(), 5u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_NEAR(rows[i][0], 3.0f + 0.5f * static_cast<float>(i), 1e-5f);
    EXPECT_NEAR(rows[i][1], rows[i][0] * 0.001f, 1e-6f);
  }
  EXPECT_FALSE(FitControl.FitAbort);
}

// An increment a billion times smaller than the range: every map's rows
// are made before its first fit, and such a count does not fit an int.
// Beyond the bound along either parameter, a map makes and writes nothing.
TEST_F(ContourMapsTest, AMapBeyondItsPointBoundMakesNothing) {
  EXPECT_EQ(ContourGridCount(0.0f, 999.0f, 1.0f), MostContourPointsPerAxis);
  EXPECT_EQ(ContourGridCount(0.0f, 1000.0f, 1.0f), MostContourPointsPerAxis + 1);
  EXPECT_EQ(ContourGridCount(0.0f, 10.0f, 1e-9f), MostContourPointsPerAxis + 1);
  EXPECT_EQ(ContourGridCount(-3e38f, 3e38f, 1e-30f), MostContourPointsPerAxis + 1);
  int refits = 0;
  ContourRefit = [&refits](platform::WindowHandle) {
    ++refits;
    return 1.0f;
  };
  SelectModelKind(ModelKind::MonomerDimer);
  PackParameterVector();
  const std::string k = folder_.File("Kcontour.dat"), sm = folder_.File("contour.dat");
  EXPECT_EQ(ContourMapK(nullptr, k, 3.0f, 5.0f, 1e-9f).rows, 0);
  EXPECT_EQ(ContourMapSM(nullptr, sm, 1, 3, 1, 10, 40, 1e-9f, 0, 1, 10).rows, 0);
  EXPECT_EQ(refits, 0);
  EXPECT_FALSE(std::filesystem::exists(k));
  EXPECT_FALSE(std::filesystem::exists(sm));
}

TEST_F(ContourMapsTest, FullGridWalksYUpDownUp) {
  ContourRefit = [](platform::WindowHandle) { return ParameterVector[5] + ParameterVector[1]; };
  const std::string path = folder_.File("contour.dat");
  // x = s: 1, 2, 3; y = M: 10, 20, 30, 40.
  EXPECT_EQ(ContourMapSM(nullptr, path, 1, 3, 1, 10, 40, 10, 0, 1, 10).rows, 12);
  const auto rows = ReadNumberRows(path);
  ASSERT_EQ(rows.size(), 12u);
  const float ys[12] = {10, 20, 30, 40, 40, 30, 20, 10, 10, 20, 30, 40};
  for (std::size_t i = 0; i < 12; ++i) {
    EXPECT_FLOAT_EQ(rows[i][0], static_cast<float>(1 + i / 4)) << i;
    EXPECT_FLOAT_EQ(rows[i][1], ys[i]) << i;
    EXPECT_FLOAT_EQ(rows[i][2], rows[i][0] + rows[i][1]) << i;
  }
}

TEST_F(ContourMapsTest, ContourLineOfABowlIsClosedAndNearTheLevel) {
  // rmsd = 1 + distance squared from (5, 5): the level 5 is the circle of
  // radius 2. (A refit that gives 0 gives no rmsd at all.)
  ContourRefit = [](platform::WindowHandle) {
    const float dx = ParameterVector[5] - 5.0f, dy = ParameterVector[6] - 5.0f;
    return 1.0f + dx * dx + dy * dy;
  };
  const std::string path = folder_.File("contour.dat");
  const int evaluated = ContourMapS1S2(nullptr, path, 0, 10, 0.5f, 0, 10, 0.5f, 5.0f, 5, 5).rows;
  EXPECT_GT(evaluated, 4);
  EXPECT_LT(evaluated, 21 * 21);  // it follows the line instead of covering the grid
  const auto points = ReadNumberRows(path);
  ASSERT_GE(points.size(), 3u);
  EXPECT_EQ(points.front(), points.back());
  for (const auto& p : points) {
    const float r = std::hypot(p[0] - 5.0f, p[1] - 5.0f);
    EXPECT_NEAR(r, 2.0f, 0.3f);
  }

  // A level above every value of the surface: an empty line and the message.
  ContourRefit = [](platform::WindowHandle) { return 1.0f; };
  ContourMapS1S2(nullptr, path, 0, 2, 1, 0, 2, 1, 5.0f, 0, 0);
  EXPECT_EQ(ReadWholeFile(path), "");
  EXPECT_EQ(LogLinesWith("level not reached").size(), 1u);
}

// Each map steps slots as the parameters it names; a model whose slots
// hold something else (the grid limits of a distribution, the log10 Ka
// that only the association models keep in slot 3) gets no map: no refit,
// no file, the vector and flags as they were, bit for bit.
TEST_F(ContourMapsTest, MapsOfSlotsTheModelDoesNotHoldChangeNothing) {
  int refits = 0;
  ContourRefit = [&refits](platform::WindowHandle) {
    ++refits;
    return 1.0f;
  };
  enum class Map { SM, S1S2, K };
  const struct {
    ModelKind kind;
    Map map;
  } cases[] = {{ModelKind::ContinuousCS, Map::SM}, {ModelKind::ContinuousCS, Map::S1S2},
               {ModelKind::ContinuousCS, Map::K},  {ModelKind::CumulantAnalysis, Map::SM},
               {ModelKind::MonomerDimer, Map::SM}, {ModelKind::NonInteractingSpecies, Map::K},
               {ModelKind::ReactingABC, Map::K}};
  for (const auto& c : cases) {
    SelectModelKind(c.kind);
    PackParameterVector();
    const auto values = ParameterVector;
    const auto flags = ParameterFitted;
    const std::string path = folder_.File("refused.dat");
    int rows = -1;
    if (c.map == Map::SM) rows = ContourMapSM(nullptr, path, 1, 3, 1, 10, 40, 10, 0, 1, 10).rows;
    if (c.map == Map::S1S2) rows = ContourMapS1S2(nullptr, path, 1, 3, 1, 1, 3, 1, 0, 1, 1).rows;
    if (c.map == Map::K) rows = ContourMapK(nullptr, path, 3.0f, 5.0f, 0.5f).rows;
    const int kind = static_cast<int>(c.kind);
    EXPECT_EQ(rows, 0) << kind;
    EXPECT_EQ(refits, 0) << kind;
    EXPECT_FALSE(std::filesystem::exists(path)) << kind;
    EXPECT_EQ(std::memcmp(values.data(), ParameterVector.data(), sizeof values), 0) << kind;
    EXPECT_TRUE(flags == ParameterFitted) << kind;
  }
}

// Each map refits at every grid point, and every refit moves what a fit
// moves: the free slots, the floated settings beside the vector, and the
// saved analysis, written with each trial. However the map ends, it gives
// back the analysis it started from; a key press ends it at once, and the
// refit the key cut short is no point of the surface: the table keeps the
// rows before it, the contour the crossings found so far as an open line,
// with no "level not reached". A failure that stops a refit ends it the
// same way, and is told from a key press: the outcome says which.
TEST_F(ContourMapsTest, EveryMapGivesBackTheAnalysisItStartedFrom) {
  enum class Map { SM, S1S2Line, K };
  enum class Stop { Key, Failure };
  const struct {
    const char* name;
    ModelKind kind;
    Map map;
    int keyAt;  // the refit a stop ends; 0: none
    int rows;   // rows in the file, -1: not counted
    Stop stop = Stop::Key;
  } cases[] = {
      {"s-M grid", ModelKind::NonInteractingSpecies, Map::SM, 0, 6},
      {"s-M grid, key at the 4th point", ModelKind::NonInteractingSpecies, Map::SM, 4, 3},
      {"s-M grid, failure at the 4th point", ModelKind::NonInteractingSpecies, Map::SM, 4, 3,
       Stop::Failure},
      {"s1-s2 line", ModelKind::MonomerDimer, Map::S1S2Line, 0, -1},
      {"s1-s2 line, key at the 12th point", ModelKind::MonomerDimer, Map::S1S2Line, 12, -1},
      {"s1-s2 line, failure at the 12th point", ModelKind::MonomerDimer, Map::S1S2Line, 12, -1,
       Stop::Failure},
      {"lg K", ModelKind::MonomerDimer, Map::K, 0, 5},
      {"lg K, key at the 3rd point", ModelKind::MonomerDimer, Map::K, 3, 2},
      {"lg K, failure at the 3rd point", ModelKind::MonomerDimer, Map::K, 3, 2, Stop::Failure},
  };
  FluorescenceCorrectionsRecord& fl = CorrectionOptions.Fluorescence;
  float& skew = CorrectionOptions.WienerSkewing.Magnitude;
  DataFileLocation.TempParameterFilePath = folder_.File("~tmppars");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SelectModelKind(c.kind);
    PackParameterVector();
    for (int slot = 1; slot <= 12; ++slot) {
      ParameterVector[slot] = 1.5f + 0.25f * static_cast<float>(slot);
      ParameterFitted[slot] = 1;
    }
    UnpackParameterVector();
    fl.MagnificationGradient = 1.0024f;
    skew = 0.3f;
    TmpSaveBestParams(nullptr, false);
    const std::string analysis = ReadWholeFile(DataFileLocation.TempParameterFilePath);
    const auto values = ParameterVector;
    const auto flags = ParameterFitted;
    int refits = 0;
    ContourRefit = [&](platform::WindowHandle) {
      ParameterVector[9] += 1.0f;
      UnpackParameterVector();
      fl.MagnificationGradient += 0.001f;
      skew += 0.01f;
      TmpSaveBestParams(nullptr, false);
      // A key or click while the map is busy stops it as the user's (and
      // the stop is left standing for the map to spend); a failure sets
      // only the flag the refit's objective ends at.
      if (++refits == c.keyAt) {
        if (c.stop == Stop::Key) ComputationAbort.Stop();
        FitControl.FitAbort = true;
      }
      const float dx = ParameterVector[5] - 5.0f, dy = ParameterVector[6] - 5.0f;
      return 1.0f + dx * dx + dy * dy;
    };
    const std::string path = folder_.File("map.dat");
    backend().ClearLog();
    ContourMapOutcome outcome;
    if (c.map == Map::SM) outcome = ContourMapSM(nullptr, path, 1, 3, 1, 10, 20, 10, 0, 1, 10);
    if (c.map == Map::S1S2Line) outcome = ContourMapS1S2(nullptr, path, 1, 9, 1, 1, 9, 1, 5, 5, 5);
    if (c.map == Map::K) outcome = ContourMapK(nullptr, path, 3.0f, 5.0f, 0.5f);
    ContourRefit = SimplexWithRestarts;
    ASSERT_GT(refits, 1);
    EXPECT_EQ(std::memcmp(values.data(), ParameterVector.data(), sizeof values), 0);
    EXPECT_TRUE(flags == ParameterFitted);
    EXPECT_EQ(fl.MagnificationGradient, 1.0024f);
    EXPECT_EQ(skew, 0.3f);
    EXPECT_EQ(ReadWholeFile(DataFileLocation.TempParameterFilePath), analysis);
    EXPECT_FALSE(FitControl.FitAbort);
    const auto rows = ReadNumberRows(path);
    if (c.rows >= 0) {
      EXPECT_EQ(rows.size(), static_cast<std::size_t>(c.rows));
    }
    if (c.keyAt > 0) {
      EXPECT_EQ(refits, c.keyAt);
    }
    EXPECT_EQ(outcome.interrupted, c.keyAt > 0 && c.stop == Stop::Key);
    EXPECT_EQ(outcome.endedByAFailure, c.keyAt > 0 && c.stop == Stop::Failure);
    EXPECT_FALSE(ComputationAbort);
    if (c.map == Map::S1S2Line) {
      // The line closes only when the walk went round.
      ASSERT_GE(rows.size(), 2u);
      EXPECT_EQ(rows.front() == rows.back(), c.keyAt == 0);
      EXPECT_TRUE(LogLinesWith("level not reached").empty());
    }
  }
  DataFileLocation.TempParameterFilePath.clear();
}

}  // namespace
