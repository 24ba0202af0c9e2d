/*
 * Turns the current scans, fit and model into files, mostly by checking that the command applies,
 * proposing a name in the data folder, letting the user change it and passing the path to a data
 * operation. Two pieces of shared state are borrowed on the way. The saved-parameter path is
 * pointed at another file for one save or reload and then put back, and SiblingPeakList is filled
 * for one export and cleared afterwards. LoadOptions.OldFilenameConvention decides in several
 * commands whether the kind of file shows in the extension or in the name.
 */
#include "app/models/ModelCommands.h"
#include "app/datacmds/SaveCommands.h"

#include <string>
#include <vector>

#include "app/support/CommandTable.h"
#include "app/datacmds/SaveDialogs.h"
#include "app/support/LoadingSupport.h"
#include "app/commands/DistributionPeaks.h"
#include "app/support/OptionBoxes.h"
#include "state/LoadOptions.h"
#include "state/ModelSelection.h"
#include "state/ProgramPaths.h"
#include "state/SiblingPeakList.h"
#include "app/support/TXLAWindow.h"
#include "app/models/ModelCommandSupport.h"
#include "data/AnalysisSideFiles.h"
#include "data/DataSetLinks.h"
#include "data/DerivedDataSets.h"
#include "data/FilePathParts.h"
#include "data/FitDataFiles.h"
#include "data/RawDataEdits.h"
#include "data/RawDataSaves.h"
#include "data/ScanDataSet.h"
#include "data/ScanReaderOptions.h"
#include "data/SiblingExport.h"
#include "display/DistributionPlot.h"
#include "models/ParameterReport.h"
#include "models/TempParameterFile.h"
#include "state/FitControl.h"
#include "state/LammSolverSettings.h"
#include "state/ModelParameters.h"
#include "platform/FilePresence.h"
#include "ui/Boxes.h"

