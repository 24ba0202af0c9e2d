/*
 * Implements the window's frame: it builds the menu and file-dialog records, creates the platform
 * window and routes commands, keys, mouse and timer events to their handlers. Captions set before
 * Create are held back and used when the platform window is made. Input during a computation sets
 * the shared ComputationAbort flag.
 */
#include "app/support/TXLAWindow.h"

#include "app/support/CommandTable.h"
#include "app/eqtest/RealtimeUpdate.h"
#include "app/interaction/KeyboardHandling.h"
#include "app/interaction/PlotInput.h"
#include "state/LoadOptions.h"
#include "app/scantools/MouseActions.h"
#include "state/ComputationAbort.h"
#include "resources/MainMenu.h"
#include "state/KeysReadByDisplay.h"

TXLAWindow::TXLAWindow(std::string title) : title_(std::move(title)) {
  menu_.SetBar(MainMenuBar());
  accelerators_ = MainAccelerators();
  FillFileDialogRecords();
}

TXLAWindow::~TXLAWindow() {
  RemoveWindowHooks();
  // The program-wide log hook must not outlive the window it writes through.
  if (debugLogHookInstalled_) ::DebugLog = [](platform::WindowHandle, const std::string&) {};
}

void TXLAWindow::ShowCaption(const std::string& caption) {
  // Without a platform window the text is only stored; the last one set before Create wins, and an
  // empty one falls back to title_.
  if (host_)
    host_->SetTitle(caption);
  else
    captionBeforeCreate_ = caption;
}

void TXLAWindow::Create() {
  host_ = platform::Current().CreateMainWindow(
      *this, menu_, captionBeforeCreate_.empty() ? title_ : captionBeforeCreate_);
  host_->SetAccelerators(accelerators_);
  MainFileDialog.owner = Handle();
  SecondFileDialog.owner = Handle();
  // The set-up step needs host_ in place and runs before the window becomes visible.
  OnSetup();
  host_->Show();
}

void TXLAWindow::OnCommand(int id) {
  DispatchCommand(*this, id);
}

void TXLAWindow::OnMenuKey(int key, int highlightedId) {
  if (key != platform::key::F1) return;
  MenuHelpMode = true;
  if (highlightedId != 0) OnCommand(highlightedId);
}

void TXLAWindow::OnInputWhileBusy() {
  // While KeysReadByDisplay is set, input does not stop the computation.
  if (!KeysReadByDisplay) ComputationAbort = true;
}

void TXLAWindow::OnCloseWhileBusy() {
  // The close request is remembered while the computation is asked to stop.
  ClosePending = true;
  ComputationAbort = true;
}

bool TXLAWindow::OnClose() {
  return true;
}

void TXLAWindow::OnKeyDown(int key) {
  // The realtime update sees the key first but does not consume it; the scan tool and
  // HandleKeyDown still follow.
  if (RealtimeState.Active) RealtimeKeyDown(*this);
  // An interactive scan tool takes the keys it acts on first.
  if (!RunBusy && !FitBusy && MouseActionKeyDown(key, 1, 0)) return;
  HandleKeyDown(*this, key);
}

void TXLAWindow::OnChar(int character) {
  HandleChar(*this, character);
}

void TXLAWindow::OnMouse(platform::MouseAction action, const platform::MouseEvent& event) {
  if (!RunBusy && !FitBusy && MouseActionEvent(action, event.at)) return;
  DispatchMouse(*this, action, event);
}

void TXLAWindow::OnTimer(int id) {
  RealtimeTimer(*this, id);
}
