// The fit status block drawn onto a recording canvas and read back: which
// texts appear at which places for a few states of the model and the fit,
// the lines that are left out, and the refresh of the live plots for a new
// best rmsd.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "data/CommonRadialGrid.h"
#include "data/DataSetLinks.h"
#include "data/ScanReaderOptions.h"
#include "lamm/VolumeFractionFactors.h"
#include "state/DisplayState.h"
#include "state/DistributionSettingsRecords.h"
#include "models/FitDriver.h"
#include "models/FitOutcomeChecks.h"
#include "models/FitResultDisplay.h"
#include "models/ModelsTestSupport.h"
#include "models/TempParameterFile.h"
#include "state/ParameterVector.h"
#include "state/PriorSettings.h"
#include "state/SolventConditions.h"
#include "state/SpeciesEngineParameters.h"
#include "platform/RecordingCanvas.h"
#include "platform/Window.h"
#include "state/MainPlotLayout.h"

namespace {

class FitResultDisplayTest : public ModelsTest {
 protected:
  void SetUp() override {
    ModelsTest::SetUp();
    Reset();
    DrawingAllowed = true;
    TimedPlotRefresh = [this] { ++refreshes; };
  }
  void TearDown() override {
    Reset();
    ModelsTest::TearDown();
  }
  static void Reset() {
    DrawingAllowed = false;
    TimedPlotRefresh = [] {};
    FitResultLines = FitResultLinesRecord{};
    ExtrapolationStatusSuppressed = false;
    FitDriverSettings = FitDriverSettingsRecord{};
    CorrectionOptions = CorrectionOptionsRecord{};
    DistributionSettings = DistributionSettingsRecord{};
    ParameterVector.fill(0.0f);
    InhomogeneousSolventOn = false;
  }

  // Two scans between 6.0 and 7.0 cm with fit limits 6.1 - 6.9; the model
  // lies 0.01 below the signal everywhere.
  static void LoadTwoScans() {
    LoadTestScans(
        {{6.0, 7.0, 0.01, 1000.0, nullptr, 0.5f}, {6.0, 7.0, 0.01, 500.0, nullptr, 0.5f}});
    ModelParameters.Meniscus = 5.9f;
    ModelParameters.Bottom = 7.2f;
    ScanDataSet.FitLeftLim = 6.1f;
    ScanDataSet.FitRightLim = 6.9f;
    SetFirstFitIndex();
    SetLastFitIndex();
    for (int i = 1; i <= 2; ++i)
      for (int k = 1; k <= ScanDataSet.ScanPointCount[i]; ++k)
        ScanDataSet.ScanModel[i][k] = ScanDataSet.ScanSignal[i][k] - 0.01f;
  }

  // The texts drawn, by their y; every text must start at x = 10.
  std::map<int, std::string> Draw() {
    platform::RecordingCanvas canvas;
    FitResultText(canvas);
    return TextsOf(canvas);
  }
  // The same drawn as a running search shows its best point, or as a fit
  // shows its end.
  std::map<int, std::string> DrawThroughTheFit(void (*show)(platform::WindowHandle)) {
    platform::RecordingCanvas canvas;
    FitDisplayLinks.FitResultText = [&canvas](platform::WindowHandle) { FitResultText(canvas); };
    show(nullptr);
    FitDisplayLinks = NoWindowFitDisplay();
    return TextsOf(canvas);
  }
  static std::map<int, std::string> TextsOf(const platform::RecordingCanvas& canvas) {
    std::map<int, std::string> out;
    for (const platform::DrawCall& call : canvas.CallsOf(platform::DrawKind::Text)) {
      EXPECT_EQ(call.points.at(0).x, FitResultBlockLeft()) << call.text;
      EXPECT_EQ(out.count(call.points.at(0).y), 0u) << "two texts at y " << call.points.at(0).y;
      out[call.points.at(0).y] = call.text;
    }
    return out;
  }

