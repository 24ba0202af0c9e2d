#pragma once
// The "&Help" menu: where help is found (the prompt of HelpPrompt.h, which is
// also what a command does in menu-help mode), the keyboard shortcuts and the
// About box.

class CommandTable;
class TXLAWindow;

#include "app/support/HelpPrompt.h"

// The list of keyboard shortcuts.
void CmKeyboardShortcuts(TXLAWindow& window);
// The About box; "don't agree" withdraws the agreement and ends the program.
void CmAbout(TXLAWindow& window);

void RegisterHelpCommands(CommandTable& table);
