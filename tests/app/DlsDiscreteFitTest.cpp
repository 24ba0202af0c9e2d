// Discrete fits of light-scattering data, with the program's decay kernel
// installed, against field autocorrelations written here from their
// physics: Stokes-Einstein for the diffusion of a sphere in water.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "app/HookedContiRunFixture.h"
#include "app/batch/BatchRun.h"
#include "data/CommonRadialGrid.h"
#include "distributions/ContiFit.h"
#include "models/CumulantStart.h"
#include "models/DlsDecayMeasures.h"
#include "models/DlsFitEndChecks.h"
#include "models/FitDriver.h"
#include "models/FitOutcomeChecks.h"
#include "models/SimulationRoads.h"
#include "numerics/RandomNumbers.h"
#include "state/FitControl.h"

namespace {

class DlsDiscreteFitTest : public HookedContiRunTest {
 protected:
  void SetUp() override {
    HookedContiRunTest::SetUp();
    LoadDlsMeasurements({0.0});
    FitControl.SaveBestParameters = false;
    // The light-scattering commands fit D, not M and s.
    FitControl.MassInsteadOfD = false;
  }
  void TearDown() override {
    ContiFitState = ContiFitStateRecord{};
    FitDriverSettings = FitDriverSettingsRecord{};
    FitControl.MassInsteadOfD = FitControlRecord{}.MassInsteadOfD;
    HookedContiRunTest::TearDown();
  }

  // q^2 in cm^-2 at 90 degrees, 632.8 nm, refractive index 1.333 (the
  // fixture's measurement).
  static double QSquared() {
    const double pi = 3.14159265358979;
    const double q = 4.0 * pi * 1.333 * std::sin(pi / 4.0) / 632.8e-7;
    return q * q;
  }

  // D (cm^2/s) of a sphere of radius r (m) in water at the fixture's 20 C.
  static double StokesEinsteinD(double r) {
    const double kB = 1.380649e-23, T = 293.15, eta = 1.002e-3, pi = 3.14159265358979;
    return kB * T / (6.0 * pi * eta * r) * 1e4;
  }

  // The data: amplitude times the mean of exp(-D q^2 tau) over the given D
  // values (cm^2/s), with seeded noise of 1e-3.
  static void FieldAutocorrelation(std::initializer_list<double> Ds, double amplitude) {
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0.0, 1e-3);
    auto& d = ScanDataSet;
    for (int k = 1; k <= d.ScanPointCount[1]; ++k) {
      const double tau = std::pow(10.0, static_cast<double>(d.ScanRadius[1][k]));
      double g = 0.0;
      for (double D : Ds) g += std::exp(-D * QSquared() * tau) / static_cast<double>(Ds.size());
      d.ScanSignal[1][k] = static_cast<float>(amplitude * g + noise(random));
      d.ScanModel[1][k] = 0.0f;
    }
  }

  // amplitude exp(-D q^2 tau) (1 + mu2 (q^2 tau)^2 / 2): the mean of the
  // decays over a distribution of D of mean D and variance mu2, to second
  // order; seeded noise of 1e-3.
  static void CumulantExpansion(double D, double mu2, double amplitude) {
    std::mt19937 random(11);
    std::normal_distribution<double> noise(0.0, 1e-3);
    auto& d = ScanDataSet;
    for (int k = 1; k <= d.ScanPointCount[1]; ++k) {
      const double qt = QSquared() * std::pow(10.0, static_cast<double>(d.ScanRadius[1][k]));
      const double g = std::exp(-D * qt) * (1.0 + 0.5 * mu2 * qt * qt);
      d.ScanSignal[1][k] = static_cast<float>(amplitude * g + noise(random));
      d.ScanModel[1][k] = 0.0f;
    }
  }

  // As CumulantExpansion, with noise of the given size from the given seed
  // and a baseline that drifts by drift over the lags, linearly in log lag.
  static void DriftingCumulantExpansion(double D, double mu2, double amplitude, double noiseSize,
                                        double drift, unsigned seed) {
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, noiseSize);
    auto& d = ScanDataSet;
    const int n = d.ScanPointCount[1];
    for (int k = 1; k <= n; ++k) {
      const double qt = QSquared() * std::pow(10.0, static_cast<double>(d.ScanRadius[1][k]));
      const double g = std::exp(-D * qt) * (1.0 + 0.5 * mu2 * qt * qt);
      const double baseline = drift * (k - 1) / (n - 1);
      d.ScanSignal[1][k] = static_cast<float>(amplitude * g + baseline + noise(random));
      d.ScanModel[1][k] = 0.0f;
    }
  }

  // One switched-on species of the given kind whose slot 5 (D, radius or
  // mean D) starts at start, with its amplitude fitted.
  static void OneSpecies(ModelKind kind, float start) {
    ModelSelection.Kind = kind;
    ModelParametersRecord& mp = ModelParameters;
    mp.ComponentOn = {0, 1, 0, 0, 0};
    mp.Concentration = {0, 1.0f, 0, 0, 0};
    mp.ConcentrationFitted = {0, 1, 0, 0, 0};
    mp.MassOrD = {0, start, 0, 0, 0};
    mp.MassOrDFitted = {0, 1, 0, 0, 0};
    PackParameterVector();
  }

  static bool Fit(OptimizerChoice optimizer) {
    FitDriverSettings.OptimizerKind = optimizer;
    return FitDriver(nullptr);
  }
};

