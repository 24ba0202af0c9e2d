// The objective of the distribution fits: one distribution run at a trial
// point, its rmsd over the fit ranges and the status lines it draws, and a
// fit's one regularised evaluation; what the fit's arrays hold after each.

#include "distributions/ContiObjective.h"

#include <cmath>
#include <string>

#include "data/ScanDataSet.h"
#include "distributions/BestFitSignal.h"
#include "distributions/ContiFit.h"
#include "distributions/ContiGrid.h"
#include "distributions/DistributionDiagnostics.h"
#include "distributions/RunContiSed.h"
#include "distributions/StoredDistribution.h"
#include "models/FitDriver.h"
#include "models/LevenbergMarquardt.h"
#include "models/NelderMead.h"
#include "state/ComputationAbort.h"
#include "state/DisplayState.h"
#include "state/DistributionSettingsRecords.h"
#include "state/FitControl.h"
#include "state/ModelSelection.h"
#include "ui/Boxes.h"

ContiArrays ContiArraysHold = ContiArrays::Elsewhere;

namespace {

constexpr float kAbortedRmsd = FailedEvaluationValue;

void StatusLine(platform::WindowHandle window, int y, const std::string& text) {
  if (window && DrawingAllowed) platform::Current().DrawWindowText(window, 10, y, text);
}

// Root-mean-square of data minus best-fit model over every scan's fit range.
float FitRangeRmsd() {
  const auto& d = ScanDataSet;
  double sum = 0.0;
  long count = 0;
  for (int j = 1; j <= d.NFILES; ++j)
    for (int k = d.ScanFirstFitIndex[j]; k <= d.ScanLastFitIndex[j]; ++k) {
      const double r = d.ScanSignal[j][k] - d.ScanModel[j][k];
      sum += r * r;
      ++count;
    }
  return count > 0 ? static_cast<float>(std::sqrt(sum / static_cast<double>(count))) : 0.0f;
}

void BestFitSignal(platform::WindowHandle window) {
  if (StoredDistributionServices.CalculateppAFit)
    StoredDistributionServices.CalculateppAFit(window);
  else
    CalculateppAFit();
}

}  // namespace

OptimizerChoice Chosen() {
  return FitDriverSettings.OptimizerKind;
}

std::string ContiOptimizerLine() {
  const auto& f = FitControl;
  if (Chosen() == OptimizerChoice::LevenbergMarquardt)
    return Format("sim #%d, ML step #%d, step #%d         ", f.SimulationCount, f.OptimizerStep,
                  f.EvaluationCount);
  if (Chosen() == OptimizerChoice::SimulatedAnnealing && f.AnnealTemperature > 0)
    return Format("sim #%d, SA step #%d, step #%d, T=%.3f        ", f.SimulationCount,
                  f.OptimizerStep, f.EvaluationCount, static_cast<double>(f.AnnealTemperature));
  return Format("s%d, step #%d        ", f.OptimizerStep, f.EvaluationCount);
}

void FinalEvaluationAt(platform::WindowHandle window, float* point) {
  FitControl.FitRunning = false;
  DistributionRunFlags.FinalEvaluation = true;
  // An evaluation of the fit as every other: a point without a model is a
  // failed one, said in the fit's note. Its rmsd says so too: one that
  // computed nothing (a stop left from before it) leaves the mark of no
  // model, not the rmsd an earlier evaluation left, and an end without a
  // model is stored, shown and written by no road (StoreContiEnd).
  const FitObjective evaluation = [window](float* x) { return ContiSimplexSim(x, window); };
  FitControl.CurrentRmsd = FailedEvaluationValue;
  evaluation(point);
  ContiArraysHold = ContiArrays::EndEvaluated;
}

float ContiSimplexSim(float* x, platform::WindowHandle window) {
  auto& f = FitControl;
  // A fit whose stop is held ends: no evaluation after the stop computes a
  // distribution, but for the one of the best point that the fit lets the
  // stop go for (EndFitAtItsStop).
  if (ComputationAbort.StopHeld()) f.FitAbort = true;
  if (f.FitAbort) return kAbortedRmsd;
  ContiArraysHold = ContiArrays::Elsewhere;
  LogDistributionStep(window, "\nEntering ContiSimplexSim");
  ++f.EvaluationCount;
  UnpackContiParameters(x);
  auto& flags = DistributionRunFlags;
  flags.InNonlinearSearch = true;
  const ModelKind kind = ModelSelection.Kind;
  if (kind == ModelKind::ZoneCS || kind == ModelKind::ZoneLsGStar) DisplayBestContiParams(window);
  if (IsNonidealCsFamily(kind) && GridServices.PrepareNonidealMeanField)
    GridServices.PrepareNonidealMeanField();
  const ContiRunOutcome outcome = RunContiSed(window);
  const bool solved = outcome == ContiRunOutcome::Solved || outcome == ContiRunOutcome::Stored;
  if (solved) {
    LogDistributionStep(window, "\n start CalculateppAFit in ContiSimplexSim");
    BestFitSignal(window);
    LogDistributionStep(window, " --> done");
  }
  flags.InNonlinearSearch = false;
  // Every distribution fit reads the keys once an evaluation, whatever its
  // kernel polls (a closed-form kernel, or one kept from the evaluation
  // before, reads none); an evaluation that ran through keeps its rmsd.
  if (KeyPressed()) ComputationAbort = true;
  if (ComputationAbort || outcome == ContiRunOutcome::Interrupted) {
    FitDriverSettings.RealtimeUpdateInterrupted = true;
    FitDriverSettings.SerialFitInterrupted = true;
    ComputationAbort = false;
    f.FitAbort = true;
  }
  f.CurrentRmsd = solved ? FitRangeRmsd() : kAbortedRmsd;
  // A nonlinear detector's fit is judged on the data as measured.
  float measured = 0.0f;
  if (solved && ContiKernelServices.NonlinearDetectionRmsd &&
      ContiKernelServices.NonlinearDetectionRmsd(measured))
    f.CurrentRmsd = measured;
  ++f.EvaluationCount;
  ++f.SimulationCount;
  LogDistributionStep(window, "\n start info output  in ContiSimplexSim");
  StatusLine(window, 30, ContiOptimizerLine());
  if (Chosen() == OptimizerChoice::LevenbergMarquardt)
    StatusLine(window, 50,
               Format("testrmsd=%f (n=%.0f,lambda=%.1e)     ", MarquardtWork.MarquardtRmsd,
                      MarquardtWork.MarquardtPointCount, MarquardtWork.alamda));
  else
    StatusLine(window, 50, Format("testrmsd=%e             ", static_cast<double>(f.CurrentRmsd)));
  LogDistributionStep(window, " --> done(1)");
  LogDistributionStep(window, " --> done(2)");
  LogDistributionStep(window, "\nExit ContiSimplexSim");
  return f.CurrentRmsd;
}

void ApplyContiParams(platform::WindowHandle window, float* x) {
  UnpackContiParameters(x);
  DisplayBestContiParams(window);
}
