// The rotor speed course of a batch run, as a caller sees it: every course
// the run computes with gives every scan the w^2t its header records, or
// the run is refused with code 3 naming the scan, both w^2t and the
// speedsteps.txt lines that would give them; a speedsteps.txt is read
// whole or refuses the run naming its line and word. The scans are
// synthetic, with the header numbers of a real run at 10,000, 14,000 and
// 20,000 rpm whose first scan was recorded 477 s later than a rotor started
// from rest gives its w^2t (support/SpeedCourseRun.h).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <regex>
#include <set>
#include <sstream>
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

  // The report's warnings, with their quotes as written.
  std::string Warnings() const {
    std::string warnings;
    for (std::size_t at = 0; (at = xml.find("<ScanWarning>", at)) != std::string::npos;) {
      at += 13;
      warnings += xml.substr(at, xml.find("</ScanWarning>", at) - at) + "\n";
    }
    for (std::size_t at; (at = warnings.find("&quot;")) != std::string::npos;)
      warnings.replace(at, 6, "\"");
    return warnings;
  }

  std::vector<std::string> paths;
  std::string xml;
};

// (one speed, three speeds) x (a start from rest, a start 477 s late), with
// no speedsteps.txt: a start from rest runs, on the scans' own course where
// the speed changes; so does a late start at three speeds, on the course
// built from the scans, which starts where the earliest scan's w^2t places
// it; a late start at one speed is refused, naming the earliest scan
// (the lines it offers run: BatchOfferedLines).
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
  EXPECT_NE(reason.find("was recorded at 10000 rpm at t = 3501 s with w^2t = 3.31600e+09"),
            std::string::npos)
      << reason;
}

INSTANTIATE_TEST_SUITE_P(
    StartsAndSpeeds, BatchSpeedCourseRows,
    testing::Values(CourseRow{"OneSpeedFromRest", false, Start::FromRest, 0, "none"},
                    CourseRow{"OneSpeedLate", false, Start::Late, 3, ""},
                    CourseRow{"ThreeSpeedsFromRest", true, Start::FromRest, 0,
                              "built from the scans"},
                    CourseRow{"ThreeSpeedsLate", true, Start::Late, 0, "built from the scans"}),
    [](const testing::TestParamInfo<CourseRow>& row) { return std::string(row.param.name); });

// A speedsteps.txt beside scans at one speed or at three: line ends, a
// final blank line and a byte order mark are no damage; a line of two
// words, nan, a negative rate or a word with a tail refuses the run naming
// the file, line and word.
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
  if (damage == "negative rate")
    return std::regex_replace(good, std::regex("^0 10000 280"), "0 10000 -280");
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
    rows.push_back({three ? "ThreeSpeedsNegativeRate" : "OneSpeedNegativeRate", three,
                    "negative rate", "line 1 holds \"-280\", an acceleration below 0"});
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

// Every "start rpm rate" line a refusal offers, in order.
std::vector<std::string> OfferedLines(const std::string& reason) {
  std::vector<std::string> lines;
  const std::size_t at = reason.find("the speedsteps.txt lines ");
  if (at == std::string::npos) return lines;
  const std::regex line("\"([-0-9.e+]+ [-0-9.e+]+ [-0-9.e+]+)\"");
  for (auto it = std::sregex_iterator(reason.begin() + static_cast<std::ptrdiff_t>(at),
                                      reason.end(), line);
       it != std::sregex_iterator(); ++it)
    lines.push_back((*it)[1]);
  return lines;
}

// The run as the rotor really ran it (0.03, 0.07 and 0.05 % below the set
// speeds, at rest for 452 s), its headers' w^2t written as the instrument
// writes them (four digits and a zero): analysed on the course the program
// builds from the scans, or on the user's course at the set or at the real
// speeds; the report's warnings name the course, how far each phase ran
// from the set speed, or the largest w^2t deviation of the user's course.
struct RealRunRow {
  const char* name;
  const char* file;  // speedsteps.txt, nullptr: none
  const char* source;
  std::vector<const char*> warnings;
};

