// "Minimize Time to Equilibrium": plans a sedimentation-equilibrium run from
// the species, column and solvent of the planner's dialog.

#include <cmath>
#include <cstdio>

#include "app/eqplanning/PlanSpecies.h"
#include "app/eqplanning/EqPlanningCommands.h"
#include "app/eqplanning/TimeToEqDialog.h"
#include "app/models/ModelCommands.h"
#include "state/ModelSelection.h"
#include "state/ProgramPaths.h"
#include "app/support/WindowHelpers.h"
#include "app/support/TXLAWindow.h"
#include "data/LoadMessages.h"
#include "data/SpeedSeries.h"
#include "data/ScanDataSet.h"
#include "equilibrium/ApproachToEqSim.h"
#include "equilibrium/SpeedCourseOptimizer.h"
#include "equilibrium/TimeToEqParameters.h"
#include "state/ComputationAbort.h"
#include "state/FitControl.h"
#include "ui/Boxes.h"

namespace {

// Plans a run by simulating the approach to equilibrium at constant speed and then searching for a
// speed course that gets there sooner. The command fills TimeToEqParameters through the dialog,
// SetMaxSimTime bounds the simulated time, and CalculateMinimumTimeToEq does the runs, files and
// plots. That shared record carries the settings, both simulations and the best parameters between
// the steps, so the order matters: the constant-speed time must be known before candidate courses
// are evaluated. Simulations report seconds, while the stored result times are hours.
const char* const kNote =
    "Please Note:  This estimate is only a guide for the order of magnitude it's really going to "
    "take. It does not take into account chemical reactions.\nOne needs to experimentally verify "
    "attainment of equilibrium by sequential scans, if possible in 3 to 6 h intervals. (See the "
    "tool for testing attainment of equilibrium in the Loading Options menu.)";

// Both flags are reset together, since either one left set could stop the next computation as
// well.
void ClearAbortFlags() {
  FitControl.FitAbort = false;
  ComputationAbort = false;
}

// One optimisation from the plain course: first to the rpm, then on the
// grid of 100 rpm.
void OptimizeOnce(TXLAWindow& window) {
  TimeToEqParametersRecord& p = TimeToEqParameters;
  for (int i = 1; i <= p.ParameterCount; ++i) p.SpeedCourseParameters[i] = 1.0f;
  // Without the exponential form the search starts with the first parameter at 1.5 and the rest at
  // 1, not from the all-ones course that the repeats use as their baseline.
  if (!p.ExponentialParameterization) p.SpeedCourseParameters[1] = 1.5f;
  // The start is evaluated and shown before the search, so BestObjective and OptimizedTime belong
  // to this attempt and not to an earlier one.
  p.BestObjective = AppEqSimplexSim(p.SpeedCourseParameters.data(), window.Handle());
  p.OptimizedTime = p.BestObjective;
  ShowTimeToEqProgress(p.BestObjective, p.SpeedCourseParameters.data(), window.Handle());
  for (float step : {1.0f, 100.0f}) {
    p.RpmStep = step;
    OptimizeSpeedCourse(window.Handle());
    // An abort ends only the pass it interrupts. The flags are cleared after the last pass too, so
    // the evaluations that follow in the caller are not cut short.
    ClearAbortFlags();
  }
}

}  // namespace

// The settings are tried in a fixed order: history first, then an equilibrium at InitialEqRpm,
// then a step. A history therefore wins even when an initial speed or a step is also set, and the
// step counts only without both.
bool InitialConditionOf(CApproachToEqSim& sim, const CRotorSpeedProfile* history) {
  const TimeToEqParametersRecord& p = TimeToEqParameters;
  if (p.HistoryMode)
    return sim.MakeInitialProfiles(p.InitialEqRpm, 0, 0, nullptr, nullptr, history,
                                   p.HistoryDuration, 0.0f);
  if (p.InitialEqRpm > 0)
    return sim.MakeInitialProfiles(p.InitialEqRpm, 0, 0, nullptr, nullptr, nullptr, 0.0f, 0.0f);
  // A step is a radius and means something only beyond the meniscus: with the meniscus at 6.0, a
  // step of 6.2 is used, while 0 or 6.0 falls through to uniform loading.
  if (p.InitialStep > p.ColumnMeniscus)
    return sim.MakeInitialProfiles(p.FinalRpm, 0, 0, nullptr, nullptr, nullptr, 0.0f,
                                   p.InitialStep);
  return true;
}

