/*
 * Puts the questions of the scan data tools to the user and hands the answers to the functions
 * that do the work. The time repair and the fluorescence sort act on the scans loaded in
 * ScanDataSet, and both return early when too few are there. The two Wiener skewing functions
 * share the settings in CorrectionOptions.WienerSkewing: one sets the switch, the other edits the
 * values and can turn the switch off again.
 */
#include "app/scantools/DataToolCommands.h"

#include <cmath>

#include "app/scantools/ScanToolSupport.h"
#include "app/support/TXLAWindow.h"
#include "data/ListFiles.h"
#include "data/LoadMessages.h"
#include "data/ScanDataSet.h"
#include "models/MatrixBoxes.h"
#include "models/TempParameterFile.h"
#include "data/ScanReaderOptions.h"
#include "tools/FluorescenceSort.h"
#include "tools/TimeStampAnalysis.h"
#include "ui/Sounds.h"
#include "ui/Boxes.h"
#include "app/support/OptionBoxes.h"

namespace {

// The time windows of the sorted lists, and the cells a rotor holds with a
// margin: numbers beyond these name no list or cell there is.
constexpr int kMostSortTargetScans = 1000000;
constexpr int kMostCellNumber = 99;

}  // namespace

void CmRestoreTimeAndW2t(TXLAWindow& window) {
  auto& d = ScanDataSet;
  const char* caption = "FIX TIME AND W2T";
  if (d.NFILES < 2) return;
  if (d.UsingSpeedSteps) {
    ErrorBox("sorry - this function is not for variable rotor speeed data");
    return;
  }
  // Must come before the loop, which shows a name from FileNameList.Paths in its question.
  BuildFileNameList(0);
  int a = 1;
  for (;;) {
    // a counts from 1 in time order; ScanTimeOrder turns it into the index of the scan's header.
    const ScanHeader& h = d.ScanHeaders[d.ScanTimeOrder[a]];
    if (Ask(window,
            FormatText("using #%d (%s) as reference for t (%f), w^2t", a,
                       FileNameList.Paths[a].c_str(), h.RecordedTime),
            caption))
      break;
    float entry = static_cast<float>(a);
    // Cancel (or Escape) ends the command, as typing 0 does: otherwise the
    // only way out of the question would be to accept a reference.
    if (!AskNumber(window, entry, "pick file #", caption)) return;
    // The sign is dropped and the number is held to 0..NFILES, so -3 picks file 3 and the next
    // pass can index with it. The loop then asks again to confirm that file.
    a = WholeHeldTo(std::fabs(entry), 0, d.NFILES);
    if (a == 0) return;
  }
  if (!RestoreTimesFromFiles(a)) return;
  OfferToSaveScans(window);
}

void CmWienerSkewingCorrection(TXLAWindow& window) {
  // The answer overwrites the switch either way, so No also turns off a correction that was on.
  CorrectionOptions.WienerSkewing.On =
      Ask(window, "simulate Wiener skewing from refractive index gradient (select models only)?",
          "Wiener Skewing");
}

bool WienerSkewingParameters(TXLAWindow& window) {
  auto& w = CorrectionOptions.WienerSkewing;
  MatrixTable<float> values(2, 1);
  // The box shows the magnitude in units of 1e-6, as its label says: a stored 2.5e-6 appears as
  // 2.5 and is scaled back on acceptance.
  values(1, 1) = w.Magnitude * 1e6f;
  values(2, 1) = w.SignalPerConcentration;
  MatrixTable<int> fit(2, 1, 0);
  fit(1, 1) = w.MagnitudeFitted;
  MatrixTable<int> fitBoxes(2, 1, 0);
  // Only the magnitude gets a fit box, so fit(1, 1) is the one flag read back.
  fitBoxes(1, 1) = 1;
  MatrixTable<std::string> labels(2, 1);
  labels(1, 1) = "mag (dr/(dw/dr)) (1e-6cm^2ml/mg):";
  labels(2, 1) = "signal per mg/ml:";
  const bool ok = RunGetMatrixFitBox(window.Handle(), 2, 1, values, nullptr, &fit, &fitBoxes,
                                     labels, "Wiener skewing parameters:");
  const float magnitude = values(1, 1), signal = values(2, 1);
  if (ok && !(magnitude < 0.0f && signal > 0.0f)) {
    if (magnitude > 0.0f) {
      w.Magnitude = magnitude * 1e-6f;
      w.SignalPerConcentration = signal;
      w.MagnitudeFitted = fit(1, 1);
    } else {
      // A magnitude of 0 is a valid entry that means no correction; the stored values stay as they
      // were.
      w.On = false;
    }
    return true;
  }
  // A cancelled box comes here too. Nothing has been stored yet, so a retry starts again from the
  // old values.
  if (Ask(window, "sorry: Wiener skewing parameter error - try again?", "Error")) {
    WienerSkewingParameters(window);
    return false;
  }
  w.On = false;
  return false;
}

void CmSortFluorescenceData(TXLAWindow& window) {
  const char* caption = "SORT FLUORESCENCE AUC DATA";
  if (!ScanReaderOptions.FluorescenceData || ScanDataSet.NFILES < 1) {
    Tell(window, "please load data", "Sort Fluorescence AUC data");
    return;
  }
  if (!Ask(window, "sort all data in this folder?", caption)) {
    // No narrows the job to the loaded files, without lists or threshold.
    CopyLoadedFluorescenceFiles(window.Handle());
    PlayOkSound();
    return;
  }
  // Questions skipped below leave their fields at the defaults of the request.
  FluorescenceSortRequest r;
  if (Ask(window, "make list files?", caption)) {
    r.makeLists = true;
    AskNumber(window, r.tMin, "t min [sec]", caption);
    AskNumber(window, r.tMax, "t max [sec]", caption);
    // Each asked as a whole number; a refused or cancelled entry keeps the
    // default, as the other entries of the sort do.
    EnterWholeBox(window, r.targetCount, r.targetCount, 0, kMostSortTargetScans,
                  "target # of scans", caption);
    EnterWholeBox(window, r.excludedCell, r.excludedCell, 0, kMostCellNumber,
                  "exclude fluorescence reference in cell#", caption);
  }
  if (Ask(window, "exclude files with signal below thresold in [rmin rmax] interval?", caption)) {
    r.thresholdFilter = true;
    AskNumber(window, r.rMin, "r min [cm]", caption);
    AskNumber(window, r.rMax, "r max [cm]", caption);
    AskNumber(window, r.minimalSignal, "minimal signal", caption);
    AskNumber(window, r.maximalNoise, "maximal noise", caption);
  }
  CopySortedFluorescenceFiles(window.Handle(), r);
  PlayOkSound();
}
