// Distribution grids: the grid kinds of the models, the mixed linear and
// logarithmic spacing, the c(M) and light-scattering grids, the s x f/f0
// points, file grids, refusals, the visibility check of the ls-g*(s) grids
// and the rebuild test of the s x f/f0 kernel.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <tuple>
#include <vector>

#include "data/AnalysisSideFiles.h"
#include "data/DlsLoading.h"
#include "distributions/ContiGrid.h"
#include "distributions/ContiRunFixture.h"
#include "numerics/Hydrodynamics.h"
#include "support/RecordWatch.h"

namespace {

// Fills the global settings records, runs the grid builder and compares the s, M and D values it
// leaves in the result records with expected ends, spacings and counts. Tests of MakeGridPoints
// need only a model kind and its settings; those of MakeContiGrid load scans first, because the
// kernel size and the range questions depend on them. The result arrays are one-based, so their
// unused slot 0 is dropped before the zero-based helpers look at the spacing. A setting stays in
// force from one build to the next within a test, and several tests rely on that when they change
// a single value and build again.
std::vector<float> Grid(const std::vector<float>& v) {
  // Needs at least the unused slot 0 to be there: on an empty vector, begin() + 1 would already be
  // past the end.
  return {v.begin() + 1, v.end()};
}

bool StrictlyIncreasing(const std::vector<float>& g) {
  // Equal neighbours fail, and so does a NaN, because the comparison is negated instead of written
  // as <=. Grids of no or one point pass.
  for (std::size_t i = 1; i < g.size(); ++i)
    if (!(g[i] > g[i - 1])) return false;
  return true;
}

// Successive differences of g[from..to] (0-based, inclusive) agree within tol
// relative to the first of them.
void ExpectEqualSteps(const std::vector<float>& g, std::size_t from, std::size_t to, double tol) {
  // The first step is the reference, so from + 1 must lie inside g.
  const double first = g[from + 1] - g[from];
  // Point to is read but starts no step: 0 and 99 check the 99 steps of a 100-point grid.
  for (std::size_t i = from; i < to; ++i)
    EXPECT_NEAR(g[i + 1] - g[i], first, std::fabs(first) * tol) << "step " << i;
}

// One row of the table below: settings runs before the build, and check gets the finished s and M
// grids without slot 0.
struct GridCase {
  const char* name;
  ModelKind kind;
  std::function<void(DistributionSettingsRecord&)> settings;
  // Total size of the grid, floating and sedimenting parts together.
  int points;
  std::function<void(const std::vector<float>& s, const std::vector<float>& m)> check;
};

class ContiGridKinds : public ContiRunTest, public ::testing::WithParamInterface<GridCase> {};

TEST_P(ContiGridKinds, BuildsTheGridOfTheModel) {
  const GridCase& c = GetParam();
  ModelSelection.Kind = c.kind;
  c.settings(DistributionSettings);
  // What a check of the settings foresees is the grid the run makes.
  const std::vector<float> planned = PlannedSGrid();
  // The plan has to be taken before this call, since a build may change the settings, as the
  // fallback to a linear grid does.
  ASSERT_TRUE(MakeGridPoints());
  // An empty plan counts as no prediction. Otherwise the comparison is exact and includes slot 0.
  if (!planned.empty()) {
    EXPECT_EQ(planned, DistributionResult.DistSGrid);
  }
  EXPECT_EQ(DistributionSettings.DistGridSize, c.points);
  const auto s = Grid(DistributionResult.DistSGrid), m = Grid(DistributionResult.DistMGrid);
  // Stops here on a wrong size, because the checks use fixed indices such as s[69].
  ASSERT_EQ(static_cast<int>(s.size()), c.points);
  // The comparison is made in double, so a prior held as the float 0.01f would not pass.
  for (double p : DistributionGrid.PriorProbabilities) EXPECT_EQ(p, 0.01);
  c.check(s, m);
}

const GridCase kGridCases[] = {
    {"LinearUsesTheFloorOfTheResolution", ModelKind::ContinuousCS,
     [](auto& d) {
       // Floored to 100 points, which gives 99 steps of 14.5/99, about 0.146 S.
       d.Resolution = 100.7f;
       d.Smin = 0.5f;
       d.Smax = 15.0f;
     },
     100,
     [](const auto& s, const auto& m) {
       EXPECT_EQ(s.front(), 0.5f);
       EXPECT_EQ(s.back(), 15.0f);
       ExpectEqualSteps(s, 0, 99, 1e-4);
       // Exact equality holds only if the builder gets M from the same function and the same float
       // s.
       for (std::size_t i = 0; i < s.size(); ++i) EXPECT_EQ(m[i], CalculateM(s[i]));
     }},
    {"FlotationAddsTheSedimentingPart", ModelKind::CSFlotation,
     [](auto& d) {
       d.Resolution = 20.0f;
       d.Smin = 1.0f;
       d.Smax = 10.0f;
       // The floating points come on top of Resolution: 50 + 20 = 70.
       d.FlotationSettings.FlotationGridN = 50;
       d.FlotationSettings.FlotationOnly = false;
       d.FlotationSettings.FlotationMinS = -12.0f;
       d.FlotationSettings.FlotationMaxS = -2.0f;
     },
     70,
     [](const auto& s, const auto&) {
       // The floating part comes first, in indices 0 to 49, and the sedimenting part follows from
       // 50.
       EXPECT_EQ(s[0], -12.0f);
       EXPECT_EQ(s[49], -2.0f);
       EXPECT_EQ(s[50], 1.0f);
       EXPECT_EQ(s[69], 10.0f);
       // Each part has its own step, 10/49 and 9/19, and the jump from -2 to 1 belongs to neither,
       // so the two are checked apart.
       ExpectEqualSteps(s, 0, 49, 1e-4);
       ExpectEqualSteps(s, 50, 69, 1e-4);
     }},
    {"LogarithmicFromZeroStartsAt005", ModelKind::ContinuousCS,
     [](auto& d) {
       d.LogarithmicGrid = true;
       d.LogSpacedSminOn = false;
       d.Resolution = 40.0f;
       // Zero has no logarithm, so the builder puts 0.05 in its place as the lower end.
       d.Smin = 0.0f;
       d.Smax = 20.0f;
     },
     40,
     [](const auto& s, const auto&) {
       EXPECT_NEAR(s.front(), 0.05f, 1e-6);
       EXPECT_NEAR(s.back(), 20.0f, 1e-4);
       // A constant ratio marks logarithmic spacing; here it is 400^(1/39), about 1.17.
       for (std::size_t i = 1; i + 1 < s.size(); ++i)
         EXPECT_NEAR(s[i + 1] / s[i], s[1] / s[0], 1e-4);
     }},
    {"LinearBelowLogSpacedSminMayEndBeyondSmax", ModelKind::CSFlotation,
     [](auto& d) {
       d.LogarithmicGrid = true;
       d.LogSpacedSminOn = true;
       d.LogSpacedSmin = 3.0f;
       d.Resolution = 20.0f;
       d.Smin = 0.5f;
       d.Smax = 15.0f;
       // 12 floating points and the 20 of Resolution make 32.
       d.FlotationSettings.FlotationGridN = 12;
       d.FlotationSettings.FlotationOnly = false;
       d.FlotationSettings.FlotationMinS = -20.0f;
       d.FlotationSettings.FlotationMaxS = -1.0f;
     },
     32,
     [](const auto& s, const auto&) {
       EXPECT_TRUE(StrictlyIncreasing(s));
       // Smax is 15 here, so code that uses a mixed grid must take its upper end from the last
       // point and not from Smax.
       EXPECT_GT(s.back(), 15.5f);
     }},
    {"LogarithmicWithNegativeLimitFallsBackToLinear", ModelKind::ContinuousCS,
     [](auto& d) {
       d.LogarithmicGrid = true;
       d.Resolution = 30.0f;
       // A range that crosses zero. Unlike the signed logarithmic test further down, this case
       // leaves LogSpacedSminOn as the fixture has it.
       d.Smin = -5.0f;
       d.Smax = 10.0f;
     },
     30,
     [](const auto& s, const auto&) {
       // The fallback clears the setting itself, so whoever reads it after the build sees the
       // spacing really used.
       EXPECT_FALSE(DistributionSettings.LogarithmicGrid);
       ExpectEqualSteps(s, 0, 29, 1e-4);
     }},
    {"EntirelyFloatingLogarithmicGridIsNegatedAndIncreasing", ModelKind::CSFlotation,
     [](auto& d) {
       d.LogarithmicGrid = true;
       d.LogSpacedSminOn = false;
       d.FlotationSettings.FlotationGridN = 30;
       // With the floating part alone, Resolution, Smin and Smax do not count and need no values
       // here.
       d.FlotationSettings.FlotationOnly = true;
       d.FlotationSettings.FlotationMinS = -20.0f;
       d.FlotationSettings.FlotationMaxS = -1.0f;
     },
     30,
     [](const auto& s, const auto&) {
       EXPECT_TRUE(StrictlyIncreasing(s));
       EXPECT_NEAR(s.front(), -20.0f, 1e-4);
       EXPECT_NEAR(s.back(), -1.0f, 1e-5);
       // The magnitudes shrink towards -1, so the ratio is taken the other way round, 20^(1/29) or
       // about 1.11, and the points lie closest near -1.
       for (std::size_t i = 1; i + 1 < s.size(); ++i)
         EXPECT_NEAR(s[i] / s[i + 1], s[0] / s[1], 1e-4);
     }},
    {"MolarMassGridIsEvenInMToTheTwoThirds", ModelKind::ContinuousCM,
     [](auto& d) {
       d.Resolution = 50.0f;
       // For this model the limits are molar masses, not s values.
       d.Smin = 10000.0f;
       d.Smax = 500000.0f;
     },
     50,
     [](const auto&, const auto& m) {
       EXPECT_EQ(m.front(), 10000.0f);
       EXPECT_EQ(m.back(), 500000.0f);
       std::vector<float> x(m.size());
       // The cube root of M squared is M^(2/3). It runs from about 464 to 6300, so the 49 steps
       // are about 119 each.
       for (std::size_t i = 0; i < m.size(); ++i) x[i] = std::cbrt(m[i] * m[i]);
       ExpectEqualSteps(x, 0, 49, 1e-3);
     }},
};

INSTANTIATE_TEST_SUITE_P(Kinds, ContiGridKinds, ::testing::ValuesIn(kGridCases),
                         [](const ::testing::TestParamInfo<GridCase>& p) {
                           // The names become part of the test names, so each must be unique and
                           // hold only letters, digits or underscores.
                           return std::string(p.param.name);
                         });

TEST_F(ContiRunTest, SignedLogarithmicGridSplitsThePointsBetweenBothSigns) {
  ModelSelection.Kind = ModelKind::ContinuousCS;
  auto& d = DistributionSettings;
  d.LogarithmicGrid = true;
  d.LogSpacedSminOn = false;
  d.Resolution = 60.0f;
  d.Smin = -11.0f;
  d.Smax = 21.0f;
  // Marks the range as accepted beforehand, so that no question has to be answered in this test.
  SminWarningAccepted = true;
  const std::vector<float> planned = PlannedSGrid();
  ASSERT_TRUE(MakeGridPoints());
  EXPECT_EQ(planned, DistributionResult.DistSGrid);
  const auto s = Grid(DistributionResult.DistSGrid);
  // (11 − 1)/((11 − 1) + (21 − 1)) of the 60 points are negative.
  int negative = 0;
  // The comparison adds 1 for a negative point and 0 otherwise.
  for (float v : s) negative += v < 0;
  EXPECT_EQ(negative, 20);
  EXPECT_TRUE(StrictlyIncreasing(s));
  EXPECT_NEAR(s.front(), -11.0f, 1e-4);
  // The two halves stop at -1 and 1, so no point falls between them, where a logarithmic grid
  // could not pass through zero.
  EXPECT_NEAR(s[19], -1.0f, 1e-5);
  EXPECT_NEAR(s[20], 1.0f, 1e-5);
  EXPECT_NEAR(s.back(), 21.0f, 1e-4);
}

// Stokes-Einstein: D·Rh = kT/(6πη) at every point of a light-scattering grid.
TEST_F(ContiRunTest, LightScatteringGridsPairRadiusAndDiffusion) {
  DlsDataMode = true;
  DlsRecords.Resize(1, 1);
  // Must agree with the 293.15 K in the constant below.
  DlsRecords[1].DlsTemperature = 20.0f;
  // In cgs units, with the viscosity of water at 20 degrees as 0.01002 poise; the value is about
  // 2.14e-13.
  const double kT6PiEta = 1.380649e-16 * 293.15 / (6.0 * std::numbers::pi * 0.01002);  // cm^3/s
  struct Case {
    ModelKind kind;
    // Each case below sets just one of the three.
    bool linear, logRh, logD;
  };
  for (const Case c :
       {Case{ModelKind::DlsIRh, false, true, false}, Case{ModelKind::DlsIRh, false, false, true},
        Case{ModelKind::DlsID, false, false, true}, Case{ModelKind::DlsID, true, false, false}}) {
    ModelSelection.Kind = c.kind;
    auto& d = DistributionSettings;
    d.DlsGridLinear = c.linear;
    d.DlsGridLogRh = c.logRh;
    d.DlsGridLogD = c.logD;
    d.Resolution = 20.0f;
    d.Smin = 1.0f;  // nm or F
    d.Smax = c.kind == ModelKind::DlsID ? 50.0f : 100.0f;
    ASSERT_TRUE(MakeGridPoints());
    // For both kinds the s slot holds log10 of the radius and the M slot log10 of D.
    const auto rh = Grid(DistributionResult.DistSGrid), dd = Grid(DistributionResult.DistMGrid);
    // The factor 100 turns a radius in metres into centimetres, to match D in cm^2/s.
    for (std::size_t i = 0; i < rh.size(); ++i)
      EXPECT_NEAR(std::pow(10.0, rh[i]) * 100.0 * std::pow(10.0, dd[i]), kT6PiEta, kT6PiEta * 2e-3)
          << static_cast<int>(c.kind) << " point " << i;
    if (c.logRh) ExpectEqualSteps(rh, 0, rh.size() - 1, 1e-3);
    if (c.logD) ExpectEqualSteps(dd, 0, dd.size() - 1, 1e-3);
    if (c.linear) {
      std::vector<float> lin(dd.size());
      // The linear grid is even in D itself, so the logarithm is undone before the steps are
      // compared.
      for (std::size_t i = 0; i < dd.size(); ++i) lin[i] = std::pow(10.0f, dd[i]);
      ExpectEqualSteps(lin, 0, lin.size() - 1, 1e-3);
    }
  }
  // The records are global and would otherwise outlast this test.
  DlsRecords = OneBasedArray<DlsRecord>{};
}

// Every point of an s x f/f0 grid is a species whose M and D give back its s
// by the Svedberg equation.
TEST_F(ContiRunTest, TwoDimensionalGridHoldsEverySFf0Pair) {
  ModelSelection.Kind = ModelKind::CSFf0;
  auto& d = DistributionSettings;
  d.Resolution = 12.0f;
  d.Smin = 1.0f;
  d.Smax = 12.0f;
  d.Ff0GridCount = 5.0f;
  d.Ff0Min = 1.0f;
  d.Ff0Max = 3.0f;
  d.Grid2DSize = 7;  // stale: the grid takes n times the f/f0 count
  ASSERT_TRUE(MakeGridPoints());
  // 12 s values times 5 f/f0 values; the stale 7 is overwritten.
  ASSERT_EQ(d.Grid2DSize, 60);
  const auto& g = DistributionGrid;
  for (int j = 1; j <= 5; ++j) {
    // Five values from 1 to 3 are 0.5 apart: 1, 1.5, 2, 2.5, 3.
    EXPECT_NEAR(g.Ff0Values[static_cast<std::size_t>(j)], 1.0f + 0.5f * (j - 1), 1e-6);
    for (int k = 1; k <= 12; ++k) {
      // One-based flat index with s running fastest: k = 3 and j = 2 give 15.
      const auto p = static_cast<std::size_t>(k + (j - 1) * 12);
      // The s step is (12 - 1)/11 = 1, so the k-th s is exactly k.
      EXPECT_EQ(g.Grid2DS[p], static_cast<float>(k));
      EXPECT_EQ(g.Grid2DFf0[p], g.Ff0Values[static_cast<std::size_t>(j)]);
      EXPECT_NEAR(SFromMassAndD(g.Grid2DM[p], g.Grid2DD[p], 20.0f), g.Grid2DS[p], 1e-3 * k);
      if (j > 1) {
        // The same s one f/f0 value lower, 12 places back.
        const auto q = static_cast<std::size_t>(k + (j - 2) * 12);
        EXPECT_GT(g.Grid2DM[p], g.Grid2DM[q]);  // more friction, more mass at the same s
      }
    }
  }
}

TEST(MakeLogGrid, LinearForTenPointsOrFewer) {
  std::vector<float> out(11);
  // s0 = 5 lies inside the range, yet with ten points it has no effect and the steps are all 1.
  MakeLogGrid(out.data(), 1.0f, 10.0f, 5.0f, 10);
  const std::vector<float> g(out.begin() + 1, out.end());
  EXPECT_EQ(g.front(), 1.0f);
  EXPECT_EQ(g.back(), 10.0f);
  ExpectEqualSteps(g, 0, 9, 1e-5);
}

TEST(MakeLogGrid, GeometricWhenTheLinearPartIsEmpty) {
  std::vector<float> out(31);
  // s0 lies below the minimum, so nothing is left for the linear part; the ratio is 100^(1/29),
  // about 1.17.
  MakeLogGrid(out.data(), 2.0f, 200.0f, 1.0f, 30);
  const std::vector<float> g(out.begin() + 1, out.end());
  EXPECT_NEAR(g.front(), 2.0f, 1e-5);
  EXPECT_NEAR(g.back(), 200.0f, 1e-3);
  for (std::size_t i = 1; i + 1 < g.size(); ++i) EXPECT_NEAR(g[i + 1] / g[i], g[1] / g[0], 1e-4);
}

// Below s0 the steps are equal; above it each step is the same fraction of
// s, and the grid has exactly the points asked for.
TEST(MakeLogGrid, MixedGridIsLinearBelowS0AndProportionalAbove) {
  // A mixed grid notes its linear part's size in the grid record.
  const testsupport::RecordsKept kept;
  for (const auto& [smin, smax, s0, count] :
       {std::tuple{0.5f, 15.0f, 5.0f, 100}, std::tuple{0.5f, 15.0f, 10.0f, 100},
        std::tuple{1.0f, 100.0f, 10.0f, 50}, std::tuple{0.1f, 20.0f, 5.0f, 30}}) {
    std::vector<float> out(static_cast<std::size_t>(count) + 1);
    MakeLogGrid(out.data(), smin, smax, s0, count);
    const std::vector<float> g(out.begin() + 1, out.end());
    // Stops here on a wrong count, since the steps below index into the grid.
    ASSERT_EQ(DistributionGrid.MixedGridPointCount, count) << s0;
    EXPECT_EQ(g.front(), smin);
    EXPECT_TRUE(StrictlyIncreasing(g));
    // The last point may miss smax a little; only falling more than 1% short is an error.
    EXPECT_GE(g.back(), smax * 0.99f);
    // Becomes the index of the first point at or past s0. The search ends because each row keeps
    // s0 well below smax.
    std::size_t above = 0;
    while (g[above] < s0) ++above;
    // Ends at the last point below s0, so the step that crosses s0 is left out.
    ExpectEqualSteps(g, 0, above - 1, 1e-3);
    const double fraction = (g[above + 1] - g[above]) / g[above];
    // The bound leaves out the last step of the grid, whose end point is held only to the 1% limit
    // above.
    for (std::size_t i = above; i + 2 < g.size(); ++i)
      EXPECT_NEAR((g[i + 1] - g[i]) / g[i], fraction, fraction * 1e-3) << s0 << " " << i;
  }
}

TEST_F(ContiRunTest, GridsOfFewerThanTwoPointsAreRefused) {
  ModelSelection.Kind = ModelKind::ContinuousCS;
  // 1.9 is floored to a single point, so it is refused like zero and negative values.
  for (float resolution : {1.9f, 0.0f, -3.0f}) {
    DistributionSettings.Resolution = resolution;
    EXPECT_FALSE(MakeGridPoints()) << resolution;
  }
  // The log is not cleared within the test, so the counts add up: three here, a fourth from the
  // file grid.
  EXPECT_EQ(LogLinesWith("at least 2 points").size(), 3u);

  // A file grid of one value.
  DistributionSettings.Resolution = 50.0f;
  DistributionSettings.GridFromFile = true;
  scratch.Write("sdist.dat", "3.5\n");
  EXPECT_FALSE(MakeGridPoints());
  EXPECT_EQ(LogLinesWith("at least 2 points").size(), 4u);

  // A floating part of one point.
  ModelSelection.Kind = ModelKind::CSFlotation;
  // Four values are enough for the whole grid, but only one is negative, and the floating part
  // needs two of its own.
  scratch.Write("sdist.dat", "-2\n1\n2\n3\n");
  EXPECT_FALSE(MakeGridPoints());
  DistributionSettings.GridFromFile = false;
  DistributionSettings.FlotationSettings.FlotationGridN = 1;
  EXPECT_FALSE(MakeGridPoints());
  // One refusal comes from the file and one from the computed grid with FlotationGridN = 1.
  EXPECT_EQ(LogLinesWith("s-grid needs at least two values < 0 in flotation model").size(), 2u);
}

// A grid written for one run is read back with the settings that follow it.
TEST_F(ContiRunTest, FileGridRoundTripSetsTheLimits) {
  ModelSelection.Kind = ModelKind::CSFlotation;
  auto& d = DistributionSettings;
  d.LogarithmicGrid = true;
  d.GridFromFile = true;
  // Set so that the build has something to clear: a file grid ends the fitting of this parameter
  // and the logarithmic spacing.
  ParameterFitted[4] = 1;
  scratch.Write("sdist.dat", "-6\n-4\n-2\n1\n2\n4\n8\n");
  ASSERT_TRUE(MakeGridPoints());
  EXPECT_FALSE(d.LogarithmicGrid);
  EXPECT_EQ(ParameterFitted[4], 0);
  EXPECT_EQ(d.DistGridSize, 7);
  EXPECT_EQ(d.FlotationSettings.FlotationGridN, 3);
  EXPECT_EQ(d.FlotationSettings.FlotationMinS, -6.0f);
  EXPECT_EQ(d.FlotationSettings.FlotationMaxS, -2.0f);
  EXPECT_FALSE(d.FlotationSettings.FlotationOnly);
  // Counts the sedimenting values alone, while DistGridSize holds all 7.
  EXPECT_EQ(d.Resolution, 4.0f);
  EXPECT_EQ(d.Smin, 1.0f);
  EXPECT_EQ(d.Smax, 8.0f);
  // Elements 9, 1 and 5 of the parameter vector repeat Resolution, Smin and Smax and must follow
  // the file as well.
  EXPECT_EQ(ParameterVector[9], 4.0f);
  EXPECT_EQ(ParameterVector[1], 1.0f);
  EXPECT_EQ(ParameterVector[5], 8.0f);
  EXPECT_EQ(Grid(DistributionResult.DistSGrid), (std::vector<float>{-6, -4, -2, 1, 2, 4, 8}));

  // A computed grid is written for the next file run as a result of it is
  // stored, not before: a run or fit that computed no model leaves the file
  // as it was.
  ModelSelection.Kind = ModelKind::ContinuousCS;
  d.GridFromFile = false;
  d.Resolution = 5.0f;
  d.Smin = 1.0f;
  d.Smax = 3.0f;
  ASSERT_TRUE(MakeGridPoints());
  int count = 0;
  OneBasedArray<float> values;
  ASSERT_TRUE(LoadSdistVector(&count, &values));
  // Still the seven values written by hand, although a five-point grid has just been built.
  EXPECT_EQ(count, 7);
  WriteGridFileOfTheResult();
  ASSERT_TRUE(LoadSdistVector(&count, &values));
  ASSERT_EQ(count, 5);
  // The third of 1, 1.5, 2, 2.5, 3, counted from one.
  EXPECT_FLOAT_EQ(values[3], 2.0f);
}

// Loads nothing by itself: a test must call LoadStandardScans before it builds a grid.
class ContiGridWithScans : public ContiRunTest {
 protected:
  // 10 scans, one every 300 s from 600 s, at 50,000 rpm, 5.9 to 7.1 cm.
  void LoadStandardScans() {
    std::vector<SyntheticScan> scans;
    for (int i = 0; i < 10; ++i) scans.push_back({600.0 + 300.0 * i, 50000.0f});
    // 121 points 0.01 cm apart reach from 5.9 to 7.1 cm, between a meniscus at 5.8 and a bottom at
    // 7.2 cm.
    LoadScans(scans, 121, 5.9, 0.01, 5.8f, 7.2f);
    ScanDataSet.FitLeftLim = 5.9f;
    ScanDataSet.FitRightLim = 7.1f;
  }
};

TEST_F(ContiGridWithScans, AllocatesKernelAndNormalEquationsForTheGrid) {
  LoadStandardScans();
  ModelSelection.Kind = ModelKind::ContinuousCS;
  DistributionSettings.Resolution = 25.0f;
  DistributionSettings.Smin = 1.0f;
  DistributionSettings.Smax = 10.0f;
  ASSERT_TRUE(MakeContiGrid());
  EXPECT_EQ(DistKernel.GridCount(), 25);
  EXPECT_EQ(DistKernel.ScanCount(), 10);
  EXPECT_EQ(DistKernel.RadiusCount(), CommonRadialGrid.CommonGridSize);
  EXPECT_EQ(NormalEquations.Size, 25);

  // Resolution stays at 25, so four f/f0 values give 100 grid points, and the second build must
  // resize both the kernel and the equations.
  ModelSelection.Kind = ModelKind::CSFf0;
  DistributionSettings.Ff0GridCount = 4.0f;
  ASSERT_TRUE(MakeContiGrid());
  EXPECT_EQ(DistKernel.GridCount(), 100);
  EXPECT_EQ(NormalEquations.Size, 100);
}

// Both questions of the ls-g*(s) grid check, with either answer; an accepted
// range is not questioned again until the next load.
TEST_F(ContiGridWithScans, LsGStarRangeQuestions) {
  LoadStandardScans();
  ModelSelection.Kind = ModelKind::LsGStar;
  auto& d = DistributionSettings;
  d.Resolution = 20.0f;
  struct Case {
    float smin, smax;
    const char* question;
  };
  // In the last scan (3300 s) a 1 S boundary has moved only to 5.91 cm, short
  // of the left fit limit; at the first scan (600 s) a 150 S boundary is
  // beyond the right one.
  for (const Case c :
       {Case{0.05f, 0.1f, "smax 0.10 too low"}, Case{150.0f, 200.0f, "smin 150.00"}}) {
    d.Smin = c.smin;
    d.Smax = c.smax;
    // An acceptance from the previous case would suppress the question.
    SminWarningAccepted = false;
    // With No the build fails and the range stays unaccepted, so the next build asks again.
    backend().ScriptBoxAnswer(platform::BoxAnswer::No);
    EXPECT_FALSE(MakeContiGrid()) << c.question;
    EXPECT_FALSE(SminWarningAccepted);
    backend().ScriptBoxAnswer(platform::BoxAnswer::Yes);
    EXPECT_TRUE(MakeContiGrid()) << c.question;
    EXPECT_TRUE(SminWarningAccepted);
    // No answer is scripted for this build. The count of two below, one for No and one for Yes,
    // shows that it did not ask.
    EXPECT_TRUE(MakeContiGrid());
    EXPECT_EQ(LogLinesWith(c.question).size(), 2u) << c.question;
  }
  // Grids inside the fit limits ask nothing.
  SminWarningAccepted = false;
  d.Smin = 1.0f;
  d.Smax = 20.0f;
  // The log has lines from the cases above, so only its growth counts.
  const auto before = backend().Log().size();
  EXPECT_TRUE(MakeContiGrid());
  EXPECT_EQ(backend().Log().size(), before);
  // The s that takes a boundary from the meniscus to the left fit limit by the last scan, about
  // 1.89 S. Smin = 1 lies below it without a question, because it is Smax that is held against
  // this limit.
  EXPECT_NEAR(GridBuildMemory.SLeftLimit,
              std::log(5.9 / 5.8) / (std::pow(50000 * std::numbers::pi / 30, 2) * 1e-13 * 3300),
              1e-3);
}

TEST_F(ContiGridWithScans, ScansAtVaryingSpeedAreNotQuestioned) {
  LoadStandardScans();
  // One scan at another speed is enough to make the run one of varying speed.
  ScanDataSet.ScanHeaders[4].Rpm = 40000.0f;
  ModelSelection.Kind = ModelKind::LsGStar;
  DistributionSettings.Resolution = 20.0f;
  DistributionSettings.Smin = 60.0f;
  DistributionSettings.Smax = 80.0f;
  EXPECT_TRUE(MakeContiGrid());
  EXPECT_TRUE(LogLinesWith("too low").empty());
}

TEST_F(ContiGridWithScans, ModelsWhoseServicesAreMissingAreRefused) {
  LoadStandardScans();
  DistributionSettings.Resolution = 20.0f;
  DistributionSettings.Smin = 1.0f;
  DistributionSettings.Smax = 10.0f;
  ModelSelection.Kind = ModelKind::CSWithMsTable;
  EXPECT_FALSE(MakeContiGrid());
  ModelSelection.Kind = ModelKind::NonidealCS;
  EXPECT_FALSE(MakeContiGrid());
  EXPECT_EQ(LogLinesWith("is not available").size(), 2u);
  int loads = 0;
  // Counts its calls and reports success. It refers to a local variable, so it may be called only
  // while this test runs.
  GridServices.LoadMsTable = [&] { return ++loads > 0; };
  ModelSelection.Kind = ModelKind::CSWithMsTable;
  EXPECT_TRUE(MakeContiGrid());
  // One build loads the table just once.
  EXPECT_EQ(loads, 1);
}

TEST_F(ContiGridWithScans, TwoDimensionalKernelIsKeptWhileNothingChanges) {
  LoadStandardScans();
  ModelSelection.Kind = ModelKind::CSFf0;
  auto& d = DistributionSettings;
  d.Resolution = 10.0f;
  d.Smin = 1.0f;
  d.Smax = 10.0f;
  d.Ff0GridCount = 3.0f;
  d.Grid2DSize = 30;
  // Cleared so that only the missing kernel can give the answer below.
  ScanDataSet.DataChanged = false;
  EXPECT_TRUE(Grid2DChanged());  // no kernel yet
  ASSERT_TRUE(MakeContiGrid());
  EXPECT_FALSE(Grid2DChanged());
  // Outside a search the call also stores its answer in this flag.
  EXPECT_FALSE(DistributionRunFlags.Grid2DRebuild);
  // One changed f/f0 limit is enough. The build after it takes over the new settings, so the next
  // call finds no change.
  d.Ff0Max = 2.5f;
  EXPECT_TRUE(Grid2DChanged());
  ASSERT_TRUE(MakeContiGrid());
  EXPECT_FALSE(Grid2DChanged());
  ScanDataSet.DataChanged = true;
  EXPECT_TRUE(Grid2DChanged());
  ScanDataSet.DataChanged = false;
  // Inside a search the flag is left alone.
  DistributionRunFlags.Grid2DRebuild = false;
  DistributionRunFlags.InNonlinearSearch = true;
  // Nothing differs from the last build, yet inside a search the answer is true, and only the flag
  // keeps its value.
  EXPECT_TRUE(Grid2DChanged());
  EXPECT_FALSE(DistributionRunFlags.Grid2DRebuild);
  DistributionRunFlags.InNonlinearSearch = false;
  // A one-dimensional model is always rebuilt.
  ModelSelection.Kind = ModelKind::ContinuousCS;
  EXPECT_TRUE(Grid2DChanged());
  EXPECT_TRUE(DistributionRunFlags.Grid2DRebuild);
}

}  // namespace
