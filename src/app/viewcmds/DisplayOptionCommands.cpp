/*
 * Switches the display options for live fit updates, the residual bitmap and the residual
 * histogram, and copies the bitmap. Each command changes the shared MainDisplayOptions or
 * ResidualBitmapOptions record, and the on/off commands also set the check mark of their menu
 * item, so that record and menu agree. Questions to the user run inside the command, which
 * continues with the answer.
 */
#include "app/viewcmds/DisplayOptionCommands.h"

#include <string>

#include "app/support/OptionBoxes.h"
#include "app/support/ShellServices.h"
#include "app/support/ToolPlots.h"
#include "app/support/WindowHelpers.h"
#include "app/support/TXLAWindow.h"
#include "data/DataSetLinks.h"
#include "data/ResidualBitmap.h"
#include "data/ScanDataSet.h"
#include "data/ScanReaderOptions.h"
#include "display/MainPlots.h"
#include "state/MainPlotLayout.h"
#include "ui/Sounds.h"

namespace {

constexpr int kShowResidualsBitmapItem = 504;
constexpr int kBlackAndWhiteItem = 505;
constexpr int kContinuousShadingItem = 506;
constexpr int kShowResidualsHistogramItem = 943;

void Invalidate(TXLAWindow& window) {
  if (platform::WindowHost* host = window.Host()) host->Invalidate();
}

// The histogram as part of the main layout, switched and drawn anew.
void SetHistogramInLayout(TXLAWindow& window, bool on) {
  // The option is set before the layout call so that the main plots are arranged under the new
  // setting; the invalidation then brings them to the screen.
  MainDisplayOptions.ShowResidualsHistogram = on;
  window.CheckMenuItem(kShowResidualsHistogramItem, on);
  display::LayoutAndRenderMainPlots();
  Invalidate(window);
}

}  // namespace

void CmChangeFitUpdatingPreferences(TXLAWindow& window) {
  auto& o = MainDisplayOptions;
  const char* caption = "UPDATE DURING FIT";
  o.LiveUpdateDataPlot = AskYesNoBox(window, "data and fit plot?", caption);
  o.LiveUpdateResidualPlot = AskYesNoBox(window, "residuals plot?", caption);
  o.LiveUpdateResidualBitmap = AskYesNoBox(window, "residuals bitmap?", caption);
  o.LiveUpdateDistributionPlot = AskYesNoBox(window, "distribution plot?", caption);
  // The interval matters only if at least one plot is updated, so four times "no" skips this box.
  // The entry goes into a local copy and is stored only when the box returns true.
  if (o.LiveUpdateDataPlot || o.LiveUpdateResidualPlot || o.LiveUpdateResidualBitmap ||
      o.LiveUpdateDistributionPlot) {
    float interval = o.LiveUpdateInterval;
    if (EnterNumberBox(window, interval, interval, "max updating interval (sec)", caption))
      o.LiveUpdateInterval = interval;
  }
  PlayOkSound();
  ShellServices.WritePreferences(window);
}

void CmShowResidualsBitmap(TXLAWindow& window) {
  auto& o = MainDisplayOptions;
  if (o.ShowResidualsBitmap) {
    o.ShowResidualsBitmap = false;
    window.CheckMenuItem(kShowResidualsBitmapItem, false);
  } else {
    float scale = ResidualBitmapOptions.FullScale;
    // Leaving the box without a number does not cancel the command: the bitmap is still switched
    // on, with a full scale of 5.0 for fluorescence data or 0.05 otherwise, which replaces the
    // earlier scale.
    if (EnterNumberBox(window, scale, scale, "bitmap brightness full scale (0 for autoscale)",
                       "BITMAP BRIGHTNESS SCALE"))
      ResidualBitmapOptions.FullScale = scale;
    else
      ResidualBitmapOptions.FullScale = ScanReaderOptions.FluorescenceData ? 5.0f : 0.05f;
    o.ShowResidualsBitmap = true;
    window.CheckMenuItem(kShowResidualsBitmapItem, true);
  }
  Invalidate(window);
}

void CmBlackAndWhite(TXLAWindow& window) {
  auto& b = ResidualBitmapOptions;
  b.BlackAndWhite = !b.BlackAndWhite;
  window.CheckMenuItem(kBlackAndWhiteItem, b.BlackAndWhite);
  // Asked only on the way to black and white; going back to colour leaves HighlightExtremes at its
  // last answer.
  if (b.BlackAndWhite)
    b.HighlightExtremes =
        AskYesNoBox(window, "with red/magenta highlight of extremes?", "SET PREFERENCE");
}

void CmContinuousShading(TXLAWindow& window) {
  auto& b = ResidualBitmapOptions;
  b.ContinuousShading = !b.ContinuousShading;
  window.CheckMenuItem(kContinuousShadingItem, b.ContinuousShading);
}

void CmCopyResidualsBitmap(TXLAWindow& window) {
  // FitResultToExport decides whether there is a result to copy; when it returns false, the
  // clipboard is not touched and no sound is played.
  if (!FitResultToExport(window, "Copy Residuals Bitmap")) return;
  CopyResidualBitmap(window.Handle());
  PlayOkSound();
}

void CmShowResidualsHistogram(TXLAWindow& window) {
  if (DlsDataMode) return;
  // The question always offers the opposite of the current setting. With the histogram on, "yes"
  // takes it out of the layout and returns; "no" falls through to the single plot at the end, as
  // it does with the histogram off.
  if (MainDisplayOptions.ShowResidualsHistogram) {
    if (AskYesNoBox(window, "switch default histogram display off?", "SET PREFERENCE")) {
      SetHistogramInLayout(window, false);
      return;
    }
  } else if (AskYesNoBox(window, "switch default histogram display on?", "SET PREFERENCE")) {
    SetHistogramInLayout(window, true);
    return;
  }
  if (ScanDataSet.NFILES > 0) ShowResidualHistogramPlot(window);
}
