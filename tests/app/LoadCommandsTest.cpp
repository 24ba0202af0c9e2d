// The load commands of the Data menu end to end on scan files in a scratch
// folder: the every-n-th selection and the list file written beside the
// data, reloading that list, lists that moved or begin with a comment,
// dropped files and experiment files of the sibling program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/LoadCommandsFixture.h"
#include "app/support/LastDataFolder.h"
#include "app/loading/ListFileText.h"
#include "app/loading/LoadCommands.h"
#include "app/support/CommandTable.h"
#include "models/FitDriver.h"
#include "models/FitOutcomeChecks.h"
#include "models/ParameterPacking.h"
#include "models/TempParameterFile.h"
#include "state/FitControl.h"
#include "state/ModelSelection.h"
#include "state/PaintState.h"
#include "app/window/MainWindow.h"
#include "data/LoadMessages.h"
#include "data/LoadTestSupport.h"
#include "data/ShowTextFile.h"
#include "display/MainPlots.h"
#include "plot/CWINPlot.h"
#include "data/DataSetLinks.h"
#include "state/LammSolverSettings.h"
#include "state/ModelParameters.h"
#include "state/SolventConditions.h"
#include "state/ParameterVector.h"
#include "support/SpeedCourseRun.h"

namespace {

class LoadCommandsTest : public WindowLoadTest {
 protected:
  // Writes scans 00001 .. count with the extension and returns their paths.
  std::vector<std::string> WriteScans(const ScratchFolder& folder, int count,
                                      const std::string& extension = ".RA1") {
    std::vector<double> times;
    for (int k = 0; k < count; ++k) times.push_back(1000.0 + 300.0 * k);
    std::vector<std::string> paths;
    for (const auto& s : NumberedScans(times, extension)) {
      folder.Write(s.name, ScanFileText(s));
      paths.push_back(folder.File(s.name));
    }
    return paths;
  }

