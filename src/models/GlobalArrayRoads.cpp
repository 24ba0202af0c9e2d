/*
 * Prepares and runs one simulation of the current model on the shared work arrays, leaving the
 * result in the scans' model curves or, in basis mode, in the species' basis signals.
 * RunGlobalArrayRoad readies arrays, parameters, initial profile and rotor acceleration, then
 * hands over to the reacting, association or discrete road by model kind. Roads and engines pass
 * data through program-wide records, so order matters: the initial distribution fixes the first
 * simulated scan, which StartEngineRun reads to set the output clock. GlobalArrayRoadAvailable
 * must hold beforehand, because the reacting engines are called without a check of their own.
 */
#include "models/GlobalArrayRoads.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "state/LoadOptions.h"
#include "state/ModelSelection.h"
#include "data/CommonRadialGrid.h"
#include "data/DataSetLinks.h"
#include "data/InitialDistribution.h"
#include "data/ScanDataSet.h"
#include "state/SolventConditions.h"
#include "lamm/ElementIntegrals.h"
#include "models/GlobalLammState.h"
#include "models/ParameterPacking.h"
#include "models/SimulateModel.h"
#include "models/SimulationArrays.h"
#include "models/SimulationErrors.h"
#include "models/SimulationRoads.h"
#include "models/TempParameterFile.h"
#include "state/ComputationAbort.h"
#include "state/FitControl.h"
#include "state/LammGridSolutions.h"
#include "state/LammSolverSettings.h"
#include "state/ModelParameters.h"
#include "state/SpeciesEngineParameters.h"
#include "numerics/Resampling.h"

GlobalArrayRoadStateRecord GlobalArrayRoadState;

