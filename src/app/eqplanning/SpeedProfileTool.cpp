// The command set of the speed-profile tool: load a rotor speed profile, run
// it and the constant-speed reference, optimise, save the results and
// parameter files, and hand the simulated scans to the monitoring tool. No
// menu of this program carries these ids; they run when a command with
// their id arrives.

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "app/eqplanning/PlanSpecies.h"
#include "app/eqplanning/EqPlanningCommands.h"
#include "app/eqplanning/TimeToEqDialog.h"
#include "state/ProgramPaths.h"
#include "app/viewcmds/FileNameDialogs.h"
#include "app/support/WindowHelpers.h"
#include "app/support/TXLAWindow.h"
#include "data/CRotorSpeedProfile.h"
#include "data/LoadMessages.h"
#include "data/SpeedSeries.h"
#include "equilibrium/ApproachToEqSim.h"
#include "equilibrium/SpeedCourseOptimizer.h"
#include "equilibrium/TimeToEqParameters.h"
#include "state/ComputationAbort.h"
#include "state/FitControl.h"
#include "ui/Boxes.h"
#include "platform/ReplacingFile.h"

// Runs, optimises and saves speed courses step by step, with each command building on what earlier
// ones left in TimeToEqParameters and in these flags. ToolSim keeps the tool's own course,
// ObjectiveSim holds the candidate simulated last, and ConstantSpeedSim is the reference. A run
// first goes through PrepareToolRun and then RunToolConstantSpeed, since a course is judged
// against the constant-speed time; its result is copied into ToolSim and the plots are repainted.
// The flags tell the later commands which of these simulations may be shown, saved or refined.
SpeedProfileToolFlagsRecord SpeedProfileToolFlags;

namespace {

const char* const kToolCaption = "TOSE";

SpeedProfileToolFlagsRecord& ToolFlags = SpeedProfileToolFlags;

// Created on first use, so callers can rely on getting a simulation, though possibly an empty one.
// Code that must not create it looks at the pointer in the record instead.
CApproachToEqSim& ToolSim() {
  auto& p = TimeToEqParameters;
  if (!p.ToolSim) p.ToolSim = std::make_unique<CApproachToEqSim>();
  return *p.ToolSim;
}

// Settles the history, the time limit and the species before a run. False means that no run should
// follow, either because an entry was cancelled or because a distribution is chosen.
bool PrepareToolRun(TXLAWindow& window) {
  auto& p = TimeToEqParameters;
  if (p.HistoryMode) {
    if (p.HistoryProfile && p.HistoryDuration > 0) {
      CApproachToEqSim& tool = ToolSim();
      tool.InitialTime = p.HistoryDuration;
      tool.SpeedProfile = std::make_unique<CRotorSpeedProfile>();
      // The simulation gets a copy of its own, so a history loaded later does not change the one
      // in use. RunToolConstantSpeed takes its history from here, which is why this comes first.
      tool.SpeedProfile->CopyFrom(*p.HistoryProfile);
    } else {
      PlannerMessage(window,
                     "sorry, no history speed steps are loaded, simulating from rest at 0 rpm",
                     kPlannerCaption);
      // History mode is switched off for good, not just for this run, so the message does not
      // return and the plot's status names the start from rest.
      p.HistoryMode = false;
      p.InitialEqRpm = 0.0f;
    }
  }
  if (!SetMaxSimTime(window)) return false;
  if (p.DistributionMode) {
    PlannerMessage(window, "...distribution needs to be implemented", kPlannerCaption);
    return false;
  }
  const PlanSpecies sp = CurrentPlanSpecies();
  // The limit is kept in hours but the candidates take seconds: 40 h is passed as 144000.
  SetPlanSpecies(p.MaxSimTime * 3600.0f, sp.count, sp.c, sp.s, sp.D);
  return true;
}

// The folder the tool keeps its results in, made when the first result is
// written: a run that fails or is cancelled before leaves no folder behind.
const std::string& BackupFolder() {
  auto& p = TimeToEqParameters;
  if (p.BackupPath.empty()) CreateBackupFolder();
  return p.BackupPath;
}

bool RunToolConstantSpeed(TXLAWindow& window) {
  auto& p = TimeToEqParameters;
  const PlanSpecies sp = CurrentPlanSpecies();
  p.ConstantSpeedSim = std::make_unique<CApproachToEqSim>();
  CApproachToEqSim& constant = *p.ConstantSpeedSim;
  constant.SetSystem(window.Handle(), p.MaxSimTime, p.ColumnBottom, p.ColumnMeniscus,
                     p.RightFitLimit, p.LeftFitLimit, sp.count, sp.c, sp.s, sp.D, p.Vbar1,
                     p.TemperatureC, p.FinalRpm);
  InitialConditionOf(constant, ToolSim().SpeedProfile.get());
  if (!constant.SimulateAll()) return false;
  constant.EvaluateApproach(p.Epsilon, p.Epsilon);
  constant.WriteDeltaEqFile(BackupFolder(), "constantspeed_DeltaEQ.txt");
  p.ConstSpeedTime = constant.TimeToRmsd / 3600.0f;
  // The same time is kept twice: 54000 s is stored as 15 h in ConstSpeedTime for comparing
  // results, and as 54000 in ConstSpeedEqTime for the plot axis.
  p.ConstSpeedEqTime = constant.TimeToRmsd;
  // Set only after a simulation that succeeded; a failure returns earlier and leaves the flag as
  // it was.
  ToolFlags.ConstSpeed = true;
  return true;
}

void ClearAbort() {
  FitControl.FitAbort = false;
  ComputationAbort = false;
}

}  // namespace

