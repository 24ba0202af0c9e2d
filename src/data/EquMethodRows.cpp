// Instrument method files of equilibrium runs: 100 rows of six lines (speed,
// acceleration, duration, temperature, number of scans, "NO"), written from a
// speed profile with a readable summary beside them, and read back into
// speed steps.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "data/CRotorSpeedProfile.h"
#include "data/SpeedSeries.h"
#include "numerics/NumberLines.h"
#include "platform/BoundedFileRead.h"
#include "platform/Platform.h"
#include "platform/ReplacingFile.h"
#include "ui/Boxes.h"

namespace {

constexpr int MethodRowCount = 100;
constexpr int MaxMethodSteps = 49;
// An instrument ramp row is given half as much time again as the ideal
// ramp, and a scan takes 30% more than the nominal scan cycle.
constexpr float RampFactor = 1.5f;
constexpr float ScanFactor = 1.3f;

struct HoursMinutes {
  int hours = 0;
  int minutes = 0;
  int Seconds() const { return 3600 * hours + 60 * minutes; }
};

// floor(v) as an int; values beyond the int range are held at its ends and
// a value that is not a number gives 0.
int FloorToInt(float v) {
  if (!(v == v)) return 0;
  const double f = std::floor(static_cast<double>(v));
  if (f >= 2147483647.0) return 2147483647;
  if (f <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(f);
}

// Whole hours and minutes of a duration, truncated. A negative duration
// (a step shorter than its ramp row) has no meaning on the instrument and
// becomes 0:00.
HoursMinutes SplitDuration(float seconds) {
  HoursMinutes d;
  if (!(seconds > 0.0f)) return d;
  d.hours = seconds >= 3600.0f ? FloorToInt(seconds / 3600.0f) : 0;
  d.minutes = FloorToInt((seconds - 3600.0f * static_cast<float>(d.hours)) / 60.0f);
  if (d.minutes == 60) {
    d.minutes = 0;
    ++d.hours;
  }
  return d;
}

// Both written whole or not at all (platform/ReplacingFile.h).
struct MethodFiles {
  platform::ReplacingFile methodFile, summaryFile;
  std::FILE* method = nullptr;
  std::FILE* summary = nullptr;
};

// One row in the method file and, for rows of the program, in the summary.
struct MethodRow {
  int rpm = 0;
  int acceleration = 0;
  bool hold = false;
  HoursMinutes duration;
  int temperature = 0;
  int scans = 0;
};

void WriteRow(MethodFiles& files, const MethodRow& row, bool summarize) {
  std::fprintf(files.method, "%d\n%d\n", row.rpm, row.acceleration);
  if (row.hold)
    std::fprintf(files.method, "hold\n");
  else
    std::fprintf(files.method, "%d:%02d\n", row.duration.hours, row.duration.minutes);
  std::fprintf(files.method, "%d\n%d\n", row.temperature, row.scans);
  if (!summarize) return;
  if (row.hold)
    std::fprintf(files.summary, "%d\t%d\thold\t%d\t0\n", row.rpm, row.acceleration,
                 row.temperature);
  else
    std::fprintf(files.summary, "%d\t%d\t%d:%02d\t%d\t%d\n", row.rpm, row.acceleration,
                 row.duration.hours, row.duration.minutes, row.temperature, row.scans);
}

void ShowTooManySteps() {
  platform::Current().ShowMessageBox({nullptr, "too many speed steps",
                                      "CALCULATE MINIMUM TIME TO EQ",
                                      platform::BoxIcon::Information, platform::BoxButtons::Ok});
}

}  // namespace

std::string MethodSummaryPath(const std::string& methodPath) {
  std::filesystem::path p(methodPath);
  p.replace_filename(p.stem().string() + ".MethodRows.txt");
  return p.string();
}

bool CRotorSpeedProfile::WriteEquMethodRows(const std::string& methodPath, float cycleSeconds,
                                            int temperature, int finalScans, int maxScansPerStep,
                                            bool convertBack) {
  const int n = speedStepCount_;
  if (n > MaxMethodSteps) {
    ShowTooManySteps();
    return false;
  }
  // Every row but the last needs the start of the step after it; a single
  // step has none, and its scan count and hold time would be made up.
  if (n < 2) {
    ShowMessage("cannot write an EQU method from " + fileName_ +
                ": a method needs at least two speed steps");
    return false;
  }
  MethodFiles files;
  files.method = files.methodFile.Open(methodPath) ? files.methodFile.Stream() : nullptr;
  if (files.method == nullptr) {
    ShowMessage("\n\aAttention: could not open " + methodPath + " (" + files.methodFile.Why() +
                ")");
    return false;
  }
  const std::string summaryPath = MethodSummaryPath(methodPath);
  files.summary = files.summaryFile.Open(summaryPath) ? files.summaryFile.Stream() : nullptr;
  if (files.summary == nullptr) {
    ShowMessage("\n\aAttention: could not open " + summaryPath + " (" + files.summaryFile.Why() +
                ")");
    return false;
  }

  // Whole minutes of a scan cycle; one beyond a year is held there (it
  // leaves room for no scan either way).
  const int cycleMinutes = FloorToInt(std::ceil(std::min(cycleSeconds / 60.0f, 525960.0f)));
  int effective = n;  // trailing steps that repeat the final speed add nothing
  while (effective > 1 && stepRpm_[effective] == stepRpm_[effective - 1]) --effective;

  int i = 0;  // steps 1..i are written
  bool holdPending = false;
  HoursMinutes rampTime;
  for (int r = 1; r <= MethodRowCount; ++r) {
    if (0 < i && i < effective && !holdPending) {
      if (stepStart_[i + 1] <= stepStart_[i]) ++i;
      if (i < effective && stepRpm_[i + 1] == stepRpm_[i]) ++i;
    }
    MethodRow row;
    row.temperature = temperature;
    const bool program = i < effective;
    if (!program) {
      row.acceleration = 400;
    } else {
      const int s = i + 1;
      const bool finalStep = i == effective - 1 && i != 0;
      row.rpm = FloorToInt(stepRpm_[s]);
      row.acceleration = FloorToInt(stepAcceleration_[s]);
      if (!holdPending) {
        const float previous = i == 0 ? 0.0f : stepRpm_[i];
        rampTime =
            SplitDuration(std::fabs(stepRpm_[s] - previous) * RampFactor / stepAcceleration_[s]);
        row.duration = rampTime;
        if (finalStep) {
          row.scans = finalScans;
        } else {
          const float room =
              stepStart_[s + 1] - stepStart_[s] - static_cast<float>(rampTime.Seconds());
          const float fit =
              std::floor(room / (ScanFactor * 60.0f * static_cast<float>(cycleMinutes)));
          // No negative scan counts when the ramp row outlasts the step.
          row.scans = std::max(std::min(FloorToInt(fit), maxScansPerStep), 0);
        }
        holdPending = true;
      } else {
        if (finalStep)
          row.hold = true;
        else
          row.duration = SplitDuration(stepStart_[s + 1] - stepStart_[s] -
                                       static_cast<float>(rampTime.Seconds()));
        holdPending = false;
        ++i;
      }
    }
    WriteRow(files, row, program);
    std::fprintf(files.method, r < MethodRowCount ? "NO\n" : "NO");
  }
  // Both are finished before either is put in place: a summary is never
  // left beside a method that could not be written.
  const bool finished = files.methodFile.Finish() && files.summaryFile.Finish();
  files.method = files.summary = nullptr;
  if (!finished || !files.methodFile.PutInPlace() || !files.summaryFile.PutInPlace()) {
    ShowMessage("\n\aAttention: could not open " + methodPath);
    return false;
  }
  if (convertBack) {
    const auto folder = std::filesystem::path(methodPath).parent_path();
    // The cycle the method was written with: asked again, a cancel left
    // an empty steps file.
    return ConvertEquToSpeedSteps(methodPath, (folder / SpeedStepsFileName).string(), cycleSeconds);
  }
  return true;
}

namespace {

struct MethodRowValues {
  float rpm = 0.0f;
  float acceleration = 0.0f;
  float duration = 0.0f;  // s; -1 for "hold"
  float temperature = 0.0f;
  float scans = 0.0f;
};

// The one word of a line; why not, when the line holds none or more.
std::string OneWordOf(std::string_view line, int number, std::string_view& word) {
  const std::vector<std::string_view> words = LineWords(line);
  if (words.size() == 1) {
    word = words[0];
    return {};
  }
  if (words.empty()) return "line " + std::to_string(number) + " holds no value";
  return LineWordProblem(number, words[1], "a second word where the line holds one value");
}

// The value of a line that holds one number.
std::string LineNumber(std::string_view line, int number, float& value) {
  std::string_view word;
  if (std::string problem = OneWordOf(line, number, word); !problem.empty()) return problem;
  if (std::string why = FloatWordProblem(word, value); !why.empty())
    return LineWordProblem(number, word, why);
  return {};
}

// The speed and acceleration lines of a row, taken as a speedsteps.txt
// line takes them (StepSpeedProblem, StepRateProblem).
std::string LineSpeed(std::string_view line, int number, float& value) {
  if (std::string problem = LineNumber(line, number, value); !problem.empty()) return problem;
  return StepSpeedProblem(number, LineWords(line)[0], value);
}
std::string LineRate(std::string_view line, int number, float& value) {
  if (std::string problem = LineNumber(line, number, value); !problem.empty()) return problem;
  return StepRateProblem(number, LineWords(line)[0], value);
}

// A duration line, "hold" (-1) or "h:mm" (whole hours alone, or "h:mm:ss",
// whose seconds a method row does not count), in seconds.
std::string LineDuration(std::string_view line, int number, float& seconds) {
  std::string_view word;
  if (std::string problem = OneWordOf(line, number, word); !problem.empty()) return problem;
  if (word == "hold") {
    seconds = -1.0f;
    return {};
  }
  float parts[3] = {0.0f, 0.0f, 0.0f};
  std::size_t count = 0;
  bool read = true;
  for (std::size_t from = 0; read && from <= word.size(); ++count) {
    std::size_t colon = word.find(':', from);
    if (colon == std::string_view::npos) colon = word.size();
    read = count < 3 && FloatWordProblem(word.substr(from, colon - from), parts[count]).empty();
    from = colon + 1;
  }
  if (!read) return LineWordProblem(number, word, "which is no duration (h:mm, or hold)");
  seconds = static_cast<float>(static_cast<double>(parts[1]) * 60.0 +
                               static_cast<double>(parts[0]) * 3600.0);
  return {};
}

// The rows of a method text, up to 100 and up to the first "hold" row, read
// whole: a value line that holds no number through and through names its
// line and word (it was read as its leading number, or as 0). A row needs
// its five value lines; the "NO" line may be missing at the end.
std::string ParseMethodRows(std::string_view text, std::vector<MethodRowValues>& rows) {
  std::vector<std::string_view> lines;
  NumberTextLines reader(text);
  for (std::string_view line; reader.Next(line);) lines.push_back(line);
  for (std::size_t k = 0;
       k + 5 <= lines.size() && rows.size() < static_cast<std::size_t>(MethodRowCount); k += 6) {
    MethodRowValues row;
    const int n = static_cast<int>(k) + 1;
    std::string problem = LineSpeed(lines[k], n, row.rpm);
    if (problem.empty()) problem = LineRate(lines[k + 1], n + 1, row.acceleration);
    if (problem.empty()) problem = LineDuration(lines[k + 2], n + 2, row.duration);
    if (problem.empty()) problem = LineNumber(lines[k + 3], n + 3, row.temperature);
    if (problem.empty()) problem = LineNumber(lines[k + 4], n + 4, row.scans);
    if (!problem.empty()) return problem;
    rows.push_back(row);
    if (row.duration < 0.0f) break;
  }
  return {};
}

// The largest method file read: 100 rows of six short lines.
constexpr std::size_t kLargestMethodFile = std::size_t{1} << 20;

}  // namespace

bool CRotorSpeedProfile::SpeedStepsFromEqu(const std::string& methodPath,
                                           std::optional<float> cycleSeconds) {
  std::string text;
  if (const FileReadResult read = ReadBoundedRegularFile(methodPath, kLargestMethodFile, text);
      read != FileReadResult::Read) {
    ShowMessage("\n\aAttention: could not read the method file " + methodPath +
                (read == FileReadResult::CannotOpen
                     ? std::string()
                     : " (" + FileReadProblem(read, kLargestMethodFile) + ")") +
                "; no speed steps are made from it");
    return false;
  }
  std::vector<MethodRowValues> rows;
  if (const std::string problem = ParseMethodRows(text, rows); !problem.empty()) {
    ShowMessage("\n\aAttention: the method file " + methodPath + " is damaged: " + problem +
                "; no speed steps are made from it");
    return false;
  }
  if (rows.empty()) {
    ShowMessage("\n\aAttention: the method file " + methodPath +
                " holds no method row; no speed steps are made from it");
    return false;
  }
  const int count = static_cast<int>(rows.size());
  auto row = [&](int k) -> const MethodRowValues& { return rows[static_cast<std::size_t>(k - 1)]; };

  // Scans between the ramps take time that the durations of the rows do not
  // hold; the cycle time is asked only where such scans exist.
  std::vector<float> starts{0.0f}, rpms{0.0f}, accelerations{0.0f};
  auto addStep = [&](float start, const MethodRowValues& r) {
    starts.push_back(start);
    rpms.push_back(r.rpm);
    accelerations.push_back(r.acceleration);
  };
  float t = row(1).duration;
  float cycle = 0.0f;
  addStep(0.0f, row(1));
  if (count >= 2 && row(2).rpm != row(1).rpm && row(1).scans > 0.0f) {
    if (cycleSeconds)
      cycle = *cycleSeconds;
    else if (!InputFloat(cycle, 0.0f, true, "scan cycle time (sec)", "CREATE SPEEDSTEPS from EQU"))
      return false;
    t += row(1).scans * cycle;
  }
  for (int k = 2; k <= count; ++k) {
    if (row(k).rpm == row(k - 1).rpm) {
      t += row(k).duration;
      continue;
    }
    addStep(t, row(k));
    t += row(k).duration;
    t -= row(k - 1).scans * cycle;
    if (k + 1 <= count && row(k + 1).rpm != row(k).rpm) t += row(k).scans * cycle;
  }
  SetSteps(static_cast<int>(starts.size()) - 1, starts.data(), rpms.data(), accelerations.data());
  return true;
}