namespace {

// The association and reacting engines need no steps longer than this.
constexpr double kLongestAssociationStep = 500.0;  // s

void ShowWarning(platform::WindowHandle window, const std::string& text) {
  platform::Current().ShowMessageBox(
      {window, text, "", platform::BoxIcon::Warning, platform::BoxButtons::Ok});
}

// Positions count from 1 in time order, while the scan arrays keep their own index. With
// ScanTimeOrder[1] = 3, HeaderAt(1) is the header of scan 3.
const ScanHeader& HeaderAt(int position) {
  return ScanDataSet.ScanHeaders[ScanDataSet.ScanTimeOrder[position]];
}

// NFILES is used here as a position, so this is the speed of the scan latest in time, which need
// not be the one with the highest index.
double LastScanRpm() {
  return HeaderAt(ScanDataSet.NFILES).Rpm;
}

// The time of the scan at a position in time order as the step callback
// reads it: the recorded time while the acceleration is simulated.
double OutputTimeOf(int position) {
  const ScanHeader& h = HeaderAt(position);
  return ScanDataSet.RampRotorSpeed && !DlsDataMode ? h.RecordedTime : h.Time;
}

bool IsConcentrationDependentKind(ModelKind kind) {
  return IsAssociationKind(kind) || kind == ModelKind::NonidealSingleSpecies ||
         kind == ModelKind::HinderedSingleSpecies;
}

// These kinds have a third species and stay on the fixed grid whatever the algorithm settings say;
// both the availability test and the run rely on this.
bool IsOligomerTableKind(ModelKind kind) {
  return kind == ModelKind::SelfAssociation148 || kind == ModelKind::SelfAssociation124;
}

// D (cm^2/s) of a species of s (S) and molar mass M by the Svedberg
// equation; M <= 0 counts as 1e-10 Da.
double SvedbergD(double s, double M) {
  const SolventConditionsRecord& sc = SolventConditions;
  const double mass = M > 0.0 ? M : 1e-10;
  // The factor 1e-13 turns Svedberg units into seconds. The absolute value keeps D from going
  // negative for a floating species, where s and the buoyancy term may differ in sign. For s =
  // 4.3, M = 66000, VbarRho = 0.73 and RT = 2.44e10 erg/mol, D is about 5.9e-7.
  return std::fabs(s * 1e-13 * sc.GasConstantRT / ((1.0 - sc.VbarRho) * mass));
}

// The association road chooses by the monomer's s itself, not its size: a
// floating monomer always takes the fixed grid.
bool AssociationChoiceIsMovingHat() {
  if (!LammSolverSettings.AutomaticAlgorithm) return LammSolverSettings.MovingFrame;
  // An s1 exactly at the threshold takes the moving hat here, unlike AutomaticChoiceIsMovingHat,
  // which then keeps the algorithm in use.
  return SpeciesEngineParameters.s1 >= AlgorithmSwitchThreshold(false);
}

using ConcentrationDependentRun = void (*)(const ConcentrationDependentSpecies&);

ConcentrationDependentRun ConcentrationDependentEngine(bool movingHat) {
  return movingHat ? SimulationRoads.MovingGridConcentrationDependentLamm
                   : SimulationRoads.ConcentrationDependentLamm;
}

bool DiscreteRoadAvailable() {
  const ModelParametersRecord& mp = ModelParameters;
  const SimulationRoadsRecord& r = SimulationRoads;
  // Light-scattering and equilibrium data are decided before any Lamm engine is asked for, since
  // they need only their own kernels.
  if (DlsDataMode) return r.DlsDecay && r.DataAreFieldAcf && r.ConvertToFieldAcf;
  if (ScanDataSet.EquilibriumDataMode) return r.EquilibriumExponential != nullptr;
  // The Faxen boundary needs no Lamm engine.
  if (!SpeciesSignals.FaxenApproximationOn && (!r.FixedGridLamm || !r.MovingHatLamm)) return false;
  const bool zone = IsZoneModel(ModelSelection.Kind);
  for (int i = 1; i <= NCOMP; ++i) {
    if (mp.ComponentOn[i] == 0) continue;
    const double s = mp.SedCoefficient[i];
    // A component that sediments but has neither mass nor D forms a sharp step from a constant
    // loading, so it needs the StepBoundary kernel. With s = 0 as well nothing moves and no kernel
    // is required.
    if (mp.MassOrD[i] == 0.0f && s != 0.0 && mp.InitialConcentrationConstant && !r.StepBoundary)
      return false;
    if (i == 1 && mp.FirstComponentNonideal) {
      // Repeats the automatic choice for the first component's own s, so that the engine tested is
      // the one its run would select. Zone models use the ordinary threshold, the others the
      // optimized one.
      const bool movingHat = LammSolverSettings.AutomaticAlgorithm
                                 ? AutomaticChoiceIsMovingHat(s, !zone)
                                 : LammSolverSettings.MovingFrame;
      if (!ConcentrationDependentEngine(movingHat)) return false;
    }
  }
  return true;
}

// A missing block (the model or the algorithm changed since the arrays were
// made) would leave an engine without its arrays.
bool ArraysNeedRemaking() {
  const GlobalLammArraysRecord& a = GlobalLammArrays;
  const ModelKind kind = ModelSelection.Kind;
  // The stride inside each block depends on the grid size, so a smaller grid also calls for new
  // arrays, not just a larger one.
  if (a.LammAllocatedSize != LammSolverSettings.LammGridSize) return true;
  if (LammSolverSettings.MovingFrame && a.MovingHatBlock.empty()) return true;
  if (kind == ModelKind::ReactingABC && a.ReactingBlock.empty()) return true;
  return IsConcentrationDependentKind(kind) && a.ConcDependentBlock.empty();
}

bool PrepareWorkArrays() {
  GlobalLammArraysRecord& a = GlobalLammArrays;
  if (!a.LammArraysAllocated)
    AllocSimulationArrays();
  else if (ArraysNeedRemaking())
    ResizeSimulationArrays(LammSolverSettings.LammGridSize);
  if (!a.LammArraysAllocated) return false;
  // Node 1 of the grid sits at the meniscus. When the meniscus has moved by more than 1e-5 cm, as
  // it can between simulations, the old grid no longer fits and is made again.
  if (std::fabs(a.LammRadius[1] - ModelParameters.Meniscus) > 1e-5) MakeRadialGrid();
  return true;
}

// The first scan in time order becomes the initial profile when none was
// loaded; the runs then start at its time and it is not simulated.
void PrepareInitialDistribution() {
  GlobalArrayRoadStateRecord& st = GlobalArrayRoadState;
  ScanDataSetRecord& d = ScanDataSet;
  const bool experimental = ModelParameters.InitialConcentrationExperimental;
  if (!experimental) st.InitialScanCaptured = false;
  // Count is 0 only while no profile is present. After a capture it is not 0, so later simulations
  // of a fit reuse the captured profile instead of copying the scan again.
  if (experimental && InitialDistribution.Count == 0) {
    const int j = d.ScanTimeOrder[1];
    const int n = d.ScanPointCount[j];
    InitialDistribution.Radius.Resize(1, n);
    InitialDistribution.Signal.Resize(1, n);
    for (int k = 1; k <= n; ++k) {
      InitialDistribution.Radius[k] = d.ScanRadius[j][k];
      InitialDistribution.Signal[k] = d.ScanSignal[j][k];
    }
    InitialDistribution.Count = n;
    InitialDistribution.InitialDataHeader = d.ScanHeaders[j];
    st.InitialScanCaptured = true;
  }
  // A profile that was loaded rather than captured leaves the flag false: the runs then start at
  // time 0 and the first scan is simulated like the others.
  const bool skipFirst = st.InitialScanCaptured && experimental;
  st.StartTime = skipFirst ? InitialDistribution.InitialDataHeader.Time : 0.0;
  GlobalLammRun.FirstSimulatedScan = skipFirst ? 2 : 1;
  // The model of the unsimulated scan is set equal to its data, so its residuals are zero.
  // ClearSimulatedModels starts at scan 2 in this case and leaves the copy alone.
  if (skipFirst) {
    const int j = d.ScanTimeOrder[1];
    for (int k = 1; k <= d.ScanPointCount[j]; ++k) d.ScanModel[j][k] = d.ScanSignal[j][k];
  }
}

// Direct mode adds signals into ScanModel, so the curves must be zero before the first species
// runs; otherwise the previous simulation would be summed in.
void ClearSimulatedModels(platform::WindowHandle window) {
  ScanDataSetRecord& d = ScanDataSet;
  for (int t = GlobalLammRun.FirstSimulatedScan; t <= d.NFILES; ++t) {
    const int j = d.ScanTimeOrder[t];
    for (int k = 1; k <= d.ScanPointCount[j]; ++k) d.ScanModel[j][k] = 0.0f;
  }
  if (SpeciesSignals.LiveRunDisplay && RepaintMainWindow) RepaintMainWindow(window);
}

void SimulateBufferComponent(platform::WindowHandle window) {
  if (CorrectionOptions.BufferMismatch.On && SimulationRoads.BufferSedimentation)
    SimulationRoads.BufferSedimentation(window);
}

// Nothing sediments or diffuses: the loading in every scan.
void ConstantAssociationSignal() {
  ScanDataSetRecord& d = ScanDataSet;
  const GlobalLammArraysRecord& a = GlobalLammArrays;
  const float c0 = SpeciesEngineParameters.TotalConcentration;
  for (int t = GlobalLammRun.FirstSimulatedScan; t <= d.NFILES; ++t) {
    const int j = d.ScanTimeOrder[t];
    for (int k = 1; k <= d.ScanPointCount[j]; ++k) d.ScanModel[j][k] = c0;
    // The basis slot is filled from LammConcentration, so the profile must have been loaded before
    // this call.
    if (GlobalLammRun.BasisMode)
      ResampleCurveFromDouble(CommonRadialGrid.CommonGridSize, CommonRadialGrid.CommonGrid,
                              SpeciesSignals.SpeciesBasis[1][j].data(), a.LammAllocatedSize,
                              a.LammRadius, a.LammConcentration);
  }
}

// The s and D of the concentration-dependent component from the engine
// parameters; sets ConstantSpecies for a 1-2-4 or 1-4-8 system whose last
// species has no mass.
ConcentrationDependentSpecies AssociationSpecies() {
  const SpeciesEngineParametersRecord& e = SpeciesEngineParameters;
  const ModelKind kind = ModelSelection.Kind;
  ConcentrationDependentSpecies sp;
  sp.s1 = e.s1;
  sp.s2 = e.s2;
  const double masses[4] = {0.0, e.MonomerMassOrD, e.OligomerMassOrD, e.ThirdSpeciesMass};
  const double sedimentation[4] = {0.0, e.s1, e.s2, e.s3};
  if (SlotReadAsMass(1)) {
    sp.D1 = SvedbergD(e.s1, e.MonomerMassOrD);
    sp.D2 = SvedbergD(e.s2, e.OligomerMassOrD);
    if (IsOligomerTableKind(kind)) {
      for (int k = 1; k <= 3; ++k) {
        sp.OligomerS[k] = sedimentation[k];
        // A species without mass keeps the default D, because SvedbergD would give it an enormous
        // one: its 1e-10 Da floor stands in the denominator.
        if (masses[k] > 0.0) sp.OligomerD[k] = SvedbergD(sedimentation[k], masses[k]);
      }
      SpeciesSignals.ConstantSpecies = masses[3] <= 0.0;
    }
  } else {
    sp.D1 = e.MonomerMassOrD * 1e-7;
    sp.D2 = e.OligomerMassOrD * 1e-7;
    for (int k = 1; k <= 3; ++k) {
      sp.OligomerS[k] = sedimentation[k];
      sp.OligomerD[k] = masses[k] * 1e-7;
    }
  }
  SpeciesEngineParametersRecord& out = SpeciesEngineParameters;
  out.D1 = static_cast<float>(sp.D1);
  out.D2 = static_cast<float>(sp.D2);
  return sp;
}

void RunAssociationRoad(platform::WindowHandle window) {
  const ModelKind kind = ModelSelection.Kind;
  if (InhomogeneousSolventOn)
    ShowWarning(window, "this model is not implemented yet for inhomogeneous solvent");
  if (ScanDataSet.EquilibriumDataMode) ShowWarning(window, EquilibriumFormMissingWarning);
  GlobalLammRun.CurrentSpecies = 1;
  SpeciesSignals.SpeciesAmplitude[1] = 1.0f;
  if (ModelParameters.InitialConcentrationExperimental) LoadExperimentalProfile(1.0);
  if (LammSolverSettings.AutomaticAlgorithm)
    SelectFiniteElementAlgorithm(AssociationChoiceIsMovingHat());
  // Loaded after the algorithm is chosen, because a change of algorithm remakes the arrays that
  // hold the profile.
  if (ModelParameters.InitialConcentrationConstant)
    LoadConstantProfile(SpeciesEngineParameters.TotalConcentration);
  const ConcentrationDependentSpecies species = AssociationSpecies();
  if (!SpeciesSignals.ConstantSpecies) {
    StartEngineRun(window, GlobalArrayRoadState.StartTime);
    // StartEngineRun leaves MaxTimeStep as it was, so the road sets its own bound before the
    // engine starts.
    GlobalLammRun.MaxTimeStep = kLongestAssociationStep;
    GlobalLammRun.SpeciesS = species.s1;
    GlobalLammRun.SpeciesD = species.D1;
    const bool movingHat = !IsOligomerTableKind(kind) && LammSolverSettings.MovingFrame;
    const ConcentrationDependentRun engine = ConcentrationDependentEngine(movingHat);
    if (!engine) {
      ReportEngineMissing(window);
      return;
    }
    engine(species);
    // The moving-hat engine works on a grid that travels with time; this puts the interior radii
    // where they belong at the time the run ended.
    if (movingHat) MovingHatGridUpdate();
    ReportRunErrors(window);
  } else {
    ConstantAssociationSignal();
  }
  GlobalLammRun.CallbackWindow = nullptr;
  SimulateBufferComponent(window);
}

void RunReactingRoad(platform::WindowHandle window) {
  if (ScanDataSet.EquilibriumDataMode) ShowWarning(window, EquilibriumFormMissingWarning);
  GlobalLammRun.CurrentSpecies = 1;
  SpeciesSignals.SpeciesAmplitude[1] = 1.0f;
  // The reacting system starts from a constant loading only. The flags are changed in the model
  // parameters themselves, so they stay that way after the run.
  ModelParameters.InitialConcentrationExperimental = false;
  ModelParameters.InitialConcentrationConstant = true;
  // Without a loading there is nothing to sediment: the model stays zero.
  if (SimulationRoads.ReactingEquilibrium()) {
    StartEngineRun(window, 0.0);
    GlobalLammRun.MaxTimeStep = kLongestAssociationStep;
    SimulationRoads.PropagateReactingSystem();
    MovingHatGridUpdate();
    ReportRunErrors(window);
  }
  GlobalLammRun.CallbackWindow = nullptr;
  SimulateBufferComponent(window);
}

}  // namespace

