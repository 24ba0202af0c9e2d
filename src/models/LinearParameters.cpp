/*
 * Completes a simulated model by finding the parameters that enter it linearly.
 * SolveLinearParameters picks one completion from the switches. Those that work on the grid build
 * a GridProblem over the common radial grid, and the ones that solve for loadings bring the bases
 * to unit loading first. Noise and scaled bases are then resampled onto each scan's radii to form
 * ScanModel. All steps share the global records, and GridProblem reads them live, so order
 * matters: scan means come after normalising, TI noise before the bases are scaled back, RI noise
 * after.
 */
#include "models/LinearParameters.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <utility>

#include "state/ModelSelection.h"
#include "data/CommonRadialGrid.h"
#include "data/ScanDataSet.h"
#include "models/GlobalLammState.h"
#include "models/SimulateModel.h"
#include "models/TempParameterFile.h"
#include "state/FitControl.h"
#include "state/ModelParameters.h"
#include "state/ParameterVector.h"
#include "numerics/LinearSolvers.h"
#include "numerics/OneBasedArrays.h"
#include "numerics/Resampling.h"

namespace {

// Applies f to every element of a one-based array.
template <class F>
void ForEachValue(OneBasedArray<float>& a, F f) {
  for (int k = a.lo(); k <= a.hi(); ++k) f(a[k]);
}

bool DiscreteKind() {
  return IsDiscreteSpeciesKind(ModelSelection.Kind);
}

// The data and species signals of one completion on the common grid, with
// the means that the noise eliminations subtract. Centred values are formed
// on the fly; nothing here writes into the signals.
class GridProblem {
 public:
  explicit GridProblem(std::vector<int> list) : species(std::move(list)) {
    const CommonRadialGridRecord& g = CommonRadialGrid;
    scans = ScanDataSet.NFILES;
    size = g.CommonGridSize;
    // An index outside the grid falls back to the full range on that side: with 500 grid points
    // and both indices 0, the fit range becomes 1 to 500.
    first = g.GridFirstFitIndex >= 1 ? g.GridFirstFitIndex : 1;
    last = g.GridLastFitIndex >= first && g.GridLastFitIndex <= size ? g.GridLastFitIndex : size;
    assert(scans >= 1 && size >= 1);
    // One extra element lets scan numbers 1 to NFILES index directly; element 0 stays unused.
    scanMeanY.assign(static_cast<std::size_t>(scans + 1), 0.0);
    scanMeanB.assign(species.size(), std::vector<double>(static_cast<std::size_t>(scans + 1), 0.0));
  }

  float Y(int j, int k) const { return CommonRadialGrid.ResampledSignals[j][k]; }
  // n is the zero-based position in the species list, while species[n] is the one-based component
  // number that indexes SpeciesBasis.
  float B(std::size_t n, int j, int k) const {
    return SpeciesSignals.SpeciesBasis[species[n]][j][k];
  }
  int FitPoints() const { return last - first + 1; }

  // Per-scan means over the fit range of data and listed bases.
  void RemoveScanMeans() {
    // Call this after NormalizeSpeciesBasis and before ScaleSpeciesBasis. The means are stored,
    // not recomputed, so they match the bases only as long as their scale stays the same.
    centred = true;
    for (int j = 1; j <= scans; ++j) {
      scanMeanY[j] = RangeMean([&](int k) { return Y(j, k); });
      for (std::size_t n = 0; n < species.size(); ++n)
        scanMeanB[n][j] = RangeMean([&](int k) { return B(n, j, k); });
    }
  }
  // Until RemoveScanMeans has run this returns the raw value, which lets the TI-only completions
  // share the same code without scan centring.
  double Yc(int j, int k) const { return Y(j, k) - (centred ? scanMeanY[j] : 0.0); }
  double Bc(std::size_t n, int j, int k) const {
    return B(n, j, k) - (centred ? scanMeanB[n][j] : 0.0);
  }
  // Mean over scans at every grid point of the (centred) data.
  std::vector<double> MeanProfileY() const {
    // The profile covers the whole grid and not just the fit range, because TI noise is later
    // resampled at radii outside that range too.
    std::vector<double> m(static_cast<std::size_t>(size + 1), 0.0);
    for (int k = 1; k <= size; ++k) {
      for (int j = 1; j <= scans; ++j) m[k] += Yc(j, k);
      m[k] /= scans;
    }
    return m;
  }
  std::vector<double> MeanProfileB(std::size_t n) const {
    std::vector<double> m(static_cast<std::size_t>(size + 1), 0.0);
    for (int k = 1; k <= size; ++k) {
      for (int j = 1; j <= scans; ++j) m[k] += Bc(n, j, k);
      m[k] /= scans;
    }
    return m;
  }

