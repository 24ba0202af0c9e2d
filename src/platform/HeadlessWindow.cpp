// The headless backend's windows, message loop, file dialogs, text-entry
// windows and external programs: nothing is shown and nothing waits for a
// person; every request is logged and answered from a script or by default.

#include <algorithm>
#include <filesystem>

#include "platform/HeadlessBackend.h"
#include "platform/RecordingCanvas.h"
#include "platform/AsciiCase.h"

namespace platform {

namespace {

// Unpacks x from the low 16 bits and y from the next 16, both as values from 0 to 65535:
// 0x00140005 gives x = 5, y = 20.
Point MousePoint(long lparam) {
  return {static_cast<int>(lparam & 0xFFFF), static_cast<int>((lparam >> 16) & 0xFFFF)};
}

// Meant for log lines only: paths are parted by a space and not quoted, so a path containing
// spaces cannot be told from two paths.
std::string JoinPaths(const std::vector<std::string>& paths) {
  std::string joined;
  for (const auto& p : paths) joined += (joined.empty() ? "" : " ") + p;
  return joined;
}

}  // namespace

// A window belongs to whoever holds the pointer from CreateMainWindow; the backend keeps just a
// raw pointer in windows_. Backend and client are held by reference and must outlive it. Client
// callbacks run without the backend's mutex, because they may call back into the backend.
class HeadlessBackend::Window : public WindowHost {
 public:
  Window(HeadlessBackend& backend, WindowClient& client, std::string title)
      : backend_(backend), client_(client), title_(std::move(title)) {
    MakeCanvas(kDefaultClientSize);
  }
  // Unregisters the window so that FindWindow and LastWindow cannot return a dead pointer. It
  // takes the mutex, so a window must not be destroyed by code that holds it.
  ~Window() override {
    std::lock_guard lock(backend_.mutex_);
    auto& w = backend_.windows_;
    w.erase(std::remove(w.begin(), w.end(), this), w.end());
  }

  WindowHandle Handle() const override { return this; }
  void Show() override {
    shown_ = true;
    Log("window shown \"" + title_ + "\"");
    Invalidate();
  }
  void SetTitle(const std::string& title) override { title_ = title; }
  std::string Title() const override { return title_; }
  void SetAccelerators(std::vector<Accelerator> table) override {
    accelerators_ = std::move(table);
  }
  Size ClientSize() const override { return size_; }
  // A size with a zero or negative side is ignored. The new canvas exists before OnSize is called,
  // so the client can already draw on it; references obtained earlier from ClientCanvas are
  // dangling from then on.
  void ResizeClient(Size size) override {
    if (size.width <= 0 || size.height <= 0) return;
    MakeCanvas(size);
    client_.OnSize(size);
    Invalidate();
  }
  Canvas& ClientCanvas() override { return *canvas_; }
  void Invalidate() override { paintDue_ = true; }
  // Paints at once when a paint is due, even if the window was never shown; PaintDue, used by the
  // message loop, also asks for shown_.
  void UpdateNow() override {
    if (paintDue_) Paint();
  }
  RgbImage Snapshot() override {
    // The client may have left its own mapping, origins and clip on the canvas. They are set aside
    // so that the rectangle read is the whole client area in pixels, and put back afterwards.
    canvas_->Save();
    canvas_->SetMapMode(MapMode::Text);
    canvas_->SetWindowOrigin({0, 0});
    canvas_->SetViewportOrigin({0, 0});
    canvas_->ResetClip();
    RgbImage image = canvas_->ReadPixels({0, 0, size_.width, size_.height});
    canvas_->Restore();
    return image;
  }
  void SetCursor(CursorShape) override {}
  void CaptureMouse(bool) override {}
  void AcceptDroppedFiles(bool accept) override { acceptsDrops_ = accept; }
  // Nothing runs on a clock here: OnTimer is called only when a Timer message is dispatched from
  // the queue.
  void SetTimer(int id, int intervalMs) override {
    Log("timer " + std::to_string(id) + " every " + std::to_string(intervalMs) + " ms");
  }
  void KillTimer(int id) override { Log("timer " + std::to_string(id) + " stopped"); }

