#include "app/models/ModelCommandSupport.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cmath>
#include <functional>
#include <vector>

#include "app/models/ModelCommands.h"
#include "app/support/HelpPrompt.h"
#include "app/support/TXLAWindow.h"
#include "app/support/WindowHelpers.h"
#include "data/DataSetLinks.h"
#include "data/ScanDataSet.h"
#include "data/ScanReaderOptions.h"
#include "state/SolventConditions.h"
#include "distributions/ContiGrid.h"
#include "models/ParameterPacking.h"
#include "models/SlotMeanings.h"
#include "models/SimulationArrays.h"
#include "models/TempParameterFile.h"
#include "state/FitControl.h"
#include "state/LammSolverSettings.h"
#include "state/ModelParameters.h"
#include "state/ParameterVector.h"
#include "numerics/Hydrodynamics.h"
#include "ui/Boxes.h"
#include "ui/Sounds.h"
#include "state/Links.h"

ModelCommandLinksRecord ModelCommandLinks;
ModelPresetsRecord ModelPresets;
ModelCommandStateRecord ModelCommandState;

namespace {

struct LinksInstaller {
  LinksInstaller() { ResetModelCommandLinks(); }
};
const LinksInstaller installLinks;

}  // namespace

void ResetModelCommandLinks() {
  ModelCommandLinksRecord& l = ModelCommandLinks;
  l.ClearDistributionPlots = [] {
    if (GridServices.ClearDistributionPlots) GridServices.ClearDistributionPlots();
  };
  l.InitDistributionPlot = links::Unwired;
  l.ResetEqTest = links::Unwired;
  l.MwScreenOpen = links::Unwired;
  l.CloseMwScreen = links::Unwired;
  l.ExtrapolationDataExist = links::Unwired;
  l.FreeExtrapolationData = links::Unwired;
  l.CalibrateCMPowerLaw = links::Unwired;
  l.ToggleFitMAndS = [](TXLAWindow& window) {
    FitControl.MassInsteadOfD = !FitControl.MassInsteadOfD;
    window.CheckMenuItem(217, FitControl.MassInsteadOfD);
  };
  l.CheckBufferSedCompatibility = [](TXLAWindow& window) {
    if (TempParameterFileLinks.CheckBufferSedCompatibility)
      TempParameterFileLinks.CheckBufferSedCompatibility(window.Handle());
  };
}

bool AnswerHelp(TXLAWindow& window) {
  if (!window.MenuHelpMode) return false;
  OnlineHelpPrompt(window);
  window.MenuHelpMode = false;
  return true;
}

void ShowNote(TXLAWindow& window, const std::string& text, const std::string& caption,
              platform::BoxIcon icon) {
  DialogBusyScope busy(window);
  platform::Current().ShowMessageBox(
      {window.Handle(), text, caption, icon, platform::BoxButtons::Ok});
}

bool AskYesNo(TXLAWindow& window, const std::string& text, const std::string& caption) {
  DialogBusyScope busy(window);
  const platform::BoxAnswer answer = platform::Current().ShowMessageBox(
      {window.Handle(), text, caption, platform::BoxIcon::Question, platform::BoxButtons::YesNo});
  return answer == platform::BoxAnswer::Yes;
}

bool AskFloat(TXLAWindow& window, float& value, float defaultValue, const char* prompt,
              const char* caption) {
  DialogBusyScope busy(window);
  return InputFloatIn(window.Handle(), value, defaultValue, true, prompt, caption);
}

bool DlsDataLoaded() {
  return DlsDataMode;
}

bool EquilibriumDataLoaded() {
  return ScanDataSet.EquilibriumDataMode;
}

bool ElectrophoresisDataLoaded() {
  return ScanDataSet.ElectrophoresisData;
}

bool ScansLoaded() {
  return ScanDataSet.NFILES > 0;
}

float LastScanTemperature() {
  if (DlsDataLoaded() || !ScansLoaded()) return SolventConditions.BufferTemperature - 273.15f;
  return ScanDataSet.ScanHeaders[ScanDataSet.NFILES].Temperature;
}

