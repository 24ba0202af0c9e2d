// The desktop main window: its menu bar follows the menu model, items and
// accelerators reach the client, and the client area's backing image takes
// both the two-pass paint and direct drawing.
#include <gtest/gtest.h>

#include <QAction>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QUrl>

#include "platform/qt/DesktopTestSupport.h"
#include "platform/qt/RasterWindows.h"
#include "support/TestSupport.h"

namespace platform::qt::test {
namespace {

const Color kRed = Rgb(255, 0, 0);
// The client's own paint uses only white and red, so a blue pixel can come only from direct
// drawing.
const Color kBlue = Rgb(0, 0, 255);

// Command 102 sits one level deeper than 101 and 201, so looking it up exercises nested menus. The
// text after the tab is part of the item's label.
MenuModel TwoLevelMenu() {
  return MenuModel(
      {MenuItem::Popup("&File", {MenuItem::Command(101, "&Open\tCtrl+O"), MenuItem::Separator(),
                                 MenuItem::Popup("&Recent", {MenuItem::Command(102, "One")})}),
       MenuItem::Popup("&Help", {MenuItem::Command(201, "&About")})});
}

// The window is created but not shown, so tests that need it visible call Show themselves. As host
// is built from client and menu, and window and bar refer into it, the members must keep this
// order.
class DesktopWindowTest : public DesktopTest {
 protected:
  DesktopWindowTest()
      : host(backend().CreateMainWindow(client, menu, "Test")),
        window(dynamic_cast<DesktopWindow&>(*host)),
        bar(*window.Frame().menuBar()) {}

  // Delivers the press synchronously to the client area, so the log can be checked right after the
  // call.
  void Key(int qtKey, Qt::KeyboardModifiers modifiers, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, qtKey, modifiers, text);
    QApplication::sendEvent(&window.ClientWidget(), &press);
  }

  RecordingClient client;
  MenuModel menu = TwoLevelMenu();
  std::unique_ptr<WindowHost> host;
  DesktopWindow& window;
  QMenuBar& bar;
};

TEST_F(DesktopWindowTest, MenuBarShowsTheModelAndFollowsItsEdits) {
  ASSERT_EQ(bar.actions().size(), 2);
  EXPECT_EQ(bar.actions()[0]->text(), "&File");
  QAction* open = FindAction(bar, 101);
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->text(), "&Open\tCtrl+O");
  EXPECT_FALSE(open->isChecked());
  ASSERT_NE(FindAction(bar, 102), nullptr);

  menu.Check(101, true);
  menu.Enable(102, false);
  // Actions are looked up afresh after an edit, since the bar may have been rebuilt and an earlier
  // pointer may no longer be valid.
  EXPECT_TRUE(FindAction(bar, 101)->isChecked());
  EXPECT_FALSE(FindAction(bar, 102)->isEnabled());

  menu.InsertBefore(102, MenuItem::Command(103, "Two"));
  QAction* one = FindAction(bar, 102);
  QAction* two = FindAction(bar, 103);
  ASSERT_NE(two, nullptr);
  // The action's parent is the menu that holds it, which gives access to its neighbours and their
  // order.
  auto* recentMenu = qobject_cast<QMenu*>(one->parent());
  ASSERT_NE(recentMenu, nullptr);
  const QList<QAction*> recent = recentMenu->actions();
  ASSERT_EQ(recent.size(), 2);
  EXPECT_EQ(recent[0], two);
  EXPECT_EQ(recent[1], one);
  // The rebuilt bar keeps the states set before.
  EXPECT_TRUE(FindAction(bar, 101)->isChecked());
  // The disabled state was set before the insertion, so it has to come from the model when the
  // items are made again.
  EXPECT_FALSE(one->isEnabled());

  menu.Delete(101);
  EXPECT_EQ(FindAction(bar, 101), nullptr);
}

TEST_F(DesktopWindowTest, ChosenItemReachesTheClientAndTheModelKeepsTheCheckMark) {
  menu.Check(101, true);
  FindAction(bar, 101)->trigger();  // Qt would untick a checkable item itself
  FindAction(bar, 201)->trigger();
  EXPECT_EQ(client.events, (std::vector<std::string>{"command 101", "command 201"}));
  // Nothing has called Check since the item was triggered, so the tick must have been restored
  // from the model.
  EXPECT_TRUE(FindAction(bar, 101)->isChecked());
}

TEST_F(DesktopWindowTest, CommandThatEditsTheMenuFromItsOwnItemIsSafe) {
  // Deletes the item whose trigger is still on the call stack. The action must outlive its own
  // signal, so the bar cannot destroy it on the spot; Settle then runs whatever was put off.
  client.onCommand = [&](int) { menu.Delete(201); };
  FindAction(bar, 201)->trigger();
  Settle();
  EXPECT_EQ(FindAction(bar, 201), nullptr);
  EXPECT_NE(FindAction(bar, 101), nullptr);
}

