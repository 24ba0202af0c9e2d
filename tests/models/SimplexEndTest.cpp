// The check of a simplex end on the evaluations the simplex made there
// (models/SimplexEndEvidence.h): on an objective whose minimum is known,
// and on a close pair of species fitted by the simplex, whose end is said
// converged only where Levenberg-Marquardt from it gains less than two
// noise variances of chi-square.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "models/FitDriver.h"
#include "models/FitOutcomeChecks.h"
#include "models/ModelErrorMeasure.h"
#include "models/ModelsTestSupport.h"
#include "models/NelderMead.h"
#include "models/SimulateModel.h"
#include "models/SimplexEndEvidence.h"
#include "numerics/OneBasedArrays.h"
#include "numerics/RandomNumbers.h"
#include "state/LammSolverSettings.h"

namespace {

class SimplexEndTest : public ModelsTest {
 protected:
  void SetUp() override {
    ModelsTest::SetUp();
    FitDriverSettings = FitDriverSettingsRecord{};
  }
};

// The gain in chi-square, in variances of the noise (0: the end check's
// own), that Levenberg-Marquardt reaches from the end the model stands at.
double MarquardtGainFromTheEnd(double noise) {
  if (noise == 0.0) noise = EndCheckNoise();
  const double end = FitControl.CurrentRmsd;
  FitDriverSettings.OptimizerKind = OptimizerChoice::LevenbergMarquardt;
  EXPECT_TRUE(FitDriver(nullptr));
  const double marquardt = FitControl.CurrentRmsd;
  const double points = static_cast<double>(FittedModelValues().size());
  return points * (end * end - marquardt * marquardt) / (noise * noise);
}

// The simplex from where the model stands says "converged" only where
// Levenberg-Marquardt from its end gains less than two noise variances,
// and "NOT CONVERGED" only where it gains more than one.
void ExpectTheSimplexVerdictOfAFitFromItsEnd(double noise) {
  FitDriverSettings.OptimizerKind = OptimizerChoice::Simplex;
  ASSERT_TRUE(FitDriver(nullptr));
  const bool converged = FitOutcome.Converged;
  const std::string note = FitOutcomeNote();
  const double gain = MarquardtGainFromTheEnd(noise);
  SCOPED_TRACE(testing::Message() << "Levenberg-Marquardt from the end gains " << gain
                                  << " noise variances; the simplex said: " << note);
  if (converged)
    EXPECT_LT(gain, 2.0);
  else
    EXPECT_GT(gain, 1.0);
}

// A narrow straight valley (its floor 100 times flatter than its walls)
// with chi-square 1 + excess at its lowest point (1, 1), given as the rmsd
// of one point; gains counted in variances of noise 0.01, so that an excess
// of 1e-4 is one of them.
constexpr double kValleyNoise = 0.01;
double ValleyExcess(const float* x) {
  const double across = 100.0 * (x[1] - x[2]), along = x[1] + x[2] - 2.0;
  return across * across + along * along;
}
float ValleyRmsd(float* x) {
  return static_cast<float>(std::sqrt(1.0 + ValleyExcess(x)));
}

// The points a simplex kept around (1, 1): two rings of ten, at half and
// once `radius`, the second turned half a step; each kept with
// value(point, its place on its ring).
SimplexEvaluations RingsAroundTheEnd(double radius,
                                     const std::function<float(float*, int)>& value) {
  SimplexEvaluations kept(2);
  for (int ring = 1; ring <= 2; ++ring)
    for (int j = 0; j < 10; ++j) {
      const double angle = 2.0 * std::acos(-1.0) * (j + 0.5 * ring) / 10.0;
      const double r = 0.5 * radius * ring;
      float x[3] = {0.0f, static_cast<float>(1.0 + r * std::cos(angle)),
                    static_cast<float>(1.0 + r * std::sin(angle))};
      kept.Keep(x, value(x, j));
    }
  return kept;
}

SimplexEvaluations TwoRingsAroundTheEnd(double radius, const FitObjective& objective) {
  return RingsAroundTheEnd(radius, [&](float* x, int) { return objective(x); });
}

// The rmsd of one point whose chi-square lies `variances` noise variances
// (of kValleyNoise) above 1.
float RmsdAbove(double variances) {
  return static_cast<float>(std::sqrt(1.0 + kValleyNoise * kValleyNoise * variances));
}

// A round bowl around (1, 1) whose chi-square rises by one noise variance
// over kBowlRadius: the excess in noise variances.
constexpr double kBowlRadius = 0.01;
double ExcessInTheBowl(const float* x) {
  const double dx = x[1] - 1.0, dy = x[2] - 1.0;
  return (dx * dx + dy * dy) / (kBowlRadius * kBowlRadius);
}

// The two rings on the bowl, every other point raised by twice `jagged`
// noise variances, which no quadratic follows.
SimplexEvaluations JaggedRingsOnTheBowl(double jagged) {
  return RingsAroundTheEnd(kBowlRadius, [jagged](float* x, int j) {
    return RmsdAbove(ExcessInTheBowl(x) + (j % 2 == 0 ? 2.0 * jagged : 0.0));
  });
}

// The simplex stopped by a loose tolerance short of the valley's lowest
// point, and stopped by a tight one at it: the judgement on its own
// evaluations reaches the lowest point (to a tenth of a noise variance)
// and calls the first end no minimum, the second one a minimum, at the
// cost of at most a few evaluations. Points on one line span no quadratic
// in two values: the end is left to another check.
TEST_F(SimplexEndTest, TheSimplexsOwnEvaluationsFindTheWayDownFromItsEnd) {
  struct Row {
    const char* name;
    float ftol;
    bool gains;
  };
  for (const Row row : {Row{"loose", 2e-3f, true}, Row{"tight", 1e-7f, false}}) {
    SCOPED_TRACE(row.name);
    OneBasedMatrix<float> p(1, 3, 1, 2);
    OneBasedArray<float> y(1, 3);
    const float start[3][2] = {{0.2f, 0.3f}, {0.4f, 0.1f}, {0.1f, 0.5f}};
    for (int j = 1; j <= 3; ++j) {
      p[j][1] = start[j - 1][0];
      p[j][2] = start[j - 1][1];
      y[j] = ValleyRmsd(p[j]);
    }
    SimplexEvaluations kept(2);
    int evaluations = 0;
    const FitObjective objective = [](float* x) { return ValleyRmsd(x); };
    NelderMead(p.get(), y.data(), 2, row.ftol, objective, evaluations, nullptr, false, &kept);
    const std::vector<float> end = {0.0f, p[1][1], p[1][2]};
    SearchEndProblem search;
    search.objective = objective;
    search.noise = kValleyNoise;
    const double endVariances = ValleyExcess(end.data()) / (kValleyNoise * kValleyNoise);
    ASSERT_EQ(endVariances > 2.0, row.gains) << endVariances;
    const SimplexEndJudgement judged = JudgeSimplexEnd(kept, search, end, y[1]);
    ASSERT_TRUE(judged.modelled);
    EXPECT_EQ(judged.gains, row.gains) << endVariances;
    EXPECT_LT(ValleyExcess(judged.point.data()) / (kValleyNoise * kValleyNoise), 0.1);
    EXPECT_LE(judged.evaluations, 3);
  }
  SimplexEvaluations onALine(2);
  for (int k = 0; k < 40; ++k) {
    const float x[3] = {0.0f, 0.9f + 0.005f * static_cast<float>(k),
                        0.9f + 0.005f * static_cast<float>(k)};
    onALine.Keep(x, 1.0f + 0.01f * static_cast<float>(k));
  }
  EXPECT_FALSE(QuadraticModelAround(onALine, {0.0f, 1.0f, 1.0f}, 1.2f).determined);
}

// A close pair (3.0 S, 35.6 kDa and 4.2 S, 60 kDa, loadings 0.5 and 0.3,
// 50,000 rpm) on 20 scans with noise 5e-4, fitted by the simplex from some
// ten per cent off: its restarts end 9.5 noise variances above the minimum
// that Levenberg-Marquardt reaches from there, where the Gauss-Newton
// model of the end by difference quotients and its trial steps found no
// way down and said "converged". The end is judged on the simplex's own
// evaluations, whose model follows the valley in which the two species
// trade their masses.
TEST_F(SimplexEndTest, AClosePairIsConvergedOnlyWhereNoFitFromItsEndGains) {
  SetUpVelocityFitCell(20, 0.003, 600.0, 50000.0f);
  const std::vector<ModelSpecies> truth = {{3.0f, 35568.0f, 0.8f}, {4.2f, 60000.0f, 0.375f}};
  DataWithOffsetsAndNoise(ReferenceScans(ReferenceSpecies(truth), 50000.0f), 3, 5e-4f);
  SeedClockRandomGenerators(3);
  // No refinement after the fit, which would fit again on a discretisation
  // of its own.
  LammSolverSettings.MaxGridSize = MostLammGridSize / 2 + 1;
  SetSpeciesModel({{3.2f, 40000.0f, 0.8f}, {4.5f, 55000.0f, 0.35f}}, 5.9f,
                  SpeciesFloating::SpeciesAndNoise);
  ExpectTheSimplexVerdictOfAFitFromItsEnd(0.0);
}

// A close pair (2.9 S, 33 kDa and 4.4 S, 65 kDa, loadings 0.8 and 0.25) on
// 20 scans with noise 5e-4, fitted by the simplex from an end an annealing
// schedule and the simplex after it had reached: the simplex contracts
// across the valley in which the two species trade their masses without
// moving along it. Its points model a minimum they miss by a quarter of a
// noise variance, and the Gauss-Newton model's quotients, wider than the
// valley, predict no way down, where Levenberg-Marquardt from the end
// gains 3.3 and 4.0 noise variances (10-12 after the annealing schedule,
// 3 seeds of 14). The end is searched again by Levenberg-Marquardt.
TEST_F(SimplexEndTest, AContractedSimplexOnAClosePairIsConvergedOnlyWhereNoFitFromItsEndGains) {
  SetUpVelocityFitCell(20, 0.01, 300.0, 50000.0f);
  const std::vector<ModelSpecies> truth = {{2.9f, 33000.0f, 0.8f}, {4.4f, 65000.0f, 0.25f}};
  DataWithOffsetsAndNoise(ReferenceScans(ReferenceSpecies(truth), 50000.0f), 5, 5e-4f);
  LammSolverSettings.MaxGridSize = MostLammGridSize / 2 + 1;
  for (const unsigned seed : {1u, 8u}) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    SeedClockRandomGenerators(seed);
    SetSpeciesModel({{2.89769f, 32837.4f, 0.80064f}, {4.39673f, 64948.7f, 0.25045f}}, 5.9f,
                    SpeciesFloating::SpeciesAndNoise);
    ExpectTheSimplexVerdictOfAFitFromItsEnd(5e-4);
  }
}

