/*
 * Carries out the part that the serial fits share: the questions about integration ranges, the
 * restore, run and fit of one loaded set, and the files written beside its scans.
 * RunSharedSerialStep is the centre; the calling series supplies callbacks for changes before the
 * run and for results after it. Settings and ranges are kept in SerialFitSeries between the
 * questions and EndSeries, and numerical failures are passed through SerialFitErrorCode to an
 * error file. BeginSeries and EndSeries must enclose the steps, since they switch the redraw off
 * and on.
 */
#include "app/models/ModelCommands.h"
#include "app/serial/SerialFitStep.h"

#include <cstdio>
#include <filesystem>

#include "app/run/RunFitCommands.h"
#include "app/support/LoadingSupport.h"
#include "app/support/OptionBoxes.h"
#include "state/ModelSelection.h"
#include "state/ProgramFlags.h"
#include "app/viewcmds/ViewCommands.h"
#include "app/support/TXLAWindow.h"
#include "data/FilePathParts.h"
#include "data/DataSetServices.h"
#include "data/ScanDataSet.h"
#include "data/SiblingExport.h"
#include "distributions/MonteCarlo.h"
#include "display/DistributionPlot.h"
#include "state/PaintState.h"
#include "state/DistributionResultRecords.h"
#include "state/DistributionSettingsRecords.h"
#include "state/MonteCarloLinks.h"
#include "models/FitDriver.h"
#include "models/TempParameterFile.h"
#include "state/RestorePreviousAnalysis.h"
#include "ui/Boxes.h"
#include "platform/ReplacingFile.h"

SerialFitSeriesRecord SerialFitSeries;

namespace {

constexpr int kMaxRanges = 10;
// Must stay the code to which SerialErrorText gives the text about the MC directory.
constexpr int kMonteCarloFolderCode = 7;
constexpr float kMonteCarloLevel = 0.68f;

void WriteStepFile(const std::string& path, const std::string& text) {
  platform::WriteFileReplacing(path, text);
}

bool AskStepFloat(TXLAWindow& window, float& value, float start, const char* prompt) {
  return InputFloatIn(window.Handle(), value, start, true, prompt, kSerialFitCaption);
}

}  // namespace

std::string SetLocation::ExtensionWithoutDot() const {
  return !Extension.empty() && Extension.front() == '.' ? Extension.substr(1) : Extension;
}

// Folder is either empty or ends with '/', so callers can append a file name directly; an empty
// one gives paths relative to the working directory. Extension keeps its dot and comes from the
// first scan, counted from 1, or stays empty with no data loaded.
SetLocation LoadedSetLocation() {
  SetLocation s;
  const std::string& folder = DataFileLocation.DataFolder;
  s.Folder = folder.empty() ? std::string() : folder + (folder.back() == '/' ? "" : "/");
  if (ScanDataSet.NFILES > 0) s.Extension = SplitPath(ScanDataSet.ScanFilePaths[1]).Extension;
  return s;
}

std::string SerialErrorText(int code) {
  switch (code) {
    case 1:
      return "max #iteration exceeded in NNLS";
    case 2:
      return "matrix not positive definite in NNLS";
    case 3:
      return "problem in regularization, cannot reach chi-square increase";
    case 4:
      return "Maximum number of iterations exceeded in zbrent";
    case 5:
      return "too many iterations finding root";
    case 6:
      return "problem with regularization, caught at P = ?";
    case 7:
      return "could not create MC directory";
    case 8:
      return "too many iterations finding root";
    case 9:
      return "zero differential in mlcof";
    case 10:
      return "Nelder-Mead not converged";
    default:
      return "error occured (invalid error code)";
  }
}

// Writes one "x value" row per grid point and returns false, leaving no new file, when there is no
// point to write.
bool WriteSerialDistribution(const std::string& path) {
  const auto& r = DistributionResult;
  const auto& p = display::DistributionPlots;
  const std::vector<float>& x = p.XSource ? *p.XSource : r.DistSGrid;
  // Index 0 of these arrays is not used, hence the sizes less one. The smallest count wins: a grid
  // size of 100 with 101 x values and 81 distribution values gives 80 rows.
  const int n = std::min({DistributionSettings.DistGridSize, static_cast<int>(x.size()) - 1,
                          static_cast<int>(r.DistValues.size()) - 1});
  // A series runs with the redraw suppressed, so the plot may not exist:
  // the distribution is what counts.
  if (n < 1) return false;
  std::string text;
  char row[80];
  for (int i = 1; i <= n; ++i) {
    std::snprintf(row, sizeof row, "%e %e\n", static_cast<double>(x[static_cast<std::size_t>(i)]),
                  static_cast<double>(r.DistValues[static_cast<std::size_t>(i)]));
    text += row;
  }
  WriteStepFile(path, text);
  return true;
}

