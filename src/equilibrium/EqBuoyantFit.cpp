// The simplex fit of the buoyant molar mass: restarts of a two-vertex
// Nelder-Mead around the best value until the rmsd and the parameter settle,
// then a line search along the one parameter that confirms the end as the
// minimum or moves to it.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "data/ScanDataSet.h"
#include "state/SolventConditions.h"
#include "equilibrium/EqBuoyantMass.h"
#include "models/FitDriver.h"
#include "models/FitOutcomeChecks.h"
#include "models/LevenbergMarquardt.h"
#include "models/NelderMead.h"
#include "state/ComputationAbort.h"
#include "state/FitControl.h"
#include "state/ModelParameters.h"
#include "state/ParameterVector.h"
#include "numerics/RandomNumbers.h"
#include "ui/Boxes.h"

namespace {

constexpr float kSpread = 0.05f;
constexpr float kFtol = 0.005f;
constexpr float kRestartTolerance = 0.01f;

// The line search works on the logarithm of the parameter (M or D, both
// positive). Its first steps go 5 % either way; each further step of the
// bracket search grows by the golden ratio, up to a factor of 1000 from the
// simplex's end. The bracket is then narrowed to 1e-5 of the parameter.
constexpr double kFirstLogStep = 0.05;
constexpr double kGoldenRatio = 1.618033988749895;
constexpr double kGoldenSection = 0.3819660112501051;
constexpr double kLargestLogDistance = 6.907755278982137;  // ln 1000
constexpr double kLogTolerance = 1e-5;
constexpr int kLineSearchEvaluations = 200;

int Evaluations = 0;
int SimplexRun = 0;

void SetParameter(float value) {
  ParameterVector[1] = value;
  ModelParameters.MassOrD[1] = value;
}

bool Settled(float previous, float current) {
  if (previous == 0.0f) return std::fabs(current) <= kRestartTolerance;
  return std::fabs(current - previous) <= kRestartTolerance * std::fabs(previous);
}

struct LinePoint {
  double u = 0.0;  // ln of the parameter
  double value = 0.0;
};

enum class LineEnd { Minimum, StillFalling, Interrupted };

// The simplex's values agree within its tolerance wherever the rmsd changes
// by less than half a per cent per step of its second vertex, as it does on
// the flat flank far below the minimum, where it then stops. From its end
// the minimum is bracketed by growing steps downhill and the bracket
// narrowed by golden sections; at is moved to the lowest point found.
LineEnd LineMinimum(const std::function<double(double)>& rmsdAt, LinePoint& at) {
  const auto point = [&](double u) { return LinePoint{u, rmsdAt(u)}; };
  const LinePoint up = point(at.u + kFirstLogStep);
  const LinePoint down = point(at.u - kFirstLogStep);
  if (FitControl.FitAbort) return LineEnd::Interrupted;
  LinePoint lo = down, mid = at, hi = up;
  if (up.value < at.value || down.value < at.value) {
    const double direction = up.value < down.value ? 1.0 : -1.0;
    LinePoint before = at, current = direction > 0.0 ? up : down;
    for (double step = kFirstLogStep;;) {
      step *= kGoldenRatio;
      const double u = current.u + direction * step;
      if (std::fabs(u - at.u) > kLargestLogDistance) {
        at = current;
        return LineEnd::StillFalling;
      }
      const LinePoint next = point(u);
      if (FitControl.FitAbort) {
        at = current;
        return LineEnd::Interrupted;
      }
      if (next.value >= current.value) {
        lo = before, mid = current, hi = next;
        break;
      }
      before = current;
      current = next;
    }
    if (direction < 0.0) std::swap(lo, hi);
  }
  for (int evaluation = 1; hi.u - lo.u > kLogTolerance && evaluation <= kLineSearchEvaluations;
       ++evaluation) {
    const bool right = hi.u - mid.u > mid.u - lo.u;
    const double u =
        right ? mid.u + kGoldenSection * (hi.u - mid.u) : mid.u - kGoldenSection * (mid.u - lo.u);
    const LinePoint trial = point(u);
    if (FitControl.FitAbort) break;
    if (trial.value < mid.value) {
      (right ? lo : hi) = mid;
      mid = trial;
    } else {
      (right ? hi : lo) = trial;
    }
  }
  at = mid;
  return FitControl.FitAbort ? LineEnd::Interrupted : LineEnd::Minimum;
}

// The checks of the end: a mass or diffusion coefficient that is not
// positive, then those of every fit.
void CheckEqBuoyantEnd() {
  const float value = ModelParameters.MassOrD[1];
  if (ParameterFitted[1] && !(value > 0.0f)) {
    char text[96];
    std::snprintf(text, sizeof text, "species 1: %s = %g is not possible",
                  FitControl.MassInsteadOfD ? "M" : "D", static_cast<double>(value));
    AddImpossibleEndWarning(text);
  }
  CheckGeometryAndNoise();
}

}  // namespace

