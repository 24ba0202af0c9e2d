#include "models/FitDriver.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "state/LoadOptions.h"
#include "state/ModelSelection.h"
#include "data/CommonRadialGrid.h"
#include "data/DataSetLinks.h"
#include "data/DataSetServices.h"
#include "data/ScanDataSet.h"
#include "models/CumulantStart.h"
#include "models/DiscreteEndModel.h"
#include "models/DlsFitEndChecks.h"
#include "models/FitEndSequence.h"
#include "models/FitObjective.h"
#include "models/FitOutcomeChecks.h"
#include "models/FitResultDisplay.h"
#include "models/FloatingItems.h"
#include "models/GlobalArrayRoads.h"
#include "models/GlobalLammState.h"
#include "models/InitialSimplex.h"
#include "models/LevenbergMarquardt.h"
#include "models/LinearParameters.h"
#include "models/LiveDisplayPace.h"
#include "models/ModelErrorMeasure.h"
#include "models/NelderMead.h"
#include "models/SimplexEndEvidence.h"
#include "models/ParameterPacking.h"
#include "models/ParamsBox.h"
#include "models/SimulateModel.h"
#include "models/SimulatedAnnealing.h"
#include "models/SolvedModelKept.h"
#include "models/TempParameterFile.h"
#include "state/ComputationAbort.h"
#include "state/FitControl.h"
#include "state/FitOutcome.h"
#include "state/ModelParameters.h"
#include "state/SolventConditions.h"
#include "numerics/ConstantShorthands.h"
#include "numerics/LinearSolvers.h"
#include "numerics/OneBasedArrays.h"
#include "numerics/RandomNumbers.h"
#include "ui/OkBox.h"
#include "ui/Sounds.h"
#include "ui/WindowProgressLine.h"

FitDriverSettingsRecord FitDriverSettings;
FitDisplayLinksRecord FitDisplayLinks;

void ResetFitDisplayLinks() {
  FitDisplayLinks = FitDisplayLinksRecord{};
}

namespace {

// The limits a floating meniscus or bottom (slot) is held within; none for
// any other slot.
std::optional<ValueRange> CellEndLimits(int slot) {
  const FitControlRecord& f = FitControl;
  if (slot == MeniscusSlot) return ValueRange{f.MINMENISCUS, f.MAXMENISCUS};
  if (slot == BottomSlot) return ValueRange{f.MINBOTTOM, f.MAXBOTTOM};
  return std::nullopt;
}

// The share of the range of a floating meniscus or bottom (slot) by which
// value lies beyond its limits; 0 within them, for a range of no width and
// for any other slot.
float ShareBeyondCellEndLimits(int slot, float value) {
  const std::optional<ValueRange> range = CellEndLimits(slot);
  if (!range) return 0.0f;
  const float width = range->hi - range->lo;
  if (!(width > 0.0f)) return 0.0f;
  return (std::max(range->lo - value, 0.0f) + std::max(value - range->hi, 0.0f)) / width;
}

}  // namespace

void ShowFitStatus(platform::WindowHandle window) {
  if (!FitDisplayLinks.FitResultText) return;
  // A search may stand at a meniscus or bottom beyond its limits: its model
  // was computed with them held at the limit, and the value it found there
  // is that model's rmsd raised by the share beyond (DiscreteObjective).
  // The block shows the model computed, its cell ends where the model had
  // them and its own rmsd; the search goes on from its point and value.
  FitControlRecord& f = FitControl;
  const std::array<float, ParameterCount + 1> searched = ParameterVector;
  const float value = f.CurrentRmsd;
  float share = 0.0f;
  for (const int slot : FloatingSlotNumbers()) {
    float& position = ParameterVector[static_cast<std::size_t>(slot)];
    const float beyond = ShareBeyondCellEndLimits(slot, position);
    if (!(beyond > 0.0f)) continue;
    share += beyond;
    const ValueRange range = *CellEndLimits(slot);
    position = std::clamp(position, range.lo, range.hi);
  }
  if (share > 0.0f && value < FitAbortRmsd) f.CurrentRmsd = value / (1.0f + share);
  // The optimisers show their best point without evaluating it again: the
  // model arrays hold their last evaluation, which the block must not
  // describe as the point shown (FitResultLinesRecord::SearchUnderWay).
  FitResultLines.SearchUnderWay = true;
  FitDisplayLinks.FitResultText(window);
  FitResultLines.SearchUnderWay = false;
  if (share > 0.0f) {
    ParameterVector = searched;
    f.CurrentRmsd = value;
  }
}

void ShowFitEndStatus(platform::WindowHandle window) {
  if (FitDisplayLinks.FitResultText) FitDisplayLinks.FitResultText(window);
}

namespace {

// How far beyond the s whose boundary has left the fitted radii by the
// earliest scan a search may still go: near that s the boundary's
// diffusion tail still reaches into them; at twice it nothing of the
// species is left there.
constexpr double kBeyondTheSeenS = 2.0;

}  // namespace

ValueRange SeenSpeciesSRange() {
  // Another cell or force moves a boundary otherwise.
  if (CurrentGeometry() != LammGeometry::SectorCell) return {-LargestSpeciesS, LargestSpeciesS};
  const ScanDataSetRecord& d = ScanDataSet;
  const FitControlRecord& f = FitControl;
  const ModelParametersRecord& mp = ModelParameters;
  double earliest = HUGE_VAL;
  for (int j = 1; j <= d.NFILES; ++j) earliest = std::min(earliest, d.ScanHeaders[j].Omega2t);
  const double meniscus =
      ParameterFitted[MeniscusSlot] ? std::min(f.MINMENISCUS, mp.Meniscus) : mp.Meniscus;
  const double bottom = ParameterFitted[BottomSlot] ? std::max(f.MAXBOTTOM, mp.Bottom) : mp.Bottom;
  const double left = d.FitLeftLim > meniscus ? d.FitLeftLim : meniscus;
  const double right = d.FitRightLim > left && d.FitRightLim < bottom ? d.FitRightLim : bottom;
  double sedimenting = LargestSpeciesS, floating = LargestSpeciesS;
  if (earliest > 0.0 && meniscus > 0.0 && right > meniscus)
    sedimenting =
        std::min(sedimenting, kBeyondTheSeenS * 1e13 * std::log(right / meniscus) / earliest);
  if (earliest > 0.0 && left > 0.0 && bottom > left)
    floating = std::min(floating, kBeyondTheSeenS * 1e13 * std::log(bottom / left) / earliest);
  return {-static_cast<float>(floating), static_cast<float>(sedimenting)};
}

namespace {

void Repaint(platform::WindowHandle window) {
  if (RepaintMainWindow) RepaintMainWindow(window);
}

void DrawFinal(platform::WindowHandle window) {
  if (FitDisplayLinks.DrawFinalFit) FitDisplayLinks.DrawFinalFit(window);
}

// The saved analysis of a fit's end is written only where its evaluation
// made a model: an end without one (its simulation refused or failed) is no
// result, and the Fit command says so.
void SaveFinal(platform::WindowHandle window) {
  if (FitControl.SaveBestParameters && !EvaluationFailed(FitControl.CurrentRmsd))
    TmpSaveBestParams(window, false);
}

}  // namespace

bool FitPreconditions(platform::WindowHandle window) {
  ScanDataSetRecord& d = ScanDataSet;
  if (d.NFILES <= 0 || d.ScanFirstFitIndex.size() < d.NFILES ||
      d.ScanLastFitIndex.size() < d.NFILES) {
    PlayErrorSound();
    ShowBox(window, "load data first", "ERROR");
    return false;
  }
  if (DlsDataMode) return true;
  // Every evaluation of such a model would fail on these data: one word
  // before the fit instead of a fit of failed points.
  if (d.EquilibriumDataMode && ModelHasNoEquilibriumForm(ModelSelection.Kind)) {
    PlayErrorSound();
    ShowBox(window, "this model is not implemented for equilibrium data: nothing was fitted",
            "ERROR");
    return false;
  }
  const ModelParametersRecord& mp = ModelParameters;
  if (mp.Meniscus == 0.0f || mp.Bottom == 0.0f) {
    PlayErrorSound();
    ShowBox(window, "set meniscus and bottom first", "ERROR");
    return false;
  }
  if (d.FitLeftLim == 0.0f || d.FitLeftLim < mp.Meniscus) {
    d.FitLeftLim = mp.Meniscus;
    ShowBox(window, "setting left fit limit to meniscus", "");
    SetFirstFitIndex();
  }
  if (d.FitRightLim == 0.0f || d.FitRightLim > mp.Bottom) {
    d.FitRightLim = mp.Bottom;
    ShowBox(window, "setting right fit limit to bottom", "");
    SetLastFitIndex();
  }
  return true;
}

FitSnapshot TakeFitSnapshot() {
  FitSnapshot s;
  s.items = FloatingItemNumbers();
  s.values = FloatingValues();
  s.slots = ParameterVector;
  return s;
}