  // Normal equations of sum_n c_n u_n = v over all scans and the fit range,
  // solved non-negatively; u and v are given as functions of (n, j, k) and
  // (j, k).
  template <class U, class V>
  std::vector<double> Solve(U u, V v) const {
    // Sums are built in double and narrowed to float only for the solver. For one species with
    // basis values 3, 4 and data 6, 8 the matrix is 25, the right-hand side 50 and the loading 2.
    // An empty species list gives an empty result.
    const int n = static_cast<int>(species.size());
    std::vector<double> c(species.size(), 0.0);
    if (n == 0) return c;
    OneBasedMatrix<float> a(1, n, 1, n);
    OneBasedArray<float> b(1, n);
    for (int p = 1; p <= n; ++p) {
      double bp = 0.0;
      for (int j = 1; j <= scans; ++j)
        for (int k = first; k <= last; ++k) bp += u(p - 1, j, k) * v(j, k);
      b[p] = static_cast<float>(bp);
      // The matrix is symmetric, so only the lower triangle is summed and each value is mirrored.
      for (int q = 1; q <= p; ++q) {
        double apq = 0.0;
        for (int j = 1; j <= scans; ++j)
          for (int k = first; k <= last; ++k) apq += u(p - 1, j, k) * u(q - 1, j, k);
        a[p][q] = a[q][p] = static_cast<float>(apq);
      }
    }
    // b goes in as the right-hand side and comes back holding the solution.
    NonNegativeSolve(a.get(), b.data(), n, false);
    for (int p = 1; p <= n; ++p) c[p - 1] = b[p] > 0.0f ? b[p] : 0.0;
    return c;
  }

  // Solve with the mean profile over the scans taken out of data and bases:
  // what every scan shares is the time-invariant noise.
  std::vector<double> SolveWithoutMeanProfiles() const {
    std::vector<std::vector<double>> mb;
    // The profiles are formed once up front, since Solve calls the functions below for every pair
    // of species at every point.
    for (std::size_t n = 0; n < species.size(); ++n) mb.push_back(MeanProfileB(n));
    const std::vector<double> my = MeanProfileY();
    // After RemoveScanMeans this centres twice. Scans (1, 3) and (5, 11) have means 2 and 8,
    // leaving (-1, 1) and (-3, 3); their mean profile (-2, 2) then leaves (1, -1) and (-1, 1),
    // free of both scan and radius offsets.
    return Solve([&](std::size_t n, int j, int k) { return Bc(n, j, k) - mb[n][k]; },
                 [&](int j, int k) { return Yc(j, k) - my[k]; });
  }

  std::vector<int> species;
  int scans = 0, size = 0, first = 1, last = 0;

