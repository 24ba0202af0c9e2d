#include "tools/TimeStampAnalysis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "data/CRotorSpeedProfile.h"
#include "data/ListFiles.h"
#include "data/LoadMessages.h"
#include "data/ScanDataSet.h"
#include "data/ScanFileTimes.h"
#include "data/ScanFileWriter.h"
#include "data/ScanReaderOptions.h"
#include "data/ShowTextFile.h"
#include "ui/Boxes.h"
#include "platform/ReplacingFile.h"
#include "data/ScanTimesChanged.h"
#include "data/SpeedSeries.h"

namespace {

constexpr double kOutlierSeconds = 60.0;

// The modification time of a file, seconds since the epoch; false when the
// file cannot be read.
bool ModificationTime(const std::string& path, double& seconds) {
  std::ifstream probe(path);
  if (!probe) return false;
  const ScanFileTimes t = ReadFileTimes(path);
  if (t.FileTimesValid == 0) return false;
  seconds = static_cast<double>(t.LastWriteTime.Seconds) + t.LastWriteTime.Nanoseconds * 1e-9;
  return true;
}

void CouldNotOpen(const std::string& path) {
  ErrorBox(FormatText("\n\aAttention: could not open %s", path.c_str()));
}

std::string TimeText(double seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::string text = std::ctime(&t);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

const ScanHeader& HeaderAt(int position) {
  const auto& d = ScanDataSet;
  return d.ScanHeaders[d.ScanTimeOrder[position]];
}

bool Marked(const ScanHeader& h) {
  return HasTimeStampTag(h.Description);
}

std::string FileName(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

// The scans (time-order positions) whose file times are not later than
// their predecessor's, as a message; empty when the times increase.
std::string TimesNotIncreasing(const OneBasedArray<std::string>& paths,
                               const std::vector<double>& times) {
  constexpr int kNamedPairs = 5;
  std::string named;
  int pairs = 0;
  for (int k = 2; k < static_cast<int>(times.size()); ++k) {
    if (times[k] > times[k - 1]) continue;
    if (++pairs > kNamedPairs) continue;
    named += FormatText("\nscan %d (%s, %s) is not later than scan %d (%s, %s)", k,
                        FileName(paths[k]).c_str(), TimeText(times[k]).c_str(), k - 1,
                        FileName(paths[k - 1]).c_str(), TimeText(times[k - 1]).c_str());
  }
  if (pairs == 0) return {};
  if (pairs > kNamedPairs) named += FormatText("\nand %d more", pairs - kNamedPairs);
  return "The files' modification times do not increase from scan to scan, so they cannot "
         "give the scans' times (copying a folder gives its files the time of the copy):" +
         named + "\nNo time was changed.";
}

// File times spread over less than this share of the recorded span carry no
// information on the run: the time stamp check asks for a manual factor
// then, and the restore refuses them.
constexpr double kNoFileTimesRatio = 0.1;

// File times (time-order positions) far closer together than the scans'
// recorded times cannot be the times the scans were written (a copy without
// its times, written in a fraction of a second), as a message naming the
// scans; empty when they can be.
std::string TimesNotTheRuns(const OneBasedArray<std::string>& paths,
                            const std::vector<double>& times) {
  const int n = static_cast<int>(times.size()) - 1;
  double first = HeaderAt(1).RecordedTime, last = first;
  for (int k = 2; k <= n; ++k) {
    first = std::min(first, HeaderAt(k).RecordedTime);
    last = std::max(last, HeaderAt(k).RecordedTime);
  }
  const double recorded = last - first, files = times[n] - times[1];
  if (recorded < kOutlierSeconds || files > kNoFileTimesRatio * recorded) return {};
  return FormatText(
      "The files' modification times cannot be the run's: scan 1 (%s) to scan %d (%s) were "
      "written within %.3f s, while the scans record %.0f s from the first to the last (a copy "
      "that does not keep the files' times gives them the time of the copy).\nNo time was "
      "changed.",
      FileName(paths[1]).c_str(), n, FileName(paths[n]).c_str(), files, recorded);
}

}  // namespace

bool ReadTimeStampMark(bool& mixed, double threshold) {
  mixed = false;
  const auto& d = ScanDataSet;
  if (d.NFILES <= 0 || (ScanReaderOptions.FluorescenceData && threshold > 1.001)) return true;
  const bool first = Marked(HeaderAt(1));
  if (!first) return false;
  for (int k = 2; k < d.NFILES; ++k)
    if (!Marked(HeaderAt(k))) mixed = true;
  return d.NFILES > 1 && Marked(HeaderAt(d.NFILES));
}

TimeStampOutcome TimeStampOutliers(bool showReport, double threshold) {
  TimeStampOutcome out;
  auto& d = ScanDataSet;
  const int N = d.NFILES;
  if (N <= 1) return out;
  d.DataChanged = true;
  BuildFileNameList(0);
  const auto& paths = FileNameList.Paths;
  double t1 = 0.0, tN = 0.0;
  if (!ModificationTime(paths[1], t1)) {
    CouldNotOpen(paths[1]);
    out.Failed = true;
    return out;
  }
  if (!ModificationTime(paths[N], tN)) {
    CouldNotOpen(paths[N]);
    out.Failed = true;
    return out;
  }
  out.FileDifferences.assign(N + 1, 0.0);
  out.RecordedDifferences.assign(N + 1, 0.0);
  const double r1 = HeaderAt(1).RecordedTime;
  out.FileDifferences[N] = tN - t1;
  out.RecordedDifferences[N] = HeaderAt(N).RecordedTime - r1;
  const double EN = out.RecordedDifferences[N];
  const double f = EN >= kOutlierSeconds ? out.FileDifferences[N] / EN : 0.0;
  std::string report = FormatText("t1 = %s\n", TimeText(t1).c_str());
  const auto line = [&](int k, double tk, bool outlier) {
    const double F = out.FileDifferences[k], E = out.RecordedDifferences[k], P = f * E;
    return (outlier ? FormatText("OUTLIER %s: ", paths[k].c_str()) : std::string()) +
           FormatText(
               "t%d = %s, \tdelta-t(%d-1) = %.1f sec, \t%.1f elapsed time difference "
               "recorded in file; discrepancy = %.1f; [residual from OS projection = %f]\n",
               k, TimeText(tk).c_str(), k, F, E, F - E, P - F);
  };
  for (int k = 2; k <= N - 1; ++k) {
    double tk = 0.0;
    if (!ModificationTime(paths[k], tk)) {
      CouldNotOpen(paths[k]);
      out.Failed = true;
      out.Factor = 1.0;
      return out;
    }
    out.FileDifferences[k] = tk - t1;
    out.RecordedDifferences[k] = HeaderAt(k).RecordedTime - r1;
    if (f > 0.0) {
      const bool outlier =
          std::fabs(f * out.RecordedDifferences[k] - out.FileDifferences[k]) > kOutlierSeconds;
      if (outlier) ++out.Outliers;
      report += line(k, tk, outlier);
    }
  }
  out.Factor = f;
  if (f > threshold) {
    report += line(N, tN, false);
    if (out.Outliers > 0)
      report += FormatText("\n\n--> attention - found %d files with odd time stamp (see above)",
                           out.Outliers);
    report +=
        FormatText("\n\n--> correction factor (delta-file timestamp/delta-recorded time) = %f", f);
    const std::filesystem::path first(paths[1]);
    const std::string path =
        (first.parent_path() / ("timestampanalysis" + first.extension().string())).string();
    if (!platform::WriteFileReplacing(path, report + "\n")) {
      CouldNotOpen(path);
      out.Failed = true;
      out.Factor = 1.0;
      return out;
    }
    out.ReportPath = path;
    if (showReport) ShowTextFile(path);
  }
  return out;
}

bool TimeStampCheckWith(platform::WindowHandle window, double threshold, bool autoload) {
  auto& d = ScanDataSet;
  if (d.EquilibriumDataMode) {
    for (int i = 1; i <= d.NFILES; ++i) d.ScanHeaders[i].TimeStampChecked = true;
    return false;
  }
  bool mixed = false;
  const bool nothing = ReadTimeStampMark(mixed, threshold);
  // Mixed marks stop the check before anything is written: there is no
  // corrected list for the caller to load.
  if (mixed) {
    ErrorBox("Attention: some scans time corrected, others not");
    return false;
  }
  if (nothing) return false;
  const TimeStampOutcome outcome = TimeStampOutliers(true, threshold);
  if (outcome.Failed) return false;
  double f = outcome.Factor;
  bool manual = false;
  const char* caption = "CHECK TIME STAMP";
  const auto ask = [&](const std::string& text) {
    return platform::Current().ShowMessageBox(
               {window, text, caption, platform::BoxIcon::Question, platform::BoxButtons::YesNo}) ==
           platform::BoxAnswer::Yes;
  };
  if (f <= kNoFileTimesRatio) {
    if (!ask("Attention: no time stamp information available - enter manually (version# >= 6)?"))
      return false;
    float entry = 1.0f;
    if (!InputFloatIn(window, entry, 1.0f, true, "time dilation factor", caption)) return false;
    f = entry;
    manual = true;
  }
  if (f <= threshold) return false;
  if (!autoload && !ask("save corrected files and reload?")) return false;
  BuildFileNameList(0);
  auto& paths = FileNameList.Paths;
  for (int k = 1; k <= d.NFILES; ++k) {
    const int i = d.ScanTimeOrder[k];
    const std::filesystem::path old(paths[k]);
    paths[k] = (old.parent_path() / ("tcorr_" + old.filename().string())).string();
    ScanHeader& h = d.ScanHeaders[i];
    h.Description =
        FormatText(manual ? "[TIMESTAMP CORRECTED %f (manual)]" : "[TIMESTAMP CORRECTED %f]", f) +
        h.Description;
    h.Time *= f;
    h.RecordedTime *= f;
    h.StampCorrectedTime *= f;
    h.Omega2t *= f;
    h.TimeStampChecked = true;
    const int n = d.ScanPointCount[i];
    const bool third = d.ScanSecondColumn[i].size() >= n && n > 0;
    float* signal = d.ScanSignal[i].data();
    float* second = third ? d.ScanSecondColumn[i].data() : nullptr;
    // Intensity data keep the reference intensity in the second column.
    const bool intensity = ScanReaderOptions.IntensityData && third;
    WriteScanFileCurve(paths[k], n, d.ScanRadius[i].data(), intensity ? second : signal,
                       intensity ? signal : second, h.Description, false, FileTimesOf(h),
                       HeaderLineValuesOf(h));
  }
  ScanTimesChanged(window);
  return WriteListFile(true);
}

namespace {

float Omega2Of(const ScanHeader& h) {
  const float omega = h.Rpm * 0.10471975511965977f;
  return omega * omega;
}

// The w^2t of every scan (time order, [1..NFILES]) at the file times given,
// the reference's kept: what the rotor gained over the course it ran
// between the reference's time and each scan's. At one speed, that speed;
// with a speed course coupled, the course at the restored times; else each
// scan's own header speed since the scan before it, since a run changes
// speed after the last scan of a speed and the next scan follows at the new
// one.
std::vector<double> Omega2tOfRestoredTimes(int reference, const std::vector<double>& fileTimes) {
  const auto& d = ScanDataSet;
  const int N = d.NFILES;
  const ScanHeader& ref = HeaderAt(reference);
  std::vector<double> w2t(static_cast<std::size_t>(N) + 1, ref.Omega2t);
  const auto at = [&](int k) -> double& { return w2t[static_cast<std::size_t>(k)]; };
  const auto time = [&](int k) { return fileTimes[static_cast<std::size_t>(k)]; };
  if (!HasVariableSpeed(N, d.ScanHeaders.data())) {
    const float omega2 = Omega2Of(ref);
    for (int k = 1; k <= N; ++k) at(k) = ref.Omega2t + omega2 * (time(k) - time(reference));
  } else if (d.UsingSpeedSteps && d.DataSpeedProfile) {
    const CRotorSpeedProfile& course = *d.DataSpeedProfile;
    const double atReference = course.Omega2tAt(ref.Time);
    for (int k = 1; k <= N; ++k)
      at(k) = ref.Omega2t + (course.Omega2tAt(ref.Time + time(k) - time(reference)) - atReference);
  } else {
    for (int k = reference + 1; k <= N; ++k)
      at(k) = at(k - 1) + Omega2Of(HeaderAt(k)) * (time(k) - time(k - 1));
    for (int k = reference - 1; k >= 1; --k)
      at(k) = at(k + 1) - Omega2Of(HeaderAt(k + 1)) * (time(k + 1) - time(k));
  }
  at(reference) = ref.Omega2t;
  return w2t;
}

}  // namespace

bool RestoreTimesFromFiles(int reference) {
  auto& d = ScanDataSet;
  const int N = d.NFILES;
  if (N < 2 || reference < 1 || reference > N) return false;
  BuildFileNameList(0);
  const auto& paths = FileNameList.Paths;
  std::vector<double> times(N + 1, 0.0);
  for (int k = 1; k <= N; ++k)
    if (!ModificationTime(paths[k], times[k])) {
      CouldNotOpen(paths[k]);
      return false;
    }
  // Times that do not increase would give scans the same time (the copies
  // of a folder all carry the time of the copy) or put them out of order:
  // no run could be fitted with them.
  std::string stale = TimesNotIncreasing(paths, times);
  if (stale.empty()) stale = TimesNotTheRuns(paths, times);
  if (!stale.empty()) {
    ErrorBox(stale);
    return false;
  }
  const ScanHeader ref = HeaderAt(reference);
  const std::vector<double> omega2t = Omega2tOfRestoredTimes(reference, times);
  for (int k = 1; k <= N; ++k) {
    if (k == reference) continue;
    const double dt = times[k] - times[reference];
    ScanHeader& h = d.ScanHeaders[d.ScanTimeOrder[k]];
    h.Time = ref.Time + dt;
    h.RecordedTime = ref.RecordedTime + dt;
    h.StampCorrectedTime = ref.StampCorrectedTime + dt;
    h.Omega2t = omega2t[static_cast<std::size_t>(k)];
  }
  d.DataChanged = true;
  ScanTimesChanged(nullptr);
  return true;
}
