#include "models/ModelErrorMeasure.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <utility>

#include "data/DataGeneration.h"
#include "data/DataSetServices.h"
#include "data/ScanDataSet.h"
#include "models/FitOutcomeChecks.h"
#include "models/LammSolverSetup.h"
#include "models/LevenbergMarquardt.h"
#include "models/NelderMead.h"
#include "models/KeptEnd.h"
#include "models/ParameterPacking.h"
#include "state/ParameterVector.h"
#include "state/ComputationAbort.h"
#include "state/FitControl.h"
#include "state/FitOutcome.h"
#include "state/LammGridSolutions.h"
#include "state/DistributionSettingsRecords.h"
#include "state/ModelParameters.h"
#include "state/ModelSelection.h"

namespace {

// The probe is this many times finer than the model it measures; with the
// error falling as the square of the spacing the probe keeps 1/4 of it, so
// the difference of the two is 3/4 of the model's error.
constexpr double kProbeFactor = 2.0;
constexpr double kProbeErrorScale = kProbeFactor * kProbeFactor / (kProbeFactor * kProbeFactor - 1);
// The model's error should stay below this fraction of the noise: then it
// adds at most 5.4 % to the rmsd of the true model.
constexpr double kErrorShareOfNoise = 1.0 / 3.0;
// A refinement aims this far below that share, as the error does not
// fall exactly with the square of the spacing.
constexpr double kRefinementMargin = 0.7;
// At most this many refined fits, each from the measurement of the last.
constexpr int kRefinementRounds = 2;
// A refined fit may end its parameters elsewhere than the coarse fit did:
// the finer model differs from the coarse one by about the coarse model's
// error E, and of a residual of rms R the fit can take up at most that
// difference, so its rmsd lies below that of the coarse end solved finer by
// at most E^2 / 2R, a share (E/R)^2 / 2 of it. Where E is less than this
// share of the rmsd, the refit could lower the rmsd by less than 5e-5 of
// it, well below where any fit ends its search, and the end is only solved
// again finer (a fit far from its data, refitted on a model 8 x finer,
// would cost many fits for nothing shown).
constexpr double kErrorShareOfRmsdWorthARefit = 0.01;

// Whether an end lies far from its data: its rmsd as far above the noise
// and the model's `error` as a misfit is told at. There the residuals
// magnify the discretisation's jaggedness: a change de of the model moves
// chi-square by about 2 sum(r de), in proportion to the residuals r, so
// the objective is measured for how evenly it runs through the end
// whatever the model's error, and along lines coarser than the finest. In
// a valley where a species all but does not sediment (rmsd 13-18 times the
// noise, the model's error a fiftieth to a tenth of it) chi-square moved by
// 3-36 noise variances between points 1e-4 of a value apart, and searches
// from ends said "converged" went 4-34 lower.
bool FarFromItsData(double error, double noise, double rmsd) {
  return std::isfinite(rmsd) && rmsd > RmsdFarAboveNoiseFactor * std::hypot(noise, error);
}

// A size `factor` times `size`, at most `cap`, and never below `size`: a
// refinement never runs coarser than the settings it refines.
int RefinedSize(int size, double factor, int cap) {
  const double refined = std::min(std::ceil(static_cast<double>(size) * factor),
                                  static_cast<double>(std::max(cap, size)));
  return std::max(size, static_cast<int>(refined));
}

LammSolverSettingsRecord RefinedWithin(const LammSolverSettingsRecord& base, double factor,
                                       int cap) {
  LammSolverSettingsRecord s = base;
  if (!(factor > 1.0)) return s;
  s.PointsPerSigma = static_cast<float>(base.PointsPerSigma * factor);
  s.MinGridSize = RefinedSize(base.MinGridSize, factor, cap);
  s.MaxGridSize = std::max(RefinedSize(base.MaxGridSize, factor, cap), s.MinGridSize);
  s.DefaultLammGridSize = RefinedSize(base.DefaultLammGridSize, factor, cap);
  s.MaxChangePerStep = base.MaxChangePerStep / factor;
  s.StepRefinement = base.StepRefinement * factor;
  return s;
}

// How many times finer than the model just measured the next one runs,
// for an error `error` where refining starts at `start` and aims at `aim`
// (at most `start`). The error falls with the square of the spacing, so a
// model sqrt(error / aim) times finer ends at the aim; just above `start`
// the aim is `start` itself, and it falls to `aim` by twice `start`. So
// the factor grows from 1 with the error and the model just beyond where
// refining starts is barely finer than the one just before it: the rmsd
// shown does not step where the rule switches on. No rounding and no
// least step, for the same reason.
double RefinementStep(double error, double start, double aim) {
  if (!(error > start)) return 1.0;
  const double aimHere = start - (start - aim) * std::min(1.0, error / start - 1.0);
  return std::sqrt(error / aimHere);
}

std::string Printed(const char* format, double a, double b = 0.0, double c = 0.0, double d = 0.0) {
  char text[256];
  std::snprintf(text, sizeof text, format, a, b, c, d);
  return text;
}

std::string DescribeRefinement(double factor, const LammSolverSettingsRecord& s) {
  return Printed("%.3g x finer than the settings (points per sigma %.4g, grid %.0f to ", factor,
                 static_cast<double>(s.PointsPerSigma), s.MinGridSize) +
         Printed("%.0f points, default grid %.0f, max dc/c %.3g)", s.MaxGridSize,
                 s.DefaultLammGridSize, s.MaxChangePerStep);
}

// The error of the model at `base` x factor, measured against the probe
// solved kProbeFactor times finer than that; negative when nothing was
// measured, with the reason in `notMeasured`.
double MeasuredError(const ModelErrorRoad& road, const LammSolverSettingsRecord& base,
                     double factor, std::string& notMeasured) {
  LammSolverSettingsRecord probe;
  if (!ProbeLammSettings(RefinedLammSettings(base, factor), probe)) {
    notMeasured =
        Printed("a solution twice as fine as the settings would need more than %.0f grid points",
                static_cast<double>(MostLammGridSize));
    return -1.0;
  }
  const std::uint64_t solutionsBefore = LammGridSolutions.load();
  const double difference = road.difference(probe);
  const std::optional<bool> earlier =
      road.earlierProbeSolved ? road.earlierProbeSolved() : std::nullopt;
  const bool solved = earlier ? *earlier : LammGridSolutions.load() != solutionsBefore;
  if (ComputationAbort) {
    notMeasured = "the measurement was stopped";
    return -1.0;
  }
  if (!(difference >= 0.0) || !std::isfinite(difference)) {
    notMeasured = "the finer solution of the model failed";
    return -1.0;
  }
  // A difference over no solution compared two copies of the same values
  // (a model of systematic noise alone, no species simulated, no column
  // carrying the distribution): its 0 is no error of a Lamm solution.
  if (!solved) {
    notMeasured = NoLammSolutionMade;
    return -1.0;
  }
  // Two solutions of one signal on different grids never agree to the
  // last bit; where they do, no solved signal reached the fitted points
  // (no loading, or a species gone before the first scan).
  if (difference == 0.0) {
    notMeasured =
        "the model solved at two resolutions gave the same value at every fitted "
        "point: no solved signal reaches them";
    return -1.0;
  }
  return kProbeErrorScale * difference;
}

std::string ModelErrorAboveNoiseWarning(double error, double noise, double factor) {
  return Printed("the model's numerical error, %.2g, exceeds a third of the noise (about %.2g)",
                 error, noise) +
         (factor >= MaxModelRefinement ? " at the finest discretisation allowed"
                                       : " at the discretisation that ran") +
         Printed(": misfits below %.2g times the noise cannot be seen",
                 FitOutcome.UnseenMisfitBelow);
}

// The least misfit (rms of the model's departure from the truth, in units
// of the noise) that lifts the rmsd above the misfit warning's bound.
double SmallestSeenMisfit(double noise, double error) {
  const double f = RmsdFarAboveNoiseFactor, e = error / noise;
  return std::sqrt((f * f - 1.0) + f * f * e * e);
}

// The user stopped the measurement or a refinement of a fit that had
// converged: the outcome is the converged fit's again (a refinement's fit
// starts its own), marked as stopped with its error not measured, and the
// converged end is evaluated once more on the settings the fit ran at
// (LammSolverSettings when called). Those are named where they are not the
// user's: a fit that started on the discretisation of the end it started
// from converged there, and its rmsd is that discretisation's. A stop that
// may not be let go (the program is asked to end) leaves it held, and
// nothing more is computed. False where no stop of the user's came, or the
// road is a Run's.
bool EndedAtTheUsersStop(const ModelErrorRoad& road, const FitOutcomeRecord& converged) {
  if (!road.backToEnd || !ComputationAbort.StopRequested()) return false;
  FitOutcomeRecord& o = FitOutcome;
  o = converged;
  o.ModelError = -1.0;
  const double inherited = EndDiscretization.FactorInForce;
  o.Discretization =
      inherited > 1.0 ? DescribeRefinement(inherited, LammSolverSettings) : std::string();
  o.UnseenMisfitBelow = 0.0;
  o.ModelErrorNotMeasured = "the measurement was stopped";
  o.StoppedAfterConvergence = true;
  if (EndFitAtItsStop()) road.backToEnd();
  return true;
}

// Chi-square of the model over the points ScanRmsd takes.
double FittedChiSquare() {
  const std::optional<FittedResiduals> r = FittedResidualSums();
  return r ? r->ChiSquare : 0.0;
}

std::string ObjectiveNotRepeatedWarning(bool converged, double factor, double across,
                                        bool solvedAgainOnly) {
  const std::string head = converged ? "converged" : "judged";
  // An end only solved again on the finer discretisation was never searched
  // there: its verdict holds where it was searched, and a search on the
  // finer one may go well below it.
  if (solvedAgainOnly)
    return head +
           Printed(
               " on the discretisation it was searched on only: the end was solved again with "
               "Lamm solutions %.3g x finer than the settings without a new search (the "
               "model's numerical error lies below a hundredth of the rmsd), ",
               factor) +
           Printed("and its chi-square there differs by %.0f noise variances, ", across) +
           "more than the 2 an end is judged by, so a fit on the finer discretisation ends "
           "elsewhere";
  return head +
         Printed(" on this discretisation only (Lamm solutions %.3g x finer than the settings): ",
                 factor) +
         Printed(
             "the chi-square of the ends on the discretisations solved differs by %.0f noise "
             "variances, ",
             across) +
         "more than the 2 an end is judged by, so a fit or Run on other settings ends elsewhere";
}

// The share of each floated value by which the finest lines through the
// end step: far below the difference quotients of any search, where a
// smooth chi-square is a low polynomial to far below a noise variance, so
// what strays from it is the discretisation's own jaggedness (grids and
// time steps chosen from the values), which no search resolves.
constexpr double kUnevennessStep = 1e-6;
// Points on each side of the end along each line (the cubic's sums below
// are written for three).
constexpr int kUnevennessPoints = 3;
static_assert(kUnevennessPoints == 3);
// At an end far from its data, lines ten and a hundred times coarser
// follow along a value where the finer one stayed within kFlatLine noise
// variances: a grid that follows the values changes only now and then, and
// the residuals magnify each change, so at a millionth of a value
// chi-square can run flat and then jump. Where a species all but
// does not sediment, lines at 1e-6 of s and M ran flat or took one jump of
// 2.8 variances, at 1e-5 they strayed 0.7-6 from a cubic and at 1e-4 3-36,
// and searches from such ends went 4-34 variances lower under a plain
// "converged"; at the minimum of the same data every line, up to 2e-3,
// strayed by at most 0.01. The coarsest is the finest step of the
// searches' difference quotients.
constexpr int kUnevennessScales = 3;
constexpr double kUnevennessScaleRatio = 10.0;
// How far a line's chi-squares may spread for one ten times coarser to
// follow: along a smooth chi-square the coarser one then spreads by at most
// a hundred times that, where its cubic still holds it far below a noise
// variance, and a value the data fix sharply (the meniscus at low noise)
// is not taken where chi-square runs steeply beyond a cubic.
constexpr double kFlatLine = 10.0;

// A line's chi-squares at k = -3..3 steps from the end.
using LinePoints = std::array<double, 2 * kUnevennessPoints + 1>;

double& At(LinePoints& y, int k) {
  return y[static_cast<std::size_t>(k + kUnevennessPoints)];
}
double At(const LinePoints& y, int k) {
  return y[static_cast<std::size_t>(k + kUnevennessPoints)];
}

// The least-squares cubic through a line's points, by the polynomials
// orthogonal over its k: 1, k, k^2 - c and k^3 - 7k, c the mean of k^2
// (over both sets below, sum k^4 / sum k^2 = 7). Over k = -3..3 (withEnd)
// their squares sum to 7, 28, 84 and 216; over the six points beside the
// end (c = 14/3) to 6, 28, 196/3 and 216, and there a smooth chi-square
// follows the cubic to far below a noise variance where one that jumps
// strays by a share of the jump.
struct LineCubic {
  // How far the points stray from the cubic.
  double strays = 0.0;
  // The k^2 coefficient, which alone curves the cubic at the end: by
  // this much a step squared.
  double curvature = 0.0;
};

LineCubic CubicThrough(const LinePoints& y, bool withEnd) {
  const auto counted = [withEnd](int k) { return withEnd || k != 0; };
  double count = 0.0, squares = 0.0;
  for (int k = -kUnevennessPoints; k <= kUnevennessPoints; ++k)
    if (counted(k)) count += 1.0, squares += static_cast<double>(k * k);
  const double c = squares / count;
  const auto p2 = [c](int k) { return static_cast<double>(k * k) - c; };
  const auto p3 = [](int k) { return static_cast<double>(k * k * k - 7 * k); };
  double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0, n2 = 0.0, n3 = 0.0;
  for (int k = -kUnevennessPoints; k <= kUnevennessPoints; ++k) {
    if (!counted(k)) continue;
    s0 += At(y, k);
    s1 += k * At(y, k);
    s2 += p2(k) * At(y, k);
    s3 += p3(k) * At(y, k);
    n2 += p2(k) * p2(k);
    n3 += p3(k) * p3(k);
  }
  LineCubic cubic;
  for (int k = -kUnevennessPoints; k <= kUnevennessPoints; ++k)
    if (counted(k))
      cubic.strays = std::max(cubic.strays, std::fabs(At(y, k) - s0 / count - s1 / squares * k -
                                                      s2 / n2 * p2(k) - s3 / n3 * p3(k)));
  cubic.curvature = s2 / n2;
  return cubic;
}

// How finely the objective resolves a fit's end along its floated values,
// in noise variances: how far chi-square strays from a smooth curve
// through the end, and how far one float spacing of a value moves it.
struct EndResolution {
  double strays = 0.0;
  double floatStep = 0.0;
  // The larger of the two: what FitOutcome.ObjectiveUnevenness records.
  double Worst() const { return std::max(strays, floatStep); }
};

// Whether the points of the line along value i of `end`, steps of `step`
// on each side, leave the values' limits.
bool LineLeavesTheLimits(const std::function<void(float*)>& limits, const std::vector<float>& end,
                         std::size_t i, float step) {
  for (int k = -kUnevennessPoints; k <= kUnevennessPoints; k += 2 * kUnevennessPoints) {
    std::vector<float> point = end;
    point[i] = end[i] + static_cast<float>(k) * step;
    const float moved = point[i];
    limits(point.data());
    if (point[i] != moved) return true;
  }
  return false;
}

// How far chi-square strays from a smooth curve through the end along each
// floated value: the value moved by k whole steps of about
// kUnevennessStep of itself (whole float spacings, so that the points lie
// evenly), k = -3..3, the others held, and the largest distance of the
// chi-squares there from the least-squares cubic through them, in
// variances of `noise`, over every value and every scale of line. Each
// value alone, as a search moves them: along a line that moves them all,
// the jaggedness of one (s, whose boundary the grid follows) can hide
// behind another's. A cubic, not a parabola: a value the data fix sharply
// (the meniscus at low noise) moves by many of its standard errors in such
// steps, where chi-square's third-order part is itself several variances
// and no unevenness.
// The same cubic's curvature along the finest line gives how far a single
// float spacing of the value moves chi-square off the value's own lowest
// point (a u^2 where chi-square runs as a x^2): a value the data fix more
// sharply than a float can hold it (the meniscus, a position near 6 cm
// held to 5e-7 cm, at noise 1e-5) has no representable point within the
// verdict's scale of its lowest, and a search one spacing from it can
// stand several variances above the point beside it however the
// discretisation runs.
// Along a model's steps (road.steps) a line that runs flat may sit on one
// step and one that jumps crosses few, while a search's difference
// quotients, at the coarsest scale, cross many: there the coarser lines
// follow whenever the finer one ran within kFlatLine or its own points
// strayed from a cubic by more than half the gain an end is judged by. A
// ls-g*(s) end on radii 0.012 cm apart, its meniscus floated, sat on a
// step 1.3e-4 cm wide: the finest line ran flat, the next strayed by 6,256
// variances, the searches' own scale by 521,794, and a search started
// again from the end went 17,370 lower.
// The end's model is put back last where the road kept it (road.keepEnd),
// else the end is evaluated last, and then as the fit evaluated it where
// that differs (road.standAtEnd), so its model stands where the fit left it
// (chi-square at a point repeats exactly). The fit's counters stay its
// own. Negative strays where a point's model could not be computed or a
// stop came.
EndResolution MeasuredUnevenness(const ModelErrorRoad& road, double noise, bool coarser) {
  std::vector<float> end = road.endValues();
  const std::function<bool()> putBack = road.keepEnd ? road.keepEnd() : nullptr;
  FitControlRecord& f = FitControl;
  const int evaluations = f.EvaluationCount, simulations = f.SimulationCount;
  const float rmsd = f.CurrentRmsd;
  const auto chiSquareAt = [&](std::size_t i, float moved) {
    std::vector<float> point = end;
    if (i > 0) point[i] = moved;
    const float value = road.objective(point.data());
    if (EvaluationFailed(value) || f.FitAbort || ComputationAbort) return -1.0;
    return FittedChiSquare() / (noise * noise);
  };
  struct Line {
    LinePoints y{};
    // How many float spacings the line's step holds.
    double spacings = 1.0;
    bool finest = true;
  };
  std::vector<Line> lines;
  bool measured = true;
  for (std::size_t i = 1; i < end.size() && measured; ++i) {
    const float v = end[i];
    if (v == 0.0f || !std::isfinite(v) || (road.reads && !road.reads(i))) continue;
    const float spacing = std::nextafter(std::fabs(v), INFINITY) - std::fabs(v);
    double share = kUnevennessStep;
    for (int scale = 0; scale < (coarser || road.steps ? kUnevennessScales : 1) && measured;
         ++scale) {
      const float spacings =
          std::max(1.0f, std::round(static_cast<float>(share) * std::fabs(v) / spacing));
      const float step = spacing * spacings;
      if (road.limits && LineLeavesTheLimits(road.limits, end, i, step)) break;
      Line& line = lines.emplace_back();
      line.spacings = spacings;
      line.finest = scale == 0;
      double least = INFINITY, most = -INFINITY;
      for (int k = -kUnevennessPoints; k <= kUnevennessPoints && measured; ++k) {
        if (k == 0) continue;
        const double y = chiSquareAt(i, v + static_cast<float>(k) * step);
        measured = (At(line.y, k) = y) >= 0.0;
        least = std::min(least, y);
        most = std::max(most, y);
      }
      const bool jumps =
          road.steps && measured && CubicThrough(line.y, false).strays > MarquardtSettledGain / 2.0;
      if (most - least > kFlatLine && !jumps) break;
      share *= kUnevennessScaleRatio;
    }
  }
  const EndResolution failed{-1.0, 0.0};
  if (f.FitAbort || ComputationAbort) {
    // A failure that stops the computation (a failing worker's, no stop of
    // the user's) left the model at the point it hit: the end is stood at
    // again, on the discretisation measured, as after every line. Left
    // there, a distribution fit stored its end solved again on the user's
    // settings while it reported the finer discretisation it ran on. The
    // user's stop ends the fit at its converged end (EndedAtTheUsersStop).
    if (!ComputationAbort.StopRequested() && !putBack && road.standAtEnd) {
      road.standAtEnd(end);
      f.EvaluationCount = evaluations;
      f.SimulationCount = simulations;
    }
    return failed;
  }
  // Every value at a limit (or none floated): nothing moved, and the model
  // still stands at the end.
  if (lines.empty()) return {};
  const double atTheEnd =
      putBack && putBack() ? FittedChiSquare() / (noise * noise) : chiSquareAt(0, 0.0f);
  if (road.standAtEnd && !road.standAtEnd(end)) return failed;
  if (atTheEnd < 0.0) return failed;
  f.EvaluationCount = evaluations;
  f.SimulationCount = simulations;
  f.CurrentRmsd = rmsd;
  if (!measured) return failed;
  // The least-squares cubic through each line; its curvature at the end
  // along the finest, a step squared, over the float spacings the step holds.
  EndResolution resolution;
  for (Line& line : lines) {
    At(line.y, 0) = atTheEnd;
    const LineCubic cubic = CubicThrough(line.y, true);
    resolution.strays = std::max(resolution.strays, cubic.strays);
    if (line.finest)
      resolution.floatStep =
          std::max(resolution.floatStep, cubic.curvature / (line.spacings * line.spacings));
  }
  return resolution;
}

// How the model of an end was computed, for the words on its objective:
// on Lamm solutions, or (closedForm) with none, boundaries without
// diffusion written down in closed form.
std::string ModelComputedBy(double factor, bool closedForm) {
  if (closedForm) return "a model of boundaries without diffusion, in closed form";
  return factor > 1.0 ? Printed("Lamm solutions %.3g x finer than the settings", factor)
                      : std::string("Lamm solutions on the settings");
}

std::string ObjectiveUnevenWarning(bool converged, double factor, const EndResolution& r,
                                   bool steps, bool closedForm) {
  const std::string ran = ModelComputedBy(factor, closedForm);
  const std::string head = std::string(converged ? "converged" : "judged") +
                           " only as far as the objective resolves (" + ran + "): ";
  const std::string tail =
      "more than half the 2 an end is judged by, so points beside it differ by as much as a "
      "gain the verdict counts; ";
  if (r.strays >= r.floatStep)
    return head +
           Printed(
               "along the floated values through the end its chi-square strays by %.1f noise "
               "variances from a smooth curve, ",
               r.strays) +
           tail +
           (steps ? "its boundaries are steps, and its chi-square jumps wherever one "
                    "crosses a radius of the data: the model, not the search, limits this "
                    "end"
                  : "the model's numerical error, not the search, limits this end");
  return head +
         Printed(
             "a single float step of a floated value moves its chi-square by %.1f noise "
             "variances from that value's lowest point, ",
             r.floatStep) +
         tail + "the data fix the value more finely than its float precision holds it";
}

// How finely the objective resolves a fit's end, measured on `settings`
// (the discretisation the end stands on, in force afterwards) where the
// road can, in the noise the end was judged by, along coarser lines too
// where the end lies far from its data; nothing where not measured. Data
// without noise of their own are measured too, in the model's numerical
// error their end is judged by: a restart from such an end may gain as
// much as the objective strays there, and the verdict states how much.
EndResolution UnevennessAtTheEnd(const ModelErrorRoad& road,
                                 const LammSolverSettingsRecord& settings, bool farFromData) {
  const FitOutcomeRecord& o = FitOutcome;
  const double judgedBy = EndCheckNoise();
  if (!road.objective || !road.endValues || !o.FitRan || o.Interrupted || !(judgedBy > 0.0))
    return {};
  LammSolverSettings = settings;
  const EndResolution r = MeasuredUnevenness(road, judgedBy, farFromData);
  return r.strays < 0.0 ? EndResolution{} : r;
}

// How a fit's search counted its gains against the noise its end is judged
// by once the search is over. Data without noise of their own are judged in
// the model's numerical error, which is measured only after the search: the
// search counted in the solver's bound of it (ModelNumericalError), up to
// five times the error measured at the end, so its 2 variances are up to 50
// of the error the end is then told in. Two ends of reference-solver data,
// each "converged", lay 4.8 of those apart, and a search from one went
// lower by as much, while a resolution of 0.2 was stated.
struct SearchScale {
  // (the noise the search counted its gains in / the noise judged by now)^2: what a variance of the
  // search's noise is in the variances the end is told in; 1 where the two
  // are one noise (data with noise of their own, an error not measured).
  double variances = 1.0;

