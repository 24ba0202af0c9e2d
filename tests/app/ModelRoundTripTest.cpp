// A model left for another and entered again through the menu comes back
// as the user left it, over every pair of kinds that sedimentation velocity
// data allow: every byte of the records the model commands read or write
// and the user sets, the model parameters (species switches, values,
// loadings, fit flags, the cell's ends, the noise and loading modes; a
// distribution's grid, confidence level and solvent live in its slots'
// homes there), the solver settings and the fit control's settings. The
// records beside the parameter vector (distribution settings, engine
// constants, solvent) are made from these at every entry. Nothing is typed
// in the kind visited: whatever its command presets stays with it.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/ModelCommandsFixture.h"
#include "models/ParameterPacking.h"

namespace model_round_trip_test {

// The bytes of a record as they stand, to be compared with a later copy.
template <typename Record>
std::vector<unsigned char> BytesOf(const Record& record) {
  static_assert(std::is_trivially_copyable_v<Record>);
  std::vector<unsigned char> bytes(sizeof(Record));
  std::memcpy(bytes.data(), &record, sizeof(Record));
  return bytes;
}

struct RecordBytes {
  const char* name;
  std::vector<unsigned char> bytes;
};

// The fit control's rmsd and point count describe the last fit, which
// belongs to no kind: the door clears them on every change of kind.
std::vector<unsigned char> FitControlSettingsBytes() {
  FitControlRecord f = FitControl;
  f.CurrentRmsd = 0.0f;
  f.FitPointCount = 0.0f;
  return BytesOf(f);
}

std::vector<RecordBytes> EveryRecord() {
  return {
      {"ModelParameters", BytesOf(ModelParameters)},
      {"LammSolverSettings", BytesOf(LammSolverSettings)},
      {"FitControl", FitControlSettingsBytes()},
  };
}

// The first differing word of each record that differs, as offsets and
// values (a float and an int reading of the four bytes).
std::string Differences(const std::vector<RecordBytes>& was, const std::vector<RecordBytes>& is) {
  std::ostringstream out;
  for (std::size_t r = 0; r < was.size(); ++r) {
    const auto& a = was[r].bytes;
    const auto& b = is[r].bytes;
    for (std::size_t k = 0; k < a.size(); ++k) {
      if (a[k] == b[k]) continue;
      const std::size_t word = k / 4 * 4;
      float fa = 0, fb = 0;
      int ia = 0, ib = 0;
      if (word + 4 <= a.size()) {
        std::memcpy(&fa, &a[word], 4);
        std::memcpy(&fb, &b[word], 4);
        std::memcpy(&ia, &a[word], 4);
        std::memcpy(&ib, &b[word], 4);
      }
      out << was[r].name << " byte " << k << ": " << fa << " (" << ia << ") became " << fb << " ("
          << ib << "); ";
      break;
    }
  }
  return out.str();
}

class ModelRoundTripTest : public ModelCommandsTest {
 protected:
  // Loaded data's cell: the scans end at the bottom.
  static void SectorCell() {
    ModelParameters.Meniscus = 5.9f;
    ModelParameters.Bottom = 7.147f;
    PackParameterVector();
  }

  // What a user sets in a kind: every slot's value and fit tick (but the
  // cell's values), every species switched on, the noise and loading modes
  // and the solver's method chosen by hand with a fixed time step; read
  // back as the kind holds them.
  static void TypeIntoTheKind() {
    PackParameterVector();
    for (int slot = 1; slot <= 22; ++slot) {
      if (slot != MeniscusSlot && slot != BottomSlot && slot != BaselineSlot)
        ParameterVector[slot] = 1.5f + 0.25f * static_cast<float>(slot);
      ParameterFitted[slot] = slot % 2;
    }
    UnpackParameterVector();
    ModelParametersRecord& p = ModelParameters;
    for (int k = 1; k <= NCOMP; ++k) p.ComponentOn[static_cast<std::size_t>(k)] = 1;
    p.RINoiseFitted = true;
    FitControl.TINoiseFitted = true;
    LammSolverSettingsRecord& l = LammSolverSettings;
    l.AutomaticAlgorithm = false;
    l.FixedGrid = !l.FixedGrid;
    l.MovingFrame = !l.FixedGrid;
    l.FixedTimeStep = !l.FixedTimeStep;
    UnpackParameterVector();
    PackParameterVector();
  }
};

// The kinds a velocity analysis may select, each entered from the start
// of the program.
std::vector<ModelKind> VelocityKinds(const std::function<void()>& fresh,
                                     const std::function<void(int)>& command) {
  std::vector<ModelKind> kinds;
  for (int k = 1; k <= ModelKindCount; ++k) {
    const auto kind = static_cast<ModelKind>(k);
    fresh();
    command(CommandIdOf(kind));
    if (ModelSelection.Kind == kind) kinds.push_back(kind);
  }
  return kinds;
}

TEST_F(ModelRoundTripTest, EveryKindComesBackWholeFromEveryOther) {
  const auto fresh = [this] {
    TearDown();
    SetUp();
  };
  const auto command = [this](int id) { window.OnCommand(id); };
  const std::vector<ModelKind> kinds = VelocityKinds(fresh, command);
  ASSERT_GT(kinds.size(), 30u);
  for (const ModelKind a : kinds) {
    fresh();
    SectorCell();
    command(CommandIdOf(a));
    TypeIntoTheKind();
    // The door notes the user's values as it is left: they are what the
    // kind must come back with.
    const std::vector<RecordBytes> left = EveryRecord();
    for (const ModelKind b : kinds) {
      if (b == a) continue;
      command(CommandIdOf(b));
      ASSERT_EQ(ModelSelection.Kind, b);
      command(CommandIdOf(a));
      ASSERT_EQ(ModelSelection.Kind, a);
      const std::string changed = Differences(left, EveryRecord());
      EXPECT_TRUE(changed.empty())
          << "kind " << static_cast<int>(a) << " (command " << CommandIdOf(a) << ") after kind "
          << static_cast<int>(b) << " (command " << CommandIdOf(b) << "): " << changed;
    }
  }
}

// Each distribution keeps its own confidence level through a model whose
// command presets another (ls-g*(s) presets 0.683), and the level the run
// reads is the one of the model entered.
TEST_F(ModelRoundTripTest, EachDistributionKeepsItsConfidenceLevel) {
  const auto typeLevel = [](float p) {
    PackParameterVector();
    ParameterVector[2] = p;
    UnpackParameterVector();
    PackParameterVector();
  };
  window.OnCommand(275);  // c(s)
  typeLevel(0.95f);
  window.OnCommand(235);  // c(M)
  typeLevel(0.90f);
  window.OnCommand(288);  // ls-g*(s)
  ASSERT_EQ(ModelSelection.Kind, ModelKind::LsGStar);
  for (const auto& [command, level] : {std::pair{275, 0.95f}, std::pair{235, 0.90f}}) {
    window.OnCommand(command);
    EXPECT_EQ(ParameterVector[2], level) << "command " << command;
    EXPECT_EQ(DistributionSettings.RegularizationPvalue, level) << "command " << command;
  }
}

}  // namespace model_round_trip_test
