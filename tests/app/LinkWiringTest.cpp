// Every link the lower layers call upward through is installed once the
// program has started: the check starts the main window as the program does,
// in a fresh process, and lists each link still empty, still at the loud
// "not wired" default or still at its record's default. Each record's member
// list is checked against the record's size, and the list against the hooks
// a scan of the source tree finds, so a link added without being listed
// here fails too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "app/ShellFixture.h"
#include "app/commands/DistributionCommands.h"
#include "app/models/ModelCommandSupport.h"
#include "app/calculators/TimeDependentFit.h"
#include "app/support/ProgramOptions.h"
#include "app/params/PriorKnowledgeCommands.h"
#include "app/support/ShellServices.h"
#include "app/support/ViewLinks.h"
#include "app/support/MainWindowLinks.h"
#include "app/window/MainWindow.h"
#include "app/support/TXLAWindow.h"
#include "data/DataSetLinks.h"
#include "data/DataSetServices.h"
#include "data/InitialDistribution.h"
#include "data/ResidualBitmap.h"
#include "data/ShowTextFile.h"
#include "data/SpeedSeries.h"
#include "models/ErrorProjections.h"
#include "models/MeniscusBottomLimits.h"
#include "models/FitResultDisplay.h"
#include "models/SimulationErrors.h"
#include "models/SimulationRoads.h"
#include "platform/RecordingCanvas.h"
#include "data/DataOperationLinks.h"
#include "display/DisplayLinks.h"
#include "display/DistributionPlot.h"
#include "distributions/ContiGrid.h"
#include "distributions/CtotMovie.h"
#include "distributions/DistributionTimeCourse.h"
#include "distributions/MonteCarlo.h"
#include "distributions/PriorDialog.h"
#include "distributions/RunContiSed.h"
#include "distributions/StoredDistribution.h"
#include "equilibrium/SpeedCourseOptimizer.h"
#include "lamm/LammDisplayLinks.h"
#include "models/FitDriver.h"
#include "models/ParametersCommand.h"
#include "models/TempParameterFile.h"
#include "state/ContiNonidSimLink.h"
#include "state/DisplayState.h"
#include "state/DistributionPlotFlags.h"
#include "state/Links.h"
#include "support/TestSupport.h"
#include "state/LoadOptions.h"
#include "state/MonteCarloLinks.h"
#include "state/RestorePreviousAnalysis.h"
#include "state/TimeStampCheck.h"
#include "tools/BoundaryAnalysis.h"
#include "ui/WidgetLinks.h"

namespace {

// What the check found: the listed links not installed, records whose size
// disagrees with their list, and every hook the check names.
struct LinkAudit {
  std::vector<std::string> unwired;
  std::vector<std::string> problems;
  std::set<std::string> listed;
};

// The same callable: one lambda type (a default and its copy), or one
// function.
template <class R, class... A>
bool SameTarget(const std::function<R(A...)>& a, const std::function<R(A...)>& b) {
  if (static_cast<bool>(a) != static_cast<bool>(b)) return false;
  if (!a) return true;
  if (a.target_type() != b.target_type()) return false;
  using Pointer = R (*)(A...);
  if (const Pointer* p = a.template target<Pointer>()) return *p == *b.template target<Pointer>();
  return true;
}

// Walks the links of one record. A link counts as installed when it is
// callable, is not the unwired default, and differs from the record's own
// default (when the record has one). Members of another kind (a flag, or the
// plain function pointers of a table) are counted by their size.
template <class Record>
class RecordAudit {
 public:
  RecordAudit(std::string name, const Record& installed, const Record* defaults, LinkAudit& audit)
      : name_(std::move(name)), installed_(installed), defaults_(defaults), audit_(audit) {}

  ~RecordAudit() {
    const std::size_t listed = bytes_;
    const std::size_t rounded = (listed + alignof(Record) - 1) / alignof(Record) * alignof(Record);
    if (rounded != sizeof(Record))
      audit_.problems.push_back(name_ + ": a member of the record is not listed here");
  }

  template <class Signature>
  RecordAudit& Link(const char* member, std::function<Signature> Record::*link) {
    Count(member, sizeof(std::function<Signature>));
    const std::function<Signature>& now = installed_.*link;
    const bool atDefault = defaults_ && SameTarget(now, (*defaults_).*link);
    if (!links::IsInstalled(now) || atDefault) audit_.unwired.push_back(name_ + "." + member);
    return *this;
  }

  // An entry of a table of plain functions: empty means not installed.
  template <class Pointer>
  RecordAudit& Entry(const char* member, Pointer Record::*entry) {
    static_assert(std::is_pointer_v<Pointer>);
    Count(member, sizeof(Pointer));
    if (installed_.*entry == nullptr) audit_.unwired.push_back(name_ + "." + member);
    return *this;
  }

  RecordAudit& Other(std::size_t bytes) {
    bytes_ += bytes;
    return *this;
  }

 private:
  void Count(const char* member, std::size_t bytes) {
    bytes_ += bytes;
    audit_.listed.insert(name_ + "." + member);
  }

