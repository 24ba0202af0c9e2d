/*
 * Wraps the parameter dialogs and the parameter report as window commands and gives the model code
 * a way back to them. The dialogs know only a platform handle, so InstallParameterDialogHooks
 * stores lambdas that hold the window itself by reference; the window must outlive these hooks.
 * RegisterParameterCommands also enters the contour and prior commands, and the hook installer
 * likewise passes on to the prior hooks.
 */
#include "app/params/ParameterCommands.h"

#include "app/support/CommandTable.h"
#include "app/commands/CtotCommands.h"
#include "app/params/ContourCommands.h"
#include "app/params/PriorKnowledgeCommands.h"
#include "app/models/ModelCommandSupport.h"
#include "state/LoadOptions.h"
#include "app/support/WindowHelpers.h"
#include "app/support/TXLAWindow.h"
#include "state/DisplayState.h"
#include "distributions/PriorDialog.h"
#include "models/LammNumericsDialog.h"
#include "models/MeniscusBottomLimits.h"
#include "models/ParameterReport.h"
#include "models/ParametersCommand.h"
#include "models/SimulationErrors.h"
#include "state/FitControl.h"
#include "state/ModelParameters.h"

void CmParametersCommand(TXLAWindow& window) {
  DialogBusyScope busy(window);
  const bool confirmed = CmParameters(window.Handle());
  // A cancelled dialog leaves the buttons alone; after a confirmed one, either kind of fitted
  // noise is enough to show them.
  if (confirmed) {
    // The on-screen buttons of the noise that is fitted now.
    if (FitControl.TINoiseFitted || ModelParameters.RINoiseFitted)
      ShowNoiseButtons(0);
    else
      HideNoiseButtons(0);
  }
  // Stands outside the test, so a cancelled dialog is followed by a repaint too.
  InvalidateMainWindow(window);
}

void CmSetFitLimitsMeniscusBottom(TXLAWindow& window) {
  DialogBusyScope busy(window);
  EditMeniscusBottomLimits(window.Handle(), true);
}

void CmLammEquationParametersCommand(TXLAWindow& window) {
  DialogBusyScope busy(window);
  CmLammEquationParameters(window.Handle());
}

void CmCopyFitParameters(TXLAWindow& window) {
  if (!CopyParametersText(window.Handle()))
    platform::Current().ShowMessageBox({window.Handle(), "could not open the clipboard", "ERROR",
                                        platform::BoxIcon::Warning, platform::BoxButtons::Ok});
}

void RegisterParameterCommands(CommandTable& table) {
  table.Add(204, &CmCopyFitParameters, true, "CmCopyFitParameters");
  table.Add(212, &CmParametersCommand, true, "CmParameters");
  table.Add(240, &CmSetFitLimitsMeniscusBottom, true, "CmSetFitLimitsMeniscusBottom");
  table.Add(611, &CmLammEquationParametersCommand, false, "CmLammEquationParameters");
  RegisterContourCommands(table);
  RegisterPriorKnowledgeCommands(table);
}

void InstallParameterDialogHooks(TXLAWindow& window) {
  InstallPriorKnowledgeHooks(window);
  // The caller's handle is ignored: the command takes the handle from the captured window.
  OpenLammNumericsDialog = [&window](platform::WindowHandle) {
    CmLammEquationParametersCommand(window);
  };
  ParametersCommandLinks.EditMeniscusBottomLimits = [](platform::WindowHandle w, bool force) {
    EditMeniscusBottomLimits(w, force);
  };
  ParametersCommandLinks.EqTestActive = [] { return LoadOptions.EqTestMode; };
  // ModelCommandLinks is read when the hook is called, so its entry may be filled in after this
  // function has run.
  ParametersCommandLinks.CalibrateCMPowerLaw = [&window](platform::WindowHandle) {
    return ModelCommandLinks.CalibrateCMPowerLaw(window);
  };
  ParametersCommandLinks.ResetEqTest = [&window] {
    // The linked reset runs while EqTestMode still has its old value; the repaint is asked for
    // last, once both are done.
    ModelCommandLinks.ResetEqTest(window);
    LoadOptions.EqTestMode = false;
    InvalidateMainWindow(window);
  };
  ParametersCommandLinks.LoadCtotDataFiles = [&window](platform::WindowHandle) {
    LoadCtotDataFiles(window);
  };
}
