#pragma once
// While a box (a modal dialog) is open it keeps the keyboard. A window it
// blocks can still be given the focus: a window manager hands it back to
// the main window when another window closes (the text-entry window just
// before the next box, say), or a click or the task bar activates the main
// window. The toolkit drops every key sent to a blocked window, so the box
// on screen would ignore Esc and every other key until it is clicked. The
// focus goes on to the box instead.

#include <QAbstractNativeEventFilter>

class QWidget;

namespace platform::qt {

// A window was activated (the toolkit's activation, as on the offscreen
// platform): when an open box blocks it, the box is activated after it.
void PassFocusToBox(QWidget& activated);

// On X11 the toolkit does not activate a blocked window; it asks for the
// box's activation itself, but with the time of the last event it saw, which
// the X server or window manager refuses when the focus moved later. This
// filter watches the focus arriving at a blocked window of ours and gives it
// to the box at once.
class X11BoxFocus : public QAbstractNativeEventFilter {
 public:
  // Null where the program does not run on X11.
  static X11BoxFocus* Create();
  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  X11BoxFocus() = default;
};

}  // namespace platform::qt
