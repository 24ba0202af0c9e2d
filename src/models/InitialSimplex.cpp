#include "models/InitialSimplex.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "data/ScanDataSet.h"
#include "models/FitDriverSettings.h"
#include "models/FloatingItems.h"
#include "models/ParamsBox.h"
#include "models/SimulateModel.h"
#include "numerics/RandomNumbers.h"
#include "state/FitControl.h"
#include "state/ModelSelection.h"
#include "state/ParameterVector.h"

float FoldedInto(float v, float lo, float hi) {
  const float width = hi - lo;
  if (!(width > 0.0f)) return lo;
  // A value within is kept to its last digit: taken apart from lo and put
  // back, a mass within +-1e13 Da was rounded to whole millions.
  if (v >= lo && v <= hi) return v;
  const double span = static_cast<double>(width);
  double u = std::fmod(static_cast<double>(v) - lo, 2.0 * span);
  if (u < 0.0) u += 2.0 * span;
  if (u > span) u = 2.0 * span - u;
  return std::clamp(static_cast<float>(lo + u), lo, hi);
}

namespace {

// A cell end spread by a third of its range around x and folded back into
// [lo, hi] at the limits. Clamped instead, every vertex drawn beyond a limit
// sat on it: two such vertices made the simplex flat in that coordinate, and
// it crept along the limit and ended there, far from the minimum.
float SpreadInside(float x, float lo, float hi) {
  return FoldedInto(x + FitSpreads::Draw((hi - lo) / 3.0f), lo, hi);
}

// Vertex coordinate of slot k in a fresh simplex, given the first vertex's
// value x and the relative spread r. Absolute spreads let log10 constants,
// the cell ends and the time offset move away from a start at 0.
float SpreadSlotFreely(int k, float x, float current, float r) {
  const FitControlRecord& f = FitControl;
  const ModelKind kind = ModelSelection.Kind;
  auto relative = [&] { return x + FitSpreads::Draw(r * x); };
  auto withAbsolute = [&] { return relative() + FitSpreads::Draw(0.3f * r); };
  const bool sa = kind == ModelKind::SelfAssociation124 || kind == ModelKind::SelfAssociation148;
  if ((k == 3 || k == 7) && sa) return withAbsolute();
  if (k <= 2 && IsAssociationKind(kind)) return std::max(current, 0.0f);
  if (k >= 2 && k <= 4 && kind == ModelKind::CumulantAnalysis) {
    // A cumulant started at 0 is spread on the scale of the mean D's power.
    const float scale = std::pow(std::fabs(ParameterVector[1]), static_cast<float>(k));
    return relative() + FitSpreads::Draw(r * scale);
  }
  if (k <= 4 && !IsAssociationKind(kind))
    return ScanDataSet.EquilibriumDataMode ? current : std::max(current, 0.0f);
  if (k >= 9 && k <= 12)
    return IsNonidealSpeciesKind(kind) ? withAbsolute() : std::max(current, 0.0f);
  if (k >= 16 && k <= 19) return std::max(current, 0.0f);
  if (k == MeniscusSlot) return SpreadInside(x, f.MINMENISCUS, f.MAXMENISCUS);
  if (k == BottomSlot) return SpreadInside(x, f.MINBOTTOM, f.MAXBOTTOM);
  if (k == 15 || k == 22) return withAbsolute();
  if (k == 23 || k == 25 || k == 27 || k == 29 || k == 31 || k == 33)
    return std::max(relative(), 0.0f);
  if (k == 26 || k == 30 || k == 34) return std::clamp(relative(), 0.0f, 1.0f);
  if (k == 24) return x + FitSpreads::Draw(x) + FitSpreads::Draw(100.0f);
  return current;
}

// A logarithm of a constant spread beyond its range is folded back into
// it, as a cell end is: clamped, the vertices beyond would sit on the end
// together and leave the simplex flat along it (range: the slot's, nullptr
// where it holds no logarithm).
float SpreadSlot(int k, float x, float current, float r, const LogConstantRange* range) {
  const float v = SpreadSlotFreely(k, x, current, r);
  if (range == nullptr) return v;
  const auto lo = static_cast<float>(range->least), hi = static_cast<float>(range->most);
  const float folded = v > hi ? 2.0f * hi - v : (v < lo ? 2.0f * lo - v : v);
  return std::clamp(folded, lo, hi);
}

}  // namespace

void InitialSimplex(int n, float** p) {
  const float r = FitDriverSettings.SimplexRandomization;
  for (int j = 2; j <= n + 1; ++j)
    for (int i = 1; i <= n; ++i) p[j][i] = p[1][i] + FitSpreads::Draw(r * p[1][i]);
  // Without a model the vector belongs to another fit: relative spread only.
  const std::vector<int> slots = FloatingSlotNumbers();
  if (static_cast<int>(slots.size()) != n) return;
  const auto held = SlotLogConstants();
  for (int pos = 1; pos <= n; ++pos) {
    const int k = slots[static_cast<std::size_t>(pos - 1)];
    if (k == 0) continue;
    const LogConstantRange* range = held[static_cast<std::size_t>(k)].range;
    for (int j = 2; j <= n + 1; ++j) p[j][pos] = SpreadSlot(k, p[1][pos], p[j][pos], r, range);
  }
}
