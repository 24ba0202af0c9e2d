#include "lamm/BottomGrading.h"

#include <algorithm>
#include <cmath>

namespace {

// Nodes per layer thickness at the bottom for each of the settings'
// points per sigma (so that finer settings refine the layer with the rest
// of the grid), and the layer thicknesses over which the intervals widen
// back to the grid's: at the default five points per sigma the bottom's
// interval is a twentieth of the layer. Slow species are what sets these:
// their layer is wide (0.02 to 0.04 cm below 5 S at 30,000 to 60,000 rpm)
// and data ending 0.05 cm before the bottom lie inside it, where
// concentrations reach several times the loading. With a sixth of the
// layer at the bottom, over five layers, they erred by 4e-4 to 1.2e-3 of
// the loading up to 7.15 cm; with a twentieth over three and a half, by
// 1.0e-4 to 2.2e-4, for 13 to 22 % more nodes. A steeper taper (a layer and
// a half) makes the intervals' ratio tell on faster species; one of two
// and a half left the model of a bottom fitted to data ending 0.05 cm
// before its lower limit so flat in the bottom that Levenberg-Marquardt
// took it to its upper limit.
constexpr double kLayerNodesPerPointPerSigma = 4.0;
constexpr double kGradedLayers = 3.5;
// The most nodes the grading adds, as a share of the equal grid's: a very
// slow species' wide layer would otherwise take its nodes from far into
// the cell.
constexpr double kMostAddedShare = 0.35;

}  // namespace

double BottomGrading::Rise(double r) const {
  return std::exp((r - bottom) / length);
}

double BottomGrading::Index(double r) const {
  return (r - meniscus) / step + extra * length * (Rise(r) - Rise(meniscus));
}

// The index is convex and rising: the tangent at a node lies beyond the
// next one, and Newton's steps from there approach it from the right
// without overshoot; a move of less than 1e-7 of an interval leaves an
// error of the order of its square, below the rounding of the index.
void BottomGrading::Fill(double* r, int n, double scale) const {
  const double start = Rise(meniscus), least = 1e-7 * step;
  r[1] = meniscus;
  double rise = start, index = 0.0;  // at the last node
  for (int i = 2; i < n; ++i) {
    const double x = (i - 1) * scale;
    double radius = r[i - 1] + (x - index) / (1 / step + extra * rise);
    for (int k = 0; k < 60; ++k) {
      rise = Rise(radius);
      index = (radius - meniscus) / step + extra * length * (rise - start);
      const double move = (index - x) / (1 / step + extra * rise);
      if (!(move > 0)) break;
      radius -= move;
      if (move < least) break;
    }
    r[i] = radius;
  }
  r[n] = bottom;
}

bool BottomGrading::Nodes(bool cutAtBottom, int maxGrid, int& n, double& scale) const {
  const double intervals = Index(bottom);
  const double whole = std::floor(intervals);
  if (!(whole >= 1)) return false;
  n = static_cast<int>(whole) + (intervals > whole ? 2 : 1);
  scale = 1.0;
  if (!cutAtBottom || n > maxGrid) {
    n = static_cast<int>(std::min<double>(whole, std::max(maxGrid, 2) - 1)) + 1;
    scale = intervals / (n - 1);
  }
  return true;
}

bool PlanBottomGrading(double s, double D, double omega, double meniscus, double bottom,
                       double size, double pointsPerSigma, BottomGrading& g) {
  if (!(s > 0 && D > 0 && omega > 0 && size > 1 && bottom > meniscus && pointsPerSigma > 0))
    return false;
  const double layer = D / (s * 1e-13 * omega * omega * bottom);
  BottomGrading p;
  p.meniscus = meniscus;
  p.bottom = bottom;
  p.step = (bottom - meniscus) / (size - 1);
  p.extra = kLayerNodesPerPointPerSigma * pointsPerSigma / layer - 1 / p.step;
  p.length = kGradedLayers * layer;
  if (!(p.extra > 0)) return false;
  // A wide layer (a slow species) would take its nodes from far into the
  // cell: their number is held to a share of the grid's, the layer then
  // resolved a little less finely, so that the solve costs at most that
  // share more.
  const double added = p.Index(bottom) - (size - 1), most = kMostAddedShare * (size - 1);
  if (added > most) p.extra *= most / added;
  g = p;
  return true;
}
