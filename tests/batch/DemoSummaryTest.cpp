// scripts/demo-summary, which `make demo` ends with and the README shows:
// its table of peaks must not depend on the rounding noise that a c(s)
// distribution holds where it is empty, which differs between the kernels
// of the linear-algebra library.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "support/TestSupport.h"

namespace {

// Three peaks (4.3, 6.6 and 10.5 S) on 100 points from 0.5 to 15 S, with
// the values between them below 1e-13 drawn at random, as a maximum-entropy
// distribution leaves them; what the script prints of it.
// environment, when given, stands before the command ("LC_ALL=de_DE.UTF-8").
std::string SummaryWithNoise(const ScratchFolder& work, unsigned seed,
                             const std::string& environment = "") {
  const std::filesystem::path folder = work.path() / ("results" + std::to_string(seed));
  std::filesystem::create_directories(folder);
  work.Write(("results" + std::to_string(seed)) + "/ResultParameters.xml",
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<cGMPTaluvo>\n<RMSD>0.004940</RMSD>\n"
             "</cGMPTaluvo>\n");
  std::mt19937 noise(seed);
  std::uniform_real_distribution<double> exponent(-16.0, -13.0);
  std::string table;
  for (int i = 0; i < 100; ++i) {
    const double s = 0.5 + i * 14.5 / 99;
    const auto peak = [s](double at, double height, double width) {
      return height * std::exp(-0.5 * (s - at) * (s - at) / (width * width));
    };
    double c = peak(4.3, 2.7, 0.12) + peak(6.6, 0.6, 0.12) + peak(10.5, 0.11, 0.18);
    if (c < 1e-13) c = std::pow(10.0, exponent(noise));
    char line[64];
    std::snprintf(line, sizeof line, "%e %e\n", s, c);
    table += line;
  }
  work.Write(("results" + std::to_string(seed)) + "/distribution.dat", table);
  const std::string script = (SourceRoot() / "scripts" / "demo-summary").string();
  const std::string out = work.File("summary.txt");
  const int status =
      std::system((environment + " sh '" + script + "' '" + folder.string() + "' >" + out).c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const std::string printed = ReadWholeFile(out);
  return printed.substr(printed.find("peak s (S)"));
}

}  // namespace

TEST(DemoSummary, PeakBoundariesDoNotFollowTheNoiseOfEmptyStretches) {
  ScratchFolder work;
  const std::string first = SummaryWithNoise(work, 1);
  // Each boundary in the middle of the empty stretch between two peaks.
  EXPECT_EQ(first,
            "peak s (S)        range (S)         signal\n"
            "      4.30    0.50 - 5.48           0.8121\n"
            "      6.60    5.48 - 8.41           0.1805\n"
            "     10.50    8.41 - 15.00          0.0496\n");
  for (unsigned seed = 2; seed <= 6; ++seed) EXPECT_EQ(SummaryWithNoise(work, seed), first) << seed;
}

// The user's language does not reach the numbers: in a decimal-comma locale
// awk would read "5.000000e-01" as 5 and print peaks of the wrong sign.
TEST(DemoSummary, PrintsTheSameSummaryInDecimalCommaLocales) {
  ScratchFolder work;
  const std::string inC = SummaryWithNoise(work, 1, "LC_ALL=C");
  for (const std::string name : {"de_DE.UTF-8", "tr_TR.UTF-8"}) {
    const TestLocale locale = LocaleForTests(name, work.path() / "locales");
    if (!locale.missing.empty()) GTEST_SKIP() << locale.missing;
    EXPECT_EQ(SummaryWithNoise(work, 1, locale.Assignments()), inC) << name;
  }
}

// The report holds fitted values to the last digit the program keeps; the
// summary the README shows prints them at six decimals.
TEST(DemoSummary, PrintsTheFittedValuesAtSixDecimals) {
  ScratchFolder work;
  std::filesystem::create_directories(work.path() / "results");
  work.Write("results/ResultParameters.xml",
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<cGMPTaluvo>\n<RMSD>0.004951</RMSD>\n"
             "<Meniscus>5.899892</Meniscus>\n<FrictionalRatio>1.25661767</FrictionalRatio>\n"
             "</cGMPTaluvo>\n");
  const std::string script = (SourceRoot() / "scripts" / "demo-summary").string();
  const std::string out = work.File("summary.txt");
  const int status = std::system(
      ("sh '" + script + "' '" + (work.path() / "results").string() + "' >" + out).c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const std::string printed = ReadWholeFile(out);
  EXPECT_NE(printed.find("meniscus (cm)       5.899892\n"), std::string::npos) << printed;
  EXPECT_NE(printed.find("f/f0                1.256618\n"), std::string::npos) << printed;
}
