// The speed course of a simulated approach and the result files of a plan.

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "state/ProgramPaths.h"
#include "data/CRotorSpeedProfile.h"
#include "data/FilePathParts.h"
#include "data/LoadMessages.h"
#include "data/ScanFileWriter.h"
#include "equilibrium/ApproachToEqSim.h"
#include "equilibrium/TimeToEqParameters.h"
#include "numerics/CCurve.h"
#include "numerics/CVector.h"
#include "platform/ReplacingFile.h"
#include "ui/Boxes.h"

namespace {

void CouldNotOpen(const std::string& path, const std::string& why) {
  ErrorBox(FormatText("\n\aAttention: could not open %s (%s)", path.c_str(), why.c_str()));
}

// The folder of path with its trailing separator ("" for a bare name).
std::string FolderWithSeparator(const std::string& path) {
  // The directory part keeps its trailing separator, so callers append a file name directly, and
  // whatever file name path itself carries is dropped.
  const PathParts parts = SplitPath(path);
  return parts.Drive + parts.Directory;
}

// The file put in place whole, or the failure shown.
bool CloseWritten(platform::ReplacingFile& file, const std::string& path) {
  // The writers call this after their last row, so a failed commit is shown in the same box as a
  // failed open, and false goes back to the caller.
  if (file.Commit()) return true;
  CouldNotOpen(path, file.Why());
  return false;
}

}  // namespace

// Two corners describe the first ramp, two more each later step (end of hold, end of ramp), and
// one closes the last hold, hence 2n + 1. Steps to 3000 rpm, then at 7200 s to 9000 rpm, both at
// 300 rpm/s, give corners at 0, 10, 7200, 7220 s and the end time: five points.
bool CApproachToEqSim::SpeedCourse(int* count, OneBasedArray<float>* times,
                                   OneBasedArray<float>* rpm, std::unique_ptr<CVector>* x,
                                   std::unique_ptr<CVector>* y,
                                   std::unique_ptr<CCurve>* curve) const {
  if (count == nullptr || times == nullptr || rpm == nullptr) return false;
  const int n = StepCount;
  *count = n >= 1 ? 2 * n + 1 : 0;
  // Without steps the count is 0, but both arrays still get one slot, so element 1 exists when its
  // address is taken below.
  times->Resize(1, std::max(*count, 1));
  rpm->Resize(1, std::max(*count, 1));
  if (n >= 1) {
    OneBasedArray<float>& t = *times;
    OneBasedArray<float>& w = *rpm;
    t[1] = 0.0f;
    w[1] = 0.0f;
    // The first ramp runs from rest at time zero; StepStart[1] is not read here.
    t[2] = StepRpm[1] / StepAcceleration[1];
    w[2] = StepRpm[1];
    int k = 2;
    for (int i = 2; i <= n; ++i) {
      t[++k] = StepStart[i];
      w[k] = StepRpm[i - 1];
      // The absolute difference keeps the ramp time positive when the rotor slows down: 50000 to
      // 20000 rpm at 300 rpm/s takes 100 s.
      t[++k] = StepStart[i] + std::fabs(StepRpm[i] - StepRpm[i - 1]) / StepAcceleration[i];
      w[k] = StepRpm[i];
    }
    const float previous = t[k];
    ++k;
    // The last speed is held until the last scan, or without scans to 1.5 times the end of the
    // last ramp, so 7220 s would close at 10830 s.
    t[k] = ScanCount >= 1 ? static_cast<float>(ScanHeaders[ScanCount].Time) : 1.5f * previous;
    w[k] = StepRpm[n];
    // Conversion to hours comes last because the corners above are computed in seconds.
    for (int i = 1; i <= *count; ++i) t[i] /= 3600.0f;
  }
  // The vectors hold copies of the one-based arrays' values.
  if (x != nullptr) *x = std::make_unique<CVector>(*count, times->data() + 1);
  if (y != nullptr) *y = std::make_unique<CVector>(*count, rpm->data() + 1);
  // The curve is built from the two vectors, so it is made only when the caller asks for both;
  // they stay owned by x and y.
  if (curve != nullptr && x != nullptr && y != nullptr && *x && *y)
    *curve = std::make_unique<CCurve>(x->get(), y->get());
  return true;
}

bool CApproachToEqSim::WriteDeltaEqFile(const std::string& pathForFolder,
                                        const std::string& fileName) const {
  // Only the name and extension of fileName count; the folder comes from pathForFolder.
  const PathParts name = SplitPath(fileName);
  const std::string path = FolderWithSeparator(pathForFolder) + name.Name + name.Extension;
  platform::ReplacingFile file(path);
  std::FILE* f = file.Stream();
  if (f == nullptr) {
    CouldNotOpen(path, file.Why());
    return false;
  }
  // The last scan only closes the simulated span; it is not a result.
  for (int k = 1; k <= ScanCount - 1 && k <= ScanHours.hi(); ++k)
    std::fprintf(f, "%f\t%f\t%f\n", static_cast<double>(ScanHours[k]), static_cast<double>(Rmsd[k]),
                 static_cast<double>(MaxDeviation[k]));
  return CloseWritten(file, path);
}

