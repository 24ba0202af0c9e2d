#include "app/OptionsFixture.h"
#include "app/run/HelpWizard.h"
#include "app/options/OptionCommands.h"
#include "app/options/PreferenceFile.h"
#include "state/DisplayState.h"

using platform::BoxAnswer;

namespace {

class OptionCommandsTest : public OptionsTest {
 protected:
  void SetUp() override {
    OptionsTest::SetUp();
    WritePreferenceText(FullFile());
  }
};

TEST_F(OptionCommandsTest, SoundSavedAsDefaultRewritesEveryLineAsFloatAndReadsBackTheSame) {
  backend().ScriptBoxAnswer(BoxAnswer::Yes);  // Play Sounds?
  backend().ScriptBoxAnswer(BoxAnswer::Yes);  // save as default setting?
  CmSound(window());
  EXPECT_TRUE(Sounds.SoundsOn);
  EXPECT_TRUE(Checked(594));
  EXPECT_EQ(OkSounds(), 1u);
  const auto lines = PreferenceLines();
  ASSERT_EQ(lines.size(), 24u);
  EXPECT_EQ(lines[6], "1.000000");
  EXPECT_EQ(lines[0], "1.000000");
  EXPECT_EQ(lines[21], "0.400000");

  // With the records back at their built-in values, what is checked below can only have come from
  // the file. The log is cleared so that BoxCount covers the reading alone.
  ResetRecords();
  backend().ClearLog();
  ASSERT_TRUE(ReadPreferences(window()));
  EXPECT_EQ(BoxCount(), 0u);
  EXPECT_TRUE(Sounds.SoundsOn);
  EXPECT_FLOAT_EQ(ScanReaderOptions.SpikeThresholdAbsorbance, 0.4f);
}

// The yes/no options: the answer sets the option and the check mark; "save"
// changes the option's line and no other.
TEST_F(OptionCommandsTest, YesNoOptionsSetTheirMarkAndSaveOnlyTheirOwnLine) {
  struct Case {
    const char* name;
    void (*command)(TXLAWindow&);
    // A function and not a value, since the option must be looked up after the command has run.
    bool (*option)();
    int item;
    int line;  // 1-based
  } cases[] = {
      {"g(2)-1", &CmAlwaysLoadG2, [] { return AlwaysLoadG2; }, 894, 17},
      {"baseline", &CmSuppressBaselineCorrelationInMaxEnt,
       [] { return DistributionSettings.SuppressBaselineCorrelation; }, 829, 14},
      {"sw errors", &CmErrorPropagationOfResidualsToSw,
       [] { return ProgramOptions.ErrorPropagationToSw; }, 952, 20},
  };
  for (const auto& c : cases) {
    for (bool answer : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (answer ? " yes" : " no"));
      // Written anew for each answer, so the comparison does not start from the line saved in the
      // round before.
      WritePreferenceText(FullFile());
      const auto before = PreferenceLines();
      backend().ScriptBoxAnswer(answer ? BoxAnswer::Yes : BoxAnswer::No);
      // Saving is accepted for both answers, because a "no" has to reach the file as 0 as well.
      backend().ScriptBoxAnswer(BoxAnswer::Yes);  // save
      c.command(window());
      EXPECT_EQ(c.option(), answer);
      EXPECT_EQ(Checked(c.item), answer);
      const auto after = PreferenceLines();
      ASSERT_EQ(after.size(), 24u);
      for (std::size_t k = 0; k < 24; ++k) {
        const float expected = k + 1 == static_cast<std::size_t>(c.line) ? (answer ? 1.0f : 0.0f)
                                                                         : std::stof(before[k]);
        EXPECT_FLOAT_EQ(std::stof(after[k]), expected) << "line " << k + 1;
      }
    }
  }
}

TEST_F(OptionCommandsTest, DecliningToSaveLeavesTheFileAlone) {
  const auto before = PreferenceLines();
  backend().ScriptBoxAnswer(BoxAnswer::Yes);
  backend().ScriptBoxAnswer(BoxAnswer::No);
  CmAlwaysLoadG2(window());
  EXPECT_TRUE(AlwaysLoadG2);
  // Compared as text, so even a rewrite with equal values in another number format would fail. The
  // option itself stays on for the run.
  EXPECT_EQ(PreferenceLines(), before);
  EXPECT_EQ(LogLinesWith("[SET PREFERENCE] (question) save as default setting?").size(), 1u);
}