// Two well-separated species and the meniscus from a start 10 % off: the
// simplex's first end lies far above the minimum, beyond the region its own
// points span, so each step of their model gains a little of a long way.
// One or two Gauss-Newton steps from there reach the minimum, where rounds
// of fresh simplex cycles, each of a hundred evaluations or more, cost up
// to twice the fit (593 and 670 evaluations for the two seeds, where these
// steps take 422 and 356; 533 and 497 with the Levenberg-Marquardt search
// from the end that follows) and for the first seed still ended six noise
// variances above the minimum. The end is the minimum: within two noise
// variances of Levenberg-Marquardt from it.
TEST_F(SimplexEndTest, AnEndFarAboveTheMinimumGoesOnByGaussNewtonSteps) {
  SetUpVelocityFitCell(12, 0.005, 600.0, 50000.0f);
  SetSpeciesModel({{4.3f, 60000.0f, 0.6f}, {7.0f, 150000.0f, 0.4f}}, 5.9f,
                  SpeciesFloating::Nothing);
  SimulateModel(nullptr);
  ModelWithOffsetsAndNoise(7, 0.005f);
  // No refinement after the fit, which would fit again on a discretisation
  // of its own.
  LammSolverSettings.MaxGridSize = MostLammGridSize / 2 + 1;
  for (const unsigned seed : {1u, 2u}) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    SeedClockRandomGenerators(seed);
    SetSpeciesModel({{3.9f, 54000.0f, 0.54f}, {7.7f, 135000.0f, 0.44f}}, 5.91f,
                    SpeciesFloating::SpeciesNoiseAndMeniscus);
    int evaluations = 0;
    FitDisplayLinks.ShowEvaluationProgress = [&evaluations](platform::WindowHandle,
                                                            const std::string&,
                                                            const std::string&) { ++evaluations; };
    FitDriverSettings.OptimizerKind = OptimizerChoice::Simplex;
    ASSERT_TRUE(FitDriver(nullptr));
    EXPECT_LE(evaluations, 560);
    EXPECT_LT(MarquardtGainFromTheEnd(0.0), 2.0);
  }
}

