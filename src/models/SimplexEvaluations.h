#pragma once
// The points a search evaluated last, kept as the evidence its end is
// judged on (models/SimplexEndEvidence.h): the simplex and annealing keep
// them as they go, the check of the end reads them.

#include <cstddef>
#include <vector>

// The coefficients of a quadratic in n values: constant, gradient and the
// upper triangle of the curvature.
std::size_t QuadraticTerms(int n);
// The points a quadratic model in n values takes around its centre.
std::size_t QuadraticModelPoints(int n);

// The points a simplex search evaluated last (elements 1..n) with their
// values, the oldest forgotten once twice as many are kept as a quadratic
// model in n values takes (QuadraticModelPoints); failed evaluations are
// not kept.
class SimplexEvaluations {
 public:
  explicit SimplexEvaluations(int n);
  void Keep(const float* point, float value);
  // Forgets every point kept so far.
  void Forget();
  int Dimension() const { return n_; }
  std::size_t Count() const { return values_.size(); }
  const std::vector<float>& Point(std::size_t k) const { return points_[k]; }
  float Value(std::size_t k) const { return values_[k]; }

 private:
  int n_ = 0;
  std::size_t capacity_ = 0, next_ = 0;
  std::vector<std::vector<float>> points_;
  std::vector<float> values_;
};