TEST_F(OptionCommandsTest, ScanColourToggleRebuildsAndRepaintsTheDataPlots) {
  int builds = 0, repaints = 0;
  // The counters below are captured by reference and end with this test, so the former functions
  // must be put back before it returns.
  const auto savedBuild = BuildMainDataPlots;
  const auto savedRepaint = RepaintMainWindow;
  BuildMainDataPlots = [&] { ++builds; };
  RepaintMainWindow = [&](platform::WindowHandle) { ++repaints; };
  backend().ScriptBoxAnswer(BoxAnswer::No);
  CmScanColorTemperatureFromTime(window());
  EXPECT_FALSE(MainDisplayOptions.ScanColourFromTime);
  EXPECT_FALSE(Checked(609));
  backend().ScriptBoxAnswer(BoxAnswer::Yes);
  CmScanColorTemperatureFromTime(window());
  EXPECT_TRUE(MainDisplayOptions.ScanColourFromTime);
  EXPECT_TRUE(Checked(609));
  EXPECT_EQ(PreferenceLines()[7], "1.000000");
  // Both answers rebuild and repaint, the "no" as well as the "yes", so two calls make two of
  // each.
  EXPECT_EQ(builds, 2);
  EXPECT_EQ(repaints, 2);
  BuildMainDataPlots = savedBuild;
  RepaintMainWindow = savedRepaint;
}

