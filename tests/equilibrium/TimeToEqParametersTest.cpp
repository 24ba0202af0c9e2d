#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "data/CRotorSpeedProfile.h"
#include "equilibrium/TimeToEqParameters.h"
#include "support/TestSupport.h"

namespace {

class TimeToEqParametersTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    saved_ = Snapshot();
  }
  void TearDown() override {
    Restore(saved_);
    HeadlessTest::TearDown();
  }
  struct Values {
    float finalRpm, meniscus, step, d1;
    int count;
    bool history, exponential;
  };
  static Values Snapshot() {
    const auto& p = TimeToEqParameters;
    return {p.FinalRpm,
            p.ColumnMeniscus,
            p.InitialStep,
            p.Species1D,
            p.ParameterCount,
            p.HistoryMode,
            p.ExponentialParameterization};
  }
  static void Restore(const Values& v) {
    auto& p = TimeToEqParameters;
    p.FinalRpm = v.finalRpm;
    p.ColumnMeniscus = v.meniscus;
    p.InitialStep = v.step;
    p.Species1D = v.d1;
    p.ParameterCount = v.count;
    p.HistoryMode = v.history;
    p.ExponentialParameterization = v.exponential;
  }
  Values saved_{};
};

// A parameter file's lines, to change one and write them back.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}
std::string JoinedLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return text;
}

TEST_F(TimeToEqParametersTest, VolumeGivesTheMeniscusOfA12mmCentrepiece) {
  EXPECT_NEAR(VolumeToMeniscus(130.0f, 7.2f), 0.1 * std::sqrt(72.0 * 72.0 - 130.0 / 0.24985548),
              1e-5);
  EXPECT_NEAR(VolumeToMeniscus(130.0f, 7.2f), 6.83f, 0.005f);
  EXPECT_FLOAT_EQ(VolumeToMeniscus(0.0f, 7.2f), 7.2f);
}

TEST_F(TimeToEqParametersTest, FileRoundTripAndShortFile) {
  ScratchFolder folder;
  auto& p = TimeToEqParameters;
  p.HistoryMode = false;
  p.FinalRpm = 21000.0f;
  p.InitialStep = 6.9f;
  p.Species1D = 5.5e-7f;
  p.ParameterCount = 7;
  p.ExponentialParameterization = false;
  const std::string path = folder.File("params.ini");
  ASSERT_TRUE(SaveTimeToEqParameters(path));
  const std::string text = ReadWholeFile(path);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), TimeToEqParameterLines);
  EXPECT_NE(text.find("\n5.500000\n"), std::string::npos);  // D in 1e-7 cm^2/s

  p.FinalRpm = 1.0f;
  p.InitialStep = 0.0f;
  p.Species1D = 0.0f;
  p.ParameterCount = 5;
  p.ExponentialParameterization = true;
  ASSERT_TRUE(LoadTimeToEqParameters(path));
  EXPECT_FLOAT_EQ(p.FinalRpm, 21000.0f);
  EXPECT_FLOAT_EQ(p.InitialStep, 6.9f);
  EXPECT_NEAR(p.Species1D, 5.5e-7f, 1e-12f);
  EXPECT_EQ(p.ParameterCount, 7);
  EXPECT_FALSE(p.ExponentialParameterization);

  // Forty lines: nothing of the file is taken.
  const std::string shortFile = text.substr(0, text.rfind('\n', text.size() - 2) + 1);
  const std::string shortPath = folder.Write("short.ini", shortFile);
  p.FinalRpm = 1.0f;
  EXPECT_FALSE(LoadTimeToEqParameters(shortPath));
  EXPECT_FLOAT_EQ(p.FinalRpm, 1.0f);
  EXPECT_FALSE(LoadTimeToEqParameters(folder.File("none.ini")));
  EXPECT_TRUE(LogLinesWith("could not open").empty());
}