// A Stokes radius slot is in nm: data of 60 nm spheres, fitted from 100 nm,
// end at 60 nm and fit to the noise, with either optimiser.
TEST_F(DlsDiscreteFitTest, StokesRadiusFitFindsTheSpheres) {
  for (OptimizerChoice optimizer :
       {OptimizerChoice::LevenbergMarquardt, OptimizerChoice::Simplex}) {
    FieldAutocorrelation({StokesEinsteinD(60e-9)}, 0.8);
    OneSpecies(ModelKind::DiscreteStokesRadii, 100.0f);
    SeedClockRandomGenerators(3);
    ASSERT_TRUE(Fit(optimizer));
    EXPECT_NEAR(ModelParameters.MassOrD[1], 60.0f, 0.6f);
    EXPECT_NEAR(ModelParameters.Concentration[1], 0.8f, 0.01f);
    EXPECT_LT(FitControl.CurrentRmsd, 1.3e-3f);
  }
}

// Data written from the cumulant expansion of a narrow distribution of D
// with a known mean and variance: Levenberg-Marquardt started as the window
// starts a cumulant analysis (mean D at the default 5e-7 cm^2/s, mu2 at 0)
// must find the variance, like the simplex does.
TEST_F(DlsDiscreteFitTest, CumulantFitFindsTheSecondCumulant) {
  const double meanD = StokesEinsteinD(60e-9);
  const double mu2 = 0.065 * meanD * meanD;
  for (OptimizerChoice optimizer :
       {OptimizerChoice::LevenbergMarquardt, OptimizerChoice::Simplex}) {
    SCOPED_TRACE(optimizer == OptimizerChoice::Simplex ? "simplex" : "Levenberg-Marquardt");
    CumulantExpansion(meanD, mu2, 0.8);
    OneSpecies(ModelKind::CumulantAnalysis, 5.0f);
    ModelParametersRecord& mp = ModelParameters;
    mp.MassOrDFitted[2] = 1;
    mp.BaselineFitted = 1;
    PackParameterVector();
    SeedClockRandomGenerators(3);
    ASSERT_TRUE(Fit(optimizer));
    EXPECT_NEAR(mp.MassOrD[1] * 1e-7, meanD, 0.005 * meanD);
    const double found = mp.MassOrD[2] * 1e-14;
    EXPECT_NEAR(found / (meanD * meanD), 0.065, 0.006);
    EXPECT_LT(FitControl.CurrentRmsd, 1.3e-3f);
  }
}

// Two sizes, 30 and 200 nm, in equal amounts, fitted by the simplex from D
// 5 and 1 (1e-7 cm^2/s). With this seed a vertex crossed D = 0 on the way;
// held there the rmsd no longer changed with D, and the fit ended with the
// first species at D = 0 (rmsd 27 times the noise). It now ends at both
// sizes.
TEST_F(DlsDiscreteFitTest, SimplexCrossingZeroDiffusionFindsBothSizes) {
  const double small = StokesEinsteinD(30e-9), large = StokesEinsteinD(200e-9);
  FieldAutocorrelation({small, large}, 0.8);
  OneSpecies(ModelKind::NonInteractingSpecies, 5.0f);
  ModelParametersRecord& mp = ModelParameters;
  mp.ComponentOn[2] = 1;
  mp.MassOrD[2] = 1.0f;
  mp.MassOrDFitted[2] = 1;
  mp.Concentration[2] = 0.5f;
  mp.ConcentrationFitted[2] = 1;
  PackParameterVector();
  SeedClockRandomGenerators(1);
  ASSERT_TRUE(Fit(OptimizerChoice::Simplex));
  const double D1 = mp.MassOrD[1] * 1e-7, D2 = mp.MassOrD[2] * 1e-7;
  EXPECT_NEAR(std::max(D1, D2), small, 0.02 * small);
  EXPECT_NEAR(std::min(D1, D2), large, 0.02 * large);
  EXPECT_LT(FitControl.CurrentRmsd, 1.3e-3f);
}

// A sample of many sizes: amplitude times the intensity-weighted mean of
// exp(-D q^2 tau) over a log-normal distribution of D about median (cm^2/s)
// of the given width (of ln D), seeded noise of 1e-3. Its first two
// cumulants, the mean D and the variance mu2 of D, are exact sums over the
// distribution written: the truth the fits are held to.
struct KnownCumulants {
  double meanD = 0.0, mu2 = 0.0;
};
KnownCumulants LogNormalSample(double median, double width, double amplitude, double qSquared) {
  std::vector<std::pair<double, double>> weightAndD;
  double total = 0.0;
  for (int i = -40; i <= 40; ++i) {
    const double z = i / 10.0;
    const double w = std::exp(-0.5 * z * z);
    weightAndD.emplace_back(w, median * std::exp(width * z));
    total += w;
  }
  KnownCumulants known;
  for (const auto& [w, D] : weightAndD) known.meanD += w / total * D;
  for (const auto& [w, D] : weightAndD)
    known.mu2 += w / total * (D - known.meanD) * (D - known.meanD);
  std::mt19937 random(13);
  std::normal_distribution<double> noise(0.0, 1e-3);
  auto& d = ScanDataSet;
  for (int k = 1; k <= d.ScanPointCount[1]; ++k) {
    const double x = qSquared * std::pow(10.0, static_cast<double>(d.ScanRadius[1][k]));
    double g = 0.0;
    for (const auto& [w, D] : weightAndD) g += w / total * std::exp(-D * x);
    d.ScanSignal[1][k] = static_cast<float>(amplitude * g + noise(random));
    d.ScanModel[1][k] = 0.0f;
  }
  return known;
}

