// The model-parameter dialog's transfer record and its check on OK.

#include <cmath>
#include <cstdlib>
#include <string>

#include "data/DataSetLinks.h"
#include "data/LoadMessages.h"
#include "models/ParamsBox.h"
#include "models/TempParameterFile.h"
#include "state/DistributionSettingsRecords.h"
#include "state/FitControl.h"
#include "state/ModelParameters.h"
#include "state/ParameterVector.h"
#include "state/RegularizationLevel.h"
#include "state/SyntheticSeries.h"
#include "ui/Boxes.h"
#include "ui/Sounds.h"

platform::FormState ParamsBoxTransfer;

void InitParamsBoxTransfer(platform::FormState& transfer) {
  transfer = platform::FormState{};
  for (int k = 1; k <= 4; ++k) {
    transfer.checked[ComponentOnId(k)] = 1;
    transfer.checked[ConcentrationFitId(k)] = 1;
    transfer.checked[MassOrDFitId(k)] = 0;
    transfer.checked[SedCoefficientFitId(k)] = 1;
    for (int id : {ConcentrationId(k), MassOrDId(k), SedId(k)}) transfer.texts[id] = "";
  }
  transfer.checked[kExperimentalInitial] = 0;
  transfer.checked[kConstantInitial] = 1;
  transfer.checked[kTINoiseFit] = 1;
  transfer.checked[kRINoiseFit] = 0;
  transfer.checked[kBaselineFit] = 0;
  transfer.checked[kMeniscusFit] = 0;
  transfer.checked[kBottomFit] = 0;
  transfer.checked[kClaverieSimulations] = 1;
  transfer.checked[kAutoMethod] = 0;
  for (int id = 444; id <= 454; ++id) transfer.checked[id] = 0;
  for (int id : {433, 435, 437, 438, 439, 440, 443}) transfer.texts[id] = "";
}

bool BufferColumnShown(ModelKind kind) {
  return IsDiscreteSpeciesModel(kind) && CorrectionOptions.BufferMismatch.On;
}