 private:
  template <class F>
  double RangeMean(F f) const {
    double sum = 0.0;
    for (int k = first; k <= last; ++k) sum += f(k);
    return sum / FitPoints();
  }
  bool centred = false;
  std::vector<double> scanMeanY;
  std::vector<std::vector<double>> scanMeanB;
};

// Arrays that already have the right length keep their old values, so a completion must overwrite
// or clear whatever it goes on to use.
void EnsureNoiseArrays() {
  CommonRadialGridRecord& g = CommonRadialGrid;
  if (g.TINoise.size() != g.CommonGridSize) g.TINoise.Resize(1, g.CommonGridSize);
  if (g.RINoise.size() != ScanDataSet.NFILES) g.RINoise.Resize(1, ScanDataSet.NFILES);
  if (g.MeanProfile.size() != g.CommonGridSize) g.MeanProfile.Resize(1, g.CommonGridSize);
}

// MeanProfile and the grid sums of the signals as loaded.
void MeanDataProfile(const GridProblem& p) {
  // Uses the raw data even after RemoveScanMeans, so it can run at any point of a completion.
  CommonRadialGridRecord& g = CommonRadialGrid;
  double sum = 0.0;
  for (int k = 1; k <= p.size; ++k) {
    double m = 0.0;
    for (int j = 1; j <= p.scans; ++j) m += p.Y(j, k);
    g.MeanProfile[k] = static_cast<float>(m / p.scans);
    if (k >= p.first && k <= p.last) sum += g.MeanProfile[k];
  }
  // Scans times the summed means is the sum of all signals in the fit range. With 10 scans and 200
  // fit points, GridPointTotal is 2000.
  g.GridSignalSum = static_cast<float>(p.scans * sum);
  g.GridPointTotal = static_cast<float>(p.scans * p.FitPoints());
}

// Every listed basis divided by the loading it was simulated with.
void NormalizeSpeciesBasis(const std::vector<int>& list) {
  // ScaleSpeciesBasis has the same early return, so for other model kinds neither half of the pair
  // touches the bases.
  if (!DiscreteKind()) return;
  for (int i : list) {
    const float amplitude = SpeciesSignals.SpeciesAmplitude[i];
    for (int j = 1; j <= ScanDataSet.NFILES; ++j)
      ForEachValue(SpeciesSignals.SpeciesBasis[i][j],
                   [&](float& v) { v = amplitude != 0.0f ? v / amplitude : 0.0f; });
  }
}

void ScaleSpeciesBasis(const std::vector<int>& list, const std::vector<double>& c) {
  if (!DiscreteKind()) return;
  for (std::size_t n = 0; n < list.size(); ++n) {
    const int i = list[n];
    for (int j = 1; j <= ScanDataSet.NFILES; ++j)
      ForEachValue(SpeciesSignals.SpeciesBasis[i][j],
                   [&](float& v) { v = static_cast<float>(v * c[n]); });
    // Recording the new loading keeps basis and amplitude in step for the next normalisation. A
    // value 0.8 simulated at loading 0.4 becomes 2 per unit; a solved loading of 0.5 then makes it
    // 1 with amplitude 0.5.
    SpeciesSignals.SpeciesAmplitude[i] = static_cast<float>(c[n]);
  }
}

void StoreConcentrations(const std::vector<int>& list, const std::vector<double>& c) {
  // Stores absolute loadings, component 1 in slot 9. ConcentrationsToFractions reads them from
  // here, so it has to run afterwards.
  for (std::size_t n = 0; n < list.size(); ++n) {
    ModelParameters.Concentration[list[n]] = static_cast<float>(c[n]);
    ParameterVector[8 + list[n]] = static_cast<float>(c[n]);
  }
}

// TI[k] = mean data profile - sum_i c_i (mean species profile), on the
// values of p as centred at the time of the call.
void TiNoiseAfterSpecies(const GridProblem& p, const std::vector<double>& c) {
  // The bases must still be at unit loading when c holds loadings; after ScaleSpeciesBasis the
  // factor would count twice.
  std::vector<double> ti = p.MeanProfileY();
  for (std::size_t n = 0; n < p.species.size(); ++n) {
    const std::vector<double> mb = p.MeanProfileB(n);
    for (int k = 1; k <= p.size; ++k) ti[k] -= c[n] * mb[k];
  }
  for (int k = 1; k <= p.size; ++k) CommonRadialGrid.TINoise[k] = static_cast<float>(ti[k]);
}

void ClearTiNoise() {
  // AssembleModelFromBasis adds TINoise unconditionally, so completions without TI noise need it
  // zeroed or an earlier run's profile would enter the model.
  ForEachValue(CommonRadialGrid.TINoise, [&](float& v) { v = 0.0f; });
}

bool SwitchedOn(int i) {
  return ModelParameters.ComponentOn[i] != 0;
}

// RI[scan] = mean over the fit range of the data minus every switched-on
// basis.
void RiNoiseFromResiduals(const GridProblem& p) {
  // No factor c appears here, so the bases must already be scaled. TI noise need not be
  // subtracted: it was formed from scan-centred values, so its mean over the fit range is zero
  // apart from rounding.
  for (int j = 1; j <= p.scans; ++j) {
    double sum = 0.0;
    for (int k = p.first; k <= p.last; ++k) {
      double r = p.Y(j, k);
      for (int i = 1; i <= NCOMP; ++i)
        if (SwitchedOn(i) && SpeciesSignals.SpeciesBasis.size() >= i)
          r -= SpeciesSignals.SpeciesBasis[i][j][k];
      sum += r;
    }
    CommonRadialGrid.RINoise[j] = static_cast<float>(sum / p.FitPoints());
  }
}

// ScanModel := TI resampled onto the scan's radii plus every switched-on
// basis resampled likewise.
void AssembleModelFromBasis() {
  ScanDataSetRecord& d = ScanDataSet;
  const CommonRadialGridRecord& g = CommonRadialGrid;
  for (int t = 1; t <= d.NFILES; ++t) {
    const int j = d.ScanTimeOrder[t];
    const int count = d.ScanPointCount[j];
    float* model = d.ScanModel[j].data();
    // This first resampling fills the model array afresh, so baseline or RI noise must be added
    // after assembly.
    ResampleCurve(count, d.ScanRadius[j].data(), model, g.CommonGridSize, g.CommonGrid,
                  g.TINoise.data());
    // Scans may differ in point count, so the scratch curve is sized per scan.
    OneBasedArray<float> scratch(1, count);
    for (int i = 1; i <= NCOMP; ++i) {
      if (!SwitchedOn(i) || SpeciesSignals.SpeciesBasis.size() < i) continue;
      ResampleCurve(count, d.ScanRadius[j].data(), scratch.data(), g.CommonGridSize, g.CommonGrid,
                    SpeciesSignals.SpeciesBasis[i][j].data());
      for (int k = 1; k <= count; ++k) model[k] += scratch[k];
    }
  }
}

void AddRiNoiseToModel() {
  ScanDataSetRecord& d = ScanDataSet;
  for (int j = 1; j <= d.NFILES; ++j)
    ForEachValue(d.ScanModel[j], [&](float& v) { v += CommonRadialGrid.RINoise[j]; });
}

void SetBaseline(float value) {
  // The record and the parameter slot hold the same baseline and must change together.
  ModelParameters.Baseline = value;
  ParameterVector[BaselineSlot] = value;
}

// The completions with TI and/or RI noise from the centred values and the
// concentrations c: TI (or zero), the bases scaled, RI from the residuals,
// the model assembled.
void FinishWithRiNoise(GridProblem& p, const std::vector<double>& c, bool ti, bool fractions) {
  // TI noise needs the unit bases and the RI residuals need the scaled ones, so ScaleSpeciesBasis
  // has to stay between the two.
  if (ti)
    TiNoiseAfterSpecies(p, c);
  else
    ClearTiNoise();
  MeanDataProfile(p);
  ScaleSpeciesBasis(p.species, c);
  RiNoiseFromResiduals(p);
  // Only freshly solved loadings may be converted. Values already in the convention, such as total
  // 2 and fraction 0.25, would turn into 2.25 and 0.11.
  if (fractions) ConcentrationsToFractions();
  // Any constant offset is already part of each scan's RI value; a nonzero baseline would count it
  // again.
  SetBaseline(0.0f);
  AssembleModelFromBasis();
  AddRiNoiseToModel();
}

std::vector<double> Amplitudes(const std::vector<int>& list) {
  std::vector<double> c;
  for (int i : list) c.push_back(SpeciesSignals.SpeciesAmplitude[i]);
  return c;
}

// A constant species cannot be told from the noise: its concentration is
// the given value instead of a solve.
std::vector<double> FixedValues(const std::vector<int>& list, double value) {
  return std::vector<double>(list.size(), value);
}

}  // namespace

