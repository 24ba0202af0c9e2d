// The continuous kinds beside the c(s) family: ls-g*(s) and its relatives
// (one discrete species, the hybrid with c(s), zone and electrophoresis
// forms), zone c(s), the continuous light-scattering distributions, and the
// c(M) variants with the electrophoresis c(v).

#include <cmath>
#include <optional>

#include "app/models/ContinuousModelCommands.h"
#include "app/models/ModelCommandSupport.h"
#include "app/models/ModelSwitching.h"
#include "state/LoadOptions.h"
#include "state/ProgramFlags.h"
#include "app/support/TXLAWindow.h"
#include "data/ScanDataSet.h"
#include "state/DistributionSettingsRecords.h"
#include "models/ParameterPacking.h"
#include "models/ScanTimesFromW2t.h"
#include "state/LammSolverSettings.h"
#include "state/ModelParameters.h"
#include "state/ParameterVector.h"
#include "numerics/PhysicalConstants.h"
#include "ui/Boxes.h"

namespace {

bool MaxEntSelected() {
  return DistributionSettings.RegularizationType.MaxEntRegularizationOn;
}

constexpr const char* kTikhonovNote =
    "Please Note: Switching now to Tikhonov-Phillips Regularization";

// The ls-g*(s) kinds are regularised by the second derivative: maximum
// entropy would sharpen an apparent distribution that has no sharp peaks.
void SwitchToSecondDerivative(TXLAWindow& window, bool withNote) {
  if (withNote) ShowNote(window, kTikhonovNote, "ls-g(s)");
  SelectRegularizationChecked(window, RegularizationChoice::SecondDerivative);
}

// Leaves the regularisation alone when the second derivative, alone or as part of both, is already
// selected. Any other choice is replaced, not just maximum entropy, and the note can appear only
// together with a switch.
void SecondDerivativeUnlessSelected(TXLAWindow& window, bool withNote) {
  if (!SecondDerivativeOrBothSelected()) SwitchToSecondDerivative(window, withNote);
}

// Apparent sedimentation coefficients assume the final rotor speed from the
// start, so the scan times are derived from omega^2 t unless a rotor speed
// profile is coupled or the data are not sedimentation scans.
bool SwitchTimesFromW2t(TXLAWindow& window, bool noteInBatch) {
  if (ScanDataSet.TimesFromW2t || ScanDataSet.UsingSpeedSteps || DlsDataLoaded() ||
      ElectrophoresisDataLoaded())
    return false;
  // From here the result is true, meaning that this call turned the option on. False includes an
  // option that was already on, so a caller can tell its own change from an earlier setting.
  TimesFromW2tOn(window.Handle());
  // In batch mode the note appears only on request: CmLsGStarS passes false and stays quiet, while
  // the form with one discrete species passes true.
  if (noteInBatch || !BatchMode) ShowNote(window, "switching on times from w^2t option", "");
  return true;
}

void ClearDistributionPlotsIfShown() {
  // The test reads the kind that is still selected, so this has to run before SelectModelKind;
  // afterwards it would judge the new kind instead of the one being left.
  const ModelKind k = ModelSelection.Kind;
  if (IsContinuousModel(k) || IsVanHoldeWeischetFamily(k))
    ModelCommandLinks.ClearDistributionPlots();
}

// Zone and electrophoresis ls-g*: ls-g*(s) with its own kind and presets.
void LsGStarForm(TXLAWindow& window, ModelKind kind, float confidence) {
  if (RefuseDlsData(window)) return;
  if (ModelSelection.Kind == kind) return;
  ClearDistributionPlotsIfShown();
  ResetModelFlags(window);
  // Runs the whole ls-g*(s) switch first and then overwrites what differs. That command returns
  // nothing, so its outcome is read from the selected kind: anything but LsGStar ends here, before
  // the presets below are applied to another model.
  CmLsGStarS(window);
  if (ModelSelection.Kind != ModelKind::LsGStar) return;
  // CmLsGStarS has just checked item 288, so the mark is moved to the item of the requested kind.
  window.CheckMenuItem(288, false);
  window.CheckMenuItem(CommandIdOf(kind), true);
  SelectModelKind(kind);
  SetFiniteElementChoice(false, false, false);
  ClearModelFitFlags();
  ZeroConcentrations();
  // These replace the values CmLsGStarS chose, including its multi-speed limits of 100 to 100000,
  // so both forms start from 1 to 20 at resolution 100 in either data mode.
  SetConfidenceLevel(confidence);
  SetResolution(100.0f);
  SetLimits(1.0f, 20.0f);
  if (kind == ModelKind::ZoneLsGStar) {
    SetSlot(23, ModelPresets.ZoneLoading, 1);
    // The setting and slot 11 take the same 1.0; change them together.
    DistributionSettings.StartingFrictionalRatio = 1.0f;
    SetSlot(11, 1.0f);
  }
  SyncParameterVector();
  ReallocateSimulationArrays();
}

void ContinuousDls(TXLAWindow& window, ModelKind kind, float smin, float smax) {
  // The precondition is the reverse of the sedimentation commands here: they refuse
  // light-scattering data, this one refuses to go on without it.
  if (AnswerHelp(window) || RefuseWithoutDlsData(window)) return;
  if (!SetContinuousModel(window, kind)) return;
  window.CheckMenuItem(235, false);
  SelectModelKind(kind);
  SetLimits(smin, smax);
  // The same 0.55 goes into slot 2 and into RegularizationPvalue; changing one alone would leave
  // the two in disagreement.
  SetSlot(2, 0.55f);
  DistributionSettings.RegularizationPvalue = 0.55f;
  if (kind == ModelKind::DlsIRhTimeCourse) SetSlot(11, ModelPresets.TimeCourseValue);
  // The marks are cleared before the kind's own item is checked, so that item ends up checked even
  // if its id is in this list.
  UncheckItems(window, {890, 198, 536, 522, 503, 502});
  window.CheckMenuItem(CommandIdOf(kind), true);
  SyncParameterVector();
}

// Falls back from a c(M) variant whose relation was not given.
void FallBackToCM(TXLAWindow& window, int id, const char* note) {
  // The callers have already selected and checked their variant when a prompt fails, so both are
  // undone here. The program stays in continuous mode with plain c(M), and the caller must return
  // without storing its constants.
  ShowNote(window, note, "");
  SelectModelKind(ModelKind::ContinuousCM);
  window.CheckMenuItem(id, false);
}

}  // namespace

