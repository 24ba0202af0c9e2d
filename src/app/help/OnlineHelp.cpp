/*
 * Answers the help menu with message boxes: a help prompt, a list of shortcuts and the About box.
 * The boxes are modal to the main window, and the shortcut list is put together from a fixed table
 * at each call. Refusing the disclaimer is the one path that changes state, and it ends the
 * program.
 */
#include "app/help/OnlineHelp.h"

#include <string>

#include "app/support/CommandTable.h"
#include "app/support/ProgramOptions.h"
#include "app/start/ExitProgram.h"
#include "app/support/ShellServices.h"
#include "app/help/Disclaimer.h"
#include "app/support/TXLAWindow.h"
#include "platform/Platform.h"
#include "resources/AppStrings.h"
#include "state/ProgramPaths.h"
#include "ui/Sounds.h"

namespace {

// The busy scope lasts until the return, so it covers the whole time the box waits for its answer.
platform::BoxAnswer ShowOnlineHelpBox(TXLAWindow& window, const std::string& text,
                                      const char* caption, platform::BoxIcon icon,
                                      platform::BoxButtons buttons) {
  DialogBusyScope busy(window);
  platform::BoxRequest box;
  box.owner = window.Handle();
  box.text = text;
  box.caption = caption;
  box.icon = icon;
  box.buttons = buttons;
  return platform::Current().ShowMessageBox(box);
}

// The pieces are joined as they stand, so a new entry must bring its own leading line break; two
// breaks start a new group.
constexpr const char* kShortcutPieces[] = {
    "current keyboard shortcuts (with control key unless otherwise mentioned):\n\n",
    "\nL - Data->Load New Files",
    "\nA - Data->Add More Files",
    "\nS - Data->Save Fit Data",
    "\nU - Data->Update Saved Fit Parameters",
    "\n\nC - Copy->Copy Screenshot",
    "\n\nD - Display->Data Range",
    "\nN - Display->Subtract All Systematic Noise From Raw Data",
    "\nO - Display->Show Last Fit Info Again",
    "\nM - Display->Show Peak Mw in c(s)",
    "\n\nP - Parameters",
    "\n\nR - Run",
    "\n\nF - Fit",
    "\n\nalt-I - Options->Inhomogeneous Solvent",
    "\nE - Options->Loading Options->Sort Eq Data to Disk",
    "\nG - Plot->PELKO",
    "\nalt-G - Options->Fitting Options->Lamm Equation Parameters",
    "\nI - Options->Size-Distribution Options->Integrate Distribution",
    "\nW - Options->Size-Distribution Options->Use Prior Probabilities",
    "\nX - Options->Size-Distribution Options->Prior Knowledge of Discrete Species",
    "\n\n(M - toggle mouse sliding)"};

}  // namespace

void CmKeyboardShortcuts(TXLAWindow& window) {
  std::string text;
  for (const char* piece : kShortcutPieces) text += piece;
  ShowOnlineHelpBox(window, text, "KEYBOARD SHORTCUTS", platform::BoxIcon::Information,
                    platform::BoxButtons::Ok);
}

void CmAbout(TXLAWindow& window) {
  PlayOkSound();
  if (ShowAboutBox(window)) return;
  // The flag must be cleared before the preferences are written, or the file would keep the old
  // agreement; the exit comes last because both steps must be done by then.
  ProgramOptions.DisclaimerAgreed = false;
  ShellServices.WritePreferences(window);
  ExitProgram(window);
}

void RegisterHelpCommands(CommandTable& table) {
  table.Add(268, &OnlineHelpPrompt, false, "OnlineHelpPrompt");
  table.Add(249, &OnlineHelpPrompt, false, "OnlineHelpPrompt");
  table.Add(869, &CmKeyboardShortcuts, false, "CmKeyboardShortcuts");
  table.Add(221, &CmAbout, false, "CmAbout");
}
