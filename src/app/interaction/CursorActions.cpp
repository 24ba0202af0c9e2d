/*
 * Carries a cursor line from the press to its new value. A press or double click selects a line
 * kind in LineMoveState, the drag or glide only changes CursorLineState.CursorValue and the pixel
 * of the moving line, and ApplyCursorAction then either writes that value through ConfirmRules or
 * drops it. A confirmed meniscus or bottom move opens a second question about its range, answered
 * by the next confirm or cancel. A value of 0 stands for "not set" in much of this code, both for
 * the cursor and for the lines.
 */
#include "app/interaction/CursorActions.h"

#include <cmath>
#include <utility>

#include "app/equilibrium/MwScreenInput.h"
#include "app/support/InteractionState.h"
#include "app/support/ScreenButtons.h"
#include "app/support/MainWindowLinks.h"
#include "app/support/WindowDrawing.h"
#include "app/support/TXLAWindow.h"
#include "data/CommonRadialGrid.h"
#include "data/ScanDataSet.h"
#include "display/CursorLineDrawing.h"
#include "display/MainPlots.h"
#include "display/WindowCoordinates.h"
#include "state/MainPlotLayout.h"
#include "state/ScreenModes.h"
#include "models/ParameterPacking.h"
#include "models/TempParameterFile.h"
#include "state/FitControl.h"
#include "state/ModelParameters.h"
#include "numerics/OneBasedArrays.h"
#include "plot/PlotSettings.h"
#include "ui/Boxes.h"
#include "ui/MouseFlick.h"

using K = CursorLineKind;

namespace {

constexpr K kAllKinds[kCursorLineKinds] = {
    K::MeniscusLine,     K::ReferenceMeniscusLine, K::BottomLine,
    K::FitLeftLine,      K::FitRightLine,          K::MeniscusLowLine,
    K::MeniscusHighLine, K::BottomLowLine,         K::BottomHighLine};

// The order in which a press picks among lines on the same column: the fit
// limits first, so that a limit can always be pulled off the meniscus.
constexpr K kGrabOrder[kCursorLineKinds] = {
    K::FitLeftLine,     K::FitRightLine,     K::MeniscusLine,
    K::MeniscusLowLine, K::MeniscusHighLine, K::BottomLine,
    K::BottomLowLine,   K::BottomHighLine,   K::ReferenceMeniscusLine};

// A cancel walks this order and stops at the first selected line.
constexpr K kCancelOrder[kCursorLineKinds] = {
    K::MeniscusLine,    K::ReferenceMeniscusLine, K::FitLeftLine,   K::FitRightLine,  K::BottomLine,
    K::MeniscusLowLine, K::MeniscusHighLine,      K::BottomLowLine, K::BottomHighLine};

bool IsRangeLine(K k) {
  return k == K::MeniscusLowLine || k == K::MeniscusHighLine || k == K::BottomLowLine ||
         k == K::BottomHighLine;
}

int ColumnOf(float value) {
  CWINPlot* plot = display::MainPlots.DataPlot.get();
  return plot ? display::ValueToWindowX(*plot, value) : 0;
}

// Without a plot this gives 0, which the rest of the code takes as no value.
float ValueAt(int x) {
  CWINPlot* plot = display::MainPlots.DataPlot.get();
  return plot ? display::WindowXToValue(*plot, x) : 0.0f;
}

// The window column of a plot-space x position.
int PlotColumn(int p) {
  // Plot space is as wide as aspect ratio times plot height and is scaled to the client width.
  // With ratio 1.5, height 1000 and a client width of 900, position 500 becomes column 500 * 900 /
  // 1500 = 300.
  const double width =
      static_cast<double>(PlotSettings.AspectRatio) * static_cast<double>(PlotSettings.PlotHeight);
  if (width <= 0) return 0;
  return static_cast<int>(std::floor(p * static_cast<double>(MainPlotLayout.ClientWidth) / width));
}

// Draws a line of the given kind at a value in its colour and style, or
// erases it there (white, solid).
void DrawLineAt(TXLAWindow& window, K kind, float value, bool erase) {
  platform::WindowHost* host = window.Host();
  // A value of 0 is an unset line, so it is neither drawn nor erased.
  if (host == nullptr || display::MainPlots.DataPlot.get() == nullptr || value == 0.0f) return;
  const int x = ColumnOf(value);
  if (erase)
    display::DrawCursorLine(host, x, platform::kWhite);
  else if (IsRangeLine(kind))
    display::DrawDashedCursorLine(host, x, display::CursorLineColour(kind),
                                  display::kRangeLineDashes);
  else
    display::DrawCursorLine(host, x, display::CursorLineColour(kind));
}

}  // namespace

