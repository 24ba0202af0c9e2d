/*
 * Solves noisy copies of one data set against a kernel and normal matrix that stay the same.
 * PrepareReplicaSystems gives each system its own copy of the matrix; SolveReplicaBatch then
 * spreads a batch over threads, where SolveOne rebuilds the right-hand side, regularises and puts
 * the amplitudes into the system's Solution. Preparation must come before the first batch, and the
 * matrices are then reused, so the solvers have to leave them as they found them. The base
 * equations, the problem and the settings are shared by the threads and only read; anything
 * written belongs to one system.
 */
#include "distributions/MonteCarloReplicas.h"

#include <algorithm>
#include <cstddef>
#include <memory>

#include "distributions/MaximumEntropy.h"
#include "distributions/NormalEquationsAccumulation.h"
#include "platform/Thread.h"
#include "ui/Boxes.h"

namespace {

// Centred data of scan s over the fit radii into yc[0..count), as the
// builders centre them.
void CentreReplicaData(const NormalEquationProblem& p, const NormalEquationArrays& neq,
                       const NoiseEliminationRecord& record, int s, double* yc) {
  // Relies on ComputeDataNoiseMeans having filled neq and record for this replica, as the shifts
  // are its means.
  const int count = p.FitPointCount();
  const float* y = p.Data[s] + p.FitFirst;
  const KernelRow fixed = p.FixedFirst ? p.Kernel->Row(1, s) : KernelRow{};
  const double* radial = &neq.DataRadialMean[p.FitFirst];
  double shift = 0.0;
  bool radialToo = false;
  switch (p.Noise) {
    case SystematicNoise::None:
      shift = record.Baseline;
      break;
    case SystematicNoise::Baseline:
      shift = record.DataGrandMean;
      break;
    case SystematicNoise::RadialInvariant:
      shift = neq.DataScanMean[s];
      break;
    case SystematicNoise::TimeInvariant:
      radialToo = true;
      break;
    case SystematicNoise::TimeAndRadialInvariant:
      radialToo = true;
      // The grand mean is contained in both the radial and the scan mean, so it is given back
      // once. For a value of 5 with radial mean 3, scan mean 4 and grand mean 2.5 the shift is
      // 1.5, leaving 0.5.
      shift = neq.DataScanMean[s] - record.DataGrandMean;
      break;
  }
  for (int k = 0; k < count; ++k) {
    double v = y[k];
    // Subtracting +0.0 leaves a value as it is.
    if (fixed.first <= p.FitFirst + k && p.FitFirst + k <= fixed.last)
      v -= fixed.values[p.FitFirst + k];
    if (radialToo) v -= radial[k];
    yc[k] = v - shift;
  }
}

// Σ a[k] b[k], k = 0..count − 1, with four partial sums, b being the kernel
// row `row` from radius `offset` on: only its stretch is read. Each product
// goes to the partial sum it would go to in a pass over all k, in the same
// order; the products with the zeros outside the stretch would leave the
// sums (which start at +0.0) as they are.
double Dot(const double* a, const KernelRow& row, int offset, int count) {
  double s[4] = {0.0, 0.0, 0.0, 0.0};
  // With count = 10 the groups end at 8, and elements 8 and 9 are added to s[0]. A row that starts
  // at 2 first puts 2 and 3 into s[2] and s[3], then goes on in fours from 4. Floating-point
  // addition depends on order, so a simpler loop could change the last digits.
  const int groupsEnd = count / 4 * 4;  // the rest goes to the first sum
  // Cuts the row's stretch to the fit range; if they do not overlap, no loop runs and the result
  // is 0.
  const int hi = std::min(count - 1, row.last - offset);
  int k = std::max(0, row.first - offset);
  const float* b = row.values;  // b[offset + k] is the value at k
  for (; k <= hi && k < groupsEnd && k % 4 != 0; ++k) s[k % 4] += a[k] * b[offset + k];
  for (; k + 3 <= hi && k + 3 < groupsEnd; k += 4) {
    s[0] += a[k] * b[offset + k];
    s[1] += a[k + 1] * b[offset + k + 1];
    s[2] += a[k + 2] * b[offset + k + 2];
    s[3] += a[k + 3] * b[offset + k + 3];
  }
  for (; k <= hi; ++k) s[k < groupsEnd ? k % 4 : 0] += a[k] * b[offset + k];
  return (s[0] + s[1]) + (s[2] + s[3]);
}

// The problem is taken by value because its data pointers are replaced below, and several threads
// start from the same original.
void SolveOne(ReplicaSystem& system, const ReplicaData& data, NormalEquationProblem problem,
              const NormalEquationArrays& base, const ReplicaSolveSettings& settings) {
  problem.Data = data.Grid;
  if (problem.OnScanPoints()) problem.ScanSignal = data.ScanPoints;
  NormalEquationArrays& neq = system.Neq;
  ReplicaRightHandSide(problem, base, neq, system.Record);
  const int unknowns = problem.Unknowns();
  // Set before regularising, since a fixed first component makes this smaller than the allocated
  // size.
  neq.RegularizedCount = unknowns;
  if (settings.MaxEnt)
    MaxEntRegularization(neq, settings.Context);
  else
    ScaleRegularization(neq, settings.Context);
  const int n = settings.KernelColumns;
  system.Solution.assign(static_cast<std::size_t>(n) + 1, 0.0);
  // Shifts the unknowns past a fixed component: with three columns, Solution[1] is the fixed value
  // and Solution[2] and Solution[3] come from DistSolution[1] and DistSolution[2].
  const int offset = settings.FixedFirst ? 1 : 0;
  if (settings.FixedFirst) system.Solution[1] = settings.FixedFirstValue;
  for (int i = 1; i <= unknowns; ++i)
    system.Solution[static_cast<std::size_t>(i + offset)] = neq.DistSolution[i];
}

// Solves every stride-th replica of a batch, beginning at its index: of five replicas on two
// workers, one takes 0, 2 and 4, the other 1 and 3. No system is touched by two workers, so no
// lock is needed. It keeps references, so the caller's objects must live until the thread has
// ended.
class ReplicaWorker : public platform::Thread {
 public:
  ReplicaWorker(int index, int stride, std::vector<ReplicaSystem>& systems, int batch,
                const std::vector<ReplicaData>& data, const NormalEquationProblem& problem,
                const NormalEquationArrays& base, const ReplicaSolveSettings& settings)
      : index_(index),
        stride_(stride),
        systems_(systems),
        batch_(batch),
        data_(data),
        problem_(problem),
        base_(base),
        settings_(settings) {}

