#include "platform/HeadlessBackend.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "support/TestSupport.h"

// Inside the helpers' namespace, so that their names are found without
// opening them to the files compiled after this one.
namespace platform {

TEST(HeadlessBackend, BoxesAnswerScriptedThenDefault) {
  HeadlessBackend b;
  b.ScriptBoxAnswer(BoxAnswer::No);
  EXPECT_EQ(b.ShowMessageBox({nullptr, "go on?", "Q", BoxIcon::Question, BoxButtons::YesNo}),
            BoxAnswer::No);
  EXPECT_EQ(b.ShowMessageBox({nullptr, "go on?", "Q", BoxIcon::Question, BoxButtons::YesNo}),
            BoxAnswer::Yes);
  EXPECT_EQ(b.ShowMessageBox({nullptr, "done", "Info", BoxIcon::Information, BoxButtons::Ok}),
            BoxAnswer::Ok);
  ASSERT_EQ(b.Log().size(), 3u);
  EXPECT_EQ(b.Log()[0], "box [Q] (question) go on? -> No");
}

// Texts written for a console ring a bell first ("\n\a") and end lines
// with "\r\n": a box shows them as words, line breaks its only control
// character, and a bell is a beep before the box, never a glyph.
TEST(HeadlessBackend, BoxTextsHoldNoControlCharacterAndABellIsABeep) {
  const struct {
    const char* what;
    std::string text;
    std::string shown;
    bool bell;
  } cases[] = {
      {"bell after a break", "\n\aAttention: bad speedstep data in /d/speedsteps.txt",
       "Attention: bad speedstep data in /d/speedsteps.txt", true},
      {"bell inside", "done\a twice\a", "done twice", true},
      {"line ends of another system", "one\r\ntwo\rthree", "one\ntwo\nthree", false},
      {"tab and other controls", "a\tb\x01\x1b[0m\x7f\bc", "a b[0mc", false},
      {"breaks inside kept", "first\n\n --> second\n", "first\n\n --> second\n", false},
      {"letters beyond ASCII", "D = 5·10⁻⁷ cm²/s", "D = 5·10⁻⁷ cm²/s", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HeadlessBackend b;
    b.ShowMessageBox({nullptr, c.text, "\aNOTE\r\n", BoxIcon::Warning, BoxButtons::Ok});
    const std::vector<std::string> log = b.Log();
    ASSERT_EQ(log.size(), 2u);  // the caption rang a bell in every case
    EXPECT_EQ(log[0], "beep warning");
    EXPECT_EQ(log[1], "box [NOTE\n] (warning) " + c.shown + " -> OK");
    bool bell = false;
    EXPECT_EQ(ReadableBoxText(c.text, bell), c.shown);
    EXPECT_EQ(bell, c.bell);
    for (const char k : log[1])
      EXPECT_FALSE(k != '\n' && std::iscntrl(static_cast<unsigned char>(k))) << int(k);
  }
}

// A box captioned as an error shows the error icon, not the information
// icon; other icons and captions stay as asked (a lower-case "error" is an
// uncertainty, no failure).
TEST(HeadlessBackend, AnErrorCaptionNeverShowsTheInformationIcon) {
  const struct {
    const char* caption;
    BoxIcon asked;
    const char* shown;
  } cases[] = {
      {"Error", BoxIcon::Information, "error"},
      {"LOAD ERROR", BoxIcon::Information, "error"},
      {"ERROR in simulation", BoxIcon::Information, "error"},
      {"Input Error", BoxIcon::Information, "error"},
      {"calculate error in s", BoxIcon::Information, "information"},
      {"ERROR in simulation", BoxIcon::None, "none"},
      {"ERROR", BoxIcon::Warning, "warning"},
      {"Information", BoxIcon::Information, "information"},
      {"Errors of s", BoxIcon::Information, "information"},
      {"terror", BoxIcon::Information, "information"},
  };
  for (const auto& c : cases) {
    HeadlessBackend b;
    b.ShowMessageBox({nullptr, "x", c.caption, c.asked, BoxButtons::Ok});
    EXPECT_EQ(b.Log().back(), std::string("box [") + c.caption + "] (" + c.shown + ") x -> OK")
        << c.caption;
  }
}

// A question waits for the user's choice: captioned as an error (as the
// questions of a too slow first acceleration were, "ERROR" beside the
// question icon) it read as a failure already decided. Every question shows
// a caption that names no error, with the question icon; a box that asks
// nothing keeps its caption. Nor does a question show a notice's icon (the
// start asked for agreement to the disclaimer under the information icon,
// its caption a constant that no enumeration of literal captions read).
TEST(HeadlessBackend, AQuestionIsNeverCaptionedAsAnError) {
  const struct {
    const char* caption;
    BoxButtons buttons;
    BoxIcon asked;
    const char* shown;
  } cases[] = {
      {"ERROR", BoxButtons::YesNo, BoxIcon::Warning, "box [QUESTION] (question) x? -> Yes"},
      {"ERROR in data", BoxButtons::YesNoCancel, BoxIcon::Warning,
       "box [QUESTION] (question) x? -> Yes"},
      {"LOAD PARAMETERS", BoxButtons::YesNo, BoxIcon::Warning,
       "box [LOAD PARAMETERS] (warning) x? -> Yes"},
      {"ERROR", BoxButtons::Ok, BoxIcon::Warning, "box [ERROR] (warning) x? -> OK"},
      {"ERROR", BoxButtons::OkCancel, BoxIcon::Warning, "box [ERROR] (warning) x? -> OK"},
      {"About", BoxButtons::YesNo, BoxIcon::Information, "box [About] (question) x? -> Yes"},
      {"About", BoxButtons::Ok, BoxIcon::Information, "box [About] (information) x? -> OK"},
  };
  for (const auto& c : cases) {
    HeadlessBackend b;
    b.ShowMessageBox({nullptr, "x?", c.caption, c.asked, c.buttons});
    EXPECT_EQ(b.Log().back(), c.shown) << c.caption;
  }
}

// The questions of the program, as its source asks them (every call that
// shows Yes and No), each captioned with a literal: none is shown under a
// caption that names an error.
TEST(HeadlessBackend, EveryQuestionOfTheProgramShowsACaptionOfAQuestion) {
  const std::regex errorWord("(^|[^A-Za-z])(Error|ERROR)([^A-Za-z]|$)");
  const std::regex literal("\"((?:[^\"\\\\]|\\\\.)*)\"");
  int questions = 0, erroring = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(SourceRoot() / "src")) {
    if (entry.path().extension() != ".cpp") continue;
    std::ifstream in(entry.path());
    const std::string code((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const char* asking : {"AskYesNo(", "AskYesNoBox(", "BoxButtons::YesNo"}) {
      for (std::size_t at = code.find(asking); at != std::string::npos;
           at = code.find(asking, at + 1)) {
        // The statement that asks: from the end of the one before it to its
        // own end. A definition or declaration names a parameter, no text.
        const std::size_t from = code.find_last_of(";}", at) + 1;
        const std::string statement = code.substr(from, code.find(';', at) - from);
        if (statement.find("TXLAWindow& window") != std::string::npos) continue;
        ++questions;
        for (std::sregex_iterator m(statement.begin(), statement.end(), literal), end; m != end;
             ++m) {
          const std::string caption = (*m)[1];
          if (!std::regex_search(caption, errorWord)) continue;
          ++erroring;
          HeadlessBackend b;
          b.ShowMessageBox({nullptr, "?", caption, BoxIcon::Information, BoxButtons::YesNo});
          EXPECT_FALSE(
              std::regex_search(b.Log().back().substr(0, b.Log().back().find(']')), errorWord))
              << entry.path() << ": " << caption;
        }
      }
    }
  }
  // The enumeration saw the program's questions, those captioned as errors
  // among them.
  EXPECT_GT(questions, 20);
  EXPECT_GT(erroring, 0);
}

// What an unattended run answered for nobody: the questions without a
// scripted answer (a notice with only OK asks nothing).
TEST(HeadlessBackend, UnattendedAnswersAreTheUnscriptedQuestions) {
  HeadlessBackend b;
  b.ScriptBoxAnswer(BoxAnswer::No);
  b.ShowMessageBox({nullptr, "scripted?", "Q", BoxIcon::Question, BoxButtons::YesNo});
  b.ShowMessageBox({nullptr, "move the limit?", "Q", BoxIcon::Question, BoxButtons::YesNo});
  b.ShowMessageBox({nullptr, "noted", "N", BoxIcon::Information, BoxButtons::Ok});
  b.ShowMessageBox({nullptr, "overwrite?", "F", BoxIcon::Warning, BoxButtons::OkCancel});
  b.ScriptEntry(std::string("7"));
  EntryRequest scripted{nullptr, "cap", "how many", "5", 15};
  b.ShowEntryDialog(scripted);
  EntryRequest shown{nullptr, "cap", "speed (rpm)", "3000", 15};
  b.ShowEntryDialog(shown);
  EXPECT_EQ(b.UnattendedAnswers(),
            (std::vector<std::string>{"box [Q] (question) move the limit? -> Yes",
                                      "box [F] (warning) overwrite? -> OK",
                                      "entry [cap] speed (rpm) [3000] -> OK 3000"}));
}

TEST(HeadlessBackend, UnscriptedEntryAcceptsShownTextUnlessItWasJustRefused) {
  HeadlessBackend b;
  EntryRequest r{nullptr, "cap", "prompt", "abc", 15};
  EXPECT_TRUE(b.ShowEntryDialog(r));
  EXPECT_EQ(r.text, "abc");
  // The same question asked again later is answered again.
  EXPECT_TRUE(b.ShowEntryDialog(r));
  // Refused (a beep) and shown again with the same text: an unattended run
  // must not loop.
  b.Beep(BoxIcon::Information);
  EXPECT_FALSE(b.ShowEntryDialog(r));
  EXPECT_TRUE(b.ShowEntryDialog(r));
  EntryRequest empty{nullptr, "cap", "prompt", "", 15};
  EXPECT_FALSE(b.ShowEntryDialog(empty));
}

TEST(HeadlessBackend, ScriptedEntryIsCutToTheFieldSize) {
  HeadlessBackend b;
  b.ScriptEntry(std::string(40, '7'));
  b.ScriptEntry(std::nullopt);
  EntryRequest r{nullptr, "cap", "prompt", "", 15};
  EXPECT_TRUE(b.ShowEntryDialog(r));
  EXPECT_EQ(r.text, std::string(14, '7'));
  EXPECT_FALSE(b.ShowEntryDialog(r));
}

TEST(HeadlessBackend, QueueFiltersByWindowAndKind) {
  HeadlessBackend b;
  int w1 = 0, w2 = 0;
  b.QueueMessage({&w1, MessageKind::Timer, 0, 0});
  b.QueueKeyPress(&w2, 65, 'a');
  EXPECT_EQ(b.PeekMessage({&w2, false}, false)->kind, MessageKind::KeyDown);
  EXPECT_EQ(b.PeekMessage({nullptr, true}, true)->window, &w2);
  EXPECT_EQ(b.PendingMessages(), 2u);
  auto key = b.PeekMessage({&w2, false}, true);
  ASSERT_TRUE(key);
  EXPECT_EQ(key->kind, MessageKind::KeyUp);
  EXPECT_EQ(b.PeekMessage({nullptr, false}, true)->kind, MessageKind::Timer);
  EXPECT_FALSE(b.WaitMessage({}));
}

TEST(HeadlessBackend, ClipboardHoldsOneItemAtATime) {
  HeadlessBackend b;
  EXPECT_TRUE(b.SetClipboardText("a\tb\n"));
  EXPECT_EQ(b.ClipboardText(), "a\tb\n");
  RgbImage image(3, 2);
  EXPECT_TRUE(b.SetClipboardBitmap(image));
  EXPECT_FALSE(b.ClipboardText());
  ASSERT_TRUE(b.ClipboardBitmap());
  EXPECT_EQ(b.ClipboardBitmap()->Width(), 3);
  EXPECT_EQ(b.Log().back(), "clipboard bitmap 3x2");
}

}  // namespace platform
