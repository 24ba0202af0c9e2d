// The edge of a band or two-level loading on the solver's grid. The edge
// falls anywhere inside an element; put on the nearest node, the loading
// gained or lost a node's share as the edge crossed one, and the model
// stood still between crossings and jumped at each, so a fitted band width
// saw a staircase.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "lamm/CLammIdeal.h"
#include "lamm/LammSetupFixture.h"
#include "support/TestSupport.h"

namespace loading_edge {

struct Pattern {
  const char* what;
  std::uint8_t band, inverted;
  float twoLevelFactor;  // > 0: the band holds this share of the loading
  double inner, outer;   // of c0, below the edge and from it on
};

const Pattern kPatterns[] = {{"band", 1, 0, 0.0f, 1.0, 0.0},
                             {"empty band", 1, 1, 0.0f, 0.0, 1.0},
                             {"two levels", 0, 0, 0.25f, 0.25, 1.0}};

void SetPattern(CLammIdeal& l, const Pattern& p, float width) {
  l.SetBandLoading(p.band, width, p.inverted);
  if (p.twoLevelFactor > 0) l.SetBandProfile(width, p.twoLevelFactor);
}

// The integral of c r dr of the grid's profile (straight between nodes):
// c r is quadratic on each element, so Simpson's rule is exact there.
double GridAmount(const CLammIdeal& l) {
  double sum = 0.0;
  for (int i = 1; i < l.GridSize; ++i) {
    const double a = l.Radius[i], b = l.Radius[i + 1], m = 0.5 * (a + b);
    const double ca = l.Concentration[i], cb = l.Concentration[i + 1];
    sum += (b - a) / 6 * (ca * a + 4 * (0.5 * (ca + cb)) * m + cb * b);
  }
  return sum;
}

// The loading's own integral of c r dr from meniscus m to bottom b with
// the edge at e.
double LoadingAmount(const Pattern& p, double c0, double m, double e, double b) {
  const double below = 0.5 * (e * e - m * m), beyond = 0.5 * (b * b - e * e);
  return c0 * (p.inner * below + p.outer * beyond);
}

// Every pattern on an equal and on a widening grid, with the edge on a
// node and at several places inside an element: the grid holds the
// loading's amount to rounding, and nodes whose elements lie wholly on one
// side hold that side's value. Snapped to the nodes, the band 0.1 cm wide
// held up to 5.0 % too much or too little (a node's share of 0.01 cm).
TEST(LoadingEdgeTest, TheGridHoldsTheLoadingWhereverItsEdgeFalls) {
  constexpr double m = 6.0, b = 7.0, c0 = 2.0;
  constexpr int n = 101;
  for (const bool widening : {false, true})
    for (const Pattern& p : kPatterns)
      for (const double offset : {0.0, 0.1, 0.37, 0.5, 0.83, 0.999}) {
        SCOPED_TRACE(::testing::Message() << p.what << (widening ? ", widening grid" : "")
                                          << ", edge " << offset << " of an element past a node");
        CLammIdeal l;
        l.SetParameters(4.5, 6e-7, m, b, c0, 6.1f, 6.9f);
        l.GridSize = n;
        ASSERT_EQ(l.AllocWorkArrays(), 1);
        for (int i = 1; i <= n; ++i) {
          const double x = (i - 1.0) / (n - 1);
          l.Radius[i] = widening ? m + (b - m) * x * x : m + (b - m) * x;
        }
        // The edge 0.1 cm (an equal grid's tenth node) plus the offset.
        const int node = widening ? 32 : 11;
        const double h = l.Radius[node + 1] - l.Radius[node];
        const float width = static_cast<float>(l.Radius[node] - m + offset * h);
        SetPattern(l, p, width);
        l.SetInitialCondition();
        const double edge = m + static_cast<double>(width);
        EXPECT_NEAR(GridAmount(l), LoadingAmount(p, c0, m, edge, b), 1e-12 * c0);
        for (int i = 1; i <= n; ++i) {
          if (i < n && l.Radius[i + 1] <= edge) {
            ASSERT_EQ(l.Concentration[i], c0 * p.inner) << "node " << i;
          } else if (i > 1 && l.Radius[i - 1] >= edge) {
            ASSERT_EQ(l.Concentration[i], c0 * p.outer) << "node " << i;
          } else {
            ASSERT_GE(l.Concentration[i], c0 * std::min(p.inner, p.outer)) << "node " << i;
            ASSERT_LE(l.Concentration[i], c0 * std::max(p.inner, p.outer)) << "node " << i;
          }
        }
      }
}

class LoadingEdgeRunTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    data.MakeScans(4, 50000);
  }

  // The model (of the loading) with the pattern's edge `width` from the
  // meniscus, on a grid of 300 nodes; the moving frame or the fixed grid.
  std::vector<float> ModelAt(const Pattern& p, bool movingFrame, float width) {
    CLammIdeal l;
    data.Configure(l, kSoluteS, kSoluteD);
    LammSetupFixture::SetDefaultNumerics(l, movingFrame ? 1 : 0, movingFrame ? 0 : 1, 0);
    l.DefaultGridSize = 300;
    SetPattern(l, p, width);
    EXPECT_EQ(l.Solve(), 0);
    element = l.Radius[3] - l.Radius[2];
    std::vector<float> rows;
    for (int k = 1; k <= data.ScanCount(); ++k)
      for (int i = 1; i <= data.PointCount(); ++i) rows.push_back(data.Output[k][i]);
    return rows;
  }

  LammSetupFixture data;
  double element = 0.0;  // cm, the grid's spacing near the meniscus
};

