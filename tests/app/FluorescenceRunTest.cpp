// The fluorescence detection corrections switched on by their menu commands
// reach the curves that Run computes, and a Fit that floats one finds the
// value the data were made with; the signal depletion, which no simulation
// applies, a fit holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "app/ProgramStartLinks.h"
#include "app/support/CommandTable.h"
#include "app/window/MainWindow.h"
#include "distributions/ContiRunFixture.h"
#include "distributions/SyntheticVelocityData.h"
#include "models/FitOutcomeChecks.h"
#include "models/ModelErrorMeasure.h"
#include "models/ParameterPacking.h"
#include "models/TempParameterFile.h"
#include "state/FitOutcome.h"

namespace {

namespace sv = synthetic_velocity;

constexpr int kRun = 213, kFit = 215;
constexpr int kShadow = 914, kDrift = 910, kGradient = 907, kConvolution = 912, kFloTools = 915;
constexpr float kCellMeniscus = 5.8f, kCellBottom = 7.2f;
constexpr double kNoise = 0.005;

using Curves = std::vector<std::vector<float>>;  // [scan - 1][point - 1]

// Radius of a point and time of a scan of the loaded set, both zero-based as
// the curves are.
float PointRadius(std::size_t point) {
  return ScanDataSet.ScanRadius[1][static_cast<int>(point) + 1];
}
double ScanTimeAt(std::size_t scan) {
  return ScanDataSet.ScanHeaders[static_cast<int>(scan) + 1].Time;
}

class FluorescenceRunTest : public ContiRunTest {
 protected:
  void SetUp() override {
    ContiRunTest::SetUp();
    WireAsTheProgramStartDoes(window);
    CorrectionOptions.Fluorescence = FluorescenceCorrectionsRecord{};
    ScanReaderOptions.FluorescenceData = true;
    savedRepaint_ = RepaintMainWindow;
    RepaintMainWindow = [](platform::WindowHandle) {};
    LoadOneSpecies();
  }
  void TearDown() override {
    CorrectionOptions.Fluorescence = FluorescenceCorrectionsRecord{};
    ScanReaderOptions.FluorescenceData = false;
    RepaintMainWindow = savedRepaint_;
    ContiRunTest::TearDown();
  }

  // One species of 5 S (D 6e-7 cm^2/s, loading 0.8) in four scans from 1500 s
  // to 4200 s, at radii 5.9 to 7.1 cm in a cell from 5.8 to 7.2 cm.
  void LoadOneSpecies() {
    sv::Experiment e;
    e.Scans = 4;
    e.Points = 121;
    e.RadialStep = 0.01;
    e.FirstTime = 1500.0;
    e.Interval = 900.0;
    e.NoiseSd = 0.0;
    e.TIScale = e.RIScale = 0.0;
    LoadExperiment(e, sv::MakeData(e, {{5.0, 6e-7, 0.8}}));
    ModelSelection.Kind = ModelKind::NonInteractingSpecies;
    FitControl.MassInsteadOfD = false;
    auto& mp = ModelParameters;
    mp.ComponentOn = {0, 1, 0, 0, 0};
    mp.Concentration = {0, 0.8f, 0, 0, 0};
    mp.SedCoefficient = {0, 5.0f, 0, 0, 0};
    mp.MassOrD = {0, 6.0f, 0, 0, 0};
    mp.Meniscus = kCellMeniscus;
    mp.Bottom = kCellBottom;
    PackParameterVector();
  }

  Curves Run() {
    DispatchCommand(window, kRun);
    Curves c;
    const auto& d = ScanDataSet;
    for (int j = 1; j <= d.NFILES; ++j)
      c.emplace_back(d.ScanModel[j].data() + 1, d.ScanModel[j].data() + d.ScanPointCount[j] + 1);
    return c;
  }

  void Yes() { backend().ScriptBoxAnswer(platform::BoxAnswer::Yes); }
  void No() { backend().ScriptBoxAnswer(platform::BoxAnswer::No); }
  void Enter(const char* text) { backend().ScriptEntry(std::string(text)); }
  // A command's questions in order: "y", "n" or what is typed.
  void Answer(const std::vector<const char*>& answers) {
    for (const char* a : answers) {
      if (std::string(a) == "y")
        Yes();
      else if (std::string(a) == "n")
        No();
      else
        Enter(a);
    }
  }

