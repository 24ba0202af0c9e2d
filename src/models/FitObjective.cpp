#include "models/FitObjective.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "state/LoadOptions.h"
#include "data/DataSetServices.h"
#include "models/FitDriver.h"
#include "models/FloatingItems.h"
#include "models/LevenbergMarquardt.h"
#include "models/SimulateModel.h"
#include "models/SimulationArrays.h"
#include "models/SimulationRoads.h"
#include "models/SolvedModelKept.h"
#include "state/ComputationAbort.h"
#include "state/FitControl.h"
#include "state/ModelParameters.h"
#include "state/ParameterVector.h"
#include "ui/Boxes.h"

namespace {

void Log(platform::WindowHandle window, const char* text) {
  if (DebugLog) DebugLog(window, text);
}

}  // namespace

float SimplexSim(float* v, platform::WindowHandle window) {
  Log(window, "\nEnter SimplexSim");
  FitControlRecord& f = FitControl;
  FitDriverSettingsRecord& g = FitDriverSettings;
  // A fit whose stop is held ends: no evaluation after the stop computes a
  // model, but for the one of the best point that the fit lets the stop go
  // for (EndFitAtItsStop).
  if (ComputationAbort.StopHeld()) f.FitAbort = true;
  if (f.FitAbort) return FitAbortRmsd;
  if (g.GridMeniscus == 0.0f || g.GridBottom == 0.0f) {
    MakeRadialGrid();
    g.GridMeniscus = ParameterVector[MeniscusSlot];
    g.GridBottom = ParameterVector[BottomSlot];
  }
  ApplyObjectivePoint(v);
  const ModelParametersRecord& mp = ModelParameters;
  if (mp.Meniscus != g.GridMeniscus || mp.Bottom != g.GridBottom) {
    MakeRadialGrid();
    g.GridMeniscus = mp.Meniscus;
    g.GridBottom = mp.Bottom;
  }
  ++f.EvaluationCount;
  ++f.SimulationCount;
  if (FitDisplayLinks.ShowEvaluationProgress)
    FitDisplayLinks.ShowEvaluationProgress(window, EvaluationProgressLine(),
                                           EvaluationProgressSecondLine());
  // A simulation that failed (refused by the solver or an engine, its
  // message shown) leaves no model of this point: the arrays hold nothing or
  // an earlier evaluation's model, whose rmsd is not this point's.
  const bool stands = ModelStandsAtThePoint();
  const bool simulated = stands || SimulateModel(window);
  // A model cut short by a stop or a failure has no value of its own: it
  // ranks as the worst point, so that a stopped fit does not end at it.
  const bool cutShort = ComputationAbort;
  const bool stoppedByTheUser = cutShort && ComputationAbort.StopRequested();
  if (!stands) NoteEvaluationSolved(simulated && !cutShort);
  if (KeyPressed()) ComputationAbort = true;
  if (ComputationAbort) {
    ComputationAbort = false;
    f.FitAbort = true;
  }
  float r = ScanRmsd();
  // A nonlinear detector's fit is judged on the data as measured.
  float measured = 0.0f;
  if (SimulationRoads.NonlinearDetectionRmsd && SimulationRoads.NonlinearDetectionRmsd(measured)) {
    r = measured;
    f.CurrentRmsd = measured;
  }
  Log(window, " --> SimplexSim DONE");
  // A model that is no number there (a parameter the kernel cannot take)
  // ranks as the worst point, like one that could not be computed: a
  // comparison with NaN is never true, and the simplex would neither leave
  // it nor meet its tolerance. So is one a failure cut short (a refusal that
  // ends the computation): its rmsd is of whatever the arrays held, and an
  // end there is no result to show or write.
  if ((!simulated || cutShort) && !stoppedByTheUser) f.CurrentRmsd = FitAbortRmsd;
  if (!simulated || cutShort || !std::isfinite(r)) return FitAbortRmsd;
  return r;
}

namespace {

std::string PrintedText(const char* format, auto... values) {
  const int size = std::snprintf(nullptr, 0, format, values...);
  std::string text(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  std::snprintf(text.data(), text.size() + 1, format, values...);
  return text;
}

}  // namespace

std::string EvaluationProgressLine() {
  const FitControlRecord& f = FitControl;
  switch (FitDriverSettings.OptimizerKind) {
    case OptimizerChoice::LevenbergMarquardt:
      return PrintedText("sim #%d, ML step #%d, step #%d    ", f.SimulationCount, f.OptimizerStep,
                         f.EvaluationCount);
    case OptimizerChoice::SimulatedAnnealing:
      return PrintedText("sim #%d, SA step #%d, step#%d, T=%.3f    ", f.SimulationCount,
                         f.OptimizerStep, f.EvaluationCount,
                         static_cast<double>(f.AnnealTemperature));
    case OptimizerChoice::Simplex:
      break;
  }
  return PrintedText("s%d, step #%d     ", f.OptimizerStep, f.EvaluationCount);
}

std::string EvaluationProgressSecondLine() {
  if (FitDriverSettings.OptimizerKind != OptimizerChoice::LevenbergMarquardt) return {};
  const MarquardtWorkArraysRecord& w = MarquardtWork;
  return PrintedText("testrmsd=%f (n=%.0f,lambda=%.1e          )", w.MarquardtRmsd,
                     w.MarquardtPointCount, w.alamda);
}