  int refreshes = 0;
};

TEST_F(FitResultDisplayTest, WithoutScansOnlyTheValuesAreShown) {
  ModelParameters.ComponentOn = {0, 1, 0, 0, 0};
  ParameterVector[1] = 150000.0f;
  ParameterVector[5] = 7.25f;
  ParameterVector[9] = 0.8f;
  ParameterVector[MeniscusSlot] = 5.95f;
  ParameterVector[BottomSlot] = 7.2f;
  const std::map<int, std::string> t = Draw();
  EXPECT_EQ(t.at(10), "no data loaded");
  EXPECT_EQ(t.count(30), 0u);
  EXPECT_EQ(t.count(50), 0u);
  EXPECT_EQ(t.at(70), "150000.000 | ");
  EXPECT_EQ(t.at(90), "s = 7.250 | ");
  EXPECT_EQ(t.at(110), "c = 0.800 | (first is total, next are fractions)");
  EXPECT_EQ(t.at(130), "Meniscus = 5.950000  ");
  EXPECT_EQ(t.at(150), "Bottom = 7.200000  ");
  EXPECT_EQ(t.count(210), 0u);
  EXPECT_EQ(t.at(250), "vbar = 0.7300 (fix)");
}

TEST_F(FitResultDisplayTest, DiscreteFitWithScansShowsFilesProgressAndRmsd) {
  LoadTwoScans();
  ModelSelection.Kind = ModelKind::NonInteractingSpecies;
  ModelParameters.ComponentOn = {0, 1, 1, 0, 1};
  for (int k = 1; k <= 12; ++k) ParameterVector[static_cast<std::size_t>(k)] = 1.5f * k;
  FitControl.CurrentRmsd = 0.02f;
  FitControl.FitPointCount = 100.0f;
  FitControl.OptimizerStep = 3;
  FitControl.EvaluationCount = 41;
  ParameterVector[BaselineSlot] = -0.004f;
  const std::map<int, std::string> t = Draw();
  // Files in time order: scan 2 was taken first.
  EXPECT_EQ(t.at(10), "fitting files scan2.RA1 to scan1.RA1 (2 scans)");
  EXPECT_EQ(t.at(30), "s3, step #41     ");
  EXPECT_EQ(t.at(50), "rmsd=0.020000 (n=100,SSR=0.040000)");
  EXPECT_EQ(t.at(70), "M = 1.500 | 3.000 | 6.000 | ");
  EXPECT_EQ(t.at(90), "s = 7.500 | 9.000 | 12.000 | ");
  EXPECT_EQ(t.at(110), "c = 13.500 | 15.000 | 18.000 | (first is total, next are fractions)");
  EXPECT_EQ(t.at(170), "fitting 6.1000 - 6.9000");
  EXPECT_EQ(t.at(190), "Baseline = -0.004000  ");
  EXPECT_EQ(t.at(230).rfind("Runs test Z (#stddev) = ", 0), 0u);
  EXPECT_NE(t.at(230).find(", Residuals Histogram H = "), std::string::npos);
  // The histogram's rmsd of the model arrays replaces the optimiser's.
  EXPECT_NEAR(FitControl.CurrentRmsd, 0.01f, 1e-5f);
  EXPECT_EQ(FitResultLines.Text[2], "rmsd=0.020000 (n=100,SSR=0.040000)");
}

// A search shows its best point without evaluating it again: the model
// arrays, the loadings and the baseline solved with every evaluated model
// hold its last evaluation. Only the best point's values and rmsd are shown
// then (the histogram of such arrays was once shown as H = 130920.1%); at
// the end the block describes the arrays again, which then hold the end.
TEST_F(FitResultDisplayTest, ASearchShowsItsBestPointAndNothingOfItsLastEvaluation) {
  LoadTwoScans();  // the last evaluation's model: an rmsd of 0.01
  // The residual arrays as a load leaves them: the signal itself.
  for (int i = 1; i <= 2; ++i) ScanDataSet.ScanResiduals[i] = ScanDataSet.ScanSignal[i];
  ModelSelection.Kind = ModelKind::NonInteractingSpecies;
  ModelParameters.ComponentOn = {0, 1, 1, 0, 0};
  ModelParameters.LinearConcentrations = true;
  ModelParameters.SystematicNoiseOn = true;  // a baseline solved as an offset
  ParameterVector[1] = 50000.0f;
  ParameterVector[2] = 100000.0f;
  ParameterVector[5] = 4.0f;
  ParameterVector[6] = 6.5f;
  ParameterVector[9] = 0.77f;  // the last evaluation's loadings and baseline
  ParameterVector[10] = 0.2f;
  ParameterVector[BaselineSlot] = 0.003f;
  FitControl.CurrentRmsd = 0.005f;  // the best point's
  FitControl.FitPointCount = 100.0f;
  FitControl.OptimizerStep = 2;
  FitControl.EvaluationCount = 349;

  std::map<int, std::string> t = DrawThroughTheFit(&ShowFitStatus);
  EXPECT_EQ(t.at(50), "rmsd=0.005000 (n=100,SSR=0.002500)");
  EXPECT_EQ(t.at(70), "M = 50000.000 | 100000.000 | ");
  EXPECT_EQ(t.at(90), "s = 4.000 | 6.500 | ");
  EXPECT_EQ(t.at(110), "c: solved with every model evaluated, shown when the fit ends");
  EXPECT_EQ(t.at(190), "Baseline: solved with every model evaluated, shown when the fit ends");
  EXPECT_EQ(t.at(230), "Runs test Z and Residuals Histogram H follow when the fit ends");
  EXPECT_FALSE(FitResultLines.SearchUnderWay);
  EXPECT_EQ(FitControl.CurrentRmsd, 0.005f);  // the search's rmsd stays its own

  // Loadings and a baseline the optimiser carries with its points are the
  // best point's.
  ModelParameters.LinearConcentrations = false;
  ModelParameters.RINoiseFitted = true;
  t = DrawThroughTheFit(&ShowFitStatus);
  EXPECT_EQ(t.at(110), "c = 0.770 | 0.200 | (first is total, next are fractions)");
  EXPECT_EQ(t.at(190), "Baseline = 0.003000  ");

  // At the end the arrays hold the end's model: the statistics are theirs.
  t = DrawThroughTheFit(&ShowFitEndStatus);
  EXPECT_EQ(t.at(230).rfind("Runs test Z (#stddev) = ", 0), 0u);
  EXPECT_NEAR(FitControl.CurrentRmsd, 0.01f, 1e-5f);
}

// What the last fit must not be read without follows its rmsd on screen.
TEST_F(FitResultDisplayTest, RmsdLineCarriesTheEndOfTheLastFit) {
  LoadTwoScans();
  ModelSelection.Kind = ModelKind::NonInteractingSpecies;
  FitControl.CurrentRmsd = 0.02f;
  FitControl.FitPointCount = 100.0f;
  BeginFitOutcome();
  NoteFitNotConverged("the rmsd was still falling after 4 restarts");
  AddFitWarning("meniscus at its lower limit 5.8800");
  AddImpossibleEndWarning("species 1: s = 4.322 S with M = 2.03e+04 needs f/f0 = 0.618, below 1");
  const std::map<int, std::string> t = Draw();
  // The rmsd line names the verdict; each part follows below the block.
  EXPECT_EQ(t.at(50),
            "rmsd=0.020000 (n=100,SSR=0.040000)   NOT CONVERGED, PHYSICALLY IMPOSSIBLE END, 2 "
            "warnings (below)");
  EXPECT_EQ(t.at(FitResultLineY(FitResultLineCount)),
            "NOT CONVERGED (the rmsd was still falling after 4 restarts)");
  EXPECT_EQ(t.at(FitResultLineY(FitResultLineCount + 1)), "PHYSICALLY IMPOSSIBLE END");
  EXPECT_EQ(t.at(FitResultLineY(FitResultLineCount + 2)), "meniscus at its lower limit 5.8800");
  EXPECT_EQ(t.at(FitResultLineY(FitResultLineCount + 3)),
            "species 1: s = 4.322 S with M = 2.03e+04 needs f/f0 = 0.618, below 1");
  EXPECT_EQ(t.count(FitResultLineY(FitResultLineCount + 4)), 0u);
}

// A line wider than the window goes on at the left margin, indented: broken
// at spaces, inside a word only where the word alone is wider (after a '/'
// where one fits); a line that fits is kept as it is, trailing spaces too.
TEST_F(FitResultDisplayTest, LinesWrapAtTheWindowsEdge) {
  const auto measure = [](const std::string& text) { return 7 * static_cast<int>(text.size()); };
  const int width = 7 * 30;
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"Meniscus = 5.900000  ", {"Meniscus = 5.900000  "}},
      {"NOT CONVERGED (a step would lower the rmsd by 0.35 % more)",
       {"NOT CONVERGED (a step would", "    lower the rmsd by 0.35 %", "    more)"}},
      // Spaces at a break go; those inside a piece stay.
      {"rmsd=0.004951 (n=13800)   NOT CONVERGED (below)",
       {"rmsd=0.004951 (n=13800)   NOT", "    CONVERGED (below)"}},
      {"sim #4520, SA step #600, step#1     ", {"sim #4520, SA step #600,", "    step#1     "}},
      {"fitting files /data/run7/interference/00001.IP1",
       {"fitting files", "    /data/run7/interference/", "    00001.IP1"}},
      {"averyveryveryverylongwordthatfitsnowhere",
       {"averyveryveryverylongwordthatf", "    itsnowhere"}},
  };
  for (const Case& c : cases) EXPECT_EQ(WrappedLine(c.text, width, measure), c.lines) << c.text;
  // Too narrow for the indent and one character: one character a row.
  EXPECT_EQ(WrappedLine("abc", 7 * 3, measure), (std::vector<std::string>{"abc"}));
  EXPECT_EQ(WrappedLine("abcd", 7 * 3, measure), (std::vector<std::string>{"abc", "    d"}));
}

