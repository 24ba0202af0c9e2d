/*
 * Answers a command chosen in menu-help mode. The mode is ended first, then the page is looked for
 * on disk, the user is asked, and only a yes hands the page to the desktop's opener. A missing
 * page or an opener that fails ends in a warning box, and the caller learns nothing of the
 * outcome.
 */
#include "app/support/HelpPrompt.h"

#include <filesystem>
#include <string>

#include "app/support/TXLAWindow.h"
#include "platform/Platform.h"
#include "resources/AppStrings.h"
#include "state/ProgramPaths.h"

namespace {

platform::BoxAnswer ShowHelpBox(TXLAWindow& window, const std::string& text, platform::BoxIcon icon,
                                platform::BoxButtons buttons) {
  DialogBusyScope busy(window);
  platform::BoxRequest box;
  box.owner = window.Handle();
  box.text = text;
  box.caption = "HELP";
  box.icon = icon;
  box.buttons = buttons;
  return platform::Current().ShowMessageBox(box);
}

}  // namespace

std::string HelpPagesPath() {
  // No separator is put in between, so DataFolder has to bring its own trailing one.
  return ProgramPaths.DataFolder + HelpPagesFile;
}

void OnlineHelpPrompt(TXLAWindow& window) {
  // Cleared before the early returns; left set, the next command that answers help would prompt
  // again instead of running.
  window.MenuHelpMode = false;
  // The help pages travel with the program, so help works without a
  // network; the desktop's opener shows them in the user's viewer.
  const std::string page = HelpPagesPath();
  if (!std::filesystem::is_regular_file(page)) {
    ShowHelpBox(window, "the help pages are not installed:\n" + page, platform::BoxIcon::Warning,
                platform::BoxButtons::Ok);
    return;
  }
  const std::string prompt =
      "Help for this command and all others is found in the program's help pages at\n" + page +
      "\nConnect?";
  if (ShowHelpBox(window, prompt, platform::BoxIcon::Question, platform::BoxButtons::YesNo) !=
      platform::BoxAnswer::Yes)
    return;
  if (!platform::Current().OpenWebAddress(page))
    ShowHelpBox(window, "could not open the help pages " + page + "\n(no program to show them)",
                platform::BoxIcon::Warning, platform::BoxButtons::Ok);
}
