// Every entry whose number becomes a count, an order or a channel number, as a
// user reaches it through its command: an entry no int holds (1e30), one far
// beyond what the command can use (1e9) and a negative one are refused
// before anything is converted, sized or looped, and the setting stays.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/OptionsFixture.h"
#include "app/support/CommandTable.h"
#include "equilibrium/TimeToEqParameters.h"

namespace {

class WholeNumberEntries : public OptionsTest {
 protected:
  void SetUp() override {
    OptionsTest::SetUp();
    ProgramPaths.TimeToEqParameterFile = folder.File("timetoeq.ini");
    kept = {TimeToEqParameters.ParameterCount, TimeToEqParameters.RepeatCount};
  }
  void TearDown() override {
    TimeToEqParameters.ParameterCount = kept[0];
    TimeToEqParameters.RepeatCount = kept[1];
    OptionsTest::TearDown();
  }
  // The fields of one form, from its first.
  void Enter(std::vector<std::string> texts, int firstId = 101) {
    platform::FormState entries;
    for (std::size_t i = 0; i < texts.size(); ++i)
      entries.texts[firstId + static_cast<int>(i)] = texts[i];
    backend().ScriptForm(entries);
  }
  void Entries(std::vector<std::string> texts) {
    for (const std::string& t : texts) backend().ScriptEntry(t);
  }

  ScratchFolder folder;
  std::vector<int> kept;
};

struct WholeEntry {
  const char* name;
  // Scripts the answers up to the entry under test (given), runs the command.
  std::function<void(const std::string&)> run;
  // The setting the entry would change.
  std::function<int()> setting;
  // What the refusal of 1e30 and 1e9 says.
  const char* refusal;
};

TEST_F(WholeNumberEntries, OutsideTheirRangeAreRefusedAndTheSettingStays) {
  const std::string source = folder.Write("export.txt", "");
  const std::string output = folder.File("imported.dlsdat");
  const auto importFiles = [&] {
    backend().ScriptBoxAnswer(platform::BoxAnswer::Yes);  // the export is the expected one
    backend().ScriptFileDialog(std::vector<std::string>{source});
    backend().ScriptFileDialog(std::vector<std::string>{output});
  };
  const auto noPreference = [this] { backend().ScriptBoxAnswer(platform::BoxAnswer::No); };
  const WholeEntry rows[] = {
      {"annealing: # of temperature steps",
       [&](const std::string& bad) {
         Entries({"2", bad, "500", "1"});
         noPreference();
         DispatchCommand(window(), 825);
       },
       [] { return FitControl.AnnealSteps; }, "lies outside the range 2 to 10000"},
      {"annealing: # of iterations per temperature",
       [&](const std::string& bad) {
         Entries({"2", "10", bad, "1"});
         noPreference();
         DispatchCommand(window(), 825);
       },
       [] { return FitControl.AnnealIterations; }, "lies outside the range 1 to 1000000"},
      {"number of columns in data file",
       [&](const std::string& bad) {
         Entries({bad});
         DispatchCommand(window(), 265);
       },
       [] { return ScanReaderOptions.FixedColumnsOn ? -1 : ScanReaderOptions.FixedColumnCount; },
       "lies outside the range 2 to 1000"},
      {"Dynamics 4 export: # of channels",
       [&](const std::string& bad) {
         importFiles();
         Enter({"0.01", "1.333", "824.7"});
         Enter({"90", "20"});
         Enter({bad});
         DispatchCommand(window(), 601);
       },
       [&] { return std::filesystem::exists(output) ? 1 : 0; }, "lies outside the range 1 to 1000"},
      {"PS99 export: # of channels",
       [&](const std::string& bad) {
         importFiles();
         Enter({"0.01", "1.333", bad});
         DispatchCommand(window(), 543);
       },
       [&] { return std::filesystem::exists(output) ? 1 : 0; }, "lies outside the range 1 to 1000"},
      {"speed planner: # of parameters",
       [&](const std::string& bad) {
         Enter({bad}, 619);
         DispatchCommand(window(), 933);
       },
       [] { return TimeToEqParameters.ParameterCount; }, "lies outside the range 2 to 100"},
      {"speed planner: # of repeats",
       [&](const std::string& bad) {
         Enter({bad}, 618);
         DispatchCommand(window(), 933);
       },
       [] { return TimeToEqParameters.RepeatCount; }, "lies outside the range 0 to 100"},
  };
  for (const WholeEntry& row : rows)
    for (const std::string bad : {"1e30", "1e9", "-1"}) {
      SCOPED_TRACE(std::string(row.name) + " <- " + bad);
      backend().ClearLog();
      const int before = row.setting();
      row.run(bad);
      EXPECT_EQ(row.setting(), before);
      if (bad != "-1") {
        EXPECT_FALSE(LogLinesWith(row.refusal).empty());
      }
    }
}

// The overspeed time is no count, but with the knot spacing it decides how
// many knots the course has: a time that gives more than a course takes is
// refused at its field, naming it, and the time stays.
TEST_F(WholeNumberEntries, AnOverspeedTimeOfTooManyKnotsIsRefused) {
  const float overspeed = TimeToEqParameters.OverspeedTime;
  const float spacing = TimeToEqParameters.KnotSpacing;
  TimeToEqParameters.KnotSpacing = 900.0f;
  const struct {
    const char* typed;
    const char* shown;
  } cases[] = {{"1e30", "1e+30"}, {"1e6", "1000000"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    backend().ClearLog();
    Enter({c.typed}, 643);
    DispatchCommand(window(), 933);
    EXPECT_FLOAT_EQ(TimeToEqParameters.OverspeedTime, overspeed);
    EXPECT_FALSE(LogLinesWith(std::string("the overspeed time (h) ") + c.shown).empty());
    EXPECT_FALSE(LogLinesWith("a course takes 1 to 10000").empty());
  }
  TimeToEqParameters.OverspeedTime = overspeed;
  TimeToEqParameters.KnotSpacing = spacing;
}

}  // namespace
