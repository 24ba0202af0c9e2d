#include "app/run/RunFitCommands.h"

#include "state/PriorSettings.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/support/CommandTable.h"
#include "app/eqtest/EqTestCommands.h"
#include "app/models/ModelCommands.h"
#include "app/run/HelpWizard.h"
#include "app/support/LoadingSupport.h"
#include "app/support/OptionBoxes.h"
#include "app/support/ProgramOptions.h"
#include "state/LoadOptions.h"
#include "state/ModelSelection.h"
#include "state/ProgramFlags.h"
#include "app/run/BoundaryAnalysisCommands.h"
#include "app/support/TXLAWindow.h"
#include "data/DataSetLinks.h"
#include "data/LoadMessages.h"
#include "data/ScanDataSet.h"
#include "data/ScanReaderOptions.h"
#include "state/SolventConditions.h"
#include "display/CursorLineDrawing.h"
#include "display/MainPlots.h"
#include "display/MainWindowPaint.h"
#include "display/WindowCoordinates.h"
#include "state/PaintState.h"
#include "state/ScreenModes.h"
#include "distributions/ContiFit.h"
#include "distributions/RunContiSed.h"
#include "state/DistributionSettingsRecords.h"
#include "state/DistributionResultRecords.h"
#include "state/FitOutcome.h"
#include "data/CommonRadialGrid.h"
#include "state/PriorSettings.h"
#include "distributions/DistributionTimeCourse.h"
#include "engines/GlobalLammSolver.h"
#include "equilibrium/EqBuoyantMass.h"
#include "models/FitDriver.h"
#include "models/FitOutcomeChecks.h"
#include "models/FitResultDisplay.h"
#include "models/FloatingItems.h"
#include "models/GlobalLammState.h"
#include "models/NelderMead.h"
#include "models/ParameterPacking.h"
#include "models/SimulateModel.h"
#include "models/TempParameterFile.h"
#include "platform/ReplacingFile.h"
#include "state/FitControl.h"
#include "state/LammSolverSettings.h"
#include "state/ModelParameters.h"
#include "state/ParameterVector.h"
#include "platform/Platform.h"
#include "ui/Boxes.h"
#include "ui/Sounds.h"
#include "state/ComputationAbort.h"

RunFitStateRecord RunFitState;

