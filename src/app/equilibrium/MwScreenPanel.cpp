// The button panel of the Mw/M* screen: the buttons with their captions and
// places, the clicks, and the right-button drags that set the two
// extrapolation bases.

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "app/equilibrium/MwScreen.h"
#include "app/support/OptionBoxes.h"
#include "app/support/ScreenButtons.h"
#include "app/support/WindowDrawing.h"
#include "app/models/ModelCommandSupport.h"
#include "app/support/WindowHelpers.h"
#include "app/support/TXLAWindow.h"
#include "data/ScanDataSet.h"
#include "data/ScanReaderOptions.h"
#include "display/MainPlots.h"
#include "display/WindowCoordinates.h"
#include "state/ScreenModes.h"
#include "data/CommonRadialGrid.h"
#include "equilibrium/MStarTransform.h"
#include "state/ModelParameters.h"
#include "ui/Boxes.h"

namespace {

// Lays out the panel by slot number and turns a click on a slot into a change of settings,
// baseline or meniscus value. BuildMwScreenPanel and MwScreenButtonClick use the same slot
// arithmetic for n sets, so the two must change together. Most clicks end in MwAnalysisPerSet,
// which recomputes the sets and comes back through UpdatePanelSetCaptions to show the new results.
// The extrapolation buttons can instead leave a pending flag in MStarScreen, which
// MwScreenDragBasis takes up when the drag arrives.
constexpr const char* kLnCCaption = "lnc-r2 transformation";
constexpr float kRow = 24.0f;     // height of a button row, plot-space units
constexpr float kHeight = 22.0f;  // height of a button

int N() {
  return MStarData.Count;
}

// Float arguments reach snprintf as double through variadic promotion, and text beyond 199
// characters is cut.
std::string Format(const char* format, auto... values) {
  char text[200];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

// A push button whose width follows its longer caption.
float WidthOf(const std::string& a, const std::string& b) {
  // The longer caption counts, so switching between on and off never changes the width. "extrap."
  // has 7 characters and gives 14 + 52.5 = 66.5.
  return 14.0f + 7.5f * static_cast<float>(std::max(a.size(), b.size()));
}

// Fills one slot in both panel vectors, which must already be sized. The button is rendered but
// not painted here; that is left to the next paint of the screen.
void Place(int index, float top, float left, const std::string& caption,
           const std::string& onCaption, bool rightAligned = false, bool on = false) {
  const float width = WidthOf(caption, onCaption);
  // For a right-aligned button the argument is the right edge: 628 with a width of 66.5 puts the
  // left edge at 561.5.
  if (rightAligned) left -= width;
  auto button = MakeScreenButton(top, left, top + kHeight, left + width, caption, onCaption, true);
  button->AlignBaselineRaised();
  button->On = on;
  button->Render();
  MStarScreen.PanelButtons[static_cast<std::size_t>(index)] = std::move(button);
  MStarScreen.PanelRightAligned[static_cast<std::size_t>(index)] = rightAligned;
}

// New captions; the width follows them, the button keeping its anchored
// edge.
void Recaption(CScreenButton* b, const std::string& caption, const std::string& onCaption) {
  // Slots may be empty, as those of the extrapolation and linear fit buttons are under c(M)
  // smoothing, so callers pass the pointer unchecked.
  if (!b) return;
  b->SetCaptions(caption, static_cast<int>(caption.size()), onCaption,
                 static_cast<int>(onCaption.size()));
  const auto& buttons = MStarScreen.PanelButtons;
  bool right = false;
  // The alignment is kept by slot, not in the button, so the slot is found by comparing pointers.
  for (std::size_t i = 0; i < buttons.size(); ++i)
    if (buttons[i].get() == b) right = MStarScreen.PanelRightAligned[i];
  const float width = WidthOf(caption, onCaption);
  // With the right edge at 628, going from "Mwavg" to "Mwavg(1) = 100.0 (kDa)" widens the button
  // from 51.5 to 179 and moves its left edge from 576.5 to 449.
  if (right)
    b->SetRect(b->RectTop, b->RectRight - width, b->RectBottom, b->RectRight);
  else
    b->SetRect(b->RectTop, b->RectLeft, b->RectBottom, b->RectLeft + width);
  b->Render();
}

// Paints this one button at once, so that its state shows while a dialogue or a recompute is still
// running.
void Press(TXLAWindow& window, CScreenButton* b, bool on) {
  if (!b) return;
  b->On = on;
  b->Render();
  PaintButtonNow(window, *b);
}

std::string SmoothCaption() {
  // The setting counts grid points of 0.1 % each, so 25 points read as 2.5 %.
  return Format("SG smooth = %.1f %%(%d)", MStarSettings.SmoothHalfWindow * 0.1,
                MStarSettings.SmoothOrder);
}
std::string BoxCaption() {
  return Format("SG smooth = %.1f %%(box)", MStarSettings.BoxHalfWindow * 0.1);
}
std::string BaselineCaption(int i) {
  // With RI noise fitted each set shows its own baseline; otherwise all sets share one value and
  // one caption.
  if (ModelParameters.RINoiseFitted) return Format("Baseline(%d) = %.4f", i, SetBaseline(i));
  return Format("Baseline = %.4f", static_cast<double>(ModelParameters.Baseline));
}
std::string MeniscusValueCaption(int i) {
  const char* name = ScanReaderOptions.InterferenceData ? "Ja" : "A0";
  std::string text =
      Format("%s(%d) = %.4f", name, i, static_cast<double>(MStarData.Sets[i].MeniscusValue));
  // The flag is common to all sets, so fixing the value of one adds the suffix to the caption of
  // each.
  if (MStarSettings.MeniscusValueFixed) text += " (fix)";
  return text;
}

// Radii of two window columns through the signal plot's abscissa.
RadialBasis BasisFromDrag(int leftX, int rightX) {
  const CWINPlot* plot = MStarScreen.SignalPlot;
  if (!plot) return {};
  RadialBasis b{display::WindowXToValue(*plot, leftX), display::WindowXToValue(*plot, rightX)};
  // A drag from right to left gives the radii in falling order; the swap keeps R1 no larger than
  // R2, so 6.2 to 6.0 becomes 6.0 to 6.2.
  if (b.R1 > b.R2) std::swap(b.R1, b.R2);
  return b;
}

void SetCrossCursor(TXLAWindow& window) {
  if (platform::WindowHost* host = window.Host()) host->SetCursor(platform::CursorShape::Cross);
}

// The extrapolation toward meniscus and bottom fits a polynomial to a few
// points near the end: an order beyond a handful only follows the noise.
constexpr int kMostExtrapolationOrder = 10;

bool EnterOrder(TXLAWindow& window, int& order) {
  return EnterWholeBox(window, order, order, 0, kMostExtrapolationOrder,
                       "polynomial order (1 or 2):", kMStarCaption);
}

// The Savitzky-Golay entries are refused unless the smoothing can use them:
// at least one point on each side and an order not above the half-window.
constexpr const char* kWindowRefusal =
    "sorry, the smoothing window must reach at least 0.1 % of the radial distance on each side "
    "(and at most 49.9 %), and the order must not exceed its number of points on each side";

// The half-window in points of the smoothing grid (0.1 % of the radial
// distance each); nothing for a distance no window of the grid holds.
std::optional<int> SmoothingHalfWindow(float percent) {
  // The small addend lifts products that float rounding leaves just below a whole number: 0.7f
  // times 10 is about 6.9999999 and becomes about 7.0001.
  return WholeWithin(10.0 * static_cast<double>(percent) + 1e-4, 1, kSmoothingGrid);
}

void ClickSmoothing(TXLAWindow& window) {
  auto& st = MStarSettings;
  float distance = st.SmoothHalfWindow * 0.1f;
  if (!AskFloat(window, distance, distance, "SG smooth %distance:", kLnCCaption)) return;
  float order = static_cast<float>(st.SmoothOrder);
  if (!AskFloat(window, order, order, "SG smooth order (box=1):", kLnCCaption)) return;
  const std::optional<int> half = SmoothingHalfWindow(distance);
  const std::optional<int> newOrder = WholeWithin(order, 0, kSmoothingGrid);
  // Width and order are judged as a pair before either is stored, so a refused or cancelled entry
  // leaves both settings as they were. The empty optionals are tested first because the last test
  // dereferences them.
  if (!half || !newOrder || !SmoothingWindowAcceptable(*half, *newOrder)) {
    ShowNote(window, kWindowRefusal, kLnCCaption);
    return;
  }
  st.SmoothHalfWindow = *half;
  st.SmoothOrder = *newOrder;
}

void ClickBox(TXLAWindow& window) {
  auto& st = MStarSettings;
  float distance = st.BoxHalfWindow * 0.1f;
  if (!AskFloat(window, distance, distance, "SG smooth %distance:", kLnCCaption)) return;
  const std::optional<int> half = SmoothingHalfWindow(distance);
  // The box form has the fixed order 1, so only the width is asked for.
  if (!half || !SmoothingWindowAcceptable(*half, 1)) {
    ShowNote(window, kWindowRefusal, kLnCCaption);
    return;
  }
  st.BoxHalfWindow = *half;
}

// Ends in one of two ways: with a drag pending, the button stays pressed and the caller returns
// without a recompute; otherwise the sets are recomputed here and the button is released.
void ClickMeniscusExtrapolation(TXLAWindow& window, CScreenButton* button) {
  Press(window, button, true);
  EnterOrder(window, MStarSettings.MeniscusOrder);
  if (AskYesNo(window, "change extrapolation basis?", kMStarCaption)) {
    MStarScreen.MeniscusDragPending = true;
    for (int i = 1; i <= N(); ++i) {
      // The prompt is shown on the meniscus value buttons, slots 18 to 20 for three sets.
      CScreenButton* b = PanelButton(8 + 3 * N() + i);
      Recaption(b, "drag right mouse", "drag right mouse");
      if (b) PaintButtonNow(window, *b);
    }
    SetCrossCursor(window);
    return;
  }
  // Extrapolating again ends the manual setting made in ClickMeniscusValue, and the captions lose
  // their "(fix)".
  MStarSettings.MeniscusValueFixed = false;
  BusyWait(0.1f);
  MwAnalysisPerSet(window);
  Press(window, button, false);
}

// Leaves the recompute to MwScreenButtonClick, which runs it even with a drag pending. The prompt
// survives that, because UpdatePanelSetCaptions does not touch this button.
void ClickBottomExtrapolation(TXLAWindow& window, CScreenButton* button) {
  Press(window, button, true);
  EnterOrder(window, MStarSettings.BottomOrder);
  if (AskYesNo(window, "change extrapolation basis (in A(r) plot)?", kMStarCaption)) {
    MStarScreen.BottomDragPending = true;
    Recaption(button, "drag right mouse in A(r)", "drag right mouse in A(r)");
    if (button) PaintButtonNow(window, *button);
    SetCrossCursor(window);
    return;
  }
  Press(window, button, false);
}

// Changes the set's own entry when RI noise is fitted, otherwise the baseline common to all sets.
// The other sets' captions follow with the caller's recompute.
void ClickBaseline(TXLAWindow& window, int i, CScreenButton* button) {
  Press(window, button, true);
  auto& m = ModelParameters;
  if (m.RINoiseFitted) {
    auto& ri = CommonRadialGrid.RINoise;
    // A set outside the bounds of the RI noise array is passed over without a question.
    if (i >= ri.lo() && i <= ri.hi()) {
      float value = ri[i];
      const std::string prompt = Format("new baseline %d signal:", i);
      if (AskFloat(window, value, value, prompt.c_str(), kMStarCaption)) ri[i] = value;
    }
  } else {
    float value = m.Baseline;
    if (AskFloat(window, value, value, "new baseline signal:", kMStarCaption)) m.Baseline = value;
  }
  Recaption(button, BaselineCaption(i), "set");
  Press(window, button, false);
}

void ClickMeniscusValue(TXLAWindow& window, int i, CScreenButton* button) {
  MStarDataSet& s = MStarData.Sets[i];
  const std::string prompt =
      Format(ScanReaderOptions.InterferenceData ? "new Ja(%d):" : "new A0(%d):", i);
  float value = s.MeniscusValue;
  if (!AskFloat(window, value, value, prompt.c_str(), kMStarCaption)) return;
  // Value and flag must both be stored before the new caption is made, since MeniscusValueCaption
  // reads them.
  s.MeniscusValue = value;
  MStarSettings.MeniscusValueFixed = true;
  Recaption(button, MeniscusValueCaption(i), MeniscusValueCaption(i));
  if (button) PaintButtonNow(window, *button);
}

// Leaves the new plot for UpdateMwScreenPlots to fill, so a caller has to go on to
// MwAnalysisPerSet, as both branches that use it do.
void RebuildMwAppPlot() {
  FreeMwAppPlot();
  BuildMwAppPlot();
}

}  // namespace

// Gives null for slot 0, which no button uses, for a number outside the panel and for an empty
// slot.
CScreenButton* PanelButton(int index) {
  auto& b = MStarScreen.PanelButtons;
  if (index < 1 || index >= static_cast<int>(b.size())) return nullptr;
  return b[static_cast<std::size_t>(index)].get();
}

void BuildMwScreenPanel(TXLAWindow& window) {
  FreeMwScreenPanel();
  auto& screen = MStarScreen;
  const auto& st = MStarSettings;
  const int n = N();
  // Eight fixed buttons, four per set and one last: three sets make 21 buttons, and the vectors
  // get 22 entries because slot 0 stays empty.
  screen.PanelButtonCount = 4 * n + 9;
  screen.PanelButtons.resize(static_cast<std::size_t>(screen.PanelButtonCount) + 1);
  screen.PanelRightAligned.assign(screen.PanelButtons.size(), false);
  const CWINPlot* signal = screen.SignalPlot;
  const float sLeft = signal ? signal->nLeft : 105.0f, sRight = signal ? signal->nRight : 630.0f;
  const float sTop = signal ? signal->nTop : 50.0f;
  const float mLeft = screen.MStarPlot ? screen.MStarPlot->nLeft : sLeft;
  const float mRight = screen.MStarPlot ? screen.MStarPlot->nRight : sRight;
  const float mTop = screen.MStarPlot ? screen.MStarPlot->nTop : 525.0f;
  // StartMStarTransformation builds the panel before the ln c and Mw,app plots, so their frames
  // cannot be read from them and are given as constants: 770 to 1365 across.
  const float lLeft = 550.0f * 1.4f, lRight = 975.0f * 1.4f, lTop = 50.0f, lBottom = 450.0f;
  const float aLeft = lLeft, aTop = 525.0f;
  (void)mLeft;
  const bool cm = st.CMSmoothing;
  // Under c(M) smoothing this slot, slot 4 and the linear fit slots stay empty, but the numbering
  // of the others does not shift.
  if (!cm) Place(1, sTop + 2, sLeft + 130, "extrap.", "extrap.");
  Place(2, lTop + 2, lLeft + 235, SmoothCaption(), SmoothCaption());
  Place(3, aTop + 2, aLeft + 235, BoxCaption(), BoxCaption());
  if (!cm) Place(4, mTop + 2, mRight - 2, "extrap.", "extrap.", true);
  if (n >= 2)
    Place(5, sTop - kRow, sRight, "RI off", "RI on ", false, ModelParameters.RINoiseFitted);
  Place(6, sTop - 2 * kRow, sRight, "c(M) off", "c(M) on ", false, cm);
  Place(7, sTop - 2 * kRow, sRight + 125, " hinge point info ", " hinge point info ");
  Place(8, aTop + 2 + kRow, aLeft + 115, " toggle to dlnc/dr2", " toggle to (1/2)(1/(c*r))(dc/dr)",
        false, !st.MwAppGradientForm);
  // For three sets the blocks are 9 to 11 for the averages, 12 to 14 for the linear fits, 15 to 17
  // for the baselines and 18 to 20 for the meniscus values. Averages and meniscus values start one
  // row down, leaving the top row to the "extrap." buttons.
  for (int i = 1; i <= n; ++i) {
    Place(8 + i, mTop + 2 + i * kRow, mRight - 2, "Mwavg", "Mwavg", true);
    // These rows are stacked up from the lower edge: with three sets the first lies at 376 and the
    // last at 424.
    if (!cm) Place(8 + n + i, lBottom - 2 - (n - i + 1) * kRow, lRight - 2, "linear fit", "", true);
    Place(8 + 2 * n + i, sTop + 2 + (i - 1) * kRow, sRight - 2, BaselineCaption(i), "set", true);
    Place(8 + 3 * n + i, sTop + 2 + i * kRow, sLeft + 35, MeniscusValueCaption(i), "");
  }
  // Counts as on while the abscissa is the radius, so the state is the inverse of ShowMwAppOfC
  // here and in the click.
  Place(4 * n + 9, aTop + 2, aLeft + 115, "go to Mwapp(r)", "go to Mwapp(c)", false,
        !screen.ShowMwAppOfC);
  UpdatePanelSetCaptions(window);
}

void FreeMwScreenPanel() {
  MStarScreen.PanelButtons.clear();
  MStarScreen.PanelRightAligned.clear();
  MStarScreen.PanelButtonCount = 0;
}

void UpdatePanelSetCaptions(TXLAWindow&) {
  const int n = N();
  for (int i = 1; i <= n; ++i) {
    const MStarDataSet& s = MStarData.Sets[i];
    const std::string avg = Format("Mwavg(%d) = %.1f (kDa)", i, static_cast<double>(s.MwAvg));
    Recaption(PanelButton(8 + i), avg, avg);
    const std::string linear =
        Format("linear fit to lnc(r^2)(%d) --> %.1f (kDa)", i, static_cast<double>(s.MwLinear));
    Recaption(PanelButton(8 + n + i), linear, linear);
    Recaption(PanelButton(8 + 2 * n + i), BaselineCaption(i), "set");
    // While a meniscus drag is pending these buttons carry the mouse prompt, which a recompute
    // would otherwise overwrite.
    if (!MStarScreen.MeniscusDragPending)
      Recaption(PanelButton(8 + 3 * n + i), MeniscusValueCaption(i), MeniscusValueCaption(i));
  }
}

void MwScreenButtonClick(TXLAWindow& window, int index) {
  if (!ScreenModes.MStarScreenActive) return;
  const int n = N();
  auto& st = MStarSettings;
  auto& screen = MStarScreen;
  CScreenButton* button = PanelButton(index);
  // Index 0 stands for no button and goes straight to the recompute; MwScreenLinesMoved uses it
  // after a line was moved.
  if (index != 0 && !button) return;
  if (index == 1) {
    ClickMeniscusExtrapolation(window, button);
    // The recompute waits for the drag, which supplies the new basis.
    if (screen.MeniscusDragPending) return;
  } else if (index == 2 || index == 3) {
    Press(window, button, true);
    if (index == 2)
      ClickSmoothing(window);
    else
      ClickBox(window);
    Recaption(button, index == 2 ? SmoothCaption() : BoxCaption(),
              index == 2 ? SmoothCaption() : BoxCaption());
    Press(window, button, false);
  } else if (index == 4) {
    ClickBottomExtrapolation(window, button);
  } else if (index == 5) {
    Press(window, button, !button->On);
    ModelParameters.RINoiseFitted = !ModelParameters.RINoiseFitted;
    if (st.CMSmoothing) {
      // With c(M) smoothing on, the changed RI setting calls for a new c(M) run instead of the
      // plain recompute. The flag is off for this run only.
      st.AskCMRange = false;
      RunCMForMStar(window);
      st.AskCMRange = true;
      return;
    }
  } else if (index == 6) {
    Press(window, button, !button->On);
    if (st.CMSmoothing) {
      FreeMStarSignalPlot();
      st.CMSmoothing = false;
      // Keeps StartMStarTransformation from asking at once whether to use c(M) smoothing again; it
      // sets the flag back to true itself.
      screen.OpenedSinceCM = false;
      // Rebuilds the panel and destroys the clicked button, so the pointer must not be used after
      // this call. MwAnalysisPerSet also takes this path when c(M) smoothing is refused.
      StartMStarTransformation(window);
    } else {
      RunCMForMStar(window);
    }
    return;
  } else if (index == 7) {
    Press(window, button, true);
    ShowHingePointInfo(window);
    Press(window, button, false);
  } else if (index == 8) {
    Press(window, button, !button->On);
    st.MwAppGradientForm = !st.MwAppGradientForm;
    RebuildMwAppPlot();
  } else if (index > 8 + 2 * n && index <= 8 + 3 * n) {
    // Slots 9 to 8 + 2n only show results and have no branch, so a click there just recomputes.
    // With three sets, slot 16 gives 16 - 8 - 6 = 2, the second set.
    ClickBaseline(window, index - 8 - 2 * n, button);
  } else if (index > 8 + 3 * n && index <= 8 + 4 * n) {
    ClickMeniscusValue(window, index - 8 - 3 * n, button);
  } else if (index == 4 * n + 9) {
    screen.ShowMwAppOfC = !screen.ShowMwAppOfC;
    Press(window, button, !screen.ShowMwAppOfC);
    RebuildMwAppPlot();
  }
  // Comes last because a refused c(M) smoothing restarts the screen from here and replaces the
  // buttons.
  MwAnalysisPerSet(window);
}

// Modes 1 and 4 match the slots of the two "extrap." buttons and act only while their drag is
// pending; mode 0 is a plain recompute.
void MwScreenDragBasis(TXLAWindow& window, int mode, int leftX, int rightX) {
  auto& screen = MStarScreen;
  if (mode == 1 && screen.MeniscusDragPending) {
    // Cleared before the recompute, so that UpdatePanelSetCaptions puts the meniscus values back
    // in place of the prompt.
    screen.MeniscusDragPending = false;
    MStarSettings.MeniscusBasis = BasisFromDrag(leftX, rightX);
    MStarSettings.MeniscusValueFixed = false;
    MwAnalysisPerSet(window);
    Press(window, PanelButton(1), false);
  } else if (mode == 4 && screen.BottomDragPending) {
    CScreenButton* button = PanelButton(4);
    // The recompute does not renew this caption, so the prompt is taken off here.
    Recaption(button, "extrap.", "extrap.");
    Press(window, button, false);
    screen.BottomDragPending = false;
    MStarSettings.BottomBasis = BasisFromDrag(leftX, rightX);
    MwAnalysisPerSet(window);
  } else if (mode == 0) {
    MwAnalysisPerSet(window);
  }
}
