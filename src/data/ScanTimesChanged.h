#pragma once
// The door every edit of the loaded scans' times, w^2t or speeds passes
// once it has changed them (a constant time added, times taken from w^2t
// or given back, a time-stamp correction, times restored from the files,
// scans added beside a course, generated scans in place of the loaded
// ones): the rotor speed course coupled to the scans was checked against
// them as they were, and every simulation follows it. User-interface
// thread only.

#include <string>

#include "platform/Platform.h"

// Checks the coupled course against the scans as they now are
// (SpeedCourseProblem); where they no longer agree the course is uncoupled,
// its words kept in ScanDataSet.SpeedCourseRefused, and a box says so and
// how to couple one that agrees. True when the course still agrees or none
// is coupled.
bool ScanTimesChanged(platform::WindowHandle window);

// The scans' own records (time, w^2t, header speed) held against each other
// and the course coupled (SpeedsTheOmega2tContradicts): called wherever the
// scans are loaded or added, their times change or a course is coupled.
// What it finds is kept in ScanDataSet.ScanRecordFaults; what was not said
// before is said, in the window in a box, in a batch run by its report
// (ScanWarning). True when no scan's record contradicts the others.
bool CheckScanRecords(platform::WindowHandle window);

// The words of that box for the check's refusal.
std::string CourseUncoupledText(const std::string& problem);
