#pragma once
// The modal boxes of the option and distribution commands, owned by the main
// window. While one is up the window is marked busy with a dialog, so that
// mouse and keys reaching it are ignored.

#include <string>

#include "platform/Platform.h"

class TXLAWindow;

// A yes/no question; true on yes.
bool AskYesNoBox(TXLAWindow& window, const std::string& text, const std::string& caption,
                 platform::BoxIcon icon = platform::BoxIcon::Question);
// A message with an OK button.
void ShowOkBox(TXLAWindow& window, const std::string& text, const std::string& caption,
               platform::BoxIcon icon = platform::BoxIcon::Information);
// The error sound, then a message captioned "ERROR" with the stop icon.
void ShowStopBox(TXLAWindow& window, const std::string& text);

// A number-entry box that starts at `start` and repeats until a number is
// entered (with nonNegative, one that is not below 0); false on cancel
// (value unchanged).
bool EnterNumberBox(TXLAWindow& window, float& value, float start, const char* prompt,
                    const char* caption, bool nonNegative = false);

// A whole number (a count, an order, an index) in a number-entry box that
// starts at `start`: its floor when it lies in [fewest, most]; an entry
// outside is refused in a box naming it and the range, and the answer is
// false as on cancel (value unchanged). Every prompt whose number becomes
// an int asks through this or ui's InputWholeIn.
bool EnterWholeBox(TXLAWindow& window, int& value, int start, int fewest, int most,
                   const char* prompt, const char* caption);

// Asks "save as default setting?" (caption "SET PREFERENCE"); on yes writes
// the value into entry index (0-based) of the preference file.
void OfferToSavePreference(TXLAWindow& window, int index, int value);

// The model curves, residuals and fitted noise are those of the last
// completed Run or Fit: they are copied, saved or handed to another
// program only while its model and data are in force. Otherwise a box
// under `caption` says so and the answer is false.
bool FitResultToExport(TXLAWindow& window, const std::string& caption);
// The rmsd and the distribution are those of the last completed Run or Fit
// too: they are shown, copied, saved, integrated or computed with only
// while its model and data are in force (ResultOfModelInForce, and for the
// distribution DistributionOfResultInForce). Otherwise a box under
// `caption` says so and the answer is false.
bool ResultToShow(TXLAWindow& window, const std::string& caption);
bool DistributionResultToShow(TXLAWindow& window, const std::string& caption);
// The fitted systematic noise is that of the result in force too: it is
// taken out of the data or put back only then, for noise of another model
// or of the data before an edit or a load would change the user's data by
// what no fit of them found. Otherwise a box under `caption` says so (no box
// while a realtime update runs unattended) and the answer is false.
bool FittedNoiseToApply(TXLAWindow& window, const std::string& caption);