  void Paint() {
    // Cleared before the callbacks, so that an Invalidate made inside OnPaint is kept and leads to
    // another paint.
    paintDue_ = false;
    client_.OnPaint(*canvas_, true);
    client_.OnPaint(*canvas_, false);
  }
  bool PaintDue() const { return paintDue_ && shown_; }
  bool AcceptsDrops() const { return acceptsDrops_; }

  void Dispatch(const Message& m) {
    const bool input =
        m.kind == MessageKind::KeyDown || m.kind == MessageKind::Char ||
        m.kind == MessageKind::LeftButtonDown || m.kind == MessageKind::RightButtonDown ||
        m.kind == MessageKind::LeftDoubleClick || m.kind == MessageKind::RightDoubleClick;
    // A busy client gets this one notice and the input is dropped, accelerators included. Mouse
    // moves, button releases, commands, timers, paints and Close still reach it.
    if (input && client_.IsBusy()) {
      client_.OnInputWhileBusy();
      return;
    }
    MouseEvent e;
    e.at = MousePoint(m.lparam);
    e.control = m.control;
    e.shift = m.shift;
    switch (m.kind) {
      case MessageKind::Command:
        client_.OnCommand(static_cast<int>(m.wparam));
        break;
      case MessageKind::KeyDown:
        // An accelerator takes the key-down for itself; OnKeyDown sees only keys that gave no
        // command.
        if (const int command = AcceleratorCommand(m); command != 0)
          client_.OnCommand(command);
        else
          client_.OnKeyDown(static_cast<int>(m.wparam));
        break;
      case MessageKind::Char:
        client_.OnChar(static_cast<int>(m.wparam));
        break;
      case MessageKind::MouseMove:
        client_.OnMouse(MouseAction::Move, e);
        break;
      case MessageKind::LeftButtonDown:
        client_.OnMouse(MouseAction::LeftDown, e);
        break;
      case MessageKind::LeftButtonUp:
        client_.OnMouse(MouseAction::LeftUp, e);
        break;
      case MessageKind::LeftDoubleClick:
        client_.OnMouse(MouseAction::LeftDoubleClick, e);
        break;
      case MessageKind::RightButtonDown:
        client_.OnMouse(MouseAction::RightDown, e);
        break;
      case MessageKind::RightButtonUp:
        client_.OnMouse(MouseAction::RightUp, e);
        break;
      case MessageKind::RightDoubleClick:
        client_.OnMouse(MouseAction::RightDoubleClick, e);
        break;
      case MessageKind::Timer:
        client_.OnTimer(static_cast<int>(m.wparam));
        break;
      case MessageKind::Paint:
        Paint();
        break;
      case MessageKind::Close:
        // The client can refuse by returning false. Agreeing only sets the quit code; the window
        // object lives on until its owner releases it.
        if (client_.OnClose()) backend_.PostQuitMessage(0);
        break;
      case MessageKind::KeyUp:
      case MessageKind::Other:
        break;
    }
  }

  // The first entry with the same key and exactly the same modifiers wins: Ctrl+Shift+S does not
  // trigger an entry for Ctrl+S. The result 0 means no match, so 0 cannot serve as a command
  // number in the table.
  int AcceleratorCommand(const Message& m) const {
    for (const auto& a : accelerators_)
      if (a.key == m.wparam && a.control == m.control && a.alt == m.alt && a.shift == m.shift)
        return a.command;
    return 0;
  }

 private:
  void MakeCanvas(Size size) {
    size_ = size;
    // The factory is called without taking the mutex, and its result replaces the old canvas.
    if (backend_.canvasFactory_) {
      canvas_ = backend_.canvasFactory_(size);
    } else {
      canvas_ = std::make_unique<RecordingCanvas>();
    }
  }
  // Locks for itself, so call it only where the mutex is not held.
  void Log(std::string line) {
    std::lock_guard lock(backend_.mutex_);
    backend_.Append(std::move(line));
  }

