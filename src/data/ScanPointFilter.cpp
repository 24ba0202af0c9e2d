#include "data/ScanPointFilter.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

// A spike lies this many times the local noise off its line; noise alone
// gets there only at a scan's rare outliers.
constexpr double kNoiseMultiple = 10.0;
// The noise around a point: the points up to this far on either side,
// leaving out the point's own neighbours, whose lines pass through it.
constexpr std::ptrdiff_t kNoiseReach = 16;
// Fewer distances than this tell no noise: the level alone decides.
constexpr std::size_t kNoiseSample = 5;

}  // namespace

void ScanPointFilter::Add(const ScanPoint& point) {
  if (distance_ > 0.0f && !points_.empty() && groupStart_ + distance_ > point.Radius) {
    Merge(point);
    return;
  }
  if (distance_ > 0.0f) {
    merged_ = 1.0f;
    groupStart_ = point.Radius;
  }
  points_.push_back(point);
}

std::vector<ScanPoint>& ScanPointFilter::Points() {
  if (spikeTest_ && !spikesDropped_) DropSpikes();
  spikesDropped_ = true;
  return points_;
}

void ScanPointFilter::Merge(const ScanPoint& point) {
  ScanPoint& p = points_.back();
  const float w = merged_;
  p.Radius = (w * p.Radius + point.Radius) / (w + 1.0f);
  p.Signal = (w * p.Signal + point.Signal) / (w + 1.0f);
  if (keepThird_) p.Third = (w * p.Third + point.Third) / (w + 1.0f);
  merged_ += 1.0f;
}

void ScanPointFilter::DropSpikes() {
  const auto n = static_cast<std::ptrdiff_t>(points_.size());
  if (n < 4) return;
  // How far each inner point lies off the line through its neighbours, and
  // how much those differ.
  std::vector<double> off(static_cast<std::size_t>(n), 0.0), rise(off.size(), 0.0);
  for (std::ptrdiff_t k = 1; k + 1 < n; ++k) {
    const ScanPoint& before = points_[static_cast<std::size_t>(k - 1)];
    const ScanPoint& p = points_[static_cast<std::size_t>(k)];
    const ScanPoint& after = points_[static_cast<std::size_t>(k + 1)];
    // Their mean where the radii give no line.
    const double span = static_cast<double>(after.Radius) - before.Radius;
    const double t = span > 0.0 ? (static_cast<double>(p.Radius) - before.Radius) / span : 0.5;
    const double line = before.Signal + t * (static_cast<double>(after.Signal) - before.Signal);
    off[static_cast<std::size_t>(k)] = std::fabs(static_cast<double>(p.Signal) - line);
    rise[static_cast<std::size_t>(k)] =
        std::fabs(static_cast<double>(after.Signal) - before.Signal);
  }
  std::vector<char> spike(off.size(), 0);  // a candidate
  std::vector<double> nearby;
  // The first two points and the last are not judged: the first two have
  // no line of their own neighbours to compare with, the last no neighbour
  // beyond it.
  for (std::ptrdiff_t k = 2; k + 1 < n; ++k) {
    const double o = off[static_cast<std::size_t>(k)];
    if (!(o > threshold_) || !(o > 2.0 * rise[static_cast<std::size_t>(k)])) continue;
    nearby.clear();
    for (std::ptrdiff_t j = std::max<std::ptrdiff_t>(1, k - kNoiseReach);
         j <= std::min(n - 2, k + kNoiseReach); ++j)
      if (j < k - 1 || j > k + 1) nearby.push_back(off[static_cast<std::size_t>(j)]);
    double noise = 0.0;
    if (nearby.size() >= kNoiseSample) {
      const auto middle = nearby.begin() + static_cast<std::ptrdiff_t>(nearby.size() / 2);
      std::nth_element(nearby.begin(), middle, nearby.end());
      noise = *middle;
    }
    if (o > kNoiseMultiple * noise) spike[static_cast<std::size_t>(k)] = 1;
  }
  // Two points off their lines side by side are a feature of the scan, not a
  // spike: only a point whose neighbours stay is dropped.
  auto isolated = [&](std::size_t k) {
    return spike[k] && !spike[k - 1] && (k + 1 >= spike.size() || !spike[k + 1]);
  };
  std::size_t kept = 0;
  for (std::size_t k = 0; k < points_.size(); ++k)
    if (k == 0 || !isolated(k)) points_[kept++] = points_[k];
  dropped_ = static_cast<int>(points_.size() - kept);
  points_.resize(kept);
}
