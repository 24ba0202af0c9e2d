// Every fit's end is judged, however it was reached: with nothing floated,
// with only values the evaluation solves linearly (the systematic noise),
// or after a search. A c(s) with nothing floated ended 6.8 times the noise
// "converged", and a distribution of correlation functions with all its
// amplitude at its grid's end said nothing, where the same data with one
// value floated were told to be far from the model. Each row is a model
// that cannot describe its data: the misfit is said on every row, and
// where the distribution's sample lies beyond its grid, the grid's end.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "app/HookedContiRunFixture.h"
#include "app/calculators/TimeDependentFit.h"
#include "data/InitialData.h"
#include "distributions/ContiFit.h"
#include "distributions/ContiObjective.h"
#include "distributions/SyntheticVelocityData.h"
#include "models/FitDriver.h"
#include "models/FailedEvaluation.h"
#include "models/FitOutcomeChecks.h"
#include "models/FloatingItems.h"
#include "models/ParameterPacking.h"
#include "numerics/Hydrodynamics.h"
#include "numerics/RandomNumbers.h"
#include "state/FitControl.h"
#include "state/FitOutcome.h"

namespace every_fit_end_judged {

namespace sv = synthetic_velocity;

enum class Floated { Nothing, LinearOnly, NonLinear };

struct Row {
  const char* name;
  ModelKind kind;
  Floated floated;
  // The end of the grid the distribution piles at ("upper", "lower"); none
  // for a discrete model.
  const char* edge;
  friend void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }
};

class EveryFitEndJudged : public HookedContiRunTest, public ::testing::WithParamInterface<Row> {
 protected:
  void TearDown() override {
    ContiFitState = ContiFitStateRecord{};
    FitDriverSettings = FitDriverSettingsRecord{};
    FitControl.MassInsteadOfD = FitControlRecord{}.MassInsteadOfD;
    HookedContiRunTest::TearDown();
  }

  // Six scans of a 5 S and a 9 S species with time- and radial-invariant
  // offsets; a distribution's grid ends at 3 S (of c(M), at the mass of
  // 3 S), below every sedimenting species of the data.
  void LoadVelocity(const Row& row) {
    const sv::Experiment e = sv::SixScans();
    ModelParameters.Bottom = 7.2f;
    const float mass = CalculateM(5.0f);
    LoadExperiment(e, sv::MakeData(e, {{5.0, DFromMass(mass, 20.0f), 0.6},
                                       {9.0, DFromMass(CalculateM(9.0f), 20.0f), 0.3}}));
    if (row.floated == Floated::LinearOnly) FitTimeAndRadialInvariantNoise();
    if (row.kind == ModelKind::NonInteractingSpecies) {
      ModelSelection.Kind = row.kind;
      FitControl.MassInsteadOfD = false;
      ModelParametersRecord& mp = ModelParameters;
      mp.Meniscus = 5.85f;
      mp.ComponentOn = {0, 1, 0, 0, 0};
      mp.Concentration = {0, 0.9f, 0, 0, 0};
      const bool searched = row.floated == Floated::NonLinear;
      mp.ConcentrationFitted = {0, searched, 0, 0, 0};
      mp.SedCoefficient = {0, 6.0f, 0, 0, 0};
      mp.SedCoefficientFitted = {0, searched, 0, 0, 0};
      mp.MassOrD = {0, static_cast<float>(1e7 * DFromMass(mass, 20.0f)), 0, 0, 0};
      mp.MassOrDFitted = {0, 0, 0, 0, 0};
      PackParameterVector();
      return;
    }
    const bool byMass = row.kind == ModelKind::ContinuousCM;
    SetModelSlots(row.kind, byMass ? CalculateM(1.0f) : 1.0f, byMass ? CalculateM(3.0f) : 3.0f,
                  10.0f, 5.85f, 7.2f, 1.2f);
    if (row.floated == Floated::NonLinear) {
      ParameterFitted[MeniscusSlot] = 1;
      FitControl.MINMENISCUS = 5.8f;
      FitControl.MAXMENISCUS = 5.895f;
    }
  }

