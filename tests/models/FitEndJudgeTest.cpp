// The judge of a fit's end on its own, apart from any fit: what it rules of
// the evidence an end check gathers, when it calls an end's Gauss-Newton
// model blind, and when it takes the end of the search it handed an end to.
// The fits that act on its rulings are tested in FitVerdictTest and the
// distribution fits' tests.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "models/FitEndJudge.h"
#include "models/FitOutcomeChecks.h"
#include "models/LevenbergMarquardt.h"
#include "models/ModelsTestSupport.h"
#include "models/NelderMead.h"

namespace {

class FitEndJudgeTest : public ModelsTest {
 protected:
  void TearDown() override {
    FreeMarquardtArrays();
    ForgetSearchEndCurvature();
    ModelsTest::TearDown();
  }
};

// A gain a point evaluated shows moves the fit on to that point: its own
// search goes on from there while rounds are left, and after the last
// round, or where no search of its own follows (annealing alone), the
// point is handed over; never does the gain stand as a verdict against a
// point the fit could go on from. A model blind at the end hands it over
// at once; an end with neither is a minimum.
TEST_F(FitEndJudgeTest, RulesOnWhatThePointsEvaluatedAtTheEndShow) {
  struct Row {
    bool gains, flat;
    int round;
    bool searchFollows;
    EndRuling ruling;
  };
  const Row rows[] = {
      {false, false, 1, true, EndRuling::Minimum},
      {false, false, SearchEndRounds, true, EndRuling::Minimum},
      {false, false, 1, false, EndRuling::Minimum},
      {true, false, 1, true, EndRuling::GoOn},
      {true, true, 1, true, EndRuling::GoOn},
      {true, false, SearchEndRounds - 1, true, EndRuling::GoOn},
      {true, false, SearchEndRounds, true, EndRuling::HandOverFromGain},
      {true, false, 1, false, EndRuling::HandOverFromGain},
      {true, true, 1, false, EndRuling::HandOverFromGain},
      {false, true, 1, true, EndRuling::HandOver},
      {false, true, SearchEndRounds, true, EndRuling::HandOver},
      {false, true, 1, false, EndRuling::HandOver},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "gains " << row.gains << " flat " << row.flat << " round "
                                    << row.round << " search follows " << row.searchFollows);
    EXPECT_EQ(RuleOnSearchEnd({row.gains, row.flat, row.round, row.searchFollows}), row.ruling);
  }
}

// Blind only where both hold: the rmsd more than twice the noise, and one
// value along which the model's chi-square moves by no more than two noise
// variances when the value changes by its own size. Each bound is held at
// 1.2 and 0.8 of itself, so that a rule loosened or tightened fails a row;
// an end at the noise, flat along a value, is one the data leave open, not
// a blind one, and costs no search.
TEST_F(FitEndJudgeTest, CallsAModelBlindOnlyAboveTheNoiseAndFlatAlongAValue) {
  constexpr double kPoints = 1000.0, kVariance = 1e-6;
  struct Row {
    const char* name;
    double misfit;     // rmsd / noise at the end
    double curvature;  // of the flattest value, in noise variances
    bool flat;
  };
  const Row rows[] = {
      {"AtTheNoiseFlat", 1.0, 0.0, false},
      {"JustBelowTheMisfitBound", 0.8 * FlatMisfitRatio, 0.1, false},
      {"JustAboveTheMisfitBound", 1.2 * FlatMisfitRatio, 0.1, true},
      {"PlateauFarAboveTheNoise", 12.0, 1e-6, true},
      {"CurvedJustBeyondTheBound", 12.0, 1.2 * EndSettledGain, false},
      {"FlatJustWithinTheBound", 12.0, 0.8 * EndSettledGain, true},
      {"NoCurvatureAtAll", 12.0, 0.0, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    AllocMarquardtArrays(3);
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) MarquardtWork.alpha[i][j] = i == j ? 1e3 * kVariance : 0.0;
    MarquardtWork.alpha[2][2] = row.curvature * kVariance;
    const double chisq = kPoints * row.misfit * row.misfit * kVariance;
    EXPECT_EQ(FlatAlongAValue(3, chisq, kPoints, kVariance), row.flat);
    // Without a noise to judge against nothing is blind.
    EXPECT_FALSE(FlatAlongAValue(3, chisq, kPoints, 0.0));
    FreeMarquardtArrays();
  }
}

