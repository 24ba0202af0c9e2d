// Esc on every kind of box the desktop backend shows, pressed as a keyboard
// presses it: the key goes through the window system to the window that has
// the keyboard focus, and from there to its focused widget. A box that comes
// up without the focus, or a widget in it that swallows the key, leaves the
// box open, and the test says which box and where the key went.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMainWindow>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/FormDialog.h"
#include "platform/Menu.h"
#include "platform/qt/DesktopTestSupport.h"
#include "platform/qt/DesktopWindow.h"
#include "support/TestSupport.h"

namespace platform::qt::test {
namespace {

// What one Esc did to the box that was open.
struct EscapeSeen {
  bool boxHadFocus = false;  // the key's window was the box's own
  bool closedByKey = false;  // the box was gone right after the key
  std::string focusedTitle;  // the title of the window the key went to
};

// Presses Esc on the focus window, as the keyboard does, once a modal box
// is open and has had its time to take the focus (as a person sees the box
// before pressing a key); a box the key left open is cancelled, so that a
// failing case ends instead of waiting. Given a window, that window is
// activated first, the moment the box is up, as a window manager gives the
// focus back to the main window after another window closed.
class EscapeOnFocus {
 public:
  explicit EscapeOnFocus(QWidget* activatedFirst = nullptr) : activateFirst_(activatedFirst) {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { Tick(); });
    timer_.start();
  }
  const EscapeSeen& Seen() const { return seen_; }

 private:
  void Tick() {
    QWidget* box = QApplication::activeModalWidget();
    if (box == nullptr || pressed_) return;
    if (activateFirst_ != nullptr) {
      activateFirst_->activateWindow();
      activateFirst_ = nullptr;
      shown_.invalidate();
      return;
    }
    if (!shown_.isValid()) shown_.start();
    QWindow* focus = QGuiApplication::focusWindow();
    seen_.boxHadFocus = focus != nullptr && focus == box->windowHandle();
    if (!seen_.boxHadFocus && shown_.elapsed() < kPatienceMs) return;
    pressed_ = true;
    seen_.focusedTitle = focus != nullptr ? focus->title().toStdString() : "no window";
    if (focus != nullptr) QTest::keyClick(focus, Qt::Key_Escape);
    seen_.closedByKey = !box->isVisible();
    if (auto* dialog = qobject_cast<QDialog*>(box); dialog != nullptr && dialog->isVisible())
      dialog->reject();
  }

  static constexpr int kPatienceMs = 500;
  QWidget* activateFirst_;
  QTimer timer_;
  QElapsedTimer shown_;
  bool pressed_ = false;
  EscapeSeen seen_;
};

class DesktopEscapeTest : public DesktopTest {
 protected:
  DesktopEscapeTest() : host(backend().CreateMainWindow(client, menu, "Main")) {
    host->Show();
    Settle();
  }
  WindowHandle Owner() const { return host->Handle(); }
  QWidget& MainFrame() const { return dynamic_cast<DesktopWindow&>(*host).Frame(); }

