/*
 * Turns the fluorescence settings in CorrectionOptions into solver calls, into a plain record, or
 * into corrected signals. The two Correct functions first ask whether there is anything to
 * correct, then set up a local CLammIdeal as the detector and pass it one row per scan with that
 * scan's time and speed. Rows are handed over by pointer and rewritten where they lie, so they
 * must hold the finished simulation, and a second pass would work on values already corrected.
 */
#include "models/DetectionCorrections.h"

#include "data/CommonRadialGrid.h"
#include "data/DataSetLinks.h"
#include "data/ScanDataSet.h"
#include "lamm/CLammIdeal.h"
#include "models/GlobalLammState.h"
#include "models/TempParameterFile.h"
#include "state/ModelParameters.h"

namespace {

// The drift switch counts only with at least one of its two parts on; with both off, drift alone
// causes no correction pass.
bool DriftOn(const FluorescenceCorrectionsRecord& f) {
  return f.DriftOn && (f.LinearDriftOn || f.PhotophysicsOn);
}

bool AnyCorrectionOn(const FluorescenceCorrectionsRecord& f) {
  return f.MagnificationGradientOn || DriftOn(f) || f.ShadowOn || f.ConvolutionOn;
}

}  // namespace

void ApplyFluorescenceCorrections(CLammIdeal& solver) {
  const FluorescenceCorrectionsRecord& f = CorrectionOptions.Fluorescence;
  if (f.MagnificationGradientOn) solver.SetRadialMagnification(1, f.MagnificationGradient);
  // One call carries both parts, so a part that is off is passed as flag 0 beside its stored
  // value.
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

namespace {

// Whether the signals simulated for the scans are to be corrected here.
bool SignalsToCorrect() {
  return AnyCorrectionOn(CorrectionOptions.Fluorescence) && !DlsDataMode &&
         !ScanDataSet.EquilibriumDataMode;
}

// A solver that only corrects: the cell and the corrections, no equation.
void SetUpDetector(CLammIdeal& detector) {
  const ScanDataSetRecord& d = ScanDataSet;
  const ModelParametersRecord& mp = ModelParameters;
  detector.SetParameters(0.0, 0.0, mp.Meniscus, mp.Bottom, 1.0, d.FitLeftLim, d.FitRightLim);
  ApplyFluorescenceCorrections(detector);
}

}  // namespace

void CorrectGridSignals(float** rows) {
  ScanDataSetRecord& d = ScanDataSet;
  if (rows == nullptr || !SignalsToCorrect()) return;
  CLammIdeal detector;
  SetUpDetector(detector);
  // The scan number j indexes header and row alike, so rows needs valid entries 1 to NFILES.
  for (int j = 1; j <= d.NFILES; ++j) {
    const ScanHeader& h = d.ScanHeaders[j];
    detector.CorrectDetectedRow(h.RecordedTime, h.Rpm, rows[j], CommonRadialGrid.CommonGrid,
                                CommonRadialGrid.CommonGridSize);
  }
}

void CorrectEngineSignals() {
  ScanDataSetRecord& d = ScanDataSet;
  if (!SignalsToCorrect()) return;
  CLammIdeal detector;
  SetUpDetector(detector);
  const bool basis = GlobalLammRun.BasisMode;
  OneBasedArray<ScanArrays>& species = SpeciesSignals.SpeciesBasis;
  const int gridSize = CommonRadialGrid.CommonGridSize;
  // t is a place in time order and j the scan there: with FirstSimulatedScan 3 and NFILES 5, the
  // scans at places 3, 4 and 5 are corrected and the two earlier ones keep their values.
  for (int t = GlobalLammRun.FirstSimulatedScan; t <= d.NFILES; ++t) {
    const int j = d.ScanTimeOrder[t];
    const ScanHeader& h = d.ScanHeaders[j];
    if (!basis) {
      detector.CorrectDetectedRow(h.RecordedTime, h.Rpm, d.ScanModel[j].data(),
                                  d.ScanRadius[j].data(), d.ScanPointCount[j]);
      continue;
    }
    // In basis mode ScanModel stays untouched. The checks skip a species that has no array for
    // scan j or one shorter than the common grid, which would otherwise be overrun.
    for (int i = species.lo(); i <= species.hi(); ++i)
      if (j <= species[i].hi() && species[i][j].size() >= gridSize)
        detector.CorrectDetectedRow(h.RecordedTime, h.Rpm, species[i][j].data(),
                                    CommonRadialGrid.CommonGrid, gridSize);
  }
}
