// A rotor speed course coupled to the loaded scans is checked again after
// every command that changes their times, w^2t or speeds: one that makes
// the scans contradict it uncouples it with a box, one that keeps them in
// agreement keeps it. Every source file that writes a scan header's time,
// w^2t or speed is a row of a table saying how it reaches the check.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <cctype>
#include <string>
#include <vector>

#include "data/CRotorSpeedProfile.h"
#include "data/DataSetServices.h"
#include "data/DerivedDataSets.h"
#include "data/LoadData.h"
#include "data/LoadTestSupport.h"
#include "data/RawDataEdits.h"
#include "data/ScanFileTimes.h"
#include "data/SpeedStepsForData.h"
#include "models/ScanTimesFromW2t.h"
#include "support/SpeedCourseRun.h"
#include "tools/TimeStampAnalysis.h"

namespace scan_times_changed {

using platform::BoxAnswer;
using speed_course_run::CourseStep;
using speed_course_run::Omega2tOn;

// The course of the run: 3000 rpm from rest, 50000 rpm from 700 s.
const std::vector<CourseStep> kCourse = {{0, 3000, 280}, {700, 50000, 280}};

class ScanTimesChangedTest : public LoadTest {
 protected:
  static RunScanFile ScanAt(int number, double t, float rpm, double w2tFactor = 1.0) {
    RunScanFile s;
    s.name = "0000" + std::to_string(number) + ".RA1";
    s.time = t;
    s.rpm = rpm;
    s.omega2t = Omega2tOn(kCourse, t) * w2tFactor;
    return s;
  }
  // Loads the run with its speedsteps.txt; its scan files were written at
  // fileRate seconds a recorded second.
  void LoadTheRun(double fileRate) {
    scratch.Write("speedsteps.txt", "0 3000 280\n700 50000 280\n");
    const std::vector<RunScanFile> scans = {ScanAt(1, 300, 3000), ScanAt(2, 600, 3000),
                                            ScanAt(3, 1200, 50000), ScanAt(4, 1800, 50000)};
    const FileSelection selection = WriteRun(scratch, scans);
    for (const RunScanFile& s : scans) {
      ScanFileTimes t;
      const double seconds = 1.7e9 + fileRate * (s.time - scans[0].time);
      t.LastWriteTime = t.LastAccessTime = {static_cast<std::int64_t>(seconds), 0};
      t.FileTimesValid = 1;
      ASSERT_TRUE(RestoreFileTimes(scratch.File(s.name), t));
    }
    LoadAllData(nullptr, selection);
    ASSERT_EQ(ScanDataSet.NFILES, 4);
    ASSERT_TRUE(ScanDataSet.DataSpeedProfile);
    ASSERT_TRUE(ScanDataSet.UsingSpeedSteps);
    backend().ClearLog();
  }
  ScratchFolder other;
};

TEST_F(ScanTimesChangedTest, EveryEditOfTheScansChecksTheCourseAgain) {
  struct Case {
    const char* command;
    double fileRate;
    std::function<void()> edit;
    bool agrees;  // the scans still agree with the course after the edit
  };
  const Case cases[] = {
      {"a constant time and its w^2t at the first scan's speed added (550)", 1.0,
       [] { AddConstantTime(100.0, Omega2(3000.0) * 100.0); }, false},
      {"no time added (550)", 1.0, [] { AddConstantTime(0.0, 0.0); }, true},
      {"times taken from w^2t", 1.0, [] { SetScanTimesFromW2t(); }, false},
      {"the recorded times given back", 1.0,
       [] {
         ScanDataSet.TimesFromW2t = true;
         RestoreRecordedScanTimes();
       },
       true},
      {"time stamps corrected by the files' times", 1.01,
       [this] {
         backend().ScriptBoxAnswer(BoxAnswer::Ok);   // the report named
         backend().ScriptBoxAnswer(BoxAnswer::Yes);  // save corrected files and reload?
         ASSERT_TRUE(TimeStampCheckWith(nullptr, 1.001, false));
       },
       false},
      // Each w^2t from the course at the restored time: files that kept the
      // recorded times change nothing; files written at 1.5 s a recorded
      // second put the second 3000 rpm scan in the ramp to 50000 rpm.
      {"times restored from the files' times", 1.0, [] { ASSERT_TRUE(RestoreTimesFromFiles(1)); },
       true},
      {"times restored from files written at 1.5 s a second", 1.5,
       [] { ASSERT_TRUE(RestoreTimesFromFiles(1)); }, false},
      {"the scans shifted for rotor stretch, the field kept (927)", 1.0,
       [this] { ShiftScansForRotorStretch(9.59e-6f, other.File("newscandata"), true, false); },
       true},
      {"a scan added that the course gives its w^2t", 1.0,
       [this] { AddMoreFiles(nullptr, WriteRun(other, {ScanAt(5, 2400, 50000)})); }, true},
      {"a scan added whose w^2t the course does not give", 1.0,
       [this] { AddMoreFiles(nullptr, WriteRun(other, {ScanAt(5, 2400, 50000, 1.02)})); }, false},
      {"a load of the run refused at a damaged scan", 1.0,
       [this] {
         const FileSelection again = {scratch.path().string(), "00001.RA1", "00002.RA1",
                                      "00003.RA1", "00004.RA1"};
         scratch.Write("00003.RA1", "damaged\n");
         LoadAllData(nullptr, again);
       },
       true},
  };
  const bool ramp = ScanDataSet.RampRotorSpeed;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    LoadTheRun(c.fileRate);
    CRotorSpeedProfile course;
    course.CopyFrom(*ScanDataSet.DataSpeedProfile);
    c.edit();
    const std::vector<std::string> boxes = LogLinesWith(
        "[SPEED COURSE] (warning) the rotor speed course no longer agrees with the "
        "loaded scans: ");
    if (c.agrees) {
      EXPECT_TRUE(boxes.empty()) << boxes.front();
      EXPECT_TRUE(ScanDataSet.DataSpeedProfile);
      EXPECT_TRUE(ScanDataSet.UsingSpeedSteps);
      if (ScanDataSet.DataSpeedProfile) {
        EXPECT_EQ(SpeedCourseProblem(*ScanDataSet.DataSpeedProfile, ""), "");
      }
    } else {
      // The check itself refuses the course for the edited scans.
      const std::string problem = SpeedCourseProblem(course, "");
      EXPECT_NE(problem, "");
      EXPECT_EQ(boxes.size(), 1u);
      if (!boxes.empty()) {
        EXPECT_NE(boxes[0].find(problem), std::string::npos) << boxes[0];
      }
      EXPECT_FALSE(ScanDataSet.DataSpeedProfile);
      EXPECT_FALSE(ScanDataSet.UsingSpeedSteps);
      EXPECT_EQ(ScanDataSet.SpeedCourseRefused, problem);
    }
    ScanDataSet.DataSpeedProfile.reset();
    ScanDataSet.UsingSpeedSteps = false;
    ScanDataSet.SpeedCourseRefused.clear();
    ScanDataSet.TimesFromW2t = false;
    ScanDataSet.RampRotorSpeed = ramp;
    std::filesystem::remove_all(other.path());
    std::filesystem::create_directories(other.path());
  }
}

