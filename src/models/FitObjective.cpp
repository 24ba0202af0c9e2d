#include "models/FitObjective.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "state/LoadOptions.h"
#include "state/ModelSelection.h"
#include "data/CommonRadialGrid.h"
#include "data/DataSetLinks.h"
#include "data/DataSetServices.h"
#include "data/ScanDataSet.h"
#include "state/SolventConditions.h"
#include "models/FitDriver.h"
#include "models/FitOutcomeChecks.h"
#include "models/GlobalLammState.h"
#include "models/LevenbergMarquardt.h"
#include "models/ModelErrorMeasure.h"
#include "models/ParameterPacking.h"
#include "models/ParamsBox.h"
#include "models/SimulateModel.h"
#include "models/SimulationArrays.h"
#include "models/SimulationRoads.h"
#include "models/TempParameterFile.h"
#include "state/ComputationAbort.h"
#include "state/FitControl.h"
#include "state/LammSolverSettings.h"
#include "state/ModelParameters.h"
#include "state/ParameterVector.h"
#include "numerics/RandomNumbers.h"
#include "ui/Boxes.h"

namespace {

void Log(platform::WindowHandle window, const char* text) {
  if (DebugLog) DebugLog(window, text);
}

// Whether slot is a light-scattering species' D or size (or a cumulant
// analysis' mean D), which the model reads by its magnitude. A decay rate
// (or radius) held at 0 gives a flat model whose rmsd no longer changes with
// the slot, and a simplex that lands there never comes back; the magnitude
// keeps the rmsd's slope on both sides of 0. The higher cumulants of a
// cumulant analysis take either sign in a fit: held at 0, a negative trial
// would leave the fit no slope to climb out.
bool ReadByMagnitude(int slot) {
  const ModelKind kind = ModelSelection.Kind;
  if (slot < 1 || slot > 4 || !DlsDataMode || !IsDiscreteSpeciesModel(kind)) return false;
  return kind != ModelKind::CumulantAnalysis || slot == 1;
}

// A slot's value written into the parameters from a point a search holds:
// a value read by its magnitude is written as that magnitude. A search
// may stand on the mirror side of 0 (the simplex crosses it, and
// Levenberg-Marquardt goes on from where it was handed an end), and a
// point there is the same model as its mirror; the parameters hold the
// model, so that no D or size is shown, reported or searched from below 0
// (a two-size fit reported D -7.2e-8 cm^2/s for the smaller spheres).
// Other values are written as they stand: below 0 a species' M or D of
// velocity data has no mirror (the objective holds it at 0, a species that
// does not diffuse), and of equilibrium data the model takes it as it is.
float SlotValueFromPoint(int slot, float value) {
  return ReadByMagnitude(slot) ? std::fabs(value) : value;
}

// Slots 1-4: masses, D or amplitudes that only make sense when positive;
// the association models keep their log10 constant in slot 3.
float ClampMassSlot(int slot, float value) {
  const ModelKind kind = ModelSelection.Kind;
  if (kind == ModelKind::CumulantAnalysis && slot >= 2) return value;
  if (ReadByMagnitude(slot)) return std::fabs(value);
  if (IsDiscreteSpeciesModel(kind))
    return ScanDataSet.EquilibriumDataMode ? value : std::max(value, 0.0f);
  if (IsAssociationKind(kind)) return slot == 3 ? value : std::max(value, 0.0f);
  return value;
}

float ClampSlot(int slot, float value) {
  const FitControlRecord& f = FitControl;
  if (slot <= 4) return ClampMassSlot(slot, value);
  if (slot <= 8) return value;
  // The non-ideal species keep log10 constants in slots 9-12.
  if (slot <= 12) return IsNonidealSpeciesKind(ModelSelection.Kind) ? value : std::max(value, 0.0f);
  if (slot == MeniscusSlot) return std::clamp(value, f.MINMENISCUS, f.MAXMENISCUS);
  if (slot == BottomSlot) return std::clamp(value, f.MINBOTTOM, f.MAXBOTTOM);
  if (slot >= 16 && slot <= 19) return std::max(value, 0.0f);
  if (slot == 23) return std::max(value, 0.0f);
  if (slot == 25 || slot == 27 || slot == 29 || slot == 31 || slot == 33)
    return std::max(value, 0.0f);
  if (slot == 26 || slot == 30 || slot == 34) return std::clamp(value, 0.0f, 1.0f);
  return value;
}

}  // namespace

void HoldLogConstants(float* v) {
  const std::vector<int> slots = FloatingSlotNumbers();
  if (std::all_of(slots.begin(), slots.end(), [](int slot) { return slot == 0; })) return;
  const auto held = SlotLogConstants();
  for (std::size_t k = 0; k < slots.size(); ++k) {
    if (slots[k] == 0) continue;
    const LogConstantRange* range = held[static_cast<std::size_t>(slots[k])].range;
    if (range == nullptr) continue;
    float& value = v[k + 1];
    value = std::clamp(value, static_cast<float>(range->least), static_cast<float>(range->most));
  }
}

