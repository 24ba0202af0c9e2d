#include "lamm/BottomGrading.h"

#include <algorithm>
#include <cmath>

namespace {

// Nodes per layer thickness at the bottom for each of the settings'
// points per sigma (so that finer settings refine the layer with the rest
// of the grid): at the default five points per sigma the bottom's interval
// is some twentieth of the layer where the data reach into it.
constexpr double kLayerNodesPerPointPerSigma = 4.5;
// The grading serves the data, and data ending well before the bottom see
// the pile-up only through its tail: its excess over the plateau falls as
// exp(-gap / layer) from the bottom to their end. The density added at the
// bottom is scaled by kLeastReach + (1 - kLeastReach) / (1 + exp((gap /
// layer - kDataReachLayers) / kDataReachWidth)), smoothly in every
// parameter: nearly whole up to a few layers, about half at six and a
// half, and falling by e for every two layers beyond to its least share.
// 12 S at 30,000 rpm and 4.5 S at 60,000 rpm (data 12 and 11 layers before
// the bottom, 7.15 cm in a cell of 5.8 to 7.2 cm) erred by 6.0e-5 and
// 1.6e-4 of the loading on the equal grid and by 5.0e-5 and 6.5e-5 with a
// twentieth of the layer at the bottom, for 21 and 23 % more nodes; 4.5 S
// at 45,000 rpm (six layers) by 3.0e-3 and 1.0e-4. The least share keeps
// a thin layer that the data never see resolved by a node or two: without
// it, the model of 4.5 S at 60,000 rpm with data 15 layers before the
// bottom moved twice as much with the bottom where the open bottom's
// solution is mixed in as below that band.
constexpr double kDataReachLayers = 6.5;
constexpr double kDataReachWidth = 2.0;
constexpr double kLeastReach = 0.1;
// The intervals widen back to the grid's over a layer plus half the gap
// between the data's end and the bottom: the taper reaches the data where
// they lie deep in a slow species' wide layer and where they end several
// thin layers before the bottom alike. Over three and a half layers
// whatever the gap, 1.5 S at 30,000 rpm took 100 nodes (75 equal) for an
// error of 2.2e-4 of the loading up to 7.15 cm, 0.05 cm before the bottom,
// and 1.5 S at 60,000 rpm 185 (137) for 2.1e-4; over a layer and half the
// gap, 97 for 2.0e-4 and 177 for 2.1e-4. A steeper taper (a layer and a
// half whatever the gap) made the intervals' ratio tell on faster
// species.
constexpr double kTaperLayers = 1.0;
constexpr double kTaperGapShare = 0.5;
// A fitted bottom is told by the data only through the pile-up's tail,
// however far before it they end: its layer keeps the whole density and a
// taper of three and a half layers. Scaled by the data's reach, or tapered
// over a layer and half the gap (7 to 11 layers for 4.3 S at 50,000 rpm,
// data to 7.1 cm, the bottom fitted within 7.15 to 7.25 cm), the model
// followed the bottom so poorly that Levenberg-Marquardt took it to its
// upper limit.
constexpr double kFittedTaperLayers = 3.5;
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
                       double dataEnd, bool bottomFitted, double size, double pointsPerSigma,
                       BottomGrading& g) {
  if (!(s > 0 && D > 0 && omega > 0 && size > 1 && bottom > meniscus && pointsPerSigma > 0))
    return false;
  const double layer = D / (s * 1e-13 * omega * omega * bottom);
  BottomGrading p;
  p.meniscus = meniscus;
  p.bottom = bottom;
  p.step = (bottom - meniscus) / (size - 1);
  // Layers between the data's end and the bottom; none where the data
  // reach the bottom or no end is set.
  const double gap = dataEnd > meniscus && dataEnd < bottom ? (bottom - dataEnd) / layer : 0.0;
  // A fitted bottom keeps the whole density, whatever the gap.
  const double reach =
      bottomFitted ? 1.0
                   : kLeastReach + (1 - kLeastReach) /
                                       (1 + std::exp((gap - kDataReachLayers) / kDataReachWidth));
  p.extra = reach * kLayerNodesPerPointPerSigma * pointsPerSigma / layer - 1 / p.step;
  p.length = (bottomFitted ? kFittedTaperLayers : kTaperLayers + kTaperGapShare * gap) * layer;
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
