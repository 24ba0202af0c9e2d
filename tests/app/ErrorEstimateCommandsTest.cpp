// Error estimates: the F-statistics intervals of s and M of a discrete fit
// on synthetic data, their refusal for models whose slots 5 and 1 are no s
// and M of a species, an interrupted projection that gives the analysis
// back whole, an s-M map that does the same, the count of fit points and the critical rmsd, and the
// Monte Carlo commands' dialogue, which always frees the replicas.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "app/ProgramStartLinks.h"
#include "app/run/RunFitCommands.h"
#include "app/statistics/ErrorEstimateCommands.h"
#include "app/window/MainWindow.h"
#include "state/ComputationAbort.h"
#include "state/MonteCarloLinks.h"
#include "models/ErrorProjections.h"
#include "models/FitDriver.h"
#include "models/FitOutcomeChecks.h"
#include "models/FloatingItems.h"
#include "models/ModelsTestSupport.h"
#include "models/NelderMead.h"
#include "models/TempParameterFile.h"
#include "data/DataSetLinks.h"
#include "models/ParameterPacking.h"
#include "models/SimulateModel.h"
#include "state/ParameterVector.h"
#include "numerics/RandomNumbers.h"
#include "numerics/Statistics.h"

namespace {

constexpr int kEstimateScans = 8;
constexpr float kEstimateRpm = 50000.0f;

// Every value a floated setting may hold, in its owner's precision: two
// lists are equal only when every value is the same.
std::vector<double> FloatingSettingsOf(const FloatingSettingValues& v) {
  return {v.Vbar,
          v.VbarRho,
          v.ApparentVbar,
          v.ShadowRadius,
          v.WienerMagnitude,
          v.ExponentialDriftRate,
          v.LimitingSignal,
          v.LinearDrift,
          v.ConvolutionWidth,
          v.MagnificationGradient,
          v.NonlinearExponent,
          v.DepletionS,
          v.DepletionD,
          v.DepletionAmplitude,
          v.DepletionLogKs,
          v.BufferSignal,
          v.BufferD,
          v.BufferMb,
          v.BufferS,
          v.MeniscusDifference,
          v.ConcentrationRatio,
          v.ReferenceD,
          v.ReferenceMb,
          v.ReferenceS};
}

class ErrorEstimateCommandsTest : public ModelsTest {
 protected:
  void SetUp() override {
    ModelsTest::SetUp();
    ResetMonteCarloLinks();
    WireAsTheProgramStartDoes(window);
  }
  void TearDown() override {
    ContourRefit = SimplexWithRestarts;
    ResetMonteCarloLinks();
    ModelsTest::TearDown();
  }
  // One species of 4 S and 50 kDa in eight scans with seeded noise of 0.01;
  // s and M float, the loading is solved linearly.
  void MakeFit() {
    SeedClockRandomGenerators(5);
    SetUpVelocityFitCell(kEstimateScans, 0.005, 1500.0, kEstimateRpm);
    ModelParametersRecord& m = ModelParameters;
    m.ComponentOn = {0, 1, 0, 0, 0};
    m.SedCoefficient[1] = 4.0f;
    m.MassOrD[1] = 50000.0f;
    m.Concentration[1] = 1.0f;
    DeriveFitModeFlags();
    PackParameterVector();
    SimulateModel(nullptr);
    DataFromModelWithNoise(77, 0.01f);
    m.ConcentrationFitted[1] = 1;
    m.MassOrDFitted[1] = 1;
    DeriveFitModeFlags();
    PackParameterVector();
    FitControl.CurrentRmsd = SimplexWithRestarts(nullptr);
    StampResultOfModelInForce();  // as a completed Fit does
  }
  // MakeFit's analysis with the magnification gradient floating from
  // 1.0024, saved into the scratch folder by every refit.
  FluorescenceCorrectionsRecord& MakeFitFloatingTheGradient() {
    MakeFit();
    DataFileLocation.TempParameterFilePath = scratch.File("~tmppars");
    FluorescenceCorrectionsRecord& fl = CorrectionOptions.Fluorescence;
    fl.MagnificationGradientOn = true;
    fl.MagnificationGradientFitted = true;
    fl.MagnificationGradient = 1.0024f;
    return fl;
  }
  // The real refit, which records the gradient each refit left; with
  // keyAt > 0 the key Esc arrives as that refit starts.
  void WatchRefits(int keyAt, std::vector<float>& trialGradients) {
    ContourRefit = [this, keyAt, &trialGradients, refits = 0](platform::WindowHandle w) mutable {
      if (++refits == keyAt) backend().QueueKeyPress(window.Handle(), 27, 27);
      const float rmsd = SimplexWithRestarts(w);
      trialGradients.push_back(CorrectionOptions.Fluorescence.MagnificationGradient);
      return rmsd;
    };
  }
  MainWindow window{"w"};
};

TEST_F(ErrorEstimateCommandsTest, FitPointsAndCriticalRmsdFollowTheFDistribution) {
  LoadTestScans({{6.0, 7.0, 0.005, 1000.0, nullptr, 0}});
  ScanDataSet.ScanFirstFitIndex[1] = 10;
  ScanDataSet.ScanLastFitIndex[1] = 109;
  EXPECT_EQ(FitPointCount(), 100);
  const float critical = CriticalRmsd(0.683f, 100, 0.01f);
  const double f = critical * critical / 1e-4 * 99.0 / 100.0;
  // F(99, 100) at 68.3 %: the probability of exceeding it is 31.7 %.
  EXPECT_NEAR(FProbability(f, 99.0, 100.0), 1.0 - 0.683, 1e-3);
  EXPECT_FLOAT_EQ(CriticalRmsd(0.683f, 1, 0.01f), 0.0f);
}

// The intervals of s and of M at 68.3 % confidence contain the true 4 S
// and 50 kDa, and the vector is back at the fit afterwards.
TEST_F(ErrorEstimateCommandsTest, ErrorsOfSAndMBracketTheTruth) {
  const struct {
    int id;
    const char* step;
    const char* format;
    int slot;
    float truth, width;
  } cases[] = {{285, "0.02", "s = %f [%f, %f]", 5, 4.0f, 0.5f},
               {286, "1000", "M = %f [%f, %f]", 1, 50000.0f, 20000.0f}};
  for (const auto& c : cases) {
    MakeFit();
    ASSERT_GT(FitControl.CurrentRmsd, 0.0f);
    const float fitted = ParameterVector[c.slot];
    backend().ClearLog();
    backend().ScriptEntry(std::string("0.683"));
    backend().ScriptEntry(std::string(c.step));
    backend().ScriptBoxAnswer(platform::BoxAnswer::Yes);
    window.OnCommand(c.id);
    const std::string head = std::string(c.format).substr(0, 4);
    const auto lines = LogLinesWith(head);
    ASSERT_EQ(lines.size(), 1u) << c.id;
    const std::size_t at = lines[0].find(head);
    float value = 0, lower = 0, upper = 0;
    ASSERT_EQ(std::sscanf(lines[0].c_str() + at, c.format, &value, &lower, &upper), 3) << lines[0];
    EXPECT_LT(lower, c.truth) << lines[0];
    EXPECT_GT(upper, c.truth) << lines[0];
    EXPECT_LT(upper - lower, c.width) << lines[0];
    EXPECT_EQ(ParameterVector[c.slot], fitted) << c.id;
  }
}

// A refit none of whose points had a model is no rmsd: the projection's box
// names the held value where a side had none instead of a limit, and the
// map's box counts the points without a model, the first of them named,
// and says the file has no row for them.
TEST_F(ErrorEstimateCommandsTest, RefitsWithoutAModelAreSaidInTheCommandsWords) {
  MakeFit();
  const float s0 = ParameterVector[5];
  // 1 + ((s - s0)/0.5)^2 by s alone (the critical level about 0.06 S from
  // s0), with no model 0.03 S or more below s0.
  ContourRefit = [s0](platform::WindowHandle) {
    const float u = (ParameterVector[5] - s0) / 0.5f;
    return ParameterVector[5] < s0 - 0.03f ? FailedEvaluationValue : 1.0f + u * u;
  };
  FitControl.CurrentRmsd = 1.0f;
  backend().ClearLog();
  backend().ScriptEntry(std::string("0.683"));
  backend().ScriptEntry(std::string("0.01"));
  backend().ScriptBoxAnswer(platform::BoxAnswer::Yes);
  window.OnCommand(285);
  const auto projection = LogLinesWith("critical rmsd");
  ASSERT_EQ(projection.size(), 1u);
  EXPECT_NE(projection[0].find("[no model at "), std::string::npos) << projection[0];
  EXPECT_NE(projection[0].find("every point of the refit at that held value failed"),
            std::string::npos)
      << projection[0];

  // M held at 40, 50 and 60 kDa with s at 4: none at 60 kDa has a model.
  ContourRefit = [](platform::WindowHandle) {
    return ParameterVector[1] > 55000.0f ? FailedEvaluationValue : 0.01f;
  };
  const std::string path = scratch.File("contour.dat");
  backend().ClearLog();
  for (const char* entry : {"4.0", "4.0", "0.1", "40000", "60000", "10000", "0", "4.0", "40000"})
    backend().ScriptEntry(std::string(entry));
  backend().ScriptFileDialog(std::vector<std::string>{path});
  window.OnCommand(241);
  const auto map = LogLinesWith("had no model");
  ASSERT_EQ(map.size(), 1u);
  EXPECT_NE(map[0].find("1 point of the map had no model"), std::string::npos) << map[0];
  EXPECT_NE(map[0].find("(4, 60000)"), std::string::npos) << map[0];
  EXPECT_NE(map[0].find("The file has no row for it."), std::string::npos) << map[0];
}

// The projections step slot 5 (or 1) as s (or M) of species 1 and the s-M
// map steps both; in a distribution those slots are the grid limits, in
// the Stokes-radius and cumulant models radii and cumulants, in the
// association and non-ideal models values the engines derive others from.
// Such a model gets one box naming the models served, and nothing changes,
// bit for bit.
TEST_F(ErrorEstimateCommandsTest, ModelsWithoutSAndMOfASpeciesAreRefusedUntouched) {
  const ModelKind refused[] = {
      ModelKind::ContinuousCS,          ModelKind::ContinuousCM,     ModelKind::LsGStar,
      ModelKind::DiscreteStokesRadii,   ModelKind::CumulantAnalysis, ModelKind::MonomerDimer,
      ModelKind::NonidealSingleSpecies, ModelKind::ReactingABC};
  const struct {
    int id;
    const char* served;
  } commands[] = {{285, "box [calculate error in s]"},
                  {286, "box [calculate error in M]"},
                  {241, "box [s and M Contour]"}};
  for (const ModelKind kind : refused) {
    for (const auto& c : commands) {
      LoadTestScans({{6.0, 7.0, 0.005, 1000.0, nullptr, 0}});
      SelectModelKind(kind);
      PackParameterVector();
      for (int slot = 1; slot <= 12; ++slot) {
        ParameterVector[slot] = 1.5f + 0.25f * static_cast<float>(slot);
        ParameterFitted[slot] = slot % 2;
      }
      const auto values = ParameterVector;
      const auto flags = ParameterFitted;
      backend().ClearLog();
      // Were a dialogue to start, it would be cancelled at its first entry.
      backend().ScriptEntry(std::nullopt);
      window.OnCommand(c.id);
      const auto boxes = LogLinesWith(c.served);
      ASSERT_EQ(boxes.size(), 1u) << static_cast<int>(kind) << " " << c.id;
      EXPECT_NE(boxes[0].find("serve"), std::string::npos) << boxes[0];
      EXPECT_NE(boxes[0].find("discrete species models"), std::string::npos) << boxes[0];
      EXPECT_TRUE(LogLinesWith("entry [").empty()) << static_cast<int>(kind) << " " << c.id;
      EXPECT_EQ(std::memcmp(values.data(), ParameterVector.data(), sizeof values), 0)
          << static_cast<int>(kind) << " " << c.id;
      EXPECT_TRUE(flags == ParameterFitted) << static_cast<int>(kind) << " " << c.id;
    }
  }
  // The models served ask their dialogue.
  for (const ModelKind kind : {ModelKind::NonInteractingSpecies, ModelKind::Geometry282Species}) {
    LoadTestScans({{6.0, 7.0, 0.005, 1000.0, nullptr, 0}});
    SelectModelKind(kind);
    PackParameterVector();
    StampResultOfModelInForce();  // as a completed Fit leaves it
    backend().ClearLog();
    backend().ScriptEntry(std::nullopt);
    window.OnCommand(285);
    EXPECT_EQ(LogLinesWith("entry [calculate error in s] confidence level").size(), 1u)
        << static_cast<int>(kind);
  }
}

// A key pressed while the projection refits ends it: every slot and fit
// flag is back as before, the box says it was interrupted, and the model
// on screen is that of the values given back, not of the last trial.
TEST_F(ErrorEstimateCommandsTest, InterruptedProjectionGivesTheAnalysisBackWhole) {
  MakeFit();
  ModelParameters.SedCoefficientFitted[1] = 1;
  PackParameterVector();
  const auto values = ParameterVector;
  const auto flags = ParameterFitted;
  ASSERT_EQ(flags[5], 1);
  int refits = 0;
  ContourRefit = [this, &refits](platform::WindowHandle w) {
    // The key arrives during the third refit, when s is held at a trial.
    if (++refits == 3) backend().QueueKeyPress(window.Handle(), 27, 27);
    return SimplexWithRestarts(w);
  };
  backend().ScriptEntry(std::string("0.683"));
  backend().ScriptEntry(std::string("0.02"));
  backend().ScriptBoxAnswer(platform::BoxAnswer::Yes);
  window.OnCommand(285);
  ContourRefit = SimplexWithRestarts;
  // The refit the key cut short is no point of the projection: it ends
  // there, as a map does, instead of reading that refit's rmsd.
  EXPECT_EQ(refits, 3);
  const auto boxes = LogLinesWith("interrupted");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("box [calculate error in s] (information) s = "), std::string::npos)
      << boxes[0];
  EXPECT_TRUE(LogLinesWith("critical rmsd").empty());
  EXPECT_EQ(std::memcmp(values.data(), ParameterVector.data(), sizeof values), 0);
  EXPECT_TRUE(flags == ParameterFitted);
  EXPECT_EQ(ModelParameters.SedCoefficientFitted[1], 1);
  EXPECT_FALSE(FitControl.FitAbort);
  // The model shown is the one these values give.
  std::vector<float> shown;
  for (int j = 1; j <= ScanDataSet.NFILES; ++j)
    shown.insert(shown.end(), ScanDataSet.ScanModel[j].data() + 1,
                 ScanDataSet.ScanModel[j].data() + 1 + ScanDataSet.ScanPointCount[j]);
  SimulateModel(nullptr);
  std::vector<float> again;
  for (int j = 1; j <= ScanDataSet.NFILES; ++j)
    again.insert(again.end(), ScanDataSet.ScanModel[j].data() + 1,
                 ScanDataSet.ScanModel[j].data() + 1 + ScanDataSet.ScanPointCount[j]);
  EXPECT_TRUE(shown == again);
}

