#include "data/DlsLoading.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <utility>
#include <vector>

#include "state/DlsPreferences.h"
#include "state/LoadOptions.h"
#include "state/ModelSelection.h"
#include "data/CommonRadialGrid.h"
#include "data/DataSetLinks.h"
#include "data/FilePathParts.h"
#include "data/LoadSteps.h"
#include "data/ScanDataSet.h"
#include "data/ScanReaderOptions.h"
#include "state/SolventConditions.h"
#include "state/DisplayState.h"
#include "state/FitControl.h"
#include "state/ModelParameters.h"
#include "state/ParameterVector.h"
#include "numerics/ConstantShorthands.h"
#include "state/DlsFlags.h"
#include "ui/Sounds.h"

OneBasedArray<DlsRecord>& DlsRecords = ScanDataSet.DlsRecords;
SolventBeforeDlsDataRecord SolventBeforeDlsData;

void GiveBackSolventOfOtherData() {
  SolventBeforeDlsDataRecord& held = SolventBeforeDlsData;
  if (!held.Held) return;
  auto& s = SolventConditions;
  s.RELVISCOSITY = held.RelativeViscosity;
  s.BufferTemperature = held.Temperature;
  s.GasConstantRT = held.GasConstantRT;
  held.Held = false;
}

namespace {

constexpr double kKelvinOffset = 273.15;
// The files' viscosity unit: 0.01002 is the standard viscosity of water.
constexpr double kStandardViscosityPercent = 1.002;

struct DlsSelection {
  PathParts Location;
  std::vector<LoadFile> Files;
};

DlsSelection FilesOf(const FileSelection& selection) {
  DlsSelection s;
  if (selection.size() == 1) {
    s.Location = SplitPath(selection[0]);
    s.Location.Name.clear();
    s.Location.Extension.clear();
    const PathParts p = SplitPath(selection[0]);
    s.Files.push_back({WithForwardSlashes(selection[0]), p.Name + p.Extension});
    return s;
  }
  s.Location = SplitFolder(selection[0]);
  for (std::size_t k = 1; k < selection.size(); ++k) {
    PathParts p = s.Location;
    const PathParts name = SplitPath(selection[k]);
    p.Name = name.Name;
    p.Extension = name.Extension;
    s.Files.push_back({MergePath(p), name.Name + name.Extension});
  }
  return s;
}

void ReportUnreadable(platform::WindowHandle window, const std::string& path,
                      const std::string& problem = {}) {
  PlayInfoSound();
  const std::string text = problem.empty() ? path : path + "\n" + problem;
  platform::Current().ShowMessageBox(
      {window, text, "LOAD ERROR", platform::BoxIcon::Information, platform::BoxButtons::Ok});
}

std::string ValueProblem(const char* field, double value, const char* unit, const char* rule) {
  char text[160];
  std::snprintf(text, sizeof text, "%s %g%s: %s", field, value, unit, rule);
  return text;
}

// One measurement read whole, before the loaded set is touched.
struct ReadMeasurement {
  DlsRecord Record;
  int Count = 0;
  OneBasedArray<float> Lags, Values;
};

// Reads the file; empty, or why it cannot be loaded.
std::string ReadMeasurementFile(const LoadFile& file, ReadMeasurement& m) {
  std::string problem;
  if (!ReadDLSDataFile(file.FullPath, &m.Record, &m.Count, &m.Lags, &m.Values, AlwaysLoadG2,
                       &problem))
    return problem;
  return DlsMeasurementProblem(m.Record);
}

void PlaceInSlot(int i, const LoadFile& file, ReadMeasurement&& m) {
  auto& d = ScanDataSet;
  d.ScanTimeOrder[i] = i;
  d.ScanFilePaths[i] = file.FileName;
  d.DlsRecords[i] = std::move(m.Record);
  d.ScanPointCount[i] = m.Count;
  d.ScanRadius[i] = std::move(m.Lags);
  d.ScanSignal[i] = std::move(m.Values);
  const int n = d.ScanPointCount[i];
  d.ScanModel[i].Resize(1, n);
  d.ScanNoise[i].Resize(1, n);
  d.ScanResiduals[i] = d.ScanSignal[i];
  BuildScanPlotVectors(i);
}

// replacingOtherData: the data before were no correlation functions, and
// the solvent in force is the user's, held until data of their kind return.
void SetSolventConditions(bool replacingOtherData) {
  auto& s = SolventConditions;
  SolventBeforeDlsDataRecord& held = SolventBeforeDlsData;
  if (replacingOtherData || !held.Held) {
    held.RelativeViscosity = s.RELVISCOSITY;
    held.Temperature = s.BufferTemperature;
    held.GasConstantRT = s.GasConstantRT;
    held.Held = true;
  }
  const int n = ScanDataSet.NFILES;
  double temperature = 0.0, viscosity = 0.0;
  for (int i = 1; i <= n; ++i) {
    temperature += ScanDataSet.DlsRecords[i].DlsTemperature + kKelvinOffset;
    viscosity += ScanDataSet.DlsRecords[i].DlsViscosity;
  }
  temperature /= n;
  viscosity /= n;
  s.BufferTemperature = static_cast<float>(temperature);
  s.RELVISCOSITY = static_cast<float>(viscosity * 100.0 / kStandardViscosityPercent);
  s.GasConstantRT = static_cast<float>(temperature * kGasConstant);
}

// Meniscus and bottom mark the first file's lag range; fit limits outside it
// (for instance radii left from sedimentation data) give way to it.
void SetLagRangeAndLimits() {
  auto& d = ScanDataSet;
  auto& m = ModelParameters;
  m.Meniscus = FirstRadius(1);
  m.Bottom = LastRadius(1);
  // The slots too: a model that unpacks them (a switch between M and D on
  // the load) would take the earlier cell's back.
  ParameterVector[MeniscusSlot] = m.Meniscus;
  ParameterVector[BottomSlot] = m.Bottom;
  if (d.FitLeftLim > m.Bottom || d.FitRightLim < m.Meniscus || d.FitLeftLim == 0.0f ||
      d.FitRightLim == 0.0f) {
    d.FitLeftLim = m.Meniscus;
    d.FitRightLim = m.Bottom;
  }
}

// A correlation function has no meniscus, bottom or systematic noise of an
// optical system; its baseline is fitted.
void SetDlsModelSettings() {
  auto& o = ScanReaderOptions;
  o.AbsorbanceData = false;
  o.InterferenceData = false;
  // Nor is it an intensity or fluorescence scan: a kind left from earlier
  // sedimentation data would change what the common grid holds. Nor an
  // equilibrium or electrophoresis scan: the analyses that ask for those
  // kinds would take these data for them.
  o.IntensityData = false;
  o.FluorescenceData = false;
  o.ElectrophoresisDataMode = false;
  ScanDataSet.ElectrophoresisData = false;
  ScanDataSet.EquilibriumDataMode = false;
  // The buoyant-mass analysis describes equilibrium scans only: it is
  // cleared, through the model door (no model is entered, so the door has
  // nothing to give back or keep).
  if (ModelSelection.Kind == ModelKind::BuoyantMassEquilibrium) {
    const ModelDoorScope door;
    SelectModelKind(ModelKind::NoModel);
  }
  auto& m = ModelParameters;
  m.InitialConcentrationConstant = true;
  m.InitialConcentrationExperimental = false;
  FitControl.TINoiseFitted = false;
  m.RINoiseFitted = false;
  m.MeniscusFitted = 0;
  m.BottomFitted = 0;
  ParameterFitted[MeniscusSlot] = 0;
  ParameterFitted[BottomSlot] = 0;
  m.BaselineFitted = 1;
  ParameterFitted[BaselineSlot] = 1;
}

void RememberLastFile(const DlsSelection& s) {
  auto& where = DataFileLocation;
  const PathParts last = SplitPath(s.Files.back().FileName);
  where.Drive = s.Location.Drive;
  where.Directory = s.Location.Directory;
  where.FileName = last.Name;
  where.Extension = last.Extension;
  SetTempParameterFilePath(s.Location);
}

template <class T>
void Permute(OneBasedArray<T>& slots, const std::vector<int>& order) {
  OneBasedArray<T> sorted(1, slots.hi());
  for (int k = 1; k <= slots.hi(); ++k)
    sorted[k] = std::move(slots[order[static_cast<std::size_t>(k - 1)]]);
  slots = std::move(sorted);
}

// Slot k receives the k-th earliest measurement; equal times keep the
// selection order.
void SortMeasurementsByTime() {
  auto& d = ScanDataSet;
  const int n = d.NFILES;
  std::vector<int> order(static_cast<std::size_t>(n));
  std::iota(order.begin(), order.end(), 1);
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return d.DlsRecords[a].DlsTime < d.DlsRecords[b].DlsTime; });
  // The views borrow the arrays about to move; they are built again below.
  for (auto& views : d.ScanPlotVectors) views = ScanPlotViews{};
  Permute(d.ScanFilePaths, order);
  Permute(d.DlsRecords, order);
  Permute(d.ScanPointCount, order);
  Permute(d.ScanRadius, order);
  Permute(d.ScanSignal, order);
  Permute(d.ScanModel, order);
  Permute(d.ScanNoise, order);
  Permute(d.ScanResiduals, order);
  for (int i = 1; i <= n; ++i) {
    d.ScanTimeOrder[i] = i;
    BuildScanPlotVectors(i);
  }
}

}  // namespace

