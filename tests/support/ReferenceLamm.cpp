#include "support/ReferenceLamm.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <deque>
#include <mutex>
#include <numbers>

namespace reference_lamm {

namespace {

// x / (e^x - 1), the weight of the exponentially fitted flux, without the
// cancellation near 0 and without overflow at large |x|.
double FittedWeight(double x) {
  if (std::fabs(x) < 1e-8) return 1.0 - 0.5 * x;
  if (x > 700.0) return x * std::exp(-x);
  return x / std::expm1(x);
}

// The face coefficients of one species: the flux across the face between
// nodes f and f+1, times the face's area (its radius), is
// Out[f] * c[f] - In[f] * c[f+1]. Between two nodes the flux
// s w^2 r c - D dc/dr is taken as constant with r at the face; its exact
// solution there gives the weights.
struct Faces {
  std::vector<double> Out, In;
};

Faces FaceCoefficients(const std::vector<double>& radius, double s, double D, double omega2) {
  const std::size_t n = radius.size() - 1;
  Faces faces{std::vector<double>(n), std::vector<double>(n)};
  for (std::size_t f = 0; f < n; ++f) {
    const double h = radius[f + 1] - radius[f];
    const double rf = 0.5 * (radius[f] + radius[f + 1]);
    const double v = s * omega2 * rf;
    if (D == 0.0) {
      faces.Out[f] = rf * std::max(v, 0.0);
      faces.In[f] = rf * std::max(-v, 0.0);
      continue;
    }
    const double peclet = v * h / D;
    faces.Out[f] = rf * D / h * FittedWeight(-peclet);
    faces.In[f] = rf * D / h * FittedWeight(peclet);
  }
  return faces;
}

// The elimination of (V + dt A) x = V y for one dt, A the flux balance,
// kept for the several substeps of that length: x[i] = Scale[i] y[i] -
// Lower[i] x[i-1] forward, x[i] -= Upper[i] x[i+1] back. The matrix is an
// M-matrix dominant by columns, whose columns sum to V: each step keeps
// the mass to rounding, and needs no pivoting.
struct Elimination {
  std::vector<double> Scale, Lower, Upper;
};

void Eliminate(const std::vector<double>& volume, const Faces& faces, double dt, Elimination& e) {
  const std::size_t n = volume.size() - 1;
  e.Scale.resize(n + 1);
  e.Lower.resize(n + 1);
  e.Upper.resize(n + 1);
  double pivot = volume[0] + dt * faces.Out[0];
  e.Scale[0] = volume[0] / pivot;
  e.Lower[0] = 0.0;
  for (std::size_t i = 1; i <= n; ++i) {
    e.Upper[i - 1] = -dt * faces.In[i - 1] / pivot;
    const double lower = -dt * faces.Out[i - 1];
    double d = volume[i] + dt * faces.In[i - 1];
    if (i < n) d += dt * faces.Out[i];
    pivot = d - lower * e.Upper[i - 1];
    e.Scale[i] = volume[i] / pivot;
    e.Lower[i] = lower / pivot;
  }
  e.Upper[n] = 0.0;
}

// x = (V + dt A)^-1 V y; x may be y.
void Substitute(const Elimination& e, const double* y, double* x, std::size_t n) {
  const double* scale = e.Scale.data();
  const double* lower = e.Lower.data();
  const double* upper = e.Upper.data();
  x[0] = scale[0] * y[0];
  for (std::size_t i = 1; i <= n; ++i) x[i] = scale[i] * y[i] - lower[i] * x[i - 1];
  for (std::size_t i = n; i-- > 0;) x[i] -= upper[i] * x[i + 1];
}

}  // namespace

double Omega(double rpm) {
  return rpm * std::numbers::pi / 30.0;
}

double RpmAt(const Cell& cell, const Course& course, double t) {
  if (course.empty()) return cell.Rpm;
  double from = 0.0, rpm = 0.0;
  for (std::size_t i = 0; i < course.size() && t >= course[i].Start; ++i) {
    const SpeedStep& step = course[i];
    const double ramp = std::fabs(step.Rpm - from) / step.Rate;
    const double in = t - step.Start;
    rpm = in >= ramp ? step.Rpm : from + (step.Rpm - from) * in / ramp;
    from = step.Rpm;
  }
  return rpm;
}

NodeSolution SolveSpecies(const Cell& cell, double s, double D, const std::vector<double>& times,
                          const Numerics& numerics, const Course& course) {
  assert(numerics.Intervals >= 4 && cell.Bottom > cell.Meniscus && D >= 0.0);
  const std::size_t n = static_cast<std::size_t>(numerics.Intervals);
  const double h = (cell.Bottom - cell.Meniscus) / static_cast<double>(n);
  NodeSolution out;
  out.Radius.resize(n + 1);
  for (std::size_t i = 0; i <= n; ++i)
    out.Radius[i] = i == n ? cell.Bottom : cell.Meniscus + h * static_cast<double>(i);
  out.Volume.resize(n + 1);
  for (std::size_t i = 0; i <= n; ++i) {
    const double lo = i == 0 ? cell.Meniscus : 0.5 * (out.Radius[i - 1] + out.Radius[i]);
    const double hi = i == n ? cell.Bottom : 0.5 * (out.Radius[i] + out.Radius[i + 1]);
    out.Volume[i] = 0.5 * (hi * hi - lo * lo);
  }
  // At a constant speed the faces hold for every step; on a course each
  // substep of implicit Euler takes them at its own end.
  const auto facesAt = [&](double time) {
    const double omega = Omega(RpmAt(cell, course, time));
    return FaceCoefficients(out.Radius, s, D, omega * omega);
  };
  const bool changing = !course.empty();
  std::vector<double> knots;
  double from = 0.0;
  for (const SpeedStep& step : course) {
    knots.push_back(step.Start);
    knots.push_back(step.Start + std::fabs(step.Rpm - from) / step.Rate);
    from = step.Rpm;
  }
  const Faces constant = facesAt(0.0);

  // Implicit Euler over 1, 2, ..., Levels substeps of a step, extrapolated
  // to zero substep length (Aitken-Neville): order Levels in time, and the
  // last correction is the step's error estimate.
  const std::size_t levels = static_cast<std::size_t>(numerics.Levels);
  std::vector<double> c(n + 1, 1.0);
  Elimination elimination;
  // tableau[j][k]: j + 1 substeps, extrapolated k times.
  std::vector<std::vector<std::vector<double>>> tableau(levels);
  for (std::size_t j = 0; j < levels; ++j) tableau[j].assign(j + 1, std::vector<double>(n + 1));
  double t = 0.0, dt = numerics.FirstStep;
  for (const double target : times) {
    assert(target >= t);
    while (t < target) {
      bool last = t + dt >= target * (1.0 - 1e-14);
      double step = last ? target - t : dt;
      // No step crosses a start or end of a ramp, where the speed has a kink.
      for (const double knot : knots)
        if (knot > t && knot < t + step) {
          step = knot - t;
          last = false;
        }
      double error = 0.0;
      for (std::size_t j = 0; j < levels; ++j) {
        const double substeps = static_cast<double>(j + 1);
        const double sub = step / substeps;
        double* y = tableau[j][0].data();
        for (std::size_t m = 0; m <= j; ++m) {
          if (m == 0 || changing)
            Eliminate(out.Volume,
                      changing ? facesAt(t + sub * static_cast<double>(m + 1)) : constant, sub,
                      elimination);
          Substitute(elimination, m == 0 ? c.data() : y, y, n);
        }
        for (std::size_t k = 1; k <= j; ++k) {
          const double ratio = substeps / static_cast<double>(j + 1 - k) - 1.0;
          const double* here = tableau[j][k - 1].data();
          const double* above = tableau[j - 1][k - 1].data();
          double* next = tableau[j][k].data();
          for (std::size_t i = 0; i <= n; ++i) next[i] = here[i] + (here[i] - above[i]) / ratio;
        }
      }
      const std::vector<double>& best = tableau[levels - 1][levels - 1];
      const std::vector<double>& lessBest = tableau[levels - 1][levels - 2];
      for (std::size_t i = 0; i <= n; ++i)
        error = std::max(error, std::fabs(best[i] - lessBest[i]));
      const double factor =
          error > 0.0 ? 0.9 * std::pow(numerics.StepError / error, 1.0 / levels) : 2.0;
      if (error > numerics.StepError) {
        dt = step * std::max(0.2, factor);
        continue;
      }
      c = best;
      t = last ? target : t + step;
      ++out.Steps;
      // A step shortened to meet an output time does not shorten the next.
      dt = std::max(dt, step) * std::min(2.0, factor);
    }
    out.AtTimes.push_back(c);
  }
  return out;
}

double ValueAt(const NodeSolution& solution, int timeIndex, double radius) {
  const std::vector<double>& r = solution.Radius;
  const std::vector<double>& c = solution.AtTimes[static_cast<std::size_t>(timeIndex)];
  const int n = static_cast<int>(r.size()) - 1;
  if (radius < r.front() || radius > r.back()) return 0.0;
  const double h = (r.back() - r.front()) / n;
  const int j = std::clamp(static_cast<int>((radius - r.front()) / h), 0, n - 1);
  const int first = std::clamp(j - 1, 0, n - 3);
  double value = 0.0;
  for (int a = first; a < first + 4; ++a) {
    double weight = 1.0;
    for (int b = first; b < first + 4; ++b)
      if (b != a)
        weight *= (radius - r[static_cast<std::size_t>(b)]) /
                  (r[static_cast<std::size_t>(a)] - r[static_cast<std::size_t>(b)]);
    value += weight * c[static_cast<std::size_t>(a)];
  }
  return value;
}

namespace {

// One species' signal for a loading of 1 at the given times and radii, and
// everything it was solved from. Many tests make the same data again (a
// table's rows differ in the noise added, the optimiser or the start, not
// the truth), and the reference solves are dear in a sanitized build: the
// last solves are kept and a request for the same one, to the bit, is
// answered from them.
struct SolvedSpecies {
  Cell cell;
  double S = 0.0, D = 0.0;
  std::vector<double> times, radii;
  Numerics numerics;
  Course course;
  std::vector<std::vector<double>> unitSignal;
};

bool SameSolve(const SolvedSpecies& kept, const Cell& cell, double s, double D,
               const std::vector<double>& times, const std::vector<double>& radii,
               const Numerics& numerics, const Course& course) {
  auto sameCourse = [](const Course& a, const Course& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const SpeedStep& x, const SpeedStep& y) {
                        return x.Start == y.Start && x.Rpm == y.Rpm && x.Rate == y.Rate;
                      });
  };
  const Numerics& n = kept.numerics;
  return kept.cell.Meniscus == cell.Meniscus && kept.cell.Bottom == cell.Bottom &&
         kept.cell.Rpm == cell.Rpm && kept.S == s && kept.D == D && kept.times == times &&
         kept.radii == radii && n.Intervals == numerics.Intervals &&
         n.ExtrapolateGrid == numerics.ExtrapolateGrid && n.Levels == numerics.Levels &&
         n.StepError == numerics.StepError && n.FirstStep == numerics.FirstStep &&
         sameCourse(kept.course, course);
}

