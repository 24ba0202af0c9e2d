// The checks a fit makes of its own end: the noise of the data estimated
// from the scans alone (through time- and radial-invariant offsets and
// moving boundaries), and the warnings of a discrete fit's end against a
// table of states: a limit, a value no experiment can give, an rmsd far
// above the noise; and the note the result text and the batch show.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>

#include "data/CommonRadialGrid.h"
#include "models/FitOutcomeChecks.h"
#include "models/ModelsTestSupport.h"
#include "state/FitOutcome.h"
#include "state/ParameterVector.h"

namespace {

class FitOutcomeChecksTest : public ModelsTest {
 protected:
  // Fifteen scans of a boundary of 0.8 that moves from 6.1 to 6.8 cm, with a
  // rough time-invariant profile, one offset per scan and Gaussian noise.
  void MakeScans(float noise, unsigned seed = 5) {
    SetUpVelocityFitCell(15, 0.005, 900.0, 50000.0f);
    std::mt19937 random(seed);
    std::normal_distribution<float> gauss(0.0f, 1.0f);
    std::vector<float> ti(ScanDataSet.ScanPointCount[1] + 1);
    for (float& t : ti) t = 0.02f * gauss(random);
    for (int j = 1; j <= ScanDataSet.NFILES; ++j) {
      const float middle = 6.1f + 0.05f * static_cast<float>(j);
      for (int k = 1; k <= ScanDataSet.ScanPointCount[j]; ++k) {
        const float r = ScanDataSet.ScanRadius[j][k];
        ScanDataSet.ScanSignal[j][k] = 0.8f / (1.0f + std::exp((middle - r) / 0.02f)) +
                                       ti[static_cast<std::size_t>(k)] + 0.03f * j +
                                       noise * gauss(random);
      }
    }
    SetFirstFitIndex();
    SetLastFitIndex();
  }
};

TEST_F(FitOutcomeChecksTest, EstimatesTheNoiseThroughOffsetsAndBoundaries) {
  for (float noise : {0.002f, 0.005f, 0.02f}) {
    MakeScans(noise);
    EXPECT_NEAR(EstimatedDataNoise(), noise, 0.12f * noise) << noise;
  }
  // Scans on radii of their own: second differences along radius, which
  // see the rough time-invariant profile as noise (an estimate too high
  // warns too seldom, never too often).
  MakeScans(0.005f);
  ScanDataSet.ScanRadius[2][5] += 0.001f;
  EXPECT_GT(EstimatedDataNoise(), 0.005f);
}

// Data without noise, as the program computes them, have differences that
// vanish to the last bit: the estimate stays at a floor of a small fraction
// of the signal, which a model matching them to 1e-4 of the signal does
// not exceed twice.
TEST_F(FitOutcomeChecksTest, NoiseOfSmoothDataHasAFloor) {
  SetUpVelocityFitCell(15, 0.005, 900.0, 50000.0f);
  for (int j = 1; j <= ScanDataSet.NFILES; ++j) {
    const float middle = 6.1f + 0.05f * static_cast<float>(j);
    for (int k = 1; k <= ScanDataSet.ScanPointCount[j]; ++k)
      ScanDataSet.ScanSignal[j][k] =
          0.8f / (1.0f + std::exp((middle - ScanDataSet.ScanRadius[j][k]) / 0.02f));
  }
  SetFirstFitIndex();
  SetLastFitIndex();
  const float noise = EstimatedDataNoise();
  EXPECT_GT(noise, 0.8f * 2e-4f);
  EXPECT_LT(noise, 0.8f * 1e-3f);
  BeginFitOutcome();
  FitControl.CurrentRmsd = 0.8f * 1e-4f;
  CheckGeometryAndNoise();
  EXPECT_TRUE(FitOutcome.Warnings.empty()) << FitOutcomeNote();
  // A misfit of a per cent of the signal is still told.
  FitControl.CurrentRmsd = 0.008f;
  CheckGeometryAndNoise();
  EXPECT_EQ(FitOutcome.Warnings.size(), 1u);
}

// The noise every end check counts a gain in: the data's own, whatever the
// model's numerical error (its bound or the error measured for the fit),
// never the floor of a share of the signal's span, which on clean data lay
// up to 35 times above their noise and let a fit end "converged" far above
// its minimum. The error is systematic and hides no gain; counted in, it
// held Levenberg-Marquardt 13-18 of the data's noise variances above its
// minimum on clean interference data. Data without noise of their own are
// judged against the model's error alone.
TEST_F(FitOutcomeChecksTest, EndChecksCountGainsInTheDatasNoiseOrTheModelsErrorWithoutIt) {
  for (const float noise : {0.02f, 0.005f, 1e-3f, 1e-4f, 1e-5f, 0.0f}) {
    SCOPED_TRACE(noise);
    MakeScans(noise);
    BeginFitOutcome();
    const double bound = ModelNumericalError();
    ASSERT_GT(bound, 0.0);
    for (const double measured : {-1.0, 0.1 * bound, 10.0 * bound}) {
      SCOPED_TRACE(measured);
      FitOutcome.ModelError = measured;
      const double error = measured >= 0.0 ? measured : bound;
      if (noise == 0.0f) {
        EXPECT_NEAR(EndCheckNoise(), error, 1e-3 * error);
        continue;
      }
      EXPECT_GE(EndCheckNoise(), 0.85 * noise);
      EXPECT_LE(EndCheckNoise(), 1.12 * noise);
    }
  }
}

// Scans of the reference solver with TI and RI offsets: absorbance and
// interference, few and many scans.
struct ReferenceNoiseCase {
  const char* name;
  int scans;
  double radialStep, scanInterval;
  float rpm;
  std::vector<ModelSpecies> species;
};

// The reference scans with offsets and noise, on the radii the cell gave
// them or, where ownRadii, each scan after the first shifted by up to 5
// micrometres, as scans recorded apart are; the fit ranges set anew.
void ReferenceDataOnRadii(const std::vector<std::vector<double>>& reference,
                          const ScanArrays& radii, float noise, bool ownRadii) {
  DataWithOffsetsAndNoise(reference, 3, noise);
  ScanDataSet.ScanRadius = radii;
  std::mt19937 random(11);
  std::uniform_real_distribution<float> shift(-5e-4f, 5e-4f);
  for (int j = 2; ownRadii && j <= ScanDataSet.NFILES; ++j) {
    const float by = shift(random);
    for (int k = 1; k <= ScanDataSet.ScanPointCount[j]; ++k) ScanDataSet.ScanRadius[j][k] += by;
  }
  SetFirstFitIndex();
  SetLastFitIndex();
}

// The noise the end checks count in lies within a tenth of the noise put
// in, from noise of 5e-3 of the loading down to 1e-5, on scans sharing
// their radii and on radii of each scan's own. The second radial
// differences of the scans' changes, which the noise warnings read, take
// in the moving boundaries besides, at 1e-5 1.7-3 times the noise (on
// radii of each scan's own, where the time-invariant profile is not
// cancelled, 18 times): counted in that, a fit ended "converged" up to
// eight of the data's noise variances above its minimum.
TEST_F(FitOutcomeChecksTest, EndChecksReadTheNoiseOfBoundariesWithinATenth) {
  const ReferenceNoiseCase cases[] = {
      {"one species, 45 scans", 45, 0.01, 360.0, 55000.0f, {{3.0f, 35568.0f, 0.8f}}},
      {"two species, 20 scans",
       20,
       0.01,
       300.0,
       50000.0f,
       {{4.5f, 62000.0f, 1.0f}, {11.0f, 237000.0f, 0.5f}}},
      {"3 fringes, 12 scans", 12, 0.005, 1200.0, 60000.0f, {{3.0f, 35568.0f, 3.0f}}}};
  for (const ReferenceNoiseCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetUpVelocityFitCell(c.scans, c.radialStep, c.scanInterval, c.rpm);
    const auto reference = ReferenceScans(ReferenceSpecies(c.species), c.rpm);
    const auto radii = ScanDataSet.ScanRadius;
    for (const bool ownRadii : {false, true})
      for (const float noise : {5e-3f, 1e-4f, 1e-5f}) {
        SCOPED_TRACE(testing::Message() << noise << (ownRadii ? " on radii of their own" : ""));
        ReferenceDataOnRadii(reference, radii, noise, ownRadii);
        BeginFitOutcome();
        EXPECT_GE(EndCheckNoise(), 0.9 * noise);
        EXPECT_LE(EndCheckNoise(), 1.1 * noise);
      }
  }
}

// The misfit warning reads the noise the end checks count in. At 1e-5 of
// the loading the second radial differences take in the moving boundaries,
// and on scans of radii of their own the time-invariant profile besides
// (5 times the noise on these scans): an rmsd three times the noise passed
// there without a word, though the model left a misfit of that size.
TEST_F(FitOutcomeChecksTest, MisfitWarningsReadTheNoiseOfTheData) {
  constexpr float rpm = 60000.0f;
  SetUpVelocityFitCell(12, 0.005, 1200.0, rpm);
  const auto reference = ReferenceScans(ReferenceSpecies({{3.0f, 35568.0f, 3.0f}}), rpm);
  const auto radii = ScanDataSet.ScanRadius;
  for (const bool ownRadii : {false, true})
    for (const float noise : {5e-3f, 1e-4f, 1e-5f}) {
      SCOPED_TRACE(testing::Message() << noise << (ownRadii ? " on radii of their own" : ""));
      ReferenceDataOnRadii(reference, radii, noise, ownRadii);
      for (const float times : {1.2f, 3.0f}) {
        SCOPED_TRACE(times);
        BeginFitOutcome();
        FitOutcome.ModelError = 0.1 * noise;
        FitControl.CurrentRmsd = times * noise;
        CheckGeometryAndNoise();
        const bool warned =
            FitOutcomeNote().find("the model does not describe the data") != std::string::npos;
        EXPECT_EQ(warned, times > 2.0f)
            << FitOutcomeNote() << " noise estimated " << EstimatedDataNoise();
      }
    }
}

struct EndCase {
  const char* name;
  std::function<void()> set;
  const char* warning;  // part of the one warning expected, or "" for none
  bool impossible;      // the warning says the end describes no sample
};

class DiscreteEndTest : public FitOutcomeChecksTest,
                        public ::testing::WithParamInterface<EndCase> {};

TEST_P(DiscreteEndTest, WarnsOfWhatTheResultMustNotBeReadWithout) {
  MakeScans(0.005f);
  // The fit flags of the parameter vector outlive the model records: a fit
  // run before must not float the meniscus here.
  ParameterFitted = {};
  auto& mp = ModelParameters;
  mp.ComponentOn = {0, 1, 1, 0, 0};
  mp.SedCoefficient = {0.0f, 4.5f, 6.9f, 0.0f, 0.0f};
  mp.MassOrD = {0.0f, 62000.0f, 118000.0f, 0.0f, 0.0f};
  mp.MassOrDFitted = {0, 1, 1, 0, 0};
  mp.Concentration = {0.0f, 0.8f, 0.3f, 0.0f, 0.0f};
  mp.MeniscusFitted = 1;
  FitControl.MINMENISCUS = 5.85f;
  FitControl.MAXMENISCUS = 5.95f;
  FitControl.CurrentRmsd = 0.0049f;
  BeginFitOutcome();
  GetParam().set();
  CheckDiscreteFitOutcome();
  const std::string expected = GetParam().warning;
  if (expected.empty()) {
    EXPECT_TRUE(FitOutcome.Warnings.empty()) << FitOutcomeNote();
    EXPECT_EQ(FitOutcomeNote(), "");
    return;
  }
  ASSERT_EQ(FitOutcome.Warnings.size(), 1u) << FitOutcomeNote();
  EXPECT_NE(FitOutcome.Warnings[0].find(expected), std::string::npos) << FitOutcome.Warnings[0];
  EXPECT_NE(FitOutcomeNote().find(expected), std::string::npos);
  EXPECT_EQ(FitOutcome.Impossible, GetParam().impossible);
  EXPECT_EQ(FitOutcomeNote().find("PHYSICALLY IMPOSSIBLE END") != std::string::npos,
            GetParam().impossible);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, DiscreteEndTest,
    ::testing::Values(
        EndCase{"Inside", [] {}, "", false},
        EndCase{"MeniscusAtItsUpperLimit", [] { ModelParameters.Meniscus = 5.95f; },
                "meniscus at its upper limit 5.9500", false},
        // Held there by the fits' unpacking, a value within a micrometre of
        // a limit is at it; two micrometres inside it is free.
        EndCase{"MeniscusWithinAMicrometreOfItsLimit",
                [] { ModelParameters.Meniscus = 5.95f - 5e-5f; },
                "meniscus at its upper limit 5.9500", false},
        EndCase{"MeniscusTwoMicrometresInside", [] { ModelParameters.Meniscus = 5.95f - 2e-4f; },
                "", false},
        EndCase{"FixedMeniscusAtALimitIsNoNews",
                [] {
                  ModelParameters.Meniscus = 5.85f;
                  ModelParameters.MeniscusFitted = 0;
                },
                "", false},
        EndCase{"FloatingFarBeyondTheCell", [] { ModelParameters.SedCoefficient[2] = -17906.0f; },
                "species 2: s = -17906 S would have crossed the cell before the first scan", true},
        EndCase{"MassAtZero", [] { ModelParameters.MassOrD[2] = 0.0f; },
                "species 2: M = 0 is not possible", true},
        // 28 kDa at 7.7 S: the sphere of that mass sediments at about 3 S.
        EndCase{"FasterThanTheSphereOfItsMass",
                [] {
                  ModelParameters.SedCoefficient[1] = 7.7f;
                  ModelParameters.MassOrD[1] = 28000.0f;
                },
                "species 1: s = 7.7 S with M = 2.8e+04 needs f/f0 = 0.", true},
        EndCase{"FixedPairsAreTheUsers",
                [] {
                  ModelParameters.SedCoefficient[1] = 7.7f;
                  ModelParameters.MassOrD[1] = 28000.0f;
                  ModelParameters.MassOrDFitted[1] = 0;
                },
                "", false},
        EndCase{"FractionsAboveTheWholeLoading",
                [] {
                  ModelParameters.Concentration = {0.0f, 0.9f, 1.82f, 0.0f, 0.0f};
                  ModelParameters.ConcentrationFitted = {0, 1, 1, 0, 0};
                },
                "loading fractions of the species after the first add to 1.82", true},
        // A hundredth beyond the whole loading is no rounding of it.
        EndCase{"FractionsJustAboveTheWholeLoading",
                [] {
                  ModelParameters.Concentration = {0.0f, 0.9f, 1.01f, 0.0f, 0.0f};
                  ModelParameters.ConcentrationFitted = {0, 1, 1, 0, 0};
                },
                "loading fractions of the species after the first add to 1.01", true},
        // Fractions that fill the loading leave the first species none.
        EndCase{"FractionsThatFillTheLoading",
                [] {
                  ModelParameters.Concentration = {0.0f, 0.9f, 1.0f, 0.0f, 0.0f};
                  ModelParameters.ConcentrationFitted = {0, 1, 1, 0, 0};
                },
                "species 1 ends at zero loading: the fit took it out of the model, and its s "
                "and M are not determined by the data",
                false},
        // A species without loading is a sample without it: possible, but
        // its s and M are no result.
        EndCase{"SecondSpeciesWithoutLoading",
                [] {
                  ModelParameters.Concentration = {0.0f, 0.9f, 0.0f, 0.0f, 0.0f};
                  ModelParameters.ConcentrationFitted = {0, 1, 1, 0, 0};
                },
                "species 2 ends at zero loading", false},
        EndCase{"SecondSpeciesBelowZeroLoading",
                [] {
                  ModelParameters.Concentration = {0.0f, 0.9f, -0.02f, 0.0f, 0.0f};
                  ModelParameters.ConcentrationFitted = {0, 1, 1, 0, 0};
                },
                "species 2 ends at a negative loading (-0.018)", false},
        EndCase{"HeldSpeciesWithoutLoadingIsTheUsers",
                [] {
                  ModelParameters.Concentration[2] = 0.0f;
                  ModelParameters.MassOrDFitted[2] = 0;
                },
                "", false},
        // Equilibrium scans have no time course: s is no part of their
        // model, a mass still is.
        EndCase{"EquilibriumDataIgnoreS",
                [] {
                  ScanDataSet.EquilibriumDataMode = true;
                  ModelParameters.SedCoefficient[2] = -17906.0f;
                  ModelParameters.SedCoefficient[1] = 7.7f;
                },
                "", false},
        EndCase{"EquilibriumMassAtZero",
                [] {
                  ScanDataSet.EquilibriumDataMode = true;
                  ModelParameters.MassOrD[1] = -40.0f;
                },
                "species 1: M = -40 is not possible", true},
        EndCase{"RmsdFarAboveTheNoise", [] { FitControl.CurrentRmsd = 0.0125f; },
                "times the noise of the data", false}),
    [](const ::testing::TestParamInfo<EndCase>& p) { return std::string(p.param.name); });

TEST_F(FitOutcomeChecksTest, NoteNamesTheEndBeforeTheWarnings) {
  EXPECT_EQ(FitOutcomeNote(), "") << "no fit ran";
  BeginFitOutcome();
  EXPECT_EQ(FitOutcomeNote(), "");
  NoteFitNotConverged("the rmsd was still falling after 4 restarts");
  AddFitWarning("meniscus at its lower limit 5.8800");
  AddFitWarning("meniscus at its lower limit 5.8800");
  EXPECT_EQ(FitOutcomeNote(),
            "NOT CONVERGED (the rmsd was still falling after 4 restarts); meniscus at its lower "
            "limit 5.8800");
  BeginFitOutcome();
  NoteFitInterrupted();
  EXPECT_EQ(FitOutcomeNote(), "INTERRUPTED");
}

}  // namespace
