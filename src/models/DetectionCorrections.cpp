#include "models/DetectionCorrections.h"

#include "lamm/CLammIdeal.h"
#include "models/TempParameterFile.h"

namespace {

bool DriftOn(const FluorescenceCorrectionsRecord& f) {
  return f.DriftOn && (f.LinearDriftOn || f.PhotophysicsOn);
}

}  // namespace

void ApplyFluorescenceCorrections(CLammIdeal& solver) {
  const FluorescenceCorrectionsRecord& f = CorrectionOptions.Fluorescence;
  if (f.MagnificationGradientOn) solver.SetRadialMagnification(1, f.MagnificationGradient);
  if (DriftOn(f))
    solver.SetSignalDrift(1, f.LinearDriftOn ? 1 : 0, f.LinearDrift, f.PhotophysicsOn ? 1 : 0,
                          f.ExponentialDriftRate, f.LimitingSignal);
  if (f.ShadowOn) solver.SetExcitationShadow(1, f.ShadowRadius);
  if (f.ConvolutionOn) solver.SetConeConvolution(1, f.ConvolutionWidth, f.ConsiderDistFactor);
}

FluorescenceDetectionRecord CurrentFluorescenceDetection() {
  const FluorescenceCorrectionsRecord& f = CorrectionOptions.Fluorescence;
  FluorescenceDetectionRecord r;
  if (DriftOn(f) && f.LinearDriftOn) r.DriftPerHour = f.LinearDrift;
  if (f.MagnificationGradientOn) r.Magnification = f.MagnificationGradient;
  if (f.ShadowOn) r.ShadowWidth = f.ShadowRadius;
  if (f.ConvolutionOn) {
    r.ConeRange = f.ConvolutionWidth;
    r.ConeWidthInStd = f.ConsiderDistFactor;
  }
  return r;
}
