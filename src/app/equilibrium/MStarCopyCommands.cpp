// "Copy Ln(c) Data", "Copy M* Data" and "Copy Mavg Data": the curves of one
// data set of the Mw/M* screen as tab-separated columns on the clipboard,
// one table after another, each followed by a box so that it can be pasted
// before the next replaces it.

#include <cmath>
#include <string>

#include "app/clipboard/ClipboardTables.h"
#include "app/equilibrium/MwScreen.h"
#include "app/models/ModelCommandSupport.h"
#include "app/support/OptionBoxes.h"
#include "app/support/TXLAWindow.h"
#include "data/ScanDataSet.h"
#include "state/ScreenModes.h"
#include "equilibrium/MStarTransform.h"

namespace {

// The chosen set, 0 when nothing is to be copied.
int ChooseSet(TXLAWindow& window, const char* caption) {
  // Sets are numbered from 1, which leaves 0 free to mean none; a cancelled question gives 0 too.
  // A single set is taken without asking.
  if (ScanDataSet.NFILES <= 0 || !ScreenModes.MStarScreenActive || MStarData.Count <= 0) return 0;
  if (MStarData.Count == 1) return 1;
  int i = 0;
  if (!EnterWholeBox(window, i, 1, 1, MStarData.Count, "which data set?", caption)) return 0;
  return i;
}

// A curve that has not been computed for the set is shorter than its point count, and the commands
// then leave before copying anything.
bool HasPoints(const OneBasedArray<float>& a, const MStarDataSet& s) {
  return s.SetPointCount > 0 && a.size() >= s.SetPointCount;
}

// Rows first..last of (x, y), clamped to the arrays, then the box.
void CopyTable(TXLAWindow& window, const OneBasedArray<float>& x, const OneBasedArray<float>& y,
               int first, int last, const std::string& what, const char* caption) {
  const int n = std::min(x.hi(), y.hi());
  first = std::max(first, 1);
  last = std::min(last, n);
  // The column list is one-based like the arrays, so entry 0 is only a filler and the single y
  // column sits at index 1.
  const float* columns[2] = {nullptr, y.data()};
  if (last >= first) CopyColumnsToClipboard(window.Handle(), x.data(), columns, first, last, 1);
  ShowNote(window, what + " is in clipboard - paste before continuing", caption);
}

}  // namespace

void CmCopyMStarData(TXLAWindow& window) {
  constexpr const char* caption = "COPY M* DATA";
  const int i = ChooseSet(window, caption);
  if (i == 0) return;
  const MStarDataSet& s = MStarData.Sets[i];
  const bool cm = MStarSettings.CMSmoothing;
  // All curves that need the check are tested before the first copy, so the user is not left with
  // half of the tables.
  if (!HasPoints(s.MStar, s) || (cm && !HasPoints(s.MStarCM, s))) return;
  CopyTable(window, s.Radius, s.MStar, s.FirstFit, s.LastFit - 1, "r vs M*(r)", caption);
  // With c(M) smoothing the second table is the fitted curve over its own range between meniscus
  // and bottom; otherwise it is the extrapolation, up to 100 rows, which CopyTable shortens if the
  // arrays hold fewer.
  if (cm)
    CopyTable(window, s.Radius, s.MStarCM, s.NearMeniscus + 1, s.NearBottom - 1,
              "r vs fit of M*(r) [c(M)-based]", caption);
  else
    CopyTable(window, s.BottomCurveX, s.BottomCurveY, 1, 100, "extrapolation of r vs M*(r)",
              caption);
}

void CmCopyLnCData(TXLAWindow& window) {
  constexpr const char* caption = "COPY LNC DATA";
  const int i = ChooseSet(window, caption);
  if (i == 0) return;
  const MStarDataSet& s = MStarData.Sets[i];
  const bool cm = MStarSettings.CMSmoothing;
  if (!HasPoints(s.LnC, s) || (cm && !HasPoints(s.LnCCM, s))) return;
  const int h = MStarSettings.SmoothHalfWindow;
  CopyTable(window, s.RSquared, s.LnC, s.FirstFit, s.LastFit - 1, "r^2 vs ln(c)", caption);
  // The c(M) fit takes the place of both the smoothed curve and the straight line, so these are
  // not copied in this case.
  if (cm) {
    CopyTable(window, s.RSquared, s.LnCCM, s.NearMeniscus, s.NearBottom - 1,
              "r^2 vs fit of ln(c) [c(M)-based]", caption);
    return;
  }
  // The smoothed curve loses h points at each end, where the window would reach beyond the fitted
  // range. With h = 5 and limits 10 and 200, rows 15 to 194 are copied, against 10 to 199 for the
  // line.
  CopyTable(window, s.RSquared, s.LnCSmoothed, s.FirstFit + h, s.LastFit - h - 1,
            "r^2 vs smoothed ln(c)", caption);
  CopyTable(window, s.RSquared, s.LnCLine, s.FirstFit, s.LastFit - 1, "r^2 vs linear fit of ln(c)",
            caption);
}

void CmCopyMavgData(TXLAWindow& window) {
  constexpr const char* caption = "COPY MW DATA";
  const int i = ChooseSet(window, caption);
  if (i == 0) return;
  const MStarDataSet& s = MStarData.Sets[i];
  const bool cm = MStarSettings.CMSmoothing;
  if (!HasPoints(s.LnC, s) || (cm && !HasPoints(s.MwAppCM, s))) return;
  const OneBasedArray<float>& y = ShownMwApp(s);
  const bool ofC = MStarScreen.ShowMwAppOfC;
  // Declared by value, so that subtracting the baseline below changes this column and not the
  // signal of the set.
  OneBasedArray<float> x = ofC ? s.Signal : s.Radius;
  if (ofC && AskYesNo(window, "for c vs Mapp(c), subtract baseline?", caption)) {
    const float b = SetBaseline(i);
    for (int k = 1; k <= s.SetPointCount; ++k) x[k] -= b;
  }
  // Both windows shorten the usable range, so their half widths add up: 5 and 10 with limits 10
  // and 200 leave rows 25 to 184.
  const int hw = MStarSettings.SmoothHalfWindow + MStarSettings.BoxHalfWindow;
  CopyTable(window, x, y, s.FirstFit + hw, s.LastFit - hw - 1,
            ofC ? "c vs Mapp(c)" : "r vs Mapp(r)", caption);
  // Uses the same x column as the first table, so a subtracted baseline applies to both and the
  // curves can be laid over each other.
  if (cm)
    CopyTable(window, x, s.MwAppCM, s.NearMeniscus + 1, s.NearBottom - 1,
              ofC ? "c vs fit of Mapp(c) [c(M)-based]" : "r vs fit of Mapp(r) [c(M)-based]",
              caption);
}
