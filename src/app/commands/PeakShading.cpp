/*
 * Draws the model curve of each scan again over the data plot, coloured by how closely each radius
 * matches a range of s, and on request reports which points the range covers. DrawPeakShading
 * clamps the range to the distribution grid and derives one diffusion coefficient for it. For each
 * scan it then computes a spreading width, colours the points through ShadingFade and replays the
 * overlay. Data, model and options come from global state, so scans and a model must be in place
 * first.
 */
#include "app/commands/PeakShading.h"

#include <algorithm>
#include <cmath>

#include "app/commands/DistributionPeaks.h"
#include "app/support/WindowDrawing.h"
#include "app/support/ProgramOptions.h"
#include "state/ModelSelection.h"
#include "app/support/TXLAWindow.h"
#include "data/DataSetLinks.h"
#include "data/ScanDataSet.h"
#include "state/SolventConditions.h"
#include "display/DirectRedraws.h"
#include "display/MainPlots.h"
#include "state/DistributionResultRecords.h"
#include "state/DistributionSettingsRecords.h"
#include "models/TempParameterFile.h"
#include "state/ModelParameters.h"
#include "numerics/Hydrodynamics.h"
#include "numerics/OneBasedArrays.h"

namespace {

// Colour of a point with no share in the range. The fade blends from (150, 150, 150) at 0 to (255,
// 0, 0) at 1.
constexpr int kGreyLevel = 150;
// A point outside the range still counts as covered while its fade is above 5 percent.
constexpr float kFadeThreshold = 0.05f;

bool ShadedModel(ModelKind k) {
  using M = ModelKind;
  if (DlsDataMode || !IsContinuousModel(k) || IsVanHoldeWeischetFamily(k) ||
      k == M::LsGStarOneDiscrete)
    return false;
  // With the buffer mismatch correction on, any continuous model that passed the test above is
  // shaded and the list below is not consulted.
  if (CorrectionOptions.BufferMismatch.On) return true;
  switch (k) {
    case M::CSFlotation:
    case M::HybridCSLsGStar:
    case M::DlsIRh:
    case M::DlsIRhTimeCourse:
    case M::CSFf0:
    case M::CSFf0OneDiscrete:
    case M::CSConformationalChange:
    case M::CSFixFf0FloatingVbar:
    case M::CSGeneralScalingLaw:
    case M::CSWormlikeChain:
    case M::CSBimodalFf0:
    case M::CSBimodalFf0OneDiscrete:
    case M::CSWithOneDiscrete:
    case M::CSWithMsTable:
    case M::CSInvariantD:
    case M::NonidealCS:
    case M::HinderedCS:
    case M::CSLinearRods:
      return true;
    default:
      return UsesStandardCSKernel(k);
  }
}

}  // namespace

// The range is open at sLo, but a point exactly there has distance 0 and still gives 1 when the
// width is positive. For the range 4 to 6 and a width of 0.5, s = 3 gives exp(-1/0.5), about 0.14.
// A width of 0 makes a hard edge.
float ShadingFade(float s, float sLo, float sHi, float width) {
  if (s > sLo && s <= sHi) return 1.0f;
  const float edge = s <= sLo ? sLo : sHi;
  return width > 0 ? std::exp(-(edge - s) * (edge - s) / width) : 0.0f;
}

