// The corrections of the scans' signals, and the registration of every
// scan-correction command.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "app/support/CommandTable.h"
#include "app/support/ProgramOptions.h"
#include "state/LoadOptions.h"
#include "app/scantools/ScanCorrectionCommands.h"
#include "app/scantools/ScanToolSupport.h"
#include "app/viewcmds/FileNameDialogs.h"
#include "app/viewcmds/ViewCommands.h"
#include "app/support/TXLAWindow.h"
#include "data/DataGeneration.h"
#include "data/CommonRadialGrid.h"
#include "data/DataSetServices.h"
#include "data/DerivedDataSets.h"
#include "data/RawDataEdits.h"
#include "data/ScanCorrections.h"
#include "data/ScanDataSet.h"
#include "engines/BufferSedimentation.h"
#include "models/GlobalLammState.h"
#include "models/TempParameterFile.h"
#include "platform/FilePresence.h"
#include "ui/Boxes.h"
#include "ui/Sounds.h"

// Asks nothing beforehand; the data in memory are changed at once, and the closing question
// concerns only the files.
void CmInvertRawData(TXLAWindow& window) {
  InvertRawData(-1.0f);
  PlayOkSound();
  RenderAndRepaint(window);
  OfferToSaveScans(window);
}

// The displayed radial range serves as the alignment region, so it must be zoomed to the
// air-to-air part first. Any answer but yes leaves the scans alone.
void CmEliminateJitter(TXLAWindow& window) {
  if (!Ask(window, "is the displayed data range the air-to-air region chosen for alignment?",
           "eliminate jitter"))
    return;
  const auto& s = DisplayRangeStack;
  EliminateJitter(s.MinRadius[s.Level], s.MaxRadius[s.Level]);
  PlayOkSound();
  Repaint(window);
}

void CmSubtractBlankScan(TXLAWindow& window) {
  std::string path = "blank";
  // A chosen name with nothing under it subtracts nothing; a file there that
  // cannot be read is refused by the reader, with its box.
  if (ChooseSaveFileName(window, path, 999, "select blank scan to be subtracted") &&
      platform::PresenceOfFile(path).Present()) {
    SubtractBlankScan(path);
  }
  RenderAndRepaint(window);
  OfferToSaveScans(window, "save data?");
}

void CmSubtractConstant(TXLAWindow& window) {
  float constant = 0.0f;
  if (!AskNumber(window, constant, "subtract constant (e.g. known baseline)", "SUBTRACT CONSTANT"))
    return;
  auto& d = ScanDataSet;
  // The noise records are taken before the signals change and the grid is set up again, and are
  // handed back once the new grid exists. Keep this order when adding another edit of the signals.
  const GridNoiseRecords noise = KeepGridNoise();
  // Scans and points both count from 1, and each scan has its own number of points. With a
  // constant of 0.1 a signal of 0.45 becomes 0.35. With no scans loaded the loop does nothing.
  for (int i = 1; i <= d.NFILES; ++i)
    for (int k = 1; k <= d.ScanPointCount[i]; ++k) d.ScanSignal[i][k] -= constant;
  // The signals are edited directly here, so the change has to be marked by hand.
  d.DataChanged = true;
  SetupCommonRadialGrid();
  TiNoiseFromResiduals(noise);
  RenderAndRepaint(window);
  OfferToSaveScans(window, "save data?");
}

// The same operation serves both directions through the sign of its factor. Saying no to both
// questions leaves without a repaint or an offer to save.
void CmAddOrSubtractSimulatedData(TXLAWindow& window) {
  const char* caption = "ADD OR SUBTRACT SCANS";
  if (Ask(window, "add simulated data to existing data?", caption))
    AddSimulatedData(1.0f);
  else if (Ask(window, "subtract simulated data from existing data?", caption))
    AddSimulatedData(-1.0f);
  else
    return;
  RenderAndRepaint(window);
  OfferToSaveScans(window, "save data?");
}

void CmAddNoiseOrMultiply(TXLAWindow& window) {
  float scale = 1.0f, noise = 0.005f;
  if (!AskNumber(window, scale, "scale factor for scan signals", "SCALE SIGNAL") ||
      !AskNumber(window, noise, "enter magnitude of noise", "ADD NOISE TO DATA"))
    return;
  // The noise comes first in this call although the scale is asked for first; both are floats, so
  // a swap would compile unnoticed. The default scale of 1 leaves the signals unscaled.
  AddNoiseOrScale(noise, scale);
  RenderAndRepaint(window);
  OfferToSaveScans(window, "save data?");
}

void CmFindFringeJumpsFromDiscontinuity(TXLAWindow& window) {
  const char* caption = "REMOVE INTEGRAL FRINGE JUMP WITHIN SCAN";
  if (!ScansLoaded()) return;
  float threshold = 0.8f;
  if (!AskNumber(window, threshold, "enter threshold value", caption)) return;
  // A step of 0.4 corrected by a whole fringe would leave one of 0.6, larger than before, so half
  // a fringe is the lower limit. An entry of 0.3 is raised to 0.5 after the message, and the
  // command goes on.
  if (threshold < 0.5f) {
    Tell(window, "threshold cannot be smaller than 0.5", caption);
    threshold = 0.5f;
  }
  const bool fromResiduals = Ask(window, "judge from residuals?", caption);
  RemoveFringeJumps(threshold, fromResiduals);
  RenderAndRepaint(window);
  OfferToSaveScans(window, "save data?");
}

