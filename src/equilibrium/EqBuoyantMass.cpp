/*
 * Computes the best fit to the equilibrium scans at one given buoyant molar mass. RunEqBuoyantMass
 * fills each scan's exponential, forms the normal equations from centred data, solves them for
 * non-negative amplitudes and takes the rmsd from the same sums; outside the fit objective it then
 * writes the noises and the model. The stages pass their results on through EqBuoyantState, which
 * RunEqBuoyantMass sizes first, so each relies on the earlier ones having run for the current
 * parameters.
 */
#include "equilibrium/EqBuoyantMass.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "data/CommonRadialGrid.h"
#include "data/ScanDataSet.h"
#include "state/SolventConditions.h"
#include "models/ParameterPacking.h"
#include "state/ComputationAbort.h"
#include "state/FitControl.h"
#include "state/ModelParameters.h"
#include "state/ParameterVector.h"
#include "numerics/LinearSolvers.h"
#include "numerics/PhysicalConstants.h"
#include "numerics/Resampling.h"
#include "ui/Boxes.h"

EqBuoyantStateRecord EqBuoyantState;

namespace {

constexpr double kGasConstantOfExponentials = PhysicalConstantsRecord::GasConstant;
constexpr double kGasConstantSD = PhysicalConstantsRecord::GasConstantSDM;
// Above this exponent the exponentials are taken relative to their largest
// value in the fit range instead of mid-cell, so that neither they nor the
// normal equations overflow at large buoyant masses and speeds; the
// amplitudes absorb the factor.
constexpr double kExponentLimit = 50.0;

double Omega(double rpm) {
  return rpm * 2.0 * static_cast<double>(PhysicalConstantsRecord::Pi) / 60.0;
}

double Exponent(double r, double Mb, double rpm, double temperatureC, double rRef) {
  return (r * r - rRef * rRef) * Mb * Omega(rpm) * Omega(rpm) /
         (2.0 * kGasConstantOfExponentials * (temperatureC + 273.15));
}

// The user's key ends the evaluation: read once a scan in its loops over
// the scans (the normal equations grow with the square of their number).
bool EqBuoyantStopped() {
  // Nothing in these routines clears the flag again: EqBuoyantObjective does so after an
  // evaluation, or the next one would stop at its first scan.
  if (KeyPressed()) ComputationAbort = true;
  return ComputationAbort;
}

bool Ready() {
  return ScanDataSet.NFILES > 0 && CommonRadialGrid.CommonGridSize > 0 &&
         CommonRadialGrid.ResampledSignals.size() >= ScanDataSet.NFILES;
}

double Data(int i, int k) {
  return CommonRadialGrid.ResampledSignals[i][k];
}

// Scan i's exponential on the grid over the fit range and one point on
// either side; 0 elsewhere.
void FillExponential(int i, double rRef) {
  auto& s = EqBuoyantState;
  const auto& g = CommonRadialGrid;
  const ScanHeader& h = ScanDataSet.ScanHeaders[i];
  const double Mb = EqBuoyantMassOf(h.Temperature);
  const int from = std::max(s.First - 1, 1), to = std::min(s.Last + 1, g.CommonGridSize);
  double largest = -HUGE_VAL;
  for (int k = from; k <= to; ++k)
    largest = std::max(largest, Exponent(g.CommonGrid[k], Mb, h.Rpm, h.Temperature, rRef));
  // A largest exponent of 30 is left alone; one of 80 is subtracted whole, so the scan's values
  // reach at most 1 and its amplitude comes out e^80 times larger. The choice is made scan by
  // scan, so amplitudes may refer to different radii.
  const double shift = largest > kExponentLimit ? largest : 0.0;
  for (int k = 1; k <= g.CommonGridSize; ++k) {
    s.Exponential[i][k] =
        k >= from && k <= to
            ? std::exp(Exponent(g.CommonGrid[k], Mb, h.Rpm, h.Temperature, rRef) - shift)
            : 0.0;
  }
}

}  // namespace

double EqExponential(double r, double Mb, double rpm, double temperatureC, double rRef) {
  return std::exp(Exponent(r, Mb, rpm, temperatureC, rRef));
}

double EqBuoyantMassOf(float temperatureC) {
  const auto& p = ModelParameters;
  if (SlotReadAsMass(1))
    return static_cast<double>(p.MassOrD[1]) * (1.0 - SolventConditions.VbarRho);
  // With s = 4 and D = 6 at 20 deg C, Mb is about 4e-6 x 8.314e7 x 293.15 / 6 = 16 250.
  const double D = p.MassOrD[1];
  // An Mb of 0 makes the exponentials flat, so their centred values and the normal equations
  // vanish.
  if (D == 0.0) return 0.0;
  // s in 1e-13 s and D in 1e-7 cm^2/s: Mb = s RT / D = s 1e-6 RT / D.
  return static_cast<double>(p.SedCoefficient[1]) * 1e-6 * kGasConstantSD *
         (temperatureC + 273.15) / D;
}