float EqBuoyantObjective(const float* vertex, platform::WindowHandle window) {
  auto& f = FitControl;
  if (KeyPressed()) {
    f.FitAbort = true;
    return 1e10f;
  }
  // Counted where every fit counts its steps: the step line of the result
  // (and the note of a stop on it) reads them.
  ++Evaluations;
  ++f.SimulationCount;
  f.EvaluationCount = Evaluations;
  f.OptimizerStep = SimplexRun;
  SetParameter(vertex[1]);
  EqBuoyantState.StoredRmsd = 1e10;
  RunEqBuoyantMass(window, true);
  if (ComputationAbort) {
    ComputationAbort = false;
    f.FitAbort = true;
  }
  const float value = static_cast<float>(EqBuoyantState.StoredRmsd);
  f.CurrentRmsd = value;
  return value;
}

void ShowEqBuoyantProgress(platform::WindowHandle window, int simplexRun, int evaluation) {
  auto& backend = platform::Current();
  char line[120];
  std::snprintf(line, sizeof line, "s%d, step #%d        ", simplexRun, evaluation);
  backend.DrawWindowText(window, 10, 70, line);
  std::snprintf(line, sizeof line, "sosq=%e             ",
                static_cast<double>(FitControl.CurrentRmsd));
  backend.DrawWindowText(window, 10, 90, line);
  const auto& d = ScanDataSet;
  const float temperature = d.NFILES > 0 ? d.ScanHeaders[d.NFILES].Temperature : 20.0f;
  std::snprintf(line, sizeof line, "buoyant molar mass = %.0f        ",
                EqBuoyantMassOf(temperature));
  backend.DrawWindowText(window, 10, 110, line);
  backend.ShowWindowDrawing(window, {0, 0, 600, 130});
}