// The estimate is subtracted from the data and from the model alike: the
// model of the fit holds the buffer signal, so the residuals stay as they
// were, as with the systematic noise.
void CmSubtractBufferMismatchEstimate(TXLAWindow& window) {
  auto& b = CorrectionOptions.BufferMismatch;
  auto& d = ScanDataSet;
  // Without scans or with the buffer mismatch switched off there is no estimate to subtract. The
  // switch is turned off at the end, so a second call stops here and does not subtract the same
  // estimate twice.
  if (d.NFILES < 1 || !b.On) return;
  if (ProgramOptions.WizardMessagesOn && !LoadOptions.RealtimeModeActive)
    Tell(window,
         "This operation subtracts the current estimate of the buffer mismatch from the raw "
         "data.\nThis is for presentation purpose and inspection after finalizing the "
         "analysis.\nIf the data are subject to further analysis a bias may be introduced from "
         "the current estimate of the buffer mismatch",
         "ATTENTION");
  // The model moves with the data, so the result stays theirs.
  const std::uint64_t generation = DataGenerationNow();
  const GridNoiseRecords noise = KeepGridNoise();
  // The buffer signal alone, simulated into the emptied models.
  ScanArrays models = d.ScanModel;
  // The models are emptied so that what the simulation leaves in them is the buffer signal alone.
  // The fill starts at element 1, as the points count from 1.
  for (int i = 1; i <= d.NFILES; ++i)
    std::fill(d.ScanModel[i].data() + 1, d.ScanModel[i].data() + 1 + d.ScanModel[i].size(), 0.0f);
  auto& run = GlobalLammRun;
  const bool basis = run.BasisMode;
  const int first = run.FirstSimulatedScan;
  // Basis mode is turned off and the first simulated scan set to 1 for this one run, so that the
  // scans before the usual first one are covered too. The saved settings must be put back
  // afterwards, or later simulations would run with these.
  run.BasisMode = false;
  run.FirstSimulatedScan = 1;
  // The flag is raised only around the simulation and lowered right after it.
  b.EstimateSubtracted = true;
  SimulateBufferSedimentation(window.Handle());
  b.EstimateSubtracted = false;
  run.BasisMode = basis;
  run.FirstSimulatedScan = first;
  for (int i = 1; i <= d.NFILES; ++i)
    for (int k = 1; k <= std::min(d.ScanPointCount[i], d.ScanModel[i].size()); ++k) {
      const float buffer = d.ScanModel[i][k];
      d.ScanSignal[i][k] -= buffer;
      models[i][k] -= buffer;
    }
  // The corrected models go back only after the loop, because until then d.ScanModel holds the
  // buffer signal that the loop reads.
  d.ScanModel = std::move(models);
  d.DataChanged = true;
  // An installed link takes over switching the buffer mismatch off; without one the flag is
  // cleared directly.
  if (TempParameterFileLinks.BufferSedOff)
    TempParameterFileLinks.BufferSedOff(window.Handle());
  else
    b.On = false;
  SetupCommonRadialGrid();
  TiNoiseFromResiduals(noise);
  // The generation number read at the start is put back after the data edit, the new grid and the
  // noise update, so that none of these steps makes the existing result count as one for other
  // data.
  KeepDataGeneration(generation);
  CmDataRange(window);
}

void RegisterScanCorrectionCommands(CommandTable& table) {
  table.Add(927, &CmShiftScansUndoRotorStretch, false, "CmShiftScansUndoRotorStretch");
  table.Add(947, &CmCreateSpeedstepsFile, false, "CmCreateSpeedstepsFile");
  table.Add(549, &CmCorrectIFRadialCalibration, false, "CmCorrectIFRadialCalibration");
  table.Add(550, &CmAddConstantTimeAndW2t, false, "CmAddConstantTimeAndW2t");
  table.Add(535, &CmInvertRawData, false, "CmInvertRawData");
  table.Add(579, &CmSortEqDataToDisk, false, "CmSortEqDataToDisk");
  table.Add(581, &CmExcludeRegion, false, "CmExcludeRegion");
  table.Add(264, &CmEliminateJitter, true, "CmEliminateJitter");
  // The number 265 is also used inside CmSetNColumns to set the menu tick, so the two must be
  // changed together.
  table.Add(265, &CmSetNColumns, true, "CmSetNColumns");
  table.Add(283, &CmSubtractBlankScan, true, "CmSubtractBlankScan");
  // AverageScans takes a window handle and not the window itself, so a small wrapper gives it the
  // form the table expects.
  table.Add(
      917, [](TXLAWindow& window) { AverageScans(window.Handle()); }, false, "AverageScans");
  table.Add(634, &CmSubtractConstant, false, "CmSubtractConstant");
  table.Add(459, &CmAddOrSubtractSimulatedData, false, "CmAddOrSubtractSimulatedData");
  table.Add(886, &CmMirrorImageOfRawData, false, "CmMirrorImageOfRawData");
  table.Add(551, &CmAddNoiseOrMultiply, false, "CmAddNoiseOrMultiply");
  table.Add(287, &CmFindFringeJumpsFromDiscontinuity, true, "CmFindFringeJumpsFromDiscontinuity");
  table.Add(576, &CmSubtractBufferMismatchEstimate, false, "CmSubtractBufferMismatchEstimate");
}