std::vector<int> ListActiveSpecies() {
  std::vector<int> list;
  const ModelKind kind = ModelSelection.Kind;
  if (IsDiscreteSpeciesKind(kind)) {
    for (int i = 1; i <= NCOMP; ++i)
      if (SwitchedOn(i)) list.push_back(i);
  } else {
    // Component 1 is listed here whatever its switch says.
    list.push_back(1);
  }
  return list;
}

void ConcentrationsToFractions() {
  if (!DiscreteKind()) return;
  ModelParametersRecord& mp = ModelParameters;
  // A sedimenting buffer takes the last column: it is no part of the
  // sample's loading, and its solved amount is the buffer signal itself.
  const bool buffer = CorrectionOptions.BufferMismatch.On;
  const int sampleColumns = buffer ? NCOMP - 1 : NCOMP;
  if (buffer && mp.LinearConcentrations) {
    ParameterVector[8 + NCOMP] = mp.Concentration[NCOMP];
    CorrectionOptions.BufferMismatch.BufferSignal = mp.Concentration[NCOMP];
  }
  // Loadings 1.5, 0.3 and 0.2 become 2.0, 0.15 and 0.1; the first component's own fraction, 0.75,
  // is what the others leave over. A zero total sets every switched-on sample column to zero.
  double total = 0.0;
  int firstOn = 0;
  for (int i = 1; i <= sampleColumns; ++i) {
    if (!SwitchedOn(i)) continue;
    total += mp.Concentration[i];
    if (firstOn == 0) firstOn = i;
  }
  for (int i = 1; i <= sampleColumns; ++i) {
    if (!SwitchedOn(i)) continue;
    const double value = i == firstOn ? total : (total != 0.0 ? mp.Concentration[i] / total : 0.0);
    mp.Concentration[i] = static_cast<float>(total != 0.0 ? value : 0.0);
    ParameterVector[8 + i] = mp.Concentration[i];
  }
}

