// The Lamm solvers' node loops on every processor path this machine
// has: each wide path must give the baseline's values bit for bit, on
// lengths and starts that leave every kind of remainder after whole vectors,
// with the values the step control meets (zeros, values at the floor,
// negatives, not-a-number), and a whole solution must not change with the
// path.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "lamm/CLammIdeal.h"
#include "lamm/LammSetupFixture.h"
#include "lamm/LammVectorKernels.h"
#include "state/ComputationAbort.h"
#include "support/TestSupport.h"

namespace {

std::vector<LammVectorPath> WidePaths() {
  std::vector<LammVectorPath> paths;
  for (LammVectorPath p : {LammVectorPath::Avx2, LammVectorPath::Avx512})
    if (p <= WidestLammVectorPath()) paths.push_back(p);
  return paths;
}

std::string PathName(LammVectorPath p) {
  switch (p) {
    case LammVectorPath::Avx512:
      return "AVX-512";
    case LammVectorPath::Avx2:
      return "AVX2";
    case LammVectorPath::Baseline:
      break;
  }
  return "baseline";
}

// Runs f with the kernels held to one path, the widest restored after.
template <typename F>
auto OnPath(LammVectorPath path, F f) {
  const LammVectorPath before = UseLammVectorPath(path);
  auto result = f();
  UseLammVectorPath(before);
  return result;
}

bool SameBits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Lengths around the vector widths (4 and 8, 16 with two accumulators) and
// starts at the cell's first node, its second and further in.
struct Span {
  int first, last;
};
const Span kSpans[] = {{1, 1},   {1, 2},  {1, 3},  {1, 4},  {1, 5},   {2, 8},  {1, 9},
                       {2, 10},  {3, 17}, {1, 16}, {1, 17}, {5, 33},  {2, 40}, {7, 101},
                       {1, 250}, {3, 3},  {4, 2},  {9, 24}, {1, 1000}};

// A profile pair as a step leaves it: a depleted region, a rise, a plateau,
// with noise and the values a floor of 1e-4 separates.
struct Profiles {
  explicit Profiles(int n, unsigned seed) : c(n + 2), dark(n + 2), oldC(n + 2), oldDark(n + 2) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const double special[] = {0.0, -0.0, 1e-4, 2e-4, 5e-5, -1e-3, 1e-4 + 1e-19};
    for (std::size_t i = 0; i < c.size(); ++i) {
      for (std::vector<double>* v : {&c, &dark, &oldC, &oldDark}) {
        const double pick = u(rng);
        if (pick < 0.25)
          (*v)[i] = special[static_cast<std::size_t>(u(rng) * 7) % 7];
        else if (pick < 0.35)
          (*v)[i] = -u(rng) * 1e-3;
        else
          (*v)[i] = u(rng) * (pick < 0.6 ? 3e-4 : 1.0);
      }
    }
  }
  std::vector<double> c, dark, oldC, oldDark;
};

TEST(LammVectorKernels, ReductionsAgreeWithBaselineBitForBit) {
  for (const Span& s : kSpans)
    for (unsigned seed : {1u, 2u, 3u}) {
      Profiles p(s.last + 1, seed + static_cast<unsigned>(s.last));
      if (seed == 3u && s.last >= 4) {
        // A value that is not a number, inside the vectors and in the tail.
        p.c[static_cast<std::size_t>(s.last - 1)] = std::numeric_limits<double>::quiet_NaN();
        p.oldC[static_cast<std::size_t>(s.first + 1)] = std::numeric_limits<double>::quiet_NaN();
      }
      for (bool dark : {false, true}) {
        const double* d = dark ? p.dark.data() : nullptr;
        const double* od = dark ? p.oldDark.data() : nullptr;
        const auto largest = [&] { return LammLargestValue(p.c.data(), d, s.first, s.last); };
        const auto change = [&] {
          return LammLargestNodeChange(p.c.data(), d, p.oldC.data(), od, s.first, s.last, 1e-4);
        };
        const double largest0 = OnPath(LammVectorPath::Baseline, largest);
        const double change0 = OnPath(LammVectorPath::Baseline, change);
        for (LammVectorPath path : WidePaths()) {
          SCOPED_TRACE(PathName(path) + " nodes " + std::to_string(s.first) + ".." +
                       std::to_string(s.last) + " seed " + std::to_string(seed) +
                       (dark ? " with dark" : ""));
          EXPECT_TRUE(SameBits(OnPath(path, largest), largest0));
          EXPECT_TRUE(SameBits(OnPath(path, change), change0));
        }
      }
    }
}

