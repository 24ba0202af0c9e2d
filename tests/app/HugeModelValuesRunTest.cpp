// A value typed into the model dialog far beyond what a sample could have
// (a log10 K of 1e9) neither crashes a Run nor keeps it computing without
// end: the Run either computes a model or says in a box why it could not.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/WindowRunFixture.h"
#include "app/models/ModelCommands.h"

namespace {

namespace sv = synthetic_velocity;

constexpr int kHugeValueParameters = 212;

struct HugeValueCase {
  const char* command;  // the model command as the Model menu names it
  int field;            // the dialog's entry
  const char* text;     // what the user types there
  const char* named;    // how a refusal names the value
};

std::ostream& operator<<(std::ostream& os, const HugeValueCase& c) {
  return os << c.command << " " << c.named << " = " << c.text;
}

class HugeModelValuesRunTest : public WindowRunTest,
                               public testing::WithParamInterface<HugeValueCase> {
 protected:
  static std::optional<ModelCommandEntry> Command(const std::string& name) {
    for (const ModelCommandEntry& e : ModelCommandEntries())
      if (name == e.name) return e;
    return std::nullopt;
  }
};

TEST_P(HugeModelValuesRunTest, RunComputesOrIsRefusedNamingTheValue) {
  const HugeValueCase& c = GetParam();
  // One 4 S species in three short scans.
  LoadVelocityScans(3, 41, 0.025, {{4.0, 6e-7, 0.6}});
  const std::optional<ModelCommandEntry> e = Command(c.command);
  ASSERT_TRUE(e.has_value()) << c.command;
  window.OnCommand(e->id);
  ASSERT_EQ(ModelSelection.Kind, e->kind);

  platform::FormState typed;
  typed.texts[c.field] = c.text;
  backend().ScriptForm(typed);
  window.OnCommand(kHugeValueParameters);
  backend().ClearLog();
  const float rmsd = Run();
  std::string said;
  for (const std::string& line : backend().Log()) said += line + "\n";
  // A Run that cannot compute says so in a box: it names the value, or the
  // result it could not compute; it never shows a result that is no number.
  const bool refused =
      said.find(c.named) != std::string::npos || said.find("The run failed") != std::string::npos;
  const bool computed = rmsd >= 0.0f && std::isfinite(rmsd);
  EXPECT_NE(refused, computed) << "rmsd " << rmsd << ", said:\n" << said;
}

const HugeValueCase kHugeValues[] = {
    {"CmSelfAssociation148", 420, "1e9", "log10(K1)"},
    {"CmSelfAssociation124", 420, "1e9", "log10(K1)"},
    {"CmMonomerDimer", 407, "1e9", "s = 1e+09 S"},
    {"CmMonomerTrimer", 407, "1e9", "s = 1e+09 S"},
    {"CmSingleSpecies", 407, "1e9", "s = 1e+09 S"},
};

INSTANTIATE_TEST_SUITE_P(DialogEntries, HugeModelValuesRunTest, testing::ValuesIn(kHugeValues));

}  // namespace
