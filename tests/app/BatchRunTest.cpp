// The batch run's scan list and the settings it copies into the analysis
// records, with the refusals of contradictory flotation settings and the
// guarantee that an AutoExit run always ends.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/ModelCommandsFixture.h"
#include "app/ProgramStartLinks.h"
#include "app/batch/BatchRun.h"
#include "app/batch/BatchStatus.h"
#include "state/ModelSelection.h"
#include "state/ProgramFlags.h"
#include "app/window/MainWindow.h"
#include "data/ScanDataSet.h"
#include "state/DistributionSettingsRecords.h"
#include "state/LammThreadCount.h"
#include "models/FitDriver.h"
#include "state/ParameterVector.h"
#include "support/TestSupport.h"

namespace {

// Feeds hand-filled parameters straight to the batch functions and reads the outcome from the
// program's global records, the log and standard error. The list and settings tests pass the
// fixture's own parameters to BatchScanPaths and ApplyBatchParameters, while the RunBatch tests
// fill the global IniCustomPars, which that call reads for itself. Because those records outlive a
// test, SetUp puts them into a known state before the body runs. The window is a member, so it
// exists by the time SetUp wires it.
class BatchRunTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    WireAsTheProgramStartDoes(window);
    ResetBatchStatus();
    // The model and its species as at the start: a species an earlier test
    // left would be checked before what the run asks.
    ResetModelCommandRecords();
    FitDriverSettings = FitDriverSettingsRecord{};
    // Cleared here so that a true value seen after RunBatch comes from that run and not from an
    // earlier test.
    BatchDone = false;
    // Reading a parameter file sets it, which these tests fill in directly;
    // without it a run would write its table of scan rmsds beside the data.
    BatchMode = true;
  }
  void TearDown() override {
    // The parameters and both flags are globals, so a later test would otherwise start with this
    // one's run still set up.
    IniCustomPars.reset();
    BatchDone = false;
    BatchMode = false;
    ResetBatchStatus();
    HeadlessTest::TearDown();
  }
  MainWindow window{"Sedimentation Analysis"};
  CIniCustomPars pars;
};

}  // namespace

TEST_F(BatchRunTest, NumberedScanListsFollowFirstLastAndInterval) {
  // With 1, 10 and 4 the numbers are 1, 5 and 9; the next, 13, is past the last scan, and 10
  // itself is not added. The last three rows expect an empty list: the first scan must be below
  // the last and at least 1, and the interval must not be zero.
  struct Case {
    int first, last, interval;
    std::vector<std::string> expected;
  } cases[] = {{1, 10, 4, {"/run7/00001.RA1", "/run7/00005.RA1", "/run7/00009.RA1"}},
               {3, 7, 2, {"/run7/00003.RA1", "/run7/00005.RA1", "/run7/00007.RA1"}},
               {5, 5, 1, {}},
               {0, 5, 1, {}},
               {1, 5, 0, {}}};
  pars.DataDirectory = "/run7";
  pars.Channel = "RA1";
  for (const auto& c : cases) {
    pars.FirstScan = c.first;
    pars.LastScan = c.last;
    pars.ScanInterval = c.interval;
    EXPECT_EQ(BatchScanPaths(pars), c.expected) << c.first << " " << c.last;
  }
  // A closing slash on the folder and a leading dot on the channel are not doubled in the path.
  pars.DataDirectory = "/run7/";
  pars.Channel = ".IP2";
  pars.FirstScan = 1;
  pars.LastScan = 2;
  pars.ScanInterval = 1;
  EXPECT_EQ(BatchScanPaths(pars), (std::vector<std::string>{"/run7/00001.IP2", "/run7/00002.IP2"}));
  // The range 1 to 2 is still valid here; a count of individually named files alone empties the
  // numbered list.
  pars.nIndividualScanFilePaths = 1;
  EXPECT_TRUE(BatchScanPaths(pars).empty());
}

