// The main window on the headless backend: its frame, title, menu and
// accelerators, the check marks of its set-up, the busy filter, and the
// diagnostics log with its menu switch.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>

#include "app/ProgramStartLinks.h"
#include "app/ShellFixture.h"
#include "state/DlsPreferences.h"
#include "state/LoadOptions.h"
#include "app/window/MainWindow.h"
#include "data/ScanDataSet.h"
#include "data/ScanReaderOptions.h"
#include "distributions/RunContiSed.h"
#include "state/LammSolverSettings.h"
#include "support/TestSupport.h"
#include "state/ModelSelection.h"
#include "state/DistributionSettingsRecords.h"
#include "models/FitDriver.h"
#include "state/ComputationAbort.h"
#include "resources/AppStrings.h"
#include "resources/MainMenu.h"
#include "ui/Sounds.h"
#include "state/KeysReadByDisplay.h"

class TheMainWindow : public ShellTest {};

TEST_F(TheMainWindow, CreatedWindowCarriesTitleMenuAndAccelerators) {
  MainWindow window(MainWindowTitle);
  WireAsTheProgramStartDoes(window);
  window.Create();
  platform::WindowHost* host = backend().LastWindow();
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(window.Handle(), host->Handle());
  EXPECT_EQ(host->Title(), "Sedimentation Analysis");
  EXPECT_EQ(window.Menu().Bar().front().text, "&Data");
  EXPECT_TRUE(window.Menu().Contains(1119));
  EXPECT_EQ(window.MainFileDialog.owner, window.Handle());
  EXPECT_EQ(window.MainFileDialog.title, "select files");
  EXPECT_EQ(window.MainFileDialog.filters.size(), 16u);
  EXPECT_TRUE(window.SecondFileDialog.multiSelect);

  // The accelerators reach their commands: Ctrl+D, Ctrl+O and Ctrl+L send
  // commands that answer the help mode, so each shows the help prompt.
  EXPECT_EQ(window.Accelerators().size(), MainAccelerators().size());
  for (char key : {'D', 'O', 'L'}) {
    window.MenuHelpMode = true;
    backend().ScriptBoxAnswer(platform::BoxAnswer::No);
    platform::Message m;
    m.window = window.Handle();
    m.kind = platform::MessageKind::KeyDown;
    m.wparam = key;
    m.control = true;
    backend().QueueMessage(m);
    backend().RunMessageLoop();
    EXPECT_FALSE(window.MenuHelpMode) << key;
  }
  EXPECT_EQ(LogLinesWith("box [HELP]").size(), 3u);
}

// A window opened after a batch run (its parameter file loaded the data and
// set the model before the window existed): the caption names the data, not
// "Sedimentation Analysis", and the selected model carries its check mark
// though no model command ran (the start's model, or one read back from a
// parameter file after a reset cleared every mark).
TEST_F(TheMainWindow, WindowOpenedAfterABatchNamesItsDataAndMarksItsModel) {
  MainWindow window(MainWindowTitle);
  WireAsTheProgramStartDoes(window);
  SetMainWindowCaption(window.Handle(), "SEDIMENTATION ANALYSIS -> /data/run/00001.RA1...");
  for (int id : {198, 275, 890}) window.CheckMenuItem(id, false);
  const ModelSelectionRecord savedModel = ModelSelection;
  ModelSelection.Kind = ModelKind::NonInteractingSpecies;
  window.Create();
  EXPECT_EQ(window.Host()->Title(), "SEDIMENTATION ANALYSIS -> /data/run/00001.RA1...");
  EXPECT_TRUE(window.Menu().IsChecked(198));
  // A model marked already keeps its mark alone.
  MainWindow second(MainWindowTitle);
  second.CheckMenuItem(198, false);
  second.CheckMenuItem(890, true);
  second.Create();
  EXPECT_FALSE(second.Menu().IsChecked(198));
  EXPECT_EQ(second.Host()->Title(), "Sedimentation Analysis");
  ModelSelection = savedModel;
}

