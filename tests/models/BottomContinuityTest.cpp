// The model as a function of the bottom. Data of one species (4.5 S,
// 6.5e-7 cm^2/s) at 55,000 rpm and 30 fringes in a cell ending at 7.2 cm
// come from the reference solver (tests/support/ReferenceLamm.h), with
// noise and time- and radial-invariant offsets; TI and RI noise are
// fitted. The bottom, open to an outflow where back-diffusion hardly
// reaches the fitted radii, and with it the widening grid and the window
// that leaves out the plateau, was switched on by the bottom's position:
// the rmsd jumped by 7.5 % there, and a fit of the bottom that wandered
// beyond the switch stayed on a level of its own.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "models/FitDriver.h"
#include "models/FitObjective.h"
#include "models/FitOutcomeChecks.h"
#include "models/FloatingItems.h"
#include "models/ModelsTestSupport.h"
#include "models/ParameterPacking.h"
#include "state/ParameterVector.h"
#include "support/ReferenceLamm.h"

namespace {

constexpr int kBottomScans = 12;
constexpr double kScanInterval = 900.0;  // s
constexpr float kBottomRpm = 55000.0f;
constexpr float kFringes = 30.0f, kBottomNoise = 0.005f;
constexpr float kS = 4.5f, kD = 6.5f;  // S, 1e-7 cm^2/s
constexpr float kTrueMeniscus = 5.9f, kTrueBottom = 7.2f;
constexpr double kLastRadius = 7.13;  // cm

class BottomContinuityTest : public ModelsTest {
 protected:
  void SetUp() override {
    ModelsTest::SetUp();
    FitDriverSettings = FitDriverSettingsRecord{};
    SetUpVelocityFitCell(kBottomScans, 0.005, kScanInterval, kBottomRpm, kLastRadius);
    FitControl.MassInsteadOfD = false;
    FitControl.MINMENISCUS = 5.85f;
    FitControl.MAXMENISCUS = 5.95f;
    FitControl.MINBOTTOM = 7.15f;
    FitControl.MAXBOTTOM = 7.26f;
    MakeData(ReferenceSignal(), 78);
  }
  void TearDown() override {
    FitDriverSettings = FitDriverSettingsRecord{};
    ModelsTest::TearDown();
  }

  // The reference solver's signal on the scans set up: [scan][point].
  static std::vector<std::vector<double>> ReferenceSignal() {
    std::vector<double> times, radii;
    for (int j = 1; j <= ScanDataSet.NFILES; ++j) times.push_back(ScanDataSet.ScanHeaders[j].Time);
    for (int k = 1; k <= ScanDataSet.ScanPointCount[1]; ++k)
      radii.push_back(ScanDataSet.ScanRadius[1][k]);
    return reference_lamm::Signal({kTrueMeniscus, kTrueBottom, kBottomRpm},
                                  {{kS * 1e-13, kD * 1e-7, kFringes}}, times, radii);
  }

  static void MakeData(const std::vector<std::vector<double>>& reference, unsigned seed) {
    std::mt19937 random(seed);
    std::normal_distribution<float> noise(0.0f, kBottomNoise);
    for (int j = 1; j <= ScanDataSet.NFILES; ++j)
      for (int k = 1; k <= ScanDataSet.ScanPointCount[j]; ++k) {
        const float r = ScanDataSet.ScanRadius[j][k];
        ScanDataSet.ScanSignal[j][k] = static_cast<float>(reference[j - 1][k - 1]) +
                                       0.03f * std::sin(9.0f * r) + 0.02f * static_cast<float>(j) +
                                       noise(random);
      }
  }

  // The true species with TI and RI noise fitted; the radial positions
  // given float.
  static void SetModel(float meniscus, float bottom, bool meniscusFitted, bool bottomFitted) {
    ModelParametersRecord& mp = ModelParameters;
    mp.ComponentOn = {};
    mp.ComponentOn[1] = 1;
    mp.SedCoefficient[1] = kS;
    mp.MassOrD[1] = kD;
    mp.Concentration[1] = kFringes;
    mp.Meniscus = meniscus;
    mp.Bottom = bottom;
    mp.MeniscusFitted = meniscusFitted ? 1 : 0;
    mp.BottomFitted = bottomFitted ? 1 : 0;
    FitControl.TINoiseFitted = true;
    mp.RINoiseFitted = 1;
    DeriveFitModeFlags();
    PackParameterVector();
  }

  // The rmsd with the bottom at b, everything else true: the bottom
  // floating (the only parameter), or held at b with the meniscus floating
  // at the truth.
  static float RmsdAtBottom(float b, bool floating) {
    if (!floating) {
      ModelParameters.Bottom = b;
      PackParameterVector();
    }
    std::vector<float> v(4, 0.0f);
    EXPECT_EQ(PackFloating(static_cast<int>(v.size()) - 1, v.data()), 1);
    v[1] = floating ? b : kTrueMeniscus;
    return SimplexSim(v.data(), nullptr);
  }

