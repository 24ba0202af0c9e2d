// The right mouse button of the main window: a rubber band over the data
// plot zooms it (the zoom levels kept on the display-range stack), one over
// the lower part of the window picks a range of the distribution to rescale
// or integrate; a double click steps the zoom back, restores the
// distribution's full scale or reads out the molar mass at a sedimentation
// coefficient.

#include <algorithm>
#include <cmath>

#include "app/equilibrium/MwScreenInput.h"
#include "app/interaction/CursorActions.h"
#include "app/commands/DistributionPeaks.h"
#include "app/commands/DistributionTools.h"
#include "app/support/InteractionState.h"
#include "app/interaction/PlotInput.h"
#include "app/support/WindowDrawing.h"
#include "state/ModelSelection.h"
#include "app/viewcmds/ViewCommands.h"
#include "app/support/WindowHelpers.h"
#include "app/support/TXLAWindow.h"
#include "display/CursorLineDrawing.h"
#include "display/DistributionPlot.h"
#include "display/MainPlots.h"
#include "display/WindowCoordinates.h"
#include "state/DistributionPlotState.h"
#include "state/MainPlotLayout.h"
#include "state/PaintState.h"
#include "state/ComputationAbort.h"
#include "ui/Sounds.h"
#include "distributions/ContiGrid.h"

namespace {

// True tells the handler to drop the event, and during a run or fit the event also requests the
// stop. A false result guarantees a data plot, which the handlers rely on when they dereference
// it.
bool Guarded(TXLAWindow& window) {
  if (PaintState.ToolPlotShown || PaintState.AdHocToolPlotShown || window.DialogBusy) return true;
  if (window.RunBusy || window.FitBusy) {
    ComputationAbort.Stop();
    return true;
  }
  return !display::MainPlots.DataPlot;
}

int RowOf(int thousandths) {
  // Row 950 in a client 800 high is 760.
  return static_cast<int>(std::floor(thousandths * MainPlotLayout.ClientHeight / 1000.0f));
}

void CancelOpenRangeQuestion(TXLAWindow& window) {
  const auto& s = LineMoveState;
  // Only an open question about a meniscus or bottom range is declined; any other pending move
  // outlives the right button and is repositioned after a zoom.
  if (s.MoveAwaitsConfirm && (s.MeniscusRangeQuestion || s.BottomRangeQuestion))
    ApplyCursorAction(window, false);
}

// A pending line keeps its value; its column follows the new ranges.
void ReplacePendingLine() {
  auto& s = LineMoveState;
  if (s.MoveAwaitsConfirm && display::MainPlots.DataPlot)
    s.MovedLinePixel =
        display::ValueToWindowX(*display::MainPlots.DataPlot, CursorLineState.CursorValue);
}

void ZoomDataPlot(int x1, int x2, int yTop, int yBottom) {
  CWINPlot& plot = *display::MainPlots.DataPlot;
  auto& stack = DisplayRangeStack;
  // At the deepest level the stack stops growing and a further zoom overwrites the top entry.
  // Level 0 is never written here, as it stands for the automatic ranges.
  stack.Level = std::min(stack.Level + 1, DisplayRangeStackRecord::MaxLevel);
  const int level = stack.Level;
  // The corners are converted while the plot still has its old ranges, so this must come before
  // the new ones are set.
  stack.MinRadius[level] = display::WindowXToValue(plot, x1);
  stack.MaxRadius[level] = display::WindowXToValue(plot, x2);
  // Window rows grow downwards, so the lower edge of the band gives the smallest signal.
  stack.MinSignal[level] = display::WindowYToValue(plot, yBottom);
  stack.MaxSignal[level] = display::WindowYToValue(plot, yTop);
  plot.SetRanges(stack.MinRadius[level], stack.MaxRadius[level], stack.MinSignal[level],
                 stack.MaxSignal[level]);
  plot.Render();
}

// The models for which a Ctrl double click on the distribution reads out a molar mass; for the
// others it restores the full scale.
bool ReadoutModel(ModelKind k) {
  using M = ModelKind;
  switch (k) {
    case M::ContinuousCS:
    case M::ZoneCS:
    case M::LsGStar:
    case M::LsGStarOneDiscrete:
    case M::HybridCSLsGStar:
    case M::CSWithOneDiscrete:
    case M::CSWithMsTable:
    case M::CSConformationalChange:
    case M::CSBimodalFf0:
    case M::CSBimodalFf0OneDiscrete:
    case M::CSFlotation:
    case M::CSFixFf0FloatingVbar:
    case M::CSGeneralScalingLaw:
    case M::CSWormlikeChain:
    case M::CSInvariantD:
    case M::CSLinearRods:
      return true;
    default:
      return false;
  }
}

}  // namespace

void HandleRightButtonDown(TXLAWindow& window, int, platform::Point point) {
  if (Guarded(window) || window.RightButtonDown) return;
  auto& b = RubberBand;
  auto& r = RangeSelection;
  platform::Point anchor = point;
  // A one-dimensional integration range has no height of its own, so the band starts from a fixed
  // row near the bottom and the mouse move fixes its other edge.
  if (r.IntegrationPending && !IsTwoDimensionalModel(ModelSelection.Kind)) anchor.y = RowOf(950);
  // All corners start at the anchor, so the first erase of the tracking covers an empty rectangle
  // and leaves no trace.
  b.BandAnchor = b.BandCorner = b.BandPreviousCorner = anchor;
  b.BandReachLeft = b.BandReachRight = anchor.x;
  window.RightButtonDown = true;
  platform::WindowHost* host = window.Host();
  if (IsPastDistributionPlotEdge(point.x, point.y)) {
    if (host) host->SetCursor(platform::CursorShape::Cross);
    r.RescalePending = r.RangeRectangleArmed = r.RangeRectangleActive = true;
  } else {
    r.RangeRectangleActive = false;
    b.ZoomBandOnDataPlot = IsOverDataPlot(point.x, point.y);
    // A press over neither plot starts no band. The button still counts as down, and its release
    // finds the band inactive and just resets the state.
    if (!b.ZoomBandOnDataPlot) return;
  }
  b.RubberBandActive = true;
  if (host) {
    // With the mouse captured the release arrives even when the pointer has left the window, so
    // the band cannot stay open.
    host->CaptureMouse(true);
    host->SetCursor(platform::CursorShape::Cross);
  }
}