CursorLineSnapshot SnapshotLineValues() {
  CursorLineSnapshot values{};
  // Stored by kind index, so that two snapshots can be compared slot by slot.
  for (K k : kAllKinds) values.Values[KindIndex(k)] = CursorLineValue(k);
  return values;
}

// The first pass erases the old places and only the second draws the new ones. In a single pass, a
// meniscus moved to 6.05, where the left fit limit stood until now, would be drawn and then wiped
// out when that limit's old place was erased.
void RedrawMovedLines(TXLAWindow& window, const CursorLineSnapshot& before) {
  const CursorLineSnapshot after = SnapshotLineValues();
  for (K k : kAllKinds) {
    const int i = KindIndex(k);
    // An exact comparison is enough, since an untouched value is read back unchanged.
    if (before.Values[i] == after.Values[i]) continue;
    if (IsRangeLine(k) && ScreenModes.MStarScreenActive) continue;
    if (k == K::ReferenceMeniscusLine && !ReferenceMeniscusShown()) continue;
    DrawLineAt(window, k, before.Values[i], true);
  }
  for (K k : kAllKinds) {
    const int i = KindIndex(k);
    if (before.Values[i] == after.Values[i]) continue;
    if (IsRangeLine(k) && ScreenModes.MStarScreenActive) continue;
    if (k == K::ReferenceMeniscusLine && !ReferenceMeniscusShown()) continue;
    DrawLineAt(window, k, after.Values[i], false);
  }
  ShowDirectDrawing(window);
}