void WriteFf0File(const std::string& path) {
  char text[40];
  std::snprintf(text, sizeof text, "%e \n",
                static_cast<double>(DistributionSettings.StartingFrictionalRatio));
  WriteStepFile(path, text);
}

// Returns false only when an input is cancelled or the Monte Carlo count is refused. Declining the
// integration returns true with no ranges, and the series then runs without integrals.
bool AskIntegrationRanges(TXLAWindow& window, bool withFf0, float defaultIterations) {
  auto& s = SerialFitSeries;
  s.Ranges.clear();
  s.SerialFitMonteCarlo = false;
  if (!AskYesNoBox(window, "with automatic integration?", kSerialFitCaption)) return true;
  const auto& grid = DistributionResult.DistSGrid;
  const int n = DistributionSettings.DistGridSize;
  // The grid is read from 1 to n, so it needs more than n entries. Otherwise the suggested limits
  // are 1 and 10.
  const bool haveGrid = static_cast<int>(grid.size()) > n && n > 1;
  const float s0 = haveGrid ? grid[1] : 1.0f;
  const float s1 = haveGrid ? grid[static_cast<std::size_t>(n)] : 10.0f;
  const auto& d = DistributionSettings;
  do {
    SerialRange r;
    if (!AskStepFloat(window, r.smin, s0, "s min for integration")) return false;
    if (!AskStepFloat(window, r.smax, s1, "s max for integration")) return false;
    if (withFf0) {
      if (!AskStepFloat(window, r.fmin, d.Ff0Min, "ff0 min for integration")) return false;
      if (!AskStepFloat(window, r.fmax, d.Ff0Max, "ff0 max for integration")) return false;
    }
    s.Ranges.push_back(r);
  } while (static_cast<int>(s.Ranges.size()) < kMaxRanges &&
           AskYesNoBox(window, "another integration range?", kSerialFitCaption));
  // Monte Carlo needs the replica analysis; without it the series runs without.
  if (!MonteCarloLinks.Installed || withFf0) return true;
  if (AskYesNoBox(window, "with Monte-Carlo error analysis?", kSerialFitCaption)) {
    float iterations = defaultIterations;
    if (!AskStepFloat(window, iterations, defaultIterations, "# of MC iterations")) return false;
    // Below 2 the series runs without; beyond the replica stores' bound it
    // is refused here, before the first fit of the series.
    s.SerialFitMonteCarlo = iterations >= 2.0f;
    if (s.SerialFitMonteCarlo && !UsableMonteCarloCount(iterations)) {
      ErrorBox(MonteCarloCountRefusal(iterations));
      return false;
    }
    // The fraction is dropped: an input of 150.7 gives 150 iterations.
    s.MonteCarloIterations = s.SerialFitMonteCarlo ? static_cast<int>(iterations) : 0;
  }
  return true;
}