TEST_F(BatchRunTest, FlotationSettingsAreCheckedInOrder) {
  pars.Model = "flotationcofs";
  // Zero means that a deconvolution value is not given. Each refused row breaks one rule and meets
  // the others, so its message can only come from that rule. The accepted row must stay last,
  // since the checks after the loop read the records it leaves.
  struct Case {
    float r, d, minS, maxS;
    const char* error;  // nullptr: accepted
  } cases[] = {{0, 0, -10, -1, "needs either FlotationDeconvolutionR or FlotationDeconvolutionD"},
               {2, 3, -10, -1, "cannot use both"},
               {2, 0, -1, -10, "needs FlotationMinS < FlotationMaxS < 0"},
               {2, 0, -10, 1, "needs FlotationMinS < FlotationMaxS < 0"},
               {2, 0, -10, -1, nullptr}};
  for (const auto& c : cases) {
    // Without this, messages of earlier rows would count towards the single line expected below.
    backend().ClearLog();
    pars.FlotationDeconvolutionR = c.r;
    pars.FlotationDeconvolutionD = c.d;
    pars.FlotationMinS = c.minS;
    pars.FlotationMaxS = c.maxS;
    EXPECT_EQ(ApplyBatchParameters(pars, window), c.error == nullptr);
    if (c.error) {
      EXPECT_EQ(LogLinesWith(c.error).size(), 1u) << c.error;
    }
  }
  // The given R of 2 is stored as 2e-9, a factor of 1e-9, and the same number reaches the
  // parameter vector. In the settings record FlotationDeconvolutionR is only a switch; the value
  // is in FlotationDeconvolutionSize.
  const auto& fl = DistributionSettings.FlotationSettings;
  EXPECT_TRUE(fl.FlotationDeconvolutionR);
  EXPECT_FLOAT_EQ(fl.FlotationDeconvolutionSize, 2e-9f);
  EXPECT_FLOAT_EQ(ParameterVector[10], 2e-9f);
}

TEST_F(BatchRunTest, ThreadCountsAlgorithmAndRegularization) {
  // Counts below 1 become 1. A count of 1 leaves the multithreading switch as it was, which the -3
  // row shows by starting with it on; 4 turns it on.
  struct Case {
    int threads;
    bool multithreadingBefore;
    int expectedCount;
    bool expectedMultithreading;
  } cases[] = {
      {1, false, 1, false}, {0, false, 1, false}, {-3, true, 1, true}, {4, false, 4, true}};
  for (const auto& c : cases) {
    DistributionSettings.MultithreadingOn = c.multithreadingBefore;
    pars.NumberComputationThreads = c.threads;
    ASSERT_TRUE(ApplyBatchParameters(pars, window));
    EXPECT_EQ(DistributionSettings.ThreadCount, c.expectedCount);
    EXPECT_EQ(LammThreadCount.load(), c.expectedCount);
    EXPECT_EQ(DistributionSettings.MultithreadingOn, c.expectedMultithreading);
  }
  // The SimulatedAnnealing row expects Simplex and follows a Levenberg-Marquardt row, so the call
  // itself must have changed the choice.
  for (const auto& [name, kind] : std::vector<std::pair<std::string, OptimizerChoice>>{
           {"Levenberg-Marquardt", OptimizerChoice::LevenbergMarquardt},
           {"SimulatedAnnealing", OptimizerChoice::Simplex},
           {"Simplex", OptimizerChoice::Simplex}}) {
    pars.FittingAlgorithm = name;
    ASSERT_TRUE(ApplyBatchParameters(pars, window));
    EXPECT_EQ(FitDriverSettings.OptimizerKind, kind) << name;
  }
  pars.RegularizationType = "TP3";
  ASSERT_TRUE(ApplyBatchParameters(pars, window));
  EXPECT_TRUE(DistributionSettings.RegularizationType.TP3Regularization);
  EXPECT_FALSE(DistributionSettings.RegularizationType.MaxEntRegularizationOn);
  // An unknown name selects maximum entropy. TP3 has just switched that off, so the check cannot
  // pass on a leftover value.
  pars.RegularizationType = "something else";
  ASSERT_TRUE(ApplyBatchParameters(pars, window));
  EXPECT_TRUE(DistributionSettings.RegularizationType.MaxEntRegularizationOn);
}

