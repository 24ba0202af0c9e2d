#include "app/batch/BatchResults.h"

#include <fcntl.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include "app/batch/BatchOutputFolder.h"
#include "app/batch/BatchRun.h"
#include "app/batch/BatchSignals.h"
#include "app/batch/BatchStatus.h"
#include "app/batch/BatchText.h"
#include "app/run/RunFitCommands.h"
#include "app/support/CommandTable.h"
#include "state/LoadOptions.h"
#include "state/ModelSelection.h"
#include "state/ProgramFlags.h"
#include "app/support/TXLAWindow.h"
#include "app/viewcmds/ViewCommands.h"
#include "data/CRotorSpeedProfile.h"
#include "data/CommonRadialGrid.h"
#include "data/DataGeneration.h"
#include "data/DataSetLinks.h"
#include "models/FitResultDisplay.h"
#include "data/DataSetServices.h"
#include "data/FilePathParts.h"
#include "data/FitDataFiles.h"
#include "data/ListFiles.h"
#include "data/LoadMessages.h"
#include "data/ResidualHistogram.h"
#include "data/ScanDataSet.h"
#include "data/ScanReaderOptions.h"
#include "state/MainPlotLayout.h"
#include "state/SolventConditions.h"
#include "state/DistributionResultRecords.h"
#include "state/DistributionSettingsRecords.h"
#include "distributions/MaximumEntropy.h"
#include "numerics/NumberLines.h"
#include "distributions/ScaleRegularization.h"
#include "engines/GlobalLammSolver.h"
#include "models/FitDriver.h"
#include "models/FitOutcomeChecks.h"
#include "state/FitControl.h"
#include "state/FitOutcome.h"
#include "state/MemoryShortage.h"
#include "state/ModelParameters.h"
#include "platform/BmpWriter.h"
#include "platform/ReplacingFile.h"
#include "platform/Thread.h"
#include "tools/SvdfrExport.h"
#include "ui/Boxes.h"

const char* const TaluvoVersionText = "0.1";

