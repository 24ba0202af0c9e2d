/*
 * Finds the peaks of the computed distribution, labels them on its plot, and reports integrals
 * over one peak or over a range the user has marked. ShowPeakMwLabels stores a record for each
 * label in ScreenButtons, and ShowPeakInfo later reads it back by label number. Both reports draw
 * the chosen part of the curve, shade the matching region of the scans, and pass the shading
 * result on to the residual bitmap and to the error estimate. Grid points count from 1 throughout,
 * with PeakGridSize as the upper bound for C and S.
 */
#include "app/commands/DistributionPeaks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "app/clipboard/ClipboardTables.h"
#include "app/commands/DistributionCommands.h"
#include "app/commands/DistributionTools.h"
#include "app/support/InteractionState.h"
#include "app/commands/PeakShading.h"
#include "app/support/ScreenButtons.h"
#include "app/support/WindowDrawing.h"
#include "app/support/OptionBoxes.h"
#include "models/FitOutcomeChecks.h"
#include "app/support/ProgramOptions.h"
#include "app/support/WindowHelpers.h"
#include "app/support/TXLAWindow.h"
#include "data/DataSetLinks.h"
#include "data/ResidualBitmap.h"
#include "data/ScanDataSet.h"
#include "state/SolventConditions.h"
#include "display/DirectRedraws.h"
#include "display/DistributionPlot.h"
#include "display/WindowCoordinates.h"
#include "state/MainPlotLayout.h"
#include "state/PeakRegion.h"
#include "distributions/DistributionIntegration.h"
#include "distributions/MsTable.h"
#include "lamm/VolumeFractionFactors.h"
#include "state/SpeciesEngineParameters.h"
#include "models/TempParameterFile.h"
#include "state/DistributionResultRecords.h"
#include "state/DistributionSettingsRecords.h"
#include "numerics/Hydrodynamics.h"
#include "numerics/PhysicalConstants.h"
#include "ui/Boxes.h"

