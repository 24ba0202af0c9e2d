// The distribution run: preconditions, grid, species of the grid points,
// kernel, and the hand-over to the solve phase (ContiRunSolve.cpp).

#include "distributions/RunContiSed.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numeric>
#include <optional>
#include <vector>

#include "state/LoadOptions.h"
#include "state/ProgramFlags.h"
#include "data/CommonRadialGrid.h"
#include "data/DataSetLinks.h"
#include "data/LoadMessages.h"
#include "data/ScanDataSet.h"
#include "data/ScanReaderOptions.h"
#include "state/SolventConditions.h"
#include "state/DisplayState.h"
#include "distributions/ContiFit.h"
#include "distributions/ContiGrid.h"
#include "distributions/ContiKernel.h"
#include "distributions/ContiNonid.h"
#include "distributions/BestFitSignal.h"
#include "distributions/ContiRunSolve.h"
#include "distributions/ScaleRegularization.h"
#include "platform/Platform.h"
#include "distributions/DistributionArrays.h"
#include "distributions/DistributionDiagnostics.h"
#include "distributions/StoredDistribution.h"
#include "state/DistributionPlotFlags.h"
#include "state/DistributionResultRecords.h"
#include "state/DistributionSettingsRecords.h"
#include "models/FitOutcomeChecks.h"
#include "models/ModelErrorMeasure.h"
#include "models/ParameterPacking.h"
#include "models/SimulateModel.h"
#include "models/SimulationArrays.h"
#include "models/SimulationErrors.h"
#include "models/TempParameterFile.h"
#include "state/ComputationAbort.h"
#include "state/FitControl.h"
#include "state/LammSolverSettings.h"
#include "state/ModelParameters.h"
#include "numerics/Hydrodynamics.h"
#include "ui/Sounds.h"

ContiKernelServicesRecord ContiKernelServices;

namespace {

void ShowRunMessage(const std::string& text, const std::string& caption = "",
                    platform::BoxIcon icon = platform::BoxIcon::None) {
  platform::Current().ShowMessageBox({nullptr, text, caption, icon, platform::BoxButtons::Ok});
}

void ShowNotAvailable(const char* what) {
  ShowRunMessage(FormatText("%s is not available in this version", what), "ERROR");
}

bool IsLsGStarFamily(ModelKind kind) {
  return kind == ModelKind::LsGStar || kind == ModelKind::HybridCSLsGStar ||
         kind == ModelKind::LsGStarOneDiscrete;
}

// The user's view of nonlinear-detection data is restored on every return
// but the normal end, where storing does it.
class DetectionView {
 public:
  DetectionView() {
    if (ContiKernelServices.ApplyNonlinearDetection)
      ContiKernelServices.ApplyNonlinearDetection(true);
  }
  ~DetectionView() {
    if (armed_ && ContiKernelServices.ApplyNonlinearDetection)
      ContiKernelServices.ApplyNonlinearDetection(false);
  }
  DetectionView(const DetectionView&) = delete;
  DetectionView& operator=(const DetectionView&) = delete;
  void Disarm() { armed_ = false; }

