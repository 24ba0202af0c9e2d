// Building and placing the main plots from the loaded scans, and the model
// curves drawn over them.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "DisplayTestSupport.h"
#include "data/CommonRadialGrid.h"
#include "display/DirectRedraws.h"
#include "display/FitDisplay.h"
#include "display/MainWindowPaint.h"
#include "display/ScanColours.h"
#include "platform/RecordingCanvas.h"
#include "plot/PlotSettings.h"

namespace {

class MainPlots : public DisplayTest {};

struct Frame {
  int top, left, bottom, right;  // left and right in thousandths, as placed
};

void ExpectFrame(const CWINPlot& plot, Frame f, const char* name) {
  EXPECT_EQ(plot.nTop, f.top) << name;
  EXPECT_EQ(plot.nBottom, f.bottom) << name;
  EXPECT_EQ(plot.nLeft, AspectScaled(f.left)) << name;
  EXPECT_EQ(plot.nRight, AspectScaled(f.right)) << name;
}

TEST_F(MainPlots, LayoutFollowsTheDisplayOptions) {
  struct Case {
    int scans;
    bool bitmap, histogram;
    Frame residual;
    Frame histogramFrame;
  } cases[] = {
      {5, false, false, {550, 75, 950, 975}, {}},
      {5, true, false, {555, 75, 950, 975}, {}},
      {40, true, false, {590, 75, 950, 975}, {}},
      {5, false, true, {550, 75, 950, 775}, {550, 785, 950, 975}},
      {40, true, true, {590, 75, 950, 775}, {590, 785, 950, 975}},
  };
  for (const Case& c : cases) {
    ResetDisplayRecords();
    LoadSyntheticScans(c.scans, 21);
    MainDisplayOptions.ShowResidualsBitmap = c.bitmap;
    MainDisplayOptions.ShowResidualsHistogram = c.histogram;
    display::BuildMainDataPlots();
    auto& p = display::MainPlots;
    ASSERT_TRUE(p.DataPlot && p.ResidualPlot && p.AuxPlot);
    ExpectFrame(*p.DataPlot, {50, 75, 475, 975}, "data");
    ExpectFrame(*p.ResidualPlot, c.residual, "residuals");
    if (c.histogram) {
      ExpectFrame(*p.AuxPlot, c.histogramFrame, "histogram");
      EXPECT_TRUE(p.AuxPlot->bNoYAxis);
    }
  }
}

TEST_F(MainPlots, AlonePlacementsTakeTheWholeHeight) {
  LoadSyntheticScans(3, 21);
  display::BuildMainDataPlots();
  display::PlaceAndRenderDataPlot();
  ExpectFrame(*display::MainPlots.DataPlot, {50, 75, 950, 975}, "data alone");
  EXPECT_FALSE(display::DataPlotMetafile().IsNull());
  display::PlaceAndRenderResidualPlot();
  ExpectFrame(*display::MainPlots.ResidualPlot, {50, 75, 950, 975}, "residuals alone");
  EXPECT_FALSE(display::ResidualPlotMetafile().IsNull());
}

TEST_F(MainPlots, OneCurvePerScanInTimeOrderWithItsColour) {
  LoadSyntheticScans(6, 21, /*reversedOrder=*/true);
  MainDisplayOptions.ScanColourFromTime = false;
  display::BuildMainDataPlots();
  const CWINPlot& data = *display::MainPlots.DataPlot;
  const CWINPlot& residuals = *display::MainPlots.ResidualPlot;
  ASSERT_EQ(data.nCurves, 6);
  ASSERT_EQ(residuals.nCurves, 6);
  for (int i = 1; i <= 6; ++i) {
    const int k = ScanDataSet.ScanTimeOrder[i];
    const auto& views = ScanDataSet.ScanPlotVectors[static_cast<std::size_t>(k)];
    EXPECT_EQ(data.pCurves[static_cast<std::size_t>(i - 1)], views.SignalCurve.get()) << i;
    EXPECT_EQ(residuals.pCurves[static_cast<std::size_t>(i - 1)], views.ResidualCurve.get()) << i;
    EXPECT_EQ(data.GetCurveColor(i - 1), display::ScanColour(i)) << i;
    EXPECT_EQ(residuals.GetCurveColor(i - 1), display::ScanColour(i)) << i;
    EXPECT_EQ(data.GetCurveStyle(i - 1), 6);
    EXPECT_EQ(residuals.GetCurveStyle(i - 1), -1);
  }
  EXPECT_EQ(data.nSymbolSize, 2);
  EXPECT_TRUE(data.bRightYLabels);
}

TEST_F(MainPlots, StylesAndTitlesFollowTheKindOfData) {
  struct Case {
    const char* name;
    int scans;
    void (*set)();
    int style;
    int symbolSize;
    const char* dataTitle;
    const char* residualTitle;
  } cases[] = {
      {"absorbance", 3, [] { ScanReaderOptions.AbsorbanceData = true; }, 6, 2, "absorbance [OD]",
       "residuals [OD]"},
      {"fluorescence", 3,
       [] {
         ScanReaderOptions.AbsorbanceData = true;
         ScanReaderOptions.FluorescenceData = true;
       },
       -1, 2, "fluorescence counts", "fluorescence counts"},
      {"interference", 50, [] { ScanReaderOptions.InterferenceData = true; }, 6, 0, "fringes",
       "fringes"},
      {"interference, many scans", 51, [] { ScanReaderOptions.InterferenceData = true; }, -1, 0,
       "fringes", "fringes"},
      {"unknown", 3, [] {}, 6, 2, "", ""},
  };
  for (const Case& c : cases) {
    ResetDisplayRecords();
    c.set();
    LoadSyntheticScans(c.scans, 11);
    display::BuildMainDataPlots();
    const CWINPlot& data = *display::MainPlots.DataPlot;
    EXPECT_EQ(data.GetCurveStyle(0), c.style) << c.name;
    EXPECT_EQ(data.GetCurveStyle(c.scans - 1), c.style) << c.name;
    EXPECT_EQ(data.nSymbolSize, c.symbolSize) << c.name;
    EXPECT_EQ(data.szYTitle, c.dataTitle) << c.name;
    EXPECT_EQ(display::MainPlots.ResidualPlot->szYTitle, c.residualTitle) << c.name;
  }
}

TEST_F(MainPlots, LightScatteringDataHaveNoHistogramPlot) {
  LoadSyntheticScans(3, 11);
  DlsDataMode = true;
  display::BuildMainDataPlots();
  EXPECT_TRUE(display::MainPlots.DataPlot);
  EXPECT_FALSE(display::MainPlots.AuxPlot);
  EXPECT_TRUE(display::HistogramPlotMetafile().IsNull());
  EXPECT_EQ(display::MainPlots.DataPlot->szYTitle, "g(2)-1 intensity autocorrelation ");
}

TEST_F(MainPlots, NothingIsBuiltWithoutScans) {
  display::BuildMainDataPlots();
  EXPECT_FALSE(display::MainPlots.DataPlot);
  display::LayoutAndRenderMainPlots();
  display::RenderDataPlot(true);
  EXPECT_TRUE(display::DataPlotMetafile().IsNull());
}

TEST_F(MainPlots, InstalledHooksServeTheDataLayer) {
  display::InstallMainPlotHooks();
  LoadSyntheticScans(4, 21);
  ::BuildMainDataPlots();
  ASSERT_TRUE(display::MainPlots.ResidualPlot);
  ::RenderDataPlot(true);
  EXPECT_FALSE(display::DataPlotMetafile().IsNull());
  display::MainPlots.ResidualPlot->Render();
  const auto [low, high] = ResidualPlotYRange();
  EXPECT_EQ(low, display::MainPlots.ResidualPlot->fYMin);
  EXPECT_EQ(high, display::MainPlots.ResidualPlot->fYMax);
  // Releasing the data set releases the plots.
  FreeDataSet();
  EXPECT_FALSE(display::MainPlots.DataPlot);
  EXPECT_FALSE(display::MainPlots.ResidualPlot);
}

// The model curves end where the model stops being a prediction, and the
// TI noise drawn over the data with them: a fitted TI noise is determined
// over the fit range alone (ScanModelPredicted), beyond it by nothing the
// fit compared. On every road that draws them: the final fit, the window's
// redraws and the printed page. Scans from 6.0 to 7.0 cm fitted up to
// 6.6 cm: with the noise fitted the curves reach 0.6 of their full width.
class ModelCurveRoads : public MainPlots {
 protected:
  static constexpr int kWidth = 700, kHeight = 500;
  static constexpr int kScans = 4;
  static constexpr int kLastFitted = 61;  // 6.6 cm