  // The gain a step of the search could make and still count as none, in
  // the variances the end is told in, where that exceeds the 2 any end is
  // judged by; 0 otherwise.
  double UncountedGain() const { return variances > 1.0 ? MarquardtSettledGain * variances : 0.0; }
};

SearchScale ScaleOfTheSearch(double searchedIn) {
  SearchScale s;
  const double now = EndCheckNoise();
  if (searchedIn > 0.0 && now > 0.0 && std::isfinite(searchedIn))
    s.variances = (searchedIn / now) * (searchedIn / now);
  return s;
}

// Records how finely the objective resolves the end, and says it where two
// points of it may each stray by that, in opposite ways, as far as the gain
// an end is judged by, or where one float step of a value moves chi-square
// by half that gain. Measured in the noise the search counted in, it is
// told in the noise the end is judged by now; and no finer than the search
// counted. That bound is stated, not warned of: the program's own
// noise-free simulation, which no restart moves, would draw the words
// with every fit.
void SayUnevenness(EndResolution r, double factor, bool steps, bool closedForm = false,
                   const SearchScale& scale = {}) {
  FitOutcomeRecord& o = FitOutcome;
  r.strays *= scale.variances;
  r.floatStep *= scale.variances;
  const double uncounted = o.FitRan ? scale.UncountedGain() : 0.0;
  o.ObjectiveUnevenness = std::max(r.Worst(), uncounted);
  if (r.Worst() > MarquardtSettledGain / 2.0)
    AddFitWarning(
        ObjectiveUnevenWarning(o.Converged && !o.Interrupted, factor, r, steps, closedForm));
}

}  // namespace

