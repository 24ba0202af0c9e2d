// Tikhonov regularisation at a confidence level, on a synthetic problem
// whose residuals are computed directly from kernel and data: the final
// chi-square ratio meets the F statistics target, and the cases that leave
// the unregularised solution, the targets and the alpha scale.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "state/ProgramFlags.h"
#include "distributions/DistributionNNLS.h"
#include "distributions/MaximumEntropy.h"
#include "distributions/ScaleRegularization.h"
#include "distributions/SmoothestNonNegative.h"
#include "distributions/SyntheticProblem.h"
#include "numerics/Statistics.h"
#include "support/TestSupport.h"

namespace {

const char* const kNoRegularization =
    "no regularization:  either P < 0.5, P = 1, or to low resolution";
const char* const kRatioNotice = "P > 1 => interpreting P value as chi-square ratio";

class ScaleRegularizationTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    RedrawSuppressed = false;
    SerialFitErrorCode = 0;
  }
  void TearDown() override {
    RedrawSuppressed = false;
    SerialFitErrorCode = 0;
    HeadlessTest::TearDown();
  }
};

// The target ratio of the context, computed here from the F statistics.
double ExpectedRatio(const synthetic::Problem& p, float pvalue) {
  const double dof = p.points * p.scans - p.n;
  return FCriticalRatio(pvalue, dof, dof);
}

std::vector<double> AlphaZeroSolution(synthetic::Problem& p) {
  AddSecondDerivativeMatrix(p.neq, p.Context(0.5f).Penalty, 0.0);
  EXPECT_EQ(NNLS(p.neq, p.n), NnlsResult::Solved);
  return {p.neq.DistSolution.data() + 1, p.neq.DistSolution.data() + 1 + p.n};
}

// A regularisation at P = 0.68 that reached its chi-square target and moved
// the solution away from other (by more than 1e-3 summed over the grid).
void ExpectTargetMetAwayFrom(const synthetic::Problem& p, const RegularizationOutcome& out,
                             const std::vector<double>& other) {
  ASSERT_TRUE(out.RootFound);
  const double ratio = ExpectedRatio(p, 0.68f);
  EXPECT_NEAR(out.ResultChiSquare / out.ChiSquareMin, ratio, (ratio - 1.0) * 0.001);
  double change = 0.0;
  for (int i = 1; i <= p.n; ++i)
    change += std::fabs(p.neq.DistSolution[i] - other[static_cast<std::size_t>(i - 1)]);
  EXPECT_GT(change, 1e-3);
}

struct TargetCase {
  const char* name;
  float p;
  PenaltyKind kind;
  int unseen;  // leading kernel columns without signal
};

TEST_F(ScaleRegularizationTest, FinalChiSquareRatioMeetsFStatisticsTarget) {
  const TargetCase cases[] = {
      {"second derivative, P = 0.68", 0.68f, PenaltyKind::SecondDerivative, 0},
      {"second derivative, P = 0.95", 0.95f, PenaltyKind::SecondDerivative, 0},
      {"weighted third derivative, P = 0.68", 0.68f, PenaltyKind::ThirdDerivative, 0},
      {"zero kernel columns, P = 0.68", 0.68f, PenaltyKind::SecondDerivative, 4},
  };
  for (const TargetCase& c : cases) {
    SCOPED_TRACE(c.name);
    synthetic::Problem p = synthetic::TwoPeakProblem(40, 17u, 0.01, c.unseen);
    RegularizationContext context = p.Context(c.p);
    context.Penalty.Kind = c.kind;
    std::vector<std::string> progress;
    context.Progress = [&](const std::string& text) { progress.push_back(text); };

    const RegularizationOutcome out = ScaleRegularization(p.neq, context);
    ASSERT_TRUE(out.RootFound);
    const double ratio = ExpectedRatio(p, c.p);
    const double chiMin = out.ChiSquareMin;
    const double chi = p.ResidualSquareSum(p.neq.DistSolution.data());
    EXPECT_NEAR(out.TargetChiSquareRatio, ratio, 1e-6);
    EXPECT_NEAR(chi / chiMin, ratio, (ratio - 1.0) * 0.001);
    EXPECT_NEAR(out.ResultChiSquare, chi, 1e-9 * chi);
    EXPECT_GT(out.AlphaScale, 0.0);
    EXPECT_GT(out.RegularizationAlpha, 0.0);

    for (int i = 1; i <= p.n; ++i) {
      EXPECT_GE(p.neq.DistSolution[i], 0.0);
      EXPECT_TRUE(std::isfinite(p.neq.DistSolution[i]));
    }
    EXPECT_NEAR(p.PeakPosition(p.neq.DistSolution.data(), 2.0, 5.0), 3.5, 0.5);
    EXPECT_NEAR(p.PeakPosition(p.neq.DistSolution.data(), 5.5, 9.0), 7.0, 0.5);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back().rfind("Scaling regularization alpha=", 0), 0u);
    EXPECT_TRUE(backend().Log().empty());
  }
}

// The weighted third derivative searches a second time with the penalty
// lowered on the peaks of the first solution: the result differs from an
// unweighted search (all weights 1), and still meets the target.
TEST_F(ScaleRegularizationTest, WeightedThirdDerivativeRunsASecondWeightedSearch) {
  synthetic::Problem p = synthetic::TwoPeakProblem(40, 19u, 0.01);
  RegularizationContext context = p.Context(0.68f);
  context.Penalty.Kind = PenaltyKind::ThirdDerivative;
  OneBasedArray<double> ones(1, p.n);
  for (int i = 1; i <= p.n; ++i) ones[i] = 1.0;
  context.Penalty.TP3Weights = ones.data();
  ASSERT_TRUE(ScaleRegularization(p.neq, context).RootFound);
  const std::vector<double> unweighted(p.neq.DistSolution.data() + 1,
                                       p.neq.DistSolution.data() + 1 + p.n);

  context.Penalty.TP3Weights = nullptr;
  ExpectTargetMetAwayFrom(p, ScaleRegularization(p.neq, context), unweighted);
}

// The combined setting regularises its first pass: the penalty applies on a
// one-dimensional model, and the result is not the plain NNLS solution.
TEST_F(ScaleRegularizationTest, CombinedSettingAppliesThePenaltyOnOneDimensionalModels) {
  synthetic::Problem p = synthetic::TwoPeakProblem(40, 23u, 0.01);
  const std::vector<double> plain = AlphaZeroSolution(p);
  RegularizationTypeRecord type;
  type.MaxEntRegularizationOn = true;
  type.BothRegularizations = true;
  RegularizationContext context = p.Context(0.68f);
  context.Penalty.Kind = OneDimensionalPenalty(type);

  ExpectTargetMetAwayFrom(p, ScaleRegularization(p.neq, context), plain);
}

struct PlainCase {
  const char* name;
  float p;
  int n;
  bool nonlinearSearch, finalEvaluation, monteCarlo, info, suppressed;
  bool notice;
};