// The square follows the centrifugal field: at 60000 rpm the ratio is 2 and the threshold drops to
// a quarter of the normalised value, at 15000 rpm it rises to four times that value.
double AlgorithmSwitchThreshold(bool optimizedThreshold) {
  const LammSolverSettingsRecord& l = LammSolverSettings;
  const double normalized = optimizedThreshold ? l.SwitchThresholdOptimized : l.SwitchThreshold;
  const double speed = LastScanRpm() / 30000.0;
  return normalized / (speed * speed);
}

bool AutomaticChoiceIsMovingHat(double s, bool optimizedThreshold) {
  const double T = AlgorithmSwitchThreshold(optimizedThreshold);
  // The size of s counts, not its sign, so a fast floating species also takes the moving hat.
  if (std::fabs(s) < T) return false;
  if (std::fabs(s) > T) return true;
  return LammSolverSettings.MovingFrame;
}

// Does nothing when the wanted algorithm is already set, which spares the arrays and their
// contents. On a change the flags are set first, because the arrays are then made for the
// algorithm they name.
void SelectFiniteElementAlgorithm(bool movingHat) {
  LammSolverSettingsRecord& l = LammSolverSettings;
  if (movingHat && !l.MovingFrame) {
    l.MovingFrame = true;
    l.FixedGrid = false;
    l.AutoSGrid = true;
    ResizeSimulationArrays(l.LammGridSize);
  } else if (!movingHat && !l.FixedGrid) {
    l.FixedGrid = true;
    l.FixedTimeStep = false;
    l.MovingFrame = false;
    ResizeSimulationArrays(l.LammGridSize);
  }
}

