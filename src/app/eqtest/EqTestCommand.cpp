/*
 * Tests how closely the loaded scans have approached equilibrium by plotting, for each series, the
 * rmsd difference to its last scan against time. CmTestApproachToEquilibrium builds the series,
 * has SelectEqTestSeries ask which to show and over what radial range, and passes on to RunEqTest,
 * which computes and draws the curves and offers to save them. The series live in the global
 * EqTestSeries, while Store owns the third plot and the curves that all three plots borrow.
 * CurveSeriesCount records the number of series the plots were set up for, and RunEqTest draws
 * only if it matches. ResetEqTest restores the normal screen, and the hooks let other commands and
 * the painting code reach this.
 */
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/support/CommandTable.h"
#include "app/eqtest/EqTestCommands.h"
#include "app/eqtest/RealtimeUpdate.h"
#include "app/models/ModelCommandSupport.h"
#include "state/LoadOptions.h"
#include "app/viewcmds/FileNameDialogs.h"
#include "app/support/ToolPlots.h"
#include "app/viewcmds/ViewCommands.h"
#include "app/support/ViewLinks.h"
#include "app/support/WindowHelpers.h"
#include "app/support/TXLAWindow.h"
#include "data/FilePathParts.h"
#include "data/EquilibriumSort.h"
#include "data/LoadMessages.h"
#include "data/ScanDataSet.h"
#include "display/DirectRedraws.h"
#include "display/DisplayLinks.h"
#include "display/MainPlots.h"
#include "display/ResidualHistogramPlot.h"
#include "display/ScanColours.h"
#include "state/MainPlotLayout.h"
#include "state/ScreenModes.h"
#include "equilibrium/EqTestSeries.h"
#include "numerics/CCurve.h"
#include "numerics/CVector.h"
#include "plot/CWINPlot.h"
#include "plot/PlotSettings.h"
#include "ui/Boxes.h"
#include "ui/Sounds.h"
#include "state/Links.h"

namespace {

const char* const kEqTestCaption = "EQ TEST";

// The third plot and the vectors and curves the three plots borrow.
struct EqTestPlotStore {
  std::unique_ptr<CWINPlot> EqTestPlot;
  // Curves point to vectors and plots point to curves, so the vectors must live longest and the
  // curves longer than their use in a plot.
  std::vector<std::unique_ptr<CVector>> vectors;
  std::vector<std::unique_ptr<CCurve>> curves;

