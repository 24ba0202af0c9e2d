#include "data/CRotorSpeedProfile.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <filesystem>
#include <cstdio>
#include <limits>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

#include "data/LoadMessages.h"
#include "numerics/NumberLines.h"
#include "platform/BoundedFileRead.h"
#include "platform/FilePresence.h"
#include "platform/ReplacingFile.h"
#include "ui/Boxes.h"

namespace {

std::string Formatted(const char* format, const std::string& a) {
  std::string text(std::snprintf(nullptr, 0, format, a.c_str()), '\0');
  std::snprintf(text.data(), text.size() + 1, format, a.c_str());
  return text;
}

std::string Formatted(const char* format, const std::string& a, const std::string& b) {
  std::string text(std::snprintf(nullptr, 0, format, a.c_str(), b.c_str()), '\0');
  std::snprintf(text.data(), text.size() + 1, format, a.c_str(), b.c_str());
  return text;
}

// The line without the blanks and tabs around it.
std::string_view WithoutBlanksAround(std::string_view line) {
  const std::size_t first = line.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return line.substr(first, line.find_last_not_of(" \t") - first + 1);
}

}  // namespace

CRotorSpeedProfile::CRotorSpeedProfile() {
  AllocateSteps(0);
}

void CRotorSpeedProfile::AllocateSteps(int n) {
  assert(n >= 0);
  speedStepCount_ = n;
  stepStart_.Resize(1, n);
  stepRpm_.Resize(1, n);
  stepAcceleration_.Resize(1, n);
  StepsChanged();
}

std::string StepSpeedProblem(int line, std::string_view word, float rpm) {
  if (!(rpm < 0.0f)) return {};
  return LineWordProblem(line, word,
                         "a speed below 0: a step's speed is the rotor speed (rpm) it runs at, "
                         "written as a positive number (" +
                             std::string(word.substr(1)) + ")");
}

std::string StepRateProblem(int line, std::string_view word, float rate) {
  // A zero acceleration gives a ramp that never ends. A signed one is read
  // as a ramp of its size by the scan check and as a jump to speed by the
  // solver: a course that runs one way in the check and another in the
  // simulation. The rate is written without its sign, slowing down too.
  if (rate == 0.0f)
    return LineWordProblem(line, word,
                           "an acceleration with which the rotor never reaches its speed: write "
                           "the rate (rpm/s) at which the rotor changes speed, such as 280");
  if (!(rate < 0.0f)) return {};
  return LineWordProblem(line, word,
                         "an acceleration below 0: a step's acceleration is the rate (rpm/s) at "
                         "which the rotor changes speed, up or down, and is written as a positive "
                         "number (" +
                             std::string(word.substr(1)) + ")");
}

void CRotorSpeedProfile::ShowMessage(const std::string& text) {
  message_ = text;
  ErrorBox(text);
}

void CRotorSpeedProfile::Clear() {
  AllocateSteps(0);
  variableSpeed_ = false;
}

