// A fit judges its end on one objective: where the model's error comes near
// a third of the noise, the fit is repeated on a finer discretisation
// chosen from the error at its end, and the end is that discretisation's.
// A fit from that very end must run on it too: refined anew from the error
// at its own end, it lands on another discretisation, whose chi-square
// differs by more than the 2 noise variances an end is judged by. So must
// a Run of it: on the settings, the Run of the simplex's end showed a
// chi-square 680 noise variances from the fit's, and 16 where measured and
// refined anew. A Run of values changed after the fit, a held one too, is
// no Run of that end. And where the ends on the discretisations a fit
// solved differ by more than 2, the verdict says so instead of a plain
// "converged".
//
// One species (4.5 S, 55,000 rpm) in eight scans on a 0.005 cm grid, the
// data from the tests' own solver (which shares no discretisation with the
// program) with noise at a signal of 1, fitted from the truth: by
// Levenberg-Marquardt at noise 1e-5 with the meniscus floated, where a fit
// refined anew from its own end gained 1.2 noise variances on another
// discretisation; by the simplex at noise 1e-4, where the second such fit
// ran on another grid and its chi-square rose by 3.6.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "data/DataSetServices.h"
#include "models/FitDriver.h"
#include "models/FitObjective.h"
#include "models/FitOutcomeChecks.h"
#include "models/FloatingItems.h"
#include "models/LevenbergMarquardt.h"
#include "models/ModelErrorMeasure.h"
#include "models/ModelsTestSupport.h"
#include "models/ParameterPacking.h"
#include "models/SimulateModel.h"
#include "models/TempParameterFile.h"
#include "support/ReferenceLamm.h"