  // Builds a curve over two stored vectors. The objects sit behind unique_ptr, so the plain
  // pointers stay valid while the lists grow; the returned one is good until ClearCurves.
  CCurve* Add(const std::vector<float>& x, const std::vector<float>& y) {
    vectors.push_back(std::make_unique<CVector>(static_cast<unsigned>(x.size()), x.data()));
    CVector* xv = vectors.back().get();
    vectors.push_back(std::make_unique<CVector>(static_cast<unsigned>(y.size()), y.data()));
    CVector* yv = vectors.back().get();
    curves.push_back(std::make_unique<CCurve>(xv, yv));
    return curves.back().get();
  }
  // Curves go before the vectors they refer to.
  void ClearCurves() {
    curves.clear();
    vectors.clear();
  }
};

EqTestPlotStore Store;

bool AskEqTest(TXLAWindow& window, const std::string& text) {
  return platform::Current().ShowMessageBox(
             {window.Handle(), text, kEqTestCaption, platform::BoxIcon::Question,
              platform::BoxButtons::YesNo}) == platform::BoxAnswer::Yes;
}

// Rounds down for labels, so 14900 rpm reads 14. Series are compared by their exact speed, not by
// this number.
int Krpm(float rpm) {
  return static_cast<int>(std::floor(rpm * 0.001f));
}

// The latest scan of a series with its comparison range in red, drawn
// straight into the window while the questions about it are up (a paint
// would wait for the command to end).
// The series' latest scan as the tool plot, its comparison range marked in
// red (the approach-to-equilibrium highlight), drawn at once: the questions
// about the series are asked over it.
void ShowSeriesPlot(TXLAWindow& window, const EqTestSeriesData& s) {
  platform::WindowHost* host = window.Host();
  // With no window to draw on or no scan in the series, the questions simply appear without a
  // plot.
  if (host == nullptr || s.Scans.empty()) return;
  const auto& d = ScanDataSet;
  const int latest = s.Scans.back();
  const std::vector<float> v = EqScanValues(latest);
  std::vector<float> x, y;
  // Scan points and the values from EqScanValues count from 1, while x and y are filled from index
  // 0.
  for (int k = 1; k <= d.ScanPointCount[latest]; ++k) {
    x.push_back(d.ScanRadius[latest][k]);
    y.push_back(v[static_cast<std::size_t>(k)]);
  }
  ShowHighlightedToolPlot(window, x, y, s.FirstIndex, s.LastIndex, "radius", "signal");
  const platform::Size client = host->ClientSize();
  platform::Canvas& canvas = host->ClientCanvas();
  // The mapping stretches the plot space over the whole client area: a point halfway across the
  // one lands halfway across the other, whatever the window's shape. Save and Restore keep this
  // mapping from leaking into later drawing on the same canvas.
  canvas.Save();
  canvas.SetMapMode(platform::MapMode::Anisotropic);
  canvas.SetWindowOrigin({0, 0});
  canvas.SetViewportOrigin({0, 0});
  canvas.SetWindowExtent(PlotSpaceSize());
  canvas.SetViewportExtent(client);
  PaintToolPlotLayers(window, canvas);
  canvas.Restore();
  platform::Current().ShowWindowDrawing(window.Handle(), {0, 0, client.width, client.height});
}

// Colour, style and legend are set by index, and the curve just added is the last one, nCurves -
// 1. The plot does not own the curve, so it has to come from Store.
void AddEqTestCurve(CWINPlot& plot, CCurve* curve, platform::Color colour, int style,
                    const std::string& legend) {
  plot.AddCurve(curve);
  const int i = plot.nCurves - 1;
  plot.SetCurveColor(i, colour);
  plot.SetCurveStyle(i, style);
  plot.SetLegendText(i, legend);
}

// Assigning the new plot destroys the one held before, so pointers to the old plot must not be
// used afterwards.
void PlaceTestPlot(std::unique_ptr<CWINPlot>& plot, int top, int left, int bottom, int right,
                   const char* x, const char* y) {
  plot = std::make_unique<CWINPlot>();
  plot->Place(top, left, bottom, right);
  plot->SetXTitle(x);
  plot->SetYTitle(y);
  plot->bConnectPoints = true;
}

void DrawEqTestCurves() {
  auto& t = EqTestSeries;
  const auto& d = ScanDataSet;
  CWINPlot& data = *display::MainPlots.DataPlot;
  CWINPlot& residual = *display::MainPlots.ResidualPlot;
  CWINPlot& shape = *Store.EqTestPlot;
  // The plots let go of their curves before Store frees them; the other order would leave them
  // pointing at freed curves.
  for (CWINPlot* p : {&data, &residual, &shape}) p->ClearCurves();
  Store.ClearCurves();
  // The shown series are counted beforehand because RampColour takes position k out of K. This
  // filter must match the one in the loop below, or k and K would disagree. A series needs two
  // scans, as there is no difference to form with one.
  int K = 0;
  for (const auto& s : t.Series)
    if (s.Shown && s.Scans.size() >= 2) ++K;
  int k = 0;
  for (const auto& s : t.Series) {
    if (!s.Shown || s.Scans.size() < 2) continue;
    ++k;
    const int first = s.Scans.front();
    const ScanHeader& h = d.ScanHeaders[first];
    const bool interference = IsInterferenceScanFile(d.ScanFilePaths[first]);
    // Several interference cells are coloured by cell number; a single cell would give its series
    // one colour, so the ramp is used instead.
    const platform::Color colour =
        interference && !t.SingleCell ? display::ScanColour(h.Cell) : display::RampColour(k, K);
    AddEqTestCurve(
        data, Store.Add(s.Hours, s.Rmsd), colour, s.AtCurrentSpeed ? 6 : -1,
        FormatText("cell %d, %.0f nm, %d krpm (>= %s)", h.Cell, static_cast<double>(h.Wavelength),
                   Krpm(h.Rpm), (DataFileLocation.DataFolder + d.ScanFilePaths[first]).c_str()));
    // Each shown series gets a time course, but the two lower comparisons are drawn for the
    // highest speed alone. With series at 10000 and 15000 rpm, the first ends here.
    if (h.Rpm != t.HighestSpeed) continue;
    const platform::Color shapeColour =
        interference ? display::ScanColour(h.Cell) : display::RampColour(k, K);
    const std::string legend =
        FormatText("c%d-%.0fnm-%.0dk: rmsd=%.4f", h.Cell, static_cast<double>(h.Wavelength),
                   Krpm(h.Rpm), static_cast<double>(s.LastPairRmsd));
    const int style = s.AtCurrentSpeed ? 12 : -1;
    AddEqTestCurve(residual, Store.Add(s.PairRadius, s.PairDifference), shapeColour, style, legend);
    AddEqTestCurve(shape, Store.Add(s.Offset, s.Relative), shapeColour, style, legend);
  }
  data.ShowLegend();
  residual.ShowLegend();
  const auto& stack = DisplayRangeStack;
  // A zoom on the data plot survives the redraw; level 0 means no zoom. The other two plots are
  // scaled to their curves each time.
  if (stack.Level >= 1)
    data.SetRanges(stack.MinRadius[stack.Level], stack.MaxRadius[stack.Level],
                   stack.MinSignal[stack.Level], stack.MaxSignal[stack.Level]);
  else
    data.SetAutoRanges();
  residual.SetAutoRanges();
  shape.SetAutoRanges();
  data.Render();
  residual.Render();
  shape.Render();
}

// Declining the question or cancelling the file choice writes nothing. The suggested name lies in
// the data folder.
void OfferToSave(TXLAWindow& window) {
  if (!AskEqTest(window, "save approach to equilibrium data?")) return;
  std::string path = DataFileLocation.DataFolder + "approach_to_eq_test.txt";
  if (!ChooseSaveFileName(window, path, 10000, "input file", "txt")) return;
  WriteEqTestFiles(path);
}

}  // namespace