namespace {

// The values go to snprintf unchecked, so their types must match the format exactly. Text beyond
// 4095 characters is cut off.
std::string FormatPeakText(const char* format, auto... values) {
  char text[4096];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

// The distribution's abscissa as the plot shows it (s, or M for the
// distributions over M) and its values, both one-based.
const std::vector<float>& PeakAxis() {
  // Until the plot has a source for its abscissa, the s grid stands in.
  const auto* source = display::DistributionPlots.XSource;
  return source ? *source : DistributionResult.DistSGrid;
}

int PeakGridSize() {
  const auto& values = DistributionResult.DistValues;
  const int n = DistributionSettings.DistGridSize;
  // Takes the smaller of the grid size in the settings and the points really held, because the
  // settings can differ from the stored result. Element 0 is not a point, hence the minus one: a
  // setting of 100 with arrays of 81 elements gives 80, and empty arrays give 0.
  const int held =
      std::min(static_cast<int>(values.size()), static_cast<int>(PeakAxis().size())) - 1;
  return std::max(0, std::min(n, held));
}

// Neither C nor S checks its index; callers keep it within 1 to PeakGridSize().
float C(int i) {
  return DistributionResult.DistValues[static_cast<std::size_t>(i)];
}

float S(int i) {
  return PeakAxis()[static_cast<std::size_t>(i)];
}

float Celsius() {
  return SolventConditions.BufferTemperature - 273.15f;
}

bool IsOneOf(ModelKind k, std::initializer_list<ModelKind> kinds) {
  return std::find(kinds.begin(), kinds.end(), k) != kinds.end();
}

// Replays an overlay of the distribution plot into the window at once.
void ShowOverlay(TXLAWindow& window, const platform::Metafile& overlay) {
  platform::WindowHost* host = window.Host();
  if (host == nullptr) return;
  display::ReplayInPlotSpace(host->ClientCanvas(), host->ClientSize(), overlay);
  host->UpdateNow();
}

// The transport-method error of sw from the residuals inside the shaded
// region of consecutive scans; empty with fewer than four usable pairs.
std::string TransportError(const PeakShadingResult& shading, float fraction, float signal) {
  const auto& d = ScanDataSet;
  // The estimate divides by the signal and by differences of omega squared t, so it is given only
  // for more than 5 % of the total, a signal above 0.001 and runs without speed steps.
  if (!ProgramOptions.ErrorPropagationToSw || d.UsingSpeedSteps || fraction <= 0.05f ||
      signal <= 0.001f || shading.Amount.empty())
    return {};
  double sum = 0.0;
  int pairs = 0;
  for (int b = 2; b <= d.NFILES; ++b) {
    // Amount is indexed by scan number, and ScanTimeOrder turns the rank in time into that number.
    // Neighbours in time are compared, whatever the order of loading.
    const int ka = d.ScanTimeOrder[b - 1], kb = d.ScanTimeOrder[b];
    const float va = shading.Amount[static_cast<std::size_t>(ka)];
    const float vb = shading.Amount[static_cast<std::size_t>(kb)];
    if (va <= 0 || vb <= 0) continue;
    ++pairs;
    // Each term is the change of the residual amount per unit of signal and of omega squared t,
    // which is an s value in seconds; 1e13 later turns it into Svedberg. A change of 0.001 with a
    // signal of 0.5 over 2e10 gives 1e-13 s, or 1 S. The terms keep their sign, so random ups and
    // downs cancel in the mean.
    sum += (vb - va) / (signal * (d.ScanHeaders[kb].Omega2t - d.ScanHeaders[ka].Omega2t));
  }
  // Four usable pairs need at least five scans.
  if (pairs <= 3) return {};
  return FormatPeakText(
      "\nbased on residuals (shaded bitmap) via transport method, estimated error in sw "
      "is %.1e S",
      std::fabs(1e13 * sum / pairs));
}

// The shaded region of the scans tints the residual bitmap for one redraw.
void MarkResidualBitmap(TXLAWindow& window, const PeakShadingResult& shading) {
  if (shading.First.empty()) return;
  PeakRegion.FirstPoint = shading.First;
  PeakRegion.LastPoint = shading.Last;
  // The flag is up only while the bitmap is drawn here and is dropped before returning, so that
  // later paints do not tint the region.
  PeakRegion.On = true;
  if (MainDisplayOptions.ShowResidualsBitmap && window.Host() != nullptr) {
    DrawResidualBitmap(window.Host()->ClientCanvas());
    window.Host()->UpdateNow();
  }
  PeakRegion.On = false;
}

}  // namespace

// These models have no frictional ratio, so callers use this test to keep them from getting a
// molar mass.
bool IsLsGStarGroup(ModelKind k) {
  return IsOneOf(k,
                 {ModelKind::LsGStar, ModelKind::LsGStarOneDiscrete, ModelKind::HybridCSLsGStar});
}

// Includes the ls-g*(s) models and flotation, so membership alone does not mean that a molar mass
// can be given. PeakLabelText and ShowPeakInfo take those kinds out again.
bool IsMolarMassGroup(ModelKind k) {
  using M = ModelKind;
  return IsLsGStarGroup(k) ||
         IsOneOf(k, {M::ContinuousCS, M::NonidealCS, M::HinderedCS, M::CSWithMsTable,
                     M::CSWithOneDiscrete, M::CSConformationalChange, M::CSBimodalFf0,
                     M::CSBimodalFf0OneDiscrete, M::CSFlotation, M::CSFixFf0FloatingVbar,
                     M::CSGeneralScalingLaw, M::CSWormlikeChain, M::CSInvariantD, M::CSLinearRods,
                     M::ZoneCS});
}

// For these models ShowPeakInfo gives the molar mass without a best-fit frictional ratio, and so
// without Stokes radius and axial ratios.
bool IsFixedShapeGroup(ModelKind k) {
  using M = ModelKind;
  return IsOneOf(k, {M::CSGeneralScalingLaw, M::CSWormlikeChain, M::CSWithMsTable,
                     M::CSConformationalChange, M::CSInvariantD, M::CSLinearRods});
}

// Starts at grid point k, walks down both flanks to find the limits of the peak, and integrates
// between them. The fraction f sets how deep a dip near the top may be without ending the walk at
// once.
DistributionPeak FindDistributionPeaks(int k, float f) {
  DistributionPeak peak;
  const int n = PeakGridSize();
  // Too close to an end of the grid, or not above the point before it, k is not treated as a peak
  // with flanks. The range shrinks to the single abscissa S(k), and First and Last are not set;
  // ShowPeakInfo tests First for this.
  if (k <= 2 || k > n - 2 || C(k) <= C(k - 1)) {
    if (k >= 1 && k <= n) peak.SLo = peak.SHi = S(k);
    float ctot = 0;
    IntegrateDistribution(peak.SLo, peak.SHi, peak.Signal, peak.Sw, ctot);
    peak.Fraction = ctot > 0 ? peak.Signal / ctot : 0.0f;
    return peak;
  }
  const float p = C(k);
  int left = 0, right = 0;
  if (p != 0.0f) {
    // Walks down one flank: on while the next point is above f x peak or
    // still falling; a flank that rises again ends at its minimum.
    const auto walk = [&](int direction, int end) {
      // m counts the steps taken from the peak. With f = 0.9 and values 10, 8, 5, 2, 3 the walk
      // stops at m = 3, the minimum of 2, because 3 is neither above 9 nor below 2.
      int m = 0;
      while (true) {
        const int i = k + direction * m;
        const float v = C(i);
        // Ends the walk below 1 % of the peak, or at the end of the grid. The test on the end must
        // come before the next point is read, or the index would leave the grid.
        if (v / p < 0.01f || i == end) break;
        // Near the top the walk may step onto a rising point, since it is still above f times the
        // peak. With 10, 9.5, 9.2, 9.6 it reaches 9.6, finds it higher than 9.2 and goes back one
        // step to the minimum.
        if (m > 1 && v > C(i - direction)) {
          --m;
          break;
        }
        const float next = C(i + direction);
        if (!(next > f * p || next < v)) break;
        ++m;
      }
      return m;
    };
    left = walk(-1, 1);
    right = walk(1, n);
    // The higher of the two edges counts: a peak of 10 with edges at 2 and 0.05 gives 0.2. Values
    // near zero mean that both flanks come down almost to the baseline.
    peak.ValleyRatio = std::max(C(k - left), C(k + right)) / p;
  } else {
    peak.ValleyRatio = 0.0f;
  }
  peak.First = k - left;
  peak.Last = k + right;
  peak.SLo = S(peak.First);
  peak.SHi = S(peak.Last);
  float ctot = 0;
  IntegrateDistribution(peak.SLo, peak.SHi, peak.Signal, peak.Sw, ctot);
  peak.Fraction = ctot > 0 ? peak.Signal / ctot : 0.0f;
  return peak;
}

// Turns s into a molar mass with the relation that the current model assumes. In the models with a
// special range of s, both limits belong to the range; an s outside it leaves the switch and gets
// CalculateM, like the models not listed.
float PeakMolarMass(float s) {
  const auto& ds = DistributionSettings;
  switch (ModelSelection.Kind) {
    case ModelKind::CSBimodalFf0:
    case ModelKind::CSBimodalFf0OneDiscrete:
      if (s >= ds.SecondRangeSmin && s <= ds.SecondRangeSmax)
        return CalculateMff02(s, ds.SecondFf0);
      break;
    case ModelKind::CSGeneralScalingLaw:
      return ScalingLawMFromS(s);
    case ModelKind::CSWormlikeChain:
      return MFromSWormLikeChain(s);
    case ModelKind::CSConformationalChange:
      if (s >= ds.ConformationSmin && s <= ds.ConformationSmax) return ds.ConformationMass;
      break;
    case ModelKind::CSInvariantD:
      return MFromSAndD(s, ds.InvariantD * 1e-7f, Celsius());
    case ModelKind::CSLinearRods:
      return CalculateMofSforLinearRod(s, ds.RodMassPerLength);
    case ModelKind::CSWithMsTable:
      return static_cast<float>(MsTableMolarMass(s));
    default:
      break;
  }
  return CalculateM(s);
}

// Converts limits on the distribution's s axis into the s values at which the material really
// moves in the scans, where concentration slows it down. Models other than hindered and non-ideal
// c(s) get the limits back unchanged, as does a conversion factor that is not positive, which
// could not be divided by.
ShadingRange NonidealShadingRange(float sLo, float sHi) {
  ShadingRange range{sLo, sHi};
  const double perConcentration = ScanDataSet.SignalPerConcentration;
  const ModelKind k = ModelSelection.Kind;
  if (perConcentration <= 0 || (k != ModelKind::HinderedCS && k != ModelKind::NonidealCS))
    return range;
  const auto& e = SpeciesEngineParameters;
  // The signal below a limit (from 0.1 S) is what the species there
  // sediment through; it hinders them by the hard-sphere factor.
  const auto below = [](float limit, float& total) {
    float c = 0, sw = 0;
    IntegrateDistribution(0.1f, limit, c, sw, total);
    return c;
  };
  float ctot = 0;
  if (k == ModelKind::HinderedCS) {
    // Each limit gets its own factor, since only the material slower than that limit counts for
    // it. The upper limit is therefore scaled with more signal beneath it than the lower one.
    const auto factor = [&](float limit) {
      return SedFactorAtConc(below(limit, ctot) / perConcentration, e.LogKs, e.LogKd,
                             DistributionSettings.StartingFrictionalRatio, SolventConditions.VBAR);
    };
    range.Lo = static_cast<float>(sLo * factor(sLo));
    range.Hi = static_cast<float>(sHi * factor(sHi));
    return range;
  }
  // Non-ideal c(s): s falls linearly with the total concentration. A factor
  // of zero or below (ks times the loading beyond 1) has no meaning as a
  // range of s; the range is then shaded as found.
  below(sHi, ctot);
  // LogKs is a decimal logarithm, and dividing by the signal per concentration turns the signal
  // into a concentration. With LogKs = -2, ctot = 2 and 0.5 signal units per unit of
  // concentration, the factor is 1 - 0.01 x 4 = 0.96, so an s of 5 becomes 4.8.
  const double factor =
      1.0 - std::pow(10.0, static_cast<double>(e.LogKs)) * ctot / perConcentration;
  if (factor <= 0) return range;
  range.Lo = static_cast<float>(sLo * factor);
  range.Hi = static_cast<float>(sHi * factor);
  return range;
}

// Picks the unit and the decimals by size, so that large values keep about three digits or more:
// 150000 gives "Mf~150 kDa" and 66430 gives "Mf~66.4 kDa". The limits are exclusive: exactly 10000
// falls to the next line and gives "Mf~10.00 kDa".
std::string MolarMassLabel(float m) {
  if (m > 1e7f) return FormatPeakText("Mf~%.1f MDa", m / 1e6);
  if (m > 1e6f) return FormatPeakText("Mf~%.2f MDa", m / 1e6);
  if (m > 1e5f) return FormatPeakText("Mf~%.0f kDa", m / 1000.0);
  if (m > 1e4f) return FormatPeakText("Mf~%.1f kDa", m / 1000.0);
  if (m > 1000.0f) return FormatPeakText("Mf~%.2f kDa", m / 1000.0);
  if (m > 100.0f) return FormatPeakText("Mf~%.0f Da", static_cast<double>(m));
  return FormatPeakText("Mf~%.1f Da", static_cast<double>(m));
}

std::string PeakLabelText(float sw) {
  const ModelKind k = ModelSelection.Kind;
  const auto& fs = DistributionSettings.FlotationSettings;
  // Only the flotation model has ghost peaks above its flotation limit; the
  // ls-g*(s) models have no frictional ratio to turn s into a molar mass.
  if (k == ModelKind::CSFlotation && (fs.FlotationOnly || sw < 0)) {
    if (sw > fs.FlotationSmax) return "ignore ghost";
    return FormatPeakText("sw = %.3f S", static_cast<double>(sw));
  }
  if (IsMolarMassGroup(k) && !IsLsGStarGroup(k)) return MolarMassLabel(PeakMolarMass(sw));
  return FormatPeakText("sw = %.3f S", static_cast<double>(sw));
}

// Replaces the present labels by one button above each peak and keeps the integral of each peak
// for ShowPeakInfo.
void ShowPeakMwLabels(TXLAWindow& window) {
  ClearPeakLabels(&window);
  auto& p = display::DistributionPlots;
  // Molar masses are worked out from s under the conditions of the experiment, so a distribution
  // on another axis gets no labels.
  if (!p.DistributionPlot || !p.DistCurve || DistributionTransformed()) return;
  float xs[kMaxPeakLabels + 1] = {}, ys[kMaxPeakLabels + 1] = {};
  int indices[kMaxPeakLabels + 1] = {};
  auto& s = ScreenButtons;
  s.PeakLabelCount = p.DistCurve->FindPeaks(xs, ys, indices, kMaxPeakLabels, 2);
  platform::WindowHost* host = window.Host();
  for (int i = 1; i <= s.PeakLabelCount; ++i) {
    const int index = indices[i];
    const DistributionPeak peak = FindDistributionPeaks(index, 0.9f);
    // A peak of at most 0.01 % of the total gets no button, but its number is not given to the
    // next one. ShowPeakInfo therefore has to test the slot as well as the number.
    if (peak.Fraction <= 0.0001f) continue;
    s.PeakInfo[i] = {peak.Sw, peak.Signal, peak.Fraction, index};
    const std::string text = PeakLabelText(peak.Sw);
    // The label is centred on the weight average of the peak, which can lie beside its maximum,
    // while the height is that of the maximum.
    const int xp = p.DistributionPlot->MapX(peak.Sw);
    const int yp = p.DistributionPlot->MapY(C(index));
    // Eight units a character is narrower than the buttons' font: the
    // label widens as far as its text needs, still centred on the peak.
    const float half =
        std::max(4.0f * static_cast<float>(text.size()), 0.5f * ButtonCaptionWidth(text));
    auto label = std::make_unique<CScreenButton>();
    label->SetRect(static_cast<float>(yp - 25), xp - half, static_cast<float>(yp - 5), xp + half);
    label->SetCaptions(text, static_cast<int>(text.size()), text, static_cast<int>(text.size()));
    label->FaceColourOn = ScreenButtonOnColour();
    label->Render();
    if (host != nullptr) {
      // The background must be saved before the label is painted, or the label itself would be
      // part of it.
      label->SaveBackground(host->ClientCanvas());
      label->Paint(host->ClientCanvas(), host->ClientSize());
    }
    s.PeakLabels[i] = std::move(label);
  }
  ShowDirectDrawing(window);
  s.PeakLabelsShown = false;
}

void ShowPeakInfo(TXLAWindow& window, int label) {
  auto& s = ScreenButtons;
  // Besides numbers out of range, this turns away peaks that were too small for a button.
  if (label < 1 || label > s.PeakLabelCount || label > kMaxPeakLabels || !s.PeakLabels[label])
    return;
  PaintButtonNow(window, *s.PeakLabels[label]);
  BusyWait(0.1f);
  const PeakLabelRecord info = s.PeakInfo[label];
  const auto& sc = SolventConditions;
  const auto& ds = DistributionSettings;
  const ModelKind k = ModelSelection.Kind;
  const double sw = info.Sw;
  // The density is recovered from the stored product with vbar: 0.7373 / 0.73 gives 1.01 g/ml. A
  // vbar of zero would divide by zero, so the plain buffer density is taken then.
  const float sw20w =
      SToS20w(info.Sw, sc.RELVISCOSITY * PhysicalConstantsRecord::STANDARDVISCOSITY,
              sc.VBAR != 0 ? sc.VbarRho / sc.VBAR : sc.BufferDensity, sc.VBAR, sc.VBAR20);
  const double density = sc.VBAR > 0 ? sc.VbarRho / sc.VBAR : sc.BufferDensity;
  std::string text = FormatPeakText("sw = %.3f S, sw(20,w) = %.3f S\n(c = %.4f, %.3f%% of total)",
                                    sw, static_cast<double>(sw20w),
                                    static_cast<double>(info.Signal), 100.0 * info.Fraction);
  if (IsMolarMassGroup(k) && !IsLsGStarGroup(k) && k != ModelKind::CSFlotation) {
    const double mw = PeakMolarMass(info.Sw);
    // A frictional ratio of 1 is that of a compact sphere, which gives the smallest molar mass for
    // this s.
    const double sphere = CalculateMff02(info.Sw, 1.0f);
    if (IsFixedShapeGroup(k)) {
      text += FormatPeakText(
          "\nMw = %.0f Da \n(based on vbar = %.3f, vbar20 = %.3f, hydration = %.3f, "
          "buffer density = %.5f, rel. viscosity = %.4f)\nminimum Mw (for compact "
          "sphere) = %.0f Da",
          mw, static_cast<double>(sc.VBAR), static_cast<double>(sc.VBAR20),
          static_cast<double>(sc.Hydration), density, static_cast<double>(sc.RELVISCOSITY), sphere);
    } else {
      // The same test on the range as in PeakMolarMass, so that the ratio printed is the one the
      // molar mass was calculated with. The two have to be changed together.
      const bool second =
          (k == ModelKind::CSBimodalFf0 || k == ModelKind::CSBimodalFf0OneDiscrete) &&
          info.Sw >= ds.SecondRangeSmin && info.Sw <= ds.SecondRangeSmax;
      const float ff0 = second ? ds.SecondFf0 : ds.StartingFrictionalRatio;
      // The factor 1e9 turns metres into nanometres.
      const double radius = S20ToStokesRadius(sw20w, sc.VBAR20) * 1e9;
      text += FormatPeakText(
          "\nwith best-fit friction ratio = %.3f: Mw = %.0f Da \n(based on vbar = %.3f, vbar20 = "
          "%.3f, hydration = %.3f, buffer density = %.5f, rel. viscosity = %.4f)\nminimum Mw (for "
          "compact sphere) = %.0f Da\nStokes Radius (20C) = %.2f nm, a/b(oblate)=%.2f, "
          "a/b(prolate)=%.2f",
          static_cast<double>(ff0), mw, static_cast<double>(sc.VBAR),
          static_cast<double>(sc.VBAR20), static_cast<double>(sc.Hydration), density,
          static_cast<double>(sc.RELVISCOSITY), sphere, radius,
          static_cast<double>(
              CalculateOblateRatio(ff0, sc.VBAR, sc.Hydration, static_cast<float>(density))),
          static_cast<double>(
              CalculateProlateRatio(ff0, sc.VBAR, sc.Hydration, static_cast<float>(density))));
    }
  }
  // The record holds no limits, so they are found again from the grid index. The fraction must be
  // the same 0.9 as for the labels, or the range shown would not match the stored integral.
  const DistributionPeak peak = FindDistributionPeaks(info.GridIndex, 0.9f);
  CWINPlot* plot = display::DistributionPlots.DistributionPlot.get();
  if (peak.First > 0 && plot != nullptr) {
    // The arrays start with an unused element 0, as the plot counts points from 1. First = 40 and
    // Last = 55 give 16 points.
    std::vector<float> x(1), y(1);
    for (int i = peak.First; i <= peak.Last; ++i) {
      x.push_back(S(i));
      y.push_back(C(i));
    }
    ShowOverlay(window, plot->RenderOverlayArrays(x.data(), y.data(), peak.Last - peak.First + 1,
                                                  platform::Rgb(255, 0, 0), 12, 0));
  }
  PeakShadingResult shading;
  const ShadingRange shaded = NonidealShadingRange(peak.SLo, peak.SHi);
  // Fills in the shading result, so it has to run before the bitmap and the error estimate, which
  // both read it.
  DrawPeakShading(window, shaded.Lo, shaded.Hi, &shading);
  if (k != ModelKind::CSFlotation) {
    MarkResidualBitmap(window, shading);
    text += TransportError(shading, info.Fraction, info.Signal);
  }
  // Marks the time during which the message box is open; it is cleared again once the box has
  // closed.
  s.PeakInfoBusy = true;
  ShowOkBox(window, text, "PEAK INFO");
  // Tested once more, because the label may have been removed while the box was open.
  if (s.PeakLabels[label]) {
    s.PeakLabels[label]->Toggle();
    PaintButtonNow(window, *s.PeakLabels[label]);
  }
  s.PeakLabelsShown = true;
  s.PeakInfoBusy = false;
  BusyWait(1.0f);
  InvalidateMainWindow(window);
}

// Draws the part of the curve between xa and xb, given in either order. The ends are interpolated
// between grid points, and a limit beyond the grid is moved to its first or last point.
void DrawIntegrationRange(TXLAWindow& window, float xa, float xb, int style,
                          platform::Color colour) {
  CWINPlot* plot = display::DistributionPlots.DistributionPlot.get();
  const ModelKind k = ModelSelection.Kind;
  if (xa == xb || plot == nullptr || DlsDataMode || k == ModelKind::VanHoldeWeischet ||
      k == ModelKind::ExtrapolateLsGStar)
    return;
  const float lo = std::min(xa, xb), hi = std::max(xa, xb);
  const int n = PeakGridSize();
  if (n < 2) return;
  const auto interpolate = [](int j, float x) {
    // Two points with the same abscissa would divide by zero. Otherwise the line is straight:
    // between (2, 0.4) and (3, 0.8), x = 2.25 gives 0.5.
    if (S(j) == S(j + 1)) return C(j);
    return C(j) + (C(j + 1) - C(j)) * (x - S(j)) / (S(j + 1) - S(j));
  };
  const auto interval = [&](float x) {
    // The interval includes its lower point and excludes its upper one, so that an x on a grid
    // point belongs to one interval only. Zero is never a valid interval and means that x was not
    // found.
    for (int j = 1; j < n; ++j)
      if (S(j) <= x && x < S(j + 1)) return j;
    return 0;
  };
  std::vector<float> xs(1), ys(1);
  int start = 1, end = n;
  if (lo <= S(1)) {
    xs.push_back(S(1));
    ys.push_back(C(1));
  } else {
    start = interval(lo);
    if (start == 0) return;
    xs.push_back(lo);
    ys.push_back(interpolate(start, lo));
  }
  float endX, endY;
  if (hi >= S(n)) {
    endX = S(n);
    endY = C(n);
  } else {
    end = interval(hi);
    if (end == 0) return;
    endX = hi;
    endY = interpolate(end, hi);
  }
  if (end < start) return;
  // Adds the grid points strictly after the start of the range. With start = 4 and end = 7 these
  // are points 5, 6 and 7, and the interpolated end follows them.
  for (int i = start + 1; i <= end; ++i) {
    xs.push_back(S(i));
    ys.push_back(C(i));
  }
  xs.push_back(endX);
  ys.push_back(endY);
  ShowOverlay(window, plot->RenderOverlayArrays(xs.data(), ys.data(),
                                                static_cast<int>(xs.size()) - 1, colour, style, 0));
}

void IntegrateDistributionRange(TXLAWindow& window, float x0, float x1, float y0, float y1) {
  auto& b = ScreenButtons;
  // The button and the selection flags are reset before the first possible return, so that a
  // refused integration does not leave the selection armed.
  if (b.IntegrateButton && b.IntegrateButton->On) {
    b.IntegrateButton->Toggle();
    PaintButtonNow(window, *b.IntegrateButton);
  }
  RangeSelection.IntegrationPending = false;
  RangeSelection.RangeRectangleArmed = false;
  // The band may close after the model or the data changed under it.
  if (!DistributionOfResultInForce()) return;
  DrawIntegrationRange(window, x0, x1, 12, platform::Rgb(255, 0, 0));
  // IntegrateDistribution is not handed the y limits, so they are stored in the shared result
  // before it is called; the region averages are read from there afterwards.
  DistributionResult.RegionYMin = std::min(y0, y1);
  DistributionResult.RegionYMax = std::max(y0, y1);

  float c = 0, sw = 0, ctot = 0, sd = 0, sn = 0, sz = 0;
  IntegrateDistribution(x0, x1, c, sw, ctot, &sd, &sn, &sz);
  // Keeps the percentage and the fraction further down from dividing by zero when the distribution
  // is empty.
  if (ctot == 0) ctot = 1;
  const double percent = 100.0 * c / ctot;
  const ModelKind k = ModelSelection.Kind;
  const auto& r = DistributionResult;
  std::string text;
  const double a = x0, e = x1, dc = c, dsw = sw, dsd = sd;
  if (DlsDataMode) {
    // The DLS axes are decimal logarithms. For diffusion, a = -7 shows as 10^0 = 1 F; for the
    // radius, a = -8 shows as 10^1 = 10 nm.
    if (k == ModelKind::DlsID)
      text = FormatPeakText(
          "Integral from %f to %f F:\nTotal Signal = %f (%.3f%%of total)\nSignal "
          "Average D = %f F",
          std::pow(10.0, a + 7), std::pow(10.0, e + 7), dc, percent, dsw);
    else
      text = FormatPeakText(
          "Integral from %f to %f nm:\nTotal Signal = %f (%.3f%%of total)\nSignal "
          "Average R = %f nm",
          std::pow(10.0, a + 9), std::pow(10.0, e + 9), dc, percent, dsw);
  } else if (k == ModelKind::CSFf0 || k == ModelKind::CSFf0OneDiscrete) {
    text = FormatPeakText(
        "Integral from %f to %f (x) and %f to %f (y):\nLoading Concentration [Signal] = %f "
        "(%.3f%%of total)\nWeight (Signal) Average sw = %f\nWeight (Signal) Average ff0w = "
        "%f\nestimated M from (sw,ff0w): = %f\nD-average M = %f\nZ (Signal) Average M = %f\n "
        "(Signal) Average Rs = %f\n Std. deviation[as sqrt(second central moment)] ds = %.3f (best "
        "done without regularization)\n Std. deviation[as sqrt(second central moment)] dM = "
        "%.3f\n Std. deviation[as sqrt(second central moment)] dR = %.3f",
        a, e, static_cast<double>(y0), static_cast<double>(y1), dc, percent, dsw,
        static_cast<double>(r.RegionMeanFf0),
        static_cast<double>(CalculateMff02(sw, r.RegionMeanFf0)),
        static_cast<double>(r.RegionMFromSD), static_cast<double>(r.RegionMeanM),
        static_cast<double>(r.RegionMeanStokesRadius), dsd, static_cast<double>(r.RegionMSd),
        static_cast<double>(r.RegionStokesRadiusSd));
  } else if (IsMolarMassGroup(k) || k == ModelKind::ElectrophoresisCV ||
             k == ModelKind::VanHoldeWeischet || k == ModelKind::ExtrapolateLsGStar ||
             CorrectionOptions.BufferMismatch.On) {
    // Of the integral texts, this one adds sw at 20,w. An active buffer mismatch correction also
    // brings in models that would otherwise get the plain text below.
    text = FormatPeakText(
        "Integral from %f to %f:\nLoading Concentration [Signal] = %f (%.3f%%of "
        "total)\nWeight (Signal) Average = %f\n Std. deviation[as sqrt(second central "
        "moment)] = %.3f (best done without regularization)\nsw transformed to 20,w "
        "conditions = %f",
        a, e, dc, percent, dsw, dsd, static_cast<double>(SToS20wBuffer(sw)));
  } else if (k == ModelKind::FMScalingLaw) {
    // This model is reported with Mz/Mw, the z average over the weight average; it is printed as 0
    // when the weight average is not positive, to avoid a division by zero.
    text = FormatPeakText(
        "Integral from %f to %f:\nLoading Concentration [Signal] = %f (%.3f%%of "
        "total)\nWeight (Signal) Average = %f\nz-Average = %f\nMz/Mw = %f\n Std. "
        "deviation[as sqrt(second central moment)] = %.3f (best done without "
        "regularization)",
        a, e, dc, percent, dsw, static_cast<double>(sz), sw > 0 ? sz / dsw : 0.0, dsd);
  } else {
    text = FormatPeakText(
        "Integral from %f to %f:\nLoading Concentration [Signal] = %f (%.3f%%of "
        "total)\nWeight (Signal) Average = %f\n Std. deviation[as sqrt(second central "
        "moment)] = %.3f (best done without regularization)",
        a, e, dc, percent, dsw, dsd);
  }
  // One row with the integral and the average goes to the clipboard; element 0 of each array is
  // unused.
  float row[2] = {0, c};
  float swColumn[2] = {0, sw};
  const float* columns[] = {nullptr, swColumn};
  CopyColumnsToClipboard(window.Handle(), row, columns, 1, 1, 1);

  PeakShadingResult shading;
  // The logarithmic DLS axes and limits at or below zero have no region to shade in the scans. The
  // shading result then stays empty, so that neither the bitmap is marked nor an error estimate
  // added.
  if (!DlsDataMode && x0 > 0 && x1 > 0) {
    const ShadingRange shaded = NonidealShadingRange(x0, x1);
    DrawPeakShading(window, shaded.Lo, shaded.Hi, &shading);
  }
  MarkResidualBitmap(window, shading);
  text += TransportError(shading, c / ctot, c);
  ShowOkBox(window, text, "INTEGRATE DISTRIBUTION");
  CmFullscaleDistributionPlot(window);
}

// The unit follows m alone, and the sphere's mass is shown in the same unit so that the two can be
// compared: 66430 and 40000 give "|Mf=66.4 (>40.0) kDa". The -1 passed for flotation falls through
// to the last line.
std::string MolarMassReadoutText(float m, float sphere) {
  const double a = m, b = sphere;
  if (m > 1e7f) return FormatPeakText("|Mf=%.1f (>%.1f) MDa", a * 1e-6, b * 1e-6);
  if (m > 1e6f) return FormatPeakText("|Mf=%.2f (>%.2f) MDa", a * 1e-6, b * 1e-6);
  if (m > 1e5f) return FormatPeakText("|Mf=%.0f (>%.0f) kDa", a * 1e-3, b * 1e-3);
  if (m > 1e4f) return FormatPeakText("|Mf=%.1f (>%.1f) kDa", a * 1e-3, b * 1e-3);
  if (m > 1000.0f) return FormatPeakText("|Mf=%.2f (>%.2f) kDa", a * 1e-3, b * 1e-3);
  if (m > 100.0f) return FormatPeakText("|Mf=%.0f (>%.0f) Da", a, b);
  return FormatPeakText("|Mf=%.1f (>%.1f) Da", a, b);
}

// Converts the pointer's position into s on the plot's axis and writes the molar mass there, with
// that of a compact sphere as the lower bound.
void ShowMolarMassReadout(TXLAWindow& window, platform::Point point) {
  CWINPlot* plot = display::DistributionPlots.DistributionPlot.get();
  if (plot == nullptr) return;
  const float s = display::WindowXToValue(*plot, point.x);
  // Floating species have no molar mass from s.
  const float m = ModelSelection.Kind == ModelKind::CSFlotation ? -1.0f : PeakMolarMass(s);
  WriteWindowText(window, point.x, point.y, MolarMassReadoutText(m, CalculateMff02(s, 1.0f)));
}
