// Levenberg-Marquardt: a linear least-squares problem against its normal
// equations and covariance, Rosenbrock's valley as a least-squares problem, a
// Gaussian peak with seeded noise recovered and matched by the simplex, the
// derivative steps, the tenfold step limit, declined converged steps, a
// search from another's end on what that one solved, gains
// below the noise floor, a search that ends where its damped step gains
// nothing that counts, the zero differential, limited parameters, the
// interruption and the report file.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

#include "ModelsTestSupport.h"
#include "state/ProgramFlags.h"
#include "models/LevenbergMarquardt.h"
#include "models/NelderMead.h"
#include "numerics/OneBasedArrays.h"
#include "numerics/RandomNumbers.h"
#include "support/TestSupport.h"

namespace {

// A curve fitted to data at fixed abscissae; the objective leaves the model
// at every point behind and returns the rmsd, 1e10 while FitAbort is set.
struct CurveFit {
  int n;
  std::vector<double> x;
  std::vector<float> data, model;
  std::function<double(double, const float*)> f;
  std::vector<std::vector<float>> evaluated;

  CurveFit(int parameters, std::vector<double> abscissae,
           std::function<double(double, const float*)> curve)
      : n(parameters),
        x(std::move(abscissae)),
        data(x.size()),
        model(x.size()),
        f(std::move(curve)) {}

  void MakeData(const std::vector<float>& truth, float noise, std::uint32_t seed) {
    PolarGaussian<float> gauss(seed);
    for (std::size_t k = 0; k < x.size(); ++k)
      data[k] = static_cast<float>(f(x[k], truth.data() - 1)) + gauss.Draw(noise);
  }
  float Evaluate(float* p) {
    if (FitControl.FitAbort) return 1e10f;
    evaluated.emplace_back(p + 1, p + 1 + n);
    double sum = 0.0;
    for (std::size_t k = 0; k < x.size(); ++k) {
      model[k] = static_cast<float>(f(x[k], p));
      sum += double(data[k] - model[k]) * (data[k] - model[k]);
    }
    return static_cast<float>(std::sqrt(sum / x.size()));
  }
  MarquardtProblem Problem() {
    MarquardtProblem problem;
    problem.objective = [this](float* p) { return Evaluate(p); };
    problem.fitPoints = [this](std::vector<float>& d, std::vector<float>& m) {
      d = data;
      m = model;
    };
    return problem;
  }
  // Allocates, sets every derivative step to that of a parameter-vector
  // slot, and fits from start.
  bool Fit(std::vector<float>& start) {
    AllocMarquardtArrays(n);
    SetDiscreteDerivativeSteps(std::vector<int>(n, 0));
    OneBasedArray<float> p(1, n);
    for (int i = 1; i <= n; ++i) p[i] = start[i - 1];
    const bool normal = MarquardtMinimize(Problem(), p.data(), n);
    for (int i = 1; i <= n; ++i) start[i - 1] = p[i];
    return normal;
  }
};

std::vector<double> Grid(double from, double to, int count) {
  std::vector<double> x(count);
  for (int k = 0; k < count; ++k) x[k] = from + (to - from) * k / (count - 1);
  return x;
}

class LevenbergMarquardtTest : public ModelsTest {
 protected:
  void TearDown() override {
    FreeMarquardtArrays();
    RedrawSuppressed = false;
    SerialFitErrorCode = 0;
    ModelsTest::TearDown();
  }
};

TEST_F(LevenbergMarquardtTest, LinearProblemGivesNormalEquationSolutionAndCovariance) {
  // y = c1 + c2 x + c3 x^2: the least-squares solution solves J'J c = J'y,
  // and the covariance with unit weights is (J'J)^-1, the inverse of half
  // the Hessian of chi-square.
  CurveFit fit(3, Grid(0.0, 3.0, 40),
               [](double x, const float* c) { return c[1] + c[2] * x + c[3] * x * x; });
  fit.MakeData({2.0f, 0.5f, -0.3f}, 0.05f, 11);
  OneBasedMatrix<double> jtj(1, 3, 1, 3);
  OneBasedArray<double> jty(1, 3);
  for (std::size_t k = 0; k < fit.x.size(); ++k) {
    const double basis[4] = {0.0, 1.0, fit.x[k], fit.x[k] * fit.x[k]};
    for (int i = 1; i <= 3; ++i) {
      jty[i] += basis[i] * fit.data[k];
      for (int j = 1; j <= 3; ++j) jtj[i][j] += basis[i] * basis[j];
    }
  }
  // Closed-form inverse of the symmetric 3 x 3 matrix by cofactors.
  auto m = [&](int i, int j) { return jtj[i][j]; };
  const double cof[4][4] = {
      {},
      {0, m(2, 2) * m(3, 3) - m(2, 3) * m(3, 2), m(1, 3) * m(3, 2) - m(1, 2) * m(3, 3),
       m(1, 2) * m(2, 3) - m(1, 3) * m(2, 2)},
      {0, m(2, 3) * m(3, 1) - m(2, 1) * m(3, 3), m(1, 1) * m(3, 3) - m(1, 3) * m(3, 1),
       m(1, 3) * m(2, 1) - m(1, 1) * m(2, 3)},
      {0, m(2, 1) * m(3, 2) - m(2, 2) * m(3, 1), m(1, 2) * m(3, 1) - m(1, 1) * m(3, 2),
       m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1)}};
  const double det = m(1, 1) * cof[1][1] + m(1, 2) * cof[2][1] + m(1, 3) * cof[3][1];
  double solution[4] = {};
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) solution[i] += cof[i][j] / det * jty[j];

  // Starting values far from 1, so that the scaling must be undone.
  std::vector<float> p{3.0f, 0.2f, -2.0f};
  ASSERT_TRUE(fit.Fit(p));
  for (int i = 1; i <= 3; ++i) {
    EXPECT_NEAR(p[i - 1], solution[i], 2e-4) << i;
    for (int j = 1; j <= 3; ++j)
      EXPECT_NEAR(MarquardtWork.covariance[i][j], cof[i][j] / det,
                  2e-3 * std::fabs(cof[i][i] / det))
          << i << "," << j;
  }

  ScratchFolder folder;
  OneBasedArray<float> result(1, 3);
  for (int i = 1; i <= 3; ++i) result[i] = p[i - 1];
  ASSERT_TRUE(WriteMarquardtReport(folder.File("report.txt"), result.data(), 3));
  std::ifstream in(folder.File("report.txt"));
  std::string line;
  for (int i = 1; i <= 3; ++i) {
    ASSERT_TRUE(std::getline(in, line));
    int number = 0;
    double value = 0.0, error = 0.0;
    ASSERT_EQ(std::sscanf(line.c_str(), "%d: %le\t(%le)\t - ", &number, &value, &error), 3) << line;
    EXPECT_EQ(number, i);
    EXPECT_NEAR(value, p[i - 1], 1e-5 * std::fabs(p[i - 1]) + 1e-6);
    EXPECT_NEAR(error, std::sqrt(cof[i][i] / det), 2e-3 * std::sqrt(cof[i][i] / det));
  }
  EXPECT_FALSE(std::getline(in, line));
}