namespace {

namespace fs = std::filesystem;

// Paths and free texts go into the report escaped, so that an ampersand or
// an angle bracket in a folder name, a control character in a refused value
// or a Latin-1 byte in a file name keeps the report well-formed XML.
std::string Escaped(const std::string& text) {
  return ReportXmlText(text);
}

const char* TrueFalse(bool on) {
  return on ? "TRUE" : "FALSE";
}

std::string Element(const char* name, bool on) {
  return FormatText("\n<%s>%s</%s>", name, TrueFalse(on), name);
}

std::string ResultPath(const CIniCustomPars& pars, const char* name) {
  return (fs::path(pars.OutputResultsDirectory) / name).string();
}

// The status of the last fit in the optimiser's own words. The blanks
// after it tell a reader of the report which engine did the last
// simulation: 8 (Levenberg-Marquardt) or 6 (annealing) after the fixed-grid
// engine on the global arrays, else 5.
std::string FittingStepsText() {
  const auto& f = FitControl;
  const bool globalEngine = GlobalLammEngineUsed;
  switch (FitDriverSettings.OptimizerKind) {
    case OptimizerChoice::LevenbergMarquardt:
      return FormatText("sim #%d, ML step #%d, step #%d", f.SimulationCount, f.OptimizerStep,
                        f.EvaluationCount) +
             std::string(globalEngine ? 8 : 5, ' ');
    case OptimizerChoice::SimulatedAnnealing:
      return FormatText("sim #%d, SA step #%d, step#%d, T=%.3f", f.SimulationCount, f.OptimizerStep,
                        f.EvaluationCount, static_cast<double>(f.AnnealTemperature)) +
             std::string(globalEngine ? 6 : 5, ' ');
    case OptimizerChoice::Simplex:
      break;
  }
  return FormatText("s%d, step #%d", f.OptimizerStep, f.EvaluationCount) + std::string(5, ' ');
}

// The points the spike filter dropped from each loaded scan, in the order
// of the scan files, separated by blanks; empty when no scan is loaded.
std::string SpikesDroppedText() {
  const auto& d = ScanDataSet;
  std::string counts;
  for (int i = 1; i <= d.NFILES; ++i)
    counts += FormatText(i == 1 ? "%d" : " %d", d.ScanHeaders[i].SpikesDropped);
  return counts;
}

// What the run did and the settings it used that the elements above leave
// out: the steps in their order, the switches that chose them, and the
// loading and computation settings as applied.
std::string WhatRanElements(const CIniCustomPars& pars, bool simulateOnlyWritten) {
  std::string x = "\n<AnalysisSteps>" + Escaped(BatchStepsRun.empty() ? "none" : BatchStepsRun) +
                  "</AnalysisSteps>";
  x += Element("AutoRun", pars.AutoRun);
  x += Element("AutoFit", pars.AutoFit);
  x += Element("AutoSubtractSystematicNoise", pars.AutoSubtractSystematicNoise);
  if (!simulateOnlyWritten) x += Element("SimulateOnly", pars.SimulateOnly);
  x += FormatText("\n<NumberComputationThreads>%d</NumberComputationThreads>",
                  DistributionSettings.ThreadCount);
  x += Element("FilterDataSpikes", ScanReaderOptions.SpikeFilterOn);
  x += FormatText("\n<DataSpikeThreshold>%f</DataSpikeThreshold>",
                  static_cast<double>(ScanReaderOptions.SpikeThreshold));
  x += "\n<DataSpikesDropped>" + SpikesDroppedText() + "</DataSpikesDropped>";
  x += Element("ShowResidualsHistogram", MainDisplayOptions.ShowResidualsHistogram);
  x += Element("SaveRadialScanFit", pars.SaveRadialScanFit);
  return x;
}

// What the report keeps of a fit whose outcome a Run in the window
// replaced, while that fit's model and data are still the ones shown
// (BatchStatus.FitElementsKept); empty otherwise.
const std::string& KeptOfTheFit(const std::string& kept) {
  static const std::string none;
  const BatchStatusRecord& b = BatchStatus;
  if (b.FitKeptKind != ModelSelection.Kind || b.FitKeptDataGeneration != DataGenerationNow())
    return none;
  return kept;
}

// Whether the last fit reached a minimum it could confirm, whether its end
// describes a sample at all, and what its result must not be read without:
// one element per warning. Nothing when no fit ran.
std::string FitOutcomeElements() {
  const FitOutcomeRecord& o = FitOutcome;
  // A Run in the window after the fit replaced its outcome: the fit's end
  // is told as it was, and the steps say that a Run followed.
  if (!o.FitRan) return KeptOfTheFit(BatchStatus.FitElementsKept);
  const char* convergence =
      o.Interrupted ? "interrupted" : (o.Converged ? "converged" : "not converged");
  std::string x = FormatText("\n<FitConvergence>%s</FitConvergence>", convergence);
  if (!o.Converged && !o.NotConvergedReason.empty())
    x += "\n<FitNotConvergedReason>" + Escaped(o.NotConvergedReason) + "</FitNotConvergedReason>";
  // Only where it applies, so that the report of a sound fit stays as it was.
  if (o.Impossible) x += "\n<FitPhysicallyPossible>no</FitPhysicallyPossible>";
  for (const std::string& warning : o.Warnings)
    x += "\n<FitWarning>" + Escaped(warning) + "</FitWarning>";
  return x;
}

// The numerical error of the model's Lamm solutions, measured at the end
// of the fit or Run, with the discretisation that ran where it was refined,
// the misfits the rmsd cannot show where even the finest left too much, and
// how unevenly the objective runs through a fit's end where it was measured.
std::string ModelErrorElements() {
  const FitOutcomeRecord& o = FitOutcome;
  // Only where it was measured, so that the report of an ordinary fit stays
  // as it was.
  std::string trailing =
      o.ObjectiveUnevenness > 0.0
          ? FormatText("\n<ObjectiveUnevenness>%.2f</ObjectiveUnevenness>", o.ObjectiveUnevenness)
          : std::string();
  // A Run refined on its own measurement may lie on another discretisation
  // than a fit's end at its values: how far its chi-square may be from it.
  if (!o.RefinedOnItsOwn.empty())
    trailing += "\n<LammDiscretizationRefinedOnItsOwn>" + Escaped(o.RefinedOnItsOwn) +
                "</LammDiscretizationRefinedOnItsOwn>";
  // Nothing measured is said as such, never as an error of 0.
  if (o.ModelError < 0.0)
    return (o.ModelErrorNotMeasured.empty()
                ? std::string()
                : "\n<ModelNumericalErrorNotMeasured>" + Escaped(o.ModelErrorNotMeasured) +
                      "</ModelNumericalErrorNotMeasured>") +
           trailing;
  std::string x = FormatText("\n<ModelNumericalError>%.3e</ModelNumericalError>", o.ModelError);
  if (!o.Discretization.empty())
    x += "\n<LammDiscretization>" + Escaped(o.Discretization) + "</LammDiscretization>";
  if (o.UnseenMisfitBelow > 0.0)
    x += FormatText("\n<UnseenMisfitsBelow>%.2f</UnseenMisfitsBelow>", o.UnseenMisfitBelow);
  return x + trailing;
}

// How the run ended, in the words a caller can test for.
std::string StatusElements() {
  // What the claim of the folder removed of an earlier run beyond its
  // fixed names: a caller sees which of its files are gone.
  std::string removed;
  for (const std::string& path : BatchStatus.RemovedFittedScans)
    removed += "\n<EarlierFittedScanRemoved>" + Escaped(path) + "</EarlierFittedScanRemoved>";
  if (!BatchStatus.Failed())
    return removed + "\n<RunStatus>completed</RunStatus>\n<ExitCode>0</ExitCode>";
  return removed + "\n<RunStatus>failed</RunStatus>" +
         FormatText("\n<ExitCode>%d</ExitCode>", BatchExitCodeValue()) + "\n<FailureReason>" +
         Escaped(BatchStatus.Reason) + "</FailureReason>";
}

// The scan files that are in the data set now. A load keeps all of its
// files or none, so these are the listed ones, named as they are on disk.
std::vector<std::string> LoadedScanPaths() {
  const auto& d = ScanDataSet;
  std::vector<std::string> paths;
  if (d.NFILES <= 0) return paths;
  if (FileNameList.Count == d.NFILES) {
    for (int i = 1; i <= FileNameList.Count; ++i)
      paths.push_back(ExistingCaseOfExtension(FileNameList.Paths[i]));
  } else {
    for (int i = 1; i <= d.NFILES; ++i) paths.push_back(d.ScanFilePaths[i]);
  }
  return paths;
}

// The rotor speed course the simulations followed, as the solver takes it:
// the coupled profile's steps when it has more than one; otherwise one speed
// (the last scan's), reached from rest at the earliest scan's recorded
// acceleration, or at once when that ramp is shorter than 10 s or the ramp
// is not simulated. Each step as "start s, rpm, rpm/s"; nothing without data
// or before the run looked at the scans' speeds (as SpeedProfile).
std::string SpeedProfileUsedElements() {
  const auto& d = ScanDataSet;
  if (d.NFILES <= 0 || BatchStatus.SpeedProfileSource.empty()) return {};
  std::string source = BatchStatus.SpeedProfileSource, steps, file;
  if (d.UsingSpeedSteps && d.DataSpeedProfile) {
    const CRotorSpeedProfile& p = *d.DataSpeedProfile;
    // Not the profile the run chose before it started.
    if (source != "speedsteps file" && source != "built from the scans")
      source = "made during the run";
    for (int i = 1; i <= p.SpeedStepCount(); ++i)
      steps +=
          FormatText("%s%.0f s, %.0f rpm, %.0f rpm/s", i > 1 ? "; " : "",
                     static_cast<double>(p.StepStart()[i]), static_cast<double>(p.StepRpm()[i]),
                     static_cast<double>(p.StepAcceleration()[i]));
    // A course that could not be written names no file (a FitWarning
    // says why).
    if (p.NotWrittenWhy().empty()) file = p.FileName();
  } else {
    source = "none";
    const ScanHeader& first = d.ScanHeaders[d.ScanTimeOrder[1]];
    const double rpm = d.ScanHeaders[d.ScanTimeOrder[d.NFILES]].Rpm;
    steps = d.RampRotorSpeed && first.RampDuration >= 10.0
                ? FormatText("0 s, %.0f rpm, %.0f rpm/s", rpm, first.RampAcceleration)
                : FormatText("0 s, %.0f rpm, at once", rpm);
  }
  std::string x = "\n<SpeedProfileSource>" + source + "</SpeedProfileSource>";
  if (!file.empty()) x += "\n<SpeedProfileFile>" + Escaped(file) + "</SpeedProfileFile>";
  return x + "\n<SpeedProfileSteps>" + steps + "</SpeedProfileSteps>";
}

// Which times of the scans the analysis used. The recorded ones unless a
// switch derived each scan's time from its omega^2 t at its own speed: the
// ls-g*(s) model does so when no speed profile is coupled, and says so
// nowhere else in a batch run.
std::string ScanTimesUsed() {
  const auto& d = ScanDataSet;
  if (d.TimesFromW2t && !ScanDataSet.ElectrophoresisData && !DlsDataMode)
    return ModelSwitchState.TimesFromW2tSetByModel ? "from w^2t (switched on by the ls-g*(s) model)"
                                                   : "from w^2t";
  if (d.UsingSpeedSteps && d.DataSpeedProfile)
    return "recorded (the simulations follow the rotor speed profile, see SpeedProfileSteps)";
  return "recorded";
}

bool OpenResultFile(platform::ReplacingFile& file, const std::string& path) {
  if (file.Open(path)) return true;
  ErrorBox("\n\aAttention: could not open " + path + " (" + file.Why() + ")");
  return false;
}

}  // namespace

