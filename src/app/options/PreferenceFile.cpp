/*
 * Keeps the program options in a text file with one number per line, where the position alone
 * tells which option a number belongs to. A table gives each line after the first three functions:
 * one applies a number found, one acts when the line is missing, and one writes the current value.
 * Reading and writing walk the same table, so their order cannot drift apart. The options
 * themselves live in global records, which the menu commands change too. A read that finds lines
 * missing, or another optimiser than the current one, ends by writing the whole file again.
 */
#include "app/options/PreferenceFile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "app/commands/RegularizationCommands.h"
#include "app/support/OptionBoxes.h"
#include "app/options/OptionCommands.h"
#include "app/support/ProgramOptions.h"
#include "state/DlsPreferences.h"
#include "state/LoadOptions.h"
#include "state/ProgramFlags.h"
#include "state/ProgramPaths.h"
#include "app/support/TXLAWindow.h"
#include "data/ScanDataSet.h"
#include "data/ScanReaderOptions.h"
#include "state/MainPlotLayout.h"
#include "state/DistributionSettingsRecords.h"
#include "state/LammThreadCount.h"
#include "models/FitDriver.h"
#include "ui/Boxes.h"
#include "ui/Sounds.h"
#include "platform/ReplacingFile.h"

namespace {

// Formats one number into a string of exactly the needed length. The type of the value must match
// the format, which is why floats are cast to double by the callers.
template <typename T>
std::string ValueLine(const char* format, T value) {
  // The first call only measures: 0.001 with "%.4f\n" gives "0.0010" and a line end, 7 characters.
  const int n = std::snprintf(nullptr, 0, format, value);
  // A negative result reports a formatting error and gives an empty string rather than a huge
  // size.
  std::string text(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  // The extra one in the size is for the terminating zero, which falls on the terminator the
  // string already owns.
  std::snprintf(text.data(), text.size() + 1, format, value);
  return text;
}

std::string FlagLine(bool on) {
  return on ? "1\n" : "0\n";
}

// More worker threads than this only cost memory; a damaged file asking for
// millions would fail to start them.
constexpr int kMostThreads = MostWorkerThreads;
// The largest time-stamp threshold code kept: a threshold of twice the
// expected time and more says nothing any more.
constexpr float kLargestThresholdCode = 1e6f;

// A thread count from the file or an entry box: truncated towards zero, at
// least one, since every worker pool needs a worker, and at most kMostThreads.
int ThreadCountOf(float value) {
  const float truncated = std::trunc(value);
  // NaN fails the comparison and gives one thread, as do zero and negative numbers. Infinity
  // passes it and is cut to kMostThreads below.
  if (!(truncated >= 1.0f)) return 1;
  return truncated > static_cast<float>(kMostThreads) ? kMostThreads : static_cast<int>(truncated);
}

// A value of a damaged file brought into [low, high]; fallback when it is no
// number at all. Every value is clamped before it is converted to an integer.
float Clamped(float v, float low, float high, float fallback) {
  // NaN would fail both comparisons below and come out unchanged, so it is sorted out first;
  // infinities end at low or high.
  if (std::isnan(v)) return fallback;
  return v < low ? low : v > high ? high : v;
}

// The time-stamp threshold as the file keeps it; with the sign flipped it
// also says that the check is off.
int TimestampThresholdCode(float sign) {
  // With a threshold of 1.25, a sign of 1 gives 25000 and a sign of -1 gives -25000.
  return TimestampThresholdCodeOf(ProgramOptions.TimestampThreshold, sign);
}

bool AskPreferenceSetting(TXLAWindow& window, const char* question) {
  return AskYesNoBox(window, question, "SET PREFERENCE");
}

void NoteRegularizationSwitch(TXLAWindow& window, int code) {
  static constexpr std::array<const char*, 4> kNotes = {
      "Please Note: Switching now to Maximum Entropy Regularization",
      "Please Note: Switching now to Tikhonov Regularization",
      "Please Note: Switching now to Weighted Third Derivative Regularization",
      "Please Note: Switching now to Max Ent & Tikhonov Regularization"};
  ShowOkBox(window, kNotes[static_cast<std::size_t>(code - 1)], "continuous distribution");
}

// Small whole numbers are exact in a float, so plain equality is enough. Any other number, NaN
// included, gives no choice, and the caller keeps the current optimiser.
std::optional<OptimizerChoice> OptimizerOfCode(float v) {
  if (v == 1.0f) return OptimizerChoice::Simplex;
  if (v == 2.0f) return OptimizerChoice::SimulatedAnnealing;
  if (v == 3.0f) return OptimizerChoice::LevenbergMarquardt;
  return std::nullopt;
}

// One line of the file: how it is applied when present (a change that must
// be written back raises rewrite), what holds when it is missing, and how it
// is written.
struct PreferenceLine {
  // These are plain function pointers, so the lambdas below cannot capture anything and work on
  // the global records. A reader may raise rewrite but must not clear it, since an earlier line
  // may have asked for it.
  void (*read)(TXLAWindow& window, float v, bool& rewrite);
  void (*missing)(TXLAWindow& window);
  std::string (*write)();
};

// Lines 2 to 24; line 1 (the disclaimer) is applied before, also in batch mode.
const std::array<PreferenceLine, kPreferenceLineCount - 1>& PreferenceLines() {
  // Element k is line k + 2 of the file and number k + 1 of the values read. A new option belongs
  // at the end, as an insertion would shift the meaning of every later line in existing files. The
  // array size must grow with it: an element left out would hold null pointers, which reading and
  // writing would call.
  static const std::array<PreferenceLine, kPreferenceLineCount - 1> kLines = {{
      // 2: radial step of the common grid, cm
      {[](TXLAWindow&, float v, bool&) {
         // Zero, negative numbers and NaN give the default of 0.001 cm, while a positive number is
         // brought into 0.00001 to 0.1, so 0.5 becomes 0.1.
         ScanDataSet.RadialResolution = v > 0.0f ? Clamped(v, 1e-5f, 0.1f, 0.001f) : 0.001f;
       },
       [](TXLAWindow&) { ScanDataSet.RadialResolution = 0.001f; },
       [] { return ValueLine("%.4f\n", static_cast<double>(ScanDataSet.RadialResolution)); }},
      // 3
      {[](TXLAWindow&, float v, bool&) { MainDisplayOptions.LiveUpdateResidualBitmap = v > 0; },
       [](TXLAWindow& w) {
         // Asked only while the file lacks this line; the rewrite at the end of reading stores the
         // answer, so the question does not come back at the next start.
         MainDisplayOptions.LiveUpdateResidualBitmap =
             AskPreferenceSetting(w, "update residuals bitmap during fit?");
       },
       [] { return FlagLine(MainDisplayOptions.LiveUpdateResidualBitmap); }},
      // 4
      {[](TXLAWindow&, float v, bool&) { MainDisplayOptions.LiveUpdateResidualPlot = v > 0; },
       [](TXLAWindow& w) {
         MainDisplayOptions.LiveUpdateResidualPlot =
             AskPreferenceSetting(w, "update residuals plot during fit?");
       },
       [] { return FlagLine(MainDisplayOptions.LiveUpdateResidualPlot); }},
      // 5
      {[](TXLAWindow&, float v, bool&) { MainDisplayOptions.LiveUpdateDataPlot = v > 0; },
       [](TXLAWindow&) { MainDisplayOptions.LiveUpdateDataPlot = false; },
       [] { return FlagLine(MainDisplayOptions.LiveUpdateDataPlot); }},
      // 6
      {[](TXLAWindow&, float v, bool&) { MainDisplayOptions.LiveUpdateDistributionPlot = v > 0; },
       [](TXLAWindow&) { MainDisplayOptions.LiveUpdateDistributionPlot = false; },
       [] { return FlagLine(MainDisplayOptions.LiveUpdateDistributionPlot); }},
      // 7
      {[](TXLAWindow&, float v, bool&) { Sounds.SoundsOn = v > 0; },
       [](TXLAWindow&) { Sounds.SoundsOn = false; }, [] { return FlagLine(Sounds.SoundsOn); }},
      // 8
      {[](TXLAWindow&, float v, bool&) { MainDisplayOptions.ScanColourFromTime = v > 0; },
       [](TXLAWindow&) { MainDisplayOptions.ScanColourFromTime = true; },
       [] { return FlagLine(MainDisplayOptions.ScanColourFromTime); }},
      // 9
      {[](TXLAWindow&, float v, bool&) { ProgramOptions.WizardMessagesOn = v > 0; },
       [](TXLAWindow&) { ProgramOptions.WizardMessagesOn = true; },
       [] { return FlagLine(ProgramOptions.WizardMessagesOn); }},
      // 10: regularisation 1 to 4; any other value leaves it
      {[](TXLAWindow& w, float v, bool&) {
         // An exact match with one of the four codes is needed, so 2.5 or NaN changes nothing.
         for (int code = 1; code <= 4; ++code) {
           if (v != static_cast<float>(code)) continue;
           // The user is told only when the file's code differs from the current one, and before
           // the switch is made, because the comparison needs the old code.
           if (code != CurrentRegularizationCode()) NoteRegularizationSwitch(w, code);
           SelectRegularizationCode(code);
         }
       },
       [](TXLAWindow&) {}, [] { return ValueLine("%d\n", CurrentRegularizationCode()); }},
      // 11
      {[](TXLAWindow&, float v, bool&) {
         ProgramOptions.UseIntegrationRangesFile = v > 0;
         // The ranges are loaded right away when the option is on, provided the hook has been
         // installed; otherwise only the flag is set.
         if (ProgramOptions.UseIntegrationRangesFile && PreferenceLinks.LoadIntegrationRanges)
           PreferenceLinks.LoadIntegrationRanges();
       },
       [](TXLAWindow&) { ProgramOptions.UseIntegrationRangesFile = false; },
       [] { return FlagLine(ProgramOptions.UseIntegrationRangesFile); }},
      // 12: threads of the normal equations, 0 for one thread
      {[](TXLAWindow&, float v, bool&) {
         // A value of 4 switches multithreading on with 4 threads; 0 switches it off and sets the
         // count to 1.
         DistributionSettings.MultithreadingOn = v > 0;
         DistributionSettings.ThreadCount = v > 0 ? ThreadCountOf(v) : 1;
       },
       [](TXLAWindow&) {
         // Without the line, multithreading is on with two threads, and the rewrite stores 2.
         DistributionSettings.MultithreadingOn = true;
         DistributionSettings.ThreadCount = 2;
       },
       [] {
         const auto& d = DistributionSettings;
         // Zero stands for "off", so the count chosen earlier is not kept in the file while
         // multithreading is off.
         return ValueLine("%d\n", d.MultithreadingOn ? d.ThreadCount : 0);
       }},
      // 13: optimiser
      {[](TXLAWindow&, float v, bool& rewrite) {
         // An unknown code leaves both the optimiser and the file as they are.
         const std::optional<OptimizerChoice> choice = OptimizerOfCode(v);
         if (!choice) return;
         // Compared before the assignment below, which would make the two equal.
         if (*choice != FitDriverSettings.OptimizerKind) rewrite = true;
         FitDriverSettings.OptimizerKind = *choice;
       },
       [](TXLAWindow&) {},
       [] { return ValueLine("%d\n", OptimizerCode(FitDriverSettings.OptimizerKind)); }},
      // 14
      {[](TXLAWindow&, float v, bool&) {
         DistributionSettings.SuppressBaselineCorrelation = v > 0;
       },
       [](TXLAWindow&) { DistributionSettings.SuppressBaselineCorrelation = true; },
       [] { return FlagLine(DistributionSettings.SuppressBaselineCorrelation); }},
      // 15: threads of the Lamm equation lists
      {[](TXLAWindow&, float v, bool&) { LammThreadCount = ThreadCountOf(v); },
       [](TXLAWindow&) { LammThreadCount = 2; },
       [] { return ValueLine("%d\n", LammThreadCount.load()); }},
      // 16: least time between live plot updates, s
      {[](TXLAWindow&, float v, bool&) {
         // Zero, negative numbers and NaN give one second; longer intervals are limited to an
         // hour.
         MainDisplayOptions.LiveUpdateInterval = v > 0 ? Clamped(v, 0.0f, 3600.0f, 1.0f) : 1.0f;
       },
       [](TXLAWindow&) { MainDisplayOptions.LiveUpdateInterval = 1.0f; },
       [] {
         // Kept to a tenth of a second.
         return ValueLine("%.1f\n", static_cast<double>(MainDisplayOptions.LiveUpdateInterval));
       }},
      // 17
      {[](TXLAWindow&, float v, bool&) { AlwaysLoadG2 = v > 0; },
       [](TXLAWindow&) { AlwaysLoadG2 = false; }, [] { return FlagLine(AlwaysLoadG2); }},
      // 18: time-stamp check on or off, in the sign
      {[](TXLAWindow&, float v, bool&) { LoadOptions.TimeStampCheckOn = v > 0; },
       [](TXLAWindow&) { LoadOptions.TimeStampCheckOn = true; },
       [] {
         return ValueLine("%d\n",
                          TimestampThresholdCode(LoadOptions.TimeStampCheckOn ? 1.0f : -1.0f));
       }},
      // 19: time-stamp threshold
      {[](TXLAWindow&, float v, bool&) {
         // Reverses TimestampThresholdCodeOf: 25000 becomes a threshold of about 1.25. Negative
         // codes and NaN count as 0 and give a threshold of 1.
         ProgramOptions.TimestampThreshold =
             1.0f + Clamped(v, 0.0f, kLargestThresholdCode, 0.0f) * 0.00001f;
       },
       [](TXLAWindow&) {}, [] { return ValueLine("%d\n", TimestampThresholdCode(1.0f)); }},
      // 20
      {[](TXLAWindow&, float v, bool&) { ProgramOptions.ErrorPropagationToSw = v > 0; },
       [](TXLAWindow&) { ProgramOptions.ErrorPropagationToSw = false; },
       [] { return FlagLine(ProgramOptions.ErrorPropagationToSw); }},
      // 21: spike filter
      {[](TXLAWindow&, float v, bool&) { ScanReaderOptions.SpikeFilterOn = v > 0; },
       [](TXLAWindow&) {}, [] { return FlagLine(ScanReaderOptions.SpikeFilterOn); }},
      // 22: spike level of absorbance scans
      {[](TXLAWindow&, float v, bool&) {
         // A level that is not positive and finite is ignored, so the value already in the
         // reader's options stays in force.
         if (v > 0 && std::isfinite(v)) ScanReaderOptions.SpikeThresholdAbsorbance = v;
       },
       [](TXLAWindow&) {},
       [] {
         // Scientific notation keeps four significant digits whatever the size of the level, where
         // a fixed number of decimals could lose a small one.
         return ValueLine("%.3e\n",
                          static_cast<double>(ScanReaderOptions.SpikeThresholdAbsorbance));
       }},
      // 23: spike level of fluorescence scans
      {[](TXLAWindow&, float v, bool&) {
         // The same rule as for absorbance: only a positive, finite level replaces the current
         // one.
         if (v > 0 && std::isfinite(v)) ScanReaderOptions.SpikeThresholdFluorescence = v;
       },
       [](TXLAWindow&) {},
       [] {
         return ValueLine("%.3e\n",
                          static_cast<double>(ScanReaderOptions.SpikeThresholdFluorescence));
       }},
      // 24
      {[](TXLAWindow&, float v, bool&) { ScanReaderOptions.FlagStrongGradients = v > 0; },
       [](TXLAWindow&) {}, [] { return FlagLine(ScanReaderOptions.FlagStrongGradients); }},
  }};
  // The table is built on the first call and lives until the program ends, so the reference stays
  // valid for all callers.
  return kLines;
}

}  // namespace

int TimestampThresholdCodeOf(float threshold, float sign) {
  // The sign is applied before rounding down, so a threshold of 1.5 gives 50000 or -50000.
  const float code = std::floor((threshold - 1.0f) * 100000.0f * sign);
  // Clamping would let NaN through, and converting it to an integer is undefined.
  if (std::isnan(code)) return 0;
  const float largest = kLargestThresholdCode;
  // The allowed side depends on the sign asked for: a threshold of 0.5 would give -50000 for the
  // sign 1 and 50000 for the sign -1, and both are cut to 0.
  return static_cast<int>(sign < 0.0f ? std::clamp(code, -largest, 0.0f)
                                      : std::clamp(code, 0.0f, largest));
}

bool ReadPreferences(TXLAWindow& window) {
  const std::optional<std::vector<float>> numbers =
      ReadPreferenceNumbers(ReadableCopy(ProgramPaths.PreferenceFile));
  // Returns before any option is touched, so neither the defaults for missing lines nor their
  // questions apply here.
  if (!numbers || numbers->empty()) return false;
  const std::vector<float>& v = *numbers;
  // The file can only grant the agreement; any other number leaves the flag as it was.
  if (v[0] == 1.0f) ProgramOptions.DisclaimerAgreed = true;
  // Leaving here keeps a batch run free of the questions and message boxes of the later lines, and
  // of the rewrite.
  if (BatchMode) return true;

  bool rewrite = false;
  const auto& lines = PreferenceLines();
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const std::size_t at = k + 1;  // index of the line's number in the file
    if (at < v.size()) {
      lines[k].read(window, v[at], rewrite);
    } else {
      lines[k].missing(window);
      // A missing radial step alone is no reason to write the file.
      if (k > 0) rewrite = true;
    }
  }
  // Written once after the loop: an earlier write would store the old values of lines not yet
  // applied.
  if (rewrite) {
    PlayOkSound();
    // A failed write is reported there and does not change the result, as the options have been
    // applied.
    WritePreferences(window);
  }
  return true;
}

