// The numerical error of a c(s) model's kernel, measured on the data and
// refined where it exceeds a third of the noise, judged against scans made
// by the reference solver (which shares no discretisation with the
// program): one species of 4.5 S at 55,000 rpm whose boundary the default
// discretisation misses by several times the noise at high signal.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "distributions/ContiRunFixture.h"
#include "distributions/ContiRunSedFixture.h"
#include "distributions/RunContiSed.h"
#include "distributions/SyntheticVelocityData.h"
#include "models/FitOutcomeChecks.h"
#include "models/ModelErrorMeasure.h"
#include "numerics/Hydrodynamics.h"
#include "state/FitOutcome.h"
#include "support/ReferenceLamm.h"

namespace {

namespace sv = synthetic_velocity;

class ContiModelErrorTest : public ContiRunSedTest {
 protected:
  // 20 scans, 0.003 cm apart from 6.0 to 7.0 cm, spread over the time the
  // boundary of `s` takes from the meniscus to 7.0 cm; the signal is
  // `signal` times the reference solution of one species of s on the
  // model's frictional ratio, plus Gaussian noise.
  void LoadReferenceScans(double s, float rpm, double signal, float noise, unsigned seed) {
    SetModel(ModelKind::ContinuousCS, 3.0f, 6.0f, 31.0f, 0.68f, 1.2f, 5.9f, 7.2f);
    const double D = DFromMass(CalculateM(static_cast<float>(s)), 20.0f);
    experiment_.Meniscus = 5.9;
    experiment_.Bottom = 7.2;
    experiment_.FirstRadius = 6.0;
    experiment_.RadialStep = 0.003;
    experiment_.Points = 334;
    experiment_.Rpm = rpm;
    const double omega = reference_lamm::Omega(rpm);
    const double last = std::log(7.0 / 5.9) / (s * 1e-13 * omega * omega);
    experiment_.FirstTime = experiment_.Interval = last / experiment_.Scans;
    sv::Data data;
    sv::MakeHeaders(experiment_, data);
    std::vector<double> times, radii;
    for (int j = 1; j <= experiment_.Scans; ++j) times.push_back(data.Headers[j].Time);
    for (int k = 1; k <= experiment_.Points; ++k) radii.push_back(data.Radii[k]);
    reference_lamm::Numerics numerics;
    numerics.Intervals = 2000;
    truth_ =
        reference_lamm::Signal({5.9, 7.2, rpm}, {{s * 1e-13, D, signal}}, times, radii, numerics);
    std::mt19937 random(seed);
    std::normal_distribution<double> gauss(0.0, noise);
    data.Signal.Resize(1, experiment_.Scans, 1, experiment_.Points);
    for (int j = 1; j <= experiment_.Scans; ++j)
      for (int k = 1; k <= experiment_.Points; ++k)
        data.Signal[j][k] = truth_[j - 1][k - 1] + gauss(random);
    LoadExperiment(experiment_, data);
  }

  // The rms of the model minus the true signal over the fitted points.
  double ModelMinusTruth() const {
    const auto& d = ScanDataSet;
    double sum = 0.0;
    long count = 0;
    for (int j = 1; j <= d.NFILES; ++j)
      for (int k = d.ScanFirstFitIndex[j]; k <= d.ScanLastFitIndex[j]; ++k) {
        const double e = d.ScanModel[j][k] - truth_[j - 1][k - 1];
        sum += e * e;
        ++count;
      }
    return std::sqrt(sum / static_cast<double>(count));
  }

  sv::Experiment experiment_;
  std::vector<std::vector<double>> truth_;
};

// A c(s) Run measures its kernel as a fit does, and where the error exceeds
// a third of the noise it is solved again on a finer kernel: at 50 fringes
// and noise 0.001 the Run on the default kernel lies more than half the
// noise from the truth; refined, within it, with the discretisation named
// and the user's settings back.
TEST_F(ContiModelErrorTest, ACsRunIsSolvedAsFinelyAsItsNoiseAsks) {
  const float noise = 0.001f;
  LoadReferenceScans(4.5, 55000.0f, 50.0, noise, 7);
  const LammSolverSettingsRecord user = LammSolverSettings;

  ASSERT_EQ(RunContiSed(nullptr), ContiRunOutcome::Stored);
  const double coarse = ModelMinusTruth();
  ASSERT_GT(coarse, noise / 2.0) << "the default kernel is already as fine as the noise asks";

  FitOutcome = FitOutcomeRecord{};
  DistributionRunFlags.MeasureModelError = true;
  ASSERT_EQ(RunContiSed(nullptr), ContiRunOutcome::Stored);
  const FitOutcomeRecord& o = FitOutcome;
  EXPECT_FALSE(o.Discretization.empty()) << "measured " << o.ModelError << ", not refined";
  EXPECT_NE(ModelErrorNote().find(o.Discretization), std::string::npos);
  ASSERT_GE(o.ModelError, 0.0);
  EXPECT_LE(o.ModelError, EstimatedDataNoise() / 3.0);
  EXPECT_LT(ModelMinusTruth(), noise / 2.0) << "on the default kernel " << coarse;
  EXPECT_EQ(LammSolverSettings.PointsPerSigma, user.PointsPerSigma);
  EXPECT_EQ(LammSolverSettings.MaxChangePerStep, user.MaxChangePerStep);
  EXPECT_EQ(LammSolverSettings.DefaultLammGridSize, user.DefaultLammGridSize);
  EXPECT_EQ(LammSolverSettings.MaxGridSize, user.MaxGridSize);
}

// Where even the finest discretisation allowed leaves the error above a
// third of the noise (settings eight times coarser than the defaults), the
// Run says which misfits it can no longer show.
TEST_F(ContiModelErrorTest, ACsRunAtTheCapNamesTheMisfitsItCannotShow) {
  const float noise = 0.001f;
  LoadReferenceScans(4.5, 55000.0f, 50.0, noise, 7);
  LammSolverSettingsRecord& l = LammSolverSettings;
  l.MinGridSize = 50;
  l.MaxGridSize = 250;
  l.DefaultLammGridSize = l.LammGridSize = 125;
  l.PointsPerSigma = 1.0f;
  const LammSolverSettingsRecord user = l;
  FitOutcome = FitOutcomeRecord{};
  DistributionRunFlags.MeasureModelError = true;
  ASSERT_EQ(RunContiSed(nullptr), ContiRunOutcome::Stored);
  const FitOutcomeRecord& o = FitOutcome;
  EXPECT_EQ(o.Discretization.rfind("8 x finer", 0), 0u) << o.Discretization;
  EXPECT_GT(o.ModelError, EstimatedDataNoise() / 3.0);
  EXPECT_GT(o.UnseenMisfitBelow, 0.0);
  bool named = false;
  for (const std::string& w : o.Warnings) named |= w.find("cannot be seen") != std::string::npos;
  EXPECT_TRUE(named);
  EXPECT_EQ(l.PointsPerSigma, user.PointsPerSigma);
  EXPECT_EQ(l.MaxGridSize, user.MaxGridSize);
}

}  // namespace