  std::string name_;
  const Record& installed_;
  const Record* defaults_;
  LinkAudit& audit_;
  std::size_t bytes_ = 0;
};

// The record's defaults as its reset function makes them; the installed
// links are put back.
template <class Record>
Record DefaultsOf(Record& global, void (*reset)()) {
  const Record installed = global;
  reset();
  Record defaults = global;
  global = installed;
  return defaults;
}

template <class Signature>
void Global(const char* name, const std::function<Signature>& link, LinkAudit& audit) {
  audit.listed.insert(name);
  if (!links::IsInstalled(link)) audit.unwired.push_back(name);
}

// A hook variable whose initial value is the program's own behaviour, which
// nothing at the start replaces: tests put stand-ins there, or a command
// installs something for its own duration. It is named here, with the
// reason, so that it is known to be left as it is.
void Defaulted(const char* name, const char* reason, LinkAudit& audit) {
  if (std::string(reason).empty())
    audit.problems.push_back(std::string(name) + ": no reason given");
  audit.listed.insert(name);
}

std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& n : names) text += "\n  " + n;
  return text;
}

// Every link of the program. programServices: the start's services as the
// program has them (the shell fixture puts recording steps in their place).
void AuditEveryLink(const ShellServicesRecord& programServices, LinkAudit& audit) {
  {
    using R = MainWindowLinksRecord;
    const R defaults = DefaultsOf(MainWindowLinks, ResetMainWindowLinks);
    RecordAudit<R>("MainWindowLinks", MainWindowLinks, &defaults, audit)
        .Link("MakeMainWindow", &R::MakeMainWindow)
        .Link("StartMainWindow", &R::StartMainWindow)
        .Link("ShowMainWindow", &R::ShowMainWindow)
        .Link("PaintWindow", &R::PaintWindow)
        .Link("TypeOnWindow", &R::TypeOnWindow)
        .Link("FillCommandTable", &R::FillCommandTable);
  }
  {
    using R = ViewLinksRecord;
    const R defaults = DefaultsOf(ViewLinks, ResetViewLinks);
    RecordAudit<R>("ViewLinks", ViewLinks, &defaults, audit)
        .Link("ResetEqTest", &R::ResetEqTest)
        .Link("CancelMouseAction", &R::CancelMouseAction)
        .Link("CloseExtrapolationPlot", &R::CloseExtrapolationPlot)
        .Link("FinishMouseAction", &R::FinishMouseAction)
        .Link("AskResetCtot", &R::AskResetCtot)
        .Link("ShiftScansUndoRotorStretch", &R::ShiftScansUndoRotorStretch)
        .Link("OpenParameterDialog", &R::OpenParameterDialog);
  }
  {
    using R = ModelCommandLinksRecord;
    const R defaults = DefaultsOf(ModelCommandLinks, ResetModelCommandLinks);
    RecordAudit<R>("ModelCommandLinks", ModelCommandLinks, &defaults, audit)
        .Link("ClearDistributionPlots", &R::ClearDistributionPlots)
        .Link("InitDistributionPlot", &R::InitDistributionPlot)
        .Link("ResetEqTest", &R::ResetEqTest)
        .Link("MwScreenOpen", &R::MwScreenOpen)
        .Link("CloseMwScreen", &R::CloseMwScreen)
        .Link("ExtrapolationDataExist", &R::ExtrapolationDataExist)
        .Link("FreeExtrapolationData", &R::FreeExtrapolationData)
        .Link("CalibrateCMPowerLaw", &R::CalibrateCMPowerLaw)
        .Link("ToggleFitMAndS", &R::ToggleFitMAndS)
        .Link("CheckBufferSedCompatibility", &R::CheckBufferSedCompatibility);
  }
  {
    using R = TempParameterFileLinksRecord;
    const R defaults = DefaultsOf(TempParameterFileLinks, ResetTempParameterFileLinks);
    RecordAudit<R>("TempParameterFileLinks", TempParameterFileLinks, &defaults, audit)
        .Link("ResetModelFlags", &R::ResetModelFlags)
        .Link("IssueModelCommand", &R::IssueModelCommand)
        .Link("ThroughModelDoor", &R::ThroughModelDoor)
        .Link("ClearFlotationGridReset", &R::ClearFlotationGridReset)
        .Link("SaveCtotBesideParameters", &R::SaveCtotBesideParameters)
        .Link("LoadCtotBesideParameters", &R::LoadCtotBesideParameters)
        .Link("CheckBufferSedCompatibility", &R::CheckBufferSedCompatibility)
        .Link("FixBufferSedimentationParams", &R::FixBufferSedimentationParams)
        .Link("BufferSedOff", &R::BufferSedOff)
        .Link("DrawMeniscusCursor", &R::DrawMeniscusCursor)
        .Link("CheckMenuItem", &R::CheckMenuItem)
        .Link("ReloadSavedFitParameters", &R::ReloadSavedFitParameters)
        .Link("QuietMode", &R::QuietMode)
        .Link("SerialFitRunning", &R::SerialFitRunning);
  }
  {
    using R = FitDisplayLinksRecord;
    const R defaults = DefaultsOf(FitDisplayLinks, ResetFitDisplayLinks);
    RecordAudit<R>("FitDisplayLinks", FitDisplayLinks, &defaults, audit)
        .Link("FitResultText", &R::FitResultText)
        .Link("DrawFinalFit", &R::DrawFinalFit)
        .Link("ShowEvaluationProgress", &R::ShowEvaluationProgress);
  }
  {
    using R = DataOperationLinksRecord;
    const R defaults = DefaultsOf(DataOperationLinks, ResetDataOperationLinks);
    RecordAudit<R>("DataOperationLinks", DataOperationLinks, &defaults, audit)
        .Link("ShowWaitCursor", &R::ShowWaitCursor)
        .Link("PushDisplayRange", &R::PushDisplayRange)
        .Link("SetDataPlotRanges", &R::SetDataPlotRanges)
        .Link("ShowToolPlot", &R::ShowToolPlot)
        .Link("SimulateModel", &R::SimulateModel)
        .Link("LoadDistributionFile", &R::LoadDistributionFile)
        .Link("RunContinuousModel", &R::RunContinuousModel);
  }
  {
    using R = MonteCarloLinksRecord;
    const R defaults = DefaultsOf(MonteCarloLinks, ResetMonteCarloLinks);
    RecordAudit<R>("MonteCarloLinks", MonteCarloLinks, &defaults, audit)
        .Link("MonteCarloDistributions", &R::MonteCarloDistributions)
        .Link("MonteCarloLimits", &R::MonteCarloLimits)
        .Link("MonteCarloSw", &R::MonteCarloSw)
        .Link("RunMonteCarloSw", &R::RunMonteCarloSw)
        .Link("MonteCarloFinish", &R::MonteCarloFinish)
        .Link("MonteCarloSwResult", &R::MonteCarloSwResult)
        .Other(sizeof(bool));
    if (!MonteCarloLinks.Installed) audit.unwired.push_back("MonteCarloLinks.Installed");
  }
  {
    using R = WidgetLinksRecord;
    const R defaults{};
    RecordAudit<R>("WidgetLinks", WidgetLinks, &defaults, audit).Link("PlotSpace", &R::PlotSpace);
  }
  {
    using R = SpeedPlanningLinksRecord;
    const R defaults{};
    RecordAudit<R>("SpeedPlanningLinks", SpeedPlanningLinks, &defaults, audit)
        .Link("ShowProgressPlot", &R::ShowProgressPlot);
  }
  {
    using R = PreferenceLinksRecord;
    const R defaults{};
    RecordAudit<R>("PreferenceLinks", PreferenceLinks, &defaults, audit)
        .Link("LoadIntegrationRanges", &R::LoadIntegrationRanges);
  }
  {
    using R = DistributionCommandLinksRecord;
    const R defaults{};
    RecordAudit<R>("DistributionCommandLinks", DistributionCommandLinks, &defaults, audit)
        .Link("HideIntegrateButton", &R::HideIntegrateButton)
        .Link("WriteDistribution2D", &R::WriteDistribution2D)
        .Link("FitTimeDependentSMMoving", &R::FitTimeDependentSMMoving)
        .Link("FitTimeDependentSMIncreasing", &R::FitTimeDependentSMIncreasing)
        .Link("RenderTimeDependentPlot", &R::RenderTimeDependentPlot)
        .Link("FreeTimeDependentFitData", &R::FreeTimeDependentFitData);
  }
  {
    using R = LammDisplayLinksRecord;
    const R defaults = DefaultsOf(LammDisplayLinks, ResetLammDisplayLinks);
    RecordAudit<R>("LammDisplayLinks", LammDisplayLinks, &defaults, audit)
        .Link("DataPlot", &R::DataPlot)
        .Link("DrawCurve", &R::DrawCurve);
  }
  {
    using R = display::MainDisplayLinksRecord;
    const R defaults{};
    RecordAudit<R>("MainDisplayLinks", display::MainDisplayLinks, &defaults, audit)
        .Link("ExitProgram", &R::ExitProgram)
        .Link("ModelCurvesReady", &R::ModelCurvesReady)
        .Link("ReferenceMeniscus", &R::ReferenceMeniscus)
        .Link("RedrawDistributionPlot", &R::RedrawDistributionPlot)
        .Link("DrawPriorOverlay", &R::DrawPriorOverlay)
        .Link("ToolPlotsExist", &R::ToolPlotsExist)
        .Link("PaintToolLayer", &R::PaintToolLayer)
        .Link("RepaintEqTestPlot", &R::RepaintEqTestPlot)
        .Link("ExtrapolationPlot", &R::ExtrapolationPlot)
        .Link("DrawCtotOverlay", &R::DrawCtotOverlay)
        .Link("FitResultText", &R::FitResultText)
        .Link("PaintToolStatus", &R::PaintToolStatus)
        .Link("PaintScreenButtons", &R::PaintScreenButtons)
        .Link("PeakLabelsActive", &R::PeakLabelsActive)
        .Link("ClearPeakLabels", &R::ClearPeakLabels)
        .Link("PaintFitResultLines", &R::PaintFitResultLines)
        .Link("UpdateRuntimeMenus", &R::UpdateRuntimeMenus);
  }
  {
    using R = display::DistributionPlotLinksRecord;
    const R defaults{};
    RecordAudit<R>("DistributionPlotLinks", display::DistributionPlotLinks, &defaults, audit)
        .Link("ShowIntegrateButton", &R::ShowIntegrateButton)
        .Link("HideIntegrateButton", &R::HideIntegrateButton)
        .Link("ReleaseMonteCarloCurves", &R::ReleaseMonteCarloCurves);
  }
  {
    using R = TimeCourseLinksRecord;
    const R defaults{};
    RecordAudit<R>("TimeCourseLinks", TimeCourseLinks, &defaults, audit)
        .Link("ShowDistributionNow", &R::ShowDistributionNow);
  }
  {
    using R = PriorDialogLinksRecord;
    const R defaults{};
    RecordAudit<R>("PriorDialogLinks", PriorDialogLinks, &defaults, audit)
        .Link("PriorKnowledgeOfDiscreteSpecies", &R::PriorKnowledgeOfDiscreteSpecies)
        .Link("ImportGJPrior", &R::ImportGJPrior);
  }
  {
    using R = MonteCarloDisplayLinksRecord;
    const R defaults{};
    RecordAudit<R>("MonteCarloDisplayLinks", MonteCarloDisplayLinks, &defaults, audit)
        .Link("AddLimitCurves", &R::AddLimitCurves)
        .Link("RemoveLimitCurves", &R::RemoveLimitCurves);
  }
  {
    using R = CtotMovieLinksRecord;
    const R defaults{};
    RecordAudit<R>("CtotMovieLinks", CtotMovieLinks, &defaults, audit)
        .Link("FieldInUse", &R::FieldInUse)
        .Link("FillFromField", &R::FillFromField)
        .Link("FreezeCtot", &R::FreezeCtot);
  }
  {
    using R = ParametersCommandLinksRecord;
    const R defaults{};
    RecordAudit<R>("ParametersCommandLinks", ParametersCommandLinks, &defaults, audit)
        .Link("EqTestActive", &R::EqTestActive)
        .Link("ResetEqTest", &R::ResetEqTest)
        .Link("EditMeniscusBottomLimits", &R::EditMeniscusBottomLimits)
        .Link("RebuildTwoDimensionalPlot", &R::RebuildTwoDimensionalPlot)
        .Link("LoadCtotDataFiles", &R::LoadCtotDataFiles)
        .Link("WienerSkewingParameters", &R::WienerSkewingParameters)
        .Link("CalibrateCMPowerLaw", &R::CalibrateCMPowerLaw);
  }
  {
    using R = BoundaryAnalysisLinksRecord;
    const R defaults{};
    RecordAudit<R>("BoundaryAnalysisLinks", BoundaryAnalysisLinks, &defaults, audit)
        .Link("Text", &R::Text)
        .Link("StepShown", &R::StepShown);
  }
  // The services of the distribution analysis: an empty one refuses its
  // model with a message, so each must be there once the program runs.
  {
    using R = StoredDistributionServicesRecord;
    RecordAudit<R>("StoredDistributionServices", StoredDistributionServices, nullptr, audit)
        .Link("CalculateppAFit", &R::CalculateppAFit)
        .Link("RestoreDetectionView", &R::RestoreDetectionView)
        .Link("RenderDistributionPlot", &R::RenderDistributionPlot)
        .Link("SetDistributionXTitle", &R::SetDistributionXTitle)
        .Link("BufferMismatchOn", &R::BufferMismatchOn)
        .Link("NonidealExtraSpecies", &R::NonidealExtraSpecies);
  }
  {
    using R = GridServicesRecord;
    RecordAudit<R>("GridServices", GridServices, nullptr, audit)
        .Link("ClearDistributionPlots", &R::ClearDistributionPlots)
        .Link("BuildDistributionPlot", &R::BuildDistributionPlot)
        .Link("MakePriorProfile", &R::MakePriorProfile)
        .Link("LoadMsTable", &R::LoadMsTable)
        .Link("MsTableMolarMass", &R::MsTableMolarMass)
        .Link("PrepareNonidealMeanField", &R::PrepareNonidealMeanField);
  }
  {
    using R = ContiKernelServicesRecord;
    RecordAudit<R>("ContiKernelServices", ContiKernelServices, nullptr, audit)
        .Link("DlsKernel", &R::DlsKernel)
        .Link("DlsKernelColumn", &R::DlsKernelColumn)
        .Link("EqExponentialKernel", &R::EqExponentialKernel)
        .Link("RunNonidcofsSedList", &R::RunNonidcofsSedList)
        .Link("ApplyNonlinearDetection", &R::ApplyNonlinearDetection)
        .Link("NonlinearDetectionRmsd", &R::NonlinearDetectionRmsd)
        .Link("DataAreFieldAcf", &R::DataAreFieldAcf)
        .Link("ConvertToFieldAcf", &R::ConvertToFieldAcf);
  }
  // The hooks of the program-wide records.
  Global("BuildMainDataPlots", BuildMainDataPlots, audit);
  Global("RenderDataPlot", RenderDataPlot, audit);
  Global("RenderResidualPlot", RenderResidualPlot, audit);
  Global("UpdateHistogramPlot", UpdateHistogramPlot, audit);
  Global("BuildResidualHistogram", BuildResidualHistogram, audit);
  Global("ShowNoiseButtons", ShowNoiseButtons, audit);
  Global("HideNoiseButtons", HideNoiseButtons, audit);
  Global("ShowLoadProgress", ShowLoadProgress, audit);
  Global("RemoveLoadProgress", RemoveLoadProgress, audit);
  Global("RunModel", RunModel, audit);
  Global("InvokeRunModel", InvokeRunModel, audit);
  Global("RepaintMainWindow", RepaintMainWindow, audit);
  Global("SetMainWindowCaption", SetMainWindowCaption, audit);
  Global("CheckTemperatureFluctuation", CheckTemperatureFluctuation, audit);
  Global("DebugLog", DebugLog, audit);
  Global("TimeStampCheck", TimeStampCheck, audit);
  Global("OfferRestorePreviousData", OfferRestorePreviousData, audit);
  Global("DestroyContiNonidSim", DestroyContiNonidSim, audit);
  Global("InitDistributionPlot", InitDistributionPlot, audit);
  Global("DestroyMainPlots", DestroyMainPlots, audit);
  Global("ReapplyNonlinearDetection", ReapplyNonlinearDetection, audit);
  Global("FreeNonlinearDetectionArrays", FreeNonlinearDetectionArrays, audit);
  Global("WriteScanRmsDefault", WriteScanRmsDefault, audit);
  Global("ExtrapolateInitialDataLeft", ExtrapolateInitialDataLeft, audit);
  Global("ExtrapolateInitialDataRight", ExtrapolateInitialDataRight, audit);
  Global("ResidualPlotYRange", ResidualPlotYRange, audit);
  Global("TimedPlotRefresh", TimedPlotRefresh, audit);
  Global("OpenLammNumericsDialog", OpenLammNumericsDialog, audit);
  Global("StoreLammColumnForKernel", StoreLammColumnForKernel, audit);

  // The start's own steps: each replaces the record's do-nothing default
  // when the program's main installs them (InstallShellServices).
  {
    using R = ShellServicesRecord;
    const R defaults{};
    RecordAudit<R>("ShellServices", programServices, &defaults, audit)
        .Link("ReadPreferences", &R::ReadPreferences)
        .Link("WritePreferences", &R::WritePreferences)
        .Link("InitTimeToEquilibrium", &R::InitTimeToEquilibrium)
        .Link("RunBatch", &R::RunBatch)
        .Link("WriteBatchResultsAndExit", &R::WriteBatchResultsAndExit)
        .Link("FindPlotPrograms", &R::FindPlotPrograms)
        .Link("LayoutAndRenderMainPlots", &R::LayoutAndRenderMainPlots)
        .Link("AllowModelNotes", &R::AllowModelNotes)
        .Link("ClearDisplayRangeStack", &R::ClearDisplayRangeStack);
  }
  // The engines and kernels of the simulation.
  {
    using R = SimulationRoadsRecord;
    RecordAudit<R>("SimulationRoads", SimulationRoads, nullptr, audit)
        .Entry("FixedGridLamm", &R::FixedGridLamm)
        .Entry("MovingHatLamm", &R::MovingHatLamm)
        .Entry("ConcentrationDependentLamm", &R::ConcentrationDependentLamm)
        .Entry("MovingGridConcentrationDependentLamm", &R::MovingGridConcentrationDependentLamm)
        .Entry("ReactingEquilibrium", &R::ReactingEquilibrium)
        .Entry("PropagateReactingSystem", &R::PropagateReactingSystem)
        .Entry("ScanOverlays", &R::ScanOverlays)
        .Entry("BufferSedimentation", &R::BufferSedimentation)
        .Entry("BufferSignalOnGrid", &R::BufferSignalOnGrid)
        .Entry("StepBoundary", &R::StepBoundary)
        .Entry("EquilibriumExponential", &R::EquilibriumExponential)
        .Entry("DlsDecay", &R::DlsDecay)
        .Entry("ConvertToFieldAcf", &R::ConvertToFieldAcf)
        .Entry("DataAreFieldAcf", &R::DataAreFieldAcf)
        .Entry("CompressibleSolvent", &R::CompressibleSolvent)
        .Entry("ConfigureSolverSolvent", &R::ConfigureSolverSolvent)
        .Entry("ApplyNonlinearDetection", &R::ApplyNonlinearDetection)
        .Entry("UpdateNonlinearDetection", &R::UpdateNonlinearDetection)
        .Entry("NonlinearDetectionRmsd", &R::NonlinearDetectionRmsd);
  }
  Global("InstalledTextFileViewer", InstalledTextFileViewer, audit);
  Defaulted("PriorKnowledgeRun", "empty means the Run command's own run; tests run something else",
            audit);
  Defaulted("TimeDependentSetFit", "the discrete fit driver; tests fit something else", audit);
  Defaulted("ContourRefit", "the simplex refit; tests put an analytic surface there", audit);
  Defaulted("RepaintAfterLimits", "repaints through RepaintMainWindow, itself checked here", audit);
  Defaulted("PutBitmapOnClipboard", "the platform's clipboard; tests keep the bitmap", audit);
  Defaulted("ChooseSpeedFile",
            "an entry box; the conversion command puts its file dialog there while it runs", audit);
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------
// The hooks of the source tree, found the way a reader greps for them: every
// std::function member of a record named ...LinksRecord or ...ServicesRecord,
// every function-pointer member of a ...RoadsRecord, and every hook variable
// (an extern std::function, directly or through a using alias). A record's
// members are named after its extern instance ("ViewLinks.ResetEqTest").

namespace fs = std::filesystem;

// The text with comments blanked out (string and character literals kept),
// so that neither a commented-out member nor a "//" inside a literal counts.
std::string WithoutComments(const std::string& text) {
  std::string out = text;
  enum class In { Code, Line, Block, String, Char } in = In::Code;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const char c = out[i];
    const char next = i + 1 < out.size() ? out[i + 1] : '\0';
    switch (in) {
      case In::Code:
        if (c == '/' && next == '/') {
          in = In::Line;
          out[i] = ' ';
        } else if (c == '/' && next == '*') {
          in = In::Block;
          out[i] = ' ';
        } else if (c == '"') {
          in = In::String;
        } else if (c == '\'') {
          in = In::Char;
        }
        break;
      case In::Line:
        if (c == '\n')
          in = In::Code;
        else
          out[i] = ' ';
        break;
      case In::Block:
        if (c == '*' && next == '/') {
          out[i] = out[i + 1] = ' ';
          ++i;
          in = In::Code;
        } else if (c != '\n') {
          out[i] = ' ';
        }
        break;
      case In::String:
      case In::Char:
        if (c == '\\')
          ++i;
        else if ((in == In::String && c == '"') || (in == In::Char && c == '\''))
          in = In::Code;
        break;
    }
  }
  return out;
}

