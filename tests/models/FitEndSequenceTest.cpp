// The sequence every fit passes at a search's end, apart from any road: the
// judgement of an end without a check of its own on a bowl whose minimum is
// known, and the rounds where an end is handed to Levenberg-Marquardt,
// searches scripted by the chi-square their ends reach, so that what is
// judged, taken and said and where each start begins are the sequence's
// own, whichever fit runs it. The roads' searches are held in
// FitVerdictTest and the distribution fits' verdict tests.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "models/FitEndSequence.h"
#include "models/ModelsTestSupport.h"
#include "models/SimplexEvaluations.h"

namespace {

class FitEndSequenceTest : public ModelsTest {};

// One scripted search: the chi-square its end reaches (in noise variances
// over one point, so that a gain reads directly), its own verdict, or a
// stop.
struct Scripted {
  double chisq = 0.0;
  bool converged = true;
  bool stopped = false;
};

TEST_F(FitEndSequenceTest, TakesEndsStartsAgainWhileGainingAndSaysWhatTheLastStartLeft) {
  struct Row {
    const char* name;
    std::vector<Scripted> searches;
    int run;                // searches started
    bool reached, stopped;  // an end taken; a stop ended the rounds
    int endOf;              // the search whose end stands (0: the end handed over)
    bool converged;
    const char* reason;  // part of the reason where not converged
    int stayedAfter;     // the search whose end the last search started from and left (-1: none)
  };
  const char* const stillGains = "a search from the end still lowers chi-square by 10";
  const Row rows[] = {
      {"NothingGained", {{100.0}}, 1, false, false, 0, true, "", 0},
      {"StandingAfterTheSecondStart", {{90.0}, {89.5}}, 2, true, false, 2, true, "", -1},
      // A first end taken for its own "converged" alone is started again too.
      {"ALittleLowerAndConverged", {{99.5}, {99.4}}, 2, true, false, 2, true, "", -1},
      {"HigherAfterTheSecondStart", {{90.0}, {91.0}}, 2, true, false, 1, true, "", 1},
      {"GainingAtEveryStart",
       {{90.0}, {80.0}, {70.0}, {60.0}, {50.0}},
       4,
       true,
       false,
       4,
       false,
       stillGains,
       -1},
      {"StandingAfterTheLastStart",
       {{90.0}, {80.0}, {70.0}, {69.5}},
       4,
       true,
       false,
       4,
       true,
       "",
       -1},
      {"ItsOwnVerdictEndsTheRounds", {{90.0, false}, {80.0}}, 1, true, false, 1, false, "own", -1},
      {"ALaterVerdictOfItsOwn",
       {{90.0}, {80.0, false}, {70.0}},
       2,
       true,
       false,
       2,
       false,
       "own",
       -1},
      {"StoppedAtTheFirstStart", {{0.0, true, true}}, 1, false, true, 0, true, "", -1},
      {"StoppedAfterAnEndTaken", {{90.0}, {0.0, true, true}}, 2, true, true, 1, true, "", -1},
  };
  const float endRmsd = 10.0f;  // chi-square 100
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::vector<float>> starts;
    HandOverRoad road;
    road.search = [&](const std::vector<float>& start, int round) {
      EXPECT_EQ(round, static_cast<int>(starts.size()) + 1);
      starts.push_back(start);
      const Scripted& s = row.searches.at(starts.size() - 1);
      HandedOverSearch search;
      search.finished = !s.stopped;
      search.stopped = s.stopped;
      // Each search's end is told by its number.
      search.point = {0.0f, static_cast<float>(starts.size())};
      search.rmsd = static_cast<float>(std::sqrt(s.chisq));
      search.points = 1.0;
      search.noise = 1.0;
      search.converged = s.converged;
      if (!s.converged) search.reason = "its own reason";
      return search;
    };
    const HandOverOutcome outcome = HandOverRounds(road, {0.0f, 0.0f}, endRmsd);
    ASSERT_EQ(static_cast<int>(starts.size()), row.run);
    // Every start after the first begins at the end the one before reached.
    for (std::size_t k = 1; k < starts.size(); ++k)
      EXPECT_EQ(starts[k][1], static_cast<float>(k)) << "start " << k + 1;
    EXPECT_EQ(outcome.reached, row.reached);
    EXPECT_EQ(outcome.stopped, row.stopped);
    EXPECT_EQ(outcome.point[1], static_cast<float>(row.endOf));
    if (row.endOf > 0)
      EXPECT_FLOAT_EQ(outcome.rmsd,
                      static_cast<float>(std::sqrt(row.searches[row.endOf - 1].chisq)));
    else
      EXPECT_EQ(outcome.rmsd, endRmsd);
    EXPECT_EQ(outcome.converged, row.converged) << outcome.reason;
    EXPECT_NE(outcome.reason.find(row.reason), std::string::npos) << outcome.reason;
    if (row.stayedAfter < 0) {
      EXPECT_TRUE(outcome.stayedAt.empty());
    } else {
      ASSERT_EQ(outcome.stayedAt.size(), 2u);
      EXPECT_EQ(outcome.stayedAt[1], static_cast<float>(row.stayedAfter));
    }
  }
}

