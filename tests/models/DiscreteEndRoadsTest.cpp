// Every road to the end of a discrete fit passes the checks of every end,
// held against the source: a fit that floated nothing (a time-dependent
// series of a model held whole) returned before any check and said nothing
// of a model far from its data. A new road to an end, or a new caller of
// the driver, appears here and is judged, or says why not.

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "support/TestSupport.h"

namespace discrete_end_roads {

std::string Code(const std::filesystem::path& file) {
  return SourceWithoutComments(ReadWholeFile((SourceRoot() / file).string()));
}

TEST(DiscreteEndRoads, EveryEndOfTheDriverIsJudged) {
  const std::string code = Code("src/models/FitDriver.cpp");
  ASSERT_FALSE(code.empty());
  // The checks themselves, the misfit among them (CheckGeometryAndNoise,
  // called by CheckDiscreteFitOutcome), are made in one place.
  for (const char* check : {"CheckDiscreteFitOutcome", "CheckDlsDiscreteFitEnd"})
    EXPECT_EQ(CallersIn(code, check), (std::multiset<std::string>{"JudgeDiscreteEnd"})) << check;
  EXPECT_EQ(CallersIn(code, "JudgeDiscreteEnd"),
            (std::multiset<std::string>{"EndDiscreteFit", "EndWithoutSearch"}));
  // Each optimiser's search ends at the end of every discrete fit, and its
  // road with nothing floated at the judged end without a search.
  const std::multiset<std::string> searched = CallersIn(code, "EndDiscreteFit");
  for (const char* road : {"FitDriver", "AnnealFit", "MLOptimize"}) {
    EXPECT_EQ(searched.count(road), 1u) << road;
    EXPECT_EQ(CallersIn(code, "EndWithoutSearch").count(road), 1u) << road;
  }
  // Every test of nothing floated returns through that end at once.
  std::size_t roads = 0;
  for (std::size_t at = code.find("if (n == 0)"); at != std::string::npos;
       at = code.find("if (n == 0)", at + 1)) {
    const std::string in = EnclosingFunction(code, at);
    if (in != "FitDriver" && in != "AnnealFit" && in != "MLOptimize") continue;
    ++roads;
    std::size_t next = at + std::string("if (n == 0)").size();
    while (next < code.size() && std::isspace(static_cast<unsigned char>(code[next]))) ++next;
    EXPECT_EQ(code.compare(next, 24, "return EndWithoutSearch("), 0) << in;
  }
  EXPECT_EQ(roads, 3u);
  // The driver's other entries are reached through it.
  EXPECT_EQ(CallersIn(code, "AnnealFit"), (std::multiset<std::string>{"FitDriver"}));
  EXPECT_EQ(CallersIn(code, "MLOptimize"), (std::multiset<std::string>{"FitDriver"}));
}

// Every caller of the driver gets an end it judged, whatever it floats: the
// Fit command (which refuses a fit of nothing before it), the time-dependent
// series (which does not), a fit repeated on a finer discretisation (whose
// measuring fit judges its end) and annealing's final pass.
TEST(DiscreteEndRoads, TheDriversCallersAreKnown) {
  std::map<std::string, int> calls;
  const std::filesystem::path src = SourceRoot() / "src";
  for (const auto& entry : std::filesystem::recursive_directory_iterator(src)) {
    if (entry.path().extension() != ".cpp") continue;
    const std::string code = SourceWithoutComments(ReadWholeFile(entry.path().string()));
    const std::string rel = std::filesystem::relative(entry.path(), SourceRoot()).string();
    for (std::size_t at = code.find("FitDriver("); at != std::string::npos;
         at = code.find("FitDriver(", at + 1)) {
      const char before = at > 0 ? code[at - 1] : ' ';
      if (std::isalnum(static_cast<unsigned char>(before)) || before == '_') continue;
      if (at >= 5 && code.compare(at - 5, 5, "bool ") == 0) continue;  // the definition
      ++calls[rel];
    }
  }
  EXPECT_EQ(calls, (std::map<std::string, int>{{"src/app/run/RunFitCommands.cpp", 1},
                                               {"src/app/calculators/TimeDependentFit.cpp", 1},
                                               {"src/models/FitDriver.cpp", 2}}));
  EXPECT_EQ(CallersIn(Code("src/models/FitDriver.cpp"), "FitDriver"),
            (std::multiset<std::string>{"RefitDiscreteModel", "AnnealFit"}));
}

}  // namespace discrete_end_roads