 private:
  bool armed_ = true;
};

// The light-scattering kernels are decays of the field autocorrelation
// g(1), whose amplitudes add up; the intensity autocorrelation g(2) - 1 is
// the square of their sum (Siegert) and not linear in them, so such data are
// offered for conversion before anything is computed. False when the user
// declines.
bool FieldAutocorrelationsReady(platform::WindowHandle window) {
  const auto& k = ContiKernelServices;
  // Without scans there is nothing to convert, and the run ends silently.
  if (ScanDataSet.NFILES == 0 || !k.DataAreFieldAcf || !k.ConvertToFieldAcf || k.DataAreFieldAcf())
    return true;
  if (!AskYesNo(window, "DLS data for this model must be field autocorrelation g(1) - transform?",
                "ERROR"))
    return false;
  k.ConvertToFieldAcf(window);
  if (RepaintMainWindow) RepaintMainWindow(window);
  return true;
}

// The model takes the times of the loaded scans; otherwise says why not.
bool TimesServeModel(ModelKind kind) {
  if (!(ScanDataSet.TimesFromW2t && IsNonidealCsFamily(kind))) return true;
  ShowRunMessage(
      "nonideal c(s) not implemented for wwt times (switch Lamm Eq settings and reload data)");
  return false;
}

// Electrophoresis data take the electrophoresis models only; otherwise says
// so.
bool ElectrophoresisDataServeModel(ModelKind kind) {
  if (!ScanDataSet.ElectrophoresisData || kind == ModelKind::ElectrophoresisCV ||
      kind == ModelKind::ElectrophoresisLsGStar)
    return true;
  ShowRunMessage("not implemented for electrophoresis data");
  return false;
}

// Steps of the run before any grid: false (after a message where one is
// due) when the run must end; outcome tells how.
bool CheckPreconditions(platform::WindowHandle window, ModelKind kind, ContiRunOutcome& outcome) {
  outcome = ContiRunOutcome::Refused;
  if (!TimesServeModel(kind)) return false;
  if (kind == ModelKind::CSWithMsTable) {
    DistributionRunFlags.MsTableDistribution = true;
    // This model shows its distribution over s; a plot left converted to
    // c(M) by an earlier run is made afresh over the s axis first.
    auto& plot = DistributionPlotFlags;
    if (plot.DistShownAsMolarMass && InitDistributionPlot) InitDistributionPlot();
    plot.DistShownAsMolarMass = false;
  }
  if (DlsDataMode) {
    ComputationAbort = false;
    if (!FieldAutocorrelationsReady(window)) return false;
  }
  auto& lamm = LammSolverSettings;
  if (!lamm.MovingFrame) {
    lamm.MovingFrame = true;
    lamm.FixedGrid = false;
    // Arrays made for the fixed grid (a grid-size change after the last run
    // resizes them for it) lack the moving hat's block; the allocation
    // below would then drop them and the run would end with nothing.
    ResizeSimulationArrays(lamm.LammGridSize);
  }
  if (ScanDataSet.NFILES == 0) {
    outcome = ContiRunOutcome::Silent;
    return false;
  }
  if (!ElectrophoresisDataServeModel(kind)) return false;
  if (ScanDataSet.EquilibriumDataMode && DistributionHasNoEquilibriumForm(kind))
    ShowRunMessage(DistributionEquilibriumFormMissing, "", platform::BoxIcon::Warning);
  if (ModelParameters.Meniscus == 0 || ModelParameters.Bottom == 0) {
    ShowRunMessage("set Meniscus and Bottom first");
    return false;
  }
  return ContiKernelAvailable(kind);
}

void StatusText(platform::WindowHandle window, int y, const std::string& text) {
  if (DrawingAllowed && !FitControl.FitRunning)
    platform::Current().DrawWindowText(window, 10, y, text);
}

// Largest s whose boundary is still inside the fit range in the first scan.
float MaxObservableS() {
  const auto& d = ScanDataSet;
  const auto& g = CommonRadialGrid;
  const double rightRadius = g.CommonGrid[g.GridLastFitIndex];
  const double w2t = d.ScanHeaders[d.ScanTimeOrder[1]].Omega2t;
  return static_cast<float>(1e13 * std::log(rightRadius / ModelParameters.Meniscus) / w2t);
}

// Step 15: the grid, unless a search or a simulation keeps the present one.
bool PrepareGrid(ModelKind kind) {
  auto& flags = DistributionRunFlags;
  if (flags.InNonlinearSearch) {
    flags.Grid2DRebuild = true;
    return true;
  }
  if (flags.SimulateFromDistribution) return true;
  if (IsTwoDimensionalModel(kind)) Grid2DChanged();
  if (IsTwoDimensionalModel(kind) && !flags.Grid2DRebuild) {
    if (GridServices.MakePriorProfile) GridServices.MakePriorProfile();
    return true;
  }
  return MakeContiGrid();
}

// An interrupted kernel: the display keeps the previous curves, the kernel
// goes.
void KernelInterrupted(platform::WindowHandle window) {
  auto& flags = DistributionRunFlags;
  flags.ComputationInterrupted = true;
  if (flags.InNonlinearSearch) return;
  flags.FitCurvesShown = true;
  if (flags.RepaintAfterRun) RepaintMainWindow(window);
  FreeKernelArray();
}

bool PointByPointKernel(ModelKind kind) {
  return DlsDataMode || ScanDataSet.EquilibriumDataMode || kind == ModelKind::ElectrophoresisCV;
}

// The temperature of the species: that of the last scan loaded, or the
// buffer's for light-scattering data.
float SpeciesTemperature() {
  if (DlsDataMode) return SolventConditions.BufferTemperature - 273.15f;
  return ScanDataSet.ScanHeaders[ScanDataSet.NFILES].Temperature;
}

struct GridSpecies {
  std::vector<double> s, D, vbar;
};

bool IsCsFamily(ModelKind kind) {
  switch (kind) {
    case ModelKind::ContinuousCS:
    case ModelKind::CSConformationalChange:
    case ModelKind::CSFixFf0FloatingVbar:
    case ModelKind::CSGeneralScalingLaw:
    case ModelKind::CSWormlikeChain:
    case ModelKind::CSBimodalFf0:
    case ModelKind::CSBimodalFf0OneDiscrete:
    case ModelKind::CSInvariantD:
    case ModelKind::CSLinearRods:
      return true;
    default:
      return false;
  }
}

// The status line of grid point i while its kernel column is computed on
// this thread (the light-scattering, equilibrium and point-by-point models).
std::string GridPointText(ModelKind kind, int i, const GridPointSpecies& x) {
  const int n = LammSolverSettings.LammGridSize;
  const double s = x.s, D = x.D, M = x.M;
  const char* massWithN =
      "solving Lamm equation for s = %.3f S (D=%1.3e cm^2/sec, M=%.0f), n=%d    ";
  const char* massWithoutN = "solving Lamm equation for s = %.3f S (D=%1.3e cm^2/sec, M=%.0f)    ";
  const char* steps = "stepfunctions for s = %.3fS ";
  if (DlsDataMode)
    return FormatText(
        "simulating for D = %.3e cm^2/sec (log10(rh/cm) = %1.3e)    ", D,
        static_cast<double>(DistributionResult.DistSGrid[static_cast<std::size_t>(i)]));
  switch (kind) {
    case ModelKind::LsGStar:
      return FormatText(steps, s);
    case ModelKind::CSFlotation:
      return FormatText(
          "solving Lamm equation for s = %.3f S (D=%1.3e cm^2/sec, Mb=%.0f), n=%d    ", s, D, M, n);
    case ModelKind::HybridCSLsGStar:
      if (i == 1 && DistributionSettings.HybridIncludesDiscrete)
        return FormatText(massWithoutN, s, D, M);
      if (s < DistributionSettings.HybridSThreshold) return FormatText(massWithN, s, D, M, n);
      return FormatText(steps, s);
    case ModelKind::LsGStarOneDiscrete:
      return i == 1 ? FormatText(massWithoutN, s, D, M) : FormatText(steps, s);
    case ModelKind::ElectrophoresisCV:
      return FormatText("simulating for v = %.3f (D=%1.3e cm^2/sec)    ", s, D);
    default:
      break;
  }
  if (IsCsFamily(kind)) return FormatText(massWithN, s, D, M, n);
  return FormatText("solving Lamm equation for M = %.0f Da (D=%1.3e cm^2/sec, s=%.3fS), n=%d    ",
                    M, D, s, n);
}

// Step 18: species of every grid point; the point-by-point kernels.
bool ConvertGrid(platform::WindowHandle window, ModelKind kind, int n, GridSpecies& species,
                 ContiRunOutcome& outcome) {
  const auto& flags = DistributionRunFlags;
  const bool twoD = IsTwoDimensionalModel(kind);
  // The electrophoresis grids hold velocities, which no s limit bounds.
  const bool limitVisible = !(IsLsGStarFamily(kind) || kind == ModelKind::ElectrophoresisCV ||
                              kind == ModelKind::ElectrophoresisLsGStar || DlsDataMode ||
                              ScanDataSet.EquilibriumDataMode || flags.InNonlinearSearch ||
                              flags.SimulateFromDistribution);
  const float t = SpeciesTemperature();
  auto& g = DistributionGrid;
  for (int i = 1; i <= n; ++i) {
    const auto p = static_cast<std::size_t>(i);
    g.CurrentGridIndex = i;
    g.CurrentGridMass = twoD ? g.Grid2DM[p] : DistributionResult.DistMGrid[p];
    const GridPointSpecies x = ConvertGridPoint(i, kind, t);
    outcome = ContiRunOutcome::Refused;
    if (x.Refused) return false;
    if (limitVisible && x.s > g.MaxObservableS) {
      ShowRunMessage(FormatText(
          "sedimentation coefficient #%d (%.3fS) is exceeding maximum observable s-values "
          "(%.3fS)\nfor given rotor speed, time of first scan, and outer data limit\nload earlier "
          "scans or reduce maximal size of species",
          i, x.s, g.MaxObservableS));
      return false;
    }
    species.s[p] = x.s;
    species.D[p] = x.D;
    species.vbar[p] = kind == ModelKind::CMPriorVbar ? VbarFromMass(x.M) : SolventConditions.VBAR;
    if (PointByPointKernel(kind) || IsNonidealCsFamily(kind))
      StatusText(window, 30, GridPointText(kind, i, x));
    if (DlsDataMode) {
      if (kind == ModelKind::DlsIRhTimeCourse)
        ContiKernelServices.DlsKernelColumn(x.D);
      else
        ContiKernelServices.DlsKernel(x.D);
    } else if (ScanDataSet.EquilibriumDataMode) {
      const auto& sc = SolventConditions;
      ContiKernelServices.EqExponentialKernel((1.0 - sc.VBAR * sc.BufferDensity) * x.M);
    } else {
      ComputationAbort = false;
    }
    if (ComputationAbort) {
      KernelInterrupted(window);
      ComputationAbort = false;
      outcome = ContiRunOutcome::Interrupted;
      return false;
    }
  }
  return true;
}

// Step 19: the Lamm kernels, all grid points at once.
bool SolveLammKernels(platform::WindowHandle window, ModelKind kind, int n, GridSpecies& species,
                      ContiRunOutcome& outcome) {
  ComputationAbort = false;
  // A kernel that could not be computed (its message shown) is a refused
  // run, not a distribution of whatever its columns hold.
  const bool computed =
      IsNonidealCsFamily(kind)
          ? ContiKernelServices.RunNonidcofsSedList(window, n, species.s.data(), species.D.data(),
                                                    species.vbar.data())
          : RunSVContiSedList(window, n, species.s.data(), species.D.data(), species.vbar.data());
  if (!computed) {
    outcome = ContiRunOutcome::Refused;
    return false;
  }
  if (!ComputationAbort) return true;
  // The abort stays set, so that a fit's objective sees it.
  KernelInterrupted(window);
  outcome = ContiRunOutcome::Interrupted;
  return false;
}

// The finite-element choice a run leaves for the runs and simulations after
// it: the automatic choice with the fixed grid. The zone models are entered
// with the moving frame chosen by hand, and their runs keep it: given back to
// the automatic rule, the next run would solve its slowest grid points on
// the fixed grid, and the same Run with the same parameters would give
// another model than the first one after the model's entry.
void LeaveLammAlgorithm(ModelKind kind) {
  if (IsZoneModel(kind)) return;
  auto& lamm = LammSolverSettings;
  lamm.AutomaticAlgorithm = true;
  lamm.FixedGrid = true;
  lamm.MovingFrame = false;
  lamm.FixedTimeStep = false;
}

// Regularises the amplitudes on the normal equations as they stand; a run
// whose distribution is kept records how the regularisation ended. False
// when the scan was stopped: its amplitudes are no result.
bool Regularize(platform::WindowHandle window, ModelKind kind, int n, bool kept) {
  const RegularizationOutcome regularized = RegularizeDistribution(kind, n, window);
  if (regularized.Interrupted) return false;
  if (kept && regularized.Regularized) {
    DistributionResult.LastRegularization = {
        true, regularized.RootFound, regularized.TargetChiSquareRatio,
        regularized.ResultChiSquare / regularized.ChiSquareMin};
    // A ratio beyond the smoothest distribution's: the window says which
    // ratio the distribution shown has, as the batch's report does (it said
    // nothing for Tikhonov, and only "caught at P = 1.000000" for maximum
    // entropy, beside an rmsd thousands of times the noise).
    if (const std::string missed = RegularizationNotReachedText("the confidence level");
        !missed.empty() && !RedrawSuppressed && !DistributionRunFlags.MonteCarloRunning)
      platform::Current().ShowMessageBox({window, missed, "Regularization",
                                          platform::BoxIcon::Information,
                                          platform::BoxButtons::Ok});
  }
  return true;
}

// The line above the steps' status lines names the run and the pass that
// runs (the first, the measurement of its kernel, a solve again finer);
// the steps of each pass write their own lines below it.
constexpr int kPassLineY = 10;
std::string PassLine(ModelKind kind, const std::string& pass) {
  return std::string(IsCsFamily(kind) ? "c(s): " : "distribution: ") + pass +
         "                              ";
}

// The model signal of the amplitudes as they stand, which the misfit
// checks of the measurement read.
void RunModelSignal(platform::WindowHandle window) {
  if (StoredDistributionServices.CalculateppAFit)
    StoredDistributionServices.CalculateppAFit(window);
  else
    CalculateppAFit();
}

// A Run measures the numerical error of its kernel's Lamm solutions on the
// distribution it found, and where that comes near a third of the noise the
// whole Run (kernel, normal equations, regularisation) is solved again on
// the discretisation the measurement chooses, as a discrete Run simulates
// its model again; the user's settings are restored. False when that was
// stopped: the kernel is gone and the Run has no result.
bool MeasureRunModel(platform::WindowHandle window, ModelKind kind, int n, GridSpecies& species) {
  RunModelSignal(window);
  bool stopped = false;
  const LammSolverSettingsRecord user = LammSolverSettings;
  ModelErrorRoad road;
  road.difference = [window, kind, &stopped](const LammSolverSettingsRecord& finer) {
    if (stopped || ComputationAbort) {
      stopped = true;
      return -1.0;
    }
    StatusText(window, kPassLineY, PassLine(kind, "measuring the numerical error of the kernel"));
    const double difference = KernelModelDifference(window, finer);
    stopped = ComputationAbort;
    return difference;
  };
  road.refit = [window, kind, n, &species, &stopped, &user] {
    // A stop before this pass ends the Run: no finer pass starts after it.
    if (stopped || ComputationAbort) {
      stopped = true;
      return false;
    }
    const double factor =
        user.PointsPerSigma > 0.0f ? LammSolverSettings.PointsPerSigma / user.PointsPerSigma : 1.0;
    StatusText(window, kPassLineY, PassLine(kind, FormatText("solved again %.3g x finer", factor)));
    ContiRunOutcome outcome = ContiRunOutcome::Refused;
    if (!SolveLammKernels(window, kind, n, species, outcome)) {
      // An interrupted solve has released the kernel already.
      stopped = true;
      return false;
    }
    BuildContiNormalEquations(window);
    if (ComputationAbort) {
      KernelInterrupted(window);
      stopped = true;
      return false;
    }
    if (!Regularize(window, kind, n, true)) {
      KernelInterrupted(window);
      stopped = true;
      return false;
    }
    RunModelSignal(window);
    return true;
  };
  MeasureAndRefineModel(road);
  if (!stopped) return true;
  DistributionRunFlags.ComputationInterrupted = true;
  FreeNormalEqArrays();
  return false;
}

}  // namespace

