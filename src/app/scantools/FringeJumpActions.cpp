/*
 * Two mouse tools that remove steps from scan signals by adding offsets on one side of a radius.
 * The first works on a single picked scan with up to three jump points and edits private copies of
 * its signal and residuals. The second compares the residuals on both sides of one radius in every
 * scan and shifts the right side by one unit where they differ by more than half a unit. Clicks
 * and keys only update a preview picture, except that stepping to another scan can apply the edit;
 * Finish writes to ScanDataSet.ScanSignal, renews residuals, plots and radial grid, and offers to
 * save.
 */
#include "app/scantools/FringeJumpActions.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "app/interaction/ScanPicking.h"
#include "app/scantools/MouseActions.h"
#include "app/scantools/ScanToolSupport.h"
#include "app/support/TXLAWindow.h"
#include "data/CommonRadialGrid.h"
#include "data/DataSetServices.h"
#include "data/LoadMessages.h"
#include "data/ScanDataSet.h"
#include "display/MainPlots.h"
#include "display/WindowCoordinates.h"
#include "state/DisplayState.h"
#include "state/MainPlotLayout.h"
#include "numerics/OneBasedArrays.h"
#include "plot/CAdHocPlot.h"

// Number of points shown and averaged around the picked one; 41 gives 20 on each side. Read again
// at each click, so a change takes effect with the next pick.
int FringeJumpWindowPoints = 41;
// Distance in cm from the picked radius at which the residuals on either side are read.
// CmRemoveFringeJumpsAtPosition offers it as the default and keeps the accepted entry.
float ScratchJumpDistance = 0.003f;

namespace {

constexpr platform::Color kRed = platform::Rgb(255, 0, 0);
constexpr platform::Color kBlue = platform::Rgb(0, 0, 255);
constexpr platform::Color kMagenta = platform::Rgb(255, 0, 255);
constexpr platform::Color kGrey = platform::Rgb(100, 100, 100);
constexpr int kJoinedLineStyle = -1;

// The arrays are one-based: v[0] is unused, and a vector of size 4 yields out[1] to out[3]. At
// least one element is allocated, even for empty input.
float* CopiedArray(const std::vector<float>& v) {
  const int n = static_cast<int>(v.size()) - 1;
  float* out = vector(1, std::max(1, n));
  for (int k = 1; k <= n; ++k) out[k] = v[k];
  return out;
}

std::unique_ptr<CAdHocPlot> NewFringeJumpPlot(const char* xTitle, const char* yTitle) {
  auto plot = std::make_unique<CAdHocPlot>();
  const auto& l = MainPlotLayout;
  plot->pPlot->Place(l.DataTop, l.PlotLeft, l.ResidualBottom, l.PlotRight);
  plot->pPlot->SetXTitle(xTitle);
  plot->pPlot->SetYTitle(yTitle);
  return plot;
}

// The shorter of the two arrays decides the number of points, not counting the unused slot 0.
// Without points no curve is added and -1 is returned.
int AddCurve(CAdHocPlot& plot, const std::vector<float>& x, const std::vector<float>& y,
             platform::Color colour, int style) {
  const int n = static_cast<int>(std::min(x.size(), y.size())) - 1;
  if (n < 1) return -1;
  const int c = plot.AddCurve(n, CopiedArray(x), CopiedArray(y));
  plot.pPlot->SetCurveColor(c, colour);
  plot.pPlot->SetCurveStyle(c, style);
  return c;
}

void RenderPlot(CAdHocPlot& plot) {
  RenderToolPlot(*plot.pPlot);
}

// ---- one scan ----------------------------------------------------------------

struct JumpPoint {
  double radius = 0.0;  // 0: unset
  // Above 0 the points at larger radii move, below 0 those at smaller radii; at 0 none do.
  double direction = 0.0;
  double magnitude = 0.0;
};

class FixPointScanFringeJump : public CMouseAction {
 public:
  // A windowSize_ above 0 means that working data of an earlier use are still held, so they are
  // dropped before the size is read again.
  void Begin() override {
    if (windowSize_ > 0) FreeWorkingData();
    windowSize_ = std::max(1, FringeJumpWindowPoints);
  }
  void Discard() override { FreeWorkingData(); }
  void Finish() override {
    // position_ is 0 until a scan is picked, so finishing without a pick changes nothing. The
    // jumps go into the stored signal before FreeWorkingData, which would reset both them and the
    // scan they belong to.
    if (position_ > 0) {
      ApplyJumps(ScanDataSet.ScanSignal[Scan()]);
      AfterSignalChange();
      SetupCommonRadialGrid();
      if (Owner() != nullptr) OfferToSaveScans(*Owner(), "save scan data?");
    }
    FreeWorkingData();
  }

