// The save and export commands of the Data menu: what they ask, the files
// they write (read back through the program's own readers) and what a
// cancelled dialog leaves alone.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>

#include "app/ProgramStartLinks.h"
#include "app/datacmds/SaveCommands.h"
#include "app/support/CommandTable.h"
#include "app/models/ContinuousModelCommands.h"
#include "app/models/ModelCommandSupport.h"
#include "app/models/ModelCommands.h"
#include "app/options/FittingOptionCommands.h"
#include "state/ModelSelection.h"
#include "state/ProgramPaths.h"
#include "app/window/MainWindow.h"
#include "data/DataOpsTestSupport.h"
#include "state/DistributionSettingsRecords.h"
#include "models/ParameterPacking.h"
#include "models/FitOutcomeChecks.h"
#include "models/TempParameterFile.h"
#include "state/LammSolverSettings.h"
#include "support/SkippedParts.h"

namespace {

class SaveCommandsTest : public DataOpsTest {
 protected:
  void SetUp() override {
    DataOpsTest::SetUp();
    WireAsTheProgramStartDoes(window);
    savedModel_ = ModelSelection;
    savedDistribution_ = DistributionSettings;
    savedSibling_ = ProgramPaths.SiblingProgram;
    LoadNamedScans({NamedScan{.name = "00001.RA1", .time = 1000.0},
                    NamedScan{.name = "00002.RA1", .time = 1300.0}});
    DataFileLocation.DataFolder = scratch.path().string();
    DataFileLocation.TempParameterFilePath = scratch.File("~tmppars.RA1");
    DataFileLocation.Extension = ".RA1";
  }
  void TearDown() override {
    ModelSelection = savedModel_;
    DistributionSettings = savedDistribution_;
    ProgramPaths.SiblingProgram = savedSibling_;
    DataOpsTest::TearDown();
  }
  std::vector<std::string> Boxes(const std::string& text) { return LogLinesWith(text); }

  MainWindow window{"w"};