bool CRotorSpeedProfile::LoadSpeedSteps(const std::string& path) {
  Clear();
  fileName_ = path;
  readProblem_.clear();
  builtFromScans_ = false;
  repairedCopyPending_ = false;
  repairWords_.clear();
  const auto refuse = [&](const std::string& problem) {
    Clear();
    readProblem_ = problem;
    ShowMessage("\n\a" + problem);
    return false;
  };
  // Only a regular file of bounded size: a FIFO or a device would hold the
  // reading for ever.
  std::string text;
  const FileReadResult read = ReadBoundedRegularFile(path, kLargestSpeedStepsFile, text);
  if (read != FileReadResult::Read) {
    // The system's own reason where the file would not open, or what stands
    // under its name instead of a file.
    std::string why = FileReadProblem(read, kLargestSpeedStepsFile);
    if (read == FileReadResult::CannotOpen || read == FileReadResult::NotRegular) {
      const platform::FilePresence presence = platform::PresenceOfFile(path);
      if (presence.Absent()) why = "it does not exist";
      if (!presence.why.empty()) why = presence.why;
    }
    return refuse(Formatted("Attention: could not open %s", path) + " (" + why + ")");
  }
  // The byte order mark an editor puts before UTF-8 text is no word.
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  // One step a line, its start, speed and acceleration, read whole: a
  // damaged word ("7.82x", "n/a") refuses the file naming its line, where
  // reading the numbers in sequence took a prefix or shifted every later
  // step. Blank lines (a last line end written twice) carry no step.
  struct StepLine {
    int number;
    std::vector<std::string_view> words;
  };
  std::vector<StepLine> steps;
  NumberTextLines reader(text);
  std::string problem;
  for (std::string_view line; problem.empty() && reader.Next(line);) {
    std::vector<std::string_view> words = LineWords(line);
    if (words.empty()) continue;
    if (WithoutBlanksAround(line) == BuiltFromScansMark) {
      builtFromScans_ = true;
      continue;
    }
    if (words.size() != 3)
      problem = "line " + std::to_string(reader.Number()) + " holds " +
                std::to_string(words.size()) + (words.size() == 1 ? " word (" : " words (") +
                QuotedWord(line) + "), and a step is its start, speed and acceleration";
    else
      steps.push_back({reader.Number(), std::move(words)});
  }
  if (problem.empty() && steps.empty()) problem = "it holds no speed step";
  AllocateSteps(problem.empty() ? static_cast<int>(steps.size()) : 0);
  for (int i = 1; i <= speedStepCount_ && problem.empty(); ++i) {
    const StepLine& step = steps[static_cast<std::size_t>(i - 1)];
    float* value[] = {&stepStart_[i], &stepRpm_[i], &stepAcceleration_[i]};
    for (std::size_t k = 0; k < 3 && problem.empty(); ++k)
      if (const std::string why = FloatWordProblem(step.words[k], *value[k]); !why.empty())
        problem = LineWordProblem(step.number, step.words[k], why);
    if (problem.empty()) problem = StepSpeedProblem(step.number, step.words[1], stepRpm_[i]);
    if (problem.empty())
      problem = StepRateProblem(step.number, step.words[2], stepAcceleration_[i]);
  }
  if (!problem.empty())
    return refuse(Formatted("Attention: bad speedstep data in %s", path) + ": " + problem);
  RepairSpeedStepRamps(true);
  StepsChanged();
  variableSpeed_ = speedStepCount_ > 1;
  return variableSpeed_;
}

bool CRotorSpeedProfile::FileBuiltFromScans(const std::string& path) {
  std::string text;
  if (ReadBoundedRegularFile(path, kLargestSpeedStepsFile, text) != FileReadResult::Read)
    return false;
  NumberTextLines reader(text);
  for (std::string_view line; reader.Next(line);)
    if (WithoutBlanksAround(line) == BuiltFromScansMark) return true;
  return false;
}

bool CRotorSpeedProfile::Reload() {
  const std::string path = fileName_;
  return LoadSpeedSteps(path);
}

bool CRotorSpeedProfile::LoadAndCheck(const std::string& path, int scanCount,
                                      const ScanHeader* headers) {
  if (!LoadSpeedSteps(path)) return false;
  return CheckScansAgainstSpeedSteps(scanCount, headers);
}

bool CRotorSpeedProfile::SaveSpeedSteps(const std::string& path) {
  const std::string why = WriteSteps(path);
  if (!why.empty()) ShowMessage("\n\a" + why);
  return why.empty();
}

std::string CRotorSpeedProfile::WriteSteps(const std::string& path) {
  fileName_ = path;
  platform::ReplacingFile file(path);
  if (!file) return Formatted("Attention: could not open %s (%s)", path, file.Why());
  for (int i = 1; i <= speedStepCount_; ++i)
    std::fprintf(file.Stream(), "%f\t%f\t%f\n", static_cast<double>(stepStart_[i]),
                 static_cast<double>(stepRpm_[i]), static_cast<double>(stepAcceleration_[i]));
  if (builtFromScans_) std::fprintf(file.Stream(), "%s\n", BuiltFromScansMark);
  // A full disk shows only when the buffered lines are flushed; a file cut
  // short must not pass for a saved profile.
  if (!file.Commit()) return Formatted("Attention: could not open %s (%s)", path, file.Why());
  return {};
}

float CRotorSpeedProfile::RampDuration(int i) const {
  assert(i >= 1 && i <= speedStepCount_);
  if (i == 1) return std::fabs(stepRpm_[1] / stepAcceleration_[1]);
  return std::fabs((stepRpm_[i] - stepRpm_[i - 1]) / stepAcceleration_[i]);
}

