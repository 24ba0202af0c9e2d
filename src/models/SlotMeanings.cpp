#include "models/SlotMeanings.h"

#include "models/ErrorProjections.h"
#include "state/FitControl.h"
#include "state/ParameterVector.h"

namespace {

using K = ModelKind;

// Families of meaning; a code is the family and the slot.
enum class MeaningGroup {
  EveryKind = 1,
  DiscreteSpecies,         // M or D, s and loading of components 1-4
  ReactingPair,            // A + B <-> AB, in sedimentation and equilibrium
  Distribution,            // confidence level, resolution, solvent, hydration
  GridInS,                 // grid limits of the distributions in s
  GridInM,                 // ... in molar mass
  GridInRh,                // ... in Stokes radius
  GridInD,                 // ... in D
  GridInVelocity,          // ... in electrophoretic velocity
  GridOptions,             // the flags "grid from file" and "logarithmic grid"
  FrictionalRatio,         // the global f/f0 and its fit
  Vbar,                    // vbar of a distribution
  ScalingLaw,              // Ks and bs of s = Ks M^bs
  DiscreteOfDistribution,  // the discrete species of a c(s) beside its grid
  DiscreteBesideFf0,       // the discrete species in slots 16 and 17
  Ff0Grid,                 // the f/f0 grid of c(s, f/f0)
  SecondFf0,               // the second f/f0 of the bimodal and flotation c(s)
  Nonideality,             // log ks and log kd of the non-ideal c(s)
  OwnKind = 100,           // + the kind
};

int MeaningCode(MeaningGroup group, int slot) {
  return static_cast<int>(group) * 64 + slot;
}

int OwnMeaning(ModelKind kind, int slot) {
  return MeaningCode(MeaningGroup::OwnKind, slot) + static_cast<int>(kind) * 64;
}

bool IsPlainSpeciesLayout(ModelKind kind) {
  return HoldsSAndMOfSpeciesOne(kind);
}

// Slots 1-12 of a distribution.
int DistributionMeaning(ModelKind kind, int slot) {
  switch (slot) {
    case 1:
    case 5:
      switch (kind) {
        case K::ContinuousCM:
        case K::CMInvariantD:
        case K::CMVariant278:
        case K::CMPriorVbar:
        case K::FMScalingLaw:
          return MeaningCode(MeaningGroup::GridInM, slot);
        case K::DlsIRh:
        case K::DlsIRhTimeCourse:
          return MeaningCode(MeaningGroup::GridInRh, slot);
        case K::DlsID:
          return MeaningCode(MeaningGroup::GridInD, slot);
        case K::ElectrophoresisCV:
        case K::ElectrophoresisLsGStar:
          return MeaningCode(MeaningGroup::GridInVelocity, slot);
        default:
          return MeaningCode(MeaningGroup::GridInS, slot);
      }
    case 2:
    case 4:
    case 7:
    case 9:
    case 12:
      return MeaningCode(MeaningGroup::Distribution, slot);
    case 3:
      // The scaling laws show vbar there but read none.
      if (kind == K::CSFixFf0FloatingVbar || kind == K::ElectrophoresisCV ||
          kind == K::CSGeneralScalingLaw || kind == K::FMScalingLaw)
        return OwnMeaning(kind, slot);
      return MeaningCode(MeaningGroup::Vbar, slot);
    case 11:
      switch (kind) {
        case K::CSFixFf0FloatingVbar:
        case K::CSWormlikeChain:
        case K::CSInvariantD:
        case K::CSLinearRods:
        case K::DlsIRhTimeCourse:
          return OwnMeaning(kind, slot);
        case K::CSGeneralScalingLaw:
        case K::FMScalingLaw:
          return MeaningCode(MeaningGroup::ScalingLaw, slot);
        default:
          return MeaningCode(MeaningGroup::FrictionalRatio, slot);
      }
    default:
      break;
  }
  // Slots 6, 8 and 10.
  switch (kind) {
    case K::CSWithOneDiscrete:
    case K::CSWithMsTable:
    case K::NonidealCS:
    case K::HinderedCS:
    case K::LsGStarOneDiscrete:
    case K::HybridCSLsGStar:
      if (slot == 6 || slot == 10) return MeaningCode(MeaningGroup::DiscreteOfDistribution, slot);
      return OwnMeaning(kind, slot);
    case K::CSFf0:
    case K::CSFf0OneDiscrete:
      return MeaningCode(MeaningGroup::Ff0Grid, slot);
    case K::CSBimodalFf0:
    case K::CSBimodalFf0OneDiscrete:
    case K::CSFlotation:
      return MeaningCode(MeaningGroup::SecondFf0, slot);
    case K::CSConformationalChange:
    case K::CSWormlikeChain:
      return OwnMeaning(kind, slot);
    default:
      return OwnMeaning(kind, slot);
  }
}

// Slots 16-22: the extra and spare parameters, unused by most kinds.
int ExtraMeaning(ModelKind kind, int slot) {
  if ((kind == K::CSFf0OneDiscrete || kind == K::CSBimodalFf0OneDiscrete) &&
      (slot == 16 || slot == 17))
    return MeaningCode(MeaningGroup::DiscreteBesideFf0, slot);
  if ((kind == K::CSGeneralScalingLaw || kind == K::FMScalingLaw) && slot == 18)
    return MeaningCode(MeaningGroup::ScalingLaw, slot);
  if ((kind == K::NonidealCS || kind == K::HinderedCS) && (slot == 20 || slot == 21))
    return MeaningCode(MeaningGroup::Nonideality, slot);
  return MeaningCode(MeaningGroup::EveryKind, slot);
}

// Slots 1-12 of the kinds that are no distribution: the discrete layout's
// species where the kind reads them as such.
int SpeciesLayoutMeaning(ModelKind kind, int slot) {
  const int species = MeaningCode(MeaningGroup::DiscreteSpecies, slot);
  const bool firstSpecies = slot == 1 || slot == 5 || slot == 9;
  if (IsPlainSpeciesLayout(kind)) return species;
  switch (kind) {
    case K::DiscreteStokesRadii:
      // Radii in slots 1-4 (the command converts the species' D), s and
      // amplitudes as the discrete layout has them.
      return slot <= 4 ? OwnMeaning(kind, slot) : species;
    case K::CumulantAnalysis:
    case K::NonidealSingleSpecies:
    case K::HinderedSingleSpecies:
    case K::NonidealMultipleSpecies:
      return firstSpecies ? species : OwnMeaning(kind, slot);
    case K::MonomerDimer:
    case K::MonomerTrimer:
      return slot == 1 || slot == 5 ? species : OwnMeaning(kind, slot);
    case K::ReactingABC:
    case K::BuoyantMassReactingAB:
      return MeaningCode(MeaningGroup::ReactingPair, slot);
    default:
      return OwnMeaning(kind, slot);
  }
}

bool IsDistributionLayout(ModelKind kind) {
  return IsContinuousModel(kind) && kind != K::ExtrapolateLsGStar;
}

}  // namespace

