#include "models/KeptEnd.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

#include "data/DataGeneration.h"
#include "data/ScanDataSet.h"
#include "data/ScanReaderOptions.h"
#include "lamm/VolumeFractionFactors.h"
#include "models/FitDriverSettings.h"
#include "models/LammSolverSetup.h"
#include "models/ParameterPacking.h"
#include "models/TempParameterFile.h"
#include "state/DistributionSettingsRecords.h"
#include "state/FitControl.h"
#include "state/FitOutcome.h"
#include "state/FitScanWindow.h"
#include "state/ModelParameters.h"
#include "state/ModelSelection.h"
#include "state/ParameterVector.h"
#include "state/SpeciesEngineParameters.h"

namespace {

// The list of the inputs, each value as a double (flags as 0 or 1).
class InputList {
 public:
  template <class... V>
  void Add(V... values) {
    (values_.push_back(static_cast<double>(values)), ...);
  }
  template <class T, std::size_t N>
  void Add(const std::array<T, N>& values) {
    for (const T& v : values) Add(v);
  }
  std::vector<double> Take() { return std::move(values_); }

 private:
  std::vector<double> values_;
};

void AddModelSwitches(InputList& in) {
  const ModelParametersRecord& p = ModelParameters;
  // The slots' values are the held values or the floated ones; these are
  // what no slot holds.
  in.Add(p.RINoiseFitted, p.SystematicNoiseOn, p.LinearConcentrations,
         p.InitialConcentrationConstant, p.InitialConcentrationExperimental, p.TimeOffsetOn,
         p.FirstComponentNonideal, p.ElectrophoresisColumnLength, p.SyntheticBoundaryOverlay);
  in.Add(p.ComponentOn);
  in.Add(p.LocalGlobalSwitches);
  in.Add(p.SpeciesExtinction);
  for (const NonidealMultiSettingEntry& e : p.NonidealMultiSetting) in.Add(e.Flag, e.Value);
  in.Add(FitControl.TINoiseFitted, FitControl.MassInsteadOfD, InhomogeneousSolventOn,
         StickyHardSpheres);
  const SpeciesEngineParametersRecord& e = SpeciesEngineParameters;
  in.Add(e.AssociationNonidealityOn, e.CsClModel, e.TabulatedSD, e.Repulsive);
  const FitDriverSettingsRecord& f = FitDriverSettings;
  in.Add(f.VbarFloating, f.ApparentVbarOn, f.ApparentVbar);
}

// Every correction of the detection, its switches and its values, whether
// it floats or not: a value that does not float is held as much as a slot.
void AddCorrections(InputList& in) {
  const BufferMismatchSettingsRecord& b = CorrectionOptions.BufferMismatch;
  in.Add(b.On, b.ExcessInSample, b.ExcessInReference, b.Sign, b.EstimateSubtracted, b.BufferD,
         b.BufferMb, b.BufferS, b.BufferSignal, b.MeniscusMismatchOn, b.MeniscusDifference,
         b.ConcentrationRatio, b.DifferentReferenceBuffer, b.ReferenceD, b.ReferenceMb,
         b.ReferenceS, b.BufferDOrMbFitted, b.BufferSFitted, b.BufferSignalFitted,
         b.MeniscusDifferenceFitted, b.ConcentrationRatioFitted, b.ReferenceDOrMbFitted,
         b.ReferenceSFitted);
  const FluorescenceCorrectionsRecord& fl = CorrectionOptions.Fluorescence;
  in.Add(fl.MagnificationGradientOn, fl.MagnificationGradient, fl.MagnificationGradientFitted,
         fl.NonlinearDetectionOn, fl.NonlinearDetectionSecondFlag, fl.NonlinearExponent,
         fl.NonlinearBaseline, fl.NonlinearExponentFitted, fl.DriftOn, fl.PhotophysicsOn,
         fl.ExponentialDriftRate, fl.ExponentialDriftFitted, fl.LimitingSignalFitted,
         fl.LimitingSignal, fl.LinearDriftOn, fl.LinearDriftFitted, fl.LinearDrift,
         fl.ConvolutionOn, fl.ConvolutionWidth, fl.ConvolutionWidthFitted, fl.ConsiderDistFactor,
         fl.ShadowOn, fl.ShadowRadius, fl.ShadowFitted, fl.DepletionOn, fl.DepletionS,
         fl.DepletionD, fl.DepletionAmplitude, fl.DepletionLogKs, fl.DepletionSFitted,
         fl.DepletionDFitted, fl.DepletionAmplitudeFitted, fl.DepletionKsFitted);
  const WienerSkewingRecord& w = CorrectionOptions.WienerSkewing;
  in.Add(w.On, w.Magnitude, w.MagnitudeFitted);
  const CtotSettingsRecord& c = CorrectionOptions.Ctot;
  in.Add(c.CtotFromDataOnly, c.ExcludeDiscreteFromCtot, c.VolumeFractionNonideality,
         c.UseExternalCtot, c.FreezeCtot, c.MovienGrid, c.CtotRadialPoints);
}

// What of the loaded scans the solver and the objective read beside their
// radii and signals: the radii fitted, the scans fitted, the kind of
// signal, the least bottom a floated bottom may reach (where the solver
// judges back-diffusion), and each scan's times, speed and temperature and
// the speed course the rotor is run by. The data's generation is no
// substitute for the headers: it moves on with an edit only when someone
// asks for it (DataGenerationNow), and a solve does not.
void AddScanReading(InputList& in) {
  const ScanDataSetRecord& d = ScanDataSet;
  in.Add(d.FitLeftLim, d.FitRightLim, d.SignalPerConcentration, d.RadialResolution,
         d.UsingSpeedSteps, d.RampRotorSpeed, d.TimesFromW2t, d.CheckRotorAcceleration);
  in.Add(LeastFittedBottom());
  const FitScanWindowRecord& window = FitScanWindow;
  in.Add(window.On, window.First, window.Last);
  in.Add(ScanReaderOptions.AbsorbanceData, ScanReaderOptions.IntensityData,
         ScanReaderOptions.InterferenceData, ScanReaderOptions.FluorescenceData);
  for (int j = 1; j <= d.NFILES; ++j) {
    if (j > d.ScanFirstFitIndex.hi() || j > d.ScanLastFitIndex.hi() || j > d.ScanHeaders.hi())
      break;
    const ScanHeader& h = d.ScanHeaders[j];
    in.Add(d.ScanFirstFitIndex[j], d.ScanLastFitIndex[j], h.Time, h.RecordedTime, h.Omega2t, h.Rpm,
           h.Temperature, h.RampAcceleration, h.RampDuration);
    if (j <= d.ScanPointCount.hi()) in.Add(d.ScanPointCount[j]);
  }
  const CRotorSpeedProfile* course = d.DataSpeedProfile.get();
  if (d.UsingSpeedSteps && course != nullptr) {
    in.Add(course->SpeedStepCount(), course->ScheduleMode());
    for (int k = 1; k <= course->SpeedStepCount(); ++k)
      in.Add(course->StepStart()[k], course->StepRpm()[k], course->StepAcceleration()[k]);
  }
}

// A continuous model's grid and settings; the slots among them are in the
// held or floated values already.
// `gridCounts`: with the grid's point counts as the last run left them,
// which every run sets anew from the resolution or the grid file before it
// solves: a process whose first run this is holds other counts until then.
void AddDistributionSettings(InputList& in, bool gridCounts) {
  const DistributionSettingsRecord& s = DistributionSettings;
  const RegularizationTypeRecord& r = s.RegularizationType;
  in.Add(s.StartingFrictionalRatio, s.FrictionalRatioFitted, r.MaxEntRegularizationOn,
         r.SecondDerivativeRegularization, r.TP3Regularization, r.BothRegularizations,
         s.RegularizationPvalue, s.SuppressBaselineCorrelation, s.Ff0GridCount,
         s.Ff0RegularizationWeight);
  if (gridCounts) in.Add(s.DistGridSize, s.Grid2DSize);
  const WormChainSettingsRecord& worm = s.WormChainSettings;
  in.Add(worm.PersistenceLength, worm.CrossSection, worm.MonomerMass, worm.Hydration,
         worm.WormChainModelOn);
  in.Add(s.GeneralScalingLaw.ScalingKs, s.GeneralScalingLaw.ScalingExponent);
  const FlotationSettingsRecord& fl = s.FlotationSettings;
  in.Add(fl.FlotationSmax, fl.FlotationDeconvolutionR, fl.FlotationDeconvolutionSize,
         fl.FlotationMinS, fl.FlotationMaxS, fl.FlotationGridN, fl.FlotationOnly);
  in.Add(s.Resolution, s.Smin, s.Smax, s.Ff0Min, s.Ff0Max, s.GridFromFile, s.LogarithmicGrid,
         s.LogSpacedSmin, s.LogSpacedSminOn, s.DlsGridLinear, s.DlsGridLogRh, s.DlsGridLogD,
         s.DlsLinearDensity, s.HybridIncludesDiscrete, s.DiscreteSpeciesS, s.DiscreteSpeciesMass,
         s.DiscreteSpeciesD, s.DiscreteSpeciesSFitted, s.DiscreteSpeciesMassFitted,
         s.DiscreteSpeciesDFitted, s.ConformationMass, s.ConformationSmin, s.ConformationSmax,
         s.SecondFf0, s.SecondRangeSmin, s.SecondRangeSmax, s.SecondRangeSminFitted,
         s.ScalingNoDeconvolution, s.ScalingKsFitted, s.ScalingExponentFitted,
         s.PersistenceLengthFitted, s.VbarFitted, s.ConstantD, s.ConstantDFitted, s.InvariantD,
         s.InvariantDFitted, s.RodMassPerLength, s.HybridSThreshold);
}

}  // namespace

