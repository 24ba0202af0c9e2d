// The window helpers and display commands: "Data Range" and its history,
// the run-time menu items, the temperature check and plots, the residual
// histogram switch and the fit-updating preferences.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/ProgramStartLinks.h"
#include "app/start/ShellServiceSteps.h"
#include "app/support/LastDataFolder.h"
#include "state/LoadOptions.h"
#include "state/ModelSelection.h"
#include "state/ProgramPaths.h"
#include "app/viewcmds/DisplayOptionCommands.h"
#include "app/viewcmds/FileNameDialogs.h"
#include "app/support/ToolPlots.h"
#include "app/viewcmds/ViewCommands.h"
#include "app/support/ViewLinks.h"
#include "app/support/WindowHelpers.h"
#include "app/window/MainWindow.h"
#include "data/CommonRadialGrid.h"
#include "data/DataSetLinks.h"
#include "data/ScanDataSet.h"
#include "data/ScanReaderOptions.h"
#include "display/MainPlots.h"
#include "state/MainPlotLayout.h"
#include "state/ModelParameters.h"
#include "platform/RecordingCanvas.h"
#include "plot/PlotSettings.h"
#include "support/TestSupport.h"

namespace {

// The tests drive window commands without a display and check what each leaves in program-wide
// records, the log, the menu or a recording canvas. Those records outlive a test, so Reset empties
// them before and after each one. A test usually loads synthetic scans with LoadScans, adds a plot
// with MakeDataPlot where the command works on one, queues the answers to coming questions in the
// backend and then calls the command. Answers must be queued first, because the command asks while
// it runs.
class ViewCommandsTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    WireAsTheProgramStartDoes(window);
    // The option commands keep their choices through these steps, as after
    // the program's own start, whichever test ran before.
    InstallShellServices();
    // Running Reset after the wiring means a test starts with the view hooks removed; a test that
    // needs them calls InstallViewHooks itself.
    Reset();
    // The copy has to be taken before the next line moves the installation folder to the scratch
    // folder, or TearDown would put back the scratch paths.
    savedPaths_ = ProgramPaths;
    SetInstallationFolder(scratch.path().string());
  }
  void TearDown() override {
    Reset();
    ProgramPaths = savedPaths_;
    HeadlessTest::TearDown();
  }
  // Also called in the middle of tests, to start a second case from empty records.
  void Reset() {
    ReleaseToolPlotData(window);
    // The plot was given a pointer to the curve, and the curve pointers into the scan arrays, so
    // they go in the reverse order: plot, curve, then the data set.
    display::MainPlots.DataPlot.reset();
    curve.reset();
    FreeDataSet();
    ScanDataSet = ScanDataSetRecord{};
    CommonRadialGrid = CommonRadialGridRecord{};
    ScanReaderOptions = ScanReaderOptionsRecord{};
    ModelParameters = ModelParametersRecord{};
    ModelSelection = ModelSelectionRecord{};
    DisplayRangeStack = DisplayRangeStackRecord{};
    RuntimeMenuState = RuntimeMenuStateRecord{};
    MainDisplayOptions = MainDisplayOptionsRecord{};
    DlsDataMode = false;
    // An empty function instead of none: code that calls it still finds something to call, and the
    // plots stay.
    DestroyMainPlots = [] {};
    ResetViewLinks();
    // The hooks lead to this fixture's window, which is destroyed with the test, so none may stay
    // installed.
    RemoveViewHooks();
  }

  // count scans of 51 points from 6.0 cm in steps of 0.02 cm, with the
  // given signal, times 1000 s apart and temperatures from temperature(k);
  // the fit limits at the scans' ends.
  void LoadScans(int count, float (*signal)(int scan, int point),
                 float (*temperature)(int scan) = nullptr) {
    auto& d = ScanDataSet;
    constexpr int points = 51;
    // The slots must exist before the loop indexes them.
    AllocScanSlots(count);
    d.NFILES = count;
    // Scans and points both count from 1, hence Resize(1, points) and the loops up to and
    // including the count.
    for (int i = 1; i <= count; ++i) {
      for (auto* a : {&d.ScanRadius[i], &d.ScanSignal[i], &d.ScanModel[i], &d.ScanNoise[i],
                      &d.ScanResiduals[i]})
        a->Resize(1, points);
      for (int k = 1; k <= points; ++k) {
        // Point 1 lies at 6.0 cm and point 51 at 6.0 + 0.02 * 50 = 7.0 cm, the same in every scan.
        d.ScanRadius[i][k] = 6.0f + 0.02f * static_cast<float>(k - 1);
        d.ScanSignal[i][k] = signal(i, k);
      }
      ScanHeader& h = d.ScanHeaders[i];
      h.Rpm = 50000.0f;
      h.Time = h.RecordedTime = 1000.0 * i;
      h.Temperature = temperature ? temperature(i) : 20.0f;
      h.PointCount = points;
      d.ScanPointCount[i] = points;
      // Times grow with the scan number, so the order in time is the order of loading.
      d.ScanTimeOrder[i] = i;
      d.ScanFirstFitIndex[i] = 1;
      d.ScanLastFitIndex[i] = points;
      d.ScanFilePaths[i] = "scan" + std::to_string(i) + ".RA1";
    }
    // Meniscus and bottom enclose the data, which run from 6.0 to 7.0 cm.
    ModelParameters.Meniscus = 5.9f;
    ModelParameters.Bottom = 7.2f;
    // The grid is made from the loaded scans, so this call has to follow the loop.
    SetupCommonRadialGrid();
    // Both limits must be set before the two index calls below. They leave 0.1 cm, five point
    // steps, out of the fit at each end.
    d.FitLeftLim = 6.1f;
    d.FitRightLim = 6.9f;
    SetFirstFitIndex();
    SetLastFitIndex();
  }

  // A data plot over scan 1, given to the commands as the display's.
  void MakeDataPlot() {
    const auto& d = ScanDataSet;
    curve = std::make_unique<CCurve>(d.ScanRadius[1].data(), d.ScanSignal[1].data(),
                                     d.ScanPointCount[1], 1, 1);
    auto& plot = display::MainPlots.DataPlot;
    plot = std::make_unique<CWINPlot>();
    plot->Place(50, 75, 475, 975);
    plot->AddCurve(curve.get());
    dataPlot = plot.get();
  }

  MainWindow window{"Sedimentation Analysis"};
  std::unique_ptr<CCurve> curve;
  // Borrowed: display::MainPlots.DataPlot owns the plot, so this is valid only from MakeDataPlot
  // to the next Reset.
  CWINPlot* dataPlot = nullptr;
  ScratchFolder scratch;

 private:
  ProgramPathsRecord savedPaths_;
};

