/*
 * Acts on the distribution plot from menu commands: integrates ranges, rescales the axes and
 * switches to the cumulative or molar-mass form. Integration and rescaling share one rectangle
 * prompt, and a pending flag in RangeSelection, set before the prompt, records which of the two
 * was asked for. With the ranges file switched on, integration skips the rectangle and takes its
 * limits from IntegrationRanges, reloaded from disk for each run. Commands that read numbers off
 * the result need one that belongs to the current model and data, while rescaling only needs a
 * plot.
 */
#include "app/commands/DistributionTools.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "app/clipboard/ClipboardTables.h"
#include "app/support/CommandTable.h"
#include "app/commands/DistributionCommands.h"
#include "app/support/RealtimeState.h"
#include "app/commands/DistributionPeaks.h"
#include "app/support/InteractionState.h"
#include "app/support/ScreenButtons.h"
#include "app/support/WindowDrawing.h"
#include "app/support/OptionBoxes.h"
#include "models/FitOutcomeChecks.h"
#include "app/support/PreferenceEntry.h"
#include "app/support/ProgramOptions.h"
#include "state/ModelSelection.h"
#include "state/ProgramPaths.h"
#include "app/support/WindowHelpers.h"
#include "app/support/TXLAWindow.h"
#include "data/DataSetLinks.h"
#include "data/ScanDataSet.h"
#include "display/DistributionPlot.h"
#include "state/DistributionPlotState.h"
#include "distributions/DistributionIntegration.h"
#include "distributions/StoredDistribution.h"
#include "state/DistributionResultRecords.h"
#include "numerics/MatrixFiles.h"
#include "numerics/OneBasedArrays.h"
#include "ui/Sounds.h"
#include "platform/BoundedFileRead.h"
#include "platform/ReplacingFile.h"

// The ranges in use. LoadIntegrationRanges refills it in place, whereas SelectIntegrationRangeFile
// replaces it only after a complete success.
IntegrationRangesRecord IntegrationRanges;

namespace {

constexpr int kUseRangesFileEntry = 10;  // line 11 of the preference file
constexpr int kUseRangesFileCommand = 644;

// Hands out a borrowed pointer, null while there is no plot. A realtime reload builds the plot
// anew, so fetch it for each use instead of keeping it.
CWINPlot* DistributionPlot() {
  return display::DistributionPlots.DistributionPlot.get();
}

// The plot the tools read numbers off (integrals, peaks, the integral or
// molar-mass form): none while the distribution is not the result of this
// model on these data, which the paint does not show then either.
CWINPlot* PlotOfResultInForce() {
  return DistributionOfResultInForce() ? DistributionPlot() : nullptr;
}

// The curve the plot shows: the projection of a two-dimensional display,
// else the distribution itself.
CCurve* DisplayedCurve() {
  // The projection is chosen only if it both exists and is flagged as shown. The result may be
  // null, which LargestY checks for.
  auto& p = display::DistributionPlots;
  if (p.Dist2DCurve && DistributionPlotState.Dist2DShown) return p.Dist2DCurve.get();
  return p.DistCurve.get();
}

float LargestY(float x0, float x1, bool everywhere) {
  CCurve* curve = DisplayedCurve();
  float ymax = 0.0f;
  if (curve == nullptr || curve->x() == nullptr || curve->y() == nullptr) return ymax;
  const CVector& x = *curve->x();
  const CVector& y = *curve->y();
  for (unsigned i = 0; i < x.count() && i < y.count(); ++i)
    if (everywhere || (x[i] >= x0 && x[i] <= x1)) ymax = std::max(ymax, y[i]);
  return ymax;
}

void SetArrowCursor(TXLAWindow& window) {
  if (window.Host()) window.Host()->SetCursor(platform::CursorShape::Arrow);
}

// Either flag is enough to count as transformed. Integration is refused in that state; the
// cumulative form is not.
bool StandardSTransformed() {
  return DistributionTransformed() || DistributionResult.DistAxisTransformed;
}

bool NotVanHoldeOrExtrapolation() {
  const ModelKind k = ModelSelection.Kind;
  return k != ModelKind::VanHoldeWeischet && k != ModelKind::ExtrapolateLsGStar;
}

std::string FolderOf(const std::string& path) {
  return std::filesystem::path(path).parent_path().string();
}

}  // namespace