// Every line the block can show, in its longest forms (every model's lines,
// every option of the files line, a Run's long rmsd line with the verdict's
// heads, every correction item, a long verdict), is drawn within the window
// at its default size and at the smallest it allows, on every road that
// draws it: the window, and the printed page (which shows the client area
// with its block at 300, 100): no row is wider than the room to the right
// margin or below the lower one, no character but spaces at a break is
// lost, the rows below a wrapped line move down instead of being drawn
// over, and where the rows do not fit the height whole lines are left out
// (the rmsd line with the verdict's head never) and a last row counts them.
TEST_F(FitResultDisplayTest, EveryLineIsDrawnWithinTheWindow) {
  const MainPlotLayoutRecord layout = MainPlotLayout;
  LoadTwoScans();
  for (int i = 1; i <= 2; ++i)
    ScanDataSet.ScanFilePaths[i] =
        "interference_exported_by_the_instrument_software_run7_cell3_wavelength660_0000" +
        std::to_string(i) + ".IP1";
  ScanDataSet.RadialResolution = 0.0025f;
  ScanDataSet.RampRotorSpeed = false;
  ScanReaderOptions.AbsorbanceData = true;
  LammSolverSettings.ScanTimeCorrectionOn = LammSolverSettings.RadialResolutionOn = true;
  InhomogeneousSolventOn = true;
  FitDriverSettings.OptimizerKind = OptimizerChoice::SimulatedAnnealing;
  FitControl.SimulationCount = 1234567;
  FitControl.OptimizerStep = 123456;
  FitControl.EvaluationCount = 1234567;
  FitControl.AnnealTemperature = 12345.5f;
  FitResultLines.StopNote =
      " - fit interrupted by the user while its model's error was measured: the converged "
      "values, not refined";
  FitControl.CurrentRmsd = 0.123456f;
  FitControl.FitPointCount = 1234567.0f;
  BeginFitOutcome();
  FitOutcome.ModelError = 1.8e-5;
  FitOutcome.Discretization =
      "3.64 x finer than the settings (points per sigma 36.4, grid 1820 to 7280 points, default "
      "grid 1820, max dc/c 0.0275)";
  FitOutcome.UnseenMisfitBelow = 4.5;
  FitOutcome.ChiSquareAcrossDiscretizations = 75072.0;
  NoteFitNotConverged("a step would lower the rmsd by 0.012 % more (3.5 noise variances)");
  AddFitWarning(
      "converged on this discretisation only (Lamm solutions 3.64 x finer than the settings): "
      "the chi-square of the ends on the discretisations solved differs by 75072 noise "
      "variances, more than the 2 an end is judged by, so a fit or Run on other settings ends "
      "elsewhere");
  AddImpossibleEndWarning("species 1: s = 4.322 S with M = 2.03e+04 needs f/f0 = 0.618, below 1");
  ModelParameters.ComponentOn = {1, 1, 1, 1, 1};
  ModelParameters.SyntheticBoundaryOverlay = true;
  ModelParameters.FirstComponentNonideal = true;
  for (int k = 1; k < static_cast<int>(ParameterVector.size()); ++k)
    ParameterVector[static_cast<std::size_t>(k)] = -123456.789f;
  DistributionSettings.RegularizationType.BothRegularizations = true;
  FitDriverSettings.VbarFloating = FitDriverSettings.ApparentVbarOn = true;
  BufferMismatchSettingsRecord& b = CorrectionOptions.BufferMismatch;
  b.On = b.MeniscusMismatchOn = b.DifferentReferenceBuffer = true;
  b.BufferSignal = b.BufferD = b.BufferS = b.BufferMb = -123456.789;
  b.MeniscusDifference = b.ConcentrationRatio = b.ReferenceD = b.ReferenceS = b.ReferenceMb =
      -123456.789;
  FluorescenceCorrectionsRecord& f = CorrectionOptions.Fluorescence;
  f.ShadowOn = f.DriftOn = f.PhotophysicsOn = f.LinearDriftOn = f.ConvolutionOn = true;
  f.MagnificationGradientOn = f.NonlinearDetectionOn = f.DepletionOn = true;
  CorrectionOptions.WienerSkewing.On = true;
  CorrectionOptions.WienerSkewing.Magnitude =
      CorrectionOptions.WienerSkewing.SignalPerConcentration = -123456.789f;

  StampResultOfModelInForce();
  const auto unspaced = [](std::string text) {
    std::erase(text, ' ');
    return text;
  };
  platform::RecordingCanvas measuring;
  const auto measure = [&measuring](const std::string& text) {
    return measuring.TextExtent(text).width;
  };
  // Each road: what it draws, the texts of the lines it draws them from,
  // and its line with the verdict's head.
  struct Road {
    const char* name;
    std::function<std::vector<platform::DrawCall>()> draw;
    std::function<std::vector<std::string>()> lines;
    std::function<std::string()> head;
  };
  const Road roads[] = {
      {"window",
       [] {
         platform::RecordingCanvas canvas;
         FitResultText(canvas);
         return canvas.CallsOf(platform::DrawKind::Text);
       },
       [] {
         std::vector<std::string> lines;
         for (int k = 0; k < FitResultLineCount; ++k)
           if (FitResultLines.Drawn[static_cast<std::size_t>(k)])
             lines.push_back(FitResultLines.Text[static_cast<std::size_t>(k)]);
         for (const std::string& part : FitResultLines.Verdict) lines.push_back(part);
         return lines;
       },
       [] { return FitResultLines.Text[2]; }},
      {"printed page",
       [] {
         platform::RecordingCanvas page;
         PaintFitResultLines(page, 300, 100);
         return page.CallsOf(platform::DrawKind::Text);
       },
       [] {
         std::vector<std::string> lines;
         if (ModelSelection.Kind == ModelKind::NonidealMultipleSpecies) return lines;
         for (const std::string& line : FitResultPrintLines()) lines.push_back(line);
         for (const std::string& part : FitResultPrintVerdict()) lines.push_back(part);
         return lines;
       },
       [] {
         return ModelSelection.Kind == ModelKind::NonidealMultipleSpecies
                    ? std::string()
                    : FitResultPrintLines()[2];
       }},
  };
  // A Run's rmsd line names all it measured; a fit's names its verdict. The
  // residual row where the main plots fill the window, and where a
  // distribution plot below them takes room.
  for (const bool fitRan : {false, true}) {
    FitOutcome.FitRan = fitRan;
    for (const auto& [size, residualTop] : {std::pair{platform::kDefaultClientSize, 550},
                                            std::pair{platform::kDefaultClientSize, 405},
                                            std::pair{platform::kMinimumClientSize, 550}}) {
      const int window = size.width;
      MainPlotLayout.ClientWidth = static_cast<float>(window);
      MainPlotLayout.ClientHeight = static_cast<float>(size.height);
      MainPlotLayout.ResidualTop = residualTop;
      // Where the plots' labels begin: right of the data plot's frame, and
      // half a line above the residual row, where the residual plot's upper
      // y label stands; the data plot's y labels and title left of its
      // frame, its x labels below it.
      const int plotsRight = MainPlotLayout.PlotRight * window / 1000;
      const int plotsLeft = MainPlotLayout.PlotLeft * window / 1000;
      const int cell = measuring.TextExtent("0").height;
      const int residualLabels = std::min(residualTop * size.height / 1000 - (cell + 1) / 2,
                                          MainPlotLayout.DataBottom * size.height / 1000);
      // Every model's lines once; the Run's rmsd line does not depend on the model.
      for (int kind = 0; kind <= (fitRan ? ModelKindCount : 1); ++kind) {
        ModelSelection.Kind = static_cast<ModelKind>(kind);
        StampResultOfModelInForce();
        for (const Road& road : roads) {
          SCOPED_TRACE(testing::Message() << road.name << ", window " << window << ", residuals at "
                                          << residualTop << ", model " << kind);
          const std::vector<platform::DrawCall> calls = road.draw();
          std::map<int, std::string> rows;
          for (const platform::DrawCall& call : calls) {
            const platform::Point at = call.points.at(0);
            EXPECT_LE(at.x + measure(call.text), window - FitResultLineX) << call.text;
            EXPECT_LE(at.y + measuring.TextExtent(call.text).height, size.height) << call.text;
            EXPECT_LE(at.x + measure(call.text), plotsRight) << call.text;
            if (std::string(road.name) == "window") {
              EXPECT_LE(at.y + measuring.TextExtent(call.text).height, residualLabels) << call.text;
              EXPECT_GT(at.x, plotsLeft) << call.text;
            }
            EXPECT_EQ(rows.count(at.y), 0u) << "two texts at y " << at.y;
            EXPECT_EQ((at.y - FitResultLineY(0)) % (FitResultLineY(1) - FitResultLineY(0)), 0)
                << at.y;
            rows[at.y] = call.text;
          }
          std::string shown;
          for (const auto& [y, text] : rows) shown += text;
          shown = unspaced(shown);
          // Each line whole or left out, in its order, the verdict's head
          // always; the last row counts those left out.
          std::size_t at = 0;
          int leftOut = 0;
          bool headShown = road.head().empty();
          for (const std::string& line : road.lines()) {
            const std::string text = unspaced(line);
            if (text.empty()) continue;
            if (shown.compare(at, text.size(), text) == 0) {
              at += text.size();
              headShown = headShown || line == road.head();
            } else {
              ++leftOut;
            }
          }
          EXPECT_TRUE(headShown);
          // (Its first rows only, where the head leaves no room for more.)
          const std::string count = leftOut > 0 ? unspaced(LinesLeftOutRow(leftOut)) : "";
          EXPECT_EQ(count.substr(0, shown.size() - at), shown.substr(at));
          EXPECT_EQ(leftOut > 0, shown.size() > at);
          if (size == platform::kMinimumClientSize && !road.head().empty()) {
            EXPECT_GT(leftOut, 0);
          }
        }
      }
    }
    // The long forms were drawn, the verdict's on the page too.
    const std::string tail =
        fitRan
            ? "1.8e-05 (measured; Lamm solutions 3.64 x finer than the settings (points per sigma "
              "36.4, grid 1820 to 7280 points, default grid 1820, max dc/c 0.0275))   NOT "
              "CONVERGED, PHYSICALLY IMPOSSIBLE END, 2 warnings (below)"
            : "a Run on other settings gives another rmsd";
    for (const std::string& rmsd :
         {unspaced(FitResultLines.Text[2]), unspaced(FitResultPrintLines()[2])}) {
      EXPECT_EQ(rmsd.substr(rmsd.size() - std::min(rmsd.size(), unspaced(tail).size())),
                unspaced(tail));
    }
    EXPECT_NE(FitResultLines.Text[13].find("refMb="), std::string::npos);
    EXPECT_EQ(FitResultLines.Verdict.size(), fitRan ? 4u : 0u);
    EXPECT_EQ(FitResultPrintVerdict(), FitResultLines.Verdict);
  }
  MainPlotLayout = layout;
}