double CRotorSpeedProfile::RampSeconds(int i) const {
  const double from = i == 1 ? 0.0 : stepRpm_[i - 1];
  return std::fabs((stepRpm_[i] - from) / stepAcceleration_[i]);
}

float CRotorSpeedProfile::RampEnd(int i) const {
  return stepStart_[i] + RampDuration(i);
}

float CRotorSpeedProfile::StartAfterRamp(int i) const {
  const float ramp = RampDuration(i);
  float start = stepStart_[i] + ramp;
  // The sum rounds to the nearest float, which may lie a little inside the
  // ramp; the next floats up are the first starts that the check accepts.
  for (int k = 0; k < 64 && ramp > start - stepStart_[i]; ++k)
    start = std::nextafter(start, std::numeric_limits<float>::infinity());
  return start;
}

bool CRotorSpeedProfile::RepairSpeedStepRamps(bool fix) {
  const int n = speedStepCount_;
  if (n <= 1) return true;
  // Single precision throughout, as the steps are stored.
  bool consistent = true;
  for (int i = 1; i < n; ++i) {
    const float ramp = RampDuration(i);
    if (ramp <= stepStart_[i + 1] - stepStart_[i]) continue;
    consistent = false;
    if (!fix) continue;
    const float moved = StartAfterRamp(i);
    repairWords_ += FormatText(
        "%sstep %d (\"%g %g %g\") began at t = %g s, before the ramp of step %d "
        "ended at t = %g s: it now begins there",
        repairWords_.empty() ? "" : "; ", i + 1, static_cast<double>(stepStart_[i + 1]),
        static_cast<double>(stepRpm_[i + 1]), static_cast<double>(stepAcceleration_[i + 1]),
        static_cast<double>(stepStart_[i + 1]), i, static_cast<double>(moved));
    stepStart_[i + 1] = moved;
  }
  if (fix && !consistent) StepsChanged();
  if (!fix || consistent) return consistent;
  if (RepairSpeedStepRamps(false)) {
    // Written only once the repaired course is taken (KeepRepairedCopy): a
    // course the scans refuse leaves nothing beside them.
    repairedCopyPending_ = true;
    return true;
  }
  ShowMessage(Formatted("ERROR: rotor speed profile %s could not be fixed", fileName_));
  return false;
}

bool CRotorSpeedProfile::KeepRepairedCopy() {
  if (!repairedCopyPending_) return true;
  repairedCopyPending_ = false;
  const std::string loaded = fileName_;
  const std::string fixed = loaded + RepairedCopySuffix;
  if (const std::string why = WriteSteps(fixed); !why.empty()) {
    // The course is still the repaired one read from the user's file, and
    // the scans follow it: what was moved is said here, since no copy
    // beside the file shows it.
    fileName_ = loaded;
    repairedCopyPending_ = true;
    ShowMessage(Formatted("ERROR: rotor speed profile %s was repaired, but its repaired copy %s "
                          "could not be written",
                          loaded, fixed) +
                " (" + why + "): " + repairWords_ + "; the scans follow the course as repaired");
    return false;
  }
  ShowMessage(Formatted("ERROR: rotor speed profile %s fixed in %s", loaded, fixed) + ": " +
              repairWords_);
  return true;
}

int CRotorSpeedProfile::FirstScanOffTheSteps(int scanCount, const ScanHeader* headers,
                                             bool& timeFault, double speedControl) const {
  const int n = speedStepCount_;
  timeFault = false;
  if (n == 0) return -1;
  assert(scanCount <= 0 || headers != nullptr);
  for (int j = 1; j <= scanCount; ++j) {
    const double t = headers[j].Time;
    const float r = headers[j].Rpm;
    if (n == 1) {
      timeFault = !(t > static_cast<double>(RampEnd(1)));
      if (timeFault) return j;
      continue;
    }
    int b = 0;
    for (int k = 1; k < n && b == 0; ++k)
      if (stepStart_[k] < t && t <= stepStart_[k + 1]) b = k;
    if (b == 0 && t > stepStart_[n]) b = n;
    if (b == 0) continue;  // before the program starts
    const double rampEnd = static_cast<double>(stepStart_[b]) + RampDuration(b);
    // Inside the program a scan may begin up to a second before its ramp
    // ends; the first and last steps want a second of full speed.
    timeFault = !((b == 1 || b == n) ? t >= rampEnd + 1.0 : t + 1.0 >= rampEnd);
    if (timeFault) return j;
    const double off = std::fabs(static_cast<double>(r) - stepRpm_[b]);
    if (!(off < std::max(10.0, speedControl * std::fabs(static_cast<double>(r))))) return j;
  }
  return 0;
}