namespace {

// The simplex from the value in slot 1, then the line search that checks
// its end; best receives the best value found (the start where a key
// stopped it before any evaluation ended).
void SearchBuoyantMass(platform::WindowHandle window, float& best) {
  const FitSpreads spreads;
  auto& f = FitControl;
  // Every evaluation of the search passes the fit's objective, the line
  // search's too: a point without a model is a failed one of the fit, said
  // in its note.
  const FitObjective objective = [window](float* point) {
    return EqBuoyantObjective(point, window);
  };
  OneBasedMatrix<float> p(1, 2, 1, 1);
  OneBasedArray<float> y(1, 2);
  p[1][1] = best;
  p[2][1] = best + FitSpreads::Draw(kSpread * best);
  y[1] = objective(p[1]);
  y[2] = objective(p[2]);
  int evaluations = 0;
  const auto show = [&](float*, float) { ShowEqBuoyantProgress(window, SimplexRun, Evaluations); };
  const auto run = [&] {
    NelderMead(p.get(), y.data(), 1, kFtol, objective, evaluations, show);
    const int winner = y[1] <= y[2] ? 1 : 2;
    best = p[winner][1];
    return y[winner];
  };
  float bestValue = run();
  while (!f.FitAbort) {
    ++SimplexRun;
    const float previousParameter = best, previousValue = bestValue;
    p[1][1] = best;
    y[1] = bestValue;
    p[2][1] = best + FitSpreads::Draw(kSpread * best);
    y[2] = objective(p[2]);
    bestValue = run();
    if (Settled(previousValue, bestValue) && Settled(previousParameter, best)) break;
  }
  if (!f.FitAbort && best > 0.0f) {
    // The line search compares the rmsd in double precision: near the
    // minimum it changes by less than a float resolves.
    const auto rmsdAt = [&](double u) {
      float vertex[2] = {0.0f, static_cast<float>(std::exp(u))};
      const bool failed = EvaluationFailed(objective(vertex));
      ShowEqBuoyantProgress(window, SimplexRun, Evaluations);
      return failed ? static_cast<double>(FailedEvaluationValue) : EqBuoyantState.StoredRmsd;
    };
    LinePoint end{std::log(static_cast<double>(best)), 0.0};
    end.value = rmsdAt(end.u);
    // The line search goes on from the simplex's best point and says itself
    // whether its end is a minimum: a simplex run that used up its
    // evaluations on the way proves nothing of that end.
    TakeBackSimplexBudgetVerdict();
    const LineEnd how = LineMinimum(rmsdAt, end);
    best = static_cast<float>(std::exp(end.u));
    if (how == LineEnd::StillFalling) {
      char reason[120];
      std::snprintf(reason, sizeof reason,
                    "the rmsd still falls at %s = %g, a factor of 1000 from the simplex's end",
                    f.MassInsteadOfD ? "M" : "D", static_cast<double>(best));
      NoteFitNotConverged(reason);
    }
  }
}

// The fitted part of the last evaluation's model at every scan and grid
// point of the fit range, as the fit compares it with the data (both
// taken relative to their scan and grid means): scan j's amplitude times
// its exponential, less the mean over the scans of them all.
std::vector<double> EqBuoyantFittedValues() {
  const EqBuoyantStateRecord& s = EqBuoyantState;
  const int N = s.Scans;
  std::vector<double> fitted;
  fitted.reserve(static_cast<std::size_t>(N) * (s.Last - s.First + 1));
  for (int k = s.First; k <= s.Last; ++k) {
    double mean = 0.0;
    for (int i = 1; i <= N; ++i)
      mean += s.Amplitude[i] * (s.Exponential[i][k] - s.ExponentialMean[i]);
    mean /= N;
    for (int j = 1; j <= N; ++j)
      fitted.push_back(s.Amplitude[j] * (s.Exponential[j][k] - s.ExponentialMean[j]) - mean);
  }
  return fitted;
}

// What the data leave open of the fitted mass (or D) at the end best of
// the search, judged as at the end of every fit (FloatedValuesLeftOpen).
// Scans whose exponentials are all but straight in r^2 (a small buoyant
// mass, low speeds) fix only the product of mass and amplitude, each
// scan's amplitude following the mass, and the search ends wherever the
// noise put its lowest point, or runs on towards no mass at all: the mass
// is then no result. The curvature of chi-square (J'J per relative change
// of the mass) is taken with the amplitudes and both noises solved anew
// at every point, by the difference of the fitted values kFirstLogStep to
// either side of the end in the logarithm of the mass, in double
// precision: the model arrays, in single precision, lose the mass's effect
// beside amplitudes of thousands as the mass goes to 0. A stop leaves
// FitControl.FitAbort for the fit to end at its stop; the fit's counters
// stay its own, and the caller evaluates the end again.
std::vector<std::string> EqBuoyantValuesLeftOpen(platform::WindowHandle window, float best) {
  FitControlRecord& f = FitControl;
  const int evaluations = Evaluations, simulations = f.SimulationCount;
  FloatedEnd judged;
  judged.objective = [window](float* point) { return EqBuoyantObjective(point, window); };
  judged.setDerivativeSteps = [] {
    SetDiscreteDerivativeSteps({0});
    SetParameterPositive(1);
  };
  judged.read = [](int, float* values) { values[1] = ModelParameters.MassOrD[1]; };
  // No limits: the search of the mass holds it within none.
  judged.point = {0.0f, best};
  // Made whole at once: GCC 12 at -O3 takes the name assigned into an empty
  // string's inline buffer for a read of uninitialised memory.
  judged.values = {JudgedValue{.name = f.MassInsteadOfD ? "M1" : "D1",
                               .value = best,
                               .shown = f.MassInsteadOfD ? 1.0 : 1e-7,
                               .unit = f.MassInsteadOfD ? " Da" : " cm^2/s"}};
  // A curvature another fit left judges nothing of this one.
  ForgetSearchEndCurvature();
  const double u = std::log(static_cast<double>(best));
  // The fitted values at ln M = at, empty where no model could be computed.
  const auto fittedAt = [&](double at) {
    float vertex[2] = {0.0f, static_cast<float>(std::exp(at))};
    if (EvaluationFailed(judged.objective(vertex))) return std::vector<double>();
    return EqBuoyantFittedValues();
  };
  const std::vector<double> up = fittedAt(u + kFirstLogStep), down = fittedAt(u - kFirstLogStep);
  const bool atEnd = !fittedAt(u).empty();
  const double variance = EqBuoyantState.StoredRmsd * EqBuoyantState.StoredRmsd;
  std::vector<std::string> open;
  // An end beside which no model could be computed has no curvature to
  // judge it by.
  if (!f.FitAbort && atEnd && !up.empty() && up.size() == down.size()) {
    OneBasedMatrix<double> alpha(1, 1, 1, 1);
    alpha[1][1] = 0.0;
    for (std::size_t k = 0; k < up.size(); ++k) {
      const double derivative = (up[k] - down[k]) / (2.0 * kFirstLogStep);
      alpha[1][1] += derivative * derivative;
    }
    KeepSearchEndCurvature(alpha, 1, variance, judged.point);
    open = FloatedValuesLeftOpen(window, judged).warnings;
  }
  Evaluations = evaluations;
  f.EvaluationCount = evaluations;
  f.SimulationCount = simulations;
  return open;
}

}  // namespace