namespace {

void RefuseWithError(TXLAWindow& window, const char* text) {
  PlayInfoSound();
  ShowNote(window, text, "ERROR");
}

}  // namespace

bool RefuseDlsData(TXLAWindow& window) {
  if (!DlsDataLoaded()) return false;
  RefuseWithError(window, "this model is not implemented for DLS data");
  return true;
}

bool RefuseEquilibriumData(TXLAWindow& window) {
  if (!EquilibriumDataLoaded()) return false;
  RefuseWithError(window, "this model is not implemented for equilibrium data");
  return true;
}

bool RefuseWithoutDlsData(TXLAWindow& window) {
  if (DlsDataLoaded()) return false;
  RefuseWithError(window, "need DLS data for this analysis");
  return true;
}

bool RefuseWithoutElectrophoresisData(TXLAWindow& window) {
  if (ElectrophoresisDataLoaded()) return false;
  ShowNote(window, "need electrophoresis data for this model", "");
  return true;
}

void CheckItems(TXLAWindow& window, std::initializer_list<int> ids) {
  for (int id : ids) window.CheckMenuItem(id, true);
}

void UncheckItems(TXLAWindow& window, std::initializer_list<int> ids) {
  for (int id : ids) window.CheckMenuItem(id, false);
}

namespace {

// The field of the model parameters that holds a slot, and its fit flag.
struct SlotHome {
  float* value = nullptr;
  int* fitted = nullptr;
};

SlotHome HomeOf(int slot) {
  assert(slot >= 1 && slot <= ParameterCount);
  ModelParametersRecord& p = ModelParameters;
  const auto at = [](int k) { return static_cast<std::size_t>(k); };
  if (slot <= 4) return {&p.MassOrD[at(slot)], &p.MassOrDFitted[at(slot)]};
  if (slot <= 8) return {&p.SedCoefficient[at(slot - 4)], &p.SedCoefficientFitted[at(slot - 4)]};
  if (slot <= 12) return {&p.Concentration[at(slot - 8)], &p.ConcentrationFitted[at(slot - 8)]};
  if (slot == MeniscusSlot) return {&p.Meniscus, &p.MeniscusFitted};
  if (slot == BottomSlot) return {&p.Bottom, &p.BottomFitted};
  if (slot == BaselineSlot) return {&p.Baseline, &p.BaselineFitted};
  if (slot <= 19) return {&p.ExtraParameter[at(slot - 15)], &p.ExtraParameterFitted[at(slot - 15)]};
  if (slot <= 22) return {&p.SpareParameter[at(slot - 19)], &p.SpareParameterFitted[at(slot - 19)]};
  if (slot == 23) return {&p.LamellaWidth, &p.LamellaWidthFitted};
  return {};
}

}  // namespace

namespace {

// The slots and flags a model command set itself, while one runs.
struct SlotWriteLog {
  bool On = false;
  std::array<bool, ParameterCount + 1> Values{};
  std::array<bool, ParameterCount + 1> Flags{};
};
SlotWriteLog slotWrites;

void NoteValueWritten(int slot) {
  if (slotWrites.On) slotWrites.Values[static_cast<std::size_t>(slot)] = true;
}

void NoteFlagWritten(int slot) {
  if (slotWrites.On) slotWrites.Flags[static_cast<std::size_t>(slot)] = true;
}

}  // namespace

float SlotValue(int slot) {
  const SlotHome home = HomeOf(slot);
  return home.value ? *home.value : ParameterVector[static_cast<std::size_t>(slot)];
}

int SlotFitted(int slot) {
  const SlotHome home = HomeOf(slot);
  return home.fitted ? *home.fitted : ParameterFitted[static_cast<std::size_t>(slot)];
}

void SetSlot(int slot, float value) {
  const SlotHome home = HomeOf(slot);
  NoteValueWritten(slot);
  if (home.value) *home.value = value;
  if (slot == 24) ModelParameters.TimeOffset = value;
  if (slot >= 25)
    ModelParameters.NonidealMultiSetting[static_cast<std::size_t>(slot - 24)].Value = value;
  ParameterVector[static_cast<std::size_t>(slot)] = value;
}