void CmLsGStarS(TXLAWindow& window) {
  if (AnswerHelp(window) || RefuseDlsData(window)) return;
  if (!SetContinuousModel(window, ModelKind::LsGStar)) return;
  const bool multiSpeed = ModelCommandState.MultiSpeedDataMode;
  // Outside batch mode maximum entropy is replaced before the kind changes, and multi-speed data
  // suppress the note.
  if (MaxEntSelected() && !BatchMode) SwitchToSecondDerivative(window, !multiSpeed);
  // Recorded only when this command turned the option on; a setting that was on beforehand is not
  // claimed by the model.
  if (SwitchTimesFromW2t(window, false)) ModelSwitchState.TimesFromW2tSetByModel = true;
  SelectModelKind(ModelKind::LsGStar);
  SetResolution(100.0f);
  if (multiSpeed) {
    SetConfidenceLevel(0.95f);
    SetLimits(100.0f, 100000.0f);
    SetSlotFitted(MeniscusSlot, 1);
  } else {
    SetConfidenceLevel(0.683f);
    SetLimits(1.0f, 20.0f);
  }
  window.CheckMenuItem(288, true);
  window.CheckMenuItem(235, false);
  // Catches batch mode, where the earlier test was skipped: maximum entropy still selected at this
  // point is replaced now, with the note.
  if (MaxEntSelected()) SwitchToSecondDerivative(window, true);
  SyncParameterVector();
}

