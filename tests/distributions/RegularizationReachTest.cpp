// The regularisation of c(s) Runs on scans made by the reference solver:
// every chi-square ratio that some alpha reaches is reached, an
// unreachable one ends at the highest ratio reachable, and maximum entropy
// ends at its confidence level wherever its search of alpha starts.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include "distributions/BestFitSignal.h"
#include "distributions/ContiRunFixture.h"
#include "distributions/ContiRunSedFixture.h"
#include "distributions/ContiRunSolve.h"
#include "distributions/DistributionArrays.h"
#include "distributions/MaximumEntropy.h"
#include "distributions/RunContiSed.h"
#include "distributions/ScaleRegularization.h"
#include "distributions/SmoothestNonNegative.h"
#include "distributions/StoredDistribution.h"
#include "distributions/SyntheticVelocityData.h"
#include "numerics/Hydrodynamics.h"
#include "numerics/Statistics.h"
#include "state/ProgramFlags.h"
#include "support/ReferenceLamm.h"

namespace {

namespace sv = synthetic_velocity;

class RegularizationReachTest : public ContiRunSedTest {
 protected:
  void SetUp() override {
    ContiRunSedTest::SetUp();
    RedrawSuppressed = true;  // no notice boxes
    SerialFitErrorCode = 0;
  }
  void TearDown() override {
    RedrawSuppressed = false;
    SerialFitErrorCode = 0;
    ContiRunSedTest::TearDown();
  }

  // 20 scans from 6.0 cm, `points` radii `step` apart, over the time the
  // boundary of `timedS` takes from the meniscus (5.9 cm) to 7.0 cm; the
  // reference solution of the species (s in S, loading in signal units) on
  // the c(s) grid's frictional ratio, plus Gaussian noise.
  void LoadScans(const std::vector<std::pair<double, double>>& mixture, double timedS, float rpm,
                 float noise, unsigned seed, int points, double step) {
    experiment_.Meniscus = 5.9;
    experiment_.Bottom = 7.2;
    experiment_.FirstRadius = 6.0;
    experiment_.RadialStep = step;
    experiment_.Points = points;
    experiment_.Rpm = rpm;
    const double omega = reference_lamm::Omega(rpm);
    const double last = std::log(7.0 / 5.9) / (timedS * 1e-13 * omega * omega);
    experiment_.FirstTime = experiment_.Interval = last / experiment_.Scans;
    sv::Data data;
    sv::MakeHeaders(experiment_, data);
    std::vector<double> times, radii;
    for (int j = 1; j <= experiment_.Scans; ++j) times.push_back(data.Headers[j].Time);
    for (int k = 1; k <= experiment_.Points; ++k) radii.push_back(data.Radii[k]);
    std::vector<reference_lamm::Species> species;
    for (const auto& [s, loading] : mixture)
      species.push_back({s * 1e-13, DFromMass(CalculateM(static_cast<float>(s)), 20.0f), loading});
    reference_lamm::Numerics numerics;
    numerics.Intervals = 1000;
    const auto truth =
        reference_lamm::Signal({experiment_.Meniscus, experiment_.Bottom, experiment_.Rpm}, species,
                               times, radii, numerics);
    std::mt19937 random(seed);
    std::normal_distribution<double> gauss(0.0, noise);
    data.Signal.Resize(1, experiment_.Scans, 1, experiment_.Points);
    for (int j = 1; j <= experiment_.Scans; ++j)
      for (int k = 1; k <= experiment_.Points; ++k)
        data.Signal[j][k] = truth[j - 1][k - 1] + gauss(random);
    LoadExperiment(experiment_, data);
  }