// Which regularisation the confidence level P gave the distribution: none
// (P at or below 0.5, P exactly 1, or too few grid points to regularise),
// the method at the confidence level P, or the method aiming at P as the
// ratio of chi-square to its minimum (P above 1).
std::string RegularizationMeaning() {
  const auto& ds = DistributionSettings;
  const auto& type = ds.RegularizationType;
  const char* method = type.BothRegularizations              ? "maxent and Tikhonov"
                       : type.SecondDerivativeRegularization ? "Tikhonov"
                       : type.TP3Regularization              ? "TP3"
                                                             : "maxent";
  const double p = ds.RegularizationPvalue;
  if (p <= 0.5) return "none (P <= 0.5)";
  if (p == 1.0) return "none (P = 1)";
  const int points = ds.DistGridSize > 0 ? ds.DistGridSize : static_cast<int>(ds.Resolution);
  if (points < 4) return FormatText("none (%d grid points, fewer than 4)", points);
  // Maximum entropy alone leaves fewer points than its least as they are.
  const bool maxentAlone =
      !type.BothRegularizations && !type.SecondDerivativeRegularization && !type.TP3Regularization;
  if (maxentAlone && points < kMaxEntFewestUnknowns)
    return FormatText("none (%d grid points, fewer than %d for maxent)", points,
                      kMaxEntFewestUnknowns);
  // A ratio the search could not reach is no description of the result:
  // the ratio it reached is.
  const RegularizationReachedRecord& r = DistributionResult.LastRegularization;
  if (r.Searched && !r.TargetReached) {
    const std::string asked =
        p > 1.0 ? FormatText("the ratio %g asked (P > 1)", p)
                : FormatText("the ratio %.4g of the confidence level %g", r.TargetRatio, p);
    return FormatText("%s reached the chi-square ratio %.4g, not ", method, r.ReachedRatio) + asked;
  }
  if (p > 1.0) return FormatText("%s to the chi-square ratio %g (P > 1)", method, p);
  return FormatText("%s at the confidence level %g", method, p);
}

std::string RegularizationNotReached() {
  return RegularizationNotReachedText("RegularizationPvalue");
}

// The settings a run used with other values than its file gave, what the
// scans say against themselves, and the questions of the analysis that
// nobody answered, one element each.
std::string ChangeElements() {
  std::string x;
  for (const std::string& change : BatchStatus.SettingChanges)
    x += "\n<SettingChanged>" + Escaped(change) + "</SettingChanged>";
  for (const std::string& warning : BatchStatus.ScanWarnings)
    x += "\n<ScanWarning>" + Escaped(warning) + "</ScanWarning>";
  for (const std::string& answer : BatchStatus.UnattendedAnswers)
    x += "\n<UnattendedAnswer>" + Escaped(answer) + "</UnattendedAnswer>";
  return x;
}

