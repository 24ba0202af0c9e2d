// Every number field of the parameter dialog of every model the Model menu
// offers, at a size no run can take. A count (grid points, f/f0 values,
// fractions, scans per step) is refused at its field, naming it, before
// anything is sized by it; it was taken, and found only deep in a later Run
// (a box naming "the settings in force") or not at all: the extrapolation's
// fractions of 1e9 sized 8 GB a step, 1e300 became an undefined integer.
// Every other field sizes nothing, so that the dialog's list of its counts
// is the whole class.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "app/ModelDialogFixture.h"
#include "app/models/ModelCommands.h"
#include "models/ModelSpecificEntries.h"
#include "models/ParametersCommand.h"
#include "models/ParamsBox.h"
#include "platform/FormDialog.h"

namespace model_dialog_counts_test {

using ModelDialogCountsTest = ModelDialogTest;

// The edit fields a user types in, from the dialog's own items.
std::vector<platform::FormItem> TypedFields(ModelKind kind) {
  std::vector<platform::FormItem> fields;
  for (const platform::FormItem& item : ParamsBoxLayout(kind, FitControl.MassInsteadOfD).items)
    if (item.kind == platform::FormControl::Edit && !item.readOnly) fields.push_back(item);
  return fields;
}

bool IsCount(ModelKind kind, int id) {
  for (const ParamsBoxCount& c : ParamsBoxCounts(kind))
    if (c.id == id) return true;
  return false;
}

// Every count of every dialog: beyond its range (a billion, beyond any
// float, infinite, not a number, negative, one outside either end) it is
// refused with the focus on its field and a message naming the field and
// the bound; at its most it is taken and shown so again. The s x f/f0
// models also hold the product of their two counts.
TEST_F(ModelDialogCountsTest, EveryCountIsRefusedAtItsFieldBeyondItsRange) {
  int counted = 0;
  for (const ModelCommandEntry& e : ModelCommandEntries()) {
    SCOPED_TRACE(e.name);
    TearDown();
    SetUp();
    if (!Enter(e)) continue;
    const std::vector<platform::FormItem> items =
        ParamsBoxLayout(e.kind, FitControl.MassInsteadOfD).items;
    for (const ParamsBoxCount& c : ParamsBoxCounts(e.kind)) {
      SCOPED_TRACE(c.what);
      ++counted;
      const platform::FormItem* item = platform::FindFormItem(items, c.id);
      ASSERT_TRUE(item != nullptr && item->kind == platform::FormControl::Edit && !item->readOnly);
      const std::string field = platform::FormFieldName(items, c.id);
      std::vector<std::string> beyond = {"1e9", "1e300", "inf",
                                         "nan", "-1",    std::to_string(c.most + 1)};
      if (c.fewest > 0) beyond.push_back(std::to_string(c.fewest - 1));
      for (const std::string& value : beyond) {
        SCOPED_TRACE(value);
        backend().ClearLog();
        EXPECT_FALSE(Type({{c.id, value}}));
        EXPECT_EQ(LogLinesWith("] refused, focus " + std::to_string(c.id)).size(), 1u);
        const std::vector<std::string> boxes = LogLinesWith("box [Input Error] (error) Invalid");
        EXPECT_EQ(boxes.size(), 1u);
        for (const std::string& box : boxes) EXPECT_NE(box.find(field), std::string::npos) << box;
      }
      // At its most, the other counts at their fewest (the s x f/f0
      // product holds then).
      std::map<int, std::string> most = {{c.id, std::to_string(c.most)}};
      for (const ParamsBoxCount& other : ParamsBoxCounts(e.kind))
        if (other.id != c.id) most[other.id] = std::to_string(std::max(other.fewest, 2));
      backend().ClearLog();
      EXPECT_TRUE(Type(most)) << testing::PrintToString(backend().Log());
      EXPECT_EQ(Shown(e.kind, c.id), c.most);
    }
    if (e.kind == ModelKind::CSFf0 || e.kind == ModelKind::CSFf0OneDiscrete) {
      // Each count within its bound, their product not.
      backend().ClearLog();
      EXPECT_FALSE(Type({{405, "101"}, {428, "100"}}));
      EXPECT_EQ(LogLinesWith("] refused, focus 428").size(), 1u);
      EXPECT_EQ(LogLinesWith("makes 10100 grid points, more than 10000").size(), 1u);
      EXPECT_TRUE(Type({{405, "100"}, {428, "100"}}));
    }
  }
  EXPECT_GE(counted, 30);
}

// What the arrays and loops of a run are sized by: the grid counts of
// every family the bound where arrays are made names (a distribution's
// points and f/f0 values, the Lamm equation's grids, the non-ideal c(s)
// model's grids), and the direct-boundary extrapolation's fractions and
// scans per step (slots 11 and 3 of that model alone).
std::vector<double> SizingCounts() {
  const DistributionSettingsRecord& d = DistributionSettings;
  const CtotSettingsRecord& c = CorrectionOptions.Ctot;
  const LammSolverSettingsRecord& l = LammSolverSettings;
  std::vector<double> counts = {d.Resolution,
                                d.Ff0GridCount,
                                static_cast<double>(d.FlotationSettings.FlotationGridN),
                                static_cast<double>(c.MovienGrid),
                                static_cast<double>(c.CtotRadialPoints),
                                static_cast<double>(l.MinGridSize),
                                static_cast<double>(l.MaxGridSize),
                                static_cast<double>(l.DefaultLammGridSize)};
  if (ModelSelection.Kind == ModelKind::ExtrapolateLsGStar) {
    counts.push_back(ParameterVector[3]);
    counts.push_back(ParameterVector[11]);
  }
  return counts;
}

// Every other field of every dialog, at 1e9: it sizes nothing (every count
// above stays as it was), whether the dialog takes it or refuses it at its
// field. A count missing from the dialog's list is found here: its field
// would move one.
TEST_F(ModelDialogCountsTest, EveryOtherFieldSizesNothing) {
  int fields = 0;
  for (const ModelCommandEntry& e : ModelCommandEntries()) {
    SCOPED_TRACE(e.name);
    TearDown();
    SetUp();
    if (!Enter(e)) continue;
    for (const platform::FormItem& field : TypedFields(e.kind)) {
      if (IsCount(e.kind, field.id)) continue;
      SCOPED_TRACE(field.id);
      ++fields;
      TearDown();
      SetUp();
      ASSERT_TRUE(Enter(e));
      const std::vector<double> before = SizingCounts();
      const bool taken = Type({{field.id, "1e9"}});
      EXPECT_EQ(SizingCounts(), before);
      if (taken) continue;
      // A refusal of the form names what the user typed by the focus (a
      // check after it, such as an f/f0 range, says so in a box).
      EXPECT_EQ(LogLinesWith("] refused, focus " + std::to_string(field.id)).size(),
                LogLinesWith("] refused, focus ").size());
    }
  }
  EXPECT_GE(fields, 300);
}

}  // namespace model_dialog_counts_test
