/*
 * Carries out the view, print and copy commands of the main window and enters them, with those of
 * the display options and tool plots, in the command table. CmDataRange computes a range from the
 * scans, stores it in DisplayRangeStack and applies it to the data plot. Commands that change what
 * the plots show render them first and then invalidate the window. Printing and screenshots work
 * on the window as a whole, through its paint function or its host's snapshot.
 */
#include "app/viewcmds/ViewCommands.h"

#include <algorithm>
#include <limits>

#include "app/support/CommandTable.h"
#include "models/FitOutcomeChecks.h"
#include "app/support/OptionBoxes.h"
#include "app/viewcmds/DisplayOptionCommands.h"
#include "app/support/ToolPlots.h"
#include "app/support/MainWindowLinks.h"
#include "app/support/ViewLinks.h"
#include "app/support/WindowHelpers.h"
#include "app/support/TXLAWindow.h"
#include "data/CommonRadialGrid.h"
#include "data/DataSetLinks.h"
#include "data/ScanDataSet.h"
#include "display/MainPlots.h"
#include "display/ResidualHistogramPlot.h"
#include "state/PaintState.h"
#include "models/FitDriver.h"
#include "models/TempParameterFile.h"
#include "state/DistributionSettingsRecords.h"
#include "state/ModelParameters.h"
#include "plot/CWINPlot.h"
#include "tools/DlsConversions.h"

DisplayRangeStackRecord DisplayRangeStack;

namespace {

void ShowViewBox(TXLAWindow& window, const std::string& text, const std::string& caption,
                 platform::BoxIcon icon = platform::BoxIcon::None) {
  platform::BoxRequest box;
  box.owner = window.Handle();
  box.text = text;
  box.caption = caption;
  box.icon = icon;
  // Keeps the window marked busy until the user has closed the box.
  DialogBusyScope busy(window);
  platform::Current().ShowMessageBox(box);
}

// Starts inverted, with min above max, so that the first sample replaces both limits. A range
// still inverted afterwards means that no sample was seen, which CmDataRange tests with max >=
// min.
struct SignalRange {
  float min = std::numeric_limits<float>::max();
  float max = std::numeric_limits<float>::lowest();
};

// Over every scan's signal on the common grid, inside the grid's fit range.
SignalRange GridSignalRange() {
  const auto& g = CommonRadialGrid;
  const auto& d = ScanDataSet;
  SignalRange range;
  if (g.CommonGridSize <= 0 || g.GridFirstFitIndex < 1) return range;
  // The grid arrays are indexed from one, so the last index may equal CommonGridSize but not pass
  // it.
  const int last = std::min(g.GridLastFitIndex, g.CommonGridSize);
  for (int k = 1; k <= d.NFILES; ++k) {
    const float* s = g.ResampledSignals[d.ScanTimeOrder[k]];
    if (s == nullptr) continue;
    for (int j = g.GridFirstFitIndex; j <= last; ++j) {
      // The running limit comes first on purpose: std::min and std::max return their first
      // argument when the comparison is false, so a NaN sample leaves the range as it was.
      range.min = std::min(range.min, s[j]);
      range.max = std::max(range.max, s[j]);
    }
  }
  return range;
}

}  // namespace

