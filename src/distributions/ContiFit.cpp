// The three drivers of the distribution fits (simplex cycles, simulated
// annealing and Levenberg-Marquardt), the measurement of a fit's model and
// its refit on a finer discretisation, and the store of a fit's end. The
// objective is in ContiObjective.cpp, the judging of a search's end in
// ContiSearchEnd.cpp.

#include "distributions/ContiFit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "state/LoadOptions.h"
#include "data/DataSetLinks.h"
#include "data/ScanDataSet.h"
#include "distributions/ContiGrid.h"
#include "distributions/ContiObjective.h"
#include "distributions/ContiSearchEnd.h"
#include "distributions/DistributionArrays.h"
#include "distributions/RunContiSed.h"
#include "distributions/StoredDistribution.h"
#include "models/DlsFitEndChecks.h"
#include "state/DistributionSettingsRecords.h"
#include "models/FitDriver.h"
#include "models/GlobalLammState.h"
#include "models/FitOutcomeChecks.h"
#include "models/LevenbergMarquardt.h"
#include "models/ModelErrorMeasure.h"
#include "models/NelderMead.h"
#include "models/SimplexEvaluations.h"
#include "models/SimulatedAnnealing.h"
#include "models/TempParameterFile.h"
#include "state/ComputationAbort.h"
#include "models/ParameterPacking.h"
#include "state/FitControl.h"
#include "state/LammGridSolutions.h"
#include "state/FitOutcome.h"
#include "state/ModelParameters.h"
#include "numerics/OneBasedArrays.h"
#include "numerics/RandomNumbers.h"
#include "ui/Boxes.h"
#include "ui/OkBox.h"
#include "ui/Sounds.h"
#include "ui/WindowProgressLine.h"

bool ContiFitPreconditions(platform::WindowHandle window) {
  const ModelKind kind = ModelSelection.Kind;
  if (!IsContinuousModel(kind)) return false;
  // A model that has no form for the loaded scans, or no kernel in this
  // version, would say so at every evaluation and have no model there: one
  // word before the fit (the Run's, where it refuses) instead of a fit of
  // failed points, and nothing of the analysis changed (the checks below
  // move unset fit limits).
  const ScanDataSetRecord& d = ScanDataSet;
  if (d.NFILES > 0) {
    if (!DlsDataMode && d.EquilibriumDataMode && DistributionHasNoEquilibriumForm(kind)) {
      PlayErrorSound();
      ShowBox(window, "this model is not implemented for equilibrium data: nothing was fitted",
              "ERROR");
      return false;
    }
    if (!ContiModelServesData(kind)) return false;
  }
  // The same checks as every discrete fit: scans loaded, meniscus and bottom
  // set, fit limits moved into the cell (each with its message).
  if (!FitPreconditions(window)) return false;
  // A cell without positive length has no radial grid to build.
  return DlsDataMode || ModelParameters.Bottom > ModelParameters.Meniscus;
}

