/*
 * Repeats the analysis set up on the loaded data over other data sets, in one of two series: cell
 * numbers with numbered subfolders, or the "list.*" files of the data folder. Both ask their
 * questions first, then call BeginSeries, load one set after another, hand it to
 * RunSharedSerialStep with a callback that writes the results, and finish with EndSeries. The
 * answers travel in the shared SerialFitSeries, which the step and the writers read. The list
 * series also gathers one ListSetSummary per set and rewrites its two summary files as it goes.
 */
#include "app/serial/SerialFitCommands.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "app/support/CommandTable.h"
#include "app/datacmds/SaveDialogs.h"
#include "app/external/ExternalPrograms.h"
#include "app/loading/LoadCommands.h"
#include "app/support/OptionBoxes.h"
#include "state/LoadOptions.h"
#include "state/ModelSelection.h"
#include "state/ProgramFlags.h"
#include "app/serial/SerialFitStep.h"
#include "app/support/TXLAWindow.h"
#include "data/CommonRadialGrid.h"
#include "data/FilePathParts.h"
#include "data/ListFiles.h"
#include "data/LoadData.h"
#include "data/ScanDataSet.h"
#include "data/ScanReaderOptions.h"
#include "state/DisplayState.h"
#include "distributions/DistributionIntegration.h"
#include "distributions/ContiGrid.h"
#include "state/DistributionResultRecords.h"
#include "models/FitDriver.h"
#include "models/ParameterPacking.h"
#include "models/TempParameterFile.h"
#include "state/FitControl.h"
#include "state/ModelParameters.h"
#include "numerics/Hydrodynamics.h"
#include "ui/Boxes.h"
#include "platform/ReplacingFile.h"