// Puts the test's plots in place of the main window's data and residual plots and adds the third.
// The new plots are empty until DrawEqTestCurves fills them.
bool SetupEqTestPlots(TXLAWindow&) {
  auto& t = EqTestSeries;
  const auto& l = MainPlotLayout;
  Store.ClearCurves();
  PlaceTestPlot(display::MainPlots.DataPlot, l.DataTop, l.PlotLeft, l.DataBottom, l.PlotRight,
                "time difference to last scan in series (hours)", "rmsd difference");
  PlaceTestPlot(display::MainPlots.ResidualPlot, l.ResidualTop, l.PlotLeft, l.ResidualBottom,
                l.PlotRight, "radius (cm)", "difference last 2 scans");
  PlaceTestPlot(Store.EqTestPlot, 60, 650, 300, 965, "radius", "relative signal of last scan");
  Store.EqTestPlot->HideTickLabels();
  Store.EqTestPlot->SetDrawBackground(0);
  t.CurvesExist = true;
  // Notes the number of series these plots are for; RunEqTest compares it with a fresh count to
  // notice a change.
  t.CurveSeriesCount = t.Count();
  t.PlotsExist = true;
  return true;
}

// Settles Shown and the radial limits series by series. A series is recognised by its first scan
// in the Excluded and Included lists, so an earlier answer still holds after the series are
// rebuilt.
void SelectEqTestSeries(TXLAWindow& window) {
  auto& t = EqTestSeries;
  const auto& d = ScanDataSet;
  for (int i = 1; i <= t.Count(); ++i) {
    EqTestSeriesData& s = t.At(i);
    const int first = s.Scans.front();
    const int latest = s.Scans.back();
    if (IsEqTestSeriesExcluded(first)) {
      s.Shown = false;
      continue;
    }
    // Zero marks limits not yet chosen; the fit limits of the latest scan are the starting
    // proposal.
    if (s.FirstIndex == 0 || s.LastIndex == 0) {
      s.FirstIndex = d.ScanFirstFitIndex[latest];
      s.LastIndex = d.ScanLastFitIndex[latest];
    }
    // No questions while the realtime update is running, as they would hold it up. The series
    // keeps the limits it has by now.
    if (RealtimeState.Active && RealtimeState.KeepGoing) continue;
    // Goes round until the series is excluded, its limits are accepted or the input is abandoned.
    // Newly typed limits lead back to the top, where they are drawn and put to the user again.
    for (;;) {
      const int n = d.ScanPointCount[latest];
      // Brings limits outside the scan back to its ends, since both are used as indices below:
      // with 800 points, a last index of 900 becomes 800.
      if (s.FirstIndex < 1 || s.FirstIndex > n) s.FirstIndex = 1;
      if (s.LastIndex < 1 || s.LastIndex > n) s.LastIndex = n;
      ShowSeriesPlot(window, s);
      const ScanHeader& h = d.ScanHeaders[first];
      // Asked only where there may be several cells and the series is not yet on the Included
      // list. It gets there on acceptance, so the question can return after new limits were typed.
      if (!t.SingleCell && !IsEqTestSeriesIncluded(first) &&
          !AskEqTest(window,
                     FormatText("cell %d, %.0f nm, %d krpm\nInclude this (cell/wl) series in "
                                "time-course plot?",
                                h.Cell, static_cast<double>(h.Wavelength), Krpm(h.Rpm)))) {
        AddToEqTestList(t.Excluded, first, window.Handle());
        s.Shown = false;
        break;
      }
      PlayInfoSound();
      if (AskEqTest(window, FormatText("accept radial limits for comparison of %d kprm series? \n"
                                       "(otherwise set new ones to exclude region or artifacts)",
                                       Krpm(h.Rpm)))) {
        s.Shown = true;
        if (!IsEqTestSeriesIncluded(first)) AddToEqTestList(t.Included, first, window.Handle());
        break;
      }
      float rMin = 0, rMax = 0;
      const float* r = d.ScanRadius[latest].data();
      // If either input returns false, the present limits are kept and the series counts as
      // accepted.
      if (!InputFloat(rMin, r[s.FirstIndex], true, "r-min:", kEqTestCaption) ||
          !InputFloat(rMax, r[s.LastIndex], true, "r-max:", kEqTestCaption)) {
        s.Shown = true;
        if (!IsEqTestSeriesIncluded(first)) AddToEqTestList(t.Included, first, window.Handle());
        break;
      }
      // Takes the first point strictly above the typed radius: with points at 6.00, 6.01 and 6.02,
      // a typed 6.005 gives index 2. If no point lies above it, the old index stays.
      for (int k = 1; k <= n; ++k)
        if (r[k] > rMin) {
          s.FirstIndex = k;
          break;
        }
      // The mirror image from the outer end: the last point strictly below the typed radius, or
      // the old index if there is none.
      for (int k = n; k >= 1; --k)
        if (r[k] < rMax) {
          s.LastIndex = k;
          break;
        }
    }
  }
  // The series have been asked about: the temporary plot goes.
  if (ToolPlotData.ApproachHighlightOn) ReleaseToolPlotData(window);
  InvalidateMainWindow(window);
}

