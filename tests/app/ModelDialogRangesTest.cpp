// Numbers of the model dialogs that size nothing but have a range of
// meaning: the decimal logarithm of a constant (an association constant K,
// a non-ideality coefficient k), whose power overflowed the solvers beyond
// it (log10 K of 1e9 or 309 was taken, and the Run said only that its rmsd
// was no number; the A + B engine computed no signal at all for 35 to 300;
// a log10(kd) of 15 made the non-ideal c(s) model's matrices singular), and the confidence level of
// a distribution's regularisation, which has no meaning below 0 or at infinity (the batch refuses
// such a level naming its meanings; the dialog said "Invalid Entry" or took it). Every such field
// of every dialog the Model menu offers, found by its label, is refused beyond its range with the
// focus on it and a message naming it and the range, and takes its range's ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/ModelDialogFixture.h"
#include "app/models/ModelCommands.h"
#include "models/ModelSpecificEntries.h"
#include "models/ParametersCommand.h"
#include "models/ParamsBox.h"
#include "platform/FormDialog.h"
#include "models/FitDriver.h"
#include "models/LammNumericsDialog.h"
#include "state/LammSolverSettings.h"
#include "state/ParameterVector.h"
#include "state/SpeciesEngineParameters.h"
#include "state/FitOutcome.h"

