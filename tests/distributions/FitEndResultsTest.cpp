// What a distribution fit leaves at its end is its end's: after the fit
// has evaluated elsewhere (the measurement of its model's error, the refit
// on a finer discretisation, the measure of how evenly chi-square runs
// through the end), the distribution, the scans' models, the systematic
// noise and the rmsd are those a Run at the end's values makes. A refined
// c(s) fit at low noise ended "converged" with a correct rmsd and every
// value of its stored distribution 0. The fit and the Run each compute
// within a hold of the user's solver settings, as the commands do: the
// method the automatic choice takes during a fit is the fit's own, and the
// Run after it starts from the user's settings again (a Run that compared
// the end's settings with the user's refined its model anew, on another
// grid, 10-17 noise variances off the fit). A Run in a process started
// afresh from the analysis the fit saved computes the same: the saved
// analysis holds the values to the last bit and the discretisation the end
// was reached with (six decimals moved chi-square by hundreds of noise
// variances at low noise, and a Run refined anew solved on another grid).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "distributions/ContiFit.h"
#include "distributions/ContiGrid.h"
#include "distributions/ContiRunFixture.h"
#include "distributions/RunContiSed.h"
#include "distributions/StoredDistribution.h"
#include "distributions/SyntheticVelocityData.h"
#include "models/EndResults.h"
#include "models/FitDriver.h"
#include "models/FitEndJudge.h"
#include "models/FitOutcomeChecks.h"
#include "models/ModelErrorMeasure.h"
#include "models/ParameterPacking.h"
#include "numerics/Hydrodynamics.h"
#include "numerics/RandomNumbers.h"
#include "data/ScanDataSet.h"
#include "state/ComputationAbort.h"
#include "state/DistributionSettingsRecords.h"
#include "state/FitOutcome.h"
#include "state/LammSolverSettings.h"
#include "state/ModelParameters.h"
#include "state/ModelSelection.h"

namespace {

namespace sv = synthetic_velocity;

constexpr auto kLM = OptimizerChoice::LevenbergMarquardt;
constexpr auto kSimplex = OptimizerChoice::Simplex;
constexpr auto kAnnealing = OptimizerChoice::SimulatedAnnealing;

// What the measurement of a refined fit's model does after its finer refit
// besides measuring how evenly chi-square runs through the end along lines
// of points beside it, each road leaving the model where another store
// stands.
enum class EndRoad {
  Plain,
  // A failure that stops the computation (as a failing worker's does) at
  // the first point of those lines: the measurement ends there, and the
  // end is evaluated once more on the discretisation the fit reports. It
  // was evaluated on the user's settings, off a Run at the end by 3e-4 of
  // the distribution's peak and 2e-3 of the TI noise.
  ALinePointFails,
  // The meniscus ends at its limit, above the data's: no line through the
  // end is measured and nothing is evaluated after the finer refit, whose
  // own store is the fit's result.
  MeniscusAtItsLimit,
  // A ripple of 120 times the noise that no distribution takes: the
  // model's error is too small beside the rmsd for a refit to change it,
  // and the end is only solved again finer, with a store of its own.
  FarFromItsData,
};

struct EndRow {
  const char* name;
  ModelKind kind;
  OptimizerChoice optimizer;
  // Noise so low that the model's error is refined (and the objective
  // measured through the end), or ordinary noise, where neither runs.
  bool refined;
  EndRoad road = EndRoad::Plain;
  // The data's noise where it is neither: 0 (noise-free data), or lower
  // than the refined rows'.
  double noise = -1.0;
  // How many times finer the data's species are solved than usual (see
  // synthetic_velocity::Experiment::Fineness): above 1, noise-free data
  // stand for another solver's, on a coarse grid that leaves the end far
  // from them.
  int dataFineness = 1;
  // The species' s (S), and the points of the distribution's grid (0: 40
  // for noise-free data made as the model makes them, else 10).
  double speciesS = 5.0;
  int gridPoints = 0;
  friend void PrintTo(const EndRow& row, std::ostream* out) { *out << row.name; }
};

class ContiFitEndResults : public ContiRunTest, public ::testing::WithParamInterface<EndRow> {
 protected:
  void TearDown() override {
    ContiFitState = ContiFitStateRecord{};
    FitDriverSettings = FitDriverSettingsRecord{};
    EndDiscretization = EndDiscretizationRecord{};
    ResetTempParameterFileLinks();
    ContiRunTest::TearDown();
  }

