/*
 * Estimates the uncertainty of fitted results in two ways: by refitting with s or M of one species
 * held at trial values, and by Monte Carlo simulation of distributions. Both projection commands
 * go through ErrorProjection, which turns a confidence level into a critical rmsd and reports the
 * limits found. The Monte Carlo commands call through MonteCarloLinks, tell it by MonteCarloSwMode
 * which kind of run is meant, and end a started run with MonteCarloFinish. Questions are asked
 * before the long calculation starts, so a cancel there leaves nothing to undo.
 */
#include "app/statistics/ErrorEstimateCommands.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "app/support/CommandTable.h"
#include "app/run/RunFitCommands.h"
#include "app/datacmds/SaveDialogs.h"
#include "app/support/LoadingSupport.h"
#include "app/support/OptionBoxes.h"
#include "state/LoadOptions.h"
#include "state/ModelSelection.h"
#include "app/support/TXLAWindow.h"
#include "data/ScanDataSet.h"
#include "distributions/MonteCarlo.h"
#include "state/MonteCarloLinks.h"
#include "models/ErrorProjections.h"
#include "state/FitControl.h"
#include "state/ParameterVector.h"
#include "numerics/Statistics.h"
#include "ui/Boxes.h"

namespace {

const char* const kMonteCarloCaption = "Monte Carlo for Distributions";
// Ends with a line break because both commands append their own text and " - continue?" to it.
const char* const kMonteCarloIntro =
    "This Monte-Carlo routine will show the statistics only arising from the distribution and "
    "regularization.\n";
constexpr int kSlotS1 = 5;
// This slot holds M, or D in units of 1e-7 cm^2/sec when FitControl.MassInsteadOfD is off, so the
// "Error in M" command serves both.
constexpr int kSlotM1 = 1;

// Takes start by value, so a caller may pass one variable as both value and start to offer the
// current setting again. Callers take false as the wish to stop.
bool AskPositive(TXLAWindow& window, float& value, float start, const char* prompt,
                 const char* caption) {
  return InputPositiveFloatIn(window.Handle(), value, start, true, prompt, caption);
}

// The number of simulations, refused as typed when beyond what the replica
// stores may hold (before anything is fitted or made).
bool AskSimulationCount(TXLAWindow& window, float& count) {
  if (!AskPositive(window, count, 100.0f, "number of simulations", kMonteCarloCaption))
    return false;
  if (UsableMonteCarloCount(count)) return true;
  // A refused count ends the command after this box instead of asking again, because both callers
  // return on false.
  platform::Current().ShowMessageBox({window.Handle(), MonteCarloCountRefusal(count),
                                      kMonteCarloCaption, platform::BoxIcon::Error,
                                      platform::BoxButtons::Ok});
  return false;
}

// Looks at the loaded scans and the kind of model only, not at whether a distribution has been
// calculated yet. Its callers return without a message when it is false.
bool DistributionLoaded() {
  const ModelKind k = ModelSelection.Kind;
  return ScanDataSet.NFILES > 0 && (IsContinuousModel(k) || IsVanHoldeWeischetFamily(k));
}

// The later calls through MonteCarloLinks are made without another test, so this has to succeed
// before the first of them. Callers ask it after DistributionLoaded, so the box appears only where
// a distribution model is in use.
bool MonteCarloAvailable() {
  if (MonteCarloLinks.Installed) return true;
  ErrorBox("\"Monte Carlo\" of distributions is not available in this version.");
  return false;
}

// The folder of the replica files, chosen with a dummy file name.
bool AskReplicaFolder(TXLAWindow& window, std::string& path) {
  // The dummy name stays in the path: the Monte Carlo run receives folder and file name together.
  path = InDataFolder("mc.dat");
  return ChooseSavePath(window, path, "select directory (keep dummy filename) for Distributions");
}

// The projection steps slot 5 (or 1) and refits: in any other model those
// slots hold other values (the grid limits of a distribution, a Stokes
// radius, a cumulant), which it would step as if they were s and M.
bool ProjectionServesModel(TXLAWindow& window, const char* caption) {
  if (HoldsSAndMOfSpeciesOne(ModelSelection.Kind)) return true;
  ShowOkBox(window,
            "\"Error in s\" and \"Error in M\" serve " + SpeciesOneModels() +
                ", where they step s and M (or D) of species 1. The current model has no such "
                "species; nothing was changed.",
            caption, platform::BoxIcon::Information);
  return false;
}

// Where s enters no model, holding it at trial values while the rest is
// refitted moves nothing: every refit would reach the best rmsd again.
bool ErrorInSServesData(TXLAWindow& window, const char* caption) {
  // An empty reason means that s can be projected. Any other text is put in the middle of the
  // sentence below, so it has to read as a clause without a final full stop.
  const std::string why = WhyNoErrorInS();
  if (why.empty()) return true;
  ShowOkBox(window, "\"Error in s\" has no limits to find here: " + why + ". Nothing was changed.",
            caption, platform::BoxIcon::Information);
  return false;
}

// A projection ended early: by the user's stop, or by a failure that
// stopped one of its refits, whose message was shown as it came and which
// no one must take for a key they pressed.
std::string InterruptedText(bool forS, float value, bool byAFailure) {
  // Even the largest float prints with about 39 digits before the point, so the text fits; s =
  // 4.25 gives "s = 4.250 S".
  char text[200];
  if (forS)
    std::snprintf(text, sizeof text, "s = %.3f S", value);
  else if (FitControl.MassInsteadOfD)
    std::snprintf(text, sizeof text, "M = %.0f Da", value);
  else
    std::snprintf(text, sizeof text, "D = %.3f 1e-7 cm^2/sec", value);
  const std::string ended = byAFailure ? std::string(kEndedByTheFailureSaid) : "was interrupted";
  return std::string(text) + ": the projection " + ended +
         "\nevery parameter, floated correction setting and fit flag is back as it was before it "
         "started.";
}

// The checks that need no input come first, so the user is not asked for a level and an interval
// that cannot be used. Refits start only after the last question and the point count have passed.
void ErrorProjection(TXLAWindow& window, bool forS) {
  if (ScanDataSet.NFILES <= 0) return;
  const bool massAndS = FitControl.MassInsteadOfD;
  const char* caption = forS ? "calculate error in s" : "calculate error in M";
  if (!ProjectionServesModel(window, caption)) return;
  if (forS && !ErrorInSServesData(window, caption)) return;
  // The critical rmsd is a multiple of the rmsd of the best fit; after a
  // load, an edit or a change of model there is no such fit to project from.
  if (!ResultToShow(window, caption)) return;
  // Read before the refits move the vector: the messages at the end quote this starting value.
  const float value = ParameterVector[forS ? kSlotS1 : kSlotM1];
  float level = 0.683f;
  // s and D are stepped by 0.01 in their own units, M by 100 Da. "Error in M" with D as the
  // parameter therefore starts from 0.01.
  float step = forS || !massAndS ? 0.01f : 100.0f;
  {
    // The scope closes with this block, so the dialog-busy state is over before the refits begin.
    DialogBusyScope busy(window);
    if (!AskPositive(window, level, 0.683f, "confidence level", caption)) return;
    if (!AskPositive(window, step, step, forS ? "test interval for s" : "test interval for M",
                     caption))
      return;
    const char* question = forS ? "are current parameters best fit? \nuncheck s (first component "
                                  "only), but float all other unknowns"
                                : "are current parameters best fit? \nuncheck M (first component "
                                  "only), but float all other unknowns";
    if (!AskYesNoBox(window, question, caption)) return;
  }
  const int n = FitPointCount();
  // The F ratio uses n - 1 degrees of freedom, and CriticalRmsd divides by n - 1, so a single
  // point gives no estimate.
  if (n < 2) {
    ShowOkBox(window, "too few data points in the fit range for an error estimate", caption,
              platform::BoxIcon::Error);
    return;
  }
  // FitControl.CurrentRmsd has to be taken here, while it still belongs to the best fit and not to
  // a trial refit.
  const float critical = CriticalRmsd(level, n, FitControl.CurrentRmsd);
  // Both start empty, so a side for which the projection sets no limit reaches the summary without
  // a value.
  std::optional<float> lower, upper;
  ProjectionNoModel noModel;
  ProjectionResult result = ProjectionResult::NotFound;
  {
    loading::WaitCursor wait(window);
    if (forS)
      result = ErrorProjectionS(window.Handle(), step, critical, lower, upper, &noModel);
    else
      result = ErrorProjectionM(window.Handle(), step, critical, lower, upper, &noModel);
  }
  // The screen held the last trial's refit; the vector is back at the
  // analysis it started from, so that is what the screen shows.
  RunModelCommand(window);
  // NotFound is not caught here: it goes on to the summary, which is given whatever limits exist.
  if (result == ProjectionResult::Interrupted || result == ProjectionResult::Failed) {
    ShowOkBox(window, InterruptedText(forS, value, result == ProjectionResult::Failed), caption);
    return;
  }
  std::string text = forS ? ProjectionSummaryS(value, lower, upper, critical, noModel)
                          : ProjectionSummaryM(value, lower, upper, critical, noModel);
  if (noModel.below || noModel.above)
    text +=
        "\n(no model: every point of the refit at that held value failed, so that side has "
        "no limit there)";
  ShowOkBox(window, text, caption);
}

}  // namespace