// Every path that keeps the alpha-0 solution, and when the notice shows.
TEST_F(ScaleRegularizationTest, KeepsTheUnregularisedSolutionWhereNoScalingApplies) {
  const PlainCase cases[] = {
      {"P = 0.5", 0.5f, 40, false, false, false, true, false, true},
      {"P below 0.5", 0.3f, 40, false, false, false, true, false, true},
      {"P = 1", 1.0f, 40, false, false, false, true, false, true},
      {"three grid points", 0.95f, 3, false, false, false, true, false, true},
      {"no wizard messages", 0.3f, 40, false, false, false, false, false, false},
      {"serial fit", 0.3f, 40, false, false, false, true, true, false},
      {"Monte Carlo", 0.3f, 40, false, false, true, true, false, false},
      {"intermediate fit evaluation", 0.95f, 40, true, false, false, true, false, false},
  };
  for (const PlainCase& c : cases) {
    SCOPED_TRACE(c.name);
    backend().ClearLog();
    RedrawSuppressed = c.suppressed;
    synthetic::Problem p = synthetic::TwoPeakProblem(c.n, 29u, 0.01);
    const std::vector<double> plain = AlphaZeroSolution(p);
    RegularizationContext context = p.Context(c.p);
    context.InNonlinearSearch = c.nonlinearSearch;
    context.FinalEvaluation = c.finalEvaluation;
    context.MonteCarloRunning = c.monteCarlo;
    context.InfoAndWizardMessages = c.info;

    const RegularizationOutcome out = ScaleRegularization(p.neq, context);
    EXPECT_FALSE(out.Regularized);
    for (int i = 1; i <= p.n; ++i)
      EXPECT_EQ(p.neq.DistSolution[i], plain[static_cast<std::size_t>(i - 1)]);
    EXPECT_EQ(out.ResultChiSquare, out.ChiSquareMin);
    EXPECT_EQ(LogLinesWith(kNoRegularization).size(), c.notice ? 1u : 0u);
  }
  RedrawSuppressed = false;
}

TEST_F(ScaleRegularizationTest, FinalEvaluationOfAFitIsRegularised) {
  synthetic::Problem p = synthetic::TwoPeakProblem(40, 31u, 0.01);
  RegularizationContext context = p.Context(0.68f);
  context.InNonlinearSearch = true;
  context.FinalEvaluation = true;
  EXPECT_TRUE(ScaleRegularization(p.neq, context).RootFound);
}

TEST_F(ScaleRegularizationTest, PAboveOneIsTheRatioItself) {
  synthetic::Problem p = synthetic::TwoPeakProblem(40, 37u, 0.01);
  const RegularizationOutcome out = ScaleRegularization(p.neq, p.Context(1.5f));
  EXPECT_EQ(out.TargetChiSquareRatio, 1.5f);
  EXPECT_EQ(LogLinesWith(kRatioNotice).size(), 1u);
  ASSERT_TRUE(out.RootFound);
  EXPECT_NEAR(out.ResultChiSquare / out.ChiSquareMin, 1.5, 0.5 * 0.001);
}