void BeginDistributionIntegration(TXLAWindow& window) {
  auto& r = RangeSelection;
  auto& b = ScreenButtons;
  // A second call while the rectangle is still awaited cancels the request. The flags are dropped
  // together, so that a later drag is not taken for an integration or a rescale.
  if (r.RangeRectangleArmed) {
    r.RangeRectangleActive = r.RangeRectangleArmed = r.IntegrationPending = r.RescalePending =
        false;
    if (b.IntegrateButton) PaintButtonNow(window, *b.IntegrateButton);
    SetArrowCursor(window);
    return;
  }
  if (PlotOfResultInForce() == nullptr) return;
  if (b.PeakLabelCount > 0) ClearPeakLabels(&window);
  // Ranges from the file need no drag to wait for, so the button is toggled back and repainted
  // before the work starts.
  if (ProgramOptions.UseIntegrationRangesFile) {
    ToggleIntegrateButton();
    if (b.IntegrateButton) PaintButtonNow(window, *b.IntegrateButton);
    IntegrateRangesFromFile(window);
    return;
  }
  // Must be set before the prompt, which reads it to choose the title of its message.
  r.IntegrationPending = true;
  PromptRangeRectangle(window);
}

void PromptRangeRectangle(TXLAWindow& window) {
  if (DistributionPlot() == nullptr) return;
  if (ProgramOptions.WizardMessagesOn)
    ShowOkBox(window,
              "determine the range by drawing a rectangle while the right mouse button is down",
              RangeSelection.IntegrationPending ? "SELECT INTEGRATION RANGE" : "SELECT RANGE");
  if (window.Host()) window.Host()->SetCursor(platform::CursorShape::Cross);
  RangeSelection.RangeRectangleArmed = true;
}

void RescaleDistributionToRange(TXLAWindow& window, float x0, float x1) {
  // The request is used up first, even if there turns out to be no plot. The realtime copy of the
  // range is likewise stored before the plot is looked up.
  RangeSelection.RescalePending = false;
  RangeSelection.RangeRectangleArmed = false;
  // Each reload of the realtime update builds the distribution plot anew:
  // the update re-applies this range after it.
  if (RealtimeState.Active) {
    RealtimeState.RescalePending = true;
    RealtimeState.RescaleX1 = x0;
    RealtimeState.RescaleX2 = x1;
  }
  CWINPlot* plot = DistributionPlot();
  if (plot == nullptr) return;
  const float ymax = LargestY(x0, x1, false);
  // A range without a positive value would fix y from 0 to 0, which the
  // plot refuses: the y range is then found automatically.
  if (ymax > 0)
    plot->SetRanges(x0, x1, 0.0f, ymax);
  else
    plot->SetXRangeAutoY(x0, x1);
  InvalidateMainWindow(window);
}

void CmFullscaleDistributionPlot(TXLAWindow& window) {
  RangeSelection.RescalePending = false;
  RangeSelection.RangeRectangleArmed = false;
  CWINPlot* plot = DistributionPlot();
  CCurve* curve = display::DistributionPlots.DistCurve.get();
  if (plot == nullptr || curve == nullptr || curve->x() == nullptr || curve->x()->count() == 0)
    return;
  const CVector& x = *curve->x();
  // The x limits are the first and last grid points of the distribution, but the height comes from
  // the displayed curve, so a shown projection sets the y range.
  const float ymax = LargestY(0, 0, true);
  if (ymax > 0)
    plot->SetRanges(x[0], x[x.count() - 1], 0.0f, ymax);
  else
    plot->SetXRangeAutoY(x[0], x[x.count() - 1]);
  InvalidateMainWindow(window);
}

// The button is toggled only after the checks pass, so a refused command leaves it as it was.
// BeginDistributionIntegration then either starts a request or cancels the one already armed.
void CmIntegrateDistribution(TXLAWindow& window) {
  if (PlotOfResultInForce() == nullptr || DlsDataMode || !NotVanHoldeOrExtrapolation() ||
      StandardSTransformed())
    return;
  ToggleIntegrateButton();
  if (ScreenButtons.IntegrateButton) PaintButtonNow(window, *ScreenButtons.IntegrateButton);
  BeginDistributionIntegration(window);
}

void CmDifferentialToIntegral(TXLAWindow& window) {
  if (PlotOfResultInForce() == nullptr || DlsDataMode || !NotVanHoldeOrExtrapolation()) return;
  CumulativeDistribution();
  InvalidateMainWindow(window);
}

void CmRescaleDistributionPlot(TXLAWindow& window) {
  if (DistributionPlot() == nullptr) return;
  RangeSelection.RescalePending = true;
  PromptRangeRectangle(window);
}

void CmTransformCsToCm(TXLAWindow& window) {
  if (PlotOfResultInForce() == nullptr) return;
  display::PlotMolarMassDistribution();
  InvalidateMainWindow(window);
}

void CmShowPeakMw(TXLAWindow& window) {
  const ModelKind k = ModelSelection.Kind;
  // These two kinds are turned away before the molar-mass group test, so they get no labels
  // whatever that test says of them.
  if (k == ModelKind::CSFf0 || k == ModelKind::CSFf0OneDiscrete) return;
  if (IsMolarMassGroup(k) && PlotOfResultInForce() != nullptr &&
      display::DistributionPlots.DistCurve)
    ShowPeakMwLabels(window);
}

