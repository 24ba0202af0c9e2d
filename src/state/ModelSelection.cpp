/*
 * Keeps the current model kind and its geometry switches in step, and sorts kinds into families.
 * SelectModelKind writes both, deriving the switches through GeometryOf, and CurrentGeometry reads
 * them back. The door and command scopes only move counters, which SelectModelKind consults to
 * recognise a change that bypassed the door. ModelKindStandIn and StartModelSelection write the
 * selection directly, without that check.
 */
#include "state/ModelSelection.h"

#include <cassert>
#include <cstdio>

ModelSelectionRecord ModelSelection;
ModelSwitchStateRecord ModelSwitchState;

// A kind not listed falls to the sector cell, so a new kind solved in another geometry needs its
// own case.
LammGeometry GeometryOf(ModelKind kind) {
  switch (kind) {
    case ModelKind::LinearLammSpecies:
      return LammGeometry::LinearLamm;
    case ModelKind::ExternalLoadingCellSpecies:
      return LammGeometry::ExternalLoading;
    case ModelKind::Geometry282Species:
      return LammGeometry::Geometry282;
    case ModelKind::ElectrophoresisSpecies:
    case ModelKind::ElectrophoresisCV:
      return LammGeometry::LinearForceElectrophoresis;
    default:
      return LammGeometry::SectorCell;
  }
}

// Reads the switches and not the kind, so during a ModelKindStandIn it still answers with the
// model's own geometry.
LammGeometry CurrentGeometry() {
  const LammGeometryRecord& g = ModelSelection.LammGeometry;
  if (g.LinearLamm) return LammGeometry::LinearLamm;
  if (g.ExternalLoadingCell) return LammGeometry::ExternalLoading;
  if (g.Geometry282) return LammGeometry::Geometry282;
  if (g.LinearForceElectrophoresis) return LammGeometry::LinearForceElectrophoresis;
  return LammGeometry::SectorCell;
}

namespace {

// Counters and not flags, so that scopes can nest: with two doors open, closing the inner one
// leaves 1 and the door still counts as open.
int doorsOpen = 0;
int userCommands = 0;
int strayChanges = 0;
bool strayChangeTold = false;
StrayModelKindWatch* watch = nullptr;

}  // namespace

ModelDoorScope::ModelDoorScope() {
  ++doorsOpen;
}

ModelDoorScope::~ModelDoorScope() {
  --doorsOpen;
}

UserCommandScope::UserCommandScope() {
  ++userCommands;
}

UserCommandScope::~UserCommandScope() {
  --userCommands;
}

ModelKindStandIn::ModelKindStandIn(ModelKind standIn) : kept_(ModelSelection.Kind) {
  ModelSelection.Kind = standIn;
}

ModelKindStandIn::~ModelKindStandIn() {
  ModelSelection.Kind = kept_;
}

// Replaces the whole record, including InvertBand and VanHoldeWeischetFlotation; ModelSwitchState
// keeps its values.
void StartModelSelection() {
  ModelSelection = ModelSelectionRecord{};
}

int StrayModelKindChanges() {
  return strayChanges;
}

StrayModelKindWatch::StrayModelKindWatch() {
  watch = this;
}

// A later watch may have taken over the pointer, and the end of an earlier one must not detach it.
// When the later one ends, the earlier is not reattached.
StrayModelKindWatch::~StrayModelKindWatch() {
  if (watch == this) watch = nullptr;
}

void SelectModelKind(ModelKind kind) {
  // Selecting the current kind again is no change, and a change outside any user command passes
  // without a door.
  if (kind != ModelSelection.Kind && userCommands > 0 && doorsOpen == 0) {
    ++strayChanges;
    if (watch != nullptr) {
      ++watch->count_;
      // Recorded before the assignment below, while ModelSelection.Kind is still the kind being
      // left.
      watch->last_ = {ModelSelection.Kind, kind};
    } else {
      // A build without assertions goes on with the kind set: the count
      // alone reaches nobody, so the first such change is said where a
      // user or a tester sees it.
      if (!strayChangeTold) {
        strayChangeTold = true;
        std::fprintf(stderr,
                     "taluvo: the model kind changed from %d to %d outside the model door (a "
                     "fault of the program; the analysis goes on with kind %d)\n",
                     static_cast<int>(ModelSelection.Kind), static_cast<int>(kind),
                     static_cast<int>(kind));
        std::fflush(stderr);
      }
      // A negated string literal is false, so this fails wherever assertions are compiled in, with
      // the text in its message.
      assert(!"the model kind changed outside the model door");
    }
  }
  ModelSelection.Kind = kind;
  const LammGeometry geometry = GeometryOf(kind);
  LammGeometryRecord& g = ModelSelection.LammGeometry;
  // All four switches are assigned, so the previous geometry's is cleared: going from
  // LinearLammSpecies to ContinuousCS leaves every one false.
  g.LinearLamm = geometry == LammGeometry::LinearLamm;
  g.ExternalLoadingCell = geometry == LammGeometry::ExternalLoading;
  g.Geometry282 = geometry == LammGeometry::Geometry282;
  g.LinearForceElectrophoresis = geometry == LammGeometry::LinearForceElectrophoresis;
}

