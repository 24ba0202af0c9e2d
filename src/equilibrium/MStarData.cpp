// The sets of the M* transformation: the loaded scans copied and extended to
// meniscus and bottom, the baselines, the clamps of the fit limits and bases,
// and the recompute sequence.

#include <algorithm>
#include <cmath>
#include <utility>

#include "data/CommonRadialGrid.h"
#include "data/ScanDataSet.h"
#include "equilibrium/MStarTransform.h"
#include "state/ModelParameters.h"

// MStarData holds the sets, one per loaded scan and indexed like the scans. MStarSettings is
// separate, so it outlives FreeMStarData.
MStarDataRecord MStarData;
MStarSettingsRecord MStarSettings;

namespace {

constexpr double kExtensionStep = 0.001;  // cm

// Gives all listed arrays the same bounds, so that one index k means the same radius in each of
// them.
void SizeSet(MStarDataSet& s, int n) {
  s.SetPointCount = n;
  for (OneBasedArray<float>* a :
       {&s.Radius, &s.Signal, &s.CMSignal, &s.MStarInput, &s.MStar, &s.MStarCM, &s.RSquared, &s.LnC,
        &s.LnCSmoothed, &s.Conc, &s.ConcSmoothed, &s.LnCLine, &s.LnCCM, &s.MwAppLog, &s.MwAppGrad,
        &s.MwAppCM})
    a->Resize(1, n);
}

// The 0-based index of the point nearest to x; ties keep the lower index.
int NearestIndex(const MStarDataSet& s, float x) {
  // The result is one less than the index into Radius, and an empty set gives 0 as well.
  int best = 0;
  float distance = 0.0f;
  for (int k = 1; k <= s.SetPointCount; ++k) {
    const float d = std::fabs(s.Radius[k] - x);
    if (k == 1 || d < distance) {
      distance = d;
      best = k - 1;
    }
  }
  return best;
}

// Copies scan i into set i with its extension; true when it was extended.
bool CopyScan(int i, MStarDataSet& s) {
  const auto& d = ScanDataSet;
  const auto& m = ModelParameters;
  const int n = d.ScanPointCount[i];
  const double meniscus = m.Meniscus, bottom = m.Bottom;
  // p and q count the points added inside and outside the data. They are the fewest steps that
  // reach or pass the cell's ends: a first radius of 6.0035 with the meniscus at 6.0 gives p = 4,
  // and the innermost point lies at 5.9995. A scan without points is not extended.
  int p = 0, q = 0;
  if (n >= 1) {
    const double first = d.ScanRadius[i][1], last = d.ScanRadius[i][n];
    if (meniscus < first)
      for (p = 1; first - p * kExtensionStep > meniscus; ++p) {
      }
    if (last < bottom)
      for (q = 1; last + q * kExtensionStep < bottom; ++q) {
      }
  }
  SizeSet(s, p + n + q);
  s.MeniscusExtension = p;
  const bool cm = MStarSettings.CMSmoothing;
  for (int j = 1; j <= p; ++j)
    s.Radius[j] = static_cast<float>(d.ScanRadius[i][1] - (p - j + 1) * kExtensionStep);
  for (int k = 1; k <= n; ++k) {
    s.Radius[p + k] = d.ScanRadius[i][k];
    s.Signal[p + k] = d.ScanSignal[i][k];
  }
  for (int j = 1; j <= q; ++j)
    s.Radius[p + n + j] = static_cast<float>(d.ScanRadius[i][n] + j * kExtensionStep);
  // The fitted model is copied only if it has a value for each point of the scan; k - p leads from
  // the extended set back to the scan's own index.
  const bool model = cm && d.ScanModel[i].size() >= n;
  for (int k = 1; k <= s.SetPointCount; ++k) {
    const float r = s.Radius[k];
    if (model && k > p && k <= p + n && r >= m.Meniscus && r <= m.Bottom)
      s.CMSignal[k] = d.ScanModel[i][k - p];
    // Points on or outside the meniscus and bottom enter the transformation as 0, while the test
    // for CMSignal above includes both ends.
    s.MStarInput[k] = r > m.Meniscus && r < m.Bottom ? s.Signal[k] : 0.0f;
  }
  return p > 0 || q > 0;
}

}  // namespace

// The window covers 2 * halfWindow + 1 points and must fit the smoothing grid. A half window of 3
// spans 7 points and allows orders 0 to 3.
bool SmoothingWindowAcceptable(int halfWindow, int order) {
  return halfWindow >= 1 && order >= 0 && order <= halfWindow &&
         2 * halfWindow + 1 <= kSmoothingGrid;
}

// The scan's own offset is used while such offsets are fitted and one exists for index i;
// otherwise the common baseline applies.
float SetBaseline(int i) {
  const auto& g = CommonRadialGrid;
  if (ModelParameters.RINoiseFitted && i >= g.RINoise.lo() && i <= g.RINoise.hi())
    return g.RINoise[i];
  return ModelParameters.Baseline;
}