// Every line of the file lands in a field of its own and comes back on the
// same line: a file of distinct values survives a load and a save.
TEST_F(TimeToEqParametersTest, EveryLineSurvivesALoadAndASave) {
  ScratchFolder folder;
  const std::vector<int> flags = {16, 17, 19, 20, 26, 27, 33, 38, 39};  // 0-based lines
  const std::vector<int> wholes = {10, 14, 18};
  std::vector<double> written;
  std::string text;
  for (int i = 0; i < TimeToEqParameterLines; ++i) {
    double v = i + 1.25;
    if (std::find(wholes.begin(), wholes.end(), i) != wholes.end()) v = i + 1;
    // Flags alternate; the history flag stays off (it would ask for its companions).
    if (std::find(flags.begin(), flags.end(), i) != flags.end()) v = i == 39 ? 0 : i % 2;
    written.push_back(v);
    text += std::to_string(v) + "\n";
  }
  ASSERT_TRUE(LoadTimeToEqParameters(folder.Write("in.ini", text)));
  const std::string out = folder.File("out.ini");
  ASSERT_TRUE(SaveTimeToEqParameters(out));
  std::ifstream in(out);
  for (int i = 0; i < TimeToEqParameterLines; ++i) {
    double v = -1;
    ASSERT_TRUE(in >> v) << "line " << i + 1;
    EXPECT_NEAR(v, written[static_cast<std::size_t>(i)], 1e-4 * (1 + std::fabs(v)))
        << "line " << i + 1;
  }
}

// The whole-number lines size the speed course's arrays and run whole
// optimisations: a file whose count no int holds, or one beyond what a
// planning run takes, is not read at all; the ends of the ranges are.
TEST_F(TimeToEqParametersTest, WholeLinesOutsideTheirRangeRefuseTheFile) {
  ScratchFolder folder;
  auto& p = TimeToEqParameters;
  p.HistoryMode = false;
  p.FinalRpm = 21000.0f;
  const std::string good = folder.File("good.ini");
  ASSERT_TRUE(SaveTimeToEqParameters(good));
  std::vector<std::string> lines = LinesOf(ReadWholeFile(good));
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(TimeToEqParameterLines));
  const auto withLine = [&](std::size_t index, const std::string& value) {
    std::vector<std::string> changed = lines;
    changed[index] = value;
    return folder.Write("changed.ini", JoinedLines(changed));
  };
  constexpr std::size_t kSpecies = 10, kParameters = 14, kRepeats = 18;
  const int parameters = p.ParameterCount, repeats = p.RepeatCount, species = p.SpeciesCount;
  p.FinalRpm = 1.0f;
  const struct {
    std::size_t line;
    const char* value;
  } refused[] = {{kParameters, "1e30"}, {kParameters, "1e9"}, {kParameters, "-1"},
                 {kParameters, "101"},  {kRepeats, "-1e30"},  {kRepeats, "101"},
                 {kSpecies, "3e9"},     {kSpecies, "-2"}};
  for (const auto& c : refused) {
    EXPECT_FALSE(LoadTimeToEqParameters(withLine(c.line, c.value))) << c.line << " " << c.value;
    EXPECT_FLOAT_EQ(p.FinalRpm, 1.0f) << c.line << " " << c.value;
    EXPECT_EQ(p.ParameterCount, parameters);
    EXPECT_EQ(p.RepeatCount, repeats);
  }
  lines[kParameters] = std::to_string(MostSpeedCourseParameters);
  lines[kRepeats] = "0";
  ASSERT_TRUE(LoadTimeToEqParameters(withLine(kSpecies, "2")));
  EXPECT_EQ(p.ParameterCount, MostSpeedCourseParameters);
  EXPECT_EQ(p.RepeatCount, 0);
  EXPECT_EQ(p.SpeciesCount, 2);
  p.RepeatCount = repeats;
  p.SpeciesCount = species;
}

// The knot spacing and the overspeed time set how many knots the speed
// course has, each simulated in every evaluation: a file whose pair gives
// more than a course takes is refused, naming the file, the spacing and
// the bound; the defaults' neighbours are read.
TEST_F(TimeToEqParametersTest, AKnotSpacingOfTooManyKnotsRefusesTheFile) {
  ScratchFolder folder;
  auto& p = TimeToEqParameters;
  p.HistoryMode = false;
  const float spacing = p.KnotSpacing, overspeed = p.OverspeedTime;
  const struct {
    const char* spacing;
    const char* overspeed;
    bool taken;
  } cases[] = {{"1e-30", "30000", false}, {"0.001", "30000", false}, {"900", "1e30", false},
               {"900", "30000", true},    {"4", "30000", true},      {"0", "30000", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.spacing) + " s over " + c.overspeed + " s");
    p.KnotSpacing = 900.0f;
    p.OverspeedTime = 30000.0f;
    ASSERT_TRUE(SaveTimeToEqParameters(folder.File("base.ini")));
    std::vector<std::string> lines = LinesOf(ReadWholeFile(folder.File("base.ini")));
    lines[4] = c.spacing;
    lines[5] = c.overspeed;
    p.KnotSpacing = 1.0f;
    p.OverspeedTime = 1.0f;
    backend().ClearLog();
    EXPECT_EQ(LoadTimeToEqParameters(folder.Write("knots.ini", JoinedLines(lines))), c.taken);
    if (c.taken) {
      EXPECT_FLOAT_EQ(p.KnotSpacing, std::stof(c.spacing));
    } else {
      EXPECT_FLOAT_EQ(p.KnotSpacing, 1.0f);
      EXPECT_FLOAT_EQ(p.OverspeedTime, 1.0f);
      EXPECT_FALSE(
          LogLinesWith("knots.ini: the knot spacing (s) " + std::string(c.spacing)).empty());
      EXPECT_FALSE(LogLinesWith("a course takes 1 to 10000").empty());
    }
  }
  p.KnotSpacing = spacing;
  p.OverspeedTime = overspeed;
}

