// The program's start and end: the installation folder on a first and a
// later start, the sibling-program check, the whole start on the headless
// backend with the disclaimer agreed or refused, the batch run inside the
// construction, and the Exit command.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "app/support/MainWindowLinks.h"
#include "app/ShellFixture.h"
#include "app/start/ProgramStart.h"
#include "app/window/MainWindow.h"
#include "data/LoadTestSupport.h"
#include "data/ScanDataSet.h"
#include "resources/AppStrings.h"
#include "state/Links.h"

namespace fs = std::filesystem;

class ProgramStart : public ShellTest {
 protected:
  // ProgramMain with the program file in the installation folder.
  int RunProgram(std::vector<std::string> arguments = {}) {
    const std::string program = install().File("taluvo");
    std::vector<const char*> argv{program.c_str()};
    for (const std::string& a : arguments) argv.push_back(a.c_str());
    return ProgramMain(static_cast<int>(argv.size()), argv.data());
  }
  void InstallSibling() { install().Write("quorvel", ""); }
};

TEST_F(ProgramStart, FirstStartCreatesTempFolderAndLastFolderFileAndALaterStartKeepsThem) {
  InstallSibling();
  InitInstallPaths();
  const std::string folder = install().path().string() + "/";
  EXPECT_TRUE(fs::is_directory(install().File("temp")));
  EXPECT_EQ(ReadWholeFile(install().File("taluvo.ini")), folder);
  EXPECT_EQ(ProgramPaths.TempFolder, folder + "temp/");
  EXPECT_EQ(ProgramPaths.DistribFile, folder + "temp/distrib.dat");
  EXPECT_TRUE(backend().Log().empty());

  // The user's last data folder survives the next start.
  install().Write("taluvo.ini", "/data/run7/");
  InitInstallPaths();
  EXPECT_EQ(ReadWholeFile(install().File("taluvo.ini")), "/data/run7/");
  EXPECT_TRUE(backend().Log().empty());
}

// A runtime folder named by the session but not there is made private to the
// account, as a session makes it: the toolkit refuses one that others can read.
TEST_F(ProgramStart, AMissingRuntimeFolderIsMadePrivateToTheAccount) {
  const std::string runtime = temp().File("run/user/1000");
  const std::string config = temp().File("config");
  std::string savedRuntime, savedConfig;
  const bool hadRuntime = std::getenv("XDG_RUNTIME_DIR") != nullptr;
  const bool hadConfig = std::getenv("XDG_CONFIG_HOME") != nullptr;
  if (hadRuntime) savedRuntime = std::getenv("XDG_RUNTIME_DIR");
  if (hadConfig) savedConfig = std::getenv("XDG_CONFIG_HOME");
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  MoveWrittenFilesToUserFolders();
  const auto restore = [](const char* name, bool had, const std::string& value) {
    if (had)
      ::setenv(name, value.c_str(), 1);
    else
      ::unsetenv(name);
  };
  restore("XDG_RUNTIME_DIR", hadRuntime, savedRuntime);
  restore("XDG_CONFIG_HOME", hadConfig, savedConfig);

  EXPECT_EQ(ProgramPaths.TempFolder, runtime + "/taluvo/");
  EXPECT_TRUE(fs::is_directory(ProgramPaths.TempFolder));
  EXPECT_EQ(fs::status(runtime).permissions() & fs::perms::all, fs::perms::owner_all);
}

// The sibling program is installed apart from ours: a start without it
// shows no box, whatever the arguments (the export says it when asked).
TEST_F(ProgramStart, MissingSiblingProgramShowsNoBoxAtStart) {
  for (int arguments : {0, 1, 2, 3}) {
    backend().ClearLog();
    fs::remove(install().File("quorvel"));
    CommandLineArgs.Arguments.assign(static_cast<std::size_t>(arguments), "x");
    InitInstallPaths();
    EXPECT_TRUE(LogLinesWith("box").empty()) << arguments << " arguments";
  }
}

TEST_F(ProgramStart, UnusableInstallationFolderIsReportedAndThePathsAreStillFormed) {
  const std::string missing = install().File("no/such/folder");
  SetInstallationFolder(missing);
  CommandLineArgs.Arguments.assign(3, "x");
  InitInstallPaths();
  const auto boxes = LogLinesWith("box [ERROR]");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("could not create " + missing + "/temp"), std::string::npos);
  EXPECT_FALSE(fs::exists(missing + "/taluvo.ini"));
  // The tables and sounds of the folder are still named.
  EXPECT_EQ(ProgramPaths.MofsTable, missing + "/mofs.dat");
  EXPECT_EQ(ProgramPaths.FitReportFile, missing + "/mlfitreport.txt");
  EXPECT_EQ(ProgramPaths.NonIdCtotTable, missing + "/temp/ppNonIdCtotTable.dat");
}