TEST(RegularizationTargetsTest, DegreesOfFreedomAndFRatio) {
  struct Case {
    const char* name;
    int points, scans, n;
    bool dls;
    int steps;
    long long residuals;
    double dof;
  } cases[] = {
      {"velocity data", 300, 20, 100, false, 0, 0, 5900.0},
      {"residuals on the scans' own points count in place of the grid's", 300, 20, 100, false, 0,
       7250, 7150.0},
      {"DLS data keep the grid points", 300, 20, 100, true, 0, 0, 6000.0},
      {"DLS time course counts steps", 300, 20, 100, true, 7, 0, 2100.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RegularizationContext context;
    context.FitPointCount = c.points;
    context.ScanCount = c.scans;
    context.UnknownCount = c.n;
    context.DlsData = c.dls;
    context.TimeCourseSteps = c.steps;
    context.ResidualCount = c.residuals;
    EXPECT_EQ(RegularizationDegreesOfFreedom(context), c.dof);
  }
  RegularizationContext context;
  context.Pvalue = 0.95f;
  const float ratio = TargetRatioForContext(context, 5900.0);
  // The upper tail beyond the target holds 1 − P of the F distribution.
  EXPECT_NEAR(FProbability(ratio, 5900.0, 5900.0), 0.05, 1e-4);
  EXPECT_GT(ratio, 1.04f);
  EXPECT_LT(ratio, 1.05f);
}

// A small diagonal system: the alpha scale is trace(A0)/(6N − 12), and a
// trial beyond the cap of ln alpha is solved at exactly AlphaScale·e^100.
TEST_F(ScaleRegularizationTest, AlphaScaleAndCappedTrial) {
  const int n = 10;
  NormalEquationArrays neq;
  neq.Allocate(n, 1, 1);
  for (int i = 1; i <= n; ++i) {
    neq.NormalMatrix[i][i] = 0.5 * i;
    neq.NormalVector[i] = 1.0;
  }
  neq.DataSquareSum = 100.0;
  RegularizationContext context;
  context.UnknownCount = n;
  context.Penalty.PointCount = n;
  context.Pvalue = 0.95f;
  context.FitPointCount = 50;
  context.ScanCount = 2;
  const RegularizationOutcome out = ScaleRegularization(neq, context);
  EXPECT_DOUBLE_EQ(out.AlphaScale, 27.5 / 48.0);

  RegularizationOutcome trial = out;
  RegularizeAtAlpha(neq, context, trial, 150.0f);
  EXPECT_EQ(trial.RegularizationAlpha, out.AlphaScale * std::exp(100.0));
}

// Kernel columns without signal throughout: zero trace, nothing to scale,
// zero amplitudes, no failure.
TEST_F(ScaleRegularizationTest, AllZeroNormalMatrixGivesZeroScaleAndZeroAmplitudes) {
  NormalEquationArrays neq;
  neq.Allocate(12, 1, 1);
  neq.DataSquareSum = 3.0;
  RegularizationContext context;
  context.UnknownCount = 12;
  context.Penalty.PointCount = 12;
  context.FitPointCount = 100;
  context.ScanCount = 1;
  const RegularizationOutcome out = ScaleRegularization(neq, context);
  EXPECT_EQ(out.AlphaScale, 0.0);
  EXPECT_FALSE(out.SolveFailed);
  EXPECT_EQ(out.ResultChiSquare, 3.0);
  for (int i = 1; i <= 12; ++i) EXPECT_EQ(neq.DistSolution[i], 0.0);
  EXPECT_TRUE(backend().Log().empty());
}

// A failed solve at a trial alpha reads as far above the target and zeroes
// the amplitudes; at alpha 0 it zeroes them and ends the regularisation.
TEST_F(ScaleRegularizationTest, FailedSolvesZeroTheAmplitudes) {
  RedrawSuppressed = true;
  NormalEquationArrays neq;
  neq.Allocate(4, 1, 1);
  const double a[4][4] = {{1, 0, -1, 0}, {0, 1, -1, 0}, {-1, -1, 1, 0}, {0, 0, 0, 1}};
  for (int i = 1; i <= 4; ++i) {
    neq.NormalVector[i] = i == 3 ? 0.0 : 1.0;
    for (int j = 1; j <= 4; ++j) neq.NormalMatrix[i][j] = a[i - 1][j - 1];
  }
  RegularizationContext context;
  context.UnknownCount = 4;
  context.Penalty.PointCount = 4;
  context.Penalty.Kind = PenaltyKind::None;
  context.FitPointCount = 100;
  context.ScanCount = 1;

  RegularizationOutcome trial;
  trial.AlphaScale = 1.0;
  trial.ChiSquareMin = 1.0;
  trial.TargetChiSquareRatio = 1.1f;
  for (int i = 1; i <= 4; ++i) neq.DistSolution[i] = 5.0;
  EXPECT_EQ(RegularizeAtAlpha(neq, context, trial, 0.0f), 1e10f);
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(neq.DistSolution[i], 0.0);

  const RegularizationOutcome out = ScaleRegularization(neq, context);
  EXPECT_TRUE(out.SolveFailed);
  EXPECT_FALSE(out.Regularized);
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(neq.DistSolution[i], 0.0);
  EXPECT_EQ(SerialFitErrorCode, 2);
  EXPECT_TRUE(backend().Log().empty());
}

// Where no chi-square increase can be aimed at, the alpha-0 solution stands:
// data without any signal leave a zero chi-square minimum (every ratio would
// be 0/0), and fewer data points than grid points leave no degrees of
// freedom for the F ratio. Without these two checks the search ran on
// undefined values and left amplitudes solved at an arbitrary alpha.
TEST_F(ScaleRegularizationTest, NoChiSquareIncreaseToAimAtKeepsTheAlphaZeroSolution) {
  const struct {
    const char* name;
    bool zeroData;
    int fitPoints;
  } cases[] = {{"data without signal", true, 100}, {"fewer points than grid points", false, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    synthetic::Problem p = synthetic::TwoPeakProblem(40, 71u, 0.01);
    if (c.zeroData) {
      for (int i = 1; i <= p.n; ++i) p.neq.NormalVector[i] = 0.0;
      p.neq.DataSquareSum = 0.0;
    }
    const std::vector<double> plain = AlphaZeroSolution(p);
    RegularizationContext context = p.Context(0.95f);
    context.FitPointCount = c.fitPoints;
    const RegularizationOutcome out = ScaleRegularization(p.neq, context);
    EXPECT_FALSE(out.Regularized);
    EXPECT_FALSE(out.RootFound);
    for (int i = 1; i <= p.n; ++i)
      EXPECT_EQ(p.neq.DistSolution[i], plain[static_cast<std::size_t>(i - 1)]) << i;
    EXPECT_EQ(out.ResultChiSquare, out.ChiSquareMin);
    EXPECT_TRUE(backend().Log().empty());
  }
}

// The ratio of chi-square to its minimum of the best distribution that is a
// polynomial of the given degree in s (unconstrained least squares over
// the kernel, solved here by normal equations of its own), or 0 when that
// polynomial is negative somewhere on the grid: the limit an ever stronger
// penalty of the derivative of order degree + 1 takes the distribution to.
double PolynomialLimitRatio(const synthetic::Problem& p, int degree, double chiSquareMin) {
  const int m = degree + 1;
  std::vector<std::vector<double>> columns(static_cast<std::size_t>(m));
  for (int d = 0; d < m; ++d)
    for (const auto& row : p.kernel) {
      double v = 0.0;
      for (int i = 0; i < p.n; ++i)
        v += row[static_cast<std::size_t>(i)] * std::pow(p.grid[static_cast<std::size_t>(i)], d);
      columns[static_cast<std::size_t>(d)].push_back(v);
    }
  std::vector<std::vector<double>> a(static_cast<std::size_t>(m), std::vector<double>(m + 1, 0.0));
  for (int r = 0; r < m; ++r) {
    const auto& cr = columns[static_cast<std::size_t>(r)];
    for (int c = 0; c < m; ++c)
      for (std::size_t k = 0; k < p.data.size(); ++k)
        a[r][c] += cr[k] * columns[static_cast<std::size_t>(c)][k];
    for (std::size_t k = 0; k < p.data.size(); ++k) a[r][m] += cr[k] * p.data[k];
  }
  for (int c = 0; c < m; ++c)  // Gauss-Jordan, the system is tiny
    for (int r = 0; r < m; ++r) {
      if (r == c) continue;
      const double factor = a[r][c] / a[c][c];
      for (int k = c; k <= m; ++k) a[r][k] -= factor * a[c][k];
    }
  std::vector<double> x(static_cast<std::size_t>(p.n + 1), 0.0);
  for (int i = 0; i < p.n; ++i) {
    double v = 0.0;
    for (int d = 0; d < m; ++d)
      v += a[d][m] / a[d][d] * std::pow(p.grid[static_cast<std::size_t>(i)], d);
    if (v < 0.0) return 0.0;
    x[static_cast<std::size_t>(i + 1)] = v;
  }
  return p.ResidualSquareSum(x.data()) / chiSquareMin;
}

// The largest third difference of the amplitudes relative to the largest
// amplitude: 0 for a parabola, the distributions the third-derivative
// penalty leaves unpenalised.
double RelativeThirdDifference(const synthetic::Problem& p) {
  const double* x = p.neq.DistSolution.data();
  double largest = 0.0, difference = 0.0;
  for (int i = 1; i <= p.n; ++i) largest = std::max(largest, std::fabs(x[i]));
  for (int i = 1; i + 3 <= p.n; ++i)
    difference = std::max(difference, std::fabs(x[i + 3] - 3.0 * x[i + 2] + 3.0 * x[i + 1] - x[i]));
  return largest > 0.0 ? difference / largest : 0.0;
}

// RegularizationPvalue above 1 asks a chi-square ratio. One that no alpha
// reaches must leave the smoothest distribution the regularisation can
// give, where more smoothing changes nothing, never a barely regularised
// one: Tikhonov and TP3 ended a ratio of 1e7 or 1e10 at 1.005 (the float
// differences to so large a target were all equal, and the search stopped
// at its start), and Tikhonov took solves at alphas where they had lost
// their digits for roots (1e3 "reached" at 220.8, 1e4 at 16703, both beyond
// the straight line's 198.3). For each regularisation a table of ratios:
// the ratio reached never falls as the ratio asked rises; a reachable one is
// met; an unreachable one ends at the same smoothest distribution whatever
// was asked: for Tikhonov the best straight line (computed here), for TP3 a
// parabola.
TEST_F(ScaleRegularizationTest, AnUnreachableRatioEndsAtTheSmoothestDistribution) {
  enum class Kind { Tikhonov, TP3, MaxEnt };
  struct Row {
    float asked;
    bool reachable;
  };
  struct Regularization {
    const char* name;
    Kind kind;
    std::vector<Row> rows;
  };
  const Regularization table[] = {
      {"Tikhonov",
       Kind::Tikhonov,
       {{1.05f, true},
        {10.0f, true},
        {100.0f, true},
        {1e3f, false},
        {1e4f, false},
        {1e7f, false},
        {1e10f, false}}},
      {"TP3",
       Kind::TP3,
       {{1.05f, true},
        {10.0f, true},
        {100.0f, true},
        {1e3f, false},
        {1e7f, false},
        {1e10f, false}}},
      {"maximum entropy",
       Kind::MaxEnt,
       {{1.05f, true}, {100.0f, true}, {1e4f, true}, {1e7f, false}, {1e10f, false}}},
  };
  RedrawSuppressed = true;  // no notice boxes
  for (const Regularization& r : table) {
    double previous = 1.0, smoothest = 0.0;
    for (const Row& row : r.rows) {
      SCOPED_TRACE(testing::Message() << r.name << ", ratio " << row.asked);
      synthetic::Problem p = synthetic::TwoPeakProblem(40, 17u, 0.01);
      RegularizationContext context = p.Context(row.asked);
      context.Penalty.Kind =
          r.kind == Kind::TP3 ? PenaltyKind::ThirdDerivative : PenaltyKind::SecondDerivative;
      const RegularizationOutcome out = r.kind == Kind::MaxEnt
                                            ? MaxEntRegularization(p.neq, context)
                                            : ScaleRegularization(p.neq, context);
      ASSERT_TRUE(out.Regularized);
      const double reached = p.ResidualSquareSum(p.neq.DistSolution.data()) / out.ChiSquareMin;
      EXPECT_NEAR(out.ResultChiSquare / out.ChiSquareMin, reached, 1e-6 * reached);
      EXPECT_GE(reached, previous * (1.0 - 1e-6));
      previous = reached;
      EXPECT_EQ(out.RootFound, row.reachable) << reached;
      if (row.reachable) {
        EXPECT_NEAR(reached, row.asked, (row.asked - 1.0) * 0.003);
        continue;
      }
      EXPECT_LT(reached, row.asked);
      if (smoothest == 0.0) smoothest = reached;
      EXPECT_NEAR(reached, smoothest, 1e-3 * smoothest);
      if (r.kind == Kind::Tikhonov) {
        const double line = PolynomialLimitRatio(p, 1, out.ChiSquareMin);
        ASSERT_GT(line, 0.0);
        EXPECT_NEAR(reached, line, 1e-3 * line);
      }
      if (r.kind == Kind::TP3) {
        EXPECT_LT(RelativeThirdDifference(p), 1e-3);
      }
    }
  }
  RedrawSuppressed = false;
}

}  // namespace

namespace {

// Unit eigenvectors (1-based) of the second-difference penalty P of a
// chain of n points: its roughest (power iteration from the alternating
// signs) and its smoothest outside the straight lines (inverse iteration
// with a small shift, the lines projected out).
struct PenaltyModes {
  std::vector<double> roughest, smoothest;
};

PenaltyModes SecondDifferenceModes(int n) {
  const auto size = static_cast<std::size_t>(n) + 1;
  std::vector<std::vector<double>> p(size, std::vector<double>(size, 0.0));
  for (int r = 1; r <= n; ++r)
    for (int k = 1; k <= n; ++k) p[r][k] = SecondDifferenceCoefficient(n, r, k);
  const auto normalised = [n](std::vector<double> v) {
    double norm = 0.0;
    for (int i = 1; i <= n; ++i) norm += v[i] * v[i];
    for (int i = 1; i <= n; ++i) v[i] /= std::sqrt(norm);
    return v;
  };
  // The lines' orthonormal pair, projected out of v.
  const auto withoutLines = [n](std::vector<double>& v) {
    double mean = 0.0, slope = 0.0, norm = 0.0;
    for (int i = 1; i <= n; ++i) {
      const double c = i - 0.5 * (n + 1);
      mean += v[i] / n;
      slope += c * v[i];
      norm += c * c;
    }
    for (int i = 1; i <= n; ++i) v[i] -= mean + slope / norm * (i - 0.5 * (n + 1));
  };
  PenaltyModes modes;
  std::vector<double> v(size, 0.0);
  for (int i = 1; i <= n; ++i) v[i] = i % 2 == 0 ? 1.0 : -1.0;
  for (int round = 0; round < 60; ++round) {
    std::vector<double> next(size, 0.0);
    for (int r = 1; r <= n; ++r)
      for (int k = 1; k <= n; ++k) next[r] += p[r][k] * v[k];
    v = normalised(next);
  }
  modes.roughest = v;

  // (P + shift I) = L U once, then repeated solves.
  constexpr double kShift = 1e-6;
  std::vector<std::vector<double>> a = p;
  for (int i = 1; i <= n; ++i) a[i][i] += kShift;
  for (int c = 1; c <= n; ++c)
    for (int r = c + 1; r <= n; ++r) {
      a[r][c] /= a[c][c];
      for (int k = c + 1; k <= n; ++k) a[r][k] -= a[r][c] * a[c][k];
    }
  for (int i = 1; i <= n; ++i) v[i] = std::cos(0.05 * i * i);
  for (int round = 0; round < 25; ++round) {
    withoutLines(v);
    for (int r = 2; r <= n; ++r)
      for (int k = 1; k < r; ++k) v[r] -= a[r][k] * v[k];
    for (int r = n; r >= 1; --r) {
      for (int k = r + 1; k <= n; ++k) v[r] -= a[r][k] * v[k];
      v[r] /= a[r][r];
    }
    withoutLines(v);
    v = normalised(v);
  }
  modes.smoothest = v;
  return modes;
}

// Normal equations A0 = diag(w), b = w t and y'y = t'Wt + 1, so that the
// alpha-0 solution is t (all positive) and chi-square of any x is
// 1 + sum w (x - t)^2, computed here from w and t alone.
struct DiagonalProblem {
  std::vector<double> weight, target;  // 0-based
  NormalEquationArrays neq;

  DiagonalProblem(std::vector<double> w, std::vector<double> t)
      : weight(std::move(w)), target(std::move(t)) {
    const int n = Points();
    neq.Allocate(n, 1, 1);
    neq.DataSquareSum = 1.0;
    for (int i = 1; i <= n; ++i) {
      const auto k = static_cast<std::size_t>(i - 1);
      neq.NormalMatrix[i][i] = weight[k];
      neq.NormalVector[i] = weight[k] * target[k];
      neq.DataSquareSum += weight[k] * target[k] * target[k];
    }
  }
  int Points() const { return static_cast<int>(target.size()); }
  double ChiSquare(const double* x) const {
    double sum = 1.0;
    for (int i = 1; i <= Points(); ++i) {
      const auto k = static_cast<std::size_t>(i - 1);
      sum += weight[k] * (x[i] - target[k]) * (x[i] - target[k]);
    }
    return sum;
  }
  RegularizationContext Context(float ratio, PenaltyKind kind) const {
    RegularizationContext c;
    c.UnknownCount = Points();
    c.Penalty.PointCount = Points();
    c.Penalty.Kind = kind;
    c.Pvalue = ratio;
    c.FitPointCount = 1000;
    c.ScanCount = 1;
    return c;
  }
};

// Unit weights, and amplitudes that are a positive straight line plus the
// penalty's roughest mode and its smoothest mode outside the lines: the
// roughest is smoothed away near alpha = 1/16 of the scale, the smoothest
// only some e^15 further on, and in between the ratio stands still near 10
// (a step of alpha by a factor e raises it by less than 1e-4 of its excess
// over 1) before it rises to 11, the best straight line's.
DiagonalProblem TwoScaleProblem() {
  constexpr int kPoints = 104;
  static const PenaltyModes modes = SecondDifferenceModes(kPoints);
  std::vector<double> t;
  for (int i = 1; i <= kPoints; ++i) {
    const auto k = static_cast<std::size_t>(i);
    t.push_back(1.0 + 0.01 * i + 3.0 * modes.roughest[k] + modes.smoothest[k]);
  }
  return {std::vector<double>(kPoints, 1.0), t};
}

// The best straight line through the weighted targets that is nowhere
// negative, its chi-square: the two amplitudes at the grid's ends span
// every such line, so it is a two-unknown weighted least squares whose
// ends are tried at zero where the free solution would be negative.
double BestNonNegativeLine(const DiagonalProblem& p) {
  const int n = p.Points();
  const auto chiOf = [&](double u, double v) {
    std::vector<double> x(static_cast<std::size_t>(n) + 1, 0.0);
    for (int i = 1; i <= n; ++i) x[static_cast<std::size_t>(i)] = u + (v - u) * (i - 1) / (n - 1);
    return p.ChiSquare(x.data());
  };
  double suu = 0, suv = 0, svv = 0, su = 0, sv = 0;
  for (int i = 1; i <= n; ++i) {
    const double w = p.weight[static_cast<std::size_t>(i - 1)];
    const double t = p.target[static_cast<std::size_t>(i - 1)];
    const double b = static_cast<double>(i - 1) / (n - 1), a = 1.0 - b;
    suu += w * a * a, suv += w * a * b, svv += w * b * b, su += w * a * t, sv += w * b * t;
  }
  const double det = suu * svv - suv * suv;
  const double u = (su * svv - sv * suv) / det, v = (sv * suu - su * suv) / det;
  if (u >= 0.0 && v >= 0.0) return chiOf(u, v);
  return std::min(chiOf(0.0, std::max(0.0, sv / svv)), chiOf(std::max(0.0, su / suu), 0.0));
}

// The highest ratio a dense scan of ln(alpha/scale) from far below the
// scan's start finds, up to the first fall or failed solve (in exact
// arithmetic the ratio only rises with alpha, so from there on the solves
// would have lost their digits) or e^60, where the penalty outweighs these
// data by 1e25 and more alpha changes nothing.
constexpr double kScanEnd = 60.0;

double HighestRatioOfADenseScan(DiagonalProblem& p, const RegularizationContext& context,
                                double chiSquareMin, double scale) {
  RegularizationOutcome trial;
  trial.AlphaScale = scale;
  trial.ChiSquareMin = chiSquareMin;
  trial.TargetChiSquareRatio = 1e30f;
  double highest = 0.0;
  for (double x = -18.0; x <= kScanEnd; x += 1.0) {
    if (RegularizeAtAlpha(p.neq, context, trial, static_cast<float>(x)) == 1e10f) break;
    const double ratio = p.ChiSquare(p.neq.DistSolution.data()) / chiSquareMin;
    if (ratio < highest * (1.0 - 1e-9)) break;
    highest = std::max(highest, ratio);
  }
  return highest;
}

}  // namespace

// A stretch where more smoothing changes little is not the end of what the
// regularisation reaches. Here the ratio stands near 10 (steps of alpha by
// a factor e raising it by less than 1e-4 of its excess) from alpha ~ 1e3
// to 1e5, before the smoothest mode gives way and it rises to 11, the best
// straight line's. The scan took the stretch for the smoothest
// distribution and ended every ask above it there, "not reached". Each
// ask below the highest ratio a dense scan of the whole range finds must
// be reached; each ask above it must end at that ratio, named as not
// reached; and that ratio is the best non-negative straight line's,
// computed here on its own. Both roads of the solves: the chain's, whose
// null space is known in closed form (the solves split it off and keep
// their digits at any alpha), and a plane of one slice without f/f0 weight,
// whose solves take the plain penalised sum and whose walk ends where that
// sum loses the normal matrix's digits: a walk that ended earlier stopped
// short of the straight line there.
TEST_F(ScaleRegularizationTest, AStretchWhereTheRatioStandsStillIsNotTheEndOfTheRange) {
  RedrawSuppressed = true;  // no notice boxes
  for (const bool plane : {false, true}) {
    double highest = 0.0;
    // The plane's road is slower: the asks near the line's ratio and above
    // it show where its walk ends.
    const std::vector<float> asks = plane ? std::vector<float>{10.99f, 1e10f}
                                          : std::vector<float>{3.0f, 10.5f, 10.99f, 1e3f, 1e10f};
    for (const float asked : asks) {
      SCOPED_TRACE(testing::Message() << (plane ? "plane" : "chain") << ", ratio " << asked);
      DiagonalProblem p = TwoScaleProblem();
      RegularizationContext context = p.Context(asked, PenaltyKind::SecondDerivative);
      if (plane) {
        context.Penalty.Geometry = PenaltyGeometry::Plane;
        context.Penalty.SliceCount = 1;
        context.Penalty.Ff0Weight = 0.0f;
      }
      const RegularizationOutcome out = ScaleRegularization(p.neq, context);
      ASSERT_TRUE(out.Regularized);
      ASSERT_NEAR(out.ChiSquareMin, 1.0, 1e-9);
      if (highest == 0.0) {
        DiagonalProblem q = TwoScaleProblem();
        highest = HighestRatioOfADenseScan(q, context, out.ChiSquareMin, out.AlphaScale);
        EXPECT_NEAR(highest, BestNonNegativeLine(q), 1e-4 * highest);
        ASSERT_GT(highest, 10.9);  // above the stretch near 10
      }
      const double reached = p.ChiSquare(p.neq.DistSolution.data()) / out.ChiSquareMin;
      EXPECT_NEAR(out.ResultChiSquare / out.ChiSquareMin, reached, 1e-9 * reached);
      if (asked < highest) {
        EXPECT_TRUE(out.RootFound) << reached;
        EXPECT_NEAR(reached, asked, 1e-3 * (asked - 1.0));
      } else {
        EXPECT_FALSE(out.RootFound);
        EXPECT_NEAR(reached, highest, 1e-4 * highest);
      }
    }
  }
  RedrawSuppressed = false;
}

// A ratio called reached lies within the search's tolerance of the target,
// and a ratio the regularisation reaches is reached. Here half the grid
// carries 1e6 times the weight of the other half, and the ratio climbs
// steeply with alpha (by factors of 4 to 7 per factor e from 100 to 1e5):
// Tikhonov's root search stopped on the width of its bracket in ln alpha
// and called 1000 reached at 1275 and 1e5 at 52941. TP3's weighted second
// pass, whose penalty spares the shape of the first pass's solution, falls
// short of every ratio from 10 up (9.23 for 10, 8952 for 1e4), which the
// first pass met.
TEST_F(ScaleRegularizationTest, ARatioCalledReachedLiesWithinTheToleranceOfTheTarget) {
  std::vector<double> w, t;
  for (int i = 1; i <= 24; ++i) {
    w.push_back(i <= 12 ? 1.0 : 1e6);
    t.push_back(1.0 + 0.5 * (i % 2 == 0 ? 1.0 : -1.0) + 0.02 * i);
  }
  RedrawSuppressed = true;  // no notice boxes
  for (const PenaltyKind kind : {PenaltyKind::SecondDerivative, PenaltyKind::ThirdDerivative}) {
    for (const float asked : {1.5f, 10.0f, 100.0f, 1e3f, 1e4f, 1e5f}) {
      SCOPED_TRACE(testing::Message()
                   << (kind == PenaltyKind::SecondDerivative ? "Tikhonov" : "TP3") << ", ratio "
                   << asked);
      DiagonalProblem p(w, t);
      const RegularizationOutcome out = ScaleRegularization(p.neq, p.Context(asked, kind));
      const double reached = p.ChiSquare(p.neq.DistSolution.data()) / out.ChiSquareMin;
      EXPECT_TRUE(out.RootFound) << reached;
      EXPECT_NEAR(reached, asked, (asked - 1.0) * kRatioTolerance);
    }
  }
  RedrawSuppressed = false;
}

// A walk that ends at a failed solve leaves the smoothest distribution it
// met, solved again, not the failed trial's zeroed amplitudes. The normal
// matrix here is I minus its projection on a straight line of amplitudes
// (kernel signals that cancel along that line): singular along a direction
// the penalty leaves free, so once smoothing has freed every amplitude the
// solves of the plain penalised sum fail. The penalty is the chain's, set
// up as a plane of one slice without f/f0 weight: for that the solves know
// no closed form of the distributions it leaves free and take the plain
// sum (where they know one they keep their digits and do not fail here).
// chi-square of x is 1 + (x - t)'A0(x - t), computed here.
TEST_F(ScaleRegularizationTest, AWalkEndingAtAFailedSolveLeavesTheSmoothestDistributionMet) {
  constexpr int n = 12;
  const double t[n] = {3, 2, 1, 0, 0, 0, 0, 0, 0, 1, 2, 3};
  const auto a0 = [](int i, int k) {
    return (i == k ? 1.0 : 0.0) - (i - 6.5) * (k - 6.5) / 143.0;  // 143 = sum (i - 6.5)^2
  };
  const auto makeNeq = [&](NormalEquationArrays& neq) {
    neq.Allocate(n, 1, 1);
    neq.DataSquareSum = 1.0;
    for (int i = 1; i <= n; ++i) {
      neq.NormalVector[i] = 0.0;
      for (int k = 1; k <= n; ++k) {
        neq.NormalMatrix[i][k] = a0(i, k);
        neq.NormalVector[i] += a0(i, k) * t[k - 1];
      }
      neq.DataSquareSum += neq.NormalVector[i] * t[i - 1];
    }
  };
  const auto chiSquare = [&](const double* x) {
    double sum = 1.0;
    for (int i = 1; i <= n; ++i)
      for (int k = 1; k <= n; ++k) sum += (x[i] - t[i - 1]) * a0(i, k) * (x[k] - t[k - 1]);
    return sum;
  };
  RegularizationContext context;
  context.UnknownCount = n;
  context.Penalty.Geometry = PenaltyGeometry::Plane;
  context.Penalty.PointCount = n;
  context.Penalty.SliceCount = 1;
  context.Penalty.Ff0Weight = 0.0f;
  context.Pvalue = 1e6f;
  context.FitPointCount = 100;
  context.ScanCount = 1;
  RedrawSuppressed = true;  // no notice box
  NormalEquationArrays neq;
  makeNeq(neq);
  const RegularizationOutcome out = ScaleRegularization(neq, context);
  ASSERT_TRUE(out.Regularized);
  EXPECT_FALSE(out.RootFound);
  const double reached = chiSquare(neq.DistSolution.data()) / out.ChiSquareMin;

  // Some solve on the way fails (else the fixture shows nothing).
  NormalEquationArrays scan;
  makeNeq(scan);
  RegularizationOutcome trial = out;
  bool failed = false;
  for (double x = -16.0; x <= 40.0 && !failed; x += 0.25)
    failed = RegularizeAtAlpha(scan, context, trial, static_cast<float>(x)) == 1e10f;
  ASSERT_TRUE(failed);
  // The smoothest distributions are the lines u + v (i - 6.5), whose slope
  // the data cannot see: the best is u = mean t = 1, chi-square 1 + 16.
  const double highest = 17.0;
  double total = 0.0;
  for (int i = 1; i <= n; ++i) total += neq.DistSolution[i];
  EXPECT_GT(total, 1.0) << "the distribution left is empty";
  EXPECT_NEAR(reached, highest, 1e-4 * highest);
  EXPECT_NEAR(out.ResultChiSquare / out.ChiSquareMin, reached, 1e-9 * reached);
  RedrawSuppressed = false;
}

namespace {

// A penalty's road through the solves: its geometry and order, with or
// without priors.
struct PenaltyRoad {
  const char* name;
  PenaltyGeometry geometry;
  PenaltyKind kind;
  int points, slices;
  bool priors;
};

// Normal equations A0 = I - (1 - eps) v v'/|v|^2 with v an amplitude
// pattern the penalty leaves free (a slope), which the data thus barely
// see, b = A0 t and y'y = t'A0 t + 1 for non-negative targets t: the
// alpha-0 solution is t, chi-square of any x is 1 + (x - t)'A0(x - t),
// and the penalised sum A0 + alpha P holds v's weight eps only while
// alpha P stays below eps/1e-16 of A0.
struct WeakNullProblem {
  int n = 0;
  smoothest::Matrix a0, basis;
  std::vector<double> target, priors;
  std::vector<float> ff0PriorsFloat;
  NormalEquationArrays neq;
  RegularizationContext context;

  explicit WeakNullProblem(const PenaltyRoad& road) {
    const bool plane = road.geometry == PenaltyGeometry::Plane ||
                       road.geometry == PenaltyGeometry::PlaneAfterFirst;
    const int chainStart = road.geometry == PenaltyGeometry::ChainAfterFirst ? 2 : 1;
    n = plane ? road.points * road.slices : road.points;
    priors.assign(static_cast<std::size_t>(road.points) + 1, 1.0);
    ff0PriorsFloat.assign(static_cast<std::size_t>(std::max(road.slices, 1)) + 1, 1.0f);
    if (road.priors) {
      for (int j = 1; j <= road.points; ++j) priors[j] = 0.5 + 0.1 * j;
      for (int s = 1; s <= road.slices; ++s) ff0PriorsFloat[s] = 2.0f / static_cast<float>(s);
    }
    // The unpenalised patterns, from the penalty's definition: polynomials
    // in the grid index (times the prior) along each chain; a first point
    // off the chain free on its own; on the plane one line in s, equal on
    // every slice but for the f/f0 prior.
    const int degree = road.kind == PenaltyKind::ThirdDerivative && !plane ? 2 : 1;
    const int chainLength = road.points - chainStart + 1;
    const smoothest::Matrix chain = smoothest::PowersOfIndex(
        chainLength, degree, [&](int r) { return priors[chainStart - 1 + r]; });
    const int k = degree + 1 + (chainStart - 1);
    basis.assign(static_cast<std::size_t>(n), std::vector<double>(k, 0.0));
    int slope = 1;
    if (plane) {
      for (int s = 1; s <= road.slices; ++s)
        for (int j = 1; j <= road.points; ++j)
          for (int d = 0; d <= 1; ++d)
            basis[(s - 1) * road.points + j - 1][d] =
                ff0PriorsFloat[s] * priors[j] * std::pow(static_cast<double>(j) / road.points, d);
    } else {
      if (chainStart == 2) basis[0][0] = 1.0;
      slope = chainStart;  // the chain's slope column
      for (int r = 1; r <= chainLength; ++r)
        for (int d = 0; d <= degree; ++d)
          basis[chainStart - 2 + r][chainStart - 1 + d] = chain[r - 1][d];
    }
    // v: the slope less its part along the constant, so that it is
    // orthogonal to the target's mean.
    std::vector<double> v(static_cast<std::size_t>(n));
    double vv = 0.0;
    for (int i = 0; i < n; ++i) {
      v[i] = basis[i][slope] - 0.5 * basis[i][slope - 1];
      vv += v[i] * v[i];
    }
    constexpr double kEps = 1e-10;
    a0.assign(static_cast<std::size_t>(n), std::vector<double>(n, 0.0));
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) a0[i][j] = (i == j ? 1.0 : 0.0) - (1.0 - kEps) * v[i] * v[j] / vv;
    for (int i = 0; i < n; ++i) {
      const int pos = plane ? i % road.points + 1 : i + 1;
      const double mid = 0.5 * (road.points + 1);
      target.push_back(std::max(0.0, std::fabs(pos - mid) - road.points / 5.0) / 4.0 +
                       (pos % 3 == 0 ? 0.3 : 0.0) + (plane ? 0.1 * (i / road.points) : 0.0));
    }
    neq.Allocate(n, 1, 1);
    neq.DataSquareSum = 1.0;
    for (int i = 1; i <= n; ++i) {
      for (int j = 1; j <= n; ++j) {
        neq.NormalMatrix[i][j] = a0[i - 1][j - 1];
        neq.NormalVector[i] += a0[i - 1][j - 1] * target[j - 1];
      }
      neq.DataSquareSum += neq.NormalVector[i] * target[i - 1];
    }
    context.UnknownCount = n;
    context.Penalty.Geometry = road.geometry;
    context.Penalty.Kind = road.kind;
    context.Penalty.PointCount = road.points;
    context.Penalty.SliceCount = road.slices;
    if (road.priors) {
      context.Penalty.Priors = priors.data();
      if (plane) context.Penalty.Ff0Priors = ff0PriorsFloat.data();
    }
    context.FitPointCount = 1000;
    context.ScanCount = 1;
  }

  double ChiSquare(const double* x) const {
    double sum = 1.0;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) sum += (x[i + 1] - target[i]) * a0[i][j] * (x[j + 1] - target[j]);
    return sum;
  }
  // The smoothest distribution's chi-square (the minimum is 1, at t).
  double Supremum() const {
    std::vector<double> b(static_cast<std::size_t>(n), 0.0);
    double yy = 1.0;
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) b[i] += a0[i][j] * target[j];
      yy += b[i] * target[i];
    }
    return smoothest::LowestChiSquare(a0, b, yy, basis);
  }
};

}  // namespace