// Switches the option for this session at once; the question that follows only decides whether the
// preference file is changed too. Switching on first requires a readable file, and if that fails
// the option stays off and nothing is written.
void CmUseIntegrationRangesFromFile(TXLAWindow& window) {
  auto& o = ProgramOptions;
  if (o.UseIntegrationRangesFile) {
    o.UseIntegrationRangesFile = false;
    window.CheckMenuItem(kUseRangesFileCommand, false);
    if (AskYesNoBox(window,
                    "switching off integration range from file - \nsave as default setting?",
                    "SET PREFERENCE"))
      WritePreferenceEntry(window, kUseRangesFileEntry, 0);
  } else {
    if (!SelectIntegrationRangeFile(window)) {
      ShowOkBox(window, "could not load distribution ranges from file", "SET DISTRIBUTION RANGE");
      PlayErrorSound();
      return;
    }
    o.UseIntegrationRangesFile = true;
    window.CheckMenuItem(kUseRangesFileCommand, true);
    if (AskYesNoBox(window,
                    "switching on integration range from file \n" + IntegrationRanges.RangeFile +
                        " \n - save as default setting?",
                    "SET PREFERENCE"))
      WritePreferenceEntry(window, kUseRangesFileEntry, 1);
  }
  PlayOkSound();
}

namespace {

// The s-min/s-max pairs of the ranges file at path (at least one), into
// ranges; false, said in a box, when it holds none.
bool ReadIntegrationRanges(const std::string& path, IntegrationRangesRecord& ranges) {
  ranges.RangeFile = path;
  // The record is reset before reading, so a failed read leaves no old ranges behind. Row 0 is a
  // filler that keeps the numbering from 1: a file with two pairs gives Count 2 and three entries
  // in Rows.
  ranges.Rows.assign(1, {0.0f, 0.0f});
  ranges.Count = 0;
  int count = 0;
  float** rows = std::filesystem::is_regular_file(path) ? ReadRowsFile(path, 2, count) : nullptr;
  if (rows != nullptr && count >= 1) {
    for (int i = 1; i <= count; ++i) ranges.Rows.push_back({rows[i][1], rows[i][2]});
    ranges.Count = count;
  }
  // The values were copied into Rows above, so the matrix is released here, with the same 1-based
  // bounds used to read it.
  if (rows != nullptr) free_matrix(rows, 1, count, 1, 2);
  ranges.Loaded = ranges.Count >= 1;
  if (ranges.Loaded) return true;
  platform::Current().ShowMessageBox(
      {nullptr, "could not load distribution ranges from file " + path, "SET INTEGRATION RANGE",
       platform::BoxIcon::Error, platform::BoxButtons::Ok});
  return false;
}

}  // namespace

bool LoadIntegrationRanges() {
  auto& r = IntegrationRanges;
  std::string path;
  if (!ReadSettingsFile(ReadableCopy(ProgramPaths.IntegrationRangeFile), path)) {
    r.Loaded = false;
    return false;
  }
  // Keeps the first line only. Without a line break, find returns npos, min turns that into the
  // length, and erase removes nothing.
  path.erase(std::min(path.size(), path.find('\n')));
  if (path.size() > 259) path.resize(259);
  return ReadIntegrationRanges(path, r);
}

bool SelectIntegrationRangeFile(TXLAWindow& window) {
  platform::FileDialogRequest request;
  request.owner = window.Handle();
  request.title = "Select 2 col file with s-min/s-max pairs";
  request.filters = {{"dat files (*.dat*)", {"*.dat*"}}, {"All Files (*.*)", {"*.*"}}};
  request.initialFolder = FolderOf(IntegrationRanges.RangeFile);
  request.mustExist = true;
  bool chosen;
  {
    // The busy scope closes with the file dialog, before the file is read and any message box
    // appears.
    DialogBusyScope busy(window);
    chosen = platform::Current().ShowOpenFileDialog(request) && !request.chosen.empty();
  }
  if (!chosen) return false;
  // The program remembers the file only once it has read its ranges: a file
  // it refuses leaves the remembered one and the ranges in use as they were.
  std::string path = request.chosen.front();
  if (path.size() > 259) path.resize(259);
  // Reading goes into a local record, so that neither a refused file nor a failed write of the
  // settings file disturbs the ranges in use.
  IntegrationRangesRecord ranges;
  if (!ReadIntegrationRanges(path, ranges)) return false;
  std::string why;
  if (!platform::WriteFileReplacing(ProgramPaths.IntegrationRangeFile, path, false, &why)) {
    ShowOkBox(window, "could not write " + ProgramPaths.IntegrationRangeFile + " (" + why + ")",
              "ERROR", platform::BoxIcon::Error);
    return false;
  }
  IntegrationRanges = std::move(ranges);
  return true;
}