double RmsChange(const std::vector<float>& a, const std::vector<float>& b) {
  double sum = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) sum += std::pow(b[i] - a[i], 2);
  return std::sqrt(sum / static_cast<double>(a.size()));
}

// The edge swept over two elements in steps of a twelfth of one: the
// model's change per step is even (no step above its neighbours' sum, none
// above 1.5 times the mean). Snapped to the nodes, the model stood still
// over eleven steps and moved by the node's whole share at the twelfth:
// 1.25e-2 of the loading for the band on the fixed grid, twelve times the
// mean step of 1.04e-3.
TEST_F(LoadingEdgeRunTest, TheModelFollowsTheEdgeEvenly) {
  struct Road {
    const Pattern& pattern;
    bool movingFrame;
  };
  const Road roads[] = {
      {kPatterns[0], false}, {kPatterns[1], false}, {kPatterns[2], false}, {kPatterns[0], true}};
  constexpr int kSteps = 24;
  for (const Road& road : roads) {
    SCOPED_TRACE(::testing::Message()
                 << road.pattern.what << (road.movingFrame ? ", moving frame" : ", fixed grid"));
    std::vector<float> last = ModelAt(road.pattern, road.movingFrame, 0.05f);
    const double step = element / 12;
    std::vector<double> changes;
    for (int k = 1; k <= kSteps; ++k) {
      const std::vector<float> next =
          ModelAt(road.pattern, road.movingFrame, static_cast<float>(0.05 + k * step));
      changes.push_back(RmsChange(last, next));
      last = next;
    }
    double mean = 0.0;
    for (const double c : changes) mean += c / kSteps;
    ASSERT_GT(mean, 0.0);
    for (int k = 0; k < kSteps; ++k) {
      EXPECT_LE(changes[k], 1.5 * mean) << "step " << k << ": " << changes[k] << ", mean " << mean;
      if (k > 0 && k + 1 < kSteps) {
        EXPECT_LE(changes[k], changes[k - 1] + changes[k + 1])
            << "step " << k << ": " << changes[k] << " against " << changes[k - 1] << " and "
            << changes[k + 1];
      }
    }
  }
}

}  // namespace loading_edge