// The solves keep their digits at every alpha. Once alpha times the
// penalty outweighed the normal matrix by about 1e14, the sum of the two
// lost the digits of directions the data see only weakly, and the solves
// answered with noise: the ratio jumped by factors (on the bundled example
// to 407 and 14883 where the best straight line's 127.888 bounds it), fell
// back, and solves failed. Every penalty's road (the chain and the plane,
// second and third differences, a first point off the chain, priors): a
// scan of alpha over the whole range solves every time, never lets the
// ratio fall, never takes it above the smoothest distribution's (the best
// non-negative pattern the penalty leaves free, computed here on its own),
// and ends there; an ask below that is reached, one above it ends there,
// named as not reached.
TEST_F(ScaleRegularizationTest, SolvesKeepTheirDigitsUpToTheSmoothestDistribution) {
  const PenaltyRoad roads[] = {
      {"chain, second differences", PenaltyGeometry::Chain, PenaltyKind::SecondDerivative, 24, 0,
       false},
      {"chain, third differences", PenaltyGeometry::Chain, PenaltyKind::ThirdDerivative, 24, 0,
       false},
      {"chain with priors", PenaltyGeometry::Chain, PenaltyKind::SecondDerivative, 24, 0, true},
      {"chain after a first point", PenaltyGeometry::ChainAfterFirst, PenaltyKind::SecondDerivative,
       24, 0, false},
      {"third differences after a first point", PenaltyGeometry::ChainAfterFirst,
       PenaltyKind::ThirdDerivative, 18, 0, true},
      {"plane", PenaltyGeometry::Plane, PenaltyKind::SecondDerivative, 8, 3, true},
      {"plane after a first point", PenaltyGeometry::PlaneAfterFirst, PenaltyKind::SecondDerivative,
       8, 3, false},
  };
  RedrawSuppressed = true;  // no notice boxes
  for (const PenaltyRoad& road : roads) {
    SCOPED_TRACE(road.name);
    WeakNullProblem p(road);
    const double sup = p.Supremum();
    ASSERT_GT(sup, 1.2);
    RegularizationOutcome trial;
    trial.ChiSquareMin = 1.0;
    trial.TargetChiSquareRatio = 1e30f;
    double trace = 0.0;
    for (int i = 1; i <= p.n; ++i) trace += p.neq.NormalMatrix[i][i];
    trial.AlphaScale = trace / (6 * p.n - 12);
    double previous = 1.0;
    for (double x = -16.0; x <= kLnAlphaCap; x += 2.0) {
      if (RegularizeAtAlpha(p.neq, p.context, trial, static_cast<float>(x)) == 1e10f) {
        ADD_FAILURE() << "the solve at ln alpha " << x << " failed";
        break;
      }
      const double ratio = p.ChiSquare(p.neq.DistSolution.data());
      if (ratio < previous - 1e-9 * (previous - 1.0) || ratio > sup * (1.0 + 1e-9)) {
        ADD_FAILURE() << "at ln alpha " << x << " the ratio " << ratio << " after " << previous
                      << ", the smoothest distribution's " << sup;
        break;
      }
      previous = ratio;
    }
    EXPECT_NEAR(previous, sup, 1e-7 * sup);

    for (const double share : {0.5, 0.999, 1.5}) {
      SCOPED_TRACE(testing::Message() << "asked " << share << " of the way to the top");
      WeakNullProblem q(road);
      const auto asked = static_cast<float>(1.0 + share * (sup - 1.0));
      q.context.Pvalue = asked;
      const RegularizationOutcome out = ScaleRegularization(q.neq, q.context);
      const double reached = q.ChiSquare(q.neq.DistSolution.data());
      EXPECT_NEAR(out.ResultChiSquare / out.ChiSquareMin, reached, 1e-9 * reached);
      if (share < 1.0) {
        EXPECT_TRUE(out.RootFound) << reached;
        EXPECT_NEAR(reached, asked, (asked - 1.0) * kRatioTolerance);
      } else {
        EXPECT_FALSE(out.RootFound);
        EXPECT_NEAR(reached, sup, 1e-7 * sup);
      }
    }
  }
  RedrawSuppressed = false;
}