void CmToolRunConstantSpeed(TXLAWindow& window) {
  if (PrepareToolRun(window)) RunToolConstantSpeed(window);
  // Painted even when the run did not take place, so the display agrees with whatever state the
  // attempt left.
  PaintToolPlot(window);
}

void CmToolRunSpeedProfile(TXLAWindow& window) {
  // A reference that could not be simulated (its box said why) leaves
  // nothing to compare a profile with.
  if (!PrepareToolRun(window) || !RunToolConstantSpeed(window)) return;
  auto& p = TimeToEqParameters;
  if (ToolSim().HasSpeedSteps) {
    // RunSpeedFile makes the evaluation follow the loaded steps rather than the parameters;
    // CmToolOptimize turns it off again before it searches.
    p.RunSpeedFile = true;
    AppEqSimplexSim(p.SpeedCourseParameters.data(), window.Handle());
    // The result is copied because the next evaluation may replace ObjectiveSim, while the tool's
    // course has to last across commands.
    ToolSim().CopyFrom(p.ObjectiveSim.get());
    ToolFlags.Optimized = true;
    PaintToolPlot(window);
  } else if (PlannerQuestion(window, "no rotor speed profile loaded -> optimize from scratch?",
                             "RUN speed profile")) {
    CmToolOptimize(window);
  }
}