 protected:
  int Run() override {
    for (int k = index_; k < batch_; k += stride_)
      SolveOne(systems_[static_cast<std::size_t>(k)], data_[static_cast<std::size_t>(k)], problem_,
               base_, settings_);
    return 0;
  }

 private:
  int index_, stride_;
  std::vector<ReplicaSystem>& systems_;
  int batch_;
  const std::vector<ReplicaData>& data_;
  const NormalEquationProblem& problem_;
  const NormalEquationArrays& base_;
  const ReplicaSolveSettings& settings_;
};

}  // namespace

namespace {

// The right-hand side on the scans' own points, as the builders make it
// there.
void ScanPointRightHandSide(const NormalEquationProblem& p, const NormalEquationArrays& kernelMeans,
                            NormalEquationArrays& out, const NoiseEliminationRecord& record) {
  const int U = p.Unknowns(), offset = p.FixedFirst ? 1 : 0;
  int widest = 0;
  for (int s = 1; s <= p.ScanCount; ++s) widest = std::max(widest, p.ScanFitCount(s));
  // Both buffers are as long as the longest scan and are reused; the loops below read just the
  // first count elements of the current scan.
  std::vector<double> e(static_cast<std::size_t>(widest)), v(static_cast<std::size_t>(widest));
  ScanPointResiduals parts(p);
  double yy = 0.0;
  for (int s = 1; s <= p.ScanCount; ++s) {
    const auto count = static_cast<std::size_t>(p.ScanFitCount(s));
    parts.Data(out, record, s, e.data(), 1);
    for (std::size_t q = 0; q < count; ++q) yy += e[q] * e[q];
    for (int i = 1; i <= U; ++i) {
      parts.Column(kernelMeans, i + offset, s, v.data(), 1);
      double sum = 0.0;
      for (std::size_t q = 0; q < count; ++q) sum += e[q] * v[q];
      // Adds onto what is there, so the caller must have zeroed the vector.
      out.NormalVector[i] += sum;
    }
  }
  out.DataSquareSum = yy;
}

}  // namespace

