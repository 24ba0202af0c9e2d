// The w^2t of scans at one speed without a course is held to the growth
// the headers' speed gives within a thousandth and twice the speed offset
// the scans themselves measure: a rotor a little below its set speed draws
// no word, a scan whose time is off by more than that offset allows is
// named.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LoadTestSupport.h"
#include "data/SpeedStepsForData.h"
#include "support/SpeedCourseRun.h"

namespace {

using OneSpeedOmega2tTolerance = LoadTest;

// A rotor at rest for 477 s, then at 49,800 rpm under a header speed of
// 50,000 (an offset of 0.4 %, which the scans measure: 0.8 % of w^2t, which
// twice the offset admits), scanned every 500 s; the third scan's recorded
// time moved late by the row's seconds. Beyond the offset a growth over
// 500 s is then held to some 1.5 s (1 s of speed and a thousandth); ten
// times the offset would admit 17 s more.
TEST_F(OneSpeedOmega2tTolerance, AScanLateByMoreThanTwiceTheMeasuredOffsetIsNamed) {
  const std::vector<speed_course_run::CourseStep> course = {{0, 0, 280}, {477, 49800, 280}};
  const std::vector<double> times = {3500, 4000, 4500, 5000, 5500, 9000};
  struct Row {
    double late;  // s
    bool named;
  };
  for (const Row row : {Row{15.0, true}, Row{1.0, false}}) {
    SCOPED_TRACE(row.late);
    ScratchFolder folder;
    std::vector<RunScanFile> scans = NumberedScans(times);
    for (std::size_t k = 0; k < scans.size(); ++k)
      scans[k].omega2t = speed_course_run::Omega2tOn(course, times[k]);
    scans[2].time += row.late;
    ASSERT_TRUE(LoadAllData(nullptr, WriteRun(folder, scans)));
    ASSERT_FALSE(ScanDataSet.UsingSpeedSteps);
    const std::vector<std::string> found = SpeedsTheOmega2tContradicts();
    ASSERT_EQ(found.size(), row.named ? 1u : 0u) << (found.empty() ? "" : found.front());
    if (row.named) {
      EXPECT_EQ(found[0].find("the scan file 00003.RA1"), 0u) << found[0];
    }
  }
}

}  // namespace
