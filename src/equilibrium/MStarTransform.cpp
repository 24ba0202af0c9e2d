// The per-set steps of the M* transformation: meniscus value, M*(r), ln c
// against r^2 with its smoothed copy and straight line, the apparent molar
// masses, and M* extrapolated to the bottom.

#include "equilibrium/MStarTransform.h"

#include <cmath>
#include <vector>

#include "data/ScanDataSet.h"
#include "state/SolventConditions.h"
#include "equilibrium/PolyFit.h"
#include "state/ModelParameters.h"
#include "numerics/CVector.h"
#include "numerics/ConstantShorthands.h"
#include "numerics/Resampling.h"
#include "ui/Boxes.h"

namespace {

constexpr float kToKDa = 0.001f;  // g/mol to kDa

// y at x on the straight line through (x1, y1) and (x2, y2); y1 when the
// two abscissae coincide.
float Line(float x1, float y1, float x2, float y2, float x) {
  // ExtrapolateToMeniscus passes the same point twice when its first positive point is the last
  // one; without this guard that would divide by zero.
  if (x2 == x1) return y1;
  return y1 + (y2 - y1) * (x - x1) / (x2 - x1);
}

// The smoothing callers copy nothing back, so they rely on the vector working on the array's own
// storage. Take a new view after the array is resized.
CVector View(OneBasedArray<float>& a, int n) {
  CVector v;
  v.AttachFrom(a.data(), static_cast<unsigned>(n), 1);
  return v;
}

// A set starts with FirstFit 0, which is no valid one-based index, so callers check here before
// they read Radius[FirstFit].
bool FitIndexValid(const MStarDataSet& s) {
  return s.FirstFit >= 1 && s.FirstFit <= s.SetPointCount;
}

}  // namespace

int BasisPoints(const MStarDataSet& s, const RadialBasis& b, const OneBasedArray<float>& values,
                std::vector<double>& x, std::vector<double>& y) {
  x.assign(1, 0.0);
  y.assign(1, 0.0);
  for (int k = 1; k <= s.SetPointCount; ++k) {
    // Stopping at the first radius beyond R2 relies on radii that ascend; both ends of the basis
    // are included.
    if (s.Radius[k] > b.R2) break;
    if (s.Radius[k] < b.R1) continue;
    x.push_back(s.Radius[k]);
    y.push_back(values[k]);
  }
  return static_cast<int>(x.size()) - 1;
}

// Finds the signal at the meniscus in one of three ways (model curve, fixed value, polynomial),
// then builds MStarInput from it. It must run before ComputeMStar and ComputeLnC, which read both
// results. If the basis is refused, it returns before MStarInput is rebuilt.
void ExtrapolateToMeniscus(int i) {
  MStarDataSet& s = MStarData.Sets[i];
  const auto& st = MStarSettings;
  const float b = SetBaseline(i);
  const float meniscus = ModelParameters.Meniscus;
  const float left = ScanDataSet.FitLeftLim;
  const int n = s.SetPointCount;
  if (st.CMSmoothing) {
    int k0 = 1;
    while (k0 <= n && !(s.CMSignal[k0] > 0.0f)) ++k0;
    // With no positive model value the line runs through zeros and the meniscus value comes out as
    // 0 or, with a positive baseline, is clipped to 0.
    if (k0 > n) k0 = 1;
    const int k1 = k0 < n ? k0 + 1 : k0;
    const float atMeniscus =
        Line(s.Radius[k0], s.CMSignal[k0], s.Radius[k1], s.CMSignal[k1], meniscus);
    s.MeniscusValue = std::max(atMeniscus - b, 0.0f);
  } else if (st.MeniscusValueFixed) {
    s.MeniscusValue = std::max(s.MeniscusValue, 0.0f);
    if (n >= 5)
      ResampleCurve(100, s.MeniscusCurveX.data(), s.MeniscusCurveY.data(), n, s.Radius.data(),
                    s.Signal.data());
    // MeniscusValue has the baseline removed while the curve shows the raw signal, so b is added
    // back before the line is drawn to the first fit point.
    if (FitIndexValid(s))
      for (int j = 1; j <= 100; ++j) {
        const float x = s.MeniscusCurveX[j];
        if (x >= meniscus && x <= left)
          s.MeniscusCurveY[j] =
              Line(meniscus, s.MeniscusValue + b, s.Radius[s.FirstFit], s.Signal[s.FirstFit], x);
      }
  } else {
    std::vector<double> x, y;
    const int count = BasisPoints(s, st.MeniscusBasis, s.Signal, x, y);
    // An order p needs p + 1 points: order 2 is refused with 2 points and accepted with 3.
    if (count <= st.MeniscusOrder) {
      ErrorBox(kExtrapolationOrderError);
      return;
    }
    // The meniscus value is read from curve point 1, so the grid in MeniscusCurveX must already be
    // filled and must start at the meniscus.
    if (polyfit(st.MeniscusOrder, x.data(), y.data(), count, s.MeniscusCurveX.data(),
                s.MeniscusCurveY.data(), 100))
      s.MeniscusValue = std::max(s.MeniscusCurveY[1] - b, 0.0f);
  }
  // The polynomial only supplies the meniscus value: between the meniscus
  // and the left fit limit M* sees a straight line to the first fit point.
  if (!FitIndexValid(s)) return;
  const float firstR = s.Radius[s.FirstFit], firstS = s.Signal[s.FirstFit];
  for (int k = 1; k <= n; ++k) {
    const float r = s.Radius[k];
    float v = 0.0f;
    if (r < meniscus)
      v = 0.0f;
    else if (r <= left)
      v = st.CMSmoothing ? s.CMSignal[k] : Line(meniscus, s.MeniscusValue + b, firstR, firstS, r);
    else if (r <= ModelParameters.Bottom)
      v = s.Signal[k];
    // Negative noise is clipped, so the input of M* and ln c is zero or more; points outside
    // meniscus and bottom stay 0.
    s.MStarInput[k] = std::max(v, 0.0f);
  }
}

