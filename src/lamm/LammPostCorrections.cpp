// Corrections that turn computed concentration profiles into what the
// detector records: the settings of the optics and of fluorescence
// detection, the time-dependent signal factors (linear drift, exponential
// photophysical change or a fluorophore's own time course) and the three
// drivers that Solve runs after a run. The radial corrections themselves
// (magnification gradient excepted) live beside the radial resolution.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "lamm/CLammIdeal.h"
#include "lamm/FluorescenceDetectionRecord.h"
#include "numerics/ConstantShorthands.h"
#include "numerics/Resampling.h"
#include "ui/Boxes.h"

namespace {

// One output row of scan i: where the solver writes it and at which radii.
struct OutputRow {
  // Both pointers are indexed from 1 to Count, in keeping with the one-based tables they are taken
  // from.
  float* Values = nullptr;
  const float* Radii = nullptr;
  std::int32_t Count = 0;
  bool Buffered = false;  // the row lives in AddBuffer and is added to Output afterwards
};

// Resolves scan i to its storage and radii. Per-scan radii or adding to earlier output both send
// the row to AddBuffer; otherwise it points straight into Output, so corrections change the result
// in place.
OutputRow RowOfScan(const CLammIdeal& l, int i) {
  OutputRow row;
  row.Buffered = l.PerScanRadii || l.AddToOutput;
  if (row.Buffered) {
    // A scan beyond AddBufferRows keeps a null Values and ends up with Count 0; it does not fall
    // back to Output.
    if (l.AddBuffer && i <= l.AddBufferRows) row.Values = l.AddBuffer[i];
  } else if (l.Output) {
    row.Values = l.Output[i];
  }
  if (l.PerScanRadii) {
    if (l.ScanRadiusTable && l.ScanPointCounts) {
      row.Radii = l.ScanRadiusTable[i];
      row.Count = l.ScanPointCounts[i];
    }
  } else {
    row.Radii = l.OutputRadius;
    row.Count = l.OutputPointCount;
  }
  // Zero is the mark of an unusable row: loops from 1 to Count do nothing, and the drivers that
  // fill rows skip it.
  if (!row.Values || !row.Radii) row.Count = 0;
  return row;
}

// An unbuffered row already lies in Output, and adding it would count it twice. Buffered rows must
// be corrected before this call, because the corrections scale the values and would otherwise
// scale earlier contributions too.
void AddRowToOutput(const CLammIdeal& l, int i, const OutputRow& row) {
  if (!row.Buffered || !l.Output || row.Count <= 0) return;
  float* target = l.Output[i];
  for (int j = 1; j <= row.Count; ++j) target[j] += row.Values[j];
}

// A decay limit below zero would turn the signal negative at late times: with limit -0.5 the
// factor tends to -0.5 and is held at 0 here.
double ClampedBrightness(double value) {
  return std::max(value, 0.0);
}

}  // namespace

// --- Settings ---

void CLammIdeal::SetScanTimeOffset(float startRadius) {
  // Reset first, so that settings without a finite scan speed leave no delay from an earlier call.
  ScanTimeOffset = 0.0;
  if (!(AbsorbanceOptics && ScanVelocity > 0 && TimeResolutionOn)) return;
  // The scanning optics reach the meniscus this long after the first radius.
  const double offset = (Meniscus - startRadius) / (ScanVelocity / 60.0);
  // With the meniscus at 6.0, a first radius of 5.8 and a scan velocity of 6 per minute, the
  // offset is 0.2 / 0.1 = 2 s. A scan starting at or beyond the meniscus keeps 0.
  if (offset > 0) ScanTimeOffset = offset;
}

// The factor is stored as its excess over 1 per cm from the meniscus: 1.02 becomes 0.02, so
// CorrectRow multiplies by 1 at the meniscus and by 1.02 one cm further out.
void CLammIdeal::SetRadialMagnification(std::uint8_t on, float factor) {
  RadialMagnificationOn = on;
  RadialMagnificationSlope = on ? factor - 1.0 : 0.0;
}

