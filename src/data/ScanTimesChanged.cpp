#include "data/ScanTimesChanged.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "state/ProgramFlags.h"
#include "data/ScanDataSet.h"
#include "data/SpeedStepsForData.h"
#include "ui/OkBox.h"
#include "ui/Sounds.h"

std::string CourseUncoupledText(const std::string& problem) {
  return "the rotor speed course no longer agrees with the loaded scans: " + problem +
         "; it is no longer used (to use a course again, describe the run's course in "
         "speedsteps.txt beside the scans and load them again)";
}

namespace {

// The coupled course held against the scans as they now are.
bool CourseStillAgrees(platform::WindowHandle window) {
  auto& d = ScanDataSet;
  if (!d.DataSpeedProfile) return true;
  const std::string problem = SpeedCourseProblem(*d.DataSpeedProfile, "");
  if (problem.empty()) return true;
  d.DataSpeedProfile.reset();
  d.UsingSpeedSteps = false;
  d.SpeedCourseRefused = problem;
  PlayErrorSound();
  // What the edit did beside what the user asked: shown also when the edit
  // runs inside a fit's evaluation (the numerics form).
  ShowExplanation(window, CourseUncoupledText(problem), "SPEED COURSE", platform::BoxIcon::Warning);
  return false;
}

}  // namespace

bool CheckScanRecords(platform::WindowHandle window) {
  auto& d = ScanDataSet;
  std::vector<std::string> found = SpeedsTheOmega2tContradicts();
  // Each said once while it stands: the load, its course and a later edit
  // each pass here.
  std::string unsaid;
  for (const std::string& fault : found)
    if (std::find(d.ScanRecordFaults.begin(), d.ScanRecordFaults.end(), fault) ==
        d.ScanRecordFaults.end())
      unsaid += (unsaid.empty() ? "" : ";\n") + fault;
  const bool sound = found.empty();
  d.ScanRecordFaults = std::move(found);
  // A batch run says them in its report, from the record.
  if (!unsaid.empty() && !BatchMode)
    ShowExplanation(window,
                    "the scans' own records contradict each other: " + unsaid +
                        ".\nThe analysis takes the scans as recorded: mend the headers named, "
                        "or leave those scans out",
                    "SCAN RECORD", platform::BoxIcon::Warning);
  return sound;
}

bool ScanTimesChanged(platform::WindowHandle window) {
  const bool agrees = CourseStillAgrees(window);
  CheckScanRecords(window);
  return agrees;
}