bool SetMaxSimTime(TXLAWindow& window) {
  TimeToEqParametersRecord& p = TimeToEqParameters;
  if (p.DistributionMode) {
    PlannerMessage(window,
                   "...need to implement maximum time calculation... please enter manually (h)",
                   kPlannerCaption);
    float hours = p.MaxSimTime;
    // The entry goes into a local first, so a cancelled prompt leaves MaxSimTime as it was.
    if (!InputFloat(hours, p.MaxSimTime, true, "max sim time (h)", kPlannerCaption)) return false;
    p.MaxSimTime = hours;
    return true;
  }
  // Half as long again as the closed-form estimate, for the slower species.
  p.MaxSimTime = 1.5f * EstimateTimeToEquilibrium(p.FinalRpm, p.TemperatureC, p.Species1M, p.Vbar1,
                                                  p.SolventDensity, p.ColumnBottom,
                                                  p.ColumnMeniscus, p.Species1D, p.Epsilon);
  if (p.SecondSpecies) {
    const float second = 1.5f * EstimateTimeToEquilibrium(p.FinalRpm, p.TemperatureC, p.Species2M,
                                                          p.Vbar2, p.SolventDensity, p.ColumnBottom,
                                                          p.ColumnMeniscus, p.Species2D, p.Epsilon);
    // The longer limit wins, so both species have time to arrive: estimates of 20 h and 30 h give
    // limits of 30 h and 45 h, and 45 h is kept.
    if (second > p.MaxSimTime) p.MaxSimTime = second;
  }
  return true;
}

float CalculateMinimumTimeToEq(TXLAWindow& window) {
  TimeToEqParametersRecord& p = TimeToEqParameters;
  // The old constant-speed simulation is dropped before anything can fail, so an early return
  // leaves a fresh one rather than the results of the previous run.
  p.ConstantSpeedSim = std::make_unique<CApproachToEqSim>();
  if (p.DistributionMode) {
    PlannerMessage(window, "...distribution needs to be implemented", kPlannerCaption);
    return 0.0f;
  }
  const PlanSpecies sp = CurrentPlanSpecies();
  CApproachToEqSim& constant = *p.ConstantSpeedSim;
  constant.SetSystem(window.Handle(), p.MaxSimTime, p.ColumnBottom, p.ColumnMeniscus,
                     p.RightFitLimit, p.LeftFitLimit, sp.count, sp.c, sp.s, sp.D, p.Vbar1,
                     p.TemperatureC, p.FinalRpm);
  if (!InitialConditionOf(constant, ScanDataSet.DataSpeedProfile.get())) return 0.0f;
  if (!constant.SimulateAll()) return -1.0f;
  // Evaluation needs the finished simulation and must come before TimeToRmsd is read; the time
  // used for everything below rests on it.
  constant.EvaluateApproach(p.Epsilon, p.Epsilon);
  constant.WriteDeltaEqFile(p.ResultPath, "constantspeed_DeltaEQ.txt");
  // Seconds become hours here: a TimeToRmsd of 72000 is stored as 20 h.
  p.ConstSpeedTime = constant.TimeToRmsd / 3600.0f;
  // From here every candidate is simulated up to the constant-speed time.
  SetPlanSpecies(constant.TimeToRmsd, sp.count, sp.c, sp.s, sp.D);
  // The array only grows. A larger one from an earlier run is kept, which is why the loops run to
  // ParameterCount and not to the array's end.
  if (p.SpeedCourseParameters.hi() < p.ParameterCount) {
    p.SpeedCourseParameters.Resize(1, p.ParameterCount);
    p.HasSpeedCourseParameters = true;
  }

  BeginSpeedCoursePlan();
  if (p.RunSpeedFile) {
    p.BestObjective = AppEqSimplexSim(p.SpeedCourseParameters.data(), window.Handle());
    // The time is taken from the simulation itself when there is one, so it is in hours on the
    // same basis as ConstSpeedTime; the returned objective is only the fallback.
    if (p.ObjectiveSim) p.BestObjective = p.ObjectiveSim->TimeToRmsd / 3600.0f;
    p.OptimizedTime = p.BestObjective;
  } else if (p.RepeatCount == 1) {
    OptimizeOnce(window);
  } else {
    OneBasedArray<float> best(1, p.ParameterCount);
    for (int i = 1; i <= p.ParameterCount; ++i) best[i] = 1.0f;
    // The all-ones course sets the time to beat, so if no repeat improves on it, it remains the
    // result.
    float bestTime = AppEqSimplexSim(best.data(), window.Handle());
    for (int r = 1; r <= p.RepeatCount; ++r) {
      OptimizeOnce(window);
      // The comparison is strict, so of two repeats with equal times the earlier one is kept.
      // OptimizeOnce overwrites the shared parameters, hence the copy into best.
      if (p.OptimizedTime < bestTime) {
        bestTime = p.OptimizedTime;
        for (int i = 1; i <= p.ParameterCount; ++i) best[i] = p.SpeedCourseParameters[i];
      }
    }
    for (int i = 1; i <= p.ParameterCount; ++i) p.SpeedCourseParameters[i] = best[i];
    // The last course simulated is rarely the best one, so the best is run again to make
    // ObjectiveSim, which the files and plots use, match the restored parameters.
    AppEqSimplexSim(p.SpeedCourseParameters.data(), window.Handle());
    if (p.ObjectiveSim) p.BestObjective = p.OptimizedTime = p.ObjectiveSim->TimeToRmsd / 3600.0f;
  }
  // This comparison has to come before the files are written, since they describe whatever course
  // is kept here.
  KeepConstantSpeedWhenFaster(p.ConstSpeedTime, window.Handle());
  SayFailedCourses(window.Handle(), kPlannerCaption);

  if (p.ObjectiveSim) {
    CApproachToEqSim& best = *p.ObjectiveSim;
    best.WriteSpeedSteps(p.ResultPath, false);
    if (p.SaveScanFiles) best.WriteSimulatedScans(p.ResultPath);
    best.WriteDeltaEqFile(p.ResultPath, "optimized_DeltaEQ.txt");
    if (p.SaveEquFormat) {
      // Cancelling either question below returns 0 and skips the plots; the speed steps and the
      // difference file are already written by then.
      float cycle = 90.0f;
      int perStep = 1, finalScans = 0;
      if (!InputFloat(cycle, 90.0f, true, "scan cycle time (sec)", kPlannerCaption) ||
          !AskMethodScans(window.Handle(), perStep, finalScans, kPlannerCaption, kPlannerCaption))
        return 0.0f;
      best.WriteEquMethodFile(p.ResultPath, cycle, MethodTemperature(p.TemperatureC), finalScans,
                              perStep, true);
    }
  }
  ShowPlannerResultPlots(window);
  return p.ConstSpeedTime;
}