// Spheres of one D that drift as well as diffuse (a sample settling or
// stirred by convection): amplitude exp(-D q^2 tau) exp(-(q v tau)^2 / 2),
// with (q v)^2 = drift (D q^2)^2, seeded noise of 1e-3. Their distribution
// of D has no width; the drift takes the decay down faster than any sum of
// diffusing decays once q v tau nears 1, after the initial decay.
KnownCumulants DriftingSpheres(double D, double drift, double amplitude, double qSquared) {
  std::mt19937 random(17);
  std::normal_distribution<double> noise(0.0, 1e-3);
  auto& d = ScanDataSet;
  for (int k = 1; k <= d.ScanPointCount[1]; ++k) {
    const double x = D * qSquared * std::pow(10.0, static_cast<double>(d.ScanRadius[1][k]));
    d.ScanSignal[1][k] =
        static_cast<float>(amplitude * std::exp(-x - 0.5 * drift * x * x) + noise(random));
    d.ScanModel[1][k] = 0.0f;
  }
  return KnownCumulants{D, 0.0};
}

// The verdicts of cumulant fits on correlation functions of known D and
// mu2, by either optimiser. Fitted beyond the initial decay, drifting
// spheres end at a mu2 below 0 and the expansion of a very broad sample
// rises again: each is an impossible end whose words name the initial
// decay, and the fit over the range they name ends within 10 % of the
// true D without such a word. A broad sample fitted over its initial decay
// ends at a mu2 above 0, with no word. Three values floated on two lags
// are said to be undetermined by every optimiser (Levenberg-Marquardt,
// its exact fit leaving no curvature, ended a plain "converged").
TEST_F(DlsDiscreteFitTest, CumulantVerdictsOnKnownSamples) {
  auto& d = ScanDataSet;
  const float allLags = d.FitRightLim;
  const auto fitTo = [&](float rightLimit, OptimizerChoice optimizer, bool mu2Floated = true) {
    d.FitRightLim = rightLimit;
    SetLastFitIndex();
    OneSpecies(ModelKind::CumulantAnalysis, 5.0f);
    ModelParameters.MassOrDFitted[2] = mu2Floated ? 1 : 0;
    ModelParameters.BaselineFitted = 1;
    PackParameterVector();
    SeedClockRandomGenerators(3);
    EXPECT_TRUE(Fit(optimizer));
    return FitOutcomeNote();
  };
  const auto endD = [] { return ModelParameters.MassOrD[1] * 1e-7; };
  const auto endSpread = [] {
    const double D = ModelParameters.MassOrD[1] * 1e-7;
    return ModelParameters.MassOrD[2] * 1e-14 / (D * D);
  };
  for (const OptimizerChoice optimizer :
       {OptimizerChoice::LevenbergMarquardt, OptimizerChoice::Simplex}) {
    SCOPED_TRACE(optimizer == OptimizerChoice::Simplex ? "simplex" : "Levenberg-Marquardt");
    {
      SCOPED_TRACE("drifting spheres over all lags, then over the range named");
      const KnownCumulants known = DriftingSpheres(StokesEinsteinD(50e-9), 0.02, 0.9, QSquared());
      std::string note = fitTo(allLags, optimizer);
      std::printf("[ verdict ] drifting, all lags: D/truth %.3f mu2/D^2 %.4f\n",
                  endD() / known.meanD, endSpread());
      EXPECT_NE(note.find("PHYSICALLY IMPOSSIBLE END"), std::string::npos) << note;
      EXPECT_NE(note.find("mu2 = -"), std::string::npos) << note;
      EXPECT_NE(note.find("ends below 0 by more than its standard error"), std::string::npos)
          << note;
      const std::size_t at = note.find("right fit limit ");
      ASSERT_NE(at, std::string::npos) << note;
      note = fitTo(std::stof(note.substr(at + 16)), optimizer);
      std::printf("[ verdict ] drifting, initial decay: D/truth %.3f mu2/D^2 %.4f\n",
                  endD() / known.meanD, endSpread());
      EXPECT_EQ(note.find("mu2 = "), std::string::npos) << note;
      EXPECT_NEAR(endD(), known.meanD, 0.1 * known.meanD);
    }
    {
      SCOPED_TRACE("a broad sample over its initial decay");
      const KnownCumulants known = LogNormalSample(StokesEinsteinD(50e-9), 0.4, 0.9, QSquared());
      d.FitRightLim = allLags;
      SetLastFitIndex();
      const InitialDecay decay = InitialDecayOf(1);
      ASSERT_TRUE(decay.found);
      const std::string note = fitTo(d.ScanRadius[1][decay.last], optimizer);
      EXPECT_EQ(note.find("mu2 = "), std::string::npos) << note;
      EXPECT_NEAR(endD(), known.meanD, 0.1 * known.meanD);
      EXPECT_GT(endSpread(), 0.0);
    }
    {
      SCOPED_TRACE("an expansion that rises again, over all lags");
      const double meanD = StokesEinsteinD(30e-9);
      CumulantExpansion(meanD, 4.0 * meanD * meanD, 0.9);
      const std::string note = fitTo(allLags, optimizer);
      EXPECT_NE(note.find("lies beyond what the expansion allows"), std::string::npos) << note;
      EXPECT_NE(note.find("right fit limit "), std::string::npos) << note;
    }
    {
      SCOPED_TRACE("the solvent alone on two lags, three values floated");
      std::mt19937 random(3);
      std::normal_distribution<double> noise(0.0, 2e-3);
      for (int k = 1; k <= d.ScanPointCount[1]; ++k)
        d.ScanSignal[1][k] = static_cast<float>(0.002 + noise(random));
      const std::string note =
          fitTo(0.5f * (d.ScanRadius[1][2] + d.ScanRadius[1][3]), optimizer, false);
      ASSERT_EQ(d.ScanLastFitIndex[1] - d.ScanFirstFitIndex[1] + 1, 2);
      EXPECT_NE(note.find("3 floated values on 2 fitted points: the data do not determine them"),
                std::string::npos)
          << note;
    }
  }
  d.FitRightLim = allLags;
  SetLastFitIndex();
}

