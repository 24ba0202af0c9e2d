#pragma once
// The transfer between the model parameters as the user sees them
// (ModelParameters) and the optimisers' flat vector of 34 values with fit
// flags (ParameterVector, ParameterFitted). Every fit, the parameter dialog,
// the temporary parameter file and the report go through Pack and Unpack, so
// the slot layout is the contract between all of them:
//
//   1-4    MassOrD[k]         molar mass (Da) or D (1e-7 cm^2/s)
//   5-8    SedCoefficient[k]  S
//   9-12   Concentration[k]
//   13-15  Meniscus, Bottom, Baseline
//   16-19  ExtraParameter[1..4]
//   20-22  SpareParameter[1..3]
//   23     LamellaWidth of the zone models
//   24     TimeOffset
//   25-34  the ten settings of the non-ideal multi-species model
//
// Both directions also recompute what the current model derives from the
// slots (oligomer masses, the species-engine record) and, for continuous
// distribution models, copy the slots into DistributionSettings (grid,
// confidence level, frictional ratio, model parameters) and
// SolventConditions (vbar, density, viscosity, hydration).

#include <vector>

#include "state/ModelSelection.h"

// Set by the reload of a parameter file: the next Pack takes the fit flag of
// slot 4 from DistributionSettings.LogarithmicGrid instead of the other way
// round, once.
extern bool TakeLogSpacingFromSettings;

// The initial parameters of a fresh program (component 1 switched on with
// concentration 0.5, molar mass 50000 Da or D 5, s 4 S, all three fitted),
// then Pack.
void AllocParameterVector();

// ModelParameters -> ParameterVector and the records beside it.
void PackParameterVector();
// ParameterVector -> ModelParameters and the records beside it.
void UnpackParameterVector();

// Pack, clear every fit flag, Unpack: a new discrete model starts with
// nothing floating.
void ClearFitFlags();

// After the user changed the parameters: which systematic noise is fitted,
// whether the concentrations are solved as linear parameters (and hidden
// from the optimisers), and the masses derived from the monomer.
void DeriveFitModeFlags();
// The values of the model that a fit leaves where they are: the slots of
// ParameterVector neither floated nor solved as linear parts of the model
// (the loadings where the concentrations are linear, the baseline beside
// systematic noise), each after its slot number, and the solvent
// conditions. What, with the floated values, tells one model from another
// of the same floated values.
std::vector<float> HeldModelValues();
// Whether a slot is solved as a linear part of the model (a loading where
// the concentrations are linear, the baseline beside systematic noise): its
// value is a result of each solve, not an input of it.
bool SlotSolvedLinearly(int slot);
// The kinds whose concentrations are never solved as linear parameters:
// the mode, set by a discrete species fit, does not hold for them.
bool NeverSolvesLinearConcentrations(ModelKind kind);

// A slot that holds the molar mass (Da) or the diffusion coefficient
// (1e-7 cm^2/s) of a species, whichever FitControl.MassInsteadOfD says, and
// the slot of that species' s.
struct MassOrDSlot {
  int Slot = 0;
  int SSlot = 0;
};
// The slots a kind reads as M or D through the switch, and only those: the
// switch converts exactly these, and every simulation, kernel and dialog
// asks SlotReadAsMass of them, so that what converts and what is read so
// cannot part. Components 1-4 of the plain discrete layout (the models
// whose slots 1 and 5 are M and s of species 1, the projections' family);
// monomer and oligomer of the monomer-oligomer models; the three species of
// the 1-2-4 and 1-4-8 models (slots 1, 2, 12); A, B and AB of A + B <-> AB,
// in sedimentation and in equilibrium; the first species of the non-ideal
// species models; the discrete species of c(s) with one discrete component
// (slot 10 with its s in slot 6). None for every other kind: there slots
// 1-4 hold grid limits, confidence levels, solvent values, radii, cumulants
// or extinctions, and a discrete species of a distribution is a mass.
std::vector<MassOrDSlot> MassOrDSpeciesSlots(ModelKind kind);
// Whether the current kind reads the slot as a molar mass (else as D): the
// switch, for a slot of MassOrDSpeciesSlots. Asking of a slot the kind does
// not read through the switch is a programming error.
bool SlotReadAsMass(int slot);
// The same for a kind named by the caller (a grid point of a kind that is
// not, or not yet, the current model).
bool SlotReadAsMass(ModelKind kind, int slot);
// Converts those slots of the vector between M and D by the Svedberg
// equation with each species' s and the current solvent (GasConstantRT,
// VbarRho); the same formula serves both directions. A value that is not
// positive becomes 0. Nothing else is touched.
void ConvertMassOrDSlots(const std::vector<MassOrDSlot>& slots);