TEST_F(LevenbergMarquardtTest, RosenbrocksValleyAsLeastSquares) {
  // Residuals 10 (x2 - x1^2) and 1 - x1: chi-square is Rosenbrock's function.
  CurveFit fit(2, {0.0, 1.0}, [](double which, const float* p) {
    return which == 0.0 ? 10.0 * (double(p[1]) * p[1] - p[2]) : double(p[1]);
  });
  fit.data = {0.0f, 1.0f};
  std::vector<float> p{-1.2f, 1.0f};
  ASSERT_TRUE(fit.Fit(p));
  EXPECT_NEAR(p[0], 1.0f, 1e-3);
  EXPECT_NEAR(p[1], 1.0f, 2e-3);
}

// A step of the search evaluates its trial point, and the difference points
// around it only where the step is taken: a declined step costs one
// evaluation. At a minimum whose wider quotients predicted gains that no
// step realised, the end check spent most of its evaluations on
// derivatives at points it then declined (54 evaluations where 42 reach
// the same end). Rosenbrock's valley from its classic start declines many.
TEST_F(LevenbergMarquardtTest, ADeclinedStepCostsOneEvaluation) {
  CurveFit fit(2, {0.0, 1.0}, [](double which, const float* p) {
    return which == 0.0 ? 10.0 * (double(p[1]) * p[1] - p[2]) : double(p[1]);
  });
  fit.data = {0.0f, 1.0f};
  const MarquardtProblem problem = fit.Problem();
  AllocMarquardtArrays(2);
  SetDiscreteDerivativeSteps({0, 0});
  for (int i = 1; i <= 2; ++i) {
    MarquardtWork.ParameterScale[i] = 0.0f;  // searched unscaled
    MarquardtWork.flags[i] = 1;
  }
  double a[3] = {0.0, -1.2, 1.0}, chisq = 0.0, alamda = -1.0;
  int declined = 0, taken = 0;
  for (int step = 0; step < 40; ++step) {
    // The first call starts the search: the start and its derivatives,
    // then its first step at the starting damping.
    const std::size_t before = step == 0 ? 3u : fit.evaluated.size();
    const double oldAlamda = step == 0 ? 0.01 : alamda;
    mlmin(problem, a, MarquardtWork.flags.data(), 2, chisq, alamda);
    const std::size_t cost = fit.evaluated.size() - before;
    if (MarquardtWork.MarquardtStepConverged) {
      EXPECT_EQ(cost, 0u) << "step " << step;
    } else if (alamda > oldAlamda) {
      ++declined;
      EXPECT_EQ(cost, 1u) << "declined step " << step;
    } else {
      ++taken;
      EXPECT_EQ(cost, 3u) << "taken step " << step;
    }
  }
  EXPECT_GT(declined, 0);
  EXPECT_GT(taken, 0);
  EXPECT_LT(chisq, 1e-6);
}

TEST_F(LevenbergMarquardtTest, GaussianPeakIsRecoveredAndTheSimplexReachesTheSameRmsd) {
  auto peak = [](double x, const float* p) {
    const double z = (x - p[2]) / p[3];
    return p[1] * std::exp(-0.5 * z * z) + p[4];
  };
  CurveFit fit(4, Grid(6.2, 7.0, 200), peak);
  const float noise = 0.01f;
  fit.MakeData({1.5f, 6.6f, 0.08f, 0.1f}, noise, 5);
  const std::vector<float> start{1.0f, 6.57f, 0.1f, 0.05f};
  std::vector<float> p = start;
  ASSERT_TRUE(fit.Fit(p));
  EXPECT_NEAR(p[0], 1.5f, 0.015f);
  EXPECT_NEAR(p[1], 6.6f, 0.002f);
  EXPECT_NEAR(p[2], 0.08f, 0.0024f);
  EXPECT_NEAR(p[3], 0.1f, 0.005f);
  OneBasedArray<float> result(1, 4);
  for (int j = 1; j <= 4; ++j) result[j] = p[j - 1];
  const float lmRmsd = fit.Evaluate(result.data());
  EXPECT_NEAR(lmRmsd, noise, 0.1f * noise);

  // Simplex cycles from the same start, each around the best point of the
  // last, as the fit driver runs them.
  std::vector<float> s = start;
  float simplexRmsd = 0.0f;
  for (int cycle = 0; cycle < 8; ++cycle) {
    OneBasedMatrix<float> v(1, 5, 1, 4);
    OneBasedArray<float> y(1, 5);
    for (int i = 1; i <= 5; ++i)
      for (int j = 1; j <= 4; ++j) v[i][j] = s[j - 1] * (i == j + 1 ? 1.05f : 1.0f);
    const FitObjective f = [&](float* q) { return fit.Evaluate(q); };
    for (int i = 1; i <= 5; ++i) y[i] = f(v[i]);
    int evaluations = 0;
    NelderMead(v.get(), y.data(), 4, 1e-6f, f, evaluations, nullptr);
    int b = 1;
    for (int i = 2; i <= 5; ++i)
      if (y[i] < y[b]) b = i;
    for (int j = 1; j <= 4; ++j) s[j - 1] = v[b][j];
    simplexRmsd = y[b];
  }
  EXPECT_NEAR(simplexRmsd, lmRmsd, 1e-4f * lmRmsd);
}