class BatchRealRun : public BatchSpeedCourse, public testing::WithParamInterface<RealRunRow> {};

TEST_P(BatchRealRun, IsAnalysedOnTheCourseItsScansRecord) {
  const RealRunRow& row = GetParam();
  paths = speed_course_run::WriteRealSpeedRun(data, true);
  if (row.file != nullptr) work.Write("data/speedsteps.txt", row.file);
  EXPECT_EQ(Run(), 0) << Reason() << errors;
  EXPECT_EQ(Element(xml, "SpeedProfileSource"), row.source);
  const std::string warnings = Warnings();
  for (const char* warning : row.warnings)
    EXPECT_NE(warnings.find(warning), std::string::npos) << warning << "\n" << warnings;
  // No scan's time or speed is faulted: the headers are judged to the
  // digits they were written with.
  EXPECT_EQ(warnings.find(" is wrong"), std::string::npos) << warnings;
  if (row.file != nullptr) return;
  // The built course's phases lie within a rpm or two of the real ones
  // (the headers' four digits place them no closer), and so do the
  // fractions below the set speeds it names.
  const std::regex phase("([0-9]+) rpm \\(([0-9.]+) % below the set ([0-9]+) rpm\\)");
  std::vector<double> rpms;
  for (auto it = std::sregex_iterator(warnings.begin(), warnings.end(), phase);
       it != std::sregex_iterator(); ++it) {
    const double rpm = std::stod((*it)[1]), below = std::stod((*it)[2]), set = std::stod((*it)[3]);
    EXPECT_NEAR(below, 100.0 * (set - rpm) / set, 0.011) << (*it)[0];
    rpms.push_back(rpm);
  }
  ASSERT_EQ(rpms.size(), 3u) << warnings;
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_NEAR(rpms[i], speed_course_run::kRealCourse[i + 1].rpm, 2.0) << warnings;
}

INSTANTIATE_TEST_SUITE_P(
    Courses, BatchRealRun,
    testing::Values(RealRunRow{"BuiltFromTheScans",
                               nullptr,
                               "built from the scans",
                               {"at rest until t = 452 s", "then 999",
                                "beyond their rounding and within what the check admits: no "
                                "course the scans' own times and w^2t record comes closer"}},
                    RealRunRow{
                        "AtTheSetSpeeds",
                        "0 0 280\n452 10000 280\n86008 14000 280\n132297 20000 280\n",
                        "speedsteps file",
                        {"gives the scans a w^2t up to +0.", "% from what their headers record"}},
                    RealRunRow{"AtTheRealSpeeds",
                               "0 0 280\n452 9997.5 280\n86008 13989.9 280\n132297 19990.1 280\n",
                               "speedsteps file",
                               {}}),
    [](const testing::TestParamInfo<RealRunRow>& row) { return std::string(row.param.name); });

// The value of the first match of pattern's group in text; NaN: none.
double Percent(const std::string& text, const char* pattern) {
  std::smatch match;
  if (!std::regex_search(text, match, std::regex(pattern))) return std::nan("");
  return std::stod(match[1]);
}

