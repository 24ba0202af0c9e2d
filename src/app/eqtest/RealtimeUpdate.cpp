/*
 * Keeps the loaded data set and its analysis in step with a folder that gains numbered files. The
 * start command asks its questions, fills RealtimeState, does a first load and model run and arms
 * the window timer; a tick then scans the folder, reloads when needed, runs the model and arms the
 * timer again. RealtimeState carries the file list, the counts and the stop and range flags from
 * one tick to the next. Both modes share this path, but a slot of the file list is a file number
 * in ordinary mode and a plain position in the test. InTick keeps ticks and key presses from
 * overlapping a running reload.
 */
#include "app/eqtest/RealtimeUpdate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/commands/NoiseCommands.h"
#include "app/eqtest/EqTestCommands.h"
#include "app/commands/DistributionTools.h"
#include "app/support/InteractionState.h"
#include "state/LoadOptions.h"
#include "state/ModelSelection.h"
#include "app/viewcmds/ViewCommands.h"
#include "app/support/WindowHelpers.h"
#include "app/support/TXLAWindow.h"
#include "data/FilePathParts.h"
#include "data/LoadData.h"
#include "data/LoadMessages.h"
#include "data/ScanDataSet.h"
#include "distributions/DistributionIntegration.h"
#include "state/DistributionResultRecords.h"
#include "state/DistributionSettingsRecords.h"
#include "equilibrium/EqTestSeries.h"
#include "state/FitControl.h"
#include "state/ParameterVector.h"
#include "ui/Boxes.h"
#include "ui/Sounds.h"