// A table of cumulant fits of correlation functions made from a known mean
// D and mu2, with noise and a slowly drifting baseline, each fitted from the
// dialog's start and from starts a hundred times off, with the simplex's
// spreads drawn from several seeds and by either optimiser: every fit ends
// at the same mean D and mu2, within the noise of the truth. The fit
// started wherever the dialog left its values and drew its first simplex at
// random, and over all lags the model has more than one minimum: the same
// fit ended at one mean D on most runs and at a quarter of it on others.
struct CumulantTruth {
  const char* name;
  double radius;           // m, of the mean D by Stokes-Einstein
  double spread;           // mu2 / D^2
  double noise;            // of each point
  double drift;            // of the baseline over the lags
  double tolerance;        // of mean D, relative
  double spreadTolerance;  // of mu2 / D^2
};

class CumulantStartTable : public DlsDiscreteFitTest,
                           public ::testing::WithParamInterface<CumulantTruth> {};

TEST_P(CumulantStartTable, EveryStartEndsAtTheSameMinimumNearTheTruth) {
  const CumulantTruth& c = GetParam();
  const double meanD = StokesEinsteinD(c.radius);
  DriftingCumulantExpansion(meanD, c.spread * meanD * meanD, 0.9, c.noise, c.drift, 5);
  std::vector<std::pair<double, double>> ends;
  const float dialog = 5.0f, truth = static_cast<float>(meanD * 1e7);
  for (const OptimizerChoice optimizer :
       {OptimizerChoice::Simplex, OptimizerChoice::LevenbergMarquardt})
    for (const float start : {dialog, 100.0f * truth, 0.01f * truth})
      for (const unsigned seed : {1u, 2u}) {
        SCOPED_TRACE(std::string(optimizer == OptimizerChoice::Simplex ? "simplex" : "LM") +
                     " from " + std::to_string(start) + " seed " + std::to_string(seed));
        OneSpecies(ModelKind::CumulantAnalysis, start);
        ModelParametersRecord& mp = ModelParameters;
        mp.MassOrDFitted[2] = 1;
        mp.MassOrD[2] = seed == 1 ? 0.0f : 0.5f * start * start;
        mp.BaselineFitted = 1;
        PackParameterVector();
        SeedClockRandomGenerators(seed);
        ASSERT_TRUE(Fit(optimizer));
        EXPECT_EQ(FitOutcomeNote().find("NOT CONVERGED"), std::string::npos) << FitOutcomeNote();
        ends.emplace_back(mp.MassOrD[1] * 1e-7, mp.MassOrD[2] * 1e-14);
      }
  for (const auto& [D, mu2] : ends) {
    EXPECT_NEAR(D, ends.front().first, 2e-3 * meanD);
    EXPECT_NEAR(mu2 / (meanD * meanD), ends.front().second / (meanD * meanD), 2e-3);
  }
  const auto [D, mu2] = ends.front();
  std::printf("[ cumulant ] %s: truth D %.5g mu2/D^2 %.4f; end D %.5g mu2/D^2 %.4f\n", c.name,
              meanD, c.spread, D, mu2 / (meanD * meanD));
  EXPECT_NEAR(D, meanD, c.tolerance * meanD);
  EXPECT_NEAR(mu2 / (meanD * meanD), c.spread, c.spreadTolerance);
}

INSTANTIATE_TEST_SUITE_P(
    KnownMeanAndSpread, CumulantStartTable,
    ::testing::Values(CumulantTruth{"narrow5nm", 5e-9, 0.05, 1e-3, 0.0, 0.01, 0.01},
                      CumulantTruth{"broad5nmDrifting", 5e-9, 0.2, 1e-3, 2e-3, 0.02, 0.03},
                      CumulantTruth{"slow100nmDrifting", 100e-9, 0.1, 2e-3, 1e-3, 0.02, 0.03},
                      CumulantTruth{"monodisperse2nm", 2e-9, 0.0, 5e-4, 0.0, 0.01, 0.01},
                      // Broad enough that the expansion rises again after its
                      // first decay: the model then has a second minimum, which
                      // starts at mu2 = 0 reached, a quarter to an eighth of
                      // the mean D.
                      CumulantTruth{"humped5nm", 5e-9, 2.0, 1e-3, 0.0, 0.01, 0.05},
                      CumulantTruth{"humped30nmDrifting", 30e-9, 4.0, 1e-3, 1e-3, 0.01, 0.1}),
    [](const ::testing::TestParamInfo<CumulantTruth>& row) { return row.param.name; });