float Flat(int, int) {
  return 0.8f;
}

// Scan i rises linearly; the fit range holds radii 6.1 .. 6.9.
float Rising(int scan, int point) {
  // Grows with both scan and point, so the extremes of a range sit at its corners: scan 3 at point
  // 40 gives 0.3 + 0.4 = 0.7.
  return 0.1f * static_cast<float>(scan) + 0.01f * static_cast<float>(point);
}

TEST_F(ViewCommandsTest, DataRangeZoomsToTheFitRangeAndKeepsTheLevelAtNine) {
  LoadScans(3, &Rising);
  MakeDataPlot();
  CmDataRange(window);
  const auto& s = DisplayRangeStack;
  ASSERT_EQ(s.Level, 1);
  // The meniscus at 5.9 less a margin of 0.01.
  EXPECT_FLOAT_EQ(s.MinRadius[1], 5.89f);
  // All scans share the same radii, so the grid's indices can serve as point numbers for Rising
  // below.
  const auto& g = CommonRadialGrid;
  EXPECT_FLOAT_EQ(s.MaxRadius[1], g.CommonGrid[g.GridLastFitIndex] + 0.01f);
  // Lowest: scan 1 at the first fit point; highest: scan 3 at the last.
  EXPECT_FLOAT_EQ(s.MinSignal[1], Rising(1, g.GridFirstFitIndex) - 0.1f);
  EXPECT_FLOAT_EQ(s.MaxSignal[1], Rising(3, g.GridLastFitIndex) + 0.1f);
  EXPECT_TRUE(dataPlot->bFixedX && dataPlot->bFixedY);
  EXPECT_FLOAT_EQ(dataPlot->fXMin, s.MinRadius[1]);
  EXPECT_FLOAT_EQ(dataPlot->fYMax, s.MaxSignal[1]);

  // With the call above this makes ten, one more than the stack's highest level.
  for (int k = 0; k < 9; ++k) CmDataRange(window);
  EXPECT_EQ(s.Level, 9);
}

TEST_F(ViewCommandsTest, DataRangeOfFlatScansStillSpansPointTwo) {
  LoadScans(2, &Flat);
  MakeDataPlot();
  CmDataRange(window);
  // The signal is 0.8 everywhere; the margin of 0.1 on each side gives 0.7 to 0.9, so the axis
  // never shrinks to nothing.
  EXPECT_NEAR(dataPlot->fYMax - dataPlot->fYMin, 0.2f, 1e-6f);
  EXPECT_NEAR(dataPlot->fYMin, 0.7f, 1e-6f);
}