  // Six scans of 100 radii of a 5 S species (meniscus 5.85 cm) with TI
  // and RI offsets; the model at meniscus 5.87 cm with the meniscus
  // floated, TI and RI noise fitted, on a 10-point grid on which 5 S is a
  // point (and its mass, of c(M)); noise-free data on 40 points.
  void Load(const EndRow& row) {
    sv::Experiment e = sv::SixScans();
    e.NoiseSd = row.noise >= 0.0 ? row.noise : row.refined ? 1e-4 : 5e-3;
    e.Fineness = row.dataFineness;
    ModelParameters.Bottom = 7.2f;
    const float mass = CalculateM(static_cast<float>(row.speciesS));
    LoadExperiment(e, sv::MakeData(e, {{row.speciesS, DFromMass(mass, 20.0f), 0.8}}));
    if (row.road == EndRoad::FarFromItsData) {
      ScanDataSetRecord& d = ScanDataSet;
      for (int j = 1; j <= d.NFILES; ++j)
        for (int k = 1; k <= d.ScanPointCount[j]; ++k)
          d.ScanSignal[j][k] +=
              static_cast<float>(120.0 * e.NoiseSd * std::sin(15.0 * d.ScanRadius[j][k] + j));
    }
    FitTimeAndRadialInvariantNoise();
    ModelSelection.Kind = row.kind;
    ParameterVector[1] = 1.0f;   // smin
    ParameterVector[2] = 0.68f;  // confidence level
    ParameterVector[3] = 0.73f;  // vbar
    ParameterVector[4] = 0.3f;
    ParameterVector[5] = 8.6f;  // smax
    ParameterVector[7] = 1.0f;  // density
    // Resolution: noise-free data are described to the model's numerical
    // error only by a finer grid (10 points leave an rmsd 18 times it).
    ParameterVector[9] = row.gridPoints > 0 ? static_cast<float>(row.gridPoints)
                         : row.noise == 0.0 && row.dataFineness == 1 ? 40.0f
                                                                     : 10.0f;
    ParameterVector[11] = 1.2f;  // f/f0
    ParameterVector[12] = 0.01002f;
    ParameterVector[13] = 5.87f;
    ParameterVector[14] = 7.2f;
    if (row.kind == ModelKind::ContinuousCM) {
      ParameterVector[1] = 0.5f * mass;
      ParameterVector[5] = 2.0f * mass;
    }
    if (row.kind == ModelKind::CSWithOneDiscrete) {
      // The species as the discrete one, c(s) beside it.
      FitControl.MassInsteadOfD = false;
      DistributionSettings.DiscreteSpeciesS = 5.0f;
      DistributionSettings.DiscreteSpeciesD = 1e7f * DFromMass(mass, 20.0f);
    }
    UnpackParameterVector();
    ParameterFitted[MeniscusSlot] = 1;
    FitControl.MINMENISCUS = row.road == EndRoad::MeniscusAtItsLimit ? 5.86f : 5.8f;
    FitControl.MAXMENISCUS = 5.895f;
    // The analysis is saved beside the data at the fit's end, as a
    // fit saves it.
    FitControl.SaveBestParameters = true;
    DataFileLocation.TempParameterFilePath = scratch.File("~tmppars.RA1");
    FitDriverSettings.OptimizerKind = row.optimizer;
    if (row.optimizer == OptimizerChoice::SimulatedAnnealing) {
      // A short schedule that ends the fit by itself, no optimiser after it.
      FitControl.AnnealThenLM = false;
      FitControl.AnnealThenSimplex = false;
      FitControl.AnnealSteps = 2;
      FitControl.AnnealIterations = 10;
      FitControl.AnnealStartTemperature = FitControl.AnnealTemperature = 0.5f;
    }
  }