namespace {

struct RefinedEndCase {
  const char* name;
  OptimizerChoice optimizer;
  double noise;
  bool meniscusFloated;
  int scans = 8;
  // Where the meniscus is held: at the truth, or off it.
  float heldMeniscus = 5.9f;
  // Above 0: the floated meniscus starts at 5.91 cm within this least value
  // and 5.92, above the truth, so that it ends at its lower limit.
  float leastMeniscus = 0.0f;
};

class EndDiscretizationTest : public ModelsTest,
                              public testing::WithParamInterface<RefinedEndCase> {
 protected:
  void SetUp() override {
    ModelsTest::SetUp();
    const RefinedEndCase& c = GetParam();
    const double s = 4.5, d = 6e-7;
    const float rpm = 55000.0f;
    const double omega = rpm * 3.14159265358979323846 / 30.0;
    const int scans = c.scans;
    const double last = std::log(7.0 / 5.9) / (s * 1e-13 * omega * omega);
    SetUpVelocityFitCell(scans, 0.005, last / scans, rpm);
    FitControl.MassInsteadOfD = false;
    std::vector<double> times, radii;
    for (int j = 1; j <= ScanDataSet.NFILES; ++j) times.push_back(ScanDataSet.ScanHeaders[j].Time);
    for (int k = 1; k <= ScanDataSet.ScanPointCount[1]; ++k)
      radii.push_back(ScanDataSet.ScanRadius[1][k]);
    const std::vector<std::vector<double>> truth =
        reference_lamm::Signal({5.9, 7.2, rpm}, {{s * 1e-13, d, 1.0}}, times, radii);
    std::mt19937 random(5);
    std::normal_distribution<double> gauss(0.0, c.noise);
    for (int j = 1; j <= ScanDataSet.NFILES; ++j)
      for (int k = 1; k <= ScanDataSet.ScanPointCount[j]; ++k)
        ScanDataSet.ScanSignal[j][k] = static_cast<float>(truth[j - 1][k - 1] + gauss(random));
    ModelParametersRecord& mp = ModelParameters;
    mp.ComponentOn = {};
    mp.ComponentOn[1] = 1;
    mp.SedCoefficient[1] = static_cast<float>(s);
    mp.MassOrD[1] = static_cast<float>(d * 1e7);
    mp.Concentration[1] = 1.0f;
    mp.SedCoefficientFitted[1] = mp.MassOrDFitted[1] = mp.ConcentrationFitted[1] = 1;
    mp.Meniscus = c.meniscusFloated ? 5.905f : c.heldMeniscus;
    mp.MeniscusFitted = c.meniscusFloated ? 1 : 0;
    if (c.leastMeniscus > 0.0f) {
      mp.Meniscus = 5.91f;
      FitControl.MINMENISCUS = c.leastMeniscus;
      FitControl.MAXMENISCUS = 5.92f;
    }
    mp.BottomFitted = 0;
    FitControl.TINoiseFitted = false;
    mp.RINoiseFitted = false;
    DeriveFitModeFlags();
    PackParameterVector();
    LammSolverSettings = LammSolverSettingsRecord{};
    FitDriverSettings = FitDriverSettingsRecord{};
    FitDriverSettings.OptimizerKind = c.optimizer;
    FitOutcome = FitOutcomeRecord{};
  }

  // Chi-square over the fitted points of the model as it stands.
  static double ChiSquare() {
    const auto& d = ScanDataSet;
    double sum = 0.0;
    for (int j = 1; j <= d.NFILES; ++j)
      for (int k = d.ScanFirstFitIndex[j]; k <= d.ScanLastFitIndex[j]; ++k) {
        const double e = static_cast<double>(d.ScanSignal[j][k]) - d.ScanModel[j][k];
        sum += e * e;
      }
    return sum;
  }

  // Chi-square of the end as it stands solved on `settings` (its loading
  // solved anew there), in variances of `noise`, less `reference`; the end
  // is solved again on the settings in force afterwards.
  static double ChiSquareOn(const LammSolverSettingsRecord& settings, double noise,
                            double reference) {
    const LammSolverSettingsRecord kept = LammSolverSettings;
    LammSolverSettings = settings;
    EXPECT_TRUE(SimulateModel(nullptr));
    const double chi = ChiSquare();
    LammSolverSettings = kept;
    EXPECT_TRUE(SimulateModel(nullptr));
    return (chi - reference) / (noise * noise);
  }
};

// The solver settings are the user's again (the grid in use aside, which
// stays as the last solve left it).
bool SettingsAreTheUsers() {
  LammSolverSettingsRecord s = LammSolverSettings;
  s.LammGridSize = LammSolverSettingsRecord{}.LammGridSize;
  s.LammRunning = false;
  s.InitialDataIsFirstScan = false;
  return s == LammSolverSettingsRecord{};
}

bool SaysNotRepeated() {
  return FitOutcomeNote().find("converged on this discretisation only") != std::string::npos &&
         FitOutcomeNote().find("so a fit or Run on other settings ends elsewhere") !=
             std::string::npos;
}

TEST_P(EndDiscretizationTest, AFitOrRunFromItsOwnEndSolvesTheObjectiveTheEndWasReachedOn) {
  ASSERT_TRUE(FitDriver(nullptr));
  const FitOutcomeRecord& o = FitOutcome;
  ASSERT_FALSE(o.Discretization.empty()) << "not refined: " << ModelErrorNote();
  ASSERT_TRUE(o.Converged) << FitOutcomeNote();
  const double noise = EndCheckNoise();
  const double first = ChiSquare();
  // The end solved on the settings' own discretisation lies far from the
  // one it was reached on: the two are different objectives.
  const double onTheSettings = ChiSquareOn(LammSolverSettingsRecord{}, noise, first);
  EXPECT_GT(std::fabs(onTheSettings), MarquardtSettledGain) << "the end's chi-square on the "
                                                               "settings, in noise variances";
  // The verdict says so, with how far the ends lay apart.
  EXPECT_GT(o.ChiSquareAcrossDiscretizations, MarquardtSettledGain);
  EXPECT_TRUE(SaysNotRepeated()) << FitOutcomeNote();
  EXPECT_TRUE(SettingsAreTheUsers());

  // Fitted again from that very end, twice: the end, its chi-square and
  // its discretisation stay (within what Levenberg-Marquardt settles to),
  // and so does the verdict's word on it.
  const std::string discretization = o.Discretization;
  for (int again = 1; again <= 2; ++again) {
    SCOPED_TRACE(testing::Message() << "fit " << again << " from the end");
    ASSERT_TRUE(FitDriver(nullptr));
    EXPECT_TRUE(o.Converged) << FitOutcomeNote();
    EXPECT_EQ(o.Discretization, discretization);
    EXPECT_LT(std::fabs(ChiSquare() - first) / (noise * noise), 0.5)
        << "chi-square moved from " << first << " to " << ChiSquare();
    EXPECT_TRUE(SaysNotRepeated()) << FitOutcomeNote();
    EXPECT_TRUE(SettingsAreTheUsers());
  }

  // A Run of those very values shows the fit's chi-square, measured (as the
  // window's Run is) on the fit's discretisation, or not measured.
  for (const bool measured : {true, false}) {
    SCOPED_TRACE(measured ? "a measured Run" : "a Run not measured");
    FitOutcome = FitOutcomeRecord{};
    ASSERT_TRUE(RunDiscreteModel(nullptr, measured));
    EXPECT_LT(std::fabs(ChiSquare() - first) / (noise * noise), 0.5)
        << "the Run's chi-square " << ChiSquare() << ", the fit's " << first;
    // Measured or not, the Run names the discretisation it solved on.
    EXPECT_EQ(FitOutcome.Discretization, discretization) << ModelErrorNote();
    EXPECT_TRUE(SettingsAreTheUsers());
  }

  // A Run of values changed after the fit, floated, held or of the solvent,
  // of a switch or correction no slot holds, or of the scans' fitted range
  // or rotor course, is no Run of that end: it solves on the settings.
  const ModelParametersRecord end = ModelParameters;
  const struct {
    const char* what;
    void (*change)(ModelParametersRecord&);
  } changes[] = {
      {"s changed", [](ModelParametersRecord& p) { p.SedCoefficient[1] *= 1.0001f; }},
      {"the held bottom changed", [](ModelParametersRecord& p) { p.Bottom -= 0.001f; }},
      {"the solvent's viscosity changed",
       [](ModelParametersRecord&) { SolventConditions.RELVISCOSITY *= 1.01f; }},
      {"the time offset switched on", [](ModelParametersRecord& p) { p.TimeOffsetOn = true; }},
      {"a linear drift of the signal switched on",
       [](ModelParametersRecord&) {
         FluorescenceCorrectionsRecord& f = CorrectionOptions.Fluorescence;
         f.DriftOn = f.LinearDriftOn = true;
         f.LinearDrift = 0.01f;
       }},
      {"the radial convolution switched on",
       [](ModelParametersRecord&) {
         CorrectionOptions.Fluorescence.ConvolutionOn = true;
         CorrectionOptions.Fluorescence.ConvolutionWidth = 0.003f;
       }},
      {"the fitted range cut at the bottom",
       [](ModelParametersRecord&) {
         ScanDataSetRecord& d = ScanDataSet;
         for (int j = 1; j <= d.NFILES; ++j) d.ScanLastFitIndex[j] -= 10;
         d.FitRightLim = d.ScanRadius[1][d.ScanLastFitIndex[1]];
       }},
      {"the rotor's ramp left out of the scan times",
       [](ModelParametersRecord&) { ScanDataSet.RampRotorSpeed = !ScanDataSet.RampRotorSpeed; }},
  };
  const SolventConditionsRecord solvent = SolventConditions;
  const CorrectionOptionsRecord corrections = CorrectionOptions;
  const float fitRight = ScanDataSet.FitRightLim;
  const bool ramp = ScanDataSet.RampRotorSpeed;
  std::vector<int> lastFitted;
  for (int j = 1; j <= ScanDataSet.NFILES; ++j)
    lastFitted.push_back(ScanDataSet.ScanLastFitIndex[j]);
  const auto putBack = [&] {
    ModelParameters = end;
    SolventConditions = solvent;
    CorrectionOptions = corrections;
    ScanDataSet.FitRightLim = fitRight;
    ScanDataSet.RampRotorSpeed = ramp;
    for (int j = 1; j <= ScanDataSet.NFILES; ++j)
      ScanDataSet.ScanLastFitIndex[j] = lastFitted[j - 1];
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(c.what);
    putBack();
    c.change(ModelParameters);
    PackParameterVector();
    FitOutcome = FitOutcomeRecord{};
    ASSERT_TRUE(RunDiscreteModel(nullptr, false));
    const double run = ChiSquare();
    EXPECT_TRUE(SettingsAreTheUsers());
    EXPECT_NEAR(ChiSquareOn(LammSolverSettingsRecord{}, noise, run), 0.0, 1e-3);
    EXPECT_TRUE(FitOutcome.Discretization.empty()) << FitOutcome.Discretization;
  }
  putBack();
  PackParameterVector();

  // The same scans loaded anew are another data set: a Run of the end's
  // values on them solves on the settings too.
  std::vector<std::vector<float>> signals;
  for (int j = 1; j <= ScanDataSet.NFILES; ++j)
    signals.emplace_back(&ScanDataSet.ScanSignal[j][1],
                         &ScanDataSet.ScanSignal[j][1] + ScanDataSet.ScanPointCount[j]);
  LoadVelocityTestScans(ScanDataSet.NFILES, 0.005, ScanDataSet.ScanHeaders[1].Time,
                        ScanDataSet.ScanHeaders[1].Rpm);
  ScanDataSet.FitLeftLim = 6.0f;
  ScanDataSet.FitRightLim = 7.0f;
  SetupCommonRadialGrid();
  for (int j = 1; j <= ScanDataSet.NFILES; ++j)
    std::copy(signals[j - 1].begin(), signals[j - 1].end(), &ScanDataSet.ScanSignal[j][1]);
  FitOutcome = FitOutcomeRecord{};
  ASSERT_TRUE(RunDiscreteModel(nullptr, false));
  const double reloaded = ChiSquare();
  EXPECT_NEAR(ChiSquareOn(LammSolverSettingsRecord{}, noise, reloaded), 0.0, 1e-3);
  EXPECT_TRUE(FitOutcome.Discretization.empty()) << FitOutcome.Discretization;
}

INSTANTIATE_TEST_SUITE_P(
    Optimizers, EndDiscretizationTest,
    testing::Values(RefinedEndCase{"LevenbergMarquardt", OptimizerChoice::LevenbergMarquardt, 1e-5,
                                   true},
                    RefinedEndCase{"Simplex", OptimizerChoice::Simplex, 1e-4, false}),
    [](const testing::TestParamInfo<RefinedEndCase>& row) { return std::string(row.param.name); });

// Where the noise lies far below the model's numerical error, chi-square on
// the end's discretisation repeats exactly at a point but strays from a
// smooth curve through the end by more than the verdict resolves (at noise
// 1e-5 of the loading on twelve scans by 1.4 noise variances): the verdict
// says so instead of a plain "converged", with the measure; at 1e-4 (0.015
// variances) it stays plain, and at ordinary noise (the model's error far below the
// noise) nothing is measured. The measurement leaves the end's model as
// the fit left it: a Run of the end, on the end's discretisation, shows
// the fit's chi-square.
class UnevenEndTest : public EndDiscretizationTest {};

bool SaysUneven() {
  return FitOutcomeNote().find("converged only as far as the objective resolves") !=
         std::string::npos;
}

TEST_P(UnevenEndTest, TheVerdictSaysWhereTheObjectiveIsTooUnevenForIt) {
  const double noise = GetParam().noise;
  ASSERT_TRUE(FitDriver(nullptr));
  const FitOutcomeRecord& o = FitOutcome;
  ASSERT_TRUE(o.Converged) << FitOutcomeNote();
  const double unevenness = o.ObjectiveUnevenness;
  SCOPED_TRACE(testing::Message() << "unevenness " << unevenness << " noise variances; "
                                  << FitOutcomeNote() << "; " << ModelErrorNote());
  if (noise > 1e-3) {
    EXPECT_EQ(unevenness, 0.0) << "measured where the model's error is far below the noise";
  } else {
    EXPECT_GT(unevenness, 0.0) << "not measured";
  }
  EXPECT_EQ(SaysUneven(), noise < 5e-5);
  EXPECT_EQ(unevenness > 1.0, noise < 5e-5);
  EXPECT_TRUE(SettingsAreTheUsers());
  const double fitted = ChiSquare();
  const float rmsd = FitControl.CurrentRmsd;
  FitOutcome = FitOutcomeRecord{};
  ASSERT_TRUE(RunDiscreteModel(nullptr, false));
  const double scale = EndCheckNoise();
  EXPECT_LT(std::fabs(ChiSquare() - fitted) / (scale * scale), 1e-3)
      << "the fit left the model off its end";
  EXPECT_EQ(FitControl.CurrentRmsd, rmsd);
}

INSTANTIATE_TEST_SUITE_P(
    Noises, UnevenEndTest,
    testing::Values(RefinedEndCase{"Noise1e5", OptimizerChoice::LevenbergMarquardt, 1e-5, true},
                    RefinedEndCase{"Noise1e4", OptimizerChoice::LevenbergMarquardt, 1e-4, true},
                    RefinedEndCase{"OrdinaryNoise", OptimizerChoice::LevenbergMarquardt, 5e-3,
                                   true}),
    [](const testing::TestParamInfo<RefinedEndCase>& row) { return std::string(row.param.name); });

// The unevenness a fit says is how far chi-square, on the discretisation
// the end stands on, strays from the least-squares cubic through seven
// points along each floated value alone, moved by whole float spacings of
// about a millionth of itself, in noise variances of the noise the end was
// judged by: measured here anew on the end, it is the number said. Over
// ten times that step the number said was five times larger (7.5 instead
// of 1.4 at noise 1e-5, 0.09 instead of 0.015 at 1e-4): the cubic no
// longer holds the curve's smooth part, which the verdict would then count
// as unevenness no search can resolve. Where one float spacing of a value
// moves chi-square more (the cubic's curvature at the end, a spacing
// squared), that is the number said: the larger of the two. With the
// meniscus floated at low noise the float step is the larger (8.5 against
// strays of 1.4 at 1e-5), so two more ends where the strays are: the
// meniscus held at the truth at 1e-5 (strays 0.18, a float step 0.11),
// where ten times the step said 1.19 and the words with it; and held 0.009
// cm off the truth at 1e-4, a misfit (rmsd 77 times the noise) whose
// residuals magnify the discretisation's jaggedness (strays 2.5 along the
// finest lines, 4.3 along the coarser ones an end far from its data is
// measured on too, a float step 0.0015), where the strays alone decide the
// words. A floated meniscus that ends at its limit, held there by the
// model, is measured along the other values only: across the limit
// chi-square runs flat on one side and steep on the other, and at 1e-4
// the kink was said as 2,100 variances of unevenness against 3.3 along the
// others.
class UnevennessSaidTest : public EndDiscretizationTest {};

TEST_P(UnevennessSaidTest, IsHowFarChiSquareStraysFromACubicThroughTheEnd) {
  ASSERT_TRUE(FitDriver(nullptr));
  const double said = FitOutcome.ObjectiveUnevenness;
  const double noise = EndCheckNoise();
  const int n = PackFloating(0, nullptr);
  std::vector<float> end(static_cast<std::size_t>(n) + 1, 0.0f);
  PackFloating(n, end.data());
  const LammSolverSettingsRecord user = LammSolverSettings;
  if (EndDiscretization.Factor > 1.0)
    LammSolverSettings = RefinedLammSettings(EndDiscretization.Base, EndDiscretization.Factor);
  // Far from its data the residuals magnify the discretisation's
  // jaggedness, and lines ten and a hundred times coarser follow along a
  // value where the finer one's chi-squares stayed within ten variances.
  const double dataNoise = EstimatedDataNoise();
  const bool far = ScanRmsd() > RmsdFarAboveNoiseFactor *
                                    std::hypot(dataNoise, std::max(FitOutcome.ModelError, 0.0));
  // Along a value at its limit the model holds it: no line there.
  const std::vector<int> slots = FloatingSlotNumbers();
  const auto leavesTheLimits = [&](std::size_t i, float v, float step) {
    return slots[i - 1] == MeniscusSlot &&
           (v - 3.0f * step < FitControl.MINMENISCUS || v + 3.0f * step > FitControl.MAXMENISCUS);
  };
  double strays = 0.0, floatStep = 0.0;
  for (std::size_t i = 1; i < end.size(); ++i) {
    const float v = end[i];
    const float spacing = std::nextafter(std::fabs(v), INFINITY) - std::fabs(v);
    for (int scale = 0; scale < (far ? 3 : 1); ++scale) {
      const float share = 1e-6f * std::pow(10.0f, static_cast<float>(scale));
      const float spacings = std::max(1.0f, std::round(share * std::fabs(v) / spacing));
      const float step = spacing * spacings;
      if (leavesTheLimits(i, v, step)) break;
      // The normal equations of the cubic in k, and chi-square at each k.
      double a[4][5] = {};
      std::vector<double> ks, chi;
      for (int k = -3; k <= 3; ++k) {
        std::vector<float> point = end;
        point[i] = v + static_cast<float>(k) * step;
        SimplexSim(point.data(), nullptr);
        ks.push_back(k);
        chi.push_back(ChiSquare() / (noise * noise));
        for (int r = 0; r < 4; ++r) {
          for (int c = 0; c < 4; ++c) a[r][c] += std::pow(k, r + c);
          a[r][4] += std::pow(k, r) * chi.back();
        }
      }
      for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
          if (r != c) {
            const double f = a[r][c] / a[c][c];
            for (int j = 0; j < 5; ++j) a[r][j] -= f * a[c][j];
          }
      for (std::size_t m = 0; m < ks.size(); ++m) {
        double cubic = 0.0;
        for (int r = 0; r < 4; ++r) cubic += a[r][4] / a[r][r] * std::pow(ks[m], r);
        strays = std::max(strays, std::fabs(chi[m] - cubic));
      }
      if (scale == 0)
        floatStep =
            std::max(floatStep, a[2][4] / a[2][2] / (static_cast<double>(spacings) * spacings));
      // The spread of the line's points beside the end.
      chi.erase(chi.begin() + 3);
      const auto [least, most] = std::minmax_element(chi.begin(), chi.end());
      if (*most - *least > 10.0) break;
    }
  }
  LammSolverSettings = user;
  SimplexSim(end.data(), nullptr);
  const double measured = std::max(strays, floatStep);
  EXPECT_GT(said, measured / 1.5) << "measured here " << strays << " strays, " << floatStep
                                  << " a float step";
  EXPECT_LT(said, measured * 1.5) << "measured here " << strays << " strays, " << floatStep
                                  << " a float step";
  // The verdict carries the words where the measure comes to half the gain
  // an end is judged by.
  EXPECT_EQ(SaysUneven(), measured > MarquardtSettledGain / 2.0)
      << "measured here " << strays << " strays, " << floatStep << " a float step; "
      << FitOutcomeNote();
}

INSTANTIATE_TEST_SUITE_P(
    Noises, UnevennessSaidTest,
    testing::Values(
        RefinedEndCase{"Noise1e5", OptimizerChoice::LevenbergMarquardt, 1e-5, true},
        RefinedEndCase{"Noise1e4", OptimizerChoice::LevenbergMarquardt, 1e-4, true},
        RefinedEndCase{"MeniscusHeldAt1e5", OptimizerChoice::LevenbergMarquardt, 1e-5, false},
        RefinedEndCase{"MisfitAt1e4", OptimizerChoice::LevenbergMarquardt, 1e-4, false, 8, 5.909f},
        RefinedEndCase{"MeniscusAtItsLimitAt1e4", OptimizerChoice::LevenbergMarquardt, 1e-4, true,
                       8, 5.9f, 5.905f}),
    [](const testing::TestParamInfo<RefinedEndCase>& row) { return std::string(row.param.name); });

}  // namespace