LammSolverSettingsRecord RefinedLammSettings(const LammSolverSettingsRecord& base, double factor) {
  return RefinedWithin(base, factor, MaxRefinedGridSize);
}

bool ProbeLammSettings(const LammSolverSettingsRecord& model, LammSolverSettingsRecord& probe) {
  probe = RefinedWithin(model, kProbeFactor, MostLammGridSize);
  // A grid the bound kept from being finer would measure the time steps'
  // error alone, or nothing: the radial error would go unseen.
  const auto finer = [](int p, int m) { return static_cast<double>(p) >= kProbeFactor * m; };
  return finer(probe.MinGridSize, model.MinGridSize) &&
         finer(probe.MaxGridSize, model.MaxGridSize) &&
         finer(probe.DefaultLammGridSize, model.DefaultLammGridSize);
}

std::vector<float> FittedModelValues() {
  const auto& d = ScanDataSet;
  std::vector<float> values;
  for (int j = 1; j <= d.NFILES; ++j)
    for (int k = std::max(d.ScanFirstFitIndex[j], 1);
         k <= std::min(d.ScanLastFitIndex[j], d.ScanModel[j].size()); ++k)
      values.push_back(d.ScanModel[j][k]);
  return values;
}

double RmsDifference(const std::vector<float>& a, const std::vector<float>& b) {
  const std::size_t n = std::min(a.size(), b.size());
  if (n == 0) return 0.0;
  double sum = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double e = static_cast<double>(a[i]) - b[i];
    sum += e * e;
  }
  return std::sqrt(sum / static_cast<double>(n));
}