// Position just past the '>' that closes the '<' at open; npos when none.
std::size_t PastClosingAngle(const std::string& text, std::size_t open) {
  int depth = 0;
  for (std::size_t i = open; i < text.size(); ++i) {
    if (text[i] == '<') ++depth;
    if (text[i] == '>' && (i == 0 || text[i - 1] != '-') && --depth == 0) return i + 1;
    if (text[i] == ';' || text[i] == '{') break;
  }
  return std::string::npos;
}

std::size_t SkipSpace(const std::string& text, std::size_t at) {
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  return at;
}

std::string IdentifierAt(const std::string& text, std::size_t at) {
  std::size_t end = at;
  while (end < text.size() &&
         (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_'))
    ++end;
  return text.substr(at, end - at);
}

// The body between the brace at open and its partner.
std::string BracedBody(const std::string& text, std::size_t open) {
  int depth = 0;
  for (std::size_t i = open; i < text.size(); ++i) {
    if (text[i] == '{') ++depth;
    if (text[i] == '}' && --depth == 0) return text.substr(open + 1, i - open - 1);
  }
  return text.substr(open + 1);
}

// For each position of the body: inside a nested brace or parenthesis.
std::vector<bool> NestedPositions(const std::string& body) {
  std::vector<bool> nested(body.size(), false);
  int depth = 0;
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] == '{' || body[i] == '(') ++depth;
    nested[i] = depth > 0;
    if (body[i] == '}' || body[i] == ')') --depth;
  }
  return nested;
}

