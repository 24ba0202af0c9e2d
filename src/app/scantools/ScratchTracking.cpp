/*
 * Measures how far a sharp feature of the signal moves radially from scan to scan. A click picks a
 * window of common-grid points, a downhill simplex varies one shift per scan, and each evaluation
 * resamples the scans and fits one shared profile plus a level and a slope for each scan. An
 * accepted fit is copied into the mouse action's store, which is written to a text file and
 * plotted when the tool finishes. Arrays run from 1 with element 0 unused, and a fit must be
 * evaluated at its final shifts before its results are read.
 */
#include "app/scantools/ScratchTracking.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "app/interaction/PlotInput.h"
#include "app/scantools/MouseActions.h"
#include "app/scantools/ScanToolSupport.h"
#include "app/viewcmds/FileNameDialogs.h"
#include "app/support/TXLAWindow.h"
#include "data/CommonRadialGrid.h"
#include "data/LoadMessages.h"
#include "data/ScanDataSet.h"
#include "display/CursorLineDrawing.h"
#include "display/DirectRedraws.h"
#include "display/MainPlots.h"
#include "display/ScanColours.h"
#include "display/WindowCoordinates.h"
#include "state/MainPlotLayout.h"
#include "models/NelderMead.h"
#include "numerics/OneBasedArrays.h"
#include "numerics/RandomNumbers.h"
#include "numerics/Resampling.h"
#include "plot/CAdHocPlot.h"
#include "plot/PlotSettings.h"
#include "ui/Boxes.h"
#include "platform/ReplacingFile.h"

// CmTrackTINoiseFeature writes entries straight into these settings, so its boxes start from the
// last values used.
float ScratchWindowWidth = 0.01f;
float ScratchShiftRandomization = 0.002f;
float ScratchRmsdPrecision = 0.001f;

namespace {

// Clicks beyond this many stored scratches are not fitted.
constexpr int kCapacity = 100;
constexpr double kShiftBound = 0.1;  // cm
// Used twice: as the simplex's stopping tolerance and as the gain below which a restart counts as
// a stall. Both are on the scale of Q, which carries a factor of 1000.
constexpr float kTolerance = 0.001f;

// The fit of one window: trial shifts of every scan (scan 1 the reference)
// and what an evaluation derives from them.
struct ScratchFit {
  // n counts the points of the window, N the loaded scans.
  int n = 0, N = 0;
  std::vector<double> w, u;  // window radii, centred radii [1..n]
  double meanRadius = 0.0, sumU2 = 0.0;
  std::vector<double> shifts;                // [1..N]
  std::vector<std::vector<double>> x, y, z;  // [i][1..n]
  std::vector<double> slopes;                // b_i
  double Q = 0.0;
  TrackedScratch out;

