/*
 * Prepares and builds the normal equations of a distribution from the kernel and the resampled
 * scans. A problem record is first put together from the program's state; then the data and kernel
 * means needed to eliminate systematic noise are computed, and an accumulator forms the system, on
 * the calling thread or by the threaded build. The entry used by a run adds progress display and
 * diagnostics around this. Kernel and normal equation arrays must be allocated beforehand, because
 * the problem takes its column count from them.
 */
#include "distributions/DistributionNormalEquations.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/CommonRadialGrid.h"
#include "data/ScanReaderOptions.h"
#include "data/ScanDataSet.h"
#include "distributions/DistributionDiagnostics.h"
#include "distributions/NormalEquationsAccumulation.h"
#include "distributions/ThreadedNormalEquations.h"
#include "state/DistributionSettingsRecords.h"
#include "state/DisplayState.h"
#include "state/ComputationAbort.h"
#include "state/FitControl.h"
#include "state/ModelParameters.h"
#include "platform/Platform.h"
#include "platform/Thread.h"
#include "ui/WindowProgressLine.h"

// Describes the last build into NormalEquations: noise model, fixed component and data means. The
// two belong together, so a build must write both.
NoiseEliminationRecord NoiseElimination;

namespace {

// Σ v[r], r = first..last, with four partial sums (a long float row summed
// into one double would wait on every addition), v being a kernel row: only
// its stretch is read. Each value goes to the partial sum it would go to
// in a pass over the whole range, in the same order; the zeros outside the
// stretch would leave the sums (which start at +0.0) as they are.
double SumRange(const KernelRow& v, int first, int last) {
  // An empty row starts beyond hi, so none of the loops below touches its null values.
  double s[4] = {0.0, 0.0, 0.0, 0.0};
  // Whole groups of four from `first`; the rest goes to the first sum.
  const int groupsEnd = first + (last - first + 1) / 4 * 4;
  // For first = 3 and last = 12, groupsEnd is 11: radius 6 goes to sum 3, while radii 11 and 12
  // both go to sum 0.
  const auto partial = [&](int r) { return r < groupsEnd ? (r - first) % 4 : 0; };
  const int hi = std::min(last, v.last);
  int r = std::max(first, v.first);
  // Steps singly until r is at the start of a group. With first = 3 and a stretch beginning at 5,
  // radii 5 and 6 go to sums 2 and 3, and the groups of four start at 7.
  for (; r <= hi && r < groupsEnd && (r - first) % 4 != 0; ++r) s[partial(r)] += v.values[r];
  for (; r + 3 <= hi && r + 3 < groupsEnd; r += 4) {
    s[0] += v.values[r];
    s[1] += v.values[r + 1];
    s[2] += v.values[r + 2];
    s[3] += v.values[r + 3];
  }
  // Takes what is left: a group cut short by the end of the stretch, or the radii from groupsEnd
  // on.
  for (; r <= hi; ++r) s[partial(r)] += v.values[r];
  return (s[0] + s[1]) + (s[2] + s[3]);
}

// Data means: of y, or of y − K₁ when column 1 is a fixed signal.
void ComputeDataMeans(const NormalEquationProblem& p, NormalEquationArrays& neq,
                      NoiseEliminationRecord& record) {
  const int R = p.RadiusCount, fitCount = p.FitPointCount();
  for (int r = 0; r <= R; ++r) neq.DataRadialMean[r] = 0.0;
  double total = 0.0;
  // One scan's signal in double, reused for all scans; the subtraction of the fixed column
  // therefore loses nothing to single precision.
  std::vector<double> values(static_cast<std::size_t>(R) + 1, 0.0);
  for (int s = 1; s <= p.ScanCount; ++s) {
    const float* y = p.Data[s];
    for (int r = 1; r <= R; ++r) values[static_cast<std::size_t>(r)] = y[r];
    // Subtracting +0.0 leaves a value as it is: only the stretch matters.
    if (p.FixedFirst) {
      const KernelRow fixed = p.Kernel->Row(1, s);
      for (int r = std::max(fixed.first, 1); r <= std::min(fixed.last, R); ++r)
        values[static_cast<std::size_t>(r)] = y[r] - static_cast<double>(fixed.values[r]);
    }
    double scanSum = 0.0;
    // The mean at a radius is kept for the whole grid, but the scan sum covers only the fit range.
    // The two loops must keep their different limits.
    for (int r = 1; r <= R; ++r) neq.DataRadialMean[r] += values[static_cast<std::size_t>(r)];
    for (int r = p.FitFirst; r <= p.FitLast; ++r) scanSum += values[static_cast<std::size_t>(r)];
    neq.DataScanMean[s] = fitCount > 0 ? scanSum / fitCount : 0.0;
    // Adds the sum, not the mean. Two scans of 3 fit points with sums 6 and 12 have means 2 and 4
    // and a grand mean of 18 / 6 = 3.
    total += scanSum;
  }
  if (p.ScanCount > 0)
    for (int r = 1; r <= R; ++r) neq.DataRadialMean[r] /= p.ScanCount;
  record.DataSum = total;
  // Widened before multiplying, so that many scans of many points cannot overflow an int.
  record.DataPointCount = static_cast<long long>(p.ScanCount) * fitCount;
  record.DataGrandMean =
      record.DataPointCount > 0 ? total / static_cast<double>(record.DataPointCount) : 0.0;
}

void ComputeKernelMeans(const NormalEquationProblem& p, NormalEquationArrays& neq) {
  for (int g = 1; g <= p.KernelColumns; ++g) ComputeKernelColumnMeans(p, neq, g);
}

// Replaces the noise model that the current settings would select, and builds into the program's
// own arrays and record.
bool BuildCurrent(SystematicNoise noise, bool fixedFirst = false, double value = 0.0) {
  NormalEquationProblem problem = CurrentNormalEquationProblem();
  problem.Noise = noise;
  problem.FixedFirst = fixedFirst;
  problem.FixedFirstValue = value;
  return BuildNormalEquations(problem, NormalEquations, NoiseElimination);
}

// What the build shows in the window: "calculating normal equations" and
// a progress line below it, advanced while the system is accumulated (not
// during a fit, whose own status is shown); without a progress line the
// percentage in the text.
class NormalEquationDisplay {
 public:
  // When this returns early, line_ stays empty and Draw falls back to the percentage text.
  NormalEquationDisplay(platform::WindowHandle window, bool purple) : window_(window) {
    if (!DrawingAllowed || window == nullptr) return;
    if (!DistributionSettings.ProgressLineOn) return;
    if (!FitControl.FitRunning) Text("calculating normal equations");
    line_.emplace(window, 10, 65, purple ? ProgressColour::Purple : ProgressColour::Blue);
  }