// The std::function members of a record body: a std::function type at the
// body's own level, a name, then '=', '{' or ';' (a member function that
// returns one is followed by '(').
std::vector<std::string> FunctionMembers(const std::string& body) {
  std::vector<std::string> members;
  const std::vector<bool> nested = NestedPositions(body);
  const std::string key = "std::function";
  for (std::size_t at = body.find(key); at != std::string::npos; at = body.find(key, at + 1)) {
    if (nested[at]) continue;
    const std::size_t open = SkipSpace(body, at + key.size());
    if (open >= body.size() || body[open] != '<') continue;
    const std::size_t past = PastClosingAngle(body, open);
    if (past == std::string::npos) continue;
    const std::size_t nameAt = SkipSpace(body, past);
    const std::string name = IdentifierAt(body, nameAt);
    const std::size_t after = SkipSpace(body, nameAt + name.size());
    if (!name.empty() && after < body.size() &&
        (body[after] == '=' || body[after] == '{' || body[after] == ';'))
      members.push_back(name);
  }
  return members;
}

// The function-pointer members of a record body: "(*Name)(" at its level.
std::vector<std::string> PointerMembers(const std::string& body) {
  std::vector<std::string> members;
  const std::vector<bool> nested = NestedPositions(body);
  static const std::regex pointer(R"(\(\s*\*\s*(\w+)\s*\)\s*\()");
  for (auto it = std::sregex_iterator(body.begin(), body.end(), pointer);
       it != std::sregex_iterator(); ++it) {
    const auto at = static_cast<std::size_t>(it->position(0));
    if (at == 0 || !nested[at - 1]) members.push_back((*it)[1].str());
  }
  return members;
}

