// The model as a function of the bottom. Data of one species (4.5 S,
// 6.5e-7 cm^2/s) at 55,000 rpm and 30 fringes, fitted to 7.13 cm in a cell
// ending at 7.2 cm, come from the reference solver
// (tests/support/ReferenceLamm.h), with noise and time- and
// radial-invariant offsets; TI and RI noise are fitted. The bottom, open to
// an outflow where back-diffusion hardly reaches the fitted radii, and with
// it the widening grid and the window that leaves out the plateau, was
// switched on by the bottom's position (7.218 cm here): the rmsd jumped by
// 7.5 % there.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "models/FitDriver.h"
#include "models/FitObjective.h"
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
    MakeData();
  }

  static void MakeData() {
    std::vector<double> times, radii;
    for (int j = 1; j <= ScanDataSet.NFILES; ++j) times.push_back(ScanDataSet.ScanHeaders[j].Time);
    for (int k = 1; k <= ScanDataSet.ScanPointCount[1]; ++k)
      radii.push_back(ScanDataSet.ScanRadius[1][k]);
    const std::vector<std::vector<double>> reference =
        reference_lamm::Signal({kTrueMeniscus, kTrueBottom, kBottomRpm},
                               {{kS * 1e-13, kD * 1e-7, kFringes}}, times, radii);
    std::mt19937 random(78);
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

  // The rmsd with the bottom at b, everything else true.
  static float RmsdAtBottom(float b) {
    std::vector<float> v(4, 0.0f);
    EXPECT_EQ(PackFloating(static_cast<int>(v.size()) - 1, v.data()), 1);
    v[1] = b;
    return SimplexSim(v.data(), nullptr);
  }
};

// Along the bottom: steps of 1e-4 cm where the open bottom used to be
// switched on (7.218 cm), of 1e-3 cm elsewhere. Below the truth the pile-up
// at the bottom reaches into the data and the rmsd falls steeply toward its
// minimum (steps of 2e-3 cm there); from there on no step changes it by
// more than 0.5 %.
TEST_F(BottomContinuityTest, RmsdHasNoStepAlongTheBottomAndItsMinimumAtTheTruth) {
  SetModel(kTrueMeniscus, kTrueBottom, false, true);
  ASSERT_TRUE(FitPreconditions(nullptr));
  std::vector<float> bottoms;
  for (int k = 0; k < 13; ++k) bottoms.push_back(7.17f + 2e-3f * static_cast<float>(k));
  for (int k = 0; k < 14; ++k) bottoms.push_back(7.196f + 1e-3f * static_cast<float>(k));
  for (int k = 0; k < 250; ++k) bottoms.push_back(7.21f + 1e-4f * static_cast<float>(k));
  for (int k = 0; k <= 15; ++k) bottoms.push_back(7.235f + 1e-3f * static_cast<float>(k));
  std::vector<float> rmsd;
  for (const float b : bottoms) rmsd.push_back(RmsdAtBottom(b));
  for (std::size_t i = 1; i < rmsd.size(); ++i)
    if (bottoms[i - 1] >= 7.195f) {
      EXPECT_NEAR(rmsd[i] / rmsd[i - 1], 1.0, 0.005)
          << "bottom " << bottoms[i - 1] << " to " << bottoms[i] << ": " << rmsd[i - 1] << " to "
          << rmsd[i];
    }
  const std::size_t best =
      static_cast<std::size_t>(std::min_element(rmsd.begin(), rmsd.end()) - rmsd.begin());
  EXPECT_NEAR(bottoms[best], kTrueBottom, 0.005f) << "rmsd " << rmsd[best];
}

}  // namespace