// Forms the sums of centred data times centred kernel without ever building the centred kernel.
// Data means are computed anew into out, while the kernel's means come from the base equations,
// because the noise changes the data and not the kernel.
void ReplicaRightHandSide(const NormalEquationProblem& p, const NormalEquationArrays& kernelMeans,
                          NormalEquationArrays& out, NoiseEliminationRecord& record) {
  ComputeDataNoiseMeans(p, out, record);
  const int U = p.Unknowns(), offset = p.FixedFirst ? 1 : 0;
  const int count = p.FitPointCount();
  // The system still holds the previous batch's vector. Clearing comes before the early return, so
  // an empty fit range yields zeros and not old values.
  for (int i = 0; i <= out.Size; ++i) out.NormalVector[i] = 0.0;
  out.DataSquareSum = 0.0;
  if (count == 0) return;
  if (p.OnScanPoints()) {
    ScanPointRightHandSide(p, kernelMeans, out, record);
    return;
  }
  std::vector<double> yc(static_cast<std::size_t>(count));
  std::vector<double> columnSums(static_cast<std::size_t>(count), 0.0);
  std::vector<double> scanSums(static_cast<std::size_t>(p.ScanCount) + 1, 0.0);
  double yy = 0.0;
  // One pass over the scans gathers the raw products and the sums per radius and per scan from
  // which the corrections below are made.
  for (int s = 1; s <= p.ScanCount; ++s) {
    CentreReplicaData(p, out, record, s, yc.data());
    double sum = 0.0;
    for (int k = 0; k < count; ++k) {
      yy += yc[static_cast<std::size_t>(k)] * yc[static_cast<std::size_t>(k)];
      sum += yc[static_cast<std::size_t>(k)];
      columnSums[static_cast<std::size_t>(k)] += yc[static_cast<std::size_t>(k)];
    }
    scanSums[static_cast<std::size_t>(s)] = sum;
    for (int i = 1; i <= U; ++i)
      out.NormalVector[i] += Dot(yc.data(), p.Kernel->Row(i + offset, s), p.FitFirst, count);
  }
  double total = 0.0;
  for (int s = 1; s <= p.ScanCount; ++s) total += scanSums[static_cast<std::size_t>(s)];
  // The kernel's centring: Σ y'(K − K̄) = Σ y'K − Σ K̄ y' by the parts of K̄.
  const auto& km = kernelMeans;
  // For a plain baseline with y' = 1, −2, 4 and K = 2, 3, 4 the raw sum is 12, the mean of K is 3
  // and y' sums to 3, so 12 − 9 = 3, the same as −1·1 + 0·(−2) + 1·4.
  for (int i = 1; i <= U; ++i) {
    const int g = i + offset;
    double correction = 0.0;
    switch (p.Noise) {
      case SystematicNoise::None:
        break;
      case SystematicNoise::Baseline:
        correction = km.KernelGrandMean[g] * total;
        break;
      case SystematicNoise::TimeInvariant:
      case SystematicNoise::TimeAndRadialInvariant: {
        const double* radial = km.KernelRadialMean[g] + p.FitFirst;
        for (int k = 0; k < count; ++k)
          correction += radial[k] * columnSums[static_cast<std::size_t>(k)];
        // Leaves the switch, not a loop: time-invariant noise needs the radial part alone, while
        // the combined case goes on to add the scan part.
        if (p.Noise == SystematicNoise::TimeInvariant) break;
        for (int s = 1; s <= p.ScanCount; ++s)
          correction += (km.KernelScanMean[g][s] - km.KernelGrandMean[g]) *
                        scanSums[static_cast<std::size_t>(s)];
        break;
      }
      case SystematicNoise::RadialInvariant:
        for (int s = 1; s <= p.ScanCount; ++s)
          correction += km.KernelScanMean[g][s] * scanSums[static_cast<std::size_t>(s)];
        break;
    }
    out.NormalVector[i] -= correction;
  }
  out.DataSquareSum = yy;
}

// Systems whose dimensions already match keep their allocation, but the matrix is copied in every
// call, so a changed base is picked up. False means an allocation failed and the systems may be
// only partly prepared.
bool PrepareReplicaSystems(std::vector<ReplicaSystem>& systems, int count,
                           const NormalEquationArrays& base) {
  if (static_cast<int>(systems.size()) != count)
    systems = std::vector<ReplicaSystem>(static_cast<std::size_t>(count));
  const int n = base.Size;
  for (ReplicaSystem& s : systems) {
    if (s.Neq.Size != n || s.Neq.ScanCount != base.ScanCount ||
        s.Neq.RadiusCount != base.RadiusCount) {
      if (!s.Neq.Allocate(n, base.ScanCount, base.RadiusCount)) return false;
    }
    for (int i = 1; i <= n; ++i)
      std::copy(base.NormalMatrix[i], base.NormalMatrix[i] + n + 1, s.Neq.NormalMatrix[i]);
  }
  return true;
}

void SolveReplicaBatch(std::vector<ReplicaSystem>& systems, int batch,
                       const std::vector<ReplicaData>& data, const NormalEquationProblem& problem,
                       const NormalEquationArrays& base, const ReplicaSolveSettings& settings,
                       int threads) {
  const int workers = std::max(1, std::min(threads, batch));
  // A single worker runs on the calling thread, with no thread started.
  if (workers == 1) {
    for (int k = 0; k < batch; ++k)
      SolveOne(systems[static_cast<std::size_t>(k)], data[static_cast<std::size_t>(k)], problem,
               base, settings);
    return;
  }
  std::vector<std::unique_ptr<ReplicaWorker>> pool;
  for (int w = 0; w < workers; ++w)
    pool.push_back(
        std::make_unique<ReplicaWorker>(w, workers, systems, batch, data, problem, base, settings));
  // If a thread cannot be started its share is solved right here, so the batch is still complete,
  // just slower.
  for (auto& worker : pool)
    if (!worker->Start()) worker->RunHere();
  // The wait comes before the messages are collected, and they are shown from the calling thread.
  // After this loop the solutions can be read and the shared objects changed again.
  for (auto& worker : pool) {
    worker->WaitForExit();
    for (const platform::Thread::DeferredMessage& message : worker->TakeDeferredMessages())
      ShowDeferredMessage(message);
  }
}