namespace model_dialog_ranges_test {

class ModelDialogRangesTest : public ModelDialogTest {
 protected:
  // Refused with the focus on the field, in one box holding every part.
  void ExpectRefusedAt(int id, const std::vector<std::string>& parts) {
    EXPECT_EQ(LogLinesWith("] refused, focus " + std::to_string(id)).size(), 1u);
    const std::vector<std::string> boxes = LogLinesWith("box [Input Error] (error) Invalid Entry");
    ASSERT_EQ(boxes.size(), 1u) << testing::PrintToString(backend().Log());
    for (const std::string& part : parts)
      EXPECT_NE(boxes.front().find(part), std::string::npos) << boxes.front();
  }
};

struct RangedField {
  const char* label;  // how the label begins
  std::vector<const char*> beyond;
  std::vector<const char*> within;
  std::vector<const char*> named;  // what the refusal says beside the label
};

const RangedField kRangedFields[] = {
    {"log10(K",
     {"1e9", "309", "30.5", "-100.5", "-1e9"},
     {"30", "-100"},
     {"a number from -100 to 30"}},
    {"log10(k", {"1e9", "309", "10.5", "-100.5"}, {"10", "-100"}, {"a number from -100 to 10"}},
    {"confidence level",
     {"-0.5", "1e39"},
     {"0", "0.68", "1", "1e9"},
     {"it has no meaning", "above 1: the chi-square ratio to reach"}},
};

TEST_F(ModelDialogRangesTest, EveryRangedFieldIsRefusedAtItsFieldBeyondItsRange) {
  std::map<std::string, int> fields;
  for (const ModelCommandEntry& e : ModelCommandEntries()) {
    for (const bool massForm : {false, true}) {
      SCOPED_TRACE(std::string(e.name) + (massForm ? " (M)" : " (D)"));
      TearDown();
      SetUp();
      if (!Enter(e, massForm)) continue;
      const std::vector<platform::FormItem> items = ParamsBoxLayout(e.kind, massForm).items;
      for (const platform::FormItem& item : items) {
        if (item.kind != platform::FormControl::Edit || item.readOnly) continue;
        const std::string label = platform::FormFieldName(items, item.id);
        for (const RangedField& f : kRangedFields) {
          if (label.rfind(f.label, 0) != 0) continue;
          SCOPED_TRACE(label);
          ++fields[f.label];
          for (const char* value : f.beyond) {
            SCOPED_TRACE(value);
            backend().ClearLog();
            EXPECT_FALSE(Type({{item.id, value}}));
            std::vector<std::string> parts = {label};
            parts.insert(parts.end(), f.named.begin(), f.named.end());
            ExpectRefusedAt(item.id, parts);
          }
          // The dimer's ks is taken with its non-ideality switched on.
          std::map<int, int> ticks;
          if (e.kind == ModelKind::MonomerDimer && item.id == 428) ticks[425] = 1;
          for (const char* value : f.within) {
            SCOPED_TRACE(value);
            backend().ClearLog();
            const auto before = ParameterVector;
            EXPECT_TRUE(Type({{item.id, value}}, ticks)) << testing::PrintToString(backend().Log());
            const auto typed = static_cast<float>(std::atof(value));
            EXPECT_FLOAT_EQ(static_cast<float>(Shown(e.kind, item.id)), typed);
            // A fit holds the constant where the entry puts it, to the
            // entry's range: the slot named is the one the value lands in,
            // and no slot takes a constant kept outside the vector.
            if (LogConstantRangeOf(label) == nullptr) continue;
            const int slot = LogConstantEntrySlot(e.kind, item.id);
            if (slot == 0) {
              for (int k = 1; k <= ParameterCount; ++k) {
                const auto at = static_cast<std::size_t>(k);
                EXPECT_TRUE(ParameterVector[at] != typed || before[at] == typed) << k;
              }
              continue;
            }
            EXPECT_EQ(ParameterVector[static_cast<std::size_t>(slot)], typed) << slot;
            const SlotLogConstant held = SlotLogConstantOf(slot);
            EXPECT_EQ(held.range, LogConstantRangeOf(label)) << slot;
            EXPECT_EQ(held.label, label) << slot;
          }
        }
      }
    }
  }
  // The association and non-ideality models' constants, and the confidence
  // level of every distribution dialog that shows one.
  EXPECT_GE(fields["log10(K"], 16);
  EXPECT_GE(fields["log10(k"], 13);
  EXPECT_GE(fields["confidence level"], 60);

  // The Lamm numerics dialog: every logarithm it takes (the truncation
  // threshold's exponent: 1e9 made the threshold infinite, 0 cut the whole
  // solution to zeros, and -1 reached into the boundary).
  int lammFields = 0;
  const std::vector<platform::FormItem> lamm = LammPBoxItems();
  for (const platform::FormItem& item : lamm) {
    const std::string label = platform::FormFieldName(lamm, item.id);
    if (item.kind != platform::FormControl::Edit || label.rfind("log10", 0) != 0) continue;
    SCOPED_TRACE(label);
    ++lammFields;
    for (const char* value : {"1e9", "309", "0", "-1", "-2", "-100.5"}) {
      SCOPED_TRACE(value);
      TearDown();
      SetUp();
      const double threshold = LammSolverSettings.TruncationThreshold;
      backend().ClearLog();
      backend().ScriptForm(platform::FormState{{{item.id, value}}, {}});
      CmLammEquationParameters(window.Handle());
      ExpectRefusedAt(item.id, {"log10 of the truncation threshold", "a number from -100 to -3"});
      EXPECT_EQ(LammSolverSettings.TruncationThreshold, threshold);
    }
    for (const char* value : {"-3", "-100"}) {
      SCOPED_TRACE(value);
      TearDown();
      SetUp();
      backend().ClearLog();
      backend().ScriptForm(platform::FormState{{{item.id, value}}, {}});
      backend().ScriptBoxAnswer(platform::BoxAnswer::No);  // not kept as the defaults
      CmLammEquationParameters(window.Handle());
      EXPECT_TRUE(LogLinesWith("refused").empty()) << testing::PrintToString(backend().Log());
      EXPECT_NEAR(std::log10(LammSolverSettings.TruncationThreshold), std::atof(value), 1e-9);
    }
  }
  EXPECT_GE(lammFields, 1);
}

// The first species of a discrete model in the D form, made non-ideal in
// its dialog, asks its log10 ks and kd by questions: a number beyond the
// range the dialog's entries take is refused in the same words and the
// value in force kept (1e9 was taken, and every Run was no number).
TEST_F(ModelDialogRangesTest, TheFirstSpeciesNonidealityQuestionsTakeTheEntriesRange) {
  constexpr int kFirstNonideal = 450;
  bool entered = false;
  for (const ModelCommandEntry& e : ModelCommandEntries())
    if (e.kind == ModelKind::NonInteractingSpecies) entered = Enter(e, false);
  ASSERT_TRUE(entered);
  SpeciesEngineParameters.LogKs = SpeciesEngineParameters.LogKd = -8.0f;
  const struct {
    const char* ks;
    const char* kd;
    float keptKs, keptKd;
    std::vector<std::string> refused;
  } cases[] = {
      {"1e9", "5", -8.0f, 5.0f, {"log10(ks/(mg/ml)) takes a number from -100 to 10"}},
      {"-2", "-101", -2.0f, 5.0f, {"log10(kd/(mg/ml)) takes a number from -100 to 10"}},
      {"10", "-100", 10.0f, -100.0f, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ks);
    backend().ClearLog();
    backend().ScriptEntry(std::string(c.ks));
    backend().ScriptBoxAnswer(platform::BoxAnswer::No);  // fit ks?
    backend().ScriptEntry(std::string(c.kd));
    backend().ScriptBoxAnswer(platform::BoxAnswer::No);  // fit kd?
    backend().ScriptEntry(std::string("1"));             // signal per mg/ml
    ASSERT_TRUE(Type({}, {{kFirstNonideal, 1}})) << testing::PrintToString(backend().Log());
    EXPECT_EQ(SpeciesEngineParameters.LogKs, c.keptKs);
    EXPECT_EQ(SpeciesEngineParameters.LogKd, c.keptKd);
    const std::vector<std::string> boxes = LogLinesWith("box [Input Error] (error) Invalid Entry");
    ASSERT_EQ(boxes.size(), c.refused.size()) << testing::PrintToString(backend().Log());
    for (std::size_t k = 0; k < boxes.size(); ++k)
      EXPECT_NE(boxes[k].find(c.refused[k]), std::string::npos) << boxes[k];
  }
}

// At the lower end a constant is no association at all: a Run computes the
// model it computes where the constant is already negligible (1e-30), in
// the kinds that take K to its highest powers (the trimer's K cubed, the
// 1-4-8 octamer's constant). The trimer's Run failed from -310, where K is
// no longer a normal double.
TEST_F(ModelDialogRangesTest, AConstantAtItsLowerEndComputesAsNoAssociation) {
  const struct {
    ModelKind kind;
    int field;
    std::map<int, std::string> loadings;  // and the trimer's s
  } cases[] = {
      {ModelKind::MonomerTrimer, 420, {{405, "0.6"}, {419, "0.6"}, {414, "8"}}},
      {ModelKind::SelfAssociation148, 421, {{419, "0.6"}}},
  };
  for (const auto& c : cases) {
    float rmsd[2] = {};
    for (const int end : {0, 1}) {
      SCOPED_TRACE(testing::Message() << static_cast<int>(c.kind) << (end ? " at the end" : ""));
      TearDown();
      SetUp();
      LoadVelocityScans(3, 41, 0.025, {{4.0, 6e-7, 0.6}});
      bool entered = false;
      for (const ModelCommandEntry& e : ModelCommandEntries())
        if (e.kind == c.kind) entered = Enter(e, false);
      ASSERT_TRUE(entered);
      std::map<int, std::string> texts = c.loadings;
      texts[c.field] = end ? "-100" : "-30";
      ASSERT_TRUE(Type(texts)) << testing::PrintToString(backend().Log());
      rmsd[end] = Run();
      EXPECT_TRUE(rmsd[end] > 0.0f && std::isfinite(rmsd[end])) << rmsd[end];
    }
    EXPECT_NEAR(rmsd[1], rmsd[0], 1e-5f * rmsd[0]);
  }
}

// Generate's questions of a self-association turn the molar constants into
// the units of the signal, log10(n K / eps'^(n-1)) with eps' the extinction
// over 1.2 cm, and the Parameters dialog that follows opens with them: it
// takes them unchanged, although the user typed nothing but common values.
// The 1-4-8 model's octamer constant at the defaults (5e5 /M) with an
// extinction of 2e5 is -31.06, which a lower end of -30 refused; with 3e5
// it is -32.29, which a power taken in float made -inf.
TEST_F(ModelDialogRangesTest, GeneratedSelfAssociationPassesItsParametersDialog) {
  constexpr int kGenerateSingle = 214;
  const struct {
    const char* extinction;
    double k1, k2;  // log10 of 4 K / eps'^3 and of 8 K / eps'^7
  } cases[] = {{"2e5", -9.8396, -31.0594}, {"3e5", -10.3679, -32.2921}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extinction);
    TearDown();
    SetUp();
    bool entered = false;
    for (const ModelCommandEntry& e : ModelCommandEntries())
      if (e.kind == ModelKind::SelfAssociation148) entered = Enter(e, false);
    ASSERT_TRUE(entered);
    backend().ScriptBoxAnswer(platform::BoxAnswer::No);  // D and s
    for (const char* entry : {"0.01", "50000"}) backend().ScriptEntry(std::string(entry));
    backend().ScriptBoxAnswer(platform::BoxAnswer::No);  // no acceleration phase
    // Interval, scans and noise; extinction, molar concentration, Ka14, Ka18.
    for (const char* entry : {"300", "3", "0.01", c.extinction, "1", "500000", "500000"})
      backend().ScriptEntry(std::string(entry));
    backend().ScriptForm(platform::FormState{});
    backend().ScriptFileDialog(std::nullopt);
    backend().ClearLog();
    window.OnCommand(kGenerateSingle);

    std::map<std::string, double> shown;
    for (const auto& form : backend().ShownForms())
      for (const platform::FormItem& item : form.items)
        if (item.kind == platform::FormControl::Edit)
          shown[platform::FormFieldName(form.items, item.id)] =
              std::atof(form.initial.Text(item.id).c_str());
    EXPECT_NEAR(shown["log10(K1)"], c.k1, 1e-3);
    EXPECT_NEAR(shown["log10(K2)"], c.k2, 1e-3);
    EXPECT_TRUE(LogLinesWith("refused, focus").empty()) << testing::PrintToString(backend().Log());
    EXPECT_EQ(LogLinesWith("save file dialog").size(), 1u)
        << testing::PrintToString(backend().Log());
  }
}

