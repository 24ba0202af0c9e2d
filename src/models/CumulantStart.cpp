#include "models/CumulantStart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "data/DataSetLinks.h"
#include "data/DlsLoading.h"
#include "data/ScanDataSet.h"
#include "models/DlsDecayMeasures.h"
#include "models/FitDriverSettings.h"
#include "models/FitEndJudge.h"
#include "models/FitObjective.h"
#include "models/FitOutcomeChecks.h"
#include "models/FloatingItems.h"
#include "models/SimulationRoads.h"
#include "state/ModelParameters.h"
#include "state/ParameterVector.h"
#include "numerics/OneBasedArrays.h"
#include "state/FitControl.h"
#include "state/FitOutcome.h"

namespace {

// The weighted least-squares polynomial z = c0 + c1 t (+ c2 t^2) through
// the points; false where its normal equations are singular.
bool PolynomialFit(const std::vector<double>& t, const std::vector<double>& z,
                   const std::vector<double>& w, int degree, double c[3]) {
  const int m = degree + 1;
  double a[3][4] = {};
  for (std::size_t k = 0; k < t.size(); ++k) {
    double powers[3] = {1.0, t[k], t[k] * t[k]};
    for (int r = 0; r < m; ++r) {
      for (int s = 0; s < m; ++s) a[r][s] += w[k] * powers[r] * powers[s];
      a[r][m] += w[k] * powers[r] * z[k];
    }
  }
  // Gaussian elimination with partial pivoting on the small system.
  for (int col = 0; col < m; ++col) {
    int pivot = col;
    for (int r = col + 1; r < m; ++r)
      if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
    if (!(std::fabs(a[pivot][col]) > 0.0)) return false;
    for (int s = 0; s <= m; ++s) std::swap(a[col][s], a[pivot][s]);
    for (int r = 0; r < m; ++r) {
      if (r == col) continue;
      const double factor = a[r][col] / a[col][col];
      for (int s = col; s <= m; ++s) a[r][s] -= factor * a[col][s];
    }
  }
  for (int r = 0; r < 3; ++r) c[r] = r < m ? a[r][m] / a[r][r] : 0.0;
  return std::isfinite(c[0]) && std::isfinite(c[1]) && std::isfinite(c[2]);
}

// The decay rate and its second cumulant (s^-1, s^-2) of measurement j.
bool MeasurementCumulants(int j, double& rate, double& mu2) {
  const InitialDecay decay = InitialDecayOf(j);
  if (!decay.found) return false;
  // The lags are scaled to the decay's own time for a well-conditioned fit.
  std::vector<double> t, z, w;
  for (int k = decay.first; k <= decay.last; ++k) {
    const double v = ScanDataSet.ScanSignal[j][k] - decay.baseline;
    t.push_back(MeasurementLag(j, k));
    z.push_back(std::log(v));
    w.push_back(v * v);
  }
  if (t.size() < 3) return false;
  const double scale = t.back();
  for (double& x : t) x /= scale;
  double c[3];
  if (!PolynomialFit(t, z, w, t.size() >= 5 ? 2 : 1, c)) return false;
  rate = -c[1] / scale;
  mu2 = 2.0 * c[2] / (scale * scale);
  return rate > 0.0;
}

}  // namespace

CumulantMoments MethodOfCumulants() {
  CumulantMoments moments;
  int count = 0;
  for (int j = 1; j <= ScanDataSet.NFILES; ++j) {
    double rate = 0.0, mu2 = 0.0;
    if (!MeasurementCumulants(j, rate, mu2)) continue;
    const double q2 = MeasurementQSquared(j);
    moments.meanD += rate / q2;
    moments.mu2 += mu2 / (q2 * q2);
    ++count;
  }
  if (count == 0) return CumulantMoments{};
  moments.meanD /= count;
  moments.mu2 /= count;
  moments.found = std::isfinite(moments.meanD) && moments.meanD > 0.0 && std::isfinite(moments.mu2);
  return moments;
}

