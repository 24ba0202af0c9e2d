// The misfit check against the numerical error of the fit's own model,
// measured on its data: scans made by the reference solver (which shares no
// discretisation with the program) for one species, with Gaussian noise,
// fitted by Levenberg-Marquardt from the truth. Across species, speeds,
// signals and noise the true model must not be warned as a misfit, and a
// misfit of three times the noise (a ripple no parameter absorbs) must be;
// the measured error must not understate the model's real error, and it
// must end below a third of the noise or say which misfits it hides.
// Twenty scans from a short fit of one species keep the table as cheap as
// it can be (some 70 s in the sanitized build, most of it the fits' own
// ends: measuring and refining the model's error, and the end checks); the
// radial spacing of 0.003 cm is what the noise estimate needs at 50 fringes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "data/DataSetServices.h"
#include "models/FitDriver.h"
#include "models/FitOutcomeChecks.h"
#include "models/ModelErrorMeasure.h"
#include "models/ModelsTestSupport.h"
#include "models/NelderMead.h"
#include "models/ParameterPacking.h"
#include "models/SimulateModel.h"
#include "state/ComputationAbort.h"
#include "state/FitOutcome.h"
#include "state/LammGridSolutions.h"
#include "support/ReferenceLamm.h"

namespace {

struct TableSpecies {
  double s;  // S
  double D;  // cm^2/s
};

constexpr int kTableScans = 20;

class ModelErrorTest : public ModelsTest {
 protected:
  // Scans 1..kTableScans spread over the time the boundary takes from the
  // meniscus to the end of the fitted radii.
  static void MakeCell(const TableSpecies& species, float rpm) {
    const double omega = rpm * 3.14159265358979323846 / 30.0;
    const double last = std::log(7.0 / 5.9) / (species.s * 1e-13 * omega * omega);
    SetUpVelocityFitCell(kTableScans, 0.003, last / kTableScans, rpm);
    FitControl.MassInsteadOfD = false;
  }

  // The 4.5 S cell at 55,000 rpm holding a signal of 1 with noise of
  // 0.001 and nothing else: where only the measurement's rule is at stake.
  // Returns the noise the program estimates in it.
  static double MakeCellOfNoise() {
    MakeCell({4.5, 6e-7}, 55000.0f);
    std::mt19937 random(5);
    std::normal_distribution<double> gauss(0.0, 0.001);
    for (int j = 1; j <= ScanDataSet.NFILES; ++j)
      for (int k = 1; k <= ScanDataSet.ScanPointCount[j]; ++k)
        ScanDataSet.ScanSignal[j][k] = static_cast<float>(1.0 + gauss(random));
    return EstimatedDataNoise();
  }

  static std::vector<std::vector<double>> ReferenceSignal(const TableSpecies& species, float rpm) {
    std::vector<double> times, radii;
    for (int j = 1; j <= ScanDataSet.NFILES; ++j) times.push_back(ScanDataSet.ScanHeaders[j].Time);
    for (int k = 1; k <= ScanDataSet.ScanPointCount[1]; ++k)
      radii.push_back(ScanDataSet.ScanRadius[1][k]);
    reference_lamm::Numerics numerics;
    numerics.Intervals = 2000;
    return reference_lamm::Signal({5.9, 7.2, rpm}, {{species.s * 1e-13, species.D, 1.0}}, times,
                                  radii, numerics);
  }

  // s, D and the loading floating (the loading as a linear parameter),
  // from the truth; meniscus and bottom held at theirs.
  static void StartAtTheTruth(const TableSpecies& species, double signal, float meniscus = 5.9f) {
    ModelParametersRecord& mp = ModelParameters;
    mp.ComponentOn = {};
    mp.ComponentOn[1] = 1;
    mp.SedCoefficient[1] = static_cast<float>(species.s);
    mp.MassOrD[1] = static_cast<float>(species.D * 1e7);
    mp.Concentration[1] = static_cast<float>(signal);
    mp.SedCoefficientFitted[1] = mp.MassOrDFitted[1] = mp.ConcentrationFitted[1] = 1;
    mp.Meniscus = meniscus;
    mp.Bottom = 7.2f;
    mp.MeniscusFitted = mp.BottomFitted = 0;
    FitControl.TINoiseFitted = false;
    mp.RINoiseFitted = false;
    DeriveFitModeFlags();
    PackParameterVector();
  }

  // The rms of the fitted model minus the true signal over the fitted points.
  static double ModelMinusTruth(const std::vector<std::vector<double>>& truth, double signal) {
    const auto& d = ScanDataSet;
    double sum = 0.0;
    long n = 0;
    for (int j = 1; j <= d.NFILES; ++j)
      for (int k = d.ScanFirstFitIndex[j]; k <= d.ScanLastFitIndex[j]; ++k) {
        const double e = d.ScanModel[j][k] - signal * truth[j - 1][k - 1];
        sum += e * e;
        ++n;
      }
    return std::sqrt(sum / static_cast<double>(n));
  }

  struct ReferenceCase {
    TableSpecies species;
    float rpm;
    // Of the reference: its real error changes by less than 1 % at twice
    // as many (sharper boundaries want more: 30 S at 45,000 rpm 4000).
    int intervals;
    // kTableScans scans until the boundary reaches 7.15 cm from 5.9 cm,
    // or `scans` every `interval` seconds from a meniscus at 5.8 cm.
    int scans = 0;
    double interval = 0.0;
  };
  struct RunError {
    double said, real;
  };