// Where the program finds what ships with it: beside the executable in a
// build tree, in PREFIX/share/taluvo when installed as PREFIX/bin/taluvo.
TEST_F(ProgramStart, DataFolderIsBesideTheProgramInABuildTreeAndTheShareFolderWhenInstalled) {
  const ScratchFolder root;
  const fs::path tree = root.path() / "build", prefix = root.path() / "usr";
  fs::create_directories(tree / "help");
  fs::create_directories(prefix / "bin");
  fs::create_directories(prefix / "share/taluvo/sounds");
  fs::create_directories(root.path() / "bare");
  struct Case {
    const char* name;
    fs::path folder;
    fs::path data;
  } cases[] = {{"build tree", tree, tree},
               {"installed", prefix / "bin", prefix / "share/taluvo"},
               {"neither", root.path() / "bare", root.path() / "bare"}};
  for (const Case& c : cases)
    EXPECT_EQ(DataFolderOf(c.folder.string() + "/", "../share/taluvo"), c.data.string() + "/")
        << c.name;

  // The installed program reads its sounds there and writes into the
  // user's folders.
  const std::string program = (prefix / "bin/taluvo").string();
  const char* argv[] = {program.c_str()};
  preferencesFound = false;
  backend().ScriptBoxAnswer(platform::BoxAnswer::No);
  ProgramMain(1, argv);
  EXPECT_EQ(ProgramPaths.InstallationFolder, (prefix / "bin").string() + "/");
  EXPECT_EQ(ProgramPaths.DataFolder, (prefix / "share/taluvo").string() + "/");
  EXPECT_EQ(ProgramPaths.SoundBaseFiles[0], (prefix / "share/taluvo/sounds/error.wav").string());
  // Its first file dialog opens in the user's home, not among the programs.
  EXPECT_EQ(ReadWholeFile(ProgramPaths.LastDataFolderFile), UserHomeFolder());
}

// Files the program writes are read from the user's folder, and from the
// data folder while the user has none (an administrator's defaults); the
// user's own tables are looked for in the user's folder, beside the program
// and in the data folder, and where none has one, the user's folder is named.
TEST_F(ProgramStart, WrittenFilesFallBackToInstalledCopiesAndUserTablesAreLookedForInTurn) {
  const ScratchFolder user, data;
  UseDataFolder(data.path().string() + "/");
  UseUserFolders(user.path().string() + "/", user.path().string() + "/temp/");
  const std::string prefs = ProgramPaths.PreferenceFile;
  EXPECT_EQ(ReadableCopy(prefs), prefs);
  data.Write("taluvoparams.ini", "1\n");
  EXPECT_EQ(ReadableCopy(prefs), data.File("taluvoparams.ini"));
  user.Write("taluvoparams.ini", "0\n");
  EXPECT_EQ(ReadableCopy(prefs), prefs);

  struct Case {
    const char* name;
    bool inUser, beside, inData;
    std::string expected;
  } cases[] = {{"nowhere", false, false, false, user.File("mofs.dat")},
               {"in the data folder", false, false, true, data.File("mofs.dat")},
               {"beside the program", false, true, true, install().File("mofs.dat")},
               {"the user's own", true, true, true, user.File("mofs.dat")}};
  for (const Case& c : cases) {
    for (const ScratchFolder* f : {&user, &install(), &data}) fs::remove(f->File("mofs.dat"));
    if (c.inUser) user.Write("mofs.dat", "1 10\n");
    if (c.beside) install().Write("mofs.dat", "1 10\n");
    if (c.inData) data.Write("mofs.dat", "1 10\n");
    EXPECT_EQ(UserTablePath("mofs.dat"), c.expected) << c.name;
  }
  EXPECT_EQ(UserTablePath("/lab/tables/mofs.dat"), "/lab/tables/mofs.dat");
}

TEST_F(ProgramStart, AgreeingStartShowsTheWindowWithItsMenuAndWritesThePreferences) {
  InstallSibling();
  backend().ScriptBoxAnswer(platform::BoxAnswer::Yes);
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_EQ(LogLinesWith("box [About]").size(), 1u);
  EXPECT_TRUE(ProgramOptions.DisclaimerAgreed);
  EXPECT_EQ(calls, (std::vector<std::string>{"ReadPreferences", "WritePreferences agreed",
                                             "AllowModelNotes"}));
  EXPECT_EQ(LogLinesWith("window created \"Sedimentation Analysis\"").size(), 1u);
  EXPECT_EQ(LogLinesWith("window shown").size(), 1u);
  EXPECT_EQ(ProgramPaths.InstallationFolder, install().path().string() + "/");
  EXPECT_EQ(WizardFootnote.substr(0, 3), "\n\n\n");
  EXPECT_FALSE(backend().QuitCode().has_value());
}

