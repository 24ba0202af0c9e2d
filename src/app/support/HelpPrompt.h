#pragma once
// Where help is found: the help pages beside the program and the prompt that
// offers to open them. Every command answers the menu-help mode (F1 on a
// highlighted menu item) with this prompt, so it sits below the commands.

#include <string>

class TXLAWindow;

// The help pages beside the program ("help/README.md" in the installation
// folder).
std::string HelpPagesPath();
// Offers to open the help pages with the desktop's opener and leaves
// menu-help mode; says so when they are not installed.
void OnlineHelpPrompt(TXLAWindow& window);
