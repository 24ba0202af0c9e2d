// The toolkit-free menu model and the headless window: the program's menu
// edits, command dispatch through menus and accelerators, the busy filter,
// the two-pass paint and the scripted file dialogs.
#include <gtest/gtest.h>

#include "platform/Menu.h"
#include "platform/Window.h"
#include "support/TestSupport.h"

// Inside the helpers' namespace, so that their names are found without
// opening them to the files compiled after this one.
namespace platform {

namespace {

// Three commands, in depth-first order 200, 230 and 209. The separator has no id, and 209 sits two
// popups deep and starts checked, so finding it needs a search through nested popups.
MenuModel SmallMenu() {
  return MenuModel(
      {MenuItem::Popup("&Data", {MenuItem::Command(200, "&Load New Files\t^L"),
                                 MenuItem::Separator(), MenuItem::Command(230, "Exit")}),
       MenuItem::Popup("D&isplay", {MenuItem::Popup(
                                       "Sub", {MenuItem::Command(209, "Show Residuals", true)})})});
}

// Writes each callback into one list as text, so a single comparison checks which callbacks came,
// their arguments and their order. A test sets busy before it runs the loop, since IsBusy only
// hands that flag back.
struct RecordingClient : WindowClient {
  std::vector<std::string> events;
  bool busy = false;
  void OnCommand(int id) override { events.push_back("command " + std::to_string(id)); }
  void OnPaint(Canvas&, bool erase) override { events.push_back(erase ? "erase" : "draw"); }
  void OnKeyDown(int k) override { events.push_back("key " + std::to_string(k)); }
  void OnMouse(MouseAction a, const MouseEvent& e) override {
    // The action is logged as its enum number, so the expected strings depend on the order of
    // MouseAction's values.
    events.push_back("mouse " + std::to_string(static_cast<int>(a)) + " " + std::to_string(e.at.x) +
                     "," + std::to_string(e.at.y));
  }
  bool IsBusy() const override { return busy; }
  void OnInputWhileBusy() override { events.push_back("abort"); }
};

}  // namespace

TEST(MenuModel, EditsFindItemsAtAnyDepthAndReportUnknownIds) {
  MenuModel menu = SmallMenu();
  int changes = 0;
  menu.SetChangeListener([&] { ++changes; });
  EXPECT_TRUE(menu.IsChecked(209));
  EXPECT_TRUE(menu.Check(209, false));
  EXPECT_FALSE(menu.IsChecked(209));
  EXPECT_TRUE(menu.Enable(230, false));
  EXPECT_TRUE(menu.IsGrayed(230));
  EXPECT_TRUE(menu.InsertBefore(230, MenuItem::Command(999, "Run-time item")));
  // 999 lands directly in front of 230 inside the first popup, the separator yields no id, and the
  // nested 209 comes last.
  EXPECT_EQ(menu.CommandIds(), (std::vector<int>{200, 999, 230, 209}));
  EXPECT_TRUE(menu.Delete(999));
  EXPECT_FALSE(menu.Delete(999));
  EXPECT_FALSE(menu.Check(12345, true));
  EXPECT_FALSE(menu.InsertBefore(12345, MenuItem::Command(1, "x")));
  // Check, Enable, InsertBefore and the first Delete each notify once. The second Delete and the
  // two edits of 12345 fail and must not notify.
  EXPECT_EQ(changes, 4);
  // The tab and the shortcut text after it are dropped along with the mnemonic mark, while a
  // doubled ampersand comes out as one.
  EXPECT_EQ(PlainMenuText("&Load New Files\t^L"), "Load New Files");
  EXPECT_EQ(PlainMenuText("Fish && &Chips"), "Fish & Chips");
}

TEST(FilePatterns, MatchWithoutRegardToCase) {
  struct Case {
    const char* name;
    const char* pattern;
    bool match;
  } cases[] = {{"00012.RA1", "*.RA*", true},     {"00012.ra1", "*.RA*", true},
               {"scan.ip2", "*.IP*", true},      {"scan.txt", "*.RA*", false},
               {"mylist.txt", "*list*.*", true}, {"a.xp", "*.xp", true},
               {"a.xpx", "*.xp", false},         {"abc", "a?c", true}};
  // A pattern has to cover the whole name: "*.xp" takes "a.xp" but not "a.xpx".
  for (const auto& c : cases) EXPECT_EQ(MatchesFilePattern(c.name, c.pattern), c.match) << c.name;
  FileFilter filter{"AUC", {"*.RA*", "*.IP*"}};
  // Only the last path component counts. The folder "x.ra1" would fit "*.RA*", yet the file
  // "readme" inside it does not match.
  EXPECT_TRUE(MatchesFileFilter("/data/RUN.IP*/x/00001.ip1", filter));
  EXPECT_FALSE(MatchesFileFilter("/data/x.ra1/readme", filter));
}

class HeadlessWindowTest : public HeadlessTest {};

TEST_F(HeadlessWindowTest, DispatchesCommandsAcceleratorsAndMouseAndPaintsInTwoPasses) {
  MenuModel menu = SmallMenu();
  RecordingClient client;
  auto window = backend().CreateMainWindow(client, menu, "Sedimentation Analysis");
  // The accelerator fires only with Control held: Ctrl+L becomes command 200, while the plain L
  // below arrives as key 76, the code of 'L'.
  window->SetAccelerators({{'L', true, false, false, 200}});
  window->Show();
  const WindowHandle h = window->Handle();
  backend().QueueMessage({h, MessageKind::Command, 230, 0});
  Message ctrlL{h, MessageKind::KeyDown, 'L', 0};
  ctrlL.control = true;
  backend().QueueMessage(ctrlL);
  backend().QueueMessage({h, MessageKind::KeyDown, 'L', 0});
  // The position is packed with y in the high 16 bits and x in the low ones, so this is the point
  // 10,20.
  backend().QueueMessage({h, MessageKind::LeftButtonDown, 0, (20L << 16) | 10});
  EXPECT_EQ(backend().RunMessageLoop(), 0);
  // Both paint passes come after the queued input, although Show was called before any of it was
  // queued. The erasing pass precedes the drawing one.
  EXPECT_EQ(client.events, (std::vector<std::string>{"command 230", "command 200", "key 76",
                                                     "mouse 1 10,20", "erase", "draw"}));
  EXPECT_EQ(window->Title(), "Sedimentation Analysis");
}

TEST_F(HeadlessWindowTest, InputWhileBusyOnlyReachesTheAbortHook) {
  MenuModel menu;
  RecordingClient client;
  client.busy = true;
  auto window = backend().CreateMainWindow(client, menu, "w");
  backend().QueueMessage({window->Handle(), MessageKind::KeyDown, key::Escape, 0});
  backend().QueueMessage({window->Handle(), MessageKind::LeftButtonDown, 0, 0});
  backend().RunMessageLoop();
  EXPECT_EQ(client.events, (std::vector<std::string>{"abort", "abort"}));
}

TEST_F(HeadlessWindowTest, QuitEndsTheLoopWithItsCode) {
  MenuModel menu;
  RecordingClient client;
  auto window = backend().CreateMainWindow(client, menu, "w");
  // The command is queued before the loop starts but is never delivered, because the quit ends the
  // loop first.
  backend().PostQuitMessage(3);
  backend().QueueMessage({window->Handle(), MessageKind::Command, 1, 0});
  EXPECT_EQ(backend().RunMessageLoop(), 3);
  EXPECT_TRUE(client.events.empty());
}

TEST_F(HeadlessWindowTest, FileDialogsAndTextEntryAnswerFromTheScriptElseCancel) {
  // One answer is scripted and the open dialog uses it up, so the save dialog after it finds none
  // and counts as cancelled.
  backend().ScriptFileDialog(std::vector<std::string>{"/d/a.ra1", "/d/b.ra1"});
  FileDialogRequest request;
  request.title = "select files";
  EXPECT_TRUE(backend().ShowOpenFileDialog(request));
  EXPECT_EQ(request.chosen.size(), 2u);
  EXPECT_FALSE(backend().ShowSaveFileDialog(request));
  // The request still held the two names from the open dialog; a cancel has to clear them.
  EXPECT_TRUE(request.chosen.empty());
  TextEntryRequest text{nullptr, "EDIT", "old"};
  EXPECT_FALSE(backend().ShowTextEntryWindow(text));
  EXPECT_EQ(text.text, "old");
  // The answered dialog and the cancelled one each leave a log line.
  EXPECT_EQ(LogLinesWith("file dialog").size(), 2u);
  EXPECT_FALSE(backend().StartProgram("quorvel", {}));
}

}  // namespace platform