  bool LButtonDown(platform::Point p) override {
    // Each click starts afresh: jump points set for the previous pick are dropped.
    Begin();
    const auto& d = ScanDataSet;
    const int x = PlotUnitsX(p.x), y = PlotUnitsY(p.y);
    // The tolerance goes through the same conversion as the click, so that both are in plot units
    // when compared.
    const int tx = PlotUnitsX(kPointPickTolerance), ty = PlotUnitsY(kPointPickTolerance);
    // hit is a place in ScanTimeOrder, not a scan number; 0 means no hit. The data plot is tried
    // first and the residual plot only if nothing was found there. The hit test leaves the index
    // of the point in ScanEditState, from where it is taken at once.
    int hit = 0, point = 0;
    if (display::MainPlots.DataPlot)
      for (int k = 1; k <= d.NFILES && hit == 0; ++k)
        if (HitTestDataPoint(d.ScanTimeOrder[k], x, y, tx, ty)) {
          hit = k;
          point = ScanEditState.PickedPointIndex;
        }
    if (hit == 0 && display::MainPlots.ResidualPlot)
      for (int k = 1; k <= d.NFILES && hit == 0; ++k)
        if (HitTestResidualPoint(d.ScanTimeOrder[k], x, y, tx, ty)) {
          hit = k;
          point = ScanEditState.PickedResidualPointIndex;
        }
    if (hit == 0) {
      FreeWorkingData();
      // FreeWorkingData has just set the size to 0, so it is set again for the next use.
      windowSize_ = std::max(1, FringeJumpWindowPoints);
      return false;
    }
    // The order is needed: CopyScan finds its scan through position_, Recompute works on the
    // copies, and Draw shows what Recompute has prepared.
    position_ = hit;
    pointIndex_ = point;
    CopyScan();
    Recompute();
    Draw();
    return true;
  }

  // Handled keys change one part of the edit and then share Recompute and Draw at the end. Other
  // keys return false and leave everything as it was.
  bool KeyDown(int key, int, int) override {
    if (position_ == 0) return false;
    namespace k = platform::key;
    switch (key) {
      case 'N':
      case 'P':
        StepScan(key == 'N' ? 1 : -1);
        break;
      case k::Left:
        // May step past either end of the scan here; Recompute brings the index back into range
        // before it is used.
        --pointIndex_;
        break;
      case k::Right:
        ++pointIndex_;
        break;
      case k::Up:
        // The magnitude moves in steps of 1, so three presses from 0 give an offset of 3.
        magnitude_ += 1.0;
        break;
      case k::Down:
        magnitude_ -= 1.0;
        break;
      case '1':
      case '2':
      case '3':
        ApplyJumps(signal_);
        ApplyJumps(residuals_);
        focus_ = key - '0';
        break;
      case 'L':
        // Moves the points at radii below the jump; 'R' moves those above it.
        direction_ = -1.0;
        break;
      case 'R':
        direction_ = 1.0;
        break;
      case k::Escape:
        Stop();
        OnStopped();
        Discard();
        // Returns without the shared redraw below: position_ is 0 after Discard, and Draw would
        // look up a scan for it.
        return true;
      default:
        return false;
    }
    Recompute();
    Draw();
    return true;
  }

  FringeJumpView View() const {
    return {position_, pointIndex_, radius_, direction_, magnitude_, focus_};
  }

 private:
  // Valid only while position_ is at least 1, as ScanTimeOrder is one-based.
  int Scan() const { return ScanDataSet.ScanTimeOrder[position_]; }
  // Gives -1 when no copy is held; Recompute tests for less than 1 and stops.
  int Points() const { return static_cast<int>(signal_.size()) - 1; }

  // Also the jump being edited: the next use of the tool starts from none.
  void FreeWorkingData() {
    signal_.clear();
    residuals_.clear();
    position_ = 0;
    windowSize_ = 0;
    // Resetting the radius is enough, since 0 marks a jump as unset. The first slot is filled
    // again by Recompute after the next pick, because focus_ goes back to 1.
    for (JumpPoint& j : jumps_) j.radius = 0.0;
    focus_ = 1;
    radius_ = direction_ = magnitude_ = 0.0;
  }

