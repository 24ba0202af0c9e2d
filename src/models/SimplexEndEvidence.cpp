#include "models/SimplexEndEvidence.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

#include "data/ScanDataSet.h"
#include "models/FitEndJudge.h"
#include "models/LevenbergMarquardt.h"
#include "numerics/Jacobi.h"
#include "numerics/OneBasedArrays.h"
#include "state/FitControl.h"

namespace {

// The model's step stays within this many times the region its points span
// (measured from the centre along each value): a quadratic fitted there
// says little of the objective further out.
constexpr double kTrustRegion = 1.0;

// A column of the least-squares problem below this share of its own norm
// after the columns before it are taken out: the points do not span that
// term, and the model is not determined.
constexpr double kRankTolerance = 1e-7;

// Least squares by Householder reflections: a[row][col] (m rows, p columns,
// m >= p, overwritten) and b (overwritten) give x[0..p-1]. False where a
// column is (nearly) a combination of the others.
bool LeastSquares(std::vector<std::vector<double>>& a, std::vector<double>& b,
                  std::vector<double>& x) {
  const std::size_t m = a.size(), p = x.size();
  if (m < p) return false;
  for (std::size_t c = 0; c < p; ++c) {
    double norm = 0.0, original = 0.0;
    for (std::size_t r = c; r < m; ++r) norm += a[r][c] * a[r][c];
    for (std::size_t r = 0; r < m; ++r) original += a[r][c] * a[r][c];
    norm = std::sqrt(norm);
    if (!(norm > kRankTolerance * std::sqrt(original)) || !std::isfinite(norm)) return false;
    const double alpha = a[c][c] > 0.0 ? -norm : norm;
    std::vector<double> v(m, 0.0);
    for (std::size_t r = c; r < m; ++r) v[r] = a[r][c];
    v[c] -= alpha;
    double vv = 0.0;
    for (std::size_t r = c; r < m; ++r) vv += v[r] * v[r];
    if (!(vv > 0.0)) return false;
    for (std::size_t k = c; k < p; ++k) {
      double s = 0.0;
      for (std::size_t r = c; r < m; ++r) s += v[r] * a[r][k];
      s = 2.0 * s / vv;
      for (std::size_t r = c; r < m; ++r) a[r][k] -= s * v[r];
    }
    double s = 0.0;
    for (std::size_t r = c; r < m; ++r) s += v[r] * b[r];
    s = 2.0 * s / vv;
    for (std::size_t r = c; r < m; ++r) b[r] -= s * v[r];
  }
  for (std::size_t c = p; c-- > 0;) {
    double s = b[c];
    for (std::size_t k = c + 1; k < p; ++k) s -= a[c][k] * x[k];
    x[c] = s / a[c][c];
    if (!std::isfinite(x[c])) return false;
  }
  return true;
}

// The lowest point of g'u + u'Hu/2 (H[1..n][1..n], g[1..n]) within
// |u| <= radius, into u[1..n]; returns the fall of the quadratic from 0 to
// there. Where the quadratic's own minimum lies beyond the radius, or it
// has none (H not positive definite), the step is the one on the radius
// that Levenberg-Marquardt's damping gives, H + mu I, the least mu that
// is positive definite and keeps it within.
double LowestWithin(OneBasedMatrix<double>& h, const double* g, int n, double radius, double* u) {
  OneBasedMatrix<double> vectors(1, n, 1, n);
  OneBasedArray<double> values(1, n), along(1, n);
  int rotations = 0;
  djacobi(h.get(), n, values.data(), vectors.get(), rotations);
  double lowest = values[1];
  for (int k = 1; k <= n; ++k) {
    lowest = std::min(lowest, values[k]);
    along[k] = 0.0;
    for (int i = 1; i <= n; ++i) along[k] += vectors[i][k] * g[i];
  }
  const auto norm = [&](double mu) {
    double sum = 0.0;
    for (int k = 1; k <= n; ++k) {
      const double c = along[k] / (values[k] + mu);
      sum += c * c;
    }
    return std::sqrt(sum);
  };
  double largest = 0.0;
  for (int k = 1; k <= n; ++k) largest = std::max(largest, std::fabs(values[k]));
  const double floor = 1e-12 * std::max(largest, 1e-300);
  double mu = 0.0;
  if (!(lowest > floor) || norm(0.0) > radius) {
    double lo = std::max(0.0, -lowest) + floor, hi = lo;
    while (norm(hi) > radius && hi < 1e300) hi = 2.0 * hi + largest + floor;
    for (int iteration = 0; iteration < 100; ++iteration) {
      const double mid = 0.5 * (lo + hi);
      (norm(mid) > radius ? lo : hi) = mid;
    }
    mu = hi;
  }
  double fall = 0.0;
  for (int i = 1; i <= n; ++i) u[i] = 0.0;
  for (int k = 1; k <= n; ++k) {
    const double c = -along[k] / (values[k] + mu);
    for (int i = 1; i <= n; ++i) u[i] += c * vectors[i][k];
    fall -= c * along[k] + 0.5 * values[k] * c * c;
  }
  return fall;
}

// The number of data points the rmsd is taken over.
double RmsdPointCount() {
  const ScanDataSetRecord& d = ScanDataSet;
  double points = 0.0;
  for (int j = 1; j <= d.NFILES; ++j)
    points += std::max(d.ScanLastFitIndex[j] - d.ScanFirstFitIndex[j] + 1, 0);
  return std::max(points, 1.0);
}

// A realised step gaining more than this many noise variances is taken,
// and the model stepped again from there: along a curved valley single
// steps each gain less than a way down where several together gain more.
constexpr double kTakenGain = MarquardtSettledGain / 2.0;
// The steps of one check.
constexpr int kModelSteps = 4;
// The share of a step tried next where a step gains nothing.
constexpr double kStepShare = 0.5;
constexpr double kLeastShare = 0.25;

std::string RealisedGainReason(double percent) {
  char reason[96];
  std::snprintf(reason, sizeof reason, "a step would lower the rmsd by %.2g %% more", percent);
  return reason;
}

}  // namespace

