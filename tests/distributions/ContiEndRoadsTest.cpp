// Every road that stores a distribution fit's end passes the one function
// that judges it, held against the source: a road with nothing floated
// stored its end without the misfit check and ended "converged" at 6.8
// times the noise. A new store of an end appears here and is judged, or
// says why not.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "support/TestSupport.h"

namespace conti_end_roads {

TEST(ContiEndRoads, EveryStoreOfAnEndIsJudged) {
  const std::string code = SourceWithoutComments(
      ReadWholeFile((SourceRoot() / "src" / "distributions" / "ContiFit.cpp").string()));
  ASSERT_FALSE(code.empty());
  // The store of a search's end, and the store every end makes, are called
  // by the judged end alone, beside the store of a measured end's model
  // (which the measuring fit's end judges) and the search's own measured
  // store.
  EXPECT_EQ(CallersIn(code, "StoreContiEnd"),
            (std::multiset<std::string>{"StoreAndJudgeContiEnd", "ResolveContiEnd"}));
  EXPECT_EQ(CallersIn(code, "StoreEndWithAModel"),
            (std::multiset<std::string>{"StoreAndJudgeContiEnd", "StoreContiEnd"}));
  // The judging itself: the warnings of a distribution's end, the misfit
  // among them.
  EXPECT_EQ(CallersIn(code, "CheckContiEnd"),
            (std::multiset<std::string>{"StoreAndJudgeContiEnd"}));
  EXPECT_EQ(CallersIn(code, "CheckContiFitOutcome"), (std::multiset<std::string>{"CheckContiEnd"}));
  for (const char* check : {"CheckGeometryAndNoise", "StoredDistributionAtItsGridEdge"})
    EXPECT_EQ(CallersIn(code, check), (std::multiset<std::string>{"CheckContiFitOutcome"}))
        << check;
  // Each optimiser's road with nothing floated, and each search's end.
  const std::multiset<std::string> ends = CallersIn(code, "StoreAndJudgeContiEnd");
  for (const char* road : {"FitContiModel", "AnnealContiFit", "MLContiFit", "StoreWithoutSearch",
                           "SimplexFromACoarserEnd"})
    EXPECT_EQ(ends.count(road), 1u) << road;
  // The saved analysis of an end is kept where the user lets fits keep it:
  // by one function, beside the steps Levenberg-Marquardt saves on its way.
  EXPECT_EQ(CallersIn(code, "TmpSaveBestParams"),
            (std::multiset<std::string>{"KeepAnalysisOfStoredEnd", "MLContiFit"}));
  EXPECT_EQ(CallersIn(code, "StoreWithoutSearch"),
            (std::multiset<std::string>{"FitContiModel", "AnnealContiFit", "MLContiFit"}));
}

}  // namespace conti_end_roads