TEST_F(ViewCommandsTest, DataRangeWithoutScansDoesNothing) {
  CmDataRange(window);
  EXPECT_EQ(DisplayRangeStack.Level, 0);
}

// Fluorescence scans show "FloTools" before item 552; absorbance scans
// loaded afterwards remove it. The non-ideal c(s) model brings its four
// ctot items and takes them away again.
TEST_F(ViewCommandsTest, RuntimeMenuItemsFollowTheDataAndTheModel) {
  auto& menu = window.Menu();
  LoadScans(1, &Flat);
  ScanReaderOptions.FluorescenceData = true;
  UpdateRuntimeMenus(window);
  ASSERT_TRUE(menu.Contains(915));
  const std::vector<int> ids = menu.CommandIds();
  const auto at = [&](int id) { return std::find(ids.begin(), ids.end(), id) - ids.begin(); };
  // Position matters as well as presence: 915 comes directly before 552.
  EXPECT_EQ(at(915) + 1, at(552));
  // A repeated update with unchanged data must not insert the item a second time.
  UpdateRuntimeMenus(window);
  const std::vector<int> again = menu.CommandIds();
  EXPECT_EQ(std::count(again.begin(), again.end(), 915), 1);

  ScanReaderOptions.FluorescenceData = false;
  ScanReaderOptions.AbsorbanceData = true;
  UpdateRuntimeMenus(window);
  EXPECT_FALSE(menu.Contains(915));
  // The record of what is shown has to follow the menu, since later updates start from both.
  EXPECT_FALSE(RuntimeMenuState.FloToolsItemShown);

  ModelSelection.Kind = ModelKind::NonidealCS;
  UpdateRuntimeMenus(window);
  for (int id : {1103, 1104, 1105, 1106}) EXPECT_TRUE(menu.Contains(id)) << id;
  ModelSelection.Kind = ModelKind::NoModel;
  UpdateRuntimeMenus(window);
  for (int id : {1103, 1104, 1105, 1106}) EXPECT_FALSE(menu.Contains(id)) << id;

  ScanReaderOptions.IntensityData = false;
  UpdateRuntimeMenus(window);
  // This item is grayed and stays in the menu, unlike the ones above, which are removed.
  EXPECT_TRUE(menu.IsGrayed(231));
}

float TwentyDegrees(int) {
  return 20.0f;
}
// Both 20.5 and 20.0 are exact as floats, so the difference is exactly 0.5 and rounding cannot
// decide the case at the limit.
float ExactlyHalfADegreeWarmer(int scan) {
  return scan == 3 ? 20.5f : 20.0f;
}
float TooWarm(int scan) {
  return scan == 3 ? 20.51f : 20.0f;
}

TEST_F(ViewCommandsTest, TemperatureFluctuationAgainstTheLimit) {
  // With one scan TooWarm gives only 20.0, as its warm value belongs to scan 3.
  struct Case {
    const char* name;
    int scans;
    float (*temperature)(int);
    bool within;
  } cases[] = {{"one scan", 1, &TooWarm, true},
               {"equal to the limit", 4, &ExactlyHalfADegreeWarmer, true},
               {"above the limit", 4, &TooWarm, false},
               {"constant", 4, &TwentyDegrees, true}};
  for (const auto& c : cases) {
    // A tool plot or log line left by the case before would spoil the checks below.
    Reset();
    backend().ClearLog();
    LoadScans(c.scans, &Flat, c.temperature);
    EXPECT_EQ(CheckTemperatureFluctuationOf(window, 0.5f), c.within) << c.name;
    EXPECT_EQ(LogLinesWith("temperature fluctuations exceed 0.5 degrees").size(),
              c.within ? 0u : 1u)
        << c.name;
    // A failed check leaves the temperature plot up for the user; a passed one makes no plot.
    EXPECT_EQ(ToolPlotData.ToolPlot != nullptr, !c.within) << c.name;
  }
}

