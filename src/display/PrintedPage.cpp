/*
 * Composes one printed page by replaying recorded pictures and drawing lines into a canvas whose
 * mapping the caller has set. The plots are rendered with black curves, their pictures are played,
 * and at the end they are rendered once more in their screen colours. Residuals, model curves and
 * fitted noise depend on one check of the fit result made at the start, while the distribution has
 * a check of its own. The canvas state is saved first and restored last, so the pictures played in
 * between leave no settings behind.
 */
#include "display/PrintedPage.h"

#include <cmath>
#include <vector>

#include "state/ModelSelection.h"
#include "data/CommonRadialGrid.h"
#include "data/DataSetLinks.h"
#include "data/InitialDistribution.h"
#include "data/ScanDataSet.h"
#include "display/DirectRedraws.h"
#include "display/DisplayLinks.h"
#include "display/MainPlots.h"
#include "display/ResidualHistogramPlot.h"
#include "display/ScanColours.h"
#include "display/WindowCoordinates.h"
#include "state/CursorLines.h"
#include "models/FitOutcomeChecks.h"
#include "state/MainPlotLayout.h"
#include "state/ScreenModes.h"
#include "state/FitControl.h"
#include "state/ModelParameters.h"

namespace display {

namespace {

constexpr int kPrintedOverlayLineStyle = -1;

// Colours of every curve of the plot, to be put back after a black print.
std::vector<platform::Color> CurveColours(const CWINPlot& plot) {
  std::vector<platform::Color> colours;
  for (int c = 0; c < plot.nCurves; ++c) colours.push_back(plot.GetCurveColor(c));
  return colours;
}

// Stops at the shorter of the two lists, so a plot whose curve count differs from the saved list
// does not read past its end.
void SetCurveColours(CWINPlot& plot, const std::vector<platform::Color>& colours) {
  for (int c = 0; c < plot.nCurves && c < static_cast<int>(colours.size()); ++c)
    plot.SetCurveColor(c, colours[static_cast<std::size_t>(c)]);
}

void Play(platform::Canvas& page, const platform::Metafile& picture) {
  picture.Play(page);
}

// Model curves in the given colour (black), or each in its scan's colour.
void PlayModelCurves(platform::Canvas& page, const CWINPlot& plot, bool black) {
  auto& d = ScanDataSet;
  // The index i is a rank in time order: it picks the colour, while ScanTimeOrder[i] gives the
  // scan whose curve is drawn in it.
  for (int i = 1; i <= d.NFILES; ++i) {
    const platform::Color colour = black ? platform::kBlack : ScanColour(i);
    Play(page, ModelCurveOverlay(plot, d.ScanTimeOrder[i], colour, kPrintedOverlayLineStyle, 1));
  }
}

void PlayNoiseOverlay(platform::Canvas& page, const CWINPlot& plot) {
  if (FitControl.TINoiseFitted)
    Play(page, TINoiseOverlay(plot, platform::kBlack, kPrintedOverlayLineStyle, 1));
}

// Needs both the experimental setting and at least one loaded point; otherwise the page gets no
// such curve.
void PlayInitialDistribution(platform::Canvas& page, const CWINPlot& plot) {
  auto& initial = InitialDistribution;
  if (ModelParameters.InitialConcentrationExperimental && initial.Count > 0)
    Play(page, plot.RenderOverlayArrays(initial.Radius.data(), initial.Signal.data(), initial.Count,
                                        platform::Rgb(0, 255, 0), kPrintedOverlayLineStyle, 0));
}

// The meniscus, reference meniscus, bottom and fit-limit lines in the
// page's pen, in client pixels that the page's mapping places.
void DrawPageLines(platform::Canvas& page, const CWINPlot& plot) {
  const auto& d = ScanDataSet;
  const KeyCursorMode mode = CursorLineState.Mode;
  const auto& l = MainPlotLayout;
  // Layout heights are thousandths of the client height: a DataTop of 100 in a window 800 pixels
  // high gives row 80.
  const int top = static_cast<int>(std::floor(l.DataTop * l.ClientHeight / 1000.0f));
  const int bottom = static_cast<int>(std::floor(l.DataBottom * l.ClientHeight / 1000.0f));
  const auto line = [&](float value) {
    const int x = ValueToWindowX(plot, value);
    page.MoveTo({x, top});
    page.LineTo({x, bottom});
  };
  // A value of 0 means that the line is not set. A line is also left out while the cursor mode for
  // placing it is active. The reference meniscus is nested here, so it appears only together with
  // the meniscus itself.
  const float meniscus = ModelParameters.Meniscus;
  if (meniscus != 0.0f && mode != KeyCursorMode::SetMeniscusOrBottom) {
    line(meniscus);
    const std::optional<float> reference =
        MainDisplayLinks.ReferenceMeniscus ? MainDisplayLinks.ReferenceMeniscus() : std::nullopt;
    if (reference && mode != KeyCursorMode::SetReferenceMeniscus) line(*reference);
  }
  // The bottom line is drawn in every cursor mode, unlike the meniscus, and so is the right fit
  // limit below, unlike the left one.
  if (ModelParameters.Bottom != 0.0f) line(ModelParameters.Bottom);
  if (d.FitLeftLim != 0.0f && mode != KeyCursorMode::SetFitLimit) line(d.FitLeftLim);
  if (d.FitRightLim != 0.0f) line(d.FitRightLim);
}

// Any answer other than Yes counts as a no.
bool AskForFitInformation(platform::WindowHandle owner) {
  platform::BoxRequest box;
  box.owner = owner;
  box.text = "print with last best-fit information?";
  box.caption = "Printing";
  box.icon = platform::BoxIcon::Question;
  box.buttons = platform::BoxButtons::YesNo;
  return platform::Current().ShowMessageBox(box) == platform::BoxAnswer::Yes;
}

}  // namespace

void PrintMainPlots(platform::Canvas& page, platform::WindowHandle owner) {
  const auto& o = MainDisplayOptions;
  CWINPlot* data = MainPlots.DataPlot.get();
  // The page shows what the screen shows: no model curves, residuals or
  // fitted noise but those of the model and data in force.
  const bool fitResult = FitResultOnPlots();
  // Left null without a valid fit result, which also switches off each later step for the residual
  // plot.
  CWINPlot* residuals = fitResult ? MainPlots.ResidualPlot.get() : nullptr;
  page.Save();
  if (o.ShowResiduals && fitResult) {
    // Must come before the rendering below, so that the recorded picture holds current residuals;
    // the histogram follows because it counts those residuals.
    UpdateResiduals(true);
    if (o.ShowResidualsHistogram) UpdateHistogramPlot();
  }
  // The page shows the scans in black; the screen gets its colours back.
  std::vector<platform::Color> dataColours, residualColours;
  for (auto [plot, saved] :
       {std::pair{data, &dataColours}, std::pair{residuals, &residualColours}}) {
    if (!plot) continue;
    *saved = CurveColours(*plot);
    // The colours matter only while Render records the picture. They can be put back straight
    // afterwards, and the recorded picture stays black until the next Render.
    SetCurveColours(*plot, std::vector<platform::Color>(saved->size(), platform::kBlack));
    plot->Render();
    SetCurveColours(*plot, *saved);
  }
  if (data && o.ShowData) Play(page, data->hMetaFile);
  const ModelKind kind = ModelSelection.Kind;
  // Nor a distribution of another model or of other data.
  if ((IsContinuousModel(kind) || IsVanHoldeWeischetFamily(kind)) &&
      DistributionOfResultInForce() && !ScreenModes.DisplayHoldForCalibration &&
      MainDisplayLinks.RedrawDistributionPlot)
    Play(page, MainDisplayLinks.RedrawDistributionPlot());
  if (data) {
    // An unset link counts as no model curves.
    const bool modelCurves =
        fitResult && MainDisplayLinks.ModelCurvesReady && MainDisplayLinks.ModelCurvesReady();
    if (o.ShowData) {
      // With the data shown, the model curves are played twice: here in scan colours, and again in
      // black after the lines, so that black ends on top. With the data hidden only the black pass
      // runs.
      if (modelCurves) PlayModelCurves(page, *data, false);
      PlayInitialDistribution(page, *data);
      if (fitResult) PlayNoiseOverlay(page, *data);
    }
    if (o.ShowResiduals && residuals) Play(page, residuals->hMetaFile);
    // Depends on the data plot alone, whose x scale places every line, so the lines appear even
    // when the data are hidden.
    DrawPageLines(page, *data);
    if (modelCurves) PlayModelCurves(page, *data, true);
    if (fitResult) PlayNoiseOverlay(page, *data);
  }
  if (AskForFitInformation(owner) && MainDisplayLinks.PaintFitResultLines)
    MainDisplayLinks.PaintFitResultLines(page, 300, 100);
  // The recorded pictures still hold black curves. Without this second rendering the screen would
  // replay them in black, although the colours themselves were restored long before.
  if (data) data->Render();
  if (residuals) residuals->Render();
  page.Restore();
}

}  // namespace display
