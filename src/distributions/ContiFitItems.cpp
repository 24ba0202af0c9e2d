// The floating items of a distribution fit: which float, where they live,
// how they are clamped on the way into and out of the optimisers' vector,
// their spread in a fresh simplex and their derivative steps.

#include <algorithm>
#include <cassert>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "state/SolventConditions.h"
#include "distributions/ContiFit.h"
#include "distributions/RunContiSed.h"
#include "state/DistributionSettingsRecords.h"
#include "data/ScanDataSet.h"
#include "models/FitDriver.h"
#include "models/FloatingItems.h"
#include "models/InitialSimplex.h"
#include "models/LevenbergMarquardt.h"
#include "models/SimulationArrays.h"
#include "models/TempParameterFile.h"
#include "models/ParameterPacking.h"
#include "models/ParamsBox.h"
#include "state/FitControl.h"
#include "state/ModelParameters.h"
#include "state/ParameterVector.h"
#include "state/SpeciesEngineParameters.h"

// Decides which values of a continuous-distribution model are free in a fit and carries them
// between the global settings and a 1-based float vector. Locate answers for each item whether it
// floats now and gives a getter and setter for it; PackContiParameters walks the items in order,
// records in ContiFitState.ItemAt which item sits at which position, and copies the values out.
// UnpackContiParameters goes the other way, clamping, storing, mirroring into ParameterVector and
// refreshing the radial grid. Functions taking a bare position, such as ContiSpreadFactor,
// ContiModelReadsItem and HoldContiValues, read ItemAt as the last packing left it, so a packing
// must come first. Changing a fitted flag or the model kind makes those positions stale until the
// next one.
ContiFitStateRecord ContiFitState;