namespace {

// One value's change between cycles. The change is taken relative to the
// magnitude of the old value: a negative log10 constant or flotation s must
// settle like a positive one.
bool ValueSettled(float before, float now, float tolerance) {
  if (before == 0.0f) return std::fabs(now) <= tolerance;
  return std::fabs(now - before) / std::fabs(before) <= tolerance;
}

float ZeroStartTolerance(int item, float tolerance) {
  if (item == 3) return 1e-5f;
  if (item == 16 || item == 17) return 0.1f * tolerance;
  return tolerance;
}

}  // namespace

namespace {

// The names of the settings items 1..20 (the order of FloatingItemNumbers).
constexpr const char* kSettingItemNames[] = {"vbar",
                                             "excit. cone",
                                             "W-skew",
                                             "kbleach",
                                             "Alim",
                                             "drift",
                                             "convolution",
                                             "radial mag factor",
                                             "nonlin coeff",
                                             "JO-s",
                                             "JO-D",
                                             "JO-amp",
                                             "JO-Ks",
                                             "buffer signal",
                                             "buffer D",
                                             "buffer s",
                                             "meniscus diff (s-r)",
                                             "conc. ratio (s/r)",
                                             "reference D",
                                             "reference s"};

std::string SlotName(int slot) {
  if (slot == MeniscusSlot) return "meniscus";
  if (slot == BottomSlot) return "bottom";
  if (slot == BaselineSlot) return "baseline";
  const ModelKind kind = ModelSelection.Kind;
  if (!IsDiscreteSpeciesModel(kind) || slot > 12) return "parameter " + std::to_string(slot);
  const std::string species = std::to_string((slot - 1) % 4 + 1);
  if (slot <= 4) {
    if (kind == ModelKind::CumulantAnalysis) return slot == 1 ? "mean D" : "mu" + species;
    return (FitControl.MassInsteadOfD ? "M" : "D") + species;
  }
  return (slot <= 8 ? "s" : "concentration ") + species;
}

}  // namespace

std::vector<std::string> MovedValues(const FitSnapshot& before, const FitSnapshot& now,
                                     float tolerance) {
  std::vector<std::string> moved;
  const std::size_t n = std::min(before.values.size(), now.values.size());
  for (std::size_t k = 0; k < n; ++k) {
    const int item = now.items[k];
    if (item == 0) continue;  // slots are compared below
    const float t = before.values[k] == 0.0f ? ZeroStartTolerance(item, tolerance) : tolerance;
    if (!ValueSettled(before.values[k], now.values[k], t))
      moved.push_back(item >= 1 && item <= 20 ? kSettingItemNames[item - 1]
                                              : "item " + std::to_string(item));
  }
  for (int k = 1; k <= ParameterCount; ++k)
    if (!ValueSettled(before.slots[k], now.slots[k], tolerance)) moved.push_back(SlotName(k));
  return moved;
}

bool CycleConverged(const FitSnapshot& before, const FitSnapshot& now, float previousRmsd,
                    float rmsd, float tolerance) {
  // A perfect previous fit is judged absolutely instead of dividing by 0.
  return ValueSettled(previousRmsd, rmsd, tolerance) && MovedValues(before, now, tolerance).empty();
}