  std::vector<std::string> LoadedNames() const {
    std::vector<std::string> names;
    for (int i = 1; i <= ScanDataSet.NFILES; ++i)
      names.push_back(ScanDataSet.ScanFilePaths[ScanDataSet.ScanTimeOrder[i]]);
    return names;
  }
};

TEST(LoadListTextTest, HeaderOldFormAndComments) {
  struct Case {
    const char* name;
    std::string text;
    int step;
    std::vector<std::string> entries;
  } cases[] = {
      {"new form", "newformat n=3\n/data/run\na.RA1\nb.RA1\n", 3, {"/data/run", "a.RA1", "b.RA1"}},
      {"any case, CR LF", "NewFormat N=12\r\n/d\r\nx.IP1\r\n", 12, {"/d", "x.IP1"}},
      {"old form", "/data/my_run\na_RA1\n", 1, {"/data/my.run", "a.RA1"}},
      {"leading comment", "% written by hand\nnewformat n=2\n/d\na.RA1\n", 2, {"/d", "a.RA1"}},
      {"comment after a name",
       "newformat n=1\n/d\na.RA1 % first\nb.RA1\n",
       1,
       {"/d", "a.RA1", "b.RA1"}},
      {"step 0 loads every file", "newformat n=0\n/d\na.RA1\n", 1, {"/d", "a.RA1"}},
      {"no names", "newformat n=2\n/d\n", 2, {}},
  };
  for (const auto& c : cases) {
    const LoadList list = ParseLoadList(c.text);
    EXPECT_EQ(list.Step, c.step) << c.name;
    EXPECT_EQ(list.Entries, c.entries) << c.name;
    EXPECT_EQ(list.Problem, "") << c.name;
  }
  // A step that is no whole number was read by its leading digits ("3x" as
  // 3): the list is refused naming the word.
  for (const char* step : {"3x", "3,5", "three", ""}) {
    SCOPED_TRACE(step);
    const LoadList list = ParseLoadList(std::string("newformat n=") + step + "\n/d\na.RA1\n");
    EXPECT_TRUE(list.Entries.empty());
    EXPECT_NE(list.Problem.find(*step ? "gives \"" + std::string(step) + "\" as the step"
                                      : std::string("gives no step")),
              std::string::npos)
        << list.Problem;
  }
}

TEST(LoadListTextTest, WrittenListReadsBack) {
  const std::vector<std::string> names = {"00001.RA1", "00002.RA1"};
  const LoadList list = ParseLoadList(MakeLoadListText(4, "/data/run", names));
  EXPECT_EQ(list.Step, 4);
  EXPECT_EQ(list.Entries, (std::vector<std::string>{"/data/run", "00001.RA1", "00002.RA1"}));
}

// Ten files with n = 3: the list beside them holds n = 3, the folder and all
// ten names; the set holds the 1st, 4th, 7th and 10th. Loading that list
// again gives the same set without asking for n.
TEST_F(LoadCommandsTest, EveryNthSelectionWritesAListThatReloadsTheSameSet) {
  ScratchFolder data;
  const std::vector<std::string> paths = WriteScans(data, 10);
  backend().ScriptFileDialog(paths);
  backend().ScriptEntry("3");
  CmLoadNewFiles(window);

  const std::vector<std::string> expected = {"00001.RA1", "00004.RA1", "00007.RA1", "00010.RA1"};
  EXPECT_EQ(LoadedNames(), expected);
  const std::string folder = data.path().string();
  std::string listText = "newformat n=3\n" + folder + "\n";
  for (const auto& path : paths) listText += path.substr(folder.size() + 1) + "\n";
  EXPECT_EQ(ReadWholeFile(data.File("list.RA1")), listText);
  EXPECT_EQ(ReadWholeFile(install.File("taluvo.ini")), folder + "/");
  EXPECT_FALSE(LoadingState.FileDialogOpen);

  FreeDataSet();
  backend().ClearLog();
  backend().ScriptFileDialog(std::vector<std::string>{data.File("list.RA1")});
  CmLoadNewFiles(window);
  EXPECT_EQ(LoadedNames(), expected);
  EXPECT_EQ(ScanDataSet.ListStep, 3);
  EXPECT_TRUE(LogLinesWith("load every n'th file").empty());
}

TEST_F(LoadCommandsTest, AnswersBelowOneLoadEveryFile) {
  ScratchFolder data;
  const std::vector<std::string> paths = WriteScans(data, 3);
  for (const char* answer : {"0", "0.5"}) {
    backend().ScriptFileDialog(paths);
    backend().ScriptEntry(answer);
    CmLoadNewFiles(window);
    EXPECT_EQ(ScanDataSet.NFILES, 3) << answer;
    EXPECT_EQ(ScanDataSet.ListStep, 1) << answer;
    EXPECT_TRUE(ReadWholeFile(data.File("list.RA1")).starts_with("newformat n=1\n")) << answer;
  }
}

// A list that begins with a comment and names a folder that no longer
// exists, lying beside its scans: the question, then the scans beside the
// list with the list's step.
TEST_F(LoadCommandsTest, MovedListWithLeadingCommentLoadsFromItsOwnFolder) {
  ScratchFolder data;
  WriteScans(data, 4);
  const std::string list =
      data.Write("list.RA1",
                 "% moved from the old disk\nnewformat n=2\n/no/such/folder\n00001.RA1\n"
                 "00002.RA1\n00003.RA1\n00004.RA1\n");
  backend().ScriptFileDialog(std::vector<std::string>{list});
  backend().ScriptBoxAnswer(platform::BoxAnswer::Yes);
  CmLoadNewFiles(window);

  const std::string folder = data.path().string();
  EXPECT_EQ(LogLinesWith("could not find files in /no/such/folder/00001.RA1 - use file from " +
                         folder + " ?")
                .size(),
            1u);
  EXPECT_EQ(LoadedNames(), (std::vector<std::string>{"00001.RA1", "00003.RA1"}));
  EXPECT_FALSE(LoadOptions.UseListFolder);
  EXPECT_EQ(ReadWholeFile(install.File("taluvo.ini")), folder + "/");
}

TEST_F(LoadCommandsTest, CancelledDialogChangesNothing) {
  backend().ScriptFileDialog(std::nullopt);
  CmLoadNewFiles(window);
  EXPECT_EQ(ScanDataSet.NFILES, 0);
  EXPECT_TRUE(LogLinesWith("entry").empty());
  EXPECT_FALSE(LoadingState.FileDialogOpen);
}

TEST(EveryNthFileTest, TakesFilesZeroNTwoN) {
  const std::vector<std::string> files = {"a", "b", "c", "d", "e", "f", "g"};
  struct Case {
    int n;
    std::vector<std::string> expected;
  } cases[] = {{1, files}, {3, {"a", "d", "g"}}, {2, {"a", "c", "e", "g"}},
               {7, {"a"}}, {10, {"a"}},          {0, files}};
  for (const auto& c : cases) EXPECT_EQ(EveryNthFile(files, c.n), c.expected) << c.n;
}

TEST_F(LoadCommandsTest, DroppedFiles) {
  struct Case {
    const char* name;
    int count;
    std::string extension;
    const char* answer;  // every n-th
    int loaded;
  } cases[] = {{"one scan file", 1, ".RA2", nullptr, 0},
               {"twenty absorbance scans", 20, ".RA2", "1", 20},
               {"every third of twenty", 20, ".ra2", "3", 7},
               {"intensity scans", 5, ".RI1", nullptr, 0}};
  for (const auto& c : cases) {
    FreeDataSet();
    backend().ClearLog();
    ScratchFolder data;
    const std::vector<std::string> paths = WriteScans(data, c.count, c.extension);
    if (c.answer) backend().ScriptEntry(c.answer);
    DropFilesOnWindow(window, paths);
    EXPECT_EQ(ScanDataSet.NFILES, c.loaded) << c.name;
    EXPECT_EQ(LogLinesWith("load every n'th file").size(), c.answer ? 1u : 0u) << c.name;
    // The count is offered as a whole number.
    EXPECT_EQ(LogLinesWith("load every n'th file: [1] ->").size(), c.answer ? 1u : 0u) << c.name;
  }
}

// Scan files the program was started with (a file manager's "open with"):
// one scan is loaded too, many as a drop loads them; other files are left
// to the drop's rules.
TEST_F(LoadCommandsTest, ScanFilesNamedAtStartAreLoaded) {
  struct Case {
    const char* name;
    int count;
    std::string extension;
    const char* answer;
    int loaded;
  } cases[] = {{"one scan", 1, ".RA1", nullptr, 1},
               {"one scan, lower case", 1, ".ip3", nullptr, 1},
               {"five scans", 5, ".RA1", "1", 5},
               {"one intensity scan", 1, ".RI1", nullptr, 0}};
  for (const auto& c : cases) {
    FreeDataSet();
    backend().ClearLog();
    ScratchFolder data;
    const std::vector<std::string> paths = WriteScans(data, c.count, c.extension);
    if (c.answer) backend().ScriptEntry(c.answer);
    OpenScanFilesAtStart(window, paths);
    EXPECT_EQ(ScanDataSet.NFILES, c.loaded) << c.name;
    EXPECT_EQ(IsDroppableScanFile(paths.front()), c.loaded > 0) << c.name;
  }
}

TEST_F(LoadCommandsTest, DropAsksBeforeReplacingLoadedData) {
  ScratchFolder first, second;
  backend().ScriptEntry("1");
  DropFilesOnWindow(window, WriteScans(first, 3));
  ASSERT_EQ(ScanDataSet.NFILES, 3);
  backend().ScriptBoxAnswer(platform::BoxAnswer::No);
  DropFilesOnWindow(window, WriteScans(second, 5));
  EXPECT_EQ(LogLinesWith("erase currently loaded data?").size(), 1u);
  EXPECT_EQ(ScanDataSet.NFILES, 3);
  backend().ScriptBoxAnswer(platform::BoxAnswer::Yes);
  backend().ScriptEntry("1");
  DropFilesOnWindow(window, WriteScans(second, 5));
  EXPECT_EQ(ScanDataSet.NFILES, 5);
}

// The folder recorded for the next file dialog is that of a set that was
// loaded: scans that are dropped or named at start and then refused leave
// the one recorded before.
TEST_F(LoadCommandsTest, RefusedDroppedScansLeaveTheFolderRecordedBefore) {
  ScratchFolder first;
  backend().ScriptEntry("1");
  DropFilesOnWindow(window, WriteScans(first, 3));
  ASSERT_EQ(ScanDataSet.NFILES, 3);
  const std::string recorded = ReadWholeFile(install.File("taluvo.ini"));
  ASSERT_EQ(recorded, first.path().string() + "/");
  struct Case {
    const char* name;
    int count;
  } cases[] = {{"two damaged scans dropped", 2}, {"one damaged scan named at start", 1}};
  for (const auto& c : cases) {
    ScratchFolder damaged;
    std::vector<std::string> paths;
    for (int k = 1; k <= c.count; ++k)
      paths.push_back(damaged.Write("0000" + std::to_string(k) + ".RA1", "not a scan\n"));
    backend().ScriptBoxAnswer(platform::BoxAnswer::Yes);
    backend().ScriptEntry("1");
    OpenScanFilesAtStart(window, paths);
    EXPECT_EQ(ScanDataSet.NFILES, 3) << c.name;
    EXPECT_EQ(ReadWholeFile(install.File("taluvo.ini")), recorded) << c.name;
  }
}

std::string XpText(int type, const std::string& folder, const std::string& names,
                   const std::string& parameters) {
  return std::to_string(type) + " 2 3\nsecond line\n\"" + folder + "\" \"" + names + "\"\n" +
         parameters;
}

TEST_F(LoadCommandsTest, ExperimentFilesOfOtherTypesAndTheOldFormAreRefused) {
  ScratchFolder data;
  struct Case {
    std::string text;
    const char* message;
  } cases[] = {{XpText(3, data.path().string(), "00001.RA1", ""),
                "can only load xp files from sedimentation velocity"},
               {"0\nx\nno quotes here\n", "old XP-file format (use newer version of quorvel)"}};
  for (const auto& c : cases) {
    backend().ClearLog();
    EXPECT_EQ(ImportXpFile(window, data.Write("run.xp", c.text)), 0);
    EXPECT_EQ(LogLinesWith(c.message).size(), 1u) << c.message;
    EXPECT_EQ(ScanDataSet.NFILES, 0);
  }
  backend().ClearLog();
  EXPECT_EQ(ImportXpFile(window, data.File("missing.xp")), 0);
  EXPECT_EQ(LogLinesWith("could not open " + data.File("missing.xp")).size(), 1u);
}

// The parameter lines of an experiment file as the export writes them.
const char* const kXpParameters[] = {
    "1.010000 (fBufferDensity)",    "0.002004 (fBufferViscosity)", "0.750000 (VBAR)",
    "5.950000 (Meniscus)",          "7.150000 (Bottom)",           "5.970000 (MAXMENISCUS)",
    "5.930000 (MINMENISCUS)",       "7.170000 (MAXBOTTOM)",        "7.130000 (MINBOTTOM)",
    "6.000000 (FitLeftLim)",        "7.000000 (FitRightLim)",      "1.000000 (WeightExperiment)",
    "0.010000 (ExperimentalNoise)", "1 (blocalFitTimeIndepNoise)", "0 (blocalFitRINoise)",
    "1 (blocalAutoVaryBaseline)",   "0 (blocalVaryBottom)",        "1 (blocalVaryMeniscus)",
    "0 (blocalVaryMeniscusWarned)"};

class ExperimentFileTest : public LoadCommandsTest {
 protected:
  // The experiment file over three scans in _scans beside it; line k of the
  // parameters (from 0) replaced by damaged when given.
  std::string WriteXp(int damagedLine = -1, const std::string& damaged = {}) {
    std::filesystem::create_directories(data.path() / "_scans");
    for (const auto& s : NumberedScans({1000.0, 1300.0, 1600.0}))
      std::ofstream((data.path() / "_scans" / s.name).string()) << ScanFileText(s);
    std::string parameters;
    int k = 0;
    for (const char* line : kXpParameters)
      parameters += (k++ == damagedLine ? damaged : std::string(line)) + "\n";
    return data.Write("run.xp",
                      XpText(0, "_scans", "00001.RA1 00002.RA1 00003.RA1", parameters + "\n"));
  }
  ScratchFolder data;
};

// A velocity experiment with a folder relative to the file: the scans load,
// and every parameter line applies.
TEST_F(ExperimentFileTest, ExperimentFileLoadsScansAndAppliesItsParameters) {
  EXPECT_EQ(ImportXpFile(window, WriteXp()), 1);
  EXPECT_EQ(ScanDataSet.NFILES, 3);
  EXPECT_FLOAT_EQ(SolventConditions.BufferDensity, 1.01f);
  EXPECT_NEAR(SolventConditions.RELVISCOSITY, 2.0f, 1e-5f);
  EXPECT_NEAR(SolventConditions.VbarRho, 1.01f * 0.75f, 1e-6f);
  EXPECT_FLOAT_EQ(ModelParameters.Meniscus, 5.95f);
  EXPECT_FLOAT_EQ(ModelParameters.Bottom, 7.15f);
  EXPECT_FLOAT_EQ(FitControl.MAXMENISCUS, 5.97f);
  EXPECT_FLOAT_EQ(FitControl.MINBOTTOM, 7.13f);
  EXPECT_FLOAT_EQ(ScanDataSet.FitLeftLim, 6.0f);
  EXPECT_FLOAT_EQ(ScanDataSet.FitRightLim, 7.0f);
  EXPECT_TRUE(FitControl.TINoiseFitted);
  EXPECT_FALSE(ModelParameters.RINoiseFitted);
  EXPECT_EQ(ModelParameters.BaselineFitted, 1);
  EXPECT_EQ(ModelParameters.BottomFitted, 0);
  EXPECT_EQ(ModelParameters.MeniscusFitted, 1);
}

// Every parameter line damaged at one character refuses the file before a
// scan is loaded, naming the file, the line and the word: a decimal comma
// was read as its leading number ("0,75" as a vbar of 0), and a word that
// is no number ended the parameters there with the import reported done.
class DamagedExperimentParameter : public ExperimentFileTest,
                                   public testing::WithParamInterface<int> {};

TEST_P(DamagedExperimentParameter, RefusesTheFileNamingTheLineAndTheWord) {
  const int k = GetParam();
  std::string word = kXpParameters[k];
  word = word.substr(0, word.find(' '));
  const std::size_t point = word.find('.');
  const std::string damaged =
      point != std::string::npos ? std::string(word).replace(point, 1, ",") : word + "x";
  const std::string label = std::string(kXpParameters[k]).substr(word.size());
  for (const std::string& bad : {damaged, std::string("n/a")}) {
    SCOPED_TRACE(bad);
    backend().ClearLog();
    const std::string xp = WriteXp(k, bad + label);
    EXPECT_EQ(ImportXpFile(window, xp), 0);
    EXPECT_EQ(ScanDataSet.NFILES, 0);
    EXPECT_EQ(LogLinesWith("the experiment file " + xp + " is damaged: line " +
                           std::to_string(k + 4) + " holds \"" + bad + "\", which is not a number")
                  .size(),
              1u);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryParameterLine, DamagedExperimentParameter, testing::Range(0, 18));

TEST_F(LoadCommandsTest, EditDataFilesOpensTheChosenScanInTheEditor) {
  for (bool available : {true, false}) {
    backend().ClearLog();
    backend().SetProgramsAvailable(available);
    backend().ScriptFileDialog(std::vector<std::string>{"/data/run7/00001.RA1"});
    CmEditDataFiles(window);
    EXPECT_EQ(LogLinesWith("open in text editor /data/run7/00001.RA1").size(), 1u);
    EXPECT_EQ(LogLinesWith("could not start a text editor").size(), available ? 0u : 1u);
  }
}

// One scan file chosen: no list is written over the list of the folder.
TEST_F(LoadCommandsTest, SingleFileKeepsTheFoldersList) {
  ScratchFolder data;
  const std::vector<std::string> paths = WriteScans(data, 2);
  data.Write("list.RA1", "newformat n=1\n/elsewhere\nx.RA1\n");
  backend().ScriptFileDialog(std::vector<std::string>{paths.front()});
  backend().ScriptEntry("1");
  CmLoadNewFiles(window);
  EXPECT_EQ(ReadWholeFile(data.File("list.RA1")), "newformat n=1\n/elsewhere\nx.RA1\n");
}

TEST_F(LoadCommandsTest, LastDataFolderKeepsFoldersWithDotsWhole) {
  struct Case {
    std::string given, read;
  } cases[] = {{"/data/run.7", "/data/run.7/"}, {"/data/run7/", "/data/run7/"}, {"/", "/"}};
  for (const auto& c : cases) {
    WriteLastDataFolder(window, c.given);
    std::string folder = "unchanged";
    ReadLastDataFolder(window, folder);
    EXPECT_EQ(folder, c.read) << c.given;
  }
}

// Copies of the light-scattering fixture in folder, with the viscosity (in
// poise) of their parameter lines replaced.
std::vector<std::string> CorrelationFiles(const ScratchFolder& folder, const char* viscosity) {
  std::vector<std::string> paths;
  for (const char* name : {"00001.dlsdat", "00002.dlsdat"}) {
    std::string text = ReadWholeFile((TestDataFolder() / "dls" / "run1" / name).string());
    const std::string standard = " 0.010020 ";
    const std::size_t at = text.find(standard);
    if (at != std::string::npos)
      text.replace(at, standard.size(), std::string(" ") + viscosity + " ");
    folder.Write(name, text);
    paths.push_back(folder.File(name));
  }
  return paths;
}

// The viscosity that correlation functions bring is theirs: while they are
// loaded it is in force, and when scans replace them the viscosity the user
// had typed comes back, and with it into the c(s)
// model entered afterwards. The same holds after two light-scattering sets
// in a row.
TEST_F(LoadCommandsTest, TheViscosityOfCorrelationFunctionsStaysWithThem) {
  constexpr float kWater = 0.01002f;
  SolventConditions.RELVISCOSITY = 0.0102f / kWater;  // typed in a c(s) dialog
  const float typed = SolventConditions.RELVISCOSITY;
  ScratchFolder lightScattering, moreLightScattering, scans, bad;
  const std::vector<std::string> correlations = CorrelationFiles(lightScattering, "0.008900");

  backend().ScriptFileDialog(correlations);
  CmLoadDLSData(window);
  ASSERT_TRUE(DlsDataMode);
  EXPECT_NEAR(SolventConditions.RELVISCOSITY * kWater, 0.0089f, 1e-6f);
  backend().ScriptFileDialog(CorrelationFiles(moreLightScattering, "0.009500"));
  CmLoadDLSData(window);
  ASSERT_TRUE(DlsDataMode);
  EXPECT_NEAR(SolventConditions.RELVISCOSITY * kWater, 0.0095f, 1e-6f);

  backend().ScriptFileDialog(WriteScans(scans, 3));
  backend().ScriptEntry("1");
  CmLoadNewFiles(window);
  ASSERT_EQ(ScanDataSet.NFILES, 3);
  EXPECT_EQ(SolventConditions.RELVISCOSITY, typed);
  window.OnCommand(275);  // c(s)
  ASSERT_EQ(ModelSelection.Kind, ModelKind::ContinuousCS);
  EXPECT_NEAR(ParameterVector[12], 0.0102f, 1e-6f);

  // A light-scattering load that fails leaves the correlation functions
  // loaded before, and their viscosity stays with them.
  backend().ScriptFileDialog(correlations);
  CmLoadDLSData(window);
  ASSERT_TRUE(DlsDataMode);
  bad.Write("00001.dlsdat", "not a correlation function\n");
  backend().ScriptFileDialog(std::vector<std::string>{bad.File("00001.dlsdat")});
  CmLoadDLSData(window);
  ASSERT_TRUE(DlsDataMode);
  EXPECT_NEAR(SolventConditions.RELVISCOSITY * kWater, 0.0089f, 1e-6f);
}

// Correlation functions loaded over the discrete model, in either form of
// M or D: meniscus and bottom are their lag range in the model's record and
// in its slots alike (in the M form the velocity cell's came back from the
// slots), and the parameter dialog offers them.
TEST_F(LoadCommandsTest, CorrelationFunctionsOverTheDiscreteModelTakeTheirLagRange) {
  for (const bool massForm : {true, false}) {
    SCOPED_TRACE(massForm ? "M form" : "D form");
    TearDown();
    SetUp();
    ScratchFolder scans, lightScattering;
    backend().ScriptFileDialog(WriteScans(scans, 3));
    backend().ScriptEntry("1");
    CmLoadNewFiles(window);
    ASSERT_EQ(ScanDataSet.NFILES, 3);
    ASSERT_FALSE(DlsDataMode);
    window.OnCommand(198);  // the discrete model
    if (FitControl.MassInsteadOfD != massForm) window.OnCommand(217);
    ASSERT_EQ(FitControl.MassInsteadOfD, massForm);
    const float cellMeniscus = ModelParameters.Meniscus;
    ASSERT_GT(cellMeniscus, 0.0f);

    backend().ScriptFileDialog(CorrelationFiles(lightScattering, "0.008900"));
    CmLoadDLSData(window);
    ASSERT_TRUE(DlsDataMode);
    EXPECT_EQ(ModelParameters.Meniscus, FirstRadius(1));
    EXPECT_EQ(ModelParameters.Bottom, LastRadius(1));
    EXPECT_EQ(ParameterVector[MeniscusSlot], ModelParameters.Meniscus);
    EXPECT_EQ(ParameterVector[BottomSlot], ModelParameters.Bottom);
    UnpackParameterVector();
    EXPECT_EQ(ModelParameters.Meniscus, FirstRadius(1));
  }
  FreeDataSet();
  DlsDataMode = false;
}

// Every load sets the kind of the data it leaves: correlation functions
// after equilibrium scans are no equilibrium data (Error in s named the
// equilibrium reason), and a load that takes nothing leaves the set shown
// with its own kind.
TEST_F(LoadCommandsTest, EachLoadLeavesTheKindOfTheDataItLeaves) {
  ScratchFolder lightScattering, velocity;
  const std::vector<std::string> correlations = CorrelationFiles(lightScattering, "0.010020");
  const std::vector<std::string> scans = WriteScans(velocity, 3);
  const auto load = [&](int command, const std::vector<std::string>& files) {
    backend().ScriptFileDialog(files);
    if (command == 200) backend().ScriptEntry("1");
    window.OnCommand(command);
  };
  const auto cancel = [&](int command) {
    backend().ScriptFileDialog(std::nullopt);
    window.OnCommand(command);
  };
  struct Case {
    const char* name;
    int firstLoad;  // 200 velocity scans, 515 the same scans as equilibrium data
    int secondCommand;
    bool cancelled;
    bool equilibrium, dls;
  } cases[] = {
      {"equilibrium, then correlation functions", 515, 298, false, false, true},
      {"velocity, then equilibrium", 200, 515, false, true, false},
      {"equilibrium, then velocity", 515, 200, false, false, false},
      {"equilibrium, Load New Files cancelled", 515, 200, true, true, false},
      {"velocity, equilibrium load cancelled", 200, 515, true, false, false},
      {"correlation functions, equilibrium load cancelled", 298, 515, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load(c.firstLoad, c.firstLoad == 298 ? correlations : scans);
    ASSERT_GT(ScanDataSet.NFILES, 0);
    if (c.cancelled)
      cancel(c.secondCommand);
    else
      load(c.secondCommand, c.secondCommand == 298 ? correlations : scans);
    ASSERT_GT(ScanDataSet.NFILES, 0);
    EXPECT_EQ(ScanDataSet.EquilibriumDataMode, c.equilibrium);
    EXPECT_EQ(DlsDataMode, c.dls);
  }
  // What the kind decides: Error in s on a discrete model of correlation
  // functions names their reason, not that of equilibrium data.
  load(515, scans);
  load(298, correlations);
  SelectModelKind(ModelKind::NonInteractingSpecies);
  backend().ClearLog();
  backend().ScriptEntry(std::nullopt);
  window.OnCommand(285);
  const auto boxes = LogLinesWith("box [calculate error in s]");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("light-scattering"), std::string::npos) << boxes[0];
  EXPECT_EQ(boxes[0].find("equilibrium"), std::string::npos) << boxes[0];
  FreeDataSet();
  DlsDataMode = false;
  ScanDataSet.EquilibriumDataMode = false;
}

// Generated scans are velocity scans, whatever was loaded before: after
// correlation functions or equilibrium scans, Error in s on the generated
// scans gave the reason of the earlier data's kind instead of asking for its
// confidence level.
TEST_F(LoadCommandsTest, GeneratedScansAreVelocityScans) {
  ScratchFolder lightScattering, velocity, generated;
  const std::vector<std::string> correlations = CorrelationFiles(lightScattering, "0.010020");
  const std::vector<std::string> scans = WriteScans(velocity, 3);
  for (int load : {298, 515}) {
    SCOPED_TRACE(load);
    backend().ScriptFileDialog(load == 298 ? correlations : scans);
    window.OnCommand(load);
    ASSERT_TRUE(load == 298 ? DlsDataMode : ScanDataSet.EquilibriumDataMode);
    SelectModelKind(ModelKind::NonInteractingSpecies);
    ModelParameters.ComponentOn[1] = 1;
    ModelParameters.Concentration[1] = 1.0f;
    ModelParameters.SedCoefficient[1] = 5.0f;
    ModelParameters.MassOrD[1] = 60000.0f;
    PackParameterVector();
    backend().ScriptBoxAnswer(FitControl.MassInsteadOfD ? platform::BoxAnswer::Yes
                                                        : platform::BoxAnswer::No);
    for (const char* v : {"0.01", "50000"}) backend().ScriptEntry(std::string(v));
    backend().ScriptBoxAnswer(platform::BoxAnswer::No);  // no acceleration phase
    for (const char* v : {"300", "3", "0.01"}) backend().ScriptEntry(std::string(v));
    backend().ScriptFileDialog(std::vector<std::string>{generated.File("0000x.RA0")});
    window.OnCommand(214);  // Generate > Single
    ASSERT_EQ(ScanDataSet.NFILES, 3);
    ASSERT_EQ(ScanDataSet.ScanHeaders[1].Description, "synthetic");
    EXPECT_FALSE(DlsDataMode);
    EXPECT_FALSE(ScanDataSet.EquilibriumDataMode);
    backend().ClearLog();
    // Error in s passes its checks of the data's kind and model and stops
    // only where it finds no Run of these data to measure from.
    window.OnCommand(285);  // Error in s
    const auto said = LogLinesWith("box [calculate error in s]");
    ASSERT_EQ(said.size(), 1u) << testing::PrintToString(LogLinesWith("box ["));
    EXPECT_NE(said[0].find("No Run or Fit of this model on these data"), std::string::npos)
        << said[0];
  }
  FreeDataSet();
}

// Scans loaded as electrophoresis scans stay electrophoresis data until
// another load replaces them: the electrophoresis c(v) model was refused
// ("need electrophoresis data") right after they were loaded, as the kind
// lasted only while the files were read. A load that takes nothing leaves
// them electrophoresis data.
TEST_F(LoadCommandsTest, ElectrophoresisScansStayElectrophoresisDataUntilReplaced) {
  ScratchFolder electrophoresis, lightScattering, velocity;
  std::vector<std::string> migration;
  for (int k = 1; k <= 3; ++k) {
    std::string text = "electrophoresis\nR 7 " + std::to_string(30 * k) + " 500 1 0\n";
    for (int p = 0; p < 20; ++p)
      text += FormatText("%.3f %d 0\n", 6.0 + 0.02 * p, 10 + 40 * p + 5 * k);
    const std::string name = FormatText("%05d.RA1", k);
    electrophoresis.Write(name, text);
    migration.push_back(electrophoresis.File(name));
  }
  const std::vector<std::string> correlations = CorrelationFiles(lightScattering, "0.010020");
  const std::vector<std::string> scans = WriteScans(velocity, 3);
  const auto cvRefused = [&] {
    SelectModelKind(ModelKind::NonInteractingSpecies);
    backend().ClearLog();
    window.OnCommand(513);  // c(v) of electrophoresis
    const bool refused = !LogLinesWith("need electrophoresis data").empty();
    EXPECT_EQ(refused, ModelSelection.Kind != ModelKind::ElectrophoresisCV);
    return refused;
  };
  struct Case {
    const char* name;
    int command;  // the load after the electrophoresis scans
    bool cancelled;
    bool electrophoresis;
  } cases[] = {
      {"nothing else", 0, false, true},
      {"velocity scans", 200, false, false},
      {"equilibrium scans", 515, false, false},
      {"correlation functions", 298, false, false},
      {"Load New Files cancelled", 200, true, true},
      {"equilibrium load cancelled", 515, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    backend().ScriptFileDialog(migration);
    backend().ScriptEntry("1");
    window.OnCommand(290);  // the electrophoresis load
    ASSERT_EQ(ScanDataSet.NFILES, 3);
    if (c.command != 0) {
      if (c.cancelled)
        backend().ScriptFileDialog(std::nullopt);
      else
        backend().ScriptFileDialog(c.command == 298 ? correlations : scans);
      if (c.command == 200 && !c.cancelled) backend().ScriptEntry("1");
      window.OnCommand(c.command);
    }
    EXPECT_EQ(cvRefused(), !c.electrophoresis);
  }
  // Scans added to them are read as electrophoresis scans too (a
  // transmission of 10 is an absorbance of 2), and the set stays of its kind.
  backend().ScriptFileDialog(migration);
  backend().ScriptEntry("1");
  window.OnCommand(290);
  electrophoresis.Write("00004.RA1",
                        "electrophoresis\nR 7 120 500 1 0\n6.000 10 0\n6.020 20 0\n"
                        "6.040 40 0\n6.060 80 0\n6.080 160 0\n");
  backend().ScriptFileDialog(std::vector<std::string>{electrophoresis.File("00004.RA1")});
  window.OnCommand(226);
  ASSERT_EQ(ScanDataSet.NFILES, 4);
  int added = 0;
  for (int i = 1; i <= 4; ++i)
    if (ScanDataSet.ScanFilePaths[i] == "00004.RA1") added = i;
  ASSERT_GT(added, 0);
  EXPECT_NEAR(ScanDataSet.ScanSignal[added][1], 2.0f, 1e-5f);
  EXPECT_FALSE(cvRefused());
  FreeDataSet();
  DlsDataMode = false;
  ScanDataSet.EquilibriumDataMode = false;
  ScanDataSet.ElectrophoresisData = false;
}

// Add More Files (Ctrl+A) appends scans of the loaded kind. Files of another
// kind are refused in one box naming each with its kind, and the set stays
// as it was: absorbance scans read into correlation functions gave a Run
// with a meniscus of -6, and correlation functions "added" to them (which
// the scan reader cannot read) released the whole set.
TEST_F(LoadCommandsTest, AddMoreFilesRefusesFilesOfAnotherKind) {
  // A dialog selects files of one folder.
  ScratchFolder lightScattering, first, more, mixed;
  const std::vector<std::string> correlations = CorrelationFiles(lightScattering, "0.010020");
  const std::vector<std::string> scans = WriteScans(first, 3);
  std::vector<double> times = {3000.0, 3300.0};
  std::vector<std::string> moreScans;
  for (const auto& s : NumberedScans(times)) {
    more.Write(s.name, ScanFileText(s));
    moreScans.push_back(more.File(s.name));
  }
  RunScanFile interference;
  interference.name = "00009.IP1";
  interference.type = 'P';
  interference.time = 3600.0;
  mixed.Write(interference.name, ScanFileText(interference));
  const std::string mixedCorrelations = CorrelationFiles(mixed, "0.010020")[1];
  mixed.Write("00001.RA1", ScanFileText(NumberedScans({3900.0})[0]));

  struct Case {
    const char* name;
    bool correlationsLoaded;
    std::vector<std::string> added;
    std::vector<std::string> named;  // empty: the files are added
  } cases[] = {
      {"scans into correlation functions", true, moreScans, {"00001.RA1", "00002.RA1"}},
      {"correlation functions into correlation functions",
       true,
       {correlations[0]},
       {"00001.dlsdat"}},
      {"correlation functions and interference into absorbance",
       false,
       {mixedCorrelations, mixed.File("00009.IP1"), mixed.File("00001.RA1")},
       {"00002.dlsdat", "00009.IP1"}},
      {"absorbance into absorbance", false, moreScans, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    backend().ScriptFileDialog(c.correlationsLoaded ? correlations : scans);
    if (!c.correlationsLoaded) backend().ScriptEntry("1");
    window.OnCommand(c.correlationsLoaded ? 298 : 200);
    ASSERT_EQ(DlsDataMode, c.correlationsLoaded);
    const int before = ScanDataSet.NFILES;
    ASSERT_GT(before, 0);
    const std::vector<std::string> names = LoadedNames();
    const float meniscus = ModelParameters.Meniscus, right = ScanDataSet.FitRightLim;
    const auto flags = CurrentScanKindFlags();
    backend().ClearLog();
    backend().ScriptFileDialog(c.added);
    window.OnCommand(226);
    const auto boxes = LogLinesWith("box [ADD MORE FILES]");
    if (c.named.empty()) {
      EXPECT_TRUE(boxes.empty());
      EXPECT_EQ(ScanDataSet.NFILES, before + static_cast<int>(c.added.size()));
      continue;
    }
    ASSERT_EQ(boxes.size(), 1u);
    for (const std::string& name : c.named)
      EXPECT_NE(boxes[0].find(name), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find("Nothing was changed"), std::string::npos) << boxes[0];
    EXPECT_TRUE(LogLinesWith("box [LOAD ERROR]").empty());
    EXPECT_EQ(DlsDataMode, c.correlationsLoaded);
    EXPECT_EQ(LoadedNames(), names);
    EXPECT_EQ(ModelParameters.Meniscus, meniscus);
    EXPECT_EQ(ScanDataSet.FitRightLim, right);
    const auto after = CurrentScanKindFlags();
    EXPECT_EQ(after.AbsorbanceData, flags.AbsorbanceData);
    EXPECT_EQ(after.InterferenceData, flags.InterferenceData);
  }
  FreeDataSet();
  DlsDataMode = false;
}

// A saved analysis offered back with the scans is read with the checks its
// entries make: a value no entry takes (a consider dist factor of 1e9
// overflowed the integer that sizes the convolution kernel) is not applied,
// the setting in force stays, and one note names each such value; the
// usable values of the same file are applied.
TEST_F(LoadCommandsTest, StoredValuesAreReadWithTheChecksOfTheirEntries) {
  ScratchFolder folder;
  const std::vector<std::string> scans = WriteScans(folder, 3);
  CorrectionOptions.Fluorescence = FluorescenceCorrectionsRecord{};
  LammSolverSettings = LammSolverSettingsRecord{};
  const FluorescenceCorrectionsRecord fluorescence = CorrectionOptions.Fluorescence;
  const LammSolverSettingsRecord lamm = LammSolverSettings;
  std::vector<float> values = TempParameterValues(true);  // offered as "restore previous data?"
  const struct {
    int index;
    float value;
    const char* name;
  } refused[] = {
      {170, 1e9f, "consider dist factor"},         {164, -0.1f, "characteristic convolution width"},
      {43, 10.0f, "default FE grid size"},         {92, 0.0f, "points per sigma"},
      {93, 40.0f, "upper limit of the grid size"}, {157, 0.0f, "power coefficient"},
  };
  for (const auto& r : refused) values[static_cast<std::size_t>(r.index)] = r.value;
  values[167] = 0.05f;  // an excitation shadow radius, which is usable
  values[94] = 60.0f;   // and a lower limit of the grid size
  std::string text;
  for (float v : values) text += FormatText("%f\n", static_cast<double>(v));
  folder.Write("~tmppars.RA1", text);

  // The window after its start: the offer is a question.
  ModelSwitchState.SuppressModelNotes = false;
  backend().ScriptFileDialog(scans);
  backend().ScriptEntry("1");
  backend().ScriptBoxAnswer(platform::BoxAnswer::Yes);
  CmLoadNewFiles(window);
  ModelSwitchState.SuppressModelNotes = true;
  ASSERT_EQ(LogLinesWith("restore previous data?").size(), 1u);
  const auto notes = LogLinesWith("box [reload parameters]");
  ASSERT_EQ(notes.size(), 1u);
  for (const auto& r : refused) EXPECT_NE(notes[0].find(r.name), std::string::npos) << notes[0];
  EXPECT_NE(notes[0].find("1e+09"), std::string::npos) << notes[0];
  const FluorescenceCorrectionsRecord& f = CorrectionOptions.Fluorescence;
  EXPECT_EQ(f.ConsiderDistFactor, fluorescence.ConsiderDistFactor);
  EXPECT_EQ(f.ConvolutionWidth, fluorescence.ConvolutionWidth);
  EXPECT_EQ(f.NonlinearExponent, fluorescence.NonlinearExponent);
  EXPECT_EQ(f.ShadowRadius, 0.05f);
  const LammSolverSettingsRecord& l = LammSolverSettings;
  EXPECT_EQ(l.DefaultLammGridSize, lamm.DefaultLammGridSize);
  EXPECT_EQ(l.PointsPerSigma, lamm.PointsPerSigma);
  EXPECT_EQ(l.MaxGridSize, lamm.MaxGridSize);
  EXPECT_EQ(l.MinGridSize, 60);
  CorrectionOptions.Fluorescence = FluorescenceCorrectionsRecord{};
}

}  // namespace

// A fit keeps files beside the scans and names them like the scans (the
// distribution grid, the saved analysis, the list), so selecting, dropping or
// naming a whole data folder takes them in. Every road that loads several
// named files leaves them out with a note and loads the scans (a drop and
// the files named at start refused the whole set: "sdist.RA1 not a scan
// file"); Load New Files writes a list that names scans only.
TEST_F(LoadCommandsTest, SideFilesAmongNamedFilesAreLeftOutOnEveryRoad) {
  const std::vector<std::string> four = {"00001.RA1", "00002.RA1", "00003.RA1", "00004.RA1"};
  struct Road {
    const char* name;
    std::function<void(const std::vector<std::string>&)> load;
    std::vector<std::string> loaded;
  } roads[] = {
      {"Load New Files",
       [this](const std::vector<std::string>& paths) {
         backend().ScriptFileDialog(paths);
         backend().ScriptEntry("1");
         CmLoadNewFiles(window);
       },
       four},
      {"a drop",
       [this](const std::vector<std::string>& paths) {
         backend().ScriptEntry("1");
         DropFilesOnWindow(window, paths);
       },
       four},
      {"named at start",
       [this](const std::vector<std::string>& paths) {
         backend().ScriptEntry("1");
         OpenScanFilesAtStart(window, paths);
       },
       four},
      {"Add More Files to the first two",
       [this](const std::vector<std::string>& paths) {
         backend().ScriptFileDialog(std::vector<std::string>{paths[0], paths[4]});
         backend().ScriptEntry("1");
         CmLoadNewFiles(window);
         ASSERT_EQ(ScanDataSet.NFILES, 2);
         backend().ClearLog();
         backend().ScriptFileDialog(
             std::vector<std::string>{paths[1], paths[2], paths[3], paths[5], paths[6]});
         window.OnCommand(226);
       },
       four},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    FreeDataSet();
    backend().ClearLog();
    ScratchFolder data;
    std::vector<std::string> paths = WriteScans(data, 4);
    for (const char* side : {"list.RA1", "~tmppars.RA1", "sdist.RA1"})
      paths.insert(paths.begin() + 1, data.Write(side, "0.5\n1.0\n"));
    road.load(paths);
    EXPECT_EQ(LoadedNames(), road.loaded);
    EXPECT_EQ(LogLinesWith("not loaded, these are no scan files: sdist.RA1, ~tmppars.RA1, list.RA1")
                  .size(),
              1u);
    EXPECT_TRUE(LogLinesWith("LOAD ERROR").empty());
    EXPECT_TRUE(LogLinesWith("ADD MORE FILES").empty());
    if (&road == &roads[0]) {
      EXPECT_EQ(ReadWholeFile(data.File("list.RA1")).find("tmppars"), std::string::npos);
    }
  }

  // Nothing but side files: nothing is loaded, and the set stays.
  backend().ClearLog();
  ScratchFolder data;
  const std::vector<std::string> sides = {data.Write("sdist.RA1", "0.5\n"),
                                          data.Write("~tmppars.RA1", "0.5\n")};
  backend().ScriptFileDialog(sides);
  CmLoadNewFiles(window);
  EXPECT_EQ(ScanDataSet.NFILES, 4);
  EXPECT_EQ(LogLinesWith("no scan files selected").size(), 1u);
  DropFilesOnWindow(window, sides);
  EXPECT_EQ(ScanDataSet.NFILES, 4);
  EXPECT_EQ(LogLinesWith("no scan files selected").size(), 2u);
}

// The title names the data being loaded, and falls back when they did not
// load: to the title of the earlier set, which a refused load leaves.
TEST_F(LoadCommandsTest, TitleNeverNamesDataThatDidNotLoad) {
  // A window of its own, shown, and gone before the test's backend.
  MainWindow shown{"Sedimentation Analysis"};
  shown.Create();
  ASSERT_NE(shown.Host(), nullptr);
  ScratchFolder data;
  std::vector<std::string> paths = WriteScans(data, 3);
  backend().ScriptFileDialog(paths);
  backend().ScriptEntry("1");
  CmLoadNewFiles(shown);
  ASSERT_EQ(ScanDataSet.NFILES, 3);
  EXPECT_NE(shown.Host()->Title().find("00001.RA1"), std::string::npos);

  ScratchFolder broken;
  std::vector<std::string> bad = WriteScans(broken, 3);
  broken.Write("00002.RA1", "no scan\n");
  const std::string title = shown.Host()->Title();
  backend().ScriptFileDialog(bad);
  backend().ScriptEntry("1");
  CmLoadNewFiles(shown);
  EXPECT_EQ(ScanDataSet.NFILES, 3);
  EXPECT_EQ(shown.Host()->Title(), title);
}

// A damaged number in one scan stops the load of the window with one box
// naming the file, its line and the word (it read as its leading number).
TEST_F(LoadCommandsTest, ADamagedNumberStopsTheLoadWithOneBoxNamingIt) {
  ScratchFolder data;
  const std::vector<std::string> paths = WriteScans(data, 3);
  std::string text = ReadWholeFile(paths[1]);
  std::size_t line4 = 0;
  for (int k = 0; k < 3; ++k) line4 = text.find('\n', line4) + 1;
  const std::size_t end = text.find('\n', line4);
  text.replace(line4, end - line4, "6.2 1.15926x 0.01");
  data.Write("00002.RA1", text);
  backend().ClearLog();
  backend().ScriptFileDialog(paths);
  backend().ScriptEntry("1");
  CmLoadNewFiles(window);
  EXPECT_EQ(ScanDataSet.NFILES, 0);
  const auto boxes = LogLinesWith("LOAD ERROR");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find(
                paths[1] +
                "\nline 4 (\"6.2 1.15926x 0.01\") holds \"1.15926x\" as its signal, which is not a "
                "decimal number"),
            std::string::npos)
      << boxes[0];
}

// Every command that loads data reads every file before it touches the
// loaded set: one damaged number refuses the load with a box naming the
// file, the line and the word, and the set loaded before, its model and fit
// stay as they were (they were released, and the next Run showed an empty
// window), and so does the window's record of where they are: the caption,
// the folder the next file dialog opens and the files kept beside the scans
// (the saved analysis that Reload Saved Fit Parameters offers).
TEST_F(LoadCommandsTest, EveryRefusedLoadCommandLeavesTheSetItsModelAndFitAsTheyWere) {
  const std::string why = "line 4 (\"6.2 1.15926x 0.01\") holds \"1.15926x\"";
  // Scans whose second one holds a damaged number.
  const auto damaged = [&](const ScratchFolder& folder, const std::string& extension) {
    std::vector<std::string> paths = WriteScans(folder, 3, extension);
    std::string text = ReadWholeFile(paths[1]);
    std::size_t line4 = 0;
    for (int k = 0; k < 3; ++k) line4 = text.find('\n', line4) + 1;
    text.replace(line4, text.find('\n', line4) - line4, "6.2 1.15926x 0.01");
    folder.Write(SplitPath(paths[1]).Name + extension, text);
    return paths;
  };
  struct Row {
    const char* command;
    // Runs the command on damaged files; returns the file its box names.
    std::function<std::string(const ScratchFolder& folder, const ScratchFolder& loaded)> run;
  };
  const auto byDialog = [&](int command, bool everyNth) {
    return [&, command, everyNth](const ScratchFolder& folder, const ScratchFolder&) {
      const std::vector<std::string> paths = damaged(folder, ".RA1");
      backend().ScriptFileDialog(paths);
      if (everyNth) backend().ScriptEntry("1");
      window.OnCommand(command);
      return paths[1];
    };
  };
  const Row rows[] = {
      {"200 Load New Files", byDialog(200, true)},
      {"226 Add More Files", byDialog(226, false)},
      {"515 load sedimentation equilibrium data", byDialog(515, false)},
      {"949 Load Raw Multi-Speed Data and Autocorrect", byDialog(949, true)},
      {"298 load DLS Data",
       [&](const ScratchFolder& folder, const ScratchFolder&) {
         std::vector<std::string> paths = CorrelationFiles(folder, "0.010020");
         std::string text = ReadWholeFile(paths[1]);
         const std::size_t line3 = text.find('\n', text.find('\n') + 1) + 1;
         text.insert(text.find(' ', text.find_first_not_of(' ', line3)), "x");
         folder.Write("00002.dlsdat", text);
         backend().ScriptFileDialog(paths);
         window.OnCommand(298);
         return paths[1] + "\nline 3 (";
       }},
      {"828 Change Cell (Same Selection)",
       [&](const ScratchFolder&, const ScratchFolder& loaded) {
         const std::vector<std::string> paths = damaged(loaded, ".RA2");
         backend().ScriptEntry("2");
         window.OnCommand(828);
         return paths[1];
       }},
      {"files dropped on the window",
       [&](const ScratchFolder& folder, const ScratchFolder&) {
         const std::vector<std::string> paths = damaged(folder, ".RA1");
         backend().ScriptBoxAnswer(platform::BoxAnswer::Yes);
         backend().ScriptEntry("1");
         DropFilesOnWindow(window, paths);
         return paths[1];
       }},
      {"an experiment file",
       [&](const ScratchFolder& folder, const ScratchFolder&) {
         const std::vector<std::string> paths = damaged(folder, ".RA1");
         std::string parameters;
         for (const char* line : kXpParameters) parameters += std::string(line) + "\n";
         const std::string xp = folder.Write(
             "run.xp",
             XpText(0, folder.path().string(), "00001.RA1 00002.RA1 00003.RA1", parameters + "\n"));
         EXPECT_EQ(ImportXpFile(window, xp), 0);
         return paths[1];
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.command);
    ScratchFolder loaded, folder;
    backend().ScriptFileDialog(WriteScans(loaded, 3));
    backend().ScriptEntry("1");
    CmLoadNewFiles(window);
    ASSERT_EQ(ScanDataSet.NFILES, 3);
    // A model run and fitted over the set.
    for (int i = 1; i <= 3; ++i)
      for (int k = 1; k <= ScanDataSet.ScanPointCount[i]; ++k) {
        ScanDataSet.ScanModel[i][k] = 0.25f;
        ScanDataSet.ScanResiduals[i][k] = ScanDataSet.ScanSignal[i][k] - 0.25f;
      }
    const LoadedSetPicture picture = PictureOfLoadedSet();
    const float meniscus = ModelParameters.Meniscus;
    const std::string caption = window.Caption();
    const std::string recorded = ReadWholeFile(install.File("taluvo.ini"));
    ASSERT_NE(caption.find("00001.RA1"), std::string::npos) << caption;
    backend().ClearLog();
    const std::string named = row.run(folder, loaded);
    const auto boxes = LogLinesWith("[LOAD ERROR]");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(named), std::string::npos) << boxes[0];
    if (named.find(".dlsdat") == std::string::npos) {
      EXPECT_NE(boxes[0].find(why), std::string::npos) << boxes[0];
    }
    EXPECT_EQ(PictureOfLoadedSet(), picture);
    EXPECT_EQ(ModelParameters.Meniscus, meniscus);
    EXPECT_EQ(window.Caption(), caption);
    EXPECT_EQ(ReadWholeFile(install.File("taluvo.ini")), recorded);
  }
}

// Every command that loads data in place of the loaded set ends the set's
// rotor speed course: a course coupled to one run (read from its
// speedsteps.txt, or built from its scans by the multi-speed load) never
// drives another set, even one whose scans it fits. The new set is a copy
// of the run beside a damaged speedsteps.txt, which no load takes, or
// correlation functions. (The multi-speed load kept the earlier run's
// course, rescaled it for rotor stretch a second time and coupled it to the
// shifted scans; correlation functions kept it for the next Run.)
TEST_F(LoadCommandsTest, EveryLoadEndsTheCourseOfTheSetBefore) {
  using speed_course_run::Start;
  const std::string good = "0 10000 280\n85555 14000 280\n131844 20000 280\n";
  const std::string damaged = "0 10000 280\n85555 nan 280\n131844 20000 280\n";
  const auto run = [&](const ScratchFolder& folder) {
    folder.Write("speedsteps.txt", damaged);
    return speed_course_run::WriteSpeedCourseRun(folder.path(), true, Start::FromRest);
  };
  struct Row {
    const char* command;
    int before;  // the command that coupled the earlier run's course: 200 or 949
    // Loads the new set (the earlier run in loaded); returns its count.
    std::function<int(const ScratchFolder& folder, const ScratchFolder& loaded)> load;
  };
  const auto byDialog = [&](int command) {
    return [&, command](const ScratchFolder& folder, const ScratchFolder&) {
      const std::vector<std::string> paths = run(folder);
      backend().ScriptFileDialog(paths);
      window.OnCommand(command);
      return static_cast<int>(paths.size());
    };
  };
  const Row rows[] = {
      {"200 Load New Files", 200, byDialog(200)},
      {"515 load sedimentation equilibrium data", 200, byDialog(515)},
      {"949 Load Raw Multi-Speed Data and Autocorrect", 200, byDialog(949)},
      {"949 after 949", 949, byDialog(949)},
      {"298 load DLS Data", 200,
       [&](const ScratchFolder& folder, const ScratchFolder&) {
         const std::vector<std::string> paths = CorrelationFiles(folder, "0.010020");
         backend().ScriptFileDialog(paths);
         window.OnCommand(298);
         return static_cast<int>(paths.size());
       }},
      {"828 Change Cell (Same Selection)", 200,
       [&](const ScratchFolder&, const ScratchFolder& loaded) {
         loaded.Write("speedsteps.txt", damaged);
         for (const auto& entry : std::filesystem::directory_iterator(loaded.path()))
           if (entry.path().extension() == ".RA2")
             std::filesystem::copy_file(entry.path(),
                                        loaded.File(entry.path().stem().string() + ".RA1"));
         // The same selection: the scans the set before holds, of cell 1.
         const int count = ScanDataSet.NFILES;
         backend().ScriptEntry("1");
         window.OnCommand(828);
         return count;
       }},
      {"files dropped on the window", 200,
       [&](const ScratchFolder& folder, const ScratchFolder&) {
         const std::vector<std::string> paths = run(folder);
         backend().ScriptBoxAnswer(platform::BoxAnswer::Yes);
         DropFilesOnWindow(window, paths);
         return static_cast<int>(paths.size());
       }},
      {"an experiment file", 200,
       [&](const ScratchFolder& folder, const ScratchFolder&) {
         const std::vector<std::string> paths = run(folder);
         std::string names;
         for (const std::string& path : paths)
           names += (names.empty() ? "" : " ") + SplitPath(path).Name + SplitPath(path).Extension;
         std::string parameters;
         for (const char* line : kXpParameters) parameters += std::string(line) + "\n";
         const std::string xp =
             folder.Write("run.xp", XpText(0, folder.path().string(), names, parameters + "\n"));
         EXPECT_EQ(ImportXpFile(window, xp), 1);
         return static_cast<int>(paths.size());
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.command);
    ScratchFolder loaded, folder;
    if (row.before == 200) loaded.Write("speedsteps.txt", good);
    backend().ScriptFileDialog(
        speed_course_run::WriteSpeedCourseRun(loaded.path(), true, Start::FromRest));
    window.OnCommand(row.before);
    ASSERT_TRUE(ScanDataSet.UsingSpeedSteps) << ScanDataSet.SpeedCourseRefused;
    const int count = row.load(folder, loaded);
    EXPECT_EQ(ScanDataSet.NFILES, count);
    EXPECT_FALSE(ScanDataSet.DataSpeedProfile);
    EXPECT_FALSE(ScanDataSet.UsingSpeedSteps);
    // Nothing rescaled is written beside the scans shifted for stretch.
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "unstretch" / "speedsteps.txt"));
    backend().ClearLog();
  }
}

// A load leaves nothing of the old data's results on offer: "Show Last Fit
// Info Again" (Ctrl+O) says that there is no result of these data instead
// of writing the earlier fit's text under the new files' header, and a
// light-scattering analysis left selected is refused by Run and Fit with a
// box naming the model and the loaded data instead of computing on scans.
TEST_F(LoadCommandsTest, NewLoadLeavesNoResultOfTheOldData) {
  ScratchFolder first, second;
  backend().ScriptFileDialog(WriteScans(first, 3));
  backend().ScriptEntry("1");
  CmLoadNewFiles(window);
  ASSERT_EQ(ScanDataSet.NFILES, 3);
  // As a fit of those data leaves them: its result shown, with the
  // light-scattering analysis it was made with still selected.
  ScanDataSet.DataChanged = false;
  PaintState.FitResultShown = true;
  const ModelSelectionRecord savedModel = ModelSelection;
  ModelSelection.Kind = ModelKind::CumulantAnalysis;
  StampResultOfModelInForce();
  const FitDisplayLinksRecord savedLinks = FitDisplayLinks;
  int written = 0;
  FitDisplayLinks.FitResultText = [&](platform::WindowHandle) { ++written; };

  backend().ScriptFileDialog(WriteScans(second, 4));
  backend().ScriptEntry("1");
  CmLoadNewFiles(window);
  ASSERT_EQ(ScanDataSet.NFILES, 4);
  backend().ClearLog();
  DispatchCommand(window, 517);
  EXPECT_EQ(written, 0);
  EXPECT_FALSE(PaintState.FitResultShown);
  EXPECT_EQ(LogLinesWith("no result of them can be shown").size(), 1u);

  const int simulations = FitControl.SimulationCount;
  for (const int command : {213, 215}) {
    SCOPED_TRACE(command);
    backend().ClearLog();
    DispatchCommand(window, command);
    const auto boxes = LogLinesWith("box [MODEL AND DATA DO NOT MATCH]");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("\"Cumulant Analysis\" model"), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find("sedimentation velocity scans"), std::string::npos) << boxes[0];
    EXPECT_EQ(FitControl.SimulationCount, simulations);
    EXPECT_FALSE(PaintState.FitResultPending);
  }

