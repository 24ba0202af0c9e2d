/*
 * Turns Qt events and queued messages into calls on the window's client, and shows what the client
 * draws. Events arrive through the two nested widgets, messages through Dispatch; both reach the
 * client through Call, which counts how deeply handlers are nested. Drawing goes into a backing
 * canvas, and a paint event copies that canvas to the screen. A flag records that the client owes
 * a full paint, which is put off while the client may not paint and caught up later. Timers, file
 * drops and closing also check first whether the client may be called.
 */
#include "platform/qt/DesktopWindow.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <algorithm>

#include "platform/qt/DesktopBackend.h"
#include "platform/qt/KeyCodes.h"
#include "platform/qt/QtMenuBar.h"
#include "platform/qt/QtText.h"

namespace platform::qt {

namespace {

// Unpacks a position from one number: x in the low 16 bits, y in the next 16. 0x00640032 gives x =
// 50 and y = 100. Both results lie in 0 to 65535, so negative positions cannot be expressed.
Point MousePoint(long lparam) {
  return {static_cast<int>(lparam & 0xFFFF), static_cast<int>((lparam >> 16) & 0xFFFF)};
}

// Addresses that are not local files are left out, so a drag of web links alone gives an empty
// list, which the drag and drop handlers take as nothing to accept.
std::vector<std::string> LocalFiles(const QMimeData* data) {
  std::vector<std::string> paths;
  if (data == nullptr) return paths;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
  return paths;
}

// The drawing state of a fresh device context: what a paint starts from,
// whatever direct drawing left selected.
void ResetDrawingState(Canvas& canvas) {
  canvas.SelectPen(BlackPen());
  canvas.SelectBrush(WhiteBrush());
  canvas.SelectFont(Font{});
  canvas.SetTextColor(kBlack);
  canvas.SetBackgroundColor(kWhite);
  canvas.SetBackgroundMode(BackgroundMode::Opaque);
  canvas.SetTextAlign(TextAlign{});
  canvas.SetRasterOp(RasterOp::CopyPen);
  canvas.SetMapMode(MapMode::Text);
  canvas.SetWindowOrigin({0, 0});
  canvas.SetViewportOrigin({0, 0});
  canvas.ResetClip();
  canvas.MoveTo({0, 0});
}

Qt::CursorShape QtCursor(CursorShape shape) {
  switch (shape) {
    case CursorShape::Arrow:
      return Qt::ArrowCursor;
    case CursorShape::Wait:
      return Qt::WaitCursor;
    case CursorShape::Cross:
      return Qt::CrossCursor;
    case CursorShape::SizeWE:
      return Qt::SizeHorCursor;
    case CursorShape::SizeNS:
      return Qt::SizeVerCursor;
    case CursorShape::Hand:
      return Qt::PointingHandCursor;
  }
  // Reached only by a value outside the listed shapes.
  return Qt::ArrowCursor;
}

}  // namespace

// The top-level window. It owns the menu bar and the client widget, and hands keys and close
// requests to the DesktopWindow, which must outlive it.
class DesktopWindow::FrameWidget : public QMainWindow {
 public:
  explicit FrameWidget(DesktopWindow& owner) : owner_(owner) {}

 protected:
  // A key that no child took (the focus on the menu bar, on the frame
  // itself, or nowhere after a dialog closed) reaches the frame: the
  // window's accelerators and keys work wherever the focus is.
  void keyPressEvent(QKeyEvent* event) override { owner_.KeyPressed(*event); }
  // Accepting lets Qt hide the window. Ignoring keeps it open, either because the client refused
  // or because the request was queued for later.
  void closeEvent(QCloseEvent* event) override {
    if (owner_.CloseRequested())
      event->accept();
    else
      event->ignore();
  }