  static constexpr int kWindowStandIn = 0;
  const platform::WindowHandle window_ = &kWindowStandIn;
};

TEST_P(ContiFitEndResults, AreThoseOfARunAtTheEnd) {
  const EndRow& row = GetParam();
  Load(row);
  SeedClockRandomGenerators(5);
  // The line's points are the first evaluations off the end, neither a
  // search's nor a final one, after the refined fit's final evaluation.
  const float settings = LammSolverSettings.PointsPerSigma;
  bool refinedEnd = false, failed = false;
  {
    const UserSolverSettingsHold fitsOwn;
    const std::function<void(platform::WindowHandle)> evaluate =
        StoredDistributionServices.CalculateppAFit;
    if (row.road == EndRoad::ALinePointFails) {
      StoredDistributionServices.CalculateppAFit = [&](platform::WindowHandle w) {
        const bool refinedNow = LammSolverSettings.PointsPerSigma > settings;
        const DistributionRunFlagsRecord& flags = DistributionRunFlags;
        if (refinedNow && flags.FinalEvaluation) refinedEnd = true;
        if (refinedEnd && !failed && flags.InNonlinearSearch && !flags.FinalEvaluation &&
            !FitControl.FitRunning)
          failed = true, ComputationAbort = true;
        evaluate(w);
      };
    }
    const bool fitted = FitContiModel(window_);
    StoredDistributionServices.CalculateppAFit = evaluate;
    ASSERT_TRUE(fitted);
  }
  ASSERT_EQ(failed, row.road == EndRoad::ALinePointFails);
  if (failed) {
    // The measurement ended without a figure, and the fit's stop with it.
    EXPECT_EQ(FitOutcome.ObjectiveUnevenness, 0.0);
    EXPECT_FALSE(FitControl.FitAbort);
    EXPECT_FALSE(ComputationAbort);
  }
  if (row.road == EndRoad::MeniscusAtItsLimit) {
    ASSERT_EQ(ModelParameters.Meniscus, FitControl.MINMENISCUS);
    EXPECT_EQ(FitOutcome.ObjectiveUnevenness, 0.0);
  }
  // The row runs the road it is for: refined at low noise, not at ordinary.
  const bool refined = FitOutcome.Discretization.find("finer") != std::string::npos;
  ASSERT_EQ(refined, row.refined && ContiKernelFollowsLammSettings(row.kind))
      << FitOutcome.Discretization << ", model's error " << FitOutcome.ModelError;
  const EndResults fit = TakeEndResults(true, false);

  const std::string discretization = FitOutcome.Discretization;
  const std::string notMeasured = FitOutcome.ModelErrorNotMeasured;
  const auto run = [this] {
    // As the Run command starts: the outcome of the fit is not the Run's.
    FitOutcome = FitOutcomeRecord{};
    FitControl.FitRunning = false;
    const UserSolverSettingsHold runsOwn;
    return RunContiSed(window_);
  };

  // The Run at the end's values, every result cleared before it.
  ClearEndResults();
  ASSERT_EQ(run(), ContiRunOutcome::Stored);
  ExpectSameEndResults(fit, TakeEndResults(true, false));
  EXPECT_EQ(FitOutcome.Discretization, discretization);
  // And says why its error was not measured as the fit did (an ls-g*(s)
  // Run gave another reason than its fit).
  EXPECT_EQ(FitOutcome.ModelErrorNotMeasured, notMeasured);

  // On the fit's end's discretisation, the Run refined nothing on its own.
  EXPECT_EQ(FitOutcome.RefinedOnItsOwn, "");

  // c(M), and c(s) beside a discrete species given by its D, save no
  // analysis: the file would read them back as another model.
  const bool saved =
      row.kind != ModelKind::ContinuousCM && row.kind != ModelKind::CSWithOneDiscrete;
  ASSERT_EQ(std::filesystem::exists(DataFileLocation.TempParameterFilePath), saved);
  if (!saved) {
    // A Run at the end's values in a process that kept no end of a fit
    // refines on its own measurement, and where it does, says so and how
    // far the fit's chi-square may lie from its own: no nearer than it is.
    EndDiscretization = EndDiscretizationRecord{};
    ClearEndResults();
    // Measured as the Run command measures a Run that no fit follows.
    DistributionRunFlags.MeasureModelError = true;
    const ContiRunOutcome outcome = run();
    DistributionRunFlags.MeasureModelError = false;
    ASSERT_EQ(outcome, ContiRunOutcome::Stored);
    const std::string& own = FitOutcome.RefinedOnItsOwn;
    EXPECT_EQ(own.empty(), FitOutcome.Discretization.empty()) << own;
    const double apart = std::fabs(ChiSquareGain(fit.rmsd, TakeEndResults(true, false).rmsd,
                                                 FittedPointCount(), EndCheckNoise()));
    const std::string lead = "may lie up to ";
    const std::size_t at = own.find(lead);
    if (apart > MarquardtSettledGain) {
      ASSERT_NE(at, std::string::npos) << apart << " noise variances from the fit: " << own;
      EXPECT_GE(std::stod(own.substr(at + lead.size())), apart) << own;
    }
    return;
  }

  // A Run at the end's values in a process that took them from elsewhere
  // (a batch run from the fit's report, its other inputs those of the
  // fit's run): the saved analysis beside the scans tells the refined end
  // by its key, and the Run computes the fit's model on its discretisation.
  EXPECT_EQ(GivenTheEndsValuesBesideItsSavedAnalysis(DataFileLocation.TempParameterFilePath),
            refined);
  ASSERT_EQ(run(), ContiRunOutcome::Stored);
  ExpectSameEndResults(fit, TakeEndResults(true, false));
  EXPECT_EQ(FitOutcome.Discretization, discretization);
  EXPECT_EQ(FitOutcome.ModelErrorNotMeasured, notMeasured);

  // A Run in a process started afresh from the analysis the fit saved: its
  // values to the last bit, on the discretisation the end was reached with.
  ASSERT_TRUE(ReadSavedAnalysisAfresh(DataFileLocation.TempParameterFilePath));
  ASSERT_EQ(ModelSelection.Kind, row.kind);
  ASSERT_EQ(run(), ContiRunOutcome::Stored);
  ExpectSameEndResults(fit, TakeEndResults(true, false));
  EXPECT_EQ(FitOutcome.Discretization, discretization);
  EXPECT_EQ(FitOutcome.ModelErrorNotMeasured, notMeasured);
}

// A "converged" end is one that a search started again from it bears out:
// the user's Fit from the end, by Levenberg-Marquardt and by the simplex,
// gains less than the larger of the 2 noise variances an end is judged by
// and the resolution of the objective the verdict states. The gain is
// counted on the objective the verdict judges (the rmsd the searches
// minimise, not regularised: the regularisation meets its target only to
// within a tolerance, which moved the reported chi-square of one end by
// up to 4 noise variances where the objective moved 0.12) on the
// discretisation the end was reached on, which is where a Fit from it
// starts: a search there never ends above its start (a Fit that refined
// the end anew on another grid ended 7-42 noise variances above it).
class ContiFitStartedAgain : public ContiFitEndResults {};

TEST_P(ContiFitStartedAgain, AtAConvergedEndGainsLessThanTheVerdictAllows) {
  const EndRow& row = GetParam();
  Load(row);
  // f/f0 floated beside the meniscus, where the model reads it: the two
  // trade along a valley.
  if (!IsLsGStarModel(row.kind))
    ParameterFitted[11] = DistributionSettings.FrictionalRatioFitted = 1;
  SeedClockRandomGenerators(5);
  const auto fit = [this](OptimizerChoice optimizer) {
    FitDriverSettings.OptimizerKind = optimizer;
    const UserSolverSettingsHold fitsOwn;
    return FitContiModel(window_);
  };
  ASSERT_TRUE(fit(row.optimizer));
  // An end of noise-free data (another solver's) states how finely it is
  // resolved, in the model's numerical error it is judged by, as the ends
  // of data with noise of their own do: how evenly its objective runs
  // through it, and at least what its search, counting in the solver's
  // bound of that error, let pass (noise-free ends stated none, so a
  // restart's gain beyond 2 of those variances stood unexplained).
  if (row.noise == 0.0 && row.dataFineness > 1) {
    EXPECT_GT(FitOutcome.ObjectiveUnevenness, 0.0);
  }
  // Both ends on the objective the first was judged on.
  const double firstAllowed = std::max(MarquardtSettledGain, FitOutcome.ObjectiveUnevenness);
  const double noise = EndCheckNoise();
  const LammSolverSettingsRecord user = LammSolverSettings;
  const LammSolverSettingsRecord judgedOn =
      EndDiscretization.Factor > 1.0
          ? RefinedLammSettings(EndDiscretization.Base, EndDiscretization.Factor)
          : user;
  const int n = PackContiParameters(0, nullptr);
  const auto packed = [n] {
    std::vector<float> values(static_cast<std::size_t>(n) + 1);
    PackContiParameters(n, values.data());
    return values;
  };
  const auto rmsd = [&](std::vector<float> at) {
    LammSolverSettings = judgedOn;
    if (!DistKernel.Exists() || !NormalEquations.Exists()) {
      EXPECT_TRUE(MakeContiGrid());
      ContiFitState.GridRemembered = false;
    }
    DistributionRunFlags.FinalEvaluation = false;
    const float value = ContiSimplexSim(at.data(), window_);
    LammSolverSettings = user;
    return value;
  };
  const std::vector<float> first = packed();
  const float firstRmsd = rmsd(first);
  for (const OptimizerChoice again : {kLM, kSimplex}) {
    ASSERT_TRUE(FitOutcome.Converged) << FitOutcome.NotConvergedReason;
    const double allowed = std::max(MarquardtSettledGain, FitOutcome.ObjectiveUnevenness);
    const float before = rmsd(packed());
    ASSERT_TRUE(fit(again));
    const double gain = ChiSquareGain(before, rmsd(packed()), FittedPointCount(), noise);
    // Lower: the verdict called converged what a search goes on from.
    // Higher: the search did not start on the objective the end was
    // reached on (a search never ends above its start).
    EXPECT_LT(std::fabs(gain), allowed)
        << "started again by " << (again == kLM ? "Levenberg-Marquardt" : "the simplex")
        << ", the end's discretisation: " << FitOutcome.Discretization;
    // The next search starts where this one ended, as the user's next Fit.
  }
  if (row.noise != 0.0) return;
  // The same fit from another start, as in another session: no end of an
  // earlier fit kept, the meniscus and f/f0 elsewhere. Its end lies within
  // the first end's stated resolution of it, whichever is lower.
  EndDiscretization = EndDiscretizationRecord{};
  std::vector<float> elsewhere = first;
  for (int i = 1; i <= n; ++i)
    elsewhere[static_cast<std::size_t>(i)] =
        ContiFitState.ItemAt[i] == ContiFitItem::Meniscus ? 5.83f : 1.45f;
  UnpackContiParameters(elsewhere.data());
  ASSERT_TRUE(fit(kLM));
  const double apart = ChiSquareGain(firstRmsd, rmsd(packed()), FittedPointCount(), noise);
  EXPECT_LT(std::fabs(apart), firstAllowed) << "the same fit from another start";
}

INSTANTIATE_TEST_SUITE_P(
    ModelsByOptimiser, ContiFitEndResults,
    ::testing::Values(
        EndRow{"CsLMRefined", ModelKind::ContinuousCS, kLM, true},
        EndRow{"CsSimplexRefined", ModelKind::ContinuousCS, kSimplex, true},
        EndRow{"CsLM", ModelKind::ContinuousCS, kLM, false},
        EndRow{"CsSimplex", ModelKind::ContinuousCS, kSimplex, false},
        EndRow{"CmLMRefined", ModelKind::ContinuousCM, kLM, true},
        EndRow{"CmSimplex", ModelKind::ContinuousCM, kSimplex, false},
        EndRow{"LsGStarLMLowNoise", ModelKind::LsGStar, kLM, true},
        EndRow{"LsGStarSimplex", ModelKind::LsGStar, kSimplex, false},
        EndRow{"CsWithDiscreteSimplexRefined", ModelKind::CSWithOneDiscrete, kSimplex, true},
        EndRow{"CsWithDiscreteLM", ModelKind::CSWithOneDiscrete, kLM, false},
        // Annealing alone: its end is judged and stored on a
        // road of its own.
        EndRow{"CsAnnealingRefined", ModelKind::ContinuousCS, kAnnealing, true},
        EndRow{"CsLMRefinedALinePointFails", ModelKind::ContinuousCS, kLM, true,
               EndRoad::ALinePointFails},
        EndRow{"CsLMRefinedMeniscusAtItsLimit", ModelKind::ContinuousCS, kLM, true,
               EndRoad::MeniscusAtItsLimit},
        EndRow{"CsLMRefinedFarFromItsData", ModelKind::ContinuousCS, kLM, true,
               EndRoad::FarFromItsData},
        // Maximum entropy (the confidence level above) at
        // 1e-5, where its search meets the ratio only within
        // a tolerance of several noise variances: a Run from
        // the saved analysis in a fresh process lands where
        // the fit's regularisation did.
        EndRow{"CsLMMaxEntLowNoise", ModelKind::ContinuousCS, kLM, true, EndRoad::Plain, 1e-5}),
    [](const ::testing::TestParamInfo<EndRow>& p) { return std::string(p.param.name); });

INSTANTIATE_TEST_SUITE_P(
    ModelsByOptimiser, ContiFitStartedAgain,
    ::testing::Values(EndRow{"CsLMRefined", ModelKind::ContinuousCS, kLM, true},
                      EndRow{"CsSimplexRefined", ModelKind::ContinuousCS, kSimplex, true},
                      // Boundaries without diffusion on radii 0.012 cm
                      // apart: chi-square runs in steps along the meniscus
                      // (Levenberg-Marquardt started again went 17,370
                      // variances lower where nothing was stated).
                      EndRow{"LsGStarLM", ModelKind::LsGStar, kLM, true},
                      // Noise-free data described to the model's
                      // numerical error: the end is judged in that error,
                      // and no restart from it may gain more.
                      EndRow{"CsLMNoiseFree", ModelKind::ContinuousCS, kLM, true, EndRoad::Plain,
                             0.0},
                      // The same of data solved eight times finer, as
                      // another solver's, left far from them by a coarse
                      // grid.
                      EndRow{"CsLMNoiseFreeFinerSolver", ModelKind::ContinuousCS, kLM, true,
                             EndRoad::Plain, 0.0, 8},
                      // The same data of a species off the 50 points of the
                      // grid, described to about the model's error: not
                      // refined, not far from the data, so nothing was
                      // measured, while its search had counted gains in the
                      // solver's bound of that error, 4.5 times the error
                      // measured (the simplex from the end went 17.7 of its
                      // variances lower, the same fit from another start 8.2).
                      EndRow{"CsLMNoiseFreeFinerSolverOffTheGrid", ModelKind::ContinuousCS, kLM,
                             true, EndRoad::Plain, 0.0, 8, 4.3, 50}),
    [](const ::testing::TestParamInfo<EndRow>& p) { return std::string(p.param.name); });

}  // namespace
