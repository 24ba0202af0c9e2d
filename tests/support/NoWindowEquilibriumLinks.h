#pragma once
// Stand-ins for the links of the equilibrium tools to the window, for code
// of the equilibrium layer (and above) run without it: by the tests of
// that layer and by the benchmarks.

#include "equilibrium/SpeedCourseOptimizer.h"

namespace testsupport {

inline void InstallNoWindowEquilibriumLinks() {
  // No plot of the best course's approach to equilibrium while a speed
  // course is planned.
  SpeedPlanningLinks.ShowProgressPlot = [](platform::WindowHandle) {};
}

}  // namespace testsupport