void SetSlotFitted(int slot, int fitted) {
  const SlotHome home = HomeOf(slot);
  NoteFlagWritten(slot);
  if (home.fitted) *home.fitted = fitted;
  if (slot == 24) ModelParameters.TimeOffsetFitted = fitted != 0;
  if (slot >= 25)
    ModelParameters.NonidealMultiSetting[static_cast<std::size_t>(slot - 24)].Flag = fitted;
  ParameterFitted[static_cast<std::size_t>(slot)] = fitted;
}

void SetSlot(int slot, float value, int fitted) {
  SetSlot(slot, value);
  SetSlotFitted(slot, fitted);
}

void SyncParameterVector() {
  PackParameterVector();
}

void ClearModelFitFlags() {
  for (int slot = 1; slot <= ParameterCount; ++slot) NoteFlagWritten(slot);
  ClearFitFlags();
}

namespace {

ModelPresetsRecord::KindSlots& LastUseOf(ModelKind kind) {
  return ModelPresets.LastUse[static_cast<std::size_t>(kind)];
}

ModelPresetsRecord::KindSlots CurrentSlots() {
  ModelPresetsRecord::KindSlots k;
  k.Used = true;
  k.MassForm = FitControl.MassInsteadOfD;
  for (int slot = 1; slot <= ParameterCount; ++slot) {
    k.Value[static_cast<std::size_t>(slot)] = SlotValue(slot);
    k.Fitted[static_cast<std::size_t>(slot)] = SlotFitted(slot);
  }
  k.Parameters = ModelParameters;
  k.Solver = LammSolverSettings;
  k.TINoiseFitted = FitControl.TINoiseFitted;
  return k;
}

bool SameBits(float a, float b) {
  return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

// The loading's slot of a species of the discrete layout; its switch goes
// with it.
int LoadingSlot(int species) {
  return 2 * NCOMP + species;
}

int SwitchKey(ModelKind kind, int species) {
  return -SlotValueMeaning(kind, LoadingSlot(species));
}

void NoteSample(int key, float value, bool massForm, bool changed) {
  std::map<int, ModelPresetsRecord::SampleValue>& sample = ModelPresets.Sample;
  if (changed || sample.count(key) == 0) sample[key] = {value, massForm};
}

// What the user set in the kind left (typed, loaded or fitted there since
// it was entered) becomes the sample's; what its command preset does not.
// A kind the door did not see entered counts as set by the user whole.
void NoteTheUsersSample(ModelKind left, const ModelPresetsRecord::KindSlots& now) {
  const ModelPresetsRecord& pr = ModelPresets;
  const bool known = pr.EnteredKind == left && pr.Entered.MassForm == now.MassForm;
  const ModelPresetsRecord::KindSlots& entry = pr.Entered;
  for (int slot = 1; slot <= ParameterCount; ++slot) {
    if (!SampleValueFollowsTheUser(left, slot)) continue;
    const auto at = static_cast<std::size_t>(slot);
    NoteSample(SlotValueMeaning(left, slot), now.Value[at], now.MassForm,
               !known || !SameBits(now.Value[at], entry.Value[at]));
  }
  for (int k = 1; k <= NCOMP; ++k) {
    if (!SampleValueFollowsTheUser(left, LoadingSlot(k))) continue;
    const auto at = static_cast<std::size_t>(k);
    const int on = now.Parameters.ComponentOn[at];
    NoteSample(SwitchKey(left, k), static_cast<float>(on), now.MassForm,
               !known || on != entry.Parameters.ComponentOn[at]);
  }
}

// A kind used before has back the records beside its slots as it left
// them: the model parameters whole (species switches that are no sample's,
// the loading and noise modes, its column and overlay settings), the
// finite-element choice its command makes, the time-invariant noise. The
// slots keep what was given back or carried over above, the species
// switches follow the user's sample, and what describes the loaded data
// (the confirmed meniscus range, limits the user set) stays.
void GiveBackOwnRecords(ModelKind entered, const ModelPresetsRecord::KindSlots& own) {
  const ModelParametersRecord now = ModelParameters;
  ModelParameters = own.Parameters;
  for (int slot = 1; slot <= ParameterCount; ++slot) {
    const auto at = static_cast<std::size_t>(slot);
    SetSlot(slot, ParameterVector[at], ParameterFitted[at]);
  }
  ModelParametersRecord& p = ModelParameters;
  p.MeniscusRangeConfirmed = now.MeniscusRangeConfirmed;
  p.MeniscusBottomLimitsUserSet = now.MeniscusBottomLimitsUserSet;
  if (NeverSolvesLinearConcentrations(entered)) p.LinearConcentrations = false;
  const bool linearLoadings = p.LinearConcentrations && IsDiscreteSpeciesModel(entered);
  for (int k = 1; k <= NCOMP; ++k) {
    if (!SampleValueFollowsTheUser(entered, LoadingSlot(k))) continue;
    const auto sample = ModelPresets.Sample.find(SwitchKey(entered, k));
    if (sample == ModelPresets.Sample.end()) continue;
    const int on = sample->second.Value != 0.0f ? 1 : 0;
    // A species switched on here kept the loading's tick it had while off;
    // where the loadings are solved as linear parameters its loading is one
    // of them (shown ticked, flagged 0 as the dialog's derivation leaves
    // them), not also varied by the optimiser, to which it would change
    // nothing.
    if (on && !p.ComponentOn[static_cast<std::size_t>(k)] && linearLoadings)
      SetSlotFitted(LoadingSlot(k), 0);
    p.ComponentOn[static_cast<std::size_t>(k)] = on;
  }

  LammSolverSettingsRecord& l = LammSolverSettings;
  const bool otherMethod =
      l.FixedGrid != own.Solver.FixedGrid || l.MovingFrame != own.Solver.MovingFrame;
  l.AutomaticAlgorithm = own.Solver.AutomaticAlgorithm;
  l.FixedGrid = own.Solver.FixedGrid;
  l.MovingFrame = own.Solver.MovingFrame;
  l.FixedTimeStep = own.Solver.FixedTimeStep;
  l.AutoSGrid = own.Solver.AutoSGrid;
  l.AutoSGridValue = own.Solver.AutoSGridValue;
  // The grid size its command chose (the continuous models' own), which
  // the next model command gives back to the default.
  const bool otherSize = l.LammGridSize != own.Solver.LammGridSize;
  if (otherSize) {
    l.LammGridSize = own.Solver.LammGridSize;
    ModelSwitchState.LammGridSizeChangedByModel = l.LammGridSize != l.DefaultLammGridSize;
  }
  if (otherMethod || otherSize) ReallocateSimulationArrays();
  FitControl.TINoiseFitted = own.TINoiseFitted;
}

// A kind used before: what SlotValueComesBack names comes from its last
// use, whatever its command preset there (the distribution plot's rebuild,
// for one, takes the grid of the last distribution shown, which may be
// another kind's), and so do its fit flags and the records beside its
// slots. A kind not used yet: the slots that mean something else in `left`
// and that the command left as they were, as a fresh program has them.
// Either way, what describes the sample starts from what the user set last
// (SampleValueFollowsTheUser), where the command did not set it for a
// kind's first use.
void GiveBackOwnValues(ModelKind left, ModelKind entered, const SlotWriteLog& written) {
  const ModelPresetsRecord::KindSlots& own = LastUseOf(entered);
  // Its masses or D in the form it was left in, as its values come back.
  if (own.Used) FitControl.MassInsteadOfD = own.MassForm;
  const std::map<int, ModelPresetsRecord::SampleValue>& sample = ModelPresets.Sample;
  std::vector<MassOrDSlot> toConvert;
  const std::vector<MassOrDSlot> species = MassOrDSpeciesSlots(entered);
  // Given back in the form it was set in, with the s it had then.
  const auto convertFrom = [&toConvert, &species](int slot, bool massForm) {
    if (massForm == FitControl.MassInsteadOfD) return;
    for (const MassOrDSlot& m : species)
      if (m.Slot == slot) toConvert.push_back(m);
  };
  for (int slot = 1; slot <= ParameterCount; ++slot) {
    const auto at = static_cast<std::size_t>(slot);
    const auto users = SampleValueFollowsTheUser(entered, slot)
                           ? sample.find(SlotValueMeaning(entered, slot))
                           : sample.end();
    const bool otherValue =
        !written.Values[at] && SlotValueMeaning(left, slot) != SlotValueMeaning(entered, slot);
    if (users != sample.end() && (own.Used || !written.Values[at])) {
      SetSlot(slot, users->second.Value);
      convertFrom(slot, users->second.MassForm);
    } else if (own.Used ? SlotValueComesBack(left, entered, slot, written.Values[at])
                        : otherValue) {
      SetSlot(slot, own.Used ? own.Value[at] : FreshSlotValue(entered, slot));
      if (own.Used) convertFrom(slot, own.MassForm);
    }
    // Which values a fit varies is a choice of each analysis.
    const bool otherFlag =
        !written.Flags[at] && SlotFlagMeaning(left, slot) != SlotFlagMeaning(entered, slot);
    if (own.Used || otherFlag) SetSlotFitted(slot, own.Used ? own.Fitted[at] : 0);
  }
  if (!toConvert.empty()) ConvertMassOrDSlots(toConvert);
  if (own.Used) GiveBackOwnRecords(entered, own);
  // The records beside the vector (the non-ideality constants, the grid
  // options of the non-ideal c(s)) take what came back before the vector
  // is packed from them again.
  UnpackParameterVector();
  PackParameterVector();
}

}  // namespace

namespace {

// The door itself: the only place where the kind changes while a user's
// command runs. givesBack: the slots of another meaning that `enter` did
// not set come back from the entered kind's last use.
void ThroughTheDoor(const std::function<void()>& enter, bool givesBack) {
  const ModelDoorScope door;
  const ModelKind left = ModelSelection.Kind;
  const ModelPresetsRecord::KindSlots before = CurrentSlots();
  const SlotWriteLog outer = slotWrites;
  slotWrites = SlotWriteLog{};
  slotWrites.On = true;
  enter();
  const SlotWriteLog written = slotWrites;
  slotWrites = outer;
  const ModelKind entered = ModelSelection.Kind;
  if (entered == left || entered == ModelKind::NoModel) return;
  if (left != ModelKind::NoModel) {
    LastUseOf(left) = before;
    NoteTheUsersSample(left, before);
  }
  // The rmsd of the model left describes no fit of this one.
  FitControl.CurrentRmsd = 0.0f;
  FitControl.FitPointCount = 0.0f;
  // Nor do the discrete species' linear concentrations: left on, the
  // parameter dialog and the stored analysis would show this kind's slots
  // 9-12 (c(s)'s f/f0 among them) as fitted.
  if (NeverSolvesLinearConcentrations(entered)) ModelParameters.LinearConcentrations = false;
  if (givesBack) GiveBackOwnValues(left, entered, written);
  ModelPresets.EnteredKind = entered;
  ModelPresets.Entered = CurrentSlots();
}

}  // namespace

void EnterModelThroughCommand(TXLAWindow& window, void (*command)(TXLAWindow&)) {
  const ModelKind left = ModelSelection.Kind;
  ThroughTheDoor([&window, command] { command(window); }, true);
  window.CheckMenuItem(217, FitControl.MassInsteadOfD);
  // The window still shows the result of the model left (its curves,
  // residuals, noise and text): painted anew, it shows nothing this model
  // did not compute.
  if (ModelSelection.Kind != left) InvalidateMainWindow(window);
}

void EnterModelThroughRestore(const std::function<void()>& restore) {
  ThroughTheDoor(restore, false);
}

void SetFiniteElementChoice(bool automatic, bool claverie, bool movingHat) {
  LammSolverSettings.AutomaticAlgorithm = automatic;
  LammSolverSettings.FixedGrid = claverie;
  LammSolverSettings.MovingFrame = movingHat;
}

void SetFitMAndS(TXLAWindow& window, bool on) {
  if (FitControl.MassInsteadOfD != on) ModelCommandLinks.ToggleFitMAndS(window);
}

void ReallocateSimulationArrays() {
  ResizeSimulationArrays(LammSolverSettings.LammGridSize);
}

void SelectRegularizationChecked(TXLAWindow& window, RegularizationChoice choice) {
  SelectRegularization(DistributionSettings.RegularizationType, choice);
  window.CheckMenuItem(295, choice == RegularizationChoice::MaxEnt);
  window.CheckMenuItem(294, choice == RegularizationChoice::SecondDerivative);
  window.CheckMenuItem(1118, choice == RegularizationChoice::TP3);
}

bool SecondDerivativeOrBothSelected() {
  const RegularizationTypeRecord& r = DistributionSettings.RegularizationType;
  return r.SecondDerivativeRegularization || r.BothRegularizations;
}

void SetConfidenceLevel(float p) {
  SetSlot(2, p);
  ModelSwitchState.ModelPvaluePreset = p;
  DistributionSettings.RegularizationPvalue = p;
}

void SetResolution(float resolution) {
  DistributionSettings.Resolution = resolution;
  SetSlot(9, resolution);
}

void SetLimits(float smin, float smax) {
  DistributionSettings.Smin = smin;
  DistributionSettings.Smax = smax;
  SetSlot(1, smin);
  SetSlot(5, smax);
}

void ConvertOrDefaultLimits(const GridLimits* defaults) {
  DistributionSettingsRecord& ds = DistributionSettings;
  if (ScansLoaded() && ds.Smin > 1000.0f) {
    const float t = LastScanTemperature();
    for (float* limit : {&ds.Smin, &ds.Smax}) {
      const float d = DFromMass(*limit, t);
      *limit = SFromMassAndD(*limit, d, t);
    }
  } else if (defaults) {
    ds.Smin = defaults->smin;
    ds.Smax = defaults->smax;
  }
  SetSlot(1, ds.Smin);
  SetSlot(5, ds.Smax);
}

void ZeroConcentrations() {
  const ModelKind kind = ModelSelection.Kind;
  // A distribution holds its frictional ratio and the buffer's viscosity
  // in slots 11 and 12, which describe the sample and the solvent records
  // follow: no loading of its to clear.
  const bool distribution = IsContinuousModel(kind) && kind != ModelKind::ExtrapolateLsGStar;
  for (int slot = 9; slot <= 12; ++slot)
    if (!distribution || slot < 11) SetSlot(slot, 0.0f);
}

double ComplexConcentration(double a, double b, double K) {
  if (!(K > 0.0) || a <= 0.0 || b <= 0.0) return 0.0;
  // The smaller root of c^2 - (a + b + 1/K) c + a b = 0, written as
  // 2ab / (s + sqrt(s^2 - 4ab)) so that no difference of nearly equal
  // numbers loses the result when the binding is strong.
  const double s = a + b + 1.0 / K;
  const double discriminant = std::max(0.0, s * s - 4.0 * a * b);
  return 2.0 * a * b / (s + std::sqrt(discriminant));
}

const int AllModelCommandIds[ModelKindCount] = {
    198, 280, 281, 282, 291, 501, 536, 197,  229,  520, 228, 227, 893, 235, 526,  275, 267,
    277, 278, 279, 288, 539, 950, 503, 522,  502,  292, 293, 284, 523, 246, 511,  510, 513,
    514, 531, 521, 585, 587, 595, 598, 1099, 1100, 602, 603, 872, 887, 548, 1117, 870, 890};

void MarkSelectedModel(TXLAWindow& window) {
  for (int id : AllModelCommandIds)
    if (window.Menu().IsChecked(id)) return;
  const int selected = CommandIdOf(ModelSelection.Kind);
  if (selected != 0) window.CheckMenuItem(selected, true);
}

int CommandIdOf(ModelKind kind) {
  switch (kind) {
    case ModelKind::NoModel:
      return 0;
    case ModelKind::NonInteractingSpecies:
      return 198;
    case ModelKind::LinearLammSpecies:
      return 280;
    case ModelKind::ExternalLoadingCellSpecies:
      return 281;
    case ModelKind::Geometry282Species:
      return 282;
    case ModelKind::ElectrophoresisSpecies:
      return 291;
    case ModelKind::ZoneIndependentSpecies:
      return 246;
    case ModelKind::DiscreteStokesRadii:
      return 536;
    case ModelKind::CumulantAnalysis:
      return 890;
    case ModelKind::MonomerDimer:
      return 197;
    case ModelKind::MonomerTrimer:
      return 229;
    case ModelKind::SelfAssociation148:
      return 520;
    case ModelKind::SelfAssociation124:
      return 228;
    case ModelKind::ReactingABC:
      return 267;
    case ModelKind::NonidealSingleSpecies:
      return 227;
    case ModelKind::HinderedSingleSpecies:
      return 1099;
    case ModelKind::NonidealMultipleSpecies:
      return 893;
    case ModelKind::BuoyantMassEquilibrium:
      return 284;
    case ModelKind::BuoyantMassReactingAB:
      return 523;
    case ModelKind::ContinuousCM:
      return 235;
    case ModelKind::CMInvariantD:
      return 277;
    case ModelKind::CMVariant278:
      return 278;
    case ModelKind::CMPriorVbar:
      return 279;
    case ModelKind::FMScalingLaw:
      return 887;
    case ModelKind::ContinuousCS:
      return 275;
    case ModelKind::NonidealCS:
      return 585;
    case ModelKind::HinderedCS:
      return 1100;
    case ModelKind::CSWithMsTable:
      return 587;
    case ModelKind::CSWithOneDiscrete:
      return 531;
    case ModelKind::CSConformationalChange:
      return 514;
    case ModelKind::CSBimodalFf0:
      return 548;
    case ModelKind::CSBimodalFf0OneDiscrete:
      return 870;
    case ModelKind::CSFixFf0FloatingVbar:
      return 602;
    case ModelKind::CSGeneralScalingLaw:
      return 872;
    case ModelKind::CSWormlikeChain:
      return 603;
    case ModelKind::CSFlotation:
      return 1117;
    case ModelKind::CSFf0:
      return 595;
    case ModelKind::CSFf0OneDiscrete:
      return 598;
    case ModelKind::CSInvariantD:
      return 526;
    case ModelKind::CSLinearRods:
      return 521;
    case ModelKind::ElectrophoresisCV:
      return 513;
    case ModelKind::DlsIRh:
      return 503;
    case ModelKind::DlsIRhTimeCourse:
      return 522;
    case ModelKind::DlsID:
      return 502;
    case ModelKind::LsGStar:
      return 288;
    case ModelKind::LsGStarOneDiscrete:
      return 539;
    case ModelKind::HybridCSLsGStar:
      return 950;
    case ModelKind::ElectrophoresisLsGStar:
      return 501;
    case ModelKind::ZoneCS:
      return 511;
    case ModelKind::ZoneLsGStar:
      return 510;
    case ModelKind::ExtrapolateLsGStar:
      return 293;
    case ModelKind::VanHoldeWeischet:
      return 292;
  }
  return 0;
}

void KeepDiscreteSpecies() {
  ModelPresetsRecord& pr = ModelPresets;
  pr.DiscreteSpeciesKept = true;
  pr.DiscreteSpeciesMassForm = FitControl.MassInsteadOfD;
  for (int slot = 1; slot <= 8; ++slot) pr.DiscreteSpeciesSlot[slot] = SlotValue(slot);
}

void RestoreDiscreteSpecies() {
  const ModelPresetsRecord& pr = ModelPresets;
  const bool massForm = FitControl.MassInsteadOfD;
  if (pr.DiscreteSpeciesKept && pr.DiscreteSpeciesMassForm == massForm) {
    for (int slot = 1; slot <= 8; ++slot) SetSlot(slot, pr.DiscreteSpeciesSlot[slot]);
    return;
  }
  for (int slot = 1; slot <= 8; ++slot) SetSlot(slot, 0.0f);
  SetSlot(1, massForm ? 50000.0f : 5.0f);
  SetSlot(5, 4.0f);
}