  // What Run computes now, with normal noise of the given deviation, is
  // loaded as the data.
  void RunCurvesBecomeData(double noise) {
    const Curves made = Run();
    std::mt19937 random(2024);
    std::normal_distribution<double> gauss(0.0, noise);
    auto& d = ScanDataSet;
    for (int j = 1; j <= d.NFILES; ++j)
      for (int k = 1; k <= d.ScanPointCount[j]; ++k)
        d.ScanSignal[j][k] = static_cast<float>(
            made[static_cast<std::size_t>(j) - 1][static_cast<std::size_t>(k) - 1] + gauss(random));
  }

  // The c(s) model over 1 .. 10 S in 30 points at 0.68, vbar 0.73, in the
  // cell of the data, with f/f0 1.4 fitted.
  static void ChooseCsFloatingFf0() {
    ModelSelection.Kind = ModelKind::ContinuousCS;
    ParameterVector[1] = 1.0f;  // s from 1 to 10 S in 30 points
    ParameterVector[2] = 0.68f;
    ParameterVector[3] = 0.73f;
    ParameterVector[5] = 10.0f;
    ParameterVector[7] = 1.0f;
    ParameterVector[9] = 30.0f;
    ParameterVector[11] = 1.4f;  // f/f0, fitted
    ParameterFitted[11] = 1;
    ParameterVector[12] = 0.01002f;
    ParameterVector[13] = kCellMeniscus;
    ParameterVector[14] = kCellBottom;
    UnpackParameterVector();
  }

  MainWindow window{"Sedimentation Analysis"};

 private:
  std::function<void(platform::WindowHandle)> savedRepaint_;
};

// The visible part of the excitation cone of radius c at a distance x from
// the bottom.
double ShadowFactor(double x, double c) {
  if (x >= c) return 1.0;
  const double e = std::acos(x / c);
  return 1.0 - (2.0 * c * c * e - x * c * std::sin(e)) / (2.0 * std::numbers::pi * c * c);
}

// The Gaussian mean exp(-dr^2 / width^2) of point k and its neighbours up to
// `reach` cm away (on the radii as stored) or, when `neighbours` > 0, of
// that many neighbours on each side.
double GaussianMean(const std::vector<float>& y, std::size_t k, double width, double reach,
                    std::size_t neighbours = 0) {
  double sum = 0.0, weight = 0.0;
  const std::size_t span = neighbours > 0 ? neighbours : 20;
  for (std::size_t n = k - std::min(k, span); n <= k + span && n < y.size(); ++n) {
    const double dr = static_cast<double>(PointRadius(n)) - PointRadius(k);
    if (neighbours == 0 && std::fabs(dr) > reach) continue;
    const double w = std::exp(-dr * dr / (width * width));
    sum += w * y[n];
    weight += w;
  }
  return sum / weight;
}

// The steepest rise of a scan between neighbouring points, per cm.
float SteepestRise(const std::vector<float>& y) {
  float most = 0.0f;
  for (std::size_t k = 1; k < y.size(); ++k)
    most = std::max(most, (y[k] - y[k - 1]) / (PointRadius(k) - PointRadius(k - 1)));
  return most;
}

}  // namespace

