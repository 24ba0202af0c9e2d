/*
 * Changes how scans are read and which of them are loaded. The preference commands store a reader
 * option and offer to save it, while others work on the scans in memory or load again. Loading
 * again takes two steps in a fixed order: BuildFileNameList makes the list from the present scans,
 * then ReloadFromList or LoadFromList reads it. Scan numbers run from 1 to NFILES, which leaves 0
 * free to mean no scan.
 */
#include "app/options/LoadingToolCommands.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "app/support/CommandTable.h"
#include "app/run/RunFitCommands.h"
#include "app/datacmds/SaveDialogs.h"
#include "app/loading/LoadCommands.h"
#include "app/support/LoadingSupport.h"
#include "app/support/OptionBoxes.h"
#include "app/options/OptionCommands.h"
#include "state/LoadOptions.h"
#include "app/support/ShellServices.h"
#include "app/support/TXLAWindow.h"
#include "data/FitDataFiles.h"
#include "data/InitialDistribution.h"
#include "data/ListFiles.h"
#include "data/LoadData.h"
#include "data/RawDataSaves.h"
#include "data/ScanCorrections.h"
#include "data/ScanDataSet.h"
#include "data/ScanReaderOptions.h"
#include "ui/Boxes.h"

namespace {

// The message and prompt in CmSetRadialResolution spell this value out as text, so they have to
// change with it.
constexpr float kFinestResolution = 0.001f;

// To be called after the new setting is stored, since it is the current state that gets written.
void OfferToSavePreferences(TXLAWindow& window, const char* caption) {
  if (AskYesNoBox(window, "save current preferences?", caption))
    ShellServices.WritePreferences(window);
}

// Both answers wait in local variables and are stored together, so cancelling either question
// leaves both thresholds as they were.
bool AskSpikeLevels(TXLAWindow& window) {
  auto& o = ScanReaderOptions;
  float level = o.SpikeThresholdAbsorbance, fds = o.SpikeThresholdFluorescence;
  DialogBusyScope busy(window);
  if (!InputFloatIn(window.Handle(), level, level, true,
                    "level considered as spike when occuring isolated:", "EXCLUDE SPIKES"))
    return false;
  if (!InputFloatIn(window.Handle(), fds, fds, true, "spike threshold for FDS:", "EXCLUDE SPIKES"))
    return false;
  o.SpikeThresholdAbsorbance = level;
  o.SpikeThresholdFluorescence = fds;
  return true;
}

// Looks for the first model point that is not zero. A model that is zero throughout counts as not
// computed, and so does an empty set of scans.
bool ModelComputed() {
  const auto& d = ScanDataSet;
  for (int i = 1; i <= d.NFILES; ++i)
    for (int k = 1; k <= d.ScanModel[i].size(); ++k)
      if (d.ScanModel[i][k] != 0.0f) return true;
  return false;
}

}  // namespace

void CmDontLoadSpikes(TXLAWindow& window) {
  auto& o = ScanReaderOptions;
  // With the filter on, answering no to "turn off?" leads to the thresholds, which is how they are
  // changed without switching the filter off and on again.
  if (o.SpikeFilterOn) {
    if (AskYesNoBox(window, "turn off?", "EXCLUDE SPIKES")) {
      o.SpikeFilterOn = false;
      window.CheckMenuItem(kDontLoadSpikesItem, false);
    } else {
      AskSpikeLevels(window);
    }
  } else {
    AskSpikeLevels(window);
    o.SpikeFilterOn = true;
    window.CheckMenuItem(kDontLoadSpikesItem, true);
  }
  OfferToSavePreferences(window, "EXCLUDE SPIKES");
}

void CmFlagTooStrongGradients(TXLAWindow& window) {
  auto& o = ScanReaderOptions;
  if (o.FlagStrongGradients) {
    o.FlagStrongGradients = false;
    window.CheckMenuItem(kFlagStrongGradientsItem, false);
  } else {
    float limit = RunFitState.MaxGradientAllowed;
    {
      DialogBusyScope busy(window);
      InputFloatIn(window.Handle(), limit, limit, true,
                   "maximum gradient allowed (signal/cm):", "EXCLUDE EXCESS GRADIENTS");
    }
    RunFitState.MaxGradientAllowed = limit;
    o.FlagStrongGradients = true;
    window.CheckMenuItem(kFlagStrongGradientsItem, true);
  }
  OfferToSavePreferences(window, "EXCLUDE EXCESS GRADIENTS");
}

void CmSetRadialResolution(TXLAWindow& window) {
  DialogBusyScope busy(window);
  const char* caption = "SET RADIAL RESOLUTION";
  const float current = ScanDataSet.RadialResolution;
  float v = current;
  if (!InputFloatIn(window.Handle(), v, current, true, "defaut 0.001 (=all data):", caption))
    return;
  // The limit is applied before the comparison with the current value. Entering 0.0005 while 0.001
  // is in use shows the message, becomes 0.001 and then ends as unchanged, with no question about
  // saving or reloading.
  if (v < kFinestResolution) {
    v = kFinestResolution;
    ShowOkBox(window, "setting to minimum 0.001 (all data)", caption);
  }
  if (v == current) return;
  ScanDataSet.RadialResolution = v;
  if (AskYesNoBox(window, "save as startup default?", caption))
    ShellServices.WritePreferences(window);
  if (ScanDataSet.NFILES > 0 &&
      AskYesNoBox(window, "need to reload files for the change to take effect\nreload now?",
                  caption)) {
    // 0 leaves the list complete; CmExcludeWorstScan passes a scan's number here instead to drop
    // that scan.
    BuildFileNameList(0);
    ReloadFromList(window.Handle());
  }
}

