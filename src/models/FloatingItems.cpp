#include "models/FloatingItems.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <vector>

#include "data/DataSetLinks.h"
#include "data/ScanDataSet.h"
#include "models/FitDriverSettings.h"
#include "models/ParameterPacking.h"
#include "models/ParamsBox.h"
#include "models/SimulateModel.h"
#include "models/TempParameterFile.h"
#include "state/FitControl.h"
#include "state/ModelParameters.h"
#include "state/ModelSelection.h"
#include "state/ParameterVector.h"
#include "state/SolventConditions.h"

namespace {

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