// The checks come before the first assignment, so a rejected call leaves the previous fluorophore,
// channel and drift settings as they were. Channels count from 1 to nWavelengths.
void CLammIdeal::SetFluorophore(const CFluorophore* fluorophoreTemplate, std::int32_t channel,
                                std::uint8_t linearDriftOn, float driftPerHour) {
  if (!fluorophoreTemplate) {
    ErrorBox("Error pFlotmpl ==0 in CLammIdeal");
    return;
  }
  if (channel < 1) {
    ErrorBox("Error loading wl < 1 in CLammIdeal");
    return;
  }
  if (channel > fluorophoreTemplate->nWavelengths) {
    ErrorBox("Error loading wl > max in CLammIdeal");
    return;
  }
  // Any earlier fluorophore is destroyed before the copy, so the template must not be this
  // object's own Fluorophore.
  Fluorophore.emplace();
  fluorophoreTemplate->CopyTo(&*Fluorophore);
  FluorophoreChannel = channel;
  LinearDriftOn = linearDriftOn;
  LinearDriftRate = driftPerHour / 3600.0;
  // Set even without linear drift, since ComputeSignalFactors and SignalFactorAt consult the
  // fluorophore only while this flag is on.
  SignalDriftOn = 1;
}

// Switching off clears just the master flag; the stored rates remain but are not read. While a
// Fluorophore is loaded, its time course takes the place of the exponential change set here.
void CLammIdeal::SetSignalDrift(std::uint8_t on, std::uint8_t linearDriftOn, float linearPerHour,
                                std::uint8_t photoChangeOn, float photoPerHour, float limit) {
  if (!on) {
    SignalDriftOn = 0;
    return;
  }
  SignalDriftOn = 1;
  LinearDriftOn = linearDriftOn;
  LinearDriftRate = linearPerHour / 3600.0;
  PhotoChangeOn = photoChangeOn;
  PhotoChangeRate = photoPerHour / 3600.0;
  // A limit of 1 makes the exponential term vanish, which gives a constant factor of 1.
  PhotoChangeLimit = photoChangeOn ? limit : 1.0;
}

void CLammIdeal::SetConeConvolution(std::uint8_t on, float range, float widthInStd) {
  // Written as a negated comparison so that a NaN range also turns the convolution off.
  if (!on || !(range > 0.001f)) {
    ConeConvolutionOn = 0;
    ConeConvolutionRange = 0.0;
    return;
  }
  ConeConvolutionOn = 1;
  ConeConvolutionRange = range;
  ConeConvolutionWidth = widthInStd;
  ConeGridKind = 0;
  // Range and width are stored before the spacing test and the kernel build. Without valid output
  // radii both steps are left out and the settings are merely kept.
  if (OutputValid) {
    TestOutputSpacing();
    BuildConeKernel();
  }
}

void CLammIdeal::SetExcitationShadow(std::uint8_t on, float width) {
  ExcitationShadowOn = on;
  ExcitationShadowWidth = on ? width : 0.0;
}

