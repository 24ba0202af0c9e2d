/*
 * Decides whether a message is held and notes it in every standing hold. The holds form a chain
 * through outer_, with HeldMessageBoxes.Innermost as its head: a constructor puts its hold in
 * front, the destructor restores the previous head. Holds must therefore end in the reverse order
 * of their creation.
 */
#include "state/HeldMessageBoxes.h"

#include <cctype>

HeldMessageBoxesRecord HeldMessageBoxes;

namespace {

// The words of a message on one line: its lines joined by a blank, without
// the blanks and line breaks around it.
std::string OneLine(const std::string& text) {
  std::string line;
  bool gap = false;
  for (const char c : text) {
    if (std::isspace(static_cast<unsigned char>(c)) != 0) {
      // The gap is only noted here and written before the next character, so blanks at either end
      // vanish and a run becomes one: " a \n b " gives "a b".
      gap = !line.empty();
      continue;
    }
    if (gap) line += ' ';
    gap = false;
    line += c;
  }
  return line;
}

// A caption that says no more than that an error came.
bool PlainErrorCaption(const std::string& caption) {
  return caption.empty() || caption == "Error" || caption == "ERROR" ||
         caption.rfind("ERROR in ", 0) == 0;
}

}  // namespace

bool MessageBoxesHeld() {
  return HeldMessageBoxes.Innermost != nullptr;
}

bool HoldMessageBox(const std::string& caption, const std::string& text) {
  HeldMessageBoxesRecord& r = HeldMessageBoxes;
  if (r.Innermost == nullptr || r.Conversations > 0) return false;
  // Counts the message once, however many holds take it below.
  ++r.Count;
  const std::string words =
      PlainErrorCaption(caption) ? OneLine(text) : OneLine(caption) + ": " + OneLine(text);
  for (MessageBoxHold* hold = r.Innermost; hold != nullptr; hold = hold->Outer())
    hold->Take(caption, text, words);
  return true;
}

MessageBoxHold::MessageBoxHold() noexcept : outer_(HeldMessageBoxes.Innermost) {
  HeldMessageBoxes.Innermost = this;
}

MessageBoxHold::~MessageBoxHold() {
  HeldMessageBoxes.Innermost = outer_;
}

void MessageBoxHold::Take(const std::string& caption, const std::string& text,
                          const std::string& words) {
  // Later messages only raise the count; the first one's words stay.
  if (held_++ > 0) return;
  first_ = words;
  firstCaption_ = caption;
  firstText_ = text;
}

ConversationWithTheUser::ConversationWithTheUser() noexcept {
  // A counter, so the end of an inner conversation leaves the outer one in force.
  ++HeldMessageBoxes.Conversations;
}

ConversationWithTheUser::~ConversationWithTheUser() {
  --HeldMessageBoxes.Conversations;
}
