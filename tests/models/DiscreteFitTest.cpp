// Discrete fits against synthetic data of known parameters: scans simulated
// by the program's own solver for a known s, M, loading and meniscus, with
// seeded Gaussian noise and time- and radial-invariant offsets, are fitted
// from a start away from the truth. Each optimiser must recover the
// parameters and leave an rmsd equal to the noise.

#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "models/FitDriver.h"
#include "models/FitObjective.h"
#include "models/FitOutcomeChecks.h"
#include "models/FloatingItems.h"
#include "models/ModelsTestSupport.h"
#include "models/ParameterPacking.h"
#include "models/ParameterReport.h"
#include "models/SimulateModel.h"
#include "state/ParameterVector.h"
#include "numerics/Hydrodynamics.h"
#include "numerics/RandomNumbers.h"

namespace {

constexpr int kScans = 15;
constexpr float kRpm = 50000.0f;
constexpr float kNoise = 0.005f;

class DiscreteFitTest : public ModelsTest {
 protected:
  void SetUp() override {
    ModelsTest::SetUp();
    FitDriverSettings = FitDriverSettingsRecord{};
    SeedClockRandomGenerators(11);
    SetUpVelocityFitCell(kScans, 0.005, 900.0, kRpm);
    FitControl.MINMENISCUS = 5.85f;
    FitControl.MAXMENISCUS = 5.95f;
    FitControl.MINBOTTOM = 7.15f;
    FitControl.MAXBOTTOM = 7.25f;
  }

  // Scans of the given species with meniscus 5.9 cm, plus noise, a TI
  // offset (a function of radius) and an RI offset (one per scan).
  static void MakeData(const std::vector<ModelSpecies>& species) {
    SetSpecies(species, 5.9f, false);
    SimulateModel(nullptr);
    ModelWithOffsetsAndNoise(2024, kNoise);
  }

  // The model to fit: every s, M and loading floating (the loadings as
  // linear parameters), meniscus floating, TI and RI noise fitted; or, to
  // make data, the plain model.
  static void SetSpecies(const std::vector<ModelSpecies>& species, float meniscus,
                         bool fit = true) {
    SetSpeciesModel(species, meniscus,
                    fit ? SpeciesFloating::SpeciesNoiseAndMeniscus : SpeciesFloating::Nothing);
  }

