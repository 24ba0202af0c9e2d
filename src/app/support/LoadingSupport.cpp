/*
 * Gives the loading commands their boxes, cursor, caption and path handling. The boxes mark the
 * window busy while they are up; the cursor and caption objects undo their change in their
 * destructors, so an early return from a load needs no clean-up of its own.
 */
#include "app/support/LoadingSupport.h"

#include <cmath>

#include "app/support/OptionBoxes.h"
#include "app/support/ViewLinks.h"
#include "app/support/TXLAWindow.h"
#include "data/FilePathParts.h"
#include "data/ScanDataSet.h"
#include "state/ScreenModes.h"
#include "ui/Boxes.h"
#include "ui/Sounds.h"

namespace loading {

bool AskYesNo(TXLAWindow& window, const std::string& text, const std::string& caption) {
  return AskYesNoBox(window, text, caption);
}

// The loading errors sound the softer information tone under their "ERROR"
// caption, unlike the stop box of the other commands.
void ShowError(TXLAWindow& window, const std::string& text) {
  PlayInfoSound();
  ShowOkBox(window, text, "ERROR");
}

bool AskEveryNth(TXLAWindow& window, int start, int& n) {
  int answer = start;
  // The former mark is put back rather than false, so a box opened from within another dialog
  // leaves that one's mark standing.
  const bool wasBusy = window.DialogBusy;
  window.DialogBusy = true;
  const bool ok =
      InputCountIn(window.Handle(), answer, start, "load every n'th file:", "LOAD FILES");
  window.DialogBusy = wasBusy;
  if (!ok) return false;
  // Anything outside 1 to 999999 becomes 1, which takes every file: 3 stays 3, while 0 and 1000000
  // both give 1. On Cancel n is untouched.
  n = answer >= 1 && answer < 1000000 ? answer : 1;
  return true;
}

WaitCursor::WaitCursor(TXLAWindow& window) : window_(window) {
  if (platform::WindowHost* host = window_.Host()) host->SetCursor(platform::CursorShape::Wait);
}

WaitCursor::~WaitCursor() {
  if (platform::WindowHost* host = window_.Host()) host->SetCursor(platform::CursorShape::Arrow);
}

void SetCaption(TXLAWindow& window, const std::string& caption) {
  window.ShowCaption(caption);
}

CaptionOfLoad::CaptionOfLoad(TXLAWindow& window, const std::string& caption)
    : window_(window), before_(window.Caption()) {
  window_.ShowCaption(caption);
}

CaptionOfLoad::~CaptionOfLoad() {
  // NFILES is read now, not at construction, because a load may have emptied the set before it
  // failed.
  if (!loaded_) window_.ShowCaption(ScanDataSet.NFILES > 0 ? before_ : window_.Title());
}

std::string FolderOfPath(const std::string& path) {
  return FolderOf(SplitPath(WithForwardSlashes(path)));
}

std::string NameOfPath(const std::string& path) {
  const PathParts p = SplitPath(WithForwardSlashes(path));
  return p.Name + p.Extension;
}

FileSelection SelectionOf(const std::vector<std::string>& paths) {
  // An empty list returns here too, so front() below has an element. Two paths d/a.1 and d/b.1
  // become d, a.1, b.1; the folder is taken from the first path alone.
  if (paths.size() <= 1) return paths;
  FileSelection selection{FolderOfPath(paths.front())};
  for (const auto& p : paths) selection.push_back(NameOfPath(p));
  return selection;
}

void CloseEqTestScreen(TXLAWindow& window) {
  if (ScreenModes.EqTestScreenActive) ViewLinks.ResetEqTest(window);
}

}  // namespace loading