 private:
  DesktopWindow& owner_;
};

// The central widget that the client draws on. It holds no picture of its own: painting reads the
// owner's canvas, and input goes to the owner's methods.
class DesktopWindow::ClientArea : public QWidget {
 public:
  explicit ClientArea(DesktopWindow& owner) : owner_(owner) {
    setAttribute(Qt::WA_OpaquePaintEvent);  // the backing image covers every pixel
    // Without tracking, Qt reports moves only while a button is held.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    // Has to come before the painter is opened: a due client paint changes the canvas, and the
    // image copied below should already contain it.
    owner_.PaintRequested();
    // Only a paint of the whole widget counts as shown. After a partial one the change counter
    // stays behind, so ShowPendingDrawing still brings out the rest.
    if (event->rect() == rect()) owner_.MarkShown();
    QPainter painter(this);
    painter.drawImage(0, 0, owner_.canvas_.Image());
  }
  void resizeEvent(QResizeEvent*) override { owner_.Resized({width(), height()}); }
  // Tab is a key like any other here, not a move to the next widget.
  bool focusNextPrevChild(bool) override { return false; }
  void keyPressEvent(QKeyEvent* event) override { owner_.KeyPressed(*event); }
  void mouseMoveEvent(QMouseEvent* event) override { owner_.Mouse(MouseAction::Move, *event); }
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) owner_.Mouse(MouseAction::LeftDown, *event);
    if (event->button() == Qt::RightButton) owner_.Mouse(MouseAction::RightDown, *event);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) owner_.Mouse(MouseAction::LeftUp, *event);
    if (event->button() == Qt::RightButton) owner_.Mouse(MouseAction::RightUp, *event);
  }
  // Qt reports the second press of a double click here and not as a press, so the client sees
  // down, up, double click, up.
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) owner_.Mouse(MouseAction::LeftDoubleClick, *event);
    if (event->button() == Qt::RightButton) owner_.Mouse(MouseAction::RightDoubleClick, *event);
  }
  void dragEnterEvent(QDragEnterEvent* event) override {
    // Qt delivers a drop only if the drag was accepted on entering.
    if (owner_.AcceptsDrops() && !LocalFiles(event->mimeData()).empty())
      event->acceptProposedAction();
  }
  void dropEvent(QDropEvent* event) override {
    const std::vector<std::string> paths = LocalFiles(event->mimeData());
    if (!owner_.AcceptsDrops() || paths.empty()) return;
    event->acceptProposedAction();
    owner_.FilesDropped(paths);
  }

 private:
  DesktopWindow& owner_;
};

// Runs a client handler with the depth raised by one. The guard's destructor lowers it after the
// result is made, even when the handler throws. If OnCommand (depth 1) resizes the window, OnSize
// runs at depth 2; going back to 1 reports nothing, going back to 0 tells the backend. The window
// must survive its handlers, since the guard touches it afterwards.
template <class F>
auto DesktopWindow::Call(F&& f) {
  struct Depth {
    int& depth;
    DesktopWindow& window;
    explicit Depth(int& d, DesktopWindow& w) : depth(d), window(w) { ++depth; }
    ~Depth() {
      if (--depth == 0) window.backend_.HandlerEnded();
    }
  } depth(handlerDepth_, *this);
  return f();
}

DesktopWindow::DesktopWindow(DesktopBackend& backend, WindowClient& client, MenuModel& menu,
                             const std::string& title)
    : backend_(backend),
      client_(client),
      frame_(std::make_unique<FrameWidget>(*this)),
      canvas_(kDefaultClientSize.width, kDefaultClientSize.height) {
  // The canvas already has the default client size from the initializer list, so giving the widget
  // that same size leads to no OnSize.
  clientWidget_ = new ClientArea(*this);  // the frame owns its central widget
  frame_->setCentralWidget(clientWidget_);
  frame_->setWindowTitle(ToQString(title));
  menuBar_ = std::make_unique<QtMenuBar>(*frame_->menuBar(), menu,
                                         [this](int id) { Call([&] { client_.OnCommand(id); }); });
  clientWidget_->setMinimumSize(kMinimumClientSize.width, kMinimumClientSize.height);
  clientWidget_->resize(kDefaultClientSize.width, kDefaultClientSize.height);
  frame_->resize(kDefaultClientSize.width,
                 kDefaultClientSize.height + frame_->menuBar()->sizeHint().height());
  // Last, so that the backend gets to know the window only when all its parts exist.
  backend_.Register(this);
}

// Goes backwards: the backend forgets the window first, then the timers stop, and the menu bar
// object goes before the frame whose QMenuBar it refers to. The frame deletes the client widget
// with it.
DesktopWindow::~DesktopWindow() {
  backend_.Unregister(this);
  timers_.clear();
  menuBar_.reset();
  frame_.reset();
}

