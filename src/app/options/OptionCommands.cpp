/*
 * Carries out the menu commands that change a program setting. A command takes the new value from
 * a question or by flipping the old one, stores it in a global record that the rest of the program
 * reads, and then moves the menu's check mark. Most choices also go to the preference file, either
 * after an offer to save or directly through WritePreferenceEntry. The entry numbers here and the
 * order of the table in PreferenceFile.cpp must agree, since the file knows its values by position
 * alone. RegisterOptionCommands ties the handlers to their menu ids.
 */
#include "app/options/OptionCommands.h"

#include <cmath>

#include "app/support/CommandTable.h"
#include "app/run/HelpWizard.h"
#include "app/support/OptionBoxes.h"
#include "app/options/PreferenceFile.h"
#include "app/support/ProgramOptions.h"
#include "state/DlsPreferences.h"
#include "state/LoadOptions.h"
#include "app/support/TXLAWindow.h"
#include "data/LoadData.h"
#include "data/ScanDataSet.h"
#include "state/DisplayState.h"
#include "state/MainPlotLayout.h"
#include "state/DistributionSettingsRecords.h"
#include "state/LammThreadCount.h"
#include "state/FitControl.h"
#include "state/TimeStampCheck.h"
#include "models/SimulatedAnnealing.h"
#include "ui/Boxes.h"
#include "ui/Sounds.h"

namespace {

// Preference entries (0-based) that the commands write.
constexpr int kSoundEntry = 6;
constexpr int kScanColourEntry = 7;
// Holds 0 when multithreading is off, otherwise the thread count.
constexpr int kThreadCountEntry = 11;
constexpr int kOptimizerEntry = 12;
constexpr int kBaselineCorrelationEntry = 13;
// Holds the count itself, with 1 for a single thread; unlike the entry of the normal equations it
// has no value for "off".
constexpr int kLammThreadCountEntry = 14;
constexpr int kAlwaysLoadG2Entry = 16;
// The command writes 1 or 0 here, while WritePreferences writes the threshold code with a sign;
// both work because the reader only tests for a value above zero.
constexpr int kCheckTimestampsEntry = 17;
constexpr int kTimestampThresholdEntry = 18;
constexpr int kErrorPropagationEntry = 19;

bool AskPreference(TXLAWindow& window, const char* question) {
  return AskYesNoBox(window, question, "SET PREFERENCE");
}

// A thread count entered in a number box: its floor, at least one, since
// every worker pool needs a worker, and at most the pools' bound, as the
// preference file takes it.
int CountOf(float value) {
  // An entry of 3.7 gives 3 threads and 0.4 gives 1.
  const float floored = std::floor(value);
  // Written as a negated test so that NaN, which fails every comparison, also ends at one thread
  // instead of reaching the cast.
  if (!(floored >= 1.0f)) return 1;
  return floored > static_cast<float>(MostWorkerThreads) ? MostWorkerThreads
                                                         : static_cast<int>(floored);
}

// A yes/no option: ask, set, mark, offer to save, and the ok sound.
void AskOption(TXLAWindow& window, const char* question, bool& option, int item, int entry) {
  // The option is a reference to the global setting, so the answer takes effect at once, whether
  // or not the user then saves it.
  option = AskPreference(window, question);
  window.CheckMenuItem(item, option);
  OfferToSavePreference(window, entry, option ? 1 : 0);
  PlayOkSound();
}

void SelectOptimizer(TXLAWindow& window, OptimizerChoice choice) {
  // The setting changes before the marks are redrawn, because CheckOptimizerMarks reads it back.
  FitDriverSettings.OptimizerKind = choice;
  CheckOptimizerMarks(window);
}

// The optimiser that follows an annealing: 1 Levenberg-Marquardt, 2
// simplex, 0 none.
int FinalFitCode() {
  // Levenberg-Marquardt is tested first and so wins should both flags be set.
  if (FitControl.AnnealThenLM) return 1;
  if (FitControl.AnnealThenSimplex) return 2;
  return 0;
}

// Asks for the annealing schedule and the fit that follows it, storing each answer as it comes;
// leaving a later box does not undo the earlier ones.
void AskAnnealingSettings(TXLAWindow& window) {
  const char* caption = "Fit With Simulated Annealing";
  FitControlRecord& f = FitControl;
  float v = 0.0f;
  if (EnterNumberBox(window, v, f.AnnealStartTemperature,
                     "starting 'temperature' (rel increase glob.chisq)", caption)) {
    // The start value and the running temperature are set together, so that the next annealing
    // does not begin at a temperature left from before.
    f.AnnealStartTemperature = v;
    f.AnnealTemperature = v;
  }
  // The number of steps is bounded on both sides, and the present value is also the proposed one.
  EnterWholeBox(window, f.AnnealSteps, f.AnnealSteps, MinimumAnnealSteps, MostAnnealSteps,
                "# of temperature steps", caption);
  EnterWholeBox(window, f.AnnealIterations, f.AnnealIterations, 1, MostAnnealIterations,
                "# of iterations per temperature", caption);
  if (EnterNumberBox(window, v, static_cast<float>(FinalFitCode()),
                     "final ML (1), Simplex (2), or none (0)", caption)) {
    // Any number other than exactly 1 or 2 clears both flags and means no final fit; the two
    // comparisons can never set both.
    f.AnnealThenLM = v == 1.0f;
    f.AnnealThenSimplex = v == 2.0f;
  }
}

}  // namespace

