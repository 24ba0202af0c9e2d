// The Monte Carlo analysis of a distribution: base fit, replicas, stores,
// limits, integrals and their files.

#include "distributions/MonteCarlo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "state/ProgramFlags.h"
#include "data/CommonRadialGrid.h"
#include "data/DataSetServices.h"
#include "data/LoadMessages.h"
#include "data/ScanDataSet.h"
#include "state/DisplayState.h"
#include "distributions/ContiGrid.h"
#include "distributions/BestFitSignal.h"
#include "distributions/ContiRunSolve.h"
#include "distributions/DistributionArrays.h"
#include "distributions/DistributionIntegration.h"
#include "distributions/MonteCarloReplicas.h"
#include "distributions/RunContiSed.h"
#include "distributions/StoredDistribution.h"
#include "state/DistributionResultRecords.h"
#include "state/DistributionSettingsRecords.h"
#include "numerics/CCurve.h"
#include "numerics/RandomNumbers.h"
#include "numerics/Resampling.h"
#include "platform/ReplacingFile.h"
#include "ui/Boxes.h"

// Shared state of one analysis. MonteCarloDistributions fills the stores and the replica count,
// and MonteCarloLimits and MonteCarloSw later read them without solving anything again, so a new
// confidence level or integration range costs no new fits. MonteCarloFinish empties the stores and
// ends that possibility. DistributionResult.DistValues is the second shared piece: writing,
// integrating and plotting go through it, so the order in which functions here overwrite it
// matters.
MonteCarloRecord MonteCarlo;
MonteCarloDisplayLinksRecord MonteCarloDisplayLinks;