// The block ends above the data plot's x labels. At the smallest window an
// ordinary fit's block with a long verdict loses what the plots and
// settings show (fit limits, residual statistics, vbar), then the files,
// the optimiser's steps and the fitted values, before any part of the
// verdict the rmsd line points to; at the default size it gives up its
// blank rows, then what the plots and settings show; in a window tall
// enough nothing is left out and blank rows keep their places.
TEST_F(FitResultDisplayTest, ALowWindowLeavesOutWhatMattersLeastFirst) {
  const MainPlotLayoutRecord layout = MainPlotLayout;
  LoadTwoScans();
  ModelSelection.Kind = ModelKind::NonInteractingSpecies;
  ModelParameters.ComponentOn = {0, 1, 0, 0, 0};
  FitControl.CurrentRmsd = 0.02f;
  FitControl.FitPointCount = 100.0f;
  FitControl.OptimizerStep = 3;
  FitControl.EvaluationCount = 41;
  BeginFitOutcome();
  NoteFitNotConverged("a search from the end still lowers chi-square by 2.32 noise variances");
  AddFitWarning("meniscus at its lower limit 5.8800");
  AddFitWarning(
      "converged only as far as the objective resolves (Lamm solutions 1.50 x finer than the "
      "settings): along the floated values through the end its chi-square strays by 1.37 noise "
      "variances from a smooth curve, more than half the 2 an end is judged by, so ends closer "
      "than that are not told apart; the model's numerical error, not the search, limits this "
      "end");
  struct Case {
    platform::Size size;
    std::vector<int> leftOut;  // the lines left out, by their number
    std::size_t verdictPartsLeftOut;
    bool blankRowsKept;
  };
  const Case cases[] = {
      {{1024, 1000}, {}, 0, true},
      {platform::kDefaultClientSize, {8, 11, 12}, 0, false},
      {platform::kMinimumClientSize, {0, 1, 3, 4, 5, 6, 7, 8, 9, 11, 12}, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size.height);
    MainPlotLayout.ClientWidth = static_cast<float>(c.size.width);
    MainPlotLayout.ClientHeight = static_cast<float>(c.size.height);
    const std::map<int, std::string> t = Draw();
    // A line may go on on rows of its own: read without the spaces at the
    // breaks and the indent.
    const auto unspaced = [](std::string text) {
      std::erase(text, ' ');
      return text;
    };
    std::string shown;
    for (const auto& [y, text] : t) shown += unspaced(text);
    for (int k = 0; k < FitResultLineCount; ++k) {
      const std::string& text = FitResultLines.Text[static_cast<std::size_t>(k)];
      if (!FitResultLines.Drawn[static_cast<std::size_t>(k)] || text.empty()) continue;
      const bool left = std::find(c.leftOut.begin(), c.leftOut.end(), k) != c.leftOut.end();
      EXPECT_EQ(shown.find(unspaced(text)) == std::string::npos, left) << k << ": " << text;
    }
    std::size_t partsLeftOut = 0;
    for (const std::string& part : FitResultLines.Verdict)
      partsLeftOut += shown.find(unspaced(part.substr(0, 30))) == std::string::npos ? 1 : 0;
    EXPECT_EQ(partsLeftOut, c.verdictPartsLeftOut);
    EXPECT_NE(shown.find(unspaced(FitResultLines.Verdict.front().substr(0, 30))),
              std::string::npos);
    if (c.blankRowsKept) {
      EXPECT_EQ(t.at(FitResultLineY(FitResultLineCount)), FitResultLines.Verdict.front());
      EXPECT_EQ(t.count(FitResultLineY(10)), 0u);  // the time offset's blank row
    }
    if (!c.leftOut.empty()) {
      EXPECT_EQ(t.rbegin()->second,
                LinesLeftOutRow(static_cast<int>(c.leftOut.size() + c.verdictPartsLeftOut)));
      EXPECT_LE(t.rbegin()->first + 20, c.size.height);
    }
  }
  MainPlotLayout = layout;
}