// A chi-square ratio beyond what the regularisation reaches with the data
// (its smoothest distribution's ratio, with these scans about 5.5e6 for
// maximum entropy and 275 for Tikhonov; no bound on the entry can know it)
// is taken, as the batch takes it, and the Run says which ratio the
// distribution shown has. It said nothing for Tikhonov, and for maximum
// entropy only "problem with regularization, caught at P = 1.000000",
// beside an rmsd of 14.3 where the noise is 0.005. The ratio named is
// checked against the squared rmsd of the unregularised Run.
TEST_F(ModelDialogRangesTest, ARunSaysWhichRatioItReachedWhereTheLevelAsksMore) {
  const RegularizationTypeRecord kept = DistributionSettings.RegularizationType;
  // A ratio that is reached is said by nothing (Tikhonov's 1.5).
  const struct {
    bool maxent;
    std::vector<const char*> levels;
  } runs[] = {{true, {"1e9"}}, {false, {"1e9", "1.5"}}};
  for (const auto& [maxent, levels] : runs) {
    SCOPED_TRACE(maxent ? "maximum entropy" : "Tikhonov");
    TearDown();
    SetUp();
    LoadVelocityScans(3, 41, 0.025, {{4.0, 6e-7, 0.6}});
    bool entered = false;
    for (const ModelCommandEntry& e : ModelCommandEntries())
      if (e.kind == ModelKind::ContinuousCS) entered = Enter(e, false);
    ASSERT_TRUE(entered);
    RegularizationTypeRecord& type = DistributionSettings.RegularizationType;
    type.MaxEntRegularizationOn = maxent;
    type.SecondDerivativeRegularization = !maxent;
    ASSERT_TRUE(Type({{413, "0"}}));
    const float leastSquares = Run();
    ASSERT_GT(leastSquares, 0.0f);
    for (const char* level : levels) {
      SCOPED_TRACE(level);
      ASSERT_TRUE(Type({{413, level}}));
      backend().ClearLog();
      const float rmsd = Run();
      ASSERT_GT(rmsd, 0.0f);
      EXPECT_TRUE(LogLinesWith("problem with regularization").empty());
      const std::vector<std::string> said = LogLinesWith("did not reach the chi-square ratio");
      const double ratio = static_cast<double>(rmsd / leastSquares) * (rmsd / leastSquares);
      if (std::string(level) == "1.5") {
        EXPECT_TRUE(said.empty()) << said.front();
        EXPECT_NEAR(ratio, 1.5, 0.03);
        continue;
      }
      ASSERT_EQ(said.size(), 1u) << testing::PrintToString(backend().Log());
      const std::string asked =
          "ratio 1e+09 that the confidence level 1e+09 asks: it ended at the ratio ";
      const std::size_t at = said.front().find(asked);
      ASSERT_NE(at, std::string::npos) << said.front();
      const double named = std::atof(said.front().c_str() + at + asked.size());
      EXPECT_LT(named, 1e9);
      EXPECT_NEAR(named, ratio, 0.03 * ratio) << said.front();
    }
  }
  DistributionSettings.RegularizationType = kept;
}

