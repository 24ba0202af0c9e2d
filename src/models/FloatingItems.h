#pragma once
// The floating items of the discrete fits, in the order models/FitDriver.h
// gives them: every optimiser's vector and the model read and written
// through them.

#include <vector>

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
