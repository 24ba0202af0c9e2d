// The model commands in the command table, and the links through which a
// restored analysis selects its model with the same commands.

#include <iterator>

#include "app/support/CommandTable.h"
#include "app/models/ContinuousModelCommands.h"
#include "app/models/ModelCommandSupport.h"
#include "app/models/ModelCommands.h"
#include "app/models/ModelSwitching.h"
#include "app/support/TXLAWindow.h"
#include "models/TempParameterFile.h"
#include "platform/Menu.h"
#include "state/ModelSelection.h"

namespace {

// A model command as the menu (and a batch run) issues it: the kind it
// enters takes nothing of another meaning from the kind it leaves.
template <CommandHandler Command>
void FromTheMenu(TXLAWindow& window) {
  // This runs the command inside the model door with giving back switched on. Once the kind has
  // changed, slots of another meaning that the command did not write come from the entered kind's
  // last use, or from fresh values on its first use. The door also ticks item 217 to match the
  // mass or D form and repaints the window.
  EnterModelThroughCommand(window, Command);
}

// The handler is a template argument, not a function parameter, so that one mention of it yields
// both the bare command and its menu wrapper. The two can't drift apart in the tables below, and
// FromTheMenu stays an ordinary function whose address can be taken.
template <CommandHandler Command>
constexpr ModelCommandEntry Entry(int id, bool answersHelp, const char* name, ModelKind kind) {
  // The order matters here: the bare command comes first and the wrapped one second. Both are
  // functions taking just the window, so a swap would still compile, but a restore would then run
  // the giving back and the menu would skip it.
  return {id, Command, &FromTheMenu<Command>, answersHelp, name, kind};
}

// answersHelp: the handler shows where help is found in menu-help mode.
const ModelCommandEntry kNonContinuousCommands[] = {
    Entry<&CmNonInteractingDiscreteSpecies>(198, true, "CmNonInteractingDiscreteSpecies",
                                            ModelKind::NonInteractingSpecies),
    Entry<&CmSingleSpecies>(227, true, "CmSingleSpecies", ModelKind::NonidealSingleSpecies),
    Entry<&CmMultipleSpecies>(893, false, "CmMultipleSpecies", ModelKind::NonidealMultipleSpecies),
    Entry<&CmAnalyticalZoneCentrifugationIndepSpecies>(
        246, true, "CmAnalyticalZoneCentrifugationIndepSpecies", ModelKind::ZoneIndependentSpecies),
    Entry<&CmDiscreteStokesRadii>(536, false, "CmDiscreteStokesRadii",
                                  ModelKind::DiscreteStokesRadii),
    Entry<&CmCumulantAnalysis>(890, false, "CmCumulantAnalysis", ModelKind::CumulantAnalysis),
    Entry<&CmLinearLammEquation>(280, true, "CmLinearLammEquation", ModelKind::LinearLammSpecies),
    Entry<&CmExternalLoadingCell>(281, true, "CmExternalLoadingCell",
                                  ModelKind::ExternalLoadingCellSpecies),
    Entry<&CmElectrophoresisLammEquationForDiscreteSpecies>(
        291, true, "CmElectrophoresisLammEquationForDiscreteSpecies",
        ModelKind::ElectrophoresisSpecies),
    Entry<&CmVanHoldeWeischetTransform>(292, true, "CmVanHoldeWeischetTransform",
                                        ModelKind::VanHoldeWeischet),
    Entry<&CmExtrapolateLsGSAreaFractions>(293, true, "CmExtrapolateLsGSAreaFractions",
                                           ModelKind::ExtrapolateLsGStar),
    Entry<&CmMonomerDimer>(197, true, "CmMonomerDimer", ModelKind::MonomerDimer),
    Entry<&CmMonomerTrimer>(229, true, "CmMonomerTrimer", ModelKind::MonomerTrimer),
    Entry<&CmSelfAssociation148>(520, true, "CmSelfAssociation148", ModelKind::SelfAssociation148),
    Entry<&CmSelfAssociation124>(228, true, "CmSelfAssociation124", ModelKind::SelfAssociation124),
    Entry<&CmReactingABC>(267, true, "CmReactingABC", ModelKind::ReactingABC),
    Entry<&CmHinderedSingleSpecies>(1099, true, "CmHinderedSingleSpecies",
                                    ModelKind::HinderedSingleSpecies),
    Entry<&CmGeometry282Species>(282, false, "CmGeometry282Species", ModelKind::Geometry282Species),
    Entry<&CmBuoyantMassEquilibrium>(284, false, "CmBuoyantMassEquilibrium",
                                     ModelKind::BuoyantMassEquilibrium),
    Entry<&CmBuoyantMassReactingAB>(523, false, "CmBuoyantMassReactingAB",
                                    ModelKind::BuoyantMassReactingAB),
};

// Lookups by kind take the first match, so a kind may stand in just one row of the two tables. The
// id must agree with CommandIdOf, which the commands use to tick their own menu item. The name
// need not be that of the function: 235 is registered as SetContinuousModel. Light-scattering and
// electrophoresis distributions belong here as well.
const ModelCommandEntry kContinuousCommands[] = {
    Entry<&CmNonidealCS>(585, false, "CmNonidealCS", ModelKind::NonidealCS),
    Entry<&CmContinuousCMDistribution>(235, true, "SetContinuousModel", ModelKind::ContinuousCM),
    Entry<&CmCMWithInvariantD>(277, true, "CmCMWithInvariantD", ModelKind::CMInvariantD),
    Entry<&CmCMWithPriorKnowledgeVbarM>(279, true, "CmCMWithPriorKnowledgeVbarM",
                                        ModelKind::CMPriorVbar),
    Entry<&CmFMVsMWithScalingLaw>(887, false, "CmFMVsMWithScalingLaw", ModelKind::FMScalingLaw),
    Entry<&CmContinuousCSDistribution>(275, true, "CmContinuousCSDistribution",
                                       ModelKind::ContinuousCS),
    Entry<&CmContinuousCSConformationalChangeModel>(
        514, true, "CmContinuousCSConformationalChangeModel", ModelKind::CSConformationalChange),
    Entry<&CmContinuousCSWithInvariantD>(526, true, "CmContinuousCSWithInvariantD",
                                         ModelKind::CSInvariantD),
    Entry<&CmContinuousCSWith1DiscreteComponent>(531, false, "CmContinuousCSWith1DiscreteComponent",
                                                 ModelKind::CSWithOneDiscrete),
    Entry<&CmContinuousCSWithBimodalFF0>(548, false, "CmContinuousCSWithBimodalFF0",
                                         ModelKind::CSBimodalFf0),
    Entry<&CmContinuousCSWithBimodalFF0And1DiscreteComponent>(
        870, false, "CmContinuousCSWithBimodalFF0And1DiscreteComponent",
        ModelKind::CSBimodalFf0OneDiscrete),
    Entry<&CmContinuousCSWithFixFF0AndFloatingVbar>(
        602, false, "CmContinuousCSWithFixFF0AndFloatingVbar", ModelKind::CSFixFf0FloatingVbar),
    Entry<&CmContinuousCSForWormlikeChain>(603, false, "CmContinuousCSForWormlikeChain",
                                           ModelKind::CSWormlikeChain),
    Entry<&CmContinuousCSWithGeneralScalingLaw>(872, false, "CmContinuousCSWithGeneralScalingLaw",
                                                ModelKind::CSGeneralScalingLaw),
    Entry<&CmContinuousCSWithMSTable>(587, false, "CmContinuousCSWithMSTable",
                                      ModelKind::CSWithMsTable),
    Entry<&CmContinuousCSWithFlotation>(1117, false, "CmContinuousCSWithFlotation",
                                        ModelKind::CSFlotation),
    Entry<&CmContinuousCSFf0>(595, false, "CmContinuousCSFf0", ModelKind::CSFf0),
    Entry<&CmContinuousCSFf0With1DiscreteComponent>(
        598, false, "CmContinuousCSFf0With1DiscreteComponent", ModelKind::CSFf0OneDiscrete),
    Entry<&CmLsGStarS>(288, true, "CmLsGStarS", ModelKind::LsGStar),
    Entry<&CmLsGSWith1DiscreteLammEqComponent>(539, false, "CmLsGSWith1DiscreteLammEqComponent",
                                               ModelKind::LsGStarOneDiscrete),
    Entry<&CmHybridCSLsGS>(950, false, "CmHybridCSLsGS", ModelKind::HybridCSLsGStar),
    Entry<&CmAnalyticalZoneCentrifugationCS>(511, true, "CmAnalyticalZoneCentrifugationCS",
                                             ModelKind::ZoneCS),
    Entry<&CmAnalyticalZoneCentrifugationLsGS>(510, true, "CmAnalyticalZoneCentrifugationLsGS",
                                               ModelKind::ZoneLsGStar),
    Entry<&CmDLSContinuousIRhDistribution>(503, true, "CmDLSContinuousIRhDistribution",
                                           ModelKind::DlsIRh),
    Entry<&CmDLSContinuousIDDistribution>(502, true, "CmDLSContinuousIDDistribution",
                                          ModelKind::DlsID),
    Entry<&CmContinuousIRhTimeCourse>(522, true, "CmContinuousIRhTimeCourse",
                                      ModelKind::DlsIRhTimeCourse),
    Entry<&CmElectrophoresisLsGV>(501, true, "CmElectrophoresisLsGV",
                                  ModelKind::ElectrophoresisLsGStar),
    Entry<&CmElectrophoresisCVDistributionWithConstantD>(
        513, true, "CmElectrophoresisCVDistributionWithConstantD", ModelKind::ElectrophoresisCV),
    Entry<&CmContinuousModel1100>(1100, false, "CmContinuousModel1100", ModelKind::HinderedCS),
    Entry<&CmContinuousCSLinearRods>(521, true, "CmContinuousCSLinearRods",
                                     ModelKind::CSLinearRods),
    Entry<&CmCMWithPowerLawSM>(278, true, "CmCMWithPowerLawSM", ModelKind::CMVariant278),
};

// The range is half open, with last pointing one past the final entry. What goes into the command
// table is menuHandler, so a command picked by id passes through the model door.
void AddAll(CommandTable& table, const ModelCommandEntry* first, const ModelCommandEntry* last) {
  for (const ModelCommandEntry* e = first; e != last; ++e)
    table.Add(e->id, e->menuHandler, e->answersHelp, e->name);
}

}  // namespace

