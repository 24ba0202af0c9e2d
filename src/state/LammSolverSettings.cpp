/*
 * Holds the program-wide solver settings, raises grid values that are too small, and undoes most
 * of what a run changes. A hold copies the record on construction and writes it back on
 * destruction; in between, UserLammSolverSettings reads the outermost copy.
 */
#include "state/LammSolverSettings.h"

#include <cmath>

LammSolverSettingsRecord LammSolverSettings;

namespace {

bool RaiseTo(int& value, int minimum) {
  if (value >= minimum) return false;
  value = minimum;
  return true;
}

}  // namespace

bool EnforceLammGridMinimums(LammSolverSettingsRecord& settings) {
  bool changed = RaiseTo(settings.DefaultLammGridSize, MinimumLammGridSize);
  // The call stands left of the || so that it runs even when changed is already true.
  changed = RaiseTo(settings.LammGridSize, MinimumLammGridSize) || changed;
  changed = RaiseTo(settings.MinGridSize, MinimumLammGridSize) || changed;
  changed = RaiseTo(settings.MaxGridSize, settings.MinGridSize) || changed;
  float& pps = settings.PointsPerSigma;
  // Tested first, because NaN compares false with the minimum and would pass unchanged.
  if (!std::isfinite(pps)) {
    pps = LammSolverSettingsRecord{}.PointsPerSigma;
    changed = true;
  } else if (pps < MinimumPointsPerSigma) {
    pps = MinimumPointsPerSigma;
    changed = true;
  }
  return changed;
}

namespace {

const LammSolverSettingsRecord* userSettingsHeld = nullptr;

}  // namespace

UserSolverSettingsHold::UserSolverSettingsHold()
    : saved_(LammSolverSettings), outermost_(userSettingsHeld == nullptr) {
  if (outermost_) userSettingsHeld = &saved_;
}

UserSolverSettingsHold::~UserSolverSettingsHold() {
  if (outermost_) userSettingsHeld = nullptr;
  // Copied before the restore overwrites the values that must survive the run.
  const LammSolverSettingsRecord run = LammSolverSettings;
  LammSolverSettings = saved_;
  LammSolverSettings.LammGridSize = run.LammGridSize;
  LammSolverSettings.LammRunning = run.LammRunning;
  LammSolverSettings.InitialDataIsFirstScan = run.InitialDataIsFirstScan;
}

const LammSolverSettingsRecord& UserLammSolverSettings() {
  return userSettingsHeld != nullptr ? *userSettingsHeld : LammSolverSettings;
}
