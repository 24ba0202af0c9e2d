// The numerical error of a c(s) model's kernel, measured on the data and
// refined where it exceeds a third of the noise, judged against scans made
// by the reference solver (which shares no discretisation with the
// program): one species of 4.5 S at 55,000 rpm whose boundary the default
// discretisation misses by several times the noise at high signal.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "distributions/ContiRunFixture.h"
#include "distributions/ContiRunSedFixture.h"
#include "distributions/BestFitSignal.h"
#include "distributions/ContiFit.h"
#include "distributions/DistributionArrays.h"
#include "distributions/RunContiSed.h"
#include "distributions/StoredDistribution.h"
#include "distributions/SyntheticVelocityData.h"
#include "data/DataSetServices.h"
#include "models/FitDriver.h"
#include "models/FitOutcomeChecks.h"
#include "models/TempParameterFile.h"
#include "models/ModelErrorMeasure.h"
#include "numerics/Hydrodynamics.h"
#include "numerics/RandomNumbers.h"
#include "platform/HeadlessBackend.h"
#include "platform/Platform.h"
#include "state/ComputationAbort.h"
#include "state/DistributionSettingsRecords.h"
#include "state/FitControl.h"
#include "state/FitOutcome.h"
#include "state/ModelParameters.h"
#include "state/ParameterVector.h"
#include "support/ReferenceLamm.h"

namespace {

namespace sv = synthetic_velocity;

// One species of a mixture: s (S) on the model's frictional ratio and its
// loading in signal units.
struct MixturePart {
  double s = 0.0;
  double signal = 0.0;
};

// The diffusion coefficient the c(s) grid gives a species of s.
double DOnTheModelsFrictionalRatio(double s) {
  return DFromMass(CalculateM(static_cast<float>(s)), 20.0f);
}

class ContiModelErrorTest : public ContiRunSedTest {
 protected:
  // 20 scans, `radialStep` (0.003) cm apart from 6.0 to 7.0 cm, spread over
  // the time the boundary of `timedS` takes from the meniscus to 7.0 cm; the
  // signal is the reference solution of the mixture, plus Gaussian noise.
  // The model is set first (its frictional ratio gives the species' D).
  void LoadReferenceScans(const std::vector<MixturePart>& mixture, double timedS, float rpm,
                          float noise, unsigned seed, double radialStep = 0.003) {
    experiment_.Meniscus = 5.9;
    experiment_.Bottom = 7.2;
    experiment_.FirstRadius = 6.0;
    experiment_.RadialStep = radialStep;
    experiment_.Points = static_cast<int>(1.0 / radialStep) + 1;
    experiment_.Rpm = rpm;
    const double omega = reference_lamm::Omega(rpm);
    const double last = std::log(7.0 / 5.9) / (timedS * 1e-13 * omega * omega);
    experiment_.FirstTime = experiment_.Interval = last / experiment_.Scans;
    sv::Data data;
    sv::MakeHeaders(experiment_, data);
    for (int j = 1; j <= experiment_.Scans; ++j) times_.push_back(data.Headers[j].Time);
    for (int k = 1; k <= experiment_.Points; ++k) radii_.push_back(data.Radii[k]);
    std::vector<reference_lamm::Species> species;
    for (const MixturePart& part : mixture)
      species.push_back({part.s * 1e-13, DOnTheModelsFrictionalRatio(part.s), part.signal});
    truth_ = ReferenceSignal(species);
    std::mt19937 random(seed);
    std::normal_distribution<double> gauss(0.0, noise);
    data.Signal.Resize(1, experiment_.Scans, 1, experiment_.Points);
    for (int j = 1; j <= experiment_.Scans; ++j)
      for (int k = 1; k <= experiment_.Points; ++k)
        data.Signal[j][k] = truth_[j - 1][k - 1] + gauss(random);
    LoadExperiment(experiment_, data);
  }