namespace {

// The ratios chi-square over its minimum at the first points of the alpha
// walk (ln(alpha/scale) from ln 1e-7 by steps of 1), each solved and
// measured as the walk solves and measures it, on a fresh copy of the
// problem: the scale, minimum and target are those of the search's outcome.
std::vector<double> RatiosAtTheWalksFirstPoints(DiagonalProblem p,
                                                const RegularizationContext& context,
                                                const RegularizationOutcome& search, int count) {
  RegularizationOutcome trial = search;
  std::vector<double> ratios;
  auto lnAlpha = static_cast<float>(std::log(1e-7));
  for (int k = 0; k < count; ++k, lnAlpha += 1.0f) {
    RegularizeAtAlpha(p.neq, context, trial, lnAlpha);
    ratios.push_back(ChiSquareFromNormalEquations(p.neq, p.Points()) / search.ChiSquareMin);
  }
  return ratios;
}

// A smooth peak far above the noise: unit weights, amplitudes a base plus
// a Gaussian of height 100 and width 5 grid points. On a base of 1, y'y is
// 9e4 times the minimum chi-square; on a base of 1e4 (a signal offset the
// penalty does not see), 2.4e9 times.
DiagonalProblem SmoothPeakProblem(double base) {
  std::vector<double> t;
  for (int i = 1; i <= 24; ++i)
    t.push_back(base + 100.0 * std::exp(-(i - 12.5) * (i - 12.5) / 50.0));
  return {std::vector<double>(t.size(), 1.0), t};
}

}  // namespace