// Both tables are copied into a new vector on each call, whether or not they have been registered.
// The callers below loop over this temporary directly, which keeps it alive until their loop ends;
// a reference to an entry must not be kept beyond that.
std::vector<ModelCommandEntry> ModelCommandEntries() {
  std::vector<ModelCommandEntry> all(std::begin(kNonContinuousCommands),
                                     std::end(kNonContinuousCommands));
  all.insert(all.end(), std::begin(kContinuousCommands), std::end(kContinuousCommands));
  return all;
}

// This adds only the first table. The continuous commands are unknown to the command table until
// RegisterContinuousModelCommands has run too.
void RegisterModelCommands(CommandTable& table) {
  AddAll(table, std::begin(kNonContinuousCommands), std::end(kNonContinuousCommands));
}

void RegisterContinuousModelCommands(CommandTable& table) {
  AddAll(table, std::begin(kContinuousCommands), std::end(kContinuousCommands));
}

// The name comes from the window's present menu, not from the entry's own name. The result is
// empty when the kind has no entry, as with NoModel, or when the menu holds no item with its id,
// so callers need wording for that case.
std::string ModelMenuName(TXLAWindow& window, ModelKind kind) {
  for (const ModelCommandEntry& e : ModelCommandEntries()) {
    if (e.kind != kind) continue;
    const platform::MenuItem* item = window.Menu().Find(e.id);
    if (item != nullptr) return platform::PlainMenuText(item->text);
  }
  return {};
}

