// What a value of the parameter file means to the run, through the program
// itself: the report says which meaning a value took and which value the run
// used when it had to take another; a value with no meaning, a missing grid
// file or a damaged scan is refused; no question is answered for nobody.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/batch/BatchKeys.h"
#include "batch/BatchReportXml.h"
#include "batch/InProcessBatchRun.h"
#include "state/DistributionSettingsRecords.h"
#include "support/TestSupport.h"

#ifdef TALUVO_PROGRAM

namespace {

class BatchMeanings : public ThreeScanInProcessRun {
 protected:
  // The report is read after each run.
  int Run(const std::string& parameters) {
    const int code = ThreeScanInProcessRun::Run(parameters);
    report = Report();
    return code;
  }

  std::string Distribution() const {
    return ReadWholeFile((results / "distribution.dat").string());
  }

  // Keeps the first lines of a scan and, when cut is given, that much of
  // the next line: a copy that broke off.
  void Shorten(const char* name, int lines, const std::string& cut = "") const {
    std::ifstream in(data / name);
    std::string kept, line;
    for (int k = 0; k < lines && std::getline(in, line); ++k) kept += line + "\n";
    in.close();
    std::ofstream(data / name, std::ios::trunc) << kept << cut;
  }

  std::string report;
};

bool Holds(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

}  // namespace

// P at or below 0.5 and P = 1 regularise nothing, P between them is a
// confidence level, P above 1 a chi-square ratio: the report says which one
// ran, and the runs without regularisation give the same distribution. The
// per-scan rms carry what the RMSD carries, and ScanRMSD.dat says so after
// its scans where the report gives the ratio (it said nothing).
TEST_F(BatchMeanings, RegularizationPvalueTakesOneOfItsMeaningsOrIsRefused) {
  const struct {
    const char* p;
    const char* type;
    const char* meaning;
  } cases[] = {
      {"0", "maxent", "none (P <= 0.5)"},
      {"0.3", "maxent", "none (P <= 0.5)"},
      {"1", "Tikhonov", "none (P = 1)"},
      {"0.68", "maxent", "maxent at the confidence level 0.68"},
      // (Counted over the scans' 40 points each, Tikhonov reaches no more
      // than about 1.18 with these scans, the F ratio of P 0.95 being 1.47.)
      {"0.7", "Tikhonov", "Tikhonov at the confidence level 0.7"},
      // (TP3 reaches no more than about 1.03 with these scans.)
      {"1.02", "TP3", "TP3 to the chi-square ratio 1.02 (P > 1)"},
  };
  std::string unregularized;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.p);
    ASSERT_EQ(Run(Parameters(Tag("Model", "cofs") + Tag("RegularizationType", c.type) +
                             Tag("RegularizationPvalue", c.p) + Tag("AutoRun", "TRUE"))),
              0)
        << errors;
    EXPECT_EQ(Element(report, "Regularization"), c.meaning);
    EXPECT_EQ(Element(report, "FitWarning"), "(none)") << report;
    const std::string values = Distribution();
    ASSERT_FALSE(values.empty());
    const std::string scans = ReadWholeFile((results / "ScanRMSD.dat").string());
    const std::string ratio = Element(report, "RMSDRegularizedRatio");
    EXPECT_EQ(ratio == "(none)", Holds(c.meaning, "none")) << report;
    if (ratio == "(none)")
      EXPECT_FALSE(Holds(scans, "#")) << scans;
    else
      EXPECT_TRUE(scans.ends_with("\n# regularized: chi-square " + ratio + " x its least\n"))
          << scans;
    if (Holds(c.meaning, "none")) {
      if (unregularized.empty()) unregularized = values;
      EXPECT_EQ(values, unregularized) << "a run without regularisation depends on P";
    } else {
      EXPECT_NE(values, unregularized) << "a regularised run gave the unregularised distribution";
    }
  }

  EXPECT_EQ(Run(Parameters(Tag("Model", "cofs") + Tag("RegularizationPvalue", "-0.5") +
                           Tag("AutoRun", "TRUE"))),
            2);
  EXPECT_TRUE(Holds(Element(report, "FailureReason"), "RegularizationPvalue -0.5 is negative"))
      << Element(report, "FailureReason");
  EXPECT_TRUE(Holds(errors, "RegularizationPvalue -0.5 is negative")) << errors;
}

