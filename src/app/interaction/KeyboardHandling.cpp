/*
 * Turns key presses into confirmed or discarded changes of the meniscus, the bottom, the reference
 * meniscus and the fit limits. A key-down stops a running computation or shifts the shown cursor
 * line. A character either unwinds pending state through the Esc chain or commits it through the
 * confirm path. Both paths work on the shared line-move and cursor-line records, where the cursor
 * mode set beforehand decides which quantity a confirmed cursor value goes to. Committing writes
 * the value, puts paired limits in order and then redraws the lines against a snapshot taken
 * before the change.
 */
#include "app/interaction/KeyboardHandling.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/commands/CtotCommands.h"
#include "app/equilibrium/MwScreenInput.h"
#include "app/interaction/CursorActions.h"
#include "app/support/InteractionState.h"
#include "app/interaction/ScanPicking.h"
#include "app/support/ScreenButtons.h"
#include "app/support/WindowDrawing.h"
#include "app/support/OptionBoxes.h"
#include "state/ProgramFlags.h"
#include "app/support/ViewLinks.h"
#include "app/support/WindowHelpers.h"
#include "app/support/TXLAWindow.h"
#include "data/CommonRadialGrid.h"
#include "data/DataSetLinks.h"
#include "data/DataSetServices.h"
#include "models/TempParameterFile.h"
#include "data/ScanDataSet.h"
#include "display/CursorLineDrawing.h"
#include "display/MainPlots.h"
#include "display/WindowCoordinates.h"
#include "state/PaintState.h"
#include "state/ScreenModes.h"
#include "models/ParameterPacking.h"
#include "state/ComputationAbort.h"
#include "state/FitControl.h"
#include "state/ModelParameters.h"

using K = CursorLineKind;