// A user who opens the program with a scan finds the first Load New Files
// dialog beside it, as after a load through that dialog, also when the scan
// was named relative to the folder the program was started in.
TEST_F(ProgramStart, TheFirstLoadDialogOpensBesideTheScanNamedAtStart) {
  InstallSibling();
  ProgramOptions.DisclaimerAgreed = true;
  ScratchFolder data;
  const std::string scan = data.Write("00001.RA1", ScanFileText(RunScanFile{}));
  for (const std::string& named : {scan, fs::relative(scan).string()}) {
    SCOPED_TRACE(named);
    // A first start: the last data folder is the installation folder.
    fs::remove(install().File("taluvo.ini"));
    backend().ClearLog();
    FilesToOpenAtStart = {named};
    backend().ScriptFileDialog(std::nullopt);
    backend().QueueMessage({nullptr, platform::MessageKind::Command, 200});
    EXPECT_EQ(RunProgram(), 0);
    EXPECT_EQ(ScanDataSet.NFILES, 1);
    const auto dialogs = LogLinesWith("open file dialog");
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_NE(dialogs[0].find("\" in " + data.path().string() + "/ -> Cancel"), std::string::npos)
        << dialogs[0];
    ResetLoadRecords();
    FreeDataSet();
  }
}

TEST_F(ProgramStart, RefusedDisclaimerEndsTheProgramWithoutWindowOrPreferences) {
  InstallSibling();
  backend().ScriptBoxAnswer(platform::BoxAnswer::No);
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_FALSE(ProgramOptions.DisclaimerAgreed);
  EXPECT_EQ(calls, (std::vector<std::string>{"ReadPreferences"}));
  EXPECT_TRUE(LogLinesWith("window created").empty());
  EXPECT_EQ(backend().QuitCode(), 0);
}

TEST_F(ProgramStart, AgreementIsKeptInThePreferenceFileForTheNextStart) {
  InstallSibling();
  UseProgramPreferences();
  backend().ScriptBoxAnswer(platform::BoxAnswer::Yes);
  ASSERT_EQ(RunProgram(), 0);
  const std::string preferences = ReadWholeFile(install().File("taluvoparams.ini"));
  EXPECT_EQ(preferences.substr(0, 2), "1\n");

  backend().ClearLog();
  ProgramOptions.DisclaimerAgreed = false;
  ASSERT_EQ(RunProgram(), 0);
  EXPECT_TRUE(LogLinesWith("box [About]").empty());
  EXPECT_TRUE(ProgramOptions.DisclaimerAgreed);
  EXPECT_EQ(LogLinesWith("window shown").size(), 1u);
}

TEST_F(ProgramStart, AgreementFromThePreferencesSkipsTheDisclaimer) {
  InstallSibling();
  ShellServices.ReadPreferences = [this](TXLAWindow&) {
    calls.push_back("ReadPreferences");
    ProgramOptions.DisclaimerAgreed = true;
    return true;
  };
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_TRUE(LogLinesWith("box [About]").empty());
  EXPECT_EQ(calls, (std::vector<std::string>{"ReadPreferences", "AllowModelNotes"}));
  EXPECT_EQ(LogLinesWith("window shown").size(), 1u);
}

TEST_F(ProgramStart, BatchRunsInsideTheConstructionButNotAfterARefusal) {
  struct Case {
    platform::BoxAnswer disclaimer;
    std::vector<std::string> calls;
  } cases[] = {
      {platform::BoxAnswer::Yes, {"ReadPreferences", "WritePreferences agreed", "RunBatch"}},
      // The refusal's Exit writes the results at once; no run follows.
      {platform::BoxAnswer::No, {"ReadPreferences", "WriteBatchResultsAndExit"}}};
  for (const Case& c : cases) {
    calls.clear();
    ProgramOptions.DisclaimerAgreed = false;
    ProgramEndRequested = false;
    BatchMode = true;
    backend().ScriptBoxAnswer(c.disclaimer);
    MainWindow window(MainWindowTitle);
    window.StartUp();
    EXPECT_EQ(calls, c.calls);
  }
}

