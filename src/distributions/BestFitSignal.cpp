/*
 * Rebuilds each scan's model curve from solved amplitudes, together with the noise offsets that
 * follow from the stored means. CalculateBestFit derives the offsets and the baseline first,
 * because the scan builders then read them from several threads. A builder sums kernel columns on
 * the common grid, interpolates once onto the scan's radii and adds a constant. CalculateWindowFit
 * takes the same road for chosen scans with a baseline only, and CalculateppAFit runs the full fit
 * on the global records. Indices count from 1, so element 0 of the arrays stays unused.
 */
#include "distributions/BestFitSignal.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cmath>
#include <vector>

#include "data/CommonRadialGrid.h"
#include "data/ScanDataSet.h"
#include "state/ModelParameters.h"
#include "state/ParameterVector.h"
#include "numerics/Resampling.h"
#include "numerics/SharedWork.h"
#include "state/DistributionSettingsRecords.h"

namespace {

// The amplitudes that multiply kernel columns: 2..n with a fixed first
// column (which enters with amplitude one), else 1..n.
int FirstFreeColumn(const NoiseEliminationRecord& record) {
  return record.FixedFirstComponent ? 2 : 1;
}

// Σ_i c_i m_i over the free columns, for a per-column mean m_i.
template <class Mean>
double AmplitudeWeighted(const NormalEquationProblem& p, const NormalEquationArrays& neq,
                         const NoiseEliminationRecord& record, Mean mean) {
  double sum = 0.0;
  // With a fixed first column and no other, the loop runs zero times and the sum is 0, which
  // leaves the data mean it is subtracted from unchanged.
  for (int i = FirstFreeColumn(record); i <= p.KernelColumns; ++i)
    sum += neq.DistSolution[i] * mean(i);
  return sum;
}

// The time-invariant profile over the whole common grid; false when the
// model has none (the profile is then 0).
bool TimeInvariantNoise(const NormalEquationProblem& p, const NormalEquationArrays& neq,
                        const NoiseEliminationRecord& record, float* ti) {
  // With both noise kinds the grand mean is taken out here and not in RadialInvariantNoise, so TI
  // + RI contains it once. With no free amplitudes, a radial mean of 5, a scan mean of 4 and a
  // grand mean of 3 give TI = 2, RI = 4 and a sum of 6 = 5 + 4 − 3.
  const bool withRI = record.Noise == SystematicNoise::TimeAndRadialInvariant;
  if (record.Noise != SystematicNoise::TimeInvariant && !withRI) {
    for (int k = 1; k <= p.RadiusCount; ++k) ti[k] = 0.0f;
    return false;
  }
  // The differences are accumulated in double and rounded to float once at the end; subtracting
  // column by column in float would add a rounding error per column.
  std::vector<double> value(static_cast<std::size_t>(p.RadiusCount) + 1, 0.0);
  for (int k = 1; k <= p.RadiusCount; ++k)
    value[static_cast<std::size_t>(k)] =
        neq.DataRadialMean[k] - (withRI ? record.DataGrandMean : 0.0);
  for (int i = FirstFreeColumn(record); i <= p.KernelColumns; ++i) {
    const double c = neq.DistSolution[i];
    if (c == 0.0) continue;
    const double* radial = neq.KernelRadialMean[i];
    const double grand = withRI ? neq.KernelGrandMean[i] : 0.0;
    for (int k = 1; k <= p.RadiusCount; ++k)
      value[static_cast<std::size_t>(k)] -= c * (radial[k] - grand);
  }
  for (int k = 1; k <= p.RadiusCount; ++k)
    ti[k] = static_cast<float>(value[static_cast<std::size_t>(k)]);
  return true;
}

// The radial-invariant offsets of every scan (0 when the model has none).
void RadialInvariantNoise(const NormalEquationProblem& p, const NormalEquationArrays& neq,
                          const NoiseEliminationRecord& record, float* ri) {
  const bool fitted = record.Noise == SystematicNoise::RadialInvariant ||
                      record.Noise == SystematicNoise::TimeAndRadialInvariant;
  for (int j = 1; j <= p.ScanCount; ++j) {
    ri[j] =
        fitted
            ? static_cast<float>(neq.DataScanMean[j] -
                                 AmplitudeWeighted(p, neq, record,
                                                   [&](int i) { return neq.KernelScanMean[i][j]; }))
            : 0.0f;
  }
}

// The constant that belongs to the whole data set. A data grand mean of 1.2 with one free
// amplitude of 2 and a kernel grand mean of 0.5 gives 1.2 − 2 · 0.5 = 0.2. With TI or RI noise the
// offsets already carry the level, so anything but 0 would count it twice.
double ModelBaseline(const NormalEquationProblem& p, const NormalEquationArrays& neq,
                     const NoiseEliminationRecord& record) {
  switch (record.Noise) {
    case SystematicNoise::None:
      return record.Baseline;
    case SystematicNoise::Baseline:
      return record.DataGrandMean -
             AmplitudeWeighted(p, neq, record, [&](int i) { return neq.KernelGrandMean[i]; });
    default:
      return 0.0;
  }
}

// Scan j's model: the profile profile[1..R] on the common grid (kernel sum
// plus TI noise) interpolated onto the scan's radii, plus a constant.
class ScanModelBuilder {
 public:
  ScanModelBuilder(const NormalEquationProblem& p, const NormalEquationArrays& neq,
                   const NoiseEliminationRecord& record, const BestFitTargets& targets)
      : p_(p),
        neq_(neq),
        record_(record),
        targets_(targets),
        radii_(static_cast<std::size_t>(p.RadiusCount) + 1, 0.0),
        profile_(static_cast<std::size_t>(p.RadiusCount) + 1, 0.0) {
    for (int k = 1; k <= p.RadiusCount; ++k)
      radii_[static_cast<std::size_t>(k)] = targets.GridRadii[k];
  }