TEST_F(FitResultDisplayTest, FilesLineTellsHowTheRunIsSimulated) {
  struct Case {
    bool speedSteps, ramp, absorbance, timeResolution, radialResolution, inhomogeneous;
    float gridStep;
    const char* tail;
  };
  const Case cases[] = {
      {false, true, false, false, false, false, 0.001f, ""},
      {true, false, false, false, false, false, 0.001f, " with speedsteps"},
      {false, false, false, false, false, false, 0.001f, " with effective sedimentation time"},
      {false, true, true, true, true, false, 0.001f,
       ", with scanner speed 2.430 cm/min and radial res = 0.0080 cm"},
      {false, true, true, true, false, false, 0.001f, ", with scanner speed 2.430 cm/min "},
      {false, true, true, false, true, true, 0.001f,
       ", with scanner radial res = 0.0080 cm with inhomogeneous solvent model"},
      {false, true, false, true, true, false, 0.002f, ", radial resolution 0.0020 cm"},
  };
  LoadTwoScans();
  for (const Case& c : cases) {
    ScanDataSet.UsingSpeedSteps = c.speedSteps;
    ScanDataSet.RampRotorSpeed = c.ramp;
    ScanDataSet.RadialResolution = c.gridStep;
    ScanReaderOptions.AbsorbanceData = c.absorbance;
    LammSolverSettings.ScanTimeCorrectionOn = c.timeResolution;
    LammSolverSettings.RadialResolutionOn = c.radialResolution;
    InhomogeneousSolventOn = c.inhomogeneous;
    EXPECT_EQ(Draw().at(10),
              std::string("fitting files scan2.RA1 to scan1.RA1 (2 scans)") + c.tail);
  }
  DlsDataMode = true;
  EXPECT_EQ(Draw().at(10), "fitting file scan1.RA1");
}