SimplexEndModel QuadraticModelAround(const SimplexEvaluations& evaluations,
                                     const std::vector<float>& centre, float centreValue) {
  SimplexEndModel model;
  const int n = evaluations.Dimension();
  const std::size_t terms = QuadraticTerms(n);
  if (n < 1 || centre.size() != static_cast<std::size_t>(n) + 1 ||
      evaluations.Count() < terms + static_cast<std::size_t>(n))
    return model;
  // Each value in units of the spread of the kept points about the centre,
  // the nearest points taken, and the units then set by their span.
  std::vector<double> unit(static_cast<std::size_t>(n) + 1, 0.0);
  const auto spreadOf = [&](const std::vector<std::size_t>& which, bool widest) {
    for (int i = 1; i <= n; ++i) {
      double s = 0.0;
      for (const std::size_t k : which) {
        const double d = static_cast<double>(evaluations.Point(k)[static_cast<std::size_t>(i)]) -
                         centre[static_cast<std::size_t>(i)];
        s = widest ? std::max(s, std::fabs(d)) : s + d * d;
      }
      unit[static_cast<std::size_t>(i)] =
          widest ? s : std::sqrt(s / static_cast<double>(which.size()));
    }
  };
  std::vector<std::size_t> all(evaluations.Count());
  std::iota(all.begin(), all.end(), std::size_t{0});
  spreadOf(all, false);
  for (int i = 1; i <= n; ++i)
    if (!(unit[static_cast<std::size_t>(i)] > 0.0)) return model;
  const auto coordinate = [&](std::size_t k, int i) {
    const auto c = static_cast<std::size_t>(i);
    return (static_cast<double>(evaluations.Point(k)[c]) - centre[c]) / unit[c];
  };
  const auto distance = [&](std::size_t k) {
    double d = 0.0;
    for (int i = 1; i <= n; ++i) d += coordinate(k, i) * coordinate(k, i);
    return d;
  };
  const std::size_t taken = std::min(QuadraticModelPoints(n), all.size());
  std::partial_sort(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(taken), all.end(),
                    [&](std::size_t a, std::size_t b) { return distance(a) < distance(b); });
  all.resize(taken);
  spreadOf(all, true);
  for (int i = 1; i <= n; ++i)
    if (!(unit[static_cast<std::size_t>(i)] > 0.0)) return model;

  // The squared rmsd relative to the centre's, in units of the largest
  // difference among the points.
  const double q0 = static_cast<double>(centreValue) * centreValue;
  double scale = 0.0;
  for (const std::size_t k : all) {
    const double v = evaluations.Value(k);
    scale = std::max(scale, std::fabs(v * v - q0));
  }
  if (!(scale > 0.0) || !std::isfinite(scale)) return model;
  std::vector<std::vector<double>> a;
  std::vector<double> b;
  for (const std::size_t k : all) {
    std::vector<double> row;
    row.reserve(terms);
    row.push_back(1.0);
    for (int i = 1; i <= n; ++i) row.push_back(coordinate(k, i));
    for (int i = 1; i <= n; ++i)
      for (int j = i; j <= n; ++j) row.push_back(coordinate(k, i) * coordinate(k, j));
    a.push_back(std::move(row));
    const double v = evaluations.Value(k);
    b.push_back((v * v - q0) / scale);
  }
  std::vector<double> x(terms, 0.0);
  const std::size_t rows = b.size();
  if (!LeastSquares(a, b, x)) return model;
  // The reflections leave the residuals' components beyond the
  // coefficients in b.
  double residuals = 0.0;
  for (std::size_t r = terms; r < rows; ++r) residuals += b[r] * b[r];
  const double freedom = static_cast<double>(rows > terms ? rows - terms : 1);
  OneBasedMatrix<double> h(1, n, 1, n);
  OneBasedArray<double> g(1, n), u(1, n);
  std::size_t t = 1;
  for (int i = 1; i <= n; ++i) g[i] = x[t++];
  for (int i = 1; i <= n; ++i)
    for (int j = i; j <= n; ++j) {
      const double c = x[t++];
      h[i][j] = h[j][i] = i == j ? 2.0 * c : c;
    }
  OneBasedMatrix<double> eigen(1, n, 1, n);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) eigen[i][j] = h[i][j];
  const double fall = LowestWithin(eigen, g.data(), n, kTrustRegion, u.data());
  if (!std::isfinite(fall)) return model;
  model.determined = true;
  model.predictedFall = std::max(fall, 0.0) * scale;
  double slope = 0.0, curvature = 0.0;
  for (int i = 1; i <= n; ++i) {
    slope += g[i] * u[i];
    for (int j = 1; j <= n; ++j) curvature += u[i] * h[i][j] * u[j];
  }
  model.misfit = std::sqrt(residuals / freedom) * scale;
  model.slope = slope * scale;
  model.curvature = curvature * scale;
  model.step = centre;
  for (int i = 1; i <= n; ++i) {
    const auto c = static_cast<std::size_t>(i);
    model.step[c] = static_cast<float>(centre[c] + u[i] * unit[c]);
  }
  return model;
}