  // The profile is scratch space overwritten at every call, so one builder can serve many scans in
  // turn but not two threads at once.
  void Build(int j, const float* ti, double constant) {
    const int R = p_.RadiusCount;
    for (int k = 1; k <= R; ++k) profile_[static_cast<std::size_t>(k)] = ti ? ti[k] : 0.0;
    // Adding c·(+0.0) changes a value only when it is −0.0 (to +0.0 for
    // c > 0), and a sum becomes −0.0 only from −0.0: without one to start
    // from, the zeros outside the columns' stretches may be skipped.
    negativeZeros_ =
        ti != nullptr && std::any_of(profile_.begin() + 1, profile_.end(),
                                     [](double v) { return v == 0.0 && std::signbit(v); });
    if (record_.FixedFirstComponent) AddColumn(1, j, 1.0);
    for (int i = FirstFreeColumn(record_); i <= p_.KernelColumns; ++i)
      AddColumn(i, j, neq_.DistSolution[i]);
    const int points = targets_.ScanPointCount[j];
    float* model = targets_.ScanModel[j];
    // Clearing first is what leaves the constant alone in a scan that the resampling does not
    // fill.
    for (int q = 1; q <= points; ++q) model[q] = 0.0f;
    ResampleCurveFromDouble(points, targets_.ScanRadius[j], model, R, radii_.data(),
                            profile_.data());
    const auto shift = static_cast<float>(constant);
    for (int q = 1; q <= points; ++q) model[q] += shift;
  }

 private:
  void AddColumn(int i, int j, double c) {
    if (c == 0.0) return;
    const KernelRow column = p_.Kernel->Row(i, j);
    double* profile = profile_.data();
    const int R = p_.RadiusCount;
    // Clips the column's stretch to the grid: 0..120 on 100 radii becomes 1..100. A stretch
    // entirely outside gives lo > hi, and the loop below adds nothing.
    const int lo = std::max(column.first, 1), hi = std::min(column.last, R);
    // An amplitude that is not finite turns even the zeros into NaN.
    if (negativeZeros_ || !std::isfinite(c)) {
      for (int k = 1; k <= R; ++k) profile[k] += c * column.At(k);
      return;
    }
    // The values are indexed by the grid index itself, not by the distance from column.first, and
    // are read only within the stretch; the full-grid loop above goes through At instead.
    for (int k = lo; k <= hi; ++k) profile[k] += c * column.values[k];
  }

  const NormalEquationProblem& p_;
  const NormalEquationArrays& neq_;
  const NoiseEliminationRecord& record_;
  const BestFitTargets& targets_;
  std::vector<double> radii_, profile_;
  bool negativeZeros_ = false;  // the profile of the scan under way may hold −0.0
};

}  // namespace

