/*
 * Receives the platform's events for the main window and passes them to the command table, the
 * scan tools, the plot input or the realtime update. Construction prepares the menu, accelerators
 * and dialog records, and Create later attaches the platform window. While a Run or Fit is busy,
 * input and close requests go through the shared ComputationAbort. The rest of the program reaches
 * this class through MainWindowLinks.
 */
#include "app/window/MainWindow.h"

#include <memory>
#include <utility>

#include "app/batch/BatchResults.h"
#include "app/support/CommandTable.h"
#include "app/support/MainWindowLinks.h"
#include "app/eqtest/RealtimeUpdate.h"
#include "app/interaction/KeyboardHandling.h"
#include "app/interaction/PlotInput.h"
#include "state/LoadOptions.h"
#include "app/scantools/MouseActions.h"
#include "state/ComputationAbort.h"
#include "resources/MainMenu.h"
#include "state/KeysReadByDisplay.h"

MainWindow::MainWindow(std::string title) : TXLAWindow(std::move(title)) {
  InstallMainWindowLinks();
  Menu().SetBar(MainMenuBar());
  accelerators_ = MainAccelerators();
  FillFileDialogRecords();
}

MainWindow::~MainWindow() {
  // Taken back before the members are destroyed, so that no hook reaches a half-destroyed window.
  // The global ::DebugLog needs its qualifier, since the plain name means this class's method.
  RemoveWindowHooks();
  // The program-wide log hook must not outlive the window it writes through.
  if (debugLogHookInstalled_) ::DebugLog = [](platform::WindowHandle, const std::string&) {};
}

void MainWindow::Create() {
  AttachHost(platform::Current().CreateMainWindow(
      *this, Menu(), CaptionBeforeCreate().empty() ? Title() : CaptionBeforeCreate()));
  Host()->SetAccelerators(accelerators_);
  // The constructor filled both records before a platform window existed, so their owner was null
  // until now.
  MainFileDialog.owner = Handle();
  SecondFileDialog.owner = Handle();
  // Runs before Show, so the window first appears with its check marks set.
  OnSetup();
  Host()->Show();
}

void MainWindow::OnCommand(int id) {
  // A batch run's report tells what the window computed after its steps.
  if (!MenuHelpMode) NoteWindowCommand(id);
  // In help mode the command is still dispatched, but not noted for the batch report.
  DispatchCommand(*this, id);
}

void MainWindow::OnMenuKey(int key, int highlightedId) {
  if (key != platform::key::F1) return;
  // Set before the dispatch, which has to see it; with no item highlighted (id 0) the mode stays
  // on for a later command.
  MenuHelpMode = true;
  if (highlightedId != 0) OnCommand(highlightedId);
}

void MainWindow::OnInputWhileBusy() {
  if (!KeysReadByDisplay) ComputationAbort.Stop();
}

void MainWindow::OnCloseWhileBusy() {
  ClosePending = true;
  ComputationAbort.Stop();
}

bool MainWindow::OnClose() {
  return true;
}

void MainWindow::OnKeyDown(int key) {
  if (RealtimeState.Active) RealtimeKeyDown(*this);
  // An interactive scan tool takes the keys it acts on first.
  if (!RunBusy && !FitBusy && MouseActionKeyDown(key, 1, 0)) return;
  HandleKeyDown(*this, key);
}

void MainWindow::OnChar(int character) {
  HandleChar(*this, character);
}

void MainWindow::OnMouse(platform::MouseAction action, const platform::MouseEvent& event) {
  // During a Run or Fit the test stops early, so the scan tool never sees the event and it goes
  // straight to DispatchMouse.
  if (!RunBusy && !FitBusy && MouseActionEvent(action, event.at)) return;
  DispatchMouse(*this, action, event);
}

void MainWindow::OnTimer(int id) {
  RealtimeTimer(*this, id);
}

void InstallMainWindowLinks() {
  auto& links = MainWindowLinks;
  links.MakeMainWindow = [](const std::string& title) -> std::unique_ptr<TXLAWindow> {
    return std::make_unique<MainWindow>(title);
  };
  // Every window there is is a MainWindow: the face is only ever made as one.
  links.StartMainWindow = [](TXLAWindow& window) { static_cast<MainWindow&>(window).StartUp(); };
  links.ShowMainWindow = [](TXLAWindow& window) { static_cast<MainWindow&>(window).Create(); };
  links.PaintWindow = [](TXLAWindow& window, platform::Canvas& canvas, bool erase) {
    static_cast<MainWindow&>(window).OnPaint(canvas, erase);
  };
  links.TypeOnWindow = [](TXLAWindow& window, int character) {
    static_cast<MainWindow&>(window).OnChar(character);
  };
  links.FillCommandTable = [](CommandTable& table) { RegisterAllCommands(table); };
}