// The window draws a fit's first simplex from the clock-seeded generator;
// a batch run seeds it (BatchRandomSeed). On data whose cumulant fit has a
// second minimum, fits from the dialog's start through either road end at
// the same mean D and mu2: the start is the data's, not the draw's.
TEST_F(DlsDiscreteFitTest, WindowAndBatchRoadsEndAtTheSameCumulants) {
  const double meanD = StokesEinsteinD(5e-9);
  DriftingCumulantExpansion(meanD, 2.0 * meanD * meanD, 0.9, 1e-3, 0.0, 5);
  std::vector<std::pair<double, double>> ends;
  // Seeds standing for the window's clock, then the batch's own.
  for (const std::uint32_t seed : {3u, 17u, 29u, 1234567u, 987654321u, BatchRandomSeed}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    OneSpecies(ModelKind::CumulantAnalysis, 5.0f);
    ModelParameters.MassOrDFitted[2] = 1;
    ModelParameters.BaselineFitted = 1;
    PackParameterVector();
    SeedClockRandomGenerators(seed);
    ASSERT_TRUE(Fit(OptimizerChoice::Simplex));
    ends.emplace_back(ModelParameters.MassOrD[1] * 1e-7, ModelParameters.MassOrD[2] * 1e-14);
  }
  const auto [batchD, batchMu2] = ends.back();
  for (const auto& [D, mu2] : ends) {
    EXPECT_NEAR(D, batchD, 1e-3 * batchD);
    EXPECT_NEAR(mu2 / (batchD * batchD), batchMu2 / (batchD * batchD), 1e-3);
  }
}

// Where the starts reached another minimum, the end names it only if it lies
// elsewhere (mean D more than 2 % apart) and no more than two noise
// variances of chi-square above the end; a lower one, or one as far above
// as the data tell apart, is no word.
TEST_F(DlsDiscreteFitTest, OtherCumulantMinimumNamedOnlyWithinTheNoise) {
  FieldAutocorrelation({StokesEinsteinD(5e-9)}, 0.8);
  const double noise = DlsCorrelationNoise(), points = ScanDataSet.ScanPointCount[1];
  ASSERT_GT(noise, 0.0);
  const float endRmsd = 1.5e-3f, endD = 4.0f;
  // The rmsd that lies gain noise variances of chi-square above the end's.
  const auto above = [&](double gain) {
    return static_cast<float>(std::sqrt(endRmsd * endRmsd + gain * noise * noise / points));
  };
  struct Case {
    const char* name;
    float D;
    float rmsd;
    bool named;
  };
  const Case cases[] = {
      {"elsewhere, one variance above", 1.0f, above(1.0), true},
      {"elsewhere, as deep", 16.0f, endRmsd, true},
      {"elsewhere, three variances above", 1.0f, above(3.0), false},
      {"elsewhere, lower", 1.0f, 0.9f * endRmsd, false},
      {"elsewhere, 10 % off, as deep", 1.1f * endD, endRmsd, true},
      {"the end's own, 1 % off", 1.01f * endD, endRmsd, false},
  };
  const std::vector<float> end = {0.0f, 0.8f, endD, 0.0f};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<CumulantMinimum> others = {{{0.0f, 0.8f, c.D, 0.0f}, c.rmsd}};
    const std::string said = OtherCumulantMinimumWithinNoise(others, end, endRmsd, 2);
    if (!c.named) {
      EXPECT_EQ(said, "");
      continue;
    }
    char D[32];
    std::snprintf(D, sizeof D, "mean D = %.4g cm^2/s", c.D * 1e-7);
    EXPECT_NE(said.find(D), std::string::npos) << said;
    EXPECT_NE(said.find("the data do not choose between them"), std::string::npos) << said;
  }
}

// Two decays far apart (1e-6 and 1e-9 cm^2/s) in a weak signal, mean D
// fitted with mu2 held: the searches from the starts stop short of the one
// valley's floor, some more than 2 % of mean D apart. No such stop is
// another minimum: the fit names none that lies in its own valley (it named
// one 4-7 % from its end, within the noise, at each of these weights).
TEST_F(DlsDiscreteFitTest, AStartSearchStoppedInTheEndsOwnValleyIsNoOtherMinimum) {
  for (const double weight : {0.502, 0.6, 0.65}) {
    SCOPED_TRACE("weight " + std::to_string(weight));
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0.0, 1e-3);
    auto& d = ScanDataSet;
    for (int k = 1; k <= d.ScanPointCount[1]; ++k) {
      const double qt = QSquared() * std::pow(10.0, static_cast<double>(d.ScanRadius[1][k]));
      const double g = weight * std::exp(-1e-6 * qt) + (1.0 - weight) * std::exp(-1e-9 * qt);
      d.ScanSignal[1][k] = static_cast<float>(0.01 * g + noise(random));
      d.ScanModel[1][k] = 0.0f;
    }
    OneSpecies(ModelKind::CumulantAnalysis, 5.0f);
    ModelParameters.Concentration[1] = 0.01f;
    ModelParameters.BaselineFitted = 1;
    PackParameterVector();
    SeedClockRandomGenerators(3);
    ASSERT_TRUE(Fit(OptimizerChoice::Simplex));
    const double endD = ModelParameters.MassOrD[1] * 1e-7;
    for (const std::string& w : FitOutcome.Warnings) {
      const std::size_t at = w.find("another minimum, mean D = ");
      if (at == std::string::npos) continue;
      const double otherD = std::stod(w.substr(at + 26));
      EXPECT_GT(std::fabs(otherD - endD), 0.1 * endD) << w << " (end at " << endD << ")";
    }
  }
}