TEST_F(DesktopWindowTest, KeysGoThroughAcceleratorsThenKeyDownAndCharacter) {
  window.Show();
  // An accelerator is a key, then the flags for Ctrl, Alt and Shift, then the command id. F1 is
  // 112, so F1 + 1 is F2 with code 113.
  window.SetAccelerators({{'L', true, false, false, 301}, {key::F1 + 1, false, false, true, 302}});
  struct Case {
    int qtKey;
    Qt::KeyboardModifiers modifiers;
    QString text;
    std::vector<std::string> expected;
  };
  // A matching accelerator uses the key up: Ctrl+L gives command 301 and no key or character line.
  // The modifiers must match too, so F2 without Shift arrives as plain key 113. Otherwise the key
  // code comes first and its character second, as 76 and 108 for "l". Return and Tab do give a
  // character, but Delete gives none although Qt supplies "\x7f" as its text.
  const Case cases[] = {
      {Qt::Key_L, Qt::ControlModifier, "\x0c", {"command 301"}},
      {Qt::Key_F2, Qt::ShiftModifier, "", {"command 302"}},
      {Qt::Key_F2, Qt::NoModifier, "", {"key 113"}},
      {Qt::Key_L, Qt::NoModifier, "l", {"key 76", "char 108"}},
      {Qt::Key_Left, Qt::NoModifier, "", {"key 37"}},
      {Qt::Key_Return, Qt::NoModifier, "\r", {"key 13", "char 13"}},
      {Qt::Key_Tab, Qt::NoModifier, "\t", {"key 9", "char 9"}},
      {Qt::Key_Plus, Qt::KeypadModifier, "+", {"key 107", "char 43"}},
      {Qt::Key_Delete, Qt::NoModifier, "\x7f", {"key 46"}},
  };
  for (const Case& c : cases) {
    client.events.clear();
    Key(c.qtKey, c.modifiers, c.text);
    EXPECT_EQ(client.events, c.expected) << c.qtKey;
  }
}

TEST_F(DesktopWindowTest, AcceleratorsWorkWhereverTheFocusIs) {
  window.Show();
  window.SetAccelerators({{'L', true, false, false, 301}});
  // Takes the focus off the client area, so the accelerator cannot depend on that widget having
  // it.
  window.ClientWidget().clearFocus();
  // A key that the focused widget leaves (the menu bar, the frame itself)
  // travels up to the frame.
  for (QWidget* focused : {static_cast<QWidget*>(&bar), static_cast<QWidget*>(&window.Frame())}) {
    client.events.clear();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_L, Qt::ControlModifier, "\x0c");
    QApplication::sendEvent(focused, &press);
    EXPECT_EQ(client.events, (std::vector<std::string>{"command 301"}))
        << focused->metaObject()->className();
  }
}

// An accelerator goes before the menu bar's mnemonic on the same key (Alt+F
// here, the mnemonic of "&File"): the key is claimed from the shortcut
// system, so it arrives as a key press; without such an accelerator the
// mnemonic keeps it.
TEST_F(DesktopWindowTest, AnAcceleratorGoesBeforeAMenuMnemonicOnItsKey) {
  window.Show();
  // The order matters: the second round leaves the accelerator installed for the key press after
  // the loop.
  for (const bool accelerator : {false, true}) {
    window.SetAccelerators(accelerator ? std::vector<Accelerator>{{'F', false, true, false, 611}}
                                       : std::vector<Accelerator>{});
    QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_F, Qt::AltModifier, "f");
    // Events start out accepted, so the flag is cleared first. Afterwards it tells whether the
    // frame claimed the key.
    override.ignore();
    QApplication::sendEvent(&window.Frame(), &override);
    EXPECT_EQ(override.isAccepted(), accelerator);
  }
  client.events.clear();
  QKeyEvent press(QEvent::KeyPress, Qt::Key_F, Qt::AltModifier, "f");
  QApplication::sendEvent(&window.Frame(), &press);
  EXPECT_EQ(client.events, (std::vector<std::string>{"command 611"}));
}