TEST_F(TheMainWindow, SetUpMarksTheOptionsAsTheyStand) {
  const DistributionSettingsRecord savedDistribution = DistributionSettings;
  const OptimizerChoice savedOptimizer = FitDriverSettings.OptimizerKind;
  const ScanReaderOptionsRecord savedReader = ScanReaderOptions;
  const bool savedG2 = AlwaysLoadG2;
  const bool savedStamps = LoadOptions.TimeStampCheckOn;
  const bool savedSounds = Sounds.SoundsOn;

  // Every option whose mark is checked is set here: an earlier test may
  // have left any of them otherwise.
  Sounds.SoundsOn = false;
  DistributionSettings.RegularizationType = {false, true, false, false};
  DistributionSettings.SuppressBaselineCorrelation = false;
  DistributionSettings.MultithreadingOn = true;
  DistributionSettings.LogSpacedSminOn = false;
  FitDriverSettings.OptimizerKind = OptimizerChoice::LevenbergMarquardt;
  ScanReaderOptions.SpikeFilterOn = false;
  ScanReaderOptions.FlagStrongGradients = true;
  AlwaysLoadG2 = true;
  LoadOptions.TimeStampCheckOn = true;
  MainDisplayOptions.ShowResidualsHistogram = true;
  ProgramOptions.WizardMessagesOn = false;
  ProgramOptions.ErrorPropagationToSw = true;
  ProgramOptions.UseIntegrationRangesFile = true;

  MainWindow window(MainWindowTitle);
  window.Create();
  const platform::MenuModel& menu = window.Menu();
  const std::pair<int, bool> marks[] = {
      {294, true},   {1118, false}, {295, false}, {642, false}, {829, false}, {648, true},
      {1107, false}, {826, false},  {825, false}, {824, true},  {894, true},  {902, true},
      {247, false},  {868, true},   {594, false}, {609, true},  {943, false}, {198, true}};
  for (const auto& [id, checked] : marks) EXPECT_EQ(menu.IsChecked(id), checked) << id;
  EXPECT_FALSE(MainDisplayOptions.ShowResidualsHistogram);
  EXPECT_EQ(calls.back(), "AllowModelNotes");

  DistributionSettings = savedDistribution;
  FitDriverSettings.OptimizerKind = savedOptimizer;
  ScanReaderOptions = savedReader;
  AlwaysLoadG2 = savedG2;
  LoadOptions.TimeStampCheckOn = savedStamps;
  Sounds.SoundsOn = savedSounds;
}

TEST_F(TheMainWindow, BatchSetUpOnlySetsTheMarks) {
  BatchMode = true;
  MainDisplayOptions.ShowResidualsHistogram = true;
  MainWindow window(MainWindowTitle);
  window.Create();
  EXPECT_TRUE(MainDisplayOptions.ShowResidualsHistogram);
  EXPECT_TRUE(window.Menu().IsChecked(943));
  EXPECT_TRUE(calls.empty());
}

TEST_F(TheMainWindow, InputDuringARunOrFitAsksTheComputationToStop) {
  MainWindow window(MainWindowTitle);
  WireAsTheProgramStartDoes(window);
  window.Create();
  ComputationAbort = false;
  window.FitBusy = true;
  backend().QueueKeyPress(window.Handle(), 'R', 'r');
  backend().RunMessageLoop();
  EXPECT_TRUE(ComputationAbort);
  ComputationAbort = false;
  // A display of the computation that reads the keys itself gets them: "r"
  // there means "run on", not "stop".
  KeysReadByDisplay = true;
  backend().QueueKeyPress(window.Handle(), 'R', 'r');
  backend().RunMessageLoop();
  KeysReadByDisplay = false;
  EXPECT_FALSE(ComputationAbort);
}

class DiagnosticsLog : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    std::filesystem::create_directories(ProgramPaths.TempFolder);
  }
  // The account's own scratch folder, where the solver's logs go too.
  static std::string LogFile() { return ProgramPaths.TempFolder + "Taluvodebug_t0.txt"; }
};

TEST_F(DiagnosticsLog, WritesNothingWhileOffAndHeaderThenTextsWhileOn) {
  MainWindow window(MainWindowTitle);
  window.StartUp();
  window.DebugLog("\nEnter LoadAllData");
  EXPECT_FALSE(std::filesystem::exists(LogFile()));

  window.OnCommand(867);
  EXPECT_TRUE(DiagnosticsOn);
  EXPECT_TRUE(LammDiagnosticsOn);
  EXPECT_TRUE(ThreadDiagnosticsOn);
  EXPECT_TRUE(window.Menu().IsChecked(867));

  // Analysis code writes through the program-wide hook; a per cent sign is
  // no format directive.
  ::DebugLog(nullptr, "\nEnter LoadAllData");
  window.DebugLog(" --> 100% done.");
  EXPECT_EQ(ReadWholeFile(LogFile()),
            "\nstarting new taluvo debugging session for thread #0\nEnter LoadAllData --> 100% "
            "done.");
  EXPECT_EQ(window.DiagnosticsFileName(), LogFile());
  // Never under a fixed name in the shared temporary folder, where another
  // account's file of that name would stop it.
  EXPECT_FALSE(std::filesystem::exists(temp().File("Taluvodebug_t0.txt")));

  // Off and on again: the menu's test truncates the file, no new header.
  window.OnCommand(867);
  EXPECT_FALSE(DiagnosticsOn);
  EXPECT_FALSE(window.Menu().IsChecked(867));
  window.OnCommand(867);
  window.DebugLog("\nEnter SimplexSim");
  EXPECT_EQ(ReadWholeFile(LogFile()), "\nEnter SimplexSim");
}