namespace {

// Keeps the upper meniscus limit below the left fit limit: with the fit limit at 6.10, an upper
// limit of 6.12 becomes 6.099. Either value at 0 or below counts as unset and switches the rule
// off.
void MeniscusRangeClamp() {
  auto& f = FitControl;
  const float left = ScanDataSet.FitLeftLim;
  if (left > 0 && f.MAXMENISCUS > 0 && left < f.MAXMENISCUS) f.MAXMENISCUS = left - 0.001f;
}

void BottomRangeClamp() {
  auto& f = FitControl;
  const float right = ScanDataSet.FitRightLim;
  if (right > 0 && f.MINBOTTOM > 0 && right > f.MINBOTTOM) f.MINBOTTOM = right + 0.001f;
}

// After a confirmed meniscus or bottom move: ask whether its range moves too
// (on the equilibrium screen the question is answered at once).
void OpenRangeQuestion(TXLAWindow& window, bool meniscus) {
  auto& s = LineMoveState;
  (meniscus ? s.MeniscusRangeQuestion : s.BottomRangeQuestion) = true;
  s.RangeQuestionShown = true;
  if (!ScreenModes.MStarScreenActive)
    ShowMoveLimitsButtons(window, 0, 0);
  else
    ApplyCursorAction(window, true);
  s.RangeQuestionShown = false;
  // ApplyCursorAction cleared this flag before it ran the rules; it is set again here because the
  // question now waits for an answer of its own.
  s.MoveAwaitsConfirm = true;
}

// The confirmation rules: the first that applies.
void ConfirmRules(TXLAWindow& window) {
  auto& s = LineMoveState;
  auto& m = ModelParameters;
  auto& f = FitControl;
  auto& d = ScanDataSet;
  float& cv = CursorLineState.CursorValue;
  const bool mw = ScreenModes.MStarScreenActive;

  if (s.IsSelected(K::MeniscusLine)) {
    s.Select(K::MeniscusLine, false);
    // Both shifted limits keep their distance from the meniscus, so they must be worked out before
    // the old meniscus is overwritten. Moving it from 6.00 to 6.10 with a range of 5.95 to 6.05
    // gives 6.05 to 6.15, held back until the range question is confirmed.
    s.ShiftedRangeHigh = cv - (m.Meniscus - f.MAXMENISCUS);
    s.ShiftedRangeLow = cv - (m.Meniscus - f.MINMENISCUS);
    m.Meniscus = cv;
    // cv refers to the shared cursor value, so this marks the value as used up; it has to come
    // after the last read.
    cv = 0;
    if (!mw) {
      // The range is widened at once to take in the new meniscus, whatever the later answer. With
      // a meniscus of 6.10 and both the upper limit and the left fit limit at 6.05, the upper
      // limit becomes 6.102 and the fit limit 6.105, so the clamp that follows has nothing to
      // change.
      if (m.Meniscus < f.MINMENISCUS)
        f.MINMENISCUS = m.Meniscus;
      else if (m.Meniscus > f.MAXMENISCUS)
        f.MAXMENISCUS = m.Meniscus + 0.002f;
      if (m.Meniscus > d.FitLeftLim) d.FitLeftLim = m.Meniscus + 0.005f;
      MeniscusRangeClamp();
    }
    OpenRangeQuestion(window, true);
    return;
  }
  // Reached on the second confirm, when the meniscus is no longer selected. The shifted range
  // replaces the widened one and is clamped again, as the shift can carry it past the left fit
  // limit: 6.15 with a fit limit of 6.12 ends at 6.119.
  if (s.MeniscusRangeQuestion && !mw) {
    s.MeniscusRangeQuestion = false;
    f.MINMENISCUS = s.ShiftedRangeLow;
    f.MAXMENISCUS = s.ShiftedRangeHigh;
    MeniscusRangeClamp();
    return;
  }
  if (s.IsSelected(K::BottomLine)) {
    s.Select(K::BottomLine, false);
    // Same scheme as for the meniscus, again before the old bottom is lost. Here no margins are
    // added: the upper range limit and the right fit limit are set to the bottom itself.
    s.ShiftedRangeHigh = cv - (m.Bottom - f.MAXBOTTOM);
    s.ShiftedRangeLow = cv - (m.Bottom - f.MINBOTTOM);
    m.Bottom = cv;
    cv = 0;
    if (!mw) {
      if (m.Bottom < f.MINBOTTOM)
        f.MINBOTTOM = m.Bottom;
      else if (m.Bottom > f.MAXBOTTOM)
        f.MAXBOTTOM = m.Bottom;
      if (m.Bottom < d.FitRightLim) d.FitRightLim = m.Bottom;
      BottomRangeClamp();
    }
    OpenRangeQuestion(window, false);
    return;
  }
  if (s.BottomRangeQuestion && !mw) {
    s.BottomRangeQuestion = false;
    f.MINBOTTOM = s.ShiftedRangeLow;
    f.MAXBOTTOM = s.ShiftedRangeHigh;
    BottomRangeClamp();
    return;
  }
  if (s.IsSelected(K::ReferenceMeniscusLine)) {
    s.Select(K::ReferenceMeniscusLine, false);
    // The distance is stored, not the position: a meniscus of 6.10 and a cursor at 6.05 give 0.05,
    // which CursorLineValue subtracts again. The reference line therefore moves along whenever the
    // meniscus is changed later.
    CorrectionOptions.BufferMismatch.MeniscusDifference =
        static_cast<double>(m.Meniscus) - static_cast<double>(cv);
    cv = 0;
    return;
  }
  if (s.IsSelected(K::MeniscusLowLine) || s.IsSelected(K::MeniscusHighLine)) {
    const bool low = s.IsSelected(K::MeniscusLowLine);
    s.Select(low ? K::MeniscusLowLine : K::MeniscusHighLine, false);
    (low ? f.MINMENISCUS : f.MAXMENISCUS) = cv;
    cv = 0;
    // A limit dragged past its partner trades places with it, and the meniscus is then pulled into
    // the range. With a range of 5.95 to 6.05 and a meniscus of 6.00, dragging the low line to
    // 6.10 gives a range of 6.05 to 6.10 and a meniscus of 6.05.
    if (f.MINMENISCUS > f.MAXMENISCUS) std::swap(f.MINMENISCUS, f.MAXMENISCUS);
    if (low && f.MINMENISCUS > m.Meniscus) m.Meniscus = f.MINMENISCUS;
    if (!low && f.MAXMENISCUS < m.Meniscus) m.Meniscus = f.MAXMENISCUS;
    MeniscusRangeClamp();
    return;
  }
  if (s.IsSelected(K::BottomLowLine) || s.IsSelected(K::BottomHighLine)) {
    const bool low = s.IsSelected(K::BottomLowLine);
    s.Select(low ? K::BottomLowLine : K::BottomHighLine, false);
    (low ? f.MINBOTTOM : f.MAXBOTTOM) = cv;
    cv = 0;
    // The bottom limits follow the same swap, and the bottom is pulled along when the moved limit
    // passes it.
    if (f.MINBOTTOM > f.MAXBOTTOM) std::swap(f.MINBOTTOM, f.MAXBOTTOM);
    if (low && f.MINBOTTOM > m.Bottom) m.Bottom = f.MINBOTTOM;
    if (!low && f.MAXBOTTOM < m.Bottom) m.Bottom = f.MAXBOTTOM;
    BottomRangeClamp();
    return;
  }
  if (s.IsSelected(K::FitLeftLine)) {
    s.Select(K::FitLeftLine, false);
    d.FitLeftLim = cv;
    cv = 0;
    // Crossed limits are swapped first, so the checks below can rely on left and right being in
    // order. A left limit dropped at 5.98 with the meniscus at 6.00 then becomes 6.005; a meniscus
    // or bottom of 0 is unset and sets no bound.
    if (d.FitLeftLim > d.FitRightLim) std::swap(d.FitLeftLim, d.FitRightLim);
    if (d.FitLeftLim < m.Meniscus && m.Meniscus > 0)
      d.FitLeftLim = m.Meniscus + 0.005f;
    else if (d.FitRightLim > m.Bottom && m.Bottom > 0)
      d.FitRightLim = m.Bottom - 0.005f;
    if (!mw) {
      MeniscusRangeClamp();
      BottomRangeClamp();
    }
    return;
  }
  if (s.IsSelected(K::FitRightLine)) {
    s.Select(K::FitRightLine, false);
    d.FitRightLim = cv;
    cv = 0;
    if (d.FitLeftLim > d.FitRightLim) std::swap(d.FitLeftLim, d.FitRightLim);
    // No margin is kept here: dropped beyond a bottom of 7.20, the right limit becomes 7.20
    // exactly.
    if (d.FitRightLim < m.Meniscus && m.Meniscus > 0)
      d.FitRightLim = m.Meniscus;
    else if (d.FitRightLim > m.Bottom && m.Bottom > 0)
      d.FitRightLim = m.Bottom;
    if (!mw) BottomRangeClamp();
  }
}

}  // namespace