// A chi-square ratio far beyond what any smoothing gives (the search ends
// at a plateau, and a "problem with regularization" box went to nobody):
// the run keeps the nearest distribution it found, the report names the
// ratio reached, not the one asked, and a FitWarning and standard error say
// that the asked one was not reached. The ratio is checked against the
// squared residuals of the run against those of the unregularised run.
TEST_F(BatchMeanings, ARatioTheRegularizationCannotReachIsNotReportedAsReached) {
  const auto ssr = [&] { return std::stod(Element(report, "RMSD-SSR")); };
  ASSERT_EQ(Run(Parameters(Tag("Model", "cofs") + Tag("RegularizationPvalue", "0") +
                           Tag("AutoRun", "TRUE"))),
            0)
      << errors;
  const double leastSquares = ssr();
  for (const char* type : {"maxent", "Tikhonov"}) {
    SCOPED_TRACE(type);
    ASSERT_EQ(Run(Parameters(Tag("Model", "cofs") + Tag("RegularizationType", type) +
                             Tag("RegularizationPvalue", "1e10") + Tag("AutoRun", "TRUE"))),
              0)
        << errors;
    const std::string meaning = Element(report, "Regularization");
    const std::string reached = std::string(type) + " reached the chi-square ratio ";
    ASSERT_TRUE(meaning.starts_with(reached)) << meaning;
    EXPECT_TRUE(Holds(meaning, "not the ratio 1e+10 asked (P > 1)")) << meaning;
    const double ratio = std::stod(meaning.substr(reached.size()));
    EXPECT_LT(ratio, 1e9);
    EXPECT_NEAR(ratio, ssr() / leastSquares, 0.03 * ratio) << report;
    const std::string warning = Element(report, "FitWarning");
    EXPECT_TRUE(Holds(warning, "the regularization did not reach the chi-square ratio 1e+10"))
        << report;
    EXPECT_TRUE(Holds(errors, "taluvo batch: " + warning)) << errors;
  }
}

// ls-g*(s) runs with the file's regularisation (maximum entropy when it
// names none): the report names it, and no note announces another.
TEST_F(BatchMeanings, LsGStarNamesTheRegularisationThatRan) {
  ASSERT_EQ(Run(Parameters(Tag("Model", "lsgofs") + Tag("AutoRun", "TRUE"))), 0) << errors;
  EXPECT_EQ(Element(report, "RegularizationType"), "maxent");
  EXPECT_EQ(Element(report, "Regularization"), "maxent at the confidence level 0.7");
  EXPECT_FALSE(Holds(errors, "Switching now")) << errors;
  const std::string maxent = Distribution();

  ASSERT_EQ(Run(Parameters(Tag("Model", "lsgofs") + Tag("RegularizationType", "Tikhonov") +
                           Tag("AutoRun", "TRUE"))),
            0)
      << errors;
  EXPECT_EQ(Element(report, "RegularizationType"), "Tikhonov");
  EXPECT_FALSE(Holds(errors, "Switching now")) << errors;
  EXPECT_NE(Distribution(), maxent) << "both runs regularised alike";
}