TEST_F(DiagnosticsLog, StartOfTheWindowStartsTheLogWhenDiagnosticsAreOn) {
  DiagnosticsOn = true;
  {
    MainWindow window(MainWindowTitle);
    window.StartUp();
    EXPECT_EQ(ReadWholeFile(LogFile()), "\nstarting new taluvo debugging session for thread #0");
  }
  // The hook outlives no window.
  ::DebugLog(nullptr, "\nafter the window");
  EXPECT_EQ(ReadWholeFile(LogFile()), "\nstarting new taluvo debugging session for thread #0");
}

// A distribution run writes its lines through the window into the file
// while diagnostics are on, and leaves no file while they are off (a run
// without scans stops after its first line).
TEST_F(DiagnosticsLog, DistributionRunWritesOnlyWhileDiagnosticsAreOn) {
  const int savedScans = ScanDataSet.NFILES;
  const ModelSelectionRecord savedModel = ModelSelection;
  const LammSolverSettingsRecord savedLamm = LammSolverSettings;
  ScanDataSet.NFILES = 0;
  ModelSelection.Kind = ModelKind::ContinuousCS;
  MainWindow window(MainWindowTitle);
  window.StartUp();
  RunContiSed(window.Handle());
  EXPECT_FALSE(std::filesystem::exists(LogFile()));

  window.OnCommand(867);
  RunContiSed(window.Handle());
  EXPECT_EQ(ReadWholeFile(LogFile()),
            "\nstarting new taluvo debugging session for thread #0\nEntering RunContiSed");
  ScanDataSet.NFILES = savedScans;
  ModelSelection = savedModel;
  LammSolverSettings = savedLamm;
}

TEST_F(DiagnosticsLog, UnwritableFileLeavesTheSwitchAndItsMarkAlone) {
  std::filesystem::create_directory(LogFile());  // a folder where the file should go
  MainWindow window(MainWindowTitle);
  window.OnCommand(867);
  const auto boxes = LogLinesWith("box [Error]");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(
      boxes[0].find("could not open " + LogFile() + " to write debugging info: Create Directory"),
      std::string::npos);
  EXPECT_FALSE(DiagnosticsOn);
  EXPECT_FALSE(LammDiagnosticsOn);
  EXPECT_FALSE(window.Menu().IsChecked(867));

  DiagnosticsOn = true;
  window.DebugLog("\nEnter LoadAllData");
  EXPECT_EQ(LogLinesWith("to write debugging info").size(), 2u);
}

// A log name that is a link (to a file, or leading nowhere) or a FIFO:
// switching the log on says it cannot be written, nothing is written
// through the link and the window does not wait on the FIFO (it waited for
// ever; a link's file was emptied and written, or its target made).
TEST_F(DiagnosticsLog, ALogNameThatIsNoPlainFileIsNeitherFollowedNorWaitedOn) {
  const std::string outside = ProgramPaths.TempFolder + "outside.txt";
  const std::string nowhere = ProgramPaths.TempFolder + "nowhere.txt";
  const struct {
    const char* what;
    std::function<int()> make;
  } cases[] = {
      {"a link to a file", [&] { return ::symlink(outside.c_str(), LogFile().c_str()); }},
      {"a link to nothing", [&] { return ::symlink(nowhere.c_str(), LogFile().c_str()); }},
      {"a FIFO", [&] { return ::mkfifo(LogFile().c_str(), 0644); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(LogFile());
    { std::ofstream(outside) << "precious"; }
    ASSERT_EQ(c.make(), 0);
    const auto before = std::filesystem::symlink_status(LogFile()).type();
    backend().ClearLog();
    MainWindow window(MainWindowTitle);
    // On a thread of its own, so that a window that waits on the FIFO fails
    // the test instead of holding it; opening the FIFO lets it go on.
    auto start = std::async(std::launch::async, [&] { window.OnCommand(867); });
    if (start.wait_for(std::chrono::seconds(kEventWaitSeconds)) != std::future_status::ready) {
      ADD_FAILURE() << "the window waited on " << LogFile();
      const int reader = ::open(LogFile().c_str(), O_RDONLY | O_NONBLOCK);
      start.wait();
      if (reader >= 0) ::close(reader);
    }
    EXPECT_EQ(LogLinesWith("could not open " + LogFile() + " to write debugging info").size(), 1u);
    EXPECT_FALSE(DiagnosticsOn);
    EXPECT_EQ(std::filesystem::symlink_status(LogFile()).type(), before);
    EXPECT_EQ(ReadWholeFile(outside), "precious");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(nowhere)));
    DiagnosticsOn = false;
  }
  std::filesystem::remove(LogFile());
}
