/*
 * Puts the plots on the clipboard as pictures, and the numbers behind them as tables. The commands
 * first check that there is something to copy, then gather column pointers from the global records
 * and hand them to the clipboard routines. Arrays count from 1 throughout, so slot 0 is filler and
 * a usable size is one less than the container's. The plot commands change curve styles or colours
 * for a picture and must put them back afterwards. While the extrapolation screen stands in for
 * the data plot, some commands copy its content instead.
 */
#include "app/datacmds/CopyCommands.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/clipboard/ClipboardTables.h"
#include "app/support/CommandTable.h"
#include "app/datacmds/SaveDialogs.h"
#include "app/support/LoadingSupport.h"
#include "app/support/OptionBoxes.h"
#include "models/FitOutcomeChecks.h"
#include "state/ModelSelection.h"
#include "app/run/BoundaryAnalysisCommands.h"
#include "app/support/TXLAWindow.h"
#include "app/models/ModelCommandSupport.h"
#include "data/CommonRadialGrid.h"
#include "data/ScanDataSet.h"
#include "data/ScanReaderOptions.h"
#include "display/DisplayLinks.h"
#include "display/DistributionPlot.h"
#include "display/MainPlots.h"
#include "state/MainPlotLayout.h"
#include "distributions/ContiGrid.h"
#include "distributions/PriorProfile.h"
#include "state/DistributionPlotFlags.h"
#include "state/DistributionResultRecords.h"
#include "state/DistributionSettingsRecords.h"
#include "state/PriorSettings.h"
#include "state/FitControl.h"
#include "state/ModelParameters.h"
#include "tools/BoundaryAnalysis.h"
#include "ui/Sounds.h"

namespace {

// A picture of 130 mm x 90 mm, as the clipboard's metafile picture states it.
constexpr int kPictureWidth = 13000;
// Both sizes count hundredths of a millimetre, so 9000 stands for 90 mm.
constexpr int kPictureHeight = 9000;
// Point style of the scans of the data plot: -1 draws lines.
constexpr int kLineStyle = -1;

void PutPicture(const platform::Metafile& picture) {
  // Without a picture the clipboard keeps what it had.
  if (picture.IsNull()) return;
  platform::Current().SetClipboardPicture(picture, kPictureWidth, kPictureHeight);
}

bool DistributionModel() {
  return IsContinuousModel(ModelSelection.Kind) || IsVanHoldeWeischetFamily(ModelSelection.Kind);
}

int ScanCurves(const CWINPlot& plot) {
  // The curve list and the scan count can differ, and the smaller one keeps indices valid for
  // both. Curves count from 0 here, unlike scans.
  return std::min(ScanDataSet.NFILES, static_cast<int>(plot.pCurves.size()));
}

// The scan curves of the data and residual plots in black for one picture;
// the destructor gives them their colours back.
class BlackScans {
 public:
  // With on false nothing is recorded and the destructor has nothing to do, so callers can create
  // the object whatever the user answered.
  explicit BlackScans(bool on) {
    if (!on) return;
    for (CWINPlot* plot :
         {display::MainPlots.DataPlot.get(), display::MainPlots.ResidualPlot.get()}) {
      if (!plot) continue;
      for (int i = 0; i < ScanCurves(*plot); ++i) {
        // The colour must be read before the next line overwrites it.
        kept_.push_back({plot, i, plot->GetCurveColor(i)});
        plot->SetCurveColor(i, platform::Rgb(0, 0, 0));
      }
    }
  }
  // Colours are put back but nothing is rendered, so a picture rendered during the object's life
  // stays black until the plot is rendered again.
  ~BlackScans() {
    for (const Kept& k : kept_) k.plot->SetCurveColor(k.curve, k.color);
  }
  // A copy would put the colours back a second time when it is destroyed.
  BlackScans(const BlackScans&) = delete;
  BlackScans& operator=(const BlackScans&) = delete;

