#include "models/DlsFitEndChecks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "data/DataSetLinks.h"
#include "data/DlsLoading.h"
#include "data/ScanDataSet.h"
#include "models/FitOutcomeChecks.h"
#include "models/SimulateModel.h"
#include "numerics/ConstantShorthands.h"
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

double MeasurementQSquared(int j) {
  const DlsRecord& r = ScanDataSet.DlsRecords[j];
  const double q = 4.0 * kPi * r.DlsSetting4 * std::sin(r.DlsSetting6 * kPi / 360.0) /
                   static_cast<double>(r.DlsSetting7);
  return 1e-4 * q * q;
}

double DlsDecayInNoiseUnits() {
  const auto& d = ScanDataSet;
  const double noise = DlsCorrelationNoise();
  double most = 0.0;
  bool judged = false;
  for (int j = 1; j <= d.NFILES; ++j) {
    const int first = d.ScanFirstFitIndex[j], last = d.ScanLastFitIndex[j];
    const int n = last - first + 1;
    if (n < 6) continue;
    judged = true;
    const int m = std::max(3, n / 10);
    double head = 0.0, tail = 0.0;
    for (int k = 0; k < m; ++k) {
      head += d.ScanSignal[j][first + k];
      tail += d.ScanSignal[j][last - k];
    }
    const double drop = (head - tail) / m;
    if (!(drop > 0.0)) continue;
    const double error = noise * std::sqrt(2.0 / m);
    // Without noise any drop is exact: a decay of data the program made.
    most = std::max(most, error > 0.0 ? drop / error : 1e30);
  }
  // Too few points to tell a decay from the noise: no word either way.
  return judged ? most : 1e30;
}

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
      early = early && rate * std::pow(10.0, d.ScanRadius[j][d.ScanFirstFitIndex[j]]) > 5.0;
      late = late && rate * std::pow(10.0, d.ScanRadius[j][d.ScanLastFitIndex[j]]) < 0.01;
    }
    if (early || late)
      AddFitWarning(D + DlsEndFormat(" = %.3g cm^2/s decays ", diffusion) +
                    (early ? "before the first fitted lag" : "after the last fitted lag") +
                    ": the data do not determine it");
  }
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