namespace {

bool IsTempFileModel() {
  if (DlsDataMode || ScanDataSet.EquilibriumDataMode) return false;
  using K = ModelKind;
  switch (ModelSelection.Kind) {
    case K::ContinuousCS:
    case K::ZoneCS:
    case K::CSFlotation:
    case K::CSGeneralScalingLaw:
    case K::FMScalingLaw:
    case K::CSFf0:
    case K::CSFf0OneDiscrete:
    // ls-g*(s) too: the saved analysis is what the data's folder offers back
    // as its last, and one left by an earlier c(s) fit would be taken for it.
    case K::LsGStar:
      return true;
    case K::CSWithOneDiscrete:
      return SlotReadAsMass(10);
    default:
      return false;
  }
}

// What every optimiser does first. False when the fit is refused; n
// receives the number of floating items.
bool CommonStart(platform::WindowHandle window, int& n, bool& liveDisplay) {
  auto& flags = DistributionRunFlags;
  flags.FinalEvaluation = false;
  liveDisplay = SpeciesSignals.LiveRunDisplay;
  SpeciesSignals.LiveRunDisplay = false;
  // No window yet is normal: a batch run fits inside the window's construction.
  if (!ContiFitPreconditions(window)) return false;
  if (!MakeContiGrid()) return false;
  BeginFitOutcome();
  ForgetSearchEndCurvature();
  // A fit begins without a stop: one left from a fit a failure ended made
  // every evaluation of the next one return at once, without a model or a
  // word, and its end passed for a result.
  FitControl.FitAbort = false;
  FitControl.FitRunning = true;
  FitControl.EvaluationCount = 0;
  FitControl.SimulationCount = 0;
  ContiFitState.GridRemembered = false;
  DisplayBestContiParams(window);
  n = PackContiParameters(0, nullptr);
  return true;
}

// The results of a fit's end as its final evaluation left them, stored
// only where that evaluation made a model: an end whose model could not be
// computed (its simulation refused or failed, its message said) leaves no
// distribution, residual table or grid file, and the Fit command says that
// it did not fit. Every store of a fit's end passes here (StoreContiEnd,
// StoreWithoutSearch); true where the end was stored.
bool StoreEndWithAModel(platform::WindowHandle window) {
  if (EvaluationFailed(FitControl.CurrentRmsd)) return false;
  StoreDistributionResult(window);
  ContiArraysHold = ContiArrays::EndStored;
  return true;
}

// A distribution of correlation functions that holds no signal above the
// noise. Only a distribution the end stored is judged: without a model
// there is none.
void CheckStoredDlsDistribution() {
  if (DlsDataMode && ContiArraysHold == ContiArrays::EndStored)
    CheckDlsDistributionEnd(StoredLightScatteringAmplitude());
}

// The warnings of a distribution fit's end: a frictional ratio held at the
// bound of its unpacking or below 1 (no particle is more compact than a
// sphere), a stored distribution piled at an end of its grid, then the
// checks of every fit. A fitted f/f0 below 1 describes no sample, as a
// discrete species' s and M that need one do: the same rule (PHYSICALLY
// IMPOSSIBLE END, exit code 9 of a batch run) on both.
void CheckContiFitOutcome() {
  const int n = PackContiParameters(0, nullptr);
  for (int i = 1; i <= n; ++i) {
    const ContiFitItem item = ContiFitState.ItemAt[i];
    if (item != ContiFitItem::FrictionalRatio && item != ContiFitItem::SecondFrictionalRatio)
      continue;
    const bool second = item == ContiFitItem::SecondFrictionalRatio;
    const float ff0 =
        second ? DistributionSettings.SecondFf0 : DistributionSettings.StartingFrictionalRatio;
    const std::string name = second ? "second f/f0" : "f/f0";
    if (ff0 <= 0.01f)
      AddImpossibleEndWarning(name + " at its bound 0.01, below 1, which no particle has");
    else if (ff0 < 1.0f)
      AddImpossibleEndWarning(name + Format(" = %.3f is below 1, which no particle has", ff0));
  }
  if (ContiArraysHold == ContiArrays::EndStored)
    if (const std::string piled = StoredDistributionAtItsGridEdge(); !piled.empty())
      AddFitWarning(piled);
  CheckDlsDataDecay();
  CheckStoredDlsDistribution();
  CheckGeometryAndNoise();
}

// A fit repeated on a finer discretisation by the measurement of its
// model's error: the fit that measures checks the end. The kernel goes
// with the stored distribution, so the repeated fit measures its own model
// before it stores it, and leaves the difference here.
struct ContiRefinementState {
  bool Refining = false;
  double Difference = -1.0;
  bool DifferenceTaken = false;
  // Whether the probe of that difference made a Lamm solution.
  bool DifferenceSolved = false;
  // The probe a Levenberg-Marquardt fit took of its own end (at these
  // values) before its measurement, which takes it as its first
  // (LeftToAFinerFit); empty where none was taken.
  std::vector<float> EndProbePoint;
  double EndProbeDifference = -1.0;
  bool EndProbeSolved = false;
  // Whether that fit left its end's judgement to the finer refit.
  bool EndLeftToRefit = false;
  // Where it did: its end (elements 1..n), from which the refit goes on by
  // the simplex, and that simplex's spread.
  std::vector<float> RefitSimplexStart;
  std::vector<float> RefitSimplexSpread;
};
ContiRefinementState ContiRefinement;

// The fit again from its end, by the optimiser chosen (an annealing's
// schedule is not run again, only the optimiser that ends it).
bool RefitContiModel(platform::WindowHandle window) {
  FitControlRecord& f = FitControl;
  const float temperature = f.AnnealTemperature;
  f.AnnealTemperature = 0.0f;
  ContiRefinement.Refining = true;
  ContiRefinement.DifferenceTaken = false;
  FitContiModel(window);
  ContiRefinement.Refining = false;
  f.AnnealTemperature = temperature;
  return !FitOutcome.Interrupted;
}

bool StoreContiEnd(platform::WindowHandle window);

// The fit's end solved again at the current settings, its parameters where
// they stand: kernel, distribution and regularisation evaluated once more
// on a grid made anew, as a fit's start makes it, then measured and stored
// as a repeated fit's. How the fit ended (its convergence and warnings)
// stays as it was.
bool ResolveContiEnd(platform::WindowHandle window) {
  auto& state = ContiRefinement;
  state.Refining = true;
  state.DifferenceTaken = false;
  ComputationAbort = false;
  DistributionRunFlags.FinalEvaluation = false;
  const bool liveDisplay = SpeciesSignals.LiveRunDisplay;
  SpeciesSignals.LiveRunDisplay = false;
  const bool started = MakeContiGrid();
  if (started) {
    ContiFitState.GridRemembered = false;
    const int n = PackContiParameters(0, nullptr);
    OneBasedArray<float> point(1, std::max(n, 1));
    PackContiParameters(n, point.data());
    FinalEvaluationAt(window, point.data());
    if (n > 0) UnpackContiParameters(point.data());
    if (RepaintMainWindow) RepaintMainWindow(window);
    DisplayBestContiParams(window);
    StoreContiEnd(window);
  }
  SpeciesSignals.LiveRunDisplay = liveDisplay;
  state.Refining = false;
  const bool stopped = !started || ComputationAbort;
  if (stopped) NoteFitInterrupted();
  return !stopped;
}

// A distribution fit's converged end (end[1..n]) evaluated once more at
// the current settings, on a grid made anew, after the user stopped its
// measurement; false when that was stopped too.
bool EvaluateContiEndAgain(platform::WindowHandle window, float* end) {
  FitControl.FitAbort = false;
  DistributionRunFlags.FinalEvaluation = false;
  const bool liveDisplay = SpeciesSignals.LiveRunDisplay;
  SpeciesSignals.LiveRunDisplay = false;
  const bool started = MakeContiGrid();
  if (started) {
    ContiFitState.GridRemembered = false;
    FinalEvaluationAt(window, end);
    if (PackContiParameters(0, nullptr) > 0) UnpackContiParameters(end);
    if (RepaintMainWindow) RepaintMainWindow(window);
    DisplayBestContiParams(window);
  }
  SpeciesSignals.LiveRunDisplay = liveDisplay;
  return started && !ComputationAbort && !FitControl.FitAbort;
}

bool ContiModelMeasurable() {
  return !DlsDataMode && !ScanDataSet.EquilibriumDataMode &&
         ContiKernelFollowsLammSettings(ModelSelection.Kind);
}

// A sedimentation model whose kernel holds boundaries without diffusion:
// its objective runs in steps, measured at the end (ModelErrorRoad::steps).
bool ContiModelSteps() {
  return !DlsDataMode && !ScanDataSet.EquilibriumDataMode &&
         ContiKernelHasSteps(ModelSelection.Kind);
}

// A sedimentation model whose kernel is nothing but such steps: no Lamm
// equation is solved, so it has no numerical error to measure, but its
// objective's steps are measured.
bool ContiModelClosedForm() {
  return ContiModelSteps() && ContiKernelClosedForm(ModelSelection.Kind);
}

}  // namespace