 private:
  struct Kept {
    // Not owned: the plot has to outlive the BlackScans object.
    CWINPlot* plot;
    int curve;
    platform::Color color;
  };
  std::vector<Kept> kept_;
};

// Tables need fit limits: without them the whole cell counts.
void EnsureFitLimits() {
  auto& d = ScanDataSet;
  // One limit at 0 is enough to replace both, so a single limit that was set is lost as well.
  if (d.FitLeftLim != 0.0f && d.FitRightLim != 0.0f) return;
  d.FitLeftLim = ModelParameters.Meniscus;
  d.FitRightLim = ModelParameters.Bottom;
  // The tables choose their rows by index and not by radius, so the indices have to follow the new
  // limits before anything is copied.
  SetFirstFitIndex();
  SetLastFitIndex();
}

// One column pair per scan over its fit range, or for interference data
// (which share their radii) one column per scan beside scan 1's radii.
void CopyScanArrays(ScanArrays ScanDataSetRecord::*values) {
  auto& d = ScanDataSet;
  const int n = d.NFILES;
  // One slot more than there are scans, so that scan numbers index directly; slot 0 stays null.
  std::vector<const float*> x(static_cast<std::size_t>(n) + 1), y(x.size());
  std::vector<int> first(x.size()), last(x.size());
  for (int i = 1; i <= n; ++i) {
    const auto s = static_cast<std::size_t>(i);
    x[s] = d.ScanRadius[i].data();
    // A scan whose chosen array is empty contributes its raw signal instead.
    y[s] = (d.*values)[i].size() > 0 ? (d.*values)[i].data() : d.ScanSignal[i].data();
    first[s] = d.ScanFirstFitIndex[i];
    last[s] = d.ScanLastFitIndex[i];
  }
  // The radii and the fit range of scan 1 apply to each column here, which is right only because
  // interference scans share their radii.
  if (ScanReaderOptions.InterferenceData) {
    CopyColumnsToClipboard(nullptr, x[1], y.data(), first[1], last[1], n, d.ScanTimeOrder.data());
  } else {
    CopyScanTable(nullptr, x.data(), y.data(), first.data(), last.data(), n,
                  d.ScanTimeOrder.data());
  }
}

// The member pointer selects which array of the data set is copied, so signal, model and residuals
// share one path.
void CopyScanTableCommand(TXLAWindow& window, ScanArrays ScanDataSetRecord::*values, bool sound) {
  if (!ScansLoaded()) return;
  EnsureFitLimits();
  {
    // The scope ends the wait cursor before the sound is played.
    loading::WaitCursor wait(window);
    CopyScanArrays(values);
  }
  if (sound) PlayOkSound();
}

// One column of values over an abscissa, rows 1..n.
void CopyOneColumn(const float* x, const float* values, int n) {
  // Columns count from 1, so the null entry is filler and the values sit in slot 1.
  const float* columns[2] = {nullptr, values};
  CopyColumnsToClipboard(nullptr, x, columns, 1, n, 1);
}

// The abscissa of a one-dimensional distribution: s for the s-based kinds,
// M for c(M) and its relatives (and the M(s)-table model shown over M).
const std::vector<float>& DistributionAbscissa() {
  const auto& r = DistributionResult;
  const ModelKind kind = ModelSelection.Kind;
  // This kind can be shown over either axis, so the table follows the display flag and not the
  // kind alone.
  if (kind == ModelKind::CSWithMsTable)
    return DistributionPlotFlags.DistShownAsMolarMass ? r.DistMGrid : r.DistSGrid;
  const bool onS = DistributionOnSAxis(kind) || kind == ModelKind::HybridCSLsGStar ||
                   UsesStandardCSKernel(kind) || IsVanHoldeWeischetFamily(kind);
  // Kinds that none of the tests above recognise fall back to the molar mass grid.
  return onS ? r.DistSGrid : r.DistMGrid;
}

int GridPoints(const std::vector<float>& a, const std::vector<float>& b, int wanted) {
  // Slot 0 does not count: sizes 101 and 81 with 100 wanted give 80 rows. An empty array gives -1,
  // which the caller must reject.
  const int have = static_cast<int>(std::min(a.size(), b.size())) - 1;
  return std::min(wanted, have);
}

// The extrapolation screen of the boundary analyses stands in the data
// plot's place: its picture is what the user sees there.
bool ExtrapolationScreen() {
  // The link is tested here because the picture command calls it as soon as this answers true.
  return ExtrapolationPlotShown() && display::MainDisplayLinks.ExtrapolationPlot &&
         ExtrapolationData.Exists() && ResultOfModelInForce();
}

// The extrapolation table: one row per scan at 1/sqrt(t) and a last row at
// infinite time (x = 0); each fraction's fitted line there (its intercept in
// the last row), then each fraction's measured s (0 in the last row).
void CopyExtrapolationTable() {
  const ExtrapolationDataRecord& e = ExtrapolationData;
  const int m = e.Rows, n = e.Fractions;
  // Slots 1 to m take the scans, and slot m + 1 keeps its 0 for infinite time. A time of 10000
  // becomes 0.01.
  std::vector<float> x(static_cast<std::size_t>(m) + 2, 0.0f);
  for (int k = 1; k <= m; ++k)
    x[static_cast<std::size_t>(k)] =
        static_cast<float>(1.0 / std::sqrt(e.Times[static_cast<std::size_t>(k)]));
  // Columns 1 to n hold the fitted lines and n + 1 to 2n the measured values. With 20 fractions,
  // fraction 3 fills columns 3 and 23.
  std::vector<std::vector<float>> values(static_cast<std::size_t>(2 * n) + 1,
                                         std::vector<float>(static_cast<std::size_t>(m) + 2, 0.0f));
  for (int j = 1; j <= n; ++j) {
    const auto jj = static_cast<std::size_t>(j);
    // The loop runs one row past the scans. There x is 0, so the line reduces to its intercept,
    // and no measured value is written.
    for (int k = 1; k <= m + 1; ++k) {
      const auto kk = static_cast<std::size_t>(k);
      values[jj][kk] = static_cast<float>(e.Intercepts[jj] + e.Slopes[jj] * x[kk]);
      if (k <= m)
        values[jj + static_cast<std::size_t>(n)][kk] = static_cast<float>(e.SValues[kk][jj]);
    }
  }
  // These point into the inner vectors of values, which must not be resized before the copy is
  // done.
  std::vector<const float*> columns(static_cast<std::size_t>(2 * n) + 1, nullptr);
  for (int c = 1; c <= 2 * n; ++c)
    columns[static_cast<std::size_t>(c)] = values[static_cast<std::size_t>(c)].data();
  CopyColumnsToClipboard(nullptr, x.data(), columns.data(), 1, m + 1, 2 * n);
}

// The ls-g*(s) distribution of every step of the extrapolation, one column
// each over the s grid they share; false when no run left any.
bool CopyLsgStepDistributions(TXLAWindow& window) {
  const LsgStepDistributionsRecord& k = LsgStepDistributions;
  // The grid needs one element more than Points because row Points itself is read.
  if (!k.Exist() || static_cast<int>(k.SGrid.size()) <= k.Points) return false;
  std::vector<const float*> columns(k.Values.size() + 1, nullptr);
  for (std::size_t c = 0; c < k.Values.size(); ++c) {
    // One column that is too short calls off the whole copy, before the clipboard is touched.
    if (static_cast<int>(k.Values[c].size()) <= k.Points) return false;
    // The stored steps count from 0 and the clipboard columns from 1, hence the shift.
    columns[c + 1] = k.Values[c].data();
  }
  loading::WaitCursor wait(window);
  CopyColumnsToClipboard(nullptr, k.SGrid.data(), columns.data(), 1, k.Points,
                         static_cast<int>(k.Values.size()));
  return true;
}

}  // namespace