namespace {

std::string LabelOf(const std::vector<platform::FormItem>& items, int id) {
  return platform::FormFieldName(items, id);
}

platform::FormRefusal RefuseEntry(const std::string& text, int id) {
  PlayErrorSound();
  return platform::RefuseWith("Invalid Entry: " + text, "Input Error", id);
}

// Every count the dialog shows within its range: each sizes the grid, the
// arrays or a loop of the run (a count of 1e9 was taken and allocated
// without end, or turned into an int it does not fit), and the user reads
// the refusal at the entry typed, not in a box deep in a later Run.
platform::FormRefusal CountEntriesCheck(const std::vector<platform::FormItem>& items,
                                        const platform::FormState& s) {
  const bool gridFromFile = platform::FindFormItem(items, 417) != nullptr && s.Checked(417);
  const ModelKind kind = ModelSelection.Kind;
  for (const ParamsBoxCount& c : ParamsBoxCounts(kind)) {
    if (platform::FindFormItem(items, c.id) == nullptr || (c.gridFileReplaces && gridFromFile))
      continue;
    const double value = std::atof(s.Text(c.id).c_str());
    const std::string what = c.what;
    if (!(value >= c.fewest))
      return RefuseEntry(
          what + " needs at least " + std::to_string(c.fewest) + " " + c.unit + c.belowOne, c.id);
    if (!(value < c.most + 1.0))
      return RefuseEntry(what + " takes at most " + std::to_string(c.most) + " " + c.unit, c.id);
  }
  // The s x f/f0 models' kernel and normal equations are sized by the
  // product of their two counts (a grid file sets the s count itself).
  if ((kind == ModelKind::CSFf0 || kind == ModelKind::CSFf0OneDiscrete) && !gridFromFile) {
    const double points =
        std::floor(std::atof(s.Text(405).c_str())) * std::floor(std::atof(s.Text(428).c_str()));
    if (!(points <= MostTwoDimensionalGridPoints))
      return RefuseEntry("the resolution times the f/f0 resolution makes " +
                             FormatText("%.0f", points) + " grid points, more than " +
                             std::to_string(MostTwoDimensionalGridPoints),
                         428);
  }
  return {};
}

// The limits of a continuous model's grid (entries 406 and 407 labelled
// lower and upper limit): a lower limit below the upper one, or the run
// would fit another range than the one typed.
platform::FormRefusal GridLimitsCheck(const std::vector<platform::FormItem>& items,
                                      const platform::FormState& s) {
  if (LabelOf(items, 405) != "resolution") return {};
  const std::string low = LabelOf(items, 406), high = LabelOf(items, 407);
  if (low.find("min") == std::string::npos || high.find("max") == std::string::npos) return {};
  if (!(std::atof(s.Text(406).c_str()) < std::atof(s.Text(407).c_str())))
    return RefuseEntry(low + " must be below " + high, 406);
  return {};
}

// The first refusal `check` gives for an entry the user types in (an
// editable field, by its id and label), or none.
template <typename Check>
platform::FormRefusal FirstTypedEntryRefused(const std::vector<platform::FormItem>& items,
                                             Check check) {
  for (const platform::FormItem& item : items) {
    if (item.kind != platform::FormControl::Edit || item.readOnly) continue;
    platform::FormRefusal refusal = check(item.id, LabelOf(items, item.id));
    if (refusal.refused) return refusal;
  }
  return {};
}

// Every logarithm of a constant the dialog shows within the range a sample
// can have: beyond it the power overflowed or vanished, and the Run said
// only that its rmsd was no number.
platform::FormRefusal LogConstantEntriesCheck(const std::vector<platform::FormItem>& items,
                                              const platform::FormState& s) {
  return FirstTypedEntryRefused(items, [&](int id, const std::string& label) {
    const LogConstantRange* range = LogConstantRangeOf(label);
    if (range != nullptr && !range->Holds(std::strtod(s.Text(id).c_str(), nullptr)))
      return RefuseEntry(label + " takes " + range->rule, id);
    return platform::FormRefusal{};
  });
}

// The confidence level of a distribution's regularisation in one of its
// meanings, by the rule the batch's key takes (a negative level was refused
// as a bare "Invalid Entry", an infinite one taken).
platform::FormRefusal RegularizationLevelCheck(const std::vector<platform::FormItem>& items,
                                               const platform::FormState& s) {
  return FirstTypedEntryRefused(items, [&](int id, const std::string& label) {
    if (label.rfind("confidence level", 0) != 0) return platform::FormRefusal{};
    // Kept as a float, as the settings keep it: 1e39 is infinite there.
    const auto level = static_cast<float>(std::strtod(s.Text(id).c_str(), nullptr));
    if (const std::string why = RegularizationLevelWithoutMeaning(level); !why.empty())
      return RefuseEntry(label + " " + FormatText("%g", static_cast<double>(level)) + " " + why,
                         id);
    return platform::FormRefusal{};
  });
}

}  // namespace

const LogConstantRange AssociationConstantRange = {
    -100.0, 30.0,
    "a number from -100 to 30 (10 to that power is the association constant; no sample's lies "
    "beyond, in any units of the signal)"};

const LogConstantRange* LogConstantRangeOf(const std::string& label) {
  static const LogConstantRange nonideality = {
      -100.0, 10.0,
      "a number from -100 to 10 (10 to that power is the non-ideality coefficient in ml/g; no "
      "particle's lies beyond)"};
  if (label.rfind("log10(K", 0) == 0) return &AssociationConstantRange;
  if (label.rfind("log10(k", 0) == 0) return &nonideality;
  return nullptr;
}

const LogConstantRange DepletionLogKsRange = {
    -8.0, 38.54,
    "a number from -8 to 38.54 (10 to that power is the ks-value, from 1e-8 up to the largest "
    "a float holds, 3.4e38)"};

const char* const FirstSpeciesLogKsPrompt = "log10(ks/(mg/ml)):";
const char* const FirstSpeciesLogKdPrompt = "log10(kd/(mg/ml)):";