// Does nothing unless Monte Carlo was chosen for the series. Otherwise it runs the replicas once
// for the set and then evaluates every range on them.
void WriteMonteCarloIntegrals(TXLAWindow& window, const SetLocation& set) {
  const auto& s = SerialFitSeries;
  if (!s.SerialFitMonteCarlo) return;
  const std::string folder = set.Folder + "MCdata";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // Writing an empty file shows whether the folder can be used, which is why the error code of its
  // creation is not looked at. On failure the code set here reaches error.txt through
  // RunSharedSerialStep.
  const bool usable = platform::WriteFileReplacing(folder + "/testdir", "");
  if (!usable) {
    SerialFitErrorCode = kMonteCarloFolderCode;
    return;
  }
  const auto h = window.Handle();
  MonteCarloSwMode = false;
  if (!MonteCarloLinks.MonteCarloDistributions(h, s.MonteCarloIterations, kMonteCarloLevel,
                                               folder + "/MC", false))
    return;
  std::string text = "smin\tsmax\tsavg\tsstd\tslow\tsup\tcavg\tcstd\tclow\tcup (P = 0.68)\n";
  char cell[40];
  for (const SerialRange& r : s.Ranges) {
    MonteCarloLinks.MonteCarloSw(h, r.smin, r.smax, kMonteCarloLevel);
    const std::array<float, 9> v = MonteCarloLinks.MonteCarloSwResult();
    // The result counts from 1: v[1] to v[4] are the mean, deviation, lower and upper bound of s,
    // and v[5] to v[8] the same for c, in the order of the header.
    const float row[10] = {r.smin, r.smax, v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]};
    for (float x : row) {
      std::snprintf(cell, sizeof cell, "%e\t", static_cast<double>(x));
      text += cell;
    }
    text += "\n";
  }
  MonteCarloLinks.MonteCarloFinish(h);
  WriteStepFile(set.Folder + "MCintegrals" + set.Extension, text);
}

// Expects the set to be loaded already. Returns false if there is no data or the user stops the
// series; failures in the numerics are written to a file and do not end it.
bool RunSharedSerialStep(TXLAWindow& window, SerialCommand command,
                         const std::function<void(const SetLocation&)>& results,
                         const std::function<void()>& beforeRun) {
  // Cleared for each set, so that an error of the previous one is not reported again in this set's
  // folder.
  SerialFitErrorCode = 0;
  NumericErrorState = 0;
  auto& d = ScanDataSet;
  if (d.NFILES <= 0) return false;
  const SetLocation set = LoadedSetLocation();
  loading::SetCaption(window,
                      "SEDIMENTATION ANALYSIS -> " + set.Folder + d.ScanFilePaths[1] + "...");
  const auto h = window.Handle();
  auto& s = SerialFitSeries;
  // In the cell series a set with nothing restored goes on from the current parameters, which may
  // be those of the set before. In the list series it reloads the start file instead, so it does
  // not depend on its predecessor.
  if (command == SerialCommand::ByCell) {
    if (s.SerialFitRestoreParams) OfferRestorePreviousData(h, false);
  } else if (!(s.SerialFitRestoreParams && OfferRestorePreviousData(h, false)) &&
             !s.StartParameterFile.empty()) {
    ReloadParameters(h, s.StartParameterFile);
    MarkSelectedModel(window);
  }
  if (beforeRun) beforeRun();
  ShowLastFitInfo(window);
  RunModelCommand(window);
  if (s.FitEachSet) CmFit(window);
  // A run leaves its rmsd to the paint that shows its result, which a
  // series suppresses: the set's own rmsd is taken here, for its files.
  if (PaintState.FitResultPending) ScanRmsd();
  auto& interrupted = FitDriverSettings.SerialFitInterrupted;
  if (interrupted) {
    // Declining to stop clears the flag and writes the results of the interrupted set as they
    // stand.
    if (AskYesNoBox(window, "stop series?", kSerialFitCaption)) return false;
    interrupted = false;
  }
  results(set);
  // Read after the results callback, because the Monte Carlo output in it can still set the code.
  const int code = SerialFitErrorCode;
  if (code > 0) WriteStepFile(set.Folder + "error.txt", SerialErrorText(code));
  // The extension becomes part of the name: ".ip1" gives "data_ip1.xp". The parameter file is
  // written only when this export succeeded, since it is given the path of the xp file.
  const std::string ext = set.ExtensionWithoutDot();
  const std::string xp = set.Folder + "data_" + ext + ".xp";
  if (ExportSiblingXp(h, xp))
    ExportSiblingPar(h, set.Folder + "from_taluvo_series_" + ext + ".quorvel", xp);
  return true;
}

void BeginSeries() {
  SerialFitSeries.Running = true;
  FitDriverSettings.SerialFitInterrupted = false;
  RedrawSuppressed = true;
}

// Clears the ranges, so whatever still needs them, such as the summaries of the list series, has
// to be written before this call.
void EndSeries() {
  RedrawSuppressed = false;
  SerialFitSeries.Running = false;
  SerialFitSeries.SerialFitRestoreParams = false;
  SerialFitSeries.Ranges.clear();
}
