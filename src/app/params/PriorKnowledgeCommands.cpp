/*
 * Turns what is known of the sample into a prior for the regularised fit. Species found in the
 * current distribution become sharp peaks on its grid, after which the model is run again and a
 * report written; in table mode they only fill the dialog's peak table. A boundary profile can be
 * read from a file instead, and Gaussians in f/f0 can be asked for. These paths share the switches
 * in PriorSettings and the profile in PriorProfileSource, whose grid arrays are one-based. The
 * prior dialog gets here through hooks that have to be installed first.
 */
#include "app/params/PriorKnowledgeCommands.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "app/support/CommandTable.h"
#include "app/commands/DistributionCommands.h"
#include "app/run/RunFitCommands.h"
#include "app/models/ModelCommandSupport.h"
#include "app/support/TXLAWindow.h"
#include "display/DistributionPlot.h"
#include "distributions/DistributionIntegration.h"
#include "distributions/PriorDialog.h"
#include "distributions/TwoPointPeak.h"
#include "distributions/ContiGrid.h"
#include "state/DistributionResultRecords.h"
#include "state/DistributionSettingsRecords.h"
#include "state/PriorSettings.h"
#include "numerics/MatrixFiles.h"
#include "numerics/OneBasedArrays.h"
#include "numerics/Resampling.h"
#include "ui/Boxes.h"
#include "platform/ReplacingFile.h"

// Starts empty and is tested before use, since calling an empty std::function throws.
std::function<void(TXLAWindow&)> PriorKnowledgeRun;