// A search started at the end another search of the same objective left,
// the model standing there (a fit's end handed to Levenberg-Marquardt once
// more), takes what that search solved: the end's own evaluation, the
// difference points of its curvature there and the trials it declined.
// Where it ends there again it repeats none of the checks that held there.
// It ends where the same search started afresh ends, with the same
// verdict, and solves no point the first one solved but the last, which
// leaves the model at the end; nor does any search solve the same point
// twice in a row (a declined trial that a larger damping barely moves).
TEST_F(LevenbergMarquardtTest, ASearchFromAnotherSearchsEndSolvesNothingItSolvedAgain) {
  auto peak = [](double x, const float* p) {
    const double z = (x - p[2]) / p[3];
    return p[1] * std::exp(-0.5 * z * z) + p[4];
  };
  CurveFit fit(4, Grid(6.2, 7.0, 200), peak);
  fit.MakeData({1.5f, 6.6f, 0.08f, 0.1f}, 0.01f, 5);
  std::vector<float> end{1.0f, 6.57f, 0.1f, 0.05f};
  ASSERT_TRUE(fit.Fit(end));
  const MarquardtKnownEnd first = MarquardtWork.LastEnd;
  ASSERT_TRUE(first.modelStands);
  ASSERT_TRUE(first.checked);
  const std::vector<std::vector<float>> firstPoints = fit.evaluated;

  fit.evaluated.clear();
  AllocMarquardtArrays(4);
  SetDiscreteDerivativeSteps(std::vector<int>(4, 0));
  OneBasedArray<float> known(1, 4);
  for (int i = 1; i <= 4; ++i) known[i] = end[i - 1];
  MarquardtProblem problem = fit.Problem();
  problem.knownStart = &first;
  ASSERT_TRUE(MarquardtMinimize(problem, known.data(), 4));
  const bool knownConverged = MarquardtWork.SearchConverged;
  const std::vector<std::vector<float>> knownPoints = fit.evaluated;

  fit.evaluated.clear();
  std::vector<float> afresh = end;
  ASSERT_TRUE(fit.Fit(afresh));
  const std::vector<std::vector<float>> afreshPoints = fit.evaluated;

  for (int i = 1; i <= 4; ++i) EXPECT_EQ(known[i], afresh[i - 1]) << i;
  EXPECT_EQ(knownConverged, MarquardtWork.SearchConverged);
  ASSERT_FALSE(knownPoints.empty());
  EXPECT_EQ(knownPoints.back(), std::vector<float>(known.data() + 1, known.data() + 5));
  int solvedAgain = 0, solvedAgainAfresh = 0;
  for (std::size_t k = 0; k + 1 < knownPoints.size(); ++k)
    solvedAgain += std::count(firstPoints.begin(), firstPoints.end(), knownPoints[k]) > 0;
  for (std::size_t k = 0; k + 1 < afreshPoints.size(); ++k)
    solvedAgainAfresh += std::count(firstPoints.begin(), firstPoints.end(), afreshPoints[k]) > 0;
  EXPECT_EQ(solvedAgain, 0) << "of " << knownPoints.size() << " evaluations; afresh "
                            << solvedAgainAfresh << " of " << afreshPoints.size();
  EXPECT_LT(knownPoints.size(), afreshPoints.size());
  for (const auto* points : {&firstPoints, &knownPoints, &afreshPoints})
    for (std::size_t k = 0; k + 1 < points->size(); ++k)
      EXPECT_NE((*points)[k], (*points)[k + 1]) << "evaluations " << k << " and " << k + 1;
}

TEST_F(LevenbergMarquardtTest, DerivativeStepsOfTheFloatingItems) {
  struct Case {
    int item;
    bool mass;
    double factor, floor;
  };
  const Case cases[] = {
      {0, true, 1.0005, 0.001},   {1, true, 1.0001, 0.0001}, {2, true, 1.001, 0.001},
      {3, true, 1.01, 1e-6},      {7, true, 1.001, 0.001},   {8, true, 1.0001, 0.0001},
      {13, true, 1.0001, 0.0001}, {14, true, 1.001, 0.001},  {15, true, 1.01, 10.0},
      {15, false, 1.01, 0.1},     {17, true, 1.0001, 0.001}, {18, true, 1.01, 0.01},
      {19, false, 1.01, 0.1},     {20, true, 1.001, 0.001},
  };
  for (const Case& c : cases) {
    const DerivativeStep step = DiscreteDerivativeStep(c.item, c.mass);
    EXPECT_EQ(step.factor, c.factor) << c.item;
    EXPECT_EQ(step.floor, c.floor) << c.item;
  }

  // A parameter of value 5 with factor 1.0001 is differenced at 5.0005 (a
  // step of 0.0001 in scaled units); one that starts at 0 is not scaled and
  // is differenced at its floor.
  CurveFit fit(2, Grid(0.0, 1.0, 5), [](double x, const float* p) { return p[1] * x + p[2]; });
  fit.MakeData({5.0f, 0.0f}, 0.0f, 1);
  AllocMarquardtArrays(2);
  EXPECT_EQ(SetDiscreteDerivativeSteps({1, 0}), 2);
  OneBasedArray<float> p(1, 2);
  p[1] = 5.0f;
  p[2] = 0.0f;
  MarquardtMinimize(fit.Problem(), p.data(), 2);
  ASSERT_GE(fit.evaluated.size(), 3u);
  EXPECT_EQ(fit.evaluated[0], std::vector<float>({5.0f, 0.0f}));
  EXPECT_FLOAT_EQ(fit.evaluated[1][0], 5.0005f);
  EXPECT_EQ(fit.evaluated[1][1], 0.0f);
  EXPECT_EQ(fit.evaluated[2][0], 5.0f);
  EXPECT_FLOAT_EQ(fit.evaluated[2][1], 0.001f);
  EXPECT_FLOAT_EQ(MarquardtWork.ParameterScale[1], 5.0f);
  EXPECT_EQ(MarquardtWork.ParameterScale[2], 0.0f);
}