namespace {

using K = ModelKind;

// Tests the kind currently selected in the global ModelSelection, so the answer changes as soon as
// the user's model does; nothing here is cached.
bool Is(std::initializer_list<K> kinds) {
  return std::find(kinds.begin(), kinds.end(), ModelSelection.Kind) != kinds.end();
}

// Whether the limits of a floated meniscus or bottom hold it. Equal limits
// hold the end at that value, as in the discrete fits; an upper limit of 0
// was never set and leaves the end free.
bool CellEndLimitsHold(float low, float high) {
  // Limits of 5.9 and 6.1 hold, 6.0 and 6.0 pin the end at 6.0, and 0 and 0 leave it free.
  // Reversed limits count as not holding, which also keeps std::clamp from being called with its
  // low bound above its high one.
  return high > 0.0f && high >= low;
}

// The hybrid model is the one kind whose discrete species depends on a setting; the kinds listed
// below carry one by definition.
bool HasDiscreteSpecies() {
  const K k = ModelSelection.Kind;
  if (k == K::HybridCSLsGStar) return DistributionSettings.HybridIncludesDiscrete;
  return Is({K::CSBimodalFf0OneDiscrete, K::CSFf0OneDiscrete, K::CSWithOneDiscrete,
             K::CSWithMsTable, K::NonidealCS, K::HinderedCS, K::LsGStarOneDiscrete});
}

// The discrete species of the s-and-D form carries D instead of M.
bool DiscreteCarriesD() {
  // Locate, MirrorSlot, ItemRange and ContiItemName all ask this, so the one item DiscreteDOrM
  // switches storage, range and name together. A new use of that item has to ask it too, or D and
  // M get mixed.
  return ModelSelection.Kind == K::CSWithOneDiscrete && !SlotReadAsMass(10);
}

// These two kinds mirror the discrete species in slots 16 and 17 and in ExtraParameter instead of
// slots 10 and 6. In CSBimodalFf0OneDiscrete slot 10 already mirrors the second frictional ratio.
bool DiscreteInExtraParameters() {
  return Is({K::CSFf0OneDiscrete, K::CSBimodalFf0OneDiscrete});
}

// The floating vbar among the settings items of the discrete fits.
constexpr int kVbarSetting = 1;

bool ZoneModel() {
  return Is({K::ZoneCS, K::ZoneLsGStar});
}

// A reference to a value of the model, whatever its type.
struct ValueRef {
  // An empty get is the signal for "not floating", so callers test it before using either
  // function.
  std::function<float()> get;
  std::function<void(float)> set;
};

template <typename T>
ValueRef Ref(T& v) {
  // Both lambdas hold the variable by reference, so it must outlive the ValueRef. Locate hands in
  // members of global records only, never a local.
  return {[&v] { return static_cast<float>(v); }, [&v](float x) { v = static_cast<T>(x); }};
}

// The item's place in the model while it floats; get is empty when it does
// not float now.
ValueRef Locate(ContiFitItem item) {
  auto& fl = CorrectionOptions.Fluorescence;
  auto& bm = CorrectionOptions.BufferMismatch;
  auto& ds = DistributionSettings;
  auto& mp = ModelParameters;
  auto& se = SpeciesEngineParameters;
  const bool bufferOn = bm.On;
  const bool massForm = FitControl.MassInsteadOfD;
  using I = ContiFitItem;
  // An item floats when its own fitted flag is set and the correction or model kind named in its
  // case is in use. The flags in DistributionSettings are compared with 1, so any other value
  // leaves the item fixed.
  switch (item) {
    case I::Vbar:
      // The vbar of the inhomogeneous solvent is the discrete fits' floating
      // setting: the apparent vbar while that is on, else VBAR (whose
      // buoyancy term follows it).
      if (!FloatingSettingOn(kVbarSetting)) return {};
      return {[] { return FloatingSettingValue(kVbarSetting); },
              [](float x) { SetFloatingSetting(kVbarSetting, x); }};
    case I::ExcitationCone:
      return fl.ShadowOn && fl.ShadowFitted ? Ref(fl.ShadowRadius) : ValueRef{};
    case I::BleachRate:
      return fl.DriftOn && fl.PhotophysicsOn && fl.ExponentialDriftFitted
                 ? Ref(fl.ExponentialDriftRate)
                 : ValueRef{};
    case I::BleachLimit:
      return fl.DriftOn && fl.PhotophysicsOn && fl.LimitingSignalFitted ? Ref(fl.LimitingSignal)
                                                                        : ValueRef{};
    case I::SignalDrift:
      return fl.DriftOn && fl.LinearDriftOn && fl.LinearDriftFitted ? Ref(fl.LinearDrift)
                                                                    : ValueRef{};
    case I::ConvolutionWidth:
      return fl.ConvolutionOn && fl.ConvolutionWidthFitted ? Ref(fl.ConvolutionWidth) : ValueRef{};
    case I::RadialMagnification:
      return fl.MagnificationGradientOn && fl.MagnificationGradientFitted
                 ? Ref(fl.MagnificationGradient)
                 : ValueRef{};
    case I::NonlinearCoefficient:
      return fl.NonlinearDetectionOn && fl.NonlinearExponentFitted ? Ref(fl.NonlinearExponent)
                                                                   : ValueRef{};
    case I::DepletionS:
    case I::DepletionD:
    case I::DepletionAmplitude:
      // No simulation applies the signal depletion: a floated value would be
      // "found" where the data never saw it.
      return {};
    case I::BufferSignal:
      // With LinearConcentrations on, the buffer signal stays out of the vector even when its
      // fitted flag is set.
      return bufferOn && bm.BufferSignalFitted && !mp.LinearConcentrations ? Ref(bm.BufferSignal)
                                                                           : ValueRef{};
    case I::BufferDOrMb:
      if (!(bufferOn && bm.BufferDOrMbFitted)) return {};
      // One item stands for either of two stored values. The clamps, the derivative floor and the
      // printed name follow the same MassInsteadOfD switch, so it must not change between packing
      // and unpacking.
      return massForm ? Ref(bm.BufferMb) : Ref(bm.BufferD);
    case I::BufferS:
      return bufferOn && bm.BufferSFitted ? Ref(bm.BufferS) : ValueRef{};
    case I::MeniscusDifference:
      return bufferOn && bm.MeniscusMismatchOn && bm.MeniscusDifferenceFitted
                 ? Ref(bm.MeniscusDifference)
                 : ValueRef{};
    case I::ConcentrationRatio:
      return bufferOn && bm.MeniscusMismatchOn && bm.ConcentrationRatioFitted
                 ? Ref(bm.ConcentrationRatio)
                 : ValueRef{};
    case I::ReferenceDOrMb:
      if (!(bufferOn && bm.DifferentReferenceBuffer && bm.ReferenceDOrMbFitted)) return {};
      return massForm ? Ref(bm.ReferenceMb) : Ref(bm.ReferenceD);
    case I::ReferenceS:
      return bufferOn && bm.DifferentReferenceBuffer && bm.ReferenceSFitted ? Ref(bm.ReferenceS)
                                                                            : ValueRef{};
    case I::FrictionalRatio:
      // The s x f/f0 kinds are left out because f/f0 is an axis of their grid, running from Ff0Min
      // to Ff0Max, and not a single value to float.
      return ds.FrictionalRatioFitted == 1 && !Is({K::CSFf0, K::CSFf0OneDiscrete})
                 ? Ref(ds.StartingFrictionalRatio)
                 : ValueRef{};
    case I::SecondFrictionalRatio:
      return ds.SecondRangeSminFitted == 1 && Is({K::CSBimodalFf0, K::CSBimodalFf0OneDiscrete})
                 ? Ref(ds.SecondFf0)
                 : ValueRef{};
    case I::FixedFf0Vbar:
      // The setter writes VBAR alone. The product VbarRho has to be brought up to date by whoever
      // sets it, as PackClamp and UnpackContiParameters do.
      return ModelSelection.Kind == K::CSFixFf0FloatingVbar && ds.VbarFitted == 1
                 ? Ref(SolventConditions.VBAR)
                 : ValueRef{};
    case I::ScalingKs:
      return ds.ScalingKsFitted == 1 && Is({K::CSGeneralScalingLaw, K::FMScalingLaw})
                 ? Ref(ds.GeneralScalingLaw.ScalingKs)
                 : ValueRef{};
    case I::ScalingExponent:
      return ds.ScalingExponentFitted == 1 && Is({K::CSGeneralScalingLaw, K::FMScalingLaw})
                 ? Ref(ds.GeneralScalingLaw.ScalingExponent)
                 : ValueRef{};
    case I::PersistenceLength:
      return ds.PersistenceLengthFitted == 1 && ModelSelection.Kind == K::CSWormlikeChain
                 ? Ref(ds.WormChainSettings.PersistenceLength)
                 : ValueRef{};
    case I::InvariantD:
      return ds.InvariantDFitted == 1 && ModelSelection.Kind == K::CSInvariantD ? Ref(ds.InvariantD)
                                                                                : ValueRef{};
    case I::FirstNonideality:
      return Is({K::NonidealCS, K::HinderedCS}) && se.LogKsFitted ? Ref(se.LogKs) : ValueRef{};
    case I::SecondNonideality:
      return Is({K::NonidealCS, K::HinderedCS}) && se.LogKdFitted ? Ref(se.LogKd) : ValueRef{};
    case I::DiscreteS:
      return HasDiscreteSpecies() && ds.DiscreteSpeciesSFitted == 1 ? Ref(ds.DiscreteSpeciesS)
                                                                    : ValueRef{};
    case I::DiscreteDOrM:
      if (!HasDiscreteSpecies()) return {};
      if (DiscreteCarriesD())
        return ds.DiscreteSpeciesDFitted == 1 ? Ref(ds.DiscreteSpeciesD) : ValueRef{};
      return ds.DiscreteSpeciesMassFitted == 1 ? Ref(ds.DiscreteSpeciesMass) : ValueRef{};
    case I::Meniscus:
      return ParameterFitted[MeniscusSlot] ? Ref(mp.Meniscus) : ValueRef{};
    case I::Bottom:
      return ParameterFitted[BottomSlot] ? Ref(mp.Bottom) : ValueRef{};
    case I::LamellaWidth:
      return ZoneModel() && ParameterFitted[23] ? Ref(mp.LamellaWidth) : ValueRef{};
    case I::ConstantD:
      return ModelSelection.Kind == K::ElectrophoresisCV && ds.ConstantDFitted == 1
                 ? Ref(ds.ConstantD)
                 : ValueRef{};
  }
  return {};
}

// The parameter-vector slot that mirrors an item (0: none).
int MirrorSlot(ContiFitItem item) {
  using I = ContiFitItem;
  // Slot 11 serves five items. The last four of them belong to different model kinds and cannot
  // float together; if the frictional ratio floats beside one of them, the slot holds whichever
  // was unpacked last.
  switch (item) {
    case I::FrictionalRatio:
    case I::FixedFf0Vbar:
    case I::ScalingKs:
    case I::PersistenceLength:
    case I::InvariantD:
      return 11;
    case I::SecondFrictionalRatio:
      return 10;
    case I::ScalingExponent:
      return 18;
    case I::FirstNonideality:
      return 20;
    case I::SecondNonideality:
      return 21;
    case I::DiscreteS:
      return DiscreteInExtraParameters() ? 17 : 6;
    case I::DiscreteDOrM:
      // The discrete mass of the two f/f0 kinds goes to slot 16; a D, or the mass of any other
      // kind, goes to slot 10.
      return !DiscreteCarriesD() && DiscreteInExtraParameters() ? 16 : 10;
    case I::Meniscus:
      return MeniscusSlot;
    case I::Bottom:
      return BottomSlot;
    case I::LamellaWidth:
      return 23;
    case I::ConstantD:
      return 3;
    default:
      return 0;
  }
}

// Packing clamp; true when the value changed.
bool PackClamp(ContiFitItem item, float& v) {
  using I = ContiFitItem;
  // The old value is kept so that the caller writes to the model only after a real change. An
  // untouched setting is thus not rewritten through a float conversion.
  const float old = v;
  switch (item) {
    case I::Vbar:
      if (v < 0.0f) v = 0.01f;
      break;
    case I::BufferDOrMb:
      // In the mass form no lower bound applies here; the bound of 10 is set by UnpackClamp when
      // the value comes back.
      if (!FitControl.MassInsteadOfD && v < 0.01f) v = 0.01f;
      break;
    case I::ConcentrationRatio:
      if (v <= 0.0001f) v = 0.0001f;
      break;
    case I::ReferenceDOrMb:
      if (!FitControl.MassInsteadOfD && v < 0.0f) v = 0.01f;
      break;
    case I::FrictionalRatio:
    case I::SecondFrictionalRatio:
    case I::DiscreteDOrM:
      if (v < 0.0f) v = 0.01f;
      break;
    case I::FixedFf0Vbar:
      // The buoyancy product is derived from VBAR, so raising VBAR must raise it as well: 0.05
      // becomes 0.1, and with a density of 1.0 VbarRho becomes 0.1. PackContiParameters stores the
      // raised VBAR itself after the return.
      if (v < 0.1f) {
        v = 0.1f;
        SolventConditions.VbarRho = v * SolventConditions.BufferDensity;
      }
      break;
    case I::ScalingKs:
      if (v < 1e-8f) v = 1e-8f;
      break;
    case I::ScalingExponent:
      if (v < 0.001f) v = 0.001f;
      break;
    case I::PersistenceLength:
      if (v < 0.1f) v = 0.1f;
      break;
    case I::InvariantD:
      if (v < 0.0f) v = 0.001f;
      break;
    default:
      break;
  }
  return v != old;
}

// Unpacking clamp; true when the clamped value goes back into the vector.
// Frictional ratios and the invariant D are raised to the small positive
// values of the packing: a frictional ratio or D of 0 has no physical
// meaning and would make every diffusion coefficient of the grid infinite
// or zero.
bool UnpackClamp(ContiFitItem item, float& v) {
  using I = ContiFitItem;
  // The return value does not tell whether v changed. It says whether the optimiser's own vector
  // has to take the clamped value; with false the model runs on the clamped value while the vector
  // keeps its own, so 1.3 for the excitation cone is simulated as 1.0 but stays 1.3 in the vector.
  const bool mass = FitControl.MassInsteadOfD;
  switch (item) {
    case I::Vbar:
      if (v < 0.0f) v = 0.0f;
      return true;
    case I::ExcitationCone:
      v = std::clamp(v, 0.01f, 1.0f);
      return false;
    case I::BleachRate:
    case I::BleachLimit:
      if (v < 0.0f) v = 0.0f;
      return true;
    case I::RadialMagnification:
      v = std::clamp(v, 0.5f, 2.0f);
      return false;
    case I::DepletionS:
    case I::DepletionD:
      if (v < 0.0f) v = 0.01f;
      return false;
    case I::DepletionAmplitude:
    case I::BufferSignal:
    case I::LamellaWidth:
    case I::ConstantD:
      if (v < 0.0f) v = 0.0f;
      return false;
    case I::BufferDOrMb:
    case I::ReferenceDOrMb:
      // The sign is dropped before the bounds are applied, so a step across zero lands on the
      // mirrored value: a D of -0.5 is used as 0.5. In the mass form -4 becomes 4 and is then
      // raised to 10.
      v = std::fabs(v);
      if (mass && v < 10.0f) v = 10.0f;
      if (!mass) v = std::clamp(v, 0.01f, 1000.0f);
      return false;
    case I::ConcentrationRatio:
      if (v < 0.0001f) v = 0.0001f;
      return false;
    case I::FrictionalRatio:
    case I::SecondFrictionalRatio:
      if (v < 0.0f) v = 0.01f;
      return true;
    case I::FixedFf0Vbar:
      if (v <= 0.1f) v = 0.1f;
      return true;
    case I::ScalingKs:
      if (v <= 1e-8f) v = 1e-8f;
      return true;
    case I::ScalingExponent:
      if (v <= 0.001f) v = 0.001f;
      return true;
    case I::PersistenceLength:
      if (v <= 0.1f) v = 0.1f;
      return true;
    case I::InvariantD:
      if (v < 0.0f) v = 0.001f;
      return true;
    case I::DiscreteDOrM:
      if (v < 0.0f) v = 0.001f;
      return true;
    case I::Meniscus: {
      const auto& f = FitControl;
      // Without this test unset limits of 0 and 0 would clamp the meniscus to 0.
      if (CellEndLimitsHold(f.MINMENISCUS, f.MAXMENISCUS))
        v = std::clamp(v, f.MINMENISCUS, f.MAXMENISCUS);
      return false;
    }
    case I::Bottom: {
      const auto& f = FitControl;
      if (CellEndLimitsHold(f.MINBOTTOM, f.MAXBOTTOM)) v = std::clamp(v, f.MINBOTTOM, f.MAXBOTTOM);
      return false;
    }
    case I::FirstNonideality:
    case I::SecondNonideality: {
      // A logarithm of a constant within the range its entry takes.
      const LogConstantRange* range = SlotLogConstantOf(MirrorSlot(item)).range;
      // A slot without a range leaves the logarithm as it came and the vector untouched.
      if (range == nullptr) return false;
      v = std::clamp(v, static_cast<float>(range->least), static_cast<float>(range->most));
      return true;
    }
    default:
      return false;
  }
}

void WriteMirror(ContiFitItem item, float v) {
  // Slot 0 means no mirror, so nothing is written to the vector for such an item. The discrete
  // species of the f/f0 kinds is stored a second time in ExtraParameter, and both copies have to
  // agree.
  const int slot = MirrorSlot(item);
  if (slot > 0) ParameterVector[static_cast<std::size_t>(slot)] = v;
  auto& extra = ModelParameters.ExtraParameter;
  if (item == ContiFitItem::DiscreteS && DiscreteInExtraParameters()) extra[2] = v;
  if (item == ContiFitItem::DiscreteDOrM && DiscreteInExtraParameters() && !DiscreteCarriesD())
    extra[1] = v;
}

// The radial grid of the simulation arrays follows meniscus and bottom.
void FollowGeometry() {
  // The first call only notes the present ends and takes the existing grid as made for them. Later
  // calls rebuild only when an end differs exactly from the remembered one, which spares the
  // rebuild in iterations that move other items.
  auto& st = ContiFitState;
  const float m = ModelParameters.Meniscus, b = ModelParameters.Bottom;
  if (!st.GridRemembered) {
    st.GridMeniscus = m;
    st.GridBottom = b;
    st.GridRemembered = true;
    return;
  }
  if (m == st.GridMeniscus && b == st.GridBottom) return;
  MakeRadialGrid();
  st.GridMeniscus = m;
  st.GridBottom = b;
}

}  // namespace

