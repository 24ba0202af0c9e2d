// The stored distribution: amplitudes become densities whose integral is
// the amount solved, on linear, logarithmic, decreasing and M grids; the
// cumulative form ends at the total; the s20,w and Stokes-radius axes agree
// with the hydrodynamic conversions point by point and keep the area under
// the change of variable; files loaded as distributions.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "state/LoadOptions.h"
#include "state/ModelSelection.h"
#include "data/CommonRadialGrid.h"
#include "data/DataSetLinks.h"
#include "data/DataTestSupport.h"
#include "data/ScanDataSet.h"
#include "state/SolventConditions.h"
#include "distributions/ContiGrid.h"
#include "distributions/DistributionArrays.h"
#include "distributions/DistributionTestGrids.h"
#include "distributions/StoredDistribution.h"
#include "state/DistributionResultRecords.h"
#include "state/DistributionSettingsRecords.h"
#include "state/DistributionShown.h"
#include "state/ModelParameters.h"
#include "numerics/Hydrodynamics.h"
#include "support/TestSupport.h"

namespace {

using dist_grids::Floats;
using dist_grids::Gaussian;
using dist_grids::GeometricGrid;
using dist_grids::LinearGrid;

// The share of the axis that belongs to each grid point: from the midpoint
// with the previous point to the midpoint with the next, the ends cut at
// the first and last grid value. Computed from the cell boundaries.
std::vector<double> CellWidths(const Floats& x, int first, int n) {
  // Cell i runs from boundary[i] to boundary[i + 1], so cell n needs slot n + 1 and the array has
  // n + 2 entries. For the grid 1, 2, 3 with first = 1 the boundaries are 1, 1.5, 2.5, 3 and the
  // widths 0.5, 1, 0.5.
  std::vector<double> boundary(n + 2, 0.0);
  boundary[first] = x[first];
  for (int i = first + 1; i <= n; ++i) boundary[i] = 0.5 * (double(x[i - 1]) + x[i]);
  boundary[n + 1] = x[n];
  std::vector<double> w(n + 1, 0.0);
  // The absolute value keeps the widths positive on a descending grid, where each boundary lies
  // below the one before it.
  for (int i = first; i <= n; ++i) w[i] = std::fabs(boundary[i + 1] - boundary[i]);
  return w;
}

// Amplitudes of the density c on the grid: c(x_i) times the cell width.
Floats AmplitudesOf(const Floats& x, int first, int n, double mean, double sd) {
  // Slots below first stay 0, so a caller with a separate first point has to set that amplitude
  // itself.
  const auto w = CellWidths(x, first, n);
  Floats a(n + 1, 0.0f);
  for (int i = first; i <= n; ++i) a[i] = static_cast<float>(Gaussian(x[i], mean, sd) * w[i]);
  return a;
}

void ScaleValuesBy(Floats& v, float factor) {
  for (auto& x : v) x *= factor;
}

// Adds floats into a double, so that rounding of the running sum stays well below the 1e-5
// relative tolerances it is compared under.
double Sum(const Floats& v, int first, int n) {
  double s = 0.0;
  for (int i = first; i <= n; ++i) s += v[i];
  return s;
}

// ---- Conversions on arrays ----------------------------------------------------

struct DensityCase {
  const char* name;
  // Grids and values here are 1-based: slot 0 is a filler and the number of points is size() - 1.
  Floats x;
  DensityWidths widths;
  double mean, sd;
};

// Builds amplitudes as density times cell width, with widths computed independently in CellWidths,
// and expects the conversion to undo exactly that multiplication.
TEST(AmplitudesToDensity, ReproducesTheDensityAndConservesTheArea) {
  const DensityCase cases[] = {
      {"linear s grid", LinearGrid(0.5, 15.0, 120), DensityWidths::Absolute, 6.0, 0.8},
      {"logarithmic s grid", GeometricGrid(0.3, 30.0, 150), DensityWidths::Absolute, 4.0, 1.0},
      {"decreasing grid", LinearGrid(-2.0, -12.0, 90), DensityWidths::Absolute, -7.0, 1.2},
      {"grid through zero", LinearGrid(-5.0, 5.0, 101), DensityWidths::Absolute, 1.0, 1.5},
      {"ascending M grid", GeometricGrid(1e4, 1e6, 80), DensityWidths::Signed, 2e5, 5e4},
      {"separate first point", GeometricGrid(1.0, 20.0, 100), DensityWidths::AbsoluteAfterFirst,
       8.0, 2.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int n = static_cast<int>(c.x.size()) - 1;
    // With a separate first point the continuous part starts at 2. Its first cell is then cut at
    // x[2] and must not reach halfway towards x[1].
    const int first = c.widths == DensityWidths::AbsoluteAfterFirst ? 2 : 1;
    Floats v = AmplitudesOf(c.x, first, n, c.mean, c.sd);
    // An arbitrary marker for the separate point. It is left out of the total below and must come
    // through the conversion bit for bit.
    v[1] = first == 2 ? 0.37f : v[1];
    const double total = Sum(v, first, n);
    const Floats amplitudes = v;

    AmplitudesToDensity(v, c.x, n, c.widths);
    // The Gaussian has a peak height of 1, so the absolute tolerance of 2e-5 is also relative to
    // the peak and stays meaningful in the tails.
    for (int i = first; i <= n; ++i)
      ASSERT_NEAR(v[i], Gaussian(c.x[i], c.mean, c.sd), 2e-5) << "point " << i;
    if (first == 2) {
      EXPECT_EQ(v[1], amplitudes[1]);
    }
    // The trapezoidal integral of the density is the amount solved.
    Floats xs(c.x.begin() + first - 1, c.x.end());
    // The slices start one slot before the first continuous point, because TrapezoidArea is
    // 1-based too: point first lands in slot 1 and the slot before it is ignored.
    Floats vs(v.begin() + first - 1, v.end());
    // The trapezoidal sum regroups exactly into the sum of density times cell width, so the
    // tolerance need only cover float rounding, not the coarseness of the grid. The absolute value
    // is for the decreasing grid, where the integral runs backwards.
    EXPECT_NEAR(std::fabs(TrapezoidArea(vs, xs, n - first + 1)), total, 2e-5 * total);
  }
}

// On 10, 9, ..., 1 an inner cell has the signed width -1 and an end cell -0.5, so unit amplitudes
// become -1 and -2 with signed widths, and 1 and 2 with absolute ones.
TEST(AmplitudesToDensity, SignedWidthsTurnNegativeOnADecreasingGridAbsoluteOnesDoNot) {
  const Floats x = LinearGrid(10.0, 1.0, 10);
  Floats signedV(11, 1.0f), absoluteV(11, 1.0f);
  AmplitudesToDensity(signedV, x, 10, DensityWidths::Signed);
  AmplitudesToDensity(absoluteV, x, 10, DensityWidths::Absolute);
  for (int i = 1; i <= 10; ++i) {
    EXPECT_LT(signedV[i], 0.0f);
    EXPECT_FLOAT_EQ(absoluteV[i], -signedV[i]);
  }
}

// A single continuous point has both cell ends at the same value, so its width is 0 and dividing
// by it would give infinity. Two points with the first apart come down to the same situation.
TEST(AmplitudesToDensity, GridsTooSmallForAWidthStayAmplitudes) {
  struct Case {
    const char* name;
    int n;
    DensityWidths widths;
  } cases[] = {
      {"no point", 0, DensityWidths::Absolute},
      {"one point", 1, DensityWidths::Absolute},
      {"a separate point and one more", 2, DensityWidths::AbsoluteAfterFirst},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The arrays keep three slots whatever n says, so the comparison also shows that nothing
    // beyond n is written.
    const Floats x = {0.0f, 1.0f, 2.0f};
    Floats v = {0.0f, 3.0f, 4.0f};
    AmplitudesToDensity(v, x, c.n, c.widths);
    EXPECT_EQ(v, (Floats{0.0f, 3.0f, 4.0f}));
  }
}

TEST(DensityToCumulative, FollowsTheIntegralOfAGaussianAndEndsAtTheTotal) {
  const double mean = 5.0, sd = 0.7;
  struct Case {
    const char* name;
    Floats x;
  } cases[] = {{"linear", LinearGrid(0.0, 12.0, 241)},
               {"logarithmic", GeometricGrid(0.5, 12.0, 300)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int n = static_cast<int>(c.x.size()) - 1;
    Floats v(n + 1, 0.0f);
    for (int i = 1; i <= n; ++i) v[i] = static_cast<float>(Gaussian(c.x[i], mean, sd));
    // Taken before the next call, which overwrites the density in place with its running integral.
    const double area = TrapezoidArea(v, c.x, n);
    DensityToCumulative(v, c.x, n, 1, false);
    // The full integral of a Gaussian of height 1, which scales both the exact curve and the
    // tolerance.
    const double norm = sd * std::sqrt(2.0 * M_PI);
    for (int i = 1; i <= n; i += 10) {
      // The integral of the Gaussian from the first grid point, not from minus infinity, because
      // the cumulative form starts at 0 there. Hence the second erf is subtracted.
      const double exact = 0.5 * norm *
                           (std::erf((c.x[i] - mean) / (sd * std::sqrt(2.0))) -
                            std::erf((c.x[1] - mean) / (sd * std::sqrt(2.0))));
      ASSERT_NEAR(v[i], exact, 2e-3 * norm) << "point " << i;
    }
    // The erf comparison above has to allow for the error of the trapezoidal rule. The last point
    // is compared with the same rule, so it has to agree to float precision.
    EXPECT_FLOAT_EQ(v[n], static_cast<float>(area));
  }
}

// Point 2 starts at 0, point 3 adds (1 + 3) / 2 * 1 = 2 and point 4 adds (3 + 1) / 2 * 2 = 4,
// giving 6. The 9 at point 1 is neither changed nor counted.
TEST(DensityToCumulative, StartsAtTheFirstContinuousPointAndLeavesTheOneBefore) {
  const Floats x = {0.0f, 0.0f, 1.0f, 2.0f, 4.0f};
  Floats v = {0.0f, 9.0f, 1.0f, 3.0f, 1.0f};
  DensityToCumulative(v, x, 4, 2, false);
  EXPECT_EQ(v, (Floats{0.0f, 9.0f, 0.0f, 2.0f, 6.0f}));
}

// ---- The program's stored distribution --------------------------------------------

class StoredDistributionTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    // The data set's records at their defaults, with the layers above the
    // data standing in before anything frees it.
    ResetDataRecords();
    // The records are globals shared with other tests in the same process, so what SetUp or a test
    // changes is copied here and put back in TearDown. A test that changes a further global needs
    // a further pair of lines.
    settings_ = DistributionSettings;
    flags_ = DistributionRunFlags;
    model_ = ModelSelection;
    result_ = DistributionResult;
    grid_ = DistributionGrid;
    services_ = StoredDistributionServices;
    gridServices_ = GridServices;
    repaint_ = RepaintMainWindow;
    solvent_ = SolventConditions;
    dls_ = DlsDataMode;
    shown_ = DistributionShown;
    meniscus_ = ModelParameters.Meniscus;
    dataChanged_ = ScanDataSet.DataChanged;
    // Starts from empty services, so that a test sees calls only from the callbacks installed
    // below or by itself.
    StoredDistributionServices = {};
    GridServices = {};
    DistributionSettings.RegularizationType.BothRegularizations = false;
    DistributionRunFlags = {};
    // Callbacks append to one list, which lets a test check the order of the calls as well as
    // their presence.
    StoredDistributionServices.RenderDistributionPlot = [this] { calls_.push_back("render"); };
    StoredDistributionServices.SetDistributionXTitle = [this](const std::string& t) { title_ = t; };
    RepaintMainWindow = [this](platform::WindowHandle) { calls_.push_back("repaint"); };
  }
  void TearDown() override {
    // Some tests end with the arrays still allocated, for instance the two-dimensional model,
    // which keeps them after storing.
    FreeKernelArray();
    FreeNormalEqArrays();
    if (ScanDataSet.NFILES > 0 || CommonRadialGrid.CommonGrid) FreeDataSet();
    // The records are restored after the freeing above, so that whatever the freeing writes into
    // them is replaced by the saved values.
    DistributionSettings = settings_;
    DistributionRunFlags = flags_;
    ModelSelection = model_;
    DistributionResult = result_;
    DistributionGrid = grid_;
    StoredDistributionServices = services_;
    GridServices = gridServices_;
    RepaintMainWindow = repaint_;
    SolventConditions = solvent_;
    DlsDataMode = dls_;
    DistributionShown = shown_;
    ModelParameters.Meniscus = meniscus_;
    ScanDataSet.DataChanged = dataChanged_;
    HeadlessTest::TearDown();
  }

  // A grid of the model: s values (and M values for the c(M) models).
  static void SetGrid(ModelKind kind, const Floats& s, const Floats& m = {}) {
    ModelSelection.Kind = kind;
    const int n = static_cast<int>(s.size()) - 1;
    // StoreGaussian reads this size later, so SetGrid has to run before it.
    DistributionSettings.DistGridSize = n;
    // Resizing comes first and the given grids are then assigned over the result. The other arrays
    // of the distribution keep what the resize leaves in them.
    ResizeDistributionGrids(n);
    DistributionResult.DistSGrid = s;
    if (!m.empty()) DistributionResult.DistMGrid = m;
  }
  // Solved amplitudes in the normal equations, as a run leaves them.
  static void Solve(const Floats& amplitudes, const Floats& tikhonov = {}) {
    // The helper returns nothing because gtest's ASSERT macros need a void function. They leave
    // this function on failure, not the calling test.
    const int n = static_cast<int>(amplitudes.size()) - 1;
    ASSERT_TRUE(AllocKernelArray(n, 1, 4));
    ASSERT_TRUE(AllocNormalEqArrays(n, 1, 4));
    for (int i = 1; i <= n; ++i) {
      NormalEquations.DistSolution[i] = amplitudes[i];
      // Without a second solution its slots are set to 0 explicitly, so that nothing depends on
      // what the allocation left there.
      NormalEquations.SavedTikhonovSolution[i] = tikhonov.empty() ? 0.0 : tikhonov[i];
    }
  }

  std::vector<std::string> calls_;
  std::string title_;

 private:
  DistributionSettingsRecord settings_;
  DistributionRunFlagsRecord flags_;
  ModelSelectionRecord model_;
  DistributionResultRecord result_;
  DistributionGridRecord grid_;
  StoredDistributionServicesRecord services_;
  GridServicesRecord gridServices_;
  std::function<void(platform::WindowHandle)> repaint_;
  SolventConditionsRecord solvent_;
  bool dls_ = false, shown_ = false, dataChanged_ = false;
  float meniscus_ = 0.0f;
};

// Shared by the storing test and the cumulative test, which differ in what first stands for at the
// non-ideal model: there point 1 is still stored as a density.
struct StoreCase {
  const char* name;
  ModelKind kind;
  Floats s, m;  // m empty: the s grid is the axis
  int first;    // first point of the continuous part
};

TEST_F(StoredDistributionTest, StoredDensityIntegratesToTheAmountsSolvedOnTheModelsAxis) {
  const StoreCase cases[] = {
      {"c(s), linear grid", ModelKind::ContinuousCS, LinearGrid(0.5, 15.0, 100), {}, 1},
      {"c(s), logarithmic grid", ModelKind::ContinuousCS, GeometricGrid(0.5, 15.0, 100), {}, 1},
      {"c(M) on its M grid", ModelKind::ContinuousCM, LinearGrid(1.0, 9.0, 60),
       GeometricGrid(2e4, 8e5, 60), 1},
      {"c(s) with one discrete species",
       ModelKind::CSWithOneDiscrete,
       GeometricGrid(1.0, 15.0, 80),
       {},
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetGrid(c.kind, c.s, c.m);
    // For c(M) the density is per unit of M, so the expected values and widths come from the M
    // grid and the s grid only has to have the same length.
    const Floats& axis = c.m.empty() ? c.s : c.m;
    const int n = static_cast<int>(c.s.size()) - 1;
    // The ends lie five standard deviations from the mean, where the Gaussian is about 4e-6, so
    // the ends of the grid carry almost none of the amount.
    const double mean = 0.5 * (axis[1] + axis[n]), sd = 0.1 * std::fabs(axis[n] - axis[1]);
    Floats amplitudes = AmplitudesOf(axis, c.first, n, mean, sd);
    // Stands for the amount of the discrete species, which has no cell width and must be stored as
    // solved.
    if (c.first == 2) amplitudes[1] = 0.25f;
    Solve(amplitudes);

    StoreDistributionResult(nullptr);

    const auto& v = DistributionResult.DistValues;
    for (int i = c.first; i <= n; ++i)
      ASSERT_NEAR(v[i], Gaussian(axis[i], mean, sd), 2e-5) << "point " << i;
    if (c.first == 2) {
      EXPECT_FLOAT_EQ(v[1], 0.25f);
    }
    Floats xs(axis.begin() + c.first - 1, axis.end()), vs(v.begin() + c.first - 1, v.end());
    // No absolute value here: the axes of these cases ascend, so a negative integral would be a
    // failure.
    EXPECT_NEAR(TrapezoidArea(vs, xs, n - c.first + 1), Sum(amplitudes, c.first, n),
                2e-5 * Sum(amplitudes, c.first, n));
  }
}

TEST_F(StoredDistributionTest, StoringComputesTheFitBeforeReleasingTheArraysThenShowsIt) {
  SetGrid(ModelKind::ContinuousCS, LinearGrid(1.0, 10.0, 10));
  // Different constants for the two solutions, so that a mix-up between them shows in the stored
  // values.
  Solve(Floats(11, 1.0f), Floats(11, 2.0f));
  DistributionRunFlags.RepaintAfterRun = true;
  StoredDistributionServices.CalculateppAFit = [this](platform::WindowHandle) {
    // The arrays are tested at the moment of the call, since after storing they are gone and the
    // order could no longer be seen.
    calls_.push_back(DistKernel.Exists() && NormalEquations.Exists() ? "fit on arrays"
                                                                     : "fit without arrays");
  };
  StoredDistributionServices.RestoreDetectionView = [this] { calls_.push_back("detection"); };

  StoreDistributionResult(nullptr);

  EXPECT_EQ(calls_, (std::vector<std::string>{"fit on arrays", "detection", "render", "repaint"}));
  EXPECT_FALSE(DistKernel.Exists());
  EXPECT_FALSE(NormalEquations.Exists());
  EXPECT_TRUE(DistributionRunFlags.FitCurvesShown);
  EXPECT_TRUE(DistributionShown);
  // Outside the combined setting the second solution is kept as solved.
  EXPECT_FLOAT_EQ(DistributionResult.DistSecondValues[5], 2.0f);
  // Point 5 is an interior cell of width 1, so its density equals its amplitude.
  EXPECT_FLOAT_EQ(DistributionResult.DistValues[5], 1.0f);
}

TEST_F(StoredDistributionTest, CombinedSettingTurnsBothSolutionsIntoDensities) {
  SetGrid(ModelKind::ContinuousCS, LinearGrid(1.0, 10.0, 10));
  DistributionSettings.RegularizationType.BothRegularizations = true;
  Solve(Floats(11, 1.0f), Floats(11, 2.0f));
  StoreDistributionResult(nullptr);
  EXPECT_FLOAT_EQ(DistributionResult.DistValues[1], 2.0f);  // end cell of width 0.5
  // The amplitude 2 over the end cell's width 0.5. In the test above, without the combined
  // setting, the second solution is not divided at all.
  EXPECT_FLOAT_EQ(DistributionResult.DistSecondValues[1], 4.0f);
  EXPECT_FLOAT_EQ(DistributionResult.DistSecondValues[5], 2.0f);  // interior cell of width 1
}

TEST_F(StoredDistributionTest, TwoDimensionalModelStoresTheSMarginalAndKeepsItsKernel) {
  const int n = 5, rows = 3;
  SetGrid(ModelKind::CSFf0, LinearGrid(1.0, 5.0, n));
  DistributionSettings.Ff0GridCount = rows;
  DistributionSettings.Grid2DSize = n * rows;
  // Set beforehand so that the check at the end shows storing clears it.
  DistributionRunFlags.Grid2DRebuild = true;
  Floats amplitudes(n * rows + 1, 0.0f);
  // Each amplitude is its own index, so a sum over the wrong points gives a different number. The
  // s index runs fastest: point i of row r is at i + 5 * (r - 1).
  for (int k = 1; k <= n * rows; ++k) amplitudes[k] = static_cast<float>(k);
  Solve(amplitudes);

  StoreDistributionResult(nullptr);

  EXPECT_EQ(DistributionResult.Grid2DAmplitudes, amplitudes);
  // Point i sums i, i + 5 and i + 10; the end cells are half as wide.
  for (int i = 1; i <= n; ++i) {
    const double width = (i == 1 || i == n) ? 0.5 : 1.0;
    // The sum i + (i + 5) + (i + 10) is 3i + 15. Point 1 gives 18 / 0.5 = 36 and point 2 gives 21
    // / 1 = 21.
    EXPECT_FLOAT_EQ(DistributionResult.DistValues[i], static_cast<float>((3 * i + 15) / width));
  }
  EXPECT_TRUE(DistKernel.Exists());
  EXPECT_TRUE(NormalEquations.Exists());
  EXPECT_FALSE(DistributionRunFlags.Grid2DRebuild);
}

// The only cell has width 0, so the amplitude has to stay as it is instead of being divided.
TEST_F(StoredDistributionTest, OnePointDistributionIsStoredButNotADensity) {
  SetGrid(ModelKind::ContinuousCS, Floats{0.0f, 4.0f});
  Solve(Floats{0.0f, 0.6f});
  StoreDistributionResult(nullptr);
  EXPECT_FLOAT_EQ(DistributionResult.DistValues[1], 0.6f);
}

TEST_F(StoredDistributionTest, LsGStarAmplitudesBeyondTheObservableSAreZero) {
  // Earliest scan at omega^2 t = 1e11: s_max = 1e13 ln(7.0 / 6.0) / 1e11.
  ModelParameters.Meniscus = 6.0f;
  AllocScanSlots(1);
  ScanDataSet.NFILES = 1;
  ScanDataSet.ScanTimeOrder[1] = 1;
  ScanDataSet.ScanHeaders[1].Omega2t = 1e11;
  // A local array stands in for the common radial grid, again with slot 0 unused. The last fitted
  // index is 3, so 7.0 is the outer radius that counts and 7.1 must not enter the limit.
  float radii[] = {0.0f, 6.1f, 6.5f, 7.0f, 7.1f};
  CommonRadialGrid.CommonGrid = radii;
  CommonRadialGrid.CommonGridSize = 4;
  CommonRadialGrid.GridLastFitIndex = 3;
  const double smax = 1e13 * std::log(7.0 / 6.0) / 1e11;  // 15.4 S

  SetGrid(ModelKind::LsGStar, LinearGrid(1.0, 30.0, 30));
  Solve(Floats(31, 1.0f));
  StoreDistributionResult(nullptr);

  EXPECT_NEAR(DistributionGrid.MaxObservableS, smax, 1e-3);
  // With the limit at about 15.4, points 1 to 15 keep positive densities and points 16 to 30
  // become exactly 0.
  for (int i = 1; i <= 30; ++i) {
    if (DistributionResult.DistSGrid[i] > smax)
      EXPECT_EQ(DistributionResult.DistValues[i], 0.0f) << i;
    else
      EXPECT_GT(DistributionResult.DistValues[i], 0.0f) << i;
  }
  // The grid points at a local array, so it has to be detached before TearDown calls FreeDataSet.
  // An ASSERT in this test body before this line could return early and leave the pointer in
  // place.
  CommonRadialGrid.CommonGrid = nullptr;
  CommonRadialGrid.CommonGridSize = 0;
}

TEST_F(StoredDistributionTest, LightScatteringDensitiesArePositiveOnTheDescendingRadiusAxis) {
  // Equal steps in log10 D: log10 Rh descends.
  const int n = 40;
  Floats logD = LinearGrid(-8.0, -6.0, n), logRh(n + 1, 0.0f);
  // The log radius in metres falls as log D rises: -8 gives -8, which is 10 nm, and -6 gives -10,
  // which is 0.1 nm.
  for (int i = 1; i <= n; ++i) logRh[i] = -9.0f - (logD[i] + 7.0f);
  struct Case {
    const char* name;
    bool linear;
  } cases[] = {{"per decade", false}, {"per nm", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DlsDataMode = true;
    DistributionSettings.DlsLinearDensity = c.linear;
    // For this model the s grid holds the log radii and the M grid the log diffusion coefficients.
    SetGrid(ModelKind::DlsIRh, logRh, logD);
    // The expected axis is log10 Rh for a density per decade and, in the linear case, the radius
    // in nm, hence the + 9 in the exponent.
    Floats axis = logRh;
    if (c.linear)
      for (int i = 1; i <= n; ++i) axis[i] = static_cast<float>(std::pow(10.0, logRh[i] + 9.0));
    const auto w = CellWidths(axis, 1, n);
    Floats amplitudes(n + 1, 0.0f);
    // Amplitudes rise from 0.51 to 0.90, so a value stored at the wrong point or in reversed order
    // would miss its tolerance.
    for (int i = 1; i <= n; ++i) amplitudes[i] = static_cast<float>(0.5 + 0.01 * i);
    Solve(amplitudes);
    StoreDistributionResult(nullptr);
    for (int i = 1; i <= n; ++i) {
      EXPECT_GT(DistributionResult.DistValues[i], 0.0f) << i;
      EXPECT_NEAR(DistributionResult.DistValues[i] * w[i], amplitudes[i], 1e-5 * amplitudes[i]);
    }
  }
}

TEST_F(StoredDistributionTest, CumulativeFormEndsAtTheTotalAmount) {
  const StoreCase cases[] = {
      {"c(s)", ModelKind::ContinuousCS, GeometricGrid(0.5, 20.0, 90), {}, 1},
      {"c(M)", ModelKind::ContinuousCM, LinearGrid(1.0, 9.0, 70), GeometricGrid(1e4, 1e6, 70), 1},
      {"non-ideal c(s): point 1 always apart",
       ModelKind::NonidealCS,
       LinearGrid(1.0, 9.0, 50),
       {},
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetGrid(c.kind, c.s, c.m);
    const int n = static_cast<int>(c.s.size()) - 1;
    Floats amplitudes(n + 1, 0.0f);
    // The amplitudes are never negative, which the check for a non-falling cumulative curve below
    // depends on.
    for (int i = 1; i <= n; ++i) amplitudes[i] = static_cast<float>(1.0 + std::sin(0.3 * i));
    Solve(amplitudes);
    StoreDistributionResult(nullptr);
    // Read after storing and before the cumulative call, because for the non-ideal model it is
    // already a density, not the amplitude.
    const float firstValue = DistributionResult.DistValues[1];
    // Storing has rendered once already. Clearing the list makes the last check count only the
    // redraw of the cumulative form.
    calls_.clear();

    CumulativeDistribution();

    const auto& v = DistributionResult.DistValues;
    // The non-ideal model's point 1 was a density point and stays what it was.
    if (c.first == 2) {
      EXPECT_EQ(v[1], firstValue);
    }
    EXPECT_EQ(v[c.first], 0.0f);
    for (int i = c.first + 1; i <= n; ++i) ASSERT_GE(v[i], v[i - 1]) << i;
    // For the non-ideal model the density of point 2 had a full cell; in the
    // cumulative form, which starts at point 2, only its upper half counts.
    double expected = Sum(amplitudes, 1, n);
    // Takes away the whole amount of point 1 and the lower half of cell 2, leaving a2 / 2 + a3 +
    // ... + an.
    if (c.first == 2) expected -= amplitudes[1] + amplitudes[2] / 2.0;
    EXPECT_NEAR(v[n], expected, 1e-5 * expected);
    EXPECT_EQ(calls_, (std::vector<std::string>{"render"}));
  }
}

TEST_F(StoredDistributionTest, CumulativeLeavesLightScatteringDataAlone) {
  DlsDataMode = true;
  SetGrid(ModelKind::DlsID, LinearGrid(-9.0, -8.0, 5), LinearGrid(-8.0, -6.0, 5));
  // The values are written straight into the record without a solve, as the cumulative form works
  // on whatever is stored.
  DistributionResult.DistValues = {0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f};
  CumulativeDistribution();
  EXPECT_EQ(DistributionResult.DistValues, (Floats{0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f}));
}

// ---- Axis transforms ------------------------------------------------------------

// A Gaussian density on the s grid, as a stored distribution.
void StoreGaussian(double mean, double sd, Floats& values) {
  // Takes size and axis from the global records, so the grid must be set first. The values
  // argument can be either of the two stored solutions.
  const int n = DistributionSettings.DistGridSize;
  values.assign(n + 1, 0.0f);
  for (int i = 1; i <= n; ++i)
    values[i] = static_cast<float>(Gaussian(DistributionResult.DistSGrid[i], mean, sd));
}

TEST_F(StoredDistributionTest, S20wAxisAgreesWithTheConversionPointByPointAndKeepsTheArea) {
  const float vbar = 0.74f, vbar20 = 0.73f, viscosity = 0.00125f, density = 1.03f;
  // The 111 points are 0.1 apart, so 5 S is a grid point. The peak check below needs that, since
  // it compares the axis at the maximum with the converted 5 S.
  SetGrid(ModelKind::ContinuousCS, LinearGrid(1.0, 12.0, 111));
  // A copy, because the conversion overwrites the axis and the old s values are needed to compute
  // the expected ones.
  const Floats s = DistributionResult.DistSGrid;
  StoreGaussian(5.0, 0.6, DistributionResult.DistValues);
  // Both solutions share one axis, so both have to be rescaled when it changes. Equal values allow
  // the same area to be expected of each.
  DistributionResult.DistSecondValues = DistributionResult.DistValues;
  const double area = TrapezoidArea(DistributionResult.DistValues, s, 111);

  ASSERT_TRUE(DistributionToS20w(vbar, vbar20, viscosity, density));

  const auto& r = DistributionResult;
  for (int i = 1; i <= 111; ++i) {
    // The expected value comes from the single-value conversion, so the axis cannot drift from
    // what the rest of the program gives for one s.
    const float expected = SToS20w(s[i], viscosity, density, vbar, vbar20);
    ASSERT_NEAR(r.DistSGrid[i], expected, 1e-6f * expected) << i;
  }
  EXPECT_NEAR(TrapezoidArea(r.DistValues, r.DistSGrid, 111), area, 1e-5 * area);
  EXPECT_NEAR(TrapezoidArea(r.DistSecondValues, r.DistSGrid, 111), area, 1e-5 * area);
  // The peak at 5 S sits at the s20,w of 5 S.
  int peak = 1;
  for (int i = 2; i <= 111; ++i)
    if (r.DistValues[i] > r.DistValues[peak]) peak = i;
  EXPECT_FLOAT_EQ(r.DistSGrid[peak], SToS20w(5.0f, viscosity, density, vbar, vbar20));
  EXPECT_EQ(title_, "s20 [S]");
  EXPECT_EQ(calls_, (std::vector<std::string>{"render"}));
}

TEST_F(StoredDistributionTest, S20wIsRefusedWhereThereIsNoSAxisOrNoFactor) {
  struct Case {
    const char* name;
    ModelKind kind;
    bool dls;
    float vbar, density;
  } cases[] = {
      {"c(M)", ModelKind::ContinuousCM, false, 0.73f, 1.0f},
      {"light scattering", ModelKind::DlsIRh, true, 0.73f, 1.0f},
      {"solvent as dense as the particle", ModelKind::ContinuousCS, false, 0.5f, 2.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DlsDataMode = c.dls;
    SetGrid(c.kind, LinearGrid(1.0, 5.0, 5));
    DistributionResult.DistValues = {0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f};
    const auto before = DistributionResult.DistSGrid;
    // In the third case vbar times density is 0.5 * 2.0 = 1, so the buoyancy term 1 - vbar *
    // density is 0 and the correction to water has no finite factor. The other two cases have no s
    // axis to convert.
    EXPECT_FALSE(DistributionToS20w(c.vbar, 0.73f, 0.001002f, c.density));
    EXPECT_EQ(DistributionResult.DistSGrid, before);
    EXPECT_EQ(DistributionResult.DistValues, (Floats{0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f}));
  }
}

TEST_F(StoredDistributionTest, S20wOfFloatingSpeciesKeepsTheSignOfTheDistribution) {
  // In a solvent denser than the particle s is negative; in water it is not.
  const float vbar = 0.73f, density = 1.5f;
  SetGrid(ModelKind::CSFlotation, LinearGrid(-10.0, -1.0, 46));
  StoreGaussian(-5.0, 1.0, DistributionResult.DistValues);
  const double area =
      TrapezoidArea(DistributionResult.DistValues, DistributionResult.DistSGrid, 46);
  // The buoyancy term is 1 - 0.73 * 1.5 = -0.095 in the solvent and about 0.27 in water, so the
  // factor is negative, near -2.9. The axis goes from -10 ... -1 to about 29 ... 3.
  ASSERT_TRUE(DistributionToS20w(vbar, vbar, 0.001002f, density));
  const auto& r = DistributionResult;
  EXPECT_GT(r.DistSGrid[1], 0.0f);
  // A density divided by the signed factor would turn negative. Its magnitude is what keeps the
  // distribution upright.
  for (int i = 1; i <= 46; ++i) EXPECT_GE(r.DistValues[i], 0.0f) << i;
  // The converted axis descends, so the trapezoidal integral comes out negative and only its size
  // is compared.
  EXPECT_NEAR(std::fabs(TrapezoidArea(r.DistValues, r.DistSGrid, 46)), area, 1e-5 * area);
}

TEST_F(StoredDistributionTest, StokesRadiusAxisAgreesWithTheConversionAndFollowsTheJacobian) {
  const float vbar20 = 0.73f;
  const int n = 200;
  SetGrid(ModelKind::ContinuousCS, LinearGrid(1.0, 14.0, n));
  const Floats s = DistributionResult.DistSGrid;
  StoreGaussian(6.0, 1.0, DistributionResult.DistValues);
  const Floats cs = DistributionResult.DistValues;
  const double area = TrapezoidArea(cs, s, n);

  ASSERT_TRUE(DistributionToRh(vbar20));

  const auto& r = DistributionResult;
  EXPECT_TRUE(r.DistAxisTransformed);
  EXPECT_EQ(title_, "Rh [nm]");
  // The area is held to 1e-5, far tighter than the 2e-3 allowed point by point below, so a plain
  // change of variable with the trapezoidal error of the new, uneven axis left in could pass the
  // one and fail the other.
  EXPECT_NEAR(TrapezoidArea(r.DistValues, r.DistSGrid, n), area, 1e-5 * area);
  for (int i = 1; i <= n; ++i) {
    // The conversion returns metres and the axis is in nm.
    const float rh = S20ToStokesRadius(s[i], vbar20) * 1e9f;
    ASSERT_NEAR(r.DistSGrid[i], rh, 1e-6f * rh) << i;
    // The comparison is relative, and in the far tails the values are too small for it to say
    // much.
    if (cs[i] < 1e-3f) continue;
    // c(Rh) = c(s) ds/dRh, the derivative from the conversion itself.
    const float h = 1e-3f * s[i];
    // A central difference over 0.1 % of s on each side. The step is wide enough for the
    // difference of two floats to keep its digits and narrow enough for the curvature not to
    // matter.
    const double dRds =
        (S20ToStokesRadius(s[i] + h, vbar20) - S20ToStokesRadius(s[i] - h, vbar20)) * 1e9 / (2 * h);
    ASSERT_NEAR(r.DistValues[i], cs[i] / dRds, 2e-3 * cs[i] / dRds) << i;
  }
}

TEST_F(StoredDistributionTest, StokesRadiusKeepsEachAreaAndTwiceIsNotTheIdentity) {
  SetGrid(ModelKind::ContinuousCS, LinearGrid(1.0, 10.0, 91));
  DistributionSettings.RegularizationType.BothRegularizations = true;
  StoreGaussian(4.0, 0.8, DistributionResult.DistValues);
  StoreGaussian(5.0, 1.5, DistributionResult.DistSecondValues);
  // Makes the second area several times the first, about 11 against 2, so that scaling both
  // solutions to one common area would fail.
  ScaleValuesBy(DistributionResult.DistSecondValues, 3.0f);
  const auto& r = DistributionResult;
  const double area = TrapezoidArea(r.DistValues, r.DistSGrid, 91);
  const double secondArea = TrapezoidArea(r.DistSecondValues, r.DistSGrid, 91);

  ASSERT_TRUE(DistributionToRh(0.73f));
  EXPECT_NEAR(TrapezoidArea(r.DistValues, r.DistSGrid, 91), area, 1e-5 * area);
  EXPECT_NEAR(TrapezoidArea(r.DistSecondValues, r.DistSGrid, 91), secondArea, 1e-5 * secondArea);
  // Copied before the second call, which replaces the radii in turn.
  const Floats once = r.DistSGrid;

  // The second call reads the radii as s values.
  ASSERT_TRUE(DistributionToRh(0.73f));
  EXPECT_FLOAT_EQ(r.DistSGrid[50], S20ToStokesRadius(once[50], 0.73f) * 1e9f);
  EXPECT_NE(r.DistSGrid[50], once[50]);
}

TEST_F(StoredDistributionTest, StokesRadiusOfAZeroDistributionStaysZero) {
  // No values are stored after the resize. With an area of 0, scaling by a ratio of areas would be
  // 0 / 0, and the resulting NaN would fail the comparison with 0.
  SetGrid(ModelKind::ContinuousCS, LinearGrid(1.0, 10.0, 10));
  ASSERT_TRUE(DistributionToRh(0.73f));
  for (int i = 1; i <= 10; ++i) EXPECT_EQ(DistributionResult.DistValues[i], 0.0f) << i;
}

TEST_F(StoredDistributionTest, StokesRadiusRefusesAVbar20NotPositiveWithOneMessage) {
  SetGrid(ModelKind::ContinuousCS, LinearGrid(1.0, 10.0, 10));
  const auto before = DistributionResult.DistSGrid;
  EXPECT_FALSE(DistributionToRh(0.0f));
  // The grid has ten points, and a check inside the loop over them could log the same message ten
  // times.
  EXPECT_EQ(LogLinesWith("vbar20 <= 0 in function S20ToStokesRadius").size(), 1u);
  EXPECT_EQ(DistributionResult.DistSGrid, before);
  EXPECT_FALSE(DistributionResult.DistAxisTransformed);
}

TEST_F(StoredDistributionTest, DividesByThePolynomialOfTheFile) {
  ScratchFolder folder;
  struct Case {
    const char* name;
    // One coefficient per line, the constant term first.
    std::string coefficients;
    double a0, a1, a2;
  } cases[] = {
      {"constant", "4\n", 4, 0, 0},
      {"quadratic", "1.5\n-0.25\n0.125\n", 1.5, -0.25, 0.125},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetGrid(ModelKind::ContinuousCS, LinearGrid(1.0, 6.0, 6));
    DistributionSettings.RegularizationType.BothRegularizations = true;
    DistributionResult.DistValues = Floats(7, 2.0f);
    DistributionResult.DistSecondValues = Floats(7, 1.0f);
    ASSERT_TRUE(DivideDistributionByPolynomial(folder.Write("poly.txt", c.coefficients)));
    for (int i = 1; i <= 6; ++i) {
      // The grid is 1, 2, ..., 6, so the index is also the s value. The quadratic gives 1.5 - 0.25
      // + 0.125 = 1.375 at point 1 and has no real zero, so the division is defined throughout.
      const double p = c.a0 + c.a1 * i + c.a2 * i * i;
      EXPECT_FLOAT_EQ(DistributionResult.DistValues[i], static_cast<float>(2.0 / p)) << i;
      EXPECT_FLOAT_EQ(DistributionResult.DistSecondValues[i], static_cast<float>(1.0 / p)) << i;
    }
  }
  // Refilled because the loop leaves divided values. Neither a missing nor an empty file may
  // change them.
  DistributionResult.DistValues = Floats(7, 2.0f);
  EXPECT_FALSE(DivideDistributionByPolynomial(folder.File("missing.txt")));
  EXPECT_FALSE(DivideDistributionByPolynomial(folder.Write("empty.txt", "")));
  EXPECT_EQ(DistributionResult.DistValues, Floats(7, 2.0f));
}

// ---- Loading a distribution to simulate from ----------------------------------------

class LoadDistributionFileTest : public StoredDistributionTest {
 protected:
  void SetUp() override {
    StoredDistributionTest::SetUp();
    // Loading needs scans to size the arrays by. Two scans and 25 points in the first give the
    // scan and radius counts expected below, and the base TearDown frees the slots because NFILES
    // is above 0.
    AllocScanSlots(2);
    ScanDataSet.NFILES = 2;
    ScanDataSet.ScanPointCount[1] = 25;
  }
  ScratchFolder folder_;
};

TEST_F(LoadDistributionFileTest, TakesTheColumnsOntoTheModelsGridAndSizesTheArrays) {
  struct Case {
    const char* name;
    ModelKind kind;
    bool onS;
  } cases[] = {{"c(s)", ModelKind::ContinuousCS, true}, {"c(M)", ModelKind::ContinuousCM, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ModelSelection.Kind = c.kind;
    // The lines separate their columns by a space, a comma with a space and a semicolon, so one
    // file covers the three forms.
    const std::string path = folder_.Write("dist.txt", "1.0 0.5\n2.0 1.5\n4.0, 2.5\n8.0;0.5\n");
    ASSERT_TRUE(LoadDistributionFile(path));
    const auto& r = DistributionResult;
    EXPECT_EQ(DistributionSettings.DistGridSize, 4);
    EXPECT_EQ(c.onS ? r.DistSGrid : r.DistMGrid, (Floats{0.0f, 1.0f, 2.0f, 4.0f, 8.0f}));
    // The grid the model does not use must have the new length too and hold zeros, not values of
    // an earlier distribution.
    EXPECT_EQ(c.onS ? r.DistMGrid : r.DistSGrid, Floats(5, 0.0f));
    EXPECT_EQ(r.DistValues, (Floats{0.0f, 0.5f, 1.5f, 2.5f, 0.5f}));
    EXPECT_EQ(r.DistSecondValues, Floats(5, 0.0f));
    EXPECT_EQ(DistributionGrid.PriorProbabilities, std::vector<double>(5, 0.01));
    // The arrays are sized from the file's four rows. The second case runs while those of the
    // first are still there, so loading has to cope with existing arrays.
    EXPECT_EQ(DistKernel.GridCount(), 4);
    EXPECT_EQ(DistKernel.ScanCount(), 2);
    EXPECT_EQ(DistKernel.RadiusCount(), 25);
    EXPECT_EQ(NormalEquations.Size, 4);
  }
}

TEST_F(LoadDistributionFileTest, ADensityBecomesAmplitudesSummingToItsIntegral) {
  ModelSelection.Kind = ModelKind::ContinuousCS;
  DistributionRunFlags.NormalizeLoadedDistribution = true;
  std::string text;
  const Floats x = GeometricGrid(0.5, 20.0, 60);
  Floats y(61, 0.0f);
  for (int i = 1; i <= 60; ++i) {
    y[i] = static_cast<float>(Gaussian(x[i], 6.0, 2.0));
    // std::to_string writes six decimals, so the file holds slightly rounded values. The integral
    // below therefore uses the grid as read back, and the tolerance covers the rounding of y.
    text += std::to_string(x[i]) + " " + std::to_string(y[i]) + "\n";
  }
  ASSERT_TRUE(LoadDistributionFile(folder_.Write("density.txt", text)));
  const auto& r = DistributionResult;
  const double integral = TrapezoidArea(y, r.DistSGrid, 60);
  // Each density times its cell width sums to the trapezoidal integral, the reverse of what
  // storing a result does.
  EXPECT_NEAR(Sum(r.DistValues, 1, 60), integral, 1e-5 * integral);
}

TEST_F(LoadDistributionFileTest, RefusalsKeepTheCurrentDistribution) {
  struct Case {
    const char* name;
    ModelKind kind;
    int scans;
    // Either a key or the content itself: "good" and "bad" pick fixed files, an empty string
    // leaves the path at a file that does not exist, and text with a line break is written out as
    // it stands.
    std::string file;
    const char* named = "";  // what the box says of a damaged file
  } cases[] = {
      {"s x f/f0 model", ModelKind::CSFf0, 2, "good"},
      {"no scans", ModelKind::ContinuousCS, 0, "good"},
      {"unreadable file", ModelKind::ContinuousCS, 2, ""},
      {"no number in the file", ModelKind::ContinuousCS, 2, "bad"},
      {"a damaged word", ModelKind::ContinuousCS, 2, "1 2\n3 4x\n", "line 2 holds \"4x\""},
      // The first column is the grid: it ran descending, or with two points
      // at one s.
      {"a grid that falls", ModelKind::ContinuousCS, 2, "1 2\n3 4\n2 5\n",
       "line 3 holds 2, which is not above the value 3 before it"},
      {"a grid that stands still", ModelKind::ContinuousCM, 2, "1 2\n3 4\n3 5\n",
       "line 3 holds 3, which is not above the value 3 before it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetGrid(c.kind, LinearGrid(1.0, 3.0, 3));
    // Three recognisable values, whereas the good file has two rows, so even a partly completed
    // load would change the array.
    DistributionResult.DistValues = {0.0f, 7.0f, 8.0f, 9.0f};
    // Set anew for each case, so the case without scans does not affect those after it. The last
    // one leaves 2, which TearDown needs to free the slots.
    ScanDataSet.NFILES = c.scans;
    std::string path = folder_.File("missing.txt");
    if (c.file == "good") path = folder_.Write("good.txt", "1 2\n3 4\n");
    if (c.file == "bad") path = folder_.Write("bad.txt", "one two\n");
    if (c.file.find('\n') != std::string::npos) path = folder_.Write("damaged.txt", c.file);
    // The log is cleared so that the message counted below belongs to this case and not to an
    // earlier one.
    backend().ClearLog();
    EXPECT_FALSE(LoadDistributionFile(path));
    EXPECT_EQ(DistributionResult.DistValues, (Floats{0.0f, 7.0f, 8.0f, 9.0f}));
    if (*c.named != '\0') {
      EXPECT_EQ(LogLinesWith(path + " is damaged: " + c.named).size(), 1u);
    }
    // Holds across the loop because no case loads successfully: a refusal has to come before the
    // arrays are allocated, or has to release them again.
    EXPECT_FALSE(DistKernel.Exists());
  }
}

}  // namespace
