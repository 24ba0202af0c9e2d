// Speed steps coupled to the loaded data: the profile derived from the
// scans' speeds and omega^2 t, the coupling of "speedsteps.txt" after a
// load, loading it on request, and the low-speed phase before a run.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "LoadTestSupport.h"
#include "data/CRotorSpeedProfile.h"
#include "data/SpeedStepsForData.h"
#include "support/SpeedCourseRun.h"
#include "ui/Boxes.h"

namespace {

using speed_course_run::CourseStep;
using speed_course_run::Omega2tOn;

const CRotorSpeedProfile& Coupled() {
  return *ScanDataSet.DataSpeedProfile;
}

class SpeedStepsForDataTest : public LoadTest {
 protected:
  // Scans at the given times and speeds, their omega^2 t from the course.
  void LoadScansOf(const std::vector<CourseStep>& course,
                   const std::vector<std::pair<double, float>>& scans) {
    std::vector<TestScan> test;
    for (const auto& s : scans) test.push_back({6.0, 7.0, 0.01, s.first, nullptr, 0.5f});
    LoadTestScans(test);
    for (int i = 1; i <= ScanDataSet.NFILES; ++i) {
      ScanHeader& h = ScanDataSet.ScanHeaders[i];
      h.Rpm = scans[static_cast<std::size_t>(i - 1)].second;
      h.RecordedTime = h.Time;
      h.Omega2t = Omega2tOn(course, h.Time);
    }
    DataFileLocation.DataFolder = scratch.path().string();
    DataFileLocation.TempParameterFilePath = scratch.File("~tmppars.RA1");
  }
};

TEST_F(SpeedStepsForDataTest, ProfileFromScansRecoversTheRampStarts) {
  struct Case {
    const char* what;
    std::vector<CourseStep> course;
    std::vector<std::pair<double, float>> scans;
    std::vector<CourseStep> expected;
  };
  const std::vector<Case> cases = {
      {"low speed, then full speed",
       {{0, 3000, 280}, {700, 50000, 280}},
       {{300, 3000}, {600, 3000}, {1200, 50000}, {1800, 50000}},
       {{0, 3000, 280}, {700, 50000, 280}}},
      {"up, then down at the deceleration rate",
       {{0, 3000, 280}, {700, 50000, 280}, {2500, 20000, 100}},
       {{600, 3000}, {1200, 50000}, {2400, 50000}, {3600, 20000}},
       {{0, 3000, 280}, {700, 50000, 280}, {2500, 20000, 100}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LoadScansOf(c.course, c.scans);
    ASSERT_TRUE(SpeedStepsFromScans(280.0f, 100.0f));
    EXPECT_TRUE(ScanDataSet.UsingSpeedSteps);
    const CRotorSpeedProfile& p = Coupled();
    ASSERT_EQ(p.SpeedStepCount(), static_cast<int>(c.expected.size()));
    for (int i = 1; i <= p.SpeedStepCount(); ++i) {
      const CourseStep& e = c.expected[static_cast<std::size_t>(i - 1)];
      EXPECT_NEAR(p.StepStart()[i], e.start, 0.5) << i;
      EXPECT_FLOAT_EQ(p.StepRpm()[i], static_cast<float>(e.rpm)) << i;
      EXPECT_FLOAT_EQ(p.StepAcceleration()[i], static_cast<float>(e.rate)) << i;
    }
    // Saved beside the temporary parameter file, and it reads back alike.
    CRotorSpeedProfile saved;
    saved.LoadSpeedSteps(scratch.File("speedsteps.txt"));
    ASSERT_EQ(saved.SpeedStepCount(), p.SpeedStepCount());
    EXPECT_NEAR(saved.StepStart()[2], p.StepStart()[2], 1e-3);
  }
  EXPECT_TRUE(backend().Log().empty());
}

// Where the balance between two scans asks for a ramp before the last scan
// at the old speed or ending after the first at the new one, the ramp is
// held between them, and the course then gives the later scans another w^2t
// than they recorded: nothing is coupled or written, and the refusal names
// the scan.
TEST_F(SpeedStepsForDataTest, ProfileFromScansThatMissesTheirOmega2tIsRefused) {
  struct Case {
    const char* what;
    std::vector<CourseStep> course;
    std::vector<std::pair<double, float>> scans;
    const char* scan;
  };
  const std::vector<Case> cases = {
      {"a ramp before the last scan at the old speed",
       {{0, 3000, 280}, {550, 50000, 280}},
       {{300, 3000}, {600, 3000}, {1200, 50000}},
       "scan2.RA1, recorded at 3000 rpm at t = 600 s"},
      {"a ramp ending after the first scan at the new speed",
       {{0, 3000, 280}, {1100, 50000, 280}},
       {{600, 3000}, {1200, 50000}},
       "scan2.RA1, recorded at 50000 rpm at t = 1200 s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LoadScansOf(c.course, c.scans);
    EXPECT_FALSE(SpeedStepsFromScans(280.0f, 100.0f));
    EXPECT_FALSE(ScanDataSet.DataSpeedProfile);
    EXPECT_FALSE(FileExists(scratch.File("speedsteps.txt")));
    EXPECT_NE(ScanDataSet.SpeedCourseRefused.find(std::string(c.scan)), std::string::npos)
        << ScanDataSet.SpeedCourseRefused;
    EXPECT_NE(ScanDataSet.SpeedCourseRefused.find("where its header records"), std::string::npos);
  }
}

// Every speed of the scans becomes a step of the derived profile, in time
// order, and the saved file reads back with all of them.
TEST_F(SpeedStepsForDataTest, ProfileFromScansKeepsEverySpeed) {
  const std::vector<CourseStep> course = {{0, 10000, 280}, {3700, 14000, 280}, {7300, 20000, 280}};
  LoadScansOf(
      course,
      {{1800, 10000}, {3600, 10000}, {5400, 14000}, {7200, 14000}, {9000, 20000}, {10800, 20000}});
  ASSERT_TRUE(SpeedStepsFromScans(280.0f, 100.0f));
  const CRotorSpeedProfile& p = Coupled();
  ASSERT_EQ(p.SpeedStepCount(), 3);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_FLOAT_EQ(p.StepRpm()[i], static_cast<float>(course[i - 1].rpm)) << i;
    EXPECT_NEAR(p.StepStart()[i], course[i - 1].start, 1.0) << i;
  }
  CRotorSpeedProfile saved;
  EXPECT_TRUE(saved.LoadSpeedSteps(scratch.File("speedsteps.txt")));
  EXPECT_EQ(saved.SpeedStepCount(), 3);
  EXPECT_TRUE(
      saved.CheckScansAgainstSpeedSteps(ScanDataSet.NFILES, ScanDataSet.ScanHeaders.data()));
}

TEST_F(SpeedStepsForDataTest, NoProfileWithoutVariableSpeed) {
  LoadScansOf({{0, 50000, 280}}, {{600, 50000}, {1200, 50005}, {1800, 49991}});
  ScanDataSet.UsingSpeedSteps = true;
  EXPECT_FALSE(SpeedStepsFromScans(280.0f, 100.0f));
  EXPECT_FALSE(ScanDataSet.UsingSpeedSteps);
  EXPECT_FALSE(ScanDataSet.DataSpeedProfile);
  EXPECT_FALSE(FileExists(scratch.File("speedsteps.txt")));
}

// A ramp rate of zero would give a ramp that never ends and a profile no
// solver can follow: such rates derive nothing and leave the coupling alone.
TEST_F(SpeedStepsForDataTest, RatesThatAreNoPositiveNumbersDeriveNoProfile) {
  const std::vector<CourseStep> course = {{0, 3000, 280}, {700, 50000, 280}, {2500, 20000, 100}};
  LoadScansOf(course, {{600, 3000}, {1200, 50000}, {2400, 50000}, {3600, 20000}});
  const std::pair<float, float> rates[] = {
      {0.0f, 100.0f}, {-280.0f, 100.0f}, {280.0f, 0.0f}, {NAN, 100.0f}, {280.0f, INFINITY}};
  for (const auto& [acceleration, deceleration] : rates) {
    SCOPED_TRACE(std::to_string(acceleration) + " " + std::to_string(deceleration));
    EXPECT_FALSE(SpeedStepsFromScans(acceleration, deceleration));
    EXPECT_FALSE(ScanDataSet.DataSpeedProfile);
    EXPECT_FALSE(ScanDataSet.UsingSpeedSteps);
    EXPECT_FALSE(FileExists(scratch.File("speedsteps.txt")));
  }
  // A deceleration given as a negative number is its size.
  ASSERT_TRUE(SpeedStepsFromScans(280.0f, -100.0f));
  EXPECT_FLOAT_EQ(Coupled().StepAcceleration()[3], 100.0f);
}

TEST_F(SpeedStepsForDataTest, LowSpeedPhaseBeforeTheRun) {
  ScanHeader h;
  h.Rpm = 50000.0f;
  h.RecordedTime = 1000.0;
  h.Omega2t = 900.0 * Omega2(50000.0);  // 100 s lost against omega^2 t
  EXPECT_NEAR(RampTimeOffset(0.0f, 280.0f, h), 100.0 - 2.0 * 50000.0 / (3.0 * 280.0), 0.01);
  EXPECT_NEAR(RampTimeOffset(0.0f, 280.0f, h), -19.05, 0.01);

  // A run that spent 700 s at 3000 rpm first: the phase the proposal
  // finds, then the scans' own speed.
  const std::vector<CourseStep> run = {{0, 3000, 280}, {700, 50000, 280}};
  LoadScansOf(run, {{1000, 50000}, {2000, 50000}});
  ScanDataSet.TimesFromW2t = true;
  ScanDataSet.ScanHeaders[1].Time = 900.0;
  const float duration = RampTimeOffset(3000.0f, 280.0f, ScanDataSet.ScanHeaders[1]);
  EXPECT_NEAR(duration, 700.0, 0.5);
  std::string why;
  std::unique_ptr<CRotorSpeedProfile> course =
      ProposedLowSpeedCourse(duration, 3000.0f, 280.0f, why);
  ASSERT_TRUE(course) << why;
  EXPECT_TRUE(CoupleProposedCourse(std::move(course)));
  EXPECT_TRUE(ScanDataSet.UsingSpeedSteps);
  EXPECT_DOUBLE_EQ(ScanDataSet.ScanHeaders[1].Time, 1000.0);  // recorded times back
  CRotorSpeedProfile saved;
  ASSERT_TRUE(saved.LoadSpeedSteps(scratch.File("speedsteps.txt")));
  ASSERT_EQ(saved.SpeedStepCount(), 2);
  EXPECT_NEAR(saved.StepStart()[2], 700.0f, 0.5f);
  EXPECT_FLOAT_EQ(saved.StepRpm()[1], 3000.0f);
  EXPECT_FLOAT_EQ(saved.StepRpm()[2], 50000.0f);
  // Accepted by the user, it is the user's course.
  EXPECT_FALSE(saved.BuiltFromScans());

  // A phase that does not explain the scans is not proposed.
  EXPECT_FALSE(ProposedLowSpeedCourse(120.0f, 3000.0f, 280.0f, why));
  EXPECT_NE(why.find("where its header records"), std::string::npos) << why;
}

// Coupling at load time, through real loads of scan files.
class SpeedStepCouplingTest : public LoadTest {
 protected:
  const std::vector<CourseStep> course = {{0, 3000, 280}, {700, 50000, 280}};

  std::vector<RunScanFile> RunScans(const std::vector<std::pair<double, float>>& timesAndSpeeds,
                                    const std::vector<CourseStep>& speeds) {
    std::vector<RunScanFile> scans = NumberedScans({});
    char name[20];
    for (const auto& [t, rpm] : timesAndSpeeds) {
      RunScanFile s;
      std::snprintf(name, sizeof name, "%05zu.RA1", scans.size() + 1);
      s.name = name;
      s.time = t;
      s.rpm = rpm;
      s.omega2t = Omega2tOn(speeds, t);
      scans.push_back(s);
    }
    return scans;
  }
  FileSelection MultiSpeedRun(const ScratchFolder& folder) {
    return WriteRun(folder,
                    RunScans({{300, 3000}, {600, 3000}, {1200, 50000}, {1800, 50000}}, course));
  }
  FileSelection ConstantRun(const ScratchFolder& folder) {
    return WriteRun(folder, RunScans({{600, 50000}, {1200, 50000}}, {{0, 50000, 280}}));
  }
};

TEST_F(SpeedStepCouplingTest, ConsistentFileDrivesTheSimulations) {
  scratch.Write("speedsteps.txt", "0 3000 280\n700 50000 280\n");
  LoadAllData(nullptr, MultiSpeedRun(scratch));
  ASSERT_TRUE(ScanDataSet.DataSpeedProfile);
  EXPECT_EQ(Coupled().SpeedStepCount(), 2);
  EXPECT_EQ(Coupled().FileName(), scratch.File("speedsteps.txt"));
  EXPECT_TRUE(ScanDataSet.UsingSpeedSteps);
  EXPECT_TRUE(ScanDataSet.SpeedsOnlyIncrease);
  EXPECT_FALSE(ScanDataSet.SpeedSeriesIrregular);
  EXPECT_TRUE(backend().Log().empty());

  // The course replaces scan times taken from omega^2 t.
  ScanDataSet.TimesFromW2t = true;
  ScanDataSet.ScanHeaders[3].Time = 420.0;
  EXPECT_TRUE(CoupleSpeedStepsFile(nullptr, "", scratch.path().string() + "/"));
  EXPECT_FALSE(ScanDataSet.TimesFromW2t);
  EXPECT_DOUBLE_EQ(ScanDataSet.ScanHeaders[3].Time, 1200.0);
}

// A profile that contradicts the scans is reported and never drives a
// simulation: nothing is coupled, also in place of an earlier profile.
TEST_F(SpeedStepCouplingTest, InconsistentFileIsReportedAndNotUsed) {
  scratch.Write("speedsteps.txt", "0 3000 280\n700 50000 280\n");
  LoadAllData(nullptr, MultiSpeedRun(scratch));
  ASSERT_TRUE(ScanDataSet.UsingSpeedSteps);
  scratch.Write("speedsteps.txt", "0 3000 280\n700 40000 280\n");
  LoadAllData(nullptr, MultiSpeedRun(scratch));
  EXPECT_EQ(LogLinesWith("[LOAD ERROR] (error) oops - speedsteps.txt rotor speed profile "
                         "inconsistent with data")
                .size(),
            1u);
  EXPECT_FALSE(ScanDataSet.DataSpeedProfile);
  EXPECT_FALSE(ScanDataSet.UsingSpeedSteps);
  EXPECT_EQ(ScanDataSet.NFILES, 4);  // the load goes on
}

// A set recorded at two speeds without a profile file (a multi-speed
// equilibrium run, say) is normal: nothing is coupled, and no box reports
// the missing file or an inconsistency.
TEST_F(SpeedStepCouplingTest, VariableSpeedWithoutFileCouplesNothingQuietly) {
  LoadAllData(nullptr, MultiSpeedRun(scratch));
  EXPECT_EQ(ScanDataSet.NFILES, 4);
  EXPECT_TRUE(backend().Log().empty());
  EXPECT_FALSE(ScanDataSet.DataSpeedProfile);
  EXPECT_FALSE(ScanDataSet.UsingSpeedSteps);
}

TEST_F(SpeedStepCouplingTest, ConstantSpeedLeavesNoProfileAfterAMultiSpeedSet) {
  scratch.Write("speedsteps.txt", "0 3000 280\n700 50000 280\n");
  LoadAllData(nullptr, MultiSpeedRun(scratch));
  ASSERT_TRUE(ScanDataSet.UsingSpeedSteps);
  ScratchFolder constant;
  LoadAllData(nullptr, ConstantRun(constant));  // another folder: asked to keep the cell
  EXPECT_FALSE(ScanDataSet.DataSpeedProfile);
  EXPECT_FALSE(ScanDataSet.UsingSpeedSteps);

  // A single-step file of a constant-speed run is coupled, yet drives nothing.
  constant.Write("speedsteps.txt", "0 50000 280\n");
  backend().ClearLog();
  LoadAllData(nullptr, ConstantRun(constant));
  ASSERT_TRUE(ScanDataSet.DataSpeedProfile);
  EXPECT_EQ(Coupled().SpeedStepCount(), 1);
  EXPECT_FALSE(ScanDataSet.UsingSpeedSteps);
  EXPECT_TRUE(backend().Log().empty());
}

// An irregular series from another folder without a course of its own:
// the course of the set before went with it, and none drives the new one.
TEST_F(SpeedStepCouplingTest, IrregularSeriesWithoutFileTakesNoCourseOfTheSetBefore) {
  scratch.Write("speedsteps.txt", "0 3000 280\n700 50000 280\n");
  LoadAllData(nullptr, MultiSpeedRun(scratch));
  // A late scan slower than an earlier one: a run that went back down.
  ScratchFolder late;
  const std::vector<CourseStep> down = {{0, 20000, 280}, {10000, 40000, 280}, {30000, 20000, 100}};
  const FileSelection irregular =
      WriteRun(late, RunScans({{1000, 20000}, {20000, 40000}, {40000, 20000}}, down));
  LoadAllData(nullptr, irregular);
  EXPECT_EQ(LogLinesWith("[LOAD ERROR] (error) detecting approach to equilibrium data without "
                         "speedsteps file - please only sort, don't fit")
                .size(),
            1u);
  EXPECT_TRUE(ScanDataSet.SpeedSeriesIrregular);
  EXPECT_FALSE(ScanDataSet.DataSpeedProfile);
  EXPECT_FALSE(ScanDataSet.UsingSpeedSteps);

  // Files added to a set are coupled without that message; the folder has
  // no profile, so none drives the simulations any more.
  backend().ClearLog();
  AddMoreFiles(nullptr, {late.File("00003.RA1")});
  EXPECT_TRUE(LogLinesWith("detecting approach").empty());
  EXPECT_TRUE(LogLinesWith("could not open").empty());
  EXPECT_FALSE(ScanDataSet.DataSpeedProfile);
}

TEST_F(SpeedStepCouplingTest, MultiSpeedLoadsCoupleNothing) {
  scratch.Write("speedsteps.txt", "0 3000 280\n700 50000 280\n");
  LoadOptions.MultiSpeedAutoload = true;
  LoadAllData(nullptr, MultiSpeedRun(scratch));
  EXPECT_EQ(ScanDataSet.NFILES, 4);
  EXPECT_FALSE(ScanDataSet.DataSpeedProfile);
  EXPECT_FALSE(LoadSpeedStepsForData());
}

TEST_F(SpeedStepCouplingTest, LoadingOnRequestCouplesOnlyAConsistentProfile) {
  EXPECT_FALSE(LoadSpeedStepsForData());  // no data
  scratch.Write("speedsteps.txt", "0 3000 280\n700 50000 280\n");
  LoadAllData(nullptr, MultiSpeedRun(scratch));
  ScanDataSet.DataSpeedProfile.reset();
  ScanDataSet.UsingSpeedSteps = false;
  ScanDataSet.TimesFromW2t = true;
  ScanDataSet.ScanHeaders[2].Time = 555.0;
  EXPECT_TRUE(LoadSpeedStepsForData());
  EXPECT_EQ(Coupled().SpeedStepCount(), 2);
  EXPECT_DOUBLE_EQ(ScanDataSet.ScanHeaders[2].Time, 600.0);

  // A file the scans contradict, or one that cannot be read whole, is
  // reported with its words, and the course coupled before stays.
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"0 3000 280\n700 40000 280\n", "contradicts the scans' recorded speeds"},
      {"0 3000 280\n700 50000 280x\n", "line 2 holds \"280x\", which is not a number"},
  };
  for (const auto& [text, words] : refused) {
    SCOPED_TRACE(text);
    backend().ClearLog();
    scratch.Write("speedsteps.txt", text);
    EXPECT_FALSE(LoadSpeedStepsForData());
    EXPECT_EQ(LogLinesWith(words).size(), 1u);
    EXPECT_NE(ScanDataSet.SpeedCourseRefused.find(words), std::string::npos);
    ASSERT_TRUE(ScanDataSet.DataSpeedProfile);
    EXPECT_EQ(Coupled().StepRpm()[2], 50000.0f);
    EXPECT_TRUE(ScanDataSet.UsingSpeedSteps);
  }
}

// A course the program made goes through one door: over nothing or a
// course the program built from the scans at once, over anything else (a
// course of the user's, damaged or not, a link, a name it cannot write to)
// only where the user agreed, and whole or not at all.
TEST_F(SpeedStepsForDataTest, AMadeCourseReplacesAUsersCourseOnlyAsAgreed) {
  namespace fs = std::filesystem;
  const std::string steps = scratch.File("speedsteps.txt");
  struct Row {
    const char* what;
    std::function<void()> put;
    bool users;  // it counts as the user's
  };
  const Row rows[] = {
      {"nothing", [] {}, false},
      {"a course the program built",
       [&] { scratch.Write("speedsteps.txt", "0 3000 280\n" + std::string(BuiltFromScansMark)); },
       false},
      {"the user's course", [&] { scratch.Write("speedsteps.txt", "0 3000 280\n"); }, true},
      {"the user's damaged course", [&] { scratch.Write("speedsteps.txt", "0 nan 280\n"); }, true},
      {"a link that leads nowhere", [&] { fs::create_symlink(scratch.File("gone"), steps); }, true},
      {"a folder", [&] { fs::create_directories(steps); }, true},
  };
  const float starts[] = {0.0f, 0.0f, 700.0f}, rpms[] = {0.0f, 3000.0f, 50000.0f},
              rates[] = {0.0f, 280.0f, 280.0f};
  for (const UsersCourse users : {UsersCourse::Kept, UsersCourse::ReplacedAsTheUserAgreed}) {
    for (const Row& row : rows) {
      const bool agreed = users == UsersCourse::ReplacedAsTheUserAgreed;
      SCOPED_TRACE(std::string(row.what) + (agreed ? ", replacing agreed" : ""));
      fs::remove_all(steps);
      row.put();
      EXPECT_EQ(UsersCourseStandsAt(steps), row.users);
      EXPECT_EQ(ReplacedCourseWords(steps).empty(), !row.users);
      const fs::file_status before = fs::symlink_status(steps);
      const std::string bytes = fs::is_regular_file(before) ? ReadWholeFile(steps) : "";
      CRotorSpeedProfile made;
      made.SetSteps(2, starts, rpms, rates);
      made.SetBuiltFromScans(true);
      const std::string why = WriteMadeCourse(made, steps, users);
      // A name that is no regular file (a folder, a link) is never written
      // through.
      const bool written =
          (!row.users || agreed) && (!fs::exists(before) || fs::is_regular_file(before));
      EXPECT_EQ(why.empty(), written) << why;
      if (written) {
        EXPECT_TRUE(CRotorSpeedProfile::FileBuiltFromScans(steps));
        continue;
      }
      EXPECT_EQ(fs::symlink_status(steps).type(), before.type());
      if (!bytes.empty()) {
        EXPECT_EQ(ReadWholeFile(steps), bytes);
      }
      EXPECT_NE(why.find(row.users && !agreed ? "the program did not write, and it is kept"
                                              : "it could not be written"),
                std::string::npos)
          << why;
      // Nothing half-written is left beside it.
      EXPECT_EQ(std::distance(fs::directory_iterator(scratch.path()), fs::directory_iterator()), 1);
    }
  }

  // The proposal after a too slow acceleration takes the door: unasked, it
  // leaves the user's course and couples nothing.
  LoadScansOf({{0, 3000, 280}, {700, 50000, 280}}, {{1000, 50000}, {2000, 50000}});
  fs::remove_all(steps);
  scratch.Write("speedsteps.txt", "0 3000 280\n");
  std::string problem;
  std::unique_ptr<CRotorSpeedProfile> course = ProposedLowSpeedCourse(
      RampTimeOffset(3000.0f, 280.0f, ScanDataSet.ScanHeaders[1]), 3000.0f, 280.0f, problem);
  ASSERT_TRUE(course) << problem;
  EXPECT_FALSE(CoupleProposedCourse(std::move(course)));
  EXPECT_EQ(ReadWholeFile(steps), "0 3000 280\n");
  EXPECT_FALSE(ScanDataSet.DataSpeedProfile);
  EXPECT_EQ(LogLinesWith("the proposed rotor speed profile was not loaded: " + steps +
                         " holds a rotor speed profile the program did not write")
                .size(),
            1u);
}

// How a source file that writes a speed-steps file treats a course of the
// user's where it writes.
enum class CourseWriterRoad {
  TheDoor,         // WriteMadeCourse itself: the one SaveSpeedSteps of a course
                   // the program made for loaded scans
  ThroughTheDoor,  // it writes a course made for loaded scans through the door
  TheProfile,      // the profile's own writers (the repaired copy goes under
                   // its file's name with "_fixed")
  APlan,           // an equilibrium plan's course, under names of its own or
                   // where the user named it in a save dialog
  AMethod,         // an instrument method converted where the user named the
                   // file, or beside the method written there
};

struct CourseWriter {
  const char* file;
  CourseWriterRoad road;
};

const CourseWriter kCourseWriters[] = {
    {"src/data/SpeedStepsForData.cpp", CourseWriterRoad::TheDoor},
    {"src/data/DerivedDataSets.cpp", CourseWriterRoad::ThroughTheDoor},  // rotor stretch
    {"src/data/CRotorSpeedProfile.cpp", CourseWriterRoad::TheProfile},
    {"src/equilibrium/ApproachToEqSimFiles.cpp", CourseWriterRoad::APlan},
    {"src/equilibrium/TimeToEqParameters.cpp", CourseWriterRoad::APlan},
    {"src/app/eqplanning/SpeedProfileTool.cpp", CourseWriterRoad::APlan},
    {"src/app/eqplanning/MinimumTimeToEq.cpp", CourseWriterRoad::APlan},
    {"src/data/SpeedSeries.cpp", CourseWriterRoad::AMethod},
    {"src/data/EquMethodRows.cpp", CourseWriterRoad::AMethod},
};

TEST(SpeedCourseWriters, EveryWriterOfASpeedStepsFileIsARow) {
  const std::vector<std::string> writes = {"SaveSpeedSteps(", "RescaleSpeeds(",
                                           "ConvertEquToSpeedSteps(", "WriteSpeedSteps(",
                                           "WriteMadeCourse("};
  std::vector<std::string> writers;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(SourceRoot() / "src")) {
    const std::string ext = entry.path().extension().string();
    if (ext != ".cpp") continue;
    std::ifstream in(entry.path());
    bool found = false;
    for (std::string line; !found && std::getline(in, line);) {
      const std::size_t code = line.find_first_not_of(' ');
      if (code != std::string::npos && line.compare(code, 2, "//") == 0) continue;
      for (const std::string& w : writes) found = found || line.find(w) != std::string::npos;
    }
    if (found)
      writers.push_back(std::filesystem::relative(entry.path(), SourceRoot()).generic_string());
  }
  const auto count = [](const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
      ++n;
    return n;
  };
  for (const std::string& file : writers) {
    const CourseWriter* row = nullptr;
    for (const CourseWriter& w : kCourseWriters)
      if (file == w.file) row = &w;
    if (row == nullptr) {
      ADD_FAILURE() << file << " writes a speed-steps file and has no row";
      continue;
    }
    const std::string text = ReadWholeFile((SourceRoot() / file).string());
    if (row->road == CourseWriterRoad::TheDoor) {
      EXPECT_EQ(count(text, "SaveSpeedSteps("), 1) << file << ": only the door writes";
      EXPECT_NE(text.find("UsersCourseStandsAt(path)"), std::string::npos) << file;
    }
    if (row->road == CourseWriterRoad::ThroughTheDoor) {
      EXPECT_EQ(count(text, "SaveSpeedSteps("), 0) << file;
      EXPECT_GT(count(text, "WriteMadeCourse("), 0) << file;
    }
  }
  for (const CourseWriter& w : kCourseWriters)
    EXPECT_NE(std::find(writers.begin(), writers.end(), w.file), writers.end())
        << w.file << " writes no speed-steps file any more";
}

}  // namespace
