#include "models/FitOutcomeChecks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "data/DataSetLinks.h"
#include "data/DataSetServices.h"
#include "data/DlsLoading.h"
#include "data/ScanDataSet.h"
#include "state/FitControl.h"
#include "state/FitOutcome.h"
#include "state/ModelParameters.h"
#include "state/ModelSelection.h"
#include "state/ParameterVector.h"

namespace {

std::string OutcomeFormat(const char* format, double value) {
  char text[128];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Meniscus and bottom are held within their ranges by the fits' unpacking;
// a value within a micrometre of a limit is held there.
constexpr float kOutcomeAtLimit = 1e-4f;

void CheckOutcomeAtLimit(const char* name, float value, float lower, float upper) {
  if (!(upper > lower)) return;
  if (std::fabs(value - lower) <= kOutcomeAtLimit)
    AddFitWarning(std::string(name) + " at its lower limit" + OutcomeFormat(" %.4f", lower));
  else if (std::fabs(value - upper) <= kOutcomeAtLimit)
    AddFitWarning(std::string(name) + " at its upper limit" + OutcomeFormat(" %.4f", upper));
}

double LowerQuartileOf(std::vector<double>& v) {
  const std::size_t mid = v.size() / 4;
  std::nth_element(v.begin(), v.begin() + static_cast<long>(mid), v.end());
  return v[mid];
}

bool ScansShareRadii(int a, int b) {
  const auto& d = ScanDataSet;
  if (d.ScanFirstFitIndex[a] != d.ScanFirstFitIndex[b] ||
      d.ScanLastFitIndex[a] != d.ScanLastFitIndex[b])
    return false;
  for (int k = d.ScanFirstFitIndex[a]; k <= d.ScanLastFitIndex[a]; ++k)
    if (std::fabs(d.ScanRadius[a][k] - d.ScanRadius[b][k]) > 1e-5f) return false;
  return true;
}

// The first scan's omega^2 t, the earliest time any species was seen.
double EarliestOmega2t() {
  const auto& d = ScanDataSet;
  double first = 0.0;
  for (int j = 1; j <= d.NFILES; ++j) {
    const double w = d.ScanHeaders[j].Omega2t;
    if (w > 0.0 && (first == 0.0 || w < first)) first = w;
  }
  return first;
}

}  // namespace

void BeginFitOutcome() {
  FitOutcome = FitOutcomeRecord{};
  FitOutcome.FitRan = true;
}

void NoteFitNotConverged(const std::string& reason) {
  FitOutcome.Converged = false;
  FitOutcome.NotConvergedReason = reason;
}

void NoteFitInterrupted() {
  FitOutcome.Interrupted = true;
}

void AddFitWarning(const std::string& warning) {
  auto& w = FitOutcome.Warnings;
  if (std::find(w.begin(), w.end(), warning) == w.end()) w.push_back(warning);
}

float EstimatedDataNoise() {
  const auto& d = ScanDataSet;
  std::vector<double> e;
  double variance = 0.0;  // of one difference in units of the noise variance
  for (int j = 1; j + 1 <= d.NFILES; ++j) {
    if (!ScansShareRadii(j, j + 1)) {
      e.clear();
      break;
    }
    const auto &a = d.ScanSignal[j], &b = d.ScanSignal[j + 1];
    const auto change = [&](int k) { return static_cast<double>(b[k]) - a[k]; };
    for (int k = d.ScanFirstFitIndex[j] + 1; k < d.ScanLastFitIndex[j]; ++k)
      e.push_back(change(k + 1) - 2.0 * change(k) + change(k - 1));
    variance = 12.0;
  }
  if (e.empty()) {
    for (int j = 1; j <= d.NFILES; ++j) {
      const auto& y = d.ScanSignal[j];
      for (int k = d.ScanFirstFitIndex[j] + 1; k < d.ScanLastFitIndex[j]; ++k)
        e.push_back(y[k + 1] - 2.0 * y[k] + y[k - 1]);
    }
    variance = 6.0;
  }
  if (e.size() < 20) return 0.0f;
  for (double& x : e) x = std::fabs(x);
  // A quarter of the magnitudes of normal deviates lie below 0.3186
  // standard deviations. The lower quartile, not the median: the
  // differences across moving boundaries are few but large.
  return static_cast<float>(LowerQuartileOf(e) / 0.3186 / std::sqrt(variance));
}

void CheckGeometryAndNoise() {
  const auto& mp = ModelParameters;
  const auto& f = FitControl;
  if (mp.MeniscusFitted || ParameterFitted[MeniscusSlot])
    CheckOutcomeAtLimit("meniscus", mp.Meniscus, f.MINMENISCUS, f.MAXMENISCUS);
  if (mp.BottomFitted || ParameterFitted[BottomSlot])
    CheckOutcomeAtLimit("bottom", mp.Bottom, f.MINBOTTOM, f.MAXBOTTOM);
  const float noise = DlsDataMode ? DlsCorrelationNoise() : EstimatedDataNoise();
  const float rmsd = f.CurrentRmsd;
  if (noise > 0.0f && std::isfinite(rmsd) && rmsd > RmsdFarAboveNoiseFactor * noise)
    AddFitWarning(OutcomeFormat("rmsd %.3g times the noise of the data", rmsd / noise) +
                  OutcomeFormat(" (about %.2g): the model does not describe the data", noise));
}

void CheckDiscreteFitOutcome() {
  const auto& mp = ModelParameters;
  if (IsDiscreteSpeciesModel(ModelSelection.Kind) && !ScanDataSet.EquilibriumDataMode) {
    const double w2t = EarliestOmega2t();
    const double span = mp.Bottom > mp.Meniscus && mp.Meniscus > 0.0f
                            ? std::log(static_cast<double>(mp.Bottom) / mp.Meniscus)
                            : 0.0;
    for (int i = 1; i <= NCOMP; ++i) {
      if (!mp.ComponentOn[i]) continue;
      const double s = mp.SedCoefficient[i], m = mp.MassOrD[i];
      const std::string species = OutcomeFormat("species %.0f: ", i);
      if (!std::isfinite(s) || !std::isfinite(m)) {
        AddFitWarning(species + "its s or M is not a number");
        continue;
      }
      // Within the first scan's omega^2 t a boundary of this s would have
      // crossed the whole cell: no scan holds anything of it.
      if (w2t > 0.0 && span > 0.0 && std::fabs(s) * 1e-13 * w2t > span)
        AddFitWarning(species + OutcomeFormat("s = %.5g S", s) +
                      " would have crossed the cell before the first scan");
      if (mp.MassOrDFitted[i] && m <= 0.0)
        AddFitWarning(
            species +
            (FitControl.MassInsteadOfD ? OutcomeFormat("M = %g", m) : OutcomeFormat("D = %g", m)) +
            " is not possible");
    }
  }
  CheckGeometryAndNoise();
}

std::string FitOutcomeNote() {
  const FitOutcomeRecord& o = FitOutcome;
  if (!o.FitRan) return {};
  std::string note;
  if (o.Interrupted)
    note = "INTERRUPTED";
  else if (!o.Converged)
    note = "NOT CONVERGED" +
           (o.NotConvergedReason.empty() ? std::string() : " (" + o.NotConvergedReason + ")");
  for (const std::string& w : o.Warnings) note += (note.empty() ? "" : "; ") + w;
  return note;
}
