#include "models/FitOutcomeChecks.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "data/DataGeneration.h"
#include "data/DataSetLinks.h"
#include "data/DataSetServices.h"
#include "data/DlsLoading.h"
#include "data/ScanDataSet.h"
#include "models/FitDriverSettings.h"
#include "models/GlobalLammState.h"
#include "models/ParamsBox.h"
#include "models/SimulateModel.h"
#include "models/TempParameterFile.h"
#include "numerics/Hydrodynamics.h"
#include "state/ComputationAbort.h"
#include "state/DistributionShown.h"
#include "state/FitControl.h"
#include "state/FitOutcome.h"
#include "state/ModelParameters.h"
#include "state/ModelSelection.h"
#include "state/ParameterVector.h"
#include "state/SolventConditions.h"

namespace {

std::string OutcomeFormat(const char* format, double value) {
  char text[128];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Meniscus and bottom are held within their ranges by the fits' unpacking;
// a value within a micrometre of a limit is held there.
constexpr float kOutcomeAtLimit = 1e-4f;

// format: how the limit is written; why: what the limit is, where the
// name alone does not say.
void CheckOutcomeAtLimit(const std::string& name, double value, double lower, double upper,
                         const char* format = " %.4f", const std::string& why = "") {
  if (!(upper > lower)) return;
  if (std::fabs(value - lower) <= kOutcomeAtLimit)
    AddFitWarning(name + " at its lower limit" + OutcomeFormat(format, lower) + why);
  else if (std::fabs(value - upper) <= kOutcomeAtLimit)
    AddFitWarning(name + " at its upper limit" + OutcomeFormat(format, upper) + why);
}

// A logarithm of a constant is held within the range its entry takes by
// the fits' unpacking; a fit that ends at an end of it found no better
// value inside, and the value shown is the end, not the data's answer.
void CheckLogConstantsAtTheirEnds() {
  const auto held = SlotLogConstants();
  for (int slot = 1; slot <= ParameterCount; ++slot) {
    if (ParameterFitted[static_cast<std::size_t>(slot)] == 0) continue;
    const SlotLogConstant& c = held[static_cast<std::size_t>(slot)];
    if (c.range == nullptr) continue;
    std::string label = c.label;
    if (!label.empty() && label.back() == ':') label.pop_back();
    CheckOutcomeAtLimit(label, ParameterVector[static_cast<std::size_t>(slot)], c.range->least,
                        c.range->most, " %g", ", the end of the range its entry takes");
  }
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

// Values the program holds as floats are known to about six significant
// digits: a value of magnitude m to within a step of about 1e-5 m, whose
// rounding spreads like step / sqrt(12). Files written with fewer digits
// round coarser, and their own step counts (WrittenDecimalStep).
constexpr double kWrittenRelativeStep = 1e-5;
// Data the program computed itself (generated sets, simulations, profiles
// of the Lamm equation) can be smooth to the last bit, so that every
// difference vanishes; the models that fit them still differ from them by
// the discretisation of the solver, some 1e-4 of the signal. Such data are
// said to carry this fraction of the signal's span as their noise.
constexpr double kNoiseFloorOfSpan = 5e-4;
// The Lamm solutions of velocity models differ from converged ones (a
// solver of its own at grids and steps refined until they agree to a few
// 1e-6 of the loading) by about 1e-4 of the loading at the solver's default
// settings, at every signal size, as the rmsd of the true model's fit to
// noise-free data shows. The bound takes half as much again. Only models
// whose error is not measured (models/ModelErrorMeasure.h) are judged
// against it.
constexpr double kLammErrorOfSpan = 1.5e-4;

// The scale of the data as the noise floor reads it: the largest magnitude
// and the largest span of one scan over its fit range.
struct SignalScale {
  double largest = 0.0;
  double span = 0.0;
};

SignalScale ScaleOfScans() {
  const auto& d = ScanDataSet;
  SignalScale scale;
  for (int j = 1; j <= d.NFILES; ++j) {
    const auto& y = d.ScanSignal[j];
    if (d.ScanFirstFitIndex[j] > d.ScanLastFitIndex[j]) continue;
    double lo = y[d.ScanFirstFitIndex[j]], hi = lo;
    for (int k = d.ScanFirstFitIndex[j]; k <= d.ScanLastFitIndex[j]; ++k) {
      if (!std::isfinite(y[k])) continue;
      lo = std::min(lo, static_cast<double>(y[k]));
      hi = std::max(hi, static_cast<double>(y[k]));
      scale.largest = std::max(scale.largest, std::fabs(static_cast<double>(y[k])));
    }
    if (std::isfinite(hi - lo)) scale.span = std::max(scale.span, hi - lo);
  }
  return scale;
}

// The coarsest decimal step (1, 0.1, 0.01, ...) of which every value within
// the fit ranges of at least a tenth of the largest magnitude is a multiple,
// to the resolution of a float at that magnitude: the digits a file was
// written with (0.0123 from a file of four decimals, 30.1234 from one of
// six significant digits). 0 when no step coarser than the float's own
// resolution fits, as for values the program computed. The small values
// are left out: a float resolves them much finer than the large ones.
double WrittenDecimalStep(const SignalScale& scale) {
  const auto& d = ScanDataSet;
  if (!(scale.largest > 0.0) || !std::isfinite(scale.largest)) return 0.0;
  const double resolution = 2.5e-7 * scale.largest;
  // Decades from 1e6 down: the step as a power of ten, not by repeated
  // division, so that each is the nearest double to its decimal.
  for (int decade = 6; decade > -40; --decade) {
    const double step = std::pow(10.0, decade);
    if (step < 4.0 * resolution) break;
    bool multiple = true;
    for (int j = 1; j <= d.NFILES && multiple; ++j)
      for (int k = d.ScanFirstFitIndex[j]; k <= d.ScanLastFitIndex[j]; ++k) {
        const double y = d.ScanSignal[j][k];
        if (!std::isfinite(y) || std::fabs(y) < 0.1 * scale.largest) continue;
        if (std::fabs(y - step * std::nearbyint(y / step)) > resolution) {
          multiple = false;
          break;
        }
      }
    if (multiple) return step;
  }
  return 0.0;
}

// The spread of the rounding of the values: the decimals written, where
// the values show them, else six significant digits at the largest value.
double WrittenRounding(const SignalScale& scale) {
  const double step = WrittenDecimalStep(scale);
  return (step > 0.0 ? step : kWrittenRelativeStep * scale.largest) / std::sqrt(12.0);
}

double NoiseFloorOf(const SignalScale& scale) {
  return std::max(WrittenRounding(scale), kNoiseFloorOfSpan * scale.span);
}

// Data without noise of their own (the program's own, smooth to the last
// bit in memory, or written to six digits and read back) differ from point
// to point by their rounding at most, which gives an estimate of at most
// WrittenRounding. Below twice that, a margin for the quartile's scatter
// and for what a smooth signal adds, the data count as noise-free. Data
// that carry noise lie far above it at any signal size, as their digits
// are written to resolve that noise (0.002 on 40 fringes is eighteen times
// WrittenRounding), whereas a fraction of the span took the noise of large
// signals for none; and no absolute level would fit absorbance, fringes
// and fluorescence counts alike.
constexpr double kNoiseFreeWithinRounding = 2.0;

}  // namespace

double DataNoiseFloor() {
  return NoiseFloorOf(ScaleOfScans());
}

double ScanSignalSpan() {
  return ScaleOfScans().span;
}

double ModelNumericalError() {
  if (ScanDataSet.EquilibriumDataMode) return 0.0;
  return kLammErrorOfSpan * ScaleOfScans().span;
}

double FarFromTheDataRmsd() {
  return RmsdFarAboveNoiseFactor * std::hypot(EndCheckNoise(), ModelNumericalError());
}

namespace {

// The frictional ratio species i's s and M (or s and D) imply in the
// solvent of the run; 0 when they imply none (no mass, no s, no vbar).
double ImpliedFrictionalRatio(int i) {
  const auto& mp = ModelParameters;
  const auto& sc = SolventConditions;
  const float s = mp.SedCoefficient[i];
  float mass = mp.MassOrD[i];
  if (!FitControl.MassInsteadOfD)
    mass = mass > 0.0f ? MFromSAndD(s, mass * 1e-7f, sc.BufferTemperature - 273.15f) : 0.0f;
  if (s == 0.0f || !(mass > 0.0f) || !(sc.VBAR > 0.0f)) return 0.0;
  return FF0FromMassAndS(mass, s, sc.VBAR, sc.BufferDensity, sc.RELVISCOSITY);
}

// A thousandth above 1 is the rounding of loading fractions that fill the
// loading.
constexpr double kWholeLoadingRounding = 1.001;

// The loading of the first switched-on species is the total; each other
// species of the sample holds its fraction of it, and the first keeps what
// they leave. Checked when a fit moved any of the loadings.
void CheckLoadingFractions() {
  const auto& mp = ModelParameters;
  double fractions = 0.0;
  int firstOn = 0, others = 0;
  bool fitted = mp.LinearConcentrations;
  for (int i = 1; i <= NCOMP; ++i) {
    if (!mp.ComponentOn[i] || IsBufferColumn(i)) continue;
    fitted = fitted || mp.ConcentrationFitted[i] != 0;
    if (firstOn == 0) {
      firstOn = i;
      continue;
    }
    fractions += mp.Concentration[i];
    ++others;
  }
  if (others == 0 || !fitted) return;
  if (fractions > kWholeLoadingRounding)
    AddImpossibleEndWarning(
        OutcomeFormat("the loading fractions of the species after the first add to %.3g",
                      fractions) +
        OutcomeFormat(", more than the whole loading: species %.0f has none left",
                      static_cast<double>(firstOn)));
}

// A species the fit took out of the model (its loading at or below zero)
// leaves its s and M (or D) where they were: they change nothing, and the
// data say nothing of them. Only for a species whose values or loading
// floated; the loadings the user holds are the user's. The first species
// of loading fractions that add to more than 1 is told of above.
void CheckSpeciesWithoutLoading() {
  const auto& mp = ModelParameters;
  for (int i = 1; i <= NCOMP; ++i) {
    if (!mp.ComponentOn[i] || IsBufferColumn(i)) continue;
    const bool floated = mp.LinearConcentrations || mp.ConcentrationFitted[i] != 0 ||
                         mp.SedCoefficientFitted[i] != 0 || mp.MassOrDFitted[i] != 0;
    if (!floated || !SpeciesEndsWithoutLoading(i)) continue;
    const double loading = SpeciesLoading(i);
    AddFitWarning(OutcomeFormat("species %.0f ends ", i) +
                  (loading < 0.0 ? OutcomeFormat("at a negative loading (%.3g)", loading)
                                 : std::string("at zero loading")) +
                  ": the fit took it out of the model, and its s and " +
                  (FitControl.MassInsteadOfD ? "M" : "D") +
                  " are not determined by the data (no result)");
  }
}

// The first switched-on species of the sample (0 when none) and the sum of
// the loading fractions of the others.
struct SampleFractions {
  int firstOn = 0;
  double others = 0.0;
};

SampleFractions FractionsOfTheSample() {
  const auto& mp = ModelParameters;
  SampleFractions f;
  for (int k = 1; k <= NCOMP; ++k) {
    if (!mp.ComponentOn[k] || IsBufferColumn(k)) continue;
    if (f.firstOn == 0)
      f.firstOn = k;
    else
      f.others += mp.Concentration[k];
  }
  return f;
}

}  // namespace

double SpeciesLoading(int i) {
  const auto& mp = ModelParameters;
  if (!mp.ComponentOn[i] || IsBufferColumn(i)) return 0.0;
  const SampleFractions f = FractionsOfTheSample();
  const double total = mp.Concentration[f.firstOn];
  return total * (i == f.firstOn ? 1.0 - f.others : static_cast<double>(mp.Concentration[i]));
}

bool SpeciesEndsWithoutLoading(int i) {
  const auto& mp = ModelParameters;
  if (DlsDataMode || !IsDiscreteSpeciesModel(ModelSelection.Kind) || !mp.ComponentOn[i] ||
      IsBufferColumn(i))
    return false;
  // Fractions that fill the loading to its rounding leave the first species
  // nothing; beyond that the fractions themselves are told of.
  const SampleFractions f = FractionsOfTheSample();
  if (i == f.firstOn && f.others > kWholeLoadingRounding) return false;
  return !(SpeciesLoading(i) > 0.0);
}

std::string SignalDepletionNotApplied() {
  return "the signal depletion (Johnston-Ogston) is switched on, but no simulation applies it";
}

std::string SignalDepletionChangesNothing() {
  return SignalDepletionNotApplied() +
         ": it changes no model, and the fits hold its values (also where \"fit\" is ticked).";
}

void AddImpossibleEndWarning(const std::string& warning) {
  AddFitWarning(warning);
  FitOutcome.Impossible = true;
}

void BeginFitOutcome() {
  FitOutcome = FitOutcomeRecord{};
  FitOutcome.FitRan = true;
  // Each fit says its discretisation error once, however often an earlier
  // one said it: left set, the mark kept the message from every later fit,
  // whose evaluations with that error then passed for models (an
  // evaluation is taken as failed by the message it raises).
  GlobalLammRun.DiscretizationReported = false;
}

void StampResultOfModelInForce() {
  FitOutcomeRecord& o = FitOutcome;
  o.ResultComputed = true;
  o.ResultKind = ModelSelection.Kind;
  // The data as the computation leaves them are the data it computed (a
  // light-scattering run converts them to field correlations first).
  o.ResultDataGeneration = ScanDataSet.Generation;
  KeepDataGeneration(o.ResultDataGeneration);
}

bool ResultOfModelInForce() {
  const FitOutcomeRecord& o = FitOutcome;
  return o.ResultComputed && o.ResultKind == ModelSelection.Kind &&
         o.ResultDataGeneration == DataGenerationNow();
}

bool DistributionOfResultInForce() {
  if (!ResultOfModelInForce()) return false;
  // The boundary analyses leave their distribution as they end; the
  // distribution models' is there only once stored for these data.
  const ModelKind kind = ModelSelection.Kind;
  return !IsContinuousModel(kind) || IsVanHoldeWeischetFamily(kind) || DistributionShown;
}

void NoteFitNotConverged(const std::string& reason) {
  FitOutcome.Converged = false;
  FitOutcome.NotConvergedReason = reason;
}

void NoteFitInterrupted() {
  FitOutcome.Interrupted = true;
}

namespace {

// How many StopEndsTheMeasurement live.
int MeasurementsEndedByAStop = 0;

}  // namespace

StopEndsTheMeasurement::StopEndsTheMeasurement() noexcept {
  ++MeasurementsEndedByAStop;
}

StopEndsTheMeasurement::~StopEndsTheMeasurement() {
  --MeasurementsEndedByAStop;
}

bool EndFitAtItsStop() {
  NoteFitInterrupted();
  FitDriverSettings.SerialFitInterrupted = true;
  FitDriverSettings.RealtimeUpdateInterrupted = true;
  if (MeasurementsEndedByAStop > 0) return false;
  return ComputationAbort.TakeUserStop();
}

void AddFitWarning(const std::string& warning) {
  auto& w = FitOutcome.Warnings;
  if (std::find(w.begin(), w.end(), warning) == w.end()) w.push_back(warning);
}

namespace {

// The series whose differences along radius hold the noise and little
// else: the change between consecutive scans on the same radii (which
// removes time- and radial-invariant offsets), otherwise each scan's values.
// Each value of a series carries the noise variance times the weight.
struct DifferencedSeries {
  std::vector<std::vector<double>> series;
  double weight = 1.0;
};

DifferencedSeries SeriesOfTheScans() {
  const auto& d = ScanDataSet;
  DifferencedSeries s;
  for (int j = 1; j + 1 <= d.NFILES; ++j) {
    if (!ScansShareRadii(j, j + 1)) {
      s.series.clear();
      break;
    }
    std::vector<double> change;
    for (int k = d.ScanFirstFitIndex[j]; k <= d.ScanLastFitIndex[j]; ++k)
      change.push_back(static_cast<double>(d.ScanSignal[j + 1][k]) - d.ScanSignal[j][k]);
    s.series.push_back(std::move(change));
    s.weight = 2.0;
  }
  if (!s.series.empty()) return s;
  s.weight = 1.0;
  for (int j = 1; j <= d.NFILES; ++j) {
    std::vector<double> values;
    for (int k = d.ScanFirstFitIndex[j]; k <= d.ScanLastFitIndex[j]; ++k)
      values.push_back(d.ScanSignal[j][k]);
    s.series.push_back(std::move(values));
  }
  return s;
}

// The noise the differences of the given order along radius show: the
// lower quartile of their magnitudes, scaled to a standard deviation (a
// difference of order n carries (2n choose n) noise variances of its
// series); negative when there are too few.
double NoiseOfDifferencesOfOrder(const DifferencedSeries& s, int order) {
  std::vector<double> e;
  for (std::vector<double> x : s.series) {
    for (int o = 0; o < order && !x.empty(); ++o) {
      for (std::size_t i = 0; i + 1 < x.size(); ++i) x[i] = x[i + 1] - x[i];
      x.pop_back();
    }
    for (const double v : x) e.push_back(std::fabs(v));
  }
  if (e.size() < 20) return -1.0;
  double variances = 1.0;  // (2n choose n)
  for (int i = 1; i <= order; ++i) variances = variances * (order + i) / i;
  // A quarter of the magnitudes of normal deviates lie below 0.3186
  // standard deviations. The lower quartile, not the median: the
  // differences across moving boundaries are few but large.
  return LowerQuartileOf(e) / 0.3186 / std::sqrt(variances * s.weight);
}

// The noise of the scans as their differences along radius give it;
// negative when there are too few points.
struct NoiseOfTheScans {
  // Of the second differences (EstimatedDataNoise before any floor).
  double second = -1.0;
  // The least of the second to fifth differences. Where the noise is small
  // beside the signal's curvature (1e-4 and 1e-5 of the loading), a second
  // difference takes in the moving boundaries (1.1-3 times the noise on
  // scans sharing their radii; on scans of radii of their own also the
  // curvature of the time-invariant profile, up to 18 times), a fourth or
  // fifth a small share of them. On noise alone, where the orders agree,
  // the least lies a few per cent below the noise (1 % on 45 scans of 100
  // points, 6 % on 8 of 50).
  double least = -1.0;
};

// What the noise of the differences is read off: every scan's fit range,
// and its signal and radii over it, as their bits.
std::vector<std::uint32_t> WhatTheNoiseIsReadOff() {
  const auto& d = ScanDataSet;
  std::vector<std::uint32_t> bits;
  const auto add = [&bits](float value) { bits.push_back(std::bit_cast<std::uint32_t>(value)); };
  bits.push_back(static_cast<std::uint32_t>(d.NFILES));
  for (int j = 1; j <= d.NFILES; ++j) {
    bits.push_back(static_cast<std::uint32_t>(d.ScanFirstFitIndex[j]));
    bits.push_back(static_cast<std::uint32_t>(d.ScanLastFitIndex[j]));
    for (int k = d.ScanFirstFitIndex[j]; k <= d.ScanLastFitIndex[j]; ++k) {
      add(d.ScanSignal[j][k]);
      add(d.ScanRadius[j][k]);
    }
  }
  return bits;
}

NoiseOfTheScans ReadNoiseOfTheDifferences() {
  const DifferencedSeries s = SeriesOfTheScans();
  NoiseOfTheScans noise;
  noise.second = NoiseOfDifferencesOfOrder(s, 2);
  noise.least = noise.second;
  for (int order = 3; order <= 5; ++order) {
    const double higher = NoiseOfDifferencesOfOrder(s, order);
    if (higher >= 0.0 && (noise.least < 0.0 || higher < noise.least)) noise.least = higher;
  }
  return noise;
}

// The noise of the differences, kept for the data it was read off: the end
// checks ask for it at every step they judge (74 times in one discrete
// simplex fit, 6 % of its instructions), while the data stay as they are.
// Comparing the data is a small share of reading the noise off them (four
// orders of differences and their lower quartiles).
NoiseOfTheScans NoiseOfTheDifferences() {
  thread_local std::vector<std::uint32_t> readOff;
  thread_local NoiseOfTheScans kept;
  std::vector<std::uint32_t> now = WhatTheNoiseIsReadOff();
  if (now != readOff) {
    kept = ReadNoiseOfTheDifferences();
    readOff = std::move(now);
  }
  return kept;
}

}  // namespace

namespace {

// The noise estimate of data with noise of their own; for data without
// (their second differences below twice the rounding) the floor. The floor stands in only for data
// that carry no noise of their own; under it a misfit of high-signal data would hide behind a
// "noise" several times the real one. 0 when there are too few points.
float NoiseOrItsFloor(const NoiseOfTheScans& differences, double estimate) {
  const double second = differences.second;
  if (second < 0.0) return 0.0f;
  const SignalScale scale = ScaleOfScans();
  if (second >= kNoiseFreeWithinRounding * WrittenRounding(scale))
    return static_cast<float>(estimate);
  return static_cast<float>(std::max(second, NoiseFloorOf(scale)));
}

// The noise a misfit is told against: that of the differences taking in the
// least of the signal, the noise the end checks count in. The second
// differences took in the moving boundaries at 1e-5 of the loading (1.7-3
// times the noise; on scans of radii of their own the time-invariant profile
// besides, 5-18 times), and an rmsd several times the noise passed as a model
// that describes the data.
float NoiseAgainstAMisfit() {
  const NoiseOfTheScans differences = NoiseOfTheDifferences();
  return NoiseOrItsFloor(differences, differences.least);
}

}  // namespace

float EstimatedDataNoise() {
  const NoiseOfTheScans differences = NoiseOfTheDifferences();
  return NoiseOrItsFloor(differences, differences.second);
}

double EndCheckNoise() {
  if (DlsDataMode) return DlsCorrelationNoise();
  if (ScanDataSet.NFILES <= 0) return 0.0;
  const double rounding = WrittenRounding(ScaleOfScans());
  const NoiseOfTheScans differences = NoiseOfTheDifferences();
  // Data with noise of their own (as EstimatedDataNoise tells them) are
  // judged in that noise alone, read off the differences that take in the
  // least of the signal: at 1e-5 of the loading the second differences
  // gave 1.7-3 times the noise, and "converged" stood up to eight of the
  // data's noise variances above the minimum. The
  // model's numerical error is systematic: on the discretisation a fit
  // runs on, the chi-square at a point repeats exactly and follows a smooth
  // curve through the end, so the error shifts the minimum but hides no
  // gain. Counted in, it made the scale four times the noise of clean
  // interference data, and Levenberg-Marquardt settled 13-18 of the data's
  // noise variances above the end a search from it reached.
  if (differences.second >= kNoiseFreeWithinRounding * rounding) return differences.least;
  // Data without noise of their own leave nothing but the numerics between
  // model and data: the objective cannot be told finer than what they
  // leave (the error measured for this fit, else the solver's bound).
  const double modelError =
      FitOutcome.ModelError >= 0.0 ? FitOutcome.ModelError : ModelNumericalError();
  return std::max({differences.second, rounding, modelError});
}

bool EndModelSolvedNoLammEquation() {
  return FitOutcome.ModelErrorNotMeasured == NoLammSolutionMade;
}

void SayModelSolvedNoLammEquation() {
  FitOutcome.ModelErrorNotMeasured = NoLammSolutionMade;
}

void CheckGeometryAndNoise() {
  const auto& mp = ModelParameters;
  const auto& f = FitControl;
  const FluorescenceCorrectionsRecord& fl = CorrectionOptions.Fluorescence;
  if (fl.DepletionOn && (fl.DepletionSFitted || fl.DepletionDFitted ||
                         fl.DepletionAmplitudeFitted || fl.DepletionKsFitted))
    AddFitWarning(SignalDepletionNotApplied() + ": its values were held, not fitted");
  if (mp.MeniscusFitted || ParameterFitted[MeniscusSlot])
    CheckOutcomeAtLimit("meniscus", mp.Meniscus, f.MINMENISCUS, f.MAXMENISCUS);
  if (mp.BottomFitted || ParameterFitted[BottomSlot])
    CheckOutcomeAtLimit("bottom", mp.Bottom, f.MINBOTTOM, f.MAXBOTTOM);
  CheckLogConstantsAtTheirEnds();
  const float noise = DlsDataMode ? DlsCorrelationNoise() : NoiseAgainstAMisfit();
  const float rmsd = f.CurrentRmsd;
  if (!(noise > 0.0f) || !std::isfinite(rmsd)) return;
  // A model that solved no Lamm equation (ls-g*(s), boundaries without
  // diffusion) has no solver's error to be limited by.
  const double modelError = DlsDataMode || EndModelSolvedNoLammEquation() ? 0.0
                            : FitOutcome.ModelError >= 0.0                ? FitOutcome.ModelError
                                                                          : ModelNumericalError();
  const double level = std::hypot(static_cast<double>(noise), modelError);
  if (rmsd <= RmsdFarAboveNoiseFactor * level) return;
  std::string judged = OutcomeFormat("rmsd %.3g times the noise of the data", rmsd / level);
  if (modelError > 0.0) judged += " and the model's numerical error";
  judged += OutcomeFormat(" (about %.2g", level);
  if (modelError > noise)
    judged += OutcomeFormat("; the numerical error of the Lamm solution, about %.2g,", modelError) +
              OutcomeFormat(" exceeds the noise, about %.2g, and limits the fit", noise);
  else if (FitOutcome.ModelError >= 0.0)
    judged += OutcomeFormat("; the model's numerical error, measured, %.2g", modelError);
  AddFitWarning(judged + "): the model does not describe the data");
}

void CheckDiscreteFitOutcome() {
  const auto& mp = ModelParameters;
  if (IsDiscreteSpeciesModel(ModelSelection.Kind)) {
    // Equilibrium data have no time course: s neither moves a boundary nor
    // enters the model, so only M or D and the loadings are checked. The
    // species of correlation functions are sizes and intensities, no
    // sedimenting loadings.
    const bool velocity = !ScanDataSet.EquilibriumDataMode && !DlsDataMode;
    const double w2t = EarliestOmega2t();
    const double span = mp.Bottom > mp.Meniscus && mp.Meniscus > 0.0f
                            ? std::log(static_cast<double>(mp.Bottom) / mp.Meniscus)
                            : 0.0;
    for (int i = 1; i <= NCOMP; ++i) {
      if (!mp.ComponentOn[i] || IsBufferColumn(i)) continue;
      const double s = mp.SedCoefficient[i], m = mp.MassOrD[i];
      const std::string species = OutcomeFormat("species %.0f: ", i);
      if (!std::isfinite(s) || !std::isfinite(m)) {
        AddImpossibleEndWarning(species + "its s or M is not a number");
        continue;
      }
      // Within the first scan's omega^2 t a boundary of this s would have
      // crossed the whole cell: no scan holds anything of it.
      if (velocity && w2t > 0.0 && span > 0.0 && std::fabs(s) * 1e-13 * w2t > span)
        AddImpossibleEndWarning(species + OutcomeFormat("s = %.5g S", s) +
                                " would have crossed the cell before the first scan");
      if (mp.MassOrDFitted[i] && m <= 0.0) {
        AddImpossibleEndWarning(
            species +
            (FitControl.MassInsteadOfD ? OutcomeFormat("M = %g", m) : OutcomeFormat("D = %g", m)) +
            " is not possible");
        continue;
      }
      // No particle meets less friction than the sphere of its mass: an s
      // that high for its M (or D) describes nothing. Only a pair the fit
      // moved; values the user holds are the user's.
      const bool moved = mp.MassOrDFitted[i] || mp.SedCoefficientFitted[i];
      const double ff0 = velocity && moved ? ImpliedFrictionalRatio(i) : 0.0;
      if (ff0 > 0.0 && ff0 < 1.0)
        AddImpossibleEndWarning(
            species + OutcomeFormat("s = %.4g S", s) +
            (FitControl.MassInsteadOfD ? OutcomeFormat(" with M = %.4g", m)
                                       : OutcomeFormat(" with D = %.4g", m)) +
            OutcomeFormat(" needs f/f0 = %.3f, below 1, which no particle has", ff0));
    }
    if (!DlsDataMode) {
      CheckLoadingFractions();
      CheckSpeciesWithoutLoading();
    }
  }
  CheckGeometryAndNoise();
}

std::vector<std::string> FitOutcomeNoteParts() {
  const FitOutcomeRecord& o = FitOutcome;
  if (!o.FitRan) return {};
  std::vector<std::string> parts;
  if (o.Interrupted)
    parts.emplace_back("INTERRUPTED");
  else if (!o.Converged)
    parts.push_back("NOT CONVERGED" + (o.NotConvergedReason.empty()
                                           ? std::string()
                                           : " (" + o.NotConvergedReason + ")"));
  if (o.Impossible) parts.emplace_back("PHYSICALLY IMPOSSIBLE END");
  parts.insert(parts.end(), o.Warnings.begin(), o.Warnings.end());
  return parts;
}

std::string FitOutcomeNote() {
  std::string note;
  for (const std::string& part : FitOutcomeNoteParts()) note += (note.empty() ? "" : "; ") + part;
  return note;
}