bool DistributionHasNoEquilibriumForm(ModelKind kind) {
  return IsLsGStarFamily(kind);
}

bool ContiModelServesData(ModelKind kind) {
  return TimesServeModel(kind) && ElectrophoresisDataServeModel(kind) && ContiKernelAvailable(kind);
}

bool ContiKernelFollowsLammSettings(ModelKind kind) {
  // The ls-g*(s) kernels are closed-form step boundaries throughout: solved
  // on any discretisation they are the same, and a measurement of them
  // would report an error of 0 that nothing measured.
  return !PointByPointKernel(kind) && !IsNonidealCsFamily(kind) && !IsTwoDimensionalModel(kind) &&
         !ContiKernelClosedForm(kind) && !BufferTermInKernel(kind) &&
         !CorrectionOptions.BufferMismatch.On;
}

bool ContiKernelClosedForm(ModelKind kind) {
  return IsLsGStarModel(kind);
}

bool ContiKernelHasSteps(ModelKind kind) {
  // Grid points whose species has no D: the solver takes them to the
  // closed form without diffusion.
  const DistributionSettingsRecord& ds = DistributionSettings;
  switch (kind) {
    case ModelKind::HybridCSLsGStar:
      return ds.Smax > ds.HybridSThreshold;
    case ModelKind::LsGStarOneDiscrete:
      return true;
    case ModelKind::FMScalingLaw:
      return ds.ScalingNoDeconvolution != 0;
    case ModelKind::ElectrophoresisCV:
      return ds.ConstantD == 0.0f;
    case ModelKind::CSInvariantD:
      return ds.InvariantD == 0.0f;
    default:
      return ContiKernelClosedForm(kind);
  }
}