// Shown when HoldsSAndMOfSpeciesOne refuses the current model, so this wording has to change
// together with that test.
std::string SpeciesOneModels() {
  return "the discrete species models (non-interacting species in the sector cell and in the "
         "other cell geometries, zone centrifugation, electrophoresis, buoyant molar mass "
         "equilibrium)";
}

// Scans count from 1 and both fit indices are inclusive: first 10 and last 12 add 3 points. A scan
// whose last index lies below its first adds nothing, where the plain formula could subtract
// points from the total.
int FitPointCount() {
  const auto& d = ScanDataSet;
  int n = 0;
  for (int i = 1; i <= d.NFILES; ++i)
    if (d.ScanLastFitIndex[i] >= d.ScanFirstFitIndex[i])
      n += d.ScanLastFitIndex[i] - d.ScanFirstFitIndex[i] + 1;
  return n;
}

// Scales the best rmsd by the square root of F * n / (n - 1), where F is the critical ratio for n
// - 1 and n degrees of freedom. With n = 101, F = 1.1 and rmsd 0.005 the factor is sqrt(1.111),
// about 1.054, and the result about 0.00527. Fewer than two points or an F that is not finite give
// 0.
float CriticalRmsd(float p, int n, float rmsd) {
  if (n < 2) return 0.0f;
  const double f = FCriticalRatio(p, n - 1.0, n);
  if (!std::isfinite(f)) return 0.0f;
  return static_cast<float>(std::sqrt(f * n / (n - 1.0)) * rmsd);
}