// The ls-g*(s) model fits times derived from omega^2 t (the final speed
// from the start) instead of the recorded ones, without a note in a batch
// run: the report says which times ran, and standard error says when the
// model switched them. tLastScan is the time the run used: the recorded one,
// or the last scan's w^2t over its w^2.
TEST_F(BatchMeanings, TheReportSaysWhichScanTimesRan) {
  const struct {
    const char* model;
    const char* times;
    bool derived;
  } cases[] = {
      {"cofs", "recorded", false},
      {"lsgofs", "from w^2t (switched on by the ls-g*(s) model)", true},
  };
  const std::string said = "the recorded scan times were changed to times from w^2t";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    ASSERT_EQ(Run(Parameters(Tag("Model", c.model) + Tag("AutoRun", "TRUE"))), 0) << errors;
    EXPECT_EQ(Element(report, "ScanTimes"), c.times) << report;
    const double omega = std::stod(Element(report, "RotorSpeed")) * 3.14159265358979 / 30.0;
    const double fromW2t = std::stod(Element(report, "w2tLastScan")) / (omega * omega);
    // The last fixture scan was recorded at 3025 s, its w^2t gives 2965 s.
    EXPECT_NEAR(std::stod(Element(report, "tLastScan")), c.derived ? fromW2t : 3025.0, 0.5);
    EXPECT_NEAR(fromW2t, 2965.0, 1.0);
    EXPECT_EQ(Holds(errors, said), c.derived) << errors;
    if (c.derived) {
      EXPECT_TRUE(Holds(errors, "taluvo batch: " + said +
                                    " (the last scan's 3025 s to 2965 s): the ls-g*(s) model "
                                    "assumes the final rotor speed from the start\n"))
          << errors;
    }
  }
}

// The grid file is sdist.<extension> in the scans' folder: without it the
// run is refused before it starts; with it, its grid is the one used and
// the report names the file.
TEST_F(BatchMeanings, TheGridFileIsNamedAndMustBeThere) {
  const std::string parameters =
      Parameters(Tag("Model", "cofs") + Tag("GridfromFile", "TRUE") + Tag("AutoRun", "TRUE"));
  const std::string grid = (data / "sdist.RA1").string();
  EXPECT_EQ(Run(parameters), 2) << errors;
  EXPECT_TRUE(Holds(
      Element(report, "FailureReason"),
      "GridfromFile TRUE takes the s grid from the grid file " + grid + ", which does not exist"))
      << Element(report, "FailureReason");

  std::ofstream(grid) << "1\n2\n3\n4\n5\n6\n7\n8\n";
  ASSERT_EQ(Run(parameters), 0) << errors;
  EXPECT_EQ(Element(report, "GridFile"), grid);
  EXPECT_EQ(Element(report, "Resolution"), "8");
  std::istringstream rows(Distribution());
  std::string s, c;
  for (int k = 1; k <= 8; ++k) {
    ASSERT_TRUE(rows >> s >> c);
    EXPECT_DOUBLE_EQ(std::stod(s), k);
  }
  EXPECT_FALSE(rows >> s);

  // A grid file of more values than any grid may have is refused before the
  // run, naming it (it ran for ever with 5,000 values).
  std::ofstream tooMany(grid);
  for (int k = 1; k <= MostDistributionGridPoints + 1; ++k) tooMany << 0.01 * k << "\n";
  tooMany.close();
  EXPECT_EQ(Run(parameters), 2) << errors;
  EXPECT_TRUE(Holds(Element(report, "FailureReason"),
                    "GridfromFile TRUE takes the s grid from the grid file " + grid +
                        ", which holds 1001 s values: a grid has at most 1000"))
      << Element(report, "FailureReason");
}