  HeadlessBackend& backend_;
  WindowClient& client_;
  std::string title_;
  std::vector<Accelerator> accelerators_;
  Size size_;
  std::unique_ptr<Canvas> canvas_;
  bool paintDue_ = false;
  bool shown_ = false;
  bool acceptsDrops_ = false;
};

void HeadlessBackend::SetCanvasFactory(CanvasFactory factory) {
  std::lock_guard lock(mutex_);
  canvasFactory_ = std::move(factory);
}

void HeadlessBackend::ScriptFileDialog(std::optional<std::vector<std::string>> paths) {
  std::lock_guard lock(mutex_);
  fileDialogs_.push_back(std::move(paths));
}

void HeadlessBackend::ScriptTextEntry(std::optional<std::string> text) {
  std::lock_guard lock(mutex_);
  textEntries_.push_back(std::move(text));
}

void HeadlessBackend::SetProgramsAvailable(bool available) {
  std::lock_guard lock(mutex_);
  programsAvailable_ = available;
}

WindowHost* HeadlessBackend::LastWindow() const {
  std::lock_guard lock(mutex_);
  return windows_.empty() ? nullptr : windows_.back();
}

std::unique_ptr<WindowHost> HeadlessBackend::CreateMainWindow(WindowClient& client, MenuModel&,
                                                              const std::string& title) {
  // Created before the lock is taken: should a later step throw, the lock is released first and
  // the destructor can then take the mutex.
  auto window = std::make_unique<Window>(*this, client, title);
  std::lock_guard lock(mutex_);
  windows_.push_back(window.get());
  Append("window created \"" + title + "\"");
  return window;
}

// A null handle means the oldest living window. The mutex is released on return, so the pointer is
// good only as long as the window's owner keeps it alive.
HeadlessBackend::Window* HeadlessBackend::FindWindow(WindowHandle handle) const {
  std::lock_guard lock(mutex_);
  for (Window* w : windows_)
    if (handle == nullptr || w->Handle() == handle) return w;
  return nullptr;
}

Canvas* HeadlessBackend::WindowCanvas(WindowHandle window) {
  // Tested here because FindWindow would turn a null handle into the oldest window.
  if (window == nullptr) return nullptr;
  Window* w = FindWindow(window);
  return w != nullptr ? &w->ClientCanvas() : nullptr;
}

void HeadlessBackend::ShowWindowDrawing(WindowHandle window, const Rect&) {
  // FindWindow locks the mutex, so it has to finish before the lock below.
  if (window == nullptr || FindWindow(window) == nullptr) return;
  std::lock_guard lock(mutex_);
  ++windowDrawingShown_;
}

int HeadlessBackend::WindowDrawingShownCount() const {
  std::lock_guard lock(mutex_);
  return windowDrawingShown_;
}

// A message for an unknown or destroyed window is dropped; one with a null window goes to the
// oldest.
void HeadlessBackend::Dispatch(const Message& message) {
  if (Window* w = FindWindow(message.window)) w->Dispatch(message);
}

// Each round looks at the quit code first, then handles one message, and paints only when the
// queue is empty. Dispatch and Paint run unlocked, since the client may post messages or quit. The
// quit code is not reset, so a later call returns it at once.
int HeadlessBackend::RunMessageLoop() {
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (quitCode_) return *quitCode_;
    }
    std::optional<Message> next = PeekMessage({}, true);
    if (next) {
      Dispatch(*next);
      continue;
    }
    // Idle: the paint that is due, then stop when nothing new arrived.
    Window* w = FindWindow(nullptr);
    const bool painted = w != nullptr && w->PaintDue();
    if (painted) w->Paint();
    // After a paint the loop goes round again, because OnPaint may have posted messages or set a
    // quit code. With nothing painted and nothing queued it ends, giving 0 if nobody quit.
    if (!painted && PendingMessages() == 0) {
      std::lock_guard lock(mutex_);
      return quitCode_.value_or(0);
    }
  }
}