// A round bowl whose lowest point lies beyond the cloud of evaluations
// kept about an end (two rings, of radii rho/2 and rho): the model's step
// stays within the region its points span, so each step gains a part of
// the way, one of them 1-2 noise variances, and only steps taken one after
// another (each gaining more than one variance, each model's step worth
// half a variance) reach within a variance of the lowest point. An end 3.4
// and 3.5 noise variances above it was called converged where the steps
// were cut to one, where a step had to gain two to be taken, where only
// steps worth five were tried, or the region cut to a tenth of the cloud.
// At the lowest point itself nothing gains. Where the way down the model
// foresees (three variances) leads where no model can be computed, the
// model is no judge of the end, which is left to another check: called
// modelled, the end stood as a minimum 4.4 variances above it.
TEST_F(SimplexEndTest, StepsWithinTheRegionOfTheKeptPointsTakenInTurnReachAMinimumBeyondIt) {
  struct Row {
    const char* name;
    double distance;      // of the lowest point from the end, in rho
    double rise;          // of chi-square over rho, in noise variances
    double noModelAbove;  // of the first value, in rho from the end; 0: a model everywhere
    bool gains, modelled;
  };
  const Row rows[] = {
      {"ThreeRadiiAway", 3.0, 0.35, 0.0, true, true},
      {"FourRadiiAway", 4.0, 0.2, 0.0, true, true},
      {"AtTheLowestPoint", 0.0, 1.0, 0.0, false, true},
      {"NoModelWhereTheWayLeads", 2.0, 1.0, 0.2, false, false},
  };
  constexpr double kRho = 0.01;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const double lowest[3] = {0.0, 1.0 + row.distance * kRho, 1.0 + 0.3 * row.distance * kRho};
    const auto excess = [&](const float* x) {  // in noise variances
      const double dx = x[1] - lowest[1], dy = x[2] - lowest[2];
      return row.rise * (dx * dx + dy * dy) / (kRho * kRho);
    };
    const FitObjective objective = [&](float* x) {
      if (row.noModelAbove > 0.0 && x[1] > 1.0 + row.noModelAbove * kRho)
        return FailedEvaluationValue;
      return static_cast<float>(std::sqrt(1.0 + kValleyNoise * kValleyNoise * excess(x)));
    };
    SimplexEvaluations kept = TwoRingsAroundTheEnd(kRho, objective);
    std::vector<float> end = {0.0f, 1.0f, 1.0f};
    SearchEndProblem search;
    search.objective = objective;
    search.noise = kValleyNoise;
    const SimplexEndJudgement judged = JudgeSimplexEnd(kept, search, end, objective(end.data()));
    EXPECT_EQ(judged.modelled, row.modelled);
    EXPECT_EQ(judged.gains, row.gains) << excess(end.data());
    if (row.gains) {
      EXPECT_LT(excess(judged.point.data()), 1.0);
    }
    EXPECT_LE(judged.evaluations, 4);
  }
}