bool WritePreferences(TXLAWindow& window) {
  const std::string path = ProgramPaths.PreferenceFile;
  std::string text = FlagLine(ProgramOptions.DisclaimerAgreed);
  for (const PreferenceLine& line : PreferenceLines()) text += line.write();
  if (platform::WriteFileReplacing(path, text)) return true;
  // The options in memory stay as they are; only their storage failed, and the box names the path.
  PlayInfoSound();
  ShowOkBox(window,
            "could not write to disk into directory " + path +
                " \nPlease generate directory or make write-accessible",
            "ERROR", platform::BoxIcon::Error);
  return false;
}

// Only reads the options, so it has to run after ReadPreferences for the marks to show the file's
// values.
void SetOptionCheckMarks(TXLAWindow& window) {
  window.CheckMenuItem(kSoundItem, Sounds.SoundsOn);
  window.CheckMenuItem(kScanColourFromTimeItem, MainDisplayOptions.ScanColourFromTime);
  window.CheckMenuItem(kWizardMessagesItem, ProgramOptions.WizardMessagesOn);
  window.CheckMenuItem(kIntegrationRangesFileItem, ProgramOptions.UseIntegrationRangesFile);
  window.CheckMenuItem(kMultipleThreadsItem, DistributionSettings.MultithreadingOn);
  window.CheckMenuItem(kSuppressBaselineCorrelationItem,
                       DistributionSettings.SuppressBaselineCorrelation);
  window.CheckMenuItem(kAlwaysLoadG2Item, AlwaysLoadG2);
  window.CheckMenuItem(kCheckTimestampsItem, LoadOptions.TimeStampCheckOn);
  window.CheckMenuItem(kErrorPropagationItem, ProgramOptions.ErrorPropagationToSw);
  // Has no line in the preference file; the mark shows the value in memory.
  window.CheckMenuItem(kOldFilenameConventionItem, LoadOptions.OldFilenameConvention);
  window.CheckMenuItem(kDontLoadSpikesItem, ScanReaderOptions.SpikeFilterOn);
  window.CheckMenuItem(kFlagStrongGradientsItem, ScanReaderOptions.FlagStrongGradients);
  // The optimiser and the regularisation are choices among several items, so their own functions
  // set the marks of the whole group.
  CheckOptimizerMarks(window);
  CheckRegularizationMarks(window);
}
