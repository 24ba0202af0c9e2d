#include "models/SolvedModelKept.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "data/CommonRadialGrid.h"
#include "data/ScanDataSet.h"
#include "models/FitDriverSettings.h"
#include "models/FloatingItems.h"
#include "models/GlobalLammState.h"
#include "models/ModelErrorMeasure.h"
#include "models/SimulateModel.h"
#include "models/SimulationArrays.h"
#include "models/TempParameterFile.h"
#include "state/FitControl.h"
#include "state/LammSolverSettings.h"
#include "state/ModelParameters.h"
#include "state/ModelSelection.h"
#include "state/ParameterVector.h"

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

}  // namespace

bool ModelStandsAtThePoint() {
  return LastSolved.simulations == ModelSimulationsBegun() && SolvedAtThisPoint(LastSolved);
}

namespace {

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

void NoteEvaluationSolved(bool solved) {
  if (!solved)
    LastSolved.known = false;
  else if (!KeptSinceTheLastSolve())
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
