// What a discrete fit says of its end, whichever optimiser ended it and
// wherever it started: data of the reference solver (tests/support) fitted
// from a start away from the truth, fitted again from that end, and fitted
// from the truth itself. The words are read off the end and the data:
// a converged end fitted again is the same result with the same words, a
// species the data leave open is named so by every optimiser, and a search
// is called converged only where its end is a minimum.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "data/CommonRadialGrid.h"
#include "data/DataSetServices.h"
#include "models/FitDriver.h"
#include "models/FitEndJudge.h"
#include "models/FitObjective.h"
#include "models/FitOutcomeChecks.h"
#include "models/FloatingItems.h"
#include "models/LevenbergMarquardt.h"
#include "models/ModelErrorMeasure.h"
#include "models/ModelsTestSupport.h"
#include "models/ParameterPacking.h"
#include "models/SimulationRoads.h"
#include "numerics/RandomNumbers.h"
#include "state/LammSolverSettings.h"
#include "state/LoadOptions.h"

namespace {

constexpr int kVerdictScans = 20;
constexpr float kVerdictRpm = 50000.0f;
constexpr float kVerdictNoise = 0.005f;

class FitVerdictTest : public ModelsTest {
 protected:
  void SetUp() override {
    ModelsTest::SetUp();
    FitDriverSettings = FitDriverSettingsRecord{};
    SeedClockRandomGenerators(5);
    SetUpVelocityFitCell(kVerdictScans, 0.01, 300.0, kVerdictRpm);
  }

  // The reference solver's scans of the species, with seeded noise, a TI
  // offset (a function of radius) and an RI offset (one per scan).
  static void MakeReferenceData(const std::vector<ModelSpecies>& species, unsigned seed) {
    DataWithOffsetsAndNoise(ReferenceScans(ReferenceSpecies(species), kVerdictRpm), seed,
                            kVerdictNoise);
  }