namespace {

// The root of the sum of squares of a kernel column over the fitted radii
// of the common grid, all scans: the signal one unit of its amplitude adds
// to the model there (its rms times a root of the count every column
// shares).
double FittedColumnNorm(int column) {
  const auto& d = ScanDataSet;
  const auto& g = CommonRadialGrid;
  double sum = 0.0;
  for (int j = 1; j <= d.NFILES; ++j) {
    const KernelRow row = DistKernel.Row(column, j);
    for (int k = std::max(row.first, 1); k <= std::min(row.last, g.CommonGridSize); ++k) {
      const double r = g.CommonGrid[k];
      if (r >= d.FitLeftLim && r <= d.FitRightLim)
        sum += static_cast<double>(row.values[k]) * row.values[k];
    }
  }
  return std::sqrt(sum);
}

}  // namespace

std::vector<int> ColumnsCarryingTheModel(int n, double omittedShare) {
  std::vector<int> columns;
  std::vector<double> share;
  double total = 0.0;
  for (int i = 1; i <= n; ++i) {
    const double a = NormalEquations.DistSolution[i];
    if (a == 0.0) continue;
    columns.push_back(i);
    share.push_back(std::fabs(a) * FittedColumnNorm(i));
    total += share.back();
  }
  if (!(omittedShare > 0.0) || !(total > 0.0)) return columns;
  // The smallest contributions go first, as long as together they stay
  // within the share.
  std::vector<std::size_t> order(columns.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(),
            [&share](std::size_t x, std::size_t y) { return share[x] < share[y]; });
  std::vector<bool> omitted(columns.size(), false);
  double left = 0.0;
  for (const std::size_t x : order) {
    if (left + share[x] > omittedShare * total) break;
    left += share[x];
    omitted[x] = true;
  }
  std::vector<int> kept;
  for (std::size_t x = 0; x < columns.size(); ++x)
    if (!omitted[x]) kept.push_back(columns[x]);
  return kept;
}