bool CRotorSpeedProfile::CheckScansAgainstSpeedSteps(int scanCount, const ScanHeader* headers) {
  bool timeFault = false;
  const int j = FirstScanOffTheSteps(scanCount, headers, timeFault);
  if (j > 0 && timeFault && speedStepCount_ > 1) {
    const double t = headers[j].Time;
    int b = speedStepCount_;
    for (int k = 1; k < speedStepCount_; ++k)
      if (stepStart_[k] < t && t <= stepStart_[k + 1]) {
        b = k;
        break;
      }
    char text[200];
    std::snprintf(text, sizeof text, "inconsistent file %d (t = %f, om = %f) with speed step %d", j,
                  t, static_cast<double>(headers[j].Rpm), b);
    ShowMessage(text);
  }
  return j == 0;
}

bool CRotorSpeedProfile::SetSteps(int n, const float* starts, const float* rpms,
                                  const float* accelerations) {
  assert(n >= 0);
  Clear();
  AllocateSteps(n);
  for (int i = 1; i <= n; ++i) {
    stepStart_[i] = starts[i];
    stepRpm_[i] = rpms[i];
    stepAcceleration_[i] = accelerations[i];
  }
  StepsChanged();
  variableSpeed_ = n > 1;
  return variableSpeed_;
}

void CRotorSpeedProfile::CopyFrom(const CRotorSpeedProfile& other) {
  if (&other == this) return;
  SetSteps(other.speedStepCount_, other.StepStart(), other.StepRpm(), other.StepAcceleration());
  variableSpeed_ = other.variableSpeed_;
  scheduleMode_ = other.scheduleMode_;
  fileName_ = other.fileName_;
  notWrittenWhy_ = other.notWrittenWhy_;
  builtFromScans_ = other.builtFromScans_;
}

float CRotorSpeedProfile::FinalSpeed() const {
  assert(speedStepCount_ > 0);
  return stepRpm_[speedStepCount_];
}

bool CRotorSpeedProfile::RescaleSpeeds(float a, float b, const std::string& path) {
  // Rotor stretch moves the cell outwards with the square of the speed; the
  // corrected speed gives the same centrifugal field at the shifted radius.
  for (int i = 1; i <= speedStepCount_; ++i) {
    const float rpm = stepRpm_[i];
    const float stretch = static_cast<float>(static_cast<double>(b) * rpm * rpm * 1e-6);
    stepRpm_[i] = std::floor(rpm * std::sqrt(a / (a - stretch)));
  }
  StepsChanged();
  return SaveSpeedSteps(path);
}

void CRotorSpeedProfile::BuildSpeedCourse() {
  const int n = speedStepCount_;
  if (n == 0) {
    coursePointCount_ = 1;
    courseTimes_.Resize(1, 1);
    courseRpms_.Resize(1, 1);
    return;
  }
  coursePointCount_ = 2 * n + 1;
  courseTimes_.Resize(1, coursePointCount_);
  courseRpms_.Resize(1, coursePointCount_);
  // The first ramp is drawn from time 0, as the run starts the rotor.
  courseTimes_[2] = stepRpm_[1] / stepAcceleration_[1];
  courseRpms_[2] = stepRpm_[1];
  for (int i = 2; i <= n; ++i) {
    courseTimes_[2 * i - 1] = stepStart_[i];
    courseRpms_[2 * i - 1] = stepRpm_[i - 1];
    courseTimes_[2 * i] = stepStart_[i] + RampDuration(i);
    courseRpms_[2 * i] = stepRpm_[i];
  }
  courseTimes_[2 * n + 1] = courseTimes_[2 * n] + 600.0f;
  courseRpms_[2 * n + 1] = stepRpm_[n];
}

const float* CRotorSpeedProfile::SpeedCourseTimes() {
  if (courseTimes_.size() == 0) BuildSpeedCourse();
  return courseTimes_.data();
}

