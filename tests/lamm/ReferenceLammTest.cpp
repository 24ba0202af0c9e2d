// The tests' own Lamm solver (tests/support/ReferenceLamm.h) against what is
// known without it: its own convergence under finer grids and steps, mass
// kept to rounding, and the analytic limits (no diffusion: a square boundary
// at m exp(s w^2 t) over a plateau diluted as exp(-2 s w^2 t); no
// sedimentation: uniform for ever; long times: the equilibrium exponential).
// Test data of other folders come from it, so its accuracy is what their
// judgements of the program rest on.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "support/ReferenceLamm.h"

namespace {

using reference_lamm::Cell;
using reference_lamm::Numerics;

double LargestDifference(const std::vector<std::vector<double>>& a,
                         const std::vector<std::vector<double>>& b) {
  double largest = 0.0;
  for (std::size_t j = 0; j < a.size(); ++j)
    for (std::size_t k = 0; k < a[j].size(); ++k)
      largest = std::max(largest, std::fabs(a[j][k] - b[j][k]));
  return largest;
}

double Mass(const reference_lamm::NodeSolution& solution, std::size_t timeIndex) {
  double mass = 0.0;
  for (std::size_t i = 0; i < solution.Volume.size(); ++i)
    mass += solution.Volume[i] * solution.AtTimes[timeIndex][i];
  return mass;
}

// A run like the tests' velocity data: 5 S, 6e-7 cm^2/s at 50,000 rpm,
// scans to 4,000 s on radii every 0.006 cm, up to 0.05 cm from the bottom
// (closer, the pile-up's exponential of some 0.006 cm is resolved to about
// 1e-5 of its height).
struct VelocityRun {
  Cell cell{5.8, 7.2, 50000.0};
  std::vector<reference_lamm::Species> species{{5e-13, 6e-7, 1.0}};
  std::vector<double> times{800.0, 1600.0, 2400.0, 3200.0, 4000.0};
  std::vector<double> radii;
  VelocityRun() {
    for (double r = 5.81; r < 7.15; r += 0.006) radii.push_back(r);
  }
};

TEST(ReferenceLammTest, ConvergesUnderFinerGridsAndSteps) {
  const VelocityRun run;
  const auto standard = reference_lamm::Signal(run.cell, run.species, run.times, run.radii);
  // The boundary is there: near 0 at the meniscus, the plateau beyond it.
  EXPECT_LT(standard.back().front(), 1e-3);
  EXPECT_GT(standard.back()[run.radii.size() / 2], 0.5);

  Numerics finerGrid;
  finerGrid.Intervals *= 2;
  EXPECT_LT(LargestDifference(standard, reference_lamm::Signal(run.cell, run.species, run.times,
                                                               run.radii, finerGrid)),
            3e-6);
  Numerics finerSteps;
  finerSteps.StepError /= 20.0;
  EXPECT_LT(LargestDifference(standard, reference_lamm::Signal(run.cell, run.species, run.times,
                                                               run.radii, finerSteps)),
            3e-6);
  // Without the extrapolation between grids the error is the scheme's own,
  // a thousand times larger: the extrapolation is what the accuracy rests on.
  Numerics oneGrid;
  oneGrid.ExtrapolateGrid = false;
  const double single = LargestDifference(
      standard, reference_lamm::Signal(run.cell, run.species, run.times, run.radii, oneGrid));
  EXPECT_GT(single, 1e-4);
  EXPECT_LT(single, 1e-3);
}

// Mass is kept to rounding with and without diffusion, and a species that
// does not sediment stays uniform.
TEST(ReferenceLammTest, KeepsTheMassAndAnUnsedimentingSpeciesUniform) {
  const VelocityRun run;
  for (const double D : {6e-7, 0.0}) {
    const auto solution = reference_lamm::SolveSpecies(run.cell, 5e-13, D, run.times);
    const double loaded =
        0.5 * (run.cell.Bottom * run.cell.Bottom - run.cell.Meniscus * run.cell.Meniscus);
    for (std::size_t j = 0; j < run.times.size(); ++j)
      EXPECT_NEAR(Mass(solution, j), loaded, 1e-12 * loaded) << "D " << D << ", scan " << j;
  }
  const auto still = reference_lamm::SolveSpecies(run.cell, 0.0, 6e-7, run.times);
  for (const auto& scan : still.AtTimes)
    for (const double c : scan) ASSERT_NEAR(c, 1.0, 1e-12);
}

// Without diffusion the plateau is diluted as exp(-2 s w^2 t) and the
// boundary, by the mass behind it (the second moment), sits at
// m exp(s w^2 t); it sharpens towards a step as the grid is refined.
TEST(ReferenceLammTest, WithoutDiffusionTheBoundaryIsASquareStepAtTheSedimentingRadius) {
  const Cell cell{5.8, 7.2, 50000.0};
  const double s = 5e-13;
  const double w2 = std::pow(reference_lamm::Omega(cell.Rpm), 2);
  const std::vector<double> times{1000.0, 2500.0};
  double width[2] = {0.0, 0.0};
  int pass = 0;
  for (const int intervals : {1000, 4000}) {
    Numerics numerics;
    numerics.Intervals = intervals;
    const auto solution = reference_lamm::SolveSpecies(cell, s, 0.0, times, numerics);
    for (std::size_t j = 0; j < times.size(); ++j) {
      SCOPED_TRACE(times[j]);
      const double boundary = cell.Meniscus * std::exp(s * w2 * times[j]);
      const double plateau = std::exp(-2.0 * s * w2 * times[j]);
      const double probe = boundary + 0.15;
      EXPECT_NEAR(reference_lamm::ValueAt(solution, static_cast<int>(j), probe), plateau, 1e-9);
      // The mass from the meniscus to the face past the probe node.
      const std::size_t last = static_cast<std::size_t>((probe - cell.Meniscus) /
                                                        (cell.Bottom - cell.Meniscus) * intervals);
      double mass = 0.0;
      for (std::size_t i = 0; i <= last; ++i) mass += solution.Volume[i] * solution.AtTimes[j][i];
      const double face = 0.5 * (solution.Radius[last] + solution.Radius[last + 1]);
      const double secondMoment = std::sqrt(face * face - 2.0 * mass / plateau);
      EXPECT_NEAR(secondMoment, boundary, 1e-7);
      // The radii where 10 % and 90 % of the plateau are reached.
      double low = 0.0, high = 0.0;
      for (std::size_t i = 0; i < solution.Radius.size(); ++i) {
        const double c = solution.AtTimes[j][i] / plateau;
        if (low == 0.0 && c >= 0.1) low = solution.Radius[i];
        if (high == 0.0 && c >= 0.9) high = solution.Radius[i];
      }
      EXPECT_LT(low, boundary);
      EXPECT_GT(high, boundary);
      if (j + 1 == times.size()) width[pass] = high - low;
    }
    ++pass;
  }
  // The width is the scheme's own diffusion, which goes as the square root
  // of the interval: halved by four times the intervals.
  EXPECT_LT(width[0], 0.05);
  EXPECT_NEAR(width[1] / width[0], 0.5, 0.08);
}

// A short column at low speed comes to sedimentation equilibrium,
// c(r) = K exp(s w^2 r^2 / (2 D)), K from the mass loaded.
TEST(ReferenceLammTest, ComesToTheEquilibriumExponential) {
  const Cell cell{6.9, 7.2, 20000.0};
  const double s = 2e-13, D = 6e-7;
  const double sigma = s * std::pow(reference_lamm::Omega(cell.Rpm), 2) / (2.0 * D);
  const double m2 = cell.Meniscus * cell.Meniscus, b2 = cell.Bottom * cell.Bottom;
  const double K = sigma * (b2 - m2) / (std::exp(sigma * b2) - std::exp(sigma * m2));
  std::vector<double> radii;
  for (double r = 6.9; r <= 7.2; r += 0.01) radii.push_back(r);
  const auto signal = reference_lamm::Signal(cell, {{s, D, 1.0}}, {2e4, 2e6}, radii, Numerics{300});
  double before = 0.0;
  for (std::size_t k = 0; k < radii.size(); ++k) {
    const double exact = K * std::exp(sigma * radii[k] * radii[k]);
    EXPECT_NEAR(signal[1][k], exact, 1e-6 * exact) << radii[k];
    before = std::max(before, std::fabs(signal[0][k] - exact) / exact);
  }
  // And it was not there from the start.
  EXPECT_GT(before, 1e-4);
}

}  // namespace