// A course written at the set speeds runs, with a warning that offers the
// lines of the course the scans record, which come closer; written, those
// lines run, come as close as the warning said, and their own warning
// offers no lines again: they are as close as the scans' own times and
// w^2t, to their four digits, place a course.
TEST_F(BatchRealRun, WrittenAtTheSetSpeedsIsOfferedTheLinesOfTheRealCourse) {
  paths = speed_course_run::WriteRealSpeedRun(data, true);
  work.Write("data/speedsteps.txt", "0 0 280\n452 10000 280\n86008 14000 280\n132297 20000 280\n");
  ASSERT_EQ(Run(), 0) << Reason() << errors;
  const std::string warning = Warnings();
  const std::vector<std::string> lines = OfferedLines(warning);
  ASSERT_GE(lines.size(), 3u) << warning;
  const double before = Percent(warning, "w\\^2t up to ([-+0-9.]+) %");
  // What the lines leave, as the warning says: nothing beyond the rounding,
  // or at most what it names.
  const double promised = warning.find("record gives every scan its w^2t") != std::string::npos
                              ? 0.0
                              : Percent(warning, "comes closer \\(up to ([-+0-9.]+) %\\)");
  ASSERT_FALSE(std::isnan(promised)) << warning;
  EXPECT_LT(std::fabs(promised), std::fabs(before)) << warning;
  std::string file;
  for (const std::string& line : lines) file += line + "\n";
  work.Write("data/speedsteps.txt", file);
  EXPECT_EQ(Run(), 0) << file << Reason() << errors;
  EXPECT_EQ(Element(xml, "SpeedProfileSource"), "speedsteps file");
  const std::string after = Warnings();
  EXPECT_TRUE(OfferedLines(after).empty()) << file << after;
  const double left = Percent(after, "w\\^2t up to ([-+0-9.]+) %");
  if (promised == 0.0) {
    EXPECT_TRUE(std::isnan(left)) << after;
  } else {
    EXPECT_LE(std::fabs(left), std::fabs(promised)) << after;
    EXPECT_NE(after.find("no course the scans' own times and w^2t record comes closer"),
              std::string::npos)
        << after;
  }
}

// The real run's c(s) on the course built from its scans gives the species
// the scans were made of: one of 4 S and f/f0 1.3 (55 kDa) in water at 20
// C, solved by the reference Lamm solver as the rotor really ran (0.03 to
// 0.07 % below the headers' speeds). Its s is a point of the distribution's
// grid. The run at the species' f/f0 fits the scans to their five digits,
// which its M alone does: at f/f0 1.2 (M 12 % lower) the rmsd is 0.010 and
// the mean s 3.91. (A fit of f/f0 takes some 40 evaluations of this long
// run, too long for a test.)
TEST_F(BatchRealRun, GivesTheSpeciesItsScansWereMadeOf) {
  const double s = 4e-13, frictionalRatio = 1.3, vbar = 0.73, density = 0.998234,
               viscosity = 0.01002, kelvin = 293.15;
  // D of the species: s = M (1 - vbar rho) / (N_A f), f = f/f0 6 pi eta
  // (3 M vbar / (4 pi N_A))^(1/3) for its M, D = k T / f.
  const double avogadro = 6.02214076e23, boltzmann = 1.380649e-16;
  const double molar = std::pow(
      s * avogadro * frictionalRatio * 6.0 * std::numbers::pi * viscosity *
          std::cbrt(3.0 * vbar / (4.0 * std::numbers::pi * avogadro)) / (1.0 - vbar * density),
      1.5);
  const double friction = molar * (1.0 - vbar * density) / (avogadro * s);
  const speed_course_run::RunSpecies species{s, boltzmann * kelvin / friction};
  paths = speed_course_run::WriteRealSpeedRun(data, true, &species);
  const int code = InProcessBatchRun::Run(
      Parameters() + Tag("Model", "cofs") + Tag("Smin", "2") + Tag("Smax", "6") +
      Tag("Resolution", "9") + Tag("MeniscusFitted", "FALSE") + Tag("TINoiseFitted", "FALSE") +
      Tag("StartingFrictionalRatio", "1.3") + Tag("FrictionalRatioFitted", "FALSE") +
      Tag("Vbar", "0.73") + Tag("BufferDensity", "0.998234") + Tag("BufferViscosity", "0.01002") +
      Tag("AutoRun", "TRUE"));
  xml = ReadWholeFile((results / "ResultParameters.xml").string());
  ASSERT_EQ(code, 0) << Reason() << errors;
  EXPECT_EQ(Element(xml, "RunStatus"), "completed");
  EXPECT_EQ(Element(xml, "SpeedProfileSource"), "built from the scans");
  EXPECT_LT(std::stod(Element(xml, "RMSD")), 1e-4);
  // The distribution's mean s, and its loading (signal per S, 0.5 S apart).
  std::ifstream distribution(results / "distribution.dat");
  double loading = 0.0, weighted = 0.0;
  for (double at = 0.0, c = 0.0; distribution >> at >> c;) {
    loading += 0.5 * c;
    weighted += 0.5 * c * at;
  }
  EXPECT_NEAR(loading, 1.0, 0.01);
  ASSERT_GT(loading, 0.0);
  EXPECT_NEAR(weighted / loading, 4.0, 0.02);
}