void CmErrorInS(TXLAWindow& window) {
  ErrorProjection(window, true);
}

void CmErrorInM(TXLAWindow& window) {
  ErrorProjection(window, false);
}

void CmMonteCarloForDistributions(TXLAWindow& window) {
  if (!DistributionLoaded() || !MonteCarloAvailable()) return;
  float count = 100.0f, level = 0.68f;
  std::string path;
  bool writeEach = false;
  {
    DialogBusyScope busy(window);
    if (!AskYesNoBox(window, std::string(kMonteCarloIntro) + " - continue?", kMonteCarloCaption))
      return;
    if (!AskSimulationCount(window, count)) return;
    if (!AskPositive(window, level, 0.68f, "confidence level for display", kMonteCarloCaption))
      return;
    if (!AskReplicaFolder(window, path)) return;
    writeEach =
        AskYesNoBox(window, "write distribution to file at each iteration?", "SET PREFERENCE");
  }
  const auto h = window.Handle();
  loading::WaitCursor wait(window);
  // Set on each run because the integrated sw command leaves it true.
  MonteCarloSwMode = false;
  // The count is typed as a float and its fraction dropped here: 150.9 runs 150 simulations.
  if (MonteCarloLinks.MonteCarloDistributions(h, static_cast<int>(std::floor(count)), level, path,
                                              writeEach)) {
    for (;;) {
      // A separate variable keeps the level in force untouched if the question is cancelled.
      float next = level;
      DialogBusyScope busy(window);
      if (!InputPositiveFloatIn(h, next, level, true, "change confidence level",
                                kMonteCarloCaption))
        break;
      level = next;
      // A new level needs only new limits, so the simulations are not started again.
      MonteCarloLinks.MonteCarloLimits(level);
      RepaintMainWindow(h);
    }
  }
  // Stands outside the condition so that a run that returned false is finished too. The returns
  // further up need no such call, as nothing has been started there.
  MonteCarloLinks.MonteCarloFinish(h);
  RepaintMainWindow(h);
}