  // Samples each scan at the window radii plus its shift, so a feature at 6.500 in the reference
  // meets one at 6.503 in a scan shifted by 0.003. The model is the mean profile p plus a level
  // and a straight line for each scan. With the shifts given, these follow directly from row and
  // column means and one regression, so the simplex only has to search the shifts.
  double Evaluate() {
    const auto& g = CommonRadialGrid;
    const int G = g.CommonGridSize;
    std::vector<double> m(N + 1, 0.0), p(n + 1, 0.0);
    for (int i = 1; i <= N; ++i) {
      for (int j = 1; j <= n; ++j) x[i][j] = w[j] + shifts[i];
      ResampleCurveToDouble(n, x[i].data(), y[i].data(), G, g.CommonGrid, g.ResampledSignals[i]);
      for (int j = 1; j <= n; ++j) m[i] += y[i][j] / n;
    }
    double grand = 0.0;
    for (int j = 1; j <= n; ++j) {
      for (int i = 1; i <= N; ++i) p[j] += y[i][j] / N;
    }
    for (int i = 1; i <= N; ++i) grand += m[i] / N;
    double sum = 0.0;
    for (int i = 1; i <= N; ++i) {
      double rb = 0.0;
      std::vector<double> r(n + 1);
      for (int j = 1; j <= n; ++j) {
        // Taking off both the profile and the scan's mean leaves what a slope has to explain. The
        // u sum to zero, so the regression needs no constant term.
        r[j] = y[i][j] - p[j] - m[i] + grand;
        rb += r[j] * u[j];
      }
      // A window of one point has no radial spread, so its slope is set to 0 instead of dividing
      // by zero.
      slopes[i] = sumU2 > 0.0 ? rb / sumU2 : 0.0;
      const double a = m[i] - slopes[i] * meanRadius;
      for (int j = 1; j <= n; ++j) {
        const double e = r[j] - slopes[i] * u[j];
        sum += e * e;
        // The model curve at the unshifted window radii; y minus z equals the residual e above.
        z[i][j] = (p[j] - grand) + a + slopes[i] * w[j];
      }
    }
    // Sum of squares over the root of the point count, times 1000. Locate takes the factor of 1000
    // out again for its display.
    Q = sum / std::sqrt(static_cast<double>(n) * N) * 1000.0;
    float profileSlope = 0.0f;
    for (int j = 1; j <= n; ++j)
      profileSlope += static_cast<float>(u[j] * (p[j] - grand) / std::max(1e-300, sumU2));
    const auto& d = ScanDataSet;
    // The fit counts scans in load order with scan 1 fixed, the results in time order relative to
    // the earliest scan. If scan 2 is the earliest and has shift 0.003, it is reported as 0 and
    // scan 1 as -0.003. Adding the slope of the mean profile turns each relative slope into the
    // slope of the scan's own signal.
    out.Slopes.assign(N + 1, 0.0);
    out.Shifts.assign(N + 1, 0.0);
    const int first = d.ScanTimeOrder[1];
    for (int k = 1; k <= N; ++k) {
      const int i = d.ScanTimeOrder[k];
      out.Slopes[k] = slopes[i] + profileSlope;
      out.Shifts[k] = shifts[i] - shifts[first];
    }
    return Q;
  }
};

// Shifts of scans 2..N by downhill simplex with random restarts; every
// trial shift stays within the bound. The search is no fit of the model:
// what its evaluations and its simplex note (a point without a value, a
// run that used up its evaluations) is its own, and the last fit's note
// stays as that fit left it.
void OptimizeScratchShift(ScratchFit& fit) {
  const SearchOutsideAFit own;
  const FitSpreads spreads;
  const int D = fit.N - 1;
  // Evaluated at zero shifts first, so that a single scan also leaves with valid results.
  fit.Evaluate();
  if (D < 1) return;  // one scan: nothing to shift against
  const FitObjective objective = [&fit, D](float* v) -> float {
    for (int k = 1; k <= D; ++k) {
      // The clamped value is written back into the simplex point, so a vertex holds the shift that
      // was really evaluated. Element k of the point belongs to scan k + 1.
      v[k] = static_cast<float>(std::clamp(static_cast<double>(v[k]), -kShiftBound, kShiftBound));
      fit.shifts[k + 1] = v[k];
    }
    return static_cast<float>(fit.Evaluate());
  };
  std::vector<double> best(fit.shifts);
  double reference = fit.Evaluate();
  OneBasedMatrix<float> p(1, D + 1, 1, D);
  std::vector<float> y(D + 2);
  int stalls = 0;
  // Each round starts a new simplex with vertex 1 at the best shifts so far and the others
  // displaced at random. The search ends after two stalls in all, not necessarily in a row, or
  // after 101 rounds.
  for (int restart = 0; restart <= 100 && stalls < 2; ++restart) {
    for (int v = 1; v <= D + 1; ++v)
      for (int k = 1; k <= D; ++k)
        p[v][k] = static_cast<float>(best[k + 1]) +
                  (v > 1 ? FitSpreads::Draw(ScratchShiftRandomization) : 0.0f);
    for (int v = 1; v <= D + 1; ++v) y[v] = objective(p[v]);
    int evaluations = 0;
    NelderMead(p.get(), y.data(), D, kTolerance, objective, evaluations, [](float*, float) {});
    int lowest = 1;
    for (int v = 2; v <= D + 1; ++v)
      if (y[v] < y[lowest]) lowest = v;
    // A worse round is dropped and does not count as a stall. Going from 0.5000 to 0.4995 gains
    // less than 0.001, so it counts as one, yet the better shifts are still taken.
    if (restart > 0 && y[lowest] > reference) continue;
    if (restart > 0 && std::fabs(y[lowest] - reference) < kTolerance) ++stalls;
    for (int k = 1; k <= D; ++k) best[k + 1] = p[lowest][k];
    fit.shifts = best;
    reference = fit.Evaluate();
  }
  // The last evaluation may belong to a rejected trial, so the best shifts are evaluated once more
  // to make Q, the curves and the results agree.
  fit.shifts = best;
  fit.Evaluate();
}

// start is the index before the first point: start 44 with n 11 takes grid points 45 to 55. The
// caller keeps start + n within the grid, as WindowStart does for n up to the grid size.
ScratchFit MakeFit(int start, int n) {
  const auto& g = CommonRadialGrid;
  ScratchFit fit;
  fit.n = n;
  fit.N = ScanDataSet.NFILES;
  fit.w.assign(n + 1, 0.0);
  fit.u.assign(n + 1, 0.0);
  for (int j = 1; j <= n; ++j) fit.w[j] = g.CommonGrid[start + j];
  for (int j = 1; j <= n; ++j) fit.meanRadius += fit.w[j] / n;
  for (int j = 1; j <= n; ++j) {
    fit.u[j] = fit.w[j] - fit.meanRadius;
    fit.sumU2 += fit.u[j] * fit.u[j];
  }
  fit.shifts.assign(fit.N + 1, 0.0);
  fit.slopes.assign(fit.N + 1, 0.0);
  for (auto* a : {&fit.x, &fit.y, &fit.z}) a->assign(fit.N + 1, std::vector<double>(n + 1, 0.0));
  return fit;
}

// Window start for a window of n points centred at grid index c, kept
// inside the grid.
int WindowStart(int c, int n) {
  const int G = CommonRadialGrid.CommonGridSize;
  // Centre 50 with 11 points gives start 44. Near an end the window slides inwards and is no
  // longer centred: centre 3 gives -3, raised to 0, so points 1 to 11. The inner max keeps the
  // bounds of the clamp in order when n exceeds the grid.
  return std::clamp(c - (n - 1) / 2 - 1, 0, std::max(0, G - n));
}

// Grows in steps of two so that the window has a middle point. With a spacing of 0.001 cm and a
// width of 0.01 cm it stops at 11 points; 101 is the most. The width is measured from the first
// grid point and the count is used at every radius. On a very short grid the final min can make
// the count even.
int WindowPointCount() {
  const auto& g = CommonRadialGrid;
  int n = 1;
  while (n < 101 && n + 1 <= g.CommonGridSize &&
         g.CommonGrid[n + 1] - g.CommonGrid[1] < ScratchWindowWidth)
    n += 2;
  return std::min(n, std::max(1, g.CommonGridSize));
}

class TrackScratch : public CMouseAction {
 public:
  void Begin() override {
    store_.clear();
    located_ = false;
    prepared_ = false;
  }
  void Discard() override {
    store_.clear();
    prepared_ = located_ = false;
  }
  // A cancelled file dialog or a failed write does not prevent the plot, and the store is emptied
  // after both.
  void Finish() override {
    if (!store_.empty() && Owner() != nullptr) {
      SaveScratchFile(*Owner());
      PlotScratchShifts();
    }
    store_.clear();
  }