  static void ExpectNoStepAndMinimumAtTheTruth(bool floating) {
    std::vector<float> bottoms;
    for (int k = 0; k < 13; ++k) bottoms.push_back(7.17f + 2e-3f * static_cast<float>(k));
    for (int k = 0; k < 14; ++k) bottoms.push_back(7.196f + 1e-3f * static_cast<float>(k));
    for (int k = 0; k < 250; ++k) bottoms.push_back(7.21f + 1e-4f * static_cast<float>(k));
    for (int k = 0; k <= 15; ++k) bottoms.push_back(7.235f + 1e-3f * static_cast<float>(k));
    std::vector<float> rmsd;
    for (const float b : bottoms) rmsd.push_back(RmsdAtBottom(b, floating));
    for (std::size_t i = 1; i < rmsd.size(); ++i)
      if (bottoms[i - 1] >= 7.197f) {
        EXPECT_NEAR(rmsd[i] / rmsd[i - 1], 1.0, 0.005)
            << "bottom " << bottoms[i - 1] << " to " << bottoms[i] << ": " << rmsd[i - 1] << " to "
            << rmsd[i];
      }
    const std::size_t best =
        static_cast<std::size_t>(std::min_element(rmsd.begin(), rmsd.end()) - rmsd.begin());
    EXPECT_NEAR(bottoms[best], kTrueBottom, 0.005f) << "rmsd " << rmsd[best];
  }
};

// Along the bottom: steps of 1e-4 cm where the open bottom is switched on
// as the bottom passes (7.218 cm; a held bottom, which a user moves from
// run to run) or used to be (a fitted one), of 1e-3 cm elsewhere. Below
// the truth the pile-up at the bottom reaches into the data and the rmsd
// falls steeply toward its minimum (steps of 2e-3 cm there; with the grid
// that resolves the pile-up the fall goes on smoothly to 7.197 cm, 0.5 %
// from 7.196 cm); from there on no step changes it by more than 0.5 %.
TEST_F(BottomContinuityTest, RmsdHasNoStepAlongTheBottomAndItsMinimumAtTheTruth) {
  for (const bool floating : {true, false}) {
    SCOPED_TRACE(floating ? "bottom fitted" : "bottom held");
    SetModel(kTrueMeniscus, kTrueBottom, !floating, floating);
    ASSERT_TRUE(FitPreconditions(nullptr));
    ExpectNoStepAndMinimumAtTheTruth(floating);
  }
}

// Meniscus and bottom fitted by Levenberg-Marquardt from 0.02 cm off on
// either side, on a few noise seeds: every fit of one data set ends on
// one level of the rmsd. Data to 7.13 cm place the bottom (at the truth,
// within the 0.005 cm the rmsd's minimum gives); data to 7.1 cm do not
// above about 7.18 cm: with the finest discretisation the rmsd is flat to
// 1e-6 from 7.19 to 7.25 cm, and below 7.175 cm it rises by 0.3 % and
// more as the pile-up at the bottom reaches the data. There the fits may
// end anywhere above, but on the same level. The fits measure and refine
// their model (twice as fine here).
TEST_F(BottomContinuityTest, MeniscusAndBottomFittedFromEitherSideEndOnOneLevel) {
  struct Cell {
    double last;  // the data's last radius, where the fit ends
    std::vector<unsigned> seeds;
    float lowest, highest;  // the bottoms the data leave open
  };
  const Cell cells[] = {{kLastRadius, {78}, kTrueBottom - 0.005f, kTrueBottom + 0.005f},
                        {7.1, {78, 82}, 7.175f, 7.25f}};
  const float starts[][2] = {{5.88f, 7.18f}, {5.88f, 7.22f}, {5.92f, 7.18f}, {5.92f, 7.22f}};
  for (const Cell& cell : cells) {
    SetUpVelocityFitCell(kBottomScans, 0.005, kScanInterval, kBottomRpm, cell.last);
    FitControl.MassInsteadOfD = false;
    FitControl.MAXBOTTOM = 7.25f;
    const std::vector<std::vector<double>> reference = ReferenceSignal();
    for (const unsigned seed : cell.seeds) {
      MakeData(reference, seed);
      std::vector<float> rmsd;
      for (const auto& start : starts) {
        SCOPED_TRACE(testing::Message() << "data to " << cell.last << ", seed " << seed << ", from "
                                        << start[0] << " and " << start[1]);
        SetModel(start[0], start[1], true, true);
        FitDriverSettings.OptimizerKind = OptimizerChoice::LevenbergMarquardt;
        EXPECT_TRUE(FitDriver(nullptr));
        EXPECT_TRUE(FitOutcome.Converged) << FitOutcomeNote();
        EXPECT_NEAR(ModelParameters.Meniscus, kTrueMeniscus, 5e-4f);
        EXPECT_GE(ModelParameters.Bottom, cell.lowest);
        EXPECT_LE(ModelParameters.Bottom, cell.highest);
        rmsd.push_back(FitControl.CurrentRmsd);
      }
      const auto [least, most] = std::minmax_element(rmsd.begin(), rmsd.end());
      EXPECT_LT(*most / *least, 1.005f)
          << "data to " << cell.last << ", seed " << seed << ": rmsd " << *least << " to " << *most;
    }
  }
}

}  // namespace