// A projection and a map that a stop ended say who stopped them: the
// user's key, "interrupted"; a failure that stopped a refit (one that sets
// the stop as a refused set-up does), that the failure shown before ended
// it. Either was called an interruption by the key press.
TEST_F(ErrorEstimateCommandsTest, AStopIsCalledAnInterruptionOnlyWhereTheUserMadeIt) {
  const struct {
    const char* name;
    int command;
    bool key;  // the user's key, else a failure, during the second refit
  } rows[] = {{"projection, key", 285, true},
              {"projection, failure", 285, false},
              {"map, key", 241, true},
              {"map, failure", 241, false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    MakeFit();
    ModelParameters.SedCoefficientFitted[1] = 1;
    PackParameterVector();
    ContourRefit = [this, key = row.key, refits = 0](platform::WindowHandle w) mutable {
      if (++refits == 2) {
        if (key)
          backend().QueueKeyPress(window.Handle(), 27, 27);
        else
          ComputationAbort = true;
      }
      return SimplexWithRestarts(w);
    };
    backend().ClearLog();
    if (row.command == 285) {
      backend().ScriptEntry(std::string("0.683"));
      backend().ScriptEntry(std::string("0.02"));
      backend().ScriptBoxAnswer(platform::BoxAnswer::Yes);
    } else {
      for (const char* entry : {"3.9", "4.2", "0.1", "52000", "52000", "1000", "0", "3.9", "52000"})
        backend().ScriptEntry(std::string(entry));
      backend().ScriptFileDialog(std::vector<std::string>{scratch.File("contour.dat")});
    }
    window.OnCommand(row.command);
    ContourRefit = SimplexWithRestarts;
    EXPECT_EQ(LogLinesWith("interrupted").size(), row.key ? 1u : 0u);
    EXPECT_EQ(LogLinesWith("key press").empty(), !row.key || row.command == 285);
    EXPECT_EQ(LogLinesWith(kEndedByTheFailureSaid).size(), row.key ? 0u : 1u);
    // Spent: no stop is left for the next command.
    EXPECT_FALSE(ComputationAbort);
    EXPECT_FALSE(FitControl.FitAbort);
  }
}

// However a projection ends, it gives back what its refits moved: the
// floated settings of the corrections beside the vector (here the
// magnification gradient, in its owner's bits) and the saved analysis that
// the next load offers back, which the refits wrote with their trials.
TEST_F(ErrorEstimateCommandsTest, ProjectionGivesBackTheFloatedSettingsAndTheSavedAnalysis) {
  for (const bool interrupted : {false, true}) {
    SCOPED_TRACE(interrupted ? "interrupted" : "normal end");
    FluorescenceCorrectionsRecord& fl = MakeFitFloatingTheGradient();
    // The loading solved for that gradient.
    RunModelCommand(window);
    const auto values = ParameterVector;
    std::vector<float> trialGradients;
    WatchRefits(interrupted ? 3 : 0, trialGradients);
    backend().ClearLog();
    backend().ScriptEntry(std::string("0.683"));
    backend().ScriptEntry(std::string("0.05"));
    backend().ScriptBoxAnswer(platform::BoxAnswer::Yes);
    window.OnCommand(285);
    ContourRefit = SimplexWithRestarts;
    ASSERT_EQ(LogLinesWith(interrupted ? "interrupted" : "critical rmsd").size(), 1u);
    // The refits did float it.
    ASSERT_FALSE(trialGradients.empty());
    EXPECT_NE(trialGradients.back(), 1.0024f);
    EXPECT_EQ(fl.MagnificationGradient, 1.0024f);
    EXPECT_EQ(ParameterVector[5], values[5]);
    // The saved analysis is the one given back: saving it again writes the
    // same file.
    const std::string saved = ReadWholeFile(DataFileLocation.TempParameterFilePath);
    TmpSaveBestParams(nullptr, false);
    EXPECT_EQ(saved, ReadWholeFile(DataFileLocation.TempParameterFilePath));
    CorrectionOptions.Fluorescence = FluorescenceCorrectionsRecord{};
    DataFileLocation.TempParameterFilePath.clear();
  }
}

// An s-M map refits at every grid point as a projection does, and gives
// back the same whole analysis however it ends: every slot and fit flag
// (the map unflags the s and M it holds), the floated settings of the
// corrections and the saved analysis, which the refits wrote with their
// trials. The box of an interrupted map says what its file holds: the grid
// points refitted before the key, never the key's unsettled refit nor the
// points left.
TEST_F(ErrorEstimateCommandsTest, ContourMapGivesBackTheAnalysisItStartedFrom) {
  for (const bool interrupted : {false, true}) {
    SCOPED_TRACE(interrupted ? "interrupted" : "normal end");
    MakeFitFloatingTheGradient();
    ModelParameters.SedCoefficientFitted[1] = 1;
    PackParameterVector();
    RunModelCommand(window);
    TmpSaveBestParams(nullptr, false);
    const std::string analysis = ReadWholeFile(DataFileLocation.TempParameterFilePath);
    const auto values = ParameterVector;
    const auto flags = ParameterFitted;
    const auto settings = FloatingSettingsOf(SaveFloatingSettings());
    ASSERT_EQ(flags[5], 1);
    ASSERT_EQ(flags[1], 1);
    std::vector<float> trialGradients;
    // The key arrives as the second grid point's refit starts.
    WatchRefits(interrupted ? 2 : 0, trialGradients);
    const std::string path = scratch.File("contour.dat");
    backend().ClearLog();
    // s from 3.9 to 4.1 (interrupted: 4.2) in steps of 0.1, M held at 52 kDa.
    for (const char* entry :
         {"3.9", interrupted ? "4.2" : "4.0", "0.1", "52000", "52000", "1000", "0", "3.9", "52000"})
      backend().ScriptEntry(std::string(entry));
    backend().ScriptFileDialog(std::vector<std::string>{path});
    window.OnCommand(241);
    ContourRefit = SimplexWithRestarts;
    // The refits did float the gradient and step the held slots.
    ASSERT_FALSE(trialGradients.empty());
    EXPECT_NE(trialGradients.back(), 1.0024f);
    EXPECT_EQ(std::memcmp(values.data(), ParameterVector.data(), sizeof values), 0);
    EXPECT_TRUE(flags == ParameterFitted);
    EXPECT_EQ(ModelParameters.SedCoefficientFitted[1], 1);
    EXPECT_EQ(ModelParameters.MassOrDFitted[1], 1);
    EXPECT_TRUE(settings == FloatingSettingsOf(SaveFloatingSettings()));
    EXPECT_EQ(ReadWholeFile(DataFileLocation.TempParameterFilePath), analysis);
    EXPECT_FALSE(FitControl.FitAbort);
    const auto boxes = LogLinesWith("interrupted");
    const std::string table = ReadWholeFile(path);
    if (interrupted) {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_NE(boxes[0].find("box [s and M Contour]"), std::string::npos) << boxes[0];
      EXPECT_NE(boxes[0].find("grid points evaluated before the key press"), std::string::npos)
          << boxes[0];
      EXPECT_NE(boxes[0].find("floated correction setting and fit flag is back"), std::string::npos)
          << boxes[0];
      // The first point only: the second refit was cut short.
      EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 1) << table;
      EXPECT_EQ(table.find("-1.0"), std::string::npos) << table;
    } else {
      EXPECT_TRUE(boxes.empty());
      EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 2) << table;
    }
    CorrectionOptions.Fluorescence = FluorescenceCorrectionsRecord{};
    DataFileLocation.TempParameterFilePath.clear();
  }
}