// Where the way down the simplex's own points show leads past a value's
// limit (the lowest point three radii beyond the end, the first value's
// limit half a radius from it), each step is held within the limits before
// it is evaluated, as the simplex's own moves are: no point beyond a limit
// is evaluated, and the end moves to the held point that gains, at the
// limit.
TEST_F(SimplexEndTest, EveryStepOfTheJudgementIsHeldWithinTheValuesLimits) {
  constexpr double kRho = 0.01;
  const float limit = static_cast<float>(1.0 + 0.5 * kRho);
  const auto excess = [&](const float* x) {  // in noise variances
    const double dx = x[1] - (1.0 + 3.0 * kRho), dy = x[2] - 1.0;
    return (dx * dx + dy * dy) / (kRho * kRho);
  };
  std::vector<float> evaluated;
  const FitObjective objective(
      [&](float* x) {
        evaluated.push_back(x[1]);
        return static_cast<float>(std::sqrt(1.0 + kValleyNoise * kValleyNoise * excess(x)));
      },
      [&](float* x) { x[1] = std::min(x[1], limit); });
  SimplexEvaluations kept = TwoRingsAroundTheEnd(kRho, objective);
  evaluated.clear();
  std::vector<float> end = {0.0f, 1.0f, 1.0f};
  SearchEndProblem search;
  search.objective = objective;
  search.noise = kValleyNoise;
  const SimplexEndJudgement judged = JudgeSimplexEnd(kept, search, end, objective(end.data()));
  EXPECT_TRUE(judged.gains);
  EXPECT_FALSE(evaluated.empty());
  for (const float x : evaluated) EXPECT_LE(x, limit);
  EXPECT_EQ(judged.point[1], limit);
}