// Two solver settings alike but for the run state a solve leaves in them.
bool SameSolverSettings(const LammSolverSettingsRecord& a, const LammSolverSettingsRecord& b) {
  LammSolverSettingsRecord x = a;
  x.LammGridSize = b.LammGridSize;
  x.LammRunning = b.LammRunning;
  x.InitialDataIsFirstScan = b.InitialDataIsFirstScan;
  return x == b;
}

std::vector<float> SlotsNow() {
  return {ParameterVector.begin(), ParameterVector.end()};
}

// The kept end's model kind, data, user's solver settings and the inputs
// beside its floated values are those in force now.
bool KeptEndStandsBeside() {
  const EndDiscretizationRecord& end = EndDiscretization;
  return end.Kind == ModelSelection.Kind && end.DataGeneration == DataGenerationNow() &&
         SameSolverSettings(end.Base, UserLammSolverSettings()) &&
         EndInputsBesideTheFloatedValues() == end.Held;
}

namespace {

std::vector<double> InputsBesideTheFloatedValues(bool gridCounts) {
  InputList in;
  for (const float held : HeldModelValues()) in.Add(held);
  AddModelSwitches(in);
  AddCorrections(in);
  AddScanReading(in);
  if (IsContinuousModel(ModelSelection.Kind)) AddDistributionSettings(in, gridCounts);
  return in.Take();
}

}  // namespace

