#pragma once
// The objective of every discrete-species fit: the floating items of a
// vector (in the order of models/FitDriver.h) are written into the model,
// all loaded scans are simulated and the rmsd of data minus model over the
// fit ranges (ScanRmsd) is returned. A key press during a fit turns into
// FitControl.FitAbort here; from then on every evaluation returns
// FitAbortRmsd without simulating. The floating items of models/FitDriver.h
// (their order, packing and clamps) are kept beside the objective.

#include <memory>
#include <string>
#include <vector>

#include "models/NelderMead.h"
#include "platform/Platform.h"

inline constexpr float FitAbortRmsd = FailedEvaluationValue;

// The rmsd of the model at v[1..n]; may clamp entries of v (negative Wiener
// skew, kbleach and Alim become 0). A point whose simulation failed (or was
// cut short) has no rmsd: it returns FitAbortRmsd, and CurrentRmsd says so.
float SimplexSim(float* v, platform::WindowHandle window);

// Tells the objective that the arrays hold the model just solved from the
// records as they stand (SimulateModel on the road that solves nothing
// beside them): a search that evaluates that very point next (a fit after a
// Run of its start) takes it as standing instead of solving it again. A
// point the search comes back to after others is solved again: copies of
// the models between, kept for such returns, saved one solve in 46 of a
// fit and cost more than that in keeping them, and held a large share of
// the fit's memory.
void NoteModelSolved();

// Keeps the model the arrays hold while it lives, and puts it back as it
// ends, where that model stands at the very values, inputs, settings and
// data it was solved for (as SimplexSim judges a model that stands). A road
// that solves the model elsewhere (a finer probe of its error, points along
// lines through an end) only to leave it standing where it was puts this
// copy back instead of solving the point once more: every solution of one
// point on one discretisation gives the same model, so the copy is, bit for
// bit, what that solve would leave: each scan's model, the species' signals
// and amplitudes, the systematic noise, the parameters with the loadings
// solved with them, the floating settings, the solver's settings and the
// run state a solve leaves in them and in the run record, the rmsd and its
// point count, the radial grid of that meniscus and bottom, and the
// objective's knowledge that the arrays hold this model. Where no model
// stood, nothing is kept (Kept() is false) and the caller solves the point
// as before. The fit's counters are the caller's.
class SolvedModelKept {
 public:
  SolvedModelKept();
  ~SolvedModelKept();
  SolvedModelKept(const SolvedModelKept&) = delete;
  SolvedModelKept& operator=(const SolvedModelKept&) = delete;
  // Whether a model was kept, to be put back.
  bool Kept() const { return kept_ != nullptr; }
  // Puts the kept model back now (at most once; the end of the keeper then
  // puts back nothing). False where nothing was kept.
  bool PutBack();

  struct State;

 private:
  std::unique_ptr<State> kept_;
};

// The floating items of the discrete fits, in the order models/FitDriver.h
// gives them: every optimiser's vector and the model read and written
// through them.

// Spreads vertices 2..n+1 of p[1..n+1][1..n] around vertex 1 with the
// clock-seeded Gaussian generator (SimplexRandomization relative spread,
// absolute spreads and limits for the slots that need them).
void InitialSimplex(int n, float** p);

// Whether settings item (1..20) floats now, and its value in the model.
bool FloatingSettingOn(int item);
float FloatingSettingValue(int item);
void SetFloatingSetting(int item, float value);

// Every value a floating setting may hold, whether it floats now or not, in
// its owner's precision (the buffer's values are doubles) and in both forms
// of the buffer's and the reference's D or Mb: what a search made of many
// refits takes before it starts and gives back when it ends.
struct FloatingSettingValues {
  float Vbar = 0.0f, VbarRho = 0.0f, ApparentVbar = 0.0f;
  float ShadowRadius = 0.0f, WienerMagnitude = 0.0f, ExponentialDriftRate = 0.0f;
  float LimitingSignal = 0.0f, LinearDrift = 0.0f, ConvolutionWidth = 0.0f;
  float MagnificationGradient = 0.0f, NonlinearExponent = 0.0f;
  float DepletionS = 0.0f, DepletionD = 0.0f, DepletionAmplitude = 0.0f, DepletionLogKs = 0.0f;
  double BufferSignal = 0.0, BufferD = 0.0, BufferMb = 0.0, BufferS = 0.0;
  double MeniscusDifference = 0.0, ConcentrationRatio = 0.0;
  double ReferenceD = 0.0, ReferenceMb = 0.0, ReferenceS = 0.0;
};
FloatingSettingValues SaveFloatingSettings();
void RestoreFloatingSettings(const FloatingSettingValues& values);

// Whether the optimisers vary a slot: its fit flag is set and it belongs to
// no species that the model has switched off.
bool SlotFloats(int slot);
// The item of every vector position: 1..20 a floating setting, 0 a slot.
std::vector<int> FloatingItemNumbers();
// The slot (1..ParameterCount) of every vector position, 0 for settings.
std::vector<int> FloatingSlotNumbers();
// The value in the model of every vector position, without the packing
// clamps.
std::vector<float> FloatingValues();

// Model -> vector with the packing clamps (clamped values are also written
// back into the model); writes positions up to capacity; vector may be null
// to count. Returns the number of floating items.
int PackFloating(int capacity, float* vector);
// Vector -> model with the unpacking clamps; the marked clamps are written
// back into the vector.
void UnpackFloating(float* vector);
// The best vertex of an optimiser step into the model: everything as it
// stands except negative Wiener skew, kbleach and Alim (raised to 0 in model
// and vertex) and the buffer D/Mb and reference D/Mb (magnitudes).
void ApplyVertex(float* vertex);

// Holds every floating logarithm of a constant of v[1..n] (in the order of
// the floating items) within the range its entry takes (SlotLogConstantOf),
// in place: every road from an optimiser's point into the model passes here.
void HoldLogConstants(float* v);

// Writes v[1..n] into the model as SimplexSim does, clamps included, without
// simulating: the values a live display shows of a point evaluated before.
void ApplyObjectivePoint(float* v);

// A value beyond [lo, hi] folded back into it, as a mirror would: clamped
// instead, every point beyond a limit sat on it together, and a search made
// of such points was flat along it (a range of no width holds the value at
// lo). A value within [lo, hi] is returned as it is.
float FoldedInto(float v, float lo, float hi);

// The counters of the running fit for the progress display: the first line,
// and the second (only for Levenberg-Marquardt, else empty).
std::string EvaluationProgressLine();
std::string EvaluationProgressSecondLine();