void CmDataRange(TXLAWindow& window) {
  const auto& d = ScanDataSet;
  if (d.NFILES <= 0) return;
  auto& stack = DisplayRangeStack;
  // Once the stack is full the level stays at MaxLevel, and the new range overwrites the topmost
  // one.
  stack.Level = std::min(stack.Level + 1, DisplayRangeStackRecord::MaxLevel);
  const int level = stack.Level;

  const auto& mismatch = CorrectionOptions.BufferMismatch;
  // The left edge lies 0.01 before the meniscus, and further by MeniscusDifference when the
  // mismatch correction is on: 6.0 with a difference of 0.05 gives 5.94.
  float rmin = ModelParameters.Meniscus - 0.01f;
  if (mismatch.On) rmin -= static_cast<float>(mismatch.MeniscusDifference);
  const auto& g = CommonRadialGrid;
  const bool grid =
      g.CommonGridSize > 0 && g.GridLastFitIndex >= 1 && g.GridLastFitIndex <= g.CommonGridSize;
  // Without a usable grid index the right edge equals the left one, which makes the test below
  // choose the plain rendering.
  const float rmax = grid ? g.CommonGrid[g.GridLastFitIndex] + 0.01f : rmin;
  const SignalRange s = GridSignalRange();
  const bool signals = s.max >= s.min;
  stack.MinRadius[level] = rmin;
  stack.MaxRadius[level] = rmax;
  // The margin of 0.1 on each side gives even a flat signal some height: a constant 0.5 is shown
  // from 0.4 to 0.6. Without samples both limits are 0, and the test below fails.
  stack.MinSignal[level] = signals ? s.min - 0.1f : 0.0f;
  stack.MaxSignal[level] = signals ? s.max + 0.1f : 0.0f;

  CWINPlot* plot = display::MainPlots.DataPlot.get();
  // Only a range with positive width and height is put on the plot; otherwise RenderDataPlot draws
  // it without the range computed here.
  if (plot && rmax > rmin && stack.MaxSignal[level] > stack.MinSignal[level]) {
    plot->SetRanges(rmin, rmax, stack.MinSignal[level], stack.MaxSignal[level]);
    plot->Render();
  } else {
    display::RenderDataPlot(false);
  }
  display::UpdateResiduals(true);
  display::UpdateHistogramPlot(true);
  InvalidateMainWindow(window);
}

bool ShowLastFitInfo(TXLAWindow& window) {
  // Data loaded, edited or a model changed since the last Run or Fit: the
  // text would present the old result (its rmsd, its steps) as this one's.
  if (ScanDataSet.DataChanged || !ResultOfModelInForce()) {
    // Cleared as well as refused, so that later paints do not bring back the text of the outdated
    // result.
    PaintState.FitResultShown = false;
    return false;
  }
  if (FitDisplayLinks.FitResultText) FitDisplayLinks.FitResultText(window.Handle());
  // Asked for, the text stays through later paints like a new result's.
  PaintState.FitResultShown = true;
  return true;
}

void CmShowLastFitInfo(TXLAWindow& window) {
  // ShowLastFitInfo reports refusal only by its return value, so the explanation to the user is
  // given here.
  if (ShowLastFitInfo(window)) return;
  ShowOkBox(window,
            "The data or the model changed since the last Run or Fit: no result of them can be "
            "shown.\nRun or Fit first.",
            "Show Last Fit Info Again", platform::BoxIcon::Information);
}

void CmCopyScreenshot(TXLAWindow& window) {
  platform::WindowHost* host = window.Host();
  if (host == nullptr) return;
  const platform::RgbImage image = host->Snapshot();
  // An empty snapshot leaves the clipboard with what it held before.
  if (image.IsEmpty()) return;
  platform::Current().SetClipboardBitmap(image);
}

// The client area on one page: the window paints itself in its printing
// form (plots in black, optionally the last fit's lines) into the page.
void CmPrint(TXLAWindow& window) {
  platform::WindowHost* host = window.Host();
  platform::PrintRequest page;
  page.owner = window.Handle();
  page.title = "Taluvo Printout";
  // Without a host there is no client size to take, so a page of 1400 by 1000 stands in for it.
  page.area = host ? host->ClientSize() : platform::Size{1400, 1000};
  page.paint = [&window](platform::Canvas& canvas) {
    // Set only while the window paints for the printout, whatever happens.
    struct PrintingScope {
      // The flag is tied to the paint callback and not to the whole print call, so it is not set
      // while PrintPage does anything else. The destructor clears it even if painting throws.
      PrintingScope() { PaintState.PrintingFlag = true; }
      ~PrintingScope() { PaintState.PrintingFlag = false; }
    } printing;
    MainWindowLinks.PaintWindow(window, canvas, false);
  };
  platform::Current().PrintPage(page);
}