  // A Run of these data gives the command its result to show again.
  ScanDataSet.DataChanged = false;
  StampResultOfModelInForce();
  backend().ClearLog();
  DispatchCommand(window, 517);
  EXPECT_EQ(written, 1);
  EXPECT_TRUE(LogLinesWith("no result of them can be shown").empty());
  FitDisplayLinks = savedLinks;
  ModelSelection = savedModel;
  PaintState = PaintStateRecord{};
}

// The speed-file conversion answers from both of its menu places through the
// window's command table, with the file dialogs of the window.
TEST_F(LoadCommandsTest, SpeedStepsConversionRunsFromTheMenuWithFileDialogs) {
  const std::string steps = install.Write("speedsteps.txt", "0 10000 300\n3600 20000 300\n");
  const std::string method = install.File("run.EQU");
  std::vector<std::string> shown;
  InstalledTextFileViewer = [&](const std::string& path) {
    shown.push_back(path);
    return true;
  };
  backend().ScriptFileDialog(std::vector<std::string>{steps});
  backend().ScriptFileDialog(std::vector<std::string>{method});
  window.OnCommand(928);
  InstalledTextFileViewer = nullptr;
  EXPECT_TRUE(LogLinesWith("not available").empty());
  EXPECT_EQ(LogLinesWith("open file dialog \"input file\"").size(), 1u);
  EXPECT_EQ(LogLinesWith("save file dialog \"output file\"").size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(method));
  EXPECT_EQ(shown, std::vector<std::string>{method});
  // Cancelling the input dialog converts nothing and says nothing.
  backend().ClearLog();
  backend().ScriptFileDialog(std::nullopt);
  window.OnCommand(928);
  EXPECT_TRUE(LogLinesWith("box ").empty());
}