  // Runs the distribution and keeps a copy of its normal equations and the
  // regularisation's context as the Run regularised them.
  void RunKeepingTheNormalEquations() {
    StoredDistributionServices.CalculateppAFit = [this](platform::WindowHandle) {
      CalculateppAFit();
      const int n = NormalEquations.RegularizedCount;
      context_ = MakeRegularizationContext(ModelSelection.Kind, n);
      normalMatrix_.assign(static_cast<std::size_t>(n) + 1, std::vector<double>(n + 1, 0.0));
      normalVector_.assign(static_cast<std::size_t>(n) + 1, 0.0);
      for (int i = 1; i <= n; ++i) {
        normalVector_[i] = NormalEquations.NormalVector[i];
        for (int k = 1; k <= n; ++k) normalMatrix_[i][k] = NormalEquations.NormalMatrix[i][k];
      }
      dataSquareSum_ = NormalEquations.DataSquareSum;
    };
    ASSERT_EQ(RunContiSed(nullptr), ContiRunOutcome::Stored);
    ASSERT_GT(context_.UnknownCount, 0);
  }

  // A fresh copy of the kept normal equations.
  void Restore(NormalEquationArrays& neq) const {
    const int n = context_.UnknownCount;
    neq.Allocate(n, 1, 1);
    for (int i = 1; i <= n; ++i) {
      neq.NormalVector[i] = normalVector_[i];
      for (int k = 1; k <= n; ++k) neq.NormalMatrix[i][k] = normalMatrix_[i][k];
    }
    neq.DataSquareSum = dataSquareSum_;
  }

  sv::Experiment experiment_;
  RegularizationContext context_;
  std::vector<std::vector<double>> normalMatrix_;
  std::vector<double> normalVector_;
  double dataSquareSum_ = 0.0;
};

// The highest ratio any alpha reaches: that of the best non-negative
// distribution the penalty leaves free (its limit as alpha grows), computed
// on its own from the kept normal equations. For the one-dimensional
// chains here: polynomials in the grid index of the penalty's order less
// one, times the prior, with a first point off the chain free.
double HighestReachableRatio(const RegularizationContext& context,
                             const std::vector<std::vector<double>>& a,
                             const std::vector<double>& b, double yy, double chiSquareMin) {
  const PenaltySetup& penalty = context.Penalty;
  const int n = context.UnknownCount;
  const int first = penalty.Geometry == PenaltyGeometry::ChainAfterFirst ? 2 : 1;
  const int degree = penalty.Kind == PenaltyKind::ThirdDerivative ? 2 : 1;
  const auto prior = [&](int r) {
    return penalty.Priors != nullptr ? penalty.Priors[first - 1 + r] : 1.0;
  };
  const smoothest::Matrix chain = smoothest::PowersOfIndex(n - first + 1, degree, prior);
  smoothest::Matrix basis(static_cast<std::size_t>(n),
                          std::vector<double>(static_cast<std::size_t>(degree + first), 0.0));
  if (first == 2) basis[0][0] = 1.0;
  for (int r = 1; r <= n - first + 1; ++r)
    for (int d = 0; d <= degree; ++d)
      basis[static_cast<std::size_t>(first - 2 + r)][static_cast<std::size_t>(first - 1 + d)] =
          chain[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(d)];
  smoothest::Matrix a0(static_cast<std::size_t>(n));
  for (int i = 1; i <= n; ++i)
    a0[static_cast<std::size_t>(i - 1)].assign(a[static_cast<std::size_t>(i)].begin() + 1,
                                               a[static_cast<std::size_t>(i)].end());
  return smoothest::LowestChiSquare(a0, std::vector<double>(b.begin() + 1, b.end()), yy, basis) /
         chiSquareMin;
}

// Three species (2.5, 6 and 11 S, 0.3 fringes each, noise 0.005 at 50,000
// rpm): Tikhonov tops out near 68, TP3 near 47. A table of ratios for each
// against the highest ratio any alpha reaches, the best non-negative line's
// or parabola's (the plain penalty: where the weighted TP3 pass falls short
// of a ratio the plain one meets, the plain one's distribution stands):
// below it reached, within the tolerance, also a hair below it; above it
// ended at it, named as not reached. The Run itself reports its ask (the
// first of each table) the same way.
TEST_F(RegularizationReachTest, EveryRatioSomeAlphaReachesIsReached) {
  const struct {
    const char* name;
    bool tp3;
  } kinds[] = {{"Tikhonov", false}, {"TP3", true}};
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.name);
    SetModel(ModelKind::ContinuousCS, 0.5f, 15.0f, 60.0f, 50.0f, 1.2f, 5.9f, 7.2f);
    auto& type = DistributionSettings.RegularizationType;
    type = {};
    type.MaxEntRegularizationOn = false;
    (kind.tp3 ? type.TP3Regularization : type.SecondDerivativeRegularization) = true;
    LoadScans({{2.5, 0.3}, {6.0, 0.3}, {11.0, 0.3}}, 2.5, 50000.0f, 0.005f, 5, 200, 0.005);
    RunKeepingTheNormalEquations();
    const RegularizationReachedRecord run = DistributionResult.LastRegularization;

