#include "lamm/StepPlan.h"

#include <algorithm>
#include <cmath>

#include "numerics/ConstantShorthands.h"

namespace {

// A planned step moves a boundary by this share of its width (or of the
// grid's interval at the meniscus, the narrowest width the grid holds),
// scaled by "max dc/c". Crank-Nicolson's error grows as the square of the
// share; at this one it stays below the radial error of the automatic grid.
constexpr double kPlannedBoundaryShare = 0.05;
constexpr double kPlanLevelsPerOctave = 2.0;

double PlanLevelLength(int level) {
  return std::exp2(level / kPlanLevelsPerOctave);
}

// The shortest length asked that takes a level: the plan steps by the level
// nearest in the logarithm.
double PlanLevelFloor(int level) {
  return std::exp2((level - 0.5) / kPlanLevelsPerOctave);
}

// The time in (a, b] where f, negative at a and not at b, turns, to some
// 1e-13 of the interval.
template <class F>
double PlanTurning(double a, double b, F f) {
  for (int k = 0; k < 44; ++k) {
    const double m = a + (b - a) / 2;
    if (!(m > a && m < b)) break;
    (f(m) < 0 ? a : b) = m;
  }
  return b;
}

}  // namespace

void StepPlan::Begin(const StepPlanSpecies& species, double start) {
  species_ = species;
  start_ = start;
  const double omega = species.Rpm * kRpmToOmega;
  sOmega2_ = std::fabs(omega * omega * species.S * 1e-13);
  share_ = kPlannedBoundaryShare * (species.MaxChange > 0.0 ? species.MaxChange : 1.0);
  doubling_ = true;
  SetLevel(level_);
  askedTime_ = -1.0;
  nextTime_ = start;
  NextTimeFrom(start);
}

// The boundary moves at s w^2 r and is as wide as diffusion has spread it,
// sqrt(2 D t), or the grid holds it.
double StepPlan::PlannedLength(double t) const {
  const StepPlanSpecies& p = species_;
  const double elapsed = std::max(t - start_, 0.0);
  const double width = std::max(std::sqrt(2.0 * p.D * elapsed), p.Spacing);
  // A sedimenting boundary speeds up as it moves out; a floating one is
  // fastest at the bottom, where it starts.
  const double radius =
      p.S > 0.0 ? std::min(p.Meniscus * std::exp(sOmega2_ * elapsed), p.Bottom) : p.Bottom;
  const double moving =
      sOmega2_ > 0.0 && radius > 0.0 ? share_ * width / (sOmega2_ * radius) : p.LongestStep;
  const double dt = std::min(moving, p.LongestStep);
  return dt > 0.0 ? dt : p.LongestStep;
}

void StepPlan::SetLevel(int level) {
  level_ = level;
  levelLength_ = PlanLevelLength(level);
  levelLow_ = PlanLevelFloor(level);
  levelHigh_ = PlanLevelFloor(level + 1);
}

void StepPlan::NextTimeFrom(double t) {
  point_ = t;
  if (doubling_) {
    const auto behind = [&](double x) {
      return species_.FirstStep + (x - start_) - PlannedLength(x);
    };
    if (behind(t) < 0) {
      if (!(nextTime_ > t)) nextTime_ = t + species_.FirstStep + (t - start_);
      if (!(behind(nextTime_) < 0)) nextTime_ = PlanTurning(t, nextTime_, behind);
      step_ = nextTime_ - t;
      return;
    }
    doubling_ = false;
  }
  const double asked = t == askedTime_ ? asked_ : PlannedLength(t);
  if (!(levelLow_ <= asked && asked < levelHigh_)) {
    int k = static_cast<int>(std::floor(kPlanLevelsPerOctave * std::log2(asked) + 0.5));
    while (asked < PlanLevelFloor(k)) --k;
    while (asked >= PlanLevelFloor(k + 1)) ++k;
    SetLevel(k);
  }
  step_ = std::min(levelLength_, species_.LongestStep);
  nextTime_ = t + step_;
  const double low = levelLow_, high = levelHigh_;
  const double end = PlannedLength(nextTime_);
  askedTime_ = nextTime_;
  asked_ = end;
  if (end >= high)
    nextTime_ = PlanTurning(t, nextTime_, [&](double x) { return PlannedLength(x) - high; });
  else if (end < low)
    nextTime_ = PlanTurning(t, nextTime_, [&](double x) { return low - PlannedLength(x); });
  else
    return;
  step_ = nextTime_ - t;
}

double StepPlan::StepFrom(double t) {
  if (!(nextTime_ > t)) NextTimeFrom(t);
  // From the plan's own time the step is its length, to the bit.
  return t == point_ ? step_ : nextTime_ - t;
}

double StepPlan::Advance(bool cutShort, double end) {
  if (!cutShort || end >= nextTime_) {
    const double now = nextTime_;
    NextTimeFrom(now);
    return now;
  }
  // After a scan time the steps go on with their length from it; the
  // doubling steps keep their times.
  if (!doubling_) NextTimeFrom(end);
  return end;
}