TEST_F(ViewCommandsTest, TemperatureAndRotorSpeedPlotsOfTheScansInTimeOrder) {
  // A hundred scans get small symbols and caps; the five scans further down get larger ones.
  LoadScans(100, &Flat, &TooWarm);
  CmShowTemperaturePlot(window);
  ASSERT_TRUE(ToolPlotData.ToolPlot);
  EXPECT_EQ(ToolPlotData.ToolPlot->nSymbolSize, 5);
  EXPECT_EQ(PlotSettings.ErrorBarCapWidth, 7);
  EXPECT_EQ(ToolPlotData.ToolPlot->szYTitle, "temperature (C)");
  // Array 1 holds the plotted values by scan, and scan 3 is the warm one.
  EXPECT_FLOAT_EQ(ToolPlotData.FirstArrays[1][3], 20.51f);
  EXPECT_FALSE(ToolPlotData.RotorSpeedPlotShown);

  Reset();
  LoadScans(5, &Flat);
  CmShowRotorSpeedPlot(window);
  ASSERT_TRUE(ToolPlotData.ToolPlot);
  EXPECT_EQ(ToolPlotData.ToolPlot->nSymbolSize, 10);
  EXPECT_EQ(PlotSettings.ErrorBarCapWidth, 15);
  EXPECT_EQ(ToolPlotData.ToolPlot->szYTitle, "rpm");
  // Array 0 holds the times: scan 5 was taken at 5 * 1000 s.
  EXPECT_FLOAT_EQ(ToolPlotData.FirstArrays[0][5], 5000.0f);
  EXPECT_TRUE(ToolPlotData.RotorSpeedPlotShown);

  ReleaseToolPlotData(window);
  // The second release finds nothing left and must be harmless.
  ReleaseToolPlotData(window);
  EXPECT_FALSE(ToolPlotData.ToolPlot);
  EXPECT_FALSE(ToolPlotData.RotorSpeedPlotShown);
  EXPECT_EQ(ToolPlotData.FirstLength, 0);
}

// A tool plot is painted once, with the pending caption, and released; the
// next paint finds no tool layer and draws the main plots.
TEST_F(ViewCommandsTest, ToolPlotIsPaintedOnceThenReleased) {
  LoadScans(4, &Flat);
  CmShowTemperaturePlot(window);
  window.ToolCaptionPending = true;
  window.ToolCaptionText = "t(eq) = 12 h";
  platform::RecordingCanvas canvas;
  EXPECT_EQ(PaintToolPlotLayers(window, canvas), display::ToolLayer::ToolPlot);
  // Either kind of drawing call will do; this fails only when the canvas received neither.
  EXPECT_FALSE(canvas.CallsOf(platform::DrawKind::Polyline).empty() &&
               canvas.CallsOf(platform::DrawKind::Line).empty());
  bool captionDrawn = false;
  for (const auto& call : canvas.CallsOf(platform::DrawKind::Text))
    captionDrawn = captionDrawn || call.text == "t(eq) = 12 h";
  EXPECT_TRUE(captionDrawn);
  EXPECT_FALSE(ToolPlotData.ToolPlot);
  EXPECT_FALSE(window.ToolCaptionPending);
  EXPECT_EQ(PaintToolPlotLayers(window, canvas), display::ToolLayer::None);
}

// The loaders' temperature check and the paint's tool layer reach this
// window while its hooks are installed, and nothing after their removal.
TEST_F(ViewCommandsTest, InstalledHooksReachTheWindowUntilRemoved) {
  LoadScans(3, &Flat, &TooWarm);
  InstallViewHooks(window);
  // The spread is 20.51 - 20.0, just above 0.5. The failed check also makes the tool plot that the
  // next lines look for.
  EXPECT_FALSE(CheckTemperatureFluctuation(window.Handle(), 0.5f));
  ASSERT_TRUE(display::MainDisplayLinks.ToolPlotsExist);
  EXPECT_TRUE(display::MainDisplayLinks.ToolPlotsExist());
  platform::RecordingCanvas canvas;
  EXPECT_EQ(display::MainDisplayLinks.PaintToolLayer(canvas), display::ToolLayer::ToolPlot);
  RemoveViewHooks();
  // The same scans pass now: without a hook the check answers true.
  EXPECT_TRUE(CheckTemperatureFluctuation(window.Handle(), 0.5f));
  EXPECT_FALSE(links::IsInstalled(display::MainDisplayLinks.PaintToolLayer));
}

TEST_F(ViewCommandsTest, FitUpdatingPreferences) {
  const std::string preferences = scratch.File("taluvoparams.ini");
  // Four questions are asked; with No to all of them no interval is asked for, yet the preferences
  // are written.
  for (int k = 0; k < 4; ++k) backend().ScriptBoxAnswer(platform::BoxAnswer::No);
  CmChangeFitUpdatingPreferences(window);
  EXPECT_TRUE(LogLinesWith("max updating interval").empty());
  EXPECT_TRUE(std::filesystem::exists(preferences));
  // Removed so that the last check proves the second call wrote the file anew.
  std::filesystem::remove(preferences);

  // The Yes to the second question turns on the residual plot's updating and brings up the
  // interval entry.
  for (auto a : {platform::BoxAnswer::No, platform::BoxAnswer::Yes, platform::BoxAnswer::No,
                 platform::BoxAnswer::No})
    backend().ScriptBoxAnswer(a);
  backend().ScriptEntry("2.5");
  CmChangeFitUpdatingPreferences(window);
  EXPECT_TRUE(MainDisplayOptions.LiveUpdateResidualPlot);
  EXPECT_FALSE(MainDisplayOptions.LiveUpdateDataPlot);
  EXPECT_FLOAT_EQ(MainDisplayOptions.LiveUpdateInterval, 2.5f);
  EXPECT_TRUE(std::filesystem::exists(preferences));
}