void CmToolOptimize(TXLAWindow& window) {
  if (!PrepareToolRun(window) || !RunToolConstantSpeed(window)) return;
  auto& p = TimeToEqParameters;
  p.RunSpeedFile = false;
  CApproachToEqSim& tool = ToolSim();
  // The question comes last in the chain, so it is asked only if there is an optimised course with
  // parameters to start from. A course merely loaded from a file has none.
  const bool refine =
      ToolFlags.Optimized && tool.HasSpeedSteps && tool.ParameterCount > 0 &&
      PlannerQuestion(window, "refine current rotor speed profile?", "OPTIMIZE speed profile");
  if (refine) {
    // The form and number of the stored parameters replace the current settings, since the values
    // only make sense with the form they were found in.
    p.ParameterCount = tool.ParameterCount;
    p.ExponentialParameterization = tool.ExponentialParameterization;
  }
  const int m = p.ParameterCount;
  // Too few parameters for the chosen form cannot describe a course, so the search ends before the
  // arrays are sized.
  if (m < MinimumSpeedCourseParameters(p.ExponentialParameterization)) return;
  OneBasedArray<float> start(1, m), best(1, m);
  for (int i = 1; i <= m; ++i) start[i] = refine ? tool.ParameterValues[i] : 1.0f;
  p.SpeedCourseParameters.Resize(1, m);
  p.HasSpeedCourseParameters = true;
  BeginSpeedCoursePlan();
  // The starting course sets the time to beat. When refining, the result can therefore not be
  // replaced by a slower course.
  float bestTime = AppEqSimplexSim(start.data(), window.Handle());
  best = start;
  for (int r = 1; r <= p.RepeatCount; ++r) {
    for (int i = 1; i <= m; ++i) p.SpeedCourseParameters[i] = start[i];
    // The raised first parameter applies only to a search from scratch; a refinement has to begin
    // exactly at the stored values.
    if (!refine && !p.ExponentialParameterization) p.SpeedCourseParameters[1] = 1.5f;
    p.BestObjective = p.OptimizedTime =
        AppEqSimplexSim(p.SpeedCourseParameters.data(), window.Handle());
    ShowTimeToEqProgress(p.BestObjective, p.SpeedCourseParameters.data(), window.Handle());
    for (float step : {1.0f, 100.0f}) {
      p.RpmStep = step;
      OptimizeSpeedCourse(window.Handle());
      // Cleared after each pass, so an abort skips the rest of one pass but neither the next pass
      // nor the final simulation.
      ClearAbort();
    }
    if (p.OptimizedTime < bestTime) {
      bestTime = p.OptimizedTime;
      for (int i = 1; i <= m; ++i) best[i] = p.SpeedCourseParameters[i];
    }
  }
  for (int i = 1; i <= m; ++i) p.SpeedCourseParameters[i] = best[i];
  SayFailedCourses(window.Handle(), kToolCaption);
  // The search leaves the last candidate in ObjectiveSim, so the best course is simulated once
  // more before its time is read and its files are written.
  AppEqSimplexSim(p.SpeedCourseParameters.data(), window.Handle());
  if (!p.ObjectiveSim) return;
  p.OptimizedTime = p.ObjectiveSim->TimeToRmsd / 3600.0f;
  // Needs the time of the final simulation and must come before the files and the copy, so that
  // these hold the course that is kept.
  KeepConstantSpeedWhenFaster(p.ConstSpeedTime, window.Handle());
  CApproachToEqSim& result = *p.ObjectiveSim;
  result.WriteDeltaEqFile(BackupFolder(), "optimized_DeltaEQ.txt");
  result.WriteSpeedSteps(BackupFolder(), false);
  result.WriteSimulatedScans(BackupFolder());
  tool.CopyFrom(&result);
  // The parameters are stored with the course so that a later optimisation can offer to refine it.
  tool.ExponentialParameterization = p.ExponentialParameterization;
  tool.ParameterValues = p.SpeedCourseParameters;
  tool.ParameterCount = m;
  ToolFlags.Optimized = true;
  PaintToolPlot(window);
}

void CmToolLoadSpeedProfile(TXLAWindow& window) {
  auto& p = TimeToEqParameters;
  if (!PickRotorSpeedFile(window)) return;
  int n = 0;
  OneBasedArray<float> start, rpm, acc;
  if (!LoadSpeedStepArrays(p.RunSpeedFilePath, n, start, rpm, acc)) return;
  ToolSim().SetSpeedSteps(n, start.data(), rpm.data(), acc.data(), 2);
  if (n >= 1) {
    // Before a reference run exists the time axis needs some length: a last step starting at 10800
    // s gives 21600 s, so the plot spans 6 h. A constant-speed run replaces this value.
    p.ConstSpeedEqTime = 2.0f * start[n];
    float highest = 0.0f;
    for (int i = 1; i <= n; ++i) highest = std::max(highest, rpm[i]);
    // A tenth of headroom above the fastest step: a highest speed of 50000 rpm gives an axis to
    // 55000.
    p.RpmPlotScale = 1.1f * highest;
    ToolFlags.ProfileLoaded = true;
  }
  if (!p.SimparamsPath.empty()) LoadTimeToEqParameters(p.SimparamsPath);
  PaintToolPlot(window);
}

void CmToolLoadParameterFile(TXLAWindow& window) {
  auto& p = TimeToEqParameters;
  if (p.SimparamsPath.empty()) p.SimparamsPath = ProgramPaths.TimeToEqParameterFile;
  // The dialog works on a copy, so cancelling it leaves the remembered path unchanged.
  std::string path = p.SimparamsPath;
  if (!ChooseOpenFileName(window, path, 10000, "Pick Rotor Speed File")) return;
  // A file refused (said in a box) must not replace the program's own.
  if (!LoadTimeToEqParameters(path)) return;
  SaveTimeToEqParameters(ProgramPaths.TimeToEqParameterFile);
}

void CmToolSaveParameterFiles(TXLAWindow& window) {
  auto& p = TimeToEqParameters;
  if (p.SimparamsPath.empty()) p.SimparamsPath = ProgramPaths.TimeToEqParameterFile;
  std::string path = p.SimparamsPath;
  if (!ChooseSaveFileName(window, path, 10000, "Pick A Parameter Filename")) return;
  SaveTimeToEqParameters(path);
}