  // The callbacks capture this object, so it must outlive the build that uses them. Without a
  // window, without permission to draw or during a fit, the returned record has no callbacks.
  NormalEquationProgress Progress() {
    NormalEquationProgress p;
    if (!DrawingAllowed || window_ == nullptr || FitControl.FitRunning) return p;
    p.Fraction = [this](double f) {
      // A worker only leaves its fraction; the waiting thread draws it.
      if (line_) line_->Report(static_cast<float>(f));
      // Stored atomically because a worker may write it while the waiting thread reads it in Draw.
      reported_.store(static_cast<float>(f));
      if (platform::Thread::Running() == nullptr) Draw();
    };
    // Lets the thread that waits for the workers draw what they last reported.
    p.Tick = [this] { Draw(); };
    return p;
  }

 private:
  void Text(const std::string& text) { platform::Current().DrawWindowText(window_, 10, 50, text); }
  void Draw() {
    if (line_) {
      line_->DrawReported();
      return;
    }
    // A fraction of 0.256 is shown as 26 percent; the text is redrawn only when this whole number
    // changes.
    const int percent = static_cast<int>(std::lround(100.0 * reported_.load()));
    if (percent == shownPercent_) return;
    shownPercent_ = percent;
    Text(FormatPercent(percent));
  }
  static std::string FormatPercent(int percent) {
    char text[128];
    std::snprintf(text, sizeof text,
                  "calculating normal equations (%2.0f percent done - hit any key to interrupt...)",
                  static_cast<double>(percent));
    return text;
  }

  platform::WindowHandle window_;
  std::optional<WindowProgressLine> line_;
  std::atomic<float> reported_{0.0f};
  // Starts at a value no percentage takes, so 0 percent is drawn too.
  int shownPercent_ = -1;
};

}  // namespace

