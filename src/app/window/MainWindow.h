#pragma once
// The program's one main window: the frame with the menu bar, the plots and
// every command. The constructor makes the frame (menu "MENU_1",
// accelerators, file-dialog records); StartUp then reads the command line
// and the preferences, asks once for agreement to the disclaimer and, when
// the command line names a batch parameter file, runs the whole batch before
// the window is ever shown. Until the platform window exists (Create), menu
// changes go into the menu model and appear with the window. The commands
// know it by its face, TXLAWindow.

#include <string>
#include <vector>

#include "app/support/TXLAWindow.h"

class CommandTable;

class MainWindow final : public TXLAWindow {
 public:
  explicit MainWindow(std::string title);
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // The start-up work of the construction, in its order: the window's
  // hooks, command line, preferences, disclaimer, diagnostics log, batch
  // run. Boxes have no owner yet.
  void StartUp();
  // Points the program-wide hooks (the diagnostics log, runs after a load,
  // repaints, captions, live plot refresh, the paint's exit and result text)
  // at this window; StartUp does it first. The destructor takes them back.
  void InstallWindowHooks();
  // Creates the platform window, runs the set-up step (OnSetup) and shows it.
  void Create();
  // Check marks from the settings; outside a batch run also the display, the
  // greeting sound and dropped files.
  void OnSetup();

  const std::vector<platform::Accelerator>& Accelerators() const { return accelerators_; }

  // Appends text to the diagnostics log while DiagnosticsOn is set. The first
  // call of the run starts the file anew with a header line; an empty text
  // writes nothing beyond that header.
  void DebugLog(const std::string& text = {});
  // The diagnostics log file of this run ("" until the log has started).
  const std::string& DiagnosticsFileName() const { return diagnosticsFile_; }

  // platform::WindowClient
  void OnCommand(int id) override;
  void OnPaint(platform::Canvas& canvas, bool erase) override;
  void OnSize(platform::Size size) override;
  void OnKeyDown(int key) override;
  void OnChar(int character) override;
  void OnMouse(platform::MouseAction action, const platform::MouseEvent& event) override;
  void OnDropFiles(const std::vector<std::string>& paths) override;
  void OnTimer(int id) override;
  // F1 on a highlighted menu item: help mode, and the item is chosen.
  void OnMenuKey(int key, int highlightedId) override;
  // The paint draws nothing while a command, box or file dialog is up.
  bool PaintDeferred() const override;
  // Any key or click during a Run or Fit asks the computation to stop.
  void OnInputWhileBusy() override;
  void OnCloseWhileBusy() override;
  // The close box ends the message loop; nothing is released or written.
  bool OnClose() override;

 private:
  void SetOptionCheckMarks();
  void FillFileDialogRecords();
  // Puts the hooks InstallWindowHooks set back to doing nothing.
  void RemoveWindowHooks();

  std::vector<platform::Accelerator> accelerators_;
  std::string diagnosticsHeader_;
  std::string diagnosticsFile_;
  bool diagnosticsStarted_ = false;
  bool debugLogHookInstalled_ = false;
  // The log takes the analysis code's lines once the start has opened it;
  // lines of the start before that (reading the preferences) are dropped.
  bool debugLogOpen_ = false;
  bool windowHooksInstalled_ = false;
};

// Points MainWindowLinks at the main window: the program start makes, starts
// and shows its window through them, and a command reaches the window's
// paint and keys through them. They hold no window, so they stay installed;
// the program installs them first, and every window does too.
void InstallMainWindowLinks();

// Registers the commands of every group in the table.
void RegisterAllCommands(CommandTable& table);