namespace {

// The discretisation factor a fit's model ran at: that of the end it
// started from where it runs on it (OnTheEndsDiscretization), else 1.
double InheritedRefinement() {
  const double inherited = EndDiscretization.FactorInForce;
  return inherited > 1.0 ? inherited : 1.0;
}

// Whether the model's error is so small a share of the rmsd that a refit
// could not change the rmsd shown: the end is only solved again finer.
bool RefitNegligible(double error, double rmsd) {
  return std::isfinite(rmsd) && error < kErrorShareOfRmsdWorthARefit * rmsd;
}

// How many times finer than the model that ran the first refinement runs
// for an error `error` measured on it: more than 1 where one follows. The
// first refinement aims below the share of the noise the error should stay
// under (see MeasureAndRefineModel); a model on the discretisation of the
// end it started from was refined there once already, and refines again
// only above that share.
double FirstRefinementStep(double error, double noise, double inherited) {
  if (!(noise > 0.0) || !(inherited < MaxModelRefinement)) return 1.0;
  const double target = kErrorShareOfNoise * noise;
  const double aim = kRefinementMargin * target;
  return RefinementStep(error, inherited > 1.0 ? target : aim, aim);
}

// A Run refined on its own measurement, `factor` times finer than the
// settings, whose chi-square moved by `moved` noise variances between the
// settings and that discretisation (negative: not known). A fit of the same
// values refined from its own measurement, one rounding away, and so lies
// on another discretisation: as chi-square converges with the square of the
// spacing, from the settings' towards its limit, it lies within `moved` of
// this Run's where this Run is at least sqrt(2) times finer than the
// settings (the limit lies nearer than the settings), and within
// moved / (factor^2 - 1), the distance to the limit, nearer the settings.
std::string RefinedOnItsOwnWords(double factor, double moved) {
  const std::string why = EndDiscretization.SavedEndNotTaken.empty()
                              ? std::string("none is kept for this model and these values")
                              : EndDiscretization.SavedEndNotTaken;
  const std::string head =
      Printed(
          "Lamm solutions refined on this Run's own measurement, %.3g x finer than the "
          "settings, not on the discretisation a fit's end was reached with (",
          factor) +
      why + ")";
  if (!(moved >= 0.0))
    return head + ": the chi-square of a fit's end at these values may differ from this Run's";
  const double bound = moved * std::max(1.0, 1.0 / (factor * factor - 1.0));
  return head + Printed(
                    ": the chi-square of a fit's end at these values, on its own discretisation, "
                    "may lie up to %.3g noise variances from this Run's",
                    bound);
}

}  // namespace