// Ratios that stand still within the rounding of chi-square do not end
// the walk. With a smooth distribution far above the noise, the penalty at
// the walk's first alphas moves chi-square by less than its rounding (the
// excess grows as alpha squared from far below it), so there the computed
// ratios stand exactly still or fall back by parts in 1e11 (by parts in
// 1e7 on the high base: the rounding of chi-square is that of y'y). A walk
// that took a ratio that does not rise for the end of what the penalty
// reaches stopped at its start and left the unregularised distribution,
// named not reached, for every ask; so did one that judged the rounding
// without y'y, on the high base.
TEST_F(ScaleRegularizationTest, RatiosStandingStillWithinRoundingDoNotEndTheWalk) {
  RedrawSuppressed = true;  // no notice boxes
  for (const PenaltyKind kind : {PenaltyKind::SecondDerivative, PenaltyKind::ThirdDerivative}) {
    for (const auto& [base, asked] : {std::pair{1.0, 1.5f}, {1.0, 20.0f}, {1e4, 1.5f}}) {
      SCOPED_TRACE(testing::Message()
                   << (kind == PenaltyKind::SecondDerivative ? "Tikhonov" : "TP3") << ", base "
                   << base << ", ratio " << asked);
      DiagonalProblem p = SmoothPeakProblem(base);
      const RegularizationContext context = p.Context(asked, kind);
      const RegularizationOutcome out = ScaleRegularization(p.neq, context);
      const double reached = p.ChiSquare(p.neq.DistSolution.data()) / out.ChiSquareMin;
      EXPECT_TRUE(out.RootFound) << reached;
      EXPECT_NEAR(reached, asked, (asked - 1.0) * kRatioTolerance);

      // The fixture: the walk's first ratios lie within rounding of 1, and
      // some of them does not rise above those before it.
      const std::vector<double> first =
          RatiosAtTheWalksFirstPoints(SmoothPeakProblem(base), context, out, 6);
      bool stands = false;
      for (std::size_t k = 0; k < first.size(); ++k) {
        EXPECT_NEAR(first[k], 1.0, 1e-14 * p.neq.DataSquareSum);
        stands =
            stands || (k > 0 && first[k] <= *std::max_element(first.begin(), first.begin() + k));
      }
      EXPECT_TRUE(stands) << "the walk's first ratios all rise: the fixture shows nothing";
    }
  }
  RedrawSuppressed = false;
}

