#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "equilibrium/EqBuoyantMass.h"
#include "equilibrium/EquilibriumScans.h"
#include "models/FitOutcomeChecks.h"
#include "models/ParameterPacking.h"
#include "numerics/RandomNumbers.h"
#include "state/ParameterVector.h"

// Inside the helpers' namespace, so that their names are found without
// opening them to the files compiled after this one.
namespace eqtest {

namespace {

class EqBuoyantMass : public ModelsTest {
 protected:
  void SetUp() override {
    ModelsTest::SetUp();
    EqBuoyantState = EqBuoyantStateRecord{};
    ModelSelection.Kind = ModelKind::BuoyantMassEquilibrium;
    FitControl.MassInsteadOfD = true;
  }
  void TearDown() override {
    EqBuoyantState = EqBuoyantStateRecord{};
    ModelsTest::TearDown();
  }
  // Scans at two speeds plus a different offset per scan and a ripple
  // common to all scans (time-invariant noise).
  void LoadNoisyRun(double M) {
    LoadRun({.rpms = {12000, 18000, 24000}, .species = {{M, 0.6}}, .noise = 0.003});
    auto& d = ScanDataSet;
    for (int i = 1; i <= d.NFILES; ++i)
      for (int k = 1; k <= d.ScanPointCount[i]; ++k)
        d.ScanSignal[i][k] += 0.02f * i + 0.01f * std::sin(300.0f * d.ScanRadius[i][k]);
    SetupCommonRadialGrid();
  }
  void SetMass(float M, bool fitted) {
    ModelParameters.MassOrD[1] = M;
    ModelParameters.MassOrDFitted[1] = fitted ? 1 : 0;
    PackParameterVector();
    ParameterFitted[1] = fitted ? 1 : 0;
  }
};

TEST_F(EqBuoyantMass, FitRecoversTheBuoyantMassAtEverySpeedTogether) {
  LoadNoisyRun(60000);
  SetMass(45000, true);
  FitEqBuoyantMass(nullptr);
  const double Mb = 60000 * (1 - kVbarRho);
  EXPECT_NEAR(EqBuoyantMassOf(20.0f), Mb, 0.01 * Mb);
  // The rmsd is the noise's, the ripple and the offsets being absorbed.
  EXPECT_LT(EqBuoyantState.StoredRmsd, 0.0045);
  // The model carries the offsets: scan 3's lies above scan 1's by 0.04.
  const auto& g = CommonRadialGrid;
  EXPECT_GT(g.RINoise[3] - g.RINoise[1], 0.0);
  const int k = ScanDataSet.ScanPointCount[2] / 2;
  EXPECT_NEAR(ScanDataSet.ScanModel[2][k], ScanDataSet.ScanSignal[2][k], 0.015);
}

TEST_F(EqBuoyantMass, RunAloneComputesTheModelWithoutFitting) {
  LoadNoisyRun(60000);
  SetMass(60000, false);
  FitEqBuoyantMass(nullptr);  // slot 1 not fitted: one evaluation
  EXPECT_FLOAT_EQ(ModelParameters.MassOrD[1], 60000.0f);
  const double atTruth = EqBuoyantState.StoredRmsd;
  EXPECT_LT(atTruth, 0.0045);
  SetMass(30000, false);
  ASSERT_TRUE(RunEqBuoyantMass(nullptr));
  EXPECT_GT(EqBuoyantState.StoredRmsd, 2 * atTruth);
}

TEST_F(EqBuoyantMass, SAndDGiveTheBuoyantMassInTheUnitsTheSpeciesHold) {
  FitControl.MassInsteadOfD = false;
  ModelParameters.SedCoefficient[1] = 4.0f;  // S
  ModelParameters.MassOrD[1] = 6.0f;         // 1e-7 cm^2/s
  // Svedberg: Mb = s R T / D with s in seconds and D in cm^2/s.
  const double want = 4e-13 * 8.31451e7 * 293.15 / 6e-7;
  EXPECT_NEAR(EqBuoyantMassOf(20.0f), want, 1e-6 * want);
  ModelParameters.MassOrD[1] = 0.0f;
  EXPECT_EQ(EqBuoyantMassOf(20.0f), 0.0);
}

TEST_F(EqBuoyantMass, ExponentialsStayFiniteAtLargeMassesAndSpeeds) {
  EXPECT_DOUBLE_EQ(EqExponential(7.0, 0.0, 60000, 20, 6.5), 1.0);
  EXPECT_DOUBLE_EQ(EqExponential(6.5, 1e5, 60000, 20, 6.5), 1.0);
  LoadRun({.rpms = {60000}, .species = {{2000, 0.6}}});
  SetMass(5e7f, false);  // exponent spans thousands over the column
  ASSERT_TRUE(RunEqBuoyantMass(nullptr));
  EXPECT_TRUE(std::isfinite(EqBuoyantState.StoredRmsd));
  for (int k = 1; k <= ScanDataSet.ScanPointCount[1]; ++k)
    ASSERT_TRUE(std::isfinite(ScanDataSet.ScanModel[1][k])) << k;
}

TEST_F(EqBuoyantMass, ZeroBuoyantMassLeavesOnlyNoiseAndOffsets) {
  LoadRun({.rpms = {12000, 18000}, .species = {}, .noise = 0.0, .baseline = 0.3});
  SetMass(0.0f, false);
  ASSERT_TRUE(RunEqBuoyantMass(nullptr));
  EXPECT_NEAR(EqBuoyantState.StoredRmsd, 0.0, 1e-6);
  EXPECT_NEAR(ScanDataSet.ScanModel[1][10], 0.3f, 1e-5f);
}

TEST_F(EqBuoyantMass, RefusesWithoutMeniscusAndBottom) {
  LoadRun({.rpms = {12000}, .species = {{50000, 0.5}}});
  ModelParameters.Bottom = 0.0f;
  EXPECT_FALSE(RunEqBuoyantMass(nullptr));
  EXPECT_EQ(LogLinesWith("set Meniscus and Bottom first").size(), 1u);
}

// Far below the minimum the rmsd falls by less than the simplex's own
// tolerance per step of its second vertex: a fit that stops where the
// values first agree stays near its start. From starts up to a factor of
// five off on either side (each try with a second vertex of its own) the
// fit must reach the minimum of the rmsd, found here by a scan of masses,
// and say that it converged.
TEST_F(EqBuoyantMass, ReachesTheMinimumFromAFlatFlank) {
  LoadRun({.rpms = {10000, 14000, 20000},
           .species = {{35000, 0.5}},
           .first = 6.86,
           .last = 7.165,
           .noise = 0.008});
  auto& d = ScanDataSet;
  for (int i = 1; i <= d.NFILES; ++i)
    for (int k = 1; k <= d.ScanPointCount[i]; ++k)
      d.ScanSignal[i][k] += 0.015f * i + 0.008f * std::sin(250.0f * d.ScanRadius[i][k]);
  SetupCommonRadialGrid();
  double best = 0.0, bestRmsd = HUGE_VAL;
  for (int step = 0; step <= 600; ++step) {
    const float M = 30000.0f + 20.0f * static_cast<float>(step);
    SetMass(M, false);
    ASSERT_TRUE(RunEqBuoyantMass(nullptr));
    if (EqBuoyantState.StoredRmsd < bestRmsd) best = M, bestRmsd = EqBuoyantState.StoredRmsd;
  }
  for (const float start : {7200.0f, 8000.0f, 9000.0f, 10000.0f, 12000.0f, 7200.0f, 8000.0f,
                            9000.0f, 10000.0f, 12000.0f, 175000.0f}) {
    SetMass(start, true);
    EXPECT_TRUE(FitEqBuoyantMass(nullptr));
    EXPECT_NEAR(ModelParameters.MassOrD[1], best, 0.002 * best) << "start " << start;
    EXPECT_LE(EqBuoyantState.StoredRmsd, bestRmsd * (1.0 + 1e-6)) << "start " << start;
    EXPECT_TRUE(FitOutcome.FitRan);
    EXPECT_TRUE(FitOutcome.Converged) << FitOutcomeNote();
  }
}

// Scans without a gradient have their minimum at no mass at all: the fit
// follows the rmsd down toward 0 and says that it found no minimum.
TEST_F(EqBuoyantMass, SaysWhenTheRmsdStillFalls) {
  LoadRun({.rpms = {10000, 20000}, .species = {}, .noise = 0.004, .baseline = 0.4});
  SetMass(20000, true);
  EXPECT_TRUE(FitEqBuoyantMass(nullptr));
  EXPECT_LT(ModelParameters.MassOrD[1], 200.0f);
  EXPECT_FALSE(FitOutcome.Converged);
  EXPECT_NE(FitOutcomeNote().find("NOT CONVERGED (the rmsd still falls at M = "), std::string::npos)
      << FitOutcomeNote();
}

// One buoyant mass cannot describe a mixture of a monomer and a large
// aggregate: the fit ends at its minimum, and its end says that the rmsd
// lies far above the noise the scans show.
TEST_F(EqBuoyantMass, EndTellsAMisfitAgainstTheNoise) {
  LoadRun({.rpms = {8000, 12000, 16000}, .species = {{20000, 0.4}, {400000, 0.2}}, .noise = 0.002});
  SetMass(60000, true);
  EXPECT_TRUE(FitEqBuoyantMass(nullptr));
  EXPECT_TRUE(FitOutcome.Converged) << FitOutcomeNote();
  EXPECT_NE(FitOutcomeNote().find("times the noise of the data"), std::string::npos)
      << FitOutcomeNote() << " rmsd " << EqBuoyantState.StoredRmsd;
  EXPECT_FALSE(FitOutcome.Impossible);
}

// The fit's one floated value is judged at its end as every fit's is.
// Scans at low speeds whose exponentials are all but straight in r^2 fix
// little more than the product of mass and amplitude, each scan's
// amplitude following the mass: the line search confirms a minimum at less
// than half the true mass, which the data cannot tell from the truth (its
// chi-square lies within one noise variance of the end's), and the end
// says that the mass is no result. Scans at speeds that curve the
// exponentials fix the mass: chi-square at twice it rises by hundreds of
// noise variances, and nothing is said.
TEST_F(EqBuoyantMass, EndSaysWhetherTheDataDetermineTheMass) {
  struct Case {
    const char* what;
    eqtest::Run run;
    bool open;
  };
  const Case cases[] = {
      {"straight exponentials",
       {.rpms = {5000, 7000, 9000}, .species = {{6000, 0.5}}, .noise = 0.001},
       true},
      {"curved exponentials",
       {.rpms = {12000, 18000, 24000}, .species = {{60000, 0.6}}, .noise = 0.003},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoadRun(c.run);
    const float truth = static_cast<float>(c.run.species[0].M);
    SetMass(truth, true);
    SeedClockRandomGenerators(1);
    ASSERT_TRUE(FitEqBuoyantMass(nullptr));
    const float end = ModelParameters.MassOrD[1];
    const std::string note = FitOutcomeNote();
    EXPECT_TRUE(FitOutcome.Converged) << note;
    EXPECT_EQ(
        note.find("M1 is not determined by the data: its standard error") != std::string::npos,
        c.open)
        << note << " M " << end;
    // Chi-square at a mass, in noise variances of the end's rmsd.
    const EqBuoyantStateRecord& s = EqBuoyantState;
    const double points = static_cast<double>(s.Last - s.First + 1) * s.Scans;
    const double variance = s.StoredRmsd * s.StoredRmsd;
    const auto chiSquare = [&](float M) {
      SetMass(M, false);
      EXPECT_TRUE(RunEqBuoyantMass(nullptr));
      return s.StoredRmsd * s.StoredRmsd * points / variance;
    };
    const double atEnd = chiSquare(end);
    if (c.open) {
      EXPECT_LT(end, 0.5f * truth);
      EXPECT_LT(chiSquare(truth) - atEnd, 1.0);
    } else {
      EXPECT_GT(chiSquare(2.0f * end) - atEnd, 100.0);
    }
  }
}

// Scans all at one speed give every scan the same exponential, and at some
// masses the non-negative solve of their amplitudes fails: those points of
// the search (most of them in the line search that checks the simplex's
// end) are failed ones of the fit, and the note says how many, once.
TEST_F(EqBuoyantMass, PointsWithoutAModelAreCountedInTheNote) {
  LoadRun({.rpms = {12000, 12000, 12000, 12000}, .species = {{60000, 0.6}}, .noise = 0.003});
  SetMass(3e6f, true);
  SeedClockRandomGenerators(1);
  ASSERT_TRUE(FitEqBuoyantMass(nullptr));
  EXPECT_GT(FitOutcome.FailedEvaluations, 1);
  const std::string note = FitOutcomeNote();
  const std::string said =
      FailedEvaluationsWarning(FitOutcome.FailedEvaluations, "no model could be computed there");
  EXPECT_NE(note.find(said), std::string::npos) << note;
  EXPECT_EQ(note.find("failed (first: "), note.rfind("failed (first: ")) << note;
}

}  // namespace

}  // namespace eqtest
