#include "app/start/ProgramStart.h"

#include <utility>

#include "state/LoadOptions.h"
#include "state/ModelSelection.h"
#include "state/ProgramFlags.h"
#include "state/ProgramPaths.h"
#include "app/batch/BatchParameters.h"
#include "app/batch/BatchResults.h"
#include "app/batch/BatchStatus.h"
#include "app/loading/LoadCommands.h"
#include "app/start/ExitProgram.h"
#include "app/support/MainWindowLinks.h"
#include "app/support/ShellServices.h"
#include "app/support/TXLAWindow.h"
#include "app/wiring/AnalysisHooks.h"
#include "models/ParameterPacking.h"
#include "platform/Platform.h"
#include "resources/AppStrings.h"

// The data folder relative to the executable's folder in an installed tree;
// the build sets it from its install layout.
#ifndef TALUVO_RELATIVE_DATA_FOLDER
#define TALUVO_RELATIVE_DATA_FOLDER "../share/taluvo"
#endif

CommandLineArgsRecord CommandLineArgs;
std::vector<std::string> FilesToOpenAtStart;

void DropLogLinesBeforeTheWindow() {
  DebugLog = [](platform::WindowHandle, const std::string&) {};
}

TXLAApp::TXLAApp() : name_(ApplicationName) {}

TXLAApp::~TXLAApp() = default;

void TXLAApp::CreateMainWindow() {
  // The engines, kernels and solvent models the simulations call.
  InstallAnalysisHooks();
  // A window starts a fresh analysis: the initial species of the parameter
  // vector belong to the initial model. With the model of an earlier window
  // still selected they would be read as its settings (a c(s) grid of
  // resolution 0.5 from the first species' concentration).
  StartModelSelection();
  AllocParameterVector();
  InitInstallPaths();
  // The window layer lies above the start: it puts its maker in place before
  // the program starts (InstallMainWindowLinks). Without it there is no
  // window to start, and the link has already said so.
  window_ = MainWindowLinks.MakeMainWindow(MainWindowTitle);
  if (!window_) return;
  MainWindowLinks.StartMainWindow(*window_);
  ShellServices.ClearDisplayRangeStack();
  WizardFootnote = WizardFootnoteText;
}

int TXLAApp::Run() {
  CreateMainWindow();
  if (!window_) return 1;
  // A refused disclaimer has already posted the quit message: the window is
  // never shown.
  if (!ProgramEndRequested) {
    MainWindowLinks.ShowMainWindow(*window_);
    if (!FilesToOpenAtStart.empty())
      OpenScanFilesAtStart(*window_, std::exchange(FilesToOpenAtStart, {}));
  }
  return platform::Current().RunMessageLoop();
}

int ProgramMain(int argc, const char* const* argv) {
  SetInstallationFolder(InstallationFolderOf(argc > 0 ? argv[0] : ""));
  // An installed program keeps what ships with it in PREFIX/share/taluvo/,
  // a build tree beside the executable.
  UseDataFolder(DataFolderOf(ProgramPaths.InstallationFolder, TALUVO_RELATIVE_DATA_FOLDER));
  if (WrittenFilesInUserFolders) MoveWrittenFilesToUserFolders();
  CommandLineArgs.Arguments.assign(argv + (argc > 0 ? 1 : 0), argv + argc);
  ProgramEndRequested = false;
  TXLAApp app;
  const int code = app.Run();
  // Exit code 0 tells a batch run's caller that its results were written.
  // A run that ended without them (the window closed before Exit, or a
  // program whose start never installed the batch's steps, which ran
  // nothing) says that it failed, in its report and flag file as far as it
  // can, instead of ending with 0 and nothing written.
  if (code == 0 && BatchMode && IniCustomPars && !BatchStatus.ResultsWritten) {
    NoteBatchFailure(BatchExitCode::ResultsNotWritten,
                     "the batch run ended without writing its results");
    WriteBatchFailureReport(*IniCustomPars);
    return BatchExitCodeValue();
  }
  return code;
}

std::string BatchReferencePath(const std::string& programPath) {
  return DataFolderOf(InstallationFolderOf(programPath), TALUVO_RELATIVE_DATA_FOLDER) +
         "help/docs/batch-reference.md";
}