// Returns how many items float, even when that exceeds capacity; entries beyond capacity are
// counted and recorded but not written. With a null out it only counts and refreshes ItemAt. With
// a vector it can also change the model, since a clamped value is stored back. Entry 0 of out is
// not used, so the caller needs room for capacity + 1 floats.
int PackContiParameters(int capacity, float* out) {
  auto& st = ContiFitState;
  int n = 0;
  for (int k = 1; k <= ContiFitMaxItems; ++k) {
    const auto item = static_cast<ContiFitItem>(k);
    ValueRef ref = Locate(item);
    if (!ref.get) continue;
    ++n;
    // Recorded before the capacity test, so the position table is complete in the counting mode as
    // well.
    st.ItemAt[n] = item;
    if (!out || n > capacity) continue;
    float v = ref.get();
    if (PackClamp(item, v)) ref.set(v);
    out[n] = v;
    const int slot = MirrorSlot(item);
    // These four are mirrored into ParameterVector already here, so their slots are current before
    // the first unpacking. The other mirrored items wait for UnpackContiParameters.
    if (item == ContiFitItem::Meniscus || item == ContiFitItem::Bottom ||
        item == ContiFitItem::LamellaWidth || item == ContiFitItem::ConstantD)
      ParameterVector[static_cast<std::size_t>(slot)] = v;
  }
  st.ItemCount = n;
  return n;
}