bool CApproachToEqSim::WriteSimulatedScans(const std::string& pathForFolder) {
  const std::string folder = FolderWithSeparator(pathForFolder);
  const char* description = " simulated approach to equilibrium";
  for (int k = 1; k <= ScanCount; ++k) {
    // Scan 7 becomes 00007.R00; the number is padded to three digits and grows wider from scan
    // 1000 on.
    const std::string path = FormatText("%s00%03d.R00", folder.c_str(), k);
    if (!WriteScanFile(path, PointCount, Radii.data(), TotalScans[k], nullptr, description, true,
                       ScanHeaders[k]))
      return false;
  }
  // The equilibrium profile has no header of its own and borrows that of the last scan, so at
  // least one scan must exist.
  if (ScanCount >= 1 &&
      !WriteScanFile(folder + "eq.R00", PointCount, Radii.data(), EquilibriumProfile.data(),
                     nullptr, description, true, ScanHeaders[ScanCount]))
    return false;
  const TimeToEqParametersRecord& p = TimeToEqParameters;
  // Whether starting profiles are written depends on the global planner settings as well as on
  // this object's own state.
  if (!(p.HistoryMode || p.InitialEqRpm > 0)) return true;
  for (int j = 1; HasInitialProfiles && j <= SpeciesCount; ++j) {
    // The writer is told to take PointCount values, so a profile shorter than the grid is skipped.
    if (InitialProfiles[static_cast<std::size_t>(j)].hi() < PointCount) continue;
    const std::string path = FormatText("%sinitial%d.R00", folder.c_str(), j);
    if (!WriteScanFile(path, PointCount, Radii.data(), InitialProfiles[j].data(), nullptr,
                       " initial for approach to equilibrium", true, InitialScanHeaders[1]))
      return false;
  }
  if (SpeedProfile) SpeedProfile->SaveSpeedSteps(folder + "initial_speedsteps.txt");
  return true;
}

// Writes the same corners as SpeedCourse, in hours and rpm, but without the closing hold point:
// two steps give four rows. No steps leave an empty file.
bool CApproachToEqSim::WriteRpmTimeCourse(const std::string& path, bool openInEditor) const {
  platform::ReplacingFile file(path);
  std::FILE* f = file.Stream();
  if (f == nullptr) {
    CouldNotOpen(path, file.Why());
    return false;
  }
  if (StepCount >= 1) {
    std::fprintf(f, "%f\t%f\n", 0.0, 0.0);
    const double firstEnd = static_cast<double>(StepRpm[1]) / StepAcceleration[1] / 3600.0;
    // The last row carries no line break, and with a single step this row is already the last.
    std::fprintf(f, StepCount == 1 ? "%f\t%f" : "%f\t%f\n", firstEnd,
                 static_cast<double>(StepRpm[1]));
    for (int i = 2; i <= StepCount; ++i) {
      const double ramp = std::fabs(StepRpm[i] - StepRpm[i - 1]) / StepAcceleration[i];
      std::fprintf(f, "%f\t%f\n", StepStart[i] / 3600.0, static_cast<double>(StepRpm[i - 1]));
      std::fprintf(f, i == StepCount ? "%f\t%f" : "%f\t%f\n", (StepStart[i] + ramp) / 3600.0,
                   static_cast<double>(StepRpm[i]));
    }
  }
  // The file is put in place before the editor opens it.
  if (!CloseWritten(file, path)) return false;
  if (openInEditor) platform::Current().OpenInTextEditor(path);
  return true;
}

// Rows hold start in seconds, speed in rpm and acceleration in rpm/s, unlike the hours of the time
// course.
bool CApproachToEqSim::WriteSpeedSteps(const std::string& path, bool openInEditor) const {
  platform::ReplacingFile file(path);
  std::FILE* f = file.Stream();
  if (f == nullptr) {
    CouldNotOpen(path, file.Why());
    return false;
  }
  for (int i = 1; i <= StepCount; ++i)
    std::fprintf(f, i < StepCount ? "%f\t%f\t%f\n" : "%f\t%f\t%f",
                 static_cast<double>(StepStart[i]), static_cast<double>(StepRpm[i]),
                 static_cast<double>(StepAcceleration[i]));
  if (!CloseWritten(file, path)) return false;
  PathParts course = SplitPath(path);
  // For steps.txt the course goes to steps_rpmtimecourse.txt in the same folder; only the steps
  // file is offered to the editor.
  course.Name += "_rpmtimecourse";
  WriteRpmTimeCourse(MergePath(course), false);
  // The planner's parameters go beside the steps they produced.
  PathParts simparams = SplitPath(path);
  // The name is fixed, so plans saved to one folder with the same extension share one parameter
  // copy, that of the latest save.
  simparams.Name = "simparams";
  platform::CopyFileReplacing(ProgramPaths.TimeToEqParameterFile, MergePath(simparams));
  if (openInEditor) platform::Current().OpenInTextEditor(path);
  return true;
}

bool CApproachToEqSim::WriteEquMethodFile(const std::string& path, float scanCycleTime,
                                          int temperature, int finalScans, int scansPerStep,
                                          bool flag) const {
  PathParts parts = SplitPath(path);
  // The extension given by the caller is replaced: run.txt is written as run.EQU.
  parts.Extension = ".EQU";
  CRotorSpeedProfile profile;
  // A temporary profile is filled from this object's steps just for writing; SpeedProfile, which
  // holds the history, is left alone.
  profile.SetSteps(StepCount, StepStart.data(), StepRpm.data(), StepAcceleration.data());
  return profile.WriteEquMethodRows(MergePath(parts), scanCycleTime, temperature, finalScans,
                                    scansPerStep, flag);
}