std::vector<double> ModelInputsBesideTheFloatedValues() {
  return InputsBesideTheFloatedValues(true);
}

std::vector<double> EndInputsBesideTheFloatedValues() {
  return InputsBesideTheFloatedValues(false);
}

double EndDiscretizationOfTheModelNow() {
  const EndDiscretizationRecord& end = EndDiscretization;
  return end.Factor > 1.0 && !end.Slots.empty() && KeptEndStandsBeside() && end.Slots == SlotsNow()
             ? end.Factor
             : 0.0;
}

void TakeSavedEndDiscretization(double factor) {
  if (!(factor > 1.0) || !(factor <= MaxModelRefinement)) return;
  EndDiscretizationRecord& end = EndDiscretization;
  end.Factor = factor;
  end.Base = UserLammSolverSettings();
  end.Kind = ModelSelection.Kind;
  end.DataGeneration = DataGenerationNow();
  end.Values.clear();
  end.Slots = SlotsNow();
  end.Held = EndInputsBesideTheFloatedValues();
  end.ChiSquareAcross = 0.0;
  end.Key = 0;
}

namespace {

// FNV-1a over the bytes of each value, each widened to a double.
class KeyHash {
 public:
  template <class... V>
  void Add(V... values) {
    (AddDouble(static_cast<double>(values)), ...);
  }
  std::uint64_t Take() const { return hash_ != 0 ? hash_ : 1; }

 private:
  void AddDouble(double value) {
    unsigned char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    for (const unsigned char b : bytes) {
      hash_ ^= b;
      hash_ *= 1099511628211ull;
    }
  }
  std::uint64_t hash_ = 14695981039346656037ull;
};

}  // namespace

std::uint64_t EndKeyOfTheModelNow() {
  KeyHash key;
  key.Add(static_cast<int>(ModelSelection.Kind));
  // Every setting a solve reads; not the grid in use nor the run state,
  // which a solve leaves as it ends.
  const LammSolverSettingsRecord& s = UserLammSolverSettings();
  key.Add(s.MinGridSize, s.MaxGridSize, s.PointsPerSigma, s.DefaultLammGridSize,
          s.OptimizeGridSpacing, s.AutoGridSize, s.BackDiffusionLevel, s.BackDiffusionShutOff,
          s.DynamicTruncation, s.TruncationThreshold, s.FixedTimeStep, s.MaxChangePerStep,
          s.TimeStepIncreaseLimit, s.AutomaticAlgorithm, s.FixedGrid, s.MovingFrame, s.AutoSGrid,
          s.AutoSGridValue, s.SwitchThreshold, s.SwitchThresholdOptimized, s.ScanTimeCorrectionOn,
          s.ScanVelocity, s.RadialResolutionOn, s.RadialResolutionRange, s.VariableSpeedDShutOff,
          s.SimulatePastLastScan, s.StepRefinement);
  for (int slot = 1; slot <= ParameterCount; ++slot)
    if (ParameterFitted[slot] != 0 && !SlotSolvedLinearly(slot))
      key.Add(slot, ParameterVector[slot]);
  for (const double input : EndInputsBesideTheFloatedValues()) key.Add(input);
  return key.Take();
}

bool KeepSavedEndByItsKey(double factor, std::uint64_t key) {
  if (!(factor > 1.0) || !(factor <= MaxModelRefinement) || key == 0) return false;
  EndDiscretizationRecord& end = EndDiscretization;
  end = EndDiscretizationRecord{};
  end.Factor = factor;
  end.Key = key;
  return true;
}