void DrawPeakShading(TXLAWindow& window, float sLo, float sHi, PeakShadingResult* out) {
  const auto& r = DistributionResult;
  const int n = DistributionSettings.DistGridSize;
  // The grid counts from 1, so it needs more than n elements before slot n may be read. The bounds
  // are sorted below because std::clamp requires the lower one first, whichever way the grid runs.
  if (static_cast<int>(r.DistSGrid.size()) > n && n >= 1) {
    const float lo = r.DistSGrid[1], hi = r.DistSGrid[static_cast<std::size_t>(n)];
    sLo = std::clamp(sLo, std::min(lo, hi), std::max(lo, hi));
    sHi = std::clamp(sHi, std::min(lo, hi), std::max(lo, hi));
  }
  // This return and the next one leave the caller's result untouched, so old contents are not
  // cleared.
  if (!ShadedModel(ModelSelection.Kind)) return;
  const auto& d = ScanDataSet;
  if (d.NFILES <= 0) return;
  const auto& fs = DistributionSettings.FlotationSettings;
  // Floating material is shaded from the bottom instead of the meniscus and gets colours but no
  // bounds or amounts.
  const bool floating = ModelSelection.Kind == ModelKind::CSFlotation &&
                        (fs.FlotationOnly || sHi <= fs.FlotationSmax);
  const float celsius = SolventConditions.BufferTemperature - 273.15f;
  // One coefficient serves the whole range. For floating material the setting is either a Stokes
  // radius to convert or the coefficient itself; otherwise it follows from the molar mass at sLo.
  float diffusion;
  if (floating)
    diffusion = fs.FlotationDeconvolutionR
                    ? DFromStokesRadius(fs.FlotationDeconvolutionSize, celsius)
                    : fs.FlotationDeconvolutionSize;
  else
    diffusion = DFromMass(PeakMolarMass(sLo), celsius);

  const int lastRank = d.ScanTimeOrder[d.NFILES];
  // Revolutions per minute to radians per second: 60000 rpm gives about 6283. The speed of the
  // last scan in time order is used for each scan.
  const float omega =
      static_cast<float>(d.ScanHeaders[lastRank].Rpm * 2.0 * 3.14159265358979 / 60.0);
  const float meniscus = ModelParameters.Meniscus;
  const float reference = floating ? ModelParameters.Bottom : meniscus;
  const bool errorPropagation = ProgramOptions.ErrorPropagationToSw;
  if (out != nullptr) {
    // Scans that are skipped further down keep these zeros.
    out->First.assign(static_cast<std::size_t>(d.NFILES) + 1, 0);
    out->Last.assign(static_cast<std::size_t>(d.NFILES) + 1, 0);
    out->Amount.assign(static_cast<std::size_t>(d.NFILES) + 1, 0.0f);
  }
  CWINPlot* plot = display::MainPlots.DataPlot.get();
  platform::WindowHost* host = window.Host();
  for (int b = 1; b <= d.NFILES; ++b) {
    const int k = d.ScanTimeOrder[b];
    const auto& h = d.ScanHeaders[k];
    const double t = h.Time;
    const double w2t = h.Omega2t;
    const double m2 = static_cast<double>(meniscus) * meniscus;
    // A boundary spreads as exp(-(dr)^2 / 4Dt), and a shift ds in s moves it by about m omega^2 t
    // ds. Together this gives a width of 4D / (omega^4 t m^2) in s. The factors 4e7 and 1e19 make
    // 4e26, which is the 4 times the 1e26 that turns seconds squared into Svedberg squared.
    double width = 4e7 * diffusion * 1e19 / (std::pow(omega, 4.0) * t * m2);
    // With changing rotor speed omega^2 t is replaced by the recorded integral: 4Dt / (w2t^2 m^2),
    // which equals the form above at constant speed.
    if (d.UsingSpeedSteps) width = 4e7 * diffusion * 1e19 * t / (w2t * w2t * m2);
    const double denominator = d.UsingSpeedSteps ? w2t : static_cast<double>(omega) * omega * t;
    // A scan before any sedimentation (no time, or no rotor speed) puts no
    // s at any radius: it stays grey and bounds nothing, where its s of 0/0
    // and infinite width would make every fade nan.
    const bool placed = denominator > 0 && std::isfinite(width);
    const int first = std::max(1, d.ScanFirstFitIndex[k]);
    const int last = std::min(d.ScanPointCount[k], d.ScanLastFitIndex[k]);
    if (last < first) continue;
    // Each point starts grey, so radii outside the fit range and scans that are not placed need no
    // further handling.
    OneBasedMatrix<int> colours(1, d.ScanPointCount[k], 1, 3);
    for (int j = 1; j <= d.ScanPointCount[k]; ++j)
      for (int c = 1; c <= 3; ++c) colours[j][c] = kGreyLevel;
    int* firstOut = out ? &out->First[static_cast<std::size_t>(k)] : nullptr;
    int* lastOut = out ? &out->Last[static_cast<std::size_t>(k)] : nullptr;
    for (int j = first; j <= last && placed; ++j) {
      const double radius = d.ScanRadius[k][j];
      const double sStar = std::log(radius / reference) / denominator;
      const float S = static_cast<float>(1e13 * sStar);
      // The same half-open range as in ShadingFade, tested in seconds and double precision before
      // S is rounded to float.
      const bool inside = sStar > sLo * 1e-13 && sStar <= sHi * 1e-13;
      const float f = inside ? 1.0f : ShadingFade(S, sLo, sHi, static_cast<float>(width));
      // At f = 0.5 red becomes 150 + floor(52.5) = 202, while green and blue become 150 +
      // floor(-75) = 75.
      const int red = kGreyLevel + static_cast<int>(std::floor((255 - kGreyLevel) * f));
      const int other = kGreyLevel + static_cast<int>(std::floor((0 - kGreyLevel) * f));
      colours[j][1] = red;
      colours[j][2] = other;
      colours[j][3] = other;
      if (out == nullptr || floating) continue;
      // Below the range the first index moves up with each point that is still faded out, so it
      // ends on the last such point. If the very first fit point is already shaded, the index
      // stays there. This relies on s growing with the radius.
      if (S < sLo) {
        if (f <= kFadeThreshold || (j == first && f > kFadeThreshold)) *firstOut = j;
      } else if (S > sHi) {
        // Shading that reaches the last fit point means the upper edge lies beyond the scan. Error
        // propagation then marks both ends as not bounded; otherwise the last fit point closes the
        // range.
        if (j == last && f > kFadeThreshold) {
          if (errorPropagation)
            *firstOut = *lastOut = -1;
          else
            *lastOut = j;
        } else if (j != last && f >= kFadeThreshold) {
          *lastOut = j;
        }
      }
      // The scan ends below the upper end of the range. The last fit point closes the range if it
      // is inside or still shaded; if not, the range has no part in this scan and both ends become
      // -1.
      if (j == last && !errorPropagation && S < sHi) {
        if (S > sLo)
          *lastOut = j;
        else if (f > kFadeThreshold)
          *lastOut = j;
        else
          *firstOut = *lastOut = -1;
      }
    }
    if (out != nullptr && !floating && errorPropagation) {
      const int a = *firstOut, e = *lastOut;
      float amount = 0.0f;
      // Bounds of 0 or -1 leave the amount at 0. The last index must stay below the point count
      // because the sum reads the radius at j + 1.
      if (a >= 1 && a < e && e < d.ScanPointCount[k]) {
        double sum = 0.0;
        for (int j = a; j <= e; ++j)
          sum += static_cast<double>(d.ScanResiduals[k][j]) * d.ScanRadius[k][j] *
                 (d.ScanRadius[k][j + 1] - d.ScanRadius[k][j]);
        amount = static_cast<float>(sum / (static_cast<double>(omega) * omega * m2));
      }
      out->Amount[static_cast<std::size_t>(k)] = amount;
    }
    // The bounds and amounts are already stored here, so a caller gets them even when there is no
    // plot to draw on.
    if (plot == nullptr || host == nullptr || d.ScanModel[k].size() < d.ScanPointCount[k]) continue;
    CVector x, y;
    x.AttachFrom(ScanDataSet.ScanRadius[k].data(), static_cast<unsigned>(d.ScanPointCount[k]), 1);
    y.AttachFrom(ScanDataSet.ScanModel[k].data(), static_cast<unsigned>(d.ScanPointCount[k]), 1);
    CCurve curve(&x, &y);
    const platform::Metafile overlay =
        plot->RenderOverlayColoredCurve(curve, first, last, colours.get(), 12, 1);
    display::ReplayInPlotSpace(host->ClientCanvas(), host->ClientSize(), overlay);
  }
  ShowDirectDrawing(window);
}
