// The left mouse button of the main window: presses on the on-screen
// buttons, the grab and release of a cursor line, the scan pick, and the
// double click that places the keyboard cursor.

#include <cmath>

#include "app/equilibrium/MwScreenInput.h"
#include "app/interaction/CursorActions.h"
#include "app/commands/DistributionPeaks.h"
#include "app/commands/DistributionTools.h"
#include "app/support/InteractionState.h"
#include "app/interaction/PlotInput.h"
#include "app/interaction/ScanPicking.h"
#include "app/support/ScreenButtons.h"
#include "app/support/WindowDrawing.h"
#include "app/support/OptionBoxes.h"
#include "app/support/TXLAWindow.h"
#include "data/ScanDataSet.h"
#include "display/MainPlots.h"
#include "display/DistributionPlot.h"
#include "state/MainPlotLayout.h"
#include "state/PaintState.h"
#include "state/ScreenModes.h"
#include "state/ComputationAbort.h"
#include "ui/Boxes.h"
#include "ui/MouseFlick.h"

namespace {

// A tool screen drawn in place of the main plots takes no mouse input.
bool ToolScreenShown() {
  return PaintState.ToolPlotShown || PaintState.AdHocToolPlotShown;
}

// An active band counts only with a target, either the zoom of the data plot or a distribution
// range.
bool BandRunning() {
  const auto& b = RubberBand;
  return b.RubberBandActive && (b.ZoomBandOnDataPlot || RangeSelection.RangeRectangleActive);
}

// The button hit-test point: thousandths of the client size.
struct HitPoint {
  float x, y;
};

HitPoint ButtonPoint(platform::Point p) {
  // Scaling by the client size makes the hit test independent of it: x = 400 in a client 1600 wide
  // gives 250. A client without size gives 0 instead of a division by zero.
  const float w = MainPlotLayout.ClientWidth, h = MainPlotLayout.ClientHeight;
  return {w > 0 ? std::floor(1000.0f * static_cast<float>(p.x) / w) : 0.0f,
          h > 0 ? std::floor(1000.0f * static_cast<float>(p.y) / h) : 0.0f};
}

bool Hit(std::unique_ptr<CScreenButton>& slot, HitPoint p) {
  // The hit test toggles the button it finds, so call this once per press; an empty slot counts as
  // a miss.
  return slot && slot->HitTest(p.x, p.y);
}

// A push button shows its pressed face for a moment before its action.
void PressPushButton(TXLAWindow& window, CScreenButton& button) {
  button.On = true;
  button.Render();
  PaintButtonNow(window, button);
  BusyWait(0.1f);
  // Also takes back the toggle made by the hit test, so a push button always ends up released.
  button.On = false;
  button.Render();
  PaintButtonNow(window, button);
}

// The noise and integrate buttons; the click goes on afterwards.
void NoiseAndIntegrateButtons(TXLAWindow& window, HitPoint p) {
  auto& s = ScreenButtons;
  if (!s.RemoveNoiseButton && !s.RestoreTINoiseButton && !s.IntegrateButton) return;
  // All three hits are read before any action runs, because an action may remove or replace
  // buttons. For the same reason the later two slots are tested again before use.
  const bool remove = Hit(s.RemoveNoiseButton, p);
  const bool restore = Hit(s.RestoreTINoiseButton, p);
  const bool integrate = ShownIntegrateButton() != nullptr && Hit(s.IntegrateButton, p);
  if (remove) {
    PressPushButton(window, *s.RemoveNoiseButton);
    ApplyRemoveNoiseButton(window);
  }
  if (restore && s.RestoreTINoiseButton) {
    PressPushButton(window, *s.RestoreTINoiseButton);
    ApplyRestoreTINoiseButton(window);
  }
  if (integrate && s.IntegrateButton) {
    // Unlike the push buttons this one keeps the face its hit test left it with, so only that
    // state is painted.
    s.IntegrateButton->Render();
    PaintButtonNow(window, *s.IntegrateButton);
    BeginDistributionIntegration(window);
  }
}

}  // namespace

bool IsOverDataPlot(int, int y) {
  if (!display::MainPlots.DataPlot || !MainDisplayOptions.ShowData) return false;
  const float h = MainPlotLayout.ClientHeight;
  if (h <= 0) return false;
  // The plot edges are kept in thousandths of the client height, so y = 300 in a client 600 high
  // is compared as 500.
  const float row = 1000.0f * static_cast<float>(y) / h;
  return MainPlotLayout.DataTop < row && row < MainPlotLayout.DataBottom;
}

bool IsPastDistributionPlotEdge(int, int y) {
  if (!display::DistributionPlots.DistributionPlot) return false;
  // For a client height of 1000 the edge is 598.5, floored to 598, so rows from 599 on count as
  // past it.
  return y > static_cast<int>(std::floor(MainPlotLayout.ClientHeight * 630.0f * 0.95f / 1000.0f));
}