// The word that stands for the whole header line.
constexpr std::size_t kWholeLine = 99;

// Writes value as word of the header line of the scan at path (the
// whole line for kWholeLine).
void Rewrite(const std::string& path, std::size_t word, const std::string& value) {
  std::string text = ReadWholeFile(path);
  const std::size_t from = text.find('\n') + 1, to = text.find('\n', from);
  if (word == kWholeLine) {
    text.replace(from, to - from, value);
    std::ofstream(path, std::ios::binary) << text;
    return;
  }
  std::istringstream line(text.substr(from, to - from));
  std::vector<std::string> words;
  for (std::string w; line >> w;) words.push_back(w);
  words.at(word) = value;
  std::string header;
  for (const std::string& w : words) header += (header.empty() ? "" : " ") + w;
  text.replace(from, to - from, header);
  std::ofstream(path, std::ios::binary) << text;
}
// The header word of the scan at path (the whole line for kWholeLine).
std::string Word(const std::string& path, std::size_t word) {
  const std::string text = ReadWholeFile(path);
  const std::size_t from = text.find('\n') + 1;
  if (word == kWholeLine) return text.substr(from, text.find('\n', from) - from);
  std::istringstream line(text.substr(from));
  std::string w;
  for (std::size_t k = 0; k <= word; ++k) line >> w;
  return w;
}

// Every refusal of a course offers lines, and those lines, written as
// speedsteps.txt, run: scans at one speed or at three, exactly at the set
// speeds or below them, started late, with no course or the user's course
// of a rotor started at t = 0 or one that changes speed too early.
struct OfferRow {
  const char* name;
  bool real;
  bool threeSpeeds;
  const char* file;  // nullptr: none
  // A scan (0-based) whose header speed is written wrong, and the speed;
  // nullptr: none.
  std::size_t damaged = 0;
  const char* speed = nullptr;
};

class BatchOfferedLines : public BatchSpeedCourse, public testing::WithParamInterface<OfferRow> {};

