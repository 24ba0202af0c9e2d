/*
 * Passes the user's numerics, together with fixed constants, to a Lamm solver before it simulates.
 * The values come from global records at the moment of the call, so a later change to them needs
 * another call. The lower bound for a fitted bottom is worked out separately and set on the
 * solver.
 */
#include "models/LammSolverSetup.h"

#include "data/ScanDataSet.h"
#include "lamm/CLammIdeal.h"
#include "state/FitControl.h"
#include "state/GridCountBound.h"
#include "state/LammSolverSettings.h"
#include "state/ModelParameters.h"
#include "state/ParameterVector.h"

namespace {

// Settings of the solver that have no entry in the Lamm numerics dialog.
constexpr double kSteadyStateRate = 1e-6;  // relative change per step taken as equilibrium
constexpr double kStepControl = 1.0, kStepControlLow = 0.1, kStepControlHigh = 0.3;
constexpr float kFixedGridTolerance = 1e-4f;
constexpr double kStepRelaxation = 1.0, kStepChangeFactor = 2.0;

}  // namespace

void ApplyLammSolverSettings(CLammIdeal& solver, float frictionalRatio) {
  const LammSolverSettingsRecord& l = LammSolverSettings;
  // TimesFromW2t overrides the ramp flag, so both being set still gives no simulated acceleration.
  const bool ramp = ScanDataSet.RampRotorSpeed && !ScanDataSet.TimesFromW2t;
  // The arguments are matched by position alone, and C++ converts numbers and flags into one
  // another, so two swapped ones may still compile.
  solver.SetNumerics(l.MinGridSize, l.MaxGridSize, l.PointsPerSigma, 0, l.BackDiffusionLevel,
                     l.BackDiffusionShutOff, l.OptimizeGridSpacing, l.AutoGridSize, frictionalRatio,
                     ramp, l.FixedTimeStep, 0, kSteadyStateRate, l.AutoSGridValue, l.AutoSGrid,
                     l.SimulatePastLastScan, l.AutomaticAlgorithm, kStepControl, kStepControlLow,
                     kStepControlHigh, l.MaxChangePerStep, l.DefaultLammGridSize, 0, l.MovingFrame,
                     l.FixedGrid, kFixedGridTolerance, l.TruncationThreshold, l.DynamicTruncation,
                     kStepRelaxation, kStepChangeFactor, l.SwitchThreshold,
                     l.SwitchThresholdOptimized);
  solver.LeastFittedBottom = LeastFittedBottom();
  solver.StepRefinement = l.StepRefinement;
  solver.GridSizeSource = GridCountSources.LammGrid;
}

double LeastFittedBottom() {
  // Either flag alone makes the bottom count as fitted.
  if (!ModelParameters.BottomFitted && !ParameterFitted[BottomSlot]) return 0.0;
  // Without a lower limit the bottom may come down to the data.
  const float least = FitControl.MINBOTTOM;
  // A limit of 7.1 returns 7.1; a limit of 0 or below counts as none and returns FitRightLim.
  return least > 0.0f ? least : ScanDataSet.FitRightLim;
}