// Each correction, switched on by its menu command, changes Run's curves as
// the detector would: the shadow cuts the signal within its radius of the
// bottom, the linear drift and the photophysical change scale each later
// scan by their factor at its time, the gradient scales by the distance from
// the meniscus, and the cone convolution flattens the boundary but keeps the
// plateau. A correction that is off leaves every value as it was.
TEST_F(FluorescenceRunTest, EachCorrectionOnItsMenuCommandChangesRunsCurves) {
  // Twice the default discretisation: the model's own error then lies far
  // below where a Run refines it on these noise-free data, with every
  // correction, so that corrected and plain curves come from one
  // discretisation (a correction that raises the signal raises the error
  // with it, and its Run could be refined where the plain one is not).
  LammSolverSettings = RefinedLammSettings(LammSolverSettingsRecord{}, 2.0);
  const Curves plain = Run();
  ASSERT_GT(plain[0][60], 0.5f);  // the plateau at 6.5 cm

  struct Case {
    const char* name;
    int command;
    std::vector<const char*> answers;  // "y", "n" or an entry
    // The factor expected between corrected and plain values (nan: not a
    // factor; the case checks its own shape).
    std::function<double(double t, double r)> factor;
  };
  const Case cases[] = {
      {"shadow",
       kShadow,
       {"y", "0.4", "n"},
       [](double, double r) { return ShadowFactor(kCellBottom - r, 0.4); }},
      {"linear drift",
       kDrift,
       {"y", "50", "n", "n"},
       [](double t, double) { return 1.0 + t * 0.5 / 3600.0; }},
      {"photophysical change",
       kDrift,
       {"n", "y", "2", "50", "n", "n"},
       [](double t, double) { return 0.5 + 0.5 * std::exp(-t * 2.0 / 3600.0); }},
      {"magnification gradient",
       kGradient,
       {"y", "1.5", "n"},
       [](double, double r) { return 1.0 + 0.5 * (r - kCellMeniscus); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CorrectionOptions.Fluorescence = FluorescenceCorrectionsRecord{};
    Answer(c.answers);
    DispatchCommand(window, c.command);
    const Curves on = Run();
    int changed = 0;
    for (std::size_t j = 0; j < plain.size(); ++j)
      for (std::size_t k = 0; k < plain[j].size(); ++k) {
        const double f = c.factor(ScanTimeAt(j), PointRadius(k));
        EXPECT_NEAR(on[j][k], plain[j][k] * f, 2e-6 + 1e-5 * std::fabs(plain[j][k]))
            << "scan " << j + 1 << " point " << k + 1;
        if (on[j][k] != plain[j][k]) ++changed;
      }
    EXPECT_GT(changed, 0);
  }

  // The convolution: width 0.05 cm, within 2 widths.
  CorrectionOptions.Fluorescence = FluorescenceCorrectionsRecord{};
  Yes();
  Enter("0.05");
  No();
  Enter("2");
  DispatchCommand(window, kConvolution);
  const Curves smooth = Run();
  for (std::size_t j = 0; j < plain.size(); ++j) {
    EXPECT_LT(SteepestRise(smooth[j]), 0.95f * SteepestRise(plain[j])) << "scan " << j + 1;
    // Away from the ends of the data: the Gaussian mean of the neighbours
    // within two widths (the entered width as it is stored).
    const double width = 0.05f;
    for (std::size_t k = 11; k + 11 < plain[j].size(); ++k)
      EXPECT_NEAR(smooth[j][k], GaussianMean(plain[j], k, width, 2 * width), 1e-5)
          << "scan " << j + 1 << " point " << k + 1;
  }

  // All off again: the very values of the plain run.
  CorrectionOptions.Fluorescence = FluorescenceCorrectionsRecord{};
  EXPECT_EQ(Run(), plain);
}

// The fluorescence tools dialog switches its corrections on for Run as the
// single commands do: here the shadow and the drift together.
TEST_F(FluorescenceRunTest, FluorescenceToolsDialogSwitchesCorrectionsForRun) {
  const Curves plain = Run();
  platform::FormState entries;
  entries.checked = {{623, 1}, {621, 1}};
  entries.texts = {{616, "0.4"}, {614, "50"}};
  backend().ScriptForm(entries);
  DispatchCommand(window, kFloTools);
  ASSERT_TRUE(CorrectionOptions.Fluorescence.ShadowOn);
  const Curves on = Run();
  const std::size_t last = plain.size() - 1;
  const double drift = 1.0 + ScanTimeAt(last) * 0.5 / 3600.0;
  EXPECT_NEAR(on[last][60], plain[last][60] * drift, 1e-5);  // 6.5 cm: drift only
  EXPECT_NEAR(on[last][120],
              plain[last][120] * drift * ShadowFactor(kCellBottom - PointRadius(120), 0.4), 1e-5);
}

// Data made by Run with a correction switched on by its command (the shadow
// of 0.3 cm, a drift of 20 %/h), plus noise of 0.005: a Fit that floats the
// correction, from a wrong start, with s and the loading, finds the value
// the data were made with and an rmsd at the noise. The same fit with the
// correction off cannot follow the data.
TEST_F(FluorescenceRunTest, FitFloatingACorrectionRecoversTheValueOfTheData) {
  struct Case {
    const char* name;
    int command;
    std::vector<const char*> answers;
    float FluorescenceCorrectionsRecord::*value;
    float made, start, tolerance;
    bool FluorescenceCorrectionsRecord::*on;
    bool FluorescenceCorrectionsRecord::*fitted;
  };
  const Case cases[] = {
      {"shadow",
       kShadow,
       {"y", "0.3", "y"},
       &FluorescenceCorrectionsRecord::ShadowRadius,
       0.3f,
       0.2f,
       0.005f,
       &FluorescenceCorrectionsRecord::ShadowOn,
       &FluorescenceCorrectionsRecord::ShadowFitted},
      {"linear drift",
       kDrift,
       {"y", "20", "y", "n"},
       &FluorescenceCorrectionsRecord::LinearDrift,
       0.2f,
       0.05f,
       0.005f,
       &FluorescenceCorrectionsRecord::LinearDriftOn,
       &FluorescenceCorrectionsRecord::LinearDriftFitted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CorrectionOptions.Fluorescence = FluorescenceCorrectionsRecord{};
    LoadOneSpecies();
    Answer(c.answers);
    DispatchCommand(window, c.command);
    ASSERT_TRUE(CorrectionOptions.Fluorescence.*(c.fitted));
    RunCurvesBecomeData(kNoise);

    // The species a little off, the correction far off.
    auto& mp = ModelParameters;
    mp.SedCoefficient[1] = 4.8f;
    mp.Concentration[1] = 0.75f;
    mp.SedCoefficientFitted[1] = mp.ConcentrationFitted[1] = 1;
    PackParameterVector();
    CorrectionOptions.Fluorescence.*(c.value) = c.start;
    DispatchCommand(window, kFit);
    EXPECT_NEAR(CorrectionOptions.Fluorescence.*(c.value), c.made, c.tolerance);
    EXPECT_NEAR(mp.SedCoefficient[1], 5.0f, 0.05f);
    EXPECT_LT(FitControl.CurrentRmsd, 1.1 * kNoise);

    CorrectionOptions.Fluorescence.*(c.on) = false;
    mp.SedCoefficient[1] = 4.8f;
    mp.Concentration[1] = 0.75f;
    PackParameterVector();
    DispatchCommand(window, kFit);
    EXPECT_GT(FitControl.CurrentRmsd, 2.0 * kNoise);
  }
}

// The signal depletion of command 925 is kept with the parameters, but no
// simulation applies it: the command says so, and a fit with every "fit"
// of it ticked, on the discrete and on the c(s) road, leaves its values as
// they were and says why (a floated value would be "found" where the data
// never saw it).
TEST_F(FluorescenceRunTest, DepletionThatNoSimulationAppliesIsHeldAndSaysWhy) {
  RunCurvesBecomeData(kNoise);
  Answer({"y", "2.5", "y", "4", "y", "0.3", "y", "0.001", "y"});
  DispatchCommand(window, 925);
  const auto notes = LogLinesWith("no simulation applies it");
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].find("box [Johnston Ogston Signal Depletion]"), 0u) << notes[0];
  const FluorescenceCorrectionsRecord set = CorrectionOptions.Fluorescence;
  ASSERT_TRUE(set.DepletionOn && set.DepletionSFitted && set.DepletionDFitted &&
              set.DepletionAmplitudeFitted && set.DepletionKsFitted);
  const auto held = [&set] {
    const FluorescenceCorrectionsRecord& now = CorrectionOptions.Fluorescence;
    EXPECT_EQ(now.DepletionS, set.DepletionS);
    EXPECT_EQ(now.DepletionD, set.DepletionD);
    EXPECT_EQ(now.DepletionAmplitude, set.DepletionAmplitude);
    EXPECT_EQ(now.DepletionLogKs, set.DepletionLogKs);
    const auto& w = FitOutcome.Warnings;
    EXPECT_EQ(std::count_if(w.begin(), w.end(),
                            [](const std::string& x) {
                              return x.find("no simulation applies it") != std::string::npos;
                            }),
              1)
        << FitOutcomeNote();
  };
  {
    SCOPED_TRACE("discrete");
    auto& mp = ModelParameters;
    mp.SedCoefficient[1] = 4.8f;
    mp.SedCoefficientFitted[1] = mp.ConcentrationFitted[1] = 1;
    PackParameterVector();
    DispatchCommand(window, kFit);
    ASSERT_TRUE(FitOutcome.FitRan);
    EXPECT_NEAR(mp.SedCoefficient[1], 5.0f, 0.05f);
    held();
  }
  {
    SCOPED_TRACE("c(s)");
    ChooseCsFloatingFf0();
    DispatchCommand(window, kFit);
    ASSERT_TRUE(FitOutcome.FitRan);
    held();
  }
}

// On equilibrium data the closed-form profiles take the same corrections:
// the shadow scales by the visible part of the excitation cone, and the
// convolution averages each point with its neighbours out to the first one
// beyond the given number of widths.
TEST_F(FluorescenceRunTest, EquilibriumRunAppliesTheShadowAndTheConvolution) {
  LoadScans({{40000.0, 8000.0f}, {80000.0, 12000.0f}, {120000.0, 16000.0f}}, 34, 6.86, 0.01, 6.85f,
            7.2f);
  ScanDataSet.EquilibriumDataMode = true;
  ScanDataSet.FitLeftLim = 6.86f;
  ScanDataSet.FitRightLim = 7.19f;
  SetFirstFitIndex();
  SetLastFitIndex();
  // 50 kg/mol at vbar rho 0.73.
  FitControl.MassInsteadOfD = true;
  SolventConditions.VbarRho = 0.73f;
  ModelParameters.MassOrD[1] = 50000.0f;
  PackParameterVector();
  const Curves plain = Run();
  ASSERT_GT(plain[2][33], 1.2f * plain[2][0]);  // rises towards the bottom

  Yes();
  Enter("0.2");
  No();
  DispatchCommand(window, kShadow);
  const Curves shadowed = Run();
  for (std::size_t j = 0; j < plain.size(); ++j)
    for (std::size_t k = 0; k < plain[j].size(); ++k)
      EXPECT_NEAR(shadowed[j][k], plain[j][k] * ShadowFactor(7.2f - PointRadius(k), 0.2f),
                  1e-5 * plain[j][k])
          << "scan " << j + 1 << " point " << k + 1;

  CorrectionOptions.Fluorescence = FluorescenceCorrectionsRecord{};
  Yes();
  Enter("0.0325");
  No();
  Enter("2");
  DispatchCommand(window, kConvolution);
  const Curves smooth = Run();
  for (std::size_t j = 0; j < plain.size(); ++j)
    for (std::size_t k = 7; k + 7 < plain[j].size(); ++k)
      EXPECT_NEAR(smooth[j][k], GaussianMean(plain[j], k, 0.0325f, 0.0, 7), 1e-5 * plain[j][k])
          << "scan " << j + 1 << " point " << k + 1;
}

// The s x f/f0 model keeps its kernel from one Run to the next while its
// grid and data stay: a correction switched on in between is a change of
// the model, so the next Run computes the kernel again and its curves show
// the shadow. Answering a command so that nothing changes keeps the kernel.
TEST_F(FluorescenceRunTest, CorrectionSwitchedOnBetweenTwoDimensionalRunsReachesTheKernel) {
  ModelSelection.Kind = ModelKind::CSFf0;
  ParameterVector[1] = 3.0f;  // s from 3 to 7 S
  ParameterVector[2] = 0.68f;
  ParameterVector[3] = 0.73f;
  ParameterVector[5] = 7.0f;
  ParameterVector[6] = 2.0f;  // f/f0 from 1 to 2 in 3 values
  ParameterVector[7] = 1.0f;
  ParameterVector[8] = 3.0f;
  ParameterVector[9] = 5.0f;
  ParameterVector[10] = 1.0f;
  ParameterVector[11] = 1.2f;
  ParameterVector[12] = 0.01002f;
  ParameterVector[13] = kCellMeniscus;
  ParameterVector[14] = kCellBottom;
  UnpackParameterVector();
  ScanDataSet.DataChanged = true;
  const Curves plain = Run();
  ASSERT_TRUE(DistKernel.Exists());
  const std::size_t near = plain[0].size() - 1;  // 7.1 cm, 0.1 cm from the bottom
  ASSERT_GT(plain[3][near], 0.5f);

  No();  // "use radial convolution?" No: it was off and stays off
  DispatchCommand(window, kConvolution);
  EXPECT_FALSE(ScanDataSet.DataChanged);

  Yes();
  Enter("0.4");
  No();
  DispatchCommand(window, kShadow);
  EXPECT_TRUE(ScanDataSet.DataChanged);
  const Curves shadowed = Run();
  for (std::size_t j = 0; j < plain.size(); ++j)
    EXPECT_LT(shadowed[j][near], 0.8f * plain[j][near]) << "scan " << j + 1;
}

// The same for the c(s) distribution: data made with a shadow of 0.3 cm, a
// c(s) fit that floats the shadow and f/f0 finds it and reaches the noise;
// without the shadow it cannot.
TEST_F(FluorescenceRunTest, DistributionFitFloatingTheShadowRecoversIt) {
  Answer({"y", "0.3", "y"});
  DispatchCommand(window, kShadow);
  RunCurvesBecomeData(kNoise);

  ChooseCsFloatingFf0();
  CorrectionOptions.Fluorescence.ShadowRadius = 0.2f;
  DispatchCommand(window, kFit);
  EXPECT_NEAR(CorrectionOptions.Fluorescence.ShadowRadius, 0.3f, 0.005f);
  EXPECT_LT(FitControl.CurrentRmsd, 1.2 * kNoise);

  CorrectionOptions.Fluorescence.ShadowOn = false;
  DispatchCommand(window, kFit);
  EXPECT_GT(FitControl.CurrentRmsd, 2.0 * kNoise);
}
