#include "platform/qt/BoxFocus.h"

#include <xcb/xcb.h>

#include <QApplication>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>

namespace platform::qt {

namespace {

// The open box that blocks this window, or null.
QWidget* BoxBlocking(const QWidget& window) {
  QWidget* box = QApplication::activeModalWidget();
  if (box == nullptr || !box->isVisible() || &window == box || box->isAncestorOf(&window))
    return nullptr;
  if (window.windowType() == Qt::Popup || window.windowType() == Qt::ToolTip) return nullptr;
  return box;
}

}  // namespace

void PassFocusToBox(QWidget& activated) {
  if (!activated.isWindow() || BoxBlocking(activated) == nullptr) return;
  // Later, not inside the activation being delivered; the box may be gone
  // by then, or another one open.
  QTimer::singleShot(0, QApplication::activeModalWidget(), [] {
    QWidget* box = QApplication::activeModalWidget();
    if (box != nullptr && box->isVisible()) box->activateWindow();
  });
}

X11BoxFocus* X11BoxFocus::Create() {
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr || x11->connection() == nullptr) return nullptr;
  return new X11BoxFocus();
}

bool X11BoxFocus::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (eventType != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  if ((event->response_type & ~0x80) != XCB_FOCUS_IN) return false;
  const auto* focus = static_cast<const xcb_focus_in_event_t*>(message);
  // Focus that follows the pointer into a window is not the window's own,
  // nor what a grab (an open menu) gives back.
  if (focus->detail == XCB_NOTIFY_DETAIL_POINTER || focus->detail == XCB_NOTIFY_DETAIL_INFERIOR ||
      focus->mode == XCB_NOTIFY_MODE_GRAB || focus->mode == XCB_NOTIFY_MODE_UNGRAB)
    return false;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->internalWinId() != focus->event) continue;
    QWidget* box = BoxBlocking(*window);
    if (box == nullptr || box->internalWinId() == 0) return false;
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    // The current time: a request stamped earlier than the focus change it
    // answers is refused.
    xcb_set_input_focus(x11->connection(), XCB_INPUT_FOCUS_PARENT,
                        static_cast<xcb_window_t>(box->internalWinId()), XCB_CURRENT_TIME);
    xcb_flush(x11->connection());
    return false;
  }
  return false;
}

}  // namespace platform::qt
