#include "models/NelderMead.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "state/ProgramFlags.h"
#include "models/SimplexEvaluations.h"
#include "models/SimplexVertices.h"
#include "state/FitControl.h"
#include "state/FitOutcome.h"
#include "numerics/OneBasedArrays.h"
#include "ui/Boxes.h"

namespace {

// Serial-fit problem code of a run that used up its evaluations.
constexpr int NotConvergedProblemCode = 10;

struct Ranking {
  int ilo = 1, ihi = 1, inhi = 1;
};

// Best (the last of equal minima), worst and second-worst vertex.
Ranking RankVertices(const float* y, int n) {
  Ranking r;
  if (y[1] > y[2]) {
    r.ihi = 1;
    r.inhi = 2;
  } else {
    r.ihi = 2;
    r.inhi = 1;
  }
  for (int i = 1; i <= n + 1; ++i) {
    if (y[i] <= y[r.ilo]) r.ilo = i;
    if (y[i] > y[r.ihi]) {
      r.inhi = r.ihi;
      r.ihi = i;
    } else if (y[i] > y[r.inhi] && i != r.ihi) {
      r.inhi = i;
    }
  }
  return r;
}

// True when every vertex agrees with the best one to within
// SimplexCollapseTolerance, relative to the best vertex's coordinate, or
// absolute where that coordinate is 0.
bool SimplexCollapsedOnto(float** p, int n, int ilo) {
  for (int j = 1; j <= n; ++j) {
    const float best = p[ilo][j];
    for (int k = 1; k <= n + 1; ++k) {
      const float spread = best == 0.0f ? std::fabs(p[k][j]) : std::fabs((p[k][j] - best) / best);
      if (spread > SimplexCollapseTolerance) return false;
    }
  }
  return true;
}

// The spread of the vertices along coordinate j.
float Extent(float** p, int n, int j) {
  float lo = p[1][j], hi = p[1][j];
  for (int i = 2; i <= n + 1; ++i) {
    lo = std::min(lo, p[i][j]);
    hi = std::max(hi, p[i][j]);
  }
  return hi - lo;
}

// True when the simplex spans at most half its initial extent along every
// coordinate it spanned.
bool Contracted(float** p, int n, const float* initialExtent) {
  for (int j = 1; j <= n; ++j)
    if (Extent(p, n, j) > 0.5f * initialExtent[j]) return false;
  return true;
}

constexpr const char* kBudgetSpent = "a simplex run used up its evaluations";

// How many SimplexRunsOfAJudgedFit live (a fit's refinement repeats the fit
// inside it).
int JudgedFits = 0;

// A search outside a fit has this in its own outcome alone, as every
// other failure of its points: its caller reads it there.
void ReportNotConverged() {
  FitOutcome.Converged = false;
  FitOutcome.NotConvergedReason = kBudgetSpent;
  if (FitOutcome.OfASearchOutsideAFit) return;
  if (RedrawSuppressed)
    SerialFitErrorCode = NotConvergedProblemCode;
  else if (JudgedFits == 0)
    ErrorBox("Nelder-Mead not converged");
}

}  // namespace

SimplexRunsOfAJudgedFit::SimplexRunsOfAJudgedFit() {
  ++JudgedFits;
}

SimplexRunsOfAJudgedFit::~SimplexRunsOfAJudgedFit() {
  --JudgedFits;
}

bool TakeBackSimplexBudgetVerdict() {
  FitOutcomeRecord& o = FitOutcome;
  if (o.Converged || o.NotConvergedReason != kBudgetSpent) return false;
  o.Converged = true;
  o.NotConvergedReason.clear();
  // A serial fit's problem code says the same of the fit's end.
  if (SerialFitErrorCode == NotConvergedProblemCode) SerialFitErrorCode = 0;
  return true;
}

float NelderMeadTrial(float** p, float* y, float* psum, int n, const FitObjective& objective,
                      int ihi, float factor) {
  OneBasedArray<float> trial(1, n);
  SimplexTrialPoint(p, psum, n, ihi, factor, trial.data());
  const float ytry = objective(trial.data());
  if (ytry < y[ihi]) ReplaceVertex(p, y, psum, n, ihi, trial.data(), ytry);
  return ytry;
}

void NelderMead(float** p, float* y, int n, float ftol, const FitObjective& search,
                int& evaluations, const ShowBestVertex& showBest, bool untilContracted,
                SimplexEvaluations* kept) {
  assert(n >= 1);
  if (kept != nullptr)
    for (int i = 1; i <= n + 1; ++i) kept->Keep(p[i], y[i]);
  const FitObjective objective = KeepingEvaluations(search, kept);
  FitControl.SimplexCollapsed = false;
  ++FitControl.OptimizerStep;
  FitControl.EvaluationCount = 0;
  evaluations = 0;
  OneBasedArray<float> psum(1, n);
  SumVertices(p, n, psum.data());
  OneBasedArray<float> initialExtent(1, n);
  if (untilContracted)
    for (int j = 1; j <= n; ++j) initialExtent[j] = Extent(p, n, j);

  while (!FitControl.FitAbort) {
    const Ranking r = RankVertices(y, n);
    // No vertex has a model: the values say nothing of where one lies, and
    // every step would only meet the same refusal (and its message) again.
    if (EvaluationFailed(y[r.ilo])) break;
    if (showBest) showBest(p[r.ilo], y[r.ilo]);

    const double hi = y[r.ihi], lo = y[r.ilo];
    const float rtol =
        static_cast<float>(2.0 * std::fabs(hi - lo) / (std::fabs(hi) + std::fabs(lo)));
    if (rtol < ftol && (!untilContracted || evaluations >= NelderMeadWalkEvaluations * n ||
                        Contracted(p, n, initialExtent.data())))
      break;
    if (evaluations >= NelderMeadMaxEvaluations) {
      ReportNotConverged();
      break;
    }
    if (SimplexCollapsedOnto(p, n, r.ilo)) {
      FitControl.SimplexCollapsed = true;
      break;
    }

    evaluations += 2;
    float ytry = NelderMeadTrial(p, y, psum.data(), n, objective, r.ihi, -1.0f);
    if (ytry <= y[r.ilo]) {
      NelderMeadTrial(p, y, psum.data(), n, objective, r.ihi, 2.0f);
    } else if (ytry >= y[r.inhi]) {
      const float ysave = y[r.ihi];
      ytry = NelderMeadTrial(p, y, psum.data(), n, objective, r.ihi, 0.5f);
      if (ytry >= ysave) {
        ShrinkTowardsBest(p, y, psum.data(), n, r.ilo, objective);
        evaluations += n;
      }
    } else {
      --evaluations;
    }
  }
  // However the run ends, the next cycle spreads its fresh simplex around
  // row 1: that must be the best point found, not a vertex left behind.
  MoveVertexToFirstRow(p, y, n, RankVertices(y, n).ilo);
}

FitObjective KeepingEvaluations(const FitObjective& search, SimplexEvaluations* kept) {
  if (kept == nullptr) return search;
  return FitObjective(
      [search, kept](float* x) {
        const float value = search(x);
        kept->Keep(x, value);
        return value;
      },
      [search](float* x) { search.HoldWithinLimits(x); });
}
