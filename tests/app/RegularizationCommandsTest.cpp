/*
 * Runs the menu commands that choose a regularization, and those that transform, save or fit a
 * continuous distribution, against a scripted user interface. Each test queues the box answers,
 * entries and file names before it calls a command, in the order the command asks for them, then
 * reads the log, the global records and the files written. The distribution fixture builds on the
 * regularization one and puts a small result into the global state that the commands work on.
 * Because that state and the installed links outlive a test, what a test changes there can reach
 * the next one unless it is put back.
 */
#include <filesystem>

#include "app/OptionsFixture.h"
#include "app/commands/DistributionCommands.h"
#include "app/commands/RegularizationCommands.h"
#include "app/options/PreferenceFile.h"
#include "models/FitOutcomeChecks.h"
#include "state/FitOutcome.h"

using platform::BoxAnswer;

namespace {

class RegularizationCommandsTest : public OptionsTest {
 protected:
  void SetUp() override {
    OptionsTest::SetUp();
    // The preference file has to exist before a command runs, since the tests compare its lines
    // before and after and read the selection back from it.
    WritePreferenceText(FullFile());
  }
};

// MaxEnt comes last because it is the selection a test starts with, and choosing the selected kind
// again asks nothing. In this order every command makes a real change and uses up its scripted
// Yes.
TEST_F(RegularizationCommandsTest, OneChoiceAtATimeWithItsMarkAndItsSavedCode) {
  struct Case {
    void (*command)(TXLAWindow&);
    int item;
    int code;
  } cases[] = {
      {&CmRegularizationBy2ndDerivative, 294, 2},
      {&CmShowBothRegularizations, 642, 4},
      {&CmRegularizationByWeighted3rdDerivative, 1118, 3},
      {&CmRegularizationByMaxEnt, 295, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    backend().ScriptBoxAnswer(BoxAnswer::Yes);
    c.command(window());
    const RegularizationTypeRecord& r = DistributionSettings.RegularizationType;
    // Exactly one of the four flags may be on. Code 4 is a choice of its own: it sets
    // BothRegularizations and leaves the MaxEnt and second derivative flags off.
    EXPECT_EQ(r.MaxEntRegularizationOn, c.code == 1);
    EXPECT_EQ(r.SecondDerivativeRegularization, c.code == 2);
    EXPECT_EQ(r.TP3Regularization, c.code == 3);
    EXPECT_EQ(r.BothRegularizations, c.code == 4);
    for (int item : {295, 294, 1118, 642}) EXPECT_EQ(Checked(item), item == c.item) << item;
    EXPECT_FLOAT_EQ(std::stof(PreferenceLines()[9]), static_cast<float>(c.code));

    // The next start selects the saved choice.
    const int saved = c.code;
    // Moves to a different code first, 2 when 1 was saved and otherwise 1, so that the check below
    // passes only if reading the file really changes the selection.
    SelectRegularizationCode(saved == 1 ? 2 : 1);
    ReadPreferences(window());
    EXPECT_EQ(CurrentRegularizationCode(), saved);
  }
}

TEST_F(RegularizationCommandsTest, ChoosingTheSelectedRegularisationAsksNothing) {
  const auto before = PreferenceLines();
  CmRegularizationByMaxEnt(window());
  EXPECT_EQ(BoxCount(), 0u);
  EXPECT_EQ(PreferenceLines(), before);

  // The No declines only the saving: the new regularization takes effect as code 2 while the file
  // keeps its old lines.
  backend().ScriptBoxAnswer(BoxAnswer::No);
  CmRegularizationBy2ndDerivative(window());
  EXPECT_EQ(CurrentRegularizationCode(), 2);
  EXPECT_EQ(PreferenceLines(), before);
}

// A c(s) distribution of three grid points, stored and shown.
class DistributionCommandsTest : public RegularizationCommandsTest {
 protected:
  void SetUp() override {
    RegularizationCommandsTest::SetUp();
    ModelSelection.Kind = ModelKind::ContinuousCS;
    // The arrays count from 1, so three grid points need four elements and element 0 is a filler.
    DistributionSettings.DistGridSize = 3;
    DistributionResult.DistSGrid = {0.0f, 1.0f, 2.0f, 3.0f};
    DistributionResult.DistMGrid = {0.0f, 10.0f, 20.0f, 30.0f};
    DistributionResult.DistValues = {0.0f, 0.5f, 1.5f, 2.5f};
    DistributionResult.DistSecondValues = {0.0f, 0.0f, 0.0f, 0.0f};
    DistributionShown = true;
    // The stamp ties the result to the model kind set above, so it has to come after it. A test
    // that switches the kind and wants a result of its own stamps again.
    StampResultOfModelInForce();  // as a completed Run leaves it
  }
  void TearDown() override {
    FitOutcome = FitOutcomeRecord{};
    DistributionShown = false;
    RegularizationCommandsTest::TearDown();
  }

  // Answers for a transform to s20,w: yes, then the four numbers.
  void ScriptS20w(const char* vbar20 = "0.73") {
    // The first number ends up in VBAR20. The second has the same default, so a test that must
    // tell the two apart passes another value, such as 0.74.
    backend().ScriptBoxAnswer(BoxAnswer::Yes);
    backend().ScriptEntry(vbar20);
    backend().ScriptEntry("0.73");
    backend().ScriptEntry("1.0");
    backend().ScriptEntry("0.01002");
  }
};

TEST_F(DistributionCommandsTest, TransformMovesTheAxisOnceUntilTheNextRun) {
  ScriptS20w("0.74");
  CmTransformToS20wDistribution(window());
  EXPECT_TRUE(DistributionTransformed());
  EXPECT_FLOAT_EQ(SolventConditions.VBAR20, 0.74f);
  // The first grid point was 1.0, so after the transform it holds the scale factor itself. The
  // third point, once 3.0, must then be three times that factor.
  const float factor = DistributionResult.DistSGrid[1];
  EXPECT_GT(factor, 0.0f);
  EXPECT_NE(factor, 1.0f);
  EXPECT_FLOAT_EQ(DistributionResult.DistSGrid[3], 3.0f * factor);
  EXPECT_TRUE(LogLinesWith("entry [CALCULATE FRICTIONAL AND AXIAL RATIOS] enter absolute "
                           "viscosity (Poise) in experiment")
                  .size() == 1u);

  // Clearing the log makes the box count below cover the second call alone, which must stop at its
  // error box and not scale the axis twice.
  backend().ClearLog();
  CmTransformToS20wDistribution(window());
  EXPECT_EQ(LogLinesWith("box [ERROR] (error) distribution is already transformed - need to "
                         "recalculate first")
                .size(),
            1u);
  EXPECT_EQ(BoxCount(), 1u);
  EXPECT_FLOAT_EQ(DistributionResult.DistSGrid[1], factor);
}

TEST_F(DistributionCommandsTest, DeclinedOrFailedTransformLeavesTheDistributionUnmarked) {
  backend().ScriptBoxAnswer(BoxAnswer::No);
  CmTransformToS20wDistribution(window());
  EXPECT_FALSE(DistributionTransformed());

  // Cancel at the third number.
  backend().ScriptBoxAnswer(BoxAnswer::Yes);
  backend().ScriptEntry("0.73");
  backend().ScriptEntry("0.73");
  backend().ScriptEntry(std::nullopt);
  CmTransformToS20wDistribution(window());
  EXPECT_FALSE(DistributionTransformed());
  // Two numbers had been accepted before the cancel, yet the axis still reads 2.0: nothing is
  // moved until all the entries are in.
  EXPECT_FLOAT_EQ(DistributionResult.DistSGrid[2], 2.0f);

  // A c(M) distribution has no s axis to move.
  ModelSelection.Kind = ModelKind::ContinuousCM;
  ScriptS20w();
  CmTransformToS20wDistribution(window());
  EXPECT_EQ(
      LogLinesWith("box [ERROR] (error) could not calculate s20 from sapp in distribution").size(),
      1u);
  EXPECT_FALSE(DistributionTransformed());
  ModelSelection.Kind = ModelKind::ContinuousCS;

  // After all that, a transform still goes through.
  ScriptS20w();
  CmTransformToS20wDistribution(window());
  EXPECT_TRUE(DistributionTransformed());
}

TEST_F(DistributionCommandsTest, TransformWithoutADistributionSaysItCannot) {
  DistributionShown = false;
  DistributionResult = DistributionResultRecord{};
  // The settings speak of 100 points although the result has been reset, so the grid size alone
  // does not tell whether there is a distribution to transform.
  DistributionSettings.DistGridSize = 100;
  CmTransformToS20wDistribution(window());
  EXPECT_EQ(LogLinesWith("box [ERROR] (error) could not calculate s20 from sapp").size(), 1u);
  EXPECT_FALSE(DistributionTransformed());
}

TEST_F(DistributionCommandsTest, StokesRadiusTransformDividesByThePowerSeriesFromItsFile) {
  // Both transforms must start from the same values. Putting this copy back is also enough for the
  // command to accept the distribution again.
  const DistributionResultRecord untransformed = DistributionResult;
  ScriptS20w();
  backend().ScriptBoxAnswer(BoxAnswer::Yes);  // to Stokes radius
  backend().ScriptBoxAnswer(BoxAnswer::No);   // no a(R) correction
  CmTransformSDistributionToRDistribution(window());
  ASSERT_TRUE(DistributionTransformed());
  const std::vector<float> onRadius = DistributionResult.DistValues;

  // The same again, now divided by the constant a(R) = 2.
  DistributionResult = untransformed;
  ScratchFolder files;
  // A series with only a constant term has the same value at every radius, so the expected values
  // are simply halved and the test need not know the radii.
  const std::string coefficients = files.Write("MieScatCoeffs.dat", "2.0\n");
  ScriptS20w();
  backend().ScriptBoxAnswer(BoxAnswer::Yes);
  backend().ScriptBoxAnswer(BoxAnswer::Yes);
  backend().ScriptFileDialog(std::vector<std::string>{coefficients});
  CmTransformSDistributionToRDistribution(window());
  EXPECT_EQ(LogLinesWith("open file dialog \"open power series for a(R)\"").size(), 1u);
  for (std::size_t i = 1; i <= 3; ++i)
    EXPECT_FLOAT_EQ(DistributionResult.DistValues[i], onRadius[i] / 2.0f) << i;

  backend().ClearLog();
  // The s20,w and Stokes radius transforms share one mark, so either is refused on an axis already
  // moved.
  CmTransformSDistributionToRDistribution(window());
  EXPECT_EQ(LogLinesWith("distribution is already transformed").size(), 1u);
  EXPECT_EQ(BoxCount(), 1u);
}

TEST_F(DistributionCommandsTest, SaveWritesOneLineOfTwoNumbersPerGridPoint) {
  ScratchFolder files;
  const std::string path = files.File("dist.dat");
  backend().ScriptFileDialog(std::vector<std::string>{path});
  CmSaveContinuousDistribution(window());
  // The first line comes from element 1, so the filler at element 0 is not written.
  EXPECT_EQ(ReadWholeFile(path),
            "1.000000e+00 5.000000e-01\n2.000000e+00 1.500000e+00\n3.000000e+00 2.500000e+00\n");
  EXPECT_EQ(LogLinesWith("save file dialog \"save mass distribution as\"").size(), 1u);

  // c(M) is saved against molar mass.
  ModelSelection.Kind = ModelKind::ContinuousCM;
  StampResultOfModelInForce();  // its own Run
  backend().ScriptFileDialog(std::vector<std::string>{path});
  CmSaveContinuousDistribution(window());
  // One line is 12 + 1 + 12 + 1 = 26 characters. Finding the molar mass at the start of the same
  // path shows that the second save replaced the file and did not append to it.
  EXPECT_EQ(ReadWholeFile(path).substr(0, 26), "1.000000e+01 5.000000e-01\n");
}

TEST_F(DistributionCommandsTest, SaveDoesNothingWithoutAContinuousDistribution) {
  for (ModelKind kind : {ModelKind::NonInteractingSpecies, ModelKind::MonomerDimer}) {
    ModelSelection.Kind = kind;
    CmSaveContinuousDistribution(window());
  }
  // For a discrete model the command returns without even a box, unlike a continuous model whose
  // distribution is absent, which gets one.
  EXPECT_TRUE(backend().Log().empty());
  // A Run that stored no distribution: the box says so, and nothing is
  // asked or written.
  ModelSelection.Kind = ModelKind::ContinuousCS;
  DistributionShown = false;
  CmSaveContinuousDistribution(window());
  EXPECT_EQ(LogLinesWith("left no distribution").size(), 1u);
  EXPECT_EQ(BoxCount(), 1u);
}

TEST_F(DistributionCommandsTest, TwoDimensionalSaveAsksAndUsesItsWriter) {
  ScratchFolder files;
  const std::string path = files.File("dist2d.dat");
  std::string written2d;
  DistributionCommandLinks.WriteDistribution2D = [&](const std::string& p) { written2d = p; };
  ModelSelection.Kind = ModelKind::CSFf0;
  StampResultOfModelInForce();  // its own Run
  backend().ScriptFileDialog(std::vector<std::string>{path});
  backend().ScriptBoxAnswer(BoxAnswer::Yes);
  CmSaveContinuousDistribution(window());
  EXPECT_EQ(written2d, path);
  EXPECT_FALSE(std::filesystem::exists(path));

  backend().ScriptFileDialog(std::vector<std::string>{path});
  backend().ScriptBoxAnswer(BoxAnswer::No);
  CmSaveContinuousDistribution(window());
  EXPECT_TRUE(std::filesystem::exists(path));
  // The installed lambda refers to a local string of this test, so the link must be cleared before
  // the test ends.
  DistributionCommandLinks = DistributionCommandLinksRecord{};
}

TEST_F(DistributionCommandsTest, TimeDependentFitNeedsExperimentalInitialData) {
  int fits = 0;
  DistributionCommandLinks.FitTimeDependentSMMoving = [&](platform::WindowHandle, int) { ++fits; };
  DistributionCommandLinks.FitTimeDependentSMIncreasing = [&](platform::WindowHandle, int) {
    ++fits;
  };
  CmFitTimeDependentSM(window());
  EXPECT_EQ(LogLinesWith("box [time dependence analysis] (information) please switch to "
                         "experimental initial  condition (in parameter box) and load initial "
                         "scan")
                .size(),
            1u);
  EXPECT_EQ(BoxCount(), 1u);

  ModelParameters.InitialConcentrationExperimental = true;
  int setSize = 0;
  // Only the increasing variant is replaced. The moving one still counts into fits, so a count of
  // zero below shows that No and then Yes led to the increasing fit alone.
  DistributionCommandLinks.FitTimeDependentSMIncreasing = [&](platform::WindowHandle, int n) {
    setSize = n;
  };
  // A fractional count is cut down, not rounded: 6.8 gives 6 scans per set, where rounding would
  // give 7.
  backend().ScriptEntry("6.8");
  backend().ScriptBoxAnswer(BoxAnswer::No);
  backend().ScriptBoxAnswer(BoxAnswer::Yes);
  CmFitTimeDependentSM(window());
  EXPECT_EQ(setSize, 6);
  EXPECT_EQ(TimeDependentScansPerSet, 6);
  EXPECT_EQ(fits, 0);
  // A count no int holds is refused where it is typed; nothing is fitted.
  setSize = 0;
  backend().ScriptEntry("1e30");
  CmFitTimeDependentSM(window());
  EXPECT_EQ(setSize, 0);
  // The refused entry leaves the last accepted count of 6 in place.
  EXPECT_EQ(TimeDependentScansPerSet, 6);
  EXPECT_EQ(LogLinesWith("the number of scans per set 1e+30 lies outside the range 1 to").size(),
            1u);
  DistributionCommandLinks = DistributionCommandLinksRecord{};
  // The count is global and was changed to 6 above, so it is set back for the tests that follow.
  TimeDependentScansPerSet = 4;
}

}  // namespace