  // A Run of the true species at `settings` on data of the tests' own
  // solver to 7.15 cm, with noise of 0.05 at 1 OD so that nothing is
  // refined: the error it says,
  // and the model minus the reference at the model's own parameters (the
  // loading the Run solved from the noisy data included) in the
  // measurement's own norm, the rms over the fitted points.
  static RunError RunOnReferenceData(const ReferenceCase& c,
                                     const LammSolverSettingsRecord& settings) {
    const double omega = c.rpm * 3.14159265358979323846 / 30.0;
    const double last = std::log(7.15 / 5.9) / (c.species.s * 1e-13 * omega * omega);
    const bool standard = c.scans > 0;
    const float meniscus = standard ? 5.8f : 5.9f;
    SetUpVelocityFitCell(standard ? c.scans : kTableScans, 0.003,
                         standard ? c.interval : last / kTableScans, c.rpm, 7.15);
    FitControl.MassInsteadOfD = false;
    std::vector<double> times, radii;
    for (int j = 1; j <= ScanDataSet.NFILES; ++j) times.push_back(ScanDataSet.ScanHeaders[j].Time);
    for (int k = 1; k <= ScanDataSet.ScanPointCount[1]; ++k)
      radii.push_back(ScanDataSet.ScanRadius[1][k]);
    reference_lamm::Numerics numerics;
    numerics.Intervals = c.intervals;
    numerics.StepError = 1e-8;
    const std::vector<std::vector<double>> truth = reference_lamm::Signal(
        {meniscus, 7.2, c.rpm}, {{c.species.s * 1e-13, c.species.D, 1.0}}, times, radii, numerics);
    std::mt19937 random(7);
    std::normal_distribution<double> gauss(0.0, 0.05);
    for (int j = 1; j <= ScanDataSet.NFILES; ++j)
      for (int k = 1; k <= ScanDataSet.ScanPointCount[j]; ++k)
        ScanDataSet.ScanSignal[j][k] = static_cast<float>(truth[j - 1][k - 1] + gauss(random));
    StartAtTheTruth(c.species, 1.0, meniscus);
    LammSolverSettings = settings;
    FitOutcome = FitOutcomeRecord{};
    SimulateModel(nullptr);
    MeasureSimulatedModel(nullptr);
    const FitOutcomeRecord& o = FitOutcome;
    EXPECT_GT(o.ModelError, 0.0) << ModelErrorNote();
    EXPECT_TRUE(o.Discretization.empty()) << ModelErrorNote();
    return {o.ModelError, ModelMinusTruth(truth, ModelParameters.Concentration[1])};
  }
};

bool WarnedAsMisfit() {
  for (const std::string& w : FitOutcome.Warnings)
    if (w.find("does not describe the data") != std::string::npos) return true;
  return false;
}

TEST_F(ModelErrorTest, TrueModelPassesAndAMisfitOfThreeTimesTheNoiseIsWarned) {
  const TableSpecies species[] = {{1.5, 9e-7}, {4.5, 6e-7}, {12.0, 4e-7}};
  const float speeds[] = {40000.0f, 55000.0f};
  const double signals[] = {1.0, 20.0, 50.0};  // 1 OD, 20 and 50 fringes
  const float noises[] = {0.001f, 0.005f};
  FitDriverSettings = FitDriverSettingsRecord{};
  FitDriverSettings.OptimizerKind = OptimizerChoice::LevenbergMarquardt;
  unsigned seed = 1;
  for (const TableSpecies& sp : species)
    for (const float rpm : speeds) {
      MakeCell(sp, rpm);
      const std::vector<std::vector<double>> truth = ReferenceSignal(sp, rpm);
      for (const double signal : signals)
        for (const float noise : noises)
          for (const bool misfit : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << sp.s << " S, " << rpm << " rpm, signal " << signal << ", noise "
                         << noise << (misfit ? ", misfit" : ", true model"));
            std::mt19937 random(++seed);
            std::normal_distribution<double> gauss(0.0, noise);
            for (int j = 1; j <= ScanDataSet.NFILES; ++j)
              for (int k = 1; k <= ScanDataSet.ScanPointCount[j]; ++k) {
                const double r = ScanDataSet.ScanRadius[j][k];
                // A ripple of rms 3 x the noise, moving from scan to scan.
                const double ripple =
                    misfit ? 3.0 * noise * std::sqrt(2.0) * std::sin(15.0 * r + j) : 0.0;
                ScanDataSet.ScanSignal[j][k] =
                    static_cast<float>(signal * truth[j - 1][k - 1] + ripple + gauss(random));
              }
            StartAtTheTruth(sp, signal);
            LammSolverSettings = LammSolverSettingsRecord{};
            ASSERT_TRUE(FitDriver(nullptr));
            const FitOutcomeRecord& o = FitOutcome;
            const double estimated = EstimatedDataNoise();
            ASSERT_GE(o.ModelError, 0.0) << FitOutcomeNote();
            // The user's settings are the user's again after a refined fit.
            EXPECT_EQ(LammSolverSettings.PointsPerSigma, LammSolverSettingsRecord{}.PointsPerSigma);
            // Refined until the error lies below a third of the noise, or
            // the report names the misfits it hides (a misfit told as such
            // at the user's discretisation is not refined).
            if (!misfit && o.ModelError > estimated / 3.0) {
              EXPECT_GT(o.UnseenMisfitBelow, 0.0) << FitOutcomeNote();
            } else if (!misfit) {
              EXPECT_EQ(o.UnseenMisfitBelow, 0.0);
            }
            EXPECT_EQ(WarnedAsMisfit(), misfit)
                << "rmsd " << FitControl.CurrentRmsd << ", noise estimated " << estimated
                << ", model error " << o.ModelError << ": " << FitOutcomeNote();
            if (!misfit) {
              // The measured error does not understate the real one: the
              // fitted model lies from the truth by its numerical error and
              // what the noise moves the parameters (a few per cent of it).
              const double real = ModelMinusTruth(truth, signal);
              EXPECT_LT(real, 2.0 * o.ModelError + 0.3 * noise)
                  << "model error " << o.ModelError << ", " << o.Discretization;
            }
          }
    }
}