std::set<std::string> ScanHooks(const fs::path& src) {
  std::map<std::string, std::string> texts;  // header -> text without comments
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    // A hook other files reach is declared in a header.
    if (!entry.is_regular_file() || entry.path().extension() != ".h") continue;
    std::ifstream in(entry.path());
    std::ostringstream text;
    text << in.rdbuf();
    texts[entry.path().string()] = WithoutComments(text.str());
  }
  static const std::regex alias(R"(using\s+(\w+)\s*=\s*std::function\s*<)");
  static const std::regex instance(R"(extern\s+(?:\w+::)*(\w+Record)\s+(\w+)\s*;)");
  static const std::regex aliasedGlobal(R"(extern\s+(\w+)\s+(\w+)\s*;)");
  static const std::regex functionGlobal(R"(extern\s+std::function\s*<)");
  static const std::regex record(R"((?:struct|class)\s+(\w+(Links|Services|Roads)Record)\s*\{)");
  std::set<std::string> aliases;
  std::map<std::string, std::string> instances;  // record type -> instance
  // Each pattern holds a word of its own (std::function, extern, Record): a
  // text without it is not searched, as the regular expressions, slow in
  // this unoptimised build, would find nothing there.
  const auto holds = [](const std::string& text, const char* word) {
    return text.find(word) != std::string::npos;
  };
  for (const auto& [path, text] : texts) {
    if (holds(text, "std::function"))
      for (auto it = std::sregex_iterator(text.begin(), text.end(), alias);
           it != std::sregex_iterator(); ++it)
        aliases.insert((*it)[1].str());
    if (holds(text, "extern"))
      for (auto it = std::sregex_iterator(text.begin(), text.end(), instance);
           it != std::sregex_iterator(); ++it)
        instances[(*it)[1].str()] = (*it)[2].str();
  }
  std::set<std::string> hooks;
  for (const auto& [path, text] : texts) {
    const bool declares = holds(text, "extern");
    for (auto it = declares ? std::sregex_iterator(text.begin(), text.end(), functionGlobal)
                            : std::sregex_iterator();
         it != std::sregex_iterator(); ++it) {
      const auto open = static_cast<std::size_t>(it->position(0) + it->length(0) - 1);
      const std::size_t past = PastClosingAngle(text, open);
      if (past == std::string::npos) continue;
      const std::string name = IdentifierAt(text, SkipSpace(text, past));
      if (!name.empty()) hooks.insert(name);
    }
    for (auto it = declares ? std::sregex_iterator(text.begin(), text.end(), aliasedGlobal)
                            : std::sregex_iterator();
         it != std::sregex_iterator(); ++it)
      if (aliases.count((*it)[1].str()) != 0) hooks.insert((*it)[2].str());
    for (auto it = holds(text, "Record") ? std::sregex_iterator(text.begin(), text.end(), record)
                                         : std::sregex_iterator();
         it != std::sregex_iterator(); ++it) {
      const std::string type = (*it)[1].str();
      const auto open = static_cast<std::size_t>(it->position(0) + it->length(0) - 1);
      const std::string body = BracedBody(text, open);
      const auto owner = instances.find(type);
      const std::string prefix = owner != instances.end() ? owner->second : type;
      const std::vector<std::string> members =
          (*it)[2].str() == "Roads" ? PointerMembers(body) : FunctionMembers(body);
      for (const std::string& m : members) hooks.insert(prefix + "." + m);
    }
  }
  return hooks;
}

