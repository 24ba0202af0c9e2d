// The rotor speed course in the window: the plain load (command 200) with a
// speedsteps.txt beside the scans, the multi-speed load that builds the
// course from the scans (949), and the correction proposed after a too slow
// acceleration. Every course coupled gives every scan the w^2t its header
// records; one that does not is refused with a box naming the scan and both
// w^2t, and is neither coupled nor written. The scans are synthetic, with
// the header numbers of a real run at 10,000, 14,000 and 20,000 rpm
// (support/SpeedCourseRun.h).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "app/LoadCommandsFixture.h"
#include "app/loading/LoadCommands.h"
#include "data/CRotorSpeedProfile.h"
#include "data/LoadMessages.h"
#include "data/LoadTestSupport.h"
#include "data/ScanDataSet.h"
#include "data/SpeedStepsForData.h"
#include "models/SimulationErrors.h"
#include "support/SpeedCourseRun.h"

namespace {

namespace fs = std::filesystem;
using speed_course_run::Start;

// The tolerance "within the header's rounding" of
// ExpectTheCoupledCourseGivesEveryScanItsOmega2t.
constexpr double kHeadersRounding = 0.0;

class SpeedCourseLoads : public WindowLoadTest {
 protected:
  // Writes the run into the data folder and loads it with the command.
  void Load(int command, bool threeSpeeds, Start start) {
    paths = speed_course_run::WriteSpeedCourseRun(data.path(), threeSpeeds, start);
    backend().ScriptFileDialog(paths);
    window.OnCommand(command);
    ASSERT_EQ(ScanDataSet.NFILES, static_cast<int>(paths.size()));
  }

  // Every scan's w^2t under the coupled course, against its header: within
  // 0.2 %, or within what a rotor 0.5 % off the course's speeds gains; or,
  // with kHeadersRounding, within the rounding of two headers as their
  // digits show it, the scan's and one of those that placed the course
  // (the course is taken at the header's own time).
  void ExpectTheCoupledCourseGivesEveryScanItsOmega2t(double within = 2e-3) const {
    ASSERT_TRUE(ScanDataSet.DataSpeedProfile);
    const CRotorSpeedProfile& course = *ScanDataSet.DataSpeedProfile;
    for (int i = 1; i <= ScanDataSet.NFILES; ++i) {
      const ScanHeader& h = ScanDataSet.ScanHeaders[i];
      const double allowed =
          within > 0.0 ? within * h.Omega2t : 2.0 * Omega2tRoundingOf(h) * (1.0 + 1e-6);
      EXPECT_NEAR(course.Omega2tAt(h.RecordedTime), h.Omega2t, allowed) << i;
    }
  }