// A Run measures its model as a fit does, and where the error exceeds a
// third of the noise it simulates the model again on a finer
// discretisation: at 50 fringes the default solution of 4.5 S at 55,000 rpm
// lies some 5e-3 from the truth. Refined at five times the noise; at half
// the noise (a rule that refined only above the noise would warn instead);
// and where a ripple of twelve times the noise lifts the rmsd beyond the
// misfit warning's bound, for a Run and for a fit, so that the rmsd shown
// is the data's distance from the model, not from the model's numerical
// error.
TEST_F(ModelErrorTest, ARunIsSimulatedAsFinelyAsItsNoiseAsks) {
  const TableSpecies species{4.5, 6e-7};
  const float rpm = 55000.0f;
  const double signal = 50.0;
  MakeCell(species, rpm);
  const std::vector<std::vector<double>> truth = ReferenceSignal(species, rpm);
  FitDriverSettings = FitDriverSettingsRecord{};
  FitDriverSettings.OptimizerKind = OptimizerChoice::LevenbergMarquardt;
  struct Row {
    float noise;
    bool ripple;
    bool fit;
  };
  for (const Row row : {Row{0.001f, false, false}, Row{0.01f, false, false},
                        Row{0.001f, true, false}, Row{0.001f, true, true}}) {
    SCOPED_TRACE(testing::Message() << "noise " << row.noise << (row.ripple ? ", ripple" : "")
                                    << (row.fit ? ", fit" : ", Run"));
    std::mt19937 random(3);
    std::normal_distribution<double> gauss(0.0, row.noise);
    double sum = 0.0;
    long n = 0;
    for (int j = 1; j <= ScanDataSet.NFILES; ++j)
      for (int k = 1; k <= ScanDataSet.ScanPointCount[j]; ++k) {
        const double r = ScanDataSet.ScanRadius[j][k];
        const double ripple =
            row.ripple ? 12.0 * row.noise * std::sqrt(2.0) * std::sin(15.0 * r + j) : 0.0;
        const double off = ripple + gauss(random);
        ScanDataSet.ScanSignal[j][k] = static_cast<float>(signal * truth[j - 1][k - 1] + off);
        if (k >= ScanDataSet.ScanFirstFitIndex[j] && k <= ScanDataSet.ScanLastFitIndex[j]) {
          sum += off * off;
          ++n;
        }
      }
    const double fromTheTruth = std::sqrt(sum / static_cast<double>(n));
    StartAtTheTruth(species, signal);
    LammSolverSettings = LammSolverSettingsRecord{};
    FitOutcome = FitOutcomeRecord{};
    SimulateModel(nullptr);
    const double before = ModelMinusTruth(truth, signal);
    if (row.fit) {
      ASSERT_TRUE(FitDriver(nullptr));
      EXPECT_TRUE(WarnedAsMisfit()) << FitOutcomeNote();
      // The fit may take some of the ripple; never the model's own error.
      EXPECT_LT(ScanRmsd(), 1.03 * fromTheTruth);
    } else {
      MeasureSimulatedModel(nullptr);
      EXPECT_LT(ModelMinusTruth(truth, signal), std::min(0.5 * before, row.noise / 2.0))
          << "before " << before;
      // A model error of a third of the noise adds 5.4 % to the rmsd; the
      // refinement aims at 0.7 of that (2.7 %), which the real error, some
      // 1.1 x the measured one, overshoots a little.
      EXPECT_NEAR(ScanRmsd(), fromTheTruth, 0.054 * fromTheTruth);
    }
    const FitOutcomeRecord& o = FitOutcome;
    EXPECT_FALSE(o.Discretization.empty()) << ModelErrorNote();
    EXPECT_LE(o.ModelError, EstimatedDataNoise() / 3.0) << ModelErrorNote();
    EXPECT_EQ(LammSolverSettings.MaxChangePerStep, LammSolverSettingsRecord{}.MaxChangePerStep);
  }
}

// A refined Run or fit says that its rmsd depends on the discretisation
// where the chi-square moved between the discretisations solved by more
// than the two noise variances an end is judged by, and only there: a few
// scans of few points (5 of 101 at 4.5 S, 55,000 rpm, 50 fringes, fitted
// by Levenberg-Marquardt from the truth) keep that move in the band
// between 2 and 20 noise variances, where every refined Run or fit of a
// full cell lay far above it. Every row is refined, only a little (1.02 to
// 1.12 x finer than the settings).
TEST_F(ModelErrorTest, ARefinedEndSaysItsRmsdDependsOnTheDiscretisationOnlyBeyondTwoVariances) {
  const TableSpecies species{4.5, 6e-7};
  const float rpm = 55000.0f;
  const double signal = 50.0;
  constexpr int kScans = 5;
  const double omega = rpm * 3.14159265358979323846 / 30.0;
  const double last = std::log(7.0 / 5.9) / (species.s * 1e-13 * omega * omega);
  SetUpVelocityFitCell(kScans, 0.01, last / kScans, rpm);
  FitControl.MassInsteadOfD = false;
  const std::vector<std::vector<double>> truth = ReferenceSignal(species, rpm);
  FitDriverSettings = FitDriverSettingsRecord{};
  FitDriverSettings.OptimizerKind = OptimizerChoice::LevenbergMarquardt;
  struct Row {
    float noise;
    bool fit;
    bool said;  // chi-square moved by more than two noise variances
  };
  for (const Row row : {Row{0.012f, false, true}, Row{0.016f, false, false},
                        Row{0.012f, true, true}, Row{0.016f, true, false}}) {
    SCOPED_TRACE(testing::Message() << "noise " << row.noise << (row.fit ? ", fit" : ", Run"));
    std::mt19937 random(3);
    std::normal_distribution<double> gauss(0.0, row.noise);
    for (int j = 1; j <= ScanDataSet.NFILES; ++j)
      for (int k = 1; k <= ScanDataSet.ScanPointCount[j]; ++k)
        ScanDataSet.ScanSignal[j][k] =
            static_cast<float>(signal * truth[j - 1][k - 1] + gauss(random));
    StartAtTheTruth(species, signal);
    LammSolverSettings = LammSolverSettingsRecord{};
    FitOutcome = FitOutcomeRecord{};
    std::string words;
    if (row.fit) {
      ASSERT_TRUE(FitDriver(nullptr));
      for (const std::string& w : FitOutcome.Warnings)
        if (w.find("more than the 2 an end is judged by") != std::string::npos) words = w;
    } else {
      SimulateModel(nullptr);
      MeasureSimulatedModel(nullptr);
      const std::string run = ModelErrorNote();
      if (run.find("a Run on other settings gives another rmsd") != std::string::npos) words = run;
    }
    const FitOutcomeRecord& o = FitOutcome;
    const std::string note = FitOutcomeNote() + " | " + ModelErrorNote();
    ASSERT_FALSE(o.Discretization.empty()) << note;
    const double across = o.ChiSquareAcrossDiscretizations;
    if (row.said) {
      ASSERT_GT(across, MarquardtSettledGain) << note;
      ASSERT_LT(across, 10.0 * MarquardtSettledGain) << note;
    } else {
      ASSERT_LT(across, MarquardtSettledGain) << note;
    }
    EXPECT_EQ(!words.empty(), row.said) << note;
  }
}