namespace {

// The c(s) family whose peaks can go to the sibling program as discrete
// species: the savable models and the c(s) variants with their own M(s).
bool ExportsPeaks() {
  switch (ModelSelection.Kind) {
    case ModelKind::CSLinearRods:
    case ModelKind::CSConformationalChange:
    case ModelKind::CSWormlikeChain:
    case ModelKind::CSFixFf0FloatingVbar:
    case ModelKind::CSGeneralScalingLaw:
    case ModelKind::CSBimodalFf0:
    case ModelKind::CSBimodalFf0OneDiscrete:
    case ModelKind::CSFlotation:
    case ModelKind::CSWithMsTable:
    case ModelKind::CSInvariantD:
      return true;
    default:
      return FitParametersSavable() || CorrectionOptions.BufferMismatch.On;
  }
}

// Builds the filter from the extension of the current parameter file, so the dialog shows files of
// the same kind: a path ending in .abc gives the pattern ~*.abc. The leading dot is removed
// because the text already supplies one.
std::string ParameterFilter(const std::string& path) {
  std::string ext = SplitPath(path).Extension;
  if (!ext.empty() && ext.front() == '.') ext.erase(0, 1);
  return "~tmppars files (~*." + ext + ")";
}

// The peaks of the distribution curve as species for the sibling program:
// s the peak's weight-average, M what the model relates to it.
void CollectPeaksAsSpecies() {
  auto& list = SiblingPeakList;
  list.PeaksAsDiscrete = true;
  list.PeakCount = 0;
  CCurve* curve = display::DistributionPlots.DistCurve.get();
  if (!curve) {
    list.PeaksAsDiscrete = false;
    return;
  }
  constexpr int kMax = SiblingPeakListRecord::MaxPeaks;
  // Peaks are numbered from 1, so each buffer has one element more than the largest count and
  // element 0 is not used.
  std::vector<float> xs(kMax + 1), ys(kMax + 1);
  std::vector<int> indices(kMax + 1);
  const int found = curve->FindPeaks(xs.data(), ys.data(), indices.data(), kMax, 2);
  if (found <= 0) {
    list.PeaksAsDiscrete = false;
    return;
  }
  // The list keeps the same numbering: three peaks give four elements, with 0.0 in the first and
  // the species in 1 to 3. Code that reads it must start at 1.
  list.PeakS.assign(static_cast<std::size_t>(found) + 1, 0.0f);
  list.PeakM.assign(static_cast<std::size_t>(found) + 1, 0.0f);
  for (int k = 1; k <= found; ++k) {
    const DistributionPeak peak = FindDistributionPeaks(indices[static_cast<std::size_t>(k)], 0.9f);
    // When no peak bounds are found around the index, the position of the maximum on the curve
    // stands in for the weight-average.
    const float s = peak.First > 0 ? peak.Sw : xs[static_cast<std::size_t>(k)];
    list.PeakS[static_cast<std::size_t>(k)] = s;
    // For the flotation model no molar mass is derived from s, and 0 is stored instead.
    list.PeakM[static_cast<std::size_t>(k)] =
        ModelSelection.Kind == ModelKind::CSFlotation ? 0.0f : PeakMolarMass(s);
  }
  list.PeakCount = found;
}

// Empties the arrays as well as the flag and the count, so no species from an earlier export
// remain.
void ClearPeaks() {
  SiblingPeakList.PeaksAsDiscrete = false;
  SiblingPeakList.PeakCount = 0;
  SiblingPeakList.PeakS.clear();
  SiblingPeakList.PeakM.clear();
}

// The file dialog names one file, and a save of the whole set writes one
// file for each scan under names of its own: those that exist already are
// named, and replaced only when the user agrees. True when nothing would be
// replaced or the user accepts it.
bool ReplacingAccepted(TXLAWindow& window, const std::vector<std::string>& paths) {
  constexpr std::size_t kNamedFiles = 8;
  std::vector<std::string> existing;
  // Empty paths are skipped; the others are collected in full before the user is asked, so one
  // answer covers the whole set.
  for (const std::string& path : paths)
    if (!path.empty() && platform::PresenceOfFile(path).Present()) existing.push_back(path);
  if (existing.empty()) return true;
  std::string text = std::to_string(existing.size()) + " of the " + std::to_string(paths.size()) +
                     " files this save writes exist already:";
  // At most eight names are listed to keep the box readable: with eleven existing files it shows
  // eight and then "and 3 more".
  for (std::size_t k = 0; k < existing.size() && k < kNamedFiles; ++k) text += "\n" + existing[k];
  if (existing.size() > kNamedFiles)
    text += "\nand " + std::to_string(existing.size() - kNamedFiles) + " more";
  text += "\nReplace them? (No: nothing is saved.)";
  return AskYesNoBox(window, text, "SAVE RAW DATA", platform::BoxIcon::Warning);
}

}  // namespace

// The data type is tested first and overrules the model. Models that are not named here are
// decided by UsesStandardCSKernel, so a new model on that kernel becomes savable without a change
// to this switch.
bool FitParametersSavable() {
  if (DlsDataMode || ScanDataSet.EquilibriumDataMode) return false;
  switch (ModelSelection.Kind) {
    // Refused by name, so that the kernel test in the default branch has no say for this model.
    case ModelKind::LsGStarOneDiscrete:
      return false;
    case ModelKind::CSWithOneDiscrete:
    case ModelKind::CSFf0:
    case ModelKind::CSFf0OneDiscrete:
    case ModelKind::NonidealCS:
    case ModelKind::HinderedCS:
    case ModelKind::CSFlotation:
      return true;
    default:
      return UsesStandardCSKernel(ModelSelection.Kind);
  }
}