std::string BatchResultXml(const CIniCustomPars& pars) {
  const auto& d = ScanDataSet;
  const auto& fc = FitControl;
  const auto& mp = ModelParameters;
  const auto& ds = DistributionSettings;
  std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<cGMPTaluvo>\n";
  x += FormatText("\n<TALUVOVersion>TALUVO  version %s</TALUVOVersion>", TaluvoVersionText);
  x += "\n<ScreenShotPath>" + Escaped(ResultPath(pars, "screenshot.bmp")) + "</ScreenShotPath>";
  x += "\n<CofsDataPath>" + Escaped(ResultPath(pars, "distribution.dat")) + "</CofsDataPath>";
  x += "\n<TINoisePath>" + Escaped(ResultPath(pars, "TInoise.dat")) + "</TINoisePath>";
  x += "\n<RINoisePath>" + Escaped(ResultPath(pars, "RInoise.dat")) + "</RINoisePath>";
  x += "\n<ScanRMSDpath>" + Escaped(ResultPath(pars, "ScanRMSD.dat")) + "</ScanRMSDpath>";
  if (pars.PassThrough) x += "\n<PassThrough>" + Escaped(*pars.PassThrough) + "</PassThrough>";
  x += "\n<ScanDataFilesLoaded>";
  for (const std::string& path : LoadedScanPaths()) x += "\n  " + Escaped(path);
  x += "\n</ScanDataFilesLoaded>";
  x += "\n<FittingStepsText>" +
       (FitOutcome.FitRan || KeptOfTheFit(BatchStatus.FitStepsTextKept).empty()
            ? FittingStepsText()
            : BatchStatus.FitStepsTextKept) +
       "</FittingStepsText>";
  // Without data there is no fit to measure; a zero would read as a perfect
  // one. Nor has a run that failed before its first step (scans refused
  // before the analysis, a signal): its numbers would be of no model.
  const bool refusedBeforeAnyStep = BatchStatus.Failed() && BatchStepsRun.empty();
  if (d.NFILES > 0 && !refusedBeforeAnyStep) {
    x += FormatText("\n<RMSD>%f</RMSD>", static_cast<double>(fc.CurrentRmsd));
    x += FormatText("\n<RMSD-points>%.0f</RMSD-points>", static_cast<double>(fc.FitPointCount));
    x += FormatText("\n<RMSD-SSR>%f</RMSD-SSR>",
                    static_cast<double>(fc.CurrentRmsd) * fc.CurrentRmsd * fc.FitPointCount);
    x += FormatText("\n<RunsTestZ>%f</RunsTestZ>", static_cast<double>(ScanRunsTestZ()));
    float misfit = 0.0f;
    ResidualHistogram(nullptr, nullptr, nullptr, nullptr, nullptr, &misfit);
    x += FormatText("\n<HistogramH>%f</HistogramH>", static_cast<double>(misfit));
    // What the RMSD carries of a regularised distribution: its chi-square
    // over the least, as the search for the ratio asked reached it.
    if (const double ratio = RegularizedChiSquareRatio(); ratio > 0.0)
      x += FormatText("\n<RMSDRegularizedRatio>%.6f</RMSDRegularizedRatio>", ratio);
    x += ModelErrorElements();
  }
  x += "\n<FittingAlgorithm>";
  switch (FitDriverSettings.OptimizerKind) {
    case OptimizerChoice::Simplex:
      x += "Simplex</FittingAlgorithm>";
      break;
    case OptimizerChoice::LevenbergMarquardt:
      x += "Levenberg-Marquardt</FittingAlgorithm>";
      break;
    case OptimizerChoice::SimulatedAnnealing:
      x += "SimulatedAnnealing</FittingAlgorithm>";
      break;
  }
  // The values a fit ends at, as the program holds them (six decimals where
  // they hold them): a Run from the report computes the fit's model, not
  // one that six decimals move by up to hundreds of noise variances.
  x += "\n<Meniscus>" + ExactDecimal(mp.Meniscus) + "</Meniscus>";
  x += FormatText("\n<MeniscusLowerLimit>%f</MeniscusLowerLimit>",
                  static_cast<double>(fc.MINMENISCUS));
  x += FormatText("\n<MeniscusUpperLimit>%f</MeniscusUpperLimit>",
                  static_cast<double>(fc.MAXMENISCUS));
  x += Element("MeniscusFitted", mp.MeniscusFitted != 0);
  x += "\n<Bottom>" + ExactDecimal(mp.Bottom) + "</Bottom>";
  x += FormatText("\n<BottomLowerLimit>%f</BottomLowerLimit>", static_cast<double>(fc.MINBOTTOM));
  x += FormatText("\n<BottomUpperLimit>%f</BottomUpperLimit>", static_cast<double>(fc.MAXBOTTOM));
  x += Element("BottomFitted", mp.BottomFitted != 0);
  x += FormatText("\n<LeftFitLimit>%f</LeftFitLimit>", static_cast<double>(d.FitLeftLim));
  x += FormatText("\n<RightFitLimit>%f</RightFitLimit>", static_cast<double>(d.FitRightLim));
  const bool baseline =
      mp.BaselineFitted != 0 || (mp.SystematicNoiseOn && !mp.RINoiseFitted && !fc.TINoiseFitted);
  x += FormatText("\n\t<BaselineFitted>%s</BaselineFitted>", TrueFalse(baseline));
  x += Element("RINoiseFitted", mp.RINoiseFitted);
  x += Element("TINoiseFitted", fc.TINoiseFitted);
  const ModelKind kind = ModelSelection.Kind;
  bool simulateOnlyWritten = false;
  const bool distribution =
      IsContinuousModel(kind) && (kind == ModelKind::CSFlotation || UsesStandardCSKernel(kind));
  if (distribution) {
    if (IsLsGStarModel(kind))
      x += "\n<Model>lsgofs</Model>";
    else if (kind == ModelKind::CSFlotation)
      x += "\n<Model>flotationcofs</Model>";
    else
      x += "\n<Model>cofs</Model>";
  } else if (pars.SimulateOnly || pars.Model == "discrete") {
    // Also for a fit of the discrete model: the report says which model ran.
    simulateOnlyWritten = true;
    x += "\n<Model>discrete</Model>";
    x += Element("SimulateOnly", pars.SimulateOnly);
    x += FormatText("\n<SimulateS>%f</SimulateS>", static_cast<double>(pars.SimulateS));
    x += FormatText("\n<SimulateD>%f</SimulateD>", static_cast<double>(pars.SimulateD));
    x += FormatText("\n<SimulateC>%f</SimulateC>", static_cast<double>(pars.SimulateC));
  }
  const std::size_t distributionElements = x.size();
  x += "\n<RegularizationType>";
  if (ds.RegularizationType.SecondDerivativeRegularization)
    x += "Tikhonov</RegularizationType>";
  else if (ds.RegularizationType.TP3Regularization)
    x += "TP3</RegularizationType>";
  else
    x += "maxent</RegularizationType>";
  x += FormatText("\n<RegularizationPvalue>%f</RegularizationPvalue>",
                  static_cast<double>(ds.RegularizationPvalue));
  if (distribution)
    x += "\n<Regularization>" + Escaped(RegularizationMeaning()) + "</Regularization>";
  x += FormatText("\n<StartingFrictionalRatio>%f</StartingFrictionalRatio>",
                  static_cast<double>(pars.StartingFrictionalRatio));
  x += "\n<FrictionalRatio>" + ExactDecimal(ds.StartingFrictionalRatio) + "</FrictionalRatio>";
  x += Element("FrictionalRatioFitted", ds.FrictionalRatioFitted != 0);
  x += FormatText("\n<Resolution>%.0f</Resolution>", static_cast<double>(ds.Resolution));
  x += FormatText("\n<Smin>%f</Smin>", static_cast<double>(ds.Smin));
  // As the fit limits, the value the run used: a log-spaced grid may end
  // beyond Smax.
  const float smax = BatchStatus.SmaxUsed > 0.0f ? BatchStatus.SmaxUsed : ds.Smax;
  x += FormatText("\n<Smax>%f</Smax>", static_cast<double>(smax));
  const auto& fl = ds.FlotationSettings;
  if (fl.FlotationDeconvolutionR)
    x += FormatText("\n<FlotationDeconvolutionR>%f</FlotationDeconvolutionR>",
                    static_cast<double>(fl.FlotationDeconvolutionSize) * 1e9);
  else
    x += FormatText("\n<FlotationDeconvolutionD>%f</FlotationDeconvolutionD>",
                    static_cast<double>(fl.FlotationDeconvolutionSize) * 1e7);
  x += FormatText("\n<FlotationSmin>%f</FlotationSmin>", static_cast<double>(fl.FlotationMinS));
  x += FormatText("\n<FlotationSmax>%f</FlotationSmax>", static_cast<double>(fl.FlotationMaxS));
  x += FormatText("\n<FlotationResolution>%d</FlotationResolution>", fl.FlotationGridN);
  x += Element("FlotationOnly", fl.FlotationOnly);
  x += Element("GridfromFile", ds.GridFromFile);
  if (distribution && ds.GridFromFile)
    x += "\n<GridFile>" + Escaped(DataFileLocation.SdistFilePath) + "</GridFile>";
  x += Element("UseLogSpaceSgrid", ds.LogarithmicGrid);
  if (ds.LogSpacedSminOn)
    x += FormatText("\n<LogSpacedSmin>%f</LogSpacedSmin>", static_cast<double>(ds.LogSpacedSmin));
  else
    x += "\n<LogSpacedSmin>0</LogSpacedSmin>";
  // The distribution's settings describe a run of a distribution model; a
  // run that computed none (the discrete model, or the scans only loaded)
  // did not use them, and they are left out rather than read as its own.
  if (!IsContinuousModel(kind) || !(pars.AutoRun || pars.AutoFit)) x.resize(distributionElements);
  x += FormatText("\n<Vbar>%f</Vbar>", static_cast<double>(SolventConditions.VBAR));
  x += FormatText("\n<BufferDensity>%f</BufferDensity>",
                  static_cast<double>(SolventConditions.BufferDensity));
  x += FormatText("\n<BufferViscosity>%f</BufferViscosity>",
                  static_cast<double>(kWaterViscosityPoise * SolventConditions.RELVISCOSITY));
  x += Element("SupressBaselineCorrelation", ds.SuppressBaselineCorrelation);
  x += Element("CheckTimeStamps", LoadOptions.TimeStampCheckOn);
  if (d.NFILES > 0) {
    const ScanHeader& last = d.ScanHeaders[d.ScanTimeOrder[d.NFILES]];
    x += FormatText("\n<RotorSpeed>%.0f</RotorSpeed>", static_cast<double>(last.Rpm));
    x += FormatText("\n<Wavelength>%.3f</Wavelength>", static_cast<double>(last.Wavelength));
    x += FormatText("\n<w2tLastScan>%e</w2tLastScan>", last.Omega2t);
    x += FormatText("\n<tLastScan>%e</tLastScan>", last.Time);
    x += "\n<ScanTimes>" + Escaped(ScanTimesUsed()) + "</ScanTimes>";
    float sum = 0.0f;
    float lo = d.ScanHeaders[1].Temperature, hi = lo;
    for (int p = 1; p <= d.NFILES; ++p) {
      const float t = d.ScanHeaders[d.ScanTimeOrder[p]].Temperature;
      sum += t;
      lo = std::min(lo, t);
      hi = std::max(hi, t);
    }
    x += FormatText("\n<TemperatureStart>%e</TemperatureStart>",
                    static_cast<double>(d.ScanHeaders[d.ScanTimeOrder[1]].Temperature));
    x += FormatText("\n<TemperatureEnd>%e</TemperatureEnd>", static_cast<double>(last.Temperature));
    x += FormatText("\n<TemperatureAverage>%e</TemperatureAverage>",
                    static_cast<double>(sum / static_cast<float>(d.NFILES)));
    x += FormatText("\n<TemperatureDiffMax-Min>%.3f</TemperatureDiffMax-Min>",
                    static_cast<double>(hi - lo));
  }
  x += WhatRanElements(pars, simulateOnlyWritten);
  if (pars.AutoExit) x += "\n<AutoExit>TRUE</AutoExit>";
  x += FitOutcomeElements();
  if (const std::string missed = RegularizationNotReached(); !missed.empty())
    x += "\n<FitWarning>" + Escaped(missed) + "</FitWarning>";
  for (const std::string& unwritten : BatchStatus.SideFileWarnings)
    x += "\n<FitWarning>" + Escaped(unwritten) + "</FitWarning>";
  if (!BatchStatus.SpeedProfile.empty())
    x += "\n<SpeedProfile>" + Escaped(BatchStatus.SpeedProfile) + "</SpeedProfile>";
  x += SpeedProfileUsedElements();
  x += ChangeElements();
  // Last, so that readers of the earlier elements find them where they were.
  x += StatusElements();
  x += "\n</cGMPTaluvo>\n";
  return x;
}

