#pragma once
// Messages held back instead of shown. While a fit evaluates a point, a
// message of the solver or an engine ("singular tridiagonal matrix!",
// "could not allocate Lamm simulation arrays" ...) says only that this
// point has no model: shown as a box it stopped the fit until answered, at
// every such point (hundreds in one annealing). The fit's objective holds
// the boxes of each evaluation (MessageBoxHold), takes the point as a
// failed one and counts it; the platform's box (platform::Backend::
// ShowMessageBox) asks HoldMessageBox before it shows one. A box that asks
// a question is always shown: it needs its answer. So is a box that
// explains (platform::BoxTells::Explanation, marked where it is raised):
// the answer to a question the user was just asked inside the evaluation
// (the low-speed phase of a slow acceleration), or what a command did or
// did not do; held, its consequences (a form opened, the fit ended) would
// come unexplained. User-interface thread only (worker threads never show a box: their messages
// wait for the thread that started them).

#include <string>

class MessageBoxHold;

struct HeldMessageBoxesRecord {
  // The innermost hold standing (nullptr: none).
  MessageBoxHold* Innermost = nullptr;
  // Messages held since the program started.
  long Count = 0;
  // Conversations with the user standing (ConversationWithTheUser).
  int Conversations = 0;
};

extern HeldMessageBoxesRecord HeldMessageBoxes;

// Whether a hold stands.
bool MessageBoxesHeld();

// A message box that asks nothing (only OK) and tells an evaluation's
// failure, of the caption and text: held and counted by every hold
// standing (true: not to be shown, its answer is OK); false while none
// stands, or while a conversation with the user stands.
bool HoldMessageBox(const std::string& caption, const std::string& text);

// Holds every message box that tells an evaluation's failure while it lives
// (holds nest).
class MessageBoxHold {
 public:
  MessageBoxHold() noexcept;
  ~MessageBoxHold();
  MessageBoxHold(const MessageBoxHold&) = delete;
  MessageBoxHold& operator=(const MessageBoxHold&) = delete;
  // The messages held while this hold stood, and the first one's words
  // ("caption: text" where the caption says more than that it is an
  // error, the text's lines joined).
  int Held() const noexcept { return held_; }
  const std::string& FirstHeld() const noexcept { return first_; }
  // The first message as it came, to be shown after all.
  const std::string& FirstCaption() const noexcept { return firstCaption_; }
  const std::string& FirstText() const noexcept { return firstText_; }
  void Take(const std::string& caption, const std::string& text, const std::string& words);
  MessageBoxHold* Outer() const noexcept { return outer_; }

 private:
  int held_ = 0;
  std::string first_, firstCaption_, firstText_;
  MessageBoxHold* outer_ = nullptr;
};

// While it lives, no box is held, holds or not: an evaluation has turned to
// the user (it asked them a question, opened a form for them), and every
// box raised until it ends answers what they said or entered, or tells what
// the command they chose did or did not do, also where the code raising it
// cannot know that it runs inside a fit (the form's own checks, the writing
// of a file the user accepted).
class ConversationWithTheUser {
 public:
  ConversationWithTheUser() noexcept;
  ~ConversationWithTheUser();
  ConversationWithTheUser(const ConversationWithTheUser&) = delete;
  ConversationWithTheUser& operator=(const ConversationWithTheUser&) = delete;
};