namespace {

bool HasDataPlot() {
  return display::MainPlots.DataPlot != nullptr;
}

void ClearKeySelections() {
  auto& s = LineMoveState;
  s.Select(K::MeniscusLine, false);
  s.Select(K::ReferenceMeniscusLine, false);
  s.Select(K::FitLeftLine, false);
}

void RemoveXorLine(TXLAWindow& window) {
  display::XorCursorLine(window.Host(), 0, true);
  ShowDirectDrawing(window);
}

void EscChain(TXLAWindow& window) {
  auto& s = LineMoveState;
  auto& c = CursorLineState;
  auto& r = RangeSelection;
  // The next two checks each use up the key, so a press that ends a mouse action or hides the
  // overlay leaves all other pending state for a further Esc.
  if (ViewLinks.CancelMouseAction()) return;
  if (HideCtotOverlay(window)) return;
  // A pending range pick of the Mw screen ends with its screen, which Esc
  // closes next.
  MwScreenEscape(window);
  if (ScreenButtons.PeakLabelCount > 0) ClearPeakLabels(&window);
  // Declining a moved line also ends the chain, so a shown cursor line or an armed range stays
  // until the next press. With a keyboard mode set, the block for the shown cursor line clears the
  // pending flag instead.
  if (s.MoveAwaitsConfirm && c.Mode == KeyCursorMode::None) {
    ApplyCursorAction(window, false);
    return;
  }
  if (ScreenModes.EqTestScreenActive) {
    ViewLinks.ResetEqTest(window);
    InvalidateMainWindow(window);
  }
  // The cursor value is dropped without being applied, and the full redraw takes the line off the
  // plots.
  if (c.CursorLineShown) {
    s.MoveAwaitsConfirm = false;
    HideMoveLimitsButtons(nullptr);
    ClearKeySelections();
    c.CursorLineShown = false;
    c.Mode = KeyCursorMode::None;
    r.IntegrationPending = false;
    r.RescalePending = false;
    c.CursorValue = 0.0f;
    RedrawPlotsNow(window);
  }
  if (r.RangeRectangleArmed) {
    r.RangeRectangleActive = false;
    r.RangeRectangleArmed = false;
    r.IntegrationPending = false;
    r.RescalePending = false;
    ToggleIntegrateButton();
    if (CScreenButton* b = ShownIntegrateButton()) PaintButtonNow(window, *b);
  }
  ViewLinks.CloseExtrapolationPlot();
  if (window.Host() != nullptr) window.Host()->SetCursor(platform::CursorShape::Arrow);
}

struct RadialExtent {
  float FirstRadius = 1000.0f;  // smallest first radius of all scans
  float LastRadius = 0.0f;      // largest last radius of all scans
};

RadialExtent DataExtent() {
  RadialExtent e;
  const auto& d = ScanDataSet;
  for (int i = 1; i <= d.NFILES; ++i) {
    const int n = d.ScanPointCount[i];
    // Scans and points count from 1, so an empty scan has no first or last point to read. If no
    // scan has points, the start values 1000 and 0 come back, an inverted extent.
    if (n < 1) continue;
    e.FirstRadius = std::min(e.FirstRadius, d.ScanRadius[i][1]);
    e.LastRadius = std::max(e.LastRadius, d.ScanRadius[i][n]);
  }
  return e;
}

// False when the user declined both questions.
bool SetMeniscusOrBottom(TXLAWindow& window, float cursor) {
  auto& m = ModelParameters;
  auto& f = FitControl;
  auto& d = ScanDataSet;
  d.DataChanged = true;
  // Zero means not set. An unset meniscus is filled first, then an unset bottom, and only with
  // both set must the code choose between them.
  if (m.Meniscus == 0.0f) {
    m.Meniscus = cursor;
  } else if (m.Bottom == 0.0f) {
    m.Bottom = cursor;
  } else {
    const RadialExtent e = DataExtent();
    const float toOuter = std::fabs(cursor - e.LastRadius);
    const float toInner = std::fabs(cursor - e.FirstRadius);
    // The second question comes up only after a no to the first, and a yes stores the cursor in
    // the value that question named.
    const auto ask = [&](const char* first, float& firstValue, const char* second,
                         float& secondValue) {
      if (AskYesNoBox(window, first, "")) {
        firstValue = cursor;
        return true;
      }
      if (AskYesNoBox(window, second, "")) {
        secondValue = cursor;
        return true;
      }
      return false;
    };
    bool set = true;
    // A line lying outside the data is asked about when the cursor is nearer that end of the data;
    // otherwise the nearer line moves. With data from 5.9 to 7.3, meniscus 6.0 and bottom 7.2, a
    // cursor at 6.5 is 0.7 from the bottom and 0.5 from the meniscus, so the meniscus becomes 6.5.
    if (m.Bottom > e.LastRadius && toOuter < toInner)
      set = ask("set bottom?", m.Bottom, "set meniscus?", m.Meniscus);
    else if (m.Meniscus < e.FirstRadius && toInner < toOuter)
      set = ask("set meniscus?", m.Meniscus, "set bottom?", m.Bottom);
    else if (m.Bottom - cursor < cursor - m.Meniscus)
      m.Bottom = cursor;
    else
      m.Meniscus = cursor;
    if (!set) return false;
  }
  // An unset bottom is left out of the swap, or a first meniscus of 6.0 would exceed zero and end
  // up as the bottom.
  if (m.Meniscus > m.Bottom && m.Bottom != 0.0f) std::swap(m.Meniscus, m.Bottom);
  PackParameterVector();
  // The upper bound of the meniscus stays below the left fit limit: with a limit of 6.1 a bound of
  // 6.2 drops to 6.099. The bound of the bottom below mirrors this.
  if (d.FitLeftLim > 0 && f.MAXMENISCUS > 0 && d.FitLeftLim < f.MAXMENISCUS)
    f.MAXMENISCUS = d.FitLeftLim - 0.001f;
  if (d.FitRightLim > 0 && f.MINBOTTOM > 0 && d.FitRightLim > f.MINBOTTOM)
    f.MINBOTTOM = d.FitRightLim + 0.001f;
  DefaultMeniscusBottomLimits();
  return true;
}

// An unset left limit is filled before an unset right one. With both set the nearer one moves,
// provided the meniscus and, except for DLS data, the bottom are known; otherwise the left one is
// replaced.
void SetFitLimit(float cursor) {
  auto& m = ModelParameters;
  auto& f = FitControl;
  auto& d = ScanDataSet;
  if (d.FitLeftLim == 0.0f)
    d.FitLeftLim = cursor;
  else if (d.FitRightLim == 0.0f)
    d.FitRightLim = cursor;
  else if (m.Meniscus != 0.0f && (m.Bottom != 0.0f || DlsDataMode)) {
    if (std::fabs(d.FitRightLim - cursor) < std::fabs(cursor - d.FitLeftLim))
      d.FitRightLim = cursor;
    else
      d.FitLeftLim = cursor;
  } else {
    d.FitLeftLim = cursor;
  }
  // With data loaded, a single limit gets a partner from the data. For meniscus 6.0, bottom 7.2
  // and cursor 7.0, the right limit takes the first radius of the earliest scan, say 6.05, and the
  // swap below turns the pair into 6.05 to 7.0.
  if (d.NFILES > 0 && d.FitRightLim == 0.0f) {
    if (m.Bottom - cursor < cursor - m.Meniscus)
      d.FitRightLim = d.ScanRadius[d.ScanTimeOrder[1]][1];
    else
      d.FitRightLim = DataExtent().LastRadius;
  }
  if (d.FitLeftLim > d.FitRightLim) std::swap(d.FitLeftLim, d.FitRightLim);
  // A limit on or beyond the meniscus or the bottom is put 0.01 inside it, so 5.95 with a meniscus
  // of 6.0 becomes 6.01.
  if (d.FitLeftLim <= m.Meniscus && m.Meniscus > 0) d.FitLeftLim = m.Meniscus + 0.01f;
  if (d.FitRightLim >= m.Bottom && m.Bottom > 0) d.FitRightLim = m.Bottom - 0.01f;
  if (!ScreenModes.MStarScreenActive) {
    if (d.FitLeftLim > 0 && f.MAXMENISCUS > 0 && d.FitLeftLim < f.MAXMENISCUS) {
      f.MAXMENISCUS = d.FitLeftLim - 0.001f;
      // The lowered bound can fall below the meniscus itself. With meniscus 6.0 and limit 6.0005
      // it would be 5.9995, so it is set to 6.0001 to keep the meniscus within its range.
      if (f.MAXMENISCUS < m.Meniscus) f.MAXMENISCUS = m.Meniscus + 0.0001f;
    }
    if (d.FitRightLim > 0 && f.MINBOTTOM > 0 && d.FitRightLim > f.MINBOTTOM) {
      f.MINBOTTOM = d.FitRightLim + 0.001f;
      if (f.MINBOTTOM > m.Bottom) f.MINBOTTOM = m.Bottom - 0.0001f;
    }
  }
  SetFirstFitIndex();
  SetLastFitIndex();
}

void ConfirmHandling(TXLAWindow& window) {
  auto& s = LineMoveState;
  auto& c = CursorLineState;
  if (s.MoveAwaitsConfirm && c.Mode == KeyCursorMode::None) {
    ApplyCursorAction(window, true);
    return;
  }
  s.MoveAwaitsConfirm = false;
  // The pair keeps no background: the plot drawn again removes it.
  if (ScreenButtons.MoveConfirmButton || ScreenButtons.MoveCancelButton)
    HideMoveLimitsButtons(&window);
  ClearKeySelections();
  // An active scan tool takes the key before a keyboard cursor: the user
  // started the tool last, and Enter is how it ends keeping its work. The
  // cursor stays for a later Enter.
  if (ViewLinks.FinishMouseAction && ViewLinks.FinishMouseAction()) return;
  // Taken before any value changes, because the redraw at the end needs the positions the lines
  // had.
  const CursorLineSnapshot before = SnapshotLineValues();
  if (c.CursorLineShown) {
    const KeyCursorMode mode = c.Mode;
    // Cleared before the switch, which may open question boxes, so no mode remains set whatever
    // the answers are.
    c.Mode = KeyCursorMode::None;
    const float cursor = c.CursorValue;
    bool cancelled = false;
    switch (mode) {
      case KeyCursorMode::SetMeniscusOrBottom:
        cancelled = !SetMeniscusOrBottom(window, cursor);
        break;
      case KeyCursorMode::SetReferenceMeniscus:
        // Positive when the reference meniscus lies at the smaller radius: 6.05 against a cursor
        // at 6.02 gives 0.03.
        CorrectionOptions.BufferMismatch.MeniscusDifference =
            static_cast<double>(ModelParameters.Meniscus) - static_cast<double>(cursor);
        break;
      case KeyCursorMode::SetFitLimit:
        SetFitLimit(cursor);
        break;
      case KeyCursorMode::None:
        break;
    }
    c.CursorLineShown = false;
    c.CursorValue = 0.0f;
    if (cancelled) {
      RedrawPlotsNow(window);
      return;
    }
    RemoveXorLine(window);
  }
  RedrawMovedLines(window, before);
  // The hidden line of the mode, and every set line, in their colours.
  if (window.Host() != nullptr) display::RedrawCursorLines(window.Host());
  ShowDirectDrawing(window);
  MwScreenLinesMoved(window);
}

}  // namespace