namespace {

// M* of the signal s (MStarInput or CMSignal) into out, where inside(k).
template <class Inside>
void MStarOf(const MStarDataSet& set, float b, const OneBasedArray<float>& s,
             OneBasedArray<float>& out, Inside inside) {
  const int n = set.SetPointCount;
  const double meniscus = ModelParameters.Meniscus;
  const double k = set.KFactor, cm = set.MeniscusValue;
  // The integrand is the signal above its meniscus value times r; the meniscus value's own share
  // enters separately as the k c_m term of the denominator.
  const auto f = [&](int j) { return (s[j] - b - cm) * static_cast<double>(set.Radius[j]); };
  // The smallest k with r[k+1] beyond the meniscus, plus one: the data
  // always start at or below the meniscus after their extension.
  int k1 = 1;
  while (k1 < n && !(set.Radius[k1 + 1] > meniscus)) ++k1;
  // With radii 5.99, 6.00, 6.01 and the meniscus at 6.005 the loop stops at 2 and k1 becomes 3,
  // the first point beyond the meniscus. If no point lies beyond it, k1 is n + 1 and J stays zero.
  k1 += 1;
  std::vector<double> J(static_cast<std::size_t>(n) + 2, 0.0);
  if (k1 <= n) {
    // The strip from the meniscus to the first point beyond it is counted as a rectangle; the
    // intervals after it are added by the trapezoidal rule, so J[j] is the running integral up to
    // point j.
    J[static_cast<std::size_t>(k1)] = f(k1) * (set.Radius[k1] - meniscus);
    for (int j = k1; j < n; ++j)
      J[static_cast<std::size_t>(j + 1)] =
          J[static_cast<std::size_t>(j)] +
          (f(j) + f(j + 1)) / 2.0 * (set.Radius[j + 1] - set.Radius[j]);
  }
  for (int j = 1; j <= n; ++j) {
    out[j] = 0.0f;
    if (!inside(j)) continue;
    const double Jj = J[static_cast<std::size_t>(j)];
    if (Jj == 0.0 && cm == 0.0) continue;
    const double r = set.Radius[j];
    const double denominator = 2.0 * k * Jj + k * cm * (r * r - meniscus * meniscus);
    // A zero k, as ComputeMStar sets without a positive RT, ends here and leaves M* at 0.
    if (denominator == 0.0) continue;
    out[j] = static_cast<float>((s[j] - b - cm) / denominator) * kToKDa;
  }
}

}  // namespace

