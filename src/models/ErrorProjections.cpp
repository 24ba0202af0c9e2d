#include "models/ErrorProjections.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "data/DataSetLinks.h"
#include "data/DataSetServices.h"
#include "data/ScanDataSet.h"
#include "models/FitDriver.h"
#include "models/FitObjective.h"
#include "models/FloatingItems.h"
#include "models/InitialSimplex.h"
#include "models/NelderMead.h"
#include "models/ParameterPacking.h"
#include "models/RefitSearchStart.h"
#include "models/SimulateModel.h"
#include "models/TempParameterFile.h"
#include "state/ComputationAbort.h"
#include "state/FitControl.h"
#include "state/ModelParameters.h"
#include "state/ModelSelection.h"
#include "state/ParameterVector.h"
#include "numerics/OneBasedArrays.h"
#include "numerics/RandomNumbers.h"

namespace {

// Rounds of restarted simplexes before a refit counts as settled anyway:
// noise in the objective must not keep it refitting forever.
constexpr int kMaxRestartRounds = 25;
// Refits of one side of a projection, and how far from the best fit (in
// steps) the search may go, before that side is given up as not found.
constexpr int kMaxProjectionRefits = 80;
constexpr float kMaxProjectionSteps = 200.0f;
// A search whose step has shrunk below this fraction of the first step has
// pinned the crossing down as closely as the refits can tell.
constexpr float kStepResolution = 1e-4f;
constexpr float kBand = 1e-6f;

int BestOf(const float* y, int n) {
  int best = 1;
  for (int j = 2; j <= n + 1; ++j)
    if (y[j] < y[best]) best = j;
  return best;
}

// The slot test of a settled round.
bool SlotsSettled(const std::array<float, ParameterCount + 1>& before, float tolerance) {
  for (int slot = 1; slot <= ParameterCount; ++slot) {
    const float p = before[slot], now = ParameterVector[slot];
    if (p == 0.0f) {
      if (now > tolerance) return false;
    } else if (p > 0.001f) {
      const float diff = std::fabs(p - now);
      if (diff > 0.001f && diff / p > tolerance) return false;
    }
  }
  return true;
}

void SetHeld(int slot, float value) {
  ParameterVector[slot] = value;
  UnpackParameterVector();
}

void ClearHeldFlag(int slot) {
  ParameterFitted[slot] = 0;
  ModelParametersRecord& m = ModelParameters;
  if (slot == 5) m.SedCoefficientFitted[1] = 0;
  if (slot == 6) m.SedCoefficientFitted[2] = 0;
  if (slot == 1) m.MassOrDFitted[1] = 0;
  UnpackParameterVector();
  ParameterFitted[slot] = 0;
}

// One side of a projection: the held value at which the refitted rmsd
// reaches the critical band. A refit without a model ends the side at its
// held value (NotFound, noModelAt set): such a point lies on no side of the
// band, and the search cannot bracket the crossing through it.
ProjectionResult Search(platform::WindowHandle window, int slot, float p0, float step,
                        float critical, float& limit, std::optional<float>& noModelAt) {
  RefitResult refit = TakeRefit(window);
  auto ended = [&noModelAt](const RefitResult& r, float held) {
    if (r.end == RefitEnd::NoModel) {
      noModelAt = held;
      return ProjectionResult::NotFound;
    }
    return r.end == RefitEnd::Failed ? ProjectionResult::Failed : ProjectionResult::Interrupted;
  };
  if (refit.end != RefitEnd::Computed) return ended(refit, p0);
  float d = refit.rmsd;
  float h = step;
  if (d > critical - kBand) h = -h / 2;
  bool above = d > critical - kBand;
  float x = p0 + step + h;
  for (int round = 0; round < kMaxProjectionRefits; ++round) {
    if (std::fabs(x - p0) > kMaxProjectionSteps * std::fabs(step) || (slot == 1 && x <= 0.0f))
      return ProjectionResult::NotFound;
    SetHeld(slot, x);
    refit = TakeRefit(window);
    if (refit.end != RefitEnd::Computed) return ended(refit, x);
    d = refit.rmsd;
    if (above && d < critical + kBand) h = -h / 2;
    if (!above && d > critical + kBand) h = -h / 2;
    above = d > critical - kBand;
    if ((d > critical - kBand && d < critical + kBand) ||
        std::fabs(h) < kStepResolution * std::fabs(step)) {
      limit = x;
      return ProjectionResult::Found;
    }
    x += h;
  }
  return ProjectionResult::NotFound;
}

ProjectionResult Project(platform::WindowHandle window, int slot, float step, float critical,
                         std::optional<float>& lower, std::optional<float>& upper,
                         ProjectionNoModel* noModel) {
  lower.reset();
  upper.reset();
  ProjectionNoModel gaps;
  if (noModel != nullptr) *noModel = gaps;
  if (!HoldsSAndMOfSpeciesOne(ModelSelection.Kind)) return ProjectionResult::Refused;
  if (slot == 5 && !WhyNoErrorInS().empty()) return ProjectionResult::Refused;
  const RefitSearchStart start;
  auto restore = [&start] { start.RestoreValues(); };
  // Every refit saved its trial as the analysis that the next load of the
  // data offers back: what is saved at the end is the analysis given back.
  auto finish = [window](ProjectionResult result) {
    TmpSaveBestParams(window, false);
    return result;
  };
  // Ended early: the analysis the user had is given back whole, flags and
  // all, instead of the last trial's values.
  auto endedEarly = [](ProjectionResult side) {
    return side == ProjectionResult::Interrupted || side == ProjectionResult::Failed;
  };
  auto giveBack = [&start, window](ProjectionResult side) {
    start.GiveBack(window);
    FitControl.FitAbort = false;
    return side;
  };
  ClearHeldFlag(slot);
  ScanRmsd();
  const float p0 = start.SlotValue(slot);
  float limit = 0.0f;
  ProjectionResult up = Search(window, slot, p0, step, critical, limit, gaps.above);
  if (endedEarly(up)) return giveBack(up);
  if (up == ProjectionResult::Found) upper = limit;
  restore();
  ProjectionResult down = Search(window, slot, p0, -step, critical, limit, gaps.below);
  if (endedEarly(down)) return giveBack(down);
  if (down == ProjectionResult::Found) lower = limit;
  restore();
  ParameterFitted[slot] = 0;
  if (noModel != nullptr) *noModel = gaps;
  return finish(up == ProjectionResult::Found && down == ProjectionResult::Found
                    ? ProjectionResult::Found
                    : ProjectionResult::NotFound);
}

std::string LimitText(const char* format, std::optional<float> limit,
                      std::optional<float> noModelAt) {
  if (!limit && noModelAt) {
    char text[60];
    std::snprintf(text, sizeof text, format, static_cast<double>(*noModelAt));
    return std::string("no model at ") + text;
  }
  if (!limit) return "not found";
  char text[40];
  std::snprintf(text, sizeof text, format, static_cast<double>(*limit));
  return text;
}

std::string Summary(const char* valueFormat, const char* limitFormat, const char* unit, float value,
                    std::optional<float> lower, std::optional<float> upper, float critical,
                    const ProjectionNoModel& noModel) {
  char head[60], tail[60];
  std::snprintf(head, sizeof head, valueFormat, static_cast<double>(value));
  std::snprintf(tail, sizeof tail, "\n(critical rmsd value is %f)", static_cast<double>(critical));
  return std::string(head) + " [" + LimitText(limitFormat, lower, noModel.below) + ", " +
         LimitText(limitFormat, upper, noModel.above) + "] " + unit + tail;
}

}  // namespace

