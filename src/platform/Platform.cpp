#include "platform/Platform.h"

#include <cctype>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/HeadlessBackend.h"
#include "state/HeldMessageBoxes.h"

namespace platform {
namespace {
std::mutex installMutex;
std::unique_ptr<Backend> installed;

// A caption that says the box tells an error ("Error", "LOAD ERROR", "ERROR
// in simulation"): the word Error or ERROR standing alone. A lower-case
// "error" is the statistician's ("calculate error in s"), no failure.
bool CaptionNamesAnError(const std::string& caption) {
  const auto letter = [&caption](std::size_t k) {
    return std::isalpha(static_cast<unsigned char>(caption[k])) != 0;
  };
  for (const std::string_view word : {std::string_view("Error"), std::string_view("ERROR")})
    for (std::size_t at = caption.find(word); at != std::string::npos;
         at = caption.find(word, at + 1))
      if ((at == 0 || !letter(at - 1)) &&
          (at + word.size() == caption.size() || !letter(at + word.size())))
        return true;
  return false;
}

}  // namespace

std::string ReadableBoxText(const std::string& text, bool& bell) {
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t k = 0; k < text.size(); ++k) {
    const auto c = static_cast<unsigned char>(text[k]);
    if (c == '\a') {
      bell = true;
    } else if (c == '\r') {
      // A line end of another system: "\r\n" is one break, a lone '\r' one.
      if (k + 1 == text.size() || text[k + 1] != '\n') shown += '\n';
    } else if (c == '\t') {
      shown += ' ';
    } else if (c == '\n' || (c >= 0x20 && c != 0x7F)) {
      shown += static_cast<char>(c);
    }
  }
  // The breaks that came before a bell began a console line; in a box they
  // only push the words down.
  shown.erase(0, shown.find_first_not_of('\n'));
  return shown;
}

BoxIcon AgreeingIcon(const std::string& caption, BoxIcon icon) {
  return icon == BoxIcon::Information && CaptionNamesAnError(caption) ? BoxIcon::Error : icon;
}

bool BoxAsks(BoxButtons buttons) {
  return buttons == BoxButtons::YesNo || buttons == BoxButtons::YesNoCancel;
}

ShownBox BoxAsShown(const BoxRequest& request) {
  ShownBox shown{request, false};
  shown.request.text = ReadableBoxText(request.text, shown.bell);
  shown.request.caption = ReadableBoxText(request.caption, shown.bell);
  if (BoxAsks(request.buttons) && CaptionNamesAnError(shown.request.caption)) {
    // A question waits for the user's choice: captioned as an error it read
    // as a failure already decided. What it asks about a possible error its
    // text says.
    shown.request.caption = kQuestionCaption;
    shown.request.icon = BoxIcon::Question;
    return shown;
  }
  shown.request.icon = AgreeingIcon(shown.request.caption, request.icon);
  // A box that waits for the user's choice shown with a notice's icon read
  // as one that asks nothing (the start's agreement to the disclaimer).
  if (BoxAsks(request.buttons) && shown.request.icon == BoxIcon::Information)
    shown.request.icon = BoxIcon::Question;
  return shown;
}

BoxAnswer Backend::ShowMessageBox(const BoxRequest& request) {
  const ShownBox shown = BoxAsShown(request);
  const BoxRequest& box = shown.request;
  if (box.buttons == BoxButtons::Ok && box.tells == BoxTells::EvaluationFailure &&
      HoldMessageBox(box.caption, box.text))
    return BoxAnswer::Ok;
  if (shown.bell) Beep(box.icon);
  return PresentMessageBox(box);
}

Backend& Current() {
  std::lock_guard lock(installMutex);
  if (!installed) installed = std::make_unique<HeadlessBackend>();
  return *installed;
}

std::unique_ptr<Backend> Install(std::unique_ptr<Backend> backend) {
  std::lock_guard lock(installMutex);
  std::swap(installed, backend);
  return backend;
}

}  // namespace platform