  RecordingClient client;
  MenuModel menu = MenuModel({MenuItem::Popup("&File", {MenuItem::Command(101, "&Open")})});
  std::unique_ptr<WindowHost> host;
};

FormRequest NumberBox(WindowHandle owner) {
  FormRequest form;
  form.owner = owner;
  form.caption = "CALCULATE VBAR, EXT280 AND DNDC FROM SEQUENCE";
  form.items = {FormLabel(0, 0, 0, "percent cysteines in disulfide bond"),
                FormEdit(101, 0, 0, 1, {}, 24)};
  form.state.texts[101] = "50";
  return form;
}

// Boxes whose Esc means "no": each returns true when the backend reported
// the cancel (and left what it was given as it was).
struct CancelCase {
  const char* name;
  std::function<bool(DesktopBackend&, WindowHandle)> showAndCancelled;
};

using ShowBox = std::function<bool(DesktopBackend&, WindowHandle)>;

ShowBox MessageBoxAnswers(BoxButtons buttons, BoxAnswer onEscape) {
  return [=](DesktopBackend& b, WindowHandle owner) {
    return b.ShowMessageBox({owner, "go on?", "Fit", BoxIcon::Question, buttons}) == onEscape;
  };
}

ShowBox FileDialogCancels(bool save) {
  return [save](DesktopBackend& b, WindowHandle owner) {
    ScratchFolder folder;
    FileDialogRequest r;
    r.owner = owner;
    r.initialFolder = folder.path().string();
    r.fileName = "result";
    const bool chosen = save ? b.ShowSaveFileDialog(r) : b.ShowOpenFileDialog(r);
    return !chosen && r.chosen.empty();
  };
}

const std::vector<CancelCase>& CancelCases() {
  static const std::vector<CancelCase> cases = {
      {"entry box",
       [](DesktopBackend& b, WindowHandle owner) {
         EntryRequest r{owner, "GENERATE DATA", "number of scans", "10", 15};
         return !b.ShowEntryDialog(r) && r.text == "10";
       }},
      {"one-field form",
       [](DesktopBackend& b, WindowHandle owner) {
         FormRequest form = NumberBox(owner);
         return !b.ShowForm(form) && form.state.Text(101) == "50";
       }},
      {"form of check boxes and radios",
       [](DesktopBackend& b, WindowHandle owner) {
         FormRequest form;
         form.owner = owner;
         form.caption = "Options";
         form.items = {FormCheckBox(1, 0, 0, 0, "automatic"), FormRadio(2, 1, 0, 1, 0, "one"),
                       FormRadio(3, 1, 0, 2, 0, "two")};
         form.state.checked = {{1, 1}, {2, 1}, {3, 0}};
         return !b.ShowForm(form) && form.state.Checked(1) == 1;
       }},
      {"form with a read-only field first",
       [](DesktopBackend& b, WindowHandle owner) {
         FormRequest form = NumberBox(owner);
         FormItem shown = FormEdit(100, 0, 1, 1);
         shown.readOnly = true;
         form.items.insert(form.items.begin(), shown);
         return !b.ShowForm(form);
       }},
      {"OK/Cancel box", MessageBoxAnswers(BoxButtons::OkCancel, BoxAnswer::Cancel)},
      {"Yes/No/Cancel box", MessageBoxAnswers(BoxButtons::YesNoCancel, BoxAnswer::Cancel)},
      {"Yes/No box", MessageBoxAnswers(BoxButtons::YesNo, BoxAnswer::No)},
      {"open-file dialog", FileDialogCancels(false)},
      {"save-file dialog", FileDialogCancels(true)},
  };
  return cases;
}

// Each box, shown alone and shown while the window system gives the focus
// to the main window behind it.
TEST_F(DesktopEscapeTest, EscapeCancelsEveryKindOfBox) {
  for (const CancelCase& c : CancelCases())
    for (const bool focusToMain : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (focusToMain ? ", main window activated" : ""));
      EscapeOnFocus escape(focusToMain ? &MainFrame() : nullptr);
      EXPECT_TRUE(c.showAndCancelled(backend(), Owner()));
      EXPECT_TRUE(escape.Seen().boxHadFocus) << "the key went to " << escape.Seen().focusedTitle;
      EXPECT_TRUE(escape.Seen().closedByKey);
    }
}

// The sequence calculator's road: the text-entry window (a window of its
// own, not owned by the main window) closed by Esc, a note, and the number
// box over the main window, which the window manager activates as the
// text-entry window goes. The box takes the focus back, so that Esc
// reaches it and nothing reaches the main window.
TEST_F(DesktopEscapeTest, EscapeReachesTheBoxThatFollowsTheTextEntryWindow) {
  {
    EscapeOnFocus escape;
    TextEntryRequest text{nullptr, "Text Entry", "MCCAKLW"};
    EXPECT_TRUE(backend().ShowTextEntryWindow(text));
    EXPECT_EQ(text.text, "MCCAKLW");
    EXPECT_TRUE(escape.Seen().closedByKey);
  }
  {
    EscapeOnFocus escape;
    EXPECT_EQ(backend().ShowMessageBox({Owner(), "found X in sequence: unknown will be ignored",
                                        "CALCULATE VBAR, EXT280 AND DNDC FROM SEQUENCE"}),
              BoxAnswer::Ok);
    EXPECT_TRUE(escape.Seen().closedByKey);
  }
  EscapeOnFocus escape(&MainFrame());
  FormRequest form = NumberBox(Owner());
  EXPECT_FALSE(backend().ShowForm(form));
  EXPECT_EQ(form.state.Text(101), "50");
  EXPECT_TRUE(escape.Seen().boxHadFocus) << "the key went to " << escape.Seen().focusedTitle;
  EXPECT_TRUE(escape.Seen().closedByKey);
  // Nothing of the key reached the main window.
  for (const std::string& e : client.events) EXPECT_EQ(e.rfind("key", 0), std::string::npos) << e;
}

}  // namespace
}  // namespace platform::qt::test