float CursorLineValue(CursorLineKind kind) {
  const auto& m = ModelParameters;
  const auto& f = FitControl;
  const auto& d = ScanDataSet;
  switch (kind) {
    case K::MeniscusLine:
      return m.Meniscus;
    case K::ReferenceMeniscusLine:
      return static_cast<float>(m.Meniscus - CorrectionOptions.BufferMismatch.MeniscusDifference);
    case K::BottomLine:
      return m.Bottom;
    case K::FitLeftLine:
      return d.FitLeftLim;
    case K::FitRightLine:
      return d.FitRightLim;
    case K::MeniscusLowLine:
      return f.MINMENISCUS;
    case K::MeniscusHighLine:
      return f.MAXMENISCUS;
    case K::BottomLowLine:
      return f.MINBOTTOM;
    case K::BottomHighLine:
      return f.MAXBOTTOM;
  }
  return 0.0f;
}

bool ReferenceMeniscusShown() {
  const auto& b = CorrectionOptions.BufferMismatch;
  return b.On && b.MeniscusMismatchOn;
}

// Worked out anew at each press, because the columns depend on the plot's present scale as well as
// on the values.
void ComputePressPixels() {
  for (K k : kAllKinds) LineMoveState.PressPixel[KindIndex(k)] = ColumnOf(CursorLineValue(k));
}