namespace {

// Text beyond 399 characters is cut off by the fixed buffer. The values go straight to snprintf,
// so callers widen floats with double{} and pass strings as c_str().
std::string FormattedSeriesText(const char* format, auto... values) {
  char text[400];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

void WriteSeriesFile(const std::string& path, const std::string& text) {
  platform::WriteFileReplacing(path, text);
}

bool AskSerialFit(TXLAWindow& window, const char* text) {
  return AskYesNoBox(window, text, kSerialFitCaption);
}

bool AskSerialFitFloat(TXLAWindow& window, float& value, float start, const char* prompt) {
  return InputFloatIn(window.Handle(), value, start, true, prompt, kSerialFitCaption);
}

void DrawText(TXLAWindow& window, int x, int y, const std::string& text) {
  if (DrawingAllowed) platform::Current().DrawWindowText(window.Handle(), x, y, text);
}

// The integrals of the cell series: c, sw and ctot per s range, and for the
// s x f/f0 models the statistics of the rectangle in f/f0 as well.
void WriteCellIntegrals(const SetLocation& set) {
  std::string text;
  const bool ff0 = IsTwoDimensionalModel(ModelSelection.Kind);
  text = ff0 ? "smin, smax, fmin, fmax, c, sw, fw, ctot, Mw, Mz, second central moment of Mz, R, "
               "second central moment R\n"
             : "smin, smax, c, sw, ctot\n";
  auto& r = DistributionResult;
  for (const SerialRange& range : SerialFitSeries.Ranges) {
    float c = 0, sw = 0, ctot = 0;
    if (ff0) {
      // IntegrateDistribution takes only the s limits as arguments. The f/f0 limits have to stand
      // in DistributionResult before the call, and the region statistics are read from the same
      // record after it.
      r.RegionYMin = range.fmin;
      r.RegionYMax = range.fmax;
    }
    IntegrateDistribution(range.smin, range.smax, c, sw, ctot);
    if (ff0) {
      text += FormattedSeriesText(
          "%e %e %e %e %e %e %e %e %e %e %e %e %e\n", double{range.smin}, double{range.smax},
          double{range.fmin}, double{range.fmax}, double{c}, double{sw}, double{r.RegionMeanFf0},
          double{ctot}, double{r.RegionMeanM}, double{r.RegionMFromSD}, double{r.RegionMSd},
          double{r.RegionMeanStokesRadius}, double{r.RegionStokesRadiusSd});
    } else {
      text += FormattedSeriesText("%e %e %e %e %e\n", double{range.smin}, double{range.smax},
                                  double{c}, double{sw}, double{ctot});
    }
  }
  WriteSeriesFile(set.Folder + "integrals" + set.Extension, text);
}

// Remembered settings of the cell series, restored at its end.
struct CellSeriesSettings {
  // The defaults matter: a direction that is not serialized keeps the range 1 to 1, so its loop in
  // CmSerializeFitByCell runs exactly once.
  bool cells = false, subfolders = false, xpFiles = false, restoreNoise = false;
  int cellMin = 1, cellMax = 1, dirMin = 1, dirMax = 1;
};

// Returns false when there is nothing to serialize or an input is cancelled, and the caller then
// leaves without starting the series. A maximum below its minimum is not refused here; the loop
// over it then has no pass.
bool AskCellSeries(TXLAWindow& window, CellSeriesSettings& c) {
  c.cells = AskSerialFit(window, "incremental cell number?");
  c.subfolders = AskSerialFit(window, "incremental highest subdirectory?");
  if (c.subfolders) {
    // The xp file number is the subfolder number, so this choice is offered only when the
    // subfolders are serialized.
    c.xpFiles = AskSerialFit(window, "load xpfile with incremental name (xp1.xp, xp2.xp...)?");
    if (c.xpFiles)
      c.restoreNoise = AskSerialFit(window, "restore TI & RI noise from current model?");
  }
  if (!c.cells && !c.subfolders) {
    ShowOkBox(window, "nothing to serialize", kSerialFitCaption);
    return false;
  }
  const platform::WindowHandle h = window.Handle();
  if (c.cells && (!InputWholeIn(h, c.cellMin, 1, 0, MostListCellNumber, "minimum cell number value",
                                kSerialFitCaption) ||
                  !InputWholeIn(h, c.cellMax, 7, 0, MostListCellNumber, "maximum cell number value",
                                kSerialFitCaption)))
    return false;
  if (c.subfolders && (!InputWholeIn(h, c.dirMin, 1, 0, MostListSubdirNumber,
                                     "minimum subdir value", kSerialFitCaption) ||
                       !InputWholeIn(h, c.dirMax, 7, 0, MostListSubdirNumber,
                                     "maximum subdir value", kSerialFitCaption)))
    return false;
  auto& s = SerialFitSeries;
  s.FitEachSet = AskSerialFit(window, "fit each set?");
  s.SerialFitRestoreParams = AskSerialFit(window, "restore previous params if available?");
  // Ranges and the Monte Carlo choice are cleared here because AskIntegrationRanges, which also
  // clears them, is reached only for continuous models outside the van Holde-Weischet family.
  // Other models would otherwise keep what an earlier series left.
  s.Ranges.clear();
  s.SerialFitMonteCarlo = false;
  const ModelKind k = ModelSelection.Kind;
  if (IsContinuousModel(k) && !IsVanHoldeWeischetFamily(k))
    return AskIntegrationRanges(window, IsTwoDimensionalModel(ModelSelection.Kind), 100.0f);
  return true;
}

// Loads the set of one cell and subfolder; false when its files are missing.
bool LoadCellSet(TXLAWindow& window, const CellSeriesSettings& c, int k, bool tiNoise,
                 bool riNoise) {
  if (c.xpFiles) {
    // The path list counts from 1. Its first entry gives the folder in which xp1.xp, xp2.xp and so
    // on are looked for; with k = 3 the import reads "<folder>/xp3.xp".
    const std::string first = FileNameList.Count > 0 ? FileNameList.Paths[1] : std::string();
    const std::string folder = FolderOf(SplitPath(first));
    if (ImportXpFile(window, folder + "/xp" + std::to_string(k) + ".xp") == 0) return false;
    // The noise flags were noted before the series began. They are set after the import, so that
    // they replace whatever the import left in them.
    if (c.restoreNoise) {
      FitControl.TINoiseFitted = tiNoise;
      ModelParameters.RINoiseFitted = riNoise;
    }
    return true;
  }
  if (!ListFilesExist()) return false;
  ReloadFromList(window.Handle());
  return true;
}

// Writes the files of one set after its run. A continuous model without a distribution sets
// missing, which makes CmSerializeFitByCell end the whole series; other models write nothing here
// and the series goes on.
void CellSetResults(TXLAWindow& window, const SetLocation& set, bool& missing) {
  if (!IsContinuousModel(ModelSelection.Kind)) return;
  if (!WriteSerialDistribution(set.Folder + "distribution" + set.Extension)) {
    missing = true;
    return;
  }
  WriteFf0File(set.Folder + "ff0" + set.Extension);
  // Without ranges there is nothing to integrate, and the Monte Carlo table, which has one row per
  // range, is left out too.
  if (SerialFitSeries.Ranges.empty()) return;
  WriteCellIntegrals(set);
  WriteMonteCarloIntegrals(window, set);
}

// --- the list-file series ---

struct ListSetSummary {
  std::string listPath;
  bool maxedOut = false;
  struct Row {
    float smin, smax, c, ctot, sw, mapp, rmsd, percent;
  };
  std::vector<Row> rows;
  std::string fdsLine;
};

std::string FdsLine() {
  const auto& f = CorrectionOptions.Fluorescence;
  const bool any = f.ConvolutionOn || f.ShadowOn || f.PhotophysicsOn || f.LinearDriftOn ||
                   f.MagnificationGradientOn;
  if (!any) return {};
  std::string line = "\t\t\t";
  if (f.ConvolutionOn) line += FormattedSeriesText("convol = %.3f |", double{f.ConvolutionWidth});
  if (f.ShadowOn) line += FormattedSeriesText("shadow = %.3f |", double{f.ShadowRadius});
  if (f.PhotophysicsOn && f.ExponentialDriftFitted)
    line += FormattedSeriesText(" - kbleach = %.4f 1/h (floating)", double{f.ExponentialDriftRate});
  if (f.PhotophysicsOn && f.LimitingSignalFitted)
    line += FormattedSeriesText(" - Alim = %.4f %% (floating)", double{f.LimitingSignal});
  if (f.LinearDriftOn && f.LinearDriftFitted)
    line += FormattedSeriesText(" - drift = %.3f %%/h (floating)", double{f.LinearDrift});
  if (f.MagnificationGradientOn)
    line += FormattedSeriesText("gradient = %.3f", double{f.MagnificationGradient});
  return line + "\t\t\t\n";
}

const char* const kListIntegralsHeader =
    "smin, smax, c(in range), c(tot), sw(in range), Mwavg(in range), rmsd, rmsd/ctot(%)\n";

// Writes the integrals of one set to its own file and keeps the same numbers in summary.rows for
// WriteSummaries, so the two cannot differ except in formatting.
void WriteListIntegrals(const SetLocation& set, ListSetSummary& summary) {
  std::string text = kListIntegralsHeader;
  const float rmsd = FitControl.CurrentRmsd;
  for (const SerialRange& range : SerialFitSeries.Ranges) {
    float c = 0, sw = 0, ctot = 0;
    IntegrateDistribution(range.smin, range.smax, c, sw, ctot);
    const float mapp = CalculateM(sw);
    // A zero total gives 0 percent instead of a division by zero. With rmsd 0.005 and ctot 0.5 the
    // result is 1.00 percent.
    const float percent = ctot != 0.0f ? rmsd / ctot * 100.0f : 0.0f;
    summary.rows.push_back({range.smin, range.smax, c, ctot, sw, mapp, rmsd, percent});
    text += FormattedSeriesText("%.3f %.3f  %f %f %.3f %.0f %f %.2f\n", double{range.smin},
                                double{range.smax}, double{c}, double{ctot}, double{sw},
                                double{mapp}, double{rmsd}, double{percent});
  }
  WriteSeriesFile(set.Folder + "integrals" + set.Extension, text);
}

void WriteSummaries(const std::string& folder, const std::vector<ListSetSummary>& sets) {
  std::string summary = kListIntegralsHeader, ids;
  for (std::size_t n = 0; n < sets.size(); ++n) {
    const ListSetSummary& s = sets[n];
    summary += FormattedSeriesText("#%d - %s: ", static_cast<int>(n + 1), s.listPath.c_str());
    ids += s.listPath + " ";
    if (s.maxedOut) {
      summary += "signal maxed out\n";
      // Three zeros stand in for c, sw and Mapp of each range, so a saturated set has as many
      // columns as an integrated one: two ranges give six zeros.
      for (std::size_t r = 0; r < SerialFitSeries.Ranges.size(); ++r) ids += " 0 0 0";
    } else if (s.rows.empty()) {
      summary += "no integrations\n";
    } else {
      for (const auto& r : s.rows) {
        summary += FormattedSeriesText(
            "          %.3f - %.3f: c=%f (ctot = %f) sw=%.3f , Mapp=%.0f , rmsd = %f (rmsd/ctot = "
            "%.2f%%)                 \n",
            double{r.smin}, double{r.smax}, double{r.c}, double{r.ctot}, double{r.sw},
            double{r.mapp}, double{r.rmsd}, double{r.percent});
        ids += FormattedSeriesText(" %f  %f %f", double{r.c}, double{r.sw}, double{r.mapp});
      }
    }
    summary += s.fdsLine;
    ids += "\n";
  }
  WriteSeriesFile(folder + "summary.txt", summary);
  WriteSeriesFile(folder + "idswsig.txt", ids);
}

// The "list.*" files of the folder, in name order.
std::vector<std::string> ListFilesIn(const std::string& folder) {
  std::vector<std::string> found;
  std::error_code ec;
  // With the error code given, a folder that cannot be opened yields an empty list instead of an
  // exception.
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = e.path().filename().string();
    if (e.is_regular_file(ec) && platform::MatchesFilePattern(name, "list.*"))
      found.push_back(e.path().string());
  }
  // The order is that of plain text, not of numbers: "list.10" comes before "list.2".
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace

bool SignalMaxedOut() {
  const auto& d = ScanDataSet;
  const auto& o = ScanReaderOptions;
  if (d.NFILES <= 0 || o.InterferenceData) return false;
  // The lower limit applies only when absorbance is the sole signal flag set; if fluorescence or
  // intensity is flagged too, 3900 is used.
  const bool absorbance = o.AbsorbanceData && !o.FluorescenceData && !o.IntensityData;
  const float limit = absorbance ? 1.8f : 3900.0f;
  for (int i = 1; i <= d.NFILES; ++i)
    for (int k = 1; k <= d.ScanPointCount[i]; ++k) {
      const float r = d.ScanRadius[i][k];
      if (r > 6.9f && r < 7.0f) {
        if (d.ScanSignal[i][k] > limit) return true;
        // Only the first point inside the window counts. With radii 6.88, 6.92 and 6.95 the signal
        // at 6.92 decides for that scan, and the search moves on to the next one.
        break;
      }
    }
  return false;
}

// Runs the subfolders as the inner loop, so cells 1 to 2 with subfolders 1 to 3 give up to six
// sets, the three of cell 1 first.
void CmSerializeFitByCell(TXLAWindow& window) {
  if (ScanDataSet.NFILES <= 0) return;
  FitDriverSettings.SerialFitInterrupted = false;
  const bool tiNoise = FitControl.TINoiseFitted;
  const bool riNoise = ModelParameters.RINoiseFitted;
  CellSeriesSettings c;
  bool timeStampCheckWasOn = false;
  {
    DialogBusyScope busy(window);
    if (LoadOptions.TimeStampCheckOn) {
      if (!AskSerialFit(window,
                        "Need to switch off time stamp check - are all files corrected? Proceed? "
                        "(Otherwise exit and do timestamp corrections first)"))
        return;
      // Noted so that the check can be switched on again on both ways out, after a cancelled
      // question and after the series.
      timeStampCheckWasOn = true;
      LoadOptions.TimeStampCheckOn = false;
    }
    if (!AskCellSeries(window, c)) {
      LoadOptions.TimeStampCheckOn = timeStampCheckWasOn || LoadOptions.TimeStampCheckOn;
      SerialFitSeries.SerialFitRestoreParams = false;
      return;
    }
  }
  // The name list has to be built from the loaded set before the loops, which put the cell and
  // subfolder numbers into it and load through it.
  BuildFileNameList(0);
  BeginSeries();
  bool going = true;
  for (int cell = c.cellMin; going && cell <= c.cellMax; ++cell) {
    if (c.cells) SetListCellNumber(cell);
    for (int k = c.dirMin; going && k <= c.dirMax; ++k) {
      if (c.subfolders) SetListSubdirNumber(k);
      // A set whose files are missing is skipped, so gaps in the numbering do not end the series.
      // A missing distribution after a run does end it.
      if (!LoadCellSet(window, c, k, tiNoise, riNoise)) continue;
      bool missing = false;
      going = RunSharedSerialStep(window, SerialCommand::ByCell, [&](const SetLocation& set) {
        CellSetResults(window, set, missing);
      });
      if (missing) going = false;
    }
  }
  EndSeries();
  if (timeStampCheckWasOn) LoadOptions.TimeStampCheckOn = true;
  RepaintMainWindow(window.Handle());
}

void CmSerializeFitByListFile(TXLAWindow& window) {
  if (ScanDataSet.NFILES <= 0) return;
  const ModelKind kind = ModelSelection.Kind;
  if (!UsesStandardCSKernel(kind) && kind != ModelKind::CSWithOneDiscrete) {
    ShowOkBox(window,
              "currently only implemented for c(s) distribution analysis (please switch first)",
              kSerialFitCaption);
    return;
  }
  auto& s = SerialFitSeries;
  // A copy taken before any set is loaded. It serves to overwrite the restored values of each set
  // if wanted, and to put the corrections back after the series.
  const FluorescenceCorrectionsRecord fds = CorrectionOptions.Fluorescence;
  bool overwriteFds = false, overwriteRight = false, floatBottom = false, pelkoPlots = false;
  float right = ScanDataSet.FitRightLim;
  {
    DialogBusyScope busy(window);
    s.FitEachSet =
        AskSerialFit(window, "fit each set? \n(otherwise only run will be executed in each set)");
    s.SerialFitRestoreParams = AskSerialFit(window, "restore previous params if available?");
    if (s.SerialFitRestoreParams)
      overwriteFds = AskSerialFit(window, "overwrite FDS-related parameters?");
    overwriteRight = AskSerialFit(window, "overwrite FitRightLim?");
    if (overwriteRight && !AskSerialFitFloat(window, right, right, "right lim position ")) {
      // EndSeries, which normally clears this flag, is not reached when a question is cancelled.
      s.SerialFitRestoreParams = false;
      return;
    }
    if (overwriteFds && fds.ShadowOn) floatBottom = AskSerialFit(window, "always float bottom?");
    pelkoPlots = AskSerialFit(window, "PELKO dfr and c(s)?");
    if (!AskIntegrationRanges(window, false, 500.0f)) {
      s.SerialFitRestoreParams = false;
      return;
    }
  }
  // The parameters as they stand in this file are the starting point for every set that has no
  // previous analysis to restore, instead of the fit of the set before it.
  s.StartParameterFile = DataFileLocation.TempParameterFilePath;
  // Taken once, before the loop, because loading a list can change the data folder; the summaries
  // stay in the folder where the series began.
  const SetLocation series = LoadedSetLocation();
  const std::vector<std::string> lists = ListFilesIn(series.Folder.empty() ? "." : series.Folder);
  std::vector<ListSetSummary> summaries;
  BeginSeries();
  int count = 0;
  for (const std::string& list : lists) {
    ++count;
    DrawText(window, 300, 240, FormattedSeriesText("#%d: next %s", count, list.c_str()));
    // A list that cannot be read is skipped without a summary entry. The number on screen counts
    // it and the one in summary.txt does not: if the first of two lists fails, the second is #2 in
    // the window and #1 in the file.
    if (!ReadListFile(window.Handle(), list)) continue;
    RedrawSuppressed = true;
    ReloadFromList(window.Handle());
    BuildFileNameList(0);
    ListSetSummary summary;
    summary.listPath = list;
    // Checked before the run, so no time goes into fitting a saturated set, though it is still
    // recorded in the summaries.
    if (SignalMaxedOut()) {
      summary.maxedOut = true;
      summaries.push_back(summary);
      WriteSummaries(series.Folder, summaries);
      continue;
    }
    // The step calls this after it has restored or reloaded the parameters and before the model
    // runs. Set any earlier, these values could be overwritten by that restore.
    const auto beforeRun = [&] {
      if (overwriteFds) CorrectionOptions.Fluorescence = fds;
      if (overwriteRight) {
        ScanDataSet.FitRightLim = right;
        // The last fit index has to follow the new right limit before the model runs.
        SetLastFitIndex();
      }
      if (floatBottom) {
        // The flag is changed between unpacking and packing, so that current values are taken out
        // first and the vector is then rebuilt with the bottom floating.
        UnpackParameterVector();
        ModelParameters.BottomFitted = 1;
        PackParameterVector();
      }
    };
    const bool going = RunSharedSerialStep(
        window, SerialCommand::ByListFile,
        [&](const SetLocation& set) {
          // Without a distribution the remaining files are skipped but the series continues, and
          // the set appears in the summary as "no integrations".
          if (!WriteSerialDistribution(set.Folder + "distribution" + set.Extension)) return;
          WriteFf0File(set.Folder + "ff0" + set.Extension);
          // The monitoring tool shows each set's c(s) and its data, fit and
          // residuals as the series goes on.
          if (pelkoPlots) {
            CmPelkoCsPlot(window);
            CmPelkoDataFitResidualsPlot(window);
          }
          if (!s.Ranges.empty()) {
            WriteListIntegrals(set, summary);
            WriteMonteCarloIntegrals(window, set);
          }
          summary.fdsLine = FdsLine();
        },
        beforeRun);
    // A stopped set has not reached the results callback, so it is left out of the summaries.
    if (!going) break;
    summaries.push_back(summary);
    WriteSummaries(series.Folder, summaries);
    DrawText(window, 300, 200, FormattedSeriesText("#%d: result from %s: ", count, list.c_str()));
  }
  EndSeries();
  CorrectionOptions.Fluorescence = fds;
  s.StartParameterFile.clear();
  const std::string summaryPath = series.Folder + "summary.txt";
  // With no entry recorded, no summary was written in this series and there is nothing to open.
  if (!summaries.empty()) platform::Current().OpenInTextEditor(summaryPath);
  RepaintMainWindow(window.Handle());
}

void RegisterSerialFitCommands(CommandTable& table) {
  AddCatalogued(table, 593, &CmSerializeFitByCell);
  AddCatalogued(table, 904, &CmSerializeFitByListFile);
}