bool HoldsSAndMOfSpeciesOne(ModelKind kind) {
  // The Stokes radii and the cumulants take the places of M or D.
  if (kind == ModelKind::DiscreteStokesRadii || kind == ModelKind::CumulantAnalysis) return false;
  return IsDiscreteSpeciesModel(kind) || kind == ModelKind::BuoyantMassEquilibrium;
}

std::string WhyNoErrorInS() {
  if (ModelSelection.Kind == ModelKind::BuoyantMassEquilibrium)
    return "the buoyant molar mass model describes the data by buoyant molar masses alone; s "
           "enters no part of it";
  if (ScanDataSet.EquilibriumDataMode)
    return "at sedimentation equilibrium the signal depends on the buoyant molar mass alone; s "
           "enters the model of these data at most through M or D, which the refits adjust to "
           "any s held";
  if (DlsDataMode)
    return "the correlation functions of light-scattering data depend on the diffusion "
           "coefficient alone; s enters the model of these data at most through M or D, which "
           "the refits adjust to any s held";
  return {};
}

bool HoldsAssociationConstant(ModelKind kind) {
  return IsAssociationKind(kind);
}

bool HoldsSOfSpeciesOneAndTwo(ModelKind kind) {
  return HoldsSAndMOfSpeciesOne(kind) || IsAssociationKind(kind);
}

