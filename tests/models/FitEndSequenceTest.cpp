// The rounds every fit passes where an end is handed to
// Levenberg-Marquardt, apart from any road: searches scripted by the
// chi-square their ends reach, so that what is taken, what the verdict
// says and where each start begins are the rounds' own, whichever fit
// runs them. The roads' searches are held in FitVerdictTest and the
// distribution fits' verdict tests.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "models/FitEndSequence.h"
#include "models/ModelsTestSupport.h"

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

}  // namespace