// Entries are cut to whole numbers and held between 1 and 256: "3.7" gives 3, "-2" gives 1, "1e6"
// gives 256. Since 1e30 fits no int, the bound has to act before the conversion. Cancelling
// switches multithreading off but keeps the former ThreadCount of 2, whereas answering "no" sets
// it to 1; the Lamm count falls to 1 in both cases.
TEST_F(OptionCommandsTest, MultipleThreadsKeepAtLeastOneWorker) {
  struct Case {
    const char* name;
    BoxAnswer use;
    std::optional<std::string> threads, lammThreads;
    bool on;
    int threadCount, lammThreadCount;
    const char* line12;
    const char* line15;
  } cases[] = {
      {"four and three", BoxAnswer::Yes, "4", "3.7", true, 4, 3, "4.000000", "3.000000"},
      {"zero entered", BoxAnswer::Yes, "0", "-2", true, 1, 1, "1.000000", "1.000000"},
      // Each worker holds a copy of the solver or of the normal equations:
      // the pools' bound, as the preference file holds it (a million was
      // taken).
      {"a million and 1e30", BoxAnswer::Yes, "1e6", "1e30", true, 256, 256, "256.000000",
       "256.000000"},
      {"cancelled", BoxAnswer::Yes, std::nullopt, std::nullopt, false, 2, 1, "0.000000",
       "1.000000"},
      {"no", BoxAnswer::No, std::nullopt, std::nullopt, false, 1, 1, "0.000000", "1.000000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts with multithreading on and counts of 2, so falling back to off or to 1 is a
    // visible change.
    DistributionSettings.MultithreadingOn = true;
    DistributionSettings.ThreadCount = 2;
    LammThreadCount = 2;
    backend().ScriptBoxAnswer(c.use);
    // Counts are scripted only where they are asked for; after a "no", unused entries would be
    // left for the next case.
    if (c.use == BoxAnswer::Yes) {
      backend().ScriptEntry(c.threads);
      backend().ScriptEntry(c.lammThreads);
    }
    backend().ScriptBoxAnswer(BoxAnswer::Yes);  // save
    CmComputeWithMultipleThreads(window());
    EXPECT_EQ(DistributionSettings.MultithreadingOn, c.on);
    EXPECT_EQ(DistributionSettings.ThreadCount, c.threadCount);
    EXPECT_EQ(LammThreadCount, c.lammThreadCount);
    EXPECT_EQ(Checked(648), c.on);
    EXPECT_EQ(PreferenceLines()[11], c.line12);
    EXPECT_EQ(PreferenceLines()[14], c.line15);
  }
}

TEST_F(OptionCommandsTest, OptimiserCommandsMarkExactlyOneAndSaveItsCode) {
  struct Case {
    void (*command)(TXLAWindow&);
    OptimizerChoice choice;
    int item;
    // The saved code does not follow the menu order: items 824, 825 and 826 are saved as 3, 2 and
    // 1.
    const char* code;
  } cases[] = {
      {&CmMarquardtLevenberg, OptimizerChoice::LevenbergMarquardt, 824, "3.000000"},
      {&CmSimplexAlgorithm, OptimizerChoice::Simplex, 826, "1.000000"},
      {&CmSimulatedAnnealing, OptimizerChoice::SimulatedAnnealing, 825, "2.000000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    for (int i = 0; i < 4; ++i) backend().ScriptEntry(std::nullopt);  // annealing settings
    backend().ScriptBoxAnswer(BoxAnswer::Yes);
    c.command(window());
    EXPECT_EQ(FitDriverSettings.OptimizerKind, c.choice);
    // All three items are looked at, so a mark left over from the previous optimiser fails.
    for (int item : {824, 825, 826}) EXPECT_EQ(Checked(item), item == c.item) << item;
    EXPECT_EQ(PreferenceLines()[12], c.code);
  }
  EXPECT_EQ(OkSounds(), 0u);
}

// The entries are, in order, start temperature, steps, iterations and final fit. "12.9" steps
// become 12, the cancelled entry leaves the iterations at 500, and "2" selects the simplex and
// clears the other final fit. The start temperature is also copied to the current one.
TEST_F(OptionCommandsTest, SimulatedAnnealingTakesItsSettingsAndTheFinalFit) {
  backend().ScriptEntry("3.5");
  backend().ScriptEntry("12.9");
  backend().ScriptEntry(std::nullopt);  // iterations: kept
  backend().ScriptEntry("2");
  backend().ScriptBoxAnswer(BoxAnswer::No);
  CmSimulatedAnnealing(window());
  EXPECT_FLOAT_EQ(FitControl.AnnealStartTemperature, 3.5f);
  EXPECT_FLOAT_EQ(FitControl.AnnealTemperature, 3.5f);
  EXPECT_EQ(FitControl.AnnealSteps, 12);
  EXPECT_EQ(FitControl.AnnealIterations, 500);
  EXPECT_TRUE(FitControl.AnnealThenSimplex);
  EXPECT_FALSE(FitControl.AnnealThenLM);
  // The final-fit box starts at the current choice.
  EXPECT_EQ(LogLinesWith("final ML (1), Simplex (2), or none (0) [1.000000]").size(), 1u);

  backend().ClearLog();
  // Cancelling the first three keeps those settings, and the 0 then clears both final fits. The
  // prompt offers 2, the choice made by the first call.
  for (int i = 0; i < 3; ++i) backend().ScriptEntry(std::nullopt);
  backend().ScriptEntry("0");
  backend().ScriptBoxAnswer(BoxAnswer::No);
  CmSimulatedAnnealing(window());
  EXPECT_EQ(LogLinesWith("final ML (1), Simplex (2), or none (0) [2.000000]").size(), 1u);
  EXPECT_FALSE(FitControl.AnnealThenSimplex);
  EXPECT_FALSE(FitControl.AnnealThenLM);
}

TEST_F(OptionCommandsTest, TimestampCheckSavesItsStateAndThreshold) {
  backend().ScriptBoxAnswer(BoxAnswer::Yes);
  backend().ScriptEntry("1.0025");
  CmCheckElapsedTimeAgainstTimestamp(window());
  EXPECT_TRUE(LoadOptions.TimeStampCheckOn);
  EXPECT_TRUE(Checked(902));
  EXPECT_NEAR(ProgramOptions.TimestampThreshold, 1.0025f, 1e-6f);
  EXPECT_EQ(PreferenceLines()[17], "1.000000");
  // The threshold is stored as its excess over 1 in units of 0.00001: (1.0025 - 1) * 100000 = 250.
  // The float nearest to 1.0025 would give about 250.006, so the exact text needs a rounded value.
  EXPECT_EQ(PreferenceLines()[18], "250.000000");
  EXPECT_TRUE(LogLinesWith("save as default").empty());

  // No threshold is scripted for switching off; the one entered before survives, as the reading
  // back below confirms.
  backend().ScriptBoxAnswer(BoxAnswer::No);
  CmCheckElapsedTimeAgainstTimestamp(window());
  EXPECT_FALSE(LoadOptions.TimeStampCheckOn);
  EXPECT_FALSE(Checked(902));
  EXPECT_EQ(PreferenceLines()[17], "0.000000");
  EXPECT_EQ(OkSounds(), 0u);

  ResetRecords();
  ASSERT_TRUE(ReadPreferences(window()));
  EXPECT_FALSE(LoadOptions.TimeStampCheckOn);
  EXPECT_NEAR(ProgramOptions.TimestampThreshold, 1.0025f, 1e-6f);
}

TEST_F(OptionCommandsTest, OldFilenameConventionTogglesWithoutQuestionsOrSaving) {
  const auto before = PreferenceLines();
  CmOldFilenameConvention(window());
  EXPECT_TRUE(LoadOptions.OldFilenameConvention);
  EXPECT_TRUE(Checked(243));
  CmOldFilenameConvention(window());
  EXPECT_FALSE(LoadOptions.OldFilenameConvention);
  EXPECT_FALSE(Checked(243));
  // No answers were scripted, and a question asked all the same would be counted here.
  EXPECT_EQ(BoxCount(), 0u);
  EXPECT_EQ(PreferenceLines(), before);
}

TEST_F(OptionCommandsTest, WizardMessagesToggleAndSaveLineNine) {
  // The only question is whether to save; the command itself flips the option, which is on at the
  // start.
  backend().ScriptBoxAnswer(BoxAnswer::Yes);
  CmInfoAndWizardMessages(window());
  EXPECT_FALSE(ProgramOptions.WizardMessagesOn);
  EXPECT_FALSE(Checked(610));
  EXPECT_EQ(LogLinesWith("box [HELP MESSAGES] (question) Save Setting?").size(), 1u);
  EXPECT_EQ(PreferenceLines()[8], "0.000000");

  backend().ScriptBoxAnswer(BoxAnswer::No);
  CmInfoAndWizardMessages(window());
  EXPECT_TRUE(ProgramOptions.WizardMessagesOn);
  EXPECT_TRUE(Checked(610));
  // Saving was declined, so the file still holds the 0 of the first call although the messages are
  // on again.
  EXPECT_EQ(PreferenceLines()[8], "0.000000");
}

}  // namespace
