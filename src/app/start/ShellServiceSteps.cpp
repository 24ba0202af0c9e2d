/*
 * Fills the ShellServices record with lambdas that forward to the batch, preference, plotting and
 * model-state code, so that callers such as ExitProgram reach it through the record alone. The
 * record has to be filled before TXLAApp::CreateMainWindow runs, since that already calls one of
 * the steps.
 */
#include "app/start/ShellServiceSteps.h"

#include "app/support/ShellServices.h"

#include "app/batch/BatchResults.h"
#include "app/batch/BatchRun.h"
#include "app/eqplanning/TimeToEqDialog.h"
#include "app/external/ExternalPrograms.h"
#include "app/options/PreferenceFile.h"
#include "state/ModelSelection.h"
#include "app/viewcmds/ViewCommands.h"
#include "display/MainPlots.h"

void InstallShellServices() {
  ShellServicesRecord& steps = ShellServices;
  steps.ReadPreferences = [](TXLAWindow& window) { return ReadPreferences(window); };
  steps.WritePreferences = [](TXLAWindow& window) { return WritePreferences(window); };
  steps.RunBatch = [](TXLAWindow& window) { RunBatch(window); };
  steps.WriteBatchResultsAndExit = [](TXLAWindow& window) { WriteBatchResultsAndExit(window); };
  steps.FindPlotPrograms = [](TXLAWindow& window) { FindPlotPrograms(window); };
  steps.LayoutAndRenderMainPlots = [](TXLAWindow&) { display::LayoutAndRenderMainPlots(); };
  steps.InitTimeToEquilibrium = [] { InitTimeToEquilibrium(); };
  steps.AllowModelNotes = [] { ModelSwitchState.SuppressModelNotes = false; };
  // Assigning a fresh record resets the whole stack to its initial state.
  steps.ClearDisplayRangeStack = [] { DisplayRangeStack = DisplayRangeStackRecord{}; };
}