namespace {

// Between a distribution fit's final evaluation and the storing of its
// result, while the kernel is there: the numerical error of the kernel's
// Lamm solutions measured on the distribution found, and the fit repeated
// on a finer discretisation where it must be. The arrays stand at the end
// afterwards, evaluated or stored (ContiArraysHold says which): the
// repeated fit's end where it was repeated; where the user stopped it, the
// converged end, evaluated once more.
void MeasureContiModel(platform::WindowHandle window) {
  auto& state = ContiRefinement;
  // An end where no distribution could be computed has no model to measure.
  const bool measurable = ContiModelMeasurable(), closedForm = ContiModelClosedForm();
  if (FitOutcome.Interrupted || !(measurable || closedForm) ||
      EvaluationFailed(FitControl.CurrentRmsd))
    return;
  if (state.Refining) {
    // The probe of the discretisation this repeated fit ran at.
    LammSolverSettingsRecord probe;
    const std::uint64_t solutionsBefore = LammGridSolutions.load();
    state.Difference =
        ProbeLammSettings(LammSolverSettings, probe) ? KernelModelDifference(window, probe) : -1.0;
    state.DifferenceSolved = LammGridSolutions.load() != solutionsBefore;
    state.DifferenceTaken = true;
    return;
  }
  // A stored difference is taken only from a fit this measurement repeats,
  // or from the probe this fit took of its own end, the model standing
  // there: one the last measurement left untaken (stopped before it took
  // it) is that of a model already gone.
  const int floated = PackContiParameters(0, nullptr);
  std::vector<float> standing(static_cast<std::size_t>(floated) + 1, 0.0f);
  PackContiParameters(floated, standing.data());
  state.DifferenceTaken = !state.EndProbePoint.empty() && state.EndProbePoint == standing;
  state.Difference = state.EndProbeDifference;
  state.DifferenceSolved = state.EndProbeSolved;
  state.EndProbePoint.clear();
  const bool leftToRefit = std::exchange(state.EndLeftToRefit, false);
  bool refitted = false;
  std::optional<bool> earlierSolved;
  ModelErrorRoad road;
  road.difference = [window, &earlierSolved](const LammSolverSettingsRecord& finer) {
    auto& s = ContiRefinement;
    earlierSolved.reset();
    if (s.DifferenceTaken) {
      s.DifferenceTaken = false;
      earlierSolved = s.DifferenceSolved;
      return s.Difference;
    }
    return KernelModelDifference(window, finer);
  };
  road.earlierProbeSolved = [&earlierSolved] { return earlierSolved; };
  if (closedForm) {
    // Solved on any discretisation, the kernel is the same: no Lamm
    // solution is made, and nothing is refined.
    road.difference = [](const LammSolverSettingsRecord&) { return 0.0; };
    road.earlierProbeSolved = [] { return std::optional<bool>(false); };
  }
  road.steps = ContiModelSteps();
  road.refit = [window, &refitted] {
    refitted = true;
    return RefitContiModel(window);
  };
  road.resolve = [window, &refitted] {
    refitted = true;
    return ResolveContiEnd(window);
  };
  const int n = PackContiParameters(0, nullptr);
  std::vector<float> end(static_cast<std::size_t>(n) + 1, 0.0f);
  PackContiParameters(n, end.data());
  bool wentBack = false;
  road.backToEnd = [window, &end, &wentBack] {
    wentBack = true;
    return EvaluateContiEndAgain(window, end.data());
  };
  road.endValues = ContiFloatedValues;
  road.objective = [window](float* x) {
    // A refined refit, and the measurement of its error, end with a stored
    // result, which releases the kernel: the points around the end are
    // evaluated on a grid made anew, as a fit's start makes it.
    if (!DistKernel.Exists() || !NormalEquations.Exists()) {
      if (!MakeContiGrid()) return FailedEvaluationValue;
      ContiFitState.GridRemembered = false;
    }
    // The objective the search ran on: not regularised, nothing kept. The
    // fit's final evaluation left its flag set, and each point regularised
    // anew (its own bisection to the target chi-square) was measured as the
    // objective's unevenness; the end is evaluated as the fit's last once
    // more afterwards (standAtEnd).
    DistributionRunFlags.FinalEvaluation = false;
    return ContiSimplexSim(x, window);
  };
  road.standAtEnd = [window](std::vector<float>& at) {
    return EvaluateContiEndAgain(window, at.data());
  };
  road.limits = ContiValueLimits();
  road.reads = [](std::size_t i) { return ContiModelReadsItem(static_cast<int>(i)); };
  MeasureAndRefineModel(road);
  state.DifferenceTaken = false;
  state.RefitSimplexStart.clear();
  // The end stands where the finer fit that was to judge it did not (its
  // model could not be computed, or the user stopped it): Levenberg-
  // Marquardt's own checks are all it had.
  if (leftToRefit && (!refitted || wentBack) && !FitOutcome.Interrupted)
    AddFitWarning(
        "Levenberg-Marquardt's difference quotients disagreed at its end, and the simplex "
        "search that judges such an end was left to the fit on a finer discretisation, which "
        "did not end: the end is judged by Levenberg-Marquardt's own checks only");
}

// The results of a distribution fit's end: its model measured (and the fit
// repeated finer where it must be), then the end the arrays stand at
// stored, evaluated once more first where a road left them at another
// point. Every end of a fit, a repeated one's included, stores here: the
// measurement of how evenly chi-square runs through an end evaluates points
// around it on a grid made anew after the repeated fit had stored its
// result, and a fit whose result was taken as stored by then ended with a
// correct rmsd and a distribution of zeros. The measurement stands at the
// end itself wherever it goes on computing, on the discretisation the end
// stands on; arrays it leaves elsewhere come of a stop it could not let go
// (as when the program is asked to end during it), whose evaluation here
// is stopped too, so nothing is stored. Storing costs no evaluation; the
// fit's counters stay its own. True where the end stands stored (an end
// without a model is not: StoreEndWithAModel).
bool StoreContiEnd(platform::WindowHandle window) {
  MeasureContiModel(window);
  if (ContiArraysHold == ContiArrays::EndStored) return true;
  if (ContiArraysHold == ContiArrays::Elsewhere) {
    FitControlRecord& f = FitControl;
    const int evaluations = f.EvaluationCount, simulations = f.SimulationCount;
    std::vector<float> end = ContiFloatedValues();
    EvaluateContiEndAgain(window, end.data());
    f.EvaluationCount = evaluations;
    f.SimulationCount = simulations;
  }
  return StoreEndWithAModel(window);
}

// The checks of a distribution fit's end, made by the fit that measured,
// with what its data leave open (ContiValuesLeftOpen).
void CheckContiEnd(const std::vector<std::string>& open) {
  if (ContiRefinement.Refining) return;
  if (!FitOutcome.Interrupted)
    for (const std::string& warning : open) AddFitWarning(warning);
  CheckContiFitOutcome();
}

// Every end of a distribution fit passes here, however it was reached
// (nothing floated, a search, annealing, a stop): its results stored where
// its final evaluation made a model, then judged by the same checks (the
// misfit against the noise, a distribution piled at an end of its grid,
// what the data leave open). A search's end is measured before it is
// stored (StoreContiEnd); an end that floats nothing is the model at the
// values the user gave, and its store costs no evaluation beyond the final
// one. True where the end stands stored.
bool StoreAndJudgeContiEnd(platform::WindowHandle window, const std::vector<std::string>& open,
                           bool searched) {
  const bool stored = searched ? StoreContiEnd(window) : StoreEndWithAModel(window);
  CheckContiEnd(open);
  return stored;
}

// The analysis of a stored end kept beside the data (the saved analysis a
// later Run starts from), where the model keeps one and the user lets fits
// replace it: a time-dependent series turns that off to keep the analysis
// it started from, and annealing wrote it over all the same.
void KeepAnalysisOfStoredEnd(platform::WindowHandle window, bool stored) {
  if (stored && IsTempFileModel() && FitControl.SaveBestParameters)
    TmpSaveBestParams(window, false);
}

// Nothing floats: the distribution at the current values is the result. The
// fit's start has built the grid anew, which leaves no distribution, so it
// is computed once more (the final, regularised evaluation) before storing.
// It is judged as the end of a search is (correlation functions are mostly
// fitted so; the bundled example's c(s) with nothing floated ended 6.8 times the
// noise "converged"), and this fit's analysis is what the data's folder
// keeps, as after a search.
bool StoreWithoutSearch(platform::WindowHandle window, bool liveDisplay) {
  float none = 0.0f;
  FinalEvaluationAt(window, &none);
  if (RepaintMainWindow) RepaintMainWindow(window);
  const bool stored = StoreAndJudgeContiEnd(window, {}, false);
  SpeciesSignals.LiveRunDisplay = liveDisplay;
  KeepAnalysisOfStoredEnd(window, stored);
  return true;
}

// What the data leave open of the floated values at the end end[1..n] of
// a search, judged as at the end of every fit (FloatedValuesLeftOpen): on
// the curvature the end check left there, else on one taken there. Judged
// before the final evaluation, which then leaves the model and the stored
// distribution at the end; by the fit that measures its model's error,
// not the fits its refinement repeats. A stop during it leaves
// FitControl.FitAbort for the fit to end at its stop; the fit's counters
// stay its own.
std::vector<std::string> ContiValuesLeftOpen(platform::WindowHandle window, int n,
                                             const float* end) {
  if (n == 0 || ContiRefinement.Refining || FitControl.FitAbort || FitOutcome.Interrupted ||
      EvaluationFailed(FitControl.CurrentRmsd))
    return {};
  FloatedEnd judged;
  judged.objective = [window](float* x) { return ContiSimplexSim(x, window); };
  judged.setDerivativeSteps = [n] { SetContiDerivativeSteps(n); };
  judged.read = [](int count, float* values) { PackContiParameters(count, values); };
  judged.limits = ContiValueLimits();
  judged.reads = ContiModelReadsItem;
  // Judged where the model holds the values: at a vertex beyond a limit
  // every difference of that value would change nothing, and the value
  // was judged by nobody.
  judged.point.assign(end, end + n + 1);
  HoldContiValues(n, judged.point.data());
  judged.values = ContiJudgedValues(judged.point.data());
  return FloatedValuesLeftOpen(window, judged).warnings;
}

void AfterInterruption() {
  if (!FitControl.FitAbort) return;
  EndFitAtItsStop();
  FitControl.FitAbort = false;
  MakeContiGrid();
}

}  // namespace