float SimplexWithRestarts(platform::WindowHandle window) {
  const FitSpreads spreads;
  FitControlRecord& f = FitControl;
  if (f.FitAbort) return -1.0f;
  f.OptimizerStep = 0;
  if (!FitPreconditions(window)) return 0.0f;
  f.FitAbort = false;
  f.EvaluationCount = 0;
  ShowFitStatus(window);
  const int n = PackFloating(0, nullptr);
  if (n == 0) {
    SimulateModel(window);
    if (ComputationAbort) {
      ComputationAbort = false;
      f.FitAbort = true;
    }
    return ScanRmsd();
  }
  OneBasedMatrix<float> p(1, n + 1, 1, n);
  OneBasedArray<float> y(1, n + 1);
  const std::vector<float> start = FloatingValues();
  for (int i = 1; i <= n; ++i) p[1][i] = start[static_cast<std::size_t>(i - 1)];
  auto objective = [window](float* point) { return SimplexSim(point, window); };
  auto showBest = [](float* vertex, float value) {
    ApplyVertex(vertex);
    FitControl.CurrentRmsd = value;
  };
  int evaluations = 0;
  InitialSimplex(n, p.get());
  for (int j = n + 1; j >= 1; --j) y[j] = objective(p[j]);
  NelderMead(p.get(), y.data(), n, FitDriverSettingsRecord::SimplexTolerance, objective,
             evaluations, showBest);
  int u = BestOf(y.data(), n);
  ApplyVertex(p[u]);
  float r = y[u];
  std::array<float, ParameterCount + 1> remembered = ParameterVector;
  for (int round = 0; round < kMaxRestartRounds && !f.FitAbort; ++round) {
    InitialSimplex(n, p.get());
    for (int j = 1; j <= n + 1; ++j) y[j] = objective(p[j]);
    NelderMead(p.get(), y.data(), n, FitDriverSettingsRecord::SimplexTolerance, objective,
               evaluations, showBest);
    u = BestOf(y.data(), n);
    ApplyVertex(p[u]);
    const float best = y[u];
    const bool settled = !(r > 0.0f && std::fabs(best - r) / r > f.FitCycleTolerance) &&
                         SlotsSettled(remembered, f.FitCycleTolerance);
    r = best;
    remembered = ParameterVector;
    if (settled) break;
  }
  objective(p[u]);
  TmpSaveBestParams(window, false);
  return r;
}

RefitResult TakeRefit(platform::WindowHandle window) {
  const float rmsd = ContourRefit(window);
  // A stop is the user's only where they asked for it; a failure that
  // stops the computation sets the same flags and must not read as a key.
  if (FitControl.FitAbort || rmsd < 0.0f)
    return {ComputationAbort.StopRequested() ? RefitEnd::KeyPressed : RefitEnd::Failed, rmsd};
  if (!(rmsd > 0.0f) || !std::isfinite(rmsd)) return {RefitEnd::NoRmsd, rmsd};
  if (EvaluationFailed(rmsd)) return {RefitEnd::NoModel, rmsd};
  return {RefitEnd::Computed, rmsd};
}

ProjectionResult ErrorProjectionS(platform::WindowHandle window, float step, float critical,
                                  std::optional<float>& lower, std::optional<float>& upper,
                                  ProjectionNoModel* noModel) {
  return Project(window, 5, step, critical, lower, upper, noModel);
}

ProjectionResult ErrorProjectionM(platform::WindowHandle window, float step, float critical,
                                  std::optional<float>& lower, std::optional<float>& upper,
                                  ProjectionNoModel* noModel) {
  return Project(window, 1, step, critical, lower, upper, noModel);
}

std::string ProjectionSummaryS(float value, std::optional<float> lower, std::optional<float> upper,
                               float critical, const ProjectionNoModel& noModel) {
  return Summary("s = %.3f", "%.3f", "S", value, lower, upper, critical, noModel);
}

std::string ProjectionSummaryM(float value, std::optional<float> lower, std::optional<float> upper,
                               float critical, const ProjectionNoModel& noModel) {
  if (FitControl.MassInsteadOfD)
    return Summary("M = %.0f", "%.0f", "Da", value, lower, upper, critical, noModel);
  return Summary("D = %.3f", "%.3f", "1e-7 cm^2/sec", value, lower, upper, critical, noModel);
}
