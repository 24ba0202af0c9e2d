// A result (its rmsd, residual statistics and text, its model curves,
// residuals, fitted noise and distribution) belongs to the model and the
// data that computed it: after a change of model, a load, an edit of the
// scans in place or a Fit with nothing to fit, neither the window, the
// printed page, the copy, export and statistics commands nor Copy Fit
// Parameters shows any of an earlier Run's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/ProgramStartLinks.h"
#include "app/generate/GenerateCommands.h"
#include "app/loading/LoadCommands.h"
#include "app/models/ModelCommandSupport.h"
#include "app/models/ModelCommands.h"
#include "app/run/RunFitCommands.h"
#include "app/support/CommandTable.h"
#include "app/support/ProgramOptions.h"
#include "app/support/ScreenButtons.h"
#include "app/support/ToolPlots.h"
#include "app/viewcmds/ViewCommands.h"
#include "app/window/MainWindow.h"
#include "data/CommonRadialGrid.h"
#include "data/LoadTestSupport.h"
#include "display/DirectRedraws.h"
#include "display/DisplayLinks.h"
#include "display/MainPlots.h"
#include "display/MainWindowPaint.h"
#include "models/FitDriver.h"
#include "models/FitOutcomeChecks.h"
#include "models/FloatingItems.h"
#include "models/ParameterPacking.h"
#include "models/SimulationArrays.h"
#include "platform/RecordingCanvas.h"
#include "resources/MainMenu.h"
#include "state/DistributionSettingsRecords.h"
#include "state/FitControl.h"
#include "state/LammSolverSettings.h"
#include "state/Links.h"
#include "state/ModelParameters.h"
#include "state/ModelSelection.h"
#include "state/MainPlotLayout.h"
#include "state/PaintState.h"
#include "state/ParameterVector.h"
#include "state/SolventConditions.h"
#include "models/TempParameterFile.h"
#include "ui/Boxes.h"
#include "state/ProgramFlags.h"
#include "state/ComputationAbort.h"
#include "state/PriorSettings.h"
#include "data/ScanReaderOptions.h"