bool ModelHasNoEquilibriumForm(ModelKind kind) {
  return kind == ModelKind::ReactingABC || IsConcentrationDependentKind(kind);
}

bool GlobalArrayRoadAvailable() {
  const SimulationRoadsRecord& r = SimulationRoads;
  const ModelKind kind = ModelSelection.Kind;
  if (CorrectionOptions.BufferMismatch.On && !r.BufferSedimentation) return false;
  if (kind == ModelKind::ReactingABC) return r.ReactingEquilibrium && r.PropagateReactingSystem;
  if (IsConcentrationDependentKind(kind))
    return ConcentrationDependentEngine(!IsOligomerTableKind(kind) &&
                                        AssociationChoiceIsMovingHat()) != nullptr;
  if (IsDiscreteSpeciesKind(kind)) return DiscreteRoadAvailable();
  // Other kinds have no road: RunGlobalArrayRoad only does the common preparation for them and
  // reports success.
  return true;
}

void StartEngineRun(platform::WindowHandle window, double startTime) {
  // Every run of the global arrays' engines starts here: it is a solution
  // on a grid, as a solver object's time loop is.
  LammGridSolutions.fetch_add(1, std::memory_order_relaxed);
  GlobalLammRunStateRecord& run = GlobalLammRun;
  const LammSolverSettingsRecord& l = LammSolverSettings;
  run.KeepRunning = 1;
  run.IterationCount = 0;
  run.SimTime = startTime;
  run.NextScan = run.FirstSimulatedScan;
  run.NextScanTime = OutputTimeOf(run.NextScan);
  // A stop left over from an earlier run would otherwise end this one at once.
  ComputationAbort = false;
  run.OutputPending = 1;
  run.OutputTime = run.NextScanTime;
  run.TimeStep = 1.0;
  // The three bounds scale together: a MaxChangePerStep of 0.01 gives 0.0005 for the low and 0.002
  // for the middle bound.
  run.MaxRelativeChange = l.MaxChangePerStep;
  run.RelativeChangeLow = 0.05 * l.MaxChangePerStep;
  run.RelativeChangeMid = 0.2 * l.MaxChangePerStep;
  run.CallbackWindow = window;
  run.RunRpm = run.FinalRpm = LastScanRpm();
}