bool FitEqBuoyantMass(platform::WindowHandle window) {
  auto& f = FitControl;
  Evaluations = 0;
  SimplexRun = 1;
  f.SimulationCount = 0;
  f.FitAbort = false;
  // The user's stop in the first evaluation ends the fit at its start; a
  // failure there fits nothing.
  const bool started = RunEqBuoyantMass(window);
  if (!started && !ComputationAbort.StopRequested()) return false;
  BeginFitOutcome();
  const SimplexRunsOfAJudgedFit judged;
  ShowEqBuoyantProgress(window, SimplexRun, Evaluations);
  if (started && !ParameterFitted[1]) {
    CheckEqBuoyantEnd();
    return true;
  }
  float best = ModelParameters.MassOrD[1];
  if (started)
    SearchBuoyantMass(window, best);
  else
    f.FitAbort = true;
  std::vector<std::string> open;
  if (!f.FitAbort && best > 0.0f) open = EqBuoyantValuesLeftOpen(window, best);
  if (f.FitAbort) EndFitAtItsStop();
  f.FitAbort = false;
  const float one[2] = {0.0f, best};
  EqBuoyantObjective(one, window);
  SetParameter(best);
  RunEqBuoyantMass(window);
  ShowEqBuoyantProgress(window, SimplexRun, Evaluations);
  if (!FitOutcome.Interrupted)
    for (const std::string& warning : open) AddFitWarning(warning);
  CheckEqBuoyantEnd();
  return true;
}