TEST_F(LevenbergMarquardtTest, OneStepChangesAParameterAtMostTenfold) {
  // From p = 2 the undamped step towards 42 is 20 times the value (19.8 with
  // the damping of 0.01) and is cut to 10 times; towards -38 the proposed
  // value changes sign and is cut to -10 times.
  for (float truth : {42.0f, -38.0f}) {
    SCOPED_TRACE(truth);
    CurveFit fit(1, Grid(0.1, 1.0, 10), [](double x, const float* p) { return p[1] * x; });
    fit.MakeData({truth}, 0.0f, 1);
    std::vector<float> p{2.0f};
    fit.Fit(p);
    ASSERT_GE(fit.evaluated.size(), 3u);
    EXPECT_FLOAT_EQ(fit.evaluated[2][0], truth > 0 ? 20.0f : -20.0f);
    EXPECT_NEAR(p[0], truth, 1e-3 * std::fabs(truth));
  }
}

TEST_F(LevenbergMarquardtTest, StepsAtTheMinimumAreDeclinedWithoutEvaluations) {
  // Data without noise at the starting point: every step is below the step
  // tolerance, none is taken, and 100 iterations end the search normally.
  // The check with wider quotients finds the same: its derivatives cost
  // their evaluations, its steps none, and the end none (its data and model
  // stand from the search's last curvature there); the probe looks at one
  // point on either side of each parameter, where nothing gains, and those
  // above the end are the check's difference points, whose chi-square is
  // known: they were evaluated again, the same parameters bit for bit.
  CurveFit fit(2, Grid(0.0, 1.0, 8),
               [](double x, const float* p) { return p[1] * std::exp(-p[2] * x); });
  fit.MakeData({3.0f, 1.5f}, 0.0f, 1);
  std::vector<float> p{3.0f, 1.5f};
  ASSERT_TRUE(fit.Fit(p));
  // Start and two derivatives, the check's two derivatives, the probe's two
  // points below the end, final.
  EXPECT_EQ(fit.evaluated.size(), 1u + 2u + 2u + 2u + 1u);
  for (std::size_t i = 0; i + 1 < fit.evaluated.size(); ++i)
    for (std::size_t j = 0; j < i; ++j)
      EXPECT_NE(fit.evaluated[i], fit.evaluated[j]) << "evaluations " << j << " and " << i;
  EXPECT_EQ(FitControl.OptimizerStep, 2 * MarquardtMaxIterations);
  EXPECT_TRUE(MarquardtWork.SearchConverged);
  EXPECT_TRUE(MarquardtWork.MarquardtStepConverged);
  EXPECT_EQ(p, std::vector<float>({3.0f, 1.5f}));
  EXPECT_FALSE(FitControl.FitRunning);
}

// A decay whose model carries a ripple in the rate, of period 0.0063 and
// steeper than the decay's own slope: chi-square has a dip every period,
// and difference quotients on the table's step (a fifth of a period) see
// only the dip they start in. The search from rate 2.5 stopped in the first
// dip and called it the end; the check with ten times wider quotients sees
// the slope towards 1.5 and the fit goes on to the dips around it.
TEST_F(LevenbergMarquardtTest, SearchHeldInADipGoesOnToTheMinimum) {
  CurveFit fit(2, Grid(0.0, 1.0, 30), [](double x, const float* p) {
    return p[1] * std::exp(-p[2] * x) + 1e-2 * std::sin(p[2] / 1e-3) * (1.0 + x);
  });
  const std::vector<float> truth{3.0f, 1.5f};
  for (std::size_t k = 0; k < fit.x.size(); ++k)
    fit.data[k] = static_cast<float>(fit.f(fit.x[k], truth.data() - 1));
  std::vector<float> p{3.0f, 2.5f};
  ASSERT_TRUE(fit.Fit(p));
  EXPECT_NEAR(p[1], 1.5f, 0.05f);
  EXPECT_TRUE(MarquardtWork.SearchConverged);
}

// A value the model does not read (f/f0 beside a kernel without
// diffusion) costs no evaluation: no difference quotient, no probe of an
// end on either side, no probe along the valley of an end far from its
// data runs along it, and the search ends where it ends without it. A
// decay fitted to data of another shape lies far from them, so every check
// of the end runs; the valley's least determined line was that of the
// unread value, each of its points the end's chi-square again.
TEST_F(LevenbergMarquardtTest, NoEvaluationMovesAValueTheModelDoesNotRead) {
  const auto decay = [](double x, const float* p) { return p[1] * std::exp(-p[2] * x); };
  const auto data = [](double x) { return 3.0 / (1.0 + 2.0 * x * x); };
  const auto fitted = [&](int n, bool markUnread, std::vector<std::vector<float>>& evaluated) {
    CurveFit fit(n, Grid(0.0, 2.0, 40), decay);
    for (std::size_t k = 0; k < fit.x.size(); ++k) fit.data[k] = static_cast<float>(data(fit.x[k]));
    AllocMarquardtArrays(n);
    SetDiscreteDerivativeSteps(std::vector<int>(static_cast<std::size_t>(n), 0));
    if (markUnread) SetParameterUnread(3);
    MarquardtProblem problem = fit.Problem();
    problem.farRmsd = 1e-6;
    OneBasedArray<float> p(1, n);
    p[1] = 2.0f;
    p[2] = 0.5f;
    if (n == 3) p[3] = 1.2f;
    EXPECT_TRUE(MarquardtMinimize(problem, p.data(), n));
    evaluated = fit.evaluated;
    FreeMarquardtArrays();
    return std::vector<float>(p.data() + 1, p.data() + 1 + n);
  };
  std::vector<std::vector<float>> withUnread, without;
  const std::vector<float> end = fitted(3, true, withUnread);
  const std::vector<float> reference = fitted(2, false, without);
  ASSERT_FALSE(withUnread.empty());
  int alongTheUnread = 0;
  for (const std::vector<float>& point : withUnread) alongTheUnread += point[2] != 1.2f;
  EXPECT_EQ(alongTheUnread, 0) << "of " << withUnread.size() << " evaluations";
  EXPECT_EQ(end[2], 1.2f);
  EXPECT_NEAR(end[0], reference[0], 1e-4 * std::fabs(reference[0]));
  EXPECT_NEAR(end[1], reference[1], 1e-4 * std::fabs(reference[1]));
}