// The inverse of OptimizerOfCode in PreferenceFile.cpp: the two must change together, or a saved
// choice would come back as another optimiser.
int OptimizerCode(OptimizerChoice choice) {
  switch (choice) {
    case OptimizerChoice::Simplex:
      return 1;
    case OptimizerChoice::SimulatedAnnealing:
      return 2;
    case OptimizerChoice::LevenbergMarquardt:
      return 3;
  }
  // Reached only by a value outside the three enumerators, which is then written as simplex.
  return 1;
}

void CheckOptimizerMarks(TXLAWindow& window) {
  // All three items are set on each call, so the mark of the previous choice goes away without
  // anyone remembering it.
  const OptimizerChoice k = FitDriverSettings.OptimizerKind;
  window.CheckMenuItem(kSimplexItem, k == OptimizerChoice::Simplex);
  window.CheckMenuItem(kSimulatedAnnealingItem, k == OptimizerChoice::SimulatedAnnealing);
  window.CheckMenuItem(kMarquardtLevenbergItem, k == OptimizerChoice::LevenbergMarquardt);
}

void CmSound(TXLAWindow& window) {
  const bool on = AskPreference(window, "Play Sounds?");
  Sounds.SoundsOn = on;
  window.CheckMenuItem(kSoundItem, on);
  OfferToSavePreference(window, kSoundEntry, on ? 1 : 0);
  PlayOkSound();
}

void CmScanColorTemperatureFromTime(TXLAWindow& window) {
  bool& on = MainDisplayOptions.ScanColourFromTime;
  // A toggle without a question: the new state is the opposite of the stored one.
  on = !on;
  window.CheckMenuItem(kScanColourFromTimeItem, on);
  OfferToSavePreference(window, kScanColourEntry, on ? 1 : 0);
  // The plots are rebuilt before the window is repainted, so that the repaint shows the new
  // colours. Both hooks are tested because they may be unset.
  if (BuildMainDataPlots) BuildMainDataPlots();
  if (RepaintMainWindow) RepaintMainWindow(window.Handle());
  PlayOkSound();
}

void CmAlwaysLoadG2(TXLAWindow& window) {
  AskOption(window, "calculate with DLS data as g(2)-1 intensity autocorrelation function?",
            AlwaysLoadG2, kAlwaysLoadG2Item, kAlwaysLoadG2Entry);
}

void CmSuppressBaselineCorrelationInMaxEnt(TXLAWindow& window) {
  AskOption(window, "Suppress Baseline Correlation in Max Ent?",
            DistributionSettings.SuppressBaselineCorrelation, kSuppressBaselineCorrelationItem,
            kBaselineCorrelationEntry);
}

void CmErrorPropagationOfResidualsToSw(TXLAWindow& window) {
  AskOption(window, "Calculate Error Propagation from Residuals to Sw in Integration Range?",
            ProgramOptions.ErrorPropagationToSw, kErrorPropagationItem, kErrorPropagationEntry);
}

// Sets two independent thread counts, one for the distribution analysis and one for the Lamm
// equations, and saves them with a single question at the end.
void CmComputeWithMultipleThreads(TXLAWindow& window) {
  DistributionSettingsRecord& d = DistributionSettings;
  if (AskPreference(window, "Use Multiple Threads?")) {
    // Set ahead of the box, and taken back below when the box returns no count; the old count then
    // stays in ThreadCount but is not used for saving.
    d.MultithreadingOn = true;
    float v = 0.0f;
    if (EnterNumberBox(window, v, static_cast<float>(d.ThreadCount), "number of threads",
                       "SET PREFERENCE"))
      d.ThreadCount = CountOf(v);
    else
      d.MultithreadingOn = false;
    // Asked even when the first count was declined, since the Lamm equations may use several
    // threads on their own.
    if (EnterNumberBox(window, v, static_cast<float>(LammThreadCount.load()),
                       "number of threads for Lamm equations", "SET PREFERENCE"))
      LammThreadCount = CountOf(v);
    else
      LammThreadCount = 1;
  } else {
    // Both counts fall back to one, so that nothing keeps a larger number from before.
    d.MultithreadingOn = false;
    d.ThreadCount = 1;
    LammThreadCount = 1;
  }
  window.CheckMenuItem(kMultipleThreadsItem, d.MultithreadingOn);
  if (AskPreference(window, "save as default setting?")) {
    // With 4 threads the entry is 4; with multithreading off it is 0, which the reader turns back
    // into off and one thread.
    WritePreferenceEntry(window, kThreadCountEntry, d.MultithreadingOn ? d.ThreadCount : 0);
    WritePreferenceEntry(window, kLammThreadCountEntry, LammThreadCount.load());
  }
  PlayOkSound();
}

