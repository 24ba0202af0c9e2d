#pragma once
// A modal message box with an Ok button: the plain notice that computations
// give when they refuse or give up (held while a fit evaluates a point,
// state/HeldMessageBoxes.h), and the explanation that is shown always.

#include <string>

#include "platform/Platform.h"

inline void ShowBox(platform::WindowHandle window, const std::string& text,
                    const std::string& caption, platform::BoxIcon icon = platform::BoxIcon::None) {
  platform::Current().ShowMessageBox({window, text, caption, icon, platform::BoxButtons::Ok});
}

// A box with an Ok button that explains (platform::BoxTells::Explanation):
// shown also while a fit evaluates a point.
inline void ShowExplanation(platform::WindowHandle window, const std::string& text,
                            const std::string& caption,
                            platform::BoxIcon icon = platform::BoxIcon::None) {
  platform::Current().ShowMessageBox(
      {window, text, caption, icon, platform::BoxButtons::Ok, platform::BoxTells::Explanation});
}