std::string PlannerInfoLine(float result) {
  const TimeToEqParametersRecord& p = TimeToEqParameters;
  // Old times would read as this run's result.
  if (result < 0)
    return FormatText("epsilon = %.4f: the constant-speed simulation failed, no times computed",
                      static_cast<double>(p.Epsilon));
  const std::string line =
      FormatText("epsilon = %.4f: t(const) = %.0f h, t(opt) = %.0f h, saved in %s",
                 static_cast<double>(p.Epsilon), static_cast<double>(p.ConstSpeedTime),
                 static_cast<double>(p.OptimizedTime), p.ResultPath.c_str());
  // When the course came from a file, its path leads the line, so the optimised time is read as
  // that file's time.
  return p.RunSpeedFile ? "[" + p.RunSpeedFilePath + "]" + line : line;
}

void MinimizeTimeToEqCommand(TXLAWindow& window) {
  PlannerMessage(window, kNote, kPlannerCaption);
  // The plan simulates independent species only, so the program's model is switched before the
  // dialog opens.
  if (ModelSelection.Kind != ModelKind::NonInteractingSpecies) {
    PlannerMessage(window, "switching to non-interacting species model", kPlannerCaption);
    EnterModelKind(window, ModelKind::NonInteractingSpecies);
  }
  TimeToEqParametersRecord& p = TimeToEqParameters;
  p.ResultPath.clear();
  // The parameter file is read only while the record is not valid, so settings changed during the
  // session are not overwritten by it.
  if (!p.ParametersValid) LoadTimeToEqParameters(ReadableCopy(ProgramPaths.TimeToEqParameterFile));
  if (TimeToEqParamsDialog(window) == 0) return;
  // If saving fails, ParametersValid becomes false and the next planning command reads the file
  // again.
  p.ParametersValid = SaveTimeToEqParameters(ProgramPaths.TimeToEqParameterFile);
  if (!SetMaxSimTime(window)) return;
  const float result = CalculateMinimumTimeToEq(window);
  window.ToolCaptionPending = true;
  window.ToolCaptionText = PlannerInfoLine(result);
  InvalidateMainWindow(window);
}