fs::path SourceTree() {
  return SourceRoot() / "src";
}

}  // namespace

class LinkWiring : public ShellTest {};

namespace {

// Starts the program and checks its links; ends the process with 0 when
// every link is installed, otherwise with 1 after naming the missing ones.
[[noreturn]] void StartProgramAndCheckLinks(const ShellServicesRecord& programServices) {
  ProgramOptions.DisclaimerAgreed = true;
  InstallMainWindowLinks();  // as the program's main does first
  TXLAApp app;
  app.CreateMainWindow();
  MainWindowLinks.ShowMainWindow(*app.MainWindow());
  LinkAudit audit;
  AuditEveryLink(programServices, audit);
  if (!audit.unwired.empty())
    std::fprintf(stderr, "links not installed by the program start:%s\n",
                 Joined(audit.unwired).c_str());
  if (!audit.problems.empty())
    std::fprintf(stderr, "the check's list is out of date:%s\n", Joined(audit.problems).c_str());
  std::fflush(stderr);
  std::_Exit(audit.unwired.empty() && audit.problems.empty() ? 0 : 1);
}

}  // namespace

// The check runs in a process of its own, started afresh for this test
// alone: every record and hook holds its not-installed default when the
// program starts, whatever other tests of this program installed or left
// behind. The child names every link the start left empty.
TEST_F(LinkWiring, TheStartedProgramHasInstalledEveryLink) {
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(StartProgramAndCheckLinks(programServices()), testing::ExitedWithCode(0), "");
  GTEST_FLAG_SET(death_test_style, style);
}