bool ProbeLeadsToARefit(double difference) {
  if (!(difference > 0.0) || !std::isfinite(difference) || FitOutcome.Interrupted) return false;
  const double error = kProbeErrorScale * difference;
  return FirstRefinementStep(error, EstimatedDataNoise(), InheritedRefinement()) > 1.0 &&
         !RefitNegligible(error, ScanRmsd());
}

void MeasureAndRefineModel(const ModelErrorRoad& road) {
  FitOutcomeRecord& o = FitOutcome;
  o.ModelError = -1.0;
  o.Discretization.clear();
  o.UnseenMisfitBelow = 0.0;
  o.ModelErrorNotMeasured.clear();
  o.ChiSquareAcrossDiscretizations = 0.0;
  o.ObjectiveUnevenness = 0.0;
  o.RefinedOnItsOwn.clear();
  if (!road.difference || ScanDataSet.NFILES == 0) return;
  // What the search counted its gains in, before this measurement told the
  // model's error.
  const double searchedIn = EndCheckNoise();
  const FitOutcomeRecord converged = o;
  // A fit that started on the discretisation of the end it started from
  // ran at `inherited` times the settings it refined; it is measured there.
  const EndDiscretizationRecord& kept = EndDiscretization;
  const double inherited = InheritedRefinement();
  const LammSolverSettingsRecord user = inherited > 1.0 ? kept.Base : LammSolverSettings;
  const LammSolverSettingsRecord ran = inherited > 1.0 ? LammSolverSettings : user;
  // No end is kept for a fit from a measurement that did not finish.
  if (road.endValues) {
    EndDiscretization.Values.clear();
    EndDiscretization.Slots.clear();
  }
  std::optional<StopEndsTheMeasurement> stopEndsIt;
  if (road.backToEnd) stopEndsIt.emplace();
  std::vector<double> chiSquares{FittedChiSquare()};
  std::string notMeasured;
  double error = MeasuredError(road, user, inherited, notMeasured);
  LammSolverSettings = ran;
  if (error < 0.0) {
    // A model solved too finely already for a probe finer still may yet
    // carry an error above a third of the noise: where the error taken for
    // models not measured (that of the solver's default settings) would
    // exceed it, or the end lies far from its data, its objective is
    // measured for evenness as that of a refined one is. Not at ordinary
    // noise near the data, where that error lies far below it. A model of
    // steps is measured whatever its error (road.steps); one of nothing but
    // steps has none to measure, as it solves no Lamm equation.
    LammSolverSettingsRecord probe;
    const bool closedForm = notMeasured == NoLammSolutionMade;
    const double assumed = closedForm ? 0.0 : ModelNumericalError();
    const double noise = EstimatedDataNoise();
    const bool far = FarFromItsData(assumed, noise, ScanRmsd());
    const EndResolution unevenness =
        road.steps || (!ProbeLammSettings(RefinedLammSettings(user, inherited), probe) &&
                       (assumed > kErrorShareOfNoise * noise || far))
            ? UnevennessAtTheEnd(road, ran, far)
            : EndResolution{};
    LammSolverSettings = ran;
    o.ModelErrorNotMeasured = notMeasured;
    // What ran is still told: the end's discretisation, not the settings.
    if (inherited > 1.0) o.Discretization = DescribeRefinement(inherited, ran);
    stopEndsIt.reset();
    const bool stopped = EndedAtTheUsersStop(road, converged);
    LammSolverSettings = user;
    if (!stopped) SayUnevenness(unevenness, inherited, road.steps, closedForm);
    return;
  }
  const double noise = EstimatedDataNoise();
  const double target = kErrorShareOfNoise * noise;
  // Refined whether or not the rmsd already tells a misfit: an rmsd that
  // holds a numerical error of its own size misstates how far the model
  // lies from the data. Fitted again on both sides of the misfit's bound,
  // so that the rmsd does not jump where the bound is crossed; only solved
  // again where the refit could not change the rmsd shown.
  const bool resolvedOnly = RefitNegligible(error, ScanRmsd()) && road.resolve;
  const std::function<bool()>& again = resolvedOnly ? road.resolve : road.refit;
  // Whether the end now stands where it was only solved again, not searched.
  bool solvedAgainOnly = false;
  // The first refinement starts at the aim, below the share of the noise
  // the error should stay under, and takes the model there; a second only
  // where the first still left it above that share. Starting the first at
  // the share itself would leave a model just above it at the share after
  // refining, and a second round, as costly as the first, would follow for
  // half of those to gain next to nothing. A model on the discretisation
  // of the end it started from was refined there once already.
  const double aim = kRefinementMargin * target;
  const double errorAtSettings = error;
  double factor = inherited;
  if (inherited > 1.0) o.Discretization = DescribeRefinement(factor, ran);
  for (int round = inherited > 1.0 ? 1 : 0; round < kRefinementRounds && again && noise > 0.0 &&
                                            factor < MaxModelRefinement && !o.Interrupted;
       ++round) {
    const bool first = round == (inherited > 1.0 ? 1 : 0);
    const double step =
        first ? FirstRefinementStep(error, noise, inherited) : RefinementStep(error, target, aim);
    if (!(step > 1.0)) break;
    // A factor a float holds to the last bit: the saved analysis keeps it
    // as one, and a Run from it in another process refines the settings by
    // the very factor the fit ran at, not one a rounding away, whose grid
    // may hold a point more and move chi-square by many noise variances.
    const double next =
        static_cast<double>(static_cast<float>(std::min(MaxModelRefinement, factor * step)));
    LammSolverSettings = RefinedLammSettings(user, next);
    const bool refitted = again();
    if (refitted && road.backToEnd && EvaluationFailed(FitControl.CurrentRmsd)) {
      // The finer fit ended where its model could not be computed (at its
      // start, or at every point it tried): that is no end to report, and
      // its rmsd is only the failure's mark. The converged end stands, on
      // the settings it ran at, with the error measured there.
      LammSolverSettings = ran;
      o = converged;
      stopEndsIt.reset();
      const bool stopped = EndedAtTheUsersStop(road, converged);
      const bool back = stopped || road.backToEnd();
      LammSolverSettings = user;
      if (!back || stopped) return;
      o.ModelError = errorAtSettings;
      if (inherited > 1.0) o.Discretization = DescribeRefinement(inherited, ran);
      AddFitWarning(
          "the model could not be computed on a finer discretisation: the end stands on the "
          "settings that ran, not refined");
      if (errorAtSettings > target) {
        o.UnseenMisfitBelow = SmallestSeenMisfit(noise, errorAtSettings);
        AddFitWarning(ModelErrorAboveNoiseWarning(errorAtSettings, noise, inherited));
      }
      return;
    }
    factor = next;
    o.Discretization = DescribeRefinement(factor, LammSolverSettings);
    if (refitted) chiSquares.push_back(FittedChiSquare());
    solvedAgainOnly = refitted && resolvedOnly;
    std::string refinedNotMeasured = "the finer fit was stopped";
    const double measured = refitted ? MeasuredError(road, user, factor, refinedNotMeasured) : -1.0;
    LammSolverSettings = user;
    if (measured < 0.0) {
      // The error of the refined model is not known.
      error = -1.0;
      o.ModelErrorNotMeasured = refinedNotMeasured;
      break;
    }
    error = measured;
  }
  // Where the model's error came near a third of the noise, or the end lies
  // far from its data, the objective is measured for how evenly it runs
  // through the end, on the discretisation the end stands on. Far by the
  // rmsd the end now has: a refit moves it, and the rmsd before it told of
  // an end that is no longer there.
  const bool far = FarFromItsData(error, noise, ScanRmsd());
  const EndResolution unevenness =
      error >= 0.0 && (factor > 1.0 || error > target || far || road.steps)
          ? UnevennessAtTheEnd(road, factor > inherited ? RefinedLammSettings(user, factor) : ran,
                               far)
          : EndResolution{};
  LammSolverSettings = ran;
  stopEndsIt.reset();
  const bool stopped = EndedAtTheUsersStop(road, converged);
  LammSolverSettings = user;
  if (stopped) return;
  o.ModelError = error;
  if (error > target && noise > 0.0) {
    o.UnseenMisfitBelow = SmallestSeenMisfit(noise, error);
    AddFitWarning(ModelErrorAboveNoiseWarning(error, noise, factor));
  }
  // How far the objective moved between the discretisations solved, in
  // variances of the noise the end is judged against (the error just
  // measured bounds it below), at least the data's as the refinement took
  // it; a fit on the discretisation of the end it started from carries what
  // that end's fit measured. Data without noise of their own (the floor
  // stands in for it: the program's own simulations) are told of nothing:
  // any other discretisation moves their chi-square by many times a noise
  // they do not carry, so the words would come with every refinement.
  const double judged = std::max(EndCheckNoise(), noise);
  const auto [least, most] = std::minmax_element(chiSquares.begin(), chiSquares.end());
  const double moved = judged > 0.0 ? (*most - *least) / (judged * judged) : 0.0;
  double across = moved;
  if (inherited > 1.0) across = std::max(across, kept.ChiSquareAcross);
  if (!road.endValues && inherited <= 1.0 && factor > 1.0)
    o.RefinedOnItsOwn = RefinedOnItsOwnWords(factor, chiSquares.size() > 1 ? moved : -1.0);
  if (static_cast<float>(noise) == static_cast<float>(DataNoiseFloor())) across = 0.0;
  o.ChiSquareAcrossDiscretizations = across;
  if (o.FitRan && across > MarquardtSettledGain)
    AddFitWarning(ObjectiveNotRepeatedWarning(o.Converged && !o.Interrupted, factor, across,
                                              solvedAgainOnly));
  SayUnevenness(unevenness, factor, road.steps, false, ScaleOfTheSearch(searchedIn));
  if (road.endValues && !o.Interrupted) {
    EndDiscretizationRecord& end = EndDiscretization;
    end.SavedEndNotTaken.clear();
    end.Factor = factor;
    // The user's settings, not what the run set for itself (the method the
    // automatic choice took, a fixed time step): the next Run or Fit starts
    // from the user's, and would otherwise never find the end's.
    end.Base = UserLammSolverSettings();
    end.Kind = ModelSelection.Kind;
    end.DataGeneration = DataGenerationNow();
    end.Values = road.endValues();
    end.Slots = SlotsNow();
    end.Held = EndInputsBesideTheFloatedValues();
    end.ChiSquareAcross = across;
  }
}

