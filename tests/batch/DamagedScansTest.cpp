// Damaged scans as the program meets them. Numbers that were damaged (a cut
// or garbled word, text, a block of zero bytes left by a write a crash
// interrupted) are refused with code 3, naming the file, the line and the
// word; every form a lab's files write numbers in still loads. A scan that
// ends early is refused naming it; a header speed or time that the
// recorded w^2t contradicts is told.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <utility>

#include "batch/InProcessBatchRun.h"
#include "batch/ThreeScanProgramRun.h"

#ifdef TALUVO_PROGRAM

namespace {

class DamagedScanValues : public ThreeScanInProcessRun {
 protected:
  // Scan 14 with the signal of its line at 6.52 cm (line 22) replaced by word.
  void DamageSignal(const std::string& word) const {
    const std::string original = ReadWholeFile(Scan14());
    const std::size_t at = original.find("6.5200 ") + 7;
    const std::size_t end = original.find(' ', at);
    work.Write("data/00014.RA1", original.substr(0, at) + word + original.substr(end));
  }
  std::string Scan14() const { return (data / "00014.RA1").string(); }
  // Loads the scans only: the reader is what is tried.
  int Load() { return Run(Parameters("")); }
};

}  // namespace

// Each word read as its leading number or as 0 before, and the run said
// "completed".
TEST_F(DamagedScanValues, AWordThatIsNoWholeDecimalNumberRefusesTheScan) {
  const std::string original = ReadWholeFile(Scan14());
  const struct Case {
    std::string word;
    const char* shown;  // as the reason shows it
  } cases[] = {
      {"abc", "abc"},
      {"--1.1", "--1.1"},
      {std::string("1.15926e\x01"), "1.15926e\\x01"},
      {"1.15926x", "1.15926x"},
      {"1.15926e-", "1.15926e-"},
      {"1.1.5926", "1.1.5926"},
      {"1,15926", "1,15926"},
      {"0x1.2p0", "0x1.2p0"},
      {"inf", "inf"},
      {"nan", "nan"},
      {"+-1", "+-1"},
      {".", "."},
      {"e5", "e5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    DamageSignal(c.word);
    EXPECT_EQ(Load(), 3) << errors;
    const std::string reason =
        "the scan file " + Scan14() + " could not be loaded: line 22 (\"6.5200 " + c.shown +
        " 1.23000E-02\") holds \"" + c.shown + "\" as its signal, which is not a decimal number";
    const std::string xml = Report();
    EXPECT_EQ(Element(xml, "ExitCode"), "3");
    EXPECT_NE(Element(xml, "FailureReason").find(reason), std::string::npos)
        << Element(xml, "FailureReason");
    EXPECT_NE(errors.find(reason), std::string::npos) << errors;
    work.Write("data/00014.RA1", original);
  }
}

// Every value of a scan's header line damaged at one character: each was
// read by its leading number ("3,025" as a time of 3 s, the run completed)
// or, for the speed, refused with code 3 without naming the word. Each is
// refused naming the scan, the line and the word.
struct HeaderDamage {
  const char* word;     // the header's word
  const char* damaged;  // as the damaged file holds it
  const char* named;    // the value the refusal names
};

class DamagedHeaderWord : public DamagedScanValues,
                          public testing::WithParamInterface<HeaderDamage> {};

TEST_P(DamagedHeaderWord, RefusesTheScanNamingTheLineAndTheWord) {
  const HeaderDamage& c = GetParam();
  const std::string sound = "R 1 20.0 50000 3025 8.12872E+10 280 2";
  std::string header = sound;
  const std::size_t at = (" " + header + " ").find(std::string(" ") + c.word + " ");
  ASSERT_NE(at, std::string::npos);
  header.replace(at, std::string(c.word).size(), c.damaged);
  std::string text = ReadWholeFile(Scan14());
  text.replace(text.find(sound), sound.size(), header);
  work.Write("data/00014.RA1", text);
  EXPECT_EQ(Load(), 3) << errors;
  const std::string reason =
      "the scan file " + Scan14() + " could not be loaded: the header line 2 (\"" + header +
      "\") holds \"" + c.damaged + "\" as its " + c.named + ", which is not a decimal number";
  EXPECT_NE(Element(Report(), "FailureReason").find(reason), std::string::npos)
      << Element(Report(), "FailureReason");
  EXPECT_NE(errors.find(reason), std::string::npos) << errors;
}

INSTANTIATE_TEST_SUITE_P(EveryHeaderValue, DamagedHeaderWord,
                         testing::Values(HeaderDamage{"1", "1x", "cell"},
                                         HeaderDamage{"20.0", "20.0C", "temperature"},
                                         HeaderDamage{"50000", "50,000", "rotor speed"},
                                         HeaderDamage{"50000", "50000x", "rotor speed"},
                                         HeaderDamage{"3025", "3,025", "time"},
                                         HeaderDamage{"3025", "3025x", "time"},
                                         HeaderDamage{"8.12872E+10", "8,12872E+10", "w^2t"},
                                         HeaderDamage{"280", "28O", "wavelength"},
                                         HeaderDamage{"2", "2;", "column code"}));

// A zero byte never stands in a scan: a block of them (what a crash during a
// write leaves) dropped 108 of 377 fitted points of a scan without a word;
// one zero byte after a number cut it there.
TEST_F(DamagedScanValues, ZeroBytesRefuseTheScan) {
  const std::string original = ReadWholeFile(Scan14());
  const std::size_t line30 = original.find("6.7600");
  const struct Case {
    const char* what;
    std::string text;
    int line;
  } cases[] = {
      {"a 4 KiB block",
       original.substr(0, line30 + 3) + std::string(4096, '\0') + original.substr(line30 + 3), 30},
      {"a zero byte in a word",
       original.substr(0, original.find("6.5200 ") + 15) + std::string("\0\x01", 2) +
           original.substr(original.find("6.5200 ") + 15),
       22},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    work.Write("data/00014.RA1", c.text);
    EXPECT_EQ(Load(), 3) << errors;
    const std::string reason = "the scan file " + Scan14() + " could not be loaded: line " +
                               std::to_string(c.line) + " holds a zero byte";
    EXPECT_NE(Element(Report(), "FailureReason").find(reason), std::string::npos) << Report();
    EXPECT_NE(errors.find(reason), std::string::npos) << errors;
  }
}

// A line no instrument writes (a radius far outside any cell, one that
// goes back, a signal no detector gives) is damage, refused naming the line
// whether or not spikes are filtered: where its signal stood alone among
// its neighbours the spike filter dropped it without a word, and the run
// completed; without the filter a signal of 1e30 was loaded.
TEST_F(DamagedScanValues, AStrayLineIsRefusedWhateverTheSpikeFilter) {
  const std::string original = ReadWholeFile(Scan14());
  // After line 8 (6.1 cm, a signal of 0.0015), where 0.5 is a spike.
  const std::size_t line9 = original.find("6.1300 ");
  ASSERT_NE(line9, std::string::npos);
  const std::string huge = original.substr(0, line9) + "6.1300 1e30 1.23000E-02" +
                           original.substr(original.find('\n', line9));
  const char* hugeReason =
      "line 9 (\"6.1300 1e30 1.23000E-02\") holds the value 1e+30, beyond any detector's signal";
  const struct Case {
    const char* what;
    std::string text;
    const char* filter;  // FilterDataSpikes
    const char* reason;
  } cases[] = {
      {"a radius outside any cell",
       original.substr(0, line9) + "30000 0.5 0\n" + original.substr(line9), "TRUE",
       "line 9 (\"30000 0.5 0\") holds the radius 30000 cm, beyond 100 cm from the axis"},
      {"a radius that goes back",
       original.substr(0, line9) + "6.0 0.5 0\n" + original.substr(line9), "TRUE",
       "line 9 (\"6.0 0.5 0\") holds the radius 6 cm, below the radius 6.1 cm of the line "
       "before it"},
      {"a signal no detector gives", huge, "TRUE", hugeReason},
      {"the same without the spike filter", huge, "FALSE", hugeReason},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    work.Write("data/00014.RA1", c.text);
    EXPECT_EQ(Run(Parameters(Tag("FilterDataSpikes", c.filter))), 3) << errors;
    const std::string reason = "the scan file " + Scan14() + " could not be loaded: " + c.reason;
    EXPECT_NE(Element(Report(), "FailureReason").find(reason), std::string::npos)
        << Element(Report(), "FailureReason");
    EXPECT_NE(errors.find(reason), std::string::npos) << errors;
  }
}

// The third value of a line is damage beyond any detector's signal as the
// signal is, also where the scans' layout reads it and does not keep it
// (absorbance scans whose header's last value is 0, as the bundled run's):
// there 1e9, 1e39, 1e300 and -1e300 were loaded and the run completed.
TEST_F(DamagedScanValues, AThirdValueBeyondAnyDetectorIsRefused) {
  for (const char* name : {"00011.RA1", "00012.RA1", "00014.RA1"}) {
    std::string text = ReadWholeFile((data / name).string());
    const std::size_t header = text.find(" 280 2\r\n");
    ASSERT_NE(header, std::string::npos) << name;
    text.replace(header, 6, " 280 0");
    work.Write("data/" + std::string(name), text);
  }
  const std::string original = ReadWholeFile(Scan14());
  const std::size_t line22 = original.find("6.5200 ");
  const std::size_t third = original.find(' ', line22 + 7) + 1;
  const std::size_t end = original.find('\n', third);
  for (const auto& [word, shown] :
       {std::pair{"1e9", "1e+09"}, {"1e39", "1e+39"}, {"1e300", "1e+300"}, {"-1e300", "-1e+300"}}) {
    SCOPED_TRACE(word);
    const std::string line = original.substr(line22, third - line22) + word;
    work.Write("data/00014.RA1", original.substr(0, third) + word + original.substr(end));
    EXPECT_EQ(Load(), 3) << errors;
    // A word no float holds is named as it stands; a value one holds, by
    // what it is.
    const bool beyondFloat = std::string(word) != "1e9";
    const std::string reason =
        "the scan file " + Scan14() + " could not be loaded: line 22 (\"" + line + "\") holds " +
        (beyondFloat ? "\"" + std::string(word) +
                           "\" as its third value, which lies beyond the range of the values held"
                     : "the value " + std::string(shown) +
                           ", beyond any detector's signal (at most 1e+08 in size)");
    EXPECT_NE(Element(Report(), "FailureReason").find(reason), std::string::npos)
        << Element(Report(), "FailureReason");
    EXPECT_NE(errors.find(reason), std::string::npos) << errors;
  }
  // A third value a detector gives still loads.
  work.Write("data/00014.RA1", original.substr(0, third) + "-99999999" + original.substr(end));
  EXPECT_EQ(Load(), 0) << errors;
}

// A line beginning with 0 ends a scan's data. Written in the middle of a
// scan (a radius damaged to "0"), it ended the scan there without a word:
// the lines after it were not read and the fit range of every scan
// narrowed to the lines before it. It is refused naming both lines; at the
// end of the data, after the last line, it still ends them.
TEST_F(DamagedScanValues, AnEndOfTheDataBeforeTheLastLineIsRefused) {
  const std::string original = ReadWholeFile(Scan14());
  const std::size_t line22 = original.find("6.5200 ");
  const std::size_t line23 = original.find('\n', line22) + 1;
  // (The fixture's lines end in CR LF, which the reader takes as one line end.)
  const std::string next = original.substr(line23, original.find_first_of("\r\n", line23) - line23);
  const struct Case {
    const char* what;
    std::string text;
    std::string reason;  // empty: the scan loads whole
  } cases[] = {
      {"a radius damaged to 0", original.substr(0, line22) + "0 0.5 0\n" + original.substr(line23),
       "line 22 (\"0 0.5 0\") begins with 0, which ends a scan's data, but line 23 (\"" + next +
           "\") after it holds data"},
      {"an end before a text line", original.substr(0, line22) + "0\nsee notes\n",
       "line 22 (\"0\") begins with 0, which ends a scan's data, but line 23 (\"see notes\") "
       "after it holds data: the data end only at the scan's last lines, and the line is damaged"},
      {"an end after the last line", original + "0\n", ""},
      {"ends after the last line, and blank lines", original + "0 0 0\n0\n\n  \n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    work.Write("data/00014.RA1", c.text);
    if (c.reason.empty()) {
      EXPECT_EQ(Load(), 0) << errors;
      continue;
    }
    EXPECT_EQ(Load(), 3) << errors;
    const std::string reason = "the scan file " + Scan14() + " could not be loaded: " + c.reason;
    EXPECT_NE(Element(Report(), "FailureReason").find(reason), std::string::npos)
        << Element(Report(), "FailureReason");
    EXPECT_NE(errors.find(reason), std::string::npos) << errors;
  }
}

// Blanks and tabs, CR LF and LF, signs, a leading "+", ".5", "5.", exponents
// of any case and length: a lab's files as they come.
TEST_F(DamagedScanValues, EveryLabFormOfANumberLoads) {
  const std::string original = ReadWholeFile(Scan14());
  // Lines 3 to 10 (5.95 to 6.16 cm) in other forms, the rest as it was.
  const std::size_t rest = original.find("6.1900 ");
  ASSERT_NE(rest, std::string::npos);
  work.Write("data/00014.RA1", original.substr(0, original.find("5.9500 ")) +
                                   "5.9500 3.52009E-05 1.23000E-02\r\n"
                                   "\t5.98\t+7.45167e-5\t0.0123\r\n"
                                   "  6.01   .000157736   1.23E-2  \n"
                                   "6.0400 -0.001 +.0123\n"
                                   "6.07 0.0019 1.23000E-0002\n"
                                   "+6.1 5. 1.23e+00\n"
                                   "6.13e0 0.5 12.3E-3\n"
                                   "616.E-2 -0.5e-1 0\r\n" +
                                   original.substr(rest));
  EXPECT_EQ(Load(), 0) << errors;
  const std::string xml = Report();
  EXPECT_EQ(Element(xml, "RunStatus"), "completed") << xml;
  EXPECT_NE(Element(xml, "ScanDataFilesLoaded").find(Scan14()), std::string::npos);
}

// Each failure names its real cause: text lines after a scan's data were
// refused as "cut short", and scans without any signal ended 4 "without a
// message saying why".
TEST_F(DamagedScanValues, TextAfterTheDataAndAnAbsentSignalAreNamed) {
  const std::string original = ReadWholeFile(Scan14());
  work.Write("data/00014.RA1", original + "end of scan\r\nwritten by hand\r\n");
  EXPECT_EQ(Load(), 3) << errors;
  EXPECT_NE(Element(Report(), "FailureReason")
                .find("could not be loaded: line 43 (\"end of scan\") holds \"end\" as its radius, "
                      "which is not a decimal number"),
            std::string::npos)
      << Element(Report(), "FailureReason");
  EXPECT_EQ(errors.find("cut short"), std::string::npos) << errors;

  for (const char* name : {"00011.RA1", "00012.RA1", "00014.RA1"}) {
    std::string text = ReadWholeFile((TestDataFolder() / "runs" / "velocity3" / name).string());
    // Every signal (the second word of each data line) made 0.
    std::string zeroed;
    std::size_t line = 0;
    for (std::size_t start = 0; start < text.size(); ++line) {
      std::size_t end = text.find('\n', start);
      end = end == std::string::npos ? text.size() : end + 1;
      std::string row = text.substr(start, end - start);
      if (line >= 2) {
        const std::size_t from = row.find(' ') + 1, to = row.find(' ', from);
        row.replace(from, to - from, "0.00000E+00");
      }
      zeroed += row;
      start = end;
    }
    work.Write("data/" + std::string(name), zeroed);
  }
  EXPECT_EQ(Run(Parameters(Tag("Model", "cofs") + Tag("AutoRun", "TRUE"))), 4) << errors;
  const std::string reason = Element(Report(), "FailureReason");
  EXPECT_NE(reason.find("the signal of every scan is 0 at every radius of the fit range"),
            std::string::npos)
      << reason;
  EXPECT_EQ(reason.find("without a message saying why"), std::string::npos) << reason;
}

// The mirror case: a scan that begins beyond the end of the fitted radii.
TEST_F(DamagedScanValues, AScanThatBeginsBeyondTheFittedRadiiIsNamed) {
  const std::string original = ReadWholeFile(Scan14());
  const std::size_t from = original.find("6.2500 ");
  ASSERT_NE(from, std::string::npos);
  work.Write("data/00014.RA1",
             original.substr(0, original.find("5.9500 ")) + original.substr(from));
  EXPECT_EQ(Run(Parameters(Tag("LeftFitLimit", "6.0") + Tag("RightFitLimit", "6.2"))), 3) << errors;
  const std::string reason =
      "the scan file 00014.RA1 begins at 6.25 cm, beyond the fitted radii's "
      "end at 6.2 cm (RightFitLimit 6.2): no fitted radius lies in every scan";
  EXPECT_NE(Element(Report(), "FailureReason").find(reason), std::string::npos)
      << Element(Report(), "FailureReason");
  EXPECT_NE(errors.find(reason), std::string::npos) << errors;
}

// One header at 45000 rpm among 50000-rpm scans, whose w^2t grew as at
// 50000 rpm on both sides of it: the scans record one speed, and that
// scan, simulated at its header's speed, would follow a speed the rotor
// never ran, so the run is refused, naming the scan, its header speed and
// the speed its w^2t gives (it ran on a course of a speed the rotor never
// had, only SpeedProfile told). Scans recorded at the speeds their w^2t
// says draw no word.
TEST_F(DamagedScanValues, AHeaderSpeedThatTheOmega2tContradictsIsTold) {
  const std::string scan12 = (data / "00012.RA1").string();
  const std::string text = ReadWholeFile(scan12);
  const std::size_t at = text.find("R 1 20.0 50000 1815 ");
  ASSERT_NE(at, std::string::npos);
  work.Write("data/00012.RA1", text.substr(0, at) + "R 1 20.0 45000" + text.substr(at + 14));
  EXPECT_EQ(Load(), 3) << errors;
  const std::string xml = Report();
  EXPECT_EQ(Element(xml, "SpeedProfileSource"), "(none)");
  const std::string said =
      "the scans' own records contradict each other: the scan file 00012.RA1 was recorded at "
      "45000 rpm, but the w^2t recorded from the scan file ";
  EXPECT_NE(Element(xml, "FailureReason").find(said), std::string::npos) << xml;
  EXPECT_NE(Element(xml, "FailureReason").find("grew as at a mean 50000 rpm"), std::string::npos)
      << xml;
  EXPECT_FALSE(std::filesystem::exists(data / "speedsteps.txt"));

  // A run at three speeds whose w^2t agrees with them.
  std::filesystem::remove_all(data);
  std::filesystem::create_directories(data);
  for (int n = 1; n <= 6; ++n) {
    const std::string name = "0000" + std::to_string(n) + ".RA1";
    std::filesystem::copy_file(TestDataFolder() / "runs" / "threespeed" / name, data / name);
  }
  EXPECT_EQ(
      Run(Tag("AllDoneFlagFile", (results / "alldone.txt").string()) +
          Tag("OutputResultsDirectory", results.string()) + Tag("DataDirectory", data.string()) +
          Tag("PassThrough", "") + Tag("Channel", "RA1") + Tag("FirstScan", "1") +
          Tag("LastScan", "6") + Tag("ScanInterval", "1") + Tag("AutoExit", "TRUE")),
      0)
      << errors;
  EXPECT_EQ(Element(Report(), "SpeedProfileSource"), "built from the scans");
  EXPECT_EQ(Report().find("<ScanWarning>"), std::string::npos) << Report();
  EXPECT_EQ(errors.find("w^2t recorded between"), std::string::npos) << errors;
}

// A header time that the scan's own w^2t contradicts, at one speed and
// with no course: the run goes on, and a ScanWarning and standard error
// name the scan, its time and its w^2t, wherever its time puts it in time
// order (the latest, the earliest).
TEST_F(DamagedScanValues, AHeaderTimeThatTheOmega2tContradictsIsTold) {
  const std::string scan12 = (data / "00012.RA1").string();
  const std::string text = ReadWholeFile(scan12);
  const std::size_t at = text.find("R 1 20.0 50000 1815 ");
  ASSERT_NE(at, std::string::npos);
  for (const std::string time : {"5000", "2.5"}) {
    SCOPED_TRACE(time);
    work.Write("data/00012.RA1",
               text.substr(0, at) + "R 1 20.0 50000 " + time + " " + text.substr(at + 20));
    ASSERT_EQ(Load(), 0) << errors;
    const std::string xml = Report();
    EXPECT_EQ(Element(xml, "RunStatus"), "completed");
    const std::string said =
        "00012.RA1 was recorded at t = " + time + " s with w^2t = 4.8114e+10, but the w^2t";
    EXPECT_NE(Element(xml, "ScanWarning").find(said), std::string::npos) << xml;
    EXPECT_NE(errors.find(said), std::string::npos) << errors;
  }
}

// The bundled run with scan 7 cut to its first points, as a copy or a disk
// that filled up at a line end leaves it.
class CutScanRun : public ThreeScanProgramRun {
 protected:
  // The example into a copy of its own with scan 7 cut to its first
  // points (after the first `skipped`); its parameter file pointed at the
  // copy.
  std::string CutExample(int points, int skipped = 0) {
    const std::filesystem::path source = SourceRoot() / "examples" / "velocity";
    const std::filesystem::path example = work.path() / "example";
    std::filesystem::remove_all(example);
    std::filesystem::remove_all(results);
    std::filesystem::create_directories(example);
    for (const auto& entry : std::filesystem::directory_iterator(source))
      if (entry.path().extension() == ".RA1")
        std::filesystem::copy_file(entry.path(), example / entry.path().filename());
    const std::string scan = ReadWholeFile((source / "00007.RA1").string());
    std::size_t header = 0;
    for (int line = 0; line < 2; ++line) header = scan.find('\n', header) + 1;
    std::size_t from = header;
    for (int line = 0; line < skipped; ++line) from = scan.find('\n', from) + 1;
    std::size_t end = from;
    for (int line = 0; line < points; ++line) end = scan.find('\n', end) + 1;
    work.Write("example/00007.RA1", scan.substr(0, header) + scan.substr(from, end - from));
    std::string parameters = ReadWholeFile((source / "cs-analysis.txt").string());
    for (const auto& [name, to] :
         {std::pair<std::string, std::string>{"build/demo/results", results.string()},
          {"build/demo/data", example.string()}})
      for (std::size_t at = parameters.find(name); at != std::string::npos;
           at = parameters.find(name))
        parameters.replace(at, name.size(), to);
    return parameters;
  }
};

// A scan that ends before LeftFitLimit moved RightFitLimit outward from 7.1
// to 7.19, past its end, and the run "completed" without a fitted point of
// it. A scan that ends just beyond LeftFitLimit pulled the fitted radii in to
// a sliver where the c(s) run saw no species up to Smax; its fit went on
// without the run. Both are refused naming the scan and its last radius.
// (The fit floats the meniscus up to 5.94 cm, where the sliver shows the
// least.)
TEST_F(CutScanRun, AScanThatEndsEarlyIsNamedAndNoLimitMovesAwayFromIt) {
  const struct Case {
    int points;
    const char* reason;
  } cases[] = {
      {1,
       "the scan file 00007.RA1 ends at 5.95 cm, before the fitted radii begin at 5.97 cm "
       "(LeftFitLimit 5.97): no fitted radius lies in every scan"},
      {2, "the scan file 00007.RA1 ends at 5.953 cm, before the fitted radii begin at 5.97 cm"},
      {7, "the scan file 00007.RA1 ends at 5.968 cm, before the fitted radii begin at 5.97 cm"},
      {8,
       "the scan file 00007.RA1 ends at 5.971 cm, and the fitted radii lie in every scan: "
       "they would end there, not at RightFitLimit 7.1, and no species above 3.16 S is seen "
       "in them after the first scan with the meniscus at 5.94 cm, up to which the fit floats "
       "it (MeniscusUpperLimit 5.94), while Smax is 15"},
      {9, "the scan file 00007.RA1 ends at 5.974 cm, and the fitted radii lie in every scan"},
      {18,
       "the scan file 00007.RA1 ends at 6.001 cm, and the fitted radii lie in every scan: "
       "they would end there, not at RightFitLimit 7.1, and no species above 6.21 S"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.points);
    EXPECT_EQ(Run(CutExample(c.points)), 3) << errors;
    const std::string xml = Report();
    EXPECT_NE(Element(xml, "FailureReason").find(c.reason), std::string::npos)
        << Element(xml, "FailureReason");
    EXPECT_NE(errors.find(c.reason), std::string::npos) << errors;
    EXPECT_EQ(errors.find("RightFitLimit 7.1 of the parameter file was changed"), std::string::npos)
        << errors;
    EXPECT_EQ(Element(xml, "RightFitLimit"), "7.100000");
    EXPECT_EQ(ReadWholeFile((results / "alldone.txt").string()), "handshake");
  }
}

// A scan cut at a line end further out narrowed the fitted radii of every
// scan to its own: cut to 50, 98 or 300 points, all 40 scans were fitted
// over 5.97 to 6.097, 6.241 or 6.847 cm instead of to RightFitLimit 7.1,
// exit 0 with only a changed RightFitLimit told; holding only its two lines
// at 6.094 and 6.097 cm, every scan was fitted over those 0.003 cm with an
// rmsd 147 times the example's, and no warning. A scan that ends before the
// fitted radii that the others reach is refused naming it.
TEST_F(CutScanRun, AScanCutShortFurtherOutIsRefusedNotFittedOverByAll) {
  const struct Case {
    const char* what;
    int points, skipped;
    const char* end;  // cm, as the reason gives it
  } cases[] = {
      {"50 points", 50, 0, "6.097"},
      {"98 points", 98, 0, "6.241"},
      {"300 points", 300, 0, "6.847"},
      {"two lines", 2, 48, "6.097"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Run(CutExample(c.points, c.skipped)), 3) << errors;
    const std::string xml = Report();
    const std::string reason = std::string("the scan file 00007.RA1 ends at ") + c.end + " cm";
    EXPECT_NE(Element(xml, "FailureReason").find(reason), std::string::npos)
        << Element(xml, "FailureReason");
    EXPECT_NE(Element(xml, "FailureReason").find("(was the scan cut short?)"), std::string::npos)
        << Element(xml, "FailureReason");
    EXPECT_NE(errors.find(reason), std::string::npos) << errors;
    EXPECT_EQ(errors.find("RightFitLimit 7.1 of the parameter file was changed"), std::string::npos)
        << errors;
    EXPECT_EQ(Element(xml, "RightFitLimit"), "7.100000");
    EXPECT_EQ(ReadWholeFile((results / "alldone.txt").string()), "handshake");
  }
  // The whole of the reason where the fit range's end is RightFitLimit.
  EXPECT_EQ(Run(CutExample(98)), 3) << errors;
  EXPECT_NE(Element(Report(), "FailureReason")
                .find("the scan file 00007.RA1 ends at 6.241 cm, before the fitted radii end at "
                      "7.1 cm (RightFitLimit 7.1), which the other scans reach: every scan would "
                      "be fitted only up to 6.241 cm, where this one ends (was the scan cut "
                      "short?)"),
            std::string::npos)
      << Element(Report(), "FailureReason");
}

// The spike filter drops a point that leaves the scan and comes back, and
// says so: two spikes put into the second of three scans of the bundled
// example are dropped, and nothing else, also at a threshold far below the
// noise (1e-30: every point differed from both of its neighbours by more
// than that, the filter dropped nearly all of them, and the run ended 4 for
// an empty fit range). Standard error and the report give the count of each
// scan, a single point as "1 point" (it said "1 points").
TEST_F(CutScanRun, TheSpikeFilterDropsOnlySpikesAndCountsThemForEachScan) {
  std::string parameters = CutExample(400);
  parameters = std::regex_replace(parameters, std::regex("<LastScan>40<"), "<LastScan>3<");
  parameters = std::regex_replace(parameters, std::regex("<AutoFit>TRUE<"), "<AutoFit>FALSE<");
  parameters = std::regex_replace(parameters, std::regex("<Resolution>100<"), "<Resolution>20<");
  parameters.replace(parameters.find("<AutoExit>"), 0,
                     Tag("FilterDataSpikes", "TRUE") + Tag("DataSpikeThreshold", "1e-30"));
  // Points 150 and 250 of scan 2 raised by 0.8 and lowered by 1.5.
  const std::filesystem::path scan = work.path() / "example" / "00002.RA1";
  const std::string original = ReadWholeFile(scan.string());
  const auto writeSpikes = [&](bool both) {
    std::istringstream lines(original);
    std::string text, line;
    for (int n = 1; std::getline(lines, line); ++n) {
      if (n == 2 + 150 || (both && n == 2 + 250)) {
        std::istringstream values(line);
        double radius = 0, signal = 0;
        values >> radius >> signal;
        char changed[80];
        std::snprintf(changed, sizeof changed, "%.4f %.5e 0.0", radius,
                      signal + (n == 152 ? 0.8 : -1.5));
        line = changed;
      }
      text += line + "\n";
    }
    work.Write("example/00002.RA1", text);
  };
  writeSpikes(true);
  EXPECT_EQ(Run(parameters), 0) << errors;
  EXPECT_EQ(Element(Report(), "DataSpikesDropped"), "0 2 0");
  EXPECT_NE(errors.find("taluvo batch: the spike filter (DataSpikeThreshold 1e-30) dropped 2 "
                        "points: 2 of scan 2 (00002.RA1)\n"),
            std::string::npos)
      << errors;
  writeSpikes(false);
  EXPECT_EQ(Run(parameters), 0) << errors;
  EXPECT_EQ(Element(Report(), "DataSpikesDropped"), "0 1 0");
  EXPECT_NE(errors.find("taluvo batch: the spike filter (DataSpikeThreshold 1e-30) dropped 1 "
                        "point: 1 of scan 2 (00002.RA1)\n"),
            std::string::npos)
      << errors;
}

#endif
