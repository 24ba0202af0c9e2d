/*
 * Puts program name, version, disclaimer and question into one Yes/No box and returns true for Yes
 * alone, so another answer counts as refusal. Nothing is stored here; the caller acts on the
 * result.
 */
#include "app/help/Disclaimer.h"

#include <string>

#include "app/support/TXLAWindow.h"
#include "display/MainWindowPaint.h"
#include "platform/Platform.h"
#include "resources/AppStrings.h"

bool ShowAboutBox(TXLAWindow& window) {
  DialogBusyScope busy(window);
  platform::BoxRequest box;
  box.owner = window.Handle();
  box.caption = AboutCaption;
  box.text = std::string(ProgramName) + "\nversion " + ProgramVersion + "\n\n" +
             display::DisclaimerText + DisclaimerQuestion;
  box.icon = platform::BoxIcon::Question;
  box.buttons = platform::BoxButtons::YesNo;
  return platform::Current().ShowMessageBox(box) == platform::BoxAnswer::Yes;
}