bool WriteDistributionResultFile(const std::string& path) {
  platform::ReplacingFile file;
  if (!OpenResultFile(file, path)) return false;
  std::FILE* f = file.Stream();
  const auto& r = DistributionResult;
  const int n =
      std::min<int>(DistributionSettings.DistGridSize,
                    static_cast<int>(std::min(r.DistSGrid.size(), r.DistValues.size())) - 1);
  for (int i = 1; i <= n; ++i)
    std::fprintf(f, "%e %e\n", static_cast<double>(r.DistSGrid[i]),
                 static_cast<double>(r.DistValues[i]));
  return file.Commit();
}

bool WriteTINoiseFile(const std::string& path) {
  const auto& g = CommonRadialGrid;
  std::vector<float> radius{0.0f}, noise{0.0f};
  for (int k = g.GridFirstFitIndex;
       g.CommonGrid != nullptr && k >= 1 && k <= g.GridLastFitIndex && k <= g.CommonGridSize; ++k) {
    radius.push_back(g.CommonGrid[k]);
    const float fitted = g.TINoise.size() >= k ? g.TINoise[k] : 0.0f;
    const float removed = g.RemovedTINoise.size() >= k ? g.RemovedTINoise[k] : 0.0f;
    noise.push_back(fitted + removed);
  }
  platform::ReplacingFile file;
  if (!OpenResultFile(file, path)) return false;
  std::FILE* f = file.Stream();
  for (std::size_t k = 1; k < radius.size(); ++k)
    std::fprintf(f, "%f %f\n", static_cast<double>(radius[k]), static_cast<double>(noise[k]));
  return file.Commit();
}

bool WriteRINoiseFile(const std::string& path) {
  platform::ReplacingFile file;
  if (!OpenResultFile(file, path)) return false;
  std::FILE* f = file.Stream();
  const auto& d = ScanDataSet;
  const auto& g = CommonRadialGrid;
  for (int p = 1; p <= d.NFILES; ++p) {
    const int i = d.ScanTimeOrder[p];
    const float noise = g.RINoise.size() >= i ? g.RINoise[i] : 0.0f;
    std::fprintf(f, "%f %f\n", d.ScanHeaders[i].RecordedTime, static_cast<double>(noise));
  }
  return file.Commit();
}

namespace {

// Set once this run's own report stands in the output folder: written by
// this run, or an earlier run's marked failed in place. Only beside it does
// the flag hold the handshake alone.
bool ThisRunsReportStands = false;

// The flag's text: the handshake (or "no handshake found"). When no report
// of this run stands beside it (this run could not write one, another run
// holds the folder, the folder was never named or made), a second line says
// so with this run's exit code and reason, so that a caller that finds the
// flag never reads an earlier run's report, or a missing one, as this run's.
std::string FlagText(const CIniCustomPars& pars, bool besideThisRunsReport) {
  std::string text = pars.HandshakeLength >= 1 ? pars.HandshakeText : "no handshake found";
  if (besideThisRunsReport) return text;
  text += FormatText("\nfailed with exit code %d; ", BatchExitCodeValue());
  text += pars.OutputResultsDirectory.empty()
              ? std::string("this run wrote no report")
              : "the report " + ResultPath(pars, BatchReportFileName) + " is not this run's";
  return text + ": " + BatchStatus.Reason + "\n";
}

}  // namespace