namespace {

constexpr int kFitMAndSCommand = 217;

// Runs f with the window's busy byte set, reset on every path.
template <class F>
void WhileBusy(bool& busy, F&& f) {
  busy = true;
  f();
  busy = false;
}

// A range limit moves: its old line is painted over in white and the dashed
// line drawn at the new value.
void MoveLimitLine(TXLAWindow& window, float& limit, float value, CursorLineKind kind) {
  const CWINPlot* plot = display::MainPlots.DataPlot.get();
  if (plot != nullptr && window.Host() != nullptr) {
    display::DrawCursorLine(window.Host(), display::ValueToWindowX(*plot, limit), platform::kWhite);
    display::DrawDashedCursorLine(window.Host(), display::ValueToWindowX(*plot, value),
                                  display::CursorLineColour(kind), display::kRangeLineDashes);
  }
  limit = value;
}

// The fit limits against the meniscus and bottom ranges: true when the fit
// may go on (possibly after the user let a range be moved).
bool FitLimitsAccepted(TXLAWindow& window) {
  auto& fc = FitControl;
  const auto& d = ScanDataSet;
  auto ask = [&](const char* text) { return AskYesNoBox(window, text, "PROBLEM WITH FITTING"); };
  if (ModelParameters.MeniscusFitted && d.FitLeftLim > 0.0f && fc.MAXMENISCUS > 0.0f &&
      d.FitLeftLim < fc.MAXMENISCUS) {
    if (!ask("Left fitting limit is at smaller radius than maximum potential meniscus value.\n"
             "This could cause problems during the fit.\nFix by repositioning maximum meniscus?"))
      return false;
    MoveLimitLine(window, fc.MAXMENISCUS, d.FitLeftLim - 0.001f, CursorLineKind::MeniscusHighLine);
  }
  if (ModelParameters.BottomFitted && d.FitRightLim > 0.0f && fc.MINBOTTOM > 0.0f &&
      d.FitRightLim > fc.MINBOTTOM) {
    if (!ask("Right fitting limit is at higher radius than minimum potential bottom value.\n"
             "This could cause problems during the fit.\nFix by repositioning minimum bottom?"))
      return false;
    MoveLimitLine(window, fc.MINBOTTOM, d.FitRightLim + 0.001f, CursorLineKind::BottomLowLine);
  }
  return true;
}

// A computation that failed leaves the plots of the last good state on
// screen and shows no result text: its numbers would describe nothing the
// user asked for.
void AfterComputation(TXLAWindow& window, bool succeeded) {
  if (succeeded) {
    StampResultOfModelInForce();
    PaintState.FitResultPending = true;
    ScanDataSet.DataChanged = false;
    // A model whose error was not measured says so beside its rmsd.
    const bool model = !LoadOptions.EqTestMode && !IsVanHoldeWeischetFamily(ModelSelection.Kind);
    if (model && FitOutcome.ModelError < 0.0 && FitOutcome.ModelErrorNotMeasured.empty())
      FitOutcome.ModelErrorNotMeasured = "no finer solution of this model was made";
  }
  RepaintMainWindow(window.Handle());
}

// Both passes of the main window's paint, straight into the window and on
// screen at once; a result text still due (FitResultPending) stays due.
void PaintNow(platform::WindowHost& host, bool resultPendingWhilePainting) {
  const bool resultPending = PaintState.FitResultPending;
  PaintState.FitResultPending = resultPendingWhilePainting;
  platform::Canvas& canvas = host.ClientCanvas();
  display::PaintContext context;
  context.host = &host;
  context.client = host.ClientSize();
  for (const bool erase : {true, false}) {
    canvas.Save();
    display::PaintMainWindow(canvas, erase, context);
    canvas.Restore();
  }
  PaintState.FitResultPending = resultPending;
  host.UpdateNow();
}

// Paints the window now, inside the command, so that the result the wizard
// talks about is on screen when its boxes ask. The paint the command asked
// for still follows when it returns, and it draws the result text again.
// The result is whole here even where a command around the run still holds
// the window's paints back (a load restoring the previous analysis runs it
// before the load has ended), so the paint is not deferred.
void ShowResultNow(TXLAWindow& window) {
  platform::WindowHost* host = window.Host();
  if (host == nullptr || RedrawSuppressed) return;
  PaintNow(*host, PaintState.FitResultPending);
}

// Whether there is a cell and a fit range for the checks below to judge:
// velocity scans loaded, meniscus, bottom and both fitting limits set.
bool CellAndFitLimitsSet() {
  const auto& d = ScanDataSet;
  const auto& mp = ModelParameters;
  return !DlsDataMode && d.NFILES > 0 && mp.Meniscus > 0.0f && mp.Bottom > 0.0f &&
         d.FitLeftLim > 0.0f && d.FitRightLim > 0.0f;
}

// Meniscus and bottom must enclose the fit range: a meniscus beyond the
// right fit limit (or a bottom before the left one) leaves no data between
// them, every evaluation fails, and the fit limits moved to follow such a
// meniscus would end inverted. Refused here with one message, before
// anything changes.
bool CellEnclosesFitRange(TXLAWindow& window) {
  const auto& d = ScanDataSet;
  const auto& mp = ModelParameters;
  if (!CellAndFitLimitsSet()) return true;
  std::string problem;
  if (mp.Meniscus >= mp.Bottom)
    problem = FormatText("The meniscus at %.4f cm is not below the bottom at %.4f cm.",
                         static_cast<double>(mp.Meniscus), static_cast<double>(mp.Bottom));
  else if (mp.Meniscus >= d.FitRightLim)
    problem = FormatText("The meniscus at %.4f cm lies beyond the right fitting limit at %.4f cm.",
                         static_cast<double>(mp.Meniscus), static_cast<double>(d.FitRightLim));
  else if (mp.Bottom <= d.FitLeftLim)
    problem = FormatText("The bottom at %.4f cm lies before the left fitting limit at %.4f cm.",
                         static_cast<double>(mp.Bottom), static_cast<double>(d.FitLeftLim));
  else if (d.FitLeftLim >= d.FitRightLim)
    problem = FormatText("The left fitting limit at %.4f cm is not below the right one at %.4f cm.",
                         static_cast<double>(d.FitLeftLim), static_cast<double>(d.FitRightLim));
  if (problem.empty()) return true;
  PlayErrorSound();
  ShowOkBox(window,
            problem +
                "\nNo data lie between meniscus and bottom: nothing was computed.\n"
                "Correct meniscus and bottom (Parameters) or the fitting limits.",
            "PROBLEM WITH FITTING", platform::BoxIcon::Warning);
  return false;
}

// A Run computes the model between meniscus and bottom only: a fitting
// limit outside them takes in radii where the model has no value, and
// every solver refuses its set-up with a message of its own that names
// neither the limit nor the cell. Refused here, naming the limit, before
// anything changes. (A Fit moves such a limit onto the cell with a note.)
bool FitLimitsInsideTheCell(TXLAWindow& window) {
  const auto& d = ScanDataSet;
  const auto& mp = ModelParameters;
  if (!CellAndFitLimitsSet()) return true;
  std::string problem;
  if (d.FitLeftLim < mp.Meniscus)
    problem = FormatText("The left fitting limit at %.4f cm lies before the meniscus at %.4f cm.",
                         static_cast<double>(d.FitLeftLim), static_cast<double>(mp.Meniscus));
  else if (d.FitRightLim > mp.Bottom)
    problem = FormatText("The right fitting limit at %.4f cm lies beyond the bottom at %.4f cm.",
                         static_cast<double>(d.FitRightLim), static_cast<double>(mp.Bottom));
  if (problem.empty()) return true;
  PlayErrorSound();
  ShowOkBox(window,
            problem +
                "\nThe model has no values there: nothing was computed.\n"
                "Move the fitting limit inside the cell or correct meniscus and bottom "
                "(Parameters).",
            "PROBLEM WITH FITTING", platform::BoxIcon::Warning);
  return false;
}

// The old result text goes before the new computation writes its live lines
// where it stood; the plots stay.
void ClearResultText(TXLAWindow& window) {
  PaintState.FitResultShown = false;
  FitResultLines.StopNote.clear();
  platform::WindowHost* host = window.Host();
  if (host == nullptr || RedrawSuppressed) return;
  PaintNow(*host, false);
}

// What a Run or Fit changes of the model and gives back when it fails: the
// parameters, and the model curves and residuals the plots draw (copied
// value by value: the plots' views borrow the arrays).
class LastGoodState {
 public:
  LastGoodState()
      : parameters_(ModelParameters),
        slots_(ParameterVector),
        rmsd_(FitControl.CurrentRmsd),
        points_(FitControl.FitPointCount) {
    const auto& d = ScanDataSet;
    for (int j = 1; j <= d.NFILES && j <= d.ScanModel.hi() && j <= d.ScanResiduals.hi(); ++j) {
      models_.push_back(Copied(d.ScanModel[j]));
      residuals_.push_back(Copied(d.ScanResiduals[j]));
    }
  }
  void Restore() const {
    ModelParameters = parameters_;
    ParameterVector = slots_;
    FitControl.CurrentRmsd = rmsd_;
    FitControl.FitPointCount = points_;
    auto& d = ScanDataSet;
    for (std::size_t k = 0; k < models_.size(); ++k) {
      const int j = static_cast<int>(k) + 1;
      if (j > d.NFILES) break;
      CopyBack(models_[k], d.ScanModel[j]);
      CopyBack(residuals_[k], d.ScanResiduals[j]);
    }
  }

