/*
 * Builds, places and renders the data, residual and histogram plots held in MainPlots, and hands
 * out their pictures for replay. BuildMainDataPlots creates the plots, lays them out and attaches
 * the scans' curves; rendering is a separate later step, and the metafile getters return what the
 * last one left. UpdateResiduals rewrites the residual arrays in ScanDataSet before it renders.
 * InstallMainPlotHooks connects these operations to global hooks, through which the data code
 * calls them.
 */
#include "display/MainPlots.h"

#include <memory>

#include "data/CommonRadialGrid.h"
#include "data/DataSetLinks.h"
#include "data/DataSetServices.h"
#include "data/ResidualBitmap.h"
#include "data/ScanDataSet.h"
#include "data/ScanReaderOptions.h"
#include "display/ResidualHistogramPlot.h"
#include "display/ScanColours.h"
#include "state/DisplayState.h"
#include "state/MainPlotLayout.h"
#include "plot/PlotSettings.h"
#include "ui/WidgetLinks.h"
#include "ui/WindowProgressLine.h"

namespace display {

// Owns the plots: a raw pointer taken with get() is good only until BuildMainDataPlots,
// DestroyMainPlots or a tool screen replaces the plot.
MainPlotsRecord MainPlots;

namespace {

// Curve point styles: connected line, open symbol, filled symbol.
constexpr int kLineStyle = -1;
constexpr int kSymbolStyle = 6;
constexpr int kSecondColumnStyle = 7;
// Interference data with more scans than this are drawn as lines.
constexpr int kMaxSymbolScans = 50;

struct AxisTitles {
  const char* data = nullptr;
  const char* residuals = nullptr;
};

// The order of the tests decides when several flags are set: absorbance gives way to fluorescence,
// but intensity wins over it. With no match both titles stay null.
AxisTitles TitlesForData() {
  const auto& o = ScanReaderOptions;
  if (o.AbsorbanceData && !o.FluorescenceData) return {"absorbance [OD]", "residuals [OD]"};
  if (o.IntensityData) return {"intensity", "intensity"};
  if (o.FluorescenceData) return {"fluorescence counts", "fluorescence counts"};
  if (o.InterferenceData) return {"fringes", "fringes"};
  if (DlsDataMode) {
    const auto& d = ScanDataSet;
    const bool field = d.DlsRecords.size() >= 1 && d.DlsRecords[1].HoldsFieldAcf;
    if (field) return {"g(1) field autocorrelation ", "g(1) field autocorrelation "};
    return {"g(2)-1 intensity autocorrelation ", "g(2)-1 intensity autocorrelation "};
  }
  return {};
}

// Needs both plots to exist and to be empty: scan position i sets style and colour of curve i - 1,
// so position 1 is curve 0. A curve added earlier would shift that numbering.
void AddScanCurves() {
  auto& d = ScanDataSet;
  CWINPlot& data = *MainPlots.DataPlot;
  CWINPlot& residuals = *MainPlots.ResidualPlot;
  const int scans = d.NFILES;
  const int dataStyle = ScanReaderOptions.FluorescenceData ? kLineStyle : kSymbolStyle;
  for (int i = 1; i <= scans; ++i) {
    ScanPlotViews& v = d.ScanPlotVectors[static_cast<std::size_t>(d.ScanTimeOrder[i])];
    data.AddCurve(v.SignalCurve.get());
    data.SetCurveStyle(i - 1, dataStyle);
    data.SetCurveColor(i - 1, ScanColour(i));
    residuals.AddCurve(v.ResidualCurve.get());
    residuals.SetCurveStyle(i - 1, kLineStyle);
    residuals.SetCurveColor(i - 1, ScanColour(i));
  }
  // Second columns come in a loop of their own, after the signal curves, so that curves 0 to scans
  // - 1 remain the signals. A scan may lack one, hence the index is taken from nCurves and not
  // from i.
  if (ScanReaderOptions.IntensityData) {
    for (int i = 1; i <= scans; ++i) {
      ScanPlotViews& v = d.ScanPlotVectors[static_cast<std::size_t>(d.ScanTimeOrder[i])];
      if (!v.SecondColumnCurve) continue;
      data.AddCurve(v.SecondColumnCurve.get());
      data.SetCurveStyle(data.nCurves - 1, kSecondColumnStyle);
      data.SetCurveColor(data.nCurves - 1, ScanColour(i));
    }
  }
  if (ScanReaderOptions.InterferenceData) {
    // With 50 scans the symbols stay; with 51 every signal curve becomes a line.
    data.nSymbolSize = 0;
    if (scans > kMaxSymbolScans)
      for (int c = 0; c < scans; ++c) data.SetCurveStyle(c, kLineStyle);
  } else {
    data.nSymbolSize = 2;
  }
}

// ScanPlotVectors is used from index 1, so a size of 1 means that no scan has an entry. Scan 1
// stands for the whole set here.
bool HasDataCurves() {
  const auto& d = ScanDataSet;
  return d.NFILES >= 1 && d.ScanPlotVectors.size() > 1 && d.ScanPlotVectors[1].SignalCurve;
}

}  // namespace

// Without data curves it returns before touching anything, so plots built earlier stay as they
// are.
void BuildMainDataPlots() {
  if (!HasDataCurves()) return;
  MainPlots.DataPlot = std::make_unique<CWINPlot>();
  MainPlots.ResidualPlot = std::make_unique<CWINPlot>();
  // Cleared first, so that light-scattering data do not keep the histogram plot of an earlier data
  // set.
  MainPlots.AuxPlot.reset();
  if (!DlsDataMode) MainPlots.AuxPlot = std::make_unique<CWINPlot>();
  LayoutMainPlots();
  AddScanCurves();
  MainPlots.DataPlot->ShowRightYLabels();
  if (MainPlots.AuxPlot) AddHistogramCurves(*MainPlots.AuxPlot);
  const AxisTitles titles = TitlesForData();
  if (titles.data) {
    MainPlots.DataPlot->SetYTitle(titles.data);
    MainPlots.ResidualPlot->SetYTitle(titles.residuals);
  }
}

void DestroyMainPlots() {
  MainPlots.DataPlot.reset();
  MainPlots.ResidualPlot.reset();
  MainPlots.AuxPlot.reset();
}

namespace {

// The residual bitmap takes one row per scan above the residual row.
int ResidualRowTop() {
  // With ResidualTop at 300 and 40 scans the plot starts at 340 while the bitmap is shown,
  // otherwise at 300.
  return MainPlotLayout.ResidualTop +
         (MainDisplayOptions.ShowResidualsBitmap ? ScanDataSet.NFILES : 0);
}

// With PlotRight 1000 and HistogramWidth 200 the split is 800: the residual plot ends there and
// the histogram starts at 810, leaving a gap of 10.
int HistogramSplit() {
  return MainPlotLayout.PlotRight - MainPlotLayout.HistogramWidth;
}

}  // namespace

void LayoutMainPlots() {
  const auto& l = MainPlotLayout;
  if (MainPlots.DataPlot)
    MainPlots.DataPlot->Place(l.DataTop, l.PlotLeft, l.DataBottom, l.PlotRight);
  const int right = MainDisplayOptions.ShowResidualsHistogram ? HistogramSplit() : l.PlotRight;
  if (MainPlots.ResidualPlot)
    MainPlots.ResidualPlot->Place(ResidualRowTop(), l.PlotLeft, l.ResidualBottom, right);
  PlaceHistogramPlot();
}

void PlaceHistogramPlot() {
  const auto& l = MainPlotLayout;
  if (!MainDisplayOptions.ShowResidualsHistogram || !MainPlots.AuxPlot) return;
  MainPlots.AuxPlot->bNoYAxis = true;
  MainPlots.AuxPlot->Place(ResidualRowTop(), HistogramSplit() + 10, l.ResidualBottom, l.PlotRight);
}

void LayoutAndRenderMainPlots() {
  LayoutMainPlots();
  for (auto* plot :
       {MainPlots.DataPlot.get(), MainPlots.ResidualPlot.get(), MainPlots.AuxPlot.get()})
    if (plot) plot->Render();
}

// The plot keeps this tall frame until it is placed again; LayoutMainPlots brings back the normal
// one.
void PlaceAndRenderDataPlot() {
  const auto& l = MainPlotLayout;
  if (!MainPlots.DataPlot) return;
  MainPlots.DataPlot->Place(l.DataTop, l.PlotLeft, l.ResidualBottom, l.PlotRight);
  MainPlots.DataPlot->Render();
}

// Starts at DataTop itself, with no rows kept free for the residual bitmap as ResidualRowTop would
// do.
void PlaceAndRenderResidualPlot() {
  const auto& l = MainPlotLayout;
  if (!MainPlots.ResidualPlot) return;
  // The histogram keeps its place at the right end of the residual row.
  const int right = MainDisplayOptions.ShowResidualsHistogram ? HistogramSplit() : l.PlotRight;
  MainPlots.ResidualPlot->Place(l.DataTop, l.PlotLeft, l.ResidualBottom, right);
  MainPlots.ResidualPlot->Render();
}

namespace {

// The data plot's automatic vertical scale follows the scans inside the fit
// limits: what lies outside them (optical artefacts at the meniscus, material
// piled up at the bottom) would otherwise squeeze the fitted data into a
// flat line. Not for equilibrium scans: their gradient rises steeply towards
// the bottom, beyond limits set for a velocity run, and scaled to the fit
// range they would leave the frame; the scale takes all they reach.
void FollowFitRange(CWINPlot& plot) {
  const auto& d = ScanDataSet;
  // Limits of 6.0 and 7.0 set the window; a left limit of 0, or a right limit not above the left,
  // clears it, so that no window from earlier limits lingers.
  if (DlsDataMode || d.EquilibriumDataMode || d.FitLeftLim <= 0.0f || d.FitRightLim <= d.FitLeftLim)
    plot.ClearYScaleWindow();
  else
    plot.SetYScaleWindow(d.FitLeftLim, d.FitRightLim);
}

}  // namespace

void RenderDataPlot(bool relayout) {
  if (!MainPlots.DataPlot) return;
  // Comes before the relayout, so that the new layout already works with the current fit limits.
  FollowFitRange(*MainPlots.DataPlot);
  if (relayout) MainPlots.DataPlot->Relayout();
  MainPlots.DataPlot->Render();
}

// Here i is the scan's own index, not its position in time; callers going in time order pass
// ScanTimeOrder[i]. An index out of range gives an empty picture, and testing i < 1 first keeps a
// negative value out of the unsigned cast.
platform::Metafile ModelCurveOverlay(const CWINPlot& plot, int i, platform::Color colour, int style,
                                     int size) {
  const auto& d = ScanDataSet;
  if (i < 1 || static_cast<std::size_t>(i) >= d.ScanPlotVectors.size()) return {};
  const CCurve* model = d.ScanPlotVectors[static_cast<std::size_t>(i)].ModelCurve.get();
  if (!model) return {};
  const PointRange r = ScanModelPredicted(i);
  return plot.RenderOverlayCurve(*model, r.first, r.last, colour, style, size);
}

platform::Metafile TINoiseOverlay(const CWINPlot& plot, platform::Color colour, int style,
                                  int size) {
  auto& g = CommonRadialGrid;
  // The renderer receives bare pointers and a count, so the noise must hold at least
  // CommonGridSize values before it is called.
  if (g.TINoise.size() < g.CommonGridSize || g.CommonGridSize <= 0 || !g.CommonGrid) return {};
  const PointRange r = GridTINoiseDetermined();
  return plot.RenderOverlayArraysRange(g.CommonGrid, g.TINoise.data(), g.CommonGridSize, r.first,
                                       r.last, colour, style, size);
}

namespace {
// Hands out the picture of the last Render; data changed since then do not show in it.
platform::Metafile PictureOf(const std::unique_ptr<CWINPlot>& plot) {
  return plot ? plot->hMetaFile : platform::Metafile{};
}
}  // namespace

platform::Metafile DataPlotMetafile() {
  return PictureOf(MainPlots.DataPlot);
}
platform::Metafile ResidualPlotMetafile() {
  return PictureOf(MainPlots.ResidualPlot);
}
platform::Metafile HistogramPlotMetafile() {
  return PictureOf(MainPlots.AuxPlot);
}

void UpdateResiduals(bool rangeFlag) {
  auto& d = ScanDataSet;
  CWINPlot* plot = MainPlots.ResidualPlot.get();
  if (!plot || d.NFILES <= 0) return;
  // A limit of exactly 0 counts as not set, and one missing limit is enough to take the whole
  // scan.
  if (d.FitLeftLim == 0.0f || d.FitRightLim == 0.0f) {
    for (int i = 1; i <= d.NFILES; ++i)
      for (int j = 1; j <= d.ScanPointCount[i]; ++j)
        d.ScanResiduals[i][j] = d.ScanSignal[i][j] - d.ScanModel[i][j];
    if (rangeFlag) plot->Relayout();
  } else {
    for (int i = 1; i <= d.NFILES; ++i) {
      const int n = d.ScanPointCount[i];
      // An index of 0 means not set and falls back to the scan's end. With 500 points, first 101
      // and last 400, points 1 to 100 and 401 to 500 get 0; with both at 0 all 500 get signal
      // minus model.
      const int first = d.ScanFirstFitIndex[i] == 0 ? 1 : d.ScanFirstFitIndex[i];
      const int last = d.ScanLastFitIndex[i] == 0 ? n : d.ScanLastFitIndex[i];
      for (int j = 1; j <= n; ++j)
        d.ScanResiduals[i][j] =
            j >= first && j <= last ? d.ScanSignal[i][j] - d.ScanModel[i][j] : 0.0f;
    }
    if (rangeFlag) plot->SetXRangeAutoY(d.FitLeftLim, d.FitRightLim);
    // Runs only with both limits set, and after the loop, when the residuals of all scans are
    // renewed.
    RefreshScanRmsTable();
  }
  plot->Render();
}

namespace {

// The progress line of the running load, at 10, 10 of the main window.
std::unique_ptr<WindowProgressLine> LoadProgress;

}  // namespace

// The names with a leading :: are the global hooks; the plain names inside the lambdas are this
// namespace's functions, so a hook does not call itself. The lambdas capture nothing and read
// MainPlots at each call, so plots may be rebuilt without installing the hooks again.
void InstallMainPlotHooks() {
  // The on-screen widgets lie out in the plots' space.
  WidgetLinks.PlotSpace = [] {
    WidgetPlotSpace space;
    space.AspectRatio = PlotSettings.AspectRatio;
    space.PlotHeight = PlotSettings.PlotHeight;
    return space;
  };
  ::ShowLoadProgress = [](platform::WindowHandle window, float fraction) {
    // Created by the first report of a load and bound to that call's window; later reports reuse
    // it until RemoveLoadProgress, so the next load starts with a new line.
    if (!LoadProgress) LoadProgress = std::make_unique<WindowProgressLine>(window, 10, 10);
    LoadProgress->Update(fraction);
  };
  ::RemoveLoadProgress = [] { LoadProgress.reset(); };
  ::BuildMainDataPlots = [] { BuildMainDataPlots(); };
  ::RenderDataPlot = [](bool relayout) { RenderDataPlot(relayout); };
  ::RenderResidualPlot = [] {
    if (MainPlots.ResidualPlot) MainPlots.ResidualPlot->Render();
  };
  ::UpdateHistogramPlot = [](bool render) { UpdateHistogramPlot(render); };
  ::BuildResidualHistogram = [] { BuildResidualHistogram(); };
  ::DestroyMainPlots = [] { DestroyMainPlots(); };
  ::ResidualPlotYRange = []() -> std::pair<float, float> {
    // Without a residual plot the range is empty, 0 to 0, which a caller has to expect.
    if (!MainPlots.ResidualPlot) return {0.0f, 0.0f};
    return {MainPlots.ResidualPlot->fYMin, MainPlots.ResidualPlot->fYMax};
  };
}

}  // namespace display