bool BeginLineDrag(TXLAWindow& window, platform::Point point) {
  auto& s = LineMoveState;
  ComputePressPixels();
  const int x = point.x;
  for (K k : kGrabOrder) {
    const int p = s.PressPixel[KindIndex(k)];
    // Both comparisons are strict: a tolerance of 2 would catch the columns from p - 1 to p + 1.
    if (p - LineMoveStateRecord::LineGrabTolerance < x &&
        x < p + LineMoveStateRecord::LineGrabTolerance) {
      s.Select(k);
      s.LineDragActive = true;
      // No drag line is on the screen yet, hence false; TrackLineDrag passes true for the moves
      // that follow.
      display::XorCursorLine(window.Host(), x, false);
      ShowDirectDrawing(window);
      CursorLineState.CursorLineShown = true;
      // The motion record starts afresh with the press, so that a later glide reflects this drag
      // alone.
      MouseFlickReset();
      MouseFlickRecord(point);
      return true;
    }
  }
  return false;
}

void TrackLineDrag(TXLAWindow& window, platform::Point point) {
  auto& s = LineMoveState;
  // A line already waiting for its confirmation can be dragged again, but its motion is not
  // recorded and EndLineDrag does not let it glide.
  if (!s.MoveAwaitsConfirm) MouseFlickRecord(point);
  display::XorCursorLine(window.Host(), point.x, true);
  ShowDirectDrawing(window);
  s.MovedLinePixel = point.x;
  CursorLineState.CursorValue = ValueAt(point.x);
}

void EndLineDrag(TXLAWindow& window, platform::Point point) {
  auto& s = LineMoveState;
  s.LineDragActive = false;
  s.MovedLinePixel = point.x;
  CursorLineState.CursorValue = ValueAt(point.x);
  // Must be cleared before the glide, which sets it when a key has already settled the move; the
  // buttons are then not offered.
  s.GlideApplied = false;
  if (!s.MoveAwaitsConfirm) {
    MouseFlickRecord(point);
    GlideCursorLine(window);
  }
  if (s.GlideApplied) {
    s.MoveAwaitsConfirm = false;
    return;
  }
  s.MoveAwaitsConfirm = true;
  if (ScreenModes.MStarScreenActive) {
    // The equilibrium screen shows no confirm buttons; a typed Return stands in for them.
    MainWindowLinks.TypeOnWindow(window, platform::key::Return);
    return;
  }
  if (s.AnySelected()) ShowMoveLimitsButtons(window, s.MovedLinePixel, point.y);
}