// The K contour map fits the monomer-dimer or -trimer model at every lg(K)
// of the range asked: a range beyond what the dialog takes is refused
// before anything is asked further or fitted (it went on to fit at each).
TEST_F(ModelDialogRangesTest, TheKContourMapTakesTheRangeTheDialogTakes) {
  constexpr int kKContour = 245;
  LoadVelocityScans(3, 41, 0.025, {{4.0, 6e-7, 0.6}});
  bool entered = false;
  for (const ModelCommandEntry& e : ModelCommandEntries())
    if (e.kind == ModelKind::MonomerDimer) entered = Enter(e, false);
  ASSERT_TRUE(entered);
  for (const auto& [low, high] : {std::pair{"100", "101"}, std::pair{"-101", "-100"}}) {
    SCOPED_TRACE(low);
    const auto values = ParameterVector;
    backend().ClearLog();
    for (const char* entry : {low, high, "0.5"}) backend().ScriptEntry(std::string(entry));
    window.OnCommand(kKContour);
    const std::vector<std::string> boxes = LogLinesWith("box [K Contour] (error)");
    ASSERT_EQ(boxes.size(), 1u) << testing::PrintToString(backend().Log());
    EXPECT_NE(boxes.front().find("lg(K) takes a number from -100 to 30"), std::string::npos)
        << boxes.front();
    EXPECT_EQ(LogLinesWith("entry [").size(), 3u) << testing::PrintToString(backend().Log());
    EXPECT_TRUE(values == ParameterVector);
  }
}