void CmAlignAllScansInterferenceOffsetAtRadius(TXLAWindow& window) {
  // Only interference scans have the fringe offsets that are aligned here.
  if (!ScanReaderOptions.InterferenceData || ScanDataSet.NFILES <= 0) return;
  float radius = 7.0f;
  {
    DialogBusyScope busy(window);
    if (!InputFloatIn(window.Handle(), radius, 7.0f, true, "sort at radius (cm)")) return;
  }
  // The scans in memory are changed and redrawn before the question about saving, so declining to
  // save does not undo the alignment.
  AlignFringeOffsetsAtRadius(0.0f, radius);
  RepaintMainWindow(window.Handle());
  if (!AskYesNoBox(window, "save new interference data?", "SAVE DATA")) return;
  // The suggested name follows the file naming convention in use; the user can still choose
  // another in the save dialog.
  std::string path = InDataFolder(LoadOptions.OldFilenameConvention ? "newdat.rxx" : "a0000x.rxx");
  if (ChooseSavePath(window, path, "save aligned interference data as")) SaveAlignedScans(path);
}

void CmExcludeWorstScan(TXLAWindow& window) {
  if (ScanDataSet.NFILES <= 0) return;
  // The ScanRms table of the last residual update names the worst scan;
  // without a model its residuals are the data themselves.
  const int worst = ModelComputed() ? WorstScanIndex : 0;
  // Catches two cases: the 0 chosen above when there is no model, and an index that no longer fits
  // the scans, such as 12 when 10 are loaded. The index is used on ScanFilePaths right after this,
  // so it must be in range.
  if (worst < 1 || worst > ScanDataSet.NFILES) {
    ShowOkBox(window, "no model has been computed - please run or fit first", "REMOVING SCAN");
    return;
  }
  // The path is shown before the reload, while the number still refers to this scan.
  ShowOkBox(window, "removing " + ScanDataSet.ScanFilePaths[worst], "REMOVING SCAN");
  BuildFileNameList(worst);
  ReloadFromList(window.Handle());
}

void CmSetPolynomOrderForInitialData(TXLAWindow& window) {
  auto& p = InitialDistribution;
  DialogBusyScope busy(window);
  float order = static_cast<float>(p.InitialDataPolynomialOrder);
  if (!InputFloatIn(window.Handle(), order, order, true, "polynom order = ", "")) return;
  // Limited to 0 to 20 and then rounded down: 3.7 gives 3, 25 gives 20 and -2 gives 0. The order
  // is stored before the second question, so cancelling that one keeps it.
  p.InitialDataPolynomialOrder = static_cast<int>(std::floor(std::clamp(order, 0.0f, 20.0f)));
  float factor = p.InitialDataExtrapolationFactor;
  if (InputFloatIn(window.Handle(), factor, factor, true, "extrapolation distance factor", ""))
    p.InitialDataExtrapolationFactor = factor;
}

void CmChangeCellSameSelection(TXLAWindow& window) {
  // With nothing loaded the user is first asked for files; the second test ends the command when
  // that brought none.
  if (ScanDataSet.NFILES <= 0) CmLoadNewFiles(window);
  if (ScanDataSet.NFILES <= 0) return;
  BuildFileNameList(0);
  // The earliest scan, first in the time order and not necessarily first in the list, supplies the
  // cell number suggested.
  const int firstInTime = ScanDataSet.ScanTimeOrder[1];
  // The answer is limited to 0 to 9 and rounded down before it goes into the file names: 12
  // becomes 9 and 2.8 becomes 2.
  float cell = static_cast<float>(ScanDataSet.ScanHeaders[firstInTime].Cell);
  {
    DialogBusyScope busy(window);
    if (!InputFloatIn(window.Handle(), cell, cell, true, "cell number:", "LOAD DATA")) return;
  }
  // One digit: the last character of every listed file's extension.
  SetListCellNumber(static_cast<int>(std::floor(std::clamp(cell, 0.0f, 9.0f))));
  if (FileNameList.Count <= 0) return;
  loading::CaptionOfLoad caption(window,
                                 "SEDIMENTATION ANALYSIS -> " + FileNameList.Paths[1] + "...");
  // A refused load leaves the set and its list beside the scans as they were.
  if (!LoadFromList(window.Handle())) return;
  // Reached only after a successful load, as is the list file written next; writing it earlier
  // would describe scans that were not loaded.
  caption.Loaded();
  WriteListFile(false);
}

void CmOpenResultInNotepad(TXLAWindow& window) {
  const std::string& path = DataFileLocation.NotesFilePath;
  // An empty path is caught first, so the editor is not started without a file; both failures end
  // in the same box.
  if (path.empty() || !platform::Current().OpenInTextEditor(path))
    ShowOkBox(window, "could not open the notes file " + path + " in a text editor", "NOTES");
}

// A new command of this group needs its own line here to be reachable through the table.
void RegisterLoadingToolCommands(CommandTable& table) {
  AddCatalogued(table, 247, &CmDontLoadSpikes);
  AddCatalogued(table, 868, &CmFlagTooStrongGradients);
  AddCatalogued(table, 590, &CmSetRadialResolution);
  AddCatalogued(table, 220, &CmAlignAllScansInterferenceOffsetAtRadius);
  AddCatalogued(table, 591, &CmExcludeWorstScan);
  AddCatalogued(table, 219, &CmSetPolynomOrderForInitialData);
  AddCatalogued(table, 828, &CmChangeCellSameSelection);
  AddCatalogued(table, 216, &CmOpenResultInNotepad);
}