  // A field autocorrelation of 120 nm spheres with noise of 1e-3, its
  // distribution on a grid of 1 to 50 nm (of D, of 1 to 50 1e-7 cm^2/s):
  // the sample lies beyond it, above the radii and below the D.
  void LoadCorrelation(const Row& row) {
    LoadDlsMeasurements({0.0});
    const double kB = 1.380649e-23, T = 293.15, eta = 1.002e-3, pi = 3.14159265358979;
    const double D = kB * T / (6.0 * pi * eta * 120e-9) * 1e4;
    const double q = 4.0 * pi * 1.333 * std::sin(pi / 4.0) / 632.8e-7;
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0.0, 1e-3);
    auto& d = ScanDataSet;
    for (int k = 1; k <= d.ScanPointCount[1]; ++k) {
      const double tau = std::pow(10.0, static_cast<double>(d.ScanRadius[1][k]));
      d.ScanSignal[1][k] = static_cast<float>(0.8 * std::exp(-D * q * q * tau) + noise(random));
      d.ScanModel[1][k] = 0.0f;
    }
    SetModelSlots(row.kind, 1.0f, 50.0f, 40.0f, -6.0f, -0.5f, 0.0f);
    if (row.floated == Floated::LinearOnly) {
      ModelParameters.RINoiseFitted = true;
      ModelParameters.SystematicNoiseOn = true;
    }
  }
};

TEST_P(EveryFitEndJudged, SaysTheMisfitAndTheGridsEnd) {
  const Row& row = GetParam();
  FitControl.SaveBestParameters = false;
  FitDriverSettings.OptimizerKind = OptimizerChoice::LevenbergMarquardt;
  SeedClockRandomGenerators(3);
  if (IsDlsModel(row.kind))
    LoadCorrelation(row);
  else
    LoadVelocity(row);
  const bool discrete = row.kind == ModelKind::NonInteractingSpecies;
  // The row runs the road it is named for.
  const int floated = discrete ? PackFloating(0, nullptr) : PackContiParameters(0, nullptr);
  ASSERT_EQ(floated > 0, row.floated == Floated::NonLinear);
  ASSERT_TRUE(discrete ? FitDriver(nullptr) : FitContiModel(nullptr));
  ASSERT_TRUE(FitOutcome.FitRan);
  ASSERT_FALSE(FitOutcome.Interrupted);
  const std::string note = FitOutcomeNote();
  EXPECT_NE(note.find("times the noise of the data"), std::string::npos) << note;
  EXPECT_NE(note.find("the model does not describe the data"), std::string::npos) << note;
  if (row.edge)
    EXPECT_NE(
        note.find(std::string("the distribution is piled at the ") + row.edge + " end of its grid"),
        std::string::npos)
        << note;
  else
    EXPECT_EQ(note.find("piled at the"), std::string::npos) << note;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    , EveryFitEndJudged,
    ::testing::Values(
        Row{"CsNothing", ModelKind::ContinuousCS, Floated::Nothing, "upper"},
        Row{"CsNoiseOnly", ModelKind::ContinuousCS, Floated::LinearOnly, "upper"},
        Row{"CsMeniscus", ModelKind::ContinuousCS, Floated::NonLinear, "upper"},
        Row{"CmNothing", ModelKind::ContinuousCM, Floated::Nothing, "upper"},
        Row{"CmNoiseOnly", ModelKind::ContinuousCM, Floated::LinearOnly, "upper"},
        Row{"CmMeniscus", ModelKind::ContinuousCM, Floated::NonLinear, "upper"},
        Row{"LsGStarNothing", ModelKind::LsGStar, Floated::Nothing, "upper"},
        Row{"LsGStarNoiseOnly", ModelKind::LsGStar, Floated::LinearOnly, "upper"},
        Row{"LsGStarMeniscus", ModelKind::LsGStar, Floated::NonLinear, "upper"},
        // The Fit command refuses a discrete model that floats nothing the
        // optimiser varies ("Nothing to fit"); a time-dependent series
        // fits it all the same.
        Row{"DiscreteNothing", ModelKind::NonInteractingSpecies, Floated::Nothing, nullptr},
        Row{"DiscreteNoiseOnly", ModelKind::NonInteractingSpecies, Floated::LinearOnly, nullptr},
        Row{"DiscreteS", ModelKind::NonInteractingSpecies, Floated::NonLinear, nullptr},
        Row{"DlsOfDNothing", ModelKind::DlsID, Floated::Nothing, "lower"},
        Row{"DlsOfDBaselineOnly", ModelKind::DlsID, Floated::LinearOnly, "lower"},
        Row{"DlsOfRhNothing", ModelKind::DlsIRh, Floated::Nothing, "upper"},
        Row{"DlsOfRhBaselineOnly", ModelKind::DlsIRh, Floated::LinearOnly, "upper"}),
    [](const ::testing::TestParamInfo<Row>& row) { return std::string(row.param.name); });