  std::vector<std::vector<double>> ReferenceSignal(
      const std::vector<reference_lamm::Species>& species) const {
    reference_lamm::Numerics numerics;
    numerics.Intervals = referenceIntervals_;
    return reference_lamm::Signal({experiment_.Meniscus, experiment_.Bottom, experiment_.Rpm},
                                  species, times_, radii_, numerics);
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
  // The reference solution's intervals from meniscus to bottom.
  int referenceIntervals_ = 2000;
  std::vector<double> times_, radii_;
  std::vector<std::vector<double>> truth_;
};

// A c(s) Run measures its kernel as a fit does, and where the error exceeds
// a third of the noise it is solved again on a finer kernel: at 50 fringes
// and noise 0.001 the Run on the default kernel lies more than half the
// noise from the truth; refined, within it, with the discretisation named
// and the user's settings back.
TEST_F(ContiModelErrorTest, ACsRunIsSolvedAsFinelyAsItsNoiseAsks) {
  const float noise = 0.001f;
  SetModel(ModelKind::ContinuousCS, 3.0f, 6.0f, 31.0f, 0.68f, 1.2f, 5.9f, 7.2f);
  LoadReferenceScans({{4.5, 50.0}}, 4.5, 55000.0f, noise, 7);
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
  SetModel(ModelKind::ContinuousCS, 3.0f, 6.0f, 31.0f, 0.68f, 1.2f, 5.9f, 7.2f);
  LoadReferenceScans({{4.5, 50.0}}, 4.5, 55000.0f, noise, 7);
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

// The measurement solves finer only the columns that carry the model (all
// but the smallest contributions, together a hundredth of its signal): its
// estimate stays within a few per cent of the measurement of every column,
// and both estimate the error of the model's kernel against the reference
// solutions of the same grid species at the same amplitudes.
TEST_F(ContiModelErrorTest, TheColumnsLeftOutOfTheMeasurementDoNotChangeIt) {
  SetModel(ModelKind::ContinuousCS, 2.0f, 8.0f, 25.0f, 0.68f, 1.2f, 5.9f, 7.2f);
  LoadReferenceScans({{3.0, 6.0}, {4.5, 8.0}, {6.0, 6.0}}, 4.5, 55000.0f, 0.005f, 11);
  double carried = -1.0, every = -1.0;
  std::vector<int> solved, compared;
  std::vector<double> amplitude;
  std::vector<std::vector<double>> kernelModel;
  // The distribution found, while its kernel is there (before storing).
  StoredDistributionServices.CalculateppAFit = [&](platform::WindowHandle) {
    CalculateppAFit();
    const int n = DistributionSettings.DistGridSize;
    amplitude.assign(static_cast<std::size_t>(n) + 1, 0.0);
    const LammSolverSettingsRecord finer = RefinedLammSettings(LammSolverSettings, 2.0);
    carried = KernelModelDifference(nullptr, finer);
    every = KernelModelDifference(nullptr, finer, 0.0);
    solved = ColumnsCarryingTheModel(n, KernelProbeOmittedShare);
    compared = ColumnsCarryingTheModel(n, 1e-4);
    for (int i = 1; i <= n; ++i)
      amplitude[static_cast<std::size_t>(i)] = NormalEquations.DistSolution[i];
    for (int j = 1; j <= ScanDataSet.NFILES; ++j) {
      kernelModel.emplace_back(static_cast<std::size_t>(experiment_.Points), 0.0);
      for (const int i : compared)
        for (int k = 1; k <= experiment_.Points; ++k)
          kernelModel.back()[static_cast<std::size_t>(k) - 1] +=
              amplitude[static_cast<std::size_t>(i)] * DistKernel.Row(i, j).At(k);
    }
  };
  ASSERT_EQ(RunContiSed(nullptr), ContiRunOutcome::Stored);
  ASSERT_GT(carried, 0.0);
  ASSERT_GT(every, 0.0);
  EXPECT_LT(solved.size(), compared.size()) << "no column was left out";
  EXPECT_NEAR(carried, every, 0.05 * every);

  std::vector<reference_lamm::Species> species;
  for (const int i : compared) {
    const GridPointSpecies x = ConvertGridPoint(i, ModelKind::ContinuousCS, 20.0f);
    species.push_back({x.s * 1e-13, x.D, amplitude[static_cast<std::size_t>(i)]});
  }
  const std::vector<std::vector<double>> reference = ReferenceSignal(species);
  double sum = 0.0;
  long count = 0;
  for (std::size_t j = 0; j < reference.size(); ++j)
    for (std::size_t k = 0; k < reference[j].size(); ++k) {
      const double e = kernelModel[j][k] - reference[j][k];
      sum += e * e;
      ++count;
    }
  const double real = std::sqrt(sum / static_cast<double>(count));
  const double estimate = 4.0 / 3.0 * carried;
  EXPECT_GT(estimate, real / 2.0);
  EXPECT_LT(estimate, 2.0 * real);
}

// A backend whose keyboard is pressed once the kernel is solved on a
// discretisation finer than the measurement's probe: a key during the
// Run's second solve.
class KeyDuringTheFinerSolve : public platform::HeadlessBackend {
 public:
  // Pressed once the points per sigma exceed `finer` times the user's.
  explicit KeyDuringTheFinerSolve(float userPointsPerSigma, float finer = 2.5f)
      : user_(userPointsPerSigma), finer_(finer) {}
  std::optional<platform::Message> PeekMessage(const platform::MessageFilter& filter,
                                               bool remove) override {
    if (!pressed_ && LammSolverSettings.PointsPerSigma > finer_ * user_) {
      pressed_ = true;
      QueueKeyPress(nullptr, 65, 'a');
    }
    return HeadlessBackend::PeekMessage(filter, remove);
  }
  bool pressed_ = false;

 private:
  float user_, finer_;
};

// A Run stopped while it is solved again on the finer kernel ends as an
// interrupted Run: nothing stored from a kernel it has released, the
// user's settings back.
TEST_F(ContiModelErrorTest, ACsRunStoppedWhileSolvedFinerEndsInterrupted) {
  SetModel(ModelKind::ContinuousCS, 3.0f, 6.0f, 31.0f, 0.68f, 1.2f, 5.9f, 7.2f);
  LoadReferenceScans({{4.5, 50.0}}, 4.5, 55000.0f, 0.001f, 7);
  const LammSolverSettingsRecord user = LammSolverSettings;
  auto keys = std::make_unique<KeyDuringTheFinerSolve>(user.PointsPerSigma);
  KeyDuringTheFinerSolve* pressing = keys.get();
  std::unique_ptr<platform::Backend> previous = platform::Install(std::move(keys));
  DistributionRunFlags.MeasureModelError = true;
  const ContiRunOutcome outcome = RunContiSed(nullptr);
  const bool pressed = pressing->pressed_;
  platform::Install(std::move(previous));
  ASSERT_TRUE(pressed);
  EXPECT_EQ(outcome, ContiRunOutcome::Interrupted);
  EXPECT_TRUE(DistributionRunFlags.ComputationInterrupted);
  EXPECT_FALSE(DistKernel.Exists());
  EXPECT_EQ(LammSolverSettings.PointsPerSigma, user.PointsPerSigma);
  EXPECT_EQ(LammSolverSettings.MaxChangePerStep, user.MaxChangePerStep);
  ComputationAbort = false;
}

// A c(s) fit whose rmsd already tells a misfit (a ripple of twelve times
// the noise that no distribution takes) is solved finer too: the rmsd it
// shows is the data's distance from the model, not the model's own error
// of five times the noise added to it; how the fit ended stays said.
TEST_F(ContiModelErrorTest, ACsFitBeyondTheMisfitBoundIsSolvedAsFinely) {
  const float noise = 0.001f;
  SetModel(ModelKind::ContinuousCS, 3.0f, 6.0f, 31.0f, 0.68f, 1.2f, 5.9f, 7.2f);
  LoadReferenceScans({{4.5, 50.0}}, 4.5, 55000.0f, noise, 7);
  auto& d = ScanDataSet;
  double sum = 0.0;
  long count = 0;
  for (int j = 1; j <= d.NFILES; ++j)
    for (int k = 1; k <= d.ScanPointCount[j]; ++k) {
      const double ripple = 12.0 * noise * std::sqrt(2.0) * std::sin(15.0 * d.ScanRadius[j][k] + j);
      d.ScanSignal[j][k] += static_cast<float>(ripple);
      if (k < d.ScanFirstFitIndex[j] || k > d.ScanLastFitIndex[j]) continue;
      const double off = d.ScanSignal[j][k] - truth_[j - 1][k - 1];
      sum += off * off;
      ++count;
    }
  const double fromTheTruth = std::sqrt(sum / static_cast<double>(count));
  ParameterFitted[MeniscusSlot] = 1;
  FitControl.MINMENISCUS = 5.85f;
  FitControl.MAXMENISCUS = 5.95f;
  const FitDriverSettingsRecord kept = FitDriverSettings;
  FitDriverSettings.OptimizerKind = OptimizerChoice::LevenbergMarquardt;
  const LammSolverSettingsRecord user = LammSolverSettings;
  const bool fitted = FitContiModel(nullptr);
  FitDriverSettings = kept;
  ParameterFitted[MeniscusSlot] = 0;
  ASSERT_TRUE(fitted);
  const FitOutcomeRecord& o = FitOutcome;
  EXPECT_TRUE(o.FitRan);
  EXPECT_FALSE(o.Discretization.empty()) << "measured " << o.ModelError << ", not refined";
  ASSERT_GE(o.ModelError, 0.0);
  EXPECT_LE(o.ModelError, EstimatedDataNoise() / 3.0);
  EXPECT_NE(FitOutcomeNote().find("does not describe the data"), std::string::npos)
      << FitOutcomeNote();
  EXPECT_LT(ScanRmsd(), 1.03 * fromTheTruth);
  EXPECT_EQ(LammSolverSettings.PointsPerSigma, user.PointsPerSigma);
  EXPECT_EQ(LammSolverSettings.MaxGridSize, user.MaxGridSize);
}

// A c(s) fit far from its data (a ripple over a hundred times the noise that
// no distribution takes), whose model's error is too small beside the rmsd
// for a refit to change it, is only solved again finer; the user stops the
// measurement of that finer solution. The same fit after it measures its
// own model, and solves it finer, instead of taking what the stopped
// measurement left for a model it never measured.
TEST_F(ContiModelErrorTest, ACsFitAfterAStoppedRefinementMeasuresItsOwnModel) {
  const float noise = 0.001f;
  SetModel(ModelKind::ContinuousCS, 3.0f, 6.0f, 6.0f, 0.68f, 1.2f, 5.9f, 7.2f);
  experiment_.Scans = 6;
  referenceIntervals_ = 500;
  LoadReferenceScans({{4.5, 10.0}}, 4.5, 55000.0f, noise, 7, 0.01);
  auto& d = ScanDataSet;
  for (int j = 1; j <= d.NFILES; ++j)
    for (int k = 1; k <= d.ScanPointCount[j]; ++k)
      d.ScanSignal[j][k] +=
          static_cast<float>(120.0 * noise * std::sin(15.0 * d.ScanRadius[j][k] + j));
  ParameterFitted[MeniscusSlot] = 1;
  FitControl.MINMENISCUS = 5.85f;
  FitControl.MAXMENISCUS = 5.95f;
  FitDriverSettings.OptimizerKind = OptimizerChoice::LevenbergMarquardt;
  const LammSolverSettingsRecord user = LammSolverSettings;
  // The key comes while the probe of the finer solution is solved: it is
  // finer than the probe of the settings, and the solution itself is not.
  auto keys = std::make_unique<KeyDuringTheFinerSolve>(user.PointsPerSigma, 2.05f);
  KeyDuringTheFinerSolve* pressing = keys.get();
  std::unique_ptr<platform::Backend> previous = platform::Install(std::move(keys));
  // As the fit command runs it: the stop clear, and held while it lasts.
  const auto fit = [] {
    ComputationAbort = false;
    const ComputationStopHold hold;
    return FitContiModel(nullptr);
  };
  const bool first = fit();
  const bool pressed = pressing->pressed_;
  const FitOutcomeRecord stopped = FitOutcome;
  const bool second = fit();
  platform::Install(std::move(previous));
  ComputationAbort = false;
  ParameterFitted[MeniscusSlot] = 0;
  ASSERT_TRUE(first);
  ASSERT_TRUE(pressed);
  ASSERT_EQ(stopped.ModelErrorNotMeasured, "the measurement was stopped");
  ASSERT_TRUE(second);
  const FitOutcomeRecord& o = FitOutcome;
  EXPECT_EQ(o.ModelErrorNotMeasured, "");
  EXPECT_GE(o.ModelError, 0.0);
  EXPECT_FALSE(o.Discretization.empty()) << "measured " << o.ModelError << ", not refined";
  EXPECT_EQ(LammSolverSettings.PointsPerSigma, user.PointsPerSigma);
}

// A c(s) fit from the very end the last one reached runs on the
// discretisation that end was reached with: fitted again from there, its
// kernel, its end and its chi-square stay, instead of moving by what a
// discretisation refined anew from the error at its own end moves the
// objective; its verdict says whether the ends on the discretisations it
// solved lay more than the 2 noise variances an end is judged by apart.
TEST_F(ContiModelErrorTest, ACsFitOrRunFromItsOwnEndSolvesTheObjectiveTheEndWasReachedOn) {
  SetModel(ModelKind::ContinuousCS, 3.0f, 6.0f, 15.0f, 0.68f, 1.2f, 5.9f, 7.2f);
  experiment_.Scans = 8;
  LoadReferenceScans({{4.5, 50.0}}, 4.5, 55000.0f, 0.001f, 7);
  ParameterFitted[MeniscusSlot] = 1;
  FitControl.MINMENISCUS = 5.85f;
  FitControl.MAXMENISCUS = 5.95f;
  FitDriverSettings.OptimizerKind = OptimizerChoice::LevenbergMarquardt;
  const LammSolverSettingsRecord user = LammSolverSettings;
  const auto chiSquare = [] {
    const auto& d = ScanDataSet;
    double sum = 0.0;
    for (int j = 1; j <= d.NFILES; ++j)
      for (int k = d.ScanFirstFitIndex[j]; k <= d.ScanLastFitIndex[j]; ++k) {
        const double e = static_cast<double>(d.ScanSignal[j][k]) - d.ScanModel[j][k];
        sum += e * e;
      }
    return sum;
  };
  const auto saysNotRepeated = [] {
    return FitOutcomeNote().find("so a fit or Run on other settings ends elsewhere") !=
           std::string::npos;
  };
  ASSERT_TRUE(FitContiModel(nullptr));
  const FitOutcomeRecord& o = FitOutcome;
  ASSERT_FALSE(o.Discretization.empty()) << "measured " << o.ModelError << ", not refined";
  const std::string discretization = o.Discretization;
  const double first = chiSquare(), variance = EndCheckNoise() * EndCheckNoise();
  const float meniscus = ModelParameters.Meniscus;
  EXPECT_EQ(saysNotRepeated(), o.ChiSquareAcrossDiscretizations > 2.0) << FitOutcomeNote();
  const bool said = saysNotRepeated();

  ASSERT_TRUE(FitContiModel(nullptr));
  EXPECT_EQ(o.Discretization, discretization);
  EXPECT_LT(std::fabs(chiSquare() - first) / variance, 0.5)
      << "chi-square moved from " << first << " to " << chiSquare();
  EXPECT_NEAR(ModelParameters.Meniscus, meniscus, 1e-5f);
  EXPECT_EQ(saysNotRepeated(), said) << FitOutcomeNote();
  EXPECT_EQ(LammSolverSettings.PointsPerSigma, user.PointsPerSigma);
  EXPECT_EQ(LammSolverSettings.MaxGridSize, user.MaxGridSize);

  // A Run of that end shows the fit's own chi-square, on the same
  // discretisation, and leaves the user's settings.
  ASSERT_EQ(RunContiSed(nullptr), ContiRunOutcome::Stored);
  EXPECT_LT(std::fabs(chiSquare() - first) / variance, 0.5)
      << "a Run of the end moved the chi-square from " << first << " to " << chiSquare();
  EXPECT_EQ(LammSolverSettings.PointsPerSigma, user.PointsPerSigma);
  EXPECT_EQ(LammSolverSettings.MaxGridSize, user.MaxGridSize);

  // A held value changed after the fit (the bottom), or a correction no
  // slot holds (a drift of the signal), makes another model of the same
  // floated values: its Run solves on the settings, as a Run of no fit's
  // end does.
  const struct {
    const char* what;
    void (*change)();
  } changes[] = {
      {"the held bottom changed", [] { ParameterVector[BottomSlot] -= 0.001f; }},
      {"a linear drift of the signal switched on",
       [] {
         FluorescenceCorrectionsRecord& f = CorrectionOptions.Fluorescence;
         f.DriftOn = f.LinearDriftOn = true;
         f.LinearDrift = 0.01f;
       }},
  };
  const float bottom = ParameterVector[BottomSlot];
  const CorrectionOptionsRecord corrections = CorrectionOptions;
  const EndDiscretizationRecord end = EndDiscretization;
  for (const auto& c : changes) {
    SCOPED_TRACE(c.what);
    c.change();
    ASSERT_EQ(RunContiSed(nullptr), ContiRunOutcome::Stored);
    const double changed = chiSquare();
    EndDiscretization.Values.clear();
    ASSERT_EQ(RunContiSed(nullptr), ContiRunOutcome::Stored);
    EXPECT_NEAR((changed - chiSquare()) / variance, 0.0, 1e-3);
    ParameterVector[BottomSlot] = bottom;
    CorrectionOptions = corrections;
    EndDiscretization = end;
  }
  ParameterFitted[MeniscusSlot] = 0;
}

// A c(s) fit by the simplex of one species on data without noise, the
// meniscus and f/f0 floated: "converged" exactly where Levenberg-Marquardt
// from its end gains less than two noise variances of chi-square (the
// noise the program reads off the data, at least the model's measured
// numerical error). The end check of the simplex, trying the Gauss-Newton
// step, its half and its damped forms, said "converged" 8.5 noise variances
// above the meniscus one step of 12 micrometres lower: the meniscus's
// valley is far narrower than the check's difference quotients, whose
// model's step pointed 30 times too far.
TEST_F(ContiModelErrorTest, ACsSimplexEndIsConvergedOnlyWhereNoFitFromItGains) {
  SetModel(ModelKind::ContinuousCS, 1.0f, 10.0f, 40.0f, 0.68f, 1.4f, 5.88f, 7.2f);
  LoadReferenceScans({{4.5, 1.0}}, 4.5, 55000.0f, 0.0f, 7);
  FitControl.TINoiseFitted = true;
  ModelParameters.RINoiseFitted = true;
  ModelParameters.SystematicNoiseOn = true;
  ParameterFitted[MeniscusSlot] = 1;
  ModelParameters.MeniscusFitted = 1;
  FitControl.MINMENISCUS = 5.85f;
  FitControl.MAXMENISCUS = 5.95f;
  DistributionSettings.FrictionalRatioFitted = 1;
  FitControl.SaveBestParameters = false;
  const FitDriverSettingsRecord kept = FitDriverSettings;
  SeedClockRandomGenerators(3);
  FitDriverSettings.OptimizerKind = OptimizerChoice::Simplex;
  ASSERT_TRUE(FitContiModel(nullptr));
  const bool converged = FitOutcome.Converged;
  const std::string note = FitOutcomeNote();
  const double simplex = FitControl.CurrentRmsd, noise = EndCheckNoise();
  FitDriverSettings.OptimizerKind = OptimizerChoice::LevenbergMarquardt;
  const bool fitted = FitContiModel(nullptr);
  FitDriverSettings = kept;
  ASSERT_TRUE(fitted);
  const double marquardt = FitControl.CurrentRmsd;
  const double points = static_cast<double>(FittedModelValues().size());
  const double gain = points * (simplex * simplex - marquardt * marquardt) / (noise * noise);
  EXPECT_EQ(converged, gain < 2.0) << "Levenberg-Marquardt from the end gains " << gain
                                   << " noise variances; the simplex said: " << note;
}

}  // namespace
