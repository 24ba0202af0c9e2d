/*
 * Connects display and command code to the screen buttons and peak labels through replaceable
 * function hooks. Installing needs a live window, whose address several hooks keep; removal must
 * come before that address is used again after the window has gone, and swaps those hooks for
 * unwired or empty ones.
 */
#include "app/interaction/InteractionHooks.h"

#include "app/support/CommandTable.h"
#include "app/commands/DistributionCommands.h"
#include "app/commands/DistributionTools.h"
#include "app/interaction/PlotInput.h"
#include "app/support/ScreenButtons.h"
#include "app/support/ProgramOptions.h"
#include "app/support/TXLAWindow.h"
#include "display/DisplayLinks.h"
#include "display/DistributionPlot.h"
#include "state/DisplayState.h"

void InstallInteractionHooks(TXLAWindow& window) {
  // Copied into the painting and noise button hooks. The latter pass it on only for a nonzero
  // redraw and otherwise hand over null.
  TXLAWindow* w = &window;
  auto& links = display::MainDisplayLinks;
  links.PaintScreenButtons = [w](platform::Canvas& canvas) {
    // Checked at each paint, because the host may be absent by then even if it existed at
    // installation.
    if (w->Host() != nullptr) PaintScreenButtons(canvas, w->Host()->ClientSize());
  };
  links.PeakLabelsActive = [] {
    return ScreenButtons.PeakLabelsShown || ScreenButtons.PeakInfoBusy;
  };
  // The paint erases the window, so nothing lies under the labels to put
  // back.
  links.ClearPeakLabels = [] { ClearPeakLabels(nullptr); };
  display::DistributionPlotLinks.ShowIntegrateButton = [] { ShowIntegrateButton(); };
  display::DistributionPlotLinks.HideIntegrateButton = [] { HideIntegrateButton(); };
  DistributionCommandLinks.HideIntegrateButton = [] { HideIntegrateButton(); };
  ::ShowNoiseButtons = [w](int redraw) { PlaceNoiseButtons(redraw ? w : nullptr); };
  ::HideNoiseButtons = [w](int redraw) { RemoveNoiseButtons(redraw ? w : nullptr); };
  // Holds no window pointer, unlike the noise hooks above.
  PreferenceLinks.LoadIntegrationRanges = [] { LoadIntegrationRanges(); };
}

void RemoveInteractionHooks() {
  auto& links = display::MainDisplayLinks;
  links.PaintScreenButtons = links::Unwired;
  links.PeakLabelsActive = links::Unwired;
  links.ClearPeakLabels = links::Unwired;
  display::DistributionPlotLinks.ShowIntegrateButton = links::Unwired;
  // Clearing the plots after the window is gone still hides its buttons:
  // with the window they went too, so there is nothing left to hide.
  display::DistributionPlotLinks.HideIntegrateButton = [] {};
  DistributionCommandLinks.HideIntegrateButton = [] {};
  ::ShowNoiseButtons = [](int) {};
  ::HideNoiseButtons = [](int) {};
  // Resets the button state itself, after the hooks that reach it are disconnected.
  ResetScreenButtons();
}

void RegisterInteractionCommands(CommandTable& table) {
  RegisterDistributionToolCommands(table);
  table.Add(837, &CmToggleMouseSliding, false, "CmToggleMouseSliding");
}
