// The program-wide records of src/app, for the record watch of every
// test executable that links its library (support/RecordWatch.h).

#include "app/batch/BatchParameters.h"
#include "app/batch/BatchRun.h"
#include "app/batch/BatchStatus.h"
#include "app/commands/DistributionCommands.h"
#include "app/commands/DistributionTools.h"
#include "app/datacmds/DisplayCommands.h"
#include "app/eqplanning/EqPlanningCommands.h"
#include "app/eqplanning/TimeToEqDialog.h"
#include "app/equilibrium/MwScreen.h"
#include "app/interaction/ScanPicking.h"
#include "app/loading/LoadCommands.h"
#include "app/models/ModelCommandSupport.h"
#include "app/run/HelpWizard.h"
#include "app/run/RunFitCommands.h"
#include "app/scantools/FringeJumpActions.h"
#include "app/scantools/ScratchTracking.h"
#include "app/serial/MonitorSerialFit.h"
#include "app/serial/SerialFitStep.h"
#include "app/start/ExitProgram.h"
#include "app/start/ProgramStart.h"
#include "app/support/InteractionState.h"
#include "app/support/MainWindowLinks.h"
#include "app/support/ProgramOptions.h"
#include "app/support/RealtimeState.h"
#include "app/support/ScreenButtons.h"
#include "app/support/ShellServices.h"
#include "app/support/ToolPlots.h"
#include "app/support/ViewLinks.h"
#include "app/support/WindowHelpers.h"
#include "app/viewcmds/ViewCommands.h"
#include "app/window/DiagnosticsLog.h"
#include "support/RecordWatchKinds.h"

namespace testsupport {
namespace watch {

// Adds the program-wide records of src/app to the record watch, so that a snapshot can compare
// them and put them back around a test. A static initialiser hands over the address of the list
// function as the program starts; the first call of WatchedLayers() runs it and keeps the list for
// the rest of the run. The array correction for ModelPresetsRecord must stand before the list,
// because Watch instantiates its templates there and a specialisation has to be declared before
// its first use.
template <>
struct CArrayOvercount<ModelPresetsRecord> {
  // An array of N elements is one field in the header's declaration, so each array adds N - 1
  // here: an extent of 4 would add 3. All three members must stay built-in arrays, since
  // std::extent_v gives 0 for any other type and the unsigned subtraction would wrap round.
  static constexpr std::size_t value =
      std::extent_v<decltype(ModelPresetsRecord::OligomerSlot)> - 1 +
      std::extent_v<decltype(ModelPresetsRecord::OligomerSlotFitted)> - 1 +
      std::extent_v<decltype(ModelPresetsRecord::DiscreteSpeciesSlot)> - 1;
};

}  // namespace watch

namespace {

// The quoted name must match the variable exactly: the test compares it with the extern
// declarations in the headers, in both directions, and fails on a name listed twice. Constants and
// std::function hooks are passed over there, so listing one would fail as undeclared.
LayerRecords AppRecords() {
  // The folder name also picks the headers to check, and "app" alone takes in its subfolders. It
  // ranks 15, the last of the named folders, so these records are reported after theirs.
  return {"app",
          {Watch("IniCustomPars", IniCustomPars),
           Watch("BatchRandomSeed", BatchRandomSeed),
           Watch("BatchStepsRun", BatchStepsRun),
           Watch("BatchStatus", BatchStatus),
           Watch("DistributionCommandLinks", DistributionCommandLinks),
           Watch("TimeDependentScansPerSet", TimeDependentScansPerSet),
           Watch("IntegrationRanges", IntegrationRanges),
           Watch("DataLinesMode", DataLinesMode),
           Watch("SpeedProfileToolFlags", SpeedProfileToolFlags),
           Watch("TimeToEqTransfer", TimeToEqTransfer),
           Watch("MStarScreen", MStarScreen),
           Watch("ScanEditState", ScanEditState),
           Watch("LoadingState", LoadingState),
           Watch("ModelCommandLinks", ModelCommandLinks),
           Watch("ModelPresets", ModelPresets),
           Watch("ModelCommandState", ModelCommandState),
           Watch("WizardFootnote", WizardFootnote),
           Watch("RunFitState", RunFitState),
           Watch("FringeJumpWindowPoints", FringeJumpWindowPoints),
           Watch("ScratchJumpDistance", ScratchJumpDistance),
           Watch("ScratchWindowWidth", ScratchWindowWidth),
           Watch("ScratchShiftRandomization", ScratchShiftRandomization),
           Watch("ScratchRmsdPrecision", ScratchRmsdPrecision),
           Watch("SerialFitSets", SerialFitSets),
           Watch("MonitorTool", MonitorTool),
           Watch("SerialFitSeries", SerialFitSeries),
           Watch("ProgramEndRequested", ProgramEndRequested),
           Watch("CommandLineArgs", CommandLineArgs),
           Watch("FilesToOpenAtStart", FilesToOpenAtStart),
           Watch("WrittenFilesInUserFolders", WrittenFilesInUserFolders),
           Watch("LineMoveState", LineMoveState),
           Watch("RubberBand", RubberBand),
           Watch("RangeSelection", RangeSelection),
           Watch("HoverState", HoverState),
           Watch("MouseSliding", MouseSliding),
           Watch("KeyInterruptFlag", KeyInterruptFlag),
           Watch("MainWindowLinks", MainWindowLinks),
           Watch("ProgramOptions", ProgramOptions),
           Watch("PreferenceLinks", PreferenceLinks),
           Watch("RealtimeState", RealtimeState),
           Watch("ScreenButtons", ScreenButtons),
           Watch("ShellServices", ShellServices),
           Watch("ToolPlotData", ToolPlotData),
           Watch("AdHocToolPlots", AdHocToolPlots),
           Watch("ViewLinks", ViewLinks),
           Watch("RuntimeMenuState", RuntimeMenuState),
           Watch("DisplayRangeStack", DisplayRangeStack),
           Watch("DiagnosticsOn", DiagnosticsOn)},
          {}};
}

// The value itself is not read; initialising it makes the call. Only the pointer is stored, so no
// record is touched before its own initialiser has run.
const bool appRegistered = RegisterLayerRecords(&AppRecords);

}  // namespace
}  // namespace testsupport