// Two decays (1e-6 and 1e-8 cm^2/s) in a weak signal (amplitude 0.01, noise
// 3e-3), fitted by the cumulant model over every lag with mu2 floated: the
// model describes neither, and it has two valleys, near 5.6e-9 and 3.1e-8
// cm^2/s, within two noise variances of chi-square of each other. With 20 %
// of the fast decay the fit ends in the slow valley, with 30 % in the other;
// whichever optimiser, the end names the valley it did not take.
TEST_F(DlsDiscreteFitTest, AFitEndingBesideAnotherMinimumWithinTheNoiseNamesIt) {
  for (const double fast : {0.2, 0.3}) {
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0.0, 3e-3);
    auto& d = ScanDataSet;
    for (int k = 1; k <= d.ScanPointCount[1]; ++k) {
      const double qt = QSquared() * std::pow(10.0, static_cast<double>(d.ScanRadius[1][k]));
      const double g = fast * std::exp(-1e-6 * qt) + (1.0 - fast) * std::exp(-1e-8 * qt);
      d.ScanSignal[1][k] = static_cast<float>(0.01 * g + noise(random));
      d.ScanModel[1][k] = 0.0f;
    }
    for (const OptimizerChoice optimizer :
         {OptimizerChoice::LevenbergMarquardt, OptimizerChoice::Simplex}) {
      SCOPED_TRACE(std::string(optimizer == OptimizerChoice::Simplex ? "simplex" : "LM") +
                   ", fast decay " + std::to_string(fast));
      OneSpecies(ModelKind::CumulantAnalysis, 5.0f);
      ModelParameters.Concentration[1] = 0.01f;
      ModelParameters.MassOrDFitted[2] = 1;
      ModelParameters.BaselineFitted = 1;
      PackParameterVector();
      SeedClockRandomGenerators(3);
      ASSERT_TRUE(Fit(optimizer));
      const double endD = ModelParameters.MassOrD[1] * 1e-7;
      std::string named;
      for (const std::string& w : FitOutcome.Warnings)
        if (w.find("another minimum, mean D = ") != std::string::npos) named = w;
      ASSERT_NE(named, "") << FitOutcomeNote();
      EXPECT_NE(
          named.find("lies within the noise of this end: the data do not choose between them"),
          std::string::npos)
          << named;
      const double otherD = std::stod(named.substr(named.find("mean D = ") + 9));
      // The two valleys, whichever the end took.
      const double slow = std::min(endD, otherD), quick = std::max(endD, otherD);
      EXPECT_NEAR(slow, 5.7e-9, 0.6e-9) << named;
      EXPECT_NEAR(quick, 3.2e-8, 0.3e-8) << named;
      EXPECT_EQ(endD == slow, fast < 0.25) << named;
    }
  }
}

// Every decay the kernel computes: one evaluation of the cumulant model.
long KernelDecays = 0;
bool (*Kernel)(double, double, double, double, double) = nullptr;
bool CountedDecay(double D, double amplitude, double mu2, double mu3, double mu4) {
  ++KernelDecays;
  return Kernel(D, amplitude, mu2, mu3, mu4);
}

// The starts of a cumulant fit are most of its cost; they search the
// decay's values alone, the amplitude and baseline solved at each point. A
// fit of one clean decay with mean D, mu2, amplitude and baseline floated
// costs at most 600 evaluations by Levenberg-Marquardt and 800 by the
// simplex, at the truth (439 and 640); searched in all four values the
// starts made it 1,196 and 1,056, and 1,004 and 866 where a search still
// stopped on entering a valley another had reached.
TEST_F(DlsDiscreteFitTest, CumulantStartsSearchTheDecayAlone) {
  FieldAutocorrelation({StokesEinsteinD(5e-9)}, 0.8);
  Kernel = SimulationRoads.DlsDecay;
  SimulationRoads.DlsDecay = &CountedDecay;
  for (const auto& [optimizer, most] :
       {std::pair{OptimizerChoice::LevenbergMarquardt, 600L}, {OptimizerChoice::Simplex, 800L}}) {
    SCOPED_TRACE(optimizer == OptimizerChoice::Simplex ? "simplex" : "Levenberg-Marquardt");
    OneSpecies(ModelKind::CumulantAnalysis, 5.0f);
    ModelParameters.MassOrDFitted[2] = 1;
    ModelParameters.BaselineFitted = 1;
    PackParameterVector();
    SeedClockRandomGenerators(3);
    KernelDecays = 0;
    ASSERT_TRUE(Fit(optimizer));
    std::printf("[ cost ] %ld evaluations\n", KernelDecays);
    EXPECT_LE(KernelDecays, most);
    EXPECT_NEAR(ModelParameters.MassOrD[1] * 1e-7, StokesEinsteinD(5e-9),
                0.01 * StokesEinsteinD(5e-9));
  }
  SimulationRoads.DlsDecay = Kernel;
}