void CLammIdeal::SetFluorescenceDetection(const FluorescenceDetectionRecord& record,
                                          std::int32_t templateIndex) {
  const bool known =
      record.Templates && templateIndex >= 1 && templateIndex <= record.TemplateCount;
  // Templates are counted from 1. An index outside the table gives null: SetFluorophore then
  // reports the error, and both photophysics settings below are switched off.
  const CFluorophore* fluorophore = known ? &record.Templates[templateIndex] : nullptr;
  const float drift = record.DriftPerHour;
  SetFluorophore(fluorophore, 1, std::fabs(drift) > 1e-8f, drift);
  if (std::fabs(record.Magnification - 1.0f) > 1e-5f)
    SetRadialMagnification(1, record.Magnification);
  // The shadow matters only when it reaches into the fitted range.
  const float shadow = record.ShadowWidth;
  // With the bottom at 7.2, a shadow of 0.1 and a cone range of 0.05, the affected zone starts at
  // 7.05; a right fit limit of 7.1 turns the shadow on, one of 7.0 does not.
  if (std::fabs(shadow) > 0.001f && Bottom - (shadow + record.ConeRange) < RightFitLimit)
    SetExcitationShadow(1, std::fabs(shadow));
  if (std::fabs(record.ConeRange) > 0.001f)
    SetConeConvolution(1, std::fabs(record.ConeRange), record.ConeWidthInStd);
  if (fluorophore && fluorophore->bBurning) {
    const CFluorophore& f = *fluorophore;
    // A reset time of -1 stands for a burn without reset.
    SetPhotophysics(f.BurnStartTime, f.BurnEndTime, f.bWithBurnReset ? f.BurnResetTime : -1.0,
                    f.BurnBeamWidth, f.BurnRate, f.BurnCenterRadius, f.BurnZone, f.BurnDepth,
                    f.BurnAsym, f.BurnCenterRadius2, f.BurnZone2, f.BurnRate2Fract);
  } else {
    PhotophysicsOn = 0;
  }
  if (fluorophore && fluorophore->bWithInitialBurn && fluorophore->nInitialBurn > 0)
    SetPhotophysicsProfile(fluorophore->nInitialBurn, fluorophore->pInitialBurnRad.data(),
                           fluorophore->pInitialBurnFact.data());
  else
    PhotophysicsProfileOn = 0;
}

void CLammIdeal::SetWienerSkewing(float magnitude, float signalPerConcentration) {
  WienerSkewingOn = 1;
  WienerSkewingMagnitude = magnitude;
  WienerSignalPerConcentration = signalPerConcentration;
  WienerConflict = 0;
}

void CLammIdeal::AllocWienerArrays(std::int32_t n) {
  // A negative count is treated as 0, giving empty arrays with bounds 1 to 0.
  WienerArrayCount = std::max(n, 0);
  WienerQuantity = OneBasedArray<double>(1, WienerArrayCount);
  WienerShiftedRadius = OneBasedArray<double>(1, WienerArrayCount);
  WienerResampled = OneBasedArray<double>(1, WienerArrayCount);
}

void CLammIdeal::FreeWienerArrays() {
  WienerQuantity = WienerShiftedRadius = WienerResampled = OneBasedArray<double>();
  WienerArrayCount = 0;
}

// --- Time-dependent signal factors ---

bool CLammIdeal::ComputeSignalFactors(double t, std::int32_t count, const float* radii, double rpm,
                                      double s) {
  if (count <= 0 || !radii) return false;
  // Filled with 1 before the drift test, so a false return past this point leaves neutral factors.
  // The result is kept by CorrectDetectedRow as SignalFactorsValid.
  SignalFactors = OneBasedArray<double>(1, count);
  SignalFactorCount = count;
  for (int j = 1; j <= count; ++j) SignalFactors[j] = 1.0;
  if (!SignalDriftOn) return false;
  const double drift = LinearDriftOn ? 1.0 + t * LinearDriftRate : 1.0;
  if (Fluorophore) {
    const double omega = rpm * kRpmToOmega;
    if (!FluorophoreFactors(FluorophoreChannel, t, count, radii, omega * omega * s * 1e-13)) {
      for (int j = 1; j <= count; ++j) SignalFactors[j] = 1.0;
      return false;
    }
  } else if (PhotoChangeOn) {
    const double L = PhotoChangeLimit;
    // The factor starts at 1 and approaches L. With L = 0.8, a rate of 0.0001 per second and t =
    // 10000 s it is 0.8 + 0.368 * 0.2 = 0.874.
    const double factor =
        ClampedBrightness(L + std::exp(-t * std::fabs(PhotoChangeRate)) * (1 - L));
    for (int j = 1; j <= count; ++j) SignalFactors[j] = factor;
  }
  for (int j = 1; j <= count; ++j) SignalFactors[j] *= drift;
  return true;
}