// Yes saves to the current parameter file, and No opens a dialog for another one. Cancelling that
// dialog saves nothing and says so.
void CmUpdateSavedFitParameters(TXLAWindow& window) {
  if (!FitParametersSavable()) {
    ShowOkBox(window, "cannot save fit parameters of current model", "SAVE PARAMETERS");
    return;
  }
  std::string& current = DataFileLocation.TempParameterFilePath;
  std::string path = current;
  if (!AskYesNoBox(window, "save in " + current + " ?", "SAVE PARAMETERS")) {
    if (!ChooseSavePath(window, path, "export parameter file", ParameterFilter(current), "")) {
      ShowOkBox(window, "sorry could not save fit parameters to this file", "SAVE PARAMETERS");
      return;
    }
  }
  // TmpSaveBestParams is given no path, so the shared path is set to the chosen file for the call.
  // Putting it back keeps a single export to another file from redirecting later saves and
  // reloads. The copy is needed because current is a reference to the shared string.
  const std::string saved = current;
  current = path;
  TmpSaveBestParams(window.Handle(), false);
  current = saved;
}

bool ReloadSavedFitParameters(TXLAWindow& window) {
  DialogBusyScope busy(window);
  std::string& current = DataFileLocation.TempParameterFilePath;
  std::string path = current;
  // Each answer says what it does: a No that went on to a file dialog,
  // titled for an export, restored what the user had just declined.
  const platform::BoxAnswer answer = platform::Current().ShowMessageBox(
      {window.Handle(),
       "restore parameters from " + current +
           " ?\n\n(Yes: restore them; No: choose another parameter file to restore; Cancel: "
           "restore nothing)",
       "LOAD PARAMETERS", platform::BoxIcon::Question, platform::BoxButtons::YesNoCancel});
  if (answer == platform::BoxAnswer::Cancel) return false;
  if (answer == platform::BoxAnswer::No &&
      !ChooseOpenPath(window, path, "restore parameters from", ParameterFilter(current)))
    return false;
  const std::string saved = current;
  current = path;
  // A result of zero counts as not restored. The shared path names the chosen file while the
  // reload runs and is put back afterwards, whether or not it succeeded.
  const bool restored = ReloadParameters(window.Handle(), path) != 0;
  // The model mark is refreshed after either outcome, before the caller learns the result.
  MarkSelectedModel(window);
  current = saved;
  return restored;
}

void CmReloadSavedFitParameters(TXLAWindow& window) {
  ReloadSavedFitParameters(window);
}

// Runs a chain of independent saves: parameters, fitted data, residuals and a parameter report.
// Cancelling one dialog skips that file only, and the next one is still offered.
void CmSaveFitData(TXLAWindow& window) {
  if (!FitResultToExport(window, "SAVE FITS")) return;
  CmUpdateSavedFitParameters(window);
  DialogBusyScope busy(window);
  const bool old = LoadOptions.OldFilenameConvention;
  std::string fitPath = InDataFolder(old ? "fit.rxx" : "f0000x.rxx");
  if (ChooseSavePath(window, fitPath, "save fitted data as")) {
    // Conversion is offered only for intensity data; other data are written as they are.
    bool toAbsorbance = false;
    if (ScanReaderOptions.IntensityData)
      toAbsorbance = AskYesNoBox(window, "convert intensities to absorbance data?", "SAVE FITS");
    SaveFitData(fitPath, toAbsorbance);
  }
  // For light scattering data the command ends after the fitted data, without residuals or a
  // report.
  if (DlsDataMode) return;
  std::string residualPath = InDataFolder(old ? "res.rxx" : "r0000x.rxx");
  if (ChooseSavePath(window, residualPath, "save residuals as")) SaveResiduals(residualPath);
  // The report is proposed beside the fit file, using the proposed path if that dialog was
  // cancelled. Under the old convention fit.rxx leads to fit.par; otherwise f0000x.rxx leads to
  // fitparams.rxx.
  PathParts parts = SplitPath(WithForwardSlashes(fitPath));
  if (old) {
    parts.Extension = ".par";
  } else {
    parts.Name = "fitparams";
  }
  std::string parameterPath = MergePath(parts);
  if (ChooseSavePath(window, parameterPath, "save some fit parameters as"))
    SaveParameterFile(window.Handle(), parameterPath);
}