DiffusionRange DataDiffusionRange() {
  const auto& d = ScanDataSet;
  DiffusionRange range{1e300, 0.0};
  for (int j = 1; j <= d.NFILES; ++j) {
    const double q2 = MeasurementQSquared(j);
    range.least = std::min(range.least, 1.0 / (q2 * MeasurementLag(j, d.ScanLastFitIndex[j])));
    range.most = std::max(range.most, 1.0 / (q2 * MeasurementLag(j, d.ScanFirstFitIndex[j])));
  }
  if (!(range.most > range.least)) return DiffusionRange{};
  return range;
}

namespace {

// The searches from the starts need only tell their minima apart (2 % of
// mean D); the fit's own search refines the lowest.
constexpr float kStartTolerance = 4.0f * FitDriverSettingsRecord::SimplexTolerance;
// A start whose search has not settled by then has walked through the lags'
// whole range of decays several times over: it gives what it reached.
constexpr int kStartBudget = 600;

// Where a search is left off: its best vertex, of mean D meanD, lies in a
// valley already searched (true), or it goes on (false).
using EnteredKnownValley = std::function<bool(float meanD, float value)>;

// The simplex of fixed shape around start[1..n]: each value moved by a
// tenth of itself (mu2 by a tenth of the square of mean D, the scale of
// its slot; a value at 0 by 0.01), searched by the downhill simplex until
// its values agree within kStartTolerance once it spans half its first
// extent or has walked NelderMeadWalkEvaluations per value (a valley's
// floor, as the fit's own simplex runs judge one), or until known says it
// has entered a valley another start searched: that search's end stands for
// this one, which then costs only its walk there. merged tells which.
CumulantMinimum SearchFrom(const FitObjective& objective, std::vector<float> start, int n,
                           int meanD, int mu2, const EnteredKnownValley& known, bool& merged) {
  OneBasedMatrix<float> p(1, n + 1, 1, n);
  OneBasedArray<float> y(1, n + 1), psum(1, n), extent(1, n);
  for (int j = 1; j <= n + 1; ++j)
    for (int i = 1; i <= n; ++i) p[j][i] = start[static_cast<std::size_t>(i)];
  const float d = start[static_cast<std::size_t>(meanD)];
  for (int i = 1; i <= n; ++i) {
    const float v = p[1][i];
    p[i + 1][i] = i == mu2 ? v + 0.1f * d * d : (v != 0.0f ? 1.1f * v : 0.01f);
  }
  for (int j = 1; j <= n + 1; ++j) y[j] = objective(p[j]);
  const auto sums = [&] {
    for (int i = 1; i <= n; ++i) {
      psum[i] = 0.0f;
      for (int j = 1; j <= n + 1; ++j) psum[i] += p[j][i];
    }
  };
  const auto spread = [&](int i) {
    float lo = p[1][i], hi = p[1][i];
    for (int j = 2; j <= n + 1; ++j) lo = std::min(lo, p[j][i]), hi = std::max(hi, p[j][i]);
    return hi - lo;
  };
  sums();
  for (int i = 1; i <= n; ++i) extent[i] = spread(i);
  merged = false;
  const double same = 1e-4 * EndCheckNoise();
  int best = 1;
  for (int evaluations = n + 1; !FitControl.FitAbort && evaluations < kStartBudget;) {
    int worst = 1, next = 1;
    best = 1;
    for (int j = 2; j <= n + 1; ++j) {
      if (y[j] < y[best]) best = j;
      if (y[j] > y[worst]) worst = j;
    }
    next = worst == 1 ? 2 : 1;
    for (int j = 1; j <= n + 1; ++j)
      if (j != worst && y[j] > y[next]) next = j;
    if (EvaluationFailed(y[best])) break;
    if (known && known(p[best][meanD], y[best])) {
      merged = true;
      break;
    }
    // Values a ten-thousandth of the noise apart are one value: a decay
    // fitted exactly (as many values as points) has rmsd 0 and a relative
    // spread that never falls.
    const double hi = y[worst], lo = y[best];
    if (2.0 * std::fabs(hi - lo) < kStartTolerance * (std::fabs(hi) + std::fabs(lo)) ||
        hi - lo <= same) {
      bool contracted = true;
      for (int i = 1; i <= n && contracted; ++i) contracted = spread(i) <= 0.5f * extent[i];
      if (contracted || evaluations >= NelderMeadWalkEvaluations * n) break;
    }
    evaluations += 1;
    const float reflected =
        NelderMeadTrial(p.get(), y.data(), psum.data(), n, objective, worst, -1.0f);
    if (reflected <= y[best]) {
      NelderMeadTrial(p.get(), y.data(), psum.data(), n, objective, worst, 2.0f);
      evaluations += 1;
    } else if (reflected >= y[next]) {
      const float before = y[worst];
      evaluations += 1;
      if (NelderMeadTrial(p.get(), y.data(), psum.data(), n, objective, worst, 0.5f) >= before) {
        for (int j = 1; j <= n + 1; ++j) {
          if (j == best) continue;
          for (int i = 1; i <= n; ++i) p[j][i] = 0.5f * (p[j][i] + p[best][i]);
          y[j] = objective(p[j]);
        }
        evaluations += n;
        sums();
      }
    }
  }
  best = 1;
  for (int j = 2; j <= n + 1; ++j)
    if (y[j] < y[best]) best = j;
  CumulantMinimum found;
  found.point.assign(p[best], p[best] + n + 1);
  found.point[0] = 0.0f;
  found.rmsd = y[best];
  return found;
}

bool SameMeanD(float a, float b) {
  const double x = std::fabs(a), z = std::fabs(b);
  return std::fabs(x - z) <= 0.02 * std::max(x, z);
}

bool SameMeanD(const std::vector<float>& a, const std::vector<float>& b, int meanD) {
  const auto i = static_cast<std::size_t>(meanD);
  return SameMeanD(a[i], b[i]);
}

// Whether the objective rises between the two points above both: a ridge
// that makes them two minima. A start search stops short of its valley's
// floor (its tolerance only tells valleys apart), so two of them may stop
// more than SameMeanD apart in one valley; along the line between them the
// objective of one valley stays below the higher of the two.
bool RidgeBetween(const FitObjective& objective, const CumulantMinimum& a,
                  const CumulantMinimum& b) {
  const float higher = std::max(a.rmsd, b.rmsd);
  std::vector<float> x(a.point.size(), 0.0f);
  for (const float f : {0.25f, 0.5f, 0.75f}) {
    for (std::size_t i = 1; i < x.size(); ++i) x[i] = a.point[i] + f * (b.point[i] - a.point[i]);
    const float y = objective(x.data());
    if (y > higher * (1.0f + 1e-5f)) return true;
  }
  return false;
}

// The amplitude and the baseline enter the model of a field
// autocorrelation linearly: for any decay (mean D and the higher cumulants)
// their best values are a least-squares solve on the decay's shape, which
// one evaluation at amplitude 1 gives. So the starts search the decay's own
// values alone, on the rmsd at the solved amplitude and baseline: a search
// of two values where one of four walked through every amplitude and
// baseline as well, each step a plain evaluation. Where the model is not
// linear in them (intensity correlations, the square of the decay) or the
// amplitude is held, the starts search every floated value.
class DecaySearch {
 public:
  DecaySearch(const FitObjective& objective, int n) : objective_(objective) {
    const std::vector<int> items = FloatingItemNumbers(), slots = FloatingSlotNumbers();
    for (std::size_t k = 0; k < items.size() && k < slots.size(); ++k) {
      if (items[k] != 0) continue;
      if (slots[k] == AmplitudeSlot) amplitude_ = static_cast<int>(k) + 1;
      if (slots[k] == BaselineSlot) baseline_ = static_cast<int>(k) + 1;
    }
    const SimulationRoadsRecord& roads = SimulationRoads;
    if (amplitude_ == 0 || !roads.DataAreFieldAcf || !roads.DataAreFieldAcf()) {
      amplitude_ = baseline_ = 0;
    }
    for (int i = 1; i <= n; ++i)
      if (i != amplitude_ && i != baseline_) searched_.push_back(i);
  }

