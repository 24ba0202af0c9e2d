#pragma once
// Batch runs inside the test's process, each started as a fresh program
// start would be: a parameter file written into a scratch folder, the
// program's main called on it with the handshake "handshake", and its exit
// code and standard error kept for the test.

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/batch/BatchParameters.h"
#include "app/start/ProgramStart.h"
#include "app/start/ShellServiceSteps.h"
#include "app/wiring/AnalysisHooks.h"
#include "app/window/MainWindow.h"
#include "batch/BatchReportXml.h"
#include "batch/ThreeScanProgramRun.h"
#include "data/ScanDataSet.h"
#include "display/MainPlots.h"
#include "platform/HeadlessBackend.h"
#include "platform/qt/RasterWindows.h"
#include "state/ProgramFlags.h"
#include "support/TestSupport.h"

class InProcessBatchRun : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    platform::qt::UseRasterWindows(backend());
    data = work.path() / "data";
    results = work.path() / "results";
  }

  // The required keys, the flag file in the results folder and nothing
  // passed through, and an explicit list of scan files; a test adds the
  // rest.
  std::string ScanListTags(const std::vector<std::string>& paths) const {
    std::string list = Tag("AllDoneFlagFile", (results / "alldone.txt").string()) +
                       Tag("OutputResultsDirectory", results.string()) +
                       Tag("DataDirectory", data.string()) + Tag("PassThrough", "") +
                       Tag("nIndividualScanFilePaths", std::to_string(paths.size()));
    for (std::size_t k = 0; k < paths.size(); ++k)
      list += Tag("ScanFilePath" + std::to_string(k + 1), paths[k]);
    return list;
  }

  // Writes the parameters as batch.txt and runs the program on them; its
  // exit code, with its standard error in errors.
  int Run(const std::string& parameters) {
    const std::string file = work.Write("batch.txt", parameters);
    const std::string program = (install.path() / "taluvo").string();
    const char* argv[] = {program.c_str(), "handshake", file.c_str()};
    // Each run starts as a fresh program would, also after another suite's
    // runs in this process (an ls-g*(s) run leaves the speed ramp off).
    BatchMode = BatchDone = ExitRequested = false;
    IniCustomPars.reset();
    // The links first, as the program's main does: releasing the data set
    // goes through them, also when this is the process's first run.
    InstallMainWindowLinks();
    InstallShellServices();
    InstallAnalysisHooks();
    display::InstallMainPlotHooks();
    FreeDataSet();
    ScanDataSet = ScanDataSetRecord{};
    // A fresh platform too: a finished message loop keeps its quit code.
    // Its window records what it draws instead of drawing pixels: these
    // runs are tested for what they make of their files, and the pixels of
    // a window and its 2 MB screenshot took half the processor time of a
    // run that loads its scans and ends. The runs of the program itself
    // draw and write the screenshot as a caller sees them.
    auto fresh = std::make_unique<platform::HeadlessBackend>();
    auto previous = platform::Install(std::move(fresh));
    testing::internal::CaptureStderr();
    const int code = ProgramMain(3, argv);
    errors = testing::internal::GetCapturedStderr();
    platform::Install(std::move(previous));
    return code;
  }

  ScratchFolder install;  // the installation folder: the program file's folder
  ScratchFolder work;
  std::filesystem::path data, results;
  std::string errors;
};

// The three fixture scans (scans 11, 12 and 14 of a velocity run, 5.95 to
// 7.12 cm) in data and the keys the program's runs of them take
// (ThreeScanProgramRun), for tests of what a run makes of its files rather
// than of the process it runs in: a start of the sanitized program costs
// half a second of processor time, more than a run that loads the scans.
// Each run starts from the program-wide records as the test found them, as
// a fresh process would, not from what an earlier run of the test left.
class ThreeScanInProcessRun : public InProcessBatchRun {
 protected:
  void SetUp() override {
    InProcessBatchRun::SetUp();
    CopyThreeFixtureScans(data);
    atStart_.emplace();
  }
  int Run(const std::string& parameters) {
    atStart_->PutBack();
    return InProcessBatchRun::Run(parameters);
  }

  // The three fixture scans into results; the model and what runs come
  // from extra.
  std::string Parameters(const std::string& extra) const {
    return ThreeScanParameters(data, results, extra);
  }
  std::string Report() const { return ReadWholeFile((results / "ResultParameters.xml").string()); }

 private:
  std::optional<testsupport::RecordSnapshot> atStart_;
};
