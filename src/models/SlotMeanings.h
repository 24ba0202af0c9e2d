#pragma once
// What each slot of the parameter vector means to a model kind, as a code:
// two kinds read a slot (or its fit flag) alike exactly when their codes for
// it are equal. The cell (meniscus, bottom, baseline), the time offset and
// the non-ideal multi-species settings mean the same to every kind; the
// species of the discrete layout to every kind that reads them there; the
// grid, confidence level, solvent and frictional ratio to the distributions
// whose packing reads them alike. Everything else belongs to its kind (or
// to the family of kinds that shares its packing): a model entered from
// another kind takes nothing of it.

#include "state/ModelSelection.h"

int SlotValueMeaning(ModelKind kind, int slot);
int SlotFlagMeaning(ModelKind kind, int slot);

// Whether a kind used before, entered after `left`, takes a slot's value
// (or fit flag) back from its own last use. Every setting of its own
// analysis comes back, whatever `left` or the command's presets put there
// (grid limits, resolution, f/f0, grid options, the values of the kind or
// its family), and so does whatever `left` reads otherwise. What describes
// the sample or the cell carries over where both read it alike (the cell,
// the time offset, the non-ideal settings, the species of the discrete
// layout, the reacting pair, a distribution's solvent and vbar); a
// distribution's solvent and vbar set by the command (from the program's
// solvent records) stay as set. A distribution's confidence level is its
// own, as its resolution is.
bool SlotValueComesBack(ModelKind left, ModelKind entered, int slot, bool setByCommand);
bool SlotFlagComesBack(ModelKind left, ModelKind entered, int slot);

// Whether a slot's value describes the sample or the cell as the user set
// it, for every kind that reads it alike (the cell, the time offset, the
// non-ideal settings, the species of the discrete layout, the reacting
// pair): what the user typed or a fit found there in one kind is what the
// next kind reading it alike starts from, while what a model command preset
// there (a column's end, cleared loadings) stays with that kind. The
// distributions' solvent is not among them: it comes from the program's
// solvent records.
bool SampleValueFollowsTheUser(ModelKind kind, int slot);

// What a slot holds for a kind used for the first time, where its command
// sets nothing: species 1 of a fresh program where the kind reads the
// species of the discrete layout (50000 Da or D 5, 4 S, loading 0.5), 0
// elsewhere.
float FreshSlotValue(ModelKind kind, int slot);