// Where the rmsd crosses the misfit warning's bound, the refined fit is the
// same procedure on both sides: a ripple growing in steps of half the noise
// lifts the rmsd in even steps, whether the coarse fit's rmsd lies below
// or beyond the bound (here between 10 and 10.5 x the noise, as the model's
// error at the settings is some 4.5 x the noise). An end beyond it that is
// only solved finer, its parameters where the coarse model put them, lies
// above the finer model's minimum, and the rmsd steps up where the bound is
// crossed.
TEST_F(ModelErrorTest, TheRmsdGrowsEvenlyAcrossTheMisfitBound) {
  const TableSpecies species{4.5, 6e-7};
  const float rpm = 55000.0f;
  const double signal = 50.0, noise = 0.001;
  MakeCell(species, rpm);
  const std::vector<std::vector<double>> truth = ReferenceSignal(species, rpm);
  FitDriverSettings = FitDriverSettingsRecord{};
  FitDriverSettings.OptimizerKind = OptimizerChoice::LevenbergMarquardt;
  std::vector<double> rmsds;
  for (const double ripple : {9.5, 10.0, 10.5, 11.0, 11.5}) {
    std::mt19937 random(3);
    std::normal_distribution<double> gauss(0.0, noise);
    for (int j = 1; j <= ScanDataSet.NFILES; ++j)
      for (int k = 1; k <= ScanDataSet.ScanPointCount[j]; ++k) {
        const double r = ScanDataSet.ScanRadius[j][k];
        ScanDataSet.ScanSignal[j][k] = static_cast<float>(
            signal * truth[j - 1][k - 1] +
            ripple * noise * std::sqrt(2.0) * std::sin(15.0 * r + j) + gauss(random));
      }
    StartAtTheTruth(species, signal);
    LammSolverSettings = LammSolverSettingsRecord{};
    ASSERT_TRUE(FitDriver(nullptr));
    EXPECT_FALSE(FitOutcome.Discretization.empty()) << "ripple " << ripple;
    rmsds.push_back(ScanRmsd());
  }
  std::vector<double> steps;
  for (std::size_t i = 1; i < rmsds.size(); ++i) steps.push_back(rmsds[i] - rmsds[i - 1]);
  const auto [least, most] = std::minmax_element(steps.begin(), steps.end());
  EXPECT_LT(*most, 1.05 * *least) << "rmsd " << testing::PrintToString(rmsds);
  // Beyond the bound the rmsd is the finer model's own minimum: a fit on
  // the finest discretisation from the start ends there too.
  StartAtTheTruth(species, signal);
  LammSolverSettings = RefinedLammSettings(LammSolverSettingsRecord{}, MaxModelRefinement);
  ASSERT_TRUE(FitDriver(nullptr));
  EXPECT_NEAR(rmsds.back(), ScanRmsd(), 2e-3 * ScanRmsd());
}

// Where the measured error comes to the level at which refining starts, the
// model just beyond it is barely finer than the one just before it: a Run
// of the true model (the measured error of its default solution some
// 5e-3) on data whose noise moves in steps of 1 % across that level, found
// by bisection on the noise, steps its rmsd across the switch as it does
// beside it. A model refined at least twice as fine from the switch on
// dropped the whole of the model's error share of the rmsd there.
TEST_F(ModelErrorTest, TheRmsdStepsEvenlyWhereRefiningSwitchesOn) {
  const TableSpecies species{4.5, 6e-7};
  const float rpm = 55000.0f;
  const double signal = 50.0;
  MakeCell(species, rpm);
  const std::vector<std::vector<double>> truth = ReferenceSignal(species, rpm);
  std::mt19937 random(11);
  std::normal_distribution<double> gauss(0.0, 1.0);
  std::vector<std::vector<double>> unitNoise(ScanDataSet.NFILES);
  for (int j = 1; j <= ScanDataSet.NFILES; ++j)
    for (int k = 1; k <= ScanDataSet.ScanPointCount[j]; ++k)
      unitNoise[j - 1].push_back(gauss(random));
  const auto dataWithNoise = [&](double noise) {
    for (int j = 1; j <= ScanDataSet.NFILES; ++j)
      for (int k = 1; k <= ScanDataSet.ScanPointCount[j]; ++k)
        ScanDataSet.ScanSignal[j][k] =
            static_cast<float>(signal * truth[j - 1][k - 1] + noise * unitNoise[j - 1][k - 1]);
  };
  struct RunEnd {
    double rmsd;
    bool refined;
  };
  const auto runAt = [&](double noise) {
    dataWithNoise(noise);
    StartAtTheTruth(species, signal);
    LammSolverSettings = LammSolverSettingsRecord{};
    FitOutcome = FitOutcomeRecord{};
    SimulateModel(nullptr);
    MeasureSimulatedModel(nullptr);
    return RunEnd{ScanRmsd(), !FitOutcome.Discretization.empty()};
  };
  // At ten times the error the default model stands; its measured error
  // tells where the level lies: the switch is bracketed by the noise
  // whose third is 0.4 and 1.5 times it.
  const double far = 0.05;
  ASSERT_FALSE(runAt(far).refined) << ModelErrorNote();
  const double error = FitOutcome.ModelError;
  ASSERT_GT(error, 0.0) << ModelErrorNote();
  dataWithNoise(far);
  const double perNoise = EstimatedDataNoise() / far;
  double refined = 3.0 * error / 1.5 / perNoise, standing = 3.0 * error / 0.4 / perNoise;
  ASSERT_TRUE(runAt(refined).refined) << ModelErrorNote();
  ASSERT_FALSE(runAt(standing).refined) << ModelErrorNote();
  while (standing > 1.01 * refined) {
    const double middle = std::sqrt(refined * standing);
    if (runAt(middle).refined)
      refined = middle;
    else
      standing = middle;
  }
  const double step = standing - refined;
  std::vector<double> rmsds;
  for (const double noise : {refined - step, refined, standing, standing + step})
    rmsds.push_back(runAt(noise).rmsd);
  const double across = rmsds[2] - rmsds[1];
  const double beside = std::max(rmsds[1] - rmsds[0], rmsds[3] - rmsds[2]);
  EXPECT_GT(std::min(rmsds[1] - rmsds[0], rmsds[3] - rmsds[2]), 0.0);
  EXPECT_LT(across, 2.0 * beside) << "noise " << refined << " to " << standing << ", rmsd "
                                  << testing::PrintToString(rmsds);
}

