/*
 * Fills the table that ties command ids to handlers: two commands are added directly, the others
 * by the Register function of their group. The table arrives through the FillCommandTable link set
 * in InstallMainWindowLinks, so a new group needs its call in this list.
 */
#include "app/calculators/CalculatorCommands.h"
#include "app/support/CommandTable.h"
#include "app/commands/CtotCommands.h"
#include "app/commands/NoiseCommands.h"
#include "app/commands/RegularizationCommands.h"
#include "app/run/RunFitCommands.h"
#include "app/eqplanning/EqPlanningCommands.h"
#include "app/eqtest/EqTestCommands.h"
#include "app/equilibrium/MwScreenInput.h"
#include "app/window/DataToolRegistration.h"
#include "app/external/ExternalPrograms.h"
#include "app/commands/SolventCommands.h"
#include "app/help/OnlineHelp.h"
#include "app/interaction/InteractionHooks.h"
#include "app/loading/LoadCommands.h"
#include "app/models/ContinuousModelCommands.h"
#include "app/models/ModelCommands.h"
#include "app/options/OptionCommands.h"
#include "app/params/ParameterCommands.h"
#include "app/scantools/ScanToolCommands.h"
#include "app/start/ExitProgram.h"
#include "app/viewcmds/ViewCommands.h"
#include "app/window/DiagnosticsLog.h"
#include "app/window/MainWindow.h"

void RegisterAllCommands(CommandTable& table) {
  table.Add(230, &ExitProgram, true, "ExitProgram");
  // The id must equal kDiagnosticsItem in DiagnosticsLog.cpp: the handler puts its check mark on
  // that item, so changing only one of the numbers would mark a different item from the one
  // chosen.
  table.Add(867, &CmDiagnosticsOutputToFiles, false, "CmDiagnosticsOutputToFiles");
  RegisterHelpCommands(table);
  RegisterLoadingCommands(table);
  RegisterViewCommands(table);
  RegisterOptionCommands(table);
  RegisterRegularizationCommands(table);
  RegisterModelCommands(table);
  RegisterContinuousModelCommands(table);
  RegisterRunFitCommands(table);
  RegisterNoiseCommands(table);
  RegisterInteractionCommands(table);
  RegisterParameterCommands(table);
  RegisterEqPlanningCommands(table);
  RegisterEqTestCommands(table);
  RegisterEquilibriumScreenCommands(table);
  // Hands the table on to nine further groups, from saving to serial fits.
  RegisterDataAndToolCommands(table);
  RegisterCtotCommands(table);
  RegisterScanToolCommands(table);
  RegisterCalculatorCommands(table);
  RegisterExternalProgramCommands(table);
  RegisterDlsImportCommands(table);
  RegisterSolventCommands(table);
}