bool WriteAllDoneFlagFile(const CIniCustomPars& pars) {
  if (WriteFileWhole(pars.AllDoneFlagFile, FlagText(pars, true))) return true;
  ErrorBox("\n\aAttention: could not open " + pars.AllDoneFlagFile);
  return false;
}

// The fitted scans as the fit-saving command writes them: one scan file per
// scan over its fit range, named after the scan ('f' for its first letter)
// in the folder of `path`, without a question: only where nothing stands
// under the name (the claim removed the earlier run's fitted scans it could
// prove, and a file under such a name is never replaced). Empty when all
// were written; else why not, naming the first fitted scan that was not.
std::string SaveBatchFitData(const std::string& path) {
  // Listed before they are written, and noted with what identifies each
  // once written: the next claim of the folder removes what this run wrote,
  // and nothing else.
  std::vector<std::string> names;
  for (int i = 1; i <= ScanDataSet.NFILES; ++i)
    names.push_back(fs::path(MarkedOutputPath(i, path, 'f')).filename().string());
  const std::string folder = fs::path(path).parent_path().string();
  if (!NoteFittedScanNames(folder, names))
    return "the list of fitted scans " + (fs::path(folder) / BatchFittedScanListName).string() +
           " could not be written";
  const bool asked = OverwriteWithoutAsking;
  OverwriteWithoutAsking = true;
  const bool written = SaveFitData(path, false);
  OverwriteWithoutAsking = asked;
  const std::vector<std::string> missing = NoteFittedScansWritten();
  if (written) return {};
  if (missing.empty()) return "the fitted scans could not be written";
  // What stands under the name, for the reason: most often another
  // account's file in a shared folder, which this account may not replace.
  const std::string& first = missing.front();
  std::string why;
  struct stat info {};
  // A file put there while the run computed: the claim proved nothing of
  // it, and it is left as it is.
  if (const std::string inTheWay = UnprovenFileInTheWay(first); !inTheWay.empty())
    why = " (" + inTheWay + ")";
  else if (::lstat(first.c_str(), &info) == 0 && info.st_uid != ::geteuid())
    why = " (" + first + " belongs to another account (uid " + std::to_string(info.st_uid) +
          "), and this account may not replace it; name another OutputResultsDirectory)";
  return "the fitted scan " + first + " could not be written" + why;
}

bool BmpScreenshot(const std::string& path, const platform::RgbImage& image) {
  return platform::WriteBmp24(path, image);
}

namespace {

// A command of the window, when the program has it.
void RunCommandIfPresent(TXLAWindow& window, int id) {
  if (const CommandEntry* e = MainCommandTable().Find(id); e != nullptr && e->handler != nullptr)
    e->handler(window);
}

constexpr int kDataRangeCommand = 518;

// Writes one result file; every writer puts its file in place only when it
// was written whole (platform/ReplacingFile.h): a run killed while writing
// leaves no result that looks complete.
template <typename Writer>
bool WriteResultWhole(const CIniCustomPars& pars, const char* name, Writer write) {
  // A run that a signal ends writes no more: what it wrote goes.
  if (BatchEndSignal() != 0) return false;
  return write(ResultPath(pars, name));
}

// Writes screenshot.bmp from pixels taken before it starts; on a thread of
// its own or, by RunHere, on the caller's.
class ScreenshotFileWriter : public platform::Thread {
 public:
  ScreenshotFileWriter(const CIniCustomPars& pars, const platform::RgbImage& shot)
      : pars_(pars), shot_(shot) {}
  ~ScreenshotFileWriter() override = default;
  ScreenshotFileWriter(const ScreenshotFileWriter&) = delete;
  ScreenshotFileWriter& operator=(const ScreenshotFileWriter&) = delete;
  // Read after the body has finished (WaitForExit, or RunHere returned).
  bool Written() const { return written_; }

 protected:
  int Run() override {
    written_ = WriteResultWhole(pars_, "screenshot.bmp",
                                [this](const std::string& p) { return BmpScreenshot(p, shot_); });
    return 0;
  }