namespace {

// The judge's scales of a gain (models/FitEndJudge.h).
constexpr double kSettledGain = EndSettledGain;
constexpr double kTriedGain = EndTriedGain;

// A fit the user stopped: its outcome says so, and the serial fits, the
// realtime update and the Fit command read the marks after it.
void MarkFitStoppedByUser() {
  NoteFitInterrupted();
  FitDriverSettings.SerialFitInterrupted = true;
  FitDriverSettings.RealtimeUpdateInterrupted = true;
}

// A fit ended by a key: noted, and the abort cleared so that the model can
// be evaluated once more at the point the fit ends at. True when it was.
bool NoteAbortedFit() {
  FitControlRecord& f = FitControl;
  if (!f.FitAbort) return false;
  EndFitAtItsStop();
  f.FitAbort = false;
  return true;
}

int BestVertex(const float* y, int n) {
  int u = 1;
  for (int j = 2; j <= n + 1; ++j)
    if (y[j] < y[u]) u = j;
  return u;
}

// The parameters of the best evaluation of the running optimiser, with the
// point it evaluated. Where loadings or a baseline are solved with each model
// the optimisers carry only the other values with their points, and every
// evaluation overwrites the solved ones: the parameters as the last
// evaluation left them pair the best point with another point's loadings.
struct BestEvaluationRecord {
  std::vector<float> point;  // 1..n, as evaluated; empty before any
  float value = 0.0f;
  std::array<float, ParameterCount + 1> parameters{};
};
BestEvaluationRecord BestEvaluation;

bool SolvedWithEachModel() {
  return LoadingsSolvedWithEachModel() || BaselineSolvedWithEachModel();
}

void NoteEvaluation(const float* point, std::size_t n, float value) {
  BestEvaluationRecord& b = BestEvaluation;
  if (!SolvedWithEachModel() || !(value < FitAbortRmsd)) return;
  if (!b.point.empty() && !(value < b.value)) return;
  b.point.assign(point, point + n + 1);
  b.value = value;
  b.parameters = ParameterVector;
}

// The saved analysis of the best vertex, the optimisers' road. Its solved
// loadings and baseline are those of its own evaluation; a vertex that is
// not the best evaluation (a schedule may keep a worse one) leaves the file
// as it was, a set of one point.
void SaveBestVertex(platform::WindowHandle window, const float* vertex) {
  if (!SolvedWithEachModel()) {
    TmpSaveBestParams(window, true);
    return;
  }
  const BestEvaluationRecord& b = BestEvaluation;
  if (b.point.empty() || !std::equal(b.point.begin() + 1, b.point.end(), vertex + 1)) return;
  const std::array<float, ParameterCount + 1> last = ParameterVector;
  ParameterVector = b.parameters;
  TmpSaveBestParams(window, true);
  ParameterVector = last;
  UnpackParameterVector();
}

// What the discrete fits do with the best vertex at every iteration; the
// status block follows it at the pace a person can watch.
ShowBestVertex ShowDiscreteBest(platform::WindowHandle window, bool unpack) {
  return [window, unpack, pace = LiveDisplayPace{}](float* vertex, float value) mutable {
    if (unpack)
      UnpackFloating(vertex);
    else
      ApplyVertex(vertex);
    FitControl.CurrentRmsd = value;
    if (pace.Due()) ShowFitStatus(window);
    if (FitControl.SaveBestParameters) SaveBestVertex(window, vertex);
  };
}

// The molar mass of a species of equilibrium scans that the fitted radii
// can see: at the scan whose gradient is the widest (the slowest speed,
// the narrowest radii) its concentration across them changes by the range
// of a float, e^88; beyond, the species lies all at one end of them, and
// every mass is the same model (a search there reached 5e18 Da). At most
// LargestSpeciesMass.
float SeenEquilibriumMass() {
  const ScanDataSetRecord& d = ScanDataSet;
  const SolventConditionsRecord& sc = SolventConditions;
  const double floatExponent = std::log(static_cast<double>(std::numeric_limits<float>::max()));
  const double buoyancy = std::fabs(1.0 - static_cast<double>(sc.VbarRho));
  double most = 0.0;
  for (int j = 1; j <= d.NFILES; ++j) {
    const int first = d.ScanFirstFitIndex[j], last = d.ScanLastFitIndex[j];
    if (first < 1 || last <= first || last > d.ScanPointCount[j]) continue;
    const double inner = d.ScanRadius[j][first], outer = d.ScanRadius[j][last];
    const double omega = 2.0 * kPi * d.ScanHeaders[j].Rpm / 60.0;
    const double span = 0.5 * omega * omega * (outer * outer - inner * inner) * buoyancy;
    if (span > 0.0) most = std::max(most, floatExponent * sc.GasConstantRT / span);
  }
  if (!(most > 0.0) || most > LargestSpeciesMass) return LargestSpeciesMass;
  return static_cast<float>(most);
}

// The limits of a species' M or D and s, for the slots the model reads so
// (MassOrDSpeciesSlots). M or D at 0 is a species that does not diffuse in
// velocity scans (a mass of 0 stands for an infinite one), and the
// objective holds a negative value there for the model (ClampSlot; of
// light-scattering data it takes the size): below 0 every value is that
// one model, and a mirror at 0 would turn the heaviest species into the
// lightest; so only the size is limited, at both signs: within that of
// particles in solution, a molar mass of equilibrium scans within what
// their fitted radii see. s within what the fitted radii of velocity scans
// see; of other data, where it enters the model at most through M or D,
// within the s of particles in solution.
void AddSpeciesRange(int slot, std::size_t position,
                     std::vector<std::pair<std::size_t, ValueRange>>& ranges) {
  for (const MassOrDSlot& m : MassOrDSpeciesSlots(ModelSelection.Kind)) {
    if (slot == m.Slot) {
      const bool mass = SlotReadAsMass(m.Slot);
      const float most = !mass                             ? LargestSpeciesD
                         : ScanDataSet.EquilibriumDataMode ? SeenEquilibriumMass()
                                                           : LargestSpeciesMass;
      ranges.push_back({position, {-most, most}});
      return;
    }
    if (slot == m.SSlot) {
      const bool velocity = !DlsDataMode && !ScanDataSet.EquilibriumDataMode;
      ranges.push_back({position, velocity ? SeenSpeciesSRange()
                                           : ValueRange{-LargestSpeciesS, LargestSpeciesS}});
      return;
    }
  }
}

// The ranges of the floating values that a search whose trial points may
// leave them (annealing) keeps them in, a value beyond folded back: a
// floated meniscus and bottom within their ranges (as Levenberg-Marquardt's
// search keeps them: SetDiscretePositionLimits), a logarithm of a constant
// within the range its entry takes, a species' s and the size of its M or
// D within those of particles the data can show (AddSpeciesRange). A value
// within its range is kept as it is.
std::function<void(float*)> DiscreteValueLimits() {
  const FitControlRecord& f = FitControl;
  const std::vector<int> items = FloatingItemNumbers(), slots = FloatingSlotNumbers();
  const auto held = SlotLogConstants();
  std::vector<std::pair<std::size_t, ValueRange>> ranges;
  for (std::size_t k = 0; k < items.size() && k < slots.size(); ++k) {
    if (items[k] != 0) continue;
    const int slot = slots[k];
    if (slot == MeniscusSlot && f.MINMENISCUS <= f.MAXMENISCUS)
      ranges.push_back({k + 1, {f.MINMENISCUS, f.MAXMENISCUS}});
    else if (slot == BottomSlot && f.MINBOTTOM <= f.MAXBOTTOM)
      ranges.push_back({k + 1, {f.MINBOTTOM, f.MAXBOTTOM}});
    else if (const LogConstantRange* range = held[static_cast<std::size_t>(slot)].range)
      ranges.push_back(
          {k + 1, {static_cast<float>(range->least), static_cast<float>(range->most)}});
    else
      AddSpeciesRange(slot, k + 1, ranges);
  }
  return [ranges = std::move(ranges)](float* point) {
    for (const auto& [position, r] : ranges)
      point[position] = FoldedInto(point[position], r.lo, r.hi);
  };
}

// The rmsd at a point, raised by the share of their range by which the
// meniscus or the bottom lies beyond its limits. The model is computed with
// them held at the limit: without the rise every vertex beyond a limit had
// the same rmsd, a simplex that had stepped out found no way back, and a fit
// of both cell ends stayed out there, its model at the limit with an rmsd
// thirty times the noise.
FitObjective DiscreteObjective(platform::WindowHandle window) {
  BestEvaluation = {};
  return {[window, slots = FloatingSlotNumbers()](float* point) {
            const float rmsd = SimplexSim(point, window);
            float excess = 0.0f;
            for (std::size_t i = 0; i < slots.size(); ++i)
              excess += ShareBeyondCellEndLimits(slots[i], point[i + 1]);
            const float value = rmsd < FitAbortRmsd ? rmsd * (1.0f + excess) : rmsd;
            NoteEvaluation(point, slots.size(), value);
            return value;
          },
          DiscreteValueLimits()};
}

void StartCounters(platform::WindowHandle window) {
  FitControlRecord& f = FitControl;
  Repaint(window);
  f.FitAbort = false;
  f.EvaluationCount = 0;
  f.SimulationCount = 0;
  ShowFitStatus(window);
  // The live plots refresh for a model better than the one the arrays hold
  // as the fit starts.
  const std::optional<FittedResiduals> start = FittedResidualSums();
  f.StartRmsd =
      start && start->Points > 0
          ? static_cast<float>(std::sqrt(start->ChiSquare / static_cast<double>(start->Points)))
          : 0.0f;
  f.BestRmsd = f.StartRmsd;
}

// A fit of the simplex ends after this many restarts at the latest: each
// restart costs a fresh simplex and a pass of at most
// NelderMeadMaxEvaluations, and a fit that has not settled by then will not.
constexpr int kMaxSimplexCycles = 50;

// Simplex cycles from the current model; the model ends at the best vertex,
// evaluated once more, which is returned (elements 1..n). Every vertex and
// evaluation of the runs is kept in kept, for the check of the end.
std::vector<float> SimplexCycles(platform::WindowHandle window, int n, SimplexEvaluations& kept) {
  FitControlRecord& f = FitControl;
  OneBasedMatrix<float> p(1, n + 1, 1, n);
  OneBasedArray<float> y(1, n + 1);
  const std::vector<float> start = FloatingValues();
  for (int i = 1; i <= n; ++i) p[1][i] = start[static_cast<std::size_t>(i - 1)];
  const FitObjective objective = DiscreteObjective(window);
  const ShowBestVertex showBest = ShowDiscreteBest(window, false);
  int evaluations = 0;
  InitialSimplex(n, p.get());
  for (int j = n + 1; j >= 1; --j) y[j] = objective(p[j]);
  NelderMead(p.get(), y.data(), n, FitDriverSettingsRecord::SimplexTolerance, objective,
             evaluations, showBest, false, &kept);
  int u = BestVertex(y.data(), n);
  ApplyVertex(p[u]);
  FitSnapshot snapshot = TakeFitSnapshot();
  float previous = y[u];
  // Nothing to improve where no vertex could be computed: the fit has
  // failed, and the caller says so.
  for (int cycle = 2; !f.FitAbort && y[u] < FitAbortRmsd; ++cycle) {
    // A restart spreads its simplex around the first vertex, where the last
    // cycle put its best one: that vertex's value is known, and the
    // objective repeats it exactly at the same point, so only the new
    // vertices are evaluated (a simulation of every restart saved).
    const std::vector<float> best(p[u] + 1, p[u] + n + 1);
    const float bestValue = y[u];
    InitialSimplex(n, p.get());
    for (int j = 1; j <= n + 1; ++j)
      y[j] = j == 1 && std::equal(best.begin(), best.end(), p[1] + 1) ? bestValue : objective(p[j]);
    NelderMead(p.get(), y.data(), n, FitDriverSettingsRecord::SimplexTolerance, objective,
               evaluations, showBest, false, &kept);
    u = BestVertex(y.data(), n);
    ApplyVertex(p[u]);
    FitSnapshot now = TakeFitSnapshot();
    const bool converged = CycleConverged(snapshot, now, previous, y[u], f.FitCycleTolerance);
    // The restarts end here at the latest, and say nothing of the end:
    // a value near zero, its change judged relative to itself, may never
    // settle at a minimum (a baseline of 1e-4 OD moved from restart to
    // restart by noise-sized amounts of the rmsd), and values that trade
    // against each other wander along their valley. Whether the end is a
    // minimum, and what the data leave open, the end checks judge from the
    // end and the data.
    if (cycle == kMaxSimplexCycles) break;
    snapshot = std::move(now);
    previous = y[u];
    if (converged) break;
  }
  f.FitRunning = false;
  NoteAbortedFit();
  objective(p[u]);
  std::vector<float> best(static_cast<std::size_t>(n) + 1, 0.0f);
  for (int i = 1; i <= n; ++i) best[static_cast<std::size_t>(i)] = p[u][i];
  return best;
}

// Rounds of simplex cycles after Gauss-Newton steps, and the steps of a
// round, before the fit counts as not converged.
constexpr int kSimplexStepRounds = 4;
constexpr int kGaussNewtonSteps = 20;

std::string FloatingPositionName(const std::vector<int>& items, const std::vector<int>& slots,
                                 int position) {
  const auto k = static_cast<std::size_t>(position - 1);
  const int item = items[k];
  if (item >= 1 && item <= 20) return kSettingItemNames[item - 1];
  return SlotName(slots[k]);
}

// The scale and unit a slot's value is shown in beside the words: the
// cell's ends in cm, a species' s in S, its M in Da, its D (and the
// cumulants, stored in powers of 1e-7 cm^2/s) in powers of cm^2/s, a Stokes
// radius in nm; the loadings and baseline in the signal's units.
void ShowSlotAsItIsShown(int slot, JudgedValue& value) {
  if (slot == MeniscusSlot || slot == BottomSlot) {
    value.unit = " cm";
    return;
  }
  const ModelKind kind = ModelSelection.Kind;
  if (!IsDiscreteSpeciesModel(kind) || slot < 1 || slot > 8) return;
  if (slot >= 5) {
    if (!DlsDataMode) value.unit = " S";
    return;
  }
  if (kind == ModelKind::CumulantAnalysis) {
    static constexpr const char* kUnits[] = {" cm^2/s", " cm^4/s^2", " cm^6/s^3", " cm^8/s^4"};
    value.shown = std::pow(1e-7, slot);
    value.unit = kUnits[slot - 1];
  } else if (kind == ModelKind::DiscreteStokesRadii) {
    value.unit = " nm";
  } else if (FitControl.MassInsteadOfD) {
    value.unit = " Da";
  } else {
    value.shown = 1e-7;
    value.unit = " cm^2/s";
  }
}

}  // namespace