// The simplex's points prove a minimum only where their quadratic model
// passes through them within the two noise variances a gain is judged by:
// a model that misses them by more reads the objective's jaggedness, and
// its flat step at the end shows no more than that the jaggedness has no
// slope. The points lie on two rings around the valley's lowest point,
// every other one raised by twice `jagged` noise variances, which no
// quadratic follows; the smooth part alone foresees nothing, so the end is
// judged no way down in every row, and only the proof differs. The c(s)
// simplex at noise 1e-4 was taken for a minimum where its model missed its
// points by 23 variances and Levenberg-Marquardt from its end gained 9.
TEST_F(SimplexEndTest, ItsPointsProveAMinimumOnlyWhereTheirModelMissesThemByLessThanTwo) {
  struct Row {
    const char* name;
    double jagged;  // in noise variances
    bool proves;
  };
  const Row rows[] = {{"Smooth", 0.0, true},
                      {"JaggedByATenthOfAGain", 0.2, true},
                      {"JaggedByFiveVariances", 5.0, false}};
  const FitObjective objective = [](float* x) { return RmsdAbove(ExcessInTheBowl(x)); };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SimplexEvaluations kept = JaggedRingsOnTheBowl(row.jagged);
    std::vector<float> end = {0.0f, 1.0f, 1.0f};
    SearchEndProblem search;
    search.objective = objective;
    search.noise = kValleyNoise;
    const SimplexEndJudgement judged = JudgeSimplexEnd(kept, search, end, objective(end.data()));
    ASSERT_TRUE(judged.modelled);
    EXPECT_FALSE(judged.gains);
    EXPECT_EQ(judged.proves, row.proves);
  }
}

// A simplex run from another search's end confirms that end only where
// its best point lies within two noise variances of it, and the run's own
// points model its best point and show no way down from there; its end is
// then taken without the simplex's cycles. The points lie on the rings
// around the lowest point of a bowl (one variance a radius); the run's
// best point lies `offset` radii from it, the other search's end
// `startAbove` variances above that point. Points that do not model the
// end (every other raised by five variances) cost no evaluation and leave
// the end where it is.
TEST_F(SimplexEndTest, ARunConfirmsAnotherSearchsEndOnlyWhereItsPointsModelItAndShowNoWayDown) {
  struct Row {
    const char* name;
    double offset, startAbove, jagged;
    bool confirmed, moves;
  };
  const Row rows[] = {
      {"WithinTwoVariancesAtTheLowestPoint", 0.0, 1.5, 0.0, true, false},
      {"FiveVariancesBelowTheOtherEnd", 0.0, 5.0, 0.0, false, false},
      {"PointsThatDoNotModelTheEnd", 1.5, 0.0, 5.0, false, false},
      {"PointsThatShowAWayDown", 2.5, 0.0, 0.0, false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    int evaluations = 0;
    const FitObjective objective = [&](float* x) {
      ++evaluations;
      return RmsdAbove(ExcessInTheBowl(x));
    };
    SimplexEvaluations kept = JaggedRingsOnTheBowl(row.jagged);
    const std::vector<float> best = {0.0f, static_cast<float>(1.0 + row.offset * kBowlRadius),
                                     1.0f};
    std::vector<float> end = best;
    float endRmsd = RmsdAbove(ExcessInTheBowl(end.data()));
    const float bestRmsd = endRmsd;
    const float startRmsd = RmsdAbove(ExcessInTheBowl(end.data()) + row.startAbove);
    SearchEndProblem search;
    search.objective = objective;
    search.noise = kValleyNoise;
    EXPECT_EQ(SimplexRunConfirmsTheEnd(kept, search, end, endRmsd, startRmsd), row.confirmed);
    if (row.moves) {
      EXPECT_LT(ExcessInTheBowl(end.data()), 1.0);
      EXPECT_EQ(endRmsd, RmsdAbove(ExcessInTheBowl(end.data())));
    } else {
      EXPECT_EQ(end, best);
      EXPECT_EQ(endRmsd, bestRmsd);
    }
    if (!row.moves && !row.confirmed) {
      EXPECT_EQ(evaluations, 0);
    }
  }
}

}  // namespace