  void CopyScan() {
    const auto& d = ScanDataSet;
    const int i = Scan(), n = d.ScanPointCount[i];
    // One extra entry because slot 0 is unused. Where a scan has fewer residuals than points, the
    // rest are taken as 0, so the two copies have the same length.
    signal_.assign(n + 1, 0.0f);
    residuals_.assign(n + 1, 0.0f);
    for (int k = 1; k <= n; ++k) {
      signal_[k] = d.ScanSignal[i][k];
      residuals_[k] = k <= d.ScanResiduals[i].size() ? d.ScanResiduals[i][k] : 0.0f;
    }
  }

  // Adds every set jump point's magnitude to the points on its moved side.
  template <class Row>
  void ApplyJumps(Row& row) const {
    const auto& radii = ScanDataSet.ScanRadius[Scan()];
    const int n = std::min(ScanDataSet.ScanPointCount[Scan()], static_cast<int>(RowSize(row)));
    for (int j = 0; j < 3; ++j) {
      const JumpPoint& jp = jumps_[j];
      // The first slot needs no test: a pick starts with focus_ at 1, and Recompute fills that
      // slot whenever the scan has points.
      if (j > 0 && !(jp.radius > 0.0)) continue;
      // Offsets add up. With jumps of 1 at 6.5 and at 6.8, both to the right, a point at 6.6 rises
      // by 1 and one at 7.0 by 2. The comparisons are strict, so the point at the jump radius
      // itself stays.
      for (int k = 1; k <= n; ++k) {
        const double r = radii[k];
        if ((jp.direction > 0.0 && r > jp.radius) || (jp.direction < 0.0 && r < jp.radius))
          row[k] += static_cast<float>(jp.magnitude);
      }
    }
  }
  // A std::vector counts its unused slot 0, which is taken off here; the size of a OneBasedArray
  // is used as the number of elements directly.
  static std::size_t RowSize(const std::vector<float>& v) { return v.empty() ? 0 : v.size() - 1; }
  static std::size_t RowSize(const OneBasedArray<float>& v) {
    return static_cast<std::size_t>(std::max(0, v.size()));
  }

  void AfterSignalChange() {
    ScanDataSet.DataChanged = true;
    // Residuals are updated before the data plot is drawn again. RenderDataPlot may be unset and
    // is tested before the call.
    UpdateResiduals(false);
    if (RenderDataPlot) RenderDataPlot(false);
  }

  void StepScan(int step) {
    if (Owner() == nullptr) return;
    const int i = Scan();
    if (Ask(*Owner(), FormatText("apply changes to %s?", ScanDataSet.ScanFilePaths[i].c_str()),
            "")) {
      // Has to happen before position_ moves, because ApplyJumps takes the radii of the current
      // scan.
      ApplyJumps(ScanDataSet.ScanSignal[i]);
      AfterSignalChange();
    }
    // At the first or last scan position_ stays where it is. The copy is taken after a possible
    // change, so it shows the signal and residuals as they now stand.
    const int next = position_ + step;
    if (next >= 1 && next <= ScanDataSet.NFILES) position_ = next;
    CopyScan();
  }

  // Turns the current edit into the arrays that Draw shows. It runs after every pick and every
  // handled key except Escape.
  void Recompute() {
    const int n = Points();
    if (n < 1) return;
    const auto& radii = ScanDataSet.ScanRadius[Scan()];
    pointIndex_ = std::clamp(pointIndex_, 1, n);
    radius_ = radii[pointIndex_];
    // The slot in focus always follows the values being edited; the other two keep what they held
    // when the focus left them.
    jumps_[focus_ - 1] = {radius_, direction_, magnitude_};
    // The window stays inside the scan, also near its end or for a scan
    // shorter than the window.
    const int w = std::min(windowSize_, n);
    // Centres the window on the point, then pushes it inside the scan. With 500 points and a width
    // of 41, point 100 gives 80 to 120, point 5 gives 1 to 41, and point 495 would start at 475
    // but is moved back to 460 to 500.
    int start = std::max(1, pointIndex_ - (w - 1) / 2);
    start = std::min(start, n - w + 1);
    // The mean over the window is taken off signal and residuals separately, so both curves lie
    // around 0 and can share one axis.
    double meanSignal = 0.0, meanResidual = 0.0;
    for (int k = start; k < start + w; ++k) {
      meanSignal += signal_[k];
      meanResidual += residuals_[k];
    }
    meanSignal /= w;
    meanResidual /= w;
    for (auto* v : {&wRadius_, &wResidual_, &wSignal_, &wResidualFixed_, &wSignalFixed_})
      v->assign(w + 1, 0.0f);
    for (int j = 1; j <= w; ++j) {
      const int k = start + j - 1;
      const double r = radii[k];
      wRadius_[j] = static_cast<float>(r);
      wResidual_[j] = static_cast<float>(residuals_[k] - meanResidual);
      wSignal_[j] = static_cast<float>(signal_[k] - meanSignal);
      // The same strict rule as in ApplyJumps, so the preview moves the points that the edit will
      // move. Only the jump in focus is added here.
      const bool moved = (direction_ > 0.0 && r > radius_) || (direction_ < 0.0 && r < radius_);
      const float add = moved ? static_cast<float>(magnitude_) : 0.0f;
      wResidualFixed_[j] = wResidual_[j] + add;
      wSignalFixed_[j] = wSignal_[j] + add;
    }
  }

