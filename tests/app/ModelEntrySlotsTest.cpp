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

}  // namespace
