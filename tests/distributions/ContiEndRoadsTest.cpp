// Every road that stores a distribution fit's end passes the one function
// that judges it, held against the source: a road with nothing floated
// stored its end without the misfit check and ended "converged" at 6.8
// times the noise. A new store of an end appears here and is judged, or
// says why not.

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>
#include <string>

#include "support/TestSupport.h"

namespace conti_end_roads {

bool NameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// The function whose definition encloses position at: the name before the
// first parenthesis of the last line that starts at the first column and is
// no brace, preprocessor line or namespace.
std::string EnclosingFunction(const std::string& code, std::size_t at) {
  for (std::size_t line = code.rfind('\n', at); line != std::string::npos && line > 0;
       line = code.rfind('\n', line - 1)) {
    const char first = code[line + 1];
    if (!NameChar(first)) continue;
    const std::size_t end = code.find('\n', line + 1);
    const std::string text = code.substr(line + 1, end - line - 1);
    if (text.rfind("namespace", 0) == 0) continue;
    const std::size_t open = text.find('(');
    if (open == std::string::npos) continue;
    std::size_t begin = open;
    while (begin > 0 && NameChar(text[begin - 1])) --begin;
    return text.substr(begin, open - begin);
  }
  return {};
}

// The functions that call name (its own definition left out).
std::multiset<std::string> Callers(const std::string& code, const std::string& name) {
  std::multiset<std::string> callers;
  for (std::size_t at = code.find(name + "("); at != std::string::npos;
       at = code.find(name + "(", at + 1)) {
    if (at > 0 && NameChar(code[at - 1])) continue;
    const std::string in = EnclosingFunction(code, at);
    if (in != name) callers.insert(in);
  }
  return callers;
}

TEST(ContiEndRoads, EveryStoreOfAnEndIsJudged) {
  const std::string code = SourceWithoutComments(
      ReadWholeFile((SourceRoot() / "src" / "distributions" / "ContiFit.cpp").string()));
  ASSERT_FALSE(code.empty());
  // The store of a search's end, and the store every end makes, are called
  // by the judged end alone, beside the store of a measured end's model
  // (which the measuring fit's end judges) and the search's own measured
  // store.
  EXPECT_EQ(Callers(code, "StoreContiEnd"),
            (std::multiset<std::string>{"StoreAndJudgeContiEnd", "ResolveContiEnd"}));
  EXPECT_EQ(Callers(code, "StoreEndWithAModel"),
            (std::multiset<std::string>{"StoreAndJudgeContiEnd", "StoreContiEnd"}));
  // The judging itself: the warnings of a distribution's end, the misfit
  // among them.
  EXPECT_EQ(Callers(code, "CheckContiEnd"), (std::multiset<std::string>{"StoreAndJudgeContiEnd"}));
  EXPECT_EQ(Callers(code, "CheckContiFitOutcome"), (std::multiset<std::string>{"CheckContiEnd"}));
  for (const char* check : {"CheckGeometryAndNoise", "StoredDistributionAtItsGridEdge"})
    EXPECT_EQ(Callers(code, check), (std::multiset<std::string>{"CheckContiFitOutcome"})) << check;
  // Each optimiser's road with nothing floated, and each search's end.
  const std::multiset<std::string> ends = Callers(code, "StoreAndJudgeContiEnd");
  for (const char* road : {"FitContiModel", "AnnealContiFit", "MLContiFit", "StoreWithoutSearch",
                           "SimplexFromACoarserEnd"})
    EXPECT_EQ(ends.count(road), 1u) << road;
  EXPECT_EQ(Callers(code, "StoreWithoutSearch"),
            (std::multiset<std::string>{"FitContiModel", "AnnealContiFit", "MLContiFit"}));
}

}  // namespace conti_end_roads