// Exit code 0 tells a batch run's caller that its results were written: a
// run that wrote none ends with 5, its report and flag file saying it
// failed. So in a program whose start never installed the batch's steps
// (each call is reported as a programming error), and after a run that
// never reached its results (the window left without Exit).
TEST_F(ProgramStart, ABatchRunThatWroteNoResultsDoesNotEndWithZero) {
  InstallSibling();
  testsupport::unwiredCallsAllowed = true;
  ScratchFolder work;
  const fs::path results = work.path() / "results";
  const auto tag = [](const std::string& key, const std::string& value) {
    return "<" + key + ">" + value + "</" + key + ">\n";
  };
  const std::string file = work.Write(
      "batch.txt", tag("AllDoneFlagFile", (results / "done.txt").string()) +
                       tag("OutputResultsDirectory", results.string()) +
                       tag("DataDirectory", work.path().string()) + tag("PassThrough", "") +
                       tag("Channel", "RA1") + tag("FirstScan", "1") + tag("LastScan", "2") +
                       tag("ScanInterval", "1") + tag("AutoExit", "TRUE"));
  const ShellServicesRecord defaults, recording = ShellServices;
  const struct {
    const char* steps;
    std::function<void()> install;
    std::size_t unwiredCalls;
  } cases[] = {
      {"neither step installed",
       [&defaults] {
         ShellServices.RunBatch = defaults.RunBatch;
         ShellServices.WriteBatchResultsAndExit = defaults.WriteBatchResultsAndExit;
       },
       1},
      {"a run that ends at once, the results step not installed",
       [&defaults] {
         ShellServices.RunBatch = [](TXLAWindow& window) { ExitProgram(window); };
         ShellServices.WriteBatchResultsAndExit = defaults.WriteBatchResultsAndExit;
       },
       1},
      {"a run that never reaches its results", [] {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.steps);
    fs::remove_all(results);
    BatchMode = false;
    ProgramOptions.DisclaimerAgreed = true;
    ShellServices = recording;
    c.install();
    const std::size_t before = links::UnwiredCallCount();
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunProgram({file}), 5);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("the batch run ended without writing its results"), std::string::npos)
        << errors;
    EXPECT_EQ(links::UnwiredCallCount(), before + c.unwiredCalls);
    const std::string report = ReadWholeFile((results / "ResultParameters.xml").string());
    EXPECT_NE(report.find("<ExitCode>5</ExitCode>"), std::string::npos) << report;
    EXPECT_TRUE(fs::exists(results / "done.txt"));
  }
}

TEST_F(ProgramStart, UnreadableBatchFileEndsTheProgramWithoutDisclaimerOrRun) {
  InstallSibling();
  const std::string file = install().Write("batch.txt", "no tags in here");
  testing::internal::CaptureStderr();
  EXPECT_EQ(RunProgram({file}), 2);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("AllDoneFlagFile is missing"),
            std::string::npos);
  const auto refusal = LogLinesWith("box [command line parameters found]");
  ASSERT_EQ(refusal.size(), 1u);
  EXPECT_NE(refusal[0].find("sorry, input from " + file + " could not be processed properly"),
            std::string::npos);
  EXPECT_TRUE(LogLinesWith("box [About]").empty());
  EXPECT_TRUE(LogLinesWith("window created").empty());
  EXPECT_FALSE(ProgramOptions.WizardMessagesOn);
  EXPECT_EQ(calls, (std::vector<std::string>{"ReadPreferences"}));
  // The refusal is a failure a caller can see.
  EXPECT_EQ(backend().QuitCode(), 2);
}

TEST_F(ProgramStart, ExitWritesBatchResultsOnlyInBatchModeAndQuitsWithZero) {
  for (bool batch : {false, true}) {
    calls.clear();
    BatchMode = batch;
    MainWindow window(MainWindowTitle);
    window.OnCommand(230);
    EXPECT_EQ(calls.size(), batch ? 1u : 0u);
    EXPECT_EQ(backend().QuitCode(), 0);
  }
}

TEST_F(ProgramStart, CloseBoxEndsTheLoopWithoutBatchResultsOrFarewell) {
  InstallSibling();
  ProgramOptions.DisclaimerAgreed = true;
  BatchMode = true;
  TXLAApp app;
  app.CreateMainWindow();
  MainWindowLinks.ShowMainWindow(*app.MainWindow());
  calls.clear();
  backend().QueueMessage({app.MainWindow()->Handle(), platform::MessageKind::Close});
  EXPECT_EQ(platform::Current().RunMessageLoop(), 0);
  EXPECT_TRUE(calls.empty());
  EXPECT_FALSE(ProgramEndRequested);
}