// Correlation functions without a decay (the solvent alone: flat at its
// noise) and of zeros (a channel that measured nothing) hold no D. A fit of
// the solvent ended "converged" without a word at D up to 3.2e-3 cm^2/s;
// of zeros, "converged" at rmsd 0. Now the one says the data show no decay
// and the other is no converged fit, whichever start and optimiser.
TEST_F(DlsDiscreteFitTest, DataWithoutADecayDetermineNoDiffusion) {
  auto& d = ScanDataSet;
  for (const bool zeros : {false, true})
    for (const OptimizerChoice optimizer :
         {OptimizerChoice::Simplex, OptimizerChoice::LevenbergMarquardt})
      for (const float start : {5.0f, 3e4f}) {
        SCOPED_TRACE(std::string(zeros ? "zeros" : "flat") + " from " + std::to_string(start));
        std::mt19937 random(3);
        std::normal_distribution<double> noise(0.0, 2e-3);
        for (int k = 1; k <= d.ScanPointCount[1]; ++k)
          d.ScanSignal[1][k] = zeros ? 0.0f : static_cast<float>(0.002 + noise(random));
        OneSpecies(ModelKind::CumulantAnalysis, start);
        ModelParameters.BaselineFitted = 1;
        PackParameterVector();
        SeedClockRandomGenerators(1);
        Fit(optimizer);
        const std::string note = FitOutcomeNote();
        if (zeros)
          EXPECT_NE(note.find("NOT CONVERGED (the correlation functions are 0 at every fitted lag"),
                    std::string::npos)
              << note;
        else
          EXPECT_NE(note.find("the correlation functions show no decay above their noise"),
                    std::string::npos)
              << note;
      }
}

// A decay whose amplitude the fit ends at zero, and a mean D whose decay
// lies before the first lag, are named: the data determine neither D.
TEST_F(DlsDiscreteFitTest, AmplitudeAtZeroAndDecayOutsideTheLagsAreNamed) {
  CumulantExpansion(StokesEinsteinD(5e-9), 0.0, 0.8);
  OneSpecies(ModelKind::CumulantAnalysis, 5.0f);
  ModelParametersRecord& mp = ModelParameters;
  mp.MassOrDFitted[1] = 0;
  mp.ConcentrationFitted[1] = 0;
  mp.Concentration[1] = 0.0f;
  mp.MassOrD[1] = 2e5f;  // 0.02 cm^2/s: gone long before the first lag
  mp.BaselineFitted = 1;
  PackParameterVector();
  ASSERT_TRUE(Fit(OptimizerChoice::Simplex));
  EXPECT_NE(FitOutcomeNote().find("the amplitude ends at 0, at zero within the noise"),
            std::string::npos)
      << FitOutcomeNote();
  mp.Concentration[1] = 0.8f;
  PackParameterVector();
  ASSERT_TRUE(Fit(OptimizerChoice::Simplex));
  EXPECT_NE(FitOutcomeNote().find("decays before the first fitted lag"), std::string::npos)
      << FitOutcomeNote();
}

// The distributions' counterpart: a distribution of D or of Stokes radius
// fitted to data flat at their noise ended "converged" without a word on
// its amplitude. It is named; a distribution of a real decay is not.
TEST_F(DlsDiscreteFitTest, DistributionWithoutSignalAboveTheNoiseIsNamed) {
  struct Case {
    const char* name;
    bool decays;
    ModelKind kind;
    float lo, hi;
    const char* named;  // nullptr: no such warning
  };
  const Case cases[] = {
      {"flat, of D", false, ModelKind::DlsID, 0.05f, 50.0f,
       "the data determine no distribution of D"},
      {"flat, of Stokes radius", false, ModelKind::DlsIRh, 1.0f, 1000.0f,
       "the data determine no distribution of Stokes radius"},
      {"a 5 nm sphere, of Stokes radius", true, ModelKind::DlsIRh, 1.0f, 1000.0f, nullptr},
  };
  auto& d = ScanDataSet;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.decays) {
      FieldAutocorrelation({StokesEinsteinD(5e-9)}, 0.8);
    } else {
      std::mt19937 random(3);
      std::normal_distribution<double> noise(0.0, 2e-3);
      for (int k = 1; k <= d.ScanPointCount[1]; ++k)
        d.ScanSignal[1][k] = static_cast<float>(0.002 + noise(random));
    }
    SetModelSlots(c.kind, c.lo, c.hi, 40.0f, -6.0f, -0.5f, 0.0f);
    ASSERT_TRUE(FitContiModel(nullptr));
    const std::string note = FitOutcomeNote();
    if (c.named) {
      EXPECT_NE(note.find(std::string("the distribution's amplitude ends at ")), std::string::npos)
          << note;
      EXPECT_NE(note.find(c.named), std::string::npos) << note;
    } else {
      EXPECT_EQ(note.find("the distribution's amplitude"), std::string::npos) << note;
    }
  }
}

