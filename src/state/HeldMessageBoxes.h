#pragma once
// Messages held back instead of shown. While a fit evaluates a point, a
// message of the solver or an engine ("singular tridiagonal matrix!",
// "could not allocate Lamm simulation arrays" ...) says only that this
// point has no model: shown as a box it stopped the fit until answered, at
// every such point (hundreds in one annealing). The fit's objective holds
// the boxes of each evaluation (MessageBoxHold), takes the point as a
// failed one and counts it; the platform's box (platform::Backend::
// ShowMessageBox) asks HoldMessageBox before it shows one. A box that asks
// a question is always shown: it needs its answer. User-interface thread
// only (worker threads never show a box: their messages wait for the
// thread that started them).

#include <string>

class MessageBoxHold;

struct HeldMessageBoxesRecord {
  // The innermost hold standing (nullptr: none).
  MessageBoxHold* Innermost = nullptr;
  // Messages held since the program started.
  long Count = 0;
};

extern HeldMessageBoxesRecord HeldMessageBoxes;

// Whether a hold stands.
bool MessageBoxesHeld();

// A message box that asks nothing (only OK) of the caption and text: held
// and counted by every hold standing (true: not to be shown, its answer is
// OK); false while none stands.
bool HoldMessageBox(const std::string& caption, const std::string& text);

// Holds every message box that asks nothing while it lives (holds nest).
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