// Integrates each range of the file, writes a text report to integrals.dat in the data folder,
// opens it in an editor and copies the table to the clipboard. The file is read again on each
// call, so edits to it take effect without selecting it anew.
bool IntegrateRangesFromFile(TXLAWindow& window) {
  if (!ProgramOptions.UseIntegrationRangesFile || PlotOfResultInForce() == nullptr ||
      !LoadIntegrationRanges())
    return false;
  const auto& r = IntegrationRanges;
  std::string report =
      "automatic integration limits are switched on, using file " + r.RangeFile + ":\n";
  const int n = r.Count;
  // One slot more than there are ranges, because the columns are filled from index 1 like Rows;
  // slot 0 stays unused.
  std::vector<float> lo(static_cast<std::size_t>(n) + 1), hi(lo.size()), c(lo.size()),
      percent(lo.size()), sw(lo.size());
  float c1 = 0.0f;
  char line[512];
  for (int i = 1; i <= n; ++i) {
    const auto u = static_cast<std::size_t>(i);
    lo[u] = r.Rows[u][0];
    hi[u] = r.Rows[u][1];
    std::snprintf(line, sizeof line, "%d: from %.2fS to %0.2fS\n", i, static_cast<double>(lo[u]),
                  static_cast<double>(hi[u]));
    report += line;
    float total = 0;
    IntegrateDistribution(lo[u], hi[u], c[u], sw[u], total);
    // The first range serves as the total for the others, so it should span everything the
    // percentages refer to. If it holds c = 0.8 and the second 0.2, the second is reported as
    // 25.00%. When the first is not positive, later ranges get 0 and their report lines omit the
    // percentage, which avoids a division by zero.
    if (i == 1) {
      c1 = c[u];
      percent[u] = 100.0f;
      std::snprintf(line, sizeof line,
                    "\t c = %.4f (this is considered total for following %% amounts), sw = %.3f\n",
                    static_cast<double>(c[u]), static_cast<double>(sw[u]));
    } else if (c1 > 0) {
      percent[u] = 100.0f * c[u] / c1;
      std::snprintf(line, sizeof line, "\t c = %.4f (%.2f%% of c in range #1), sw = %.3f\n",
                    static_cast<double>(c[u]), static_cast<double>(percent[u]),
                    static_cast<double>(sw[u]));
    } else {
      percent[u] = 0.0f;
      std::snprintf(line, sizeof line, "\t c = %.4f, sw = %.3f\n", static_cast<double>(c[u]),
                    static_cast<double>(sw[u]));
    }
    report += line;
  }
  std::string folder = DataFileLocation.DataFolder;
  // The separator is added only to a non-empty folder; an empty one leaves a bare file name,
  // relative to the working directory.
  if (!folder.empty() && folder.back() != '/') folder += '/';
  const std::string path = folder + "integrals.dat";
  std::string why;
  // A failed write ends the run before the clipboard is touched, whereas a missing editor below
  // only brings a message.
  if (!platform::WriteFileReplacing(path, report + ' ', false, &why)) {
    PlayErrorSound();
    ShowOkBox(window, "could not open file " + path + " for writing (" + why + ")", "ERROR",
              platform::BoxIcon::Error);
    return false;
  }
  if (!platform::Current().OpenInTextEditor(path))
    ShowOkBox(window, "no text editor could be started for " + path, "INTEGRATE DISTRIBUTION");
  // The lower limits are passed separately as the leading column. The four others sit at indices 1
  // to 4, hence the null in slot 0.
  const float* columns[] = {nullptr, hi.data(), c.data(), percent.data(), sw.data()};
  CopyColumnsToClipboard(window.Handle(), lo.data(), columns, 1, n, 4);
  return true;
}

void RegisterDistributionToolCommands(CommandTable& table) {
  table.Add(456, &CmIntegrateDistribution, false, "CmIntegrateDistribution");
  table.Add(460, &CmDifferentialToIntegral, false, "CmDifferentialToIntegral");
  table.Add(457, &CmRescaleDistributionPlot, false, "CmRescaleDistributionPlot");
  table.Add(458, &CmFullscaleDistributionPlot, false, "CmFullscaleDistributionPlot");
  table.Add(589, &CmTransformCsToCm, false, "CmTransformCsToCm");
  table.Add(608, &CmShowPeakMw, false, "CmShowPeakMw");
  table.Add(kUseRangesFileCommand, &CmUseIntegrationRangesFromFile, false,
            "CmUseIntegrationRangesFromFile");
}