// A light-scattering fit leaves its baseline in correlation units, a fit of
// scans in theirs: a load of the other kind of data starts from no baseline
// (the parameter dialog of the new model showed the old data's value as
// this data's start). Data of the same kind keep it, as they keep the cell.
TEST_F(LoadCommandsTest, ABaselineOfTheOtherKindOfDataIsNoStartForTheNewData) {
  // Copies: a load writes its list beside the files.
  ScratchFolder lightScattering;
  std::vector<std::string> correlations;
  for (const char* name : {"00001.dlsdat", "00002.dlsdat"}) {
    std::filesystem::copy_file(TestDataFolder() / "dls" / "run1" / name,
                               lightScattering.path() / name);
    correlations.push_back(lightScattering.File(name));
  }
  const auto fittedBaseline = [](float value) {
    ModelParameters.Baseline = value;
    ParameterVector[BaselineSlot] = value;
  };
  backend().ScriptFileDialog(correlations);
  CmLoadDLSData(window);
  ASSERT_TRUE(DlsDataMode);
  fittedBaseline(-0.0015331217f);

  ScratchFolder first, second;
  backend().ScriptFileDialog(WriteScans(first, 3));
  backend().ScriptEntry("1");
  CmLoadNewFiles(window);
  ASSERT_EQ(ScanDataSet.NFILES, 3);
  ASSERT_FALSE(DlsDataMode);
  EXPECT_EQ(ModelParameters.Baseline, 0.0f);
  EXPECT_EQ(ParameterVector[BaselineSlot], 0.0f);

  fittedBaseline(0.02f);
  backend().ScriptFileDialog(WriteScans(second, 4));
  backend().ScriptEntry("1");
  CmLoadNewFiles(window);
  ASSERT_EQ(ScanDataSet.NFILES, 4);
  EXPECT_EQ(ModelParameters.Baseline, 0.02f);

  backend().ScriptFileDialog(correlations);
  CmLoadDLSData(window);
  ASSERT_TRUE(DlsDataMode);
  EXPECT_EQ(ModelParameters.Baseline, 0.0f);
  EXPECT_EQ(ParameterVector[BaselineSlot], 0.0f);
  FreeDataSet();
  DlsDataMode = false;
}