std::string DlsMeasurementProblem(const DlsRecord& r) {
  // The decay rate is D q^2 with q = 4 pi n sin(angle / 2) / wavelength; the
  // solvent's temperature (K) and viscosity enter the Stokes radius and RT.
  if (!(r.DlsSetting7 > 0.0f))
    return ValueProblem("wavelength", r.DlsSetting7, " m", "must be a positive number");
  if (!(r.DlsSetting6 > 0.0f && r.DlsSetting6 <= 180.0f))
    return ValueProblem("scattering angle", r.DlsSetting6, " degrees",
                        "must lie above 0 and at most 180");
  if (!(r.DlsSetting4 > 0.0f))
    return ValueProblem("refractive index", r.DlsSetting4, "", "must be a positive number");
  if (!(r.DlsTemperature + kKelvinOffset > 0.0))
    return ValueProblem("temperature", r.DlsTemperature, " C", "must lie above -273.15 C");
  if (!(r.DlsViscosity > 0.0f))
    return ValueProblem("viscosity", r.DlsViscosity, " P", "must be a positive number");
  return {};
}

bool LoadDlsData(platform::WindowHandle window, const FileSelection& selection) {
  auto& d = ScanDataSet;
  if (selection.empty()) return false;
  const DlsSelection s = FilesOf(selection);
  const int n = static_cast<int>(s.Files.size());
  if (n == 0) return false;
  // Every file is read and checked before the loaded set is touched: a
  // refused load leaves the data, their model and fit as they were.
  std::vector<ReadMeasurement> read(static_cast<std::size_t>(n));
  for (int i = 1; i <= n; ++i) {
    const LoadFile& file = s.Files[static_cast<std::size_t>(i - 1)];
    const std::string problem = ReadMeasurementFile(file, read[static_cast<std::size_t>(i - 1)]);
    if (problem.empty()) continue;
    ReportUnreadable(window, file.FullPath, problem);
    return false;
  }
  const bool replacingOtherData = !DlsDataMode;
  // A baseline fitted to scans is in their signal units, not a start for
  // correlation functions.
  if (d.NFILES > 0 && !DlsDataMode) ForgetBaselineOfOtherData();
  if (d.NFILES > 0) FreeDataSet();

  AllocScanSlots(n);
  d.NFILES = n;
  NameListedFiles(s.Files);
  d.DlsRecords.Resize(1, n);
  BuildResidualHistogram();
  DataFileLocation.DataFolder =
      selection.size() == 1 ? FolderOf(s.Location) : WithForwardSlashes(selection[0]);
  SetNotesFilePath(s.Location, s.Files.front());
  for (int i = 1; i <= n; ++i)
    PlaceInSlot(i, s.Files[static_cast<std::size_t>(i - 1)],
                std::move(read[static_cast<std::size_t>(i - 1)]));
  DlsDataMode = true;
  SetSolventConditions(replacingOtherData);
  SetLagRangeAndLimits();
  SetDlsModelSettings();
  RememberLastFile(s);
  SortMeasurementsByTime();

  SetupCommonRadialGrid();
  SetFirstFitIndex();
  SetLastFitIndex();
  BuildMainDataPlots();
  RenderDataPlot(true);
  RepaintMainWindow(window);
  return true;
}