// The step control's rules on a small hand-made case, on every path: a node
// above the floor counts against itself, one that rose from below it against
// its neighbour above the floor, one with no such neighbour not at all.
TEST(LammVectorKernels, NodeChangeFollowsTheFloorRules) {
  //                         1    2     3     4    5    6    7     8    9   10
  std::vector<double> old = {0,   1.0, 1e-5, 0.5, 1e-5, 0.0, 0.0, 1e-5, 2.0, 2.0, 2.0,
                             2.0, 2.0, 2.0,  2.0, 2.0,  2.0, 2.0, 2.0,  2.0, 2.0};
  std::vector<double> now = old;
  now[1] = 1.1;   // 0.1 against itself
  now[2] = 0.2;   // rose from below: against its right neighbour 0.5 -> 0.38
  now[4] = 1.0;   // rose from below: neighbours 0 and 0.5 -> against 0.5 (left): 2
  now[6] = 50.0;  // rose from below, no neighbour above the floor: left out
  now[7] = 1e-4;  // rose by no more than the floor: left out
  now[20] = 4.0;  // last node: not part of the nodes measured
  for (LammVectorPath path :
       {LammVectorPath::Baseline, LammVectorPath::Avx2, LammVectorPath::Avx512}) {
    if (path > WidestLammVectorPath()) continue;
    SCOPED_TRACE(PathName(path));
    const double e = OnPath(path, [&] {
      return LammLargestNodeChange(now.data(), nullptr, old.data(), nullptr, 1, 19, 1e-4);
    });
    EXPECT_DOUBLE_EQ(e, (1.0 - 1e-5) / 0.5);
    const double withoutNode4 = OnPath(path, [&] {
      return LammLargestNodeChange(now.data(), nullptr, old.data(), nullptr, 5, 19, 1e-4);
    });
    EXPECT_DOUBLE_EQ(withoutNode4, 0.0);
  }
}

TEST(LammVectorKernels, ProductsAndStepMatricesAgreeWithBaselineBitForBit) {
  for (const Span& s : kSpans) {
    const int n = s.last + 1;
    std::mt19937 rng(static_cast<unsigned>(n));
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> arrays[11];
    for (auto& a : arrays) {
      a.resize(static_cast<std::size_t>(n + 1));
      for (double& x : a) x = u(rng) * std::exp(20 * u(rng));
    }
    const auto rows = [&] {
      std::vector<double> y(static_cast<std::size_t>(n + 1), -1.0);
      LammTridiagonalRows(arrays[0].data(), arrays[1].data(), arrays[2].data(), arrays[3].data(),
                          y.data(), s.first + 1, s.last);
      return y;
    };
    const auto step = [&] {
      std::vector<double> out(6 * static_cast<std::size_t>(n + 1), -1.0);
      const auto at = [&](int k) { return out.data() + static_cast<std::size_t>(k * (n + 1)); };
      const LammStepDiagonals m{{arrays[0].data(), arrays[1].data(), arrays[2].data()},
                                {arrays[3].data(), arrays[4].data(), arrays[5].data()},
                                {at(0), at(1), at(2)},
                                {at(3), at(4), at(5)}};
      LammBuildStepDiagonals(m, arrays[6][1], s.last);
      return out;
    };
    // A moving-frame step's rows: implicit and right-hand side from mass,
    // diffusion and frame term.
    const auto frame = [&] {
      std::vector<double> out(4 * static_cast<std::size_t>(n + 1), -1.0);
      const auto at = [&](int k) { return out.data() + static_cast<std::size_t>(k * (n + 1)); };
      const auto in = [&](int k) { return arrays[k].data(); };
      const double* c = in(10);
      LammBuildFrameStepRows({{in(0), in(1), in(2)},
                              {in(4), in(5), in(6)},
                              {in(7), in(8), in(9)},
                              {at(0), at(1), at(2)},
                              at(3),
                              c[0],
                              c[1],
                              c[2],
                              c[0] * c[1]},
                             in(3), s.first + 1, s.last);
      return out;
    };
    const std::vector<double> rows0 = OnPath(LammVectorPath::Baseline, rows);
    const std::vector<double> step0 = OnPath(LammVectorPath::Baseline, step);
    const std::vector<double> frame0 = OnPath(LammVectorPath::Baseline, frame);
    for (LammVectorPath path : WidePaths()) {
      SCOPED_TRACE(PathName(path) + " rows " + std::to_string(s.first) + ".." +
                   std::to_string(s.last));
      // Bit for bit, and nothing written outside the rows asked for.
      EXPECT_EQ(0, std::memcmp(OnPath(path, rows).data(), rows0.data(), rows0.size() * 8));
      EXPECT_EQ(0, std::memcmp(OnPath(path, step).data(), step0.data(), step0.size() * 8));
      EXPECT_EQ(0, std::memcmp(OnPath(path, frame).data(), frame0.data(), frame0.size() * 8));
    }
  }
}