namespace {

// The kind of the loaded scans in words, for the refusal below.
std::string LoadedScanKind() {
  // Velocity scans are the fallback and are not tested for. The caller must already have ruled out
  // light-scattering data and an empty data set, since either would be called velocity scans here.
  if (EquilibriumDataLoaded()) return "sedimentation equilibrium scans";
  if (ElectrophoresisDataLoaded()) return "electrophoresis scans";
  return "sedimentation velocity scans";
}

}  // namespace

// The model commands refuse sedimentation models while light-scattering
// data are loaded; the way back (a light-scattering analysis still selected
// when scans are loaded) is refused here, where it would compute.
bool RefuseModelForLoadedData(TXLAWindow& window) {
  // Three conditions must hold together for a refusal: scans are loaded, they are not
  // light-scattering data, and the selected kind is a light-scattering model. With no scans loaded
  // the answer is false, so this is no check that there is something to compute.
  if (!ScansLoaded() || DlsDataLoaded() || !IsDlsModel(ModelSelection.Kind)) return false;
  std::string model = ModelMenuName(window, ModelSelection.Kind);
  // A menu text such as Model X is put in quotes, giving: The "Model X" model describes. An empty
  // name gives: The selected model describes.
  model = model.empty() ? "selected" : "\"" + model + "\"";
  const std::string text = "The " + model +
                           " model describes dynamic light scattering data, but the loaded data "
                           "are " +
                           LoadedScanKind() +
                           ": nothing was computed.\nChoose a model for these data in the Model "
                           "menu.";
  // The selection is left as it is, so the same refusal comes again until the user picks another
  // model or loads other data. True tells the caller that the user has been informed and that it
  // must stop.
  ShowNote(window, text, "MODEL AND DATA DO NOT MATCH", platform::BoxIcon::Warning);
  return true;
}

