// Entering a model through its menu command takes nothing of another
// meaning from the model left: whatever values and fit flags the model
// left held, the model entered is the same, but for what means the same in
// both (the cell, the time offset and the non-ideal settings everywhere;
// the species a discrete model shares; the grid and solvent the
// distributions share), which carries over.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <set>
#include <string>

#include "app/ModelCommandsFixture.h"
#include "models/ParameterPacking.h"
#include "models/SlotMeanings.h"

namespace {

class ModelEntrySlotsTest : public ModelCommandsTest {};

struct Entered {
  std::array<float, ParameterCount + 1> values{};
  std::array<int, ParameterCount + 1> flags{};
};

// Each pair: the first model is entered through its command, its slots 1-12
// then hold one of two sets of values and all fit flags on or all off,
// except the values and flags that mean the same to the second model
// (held: as the first model's command set them); then the second model's
// command. The second model comes out the same in every slot and flag.
// (Slots 13-34, the cell, the time offset and the non-ideal settings, mean
// the same to every kind.)
TEST_F(ModelEntrySlotsTest, EnteringAModelTakesNothingOfAnotherMeaning) {
  const std::set<int> gridOptions = {3, 4};  // grid from file, logarithmic grid
  const struct Pair {
    const char* name;
    int from, to;
    std::set<int> heldValues, heldFlags;
  } pairs[] = {
      {"non-interacting species -> c(s)", 198, 275, {}, {}},
      {"monomer-dimer -> non-interacting species", 197, 198, {1, 5}, {1, 5}},
      {"non-interacting species -> monomer-dimer", 198, 197, {1, 5}, {1, 5}},
      {"1-4-8 self-association -> A + B <-> AB", 520, 267, {}, {}},
      {"A + B <-> AB -> non-ideal single species", 267, 227, {}, {}},
      {"non-ideal single species -> monomer-trimer", 227, 229, {1, 5}, {1, 5}},
      {"c(s) -> non-interacting species", 275, 198, {}, {}},
      // vbar and f/f0 change places.
      {"c(s) -> c(s) with fixed f/f0 and floating vbar",
       275,
       602,
       {1, 2, 3, 4, 5, 7, 9, 11, 12},
       gridOptions},
      {"c(s) with fixed f/f0 and floating vbar -> c(s)",
       602,
       275,
       {1, 2, 3, 4, 5, 7, 9, 11, 12},
       gridOptions},
      {"c(s) -> c(s) with one discrete component",
       275,
       531,
       {1, 2, 3, 4, 5, 7, 9, 11, 12},
       {3, 4, 11}},
  };
  for (const Pair& pair : pairs) {
    SCOPED_TRACE(pair.name);
    std::vector<Entered> results;
    for (const float scale : {1.0f, 2.0f}) {
      for (const int flag : {0, 1}) {
        TearDown();
        SetUp();
        window.OnCommand(pair.from);
        ASSERT_EQ(CheckedModelItems().back(), pair.from);
        PackParameterVector();
        for (int slot = 1; slot <= 12; ++slot) {
          if (pair.heldValues.count(slot) == 0)
            ParameterVector[slot] = scale * (1.5f + 0.25f * static_cast<float>(slot));
          if (pair.heldFlags.count(slot) == 0) ParameterFitted[slot] = flag;
        }
        UnpackParameterVector();
        PackParameterVector();
        window.OnCommand(pair.to);
        ASSERT_EQ(CheckedModelItems().back(), pair.to);
        Entered e;
        for (int slot = 1; slot <= ParameterCount; ++slot) {
          e.values[slot] = ParameterVector[slot];
          e.flags[slot] = ParameterFitted[slot];
        }
        results.push_back(e);
      }
    }
    for (std::size_t k = 1; k < results.size(); ++k) {
      for (int slot = 1; slot <= ParameterCount; ++slot) {
        EXPECT_EQ(std::memcmp(&results[k].values[slot], &results[0].values[slot], sizeof(float)), 0)
            << "variant " << k << ", slot " << slot << ": " << results[0].values[slot] << " / "
            << results[k].values[slot];
        EXPECT_EQ(results[k].flags[slot], results[0].flags[slot])
            << "variant " << k << ", flag of slot " << slot;
      }
    }
  }
}

// The data a kind's command accepts: velocity scans, light scattering,
// electrophoresis or equilibrium scans (only the mode, nothing loaded).
enum class DataMode { Velocity, Dls, Electrophoresis, Equilibrium };

void SetDataMode(DataMode mode) {
  DlsDataMode = mode == DataMode::Dls;
  ScanDataSet.ElectrophoresisData = mode == DataMode::Electrophoresis;
  ScanDataSet.EquilibriumDataMode = mode == DataMode::Equilibrium;
}

struct Typed {
  std::array<float, ParameterCount + 1> values{};
  std::array<int, ParameterCount + 1> flags{};
  bool massForm = true;
};

// Values and flags typed into the current model as its dialog takes them
// (slots 1-12 and 16-22; the cell stays), distinct for each seed, and read
// back as the model holds them.
Typed TypeValues(int seed) {
  PackParameterVector();
  for (int slot = 1; slot <= 22; ++slot) {
    if (slot >= MeniscusSlot && slot <= BaselineSlot) continue;
    ParameterVector[slot] =
        1.5f + 0.25f * static_cast<float>(slot) + 0.125f * static_cast<float>(seed);
    ParameterFitted[slot] = (slot + seed) % 2;
  }
  UnpackParameterVector();
  PackParameterVector();
  Typed t;
  for (int slot = 1; slot <= ParameterCount; ++slot) {
    t.values[slot] = ParameterVector[slot];
    t.flags[slot] = ParameterFitted[slot];
  }
  t.massForm = FitControl.MassInsteadOfD;
  return t;
}

// What the entered kind need not have back from its last use: what
// describes the sample or the cell and reads alike in both (as a plain
// discrete model reads it: the cell, the time offset, the non-ideal
// settings, the species of the discrete layout; or as the reacting pair
// does), which carries over, and a distribution's confidence level, vbar
// and solvent, which come from the program's solvent and preset records.
bool NotItsOwn(ModelKind entered, ModelKind left, int slot, bool flag) {
  const auto meaning = [slot, flag](ModelKind k) {
    return flag ? SlotFlagMeaning(k, slot) : SlotValueMeaning(k, slot);
  };
  if (meaning(entered) == meaning(left) &&
      (meaning(entered) == meaning(ModelKind::NonInteractingSpecies) ||
       meaning(entered) == meaning(ModelKind::ReactingABC)))
    return true;
  const bool solvent = slot == 2 || slot == 3 || slot == 4 || slot == 7 || slot == 12;
  return !flag && solvent && meaning(entered) == meaning(ModelKind::ContinuousCS);
}

bool IsMassOrDSlot(ModelKind kind, int slot) {
  for (const MassOrDSlot& m : MassOrDSpeciesSlots(kind))
    if (m.Slot == slot) return true;
  return false;
}

// Every kind, entered again after any other kind its data allow, with
// values typed in each: it has its own last values and flags back (grid
// limits, resolution, f/f0, grid options, its own settings), whatever the
// other kind or its own command's presets put there, but for what the two
// read alike and that describes the sample, which carries over.
TEST_F(ModelEntrySlotsTest, EveryKindComesBackWithItsOwnValuesFromEveryOther) {
  for (const DataMode mode :
       {DataMode::Velocity, DataMode::Dls, DataMode::Electrophoresis, DataMode::Equilibrium}) {
    // The kinds whose commands take this data.
    std::vector<ModelKind> kinds;
    for (int k = 1; k <= ModelKindCount; ++k) {
      const auto kind = static_cast<ModelKind>(k);
      TearDown();
      SetUp();
      SetDataMode(mode);
      window.OnCommand(CommandIdOf(kind));
      if (ModelSelection.Kind == kind) kinds.push_back(kind);
    }
    for (const ModelKind a : kinds) {
      TearDown();
      SetUp();
      SetDataMode(mode);
      window.OnCommand(CommandIdOf(a));
      Typed own = TypeValues(1);
      for (const ModelKind b : kinds) {
        if (b == a) continue;
        SCOPED_TRACE("kind " + std::to_string(static_cast<int>(a)) + " entered again after kind " +
                     std::to_string(static_cast<int>(b)) + ", data mode " +
                     std::to_string(static_cast<int>(mode)));
        window.OnCommand(CommandIdOf(b));
        ASSERT_EQ(ModelSelection.Kind, b);
        const bool otherForm = TypeValues(2).massForm;
        window.OnCommand(CommandIdOf(a));
        ASSERT_EQ(ModelSelection.Kind, a);
        const bool formKept =
            FitControl.MassInsteadOfD == own.massForm && otherForm == own.massForm;
        for (int slot = 1; slot <= ParameterCount; ++slot) {
          const bool converted = !formKept && IsMassOrDSlot(a, slot);
          if (!converted && !NotItsOwn(a, b, slot, false)) {
            EXPECT_EQ(ParameterVector[slot], own.values[slot]) << "slot " << slot;
          }
          if (!NotItsOwn(a, b, slot, true)) {
            EXPECT_EQ(ParameterFitted[slot], own.flags[slot]) << "flag of slot " << slot;
          }
        }
        own = TypeValues(1);
      }
    }
  }
}

}  // namespace