void CmLsGSWith1DiscreteLammEqComponent(TXLAWindow& window) {
  if (RefuseDlsData(window)) return;
  if (!SetContinuousModel(window, ModelKind::LsGStarOneDiscrete)) return;
  SecondDerivativeUnlessSelected(window, !ModelCommandState.MultiSpeedDataMode);
  SwitchTimesFromW2t(window, true);
  SelectModelKind(ModelKind::LsGStarOneDiscrete);
  SetConfidenceLevel(0.683f);
  SetResolution(100.0f);
  SetLimits(1.0f, 20.0f);
  SetSlot(10, ModelPresets.DiscreteMass);
  SetSlot(6, ModelPresets.DiscreteS);
  window.CheckMenuItem(539, true);
  window.CheckMenuItem(235, false);
  SyncParameterVector();
}

void CmHybridCSLsGS(TXLAWindow& window) {
  if (ModelSelection.Kind != ModelKind::HybridCSLsGStar) {
    // Taken before the nested command, whose switch of model may change the regularisation.
    const bool maxEntBefore = MaxEntSelected();
    const bool suppressed = ModelSwitchState.SuppressModelNotes;
    // The hybrid is built by running the bimodal command with one discrete component and reshaping
    // its result. Its notes are silenced meanwhile, and the earlier flag is put back on both ways
    // out.
    ModelSwitchState.SuppressModelNotes = true;
    CmContinuousCSWithBimodalFF0And1DiscreteComponent(window);
    if (ModelSelection.Kind != ModelKind::CSBimodalFf0OneDiscrete) {
      ModelSwitchState.SuppressModelNotes = suppressed;
      return;
    }
    window.CheckMenuItem(870, false);
    ModelSwitchState.SuppressModelNotes = suppressed;
    SelectModelKind(ModelKind::ContinuousCM);
    DistributionSettings.SecondRangeSminFitted = 0;
    SetSlotFitted(6, 0);
    // The switch itself is unconditional; only the note depends on maximum entropy having been
    // selected before and still being so.
    SwitchToSecondDerivative(window, maxEntBefore && MaxEntSelected());
    SetResolution(101.0f);
    // The fit flags are cleared in the slots and in the presets alike, so a later command that
    // copies the presets does not bring them back.
    SetSlotFitted(10, 0);
    ModelPresets.DiscreteMassFitted = 0;
    ModelPresets.DiscreteSFitted = 0;
    ModelCommandState.ContinuousDistributionOption = false;
  }
  SelectModelKind(ModelKind::HybridCSLsGStar);
  window.CheckMenuItem(950, true);
  // The bimodal presets left the second f/f0 in slot 10 and the lower limit of the second range in
  // slot 6. The hybrid puts its discrete species there instead. When the hybrid is already
  // selected, only this last part runs and refreshes both slots.
  SetSlot(10, ModelPresets.DiscreteMass);
  SetSlot(6, ModelPresets.DiscreteS);
  SyncParameterVector();
}

void CmAnalyticalZoneCentrifugationLsGS(TXLAWindow& window) {
  // Help is answered before LsGStarForm clears plots and resets flags; the same question inside
  // CmLsGStarS would come only after that.
  if (AnswerHelp(window)) return;
  LsGStarForm(window, ModelKind::ZoneLsGStar, 0.95f);
}

void CmElectrophoresisLsGV(TXLAWindow& window) {
  if (AnswerHelp(window)) return;
  LsGStarForm(window, ModelKind::ElectrophoresisLsGStar, 0.683f);
}