// The error a Run of the true species says against the error its model
// has, on data of the tests' own solver (which shares no discretisation
// with the program) to 7.15 cm, the boundary reaching there by the last
// scan, with noise of 0.05 at 1 OD so that nothing is refined. The real
// error is the model minus the reference at the model's own parameters
// (the loading the Run solved from the noisy data, some 5e-4 off the
// truth, included), in the measurement's own norm, the rms over the fitted
// points. They must agree within 30 % either way: a claim too small hides
// misfits, one too large refines models that need no refinement. Cases
// from the broadest boundary, whose error lies at the bottom, to a sharp
// one, whose error is fifteen times smaller.
TEST_F(ModelErrorTest, ARunSaysTheErrorItsModelHas) {
  const ReferenceCase cases[] = {{{1.5, 9e-7}, 30000.0f, 500},
                                 {{4.5, 6e-7}, 45000.0f, 1000},
                                 {{12.0, 3.5e-7}, 30000.0f, 1000}};
  for (const ReferenceCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.species.s << " S, " << c.rpm << " rpm");
    const RunError e = RunOnReferenceData(c, LammSolverSettingsRecord{});
    EXPECT_GE(e.real / e.said, 0.7) << "real " << e.real << ", said " << e.said;
    EXPECT_LE(e.real / e.said, 1.3) << "real " << e.real << ", said " << e.said;
  }
}

// The same on the moving frame, chosen by hand, in the standard experiment
// (60 scans every 300 s from a meniscus at 5.8 cm), where the pile-up at
// the bottom carries the model's error. The frame steps whole intervals of
// its shift, which its grid sets; a finer solve that took part steps
// instead erred at the bottom nearly as much as the model, and a model
// that erred by twice its claim went unrefined (4.5 S at 45,000 rpm:
// said 1.6e-3, real 2.8e-3; at 60,000 rpm 5.6e-5 and 1.1e-4).
TEST_F(ModelErrorTest, ARunOnTheMovingFrameSaysTheErrorItsModelHas) {
  const ReferenceCase cases[] = {{{4.5, 6e-7}, 45000.0f, 500, 60, 300.0},
                                 {{4.5, 6e-7}, 60000.0f, 500, 60, 300.0}};
  LammSolverSettingsRecord movingFrame{};
  movingFrame.AutomaticAlgorithm = false;
  movingFrame.MovingFrame = true;
  movingFrame.FixedGrid = false;
  for (const ReferenceCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.species.s << " S, " << c.rpm << " rpm");
    const RunError e = RunOnReferenceData(c, movingFrame);
    EXPECT_GE(e.real / e.said, 0.7) << "real " << e.real << ", said " << e.said;
    EXPECT_LE(e.real / e.said, 1.3) << "real " << e.real << ", said " << e.said;
  }
}

// The rule alone, on a stand-in whose error falls as the spacing to the
// power 2 or 1.5 (the latter leaves a first refinement short of its aim, so
// that a second follows): the discretisation that ran grows with the error
// without a jump, where refining starts, where the second round starts,
// and between; an error that grows by 2 % makes the model at most 2 %
// finer.
TEST_F(ModelErrorTest, TheRefinementGrowsWithTheErrorWithoutAJump) {
  const double noise = MakeCellOfNoise();
  ASSERT_GT(noise, 0.0);
  const LammSolverSettingsRecord user{};
  for (const double power : {2.0, 1.5}) {
    SCOPED_TRACE(testing::Message() << "error falling as the spacing to the power " << power);
    double lastFactor = 1.0, lastError = 0.0;
    int secondRounds = 0;
    for (double errorInNoise = 0.15; errorInNoise < 4.0; errorInNoise *= 1.02) {
      LammSolverSettingsRecord ran = user;
      const auto errorAt = [&](const LammSolverSettingsRecord& s) {
        return errorInNoise * noise * std::pow(user.PointsPerSigma / s.PointsPerSigma, power);
      };
      int refits = 0;
      ModelErrorRoad road;
      road.difference = [&](const LammSolverSettingsRecord& probe) {
        ++LammGridSolutions;
        return errorAt(ran) - errorAt(probe);
      };
      road.refit = [&] {
        ++refits;
        ran = LammSolverSettings;
        return true;
      };
      LammSolverSettings = user;
      FitOutcome = FitOutcomeRecord{};
      MeasureAndRefineModel(road);
      const double factor = ran.PointsPerSigma / user.PointsPerSigma;
      if (refits == 2) ++secondRounds;
      EXPECT_LE(std::fabs(std::log(factor / lastFactor)), std::log(1.02) + 1e-6)
          << "error " << lastError << " ran " << lastFactor << " x finer, error " << errorInNoise
          << " x the noise " << factor << " x finer";
      lastFactor = factor;
      lastError = errorInNoise;
    }
    EXPECT_GT(lastFactor, 2.0);
    if (power < 2.0) {
      EXPECT_GT(secondRounds, 0);
    }
  }
}