  // The number of values searched and the position among them of the
  // value at full position i.
  int Size() const { return static_cast<int>(searched_.size()); }
  int Position(int i) const {
    const auto at = std::find(searched_.begin(), searched_.end(), i);
    return at == searched_.end() ? 0 : static_cast<int>(at - searched_.begin()) + 1;
  }
  std::vector<float> Searched(const std::vector<float>& full) const {
    std::vector<float> x(searched_.size() + 1, 0.0f);
    for (std::size_t k = 0; k < searched_.size(); ++k)
      x[k + 1] = full[static_cast<std::size_t>(searched_[k])];
    return x;
  }

  // The objective of the values searched (x[1..Size()]) about full, the
  // others solved. The values the model clamped come back into x.
  FitObjective Objective(const std::vector<float>& full) const {
    return FitObjective([this, full](float* x) mutable {
      float rmsd = 0.0f;
      Solve(full, x, rmsd);
      return rmsd;
    });
  }

  // Full with the values searched at x[1..Size()] and the linear ones
  // solved; its rmsd as the objective gives it.
  CumulantMinimum Complete(std::vector<float> full, float* x) const {
    CumulantMinimum m;
    float rmsd = 0.0f;
    m.point = Solve(std::move(full), x, rmsd);
    m.point[0] = 0.0f;
    m.rmsd = amplitude_ == 0 ? rmsd : objective_(m.point.data());
    return m;
  }