float DlsCorrelationNoise() {
  const auto& d = ScanDataSet;
  const auto sameLags = [&](int a, int b) {
    if (d.ScanFirstFitIndex[a] != d.ScanFirstFitIndex[b] ||
        d.ScanLastFitIndex[a] != d.ScanLastFitIndex[b])
      return false;
    for (int k = d.ScanFirstFitIndex[a]; k <= d.ScanLastFitIndex[a]; ++k)
      if (d.ScanRadius[a][k] != d.ScanRadius[b][k]) return false;
    return true;
  };
  bool pairs = d.NFILES >= 2;
  for (int j = 1; pairs && j < d.NFILES; ++j) pairs = sameLags(j, j + 1);
  double sum = 0.0;
  long count = 0;
  // A second difference of independent noise of variance s^2 has variance
  // 6 s^2; of the difference of two measurements, 12 s^2.
  const auto add = [&](double e) {
    sum += e * e;
    ++count;
  };
  for (int j = 1; j <= d.NFILES - (pairs ? 1 : 0); ++j) {
    const auto& a = d.ScanSignal[j];
    const auto y = [&](int k) {
      return pairs ? static_cast<double>(d.ScanSignal[j + 1][k]) - a[k] : double{a[k]};
    };
    for (int k = d.ScanFirstFitIndex[j] + 1; k < d.ScanLastFitIndex[j]; ++k)
      add(y(k + 1) - 2.0 * y(k) + y(k - 1));
  }
  if (count < 20) return 0.0f;
  return static_cast<float>(std::sqrt(sum / static_cast<double>(count) / (pairs ? 12.0 : 6.0)));
}

bool SaveMeanDlsData(const std::string& path) {
  const auto& d = ScanDataSet;
  const auto& g = CommonRadialGrid;
  if (!DlsDataMode || d.NFILES <= 0 || d.DlsRecords.size() < d.NFILES || g.CommonGridSize <= 0)
    return false;
  const int n = d.NFILES, size = g.CommonGridSize;
  OneBasedArray<float> mean(1, size);
  for (int k = 1; k <= size; ++k) {
    double sum = 0.0;
    for (int i = 1; i <= n; ++i) {
      const float y = g.ResampledSignals[i][k];
      sum += d.DlsRecords[i].HoldsFieldAcf ? SignedSquare(y) : y;
    }
    mean[k] = static_cast<float>(sum / n);
  }
  // The first measurement's settings at the buffer's temperature; the
  // averages are intensity correlations already.
  DlsRecord first = ScanDataSet.DlsRecords[1];
  first.DlsTemperature = static_cast<float>(SolventConditions.BufferTemperature - kKelvinOffset);
  first.HoldsFieldAcf = false;
  DlsFieldAcf = false;
  return SaveDLSDataFile(path, size, g.CommonGrid, mean.data(), "averaged", first);
}