// The factor for one time without a radius: the fluorophore branch leaves out the radial weighting
// and the boundary motion that ComputeSignalFactors includes.
double CLammIdeal::SignalFactorAt(double t) const {
  if (!SignalDriftOn) return 1.0;
  const double drift = LinearDriftOn ? 1.0 + t * LinearDriftRate : 1.0;
  if (Fluorophore) return drift * FluorophoreFactorAt(FluorophoreChannel, t);
  if (PhotoChangeOn) {
    const double L = PhotoChangeLimit;
    return drift * ClampedBrightness(L + std::exp(-t * std::fabs(PhotoChangeRate)) * (1 - L));
  }
  return drift;
}

// The beam excites less where the sector is wider, so the switching runs
// slower by 5.8/r; while the boundary moves (m te > 0) the mean of
// exp(m t) over the illumination time weights the rate.
bool CLammIdeal::FluorophoreFactors(std::int32_t channel, double t, std::int32_t count,
                                    const float* radii, double m) {
  // SignalFactors must already hold count elements; ComputeSignalFactors allocates them before
  // calling.
  if (count < 1 || !radii || !Fluorophore || channel < 1 || channel > Fluorophore->nWavelengths ||
      SignalFactors.hi() < count)
    return false;
  for (int j = 1; j <= count; ++j)
    SignalFactors[j] = FluorophoreFactorMoving(channel, t, radii[j], m);
  return true;
}

double CLammIdeal::FluorophoreFactorMoving(std::int32_t channel, double t, double r,
                                           double m) const {
  if (!Fluorophore || channel < 1 || channel > Fluorophore->nWavelengths) return 1.0;
  const CFluorophore& f = *Fluorophore;
  const CFluorophore::Phase phase = f.PhaseAt(channel, t);
  const double te = phase.Tau;
  const double k = std::fabs(f.pRateConstantsOn[channel]);
  const double q = f.pInfTimeSteadyStateOn[channel];
  const double mt = m * te;
  // The mean of exp(m t) from 0 to te; mt = 0.2 gives about 1.107. The branch avoids 0/0 at mt =
  // 0, and flotation, with negative mt, also uses 1.
  const double F = mt > 0 ? (std::exp(mt) - 1) / mt : 1.0;
  // The rate constant is per hour and te in seconds, hence 3600. The radial weight is 1 at 5.8 and
  // 0.8 at 7.25; a radius of 0 or less drops it to avoid the division.
  const double e = r > 0 ? -k * F * (5.8 / r) * te / 3600 : -k * F * te / 3600;
  // At te = 0 the bracket is 1 and the result is the phase's own Level; with long illumination it
  // tends to Level times q.
  return ClampedBrightness(phase.Level * (q + std::exp(e) * (1 - q)));
}

double CLammIdeal::FluorophoreFactorAt(std::int32_t channel, double t) const {
  if (!Fluorophore || channel < 1 || channel > Fluorophore->nWavelengths) return 1.0;
  return Fluorophore->RelativeBrightness(channel, t);
}

// --- Drivers ---

namespace {

// Magnification gradient, signal factors, excitation shadow and cone
// convolution of one row, in this order.
void CorrectRow(CLammIdeal& l, const OutputRow& row) {
  for (int j = 1; j <= row.Count; ++j) {
    if (l.RadialMagnificationOn)
      row.Values[j] *=
          static_cast<float>((row.Radii[j] - l.Meniscus) * l.RadialMagnificationSlope + 1);
    // SignalFactors holds the factors of the row computed last, so they must have been computed
    // for these same radii just before.
    if (l.SignalDriftOn && l.SignalFactorsValid)
      row.Values[j] *= static_cast<float>(l.SignalFactors[j]);
  }
  if (l.ExcitationShadowOn)
    l.ApplyExcitationShadow(row.Values, row.Radii, row.Count, static_cast<float>(l.Bottom),
                            static_cast<float>(l.ExcitationShadowWidth));
  if (l.ConeConvolutionOn)
    l.ApplyConeConvolution(row.Values, row.Radii, row.Count,
                           static_cast<float>(l.ConeConvolutionRange),
                           static_cast<float>(l.ConeConvolutionWidth),
                           static_cast<float>(l.Meniscus), static_cast<float>(l.Bottom));
}

// The signal factors follow RecordedTime, whereas the closed-form boundary in
// PostCorrectNoDiffusion follows Time; ScanTimeOffset is added to both.
void ComputeFactorsAndCorrect(CLammIdeal& l, int i, const OutputRow& row) {
  const ScanHeader& h = l.ScanHeaders[i];
  l.CorrectDetectedRow(l.ScanTimeOffset + h.RecordedTime, h.Rpm, row.Values, row.Radii, row.Count);
}

// The solver's own buffer rows start empty, so that nothing of an earlier
// equation is added to the output when a row cannot be computed.
void ClearBufferedRow(const OutputRow& row) {
  // An unbuffered row is part of Output itself and is left alone.
  if (!row.Buffered) return;
  for (int j = 1; j <= row.Count; ++j) row.Values[j] = 0.0f;
}

}  // namespace