void ResetRotorAcceleration() {
  GlobalLammRunStateRecord& run = GlobalLammRun;
  run.Accelerating = false;
  run.FinalRpm = LastScanRpm();
  if (!ScanDataSet.RampRotorSpeed || DlsDataMode) return;
  const ScanHeader& first = HeaderAt(1);
  run.Accelerating = true;
  run.AccelDuration = first.RampDuration;
  run.AccelRate = first.RampAcceleration;
  run.AccelMaxStep = 10.0;
  // So short a ramp counts as an instant start, and the rotor is at its final speed from the first
  // step.
  if (run.AccelDuration < 10.0) {
    run.AccelDuration = 0.0;
    run.Accelerating = false;
    run.RunRpm = run.FinalRpm;
  }
}

void LoadConstantProfile(double amplitude) {
  const GlobalLammArraysRecord& a = GlobalLammArrays;
  const int n = a.LammAllocatedSize;
  if (!IsZoneModel(ModelSelection.Kind)) {
    // Fills nodes 1 to n; index 0 is not part of the grid and keeps its value.
    std::fill(a.LammConcentration + 1, a.LammConcentration + n + 1, amplitude);
    return;
  }
  // The band's edge falls inside an element: the nodes around it take their
  // hats' shares, so the grid holds the band's amount and a fitted width
  // moves the model smoothly.
  const double edge = a.LammRadius[1] + static_cast<double>(ModelParameters.LamellaWidth);
  const bool inverted = ModelSelection.InvertBand;
  // With the meniscus at 6.00 cm and a width of 0.02 cm the step lies at 6.02: amplitude inside
  // and 0 beyond, or the reverse for an inverted band.
  LoadStepOnHats(HatGrid{a.LammRadius, n}, edge, inverted ? 0.0 : amplitude,
                 inverted ? amplitude : 0.0, a.LammConcentration);
}