QMainWindow& DesktopWindow::Frame() const {
  return *frame_;
}

// Climbs the parents until it meets the frame. A button in a dialog stops at the dialog, which is
// a window of its own, and gives false; an open popup menu is a window too, but is climbed past.
bool DesktopWindow::Owns(const QWidget& widget) const {
  for (const QWidget* w = &widget; w != nullptr; w = w->parentWidget()) {
    if (w == frame_.get()) return true;
    // Popup menus belong to the frame; dialogs parented to it do not.
    if (w->isWindow() && qobject_cast<const QMenu*>(w) == nullptr) return false;
  }
  return false;
}

void DesktopWindow::Show() {
  frame_->show();
  clientWidget_->setFocus();
  Invalidate();
}

void DesktopWindow::SetTitle(const std::string& title) {
  frame_->setWindowTitle(ToQString(title));
}

std::string DesktopWindow::Title() const {
  return frame_->windowTitle().toStdString();
}

void DesktopWindow::SetAccelerators(std::vector<Accelerator> table) {
  accelerators_ = std::move(table);
}

// The canvas is the measure, not the widget, because a widget in a hidden frame may not have its
// final layout yet.
Size DesktopWindow::ClientSize() const {
  return {canvas_.Width(), canvas_.Height()};
}

void DesktopWindow::ResizeClient(Size size) {
  if (size.width <= 0 || size.height <= 0) return;
  // No smaller than the user can make it.
  size = {std::max(size.width, kMinimumClientSize.width),
          std::max(size.height, kMinimumClientSize.height)};
  frame_->resize(size.width, size.height + frame_->menuBar()->sizeHint().height());
  clientWidget_->resize(size.width, size.height);
  // A hidden frame lays out only when shown; the size counts from now on.
  Resized(size);
}

// Called by ResizeClient and by the widget's resize event. Whichever comes second finds the size
// unchanged and stops, so the client hears of each change once. The canvas is resized first, so
// that ClientSize is already right inside OnSize.
void DesktopWindow::Resized(Size size) {
  if (size.width <= 0 || size.height <= 0) return;
  if (size == ClientSize()) return;
  canvas_.Resize(size.width, size.height);
  Call([&] { client_.OnSize(size); });
  Invalidate();
}

// Only marks the paint as due and queues an event; Qt merges several updates into one.
void DesktopWindow::Invalidate() {
  paintDue_ = true;
  clientWidget_->update();
}

void DesktopWindow::UpdateNow() {
  // Inside a command the paint stays due until the command has returned;
  // what was drawn directly shows now all the same.
  if (paintDue_ && ClientPaintsNow()) PaintClient();
  // Repaints at once, not through the queue. If the client has just painted, the flag is down and
  // the paint event only copies the canvas.
  clientWidget_->repaint();
}

void DesktopWindow::MarkShown() {
  shownChanges_ = canvas_.Changes();
  lastShown_ = std::chrono::steady_clock::now();
}

// Shows one part at once. The corners may come in any order, since the rectangle is normalized
// first.
void DesktopWindow::ShowDrawing(const Rect& area) {
  if (!clientWidget_->isVisible()) return;
  const Rect r = area.Normalized();
  clientWidget_->repaint(QRect(r.left, r.top, r.Width(), r.Height()));
}

// Lets drawing made during a long command appear bit by bit: nothing happens when the canvas has
// not changed since it was last shown in full, or when that was less than kShowInterval ago.
void DesktopWindow::ShowPendingDrawing() {
  if (!clientWidget_->isVisible() || canvas_.Changes() == shownChanges_) return;
  if (std::chrono::steady_clock::now() - lastShown_ < kShowInterval) return;
  clientWidget_->repaint();
}

RgbImage DesktopWindow::Snapshot() {
  return canvas_.ToRgbImage();
}

void DesktopWindow::SetCursor(CursorShape shape) {
  clientWidget_->setCursor(QtCursor(shape));
}

void DesktopWindow::CaptureMouse(bool capture) {
  // Qt lets only a visible widget grab the mouse.
  if (!clientWidget_->isVisible()) return;
  if (capture)
    clientWidget_->grabMouse();
  else
    clientWidget_->releaseMouse();
}