// A model that is exact only to some 1e-5 of its signal and does not
// repeat itself, as solutions of the Lamm equation: the same point,
// evaluated again after others, gave a chi-square lower by a fifth. On data
// without noise the check of every end found such a "gain" and the fit
// ended not converged. The check takes the end's model from the search's
// last curvature there instead of evaluating it again, and gains below the
// data's noise floor do not count, while an objective that keeps falling
// above the floor still keeps the fit from counting as converged.
TEST_F(LevenbergMarquardtTest, GainsBelowTheNoiseFloorDoNotCount) {
  struct Case {
    double unevenness;  // of the model, against a signal of 3
    double noiseFloor;
    bool converged;
  };
  for (const Case c : {Case{3e-5, 0.0, true}, Case{3e-5, 1e-3, true}, Case{3e-2, 1e-3, false},
                       Case{3e-2, 3e-2, true}}) {
    SCOPED_TRACE(testing::Message() << c.unevenness << " " << c.noiseFloor);
    // A level fitted to a level of 3; the model's own error alternates from
    // point to point, which no level can take up, and shrinks by 3 % with
    // every evaluation.
    int evaluations = 0;
    CurveFit fit(1, Grid(0.0, 1.0, 100), [&](double x, const float* p) {
      const double error = c.unevenness * std::pow(0.97, evaluations);
      return p[1] + (std::lround(99.0 * x) % 2 == 0 ? error : -error);
    });
    fit.data.assign(fit.x.size(), 3.0f);
    MarquardtProblem problem = fit.Problem();
    problem.objective = [&](float* p) {
      ++evaluations;
      return fit.Evaluate(p);
    };
    problem.noise = c.noiseFloor;
    AllocMarquardtArrays(1);
    SetDiscreteDerivativeSteps({0});
    OneBasedArray<float> p(1, 1);
    p[1] = 2.0f;
    ASSERT_TRUE(MarquardtMinimize(problem, p.data(), 1));
    EXPECT_EQ(MarquardtWork.SearchConverged, c.converged) << MarquardtWork.NotConvergedReason;
    // Within the level's standard error at the floor's noise (100 points).
    EXPECT_NEAR(p[1], 3.0, std::max(1e-4, c.noiseFloor / 10.0));
  }
}

// A level of 3 (an interference scan's baseline of a few fringes) and a
// signal of 3 that rises by a third over the scan, on 2000 points with
// noise of 1e-4: the data fix the pair to some 1e-4 of their values along
// the valley where they trade against each other. Ends 20 and 4 noise
// variances up that valley lie less than MarquardtStepTolerance of each
// value from the minimum, and the damped step there was declined as
// converged; the wider quotients saw the same, and no value moved alone
// gains (the others held, the valley is narrow). The gain the search's
// model predicts tells: the fit goes on to the minimum, within two noise
// variances of it (a settled gain of 6 left the end 4 above, converged).
TEST_F(LevenbergMarquardtTest, AStepBelowTheToleranceThatPredictsAGainIsTaken) {
  const double sigma = 1e-4;
  CurveFit fit(2, Grid(0.0, 1.0, 2000),
               [](double x, const float* p) { return p[1] + p[2] * (1.0 + 0.3 * x); });
  fit.MakeData({3.0f, 3.0f}, static_cast<float>(sigma), 7);
  // The least-squares pair from the normal equations, and the valley's
  // direction: the eigenvector of J'J with the smaller eigenvalue.
  double s11 = 0.0, s12 = 0.0, s22 = 0.0, r1 = 0.0, r2 = 0.0;
  for (std::size_t k = 0; k < fit.x.size(); ++k) {
    const double g = 1.0 + 0.3 * fit.x[k];
    s11 += 1.0;
    s12 += g;
    s22 += g * g;
    r1 += fit.data[k];
    r2 += g * fit.data[k];
  }
  const double det = s11 * s22 - s12 * s12;
  const double best1 = (s22 * r1 - s12 * r2) / det, best2 = (s11 * r2 - s12 * r1) / det;
  const double half = 0.5 * (s11 + s22);
  const double soft = half - std::sqrt(half * half - det);
  const double v1 = s12, v2 = soft - s11, norm = std::hypot(v1, v2);
  const auto chiSquare = [&](const std::vector<float>& q) {
    double sum = 0.0;
    for (std::size_t k = 0; k < fit.x.size(); ++k) {
      const double r = fit.data[k] - fit.f(fit.x[k], q.data() - 1);
      sum += r * r;
    }
    return sum / (sigma * sigma);
  };
  const std::vector<float> best{static_cast<float>(best1), static_cast<float>(best2)};
  for (const double above : {20.0, 4.0}) {
    SCOPED_TRACE(above);
    const double along = sigma * std::sqrt(above / soft);
    std::vector<float> p{static_cast<float>(best1 + along * v1 / norm),
                         static_cast<float>(best2 + along * v2 / norm)};
    ASSERT_LT(std::fabs(p[0] / best1 - 1.0), MarquardtStepTolerance);
    ASSERT_LT(std::fabs(p[1] / best2 - 1.0), MarquardtStepTolerance);
    ASSERT_GT(chiSquare(p) - chiSquare(best), 0.75 * above);
    MarquardtProblem problem = fit.Problem();
    problem.noise = sigma;
    AllocMarquardtArrays(2);
    SetDiscreteDerivativeSteps({0, 0});
    OneBasedArray<float> q(1, 2);
    q[1] = p[0];
    q[2] = p[1];
    ASSERT_TRUE(MarquardtMinimize(problem, q.data(), 2));
    EXPECT_TRUE(MarquardtWork.SearchConverged) << MarquardtWork.NotConvergedReason;
    EXPECT_LT(chiSquare({q[1], q[2]}) - chiSquare(best), 2.0);
  }
}