// Needs the exponentials of all scans in place. A stop returns with A, B and SumY2 only partly
// filled, so the caller must look at ComputationAbort before solving.
void EqBuoyantNormalEquations() {
  auto& s = EqBuoyantState;
  const int N = s.Scans, size = CommonRadialGrid.CommonGridSize;
  const int points = s.Last - s.First + 1;
  s.Mean = 0.0;
  for (int k = 1; k <= size; ++k) s.GridMean[k] = 0.0;
  for (int i = 1; i <= N; ++i) {
    double sy = 0.0, se = 0.0;
    for (int k = s.First; k <= s.Last; ++k) sy += Data(i, k), se += s.Exponential[i][k];
    s.ScanMean[i] = sy / points;
    s.ExponentialMean[i] = se / points;
    s.Mean += sy;
    for (int k = 1; k <= size; ++k) s.GridMean[k] += Data(i, k) / N;
  }
  s.Mean /= static_cast<double>(points) * N;
  // With the means removed, h_i(j, k) = e_i(k) (delta_ij - 1/N) gives
  // A_il = (delta_il - 1/N) sum_k e_i e_l and b_i = sum_k e_i y_ik, because
  // the centred data sum to zero over the scans at every radius.
  const auto y = [&](int i, int k) { return Data(i, k) - s.ScanMean[i] - s.GridMean[k] + s.Mean; };
  const auto e = [&](int i, int k) { return s.Exponential[i][k] - s.ExponentialMean[i]; };
  s.SumY2 = 0.0;
  for (int i = 1; i <= N; ++i) {
    if (EqBuoyantStopped()) return;
    double b = 0.0;
    for (int k = s.First; k <= s.Last; ++k) {
      b += e(i, k) * y(i, k);
      s.SumY2 += y(i, k) * y(i, k);
    }
    s.B[i] = b;
    for (int l = i; l <= N; ++l) {
      double sum = 0.0;
      for (int k = s.First; k <= s.Last; ++k) sum += e(i, k) * e(l, k);
      // With three scans the diagonal takes 2/3 of its sum and the other elements -1/3. With a
      // single scan the factor is 0 and so are the centred data, because the TI noise absorbs the
      // whole scan.
      const double factor = (i == l ? 1.0 : 0.0) - 1.0 / N;
      s.A[i][l] = s.A[l][i] = factor * sum;
    }
  }
}

// Expands the squared residuals as SumY2 - 2 c.b + c.A c, so no residual is formed; the amplitudes
// and the sums must belong to the same exponentials.
double EqBuoyantRmsd() {
  const auto& s = EqBuoyantState;
  double ssr = s.SumY2;
  for (int i = 1; i <= s.Scans; ++i) {
    ssr -= 2.0 * s.Amplitude[i] * s.B[i];
    for (int l = 1; l <= s.Scans; ++l) ssr += s.Amplitude[i] * s.Amplitude[l] * s.A[i][l];
  }
  // In a nearly perfect fit the terms cancel and rounding can leave a small negative sum, whose
  // root would be NaN.
  ssr = std::max(ssr, 0.0);
  return std::sqrt(ssr / (static_cast<double>(s.Last - s.First + 1) * s.Scans));
}

namespace {

bool SolveAmplitudes() {
  auto& s = EqBuoyantState;
  const int n = s.Scans;
  OneBasedArray<int> passive(1, n);
  OneBasedArray<double> x(1, n), w(1, n), bsub(1, n), z(1, n), zsub(1, n), p(1, n);
  OneBasedMatrix<double> asub(1, n, 1, n);
  const ActiveSetEnd end = NonNegativeActiveSet(
      n, passive.data(), x.data(), w.data(), s.B.data(), s.A.get(), bsub.data(), asub.get(),
      z.data(), zsub.data(), p.data(), 0.0, false, 100LL * n * n + 100, nullptr);
  for (int i = 1; i <= n; ++i) s.Amplitude[i] = end == ActiveSetEnd::Solved ? x[i] : 0.0;
  return end == ActiveSetEnd::Solved;
}

// Values y at the grid, linearly continued over the two points before the
// fit range and the two after it.
void ExtendLinearly(OneBasedArray<float>& v, int first, int last, int size) {
  if (last - first < 1) return;
  const float lowSlope = v[first + 1] - v[first], highSlope = v[last] - v[last - 1];
  // For example, values 4 and 5 at the first two points of the range give 3 and 2 before them;
  // points off the grid are left out.
  for (int j = 1; j <= 2; ++j) {
    if (first - j >= 1) v[first - j] = v[first] - static_cast<float>(j) * lowSlope;
    if (last + j <= size) v[last + j] = v[last] + static_cast<float>(j) * highSlope;
  }
}

}  // namespace

