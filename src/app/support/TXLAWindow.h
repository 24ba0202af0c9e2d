#pragma once
// What the commands see of the program's one main window: the platform
// window and its handle, the menu, the caption, the busy flags and the
// file-dialog records. It holds only user-interface state; the analysis
// state lives in program-wide records. The window itself (its frame, its
// start-up, its events and the hooks it installs) is the class MainWindow
// of the window layer, which derives from this face; the few things a
// command asks of it beyond the face go through MainWindowLinks.

#include <memory>
#include <string>
#include <utility>

#include "platform/Menu.h"
#include "platform/Window.h"

class TXLAWindow : public platform::WindowClient {
 public:
  ~TXLAWindow() override;
  TXLAWindow(const TXLAWindow&) = delete;
  TXLAWindow& operator=(const TXLAWindow&) = delete;

  // The platform window; null before Create (during a batch run).
  platform::WindowHost* Host() { return host_.get(); }
  // The owner for boxes: null before Create.
  platform::WindowHandle Handle() const { return host_ ? host_->Handle() : nullptr; }
  platform::MenuModel& Menu() { return menu_; }
  void CheckMenuItem(int id, bool checked) { menu_.Check(id, checked); }
  void EnableMenuItem(int id, bool enabled) { menu_.Enable(id, enabled); }
  const std::string& Title() const { return title_; }
  // The platform window's caption; before Create (a batch run loads its data
  // first) it is kept, and the window is created with it.
  void ShowCaption(const std::string& caption);
  // The caption shown, or to be shown once the window is created.
  std::string Caption() const { return host_ ? host_->Title() : captionBeforeCreate_; }

  // User-interface state.
  bool MenuHelpMode = false;  // F1 on a highlighted menu item: the next command shows help
  bool RightButtonDown = false;
  bool ToolCaptionPending = false;
  std::string ToolCaptionText;
  bool RunBusy = false;
  bool FitBusy = false;
  bool DialogBusy = false;  // a modal box or dialog is up: mouse and keys are ignored
  // The window was asked to close while a command ran: the command ends
  // without the help wizard's questions, and the close follows.
  bool ClosePending = false;
  bool PrinterCreated = false;
  // The two file-dialog records of the load and save commands. A command that
  // changes a field for one dialog sets it back afterwards.
  platform::FileDialogRequest MainFileDialog;
  platform::FileDialogRequest SecondFileDialog;

  bool IsBusy() const override { return RunBusy || FitBusy; }

 protected:
  explicit TXLAWindow(std::string title);

  // The caption given before the platform window existed.
  const std::string& CaptionBeforeCreate() const { return captionBeforeCreate_; }
  void AttachHost(std::unique_ptr<platform::WindowHost> host) { host_ = std::move(host); }

 private:
  platform::MenuModel menu_;
  std::unique_ptr<platform::WindowHost> host_;
  std::string title_;
  std::string captionBeforeCreate_;
};

// Sets the window's DialogBusy for the life of a modal box or dialog, so
// that the mouse and keyboard handlers ignore input meanwhile.
class DialogBusyScope {
 public:
  explicit DialogBusyScope(TXLAWindow& window) : window_(window), previous_(window.DialogBusy) {
    window_.DialogBusy = true;
  }
  ~DialogBusyScope() { window_.DialogBusy = previous_; }
  DialogBusyScope(const DialogBusyScope&) = delete;
  DialogBusyScope& operator=(const DialogBusyScope&) = delete;

 private:
  TXLAWindow& window_;
  bool previous_;
};