  // Every s, M and loading floating (the loadings as linear parameters),
  // TI and RI noise fitted, the meniscus held.
  static void SetFittedSpecies(const std::vector<ModelSpecies>& species) {
    SetSpeciesModel(species, 5.9f, SpeciesFloating::SpeciesAndNoise);
  }
};

// The standard errors of the floated s, M and loadings at the model's end,
// relative to their values, from the model's own response: a Jacobian of
// central differences over every floated value, the loadings floated with
// them (not solved as linear parameters, so that their errors count), and
// the variance of the residuals. Independent of the curvature the fits
// keep. In the order of the packed vector, with the slot of each.
struct VerdictErrors {
  std::vector<int> slots;
  std::vector<double> relative;
  double For(int slot) const {
    for (std::size_t k = 0; k < slots.size(); ++k)
      if (slots[k] == slot) return relative[k];
    return -1.0;
  }
};

VerdictErrors StandardErrorsAtEnd() {
  const ModelParametersRecord keptModel = ModelParameters;
  const auto keptVector = ParameterVector;
  const auto keptFitted = ParameterFitted;
  const FitControlRecord keptControl = FitControl;
  ModelParametersRecord& mp = ModelParameters;
  for (int i = 1; i <= 4; ++i)
    if (mp.ComponentOn[static_cast<std::size_t>(i)])
      mp.ConcentrationFitted[static_cast<std::size_t>(i)] = 1;
  mp.LinearConcentrations = false;
  PackParameterVector();
  const int n = PackFloating(0, nullptr);
  std::vector<float> end(static_cast<std::size_t>(n) + 1, 0.0f);
  PackFloating(n, end.data());
  const std::vector<int> slots = FloatingSlotNumbers();
  std::vector<float> point = end;
  const float rmsd = SimplexSim(point.data(), nullptr);
  // The loadings held where the linear solve put them give the fit's end.
  EXPECT_NEAR(rmsd, keptControl.CurrentRmsd, 1e-3f * rmsd);
  std::vector<std::vector<double>> columns;
  constexpr float kStep = 2e-3f;
  for (int i = 1; i <= n; ++i) {
    const auto k = static_cast<std::size_t>(i);
    const float h = kStep * std::fabs(end[k]);
    point = end;
    point[k] = end[k] + h;
    SimplexSim(point.data(), nullptr);
    const std::vector<float> up = FittedModelValues();
    point = end;
    point[k] = end[k] - h;
    SimplexSim(point.data(), nullptr);
    const std::vector<float> down = FittedModelValues();
    std::vector<double> column(up.size());
    for (std::size_t m = 0; m < up.size(); ++m)
      column[m] = (static_cast<double>(up[m]) - down[m]) / (2.0 * h);
    columns.push_back(std::move(column));
  }
  // (J'J)^-1 by Gauss-Jordan elimination.
  const auto size = static_cast<std::size_t>(n);
  std::vector<std::vector<double>> a(size, std::vector<double>(2 * size, 0.0));
  for (std::size_t i = 0; i < size; ++i) {
    for (std::size_t j = 0; j < size; ++j)
      for (std::size_t m = 0; m < columns[i].size(); ++m) a[i][j] += columns[i][m] * columns[j][m];
    a[i][size + i] = 1.0;
  }
  for (std::size_t c = 0; c < size; ++c) {
    std::size_t pivot = c;
    for (std::size_t r = c + 1; r < size; ++r)
      if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
    std::swap(a[c], a[pivot]);
    const double d = a[c][c];
    for (double& x : a[c]) x /= d;
    for (std::size_t r = 0; r < size; ++r)
      if (r != c) {
        const double f = a[r][c];
        for (std::size_t j = 0; j < 2 * size; ++j) a[r][j] -= f * a[c][j];
      }
  }
  VerdictErrors errors;
  for (std::size_t i = 0; i < size; ++i) {
    errors.slots.push_back(slots[i]);
    errors.relative.push_back(static_cast<double>(rmsd) * std::sqrt(std::max(a[i][size + i], 0.0)) /
                              std::fabs(end[i + 1]));
  }
  ModelParameters = keptModel;
  ParameterVector = keptVector;
  ParameterFitted = keptFitted;
  FitControl = keptControl;
  return errors;
}

// The optimiser of a fit, as the optimiser menu and the annealing dialog
// choose it.
struct VerdictOptimiser {
  const char* name;
  OptimizerChoice kind;
  bool annealThenLM, annealThenSimplex;
};

const VerdictOptimiser kVerdictOptimisers[] = {
    {"Simplex", OptimizerChoice::Simplex, false, false},
    {"LevenbergMarquardt", OptimizerChoice::LevenbergMarquardt, false, false},
    {"AnnealingAlone", OptimizerChoice::SimulatedAnnealing, false, false},
    {"AnnealingThenLevenbergMarquardt", OptimizerChoice::SimulatedAnnealing, true, false},
    {"AnnealingThenSimplex", OptimizerChoice::SimulatedAnnealing, false, true}};

// Annealing schedules short enough for a test: 4 temperatures of at most
// 100 evaluations.
void ChooseOptimiser(const VerdictOptimiser& optimiser) {
  FitDriverSettings.OptimizerKind = optimiser.kind;
  FitControl.AnnealThenLM = optimiser.annealThenLM;
  FitControl.AnnealThenSimplex = optimiser.annealThenSimplex;
  FitControl.AnnealSteps = 4;
  FitControl.AnnealIterations = 100;
}

struct VerdictSet {
  const char* name;
  std::vector<ModelSpecies> truth, start;
};

const VerdictSet kOneSpeciesSet{"OneSpecies", {{4.5f, 62000.0f, 1.0f}}, {{4.4f, 58000.0f, 0.97f}}};
const VerdictSet kTwoSpeciesSet{"TwoSpecies",
                                {{4.5f, 62000.0f, 1.0f}, {11.0f, 237000.0f, 0.5f}},
                                {{4.4f, 58000.0f, 1.0f}, {11.3f, 220000.0f, 0.45f}}};
// A species at a thousandth of the loading beside the main one: below the
// noise, its M and loading are left open by the data (their standard
// errors at the truth 1.6 and 3.2 times their values).
const std::vector<ModelSpecies> kHiddenSpecies = {{4.5f, 62000.0f, 1.0f}, {3.0f, 40000.0f, 0.001f}};

// The warnings that say something is not determined by the data.
std::vector<std::string> UndeterminedWarnings() {
  std::vector<std::string> found;
  for (const std::string& w : FitOutcome.Warnings)
    if (w.find("not determined") != std::string::npos) found.push_back(w);
  return found;
}

struct VerdictEnd {
  std::vector<float> s, M;
  double chiSquare;  // in noise variances
  bool converged;
  std::string note;
};

VerdictEnd FitAndRead(std::size_t species) {
  EXPECT_TRUE(FitDriver(nullptr));
  VerdictEnd end;
  for (std::size_t i = 1; i <= species; ++i) {
    end.s.push_back(ModelParameters.SedCoefficient[i]);
    end.M.push_back(ModelParameters.MassOrD[i]);
  }
  const double rmsd = FitControl.CurrentRmsd;
  end.chiSquare = static_cast<double>(FittedModelValues().size()) * rmsd * rmsd /
                  (static_cast<double>(kVerdictNoise) * kVerdictNoise);
  end.converged = FitOutcome.Converged;
  end.note = FitOutcomeNote();
  return end;
}

class FitVerdictTableTest : public FitVerdictTest,
                            public testing::WithParamInterface<std::tuple<int, const VerdictSet*>> {
};

// Every optimiser on one species and on two separated ones, each fitted from
// a start away from the truth, again from that end, and from the truth.
// A value the fit started at its minimum stays there: a second Fit of a
// converged Levenberg-Marquardt end (and of an annealing followed by it)
// named both species "not determined by the data (no result)", whose
// standard errors are 0.1-2 %, because the fit had not moved them. No fit
// may name a value of these sets undetermined; the second end lies within
// twice the standard errors of a converged first one (each end is a
// minimum to two noise variances of chi-square, some 1.4 standard errors
// of a value); and a fit said converged ends within a few noise variances
// of chi-square of the lowest end.
TEST_P(FitVerdictTableTest, WordsOfTheEndDoNotDependOnTheStart) {
  const VerdictOptimiser& optimiser = kVerdictOptimisers[std::get<0>(GetParam())];
  const VerdictSet& set = *std::get<1>(GetParam());
  const std::size_t species = set.truth.size();
  MakeReferenceData(set.truth, 3);
  ChooseOptimiser(optimiser);
  SetFittedSpecies(set.start);
  const VerdictEnd first = FitAndRead(species);
  const VerdictErrors errors = StandardErrorsAtEnd();
  const VerdictEnd again = FitAndRead(species);
  SetFittedSpecies(set.truth);
  const VerdictEnd fromTheTruth = FitAndRead(species);
  const double lowest = std::min({first.chiSquare, again.chiSquare, fromTheTruth.chiSquare});
  const char* names[] = {"from the start", "again", "from the truth"};
  const VerdictEnd* ends[] = {&first, &again, &fromTheTruth};
  for (int e = 0; e < 3; ++e) {
    SCOPED_TRACE(names[e]);
    EXPECT_EQ(ends[e]->note.find("not determined"), std::string::npos) << ends[e]->note;
    if (ends[e]->converged) {
      EXPECT_LT(ends[e]->chiSquare - lowest, 4.0) << ends[e]->note;
    }
  }
  if (optimiser.kind != OptimizerChoice::SimulatedAnnealing || optimiser.annealThenLM ||
      optimiser.annealThenSimplex) {
    EXPECT_TRUE(first.converged) << first.note;
    EXPECT_TRUE(again.converged) << again.note;
    EXPECT_TRUE(fromTheTruth.converged) << fromTheTruth.note;
  }
  if (!first.converged) return;
  for (std::size_t i = 0; i < species; ++i) {
    const int slotM = static_cast<int>(i) + 1, slotS = static_cast<int>(i) + 5;
    ASSERT_GT(errors.For(slotS), 0.0);
    ASSERT_GT(errors.For(slotM), 0.0);
    EXPECT_NEAR(again.s[i], first.s[i], 2.0 * errors.For(slotS) * first.s[i]) << "s" << i + 1;
    EXPECT_NEAR(again.M[i], first.M[i], 2.0 * errors.For(slotM) * first.M[i]) << "M" << i + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(
    OptimisersAndSets, FitVerdictTableTest,
    testing::Combine(testing::Range(0, static_cast<int>(std::size(kVerdictOptimisers))),
                     testing::Values(&kOneSpeciesSet, &kTwoSpeciesSet)),
    [](const testing::TestParamInfo<std::tuple<int, const VerdictSet*>>& tested) {
      return std::string(kVerdictOptimisers[std::get<0>(tested.param)].name) +
             std::get<1>(tested.param)->name;
    });

// Starts of the hidden species: away from the truth, and beside the main
// species, where a small share of the main boundary can pass for it.
const std::vector<ModelSpecies> kHiddenSpeciesStarts[] = {
    {{4.4f, 58000.0f, 1.0f}, {3.2f, 45000.0f, 0.002f}},
    {{4.45f, 60000.0f, 1.0f}, {5.0f, 100000.0f, 0.03f}}};

class HiddenSpeciesVerdictTest : public FitVerdictTest,
                                 public testing::WithParamInterface<std::tuple<int, int>> {};

// A species the data leave open, fitted from two starts: every optimiser
// must name it, or the values of it that are open, and never the main
// species. The loadings, solved as linear parameters, were in no
// curvature: Levenberg-Marquardt (alone and after annealing) ended with
// species 2 at 5 S, 106 kDa and 2.6 % of the loading, the standard error
// of that loading 1.3 times its value, and said nothing.
TEST_P(HiddenSpeciesVerdictTest, EveryOptimiserNamesWhatTheDataLeaveOpen) {
  const VerdictOptimiser& optimiser = kVerdictOptimisers[std::get<0>(GetParam())];
  MakeReferenceData(kHiddenSpecies, 3);
  ChooseOptimiser(optimiser);
  // Annealing alone: a schedule long enough to end at a minimum (the short
  // one ends short of it, where the curvature judges a point that is no
  // result, and says so).
  if (optimiser.kind == OptimizerChoice::SimulatedAnnealing && !optimiser.annealThenLM &&
      !optimiser.annealThenSimplex) {
    FitControl.AnnealSteps = 6;
    FitControl.AnnealIterations = 200;
  }
  SetFittedSpecies(kHiddenSpeciesStarts[std::get<1>(GetParam())]);
  const VerdictEnd end = FitAndRead(2);
  const std::vector<std::string> named = UndeterminedWarnings();
  ASSERT_FALSE(named.empty()) << end.note;
  for (const std::string& w : named) {
    EXPECT_TRUE(w.find("species 2") != std::string::npos || w.find("M2") != std::string::npos ||
                w.find("s2") != std::string::npos || w.find("concentration 2") != std::string::npos)
        << w;
    for (const char* main : {"species 1", "M1", "s1", "concentration 1"})
      EXPECT_EQ(w.find(main), std::string::npos) << w;
  }
}

INSTANTIATE_TEST_SUITE_P(
    OptimisersAndStarts, HiddenSpeciesVerdictTest,
    testing::Combine(testing::Range(0, static_cast<int>(std::size(kVerdictOptimisers))),
                     testing::Range(0, static_cast<int>(std::size(kHiddenSpeciesStarts)))),
    [](const testing::TestParamInfo<std::tuple<int, int>>& tested) {
      return std::string(kVerdictOptimisers[std::get<0>(tested.param)].name) +
             (std::get<1>(tested.param) == 0 ? "FromAway" : "FromBeside");
    });

// An annealing schedule of 3 temperatures of 60 evaluations ending the fit
// alone on the two species: it ends 16 noise variances of chi-square above
// the minimum Levenberg-Marquardt finds from there, and said "converged".
// Its check then found a point lower by more than two noise variances, and
// the fit failed there, "NOT CONVERGED", beside that point. A fit goes on
// from a point it evaluated lower: this one ends at the minimum, converged.
TEST_F(FitVerdictTest, AShortAnnealingScheduleGoesOnToTheMinimum) {
  MakeReferenceData(kTwoSpeciesSet.truth, 3);
  ChooseOptimiser(kVerdictOptimisers[2]);
  FitControl.AnnealSteps = 3;
  FitControl.AnnealIterations = 60;
  SetFittedSpecies(kTwoSpeciesSet.start);
  const VerdictEnd annealed = FitAndRead(2);
  ChooseOptimiser(kVerdictOptimisers[1]);
  const VerdictEnd minimum = FitAndRead(2);
  ASSERT_TRUE(minimum.converged) << minimum.note;
  EXPECT_TRUE(annealed.converged) << annealed.note;
  EXPECT_LT(annealed.chiSquare - minimum.chiSquare, 2.0) << annealed.note;
}

// The noise of the data a verdict is read against, in units of the
// loading: ordinary noise, nearly noise-free data and none.
struct VerdictNoise {
  const char* name;
  float sigma;
};
const VerdictNoise kVerdictNoises[] = {{"OrdinaryNoise", kVerdictNoise},
                                       {"Noise1e4", 1e-4f},
                                       {"Noise1e5", 1e-5f},
                                       {"NoiseFree", 0.0f}};

// The reference solver's scans of the species at rpm with the offsets of
// MakeReferenceData, and seeded noise of sigma (none at 0).
void MakeReferenceDataWithNoise(const std::vector<ModelSpecies>& species, unsigned seed,
                                float sigma, float rpm = kVerdictRpm) {
  const std::vector<std::vector<double>> reference = ReferenceScans(ReferenceSpecies(species), rpm);
  std::mt19937 random(seed);
  std::normal_distribution<float> noise(0.0f, 1.0f);
  for (int j = 1; j <= ScanDataSet.NFILES; ++j)
    for (int k = 1; k <= ScanDataSet.ScanPointCount[j]; ++k) {
      const float r = ScanDataSet.ScanRadius[j][k];
      ScanDataSet.ScanSignal[j][k] =
          static_cast<float>(
              reference[static_cast<std::size_t>(j - 1)][static_cast<std::size_t>(k - 1)]) +
          0.03f * std::sin(9.0f * r) + 0.02f * static_cast<float>(j) + sigma * noise(random);
    }
}

// The scale a chi-square gain is counted in: the noise put into the data;
// for data without noise, the numerical error the model may carry (they
// are described only that far).
double VerdictNoiseScale(float sigma) {
  return sigma > 0.0f ? static_cast<double>(sigma) : ModelNumericalError();
}

double ChiSquareOf(double rmsd, double scale) {
  return static_cast<double>(FittedModelValues().size()) * rmsd * rmsd / (scale * scale);
}

// A small, slowly sedimenting species whose boundary spreads wide (3.0 S,
// 35,568 Da at a loading of 0.8, 55,000 rpm, 45 scans six minutes apart),
// alone and beside a second species close to it (4.2 S, 60 kDa, half its
// loading), each started where a user would start it, some ten per cent
// off the truth. The simplex's end check, trying only the undamped
// Gauss-Newton step and its half, called the close pair at ordinary noise
// "converged" where Levenberg-Marquardt from its end gained four noise
// variances: the step overshoots along the curved valley in which the two
// species trade their masses.
constexpr float kCleanRpm = 55000.0f;
constexpr int kCleanScans = 45;
constexpr double kCleanScanInterval = 360.0;
constexpr double kCleanRadialStep = 0.01;

const VerdictSet kCleanOneSpecies{
    "OneSpecies", {{3.0f, 35568.0f, 0.8f}}, {{3.3f, 40000.0f, 0.75f}}};
const VerdictSet kClosePair{"ClosePair",
                            {{3.0f, 35568.0f, 0.8f}, {4.2f, 60000.0f, 0.4f}},
                            {{3.2f, 40000.0f, 0.8f}, {4.5f, 55000.0f, 0.35f}}};

class CleanDataVerdictTest : public ModelsTest {
 protected:
  void SetUp() override {
    ModelsTest::SetUp();
    FitDriverSettings = FitDriverSettingsRecord{};
    SeedClockRandomGenerators(5);
    SetUpVelocityFitCell(kCleanScans, kCleanRadialStep, kCleanScanInterval, kCleanRpm);
  }
};

class NoiseVerdictTableTest
    : public CleanDataVerdictTest,
      public testing::WithParamInterface<std::tuple<int, int, const VerdictSet*>> {};

// How a verdict is held against the searches from its end: the data's
// speed, whether the simplex follows Levenberg-Marquardt from the end, and
// an annealing schedule of every annealing road (0: the table's).
struct VerdictRun {
  float rpm = kCleanRpm;
  bool simplexAfter = true;
  int annealSteps = 0, annealIterations = 0;
  // The largest grid a solve may hold (0: the user's setting).
  int largestGrid = MostLammGridSize / 2 + 1;
};

// The floated values where the model stands (one-based, as the searches
// take them), and the place of the first species' s among them.
std::vector<float> PackedFloatedValues() {
  const int n = PackFloating(0, nullptr);
  std::vector<float> values(static_cast<std::size_t>(n) + 1, 0.0f);
  PackFloating(n, values.data());
  return values;
}

std::size_t PlaceOfS() {
  const std::vector<int> slots = FloatingSlotNumbers();
  return static_cast<std::size_t>(std::find(slots.begin(), slots.end(), 5) - slots.begin() + 1);
}

// How far, in noise variances of the scale, chi-square strays from a
// smooth curve along s through the fit's end (seven points 1e-6 of s
// apart, against the parabola through them): what no verdict can resolve.
// Where the model's numerical error lies several times above the noise
// (1e-5 of the loading here), it strays by 4-8 variances of the noise put
// in, though it repeats exactly at a point.
double ObjectiveUnevennessAtEnd(double scale) {
  const ModelParametersRecord keptModel = ModelParameters;
  const auto keptVector = ParameterVector;
  const FitControlRecord keptControl = FitControl;
  const std::vector<float> end = PackedFloatedValues();
  const std::size_t s = PlaceOfS();
  double sums[5] = {}, moments[3] = {};
  std::vector<double> x, y;
  for (int k = -3; k <= 3; ++k) {
    std::vector<float> point = end;
    point[s] = static_cast<float>(end[s] * (1.0 + 1e-6 * k));
    x.push_back((static_cast<double>(point[s]) - end[s]) / (1e-6 * end[s]));
    y.push_back(ChiSquareOf(SimplexSim(point.data(), nullptr), scale));
    double power = 1.0;
    for (int e = 0; e < 5; ++e, power *= x.back()) {
      sums[e] += power;
      if (e < 3) moments[e] += power * y.back();
    }
  }
  // The least-squares parabola a + b x + c x^2 by Gauss-Jordan elimination.
  double a[3][4] = {{sums[0], sums[1], sums[2], moments[0]},
                    {sums[1], sums[2], sums[3], moments[1]},
                    {sums[2], sums[3], sums[4], moments[2]}};
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r)
      if (r != c) {
        const double f = a[r][c] / a[c][c];
        for (int j = 0; j < 4; ++j) a[r][j] -= f * a[c][j];
      }
  double strays = 0.0;
  for (std::size_t k = 0; k < x.size(); ++k)
    strays = std::max(strays, std::fabs(y[k] - a[0][3] / a[0][0] - a[1][3] / a[1][1] * x[k] -
                                        a[2][3] / a[2][2] * x[k] * x[k]));
  ModelParameters = keptModel;
  ParameterVector = keptVector;
  FitControl = keptControl;
  return strays;
}

// Whether a verdict says that its end is a minimum only as far as the
// objective resolves.
bool SaysTheObjectiveLimitsTheEnd(const std::string& note) {
  return note.find("only as far as the objective resolves") != std::string::npos;
}

// Fits the set from its start by the optimiser on data of the noise, and
// holds the verdict against the lowest end Levenberg-Marquardt from that
// end, and the simplex after it, reach.
void CheckVerdictAgainstSearchesFromTheEnd(const VerdictOptimiser& optimiser,
                                           const VerdictNoise& noise, const VerdictSet& set,
                                           const VerdictRun& run = {}) {
  const std::size_t species = set.truth.size();
  MakeReferenceDataWithNoise(set.truth, 3, noise.sigma, run.rpm);
  ChooseOptimiser(optimiser);
  // Annealing alone on a schedule short enough to end short of the minimum
  // now and then, where the end check has to tell.
  if (optimiser.kind == OptimizerChoice::SimulatedAnnealing && !optimiser.annealThenLM &&
      !optimiser.annealThenSimplex) {
    FitControl.AnnealSteps = 3;
    FitControl.AnnealIterations = 60;
  }
  if (run.annealSteps > 0) {
    FitControl.AnnealSteps = run.annealSteps;
    FitControl.AnnealIterations = run.annealIterations;
  }
  // The verdicts are compared on the discretisation the fits ran: a
  // discretisation no finer one can be measured against (its largest grid
  // more than half the largest any solve may hold) leaves the model
  // unrefined after the fit, which would fit again, on a discretisation
  // chosen from its own measurement (one grid point more or less between
  // two fits moves chi-square by several noise variances).
  if (run.largestGrid > 0) LammSolverSettings.MaxGridSize = run.largestGrid;
  SetSpeciesModel(set.start, 5.9f, SpeciesFloating::SpeciesAndNoise);
  const VerdictEnd end = FitAndRead(species);
  // Counted in the noise put in.
  const double scale = VerdictNoiseScale(noise.sigma);
  const double endChiSquare = ChiSquareOf(FitControl.CurrentRmsd, scale);
  // Room for the objective's own unevenness: a variance, or what it strays
  // by where the noise lies far below the model's numerical error.
  const double uneven = noise.sigma > 0.0f && noise.sigma < 5e-5f
                            ? std::max(1.0, ObjectiveUnevennessAtEnd(scale))
                            : 1.0;
  // The lowest chi-square a fit from the end reaches: Levenberg-Marquardt
  // from it, then the simplex from there.
  ChooseOptimiser(kVerdictOptimisers[1]);
  const VerdictEnd fromTheEnd = FitAndRead(species);
  double lowest = std::min(endChiSquare, ChiSquareOf(FitControl.CurrentRmsd, scale));
  VerdictEnd simplex;
  if (run.simplexAfter) {
    ChooseOptimiser(kVerdictOptimisers[0]);
    simplex = FitAndRead(species);
    lowest = std::min(lowest, ChiSquareOf(FitControl.CurrentRmsd, scale));
  }
  const double gain = endChiSquare - lowest;
  SCOPED_TRACE(testing::Message() << "a fit from the end gains " << gain << " noise variances of "
                                  << scale << " (the end's check counts in " << EndCheckNoise()
                                  << "; chi-square strays by " << uneven << "); " << end.note);
  if (end.converged) {
    EXPECT_LT(gain, 2.0 + uneven);
    // A plain "converged" holds within the room every row has; beyond it,
    // only where the verdict says that the objective's unevenness limits
    // the end.
    if (gain >= 3.0) {
      EXPECT_TRUE(SaysTheObjectiveLimitsTheEnd(end.note)) << end.note;
    }
  } else {
    EXPECT_GT(gain, 1.0);
  }
  // The simplex from Levenberg-Marquardt's end keeps its words.
  if (run.simplexAfter && optimiser.kind == OptimizerChoice::LevenbergMarquardt) {
    EXPECT_EQ(simplex.converged, fromTheEnd.converged) << simplex.note << " | " << fromTheEnd.note;
    EXPECT_EQ(simplex.note.find("restarts"), std::string::npos) << simplex.note;
  }
}

// Every optimiser on these sets, on data with ordinary noise, noise of
// 1e-4 and 1e-5, and none: the fit says "converged" exactly where a
// Levenberg-Marquardt fit from its end, and the simplex after it, gain less
// than two noise variances of chi-square (in the noise put in; without
// noise, in the model's numerical error; one variance more leaves room for
// the objective's own unevenness, or as much as it strays by at 1e-5). And a simplex after
// Levenberg-Marquardt keeps its words.
TEST_P(NoiseVerdictTableTest, ConvergedExactlyWhereAFitFromTheEndGainsLessThanTwoVariances) {
  CheckVerdictAgainstSearchesFromTheEnd(kVerdictOptimisers[std::get<0>(GetParam())],
                                        kVerdictNoises[std::get<1>(GetParam())],
                                        *std::get<2>(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(
    OptimisersNoisesAndSets, NoiseVerdictTableTest,
    testing::Combine(testing::Range(0, static_cast<int>(std::size(kVerdictOptimisers))),
                     testing::Range(0, static_cast<int>(std::size(kVerdictNoises))),
                     testing::Values(&kCleanOneSpecies, &kClosePair)),
    [](const testing::TestParamInfo<std::tuple<int, int, const VerdictSet*>>& tested) {
      return std::string(kVerdictOptimisers[std::get<0>(tested.param)].name) +
             kVerdictNoises[std::get<1>(tested.param)].name + std::get<2>(tested.param)->name;
    });

// One species started on the plateau of a mass of some 1e13 Da, where the
// model has no diffusion: the simplex and annealing alone (whose limits let
// M reach 1e13) settled there and said "converged" with the rmsd twelve
// times the noise, where Levenberg-Marquardt from that very end reached the
// minimum, millions of noise variances lower. The end's own Gauss-Newton
// model is flat along M there and predicts no way down; the judge hands
// such an end over. Held against Levenberg-Marquardt from the end alone
// (the gains at stake are millions of variances), on the small cell of
// FitVerdictTest and a short schedule.
const VerdictSet kPlateauStart{"PlateauStart", {{4.5f, 62000.0f, 1.0f}}, {{4.5f, 9.6e12f, 1.0f}}};

class PlateauVerdictTest : public FitVerdictTest, public testing::WithParamInterface<int> {
 protected:
  // Eight scans of points 0.02 cm apart: the plateau is the same, each
  // evaluation a fraction of the cost.
  void SetUp() override {
    FitVerdictTest::SetUp();
    SetUpVelocityFitCell(8, 0.02, 600.0, kVerdictRpm);
  }
};

TEST_P(PlateauVerdictTest, ConvergedExactlyWhereAFitFromTheEndGainsLessThanTwoVariances) {
  CheckVerdictAgainstSearchesFromTheEnd(kVerdictOptimisers[GetParam()], kVerdictNoises[0],
                                        kPlateauStart, {kVerdictRpm, false, 2, 12, 0});
}

// Annealing alone (Levenberg-Marquardt leaves the plateau by itself, and
// the roads after annealing and the simplex's end are judged as this).
INSTANTIATE_TEST_SUITE_P(Optimisers, PlateauVerdictTest, testing::Values(2),
                         [](const testing::TestParamInfo<int>& tested) {
                           return std::string(kVerdictOptimisers[tested.param].name);
                         });

// One species started where the model has all but no sedimentation and
// diffuses at once (a mass of about a dalton, s of some 1e-3 S): the model
// is then a flat profile whose loading trades with the offsets, and
// chi-square falls along a long, shallow valley of s, M and loading, far
// above the minimum. Annealing alone at a low temperature (3 temperatures
// of 60 evaluations) ends in that valley and hands its end to
// Levenberg-Marquardt, whose own test called each of its ends converged
// where a search from the fit's end gained 8.0 and 2,300 noise variances
// (45.7 on 45 scans of a window's data). The fit is converged only where a
// search from its end gains less than two; a search still gaining says
// "NOT CONVERGED" with the gain it realised.
struct ValleyAnnealing {
  float temperature;
  unsigned seed;
};

class DiffusionValleyVerdictTest : public FitVerdictTest,
                                   public testing::WithParamInterface<ValleyAnnealing> {};

TEST_P(DiffusionValleyVerdictTest, ConvergedOnlyWhereASearchFromTheEndGainsNoMore) {
  SetUpVelocityFitCell(8, 0.02, 600.0, kVerdictRpm);
  MakeReferenceDataWithNoise(kOneSpeciesSet.truth, 3, kVerdictNoise, kVerdictRpm);
  ChooseOptimiser(kVerdictOptimisers[2]);
  FitControl.AnnealSteps = 3;
  FitControl.AnnealIterations = 60;
  FitControl.AnnealStartTemperature = GetParam().temperature;
  SeedClockRandomGenerators(GetParam().seed);
  SetFittedSpecies({{0.004f, 1.3f, 1.0f}});
  const VerdictEnd annealed = FitAndRead(1);
  const double endChiSquare = ChiSquareOf(FitControl.CurrentRmsd, kVerdictNoise);
  ChooseOptimiser(kVerdictOptimisers[1]);
  FitAndRead(1);
  const double gain = endChiSquare - ChiSquareOf(FitControl.CurrentRmsd, kVerdictNoise);
  if (annealed.converged)
    EXPECT_LT(gain, EndSettledGain + 1.0) << annealed.note;
  else
    EXPECT_NE(annealed.note.find("NOT CONVERGED ("), std::string::npos) << annealed.note;
}

INSTANTIATE_TEST_SUITE_P(Schedules, DiffusionValleyVerdictTest,
                         testing::Values(ValleyAnnealing{0.01f, 6u}, ValleyAnnealing{0.001f, 5u}),
                         [](const testing::TestParamInfo<ValleyAnnealing>& tested) {
                           return "Seed" + std::to_string(tested.param.seed);
                         });

// Levenberg-Marquardt started in that valley by the user: its end is the
// lowest point it evaluated, and a difference point or a check's trial
// there lay 4 to 68 noise variances below the end its checks confirmed.
// The fit ended on that point, judged at the other, "converged", and a
// search from it went on down by 7, 7 and 2,300 noise variances. Far from
// the data (rmsd 13-18 times the noise) the objective is itself jagged:
// chi-square runs flat along a value and then jumps, and at steps of 1e-4
// of s or M strays 3-36 noise variances from a smooth curve. From ends every
// check confirmed, Levenberg-Marquardt started anew went 4-34 lower (starts
// 4-7), under words that the objective limits the end: a fit far from its
// data is searched again from its end while that gains. From the last two
// starts every check, stepping along one value at a time, climbed the
// valley's walls: "converged" 125,000 noise variances above the minimum,
// which the simplex from that end reached. Probed along the direction the
// end's curvature determines least, the search goes on to the data. The
// verdict says "converged" only where the same search from the end gains
// no more, plainly only where the simplex gains no more either, and at the
// minimum it says nothing of the objective.
// Where it says that the objective limits the end, a search from the end
// gains no more than the words claim: chi-square straying by X from a
// smooth curve, two points beside the end may differ by twice X. From
// (0.0005, 0.3) Levenberg-Marquardt ended "converged only as far as the
// objective resolves", straying by 2.3 noise variances, and the simplex
// from that end went 141.9 lower; the simplex started at (0.008, 1.3)
// ended so at 2.9, and the searches from its end went 2,342 lower. Far
// from the data chi-square jumps by some 100 noise variances between
// points a thousandth of a value apart (by 5-40 at steps of 1e-5, by 5-11
// at 1e-6, where the straying is measured), so only a search from the end
// tells what lies below it. Started at 30 points of s 0.0005-0.02 S and M
// 0.3-10 Da, the converged ends of either optimiser gain nothing from
// either search. One start of the simplex, judged the same way.
// An end far from its data is searched by the simplex as a simplex fit
// from it would search it, and left only where that gains no more than
// two noise variances: the simplex from such an end is held to two
// whatever the words say of the objective. From (0.0005, 10) by
// Levenberg-Marquardt and (0.0005, 3) by the simplex the first ends lie
// 14.7 and 11.2 above what that search reaches, in an objective said to
// stray by 11.3 and 8.6: had the end been left there, the words would
// have covered it (twice the straying), and a plain search from the end
// gained 17.9 and 13.6.
struct ValleyStart {
  ModelSpecies species;
  bool reachesTheData;
  // The optimiser of the first fit (kVerdictOptimisers).
  int optimiser = 1;
};

class DiffusionValleyMarquardtTest : public FitVerdictTest,
                                     public testing::WithParamInterface<ValleyStart> {};

TEST_P(DiffusionValleyMarquardtTest, ConvergedOnlyWhereASearchFromTheEndGainsNoMore) {
  SetUpVelocityFitCell(8, 0.02, 600.0, kVerdictRpm);
  MakeReferenceDataWithNoise(kOneSpeciesSet.truth, 3, kVerdictNoise, kVerdictRpm);
  ChooseOptimiser(kVerdictOptimisers[GetParam().optimiser]);
  SetFittedSpecies({GetParam().species});
  const VerdictEnd first = FitAndRead(1);
  const double strays = FitOutcome.ObjectiveUnevenness;
  const bool far = FitControl.CurrentRmsd > FarFromTheDataRmsd();
  ChooseOptimiser(kVerdictOptimisers[1]);
  const VerdictEnd again = FitAndRead(1);
  ChooseOptimiser(kVerdictOptimisers[0]);
  const VerdictEnd simplex = FitAndRead(1);
  const double gain = first.chiSquare - std::min(again.chiSquare, simplex.chiSquare);
  const auto points = static_cast<double>(FittedModelValues().size());
  if (!first.converged) {
    EXPECT_NE(first.note.find("NOT CONVERGED"), std::string::npos) << first.note;
  } else {
    // Levenberg-Marquardt again gains no more, whatever the words say of
    // the objective; so does the simplex from an end far from its data.
    // Near them the simplex is held to that where the words say nothing,
    // and to what they claim where they say that the objective limits the
    // end.
    EXPECT_LT(first.chiSquare - again.chiSquare, EndSettledGain + 1.0) << first.note;
    const double claimed = !far && SaysTheObjectiveLimitsTheEnd(first.note)
                               ? std::max(EndSettledGain, 2.0 * strays)
                               : EndSettledGain;
    EXPECT_LT(gain, claimed + 1.0) << first.note << " | searches from the end reached "
                                   << again.chiSquare << " and " << simplex.chiSquare;
  }
  if (GetParam().reachesTheData) {
    EXPECT_LT(first.chiSquare, 2.0 * points) << first.note;
  }
  if (first.chiSquare < 2.0 * points) {
    EXPECT_FALSE(SaysTheObjectiveLimitsTheEnd(first.note)) << first.note;
  } else if (std::min(again.chiSquare, simplex.chiSquare) < 2.0 * points) {
    // A search from the end reached the data: the end was none, whatever
    // the objective's roughness.
    EXPECT_FALSE(first.converged) << first.note << " at " << first.chiSquare
                                  << ", searches from it " << again.chiSquare << " and "
                                  << simplex.chiSquare;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Starts, DiffusionValleyMarquardtTest,
    testing::Values(
        ValleyStart{{0.0005f, 1.0f, 1.0f}, false}, ValleyStart{{0.001f, 0.3f, 1.0f}, false},
        ValleyStart{{0.002f, 1.3f, 1.0f}, false}, ValleyStart{{0.02f, 3.0f, 1.0f}, true},
        ValleyStart{{0.002f, 0.3f, 1.0f}, false}, ValleyStart{{0.004f, 0.3f, 1.0f}, false},
        ValleyStart{{0.008f, 0.3f, 1.0f}, false}, ValleyStart{{0.008f, 3.0f, 1.0f}, true},
        ValleyStart{{0.002f, 10.0f, 1.0f}, true}, ValleyStart{{0.0005f, 0.3f, 1.0f}, false},
        ValleyStart{{0.008f, 1.3f, 1.0f}, false, 0}, ValleyStart{{0.0005f, 10.0f, 1.0f}, false},
        ValleyStart{{0.0005f, 3.0f, 1.0f}, false, 0}),
    [](const testing::TestParamInfo<ValleyStart>& tested) {
      return "Start" + std::to_string(tested.index);
    });

// A simplex fit that ends far from its data where every search stays: its
// end is checked (Gauss-Newton) and handed to Levenberg-Marquardt, searched
// again from there, and searched by the simplex, whose end is checked and
// handed over once more. Where a search or check took no step from the
// end, the others start at that point on the same objective and evaluate
// the same points again, in the same order: on data of two species, one
// species held and the meniscus and bottom floated, 21 evaluations in a
// row repeated earlier ones (the Levenberg-Marquardt searches; 15 with
// those alone not repeated: the end's check), 224 evaluations where 173
// reach the same end and verdict. What may repeat is an end evaluated
// again to leave the model there, and a restart of the simplex around its
// best vertex.
TEST_F(FitVerdictTest, AFarEndRepeatsNoSearchThatStayedThere) {
  SetUpVelocityFitCell(8, 0.02, 600.0, kVerdictRpm);
  MakeReferenceDataWithNoise(kTwoSpeciesSet.truth, 3, kVerdictNoise, kVerdictRpm);
  ChooseOptimiser(kVerdictOptimisers[0]);
  SetSpeciesModel({{5.0f, 62000.0f, 1.2f}}, 5.9f, SpeciesFloating::Nothing);
  FitControl.MINMENISCUS = 5.8f;
  FitControl.MAXMENISCUS = 6.0f;
  FitControl.MINBOTTOM = 7.1f;
  FitControl.MAXBOTTOM = 7.3f;
  ModelParameters.MeniscusFitted = 1;
  ModelParameters.BottomFitted = 1;
  FitControl.TINoiseFitted = true;
  DeriveFitModeFlags();
  PackParameterVector();
  std::vector<std::vector<float>> evaluated;
  const auto savedLog = DebugLog;
  DebugLog = [&evaluated](platform::WindowHandle, const std::string& text) {
    if (text == " --> SimplexSim DONE") evaluated.push_back(DiscreteFloatedValues());
  };
  FitAndRead(1);
  DebugLog = savedLog;
  ASSERT_GT(FitControl.CurrentRmsd, FarFromTheDataRmsd());
  // The longest run of evaluations that repeats an earlier run point for
  // point.
  std::size_t longest = 0;
  for (std::size_t i = 0; i < evaluated.size(); ++i)
    for (std::size_t j = 0; j < i; ++j) {
      std::size_t run = 0;
      while (run <= j && evaluated[i - run] == evaluated[j - run]) ++run;
      longest = std::max(longest, run);
    }
  EXPECT_LT(longest, 10u) << "of " << evaluated.size() << " evaluations";
}

// Levenberg-Marquardt on the meniscus alone, one species held on data of
// two: the end lies far from its data, and Levenberg-Marquardt from it and
// the simplex from it both stay there, as on the batch reference's discrete
// example (one species on three). The simplex's cycles ending at the very
// point Levenberg-Marquardt stayed at found nothing below it; the checks of
// a simplex end (a Gauss-Newton model of it, its trial steps and a
// hand-over) then looked for a way down at a point that search had already
// stayed at: 17 of the example's 65 evaluations, and 18 of 107 here, that moved
// nothing. Each restart of the cycles evaluated again the vertex it spreads
// around, whose value the last cycle had found. The end and its verdict are
// those of the search; what it costs is its searches' own evaluations.
TEST_F(FitVerdictTest, AFarEndEverySearchStaysAtIsNotCheckedAgain) {
  SetUpVelocityFitCell(8, 0.02, 600.0, kVerdictRpm);
  MakeReferenceDataWithNoise(kTwoSpeciesSet.truth, 3, kVerdictNoise, kVerdictRpm);
  ChooseOptimiser(kVerdictOptimisers[1]);
  SetSpeciesModel({{5.0f, 62000.0f, 1.2f}}, 5.9f, SpeciesFloating::Nothing);
  FitControl.MINMENISCUS = 5.8f;
  FitControl.MAXMENISCUS = 6.0f;
  ModelParameters.MeniscusFitted = 1;
  FitControl.TINoiseFitted = true;
  DeriveFitModeFlags();
  PackParameterVector();
  std::vector<std::vector<float>> evaluated;
  const auto savedLog = DebugLog;
  DebugLog = [&evaluated](platform::WindowHandle, const std::string& text) {
    if (text == " --> SimplexSim DONE") evaluated.push_back(DiscreteFloatedValues());
  };
  const VerdictEnd end = FitAndRead(1);
  DebugLog = savedLog;
  ASSERT_GT(FitControl.CurrentRmsd, FarFromTheDataRmsd());
  EXPECT_TRUE(end.converged) << end.note;
  // Every evaluation of a point evaluated before leaves the model at an end
  // a search left it at: 7 here, where a restart of the simplex's cycles
  // evaluated its first vertex again (8), and the simplex end's checks at
  // the point every search stayed at repeated more (12, of 107).
  std::size_t again = 0;
  for (auto i = evaluated.begin(); i != evaluated.end(); ++i)
    if (std::find(evaluated.begin(), i, *i) != i) ++again;
  EXPECT_LE(again, 7u) << "of " << evaluated.size() << " evaluations";
  // Levenberg-Marquardt's search and checks, its search again from the end,
  // the simplex's cycles and the measurements of the end: 89.
  EXPECT_LE(evaluated.size(), 95u);
}

// Clean data whose model's numerical error on the user's settings lies
// above their noise (3.0 S, 35,568 Da at 60,000 rpm, 12 scans, the meniscus
// floated): 3 fringes at noise 1e-4 and an absorbance of 0.8 at 1e-5.
// Levenberg-Marquardt counted its gains in the model's error, several times
// the noise as the program estimates it, and said "converged"
// 4.3 and 13.8 of those noise variances above the end the simplex from it
// reached (on 20 scans 18 and 103 variances of the noise put in): on the
// discretisation the end was reached with, the chi-square at a point
// repeats exactly and follows a smooth curve through the end, so the
// model's error hides no gain there. Counted in the data's own noise (as
// the program estimates it, which the verdict reads), the end is the
// minimum a search from it finds, or its verdict says what limits it: at
// 1e-5 a single float step of the meniscus (4.8e-7 cm) moves chi-square
// by 4.7 variances, and the simplex, on the same discretisation, ended
// 3.2 below Levenberg-Marquardt's end one such step away under a plain
// "converged".
struct ErrorAboveNoise {
  const char* name;
  float loading, sigma;
};

class ErrorAboveNoiseVerdictTest : public ModelsTest,
                                   public testing::WithParamInterface<ErrorAboveNoise> {
 protected:
  void SetUp() override {
    ModelsTest::SetUp();
    FitDriverSettings = FitDriverSettingsRecord{};
    SeedClockRandomGenerators(5);
    const double omega = kRpm * 3.14159265358979323846 / 30.0;
    const double across = std::log(7.0 / 5.9) / (3.0e-13 * omega * omega);
    SetUpVelocityFitCell(kScans, 0.005, across / kScans, kRpm);
  }
  static constexpr float kRpm = 60000.0f;
  static constexpr int kScans = 12;
};

TEST_P(ErrorAboveNoiseVerdictTest,
       LevenbergMarquardtIsConvergedOnlyWhereTheSimplexFromItsEndGainsNothing) {
  const ErrorAboveNoise& c = GetParam();
  MakeReferenceDataWithNoise({{3.0f, 35568.0f, c.loading}}, 1, c.sigma, kRpm);
  ASSERT_GT(ModelNumericalError(), 3.0 * c.sigma);
  ChooseOptimiser(kVerdictOptimisers[1]);
  SetSpeciesModel({{2.9f, 33000.0f, 0.97f * c.loading}}, 5.903f,
                  SpeciesFloating::SpeciesNoiseAndMeniscus);
  const VerdictEnd end = FitAndRead(1);
  ASSERT_TRUE(end.converged) << end.note;
  const double noise = EndCheckNoise();
  const double endChiSquare = ChiSquareOf(FitControl.CurrentRmsd, noise);
  // Room, as in the verdict table, for what chi-square strays by where the
  // noise lies far below the model's numerical error: no verdict resolves
  // finer than that.
  const double uneven = c.sigma < 5e-5f ? std::max(1.0, ObjectiveUnevennessAtEnd(noise)) : 0.0;
  // The simplex from that end runs on the discretisation the end was
  // reached with: the two ends are compared on one objective.
  const std::string discretization = FitOutcome.Discretization;
  ChooseOptimiser(kVerdictOptimisers[0]);
  FitAndRead(1);
  EXPECT_EQ(FitOutcome.Discretization, discretization);
  const double gain = endChiSquare - ChiSquareOf(FitControl.CurrentRmsd, noise);
  EXPECT_LT(gain, EndSettledGain + uneven)
      << "the simplex from the end gains " << gain << " noise variances of " << noise
      << " (chi-square strays by " << uneven << ")";
  // A gain beyond the 2 an end is judged by, on the one objective the
  // simplex ran on too, is one the verdict must have owned up to.
  if (gain > EndSettledGain) {
    EXPECT_TRUE(SaysTheObjectiveLimitsTheEnd(end.note))
        << "a plain verdict " << gain << " noise variances above the simplex from it: " << end.note;
  }
}

INSTANTIATE_TEST_SUITE_P(CleanData, ErrorAboveNoiseVerdictTest,
                         testing::Values(ErrorAboveNoise{"ThreeFringesAt1e4", 3.0f, 1e-4f},
                                         ErrorAboveNoise{"AbsorbanceAt1e5", 0.8f, 1e-5f}),
                         [](const testing::TestParamInfo<ErrorAboveNoise>& tested) {
                           return std::string(tested.param.name);
                         });

// One species (3.0 S, 35,568 Da at an absorbance of 0.8, noise 1e-5, 60,000
// rpm) beside a second of loading 0.01 (5.0 S, 80 kDa),
// fitted as one species with the meniscus by Levenberg-Marquardt, on 6
// scans of points 0.02 cm apart: the end lies far from its data (rmsd 30
// times the noise and the model's error), and the model's error there is
// more than a hundredth of the rmsd, so the measurement of that error fits
// again on a finer discretisation (1.78 x the settings). That fit's end
// skipped the search again that every end far from its data passes, and
// was called converged where Levenberg-Marquardt from it, on the same
// discretisation, went 22.6 noise variances lower (98 on 12 scans of points
// 0.005 cm apart, and 16 from the simplex's end there). Whatever the words
// say of the objective, Levenberg-Marquardt from a converged end gains no
// more than two.
TEST_F(FitVerdictTest, AFitRepeatedFinerFarFromItsDataIsSearchedAgainOnItsDiscretisation) {
  constexpr float kRpm = 60000.0f;
  constexpr int kScans = 6;
  const double omega = kRpm * 3.14159265358979323846 / 30.0;
  const double across = std::log(7.0 / 5.9) / (3.0e-13 * omega * omega);
  SetUpVelocityFitCell(kScans, 0.02, across / kScans, kRpm);
  MakeReferenceDataWithNoise({{3.0f, 35568.0f, 0.8f}, {5.0f, 80000.0f, 0.01f}}, 1, 1e-5f, kRpm);
  ChooseOptimiser(kVerdictOptimisers[1]);
  SetSpeciesModel({{3.1f, 37000.0f, 0.85f}}, 5.903f, SpeciesFloating::SpeciesNoiseAndMeniscus);
  const VerdictEnd end = FitAndRead(1);
  const double noise = EndCheckNoise();
  const double rmsd = FitControl.CurrentRmsd;
  // The case at stake: fitted again finer (not only solved again there),
  // and far from the data on that discretisation.
  const std::string discretization = FitOutcome.Discretization;
  ASSERT_NE(discretization.find("x finer"), std::string::npos) << discretization;
  ASSERT_EQ(end.note.find("without a new search"), std::string::npos) << end.note;
  ASSERT_GT(rmsd, RmsdFarAboveNoiseFactor * std::hypot(noise, FitOutcome.ModelError));
  const double endChiSquare = ChiSquareOf(rmsd, noise);
  FitAndRead(1);
  EXPECT_EQ(FitOutcome.Discretization, discretization);
  const double gain = endChiSquare - ChiSquareOf(FitControl.CurrentRmsd, noise);
  if (end.converged)
    EXPECT_LT(gain, EndSettledGain + 1.0) << end.note;
  else
    EXPECT_NE(end.note.find("NOT CONVERGED"), std::string::npos) << end.note;
}

// Annealing alone on a schedule of 3 temperatures of 45 evaluations on the
// one clean species with noise sigma (the data made with seed), held
// against Levenberg-Marquardt from its end and the simplex after that:
// the chi-square each end lies above the lowest of the three, in noise
// variances of sigma (the model's numerical error without noise).
struct AnnealedAgainstFitsFromItsEnd {
  VerdictEnd annealed, marquardt;
  double gain = 0.0, marquardtGain = 0.0;
};
AnnealedAgainstFitsFromItsEnd AnnealAloneAndFitFromTheEnd(float sigma, unsigned seed) {
  MakeReferenceDataWithNoise(kCleanOneSpecies.truth, seed, sigma, kCleanRpm);
  ChooseOptimiser(kVerdictOptimisers[2]);
  FitControl.AnnealSteps = 3;
  FitControl.AnnealIterations = 45;
  LammSolverSettings.MaxGridSize = MostLammGridSize / 2 + 1;
  SetSpeciesModel(kCleanOneSpecies.start, 5.9f, SpeciesFloating::SpeciesAndNoise);
  AnnealedAgainstFitsFromItsEnd ends;
  ends.annealed = FitAndRead(1);
  const double scale = VerdictNoiseScale(sigma);
  const double endChiSquare = ChiSquareOf(FitControl.CurrentRmsd, scale);
  ChooseOptimiser(kVerdictOptimisers[1]);
  ends.marquardt = FitAndRead(1);
  const double marquardtChiSquare = ChiSquareOf(FitControl.CurrentRmsd, scale);
  ChooseOptimiser(kVerdictOptimisers[0]);
  FitAndRead(1);
  const double lowest =
      std::min({endChiSquare, marquardtChiSquare, ChiSquareOf(FitControl.CurrentRmsd, scale)});
  ends.gain = endChiSquare - lowest;
  ends.marquardtGain = marquardtChiSquare - lowest;
  return ends;
}

// With noise of 1e-4 of the loading: the schedule ends 4-6 noise variances
// above the minimum (s some 1e-5 of itself low, along a smooth valley:
// chi-square along the way to the minimum strays from a smooth curve by a
// fifth of a variance at most), where the Gauss-Newton model of the end
// predicted 30 variances that neither its step, its half nor its damped
// forms realised, and said "converged". Levenberg-Marquardt from that end
// stayed there and said "converged" too: its difference quotients, some
// 1e-3 of s wide, blur a valley of 1e-6, and its probe stepped as wide.
// The simplex after it finds the minimum.
TEST_F(CleanDataVerdictTest, AnnealingEndingAboveTheMinimumIsNotCalledConverged) {
  const AnnealedAgainstFitsFromItsEnd ends = AnnealAloneAndFitFromTheEnd(1e-4f, 3);
  if (ends.annealed.converged)
    EXPECT_LT(ends.gain, 3.0) << ends.annealed.note;
  else
    EXPECT_GT(ends.gain, 1.0) << ends.annealed.note;
  // Levenberg-Marquardt from the annealing's end: converged only at the
  // minimum.
  if (ends.marquardt.converged) {
    EXPECT_LT(ends.marquardtGain, 3.0) << ends.marquardt.note;
  }
}

class AnnealingSeedsVerdictTest : public CleanDataVerdictTest,
                                  public testing::WithParamInterface<unsigned> {};

// With noise of 1e-3, over the seeds of the noise: the schedule's end was
// called "converged" where Levenberg-Marquardt from it gained 2.4 and 2.9
// noise variances (seeds 28 and 33; 2 of 40 seeds above two): none of the
// trial steps of the end's Gauss-Newton model gained two. The schedule's
// own last evaluations around its end show the way down. Converged only
// within two variances of what a fit from the end reaches.
TEST_P(AnnealingSeedsVerdictTest, ConvergedOnlyWithinTwoVariancesOfAFitFromTheEnd) {
  const AnnealedAgainstFitsFromItsEnd ends = AnnealAloneAndFitFromTheEnd(1e-3f, GetParam());
  if (ends.annealed.converged)
    EXPECT_LT(ends.gain, 2.0) << ends.annealed.note;
  else
    EXPECT_GT(ends.gain, 1.0) << ends.annealed.note;
}

INSTANTIATE_TEST_SUITE_P(Seeds, AnnealingSeedsVerdictTest, testing::Values(28u, 33u));

// At the minimum of the clean species with noise of 1e-4 (the table's
// cell), annealing alone (3 temperatures of 60 evaluations) ends where its
// own last points model no way down, while the Gauss-Newton model of the
// end predicts some 29 noise variances that every one of its trial steps
// refuses: both views of points actually evaluated agree. The end is a
// minimum, said without a Levenberg-Marquardt search from it, which gained
// nothing there at the cost of a fifth of the schedule's evaluations (the
// verdict against the searches from the end is the table's row).
TEST_F(CleanDataVerdictTest, AnAnnealingEndItsPointsAndTrialsAgreeOnIsJudgedWithoutAHandOver) {
  MakeReferenceDataWithNoise(kCleanOneSpecies.truth, 3, 1e-4f, kCleanRpm);
  ChooseOptimiser(kVerdictOptimisers[2]);
  FitControl.AnnealSteps = 3;
  FitControl.AnnealIterations = 60;
  LammSolverSettings.MaxGridSize = MostLammGridSize / 2 + 1;
  SetSpeciesModel(kCleanOneSpecies.start, 5.9f, SpeciesFloating::SpeciesAndNoise);
  // The schedule's evaluations, then the end's check, its trials and
  // whatever the end is handed to.
  int evaluations = 0;
  FitDisplayLinks.ShowEvaluationProgress = [&evaluations](platform::WindowHandle,
                                                          const std::string&,
                                                          const std::string&) { ++evaluations; };
  const VerdictEnd end = FitAndRead(1);
  EXPECT_TRUE(end.converged) << end.note;
  // Its check costs the Gauss-Newton model and its trials, some 17; a
  // Levenberg-Marquardt search from the end 33 more.
  EXPECT_LE(evaluations, FitControl.AnnealSteps * FitControl.AnnealIterations + 30) << end.note;
}

// The check of a search's end that the simplex, annealing and the
// distribution fits share, at a converged end and at that end moved along
// s until chi-square lies eight noise variances higher (the noise put into the
// data, else the model's numerical error), on data with noise of 1e-5
// of the loading and on data without noise: the end is a minimum, the
// moved one is not. Counted against 5e-4 of the signal's span, eight such
// variances were less than one, and the moved end passed as a minimum.
TEST_F(FitVerdictTest, TheEndCheckTellsAnEndEightNoiseVariancesAboveTheMinimum) {
  for (const float sigma : {1e-5f, 0.0f}) {
    SCOPED_TRACE(sigma);
    MakeReferenceDataWithNoise(kOneSpeciesSet.truth, 3, sigma);
    LammSolverSettings.MaxGridSize = MostLammGridSize / 2 + 1;
    ChooseOptimiser(kVerdictOptimisers[1]);
    SetFittedSpecies(kOneSpeciesSet.truth);
    ASSERT_TRUE(FitAndRead(1).converged) << FitOutcomeNote();
    std::vector<float> end = PackedFloatedValues();
    const int n = static_cast<int>(end.size()) - 1;
    SearchEndProblem search;
    search.objective = [](float* p) { return SimplexSim(p, nullptr); };
    search.setDerivativeSteps = [] { SetDiscreteDerivativeSteps(FloatingItemNumbers()); };
    search.noise = EndCheckNoise();
    const double scale = VerdictNoiseScale(sigma);
    EXPECT_EQ(JudgeSearchEnd(nullptr, search, n, end).reason, "");
    // s moved so that chi-square rises by eight noise variances.
    const std::size_t s = PlaceOfS();
    ASSERT_LE(s, static_cast<std::size_t>(n));
    const auto rise = [&](double relative) {
      std::vector<float> point = end;
      const double atEnd = ChiSquareOf(search.objective(point.data()), scale);
      point[s] = static_cast<float>(end[s] * (1.0 + relative));
      return ChiSquareOf(search.objective(point.data()), scale) - atEnd;
    };
    const double first = rise(1e-3);
    ASSERT_GT(first, 0.0);
    double relative = 1e-3 * std::sqrt(8.0 / first);
    // Once more from there: so close to the minimum the rise is not yet
    // quadratic in the step.
    relative *= std::sqrt(8.0 / rise(relative));
    const double eight = rise(relative);
    ASSERT_GT(eight, 5.0);
    ASSERT_LT(eight, 12.0);
    std::vector<float> moved = end;
    moved[s] = static_cast<float>(end[s] * (1.0 + relative));
    EXPECT_NE(JudgeSearchEnd(nullptr, search, n, moved).reason, "");
  }
}

// A floated value the data do not see: the bottom beside fitted radii
// 6.05-6.60 cm only (held anywhere in its range 7.20-7.30 cm the fit's
// chi-square differs by a fraction of a noise variance), and the meniscus
// of a species fitted on the plateau alone (6.6-7.0 cm, which no boundary
// reaches: the plateau's height does not depend on the meniscus). A
// species' mass the data leave open is named by every optimiser in
// HiddenSpeciesVerdictTest.
struct UnseenValue {
  const char* name;
  const char* named;  // the value's name in the warning
  float left, right;  // the fitted radii
  bool bottom, meniscus;
};
const UnseenValue kUnseenValues[] = {{"Bottom", "bottom", 6.05f, 6.60f, true, false},
                                     {"Meniscus", "meniscus", 6.6f, 7.0f, false, true}};

class UnseenValueVerdictTest : public FitVerdictTest,
                               public testing::WithParamInterface<std::tuple<int, int>> {};

// Every optimiser names each such value "not determined by the data". Each
// ended "converged" without a word of the bottom: Levenberg-Marquardt at
// 7.296, the simplex at 7.240, annealing at 7.204, since only species values
// were judged by their standard errors.
TEST_P(UnseenValueVerdictTest, EveryOptimiserNamesAFloatedValueTheDataDoNotSee) {
  const VerdictOptimiser& optimiser = kVerdictOptimisers[std::get<0>(GetParam())];
  const UnseenValue& unseen = kUnseenValues[std::get<1>(GetParam())];
  MakeReferenceData(kOneSpeciesSet.truth, 3);
  ChooseOptimiser(optimiser);
  SetFittedSpecies(kOneSpeciesSet.start);
  ModelParametersRecord& mp = ModelParameters;
  FitControl.MINBOTTOM = 7.20f;
  FitControl.MAXBOTTOM = 7.30f;
  FitControl.MINMENISCUS = 5.85f;
  FitControl.MAXMENISCUS = 5.95f;
  mp.BottomFitted = unseen.bottom ? 1 : 0;
  mp.MeniscusFitted = unseen.meniscus ? 1 : 0;
  DeriveFitModeFlags();
  PackParameterVector();
  ScanDataSet.FitLeftLim = unseen.left;
  ScanDataSet.FitRightLim = unseen.right;
  SetFirstFitIndex();
  SetLastFitIndex();
  const VerdictEnd end = FitAndRead(1);
  bool named = false;
  for (const std::string& w : UndeterminedWarnings())
    named = named ||
            (w.find(unseen.named) != std::string::npos &&
             w.find("not determined by the data") != std::string::npos) ||
            (std::string(unseen.named) == "M1" &&
             w.find("species 1 is not determined by the data") != std::string::npos);
  EXPECT_TRUE(named) << end.note;
}

INSTANTIATE_TEST_SUITE_P(
    OptimisersAndValues, UnseenValueVerdictTest,
    testing::Combine(testing::Range(0, static_cast<int>(std::size(kVerdictOptimisers))),
                     testing::Range(0, static_cast<int>(std::size(kUnseenValues)))),
    [](const testing::TestParamInfo<std::tuple<int, int>>& tested) {
      return std::string(kVerdictOptimisers[std::get<0>(tested.param)].name) +
             kUnseenValues[std::get<1>(tested.param)].name;
    });

}  // namespace

// An end some 300 noise variances above the minimum along s, whose model
// cannot be computed a hundredth of the way towards the minimum and beyond
// (a solver that fails there, as at -30 S): every step the end's check
// tries that way has no model. An end whose check could not evaluate its
// way down is no minimum: annealing alone ended so was called converged 630
// noise variances above what Levenberg-Marquardt from it reached.
TEST_F(FitVerdictTest, AnEndWhoseWayDownCannotBeEvaluatedIsNoMinimum) {
  SetUpVelocityFitCell(8, 0.02, 600.0, kVerdictRpm);
  MakeReferenceDataWithNoise(kOneSpeciesSet.truth, 3, kVerdictNoise);
  ChooseOptimiser(kVerdictOptimisers[1]);
  SetFittedSpecies(kOneSpeciesSet.truth);
  ASSERT_TRUE(FitAndRead(1).converged) << FitOutcomeNote();
  std::vector<float> minimum = PackedFloatedValues();
  const int n = static_cast<int>(minimum.size()) - 1;
  const std::size_t s = PlaceOfS();
  ASSERT_LE(s, static_cast<std::size_t>(n));
  const FitObjective model = [](float* p) { return SimplexSim(p, nullptr); };
  const auto chiSquareAt = [&](std::vector<float> point) {
    return ChiSquareOf(model(point.data()), kVerdictNoise);
  };
  const double atMinimum = chiSquareAt(minimum);
  // s moved until chi-square lies some 300 variances higher.
  std::vector<float> end = minimum;
  double relative = 1e-3, rise = 0.0;
  for (int k = 0; k < 3; ++k) {
    end[s] = static_cast<float>(minimum[s] * (1.0 + relative));
    rise = chiSquareAt(end) - atMinimum;
    ASSERT_GT(rise, 0.0);
    relative *= std::sqrt(300.0 / rise);
  }
  ASSERT_GT(rise, 200.0);
  ASSERT_LT(rise, 450.0);
  const float way = minimum[s] - end[s];
  SearchEndProblem search;
  search.objective = [&](float* p) {
    if ((p[s] - end[s]) / way > 0.01f) return FailedEvaluationValue;
    return SimplexSim(p, nullptr);
  };
  search.setDerivativeSteps = [] { SetDiscreteDerivativeSteps(FloatingItemNumbers()); };
  search.noise = EndCheckNoise();
  const SearchEndJudgement judged = JudgeSearchEnd(nullptr, search, n, end);
  EXPECT_NE(RuleOnSearchEnd({judged.Gains(), judged.Blind(), 1, false}), EndRuling::Minimum)
      << "the end's check found " << (judged.Gains() ? judged.reason : "no gain");
}

namespace {

// What the rmsd of each evaluation of an annealing fit shows: from the
// schedule's last temperature on, every point below the best the earlier
// temperatures reached has no model (as beyond a solver's reach), until a
// Levenberg-Marquardt search begins (its steps count from 0 again). The
// schedule then ends at that best, and every way down its end's check
// tries has no model; the search it hands the end to sees the data as
// they are.
struct ScheduleWayDown {
  float best = std::numeric_limits<float>::infinity();
  int highestStep = 0;
  bool searchBegun = false;
  int failed = 0;
};
ScheduleWayDown WayDownOfTheSchedule;

bool NoModelBelowTheEarlierTemperatures(float& rmsd) {
  ScheduleWayDown& w = WayDownOfTheSchedule;
  rmsd = ScanRmsd();
  const int step = FitControl.OptimizerStep;
  w.searchBegun = w.searchBegun || step < w.highestStep;
  w.highestStep = std::max(w.highestStep, step);
  if (w.searchBegun) return true;
  if (step < FitControl.AnnealSteps) {
    w.best = std::min(w.best, rmsd);
  } else if (rmsd < w.best) {
    rmsd = std::numeric_limits<float>::quiet_NaN();
    ++w.failed;
  }
  return true;
}

}  // namespace

// Annealing alone whose end's way down has no model: its check's trials
// that way all fail, and none of those that evaluate gains. Such an end is
// handed to Levenberg-Marquardt, which goes on from it, or the fit says
// "NOT CONVERGED"; never is the end "converged" while a search from it
// goes lower.
TEST_F(FitVerdictTest, AnAnnealingEndWhoseWayDownHasNoModelIsNoMinimum) {
  SetUpVelocityFitCell(8, 0.02, 600.0, kVerdictRpm);
  MakeReferenceDataWithNoise(kOneSpeciesSet.truth, 3, kVerdictNoise);
  ChooseOptimiser(kVerdictOptimisers[2]);
  FitControl.AnnealSteps = 3;
  FitControl.AnnealIterations = 45;
  SetFittedSpecies(kOneSpeciesSet.start);
  const auto measured = SimulationRoads.NonlinearDetectionRmsd;
  struct PutBack {
    decltype(measured) kept;
    ~PutBack() { SimulationRoads.NonlinearDetectionRmsd = kept; }
  } putBack{measured};
  WayDownOfTheSchedule = {};
  SimulationRoads.NonlinearDetectionRmsd = NoModelBelowTheEarlierTemperatures;
  const VerdictEnd annealed = FitAndRead(1);
  SimulationRoads.NonlinearDetectionRmsd = measured;
  ASSERT_GT(WayDownOfTheSchedule.failed, 0);
  const double endChiSquare = ChiSquareOf(FitControl.CurrentRmsd, kVerdictNoise);
  ChooseOptimiser(kVerdictOptimisers[1]);
  FitAndRead(1);
  const double lowest = ChiSquareOf(FitControl.CurrentRmsd, kVerdictNoise);
  // The schedule ended where a search had a way down to take.
  ASSERT_GT(ChiSquareOf(WayDownOfTheSchedule.best, kVerdictNoise) - lowest, 3.0 * EndSettledGain);
  if (annealed.converged)
    EXPECT_LT(endChiSquare - lowest, EndSettledGain) << annealed.note;
  else
    EXPECT_NE(annealed.note.find("NOT CONVERGED ("), std::string::npos) << annealed.note;
}

// Data whose noise shrinks at every start of a Levenberg-Marquardt search
// (each start sees chi-square some 20 noise variances below the start
// before, for the row's first starts): the search a simplex end is handed
// to is started again from its own end while that gains, and a search
// still gaining after its last start says "NOT CONVERGED" with the gain it
// realised; one whose data stand after its third start is converged there.
// A search begins at step 0.
struct ShrinkingNoiseRow {
  const char* name;
  int shrinks;  // the starts after which the data stand
  bool converged;
};

class ShrinkingNoiseVerdictTest : public FitVerdictTest,
                                  public testing::WithParamInterface<ShrinkingNoiseRow> {};

TEST_P(ShrinkingNoiseVerdictTest, AHandedOverSearchGoesOnWhileAStartFromItsEndGains) {
  SetUpVelocityFitCell(8, 0.02, 600.0, kVerdictRpm);
  const auto signals = [] {
    std::vector<std::vector<float>> kept;
    for (int j = 1; j <= ScanDataSet.NFILES; ++j)
      kept.emplace_back(ScanDataSet.ScanSignal[j].data() + 1,
                        ScanDataSet.ScanSignal[j].data() + 1 + ScanDataSet.ScanPointCount[j]);
    return kept;
  };
  MakeReferenceDataWithNoise(kOneSpeciesSet.truth, 3, 0.0f);
  const std::vector<std::vector<float>> clean = signals();
  MakeReferenceDataWithNoise(kOneSpeciesSet.truth, 3, kVerdictNoise);
  const std::vector<std::vector<float>> noisy = signals();
  ChooseOptimiser(kVerdictOptimisers[0]);
  SetFittedSpecies(kOneSpeciesSet.truth);
  const int shrinks = GetParam().shrinks;
  // Chi-square some 20 noise variances lower at each start.
  const double kept = std::sqrt(1.0 - 20.0 / FittedPointCount());
  int starts = 0;
  const auto log = DebugLog;
  struct PutBack {
    decltype(DebugLog) keptLog;
    ~PutBack() { DebugLog = keptLog; }
  } putBack{log};
  DebugLog = [&](platform::WindowHandle, const std::string& text) {
    if (text != "\nEnter mlmin" || FitControl.OptimizerStep != 0) return;
    if (++starts > shrinks) return;
    const double share = std::pow(kept, starts);
    for (int j = 1; j <= ScanDataSet.NFILES; ++j)
      for (int k = 1; k <= ScanDataSet.ScanPointCount[j]; ++k) {
        const auto jj = static_cast<std::size_t>(j - 1), kk = static_cast<std::size_t>(k - 1);
        ScanDataSet.ScanSignal[j][k] =
            static_cast<float>(clean[jj][kk] + share * (noisy[jj][kk] - clean[jj][kk]));
      }
  };
  const VerdictEnd end = FitAndRead(1);
  ASSERT_GT(starts, 0) << "the simplex end was handed over";
  EXPECT_EQ(end.converged, GetParam().converged) << end.note;
  if (!GetParam().converged) {
    EXPECT_NE(end.note.find("NOT CONVERGED (a search from the end still lowers chi-square by"),
              std::string::npos)
        << end.note;
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, ShrinkingNoiseVerdictTest,
                         testing::Values(ShrinkingNoiseRow{"ShrinkingAtEveryStart", 1000, false},
                                         ShrinkingNoiseRow{"StandingAfterTheThirdStart", 3, true}),
                         [](const testing::TestParamInfo<ShrinkingNoiseRow>& tested) {
                           return std::string(tested.param.name);
                         });

// A floated value that ends at its limit is judged as any other. Fitted
// radii 6.05-6.90 cm barely see a bottom held within 7.10-7.15 cm below
// its true 7.20: the simplex ends at the upper limit. Its end check took the
// curvature with the bottom's difference beyond that limit, where the
// model holds it and nothing changes; the judgement of what the data leave
// open reused that curvature, took the bottom for a value the model sets
// and judged it not at all: the note said only "bottom at its upper limit
// 7.1500" (its standard error there is 1.6 cm). Levenberg-Marquardt from
// the simplex's end goes on to the lower limit, where the bottom is named
// as well.
TEST_F(FitVerdictTest, AnUnseenBottomEndingAtALimitIsNamedByTheSimplex) {
  MakeReferenceData(kOneSpeciesSet.truth, 3);
  ChooseOptimiser(kVerdictOptimisers[0]);
  SetFittedSpecies(kOneSpeciesSet.truth);
  FitControl.MINBOTTOM = 7.10f;
  FitControl.MAXBOTTOM = 7.15f;
  ModelParameters.Bottom = 7.15f;
  ModelParameters.BottomFitted = 1;
  DeriveFitModeFlags();
  PackParameterVector();
  ScanDataSet.FitLeftLim = 6.05f;
  ScanDataSet.FitRightLim = 6.90f;
  SetFirstFitIndex();
  SetLastFitIndex();
  const VerdictEnd end = FitAndRead(1);
  ASSERT_TRUE(std::fabs(ModelParameters.Bottom - 7.15f) < 1e-4f ||
              std::fabs(ModelParameters.Bottom - 7.10f) < 1e-4f)
      << ModelParameters.Bottom << ": " << end.note;
  bool named = false;
  for (const std::string& w : UndeterminedWarnings())
    named = named || w.find("bottom") != std::string::npos;
  EXPECT_TRUE(named) << end.note;
}