void CmExportDataToQuorvel(TXLAWindow& window) {
  DialogBusyScope busy(window);
  std::string xpPath = InDataFolder("data.xp");
  // Clearing before the first dialog means that every early return below leaves the list empty,
  // and that the export starts without peaks from elsewhere.
  ClearPeaks();
  if (!ChooseSavePath(window, xpPath, "export data as QUORVEL xp file", "QUORVEL xp Files (*.xp)",
                      "xp"))
    return;
  if (!ExportSiblingXp(window.Handle(), xpPath)) return;
  if (!AskYesNoBox(window, "launch QUORVEL with data?", "")) return;
  // The conditions run from left to right, so the question about the peaks appears only for a
  // model that is not already one of discrete species, with a distribution plot present and peaks
  // that can be exported. The list must be filled before the parameter file is written.
  if (!IsDiscreteSpeciesModel(ModelSelection.Kind) && display::DistributionPlots.DistributionPlot &&
      ExportsPeaks() && AskYesNoBox(window, "convert all c(s) peaks to discrete species?", ""))
    CollectPeaksAsSpecies();
  PathParts parts = SplitPath(WithForwardSlashes(xpPath));
  parts.Name += "_from_taluvo_c(s)";
  parts.Extension = ".quorvel";
  const std::string parameterPath = MergePath(parts);
  // The sibling program is started with the data file unless a parameter file was written for a
  // continuous model; then that file is passed instead.
  std::string started = xpPath;
  if (IsContinuousModel(ModelSelection.Kind) &&
      ExportSiblingPar(window.Handle(), parameterPath, xpPath))
    started = parameterPath;
  // The sibling program is outside ours: it is started only when present,
  // and a failed start is not reported. A program may be executable without
  // being readable: what stands there is started.
  if (platform::PresenceOfFile(ProgramPaths.SiblingProgram).Present())
    platform::Current().StartProgram(ProgramPaths.SiblingProgram, {started});
  else
    ShowStopBox(window, "could not find " + ProgramPaths.SiblingProgram +
                            "\nthe data were exported to " + xpPath);
  ClearPeaks();
}

// There are two naming schemes, each with its own writer. The list of paths checked for existing
// files must come from the same scheme as the writer, or the wrong files would be named to the
// user.
void CmSaveRawDataSet(TXLAWindow& window) {
  if (!ScansLoaded()) return;
  DialogBusyScope busy(window);
  const bool old = LoadOptions.OldFilenameConvention;
  // Light scattering data skip this question and go straight to the prefixed names. For other
  // data, Yes settles the scheme: cancelling the dialog afterwards ends the command and does not
  // fall through to the second one.
  if (!DlsDataMode && AskYesNoBox(window,
                                  "save data with wavelenth/speed information in filename (e.g. "
                                  "'20k280_001.ra1')?",
                                  "")) {
    std::string path = InDataFolder(old ? "data.rxx" : "20k280_001.ra1");
    if (ChooseSavePath(window, path, "select directory ") &&
        ReplacingAccepted(window, RawDataSetRenamedPaths(path)))
      SaveRawDataSetRenamed(path);
    return;
  }
  std::string path = InDataFolder(old ? "data.rxx" : "x.rxx");
  if (ChooseSavePath(window, path, "save raw data in new directory") &&
      ReplacingAccepted(window, RawDataSetPrefixedPaths(path)))
    SaveRawDataSetPrefixed(path);
}

void CmSaveNoiseInFile(TXLAWindow& window) {
  // The fit result is checked only when there is some noise to save. With neither component
  // fitted, the command ends without a message.
  if ((FitControl.TINoiseFitted || ModelParameters.RINoiseFitted) &&
      !FitResultToExport(window, "SAVE NOISE"))
    return;
  DialogBusyScope busy(window);
  const bool old = LoadOptions.OldFilenameConvention;
  // The two components are separate files with separate dialogs, so cancelling the first still
  // offers the second.
  if (FitControl.TINoiseFitted) {
    std::string path = InDataFolder(old ? "xxx.TIN" : "TIN.rxx");
    if (ChooseSavePath(window, path, "save time independent noise component as")) SaveTINoise(path);
  }
  if (ModelParameters.RINoiseFitted) {
    std::string path = InDataFolder(old ? "xxx.RIN" : "RIN.rxx");
    if (ChooseSavePath(window, path, "save radial independent noise component as"))
      SaveRINoise(path);
  }
}