namespace {

constexpr const char* kCaption = "Monte Carlo for Distributions";

bool TwoDimensional() {
  return IsTwoDimensionalModel(ModelSelection.Kind);
}

int GridPoints() {
  return DistributionSettings.DistGridSize;
}

// The abscissa of the distribution curve.
const std::vector<float>& CurveAxis() {
  return IsMolarMassGridModel(ModelSelection.Kind) ? DistributionResult.DistMGrid
                                                   : DistributionResult.DistSGrid;
}

// Takes the values from DistValues, so a caller that wants another curve in the file has to copy
// it there first, as MonteCarloLimits does.
void WriteDistributionCurve(const std::string& path) {
  const int n = GridPoints();
  CCurve curve(CurveAxis().data(), DistributionResult.DistValues.data(), n, 1, 1);
  curve.WriteFile(path);
}

// The folder already ends with a slash or is empty, so the stem is appended without a separator.
std::string OutputPath(const std::string& stem) {
  return MonteCarlo.MonteCarloFolder + stem + ".dat";
}

// Keeps the slash: "runs/a.dat" gives "runs/", while "a.dat" gives an empty folder. It has to run
// before the first OutputPath of an analysis.
void SplitFolder(const std::string& path) {
  const auto slash = path.find_last_of('/');
  MonteCarlo.MonteCarloFolder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

void RenderPlot() {
  if (StoredDistributionServices.RenderDistributionPlot)
    StoredDistributionServices.RenderDistributionPlot();
}

// The rows of the statistics: replica i is row i of the one-dimensional
// store and row i + 1 of the marginal store (row 1 there holds the base).
const float* StatisticsRow(int replica) {
  // Replica 3 is row 4 of the marginal store but row 3 of the one-dimensional store. The pointer
  // is indexed from 1 and is good only until the stores are reassigned.
  auto& mc = MonteCarlo;
  return TwoDimensional() ? mc.ReplicaMarginalStore[replica + 1] : mc.ReplicaStore[replica];
}

void ShowCaptionText(platform::WindowHandle window, int replica) {
  if (window == nullptr || !DrawingAllowed || RedrawSuppressed) return;
  char text[64];
  std::snprintf(text, sizeof text, "Monte-Carlo distribution #%d   ", replica);
  platform::Current().DrawWindowText(window, 10, 70, text);
}

// The solved amplitudes as DistValues (and, for the s x f/f0 models, the
// 2-D amplitudes), made a density.
void TakeAmplitudes(const std::vector<double>& solution) {
  // The solution passes through the shared NormalEquations.DistSolution, so each call overwrites
  // the previous solution there. SolveReplicas calls this after a batch has finished, when no
  // worker is reading those arrays any more.
  auto& neq = NormalEquations;
  const int columns = neq.Size;
  // Index 0 is unused on both sides; the second bound keeps a solution shorter than the kernel's
  // column count from being read past its end.
  for (int i = 1; i <= columns && i < static_cast<int>(solution.size()); ++i)
    neq.DistSolution[i] = solution[static_cast<std::size_t>(i)];
  TakeSolution(ModelSelection.Kind, GridPoints());
  DistributionDensity();
}

// Copies whatever distribution is current, so TakeAmplitudes or BaseFit must have put it in
// DistributionResult just before. The row is a row of ReplicaStore, without the shift of the
// marginal store.
void StoreReplica(int row) {
  auto& mc = MonteCarlo;
  const auto& r = DistributionResult;
  if (TwoDimensional()) {
    for (int k = 1; k <= mc.StoreWidth; ++k)
      mc.ReplicaStore[row][k] = r.Grid2DAmplitudes[static_cast<std::size_t>(k)];
  } else {
    for (int k = 1; k <= mc.StoreWidth; ++k)
      mc.ReplicaStore[row][k] = r.DistValues[static_cast<std::size_t>(k)];
  }
}

// For the two-dimensional models DistValues holds the distribution over s at this point, and that
// is what the statistics use later.
void StoreMarginal(int row) {
  auto& mc = MonteCarlo;
  for (int k = 1; k <= GridPoints(); ++k)
    mc.ReplicaMarginalStore[row][k] = DistributionResult.DistValues[static_cast<std::size_t>(k)];
}

void WriteReplica(int number) {
  const std::string path = OutputPath(std::to_string(number));
  if (TwoDimensional())
    WriteDistribution2D(path);
  else
    WriteDistributionCurve(path);
}

// Makes room for N replicas plus the base. The vectors get n + 1 elements because they are indexed
// from 1, and they start at zero, so limit curves shown before the first fit are flat.
bool AllocateStores(int N) {
  auto& mc = MonteCarlo;
  const int n = GridPoints();
  mc.StoreWidth = TwoDimensional() ? DistributionSettings.Grid2DSize : n;
  mc.ReplicaStore = OneBasedMatrix<float>(1, N + 1, 1, mc.StoreWidth);
  mc.ReplicaMarginalStore = OneBasedMatrix<float>(1, N + 1, 1, n);
  mc.MonteCarloMean.assign(static_cast<std::size_t>(n) + 1, 0.0f);
  mc.MonteCarloLower.assign(static_cast<std::size_t>(n) + 1, 0.0f);
  mc.MonteCarloUpper.assign(static_cast<std::size_t>(n) + 1, 0.0f);
  mc.ReplicaCount = N;
  return true;
}

void ShowLimitCurves() {
  auto& mc = MonteCarlo;
  if (RedrawSuppressed || !MonteCarloDisplayLinks.AddLimitCurves) return;
  // The plot receives pointers into the two vectors, not copies. Their storage must therefore stay
  // in place while the curves are shown; MonteCarloLimits changes the elements without resizing.
  MonteCarloDisplayLinks.AddLimitCurves(mc.MonteCarloUpper.data(), mc.MonteCarloLower.data(),
                                        GridPoints());
  mc.MonteCarloCurvesShown = true;
}

// The replica's signal on the scans' own radii, carried onto the common
// grid the normal equations read: copied where the grid is the scans' own
// radii, interpolated where the grid is resampled. The loaded data are
// never touched.
// The scans' signals are kept in onScans, which the normal equations read
// where the grid is resampled.
void ReplicaOnCommonGrid(const OneBasedMatrix<float>& noiseFree, float sigma,
                         OneBasedMatrix<float>& onScans, OneBasedMatrix<float>& grid) {
  const auto& d = ScanDataSet;
  const auto& g = CommonRadialGrid;
  // Noise is drawn scan by scan and point by point from one generator, including points the common
  // grid does not cover. Changing this order, or calling the function from the workers, would
  // change which noise each replica receives.
  const int R = g.CommonGridSize;
  for (int j = 1; j <= d.NFILES; ++j) {
    const int points = d.ScanPointCount[j];
    float* scratch = onScans[j];
    for (int k = 1; k <= points; ++k) scratch[k] = noiseFree[j][k] + GaussianRandom(sigma);
    float* row = grid[j];
    if (!g.GridResampled) {
      // With 5 points and a grid of 3 the first 3 are copied; with 3 points and a grid of 5,
      // positions 4 and 5 are set to zero. The fill matters because the grids are reused from
      // batch to batch and would otherwise keep values of an earlier replica.
      const int covered = std::min(points, R);
      std::copy(scratch + 1, scratch + covered + 1, row + 1);
      std::fill(row + covered + 1, row + R + 1, 0.0f);
    } else {
      std::fill(row + 1, row + R + 1, 0.0f);
      ResampleCurve(R, g.CommonGrid, row, points, d.ScanRadius[j].data(), scratch);
    }
  }
}

// Step 5 and 6: the unregularised fit of the data, its signal and rmsd.
bool BaseFit(platform::WindowHandle window, OneBasedMatrix<float>& noiseFree) {
  auto& settings = DistributionSettings;
  // The P value is set to zero just for this run and put back before any of the returns, so a
  // failed base fit does not leave the user's regularisation switched off.
  const float saved = settings.RegularizationPvalue;
  settings.RegularizationPvalue = 0.0f;
  const ContiRunOutcome outcome = RunContiSed(window);
  settings.RegularizationPvalue = saved;
  if (outcome != ContiRunOutcome::Solved && outcome != ContiRunOutcome::Stored) return false;
  if (!DistKernel.Exists() || !NormalEquations.Exists()) return false;
  // The amplitudes are taken over first, and the model signal is read from ScanModel after
  // CalculateppAFit. BaseRmsd, taken from the same fit, becomes the standard deviation of the
  // noise in all replicas.
  TakeSolution(ModelSelection.Kind, GridPoints());
  DistributionDensity();
  CalculateppAFit();
  const auto& d = ScanDataSet;
  int widest = 1;
  for (int j = 1; j <= d.NFILES; ++j) widest = std::max(widest, d.ScanPointCount[j]);
  noiseFree = OneBasedMatrix<float>(1, d.NFILES, 1, widest);
  for (int j = 1; j <= d.NFILES; ++j)
    for (int k = 1; k <= d.ScanPointCount[j]; ++k) noiseFree[j][k] = d.ScanModel[j][k];
  MonteCarlo.BaseRmsd = ScanRmsd();
  return true;
}

ReplicaSolveSettings SolveSettings() {
  const ModelKind kind = ModelSelection.Kind;
  const auto& neq = NormalEquations;
  ReplicaSolveSettings s;
  s.FixedFirst = NoiseElimination.FixedFirstComponent;
  s.FixedFirstValue = NoiseElimination.FixedFirstValue;
  s.KernelColumns = neq.Size;
  // A fixed first component is not solved for, so 50 kernel columns leave 49 unknowns, while
  // KernelColumns stays 50 for rebuilding the full solution.
  const int unknowns = s.FixedFirst ? neq.Size - 1 : neq.Size;
  s.Context = MakeRegularizationContext(kind, unknowns);
  s.Context.ThreadCount = 1;  // the replicas themselves run side by side
  const auto& type = DistributionSettings.RegularizationType;
  // Maximum entropy is used for one-dimensional models alone, and it also wins when both
  // regularisations are selected, as the notice in MonteCarloDistributions says.
  s.MaxEnt = !TwoDimensional() && (type.MaxEntRegularizationOn || type.BothRegularizations);
  return s;
}

// Never less than one, since SolveReplicas advances by this number and a zero would keep its loop
// from ending.
int WorkerCount() {
  const auto& ds = DistributionSettings;
  return ds.MultithreadingOn ? std::max(1, ds.ThreadCount) : 1;
}

// Step 8: the replicas, drawn in order and solved in batches.
void SolveReplicas(platform::WindowHandle window, int N, const OneBasedMatrix<float>& noiseFree,
                   bool writeEach) {
  auto& mc = MonteCarlo;
  const int workers = WorkerCount();
  const int R = CommonRadialGrid.CommonGridSize, S = ScanDataSet.NFILES;
  NormalEquationProblem problem = CurrentNormalEquationProblem();
  problem.FixedFirst = NoiseElimination.FixedFirstComponent;
  problem.FixedFirstValue = NoiseElimination.FixedFirstValue;
  ReplicaSolveSettings settings = SolveSettings();
  // With a fixed first component the priors follow the unknowns.
  auto& priors = DistributionGrid.PriorProbabilities;
  // The values start at index 1, so priors a, b, c become b, c, a: unknown 1 is then kernel column
  // 2 and meets its own prior. Each way out of this function must undo the rotation, because the
  // vector is the shared grid's and not a copy.
  const bool shiftPriors = settings.FixedFirst && priors.size() > 2;
  if (shiftPriors) std::rotate(priors.begin() + 1, priors.begin() + 2, priors.end());

  std::vector<ReplicaSystem> systems;
  // The matrices are copied here once and serve every batch; the batches renew the right-hand side
  // alone.
  if (!PrepareReplicaSystems(systems, workers, NormalEquations)) {
    if (shiftPriors) std::rotate(priors.begin() + 1, priors.end() - 1, priors.end());
    return;
  }
  std::vector<OneBasedMatrix<float>> grids, onScans;
  int widest = 1;
  for (int j = 1; j <= S; ++j) widest = std::max(widest, ScanDataSet.ScanPointCount[j]);
  // One pair of grids per worker, not per replica, so memory for signals grows with the thread
  // count and not with N.
  for (int w = 0; w < workers; ++w) {
    grids.emplace_back(1, S, 0, R);
    onScans.emplace_back(1, S, 0, widest);
  }
  std::vector<ReplicaData> rows(static_cast<std::size_t>(workers));
  // Ten replicas on four workers run as batches starting at 1, 5 and 9, with 4, 4 and 2 replicas.
  for (int first = 1; first <= N; first += workers) {
    const int batch = std::min(workers, N - first + 1);
    for (int k = 0; k < batch; ++k) {
      ShowCaptionText(window, first + k);
      const auto w = static_cast<std::size_t>(k);
      ReplicaOnCommonGrid(noiseFree, mc.BaseRmsd, onScans[w], grids[w]);
      // Hands over pointers into grids and onScans, which no longer grow at this stage, so they
      // stay valid while the batch is solved.
      rows[w] = {grids[w].get(), onScans[w].get()};
    }
    SolveReplicaBatch(systems, batch, rows, problem, NormalEquations, settings, workers);
    // Results are taken over one at a time on this thread because they all pass through
    // DistributionResult. StoreReplica, StoreMarginal and WriteReplica must follow TakeAmplitudes
    // for the same replica, before the next one replaces it.
    for (int k = 0; k < batch; ++k) {
      const int i = first + k;
      mc.ReplicaCounter = i;
      TakeAmplitudes(systems[static_cast<std::size_t>(k)].Solution);
      StoreReplica(i);
      if (TwoDimensional()) StoreMarginal(i + 1);
      if (writeEach) WriteReplica(i);
    }
  }
  if (shiftPriors) std::rotate(priors.begin() + 1, priors.end() - 1, priors.end());
}

void SumTwoDimensionalReplicas(int N) {
  auto& mc = MonteCarlo;
  auto& r = DistributionResult;
  // The rows are added up without dividing by N, so the file holds a sum and not a mean.
  r.Grid2DAmplitudes.assign(static_cast<std::size_t>(mc.StoreWidth) + 1, 0.0f);
  for (int row = 1; row <= N; ++row)
    for (int k = 1; k <= mc.StoreWidth; ++k)
      r.Grid2DAmplitudes[static_cast<std::size_t>(k)] += mc.ReplicaStore[row][k];
  const int n = GridPoints();
  const int slices = static_cast<int>(DistributionSettings.Ff0GridCount);
  // Collapses the summed grid onto s. Slices of n points lie one after another: with n = 100,
  // point 5 of slice 3 is element 205. The second condition stops at the end of the stored values.
  for (int i = 1; i <= n; ++i) {
    double sum = 0.0;
    for (int c = 1; c <= slices && (c - 1) * n + i <= mc.StoreWidth; ++c)
      sum += r.Grid2DAmplitudes[static_cast<std::size_t>((c - 1) * n + i)];
    r.DistValues[static_cast<std::size_t>(i)] = static_cast<float>(sum);
  }
  WriteDistribution2D(OutputPath("_sum"));
}

}  // namespace

std::string LimitFileStem(double fraction) {
  char text[32];
  std::snprintf(text, sizeof text, "lim%3.0f", fraction * 1000.0);
  return text;
}

// Takes the vector by value because nth_element reorders it and the caller still needs its own.
// Element 0 is ignored and k above n is cut to n: for {0, 5, 2, 9}, k = 2 gives 5 and k = 7 gives
// 9.
float KthSmallest(std::vector<float> v, int k) {
  if (k < 1 || v.size() < 2) return 0.0f;
  const auto n = static_cast<int>(v.size()) - 1;
  k = std::min(k, n);
  std::nth_element(v.begin() + 1, v.begin() + k, v.end());
  return v[static_cast<std::size_t>(k)];
}

std::string MonteCarloCountRefusal(double count) {
  return WholeRefusalText("the number of simulations", count, 2, MostMonteCarloReplicas);
}

// Runs the whole analysis in order: grid, stores, base fit, replicas, then mean and limits. A
// refused count returns before any flag or store is touched, so earlier results survive it.
bool MonteCarloDistributions(platform::WindowHandle window, int N, float P, const std::string& path,
                             bool writeEach) {
  auto& flags = DistributionRunFlags;
  auto& mc = MonteCarlo;
  if (DistributionSettings.RegularizationType.BothRegularizations && !RedrawSuppressed)
    platform::Current().ShowMessageBox(
        {window, "only calculating for maximum entropy regularization", kCaption,
         platform::BoxIcon::None, platform::BoxButtons::Ok});
  if (ScanDataSet.NFILES < 1 || N <= 1) return false;
  if (N > MostMonteCarloReplicas) {
    ErrorBox(MonteCarloCountRefusal(N));
    return false;
  }
  flags.MonteCarloRunning = true;
  mc.ReplicaCounter = 0;
  flags.SimulateFromDistribution = false;
  flags.InNonlinearSearch = true;
  mc.MonteCarloCurvesShown = false;
  // The exits after the running flag is set go through this, so a failed grid or base fit does not
  // leave the program marked as running.
  const auto done = [&](bool result) {
    flags.MonteCarloRunning = false;
    return result;
  };
  if (!MakeContiGrid()) return done(false);
  AllocateStores(N);
  ShowLimitCurves();
  OneBasedMatrix<float> noiseFree;
  if (!BaseFit(window, noiseFree)) return done(false);
  SplitFolder(path);
  // Replica 1 later takes over this row of ReplicaStore; in the marginal store the base keeps row
  // 1, since the replicas start at row 2.
  StoreReplica(1);
  if (TwoDimensional()) StoreMarginal(1);
  // The base goes to "0.dat". It has to be written before SolveReplicas, which replaces the
  // current distribution.
  if (writeEach) WriteReplica(0);
  SolveReplicas(window, N, noiseFree, writeEach);
  flags.MonteCarloRunning = false;
  // With redrawing suppressed the replicas are stored but no limits are made, and the mean and
  // limit vectors stay zero until MonteCarloLimits is called.
  if (!RedrawSuppressed) {
    // The sum comes first because MonteCarloLimits then overwrites DistValues and leaves the mean
    // there.
    if (TwoDimensional()) SumTwoDimensionalReplicas(N);
    MonteCarloLimits(P);
  }
  return true;
}

void MonteCarloLimits(float P) {
  auto& mc = MonteCarlo;
  const int N = mc.ReplicaCount, n = GridPoints();
  if (N < 1 || mc.ReplicaStore.rows() < 1 ||
      mc.MonteCarloMean.size() < static_cast<std::size_t>(n) + 1)
    return;
  // The fraction left over is split evenly between both tails. For P = 0.5 and 10 replicas g is
  // 0.25, so the limits are the 2nd and the 7th smallest values at each grid point, written under
  // "lim250" and "lim750". With few replicas lowerK can be 0, and the lower limit is then 0: P =
  // 0.95 with 20 replicas gives 0.5, rounded down.
  const float g = (1.0f - P) / 2.0f;
  const int lowerK = static_cast<int>(std::floor(g * static_cast<float>(N)));
  const int upperK = static_cast<int>(std::floor((P + g) * static_cast<float>(N)));
  std::vector<float> column(static_cast<std::size_t>(N) + 1);
  // Each grid point is ranked by itself, so a limit curve may join values of different replicas
  // and need not resemble any single one.
  for (int i = 1; i <= n; ++i) {
    double sum = 0.0;
    for (int j = 1; j <= N; ++j) {
      column[static_cast<std::size_t>(j)] = StatisticsRow(j)[i];
      sum += column[static_cast<std::size_t>(j)];
    }
    mc.MonteCarloMean[static_cast<std::size_t>(i)] = static_cast<float>(sum / N);
    mc.MonteCarloLower[static_cast<std::size_t>(i)] = KthSmallest(column, lowerK);
    mc.MonteCarloUpper[static_cast<std::size_t>(i)] = KthSmallest(column, upperK);
  }
  auto& values = DistributionResult.DistValues;
  const auto write = [&](const std::vector<float>& v, const std::string& stem) {
    std::copy(v.begin() + 1, v.begin() + n + 1, values.begin() + 1);
    WriteDistributionCurve(OutputPath(stem));
  };
  // The mean is written last on purpose of order: DistValues keeps the last curve written, and
  // that is what RenderPlot finds.
  write(mc.MonteCarloUpper, LimitFileStem(P + g));
  write(mc.MonteCarloLower, LimitFileStem(g));
  write(mc.MonteCarloMean, "mean");
  RenderPlot();
}

void MonteCarloSw(platform::WindowHandle window, float smin, float smax, float P) {
  auto& mc = MonteCarlo;
  const int N = mc.ReplicaCount, n = GridPoints();
  if (N < 1 || mc.ReplicaStore.rows() < 1) return;
  auto& values = DistributionResult.DistValues;
  // IntegrateDistribution is given no curve, so each replica is put into DistValues in turn; this
  // copy brings the displayed distribution back after the loop.
  const std::vector<float> shown(values);
  std::vector<float> sw(1, 0.0f), conc(1, 0.0f);
  for (int j = 1; j <= N; ++j) {
    const float* row = StatisticsRow(j);
    std::copy(row + 1, row + n + 1, values.begin() + 1);
    float total = 0.0f, average = 0.0f, all = 0.0f;
    IntegrateDistribution(smin, smax, total, average, all);
    conc.push_back(total);
    // A replica with nothing inside the range has no meaningful average s. It is left out of the s
    // statistics but still counts in the concentration, so the two samples can differ in size.
    if (total > 0.0f) sw.push_back(average);
  }
  values = shown;
  const float g = (1.0f - P) / 2.0f;
  struct Stats {
    float mean = 0.0f, sd = 0.0f, low = 0.0f, high = 0.0f;
  };
  const auto stats = [&](const std::vector<float>& v) {
    Stats s;
    // Element 0 is the unused one. Ranks and averages use m, the size of this sample, and not N;
    // an empty sample gives zeros throughout. The deviation divides by m, not m − 1.
    const int m = static_cast<int>(v.size()) - 1;
    if (m < 1) return s;
    double sum = 0.0;
    for (int k = 1; k <= m; ++k) sum += v[static_cast<std::size_t>(k)];
    s.mean = static_cast<float>(sum / m);
    double dev = 0.0;
    for (int k = 1; k <= m; ++k) dev += std::pow(v[static_cast<std::size_t>(k)] - s.mean, 2);
    s.sd = static_cast<float>(std::sqrt(dev / m));
    s.low = KthSmallest(v, static_cast<int>(std::floor(g * static_cast<float>(m))));
    s.high = KthSmallest(v, static_cast<int>(std::floor((P + g) * static_cast<float>(m))));
    return s;
  };
  const Stats s = stats(sw), c = stats(conc);
  if (RedrawSuppressed) {
    // The leading zero fills the unused index 0, so the s values occupy 1 to 4 and the
    // concentration values 5 to 8.
    mc.MonteCarloSwResult = {0.0f, s.mean, s.sd, s.low, s.high, c.mean, c.sd, c.low, c.high};
    return;
  }
  char text[600];
  std::snprintf(text, sizeof text,
                "average sw = %.6f\n %.3f %% confidence interval from %.6f to %.6f\navg error = "
                "%.6f\n(simple stddev of all values = %.6f, assuming Gaussian distributed "
                "error)\naverage c = %.4f, confidence interval from %.6f to %.6f",
                static_cast<double>(s.mean), 100.0 * P, static_cast<double>(s.low),
                static_cast<double>(s.high), static_cast<double>(s.high - s.low) / 2.0,
                static_cast<double>(s.sd), static_cast<double>(c.mean), static_cast<double>(c.low),
                static_cast<double>(c.high));
  platform::Current().ShowMessageBox(
      {window, text, kCaption, platform::BoxIcon::None, platform::BoxButtons::Ok});
}

// The integrals are taken from the stored replicas, so they work with redrawing suppressed too,
// when no limits were computed.
bool RunMonteCarloSw(platform::WindowHandle window, int N, float P, float smin, float smax,
                     const std::string& path, bool writeEach) {
  if (!MonteCarloDistributions(window, N, P, path, writeEach)) return false;
  MonteCarloSw(window, smin, smax, P);
  return true;
}

void MonteCarloFinish(platform::WindowHandle window) {
  auto& mc = MonteCarlo;
  // Assigning empty matrices releases the memory; afterwards MonteCarloLimits and MonteCarloSw
  // return without doing anything.
  mc.ReplicaStore = OneBasedMatrix<float>{};
  mc.ReplicaMarginalStore = OneBasedMatrix<float>{};
  const bool shown = mc.MonteCarloCurvesShown;
  mc.MonteCarloCurvesShown = false;
  // The curves have to leave the plot before the vectors below are cleared, since they point into
  // those arrays.
  if (shown && !RedrawSuppressed && MonteCarloDisplayLinks.RemoveLimitCurves)
    MonteCarloDisplayLinks.RemoveLimitCurves();
  mc.MonteCarloMean.clear();
  mc.MonteCarloLower.clear();
  mc.MonteCarloUpper.clear();
  mc.ReplicaCount = 0;
  if (NormalEquations.Exists() && DistKernel.Exists()) StoreDistributionResult(window);
}

bool WriteDistribution2D(const std::string& path) {
  platform::ReplacingFile file(path);
  std::FILE* f = file.Stream();
  if (f == nullptr) {
    ErrorBox("\n\aAttention: could not open " + path + " (" + file.Why() + ")");
    return false;
  }
  const auto& g = DistributionGrid;
  const auto& a = DistributionResult.Grid2DAmplitudes;
  const int total = DistributionSettings.Grid2DSize;
  // Stops at the shortest of the configured size, the s grid and the amplitudes. The other grid
  // columns are indexed without a check of their own, so they must be as long as Grid2DS.
  for (int k = 1; k <= total && static_cast<std::size_t>(k) < g.Grid2DS.size() &&
                  static_cast<std::size_t>(k) < a.size();
       ++k) {
    const auto p = static_cast<std::size_t>(k);
    std::fprintf(f, "%e %e %e %e %e %e\n", static_cast<double>(g.Grid2DS[p]),
                 static_cast<double>(g.Grid2DM[p]), static_cast<double>(g.Grid2DFf0[p]),
                 static_cast<double>(g.Grid2DD[p]), static_cast<double>(g.Grid2DStokesRadius[p]),
                 static_cast<double>(a[p]));
  }
  // Success is reported only after Commit, so a failure that shows up at the end of writing still
  // reaches the user with its reason.
  if (file.Commit()) return true;
  ErrorBox("\n\aAttention: could not write " + path + " (" + file.Why() + ")");
  return false;
}