void LoadExperimentalProfile(double factor) {
  const GlobalLammArraysRecord& a = GlobalLammArrays;
  const InitialDistributionRecord& init = InitialDistribution;
  const int n = a.LammAllocatedSize;
  std::fill(a.LammConcentration + 1, a.LammConcentration + n + 1, 0.0);
  if (init.Count > 0)
    ResampleCurveToDouble(n, a.LammRadius, a.LammConcentration, init.Count, init.Radius.data(),
                          init.Signal.data());
  // The cut at zero comes before the scaling, so noise below the baseline cannot become a negative
  // concentration. With a baseline of 0.02 and factor 1, a signal of 0.50 gives 0.48 and one of
  // 0.01 gives 0.
  for (int i = 1; i <= n; ++i)
    a.LammConcentration[i] =
        std::max(0.0, a.LammConcentration[i] - ModelParameters.Baseline) * factor;
}

void ReportEngineMissing(platform::WindowHandle window) {
  platform::Current().ShowMessageBox({window,
                                      "simulation of this model is not available in this version",
                                      "ERROR", platform::BoxIcon::None, platform::BoxButtons::Ok});
  ComputationAbort = true;
}

// The three errors are tested independently, so one run can report more than one.
void ReportRunErrors(platform::WindowHandle window) {
  const GlobalLammRunStateRecord& run = GlobalLammRun;
  if (run.TridiagError) ReportSimulationError(window, 3);
  if (run.NonidealityError) ReportSimulationError(window, 7);
  if (run.DiscretizationError) ReportSimulationError(window, 2);
}

bool RunGlobalArrayRoad(platform::WindowHandle window) {
  // Light-scattering data have no meniscus or bottom to check and skip the radial work arrays
  // here.
  if (!DlsDataMode) {
    if (ModelParameters.Meniscus == 0.0f || ModelParameters.Bottom == 0.0f) {
      platform::Current().ShowMessageBox({window, "set Meniscus and Bottom first", "",
                                          platform::BoxIcon::None, platform::BoxButtons::Ok});
      return false;
    }
    if (!PrepareWorkArrays()) return false;
    DefaultFitLimits();
  }
  UnpackParameterVector();
  GlobalLammRun.BasisMode = SimulationUsesBasis();
  if (GlobalLammRun.BasisMode && !PrepareSpeciesBasis()) return false;
  // Must precede the clearing of the models and any engine start, since both read the
  // FirstSimulatedScan set here.
  PrepareInitialDistribution();
  ClearSimulatedModels(window);
  ResetRotorAcceleration();
  SpeciesSignals.BackDiffusionShutOffApplies = false;

  const ModelKind kind = ModelSelection.Kind;
  if (kind == ModelKind::ReactingABC) {
    RunReactingRoad(window);
    return true;
  }
  if (IsConcentrationDependentKind(kind)) {
    RunAssociationRoad(window);
    return true;
  }
  if (IsDiscreteSpeciesKind(kind)) return RunDiscreteRoad(window);
  return true;
}