// The steps of a running search are shown only where a person watches the
// window, and at most every MarquardtStepDisplayIntervalMs: with the clock
// moving 100 ms between reads, every third step. They were shown after every
// step, also in headless batch runs.
TEST_F(LevenbergMarquardtTest, StepsAreShownAtMostEveryIntervalAndOnlyWhereWatched) {
  for (const bool watched : {false, true}) {
    SCOPED_TRACE(watched);
    backend().SetWindowsWatched(watched);
    backend().SetClockStep(100);
    CurveFit fit(2, Grid(0.0, 1.0, 8),
                 [](double x, const float* p) { return p[1] * std::exp(-p[2] * x); });
    fit.MakeData({3.0f, 1.5f}, 0.0f, 1);
    MarquardtProblem problem = fit.Problem();
    int shown = 0;
    problem.afterStep = [&](float*, double) { ++shown; };
    AllocMarquardtArrays(2);
    SetDiscreteDerivativeSteps({0, 0});
    OneBasedArray<float> p(1, 2);
    p[1] = 3.0f;
    p[2] = 1.5f;
    ASSERT_TRUE(MarquardtMinimize(problem, p.data(), 2));
    backend().SetWindowsWatched(false);
    backend().SetClockStep(0);
    const int steps = FitControl.OptimizerStep;
    ASSERT_GE(steps, MarquardtMaxIterations);
    if (watched)
      EXPECT_NEAR(shown, steps / 3.0, 1.0);
    else
      EXPECT_EQ(shown, 0);
  }
}

// The search ends at an accepted point, and a difference point or a point
// of the checks may lie below it (by less than the checks go on for): the
// fit's result is then that point, never above the best one it evaluated.
// A decay with a small ripple in the rate, fitted from three starts on five
// noise seeds, ended above such a point in 5 of the 15 fits.
TEST_F(LevenbergMarquardtTest, TheResultIsNoWorseThanAnyPointEvaluated) {
  int endedAbove = 0;
  for (const bool best : {false, true}) {
    for (std::uint32_t seed = 1; seed <= 5; ++seed) {
      for (const float start : {1.3f, 1.8f, 2.5f}) {
        SCOPED_TRACE(testing::Message() << best << " " << seed << " " << start);
        CurveFit fit(2, Grid(0.0, 1.0, 30), [](double x, const float* p) {
          return p[1] * std::exp(-p[2] * x) + 1e-3 * std::sin(p[2] / 1e-3) * (1.0 + x);
        });
        fit.MakeData({3.0f, 1.5f}, 0.01f, seed);
        std::vector<float> values;
        MarquardtProblem problem = fit.Problem();
        problem.objective = [&](float* q) {
          values.push_back(fit.Evaluate(q));
          return values.back();
        };
        problem.endAtBestEvaluated = best;
        AllocMarquardtArrays(2);
        SetDiscreteDerivativeSteps({0, 0});
        OneBasedArray<float> p(1, 2);
        p[1] = 2.5f;
        p[2] = start;
        ASSERT_TRUE(MarquardtMinimize(problem, p.data(), 2));
        const float lowest = *std::min_element(values.begin(), values.end());
        const float result = fit.Evaluate(p.data());
        if (best)
          EXPECT_EQ(result, lowest);
        else if (result > lowest)
          ++endedAbove;
      }
    }
  }
  EXPECT_GT(endedAbove, 0) << "the cases should show fits that end above a point they evaluated";
}

// The decay with a ripple in the rate on a few noise seeds: in a dip the
// objective does not follow the search's model, declined trials grow the
// damping, and once the damped step predicts less than a tenth of the gain
// that counts the search ends and its end goes to the check with wider
// quotients. Gone on while only the undamped step predicted a gain, the
// search crept along the dip and handed the check an end lower by a
// hundredth of a noise variance at most (chi-square per point), after 52,
// 44 and 25 evaluations where 36, 36 and 17 reach it; the verdict is the
// same.
TEST_F(LevenbergMarquardtTest, ASearchEndsWhereItsDampedStepPredictsNoGainThatCounts) {
  struct Row {
    std::uint32_t seed;
    float start;
    std::size_t evaluations;  // before the check of the end, as the search now spends them
  };
  for (const Row row : {Row{2, 1.8f, 36}, Row{4, 1.8f, 36}, Row{5, 1.3f, 17}}) {
    SCOPED_TRACE(testing::Message() << "seed " << row.seed << ", start " << row.start);
    CurveFit fit(2, Grid(0.0, 1.0, 30), [](double x, const float* p) {
      return p[1] * std::exp(-p[2] * x) + 1e-3 * std::sin(p[2] / 1e-3) * (1.0 + x);
    });
    fit.MakeData({3.0f, 1.5f}, 0.01f, row.seed);
    std::size_t searched = 0;  // evaluations before the check
    MarquardtProblem problem = fit.Problem();
    problem.objective = [&](float* q) {
      if (FitControl.OptimizerStep < MarquardtMaxIterations) ++searched;
      return fit.Evaluate(q);
    };
    AllocMarquardtArrays(2);
    SetDiscreteDerivativeSteps({0, 0});
    OneBasedArray<float> p(1, 2);
    p[1] = 2.5f;
    p[2] = row.start;
    ASSERT_TRUE(MarquardtMinimize(problem, p.data(), 2));
    EXPECT_TRUE(MarquardtWork.SearchConverged) << MarquardtWork.NotConvergedReason;
    // Room for a few evaluations more of another path to the same dip.
    EXPECT_LE(searched, row.evaluations + 4);
  }
}

// A boundary 6.1 cm from the axis on data every 0.002 cm without noise:
// steps relative to its value counted a step of 6e-4 cm as converged and
// left the position up to that far from the truth. As a radial position it
// is differenced by a tenth of the radial step and placed to what the data
// resolve, both alone and beside the boundary's height.
TEST_F(LevenbergMarquardtTest, RadialPositionsAreSteppedByTheRadialStep) {
  for (const bool withHeight : {false, true}) {
    SCOPED_TRACE(withHeight);
    const int n = withHeight ? 2 : 1;
    CurveFit fit(n, Grid(5.95, 6.35, 201), [withHeight](double x, const float* p) {
      const double position = withHeight ? p[2] : p[1], height = withHeight ? p[1] : 1.0;
      return height / (1.0 + std::exp((position - x) / 0.01));
    });
    fit.MakeData({1.0f, 6.1f}, 0.0f, 1);
    if (!withHeight) fit.MakeData({6.1f}, 0.0f, 1);
    AllocMarquardtArrays(n);
    SetDiscreteDerivativeSteps(std::vector<int>(static_cast<std::size_t>(n), 0));
    SetRadialPositionSteps({!withHeight, true}, 0.002);
    OneBasedArray<float> p(1, n);
    p[1] = withHeight ? 0.9f : 6.11f;
    if (withHeight) p[2] = 6.11f;
    ASSERT_TRUE(MarquardtMinimize(fit.Problem(), p.data(), n));
    ASSERT_GE(fit.evaluated.size(), static_cast<std::size_t>(n + 1));
    EXPECT_FLOAT_EQ(fit.evaluated[static_cast<std::size_t>(n)].back(), 6.1102f);
    EXPECT_NEAR(p[n], 6.1f, 2e-6f);
    EXPECT_TRUE(MarquardtWork.SearchConverged);
  }
}