float MeanResidualOffset() {
  const ScanDataSetRecord& d = ScanDataSet;
  double sum = 0.0;
  long count = 0;
  for (int j = 1; j <= d.NFILES; ++j) {
    const int n = d.ScanPointCount[j];
    // Missing limit arrays, or limits below 1, mean the scan's whole range; a last index beyond
    // the scan is cut to its point count.
    const int a = d.ScanFirstFitIndex.size() ? std::max(1, d.ScanFirstFitIndex[j]) : 1;
    const int b = d.ScanLastFitIndex.size() && d.ScanLastFitIndex[j] >= 1
                      ? std::min(n, d.ScanLastFitIndex[j])
                      : n;
    for (int k = a; k <= b; ++k, ++count) sum += d.ScanSignal[j][k] - d.ScanModel[j][k];
  }
  // With no points in range the offset is zero, not a division by zero.
  return count > 0 ? static_cast<float>(sum / count) : 0.0f;
}

void LinearFitConcTiRi() {
  EnsureNoiseArrays();
  GridProblem p(ListActiveSpecies());
  NormalizeSpeciesBasis(p.species);
  p.RemoveScanMeans();
  std::vector<double> c;
  // The fixed value is stored and scales the bases just like a solved one; it is 1 here but 0 in
  // the TI-only and RI-only completions.
  if (SpeciesSignals.ConstantSpecies) {
    c = FixedValues(p.species, 1.0);
  } else {
    c = p.SolveWithoutMeanProfiles();
  }
  StoreConcentrations(p.species, c);
  FinishWithRiNoise(p, c, true, true);
}