// Sets KFactor as well as M*, so it has to run before FitLnCLine and ComputeMwApp, which divide by
// it.
void ComputeMStar(int i) {
  MStarDataSet& s = MStarData.Sets[i];
  const float rpm = ScanDataSet.ScanHeaders[i].Rpm;
  // Revolutions per minute become radians per second: 3000 rpm gives about 314.16.
  const double omega = rpm * 2.0 * kPi * (1.0L / 60.0L);
  const auto& sc = SolventConditions;
  s.KFactor =
      sc.GasConstantRT > 0.0f
          ? static_cast<float>((1.0 - sc.VbarRho) * omega * omega / (2.0 * sc.GasConstantRT))
          : 0.0f;
  const float b = SetBaseline(i);
  const float left = ScanDataSet.FitLeftLim, right = ScanDataSet.FitRightLim;
  // Measured data give M* inside the fit limits, ends included; the c(M) curve below is evaluated
  // strictly between meniscus and bottom.
  MStarOf(s, b, s.MStarInput, s.MStar,
          [&](int k) { return s.Radius[k] >= left && s.Radius[k] <= right; });
  if (MStarSettings.CMSmoothing) {
    const float meniscus = ModelParameters.Meniscus, bottom = ModelParameters.Bottom;
    MStarOf(s, b, s.CMSignal, s.MStarCM,
            [&](int k) { return s.Radius[k] > meniscus && s.Radius[k] < bottom; });
  }
}

void ComputeLnC(int i) {
  MStarDataSet& s = MStarData.Sets[i];
  const int n = s.SetPointCount;
  const float b = SetBaseline(i);
  const float left = ScanDataSet.FitLeftLim, right = ScanDataSet.FitRightLim;
  for (int k = 1; k <= n; ++k) {
    const float r = s.Radius[k], v = s.MStarInput[k];
    s.RSquared[k] = r * r;
    // The test v > b keeps the logarithm's argument positive; points that fail it get 0 in both
    // LnC and Conc.
    const bool inside = r >= left && r <= right && v > b;
    s.LnC[k] = inside ? std::log(v - b) : 0.0f;
    s.Conc[k] = inside ? v - b : 0.0f;
    // The smoothed arrays start as plain copies, so they still hold usable curves when the window
    // is refused below.
    s.LnCSmoothed[k] = s.LnC[k];
    s.ConcSmoothed[k] = s.Conc[k];
    s.LnCCM[k] = s.CMSignal[k] > b ? std::log(s.CMSignal[k] - b) : 0.0f;
  }
  const auto& st = MStarSettings;
  if (n < 2 || !SmoothingWindowAcceptable(st.SmoothHalfWindow, st.SmoothOrder)) return;
  CVector lnc = View(s.LnCSmoothed, n), conc = View(s.ConcSmoothed, n);
  CVector r2 = View(s.RSquared, n), r = View(s.Radius, n);
  // ln c is smoothed against r^2 and c against r, the same abscissae by which ComputeMwApp
  // differentiates them.
  lnc.SmoothNonUniform(kSmoothingGrid, r2, st.SmoothHalfWindow, st.SmoothHalfWindow,
                       st.SmoothOrder);
  conc.SmoothNonUniform(kSmoothingGrid, r, st.SmoothHalfWindow, st.SmoothHalfWindow,
                        st.SmoothOrder);
}

void FitLnCLine(int i) {
  MStarDataSet& s = MStarData.Sets[i];
  // The line is fitted to the unsmoothed ln c from FirstFit up to the point before LastFit.
  const int first = std::max(s.FirstFit, 1), last = std::min(s.LastFit - 1, s.SetPointCount);
  if (last < first) return;
  double sx = 0.0, sy = 0.0;
  for (int k = first; k <= last; ++k) sx += s.RSquared[k], sy += s.LnC[k];
  const double count = last - first + 1;
  // Subtracting the means first keeps precision, because r^2 varies little compared with its own
  // size.
  const double mx = sx / count, my = sy / count;
  double sxy = 0.0, sxx = 0.0;
  for (int k = first; k <= last; ++k) {
    sxy += (s.RSquared[k] - mx) * (s.LnC[k] - my);
    sxx += (s.RSquared[k] - mx) * (s.RSquared[k] - mx);
  }
  const double slope = sxx > 0.0 ? sxy / sxx : 0.0;
  for (int k = 1; k <= s.SetPointCount; ++k)
    s.LnCLine[k] = static_cast<float>(slope * s.RSquared[k] + (my - slope * mx));
  // The slope is M times k: a slope of 0.5 per cm^2 with k = 1e-5 gives 50 kDa.
  s.MwLinear = s.KFactor != 0.0f ? static_cast<float>(slope * kToKDa / s.KFactor) : 0.0f;
}