const float* CRotorSpeedProfile::SpeedCourseRpms() {
  if (courseRpms_.size() == 0) BuildSpeedCourse();
  return courseRpms_.data();
}

int CRotorSpeedProfile::SpeedCoursePointCount() {
  if (coursePointCount_ == 0) BuildSpeedCourse();
  return coursePointCount_;
}

double CRotorSpeedProfile::RpmOfStep(int step, double t) const {
  if (step == 0) return 0.0;
  const double from = step == 1 ? 0.0 : stepRpm_[step - 1];
  const double to = stepRpm_[step];
  const double ramp = RampSeconds(step);
  const double u = t - stepStart_[step];
  // Written as "not before the end" so that a ramp of no length, or one
  // that a zero acceleration makes undefined, is at its target at once.
  if (!(u < ramp)) return to;
  return from + (to - from) * u / ramp;
}

double CRotorSpeedProfile::RpmAt(double t) const {
  int step = 0;
  for (int i = 1; i <= speedStepCount_; ++i)
    if (t >= stepStart_[i]) step = i;
  return RpmOfStep(step, t);
}

namespace {

// Two-point Gauss-Legendre quadrature of the square of a speed linear on
// [a, b]: exact, and its nodes lie inside, clear of the jumps that a ramp
// cut short by the next step leaves at the ends.
template <typename Speed>
double SquaredOver(double a, double b, const Speed& speed) {
  const double h = b - a;
  if (!(h > 0.0)) return 0.0;
  const double offset = 0.5 / std::sqrt(3.0);
  const double mid = 0.5 * (a + b);
  const double r1 = speed(mid - offset * h), r2 = speed(mid + offset * h);
  return 0.5 * h * (r1 * r1 + r2 * r2);
}

}  // namespace

void CRotorSpeedProfile::StepsChanged() {
  // The speed is linear between the starts and ramp ends of the steps, so
  // omega^2 is quadratic there. The step in force at t is the last one (in
  // the order of the steps) that has begun by t: the set of begun steps
  // only grows with t, so a walk through the starts in ascending order
  // finds it for every piece at once.
  knots_.assign(1, 0.0);
  for (int i = 1; i <= speedStepCount_; ++i)
    for (const double k :
         {static_cast<double>(stepStart_[i]), static_cast<double>(stepStart_[i]) + RampSeconds(i)})
      if (std::isfinite(k) && k > 0.0) knots_.push_back(k);
  std::sort(knots_.begin(), knots_.end());
  knots_.erase(std::unique(knots_.begin(), knots_.end()), knots_.end());
  std::vector<int> byStart;
  for (int i = 1; i <= speedStepCount_; ++i)
    if (!std::isnan(stepStart_[i])) byStart.push_back(i);
  std::stable_sort(byStart.begin(), byStart.end(),
                   [&](int a, int b) { return stepStart_[a] < stepStart_[b]; });
  pieceStep_.assign(knots_.size(), 0);
  knotIntegral_.assign(knots_.size(), 0.0);
  std::size_t begun = 0;
  int inForce = 0;
  for (std::size_t j = 0; j < knots_.size(); ++j) {
    // A point inside the piece: no start lies between it and the knot.
    const double inside =
        j + 1 < knots_.size() ? 0.5 * (knots_[j] + knots_[j + 1]) : knots_[j] + 1.0;
    for (; begun < byStart.size() && inside >= stepStart_[byStart[begun]]; ++begun)
      inForce = std::max(inForce, byStart[begun]);
    pieceStep_[j] = inForce;
    if (j + 1 < knots_.size())
      knotIntegral_[j + 1] =
          knotIntegral_[j] +
          SquaredOver(knots_[j], knots_[j + 1], [&](double t) { return RpmOfStep(inForce, t); });
  }
}

double CRotorSpeedProfile::Omega2tAt(double t) const {
  if (!(t > 0.0) || knots_.empty()) return 0.0;
  const std::size_t j =
      static_cast<std::size_t>(std::upper_bound(knots_.begin(), knots_.end(), t) - knots_.begin()) -
      1;
  const int step = pieceStep_[j];
  const double integral =
      knotIntegral_[j] + SquaredOver(knots_[j], t, [&](double u) { return RpmOfStep(step, u); });
  const double radPerSecondPerRpm = std::numbers::pi / 30.0;
  return integral * radPerSecondPerRpm * radPerSecondPerRpm;
}