// A prediction no trial realised blinds the end's model unless the search's
// own evaluations around the end modelled it and showed no way down: two
// views of evaluated points then agree. A model flat along a value, or
// without a model at a trial, is blind whatever the search's points show.
TEST_F(FitEndJudgeTest, APredictionNoTrialRealisedBlindsOnlyWhereTheSearchsOwnPointsDoNotSettle) {
  struct Row {
    bool flat, unrealised, ownEvaluationsSettle, blind;
  };
  const Row rows[] = {
      {false, false, false, false}, {false, false, true, false}, {false, true, false, true},
      {false, true, true, false},   {true, false, false, true},  {true, false, true, true},
      {true, true, true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "flat " << row.flat << " unrealised " << row.unrealised
                                    << " own points settle " << row.ownEvaluationsSettle);
    EXPECT_EQ(GaussNewtonBlindAtEnd(row.flat, row.unrealised, row.ownEvaluationsSettle), row.blind);
  }
}

// The end of the search an end was handed to replaces it where it is lower
// by more than two noise variances (counted in the noise given), whatever
// that search's verdict, and wherever it is lower at all if that search
// converged there; never where it ended higher or without a model.
TEST_F(FitEndJudgeTest, TakesAHandedOverEndWhereItGainsOrConvergedLower) {
  constexpr double kPoints = 400.0, kNoise = 0.01;
  // The rmsd whose chi-square lies gain noise variances below that at 0.02.
  const auto below = [&](double gain) {
    return static_cast<float>(std::sqrt(0.02 * 0.02 - gain * kNoise * kNoise / kPoints));
  };
  struct Row {
    const char* name;
    float end, search;
    double noise;
    bool converged, taken;
  };
  const Row rows[] = {
      {"gains more than two, converged", 0.02f, below(1.2 * EndSettledGain), kNoise, true, true},
      {"gains more than two, not converged", 0.02f, below(1.2 * EndSettledGain), kNoise, false,
       true},
      {"gains less than two, converged", 0.02f, below(0.8 * EndSettledGain), kNoise, true, true},
      {"gains a tenth, converged", 0.02f, below(0.1), kNoise, true, true},
      {"gains less than two, not converged", 0.02f, below(0.8 * EndSettledGain), kNoise, false,
       false},
      {"the same rmsd, converged", 0.02f, 0.02f, kNoise, true, false},
      {"higher, converged", 0.02f, 0.03f, kNoise, true, false},
      {"without a model, converged", 0.02f, FailedEvaluationValue, kNoise, true, false},
      {"without a model, not converged", 0.02f, FailedEvaluationValue, kNoise, false, false},
      // Millions of variances, as from a mass on its plateau.
      {"from a plateau, not converged", 0.0637f, 0.0049f, 0.005, false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(HandedOverEndTaken(row.end, row.search, kPoints, row.noise, row.converged),
              row.taken);
  }
}

// The trials of an end's Gauss-Newton model are evaluated wherever the
// model foresees more than one noise variance: the model of a curved
// valley foresees less than a search realises (1.97 variances foreseen
// where Levenberg-Marquardt from that end gained 4.1). Below that the end
// is the model's minimum, and nothing is evaluated.
TEST_F(FitEndJudgeTest, TriesTheModelsStepsWhereItForeseesMoreThanOneVariance) {
  constexpr double kNoise = 0.01, kVariance = kNoise * kNoise;
  constexpr double kEndRmsd = 0.1;
  const double points = FittedPointCount();
  // Chi-square falls 4.1 noise variances from the end (x = 0) to x = 1.
  const auto rmsdAt = [&](float x) {
    return static_cast<float>(std::sqrt(kEndRmsd * kEndRmsd - x * 4.1 * kVariance / points));
  };
  struct Row {
    double foreseen;  // noise variances
    bool tried;
  };
  for (const Row row : {Row{1.97, true}, Row{1.2, true}, Row{0.8, false}}) {
    SCOPED_TRACE(row.foreseen);
    int evaluations = 0;
    SearchEndProblem search;
    search.noise = kNoise;
    search.endEvaluatedByCaller = true;
    search.objective = FitObjective([&](float* p) {
      ++evaluations;
      return rmsdAt(p[1]);
    });
    search.model = [&](int, const std::vector<float>&) {
      EndGaussNewtonModel model;
      model.points = points;
      model.chisq = kEndRmsd * kEndRmsd * points;
      model.gain = row.foreseen * kVariance;
      model.endRmsd = static_cast<float>(kEndRmsd);
      model.trials = {{0.0f, 1.0f}};
      return model;
    };
    const SearchEndJudgement judged = JudgeSearchEnd(nullptr, search, 1, {0.0f, 0.0f});
    EXPECT_EQ(judged.Gains(), row.tried);
    EXPECT_EQ(evaluations, row.tried ? 1 : 0);
  }
}

// The trial points of an end's check as it tries them, on a value whose
// rmsd falls towards 2 while its limits end at 1: each trial is moved back
// within the limits before it is evaluated (the point the fit then moves to
// is the one held), a gain counts only beyond the bound given, and where no
// trial gains, one that had no model says the way down was not seen.
TEST_F(FitEndJudgeTest, TriesEachTrialWithinTheLimitsAndTellsOfTrialsWithoutAModel) {
  constexpr double kNoise = 0.01;
  constexpr float kEnd = 0.5f, kNoModelAbove = 0.6f;  // and below 0.9
  const auto rmsdAt = [](double x) { return 0.1 + 0.05 * std::fabs(x - 2.0); };
  const double points = FittedPointCount();
  const float endRmsd = static_cast<float>(rmsdAt(kEnd));
  // The value whose rmsd lies gain noise variances below the end's.
  const auto gaining = [&](double gain) {
    const double rmsd = std::sqrt(endRmsd * endRmsd - gain * kNoise * kNoise / points);
    return static_cast<float>(2.0 - (rmsd - 0.1) / 0.05);
  };
  struct Row {
    const char* name;
    std::vector<float> trials;  // of the one value
    bool gains, blind;
    float taken;  // the value of the point returned where a trial gains
  };
  const Row rows[] = {
      {"BeyondTheLimitHeldThere", {1.5f}, true, false, 1.0f},
      {"JustBeyondTheBound",
       {gaining(1.2 * EndSettledGain)},
       true,
       false,
       gaining(1.2 * EndSettledGain)},
      {"JustWithinTheBound", {gaining(0.8 * EndSettledGain)}, false, false, 0.0f},
      {"EveryTrialUphill", {0.3f, 0.2f, 0.0f}, false, false, 0.0f},
      {"TheWayDownWithoutAModel", {0.3f, 0.8f, 0.2f}, false, true, 0.0f},
      {"AGainAfterAFailedTrial",
       {0.8f, gaining(3.0 * EndSettledGain)},
       true,
       false,
       gaining(3.0 * EndSettledGain)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<float> evaluated;
    SearchEndProblem search;
    search.noise = kNoise;
    search.objective = FitObjective(
        [&](float* p) {
          evaluated.push_back(p[1]);
          if (p[1] > kNoModelAbove && p[1] < 0.9f) return FailedEvaluationValue;
          return static_cast<float>(rmsdAt(p[1]));
        },
        [](float* p) { p[1] = std::clamp(p[1], 0.0f, 1.0f); });
    std::vector<std::vector<float>> trials;
    for (const float x : row.trials) trials.push_back({0.0f, x});
    std::vector<float> trial;
    float rmsd = 0.0f;
    bool blind = !row.blind;
    EXPECT_EQ(
        GaussNewtonStepThatGains(search, trials, endRmsd, trial, rmsd, EndSettledGain, &blind),
        row.gains);
    EXPECT_EQ(blind, row.blind);
    for (const float x : evaluated) {
      EXPECT_GE(x, 0.0f);
      EXPECT_LE(x, 1.0f);
    }
    if (row.gains) {
      ASSERT_EQ(trial.size(), 2u);
      EXPECT_EQ(trial[1], row.taken);
      EXPECT_FLOAT_EQ(rmsd, static_cast<float>(rmsdAt(row.taken)));
    }
  }
}

// The trials of an end check against the ends each kind of them is for,
// on two values at 1 whose chi-square is a known quadratic about a minimum
// (offsets in relative units, gains in noise variances), while the end's
// Gauss-Newton model, as wide difference quotients leave it, is wrong in
// the way that kind of trial answers: it sees half the curvature along its
// own step (the half step), its step overshoots across a curved valley (a
// damped step), its step points the right way thirty times too far (a
// share of it), or its gradient says nothing along a value whose valley is
// narrower than the quotients (that value moved alone by two of its
// standard errors). Only that kind gains more than two noise variances;
// without it the end passed as a minimum. At a minimum no trial gains.
TEST_F(FitEndJudgeTest, EachKindOfTrialFindsTheWayDownItIsTriedFor) {
  constexpr double kNoise = 0.01, kVariance = kNoise * kNoise;
  struct Row {
    const char* name;
    double minimum[2];            // offsets of the true minimum from the end
    double curvature[2];          // of the true chi-square along each value (noise variances)
    double modelCurvature[2][2];  // of the end's model (noise variances)
    double step[2];               // the model's undamped step
    double quotient;              // the relative width of its difference quotients
    bool gains;
  };
  // Wide enough for every value to be probed; so narrow none is.
  constexpr double kWide = 1.0, kNarrow = 1e-6;
  const Row rows[] = {
      {"AtAMinimum",
       {0.0, 0.0},
       {10.0, 100.0},
       {{10.0, 0.0}, {0.0, 100.0}},
       {0.0, 0.0},
       kWide,
       false},
      {"TwiceTheCurvatureAlongTheStep",
       {0.5, 0.0},
       {10.0, 100.0},
       {{1.0, 0.9}, {0.9, 1.0}},
       {1.0, 0.0},
       kNarrow,
       true},
      {"ACurvedValleyTheStepOvershoots",
       {0.37, 0.28},
       {10.0, 100.0},
       {{1.0, 0.9}, {0.9, 1.0}},
       {1.0, 0.0},
       kNarrow,
       true},
      {"TheStepThirtyTimesTooFar",
       {0.04, 0.0},
       {1e4, 100.0},
       {{1.0, 0.9}, {0.9, 1.0}},
       {1.0, 0.0},
       kNarrow,
       true},
      {"AValleyNarrowerThanTheQuotients",
       {2.0 / std::sqrt(10.0), 0.0},
       {10.0, 100.0},
       {{10.0, 0.0}, {0.0, 100.0}},
       {0.0, 0.0},
       kWide,
       true},
  };
  const double points = FittedPointCount();
  const std::vector<float> end = {0.0f, 1.0f, 1.0f};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto excess = [&](const float* p) {
      double sum = 0.0;
      for (int i = 0; i < 2; ++i) {
        const double d = (p[i + 1] - 1.0) - row.minimum[i];
        sum += row.curvature[i] * d * d;
      }
      return sum;
    };
    SearchEndProblem search;
    search.noise = kNoise;
    search.objective = [&](float* p) {
      return static_cast<float>(kNoise * std::sqrt(1.0 + excess(p) / points));
    };
    AllocMarquardtArrays(2);
    MarquardtWorkArraysRecord& w = MarquardtWork;
    for (int i = 1; i <= 2; ++i) {
      w.da[i] = row.step[i - 1];
      w.DerivativeStepFactor[i] = 1.0 + row.quotient;
      w.PositionStep[i] = 0.0;
      for (int j = 1; j <= 2; ++j) w.alpha[i][j] = row.modelCurvature[i - 1][j - 1] * kVariance;
    }
    for (int i = 1; i <= 2; ++i) w.beta[i] = w.alpha[i][1] * w.da[1] + w.alpha[i][2] * w.da[2];
    const std::vector<std::vector<float>> trials = EndCheckTrials(2, end, kVariance);
    FreeMarquardtArrays();
    std::vector<float> at = end, trial;
    float rmsd = 0.0f;
    EXPECT_EQ(GaussNewtonStepThatGains(search, trials, search.objective(at.data()), trial, rmsd),
              row.gains);
    if (row.gains) {
      EXPECT_GT(excess(end.data()) - excess(trial.data()), EndSettledGain);
    }
  }
}

// A handed-over search that called its end converged goes on from there
// exactly where the same search started again from that end gains more
// than two noise variances (counted in the noise given): along a long,
// shallow valley each step gains little where many gain much, and such ends
// were called converged 2.25 to 16.8 variances above what the next start
// reached. A start again that gains less, none, rises or has no model ends
// the search where it stands.
TEST_F(FitEndJudgeTest, AHandedOverSearchGoesOnWhereAStartAgainFromItsEndGainsMoreThanTwo) {
  constexpr double kPoints = 400.0, kNoise = 0.01;
  const auto below = [&](double gain) {
    return static_cast<float>(std::sqrt(0.02 * 0.02 - gain * kNoise * kNoise / kPoints));
  };
  struct Row {
    const char* name;
    float again;
    bool goesOn;
  };
  const Row rows[] = {
      {"gains just more than two", below(1.2 * EndSettledGain), true},
      {"gains three times two", below(3.0 * EndSettledGain), true},
      {"gains just less than two", below(0.8 * EndSettledGain), false},
      {"gains nothing", 0.02f, false},
      {"ends higher", 0.021f, false},
      {"without a model", FailedEvaluationValue, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(HandedOverSearchGoesOn(0.02f, row.again, kPoints, kNoise), row.goesOn);
  }
}

// A search from a fit's end that still gains more than two noise variances
// at every start is started again until SearchEndRounds starts have run,
// and the end it then stands at is said to be no minimum, with the gain
// the last start realised: "NOT CONVERGED", never "converged" beside a way
// down. Starts left after any earlier one leave the verdict to the next.
TEST_F(FitEndJudgeTest, ASearchStillGainingAfterTheLastStartSaysNotConvergedWithItsGain) {
  struct Row {
    int round;
    double gain;
    const char* said;  // nothing: the search goes on from its end
  };
  const Row rows[] = {
      {1, 3.0, ""},
      {SearchEndRounds - 1, 125000.0, ""},
      {SearchEndRounds, 2.32,
       "a search from the end still lowers chi-square by 2.32 noise variances"},
      {SearchEndRounds, 141.9,
       "a search from the end still lowers chi-square by 142 noise variances"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "start " << row.round << " gaining " << row.gain);
    const std::string said = AfterAGainingStart(row.round, row.gain);
    EXPECT_EQ(said, row.said);
    if (said.empty()) continue;
    BeginFitOutcome();
    NoteFitNotConverged(said);
    EXPECT_FALSE(FitOutcome.Converged);
    EXPECT_EQ(FitOutcomeNote().rfind(std::string("NOT CONVERGED (") + row.said, 0), 0u)
        << FitOutcomeNote();
  }
}

// The judgement of what the data leave open takes the end's curvature again
// (1 + n evaluations) only where the search's curvature has a column of
// zeros for a value at or beyond a limit the searches hold it in: there the
// search's difference may have stepped beyond the limit, where the model
// holds the value and nothing changes. A column of zeros of a value away
// from its limits, or of one without limits, is what a curvature taken
// again would show too: taken again, it cost an annealing fit of two
// species 6 evaluations for nothing. A curvature kept at another point
// judges nothing of this end, whatever its columns: it is taken here. The
// second of two values is one the model ignores; each value that does not
// move the model is asked once whether the model sets it.
TEST_F(FitEndJudgeTest, TakesTheCurvatureAgainOnlyForAColumnOfZerosAtALimit) {
  constexpr int kValues = 2;
  struct Row {
    const char* name;
    float value;      // of the second value
    bool limited;     // held within [0, 1]
    bool zeroColumn;  // in the search's curvature
    bool takenAgain;
    // The search's curvature was kept at a point whose first value lies
    // this far from the end's (0: at the end itself).
    float keptAway = 0.0f;
  };
  const Row rows[] = {
      {"AwayFromItsLimits", 0.5f, true, true, false},
      {"WithoutLimits", 1.0f, false, true, false},
      {"AtItsUpperLimit", 1.0f, true, true, true},
      {"AtItsLowerLimitAt0", 0.0f, true, true, true},
      {"BeyondItsLimit", 1.5f, true, true, true},
      {"AtItsLimitItsColumnMoving", 1.0f, true, false, false},
      {"KeptAtAnotherPoint", 0.5f, true, true, true, 0.01f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<float> modelled(kValues + 1, 0.0f);
    int evaluations = 0;
    bool takenAgain = false;
    FloatedEnd end;
    end.objective = [&](float* p) {
      ++evaluations;
      modelled.assign(p, p + kValues + 1);
      return static_cast<float>(0.01 * std::sqrt(1.0 + (p[1] - 1.0) * (p[1] - 1.0)));
    };
    end.setDerivativeSteps = [&] {
      takenAgain = true;
      MarquardtWorkArraysRecord& w = MarquardtWork;
      for (int i = 1; i <= kValues; ++i) {
        w.DerivativeStepFactor[i] = 1.001;
        w.DerivativeStepFloor[i] = 1e-3;
        w.PositionStep[i] = 0.0;
      }
    };
    end.read = [&](int n, float* values) { std::copy_n(modelled.begin(), n + 1, values); };
    if (row.limited) end.limits = [](float* p) { p[2] = std::clamp(p[2], 0.0f, 1.0f); };
    end.point = {0.0f, 1.0f, row.value};
    end.values = {JudgedValue{"a"}, JudgedValue{"b"}};
    OneBasedMatrix<double> alpha(1, kValues, 1, kValues);
    for (int i = 1; i <= kValues; ++i)
      for (int j = 1; j <= kValues; ++j) alpha[i][j] = 0.0;
    alpha[1][1] = 1.0;
    alpha[2][2] = row.zeroColumn ? 0.0 : 1.0;
    std::vector<float> kept = end.point;
    kept[1] += row.keptAway;
    KeepSearchEndCurvature(alpha, kValues, 1e-4, kept);
    const OpenAtEnd open = FloatedValuesLeftOpen(nullptr, end);
    EXPECT_EQ(takenAgain, row.takenAgain);
    // The curvature taken again on this fixture's data has no chi-square
    // and is not kept: one kept elsewhere then judges no value here.
    const bool judged = row.keptAway == 0.0f;
    EXPECT_EQ(evaluations, (row.takenAgain ? 1 + kValues : 0) + (row.zeroColumn && judged ? 1 : 0));
    if (!judged) {
      EXPECT_TRUE(open.warnings.empty()) << open.warnings.front();
    }
  }
}

}  // namespace
