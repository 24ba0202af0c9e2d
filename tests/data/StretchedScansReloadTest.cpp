// Scans shifted for rotor stretch and reloaded, as "reload stretched data?"
// does: each reloaded header's time, speed and w^2t tell one rotor course,
// the course the run had with its speeds as written, so that no check of the
// speed course refuses them. Scans at one speed late in a run and scans at
// two speeds with their speedsteps.txt, each shifted with the field kept
// and without, at speeds where the stretch raises the field by a third of a
// percent; and the reload within the multi-speed load, which couples no
// course of its own.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "LoadTestSupport.h"
#include "data/CRotorSpeedProfile.h"
#include "data/DerivedDataSets.h"
#include "data/ListFiles.h"
#include "data/LoadData.h"
#include "data/LoadMessages.h"
#include "data/SpeedStepsForData.h"
#include "support/SpeedCourseRun.h"

namespace {

namespace fs = std::filesystem;
using speed_course_run::CourseStep;

struct ShiftRow {
  const char* name;
  bool twoSpeeds;  // with the run's speedsteps.txt beside the scans
  bool maintainField;
  bool multiSpeedLoad = false;  // reloaded within the multi-speed load
};

class StretchedScansReload : public LoadTest, public testing::WithParamInterface<ShiftRow> {};

TEST_P(StretchedScansReload, EveryScanReloadsWithTheOmega2tOfItsWrittenSpeed) {
  const ShiftRow& row = GetParam();
  // One speed: scans late in the run, where a w^2t kept beside a raised
  // speed moves the start the header tells by a minute and more.
  const std::vector<CourseStep> course =
      row.twoSpeeds ? std::vector<CourseStep>{{0, 40000, 280}, {3000, 50000, 280}}
                    : std::vector<CourseStep>{{0, 50000, 280}};
  const std::vector<std::pair<double, float>> recorded =
      row.twoSpeeds ? std::vector<std::pair<double, float>>{{1000, 40000.0f},
                                                            {2000, 40000.0f},
                                                            {4000, 50000.0f},
                                                            {6000, 50000.0f}}
                    : std::vector<std::pair<double, float>>{
                          {20000, 50000.0f}, {25000, 50000.0f}, {30000, 50000.0f}};
  std::vector<RunScanFile> scans;
  for (const auto& [time, rpm] : recorded) {
    RunScanFile s;
    s.name = FormatText("%05zu.RA1", scans.size() + 1);
    s.time = time;
    s.rpm = rpm;
    s.omega2t = speed_course_run::Omega2tOn(course, time);
    scans.push_back(s);
  }
  if (row.twoSpeeds) scratch.Write("speedsteps.txt", "0 40000 280\n3000 50000 280\n");
  LoadAllData(nullptr, WriteRun(scratch, scans));
  auto& d = ScanDataSet;
  const int n = static_cast<int>(scans.size());
  ASSERT_EQ(d.NFILES, n);
  ASSERT_EQ(d.UsingSpeedSteps, row.twoSpeeds) << d.SpeedCourseRefused;
  std::vector<ScanHeader> before;
  for (int i = 1; i <= n; ++i) before.push_back(d.ScanHeaders[i]);

  const fs::path out = scratch.path() / "unstretch";
  fs::create_directories(out);
  ASSERT_TRUE(
      ShiftScansForRotorStretch(8.62e-6f, (out / "newscandata").string(), row.maintainField, true))
      << testing::PrintToString(backend().Log());
  BuildFileNameList(0);
  SetListFolder(out.string());
  // The multi-speed load reloads the shifted scans without coupling a
  // course of its own: the course of the unshifted scans must not stay.
  LoadOptions.MultiSpeedAutoload = row.multiSpeedLoad;
  ReloadFromList(nullptr);
  LoadOptions.MultiSpeedAutoload = false;
  ASSERT_EQ(d.NFILES, n);
  EXPECT_EQ(d.SpeedCourseRefused, "");
  EXPECT_TRUE(LogLinesWith("box").empty()) << testing::PrintToString(backend().Log());
  // With the field kept the rescaled course lies beside the shifted scans
  // and is coupled to them; without, nothing is beside them.
  EXPECT_EQ(d.UsingSpeedSteps, row.twoSpeeds && row.maintainField);
  if (d.UsingSpeedSteps) {
    EXPECT_EQ(fs::path(d.DataSpeedProfile->FileName()), out / "speedsteps.txt");
    EXPECT_EQ(SpeedCourseProblem(*d.DataSpeedProfile, ""), "");
  }

  // The run's course with each step at the speed its scans are written
  // with: it must give every reloaded scan its w^2t.
  std::map<float, float> writtenSpeed;
  for (int i = 1; i <= n; ++i) {
    const ScanHeader& h = d.ScanHeaders[i];
    const ScanHeader& was = before[static_cast<std::size_t>(i - 1)];
    ASSERT_EQ(h.RecordedTime, was.RecordedTime);
    if (row.maintainField) {
      EXPECT_GT(h.Rpm, was.Rpm) << i;
    } else {
      EXPECT_EQ(h.Rpm, was.Rpm) << i;
      EXPECT_NEAR(h.Omega2t, was.Omega2t, 1e-5 * was.Omega2t) << i;
    }
    writtenSpeed[was.Rpm] = h.Rpm;
  }
  const int steps = static_cast<int>(course.size());
  OneBasedArray<float> starts(1, steps), rpms(1, steps), rates(1, steps);
  for (int k = 1; k <= steps; ++k) {
    const CourseStep& step = course[static_cast<std::size_t>(k - 1)];
    starts[k] = static_cast<float>(step.start);
    rpms[k] = writtenSpeed.at(static_cast<float>(step.rpm));
    rates[k] = static_cast<float>(step.rate);
  }
  CRotorSpeedProfile written;
  written.SetSteps(steps, starts.data(), rpms.data(), rates.data());
  EXPECT_EQ(SpeedCourseProblem(written, "the course of the written speeds"), "");
  // Nor does the earliest scan ask for a phase before the run, which a
  // batch run at one speed refuses.
  EXPECT_FALSE(RampTooSlowForARunFromRest(d.ScanHeaders[d.ScanTimeOrder[1]].RampAcceleration))
      << d.ScanHeaders[d.ScanTimeOrder[1]].RampAcceleration;
}

INSTANTIATE_TEST_SUITE_P(
    Shifts, StretchedScansReload,
    testing::Values(ShiftRow{"OneSpeedFieldKept", false, true},
                    ShiftRow{"OneSpeedAsRecorded", false, false},
                    ShiftRow{"TwoSpeedsWithCourseFieldKept", true, true},
                    ShiftRow{"TwoSpeedsWithCourseAsRecorded", true, false},
                    ShiftRow{"TwoSpeedsWithCourseFieldKeptInTheMultiSpeedLoad", true, true, true}),
    [](const testing::TestParamInfo<ShiftRow>& shift) { return std::string(shift.param.name); });

}  // namespace