namespace {

constexpr int kUsePriorItem = 529;
constexpr int kMaxPeaks = 10;
constexpr double kBaseWeight = 0.001;
const char* const kRegularizationCaption = "REGULARIZATION";

// The continuous models whose distribution is a c(s)-like solution of the
// regularised fit (not a boundary transformation).
bool TakesDiscreteSpeciesPrior(ModelKind k) {
  using M = ModelKind;
  // A kind newly added to IsContinuousModel is accepted here unless it is also listed below or
  // belongs to the van Holde-Weischet family.
  if (!IsContinuousModel(k) || IsVanHoldeWeischetFamily(k)) return false;
  return k != M::LsGStar && k != M::LsGStarOneDiscrete && k != M::HybridCSLsGStar &&
         k != M::ElectrophoresisLsGStar && k != M::ZoneLsGStar;
}

// The last index that is valid in both one-based arrays, capped by the grid size setting. With a
// setting of 100 and arrays of 101 and 81 elements it is min(100, 80) = 80; an empty array would
// give -1, which is raised to 0.
int PriorGridSize() {
  const auto& r = DistributionResult;
  const int n = DistributionSettings.DistGridSize;
  const int held = static_cast<int>(std::min(r.DistSGrid.size(), r.DistValues.size())) - 1;
  return std::max(0, std::min(n, held));
}

// The abscissa the peaks are found on: the one the distribution plot shows.
const std::vector<float>& PriorAxis() {
  const auto* source = display::DistributionPlots.XSource;
  return source ? *source : DistributionResult.DistSGrid;
}

// Writes entry k alone; later entries keep their values. An index past PriorPeakCount is ignored,
// so callers may pass k + 1 after filling the whole table.
void ClearTableFrom(int k) {
  if (k >= 1 && k <= PriorPeakCount)
    PriorSettings.PriorPeaks[static_cast<std::size_t>(k)] = {0.0, -1.0, 0.0};
}

void ReleaseProfile() {
  PriorProfileSourceRecord& src = PriorProfileSource;
  src.GjPriorGrid.clear();
  src.GjPriorValues.clear();
  src.GjPriorCount = 0;
}

// snprintf cuts the text at 511 characters, so each call should format one short line.
std::string FormatPriorText(const char* format, auto... values) {
  char text[512];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

// Clears Gaussian k and every later one.
void ClearFf0GaussiansFrom(int k) {
  for (int j = k; j <= PriorPeakCount; ++j)
    PriorProfileSource.Ff0PriorPeaks[static_cast<std::size_t>(j)] = {};
}

// The file goes to the current working directory, and the editor is opened only after a successful
// write.
void WriteReport(const std::string& report) {
  const std::filesystem::path path = std::filesystem::current_path() / "DiscInts.dat";
  std::string why;
  if (!platform::WriteFileReplacing(path.string(), report, false, &why)) {
    ErrorBox("Could Not Open DiscInts.dat File " + path.string() + " (" + why + ")");
    return;
  }
  if (!platform::Current().OpenInTextEditor(path.string()))
    ErrorBox("could not open " + path.string() + " in a text editor");
}

}  // namespace

// Asks for position, width and enhancement of one Gaussian after another until an entry is
// cancelled or zero. Answering no to the first question switches the f/f0 prior off but keeps the
// stored Gaussians, which are offered as defaults next time.
void AskFf0PriorGaussians(TXLAWindow& window) {
  PriorSettingsRecord& s = PriorSettings;
  s.PriorOnFf0 = false;
  if (!AskYesNo(window, "assemble prior p(f/f0) from Gaussians?", kRegularizationCaption)) return;
  s.PriorOnFf0 = true;
  auto& peaks = PriorProfileSource.Ff0PriorPeaks;
  for (int k = 1; k <= PriorPeakCount; ++k) {
    PriorPeak& g = peaks[static_cast<std::size_t>(k)];
    float position = static_cast<float>(g.Position);
    const bool positionGiven =
        AskFloat(window, position, position, "at (f/f0)-value", kRegularizationCaption) &&
        position != 0.0f;
    // The box shows twice the stored width and 1000 times the stored amplitude. Entering 0.2 and
    // 50 therefore stores 0.1 and 0.05; both conversions must stay the inverse of the assignment
    // at the end of the loop.
    float width = static_cast<float>(2.0 * g.Width);
    const bool widthGiven = positionGiven &&
                            AskFloat(window, width, width, "width ", kRegularizationCaption) &&
                            width != 0.0f;
    float enhancement = static_cast<float>(1000.0 * g.Amplitude);
    const bool amplitudeGiven = widthGiven &&
                                AskFloat(window, enhancement, enhancement,
                                         "enhancement (default 10-100) ", kRegularizationCaption) &&
                                enhancement != 0.0f;
    // The three questions are chained, so one refusal skips the rest. An incomplete Gaussian is
    // dropped together with all later ones, which keeps the list without gaps.
    if (!amplitudeGiven) {
      ClearFf0GaussiansFrom(k);
      break;
    }
    g = {position, width / 2.0, enhancement * 0.001};
  }
  // Without a complete first Gaussian there is no f/f0 prior, whatever was answered at the start.
  const PriorPeak& first = peaks[1];
  if (first.Position == 0.0 || first.Width == 0.0 || first.Amplitude == 0.0) {
    ClearFf0GaussiansFrom(1);
    s.PriorOnFf0 = false;
  }
}

void CmPriorProbabilities(TXLAWindow& window) {
  if (AnswerHelp(window)) return;
  PriorSettingsRecord& s = PriorSettings;
  s.GjPriorImported = false;
  {
    // The inner block ends the busy scope before the further questions are asked.
    DialogBusyScope busy(window);
    CmUsePriorProbabilities(window.Handle());
  }
  if (IsTwoDimensionalModel(ModelSelection.Kind)) {
    s.PriorOnS = AskYesNo(window, "use prior probability?", kRegularizationCaption);
    if (!s.PriorOnS) s.PriorOnFf0 = false;
    // Asked even when the prior on s was declined, so the f/f0 prior can be on alone; the menu
    // mark below therefore tests both switches.
    AskFf0PriorGaussians(window);
  }
  // A prior chosen in the dialog replaces the one made from discrete species.
  if (s.PriorOnS) s.DiscreteSpeciesPriorOn = false;
  window.CheckMenuItem(kUsePriorItem, s.PriorOnS || s.PriorOnFf0);
}

std::vector<DistributionPeak> DiscreteSpeciesPeaks() {
  std::vector<DistributionPeak> accepted;
  const auto& plots = display::DistributionPlots;
  if (!plots.DistCurve) return accepted;
  // One element more than kMaxPeaks, because the peak finder's results are read from index 1.
  float xs[kMaxPeaks + 1] = {}, ys[kMaxPeaks + 1] = {};
  int indices[kMaxPeaks + 1] = {};
  const int count = plots.DistCurve->FindPeaks(xs, ys, indices, kMaxPeaks, 2);
  const auto& c = DistributionResult.DistValues;
  const int n = PriorGridSize();
  for (int i = 1; i <= count; ++i) {
    const int k = indices[i];
    // The plotted curve may hold indices that the stored distribution does not; these are skipped
    // before they are used on its arrays.
    if (k < 1 || k > n) continue;
    const DistributionPeak peak = FindDistributionPeaks(k, 0.9f);
    if (peak.First < 1 || peak.Last > n) continue;
    const float top = c[static_cast<std::size_t>(k)];
    // A species stands apart: both flanks fall to half its height.
    if (c[static_cast<std::size_t>(peak.First)] > 0.5f * top ||
        c[static_cast<std::size_t>(peak.Last)] > 0.5f * top || !(peak.Fraction > 0.01f))
      continue;
    accepted.push_back(peak);
  }
  return accepted;
}

// Integrates whatever distribution is current at the time of the call, using only the bounds of
// the given peaks.
std::string DiscreteSpeciesReport(const std::vector<DistributionPeak>& peaks) {
  const auto& axis = PriorAxis();
  const int n = PriorGridSize();
  if (n < 1) return {};
  float total = 0.0f, sw = 0.0f, ctot = 0.0f;
  IntegrateDistribution(axis[1], axis[static_cast<std::size_t>(n)], total, sw, ctot);
  std::string report;
  float inPeaks = 0.0f;
  int number = 0;
  for (const DistributionPeak& peak : peaks) {
    float signal = 0.0f, peakSw = 0.0f, all = 0.0f;
    IntegrateDistribution(peak.SLo, peak.SHi, signal, peakSw, all);
    inPeaks += signal;
    // A total of 2.0 with peaks of 1.0 and 0.5 gives 50 % and 25 %, leaving 25 % as other
    // material. A zero total gives 0 % instead of a division by zero.
    const double percent = total != 0.0f ? 100.0 * signal / total : 0.0;
    report +=
        FormatPriorText("peak #%d: from %.2f - %.2fS, sw = %.3f, signal = %.3f (%.2f%%)\n",
                        ++number, static_cast<double>(peak.SLo), static_cast<double>(peak.SHi),
                        static_cast<double>(peakSw), static_cast<double>(signal), percent);
  }
  const double other = total != 0.0f ? 100.0 * (total - inPeaks) / total : 0.0;
  report += FormatPriorText("\nOTHER MATERIAL:  %.2f%% (sw=%.2f)", other, static_cast<double>(sw));
  return report;
}

// Returns false without a run when the model, the plot or the grid is unsuitable or no peak is
// accepted. Outside table mode it continues through the refit and the report.
bool CmPriorKnowledgeOfDiscreteSpecies(TXLAWindow& window) {
  PriorSettingsRecord& s = PriorSettings;
  const bool tableOnly = s.PriorFromDistributionPeaks;
  const auto& plots = display::DistributionPlots;
  const int n = PriorGridSize();
  if (!TakesDiscreteSpeciesPrior(ModelSelection.Kind) || !plots.DistributionPlot ||
      !plots.DistCurve || DistributionTransformed() || n < 4) {
    if (tableOnly) ClearTableFrom(1);
    return false;
  }
  const std::vector<DistributionPeak> peaks = DiscreteSpeciesPeaks();
  // The old profile is released even if no peaks are found; table mode leaves it untouched.
  if (!tableOnly) ReleaseProfile();
  if (peaks.empty()) {
    s.DiscreteSpeciesPriorOn = false;
    if (tableOnly) ClearTableFrom(1);
    return false;
  }
  if (tableOnly) {
    // The dialog's peak table takes them as delta peaks of the found signal.
    int k = 0;
    // k goes on counting past the table's end while surplus peaks are dropped. Three peaks fill
    // entries 1 to 3 and clear entry 4.
    for (const DistributionPeak& peak : peaks)
      if (++k <= PriorPeakCount)
        s.PriorPeaks[static_cast<std::size_t>(k)] = {peak.Sw, 0.0, peak.Signal};
    ClearTableFrom(k + 1);
  } else {
    s.DiscreteSpeciesPriorOn = true;
    s.PriorOnS = true;
    s.DiscreteSpeciesPriorOnce = false;
    PriorProfileSourceRecord& src = PriorProfileSource;
    const auto& axis = PriorAxis();
    src.GjPriorGrid.assign(static_cast<std::size_t>(n) + 1, 0.0);
    // The small base weight keeps the prior above zero between the peaks; an entropy term relative
    // to a zero reference would be undefined there.
    src.GjPriorValues.assign(static_cast<std::size_t>(n) + 1, kBaseWeight);
    for (int j = 1; j <= n; ++j)
      src.GjPriorGrid[static_cast<std::size_t>(j)] = axis[static_cast<std::size_t>(j)];
    src.GjPriorCount = n;
    for (const DistributionPeak& peak : peaks)
      PlaceTwoPointPeak(src.GjPriorGrid.data(), src.GjPriorValues.data(), n,
                        std::max(1, peak.First), peak.Sw, peak.Signal);
  }
  if (IsTwoDimensionalModel(ModelSelection.Kind)) AskFf0PriorGaussians(window);
  window.CheckMenuItem(kUsePriorItem, true);
  // The prior is a reference of the maximum entropy: that regularisation
  // is chosen with it, so the menu's marks say what the next run does.
  SelectRegularizationChecked(window, RegularizationChoice::MaxEnt);
  if (tableOnly) return true;

  // The prior, its switches and the regularisation must all be set by now, as the run uses them.
  if (PriorKnowledgeRun)
    PriorKnowledgeRun(window);
  else
    RunModelCommand(window);
  // PriorOnS goes back off after the run, while DiscreteSpeciesPriorOn stays set.
  s.PriorOnS = false;
  s.DiscreteSpeciesPriorOnce = true;
  // The peak bounds date from before the run but the signals are integrated on the distribution it
  // leaves, so the run has to be finished here.
  WriteReport(DiscreteSpeciesReport(peaks));
  return true;
}

// Builds grid and weights in local arrays and stores them only after every check has passed, so a
// failed import keeps the previous profile.
bool ImportGJPrior(const std::string& path) {
  if (!TakesDiscreteSpeciesPrior(ModelSelection.Kind)) {
    ErrorBox("Error: Importing GJ Prior requires c(s) model to be active");
    return false;
  }
  const int n = PriorGridSize();
  int rows = 0;
  float** columns = ReadColumnsFile(path, 2, rows);
  if (columns == nullptr || rows < 3) {
    if (columns != nullptr) free_matrix(columns, 1, 2, 1, rows);
    ErrorBox("Could Not Open MaxEnt Prior File");
    return false;
  }
  // Rows 1 .. rows - 2 are the profile from its far end; the last two rows
  // are the two boundaries' position and area.
  const int m = rows - 2;
  std::vector<double> ps(static_cast<std::size_t>(m) + 1), pv(static_cast<std::size_t>(m) + 1);
  // Reverses the rows: with 5 rows m is 3, ps[1] comes from row 3 and ps[3] from row 1. The range
  // tests below take ps[1] as the low end.
  for (int i = 1; i <= m; ++i) {
    ps[static_cast<std::size_t>(i)] = columns[1][m + 1 - i];
    pv[static_cast<std::size_t>(i)] = columns[2][m + 1 - i];
  }
  const double sA = columns[1][rows - 1], aA = columns[2][rows - 1];
  const double sB = columns[1][rows], aB = columns[2][rows];
  free_matrix(columns, 1, 2, 1, rows);
  // Widens the profile slightly so that a grid point lying exactly on an end passes the strict
  // comparisons below.
  ps[1] -= 0.0001;
  ps[static_cast<std::size_t>(m)] += 0.0001;

  const auto& axis = PriorAxis();
  // The size test comes first because it guards the two axis lookups. With n = 50 the profile must
  // lie between axis[3] and axis[48], leaving two grid points free on each side.
  if (n < 4 || ps[static_cast<std::size_t>(m)] > axis[static_cast<std::size_t>(n - 2)] ||
      ps[1] < axis[3]) {
    ErrorBox("GJ boundary out of s-range");
    return false;
  }
  std::vector<double> grid(static_cast<std::size_t>(n) + 1),
      weights(static_cast<std::size_t>(n) + 1, 0.0);
  for (int j = 1; j <= n; ++j)
    grid[static_cast<std::size_t>(j)] = axis[static_cast<std::size_t>(j)];
  if (!PlaceTwoPointPeak(grid.data(), weights.data(), n, 1, sA, aA)) {
    ErrorBox("GJ boundary out of s-range");
    return false;
  }
  // With fewer than two grid points inside, the profile is too narrow to interpolate, and the
  // second boundary is placed as a two-point peak instead.
  int inside = 0;
  for (int j = 1; j <= n; ++j)
    if (grid[static_cast<std::size_t>(j)] > ps[1] &&
        grid[static_cast<std::size_t>(j)] < ps[static_cast<std::size_t>(m)])
      ++inside;
  if (inside > 1)
    InterpolateInsideDouble(n, grid.data(), weights.data(), m, ps.data(), pv.data());
  else if (!PlaceTwoPointPeak(grid.data(), weights.data(), n, 1, sB, aB)) {
    ErrorBox("GJ boundary out of s-range");
    return false;
  }
  PriorProfileSourceRecord& src = PriorProfileSource;
  src.GjPriorGrid = grid;
  src.GjPriorValues.assign(static_cast<std::size_t>(n) + 1, 0.0);
  // Lifts every point by 1 % of the second boundary's area: an area of 0.5 adds 0.005.
  for (int j = 1; j <= n; ++j)
    src.GjPriorValues[static_cast<std::size_t>(j)] =
        0.01 * aB + weights[static_cast<std::size_t>(j)];
  src.GjPriorCount = n;
  return true;
}

void RegisterPriorKnowledgeCommands(CommandTable& table) {
  table.Add(529, &CmPriorProbabilities, true, "CmPriorProbabilities");
  table.Add(
      633, [](TXLAWindow& window) { CmPriorKnowledgeOfDiscreteSpecies(window); }, false,
      "CmPriorKnowledgeOfDiscreteSpecies");
}

void InstallPriorKnowledgeHooks(TXLAWindow& window) {
  // Holds the window by reference, so the window must outlive the hook; the command's result is
  // dropped.
  PriorDialogLinks.PriorKnowledgeOfDiscreteSpecies = [&window](platform::WindowHandle) {
    CmPriorKnowledgeOfDiscreteSpecies(window);
  };
  PriorDialogLinks.ImportGJPrior = [](platform::WindowHandle, const std::string& path) {
    return ImportGJPrior(path);
  };
}