TEST_F(LevenbergMarquardtTest, ZeroDifferentialIsReportedAndTheParameterStays) {
  for (bool serial : {false, true}) {
    SCOPED_TRACE(serial);
    RedrawSuppressed = serial;
    SerialFitErrorCode = 0;
    const auto boxesBefore = LogLinesWith("zero differential in mlcof").size();
    CurveFit fit(2, Grid(0.0, 1.0, 8), [](double x, const float* p) { return p[1] * x + p[2]; });
    fit.MakeData({3.0f, 1.0f}, 0.0f, 1);
    AllocMarquardtArrays(2);
    SetDiscreteDerivativeSteps({0, 0});
    MarquardtWork.DerivativeStepFactor[2] = 1.0;  // trial value equal to the value
    OneBasedArray<float> p(1, 2);
    p[1] = 2.0f;
    p[2] = 2.0f;
    ASSERT_TRUE(MarquardtMinimize(fit.Problem(), p.data(), 2));
    EXPECT_EQ(p[2], 2.0f);
    EXPECT_NE(p[1], 2.0f);
    const auto boxes = LogLinesWith("zero differential in mlcof").size() - boxesBefore;
    if (serial) {
      EXPECT_EQ(boxes, 0u);
      EXPECT_EQ(SerialFitErrorCode, 9);
    } else {
      EXPECT_GT(boxes, 0u);
    }
  }
}

// A parameter the model clamps to its limits, as the fits clamp meniscus
// and bottom, with the best value beyond a limit. The search stepped past
// the limit (the clamped model there still fitted better than the start),
// found a derivative of 0 and stayed, ending outside the limits; it must
// end at the limit, having evaluated nothing beyond it, and the other
// parameter where it fits best with it there.
TEST_F(LevenbergMarquardtTest, ALimitedParameterEndsAtItsLimit) {
  struct Case {
    float truth, lower, upper, start;
  };
  for (const Case c : {Case{3.0f, 0.5f, 2.0f, 1.0f}, Case{0.2f, 0.5f, 2.0f, 1.5f}}) {
    SCOPED_TRACE(c.truth);
    CurveFit fit(2, Grid(0.0, 1.0, 11), [c](double x, const float* p) {
      return p[1] + std::clamp(p[2], c.lower, c.upper) * x * x;
    });
    for (std::size_t k = 0; k < fit.x.size(); ++k)
      fit.data[k] = static_cast<float>(1.0 + c.truth * fit.x[k] * fit.x[k]);
    AllocMarquardtArrays(2);
    SetDiscreteDerivativeSteps({0, 0});
    SetParameterLimits(2, c.lower, c.upper);
    OneBasedArray<float> p(1, 2);
    p[1] = 1.0f;
    p[2] = c.start;
    const auto boxesBefore = LogLinesWith("zero differential in mlcof").size();
    ASSERT_TRUE(MarquardtMinimize(fit.Problem(), p.data(), 2));
    const float limit = c.truth > c.upper ? c.upper : c.lower;
    EXPECT_NEAR(p[2], limit, 1e-5f);
    // The level that fits best with the curvature held at the limit.
    EXPECT_NEAR(p[1], 1.0f + (c.truth - limit) * 0.35f, 1e-4f);
    for (const std::vector<float>& point : fit.evaluated) {
      EXPECT_GE(point[1], c.lower);
      EXPECT_LE(point[1], c.upper);
    }
    EXPECT_EQ(LogLinesWith("zero differential in mlcof").size(), boxesBefore);
  }
}

TEST_F(LevenbergMarquardtTest, InterruptionEvaluatesTheLastAcceptedPointAndReturnsFalse) {
  // The interrupt arrives during the first derivatives, as the fit objective
  // turns it into FitAbort: no further evaluation but the final one at the
  // starting point, FitAbort cleared, no covariance.
  CurveFit fit(2, Grid(0.0, 1.0, 8), [](double x, const float* p) { return p[1] * x + p[2]; });
  fit.MakeData({3.0f, 1.0f}, 0.01f, 3);
  MarquardtProblem problem = fit.Problem();
  int calls = 0;
  problem.objective = [&](float* q) {
    const float value = fit.Evaluate(q);
    if (++calls == 2) ComputationAbort = true;
    if (ComputationAbort) {
      ComputationAbort = false;
      FitControl.FitAbort = true;
    }
    return value;
  };
  AllocMarquardtArrays(2);
  SetDiscreteDerivativeSteps({0, 0});
  OneBasedArray<float> p(1, 2);
  p[1] = 2.0f;
  p[2] = 2.0f;
  EXPECT_FALSE(MarquardtMinimize(problem, p.data(), 2));
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(fit.evaluated.size(), 3u);
  EXPECT_EQ(fit.evaluated.back(), std::vector<float>({2.0f, 2.0f}));
  EXPECT_FALSE(FitControl.FitAbort);
  EXPECT_FALSE(FitControl.FitRunning);
}