bool FitContiModel(platform::WindowHandle window) {
  const FitSpreads spreads;
  const OnTheEndsDiscretization discretization(ContiFloatedValues);
  const SimplexRunsOfAJudgedFit judged;
  // A probe of an end that no measurement took (the fit was stopped) is of
  // a model gone.
  ContiRefinement.EndProbePoint.clear();
  ContiRefinement.EndLeftToRefit = false;
  if (!ContiRefinement.Refining) ContiRefinement.RefitSimplexStart.clear();
  auto& f = FitControl;
  if (Chosen() == OptimizerChoice::SimulatedAnnealing && f.AnnealTemperature > 0)
    return AnnealContiFit(window);
  if (Chosen() == OptimizerChoice::LevenbergMarquardt ||
      (Chosen() == OptimizerChoice::SimulatedAnnealing && f.AnnealThenLM))
    return MLContiFit(window);

  int n = 0;
  bool liveDisplay = false;
  f.StartRmsd = f.BestRmsd = 1e10f;
  if (!CommonStart(window, n, liveDisplay)) return false;
  if (n == 0) return StoreWithoutSearch(window, liveDisplay);
  f.FitAbort = false;

  OneBasedMatrix<float> simplex(1, n + 1, 1, n);
  OneBasedArray<float> values(1, n + 1), snapshot(1, n);
  float** p = simplex.get();
  float* y = values.data();
  const FitObjective objective = [window](float* x) { return ContiSimplexSim(x, window); };
  const ShowBestVertex showBest = [window](float* v, float) { ApplyContiParams(window, v); };

  FirstContiSimplex(p, y, n, objective);
  int evaluations = 0;
  SimplexEvaluations kept(n);
  NelderMead(p, y, n, ContiCycleFtol, objective, evaluations, showBest, true, &kept);
  int u = StartFromBestVertex(p, y, n, snapshot.data());

  SimplexCyclesToAJudgedEnd(window, n, p, y, u, snapshot.data(), evaluations, kept);
  SearchAFarContiEndAgain(window, n, p[u], &y[u]);
  // The values the fit ends at, wherever the judge left them.
  PackContiParameters(n, snapshot.data());
  const std::vector<std::string> open = ContiValuesLeftOpen(window, n, p[u]);

  AfterInterruption();
  FinalEvaluationAt(window, p[u]);
  UnpackContiParameters(snapshot.data());
  if (RepaintMainWindow) RepaintMainWindow(window);
  DisplayBestContiParams(window);
  const bool stored = StoreAndJudgeContiEnd(window, open, true);
  SpeciesSignals.LiveRunDisplay = liveDisplay;
  KeepAnalysisOfStoredEnd(window, stored);
  return true;
}