void CmCheckElapsedTimeAgainstTimestamp(TXLAWindow& window) {
  // The check needs at least two loaded files and an installed hook. When the hook returns true,
  // the files are loaded again from the list.
  if (ScanDataSet.NFILES > 1 && TimeStampCheck && TimeStampCheck(window.Handle()))
    LoadFromList(window.Handle());
  // The answer is written to the file at once, without the offer to save that other options make.
  if (AskPreference(window, "Always Check Timestamps Automatically?")) {
    LoadOptions.TimeStampCheckOn = true;
    WritePreferenceEntry(window, kCheckTimestampsEntry, 1);
    window.CheckMenuItem(kCheckTimestampsItem, true);
    float threshold = 0.0f;
    // The threshold is asked for only when the automatic check is on; without an entry the old
    // threshold stays, in memory and in the file.
    if (EnterNumberBox(window, threshold, ProgramOptions.TimestampThreshold,
                       "threshold for correction factor", "SET PREFERENCE")) {
      ProgramOptions.TimestampThreshold = threshold;
      // The file keeps the excess over 1 in units of 0.00001, so a threshold of 1.25 is stored as
      // 25000.
      WritePreferenceEntry(window, kTimestampThresholdEntry, TimestampThresholdCodeOf(threshold));
    }
  } else {
    LoadOptions.TimeStampCheckOn = false;
    WritePreferenceEntry(window, kCheckTimestampsEntry, 0);
    window.CheckMenuItem(kCheckTimestampsItem, false);
  }
}

void CmSimplexAlgorithm(TXLAWindow& window) {
  SelectOptimizer(window, OptimizerChoice::Simplex);
  // The literal codes 1, 2 and 3 in these three commands must match OptimizerCode.
  OfferToSavePreference(window, kOptimizerEntry, 1);
}

void CmSimulatedAnnealing(TXLAWindow& window) {
  SelectOptimizer(window, OptimizerChoice::SimulatedAnnealing);
  // The optimiser is already selected here, so leaving the boxes keeps annealing with its former
  // settings. Only the code 2 goes to the preference file, not the schedule.
  AskAnnealingSettings(window);
  OfferToSavePreference(window, kOptimizerEntry, 2);
}

void CmMarquardtLevenberg(TXLAWindow& window) {
  SelectOptimizer(window, OptimizerChoice::LevenbergMarquardt);
  OfferToSavePreference(window, kOptimizerEntry, 3);
}

void CmOldFilenameConvention(TXLAWindow& window) {
  // This switch has no line in the preference file, so it is neither offered for saving nor
  // restored from there.
  LoadOptions.OldFilenameConvention = !LoadOptions.OldFilenameConvention;
  window.CheckMenuItem(kOldFilenameConventionItem, LoadOptions.OldFilenameConvention);
}

void CmPlayBeerSound(TXLAWindow&) {
  PlayBeerSound();
}

void RegisterOptionCommands(CommandTable& table) {
  // The ids repeat the item constants of the header, which the handlers use for their check marks;
  // changing one without the other would put the mark on a different item.
  table.Add(594, &CmSound, false, "CmSound");
  table.Add(609, &CmScanColorTemperatureFromTime, false, "CmScanColorTemperatureFromTime");
  table.Add(894, &CmAlwaysLoadG2, false, "CmAlwaysLoadG2");
  table.Add(829, &CmSuppressBaselineCorrelationInMaxEnt, false,
            "CmSuppressBaselineCorrelationInMaxEnt");
  table.Add(952, &CmErrorPropagationOfResidualsToSw, false, "CmErrorPropagationOfResidualsToSw");
  table.Add(648, &CmComputeWithMultipleThreads, false, "CmComputeWithMultipleThreads");
  table.Add(902, &CmCheckElapsedTimeAgainstTimestamp, false, "CmCheckElapsedTimeAgainstTimestamp");
  table.Add(826, &CmSimplexAlgorithm, false, "CmSimplexAlgorithm");
  table.Add(825, &CmSimulatedAnnealing, false, "CmSimulatedAnnealing");
  table.Add(824, &CmMarquardtLevenberg, false, "CmMarquardtLevenberg");
  table.Add(243, &CmOldFilenameConvention, true, "CmOldFilenameConvention");
  table.Add(597, &CmPlayBeerSound, false, "CmPlayBeerSound");
  table.Add(610, &CmInfoAndWizardMessages, false, "CmInfoAndWizardMessages");
}
