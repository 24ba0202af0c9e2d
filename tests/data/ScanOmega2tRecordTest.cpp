// The scans' recorded times and w^2t held against each other and against a
// rotor speed course: a scan whose time or speed its w^2t contradicts is
// named in every run, at one speed or many; a header is judged by the
// rounding its own digits show; a course's w^2t is held to twice the offset
// the scans measure; and a note on a course offers only lines that do what
// its words say. Scans are loaded from files, so that their headers' words
// are what is judged; no simulation runs.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <utility>
#include <regex>
#include <string>
#include <vector>

#include "LoadTestSupport.h"
#include "data/CRotorSpeedProfile.h"
#include "data/ScanHeader.h"
#include "data/SpeedStepsForData.h"
#include "support/SpeedCourseRun.h"

namespace {

using speed_course_run::CourseStep;
using speed_course_run::Omega2tOn;

TEST(WrittenRounding, IsHalfAUnitOfTheLastDigitTheWordShows) {
  const struct Row {
    const char* word;
    double rounding;
  } rows[] = {
      {"1.6449e+10", 5e5},   // five digits, as the bundled run writes them
      {"4.81143E+10", 5e4},  // six
      {"1.2900E11", 5e7},    // four digits and a writer's zero
      {"3.3160E09", 5e5},
      {"1.2000E11", 5e7},  // zeros count down to four digits
      {"1.29E11", 5e8},    // three digits written are three
      {"3316000000", 5e5},
      {"3316000001", 0.5},
      {"0.00123", 5e-6},
      {"-2.5", 0.05},
      {".5", 0.05},
      {"5.", 0.5},
      {"0", 0.5},
      {"0.000", 5e-4},
      {"1e999", 0.5 * std::pow(10.0, 999.0)},  // no finite rounding: infinity
      {"nan", 0.0},
      {"1.2x", 0.0},
      {"1.2e", 0.0},
      {"", 0.0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.word);
    const double got = WrittenRounding(row.word);
    if (std::isinf(row.rounding))
      EXPECT_TRUE(std::isinf(got)) << got;
    else
      EXPECT_NEAR(got, row.rounding, 1e-9 * row.rounding) << got;
  }
  // A header the reader read keeps its word's rounding; one that no file
  // wrote is taken to five digits.
  ScanHeader h;
  h.Omega2t = 2e10;
  EXPECT_DOUBLE_EQ(Omega2tRoundingOf(h), 1e6);
  h.Omega2tWrittenRounding = 5e7;
  EXPECT_DOUBLE_EQ(Omega2tRoundingOf(h), 5e7);
}

// (pi/30)^2 rpm^2: omega^2.
double W2(double rpm) {
  const double w = rpm * 3.14159265358979323846 / 30.0;
  return w * w;
}

// A scan's header numbers; its w^2t as written ("%.4e", or as a real
// instrument writes it: four digits and a zero).
struct HeaderScan {
  double time, rpm, omega2t;
};
enum class Digits { Five, FourAndAZero, Three };

std::string Word(double omega2t, Digits digits) {
  if (digits == Digits::FourAndAZero) return speed_course_run::InstrumentNumber(omega2t);
  char text[40];
  std::snprintf(text, sizeof text, digits == Digits::Three ? "%.2E" : "%.4e", omega2t);
  return text;
}

class ScanOmega2tRecord : public LoadTest {
 protected:
  void SetUp() override {
    LoadTest::SetUp();
    DataFileLocation.TempParameterFilePath = (folder / "~tmppars.RA1").string();
  }
  // Writes the scans 00001.RA1 ... into the folder (with speedsteps.txt
  // when given) and loads them as a load command does.
  void Load(const std::vector<HeaderScan>& scans, Digits digits, const char* course = nullptr) {
    std::filesystem::create_directories(folder);
    FileSelection selection{folder.string()};
    for (std::size_t k = 0; k < scans.size(); ++k) {
      char name[40], header[160];
      std::snprintf(name, sizeof name, "%05zu.RA1", k + 1);
      std::snprintf(header, sizeof header, "R 1 20.0 %.0f %.10g %s 280 2", scans[k].rpm,
                    scans[k].time, Word(scans[k].omega2t, digits).c_str());
      std::FILE* f = std::fopen((folder / name).string().c_str(), "wb");
      ASSERT_NE(f, nullptr);
      const std::string text =
          ScanText("test scan", header, DataLines({0.1, 0.2, 0.3, 0.4, 0.5}, 6.0, 0.01));
      std::fwrite(text.data(), 1, text.size(), f);
      std::fclose(f);
      selection.push_back(name);
    }
    if (course != nullptr) {
      std::FILE* f = std::fopen((folder / "speedsteps.txt").string().c_str(), "wb");
      ASSERT_NE(f, nullptr);
      std::fputs(course, f);
      std::fclose(f);
    }
    ASSERT_TRUE(LoadAllData(nullptr, selection));
    ASSERT_EQ(ScanDataSet.NFILES, static_cast<int>(scans.size()));
  }
  // The real run's 44 scans (support/SpeedCourseRun.h), written as its
  // instrument writes them, and loaded.
  void LoadRealRun(const char* course = nullptr) {
    std::vector<HeaderScan> scans;
    for (const auto& s : speed_course_run::RealRunScans())
      scans.push_back({s.time, s.rpm, Omega2tOn(speed_course_run::kRealCourse, s.time)});
    Load(scans, Digits::FourAndAZero, course);
  }
  const std::filesystem::path folder = scratch.path() / "run";
};

// Scans at 50,000 rpm every 300 s from 600 s, their w^2t that of a rotor at
// speed since t = 0, as the bundled run records them.
std::vector<HeaderScan> OneSpeedRun() {
  std::vector<HeaderScan> scans;
  for (int k = 0; k < 9; ++k)
    scans.push_back({600.0 + 300.0 * k, 50000, W2(50000) * (600 + 300 * k)});
  return scans;
}

// A run on a course: scans at the given times and header speeds, their
// w^2t the course's.
std::vector<HeaderScan> OnCourse(const std::vector<CourseStep>& course,
                                 const std::vector<double>& times, double rpm) {
  std::vector<HeaderScan> scans;
  for (const double t : times) scans.push_back({t, rpm, Omega2tOn(course, t)});
  return scans;
}

struct RecordRow {
  const char* what;
  std::vector<HeaderScan> scans;
  Digits digits;
  // The scans named, each with words its warning holds; none: the run's
  // headers agree.
  std::vector<std::pair<const char*, const char*>> named;
};

// One speed with no course: a scan whose time its w^2t contradicts is
// named with its time and w^2t, wherever it lands in time order; a start
// from rest with the earliest scan in the ramp, a late start, a rotor a
// little below its set speed and headers of four digits draw no word.
TEST_F(ScanOmega2tRecord, AtOneSpeedAScanWhoseTimeItsOmega2tContradictsIsNamed) {
  std::vector<RecordRow> rows;
  rows.push_back({"the bundled run's headers", OneSpeedRun(), Digits::Five, {}});
  {
    std::vector<HeaderScan> scans = OneSpeedRun();
    scans[2].time = 2500;  // its w^2t is that of 1200 s
    rows.push_back({"a time too late, the scan among later ones",
                    scans,
                    Digits::Five,
                    {{"00003.RA1", "was recorded at t = 2500 s with w^2t = 3.2899e+10"}}});
    scans[2].time = 2.5;
    rows.push_back({"a time too early, the scan the earliest",
                    scans,
                    Digits::Five,
                    {{"00003.RA1", "was recorded at t = 2.5 s with w^2t = 3.2899e+10"}}});
  }
  {
    std::vector<HeaderScan> scans = OneSpeedRun();
    scans.back().time += 30;
    rows.push_back({"the latest scan 30 s late",
                    scans,
                    Digits::Five,
                    {{"00009.RA1", "t = 3030 s with w^2t = 8.2247e+10"}}});
  }
  rows.push_back({"from rest at 280 rpm/s, the earliest scan within the ramp",
                  OnCourse({{0, 50000, 280}}, {100, 400, 700, 1000}, 50000),
                  Digits::Five,
                  {}});
  rows.push_back({"at rest for 477 s, then 0.4 % below the set speed",
                  OnCourse({{0, 0, 280}, {477, 49800, 280}}, {3500, 4000, 4500, 5000, 9000}, 50000),
                  Digits::Five,
                  {}});
  rows.push_back({"four digits and a zero at 10,000 rpm, 4000 s apart",
                  OnCourse(speed_course_run::kRealCourse, {3501, 7501, 11501, 15501, 19501}, 10000),
                  Digits::FourAndAZero,
                  {}});
  for (const RecordRow& row : rows) {
    SCOPED_TRACE(row.what);
    Load(row.scans, row.digits);
    ASSERT_FALSE(ScanDataSet.UsingSpeedSteps);
    const std::vector<std::string> found = SpeedsTheOmega2tContradicts();
    ASSERT_EQ(found.size(), row.named.size()) << (found.empty() ? "" : found.front());
    for (std::size_t i = 0; i < found.size(); ++i) {
      EXPECT_NE(found[i].find(std::string(row.named[i].first)), std::string::npos) << found[i];
      EXPECT_EQ(found[i].find("the scan file " + std::string(row.named[i].first)), 0u) << found[i];
      EXPECT_NE(found[i].find(row.named[i].second), std::string::npos) << found[i];
      EXPECT_NE(found[i].find("the header's time or its w^2t is wrong"), std::string::npos);
    }
  }
}

// The real three-speed run, its headers written to four digits and a
// zero: on the course built from the scans, on the user's course at the set
// speeds or with none (the speed changed where no record says), no scan is
// named; a scan 100 s late within a phase is, with no course as with one.
TEST_F(ScanOmega2tRecord, AtThreeSpeedsHeadersAreJudgedByTheirOwnDigits) {
  const char* setSpeeds = "0 0 280\n452 10000 280\n86008 14000 280\n132297 20000 280\n";
  LoadRealRun();
  ASSERT_TRUE(SpeedStepsFromScans(280.0f, 100.0f)) << ScanDataSet.SpeedCourseRefused;
  for (const std::string& found : SpeedsTheOmega2tContradicts()) ADD_FAILURE() << found;

  LoadRealRun(setSpeeds);
  ASSERT_TRUE(ScanDataSet.UsingSpeedSteps) << ScanDataSet.SpeedCourseRefused;
  for (const std::string& found : SpeedsTheOmega2tContradicts()) ADD_FAILURE() << found;

  std::filesystem::remove(folder / "speedsteps.txt");
  LoadRealRun();
  ASSERT_FALSE(ScanDataSet.UsingSpeedSteps);
  for (const std::string& found : SpeedsTheOmega2tContradicts()) ADD_FAILURE() << found;

  // Scan 19 (at 10,000 rpm, 75,501 s) 100 s late: within what the course
  // check admits of its w^2t (0.24 %), beyond what the growth to its
  // neighbours does.
  for (const char* course : {static_cast<const char*>(nullptr), setSpeeds}) {
    SCOPED_TRACE(course == nullptr ? "no course" : "at the set speeds");
    std::vector<HeaderScan> scans;
    for (const auto& s : speed_course_run::RealRunScans())
      scans.push_back({s.time, s.rpm, Omega2tOn(speed_course_run::kRealCourse, s.time)});
    scans[18].time += 100;
    std::filesystem::remove(folder / "speedsteps.txt");
    Load(scans, Digits::FourAndAZero, course);
    EXPECT_EQ(ScanDataSet.UsingSpeedSteps, course != nullptr) << ScanDataSet.SpeedCourseRefused;
    const std::vector<std::string> found = SpeedsTheOmega2tContradicts();
    ASSERT_EQ(found.size(), 1u) << (found.empty() ? "" : found.front());
    EXPECT_EQ(found[0].find("the scan file 00019.RA1"
                            " was recorded at t = 75601 s"),
              0u)
        << found[0];
  }
}

// The scans each finding names first ("the scan file X ..."), in order.
// A finding on two blocks of scans that disagree gives both lists ("00034.RA1
// to 00040.RA1 and the scan files 00041.RA1 to 00044.RA1").
std::vector<std::string> NamedScans(const std::vector<std::string>& found) {
  std::vector<std::string> named;
  const std::regex first("^the scan file (\\S+) "), blocks("^the scan files (.+?) disagree");
  for (const std::string& text : found) {
    std::smatch match;
    if (std::regex_search(text, match, first) || std::regex_search(text, match, blocks))
      named.push_back(match[1].str());
    else
      named.push_back("(" + text + ")");
  }
  return named;
}

// Every kind of record that contradicts the others, at one speed and at
// three, with and without a course: the scan named is the one whose own
// record is wrong, wherever it lies, never the sound neighbour it
// disagrees with; the load says so in a box naming the same scans.
struct ContradictionRow {
  const char* what;
  bool threeSpeeds;
  const char* course;  // speedsteps.txt, nullptr: none
  // Changes the run's scans (0-based, in loaded order).
  void (*damage)(std::vector<HeaderScan>&);
  std::vector<std::string> named;
};

TEST_F(ScanOmega2tRecord, TheScanWhoseOwnRecordContradictsTheOthersIsTheOneNamed) {
  const char* setSpeeds = "0 0 280\n452 10000 280\n86008 14000 280\n132297 20000 280\n";
  const ContradictionRow rows[] = {
      {"one speed: scan 5 at scan 4's time",
       false,
       nullptr,
       [](std::vector<HeaderScan>& s) { s[4].time = s[3].time; },
       {"00005.RA1"}},
      {"one speed: scans 4 and 5 swapped",
       false,
       nullptr,
       [](std::vector<HeaderScan>& s) { std::swap(s[3].time, s[4].time); },
       {"00005.RA1", "00004.RA1"}},
      {"one speed: scan 6 earlier than scan 5",
       false,
       nullptr,
       [](std::vector<HeaderScan>& s) { s[5].time = s[4].time - 100; },
       {"00006.RA1"}},
      {"one speed: the first scan late",
       false,
       nullptr,
       [](std::vector<HeaderScan>& s) { s[0].time += 250; },
       {"00001.RA1"}},
      {"one speed: the last scan at the one before's time",
       false,
       nullptr,
       [](std::vector<HeaderScan>& s) { s.back().time = s[s.size() - 2].time; },
       {"00009.RA1"}},
      {"one speed: a header speed of 0",
       false,
       nullptr,
       [](std::vector<HeaderScan>& s) { s[3].rpm = 0; },
       {"00004.RA1"}},
      {"three speeds: scan 40 at scan 39's time",
       true,
       nullptr,
       [](std::vector<HeaderScan>& s) { s[39].time = s[38].time; },
       {"00040.RA1"}},
      {"three speeds: scan 11 at scan 10's time",
       true,
       nullptr,
       [](std::vector<HeaderScan>& s) { s[10].time = s[9].time; },
       {"00011.RA1"}},
      {"three speeds: scans 39 and 40 swapped",
       true,
       nullptr,
       [](std::vector<HeaderScan>& s) { std::swap(s[38].time, s[39].time); },
       {"00040.RA1", "00039.RA1"}},
      {"three speeds: scan 1 at t = 5000 s",
       true,
       nullptr,
       [](std::vector<HeaderScan>& s) { s[0].time = 5000; },
       {"00001.RA1"}},
      {"three speeds: the last scan 200 s late",
       true,
       nullptr,
       [](std::vector<HeaderScan>& s) { s.back().time += 200; },
       {"00044.RA1"}},
      {"three speeds: scan 25 at the next phase's speed",
       true,
       nullptr,
       [](std::vector<HeaderScan>& s) { s[24].rpm = 20000; },
       {"00025.RA1"}},
      {"three speeds: scan 40 at the phase before's speed",
       true,
       nullptr,
       [](std::vector<HeaderScan>& s) { s[39].rpm = 14000; },
       {"00040.RA1"}},
      {"three speeds: a header speed of 0",
       true,
       nullptr,
       [](std::vector<HeaderScan>& s) { s[12].rpm = 0; },
       {"00013.RA1"}},
      {"on a course: scan 40 at scan 39's time",
       true,
       setSpeeds,
       [](std::vector<HeaderScan>& s) { s[39].time = s[38].time; },
       {"00040.RA1"}},
      {"on a course: scan 19 100 s late",
       true,
       setSpeeds,
       [](std::vector<HeaderScan>& s) { s[18].time += 100; },
       {"00019.RA1"}},
      {"on a course: scans 11 and 12 swapped",
       true,
       setSpeeds,
       [](std::vector<HeaderScan>& s) { std::swap(s[10].time, s[11].time); },
       {"00012.RA1", "00011.RA1"}},
  };
  for (const ContradictionRow& row : rows) {
    SCOPED_TRACE(row.what);
    std::vector<HeaderScan> scans;
    Digits digits = Digits::Five;
    if (row.threeSpeeds) {
      for (const auto& s : speed_course_run::RealRunScans())
        scans.push_back({s.time, s.rpm, Omega2tOn(speed_course_run::kRealCourse, s.time)});
      digits = Digits::FourAndAZero;
    } else {
      scans = OneSpeedRun();
    }
    row.damage(scans);
    std::filesystem::remove(folder / "speedsteps.txt");
    backend().ClearLog();
    Load(scans, digits, row.course);
    const std::vector<std::string> found = SpeedsTheOmega2tContradicts();
    EXPECT_EQ(NamedScans(found), row.named) << (found.empty() ? "" : found.front());
    EXPECT_EQ(ScanDataSet.ScanRecordFaults, found);
    // A course the damaged scans refuse names the scans at fault too.
    if (row.course != nullptr && !ScanDataSet.UsingSpeedSteps) {
      const std::string& refused = ScanDataSet.SpeedCourseRefused;
      const std::size_t at = refused.find("the scans' own records contradict each other: ");
      ASSERT_NE(at, std::string::npos) << refused;
      for (const std::string& name : row.named)
        EXPECT_NE(refused.find("the scan file " + name, at), std::string::npos) << refused;
    }
    // The load said it, once, naming the same scans.
    const std::vector<std::string> boxes = LogLinesWith("[SCAN RECORD]");
    ASSERT_EQ(boxes.size(), 1u);
    for (const std::string& name : row.named)
      EXPECT_NE(boxes[0].find("the scan file " + name), std::string::npos) << boxes[0];
  }
}

// A course the user wrote is held to the scans' w^2t within the headers'
// rounding, a thousandth and twice the offset the scans measure (0.07 %
// here): one at rest 12 s shorter gives the earliest scan 0.4 % more.
TEST_F(ScanOmega2tRecord, ACourseIsHeldToTwiceTheMeasuredOffset) {
  const struct Row {
    const char* what;
    const char* course;
    const char* refused;  // nullptr: it passes
  } rows[] = {
      {"at the set speeds", "0 0 280\n452 10000 280\n86008 14000 280\n132297 20000 280\n", nullptr},
      {"at the real speeds", "0 0 280\n452 9997.5 280\n86008 13989.9 280\n132297 19990.1 280\n",
       nullptr},
      {"at rest 12 s shorter", "0 0 280\n440 10000 280\n86008 14000 280\n132297 20000 280\n",
       "00001.RA1, recorded at 10000 rpm at t = 3501 s"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    LoadRealRun(row.course);
    if (row.refused == nullptr) {
      EXPECT_TRUE(ScanDataSet.UsingSpeedSteps) << ScanDataSet.SpeedCourseRefused;
      EXPECT_EQ(ScanDataSet.SpeedCourseRefused, "");
    } else {
      EXPECT_FALSE(ScanDataSet.UsingSpeedSteps);
      EXPECT_NE(ScanDataSet.SpeedCourseRefused.find(row.refused), std::string::npos)
          << ScanDataSet.SpeedCourseRefused;
    }
  }
}

// Every "start rpm rate" line a text offers, as speedsteps.txt.
std::string OfferedFile(const std::string& text) {
  std::string file;
  const std::size_t at = text.find("the speedsteps.txt lines ");
  if (at == std::string::npos) return file;
  const std::regex line("\"([-0-9.e+]+ [-0-9.e+]+ [-0-9.e+]+)\"");
  for (auto it =
           std::sregex_iterator(text.begin() + static_cast<std::ptrdiff_t>(at), text.end(), line);
       it != std::sregex_iterator(); ++it)
    file += std::string((*it)[1]) + "\n";
  return file;
}

// The note on a course the user wrote offers the lines of the scans' own
// course only where they come closer, never the lines in use; followed,
// the offered lines leave no w^2t beyond the rounding where the note said
// they give every scan its w^2t. Courses: at the set speeds, the lines a
// refusal offered, the real speeds.
TEST_F(ScanOmega2tRecord, ANoteOffersOnlyLinesThatDoWhatItSays) {
  LoadRealRun("0 10000 280\n85555 14000 280\n131844 20000 280\n");
  ASSERT_FALSE(ScanDataSet.UsingSpeedSteps);
  const std::string refusalOffers = OfferedFile(ScanDataSet.SpeedCourseRefused);
  ASSERT_NE(refusalOffers, "") << ScanDataSet.SpeedCourseRefused;
  for (const std::string& course :
       {std::string("0 0 280\n452 10000 280\n86008 14000 280\n132297 20000 280\n"), refusalOffers,
        std::string("0 0 280\n452 9997.5 280\n86008 13989.9 280\n132297 19990.1 280\n")}) {
    SCOPED_TRACE(course);
    std::string file = course;
    // Followed as long as a note offers lines, each time other ones.
    for (int followed = 0; followed < 3; ++followed) {
      LoadRealRun(file.c_str());
      ASSERT_TRUE(ScanDataSet.UsingSpeedSteps) << ScanDataSet.SpeedCourseRefused;
      const std::string note = SpeedCourseNote(*ScanDataSet.DataSpeedProfile);
      const std::string offered = OfferedFile(note);
      if (offered.empty()) {
        if (note.find("beyond their rounding") != std::string::npos) {
          EXPECT_NE(note.find("no course the scans' own times and w^2t record comes closer"),
                    std::string::npos)
              << note;
        }
        break;
      }
      EXPECT_NE(offered, file) << note;
      const bool everyScan = note.find("record gives every scan its w^2t") != std::string::npos;
      file = offered;
      if (!everyScan) continue;
      LoadRealRun(file.c_str());
      ASSERT_TRUE(ScanDataSet.UsingSpeedSteps) << ScanDataSet.SpeedCourseRefused;
      EXPECT_EQ(SpeedCourseNote(*ScanDataSet.DataSpeedProfile).find("beyond their rounding"),
                std::string::npos)
          << file;
      break;
    }
  }
}

// The real run's scans at three speeds (21 at 10,000 rpm, 12 at 14,000, 11
// at 20,000; four digits and a zero), or the bundled run's at one speed (9
// at 50,000 rpm, five digits).
std::vector<HeaderScan> RunOf(bool threeSpeeds) {
  if (!threeSpeeds) return OneSpeedRun();
  std::vector<HeaderScan> scans;
  for (const auto& s : speed_course_run::RealRunScans())
    scans.push_back({s.time, s.rpm, Omega2tOn(speed_course_run::kRealCourse, s.time)});
  return scans;
}

// A damage done to a run's headers, scans numbered as their files are.
struct PlaceRow {
  const char* what;
  bool threeSpeeds;
  enum Kind { Speed, Copied, Shifted, ThreeDigits, ChangedAt } kind;
  int from, to;  // the scan damaged (Speed, Copied: it takes the scan before's header), or a block
  double value;  // the header speed written, the shift (s), or when the speed changed
  std::vector<std::string> named;
  bool courseTaken = true;  // the user's course at the set speeds is coupled
};

// Every damage at every place of a run (the first scan, a phase's first
// and last, the last) at one speed and three, with no course and with the
// user's course at the set speeds: the scan whose own record is wrong is
// the one named; a header speed the w^2t contradict is taken at the speed
// the rotor ran, so that the course built from the scans holds only the
// phases the scans' w^2t record and the user's course is taken; scans
// that copy one header are both named; a block of shifted times and the
// scans it disagrees with are named together; a w^2t written to three
// digits is judged at its own rounding.
TEST_F(ScanOmega2tRecord, EveryDamageAtEveryPlaceNamesTheScanWhoseRecordItIs) {
  const char* setSpeeds = "0 0 280\n452 10000 280\n86008 14000 280\n132297 20000 280\n";
  using R = PlaceRow;
  const std::vector<PlaceRow> rows = {
      {"first at 14000", true, R::Speed, 1, 1, 14000, {"00001.RA1"}},
      {"first at 20000", true, R::Speed, 1, 1, 20000, {"00001.RA1"}},
      {"first at 0", true, R::Speed, 1, 1, 0, {"00001.RA1"}},
      {"a phase's last at the last speed", true, R::Speed, 21, 21, 20000, {"00021.RA1"}},
      {"a phase's last at the next phase's speed", true, R::Speed, 21, 21, 14000, {"00021.RA1"}},
      {"a phase's last at 0", true, R::Speed, 21, 21, 0, {"00021.RA1"}},
      {"a phase's first at the next phase's speed", true, R::Speed, 22, 22, 20000, {"00022.RA1"}},
      {"a phase's first at the phase before's speed", true, R::Speed, 22, 22, 10000, {"00022.RA1"}},
      {"a phase's first at 0", true, R::Speed, 22, 22, 0, {"00022.RA1"}},
      {"a middle phase's last at 10000", true, R::Speed, 33, 33, 10000, {"00033.RA1"}},
      {"a middle phase's last at 20000", true, R::Speed, 33, 33, 20000, {"00033.RA1"}},
      {"the last phase's first at 10000", true, R::Speed, 34, 34, 10000, {"00034.RA1"}},
      {"the last phase's first at 0", true, R::Speed, 34, 34, 0, {"00034.RA1"}},
      {"last at 10000", true, R::Speed, 44, 44, 10000, {"00044.RA1"}},
      {"last at 14000", true, R::Speed, 44, 44, 14000, {"00044.RA1"}},
      {"last at 0", true, R::Speed, 44, 44, 0, {"00044.RA1"}},
      {"mid-phase at another phase's speed", true, R::Speed, 25, 25, 20000, {"00025.RA1"}},
      {"the second takes the first's header", true, R::Copied, 2, 2, 0, {"00001.RA1", "00002.RA1"}},
      {"a phase's first takes the phase before's last header",
       true,
       R::Copied,
       22,
       22,
       0,
       {"00021.RA1", "00022.RA1"}},
      {"mid-phase takes the scan before's header",
       true,
       R::Copied,
       40,
       40,
       0,
       {"00039.RA1", "00040.RA1"}},
      {"the last takes the scan before's header",
       true,
       R::Copied,
       44,
       44,
       0,
       {"00043.RA1", "00044.RA1"}},
      {"a block from a phase's first into the next phase 150 s late",
       true,
       R::Shifted,
       22,
       40,
       150,
       {"00041.RA1 to 00044.RA1 and the scan files 00034.RA1 to 00040.RA1"}},
      {"a block from the first 150 s late",
       true,
       R::Shifted,
       1,
       10,
       150,
       {"00001.RA1 to 00010.RA1 and the scan files 00011.RA1 to 00021.RA1"},
       false},
      {"w^2t to three digits", true, R::ThreeDigits, 0, 0, 0, {}},
      {"the speed changed a second after a phase's last scan",
       true,
       R::ChangedAt,
       0,
       0,
       83502,
       {},
       false},
      {"one speed: first at 0", false, R::Speed, 1, 1, 0, {"00001.RA1"}},
      {"one speed: last at 0", false, R::Speed, 9, 9, 0, {"00009.RA1"}},
      {"one speed: first at 40000", false, R::Speed, 1, 1, 40000, {"00001.RA1"}},
      {"one speed: last at 40000", false, R::Speed, 9, 9, 40000, {"00009.RA1"}},
      {"one speed: the second takes the first's header",
       false,
       R::Copied,
       2,
       2,
       0,
       {"00001.RA1", "00002.RA1"}},
      {"one speed: the last takes the scan before's header",
       false,
       R::Copied,
       9,
       9,
       0,
       {"00008.RA1", "00009.RA1"}},
      {"one speed: the last five 150 s late",
       false,
       R::Shifted,
       5,
       9,
       150,
       {"00001.RA1 to 00004.RA1 and the scan files 00005.RA1 to 00009.RA1"}},
      {"one speed: w^2t to three digits", false, R::ThreeDigits, 0, 0, 0, {}},
  };
  for (const PlaceRow& row : rows) {
    for (const bool withCourse : {false, true}) {
      if (withCourse && !row.threeSpeeds) continue;
      SCOPED_TRACE(std::string(row.what) + (withCourse ? ", the user's course" : ", no course"));
      std::vector<HeaderScan> scans = RunOf(row.threeSpeeds);
      Digits digits = row.threeSpeeds ? Digits::FourAndAZero : Digits::Five;
      const auto scan = [&](int n) -> HeaderScan& {
        return scans.at(static_cast<std::size_t>(n - 1));
      };
      switch (row.kind) {
        case R::Speed:
          scan(row.from).rpm = row.value;
          break;
        case R::Copied:
          scan(row.from) = scan(row.from - 1);
          break;
        case R::Shifted:
          for (int k = row.from; k <= row.to; ++k) scan(k).time += row.value;
          break;
        case R::ThreeDigits:
          digits = Digits::Three;
          break;
        case R::ChangedAt: {
          // The rotor went to 14,000 rpm at another time than the real run.
          std::vector<CourseStep> ran = speed_course_run::kRealCourse;
          ran[2].start = row.value;
          for (HeaderScan& h : scans) h.omega2t = Omega2tOn(ran, h.time);
          break;
        }
      }
      std::filesystem::remove(folder / "speedsteps.txt");
      Load(scans, digits, withCourse ? setSpeeds : nullptr);
      const std::vector<std::string> found = SpeedsTheOmega2tContradicts();
      if (row.kind == R::Shifted && withCourse) {
        // On a course every pair is held together, and near pairs across
        // the block's edges differ where far ones lie within the
        // tolerance: the blocks named are not the clean halves, but no scan
        // is named alone as if the records told which is wrong.
        ASSERT_FALSE(found.empty());
        for (const std::string& text : found) EXPECT_EQ(text.find("the scan files "), 0u) << text;
      } else {
        EXPECT_EQ(NamedScans(found), row.named) << (found.empty() ? "" : found.front());
      }
      const bool speedDamage = row.kind == R::Speed;
      if (withCourse) {
        EXPECT_EQ(ScanDataSet.UsingSpeedSteps, row.courseTaken) << ScanDataSet.SpeedCourseRefused;
        continue;
      }
      const bool built = SpeedStepsFromScans(280.0f, 100.0f);
      if (!row.threeSpeeds) {
        // One speed: a header speed the w^2t contradict builds no course
        // of one step, and the refusal names that scan.
        EXPECT_FALSE(built);
        if (speedDamage) {
          EXPECT_NE(ScanDataSet.SpeedCourseRefused.find("the scan file " + row.named[0]),
                    std::string::npos)
              << ScanDataSet.SpeedCourseRefused;
        }
        continue;
      }
      // Three speeds: the course built holds the three phases the scans'
      // w^2t record (within 0.5 %: a block shifted within the last one
      // moves its mean) and nothing else, and the same scans are named on
      // it.
      ASSERT_TRUE(built) << ScanDataSet.SpeedCourseRefused;
      const CRotorSpeedProfile& course = *ScanDataSet.DataSpeedProfile;
      ASSERT_EQ(course.SpeedStepCount(), 4);
      const double phases[] = {0, 10000, 14000, 20000};
      for (int step = 1; step <= 4; ++step)
        EXPECT_NEAR(course.StepRpm()[step], phases[step - 1], 100.0) << "step " << step;
      if (row.kind != R::Shifted) {
        EXPECT_EQ(NamedScans(SpeedsTheOmega2tContradicts()), row.named);
      }
    }
  }
}

// A course refused where a scan's header speed is wrong gives that scan
// the speed its header records, not the one the rotor ran.
TEST_F(ScanOmega2tRecord, ARefusalGivesTheScanTheSpeedItsHeaderRecords) {
  std::vector<HeaderScan> scans = RunOf(true);
  scans[21].rpm = 0;  // the first at 14,000 rpm, at t = 87000 s
  // The speed changed 2000 s late.
  Load(scans, Digits::FourAndAZero, "0 0 280\n452 10000 280\n88008 14000 280\n132297 20000 280\n");
  EXPECT_FALSE(ScanDataSet.UsingSpeedSteps);
  EXPECT_NE(ScanDataSet.SpeedCourseRefused.find(
                "the scan file 00022.RA1 was recorded at 0 rpm at t = 87000 s, where it runs at "
                "10000 rpm"),
            std::string::npos)
      << ScanDataSet.SpeedCourseRefused;
}

}  // namespace