void CmAnalyticalZoneCentrifugationCS(TXLAWindow& window) {
  if (AnswerHelp(window) || RefuseDlsData(window)) return;
  if (ModelSelection.Kind == ModelKind::ZoneCS) return;
  ResetModelFlags(window);
  if (!SetContinuousModel(window, ModelKind::ZoneCS)) return;
  SelectModelKind(ModelKind::ZoneCS);
  UncheckItems(window, {235, 275});
  window.CheckMenuItem(511, true);
  const GridLimits defaults{2.0f, 20.0f};
  ConvertOrDefaultLimits(&defaults);
  SetSlot(23, ModelPresets.ZoneLoading, 1);
  // The two flags are set as a pair, so constant and experimental initial concentration are not
  // both on.
  ModelParameters.InitialConcentrationConstant = true;
  ModelParameters.InitialConcentrationExperimental = false;
  SecondDerivativeUnlessSelected(window, true);
  SetConfidenceLevel(0.99f);
  SetFiniteElementChoice(false, false, true);
  SyncParameterVector();
  ReallocateSimulationArrays();
}

void CmDLSContinuousIRhDistribution(TXLAWindow& window) {
  ContinuousDls(window, ModelKind::DlsIRh, 1.0f, 50.0f);
}

void CmDLSContinuousIDDistribution(TXLAWindow& window) {
  ContinuousDls(window, ModelKind::DlsID, 0.1f, 10.0f);
}

void CmContinuousIRhTimeCourse(TXLAWindow& window) {
  ContinuousDls(window, ModelKind::DlsIRhTimeCourse, 1.0f, 50.0f);
}

void CmCMWithInvariantD(TXLAWindow& window) {
  if (AnswerHelp(window) || RefuseDlsData(window)) return;
  if (!SetContinuousModel(window, ModelKind::CMInvariantD)) return;
  SelectModelKind(ModelKind::CMInvariantD);
  window.CheckMenuItem(277, true);
  SyncParameterVector();
  ShowNote(window, "distribution will be c(Mbuoyant)", "");
}

void CmCMWithPowerLawSM(TXLAWindow& window) {
  if (AnswerHelp(window) || RefuseDlsData(window)) return;
  if (!SetContinuousModel(window, ModelKind::CMVariant278)) return;
  SelectModelKind(ModelKind::CMVariant278);
  window.CheckMenuItem(278, true);
  PhysicalConstantsRecord& pc = PhysicalConstants;
  float a = 0.0f, b = 0.0f;
  // The stored constants are offered as defaults, and a refused first prompt skips the second. By
  // the law in the prompt, a = 0.01 and b = 0.5 give s = 1 at M = 10000.
  if (!AskFloat(window, a, static_cast<float>(pc.SofMLawA),
                "Using power-law s(M) = a*M^b. Enter a:", "") ||
      !AskFloat(window, b, static_cast<float>(pc.SofMLawB),
                "Using power-law s(M) = a*M^b. Enter b:", "")) {
    FallBackToCM(window, 278, "information missing, switching off s(M)");
    return;
  }
  ShowNote(window, "using power law s(M) \n(disregard f/f0 and viscosity entry)", "");
  // Stored only once both answers are in, so giving up at b leaves the earlier pair intact rather
  // than mixing a new a with an old b.
  pc.SofMLawA = a;
  pc.SofMLawB = b;
}

void CmCMWithPriorKnowledgeVbarM(TXLAWindow& window) {
  if (AnswerHelp(window) || RefuseDlsData(window)) return;
  if (!SetContinuousModel(window, ModelKind::CMPriorVbar)) return;
  SelectModelKind(ModelKind::CMPriorVbar);
  window.CheckMenuItem(279, true);
  // With v0 = 0.70, a = 0.01 and s = 3, a mass of 8000 gives the cube root of 8, which is 2, and
  // so a vbar of 0.72.
  ShowNote(window, "using vbar(M)= v0 + a*[(M/10^s)]^1/3", "");
  PhysicalConstantsRecord& pc = PhysicalConstants;
  float v0 = 0.0f, a = 0.0f, s = 0.0f;
  if (!AskFloat(window, v0, static_cast<float>(pc.VbarLawV0), "Enter zero offset v0 (M=0):", "") ||
      !AskFloat(window, a, static_cast<float>(pc.VbarLawA), "Enter increment a:", "") ||
      !AskFloat(window, s, static_cast<float>(pc.VbarLawScaleExponent), "Enter M-scale s:", "")) {
    FallBackToCM(window, 279, "information missing, switching off vbar(M)");
    return;
  }
  // A power of ten that a double holds, its exponent cut toward 0.
  const std::optional<int> scale = WholeWithin(std::trunc(s), -300, 300);
  // An entry of 3.9 is used as 3 and -2.5 as -2, while 301 is refused. The refusal text quotes the
  // value as entered, not the cut one.
  if (!scale) {
    FallBackToCM(window, 279, WholeRefusalText("the M-scale s", s, -300, 300).c_str());
    return;
  }
  ShowNote(window, "using vbar(M) relationship \n(disregard vbar entry)", "");
  pc.VbarLawV0 = v0;
  pc.VbarLawA = a;
  pc.VbarLawScaleExponent = *scale;
}

