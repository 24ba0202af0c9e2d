#pragma once
// The main window's paint. It draws nothing of its own but text: it replays
// the pictures the plots rendered, draws the cursor lines over the data
// plot, plays the overlays recorded on demand and lets the tools replay
// their buttons and labels. Every screen paint takes two passes, as the
// platform delivers them: the first erases the client area (and carries out
// an exit armed by a finished batch run), the second draws.

#include <cstddef>
#include <string>
#include <vector>

#include "platform/Canvas.h"
#include "platform/Geometry.h"
#include "platform/Window.h"

namespace display {

struct PaintContext {
  // The window, for a repaint request when a drawing pass arrives without
  // its erasing pass; may be null.
  platform::WindowHost* host = nullptr;
  platform::Size client{1400, 1000};  // client area in pixels
  // A Run or Fit computes, a modal box or dialog or a file dialog is open:
  // the paint draws at most the disclaimer and leaves the window as it is.
  bool busy = false;
};

// The paint step: erase is true for the erasing pass of a paint, false for
// the drawing pass.
void PaintMainWindow(platform::Canvas& dc, bool erase, const PaintContext& context);

// True when the data plot's frame is where the last whole paint drew it, so
// that the plot may be drawn again on its own over what is on screen.
bool DataPlotWhereLastPainted();

// Records a new client size for the coordinate conversions (before the next
// paint records it anyway).
void ResizeMainWindow(platform::Size client);

// The warranty disclaimer: the About box asks the user to agree to it, and
// the first paint shows it.
inline constexpr const char* DisclaimerText =
    "THIS SOFTWARE IS PROVIDED AS IS, AND WITH ALL FAULTS. NO WARRANTY OF ANY KIND, EXPRESS OR "
    "IMPLIED, IS GIVEN THAT THE RESULTS IT COMPUTES ARE CORRECT OR FIT FOR ANY PURPOSE. THE "
    "USER ALONE IS RESPONSIBLE FOR CHECKING ITS RESULTS AND FOR THE CONCLUSIONS DRAWN FROM "
    "THEM; THE AUTHORS ARE NOT LIABLE FOR ANY DAMAGE ARISING FROM ITS USE.";

// The disclaimer notice drawn once by the first paint, one text per line:
// "DISCLAIMER:", then the whole disclaimer broken at spaces into lines of
// at most kDisclaimerLineLength characters.
inline constexpr int kDisclaimerLineCount = 9;
inline constexpr std::size_t kDisclaimerLineLength = 52;
std::vector<std::string> DisclaimerLines();

}  // namespace display