TEST_F(FitResultDisplayTest, ProgressLineNamesTheOptimiser) {
  LoadTwoScans();
  FitControl.SimulationCount = 12;
  FitControl.OptimizerStep = 2;
  FitControl.EvaluationCount = 7;
  FitControl.AnnealTemperature = 0.5f;
  const std::pair<OptimizerChoice, const char*> cases[] = {
      {OptimizerChoice::Simplex, "s2, step #7     "},
      {OptimizerChoice::SimulatedAnnealing, "sim #12, SA step #2, step#7, T=0.500     "},
      {OptimizerChoice::LevenbergMarquardt, "sim #12, ML step #2, step #7     "}};
  for (const auto& [kind, text] : cases) {
    FitDriverSettings.OptimizerKind = kind;
    EXPECT_EQ(Draw().at(30), text);
  }
  // A fit the user stopped says so after its counts.
  FitDriverSettings.OptimizerKind = OptimizerChoice::Simplex;
  FitResultLines.StopNote = " - interrupted";
  EXPECT_EQ(Draw().at(30), "s2, step #7      - interrupted");
  FitResultLines.StopNote.clear();
}

TEST_F(FitResultDisplayTest, ModelLayouts) {
  ParameterVector[1] = 50000.0f;
  ParameterVector[2] = 100000.0f;
  ParameterVector[3] = 4.5f;
  ParameterVector[5] = 4.0f;
  ParameterVector[6] = 6.0f;
  ParameterVector[11] = 0.7f;
  ParameterVector[23] = 0.02f;
  struct Case {
    ModelKind kind;
    int y;
    const char* text;
  };
  const Case cases[] = {
      {ModelKind::MonomerDimer, 70, "M1 = 50000.000, M2 = 100000.000"},
      {ModelKind::MonomerDimer, 90, "s1 = 4.000, s2 = 6.000"},
      {ModelKind::MonomerDimer, 110, "c=0.700,lgK=4.500"},
      {ModelKind::ZoneIndependentSpecies, 150, "Lamella thickness = 0.020000  "},
      {ModelKind::ContinuousCS, 70, "ME regularization P = 0.95"},
      {ModelKind::ContinuousCS, 90, "frict ratio = 1.200000        "},
      {ModelKind::CSWithOneDiscrete, 90,
       "frict ratio = 1.200000         - [s1 = 0.000, M1 = 0.000]"},
  };
  for (const Case& c : cases) {
    ModelSelection.Kind = c.kind;
    const std::map<int, std::string> t = Draw();
    EXPECT_EQ(t.at(c.y), c.text) << static_cast<int>(c.kind) << " at " << c.y;
  }
  ModelSelection.Kind = ModelKind::LsGStar;
  const std::map<int, std::string> t = Draw();
  EXPECT_EQ(t.count(70) + t.count(90) + t.count(110), 0u);
}