namespace {

// The objective's own, stricter unpacking of the settings items.
void UnpackSettingForObjective(int item, float& value) {
  switch (item) {
    case 3:
    case 4:
    case 5:
      if (value < 0.0f) value = 0.0f;
      SetFloatingSetting(item, value);
      return;
    case 7:
      SetFloatingSetting(item, value > 1.0f ? 1.0f : (value <= 0.001f ? 0.001f : value));
      return;
    case 15:
    case 19:
      SetFloatingSetting(item, std::fabs(value));
      return;
    default:
      SetFloatingSetting(item, value);
  }
}

void UnpackForObjective(float* v) {
  HoldLogConstants(v);
  const std::vector<int> items = FloatingItemNumbers();
  const std::vector<int> slots = FloatingSlotNumbers();
  const int n = static_cast<int>(items.size());
  for (int pos = 1; pos <= n; ++pos) {
    const std::size_t k = static_cast<std::size_t>(pos - 1);
    if (items[k] > 0) {
      UnpackSettingForObjective(items[k], v[pos]);
    } else {
      ParameterVector[slots[k]] = ClampSlot(slots[k], v[pos]);
    }
  }
  const ModelKind kind = ModelSelection.Kind;
  if (kind == ModelKind::SelfAssociation124) {
    ParameterVector[2] = 2.0f * ParameterVector[1];
    ParameterVector[12] = 4.0f * ParameterVector[1];
  } else if (kind == ModelKind::SelfAssociation148) {
    ParameterVector[2] = 4.0f * ParameterVector[1];
    ParameterVector[12] = 8.0f * ParameterVector[1];
  }
  ModelParametersRecord& mp = ModelParameters;
  if (ModelSelection.LammGeometry.LinearForceElectrophoresis) {
    // The column keeps its length behind a moving meniscus.
    if (ParameterFitted[BottomSlot]) mp.ElectrophoresisColumnLength = ParameterVector[BottomSlot];
    ParameterVector[BottomSlot] = ParameterVector[MeniscusSlot] + mp.ElectrophoresisColumnLength;
  }
  UnpackParameterVector();
}

}  // namespace

void ApplyObjectivePoint(float* v) {
  UnpackForObjective(v);
}

namespace {

// Calls f(values, count, data) on each block of what a model is solved
// against and leaves beside its parameters: the radii and signals of every
// loaded scan (data true), its model, and the systematic noise solved with
// it.
template <class F>
void ForEachScanBlock(F f) {
  const ScanDataSetRecord& d = ScanDataSet;
  const auto block = [&f](const OneBasedArray<float>& a, bool data) {
    if (a.size() > 0) f(&a[a.lo()], static_cast<std::size_t>(a.size()), data);
  };
  for (int j = 1; j <= d.NFILES; ++j) {
    if (j <= d.ScanRadius.hi()) block(d.ScanRadius[j], true);
    if (j <= d.ScanSignal.hi()) block(d.ScanSignal[j], true);
    if (j <= d.ScanModel.hi()) block(d.ScanModel[j], false);
  }
  block(CommonRadialGrid.TINoise, false);
  block(CommonRadialGrid.RINoise, false);
}

// Everything a solve of the model reads, gathered in one place: the values
// floated and held, the model, the data set, the solver's settings (with
// the run state they carry), and the rest of its inputs beside them
// (ModelInputsBesideTheFloatedValues: the switches, corrections, solvent,
// the scans' headers and fitted range, the least bottom a floated bottom
// may reach, a distribution's grid). The scans' radii and signals are
// compared bit for bit apart (ScansAsSolved). Two states of equal inputs
// solve the same model; a model is used again only where they are equal.
struct SolverInputs {
  std::array<float, ParameterCount + 1> parameters{};
  ModelKind kind{};
  std::uint64_t dataSet = 0;
  LammSolverSettingsRecord settings;
  std::vector<double> beside;
  bool operator==(const SolverInputs&) const = default;
};

SolverInputs SolverInputsNow() {
  return {ParameterVector, ModelSelection.Kind, ScanDataSet.Generation, LammSolverSettings,
          ModelInputsBesideTheFloatedValues()};
}

// The model SimplexSim solved last, with what it was solved from and the
// scans it left. Searches evaluate one point again and again: a
// Levenberg-Marquardt step too small for a float to hold, a check of an
// end the search has just evaluated. Every solution of one point on one
// discretisation gives the same model, so where the arrays still hold the
// model of the very inputs and data an evaluation asks for, the model
// stands already and is not solved again.
struct SolvedModel {
  bool known = false;
  std::uint64_t simulations = 0;
  SolverInputs inputs;
  // The scans as the model was solved: the data (every scan's radii and
  // signals) and the model (every scan's model, the systematic noise), each
  // in the order ForEachScanBlock walks them. Shared with the copy of this
  // model kept to be put back (SolvedModelKept): written only while no copy
  // holds them. The data stay shared from one solve to the next while they do not
  // change: copied anew at every solve, they cost a search of large scans
  // more than the rest of its bookkeeping.
  std::shared_ptr<std::vector<float>> data, model;
};

SolvedModel LastSolved;

// Whether the scans hold, bit for bit, what they held when the model of m
// was solved: all of it, or only the data (the radii and signals).
bool ScansAsSolved(const SolvedModel& m, bool dataOnly) {
  if (!m.data || !m.model) return false;
  const std::vector<float>& data = *m.data;
  const std::vector<float>& model = *m.model;
  std::size_t inData = 0, inModel = 0;
  bool same = true;
  ForEachScanBlock([&](const float* values, std::size_t count, bool isData) {
    const std::vector<float>& kept = isData ? data : model;
    std::size_t& at = isData ? inData : inModel;
    same = same && at + count <= kept.size() &&
           ((dataOnly && !isData) ||
            std::memcmp(values, kept.data() + at, count * sizeof(float)) == 0);
    at += count;
  });
  return same && inData == data.size() && inModel == model.size();
}

// Whether m was solved from the inputs the records hold now, and the
// scans hold what m's solve left in them.
bool SolvedAtThisPoint(const SolvedModel& m) {
  return m.known && m.inputs == SolverInputsNow() && ScansAsSolved(m, false);
}

// Whether the arrays hold the model of the point just unpacked.
bool ModelStandsAtThePoint() {
  return LastSolved.simulations == ModelSimulationsBegun() && SolvedAtThisPoint(LastSolved);
}

void KeepSolvedModel() {
  SolvedModel& m = LastSolved;
  m.known = true;
  m.simulations = ModelSimulationsBegun();
  m.inputs = SolverInputsNow();
  std::size_t dataFloats = 0, modelFloats = 0;
  ForEachScanBlock([&](const float*, std::size_t count, bool isData) {
    (isData ? dataFloats : modelFloats) += count;
  });
  const bool dataKept = m.data && m.data->size() == dataFloats && m.model && ScansAsSolved(m, true);
  if (!dataKept) {
    m.data = std::make_shared<std::vector<float>>();
    m.data->reserve(dataFloats);
  }
  if (!m.model || m.model.use_count() > 1) m.model = std::make_shared<std::vector<float>>();
  m.model->clear();
  m.model->reserve(modelFloats);
  ForEachScanBlock([&](const float* values, std::size_t count, bool isData) {
    if (!isData)
      m.model->insert(m.model->end(), values, values + count);
    else if (!dataKept)
      m.data->insert(m.data->end(), values, values + count);
  });
}

// Whether the key was taken after the solution the arrays hold (by
// SimulateModel itself, NoteModelSolved).
bool KeptSinceTheLastSolve() {
  return LastSolved.known && LastSolved.simulations == ModelSimulationsBegun();
}

}  // namespace