bool AnnealContiFit(platform::WindowHandle window) {
  const FitSpreads spreads;
  auto& f = FitControl;
  if (!AnnealStepsAccepted()) return false;
  f.AnnealTemperature = f.AnnealStartTemperature;
  f.OptimizerStep = 0;
  if (RepaintMainWindow) RepaintMainWindow(window);
  f.FitAbort = false;
  int n = 0;
  bool liveDisplay = false;
  if (!CommonStart(window, n, liveDisplay)) return false;
  f.StartRmsd = f.BestRmsd = f.CurrentRmsd;
  if (n == 0) return StoreWithoutSearch(window, liveDisplay);

  OneBasedMatrix<float> simplex(1, n + 1, 1, n);
  OneBasedArray<float> values(1, n + 1), best(1, n);
  float** p = simplex.get();
  float* y = values.data();
  const FitObjective objective{[window](float* x) { return ContiSimplexSim(x, window); },
                               ContiValueLimits()};
  const ShowBestVertex showBest = [window](float* v, float) { ApplyContiParams(window, v); };

  FirstContiSimplex(p, y, n, objective);
  const int u = StartFromBestVertex(p, y, n, best.data());
  float ybest = y[u];
  // The schedule's evaluations, the evidence its end is judged on.
  SimplexEvaluations kept(n);
  // Without a vertex that has a model the schedule has nothing to follow.
  if (!EvaluationFailed(ybest))
    RunAnnealSchedule(p, y, n, best.data(), ybest, ContiSimplexFtol, objective, showBest, &kept);
  // The optimiser that follows a schedule checks and judges its own end.
  std::vector<std::string> open;
  if (!f.AnnealThenLM && !f.AnnealThenSimplex) {
    // A point of its end check lower than the schedule's best is the fit's
    // best, from which Levenberg-Marquardt goes on.
    JudgeContiSearchEnd(window, n, best.data(), &ybest, 1, false, kept);
    SearchAFarContiEndAgain(window, n, best.data(), &ybest);
    open = ContiValuesLeftOpen(window, n, best.data());
  }

  AfterInterruption();
  // The final evaluation is made at the best point ever evaluated, the one
  // the fit reports, so that the stored distribution belongs to it.
  FinalEvaluationAt(window, best.data());
  UnpackContiParameters(best.data());
  SpeciesSignals.LiveRunDisplay = liveDisplay;
  f.AnnealTemperature = 0.0f;
  // A schedule the user stopped ends the whole fit at its best point.
  if ((f.AnnealThenLM || f.AnnealThenSimplex) && !FitOutcome.Interrupted) {
    // The final pass runs with the user's choice restored afterwards.
    OptimizerChoice& kind = FitDriverSettings.OptimizerKind;
    const OptimizerChoice chosen = kind;
    if (f.AnnealThenSimplex && !f.AnnealThenLM) kind = OptimizerChoice::Simplex;
    // It begins an outcome of its own; the schedule's failed evaluations
    // are the same fit's.
    const FailedEvaluationsOfTheFit schedule;
    FitContiModel(window);
    schedule.AddToTheOutcome();
    kind = chosen;
  } else {
    const bool stored = StoreAndJudgeContiEnd(window, open, true);
    KeepAnalysisOfStoredEnd(window, stored);
    if (RepaintMainWindow) RepaintMainWindow(window);
    DisplayBestContiParams(window);
  }
  f.AnnealTemperature = f.AnnealStartTemperature;
  return true;
}