// Where s enters no model (the buoyant molar mass model; any model of
// equilibrium or light-scattering data, where s counts at most through M
// or D, which the refits adjust), "Error in s" is refused with the reason
// before it asks anything; "Error in M" still serves a discrete model there.
TEST_F(ErrorEstimateCommandsTest, ErrorInSIsRefusedWhereSEntersNoModel) {
  const struct {
    const char* name;
    ModelKind kind;
    bool equilibrium, dls;
    const char* reason;
  } cases[] = {
      {"buoyant molar mass", ModelKind::BuoyantMassEquilibrium, true, false, "buoyant molar mass"},
      {"discrete, equilibrium data", ModelKind::NonInteractingSpecies, true, false,
       "sedimentation equilibrium"},
      {"discrete, light-scattering data", ModelKind::NonInteractingSpecies, false, true,
       "light-scattering"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoadTestScans({{6.0, 7.0, 0.005, 1000.0, nullptr, 0}});
    SelectModelKind(c.kind);
    ScanDataSet.EquilibriumDataMode = c.equilibrium;
    DlsDataMode = c.dls;
    PackParameterVector();
    const auto values = ParameterVector;
    const auto flags = ParameterFitted;
    backend().ClearLog();
    backend().ScriptEntry(std::nullopt);
    window.OnCommand(285);
    const auto boxes = LogLinesWith("box [calculate error in s]");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(c.reason), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find("Nothing was changed"), std::string::npos) << boxes[0];
    EXPECT_TRUE(LogLinesWith("entry [").empty());
    EXPECT_EQ(std::memcmp(values.data(), ParameterVector.data(), sizeof values), 0);
    EXPECT_TRUE(flags == ParameterFitted);
    // The projection itself refuses as well.
    std::optional<float> lower, upper;
    EXPECT_EQ(ErrorProjectionS(nullptr, 0.1f, 1.0f, lower, upper), ProjectionResult::Refused);
    StampResultOfModelInForce();
    backend().ClearLog();
    backend().ScriptEntry(std::nullopt);
    window.OnCommand(286);
    EXPECT_EQ(LogLinesWith("entry [calculate error in M] confidence level").size(), 1u);
    ScanDataSet.EquilibriumDataMode = false;
    DlsDataMode = false;
  }
}