void HandleLeftButtonDown(TXLAWindow& window, int, platform::Point point) {
  if (ToolScreenShown() || window.DialogBusy) return;
  if (window.RunBusy || window.FitBusy) {
    ComputationAbort.Stop();
    return;
  }
  const HitPoint p = ButtonPoint(point);
  if (MwScreenLeftClick(window, p.x, p.y)) return;
  auto& s = ScreenButtons;
  // Labels count from 1, and the second bound keeps the index inside the array whatever the count
  // says.
  for (int i = 1; i <= s.PeakLabelCount && i <= kMaxPeakLabels; ++i) {
    if (Hit(s.PeakLabels[i], p)) {
      ShowPeakInfo(window, i);
      return;
    }
  }
  if (Hit(s.EditScanButton, p)) return HandleScanEditClick(window, 1);
  if (Hit(s.DeletePointButton, p)) return EditScanInNotepad(window, 1);
  if (Hit(s.NotepadPointButton, p)) return EditScanInNotepad(window, 2);
  if (Hit(s.DeleteScanButton, p)) return HandleScanEditClick(window, 2);
  if (Hit(s.CancelScanEditButton, p)) return HandleScanEditClick(window, 0);
  // The two move buttons must be tested before the pending-move check further down, which takes a
  // press elsewhere as a refusal and would decline a move the user is confirming.
  if (Hit(s.MoveConfirmButton, p)) return DelayedApplyCursorAction(window, true);
  if (Hit(s.MoveCancelButton, p)) return DelayedApplyCursorAction(window, false);
  NoiseAndIntegrateButtons(window, p);
  if (LineMoveState.MoveAwaitsConfirm) {
    // Any other click declines a pending move.
    ApplyCursorAction(window, false);
    return;
  }
  // A line within reach takes the press before the scans do. If none is grabbed, the press falls
  // through to the scan pick.
  if (!BandRunning() && IsOverDataPlot(point.x, point.y) && display::MainPlots.DataPlot &&
      BeginLineDrag(window, point))
    return;
  if (ScanDataSet.NFILES > 0) PickScanAt(window, point);
}

void HandleLeftButtonUp(TXLAWindow& window, int, platform::Point point) {
  if (ToolScreenShown()) return;
  if (window.RunBusy || window.FitBusy) {
    ComputationAbort.Stop();
    return;
  }
  // Only a line drag is finished here; a release after a plain press on a button or scan has
  // nothing to end.
  if (BandRunning() || !LineMoveState.LineDragActive) return;
  EndLineDrag(window, point);
}

void HandleLeftButtonDblClk(TXLAWindow& window, int modifiers, platform::Point point) {
  // Cleared ahead of the guards, so even a double click that is otherwise ignored ends the hold.
  ScreenModes.DisplayHoldForCalibration = false;
  if (ToolScreenShown() || window.DialogBusy) return;
  if (window.RunBusy || window.FitBusy) {
    ComputationAbort.Stop();
    return;
  }
  auto& s = LineMoveState;
  if (s.LineDragActive) return;
  // While a move waits for its answer, the point goes to the pending line and no keyboard cursor
  // is started.
  if (s.MoveAwaitsConfirm) {
    MovePendingLine(window, point);
    return;
  }
  const HitPoint p = ButtonPoint(point);
  auto& b = ScreenButtons;
  const auto over = [&](const std::unique_ptr<CScreenButton>& slot) {
    // A look without the toggle that a hit test makes: the press that
    // follows toggles it.
    if (!slot) return false;
    const bool was = slot->On;
    const bool hit = slot->HitTest(p.x, p.y);
    // The state is compared rather than flipped blindly, so a miss that changed nothing is not
    // toggled by mistake.
    if (slot->On != was) slot->Toggle();
    return hit;
  };
  // The second of two quick clicks arrives as a double click. Passing it on as a press lets the
  // button respond again instead of placing a cursor behind it.
  if (over(b.RemoveNoiseButton) || over(b.RestoreTINoiseButton) ||
      (ShownIntegrateButton() != nullptr && over(b.IntegrateButton))) {
    HandleLeftButtonDown(window, modifiers, point);
    return;
  }
  StartKeyboardCursor(window, point, modifiers);
}

// With the two off flags written as sliding and bouncing, the cycle runs from on, on to off, on,
// then off, off and back to on, on. Switching off sets both flags, so the next round starts with
// plain sliding again.
void CmToggleMouseSliding(TXLAWindow& window) {
  auto& m = MouseSliding;
  if (m.MouseSlidingOff) {
    ShowOkBox(window, "switching on mouse sliding", "MOUSE SLIDING");
    m.MouseSlidingOff = false;
  } else if (m.MouseBouncingOff) {
    ShowOkBox(window, "toggling mouse bouncing", "MOUSE SLIDING");
    m.MouseBouncingOff = false;
  } else {
    ShowOkBox(window, "switching off mouse sliding", "MOUSE SLIDING");
    m.MouseSlidingOff = true;
    m.MouseBouncingOff = true;
  }
  MouseFlickSettings.SlidingOff = m.MouseSlidingOff;
  // The flick settings hold bouncing as an on flag, hence the negation, while sliding is an off
  // flag on both sides.
  MouseFlickSettings.Bouncing = !m.MouseBouncingOff;
}

void DispatchMouse(TXLAWindow& window, platform::MouseAction action,
                   const platform::MouseEvent& event) {
  // Presses and double clicks add the flag of their own button to these, releases do not. The
  // right double click compares the whole value, so the flags must be exact.
  const int keys = (event.shift ? kMkShift : 0) | (event.control ? kMkControl : 0);
  using A = platform::MouseAction;
  switch (action) {
    case A::Move:
      HandleMouseMove(window, event.at);
      break;
    case A::LeftDown:
      HandleLeftButtonDown(window, keys | kMkLButton, event.at);
      break;
    case A::LeftUp:
      HandleLeftButtonUp(window, keys, event.at);
      break;
    case A::LeftDoubleClick:
      HandleLeftButtonDblClk(window, keys | kMkLButton, event.at);
      break;
    case A::RightDown:
      HandleRightButtonDown(window, keys | kMkRButton, event.at);
      break;
    case A::RightUp:
      HandleRightButtonUp(window, keys, event.at);
      break;
    case A::RightDoubleClick:
      HandleRightButtonDblClk(window, keys | kMkRButton, event.at);
      break;
  }
}