// The measurement and the refinement against the settings a user may type,
// on a model whose error falls with the square of the spacing (a stand-in
// for the solver: only the rule is at stake). Every probe must be twice as
// fine as the model that ran, in every grid size, or the error is said to
// be unmeasured; no refinement may run coarser than the settings; an error
// at the finest discretisation allowed still above a third of the noise is
// said, also by a Run; half the noise is refined away, not warned.
TEST_F(ModelErrorTest, ProbesAreFinerThanTheModelAndRefinementsNeverCoarserThanTheSettings) {
  const double noise = MakeCellOfNoise();
  ASSERT_GT(noise, 0.0);
  struct Case {
    const char* name;
    int minGrid, maxGrid, defaultGrid;
    double errorInNoise;  // at the settings
    bool measurable;
  };
  const Case cases[] = {
      {"defaults, error 25 x the noise", 75, 2000, 1000, 25.0, true},
      {"upper limit 4,000", 75, 4000, 1000, 25.0, true},
      {"grid typed at 40,000", 75, 40000, 40000, 25.0, true},
      {"defaults, error half the noise", 75, 2000, 1000, 0.5, true},
      {"upper limit typed at 100,000", 75, 100000, 1000, 25.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LammSolverSettingsRecord user{};
    user.MinGridSize = c.minGrid;
    user.MaxGridSize = c.maxGrid;
    user.DefaultLammGridSize = c.defaultGrid;
    LammSolverSettings = user;
    LammSolverSettingsRecord ran = user;
    const auto errorAt = [&](const LammSolverSettingsRecord& s) {
      const double f = s.PointsPerSigma / user.PointsPerSigma;
      return c.errorInNoise * noise / (f * f);
    };
    int probes = 0, refits = 0;
    ModelErrorRoad road;
    road.difference = [&](const LammSolverSettingsRecord& probe) {
      ++probes;
      EXPECT_GE(probe.MinGridSize, 2 * ran.MinGridSize);
      EXPECT_GE(probe.MaxGridSize, 2 * ran.MaxGridSize);
      EXPECT_GE(probe.DefaultLammGridSize, 2 * ran.DefaultLammGridSize);
      EXPECT_LE(probe.MaxChangePerStep, ran.MaxChangePerStep / 2.0);
      EXPECT_LE(probe.MaxGridSize, MostLammGridSize);
      // The probe a solver would make.
      ++LammGridSolutions;
      return errorAt(ran) - errorAt(probe);
    };
    road.refit = [&] {
      ++refits;
      ran = LammSolverSettings;
      EXPECT_GE(ran.MinGridSize, user.MinGridSize);
      EXPECT_GE(ran.MaxGridSize, user.MaxGridSize);
      EXPECT_GE(ran.DefaultLammGridSize, user.DefaultLammGridSize);
      EXPECT_GT(ran.PointsPerSigma, user.PointsPerSigma);
      EXPECT_LT(ran.MaxChangePerStep, user.MaxChangePerStep);
      return true;
    };
    FitOutcome = FitOutcomeRecord{};  // a Run's
    MeasureAndRefineModel(road);
    const FitOutcomeRecord& o = FitOutcome;
    EXPECT_EQ(LammSolverSettings.MaxGridSize, user.MaxGridSize);
    if (!c.measurable) {
      EXPECT_EQ(probes, 0);
      EXPECT_EQ(refits, 0);
      EXPECT_LT(o.ModelError, 0.0);
      EXPECT_NE(ModelErrorNote().find("not measured"), std::string::npos) << ModelErrorNote();
      continue;
    }
    EXPECT_GT(refits, 0);
    EXPECT_NEAR(o.ModelError, errorAt(ran), 1e-6 * noise);
    if (c.errorInNoise > 10.0) {
      // 8 x finer leaves 25 / 64 of the noise: said, by a Run in its text.
      EXPECT_NE(o.Discretization.find("8 x finer"), std::string::npos) << o.Discretization;
      EXPECT_GT(o.UnseenMisfitBelow, 0.0);
      EXPECT_NE(ModelErrorNote().find("cannot be seen"), std::string::npos) << ModelErrorNote();
    } else {
      EXPECT_LE(o.ModelError, noise / 3.0);
      EXPECT_EQ(o.UnseenMisfitBelow, 0.0);
      EXPECT_TRUE(o.Warnings.empty());
    }
  }
}

// A converged end whose model is one value everywhere, on the cell of
// noise 1e-3 about 1: near its data (model 1) its error is refitted away,
// far from them (model 0) the error lies below a hundredth of the rmsd and
// the end is only solved again.
struct RefitOrResolveCase {
  const char* name;
  float model;
  bool refitted;
};
constexpr RefitOrResolveCase kRefitOrResolveCases[] = {
    {"refitted (an end near its data)", 1.0f, true},
    {"solved again (an end far from its data)", 0.0f, false}};

// Stands `model` at every point of every scan; the rmsd it leaves.
float StandModelEverywhere(float model) {
  for (int j = 1; j <= ScanDataSet.NFILES; ++j)
    for (int k = 1; k <= ScanDataSet.ScanPointCount[j]; ++k) ScanDataSet.ScanModel[j][k] = model;
  return ScanRmsd();
}

// Whether the measurement will search its model again on a finer
// discretisation is told from its first probe alone (a fit leaves the
// judgement of its end to that search): across the errors where refining
// starts, on an end near its data (refitted) and far from it (only solved
// again), on the settings and on an end's inherited discretisation, the
// measurement's first step is a refit exactly where ProbeLeadsToARefit
// says so.
TEST_F(ModelErrorTest, TheFirstProbeTellsWhetherTheModelIsSearchedAgainFiner) {
  const double noise = MakeCellOfNoise();
  ASSERT_GT(noise, 0.0);
  const EndDiscretizationRecord keptEnd = EndDiscretization;
  const LammSolverSettingsRecord user{};
  int refitsSeen = 0, othersSeen = 0;
  for (const RefitOrResolveCase& c : kRefitOrResolveCases)
    for (const double inherited : {1.0, 2.0})
      for (double errorInNoise = 0.05; errorInNoise < 40.0; errorInNoise *= 1.1) {
        SCOPED_TRACE(testing::Message() << c.name << ", inherited " << inherited << ", error "
                                        << errorInNoise << " x the noise");
        StandModelEverywhere(c.model);
        EndDiscretization.FactorInForce = inherited > 1.0 ? inherited : 0.0;
        EndDiscretization.Base = user;
        LammSolverSettings = inherited > 1.0 ? RefinedLammSettings(user, inherited) : user;
        const LammSolverSettingsRecord ran = LammSolverSettings;
        const auto errorAt = [&](const LammSolverSettingsRecord& s) {
          const double f = s.PointsPerSigma / user.PointsPerSigma;
          return errorInNoise * noise / (f * f);
        };
        std::optional<double> firstDifference;
        std::string firstStep = "none";
        ModelErrorRoad road;
        road.difference = [&](const LammSolverSettingsRecord& probe) {
          ++LammGridSolutions;
          const double d = errorAt(ran) - errorAt(probe);
          if (!firstDifference) firstDifference = d;
          return d;
        };
        road.refit = [&] {
          if (firstStep == "none") firstStep = "refit";
          return true;
        };
        road.resolve = [&] {
          if (firstStep == "none") firstStep = "resolve";
          return true;
        };
        FitOutcome = FitOutcomeRecord{};
        FitOutcome.FitRan = true;
        LammSolverSettings = ran;
        LammSolverSettingsRecord probe;
        ASSERT_TRUE(ProbeLammSettings(ran, probe));
        const bool said = ProbeLeadsToARefit(errorAt(ran) - errorAt(probe));
        MeasureAndRefineModel(road);
        ASSERT_TRUE(firstDifference.has_value());
        EXPECT_EQ(said, firstStep == "refit") << "first step: " << firstStep;
        (firstStep == "refit" ? refitsSeen : othersSeen) += 1;
        LammSolverSettings = user;
      }
  EndDiscretization = keptEnd;
  // Both answers were asked.
  EXPECT_GT(refitsSeen, 0);
  EXPECT_GT(othersSeen, 0);
}

// A fit's end refined on a finer discretisation where its model cannot be
// computed: the finer fit ends at the objective's failure mark (its start
// failed there, or every point it tried), or the end solved finer does.
// That mark is no rmsd: the converged end must stand, evaluated again on
// the settings it ran at, with the error measured there and the failed
// refinement said; the finer fit's own outcome must not replace the
// converged one's. A stand-in for the fit: only the rule is at stake.
TEST_F(ModelErrorTest, ARefinementWithoutAModelLeavesTheConvergedEnd) {
  const double noise = MakeCellOfNoise();
  ASSERT_GT(noise, 0.0);
  for (const RefitOrResolveCase& c : kRefitOrResolveCases) {
    SCOPED_TRACE(c.name);
    const auto standConvergedEnd = [&] { return StandModelEverywhere(c.model); };
    const float convergedRmsd = standConvergedEnd();
    const LammSolverSettingsRecord user{};
    LammSolverSettings = user;
    const double errorAtSettings = 2.0 * noise;
    int refits = 0, resolves = 0, backs = 0;
    ModelErrorRoad road;
    // An error falling with the square of the spacing, measured on the
    // model at the settings (the only one this road ever computes).
    road.difference = [&](const LammSolverSettingsRecord& probe) {
      ++LammGridSolutions;
      const double f = user.PointsPerSigma / probe.PointsPerSigma;
      return errorAtSettings * (1.0 - f * f);
    };
    const auto noModel = [] {
      // What a fit or a solve that computed no model leaves.
      FitOutcome = FitOutcomeRecord{};
      FitOutcome.FitRan = true;
      FitOutcome.Converged = false;
      FitOutcome.NotConvergedReason = "the model could not be computed at the start values";
      FitControl.CurrentRmsd = FailedEvaluationValue;
      return true;
    };
    road.refit = [&] {
      ++refits;
      return noModel();
    };
    road.resolve = [&] {
      ++resolves;
      return noModel();
    };
    road.backToEnd = [&] {
      ++backs;
      EXPECT_EQ(LammSolverSettings.PointsPerSigma, user.PointsPerSigma);
      standConvergedEnd();
      return true;
    };
    FitOutcome = FitOutcomeRecord{};
    FitOutcome.FitRan = true;
    MeasureAndRefineModel(road);
    const FitOutcomeRecord& o = FitOutcome;
    EXPECT_EQ(refits, c.refitted ? 1 : 0);
    EXPECT_EQ(resolves, c.refitted ? 0 : 1);
    EXPECT_EQ(backs, 1);
    EXPECT_EQ(FitControl.CurrentRmsd, convergedRmsd);
    EXPECT_TRUE(o.Converged) << FitOutcomeNote();
    EXPECT_NEAR(o.ModelError, errorAtSettings, 1e-3 * errorAtSettings);
    EXPECT_TRUE(o.Discretization.empty()) << o.Discretization;
    EXPECT_NE(FitOutcomeNote().find("could not be computed on a finer discretisation"),
              std::string::npos)
        << FitOutcomeNote();
    EXPECT_EQ(LammSolverSettings.PointsPerSigma, user.PointsPerSigma);
  }
}

// Where the finer discretisation moves the end's chi-square by far more
// than an end is judged by, the verdict says on which discretisation it was
// reached: a refitted end was searched on the finer one; an end far from
// its data is only solved again there, never searched, and a search there
// may go far below it (a misfit 650 x the noise: Levenberg-Marquardt from
// such an end gained 9,000 noise variances), so its words must not claim
// the finer one. A stand-in for the fit: only the words are at stake.
TEST_F(ModelErrorTest, AnEndOnlySolvedAgainFinerIsNotSaidToHaveConvergedThere) {
  const double noise = MakeCellOfNoise();
  ASSERT_GT(noise, 0.0);
  for (const RefitOrResolveCase& c : kRefitOrResolveCases) {
    SCOPED_TRACE(c.name);
    const auto standModel = [](float model) {
      FitControl.CurrentRmsd = StandModelEverywhere(model);
      return true;
    };
    standModel(c.model);
    const LammSolverSettingsRecord user{};
    LammSolverSettings = user;
    const double errorAtSettings = 2.0 * noise;
    int refits = 0, resolves = 0;
    ModelErrorRoad road;
    road.difference = [&](const LammSolverSettingsRecord& probe) {
      ++LammGridSolutions;
      const double f = user.PointsPerSigma / probe.PointsPerSigma;
      return errorAtSettings * (1.0 - f * f);
    };
    // The finer model lies 1e-3 off the coarse one: thousands of noise
    // variances of chi-square over the cell's points.
    road.refit = [&] {
      ++refits;
      return standModel(c.model + 1e-3f);
    };
    road.resolve = [&] {
      ++resolves;
      return standModel(c.model + 1e-3f);
    };
    FitOutcome = FitOutcomeRecord{};
    FitOutcome.FitRan = true;
    FitOutcome.Converged = true;
    MeasureAndRefineModel(road);
    const FitOutcomeRecord& o = FitOutcome;
    EXPECT_EQ(refits > 0, c.refitted);
    EXPECT_EQ(resolves > 0, !c.refitted);
    EXPECT_GT(o.ChiSquareAcrossDiscretizations, 100.0 * MarquardtSettledGain);
    const std::string note = FitOutcomeNote();
    const bool saysThisOne =
        note.find("converged on this discretisation only") != std::string::npos;
    const bool saysSearchedOne =
        note.find("converged on the discretisation it was searched on only") != std::string::npos &&
        note.find("without a new search") != std::string::npos;
    EXPECT_EQ(saysThisOne, c.refitted) << note;
    EXPECT_EQ(saysSearchedOne, !c.refitted) << note;
    EXPECT_EQ(LammSolverSettings.PointsPerSigma, user.PointsPerSigma);
  }
}

// A model of boundaries without diffusion (ls-g*(s), a species with D = 0)
// moves in steps: chi-square stands still while no boundary crosses a
// radius of the data and jumps where one does. A search may stop on a step
// whose neighbours are higher while one a few steps on lies lower, within
// the searches' own steps (1e-4 of the value): the verdict states how far
// the objective strays at that scale, at least what a search there finds
// below the end, whether the model solves no Lamm equation or its Lamm
// part's error lies far below the noise. A stand-in road on a staircase
// along one value 5.85 (as a meniscus): steps 1.3e-4 wide, the end in the
// middle of one, the next steps higher, the third one on lower by a few
// hundred noise variances. A second value floated beside it that the model
// does not read (f/f0 beside ls-g*(s)) runs no line: every point along it
// would cost an evaluation and find chi-square where it was.
TEST_F(ModelErrorTest, AModelOfStepsStatesWhatASearchAtItsOwnScaleFindsBelowTheEnd) {
  const double noise = MakeCellOfNoise();
  ASSERT_GT(noise, 0.0);
  constexpr float kEnd = 5.85f;
  constexpr double kWidth = 1.3e-4;
  // The model's offset from the data's level on each step.
  const auto offset = [](double x) {
    const long step = std::lround((x - kEnd) / kWidth);
    switch (step) {
      case 0:
        return 2e-4f;
      case 1:
      case -1:
        return 3e-4f;
      case 2:
      case -2:
        return 2.5e-4f;
      case 3:
        return 1e-4f;
      default:
        return 4e-4f;
    }
  };
  const auto chiSquare = [&offset](float x) {
    StandModelEverywhere(1.0f + offset(x));
    const std::optional<FittedResiduals> r = FittedResidualSums();
    return r ? r->ChiSquare : 0.0;
  };
  // What a search moving the value by up to three of its steps finds.
  const double atTheEnd = chiSquare(kEnd);
  double lowest = atTheEnd;
  for (int k = -600; k <= 600; ++k)
    lowest = std::min(lowest, chiSquare(kEnd + static_cast<float>(k * 1e-6 * kEnd)));
  const double judged = EndCheckNoise();
  const double below = (atTheEnd - lowest) / (judged * judged);
  ASSERT_GT(below, 100.0);

  struct StepsCase {
    const char* name;
    // The model's error as measured, or none: no Lamm solution made.
    double error;
    const char* computed;
  };
  const StepsCase cases[] = {
      {"closed form", -1.0, "a model of boundaries without diffusion, in closed form"},
      {"beside Lamm solutions", 1e-3 * noise, "Lamm solutions on the settings"}};
  for (const StepsCase& c : cases) {
    SCOPED_TRACE(c.name);
    LammSolverSettings = LammSolverSettingsRecord{};
    constexpr float kUnread = 1.2f;
    std::vector<float> end{0.0f, kEnd, kUnread};
    int alongTheUnread = 0;
    ModelErrorRoad road;
    road.difference = [&](const LammSolverSettingsRecord& probe) {
      if (c.error < 0.0) return 0.0;
      ++LammGridSolutions;
      const double f = LammSolverSettingsRecord{}.PointsPerSigma / probe.PointsPerSigma;
      return c.error * (1.0 - f * f);
    };
    if (c.error < 0.0) road.earlierProbeSolved = [] { return std::optional<bool>(false); };
    road.endValues = [&] { return end; };
    road.objective = [&](float* x) {
      alongTheUnread += x[2] != kUnread;
      return StandModelEverywhere(1.0f + offset(x[1]));
    };
    road.steps = true;
    road.reads = [](std::size_t i) { return i != 2; };
    StandModelEverywhere(1.0f + offset(kEnd));
    FitOutcome = FitOutcomeRecord{};
    FitOutcome.FitRan = true;
    FitOutcome.Converged = true;
    MeasureAndRefineModel(road);
    const std::string note = FitOutcomeNote();
    EXPECT_GE(FitOutcome.ObjectiveUnevenness, below) << note;
    EXPECT_NE(note.find(c.computed), std::string::npos) << note;
    EXPECT_NE(note.find("its boundaries are steps"), std::string::npos) << note;
    EXPECT_EQ(alongTheUnread, 0);
    // The model stands at the end again.
    EXPECT_EQ(ScanDataSet.ScanModel[1][1], 1.0f + offset(kEnd));
    if (c.error < 0.0) {
      // Nor is a misfit of it told against the error of a Lamm solution
      // it never made.
      FitControl.CurrentRmsd = StandModelEverywhere(1.05f);
      FitOutcome.Warnings.clear();
      CheckGeometryAndNoise();
      const std::string misfit = FitOutcomeNote();
      EXPECT_NE(misfit.find("does not describe the data"), std::string::npos) << misfit;
      EXPECT_EQ(misfit.find("numerical error"), std::string::npos) << misfit;
    }
  }
}

}  // namespace

