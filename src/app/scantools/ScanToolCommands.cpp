/*
 * Connects the scan tools to the main window: it fills the command table, installs the hooks other
 * parts call, and puts the active tool's picture into the paint. Installing gives the mouse
 * actions their window and places PaintActiveTool in front of the existing tool layer, which is
 * remembered and still used whenever no tool has a picture. Removing stops the tools, detaches
 * them and replaces the hooks that would reach the window. Several hooks hold a plain pointer to
 * the window, so they must be removed before it is destroyed.
 */
#include "app/scantools/ScanToolCommands.h"

#include "app/run/BoundaryAnalysisCommands.h"
#include "app/scantools/FluorescenceCommands.h"
#include "app/scantools/ScanCorrectionCommands.h"
#include "app/support/ProgramOptions.h"
#include "state/LoadOptions.h"
#include "app/scantools/DataToolCommands.h"
#include "app/scantools/FringeJumpActions.h"
#include "app/scantools/MouseActions.h"
#include "app/scantools/ScratchTracking.h"
#include "app/support/ToolPlots.h"
#include "app/support/ViewLinks.h"
#include "app/support/TXLAWindow.h"
#include "app/support/CommandTable.h"
#include "display/DisplayLinks.h"
#include "state/MainPlotLayout.h"
#include "models/ParametersCommand.h"
#include "plot/CAdHocPlot.h"
#include "tools/TimeStampAnalysis.h"
#include "state/TimeStampCheck.h"
#include "state/Links.h"

namespace {

// The paint's tool layer before the scan tools took it over.
std::function<display::ToolLayer(platform::Canvas&)> PreviousToolLayer;

// While an interactive tool with a picture is active, the paint shows the
// picture and its lines in place of the main plots.
display::ToolLayer PaintActiveTool(platform::Canvas& dc) {
  const CMouseAction* a = ActiveMouseAction();
  // A tool may be active without a picture of its own; the paint then goes on to the earlier
  // layer, or reports None if there is none.
  if (a == nullptr || a->Picture() == nullptr) {
    return links::IsInstalled(PreviousToolLayer) ? PreviousToolLayer(dc) : display::ToolLayer::None;
  }
  // The picture is played first so that the text lines lie on top of it.
  a->Picture()->pPlot->hMetaFile.Play(dc);
  dc.SetTextAlign({platform::HAlign::Left, platform::VAlign::Top});
  const auto& l = MainPlotLayout;
  for (const CMouseAction::TextLine& line : a->Lines()) {
    // Lines are stored in client pixels but drawn in plot units of 1400 x 1000. On a client of 800
    // x 600 a line at (200, 150) is drawn at (350, 250). Using the current client size makes the
    // lines follow a resized window.
    const int x = l.ClientWidth > 0 ? static_cast<int>(line.x * 1400.0f / l.ClientWidth) : 0;
    const int y = l.ClientHeight > 0 ? static_cast<int>(line.y * 1000.0f / l.ClientHeight) : 0;
    dc.TextOut({x, y}, line.text);
  }
  return display::ToolLayer::AdHocToolPlot;
}

}  // namespace

void RegisterScanToolCommands(CommandTable& table) {
  RegisterFluorescenceCommands(table);
  RegisterScanCorrectionCommands(table);
  table.Add(1109, &CmTrackTINoiseFeature, false, "CmTrackTINoiseFeature");
  table.Add(1110, &CmRemoveFringeJumpsAtPosition, false, "CmRemoveFringeJumpsAtPosition");
  table.Add(1111, &CmRemoveFringeJumpsInScan, false, "CmRemoveFringeJumpsInScan");
  // A second number for the same command as 1111.
  table.Add(199, &CmRemoveFringeJumpsInScan, false, "CmRemoveFringeJumpsInScan");
  table.Add(922, &CmRestoreTimeAndW2t, false, "CmRestoreTimeAndW2t");
  table.Add(1108, &CmWienerSkewingCorrection, false, "CmWienerSkewingCorrection");
  table.Add(903, &CmSortFluorescenceData, false, "CmSortFluorescenceData");
}

void InstallScanToolHooks(TXLAWindow& window) {
  InitFloToolSettings();
  InstallBoundaryAnalysisHooks(window);
  TXLAWindow* owner = &window;
  CreateMouseActions(&window);
  ViewLinks.FinishMouseAction = [] { return FinishMouseAction(); };
  ViewLinks.CancelMouseAction = [] { return CancelMouseAction(); };
  // The result says whether a plot was really closed; false means none was shown and nothing was
  // done.
  ViewLinks.CloseExtrapolationPlot = [owner] {
    if (!ExtrapolationPlotShown()) return false;
    CloseExtrapolationPlot(*owner);
    return true;
  };
  ViewLinks.ShiftScansUndoRotorStretch = [](TXLAWindow& w) { CmShiftScansUndoRotorStretch(w); };
  // Threshold and autoload setting are read at each check, not at installation, so later changes
  // of the options take effect.
  TimeStampCheck = [](platform::WindowHandle w) {
    return TimeStampCheckWith(w, ProgramOptions.TimestampThreshold, LoadOptions.MultiSpeedAutoload);
  };
  ParametersCommandLinks.WienerSkewingParameters = [owner](platform::WindowHandle) {
    WienerSkewingParameters(*owner);
  };
  auto& links = display::MainDisplayLinks;
  using Layer = display::ToolLayer (*)(platform::Canvas&);
  // Two std::function objects cannot be compared, so the stored function pointer is looked up
  // instead. Without this test a second installation would save PaintActiveTool as its own
  // predecessor, and a paint without an active picture would call itself endlessly.
  const Layer* current = links.PaintToolLayer.target<Layer>();
  if (current == nullptr || *current != &PaintActiveTool) {
    PreviousToolLayer = links.PaintToolLayer;
    links.PaintToolLayer = &PaintActiveTool;
  }
}

void RemoveScanToolHooks() {
  // The tools are stopped while they still have their window, because Stop needs it to reset the
  // cursor and request the repaint. Only then is the owner set to null.
  StopAllMouseActions();
  CreateMouseActions(nullptr);
  // The hook stays callable after removal and answers that no action was finished.
  ViewLinks.FinishMouseAction = [] { return false; };
  // The window's own layer goes with the window's hooks.
  PreviousToolLayer = nullptr;
  RemoveBoundaryAnalysisHooks();
  ViewLinks.CancelMouseAction = links::Unwired;
  ViewLinks.CloseExtrapolationPlot = links::Unwired;
  ViewLinks.ShiftScansUndoRotorStretch = [](TXLAWindow&) {};
  TimeStampCheck = [](platform::WindowHandle) { return false; };
  ParametersCommandLinks.WienerSkewingParameters = [](platform::WindowHandle) {};
}