namespace {

// Whether the end[1..n] of a fit's Levenberg-Marquardt search, whose
// difference quotients disagreed there, is left to the fit the measurement
// of its model repeats on a finer discretisation: that fit goes on from
// this end by the simplex, with spread (RefitSimplexSpreadFrom), its end
// is judged as every simplex end is, and its end and verdict become the
// fit's. Judging this end first by the simplex cost some 150 evaluations
// that the finer fit's search made moot (one species at noise 1e-4). The
// end is evaluated as the measurement will find it (the final, regularised
// evaluation), and the probe of its model taken, kept for the measurement
// to take as its own. Only the fit that measures its model, and only where
// that probe leads to a refit (ProbeLeadsToARefit).
bool LeftToAFinerFit(platform::WindowHandle window, int n, float* end,
                     const std::vector<float>& spread) {
  auto& state = ContiRefinement;
  state.EndProbePoint.clear();
  state.RefitSimplexStart.clear();
  if (state.Refining || !ContiModelMeasurable() || FitControl.FitAbort ||
      EvaluationFailed(FitControl.CurrentRmsd))
    return false;
  FinalEvaluationAt(window, end);
  DistributionRunFlags.FinalEvaluation = false;
  LammSolverSettingsRecord probe;
  if (ComputationAbort || FitControl.FitAbort || EvaluationFailed(FitControl.CurrentRmsd) ||
      !ProbeLammSettings(LammSolverSettings, probe))
    return false;
  const std::uint64_t solutionsBefore = LammGridSolutions.load();
  const double difference = KernelModelDifference(window, probe);
  const bool solved = LammGridSolutions.load() != solutionsBefore;
  if (ComputationAbort || !solved || !ProbeLeadsToARefit(difference)) return false;
  state.EndProbePoint.assign(end, end + n + 1);
  state.EndProbeDifference = difference;
  state.EndProbeSolved = solved;
  state.EndLeftToRefit = true;
  if (!spread.empty()) {
    state.RefitSimplexStart.assign(end, end + n + 1);
    state.RefitSimplexSpread = spread;
  }
  return true;
}

// The spread of the simplex by which a refit on a finer discretisation
// goes on from start[1..n], the end of a Levenberg-Marquardt search whose
// difference quotients disagreed on the coarser one (LeftToAFinerFit);
// empty where the refit searches as the optimiser chosen does. A search
// from that end by Levenberg-Marquardt again on the finer discretisation
// disagreed there too (one and three species at noise 1e-4, noise-free
// data) and was judged by the simplex after 37-41 evaluations of its own;
// the curvature barely moves between the two discretisations. Taken once.
std::vector<float> RefitSimplexSpreadFrom(int n, const float* start) {
  auto& state = ContiRefinement;
  std::vector<float> spread;
  if (state.Refining && !state.RefitSimplexStart.empty() &&
      std::equal(start + 1, start + n + 1, state.RefitSimplexStart.begin() + 1,
                 state.RefitSimplexStart.end()))
    spread = std::move(state.RefitSimplexSpread);
  state.RefitSimplexStart.clear();
  state.RefitSimplexSpread.clear();
  return spread;
}

// The refit on a finer discretisation of a Levenberg-Marquardt end whose
// quotients disagreed on the coarser one (RefitSimplexSpreadFrom): the
// simplex from that end, start[1..n], with the coarser end's spread, its
// end judged as every simplex end is, stored as a repeated fit's. A stop
// ends the fit as a simplex fit's stop does.
bool SimplexFromACoarserEnd(platform::WindowHandle window, int n, float* start,
                            const std::vector<float>& spread, bool liveDisplay) {
  float endRmsd = ContiSimplexSim(start, window);
  SimplexFromUnreliableMarquardtEnd(window, n, start, &endRmsd, spread);
  AfterInterruption();
  FinalEvaluationAt(window, start);
  UnpackContiParameters(start);
  if (RepaintMainWindow) RepaintMainWindow(window);
  DisplayBestContiParams(window);
  const bool stored = StoreAndJudgeContiEnd(window, {}, true);
  SpeciesSignals.LiveRunDisplay = liveDisplay;
  KeepAnalysisOfStoredEnd(window, stored);
  return true;
}

}  // namespace