std::vector<JudgedValue> DiscreteJudgedValues() {
  const std::vector<int> items = FloatingItemNumbers(), slots = FloatingSlotNumbers();
  const std::vector<float> values = FloatingValues();
  const ModelKind kind = ModelSelection.Kind;
  // The s, M or D and loading of a species of a discrete species model are
  // judged with their species.
  const bool bySpecies = IsDiscreteSpeciesModel(kind) && kind != ModelKind::CumulantAnalysis;
  const FitControlRecord& f = FitControl;
  std::vector<JudgedValue> judged;
  for (std::size_t k = 0; k < items.size() && k < slots.size(); ++k) {
    const int item = items[k], slot = slots[k];
    JudgedValue value;
    value.name = FloatingPositionName(items, slots, static_cast<int>(k) + 1);
    value.value = k < values.size() ? values[k] : 0.0f;
    double least = 0.0, most = 0.0;
    if (item == 0 && slot == MeniscusSlot) {
      least = f.MINMENISCUS;
      most = f.MAXMENISCUS;
    } else if (item == 0 && slot == BottomSlot) {
      least = f.MINBOTTOM;
      most = f.MAXBOTTOM;
    } else if (item == 0 && slot >= 1 && slot <= ParameterCount) {
      if (const LogConstantRange* range = SlotLogConstantOf(slot).range; range != nullptr) {
        least = range->least;
        most = range->most;
      }
    }
    if (most > least) {
      value.rule = OpenWhen::ErrorExceedsRange;
      value.width = most - least;
    } else if (item == 0 && slot == BaselineSlot) {
      value.rule = OpenWhen::ErrorExceedsSpan;
      value.width = ScanSignalSpan();
    }
    if (item == 0) ShowSlotAsItIsShown(slot, value);
    // A species the fit took out of the model is told of as such.
    if (bySpecies && item == 0 && slot >= 1 && slot <= 12) {
      const int species = (slot - 1) % 4 + 1;
      value.species = SpeciesEndsWithoutLoading(species) ? -1 : species;
    }
    judged.push_back(value);
  }
  return judged;
}