 private:
  static std::vector<float> Copied(const ScanArray& a) {
    std::vector<float> v;
    for (int k = a.lo(); k <= a.hi(); ++k) v.push_back(a[k]);
    return v;
  }
  static void CopyBack(const std::vector<float>& saved, ScanArray& a) {
    if (saved.size() != static_cast<std::size_t>(a.size())) return;
    for (int k = a.lo(); k <= a.hi(); ++k) a[k] = saved[static_cast<std::size_t>(k - a.lo())];
  }
  ModelParametersRecord parameters_;
  std::array<float, ParameterCount + 1> slots_;
  float rmsd_, points_;
  std::vector<std::vector<float>> models_, residuals_;
};

// What a stopped Run (or a Fit stopped before its best point was
// evaluated) gives back besides the last good state: the result it had
// replaced (its outcome and stamp, the distribution and the noise of the
// common grid, its text and whether that was on screen; a fit's live status
// rewrites the text as it goes), so that the result shown and copied is the
// earlier one.
class EarlierResult {
 public:
  EarlierResult()
      : outcome_(FitOutcome),
        distribution_(DistributionResult),
        tiNoise_(Copied(CommonRadialGrid.TINoise)),
        riNoise_(Copied(CommonRadialGrid.RINoise)),
        shown_(PaintState.FitResultShown),
        lines_(FitResultLines) {}
  void Restore() const {
    FitOutcome = outcome_;
    DistributionResult = distribution_;
    CopyBack(tiNoise_, CommonRadialGrid.TINoise);
    CopyBack(riNoise_, CommonRadialGrid.RINoise);
    PaintState.FitResultShown = shown_;
    PaintState.FitResultPending = false;
    FitResultLines = lines_;
  }