OnTheEndsDiscretization::OnTheEndsDiscretization(const std::function<std::vector<float>()>& start) {
  EndDiscretizationRecord& end = EndDiscretization;
  if (end.FactorInForce != 0.0) return;
  outermost_ = true;
  end.FactorInForce = 1.0;
  // An end another process saved is known by its key: the model now is
  // that end where it has that key, and is kept by its slots from then on.
  if (end.Key != 0) {
    if (EndKeyOfTheModelNow() == end.Key)
      TakeSavedEndDiscretization(end.Factor);
    else
      end.SavedEndNotTaken = Printed(
          "the saved analysis beside the scans is another end's, of another model, values or "
          "settings, solved %.3g x finer than the settings",
          end.Factor);
  }
  // An end read back from a saved analysis is known by its slots until the
  // first fit or Run from them takes its floated values.
  const bool saved = end.Values.empty() && !end.Slots.empty();
  if (!(end.Factor > 1.0) || (end.Values.empty() && !saved) || !KeptEndStandsBeside() ||
      (saved ? end.Slots != SlotsNow() : start() != end.Values))
    return;
  if (saved) end.Values = start();
  applied_ = true;
  base_ = LammSolverSettings;
  LammSolverSettings = RefinedLammSettings(base_, end.Factor);
  end.FactorInForce = end.Factor;
  // Said with the result whether or not the model's error is measured
  // after it (a measurement starts from it).
  FitOutcome.Discretization = DescribeRefinement(end.Factor, LammSolverSettings);
}