namespace {

// The model back at the end of the cycles, evaluated once more (a stop that
// came before is noted and let go).
void BackToEnd(platform::WindowHandle window, std::vector<float>& end) {
  NoteAbortedFit();
  FitControl.CurrentRmsd = DiscreteObjective(window)(end.data());
}

// The judge's check of a discrete search's end (JudgeSearchEnd) on the
// model DiscreteEndModelAt takes there (wayDownExpected as there), the
// caller evaluating the end.
SearchEndProblem DiscreteEndCheck(platform::WindowHandle window, bool wayDownExpected = false) {
  SearchEndProblem check = DiscreteEndProblem(DiscreteObjective(window));
  check.model = [window, wayDownExpected](int count, const std::vector<float>& at) {
    return DiscreteEndModelAt(
        window, [window] { return DiscreteObjective(window); }, count, at, wayDownExpected);
  };
  check.endEvaluatedByCaller = true;
  return check;
}

// A Levenberg-Marquardt search from start[1..n], the search the judge hands
// an end over to (known: the end the model stands at, as
// MarquardtProblem::knownStart); last receives the end it left the model at.
HandedOverSearch DiscreteMarquardtFromEnd(platform::WindowHandle window, int n,
                                          const std::vector<float>& start,
                                          const MarquardtKnownEnd* known, MarquardtKnownEnd& last);

// The start of the last Levenberg-Marquardt search of this fit's objective
// that an end was handed to and that left it there (its end not taken),
// elements 1..n; empty for none. The same search from the same point of the
// same objective ends the same way, so a hand-over from there is not run
// again: an end far from its data was otherwise handed over from that very
// point two and three times (the simplex fit's end, searched again from
// there, and again from the simplex cycles that never left it), 13-47
// evaluations each; at 39 such repeats, on the example data and on the
// far ends of the verdict tests, none moved the end. Forgotten where a fit
// begins and after the search again of its end (SearchAFarEndAgain), the
// last search of a fit on its discretisation.
std::vector<float> MarquardtStayedAt;

// Whether two points (elements 1..n) are the same.
bool SamePoint(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && !a.empty() && std::equal(a.begin() + 1, a.end(), b.begin() + 1);
}

// An end[1..n] (rmsd endRmsd) the judge hands over (EndRuling::HandOver),
// through the rounds every fit's hand-over passes (HandOverRounds): the end
// a Levenberg-Marquardt search from it reaches is taken with its verdict
// where the judge takes it; otherwise the end stays, a minimum by that
// search. The model is left at
// the end taken, evaluated once more where the last search did not leave
// it there, and the fit's counters stay its own. known: the end of the
// Levenberg-Marquardt search that reached end, where nothing evaluated
// anything since (MarquardtProblem::knownStart); nullptr for none. An end
// that a search of this fit already stayed at (MarquardtStayedAt) stays,
// evaluated once more.
void HandEndOverToMarquardt(platform::WindowHandle window, int n, std::vector<float>& end,
                            float endRmsd, const MarquardtKnownEnd* known = nullptr) {
  FitControlRecord& f = FitControl;
  if (n == 0 || f.FitAbort || EvaluationFailed(endRmsd)) return;
  const int evaluations = f.EvaluationCount, simulations = f.SimulationCount;
  if (SamePoint(end, MarquardtStayedAt)) {
    std::vector<float> at = end;  // the objective takes a point it may write to
    f.CurrentRmsd = DiscreteObjective(window)(at.data());
    f.EvaluationCount = evaluations;
    f.SimulationCount = simulations;
    return;
  }
  MarquardtStayedAt.clear();
  // Where the last search left the model: the next search starts from it.
  MarquardtKnownEnd standing;
  HandOverRoad road;
  road.search = [&](const std::vector<float>& start, int round) {
    MarquardtKnownEnd last;
    HandedOverSearch search =
        DiscreteMarquardtFromEnd(window, n, start, round == 1 ? known : &standing, last);
    standing = std::move(last);
    return search;
  };
  const HandOverOutcome handed = HandOverRounds(road, end, endRmsd);
  if (handed.reached) {
    end = handed.point;
    ApplyVertex(end.data());
  }
  if (standing.modelStands && standing.point == end) {
    // The parameters as the objective leaves them at that point (a meniscus
    // or bottom beyond its limit held at the limit the model used): written
    // as a vertex instead, a simplex end 2e-5 cm beyond the limit stood in
    // the parameters, and what the end's checks then solved from them was
    // another model than the one judged.
    std::vector<float> at = end;
    ApplyObjectivePoint(at.data());
    f.CurrentRmsd = standing.value;
  } else {
    std::vector<float> at = end;  // the objective takes a point it may write to
    f.CurrentRmsd = DiscreteObjective(window)(at.data());
  }
  f.EvaluationCount = evaluations;
  f.SimulationCount = simulations;
  if (handed.stopped || FitOutcome.Interrupted) return;
  if (SamePoint(handed.stayedAt, end)) MarquardtStayedAt = end;
  if (handed.reached && !handed.converged) NoteFitNotConverged(handed.reason);
}

// The end of an annealing schedule that ends a discrete fit alone, judged
// as every such end is (JudgeScheduleEnd): first on the schedule's own
// evaluations around it (kept), as a simplex's end is: at its last
// temperature, 0, it moves as a plain simplex does, and its points model a
// valley the difference quotients of a Gauss-Newton model blur (ends
// 2.4-3.9 noise variances above the minimum were called converged where
// none of that model's trial steps gained two); then on DiscreteEndModelAt,
// which floats the loadings beside the values and whose curvature the
// judgement of what the data leave open takes. The model is left at the end
// the fit stays at, evaluated once more, and the fit's counters stay its
// own; a stop is noted (NoteAbortedFit) and the fit ends at that end.
void CheckSearchEndIsAMinimum(platform::WindowHandle window, int n, SimplexEvaluations& kept) {
  if (n == 0) return;
  std::vector<float> end(static_cast<std::size_t>(n) + 1, 0.0f);
  PackFloating(n, end.data());
  FitControlRecord& f = FitControl;
  const int evaluations = f.EvaluationCount, simulations = f.SimulationCount;
  const FitObjective objective = DiscreteObjective(window);
  ScheduleEndRoad road;
  // Only a way down: a step below it, at a minimum, would cost evaluations
  // the Gauss-Newton check after it does not need (1-3 at five of nine
  // minima of one species at noise 1e-3).
  road.evidence = DiscreteEndProblem(objective);
  road.check = [window] { return DiscreteEndCheck(window); };
  road.apply = [](std::vector<float>& at) { ApplyVertex(at.data()); };
  road.settle = [&](const std::vector<float>& at) {
    std::vector<float> point = at;  // the objective takes a point it may write to
    f.CurrentRmsd = objective(point.data());
    f.EvaluationCount = evaluations;
    f.SimulationCount = simulations;
  };
  road.stopped = NoteAbortedFit;
  road.handOver = [window, n](std::vector<float>& at, float& rmsd) {
    if (!FitOutcome.Interrupted) HandEndOverToMarquardt(window, n, at, rmsd);
  };
  // Where the check could not evaluate the end itself, the rmsd the
  // schedule found there is the end's.
  road.checkRmsdAtEnd = true;
  float endRmsd = f.CurrentRmsd;
  JudgeScheduleEnd(window, road, n, end, endRmsd, 1, false, kept);
}

// The last point of this fit's objective at which the Gauss-Newton check
// of a simplex end (JudgeSearchEnd on DiscreteEndModelAt) took no step, with the
// curvature it kept there; empty for none. The same check at the same
// point finds the same: the simplex from a far end, its cycles ending at
// the end the fit's own check took no step from, checked it again (16 of
// a fit's 143 evaluations on the example data). Only where no loadings
// float beside the values: their model starts at the loadings the last
// evaluation solved, which need not be the point's own. Forgotten where
// MarquardtStayedAt is.
struct SettledEndCheck {
  std::vector<float> point;  // elements 1..n
  KeptCurvature curvature;
};
SettledEndCheck SettledSimplexEnd;

// What this fit's searches found and need not find again
// (MarquardtStayedAt, SettledSimplexEnd) is forgotten.
void ForgetSearchesOfTheFit() {
  MarquardtStayedAt.clear();
  SettledSimplexEnd = {};
}

// The simplex cycles end where a fresh simplex finds no lower rmsd. With
// many points and parameters of very different sensitivity (the masses of a
// mixture beside their s) that can be far from the minimum: every vertex
// spread in s is so much worse that the simplex shrinks onto its start
// before it has moved along the masses. The end is therefore checked on
// the simplex's own evaluations around it (JudgeSimplexEnd): where a step
// they foresee gains more than two noise variances, the Gauss-Newton model
// of chi-square goes on from the point their steps reached; where they give
// no model, it checks the end alone. While it predicts a gain of more than
// two noise variances, the first of its steps (EndCheckTrials) that gains
// as much is taken, and the cycles go on from where the steps end. Where
// it predicts none at the point the simplex's own model reached, both
// models agree that the point is a minimum, and no round of cycles follows
// to say so again. The last round's end is handed over to
// Levenberg-Marquardt (HandEndOverToMarquardt), which says "converged"
// with the simplex wherever its search from there gains no more than two
// noise variances. Neither model sees every valley: on a close pair after
// an annealing schedule the simplex's contracted points modelled a minimum
// they missed by a quarter of a variance, and the Gauss-Newton model, its
// quotients wider than the valley in which the two species trade their
// masses, predicted 0.3 variances, where Levenberg-Marquardt's iterated
// steps went 10-12 lower (3 of 14 seeds). Its search from an end that is
// a minimum costs some 50 evaluations of a fit's 300-700.
//
// A point whose Gauss-Newton check took no step is not checked again in the
// same fit (SettledSimplexEnd).
void FinishSimplexFit(platform::WindowHandle window, int n, std::vector<float> end,
                      SimplexEvaluations& kept) {
  for (int round = 1;; ++round) {
    bool settled = false, stepped = false;
    // Whether the last step taken was a way down (more than kSettledGain,
    // as evaluated).
    bool wayDown = false;
    // Judged on the evaluations the simplex made around its end where they
    // give a model; by the Gauss-Newton model of the end where they do not.
    const SimplexEndJudgement judged = JudgeSimplexEnd(
        kept, DiscreteEndProblem(DiscreteObjective(window)), end, FitControl.CurrentRmsd);
    if (judged.modelled && !NoteAbortedFit()) {
      wayDown = judged.gains;
      settled = !judged.gains && judged.proves;
      end = judged.point;
      ApplyVertex(end.data());
    }
    // Where the simplex's own evaluations showed a way down, the
    // Gauss-Newton steps go on from the point their model reached: those
    // points span only the simplex's last region, so far above the minimum
    // each step of their model gains a little of a long way, which one or
    // two Gauss-Newton steps cover, where another round of cycles costs a
    // hundred evaluations or more. Only a Gauss-Newton step taken starts
    // another round. A step is taken where it gains more than one noise
    // variance: along a curved valley single steps each gain less than two
    // variances where several together gain more (a close pair: a step of
    // 1.97 variances predicted, four realised by Levenberg-Marquardt from
    // there). The steps are the fit's own evaluations.
    for (int step = 1; step <= kGaussNewtonSteps && !settled; ++step) {
      if (SamePoint(end, SettledSimplexEnd.point)) {
        settled = true;
        SettledSimplexEnd.curvature.KeepAgain();
        BackToEnd(window, end);
        break;
      }
      SearchEndProblem check = DiscreteEndCheck(window, wayDown);
      check.enough = kTriedGain;
      check.evaluationsCount = true;
      const SearchEndJudgement judgement = JudgeSearchEnd(window, check, n, end);
      settled = !judgement.Gains();
      if (settled) {
        BackToEnd(window, end);
      } else {
        end = judgement.point;
        ApplyVertex(end.data());
        FitControl.CurrentRmsd = judgement.rmsd;
        wayDown = ChiSquareGain(judgement.endRmsd, judgement.rmsd, FittedPointCount(),
                                EndCheckNoise()) > kSettledGain;
      }
      if (settled && !FitOutcome.Interrupted && !LoadingsFloatBeside::Apply() &&
          SamePoint(LastDiscreteEndCurvature().point, end))
        SettledSimplexEnd = {end, LastDiscreteEndCurvature()};
      stepped = stepped || !settled;
    }
    if (FitOutcome.Interrupted) return;
    if (!stepped || round == SearchEndRounds) {
      // The steps have already taken the fit to the point that gained. A
      // simplex run that used up its evaluations on the way proves no
      // minimum nor its absence at the end the fit went on to: the search
      // handed to says, and only a gain it realises leaves it unconverged.
      TakeBackSimplexBudgetVerdict();
      HandEndOverToMarquardt(window, n, end, FitControl.CurrentRmsd);
      return;
    }
    // The simplex has the last word from the point the steps reached.
    FitControl.FitRunning = true;
    end = SimplexCycles(window, n, kept);
    if (FitOutcome.Interrupted) return;
  }
}

// Which floating items are radial positions in the cell: the meniscus, the
// bottom, the synthetic-boundary overlay's position and the meniscus
// difference of sample and reference.
std::vector<bool> FloatingRadialPositions() {
  constexpr int kMeniscusDifferenceItem = 17, kOverlayPositionSlot = 25;
  const std::vector<int> items = FloatingItemNumbers(), slots = FloatingSlotNumbers();
  std::vector<bool> positions(items.size(), false);
  for (std::size_t k = 0; k < items.size() && k < slots.size(); ++k)
    positions[k] = items[k] == kMeniscusDifferenceItem ||
                   (items[k] == 0 && (slots[k] == MeniscusSlot || slots[k] == BottomSlot ||
                                      slots[k] == kOverlayPositionSlot));
  return positions;
}

// Meniscus and bottom are held within their limits, where the objective
// clamps them.
void SetDiscretePositionLimits() {
  const FitControlRecord& f = FitControl;
  const std::vector<int> items = FloatingItemNumbers(), slots = FloatingSlotNumbers();
  for (std::size_t k = 0; k < items.size() && k < slots.size(); ++k) {
    if (items[k] != 0) continue;
    const int i = static_cast<int>(k) + 1;
    if (slots[k] == MeniscusSlot && f.MINMENISCUS <= f.MAXMENISCUS)
      SetParameterLimits(i, f.MINMENISCUS, f.MAXMENISCUS);
    if (slots[k] == BottomSlot && f.MINBOTTOM <= f.MAXBOTTOM)
      SetParameterLimits(i, f.MINBOTTOM, f.MAXBOTTOM);
  }
}

// A logarithm of a constant stays within the range its entry takes, where
// the objective holds it.
void SetLogConstantLimits() {
  const std::vector<int> items = FloatingItemNumbers(), slots = FloatingSlotNumbers();
  const auto held = SlotLogConstants();
  for (std::size_t k = 0; k < items.size() && k < slots.size(); ++k) {
    if (items[k] != 0) continue;
    if (const LogConstantRange* range = held[static_cast<std::size_t>(slots[k])].range;
        range != nullptr)
      SetParameterLimits(static_cast<int>(k) + 1, range->least, range->most);
  }
}

// A molar mass or diffusion coefficient means nothing at or below 0: the
// search keeps every floated one positive.
void KeepMassesAndDPositive() {
  const std::vector<int> items = FloatingItemNumbers(), slots = FloatingSlotNumbers();
  const std::vector<MassOrDSlot> massOrD = MassOrDSpeciesSlots(ModelSelection.Kind);
  for (std::size_t k = 0; k < items.size() && k < slots.size(); ++k) {
    if (items[k] != 0) continue;
    for (const MassOrDSlot& m : massOrD)
      if (m.Slot == slots[k]) SetParameterPositive(static_cast<int>(k) + 1);
  }
}

// Levenberg-Marquardt set up for the discrete fit's n floated values: its
// work arrays allocated, the difference steps and the values' limits set.
void SetUpDiscreteMarquardt(int n) {
  AllocMarquardtArrays(n);
  SetDiscreteDerivativeSteps(FloatingItemNumbers());
  SetRadialPositionSteps(FloatingRadialPositions(), ScanRadialStep());
  SetDiscretePositionLimits();
  SetLogConstantLimits();
  KeepMassesAndDPositive();
}

// The discrete fit's problem as Levenberg-Marquardt sees it.
MarquardtProblem DiscreteMarquardtProblem(platform::WindowHandle window) {
  MarquardtProblem problem;
  problem.objective = DiscreteObjective(window);
  problem.fitPoints = ScanFitPoints;
  problem.fitModel = ScanFitModel;
  problem.fitChiSquare = ScanFitChiSquare;
  problem.window = window;
  problem.noise = EndCheckNoise();
  problem.farRmsd = FarFromTheDataRmsd();
  // A difference point or a check's point can lie a little below the end of
  // the search; the fit's result is never worse than a point it evaluated.
  problem.endAtBestEvaluated = true;
  return problem;
}

HandedOverSearch DiscreteMarquardtFromEnd(platform::WindowHandle window, int n,
                                          const std::vector<float>& start,
                                          const MarquardtKnownEnd* known, MarquardtKnownEnd& last) {
  std::vector<float> point = start;
  SetUpDiscreteMarquardt(n);
  MarquardtProblem problem = DiscreteMarquardtProblem(window);
  problem.knownStart = known;
  const bool finished = MarquardtMinimize(problem, point.data(), n);
  last = MarquardtWork.LastEnd;
  HandedOverSearch search = MarquardtSearchEnd(point, n, finished, problem.noise);
  search.rmsd = finished ? ScanRmsd() : FitAbortRmsd;
  search.points = FittedPointCount();
  FreeMarquardtArrays();
  search.stopped = !finished || NoteAbortedFit();
  return search;
}

// A fit repeated on a finer discretisation by the measurement of its
// model's error: the fit that measures checks the end.
bool RefiningDiscreteModel = false;

// A floated meniscus or bottom moves within its range. A range without an
// upper limit (0: never set) holds no cell end: it is the automatic one
// around the value, as the limits dialog reads a 0. Held to the range 0 - 0,
// the meniscus went to 0, where no model can be computed, and the fit ended
// at the rmsd of a model it never made. A range with an upper limit stays as
// given.
void RangesForFloatedCellEnds() {
  const ModelParametersRecord& mp = ModelParameters;
  FitControlRecord& f = FitControl;
  const MeniscusBottomRanges automatic = AutomaticMeniscusBottomLimits();
  if (mp.MeniscusFitted && !(f.MAXMENISCUS > 0.0f)) {
    f.MINMENISCUS = automatic.MinMeniscus;
    f.MAXMENISCUS = automatic.MaxMeniscus;
  }
  if (mp.BottomFitted && !(f.MAXBOTTOM > 0.0f)) {
    f.MINBOTTOM = automatic.MinBottom;
    f.MAXBOTTOM = automatic.MaxBottom;
  }
}

// The live display stays off while a fit runs: live keeps its setting, which
// the caller restores. False, with the setting restored, when the fit cannot
// start.
bool BeginFit(platform::WindowHandle window, bool& live) {
  live = SpeciesSignals.LiveRunDisplay;
  SpeciesSignals.LiveRunDisplay = false;
  if (!FitPreconditions(window)) {
    SpeciesSignals.LiveRunDisplay = live;
    return false;
  }
  if (!DlsDataMode) RangesForFloatedCellEnds();
  BeginFitOutcome();
  // Only this fit's own searches say what its end determines.
  ForgetSearchEndCurvature();
  return true;
}

// The rms difference over the fitted points of the fit's end simulated at
// `finer` from the model as it stands (its loadings and systematic noise
// solved anew for the finer model: the part of the numerical error they
// cannot absorb); the model then stands as the fit left it, put back where
// the objective solved it (SolvedModelKept), else simulated again at the
// settings it had (every simulation of a point gives the same model), and
// the fit's counters and rmsd are as they were.
double DiscreteModelDifference(platform::WindowHandle window,
                               const LammSolverSettingsRecord& finer) {
  FitControlRecord& f = FitControl;
  const std::vector<float> model = FittedModelValues();
  const LammSolverSettingsRecord kept = LammSolverSettings;
  const int evaluations = f.EvaluationCount, simulations = f.SimulationCount;
  const float rmsd = f.CurrentRmsd;
  std::vector<float> values;
  bool stopped = false;
  {
    SolvedModelKept standing;
    ComputationAbort = false;
    LammSolverSettings = finer;
    // A finer solution that failed leaves no model of this point: its arrays
    // are no measure of anything.
    const bool solved = SimulateModel(window);
    if (solved && !ComputationAbort) values = FittedModelValues();
    stopped = ComputationAbort;
    LammSolverSettings = kept;
    ComputationAbort = false;
    if (!standing.PutBack()) SimulateModel(window);
  }
  if (stopped) ComputationAbort = true;
  f.EvaluationCount = evaluations;
  f.SimulationCount = simulations;
  f.CurrentRmsd = rmsd;
  if (values.size() != model.size() || model.empty()) return -1.0;
  return RmsDifference(values, model);
}

// The fit's end solved again at the current settings, its parameters where
// they stand (the loadings and systematic noise solved anew); the fit's
// counters stay its own. A solution that failed leaves the end without a
// model, and its rmsd says so (FitAbortRmsd), not that of whatever the
// arrays still hold.
bool ResolveDiscreteEnd(platform::WindowHandle window) {
  FitControlRecord& f = FitControl;
  const int evaluations = f.EvaluationCount, simulations = f.SimulationCount;
  ComputationAbort = false;
  const bool solved = SimulateModel(window);
  f.EvaluationCount = evaluations;
  f.SimulationCount = simulations;
  if (!ComputationAbort) {
    ScanRmsd();
    if (!solved) f.CurrentRmsd = FitAbortRmsd;
    return true;
  }
  NoteFitInterrupted();
  return false;
}

// The fit again from its end, by the optimiser chosen (an annealing's
// schedule is not run again, only the optimiser that ends it).
bool RefitDiscreteModel(platform::WindowHandle window) {
  FitControlRecord& f = FitControl;
  const float temperature = f.AnnealTemperature;
  f.AnnealTemperature = 0.0f;
  RefiningDiscreteModel = true;
  FitDriver(window);
  RefiningDiscreteModel = false;
  f.AnnealTemperature = temperature;
  return !FitOutcome.Interrupted;
}

}  // namespace