 private:
  static std::vector<float> Copied(const OneBasedArray<float>& a) {
    std::vector<float> v;
    for (int k = a.lo(); k <= a.hi(); ++k) v.push_back(a[k]);
    return v;
  }
  // Only onto arrays of the same size: the grid may have been made anew.
  static void CopyBack(const std::vector<float>& saved, OneBasedArray<float>& a) {
    if (saved.size() != static_cast<std::size_t>(a.size())) return;
    for (int k = a.lo(); k <= a.hi(); ++k) a[k] = saved[static_cast<std::size_t>(k - a.lo())];
  }
  FitOutcomeRecord outcome_;
  DistributionResultRecord distribution_;
  std::vector<float> tiNoise_, riNoise_;
  bool shown_;
  FitResultLinesRecord lines_;
};

// What a Fit changes besides the last good state and gives back when the
// user stops it before its best point was evaluated: the fit flags, the
// corrections' settings it floats, and the saved analysis, which its steps
// rewrite with their best values so far (written back as it stood; one the
// fit made is written from the values given back).
class FitStart {
 public:
  FitStart()
      : flags_(ParameterFitted),
        settings_(SaveFloatingSettings()),
        path_(DataFileLocation.TempParameterFilePath),
        saved_(FileBytes(path_)) {}
  void Restore(platform::WindowHandle window) const {
    ParameterFitted = flags_;
    RestoreFloatingSettings(settings_);
    if (path_.empty() || path_ != DataFileLocation.TempParameterFilePath) return;
    const std::optional<std::string> now = FileBytes(path_);
    if (now == saved_) return;
    if (!saved_) {
      if (now) TmpSaveBestParams(window, false);
      return;
    }
    platform::ReplacingFile file(path_);
    if (file && file.Write(*saved_)) file.Commit();
  }