int SlotValueMeaning(ModelKind kind, int slot) {
  if (slot >= MeniscusSlot && slot <= BaselineSlot)
    return MeaningCode(MeaningGroup::EveryKind, slot);
  // The lamella of the zone models, the time offset and the settings of
  // the non-ideal multi-species model keep one meaning and their own homes.
  if (slot >= 23) return MeaningCode(MeaningGroup::EveryKind, slot);
  if (slot >= 16) return ExtraMeaning(kind, slot);
  if (IsDistributionLayout(kind)) return DistributionMeaning(kind, slot);
  return SpeciesLayoutMeaning(kind, slot);
}

int SlotFlagMeaning(ModelKind kind, int slot) {
  if (slot > 12 || !IsDistributionLayout(kind)) return SlotValueMeaning(kind, slot);
  // A distribution's flags of slots 3 and 4 say whether its grid comes from
  // a file and whether it is logarithmic, whatever the values hold; those of
  // its grid, confidence level and solvent fit nothing and are its own.
  if (slot == 3 || slot == 4) return MeaningCode(MeaningGroup::GridOptions, slot);
  const int value = SlotValueMeaning(kind, slot);
  if (value / 64 == static_cast<int>(MeaningGroup::Distribution) || slot == 1 || slot == 5)
    return OwnMeaning(kind, slot);
  return value;
}

namespace {

MeaningGroup GroupOf(int code) {
  return static_cast<MeaningGroup>(code / 64);
}

bool DescribesTheSample(int code, int slot) {
  switch (GroupOf(code)) {
    case MeaningGroup::EveryKind:
    case MeaningGroup::DiscreteSpecies:
    case MeaningGroup::ReactingPair:
    case MeaningGroup::Vbar:
      return true;
    case MeaningGroup::Distribution:
      // The solvent and hydration; the resolution and the confidence level
      // are settings of each analysis.
      return slot != 9 && slot != 2;
    default:
      return false;
  }
}

}  // namespace

bool SlotValueComesBack(ModelKind left, ModelKind entered, int slot, bool setByCommand) {
  const int meaning = SlotValueMeaning(entered, slot);
  if (meaning == SlotValueMeaning(left, slot)) return !DescribesTheSample(meaning, slot);
  const bool fromSolventRecords =
      GroupOf(meaning) == MeaningGroup::Vbar ||
      (GroupOf(meaning) == MeaningGroup::Distribution && DescribesTheSample(meaning, slot));
  return !(setByCommand && fromSolventRecords);
}

bool SampleValueFollowsTheUser(ModelKind kind, int slot) {
  switch (GroupOf(SlotValueMeaning(kind, slot))) {
    case MeaningGroup::EveryKind:
    case MeaningGroup::DiscreteSpecies:
    case MeaningGroup::ReactingPair:
      return true;
    default:
      return false;
  }
}

bool SlotFlagComesBack(ModelKind left, ModelKind entered, int slot) {
  const int meaning = SlotFlagMeaning(entered, slot);
  return meaning != SlotFlagMeaning(left, slot) || !DescribesTheSample(meaning, slot);
}

float FreshSlotValue(ModelKind kind, int slot) {
  if (SlotValueMeaning(kind, slot) != MeaningCode(MeaningGroup::DiscreteSpecies, slot)) return 0.0f;
  switch (slot) {
    case 1:
      return FitControl.MassInsteadOfD ? 50000.0f : 5.0f;
    case 5:
      return 4.0f;
    case 9:
      return 0.5f;
    default:
      return 0.0f;
  }
}
