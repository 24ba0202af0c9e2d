/*
 * Keeps one object for each of the three scan-editing tools and routes the main window's events,
 * start commands and finish or cancel requests to whichever is active. Starting a tool first stops
 * and discards all of them, itself included, so one at most runs at a time. Events then go through
 * ForActive to the active tool, whose true or false answer is returned to the caller. The tool's
 * picture and text lines live in the action object and last until it stops, clears them or shows
 * another picture.
 */
#include "app/scantools/MouseActions.h"

#include <array>

#include "app/support/WindowDrawing.h"
#include "app/support/WindowHelpers.h"
#include "app/support/TXLAWindow.h"
#include "data/ScanDataSet.h"
#include "display/DirectRedraws.h"
#include "state/MainPlotLayout.h"
#include "plot/CAdHocPlot.h"

std::unique_ptr<CMouseAction> MakeTrackScratchAction();
std::unique_ptr<CMouseAction> MakeFixScratchJumpAction();
std::unique_ptr<CMouseAction> MakeFixPointScanFringeJumpAction();

namespace {

// Made once and kept until the program ends.
std::array<std::unique_ptr<CMouseAction>, kMouseActionCount + 1> Registry;

// The result is true only if an active action accepts the event. An action that declines it does
// not end the loop, so the search runs on and finally returns false, which leaves the event to the
// window.
template <class F>
bool ForActive(F call) {
  for (int i = 1; i <= kMouseActionCount; ++i) {
    CMouseAction* a = Registry[i].get();
    if (a != nullptr && a->Active() && call(*a)) return true;
  }
  return false;
}

// Begin runs only if Start really made the action active; without an owner window Start leaves it
// inactive and nothing else happens.
void StartEntry(MouseActionId id) {
  if (ScanDataSet.NFILES <= 0) return;
  CMouseAction* a = MouseActionAt(id);
  if (a == nullptr) return;
  a->Start();
  if (a->Active()) a->Begin();
}

}  // namespace

CMouseAction::~CMouseAction() = default;

void CMouseAction::Start() {
  // This must come before active_ is set, because it also stops and discards this action. A
  // restart of the running tool therefore begins from scratch.
  StopAllMouseActions();
  if (owner_ == nullptr) return;
  if (owner_->Host() != nullptr) owner_->Host()->SetCursor(platform::CursorShape::Cross);
  active_ = true;
}

void CMouseAction::Stop() {
  // StopAllMouseActions calls this for idle actions too; the early return spares them the cursor
  // change and the repaint.
  if (!active_) return;
  active_ = false;
  picture_.reset();
  lines_.clear();
  if (owner_ == nullptr) return;
  if (owner_->Host() != nullptr) owner_->Host()->SetCursor(platform::CursorShape::Arrow);
  InvalidateMainWindow(*owner_);
}

// The picture is stored even when there is no window to draw on. Older text lines go with the old
// picture, so lines must be written after this call.
void CMouseAction::ShowPicture(std::unique_ptr<CAdHocPlot> picture) {
  picture_ = std::move(picture);
  lines_.clear();
  if (owner_ == nullptr || owner_->Host() == nullptr || !picture_) return;
  platform::WindowHost* host = owner_->Host();
  display::ReplayInPlotSpace(host->ClientCanvas(), host->ClientSize(), picture_->pPlot->hMetaFile);
  ShowDirectDrawing(*owner_);
}

void CMouseAction::ClearPicture() {
  picture_.reset();
  lines_.clear();
}

void CMouseAction::WriteLine(int x, int y, const std::string& text) {
  bool replaced = false;
  // Both coordinates must match exactly for a replacement; a line one pixel away is kept as a
  // separate one.
  for (TextLine& l : lines_)
    if (l.x == x && l.y == y) {
      l.text = text;
      replaced = true;
    }
  if (!replaced) lines_.push_back({x, y, text});
  if (owner_ == nullptr) return;
  WriteWindowText(*owner_, x, y, text);
  ShowDirectDrawing(*owner_);
}

// A later call only changes the owner. Passing null detaches the actions from the window but keeps
// the objects.
void CreateMouseActions(TXLAWindow* window) {
  if (!Registry[1]) {
    Registry[1] = MakeTrackScratchAction();
    Registry[2] = MakeFixScratchJumpAction();
    Registry[3] = MakeFixPointScanFringeJumpAction();
  }
  for (int i = 1; i <= kMouseActionCount; ++i) Registry[i]->SetOwner(window);
}

CMouseAction* MouseActionAt(MouseActionId id) {
  return Registry[static_cast<int>(id)].get();
}

void StopAllMouseActions() {
  // Discard runs for inactive actions as well, so it must cope with having no working data.
  // OnStopped is not called on this path.
  for (int i = 1; i <= kMouseActionCount; ++i)
    if (Registry[i]) {
      Registry[i]->Stop();
      Registry[i]->Discard();
    }
}

CMouseAction* ActiveMouseAction() {
  for (int i = 1; i <= kMouseActionCount; ++i)
    if (Registry[i] && Registry[i]->Active()) return Registry[i].get();
  return nullptr;
}

bool CancelMouseAction() {
  CMouseAction* a = ActiveMouseAction();
  if (a == nullptr) return false;
  a->Stop();
  a->OnStopped();
  a->Discard();
  return true;
}

bool FinishMouseAction() {
  CMouseAction* a = ActiveMouseAction();
  if (a == nullptr) return false;
  a->Stop();
  // Stop has already dropped the picture and lines here, so OnStopped and Finish cannot rely on
  // them.
  a->OnStopped();
  a->Finish();
  return true;
}

bool MouseActionEvent(platform::MouseAction action, platform::Point p) {
  using A = platform::MouseAction;
  return ForActive([&](CMouseAction& a) {
    switch (action) {
      case A::Move:
        return a.MouseMove(p);
      case A::LeftDown:
        return a.LButtonDown(p);
      case A::LeftUp:
        return a.LButtonUp(p);
      case A::LeftDoubleClick:
        return a.LButtonDblClk(p);
      case A::RightDown:
        return a.RButtonDown(p);
      case A::RightUp:
        return a.RButtonUp(p);
      case A::RightDoubleClick:
        return a.RButtonDblClk(p);
    }
    return false;
  });
}

bool MouseActionKeyDown(int key, int repeat, int flags) {
  return ForActive([&](CMouseAction& a) { return a.KeyDown(key, repeat, flags); });
}

void StartTrackScratch() {
  StartEntry(MouseActionId::TrackScratch);
}

void StartFixScratchJump() {
  StartEntry(MouseActionId::FixScratchJump);
}

void StartFixPointScanFringeJump() {
  StartEntry(MouseActionId::FixPointScanFringeJump);
}

int PlotUnitsX(int px) {
  const float w = MainPlotLayout.ClientWidth;
  // Pixel 350 of a 700 pixel wide client gives 1400 * 350 / 700 = 700. A width of zero gives 0
  // instead of a division by zero.
  return w > 0 ? static_cast<int>(1000.0f * 1.4f * static_cast<float>(px) / w) : 0;
}

int PlotUnitsY(int py) {
  const float h = MainPlotLayout.ClientHeight;
  return h > 0 ? static_cast<int>(1000.0f * static_cast<float>(py) / h) : 0;
}