// Every hook a reader finds in the source tree is named by the check, and
// nothing else: a hook added later without being listed fails here.
TEST(LinkWiringCoverage, TheCheckNamesEveryHookOfTheSourceTree) {
  LinkAudit audit;
  AuditEveryLink(ShellServices, audit);
  EXPECT_TRUE(audit.problems.empty()) << Joined(audit.problems);

  const std::set<std::string> found = ScanHooks(SourceTree());
  std::vector<std::string> unlisted, unknown;
  std::set_difference(found.begin(), found.end(), audit.listed.begin(), audit.listed.end(),
                      std::back_inserter(unlisted));
  std::set_difference(audit.listed.begin(), audit.listed.end(), found.begin(), found.end(),
                      std::back_inserter(unknown));
  EXPECT_TRUE(unlisted.empty()) << "hooks of the source tree the check does not name:"
                                << Joined(unlisted);
  EXPECT_TRUE(unknown.empty()) << "names of the check no hook of the tree has:" << Joined(unknown);
  EXPECT_EQ(audit.listed.size(), found.size());
}

// The scan finds the shapes hooks are written in (members wrapped over
// lines, defaults with bodies, aliases, function-pointer tables) and skips
// what only looks like one (comments, parameters, member functions).
TEST(LinkWiringCoverage, TheScanFindsHooksInEveryShapeTheyAreWritten) {
  const ScratchFolder tree;
  fs::create_directories(tree.path() / "state");
  tree.Write("state/Hooks.h", R"(#pragma once
#include <functional>
struct ToolLinksRecord {
  std::function<void(int, const std::string&)>
      Wrapped = [](int, const std::string&) { if (true) { return; } };
  std::function<bool()> Plain;
  // std::function<void()> Commented;
  void Call(std::function<void()> parameter);
  std::function<int()> Maker() const { return {}; }
  int Flag = 0;
};
extern ToolLinksRecord ToolLinks;
struct EngineRoadsRecord {
  void (*Run)(double, int) = nullptr;
  bool (*Check)() = nullptr;
};
extern EngineRoadsRecord EngineRoads;
struct KeptServicesRecord {
  std::function<void()> Unowned = [] {};
};
using Viewer = std::function<bool(const std::string&)>;
extern Viewer InstalledViewer;
extern std::function<void(std::pair<int, int>)> PairHook;
/* extern std::function<void()> BlockCommented; */
extern int NotAHook;
)");
  const std::set<std::string> expected = {
      "ToolLinks.Wrapped",          "ToolLinks.Plain", "EngineRoads.Run", "EngineRoads.Check",
      "KeptServicesRecord.Unowned", "InstalledViewer", "PairHook"};
  EXPECT_EQ(ScanHooks(tree.path()), expected);
}

