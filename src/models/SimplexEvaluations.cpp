#include "models/SimplexEvaluations.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "models/FailedEvaluation.h"

std::size_t QuadraticTerms(int n) {
  const auto m = static_cast<std::size_t>(n);
  return (m + 1) * (m + 2) / 2;
}

namespace {

// The model takes the points nearest its centre, this many times as many as
// it has coefficients (and n more): enough to average the objective's own
// unevenness, few enough to stay near the end. Twice that many are kept.
constexpr double kPointsPerTerm = 2.0;

}  // namespace

std::size_t QuadraticModelPoints(int n) {
  return static_cast<std::size_t>(kPointsPerTerm * static_cast<double>(QuadraticTerms(n))) +
         static_cast<std::size_t>(n);
}

SimplexEvaluations::SimplexEvaluations(int n)
    : n_(n), capacity_(2 * QuadraticModelPoints(std::max(n, 1))) {}

void SimplexEvaluations::Keep(const float* point, float value) {
  if (EvaluationFailed(value) || !std::isfinite(value)) return;
  std::vector<float> kept(point, point + n_ + 1);
  if (values_.size() < capacity_) {
    points_.push_back(std::move(kept));
    values_.push_back(value);
    return;
  }
  points_[next_] = std::move(kept);
  values_[next_] = value;
  next_ = (next_ + 1) % capacity_;
}

void SimplexEvaluations::Forget() {
  points_.clear();
  values_.clear();
  next_ = 0;
}
