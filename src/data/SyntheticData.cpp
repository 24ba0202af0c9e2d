#include "data/SyntheticData.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "state/LoadOptions.h"
#include "state/ModelSelection.h"
#include "state/ProgramPaths.h"
#include "state/SyntheticSeries.h"
#include "data/CommonRadialGrid.h"
#include "data/DataOperationLinks.h"
#include "data/DataSetLinks.h"
#include "data/DataSetServices.h"
#include "data/DlsLoading.h"
#include "data/FilePathParts.h"
#include "data/InitialDistribution.h"
#include "data/ListFiles.h"
#include "data/LoadMessages.h"
#include "data/LoadSteps.h"
#include "data/ScanDataSet.h"
#include "data/ScanOutputSupport.h"
#include "data/ScanReaderOptions.h"
#include "state/SolventConditions.h"
#include "state/DisplayState.h"
#include "state/DistributionSettingsRecords.h"
#include "state/DistributionShown.h"
#include "state/FitControl.h"
#include "state/LammSolverSettings.h"
#include "state/ModelParameters.h"
#include "numerics/RandomNumbers.h"
#include "data/ScanTimesChanged.h"

namespace {

// (rpm / 60 * 2 pi)^2 without the division by 60 squared done twice.
double Omega2(float rpm) {
  return static_cast<double>(rpm) * rpm / 3600.0 * 4.0 * std::numbers::pi * std::numbers::pi;
}

// The loading of the first switched-on component; the self-association
// models start from the total concentration the caller stored.
float InitialLoading() {
  const ModelKind k = ModelSelection.Kind;
  if (k == ModelKind::MonomerDimer || k == ModelKind::SelfAssociation124 ||
      k == ModelKind::SelfAssociation148)
    return SyntheticTotalLoading;
  const auto& m = ModelParameters;
  for (int c = 1; c <= NCOMP; ++c)
    if (m.ComponentOn[static_cast<std::size_t>(c)] != 0)
      return m.Concentration[static_cast<std::size_t>(c)];
  return 0.0f;
}

void BuildInitialDistribution(platform::WindowHandle window, const std::vector<float>& radii,
                              float rpm) {
  auto& init = InitialDistribution;
  const int n = static_cast<int>(radii.size());
  init = InitialDistributionRecord{};
  init.Radius.Resize(1, n);
  init.Signal.Resize(1, n);
  init.Count = n;
  const float loading = InitialLoading();
  for (int k = 1; k <= n; ++k) {
    init.Radius[k] = radii[static_cast<std::size_t>(k - 1)];
    init.Signal[k] = loading;
  }
  ModelSelection.InvertBand =
      IsZoneModel(ModelSelection.Kind) && AskYesNo(window, "invert band initial distribution?", "");
  ScanHeader& h = init.InitialDataHeader;
  h.Description = "synthetic";
  h.Rpm = rpm;
  h.Wavelength = 100.0f;
  h.ColumnCode = 1;
  h.FileMeniscus = ModelParameters.Meniscus;
  h.PointCount = n;
  h.TimeStampChecked = true;
}

void BuildScans(const SyntheticDataRequest& q, const std::vector<float>& radii) {
  auto& d = ScanDataSet;
  const int n = static_cast<int>(radii.size());
  ScanReaderOptions.AbsorbanceData = true;
  ScanReaderOptions.IntensityData = false;
  ScanReaderOptions.InterferenceData = false;
  AllocScanSlots(q.scanCount);
  d.NFILES = q.scanCount;
  const double w2 = Omega2(q.rpm);
  for (int i = 1; i <= q.scanCount; ++i) {
    d.ScanFilePaths[i] = FormatText("%05d.ra0", i);
    for (ScanArrays* a :
         {&d.ScanRadius, &d.ScanSignal, &d.ScanModel, &d.ScanNoise, &d.ScanResiduals})
      (*a)[i].Resize(1, n);
    for (int k = 1; k <= n; ++k) {
      d.ScanRadius[i][k] = radii[static_cast<std::size_t>(k - 1)];
      d.ScanSignal[i][k] = d.ScanModel[i][k] = d.ScanNoise[i][k] = 0.0f;
      d.ScanResiduals[i][k] = q.noise > 0.0f ? GaussianRandom(q.noise) : 0.0f;
    }
    d.ScanPointCount[i] = n;
    d.ScanTimeOrder[i] = i;
    ScanHeader& h = d.ScanHeaders[i];
    h = ScanHeader{};
    h.Description = "synthetic";
    h.DataType = 'R';
    h.Cell = 1;
    h.Temperature = 20.0f;
    h.Rpm = q.rpm;
    h.Wavelength = 100.0f;
    h.ColumnCode = 1;
    h.FileMeniscus = ModelParameters.Meniscus;
    h.PointCount = n;
    h.Time = q.firstTime == 0.0f ? static_cast<double>(i) * q.interval
                                 : static_cast<double>(q.firstTime) + (i - 1.0) * q.interval;
    h.Omega2t = w2 * h.Time;
    h.TimeStampChecked = true;
    if (q.acceleration > 0.0f) {
      h.RampAcceleration = q.acceleration;
      h.RampDuration = static_cast<double>(q.rpm) / q.acceleration;
      h.Time += h.RampDuration;
      // A linear ramp reaches a third of the omega^2 t of full speed.
      h.Omega2t += w2 * h.RampDuration / 3.0;
    }
    h.RecordedTime = h.Time;
    d.ScanFirstFitIndex[i] = 1;
    d.ScanLastFitIndex[i] = n;
    BuildScanPlotVectors(i);
  }
  if (!SeriesGenerationRunning) {
    d.FitLeftLim = ModelParameters.Meniscus + 0.01f;
    d.FitRightLim = ModelParameters.Bottom - 0.01f;
  }
  auto& s = SolventConditions;
  s.BufferTemperature = d.ScanHeaders[d.NFILES].Temperature + 273.15f;
  s.GasConstantRT = s.BufferTemperature * 8.31451e7f;
}

// False when the distribution file could not be read or its model not
// computed.
bool SimulateContinuousModel(platform::WindowHandle window) {
  const std::string& file = ProgramPaths.DistribFile;
  platform::Current().ShowMessageBox(
      {window, FormatText("put synthetic distribution in %s", file.c_str()), "ATTENTION",
       platform::BoxIcon::Information, platform::BoxButtons::Ok});
  auto& flags = DistributionRunFlags;
  flags.NormalizeLoadedDistribution =
      AskYesNo(window, "is synthetic distribution normalized?", "ATTENTION");
  bool simulated = false;
  if (DataOperationLinks.LoadDistributionFile(file)) {
    // The distribution is computed on the scans' own radii.
    ScanReaderOptions.AbsorbanceData = false;
    SetupCommonRadialGrid();
    flags.SimulateFromDistribution = true;
    simulated = DataOperationLinks.RunContinuousModel(window);
    flags.SimulateFromDistribution = false;
    FreeCommonRadialGrid();
    ScanReaderOptions.AbsorbanceData = true;
  }
  flags.NormalizeLoadedDistribution = false;
  return simulated;
}

// The scans are written into the folder of path: the set lives there from
// now on, its saved analysis, distribution and notes beside it as beside
// loaded scans, never in the folder of a set loaded before.
void NameLocationOfGeneratedSet(const std::string& path) {
  const auto& d = ScanDataSet;
  PathParts folder = SplitPath(path);
  folder.Name.clear();
  folder.Extension.clear();
  const PathParts last = SplitPath(d.ScanFilePaths[d.NFILES]);
  auto& where = DataFileLocation;
  where.Drive = folder.Drive;
  where.Directory = folder.Directory;
  where.FileName = last.Name;
  where.Extension = last.Extension;
  where.DataFolder = FolderOf(folder);
  SetTempParameterFilePath(folder);
  SetSdistFilePath(folder);
  SetNotesFilePath(folder, {MergePath(folder) + d.ScanFilePaths[1], d.ScanFilePaths[1]});
  BuildFileNameList(0);
}

// False when the model could not be computed into the scans.
bool Simulate(platform::WindowHandle window, const SyntheticDataRequest& q) {
  auto& d = ScanDataSet;
  LammSolverSettings.LammRunning = true;
  const bool ramp = d.RampRotorSpeed, fromW2t = d.TimesFromW2t;
  d.RampRotorSpeed = q.acceleration >= 0.0f;
  if (d.RampRotorSpeed) d.TimesFromW2t = false;
  const bool simulated = IsContinuousModel(ModelSelection.Kind)
                             ? SimulateContinuousModel(window)
                             : DataOperationLinks.SimulateModel(window);
  LammSolverSettings.LammRunning = false;
  d.RampRotorSpeed = ramp;
  d.TimesFromW2t = fromW2t;
  if (d.TimesFromW2t)
    for (int i = 1; i <= d.NFILES; ++i) {
      const double w = static_cast<double>(d.ScanHeaders[i].Rpm) * std::numbers::pi / 30.0;
      d.ScanHeaders[i].Time = d.ScanHeaders[i].Omega2t / (w * w);
    }
  return simulated;
}

}  // namespace