  ScratchFolder data;
  std::vector<std::string> paths;
};

struct LoadRow {
  const char* name;
  int command;
  bool threeSpeeds;
  Start start;
  bool coupled;  // a course of several steps drives the simulations
};

class SpeedCourseLoadRows : public SpeedCourseLoads, public testing::WithParamInterface<LoadRow> {};

// Command 200 with the course a rotor started from rest at t = 0 ran, as
// speedsteps.txt; command 949 without one, building it from the scans,
// which starts where the earliest scan's w^2t places it.
TEST_P(SpeedCourseLoadRows, ACourseIsCoupledOnlyWhereItGivesEveryScanItsOmega2t) {
  const LoadRow& row = GetParam();
  const fs::path steps = data.path() / "speedsteps.txt";
  if (row.command == 200)
    data.Write("speedsteps.txt", row.threeSpeeds
                                     ? "0 10000 280\n85555 14000 280\n131844 20000 280\n"
                                     : "0 10000 280\n200000 10000 280\n");
  Load(row.command, row.threeSpeeds, row.start);
  EXPECT_EQ(ScanDataSet.UsingSpeedSteps, row.coupled);
  const std::vector<std::string> refusals = LogLinesWith("where its header records");
  if (row.coupled) {
    EXPECT_TRUE(refusals.empty()) << refusals.front();
    ExpectTheCoupledCourseGivesEveryScanItsOmega2t();
    // What the program built is written and marked as its own.
    if (row.command == 949) {
      EXPECT_TRUE(CRotorSpeedProfile::FileBuiltFromScans(steps.string()));
    }
    return;
  }
  if (row.start == Start::FromRest) {
    EXPECT_TRUE(refusals.empty());
    return;
  }
  // A late start: one box names the earliest scan, both w^2t and the lines
  // of a course that gives them.
  ASSERT_EQ(refusals.size(), 1u);
  EXPECT_NE(refusals[0].find("00001.RA2, recorded at 10000 rpm at t = 3501 s, a w^2t of 3.8"),
            std::string::npos)
      << refusals[0];
  EXPECT_NE(refusals[0].find("where its header records 3.316e+09"), std::string::npos);
  EXPECT_NE(refusals[0].find("the speedsteps.txt lines \"0 0 280\""), std::string::npos)
      << refusals[0];
  EXPECT_NE(refusals[0].find("\"453 10000 280\""), std::string::npos) << refusals[0];
  EXPECT_FALSE(ScanDataSet.DataSpeedProfile);
  if (row.command == 949) {
    EXPECT_FALSE(fs::exists(steps));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Loads, SpeedCourseLoadRows,
    testing::Values(LoadRow{"Load200OneSpeedFromRest", 200, false, Start::FromRest, true},
                    LoadRow{"Load200OneSpeedLate", 200, false, Start::Late, false},
                    LoadRow{"Load200ThreeSpeedsFromRest", 200, true, Start::FromRest, true},
                    LoadRow{"Load200ThreeSpeedsLate", 200, true, Start::Late, false},
                    LoadRow{"Load949OneSpeedFromRest", 949, false, Start::FromRest, false},
                    LoadRow{"Load949ThreeSpeedsFromRest", 949, true, Start::FromRest, true},
                    LoadRow{"Load949ThreeSpeedsLate", 949, true, Start::Late, true}),
    [](const testing::TestParamInfo<LoadRow>& row) { return std::string(row.param.name); });

// A damaged speedsteps.txt beside the scans: the box names the file, line
// and word, and a reload keeps the course the scans had.
TEST_F(SpeedCourseLoads, ADamagedFileIsNamedAndTheCourseItHadStays) {
  const std::string good = "0 10000 280\n85555 14000 280\n131844 20000 280\n";
  data.Write("speedsteps.txt", good);
  Load(200, true, Start::FromRest);
  ASSERT_TRUE(ScanDataSet.UsingSpeedSteps);
  for (const char* damaged : {"0 10000 280\n85555 14000\n131844 20000 280\n",
                              "0 10000 280\n85555 nan 280\n131844 20000 280\n",
                              "0 10000 280\n85555 14000 -280\n131844 20000 280\n",
                              "0 10000 280\n85555 14000 280\n131844 20000 280.0x\n"}) {
    SCOPED_TRACE(damaged);
    backend().ClearLog();
    const std::string file = data.Write("speedsteps.txt", damaged);
    EXPECT_FALSE(LoadSpeedStepsForData());
    EXPECT_EQ(LogLinesWith("bad speedstep data in " + file + ": line 2").size() +
                  LogLinesWith("bad speedstep data in " + file + ": line 3").size(),
              1u);
    ASSERT_TRUE(ScanDataSet.DataSpeedProfile);
    EXPECT_EQ(ScanDataSet.DataSpeedProfile->SpeedStepCount(), 3);
    EXPECT_TRUE(ScanDataSet.UsingSpeedSteps);
  }
}

// The correction proposed after "too slow rotor acceleration" for the late
// run: a phase at the speed asked for, then every speed of the scans; or,
// where the scans' w^2t cannot be met so, nothing, and the box says why.
struct CorrectionRow {
  const char* name;
  const char* lowSpeed;
  bool threeSpeeds;
  bool damagedOmega2t;  // the fifth scan's w^2t 10 % off
};

class SpeedCourseCorrection : public SpeedCourseLoads,
                              public testing::WithParamInterface<CorrectionRow> {};

TEST_P(SpeedCourseCorrection, CoversEverySpeedOfTheScansOrIsNotProposed) {
  const CorrectionRow& row = GetParam();
  paths = speed_course_run::WriteSpeedCourseRun(data.path(), row.threeSpeeds, Start::Late);
  if (row.damagedOmega2t) {
    const std::string text = ReadWholeFile(paths[4]);
    const std::size_t at = text.find(" 280 32");
    const std::size_t from = text.rfind(' ', at - 1) + 1;
    const double w2t = std::stod(text.substr(from, at - from)) * 1.1;
    data.Write("00005.RA2",
               text.substr(0, from) + speed_course_run::InstrumentNumber(w2t) + text.substr(at));
  }
  backend().ScriptFileDialog(paths);
  window.OnCommand(200);
  ASSERT_EQ(ScanDataSet.NFILES, static_cast<int>(paths.size()));
  ASSERT_FALSE(ScanDataSet.DataSpeedProfile);
  backend().ClearLog();
  backend().ScriptBoxAnswer(platform::BoxAnswer::Yes);  // a low-speed phase first?
  backend().ScriptBoxAnswer(platform::BoxAnswer::Yes);  // temperature equilibrated?
  backend().ScriptEntry(row.lowSpeed);
  backend().ScriptEntry("280");
  backend().ScriptBoxAnswer(platform::BoxAnswer::Yes);  // write and load speedsteps.txt?
  ReportSimulationError(window.Handle(), 5);
  const fs::path steps = data.path() / "speedsteps.txt";
  if (row.damagedOmega2t) {
    EXPECT_TRUE(LogLinesWith("found low speed").empty());
    const std::vector<std::string> why = LogLinesWith("sorry, no speedsteps.txt is proposed");
    ASSERT_EQ(why.size(), 1u);
    // The later scans' w^2t cannot be met: the scan the course misses is
    // named.
    EXPECT_NE(why[0].find("the scan file 0000"), std::string::npos) << why[0];
    EXPECT_FALSE(fs::exists(steps));
    EXPECT_FALSE(ScanDataSet.DataSpeedProfile);
    return;
  }
  ASSERT_EQ(LogLinesWith("found low speed " + std::string(row.lowSpeed) + " rpm phase").size(), 1u);
  ASSERT_TRUE(ScanDataSet.DataSpeedProfile);
  const CRotorSpeedProfile& course = *ScanDataSet.DataSpeedProfile;
  const std::vector<float> speeds =
      row.threeSpeeds ? std::vector<float>{std::stof(row.lowSpeed), 10000.0f, 14000.0f, 20000.0f}
                      : std::vector<float>{std::stof(row.lowSpeed), 10000.0f};
  const int count = static_cast<int>(speeds.size());
  ASSERT_EQ(course.SpeedStepCount(), count);
  for (int i = 1; i <= count; ++i) EXPECT_EQ(course.StepRpm()[i], speeds[i - 1]) << i;
  ExpectTheCoupledCourseGivesEveryScanItsOmega2t();
  CRotorSpeedProfile written;
  EXPECT_TRUE(written.LoadSpeedSteps(steps.string()));
  EXPECT_EQ(written.SpeedStepCount(), count);
}

INSTANTIATE_TEST_SUITE_P(
    Corrections, SpeedCourseCorrection,
    testing::Values(CorrectionRow{"OneSpeedAt3000", "3000", false, false},
                    CorrectionRow{"ThreeSpeedsAtRest", "0", true, false},
                    CorrectionRow{"ThreeSpeedsAt3000", "3000", true, false},
                    CorrectionRow{"ThreeSpeedsOmega2tOff", "3000", true, true}),
    [](const testing::TestParamInfo<CorrectionRow>& row) { return std::string(row.param.name); });

// The run as the rotor really ran it (support/SpeedCourseRun.h: 0.03, 0.07
// and 0.05 % below the set speeds, its w^2t written to four digits): the plain load couples the
// user's course at the set or at the real speeds, and a box gives the largest w^2t deviation beyond
// the headers' rounding; the multi-speed load builds the course from the scans' w^2t, and a box
// names it and how far each phase ran from the set speed. The scans that load shifts for rotor
// stretch are written with the w^2t of the course it rescaled with them, within their rounding.
struct RealRunRow {
  const char* name;
  int command;
  const char* file;  // nullptr: none
  const char* box;   // a text of the box that names the course, nullptr: none
  double within;     // each scan's w^2t under the course, relative
};

class SpeedCourseRealRun : public SpeedCourseLoads,
                           public testing::WithParamInterface<RealRunRow> {};

TEST_P(SpeedCourseRealRun, IsCoupledAndNamed) {
  const RealRunRow& row = GetParam();
  if (row.file != nullptr) data.Write("speedsteps.txt", row.file);
  paths = speed_course_run::WriteRealSpeedRun(data.path(), true);
  backend().ScriptFileDialog(paths);
  window.OnCommand(row.command);
  ASSERT_EQ(ScanDataSet.NFILES, 44);
  EXPECT_TRUE(ScanDataSet.UsingSpeedSteps) << ScanDataSet.SpeedCourseRefused;
  EXPECT_TRUE(LogLinesWith("where its header records").empty());
  ExpectTheCoupledCourseGivesEveryScanItsOmega2t(row.within);
  if (row.box == nullptr)
    EXPECT_TRUE(LogLinesWith("ROTOR SPEED PROFILE").empty());
  else
    EXPECT_EQ(LogLinesWith(row.box).size(), 1u) << row.box;
}

INSTANTIATE_TEST_SUITE_P(
    Loads, SpeedCourseRealRun,
    testing::Values(RealRunRow{"Load200AtTheSetSpeeds", 200,
                               "0 0 280\n452 10000 280\n86008 14000 280\n132297 20000 280\n",
                               "% from what their headers record", 1e-2},
                    RealRunRow{"Load200AtTheRealSpeeds", 200,
                               "0 0 280\n452 9997.5 280\n86008 13989.9 280\n132297 19990.1 280\n",
                               nullptr, kHeadersRounding},
                    RealRunRow{"Load949BuiltFromTheScans", 949, nullptr,
                               "% below the set 20000 rpm)", kHeadersRounding}),
    [](const testing::TestParamInfo<RealRunRow>& row) { return std::string(row.param.name); });

// The multi-speed load rewrites the scans it loads, shifted for rotor
// stretch with the field kept, into unstretch/ and loads those: raised
// header speeds and the w^2t they give. The scans the instrument wrote
// agree with each other within their four-digit w^2t; what the program
// wrote in their place must agree as well, so that the record check names
// no scan for the program's own rewrite. Rows: the real three-speed run
// with the course built from its scans, the same run on the user's course
// of its real speeds, and a run at one speed where the stretch raises the
// header speed by 0.3 %.
struct RewriteRow {
  const char* name;
  const char* file;  // the user's speedsteps.txt, nullptr: none
  bool oneSpeed;
};

class AutocorrectedRun : public SpeedCourseLoads, public testing::WithParamInterface<RewriteRow> {
 protected:
  void WriteRun(const RewriteRow& row) {
    if (row.file != nullptr) data.Write("speedsteps.txt", row.file);
    if (!row.oneSpeed) {
      paths = speed_course_run::WriteRealSpeedRun(data.path(), true);
      return;
    }
    const std::vector<speed_course_run::CourseStep> course = {{0, 50000, 280}};
    for (std::size_t k = 0; k < 30; ++k) {
      const double t = 3000.0 + 900.0 * static_cast<double>(k);
      const std::string header =
          "R 2 20.0 50000 " + FormatText("%07.0f", t) + " " +
          speed_course_run::InstrumentNumber(speed_course_run::Omega2tOn(course, t)) + " 280 32";
      paths.push_back(
          speed_course_run::WriteRunScan(data.path(), k, "one speed", header, 30, 0.04, t));
    }
  }
};

TEST_P(AutocorrectedRun, NamesNoScanTheRawRunDoesNotName) {
  const RewriteRow& row = GetParam();
  WriteRun(row);
  std::vector<float> rawSpeeds;
  // The instrument's scans as they were written: their records agree.
  backend().ScriptFileDialog(paths);
  window.OnCommand(200);
  ASSERT_EQ(ScanDataSet.NFILES, static_cast<int>(paths.size()));
  for (const std::string& fault : ScanDataSet.ScanRecordFaults) ADD_FAILURE() << "raw: " << fault;
  for (int i = 1; i <= ScanDataSet.NFILES; ++i) rawSpeeds.push_back(ScanDataSet.ScanHeaders[i].Rpm);
  backend().ClearLog();

  backend().ScriptFileDialog(paths);
  window.OnCommand(949);
  ASSERT_EQ(ScanDataSet.NFILES, static_cast<int>(paths.size()));
  // The program's rewrite is what is loaded, at raised speeds.
  EXPECT_NE(DataFileLocation.DataFolder.find("unstretch"), std::string::npos)
      << DataFileLocation.DataFolder;
  EXPECT_GT(ScanDataSet.ScanHeaders[ScanDataSet.NFILES].Rpm, rawSpeeds.back());
  for (const std::string& fault : ScanDataSet.ScanRecordFaults) ADD_FAILURE() << fault;
  EXPECT_TRUE(LogLinesWith("SCAN RECORD").empty());
  // And they agree with the course the correction computed, within their
  // rounding.
  if (!row.oneSpeed) {
    ASSERT_TRUE(ScanDataSet.UsingSpeedSteps) << ScanDataSet.SpeedCourseRefused;
    ExpectTheCoupledCourseGivesEveryScanItsOmega2t(kHeadersRounding);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Loads, AutocorrectedRun,
    testing::Values(RewriteRow{"ThreeSpeedsBuiltFromTheScans", nullptr, false},
                    RewriteRow{"ThreeSpeedsOnTheUsersCourse",
                               "0 0 280\n452 9997.5 280\n86008 13989.9 280\n132297 19990.1 280\n",
                               false},
                    RewriteRow{"OneSpeed", nullptr, true}),
    [](const testing::TestParamInfo<RewriteRow>& row) { return std::string(row.param.name); });

// The correction proposed after "too slow rotor acceleration" for the real
// run loaded without a course: a rest phase, then its three speeds, gives
// every scan its w^2t and is coupled.
TEST_F(SpeedCourseLoads, TheRealRunTakesTheCorrection) {
  paths = speed_course_run::WriteRealSpeedRun(data.path(), true);
  backend().ScriptFileDialog(paths);
  window.OnCommand(200);
  ASSERT_EQ(ScanDataSet.NFILES, 44);
  ASSERT_FALSE(ScanDataSet.DataSpeedProfile);
  backend().ScriptBoxAnswer(platform::BoxAnswer::Yes);  // a low-speed phase first?
  backend().ScriptBoxAnswer(platform::BoxAnswer::Yes);  // temperature equilibrated?
  backend().ScriptEntry("0");
  backend().ScriptEntry("280");
  backend().ScriptBoxAnswer(platform::BoxAnswer::Yes);  // write and load speedsteps.txt?
  ReportSimulationError(window.Handle(), 5);
  EXPECT_EQ(LogLinesWith("found low speed 0 rpm phase").size(), 1u);
  ASSERT_TRUE(ScanDataSet.UsingSpeedSteps);
  EXPECT_EQ(ScanDataSet.DataSpeedProfile->SpeedStepCount(), 4);
  ExpectTheCoupledCourseGivesEveryScanItsOmega2t();
}

// The multi-speed load beside a speedsteps.txt the user wrote: a good one
// is read, checked and coupled, a damaged one refused naming its line and
// word, and neither is written over; only where none stands is the course
// built from the scans written, marked as the program's.
struct UserFileRow {
  const char* name;
  const char* file;     // nullptr: none
  const char* refusal;  // nullptr: coupled
};

class SpeedCourseUserFile : public SpeedCourseLoads,
                            public testing::WithParamInterface<UserFileRow> {};

TEST_P(SpeedCourseUserFile, IsNeverWrittenOverByTheMultiSpeedLoad) {
  const UserFileRow& row = GetParam();
  const fs::path steps = data.path() / "speedsteps.txt";
  if (row.file != nullptr) data.Write("speedsteps.txt", row.file);
  Load(949, true, Start::FromRest);
  if (row.file == nullptr) {
    EXPECT_TRUE(ScanDataSet.UsingSpeedSteps);
    EXPECT_TRUE(CRotorSpeedProfile::FileBuiltFromScans(steps.string()));
    return;
  }
  EXPECT_EQ(ReadWholeFile(steps.string()), row.file);
  if (row.refusal == nullptr) {
    ASSERT_TRUE(ScanDataSet.UsingSpeedSteps);
    // The user's course (rescaled with the scans the load then shifts for
    // rotor stretch), not one built from the scans.
    EXPECT_FALSE(ScanDataSet.DataSpeedProfile->BuiltFromScans());
    EXPECT_EQ(ScanDataSet.DataSpeedProfile->SpeedStepCount(), 3);
    ExpectTheCoupledCourseGivesEveryScanItsOmega2t();
    return;
  }
  EXPECT_FALSE(ScanDataSet.DataSpeedProfile);
  EXPECT_EQ(LogLinesWith(row.refusal).size(), 1u) << row.refusal;
}

INSTANTIATE_TEST_SUITE_P(
    Files, SpeedCourseUserFile,
    testing::Values(UserFileRow{"Valid", "0 10000 280\n85555 14000 280\n131844 20000 280\n",
                                nullptr},
                    UserFileRow{"Damaged", "0 10000 280\n85555 nan 280\n131844 20000 280\n",
                                "line 2 holds \"nan\", which is not a number"},
                    UserFileRow{"None", nullptr, nullptr}),
    [](const testing::TestParamInfo<UserFileRow>& row) { return std::string(row.param.name); });

}  // namespace