void LinearFitConcTi() {
  EnsureNoiseArrays();
  GridProblem p(ListActiveSpecies());
  NormalizeSpeciesBasis(p.species);
  std::vector<double> c;
  if (SpeciesSignals.ConstantSpecies) {
    c = FixedValues(p.species, 0.0);
  } else {
    c = p.SolveWithoutMeanProfiles();
  }
  StoreConcentrations(p.species, c);
  // This rewrites the stored concentrations only. The local c keeps the absolute loadings that the
  // next steps need.
  ConcentrationsToFractions();
  TiNoiseAfterSpecies(p, c);
  MeanDataProfile(p);
  ScaleSpeciesBasis(p.species, c);
  // A constant offset is the same in every scan, so TI noise has already taken it in.
  SetBaseline(0.0f);
  AssembleModelFromBasis();
}

void LinearFitConcRi() {
  EnsureNoiseArrays();
  GridProblem p(ListActiveSpecies());
  NormalizeSpeciesBasis(p.species);
  // Removing each scan's mean is enough here, since without TI noise no profile is shared between
  // scans.
  p.RemoveScanMeans();
  std::vector<double> c;
  if (SpeciesSignals.ConstantSpecies)
    c = FixedValues(p.species, 0.0);
  else
    c = p.Solve([&](std::size_t n, int j, int k) { return p.Bc(n, j, k); },
                [&](int j, int k) { return p.Yc(j, k); });
  StoreConcentrations(p.species, c);
  FinishWithRiNoise(p, c, false, true);
}

namespace {
// Radial-invariant noise (and, with ti, time-invariant noise) at the current
// loading concentrations.
void FitNoiseAtCurrentAmplitudes(bool ti) {
  EnsureNoiseArrays();
  GridProblem p(ListActiveSpecies());
  // These are the loadings the bases carry now. Dividing them out and scaling back by the same
  // values keeps the concentrations unchanged while the noise is formed.
  const std::vector<double> c = Amplitudes(p.species);
  NormalizeSpeciesBasis(p.species);
  p.RemoveScanMeans();
  FinishWithRiNoise(p, c, ti, false);
}
}  // namespace

void FitTiRiNoise() {
  FitNoiseAtCurrentAmplitudes(true);
}

void FitRiNoise() {
  FitNoiseAtCurrentAmplitudes(false);
}

void FitTiNoise() {
  EnsureNoiseArrays();
  std::vector<int> on;
  // Takes the same components that AssembleModelFromBasis adds, so the TI noise and the model
  // account for the same signals.
  for (int i = 1; i <= NCOMP; ++i)
    if (SwitchedOn(i) && SpeciesSignals.SpeciesBasis.size() >= i) on.push_back(i);
  GridProblem p(on);
  // The bases already carry their loadings, hence weights of 1 and no normalising or scaling.
  TiNoiseAfterSpecies(p, std::vector<double>(on.size(), 1.0));
  MeanDataProfile(p);
  AssembleModelFromBasis();
  SetBaseline(0.0f);
}