  void SetUp() override {
    MainPlots::SetUp();
    MainPlotLayout.ClientWidth = kWidth;
    MainPlotLayout.ClientHeight = kHeight;
    MainDisplayOptions.ScanColourFromTime = false;  // overlays in colours of their own
    ScanReaderOptions.AbsorbanceData = true;
    LoadSyntheticScans(kScans, 101);
    auto& d = ScanDataSet;
    for (int i = 1; i <= kScans; ++i) d.ScanLastFitIndex[i] = kLastFitted;
    // The grid of the scans' own radii, fitted as they are.
    auto& g = CommonRadialGrid;
    g.CommonGrid = d.ScanRadius[1].data();
    g.CommonGridSize = d.ScanPointCount[1];
    g.GridFirstFitIndex = 1;
    g.GridLastFitIndex = kLastFitted;
    g.TINoise.Resize(1, g.CommonGridSize);
    for (int k = 1; k <= g.CommonGridSize; ++k) g.TINoise[k] = 0.05f;
    ModelParameters.RINoiseFitted = true;
    display::MainDisplayLinks.ModelCurvesReady = [] { return true; };
    display::BuildMainDataPlots();
    // The scans themselves in a colour of their own.
    CWINPlot& data = *display::MainPlots.DataPlot;
    for (int c = 0; c < data.nCurves; ++c) data.SetCurveColor(c, platform::Rgb(128, 128, 128));
    display::LayoutAndRenderMainPlots();
    DrawingAllowed = true;
  }