void RunEqTest(TXLAWindow& window) {
  auto& t = EqTestSeries;
  if (!t.PlotsExist || RealtimeState.Active) SetupEqTestPlots(window);
  // Has to be read after the setup above, which may just have changed the count.
  const int before = t.CurveSeriesCount;
  // A different number of series means the plots no longer fit. If three were set up and the
  // rebuild finds four, the questions are asked and the plots made anew for four.
  if (BuildEqTestSeries(window.Handle()) != before) {
    SelectEqTestSeries(window);
    SetupEqTestPlots(window);
  }
  // The curves are computed only when series and plots agree in number; otherwise the error is
  // reported and nothing new is drawn.
  if (t.Count() != t.CurveSeriesCount) {
    ErrorBox("error in equilibrium test function");
  } else {
    ComputeEqTestCurves();
    DrawEqTestCurves();
  }
  InvalidateMainWindow(window);
  OfferToSave(window);
}

void CmTestApproachToEquilibrium(TXLAWindow& window) {
  auto& t = EqTestSeries;
  if (ScanDataSet.NFILES <= 0) {
    platform::Current().ShowMessageBox({window.Handle(), "please load data first", kEqTestCaption,
                                        platform::BoxIcon::Information, platform::BoxButtons::Ok});
    return;
  }
  // Empties the answers of an earlier test, so each start of the command can ask about a series
  // afresh.
  t.Excluded.clear();
  t.Included.clear();
  t.CapacityWarned = false;
  const int before = t.Count();
  const auto& d = ScanDataSet;
  BuildEqTestSeries(window.Handle());
  // Defaults for the case in which no questions follow: each series is shown, with the fit limits
  // of its latest scan.
  for (auto& s : t.Series) {
    s.Shown = true;
    s.FirstIndex = d.ScanFirstFitIndex[s.Scans.back()];
    s.LastIndex = d.ScanLastFitIndex[s.Scans.back()];
  }
  // The count was taken before the rebuild, so this catches a changed set of series.
  // SetupEqTestPlots also brings CurveSeriesCount up to date, so RunEqTest does not ask a second
  // time if its own rebuild finds the same number.
  if (t.Count() != before || !t.PlotsExist) {
    SelectEqTestSeries(window);
    SetupEqTestPlots(window);
  }
  t.TestMode = true;
  LoadOptions.EqTestMode = true;
  ScreenModes.EqTestScreenActive = true;
  ScreenModes.EqTestHidesResidualExtras = true;
  // Drops any zoom of the normal display, whose radius range would make no sense on a time axis;
  // DrawEqTestCurves then scales the plot itself.
  DisplayRangeStack.Level = 0;
  RunEqTest(window);
  InvalidateMainWindow(window);
  if (AskEqTest(window, "realtime update?")) CmRealtimeUpdateOfFiles(window);
}