void GlideCursorLine(TXLAWindow& window) {
  auto& s = LineMoveState;
  CWINPlot* plot = display::MainPlots.DataPlot.get();
  if (plot == nullptr) return;
  // The glide may run across the whole plot area at first; the branches below then narrow it by
  // the neighbouring lines. A left fit limit, for instance, runs between the upper meniscus limit
  // and the right fit limit. The drag itself has no such bounds, which is why ConfirmRules has to
  // put values in order.
  int low = PlotColumn(plot->nLeft);
  int high = PlotColumn(plot->nRight);
  if (s.MovedLinePixel < low || s.MovedLinePixel > high) return;
  const auto& f = FitControl;
  const auto& d = ScanDataSet;
  if (s.IsSelected(K::MeniscusLine) || s.IsSelected(K::ReferenceMeniscusLine)) {
    high = ColumnOf(f.MINBOTTOM);
  } else if (s.IsSelected(K::BottomLine)) {
    low = ColumnOf(f.MAXMENISCUS);
  } else if (s.IsSelected(K::FitLeftLine)) {
    low = ColumnOf(f.MAXMENISCUS);
    high = ColumnOf(d.FitRightLim);
  } else if (s.IsSelected(K::FitRightLine)) {
    low = ColumnOf(d.FitLeftLim);
    high = ColumnOf(f.MINBOTTOM);
  } else if (s.IsSelected(K::MeniscusLowLine)) {
    high = ColumnOf(f.MAXMENISCUS);
  } else if (s.IsSelected(K::MeniscusHighLine)) {
    low = ColumnOf(f.MINMENISCUS);
    high = ColumnOf(d.FitLeftLim);
  } else if (s.IsSelected(K::BottomLowLine)) {
    low = ColumnOf(d.FitRightLim);
    high = ColumnOf(f.MAXBOTTOM);
  } else if (s.IsSelected(K::BottomHighLine)) {
    low = ColumnOf(f.MINBOTTOM);
  }
  OneBasedArray<int> positions;
  OneBasedArray<float> steps;
  int count = 0;
  if (!MouseFlickGlide(positions, steps, count, low, high, s.MovedLinePixel)) return;
  int key = 0;
  for (int i = 1; i <= count; ++i) {
    if (steps[i] <= 0) continue;
    // Any key stops the line where it is. Enter, Tab and Esc settle the move below; after another
    // key it waits for confirmation like a line that did not glide.
    if (ReadKeyChar(key)) break;
    key = 0;
    BusyWait(steps[i]);
    s.MovedLinePixel = positions[i];
    CursorLineState.CursorValue = ValueAt(positions[i]);
    display::XorCursorLine(window.Host(), positions[i], true);
    ShowDirectDrawing(window);
  }
  if (key == platform::key::Tab || key == platform::key::Return) {
    s.GlideApplied = true;
    ApplyCursorAction(window, true);
  } else if (key == platform::key::Escape) {
    s.GlideApplied = true;
    ApplyCursorAction(window, false);
  }
}

void StartKeyboardCursor(TXLAWindow& window, platform::Point point, int modifiers) {
  auto& s = LineMoveState;
  auto& c = CursorLineState;
  if (display::MainPlots.DataPlot.get() == nullptr) return;
  // Read before the value is overwritten, as it tells whether an earlier cursor line has to be
  // replaced.
  const bool hadValue = c.CursorValue != 0.0f;
  c.CursorValue = ValueAt(point.x);
  display::XorCursorLine(window.Host(), ColumnOf(c.CursorValue), hadValue);
  c.CursorLineShown = true;
  // The flags are compared as a whole: 9 (left button and Ctrl) picks the meniscus, 5 (left button
  // and Shift) the reference meniscus, and other sums, such as 13 with both keys, fall through to
  // the fit limit.
  if (modifiers == (kMkLButton | kMkControl)) {
    c.Mode = KeyCursorMode::SetMeniscusOrBottom;
    s.Select(K::MeniscusLine);
  } else if (modifiers == (kMkLButton | kMkShift)) {
    // Without a meniscus there is no reference meniscus to place: nothing
    // would be confirmed but a meaningless meniscus difference.
    if (ModelParameters.Meniscus != 0.0f) {
      c.Mode = KeyCursorMode::SetReferenceMeniscus;
      s.Select(K::ReferenceMeniscusLine);
    } else {
      c.Mode = KeyCursorMode::None;
      c.CursorLineShown = false;
      c.CursorValue = 0.0f;
      display::XorCursorLine(window.Host(), 0, true);
      ShowDirectDrawing(window);
      return;
    }
  } else {
    c.Mode = KeyCursorMode::SetFitLimit;
    s.Select(K::FitLeftLine);
  }
  WriteWindowText(window, 10, 50, FormatCursorValue(c.CursorValue));
  s.MoveAwaitsConfirm = true;
  ShowMoveLimitsButtons(window, point.x, point.y);
}

