#include "data/ScanTimesChanged.h"

#include <string>

#include "data/ScanDataSet.h"
#include "data/SpeedStepsForData.h"
#include "ui/OkBox.h"
#include "ui/Sounds.h"

std::string CourseUncoupledText(const std::string& problem) {
  return "the rotor speed course no longer agrees with the loaded scans: " + problem +
         "; it is no longer used (to use a course again, describe the run's course in "
         "speedsteps.txt beside the scans and load them again)";
}

bool ScanTimesChanged(platform::WindowHandle window) {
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