void LinearFitConcBaseline() {
  EnsureNoiseArrays();
  GridProblem p(ListActiveSpecies());
  NormalizeSpeciesBasis(p.species);
  MeanDataProfile(p);
  const double count = static_cast<double>(p.scans) * p.FitPoints();
  // Subtracting the grand means takes a common offset out of the solve. Basis 1, 2, 3 and data 5,
  // 7, 9 centre to -1, 0, 1 and -2, 0, 2, giving loading 2; the model 2, 4, 6 then leaves a
  // baseline of 3.
  std::vector<double> grand(p.species.size(), 0.0);
  double yMean = 0.0;
  for (int j = 1; j <= p.scans; ++j)
    for (int k = p.first; k <= p.last; ++k) {
      yMean += p.Y(j, k);
      for (std::size_t n = 0; n < p.species.size(); ++n) grand[n] += p.B(n, j, k);
    }
  yMean /= count;
  for (double& g : grand) g /= count;
  const std::vector<double> c =
      p.Solve([&](std::size_t n, int j, int k) { return p.B(n, j, k) - grand[n]; },
              [&](int j, int k) { return p.Y(j, k) - yMean; });
  ScaleSpeciesBasis(p.species, c);
  StoreConcentrations(p.species, c);
  ConcentrationsToFractions();
  ClearTiNoise();
  AssembleModelFromBasis();
  // The offset is measured on the assembled model before any baseline is added, and at the scans'
  // own radii instead of the grid points.
  SetBaseline(MeanResidualOffset());
  AddBaselineToModel();
}

void LinearFitConc() {
  EnsureNoiseArrays();
  GridProblem p(ListActiveSpecies());
  NormalizeSpeciesBasis(p.species);
  MeanDataProfile(p);
  // The baseline is held at its current value here, so it is taken off the data before the solve
  // and added to the model at the end.
  const double baseline = ModelParameters.Baseline;
  const std::vector<double> c = p.Solve([&](std::size_t n, int j, int k) { return p.B(n, j, k); },
                                        [&](int j, int k) { return p.Y(j, k) - baseline; });
  ScaleSpeciesBasis(p.species, c);
  StoreConcentrations(p.species, c);
  ConcentrationsToFractions();
  ClearTiNoise();
  AssembleModelFromBasis();
  AddBaselineToModel();
}

void FitBaselineOffset() {
  // Without a common grid there are no noise arrays to prepare; the offset itself needs only the
  // scans and a ScanModel that holds no baseline yet.
  if (CommonRadialGrid.CommonGridSize > 0) {
    EnsureNoiseArrays();
    ClearTiNoise();
  }
  SetBaseline(MeanResidualOffset());
  AddBaselineToModel();
}

void AddBaselineToModel() {
  ScanDataSetRecord& d = ScanDataSet;
  const float baseline = ModelParameters.Baseline;
  // Adds in place, so call it once per assembled model; a second call would add the baseline
  // twice. Scans earlier in time order than FirstSimulatedScan are left alone.
  for (int t = GlobalLammRun.FirstSimulatedScan; t <= d.NFILES; ++t)
    ForEachValue(d.ScanModel[d.ScanTimeOrder[t]], [&](float& v) { v += baseline; });
}

void SolveLinearParameters() {
  const ModelParametersRecord& mp = ModelParameters;
  const bool linear = mp.LinearConcentrations, ri = mp.RINoiseFitted;
  // TI noise takes precedence over SystematicNoiseOn. With both off, RINoiseFitted has no effect
  // and the baseline is only added.
  if (FitControl.TINoiseFitted) {
    if (linear)
      ri ? LinearFitConcTiRi() : LinearFitConcTi();
    else
      ri ? FitTiRiNoise() : FitTiNoise();
  } else if (mp.SystematicNoiseOn) {
    if (linear)
      ri ? LinearFitConcRi() : LinearFitConcBaseline();
    else
      ri ? FitRiNoise() : FitBaselineOffset();
  } else {
    linear ? LinearFitConc() : AddBaselineToModel();
  }
}

bool LoadingsSolvedWithEachModel() {
  return ModelParameters.LinearConcentrations;
}

bool BaselineSolvedWithEachModel() {
  const ModelParametersRecord& mp = ModelParameters;
  // Mirrors the branch of SolveLinearParameters that leads to LinearFitConcBaseline or
  // FitBaselineOffset; change the two together.
  return mp.SystematicNoiseOn && !FitControl.TINoiseFitted && !mp.RINoiseFitted;
}