double KernelModelDifference(platform::WindowHandle window, const LammSolverSettingsRecord& finer,
                             double omittedShare) {
  const ModelKind kind = ModelSelection.Kind;
  const int n = DistributionSettings.DistGridSize;
  const auto& d = ScanDataSet;
  const auto& g = CommonRadialGrid;
  if (!ContiKernelFollowsLammSettings(kind) || n < 1 || !DistKernel.Exists() ||
      DistKernel.GridCount() < n || !NormalEquations.Exists() || NormalEquations.Size < n ||
      DistKernel.ScanCount() < d.NFILES || DistKernel.RadiusCount() < g.CommonGridSize)
    return -1.0;
  // Only the columns that carry the model are solved finer: the others
  // change its signal by too little for their error to count.
  const std::vector<int> columns = ColumnsCarryingTheModel(n, omittedShare);
  const int m = static_cast<int>(columns.size());
  if (m == 0) return 0.0;
  GridSpecies species{std::vector<double>(static_cast<std::size_t>(m) + 1),
                      std::vector<double>(static_cast<std::size_t>(m) + 1),
                      std::vector<double>(static_cast<std::size_t>(m) + 1)};
  const float t = SpeciesTemperature();
  const int kept = DistributionGrid.CurrentGridIndex;
  for (int c = 1; c <= m; ++c) {
    const auto p = static_cast<std::size_t>(c);
    const int i = columns[p - 1];
    DistributionGrid.CurrentGridIndex = i;
    const GridPointSpecies x = ConvertGridPoint(i, kind, t);
    if (x.Refused) return -1.0;
    species.s[p] = x.s;
    species.D[p] = x.D;
    species.vbar[p] = kind == ModelKind::CMPriorVbar ? VbarFromMass(x.M) : SolventConditions.VBAR;
  }
  DistributionGrid.CurrentGridIndex = kept;
  DistributionKernelArray fine;
  if (!fine.Allocate(m, DistKernel.ScanCount(), DistKernel.RadiusCount())) return -1.0;
  const LammSolverSettingsRecord user = LammSolverSettings;
  LammSolverSettings = finer;
  ComputationAbort = false;
  const std::int32_t code = SolveLammColumnsInto(window, m, species.s.data(), species.D.data(),
                                                 species.vbar.data(), fine);
  LammSolverSettings = user;
  if (ComputationAbort || code != 0) return -1.0;
  // The distribution's signal on both kernels, over the fitted radii of
  // the common grid: the systematic noise is the same in both models.
  double sum = 0.0;
  long count = 0;
  std::vector<double> difference(static_cast<std::size_t>(g.CommonGridSize) + 1);
  for (int j = 1; j <= d.NFILES; ++j) {
    std::fill(difference.begin(), difference.end(), 0.0);
    for (int c = 1; c <= m; ++c) {
      const int i = columns[static_cast<std::size_t>(c) - 1];
      const double a = NormalEquations.DistSolution[i];
      const KernelRow coarse = DistKernel.Row(i, j), refined = fine.Row(c, j);
      for (int k = 1; k <= g.CommonGridSize; ++k)
        difference[static_cast<std::size_t>(k)] += a * (refined.At(k) - coarse.At(k));
    }
    for (int k = 1; k <= g.CommonGridSize; ++k) {
      const double r = g.CommonGrid[k];
      if (r < d.FitLeftLim || r > d.FitRightLim) continue;
      sum += difference[static_cast<std::size_t>(k)] * difference[static_cast<std::size_t>(k)];
      ++count;
    }
  }
  return count > 0 ? std::sqrt(sum / static_cast<double>(count)) : -1.0;
}