  bool LButtonDown(platform::Point pt) override {
    // Set even when the click cannot be fitted, so the user still answers it; located_ tells
    // whether there is a fit to store.
    prepared_ = true;
    located_ = false;
    Locate(pt);
    WriteLine(10, 70,
              FormatText("press 'y' or 'n' to store scratch as #%d        ",
                         static_cast<int>(store_.size()) + 1));
    return true;
  }

  bool KeyDown(int key, int, int) override {
    // Keys are taken only between a click and its answer.
    if (!prepared_) return false;
    namespace k = platform::key;
    switch (key) {
      case 'Y':
      case 'N':
        WriteLine(10, 70, "use left mouse button to locate next scratch      ");
        // Copies the result, since the next click replaces fit_. After a click that gave no fit,
        // 'y' stores nothing.
        if (key == 'Y' && located_) store_.push_back(fit_.out);
        prepared_ = located_ = false;
        return true;
      case k::Return:
        // Return drops a scratch that was not yet answered; only those accepted with 'y' reach the
        // file and the plot.
        prepared_ = located_ = false;
        Stop();
        OnStopped();
        Finish();
        return true;
      case k::Escape:
        Stop();
        OnStopped();
        Discard();
        return true;
      default:
        return false;
    }
  }

 private:
  void Locate(platform::Point pt) {
    const auto& g = CommonRadialGrid;
    const auto& d = ScanDataSet;
    const CWINPlot* plot = display::MainPlots.DataPlot.get();
    if (plot == nullptr || g.CommonGridSize < 2 || !IsOverDataPlot(pt.x, pt.y) ||
        static_cast<int>(store_.size()) >= kCapacity)
      return;
    const double r = display::WindowXToValue(*plot, pt.x);
    // Written as a negated range test so that a radius that is not a number is refused too.
    if (!(d.FitLeftLim <= r && r <= d.FitRightLim)) return;
    const int n = WindowPointCount();
    // Finds the last grid point at or below the click: between 6.01 and 6.02 a click at 6.015
    // takes 6.01. Starting at 2 or later keeps i - 1 a valid index, and c stays 0 when no point of
    // the fit range lies beyond the click.
    int c = 0;
    for (int i = std::max(2, g.GridFirstFitIndex); i <= g.GridLastFitIndex; ++i)
      if (g.CommonGrid[i] > r) {
        c = i - 1;
        break;
      }
    if (c == 0) return;
    fit_ = MakeFit(WindowStart(c, n), n);
    // Set after MakeFit, which returns a fresh record; the evaluations fill slopes and shifts but
    // leave the radius alone.
    fit_.out.Radius = g.CommonGrid[c];
    OptimizeScratchShift(fit_);
    located_ = true;
    if (Owner() == nullptr) return;
    WriteLine(10, 50, FormatText("rmsd = %f             ", fit_.Q * 0.001));
    platform::WindowHost* host = Owner()->Host();
    if (host == nullptr) return;
    for (const TrackedScratch& s : store_)
      display::DrawDashedCursorLine(
          host, display::ValueToWindowX(*plot, static_cast<float>(s.Radius)), platform::kBlack, 10);
    display::DrawDashedCursorLine(host, display::ValueToWindowX(*plot, static_cast<float>(r)),
                                  platform::kBlack, 10);
    // Drawn over the shifted radii x, so each red curve lies on its own scan rather than on the
    // common profile.
    for (int i = 1; i <= fit_.N; ++i)
      display::ReplayInPlotSpace(
          host->ClientCanvas(), host->ClientSize(),
          plot->RenderOverlayDoubleArrays(fit_.x[i].data(), fit_.z[i].data(), fit_.n,
                                          platform::Rgb(255, 0, 0), -1, 1));
    host->UpdateNow();
  }