// The scans' own records are judged again wherever their times change or
// scans are added, and what the set holds of them is what the check finds
// on the scans as they now are: a fault the edit made is named, in a box,
// and none is left standing that the edit took away. The added scans beside
// a damaged speedsteps.txt take the road on which no course is coupled or
// checked, so only the addition's own check sees them.
TEST_F(ScanTimesChangedTest, TheScansRecordsAreJudgedAgainAfterEveryEdit) {
  struct Case {
    const char* edit;
    std::function<void()> run;
    bool named;  // a scan's record is contradicted after the edit
  };
  const Case cases[] = {
      {"times restored from the files' times, each w^2t from the course",
       [] { ASSERT_TRUE(RestoreTimesFromFiles(1)); }, false},
      {"no time added (550)", [] { AddConstantTime(0.0, 0.0); }, false},
      {"a scan added whose w^2t its time contradicts, beside a damaged speedsteps.txt",
       [this] {
         other.Write("speedsteps.txt", "0 3000 280\n700 fast 280\n");
         AddMoreFiles(nullptr, WriteRun(other, {ScanAt(5, 2400, 50000, 1.02)}));
       },
       true},
      {"a scan added that agrees, beside a damaged speedsteps.txt",
       [this] {
         other.Write("speedsteps.txt", "0 3000 280\n700 fast 280\n");
         AddMoreFiles(nullptr, WriteRun(other, {ScanAt(5, 2400, 50000)}));
       },
       false},
  };
  const bool ramp = ScanDataSet.RampRotorSpeed;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edit);
    LoadTheRun(1.0);
    ASSERT_TRUE(ScanDataSet.ScanRecordFaults.empty()) << ScanDataSet.ScanRecordFaults.front();
    c.run();
    const std::vector<std::string> found = SpeedsTheOmega2tContradicts();
    EXPECT_EQ(ScanDataSet.ScanRecordFaults, found);
    EXPECT_EQ(found.empty(), !c.named) << testing::PrintToString(found);
    EXPECT_EQ(LogLinesWith("[SCAN RECORD]").size(), c.named ? 1u : 0u)
        << testing::PrintToString(backend().Log());
    ScanDataSet.DataSpeedProfile.reset();
    ScanDataSet.UsingSpeedSteps = false;
    ScanDataSet.SpeedCourseRefused.clear();
    ScanDataSet.RampRotorSpeed = ramp;
    std::filesystem::remove_all(other.path());
    std::filesystem::create_directories(other.path());
  }
}

