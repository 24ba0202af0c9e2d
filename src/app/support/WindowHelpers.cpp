/*
 * Repaints the main window, keeps its run-time menu items in step with the loaded data and the
 * model, and connects the program-wide hooks to it. RuntimeMenuState remembers which groups of
 * items are in the menu, so the update functions insert or delete only when the condition has
 * changed. InstallViewHooks routes the calls of the loaders and the display to functions here and
 * in ToolPlots. Its lambdas keep a plain pointer to the window, so RemoveViewHooks has to run
 * before that window is destroyed.
 */
#include "app/support/WindowHelpers.h"

#include "state/LoadOptions.h"
#include "state/ModelSelection.h"
#include "state/ProgramFlags.h"
#include "app/support/ToolPlots.h"
#include "app/support/TXLAWindow.h"
#include "data/ScanDataSet.h"
#include "data/ScanReaderOptions.h"
#include "display/CursorLineDrawing.h"
#include "display/DirectRedraws.h"
#include "display/DisplayLinks.h"
#include "display/MainWindowPaint.h"
#include "engines/BufferSedDialog.h"

RuntimeMenuStateRecord RuntimeMenuState;

namespace {

constexpr int kFloToolsItem = 915;
constexpr int kReloadSavedFitParametersItem = 1098;
constexpr int kShowLastFitInfoItem = 517;
constexpr int kRestoreCtotItem = 1103;
constexpr int kExportCtotItem = 1104;
constexpr int kDisplayCtotItem = 1105;
constexpr int kClearCtotItem = 1106;
constexpr int kSaveIntensityAsAbsorbanceItem = 231;
constexpr int kAddMoreFilesItem = 226;
constexpr int kTransformEquilibriumItem = 896;
constexpr int kCopyLnCItem = 918;
constexpr int kCopyMStarItem = 919;
constexpr int kCopyMavgItem = 920;

void InvalidateWindow(TXLAWindow& window) {
  if (platform::WindowHost* host = window.Host()) host->Invalidate();
}

bool InsertCommandItem(TXLAWindow& window, int beforeId, int id, const char* text) {
  return window.Menu().InsertBefore(beforeId, platform::MenuItem::Command(id, text));
}

// Compares the wanted state with the flag and acts only on a difference. The update runs after
// every paint, so invalidating on each call would keep the window repainting without end.
void UpdateFloToolsItem(TXLAWindow& window) {
  bool& shown = RuntimeMenuState.FloToolsItemShown;
  if (ScanReaderOptions.FluorescenceData) {
    if (shown) return;
    shown = InsertCommandItem(window, kBufferSedimentationItem, kFloToolsItem, "FloTools");
    InvalidateWindow(window);
  } else if (shown) {
    // The flag is cleared only when the deletion succeeds; otherwise the next update tries again.
    if (window.Menu().Delete(kFloToolsItem)) shown = false;
    InvalidateWindow(window);
  }
}

void UpdateCtotItems(TXLAWindow& window) {
  bool& shown = RuntimeMenuState.CtotItemsShown;
  if (IsNonidealCsFamily(ModelSelection.Kind)) {
    if (shown) return;
    // Each of the next two calls takes the item inserted just before it as its anchor, so their
    // order matters: the menu ends up with Clear, Restore, Export and then the saved-parameters
    // item. The display item goes elsewhere, in front of the last-fit item.
    InsertCommandItem(window, kReloadSavedFitParametersItem, kExportCtotItem,
                      "Export Mean Field ctot(r,t) to file");
    InsertCommandItem(window, kExportCtotItem, kRestoreCtotItem,
                      "Restore Mean Field ctot(r,t) from file");
    InsertCommandItem(window, kRestoreCtotItem, kClearCtotItem, "Clear Mean Field ctot(r,t)");
    InsertCommandItem(window, kShowLastFitInfoItem, kDisplayCtotItem,
                      "Display ctot(r,t) (in mg/ml units)");
    shown = true;
    InvalidateWindow(window);
  } else if (shown) {
    for (int id : {kRestoreCtotItem, kExportCtotItem, kDisplayCtotItem, kClearCtotItem})
      window.Menu().Delete(id);
    shown = false;
    InvalidateWindow(window);
  }
}

}  // namespace