  void Draw() {
    if (Owner() == nullptr) return;
    auto plot = NewFringeJumpPlot("radius (cm)", "fringes");
    AddCurve(*plot, wRadius_, wResidual_, platform::kBlack, 6);
    AddCurve(*plot, wRadius_, wSignal_, kGrey, kJoinedLineStyle);
    AddCurve(*plot, wRadius_, wResidualFixed_, kRed, 15);
    AddCurve(*plot, wRadius_, wSignalFixed_, kMagenta, kJoinedLineStyle);
    const platform::Color colours[3] = {kRed, kBlue, kMagenta};
    const int w = static_cast<int>(wRadius_.size()) - 1;
    for (int j = 0; j < 3 && w >= 1; ++j) {
      const JumpPoint& jp = jumps_[j];
      // A jump that is unset or lies outside the window gets no marker.
      if (!(jp.radius > 0.0) || jp.radius < wRadius_[1] || jp.radius > wRadius_[w]) continue;
      // Two points at the same radius, from the magnitude down to 0, make a vertical marker; the
      // leading 0 fills the unused slot.
      const std::vector<float> x = {0.0f, static_cast<float>(jp.radius),
                                    static_cast<float>(jp.radius)};
      const std::vector<float> y = {0.0f, static_cast<float>(jp.magnitude), 0.0f};
      AddCurve(*plot, x, y, colours[j], 12);
    }
    RenderPlot(*plot);
    // Ownership of the plot goes to ShowPicture, so plot must not be used after this line.
    ShowPicture(std::move(plot));
    const auto& d = ScanDataSet;
    WriteLine(10, 20,
              FormatText("scan %s, r = %f cm     ", d.ScanFilePaths[Scan()].c_str(), radius_));
    WriteLine(10, 45,
              "current residuals(circles) and data (lines) are black/gray, corrected red/magenta");
    WriteLine(10, 70,
              "press L (fix to left) R (fix to right), up/down to increase/decrease, left/right to "
              "move");
    WriteLine(10, 95,
              FormatText("press '1', '2', '3' key to add/modify jump point (current focus "
                         "#%d)",
                         focus_));
    WriteLine(10, 120, "press 'N' or 'P' for next or previous scan");
  }

