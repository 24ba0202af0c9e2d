#pragma once
// The load commands of a main window wired as the program start wires it:
// the records a load touches at their defaults before and after each test,
// the last data folder remembered in a scratch folder of the test's own, and
// the runs, repaints and plots a load sets off counted, not done.

#include <gtest/gtest.h>

#include "app/ProgramStartLinks.h"
#include "app/loading/LoadCommands.h"
#include "app/support/ViewLinks.h"
#include "app/window/MainWindow.h"
#include "data/LoadTestSupport.h"
#include "state/PaintState.h"
#include "state/ProgramPaths.h"

class WindowLoadTest : public LoadTest {
 protected:
  void SetUp() override {
    LoadTest::SetUp();
    savedPaths_ = ProgramPaths;
    ProgramPaths.LastDataFolderFile = install.File("taluvo.ini");
    ResetViewLinks();
    LoadingState = LoadingStateRecord{};
    // A result pending or shown is the test's own doing, not an earlier one's.
    PaintState = PaintStateRecord{};
    WireAsTheProgramStartDoes(window);
    // The runs, repaints and plots a load sets off are counted, not done.
    InstallCountingHooks(calls);
  }
  void TearDown() override {
    ProgramPaths = savedPaths_;
    ResetViewLinks();
    LoadingState = LoadingStateRecord{};
    PaintState = PaintStateRecord{};
    LoadTest::TearDown();
  }

  ScratchFolder install;
  MainWindow window{"Sedimentation Analysis"};

 private:
  ProgramPathsRecord savedPaths_;
};