// The hindered models state their hard-sphere description as linear
// coefficients; at 1 mg/ml these are the limiting slopes of hard spheres,
// ks = 6.55 phi/c and kd = (8 - 6.55) phi/c (Carnahan-Starling), in ml/g.
TEST_F(FitResultDisplayTest, HinderedModelsShowTheirHardSphereCoefficients) {
  const SolventConditionsRecord solvent = SolventConditions;
  const SpeciesEngineParametersRecord engine = SpeciesEngineParameters;
  SolventConditions.VBAR = 0.73f;
  SolventConditions.BufferDensity = 0.998f;
  SolventConditions.RELVISCOSITY = 1.0f;
  SolventConditions.BufferTemperature = 293.15f;
  DistributionSettings.StartingFrictionalRatio = 1.3f;
  SpeciesEngineParameters.LogKs = 1.5f;  // the volume correction factor
  SpeciesEngineParameters.LogKd = 0.5f;  // the Baxter temperature
  ModelSelection.Kind = ModelKind::HinderedCS;
  const double volume = 1.5 * std::pow(1.3, 3.0) * 0.73;  // ml/g
  std::string line = Draw().at(90);
  double ff0 = 0, k = 0, ks1 = 0, ks100 = 0, kd1 = 0, kd100 = 0;
  ASSERT_EQ(std::sscanf(line.c_str(),
                        "frict ratio = %lf, hard sphere vol.corr. %lf, ks(1mgml)=%lf, "
                        "ks(100)=%lf, kd(1mgml)=%lf, kd(100)=%lf (all ml/g)",
                        &ff0, &k, &ks1, &ks100, &kd1, &kd100),
            6)
      << line;
  EXPECT_NEAR(k, 1.5, 1e-9);
  EXPECT_NEAR(ks1, 6.55 * volume, 0.03 * 6.55 * volume);
  EXPECT_NEAR(kd1, 1.45 * volume, 0.1 * 1.45 * volume);
  EXPECT_LT(ks100, ks1);  // the factor flattens at high volume fraction

  StickyHardSpheres = true;
  line = Draw().at(90);
  StickyHardSpheres = false;
  EXPECT_EQ(line.rfind("frict ratio = 1.300000, sticky hard sphere vol.corr. 1.500, Baxter t=0.500 "
                       "(red.B2(0)=0.500), ks(1mgml)=",
                       0),
            0u)
      << line;

  // The single hindered species: slots 10 and 11, at its loading.
  ModelSelection.Kind = ModelKind::HinderedSingleSpecies;
  ParameterVector[5] = 4.0f;
  ParameterVector[1] = 6.0f;
  ParameterVector[9] = 20.0f;
  ParameterVector[10] = 1.5f;
  ParameterVector[11] = 0.5f;
  line = Draw().at(90);
  EXPECT_EQ(line.rfind("hard sphere vol.corr. 1.500, ks(1mgml)=", 0), 0u) << line;
  EXPECT_NE(line.find(", ks(max)="), std::string::npos) << line;
  EXPECT_NE(line.find(", kd(max)="), std::string::npos) << line;
  SolventConditions = solvent;
  SpeciesEngineParameters = engine;
}

TEST_F(FitResultDisplayTest, RegularizationLineNamesThePrior) {
  ModelSelection.Kind = ModelKind::ContinuousCS;
  const PriorSettingsRecord saved = PriorSettings;
  PriorSettings.PriorOnS = true;
  PriorSettings.PriorFileName = "/data/run7/prior.dat";
  EXPECT_EQ(Draw().at(70),
            "ME regularization P = 0.95, with prior probability /data/run7/prior.dat");
  DistributionSettings.RegularizationType.BothRegularizations = true;
  EXPECT_EQ(Draw().at(70),
            "ME(black) and TP(blue) regularization P = 0.95, with prior probability prior.dat");
  PriorSettings.PriorOnS = false;
  EXPECT_EQ(Draw().at(70), "ME(black) and TP(blue) regularization P = 0.95");
  PriorSettings = saved;
}

TEST_F(FitResultDisplayTest, BufferMismatchHidesTheFourthConcentration) {
  ModelParameters.ComponentOn = {0, 1, 0, 0, 1};
  ParameterVector[9] = 1.0f;
  ParameterVector[12] = 0.25f;
  BufferMismatchSettingsRecord& b = CorrectionOptions.BufferMismatch;
  b.On = true;
  b.BufferSignal = 0.05;
  b.BufferD = 12.0;
  b.BufferS = 0.2;
  b.BufferMb = 60.0;
  b.BufferSFitted = true;
  b.BufferSignalFitted = false;
  const std::map<int, std::string> t = Draw();
  EXPECT_EQ(t.at(110), "c = 1.000 | (first is total, next are fractions)");
  EXPECT_EQ(t.at(270), "buffer: 0.050, D=12.00, s=0.2000(fl), Mb=60.0");
}

TEST_F(FitResultDisplayTest, CorrectionItemsAreMarkedFloatingOrFixed) {
  FluorescenceCorrectionsRecord& f = CorrectionOptions.Fluorescence;
  f.ShadowOn = true;
  f.ShadowRadius = 0.015f;
  f.ShadowFitted = true;
  f.ConvolutionOn = true;
  f.ConvolutionWidth = 0.002f;
  CorrectionOptions.WienerSkewing.On = true;
  CorrectionOptions.WienerSkewing.Magnitude = 2e-4f;
  CorrectionOptions.WienerSkewing.SignalPerConcentration = 3.3f;
  const std::map<int, std::string> t = Draw();
  EXPECT_EQ(t.at(270),
            " - excit. cone = 0.0150 (floating) W-skew = 0.0002 (fix) - convolution 0.0020 (fix)");
  EXPECT_EQ(t.at(190),
            "Baseline = 0.000000   | Wiener skew with 2.000e-04 cm^2/(mg/ml) at 3.300 "
            "signal/(mg/ml)  ");
}

TEST_F(FitResultDisplayTest, TimeOffsetLineOnlyWhenItApplies) {
  ParameterVector[24] = -12.5f;
  EXPECT_EQ(Draw().count(210), 0u);
  ModelParameters.TimeOffsetFitted = true;
  EXPECT_EQ(Draw().at(210), "t0 for simulation is at -12.500000 sec");
  ModelParameters.TimeOffsetFitted = false;
  ModelSelection.Kind = ModelKind::NonidealMultipleSpecies;
  EXPECT_EQ(Draw().at(210).rfind("non-ideality with repulsive ks = ", 0), 0u);
}

TEST_F(FitResultDisplayTest, LivePlotsRefreshOnlyForANewBestBelowTheStart) {
  FitControl.StartRmsd = 0.05f;
  FitControl.BestRmsd = 0.03f;
  FitControl.CurrentRmsd = 0.03f;
  Draw();
  EXPECT_EQ(refreshes, 0);
  FitControl.CurrentRmsd = 0.02f;
  Draw();
  EXPECT_EQ(refreshes, 1);
  EXPECT_EQ(FitControl.BestRmsd, 0.02f);
  Draw();
  EXPECT_EQ(refreshes, 1);
}