// Once the menus have been used the menu bar holds the focus and would open
// "&File" on Alt+F itself: the accelerator still goes first. Inside an open
// menu the keys stay the menu's.
TEST_F(DesktopWindowTest, AnAcceleratorGoesFirstAlsoWhenTheMenuBarHasTheFocus) {
  window.Show();
  window.SetAccelerators({{'F', false, true, false, 611}});
  QKeyEvent press(QEvent::KeyPress, Qt::Key_F, Qt::AltModifier, "f");
  QApplication::sendEvent(&bar, &press);
  EXPECT_EQ(client.events, (std::vector<std::string>{"command 611"}));
  // No open popup means that the menu bar did not act on its mnemonic as well.
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  client.events.clear();
  QMenu& file = *bar.actions().front()->menu();
  QKeyEvent inMenu(QEvent::KeyPress, Qt::Key_F, Qt::AltModifier, "f");
  // The same key sent to a menu must not reach the client, even though the accelerator is still
  // set.
  QApplication::sendEvent(&file, &inMenu);
  EXPECT_TRUE(client.events.empty());
}

TEST_F(DesktopWindowTest, APaintTheClientWouldSkipStaysDueUntilItsCommandHasEnded) {
  window.Show();
  Settle();
  // A command that repaints and then shows a box: the box's own loop
  // delivers the paint while the client is still busy with the command.
  client.onCommand = [&](int) {
    // A paint delivered while this is set would be logged as "deferred paint". The expected lines
    // have none, so the backend must ask PaintDeferred before it paints and keep the paint due.
    client.deferPaint = true;
    window.Invalidate();
    // The empty action leaves the box open, so ModalAnswer rejects it. That ends ShowMessageBox,
    // which would otherwise block the command.
    ModalAnswer close([](QWidget&) {});
    backend().ShowMessageBox(
        {window.Handle(), "done", "Run", BoxIcon::Information, BoxButtons::Ok});
    client.deferPaint = false;
  };
  client.events.clear();
  // Runs the command directly, without the queue. By the time it returns the box is closed and
  // deferPaint is false, so Settle can deliver the paint.
  window.Dispatch({window.Handle(), MessageKind::Command, 7});
  Settle();
  EXPECT_EQ(client.events, (std::vector<std::string>{"command 7", "erase", "draw"}));
}

TEST_F(DesktopWindowTest, PaintErasesThenDrawsIntoTheBackingImage) {
  window.Show();
  Settle();
  EXPECT_EQ(client.events.back(), "draw");
  client.events.clear();
  window.Invalidate();
  Settle();
  EXPECT_EQ(client.events, (std::vector<std::string>{"erase", "draw"}));
  const RgbImage shot = window.Snapshot();
  EXPECT_EQ(shot.Width(), window.ClientSize().width);
  EXPECT_EQ(shot.At(20, 20), kRed);
  EXPECT_EQ(shot.At(5, 5), kWhite);
  // The block's right and bottom edges are exclusive: x runs from 10 to 49 and y from 10 to 39, so
  // the corner (50, 40) is still white.
  EXPECT_EQ(shot.At(50, 40), kWhite);
}

TEST_F(DesktopWindowTest, DirectDrawingStaysAndShowsOnUpdateNowWithoutAPaint) {
  window.Show();
  Settle();
  client.events.clear();
  // This canvas draws into the backing image outside any paint. UpdateNow then only brings the
  // image to the screen, so the client's log stays empty.
  Canvas& canvas = window.ClientCanvas();
  canvas.SelectPen(NullPen());
  canvas.SelectBrush(SolidBrush(kBlue));
  canvas.Rectangle({100, 100, 120, 110});
  window.UpdateNow();
  EXPECT_TRUE(client.events.empty());
  // grab renders the widget itself, so this checks what is shown and not just the backing image.
  // The red block must still be there beside the blue one.
  const QImage shown = window.ClientWidget().grab().toImage();
  EXPECT_EQ(QColor(shown.pixel(105, 105)), QColor(0, 0, 255));
  EXPECT_EQ(QColor(shown.pixel(20, 20)), QColor(255, 0, 0));
  // A paint that is due runs at once on UpdateNow, from the default state:
  // the blue brush left selected above does not leak into it.
  window.Invalidate();
  window.UpdateNow();
  EXPECT_EQ(client.events, (std::vector<std::string>{"erase", "draw"}));
  // The erase pass covers the whole area, so direct drawing lasts only until the next full paint.
  EXPECT_EQ(window.Snapshot().At(105, 105), kWhite);
}

TEST_F(DesktopWindowTest, ResizeGivesANewBackingSizeTheClientHearsOfAndARepaint) {
  window.Show();
  Settle();
  client.events.clear();
  window.ResizeClient({800, 500});
  Settle();
  EXPECT_EQ(window.ClientSize(), (Size{800, 500}));
  EXPECT_EQ(window.Snapshot().Width(), 800);
  EXPECT_EQ(window.Snapshot().Height(), 500);
  ASSERT_FALSE(client.events.empty());
  // The size has to come first, so that the client knows the new area before it is asked to draw
  // it.
  EXPECT_EQ(client.events.front(), "size 800x500");
  EXPECT_EQ(client.events.back(), "draw");
  // Below its smallest size the window keeps that size, asked by the
  // program as by the user, so that what it shows stays readable.
  window.ResizeClient({300, 200});
  Settle();
  // The request for 300 by 200 is raised to the minimum, and the central widget has to agree with
  // the size the window reports.
  EXPECT_EQ(window.ClientSize(), kMinimumClientSize);
  EXPECT_EQ(window.Frame().centralWidget()->width(), kMinimumClientSize.width);
  EXPECT_EQ(window.Frame().centralWidget()->height(), kMinimumClientSize.height);
  // Resizing the frame directly takes the path of a user dragging its border, past ResizeClient.
  window.Frame().resize(300, 200);
  Settle();
  EXPECT_EQ(window.ClientSize(), kMinimumClientSize);
}