void CmCopyDataPlot(TXLAWindow& window) {
  // The extrapolation picture is copied as it is, without the questions about lines and colours.
  if (ExtrapolationScreen()) {
    PutPicture(display::MainDisplayLinks.ExtrapolationPlot());
    return;
  }
  CWINPlot* data = display::MainPlots.DataPlot.get();
  if (!data) return;
  const bool lines =
      AskYesNoBox(window, "connect data points with lines?", "Copy Data Plot to Clipboard");
  std::vector<int> styles;
  for (int i = 0; i < ScanCurves(*data); ++i) {
    // Each style is kept whether or not it changes, so the loop at the end can restore all of them
    // in the same order.
    styles.push_back(data->GetCurveStyle(i));
    if (lines) data->SetCurveStyle(i, kLineStyle);
  }
  const bool black = AskYesNoBox(window, "Paint Black and White?", "Copy Data Plot to Clipboard");
  {
    // Rendering and copying both happen while the curves are black; the inner block then ends and
    // the colours return before the final render.
    BlackScans blackened(black);
    data->Render();
    PutPicture(data->hMetaFile);
  }
  // The scans get back the styles they had, also where the user had chosen
  // lines or dots of their own.
  for (int i = 0; i < static_cast<int>(styles.size()); ++i)
    data->SetCurveStyle(i, styles[static_cast<std::size_t>(i)]);
  // Renders once more with the restored styles and colours, so that the plot no longer holds the
  // picture made for the clipboard.
  data->Render();
}