// Writes only the entries of column g and reads only the kernel, so columns can be computed in any
// order.
void ComputeKernelColumnMeans(const NormalEquationProblem& p, NormalEquationArrays& neq, int g) {
  const int R = p.RadiusCount, fitCount = p.FitPointCount();
  const long long pointCount = static_cast<long long>(p.ScanCount) * fitCount;
  double* radial = neq.KernelRadialMean[g];
  for (int r = 0; r <= R; ++r) radial[r] = 0.0;
  double total = 0.0;
  for (int s = 1; s <= p.ScanCount; ++s) {
    const KernelRow k = p.Kernel->Row(g, s);
    // The radii outside the stretch are zeros and would not change the sums. The clamp keeps r
    // within the problem's radii when the kernel is larger.
    for (int r = std::max(k.first, 1); r <= std::min(k.last, R); ++r) radial[r] += k.values[r];
    const double scanSum = fitCount > 0 ? SumRange(k, p.FitFirst, p.FitLast) : 0.0;
    neq.KernelScanMean[g][s] = fitCount > 0 ? scanSum / fitCount : 0.0;
    total += scanSum;
  }
  if (p.ScanCount > 0)
    for (int r = 1; r <= R; ++r) radial[r] /= p.ScanCount;
  // Formed from the sums over the fit radii, so it matches the scan means and not the radial
  // means, which cover radii 1..R. Without fit points it is 0.
  neq.KernelGrandMean[g] = pointCount > 0 ? total / static_cast<double>(pointCount) : 0.0;
}

// The combined case has to be tested first, or either single test would catch it. The plain
// baseline counts only when neither kind of noise is fitted.
SystematicNoise SelectSystematicNoise(bool tiFitted, bool riFitted, bool systematicNoiseOn) {
  if (tiFitted && riFitted) return SystematicNoise::TimeAndRadialInvariant;
  if (tiFitted) return SystematicNoise::TimeInvariant;
  if (riFitted) return SystematicNoise::RadialInvariant;
  if (systematicNoiseOn) return SystematicNoise::Baseline;
  return SystematicNoise::None;
}

// Neither half reads what the other writes, but both must be done before the system is
// accumulated.
void ComputeNoiseMeans(const NormalEquationProblem& problem, NormalEquationArrays& neq,
                       NoiseEliminationRecord& record) {
  ComputeDataNoiseMeans(problem, neq, record);
  ComputeKernelMeans(problem, neq);
}

void ComputeDataNoiseMeans(const NormalEquationProblem& problem, NormalEquationArrays& neq,
                           NoiseEliminationRecord& record) {
  // The problem may be smaller than the arrays but not larger, since the means are written up to
  // its counts.
  assert(problem.KernelColumns <= neq.Size && problem.ScanCount <= neq.ScanCount &&
         problem.RadiusCount <= neq.RadiusCount);
  assert(!problem.FixedFirst || problem.KernelColumns >= 1);
  record.Noise = problem.Noise;
  record.Baseline = problem.Baseline;
  record.FixedFirstComponent = problem.FixedFirst;
  // Set to 0 without a fixed component, so that no value from an earlier build remains in the
  // record.
  record.FixedFirstValue = problem.FixedFirst ? problem.FixedFirstValue : 0.0;
  ComputeDataMeans(problem, neq, record);
}

bool BuildNormalEquations(const NormalEquationProblem& problem, NormalEquationArrays& neq,
                          NoiseEliminationRecord& record, const NormalEquationProgress& progress) {
  // The means come first because the accumulator works from neq and the record that this call
  // fills.
  ComputeNoiseMeans(problem, neq, record);
  NormalEquationAccumulator accumulator(problem, neq, record, 1);
  accumulator.AccumulateWorker(1, true, &progress);
  return accumulator.Finish();
}

// Collects pointers to the program's state without copying signals, so the problem is valid only
// until the grid, the kernel or the scans are reallocated.
NormalEquationProblem CurrentNormalEquationProblem() {
  NormalEquationProblem p;
  p.Kernel = &DistKernel;
  p.Data = CommonRadialGrid.ResampledSignals.data();
  // The amplitudes allocated decide how many kernel columns take part; before AllocNormalEqArrays
  // this is 0.
  p.KernelColumns = NormalEquations.Size;
  p.ScanCount = ScanDataSet.NFILES;
  p.RadiusCount = CommonRadialGrid.CommonGridSize;
  p.FitFirst = CommonRadialGrid.GridFirstFitIndex;
  p.FitLast = CommonRadialGrid.GridLastFitIndex;
  p.Noise = SelectSystematicNoise(FitControl.TINoiseFitted, ModelParameters.RINoiseFitted,
                                  ModelParameters.SystematicNoiseOn);
  p.Baseline = ModelParameters.Baseline;
  assert(DistKernel.GridCount() >= p.KernelColumns && DistKernel.ScanCount() >= p.ScanCount &&
         DistKernel.RadiusCount() >= p.RadiusCount);
  // When the grid's own values serve for the residuals, the fields for the scans' own points stay
  // at their defaults.
  if (!ResidualsOffTheGrid()) return p;
  auto& d = ScanDataSet;
  struct Tables {
    std::vector<const float*> radius, signal;
  };
  // The pointer tables are local to this call, so the problem shares their ownership. Copies of
  // the problem then keep them alive as well.
  auto tables = std::make_shared<Tables>();
  tables->radius.assign(static_cast<std::size_t>(p.ScanCount) + 1, nullptr);
  tables->signal.assign(static_cast<std::size_t>(p.ScanCount) + 1, nullptr);
  for (int s = 1; s <= p.ScanCount; ++s) {
    tables->radius[static_cast<std::size_t>(s)] = d.ScanRadius[s].data();
    tables->signal[static_cast<std::size_t>(s)] = d.ScanSignal[s].data();
  }
  p.GridRadii = CommonRadialGrid.CommonGrid;
  p.ScanRadius = tables->radius.data();
  p.ScanSignal = tables->signal.data();
  p.ScanPoints = d.ScanPointCount.data();
  p.ScanFitFirst = d.ScanFirstFitIndex.data();
  p.ScanFitLast = d.ScanLastFitIndex.data();
  // Moving the shared pointer leaves the vectors where they are, so the raw pointers taken just
  // above remain valid.
  p.ScanTables = std::move(tables);
  return p;
}