OnTheEndsDiscretization::~OnTheEndsDiscretization() {
  if (!outermost_) return;
  EndDiscretization.FactorInForce = 0.0;
  if (!applied_) return;
  // The grid in use and the run state stay as the fit left them, as after
  // any run (UserSolverSettingsHold).
  const LammSolverSettingsRecord run = LammSolverSettings;
  LammSolverSettings = base_;
  LammSolverSettings.LammGridSize = run.LammGridSize;
  LammSolverSettings.LammRunning = run.LammRunning;
  LammSolverSettings.InitialDataIsFirstScan = run.InitialDataIsFirstScan;
}

std::string ModelErrorNote() {
  const FitOutcomeRecord& o = FitOutcome;
  if (o.ModelError < 0.0) {
    if (o.ModelErrorNotMeasured.empty()) return {};
    // A model solved on a fit's end's discretisation says which, measured
    // or not: its rmsd is of that discretisation, not of the settings.
    const std::string ran =
        o.Discretization.empty() ? std::string() : "; Lamm solutions " + o.Discretization;
    return "model's numerical error not measured (" + o.ModelErrorNotMeasured + ran + ")";
  }
  std::string note = Printed("model's numerical error %.2g (measured", o.ModelError);
  if (!o.Discretization.empty()) note += "; Lamm solutions " + o.Discretization;
  note += ")";
  // A fit says these among its warnings; a Run has no other place for them.
  if (!o.FitRan && o.UnseenMisfitBelow > 0.0)
    note +=
        Printed(", above a third of the noise: misfits below %.2g times the noise cannot be seen",
                o.UnseenMisfitBelow);
  if (!o.FitRan && o.ChiSquareAcrossDiscretizations > MarquardtSettledGain)
    note += Printed(
        "; its chi-square on the settings' discretisation differs by %.0f noise "
        "variances: a Run on other settings gives another rmsd",
        o.ChiSquareAcrossDiscretizations);
  if (!o.RefinedOnItsOwn.empty()) note += "; " + o.RefinedOnItsOwn;
  return note;
}