void DesktopWindow::AcceptDroppedFiles(bool accept) {
  acceptsDrops_ = accept;
  clientWidget_->setAcceptDrops(accept);
}

void DesktopWindow::SetTimer(int id, int intervalMs) {
  auto timer = std::make_unique<QTimer>();
  // At least 1 ms, because a QTimer of 0 fires on every pass of the event loop.
  timer->setInterval(std::max(intervalMs, 1));
  QObject::connect(timer.get(), &QTimer::timeout, timer.get(), [this, id] {
    // A tick that comes while a command runs is dropped; the next one comes.
    if (CanCallClient()) Call([&] { client_.OnTimer(id); });
  });
  timer->start();
  // An id in use gets the new timer; the old one is destroyed by the assignment and stops. Its
  // connection goes with it, since the timer is its own context object.
  timers_[id] = std::move(timer);
}

void DesktopWindow::KillTimer(int id) {
  timers_.erase(id);
}

// True when no handler is running, or when the running one waits in a modal loop: depth 1 with a
// message box open allows calls, depth 1 in plain computation does not. While the backend polls,
// the answer is no in either case.
bool DesktopWindow::CanCallClient() const {
  return !backend_.Polling() && (handlerDepth_ == 0 || backend_.InModalLoop());
}

void DesktopWindow::InputWhileBusy() {
  Call([&] { client_.OnInputWhileBusy(); });
}

void DesktopWindow::MenuKey(int key, int highlightedId) {
  Call([&] { client_.OnMenuKey(key, highlightedId); });
}

// A paint event that came while the client could not paint is used up, so a paint still due needs
// a new one.
void DesktopWindow::Resume() {
  if (paintDue_) clientWidget_->update();
}

void DesktopWindow::PaintRequested() {
  if (paintDue_ && ClientPaintsNow()) PaintClient();
}

void DesktopWindow::PaintClient() {
  // Cleared before the client runs, so that an Invalidate from within OnPaint asks for another
  // paint and is not lost.
  paintDue_ = false;
  ResetDrawingState(canvas_);
  // Two passes over the same canvas, first with true and then with false. The state is reset only
  // before the first, so the second starts with whatever that one left selected.
  Call([&] { client_.OnPaint(canvas_, true); });
  Call([&] { client_.OnPaint(canvas_, false); });
}

void DesktopWindow::DrawText(int x, int y, const std::string& text) {
  // The text is drawn with the fresh state, and the client's own selections come back afterwards.
  canvas_.Save();
  ResetDrawingState(canvas_);
  canvas_.TextOut({x, y}, text);
  canvas_.Restore();
  clientWidget_->repaint();
}

// Returns 0 for no match, so 0 cannot serve as a command. The modifiers must agree exactly: an
// entry for Ctrl+S does not answer to Ctrl+Shift+S. With duplicates the first entry wins.
int DesktopWindow::AcceleratorCommand(const Message& m) const {
  if (m.wparam == 0) return 0;
  for (const Accelerator& a : accelerators_)
    if (a.key == m.wparam && a.control == m.control && a.alt == m.alt && a.shift == m.shift)
      return a.command;
  return 0;
}

void DesktopWindow::DispatchKey(const Message& m) {
  // An accelerator uses up the key: the client gets the command, but neither OnKeyDown nor OnChar.
  if (const int command = AcceleratorCommand(m); command != 0) {
    Call([&] { client_.OnCommand(command); });
    return;
  }
  // One key press can lead to both calls, the key code first and then the character that it types;
  // a zero part is skipped.
  if (m.wparam != 0) Call([&] { client_.OnKeyDown(static_cast<int>(m.wparam)); });
  if (m.lparam != 0) Call([&] { client_.OnChar(static_cast<int>(m.lparam)); });
}

// Makes the same kind of message that the queue carries, so live and queued keys share one path.
void DesktopWindow::KeyPressed(const QKeyEvent& event) {
  DispatchKey(KeyMessage(event, Handle()));
}