void InvalidateMainWindow(TXLAWindow& window) {
  if (RedrawSuppressed) return;
  InvalidateWindow(window);
}

void RedrawPlotsNow(TXLAWindow& window) {
  if (RedrawSuppressed) return;
  platform::WindowHost* host = window.Host();
  if (host == nullptr) return;
  // A plot laid out anew since the screen was painted (another model's
  // layout, for one) cannot be drawn over the old picture: the whole
  // window is painted instead.
  if (display::DataPlotWhereLastPainted()) {
    // The cursor lines come second so that the redrawn plot does not cover them. UpdateNow below
    // brings either this drawing or the full repaint to the screen at once.
    display::RedrawDataPlotNow(host);
    display::RedrawCursorLines(host);
  } else {
    host->Invalidate();
  }
  host->UpdateNow();
}

void ResizeMainWindow(TXLAWindow& window) {
  InvalidateWindow(window);
}

void UpdateRuntimeMenus(TXLAWindow& window) {
  // Without scans the run-time items stay as they are, even if the model changes meanwhile.
  if (ScanDataSet.NFILES <= 0) return;
  UpdateFloToolsItem(window);
  UpdateCtotItems(window);
  window.EnableMenuItem(kSaveIntensityAsAbsorbanceItem, ScanReaderOptions.IntensityData);
  window.EnableMenuItem(kAddMoreFilesItem, true);
}

void InsertEquilibriumCopyItems(TXLAWindow& window) {
  // The three insertions share one anchor, so the items appear in the order of the calls: Ln(c),
  // M*, Mavg. Each call stands to the left of && so that it runs even when an earlier one failed.
  bool all = InsertCommandItem(window, kTransformEquilibriumItem, kCopyLnCItem, "Copy Ln(c) Data");
  all = InsertCommandItem(window, kTransformEquilibriumItem, kCopyMStarItem, "Copy M* Data") && all;
  all =
      InsertCommandItem(window, kTransformEquilibriumItem, kCopyMavgItem, "Copy Mavg Data") && all;
  RuntimeMenuState.EquilibriumCopyItemsShown = all;
  if (all) InvalidateWindow(window);
}

void RemoveEquilibriumCopyItems(TXLAWindow& window) {
  if (!RuntimeMenuState.EquilibriumCopyItemsShown) return;
  bool all = window.Menu().Delete(kCopyLnCItem);
  all = window.Menu().Delete(kCopyMStarItem) && all;
  all = window.Menu().Delete(kCopyMavgItem) && all;
  if (all) RuntimeMenuState.EquilibriumCopyItemsShown = false;
  InvalidateWindow(window);
}

void InstallViewHooks(TXLAWindow& window) {
  TXLAWindow* w = &window;
  // Goes through InvalidateMainWindow and so respects RedrawSuppressed, unlike the menu updates
  // here, which invalidate directly.
  RepaintMainWindow = [w](platform::WindowHandle) { InvalidateMainWindow(*w); };
  SetMainWindowCaption = [w](platform::WindowHandle, const std::string& caption) {
    w->ShowCaption(caption);
  };
  CheckTemperatureFluctuation = [w](platform::WindowHandle, float limit) {
    return CheckTemperatureFluctuationOf(*w, limit);
  };
  auto& links = display::MainDisplayLinks;
  links.UpdateRuntimeMenus = [w] { UpdateRuntimeMenus(*w); };
  links.ToolPlotsExist = [] {
    return ToolPlotData.ToolPlot != nullptr || AdHocToolPlots.AdHocToolPlot != nullptr;
  };
  links.PaintToolLayer = [w](platform::Canvas& dc) { return PaintToolPlotLayers(*w, dc); };
}

void RemoveViewHooks() {
  RepaintMainWindow = [](platform::WindowHandle) {};
  SetMainWindowCaption = [](platform::WindowHandle, const std::string&) {};
  // True is the answer for scans within the limit, so callers go on as if the temperature were
  // steady.
  CheckTemperatureFluctuation = [](platform::WindowHandle, float) { return true; };
  auto& links = display::MainDisplayLinks;
  // A name before :: is looked up among namespaces and types only, so the local variable links
  // does not hide the namespace of that name.
  links.UpdateRuntimeMenus = links::Unwired;
  links.ToolPlotsExist = links::Unwired;
  links.PaintToolLayer = links::Unwired;
}