TEST_F(LevenbergMarquardtTest, FitsTheFitRangesOfTheLoadedScans) {
  // Two scans of a sigmoid boundary a / (1 + exp((m - r) / w)) whose
  // midpoint moves with the scan; points outside each scan's fit index range
  // hold garbage and must not enter the fit.
  LoadTestScans({{6.0, 7.0, 0.01, 100.0, nullptr, 0.0f}, {6.0, 7.0, 0.01, 200.0, nullptr, 0.0f}});
  auto boundary = [](int scan, float r, const float* p) {
    const double mid = p[2] + 0.1 * scan;
    return static_cast<float>(p[1] / (1.0 + std::exp((mid - r) / p[3])));
  };
  const float truth[4] = {0.0f, 0.8f, 6.3f, 0.03f};
  for (int scan = 1; scan <= 2; ++scan) {
    ScanDataSet.ScanFirstFitIndex[scan] = 6;
    ScanDataSet.ScanLastFitIndex[scan] = 95;
    for (int k = 1; k <= ScanDataSet.ScanPointCount[scan]; ++k) {
      const bool fitted = k >= 6 && k <= 95;
      ScanDataSet.ScanSignal[scan][k] =
          fitted ? boundary(scan, ScanDataSet.ScanRadius[scan][k], truth) : 1e6f;
    }
  }
  MarquardtProblem problem;
  problem.fitPoints = ScanFitPoints;
  problem.objective = [&](float* p) {
    double sum = 0.0;
    int count = 0;
    for (int scan = 1; scan <= 2; ++scan)
      for (int k = 1; k <= ScanDataSet.ScanPointCount[scan]; ++k) {
        ScanDataSet.ScanModel[scan][k] = boundary(scan, ScanDataSet.ScanRadius[scan][k], p);
        if (k < 6 || k > 95) continue;
        const double d = ScanDataSet.ScanSignal[scan][k] - ScanDataSet.ScanModel[scan][k];
        sum += d * d;
        ++count;
      }
    return static_cast<float>(std::sqrt(sum / count));
  };
  // The difference points' model fetched alone (data left out) ends the
  // fit at the same bits as fetching data and model.
  std::vector<float> ends[2];
  for (const bool modelAlone : {false, true}) {
    problem.fitModel = nullptr;
    if (modelAlone) problem.fitModel = ScanFitModel;
    AllocMarquardtArrays(3);
    SetDiscreteDerivativeSteps({0, 0, 0});
    OneBasedArray<float> p(1, 3);
    p[1] = 1.0f;
    p[2] = 6.25f;
    p[3] = 0.05f;
    ASSERT_TRUE(MarquardtMinimize(problem, p.data(), 3));
    EXPECT_EQ(MarquardtWork.MarquardtPointCount, 180.0);
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(p[i], truth[i], 1e-4 * truth[i]) << i;
    ends[modelAlone ? 1 : 0].assign(p.data() + 1, p.data() + 4);
  }
  EXPECT_EQ(ends[0], ends[1]);
  // Chi-square summed where the points lie is that of the points taken out,
  // to the bit; the radial step is the spacing of the fitted radii.
  std::vector<float> data, model;
  ScanFitPoints(data, model);
  double chisq = 0.0;
  for (std::size_t k = 0; k < data.size(); ++k)
    chisq += (static_cast<double>(data[k]) - model[k]) * (static_cast<double>(data[k]) - model[k]);
  EXPECT_EQ(ScanFitChiSquare(), chisq);
  EXPECT_NEAR(ScanRadialStep(), 0.01, 1e-7);
}

// A point where the model cannot be computed has no chi-square: the search
// and the checks of its end take it as infinitely bad, whatever the model
// arrays still hold. Here a decay (rate 1.5) is fitted while every rate
// above 1.502 fails, and such an evaluation leaves the data themselves as
// its "model": a chi-square read from them would be 0 and draw the end of
// the fit onto a point of no model. The fit must end where the model is
// computed, at the data's best rate.
TEST_F(LevenbergMarquardtTest, APointWithoutAModelHasNoChiSquare) {
  for (const float start : {1.2f, 1.45f}) {
    SCOPED_TRACE(start);
    CurveFit fit(2, Grid(0.0, 2.0, 40),
                 [](double x, const float* p) { return p[1] * std::exp(-p[2] * x); });
    fit.MakeData({2.0f, 1.5f}, 0.002f, 3u);
    constexpr float kLastRate = 1.502f;
    MarquardtProblem problem = fit.Problem();
    int failures = 0;
    problem.objective = [&](float* q) {
      if (q[2] <= kLastRate) return fit.Evaluate(q);
      ++failures;
      fit.model = fit.data;
      return FailedEvaluationValue;
    };
    AllocMarquardtArrays(2);
    SetDiscreteDerivativeSteps({0, 0});
    OneBasedArray<float> p(1, 2);
    p[1] = 2.0f;
    p[2] = start;
    MarquardtMinimize(problem, p.data(), 2);
    EXPECT_GT(failures, 0) << "the fit should have met points without a model";
    EXPECT_LE(p[2], kLastRate);
    EXPECT_NEAR(p[2], 1.5f, 0.002f);
    EXPECT_LT(fit.Evaluate(p.data()), 0.003f);
    FreeMarquardtArrays();
  }
}

// A value that must stay positive (a molar mass, a diffusion coefficient):
// from far above a decay's rate the first undamped steps overshoot past 0,
// where the model describes nothing. Such a parameter may shrink at most
// tenfold in one step, as it may grow at most tenfold: no point at or below
// 0 is evaluated, and the fit still reaches the data's rate.
TEST_F(LevenbergMarquardtTest, AValueThatMustStayPositiveNeverStepsToZero) {
  CurveFit fit(2, Grid(0.0, 4.0, 40),
               [](double x, const float* p) { return p[1] * std::exp(-p[2] * x); });
  fit.MakeData({1.0f, 0.3f}, 0.002f, 5u);
  float lowest = 1e30f;
  MarquardtProblem problem = fit.Problem();
  problem.objective = [&](float* q) {
    lowest = std::min(lowest, q[2]);
    return fit.Evaluate(q);
  };
  AllocMarquardtArrays(2);
  SetDiscreteDerivativeSteps({0, 0});
  SetParameterPositive(2);
  OneBasedArray<float> p(1, 2);
  p[1] = 1.0f;
  p[2] = 6.0f;
  MarquardtMinimize(problem, p.data(), 2);
  EXPECT_GT(lowest, 0.0f);
  EXPECT_NEAR(p[2], 0.3f, 0.005f);
  FreeMarquardtArrays();
}

}  // namespace