// A side whose limit the search does not reach reads "not found", not a
// limit of 0: on a flat rmsd surface neither side is found.
TEST_F(ErrorEstimateCommandsTest, ALimitNotFoundSaysSo) {
  LoadTestScans({{6.0, 7.0, 0.005, 1000.0, nullptr, 0}});
  ScanDataSet.ScanFirstFitIndex[1] = 10;
  ScanDataSet.ScanLastFitIndex[1] = 109;
  SelectModelKind(ModelKind::NonInteractingSpecies);
  ModelParameters.SedCoefficient[1] = 4.0f;
  PackParameterVector();
  FitControl.CurrentRmsd = 0.01f;
  StampResultOfModelInForce();
  ContourRefit = [](platform::WindowHandle) { return 0.001f; };
  backend().ScriptEntry(std::string("0.683"));
  backend().ScriptEntry(std::string("0.1"));
  backend().ScriptBoxAnswer(platform::BoxAnswer::Yes);
  window.OnCommand(285);
  ContourRefit = SimplexWithRestarts;
  EXPECT_EQ(LogLinesWith("s = 4.000 [not found, not found] S").size(), 1u);
  EXPECT_TRUE(LogLinesWith("0.000]").empty());
}

// The two projections as the "Statistics" menu sends them: F1 on their
// items shows where help is found and asks nothing; chosen, each asks its
// own dialogue.
TEST_F(ErrorEstimateCommandsTest, ErrorsOfSAndMAreStartedFromTheStatisticsMenu) {
  LoadTestScans({{6.0, 7.0, 0.005, 1000.0, nullptr, 0}});
  const struct {
    int id;
    const char* entry;
  } cases[] = {{285, "entry [calculate error in s] confidence level"},
               {286, "entry [calculate error in M] confidence level"}};
  StampResultOfModelInForce();  // as a completed Fit leaves it
  for (const auto& c : cases) {
    backend().ClearLog();
    backend().ScriptBoxAnswer(platform::BoxAnswer::No);  // no on-line help
    window.OnMenuKey(platform::key::F1, c.id);
    EXPECT_EQ(LogLinesWith("box [HELP]").size(), 1u) << c.id;
    EXPECT_TRUE(LogLinesWith("entry [").empty()) << c.id;
    EXPECT_FALSE(window.MenuHelpMode);
    backend().ScriptEntry(std::nullopt);  // cancelled at once
    window.OnCommand(c.id);
    EXPECT_EQ(LogLinesWith(c.entry).size(), 1u) << c.id;
  }
}

