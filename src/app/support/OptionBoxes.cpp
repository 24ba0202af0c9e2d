/*
 * Shows the modal boxes of the option commands and guards the commands that use a fit's result.
 * The guards ask whether the result still belongs to the model and data in force, and explain a
 * refusal in a box, so a caller only has to stop on false. Each box keeps the window marked busy
 * until it is answered.
 */
#include "app/support/OptionBoxes.h"

#include "app/support/PreferenceEntry.h"
#include "app/support/TXLAWindow.h"
#include "models/FitOutcomeChecks.h"
#include "state/LoadOptions.h"
#include "ui/Boxes.h"
#include "ui/Sounds.h"

namespace {

platform::BoxAnswer ShowBox(TXLAWindow& window, const std::string& text, const std::string& caption,
                            platform::BoxIcon icon, platform::BoxButtons buttons) {
  // The earlier mark is restored instead of cleared: with a dialog already up, clearing it would
  // let input through to the window behind that dialog.
  const bool wasBusy = window.DialogBusy;
  window.DialogBusy = true;
  const platform::BoxAnswer answer =
      platform::Current().ShowMessageBox({window.Handle(), text, caption, icon, buttons});
  window.DialogBusy = wasBusy;
  return answer;
}

}  // namespace

bool AskYesNoBox(TXLAWindow& window, const std::string& text, const std::string& caption,
                 platform::BoxIcon icon) {
  return ShowBox(window, text, caption, icon, platform::BoxButtons::YesNo) ==
         platform::BoxAnswer::Yes;
}

void ShowOkBox(TXLAWindow& window, const std::string& text, const std::string& caption,
               platform::BoxIcon icon) {
  ShowBox(window, text, caption, icon, platform::BoxButtons::Ok);
}

void ShowStopBox(TXLAWindow& window, const std::string& text) {
  // Played first because the box call returns only once the user has answered.
  PlayErrorSound();
  ShowBox(window, text, "ERROR", platform::BoxIcon::Error, platform::BoxButtons::Ok);
}

bool EnterNumberBox(TXLAWindow& window, float& value, float start, const char* prompt,
                    const char* caption, bool nonNegative) {
  const bool wasBusy = window.DialogBusy;
  window.DialogBusy = true;
  // Both calls share the same start and prompt; nonNegative only picks the one that also turns
  // down numbers below 0.
  const bool ok = nonNegative
                      ? InputPositiveFloatIn(window.Handle(), value, start, true, prompt, caption)
                      : InputFloatIn(window.Handle(), value, start, true, prompt, caption);
  window.DialogBusy = wasBusy;
  return ok;
}

bool EnterWholeBox(TXLAWindow& window, int& value, int start, int fewest, int most,
                   const char* prompt, const char* caption) {
  DialogBusyScope busy(window);
  return InputWholeIn(window.Handle(), value, start, fewest, most, prompt, caption);
}

void OfferToSavePreference(TXLAWindow& window, int index, int value) {
  if (AskYesNoBox(window, "save as default setting?", "SET PREFERENCE"))
    WritePreferenceEntry(window, index, value);
}

bool FitResultToExport(TXLAWindow& window, const std::string& caption) {
  if (ResultOfModelInForce()) return true;
  ShowOkBox(window,
            "No Run or Fit of this model on these data yet: there are no model curves, residuals "
            "or fitted noise of theirs to copy, save or plot.\nRun or Fit first.",
            caption, platform::BoxIcon::Information);
  return false;
}

bool ResultToShow(TXLAWindow& window, const std::string& caption) {
  if (ResultOfModelInForce()) return true;
  ShowOkBox(window,
            "No Run or Fit of this model on these data yet: there is no rmsd or distribution of "
            "theirs to show, copy, save or compute with.\nRun or Fit first.",
            caption, platform::BoxIcon::Information);
  return false;
}

bool DistributionResultToShow(TXLAWindow& window, const std::string& caption) {
  // The general check comes first, so a user without any Run or Fit is told that, not that the run
  // left no distribution, and sees one box instead of two.
  if (!ResultToShow(window, caption)) return false;
  if (DistributionOfResultInForce()) return true;
  ShowOkBox(window,
            "The Run or Fit of this model on these data left no distribution.\nRun or Fit again.",
            caption, platform::BoxIcon::Information);
  return false;
}

bool FittedNoiseToApply(TXLAWindow& window, const std::string& caption) {
  if (ResultOfModelInForce()) return true;
  // A modal box would hold up an unattended realtime update until someone answered it. The answer
  // is false all the same, so the noise is not applied in silence.
  if (!LoadOptions.RealtimeModeActive)
    ShowOkBox(window,
              "No Run or Fit of this model on these data yet: the systematic noise held is that "
              "of another model or of the data before a load or an edit, and would change these "
              "data by what no fit of them found.\nRun or Fit first.",
              caption, platform::BoxIcon::Information);
  return false;
}