namespace {

// Two independent chains of three points (a plane of two f/f0 slices
// without f/f0 weight): the first seen with weight 1, amplitudes
// 3 + a (1, -2, 1) with 6 a^2 = 9; the second seen 8e15 times more
// strongly, amplitudes b (3 + (1, -2, 1)) with 6 b^2 8e15 = 1.5e4. The
// penalty is alpha times the bend (1, -2, 1) squared on each chain, so the
// ratio at alpha is, in closed form,
//   1 + 9 u^2/(1 + u)^2 + 1.5e4 v^2/(1 + v)^2,  u = 6 alpha, v = u/8e15:
// the first chain's bend is half gone some e^20 below the walk's start,
// the second's moves the ratio by a float's resolution only some e^4 above
// it, and in between the ratio stands still near 10.
struct TwoChainPlateau {
  static constexpr double kStrongWeight = 8e15;
  DiagonalProblem problem;

  TwoChainPlateau() : problem(Make()) {}
  static DiagonalProblem Make() {
    const double bend[3] = {1.0, -2.0, 1.0};
    const double a = std::sqrt(1.5), b = std::sqrt(1.5e4 / (6.0 * kStrongWeight));
    std::vector<double> w, t;
    for (int i = 0; i < 3; ++i) w.push_back(1.0), t.push_back(3.0 + a * bend[i]);
    for (int i = 0; i < 3; ++i) w.push_back(kStrongWeight), t.push_back(b * (3.0 + bend[i]));
    return {w, t};
  }
  RegularizationContext Context(float ratio) const {
    RegularizationContext c = problem.Context(ratio, PenaltyKind::SecondDerivative);
    c.Penalty.Geometry = PenaltyGeometry::Plane;
    c.Penalty.PointCount = 3;
    c.Penalty.SliceCount = 2;
    c.Penalty.Ff0Weight = 0.0f;
    return c;
  }
  // The alpha at which the closed form reaches the ratio (the second
  // chain's term is below 1e-26 there).
  static double AlphaOf(double ratio) {
    const double s = std::sqrt((ratio - 1.0) / 9.0);  // u/(1 + u)
    return s / (1.0 - s) / 6.0;
  }
};

}  // namespace