// Shared by the open and save dialogs, which draw on the same script queue. Without a script the
// dialog is cancelled.
bool HeadlessBackend::FileDialog(const char* kind, FileDialogRequest& request) {
  std::lock_guard lock(mutex_);
  request.chosen.clear();
  std::optional<std::vector<std::string>> answer;
  if (!fileDialogs_.empty()) {
    answer = std::move(fileDialogs_.front());
    fileDialogs_.pop_front();
  }
  // An empty list counts as Cancel too. On Cancel, chosen is left empty and fileName keeps its old
  // value.
  if (answer && !answer->empty()) {
    request.chosen = *answer;
    request.fileName = answer->front();
  }
  Append(std::string(kind) + " file dialog \"" + request.title + "\" in " + request.initialFolder +
         " -> " + (request.chosen.empty() ? std::string("Cancel") : JoinPaths(request.chosen)));
  return !request.chosen.empty();
}

bool HeadlessBackend::ShowOpenFileDialog(FileDialogRequest& request) {
  return FileDialog("open", request);
}

bool HeadlessBackend::ShowSaveFileDialog(FileDialogRequest& request) {
  return FileDialog("save", request);
}

// Uses textEntries_, a queue separate from the one ShowEntryDialog reads. Without a script it is
// cancelled, and the caller's text is left alone.
bool HeadlessBackend::ShowTextEntryWindow(TextEntryRequest& request) {
  std::lock_guard lock(mutex_);
  std::optional<std::string> answer;
  if (!textEntries_.empty()) {
    answer = std::move(textEntries_.front());
    textEntries_.pop_front();
  }
  Append("text entry \"" + request.caption + "\" -> " + (answer ? "OK" : "Cancel"));
  if (!answer) return false;
  request.text = *answer;
  return true;
}

bool HeadlessBackend::StartProgram(const std::string& program,
                                   const std::vector<std::string>& arguments) {
  std::lock_guard lock(mutex_);
  // Appended piece by piece: GCC 12, optimising, takes a literal put before
  // a temporary string for an overflow and fails a Release build on it.
  std::string line = "start program " + program;
  if (!arguments.empty()) {
    line += ' ';
    line += JoinPaths(arguments);
  }
  Append(line);
  return programsAvailable_;
}

bool HeadlessBackend::OpenInTextEditor(const std::string& path) {
  std::lock_guard lock(mutex_);
  Append("open in text editor " + path);
  return programsAvailable_;
}

bool HeadlessBackend::OpenWebAddress(const std::string& url) {
  std::lock_guard lock(mutex_);
  Append("open web address " + url);
  return programsAvailable_;
}

void HeadlessBackend::SetPagePrinter(PagePrinter printer) {
  pagePrinter_ = std::move(printer);
}

bool HeadlessBackend::PrintPage(PrintRequest& request) {
  {
    std::lock_guard lock(mutex_);
    Append("print " + request.title);
  }
  // Called after the lock is released, so that the printer or the paint callback can use the
  // backend without a deadlock.
  if (pagePrinter_) return pagePrinter_(request);
  RecordingCanvas page;
  if (request.paint) request.paint(page);
  return true;
}

}  // namespace platform

namespace platform {

// Case is ignored through AsciiLower. '?' stands for exactly one character, '*' for any number
// including none, and the whole name must be used up.
bool MatchesFilePattern(const std::string& fileName, const std::string& pattern) {
  auto lower = [](char c) { return AsciiLower(c); };
  // Iterative wildcard match with one backtracking point for the last '*'.
  std::size_t n = 0, p = 0, star = std::string::npos, mark = 0;
  while (n < fileName.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || lower(pattern[p]) == lower(fileName[n]))) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = n;
    } else if (star != std::string::npos) {
      // On a mismatch the last '*' swallows one more character and matching resumes behind it. For
      // "a.b.txt" and "*.txt", the first dot matches but 'b' is not 't', so the star grows until
      // it covers "a.b" and the rest fits. As mark only rises, the loop ends.
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Whatever is left of the pattern now must have been stars: "ab" matches "ab*" but not "ab?".
  return p == pattern.size();
}

// Folders are cut off first, so patterns see just the last part of the path. A filter without
// patterns matches nothing.
bool MatchesFileFilter(const std::string& fileName, const FileFilter& filter) {
  const std::string name = std::filesystem::path(fileName).filename().string();
  return std::any_of(filter.patterns.begin(), filter.patterns.end(),
                     [&](const std::string& p) { return MatchesFilePattern(name, p); });
}

}  // namespace platform