namespace {

// The commands of a menu of the menu bar, those of its submenus with them.
std::vector<int> CommandsOfMenu(const std::string& title) {
  std::vector<int> ids;
  std::function<void(const platform::MenuItem&)> collect = [&](const platform::MenuItem& item) {
    if (item.kind == platform::MenuItem::Kind::Command) ids.push_back(item.id);
    for (const auto& child : item.children) collect(child);
  };
  for (const auto& menu : MainMenuBar())
    if (menu.text == title) collect(menu);
  return ids;
}

using Strokes = std::vector<std::vector<platform::Point>>;

Strokes StrokesOf(const platform::RecordingCanvas& canvas) {
  Strokes strokes;
  for (const auto& call : canvas.Calls())
    if (call.kind == platform::DrawKind::Line || call.kind == platform::DrawKind::Polyline)
      strokes.push_back(call.points);
  return strokes;
}

// The strokes a picture puts down: replayed as the screen's paint replays it
// (in its plot-space mapping), or as the printed page plays it.
Strokes PictureStrokes(const platform::Metafile& picture, bool onScreen) {
  platform::RecordingCanvas canvas;
  if (onScreen) {
    display::ReplayInPlotSpace(canvas, display::PaintContext{}.client, picture);
  } else {
    picture.Play(canvas);
  }
  return StrokesOf(canvas);
}

// How many of `wanted` a canvas drew.
std::ptrdiff_t DrawnOf(const Strokes& drawn, const Strokes& wanted) {
  return std::count_if(wanted.begin(), wanted.end(), [&](const auto& c) {
    return std::find(drawn.begin(), drawn.end(), c) != drawn.end();
  });
}

// What of the last Run's or Fit's result a picture of the window holds:
// the strokes of the model curves, the residual plot, the fitted
// time-invariant noise and the distribution as they stand now, and the
// rmsd.
struct ResultShown {
  std::ptrdiff_t modelCurves = 0, residuals = 0, noise = 0, distribution = 0;
  bool rmsd = false, saysNoResult = false;
};

class ResultOwnershipTest : public LoadTest {
 protected:
  void SetUp() override {
    LoadTest::SetUp();
    savedModel_ = ModelSelection;
    savedSolvent_ = SolventConditions;
    savedWizard_ = ProgramOptions.WizardMessagesOn;
    ProgramOptions.WizardMessagesOn = false;
    PaintState = PaintStateRecord{};
    FitControl = FitControlRecord{};
    ModelParameters = ModelParametersRecord{};
    DistributionSettings = DistributionSettingsRecord{};
    // Each model as a fresh program has it: the door gives a model entered
    // again what it held when an earlier test left it.
    ModelPresets = ModelPresetsRecord{};
    // What an earlier test may leave that ends a Run before it computes.
    LammSolverSettings = LammSolverSettingsRecord{};
    CorrectionOptions = CorrectionOptionsRecord{};
    ScanReaderOptions = ScanReaderOptionsRecord{};
    PriorSettings = PriorSettingsRecord{};
    ComputationAbort = false;
    KeyInterruptPending = false;
    RedrawSuppressed = false;
    FreeSimulationArrays();
    WireAsTheProgramStartDoes(window);
    InstallCountingHooks(calls);
    // The plots as the window builds them, so that its pictures can be
    // looked at, and no tool plot of an earlier test in their place.
    display::InstallMainPlotHooks();
    ReleaseToolPlotData(window);
    savedDisplay_ = MainDisplayOptions;
    MainDisplayOptions.ShowData = MainDisplayOptions.ShowResiduals = true;
    MainDisplayOptions.ShowResidualsHistogram = true;
  }
  void TearDown() override {
    ModelSelection = savedModel_;
    SolventConditions = savedSolvent_;
    ProgramOptions.WizardMessagesOn = savedWizard_;
    MainDisplayOptions = savedDisplay_;
    backend().SetPagePrinter(nullptr);
    PaintState = PaintStateRecord{};
    FitControl = FitControlRecord{};
    ModelParameters = ModelParametersRecord{};
    DistributionSettings = DistributionSettingsRecord{};
    DlsDataMode = false;
    ScanDataSet.EquilibriumDataMode = false;
    FreeSimulationArrays();
    LoadTest::TearDown();
  }

