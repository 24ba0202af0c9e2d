// A species of a discrete model switched off and on again in the model
// Parameters dialog, as a user does: the fit ticks given to its
// concentration, M or D and s are the user's, so the dialog shows them while
// the species is off and they stand again when it is switched on; while it
// is off the fit varies none of them. The ticks were cleared at the
// switch-off and the species came back fixed.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/ModelDialogFixture.h"
#include "app/models/ModelCommands.h"
#include "models/FitDriver.h"
#include "models/FloatingItems.h"
#include "models/ParamsBox.h"
#include "platform/FormDialog.h"
#include "platform/HeadlessBackend.h"
#include "state/ModelParameters.h"

namespace species_switch_ticks_test {

using SpeciesSwitchTicksTest = ModelDialogTest;

constexpr int kSpecies = 2;

// The fit boxes of species 2 and the slots they tick; light-scattering
// data see D alone, so s and D of a species do not float together there.
struct FitBox {
  int id;
  int slot;
  const char* what;
};
std::vector<FitBox> FitBoxes() {
  std::vector<FitBox> boxes = {{ConcentrationFitId(kSpecies), 2 * NCOMP + kSpecies, "loading"},
                               {MassOrDFitId(kSpecies), kSpecies, "M or D"}};
  if (!DlsDataMode) boxes.push_back({SedCoefficientFitId(kSpecies), NCOMP + kSpecies, "s"});
  return boxes;
}

// The state the last parameter dialog of the kind opened with.
platform::FormState LastDialogShown(const platform::HeadlessBackend& backend, ModelKind kind) {
  const std::string caption = ParamsBoxLayout(kind, FitControl.MassInsteadOfD).title;
  const std::vector<platform::HeadlessBackend::ShownForm> forms = backend.ShownForms();
  for (auto f = forms.rbegin(); f != forms.rend(); ++f)
    if (f->caption == caption) return f->initial;
  ADD_FAILURE() << "no parameter dialog was shown";
  return {};
}

// Every discrete-species model the Model menu offers (the cumulant analysis
// has one decay, no species to switch).
TEST_F(SpeciesSwitchTicksTest, ASpeciesSwitchedOffAndOnKeepsItsFitTicks) {
  int kinds = 0;
  for (const ModelCommandEntry& e : ModelCommandEntries()) {
    if (!IsDiscreteSpeciesModel(e.kind) || e.kind == ModelKind::CumulantAnalysis) continue;
    SCOPED_TRACE(e.name);
    TearDown();
    SetUp();
    if (!Enter(e, false)) continue;
    ++kinds;
    std::map<int, int> ticked = {{ComponentOnId(kSpecies), 1}};
    for (const FitBox& b : FitBoxes()) ticked[b.id] = 1;
    ASSERT_TRUE(Type(
        {{ConcentrationId(kSpecies), "0.3"}, {MassOrDId(kSpecies), "3"}, {SedId(kSpecies), "7"}},
        ticked))
        << testing::PrintToString(backend().Log());

    ASSERT_TRUE(Type({}, {{ComponentOnId(kSpecies), 0}}));
    EXPECT_EQ(ModelParameters.ComponentOn[kSpecies], 0);
    for (const FitBox& b : FitBoxes()) EXPECT_FALSE(SlotFloats(b.slot)) << b.what;

    ASSERT_TRUE(Type({}, {{ComponentOnId(kSpecies), 1}}));
    const platform::FormState whileOff = LastDialogShown(backend(), e.kind);
    EXPECT_EQ(whileOff.checked.at(ComponentOnId(kSpecies)), 0);
    for (const FitBox& b : FitBoxes())
      EXPECT_EQ(whileOff.checked.at(b.id), 1) << b.what << " shown while the species is off";

    EXPECT_EQ(ModelParameters.ComponentOn[kSpecies], 1);
    // Each floats again; a loading may be solved with the others' as a
    // linear one instead.
    for (const FitBox& b : FitBoxes())
      EXPECT_TRUE(SlotFloats(b.slot) ||
                  (b.slot > 2 * NCOMP && ModelParameters.LinearConcentrations))
          << b.what;
    ASSERT_TRUE(Type({}));
    const platform::FormState onAgain = LastDialogShown(backend(), e.kind);
    for (const FitBox& b : FitBoxes())
      EXPECT_EQ(onAgain.checked.at(b.id), 1) << b.what << " shown once it is on again";
  }
  EXPECT_GE(kinds, 5);
}

const ModelCommandEntry& EntryOf(ModelKind kind) {
  static const std::vector<ModelCommandEntry> entries = ModelCommandEntries();
  for (const ModelCommandEntry& e : entries)
    if (e.kind == kind) return e;
  ADD_FAILURE() << "no model command";
  return entries.front();
}

// The species switches follow the user from one kind to the next; the fit
// ticks are each kind's own. A species that comes back switched on where
// its loading kept its tick, in a kind whose loadings are solved as linear
// parameters, is solved with the others (the dialog shows its loading
// ticked), not varied by the optimiser beside that solve, where it would
// change nothing.
TEST_F(SpeciesSwitchTicksTest, ASpeciesSwitchedOnInAnotherKindJoinsTheLinearLoadings) {
  const ModelCommandEntry& linear = EntryOf(ModelKind::NonInteractingSpecies);
  const ModelCommandEntry& other = EntryOf(ModelKind::LinearLammSpecies);
  linear.menuHandler(window);
  ASSERT_EQ(ModelSelection.Kind, ModelKind::NonInteractingSpecies);
  std::map<int, int> ticked = {{ComponentOnId(1), 1}, {ConcentrationFitId(1), 1}};
  ticked[ComponentOnId(kSpecies)] = 1;
  for (const FitBox& b : FitBoxes()) ticked[b.id] = 1;
  ASSERT_TRUE(Type({{ConcentrationId(kSpecies), "0.3"}, {SedId(kSpecies), "7"}}, ticked));
  ASSERT_TRUE(Type({}, {{ComponentOnId(kSpecies), 0}}));
  ASSERT_TRUE(ModelParameters.LinearConcentrations);

  other.menuHandler(window);
  ASSERT_EQ(ModelSelection.Kind, ModelKind::LinearLammSpecies);
  ASSERT_TRUE(Type({}, {{ComponentOnId(kSpecies), 1}}));
  linear.menuHandler(window);
  ASSERT_EQ(ModelSelection.Kind, ModelKind::NonInteractingSpecies);
  ASSERT_EQ(ModelParameters.ComponentOn[kSpecies], 1);

  EXPECT_TRUE(ModelParameters.LinearConcentrations);
  EXPECT_FALSE(SlotFloats(2 * NCOMP + kSpecies));
  EXPECT_TRUE(SlotFloats(NCOMP + kSpecies));
  ASSERT_TRUE(Type({}));
  EXPECT_EQ(LastDialogShown(backend(), linear.kind).checked.at(ConcentrationFitId(kSpecies)), 1);
}

}  // namespace species_switch_ticks_test
