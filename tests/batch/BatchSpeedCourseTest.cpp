// The rotor speed course of a batch run, as a caller sees it: every course
// the run computes with gives every scan the w^2t its header records, or
// the run is refused with code 3 naming the scan, both w^2t and the
// speedsteps.txt lines that would give them; a speedsteps.txt is read
// whole or refuses the run naming its line and word. The scans are
// synthetic, with the header numbers of a real run at 10,000, 14,000 and
// 20,000 rpm whose first scan was recorded 477 s later than a rotor started
// from rest gives its w^2t (support/SpeedCourseRun.h).
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "batch/BatchReportXml.h"
#include "batch/InProcessBatchRun.h"
#include "data/CRotorSpeedProfile.h"
#include "support/SpeedCourseRun.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using speed_course_run::Start;

namespace {

class BatchSpeedCourse : public InProcessBatchRun {
 protected:
  // The scans listed one by one; no analysis, so that a run that loads its
  // data and chooses its course ends quickly.
  std::string Parameters() const {
    return ScanListTags(paths) + Tag("Meniscus", "5.95") + Tag("LeftFitLimit", "6.0") +
           Tag("RightFitLimit", "7.1") + Tag("AutoExit", "TRUE");
  }

  // A run of Parameters(), its report kept in xml.
  int Run() {
    const int code = InProcessBatchRun::Run(Parameters());
    xml = ReadWholeFile((results / "ResultParameters.xml").string());
    return code;
  }

  std::string Reason() const { return Element(xml, "FailureReason"); }