std::vector<float> ContiFloatedValues() {
  // Read where each item lives, not packed: packing clamps a value the
  // optimisers must not start from and writes it into the model, and asking
  // which values an end has changes none of them (a value the user typed
  // stays as typed, and is no end's).
  const int n = PackContiParameters(0, nullptr);
  // Entry 0 is a placeholder, so that positions match those of the packed vector.
  std::vector<float> values(static_cast<std::size_t>(n) + 1, 0.0f);
  for (int i = 1; i <= n; ++i)
    values[static_cast<std::size_t>(i)] = Locate(ContiFitState.ItemAt[i]).get();
  return values;
}

// Takes a 1-based vector in the order of the current packing and may change it, where UnpackClamp
// asks for that. The item list is refreshed first, so the fitted flags must be the same as when x
// was packed; otherwise values land in the wrong settings.
void UnpackContiParameters(float* x) {
  const int n = PackContiParameters(0, nullptr);
  for (int i = 1; i <= n; ++i) {
    const ContiFitItem item = ContiFitState.ItemAt[i];
    float v = x[i];
    if (UnpackClamp(item, v)) x[i] = v;
    Locate(item).set(v);
    // The comparison relies on the order of ContiFitItem: an item with a mirror slot that stood
    // before FrictionalRatio in the enumeration would not reach the vector here.
    if (item >= ContiFitItem::FrictionalRatio) WriteMirror(item, v);
    // Has to follow the setter above, because the product is formed from the VBAR just stored.
    if (item == ContiFitItem::FixedFf0Vbar)
      SolventConditions.VbarRho = SolventConditions.VBAR * SolventConditions.BufferDensity;
  }
  // Called once after the loop, so that a step moving both meniscus and bottom rebuilds the grid
  // once, with both new ends.
  FollowGeometry();
}