void CmPrinterSetup(TXLAWindow& window) {
  platform::Current().PrinterSetup(window.Handle());
}

void CmToggleExportMatrices(TXLAWindow& window) {
  // A reference into the shared settings, so the toggle takes effect there before the box reports
  // the new state.
  bool& on = DistributionSettings.ExportMatricesOn;
  on = !on;
  ShowViewBox(window, on ? "Export Matrices is ON" : "Export Matrices is OFF", "ERROR");
}

void CmToggleIntensityFieldACF(TXLAWindow& window) {
  auto& d = ScanDataSet;
  if (!DlsDataMode || d.NFILES <= 0 || d.DlsRecords.size() < d.NFILES) return;
  // Scan 1 decides the direction for all scans. It is read once before the loop, so that
  // converting scan 1 cannot turn the direction for the rest.
  const bool toIntensity = d.DlsRecords[1].HoldsFieldAcf;
  for (int i = 1; i <= d.NFILES; ++i) {
    // The conversion works in place on the scan's own signal array, with the scan's DLS record
    // passed along. Nothing in this function sets HoldsFieldAcf, so the direction of the next
    // toggle depends on how the conversions leave the record.
    float* values = d.ScanSignal[i].data();
    if (toIntensity)
      ToIntensityACF(d.ScanPointCount[i], values, d.DlsRecords[i]);
    else
      ToFieldACF(d.ScanPointCount[i], values, d.DlsRecords[i]);
  }
  const char* title =
      toIntensity ? "g(2)-1 intensity autocorrelation " : "g(1) field autocorrelation ";
  // Either plot may be absent. The titles are set before the rendering below so that the new
  // drawing already carries them.
  for (CWINPlot* plot : {display::MainPlots.DataPlot.get(), display::MainPlots.ResidualPlot.get()})
    if (plot) plot->SetYTitle(title);
  display::RenderDataPlot(false);
  display::UpdateResiduals(true);
  InvalidateMainWindow(window);
}

// Ties menu item numbers to their handlers. The numbers 504, 505, 506 and 943 are repeated as
// constants in DisplayOptionCommands.cpp for the check marks, and 517 in WindowHelpers.cpp as the
// place to insert an item, so a changed number has to be changed there too.
void RegisterViewCommands(CommandTable& table) {
  table.Add(518, &CmDataRange, true, "CmDataRange");
  table.Add(517, &CmShowLastFitInfo, true, "CmShowLastFitInfo");
  table.Add(646, &CmCopyScreenshot, false, "CmCopyScreenshot");
  table.Add(234, &CmPrint, true, "CmPrint");
  table.Add(233, &CmPrinterSetup, true, "CmPrinterSetup");
  table.Add(877, &CmToggleExportMatrices, false, "CmToggleExportMatrices");
  table.Add(898, &CmToggleIntensityFieldACF, false, "CmToggleIntensityFieldACF");
  table.Add(592, &CmChangeFitUpdatingPreferences, false, "CmChangeFitUpdatingPreferences");
  table.Add(504, &CmShowResidualsBitmap, true, "CmShowResidualsBitmap");
  table.Add(943, &CmShowResidualsHistogram, false, "CmShowResidualsHistogram");
  table.Add(537, &CmShowTemperaturePlot, false, "CmShowTemperaturePlot");
  table.Add(946, &CmShowRotorSpeedPlot, false, "CmShowRotorSpeedPlot");
  table.Add(505, &CmBlackAndWhite, true, "CmBlackAndWhite");
  table.Add(506, &CmContinuousShading, true, "CmContinuousShading");
  table.Add(507, &CmCopyResidualsBitmap, true, "CmCopyResidualsBitmap");
}