// Works in place, so a second call on the same values applies the corrections again. A null
// pointer reduces the row to zero points.
void CLammIdeal::CorrectDetectedRow(double t, double rpm, float* values, const float* radii,
                                    std::int32_t count) {
  OutputRow row;
  row.Values = values;
  row.Radii = radii;
  row.Count = values && radii ? count : 0;
  SignalFactorsValid = ComputeSignalFactors(t, row.Count, radii, rpm, SedimentationCoeff);
  CorrectRow(*this, row);
}

void CLammIdeal::PostCorrectScans() {
  if (!ScanHeaders) return;
  // Rows are corrected where they lie, and buffered ones stay in AddBuffer. Without an active
  // correction the pass is skipped.
  if (RadialMagnificationOn || ExcitationShadowOn || ConeConvolutionOn || SignalDriftOn)
    for (int i = 1; i <= ScanCount; ++i) ComputeFactorsAndCorrect(*this, i, RowOfScan(*this, i));
  if (!StoppedEarly || !ScanList) return;
  // Scans the time loop never reached hold no result.
  for (int k = std::max(NextScan, 1); k <= ScanCount; ++k) {
    // NextScan is a position in ScanList, not a scan number: with NextScan 4 and 6 scans, the rows
    // named by entries 4 to 6 are zeroed. This follows the corrections, so those rows end as exact
    // zeros.
    const OutputRow row = RowOfScan(*this, ScanList[k]);
    for (int j = 1; j <= row.Count; ++j) row.Values[j] = 0.0f;
  }
}

void CLammIdeal::PostCorrectNoDiffusion() {
  if (!ScanHeaders) return;
  for (int i = 1; i <= ScanCount; ++i) {
    const OutputRow row = RowOfScan(*this, i);
    if (row.Count <= 0) continue;
    // Clearing must precede the computation, because CLLammNoDiffvec returns without writing when
    // photophysics is on, and the row is added to Output below regardless.
    ClearBufferedRow(row);
    const ScanHeader& h = ScanHeaders[i];
    CLLammNoDiffvec(static_cast<float>(LoadingConcentration), ScanTimeOffset + h.Time, h.Rpm,
                    h.Omega2t, row.Radii, row.Values, row.Count);
    ComputeFactorsAndCorrect(*this, i, row);
    AddRowToOutput(*this, i, row);
  }
}

// The single profile in Concentration, given on the Radius grid, serves for each scan; rows differ
// through their radii and their time-dependent factors.
void CLammIdeal::PostCorrectStatic() {
  if (!ScanHeaders || !Concentration || !Radius) return;
  for (int i = 1; i <= ScanCount; ++i) {
    const OutputRow row = RowOfScan(*this, i);
    if (row.Count <= 0) continue;
    ClearBufferedRow(row);
    ResampleCurveFromDouble(row.Count, row.Radii, row.Values, GridSize, Radius, Concentration);
    ComputeFactorsAndCorrect(*this, i, row);
    AddRowToOutput(*this, i, row);
  }
}