// The dialogs start from the caller's path (or the last data folder), put
// the choice there, refuse a choice longer than the caller's room, and the
// main dialog record is as before afterwards.
TEST_F(ViewCommandsTest, FileNameDialogs) {
  std::string path = "/data/run7/fit.txt";
  backend().ScriptFileDialog(std::vector<std::string>{"/data/run7/other.txt"});
  EXPECT_TRUE(ChooseSaveFileName(window, path, 260, "select save path"));
  EXPECT_EQ(path, "/data/run7/other.txt");
  EXPECT_EQ(LogLinesWith("save file dialog \"select save path\" in /data/run7/").size(), 1u);

  // The chosen name has 28 characters and the room is 10, so the caller's path must stay as it
  // was.
  backend().ScriptFileDialog(std::vector<std::string>{"/a/very/long/folder/name.txt"});
  EXPECT_FALSE(ChooseFileName(window, false, path, 10, "pick", "", {}));
  EXPECT_EQ(path, "/data/run7/other.txt");
  EXPECT_EQ(LogLinesWith("too long").size(), 1u);

  // An empty optional stands for a cancelled dialog.
  backend().ScriptFileDialog(std::nullopt);
  EXPECT_FALSE(ChooseSaveFileName(window, path, 260, "Pick A Parameter Filename"));
  EXPECT_EQ(path, "/data/run7/other.txt");

  // The path still names /data/run7, so the log line below shows that the open dialog starts from
  // the last data folder instead.
  WriteLastDataFolder(window, "/data/run9");
  const platform::FileDialogRequest before = window.MainFileDialog;
  backend().ScriptFileDialog(std::vector<std::string>{"/data/run9/00001.RA1"});
  EXPECT_TRUE(ChooseOpenFileName(window, path, 260, "select a scan"));
  EXPECT_EQ(path, "/data/run9/00001.RA1");
  EXPECT_EQ(LogLinesWith("open file dialog \"select a scan\" in /data/run9/").size(), 1u);
  EXPECT_EQ(window.MainFileDialog.title, before.title);
  EXPECT_EQ(window.MainFileDialog.multiSelect, before.multiSelect);
  EXPECT_EQ(window.MainFileDialog.filters.size(), before.filters.size());
}

// Yes switches the histogram of the main layout; No keeps the setting and
// shows the histogram once as a tool plot.
TEST_F(ViewCommandsTest, ResidualHistogramSwitchOrToolPlot) {
  backend().ScriptBoxAnswer(platform::BoxAnswer::Yes);
  CmShowResidualsHistogram(window);
  EXPECT_TRUE(MainDisplayOptions.ShowResidualsHistogram);
  EXPECT_TRUE(window.Menu().IsChecked(943));

  LoadScans(3, &Rising);
  // The model is off by -0.02 to 0.02 in steps of 0.01, which gives the histogram values to
  // spread: for k = 1, i = 1, 8 % 5 - 2 = 1, so 0.01.
  for (int i = 1; i <= 3; ++i)
    for (int k = 1; k <= 51; ++k)
      ScanDataSet.ScanModel[i][k] = ScanDataSet.ScanSignal[i][k] + 0.01f * ((k * 7 + i) % 5 - 2);
  backend().ScriptBoxAnswer(platform::BoxAnswer::No);
  CmShowResidualsHistogram(window);
  // Still on from the Yes above; No must not switch it off.
  EXPECT_TRUE(MainDisplayOptions.ShowResidualsHistogram);
  ASSERT_TRUE(ToolPlotData.ToolPlot);
  EXPECT_EQ(ToolPlotData.ToolPlot->nCurves, 2);
  EXPECT_EQ(ToolPlotData.ToolPlot->szXTitle, "residual value");
  EXPECT_GT(ToolPlotData.FirstLength, 0);

  // No answer is queued here: in this mode the command must return without asking its question.
  DlsDataMode = true;
  backend().ClearLog();
  CmShowResidualsHistogram(window);
  EXPECT_TRUE(LogLinesWith("histogram").empty());
}

}  // namespace