  std::vector<std::string> paths;
  std::string xml;
};

// (one speed, three speeds) x (a start from rest, a start 477 s late), with
// no speedsteps.txt: a start from rest runs, on the scans' own course where
// the speed changes; a late start is refused, naming the earliest scan and
// the lines of a course that explains it, and that course, written as
// speedsteps.txt, runs.
struct CourseRow {
  const char* name;
  bool threeSpeeds;
  Start start;
  int code;
  const char* source;  // SpeedProfileSource of a run that ran
};

class BatchSpeedCourseRows : public BatchSpeedCourse,
                             public testing::WithParamInterface<CourseRow> {};

TEST_P(BatchSpeedCourseRows, TheCourseGivesEveryScanItsOmega2tOrTheRunIsRefused) {
  const CourseRow& row = GetParam();
  paths = speed_course_run::WriteSpeedCourseRun(data, row.threeSpeeds, row.start);
  const fs::path steps = data / "speedsteps.txt";
  EXPECT_EQ(Run(), row.code) << Reason() << errors;
  if (row.code == 0) {
    EXPECT_EQ(Element(xml, "SpeedProfileSource"), row.source);
    EXPECT_EQ(Element(xml, "RunStatus"), "completed");
    if (!row.threeSpeeds) return;
    // The course built from the scans is written beside them, marked as
    // the program's: the next run builds it again and says so, instead of
    // taking it for the user's.
    ASSERT_TRUE(fs::exists(steps));
    EXPECT_NE(ReadWholeFile(steps.string()).find(BuiltFromScansMark), std::string::npos);
    EXPECT_EQ(Run(), 0) << Reason();
    EXPECT_EQ(Element(xml, "SpeedProfileSource"), "built from the scans");
    return;
  }
  const std::string reason = Reason();
  EXPECT_NE(reason.find("00001.RA2"), std::string::npos) << reason;
  EXPECT_EQ(Element(xml, "SpeedProfileSource"), "(none)");
  EXPECT_FALSE(fs::exists(steps)) << "a refused course is not written";
  if (!row.threeSpeeds) {
    EXPECT_NE(reason.find("was recorded at 10000 rpm at t = 3501 s with w^2t = 3.31600e+09"),
              std::string::npos)
        << reason;
    return;
  }
  // The course built from the scans, from rest at t = 0, gives the first
  // scan 15 % more w^2t than its header records.
  EXPECT_NE(reason.find("recorded at 10000 rpm at t = 3501 s, a w^2t of 3.813"), std::string::npos)
      << reason;
  EXPECT_NE(reason.find("where its header records 3.316e+09 (+15.0 %)"), std::string::npos)
      << reason;
  std::smatch lines;
  ASSERT_TRUE(std::regex_search(
      reason, lines,
      std::regex("\"0 0 280\", \"([0-9]+) 10000 280\", \"([0-9]+) 14000 280\" and \"([0-9]+) "
                 "20000 280\"")))
      << reason;
  // The lines are those of the course the headers describe, within the
  // headers' five digits.
  EXPECT_NEAR(std::stod(lines[1]), 453.0, 1.0);
  EXPECT_NEAR(std::stod(lines[2]), 86008.0, 10.0);
  EXPECT_NEAR(std::stod(lines[3]), 132297.0, 10.0);
  work.Write("data/speedsteps.txt", "0 0 280\n" + std::string(lines[1]) + " 10000 280\n" +
                                        std::string(lines[2]) + " 14000 280\n" +
                                        std::string(lines[3]) + " 20000 280\n");
  EXPECT_EQ(Run(), 0) << Reason();
  EXPECT_EQ(Element(xml, "SpeedProfileSource"), "speedsteps file");
}

INSTANTIATE_TEST_SUITE_P(
    StartsAndSpeeds, BatchSpeedCourseRows,
    testing::Values(CourseRow{"OneSpeedFromRest", false, Start::FromRest, 0, "none"},
                    CourseRow{"OneSpeedLate", false, Start::Late, 3, ""},
                    CourseRow{"ThreeSpeedsFromRest", true, Start::FromRest, 0,
                              "built from the scans"},
                    CourseRow{"ThreeSpeedsLate", true, Start::Late, 3, ""}),
    [](const testing::TestParamInfo<CourseRow>& row) { return std::string(row.param.name); });

// A speedsteps.txt beside scans at one speed or at three: line ends, a
// final blank line and a byte order mark are no damage; a line of two
// words, nan or a word with a tail refuses the run naming the file, line
// and word.
struct FileRow {
  const char* name;
  bool threeSpeeds;
  const char* damage;  // how the good file is changed
  const char* word;    // the word named, nullptr: the file is good
};

class BatchSpeedStepsFile : public BatchSpeedCourse, public testing::WithParamInterface<FileRow> {};

// The good files: two steps at the one speed, or the three speeds' course,
// each from rest at t = 0.
std::string GoodFile(bool threeSpeeds) {
  return threeSpeeds ? "0 10000 280\n85555 14000 280\n131844 20000 280\n"
                     : "0 10000 280\n200000 10000 280\n";
}

std::string Damaged(const std::string& good, const std::string& damage) {
  if (damage == "blank last line") return good + "\n";
  if (damage == "CR LF") return std::regex_replace(good, std::regex("\n"), "\r\n");
  if (damage == "byte order mark") return "\xEF\xBB\xBF" + good;
  if (damage == "two words") return good.substr(0, good.size() - 5) + "\n";
  if (damage == "nan") return std::regex_replace(good, std::regex("^0 10000 280"), "0 nan 280");
  // The last word with a tail.
  return good.substr(0, good.size() - 1) + ".0x\n";
}

TEST_P(BatchSpeedStepsFile, IsReadWholeOrRefusesTheRun) {
  const FileRow& row = GetParam();
  paths = speed_course_run::WriteSpeedCourseRun(data, row.threeSpeeds, Start::FromRest);
  const std::string file =
      work.Write("data/speedsteps.txt", Damaged(GoodFile(row.threeSpeeds), row.damage));
  if (row.word == nullptr) {
    EXPECT_EQ(Run(), 0) << Reason() << errors;
    EXPECT_EQ(Element(xml, "SpeedProfileSource"), "speedsteps file");
    EXPECT_EQ(Element(xml, "SpeedProfileFile"), file);
    return;
  }
  EXPECT_EQ(Run(), 3) << errors;
  const std::string reason = Reason();
  EXPECT_NE(reason.find("bad speedstep data in " + file + ": line "), std::string::npos) << reason;
  EXPECT_NE(reason.find(row.word), std::string::npos) << reason;
  EXPECT_EQ(Element(xml, "SpeedProfileSource"), "(none)");
}

std::vector<FileRow> FileRows() {
  std::vector<FileRow> rows;
  for (const bool three : {false, true}) {
    rows.push_back({three ? "ThreeSpeedsBlankLastLine" : "OneSpeedBlankLastLine", three,
                    "blank last line", nullptr});
    rows.push_back({three ? "ThreeSpeedsCrLf" : "OneSpeedCrLf", three, "CR LF", nullptr});
    rows.push_back({three ? "ThreeSpeedsByteOrderMark" : "OneSpeedByteOrderMark", three,
                    "byte order mark", nullptr});
    rows.push_back({three ? "ThreeSpeedsTwoWords" : "OneSpeedTwoWords", three, "two words",
                    three ? "line 3 holds 2 words (\"131844 20000\")"
                          : "line 2 holds 2 words (\"200000 10000\")"});
    rows.push_back({three ? "ThreeSpeedsNan" : "OneSpeedNan", three, "nan",
                    "line 1 holds \"nan\", which is not a number"});
    rows.push_back({three ? "ThreeSpeedsTail" : "OneSpeedTail", three, "tail",
                    three ? "line 3 holds \"280.0x\", which is not a number"
                          : "line 2 holds \"280.0x\", which is not a number"});
  }
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Damage, BatchSpeedStepsFile, testing::ValuesIn(FileRows()),
                         [](const testing::TestParamInfo<FileRow>& row) {
                           return std::string(row.param.name);
                         });

}  // namespace
