// The model as a function of the meniscus and the bottom. Noise-free data of
// one species at 30 fringes come from a reference solution (the program's
// solver on a uniform grid of 4000 points with steps fifty times finer than
// the default, shown to have converged by halving both); the default
// numerics then compute the model at 21 meniscus values 1e-5 cm apart and at
// 21 bottom values. Near its minimum the rmsd squared must follow a parabola:
// steps of the solver that depend on the positions through thresholds or
// rounded counts made it jump by up to a quarter between neighbours.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "models/ModelsTestSupport.h"
#include "models/ParameterPacking.h"
#include "models/SimulateModel.h"

namespace {

constexpr float kLoading = 30.0f;  // fringes
constexpr float kMeniscus = 5.9f, kBottom = 7.2f;
constexpr int kHalfRange = 10;
constexpr float kPositionStep = 1e-5f;  // cm

class RadialPositionSmoothnessTest : public ModelsTest {
 protected:
  void SetUp() override {
    ModelsTest::SetUp();
    SetUpVelocityFitCell(15, 0.005, 900.0, 50000.0f);
  }

  static void SetModel(float meniscus, float bottom) {
    ModelParametersRecord& mp = ModelParameters;
    mp.ComponentOn = {};
    mp.ComponentOn[1] = 1;
    mp.SedCoefficient[1] = 4.0f;
    mp.MassOrD[1] = 50000.0f;
    mp.Concentration[1] = kLoading;
    mp.Meniscus = meniscus;
    mp.Bottom = bottom;
    DeriveFitModeFlags();
    PackParameterVector();
  }

  // The model over the fit range of every scan.
  static std::vector<double> Model(float meniscus, float bottom) {
    SetModel(meniscus, bottom);
    SimulateModel(nullptr);
    std::vector<double> values;
    for (int j = 1; j <= ScanDataSet.NFILES; ++j)
      for (int k = ScanDataSet.ScanFirstFitIndex[j]; k <= ScanDataSet.ScanLastFitIndex[j]; ++k)
        values.push_back(ScanDataSet.ScanModel[j][k]);
    return values;
  }

  static std::vector<double> Reference(int gridSize, double maxChange) {
    LammSolverSettingsRecord& l = LammSolverSettings;
    l = LammSolverSettingsRecord{};
    l.AutomaticAlgorithm = false;
    l.FixedGrid = true;
    l.MovingFrame = false;
    l.AutoGridSize = false;
    l.OptimizeGridSpacing = false;
    l.DynamicTruncation = false;
    l.DefaultLammGridSize = gridSize;
    l.MaxChangePerStep = maxChange;
    std::vector<double> values = Model(kMeniscus, kBottom);
    l = LammSolverSettingsRecord{};
    return values;
  }

  static double MeanSquare(const std::vector<double>& a, const std::vector<double>& b) {
    double sum = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
    return sum / static_cast<double>(a.size());
  }
};

// Least-squares parabola through (k, y[k]) for k = -kHalfRange..kHalfRange;
// each y within 3 % of it. Returns the parabola's curvature.
double ExpectParabola(const std::vector<double>& y, const char* what) {
  // Normal equations of a + b k + c k^2 on the symmetric points.
  double s0 = 0, s2 = 0, s4 = 0, t0 = 0, t1 = 0, t2 = 0;
  for (int k = -kHalfRange; k <= kHalfRange; ++k) {
    const double v = y[static_cast<std::size_t>(k + kHalfRange)], k2 = double(k) * k;
    s0 += 1;
    s2 += k2;
    s4 += k2 * k2;
    t0 += v;
    t1 += k * v;
    t2 += k2 * v;
  }
  const double b = t1 / s2;
  const double c = (s0 * t2 - s2 * t0) / (s0 * s4 - s2 * s2);
  const double a = (t0 - c * s2) / s0;
  for (int k = -kHalfRange; k <= kHalfRange; ++k) {
    const double fit = a + b * k + c * k * k;
    EXPECT_NEAR(y[static_cast<std::size_t>(k + kHalfRange)] / fit, 1.0, 0.03)
        << what << " step " << k;
  }
  return c;
}

TEST_F(RadialPositionSmoothnessTest, RmsdFollowsAParabolaInMeniscusAndBottom) {
  const std::vector<double> data = Reference(4000, 0.02);
  // Halving the grid and the steps changes the reference by far less than
  // the differences measured below.
  EXPECT_LT(std::sqrt(MeanSquare(data, Reference(2000, 0.04))), 1e-5 * kLoading);

  std::vector<double> byMeniscus, byBottom;
  for (int k = -kHalfRange; k <= kHalfRange; ++k) {
    byMeniscus.push_back(MeanSquare(data, Model(kMeniscus + kPositionStep * k, kBottom)));
    byBottom.push_back(MeanSquare(data, Model(kMeniscus, kBottom + kPositionStep * k)));
  }
  // The meniscus places the boundary: its parabola is curved. The data end
  // at 7 cm, where back-diffusion from the bottom does not reach, and the
  // model is flat in the bottom.
  EXPECT_GT(ExpectParabola(byMeniscus, "meniscus"), 0.0);
  ExpectParabola(byBottom, "bottom");
}

}  // namespace