struct SolvedModelKept::State {
  ScanArrays scanModel;
  SpeciesSignalsRecord species;
  OneBasedArray<float> tiNoise, removedTiNoise, riNoise;
  ModelParametersRecord parameters;
  std::array<float, ParameterCount + 1> vector{};
  FloatingSettingValues settings;
  LammSolverSettingsRecord solver;
  GlobalLammRunStateRecord run;
  float rmsd = 0.0f, pointCount = 0.0f;
  float gridMeniscus = 0.0f, gridBottom = 0.0f;
  SolvedModel key;
};

namespace {

using KeptState = SolvedModelKept::State;

// Whether a solve writes nothing but what a KeptState holds: the species'
// solver objects. The engines of the global arrays leave their own work
// arrays and grids, and a nonlinear detector its transform of the data.
bool SolvesIntoKeptRecords() {
  return SimulatedBySolverObjects() && !CorrectionOptions.Fluorescence.NonlinearDetectionOn;
}

// The model the arrays hold, with its key (assigned into k, whose arrays
// are reused).
void TakeState(KeptState& k) {
  k.scanModel = ScanDataSet.ScanModel;
  k.species = SpeciesSignals;
  const CommonRadialGridRecord& g = CommonRadialGrid;
  k.tiNoise = g.TINoise;
  k.removedTiNoise = g.RemovedTINoise;
  k.riNoise = g.RINoise;
  k.parameters = ModelParameters;
  k.vector = ParameterVector;
  k.settings = SaveFloatingSettings();
  k.solver = LammSolverSettings;
  k.run = GlobalLammRun;
  k.rmsd = FitControl.CurrentRmsd;
  k.pointCount = FitControl.FitPointCount;
  k.gridMeniscus = FitDriverSettings.GridMeniscus;
  k.gridBottom = FitDriverSettings.GridBottom;
  k.key = LastSolved;
}

// Puts k back (its rmsd too where `rmsd`); the arrays then hold its model
// as they did when it was solved.
void PutStateBack(const KeptState& k, bool rmsd) {
  // Copied into the arrays that stand, not moved: the plots' model curves
  // read the scans' model rows where they lie, and a copy of equal size
  // keeps every row where it was.
  ScanDataSet.ScanModel = k.scanModel;
  SpeciesSignals = k.species;
  CommonRadialGridRecord& g = CommonRadialGrid;
  g.TINoise = k.tiNoise;
  g.RemovedTINoise = k.removedTiNoise;
  g.RINoise = k.riNoise;
  ModelParameters = k.parameters;
  ParameterVector = k.vector;
  RestoreFloatingSettings(k.settings);
  LammSolverSettings = k.solver;
  GlobalLammRun = k.run;
  if (rmsd) {
    FitControl.CurrentRmsd = k.rmsd;
    FitControl.FitPointCount = k.pointCount;
  }
  // The radial grid follows the meniscus and bottom: where a point between
  // moved them, it is made again for those of the model put back, as the
  // objective makes it.
  FitDriverSettingsRecord& d = FitDriverSettings;
  if (d.GridMeniscus != k.gridMeniscus || d.GridBottom != k.gridBottom) {
    MakeRadialGrid();
    d.GridMeniscus = k.gridMeniscus;
    d.GridBottom = k.gridBottom;
  }
  LastSolved = k.key;
  LastSolved.simulations = ModelSimulationsBegun();
}

}  // namespace