  static void ExpectRecovered(const std::vector<ModelSpecies>& truth, float sTolerance,
                              float mTolerance) {
    const ModelParametersRecord& mp = ModelParameters;
    for (std::size_t i = 0; i < truth.size(); ++i) {
      EXPECT_NEAR(mp.SedCoefficient[i + 1], truth[i].s, sTolerance * truth[i].s) << i;
      EXPECT_NEAR(mp.MassOrD[i + 1], truth[i].M, mTolerance * truth[i].M) << i;
    }
    EXPECT_NEAR(mp.Meniscus, 5.9f, 0.002f);
    // TI and RI noise take some degrees of freedom, so the rmsd lies a few
    // per cent below the noise.
    EXPECT_NEAR(FitControl.CurrentRmsd, kNoise, 0.1f * kNoise);
    // Species the data hold draw no note that they are not.
    EXPECT_EQ(FitOutcomeNote().find("not determined"), std::string::npos) << FitOutcomeNote();
  }
};

const std::vector<ModelSpecies> kOneSpecies = {{4.0f, 50000.0f, 1.0f}};
const std::vector<ModelSpecies> kStartOne = {{3.7f, 42000.0f, 0.8f}};

TEST_F(DiscreteFitTest, SimplexRecoversOneSpecies) {
  MakeData(kOneSpecies);
  SetSpecies(kStartOne, 5.92f);
  FitDriverSettings.OptimizerKind = OptimizerChoice::Simplex;
  ASSERT_TRUE(FitDriver(nullptr));
  ExpectRecovered(kOneSpecies, 0.005f, 0.03f);
  EXPECT_NEAR(ModelParameters.Concentration[1], 1.0f, 0.01f);
}

TEST_F(DiscreteFitTest, LevenbergMarquardtAloneReachesTheSimplexRmsd) {
  MakeData(kOneSpecies);
  SetSpecies(kStartOne, 5.92f);
  FitDriverSettings.OptimizerKind = OptimizerChoice::LevenbergMarquardt;
  ASSERT_TRUE(FitDriver(nullptr));
  ExpectRecovered(kOneSpecies, 0.005f, 0.03f);
  const float lmRmsd = FitControl.CurrentRmsd;
  // The simplex from the Levenberg-Marquardt result finds nothing better.
  FitDriverSettings.OptimizerKind = OptimizerChoice::Simplex;
  ASSERT_TRUE(FitDriver(nullptr));
  EXPECT_NEAR(FitControl.CurrentRmsd, lmRmsd, 0.002f * lmRmsd);
}

TEST_F(DiscreteFitTest, AnnealingThenLevenbergMarquardtRecoversOneSpecies) {
  MakeData(kOneSpecies);
  SetSpecies(kStartOne, 5.92f);
  FitDriverSettings.OptimizerKind = OptimizerChoice::SimulatedAnnealing;
  // A short schedule keeps the test fast; the final pass does the rest.
  FitControl.AnnealSteps = 3;
  FitControl.AnnealIterations = 40;
  FitControl.AnnealThenLM = true;
  int evaluations = 0;
  FitDisplayLinks.ShowEvaluationProgress = [&evaluations](platform::WindowHandle,
                                                          const std::string&,
                                                          const std::string&) { ++evaluations; };
  ASSERT_TRUE(FitDriver(nullptr));
  ExpectRecovered(kOneSpecies, 0.005f, 0.03f);
  EXPECT_GT(evaluations, 40);  // the schedule ran before the final pass
  EXPECT_FLOAT_EQ(FitControl.AnnealTemperature, FitControl.AnnealStartTemperature);
  FitDisplayLinks = NoWindowFitDisplay();
}

// A species without diffusion is a step that crosses the data's radii: its
// chi-square stands still between crossings and jumps at each, at any
// noise, so the end a search stops on is measured through whatever the
// model's error (told by the simulation that drew the step). Its end at
// ordinary noise, near its data, was otherwise taken as smooth and not
// measured.
TEST_F(DiscreteFitTest, AnEndOfASpeciesWithoutDiffusionIsMeasuredAsSteps) {
  FitControl.MassInsteadOfD = false;
  const std::vector<ModelSpecies> step = {{4.0f, 0.0f, 1.0f}};
  MakeData(step);
  SetSpecies({{3.9f, 0.0f, 1.0f}}, 5.9f);
  ModelParameters.MassOrDFitted[1] = 0;
  ModelParameters.MeniscusFitted = 0;
  PackParameterVector();
  FitDriverSettings.OptimizerKind = OptimizerChoice::LevenbergMarquardt;
  ASSERT_TRUE(FitDriver(nullptr));
  ASSERT_TRUE(SimulatedWithStepBoundaries());
  EXPECT_NEAR(ModelParameters.SedCoefficient[1], 4.0f, 0.02f);
  EXPECT_GT(FitOutcome.ObjectiveUnevenness, 0.0) << FitOutcomeNote();
  FitControl.MassInsteadOfD = FitControlRecord{}.MassInsteadOfD;
}

TEST_F(DiscreteFitTest, LevenbergMarquardtRecoversTwoSpecies) {
  const std::vector<ModelSpecies> truth = {{3.0f, 40000.0f, 1.0f}, {8.0f, 150000.0f, 0.5f}};
  MakeData(truth);
  SetSpecies({{2.8f, 36000.0f, 1.0f}, {8.5f, 130000.0f, 0.4f}}, 5.91f);
  FitDriverSettings.OptimizerKind = OptimizerChoice::LevenbergMarquardt;
  ASSERT_TRUE(FitDriver(nullptr));
  ExpectRecovered(truth, 0.005f, 0.03f);
  EXPECT_NEAR(SpeciesSignals.SpeciesAmplitude[2], 0.5f, 0.01f);
}

// A species the fit takes out of the model: data of the reference solver
// for 4.5 S (62 kDa) with an 11 S aggregate (237 kDa) at 5 % of the loading,
// with TI and RI offsets and noise, fitted with a second species started at
// 3 S, 40 kDa and 1 % of the loading, everything floating.
// Levenberg-Marquardt ended with species 2 at zero loading on every seed,
// "converged", and said nothing; the simplex named "s2" and "M2" as
// changing nothing, not the species nor why. A species at no loading
// changes nothing in the model: the end must say so, naming it, and the
// parameter report must not give its s and M as floated results. Started
// near the aggregate, species 2 keeps its loading and draws no such
// warning.
TEST_F(DiscreteFitTest, AnEndWithoutTheSecondSpeciesSaysSo) {
  const auto D = [](float s, float M) { return static_cast<double>(DFromMassAndS(M, s, 20.0f)); };
  const std::vector<std::vector<double>> reference = ReferenceScans(
      {{4.5e-13, D(4.5f, 62000.0f), 0.95}, {11e-13, D(11.0f, 237000.0f), 0.05}}, kRpm);
  const auto warned = [] {
    for (const std::string& w : FitOutcome.Warnings)
      if (w.find("species 2 ends at zero loading") != std::string::npos &&
          w.find("its s and M are not determined by the data") != std::string::npos)
        return true;
    return false;
  };
  // The parameter report's lines of species 2, from its heading to the next.
  const auto reportOfSpecies2 = [] {
    const std::string report = ParameterReportText(false);
    const std::size_t from = report.find("component 2 included");
    return from == std::string::npos ? std::string()
                                     : report.substr(from, report.find("\n\n", from) - from);
  };
  struct Fit {
    OptimizerChoice optimizer;
    unsigned seed;
    ModelSpecies second;
    bool vanishes;
  };
  const ModelSpecies small{3.0f, 40000.0f, 0.01f}, nearTheAggregate{10.0f, 200000.0f, 0.04f};
  const Fit fits[] = {{OptimizerChoice::LevenbergMarquardt, 1u, small, true},
                      {OptimizerChoice::LevenbergMarquardt, 2u, small, true},
                      {OptimizerChoice::LevenbergMarquardt, 3u, small, true},
                      {OptimizerChoice::Simplex, 1u, small, true},
                      {OptimizerChoice::Simplex, 2u, small, true},
                      {OptimizerChoice::Simplex, 3u, small, true},
                      {OptimizerChoice::LevenbergMarquardt, 1u, nearTheAggregate, false}};
  for (const Fit& fit : fits) {
    SCOPED_TRACE(testing::Message()
                 << (fit.optimizer == OptimizerChoice::Simplex ? "Simplex" : "LM") << ", seed "
                 << fit.seed << ", species 2 from " << fit.second.s << " S");
    DataWithOffsetsAndNoise(reference, fit.seed, kNoise);
    SetSpecies({{4.3f, 58000.0f, 1.0f}, fit.second}, 5.9f);
    FitDriverSettings.OptimizerKind = fit.optimizer;
    ASSERT_TRUE(FitDriver(nullptr));
    const std::string species2 = reportOfSpecies2();
    ASSERT_FALSE(species2.empty());
    if (!fit.vanishes) {
      EXPECT_GT(SpeciesLoading(2), 0.01);
      EXPECT_FALSE(warned()) << FitOutcomeNote();
      EXPECT_EQ(species2.find("not determined"), std::string::npos) << species2;
      continue;
    }
    EXPECT_EQ(SpeciesLoading(2), 0.0);
    EXPECT_TRUE(warned()) << FitOutcomeNote();
    // The window's result text and the batch status line show the note.
    EXPECT_NE(FitOutcomeNote().find("species 2 ends at zero loading"), std::string::npos);
    // A sample may lack a species: no impossible end.
    EXPECT_FALSE(FitOutcome.Impossible);
    EXPECT_EQ(species2.find("(floated)"), std::string::npos) << species2;
    EXPECT_NE(species2.find("(floated, not determined: no loading)"), std::string::npos)
        << species2;
  }
}

// A species the data lack, held at 1e-4 of the loading beside the one
// species of the data, its s and M floating: changing them by their own
// size moves the model by a fraction of the noise, so the simplex moves
// them a little inside a flat valley (to 2.92 S, 38.4 kDa from 3 S,
// 40 kDa) and ends neither at its start nor anywhere the data chose. The
// end must name the species as not determined, whichever optimiser ended
// the fit: Levenberg-Marquardt and an annealing schedule alone said
// nothing. The species the data hold must not be named.
TEST_F(DiscreteFitTest, ASpeciesTheDataLackIsNamedAsNotDetermined) {
  SetUpVelocityFitCell(8, 0.01, 1200.0, kRpm);
  SetSpecies(kOneSpecies, 5.9f, false);
  SimulateModel(nullptr);
  std::mt19937 random(7);
  std::normal_distribution<float> noise(0.0f, kNoise);
  for (int j = 1; j <= ScanDataSet.NFILES; ++j)
    for (int k = 1; k <= ScanDataSet.ScanPointCount[j]; ++k)
      ScanDataSet.ScanSignal[j][k] = ScanDataSet.ScanModel[j][k] + noise(random);
  const auto named = [](const std::string& species) {
    for (const std::string& w : FitOutcome.Warnings)
      if (w.find(species + " is not determined by the data") != std::string::npos) return true;
    return false;
  };
  struct Fit {
    const char* name;
    OptimizerChoice optimizer;
    bool floatS2;
  };
  for (const Fit& fit : {Fit{"simplex", OptimizerChoice::Simplex, true},
                         Fit{"Levenberg-Marquardt", OptimizerChoice::LevenbergMarquardt, false},
                         Fit{"annealing alone", OptimizerChoice::SimulatedAnnealing, false}}) {
    SCOPED_TRACE(fit.name);
    SetSpecies({{4.1f, 52000.0f, 1.0f}, {3.0f, 40000.0f, 1e-4f}}, 5.9f);
    ModelParameters.MeniscusFitted = 0;
    ModelParameters.ConcentrationFitted[2] = 0;
    // Levenberg-Marquardt carries s2 and M2 along the valley (to -72 S and
    // 4e6 Da, naming the species there too) for 6 s of evaluations; with
    // s2 held it ends within a second. So does annealing alone, whose end
    // goes on by Levenberg-Marquardt from a point its check finds lower.
    ModelParameters.SedCoefficientFitted[2] = fit.floatS2 ? 1 : 0;
    FitControl.TINoiseFitted = false;
    ModelParameters.RINoiseFitted = false;
    DeriveFitModeFlags();
    PackParameterVector();
    FitDriverSettings.OptimizerKind = fit.optimizer;
    // A short schedule ending the fit by itself: its end has no curvature
    // of its own.
    FitControl.AnnealSteps = 2;
    FitControl.AnnealIterations = 30;
    FitControl.AnnealThenLM = false;
    FitControl.AnnealThenSimplex = false;
    ASSERT_TRUE(FitDriver(nullptr));
    // The species, or the one of its floated values the data leave open
    // (annealing's end taken on to a lower one leaves its s determined
    // there, and names M2).
    EXPECT_TRUE(named("species 2") || named("M2")) << FitOutcomeNote();
    EXPECT_TRUE(FitOutcomeNote().find("species 2 is not determined") != std::string::npos ||
                FitOutcomeNote().find("M2 is not determined") != std::string::npos)
        << FitOutcomeNote();
    EXPECT_FALSE(named("species 1")) << FitOutcomeNote();
    EXPECT_FALSE(named("M1") || named("s1")) << FitOutcomeNote();
    EXPECT_NEAR(ModelParameters.SedCoefficient[1], 4.0f, 0.02f);
  }
}

// Three species of compact shape on 40 scans of 401 points, s, M and
// loading of all three floating, fitted from 10 % off. A mass changes the
// rmsd far less than an s: every vertex of a fresh simplex spread in s is so
// much worse that the simplex runs shrink onto their start before they have
// moved along the masses, and the cycles ended with masses 10-30 % off, tens
// of noise variances of chi-square above the minimum that
// Levenberg-Marquardt reaches from the same start. The simplex fit must reach
// that minimum, recover the masses and say that it converged. Within two
// noise variances of that minimum the largest mass, which the data fix
// least, still lies up to 6.5 % from the truth.
TEST_F(DiscreteFitTest, SimplexReachesTheMinimumOfThreeSpecies) {
  SetUpVelocityFitCell(20, 0.005, 480.0, kRpm);
  FitControl.MINMENISCUS = 5.85f;
  FitControl.MAXMENISCUS = 5.95f;
  const std::vector<ModelSpecies> truth = {
      {4.5f, 62000.0f, 0.5f}, {6.9f, 118000.0f, 0.3f}, {11.0f, 237000.0f, 0.2f}};
  SetSpecies(truth, 5.9f, false);
  SimulateModel(nullptr);
  std::mt19937 random(3);
  std::normal_distribution<float> noise(0.0f, kNoise);
  double points = 0.0;
  for (int j = 1; j <= ScanDataSet.NFILES; ++j) {
    points += ScanDataSet.ScanLastFitIndex[j] - ScanDataSet.ScanFirstFitIndex[j] + 1;
    for (int k = 1; k <= ScanDataSet.ScanPointCount[j]; ++k)
      ScanDataSet.ScanSignal[j][k] = ScanDataSet.ScanModel[j][k] + 0.01f * (j % 7) + noise(random);
  }
  const std::vector<ModelSpecies> start = {
      {4.95f, 55800.0f, 0.45f}, {6.21f, 129800.0f, 0.27f}, {12.1f, 213300.0f, 0.18f}};
  const auto fitFromTheStart = [&](OptimizerChoice optimizer) {
    SetSpecies(start, 5.9f);
    ModelParameters.MeniscusFitted = 0;
    PackParameterVector();
    FitDriverSettings.OptimizerKind = optimizer;
    EXPECT_TRUE(FitDriver(nullptr));
    return static_cast<double>(FitControl.CurrentRmsd);
  };
  const double lmRmsd = fitFromTheStart(OptimizerChoice::LevenbergMarquardt);
  EXPECT_EQ(FitOutcomeNote().find("not determined"), std::string::npos) << FitOutcomeNote();
  const double simplexRmsd = fitFromTheStart(OptimizerChoice::Simplex);
  EXPECT_EQ(FitOutcomeNote().find("not determined"), std::string::npos) << FitOutcomeNote();
  EXPECT_TRUE(FitOutcome.Converged) << FitOutcomeNote();
  // The chi-square excess over the Levenberg-Marquardt minimum, in noise
  // variances: the rmsd of a Lamm solution carries a few of its own.
  EXPECT_LT(points * (simplexRmsd * simplexRmsd - lmRmsd * lmRmsd) / (lmRmsd * lmRmsd), 5.0)
      << simplexRmsd << " against " << lmRmsd;
  for (std::size_t i = 0; i < truth.size(); ++i) {
    EXPECT_NEAR(ModelParameters.SedCoefficient[i + 1], truth[i].s, 0.005f * truth[i].s) << i;
    EXPECT_NEAR(ModelParameters.MassOrD[i + 1], truth[i].M, 0.07f * truth[i].M) << i;
  }
}

// Data the program made itself (a simulation taken as data, as Generate and
// SimulateOnly make them) have plateaus flat to the last bit, where the
// estimate of their noise used to vanish: a fit that matched them to a few
// 1e-5 was told that its model does not describe the data. And as the Lamm
// solutions themselves are no more exact than that, every check of the
// Levenberg-Marquardt end found a little more to gain, and the fit ended
// "not converged" after its restarts.
TEST_F(DiscreteFitTest, FitOfTheProgramsOwnSimulationDrawsNoWarning) {
  SetSpecies(kOneSpecies, 5.9f, false);
  SimulateModel(nullptr);
  for (int j = 1; j <= kScans; ++j)
    for (int k = 1; k <= ScanDataSet.ScanPointCount[j]; ++k)
      ScanDataSet.ScanSignal[j][k] = ScanDataSet.ScanModel[j][k];
  SetSpecies(kStartOne, 5.92f);
  FitDriverSettings.OptimizerKind = OptimizerChoice::LevenbergMarquardt;
  ASSERT_TRUE(FitDriver(nullptr));
  EXPECT_LT(FitControl.CurrentRmsd, 1e-3f);
  EXPECT_TRUE(FitOutcome.Converged) << FitOutcomeNote();
  EXPECT_TRUE(FitOutcome.Warnings.empty()) << FitOutcomeNote();
}

// The objective of a fit is a function of its point: the same parameters
// must give the same model and rmsd whatever was evaluated before. The
// loadings are linear parameters here, solved anew after every simulation;
// simulating a species at the loading the previous point had solved made
// the Lamm solution's step choices (and with them its few 1e-5 of error)
// follow the history, and the same point came back with chi-squares tens of
// per cent apart on clean data, in cycles, as a fit revisited it.
TEST_F(DiscreteFitTest, TheSamePointGivesTheSameModelWhateverCameBefore) {
  const std::vector<ModelSpecies> truth = {{3.0f, 40000.0f, 1.0f}, {8.0f, 150000.0f, 0.5f}};
  MakeData(truth);
  SetSpecies({{3.1f, 42000.0f, 1.0f}, {7.8f, 140000.0f, 0.5f}}, 5.9f);
  ASSERT_TRUE(ModelParameters.LinearConcentrations);
  ASSERT_TRUE(FitPreconditions(nullptr));
  std::vector<float> point(16, 0.0f);
  const int n = PackFloating(static_cast<int>(point.size()) - 1, point.data());
  ASSERT_GE(n, 2);
  // Neighbours as an optimiser visits them: one item moved at a time.
  std::vector<float> first = point, second = point;
  first[1] *= 1.03f;
  second[2] *= 0.95f;
  const std::vector<const std::vector<float>*> visits = {&point, &first, &point,  &point, &second,
                                                         &point, &first, &second, &point};
  float pointRmsd = -1.0f;
  std::vector<float> pointModel;
  for (std::size_t visit = 0; visit < visits.size(); ++visit) {
    std::vector<float> v = *visits[visit];
    const float rmsd = SimplexSim(v.data(), nullptr);
    if (visits[visit] != &point) continue;
    std::vector<float> model;
    for (int j = 1; j <= ScanDataSet.NFILES; ++j)
      model.insert(model.end(), ScanDataSet.ScanModel[j].data() + 1,
                   ScanDataSet.ScanModel[j].data() + 1 + ScanDataSet.ScanPointCount[j]);
    if (pointRmsd < 0.0f) {
      pointRmsd = rmsd;
      pointModel = model;
      continue;
    }
    EXPECT_EQ(rmsd, pointRmsd) << "visit " << visit;
    EXPECT_TRUE(model == pointModel) << "visit " << visit;
  }
}

// Each start and loading is a test of its own, so that a sharded run spreads
// the thirty fits of this table over its shards instead of running them in
// one piece.
struct RadialPositionCell {
  double last;  // the data's last radius, where the fit ends
  float minMeniscus, maxMeniscus, minBottom, maxBottom;
  bool noiseFitted;  // TI and RI
  // Data of the reference solver for 4.3 S and 6e-7 cm^2/s, fitted with
  // D; else the program's own for kOneSpecies. Near the bottom the
  // program's default solution is some 1 % of the loading off, which the
  // fits now measure and refine: data made of it are no truth there.
  bool referenceData;
  // Whether the data place the bottom: where they end well short of it,
  // meniscus and bottom trade against each other along a valley too
  // shallow for the simplex's place to be a reference.
  bool bottomPlaced;
};
const RadialPositionCell kNearTheBottom{7.15, 5.87f, 5.94f, 7.17f, 7.23f, false, true, true};
const RadialPositionCell kShortOfTheBottom{7.1, 5.85f, 5.95f, 7.15f, 7.25f, true, true, false};

struct RadialPositionStart {
  const RadialPositionCell* cell;
  bool bottom;
  float meniscus, bottomStart;
};
const RadialPositionStart kRadialPositionStarts[] = {{&kNearTheBottom, false, 5.91f, 7.2f},
                                                     {&kNearTheBottom, true, 5.91f, 7.19f},
                                                     {&kNearTheBottom, true, 5.88f, 7.21f},
                                                     {&kShortOfTheBottom, true, 5.88f, 7.21f},
                                                     {&kShortOfTheBottom, true, 5.89f, 7.19f}};

class RadialPositionFitTest : public DiscreteFitTest,
                              public testing::WithParamInterface<std::tuple<int, float>> {};

// Radial positions fitted by Levenberg-Marquardt with s, M (or D) and the
// loading held, at 1 OD, 10 and 30 fringes: the meniscus alone from 5.91 cm,
// and meniscus and bottom from 0.01 cm (5.91 and 7.19 cm) and 0.02 cm (5.88
// and 7.21 cm) off in a cell whose data reach near enough to the bottom to
// place it. Steps and tolerances relative to a position's distance from the
// axis (6e-4 cm for a step that counts as converged, 3e-3 cm for a
// difference quotient, 3e-2 cm for the end's probe) ended the meniscus
// 2-3e-4 cm short of the best one, with an rmsd up to 2.3 times the noise at
// 30 fringes, warned as a misfit while the model was the true one.
// And at 10 and 30 fringes meniscus and bottom from 0.02 and 0.01 cm off,
// TI and RI noise fitted, in a cell whose data end at 7.1 cm with the bottom
// limited to 7.15-7.25 cm: from 7.21 cm the first step took the bottom below
// its lower limit, where the model, clamping it there, no longer changes
// with it; the derivative was 0 and the fit ended with the bottom at the
// limit and an rmsd 4 (10 fringes) and 12 (30 fringes) times the noise.
// The fit must end inside the limits at an rmsd no more than 5 % above the
// simplex's, and where the simplex does when the data place the bottom.
TEST_P(RadialPositionFitTest, LevenbergMarquardtPlacesRadialPositionsAsTheSimplexDoes) {
  const RadialPositionStart& start = kRadialPositionStarts[std::get<0>(GetParam())];
  const float loading = std::get<1>(GetParam());
  const RadialPositionCell& cell = *start.cell;
  SetUpVelocityFitCell(kScans, 0.005, 900.0, kRpm, cell.last);
  FitControl.MINMENISCUS = cell.minMeniscus;
  FitControl.MAXMENISCUS = cell.maxMeniscus;
  FitControl.MINBOTTOM = cell.minBottom;
  FitControl.MAXBOTTOM = cell.maxBottom;
  ModelSpecies species = kOneSpecies[0];
  if (cell.referenceData) {
    FitControl.MassInsteadOfD = false;
    species = {4.3f, 6.0f, 1.0f};
  }
  SCOPED_TRACE(testing::Message() << "loading " << loading << ", from " << start.meniscus << " and "
                                  << start.bottomStart << (start.bottom ? "" : " held")
                                  << ", data to " << cell.last);
  const std::vector<ModelSpecies> truth = {{species.s, species.M, loading}};
  ModelParameters.Bottom = 7.2f;
  SetSpecies(truth, 5.9f, false);
  SimulateModel(nullptr);
  DataFromModelWithNoise(7, kNoise);
  // The same noise on the reference solver's signal at a loading of 1
  // ([scan][point]), computed once per cell in a run of several cases.
  if (cell.referenceData) {
    static std::map<const RadialPositionCell*, std::vector<std::vector<double>>> references;
    std::vector<std::vector<double>>& reference = references[&cell];
    if (reference.empty())
      reference = ReferenceScans({{species.s * 1e-13, species.M * 1e-7, 1.0}}, kRpm);
    for (int j = 1; j <= ScanDataSet.NFILES; ++j)
      for (int k = 1; k <= ScanDataSet.ScanPointCount[j]; ++k)
        ScanDataSet.ScanSignal[j][k] +=
            static_cast<float>(loading * reference[j - 1][k - 1]) - ScanDataSet.ScanModel[j][k];
  }
  struct End {
    float meniscus, bottom, rmsd;
  };
  const auto fit = [&](OptimizerChoice optimizer) {
    SetSpecies(truth, start.meniscus, false);
    FitControl.TINoiseFitted = cell.noiseFitted;
    ModelParameters.RINoiseFitted = cell.noiseFitted;
    DeriveFitModeFlags();
    ModelParameters.MeniscusFitted = 1;
    ModelParameters.Bottom = start.bottomStart;
    ModelParameters.BottomFitted = start.bottom ? 1 : 0;
    PackParameterVector();
    FitDriverSettings.OptimizerKind = optimizer;
    EXPECT_TRUE(FitDriver(nullptr));
    EXPECT_TRUE(FitOutcome.Converged) << FitOutcomeNote();
    // No warning but, where even the finest discretisation leaves the
    // model's error near the bottom above a third of the noise, which
    // misfits that hides; where the refined fit's chi-square lies far from
    // the settings' own, that it converged on that discretisation only;
    // and, where the data do not place the bottom, that they do not (its
    // standard error exceeds its range).
    for (const std::string& warning : FitOutcome.Warnings)
      EXPECT_TRUE(
          warning.find("cannot be seen") != std::string::npos ||
          warning.rfind("converged on this discretisation only", 0) == 0 ||
          (!cell.bottomPlaced && warning.rfind("bottom is not determined by the data", 0) == 0))
          << FitOutcomeNote();
    return End{ModelParameters.Meniscus, ModelParameters.Bottom, FitControl.CurrentRmsd};
  };
  const End lm = fit(OptimizerChoice::LevenbergMarquardt);
  const End simplex = fit(OptimizerChoice::Simplex);
  EXPECT_GT(lm.meniscus, FitControl.MINMENISCUS);
  EXPECT_LT(lm.meniscus, FitControl.MAXMENISCUS);
  EXPECT_GT(lm.bottom, FitControl.MINBOTTOM);
  EXPECT_LT(lm.bottom, FitControl.MAXBOTTOM);
  // Where the simplex ends at a higher rmsd (at 1 OD meniscus and
  // bottom trade against each other along a shallow valley), it is no
  // reference for the place.
  if (cell.bottomPlaced && !(lm.rmsd < simplex.rmsd)) {
    EXPECT_NEAR(lm.meniscus, simplex.meniscus, 5e-5f);
    EXPECT_NEAR(lm.bottom, simplex.bottom, 5e-5f);
  }
  EXPECT_LT(lm.rmsd, 1.05f * simplex.rmsd);
}

INSTANTIATE_TEST_SUITE_P(
    StartsAndLoadings, RadialPositionFitTest,
    testing::Combine(testing::Range(0, static_cast<int>(std::size(kRadialPositionStarts))),
                     testing::Values(1.0f, 10.0f, 30.0f)),
    [](const testing::TestParamInfo<std::tuple<int, float>>& tested) {
      return "start" + std::to_string(std::get<0>(tested.param)) + "_loading" +
             std::to_string(static_cast<int>(std::get<1>(tested.param)));
    });

}  // namespace