// clang-format on

// A time-dependent series fits each set of scans by the discrete fit's
// driver, with nothing floated where the user holds the model whole: each
// set's end is judged as every end is.
TEST_F(EveryFitEndJudged, TheTimeDependentSeriesOfAModelHeldWholeIsToldItsMisfit) {
  const Row row{"DiscreteNothing", ModelKind::NonInteractingSpecies, Floated::Nothing, nullptr};
  LoadVelocity(row);
  DataFileLocation.DataFolder = scratch.path().string() + "/";
  ASSERT_EQ(PackFloating(0, nullptr), 0);
  ASSERT_TRUE(FitTimeDependentSMIncreasing(nullptr, 6));
  FreeTimeDependentFitData();
  FreeInitialData();
  ASSERT_TRUE(FitOutcome.FitRan);
  const std::string note = FitOutcomeNote();
  EXPECT_NE(note.find("the model does not describe the data"), std::string::npos) << note;
}

// A stop left set by an earlier fit that a failure ended makes every
// evaluation return at once: a distribution fit clears it as it starts, or
// its end with nothing floated computed nothing and stored no result. And
// a final evaluation that computes nothing leaves the mark of no model,
// not the rmsd an earlier evaluation left, so that no road stores it.
class StopLeftFromBefore : public EveryFitEndJudged {};

TEST_F(StopLeftFromBefore, EndsNoDistributionFitAndAnEndWithoutAModelIsMarked) {
  const Row row{"CsNothing", ModelKind::ContinuousCS, Floated::Nothing, "upper"};
  FitControl.SaveBestParameters = false;
  LoadVelocity(row);
  for (const OptimizerChoice optimizer :
       {OptimizerChoice::Simplex, OptimizerChoice::LevenbergMarquardt}) {
    SCOPED_TRACE(static_cast<int>(optimizer));
    FitDriverSettings.OptimizerKind = optimizer;
    FitControl.FitAbort = true;
    ASSERT_TRUE(FitContiModel(nullptr));
    EXPECT_FALSE(EvaluationFailed(FitControl.CurrentRmsd));
    EXPECT_FALSE(FitOutcome.Interrupted);
    EXPECT_EQ(ContiArraysHold, ContiArrays::EndStored);
    EXPECT_NE(FitOutcomeNote().find("the model does not describe the data"), std::string::npos)
        << FitOutcomeNote();
  }
  FitControl.CurrentRmsd = 0.01f;  // an earlier evaluation's
  FitControl.FitAbort = true;
  float none = 0.0f;
  FinalEvaluationAt(nullptr, &none);
  EXPECT_TRUE(EvaluationFailed(FitControl.CurrentRmsd)) << FitControl.CurrentRmsd;
  FitControl.FitAbort = false;
}

}  // namespace every_fit_end_judged