void CmCopyResidualsPlot(TXLAWindow& window) {
  CWINPlot* residuals = display::MainPlots.ResidualPlot.get();
  if (!residuals || !FitResultToExport(window, "Copy Residuals Plot to Clipboard")) return;
  const bool black =
      AskYesNoBox(window, "Paint Black and White?", "Copy Residuals Plot to Clipboard");
  {
    BlackScans blackened(black);
    // The picture is made while the curves are black. It can be copied after the block, because
    // restoring the colours does not render again.
    residuals->Render();
  }
  PutPicture(residuals->hMetaFile);
}

void CmCopyResidualsHistogram(TXLAWindow& window) {
  if (!MainDisplayOptions.ShowResidualsHistogram) {
    ShowOkBox(window, "sorry, needs to be switched on in Display menu first",
              "Copy Residuals Histogram to Clipboard");
    return;
  }
  CWINPlot* histogram = display::MainPlots.AuxPlot.get();
  if (!histogram || !FitResultToExport(window, "Copy Residuals Histogram to Clipboard")) return;
  // A fresh render makes the copied picture match the plot's present content.
  histogram->Render();
  PutPicture(histogram->hMetaFile);
}

void CmCopyDistributionPlot(TXLAWindow& window) {
  CWINPlot* plot = display::DistributionPlots.DistributionPlot.get();
  if (!DistributionModel() || !plot || !DistributionResultToShow(window, "Copy Distribution Plot"))
    return;
  // Copied as last rendered: unlike the data and residual plots, this one is neither changed nor
  // rendered for the copy.
  PutPicture(plot->hMetaFile);
  PlayOkSound();
}

void CmCopyDataTable(TXLAWindow& window) {
  // On the extrapolation screen its table is the whole answer: no fit limits are set and no sound
  // is played.
  if (ExtrapolationScreen()) return CopyExtrapolationTable();
  CopyScanTableCommand(window, &ScanDataSetRecord::ScanSignal, true);
}

void CmCopyFitDataTable(TXLAWindow& window) {
  // This comes before the fit check below, since the extrapolation screen has its own test for a
  // valid result.
  if (ExtrapolationScreen()) return CopyExtrapolationTable();
  if (!ScansLoaded() || !FitResultToExport(window, "Copy Fit Data Table")) return;
  CopyScanTableCommand(window, &ScanDataSetRecord::ScanModel, true);
}