void MovePendingLine(TXLAWindow& window, platform::Point point) {
  auto& s = LineMoveState;
  if (s.MeniscusRangeQuestion || s.BottomRangeQuestion) {
    // A click while a range question is open counts as "no": the cancel clears the question and
    // its buttons first, and only then is a new fit limit cursor placed, whose own buttons would
    // otherwise be hidden again.
    ApplyCursorAction(window, false);
    StartKeyboardCursor(window, point, kMkLButton);
    return;
  }
  display::XorCursorLine(window.Host(), point.x, true);
  ShowDirectDrawing(window);
  s.MovedLinePixel = point.x;
  CursorLineState.CursorValue = ValueAt(point.x);
}

void ApplyCursorAction(TXLAWindow& window, bool apply) {
  auto& s = LineMoveState;
  auto& c = CursorLineState;
  // While a keyboard cursor is active, the action is passed on as a key press and nothing else is
  // done here.
  if (c.Mode != KeyCursorMode::None) {
    MainWindowLinks.TypeOnWindow(window, apply ? platform::key::Return : platform::key::Escape);
    return;
  }
  s.MoveAwaitsConfirm = false;
  if (s.MovedLinePixel != 0 && window.Host() != nullptr)
    display::DrawCursorLine(window.Host(), s.MovedLinePixel, platform::kWhite);
  s.MovedLinePixel = 0;
  c.CursorLineShown = false;
  // The old buttons have to go before ConfirmRules runs, as it may show them again for the range
  // question; hiding them later would take that question away.
  HideMoveLimitsButtons(&window);

  if (!apply) {
    s.MeniscusRangeQuestion = false;
    s.BottomRangeQuestion = false;
    // Dragging has not touched the stored value, so drawing the line at CursorLineValue puts it
    // back where it was.
    for (K k : kCancelOrder) {
      if (!s.IsSelected(k)) continue;
      s.Select(k, false);
      c.CursorValue = 0.0f;
      if (k != K::ReferenceMeniscusLine || ReferenceMeniscusShown())
        DrawLineAt(window, k, CursorLineValue(k), false);
      break;
    }
    ShowDirectDrawing(window);
    return;
  }

  // Taken before the rules run, since they may move related lines besides the selected one, and
  // all of these need redrawing.
  const CursorLineSnapshot before = SnapshotLineValues();
  ConfirmRules(window);
  // The indices and the parameter vector are refreshed only after the rules have settled the final
  // values; done earlier, they would reflect the state before the move.
  SetFirstFitIndex();
  SetLastFitIndex();
  PackParameterVector();
  ScanDataSet.DataChanged = true;
  RedrawMovedLines(window, before);
  MwScreenLinesMoved(window);
}

void DelayedApplyCursorAction(TXLAWindow& window, bool apply) {
  auto& s = ScreenButtons;
  // Without both buttons nothing is confirmed or cancelled, and a pending move stays pending.
  if (!s.MoveConfirmButton || !s.MoveCancelButton) return;
  PaintButtonNow(window, apply ? *s.MoveConfirmButton : *s.MoveCancelButton);
  BusyWait(0.1f);
  ApplyCursorAction(window, apply);
}
