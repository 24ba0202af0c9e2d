#include "models/DlsFitEndChecks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "data/DataSetLinks.h"
#include "data/DlsLoading.h"
#include "data/ScanDataSet.h"
#include "models/DlsDecayMeasures.h"
#include "models/FitOutcomeChecks.h"
#include "models/SimulateModel.h"
#include "numerics/LinearSolvers.h"
#include "numerics/OneBasedArrays.h"
#include "state/ModelParameters.h"
#include "state/ModelSelection.h"

namespace {

std::string DlsEndFormat(const char* format, double a, double b = 0.0) {
  char text[200];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

bool EveryValueZero() {
  const auto& d = ScanDataSet;
  for (int j = 1; j <= d.NFILES; ++j)
    for (int k = d.ScanFirstFitIndex[j]; k <= d.ScanLastFitIndex[j]; ++k)
      if (d.ScanSignal[j][k] != 0.0f) return false;
  return true;
}

}  // namespace

void CheckDlsDataDecay() {
  if (!DlsDataMode || ScanDataSet.NFILES < 1) return;
  if (EveryValueZero()) {
    NoteFitNotConverged(
        "the correlation functions are 0 at every fitted lag: they determine no model");
    return;
  }
  const double decay = DlsDecayInNoiseUnits();
  if (decay < DlsDecayFloor)
    AddFitWarning(
        DlsEndFormat("the correlation functions show no decay above their noise (%.2g "
                     "standard errors at most): they determine no D",
                     decay));
}

void CheckDlsSpeciesEnds() {
  if (!DlsDataMode || !IsDiscreteSpeciesModel(ModelSelection.Kind)) return;
  const auto& d = ScanDataSet;
  const auto& mp = ModelParameters;
  const bool cumulant = ModelSelection.Kind == ModelKind::CumulantAnalysis;
  const double noise = DlsCorrelationNoise();
  for (int i = 1; i <= NCOMP; ++i) {
    if (!mp.ComponentOn[i] || IsBufferColumn(i)) continue;
    const std::string amplitude =
        cumulant ? "the amplitude" : "the amplitude c" + std::to_string(i);
    const std::string D = cumulant ? "mean D" : "D" + std::to_string(i);
    if (!(mp.Concentration[i] > 2.0 * noise)) {
      AddFitWarning(amplitude +
                    DlsEndFormat(" ends at %.3g, at zero within the noise: ", mp.Concentration[i]) +
                    (cumulant ? "the data" : "this species' data") + " determine no " + D);
      continue;
    }
    const double diffusion = DiffusionOfSpecies(i);
    // exp(-5) of the decay is left at the first lag; exp(-0.01) is gone at
    // the last: no lag of the data then sees the decay.
    bool early = true, late = true;
    for (int j = 1; j <= d.NFILES; ++j) {
      const double rate = diffusion * MeasurementQSquared(j);
      early = early && rate * MeasurementLag(j, d.ScanFirstFitIndex[j]) > 5.0;
      late = late && rate * MeasurementLag(j, d.ScanLastFitIndex[j]) < 0.01;
    }
    if (early || late)
      AddFitWarning(D + DlsEndFormat(" = %.3g cm^2/s decays ", diffusion) +
                    (early ? "before the first fitted lag" : "after the last fitted lag") +
                    ": the data do not determine it");
  }
}

namespace {

// The standard error of mu2 (cm^4/s^2) at the end, from the curvature of
// chi-square over the fitted lags of every measurement in the values the fit
// floats among amplitude, mean D, mu2 and baseline, by the noise of the
// data; 0 where the curvature is singular or the data have no noise.
double SecondCumulantError(double D, double mu2) {
  const auto& d = ScanDataSet;
  const auto& mp = ModelParameters;
  const double amplitude = mp.Concentration[1], mu3 = mp.MassOrD[3] * 1e-21;
  const double noise = DlsCorrelationNoise();
  // Positions of the floated values; mu2 always floats here.
  const bool floats[4] = {mp.ConcentrationFitted[1] != 0, mp.MassOrDFitted[1] != 0, true,
                          mp.BaselineFitted != 0};
  int position[4] = {}, n = 0;
  for (int v = 0; v < 4; ++v)
    if (floats[v]) position[v] = ++n;
  OneBasedMatrix<double> alpha(1, n, 1, n);
  for (int a = 1; a <= n; ++a)
    for (int b = 1; b <= n; ++b) alpha[a][b] = 0.0;
  for (int j = 1; j <= d.NFILES; ++j) {
    const double q2 = MeasurementQSquared(j);
    for (int k = d.ScanFirstFitIndex[j]; k <= d.ScanLastFitIndex[j]; ++k) {
      const double x = q2 * MeasurementLag(j, k);
      const double decay = std::exp(-D * x);
      const double factor = 1.0 + 0.5 * mu2 * x * x - mu3 * x * x * x / 6.0;
      const double derivative[4] = {decay * factor, -x * amplitude * decay * factor,
                                    0.5 * amplitude * decay * x * x, 1.0};
      double column[4] = {};
      for (int v = 0; v < 4; ++v)
        if (position[v] > 0) column[position[v] - 1] = derivative[v];
      for (int a = 1; a <= n; ++a)
        for (int b = 1; b <= n; ++b) alpha[a][b] += column[a - 1] * column[b - 1];
    }
  }
  // Scaled to unit diagonal, so that the decomposition sees the correlations
  // rather than the values' very different units.
  std::vector<double> scale(static_cast<std::size_t>(n) + 1, 1.0);
  for (int a = 1; a <= n; ++a) {
    if (!(alpha[a][a] > 0.0)) return 0.0;
    scale[static_cast<std::size_t>(a)] = 1.0 / std::sqrt(alpha[a][a]);
  }
  for (int a = 1; a <= n; ++a)
    for (int b = 1; b <= n; ++b)
      alpha[a][b] *= scale[static_cast<std::size_t>(a)] * scale[static_cast<std::size_t>(b)];
  const int m = position[2];
  OneBasedArray<int> index(1, n);
  OneBasedArray<double> unit(1, n);
  for (int a = 1; a <= n; ++a) unit[a] = a == m ? 1.0 : 0.0;
  double sign = 0.0;
  dludcmp(alpha.get(), n, index.data(), sign);
  dlusubst(alpha.get(), n, index.data(), unit.data());
  const double variance = unit[m] * scale[static_cast<std::size_t>(m)] *
                          scale[static_cast<std::size_t>(m)] * noise * noise;
  return std::isfinite(variance) && variance > 0.0 ? std::sqrt(variance) : 0.0;
}

// Whether e^(-x) (1 + mu2 x^2 / (2 D^2)), at x = D q^2 lag, rises from one
// fitted lag to the next in some measurement: a decay that grows again.
bool ExpansionRisesWithinTheLags(double D, double mu2) {
  const auto& d = ScanDataSet;
  const double p = mu2 / (D * D);
  for (int j = 1; j <= d.NFILES; ++j) {
    double previous = HUGE_VAL;
    for (int k = d.ScanFirstFitIndex[j]; k <= d.ScanLastFitIndex[j]; ++k) {
      const double x = D * MeasurementQSquared(j) * MeasurementLag(j, k);
      const double h = std::exp(-x) * (1.0 + 0.5 * p * x * x);
      if (h > previous) return true;
      previous = h;
    }
  }
  return false;
}

// The words naming the initial decay: the lags of the measurement whose
// initial decay ends earliest, and the right fit limit that keeps to them.
std::string InitialDecayWords() {
  const auto& d = ScanDataSet;
  int earliest = 0, at = 0;
  for (int j = 1; j <= d.NFILES; ++j) {
    const InitialDecay decay = InitialDecayOf(j);
    if (!decay.found) continue;
    if (earliest == 0 || MeasurementLag(j, decay.last) < MeasurementLag(earliest, at)) {
      earliest = j;
      at = decay.last;
    }
  }
  if (earliest == 0) return "; the data show no initial decay to keep the fit to";
  return DlsEndFormat("; the expansion holds over the initial decay only, lags %.3g s to ",
                      MeasurementLag(earliest, d.ScanFirstFitIndex[earliest])) +
         DlsEndFormat("%.3g s: fit those (right fit limit %.2f)", MeasurementLag(earliest, at),
                      d.ScanRadius[earliest][at]);
}

}  // namespace

void CheckCumulantExpansion() {
  const auto& mp = ModelParameters;
  if (!DlsDataMode || ModelSelection.Kind != ModelKind::CumulantAnalysis || !mp.MassOrDFitted[2] ||
      !mp.ComponentOn[1] || ScanDataSet.NFILES < 1)
    return;
  const double D = std::fabs(static_cast<double>(mp.MassOrD[1])) * 1e-7;
  const double mu2 = mp.MassOrD[2] * 1e-14;
  if (!(D > 0.0) || !std::isfinite(mu2)) return;
  const double error = SecondCumulantError(D, mu2);
  const std::string value =
      DlsEndFormat("mu2 = %.3g cm^4/s^2 (mu2/mean D^2 = %.3g)", mu2, mu2 / (D * D));
  if (mu2 < 0.0 && -mu2 > error) {
    AddImpossibleEndWarning(
        value +
        DlsEndFormat(" ends below 0 by more than its standard error, %.2g cm^4/s^2: a "
                     "variance of decay rates, which no sample has",
                     error) +
        InitialDecayWords());
    return;
  }
  // The model rises again only where mu2 exceeds twice mean D^2.
  if (mu2 - 2.0 * D * D > error && ExpansionRisesWithinTheLags(D, mu2))
    AddImpossibleEndWarning(
        value +
        DlsEndFormat(" lies beyond what the expansion allows, by more than its standard "
                     "error, %.2g cm^4/s^2: the model rises again within the fitted "
                     "lags, which no decay does",
                     error) +
        InitialDecayWords());
}

void CheckDlsDiscreteFitEnd() {
  if (!DlsDataMode) return;
  CheckDlsDataDecay();
  CheckDlsSpeciesEnds();
  CheckCumulantExpansion();
}

void CheckDlsDistributionEnd(double amplitude) {
  if (!DlsDataMode) return;
  const std::string of = ModelSelection.Kind == ModelKind::DlsID ? "D" : "Stokes radius";
  // Either sign: a distribution that cancels itself holds no more signal.
  if (!(std::fabs(amplitude) > 2.0 * DlsCorrelationNoise()))
    AddFitWarning(DlsEndFormat("the distribution's amplitude ends at %.3g, at zero within the "
                               "noise: the data determine no distribution of ",
                               amplitude) +
                  of);
}