TEST_P(BatchOfferedLines, RunWhenWritten) {
  const OfferRow& row = GetParam();
  paths = row.real ? speed_course_run::WriteRealSpeedRun(data, row.threeSpeeds)
                   : speed_course_run::WriteSpeedCourseRun(data, row.threeSpeeds, Start::Late);
  if (row.file != nullptr) work.Write("data/speedsteps.txt", row.file);
  if (row.speed != nullptr) Rewrite(paths.at(row.damaged), 3, row.speed);
  ASSERT_EQ(Run(), 3) << errors;
  const std::string reason = Reason();
  const std::vector<std::string> lines = OfferedLines(reason);
  ASSERT_GE(lines.size(), 2u) << reason;
  if (row.speed != nullptr) {
    // No step for the speed the damaged header records: the scans' w^2t
    // record none.
    const double phases[] = {0, 10000, 14000, 20000};
    ASSERT_EQ(lines.size(), 4u) << reason;
    for (std::size_t k = 0; k < 4; ++k)
      EXPECT_NEAR(std::stod(lines[k].substr(lines[k].find(' '))), phases[k], 15.0) << reason;
  }
  std::string file;
  for (const std::string& line : lines) file += line + "\n";
  work.Write("data/speedsteps.txt", file);
  EXPECT_EQ(Run(), 0) << reason << "\n" << file << Reason();
  EXPECT_EQ(Element(xml, "SpeedProfileSource"), "speedsteps file");
  // The scan whose header speed is wrong is named on the lines too.
  if (row.speed != nullptr) {
    const std::string name = fs::path(paths.at(row.damaged)).filename().string();
    EXPECT_NE(Warnings().find(name + " was recorded at " + row.speed + " rpm"), std::string::npos)
        << Warnings();
  }
  // The run on the lines says what the offer said of them, by the same
  // test: nothing beyond the headers' rounding, or the same largest
  // deviation, with no other lines offered.
  const std::string warnings = Warnings();
  const std::regex upTo("a w\\^2t up to ([-+0-9.]+ %)");
  std::smatch promised, found;
  if (reason.find("record gives every scan its w^2t") != std::string::npos) {
    EXPECT_EQ(warnings.find("beyond their rounding"), std::string::npos) << reason << "\n"
                                                                         << warnings;
  } else {
    ASSERT_TRUE(std::regex_search(reason, promised, upTo)) << reason;
    ASSERT_TRUE(std::regex_search(warnings, found, upTo)) << warnings;
    EXPECT_EQ(found[1].str(), promised[1].str()) << reason << "\n" << warnings;
    EXPECT_TRUE(OfferedLines(warnings).empty()) << warnings;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, BatchOfferedLines,
    testing::Values(OfferRow{"OneSpeedLate", false, false, nullptr},
                    OfferRow{"OneSpeedBelowTheSetSpeed", true, false, nullptr},
                    OfferRow{"ThreeSpeedsFromRest", false, true,
                             "0 10000 280\n85555 14000 280\n131844 20000 280\n"},
                    OfferRow{"ThreeSpeedsBelowFromRest", true, true,
                             "0 10000 280\n85555 14000 280\n131844 20000 280\n"},
                    OfferRow{"ThreeSpeedsBelowChangingEarly", true, true,
                             "0 0 280\n453 10000 280\n80000 14000 280\n132297 20000 280\n"},
                    OfferRow{"ThreeSpeedsBelowLastAtTheFirstSpeed", true, true,
                             "0 10000 280\n85555 14000 280\n131844 20000 280\n", 43, "10000"},
                    OfferRow{"ThreeSpeedsBelowFirstAtTheLastSpeed", true, true,
                             "0 10000 280\n85555 14000 280\n131844 20000 280\n", 0, "20000"}),
    [](const testing::TestParamInfo<OfferRow>& row) { return std::string(row.param.name); });

// Scans whose own record contradicts the others, in the real run's
// scans at one speed or three with no course, at every place of the run
// (the first scan, a phase's first and last, the last): the batch names
// the scan at fault (both scans where one copies the other's header), in a
// ScanWarning of a run that goes on or in the refusal of the course built
// from the scans, and no sound neighbour; a course built holds no step
// the scans' w^2t do not record.
struct RecordRow {
  const char* name;
  bool threeSpeeds;
  std::size_t scan;   // 0-based
  std::size_t word;   // of its header line: 3 the speed, 4 the time; kWholeLine
  const char* value;  // written there
  std::set<std::string> named;
  int code;
};

class BatchScanRecord : public BatchSpeedCourse, public testing::WithParamInterface<RecordRow> {};

TEST_P(BatchScanRecord, NamesTheScanAtFault) {
  const RecordRow& row = GetParam();
  // One speed: the scans at 10,000 rpm of a rotor started from rest.
  paths = row.threeSpeeds ? speed_course_run::WriteRealSpeedRun(data, true)
                          : speed_course_run::WriteSpeedCourseRun(data, false, Start::FromRest);
  // A value of "=" takes the scan before's word (its time, its whole line).
  Rewrite(paths.at(row.scan), row.word,
          std::string(row.value) == "=" ? Word(paths.at(row.scan - 1), row.word) : row.value);
  const int code = Run();
  const std::string said = Warnings() + "\n" + Reason();
  std::set<std::string> named;
  const std::regex first("(?:^|\\n|contradict each other: |; )the scan file (?:\\S*/)?(\\S+) was");
  for (auto it = std::sregex_iterator(said.begin(), said.end(), first);
       it != std::sregex_iterator(); ++it)
    named.insert((*it)[1]);
  EXPECT_EQ(named, row.named) << code << "\n" << said << errors;
  EXPECT_EQ(code, row.code) << said << errors;
  if (code != 0 || !row.threeSpeeds) return;
  // The course built holds the three phases and nothing else.
  EXPECT_EQ(Element(xml, "SpeedProfileSource"), "built from the scans");
  std::ifstream course(data / "speedsteps.txt");
  std::vector<double> speeds;
  for (double start = 0, rpm = 0, rate = 0; course >> start >> rpm >> rate;) speeds.push_back(rpm);
  ASSERT_EQ(speeds.size(), 4u);
  const double phases[] = {0, 10000, 14000, 20000};
  for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(speeds[k], phases[k], 15.0) << k;
}

INSTANTIATE_TEST_SUITE_P(
    Records, BatchScanRecord,
    testing::Values(
        RecordRow{"OneSpeedEqualTime", false, 2, 4, "=", {"00003.RA2"}, 0},
        RecordRow{"OneSpeedFirstLate", false, 0, 4, "0005000", {"00001.RA2"}, 3},
        RecordRow{"OneSpeedFirstAtZero", false, 0, 3, "0", {"00001.RA2"}, 3},
        RecordRow{"OneSpeedLastAtZero", false, 2, 3, "0", {"00003.RA2"}, 3},
        RecordRow{"OneSpeedCopiedHeader", false, 2, kWholeLine, "=", {"00002.RA2", "00003.RA2"}, 0},
        RecordRow{"ThreeSpeedsEqualTime", true, 39, 4, "=", {"00040.RA2"}, 3},
        RecordRow{"ThreeSpeedsAnotherPhasesSpeed", true, 24, 3, "20000", {"00025.RA2"}, 0},
        RecordRow{"ThreeSpeedsFirstLate", true, 0, 4, "0005000", {"00001.RA2"}, 3},
        RecordRow{"ThreeSpeedsSpeedZero", true, 12, 3, "0", {"00013.RA2"}, 0},
        RecordRow{"ThreeSpeedsFirstAtTheNextPhasesSpeed", true, 0, 3, "14000", {"00001.RA2"}, 0},
        RecordRow{"ThreeSpeedsFirstAtTheLastPhasesSpeed", true, 0, 3, "20000", {"00001.RA2"}, 0},
        RecordRow{"ThreeSpeedsFirstAtZero", true, 0, 3, "0", {"00001.RA2"}, 0},
        RecordRow{"ThreeSpeedsPhasesLastAtALaterSpeed", true, 20, 3, "20000", {"00021.RA2"}, 0},
        RecordRow{"ThreeSpeedsPhasesFirstAtTheNextSpeed", true, 21, 3, "20000", {"00022.RA2"}, 0},
        RecordRow{
            "ThreeSpeedsMiddlePhasesLastAtTheFirstSpeed", true, 32, 3, "10000", {"00033.RA2"}, 0},
        RecordRow{"ThreeSpeedsLastAtTheFirstSpeed", true, 43, 3, "10000", {"00044.RA2"}, 0},
        RecordRow{"ThreeSpeedsLastAtTheMiddleSpeed", true, 43, 3, "14000", {"00044.RA2"}, 0},
        RecordRow{"ThreeSpeedsLastAtZero", true, 43, 3, "0", {"00044.RA2"}, 0},
        RecordRow{
            "ThreeSpeedsCopiedHeader", true, 39, kWholeLine, "=", {"00039.RA2", "00040.RA2"}, 0}),
    [](const testing::TestParamInfo<RecordRow>& row) { return std::string(row.param.name); });

}  // namespace