// Tells whether the problem must also carry the scans' own radii and signals, which differ from
// the grid values once these were resampled.
bool ResidualsOffTheGrid() {
  const auto& g = CommonRadialGrid;
  const auto& d = ScanDataSet;
  // Intensity data are fitted as the absorbance the grid holds, which no
  // scan's own signal is.
  return g.GridResampled && !ScanReaderOptions.IntensityData && d.NFILES >= 1 &&
         d.ScanRadius.size() >= d.NFILES && d.ScanSignal.size() >= d.NFILES &&
         d.ScanFirstFitIndex.size() >= d.NFILES && d.ScanLastFitIndex.size() >= d.NFILES;
}

// This and the next four functions force one noise model, whatever the fit settings say.
bool NormalEquationsNoNoise() {
  return BuildCurrent(SystematicNoise::None);
}
bool NormalEquationsBaseline() {
  return BuildCurrent(SystematicNoise::Baseline);
}
bool NormalEquationsTI() {
  return BuildCurrent(SystematicNoise::TimeInvariant);
}
bool NormalEquationsRI() {
  return BuildCurrent(SystematicNoise::RadialInvariant);
}
bool NormalEquationsTIRI() {
  return BuildCurrent(SystematicNoise::TimeAndRadialInvariant);
}
// Column 1 becomes a fixed signal whose amplitude is value. It is built with both noise kinds, the
// combination that BuildShowingProgress also requires for a fixed component.
bool NormalEquationsFixedFirst(double value) {
  return BuildCurrent(SystematicNoise::TimeAndRadialInvariant, true, value);
}

namespace {

bool BuildShowingProgress(platform::WindowHandle window, const ContiNormalEquationSettings& given) {
  // An abort left over from an earlier computation must not count against this build.
  ComputationAbort = false;
  NormalEquationDisplay display(window, given.PurpleProgress);
  ContiNormalEquationSettings settings = given;
  // A caller that supplies Fraction keeps its whole progress record; otherwise the record is
  // replaced by the window display, including any Tick it had.
  if (!settings.Progress.Fraction) settings.Progress = display.Progress();
  NormalEquationProblem problem = CurrentNormalEquationProblem();
  if (settings.FixedFirstComponent) {
    // Refused before anything is computed, so the arrays and the record still describe the
    // previous build.
    if (problem.Noise != SystematicNoise::TimeAndRadialInvariant) {
      platform::Current().ShowMessageBox(
          {window,
           "buffer mismatch with fixed concentration not implemented in c(s) for this noise "
           "model\n(need RI+TI noise)",
           "ERROR", platform::BoxIcon::Error, platform::BoxButtons::Ok});
      return false;
    }
    // Built on the calling thread: the worker threads serve the five plain
    // noise models.
    problem.FixedFirst = true;
    problem.FixedFirstValue = settings.FixedFirstValue;
    return BuildNormalEquations(problem, NormalEquations, NoiseElimination, settings.Progress);
  }
  if (settings.MultithreadingOn)
    return NormalEquationsThreaded(problem, NormalEquations, NoiseElimination, settings.ThreadCount,
                                   settings.Progress);
  return BuildNormalEquations(problem, NormalEquations, NoiseElimination, settings.Progress);
}

}  // namespace

bool ContiNormalEquations(platform::WindowHandle window, const ContiNormalEquationSettings& given) {
  LogDistributionStep(window, "\n RunContiSed starting normal equations");
  const bool built = BuildShowingProgress(window, given);
  // Written after a failed build as well; only the return value tells whether the system can be
  // used.
  LogDistributionStep(window, "\n normal equations done");
  return built;
}