// The rules on a light-scattering species' end, each at both sides of its
// bound: an amplitude within twice the noise of zero, and a decay that is
// down to exp(-5) at the first fitted lag or still above exp(-0.01) at the
// last, leave the data no D to determine; just beyond the bounds they do.
TEST_F(DlsDiscreteFitTest, SpeciesEndRulesHoldAtTheirBounds) {
  FieldAutocorrelation({StokesEinsteinD(5e-9)}, 0.8);
  const auto& d = ScanDataSet;
  const double noise = DlsCorrelationNoise();
  ASSERT_GT(noise, 0.0);
  const double first = std::pow(10.0, static_cast<double>(d.ScanRadius[1][d.ScanFirstFitIndex[1]]));
  const double last = std::pow(10.0, static_cast<double>(d.ScanRadius[1][d.ScanLastFitIndex[1]]));
  const double truth = StokesEinsteinD(5e-9);
  struct Case {
    const char* name;
    double amplitude;  // in noise units
    double D;          // cm^2/s
    const char* said;  // nullptr: no word on this species
  };
  const Case cases[] = {
      {"amplitude at the noise", 1.0, truth, "ends at"},
      {"amplitude at three noises", 3.0, truth, nullptr},
      {"down to exp(-10) at the first lag", 400.0, 10.0 / (QSquared() * first),
       "decays before the first fitted lag"},
      {"down to exp(-2) at the first lag", 400.0, 2.0 / (QSquared() * first), nullptr},
      {"exp(-0.005) left at the last lag", 400.0, 0.005 / (QSquared() * last),
       "decays after the last fitted lag"},
      {"exp(-0.05) left at the last lag", 400.0, 0.05 / (QSquared() * last), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OneSpecies(ModelKind::NonInteractingSpecies, static_cast<float>(c.D * 1e7));
    ModelParameters.Concentration[1] = static_cast<float>(c.amplitude * noise);
    BeginFitOutcome();
    CheckDlsSpeciesEnds();
    const std::string note = FitOutcomeNote();
    if (c.said == nullptr)
      EXPECT_EQ(note, "");
    else
      EXPECT_NE(note.find(c.said), std::string::npos) << note;
  }
}

// The floor of a decay the data show: flat data at their noise with a
// decay added whose drop is a given number of standard errors of the
// difference of the first and last tenths. Below five the data determine
// no D, above they do.
TEST_F(DlsDiscreteFitTest, DecayFloorHoldsAtItsBound) {
  auto& d = ScanDataSet;
  const int n = d.ScanLastFitIndex[1] - d.ScanFirstFitIndex[1] + 1, m = std::max(3, n / 10);
  for (const double drop : {3.0, 8.0}) {
    SCOPED_TRACE("a drop of " + std::to_string(drop) + " standard errors");
    std::mt19937 random(3);
    std::normal_distribution<double> noise(0.0, 2e-3);
    std::vector<double> flat;
    for (int k = 1; k <= d.ScanPointCount[1]; ++k) flat.push_back(0.002 + noise(random));
    for (int k = 1; k <= d.ScanPointCount[1]; ++k)
      d.ScanSignal[1][k] = static_cast<float>(flat[static_cast<std::size_t>(k - 1)]);
    const double error = DlsCorrelationNoise() * std::sqrt(2.0 / m);
    // A decay halfway along the lags: whole over the first tenth, gone by
    // the last.
    const double tau = std::pow(10.0, static_cast<double>(d.ScanRadius[1][n / 2]));
    for (int k = 1; k <= d.ScanPointCount[1]; ++k) {
      const double lag = std::pow(10.0, static_cast<double>(d.ScanRadius[1][k]));
      d.ScanSignal[1][k] = static_cast<float>(flat[static_cast<std::size_t>(k - 1)] +
                                              drop * error * std::exp(-lag / tau));
    }
    // The fixture's measure lies between the floor and its fifth, or
    // between the floor and its double.
    const double measure = DlsDecayInNoiseUnits();
    ASSERT_GT(measure, drop < DlsDecayFloor ? 1.5 : 5.5);
    ASSERT_LT(measure, drop < DlsDecayFloor ? 4.5 : 9.5);
    BeginFitOutcome();
    CheckDlsDataDecay();
    const bool said = FitOutcomeNote().find("show no decay above their noise") != std::string::npos;
    EXPECT_EQ(said, drop < DlsDecayFloor) << FitOutcomeNote();
  }
}

// The method of cumulants on correlation functions of a log-normal
// distribution of D, whose first two cumulants are known sums: the start's
// estimate is the sample's mean D and a positive mu2 near its own.
TEST_F(DlsDiscreteFitTest, MethodOfCumulantsEstimatesKnownMoments) {
  for (const double width : {0.2, 0.4}) {
    SCOPED_TRACE("width " + std::to_string(width));
    const KnownCumulants known = LogNormalSample(StokesEinsteinD(20e-9), width, 0.9, QSquared());
    const CumulantMoments m = MethodOfCumulants();
    ASSERT_TRUE(m.found);
    const double truthSpread = known.mu2 / (known.meanD * known.meanD);
    std::printf("[ moments ] width %.1f: D %.4g of %.4g, mu2/D^2 %.4f of %.4f\n", width, m.meanD,
                known.meanD, m.mu2 / (known.meanD * known.meanD), truthSpread);
    EXPECT_NEAR(m.meanD, known.meanD, 0.03 * known.meanD);
    EXPECT_NEAR(m.mu2 / (known.meanD * known.meanD), truthSpread, 0.5 * truthSpread);
  }
}

}  // namespace