// Correlation functions leave fit limits at logarithms of lag times. Scans
// loaded after them kept the right limit (moved to bottom - 0.01 by the
// load's checks) instead of the fresh bottom - 0.15, and a c(s) Run then
// fitted the bottom's artefacts. The scans get the limits a fresh start
// gives them.
TEST_F(LoadCommandsTest, FitLimitsOfCorrelationFunctionsAreNoStartForScans) {
  ScratchFolder lightScattering, fresh, afterCorrelations;
  std::vector<std::string> correlations;
  for (const char* name : {"00001.dlsdat", "00002.dlsdat"}) {
    std::filesystem::copy_file(TestDataFolder() / "dls" / "run1" / name,
                               lightScattering.path() / name);
    correlations.push_back(lightScattering.File(name));
  }
  backend().ScriptFileDialog(WriteScans(fresh, 3));
  backend().ScriptEntry("1");
  CmLoadNewFiles(window);
  ASSERT_EQ(ScanDataSet.NFILES, 3);
  const float left = ScanDataSet.FitLeftLim, right = ScanDataSet.FitRightLim;
  EXPECT_FLOAT_EQ(right, ModelParameters.Bottom - 0.15f);

  backend().ScriptFileDialog(correlations);
  CmLoadDLSData(window);
  ASSERT_TRUE(DlsDataMode);
  backend().ScriptFileDialog(WriteScans(afterCorrelations, 3));
  backend().ScriptEntry("1");
  CmLoadNewFiles(window);
  ASSERT_EQ(ScanDataSet.NFILES, 3);
  ASSERT_FALSE(DlsDataMode);
  EXPECT_EQ(ScanDataSet.FitLeftLim, left);
  EXPECT_EQ(ScanDataSet.FitRightLim, right);
}