// A round bowl of one point whose chi-square is 1 at (1, 1) and rises by
// one noise variance (noise 0.01) for every 0.01 away from it.
constexpr double kBowlNoise = 0.01;
double BowlExcess(const std::vector<float>& x) {
  const double a = x[1] - 1.0, b = x[2] - 1.0;
  return (a * a + b * b) / (kBowlNoise * kBowlNoise);
}
float BowlRmsd(float* x) {
  return static_cast<float>(std::sqrt(1.0 + BowlExcess({0.0f, x[1], x[2]}) * 1e-4));
}

// What the Gauss-Newton check of an end is scripted to see there.
enum class CheckSees {
  Nothing,      // no way down
  ALowerPoint,  // a trial at the bowl's bottom
  Flat,         // a model flat along a value
  Unrealised,   // a gain predicted that its one trial, uphill, does not bear out
};

// The judge of an end without a check of its own, on the bowl: where the
// schedule's own evaluations (two rings around the end, or none) decide, the
// Gauss-Newton check is not made; what the rulings move, hand over and
// leave; a stop ends the judgement where it stands; the model is left at
// the end the judgement leaves.
TEST_F(FitEndSequenceTest, AScheduleEndIsJudgedOnItsOwnPointsThenByItsCheck) {
  struct Row {
    const char* name;
    float x1;      // the end (x1, 1): 1.03 lies 9 noise variances above the bottom
    bool rings;    // the schedule kept points around the end
    bool follows;  // its own search goes on from a point lower
    int round;
    CheckSees sees;
    int stopAt;      // the stopped() call that says a stop came (0: none)
    bool checkRmsd;  // an end handed over where it stands goes with the check's rmsd
    EndRuling ruling;
    bool checked;  // the Gauss-Newton check was made
    bool handedOver;
    bool moved;        // the end went more than two noise variances down
    float handedRmsd;  // where handed over without moving (0: not asked)
  };
  const float atEnd = BowlRmsd(std::vector<float>{0.0f, 1.03f, 1.0f}.data());
  const Row rows[] = {
      {"PointsShowAWayDownTheSearchGoesOnFrom", 1.03f, true, true, 1, CheckSees::Nothing, 0, false,
       EndRuling::GoOn, false, false, true, 0.0f},
      {"PointsShowAWayDownAtTheFitsEnd", 1.03f, true, false, 1, CheckSees::Nothing, 0, false,
       EndRuling::HandOverFromGain, false, true, true, 0.0f},
      {"PointsProveTheMinimumTheCyclesEndAt", 1.0f, true, true, 1, CheckSees::Nothing, 0, false,
       EndRuling::Minimum, false, false, false, 0.0f},
      {"AScheduleEndIsCheckedThoughItsPointsSettle", 1.0f, true, false, 1, CheckSees::Nothing, 0,
       false, EndRuling::Minimum, true, false, false, 0.0f},
      {"TheCheckFindsALowerPoint", 1.03f, false, true, 1, CheckSees::ALowerPoint, 0, false,
       EndRuling::GoOn, true, false, true, 0.0f},
      {"TheCheckFindsALowerPointInTheLastRound", 1.03f, false, true, SearchEndRounds,
       CheckSees::ALowerPoint, 0, false, EndRuling::HandOverFromGain, true, true, true, 0.0f},
      {"ABlindModelHandsTheEndOver", 1.03f, false, false, 1, CheckSees::Flat, 0, false,
       EndRuling::HandOver, true, true, false, atEnd},
      {"ABlindModelHandsOverAtTheRmsdItEvaluated", 1.03f, false, false, 1, CheckSees::Flat, 0, true,
       EndRuling::HandOver, true, true, false, 1.5f},
      {"AnUnrealisedGainBlindsWithoutPointsThatSettle", 1.0f, false, false, 1,
       CheckSees::Unrealised, 0, false, EndRuling::HandOver, true, true, false, 1.0f},
      {"AnUnrealisedGainWherePointsSettleIsAMinimum", 1.0f, true, false, 1, CheckSees::Unrealised,
       0, false, EndRuling::Minimum, true, false, false, 0.0f},
      {"AStopDuringThePointsEndsThere", 1.03f, true, false, 1, CheckSees::Nothing, 1, false,
       EndRuling::Minimum, false, false, false, 0.0f},
      {"AStopDuringTheCheckEndsThere", 1.03f, false, true, 1, CheckSees::ALowerPoint, 2, false,
       EndRuling::Minimum, true, false, false, 0.0f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<float> end = {0.0f, row.x1, 1.0f};
    const double startExcess = BowlExcess(end);
    SimplexEvaluations kept(2);
    if (row.rings)
      for (int ring = 1; ring <= 2; ++ring)
        for (int j = 0; j < 8; ++j) {
          const double angle = 2.0 * std::acos(-1.0) * (j + 0.5 * ring) / 8.0;
          float x[3] = {0.0f, static_cast<float>(row.x1 + 0.01 * ring * std::cos(angle)),
                        static_cast<float>(1.0 + 0.01 * ring * std::sin(angle))};
          kept.Keep(x, BowlRmsd(x));
        }
    int checks = 0, stops = 0, handOvers = 0;
    float handedRmsd = 0.0f;
    std::vector<float> modelAt;  // where the road's model was set last
    ScheduleEndRoad road;
    road.evidence.objective = [](float* x) { return BowlRmsd(x); };
    road.evidence.noise = kBowlNoise;
    road.check = [&] {
      ++checks;
      SearchEndProblem check = road.evidence;
      check.model = [&row, &modelAt](int, const std::vector<float>& at) {
        modelAt.clear();  // the check's differences leave the model elsewhere
        EndGaussNewtonModel model;
        model.chisq = 1.0 + BowlExcess(at) * 1e-4;
        model.endRmsd =
            row.sees == CheckSees::Flat ? 1.5f : static_cast<float>(std::sqrt(model.chisq));
        model.flat = row.sees == CheckSees::Flat;
        if (row.sees == CheckSees::ALowerPoint || row.sees == CheckSees::Unrealised) {
          model.gain = 9e-4;  // nine noise variances
          model.trials = {row.sees == CheckSees::ALowerPoint
                              ? std::vector<float>{0.0f, 1.0f, 1.0f}
                              : std::vector<float>{0.0f, 1.03f, 1.0f}};
        }
        return model;
      };
      return check;
    };
    road.apply = [&](std::vector<float>& at) { modelAt = at; };
    road.settle = road.apply;
    road.stopped = [&] { return ++stops == row.stopAt; };
    road.handOver = [&](std::vector<float>& at, float& rmsd) {
      ++handOvers;
      EXPECT_EQ(modelAt, at) << "handed over from where the model stands";
      handedRmsd = rmsd;
    };
    road.checkRmsdAtEnd = row.checkRmsd;
    float endRmsd = BowlRmsd(end.data());
    const EndRuling ruling =
        JudgeScheduleEnd(nullptr, road, 2, end, endRmsd, row.round, row.follows, kept);
    EXPECT_EQ(ruling, row.ruling);
    EXPECT_EQ(checks > 0, row.checked);
    EXPECT_EQ(handOvers, row.handedOver ? 1 : 0);
    EXPECT_EQ(BowlExcess(end) < startExcess - 2.0, row.moved) << BowlExcess(end);
    if (row.moved) {
      EXPECT_FLOAT_EQ(endRmsd, BowlRmsd(end.data()));
    }
    if (row.handedRmsd > 0.0f) {
      EXPECT_FLOAT_EQ(handedRmsd, row.handedRmsd);
    }
    EXPECT_EQ(modelAt, end) << "the model is left at the end";
  }
}

}  // namespace