  // Four velocity scans of a rising plateau, 5.9 to 7.2 cm, loaded by the
  // command.
  void LoadVelocityScans() {
    std::vector<std::string> paths;
    std::vector<double> times = {1000.0, 1300.0, 1600.0, 1900.0};
    for (const auto& s : NumberedScans(times)) {
      velocity.Write(s.name, ScanFileText(s));
      paths.push_back(velocity.File(s.name));
    }
    backend().ScriptFileDialog(paths);
    backend().ScriptEntry("1");
    CmLoadNewFiles(window);
    ASSERT_EQ(ScanDataSet.NFILES, 4);
  }
  // Three equilibrium scans of exponential gradients, loaded by the command.
  void LoadEquilibriumScans() {
    std::vector<std::string> paths;
    for (int n = 0; n < 3; ++n) {
      std::vector<double> signals;
      for (int k = 0; k <= 40; ++k) signals.push_back(0.05 * std::exp(10.0 * 0.005 * k));
      char header[200];
      std::snprintf(header, sizeof header, "R 1 20.0 %.0f %.0f %.5E 280 2", 8000.0 + 4000.0 * n,
                    40000.0 * (n + 1), 1e10 * (n + 1));
      const std::string name = "0000" + std::to_string(n + 1) + ".RA1";
      equilibrium.Write(name, ScanText("equilibrium scan", header, DataLines(signals, 6.8, 0.005)));
      paths.push_back(equilibrium.File(name));
    }
    backend().ScriptFileDialog(paths);
    CmLoadSedimentationEquilibriumData(window);
    ASSERT_EQ(ScanDataSet.NFILES, 3);
  }
  // The two correlation functions of the light-scattering fixture.
  void LoadCorrelationFunctions() {
    std::vector<std::string> paths;
    for (const char* name : {"00001.dlsdat", "00002.dlsdat"}) {
      lightScattering.Write(name,
                            ReadWholeFile((TestDataFolder() / "dls" / "run1" / name).string()));
      paths.push_back(lightScattering.File(name));
    }
    backend().ScriptFileDialog(paths);
    CmLoadDLSData(window);
    ASSERT_TRUE(DlsDataMode);
  }
  // A c(s) Run over 1 .. 10 S on the velocity scans loaded: the earlier
  // result.
  void RunCs() {
    ModelSelection.Kind = ModelKind::ContinuousCS;
    PackParameterVector();
    ParameterVector[1] = 1.0f;
    ParameterVector[2] = 0.68f;
    ParameterVector[3] = 0.73f;
    ParameterVector[5] = 10.0f;
    ParameterVector[7] = 1.0f;
    ParameterVector[9] = 20.0f;
    ParameterVector[11] = 1.2f;
    ParameterVector[12] = 0.01002f;
    ParameterVector[13] = 5.8f;
    ParameterVector[14] = 7.3f;
    UnpackParameterVector();
    FitControl.TINoiseFitted = true;
    RunModelCommand(window);
    ASSERT_TRUE(PaintState.FitResultPending) << "the earlier Run has no result";
    // As the paint after the Run shows it.
    ScanRmsd();
    PaintState.FitResultPending = false;
    PaintState.FitResultShown = true;
    ASSERT_NE(Copied().find("rmsd="), std::string::npos);
    // The pictures show it whole: what the roads must leave out is there to
    // be left out.
    for (const bool onScreen : {true, false}) {
      const ResultShown shown = Shown(onScreen);
      ASSERT_GT(shown.modelCurves, 0) << onScreen;
      ASSERT_GT(shown.residuals, 0) << onScreen;
      ASSERT_GT(shown.noise, 0) << onScreen;
      ASSERT_GT(shown.distribution, 0) << onScreen;
      ASSERT_EQ(shown.rmsd, !onScreen);
    }
    ASSERT_TRUE(PaintState.FitResultShown) << "the paint dropped the Run's result text";
  }
  // The main window painted (both passes) or printed with the last fit's
  // information, against the result's pictures as the arrays hold them.
  ResultShown Shown(bool onScreen) {
    platform::RecordingCanvas canvas;
    if (onScreen) {
      window.OnPaint(canvas, true);
      window.OnPaint(canvas, false);
    } else {
      backend().SetPagePrinter([&](platform::PrintRequest& page) {
        page.paint(canvas);
        return true;
      });
      backend().ScriptBoxAnswer(platform::BoxAnswer::Yes);  // with the fit information
      CmPrint(window);
    }
    const Strokes drawn = StrokesOf(canvas);
    ResultShown r;
    const CWINPlot* data = display::MainPlots.DataPlot.get();
    const auto& d = ScanDataSet;
    if (data)
      for (int i = 1; i <= d.NFILES; ++i)
        if (const auto& curve = d.ScanPlotVectors[static_cast<std::size_t>(i)].ModelCurve)
          r.modelCurves += DrawnOf(
              drawn,
              PictureStrokes(data->RenderOverlay(*curve, platform::kBlack, -1, 1), onScreen));
    auto& g = CommonRadialGrid;
    if (data && g.TINoise.size() > 0 && g.CommonGridSize > 0 && g.CommonGrid)
      r.noise = DrawnOf(drawn, PictureStrokes(data->RenderOverlayArrays(
                                                  g.CommonGrid, g.TINoise.data(), g.CommonGridSize,
                                                  platform::kBlack, -1, 1),
                                              onScreen));
    if (display::MainPlots.ResidualPlot) {
      display::UpdateResiduals(true);
      r.residuals = DrawnOf(drawn, PictureStrokes(display::ResidualPlotMetafile(), onScreen));
    }
    if (const auto& plot = display::MainDisplayLinks.RedrawDistributionPlot;
        links::IsInstalled(plot))
      r.distribution = DrawnOf(drawn, PictureStrokes(plot(), onScreen));
    for (const auto& call : canvas.CallsOf(platform::DrawKind::Text)) {
      r.rmsd = r.rmsd || call.text.find("rmsd=") != std::string::npos;
      r.saysNoResult = r.saysNoResult || call.text.find("no Run or Fit") != std::string::npos;
    }
    return r;
  }
  // The discrete model, entered as its command does, with `species`
  // switched on and only their loadings floated, as the Parameters dialog
  // leaves them (solved with the linear parameters), then Fit.
  void FitDiscreteWithOnlyLoadings(int species) {
    EnterModelKind(window, ModelKind::NonInteractingSpecies);
    auto& mp = ModelParameters;
    for (int c = 1; c <= NCOMP; ++c) {
      mp.ComponentOn[c] = c <= species ? 1 : 0;
      mp.Concentration[c] = 0.2f;
      mp.SedCoefficient[c] = 2.0f * static_cast<float>(c);
      mp.MassOrD[c] = 5.0f;
      mp.ConcentrationFitted[c] = c <= species ? 1 : 0;
      mp.SedCoefficientFitted[c] = mp.MassOrDFitted[c] = 0;
    }
    mp.MeniscusFitted = mp.BottomFitted = mp.BaselineFitted = false;
    mp.TimeOffsetFitted = false;
    DeriveFitModeFlags();
    PackParameterVector();
    ASSERT_EQ(PackFloating(0, nullptr), 0)
        << "the fit would vary " << testing::PrintToString(FloatingSlotNumbers()) << " "
        << testing::PrintToString(FloatingItemNumbers());
    DispatchCommand(window, 215);  // Fit
  }
  // Generate > Single refused: the solver takes no negative loading, and
  // nothing is written or loaded.
  void RefusedGenerate() {
    ModelSelection.Kind = ModelKind::NonInteractingSpecies;
    auto& mp = ModelParameters;
    mp.ComponentOn[1] = 1;
    mp.Concentration[1] = -1.0f;
    mp.SedCoefficient[1] = 5.0f;
    mp.MassOrD[1] = 60000.0f;
    mp.Meniscus = 6.2f;
    mp.Bottom = 7.2f;
    PackParameterVector();
    backend().ScriptBoxAnswer(FitControl.MassInsteadOfD ? platform::BoxAnswer::Yes
                                                        : platform::BoxAnswer::No);
    for (const char* v : {"0.01", "50000"}) backend().ScriptEntry(std::string(v));
    backend().ScriptBoxAnswer(platform::BoxAnswer::No);
    for (const char* v : {"300", "3", "0.01"}) backend().ScriptEntry(std::string(v));
    backend().ScriptFileDialog(std::vector<std::string>{generated.File("0000x.RA0")});
    CmSingle(window);
    ASSERT_EQ(ScanDataSet.NFILES, 0);
  }