void NoteModelSolved() {
  KeepSolvedModel();
}

SolvedModelKept::SolvedModelKept() {
  if (!SolvesIntoKeptRecords() || !ModelStandsAtThePoint()) return;
  kept_ = std::make_unique<KeptState>();
  TakeState(*kept_);
}

SolvedModelKept::~SolvedModelKept() {
  PutBack();
}

bool SolvedModelKept::PutBack() {
  if (!kept_) return false;
  PutStateBack(*kept_, true);
  kept_.reset();
  return true;
}

float SimplexSim(float* v, platform::WindowHandle window) {
  Log(window, "\nEnter SimplexSim");
  FitControlRecord& f = FitControl;
  FitDriverSettingsRecord& g = FitDriverSettings;
  // A fit whose stop is held ends: no evaluation after the stop computes a
  // model, but for the one of the best point that the fit lets the stop go
  // for (EndFitAtItsStop).
  if (ComputationAbort.StopHeld()) f.FitAbort = true;
  if (f.FitAbort) return FitAbortRmsd;
  if (g.GridMeniscus == 0.0f || g.GridBottom == 0.0f) {
    MakeRadialGrid();
    g.GridMeniscus = ParameterVector[MeniscusSlot];
    g.GridBottom = ParameterVector[BottomSlot];
  }
  UnpackForObjective(v);
  const ModelParametersRecord& mp = ModelParameters;
  if (mp.Meniscus != g.GridMeniscus || mp.Bottom != g.GridBottom) {
    MakeRadialGrid();
    g.GridMeniscus = mp.Meniscus;
    g.GridBottom = mp.Bottom;
  }
  ++f.EvaluationCount;
  ++f.SimulationCount;
  if (FitDisplayLinks.ShowEvaluationProgress)
    FitDisplayLinks.ShowEvaluationProgress(window, EvaluationProgressLine(),
                                           EvaluationProgressSecondLine());
  // A simulation that failed (refused by the solver or an engine, its
  // message shown) leaves no model of this point: the arrays hold nothing or
  // an earlier evaluation's model, whose rmsd is not this point's.
  const bool stands = ModelStandsAtThePoint();
  const bool simulated = stands || SimulateModel(window);
  // A model cut short by a stop or a failure has no value of its own: it
  // ranks as the worst point, so that a stopped fit does not end at it.
  const bool cutShort = ComputationAbort;
  if (!stands) {
    if (!simulated || cutShort)
      LastSolved.known = false;
    else if (!KeptSinceTheLastSolve())
      KeepSolvedModel();
  }
  if (KeyPressed()) ComputationAbort = true;
  if (ComputationAbort) {
    ComputationAbort = false;
    f.FitAbort = true;
  }
  float r = ScanRmsd();
  // A nonlinear detector's fit is judged on the data as measured.
  float measured = 0.0f;
  if (SimulationRoads.NonlinearDetectionRmsd && SimulationRoads.NonlinearDetectionRmsd(measured)) {
    r = measured;
    f.CurrentRmsd = measured;
  }
  Log(window, " --> SimplexSim DONE");
  // A model that is no number there (a parameter the kernel cannot take)
  // ranks as the worst point, like one that could not be computed: a
  // comparison with NaN is never true, and the simplex would neither leave
  // it nor meet its tolerance.
  if (!simulated && !cutShort) f.CurrentRmsd = FitAbortRmsd;
  if (!simulated || cutShort || !std::isfinite(r)) return FitAbortRmsd;
  return r;
}