  double radius_ = 0.0, direction_ = 0.0, magnitude_ = 0.0;
  // pointIndex_ counts points of the scan from 1, position_ is the place in ScanTimeOrder with 0
  // for no pick, and focus_ runs from 1 to 3.
  int pointIndex_ = 0, position_ = 0, focus_ = 1, windowSize_ = 0;
  std::array<JumpPoint, 3> jumps_{};
  std::vector<float> signal_, residuals_;
  std::vector<float> wRadius_, wResidual_, wSignal_, wResidualFixed_, wSignalFixed_;
};

// ---- all scans at one radius ----------------------------------------------------

class FixScratchJump : public CMouseAction {
 public:
  // Sizes the arrays for one entry per scan, counted from 1. An index of 0 in right_ or left_
  // means that no point is known on that side. right_ is never empty afterwards, which is what
  // Ready tests.
  void Begin() override {
    const int n = ScanDataSet.NFILES;
    right_.assign(n + 1, 0);
    left_.assign(n + 1, 0);
    for (auto* v : {&rightResidual_, &leftResidual_, &rightFixed_, &leftFixed_, &number_})
      v->assign(n + 1, 0.0f);
    picked_ = false;
  }
  // Clearing right_ is what makes Ready false; the arrays of values are reset by the next Begin.
  void Discard() override {
    right_.clear();
    left_.clear();
    picked_ = false;
  }
  void Finish() override {
    if (Ready()) {
      Draw();
      auto& d = ScanDataSet;
      for (int i = 1; i <= Count(); ++i) {
        // Without a point on the right side there is nowhere to start the shift; this also skips
        // every scan when nothing was picked.
        if (right_[i] < 1) continue;
        // Must make the same decision as ReadResiduals, or the data would end up different from
        // the preview. The change is -1, 0 or 1, so one run shifts a scan by at most one unit.
        const float change = leftResidual_[i] + 0.5f < rightResidual_[i]   ? -1.0f
                             : leftResidual_[i] - 0.5f > rightResidual_[i] ? 1.0f
                                                                           : 0.0f;
        if (change == 0.0f) continue;
        // The left side is the reference and stays; the shift runs from the right point to the end
        // of the scan.
        for (int k = right_[i]; k <= d.ScanPointCount[i]; ++k) d.ScanSignal[i][k] += change;
      }
      d.DataChanged = true;
      UpdateResiduals(false);
      if (RenderDataPlot) RenderDataPlot(false);
      SetupCommonRadialGrid();
      if (Owner() != nullptr) OfferToSaveScans(*Owner(), "save scan data?");
    }
    Discard();
  }

  bool LButtonDown(platform::Point p) override {
    // Clears the indices of the previous pick first, so a click that Pick declines leaves no old
    // points behind.
    Begin();
    Pick(p);
    Draw();
    WriteLine(10, 70, FormatText("dr = %f      ", DrOfFirstScan()));
    return true;
  }

  bool KeyDown(int key, int, int) override {
    if (!Ready()) return false;
    namespace k = platform::key;
    if (key == k::Escape) {
      Stop();
      OnStopped();
      Discard();
      return true;
    }
    if (key != k::Left && key != k::Right) return false;
    if (!picked_) return true;  // nothing picked yet: the arrows have nothing to move
    const int step = key == k::Left ? -1 : 1;
    const auto& d = ScanDataSet;
    for (int i = 1; i <= Count(); ++i) {
      const int n = d.ScanPointCount[i];
      // Both points move by one index in each scan, so their spacing is kept until one of them
      // reaches an end of the scan. A side without a point stays at 0.
      if (right_[i] >= 1) right_[i] = std::clamp(right_[i] + step, 1, n);
      if (left_[i] >= 1) left_[i] = std::clamp(left_[i] + step, 1, n);
      ReadResiduals(i);
    }
    Draw();
    WriteLine(10, 70, FormatText("dr = %f      ", DrOfFirstScan()));
    return true;
  }

 private:
  bool Ready() const { return !right_.empty(); }
  int Count() const { return static_cast<int>(right_.size()) - 1; }

  // Distance in cm from the picked radius to the right-hand point of scan 1. Right after a pick it
  // is a little more than ScratchJumpDistance, and it changes with the arrow keys. It is 0 when
  // there is nothing to measure.
  double DrOfFirstScan() const {
    if (!picked_ || Count() < 1 || right_[1] < 1) return 0.0;
    return ScanDataSet.ScanRadius[1][right_[1]] - position_;
  }

  void ReadResiduals(int i) {
    const auto& res = ScanDataSet.ScanResiduals[i];
    // An index beyond the residuals leaves the previous value in place instead of reading outside
    // the array.
    if (right_[i] >= 1 && right_[i] <= res.size()) rightResidual_[i] = res[right_[i]];
    if (left_[i] >= 1 && left_[i] <= res.size()) leftResidual_[i] = res[left_[i]];
    leftFixed_[i] = leftResidual_[i];
    // With 0.05 on the left and 0.98 on the right, 0.55 < 0.98 holds and the right side is shown
    // as -0.02. Differences of up to half a unit are left as they are.
    rightFixed_[i] = leftResidual_[i] + 0.5f < rightResidual_[i]   ? rightResidual_[i] - 1.0f
                     : leftResidual_[i] - 0.5f > rightResidual_[i] ? rightResidual_[i] + 1.0f
                                                                   : rightResidual_[i];
  }