 private:
  static constexpr int AmplitudeSlot = 9;  // the amplitude of the decay's species

  std::vector<float> Solve(std::vector<float> full, float* x, float& rmsd) const {
    for (std::size_t k = 0; k < searched_.size(); ++k)
      full[static_cast<std::size_t>(searched_[k])] = x[k + 1];
    if (amplitude_ == 0) {
      rmsd = objective_(full.data());
      for (std::size_t k = 0; k < searched_.size(); ++k)
        x[k + 1] = full[static_cast<std::size_t>(searched_[k])];
      return full;
    }
    const auto a = static_cast<std::size_t>(amplitude_), b = static_cast<std::size_t>(baseline_);
    full[a] = 1.0f;
    if (baseline_ != 0) full[b] = 0.0f;
    rmsd = objective_(full.data());
    for (std::size_t k = 0; k < searched_.size(); ++k)
      x[k + 1] = full[static_cast<std::size_t>(searched_[k])];
    if (EvaluationFailed(rmsd)) return full;
    // The shape is the model less the baseline it holds (held, or at 0).
    const ScanDataSetRecord& d = ScanDataSet;
    const double held = ModelParameters.Baseline;
    double points = 0.0, ss = 0.0, s1 = 0.0, y1 = 0.0, sy = 0.0;
    for (int j = 1; j <= d.NFILES; ++j)
      for (int k = d.ScanFirstFitIndex[j]; k <= d.ScanLastFitIndex[j]; ++k) {
        const double shape = d.ScanModel[j][k] - held, y = d.ScanSignal[j][k] - held;
        points += 1.0;
        ss += shape * shape;
        s1 += shape;
        y1 += y;
        sy += shape * y;
      }
    double amplitude = 1.0, offset = 0.0;
    if (baseline_ != 0) {
      const double det = points * ss - s1 * s1;
      // A decay gone before the first lag or flat beyond the last leaves a
      // shape the baseline already holds: the amplitude stays.
      if (det > 1e-9 * points * ss) amplitude = (points * sy - s1 * y1) / det;
      offset = (y1 - amplitude * s1) / points;
    } else if (ss > 0.0) {
      amplitude = sy / ss;
    }
    double squares = 0.0;
    for (int j = 1; j <= d.NFILES; ++j)
      for (int k = d.ScanFirstFitIndex[j]; k <= d.ScanLastFitIndex[j]; ++k) {
        const double r =
            d.ScanSignal[j][k] - held - amplitude * (d.ScanModel[j][k] - held) - offset;
        squares += r * r;
      }
    full[a] = static_cast<float>(amplitude);
    if (baseline_ != 0) full[b] = static_cast<float>(offset);
    if (points > 0.0) rmsd = static_cast<float>(std::sqrt(squares / points));
    return full;
  }

  const FitObjective& objective_;
  int amplitude_ = 0, baseline_ = 0;
  std::vector<int> searched_;
};

}  // namespace