void CmFMVsMWithScalingLaw(TXLAWindow& window) {
  if (RefuseDlsData(window)) return;
  if (ModelSelection.Kind == ModelKind::FMScalingLaw) return;
  ModelCommandState.DisplayHoldForCalibration = true;
  if (!SetContinuousModel(window, ModelKind::FMScalingLaw)) return;
  UncheckItems(window, {235, 275});
  window.CheckMenuItem(887, true);
  SelectModelKind(ModelKind::FMScalingLaw);
  ModelCommandLinks.InitDistributionPlot(true);
  DistributionSettingsRecord& ds = DistributionSettings;
  SetSlot(1, ds.Smin);
  SetSlot(5, ds.Smax);
  // Slot 11 carries ScalingKs in this model, so the frictional ratio must not count as fitted.
  ds.FrictionalRatioFitted = 0;
  SetSlot(11, ds.GeneralScalingLaw.ScalingKs, ds.ScalingKsFitted);
  SetSlot(18, ds.GeneralScalingLaw.ScalingExponent, ds.ScalingExponentFitted);
  // The fit flag of slot 10 carries the ScalingNoDeconvolution setting here.
  SetSlotFitted(10, ds.ScalingNoDeconvolution);
  // Overrides the flag passed to slot 18 just above: the exponent keeps its stored value but
  // starts out not fitted, in the settings and in the slot.
  ds.ScalingExponentFitted = 0;
  SetSlotFitted(18, 0);
  SyncParameterVector();
  // Calibration runs only after a yes, and the apology follows only a calibration that failed.
  // Neither a no nor a failure undoes the switch to this model.
  if (AskYesNo(window, "enter new s(M) power-law calibration?", "C(M) POWERLAW") &&
      !ModelCommandLinks.CalibrateCMPowerLaw(window))
    ShowNote(window, "sorry, s(M) power-law calibration failed!", "C(M) POWERLAW");
  SecondDerivativeUnlessSelected(window, true);
}

void CmElectrophoresisCVDistributionWithConstantD(TXLAWindow& window) {
  if (AnswerHelp(window) || RefuseWithoutElectrophoresisData(window)) return;
  // Stands before the test for the same kind, so choosing the command again still clears the plots
  // while leaving the model as it is.
  ClearDistributionPlotsIfShown();
  if (ModelSelection.Kind == ModelKind::ElectrophoresisCV) return;
  if (!SetContinuousModel(window, ModelKind::ElectrophoresisCV)) return;
  SelectModelKind(ModelKind::ElectrophoresisCV);
  SetFiniteElementChoice(false, true, false);
  UncheckItems(window, {235, 275});
  window.CheckMenuItem(513, true);
  ZeroConcentrations();
  SetConfidenceLevel(0.683f);
  SetResolution(100.0f);
  SetLimits(1.0f, 20.0f);
  // Unlike the ls-g* form for electrophoresis, this model has a diffusion coefficient: one
  // constant value in slot 3, fitted or not as the preset says.
  SetSlot(3, ModelPresets.ElectrophoresisConstantD, ModelPresets.ElectrophoresisConstantDFitted);
  LammSolverSettings.LammGridSize = 200;
  SyncParameterVector();
}