TEST_F(BatchRunTest, AnAutoExitRunEndsEvenWhenNothingCanBeLoaded) {
  // The two rows fail at different stages: 1 to 1 gives an empty list, while 1 to 3 gives paths
  // whose first file cannot be loaded. Standard error is captured across both, so each message is
  // looked for once after the loop.
  struct Case {
    std::string directory;
    int first, last;
  } cases[] = {{"/nonexistent/run", 1, 1}, {"/nonexistent/run", 1, 3}};
  testing::internal::CaptureStderr();
  for (const auto& c : cases) {
    // The first row leaves this true, which would hide a second run that never ended.
    BatchDone = false;
    IniCustomPars = std::make_unique<CIniCustomPars>();
    IniCustomPars->DataDirectory = c.directory;
    IniCustomPars->Channel = "RA1";
    IniCustomPars->FirstScan = c.first;
    IniCustomPars->LastScan = c.last;
    IniCustomPars->AutoExit = true;
    IniCustomPars->AutoRun = true;
    RunBatch(window);
    EXPECT_TRUE(BatchDone) << c.last;
    EXPECT_EQ(ScanDataSet.NFILES, 0);
  }
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_NE(errors.find("taluvo batch: the parameter file names no valid list of scans"),
            std::string::npos);
  EXPECT_NE(
      errors.find("taluvo batch: the scan file /nonexistent/run/00001.RA1 could not be loaded"),
      std::string::npos);
}

// A run asked for but giving no model (here: no Run command in the table, as
// when an engine refuses the settings) is a failed analysis, not a success.
TEST_F(BatchRunTest, ARunWithoutAResultFailsTheBatch) {
  // The scans are copied: a run may leave files beside its data.
  const ScratchFolder data;
  // Numbers 11, 12 and 14 have no common interval, so the scans are named one by one below instead
  // of as a range.
  for (const char* name : {"00011.RA1", "00012.RA1", "00014.RA1"})
    std::filesystem::copy_file(TestDataFolder() / "runs" / "velocity3" / name, data.path() / name);
  const std::string folder = data.path().string() + "/";
  IniCustomPars = std::make_unique<CIniCustomPars>();
  // Refers to the object IniCustomPars owns, so it holds only until that pointer is reset or given
  // a new object. Both runs below share it.
  CIniCustomPars& p = *IniCustomPars;
  p.nIndividualScanFilePaths = 3;
  p.ScanFilePaths.Resize(1, 3);
  p.ScanFilePaths[1] = folder + "00011.RA1";
  p.ScanFilePaths[2] = folder + "00012.RA1";
  p.ScanFilePaths[3] = folder + "00014.RA1";
  p.AutoExit = true;
  testing::internal::CaptureStderr();
  EXPECT_TRUE(RunBatch(window));
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_EQ(ScanDataSet.NFILES, 3);
  // Loading the scans with no run asked for counts as success. This is the baseline: the second
  // run differs only in AutoRun and the model.
  EXPECT_FALSE(BatchStatus.Failed()) << BatchStatus.Reason;

  // A model this version cannot compute.
  p.AutoRun = true;
  ModelSelection.Kind = ModelKind::ElectrophoresisCV;
  testing::internal::CaptureStderr();
  // RunBatch returns true here although the analysis fails; the failure is told by BatchStatus
  // alone. The captured text is dropped, since the reason is checked there.
  EXPECT_TRUE(RunBatch(window));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(BatchStatus.Code, BatchExitCode::AnalysisFailed);
  // The reason is the message the computation stopped at.
  EXPECT_EQ(BatchStatus.Reason,
            "the analysis computed no model: the computation stopped at the message \"the "
            "kernel of the c(v) model (a moving boundary of constant D in the linear "
            "electrophoresis geometry) is not available in this version\"");
  EXPECT_TRUE(BatchDone);
  // TearDown does not reset the selected model, so the test puts it back itself.
  ModelSelection = ModelSelectionRecord{};
}