// How a source file that writes a scan header's time, w^2t or speed reaches
// the course check.
enum Road {
  TheDoor,       // it edits the loaded scans and calls ScanTimesChanged
  ALoad,         // it reads scans for a load, whose coupling checks the course
  NotTheLoaded,  // the headers it writes are not the loaded scans' (a copy
                 // to be written, an image, a solver's or a tool's own)
};

struct Writer {
  const char* file;
  Road road;
};

const Writer kWriters[] = {
    {"src/data/RawDataEdits.cpp", TheDoor},          // add constant time and w^2t
    {"src/data/DataSetServices.cpp", TheDoor},       // the recorded times given back
    {"src/models/ScanTimesFromW2t.cpp", TheDoor},    // times from w^2t
    {"src/models/LammNumericsDialog.cpp", TheDoor},  // the numerics form's time choice
    {"src/tools/TimeStampAnalysis.cpp", TheDoor},    // time stamps corrected, times restored
    {"src/data/SyntheticData.cpp", TheDoor},         // generated scans in place of the loaded
    {"src/data/ScanFileReader.cpp", ALoad},
    {"src/data/LoadSteps.cpp", ALoad},
    {"src/data/DerivedDataSets.cpp", NotTheLoaded},    // the headers shifted scans are written with
    {"src/data/SpeedStepsForData.cpp", NotTheLoaded},  // a copy of the earliest header
    {"src/data/DataFingerprint.cpp", NotTheLoaded},
    {"src/data/InitialData.cpp", NotTheLoaded},  // the initial data's header
    {"src/equilibrium/ApproachToEqSim.cpp", NotTheLoaded},
    {"src/lamm/LammSpeedSchedule.cpp", NotTheLoaded},  // the approach simulation's scans
    {"src/lamm/ConcDependentPropagation.cpp", NotTheLoaded},
    {"src/lamm/FixedGridPropagation.cpp", NotTheLoaded},
    {"src/engines/GlobalLammSolver.cpp", NotTheLoaded},
    {"src/engines/EngineRunReads.h", NotTheLoaded},
    {"src/distributions/ContiKernel.cpp", NotTheLoaded},
    {"src/app/calculators/TimeDependentFit.cpp", NotTheLoaded},
};

// Whether a line assigns to a field named time, recorded time, w^2t or
// speed (".Time = ", ".Omega2t *= " ...; no comparison).
bool WritesAHeadersTimeOrSpeed(const std::string& line) {
  for (const char* field : {".Time", ".RecordedTime", ".Omega2t", ".Rpm"}) {
    const std::size_t length = std::string(field).size();
    for (std::size_t at = line.find(field); at != std::string::npos;
         at = line.find(field, at + length)) {
      std::size_t k = at + length;
      if (k < line.size() &&
          (std::isalnum(static_cast<unsigned char>(line[k])) != 0 || line[k] == '_'))
        continue;
      while (k < line.size() && line[k] == ' ') ++k;
      if (k < line.size() && std::string("+-*/").find(line[k]) != std::string::npos) ++k;
      if (k + 1 < line.size() && line[k] == '=' && line[k + 1] != '=') return true;
    }
  }
  return false;
}

TEST(ScanTimesChangedRoads, EveryWriterOfAHeadersTimeOrSpeedIsARow) {
  std::vector<std::string> writers;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(SourceRoot() / "src")) {
    const std::string ext = entry.path().extension().string();
    if (ext != ".cpp" && ext != ".h") continue;
    std::ifstream in(entry.path());
    std::string line;
    bool writes = false;
    while (!writes && std::getline(in, line)) {
      const std::size_t code = line.find_first_not_of(' ');
      if (code != std::string::npos && line.compare(code, 2, "//") == 0) continue;
      writes = WritesAHeadersTimeOrSpeed(line);
    }
    if (writes)
      writers.push_back(std::filesystem::relative(entry.path(), SourceRoot()).generic_string());
  }
  for (const std::string& file : writers) {
    const Writer* row = nullptr;
    for (const Writer& w : kWriters)
      if (file == w.file) row = &w;
    if (row == nullptr) {
      ADD_FAILURE() << file << " writes a scan header's time, w^2t or speed and has no row";
      continue;
    }
    const std::string text = ReadWholeFile((SourceRoot() / file).string());
    if (row->road == TheDoor) {
      EXPECT_NE(text.find("ScanTimesChanged("), std::string::npos) << file;
    }
  }
  for (const Writer& w : kWriters) {
    EXPECT_NE(std::find(writers.begin(), writers.end(), w.file), writers.end())
        << w.file << " writes no header's time, w^2t or speed any more";
  }
}

}  // namespace scan_times_changed