std::vector<CumulantMinimum> StartCumulantFitAtLowestMinimum(const FitObjective& objective, int n,
                                                             int meanD, int mu2) {
  if (!DlsDataMode || n < 1 || meanD < 1 || meanD > n) return {};
  std::vector<float> base(static_cast<std::size_t>(n) + 1, 0.0f);
  PackFloating(n, base.data());
  std::vector<std::vector<float>> starts;
  const auto startAt = [&](double D, double second) {
    std::vector<float> s = base;
    s[static_cast<std::size_t>(meanD)] = static_cast<float>(D * 1e7);
    if (mu2 >= 1) s[static_cast<std::size_t>(mu2)] = static_cast<float>(second * 1e14);
    starts.push_back(std::move(s));
  };
  if (const CumulantMoments m = MethodOfCumulants(); m.found) startAt(m.meanD, m.mu2);
  if (const DiffusionRange r = DataDiffusionRange(); r.most > r.least)
    for (int k = 0; k < SpreadCumulantStarts; ++k)
      startAt(r.least * std::pow(r.most / r.least, (k + 0.5) / SpreadCumulantStarts), 0.0);
  // The searches choose the start; the fit's own search from it, judged
  // as every fit's, gives the verdict, which theirs do not touch.
  const SimplexRunsOfAJudgedFit judged;
  const FitOutcomeRecord outcome = FitOutcome;
  std::vector<CumulantMinimum> minima;
  // A search that enters a valley another start searched, no lower than
  // that search ended, is left there.
  const EnteredKnownValley known = [&](float D, float value) {
    return std::any_of(minima.begin(), minima.end(), [&](const CumulantMinimum& m) {
      return value >= m.rmsd && SameMeanD(m.point[static_cast<std::size_t>(meanD)], D);
    });
  };
  const DecaySearch decay(objective, n);
  for (const std::vector<float>& s : starts) {
    bool merged = false;
    std::vector<float> x = decay.Searched(s);
    const CumulantMinimum reached =
        SearchFrom(decay.Objective(s), std::move(x), decay.Size(), decay.Position(meanD),
                   decay.Position(mu2), known, merged);
    std::vector<float> end = reached.point;
    CumulantMinimum found = decay.Complete(s, end.data());
    FitOutcome = outcome;
    if (FitControl.FitAbort) return {};
    if (merged || !(found.rmsd < FitAbortRmsd)) continue;
    const auto same = std::find_if(minima.begin(), minima.end(), [&](const CumulantMinimum& m) {
      return SameMeanD(m.point, found.point, meanD);
    });
    if (same == minima.end())
      minima.push_back(std::move(found));
    else if (found.rmsd < same->rmsd)
      *same = std::move(found);
  }
  if (minima.empty()) return {};
  std::stable_sort(
      minima.begin(), minima.end(),
      [](const CumulantMinimum& a, const CumulantMinimum& b) { return a.rmsd < b.rmsd; });
  // Only another valley is another minimum; one the data may not tell from
  // the lowest (within the noise, as the end's words judge) is looked at
  // along the line between them, which costs three evaluations each.
  const double points = FittedPointCount(), noise = EndCheckNoise();
  const CumulantMinimum& best = minima.front();
  minima.erase(
      std::remove_if(minima.begin() + 1, minima.end(),
                     [&](const CumulantMinimum& m) {
                       if (ChiSquareGain(m.rmsd, best.rmsd, points, noise) > EndSettledGain)
                         return false;
                       const bool ridge = RidgeBetween(objective, best, m);
                       FitOutcome = outcome;
                       return !ridge;
                     }),
      minima.end());
  if (FitControl.FitAbort) return {};
  std::vector<float> lowest = minima.front().point;
  UnpackFloating(lowest.data());
  FitControl.CurrentRmsd = objective(lowest.data());
  minima.erase(minima.begin());
  return minima;
}

std::string OtherCumulantMinimumWithinNoise(const std::vector<CumulantMinimum>& others,
                                            const std::vector<float>& end, float endRmsd,
                                            int meanD) {
  const double points = FittedPointCount(), noise = EndCheckNoise();
  for (const CumulantMinimum& m : others) {
    if (SameMeanD(m.point, end, meanD)) continue;
    if (m.rmsd < endRmsd) continue;
    if (ChiSquareGain(m.rmsd, endRmsd, points, noise) > EndSettledGain) continue;
    char text[240];
    std::snprintf(text, sizeof text,
                  "another minimum, mean D = %.4g cm^2/s (rmsd %.4g), lies within the noise of "
                  "this end: the data do not choose between them",
                  std::fabs(m.point[static_cast<std::size_t>(meanD)]) * 1e-7,
                  static_cast<double>(m.rmsd));
    return text;
  }
  return {};
}