bool ContiKernelAvailable(ModelKind kind) {
  const auto& k = ContiKernelServices;
  if (DlsDataMode &&
      !(k.DlsKernel && k.DlsKernelColumn && k.DataAreFieldAcf && k.ConvertToFieldAcf)) {
    ShowNotAvailable("the kernel of light-scattering data");
    return false;
  }
  if (!DlsDataMode && ScanDataSet.EquilibriumDataMode && !k.EqExponentialKernel) {
    ShowNotAvailable("the kernel of sedimentation equilibrium data");
    return false;
  }
  switch (kind) {
    case ModelKind::ElectrophoresisCV:
      // Its boundaries diffuse in the linear geometry of electrophoresis; an
      // empty kernel would pass for an all-zero distribution.
      ShowNotAvailable(
          "the kernel of the c(v) model (a moving boundary of constant D in the linear "
          "electrophoresis geometry)");
      return false;
    case ModelKind::NonidealCS:
    case ModelKind::HinderedCS:
      if (k.RunNonidcofsSedList) return true;
      ShowNotAvailable(kind == ModelKind::HinderedCS ? "the hindered c(s) model"
                                                     : "the non-ideal c(s) model");
      return false;
    default:
      return true;
  }
}

ContiRunOutcome RunContiSed(platform::WindowHandle window) {
  auto& flags = DistributionRunFlags;
  const ModelKind kind = ModelSelection.Kind;
  LogDistributionStep(window, "\nEntering RunContiSed");
  flags.MsTableDistribution = false;
  ContiRunOutcome outcome = ContiRunOutcome::Refused;
  // The global-array engines of the c(M) kernel hand each finished profile
  // over through this hook; it places it in the current grid point's column.
  StoreLammColumnForKernel = MapLammColumnToScan;
  // The evaluations inside a fit's search are not regularised; its last one
  // is, and is kept as the run's own.
  const bool kept = !flags.InNonlinearSearch || flags.FinalEvaluation;
  if (kept) DistributionResult.LastRegularization = {};
  // A Run of the very values a fit ended at solves the objective that end
  // was reached on, so that it shows the fit's own chi-square; inside a fit
  // the fit has decided.
  std::optional<OnTheEndsDiscretization> onTheEnd;
  if (!flags.InNonlinearSearch) onTheEnd.emplace(ContiFloatedValues);
  if (!CheckPreconditions(window, kind, outcome)) return outcome;

  DetectionView detection;
  DefaultFitLimits();
  if (!flags.InNonlinearSearch) UnpackParameterVector();
  if (!flags.InNonlinearSearch) StatusText(window, kPassLineY, PassLine(kind, "first pass"));
  StatusText(window, 30, "allocating memory space...    ");
  if (!DlsDataMode && !flags.SimulateFromDistribution && kind != ModelKind::ElectrophoresisCV)
    DistributionGrid.MaxObservableS = MaxObservableS();
  if (!PrepareGrid(kind)) return ContiRunOutcome::Refused;
  if (!DistKernel.Exists() || !NormalEquations.Exists()) return ContiRunOutcome::Silent;
  if (!DlsDataMode && AllocSimulationArrays() == 0) return ContiRunOutcome::Silent;

  const bool twoD = IsTwoDimensionalModel(kind);
  const int n = twoD ? DistributionSettings.Grid2DSize : DistributionSettings.DistGridSize;
  DistributionResult.DistAxisTransformed = false;
  const bool kernelKept = twoD && !flags.Grid2DRebuild;
  // Kept for a Run solved again on a finer kernel (MeasureRunModel).
  GridSpecies species{std::vector<double>(static_cast<std::size_t>(n) + 1),
                      std::vector<double>(static_cast<std::size_t>(n) + 1),
                      std::vector<double>(static_cast<std::size_t>(n) + 1)};
  if (!kernelKept) {
    if (!ConvertGrid(window, kind, n, species, outcome)) return outcome;
    if (!PointByPointKernel(kind) && !SolveLammKernels(window, kind, n, species, outcome))
      return outcome;
  }
  // The line closes both the loop and the release of its species' vectors.
  LogDistributionStep(window, "\n RunContiSed loop and sims done");
  LogDistributionStep(window, "\n RunContiSed loop and sims done");

  if (!kernelKept) {
    if (!FitControl.FitRunning) {
      LogDistributionStep(window, "\n RunContiSed normal equations output start");
      StatusText(window, 50, "calculating normal equations (hit any key to interrupt)...");
      LogDistributionStep(window, "-end.");
    }
    if (flags.SimulateFromDistribution && !twoD) {
      SimulateFromDistribution(n);
      return ContiRunOutcome::Simulated;
    }
    BuildContiNormalEquations(window);
    if (IsNonidealCsFamily(kind) && !ComputationAbort) UpdateCtotFromBestFit();
  }
  StatusText(window, 70, "calculating distribution, adjusting variance ratio  ");
  // A stop in the normal equations or in the regularisation scan ends the
  // run: the amplitudes it left are no result, and nothing after it runs.
  if (ComputationAbort || !Regularize(window, kind, n, kept)) {
    flags.ComputationInterrupted = true;
    PlayOkSound();
    // The Run and Fit commands, which hold the stops of their steps, say it
    // themselves once they have put the earlier result back.
    if (!ComputationAbort.StopHeld()) ShowRunMessage("user interrupt", "ERROR");
    outcome = ContiRunOutcome::Interrupted;
  } else {
    outcome = flags.InNonlinearSearch ? ContiRunOutcome::Solved : ContiRunOutcome::Stored;
  }
  LogDistributionStep(window, "\n RunContiSed cleanup start");
  detection.Disarm();
  if (!flags.InNonlinearSearch && flags.MeasureModelError && outcome == ContiRunOutcome::Stored &&
      ContiKernelFollowsLammSettings(kind) && !MeasureRunModel(window, kind, n, species))
    outcome = ContiRunOutcome::Interrupted;
  // A kernel of closed-form steps alone solved no Lamm equation: the Run
  // says why its error is not measured as a fit of it does.
  if (!flags.InNonlinearSearch && outcome == ContiRunOutcome::Stored &&
      ContiKernelClosedForm(kind) && !DlsDataMode && !ScanDataSet.EquilibriumDataMode)
    SayModelSolvedNoLammEquation();
  if (outcome == ContiRunOutcome::Interrupted && !flags.InNonlinearSearch) {
    // Stopped: nothing of it is stored, and the arrays of the pass go.
    KernelInterrupted(window);
    FreeNormalEqArrays();
    if (IsNonidealCsFamily(kind) && (FitControl.TINoiseFitted || ModelParameters.RINoiseFitted))
      EndExternalMeanField();
    LeaveLammAlgorithm(kind);
    return outcome;
  }
  if (!flags.InNonlinearSearch) StoreDistributionResult(window);
  if (IsNonidealCsFamily(kind) && (FitControl.TINoiseFitted || ModelParameters.RINoiseFitted))
    EndExternalMeanField();
  LeaveLammAlgorithm(kind);
  LogDistributionStep(window, " --> cleanup done.");
  return outcome;
}
