#pragma once
// Reads of the shared Lamm arrays and run state that the engines make at
// every step, and the sector geometry their loading signal is scaled by.

#include <algorithm>
#include <cmath>
#include <limits>

#include "data/ScanDataSet.h"
#include "lamm/StepPlan.h"
#include "models/GlobalLammState.h"
#include "numerics/ConstantShorthands.h"

inline int GridSize() {
  return GlobalLammArrays.LammAllocatedSize;
}
inline double* Profile() {
  return GlobalLammArrays.LammConcentration;
}
// The rotor is still accelerating in a run that models its ramp.
inline bool Ramping() {
  return ScanDataSet.RampRotorSpeed && GlobalLammRun.Accelerating;
}

// While the rotor accelerates, a step is at most AccelMaxStep long and one
// ends on the ramp's end. Planned steps meet both by ending on the times of
// a lattice that no parameter of the species moves: every AccelMaxStep
// seconds from the start of the rotation, and the ramp's end. Such a time
// only inserts a time into the plan, as a scan time does. Infinity when the
// rotor is not accelerating.
inline double NextRampTime(double t) {
  const GlobalLammRunStateRecord& run = GlobalLammRun;
  if (!Ramping() || !(t < run.AccelDuration)) return std::numeric_limits<double>::infinity();
  const double step = run.AccelMaxStep > 0.0 ? run.AccelMaxStep : run.AccelDuration;
  return std::min((std::floor(t / step) + 1.0) * step, run.AccelDuration);
}

// A species whose steps are planned on the run's grid: the run's speed (an
// accelerating rotor's final one: the plan is then as short as the fastest
// part of the run needs), the grid's ends and its interval at the
// meniscus, "max dc/c" and the longest step.
inline StepPlanSpecies PlannedOnRunGrid(double s, double D) {
  const GlobalLammRunStateRecord& run = GlobalLammRun;
  const double* r = GlobalLammArrays.LammRadius;
  StepPlanSpecies species;
  species.S = s;
  species.D = D;
  species.Rpm = Ramping() ? std::max(run.RunRpm, run.FinalRpm) : run.RunRpm;
  species.Meniscus = r[1];
  species.Bottom = r[GridSize()];
  species.Spacing = r[2] - r[1];
  species.MaxChange = run.MaxRelativeChange;
  species.LongestStep = run.MaxTimeStep;
  return species;
}

// Shortest time step (s) an engine takes; shorter ones count as trouble.
inline constexpr double kShortestStep = 1e-15;

// 1.2 cm path length times a 2-degree sector (pi/90).
inline constexpr double kSectorFactor = 1.2 * 0.03490658503988659;
static_assert(kSectorFactor == 1.2 * 2.0 * kPi / 180.0);
