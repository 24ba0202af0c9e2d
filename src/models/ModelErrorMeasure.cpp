#include "models/ModelErrorMeasure.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "data/DataSetServices.h"
#include "data/ScanDataSet.h"
#include "models/FitOutcomeChecks.h"
#include "state/ComputationAbort.h"
#include "state/FitControl.h"
#include "state/FitOutcome.h"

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

int RefinedSize(int size, double factor) {
  const double refined = std::ceil(static_cast<double>(size) * factor);
  return static_cast<int>(std::min(refined, static_cast<double>(MaxRefinedGridSize)));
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

// The error of the model at the current settings, measured against a
// solve kProbeFactor times finer than `base` x factor; negative when the
// probe could not be solved.
double MeasuredError(const ModelErrorRoad& road, const LammSolverSettingsRecord& base,
                     double factor) {
  const double difference = road.difference(RefinedLammSettings(base, factor * kProbeFactor));
  if (!(difference >= 0.0) || !std::isfinite(difference)) return -1.0;
  return kProbeErrorScale * difference;
}

// The least misfit (rms of the model's departure from the truth, in units
// of the noise) that lifts the rmsd above the misfit warning's bound.
double SmallestSeenMisfit(double noise, double error) {
  const double f = RmsdFarAboveNoiseFactor, e = error / noise;
  return std::sqrt((f * f - 1.0) + f * f * e * e);
}

}  // namespace

LammSolverSettingsRecord RefinedLammSettings(const LammSolverSettingsRecord& base, double factor) {
  LammSolverSettingsRecord s = base;
  if (!(factor > 1.0)) return s;
  s.PointsPerSigma = static_cast<float>(base.PointsPerSigma * factor);
  s.MinGridSize = RefinedSize(base.MinGridSize, factor);
  s.MaxGridSize = std::max(RefinedSize(base.MaxGridSize, factor), s.MinGridSize);
  s.DefaultLammGridSize = RefinedSize(base.DefaultLammGridSize, factor);
  s.MaxChangePerStep = base.MaxChangePerStep / factor;
  return s;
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

void MeasureAndRefineModel(const ModelErrorRoad& road) {
  FitOutcomeRecord& o = FitOutcome;
  o.ModelError = -1.0;
  o.Discretization.clear();
  o.UnseenMisfitBelow = 0.0;
  if (!road.difference || ScanDataSet.NFILES == 0) return;
  const LammSolverSettingsRecord user = LammSolverSettings;
  double error = MeasuredError(road, user, 1.0);
  LammSolverSettings = user;
  if (error < 0.0 || ComputationAbort) return;
  const double noise = EstimatedDataNoise();
  const double target = kErrorShareOfNoise * noise;
  // An rmsd already beyond the misfit warning's bound with this error is
  // told as a misfit: a finer model would not change that, and would cost
  // the fit many times over (a model far from data of little noise).
  const auto toldAsMisfit = [noise](double e) {
    const double rmsd = ScanRmsd();
    return std::isfinite(rmsd) && rmsd > RmsdFarAboveNoiseFactor * std::hypot(noise, e);
  };
  double factor = 1.0;
  for (int round = 0; round < kRefinementRounds && road.refit && noise > 0.0 && error > target &&
                      factor < MaxModelRefinement && !o.Interrupted && !toldAsMisfit(error);
       ++round) {
    // The error falls with the square of the spacing.
    const double wanted = factor * std::sqrt(error / (kRefinementMargin * target));
    // Halves, so that the settings read plainly; at least twice as fine as
    // the last, which the measurement has already seen not to suffice.
    const double next = std::min(MaxModelRefinement,
                                 std::max(std::ceil(2.0 * wanted) / 2.0, kProbeFactor * factor));
    LammSolverSettings = RefinedLammSettings(user, next);
    const bool refitted = road.refit();
    factor = next;
    o.Discretization = DescribeRefinement(factor, LammSolverSettings);
    const double measured = refitted ? MeasuredError(road, user, factor) : -1.0;
    LammSolverSettings = user;
    if (measured < 0.0) {
      // Stopped: the error of the refined model is not known.
      error = -1.0;
      break;
    }
    error = measured;
  }
  LammSolverSettings = user;
  o.ModelError = error;
  if (error > target && noise > 0.0 && !toldAsMisfit(error)) {
    o.UnseenMisfitBelow = SmallestSeenMisfit(noise, error);
    AddFitWarning(
        Printed("the model's numerical error, %.2g, exceeds a third of the noise (about %.2g)",
                error, noise) +
        (factor >= MaxModelRefinement ? " at the finest discretisation allowed"
                                      : " at the discretisation that ran") +
        Printed(": misfits below %.2g times the noise cannot be seen", o.UnseenMisfitBelow));
  }
}

std::string ModelErrorNote() {
  const FitOutcomeRecord& o = FitOutcome;
  if (o.ModelError < 0.0)
    return o.ModelErrorNotMeasured ? "model's numerical error not measured" : std::string();
  std::string note = Printed("model's numerical error %.2g (measured", o.ModelError);
  if (!o.Discretization.empty()) note += "; Lamm solutions " + o.Discretization;
  return note + ")";
}