void CmCopyResidualsTable(TXLAWindow& window) {
  if (!ScansLoaded() || !FitResultToExport(window, "Copy Residuals Table")) return;
  // The last argument keeps this copy silent, while the signal and model tables end with a sound.
  CopyScanTableCommand(window, &ScanDataSetRecord::ScanResiduals, false);
}

void CmCopyRINoiseTable(TXLAWindow& window) {
  auto& d = ScanDataSet;
  const auto& g = CommonRadialGrid;
  if (!ScansLoaded() || !ModelParameters.RINoiseFitted || g.RINoise.size() < d.NFILES ||
      !FitResultToExport(window, "Copy RI Noise Table"))
    return;
  EnsureFitLimits();
  {
    loading::WaitCursor wait(window);
    std::vector<float> times(static_cast<std::size_t>(d.NFILES) + 1), noise(times.size());
    for (int k = 1; k <= d.NFILES; ++k) {
      // Rows follow time order, but times and noise are stored by scan number. Using the same
      // number for both keeps the pairs together: if ScanTimeOrder[1] is 3, the first row holds
      // the time and the noise of scan 3.
      const int scan = d.ScanTimeOrder[k];
      times[static_cast<std::size_t>(k)] = static_cast<float>(d.ScanHeaders[scan].Time);
      noise[static_cast<std::size_t>(k)] = g.RINoise[scan];
    }
    CopyOneColumn(times.data(), noise.data(), d.NFILES);
  }
  PlayOkSound();
}

void CmCopyTINoiseTable(TXLAWindow& window) {
  const auto& g = CommonRadialGrid;
  // The noise array must cover the whole common grid, because the copy reads it with the grid's
  // own indices.
  if (!ScansLoaded() || !FitControl.TINoiseFitted || g.CommonGridSize <= 0 ||
      g.TINoise.size() < g.CommonGridSize || !FitResultToExport(window, "Copy TI Noise Table"))
    return;
  EnsureFitLimits();
  {
    loading::WaitCursor wait(window);
    const float* columns[2] = {nullptr, g.TINoise.data()};
    // Only the rows between the grid's fit indices are written, not the whole common grid.
    CopyColumnsToClipboard(nullptr, g.CommonGrid, columns, g.GridFirstFitIndex, g.GridLastFitIndex,
                           1);
  }
  PlayOkSound();
}

void CmCopyPriorKnowledgeTable(TXLAWindow& window) {
  const auto& r = DistributionResult;
  const auto& priors = DistributionGrid.PriorProbabilities;
  // The peaks' prior stays after its run (PriorOnS is then off again).
  if (!ScansLoaded() || !DistributionModel() ||
      !(PriorSettings.PriorOnS || PriorSettings.DiscreteSpeciesPriorOn))
    return;
  const int n = DistributionSettings.DistGridSize;
  // Both arrays are read up to slot n, so each needs at least n + 1 elements; a shorter one ends
  // the command without a copy.
  if (static_cast<int>(r.DistSGrid.size()) <= n || static_cast<int>(priors.size()) <= n) return;
  EnsureFitLimits();
  {
    loading::WaitCursor wait(window);
    // Held in double precision, written as single precision.
    std::vector<float> values(static_cast<std::size_t>(n) + 1);
    for (int i = 1; i <= n; ++i)
      values[static_cast<std::size_t>(i)] = static_cast<float>(priors[static_cast<std::size_t>(i)]);
    CopyOneColumn(r.DistSGrid.data(), values.data(), n);
  }
  PlayOkSound();
}