std::string SyntheticCellProblem() {
  const ModelParametersRecord& m = ModelParameters;
  // The solver refuses a cell that does not lie beyond the rotor axis (the
  // lag axis of correlation functions left a meniscus of -6 cm): scans of
  // baseline and noise alone would be written.
  if (!(m.Meniscus > 0.0f))
    return FormatText(
        "the meniscus %.3f cm does not lie beyond the rotor axis: enter a meniscus "
        "above 0 cm",
        static_cast<double>(m.Meniscus));
  if (!(m.Bottom >= m.Meniscus))
    return FormatText("the bottom %.3f cm lies before the meniscus %.3f cm",
                      static_cast<double>(m.Bottom), static_cast<double>(m.Meniscus));
  return {};
}

std::string SyntheticSizeProblem(const SyntheticDataRequest& q) {
  const ModelParametersRecord& m = ModelParameters;
  if (q.scanCount > MostGeneratedScans)
    return FormatText("%d scans are more than the %d that one generation makes", q.scanCount,
                      MostGeneratedScans);
  // Counted in double: the float sum of the radii stands still once the
  // step is below half the spacing of floats at the bottom (2.4e-7 cm at
  // 7 cm), and a loop that counted on it never ended.
  const double step = q.radialStep;
  const double radii = std::floor((static_cast<double>(m.Bottom) - m.Meniscus) / step) + 1.0;
  const bool advances = m.Bottom + q.radialStep > m.Bottom;
  if (!advances || !(radii <= MostGeneratedRadii))
    return FormatText(
        "the density of points dr %g cm is too fine for scans from %.3f to %.3f cm, which hold "
        "at most %d points: enter a dr of at least %g cm",
        step, static_cast<double>(m.Meniscus), static_cast<double>(m.Bottom), MostGeneratedRadii,
        std::max((static_cast<double>(m.Bottom) - m.Meniscus) / (MostGeneratedRadii - 1), 1e-6));
  if (radii * std::max(q.scanCount, 1) > MostGeneratedValues)
    return FormatText(
        "%d scans of %.0f points (dr %g cm) are more than the %.0f values that one generation "
        "makes: take fewer scans or a larger dr",
        q.scanCount, radii, step, static_cast<double>(MostGeneratedValues));
  return {};
}