 private:
  const CIniCustomPars& pars_;
  const platform::RgbImage& shot_;
  bool written_ = false;
};

// The report and then the flag file, written last and whatever happened
// before, since callers wait for the flag file and read the report. The
// flag is written first under its partial name, so that a flag that cannot
// be written is in the report (which then never says "completed" for a run
// that exits with a failure); it is renamed into place after the report.
// report false: the flag alone (no output folder to write a report into).
// Every flag of a run passes here: it holds the handshake alone only where
// this run's report stands (FlagText). False when either could not be
// written.
bool WriteReportAndFlag(const CIniCustomPars& pars, bool report,
                        std::string (*xml)(const CIniCustomPars&)) {
  const bool flagAllowed = FlagFilePathProblem(pars).empty();
  // The flag made at the claim, with room for its longest text; else one
  // made now, which keeps that room from here on.
  platform::ReplacingFile madeNow;
  platform::ReplacingFile* const atTheClaim = FlagFileMadeAtTheClaim();
  platform::ReplacingFile& flagFile = atTheClaim != nullptr ? *atTheClaim : madeNow;
  // Written before the report as if the report will stand; written again,
  // in the same room, when it does not.
  std::string flagText = FlagText(pars, report || ThisRunsReportStands);
  bool flag = false;
  if (flagAllowed) {
    if (atTheClaim == nullptr && flagFile.Open(pars.AllDoneFlagFile, true))
      flagFile.Reserve(FlagFileRoom(pars));
    flag = flagFile && flagFile.Write(flagText) && flagFile.Finish();
    if (!flag) {
      ErrorBox("\n\aAttention: could not open " + pars.AllDoneFlagFile + " (" + flagFile.Why() +
               ")");
      // Removing the flag before a run is no way out where this account may
      // not remove it: it is told what it can do.
      const std::string owners =
          OnlyItsOwnerMayRemove(pars.AllDoneFlagFile, "name another AllDoneFlagFile for this run");
      NoteBatchFailure(BatchExitCode::ResultsNotWritten,
                       "the flag file " + pars.AllDoneFlagFile + " could not be written (" +
                           flagFile.Why() + ")" + (owners.empty() ? "" : ": " + owners));
    }
  }
  const std::string reportPath = ResultPath(pars, BatchReportFileName);
  bool written = !report;
  if (report) {
    written = WriteFileWhole(reportPath, xml(pars));
    if (!written) {
      ErrorBox("\n\aAttention: could not open " + reportPath);
      NoteBatchFailure(BatchExitCode::ResultsNotWritten,
                       "the report " + reportPath + " could not be written");
    }
  }
  // The renames into the output folder reach the disk before the flag.
  if (report && written)
    if (const std::string why = SyncFolderOf(reportPath); !why.empty()) {
      const bool reported = !BatchStatus.Failed();
      NoteBatchFailure(BatchExitCode::ResultsNotWritten,
                       "the output folder " + pars.OutputResultsDirectory +
                           " could not be brought to the disk (" + why + ")");
      if (reported) written = WriteFileWhole(reportPath, xml(pars));
    }
  // A report written into the folder claimed is no longer at the report's
  // path once that folder was moved: only a flag that went with it into the
  // folder claimed stands beside it.
  if (report)
    ThisRunsReportStands =
        written && (platform::KeptFolderMoved().empty() ||
                    platform::ReachFile(pars.AllDoneFlagFile).folder != AT_FDCWD);
  // A report this run could not write (a full disk, a file size limit),
  // whether an earlier one stands there or none: the flag says so.
  if (flag)
    if (std::string text = FlagText(pars, ThisRunsReportStands); text != flagText) {
      flagText = std::move(text);
      flag = flagFile.Rewrite(flagText);
    }
  // The flag's temporary was made before the report; it is dated now,
  // so that by its time too it is the last file of the run.
  if (flag) flagFile.DateNow();
  if (flag && flagFile.PutInPlace()) {
    SyncFolderOf(pars.AllDoneFlagFile);
  } else if (flag) {
    flag = false;
    const bool reported = !BatchStatus.Failed();
    NoteBatchFailure(
        BatchExitCode::ResultsNotWritten,
        "the flag file " + pars.AllDoneFlagFile + " could not be written (" + flagFile.Why() + ")");
    // The report said completed: it is written again to say what happened.
    if (report && written && reported) written = WriteFileWhole(reportPath, xml(pars));
  }
  return written && flag;
}

// What a run that a signal ends leaves of its results: nothing. The files
// it wrote, its fitted scans (those it proves it wrote) and its fits'
// report are removed before its report says how it ended.
void RemoveResultsOfAnEndedRun(const CIniCustomPars& pars) {
  RemoveBatchResultFiles(pars);
}

// The report and the flag file as the run's last step. A run that a signal
// asked to end before it gets the failure report naming the signal
// instead, after its results were removed.
bool EndRunWithReportAndFlag(const CIniCustomPars& pars, bool report,
                             std::string (*xml)(const CIniCustomPars&), const char* when) {
  const bool ended = BeginBatchLastStep() != 0 && NoteBatchEndedBySignal(when);
  if (ended && BatchOutputFolderClaimed()) RemoveResultsOfAnEndedRun(pars);
  const bool written = WriteReportAndFlag(pars, report, ended ? BatchFailureXml : xml);
  EndBatchLastStep(BatchExitCodeValue());
  return written;
}

}  // namespace

void NoteWindowCommand(int command) {
  if (!BatchMode || !IniCustomPars) return;
  const char* step = command == kRunCommand || command == kSimulateFaxenCommand
                         ? "Run in the window"
                     : command == kFitCommand ? "Fit in the window"
                                              : nullptr;
  if (step != nullptr) BatchStepsRun += (BatchStepsRun.empty() ? "" : ", ") + std::string(step);
  BatchStatusRecord& b = BatchStatus;
  if (command == kFitCommand) {
    b.FitElementsKept.clear();
    b.FitStepsTextKept.clear();
  } else if (FitOutcome.FitRan) {
    // The fit's end is kept of the model and data it computed; one that
    // computed nothing now shown (its data replaced since, or failed) is
    // told by nothing after the outcome is replaced.
    const FitOutcomeRecord& o = FitOutcome;
    const bool inForce = ResultOfModelInForce();
    b.FitElementsKept = inForce ? FitOutcomeElements() : std::string();
    b.FitStepsTextKept = inForce ? FittingStepsText() : std::string();
    b.FitKeptKind = o.ResultKind;
    b.FitKeptDataGeneration = o.ResultDataGeneration;
  }
}

