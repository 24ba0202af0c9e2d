#pragma once
// The boxes of the loading code: an error with its own caption, preceded by
// the error sound, and a yes/no question.

#include <string>

#include "platform/Platform.h"

void ShowLoadError(platform::WindowHandle owner, const std::string& text,
                   const std::string& caption = "LOAD ERROR");
// The text of the last load error shown, for a caller that reports the
// failure elsewhere (a batch run's report); empty before the first.
const std::string& LastLoadError();
bool AskYesNo(platform::WindowHandle owner, const std::string& text, const std::string& caption);

// printf-style formatting into a string of the needed length.
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