void CmCopyDistribution(TXLAWindow& window) {
  if (!ScansLoaded() || !DistributionModel() ||
      !DistributionResultToShow(window, "Copy Distribution"))
    return;
  EnsureFitLimits();
  const auto& r = DistributionResult;
  const int n = DistributionSettings.DistGridSize;
  // The question is asked for the two kinds with a two-dimensional grid. Answering no goes on to
  // the one-dimensional distribution.
  if ((ModelSelection.Kind == ModelKind::CSFf0 ||
       ModelSelection.Kind == ModelKind::CSFf0OneDiscrete) &&
      AskYesNoBox(window, "2d distributions?", "")) {
    const auto& g = DistributionGrid;
    // The shortest of the six arrays, less the unused slot 0, sets the row count, so that each row
    // is complete.
    const int points =
        std::min({static_cast<int>(g.Grid2DS.size()), static_cast<int>(g.Grid2DM.size()),
                  static_cast<int>(g.Grid2DFf0.size()), static_cast<int>(g.Grid2DD.size()),
                  static_cast<int>(g.Grid2DStokesRadius.size()),
                  static_cast<int>(r.Grid2DAmplitudes.size())}) -
        1;
    if (points < 1) return;
    // The radii are scaled by 1e9 for the table, so 3.5e-9 is written as 3.5.
    std::vector<float> rs(static_cast<std::size_t>(points) + 1);
    for (int k = 1; k <= points; ++k)
      rs[static_cast<std::size_t>(k)] = g.Grid2DStokesRadius[static_cast<std::size_t>(k)] * 1e9f;
    // The five columns beside s keep this order: M, f/f0, D, Stokes radius and amplitude. The
    // count passed below must match them.
    const float* columns[6] = {nullptr,          g.Grid2DM.data(), g.Grid2DFf0.data(),
                               g.Grid2DD.data(), rs.data(),        r.Grid2DAmplitudes.data()};
    {
      loading::WaitCursor wait(window);
      CopyColumnsToClipboard(nullptr, g.Grid2DS.data(), columns, 1, points, 5);
    }
    PlayOkSound();
    return;
  }
  // The default column. When both regularisations are shown it is the maximum entropy result, and
  // DistSecondValues holds the other one.
  const std::vector<float>* values = &r.DistValues;
  int rows = n;
  if (ModelSelection.Kind == ModelKind::ExtrapolateLsGStar) {
    if (AskYesNoBox(window, "ls-g*(s) distributions?", "")) {
      // If no step distributions can be copied, the command ends silently and does not fall back
      // to the integral distribution.
      if (CopyLsgStepDistributions(window)) PlayOkSound();
      return;
    }
    // The integral distribution: one point per boundary fraction.
    rows = std::min(n, LsgExtrapolationSettings.Fractions);
  } else if (const auto& type = DistributionSettings.RegularizationType;
             type.BothRegularizations && !AskYesNoBox(window, "Max Ent distribution?", "")) {
    // Turning down both offers leaves the clipboard unchanged.
    if (!AskYesNoBox(window, "Tikhonov distribution?", "")) return;
    values = &r.DistSecondValues;
  }
  const std::vector<float>& x = DistributionAbscissa();
  // The row count is cut to what the abscissa and the values both hold, since the two come from
  // separate arrays.
  rows = GridPoints(x, *values, rows);
  if (rows < 1) return;
  {
    loading::WaitCursor wait(window);
    CopyOneColumn(x.data(), values->data(), rows);
  }
  PlayOkSound();
}

void RegisterCopyCommands(CommandTable& table) {
  AddCatalogued(table, 205, &CmCopyDataPlot);
  AddCatalogued(table, 206, &CmCopyResidualsPlot);
  AddCatalogued(table, 945, &CmCopyResidualsHistogram);
  AddCatalogued(table, 273, &CmCopyDistributionPlot);
  AddCatalogued(table, 258, &CmCopyDataTable);
  AddCatalogued(table, 259, &CmCopyFitDataTable);
  AddCatalogued(table, 260, &CmCopyResidualsTable);
  AddCatalogued(table, 632, &CmCopyPriorKnowledgeTable);
  AddCatalogued(table, 262, &CmCopyTINoiseTable);
  AddCatalogued(table, 261, &CmCopyRINoiseTable);
  AddCatalogued(table, 274, &CmCopyDistribution);
}
