/*
 * Redraws the data, residual and distribution plots directly on a canvas by replaying metafile
 * pictures stretched to the client size. For the data plot the layers go on in a fixed order: the
 * stored picture, the solid lines, the inverting cursor line, then the overlays of model curves,
 * TI noise and initial distribution. Plots that do not exist are skipped, and display links are
 * tested before they are called, since they may be unset. The window overloads at the end supply
 * canvas and client size, and skip a null window.
 */
#include "display/DirectRedraws.h"

#include "state/ModelSelection.h"
#include "data/CommonRadialGrid.h"
#include "data/DataSetLinks.h"
#include "data/InitialDistribution.h"
#include "data/ScanDataSet.h"
#include "display/CursorLineDrawing.h"
#include "display/DisplayLinks.h"
#include "display/MainPlots.h"
#include "display/ScanColours.h"
#include "display/WindowCoordinates.h"
#include "models/FitOutcomeChecks.h"
#include "state/CursorLines.h"
#include "state/MainPlotLayout.h"
#include "state/ScreenModes.h"
#include "state/FitControl.h"
#include "state/ModelParameters.h"
#include "plot/PlotSettings.h"

namespace display {

namespace {

constexpr int kRedrawOverlayLineStyle = -1;

template <class Draw>
void RedrawOnClientArea(platform::WindowHost* window, Draw draw) {
  if (window) draw(window->ClientCanvas(), window->ClientSize());
}

// The solid lines of RedrawDataPlotNow: the ranges are left out, and the
// lines the keyboard cursor is placing.
void DrawDataPlotLines(platform::Canvas& window, const CWINPlot& plot) {
  const auto& d = ScanDataSet;
  const KeyCursorMode mode = CursorLineState.Mode;
  const bool mstar = ScreenModes.MStarScreenActive;
  const auto line = [&](float value, CursorLineKind kind) {
    DrawCursorLine(window, ValueToWindowX(plot, value), CursorLineColour(kind));
  };
  const float meniscus = ModelParameters.Meniscus;
  // The reference meniscus is handled inside this branch, so it also disappears when the meniscus
  // is 0 or is being placed by keyboard.
  if (meniscus != 0.0f && mode != KeyCursorMode::SetMeniscusOrBottom) {
    line(meniscus, CursorLineKind::MeniscusLine);
    const std::optional<float> reference =
        MainDisplayLinks.ReferenceMeniscus ? MainDisplayLinks.ReferenceMeniscus() : std::nullopt;
    // Of the lines drawn here, only this one is tested against the plot frame first.
    if (reference && mode != KeyCursorMode::SetReferenceMeniscus &&
        InsidePlotFrameX(plot, *reference))
      line(*reference, CursorLineKind::ReferenceMeniscusLine);
  }
  // Bottom and right fit limit do not depend on the keyboard mode; only the meniscus, its
  // reference and the left fit limit are held back.
  if (ModelParameters.Bottom != 0.0f) line(ModelParameters.Bottom, CursorLineKind::BottomLine);
  if (d.FitLeftLim != 0.0f && !mstar && mode != KeyCursorMode::SetFitLimit)
    line(d.FitLeftLim, CursorLineKind::FitLeftLine);
  if (d.FitRightLim != 0.0f && !mstar) line(d.FitRightLim, CursorLineKind::FitRightLine);
}

}  // namespace

// Maps plot space onto the whole client area, scaling width and height separately: with a client
// half as wide as plot space, a point at x = 200 lands in column 100. The anisotropic mode is set
// before the extents because a fixed mode such as Text ignores them.
void ReplayInPlotSpace(platform::Canvas& window, platform::Size client,
                       const platform::Metafile& picture) {
  // Callers can pass on a picture without checking it; an empty one leaves the canvas untouched.
  if (picture.IsNull()) return;
  window.Save();
  window.SetMapMode(platform::MapMode::Anisotropic);
  window.SetWindowOrigin({0, 0});
  window.SetViewportOrigin({0, 0});
  window.SetWindowExtent(PlotSpaceSize());
  window.SetViewportExtent(client);
  picture.Play(window);
  window.Restore();
}

// While a fit runs its curves are shown without asking whether the result matches the model;
// otherwise a result counts only if it belongs to the model in force.
bool FitResultOnPlots(FitOverlays fit) {
  return fit == FitOverlays::InProgress || ResultOfModelInForce();
}

void ReplayDataPlotOverlays(platform::Canvas& window, platform::Size client, FitOverlays fit) {
  const CWINPlot* plot = MainPlots.DataPlot.get();
  if (!plot) return;
  auto& d = ScanDataSet;
  // Holds back both model curves and TI noise, so that neither is shown for a model it does not
  // belong to. The initial distribution further down does not depend on it.
  const bool fitResult = FitResultOnPlots(fit);
  if (fitResult && MainDisplayLinks.ModelCurvesReady && MainDisplayLinks.ModelCurvesReady()) {
    // The model curves in the colours of their data curves (time order).
    for (int i = 1; i <= d.NFILES; ++i)
      ReplayInPlotSpace(
          window, client,
          ModelCurveOverlay(*plot, d.ScanTimeOrder[i], ScanColour(i), kRedrawOverlayLineStyle, 1));
  }
  if (fitResult && FitControl.TINoiseFitted)
    ReplayInPlotSpace(window, client,
                      TINoiseOverlay(*plot, platform::kBlack, kRedrawOverlayLineStyle, 1));
  auto& initial = InitialDistribution;
  if (ModelParameters.InitialConcentrationExperimental && initial.Count > 0)
    ReplayInPlotSpace(
        window, client,
        plot->RenderOverlayArrays(initial.Radius.data(), initial.Signal.data(), initial.Count,
                                  platform::Rgb(0, 255, 0), kRedrawOverlayLineStyle, 0));
}

void RedrawDataPlotNow(platform::Canvas& window, platform::Size client, FitOverlays fit) {
  const CWINPlot* plot = MainPlots.DataPlot.get();
  if (!MainDisplayOptions.ShowData || !plot) return;
  ReplayInPlotSpace(window, client, plot->hMetaFile);
  DrawDataPlotLines(window, *plot);
  // The column is worked out afresh from the cursor's value, as the scaling may have changed.
  // Nothing is erased, because the picture has just been replayed over the old line and inverting
  // there again would leave a stray one. The call also records the new column, so the next cursor
  // move can remove this line.
  if (CursorLineState.CursorLineShown)
    XorCursorLine(window, ValueToWindowX(*plot, CursorLineState.CursorValue), false);
  // The overlays come last, so their curves lie on top of the lines.
  ReplayDataPlotOverlays(window, client, fit);
}

void RedrawResidualPlotsNow(platform::Canvas& window, platform::Size client) {
  if (!MainPlots.ResidualPlot) return;
  ReplayInPlotSpace(window, client, MainPlots.ResidualPlot->hMetaFile);
  // The histogram is drawn only along with an existing residual plot, and not for light-scattering
  // data.
  if (MainDisplayOptions.ShowResidualsHistogram && !DlsDataMode && MainPlots.AuxPlot)
    ReplayInPlotSpace(window, client, MainPlots.AuxPlot->hMetaFile);
}

void RedrawDistributionPlotNow(platform::Canvas& window, platform::Size client) {
  const ModelKind kind = ModelSelection.Kind;
  // Models outside these two groups get no distribution picture, so the link is not even called
  // for them.
  if (!IsContinuousModel(kind) && !IsVanHoldeWeischetFamily(kind)) return;
  if (!MainDisplayLinks.RedrawDistributionPlot) return;
  // The link returns the picture to replay; if that is empty, ReplayInPlotSpace draws nothing.
  ReplayInPlotSpace(window, client, MainDisplayLinks.RedrawDistributionPlot());
}

// The canvas and size arguments select the canvas overload, and the size is read at each call, so
// the picture fits the window's present size.
void RedrawDataPlotNow(platform::WindowHost* window, FitOverlays fit) {
  RedrawOnClientArea(
      window, [fit](platform::Canvas& c, platform::Size s) { RedrawDataPlotNow(c, s, fit); });
}
void RedrawResidualPlotsNow(platform::WindowHost* window) {
  RedrawOnClientArea(window,
                     [](platform::Canvas& c, platform::Size s) { RedrawResidualPlotsNow(c, s); });
}
void RedrawDistributionPlotNow(platform::WindowHost* window) {
  RedrawOnClientArea(
      window, [](platform::Canvas& c, platform::Size s) { RedrawDistributionPlotNow(c, s); });
}

}  // namespace display