bool PrepareMStarData(platform::WindowHandle window) {
  const int count = ScanDataSet.NFILES;
  auto& data = MStarData;
  // The sets are allocated anew only when the number of scans changes, which invalidates
  // references into the old ones. Otherwise they are refilled in place.
  if (data.Count != count) {
    data.Sets = OneBasedArray<MStarDataSet>(1, count);
    data.Count = count;
  }
  bool missing = false;
  for (int i = 1; i <= count; ++i) {
    MStarDataSet& s = data.Sets[i];
    // The flag is evaluated after the loop, so several extended scans bring up a single box and
    // all sets are filled even when false is returned.
    if (CopyScan(i, s) && MStarSettings.CMSmoothing) missing = true;
    // Fit indices refer to the scan's own points and are shifted by the added inner ones: index 10
    // becomes 14 after an extension of 4.
    s.FirstFit = s.MeniscusExtension + ScanDataSet.ScanFirstFitIndex[i];
    s.LastFit = s.MeniscusExtension + ScanDataSet.ScanLastFitIndex[i];
  }
  if (missing) {
    platform::BoxRequest box;
    box.owner = window;
    box.text =
        "ERROR:  Data Range Must Include Meniscus and Bottom for c(M) smoothing of MSTAR\n"
        "(manually edit the data file and append a few 'data points' beyond the desired bottom "
        "radius)";
    box.caption = "MISSING DATA";
    box.icon = platform::BoxIcon::Error;
    platform::Current().ShowMessageBox(box);
    return false;
  }
  return true;
}

void FreeMStarData() {
  MStarData = MStarDataRecord{};
}

// The fit limits are brought inside the cell first, because the bases are then confined to them.
// With the meniscus at 6.0, a left limit of 5.9 and a basis start of 5.95 both become 6.01.
void ClampMStarLimits() {
  auto& d = ScanDataSet;
  const auto& m = ModelParameters;
  const float leftBefore = d.FitLeftLim, rightBefore = d.FitRightLim;
  if (d.FitLeftLim < m.Meniscus) d.FitLeftLim = m.Meniscus + 0.01f;
  if (d.FitRightLim > m.Bottom) d.FitRightLim = m.Bottom - 0.01f;
  for (RadialBasis* b : {&MStarSettings.MeniscusBasis, &MStarSettings.BottomBasis}) {
    if (b->R1 > b->R2) std::swap(b->R1, b->R2);
    if (b->R1 < m.Meniscus) b->R1 = m.Meniscus + 0.01f;
    if (b->R2 > m.Bottom) b->R2 = m.Bottom - 0.01f;
    if (b->R1 < d.FitLeftLim) b->R1 = d.FitLeftLim;
    if (b->R2 > d.FitRightLim) b->R2 = d.FitRightLim;
  }
  // The index searches run only for a limit that was really moved.
  if (d.FitLeftLim != leftBefore) SetFirstFitIndex();
  if (d.FitRightLim != rightBefore) SetLastFitIndex();
}

void UpdateSetIndices(int i) {
  MStarDataSet& s = MStarData.Sets[i];
  s.FirstFit = s.MeniscusExtension + ScanDataSet.ScanFirstFitIndex[i];
  s.LastFit = s.MeniscusExtension + ScanDataSet.ScanLastFitIndex[i];
  s.NearMeniscus = NearestIndex(s, ModelParameters.Meniscus);
  s.NearBottom = NearestIndex(s, ModelParameters.Bottom);
}

// A failed preparation returns before the limits are clamped or anything is computed.
bool RecomputeMStarSets(platform::WindowHandle window) {
  if (!PrepareMStarData(window)) return false;
  ClampMStarLimits();
  const auto& m = ModelParameters;
  const auto& st = MStarSettings;
  for (int i = 1; i <= MStarData.Count; ++i) {
    MStarDataSet& s = MStarData.Sets[i];
    // The clamping may have moved the fit limits after PrepareMStarData stored its indices, so
    // they are read again here, before the calculations.
    UpdateSetIndices(i);
    // 100 evenly spaced radii with both ends included: from 6.0 to 6.99 the step is 0.01, and j =
    // 100 gives 6.99. The bottom curve below uses the same spacing rule.
    for (int j = 1; j <= 100; ++j)
      s.MeniscusCurveX[j] =
          m.Meniscus + static_cast<float>(j - 1) * (st.MeniscusBasis.R2 - m.Meniscus) / 99.0f;
    ExtrapolateToMeniscus(i);
    ComputeMStar(i);
    ComputeLnC(i);
    FitLnCLine(i);
    ComputeMwApp(i);
    for (int j = 1; j <= 100; ++j)
      s.BottomCurveX[j] =
          st.BottomBasis.R1 + static_cast<float>(j - 1) * (m.Bottom - st.BottomBasis.R1) / 99.0f;
    ExtrapolateMStarToBottom(i);
  }
  return true;
}

// Returns a reference into the set, not a copy; it must not be kept across FreeMStarData or a
// reallocation of the sets.
const OneBasedArray<float>& ShownMwApp(const MStarDataSet& set) {
  return MStarSettings.MwAppGradientForm ? set.MwAppGrad : set.MwAppLog;
}