namespace {

// What the data do not determine of a discrete fit's end (FloatedValuesLeftOpen):
// such values would otherwise be shown as results wherever the optimiser
// happened to leave them in a flat valley. The loadings solved as linear
// parameters are judged floated beside the other values (the Gauss-Newton
// check of the simplex and of annealing takes its curvature so); where
// the last search left no curvature at this very end (the check of a
// Levenberg-Marquardt end holds no such loadings, and a check that stepped
// on took its curvature before the step), it is computed at the end. The
// model stands at the end afterwards, evaluated once more where anything
// else was, and the fit's counters stay its own.
std::vector<std::string> UndeterminedAtEnd(platform::WindowHandle window) {
  const int n = PackFloating(0, nullptr);
  if (n == 0) return {};
  std::vector<float> end(static_cast<std::size_t>(n) + 1, 0.0f);
  PackFloating(n, end.data());
  FitControlRecord& f = FitControl;
  const int evaluations = f.EvaluationCount, simulations = f.SimulationCount;
  const FitObjective objective = DiscreteObjective(window);
  OpenAtEnd open;
  {
    const LoadingsFloatBeside loadings;
    FloatedEnd judged;
    const int m = loadings.Active() ? PackFloating(0, nullptr) : n;
    judged.point.assign(static_cast<std::size_t>(m) + 1, 0.0f);
    PackFloating(m, judged.point.data());
    judged.objective = loadings.Active() ? DiscreteObjective(window) : objective;
    judged.setDerivativeSteps = [] {
      SetDiscreteDerivativeSteps(FloatingItemNumbers());
      SetDiscretePositionLimits();
      SetLogConstantLimits();
    };
    judged.read = [](int count, float* values) { PackFloating(count, values); };
    judged.limits = DiscreteValueLimits();
    judged.values = DiscreteJudgedValues();
    open = FloatedValuesLeftOpen(window, judged);
  }
  NoteAbortedFit();
  if (open.evaluated) {
    f.CurrentRmsd = objective(end.data());
    f.EvaluationCount = evaluations;
    f.SimulationCount = simulations;
    UpdateResiduals(false);
  }
  return open.warnings;
}

// Whether every floated value of end[1..n] stands at a limit the searches
// hold it in (DiscreteValueLimits).
bool EveryValueAtALimit(int n, const std::vector<float>& end) {
  const std::function<void(float*)> limits = DiscreteValueLimits();
  for (int i = 1; i <= n; ++i)
    if (!AtALimit(limits, end, i)) return false;
  return true;
}

// The simplex from a fit's converged end[1..n] as a simplex fit started
// there searches (its cycles, drawing the spreads such a fit draws, and the
// checks of their end, which hand it to Levenberg-Marquardt:
// FinishSimplexFit), gone on from while its end lies more than
// EndSettledGain noise variances lower; after SearchEndRounds such rounds
// the fit says "NOT CONVERGED" with the gain the last one realised, at the
// end it reached. A search's end and verdict are taken only where it gains
// so; otherwise the end stays with the outcome it had, its model evaluated
// once more.
// The fit's counters stay its own.
void SimplexFromAFarEnd(platform::WindowHandle window, int n, std::vector<float>& end) {
  FitControlRecord& f = FitControl;
  for (int round = 1; !FitOutcome.Interrupted && FitOutcome.Converged; ++round) {
    const float endRmsd = f.CurrentRmsd;
    const int evaluations = f.EvaluationCount, simulations = f.SimulationCount;
    const FitOutcomeRecord outcome = FitOutcome;
    SimplexEvaluations kept(n);
    // The spreads of a fit started at this end: drawn on from the fit's
    // own, the simplex from a simplex fit's end sampled other points than
    // a fit from there, and missed the way down that one took.
    FitSpreads::StartAgain();
    f.FitRunning = true;
    std::vector<float> reached = SimplexCycles(window, n, kept);
    // Cycles that end where they started, at an end Levenberg-Marquardt
    // from there stayed at, found nothing below it. The checks of a simplex
    // end look for a way down the cycles shrank short of, by a Gauss-Newton
    // model of the end and Levenberg-Marquardt from it; that search, whose
    // steps and end checks iterate such models, has already stayed at this
    // very point. On the batch reference's discrete example (one species on
    // three) they cost 17 of the fit's 65 evaluations and moved nothing.
    // The end stays with its outcome, its model standing where the cycles'
    // last evaluation left it, at the end as the objective holds it.
    const bool everySearchStayed = SamePoint(reached, end) && SamePoint(end, MarquardtStayedAt);
    if (!FitOutcome.Interrupted && !EvaluationFailed(f.CurrentRmsd) && !everySearchStayed)
      FinishSimplexFit(window, n, std::move(reached), kept);
    f.EvaluationCount = evaluations;
    f.SimulationCount = simulations;
    if (FitOutcome.Interrupted) return;
    if (everySearchStayed) {
      FitOutcome = outcome;
      f.CurrentRmsd = endRmsd;
      return;
    }
    const float rmsd = f.CurrentRmsd;
    const double gain = ChiSquareGain(endRmsd, rmsd, FittedPointCount(), EndCheckNoise());
    if (EvaluationFailed(rmsd) || !(gain > EndSettledGain)) {
      // The end stays, with its outcome: what the search said of an end
      // not taken, and of the points it could not evaluate, is no word on
      // this one.
      FitOutcome = outcome;
      ApplyVertex(end.data());
      std::vector<float> at = end;  // the objective takes a point it may write to
      f.CurrentRmsd = DiscreteObjective(window)(at.data());
      return;
    }
    PackFloating(n, end.data());
    const std::string still = AfterAGainingStart(round, gain);
    if (!still.empty()) {
      if (FitOutcome.Converged) NoteFitNotConverged(still);
      return;
    }
  }
}

// An end far from its data (the misfit warning's bound), whichever
// optimiser reached it, is handed to Levenberg-Marquardt once more, started
// again while it gains (HandEndOverToMarquardt). There the objective runs
// rough and in long valleys of several values together, and each search's
// own checks see only as far as its steps: ends every check confirmed lay
// 4-34 noise variances above what a search from them reached, and one
// 125,000. Near the data (every ordinary end) nothing runs. Nor where every
// value stands at a limit: no search moves such an end. known: the end of
// the fit's own Levenberg-Marquardt search (HandEndOverToMarquardt).
// The end Levenberg-Marquardt leaves is then searched by the simplex as a
// simplex fit from it would search it (SimplexFromAFarEnd), gone on from
// while that gains. Far from the data chi-square jumps by some 100 noise
// variances between points a thousandth of a value apart, so a point a
// search evaluates can lie that far below an end no model or probe of it
// foresees: Levenberg-Marquardt from (s 0.0005 S, M 0.3 Da) ended
// "converged", its chi-square said to stray by 2.3 noise variances, where
// the simplex from that end went 141.9 lower, and the simplex's own end
// was called converged where the simplex and Levenberg-Marquardt from it
// went 2,342 lower. Only the searches run from the end tell what they
// find there.
void SearchAFarEndAgain(platform::WindowHandle window, const MarquardtKnownEnd* known) {
  FitControlRecord& f = FitControl;
  if (FitOutcome.Interrupted || f.FitAbort) return;
  if (!(static_cast<double>(f.CurrentRmsd) > FarFromTheDataRmsd())) return;
  const int n = PackFloating(0, nullptr);
  if (n == 0) return;
  std::vector<float> end(static_cast<std::size_t>(n) + 1, 0.0f);
  PackFloating(n, end.data());
  if (EveryValueAtALimit(n, end)) return;
  HandEndOverToMarquardt(window, n, end, f.CurrentRmsd, known);
  PackFloating(n, end.data());
  SimplexFromAFarEnd(window, n, end);
  UpdateResiduals(false);
}

// The checks every end of a discrete fit passes, searched or not: what the
// data leave open, the misfit against the noise, values no particle has,
// and of correlation functions their decay.
void JudgeDiscreteEnd(const std::vector<std::string>& undetermined) {
  if (!FitOutcome.Interrupted)
    for (const std::string& name : undetermined) AddFitWarning(name);
  CheckDiscreteFitOutcome();
  CheckDlsDiscreteFitEnd();
}

// The end of every discrete fit: what the data do not determine, its
// model's numerical error measured (and the model refined where it must
// be), and the checks of its end. What the data leave open is judged at the
// end the search reached, on the discretisation it ran: the measurement
// leaves the model as it solved it, finer where it refined it, and the
// user's settings in force. known: the end of the fit's own
// Levenberg-Marquardt search, the model standing there (nullptr for none).
void EndDiscreteFit(platform::WindowHandle window, const MarquardtKnownEnd* known = nullptr) {
  // A fit that ended where no model could be computed has nothing to
  // measure or check: the Fit command reports it as failed.
  if (EvaluationFailed(FitControl.CurrentRmsd)) return;
  // The fit repeated on a finer discretisation ends far from its data as
  // any fit does, and is searched again there, on the discretisation it
  // ran: skipped, its end was called converged where Levenberg-Marquardt
  // from it went 98 noise variances lower on that very discretisation. The
  // fit that refines it measures and checks that end.
  SearchAFarEndAgain(window, known);
  ForgetSearchesOfTheFit();
  if (RefiningDiscreteModel) return;
  if (EvaluationFailed(FitControl.CurrentRmsd)) return;
  std::vector<std::string> undetermined;
  if (!FitOutcome.Interrupted) undetermined = UndeterminedAtEnd(window);
  if (!FitOutcome.Interrupted && SimulatedByLammSolutions()) {
    ModelErrorRoad road;
    road.difference = [window](const LammSolverSettingsRecord& finer) {
      return DiscreteModelDifference(window, finer);
    };
    road.refit = [window] { return RefitDiscreteModel(window); };
    road.resolve = [window] { return ResolveDiscreteEnd(window); };
    const int n = PackFloating(0, nullptr);
    std::vector<float> end(static_cast<std::size_t>(n) + 1, 0.0f);
    PackFloating(n, end.data());
    road.backToEnd = [window, end]() mutable {
      UnpackFloating(end.data());
      FitControl.FitAbort = false;
      return ResolveDiscreteEnd(window);
    };
    road.endValues = DiscreteFloatedValues;
    road.objective = DiscreteObjective(window);
    road.keepEnd = [] {
      const auto standing = std::make_shared<SolvedModelKept>();
      return std::function<bool()>([standing] { return standing->PutBack(); });
    };
    road.limits = DiscreteValueLimits();
    road.steps = SimulatedWithStepBoundaries();
    MeasureAndRefineModel(road);
    UpdateResiduals(false);
    // Nor is an end that the measurement left without a model (its finer
    // fit, and the converged end solved again, failed) a result to check:
    // its rmsd is the failure's mark, not a misfit.
    if (EvaluationFailed(FitControl.CurrentRmsd)) return;
  }
  JudgeDiscreteEnd(undetermined);
}

// The end of a discrete fit shown, saved and drawn, the live display set
// back as the user had it.
void ShowDiscreteEnd(platform::WindowHandle window, bool live) {
  SpeciesSignals.LiveRunDisplay = live;
  SaveFinal(window);
  Repaint(window);
  ShowFitEndStatus(window);
  DrawFinal(window);
}

// Nothing floats: the model at the values the user gave is the fit's end.
// It is evaluated once (the loadings and systematic noise solved as every
// evaluation solves them) and judged by the checks of every end; a fit of
// nothing (a time-dependent series of a model held whole) said nothing of
// a model far from its data. Its numerical error is not measured: a finer
// solution would cost more than the fit, and the solver's bound stands in.
// An end without a model (its evaluation failed or was stopped) is judged
// by nobody, as any such end.
bool EndWithoutSearch(platform::WindowHandle window, bool live) {
  FitControlRecord& f = FitControl;
  float none = 0.0f;
  f.CurrentRmsd = DiscreteObjective(window)(&none);
  f.FitRunning = false;
  NoteAbortedFit();
  UpdateResiduals(false);
  if (!EvaluationFailed(f.CurrentRmsd)) JudgeDiscreteEnd({});
  ShowDiscreteEnd(window, live);
  return true;
}

}  // namespace

