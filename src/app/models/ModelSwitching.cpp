/*
 * Moves the program's model state between kinds. SetContinuousModel is the way into the continuous
 * distributions: it may refuse, decides from the old kind what the switch must change, clears the
 * old sub-kind and then either sets the mode up afresh or refreshes the plot limits.
 * ResetModelFlags brings the shared state records to neutral and ends at NoModel. In both, the old
 * kind has to be read before SelectModelKind overwrites it. The kind left behind is ContinuousCM,
 * and the calling command selects its own kind afterwards.
 */
#include "app/models/ModelSwitching.h"

#include <algorithm>
#include <initializer_list>

#include "app/models/ModelCommandSupport.h"
#include "state/LoadOptions.h"
#include "app/support/TXLAWindow.h"
#include "data/DataSetServices.h"
#include "data/ScanDataSet.h"
#include "state/SolventConditions.h"
#include "state/DistributionSettingsRecords.h"
#include "models/TempParameterFile.h"
#include "state/LammSolverSettings.h"
#include "state/ModelParameters.h"
#include "numerics/Hydrodynamics.h"
#include "ui/Sounds.h"

namespace {

bool OneOf(ModelKind kind, std::initializer_list<ModelKind> kinds) {
  return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

// Gives the recorded scan times back when an ls-g*(s) command had switched
// them to times derived from omega^2 t, and says so once. That switch took
// the rotor ramp off with them (recorded times and the ramp go together),
// so the ramp comes back too: a model chosen next simulates the rotor's
// acceleration as it did before ls-g*(s).
void RestoreTimesSetByModel(TXLAWindow& window) {
  // The flag makes this a one-time step: SetContinuousModel and ResetModelFlags both call it
  // during a fresh switch, and the second call finds the flag cleared and shows no second note.
  if (!ModelSwitchState.TimesFromW2tSetByModel) return;
  TimesFromW2tOff(window.Handle());
  ScanDataSet.RampRotorSpeed = true;
  ModelSwitchState.TimesFromW2tSetByModel = false;
  ShowNote(window, "switching off times from w^2t option", "");
}

// The kinds whose distributions are sharpened best by maximum entropy: a
// switch into one of them (or away from one that used the second derivative
// by default) leaves the second-derivative regularisation.
bool SwitchesToMaxEnt(ModelKind current, ModelKind target) {
  using K = ModelKind;
  // The two lists differ on purpose of the direction: ContinuousCM to CSFf0 counts through the
  // target list, while CSFf0 back to ContinuousCM does not count, because CSFf0 is missing from
  // this one.
  const bool fromCurrent = OneOf(
      current, {K::ContinuousCS, K::ZoneCS, K::LsGStar, K::ZoneLsGStar, K::ElectrophoresisLsGStar,
                K::LsGStarOneDiscrete, K::HybridCSLsGStar, K::DlsIRh, K::DlsIRhTimeCourse});
  const bool toTarget = OneOf(target, {K::ContinuousCS,
                                       K::ZoneCS,
                                       K::CSWithMsTable,
                                       K::CSWithOneDiscrete,
                                       K::CSConformationalChange,
                                       K::CSBimodalFf0,
                                       K::CSBimodalFf0OneDiscrete,
                                       K::HybridCSLsGStar,
                                       K::CSFlotation,
                                       K::CSFixFf0FloatingVbar,
                                       K::CSGeneralScalingLaw,
                                       K::CSWormlikeChain,
                                       K::CSFf0,
                                       K::CSFf0OneDiscrete,
                                       K::LsGStar,
                                       K::ZoneLsGStar,
                                       K::ElectrophoresisLsGStar,
                                       K::LsGStarOneDiscrete,
                                       K::DlsIRh,
                                       K::DlsIRhTimeCourse});
  return fromCurrent || toTarget;
}

// Kinds whose distribution plot and parameter slots follow the s axis of
// the c(s) family: leaving or entering them re-initialises the plot.
bool InReinitialisationSet(ModelKind kind) {
  using K = ModelKind;
  return OneOf(kind, {K::ContinuousCS,
                      K::ZoneCS,
                      K::LsGStar,
                      K::ZoneLsGStar,
                      K::ElectrophoresisLsGStar,
                      K::LsGStarOneDiscrete,
                      K::CSLinearRods,
                      K::CSConformationalChange,
                      K::CSWithMsTable,
                      K::CSFf0,
                      K::CSFf0OneDiscrete,
                      K::CSGeneralScalingLaw,
                      K::CSWormlikeChain,
                      K::CSFixFf0FloatingVbar,
                      K::CSBimodalFf0,
                      K::CSBimodalFf0OneDiscrete,
                      K::CSWithOneDiscrete,
                      K::NonidealCS,
                      K::HinderedCS,
                      K::CSInvariantD});
}

// Leaving a kind of the set is enough by itself, so ContinuousCS to ContinuousCM is due. On entry
// the three pure ls-g*(s) kinds are excepted: ContinuousCM to LsGStar is not due, whereas
// ContinuousCM to CSFlotation is, through the extra test at the end.
bool ReinitialisationDue(ModelKind current, ModelKind target) {
  using K = ModelKind;
  if (InReinitialisationSet(current)) return true;
  const bool targetInSet = InReinitialisationSet(target) &&
                           !OneOf(target, {K::LsGStar, K::ZoneLsGStar, K::ElectrophoresisLsGStar});
  return targetInSet || target == K::CSFlotation || target == K::HybridCSLsGStar;
}

// Must follow ResetModelFlags in a fresh switch, since that unchecks the items of
// AllModelCommandIds.
void MarkContinuousCM(TXLAWindow& window) {
  window.CheckMenuItem(235, true);
  window.CheckMenuItem(275, false);
}

// The fresh switch from a kind that is not continuous.
void EnterContinuousMode(TXLAWindow& window) {
  // The reset comes first because it ends at NoModel and may put the grid size back to its
  // default; a kind or grid size set before it would be lost.
  ResetModelFlags(window);
  SelectModelKind(ModelKind::ContinuousCM);
  MarkContinuousCM(window);
  ModelParameters.InitialConcentrationConstant = true;
  ModelParameters.InitialConcentrationExperimental = false;

  // Limits below 100 are sedimentation coefficients of the discrete models;
  // the c(M) grid needs molar masses.
  DistributionSettingsRecord& ds = DistributionSettings;
  // Smin alone decides for both limits: a range of 1 to 20 is converted at both ends, and one
  // starting at 5000 is left as it is. With DLS or electrophoresis data no conversion takes place.
  if (ds.Smin < 100.0f && !DlsDataLoaded() && !ElectrophoresisDataLoaded()) {
    ds.Smin = CalculateM(ds.Smin);
    ds.Smax = CalculateM(ds.Smax);
  }
  const SolventConditionsRecord& s = SolventConditions;
  // The slots are filled after the conversion, so slots 1 and 5 receive molar masses. Slot 11 also
  // carries its fitted flag.
  SetSlot(1, ds.Smin);
  SetSlot(5, ds.Smax);
  SetSlot(9, ds.Resolution);
  SetSlot(11, ds.StartingFrictionalRatio, ds.FrictionalRatioFitted);
  SetSlot(3, s.VBAR);
  SetSlot(7, s.BufferDensity);
  // The relative viscosity is scaled to an absolute one: 1.0 gives 0.01002 and 1.05 gives
  // 0.010521.
  SetSlot(12, s.RELVISCOSITY * 0.01002f);
  SetSlot(4, s.Hydration);
  SetSlot(2, ModelSwitchState.ModelPvaluePreset);
  SyncParameterVector();

  LammSolverSettingsRecord& l = LammSolverSettings;
  // The size in use is noted before the continuous one replaces it. The flag set below tells the
  // next ResetModelFlags to return to DefaultLammGridSize; without it the continuous grid size
  // would stay on for a discrete model.
  ModelSwitchState.SavedLammGridSize = l.LammGridSize;
  l.LammGridSize = ModelSwitchState.ContinuousLammGridSize;
  ModelSwitchState.LammGridSizeChangedByModel = true;
  SetFiniteElementChoice(true, false, true);
  l.AutoSGrid = true;
  // Comes last, once the new grid size and finite-element choice are in place.
  ReallocateSimulationArrays();
}

}  // namespace

void ResetModelFlags(TXLAWindow& window) {
  // The species of a sedimentation model, for a later discrete model after
  // the distribution model that may come next and take their slots.
  const ModelKind leaving = ModelSelection.Kind;
  // The species are kept while the old kind is still selected. The two kinds excepted here are
  // discrete as well, but their species do not belong to a sedimentation model.
  if (IsDiscreteSpeciesModel(leaving) && leaving != ModelKind::DiscreteStokesRadii &&
      leaving != ModelKind::CumulantAnalysis)
    KeepDiscreteSpecies();
  RestoreTimesSetByModel(window);
  CorrectionOptions.WienerSkewing.On = false;
  CorrectionOptions.WienerSkewing.MagnitudeFitted = 0;
  ScanDataSet.DataChanged = true;
  LammSolverSettingsRecord& l = LammSolverSettings;
  l.AutomaticAlgorithm = true;
  // A grid size the user chose is not touched; only one marked as set by a model goes back to the
  // default.
  if (ModelSwitchState.LammGridSizeChangedByModel) {
    l.LammGridSize = l.DefaultLammGridSize;
    ModelSwitchState.LammGridSizeChangedByModel = false;
  }
  ModelCommandState.NonidealEngineOption = false;
  if (LoadOptions.EqTestMode) {
    ModelCommandLinks.ResetEqTest(window);
    LoadOptions.EqTestMode = false;
  }
  SelectModelKind(ModelKind::NoModel);
  ModelSelection.VanHoldeWeischetFlotation = false;
  ModelCommandState.ExtrapolationPlotShown = false;
  ModelParameters.FirstComponentNonideal = false;
  ModelCommandState.ContinuousDistributionOption = false;
  if (ModelCommandLinks.MwScreenOpen()) ModelCommandLinks.CloseMwScreen(window);
  for (int id : AllModelCommandIds) window.CheckMenuItem(id, false);
}

void LeaveContinuousSubKinds(TXLAWindow& window) {
  // A kind that is not continuous is left standing, so that ResetModelFlags, run later in a fresh
  // switch, still sees it and can keep its discrete species.
  if (IsContinuousModel(ModelSelection.Kind)) SelectModelKind(ModelKind::ContinuousCM);
  DistributionSettings.GridFromFile = false;
  DistributionSettings.LogarithmicGrid = false;
  SetSlotFitted(3, 0);
  SetSlotFitted(4, 0);
  ModelCommandState.ContinuousDistributionOption = false;
  DistributionRunFlags.InNonlinearSearch = false;
  UncheckItems(window,
               {291, 501, 526, 503, 502,  511, 510, 595, 598, 277, 278, 279,  288, 293, 513,
                514, 531, 587, 585, 1100, 539, 521, 602, 872, 603, 548, 1117, 870, 887, 950});
}

bool SetContinuousModel(TXLAWindow& window, ModelKind target) {
  RestoreTimesSetByModel(window);
  if (AnswerHelp(window)) return false;
  if (DlsDataLoaded() && !(target == ModelKind::DlsIRh || target == ModelKind::DlsIRhTimeCourse ||
                           target == ModelKind::DlsID)) {
    PlayInfoSound();
    ShowNote(window, "this model is not implemented for DLS data", "ERROR");
    return false;
  }
  const ModelKind current = ModelSelection.Kind;
  // Three conditions must meet: no request to keep the regularisation, second derivative in use,
  // and a pair of kinds that calls for the change. SuppressModelNotes silences the note only; the
  // regularisation changes all the same.
  if (!ModelSwitchState.KeepRegularizationOnSwitch &&
      DistributionSettings.RegularizationType.SecondDerivativeRegularization &&
      SwitchesToMaxEnt(current, target)) {
    if (!ModelSwitchState.SuppressModelNotes)
      ShowNote(window, "Please Note: Switching now to Maximum Entropy Regularization",
               "continuous distribution");
    SelectRegularizationChecked(window, RegularizationChoice::MaxEnt);
  }
  // Both answers are taken before LeaveContinuousSubKinds, which turns a continuous sub-kind into
  // ContinuousCM. Asked afterwards, a switch from ContinuousCS to ContinuousCM would look like no
  // change and skip the plot.
  const bool wasContinuous = IsContinuousModel(current);
  const bool reinitialise = ReinitialisationDue(current, target);
  LeaveContinuousSubKinds(window);

  if (!wasContinuous) {
    EnterContinuousMode(window);
    return true;
  }
  MarkContinuousCM(window);
  // The slots are written after the plot is initialised, so they take the limits that
  // DistributionSettings holds at that point.
  if (reinitialise) {
    ModelCommandLinks.InitDistributionPlot(false);
    SetSlot(1, DistributionSettings.Smin);
    SetSlot(5, DistributionSettings.Smax);
    SyncParameterVector();
    RepaintMainWindow(window.Handle());
    ReallocateSimulationArrays();
  }
  return true;
}

// The result can be ignored here: ContinuousCM is the kind the switch itself leaves selected, so
// nothing remains to be done after it.
void CmContinuousCMDistribution(TXLAWindow& window) {
  SetContinuousModel(window, ModelKind::ContinuousCM);
}