void HandleRightButtonUp(TXLAWindow& window, int, platform::Point) {
  if (Guarded(window)) return;
  auto& b = RubberBand;
  auto& r = RangeSelection;
  if (window.RightButtonDown) {
    platform::WindowHost* host = window.Host();
    // Takes the last band off the window, since a second XOR of the same corners restores the
    // pixels.
    display::XorRectangle(host, true, b.BandAnchor.x, b.BandAnchor.y, b.BandCorner.x,
                          b.BandCorner.y);
    ShowDirectDrawing(window);
    // The band may be drawn in any direction, so the corners are sorted before they become ranges.
    const int x1 = std::min(b.BandAnchor.x, b.BandCorner.x);
    const int x2 = std::max(b.BandAnchor.x, b.BandCorner.x);
    const int yTop = std::min(b.BandAnchor.y, b.BandCorner.y);
    const int yBottom = std::max(b.BandAnchor.y, b.BandCorner.y);
    // A click is not a zoom: the band must be wider than 10 pixels.
    // On the M* screen a pending basis drag takes the band instead of a zoom.
    const bool basis = x2 - x1 > 10 && b.RubberBandActive && MwScreenRightDrag(window, x1, x2);
    // The width limit is strict: a drag from 200 to 210 is a click, one to 211 is a band.
    if (!basis && x2 - x1 > 10 && b.RubberBandActive) {
      CWINPlot* dist = display::DistributionPlots.DistributionPlot.get();
      if (b.ZoomBandOnDataPlot) {
        ZoomDataPlot(x1, x2, yTop, yBottom);
      } else if (r.RangeRectangleActive && dist != nullptr) {
        // Both ends are read before either action runs, because rescaling may change the axis they
        // are measured on.
        const float s1 = display::WindowXToValue(*dist, x1);
        const float s2 = display::WindowXToValue(*dist, x2);
        if (r.IntegrationPending)
          IntegrateDistributionRange(window, s1, s2, dist->SecondaryYValueAt(yBottom),
                                     dist->SecondaryYValueAt(yTop));
        if (r.RescalePending) RescaleDistributionToRange(window, s1, s2);
      }
      // Remembered for the double click, which then restores the stored signal range together with
      // the radii.
      b.ZoomedByRubberBand = true;
      if (!r.RescalePending) InvalidateMainWindow(window);
    }
    if (host) {
      host->CaptureMouse(false);
      host->SetCursor(platform::CursorShape::Arrow);
    }
    window.RightButtonDown = false;
    b.RubberBandActive = false;
    b.ZoomBandOnDataPlot = false;
    r.RangeRectangleActive = false;
    // A plain click leaves nothing armed for a later band.
    if (x2 - x1 <= 10 && !r.IntegrationPending) {
      r.RescalePending = false;
      r.RangeRectangleArmed = false;
    }
    // Done once the zoom has set the new ranges, or the pending line would keep the column of the
    // old scale.
    ReplacePendingLine();
  }
  CancelOpenRangeQuestion(window);
}

void HandleRightButtonDblClk(TXLAWindow& window, int modifiers, platform::Point point) {
  DistributionPlotState.FMModelJustSet = false;
  if (Guarded(window) || LineMoveState.LineDragActive) return;
  RubberBand.ZoomBandOnDataPlot = false;
  RangeSelection.RangeRectangleActive = false;
  CancelOpenRangeQuestion(window);
  if (IsPastDistributionPlotEdge(point.x, point.y)) {
    // The flags are compared as a whole, so Ctrl together with Shift does not ask for the readout.
    if (modifiers == (kMkRButton | kMkControl) && ReadoutModel(ModelSelection.Kind)) {
      ShowMolarMassReadout(window, point);
      return;
    }
    CmFullscaleDistributionPlot(window);
    InvalidateMainWindow(window);
    return;
  }
  auto& stack = DisplayRangeStack;
  CWINPlot& plot = *display::MainPlots.DataPlot;
  // From level 2 this returns to the ranges of level 1, and from level 1 to the automatic ranges.
  // At level 0 it would reach -1, so the level is put back to 0 and a sound tells that there is
  // nothing left to undo.
  stack.Level -= 1;
  if (stack.Level < 0) {
    stack.Level = 0;
    PlayOkSound();
    return;
  }
  const int level = stack.Level;
  if (level == 0)
    plot.SetAutoRanges();
  else if (RubberBand.ZoomedByRubberBand)
    plot.SetRanges(stack.MinRadius[level], stack.MaxRadius[level], stack.MinSignal[level],
                   stack.MaxSignal[level]);
  else
    plot.SetXRangeAutoY(stack.MinRadius[level], stack.MaxRadius[level]);
  plot.Render();
  ReplacePendingLine();
  InvalidateMainWindow(window);
}