// This has the same effect as choosing the model in the menu, including the values given back from
// its last use. A kind without an entry is passed over silently. The command may also decline, for
// instance because of the loaded data, so a caller that depends on the switch should look at
// ModelSelection.Kind afterwards.
void EnterModelKind(TXLAWindow& window, ModelKind kind) {
  for (const ModelCommandEntry& e : ModelCommandEntries())
    if (e.kind == kind) {
      e.menuHandler(window);
      return;
    }
}

// Unlike EnterModelKind, this calls the bare command, which leaves its own presets in the slots
// and opens no door. A restore needs this: it already runs within one door, and a nested one would
// give back last-use values in the middle of it.
void IssueModelCommand(TXLAWindow& window, ModelKind kind) {
  for (const ModelCommandEntry& e : ModelCommandEntries())
    if (e.kind == kind) {
      e.handler(window);
      return;
    }
}

// The links keep a pointer to this window and ignore the handle they are called with. The window
// must therefore outlive them, or they must be installed again for its successor.
void InstallModelCommandsForReload(TXLAWindow& window) {
  TempParameterFileLinksRecord& l = TempParameterFileLinks;
  TXLAWindow* w = &window;
  l.ResetModelFlags = [w](platform::WindowHandle) { ResetModelFlags(*w); };
  l.IssueModelCommand = [w](platform::WindowHandle, ModelKind kind) {
    const bool keep = ModelSwitchState.KeepRegularizationOnSwitch;
    // The setting holds for this one command. It is turned on for a continuous kind and off for
    // any other, even if it was on before, and the saved value is put back afterwards so that
    // later switches find it unchanged.
    ModelSwitchState.KeepRegularizationOnSwitch = IsContinuousModel(kind);
    IssueModelCommand(*w, kind);
    ModelSwitchState.KeepRegularizationOnSwitch = keep;
  };
  l.ThroughModelDoor = [](platform::WindowHandle, const std::function<void()>& restore) {
    // The restore passes through the door without giving back, so the slot values it loads stand.
    // If the kind changed, the door still remembers the slots of the kind left, clears the rmsd
    // and fit point count, and records the restored state as the starting point from which the
    // user's later changes are told.
    EnterModelThroughRestore(restore);
  };
  l.ClearFlotationGridReset = [] { ModelSwitchState.FlotationLimitsPending = false; };
}