int LogConstantEntrySlot(ModelKind kind, int id) {
  if (kind == ModelKind::NonidealCS || kind == ModelKind::HinderedCS) {
    if (id == 443) return 20;
    if (id == 427) return 21;
  }
  if (kind == ModelKind::MonomerDimer && id == 428) return 0;
  if (id < ConcentrationId(1) || id > SedId(4)) return 0;
  const int column = (id - ConcentrationId(1)) / 7 + 1;
  if (id == ConcentrationId(column)) return 8 + column;
  if (id == MassOrDId(column)) return column;
  if (id == SedId(column)) return 4 + column;
  return 0;
}

std::array<SlotLogConstant, ParameterCount + 1> SlotLogConstants() {
  std::array<SlotLogConstant, ParameterCount + 1> slots{};
  const ModelKind kind = ModelSelection.Kind;
  const bool massForm = FitControl.MassInsteadOfD;
  const std::vector<platform::FormItem> items = ParamsBoxLayout(kind, massForm).items;
  for (const platform::FormItem& item : items) {
    const int slot = LogConstantEntrySlot(kind, item.id);
    if (item.kind != platform::FormControl::Edit || item.readOnly || slot == 0) continue;
    std::string label = LabelOf(items, item.id);
    if (const LogConstantRange* range = LogConstantRangeOf(label); range != nullptr)
      slots[static_cast<std::size_t>(slot)] = {range, std::move(label)};
  }
  if (IsDiscreteSpeciesModel(kind) && !massForm && ModelParameters.FirstComponentNonideal) {
    slots[20] = {LogConstantRangeOf(FirstSpeciesLogKsPrompt), FirstSpeciesLogKsPrompt};
    slots[21] = {LogConstantRangeOf(FirstSpeciesLogKdPrompt), FirstSpeciesLogKdPrompt};
  }
  return slots;
}

SlotLogConstant SlotLogConstantOf(int slot) {
  if (slot < 1 || slot > ParameterCount) return {};
  return SlotLogConstants()[static_cast<std::size_t>(slot)];
}

platform::FormCheck ParamsBoxCheckFor(std::vector<platform::FormItem> items) {
  return [items = std::move(items)](const platform::FormState& s) {
    platform::FormRefusal refusal = RegularizationLevelCheck(items, s);
    if (refusal.refused) return refusal;
    refusal = ParamsBoxCheck(s);
    if (refusal.refused) return refusal;
    refusal = CountEntriesCheck(items, s);
    if (refusal.refused) return refusal;
    refusal = LogConstantEntriesCheck(items, s);
    if (refusal.refused) return refusal;
    return GridLimitsCheck(items, s);
  };
}

platform::FormRefusal ParamsBoxCheck(const platform::FormState& s) {
  const ModelKind kind = ModelSelection.Kind;
  if (DlsDataMode && !ParametersForGeneratedScans && IsDiscreteSpeciesModel(kind)) {
    // s and D of one species cannot both float against a decay that only
    // sees D (the velocity scans a generate command makes see both).
    for (int k = 1; k <= 4; ++k)
      if (s.Checked(SedCoefficientFitId(k)) && s.Checked(MassOrDFitId(k)))
        return platform::RefuseWith("linear dependent floating parameters for modeling DLS data",
                                    "Parameter Error", SedCoefficientFitId(k));
  }
  if (kind == ModelKind::CSInvariantD && !(std::atof(s.Text(419).c_str()) > 0.0))
    return platform::RefuseWith("diffusion coefficient must be positive", "Parameter Error", 419);
  struct Test {
    int id;
    bool nonNegative;
  };
  std::vector<Test> tests = {{405, false}, {412, false}, {419, false}, {406, false},
                             {413, true},  {420, false}, {407, false}, {414, false},
                             {421, false}, {433, false}, {435, false}, {437, false},
                             {438, true},  {439, true},  {440, true},  {443, false}};
  if (!BufferColumnShown(kind)) {
    tests.push_back({426, true});
    tests.push_back({428, false});
    if (kind != ModelKind::HinderedCS) tests.push_back({427, false});
  }
  for (const Test& t : tests) {
    const std::string text = s.Text(t.id);
    const bool ok = t.nonNegative ? IsNonNegativeNumber(text.c_str()) : IsNumber(text.c_str());
    if (!ok) {
      PlayErrorSound();
      return platform::RefuseWith("Invalid Entry", "Input Error", t.id);
    }
  }
  return {};
}
