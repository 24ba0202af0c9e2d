// The solver's default discretisation near a closed bottom, against the
// tests' own reference solver. Material sedimenting against the bottom
// piles up in a layer of thickness D / (s w^2 b), 0.007 cm for 4.5 S at
// 50,000 rpm: thinner than the equal grid's interval, and a grid that does
// not resolve it errs by a hundredth of the loading at the fit limit
// 0.05 cm before the bottom, where fitted data often end.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "lamm/CLammIdeal.h"
#include "lamm/LammSetupFixture.h"
#include "support/ReferenceLamm.h"

namespace {

// The rms difference of the fixture's rows from the reference solution of
// one species (s in S) at the fixture's times and radii, over the radii up
// to upTo.
double RmsFromTheReference(const LammSetupFixture& d, double s, double D, float rpm, double upTo) {
  std::vector<double> times, radii;
  for (int k = 1; k <= d.ScanCount(); ++k) times.push_back(d.Headers[k].Time);
  for (int i = 1; i <= d.PointCount(); ++i) radii.push_back(d.Radii[i]);
  const auto ref =
      reference_lamm::Signal({d.Meniscus, d.Bottom, rpm}, {{s * 1e-13, D, 1.0}}, times, radii);
  double sum = 0.0;
  int count = 0;
  for (int k = 1; k <= d.ScanCount(); ++k)
    for (int i = 1; i <= d.PointCount() && d.Radii[i] <= upTo + 1e-6; ++i) {
      const double x = d.Output[k][i] - ref[static_cast<std::size_t>(k - 1)][i - 1];
      sum += x * x;
      ++count;
    }
  return std::sqrt(sum / count);
}

// 60 scans every 300 s, the defaults of the numerical settings with the
// automatic method choice; the bottom held, or fitted (its least value
// 7.18 cm), which keeps the grid's intervals from the meniscus and cuts
// the last one at the bottom. The bound is of the loading, over the radii
// up to the fit limit 7.15 cm, where slow species' layers (0.02 to 0.04 cm)
// hold the data's last radii. The equal grid erred by 2.1e-3 (4.5 S at
// 50,000 rpm, held and fitted) and 5.2e-3 and 4.7e-3 (1.5 S); a grading
// to a sixth of the layer at the bottom, held to 12 % more nodes, by
// 2.7e-4 and 2.3e-4 (4.5 S), 1.1e-3 and 8.6e-4 (1.5 S), 7.3e-4 (4.5 S at
// 30,000 rpm) and 1.8e-3 (1.5 S at 60,000 rpm); to a twentieth over three
// and a half layers (1.5 S held to 35 % more nodes), by 8.3e-5, 1.0e-4,
// 2.6e-4, 2.0e-4, 1.4e-4 and 2.0e-4; with the added density scaled by how
// far the data reach into the layer and the taper lengthened with the
// data's distance from the bottom where the bottom is held, by 1.7e-4,
// 8.6e-5, 2.5e-4, 2.0e-4, 1.3e-4 and 2.1e-4 (held bottoms on 4 to 8 %
// fewer nodes, fitted ones on 1 to 3 % more).
TEST(BottomLayerTest, TheDefaultGridFollowsThePileUpAtTheBottom) {
  struct Case {
    double s, D;
    float rpm;
    double leastFittedBottom;  // 0: held
    double bound;
  };
  const Case cases[] = {{4.5, 6e-7, 50000.0f, 0.0, 2.5e-4}, {4.5, 6e-7, 50000.0f, 7.18, 2.5e-4},
                        {1.5, 9e-7, 50000.0f, 0.0, 3e-4},   {1.5, 9e-7, 50000.0f, 7.18, 3e-4},
                        {4.5, 6e-7, 30000.0f, 0.0, 2.5e-4}, {1.5, 9e-7, 60000.0f, 0.0, 2.5e-4}};
  LammSetupFixture d;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.s << " S at " << c.rpm << " rpm, least fitted bottom "
                                    << c.leastFittedBottom);
    d.MakeScans(60, c.rpm);
    CLammIdeal l;
    d.Configure(l, c.s, c.D);
    l.LeastFittedBottom = c.leastFittedBottom;
    ASSERT_EQ(l.Solve(), 0);
    EXPECT_EQ(l.FixedGrid, 1);
    EXPECT_LT(RmsFromTheReference(d, c.s, c.D, c.rpm, d.RightFitLimit), c.bound);
  }
}

// Data that end many layers before the bottom see the pile-up only through
// its tail, and the equal grid models them as well as a graded one: 12 S at
// 30,000 rpm and 4.5 S at 60,000 rpm, data to 7.15 cm, 12 and 11 layers
// before the bottom. The grid keeps to within a tenth of the equal grid's
// nodes (a node or two in the layer); a grading of the layer whatever the
// data added 21 and 23 % to every solve for nothing the data could tell.
TEST(BottomLayerTest, TheGradingAddsNodesOnlyWhereTheDataSeeThePileUp) {
  struct Case {
    double s, D;
    float rpm, dataEnd;
    double bound;
  };
  const Case cases[] = {{12.0, 3.5e-7, 30000.0f, 7.15f, 1e-4}, {4.5, 6e-7, 60000.0f, 7.15f, 2e-4}};
  LammSetupFixture d;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.s << " S at " << c.rpm << " rpm, data to " << c.dataEnd);
    d.RightFitLimit = c.dataEnd;
    d.MakeScans(60, c.rpm);
    CLammIdeal l;
    d.Configure(l, c.s, c.D);
    ASSERT_EQ(l.Solve(), 0);
    EXPECT_EQ(l.FixedGrid, 1);
    const double equal = l.UnroundedGridSize;
    ASSERT_GT(equal, 1.0);
    EXPECT_LE(l.GridSize, 1.1 * equal);
    EXPECT_LT(RmsFromTheReference(d, c.s, c.D, c.rpm, d.RightFitLimit), c.bound);
  }
}

}  // namespace
