/*
 * Keeps the choice of regularisation in step across the settings flags, the menu check marks and
 * the preference file. The four choice commands go through ChooseRegularization, which sets the
 * flags, then the marks, and then offers to save the choice. The flags are the one place the
 * choice is held; codes and marks are derived from them on demand. Registration also covers some
 * distribution commands defined elsewhere.
 */
#include "app/commands/RegularizationCommands.h"

#include <array>

#include "app/support/CommandTable.h"
#include "app/commands/DistributionCommands.h"
#include "app/support/OptionBoxes.h"
#include "app/support/PreferenceEntry.h"
#include "app/support/TXLAWindow.h"
#include "state/DistributionSettingsRecords.h"

namespace {

// Menu items of the codes 1 to 4.
constexpr std::array<int, 4> kRegularizationItems = {295, 294, 1118, 642};

// Entry (0-based) of the regularisation in the preference file.
constexpr int kRegularizationEntry = 9;

void ChooseRegularization(TXLAWindow& window, int code) {
  // Picking the choice already in force asks nothing and writes nothing.
  if (CurrentRegularizationCode() == code) return;
  SelectRegularizationCode(code);
  CheckRegularizationMarks(window);
  // The choice is in effect before the question, so answering no merely leaves the stored default
  // as it was.
  if (AskYesNoBox(window, "save new regularization as default setting?", "SET PREFERENCE"))
    WritePreferenceEntry(window, kRegularizationEntry, code);
}

}  // namespace

int CurrentRegularizationCode() {
  const RegularizationTypeRecord& r = DistributionSettings.RegularizationType;
  // The first flag found wins, so the order of the tests would decide if several were set.
  if (r.BothRegularizations) return kRegularizationBoth;
  if (r.MaxEntRegularizationOn) return kRegularizationMaxEnt;
  if (r.SecondDerivativeRegularization) return kRegularizationSecondDerivative;
  if (r.TP3Regularization) return kRegularizationWeightedThirdDerivative;
  return 0;
}

bool SelectRegularizationCode(int code) {
  // The range test relies on the codes being consecutive, with maximum entropy lowest and both
  // highest.
  if (code < kRegularizationMaxEnt || code > kRegularizationBoth) return false;
  RegularizationTypeRecord& r = DistributionSettings.RegularizationType;
  // Each flag is assigned from a comparison, so setting one clears the rest: code 3 leaves
  // TP3Regularization alone true.
  r.MaxEntRegularizationOn = code == kRegularizationMaxEnt;
  r.SecondDerivativeRegularization = code == kRegularizationSecondDerivative;
  r.TP3Regularization = code == kRegularizationWeightedThirdDerivative;
  r.BothRegularizations = code == kRegularizationBoth;
  return true;
}

int RegularizationMenuId(int code) {
  // Code 2 reads index 1, item 294. The 0 that CurrentRegularizationCode can return must not be
  // passed, as it would index outside the table.
  return kRegularizationItems[static_cast<std::size_t>(code - 1)];
}

void CheckRegularizationMarks(TXLAWindow& window) {
  // With no choice set the current code is 0, which matches no item, and all four marks go off.
  const int current = CurrentRegularizationCode();
  for (int code = 1; code <= 4; ++code)
    window.CheckMenuItem(RegularizationMenuId(code), code == current);
}

void CmRegularizationBy2ndDerivative(TXLAWindow& window) {
  ChooseRegularization(window, kRegularizationSecondDerivative);
}

void CmRegularizationByWeighted3rdDerivative(TXLAWindow& window) {
  ChooseRegularization(window, kRegularizationWeightedThirdDerivative);
}

void CmRegularizationByMaxEnt(TXLAWindow& window) {
  ChooseRegularization(window, kRegularizationMaxEnt);
}

void CmShowBothRegularizations(TXLAWindow& window) {
  ChooseRegularization(window, kRegularizationBoth);
}

void RegisterRegularizationCommands(CommandTable& table) {
  // The ids of the four choices must agree with kRegularizationItems; otherwise the check mark
  // would land on a different item from the one that was picked.
  table.Add(294, &CmRegularizationBy2ndDerivative, true, "CmRegularizationBy2ndDerivative");
  table.Add(1118, &CmRegularizationByWeighted3rdDerivative, true,
            "CmRegularizationByWeighted3rdDerivative");
  table.Add(295, &CmRegularizationByMaxEnt, true, "CmRegularizationByMaxEnt");
  table.Add(642, &CmShowBothRegularizations, false, "CmShowBothRegularizations");
  table.Add(836, &CmTransformToS20wDistribution, false, "CmTransformToS20wDistribution");
  table.Add(525, &CmTransformSDistributionToRDistribution, true,
            "CmTransformSDistributionToRDistribution");
  table.Add(271, &CmSaveContinuousDistribution, true, "CmSaveContinuousDistribution");
  table.Add(266, &CmFitTimeDependentSM, true, "CmFitTimeDependentSM");
}