TEST(LammVectorKernels, BlowUpIsFoundWhereverItIs) {
  const double bad[] = {1.5e100, -2e100, std::numeric_limits<double>::quiet_NaN(),
                        std::numeric_limits<double>::infinity()};
  for (int n : {1, 3, 8, 15, 16, 17, 40}) {
    std::vector<double> x(static_cast<std::size_t>(n + 2), 1e100);
    x[0] = x[static_cast<std::size_t>(n + 1)] = bad[2];  // outside 1..n
    for (LammVectorPath path :
         {LammVectorPath::Baseline, LammVectorPath::Avx2, LammVectorPath::Avx512}) {
      if (path > WidestLammVectorPath()) continue;
      SCOPED_TRACE(PathName(path) + " n " + std::to_string(n));
      EXPECT_FALSE(OnPath(path, [&] { return LammProfileBlownUp(x.data(), n); }));
      for (int at = 1; at <= n; ++at)
        for (double b : bad) {
          x[static_cast<std::size_t>(at)] = b;
          EXPECT_TRUE(OnPath(path, [&] { return LammProfileBlownUp(x.data(), n); })) << at;
          x[static_cast<std::size_t>(at)] = -1e100;
        }
    }
  }
}

// The right edge's search for a low mean of three nodes: a dip at any node
// of the range (or just outside it, where only some means see it), on ranges
// around the vector widths.
TEST(LammVectorKernels, LowMeanOfThreeIsFoundWhereverItIs) {
  for (const Span& s : kSpans) {
    const int low = std::max(s.first, 3), high = s.last;
    std::vector<double> c(static_cast<std::size_t>(high + 3), 1.0);
    for (int dip = low - 2; dip <= high + 1; ++dip) {
      c[static_cast<std::size_t>(dip)] = 0.5;  // the means of dip..dip+2 fall to 5/6
      for (double level : {0.9, 0.8, 5.0 / 6}) {
        const auto search = [&] { return LammMeanOfThreeBelow(c.data(), low, high, level); };
        const bool expected = OnPath(LammVectorPath::Baseline, search);
        EXPECT_EQ(expected, level > 5.0 / 6 && low <= high && dip + 2 >= low && dip <= high);
        for (LammVectorPath path : WidePaths())
          EXPECT_EQ(OnPath(path, search), expected)
              << PathName(path) << " nodes " << low << ".." << high << " dip " << dip;
      }
      c[static_cast<std::size_t>(dip)] = 1.0;
    }
  }
}

// A whole fixed-grid run (windowed, error-controlled steps) writes the same
// scans on every path.
class LammVectorPathSolveTest : public HeadlessTest {};

TEST_F(LammVectorPathSolveTest, ScansDoNotDependOnThePath) {
  ComputationAbort = false;
  const auto solve = [] {
    LammSetupFixture data;
    data.MakeScans(6, 50000);
    CLammIdeal l;
    data.Configure(l, 4.5, 6e-7);
    LammSetupFixture::SetDefaultNumerics(l, 0, 1, 0);
    l.Solve();
    std::vector<float> rows;
    for (int k = 1; k <= data.ScanCount(); ++k)
      for (int i = 1; i <= data.PointCount(); ++i) rows.push_back(data.Output[k][i]);
    return rows;
  };
  const std::vector<float> baseline = OnPath(LammVectorPath::Baseline, solve);
  ASSERT_GT(baseline.size(), 100u);
  for (LammVectorPath path : WidePaths()) {
    SCOPED_TRACE(PathName(path));
    EXPECT_EQ(0, std::memcmp(OnPath(path, solve).data(), baseline.data(), baseline.size() * 4));
  }
}

}  // namespace
