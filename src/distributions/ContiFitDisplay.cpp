// The status display of a running distribution fit: the distribution of a
// new best rmsd, and the lines of rmsd, model parameters, discrete species
// or buffer, vbar and fluorescence corrections drawn into the main window.

#include <string>

#include "state/SolventConditions.h"
#include "data/LoadMessages.h"
#include "state/DisplayState.h"
#include "distributions/BestFitSignal.h"
#include "distributions/ContiFit.h"
#include "distributions/ContiGrid.h"
#include "distributions/DistributionArrays.h"
#include "distributions/DistributionDiagnostics.h"
#include "distributions/StoredDistribution.h"
#include "state/DistributionResultRecords.h"
#include "state/DistributionSettingsRecords.h"
#include "models/FitDriver.h"
#include "models/FitResultDisplay.h"
#include "models/TempParameterFile.h"
#include "models/ParameterPacking.h"
#include "state/FitControl.h"
#include "state/ModelParameters.h"
#include "state/SpeciesEngineParameters.h"

namespace {

using K = ModelKind;

// Widens the float settings and parameters to double before they are scaled or formatted.
double D(float v) {
  return static_cast<double>(v);
}

// The distribution of the latest evaluation becomes the one shown.
void ShowLatestDistribution(platform::WindowHandle window) {
  // Without normal equations there is no solution to copy, so the distribution shown before stays
  // as it is.
  if (!NormalEquations.Exists()) return;
  // The service hooks are optional and are tested before each call; this one runs before the
  // amplitudes are read below.
  if (StoredDistributionServices.CalculateppAFit)
    StoredDistributionServices.CalculateppAFit(window);
  auto& r = DistributionResult;
  const auto& neq = NormalEquations;
  const int n = DistributionSettings.DistGridSize;
  // DistValues is used from [1], so it needs n + 1 elements: with n = 100 a size of 100 is
  // refused, since writing element 100 needs 101. Nothing has been overwritten at this point.
  if (r.DistValues.size() <= static_cast<std::size_t>(n)) return;
  if (IsTwoDimensionalModel(ModelSelection.Kind)) {
    // The sum below must not run past the solution, whose size may be smaller than the grid's.
    const int total = std::min(DistributionSettings.Grid2DSize, neq.Size);
    // The two-dimensional solution lies flat with the first dimension running fastest, so all
    // amplitudes belonging to grid point i are n apart. Summing them projects the distribution
    // onto the first dimension: with n = 3 and total = 6, point 2 gets amplitudes 2 and 5.
    for (int i = 1; i <= n; ++i) {
      double sum = 0.0;
      for (int k = i; k <= total; k += n) sum += neq.DistSolution[k];
      r.DistValues[static_cast<std::size_t>(i)] = static_cast<float>(sum);
    }
  } else {
    // Only the first n amplitudes are taken; any that follow in the solution are not part of the
    // curve. If the solution is shorter than n, the points beyond it keep their former values.
    for (int i = 1; i <= n && i <= neq.Size; ++i)
      r.DistValues[static_cast<std::size_t>(i)] = static_cast<float>(neq.DistSolution[i]);
  }
  // Called once DistValues holds the new amplitudes and before the plot is rendered; moving it
  // ahead of the copy would have it run on the previous distribution.
  DistributionDensity();
  if (StoredDistributionServices.RenderDistributionPlot)
    StoredDistributionServices.RenderDistributionPlot();
}

// Suffix that marks a value as floating; a fixed value gets no mark.
std::string Floating(bool on) {
  return on ? "(fl)" : "";
}

// D and Mb share one fit flag, and so do the reference buffer's two values. MassInsteadOfD decides
// which of each pair carries the floating mark, so both are printed but at most one is marked.
std::string BufferLine() {
  const auto& b = CorrectionOptions.BufferMismatch;
  const bool mass = FitControl.MassInsteadOfD;
  // The sign is kept apart from the signal: a BufferSignal of 0.25 prints as 0.250 with a positive
  // Sign and as -0.250 with a zero or negative one.
  const double signal = b.Sign > 0 ? b.BufferSignal : -b.BufferSignal;
  std::string t = FormatText("buffer: %.3f", signal) + Floating(b.BufferSignalFitted);
  t += FormatText(",D=%.2f", b.BufferD) + Floating(b.BufferDOrMbFitted && !mass);
  t += FormatText(",s=%.4f", b.BufferS) + Floating(b.BufferSFitted);
  t += FormatText(", Mb=%.1f", b.BufferMb) + Floating(b.BufferDOrMbFitted && mass);
  if (b.MeniscusMismatchOn) {
    t += FormatText(", meniscus diff (s-r)=%.4f", b.MeniscusDifference) +
         Floating(b.MeniscusDifferenceFitted);
    t += FormatText(", conc. ratio (s/r)=%.3f", b.ConcentrationRatio) +
         Floating(b.ConcentrationRatioFitted);
  }
  if (b.DifferentReferenceBuffer) {
    t += FormatText(", refD=%.2f", b.ReferenceD) + Floating(b.ReferenceDOrMbFitted && !mass);
    t += FormatText(", refs=%.4f", b.ReferenceS) + Floating(b.ReferenceSFitted);
    t += FormatText(", refMb=%.2f", b.ReferenceMb) + Floating(b.ReferenceDOrMbFitted && mass);
  }
  return t;
}

// One status line serves both the discrete species and the buffer, so the order of the tests
// decides what is seen. A single discrete species described by D comes first, then the buffer
// mismatch, which hides the species text of every model tested after it.
std::string DiscreteOrBufferLine() {
  const auto& ds = DistributionSettings;
  const auto& se = SpeciesEngineParameters;
  const K kind = ModelSelection.Kind;
  const double s = D(ds.DiscreteSpeciesS), M = D(ds.DiscreteSpeciesMass);
  if (kind == K::CSWithOneDiscrete && !SlotReadAsMass(10))
    return FormatText("discrete component s = %.3f, D = %.3f", s, D(ds.DiscreteSpeciesD));
  if (CorrectionOptions.BufferMismatch.On) return BufferLine();
  if (kind == K::NonidealCS)
    return FormatText("discrete component s = %.3f, M = %.3f, log(ks) = %.3f, log(kD) = %.3f", s, M,
                      D(se.LogKs), D(se.LogKd));
  // LogKs and LogKd hold other quantities for this model and are labelled accordingly. This test
  // must precede the plain HinderedCS one, which would otherwise catch the case and drop the
  // second value.
  if (kind == K::HinderedCS && CorrectionOptions.Ctot.VolumeFractionNonideality)
    return FormatText(
        "discrete component s = %.3f, M = %.3f, volume correction fact = %.3f, Baxter "
        "temperature = %.3f",
        s, M, D(se.LogKs), D(se.LogKd));
  if (kind == K::HinderedCS)
    return FormatText("discrete component s = %.3f, M = %.3f, volume correction fact = %.3f", s, M,
                      D(se.LogKs));
  // The hybrid model qualifies only while it includes a discrete species. Models that match no
  // test yield an empty text.
  if (kind == K::CSBimodalFf0OneDiscrete || kind == K::CSWithOneDiscrete ||
      kind == K::CSWithMsTable || kind == K::LsGStarOneDiscrete ||
      (kind == K::HybridCSLsGStar && ds.HybridIncludesDiscrete))
    return FormatText("discrete component s = %.3f, M = %.3f", s, M);
  return "";
}

std::string FluorescenceLine() {
  const auto& f = CorrectionOptions.Fluorescence;
  std::string t;
  // Appends one of two texts, or nothing while the correction is off. Both texts are formatted
  // before the call, whatever the flags say.
  auto add = [&t](bool on, bool fitted, const std::string& floating, const std::string& fixed) {
    if (on) t += fitted ? floating : fixed;
  };
  add(f.ShadowOn, f.ShadowFitted, FormatText(" - excit. cone = %.4f (floating)", D(f.ShadowRadius)),
      FormatText(" - excit. cone = %.4f (fix)", D(f.ShadowRadius)));
  // The bleaching terms need both flags, while the linear drift below needs DriftOn with its own
  // flag.
  const bool bleach = f.DriftOn && f.PhotophysicsOn;
  add(bleach, f.ExponentialDriftFitted,
      FormatText(" - kbleach = %.4f 1/h (floating)", D(f.ExponentialDriftRate)),
      FormatText(" - kbleach = %.4f 1/h (fix)", D(f.ExponentialDriftRate)));
  // Stored as a fraction and shown in percent: 0.25 prints as 25.0000 %.
  add(bleach, f.LimitingSignalFitted,
      FormatText(" - Alim = %.4f %% (floating)", 100.0 * D(f.LimitingSignal)),
      FormatText(" - Alim = %.4f %% (fix)", 100.0 * D(f.LimitingSignal)));
  add(f.DriftOn && f.LinearDriftOn, f.LinearDriftFitted,
      FormatText(" - drift = %.3f %%/h (floating)", 100.0 * D(f.LinearDrift)),
      FormatText(" - drift = %.3f %%/h (fix)", 100.0 * D(f.LinearDrift)));
  add(f.ConvolutionOn, f.ConvolutionWidthFitted,
      FormatText(" - w convolution %.4f (floating)", D(f.ConvolutionWidth)),
      " - w convolution (fix)");
  add(f.MagnificationGradientOn, f.MagnificationGradientFitted,
      FormatText(" - radial mag factor = %.4f (floating)", D(f.MagnificationGradient)),
      FormatText(" - radial mag factor = %.4f (fix)", D(f.MagnificationGradient)));
  add(f.NonlinearDetectionOn, f.NonlinearExponentFitted,
      FormatText(" - nonlin coeff = %.4f (floating), nonlin baseline = %f", D(f.NonlinearExponent),
                 D(f.NonlinearBaseline)),
      FormatText(" - nonlin coeff = %.4f (fix), nonlin baseline = %f", D(f.NonlinearExponent),
                 D(f.NonlinearBaseline)));
  // Here the second argument is no fit flag; it selects between the two notes on how the data are
  // shown.
  add(f.NonlinearDetectionOn, f.NonlinearDetectionSecondFlag, " [showing transformed]",
      " [showing non-transformed]");
  // No simulation applies the signal depletion: the fits hold its values.
  if (f.DepletionOn)
    t += FormatText(" - JO-s = %.4f (fix)", D(f.DepletionS)) +
         FormatText(" - JO-D = %.4f (fix)", D(f.DepletionD) * 1e7) +
         FormatText(" - JO-amp = %.4f (fix)", D(f.DepletionAmplitude));
  return t;
}

// The partial specific volume, and beside it the apparent vbar of the
// inhomogeneous solvent while that is on; which of them floats.
std::string VbarLine() {
  const FitDriverSettingsRecord& g = FitDriverSettings;
  const double vbar = D(SolventConditions.VBAR), apparent = D(g.ApparentVbar);
  // VbarFloating counts only while the inhomogeneous solvent is on; otherwise the values are
  // reported as fixed. When it counts, the floating mark goes to the apparent vbar if that is in
  // use, and VBAR is then shown as fixed.
  if (g.VbarFloating && InhomogeneousSolventOn)
    return g.ApparentVbarOn
               ? FormatText("vbar = %.4f (fix), apparent vbar = %.4f (floating)", vbar, apparent)
               : FormatText("vbar = %.4f (floating)", vbar);
  return g.ApparentVbarOn
             ? FormatText("vbar = %.4f (fix), apparent vbar = %.4f (fix)", vbar, apparent)
             : FormatText("vbar = %.4f (fix)", vbar);
}

// The eight status lines below the optimiser's two.
void DrawFitStatusLines(platform::WindowHandle window) {
  const auto& f = FitControl;
  const auto& mp = ModelParameters;
  // For the zone models the lamella thickness takes the place of the bottom, so the number of
  // lines stays the same.
  const bool zone = ModelSelection.Kind == K::ZoneCS || ModelSelection.Kind == K::ZoneLsGStar;
  const std::string lines[] = {
      ContiOptimizerLine(),
      FormatText("rmsd=%e             ", D(f.CurrentRmsd)),
      ContinuousModelLine(ModelSelection.Kind, ContinuousLineUse::RunningFit),
      zone ? FormatText("Lamella thickness = %f             ", D(mp.LamellaWidth))
           : FormatText("Bottom = %f             ", D(mp.Bottom)),
      FormatText("Meniscus = %f           ", D(mp.Meniscus)),
      DiscreteOrBufferLine(),
      VbarLine(),
      FluorescenceLine(),
  };
  // Lines stand 20 apart from y = 70, the last of the eight at 210. An empty text still takes its
  // place, so the lines after it do not shift.
  int y = 70;
  for (const std::string& line : lines) {
    platform::Current().DrawWindowText(window, 10, y, line);
    y += 20;
  }
}

}  // namespace

// Expects CurrentRmsd and the model to hold the latest evaluation. The distribution is replaced
// only on an improvement, but the status lines show the current values on every call, better or
// not.
void DisplayBestContiParams(platform::WindowHandle window) {
  LogDistributionStep(window, "\nStarting DisplayBestContiParams");
  auto& f = FitControl;
  // A new best must beat both the start and the best so far, strictly: with start 0.010 and best
  // 0.006, a current 0.007 or another 0.006 leaves the shown distribution alone.
  if (f.CurrentRmsd < f.StartRmsd && f.CurrentRmsd < f.BestRmsd) {
    f.BestRmsd = f.CurrentRmsd;
    ShowLatestDistribution(window);
  }
  // A null window or disallowed drawing skips only the text; the best rmsd and the distribution
  // have already been updated.
  if (window && DrawingAllowed) DrawFitStatusLines(window);
  LogDistributionStep(window, " --> DONE");
}