void CmMonteCarloForIntegratedSw(TXLAWindow& window) {
  const std::string intro =
      std::string(kMonteCarloIntro) +
      "It will not optimize at each step non-linear parameters (such as meniscus value) but "
      "considers them fixed.\n"
      "If you need to consider their influence on confidence limits on integrated sw, too, you can "
      "use the Monte-Carlo procedure\n"
      "to the hybrid discrete/continuous distribution of QUORVEL (slow), or, alternatively, do a "
      "two-step analysis of determining confidence intervals\n"
      "of the nonlinear parameter first, and then apply the present Monte-Carlo for distributions "
      "procedure to the extreme values (faster)." +
      " - continue?";
  {
    DialogBusyScope busy(window);
    // The explanation comes before the model check in this command, so it can be read even when no
    // distribution model is selected.
    if (!AskYesNoBox(window, intro, kMonteCarloCaption)) return;
  }
  if (!DistributionLoaded() || !MonteCarloAvailable()) return;
  float count = 100.0f, level = 0.68f, smin = 1.0f, smax = 10.0f;
  std::string path;
  bool writeEach = false;
  {
    DialogBusyScope busy(window);
    if (!AskSimulationCount(window, count)) return;
    if (!AskPositive(window, level, 0.68f,
                     "confidence level of regularization (P-value, recommended 0.68)",
                     kMonteCarloCaption))
      return;
    if (!AskPositive(window, smin, 1.0f, "left integration limit (smin)", kMonteCarloCaption))
      return;
    if (!AskPositive(window, smax, 10.0f, "right integration limit (smax)", kMonteCarloCaption))
      return;
    if (!AskReplicaFolder(window, path)) return;
    writeEach =
        AskYesNoBox(window, "write distribution to file at each iteration?", "SET PREFERENCE");
  }
  const auto h = window.Handle();
  // The replicas are freed and the cursor given back however the questions
  // below end, also on a cancel.
  loading::WaitCursor wait(window);
  // Has to be set before the run, since the other Monte Carlo command sets it to false.
  MonteCarloSwMode = true;
  if (MonteCarloLinks.RunMonteCarloSw(h, static_cast<int>(std::floor(count)), level, smin, smax,
                                      path, writeEach)) {
    for (;;) {
      DialogBusyScope busy(window);
      if (!AskYesNoBox(window, "other integration limits?", kMonteCarloCaption)) break;
      // The limits used last are offered as the new start values. A cancel at the second limit
      // leaves the loop, so a new smin is never combined with the old smax.
      if (!AskPositive(window, smin, smin, "left integration limit (smin)", kMonteCarloCaption))
        break;
      if (!AskPositive(window, smax, smax, "right integration limit (smax)", kMonteCarloCaption))
        break;
      // Works out the new range at the confidence level given at the start, which this loop does
      // not ask for again.
      MonteCarloLinks.MonteCarloSw(h, smin, smax, level);
    }
  }
  MonteCarloLinks.MonteCarloFinish(h);
  RepaintMainWindow(h);
}

// The handlers receive only the window and read model, data and fit state when they run, so they
// can be registered before any scans are loaded.
void RegisterErrorEstimateCommands(CommandTable& table) {
  AddCatalogued(table, 285, &CmErrorInS);
  AddCatalogued(table, 286, &CmErrorInM);
  AddCatalogued(table, 296, &CmMonteCarloForDistributions);
  AddCatalogued(table, 546, &CmMonteCarloForIntegratedSw);
}