 private:
  static std::optional<std::string> FileBytes(const std::string& path) {
    if (path.empty()) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  std::array<int, ParameterCount + 1> flags_;
  FloatingSettingValues settings_;
  std::string path_;
  std::optional<std::string> saved_;
};

// What in a computed result is not a number ("rmsd", "baseline", ...):
// empty when everything is. Such a result describes nothing and must not be
// shown.
std::string NotANumberInResult() {
  const auto& d = ScanDataSet;
  for (int j = 1; j <= d.NFILES; ++j) {
    if (d.ScanFirstFitIndex.size() < j || d.ScanLastFitIndex.size() < j) break;
    const int last = std::min(d.ScanLastFitIndex[j], d.ScanModel[j].hi());
    for (int k = std::max(d.ScanFirstFitIndex[j], 1); k <= last; ++k)
      if (!std::isfinite(d.ScanModel[j][k])) return "rmsd";
  }
  const auto& mp = ModelParameters;
  if (!std::isfinite(mp.Baseline)) return "baseline";
  for (int i = 1; i <= NCOMP; ++i) {
    if (!mp.ComponentOn[i]) continue;
    if (!std::isfinite(mp.Concentration[i]) || !std::isfinite(mp.MassOrD[i]) ||
        !std::isfinite(mp.SedCoefficient[i]))
      return FormatText("a parameter of species %d", i);
  }
  for (int k = 1; k <= ParameterCount; ++k)
    if (!std::isfinite(ParameterVector[k])) return FormatText("parameter %d", k);
  return {};
}

// A Run or Fit whose result holds values that are not numbers is a failed
// one: the last good state comes back, with no result text.
bool ResultIsNumbers(TXLAWindow& window, const LastGoodState& before, const char* what,
                     const char* caption) {
  const std::string bad = NotANumberInResult();
  if (bad.empty()) return true;
  before.Restore();
  PlayErrorSound();
  ShowOkBox(window,
            FormatText("The %s failed: its %s is not a number.\n"
                       "No result is shown; the parameters are as they were before.",
                       what, bad.c_str()),
            caption, platform::BoxIcon::Warning);
  return false;
}

// A fit that did not fit: its outcome says so beside the box that does,
// never "converged", and no stop of it is left for the next one.
void NoteFitFailed(const std::string& why) {
  NoteFitNotConverged("the fit failed: " + why);
  FitControl.FitAbort = false;
}

// A fit whose evaluations all failed (each reported by the engine) ends at
// the objective's failure value, not at an rmsd: it is a failed fit, with
// no result text and no wizard. So is one that ended at values that are
// not numbers.
bool EndedAtAComputedModel(TXLAWindow& window, const LastGoodState& before) {
  const float rmsd = FitControl.CurrentRmsd;
  if (!std::isfinite(rmsd) || rmsd >= 1e9f) {
    NoteFitFailed("no model could be computed at its end");
    // Why, in the words of the first evaluation that failed (the fit held
    // each one's message).
    const FitOutcomeRecord& o = FitOutcome;
    const std::string why =
        o.FailedEvaluations > 0
            ? " (" + FailedEvaluationsWarning(o.FailedEvaluations, o.FirstFailedEvaluation) + ")"
            : std::string();
    before.Restore();
    ShowOkBox(window,
              "The fit failed: the model could not be computed with these parameters" + why +
                  ".\nNo result is shown.",
              "FIT FAILED", platform::BoxIcon::Warning);
    return false;
  }
  if (ResultIsNumbers(window, before, "fit", "FIT FAILED")) return true;
  NoteFitFailed("its result is not a number");
  return false;
}

void HelpWizardIfOn(TXLAWindow& window) {
  if (!ProgramOptions.WizardMessagesOn || window.ClosePending) return;
  ShowResultNow(window);
  HelpWizard(window);
}

bool AnySpeciesOn() {
  for (int i = 1; i <= NCOMP; ++i)
    if (ModelParameters.ComponentOn[i] != 0) return true;
  return false;
}

// Where each switched-on species is solved on its own (no engine, no
// sedimenting buffer) and none is on, the model is the systematic noise and
// baseline alone, which every evaluation solves anew: a floated meniscus or
// bottom is read by nothing, so a fit of them would vary values the data
// cannot determine.
bool OnlyUnreadCellEndsFloated() {
  if (AnySpeciesOn() || !SimulatedBySolverObjects()) return false;
  const std::vector<int> items = FloatingItemNumbers(), slots = FloatingSlotNumbers();
  if (items.empty()) return false;
  for (std::size_t k = 0; k < items.size() && k < slots.size(); ++k)
    if (items[k] != 0 || (slots[k] != MeniscusSlot && slots[k] != BottomSlot)) return false;
  return true;
}

// A Fit of a discrete model with no value that the optimiser varies, or
// none that the model reads.
void NothingToFit(TXLAWindow& window) {
  const char* text =
      AnySpeciesOn() ? "Nothing to fit: no parameter that the fit varies is floated (loadings "
                       "alone are solved by Run).\nFloat a parameter in Parameters, or Run."
      : PackFloating(0, nullptr) > 0
          ? "Nothing to fit: no species is switched on, and without one the floated meniscus "
            "and bottom change nothing (the systematic noise alone is solved by Run).\n"
            "Switch a species on in Parameters, or Run."
          : "Nothing to fit: no species is switched on and no parameter is "
            "floated.\nSwitch a species on in Parameters.";
  PlayErrorSound();
  ShowOkBox(window, text, "FIT", platform::BoxIcon::Information);
}

// A Run the user stopped, or a Fit stopped before its best point was
// evaluated, or a Run or Fit a failure ended, has no result of its own;
// what is shown is the result from before it, where one is in force (on
// scans just loaded there is none: nothing is shown).
void SayInterrupted(TXLAWindow& window, const char* what, const char* caption) {
  // The box speaks of the result on screen: the earlier one is painted
  // first, not left behind the box as the stopped computation drew it.
  ShowResultNow(window);
  ShowOkBox(window,
            FormatText("%s: it has no result of its own.\n%s", what,
                       ResultOfModelInForce() ? "The result shown is the one from before it."
                                              : "No result is shown."),
            caption, platform::BoxIcon::Information);
}

bool RunSucceeded(ContiRunOutcome outcome) {
  return outcome == ContiRunOutcome::Stored || outcome == ContiRunOutcome::Simulated;
}

}  // namespace

std::string StrongGradientInTheFittedRadii() {
  const auto& d = ScanDataSet;
  const auto& mp = ModelParameters;
  if (d.NFILES <= 0 || d.ScanHeaders[1].IsFluorescence) return {};
  if (mp.Meniscus == 0.0f || mp.Bottom == 0.0f || d.FitLeftLim == 0.0f || d.FitRightLim == 0.0f)
    return {};
  if (!(mp.Meniscus < d.FitLeftLim && d.FitLeftLim < d.FitRightLim && d.FitRightLim < mp.Bottom))
    return {};
  if (d.ScanFirstFitIndex.size() < d.NFILES || d.ScanLastFitIndex.size() < d.NFILES) return {};
  const float limit = RunFitState.MaxGradientAllowed;
  for (int i = 1; i <= d.NFILES; ++i) {
    const auto& r = d.ScanRadius[i];
    const auto& s = d.ScanSignal[i];
    // Only the intervals between fitted points: what lies beyond them (the
    // rise towards the bottom past RightFitLimit) is no part of the fit.
    const int last = std::min(d.ScanLastFitIndex[i], d.ScanPointCount[i]);
    for (int j = std::max(1, d.ScanFirstFitIndex[i]); j + 4 <= last; ++j) {
      float steepest = -1e30f;
      bool allAbove = true;
      for (int k = 1; k <= 4; ++k) {
        const float g = (s[j + k] - s[j + k - 1]) / (r[j + k] - r[j + k - 1]);
        steepest = std::max(steepest, g);
        allAbove = allAbove && g > limit;
      }
      if (allAbove)
        return FormatText("max gradient exceeded:  grad = %.1f/cm at r ~ %.4fcm in scan %s",
                          static_cast<double>(steepest), static_cast<double>(r[j]),
                          d.ScanFilePaths[i].c_str());
    }
  }
  return {};
}

bool CheckStrongGradients(TXLAWindow& window) {
  const std::string steep = StrongGradientInTheFittedRadii();
  if (steep.empty()) return true;
  ShowOkBox(window, steep, "ERROR", platform::BoxIcon::None);
  return false;
}

void RunModelCommand(TXLAWindow& window) {
  // The solver settings a run sets for itself are its own.
  const UserSolverSettingsHold solver;
  ScreenModes.DisplayHoldForCalibration = false;
  if (RefuseModelForLoadedData(window)) return;
  // A Run refused or stopped leaves the result before it as it was.
  const EarlierResult earlier;
  // The notes of the last fit belong to its result, not to this run's.
  FitOutcome = FitOutcomeRecord{};
  // The prior made of the peaks of a distribution served the run that
  // followed it; this run starts from the user's own prior again.
  if (PriorSettings.DiscreteSpeciesPriorOnce) {
    PriorSettings.DiscreteSpeciesPriorOnce = false;
    PriorSettings.DiscreteSpeciesPriorOn = false;
  }
  const ModelKind kind = ModelSelection.Kind;
  const bool eqTest = LoadOptions.EqTestMode;
  if ((ScanReaderOptions.FlagStrongGradients && !CheckStrongGradients(window)) ||
      (!eqTest && !IsVanHoldeWeischetFamily(kind) &&
       (!CellEnclosesFitRange(window) || !FitLimitsInsideTheCell(window)))) {
    earlier.Restore();
    return;
  }
  PaintState.FitResultShown = false;
  FitResultLines.StopNote.clear();
  bool succeeded = true;
  bool stopped = false;
  // The computation failed (its message shown, or a question answered that
  // ended it).
  bool failed = false;
  const LastGoodState before;
  WhileBusy(window.RunBusy, [&] {
    const loading::WaitCursor hourglass(window);
    // The marks of which engine computed and of a running distribution
    // search describe this run from here on.
    GlobalLammEngineUsed = false;
    DistributionRunFlags.InNonlinearSearch = false;
    // A Run fits nothing: the step counts of an earlier fit would show in
    // its result text as if they belonged to it.
    FitControl.OptimizerStep = 0;
    FitControl.EvaluationCount = 0;
    FitControl.SimulationCount = 0;
    // A single run shows its progress and repaints when done; fits keep
    // their own setting of this.
    SpeciesSignals.LiveRunDisplay = true;
    {
      // A stop in any pass or step (kernel, regularisation scan, the finer
      // solve, a species' simulation, its measurement) ends the whole Run,
      // whatever the steps after it clear. The user's stop is told from a
      // failure, which ends the Run with its own message.
      ComputationAbort = false;
      const ComputationStopHold hold;
      if (eqTest) {
        RunEqTest(window);
      } else if (IsContinuousModel(kind) && !IsVanHoldeWeischetFamily(kind)) {
        if (kind == ModelKind::DlsIRhTimeCourse)
          RunDistributionTimeCourse(window.Handle());
        else {
          DistributionRunFlags.MeasureModelError = RunFitState.MeasureModelError;
          succeeded = RunSucceeded(RunContiSed(window.Handle()));
          DistributionRunFlags.MeasureModelError = false;
        }
      } else if (kind == ModelKind::BuoyantMassEquilibrium ||
                 kind == ModelKind::BuoyantMassReactingAB) {
        succeeded = RunEqBuoyantMass(window.Handle());
      } else if (IsVanHoldeWeischetFamily(kind)) {
        succeeded = RunBoundaryAnalysis(window);
      } else {
        // A simulation that could not be set up (the solver's refusal
        // shown) has no result to show, and is not simulated again to be
        // measured.
        succeeded = RunDiscreteModel(window.Handle(), RunFitState.MeasureModelError);
      }
      stopped = ComputationAbort.StopRequested();
    }
    SpeciesSignals.LiveRunDisplay = false;
    const bool analysis = eqTest || IsVanHoldeWeischetFamily(kind);
    failed = !succeeded && !stopped && !analysis;
    if (stopped) {
      // A stopped Run has no result of its own: the earlier one stays, as
      // shown and copied before it.
      succeeded = false;
      before.Restore();
      earlier.Restore();
      if (!window.ClosePending) ComputationAbort = false;
    }
    if (succeeded && !analysis) succeeded = ResultIsNumbers(window, before, "run", "RUN FAILED");
    AfterComputation(window, succeeded);
  });
  if (stopped && !window.ClosePending)
    SayInterrupted(window, "The Run was interrupted", "RUN INTERRUPTED");
  // As a Fit a failure ended, the Run says last that it computed nothing:
  // after a question answered No the failure's own words came first.
  if (failed && !window.ClosePending)
    SayInterrupted(window, (std::string("The Run ") + kEndedByTheFailureSaid).c_str(),
                   "RUN FAILED");
  if (!eqTest && succeeded) HelpWizardIfOn(window);
}

void CmSimulateFaxen(TXLAWindow& window) {
  SpeciesSignals.FaxenApproximationOn = true;
  RunModelCommand(window);
  SpeciesSignals.FaxenApproximationOn = false;
}

void CmFit(TXLAWindow& window) {
  // The solver settings a run sets for itself are its own.
  const UserSolverSettingsHold solver;
  ScreenModes.DisplayHoldForCalibration = false;
  if (RefuseModelForLoadedData(window)) return;
  if (ScanReaderOptions.FlagStrongGradients && !CheckStrongGradients(window)) return;
  const ModelKind kind = ModelSelection.Kind;
  if (IsVanHoldeWeischetFamily(kind)) {
    WhileBusy(window.FitBusy, [&] { RunModelCommand(window); });
    return;
  }
  bool fitted = false;
  bool interrupted = false;
  bool noBestPoint = false;
  bool endedByAFailure = false;
  // A Fit stopped before its best point was evaluated leaves the result
  // before it as it was.
  const EarlierResult earlier;
  const FitStart start;
  WhileBusy(window.FitBusy, [&] {
    if (!LoadOptions.EqTestMode && !CellEnclosesFitRange(window)) return;
    if (!FitLimitsAccepted(window)) return;
    ClearResultText(window);
    const loading::WaitCursor hourglass(window);
    // The engines mark a fit the user stopped here (and leave the mark for
    // the serial fits and the realtime update that read it after the fit).
    auto& stopped = FitDriverSettings.SerialFitInterrupted;
    const bool stoppedBefore = stopped;
    stopped = false;
    fitted = true;
    // The outcome of an earlier fit must not be shown beside this one's
    // numbers: each fit fills the record afresh, a path that fits nothing
    // leaves it empty.
    FitOutcome = FitOutcomeRecord{};
    const LastGoodState before;
    bool computed = false;
    bool stoppedByUser = false;
    {
      // A stop at any evaluation ends the whole fit, whatever the steps
      // after it clear: the search ends at its next iteration and only its
      // best point is evaluated once more (the fit lets the stop go for
      // that), nothing is measured or solved again finer. The user's stop
      // is told from a failure.
      ComputationAbort = false;
      const ComputationStopHold hold;
      if (LoadOptions.EqTestMode) {
        RunEqTest(window);
      } else if (IsContinuousModel(kind)) {
        fitted = FitContiModel(window.Handle());
        computed = true;
      } else if (kind == ModelKind::BuoyantMassEquilibrium ||
                 kind == ModelKind::BuoyantMassReactingAB) {
        fitted = FitEqBuoyantMass(window.Handle());
      } else if (ScanDataSet.NFILES > 0 &&
                 (PackFloating(0, nullptr) == 0 || OnlyUnreadCellEndsFloated())) {
        // The optimiser would vary nothing the model reads: no result is
        // made, and none of an earlier Run is shown as this Fit's.
        fitted = false;
        NothingToFit(window);
      } else {
        fitted = FitDriver(window.Handle());
        computed = true;
      }
      stoppedByUser = ComputationAbort.StopRequested();
      // A stop still held is one that no best point was evaluated after: it
      // came again while the best point was evaluated, or the program is
      // asked to end.
      noBestPoint =
          stoppedByUser && (ComputationAbort.StopHeld() || ComputationAbort.EndRequested());
    }
    interrupted = stoppedByUser || stopped || FitOutcome.Interrupted;
    stopped = stopped || stoppedBefore;
    if (noBestPoint) {
      // Nothing of this fit to show: the earlier result, the parameters,
      // their fit flags and the saved analysis stay as they were.
      fitted = false;
      before.Restore();
      start.Restore(window.Handle());
      earlier.Restore();
      FitControl.FitAbort = false;
      if (!window.ClosePending) ComputationAbort = false;
      return;
    }
    // A fit ended early by a failure (a model that could not be computed,
    // its message shown) is no result.
    if (computed && interrupted && !stoppedByUser) {
      fitted = false;
      endedByAFailure = true;
      before.Restore();
      NoteFitFailed("a failure ended it before it had fitted");
      return;
    }
    // An optimiser that was stopped may report no normal end (the
    // Levenberg-Marquardt search does), yet the model stands at the best
    // point it had evaluated, evaluated once more: that is a result, shown
    // with the note below.
    if (computed) fitted = (fitted || stoppedByUser) && EndedAtAComputedModel(window, before);
    if (fitted && interrupted && FitOutcome.ModelError < 0.0 &&
        FitOutcome.ModelErrorNotMeasured.empty())
      FitOutcome.ModelErrorNotMeasured = "the fit was stopped before it was measured";
    if (fitted) PlayFitDoneSound();
  });
  if (noBestPoint) {
    RepaintMainWindow(window.Handle());
    if (!window.ClosePending)
      SayInterrupted(window, "The Fit was interrupted before its best point was evaluated",
                     "FIT INTERRUPTED");
    return;
  }
  // A fit refused with its message keeps the last good result on screen.
  // One that a failure ended says, after that failure's message and what
  // followed it (the questions of a slow acceleration, a course accepted),
  // that it did not fit: the screen shows no result of it.
  if (!fitted) {
    RepaintMainWindow(window.Handle());
    if (endedByAFailure && !window.ClosePending)
      SayInterrupted(window,
                     (std::string("The Fit ") + kEndedByTheFailureSaid + " had fitted").c_str(),
                     "FIT FAILED");
    return;
  }
  // The values shown are the best the fit had found when it was stopped,
  // not a converged result: the step line says so, with the point reached.
  // A fit stopped after it had converged, while its model's error was
  // measured, shows its converged values.
  if (interrupted)
    FitResultLines.StopNote =
        FitOutcome.StoppedAfterConvergence
            ? " - fit interrupted by the user while its model's error was measured: the "
              "converged values, not refined"
            : " - fit interrupted by the user at this step: best values so far, not converged";
  AfterComputation(window, true);
  if (FitDisplayLinks.FitResultText) FitDisplayLinks.FitResultText(window.Handle());
  HelpWizardIfOn(window);
}
namespace {

// Switches between M and D and converts the given slots. Without data the
// conversion takes the solvent at 20 'C, and says so; a switch that
// converts nothing needs no solvent and changes nothing but the switch.
void SwitchMassAndD(TXLAWindow& window, const std::vector<MassOrDSlot>& slots) {
  FitControl.MassInsteadOfD = !FitControl.MassInsteadOfD;
  window.CheckMenuItem(kFitMAndSCommand, FitControl.MassInsteadOfD);
  if (slots.empty()) return;
  if (ScanDataSet.NFILES <= 0) {
    SolventConditions.GasConstantRT = 2.436e10f;
    ShowOkBox(window, "assuming t = 20 'C", "", platform::BoxIcon::None);
  }
  ConvertMassOrDSlots(slots);
  UnpackParameterVector();
  PackParameterVector();
}

}  // namespace

void CmFitMAndS(TXLAWindow& window) {
  SwitchMassAndD(window, MassOrDSpeciesSlots(ModelSelection.Kind));
}

void SwitchFitMAndSEnteringModel(TXLAWindow& window) {
  // A discrete kind is entered with the species of the model left (or those
  // kept from before a distribution) in slots 1-4 of the plain layout; its
  // command reads them in the form it switches to (the light-scattering
  // models turn D into radii and cumulants). A distribution's slots are its
  // grid and solvent, which no switch converts.
  const ModelKind kind = ModelSelection.Kind;
  const bool species = !IsContinuousModel(kind) && !IsVanHoldeWeischetFamily(kind);
  SwitchMassAndD(window, species ? std::vector<MassOrDSlot>{{1, 5}, {2, 6}, {3, 7}, {4, 8}}
                                 : std::vector<MassOrDSlot>{});
}

void RegisterRunFitCommands(CommandTable& table) {
  table.Add(kRunCommand, &RunModelCommand, false, "RunModel");
  table.Add(kFitCommand, &CmFit, false, "CmFit");
  table.Add(kFitMAndSCommand, &CmFitMAndS, true, "CmFitMAndS");
  table.Add(kSimulateFaxenCommand, &CmSimulateFaxen, false, "CmSimulateFaxen");
}

void InstallRunFitHooks(TXLAWindow& window) {
  TXLAWindow* w = &window;
  RunModel = [w](platform::WindowHandle) { RunModelCommand(*w); };
  InvokeRunModel = [w](platform::WindowHandle) { RunModelCommand(*w); };
}