bool WriteBatchResults(TXLAWindow& window, const CIniCustomPars& pars) {
  ThisRunsReportStands = false;
  // Another run writes into this folder: nothing of this run may go there.
  if (BatchOutputFolderInUse()) return false;
  // A run that a signal ended before its results writes none of them.
  if (!BatchOutputFolderClaimed() || BatchEndSignal() != 0) {
    const bool flag = EndRunWithReportAndFlag(pars, BatchOutputFolderClaimed(), BatchResultXml,
                                              "before its results were written");
    ReleaseBatchOutputFolder();
    return flag;
  }
  RunCommandIfPresent(window, kDataRangeCommand);
  const bool movedBefore = NoteIfOutputFolderMoved(pars);
  bool all = !movedBefore;
  auto check = [&all, &pars](bool written, const char* name) {
    if (written || BatchEndSignal() != 0) return;
    all = false;
    NoteBatchFailure(BatchExitCode::ResultsNotWritten,
                     "the result file " + ResultPath(pars, name) + " could not be written");
  };
  // The screenshot file is written on a thread of its own while the data
  // files are written here: it reads only its own copy of the pixels and
  // shows no box. Its outcome is noted after the join, in the order of the
  // files, as when everything is written on this thread (one thread only).
  platform::RgbImage shot;
  const bool withShot = window.Host() != nullptr;
  if (platform::WindowHost* host = window.Host()) {
    host->Invalidate();
    host->UpdateNow();
    // The quiet form: a run that ran nothing (AutoRun and AutoFit off) has
    // no result text to show, and nobody is there to answer a box saying so.
    ShowLastFitInfo(window);
    try {
      shot = host->Snapshot();
    } catch (const std::bad_alloc&) {
      const platform::Size size = host->ClientSize();
      NoteMemoryShortage(FormatText("the screenshot of the window (%d x %d pixels, %.1f MB)",
                                    size.width, size.height,
                                    3.0 * size.width * size.height / (1 << 20)));
      throw;
    }
  }
  const int threads = std::max(1, pars.NumberComputationThreads);
  ScreenshotFileWriter shotWriter(pars, shot);
  const bool shotAside = withShot && threads > 1 && shotWriter.Start();
  if (withShot && !shotAside) shotWriter.RunHere();
  std::vector<std::pair<bool, const char*>> written;
  if (pars.Model != "discrete")
    written.emplace_back(WriteResultWhole(pars, "distribution.dat", WriteDistributionResultFile),
                         "distribution.dat");
  written.emplace_back(WriteResultWhole(pars, "TInoise.dat", WriteTINoiseFile), "TInoise.dat");
  written.emplace_back(WriteResultWhole(pars, "RInoise.dat", WriteRINoiseFile), "RInoise.dat");
  // Each scan's rms says what the RMSD says of a regularised distribution.
  written.emplace_back(WriteResultWhole(pars, "ScanRMSD.dat",
                                        [](const std::string& path) {
                                          return WriteScanRmsTable(path,
                                                                   RegularizedChiSquareNote());
                                        }),
                       "ScanRMSD.dat");
  // The table counts the scans it wrote: none without data, which a failed
  // load has reported already. Its rows are formatted on the threads the
  // screenshot's writer leaves.
  int tableScans = 0;
  const int tableThreads = shotAside ? threads - 1 : threads;
  const bool table =
      WriteResultWhole(pars, "dfr.dat", [&tableScans, tableThreads](const std::string& p) {
        tableScans = WriteSvdfrData(p, tableThreads);
        return tableScans != 0;
      });
  if (ScanDataSet.NFILES > 0)
    written.emplace_back(table, "dfr.dat");
  else  // the empty placeholder of a run that loaded nothing, as for the other files
    written.emplace_back(WriteFileWhole(ResultPath(pars, "dfr.dat"), ""), "dfr.dat");
  if (shotAside) shotWriter.WaitForExit();
  if (withShot) check(shotWriter.Written(), "screenshot.bmp");
  for (const auto& [ok, name] : written) check(ok, name);
  if (pars.SaveRadialScanFit && BatchEndSignal() == 0)
    if (const std::string why = SaveBatchFitData(ResultPath(pars, "simulate.dat"));
        !why.empty() && BatchEndSignal() == 0) {
      all = false;
      NoteBatchFailure(BatchExitCode::ResultsNotWritten, why);
    }
  // On the disk before the report and the flag say they are there.
  if (BatchEndSignal() == 0)
    if (const std::string why = SyncBatchResultFiles(pars); !why.empty()) {
      all = false;
      NoteBatchFailure(BatchExitCode::ResultsNotWritten,
                       "the result file " + why + " could not be brought to the disk");
    }
  if (!movedBefore && NoteIfOutputFolderMoved(pars)) all = false;
  const bool finished =
      EndRunWithReportAndFlag(pars, true, BatchResultXml, "while its results were written") && all;
  ReleaseBatchOutputFolder();
  return finished;
}

namespace {

// An output folder this run could not claim (it cannot be written, or its
// lock file is refused) still holds the earlier run's report, which may say
// "completed": it is replaced in place by this run's failure, so that no
// caller takes it for this run's.
// Only this account's own report is written in place: another account's
// is left as it is, as is one this run could not write (made read-only);
// the flag then says that the report is not this run's.
void MarkUnremovedReportFailed(const CIniCustomPars& pars) {
  if (BatchOutputFolderClaimed() || pars.OutputResultsDirectory.empty()) return;
  const std::string report = ResultPath(pars, BatchReportFileName);
  struct stat info {};
  if (::lstat(report.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
  std::string why;
  const InPlace marked = info.st_uid != ::geteuid()
                             ? InPlace::Untouched
                             : OverwriteInPlace(report, BatchFailureXml(pars));
  if (marked == InPlace::Replaced) {
    ThisRunsReportStands = true;
    return;
  }
  if (info.st_uid != ::geteuid())
    why =
        "belongs to another account (uid " + std::to_string(info.st_uid) + ") and is left as it is";
  else if (marked == InPlace::Untouched)
    why =
        "could not be marked as failed and is left as it is (there was no room for it, or it "
        "may not be written)";
  else
    why =
        "could not be marked as failed: a write failed part of the way, and it is cut, "
        "neither the earlier report nor this run's";
  std::fputs(("taluvo batch: the earlier report " + report + " " + why +
              ": it is not this run's, which the flag file and the exit code say\n")
                 .c_str(),
             stderr);
}

}  // namespace

std::string BatchFailureXml(const CIniCustomPars& pars) {
  std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<cGMPTaluvo>\n";
  x += FormatText("\n<TALUVOVersion>TALUVO  version %s</TALUVOVersion>", TaluvoVersionText);
  if (pars.PassThrough) x += "\n<PassThrough>" + Escaped(*pars.PassThrough) + "</PassThrough>";
  x += "\n<ScanDataFilesLoaded>\n</ScanDataFilesLoaded>";
  x += StatusElements();
  x += "\n</cGMPTaluvo>\n";
  return x;
}

bool WriteBatchFailureReport(const CIniCustomPars& pars) {
  if (pars.AllDoneFlagFile.empty()) return false;
  // Refused because another run holds the folder: its report is the other
  // run's, and nothing goes there; the flag, where it is this run's own,
  // says so, so that a caller waiting for it learns of the refusal.
  if (BatchOutputFolderInUse()) {
    if (const std::string why = FlagOfTheHoldingRun(pars); !why.empty()) {
      std::fputs(("taluvo batch: no flag file is written: " + why + "\n").c_str(), stderr);
      return false;
    }
    ThisRunsReportStands = false;
    return EndRunWithReportAndFlag(pars, false, BatchFailureXml, "before its report was written");
  }
  // A flag this run could not write as its own refused the run before its
  // claim: the earlier report and flag stay as they are, together.
  if (!BatchOutputFolderClaimed())
    if (const std::string why = FlagFilePathProblem(pars); !why.empty()) {
      std::fputs(("taluvo batch: no flag file is written and the output folder is left as it is: " +
                  why + "\n")
                     .c_str(),
                 stderr);
      return false;
    }
  ThisRunsReportStands = false;
  // The earlier report marked failed names the signal too.
  NoteBatchEndedBySignal("before its report was written");
  MarkUnremovedReportFailed(pars);
  const bool flag = EndRunWithReportAndFlag(pars, BatchOutputFolderClaimed(), BatchFailureXml,
                                            "before its report was written");
  ReleaseBatchOutputFolder();
  return flag;
}

void WriteBatchResultsAndExit(TXLAWindow& window) {
  if (!BatchMode || !IniCustomPars) return;
  BatchStatus.ResultsWritten = WriteBatchResults(window, *IniCustomPars);
  // A caller that asked the run to end does not wait for it.
  if (BatchEndSignal() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1000));
}
