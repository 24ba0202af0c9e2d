/*
 * Takes fitted systematic noise out of the raw data, or puts the TI part back, in answer to four
 * menu commands. Each command passes its gates in a fixed order: scans loaded and a noise-fitted
 * flag set, then FittedNoiseToApply under the command's own title. After that the data are edited
 * and the main window is redrawn. The subtracting commands show a notice between the gates and the
 * edit, while the restoring command shows none.
 */
#include "app/commands/NoiseCommands.h"

#include "app/support/CommandTable.h"
#include "app/support/ScreenButtons.h"
#include "app/support/WindowDrawing.h"
#include "app/support/OptionBoxes.h"
#include "app/support/ProgramOptions.h"
#include "state/LoadOptions.h"
#include "app/support/TXLAWindow.h"
#include "data/ScanDataSet.h"
#include "data/SystematicNoiseEdits.h"
#include "state/FitControl.h"
#include "state/ModelParameters.h"
#include "ui/Boxes.h"
#include "ui/CScreenButton.h"

namespace {

// The subtraction is for presentation; the notice says what it means for
// later analyses, unless the user switched such messages off or a realtime
// update runs unattended.
void Attention(TXLAWindow& window, const char* text) {
  // Either condition suppresses the box alone; the caller still goes on to change the data.
  if (!ProgramOptions.WizardMessagesOn || LoadOptions.RealtimeModeActive) return;
  ShowOkBox(window, text, "ATTENTION");
}

void Redraw(TXLAWindow& window) {
  RepaintMainWindow(window.Handle());
}

bool Loaded() {
  return ScanDataSet.NFILES > 0;
}

// The noise button shows the press, as if clicked.
void FlashNoiseButton(TXLAWindow& window) {
  // The button may not exist, in which case the command carries on without the flash.
  CScreenButton* button = ScreenButtons.RemoveNoiseButton.get();
  if (button == nullptr) return;
  // Two toggles return On to the value it had. The wait follows the first pass alone, so that the
  // switched look stays visible for a moment before the second pass undoes it.
  for (int pass = 0; pass < 2; ++pass) {
    button->On = !button->On;
    button->Render();
    PaintButtonNow(window, *button);
    if (pass == 0) BusyWait(0.1f);
  }
}

}  // namespace

void CmSubtractTINoise(TXLAWindow& window) {
  if (!Loaded() || !FitControl.TINoiseFitted) return;
  if (!FittedNoiseToApply(window, "SUBTRACT TI NOISE")) return;
  Attention(window,
            "This operation subtracts the current calculated TI noise from the raw data.\nThis is "
            "for presentation purpose, the analysis is invariant to this.\nHowever, all subsquent "
            "analyses must include TI noise calculation, otherwise a bias is introduced.");
  // The edit comes after every early return above, so a command stopped at a gate leaves the data
  // unchanged.
  SubtractTINoise();
  Redraw(window);
}

void CmSubtractRINoise(TXLAWindow& window) {
  if (!Loaded() || !ModelParameters.RINoiseFitted) return;
  if (!FittedNoiseToApply(window, "SUBTRACT RI NOISE")) return;
  Attention(window,
            "This operation subtracts the current calculated RI noise from the raw data.\nThis is "
            "for presentation purpose, the analysis is invariant to this.\nHowever, all subsquent "
            "analyses must include RI noise (jitter) calculation, otherwise a bias is "
            "introduced.");
  SubtractRINoise();
  Redraw(window);
}

void CmSubtractAllSystematicNoise(TXLAWindow& window) {
  if (!Loaded() || !ModelParameters.RINoiseFitted) return;
  if (!FittedNoiseToApply(window, "SUBTRACT SYSTEMATIC NOISE")) return;
  Attention(window,
            "This operation subtracts the current calculated systematic (TI and RI) noise from the "
            "raw data.\nThis is for presentation purpose, the analysis is invariant to "
            "this.\nHowever, all subsquent analyses must include TI and RI noise (jitter) "
            "calculation, otherwise a bias is introduced.");
  // The flash waits until the gates and the notice are done, so a command that was turned down
  // never shows a press.
  FlashNoiseButton(window);
  SubtractAllSystematicNoise();
  Redraw(window);
}

void CmRestoreTINoise(TXLAWindow& window) {
  if (!Loaded() || !FitControl.TINoiseFitted) return;
  if (!FittedNoiseToApply(window, "RESTORE TI NOISE")) return;
  // No notice here, because its warning about bias concerns data that have had noise taken out.
  RestoreTINoise();
  Redraw(window);
}

void RegisterNoiseCommands(CommandTable& table) {
  table.Add(508, &CmSubtractTINoise, true, "CmSubtractTINoise");
  table.Add(509, &CmSubtractRINoise, true, "CmSubtractRINoise");
  table.Add(519, &CmSubtractAllSystematicNoise, true, "CmSubtractAllSystematicNoise");
  table.Add(607, &CmRestoreTINoise, true, "CmRestoreTINoise");
}