// A grid file is read whole or the run is refused before it starts (code 2),
// naming the key, the file, the line and the word. Each row ran before and
// reported "completed" with exit 0: on the 50 values before "n/a" (Smax
// 7.6768), on "7,82" read as 7 (out of order), on "7.82x" as 7.82, on 2
// points past inf or 1e300, on a descending grid (Smin 10, Smax 1), past a
// zero byte; "1, 1, 1, 5" failed late with code 4.
TEST_F(BatchMeanings, ADamagedGridFileRefusesTheRunNamingTheLineAndTheWord) {
  const std::string parameters =
      Parameters(Tag("Model", "cofs") + Tag("GridfromFile", "TRUE") + Tag("AutoRun", "TRUE"));
  const std::string grid = (data / "sdist.RA1").string();
  std::string hundred;
  for (int k = 1; k <= 100; ++k)
    hundred += (k == 51 ? std::string("n/a") : std::to_string(0.08 * k)) + "\n";
  const struct {
    const char* what;
    std::string text;
    std::string named;
  } cases[] = {
      {"a word", hundred, "line 51 holds \"n/a\", which is not a number"},
      {"a decimal comma", "7.68\n7,82\n7.97\n", "line 2 holds \"7,82\", which is not a number"},
      {"a number with a tail", "7.68\n7.82x\n7.97\n",
       "line 2 holds \"7.82x\", which is not a number"},
      {"infinity", "1\ninf\n", "line 2 holds \"inf\", which is not a number"},
      {"beyond a float", "1\n1e300\n", "line 2 holds \"1e300\", which lies beyond"},
      {"descending", "10\n5\n1\n", "line 2 holds \"5\", which is not above the value 10"},
      {"a zero byte", std::string("1\n2\0\n3\n", 7), "line 2 holds \"2\\x00\""},
      {"several on a line", "1, 1, 1, 5\n", "line 1 holds \"1,\", which is not a number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(grid, std::ios::binary | std::ios::trunc) << c.text;
    EXPECT_EQ(Run(parameters), 2) << errors;
    EXPECT_TRUE(Holds(Element(report, "FailureReason"),
                      "GridfromFile TRUE: the grid file " + grid + " is damaged: " + c.named))
        << Element(report, "FailureReason");
    EXPECT_EQ(Distribution(), "");
  }
}

// A meniscus or bottom range that reaches into the fitted radii is moved out
// of them (the window asks first): the report and standard error say so,
// and no question is answered for nobody. A range with no room left is
// refused naming its keys.
TEST_F(BatchMeanings, FittedRangesReachingIntoTheDataAreMovedOrRefused) {
  // The ranges are moved, and the question would be asked, as the fit
  // starts, whatever the model; ls-g*(s) fits the three scans in a moment
  // (a c(s) fit of the bottom takes minutes under the sanitizers).
  const std::string fit = Tag("Model", "lsgofs") + Tag("Meniscus", "5.9") +
                          Tag("FittingAlgorithm", "Levenberg-Marquardt") + Tag("AutoFit", "TRUE");
  const struct {
    const char* what;
    std::string keys;
    int code;
    const char* said;  // in SettingChanged or FailureReason, and on standard error
  } cases[] = {
      {"the meniscus range",
       Tag("MeniscusUpperLimit", "5.99") + Tag("LeftFitLimit", "5.96") +
           Tag("RightFitLimit", "7.1"),
       0, "MeniscusUpperLimit 5.99 of the parameter file was changed to 5.959"},
      {"the bottom range",
       Tag("MeniscusFitted", "FALSE") + Tag("BottomFitted", "TRUE") +
           Tag("BottomLowerLimit", "7.04") + Tag("LeftFitLimit", "6.0") +
           Tag("RightFitLimit", "7.1"),
       0, "BottomLowerLimit 7.04 of the parameter file was changed to 7.101"},
      {"a meniscus range inside the data",
       Tag("MeniscusLowerLimit", "5.97") + Tag("MeniscusUpperLimit", "5.99") +
           Tag("LeftFitLimit", "5.96"),
       2, "leaves no room before the first fitted radius 5.96"},
      {"a bottom range inside the data",
       Tag("BottomFitted", "TRUE") + Tag("BottomLowerLimit", "7.0") +
           Tag("BottomUpperLimit", "7.05") + Tag("RightFitLimit", "7.1"),
       2, "leaves no room beyond the last fitted radius 7.1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int code = Run(Parameters(fit + c.keys));
    if (c.code == 0) {
      // The fit of three scans may stop short of a confirmed minimum.
      EXPECT_TRUE(code == 0 || code == 8) << code << errors;
      EXPECT_TRUE(Holds(Element(report, "SettingChanged"), c.said)) << report;
    } else {
      EXPECT_EQ(code, c.code) << errors;
      EXPECT_TRUE(Holds(Element(report, "FailureReason"), c.said)) << report;
    }
    EXPECT_TRUE(Holds(errors, c.said)) << errors;
    EXPECT_FALSE(Holds(errors, "Fix by repositioning")) << errors;
    EXPECT_EQ(Element(report, "UnattendedAnswer"), "(none)");
  }
}

// Every limit key of the file bounds a value the fit floats (its name
// without LowerLimit or UpperLimit, and <that>Fitted): a limit of 0 for a
// floated value, or a range of no width, is refused naming the key. These
// ran to "completed" with exit code 0: a c(s) fit with both limits 0 (or a
// range of no width) floated the end without any limit (the meniscus to
// 6.0999 cm, beyond the first data radius 5.95; the bottom to 7.622 cm), a
// discrete fit took a range around the start that no key gave, and a lower
// limit of 0 was taken as 0 cm, not kept clear of the fitted radii as any
// other is. The same zeros for values the run does not float still run.
TEST_F(BatchMeanings, ALimitOfAFloatedCellEndIsTheFilesOwnOrRefused) {
  struct Case {
    std::string what, keys, said;
  };
  // A radius the end may take with these scans (the fitted radii from 6.1 to
  // 7.0 cm), for a range of no width there.
  const std::map<std::string, std::string> within = {{"Meniscus", "5.95"}, {"Bottom", "7.18"}};
  std::vector<Case> cases;
  for (const BatchKeyInfo& key : BatchKeyTable()) {
    const std::string name = key.name;
    for (const std::string side : {"LowerLimit", "UpperLimit"}) {
      if (name.size() <= side.size() || name.compare(name.size() - side.size(), side.size(), side))
        continue;
      const std::string end = name.substr(0, name.size() - side.size());
      const std::string other = end + (side == "LowerLimit" ? "UpperLimit" : "LowerLimit");
      // A lower limit of 0 below the default upper one; an upper limit of 0
      // with the lower one 0 too (else the lower would lie above it).
      const std::string zeros =
          side == "LowerLimit" ? Tag(name, "0") : Tag(other, "0") + Tag(name, "0");
      cases.push_back({name + " 0", Tag(end + "Fitted", "TRUE") + zeros, name + " 0 (cm)"});
      if (side == "LowerLimit") {
        ASSERT_TRUE(within.count(end)) << "a radius for the range of no width of " << end;
        const std::string r = within.at(end);
        cases.push_back({end + " range of no width",
                         Tag(end + "Fitted", "TRUE") + Tag(name, r) + Tag(other, r),
                         name + " " + r + " equals " + other + " " + r + " (cm)"});
      }
    }
  }
  ASSERT_EQ(cases.size(), 6u) << "the meniscus and the bottom, each with two limits";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int code = Run(Parameters(Tag("Model", "cofs") + Tag("FrictionalRatioFitted", "FALSE") +
                                    c.keys + Tag("AutoFit", "TRUE")));
    EXPECT_EQ(code, 2) << errors;
    EXPECT_TRUE(Holds(Element(report, "FailureReason"), c.said)) << report;
    EXPECT_TRUE(Holds(errors, c.said)) << errors;
  }
  // Nothing floated, every limit 0: the Run runs.
  const std::string zeros = Tag("MeniscusLowerLimit", "0") + Tag("MeniscusUpperLimit", "0") +
                            Tag("BottomLowerLimit", "0") + Tag("BottomUpperLimit", "0");
  EXPECT_EQ(Run(Parameters(Tag("Model", "cofs") + Tag("MeniscusFitted", "FALSE") + zeros +
                           Tag("AutoRun", "TRUE"))),
            0)
      << errors;
}

// A log-spaced grid with LogSpacedSmin inside the range is linear up to it
// and then grows its steps with s, and its last point may lie beyond Smax:
// the run keeps that grid and the report says where it ended. A fully
// logarithmic grid (LogSpacedSmin 0) ends at Smax and changes nothing.
TEST_F(BatchMeanings, ALogSpacedGridEndingBeyondSmaxIsReported) {
  const struct {
    const char* logSpacedSmin;
    bool beyond;
  } cases[] = {{"3", true}, {"0", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.logSpacedSmin);
    ASSERT_EQ(
        Run(Parameters(Tag("Model", "cofs") + Tag("Smax", "10") + Tag("UseLogSpaceSgrid", "TRUE") +
                       Tag("LogSpacedSmin", c.logSpacedSmin) + Tag("AutoRun", "TRUE"))),
        0)
        << errors;
    // The grid as it ran, from the grid file every such run writes.
    std::istringstream grid(ReadWholeFile((data / "sdist.RA1").string()));
    std::vector<double> points;
    for (double s = 0; grid >> s;) points.push_back(s);
    ASSERT_EQ(points.size(), 20u);
    EXPECT_NEAR(points.front(), 0.5, 1e-6);
    const std::string changed = Element(report, "SettingChanged");
    if (c.beyond) {
      EXPECT_GT(points.back(), 10.1);
      std::ostringstream last;
      last << points.back();
      const std::string said = "Smax 10 of the parameter file was changed to " + last.str();
      EXPECT_TRUE(Holds(changed, said)) << said << "\n" << report;
      EXPECT_TRUE(Holds(changed, "LogSpacedSmin 3")) << report;
      EXPECT_TRUE(Holds(errors, said)) << errors;
    } else {
      EXPECT_NEAR(points.back(), 10.0, 1e-4);
      EXPECT_EQ(changed, "(none)") << report;
    }
    // The report's Smax is the one the run used, as its fit limits are.
    EXPECT_NEAR(std::stod(Element(report, "Smax")), points.back(), 1e-5) << report;
  }
}

// A question of the analysis that no rule of the batch foresaw is answered
// with its first button; the run says so on standard error and in the
// report. (An ls-g*(s) range far below what the scans show asks whether to
// go on.)
TEST_F(BatchMeanings, AQuestionAnsweredForNobodyIsReported) {
  ASSERT_EQ(Run(Parameters(Tag("Model", "lsgofs") + Tag("Smin", "0.01") + Tag("Smax", "0.05") +
                           Tag("AutoRun", "TRUE"))),
            0)
      << errors;
  const std::string answer = Element(report, "UnattendedAnswer");
  EXPECT_TRUE(Holds(answer, "smax 0.05 too low")) << report;
  EXPECT_TRUE(Holds(answer, "continue anyway?")) << answer;
  EXPECT_TRUE(Holds(answer, "-> Yes")) << answer;
  EXPECT_TRUE(Holds(errors, "taluvo batch: a question was answered for nobody: box [QUESTION]"))
      << errors;
}

// One damaged scan must not narrow the fit range of all: a scan cut in the
// middle of a line is refused naming the file and the line; a scan cut at
// a line end, shorter than the others, is refused naming the file and its
// end (it narrowed the range of every scan, told only as a change of
// RightFitLimit); a fit range beyond every scan's end is moved in to their
// end, and the report says so.
TEST_F(BatchMeanings, AScanCutShortIsRefusedAndAShortScanIsReported) {
  const std::string run =
      Parameters(Tag("Model", "cofs") + Tag("RightFitLimit", "7.1") + Tag("AutoRun", "TRUE"));
  Shorten("00012.RA1", 30, "6.7900 7.99");
  EXPECT_EQ(Run(run), 3) << errors;
  const std::string scan = (data / "00012.RA1").string();
  EXPECT_TRUE(Holds(Element(report, "FailureReason"),
                    "the scan file " + scan +
                        " could not be loaded: the file ends in the middle "
                        "of line 31 (\"6.7900 7.99\")"))
      << Element(report, "FailureReason");
  EXPECT_EQ(Element(report, "SettingChanged"), "(none)");

  Shorten("00012.RA1", 30);
  EXPECT_EQ(Run(run), 3) << errors;
  const std::string refused =
      "the scan file 00012.RA1 ends at 6.76 cm, before the fitted radii end at 7.1 cm "
      "(RightFitLimit 7.1), which the other scans reach";
  EXPECT_TRUE(Holds(Element(report, "FailureReason"), refused)) << Element(report, "FailureReason");
  EXPECT_TRUE(Holds(errors, refused)) << errors;
  EXPECT_EQ(Element(report, "SettingChanged"), "(none)");

  // Every scan ends before RightFitLimit: the scans are whole.
  for (const char* name : {"00011.RA1", "00014.RA1"}) Shorten(name, 30);
  ASSERT_EQ(Run(run), 0) << errors;
  const std::string said =
      "RightFitLimit 7.1 of the parameter file was changed to 6.76: a scan ends at 6.76 cm";
  EXPECT_TRUE(Holds(Element(report, "SettingChanged"), said)) << report;
  EXPECT_TRUE(Holds(errors, said)) << errors;
  EXPECT_EQ(Element(report, "RightFitLimit"), "6.760000");
}

// A c(s) run stops at the first grid point whose s lies beyond what the
// fitted radii show (a species above it has sedimented beyond their end
// before the first scan, w^2t 3.15279e10 from the meniscus at 6 cm); the
// fit that followed ran without that check and the run "completed" with
// exit 0. Such a grid is refused naming its key and the end of the fitted
// radii; a grid just below the limit runs without the stop. The grid's own
// last point counts: a log-spaced grid may end beyond Smax. A fit that
// floats the meniscus may move it outward, where the fitted radii show
// less: the meniscus furthest out that it may reach counts (a grid that the
// starting meniscus sees all of was fitted on past what the fitted meniscus
// shows, and the run completed).
TEST_F(BatchMeanings, AGridAboveWhatTheFittedRadiiShowIsRefused) {
  const std::string runAndFit =
      Tag("AutoRun", "TRUE") + Tag("AutoFit", "TRUE") + Tag("MeniscusFitted", "FALSE");
  const std::string flotation = Tag("Model", "flotationcofs") +
                                Tag("FlotationDeconvolutionR", "3") + Tag("FlotationMinS", "-10") +
                                Tag("FlotationMaxS", "-1") + Tag("FlotationGridN", "10") +
                                Tag("FlotationOnly", "FALSE");
  const std::string grid = (data / "sdist.RA1").string();
  const std::string logGrid = Tag("UseLogSpaceSgrid", "TRUE") + Tag("LogSpacedSmin", "3");
  const struct Case {
    const char* what;
    std::string keys;
    int code;
    std::string said;  // in FailureReason and on standard error
  } cases[] = {
      {"a RightFitLimit short of Smax",
       Tag("Model", "cofs") + Tag("RightFitLimit", "6.3") + Tag("Smax", "15.5") + runAndFit, 2,
       "Smax 15.5 (S) lies above 15.475 S, the largest s seen in the fitted radii, which end at "
       "6.3 cm (RightFitLimit 6.3): a larger one has sedimented beyond them before the first "
       "scan (w^2t 3.1528e+10), and a c(s) run stops at the first grid point above 15.475 S "
       "(give a smaller Smax, a larger RightFitLimit or earlier scans)"},
      {"the same with Smax just below",
       Tag("Model", "cofs") + Tag("RightFitLimit", "6.3") + Tag("Smax", "15.4") +
           Tag("AutoRun", "TRUE"),
       0, ""},
      {"the scans' end",
       Tag("Model", "cofs") + Tag("RightFitLimit", "0") + Tag("Smax", "55") + runAndFit, 2,
       "Smax 55 (S) lies above 54.285 S, the largest s seen in the fitted radii, which end at "
       "7.12 cm (RightFitLimit 0: the last radius that every scan holds)"},
      {"the bottom",
       Tag("Model", "cofs") + Tag("Bottom", "7.1") + Tag("BottomLowerLimit", "7.05") +
           Tag("RightFitLimit", "0") + Tag("Smax", "54") + runAndFit,
       2,
       "Smax 54 (S) lies above 52.945 S, the largest s seen in the fitted radii, which end at 7.09 "
       "cm (0.01 cm before the Bottom 7.1)"},
      {"the sedimenting part of a flotation grid",
       flotation + Tag("RightFitLimit", "6.3") + Tag("Smax", "16") + runAndFit, 2,
       "Smax 16 (S) lies above 15.475 S"},
      {"a log-spaced grid that ends beyond Smax (a Run alone ended 4 at the run's stop)",
       Tag("Model", "cofs") + Tag("RightFitLimit", "6.3") + Tag("Smax", "15") + logGrid +
           Tag("AutoRun", "TRUE"),
       2,
       "the last point of the s grid, 16.775 S (Smax 15 with UseLogSpaceSgrid TRUE and "
       "LogSpacedSmin 3: the steps grow with s above LogSpacedSmin), lies above 15.475 S"},
      {"the same with a fit (it fitted on and completed)",
       Tag("Model", "cofs") + Tag("RightFitLimit", "6.3") + Tag("Smax", "15") + logGrid + runAndFit,
       2, "the last point of the s grid, 16.775 S"},
      {"a grid file",
       Tag("Model", "cofs") + Tag("GridfromFile", "TRUE") + Tag("RightFitLimit", "6.3") + runAndFit,
       2,
       "the grid file " + grid +
           " (GridfromFile TRUE), whose s grid reaches 20 S, lies above 15.475 S, the largest s "
           "seen in the fitted radii"},
      {"a fit that floats the meniscus up to 6.05 cm",
       Tag("Model", "cofs") + Tag("RightFitLimit", "6.3") + Tag("Smax", "15") +
           Tag("MeniscusFitted", "TRUE") + Tag("MeniscusUpperLimit", "6.05") +
           Tag("AutoFit", "TRUE"),
       2,
       "Smax 15 (S) lies above 12.843 S, the largest s seen in the fitted radii with the "
       "meniscus at 6.05 cm, up to which the fit floats it (MeniscusUpperLimit 6.05), which end "
       "at 6.3 cm (RightFitLimit 6.3): a larger one has sedimented beyond them before the first "
       "scan (w^2t 3.1528e+10), and a c(s) run stops at the first grid point above 12.843 S "
       "(give a smaller Smax, a smaller MeniscusUpperLimit, a larger RightFitLimit or earlier "
       "scans)"},
      {"a fit that floats it up to just before the fitted radii",
       Tag("Model", "cofs") + Tag("LeftFitLimit", "6.02") + Tag("RightFitLimit", "6.3") +
           Tag("Smax", "15") + Tag("MeniscusUpperLimit", "6.1") + Tag("AutoFit", "TRUE"),
       2,
       "with the meniscus at 6.019 cm, up to which the fit floats it (MeniscusUpperLimit 6.1, "
       "kept before the fitted radii)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each run that computes its grid writes it there.
    std::ofstream(grid) << "1\n5\n10\n20\n";
    EXPECT_EQ(Run(Parameters(c.keys)), c.code) << errors;
    EXPECT_FALSE(Holds(errors, "exceeding maximum observable")) << errors;
    EXPECT_EQ(Element(report, "UnattendedAnswer"), "(none)");
    if (c.code == 0) {
      EXPECT_EQ(Element(report, "RunStatus"), "completed") << report;
      continue;
    }
    EXPECT_TRUE(Holds(Element(report, "FailureReason"), c.said))
        << Element(report, "FailureReason");
    EXPECT_TRUE(Holds(errors, c.said)) << errors;
    EXPECT_EQ(Element(report, "SettingChanged"), "(none)") << report;
    EXPECT_EQ(ReadWholeFile((results / "alldone.txt").string()), "handshake");
  }
}

#endif