// A Fit keeps a logarithm of a constant within the range its entry takes,
// by each optimiser: scans that are the non-ideal species' own model at
// log10(kd) 11 pull a fit started at 9.5 beyond 10 (the fits ended there,
// at 11.0, a value the dialog then refused). The fit ends at the end of the
// range with a number, and its warnings say that it stands there.
TEST_F(ModelDialogRangesTest, AFitHoldsALogarithmOfAConstantWithinTheRangeItsEntryTakes) {
  constexpr int kFitCommand = 215;
  constexpr int kLogKd = 419, kLogKdFit = 416, kLogKdSlot = 11;
  for (const OptimizerChoice optimizer :
       {OptimizerChoice::Simplex, OptimizerChoice::LevenbergMarquardt}) {
    SCOPED_TRACE(static_cast<int>(optimizer));
    TearDown();
    SetUp();
    LoadVelocityScans(3, 41, 0.025, {{4.0, 6e-7, 0.6}});
    bool entered = false;
    for (const ModelCommandEntry& e : ModelCommandEntries())
      if (e.kind == ModelKind::NonidealSingleSpecies) entered = Enter(e, false);
    ASSERT_TRUE(entered);
    // A signal of 1e10 per mg/ml puts kd c near 1 where kd is near 1e10.
    const std::map<int, int> onlyKd = {{402, 0}, {403, 0}, {404, 0}, {409, 0}, {kLogKdFit, 1},
                                       {410, 1}, {431, 0}, {432, 0}, {455, 0}};
    ASSERT_TRUE(Type(
        {{405, "0.6"}, {406, "6"}, {407, "4"}, {412, "-8"}, {kLogKd, "10"}, {440, "1e10"}}, onlyKd))
        << testing::PrintToString(backend().Log());
    ParameterVector[kLogKdSlot] = 11.0f;
    UnpackParameterVector();
    ASSERT_GT(Run(), 0.0f);
    auto& d = ScanDataSet;
    for (int j = 1; j <= d.NFILES; ++j)
      for (int k = 1; k <= d.ScanPointCount[j]; ++k) d.ScanSignal[j][k] = d.ScanModel[j][k];
    ASSERT_TRUE(Type({{kLogKd, "9.5"}}, onlyKd));
    FitDriverSettings.OptimizerKind = optimizer;
    backend().ClearLog();
    window.OnCommand(kFitCommand);
    EXPECT_FLOAT_EQ(ParameterVector[kLogKdSlot], 10.0f);
    EXPECT_TRUE(FitControl.CurrentRmsd > 0.0f && std::isfinite(FitControl.CurrentRmsd))
        << FitControl.CurrentRmsd;
    const std::vector<std::string>& warnings = FitOutcome.Warnings;
    EXPECT_EQ(std::count_if(warnings.begin(), warnings.end(),
                            [](const std::string& w) {
                              return w.find("log10(kd) at its upper limit 10") != std::string::npos;
                            }),
              1)
        << testing::PrintToString(warnings);
  }
}

}  // namespace model_dialog_ranges_test