bool GenerateSyntheticData(platform::WindowHandle window, const SyntheticDataRequest& q) {
  if (q.scanCount < 1) return false;
  auto& d = ScanDataSet;
  auto& m = ModelParameters;
  d.DataChanged = true;
  m.InitialConcentrationConstant = true;
  m.InitialConcentrationExperimental = false;
  m.SystematicNoiseOn = false;
  m.RINoiseFitted = false;
  FitControl.TINoiseFitted = false;
  // A step that does not advance would never reach the bottom.
  if (!(q.radialStep > 0.0f)) {
    if (q.radialStep < 0.0f || std::isnan(q.radialStep))
      ShowLoadError(window, "the density of points dr must be positive", "ERROR");
    return false;
  }
  if (const std::string problem = SyntheticCellProblem(); !problem.empty()) {
    ShowLoadError(window, problem + "; nothing was generated", "ERROR");
    return false;
  }

  if (!q.reuseScans) {
    if (const std::string problem = SyntheticSizeProblem(q); !problem.empty()) {
      ShowLoadError(window, problem + "; nothing was generated", "ERROR");
      return false;
    }
    std::vector<float> radii;
    int count = 0;
    // The running sum sets the count of radii; the step is checked above to
    // advance it and to make no more radii than the bound.
    // NOLINTNEXTLINE(cert-flp30-c)
    for (float r = m.Meniscus; r <= m.Bottom && count <= MostGeneratedRadii; r += q.radialStep)
      ++count;
    for (int i = 1; i <= count; ++i)
      radii.push_back(m.Meniscus + static_cast<float>(i - 1) * q.radialStep);
    if (d.NFILES > 0) FreeDataSet();
    // The new scans replace the set as a load of velocity scans does: no
    // kind of the earlier data (light scattering, equilibrium,
    // electrophoresis) stays with them.
    // Nor does the solvent of correlation functions: the user's own comes
    // back, as when scans are loaded after them.
    if (DlsDataMode) GiveBackSolventOfOtherData();
    DlsDataMode = false;
    d.EquilibriumDataMode = false;
    d.ElectrophoresisData = false;
    BuildInitialDistribution(window, radii, q.rpm);
    BuildScans(q, radii);
    // A course coupled to the scans these replace must not drive their
    // simulation.
    ScanTimesChanged(window);
  }
  if (d.NFILES < 1) return false;
  NameLocationOfGeneratedSet(q.path);
  // The residual arrays hold the noise (with reused scans, the residuals of
  // the loaded data); a simulation that updates residuals must not lose it.
  std::vector<std::vector<float>> noise(static_cast<std::size_t>(d.NFILES) + 1);
  for (int i = 1; i <= d.NFILES; ++i)
    noise[static_cast<std::size_t>(i)].assign(d.ScanResiduals[i].data() + 1,
                                              d.ScanResiduals[i].data() + 1 + d.ScanPointCount[i]);
  if (!Simulate(window, q)) {
    // Scans without the model would hold the baseline and noise alone: none
    // is written, and the new ones are not kept as the data set.
    if (!q.reuseScans) FreeDataSet();
    DistributionShown = false;
    ShowLoadError(window,
                  "the model could not be simulated (see the message before): no scans were "
                  "written or loaded",
                  "GENERATE DATA");
    if (!SeriesGenerationRunning) RepaintMainWindow(window);
    return false;
  }
  for (int i = 1; i <= d.NFILES; ++i)
    for (int k = 1; k <= d.ScanPointCount[i]; ++k) {
      d.ScanResiduals[i][k] = noise[static_cast<std::size_t>(i)][static_cast<std::size_t>(k - 1)];
      d.ScanSignal[i][k] = d.ScanModel[i][k] + d.ScanResiduals[i][k];
    }
  // New data, also where the scans were reused.
  ++d.Generation;
  SortScansByTime();
  SetupCommonRadialGrid();
  const std::string folder = OutputFolderOf(q.path);
  bool all = true;
  for (int i = 1; i <= d.NFILES; ++i)
    all = WriteScanFileReported(folder + d.ScanFilePaths[i], d.ScanPointCount[i],
                                d.ScanRadius[i].data(), d.ScanSignal[i].data(), nullptr, nullptr,
                                d.ScanHeaders[i].TimeStampChecked, d.ScanHeaders[i]) &&
          all;
  const std::string meanDev =
      q.noise > 0.0f ? FormatText("mean dev = %f  ", static_cast<double>(ScanRmsd())) : "";
  DistributionShown = false;
  BuildMainDataPlots();
  RenderDataPlot(true);
  if (!SeriesGenerationRunning) {
    RepaintMainWindow(window);
    if (DrawingAllowed && !meanDev.empty())
      platform::Current().DrawWindowText(window, 10, 50, meanDev);
  }
  return all;
}