// Equilibrium scans rise steeply towards the bottom, beyond the fit limits
// a load sets (0.15 cm short of the last radius): the data plot is scaled to
// what the loaded scans reach, not to the fit range, so that no scan leaves
// its frame.
TEST_F(LoadCommandsTest, EquilibriumScansStayInsideTheDataPlot) {
  display::InstallMainPlotHooks();
  ScratchFolder folder;
  std::vector<std::string> paths;
  const float rpms[] = {8000.0f, 12000.0f, 16000.0f};
  double highest = 0.0;
  for (int n = 0; n < 3; ++n) {
    std::vector<double> signals;
    for (int k = 0; k <= 80; ++k) {
      const double r = 6.8 + 0.005 * k;
      signals.push_back((0.05 + 0.02 * n) * std::exp(10.0 * (r - 6.8)));
      highest = std::max(highest, signals.back());
    }
    char header[200];
    std::snprintf(header, sizeof header, "R 1 20.0 %.0f %.0f %.5E 280 2",
                  static_cast<double>(rpms[n]), 40000.0 * (n + 1), 1e10 * (n + 1));
    const std::string name = "0000" + std::to_string(n + 1) + ".RA1";
    folder.Write(name, ScanText("equilibrium scan", header, DataLines(signals, 6.8, 0.005)));
    paths.push_back(folder.File(name));
  }
  backend().ScriptFileDialog(paths);
  CmLoadSedimentationEquilibriumData(window);
  ASSERT_EQ(ScanDataSet.NFILES, 3);
  ASSERT_TRUE(ScanDataSet.EquilibriumDataMode);
  ASSERT_LT(ScanDataSet.FitRightLim, 7.1f);
  ASSERT_TRUE(display::MainPlots.DataPlot);
  EXPECT_GE(display::MainPlots.DataPlot->fYMax, highest);
  display::DestroyMainPlots();
  FreeDataSet();
  ScanDataSet.EquilibriumDataMode = false;
  InstallCountingHooks(calls);
}