  void SaveScratchFile(TXLAWindow& window) {
    std::string path = "scratch";
    if (!ChooseFileName(window, true, path, 999, "save scratch data in file", "scratch",
                        {{"*.scratch", {"*.scratch"}}}))
      return;
    std::string why;
    if (!platform::WriteFileReplacing(path, ScratchFileText(store_, ScanDataSet.NFILES), false,
                                      &why))
      ErrorBox("\n\aAttention: could not write " + path + " (" + why + ")");
  }

  void PlotScratchShifts() {
    if (store_.empty()) return;
    auto plot = std::make_unique<CAdHocPlot>();
    const auto& l = MainPlotLayout;
    CWINPlot& p = *plot->pPlot;
    p.Place(l.DataTop, l.PlotLeft, l.ResidualBottom, l.PlotRight);
    p.SetXTitle("slopes (signal/cm)");
    p.SetYTitle("shifts (cm)");
    p.nSymbolSize = std::max(0, p.nSymbolSize - 1);
    // Error-bar caps are sized from the symbols, as on every tool screen
    // that changes a plot's symbol size.
    PlotSettings.ErrorBarCapWidth = static_cast<int>(std::floor(1.5 * p.nSymbolSize));
    const int count = static_cast<int>(store_.size()), N = ScanDataSet.NFILES;
    // t counts scratches from 1 while store_ starts at 0; k is the position in time order. Two
    // scratches and three scans give seven curves: two, then three by scan, then the first two
    // again on top in another style.
    const auto scratchCurve = [&](int t, int style) {
      float* x = vector(1, N);
      float* y = vector(1, N);
      for (int k = 1; k <= N; ++k) {
        x[k] = static_cast<float>(store_[t - 1].Slopes[k]);
        y[k] = static_cast<float>(store_[t - 1].Shifts[k]);
      }
      const int c = plot->AddCurve(N, x, y);
      p.SetCurveColor(c, display::RampColour(t, count));
      p.SetCurveStyle(c, style);
    };
    for (int t = 1; t <= count; ++t) scratchCurve(t, 6);
    // Every scan's points over the scratches, in the scan's colour, so that
    // a scan that moves all its scratches alike stands out.
    for (int k = 1; k <= N; ++k) {
      float* x = vector(1, count);
      float* y = vector(1, count);
      for (int t = 1; t <= count; ++t) {
        x[t] = static_cast<float>(store_[t - 1].Slopes[k]);
        y[t] = static_cast<float>(store_[t - 1].Shifts[k]);
      }
      const int c = plot->AddCurve(count, x, y);
      p.SetCurveColor(c, display::ScanColour(k));
      p.SetCurveStyle(c, 23);
    }
    for (int t = 1; t <= count; ++t) scratchCurve(t, -1);
    // p refers into the object that plot owns, so it is rendered before ownership passes to
    // ShowPicture.
    RenderToolPlot(p);
    ShowPicture(std::move(plot));
  }

