#pragma once
// The model commands of the kinds that are not continuous distributions:
// discrete species in their geometries, self-association, reacting and
// non-ideal species, the light-scattering discrete analyses, the buoyant-mass
// equilibrium analyses and the van Holde-Weischet family. Each selects its
// kind and presets what the model needs; other code calls them as the menu
// does, with their questions and messages.

#include <string>
#include <vector>

#include "state/ModelSelection.h"

class CommandTable;
class TXLAWindow;

void CmNonInteractingDiscreteSpecies(TXLAWindow& window);
void CmLinearLammEquation(TXLAWindow& window);
void CmExternalLoadingCell(TXLAWindow& window);
void CmGeometry282Species(TXLAWindow& window);
void CmElectrophoresisLammEquationForDiscreteSpecies(TXLAWindow& window);
void CmAnalyticalZoneCentrifugationIndepSpecies(TXLAWindow& window);
void CmDiscreteStokesRadii(TXLAWindow& window);
void CmCumulantAnalysis(TXLAWindow& window);
void CmMonomerDimer(TXLAWindow& window);
void CmMonomerTrimer(TXLAWindow& window);
void CmSelfAssociation148(TXLAWindow& window);
void CmSelfAssociation124(TXLAWindow& window);
void CmReactingABC(TXLAWindow& window);
void CmSingleSpecies(TXLAWindow& window);
void CmHinderedSingleSpecies(TXLAWindow& window);
void CmMultipleSpecies(TXLAWindow& window);
void CmBuoyantMassEquilibrium(TXLAWindow& window);
void CmBuoyantMassReactingAB(TXLAWindow& window);
void CmVanHoldeWeischetTransform(TXLAWindow& window);
void CmExtrapolateLsGSAreaFractions(TXLAWindow& window);

// Enters the commands above in the command table.
void RegisterModelCommands(CommandTable& table);

// One model command: its id, handler, whether it answers the menu-help mode
// itself, the handler's name and the kind it selects.
struct ModelCommandEntry {
  int id = 0;
  // The command itself, and the command as the menu issues it (through
  // EnterModelThroughCommand).
  void (*handler)(TXLAWindow&) = nullptr;
  void (*menuHandler)(TXLAWindow&) = nullptr;
  bool answersHelp = false;
  const char* name = "";
  ModelKind kind = ModelKind::NoModel;
};

// Every model command, those above and the continuous ones.
std::vector<ModelCommandEntry> ModelCommandEntries();

// When no model command carries a check mark, marks the one of the selected
// kind: a model set without its command (read back from a parameter file,
// or the start's model after a batch run) must still show which it is.
void MarkSelectedModel(TXLAWindow& window);

// The model's name as its item in the Model menu reads ("" for NoModel).
std::string ModelMenuName(TXLAWindow& window, ModelKind kind);

// Run and Fit of a model that cannot describe the loaded kind of data (a
// light-scattering analysis left selected when sedimentation scans were
// loaded): refused with a box that names both. True when refused.
bool RefuseModelForLoadedData(TXLAWindow& window);

// Runs the command that selects `kind` (nothing for NoModel), inside a door
// already open (the restore of a stored analysis).
void IssueModelCommand(TXLAWindow& window, ModelKind kind);
// Enters `kind` as its menu item does, through the model door: what a
// command that needs a model of its own selects it with.
void EnterModelKind(TXLAWindow& window, ModelKind kind);

// A restored analysis resets the model and re-selects its kind through the
// commands of this window, keeping the regularisation it restored.
void InstallModelCommandsForReload(TXLAWindow& window);