TEST_F(FitResultDisplayTest, NothingIsDrawnBeforeTheWindowCanBeDrawnInto) {
  DrawingAllowed = false;
  FitControl.StartRmsd = FitControl.BestRmsd = 1.0f;
  FitControl.CurrentRmsd = 0.5f;
  EXPECT_TRUE(Draw().empty());
  EXPECT_EQ(refreshes, 0);
  DrawingAllowed = true;
  ExtrapolationStatusSuppressed = true;
  ModelSelection.Kind = ModelKind::ExtrapolateLsGStar;
  platform::RecordingCanvas canvas;
  ShowFitResultText(canvas);
  EXPECT_TRUE(canvas.Calls().empty());
}

// The printed block: the page's own places and the shorter forms.
TEST_F(FitResultDisplayTest, PrintedBlockHasItsOwnPlacesAndShorterForms) {
  LoadTwoScans();
  ModelSelection.Kind = ModelKind::NonInteractingSpecies;
  ModelParameters.ComponentOn = {0, 1, 1, 0, 1};
  ModelParameters.FirstComponentNonideal = true;
  for (int k = 1; k <= 12; ++k) ParameterVector[static_cast<std::size_t>(k)] = 1.5f * k;
  StampResultOfModelInForce();  // a Fit of this model completed
  FitControl.CurrentRmsd = 0.02f;
  FitControl.FitPointCount = 100.0f;
  FitControl.OptimizerStep = 3;
  FitControl.EvaluationCount = 41;
  FitDriverSettings.OptimizerKind = OptimizerChoice::LevenbergMarquardt;
  ScanDataSet.RadialResolution = 0.002f;
  ParameterVector[MeniscusSlot] = 5.9f;
  ParameterVector[BaselineSlot] = -0.004f;
  FluorescenceCorrectionsRecord& f = CorrectionOptions.Fluorescence;
  f.ShadowOn = f.ConvolutionOn = f.NonlinearDetectionOn = true;
  f.ShadowRadius = 0.015f;
  f.ConvolutionWidth = 0.002f;
  CorrectionOptions.BufferMismatch.On = true;
  CorrectionOptions.WienerSkewing.On = true;

  // A window wide enough that no line wraps: the places of the lines
  // themselves (wrapping: EveryLineIsDrawnWithinTheWindow).
  const MainPlotLayoutRecord layout = MainPlotLayout;
  MainPlotLayout.ClientWidth = 4000.0f;
  platform::RecordingCanvas page;
  PaintFitResultLines(page, 300, 100);
  MainPlotLayout = layout;
  std::map<int, std::pair<int, std::string>> t;  // by y: x and text
  for (const platform::DrawCall& call : page.CallsOf(platform::DrawKind::Text))
    t[call.points.at(0).y] = {call.points.at(0).x, call.text};
  ASSERT_EQ(t.size(), 12u);
  for (int y = 110; y <= 270; y += 20) EXPECT_EQ(t.at(y).first, 320) << y;
  for (int y = 290; y <= 330; y += 20) EXPECT_EQ(t.at(y).first, 310) << y;
  // No radial resolution, always the simplex's progress form.
  EXPECT_EQ(t.at(110).second, "fitting files scan2.RA1 to scan1.RA1");
  EXPECT_EQ(t.at(130).second, "s3, step #41     ");
  EXPECT_EQ(t.at(150).second, "rmsd=0.020000 (n=100,SSR=0.040000)");
  // No non-ideality forms, and the fourth concentration is kept.
  EXPECT_EQ(t.at(170).second, "M = 1.500 | 3.000 | 6.000 | ");
  EXPECT_EQ(t.at(190).second, "s = 7.500 | 9.000 | 12.000 | ");
  EXPECT_EQ(t.at(210).second,
            "c = 13.500 | 15.000 | 18.000 | (first is total, next are fractions)");
  EXPECT_EQ(t.at(230).second, "Meniscus = 5.900000  ");
  EXPECT_EQ(t.at(270).second, "fitting 6.1000 - 6.9000");
  // The baseline without the Wiener text; the vbar line.
  EXPECT_EQ(t.at(290).second, "Baseline = -0.004000  ");
  EXPECT_EQ(t.at(310).second.rfind("vbar = ", 0), 0u);
  const std::string& items = t.at(330).second;
  EXPECT_EQ(items.rfind("buffer: ", 0), 0u) << items;
  EXPECT_NE(items.find(" - excit. cone 0.0150 (fix)"), std::string::npos) << items;
  EXPECT_NE(items.find(" - convolution = 0.0020 (fix)"), std::string::npos) << items;
  EXPECT_EQ(items.find("[showing"), std::string::npos) << items;

  // Other models print the prefix alone on their first model line; the
  // multi-species non-ideal model and a window not drawn into print nothing.
  // The discrete Fit's rmsd and steps are no result of another model.
  ModelSelection.Kind = ModelKind::ContinuousCS;
  const auto lines = FitResultPrintLines();
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], NoResultInForceLine);
  EXPECT_EQ(lines[3], "M = ");
  EXPECT_EQ(lines[4], "");
  ModelSelection.Kind = ModelKind::NonidealMultipleSpecies;
  page.Clear();
  PaintFitResultLines(page, 300, 100);
  EXPECT_TRUE(page.CallsOf(platform::DrawKind::Text).empty());
  ModelSelection.Kind = ModelKind::NonInteractingSpecies;
  DrawingAllowed = false;
  PaintFitResultLines(page, 300, 100);
  EXPECT_TRUE(page.CallsOf(platform::DrawKind::Text).empty());
}

}  // namespace