// A few equal values in a row do not end the scan towards a target below
// the walk's start. Here the ratio at the start lies on a stretch where it
// stands still near 10 to within a float's resolution (the scan compares
// float differences to the target) for some five factors e around the
// start, above every ask below 10; the crossing lies far below. The scan
// must pass the stretch and reach the ask, at the alpha the closed form
// gives. A scan that ended at the first equal value named each ask not
// reached and left the ratio 10.
TEST_F(ScaleRegularizationTest, AFewEqualRatiosInARowDoNotEndTheScanTowardsTheTarget) {
  RedrawSuppressed = true;  // no notice boxes
  for (const float asked : {3.0f, 5.0f, 7.0f}) {
    SCOPED_TRACE(testing::Message() << "ratio " << asked);
    TwoChainPlateau plateau;
    const RegularizationContext context = plateau.Context(asked);
    const RegularizationOutcome out = ScaleRegularization(plateau.problem.neq, context);
    const double reached =
        plateau.problem.ChiSquare(plateau.problem.neq.DistSolution.data()) / out.ChiSquareMin;
    EXPECT_TRUE(out.RootFound) << reached;
    EXPECT_NEAR(reached, asked, (asked - 1.0) * kRatioTolerance);
    EXPECT_NEAR(out.RegularizationAlpha, TwoChainPlateau::AlphaOf(asked),
                0.01 * TwoChainPlateau::AlphaOf(asked));

    // The fixture: the scan's first two points differ from the target by
    // the same float.
    const std::vector<double> first =
        RatiosAtTheWalksFirstPoints(TwoChainPlateau().problem, context, out, 2);
    EXPECT_EQ(static_cast<float>(first[0] - asked), static_cast<float>(first[1] - asked));
    EXPECT_GT(first[0], asked);
  }
  RedrawSuppressed = false;
}

// The weighted third derivative spares the peaks of the first solution:
// where an amplitude exceeds a tenth of the largest, its weight is that
// tenth over the amplitude, elsewhere 1. The first solution here is the
// alpha-0 one of a diagonal system, the targets themselves.
TEST_F(ScaleRegularizationTest, TP3WeightsLowerThePenaltyAboveATenthOfTheLargestAmplitude) {
  const std::vector<double> t = {1.0, 5.0, 9.0, 10.0, 12.5, 50.0, 100.0, 20.0};
  const std::vector<double> expected = {1.0, 1.0, 1.0, 1.0, 0.8, 0.2, 0.1, 0.5};
  DiagonalProblem p(std::vector<double>(t.size(), 1.0), t);
  const RegularizationContext context = p.Context(0.95f, PenaltyKind::ThirdDerivative);
  AddSecondDerivativeMatrix(p.neq, context.Penalty, 0.0);
  OneBasedArray<double> weights;
  ASSERT_TRUE(ComputeTP3Weights(p.neq, context.Penalty, p.Points(), 0.0, weights));
  for (int i = 1; i <= p.Points(); ++i)
    EXPECT_NEAR(weights[i], expected[static_cast<std::size_t>(i - 1)], 1e-12) << i;
}