double CalculateBestFit(const NormalEquationProblem& problem, const NormalEquationArrays& neq,
                        const NoiseEliminationRecord& record, const BestFitTargets& targets,
                        int threads) {
  // The amplitudes and means are read up to KernelColumns, so the arrays must have been sized for
  // at least that many columns.
  assert(problem.Kernel != nullptr && problem.KernelColumns <= neq.Size);
  const bool hasTI = TimeInvariantNoise(problem, neq, record, targets.TINoise);
  RadialInvariantNoise(problem, neq, record, targets.RINoise);
  const double baseline = ModelBaseline(problem, neq, record);
  // Scans are independent: each thread builds whole scans with its own
  // builder, so who builds one does not matter.
  std::atomic<int> next{1};
  // More threads than scans would find no work: 8 threads on 3 scans become 3. The inner max keeps
  // the upper limit at 1 when there are no scans, since std::clamp needs a lower limit not above
  // the upper one.
  RunOnThreads(std::clamp(threads, 1, std::max(problem.ScanCount, 1)), [&] {
    ScanModelBuilder builder(problem, neq, record, targets);
    // The counter hands out each scan number once, and a thread leaves when it draws one past the
    // last. Baseline and RI offset can simply be added, because a model with fitted RI offsets has
    // baseline 0 and the others have RI offsets of 0.
    for (int j = next.fetch_add(1); j <= problem.ScanCount; j = next.fetch_add(1))
      builder.Build(j, hasTI ? targets.TINoise : nullptr,
                    baseline + static_cast<double>(targets.RINoise[j]));
  });
  return baseline;
}

double CalculateWindowFit(const NormalEquationProblem& problem, const NormalEquationArrays& neq,
                          const NoiseEliminationRecord& record, const BestFitTargets& targets,
                          const int* scanOrder, int first, int last) {
  // Works on a copy so that the caller's record keeps its noise model, while the means and the
  // fixed-column flag carry over. Forcing the baseline case makes ModelBaseline compute the fitted
  // constant whatever the record says.
  NoiseEliminationRecord window = record;
  window.Noise = SystematicNoise::Baseline;
  const double baseline = ModelBaseline(problem, neq, window);
  ScanModelBuilder builder(problem, neq, window, targets);
  // Noise vectors are neither read nor written here, so targets may leave them null. With first >
  // last no scan is touched, but the baseline is still returned.
  for (int position = first; position <= last; ++position)
    builder.Build(scanOrder[position], nullptr, baseline);
  return baseline;
}

DataSetTargets::DataSetTargets(int scans)
    : radii_(static_cast<std::size_t>(scans) + 1, nullptr),
      models_(static_cast<std::size_t>(scans) + 1, nullptr) {
  // The tables hold bare pointers into the scans' own storage, so targets must be built anew after
  // that storage is reallocated.
  for (int j = 1; j <= scans; ++j) {
    radii_[static_cast<std::size_t>(j)] = ScanDataSet.ScanRadius[j].data();
    models_[static_cast<std::size_t>(j)] = ScanDataSet.ScanModel[j].data();
  }
  targets.GridRadii = CommonRadialGrid.CommonGrid;
  targets.ScanRadius = radii_.data();
  targets.ScanPointCount = ScanDataSet.ScanPointCount.data();
  targets.ScanModel = models_.data();
}

void CalculateppAFit() {
  NormalEquationProblem problem = CurrentNormalEquationProblem();
  DataSetTargets onData(problem.ScanCount);
  BestFitTargets& targets = onData.targets;
  // DataSetTargets leaves both noise pointers null, and CalculateBestFit writes through them, so
  // they must be set before the call.
  targets.TINoise = CommonRadialGrid.TINoise.data();
  targets.RINoise = CommonRadialGrid.RINoise.data();
  const auto& ds = DistributionSettings;
  const double baseline = CalculateBestFit(problem, NormalEquations, NoiseElimination, targets,
                                           ds.MultithreadingOn ? ds.ThreadCount : 1);
  // Without noise terms the returned baseline is the record's own, and the stored parameters stay
  // untouched. With TI or RI noise both places receive 0.
  if (NoiseElimination.Noise == SystematicNoise::None) return;
  ModelParameters.Baseline = static_cast<float>(baseline);
  ParameterVector[BaselineSlot] = static_cast<float>(baseline);
}