 private:
  ModelSelectionRecord savedModel_;
  DistributionSettingsRecord savedDistribution_;
  std::string savedSibling_;
};

// With a discrete model the parameters of the c(s) file cannot be kept: the
// command says so first and then still saves fits, residuals and the
// parameter report, each where its dialog chose.
TEST_F(SaveCommandsTest, SaveFitDataWithADiscreteModelWritesFitsResidualsAndReport) {
  ModelSelection.Kind = ModelKind::NonInteractingSpecies;
  StampResultOfModelInForce();  // the arrays hold this model's completed Fit
  backend().ScriptFileDialog(std::vector<std::string>{scratch.File("f0000x.RA1")});
  backend().ScriptFileDialog(std::vector<std::string>{scratch.File("r0000x.RA1")});
  backend().ScriptFileDialog(std::vector<std::string>{scratch.File("fitparams.RA1")});
  CmSaveFitData(window);
  EXPECT_EQ(Boxes("cannot save fit parameters of current model").size(), 1u);
  for (int i = 1; i <= 2; ++i) {
    const ReadScan fit = ReadScanAt(scratch.File("f000" + std::to_string(i) + ".RA1"));
    ASSERT_EQ(fit.result, 1) << i;
    ASSERT_EQ(fit.count, ScanDataSet.ScanPointCount[i]);
    EXPECT_NEAR(fit.signal[3], ScanDataSet.ScanModel[i][3], 1e-5f);
    const ReadScan residual = ReadScanAt(scratch.File("r000" + std::to_string(i) + ".RA1"));
    ASSERT_EQ(residual.result, 1);
    EXPECT_NEAR(residual.signal[3], ScanDataSet.ScanSignal[i][3] - ScanDataSet.ScanModel[i][3],
                1e-5f);
  }
  EXPECT_FALSE(ReadWholeFile(scratch.File("fitparams.RA1")).empty());
}

// "save in ... ?" answered No and the dialog cancelled: nothing is written and
// the path of the saved parameters stays; Yes writes them where they belong,
// and they read back.
TEST_F(SaveCommandsTest, UpdateSavedFitParametersAsksWhereAndACancelKeepsEverything) {
  ModelSelection.Kind = ModelKind::ContinuousCS;
  const std::string path = DataFileLocation.TempParameterFilePath;
  backend().ScriptBoxAnswer(platform::BoxAnswer::No);
  backend().ScriptFileDialog(std::nullopt);
  CmUpdateSavedFitParameters(window);
  EXPECT_EQ(Boxes("sorry could not save fit parameters to this file").size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(DataFileLocation.TempParameterFilePath, path);

  backend().ScriptBoxAnswer(platform::BoxAnswer::No);
  backend().ScriptFileDialog(std::vector<std::string>{scratch.File("~elsewhere.RA1")});
  CmUpdateSavedFitParameters(window);
  EXPECT_TRUE(std::filesystem::exists(scratch.File("~elsewhere.RA1")));
  EXPECT_EQ(DataFileLocation.TempParameterFilePath, path);

  backend().ScriptBoxAnswer(platform::BoxAnswer::Yes);
  CmUpdateSavedFitParameters(window);
  ASSERT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(ReloadParameters(nullptr, path), 1);
}

// The saved parameters' name chosen where something else stands than a
// plain file: a box names the path and why, and nothing is written through
// a link or into a device, nor waited for on a FIFO (the command ran into
// the FIFO and waited for ever; a link had its file overwritten or its
// target made).
TEST_F(SaveCommandsTest, SavedParametersAreNeverWrittenThroughWhatIsNoPlainFile) {
  ModelSelection.Kind = ModelKind::ContinuousCS;
  const std::string path = DataFileLocation.TempParameterFilePath;
  const std::string outside = scratch.Write("outside.txt", "precious");
  const std::string nowhere = scratch.File("nowhere.txt");
  const struct {
    const char* what;
    std::function<bool()> make;  // false: this account may not make it
    const char* why;
  } cases[] = {
      {"a link to a file", [&] { return ::symlink(outside.c_str(), path.c_str()) == 0; },
       "(it is a symbolic link (to "},
      {"a link to nothing", [&] { return ::symlink(nowhere.c_str(), path.c_str()) == 0; },
       "(it is a symbolic link (to "},
      {"a FIFO", [&] { return ::mkfifo(path.c_str(), 0644) == 0; },
       "(it is a FIFO (named pipe), not a plain file, and is left as it is)"},
      {"a device", [&] { return ::mknod(path.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0; },
       "(it is a character device, not a plain file, and is left as it is)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(path);
    if (!c.make()) {
      testsupport::SkipPart(std::string(c.what) + ": this account may not make one");
      continue;
    }
    const auto before = std::filesystem::symlink_status(path).type();
    backend().ClearLog();
    backend().ScriptBoxAnswer(platform::BoxAnswer::Yes);
    // On a thread of its own, so that a save that waits on the FIFO fails
    // the test instead of holding it: the FIFO is then opened for reading,
    // which lets the save go on.
    auto save = std::async(std::launch::async, [&] { CmUpdateSavedFitParameters(window); });
    if (save.wait_for(std::chrono::seconds(kEventWaitSeconds)) != std::future_status::ready) {
      ADD_FAILURE() << "the save waited on " << path;
      const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
      save.wait();
      if (reader >= 0) ::close(reader);
    }
    EXPECT_EQ(Boxes("could not open " + path + " " + c.why).size(), 1u);
    EXPECT_EQ(std::filesystem::symlink_status(path).type(), before);
    EXPECT_EQ(ReadWholeFile(outside), "precious");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(nowhere)));
    for (const auto& entry : std::filesystem::directory_iterator(scratch.path()))
      EXPECT_FALSE(entry.path().filename().string().starts_with(".taluvo-partial-"))
          << entry.path();
  }
  std::filesystem::remove(path);
}

// A model that is not continuous exports the experiment file only, and the
// sibling program is started with it.
TEST_F(SaveCommandsTest, ExportWithADiscreteModelStartsTheSiblingWithTheExperimentFile) {
  ModelSelection.Kind = ModelKind::NonInteractingSpecies;
  ProgramPaths.SiblingProgram = scratch.File("quorvel");
  std::ofstream(ProgramPaths.SiblingProgram) << "";
  const std::string xp = scratch.File("data.xp");
  backend().ScriptFileDialog(std::vector<std::string>{xp});
  backend().ScriptBoxAnswer(platform::BoxAnswer::Yes);  // launch
  CmExportDataToQuorvel(window);
  ASSERT_TRUE(std::filesystem::exists(xp));
  EXPECT_FALSE(std::filesystem::exists(scratch.File("data_from_taluvo_c(s).quorvel")));
  const auto started = LogLinesWith("start program");
  ASSERT_EQ(started.size(), 1u);
  EXPECT_NE(started[0].find(xp), std::string::npos);
}

// Without the sibling program the export still writes its file and says
// that the program is missing instead of starting nothing silently.
TEST_F(SaveCommandsTest, ExportWithoutTheSiblingProgramSaysSoAndKeepsTheFile) {
  ModelSelection.Kind = ModelKind::NonInteractingSpecies;
  ProgramPaths.SiblingProgram = scratch.File("no-such-program");
  const std::string xp = scratch.File("data.xp");
  backend().ScriptFileDialog(std::vector<std::string>{xp});
  backend().ScriptBoxAnswer(platform::BoxAnswer::Yes);  // launch
  DispatchCommand(window, 577);                         // the export command, as the menu runs it
  EXPECT_TRUE(std::filesystem::exists(xp));
  EXPECT_TRUE(LogLinesWith("start program").empty());
  EXPECT_EQ(LogLinesWith("could not find " + ProgramPaths.SiblingProgram).size(), 1u);
}

TEST_F(SaveCommandsTest, RawDataUnderAPrefixReadBack) {
  backend().ScriptBoxAnswer(platform::BoxAnswer::No);  // no speed/wavelength names
  std::filesystem::create_directory(scratch.path() / "copy");
  backend().ScriptFileDialog(std::vector<std::string>{scratch.File("copy/x.rxx")});
  CmSaveRawDataSet(window);
  const ReadScan s = ReadScanAt(scratch.File("copy/x00002.RA1"));
  ASSERT_EQ(s.result, 1);
  EXPECT_EQ(s.count, ScanDataSet.ScanPointCount[2]);
  EXPECT_NEAR(s.signal[4], ScanDataSet.ScanSignal[2][4], 1e-5f);
}

}  // namespace

namespace {

// The equilibrium scan is saved only while simulations run on past the last
// scan (the solver switch of command 223); then the last scan in time
// order's model reads back as the signal of the file chosen.
TEST_F(SaveCommandsTest, EquilibriumDataOnlyWithTheSolverSwitch) {
  LammSolverSettings.SimulatePastLastScan = false;
  CmSaveEquilibriumData(window);
  EXPECT_TRUE(Boxes("save equilibrium data as").empty());

  CmToggleSolverVariant(window);
  EXPECT_TRUE(LammSolverSettings.SimulatePastLastScan);
  backend().ScriptFileDialog(std::vector<std::string>{scratch.File("eq.RA1")});
  CmSaveEquilibriumData(window);
  EXPECT_EQ(Boxes("save equilibrium data as").size(), 1u);
  const int last = ScanDataSet.ScanTimeOrder[ScanDataSet.NFILES];
  const ReadScan saved = ReadScanAt(scratch.File("eq.RA1"));
  ASSERT_EQ(saved.result, 1);
  ASSERT_EQ(saved.count, ScanDataSet.ScanPointCount[last]);
  EXPECT_NEAR(saved.signal[3], ScanDataSet.ScanModel[last][3], 1e-5f);
  CmToggleSolverVariant(window);
  EXPECT_FALSE(LammSolverSettings.SimulatePastLastScan);
}

}  // namespace

// Reloading the saved parameters of a c(s) fit brings back its f/f0, the
// fit flag and the grid, although the c(s) command that the reload issues
// again sets these up from the current settings.
TEST_F(SaveCommandsTest, ReloadedParametersOfAContinuousFitKeepItsFrictionalRatio) {
  InstallModelCommandsForReload(window);
  CmContinuousCSDistribution(window);
  SetSlot(11, 1.2579f, 1);
  SetSlot(5, 20.0f);
  UnpackParameterVector();
  TmpSaveBestParams(window.Handle(), false);
  SetSlot(11, 1.5f, 0);
  SetSlot(5, 15.0f);
  UnpackParameterVector();
  ASSERT_EQ(ReloadParameters(window.Handle(), DataFileLocation.TempParameterFilePath), 1);
  EXPECT_EQ(ModelSelection.Kind, ModelKind::ContinuousCS);
  EXPECT_NEAR(DistributionSettings.StartingFrictionalRatio, 1.2579f, 1e-5f);
  EXPECT_EQ(DistributionSettings.FrictionalRatioFitted, 1);
  EXPECT_FLOAT_EQ(DistributionSettings.Smax, 20.0f);
}