  // Accepts a click only inside the height of the residual plot and between the fit limits.
  // Otherwise it returns with picked_ still false from Begin, and the arrow keys then move
  // nothing.
  void Pick(platform::Point p) {
    const CWINPlot* plot = display::MainPlots.ResidualPlot.get();
    if (plot == nullptr) return;
    const int y = PlotUnitsY(p.y);
    const auto& l = MainPlotLayout;
    if (!(y > l.ResidualTop && y < l.ResidualBottom)) return;
    const float r = display::WindowXToValue(*plot, p.x);
    const auto& d = ScanDataSet;
    if (!(d.FitLeftLim <= r && r <= d.FitRightLim)) return;
    position_ = r;
    picked_ = true;
    const double dist = ScratchJumpDistance;
    for (int i = 1; i <= Count(); ++i) {
      const int n = d.ScanPointCount[i];
      number_[i] = static_cast<float>(i);
      // Both searches rely on radii that increase with the index. For a pick at 6.5 and a distance
      // of 0.003, this one finds the first point beyond 6.503 and the next, running down from the
      // end, the last one below 6.497. If there is none, the index stays 0.
      for (int k = 1; k <= n; ++k)
        if (d.ScanRadius[i][k] > r + dist) {
          right_[i] = k;
          break;
        }
      for (int k = n; k >= 1; --k)
        if (d.ScanRadius[i][k] < r - dist) {
          left_[i] = k;
          break;
        }
      ReadResiduals(i);
    }
  }

  void Draw() {
    if (Owner() == nullptr || Count() < 1) return;
    auto plot = NewFringeJumpPlot("scan #", "residuals");
    std::vector<float> x(number_);
    // number_ is filled only by a successful pick, so the scan numbers are written here to give
    // the curves their x values in any case.
    for (int i = 1; i <= Count(); ++i) x[i] = static_cast<float>(i);
    AddCurve(*plot, x, rightResidual_, platform::kBlack, 6);
    AddCurve(*plot, x, rightFixed_, kRed, 15);
    AddCurve(*plot, x, leftResidual_, platform::kBlack, 5);
    AddCurve(*plot, x, leftFixed_, kRed, 5);
    RenderPlot(*plot);
    ShowPicture(std::move(plot));
  }

  // Here the picked radius in cm, unlike the member of the same name in FixPointScanFringeJump,
  // which is a place in ScanTimeOrder.
  double position_ = 0.0;
  bool picked_ = false;
  std::vector<int> right_, left_;
  std::vector<float> rightResidual_, leftResidual_, rightFixed_, leftFixed_, number_;
};

FixPointScanFringeJump* SingleScanAction() {
  // The cast yields null when the registered action is absent or of another type, so the result
  // has to be tested.
  return dynamic_cast<FixPointScanFringeJump*>(
      MouseActionAt(MouseActionId::FixPointScanFringeJump));
}

}  // namespace

// The class is local to this unit, so other code obtains the tool through this function and sees
// only the CMouseAction interface.
std::unique_ptr<CMouseAction> MakeFixScratchJumpAction() {
  return std::make_unique<FixScratchJump>();
}

std::unique_ptr<CMouseAction> MakeFixPointScanFringeJumpAction() {
  return std::make_unique<FixPointScanFringeJump>();
}

FringeJumpView CurrentFringeJumpView() {
  const FixPointScanFringeJump* a = SingleScanAction();
  // Without the action a default view is returned, so callers need no test of their own.
  return a != nullptr ? a->View() : FringeJumpView{};
}

void CmRemoveFringeJumpsInScan(TXLAWindow& window) {
  if (Ask(window, "after fit, click on single scan where jump occurs in residuals plot",
          "Fix Scratch Jump"))
    StartFixPointScanFringeJump();
}

void CmRemoveFringeJumpsAtPosition(TXLAWindow& window) {
  if (!Ask(window,
           "after fit, click on radial value where jump occurs in residuals plot, then use arrow "
           "keys to refine",
           "Fix Scratch Jump"))
    return;
  // Asked into a local, so a dismissed prompt keeps the earlier distance and the tool is not
  // started. The new distance must be stored before the start, since Pick reads it at each click.
  float distance = ScratchJumpDistance;
  if (!AskNumber(window, distance, "check residuals at distance (cm)", "FIX SCRATCH JUMP")) return;
  ScratchJumpDistance = distance;
  StartFixScratchJump();
}
