// Systematic noise taken out of the loaded data and put back: exact
// restoration, the grid copies and statistics, the guards, the display
// range, and the boundary weight.

#include <algorithm>
#include <cmath>

#include "DataOpsTestSupport.h"
#include "numerics/Resampling.h"

namespace {

// Tests how the noise subtractions change the loaded scans, their model curves and their copies on
// the common grid, and how the TI part is put back. Most tests load three scans with made-up TI
// and RI noise, take a Snapshot, run an edit and compare a second Snapshot with the first. The
// edits work on the shared globals ScanDataSet and CommonRadialGrid, so noise and fit flags have
// to be set after loading and before the edit. TI noise moves from TINoise to RemovedTINoise and
// can return, while RI offsets are zeroed once taken out.
class SystematicNoiseEditsTest : public DataOpsTest {
 protected:
  // Three absorbance scans on slightly different radii, a grid, and noise
  // of awkward magnitudes (so float rounding would show).
  void LoadWithNoise() {
    ScanReaderOptions.AbsorbanceData = true;
    LoadNamedScans({{"00001.RA1", 300.0, 50000.0f, 280.0f, 1, 'R', 6.0, 6.3, 0.003},
                    {"00002.RA1", 100.0, 50000.0f, 280.0f, 1, 'R', 6.001, 6.301, 0.003},
                    {"00003.RA1", 200.0, 50000.0f, 280.0f, 1, 'R', 6.002, 6.302, 0.003}});
    SetupCommonRadialGrid();
    auto& g = CommonRadialGrid;
    for (int j = 1; j <= g.CommonGridSize; ++j)
      g.TINoise[j] = 0.3f * std::sin(0.37f * static_cast<float>(j)) + 0.1f;
    // The offsets are 0.0027, 0.0164 and 0.0301 for scans 1 to 3, so each scan moves by a
    // different amount.
    for (int i = 1; i <= 3; ++i) g.RINoise[i] = 0.0137f * static_cast<float>(i) - 0.011f;
    // Both flags are needed: with them off the subtractions return without touching the data, as
    // the guards test checks.
    FitControl.TINoiseFitted = true;
    ModelParameters.RINoiseFitted = true;
  }
  struct Snapshot {
    std::vector<std::vector<float>> signal, model, grid;
    std::vector<float> ti;
  };
  // The program's arrays count from 1 and the snapshot's vectors from 0, hence the + 1 on every
  // pointer. Scan 1, point 7 is therefore signal[0][6] here.
  static Snapshot Take() {
    Snapshot s;
    const auto& d = ScanDataSet;
    const auto& g = CommonRadialGrid;
    for (int i = 1; i <= d.NFILES; ++i) {
      s.signal.emplace_back(d.ScanSignal[i].data() + 1,
                            d.ScanSignal[i].data() + 1 + d.ScanPointCount[i]);
      s.model.emplace_back(d.ScanModel[i].data() + 1,
                           d.ScanModel[i].data() + 1 + d.ScanPointCount[i]);
      s.grid.emplace_back(g.ResampledSignals[i] + 1, g.ResampledSignals[i] + 1 + g.CommonGridSize);
    }
    s.ti.assign(g.TINoise.data() + 1, g.TINoise.data() + 1 + g.CommonGridSize);
    return s;
  }
  // Data, model, grid copies and TI noise bit for bit as before.
  static void ExpectAsBefore(const Snapshot& back, const Snapshot& loaded) {
    EXPECT_EQ(back.signal, loaded.signal);
    EXPECT_EQ(back.model, loaded.model);
    EXPECT_EQ(back.grid, loaded.grid);
    EXPECT_EQ(back.ti, loaded.ti);
  }
};

TEST_F(SystematicNoiseEditsTest, TINoiseSubtractedAndRestoredGivesTheDataBitForBit) {
  LoadWithNoise();
  const Snapshot loaded = Take();
  SubtractTINoise();
  const auto& g = CommonRadialGrid;
  EXPECT_EQ(g.TINoise[7], 0.0f);
  EXPECT_NE(ScanDataSet.ScanSignal[1][7], loaded.signal[0][6]);
  // A second subtraction takes out zero.
  SubtractTINoise();
  // The second subtraction must leave the amount recorded by the first in RemovedTINoise; if it
  // overwrote that with its zeros, nothing would come back here.
  RestoreTINoise();
  const Snapshot back = Take();
  ExpectAsBefore(back, loaded);
  EXPECT_EQ(g.RemovedTINoise[7], 0.0f);
}

// The fit determines the TI noise over the fit range alone; beyond it the
// grid holds values no fit compared (near the bottom they reach several
// absorbance units), which must not leave the data.
TEST_F(SystematicNoiseEditsTest, OnlyTheTINoiseOverTheFitRangeLeavesTheData) {
  LoadWithNoise();
  auto& d = ScanDataSet;
  auto& g = CommonRadialGrid;
  const auto range = [](const float* radius, int n) {
    // Starts as an empty range, first beyond last, so that min() finds the first point inside. If
    // no radius fell inside, it would stay empty and no index would count as inside.
    PointRange r{n + 1, 0};
    for (int k = 1; k <= n; ++k)
      if (radius[k] >= 6.05f && radius[k] <= 6.25f) {
        r.first = std::min(r.first, k);
        r.last = k;
      }
    return r;
  };
  for (int i = 1; i <= d.NFILES; ++i) {
    const PointRange r = range(d.ScanRadius[i].data(), d.ScanPointCount[i]);
    d.ScanFirstFitIndex[i] = r.first;
    d.ScanLastFitIndex[i] = r.last;
  }
  const PointRange onGrid = range(g.CommonGrid, g.CommonGridSize);
  g.GridFirstFitIndex = onGrid.first;
  g.GridLastFitIndex = onGrid.last;
  // Grid points must remain on both sides of the fit range, or the checks that noise outside it
  // stays would compare nothing.
  ASSERT_GT(onGrid.first, 1);
  ASSERT_LT(onGrid.last, g.CommonGridSize);
  const Snapshot loaded = Take();

  SubtractTINoise();
  const Snapshot taken = Take();
  for (int i = 1; i <= d.NFILES; ++i) {
    // The expected curve is cut to the fit range on the grid first and carried to the scan's radii
    // afterwards. Cutting after that step could give other values next to the range ends, and the
    // comparisons below are exact.
    const OneBasedArray<float> t = GridCurveOnScanRadii(i, [&] {
      OneBasedArray<float> whole(1, g.CommonGridSize);
      for (int j = 1; j <= g.CommonGridSize; ++j)
        whole[j] = j >= onGrid.first && j <= onGrid.last ? loaded.ti[j - 1] : 0.0f;
      return whole;
    }());
    const auto u = static_cast<std::size_t>(i - 1);
    for (int k = 1; k <= d.ScanPointCount[i]; ++k) {
      const auto v = static_cast<std::size_t>(k - 1);
      const bool inside = k >= d.ScanFirstFitIndex[i] && k <= d.ScanLastFitIndex[i];
      SCOPED_TRACE(testing::Message() << "scan " << i << " point " << k);
      EXPECT_EQ(taken.signal[u][v], inside ? loaded.signal[u][v] - t[k] : loaded.signal[u][v]);
      EXPECT_EQ(taken.model[u][v], inside ? loaded.model[u][v] - t[k] : loaded.model[u][v]);
    }
    for (int j = 1; j <= g.CommonGridSize; ++j) {
      const auto v = static_cast<std::size_t>(j - 1);
      const bool inside = j >= onGrid.first && j <= onGrid.last;
      // The grid copies lie on the noise's own radii, so the noise is subtracted point by point
      // without resampling.
      EXPECT_EQ(taken.grid[u][v], inside ? loaded.grid[u][v] - loaded.ti[v] : loaded.grid[u][v]);
    }
  }
  // The part not taken out stays in the fit's TI noise, so the whole noise
  // (written to the noise files over the fit range) is what the fit found.
  for (int j = 1; j <= g.CommonGridSize; ++j) {
    const bool inside = j >= onGrid.first && j <= onGrid.last;
    const auto v = static_cast<std::size_t>(j - 1);
    EXPECT_EQ(g.TINoise[j], inside ? 0.0f : loaded.ti[v]) << j;
    // The sum can be exact because one term is zero at each grid point: TINoise inside the range,
    // RemovedTINoise outside it.
    EXPECT_EQ(g.TINoise[j] + g.RemovedTINoise[j], loaded.ti[v]) << j;
  }

  RestoreTINoise();
  const Snapshot back = Take();
  ExpectAsBefore(back, loaded);
}

TEST_F(SystematicNoiseEditsTest, DataChangedInBetweenGetTheNoiseAddedBack) {
  LoadWithNoise();
  SubtractTINoise();
  auto& d = ScanDataSet;
  const float edited = d.ScanSignal[2][5] + 1.0f;
  // After this edit the scan no longer holds what the subtraction left, so putting back a stored
  // copy would lose the change of 1.0.
  d.ScanSignal[2][5] = edited;
  // Worked out before the restore, which sets RemovedTINoise back to zero.
  const float removed = [] {
    OneBasedArray<float> t(1, ScanDataSet.ScanPointCount[2]);
    const auto& g = CommonRadialGrid;
    ResampleCurve(ScanDataSet.ScanPointCount[2], ScanDataSet.ScanRadius[2].data(), t.data(),
                  g.CommonGridSize, g.CommonGrid, g.RemovedTINoise.data());
    return t[5];
  }();
  RestoreTINoise();
  EXPECT_FLOAT_EQ(d.ScanSignal[2][5], edited + removed);
}

TEST_F(SystematicNoiseEditsTest, RIOffsetsLeaveForGoodAndTheResidualsStay) {
  LoadWithNoise();
  const Snapshot loaded = Take();
  auto& d = ScanDataSet;
  const float residual = d.ScanSignal[3][4] - d.ScanModel[3][4];
  SubtractRINoise();
  const float offset3 = 0.0137f * 3.0f - 0.011f;
  EXPECT_FLOAT_EQ(d.ScanSignal[3][4], loaded.signal[2][3] - offset3);
  // The offset leaves signal and model alike, so their difference stays; the tolerance covers the
  // rounding of two separate subtractions.
  EXPECT_NEAR(d.ScanSignal[3][4] - d.ScanModel[3][4], residual, 1e-6f);
  EXPECT_EQ(CommonRadialGrid.RINoise[3], 0.0f);
  const Snapshot once = Take();
  SubtractRINoise();
  EXPECT_EQ(Take().signal, once.signal);
  // The mean profile follows the grid copies.
  const auto& g = CommonRadialGrid;
  EXPECT_NEAR(
      g.MeanProfile[10],
      (g.ResampledSignals[1][10] + g.ResampledSignals[2][10] + g.ResampledSignals[3][10]) / 3.0f,
      1e-6f);
}

TEST_F(SystematicNoiseEditsTest, AllNoiseTakesRIThenTIAndBaselineGoesToZero) {
  LoadWithNoise();
  SubtractAllSystematicNoise();
  EXPECT_EQ(CommonRadialGrid.RINoise[1], 0.0f);
  EXPECT_EQ(CommonRadialGrid.TINoise[1], 0.0f);
  // Both kinds of noise are taken out, yet the display range is pushed once, not once for each.
  EXPECT_EQ(calls.PushedRanges, 1);
  ModelParameters.SystematicNoiseOn = true;
  ModelParameters.Baseline = 0.25f;
  const float before = ScanDataSet.ScanSignal[1][1];
  SubtractBaseline();
  EXPECT_FLOAT_EQ(ScanDataSet.ScanSignal[1][1], before - 0.25f);
  EXPECT_EQ(ModelParameters.Baseline, 0.0f);
}

TEST_F(SystematicNoiseEditsTest, InterferenceGridCopiesStayAsTheyWere) {
  LoadWithNoise();
  // The kind of data is switched after loading, so the same scans and noise serve: the offsets
  // leave the signals but not the grid copies.
  ScanReaderOptions.AbsorbanceData = false;
  ScanReaderOptions.InterferenceData = true;
  const Snapshot loaded = Take();
  SubtractRINoise();
  const Snapshot after = Take();
  EXPECT_EQ(after.grid, loaded.grid);
  EXPECT_NE(after.signal, loaded.signal);
}

TEST_F(SystematicNoiseEditsTest, GuardsLeaveEverythingAlone) {
  LoadWithNoise();
  const Snapshot loaded = Take();
  const struct {
    bool dls, ti, ri, baseline;
  } cases[] = {{true, true, true, true}, {false, false, false, false}};
  // The first case has every noise flag on and only DLS mode to stop the edits; the second has DLS
  // mode off and every flag off. The data are not reloaded between them, so both compare with the
  // same snapshot.
  for (const auto& c : cases) {
    DlsDataMode = c.dls;
    FitControl.TINoiseFitted = c.ti;
    ModelParameters.RINoiseFitted = c.ri;
    ModelParameters.SystematicNoiseOn = c.baseline;
    // A nonzero baseline, so that a subtraction slipping past the guard would show in the signals.
    ModelParameters.Baseline = 0.5f;
    SubtractTINoise();
    SubtractRINoise();
    RestoreTINoise();
    SubtractAllSystematicNoise();
    SubtractBaseline();
    EXPECT_EQ(Take().signal, loaded.signal);
    EXPECT_EQ(calls.PushedRanges, 0);
  }
}

TEST_F(SystematicNoiseEditsTest, TheDisplayZoomsToTheFitRange) {
  ScanReaderOptions.AbsorbanceData = true;
  LoadNamedScans({{"00001.RA1", 100.0, 50000.0f, 280.0f, 1, 'R', 6.0, 6.3, 0.003, nullptr, 0.0f}});
  SetupCommonRadialGrid();
  auto& d = ScanDataSet;
  auto& g = CommonRadialGrid;
  for (int j = 1; j <= g.CommonGridSize; ++j) g.ResampledSignals[1][j] = 0.4f;
  for (int k = 1; k <= d.ScanPointCount[1]; ++k) d.ScanSignal[1][k] = 0.4f;
  g.GridFirstFitIndex = 10;
  g.GridLastFitIndex = 200;
  FitControl.TINoiseFitted = true;
  SubtractTINoise();  // zero noise: nothing moves
  ASSERT_EQ(calls.PushedRanges, 1);
  // The radius limits are the fit range's end points widened by 0.01 cm, and the flat signal of
  // 0.4 gives limits 0.1 to either side.
  EXPECT_FLOAT_EQ(calls.LastRange.minRadius, g.CommonGrid[10] - 0.01f);
  EXPECT_FLOAT_EQ(calls.LastRange.maxRadius, g.CommonGrid[200] + 0.01f);
  EXPECT_FLOAT_EQ(calls.LastRange.minSignal, 0.3f);
  EXPECT_FLOAT_EQ(calls.LastRange.maxSignal, 0.5f);
  EXPECT_EQ(calls.PlotRanges, 1);
  EXPECT_EQ(calls.Residuals, 1);
}

TEST_F(SystematicNoiseEditsTest, BoundaryWeightPeaksAtTheBoundary) {
  LoadNamedScans({{"00001.RA1", 1000.0, 50000.0f}});
  ModelParameters.Meniscus = 6.0f;
  const double w2 = std::pow(50000.0 * 3.14159265358979 / 30.0, 2.0);
  const float t = 1000.0f;
  const float r = 6.3f;
  // The s value whose boundary, starting at the meniscus of 6.0 cm, reaches 6.3 cm after 1000 s:
  // ln(1.05) / (w2 t), with 1e13 turning seconds into Svedberg units. With w2 about 2.74e7 this is
  // about 17.8 S.
  const float s = static_cast<float>(1e13 * std::log(6.3 / 6.0) / (w2 * 1000.0));
  EXPECT_NEAR(GaussianBoundaryWeight(s, 6e-7f, r, t), 1.0f, 1e-5f);
  // One standard deviation away: exp(-1/2).
  const double V = 2e7 * 6e-7 * 1e19 / (w2 * w2 * 1000.0 * 36.0);
  EXPECT_NEAR(GaussianBoundaryWeight(s + static_cast<float>(std::sqrt(V)), 6e-7f, r, t),
              std::exp(-0.5), 1e-4);
}

}  // namespace