TEST_F(ErrorEstimateCommandsTest, TooFewFitPointsAreRefused) {
  LoadTestScans({{6.0, 7.0, 0.005, 1000.0, nullptr, 0}});
  ScanDataSet.ScanFirstFitIndex[1] = 10;
  ScanDataSet.ScanLastFitIndex[1] = 10;
  StampResultOfModelInForce();
  backend().ScriptEntry(std::string("0.683"));
  backend().ScriptEntry(std::string("0.01"));
  backend().ScriptBoxAnswer(platform::BoxAnswer::Yes);
  CmErrorInS(window);
  EXPECT_EQ(LogLinesWith("too few data points").size(), 1u);
  EXPECT_TRUE(LogLinesWith("s = ").empty());
}

// The replicas are freed however the dialogue ends: after the confidence
// loop, and after a cancel at the repeated integration limits.
TEST_F(ErrorEstimateCommandsTest, MonteCarloAlwaysFinishes) {
  LoadTestScans({{6.0, 7.0, 0.005, 1000.0, nullptr, 0}});
  SelectModelKind(ModelKind::ContinuousCS);
  int runs = 0, limits = 0, finishes = 0;
  auto& l = MonteCarloLinks;
  l.Installed = true;
  l.MonteCarloDistributions = [&](const void*, int n, float p, const std::string&, bool) {
    EXPECT_EQ(n, 50);
    EXPECT_FLOAT_EQ(p, 0.68f);
    ++runs;
    return true;
  };
  l.RunMonteCarloSw = [&](const void*, int, float, float, float, const std::string&, bool) {
    ++runs;
    return true;
  };
  l.MonteCarloLimits = [&](float) { ++limits; };
  l.MonteCarloFinish = [&](const void*) { ++finishes; };

  backend().ScriptBoxAnswer(platform::BoxAnswer::Yes);  // continue
  backend().ScriptEntry(std::string("50.7"));
  backend().ScriptEntry(std::string("0.68"));
  backend().ScriptFileDialog(std::vector<std::string>{scratch.File("mc.dat")});
  backend().ScriptBoxAnswer(platform::BoxAnswer::No);  // not every replica
  backend().ScriptEntry(std::string("0.95"));          // a new level
  backend().ScriptEntry(std::nullopt);                 // done
  CmMonteCarloForDistributions(window);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(limits, 1);
  EXPECT_EQ(finishes, 1);
  EXPECT_FALSE(MonteCarloSwMode);

  backend().ScriptBoxAnswer(platform::BoxAnswer::Yes);  // continue
  for (const char* v : {"50", "0.68", "1", "10"}) backend().ScriptEntry(std::string(v));
  backend().ScriptFileDialog(std::vector<std::string>{scratch.File("mc.dat")});
  backend().ScriptBoxAnswer(platform::BoxAnswer::No);
  backend().ScriptBoxAnswer(platform::BoxAnswer::Yes);  // other limits
  backend().ScriptEntry(std::nullopt);                  // cancelled at smin
  CmMonteCarloForIntegratedSw(window);
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(finishes, 2);
  EXPECT_TRUE(MonteCarloSwMode);
}

TEST_F(ErrorEstimateCommandsTest, MonteCarloWithoutItsAnalysisSaysSoAndAsksNothing) {
  // A program whose start left the Monte Carlo analysis out.
  ResetMonteCarloLinks();
  LoadTestScans({{6.0, 7.0, 0.005, 1000.0, nullptr, 0}});
  SelectModelKind(ModelKind::ContinuousCS);
  CmMonteCarloForDistributions(window);
  EXPECT_EQ(LogLinesWith("not available").size(), 1u);
  EXPECT_TRUE(LogLinesWith("continue?").empty());
  // A discrete model asks nothing at all.
  SelectModelKind(ModelKind::NonInteractingSpecies);
  CmMonteCarloForDistributions(window);
  EXPECT_EQ(LogLinesWith("not available").size(), 1u);
}

}  // namespace