TEST_F(TimeToEqParametersTest, HistoryCompanionsAreWrittenAndRequired) {
  ScratchFolder folder;
  auto& p = TimeToEqParameters;
  p.HistoryMode = true;
  p.HistoryDuration = 5400.0f;
  p.HistoryProfile = std::make_unique<CRotorSpeedProfile>();
  float start[3] = {0, 0, 3000}, rpm[3] = {0, 20000, 30000}, acc[3] = {0, 200, 200};
  p.HistoryProfile->SetSteps(2, start, rpm, acc);
  const std::string path = folder.File("sim.ini");
  ASSERT_TRUE(SaveTimeToEqParameters(path));
  const float savedRpm = p.FinalRpm;
  EXPECT_TRUE(std::filesystem::exists(folder.File("sim_iniduration.ini")));
  EXPECT_TRUE(std::filesystem::exists(folder.File("sim_speedsteps.ini")));
  p.HistoryDuration = 0.0f;
  ASSERT_TRUE(LoadTimeToEqParameters(path));
  EXPECT_FLOAT_EQ(p.HistoryDuration, 5400.0f);
  EXPECT_EQ(p.HistoryProfile->SpeedStepCount(), 2);

  // Without the duration file the 41 values still apply; the error names it.
  std::filesystem::remove(folder.File("sim_iniduration.ini"));
  p.FinalRpm = 1.0f;
  EXPECT_FALSE(LoadTimeToEqParameters(path));
  EXPECT_FLOAT_EQ(p.FinalRpm, savedRpm);
  EXPECT_EQ(LogLinesWith("sim_iniduration.ini is missing").size(), 1u);
  p.HistoryProfile.reset();
}

TEST_F(TimeToEqParametersTest, TimeEstimateGrowsWithTheColumnAndTheTarget) {
  const float base =
      EstimateTimeToEquilibrium(15000, 20, 65000, 0.73f, 1.0f, 7.2f, 6.75f, 6.0e-7f, 0.001f);
  EXPECT_TRUE(std::isfinite(base));
  EXPECT_GT(base, 5.0f);
  EXPECT_LT(base, 100.0f);
  EXPECT_GT(EstimateTimeToEquilibrium(15000, 20, 65000, 0.73f, 1.0f, 7.2f, 6.3f, 6.0e-7f, 0.001f),
            1.5f * base);
  // A target ten times closer adds the decay time of the slowest mode of
  // the column times ln 10: (b - m)^2 / (pi^2 D beta) with beta = 1 +
  // 1/(4 pi^2 alpha^2), alpha = 1/(sigma (b^2 - m^2)).
  const double omega = 15000.0 * 2.0 * M_PI / 60.0;
  const double sigma = 65000.0 * 0.27 * omega * omega / (2.0 * 8.31451e7 * 293.15);
  const double alpha = 1.0 / (sigma * (7.2 * 7.2 - 6.75 * 6.75));
  const double beta = 1.0 + 1.0 / (4.0 * M_PI * M_PI * alpha * alpha);
  const double decayHours = 0.45 * 0.45 / (M_PI * M_PI * 6.0e-7 * beta) / 3600.0;
  const float closer =
      EstimateTimeToEquilibrium(15000, 20, 65000, 0.73f, 1.0f, 7.2f, 6.75f, 6.0e-7f, 0.0001f);
  EXPECT_NEAR(closer - base, decayHours * std::log(10.0), 1e-3 * decayHours);
}

}  // namespace