namespace {

// The frictional ratios of particles: a sphere has the least friction of
// any particle of its volume, 1; a rigid rod 10000 times as long as it is
// wide about 48.
constexpr float kLeastFrictionalRatio = 1.0f;
constexpr float kMostFrictionalRatio = 50.0f;

// The range item keeps in a search that may leave it; false for an item
// without one.
bool ItemRange(ContiFitItem item, ValueRange& range) {
  using I = ContiFitItem;
  const auto& f = FitControl;
  // The range is filled in even where the result is false, so callers must look at the result
  // before using it.
  switch (item) {
    case I::Meniscus:
      range = {f.MINMENISCUS, f.MAXMENISCUS};
      return CellEndLimitsHold(f.MINMENISCUS, f.MAXMENISCUS);
    case I::Bottom:
      range = {f.MINBOTTOM, f.MAXBOTTOM};
      return CellEndLimitsHold(f.MINBOTTOM, f.MAXBOTTOM);
    case I::FrictionalRatio:
    case I::SecondFrictionalRatio:
      range = {kLeastFrictionalRatio, kMostFrictionalRatio};
      return true;
    case I::DiscreteS:
      range = SeenSpeciesSRange();
      // Equilibrium data give the discrete s no range, and ContiValueLimits then leaves it alone.
      return !ScanDataSet.EquilibriumDataMode;
    case I::DiscreteDOrM: {
      // Only the size: the unpacking holds a value below 0 for the model.
      const float most = DiscreteCarriesD() ? LargestSpeciesD : LargestSpeciesMass;
      // The symmetric range lets a negative value through; UnpackClamp then turns it into 0.001
      // before it reaches the model.
      range = {-most, most};
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

// The returned function carries its own copy of positions and ranges, taken at this call. It stays
// tied to the items floating now and has to be made anew when the fitted flags, the limits or the
// model kind change. Items without a range are not touched by it.
std::function<void(float* x)> ContiValueLimits() {
  std::vector<std::pair<int, ValueRange>> ranges;
  const int n = PackContiParameters(0, nullptr);
  for (int i = 1; i <= n; ++i) {
    ValueRange range;
    if (ItemRange(ContiFitState.ItemAt[i], range)) ranges.push_back({i, range});
  }
  return [ranges = std::move(ranges)](float* x) {
    for (const auto& [position, r] : ranges) x[position] = FoldedInto(x[position], r.lo, r.hi);
  };
}

namespace {

// An item's name in the warnings of a fit's end.
std::string ContiItemName(ContiFitItem item) {
  using I = ContiFitItem;
  // Values that can be stored in two forms get the name of the form in use, so the text matches
  // the number reported beside it.
  const bool mass = FitControl.MassInsteadOfD;
  switch (item) {
    case I::Vbar:
    case I::FixedFf0Vbar:
      return "vbar";
    case I::ExcitationCone:
      return "excit. cone";
    case I::BleachRate:
      return "kbleach";
    case I::BleachLimit:
      return "Alim";
    case I::SignalDrift:
      return "drift";
    case I::ConvolutionWidth:
      return "convolution";
    case I::RadialMagnification:
      return "radial mag factor";
    case I::NonlinearCoefficient:
      return "nonlin coeff";
    case I::DepletionS:
      return "JO-s";
    case I::DepletionD:
      return "JO-D";
    case I::DepletionAmplitude:
      return "JO-amp";
    case I::BufferSignal:
      return "buffer signal";
    case I::BufferDOrMb:
      return mass ? "buffer Mb" : "buffer D";
    case I::BufferS:
      return "buffer s";
    case I::MeniscusDifference:
      return "meniscus diff (s-r)";
    case I::ConcentrationRatio:
      return "conc. ratio (s/r)";
    case I::ReferenceDOrMb:
      return mass ? "reference Mb" : "reference D";
    case I::ReferenceS:
      return "reference s";
    case I::FrictionalRatio:
      return "f/f0";
    case I::SecondFrictionalRatio:
      return "second f/f0";
    case I::ScalingKs:
      return "scaling-law ks";
    case I::ScalingExponent:
      return "scaling-law exponent";
    case I::PersistenceLength:
      return "persistence length";
    case I::InvariantD:
    case I::ConstantD:
      return "D";
    case I::FirstNonideality:
      return "first non-ideality";
    case I::SecondNonideality:
      return "second non-ideality";
    case I::DiscreteS:
      return "s of the discrete species";
    case I::DiscreteDOrM:
      return DiscreteCarriesD() ? "D of the discrete species" : "M of the discrete species";
    case I::Meniscus:
      return "meniscus";
    case I::Bottom:
      return "bottom";
    case I::LamellaWidth:
      return "lamella width";
  }
  return "value";
}

}  // namespace

// Applies the unpacking clamps to the vector alone: the model is not touched, and each clamped
// value is kept whatever UnpackClamp returns. That shows the caller the values the model would run
// with, for example 1.0 where the vector had 1.3 for the excitation cone. ItemAt is read as it
// stands, so n must not exceed the count of the last packing.
void HoldContiValues(int n, float* values) {
  for (int i = 1; i <= n; ++i) UnpackClamp(ContiFitState.ItemAt[i], values[i]);
}

// Pairs each value with its name and, where the item has limits, with their width as the yardstick
// for its error. The values are 1-based as in the packed vector, while the result starts at index
// 0.
std::vector<JudgedValue> ContiJudgedValues(const float* values) {
  const int n = PackContiParameters(0, nullptr);
  const auto& f = FitControl;
  std::vector<JudgedValue> judged;
  for (int i = 1; i <= n; ++i) {
    const ContiFitItem item = ContiFitState.ItemAt[i];
    JudgedValue value;
    value.name = ContiItemName(item);
    value.value = values[i];
    double least = 0.0, most = 0.0;
    if (item == ContiFitItem::Meniscus && CellEndLimitsHold(f.MINMENISCUS, f.MAXMENISCUS)) {
      least = f.MINMENISCUS;
      most = f.MAXMENISCUS;
    } else if (item == ContiFitItem::Bottom && CellEndLimitsHold(f.MINBOTTOM, f.MAXBOTTOM)) {
      least = f.MINBOTTOM;
      most = f.MAXBOTTOM;
    } else if (const LogConstantRange* range = SlotLogConstantOf(MirrorSlot(item)).range;
               range != nullptr) {
      least = range->least;
      most = range->most;
    }
    // Equal limits leave no width to compare an error with, so a pinned meniscus or bottom gets no
    // rule, like an item without limits. Limits of 5.9 and 6.1 give a width of about 0.2.
    if (most > least) {
      value.rule = OpenWhen::ErrorExceedsRange;
      value.width = most - least;
    }
    judged.push_back(value);
  }
  return judged;
}

// Kinds whose kernel has a closed form do not use the frictional ratios, so such an item can float
// without changing the fit. SetContiDerivativeSteps marks it as unread for that reason.
bool ContiModelReadsItem(int position) {
  using I = ContiFitItem;
  const ContiFitItem item = ContiFitState.ItemAt[position];
  if (item != I::FrictionalRatio && item != I::SecondFrictionalRatio) return true;
  return !ContiKernelClosedForm(ModelSelection.Kind);
}

float ContiSpreadFactor(int position) {
  // The check is gone in builds with NDEBUG; a position outside the range would then read outside
  // the items recorded by packing.
  assert(position >= 1 && position <= ContiFitMaxItems);
  using I = ContiFitItem;
  // The smaller the factor, the closer the fresh simplex stays to the starting value: the cell
  // ends get a hundredth of the default, and the lamella width and the first frictional ratio a
  // tenth.
  switch (ContiFitState.ItemAt[position]) {
    case I::Meniscus:
    case I::Bottom:
      return 0.01f;
    case I::LamellaWidth:
    case I::FrictionalRatio:
      return 0.1f;
    case I::FirstNonideality:
    case I::SecondNonideality:
      return 0.2f;
    default:
      return 1.0f;
  }
}

namespace {

DerivativeStep ContiDerivativeStep(ContiFitItem item, float value) {
  using I = ContiFitItem;
  // Each pair is a relative factor and an absolute floor, the floor being in the item's own unit.
  // That is why the buffer and reference items need 10 in the mass form but 0.1 for a D, and the
  // scaling ks only 1e-6.
  switch (item) {
    case I::BufferSignal:
    case I::BufferS:
    case I::ReferenceS:
    case I::DiscreteS:
    case I::FrictionalRatio:
    case I::SecondFrictionalRatio:
      return {1.001, 0.001};
    case I::BufferDOrMb:
    case I::ReferenceDOrMb:
      return {1.01, FitControl.MassInsteadOfD ? 10.0 : 0.1};
    case I::MeniscusDifference:
    case I::Meniscus:
    case I::Bottom:
    case I::LamellaWidth:
      return {1.0001, 0.001};
    case I::ConcentrationRatio:
    case I::PersistenceLength:
    case I::InvariantD:
    case I::DiscreteDOrM:
    case I::ConstantD:
      return {1.01, 0.01};
    case I::FixedFf0Vbar:
      return {1.0001, 0.0001};
    case I::ScalingKs:
      return {1.01, 1e-6};
    case I::ScalingExponent:
      return {1.01, 0.0001};
    case I::FirstNonideality:
      // The smaller the constant behind the logarithm, the coarser the step: -1.0 gets a factor of
      // 1.0005, -2.0 gets 1.001 and -3.0 gets 1.005. The value passed in is the packed one, so the
      // choice follows the start of the fit.
      if (value > -1.5f) return {1.0005, 0.0005};
      if (value > -2.5f) return {1.001, 0.0005};
      return {1.005, 0.005};
    case I::SecondNonideality:
      if (value > -1.5f) return {1.001, 0.001};
      if (value > -2.5f) return {1.003, 0.003};
      return {1.01, 0.01};
    default:  // the fluorescence corrections
      return {1.0001, 0.0001};
  }
}

}  // namespace

// Prepares the Marquardt work arrays for n floating items, n being the count the caller got from
// packing; it is returned unchanged. The packing here renews ItemAt and may store clamped values
// in the model.
int SetContiDerivativeSteps(int n) {
  std::vector<float> values(static_cast<std::size_t>(ContiFitMaxItems) + 1, 0.0f);
  PackContiParameters(ContiFitMaxItems, values.data());
  auto& w = MarquardtWork;
  for (int i = 1; i <= n; ++i) {
    const DerivativeStep step =
        ContiDerivativeStep(ContiFitState.ItemAt[i], values[static_cast<std::size_t>(i)]);
    w.DerivativeStepFactor[i] = step.factor;
    w.DerivativeStepFloor[i] = step.floor;
  }
  // Meniscus, bottom and the meniscus difference of sample and reference are
  // stepped by what the data resolve of a radius.
  std::vector<bool> positions(static_cast<std::size_t>(n), false);
  for (int i = 1; i <= n; ++i) {
    const ContiFitItem item = ContiFitState.ItemAt[i];
    // This list starts at 0 while the items start at 1, hence the shift by one.
    positions[static_cast<std::size_t>(i - 1)] = item == ContiFitItem::Meniscus ||
                                                 item == ContiFitItem::Bottom ||
                                                 item == ContiFitItem::MeniscusDifference;
  }
  SetRadialPositionSteps(positions, ScanRadialStep());
  // Meniscus, bottom and the logarithms of constants are held within the
  // limits their unpacking clamps them to.
  const auto& f = FitControl;
  for (int i = 1; i <= n; ++i) {
    const ContiFitItem item = ContiFitState.ItemAt[i];
    if (item == ContiFitItem::Meniscus && CellEndLimitsHold(f.MINMENISCUS, f.MAXMENISCUS))
      SetParameterLimits(i, f.MINMENISCUS, f.MAXMENISCUS);
    if (item == ContiFitItem::Bottom && CellEndLimitsHold(f.MINBOTTOM, f.MAXBOTTOM))
      SetParameterLimits(i, f.MINBOTTOM, f.MAXBOTTOM);
    if (const LogConstantRange* range = SlotLogConstantOf(MirrorSlot(item)).range; range != nullptr)
      SetParameterLimits(i, range->least, range->most);
    // An item the kernel ignores is flagged, since stepping it would leave the model unchanged and
    // give a derivative of zero.
    if (!ContiModelReadsItem(i)) SetParameterUnread(i);
  }
  return n;
}

bool ContiCycleConverged(float rmsd, float previousRmsd, const float* previous,
                         const float* current, int n, float tolerance) {
  // The fit error and every item must have settled, each by relative change. With a tolerance of
  // 0.001, a meniscus going from 6.000 to 6.003 passes at 0.0005, while a frictional ratio going
  // from 1.20 to 1.21 fails at about 0.008.
  const float rmsdChange = std::fabs(rmsd - previousRmsd);
  // A previous rmsd of 0 allows no division, so any change from it counts as not converged.
  if (previousRmsd == 0.0f ? rmsdChange > 0.0f : rmsdChange / std::fabs(previousRmsd) > tolerance)
    return false;
  for (int i = 1; i <= n; ++i) {
    const float old = previous[i];
    const float change =
        old == 0.0f ? std::fabs(current[i]) : std::fabs(old - current[i]) / std::fabs(old);
    // Written as a negated comparison so that a NaN change counts as not converged; a plain
    // "greater than" would let it pass.
    if (!(change <= tolerance)) return false;
  }
  return true;
}

bool ContiCycleEnds(bool moved, int& stalled, float rmsd, float previousRmsd, const float* previous,
                    const float* current, int n, float tolerance) {
  // A cycle that did not move counts as stalled without comparing the values. One with real
  // progress sets the count back to 0, so the stalled cycles must follow each other without a
  // break.
  if (moved && !ContiCycleConverged(rmsd, previousRmsd, previous, current, n, tolerance)) {
    stalled = 0;
    return false;
  }
  // The count belongs to the caller, who starts it at 0 and passes the same variable in each cycle
  // of one fit.
  return ++stalled >= ContiStalledCyclesToConverge;
}