    NormalEquationArrays neq;
    Restore(neq);
    const RegularizationOutcome scale = ScaleRegularization(neq, context_);
    const double highest = HighestReachableRatio(context_, normalMatrix_, normalVector_,
                                                 dataSquareSum_, scale.ChiSquareMin);
    ASSERT_GT(highest, 20.0);

    const auto hairBelow = static_cast<float>(1.0 + 0.998 * (highest - 1.0));
    for (const float asked : {50.0f, hairBelow, 100.0f, 1e4f}) {
      SCOPED_TRACE(testing::Message() << "ratio " << asked);
      RegularizationContext context = context_;
      context.Pvalue = asked;
      Restore(neq);
      const RegularizationOutcome out = ScaleRegularization(neq, context);
      const double reached = out.ResultChiSquare / out.ChiSquareMin;
      if (asked < highest) {
        EXPECT_TRUE(out.RootFound) << reached;
        EXPECT_NEAR(reached, asked, (asked - 1.0) * kRatioTolerance);
      } else {
        EXPECT_FALSE(out.RootFound);
        EXPECT_NEAR(reached, highest, 1e-6 * highest);
      }
      if (asked == 50.0f) {
        EXPECT_EQ(run.TargetReached, out.RootFound);
        EXPECT_NEAR(run.ReachedRatio, reached, 1e-6 * reached);
      }
    }
  }
}

// Maximum entropy at the confidence level 0.68 on fine data (4.5 S at
// 30,000 rpm, 20 fringes, noise 0.001): a ratio of 1.0116, which a P within
// 0.005 of 0.68 allows only from about 1.0113 to 1.0119. A fit's
// evaluations start the search of alpha where the last one ended. From
// many starts the search ended at a ratio of 1.0000 (no regularisation at
// all) or 1.0133 (above the target, which it could have come down to),
// called not reached, and so did the Run itself: a solve of the amplitudes
// from far-off ones stops short of its end, so the search met two values
// at one alpha and closed on a jump it could not cross. From every start
// the search must reach the target: the amplitudes it leaves at the
// confidence level (the F ratio computed here), called reached, no failure
// code.
TEST_F(RegularizationReachTest, MaximumEntropyReachesItsConfidenceLevelFromEveryStart) {
  SetModel(ModelKind::ContinuousCS, 0.5f, 10.0f, 50.0f, 0.68f, 1.2f, 5.9f, 7.2f);
  LoadScans({{4.5, 20.0}}, 4.5, 30000.0f, 0.001f, 1, 334, 0.003);
  RunKeepingTheNormalEquations();
  const double dof = RegularizationDegreesOfFreedom(context_);
  const double target = FCriticalRatio(0.68, dof, dof);
  EXPECT_TRUE(DistributionResult.LastRegularization.TargetReached);
  for (double start = -30.0; start <= 30.0; start += 4.0) {
    SCOPED_TRACE(testing::Message() << "start ln alpha " << start);
    SerialFitErrorCode = 0;
    NormalEquationArrays neq;
    Restore(neq);
    RegularizationContext context = context_;
    context.MaxEntStartLnAlpha = start;
    const RegularizationOutcome out = MaxEntRegularization(neq, context);
    const double reached =
        ChiSquareFromNormalEquations(neq, context.UnknownCount) / out.ChiSquareMin;
    EXPECT_NEAR(out.TargetChiSquareRatio, target, 1e-6);
    EXPECT_TRUE(out.RootFound) << reached;
    EXPECT_NEAR(1.0 - FProbability(reached, dof, dof), 0.68, kConfidenceTolerance) << reached;
    EXPECT_EQ(SerialFitErrorCode, 0);
  }
}

}  // namespace