bool MLContiFit(platform::WindowHandle window) {
  const FitSpreads spreads;
  auto& f = FitControl;
  int n = 0;
  bool liveDisplay = false;
  f.StartRmsd = f.BestRmsd = 1e10f;
  if (!CommonStart(window, n, liveDisplay)) return false;
  if (n == 0) return StoreWithoutSearch(window, liveDisplay);
  f.OptimizerStep = 0;

  OneBasedArray<float> point(1, n);
  PackContiParameters(n, point.data());
  if (std::vector<float> spread = RefitSimplexSpreadFrom(n, point.data()); !spread.empty())
    return SimplexFromACoarserEnd(window, n, point.data(), spread, liveDisplay);
  AllocMarquardtArrays(n);
  SetContiDerivativeSteps(n);
  const bool saveTemp = IsTempFileModel() && f.SaveBestParameters;
  MarquardtProblem problem = ContiMarquardtProblem(window);
  // An end whose quotients disagreed goes on by the simplex below (or in
  // the finer refit that takes it over) where the search calls it
  // converged; one it does not keeps the search's own "not converged".
  problem.modelFreeJudgeFollows = true;
  // The derivatives cost one distribution run per parameter: the line shows
  // how far the current set has come.
  WindowProgressLine progress(window, 10, 10);
  problem.progress = [&progress](float fraction) { progress.Update(fraction); };
  problem.afterSmallStep = [window, saveTemp] {
    DisplayBestContiParams(window);
    if (saveTemp) TmpSaveBestParams(window, true);
  };
  // The status lines follow the step line: the values and rmsd of the point
  // each step ends at.
  problem.afterStep = [window](float* x, double rmsd) {
    FitControl.CurrentRmsd = static_cast<float>(rmsd);
    ApplyContiParams(window, x);
  };
  const bool finished = MarquardtMinimize(problem, point.data(), n);
  if (finished && !MarquardtWork.SearchConverged)
    NoteFitNotConverged(MarquardtWork.NotConvergedReason);
  // The check's curvature is that of the end the search stays at.
  if (finished && MarquardtWork.EndCurvatureKnown)
    KeepSearchEndCurvature(MarquardtWork.EndCurvature, n, MarquardtWork.EndNoiseVariance,
                           std::vector<float>(point.data(), point.data() + n + 1));
  const bool modelsUnreliable =
      finished && MarquardtWork.SearchConverged && MarquardtWork.QuotientsDisagreed;
  // The simplex from such an end starts in its valley: the curvature is
  // gone with the search's arrays.
  SimplexSpread spread;
  if (modelsUnreliable && MarquardtWork.EndCurvatureKnown) {
    const double noise = problem.noise;
    spread = SpreadFromEndCurvature(MarquardtWork.EndCurvature,
                                    noise > 0.0 ? noise * noise : MarquardtWork.EndNoiseVariance, n,
                                    point.data());
  }
  FreeMarquardtArrays();
  float endRmsd = f.CurrentRmsd;
  const float marquardtRmsd = endRmsd;
  if (modelsUnreliable && !LeftToAFinerFit(window, n, point.data(), spread))
    SimplexFromUnreliableMarquardtEnd(window, n, point.data(), &endRmsd, spread);
  std::vector<std::string> open;
  if (finished) {
    // Only an end the simplex went on to is searched again: from its own
    // far ends Levenberg-Marquardt gained nothing (0 noise variances in
    // five cut-off and held-bottom fits of the example), where the pass
    // cost 36 evaluations on 109.
    if (endRmsd < marquardtRmsd) SearchAFarContiEndAgain(window, n, point.data(), &endRmsd);
    open = ContiValuesLeftOpen(window, n, point.data());
    AfterInterruption();
  }

  // Stopped, the search has ended as EndFitAtItsStop says.
  if (!finished) MakeContiGrid();
  FinalEvaluationAt(window, point.data());
  if (RepaintMainWindow) RepaintMainWindow(window);
  DisplayBestContiParams(window);
  const bool stored = StoreAndJudgeContiEnd(window, open, true);
  SpeciesSignals.LiveRunDisplay = liveDisplay;
  const bool flotationAfterAbort = !finished && ModelSelection.Kind == ModelKind::CSFlotation;
  KeepAnalysisOfStoredEnd(window, stored && !flotationAfterAbort);
  return finished;
}