void MeasureSimulatedModel(platform::WindowHandle window) {
  if (!SimulatedByLammSolutions() || ComputationAbort) return;
  ModelErrorRoad road;
  road.difference = [window](const LammSolverSettingsRecord& finer) {
    return DiscreteModelDifference(window, finer);
  };
  road.refit = [window] {
    ComputationAbort = false;
    SimulateModel(window);
    return !ComputationAbort;
  };
  MeasureAndRefineModel(road);
  UpdateResiduals(false);
}

std::vector<float> DiscreteFloatedValues() {
  // Packing clamps a floated setting that lies outside the optimisers'
  // range: asking which values an end has changes none of them.
  const FloatingSettingValues settings = SaveFloatingSettings();
  const int n = PackFloating(0, nullptr);
  std::vector<float> values(static_cast<std::size_t>(n) + 1, 0.0f);
  PackFloating(n, values.data());
  RestoreFloatingSettings(settings);
  return values;
}

bool RunDiscreteModel(platform::WindowHandle window, bool measure) {
  // A Run of the very values a fit ended at solves the objective that end
  // was reached on, so that it shows the fit's own chi-square. A model
  // without a discretisation of its own has no such end.
  std::optional<OnTheEndsDiscretization> onTheEnd;
  if (SimulatedByLammSolutions()) onTheEnd.emplace(DiscreteFloatedValues);
  const bool simulated = SimulateModel(window);
  if (simulated && !ComputationAbort && measure) MeasureSimulatedModel(window);
  return simulated && !ComputationAbort;
}