  struct Extent {
    int left = INT_MAX, right = INT_MIN;
    void Take(int x) {
      left = std::min(left, x);
      right = std::max(right, x);
    }
  };
  static bool ModelColour(platform::Color c) {
    for (int i = 1; i <= kScans; ++i)
      if (c == display::ScanColour(i)) return true;
    return false;
  }
  // The columns of the model colours in the data plot's rows.
  static Extent OnScreen(const platform::RgbImage& image) {
    Extent e;
    for (int y = 0; y < kHeight * 475 / 1000; ++y)
      for (int x = 0; x < kWidth; ++x)
        if (ModelColour(image.At(x, y))) e.Take(x);
    return e;
  }
  // The model curves (their colours) and the TI noise on a page: the short
  // level black lines at the height most of them share, other than the
  // black copies of the model curves (the page's scans are symbols).
  std::pair<Extent, Extent> OnPage() {
    platform::RecordingCanvas page;
    PaintState.PrintingFlag = true;
    backend().ScriptBoxAnswer(platform::BoxAnswer::No);
    display::PaintMainWindow(page, false, {nullptr, {kWidth, kHeight}, false});
    PaintState.PrintingFlag = false;
    Extent model;
    std::set<std::pair<int, int>> modelSegments;  // x and y of their first points
    const std::vector<platform::DrawCall> lines = page.CallsOf(platform::DrawKind::Line);
    for (const platform::DrawCall& call : lines)
      if (ModelColour(call.pen.color)) {
        for (const platform::Point& p : call.points) model.Take(p.x);
        modelSegments.insert({call.points[0].x, call.points[0].y});
      }
    std::map<int, std::vector<int>> level;  // x of short level black lines by their y
    for (const platform::DrawCall& call : lines) {
      const platform::Point a = call.points[0], b = call.points[1];
      if (call.pen.color == platform::kBlack && a.y == b.y && a.x != b.x &&
          std::abs(b.x - a.x) * 20 < model.right - model.left && !modelSegments.count({a.x, a.y})) {
        level[a.y].push_back(a.x);
        level[a.y].push_back(b.x);
      }
    }
    Extent noise;
    const std::vector<int>* most = nullptr;
    for (const auto& [y, xs] : level)
      if (!most || xs.size() > most->size()) most = &xs;
    if (most)
      for (int x : *most) noise.Take(x);
    return {model, noise};
  }
  // How far right of the curves' left end x lies, as a share of their full
  // width.
  static double Share(int x, const Extent& full) {
    return static_cast<double>(x - full.left) / static_cast<double>(full.right - full.left);
  }
};

TEST_F(ModelCurveRoads, WithAFittedTINoiseTheModelEndsAtTheFitLimit) {
  struct Road {
    const char* name;
    std::function<Extent()> model;
  };
  const Road roads[] = {
      {"final fit",
       [] {
         RasterHost host{kWidth, kHeight};
         display::DrawFinalFit(&host);
         return OnScreen(host.Snapshot());
       }},
      {"redraw",
       [] {
         RasterHost host{kWidth, kHeight};
         display::RedrawDataPlotNow(&host);
         return OnScreen(host.Snapshot());
       }},
      {"printed page", [this] { return OnPage().first; }},
  };
  for (const Road& road : roads) {
    FitControl.TINoiseFitted = false;  // RI noise alone: a prediction at every radius
    const Extent full = road.model();
    ASSERT_LT(full.left, full.right) << road.name;
    FitControl.TINoiseFitted = true;
    const Extent fitted = road.model();
    EXPECT_EQ(fitted.left, full.left) << road.name;
    EXPECT_NEAR(Share(fitted.right, full), 0.6, 0.02) << road.name;
  }
  // The TI noise itself, on the page where the scans are no lines.
  FitControl.TINoiseFitted = false;
  const Extent full = OnPage().first;
  FitControl.TINoiseFitted = true;
  const Extent noise = OnPage().second;
  ASSERT_LT(noise.left, noise.right);
  EXPECT_NEAR(Share(noise.right, full), 0.6, 0.02);
}

}  // namespace