void CmToolSaveResults(TXLAWindow& window) {
  auto& p = TimeToEqParameters;
  // Without a completed course there is nothing to save, and the command ends without asking for a
  // name.
  if (!ToolFlags.Optimized) return;
  std::string path = "bestspeedsteps.txt";
  if (!ChooseSaveFileName(window, path, 10000, "Pick A Path")) return;
  ToolSim().WriteSpeedSteps(path, false);
  if (p.ObjectiveSim) {
    if (p.SaveScanFiles) p.ObjectiveSim->WriteSimulatedScans(path);
    p.ObjectiveSim->WriteDeltaEqFile(path, "optimized_DeltaEQ.txt");
  }
  if (p.SaveEquFormat) {
    float cycle = 90.0f;
    int perStep = 1, finalScans = 0;
    // Cancelling here gives up only the method file; the files above are already written.
    if (!InputFloat(cycle, 90.0f, true, "scan cycle time (sec)", kToolCaption) ||
        !AskMethodScans(window.Handle(), perStep, finalScans, kToolCaption, kToolCaption))
      return;
    ToolSim().WriteEquMethodFile(path, cycle, MethodTemperature(p.TemperatureC), finalScans,
                                 perStep, true);
  }
}

void CmToolParameters(TXLAWindow& window) {
  TimeToEqParamsExchange(window);
}

// The simulated scans as "svdfr" columns: three zeros, then radius and twice
// the total concentration (data and fit alike) of each scan, per grid point.
int WriteScansForPelko(const std::string& path, const CApproachToEqSim& sim, int scanCount) {
  // Asking for more scans than exist is cut to ScanCount, which keeps the index into TotalScans in
  // range.
  const int n = std::min(scanCount, sim.ScanCount);
  const std::string file = path.empty() ? ProgramPaths.TempFolder + "svdfrdata.dat" : path;
  platform::ReplacingFile out(file);
  std::FILE* f = out.Stream();
  if (f == nullptr) {
    ErrorBox(FormatText("\n\aAttention: could not open %s (%s)", file.c_str(), out.Why().c_str()));
    return 0;
  }
  // One row per radius, with 3 + 3n numbers: two scans give nine columns. All rows have the same
  // width, whatever the values.
  for (int i = 1; i <= sim.PointCount; ++i) {
    std::fprintf(f, "%e %e %e ", 0.0, 0.0, 0.0);
    for (int j = 1; j <= n; ++j)
      std::fprintf(f, "%e %e %e ", static_cast<double>(sim.Radii[i]),
                   static_cast<double>(sim.TotalScans[j][i]),
                   static_cast<double>(sim.TotalScans[j][i]));
    std::fprintf(f, "\n");
  }
  // The stream writes to a replacement, and only a successful commit puts it in the place of the
  // target, so a failed write is reported as 0 scans.
  if (out.Commit()) return n;
  ErrorBox(FormatText("\n\aAttention: could not write %s (%s)", file.c_str(), out.Why().c_str()));
  return 0;
}

void CmToolPelkoScans(TXLAWindow& window) {
  auto& p = TimeToEqParameters;
  if (!ToolFlags.Optimized && !ToolFlags.ConstSpeed) return;
  // A course that was run or optimised takes precedence over the constant-speed reference.
  const CApproachToEqSim* sim = ToolFlags.Optimized ? p.ToolSim.get() : p.ConstantSpeedSim.get();
  if (sim == nullptr) return;
  // The suggestion covers the time up to the scan that met the target: scan 24 at two an hour
  // gives 12 h, and accepting it asks for 24 scans again.
  float hours = 0.5f * static_cast<float>(sim->RmsdScanIndex);
  if (!InputFloat(hours, hours, true, "max time (hours)", kToolCaption)) return;
  // Two scans an hour, as many as the simulation holds at most.
  if (WriteScansForPelko("", *sim,
                         WholeHeldTo(2.0 * static_cast<double>(hours), 0, sim->ScanCount)) == 0)
    return;
  const std::string script = ProgramPaths.InstallationFolder + "PELKO/PELKO.exe";
  if (!std::filesystem::exists(script)) {
    PlannerMessage(window,
                   FormatText("Can't seem to find PELKO script at %s - Sorry!", script.c_str()),
                   "PELKO");
    return;
  }
  if (!platform::Current().StartProgram(script,
                                        {"--svdfr", ProgramPaths.TempFolder + "svdfrdata.dat"}))
    PlannerMessage(window, "the monitoring tool could not be started", "ERROR");
}