namespace {

// The cumulant analysis of DLS data with its mean D floated starts at the
// lowest minimum its starts reach (CumulantStart.h); the other minima are
// kept for the word at its end.
struct CumulantStarts {
  std::vector<CumulantMinimum> others;
  int meanD = 0;
};

CumulantStarts StartCumulantAnalysis(platform::WindowHandle window, int n) {
  CumulantStarts starts;
  if (ModelSelection.Kind != ModelKind::CumulantAnalysis || !DlsDataMode) return starts;
  const std::vector<int> items = FloatingItemNumbers(), slots = FloatingSlotNumbers();
  int mu2 = 0;
  for (std::size_t k = 0; k < items.size() && k < slots.size(); ++k) {
    if (items[k] != 0) continue;
    if (slots[k] == 1) starts.meanD = static_cast<int>(k) + 1;
    if (slots[k] == 2) mu2 = static_cast<int>(k) + 1;
  }
  if (starts.meanD == 0) return starts;
  starts.others = StartCumulantFitAtLowestMinimum(DiscreteObjective(window), n, starts.meanD, mu2);
  return starts;
}

// Says where another minimum lies within the noise of the fit's end.
void SayOtherCumulantMinimum(const CumulantStarts& starts) {
  if (starts.meanD == 0 || starts.others.empty() || FitOutcome.Interrupted) return;
  const int n = PackFloating(0, nullptr);
  std::vector<float> end(static_cast<std::size_t>(n) + 1, 0.0f);
  PackFloating(n, end.data());
  const std::string other =
      OtherCumulantMinimumWithinNoise(starts.others, end, FitControl.CurrentRmsd, starts.meanD);
  if (!other.empty()) AddFitWarning(other);
}

}  // namespace

bool FitDriver(platform::WindowHandle window) {
  ForgetSearchesOfTheFit();
  const FitSpreads spreads;
  const OnTheEndsDiscretization discretization(DiscreteFloatedValues);
  const SimplexRunsOfAJudgedFit judged;
  FitControlRecord& f = FitControl;
  const OptimizerChoice kind = FitDriverSettings.OptimizerKind;
  if (kind == OptimizerChoice::SimulatedAnnealing && f.AnnealTemperature > 0.0f)
    return AnnealFit(window);
  if (kind == OptimizerChoice::LevenbergMarquardt ||
      (kind == OptimizerChoice::SimulatedAnnealing && f.AnnealThenLM &&
       f.AnnealTemperature == 0.0f))
    return MLOptimize(window);

  f.OptimizerStep = 0;
  bool live = false;
  if (!BeginFit(window, live)) return false;
  f.FitRunning = true;
  StartCounters(window);
  const int n = PackFloating(0, nullptr);
  if (n == 0) return EndWithoutSearch(window, live);
  const CumulantStarts cumulant = StartCumulantAnalysis(window, n);
  SimplexEvaluations kept(n);
  std::vector<float> end = SimplexCycles(window, n, kept);
  if (!FitOutcome.Interrupted && !EvaluationFailed(f.CurrentRmsd))
    FinishSimplexFit(window, n, std::move(end), kept);
  UpdateResiduals(false);
  EndDiscreteFit(window);
  SayOtherCumulantMinimum(cumulant);
  ShowDiscreteEnd(window, live);
  return true;
}

bool AnnealFit(platform::WindowHandle window) {
  ForgetSearchesOfTheFit();
  const FitSpreads spreads;
  FitControlRecord& f = FitControl;
  f.AnnealTemperature = f.AnnealStartTemperature;
  f.OptimizerStep = 0;
  bool live = false;
  if (!BeginFit(window, live)) return false;
  StartCounters(window);
  f.FitRunning = true;
  const int n = PackFloating(0, nullptr);
  if (n == 0) return EndWithoutSearch(window, live);
  const CumulantStarts cumulant = StartCumulantAnalysis(window, n);
  OneBasedArray<float> point(1, n);
  PackFloating(n, point.data());
  // The schedule's evaluations, the evidence its end is judged on.
  SimplexEvaluations kept(n);
  AnnealProblem problem;
  problem.objective = DiscreteObjective(window);
  problem.showBest = ShowDiscreteBest(window, true);
  problem.initialSimplex = [](int count, float** p) { InitialSimplex(count, p); };
  problem.applyPoint = [](float* v) { UnpackFloating(v); };
  problem.readPoint = [n](float* v) { PackFloating(n, v); };
  const bool annealed =
      AnnealMinimize(problem, point.data(), n, FitDriverSettingsRecord::SimplexTolerance, &kept);
  f.FitRunning = false;
  SpeciesSignals.LiveRunDisplay = live;
  if (!annealed) return false;  // a schedule of fewer than two temperatures
  UpdateResiduals(false);
  // A fit that follows the schedule measures the end itself; a schedule the
  // user stopped ends the whole fit at its best point.
  const bool followed = (f.AnnealThenLM || f.AnnealThenSimplex) && !FitOutcome.Interrupted;
  if (!followed && !FitOutcome.Interrupted && !EvaluationFailed(f.CurrentRmsd))
    CheckSearchEndIsAMinimum(window, n, kept);
  if (!followed) {
    EndDiscreteFit(window);
    SayOtherCumulantMinimum(cumulant);
  }
  SaveFinal(window);
  f.AnnealTemperature = 0.0f;
  if (followed) {
    // The final pass begins an outcome of its own; the schedule's failed
    // evaluations are the same fit's.
    const FailedEvaluationsOfTheFit schedule;
    FitDriver(window);
    schedule.AddToTheOutcome();
  } else {
    Repaint(window);
    ShowFitEndStatus(window);
  }
  f.AnnealTemperature = f.AnnealStartTemperature;
  return true;
}

bool MLOptimize(platform::WindowHandle window) {
  ForgetSearchesOfTheFit();
  FitControlRecord& f = FitControl;
  f.OptimizerStep = 0;
  bool live = false;
  if (!BeginFit(window, live)) return false;
  StartCounters(window);
  const int n = PackFloating(0, nullptr);
  if (n == 0) return EndWithoutSearch(window, live);
  const CumulantStarts cumulant = StartCumulantAnalysis(window, n);
  SetUpDiscreteMarquardt(n);
  OneBasedArray<float> p(1, n);
  PackFloating(n, p.data());
  MarquardtProblem problem = DiscreteMarquardtProblem(window);
  problem.afterSmallStep = [window] {
    SaveFinal(window);
    ShowFitStatus(window);
  };
  // The status block follows the step line: the values and rmsd of the
  // point each step ends at.
  problem.afterStep = [window](float* point, double rmsd) {
    ApplyObjectivePoint(point);
    FitControl.CurrentRmsd = static_cast<float>(rmsd);
    ShowFitStatus(window);
  };
  // The derivatives cost one evaluation per parameter: the line shows how
  // far the current set has come.
  WindowProgressLine progress(window, 10, 10);
  problem.progress = [&progress](float fraction) { progress.Update(fraction); };
  const bool normal = MarquardtMinimize(problem, p.data(), n);
  if (normal) WriteMarquardtReport(MarquardtReportFile(), p.data(), n);
  if (normal && MarquardtWork.EndCurvatureKnown) {
    // The check's curvature is that of the end the search stays at.
    std::vector<float> end(static_cast<std::size_t>(n) + 1, 0.0f);
    PackFloating(n, end.data());
    KeepSearchEndCurvature(MarquardtWork.EndCurvature, n, MarquardtWork.EndNoiseVariance, end);
  }
  // Stopped, the model stands at the last accepted point, evaluated once
  // more: the best values so far, which the Fit command shows as such.
  if (!normal)
    MarkFitStoppedByUser();
  else if (!MarquardtWork.SearchConverged)
    NoteFitNotConverged(MarquardtWork.NotConvergedReason);
  const MarquardtKnownEnd searchEnd = MarquardtWork.LastEnd;
  FreeMarquardtArrays();
  UpdateResiduals(false);
  EndDiscreteFit(window, normal ? &searchEnd : nullptr);
  SayOtherCumulantMinimum(cumulant);
  SpeciesSignals.LiveRunDisplay = live;
  SaveFinal(window);
  Repaint(window);
  ShowFitEndStatus(window);
  if (normal && DebugLog) DebugLog(window, " --> MLOptimize DONE");
  return normal;
}