// Once the window has closed, the links it had installed are back at their
// "not installed" defaults: a late call is reported like that of any link
// never installed, and does not end the program; hiding the window's
// buttons then has nothing left to hide and is no programming error.
TEST_F(LinkWiring, LinksOfAClosedWindowAreReportedNotThrown) {
  ProgramOptions.DisclaimerAgreed = true;
  {
    TXLAApp app;
    app.CreateMainWindow();
    MainWindowLinks.ShowMainWindow(*app.MainWindow());
  }
  testsupport::unwiredCallsAllowed = true;
  platform::RecordingCanvas canvas;
  auto& main = display::MainDisplayLinks;
  const struct {
    const char* link;
    std::function<void()> call;
  } reported[] = {
      {"ExitProgram", [&] { main.ExitProgram(); }},
      {"FitResultText", [&] { main.FitResultText(); }},
      {"PaintFitResultLines", [&] { main.PaintFitResultLines(canvas, 0, 0); }},
      {"DrawCtotOverlay", [&] { main.DrawCtotOverlay(canvas); }},
      {"PaintScreenButtons", [&] { main.PaintScreenButtons(canvas); }},
      {"PeakLabelsActive", [&] { EXPECT_FALSE(main.PeakLabelsActive()); }},
      {"ClearPeakLabels", [&] { main.ClearPeakLabels(); }},
      {"UpdateRuntimeMenus", [&] { main.UpdateRuntimeMenus(); }},
      {"ToolPlotsExist", [&] { EXPECT_FALSE(main.ToolPlotsExist()); }},
      {"PaintToolLayer", [&] { EXPECT_EQ(main.PaintToolLayer(canvas), display::ToolLayer::None); }},
      {"RepaintEqTestPlot", [&] { EXPECT_TRUE(main.RepaintEqTestPlot().IsNull()); }},
      {"ShowIntegrateButton", [] { display::DistributionPlotLinks.ShowIntegrateButton(); }},
      {"ShowDistributionNow", [] { TimeCourseLinks.ShowDistributionNow(); }},
      {"FitDisplayLinks.FitResultText", [] { FitDisplayLinks.FitResultText(nullptr); }},
  };
  testing::internal::CaptureStderr();
  for (const auto& r : reported) {
    const std::size_t before = links::UnwiredCallCount();
    EXPECT_NO_THROW(r.call()) << r.link;
    EXPECT_EQ(links::UnwiredCallCount(), before + 1) << r.link;
  }
  const std::size_t before = links::UnwiredCallCount();
  EXPECT_NO_THROW(display::DistributionPlotLinks.HideIntegrateButton());
  EXPECT_NO_THROW(DistributionCommandLinks.HideIntegrateButton());
  EXPECT_EQ(links::UnwiredCallCount(), before);
  testing::internal::GetCapturedStderr();
}

TEST(LinkDefaults, TheUnwiredDefaultIsCountedAndAnsweredWithAnEmptyValue) {
  testsupport::unwiredCallsAllowed = true;
  std::function<int(double, char)> number = links::Unwired;
  std::function<void(const std::string&)> nothing = links::Unwired;
  EXPECT_FALSE(links::IsInstalled(number));
  EXPECT_FALSE(links::IsInstalled(std::function<void()>{}));
  const std::size_t before = links::UnwiredCallCount();
  testing::internal::CaptureStderr();
  EXPECT_EQ(number(2.5, 'x'), 0);
  nothing("x");
  const std::string report = testing::internal::GetCapturedStderr();
  EXPECT_EQ(links::UnwiredCallCount(), before + 2);
  EXPECT_NE(report.find("programming error"), std::string::npos);
  nothing = [](const std::string&) {};
  EXPECT_TRUE(links::IsInstalled(nothing));
}