  // The fit of the latest click; its out member is what 'y' copies into the store.
  ScratchFit fit_;
  bool prepared_ = false, located_ = false;
  std::vector<TrackedScratch> store_;
};

}  // namespace

std::unique_ptr<CMouseAction> MakeTrackScratchAction() {
  return std::make_unique<TrackScratch>();
}

// The first line holds both counts and the radii, then each scan has a line with a slope and a
// shift per scratch. Two scratches and three scans give three lines of four numbers.
std::string ScratchFileText(const std::vector<TrackedScratch>& scratches, int scanCount) {
  std::string text = FormatText("%d %d", static_cast<int>(scratches.size()), scanCount);
  for (const TrackedScratch& s : scratches) text += FormatText(" %f", s.Radius);
  text += "\n";
  for (int k = 1; k <= scanCount; ++k) {
    for (const TrackedScratch& s : scratches) {
      // A position that a record does not have is written as zeros, which keeps the columns in
      // place. Slopes and Shifts are taken to be equally long.
      const bool has = k < static_cast<int>(s.Slopes.size());
      text += FormatText(" %f %f", has ? s.Slopes[k] : 0.0, has ? s.Shifts[k] : 0.0);
    }
    text += "\n";
  }
  return text;
}

// The same fit as a click makes, without plot or window. centre must be a valid grid index and n
// no larger than the grid; quality keeps the factor of 1000.
TrackedScratch TrackScratchAt(int centre, int n, double& quality) {
  ScratchFit fit = MakeFit(WindowStart(centre, n), n);
  fit.out.Radius = CommonRadialGrid.CommonGrid[centre];
  OptimizeScratchShift(fit);
  quality = fit.Q;
  return fit.out;
}

void CmTrackTINoiseFeature(TXLAWindow& window) {
  if (!Ask(window, "click on radial values to examine, 'y' or 'n' to accept/reject, RETURN to end",
           "Track Scratch"))
    return;
  const char* caption = "TRACK SCRATCH";
  // Each entry takes effect at once, so cancelling a later box keeps the earlier ones although the
  // tool does not start.
  if (!AskNumber(window, ScratchWindowWidth, "window width (cm)", caption) ||
      !AskNumber(window, ScratchShiftRandomization, "randomize shift (cm)", caption) ||
      !AskNumber(window, ScratchRmsdPrecision, "rmsd precision", caption))
    return;
  StartTrackScratch();
}