void EqBuoyantModel() {
  auto& s = EqBuoyantState;
  auto& g = CommonRadialGrid;
  auto& d = ScanDataSet;
  const int N = s.Scans, size = g.CommonGridSize;
  // The model below has no baseline term, as each scan's offset goes into its RI noise; the
  // parameter and its packed slot are zeroed to agree.
  ModelParameters.Baseline = 0.0f;
  ParameterVector[BaselineSlot] = 0.0f;
  if (g.RINoise.size() < N) g.RINoise.Resize(1, N);
  if (g.TINoise.size() < size) g.TINoise.Resize(1, size);
  for (int i = 1; i <= N; ++i)
    g.RINoise[i] = static_cast<float>(s.ScanMean[i] - s.Amplitude[i] * s.ExponentialMean[i]);
  for (int k = 1; k <= size; ++k) {
    double sum = 0.0;
    for (int j = 1; j <= N; ++j)
      sum += (s.Exponential[j][k] - s.ExponentialMean[j]) * s.Amplitude[j];
    // Taking off the grand mean gives the TI noise a mean of 0 over the fit range, so the overall
    // level sits in the RI noise alone.
    g.TINoise[k] = static_cast<float>(s.GridMean[k] - s.Mean - sum / N);
  }
  // More than one point outside the fit range the exponentials are 0 and the TI values lack their
  // share of them; the nearest two on each side are replaced by a straight line.
  ExtendLinearly(g.TINoise, s.First, s.Last, size);
  OneBasedArray<float> exponential(1, size);
  for (int t = 1; t <= N; ++t) {
    const int i = d.ScanTimeOrder[t];
    const int n = d.ScanPointCount[i];
    ScanArray& model = d.ScanModel[i];
    if (model.size() < n) model.Resize(1, n);
    OneBasedArray<float> ti(1, n), e(1, n);
    for (int k = 1; k <= size; ++k) exponential[k] = static_cast<float>(s.Exponential[i][k]);
    ResampleCurve(n, d.ScanRadius[i].data(), ti.data(), size, g.CommonGrid, g.TINoise.data());
    ResampleCurve(n, d.ScanRadius[i].data(), e.data(), size, g.CommonGrid, exponential.data());
    for (int k = 1; k <= n; ++k)
      model[k] = ti[k] + g.RINoise[i] + static_cast<float>(s.Amplitude[i]) * e[k];
  }
}

void EqBuoyantFinish() {
  EqBuoyantModel();
  ScanDataSet.DataChanged = true;
}

// The returns before the loop over the scans leave StoredRmsd untouched, which is why
// EqBuoyantObjective sets it to 1e10 beforehand.
bool RunEqBuoyantMass(platform::WindowHandle window, bool inObjective) {
  if (!Ready()) return false;
  auto& m = ModelParameters;
  if (m.Meniscus == 0.0f || m.Bottom == 0.0f) {
    platform::BoxRequest box;
    box.owner = window;
    box.text = "set Meniscus and Bottom first";
    platform::Current().ShowMessageBox(box);
    return false;
  }
  auto& d = ScanDataSet;
  if (d.FitLeftLim == 0.0f) {
    d.FitLeftLim = m.Meniscus;
    SetFirstFitIndex();
  }
  if (d.FitRightLim == 0.0f) {
    d.FitRightLim = m.Bottom;
    SetLastFitIndex();
  }
  auto& s = EqBuoyantState;
  const auto& g = CommonRadialGrid;
  const int N = d.NFILES, size = g.CommonGridSize;
  if (!inObjective) UnpackParameterVector();
  if (s.Scans != N || s.Exponential.cols() != size) {
    s.Scans = N;
    s.Exponential.Resize(1, N, 1, size);
    s.A.Resize(1, N, 1, N);
    for (auto* a : {&s.ScanMean, &s.ExponentialMean, &s.B, &s.Amplitude}) a->Resize(1, N);
    s.GridMean.Resize(1, size);
  }
  // Clamping First to the grid before Last keeps the bounds of the second clamp in order. A single
  // point would leave nothing to fit once the scan mean is removed.
  s.First = std::clamp(g.GridFirstFitIndex, 1, size);
  s.Last = std::clamp(g.GridLastFitIndex, s.First, size);
  if (s.Last <= s.First) return false;
  const double rRef = (static_cast<double>(m.Meniscus) + m.Bottom) / 2.0;
  // Stopped, nothing of it is a result: its rmsd ranks as the worst.
  const auto stopped = [&] {
    s.Solved = false;
    s.StoredRmsd = 1e10;
    return false;
  };
  for (int i = 1; i <= N; ++i) {
    if (EqBuoyantStopped()) return stopped();
    FillExponential(i, rRef);
  }
  FitControl.TINoiseFitted = true;
  EqBuoyantNormalEquations();
  if (ComputationAbort) return stopped();
  s.Solved = SolveAmplitudes();
  if (s.Solved) {
    s.StoredRmsd = EqBuoyantRmsd();
    FitControl.CurrentRmsd = static_cast<float>(s.StoredRmsd);
    // The optimizer needs only the rmsd, so the model is left out during the search and
    // FitEqBuoyantMass runs once more at its end to write it.
    if (!inObjective) EqBuoyantFinish();
  } else {
    s.StoredRmsd = 1e10;
    FitControl.CurrentRmsd = 1e10f;
  }
  return s.Solved;
}