void HandleKeyDown(TXLAWindow& window, int key) {
  if (window.RunBusy || window.FitBusy) {
    ComputationAbort.Stop();
    return;
  }
  // Set for keys of every kind, even when there is no plot to act on.
  KeyInterruptFlag = true;
  if (!HasDataPlot()) return;
  auto& c = CursorLineState;
  if ((key == platform::key::Left || key == platform::key::Right) && c.CursorLineShown) {
    const double step = key == platform::key::Left ? -kKeyCursorStep : kKeyCursorStep;
    c.CursorValue = static_cast<float>(static_cast<double>(c.CursorValue) + step);
    display::XorCursorLine(
        window.Host(), display::ValueToWindowX(*display::MainPlots.DataPlot, c.CursorValue), true);
    WriteWindowText(window, 10, 50, FormatCursorValue(c.CursorValue));
    ShowDirectDrawing(window);
  }
}

void HandleChar(TXLAWindow& window, int character) {
  if (window.RunBusy || window.FitBusy) {
    ComputationAbort.Stop();
    return;
  }
  if (PaintState.ToolPlotShown || PaintState.AdHocToolPlotShown) {
    InvalidateMainWindow(window);
    if (window.Host() != nullptr) window.Host()->UpdateNow();
  }
  if (!HasDataPlot()) return;
  // Any character ends an open scan edit the way its cancel button does, before Esc or Enter is
  // looked at.
  if (ScreenButtons.CancelScanEditButton) HandleScanEditClick(window, 0);
  if (character == platform::key::Escape)
    EscChain(window);
  else if (character == platform::key::Return || character == platform::key::Tab)
    ConfirmHandling(window);
}
