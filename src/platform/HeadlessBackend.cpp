/*
 * Plays the part of the user in memory: a question takes the next scripted answer or a default,
 * messages wait in a deque, and the outcome becomes a log line. One mutex guards this shared
 * state, and the methods here lock it before they touch it, then call the private helpers Append
 * and FindMessage, which rely on it being held. The mutex is not recursive, so a method holding it
 * must not call another one that locks. Answers have to be scripted before the call that consumes
 * them. Beep, message boxes and entry dialogs are linked through entryRefused_, which tells an
 * entry dialog that its last answer was turned down.
 */
#include "platform/HeadlessBackend.h"

#include <chrono>
#include <cstdio>

namespace platform {

// The switch has no default label, so a compiler can warn when a new button set is not handled. Ok
// and OkCancel leave through the final return, which also covers a value outside the enumeration.
BoxAnswer DefaultAnswer(BoxButtons buttons) {
  switch (buttons) {
    case BoxButtons::YesNo:
    case BoxButtons::YesNoCancel:
      return BoxAnswer::Yes;
    case BoxButtons::Ok:
    case BoxButtons::OkCancel:
      break;
  }
  return BoxAnswer::Ok;
}

const char* AnswerName(BoxAnswer answer) {
  switch (answer) {
    case BoxAnswer::Ok:
      return "OK";
    case BoxAnswer::Cancel:
      return "Cancel";
    case BoxAnswer::Yes:
      return "Yes";
    case BoxAnswer::No:
      return "No";
  }
  return "?";
}

namespace {
const char* IconName(BoxIcon icon) {
  switch (icon) {
    case BoxIcon::None:
      return "none";
    case BoxIcon::Information:
      return "information";
    case BoxIcon::Question:
      return "question";
    case BoxIcon::Warning:
      return "warning";
    case BoxIcon::Error:
      return "error";
  }
  return "?";
}

// Both conditions must hold. A null window in the filter accepts messages of any window, while a
// filter that names a window rejects messages carrying a null one.
bool Matches(const Message& m, const MessageFilter& f) {
  if (f.window != nullptr && m.window != f.window) return false;
  if (f.keyboardOnly && !IsKeyboardMessage(m.kind)) return false;
  return true;
}
}  // namespace

// Does not lock, because its callers already hold the mutex and locking twice would deadlock. The
// echo comes first since the line is moved into the log afterwards. Callers may read log_.back()
// right after this to get the finished line.
void HeadlessBackend::Append(std::string line) {
  // Called with mutex_ held.
  if (echo_) std::fprintf(stderr, "%s\n", line.c_str());
  log_.push_back(std::move(line));
}

void HeadlessBackend::ScriptBoxAnswer(BoxAnswer answer) {
  std::lock_guard lock(mutex_);
  boxAnswers_.push_back(answer);
}

void HeadlessBackend::ScriptEntry(std::optional<std::string> text) {
  std::lock_guard lock(mutex_);
  entries_.push_back(std::move(text));
}

void HeadlessBackend::QueueMessage(const Message& message) {
  std::lock_guard lock(mutex_);
  queue_.push_back(message);
}

// The character travels in lparam, where TranslateMessage looks for it; pass 0 for a key that
// types nothing.
void HeadlessBackend::QueueKeyPress(WindowHandle window, long keyCode, long character) {
  std::lock_guard lock(mutex_);
  queue_.push_back({window, MessageKind::KeyDown, keyCode, character});
  queue_.push_back({window, MessageKind::KeyUp, keyCode, character});
}

void HeadlessBackend::SetClockStep(std::uint64_t millisecondsPerRead) {
  std::lock_guard lock(mutex_);
  clockStep_ = millisecondsPerRead;
}

void HeadlessBackend::SetEcho(bool on) {
  std::lock_guard lock(mutex_);
  echo_ = on;
}

std::vector<std::string> HeadlessBackend::Log() const {
  std::lock_guard lock(mutex_);
  return log_;
}

std::vector<std::string> HeadlessBackend::UnattendedAnswers() const {
  std::lock_guard lock(mutex_);
  return unattended_;
}

// Only the log is emptied; the lines copied to unattended_ stay.
void HeadlessBackend::ClearLog() {
  std::lock_guard lock(mutex_);
  log_.clear();
}

std::size_t HeadlessBackend::PendingMessages() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

std::optional<int> HeadlessBackend::QuitCode() const {
  std::lock_guard lock(mutex_);
  return quitCode_;
}

BoxAnswer HeadlessBackend::PresentMessageBox(const BoxRequest& request) {
  std::lock_guard lock(mutex_);
  // A beep just before a box rang for the box: no entry was refused.
  entryRefused_ = false;
  BoxAnswer answer = DefaultAnswer(request.buttons);
  const bool scripted = !boxAnswers_.empty();
  if (scripted) {
    // A scripted answer is returned as it is, without a check against request.buttons: a scripted
    // No comes back even from a box that has only OK.
    answer = boxAnswers_.front();
    boxAnswers_.pop_front();
  }
  Append("box [" + request.caption + "] (" + IconName(request.icon) + ") " + request.text + " -> " +
         AnswerName(answer));
  // A box with only OK decides nothing, so it is not recorded. log_.back() is still the line just
  // appended, as the lock has been held throughout.
  if (!scripted && request.buttons != BoxButtons::Ok) unattended_.push_back(log_.back());
  return answer;
}

bool HeadlessBackend::ShowEntryDialog(EntryRequest& request) {
  std::lock_guard lock(mutex_);
  std::optional<std::string> answer;
  const bool scripted = !entries_.empty();
  if (scripted) {
    answer = entries_.front();
    entries_.pop_front();
    lastUnscriptedEntry_.clear();
  } else {
    // Unscripted: accept what the field shows. A dialog shown again with the
    // text it just refused (a beep came in between) is cancelled, so an
    // unattended run can never loop on one dialog.
    const std::string key = request.caption + '\n' + request.prompt + '\n' + request.text;
    // Both parts are needed. A form showing "abc" is accepted once and its key stored; if Beep
    // follows and the same caption, prompt and text come again, the answer stays empty and the
    // dialog is cancelled. Without a beep, or with a changed text, it is accepted again. A message
    // box in between clears the flag too.
    const bool refusedAgain = entryRefused_ && key == lastUnscriptedEntry_;
    if (!request.text.empty() && !refusedAgain) answer = request.text;
    lastUnscriptedEntry_ = key;
  }
  entryRefused_ = false;
  // One place of the capacity is kept free, as for a terminating zero: capacity 10 cuts the answer
  // to 9 bytes. Capacity 0 means no limit, and testing it first keeps the unsigned subtraction
  // from wrapping round.
  if (answer && request.capacity > 0 && answer->size() > request.capacity - 1)
    answer->resize(request.capacity - 1);
  Append("entry [" + request.caption + "] " + request.prompt + " [" + request.text + "] -> " +
         (answer ? "OK " + *answer : std::string("Cancel")));
  if (!scripted) unattended_.push_back(log_.back());
  if (!answer) return false;
  request.text = *answer;
  return true;
}

void HeadlessBackend::Beep(BoxIcon kind) {
  std::lock_guard lock(mutex_);
  entryRefused_ = true;
  Append(std::string("beep ") + IconName(kind));
}

// Finds the oldest match. The iterator is valid only while the caller keeps the mutex and leaves
// the queue unchanged.
std::deque<Message>::iterator HeadlessBackend::FindMessage(const MessageFilter& filter) {
  for (auto it = queue_.begin(); it != queue_.end(); ++it)
    if (Matches(*it, filter)) return it;
  return queue_.end();
}

std::optional<Message> HeadlessBackend::PeekMessage(const MessageFilter& filter, bool remove) {
  std::lock_guard lock(mutex_);
  auto it = FindMessage(filter);
  if (it == queue_.end()) return std::nullopt;
  // Copied before the erase, which invalidates the iterator.
  Message m = *it;
  if (remove) queue_.erase(it);
  return m;
}

// Takes no lock itself, since PeekMessage does. With no matching message it returns nothing at
// once instead of blocking.
std::optional<Message> HeadlessBackend::WaitMessage(const MessageFilter& filter) {
  // Nothing else can post into a headless queue while we wait.
  return PeekMessage(filter, true);
}

void HeadlessBackend::PostMessage(const Message& message) {
  std::lock_guard lock(mutex_);
  queue_.push_back(message);
}

void HeadlessBackend::TranslateMessage(const Message& message) {
  // A key without a character (Shift, Alt) gives none.
  if (message.kind != MessageKind::KeyDown || message.lparam == 0) return;
  std::lock_guard lock(mutex_);
  // The character follows the key-down at once, ahead of later messages.
  auto it = queue_.begin();
  // Expects the key-down to have been removed from the queue already; otherwise the character
  // would land ahead of it. A key-down with wparam 65 and lparam 97 yields a Char message with
  // wparam 97.
  queue_.insert(it, Message{message.window, MessageKind::Char, message.lparam, 0});
}

// The code is kept beside the queue, not in it, so RunMessageLoop sees it before the messages
// still waiting. A second call replaces the first code.
void HeadlessBackend::PostQuitMessage(int exitCode) {
  std::lock_guard lock(mutex_);
  quitCode_ = exitCode;
  Append("quit " + std::to_string(exitCode));
}

void HeadlessBackend::DrawWindowText(WindowHandle, int x, int y, const std::string& text) {
  std::lock_guard lock(mutex_);
  Append("text (" + std::to_string(x) + "," + std::to_string(y) + ") " + text);
}

void HeadlessBackend::SetWindowsWatched(bool watched) {
  std::lock_guard lock(mutex_);
  windowsWatched_ = watched;
}

bool HeadlessBackend::WindowsWatched() const {
  std::lock_guard lock(mutex_);
  return windowsWatched_;
}

std::uint64_t HeadlessBackend::TickCountMs() {
  std::lock_guard lock(mutex_);
  // The step is added before the value is returned: from a fresh backend, a step of 5 gives 5, 10,
  // 15. Changing the step continues from the last value.
  if (clockStep_ > 0) return fakeClock_ += clockStep_;
  using namespace std::chrono;
  return static_cast<std::uint64_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void HeadlessBackend::PlaySoundFile(const std::string& path, bool wait) {
  std::lock_guard lock(mutex_);
  Append(std::string(wait ? "sound wait " : "sound async ") + path);
}

bool HeadlessBackend::SetClipboardText(const std::string& text) {
  std::lock_guard lock(mutex_);
  clipboardText_ = text;
  clipboardPicture_.reset();
  clipboardBitmap_.reset();
  Append("clipboard text " + std::to_string(text.size()) + " bytes");
  return true;
}

// The measurements go only into the log; ClipboardPicture gives back the picture alone.
bool HeadlessBackend::SetClipboardPicture(const Metafile& picture, int widthHundredthsMm,
                                          int heightHundredthsMm) {
  std::lock_guard lock(mutex_);
  clipboardText_.reset();
  clipboardPicture_ = picture;
  clipboardBitmap_.reset();
  Append("clipboard picture " + std::to_string(widthHundredthsMm) + "x" +
         std::to_string(heightHundredthsMm));
  return true;
}

bool HeadlessBackend::SetClipboardBitmap(const RgbImage& image) {
  std::lock_guard lock(mutex_);
  clipboardText_.reset();
  clipboardPicture_.reset();
  clipboardBitmap_ = image;
  Append("clipboard bitmap " + std::to_string(image.Width()) + "x" +
         std::to_string(image.Height()));
  return true;
}

std::optional<std::string> HeadlessBackend::ClipboardText() const {
  std::lock_guard lock(mutex_);
  return clipboardText_;
}

std::optional<Metafile> HeadlessBackend::ClipboardPicture() const {
  std::lock_guard lock(mutex_);
  return clipboardPicture_;
}

std::optional<RgbImage> HeadlessBackend::ClipboardBitmap() const {
  std::lock_guard lock(mutex_);
  return clipboardBitmap_;
}

}  // namespace platform