// Differentiates the smoothed curves from ComputeLnC by differences between neighbouring points.
// With fewer than two points or a zero k it returns and leaves the Mw,app arrays as they are.
void ComputeMwApp(int i) {
  MStarDataSet& s = MStarData.Sets[i];
  const int n = s.SetPointCount;
  if (n < 2 || s.KFactor == 0.0f) return;
  const float f = kToKDa / s.KFactor;
  for (int k = 1; k < n; ++k) {
    const float dr2 = s.RSquared[k + 1] - s.RSquared[k];
    s.MwAppLog[k] = dr2 != 0.0f ? (s.LnCSmoothed[k + 1] - s.LnCSmoothed[k]) / dr2 * f : 0.0f;
    s.MwAppCM[k] = dr2 != 0.0f ? (s.LnCCM[k + 1] - s.LnCCM[k]) / dr2 * f : 0.0f;
    const float c0 = s.ConcSmoothed[k], c1 = s.ConcSmoothed[k + 1];
    const float dr = s.Radius[k + 1] - s.Radius[k];
    const float rMean = (s.Radius[k] + s.Radius[k + 1]) / 2.0f, cMean = (c0 + c1) / 2.0f;
    // With radii 6.0 and 6.1, c from 1.0 to 1.2 and f = 100, this gives 2 * 100 * 0.5 / (6.05 *
    // 1.1), about 15.0 kDa; the ln c form gives about 15.1 for the same points.
    s.MwAppGrad[k] =
        c0 + c1 == 0.0f || dr == 0.0f ? 0.0f : (c1 - c0) / dr * f * 0.5f / (rMean * cMean);
  }
  // The last point has no right-hand neighbour and repeats the value before it.
  s.MwAppLog[n] = s.MwAppLog[n - 1];
  s.MwAppGrad[n] = s.MwAppGrad[n - 1];
  s.MwAppCM[n] = s.MwAppCM[n - 1];
  const int w = MStarSettings.BoxHalfWindow;
  if (w < 1 || 2 * w + 1 > n) return;
  // The reference makes the moving average work on the set's own array; the form that is not shown
  // stays unsmoothed.
  OneBasedArray<float>& shown = MStarSettings.MwAppGradientForm ? s.MwAppGrad : s.MwAppLog;
  CVector v = View(shown, n);
  v.Smooth(w, w, 1);
}

void ExtrapolateMStarToBottom(int i) {
  MStarDataSet& s = MStarData.Sets[i];
  const float bottom = ModelParameters.Bottom;
  if (MStarSettings.CMSmoothing) {
    const int j = s.NearBottom;  // 0-based: the 1-based points j - 2 and j - 1 lie before it
    // NearBottom 200 is one-based point 201, so points 198 and 199 carry the line. MStarCM is 0
    // from the bottom on, and such a point would spoil it. With too few points MwAvg keeps its
    // value.
    if (j - 2 < 1) return;
    s.MwAvg = Line(s.Radius[j - 2], s.MStarCM[j - 2], s.Radius[j - 1], s.MStarCM[j - 1], bottom);
    return;
  }
  std::vector<double> x, y;
  // MStar is 0 outside the fit limits, so the bottom basis must lie inside them or zeros would
  // enter the fit.
  const int count = BasisPoints(s, MStarSettings.BottomBasis, s.MStar, x, y);
  if (count <= MStarSettings.BottomOrder) {
    ErrorBox(kExtrapolationOrderError);
    return;
  }
  // The result is read from curve point 100, so the grid in BottomCurveX must end at the bottom.
  if (polyfit(MStarSettings.BottomOrder, x.data(), y.data(), count, s.BottomCurveX.data(),
              s.BottomCurveY.data(), 100))
    s.MwAvg = s.BottomCurveY[100];
}