  std::string Copied() {
    DispatchCommand(window, 204);  // Copy Fit Parameters
    return backend().ClipboardText().value_or("");
  }

  ScratchFolder velocity, equilibrium, lightScattering, generated;
  MainWindow window{"Sedimentation Analysis"};

 private:
  ModelSelectionRecord savedModel_;
  SolventConditionsRecord savedSolvent_;
  MainDisplayOptionsRecord savedDisplay_;
  bool savedWizard_ = false;
};

// Each road ends with no result of the model and data in force: the window
// paints no model curves, residuals, fitted noise or result text, the
// printed page neither, its rmsd line and Copy Fit Parameters say so in
// place of an rmsd, "Show Last Fit Info Again" has nothing to show, and a
// Fit that had nothing to vary said so.
TEST_F(ResultOwnershipTest, NoRoadShowsAResultOfAnotherModelOrOtherData) {
  const struct {
    const char* road;
    std::function<void()> steps;
    bool fit;
  } roads[] = {
      {"Fit with no species switched on after a c(s) Run",
       [&] {
         LoadVelocityScans();
         RunCs();
         FitDiscreteWithOnlyLoadings(0);
       },
       true},
      {"Fit with only loadings floated after a c(s) Run",
       [&] {
         LoadVelocityScans();
         RunCs();
         FitDiscreteWithOnlyLoadings(4);
       },
       true},
      {"velocity scans after a Run and DLS data",
       [&] {
         LoadVelocityScans();
         RunCs();
         LoadCorrelationFunctions();
         LoadVelocityScans();
       },
       false},
      {"equilibrium scans under c(s) after its Run",
       [&] {
         LoadVelocityScans();
         RunCs();
         LoadEquilibriumScans();
       },
       false},
      {"DLS data after a Run and a refused Generate",
       [&] {
         LoadVelocityScans();
         RunCs();
         RefusedGenerate();
         LoadCorrelationFunctions();
       },
       false},
      {"DLS data under c(s) after its Run",
       [&] {
         LoadVelocityScans();
         RunCs();
         LoadCorrelationFunctions();
       },
       false},
  };
  for (const auto& r : roads) {
    SCOPED_TRACE(r.road);
    backend().ClearLog();
    r.steps();
    if (HasFatalFailure()) return;
    EXPECT_EQ(LogLinesWith("box [FIT] (information) Nothing to fit").size(), r.fit ? 1u : 0u);
    EXPECT_FALSE(PaintState.FitResultPending);
    for (const bool onScreen : {true, false}) {
      SCOPED_TRACE(onScreen ? "the window" : "the printed page");
      const ResultShown shown = Shown(onScreen);
      EXPECT_EQ(shown.modelCurves, 0);
      EXPECT_EQ(shown.residuals, 0);
      EXPECT_EQ(shown.noise, 0);
      EXPECT_EQ(shown.distribution, 0);
      EXPECT_FALSE(shown.rmsd);
      EXPECT_EQ(shown.saysNoResult, !onScreen);
    }
    EXPECT_FALSE(PaintState.FitResultPending || PaintState.FitResultShown)
        << "the paint shows a result text";
    const std::string copied = Copied();
    EXPECT_EQ(copied.find("rmsd="), std::string::npos) << copied;
    EXPECT_NE(copied.find("no Run or Fit of this model on these data yet"), std::string::npos);
    // Nor are the result's curves, residuals or noise copied, saved or
    // handed to a plotting program: the commands say why instead.
    backend().ClearLog();
    for (const int id : {206, 945, 259, 260, 261, 262, 203, 252, 900}) DispatchCommand(window, id);
    EXPECT_TRUE(LogLinesWith("clipboard").empty())
        << testing::PrintToString(LogLinesWith("clipboard"));
    EXPECT_TRUE(LogLinesWith("start program").empty());
    for (const char* caption :
         {"Copy Fit Data Table", "Copy Residuals Table", "SAVE FITS", "PELKO"})
      EXPECT_EQ(
          LogLinesWith(std::string("box [") + caption + "] (information) No Run or Fit").size(), 1u)
          << caption;
    backend().ClearLog();
    DispatchCommand(window, 517);  // Show Last Fit Info Again
    EXPECT_FALSE(PaintState.FitResultShown);
    EXPECT_EQ(LogLinesWith("no result of them can be shown").size(), 1u);
    DlsDataMode = false;
    ScanDataSet.EquilibriumDataMode = false;
    FreeDataSet();
    // Each road starts from a cell of its own: the correlation functions
    // leave their lag range as meniscus, bottom and fit limits.
    ModelParameters = ModelParametersRecord{};
    ScanDataSet.FitLeftLim = ScanDataSet.FitRightLim = 0.0f;
  }
}

// Every view of a result reads its stamp. After a c(s) Run, entering c(M)
// (which has never run), loading scans again or editing the scans in place
// leaves no distribution, model curve or residual on the window or the
// printed page, and none of the commands of the Copy, Plot and Statistics
// menus copies, exports or computes with the c(s) result: nothing reaches
// the clipboard, no plotting program starts, the variance ratio gives no
// critical value "for current rmsd", and Save Continuous Distribution
// does not ask where to write.
TEST_F(ResultOwnershipTest, NoViewShowsTheResultOfAnotherModelOrOfEditedData) {
  // The commands that copy or export the data (or a structure) alone, and
  // Copy Fit Parameters, whose text says that there is no result.
  const std::vector<int> ofTheDataAlone = {205, 646, 258, 878, 879, 883, 204};
  std::vector<int> commands;
  for (const char* menu : {"&Copy", "Plot", "Statistics"})
    for (const int id : CommandsOfMenu(menu))
      if (std::find(ofTheDataAlone.begin(), ofTheDataAlone.end(), id) == ofTheDataAlone.end())
        commands.push_back(id);
  ASSERT_GE(commands.size(), 20u);
  commands.push_back(271);  // Save Continuous Distribution
  backend().SetProgramsAvailable(true);
  const struct {
    const char* road;
    std::function<void()> step;
  } roads[] = {
      {"c(M) entered", [&] { EnterModelKind(window, ModelKind::ContinuousCM); }},
      {"the scans loaded again", [&] { LoadVelocityScans(); }},
      {"Invert Raw Data",
       [&] {
         backend().ScriptBoxAnswer(platform::BoxAnswer::No);  // save the scans?
         DispatchCommand(window, 535);
       }},
  };
  for (const auto& r : roads) {
    SCOPED_TRACE(r.road);
    LoadVelocityScans();
    RunCs();
    if (HasFatalFailure()) return;
    // The distribution is there to be copied while its result is in force.
    backend().ClearLog();
    DispatchCommand(window, 274);  // Copy Distribution
    ASSERT_EQ(LogLinesWith("clipboard text").size(), 1u);
    r.step();
    if (HasFatalFailure()) return;
    EXPECT_FALSE(DistributionOfResultInForce());
    for (const bool onScreen : {true, false}) {
      SCOPED_TRACE(onScreen ? "the window" : "the printed page");
      const ResultShown shown = Shown(onScreen);
      EXPECT_EQ(shown.distribution, 0);
      EXPECT_EQ(shown.modelCurves, 0);
      EXPECT_EQ(shown.residuals, 0);
      EXPECT_FALSE(shown.rmsd);
    }
    backend().ClearLog();
    for (const int id : commands) DispatchCommand(window, id);
    const std::string copied = Copied();
    EXPECT_NE(copied.find("no Run or Fit of this model on these data yet"), std::string::npos);
    EXPECT_EQ(LogLinesWith("clipboard").size(), 1u)  // Copy Fit Parameters' text alone
        << testing::PrintToString(LogLinesWith("clipboard"));
    EXPECT_TRUE(LogLinesWith("start program").empty());
    EXPECT_TRUE(LogLinesWith("for current rmsd").empty());
    EXPECT_TRUE(LogLinesWith("save mass distribution as").empty());
    FreeDataSet();
  }
}

// Every change of the scans in place moves the data generation: after each
// edit the c(s) Run before it is no result of these data, on screen and in
// Copy Fit Parameters. An edit that moves the model with the data (the
// fitted systematic noise taken out of both, the residuals as they were)
// and an edit cancelled keep the result.
TEST_F(ResultOwnershipTest, AnEditOfTheScansInPlaceEndsTheResultUnlessTheModelMovesWithThem) {
  using platform::BoxAnswer;
  using Entries = std::vector<std::optional<std::string>>;
  const struct {
    const char* edit;
    int command;
    std::vector<BoxAnswer> boxes;
    Entries entries;
    bool resultStays;
  } edits[] = {
      {"Invert Raw Data", 535, {BoxAnswer::No}, {}, false},
      {"subtract a constant", 634, {BoxAnswer::No}, {"0.01"}, false},
      {"scale the signals", 551, {BoxAnswer::No}, {"1.01", "0"}, false},
      {"recalibrate the radii", 549, {BoxAnswer::Ok, BoxAnswer::No}, {"5.86", "7.16"}, false},
      {"shift the times", 550, {BoxAnswer::Ok, BoxAnswer::No}, {"60", "200000"}, false},
      {"shift the times, cancelled", 550, {BoxAnswer::Ok}, {std::nullopt}, true},
      {"Subtract Calculated TI Noise From Raw Data", 508, {}, {}, true},
  };
  for (const auto& e : edits) {
    SCOPED_TRACE(e.edit);
    LoadVelocityScans();
    RunCs();
    if (HasFatalFailure()) return;
    const std::string before = Copied();
    for (const BoxAnswer answer : e.boxes) backend().ScriptBoxAnswer(answer);
    for (const auto& entry : e.entries) backend().ScriptEntry(entry);
    DispatchCommand(window, e.command);
    EXPECT_EQ(ResultOfModelInForce(), e.resultStays);
    const std::string after = Copied();
    EXPECT_EQ(after.find("rmsd=") != std::string::npos, e.resultStays) << after;
    if (e.resultStays) {
      EXPECT_EQ(after, before);
    }
    const ResultShown shown = Shown(true);
    EXPECT_EQ(shown.modelCurves > 0, e.resultStays);
    EXPECT_EQ(shown.distribution > 0, e.resultStays);
    FreeDataSet();
  }
}

// What computes with the result in force, or changes the data by its
// fitted noise, reads its stamp as the views do. After a c(s) Run that
// fitted TI noise, entering the discrete model, loading the scans
// again or inverting them leaves no best fit for the error projections of
// s and M to start from (a box says so before any question), and no fitted
// noise of these data: the menu commands and the screen buttons that take
// the noise out or put it back refuse with a box and leave every signal as
// it was.
TEST_F(ResultOwnershipTest, NoCommandComputesWithOrAppliesTheNoiseOfAResultNotInForce) {
  const struct {
    const char* road;
    std::function<void()> step;
  } roads[] = {
      {"the discrete model entered",
       [&] { EnterModelKind(window, ModelKind::NonInteractingSpecies); }},
      {"the scans loaded again",
       [&] {
         LoadVelocityScans();
         EnterModelKind(window, ModelKind::NonInteractingSpecies);
       }},
      {"Invert Raw Data",
       [&] {
         backend().ScriptBoxAnswer(platform::BoxAnswer::No);  // save the scans?
         DispatchCommand(window, 535);
         EnterModelKind(window, ModelKind::NonInteractingSpecies);
         EnterModelKind(window, ModelKind::ContinuousCS);
       }},
  };
  const struct {
    const char* what;
    std::function<void()> act;
    const char* caption;
  } commands[] = {
      {"Error in s", [&] { DispatchCommand(window, 285); }, "calculate error in s"},
      {"Error in M", [&] { DispatchCommand(window, 286); }, "calculate error in M"},
      {"subtract TI noise", [&] { DispatchCommand(window, 508); }, "SUBTRACT TI NOISE"},
      {"subtract RI noise", [&] { DispatchCommand(window, 509); }, "SUBTRACT RI NOISE"},
      {"subtract TI and RI noise", [&] { DispatchCommand(window, 519); },
       "SUBTRACT SYSTEMATIC NOISE"},
      {"restore TI noise", [&] { DispatchCommand(window, 607); }, "RESTORE TI NOISE"},
      {"the remove TI and RI button", [&] { ApplyRemoveNoiseButton(window); },
       "SUBTRACT SYSTEMATIC NOISE"},
      {"the restore TI noise button", [&] { ApplyRestoreTINoiseButton(window); },
       "RESTORE TI NOISE"},
  };
  const auto signals = [] {
    std::vector<float> all;
    const auto& d = ScanDataSet;
    for (int i = 1; i <= d.NFILES; ++i)
      all.insert(all.end(), d.ScanSignal[i].data() + 1,
                 d.ScanSignal[i].data() + 1 + d.ScanPointCount[i]);
    return all;
  };
  for (const auto& r : roads) {
    SCOPED_TRACE(r.road);
    LoadVelocityScans();
    RunCs();
    if (HasFatalFailure()) return;
    // The fitted TI noise taken out while the result is in force, so that
    // there is some to put back.
    DispatchCommand(window, 508);
    ASSERT_TRUE(ResultOfModelInForce());
    r.step();
    if (HasFatalFailure()) return;
    ASSERT_FALSE(ResultOfModelInForce());
    // The projections are served by the discrete model alone.
    if (ModelSelection.Kind != ModelKind::NonInteractingSpecies)
      EnterModelKind(window, ModelKind::NonInteractingSpecies);
    FitControl.TINoiseFitted = ModelParameters.RINoiseFitted = true;
    const std::vector<float> before = signals();
    for (const auto& c : commands) {
      SCOPED_TRACE(c.what);
      backend().ClearLog();
      c.act();
      EXPECT_TRUE(LogLinesWith("entry [").empty());
      EXPECT_EQ(
          LogLinesWith(std::string("box [") + c.caption + "] (information) No Run or Fit").size(),
          1u)
          << testing::PrintToString(LogLinesWith("box ["));
      EXPECT_TRUE(signals() == before) << "the data were changed";
    }
    FreeDataSet();
  }
}

}  // namespace
