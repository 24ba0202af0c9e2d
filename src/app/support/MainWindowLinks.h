#pragma once
// The calls that reach the main window itself rather than its face: the
// program start makes, starts and shows it, the printout paints it, the
// mouse's cursor actions end as the Return or Escape key would, and the
// command table is filled with the commands of every layer. The window
// layer installs them (InstallMainWindowLinks) before the start makes its
// window; until then each one is the loud "not wired" default
// (links::Unwired). Tests put their own functions in and take the record
// back.

#include <functional>
#include <memory>
#include <string>

#include "platform/Canvas.h"

class CommandTable;
class TXLAWindow;

struct MainWindowLinksRecord {
  // The main window with its frame, menu and accelerators; not started yet.
  std::function<std::unique_ptr<TXLAWindow>(const std::string& title)> MakeMainWindow;
  // The start-up work of the construction: the window's hooks, command
  // line, preferences, disclaimer, diagnostics log, batch run.
  std::function<void(TXLAWindow&)> StartMainWindow;
  // Creates the platform window and shows it.
  std::function<void(TXLAWindow&)> ShowMainWindow;
  // The window's paint on the given canvas.
  std::function<void(TXLAWindow&, platform::Canvas&, bool erase)> PaintWindow;
  // A character typed on the window.
  std::function<void(TXLAWindow&, int character)> TypeOnWindow;
  // Registers every command of the program in the table.
  std::function<void(CommandTable&)> FillCommandTable;
};

extern MainWindowLinksRecord MainWindowLinks;

// Puts every link back to its default.
void ResetMainWindowLinks();