// An unlisted kind answers false without any warning, so a new kind has to be considered in each
// of these queries.
bool IsContinuousModel(ModelKind k) {
  switch (k) {
    case ModelKind::ContinuousCM:
    case ModelKind::CMInvariantD:
    case ModelKind::CMVariant278:
    case ModelKind::CMPriorVbar:
    case ModelKind::FMScalingLaw:
    case ModelKind::ContinuousCS:
    case ModelKind::NonidealCS:
    case ModelKind::HinderedCS:
    case ModelKind::CSWithMsTable:
    case ModelKind::CSWithOneDiscrete:
    case ModelKind::CSConformationalChange:
    case ModelKind::CSBimodalFf0:
    case ModelKind::CSBimodalFf0OneDiscrete:
    case ModelKind::CSFixFf0FloatingVbar:
    case ModelKind::CSGeneralScalingLaw:
    case ModelKind::CSWormlikeChain:
    case ModelKind::CSFlotation:
    case ModelKind::CSFf0:
    case ModelKind::CSFf0OneDiscrete:
    case ModelKind::CSInvariantD:
    case ModelKind::CSLinearRods:
    case ModelKind::ElectrophoresisCV:
    case ModelKind::DlsIRh:
    case ModelKind::DlsIRhTimeCourse:
    case ModelKind::DlsID:
    case ModelKind::LsGStar:
    case ModelKind::LsGStarOneDiscrete:
    case ModelKind::HybridCSLsGStar:
    case ModelKind::ElectrophoresisLsGStar:
    case ModelKind::ZoneCS:
    case ModelKind::ZoneLsGStar:
    case ModelKind::ExtrapolateLsGStar:
      return true;
    default:
      return false;
  }
}

bool IsDiscreteSpeciesModel(ModelKind k) {
  switch (k) {
    case ModelKind::NonInteractingSpecies:
    case ModelKind::LinearLammSpecies:
    case ModelKind::ExternalLoadingCellSpecies:
    case ModelKind::Geometry282Species:
    case ModelKind::ElectrophoresisSpecies:
    case ModelKind::ZoneIndependentSpecies:
    case ModelKind::DiscreteStokesRadii:
    case ModelKind::CumulantAnalysis:
      return true;
    default:
      return false;
  }
}

// Each kind listed here is also a continuous model.
bool UsesStandardCSKernel(ModelKind k) {
  switch (k) {
    case ModelKind::ContinuousCS:
    case ModelKind::LsGStar:
    case ModelKind::LsGStarOneDiscrete:
    case ModelKind::ElectrophoresisLsGStar:
    case ModelKind::ZoneCS:
    case ModelKind::ZoneLsGStar:
      return true;
    default:
      return false;
  }
}

bool IsZoneModel(ModelKind k) {
  return k == ModelKind::ZoneIndependentSpecies || k == ModelKind::ZoneCS ||
         k == ModelKind::ZoneLsGStar;
}

// LsGStarOneDiscrete, HybridCSLsGStar and ExtrapolateLsGStar answer false here.
bool IsLsGStarModel(ModelKind k) {
  return k == ModelKind::LsGStar || k == ModelKind::ElectrophoresisLsGStar ||
         k == ModelKind::ZoneLsGStar;
}

// The families overlap: ExtrapolateLsGStar is also continuous, VanHoldeWeischet is not.
bool IsVanHoldeWeischetFamily(ModelKind k) {
  return k == ModelKind::VanHoldeWeischet || k == ModelKind::ExtrapolateLsGStar;
}

bool IsNonidealCsFamily(ModelKind k) {
  return k == ModelKind::NonidealCS || k == ModelKind::HinderedCS;
}

bool HasConstantD(ModelKind k) {
  return k == ModelKind::CMInvariantD || k == ModelKind::ElectrophoresisCV;
}

// Cuts across the other groups: the first three kinds are continuous, the last two discrete.
bool IsDlsModel(ModelKind k) {
  return k == ModelKind::DlsIRh || k == ModelKind::DlsIRhTimeCourse || k == ModelKind::DlsID ||
         k == ModelKind::DiscreteStokesRadii || k == ModelKind::CumulantAnalysis;
}

// Both kinds answer false to the continuous and the discrete query.
bool IsEquilibriumModel(ModelKind k) {
  return k == ModelKind::BuoyantMassEquilibrium || k == ModelKind::BuoyantMassReactingAB;
}