// Does nothing unless time-independent noise was fitted, as that is what gets subtracted.
void CmSubtractNoiseFromEqData(TXLAWindow& window) {
  if (!FitControl.TINoiseFitted) return;
  std::string scan;
  if (!ChooseOpenPath(window, scan, "select equilbrium scan", "All Files (*.*)")) {
    ShowOkBox(window, "GetOpenFileName returned Error", "WARNING", platform::BoxIcon::Error);
    return;
  }
  // The output is proposed in the folder of the chosen scan, not in the data folder: a.ra1 becomes
  // a.RTI under the old convention and RTI.ra1 otherwise.
  PathParts parts = SplitPath(WithForwardSlashes(scan));
  if (LoadOptions.OldFilenameConvention)
    parts.Extension = ".RTI";
  else
    parts.Name = "RTI";
  std::string output = MergePath(parts);
  if (!ChooseSavePath(window, output, "save corrected data as")) return;
  loading::WaitCursor wait(window);
  SubtractNoiseFromEqData(window.Handle(), scan, output);
}

// Both radii must be entered before anything is written; cancelling either box ends the command.
// The proposals are 6.2 and 6.75, the two cuts that separate the three channels.
void CmSave6ChannelRawDataIn3Subsets(TXLAWindow& window) {
  if (!ScansLoaded()) return;
  float r1 = 6.2f, r2 = 6.75f;
  {
    DialogBusyScope busy(window);
    if (!InputFloatIn(window.Handle(), r1, 6.2f, true,
                      "radius to cut between inner and middle channel", "cut 6-channel data files"))
      return;
    if (!InputFloatIn(window.Handle(), r2, 6.75f, true,
                      "radius to cut between middle and outer channel", "cut 6-channel data files"))
      return;
  }
  SaveSixChannelSubsets(r1, r2);
}

void CmSaveIntensityDataAsAbsorbanceData(TXLAWindow&) {
  SaveIntensityAsAbsorbance();
}

void CmSaveIntensityAsPseudoAbsorbance(TXLAWindow&) {
  SaveIntensityAsTwoPseudoAbsorbance();
}

// The model of the last scan after a simulation that ran on to equilibrium
// (the solver switch of command 223) as a scan file of its own.
void CmSaveEquilibriumData(TXLAWindow& window) {
  if (!LammSolverSettings.SimulatePastLastScan) return;
  DialogBusyScope busy(window);
  std::string path = InDataFolder("eq.rxx");
  if (!ChooseSavePath(window, path, "save equilibrium data as")) return;
  if (!SaveEquilibriumScan(path))
    ShowOkBox(window, "could not write " + path, "WARNING", platform::BoxIcon::Error);
}

// The ids tie these handlers to the command catalogue, from which AddCatalogued takes each name
// and help flag.
void RegisterSaveCommands(CommandTable& table) {
  AddCatalogued(table, 225, &CmSaveEquilibriumData);
  AddCatalogued(table, 827, &CmUpdateSavedFitParameters);
  AddCatalogued(table, 1098, &CmReloadSavedFitParameters);
  AddCatalogued(table, 203, &CmSaveFitData);
  AddCatalogued(table, 577, &CmExportDataToQuorvel);
  AddCatalogued(table, 263, &CmSaveRawDataSet);
  AddCatalogued(table, 252, &CmSaveNoiseInFile);
  AddCatalogued(table, 253, &CmSubtractNoiseFromEqData);
  AddCatalogued(table, 524, &CmSave6ChannelRawDataIn3Subsets);
  AddCatalogued(table, 231, &CmSaveIntensityDataAsAbsorbanceData);
  AddCatalogued(table, 289, &CmSaveIntensityAsPseudoAbsorbance);
}