namespace {

// The noise variance a simplex end of rmsd endRmsd is judged in: the
// search's noise, else the rmsd's own.
double JudgedVariance(const SearchEndProblem& search, float endRmsd) {
  return search.noise > 0.0 ? search.noise * search.noise : static_cast<double>(endRmsd) * endRmsd;
}

// Whether a model of the kept points matches them within
// MarquardtSettledGain noise variances (SimplexEndJudgement::proves).
bool MatchesItsPoints(const SimplexEndModel& model, double points, double variance) {
  return !(points * model.misfit / variance > MarquardtSettledGain);
}

}  // namespace

bool SimplexPointsModelTheEnd(const SimplexEvaluations& evaluations, const SearchEndProblem& search,
                              const std::vector<float>& end, float endRmsd) {
  if (EvaluationFailed(endRmsd) || !(endRmsd > 0.0f)) return false;
  const SimplexEndModel model = QuadraticModelAround(evaluations, end, endRmsd);
  return model.determined &&
         MatchesItsPoints(model, RmsdPointCount(), JudgedVariance(search, endRmsd));
}

SimplexEndJudgement JudgeSimplexEnd(SimplexEvaluations& evaluations, const SearchEndProblem& search,
                                    const std::vector<float>& end, float endRmsd, double worth) {
  SimplexEndJudgement judged;
  judged.point = end;
  judged.rmsd = endRmsd;
  FitControlRecord& f = FitControl;
  if (f.FitAbort || EvaluationFailed(endRmsd) || !(endRmsd > 0.0f)) return judged;
  const int counted = f.EvaluationCount, simulations = f.SimulationCount;
  const double points = RmsdPointCount();
  const double variance = JudgedVariance(search, endRmsd);
  const auto gain = [&](double from, double to) {
    return points * (from * from - to * to) / variance;
  };
  std::vector<float> last;  // where the model stands
  for (int step = 1; step <= kModelSteps; ++step) {
    judged.proves = false;
    const SimplexEndModel model = QuadraticModelAround(evaluations, judged.point, judged.rmsd);
    if (!model.determined) break;
    judged.modelled = true;
    judged.proves = MatchesItsPoints(model, points, variance);
    if (!(points * model.predictedFall / variance > (step == 1 ? worth : SimplexEndStepWorth)))
      break;
    // Where the model's step does not gain, shares of it: along a value the
    // points barely span, the model's curvature is its least certain part
    // and its step goes too far.
    bool taken = false;
    double share = 1.0;
    while (!taken && share >= kLeastShare) {
      const double predicted =
          -points * (share * model.slope + 0.5 * share * share * model.curvature) / variance;
      if (share < 1.0 && !(predicted > SimplexEndStepWorth)) break;
      std::vector<float> trial = judged.point;
      for (std::size_t i = 1; i < trial.size(); ++i)
        trial[i] = static_cast<float>(judged.point[i] + share * (model.step[i] - judged.point[i]));
      search.objective.HoldWithinLimits(trial.data());
      if (trial == judged.point) break;
      const float rmsd = search.objective(trial.data());
      ++judged.evaluations;
      last = trial;
      if (f.FitAbort) break;
      evaluations.Keep(trial.data(), rmsd);
      if (!EvaluationFailed(rmsd) && gain(judged.rmsd, rmsd) > kTakenGain) {
        taken = true;
        judged.point = trial;
        judged.rmsd = rmsd;
      }
      share *= kStepShare;
    }
    if (!taken || f.FitAbort) {
      // A model that foresaw a way down none of its steps realised is no
      // judge of this end (its points did not span the valley, or the way
      // leads where no model can be computed).
      if (step == 1 && points * model.predictedFall / variance > MarquardtSettledGain)
        judged.modelled = false;
      break;
    }
  }
  if (!f.FitAbort) {
    judged.gains = gain(endRmsd, judged.rmsd) > MarquardtSettledGain;
    if (judged.gains)
      judged.reason =
          RealisedGainReason(100.0 * (1.0 - static_cast<double>(judged.rmsd) / endRmsd));
    // The model back at the point judged, unless the caller evaluates it.
    if (judged.evaluations > 0 && last != judged.point && !search.endEvaluatedByCaller) {
      std::vector<float> at = judged.point;
      search.objective(at.data());
    }
    f.CurrentRmsd = judged.rmsd;
  }
  f.EvaluationCount = counted;
  f.SimulationCount = simulations;
  return judged;
}

bool SimplexRunConfirmsTheEnd(SimplexEvaluations& evaluations, const SearchEndProblem& search,
                              std::vector<float>& end, float& endRmsd, float startRmsd) {
  if (FitControl.FitAbort || EvaluationFailed(endRmsd) ||
      ChiSquareGain(startRmsd, endRmsd, FittedPointCount(), search.noise) > EndSettledGain ||
      !SimplexPointsModelTheEnd(evaluations, search, end, endRmsd))
    return false;
  const SimplexEndJudgement judged =
      JudgeSimplexEnd(evaluations, search, end, endRmsd, SimplexEndStepWorth);
  if (FitControl.FitAbort || !judged.modelled) return false;
  end = judged.point;
  endRmsd = judged.rmsd;
  return judged.proves && !judged.gains;
}
