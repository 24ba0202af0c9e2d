// What stands under the name speedsteps.txt beside the scans, as the
// window's plain load (command 200) takes it: nothing there couples no
// course and says nothing; a course file that reads is coupled; anything
// there that cannot be read (no permission, a link that leads nowhere or
// to itself, a FIFO, a folder) couples nothing and a box names the file
// and the system's reason, at one speed and at changing speeds alike.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/LoadCommandsFixture.h"
#include "data/ScanDataSet.h"
#include "support/SpeedCourseRun.h"

namespace {

namespace fs = std::filesystem;
using speed_course_run::Start;

struct CourseNameRow {
  const char* name;
  const char* why;  // the box's reason; nullptr: no box
  bool coupled;
  bool cannotAsRoot = false;  // root reads it all the same
};

class CourseFileAtTheLoad : public WindowLoadTest,
                            public testing::WithParamInterface<CourseNameRow> {
 protected:
  // Puts what the row names under steps.
  void Make(const std::string& row, const fs::path& steps, bool threeSpeeds) const {
    const std::string course = threeSpeeds ? "0 10000 280\n85555 14000 280\n131844 20000 280\n"
                                           : "0 10000 280\n200000 10000 280\n";
    if (row == "Course" || row == "NoPermission") std::ofstream(steps) << course;
    if (row == "NoPermission") fs::permissions(steps, fs::perms::none);
    if (row == "DanglingLink") fs::create_symlink(data.path() / "nowhere.txt", steps);
    if (row == "SelfLink") fs::create_symlink(steps, steps);
    if (row == "Fifo") ::mkfifo(steps.c_str(), 0600);
    if (row == "Folder") fs::create_directory(steps);
  }

  ScratchFolder data;
};

TEST_P(CourseFileAtTheLoad, OnlyNothingThereIsNoCourse) {
  const CourseNameRow& row = GetParam();
  if (row.cannotAsRoot && ::geteuid() == 0) GTEST_SKIP() << "root reads a file of mode 000";
  for (const bool threeSpeeds : {false, true}) {
    SCOPED_TRACE(threeSpeeds ? "three speeds" : "one speed");
    const fs::path folder = data.path() / (threeSpeeds ? "three" : "one");
    const std::vector<std::string> paths =
        speed_course_run::WriteSpeedCourseRun(folder, threeSpeeds, Start::FromRest);
    const fs::path steps = folder / "speedsteps.txt";
    Make(row.name, steps, threeSpeeds);
    backend().ClearLog();
    backend().ScriptFileDialog(paths);
    window.OnCommand(200);
    ASSERT_EQ(ScanDataSet.NFILES, static_cast<int>(paths.size()));
    EXPECT_EQ(ScanDataSet.DataSpeedProfile != nullptr, row.coupled);
    const std::vector<std::string> boxes = LogLinesWith("could not open " + steps.string());
    if (row.why == nullptr) {
      EXPECT_TRUE(boxes.empty()) << boxes.front();
      continue;
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(steps.string() + " (" + row.why), std::string::npos) << boxes[0];
    EXPECT_FALSE(ScanDataSet.UsingSpeedSteps);
    EXPECT_FALSE(fs::exists(data.path() / "nowhere.txt"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    States, CourseFileAtTheLoad,
    testing::Values(CourseNameRow{"Absent", nullptr, false}, CourseNameRow{"Course", nullptr, true},
                    CourseNameRow{"NoPermission", "Permission denied", false, true},
                    CourseNameRow{"DanglingLink", "a symbolic link (to ", false},
                    CourseNameRow{"SelfLink", "Too many levels of symbolic links", false},
                    CourseNameRow{"Fifo", "a FIFO (named pipe), not a regular file", false},
                    CourseNameRow{"Folder", "a folder, not a regular file", false}),
    [](const testing::TestParamInfo<CourseNameRow>& row) { return std::string(row.param.name); });

}  // namespace