namespace {

const char* const kRealtimeCaption = "REALTIME MODE";
// Slot of the distribution's upper limit in the parameter vector.
constexpr int kSmaxSlot = 5;

bool AskRealtime(TXLAWindow& window, const std::string& text, const char* caption) {
  return platform::Current().ShowMessageBox(
             {window.Handle(), text, caption, platform::BoxIcon::Question,
              platform::BoxButtons::YesNo}) == platform::BoxAnswer::Yes;
}

void TellRealtime(TXLAWindow& window, const std::string& text, const char* caption) {
  platform::Current().ShowMessageBox(
      {window.Handle(), text, caption, platform::BoxIcon::Information, platform::BoxButtons::Ok});
}

bool TestMode() {
  return LoadOptions.EqTestMode;
}

std::string FolderOfData() {
  const std::string& f = DataFileLocation.DataFolder;
  // An empty folder stays empty, so the names stay relative instead of starting at the root.
  if (f.empty() || f.back() == '/') return f;
  return f + "/";
}

std::string NumberedFile(int number, const std::string& extension) {
  return FolderOfData() + FormatText("%05d", number) + extension;
}

// Appends the files from number on, up to the first missing one. The
// instrument writes them while the update polls: a file not readable yet is
// taken by a later poll, when it is.
void CollectFrom(int number, const std::string& extension, int& count) {
  auto& r = RealtimeState;
  // The count is shared by the calls for the different extensions and is raised before use, so the
  // first path lands in slot 1 and slot 0 stays unused. The second condition keeps the index
  // inside the list when several extensions together exceed the limit.
  for (int j = number; j <= kRealtimeHighestNumber && count < kRealtimeHighestNumber; ++j) {
    const std::string path = NumberedFile(j, extension);
    if (!FileExists(path)) break;
    r.FilePaths[static_cast<std::size_t>(++count)] = path;
  }
}

bool MassGridModel(ModelKind k) {
  // Decides whether the range adjustment reads DistMGrid or DistSGrid.
  return k == ModelKind::ContinuousCM || k == ModelKind::CMInvariantD ||
         k == ModelKind::CMVariant278 || k == ModelKind::CMPriorVbar ||
         k == ModelKind::FMScalingLaw;
}

// Models whose grid begins with an extra point of their discrete part; the
// hybrid c(s)/ls-g*(s) model has one only with its extra discrete species.
bool ThirdPointIsFirst(ModelKind k) {
  return k == ModelKind::CSWithOneDiscrete || k == ModelKind::LsGStarOneDiscrete ||
         k == ModelKind::CSWithMsTable || k == ModelKind::NonidealCS ||
         (k == ModelKind::HybridCSLsGStar && DistributionSettings.HybridIncludesDiscrete);
}

std::string Clock(std::time_t t) {
  std::tm local{};
  localtime_r(&t, &local);
  return FormatText("%02dh:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
}

void WriteStatusLines(std::time_t now) {
  auto& r = RealtimeState;
  r.StatusLine1 = "IN REALTIME UPDATE MODE. PRESS ANY KEY TO INTERRUPT.";
  r.StatusLine2 =
      "Last changed at " + Clock(r.LastChange) + ", last checked at " + Clock(now) + ".";
}

void AfterReloadOutsideTest(TXLAWindow& window) {
  CmSubtractAllSystematicNoise(window);
  CheckRunTemperature(window);
  // This must come after RunModel, because the adjustment integrates the distribution just
  // computed. A changed limit takes effect at the next poll, through RangeChanged.
  if (IsContinuousModel(ModelSelection.Kind)) {
    AdjustDistributionRangeRealtime();
    auto& r = RealtimeState;
    if (r.RescalePending) RescaleDistributionToRange(window, r.RescaleX1, r.RescaleX2);
  }
}

}  // namespace

// Divides the span by the files wanted and rounds up, so that the step is never too small for a
// partial remainder. First 1, count 101 and 30 files give (100 + 29) / 30 = 4. A count not above
// first gives 0, and fewer than one file per load is taken as one, which keeps the division valid.
int RealtimeListStep(int first, int count, int filesPerLoad) {
  if (filesPerLoad < 1) filesPerLoad = 1;
  const int span = count - first;
  if (span <= 0) return 0;
  return (span + filesPerLoad - 1) / filesPerLoad;
}

// Both limits belong to the unchanged band, so a share of exactly 0.001f or 0.03f gives 1. A NaN
// fails both comparisons and gives 1 as well.
float SmaxFactorForTailShare(float ratio) {
  if (ratio < 0.001f) return 0.9f;
  if (ratio > 0.03f) return 1.5f;
  return 1.0f;
}

bool ScanDataFolderForNewFiles() {
  auto& r = RealtimeState;
  // The two extra slots make index kRealtimeHighestNumber valid although slot 0 is not used. The
  // check is needed because stopping the mode empties the list.
  if (r.FilePaths.size() < static_cast<std::size_t>(kRealtimeHighestNumber) + 2)
    r.FilePaths.assign(static_cast<std::size_t>(kRealtimeHighestNumber) + 2, std::string());
  if (!TestMode()) {
    const std::string extension = DataFileLocation.Extension;
    // The search begins at the last number already known, not after it: right after the start this
    // is what puts the first file into its freshly emptied slot. It ends at the first gap, so with
    // 5, 6 and 8 present Count stays 6 until 7 appears.
    for (int j = std::max(r.Size, 1); j <= kRealtimeHighestNumber; ++j) {
      const std::string path = NumberedFile(j, extension);
      if (!FileExists(path)) {
        // Count is not lowered here; an emptied slot within it is skipped when the selection is
        // built.
        r.FilePaths[static_cast<std::size_t>(j)].clear();
        break;
      }
      r.FilePaths[static_cast<std::size_t>(j)] = path;
      r.Count = j;
    }
  } else {
    // The test's list is rebuilt from slot 1 on each call, since a new file in an early group
    // shifts the paths of the groups after it.
    int count = 0;
    const auto& groups = EqTestSeries.Extensions;
    for (const ExtensionGroup& g : groups)
      CollectFrom(std::max(g.SmallestNumber, 1), g.Extension, count);
    // The first three characters are taken as common to the cells: ".RA1" gives the stem ".RA" and
    // the candidates ".RA1" to ".RA8". Extensions already in the groups are left out, as their
    // files were collected above and would otherwise be listed twice.
    if (r.AllCells && !groups.empty() && groups.front().Extension.size() >= 3) {
      const std::string stem = groups.front().Extension.substr(0, 3);
      for (char cell = '1'; cell <= '8'; ++cell) {
        const std::string extension = stem + cell;
        bool known = false;
        for (const ExtensionGroup& g : groups) known = known || g.Extension == extension;
        if (!known) CollectFrom(1, extension, count);
      }
    }
    r.Count = count;
  }
  // Only growth counts as news. Size is raised at once so that the same files do not cause another
  // reload at the next poll; a smaller count leaves it as it is.
  if (r.Count > r.Size) {
    r.Size = r.Count;
    return true;
  }
  return false;
}

std::vector<std::string> BuildRealtimeFileList() {
  const auto& r = RealtimeState;
  // The folder takes entry 0, so a selection of size 1 holds no files, which is what
  // PollAndReloadData tests for.
  std::vector<std::string> selection{FolderOfData()};
  const int first = TestMode() ? 1 : std::max(r.FirstNumber, 1);
  for (int j = first; j <= r.Count && j < static_cast<int>(r.FilePaths.size()); ++j) {
    const std::string& path = r.FilePaths[static_cast<std::size_t>(j)];
    if (path.empty()) continue;
    const PathParts parts = SplitPath(path);
    selection.push_back(parts.Name + parts.Extension);
  }
  return selection;
}

bool PollAndReloadData(TXLAWindow& window) {
  auto& r = RealtimeState;
  const bool fresh = ScanDataFolderForNewFiles();
  // Outside the test a changed upper limit is reason enough to reload without new files.
  // RangeChanged stays set until an adjustment finds the tail share inside the band, so polls keep
  // reloading until then.
  if (!fresh && (TestMode() || !r.RangeChanged)) return false;
  const std::vector<std::string> selection = BuildRealtimeFileList();
  if (selection.size() < 2) return false;
  ScanDataSet.ListStep = TestMode() ? 1 : RealtimeListStep(r.FirstNumber, r.Count, r.FilesPerLoad);
  LoadAllData(window.Handle(), selection);
  return true;
}

void CheckRunTemperature(TXLAWindow& window) {
  auto& r = RealtimeState;
  const auto& d = ScanDataSet;
  if (r.TemperatureWarned || d.NFILES < 1) return;
  // The comparison is with the earliest scan, not the neighbouring one, so slow drift is caught
  // too: 20.0, 20.4, 20.8, 21.0 warns at the fourth scan although no single step exceeds 0.4.
  const float first = d.ScanHeaders[d.ScanTimeOrder[1]].Temperature;
  for (int k = 2; k <= d.NFILES; ++k)
    if (std::fabs(d.ScanHeaders[d.ScanTimeOrder[k]].Temperature - first) >= 1.0f) {
      TellRealtime(window,
                   "temperature fluctuations > 1 C, convection likely, restarting run should be "
                   "considered",
                   "");
      r.TemperatureWarned = true;
      return;
    }
}

void AdjustDistributionRangeRealtime() {
  auto& r = RealtimeState;
  const ModelKind kind = ModelSelection.Kind;
  if (!IsContinuousModel(kind) || r.NoAutoAdjust || IsVanHoldeWeischetFamily(kind)) return;
  const std::vector<float>& grid =
      MassGridModel(kind) ? DistributionResult.DistMGrid : DistributionResult.DistSGrid;
  // Slot 0 is not a grid point: a size of 101 means 100 points, and the tail is the interval from
  // point 99 to point 100.
  const int n = static_cast<int>(grid.size()) - 1;  // one-based
  const int low = ThirdPointIsFirst(kind) ? 3 : 2;
  // At least one interval must lie between the starting point and the last point, or there is no
  // area to compare.
  if (n < low + 1 || n < 2) return;
  float total = 0, average = 0, all = 0, tail = 0;
  IntegrateDistribution(grid[static_cast<std::size_t>(low)], grid[static_cast<std::size_t>(n)],
                        total, average, all);
  IntegrateDistribution(grid[static_cast<std::size_t>(n - 1)], grid[static_cast<std::size_t>(n)],
                        tail, average, all);
  r.TotalArea = total;
  r.TailArea = tail;
  // Without area there is no share to judge, so the limit and RangeChanged stay as they were.
  if (total == 0.0f) return;
  r.TailRatio = tail / total;
  const float factor = SmaxFactorForTailShare(r.TailRatio);
  if (factor == 1.0f) {
    r.RangeChanged = false;
    return;
  }
  // An upper limit of 10 becomes 15 with a tail share of 0.05, or 9 with a share of 0.0005. The
  // limit is held in two places, the settings and the parameter vector, and both must change
  // together.
  DistributionSettings.Smax *= factor;
  ParameterVector[kSmaxSlot] = DistributionSettings.Smax;
  r.NewSmax = DistributionSettings.Smax;
  r.RangeChanged = true;
}

void CmRealtimeUpdateOfFiles(TXLAWindow& window) {
  auto& r = RealtimeState;
  const auto& d = ScanDataSet;
  if (d.NFILES <= 0 || r.Active) return;
  if (TestMode()) {
    r.FilesPerLoad = kRealtimeHighestNumber;
    r.KeepGoing = AskRealtime(window,
                              "keep going automatically with using default fitting limits for all "
                              "new series?",
                              "EQ TEST");
    r.AllCells = AskRealtime(window, "load data from all cells?", "EQ TEST");
  } else {
    // The box edits a copy, so cancelling leaves FilesPerLoad and the rest of the mode's state
    // unchanged.
    float value = static_cast<float>(r.FilesPerLoad);
    if (!InputFloat(value, value, true, "maximal total number of files to load at once",
                    kRealtimeCaption))
      return;
    // The list step divides by this number.
    if (!(std::floor(value) >= 1.0f)) {
      TellRealtime(window, "at least one file must be loaded at once", kRealtimeCaption);
      return;
    }
    // Fractions are dropped, so 12.7 becomes 12, and the cap keeps the conversion to int in range.
    r.FilesPerLoad = static_cast<int>(std::min(std::floor(value), 1e6f));
  }
  window.CheckMenuItem(540, true);
  // Saved in both modes, because CmStopRealtimeUpdate restores it in both.
  r.ScanPickingBefore = HoverState.ScanPickingOn;
  if (!TestMode()) {
    HoverState.ScanPickingOn = true;
    r.NoAutoAdjust = IsContinuousModel(ModelSelection.Kind) &&
                     !AskRealtime(window, "auto adjust distribution range?", kRealtimeCaption);
  }
  r.FilePaths.assign(static_cast<std::size_t>(kRealtimeHighestNumber) + 2, std::string());
  r.Active = true;
  LoadOptions.RealtimeModeActive = true;
  if (TestMode()) {
    // The scans already loaded are the baseline, so the first poll reloads only if the folder
    // holds more files than that.
    int total = 0;
    for (const auto& s : EqTestSeries.Series) total += static_cast<int>(s.Scans.size());
    r.Count = r.Size = total;
    r.TemperatureWarned = true;
  } else {
    // Numbering starts from the file of the earliest scan. With Count and Size set to this number,
    // consecutive files above it count as new at the first poll, even if they are loaded already.
    r.FirstNumber = ScanFileNumber(d.ScanFilePaths[d.ScanTimeOrder[1]]);
    r.Count = r.Size = r.FirstNumber;
    r.TemperatureWarned = false;
  }
  r.RangeChanged = false;
  r.LastChange = std::time(nullptr);
  // Held during the first load and run, so that a key or timer message arriving meanwhile does not
  // start a tick on data being replaced.
  r.InTick = true;
  PollAndReloadData(window);
  RunModel(window.Handle());
  if (!TestMode()) {
    AfterReloadOutsideTest(window);
    r.RescalePending = false;
  }
  r.InTick = false;
  // Stop signals left from before or raised during the first run are cleared before the timer is
  // armed; otherwise the first tick would end the mode.
  FitControl.FitAbort = false;
  r.StopRequested = false;
  KeyInterruptPending = false;
  r.TimerHandlingOff = false;
  WriteStatusLines(std::time(nullptr));
  if (window.Host()) window.Host()->SetTimer(kRealtimeTimerId, kRealtimeIntervalMs);
  InvalidateMainWindow(window);
}

void CmStopRealtimeUpdate(TXLAWindow& window) {
  auto& r = RealtimeState;
  if (window.Host()) window.Host()->KillTimer(kRealtimeTimerId);
  // A timer message may still arrive after the timer is killed; RealtimeTimer ignores it because
  // Active is off.
  r.Active = false;
  LoadOptions.RealtimeModeActive = false;
  r.FilePaths.clear();
  HoverState.ScanPickingOn = r.ScanPickingBefore;
  window.CheckMenuItem(540, false);
  InvalidateMainWindow(window);
}

void RealtimeTimer(TXLAWindow& window, int timerId) {
  auto& r = RealtimeState;
  if (r.TimerHandlingOff || timerId != kRealtimeTimerId || !r.Active) return;
  // A reload frees the data set a running tick works on: no tick (or key)
  // enters while one runs, and the timer waits meanwhile.
  if (r.InTick) {
    // The running tick can't be broken off here, so the key is recorded as a request that it
    // honours at its end.
    if (KeyInterruptPending) r.StopRequested = true;
    return;
  }
  r.InTick = true;
  if (window.Host()) window.Host()->KillTimer(kRealtimeTimerId);
  const std::time_t now = std::time(nullptr);
  if (FitControl.FitAbort) r.StopRequested = true;
  if (!r.StopRequested) {
    if (PollAndReloadData(window)) {
      r.LastChange = now;
      RunModel(window.Handle());
      PlayOkSound();
      // A key handled while the model ran may have set StopRequested; the follow-up work is then
      // skipped.
      if (!r.StopRequested && !TestMode()) AfterReloadOutsideTest(window);
    } else {
      InvalidateMainWindow(window);
      if (!TestMode()) ShowLastFitInfo(window);
    }
    WriteStatusLines(now);
    // The exchange reads and clears the flag in one step, so the same key press is not counted
    // again.
    const bool key = KeyInterruptPending.exchange(false) || InterruptRequested(window.Handle());
    if (key || LoadOptions.RealtimeLoadFailed) r.StopRequested = true;
  }
  r.InTick = false;
  if (r.StopRequested) {
    // InTick is already off and the box can let messages through, so this flag keeps ticks and
    // keys out until the mode has been stopped.
    r.TimerHandlingOff = true;
    PlayOkSound();
    TellRealtime(window, "realtime update stopped by user interrupt", "");
    CmStopRealtimeUpdate(window);
    LoadOptions.RealtimeLoadFailed = false;
    return;
  }
  // The timer is armed anew only after the work, so the minute counts from the end of a tick and a
  // long reload can't pile up ticks.
  if (window.Host()) window.Host()->SetTimer(kRealtimeTimerId, kRealtimeIntervalMs);
}

void RealtimeKeyDown(TXLAWindow& window) {
  if (!RealtimeState.Active) return;
  // The flag is set before the tick is called, so the stop need not wait for the timer. If no tick
  // is running and no stop is requested yet, this tick still polls once before it sees the key.
  KeyInterruptPending = true;
  RealtimeTimer(window, kRealtimeTimerId);
}

void PaintRealtimeStatus(platform::Canvas& dc) {
  const auto& r = RealtimeState;
  if (!r.Active) return;
  dc.SetTextAlign({platform::HAlign::Left, platform::VAlign::Top});
  dc.TextOut({500, 30}, r.StatusLine1);
  dc.TextOut({500, 50}, r.StatusLine2);
}