// As many solves as a table of a few sets of species uses; older ones go.
constexpr std::size_t kKeptSolves = 24;

std::vector<std::vector<double>> UnitSignal(const Cell& cell, double s, double D,
                                            const std::vector<double>& times,
                                            const std::vector<double>& radii,
                                            const Numerics& numerics, const Course& course) {
  static std::mutex guard;
  static std::deque<SolvedSpecies> kept;
  {
    const std::lock_guard<std::mutex> lock(guard);
    for (const SolvedSpecies& k : kept)
      if (SameSolve(k, cell, s, D, times, radii, numerics, course)) return k.unitSignal;
  }
  std::vector<std::vector<double>> unit(times.size(), std::vector<double>(radii.size(), 0.0));
  Numerics fine = numerics;
  fine.Intervals = 2 * numerics.Intervals;
  const NodeSolution coarse = SolveSpecies(cell, s, D, times, numerics, course);
  NodeSolution finer;
  if (numerics.ExtrapolateGrid) finer = SolveSpecies(cell, s, D, times, fine, course);
  for (std::size_t j = 0; j < times.size(); ++j)
    for (std::size_t k = 0; k < radii.size(); ++k) {
      const int at = static_cast<int>(j);
      double value = ValueAt(coarse, at, radii[k]);
      // Richardson: the error of the square of the interval cancels.
      if (numerics.ExtrapolateGrid) value = (4.0 * ValueAt(finer, at, radii[k]) - value) / 3.0;
      unit[j][k] = value;
    }
  const std::lock_guard<std::mutex> lock(guard);
  kept.push_back({cell, s, D, times, radii, numerics, course, unit});
  if (kept.size() > kKeptSolves) kept.pop_front();
  return unit;
}

}  // namespace

std::vector<std::vector<double>> Signal(const Cell& cell, const std::vector<Species>& species,
                                        const std::vector<double>& times,
                                        const std::vector<double>& radii, const Numerics& numerics,
                                        const Course& course) {
  std::vector<std::vector<double>> signal(times.size(), std::vector<double>(radii.size(), 0.0));
  for (const Species& one : species) {
    const std::vector<std::vector<double>> unit =
        UnitSignal(cell, one.S, one.D, times, radii, numerics, course);
    for (std::size_t j = 0; j < times.size(); ++j)
      for (std::size_t k = 0; k < radii.size(); ++k) signal[j][k] += one.Loading * unit[j][k];
  }
  return signal;
}

}  // namespace reference_lamm