TEST_F(DesktopWindowTest, DroppedFilesReachTheClientOnlyWhenAccepted) {
  window.Show();
  for (const bool accept : {false, true}) {
    client.events.clear();
    window.AcceptDroppedFiles(accept);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/tmp/a.ip1"), QUrl::fromLocalFile("/tmp/b.ra2")});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window.ClientWidget(), &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // The drop is sent even when the drag was not accepted, so the drop handler has to respect the
    // setting too. Both files arrive in one call and therefore make one line.
    QApplication::sendEvent(&window.ClientWidget(), &drop);
    const std::vector<std::string> expected =
        accept ? std::vector<std::string>{"drop /tmp/a.ip1 /tmp/b.ra2"}
               : std::vector<std::string>{};
    EXPECT_EQ(client.events, expected) << accept;
  }
}

TEST_F(DesktopWindowTest, CloseBoxAsksTheClientAndEndsTheLoopOnlyWhenAllowed) {
  window.Show();
  client.allowClose = false;
  // A refused close leaves the frame visible, and the window can be asked again.
  window.Frame().close();
  EXPECT_TRUE(window.Frame().isVisible());
  client.allowClose = true;
  window.Frame().close();
  EXPECT_FALSE(window.Frame().isVisible());
  EXPECT_EQ(client.events, (std::vector<std::string>{"close", "close"}));
  // The allowed close happened before the loop starts, so its quit must still be waiting.
  // Otherwise this call would not return.
  EXPECT_EQ(backend().RunMessageLoop(), 0);
}

TEST_F(DesktopWindowTest, HelpKeyOnAHighlightedMenuItemTellsTheClientAndClosesTheMenu) {
  window.Show();
  QAction* about = FindAction(bar, 201);
  auto* help = qobject_cast<QMenu*>(about->parent());
  ASSERT_NE(help, nullptr);
  // popup returns at once, unlike exec, so the test can highlight an item and send keys while the
  // menu is open.
  help->popup(QPoint(0, 0));
  help->setActiveAction(about);
  Settle();
  client.events.clear();
  QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
  QApplication::sendEvent(help, &f1);
  // The line holds the key code of F1, 112, and the id of the highlighted item, 201. The item's
  // command itself is not run.
  EXPECT_EQ(client.events, (std::vector<std::string>{"menu key 112 201"}));
  EXPECT_FALSE(help->isVisible());
}

TEST_F(DesktopWindowTest, DrawWindowTextGoesIntoTheBackingImage) {
  window.Show();
  Settle();
  const RgbImage before = window.Snapshot();
  backend().DrawWindowText(window.Handle(), 200, 300, "Fitting...");
  const RgbImage after = window.Snapshot();
  int changed = 0;
  // Each differing pixel adds 1. The patch is 60 by 20, or 1200 pixels, and more than 20 must
  // change, so the test does not depend on the exact shape of the font.
  for (int y = 300; y < 320; ++y)
    for (int x = 200; x < 260; ++x) changed += before.At(x, y) != after.At(x, y);
  EXPECT_GT(changed, 20);
  EXPECT_EQ(after.At(20, 20), kRed);
}

TEST(RasterWindows, HeadlessWindowsDrawRealPixels) {
  HeadlessBackend headless;
  // Called before the window is created, so that the headless window gets a canvas with real
  // pixels that Snapshot can return.
  UseRasterWindows(headless);
  RecordingClient client;
  MenuModel menu;
  auto host = headless.CreateMainWindow(client, menu, "Batch");
  host->Show();
  // Nothing posts a quit here: the headless loop delivers the paint that is due and then returns
  // by itself.
  headless.RunMessageLoop();
  EXPECT_EQ(client.events, (std::vector<std::string>{"erase", "draw"}));
  const RgbImage shot = host->Snapshot();
  ASSERT_FALSE(shot.IsEmpty());
  EXPECT_EQ(shot.At(20, 20), kRed);
  EXPECT_EQ(shot.At(60, 60), kWhite);
}

}  // namespace
}  // namespace platform::qt::test