void DesktopWindow::Mouse(MouseAction action, const QMouseEvent& event) {
  MouseEvent e;
  const QPoint at = event.position().toPoint();
  e.at = {at.x(), at.y()};
  // The buttons held after the event: on a release, the released one is no longer set.
  e.leftButton = event.buttons().testFlag(Qt::LeftButton);
  e.rightButton = event.buttons().testFlag(Qt::RightButton);
  e.shift = event.modifiers().testFlag(Qt::ShiftModifier);
  e.control = event.modifiers().testFlag(Qt::ControlModifier);
  Call([&] { client_.OnMouse(action, e); });
}

void DesktopWindow::FilesDropped(const std::vector<std::string>& paths) {
  // Files dropped while the client cannot be called are discarded, not kept for later.
  if (CanCallClient()) Call([&] { client_.OnDropFiles(paths); });
}

bool DesktopWindow::CloseRequested() {
  if (!CanCallClient() || client_.IsBusy()) {
    // Asked again once the running command has ended; a computation that
    // runs is told, as of a key press, so that the close is not kept
    // waiting until it has finished by itself.
    backend_.PostMessage({Handle(), MessageKind::Close});
    if (client_.IsBusy()) Call([&] { client_.OnCloseWhileBusy(); });
    return false;
  }
  // The client has the last word. The quit message is posted only after it agrees, so a refusal
  // leaves the program running.
  if (!Call([&] { return client_.OnClose(); })) return false;
  backend_.PostQuitMessage(0);
  return true;
}

void DesktopWindow::Dispatch(const Message& m) {
  const bool input =
      m.kind == MessageKind::KeyDown || m.kind == MessageKind::Char ||
      m.kind == MessageKind::LeftButtonDown || m.kind == MessageKind::RightButtonDown ||
      m.kind == MessageKind::LeftDoubleClick || m.kind == MessageKind::RightDoubleClick;
  // Keys and presses during a computation are replaced by one notice to the client. Moves,
  // releases and timer messages go on to the switch below.
  if (input && client_.IsBusy()) {
    InputWhileBusy();
    return;
  }
  MouseEvent e;
  e.at = MousePoint(m.lparam);
  e.control = m.control;
  e.shift = m.shift;
  // A queued message knows only the button it is about.
  e.leftButton = m.kind == MessageKind::LeftButtonDown || m.kind == MessageKind::LeftDoubleClick;
  e.rightButton = m.kind == MessageKind::RightButtonDown || m.kind == MessageKind::RightDoubleClick;
  const auto mouse = [&](MouseAction action) { Call([&] { client_.OnMouse(action, e); }); };
  switch (m.kind) {
    case MessageKind::Command:
      Call([&] { client_.OnCommand(static_cast<int>(m.wparam)); });
      break;
    case MessageKind::KeyDown:
      DispatchKey(m);
      break;
    case MessageKind::Char:
      // The character of a Char message is in wparam, whereas a KeyDown message carries its
      // character in lparam.
      Call([&] { client_.OnChar(static_cast<int>(m.wparam)); });
      break;
    case MessageKind::MouseMove:
      mouse(MouseAction::Move);
      break;
    case MessageKind::LeftButtonDown:
      mouse(MouseAction::LeftDown);
      break;
    case MessageKind::LeftButtonUp:
      mouse(MouseAction::LeftUp);
      break;
    case MessageKind::LeftDoubleClick:
      mouse(MouseAction::LeftDoubleClick);
      break;
    case MessageKind::RightButtonDown:
      mouse(MouseAction::RightDown);
      break;
    case MessageKind::RightButtonUp:
      mouse(MouseAction::RightUp);
      break;
    case MessageKind::RightDoubleClick:
      mouse(MouseAction::RightDoubleClick);
      break;
    case MessageKind::Timer:
      Call([&] { client_.OnTimer(static_cast<int>(m.wparam)); });
      break;
    case MessageKind::Paint:
      // Marking first makes UpdateNow ask for a full client paint even if none was due.
      Invalidate();
      UpdateNow();
      break;
    case MessageKind::Close:
      // No Qt close event is under way here, so the frame has to be hidden by hand.
      if (CloseRequested()) frame_->hide();
      break;
    case MessageKind::KeyUp:
    case MessageKind::Other:
      break;
  }
}

}  // namespace platform::qt