// Does nothing unless the test's plots exist, so other commands can call it through the links at
// any time. The Excluded and Included lists are left alone; the next test empties them.
void ResetEqTest(TXLAWindow& window) {
  auto& t = EqTestSeries;
  if (!t.PlotsExist) return;
  t.Series.clear();
  t.CurvesExist = false;
  t.CurveSeriesCount = 0;
  t.PlotsExist = false;
  t.TestMode = false;
  Store.EqTestPlot.reset();
  // The data plots go first: they borrow the test's curves.
  display::BuildMainDataPlots();
  Store.ClearCurves();
  display::UpdateResiduals(true);
  display::UpdateHistogramPlot();
  display::RenderDataPlot(true);
  LoadOptions.EqTestMode = false;
  ScreenModes.EqTestScreenActive = false;
  ScreenModes.EqTestHidesResidualExtras = false;
  InvalidateMainWindow(window);
}

// Gives an empty metafile when the test is off, so the painting code can ask without knowing the
// state.
platform::Metafile RepaintEqTestPlot() {
  if (!Store.EqTestPlot || !EqTestSeries.PlotsExist) return platform::Metafile();
  return Store.EqTestPlot->hMetaFile;
}

namespace {
// The closing paint step that was installed before the realtime status
// lines were added to it.
std::function<void(platform::Canvas&)> PaintToolStatusBefore;
bool StatusWrapped = false;
}  // namespace

void InstallEqTestHooks(TXLAWindow&) {
  ViewLinks.ResetEqTest = [](TXLAWindow& win) { ResetEqTest(win); };
  ModelCommandLinks.ResetEqTest = [](TXLAWindow& win) { ResetEqTest(win); };
  auto& links = display::MainDisplayLinks;
  links.RepaintEqTestPlot = [] { return RepaintEqTestPlot(); };
  // Wraps the paint step once only. A second installation would save the wrapper as its own
  // predecessor, and painting would then call itself without end.
  if (!StatusWrapped) {
    PaintToolStatusBefore = links.PaintToolStatus;
    links.PaintToolStatus = [](platform::Canvas& dc) {
      // The earlier step may be an unwired link, hence the test. It paints first, and the realtime
      // lines go on top.
      if (links::IsInstalled(PaintToolStatusBefore)) PaintToolStatusBefore(dc);
      PaintRealtimeStatus(dc);
    };
    StatusWrapped = true;
  }
}

void RemoveEqTestHooks() {
  // Empty functions rather than null ones, so callers can go on calling the links after removal.
  ViewLinks.ResetEqTest = [](TXLAWindow&) {};
  ModelCommandLinks.ResetEqTest = [](TXLAWindow&) {};
  auto& links = display::MainDisplayLinks;
  links.RepaintEqTestPlot = links::Unwired;
  // Restores the earlier step only if it was wrapped; without the test, a removal with no
  // installation would put an empty function in the link.
  if (StatusWrapped) {
    links.PaintToolStatus = PaintToolStatusBefore;
    PaintToolStatusBefore = nullptr;
    StatusWrapped = false;
  }
}

void RegisterEqTestCommands(CommandTable& table) {
  table.Add(645, &CmTestApproachToEquilibrium, false, "CmTestApproachToEquilibrium");
  table.Add(540, &CmRealtimeUpdateOfFiles, false, "CmRealtimeUpdateOfFiles");
  table.Add(541, &CmStopRealtimeUpdate, false, "CmStopRealtimeUpdate");
}
