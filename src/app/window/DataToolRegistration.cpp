/*
 * Registers the data and tool command groups by passing one table to nine group functions in turn;
 * RegisterAllCommands reaches them all through this single call.
 */
#include "app/window/DataToolRegistration.h"

#include "app/datacmds/CopyCommands.h"
#include "app/datacmds/DisplayCommands.h"
#include "app/datacmds/SaveCommands.h"
#include "app/generate/GenerateCommands.h"
#include "app/options/FittingOptionCommands.h"
#include "app/options/LoadingToolCommands.h"
#include "app/serial/MonitorSerialFit.h"
#include "app/serial/SerialFitCommands.h"
#include "app/statistics/ErrorEstimateCommands.h"

// The table is borrowed by reference, and a new group needs both its header and its call here.
void RegisterDataAndToolCommands(CommandTable& table) {
  RegisterSaveCommands(table);
  RegisterCopyCommands(table);
  RegisterDisplayCommands(table);
  RegisterLoadingToolCommands(table);
  RegisterFittingOptionCommands(table);
  RegisterGenerateCommands(table);
  RegisterErrorEstimateCommands(table);
  RegisterSerialFitCommands(table);
  RegisterMonitorSerialFitCommands(table);
}