namespace {

std::string PrintedText(const char* format, auto... values) {
  const int size = std::snprintf(nullptr, 0, format, values...);
  std::string text(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  std::snprintf(text.data(), text.size() + 1, format, values...);
  return text;
}

}  // namespace

std::string EvaluationProgressLine() {
  const FitControlRecord& f = FitControl;
  switch (FitDriverSettings.OptimizerKind) {
    case OptimizerChoice::LevenbergMarquardt:
      return PrintedText("sim #%d, ML step #%d, step #%d    ", f.SimulationCount, f.OptimizerStep,
                         f.EvaluationCount);
    case OptimizerChoice::SimulatedAnnealing:
      return PrintedText("sim #%d, SA step #%d, step#%d, T=%.3f    ", f.SimulationCount,
                         f.OptimizerStep, f.EvaluationCount,
                         static_cast<double>(f.AnnealTemperature));
    case OptimizerChoice::Simplex:
      break;
  }
  return PrintedText("s%d, step #%d     ", f.OptimizerStep, f.EvaluationCount);
}

std::string EvaluationProgressSecondLine() {
  if (FitDriverSettings.OptimizerKind != OptimizerChoice::LevenbergMarquardt) return {};
  const MarquardtWorkArraysRecord& w = MarquardtWork;
  return PrintedText("testrmsd=%f (n=%.0f,lambda=%.1e          )", w.MarquardtRmsd,
                     w.MarquardtPointCount, w.alamda);
}

// The floating items: the settings of the corrections and the fitted slots.

namespace {

// Density of water, which turns a floating vbar into v*rho.
constexpr float kWaterDensity = 0.99823f;
constexpr int kSettingItems = 20;

FluorescenceCorrectionsRecord& Fluorescence() {
  return CorrectionOptions.Fluorescence;
}
BufferMismatchSettingsRecord& Buffer() {
  return CorrectionOptions.BufferMismatch;
}

int FloatingSettingCount() {
  int a = 0;
  for (int item = 1; item <= kSettingItems; ++item) a += FloatingSettingOn(item) ? 1 : 0;
  return a;
}

}  // namespace

bool FloatingSettingOn(int item) {
  const FluorescenceCorrectionsRecord& fl = Fluorescence();
  const BufferMismatchSettingsRecord& bm = Buffer();
  const bool photophysics = fl.DriftOn && fl.PhotophysicsOn;
  switch (item) {
    case 1:
      return FitDriverSettings.VbarFloating && InhomogeneousSolventOn;
    case 2:
      return fl.ShadowOn && fl.ShadowFitted;
    case 3:
      return CorrectionOptions.WienerSkewing.On && CorrectionOptions.WienerSkewing.MagnitudeFitted;
    case 4:
      return photophysics && fl.ExponentialDriftFitted;
    case 5:
      return photophysics && fl.LimitingSignalFitted;
    case 6:
      return fl.DriftOn && fl.LinearDriftOn && fl.LinearDriftFitted;
    case 7:
      return fl.ConvolutionOn && fl.ConvolutionWidthFitted;
    case 8:
      return fl.MagnificationGradientOn && fl.MagnificationGradientFitted;
    case 9:
      return fl.NonlinearDetectionOn && fl.NonlinearExponentFitted;
    case 10:
    case 11:
    case 12:
    case 13:
      // The signal depletion: no simulation applies it, so no fit floats it
      // (a floated value would be "found" where the data never saw it).
      return false;
    case 14:
      return bm.On && bm.BufferSignalFitted && !ModelParameters.LinearConcentrations;
    case 15:
      return bm.On && bm.BufferDOrMbFitted;
    case 16:
      return bm.On && bm.BufferSFitted;
    case 17:
      return bm.On && bm.MeniscusMismatchOn && bm.MeniscusDifferenceFitted;
    case 18:
      return bm.On && bm.MeniscusMismatchOn && bm.ConcentrationRatioFitted;
    case 19:
      return bm.On && bm.DifferentReferenceBuffer && bm.ReferenceDOrMbFitted;
    case 20:
      return bm.On && bm.DifferentReferenceBuffer && bm.ReferenceSFitted;
    default:
      return false;
  }
}

float FloatingSettingValue(int item) {
  const FluorescenceCorrectionsRecord& fl = Fluorescence();
  const BufferMismatchSettingsRecord& bm = Buffer();
  const bool mass = FitControl.MassInsteadOfD;
  switch (item) {
    case 1:
      return FitDriverSettings.ApparentVbarOn ? FitDriverSettings.ApparentVbar
                                              : SolventConditions.VBAR;
    case 2:
      return fl.ShadowRadius;
    case 3:
      return CorrectionOptions.WienerSkewing.Magnitude;
    case 4:
      return fl.ExponentialDriftRate;
    case 5:
      return fl.LimitingSignal;
    case 6:
      return fl.LinearDrift;
    case 7:
      return fl.ConvolutionWidth;
    case 8:
      return fl.MagnificationGradient;
    case 9:
      return fl.NonlinearExponent;
    case 10:
      return fl.DepletionS;
    case 11:
      return fl.DepletionD;
    case 12:
      return fl.DepletionAmplitude;
    case 13:
      return fl.DepletionLogKs;
    case 14:
      return static_cast<float>(bm.BufferSignal);
    case 15:
      return static_cast<float>(mass ? bm.BufferMb : bm.BufferD);
    case 16:
      return static_cast<float>(bm.BufferS);
    case 17:
      return static_cast<float>(bm.MeniscusDifference);
    case 18:
      return static_cast<float>(bm.ConcentrationRatio);
    case 19:
      return static_cast<float>(mass ? bm.ReferenceMb : bm.ReferenceD);
    case 20:
      return static_cast<float>(bm.ReferenceS);
    default:
      assert(false && "no such floating setting");
      return 0.0f;
  }
}

void SetFloatingSetting(int item, float value) {
  FluorescenceCorrectionsRecord& fl = Fluorescence();
  BufferMismatchSettingsRecord& bm = Buffer();
  const bool mass = FitControl.MassInsteadOfD;
  switch (item) {
    case 1:
      if (FitDriverSettings.ApparentVbarOn) {
        FitDriverSettings.ApparentVbar = value;
      } else {
        SolventConditions.VBAR = value;
        SolventConditions.VbarRho = value * kWaterDensity;
      }
      return;
    case 2:
      fl.ShadowRadius = value;
      return;
    case 3:
      CorrectionOptions.WienerSkewing.Magnitude = value;
      return;
    case 4:
      fl.ExponentialDriftRate = value;
      return;
    case 5:
      fl.LimitingSignal = value;
      return;
    case 6:
      fl.LinearDrift = value;
      return;
    case 7:
      fl.ConvolutionWidth = value;
      return;
    case 8:
      fl.MagnificationGradient = value;
      return;
    case 9:
      fl.NonlinearExponent = value;
      return;
    case 10:
      fl.DepletionS = value;
      return;
    case 11:
      fl.DepletionD = value;
      return;
    case 12:
      fl.DepletionAmplitude = value;
      return;
    case 13:
      fl.DepletionLogKs = value;
      return;
    case 14:
      bm.BufferSignal = value;
      return;
    case 15:
      (mass ? bm.BufferMb : bm.BufferD) = value;
      return;
    case 16:
      bm.BufferS = value;
      return;
    case 17:
      bm.MeniscusDifference = value;
      return;
    case 18:
      bm.ConcentrationRatio = value;
      return;
    case 19:
      (mass ? bm.ReferenceMb : bm.ReferenceD) = value;
      return;
    case 20:
      bm.ReferenceS = value;
      return;
    default:
      assert(false && "no such floating setting");
  }
}

FloatingSettingValues SaveFloatingSettings() {
  const FluorescenceCorrectionsRecord& fl = Fluorescence();
  const BufferMismatchSettingsRecord& bm = Buffer();
  FloatingSettingValues v;
  v.Vbar = SolventConditions.VBAR;
  v.VbarRho = SolventConditions.VbarRho;
  v.ApparentVbar = FitDriverSettings.ApparentVbar;
  v.ShadowRadius = fl.ShadowRadius;
  v.WienerMagnitude = CorrectionOptions.WienerSkewing.Magnitude;
  v.ExponentialDriftRate = fl.ExponentialDriftRate;
  v.LimitingSignal = fl.LimitingSignal;
  v.LinearDrift = fl.LinearDrift;
  v.ConvolutionWidth = fl.ConvolutionWidth;
  v.MagnificationGradient = fl.MagnificationGradient;
  v.NonlinearExponent = fl.NonlinearExponent;
  v.DepletionS = fl.DepletionS;
  v.DepletionD = fl.DepletionD;
  v.DepletionAmplitude = fl.DepletionAmplitude;
  v.DepletionLogKs = fl.DepletionLogKs;
  v.BufferSignal = bm.BufferSignal;
  v.BufferD = bm.BufferD;
  v.BufferMb = bm.BufferMb;
  v.BufferS = bm.BufferS;
  v.MeniscusDifference = bm.MeniscusDifference;
  v.ConcentrationRatio = bm.ConcentrationRatio;
  v.ReferenceD = bm.ReferenceD;
  v.ReferenceMb = bm.ReferenceMb;
  v.ReferenceS = bm.ReferenceS;
  return v;
}

void RestoreFloatingSettings(const FloatingSettingValues& v) {
  FluorescenceCorrectionsRecord& fl = Fluorescence();
  BufferMismatchSettingsRecord& bm = Buffer();
  SolventConditions.VBAR = v.Vbar;
  SolventConditions.VbarRho = v.VbarRho;
  FitDriverSettings.ApparentVbar = v.ApparentVbar;
  fl.ShadowRadius = v.ShadowRadius;
  CorrectionOptions.WienerSkewing.Magnitude = v.WienerMagnitude;
  fl.ExponentialDriftRate = v.ExponentialDriftRate;
  fl.LimitingSignal = v.LimitingSignal;
  fl.LinearDrift = v.LinearDrift;
  fl.ConvolutionWidth = v.ConvolutionWidth;
  fl.MagnificationGradient = v.MagnificationGradient;
  fl.NonlinearExponent = v.NonlinearExponent;
  fl.DepletionS = v.DepletionS;
  fl.DepletionD = v.DepletionD;
  fl.DepletionAmplitude = v.DepletionAmplitude;
  fl.DepletionLogKs = v.DepletionLogKs;
  bm.BufferSignal = v.BufferSignal;
  bm.BufferD = v.BufferD;
  bm.BufferMb = v.BufferMb;
  bm.BufferS = v.BufferS;
  bm.MeniscusDifference = v.MeniscusDifference;
  bm.ConcentrationRatio = v.ConcentrationRatio;
  bm.ReferenceD = v.ReferenceD;
  bm.ReferenceMb = v.ReferenceMb;
  bm.ReferenceS = v.ReferenceS;
}

bool SlotFloats(int slot) {
  if (ParameterFitted[static_cast<std::size_t>(slot)] == 0) return false;
  // A species switched off is no part of the model: the data cannot
  // determine its values, so a fit leaves them as the user typed them,
  // whatever fit ticks they keep for when it is switched on again.
  const ModelKind kind = ModelSelection.Kind;
  if (slot > 3 * NCOMP || !IsDiscreteSpeciesModel(kind) || kind == ModelKind::CumulantAnalysis)
    return true;
  const int species = (slot - 1) % NCOMP + 1;
  return ModelParameters.ComponentOn[static_cast<std::size_t>(species)] != 0;
}

std::vector<int> FloatingItemNumbers() {
  std::vector<int> items;
  for (int item = 1; item <= kSettingItems; ++item)
    if (FloatingSettingOn(item)) items.push_back(item);
  for (int k = 1; k <= ParameterCount; ++k)
    if (SlotFloats(k)) items.push_back(0);
  return items;
}

std::vector<int> FloatingSlotNumbers() {
  std::vector<int> slots(static_cast<std::size_t>(FloatingSettingCount()), 0);
  for (int k = 1; k <= ParameterCount; ++k)
    if (SlotFloats(k)) slots.push_back(k);
  return slots;
}

std::vector<float> FloatingValues() {
  const std::vector<int> items = FloatingItemNumbers();
  const std::vector<int> slots = FloatingSlotNumbers();
  std::vector<float> values;
  for (std::size_t k = 0; k < items.size(); ++k)
    values.push_back(items[k] > 0 ? FloatingSettingValue(items[k]) : ParameterVector[slots[k]]);
  return values;
}

namespace {

// The packing clamps: values the optimisers must not start from.
float PackClamp(int item, float value) {
  const bool mass = FitControl.MassInsteadOfD;
  switch (item) {
    case 1:
      return value < 0.0f ? 0.01f : value;
    case 15:
      return !mass && value < 0.01f ? 0.01f : value;
    case 18:
      return value < 0.0001f ? 0.0001f : value;
    case 19:
      return !mass && value < 0.0f ? 0.01f : value;
    default:
      return value;
  }
}

// A buffer D or Mb from a vector: a magnitude within physical limits.
float BufferMassOrD(float value) {
  const float m = std::fabs(value);
  if (FitControl.MassInsteadOfD) return m < 10.0f ? 10.0f : m;
  return std::clamp(m, 0.01f, 1000.0f);
}

}  // namespace

int PackFloating(int capacity, float* vector) {
  const std::vector<int> items = FloatingItemNumbers();
  const std::vector<int> slots = FloatingSlotNumbers();
  const int n = static_cast<int>(items.size());
  for (int pos = 1; pos <= n; ++pos) {
    const std::size_t k = static_cast<std::size_t>(pos - 1);
    float value = ParameterVector[slots[k]];
    if (items[k] > 0) {
      const float raw = FloatingSettingValue(items[k]);
      value = PackClamp(items[k], raw);
      if (value != raw) SetFloatingSetting(items[k], value);
    }
    if (vector != nullptr && pos <= capacity) vector[pos] = value;
  }
  return n;
}

void UnpackFloating(float* vector) {
  HoldLogConstants(vector);
  const std::vector<int> items = FloatingItemNumbers();
  const std::vector<int> slots = FloatingSlotNumbers();
  const int n = static_cast<int>(items.size());
  for (int pos = 1; pos <= n; ++pos) {
    const std::size_t k = static_cast<std::size_t>(pos - 1);
    float& v = vector[pos];
    switch (items[k]) {
      case 0:
        ParameterVector[slots[k]] = SlotValueFromPoint(slots[k], v);
        continue;
      case 1:
      case 3:
      case 4:
      case 5:
        if (v < 0.0f) v = 0.0f;
        SetFloatingSetting(items[k], v);
        continue;
      case 2:
        SetFloatingSetting(2, std::clamp(v, 0.01f, 1.0f));
        continue;
      case 7:
        SetFloatingSetting(7, v < 0.0f ? 0.01f : std::min(v, 1.0f));
        continue;
      case 8:
        SetFloatingSetting(8, std::clamp(v, 0.5f, 2.0f));
        continue;
      case 14:
        SetFloatingSetting(14, std::max(v, 0.0f));
        continue;
      case 15:
      case 19:
        SetFloatingSetting(items[k], BufferMassOrD(v));
        continue;
      case 18:
        SetFloatingSetting(18, v <= 0.0001f ? 0.0001f : v);
        continue;
      default:
        SetFloatingSetting(items[k], v);
    }
  }
  UnpackParameterVector();
}

void ApplyVertex(float* vertex) {
  HoldLogConstants(vertex);
  const std::vector<int> items = FloatingItemNumbers();
  const std::vector<int> slots = FloatingSlotNumbers();
  const int n = static_cast<int>(items.size());
  for (int pos = 1; pos <= n; ++pos) {
    const std::size_t k = static_cast<std::size_t>(pos - 1);
    float& v = vertex[pos];
    const int item = items[k];
    if (item == 0) {
      ParameterVector[slots[k]] = SlotValueFromPoint(slots[k], v);
      continue;
    }
    if ((item == 3 || item == 4 || item == 5) && v < 0.0f) v = 0.0f;
    SetFloatingSetting(item, item == 15 || item == 19 ? std::fabs(v) : v);
  }
  UnpackParameterVector();
}

float FoldedInto(float v, float lo, float hi) {
  const float width = hi - lo;
  if (!(width > 0.0f)) return lo;
  // A value within is kept to its last digit: taken apart from lo and put
  // back, a mass within +-1e13 Da was rounded to whole millions.
  if (v >= lo && v <= hi) return v;
  const double span = static_cast<double>(width);
  double u = std::fmod(static_cast<double>(v) - lo, 2.0 * span);
  if (u < 0.0) u += 2.0 * span;
  if (u > span) u = 2.0 * span - u;
  return std::clamp(static_cast<float>(lo + u), lo, hi);
}

namespace {

// A cell end spread by a third of its range around x and folded back into
// [lo, hi] at the limits. Clamped instead, every vertex drawn beyond a limit
// sat on it: two such vertices made the simplex flat in that coordinate, and
// it crept along the limit and ended there, far from the minimum.
float SpreadInside(float x, float lo, float hi) {
  return FoldedInto(x + GaussianRandom((hi - lo) / 3.0f), lo, hi);
}

// Vertex coordinate of slot k in a fresh simplex, given the first vertex's
// value x and the relative spread r. Absolute spreads let log10 constants,
// the cell ends and the time offset move away from a start at 0.
float SpreadSlotFreely(int k, float x, float current, float r) {
  const FitControlRecord& f = FitControl;
  const ModelKind kind = ModelSelection.Kind;
  auto relative = [&] { return x + GaussianRandom(r * x); };
  auto withAbsolute = [&] { return relative() + GaussianRandom(0.3f * r); };
  const bool sa = kind == ModelKind::SelfAssociation124 || kind == ModelKind::SelfAssociation148;
  if ((k == 3 || k == 7) && sa) return withAbsolute();
  if (k <= 2 && IsAssociationKind(kind)) return std::max(current, 0.0f);
  if (k >= 2 && k <= 4 && kind == ModelKind::CumulantAnalysis) {
    // A cumulant started at 0 is spread on the scale of the mean D's power.
    const float scale = std::pow(std::fabs(ParameterVector[1]), static_cast<float>(k));
    return relative() + GaussianRandom(r * scale);
  }
  if (k <= 4 && !IsAssociationKind(kind))
    return ScanDataSet.EquilibriumDataMode ? current : std::max(current, 0.0f);
  if (k >= 9 && k <= 12)
    return IsNonidealSpeciesKind(kind) ? withAbsolute() : std::max(current, 0.0f);
  if (k >= 16 && k <= 19) return std::max(current, 0.0f);
  if (k == MeniscusSlot) return SpreadInside(x, f.MINMENISCUS, f.MAXMENISCUS);
  if (k == BottomSlot) return SpreadInside(x, f.MINBOTTOM, f.MAXBOTTOM);
  if (k == 15 || k == 22) return withAbsolute();
  if (k == 23 || k == 25 || k == 27 || k == 29 || k == 31 || k == 33)
    return std::max(relative(), 0.0f);
  if (k == 26 || k == 30 || k == 34) return std::clamp(relative(), 0.0f, 1.0f);
  if (k == 24) return x + GaussianRandom(x) + GaussianRandom(100.0f);
  return current;
}

// A logarithm of a constant spread beyond its range is folded back into
// it, as a cell end is: clamped, the vertices beyond would sit on the end
// together and leave the simplex flat along it (range: the slot's, nullptr
// where it holds no logarithm).
float SpreadSlot(int k, float x, float current, float r, const LogConstantRange* range) {
  const float v = SpreadSlotFreely(k, x, current, r);
  if (range == nullptr) return v;
  const auto lo = static_cast<float>(range->least), hi = static_cast<float>(range->most);
  const float folded = v > hi ? 2.0f * hi - v : (v < lo ? 2.0f * lo - v : v);
  return std::clamp(folded, lo, hi);
}

}  // namespace

void InitialSimplex(int n, float** p) {
  const float r = FitDriverSettings.SimplexRandomization;
  for (int j = 2; j <= n + 1; ++j)
    for (int i = 1; i <= n; ++i) p[j][i] = p[1][i] + FitSpreads::Draw(r * p[1][i]);
  // Without a model the vector belongs to another fit: relative spread only.
  const std::vector<int> slots = FloatingSlotNumbers();
  if (static_cast<int>(slots.size()) != n) return;
  const auto held = SlotLogConstants();
  for (int pos = 1; pos <= n; ++pos) {
    const int k = slots[static_cast<std::size_t>(pos - 1)];
    if (k == 0) continue;
    const LogConstantRange* range = held[static_cast<std::size_t>(k)].range;
    for (int j = 2; j <= n + 1; ++j) p[j][pos] = SpreadSlot(k, p[1][pos], p[j][pos], r, range);
  }
}