namespace {

// The user stops a fit's measurement, or the refinement after it, where the
// fit started from the end it reached before and ran on that end's
// discretisation (3 x the settings): the converged end is evaluated once
// more on that discretisation, so the outcome still names it (the rmsd
// shown is its rmsd, not the settings'); a fit on the settings names none.
TEST_F(ModelErrorTest, AStopDuringTheMeasurementNamesTheDiscretisationTheEndRanOn) {
  const double noise = MakeCellOfNoise();
  ASSERT_GT(noise, 0.0);
  const LammSolverSettingsRecord user{};
  const struct {
    const char* name;
    double inherited;
    bool inTheRefinement;
  } cases[] = {{"on the settings, stopped in the measurement", 1.0, false},
               {"on the end's discretisation, stopped in the measurement", 3.0, false},
               {"on the end's discretisation, stopped in the refinement", 3.0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EndDiscretization = EndDiscretizationRecord{};
    EndDiscretization.Base = user;
    EndDiscretization.FactorInForce = c.inherited;
    const LammSolverSettingsRecord ran =
        c.inherited > 1.0 ? RefinedLammSettings(user, c.inherited) : user;
    LammSolverSettings = ran;
    std::vector<float> backAt;  // points per sigma of each evaluation back at the end
    ModelErrorRoad road;
    // An error of twice the noise wherever it is measured: refined again.
    road.difference = [&](const LammSolverSettingsRecord&) {
      if (!c.inTheRefinement) {
        ComputationAbort.Stop();
        return -1.0;
      }
      ++LammGridSolutions;
      return 2.0 * noise;
    };
    road.refit = [&] {
      ComputationAbort.Stop();
      return false;
    };
    road.backToEnd = [&] {
      backAt.push_back(LammSolverSettings.PointsPerSigma);
      return true;
    };
    FitOutcome = FitOutcomeRecord{};
    FitOutcome.FitRan = true;
    {
      const ComputationStopHold hold;
      MeasureAndRefineModel(road);
    }
    const FitOutcomeRecord& o = FitOutcome;
    EXPECT_TRUE(o.StoppedAfterConvergence);
    EXPECT_LT(o.ModelError, 0.0);
    EXPECT_EQ(backAt, std::vector<float>{ran.PointsPerSigma});
    if (c.inherited > 1.0) {
      EXPECT_EQ(o.Discretization.rfind("3 x finer than the settings (", 0), 0u) << o.Discretization;
      EXPECT_NE(ModelErrorNote().find("3 x finer"), std::string::npos) << ModelErrorNote();
    } else {
      EXPECT_EQ(o.Discretization, "");
    }
    EXPECT_EQ(LammSolverSettings.PointsPerSigma, user.PointsPerSigma);
    EXPECT_FALSE(ComputationAbort);
  }
  LammSolverSettings = user;
  EndDiscretization = EndDiscretizationRecord{};
}

}  // namespace
