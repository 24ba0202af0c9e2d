/*
 * Edits the buffer-mismatch settings in a form and brings the model parameters into line with
 * them. The menu command fills the form from CorrectionOptions.BufferMismatch, reads an accepted
 * form back into it and derives D from Mb or Mb from D. A newly switched-on model is then checked
 * against the model kind and data, and the fit flags and parameter vector are rebuilt. In the
 * discrete model the buffer borrows the last component, so its flags in ModelParameters and
 * ParameterFitted must change together. Switching off gives that component back.
 */
#include "engines/BufferSedDialog.h"

#include <cmath>
#include <string>

#include "state/ModelSelection.h"
#include "data/ComponentGridSignals.h"
#include "data/DataSetLinks.h"
#include "data/ScanDataSet.h"
#include "data/ScanReaderOptions.h"
#include "state/SolventConditions.h"
#include "engines/SolventDialogSupport.h"
#include "models/ParameterPacking.h"
#include "models/TempParameterFile.h"
#include "state/FitControl.h"
#include "state/ModelParameters.h"
#include "state/ParameterVector.h"
#include "ui/Boxes.h"
#include "ui/OkBox.h"
#include "ui/Sounds.h"

// Form state of the latest dialog. Its entries are refilled from the settings at each opening, so
// the settings, not this copy, decide what is shown.
platform::FormState BufferSedTransfer;

namespace {

using platform::FormCheckBox;
using platform::FormEdit;
using platform::FormItem;
using platform::FormLabel;
using platform::FormState;
using solvent_dialogs::Box;
using solvent_dialogs::Format;
using solvent_dialogs::Ticked;
using solvent_dialogs::Value;

// Filling, building, checking and reading the form all find a field by these ids. None may be 0,
// because BufferSedBoxCheck uses 0 for "no bad entry".
enum : int {
  kOn = 553,
  kExcessSample = 554,
  kExcessReference = 555,
  kBufferD = 556,
  kFloatBufferD = 557,
  kBufferS = 558,
  kFloatBufferS = 559,
  kSignal = 560,
  kFloatSignal = 561,
  kMeniscusMismatch = 562,
  kMeniscusDifference = 563,
  kFloatMeniscusDifference = 564,
  kRatio = 565,
  kFloatRatio = 566,
  kDifferentReference = 567,
  kReferenceD = 568,
  kFloatReferenceD = 569,
  kReferenceS = 570,
  kFloatReferenceS = 571,
};

// The buffer is component 4 of the discrete model: its loading is slot 12,
// its D (or M) slot 4 and its s slot 8.
constexpr int kBufferComponent = NCOMP;

// RT (erg/mol) at 20 degrees Celsius, assumed while no scans tell the
// temperature.
constexpr float kRTAt20C = 2.436002e10f;

// Remembers which notices have been shown, so that repeated compatibility checks stay quiet until
// ResetBufferSedNotes.
struct OnceNotes {
  bool interference = false;
};
OnceNotes notes;

// Only in this model kind does the buffer occupy a component slot; for the others the component
// flags are left alone.
bool DiscreteNonInteracting() {
  return ModelSelection.Kind == ModelKind::NonInteractingSpecies;
}

// Both kinds of noise must be fitted before a continuous model may keep the buffer signal fixed.
bool TimeAndRadialNoiseFitted() {
  return FitControl.TINoiseFitted && ModelParameters.RINoiseFitted;
}

// Settings to form. In mass mode the D fields carry Mb under the same ids, so ReadTransfer must be
// given the same massMode.
void FillTransfer(FormState& t, bool massMode) {
  const BufferMismatchSettingsRecord& b = CorrectionOptions.BufferMismatch;
  t.checked[kOn] = b.On;
  // These two ids have no item in the form; the side of the excess travels in the sign of the
  // signal instead.
  t.checked[kExcessSample] = 0;
  t.checked[kExcessReference] = 0;
  // An accepted form is read back from these texts, so a stored value takes on the shown rounding:
  // 1.23456 returns as 1.235.
  t.texts[kBufferD] = Format("%.3f ", massMode ? b.BufferMb : b.BufferD);
  t.checked[kFloatBufferD] = b.BufferDOrMbFitted;
  t.texts[kBufferS] = Format("%.4f ", b.BufferS);
  t.checked[kFloatBufferS] = b.BufferSFitted;
  // The excess on the reference side shows as a negative signal.
  t.texts[kSignal] = Format("%.3f ", b.Sign < 0 ? -b.BufferSignal : b.BufferSignal);
  t.checked[kFloatSignal] = b.BufferSignalFitted;
  t.checked[kMeniscusMismatch] = b.MeniscusMismatchOn;
  t.texts[kMeniscusDifference] = Format("%.4f ", b.MeniscusDifference);
  t.checked[kFloatMeniscusDifference] = b.MeniscusDifferenceFitted;
  t.texts[kRatio] = Format("%.3f ", b.ConcentrationRatio);
  t.checked[kFloatRatio] = b.ConcentrationRatioFitted;
  t.checked[kDifferentReference] = b.DifferentReferenceBuffer;
  t.texts[kReferenceD] = Format("%.3f ", massMode ? b.ReferenceMb : b.ReferenceD);
  t.checked[kFloatReferenceD] = b.ReferenceDOrMbFitted;
  t.texts[kReferenceS] = Format("%.4f ", b.ReferenceS);
  t.checked[kFloatReferenceS] = b.ReferenceSFitted;
}

// Form to settings, the inverse of FillTransfer. It writes only the D or the Mb of each side;
// DeriveFromEntries must follow to bring the other one up to date.
void ReadTransfer(const FormState& t, bool massMode) {
  BufferMismatchSettingsRecord& b = CorrectionOptions.BufferMismatch;
  b.On = Ticked(t, kOn);
  (massMode ? b.BufferMb : b.BufferD) = std::fabs(Value(t, kBufferD));
  b.BufferDOrMbFitted = Ticked(t, kFloatBufferD);
  b.BufferS = Value(t, kBufferS);
  b.BufferSFitted = Ticked(t, kFloatBufferS);
  // The sign is split from the size: -0.25 becomes an excess in the reference with Sign -1 and
  // BufferSignal 0.25. Zero counts as an excess in the sample.
  const double signal = Value(t, kSignal);
  b.ExcessInSample = signal >= 0;
  b.ExcessInReference = !b.ExcessInSample;
  b.Sign = b.ExcessInSample ? 1.0 : -1.0;
  b.BufferSignal = std::fabs(signal);
  b.BufferSignalFitted = Ticked(t, kFloatSignal);
  b.MeniscusMismatchOn = Ticked(t, kMeniscusMismatch);
  b.MeniscusDifference = Value(t, kMeniscusDifference);
  b.MeniscusDifferenceFitted = Ticked(t, kFloatMeniscusDifference);
  b.ConcentrationRatio = Value(t, kRatio);
  b.ConcentrationRatioFitted = Ticked(t, kFloatRatio);
  // A parameter of a part that is switched off must not stay floating, whatever its box says; its
  // value is kept for the next time.
  if (!b.MeniscusMismatchOn) b.MeniscusDifferenceFitted = b.ConcentrationRatioFitted = false;
  b.DifferentReferenceBuffer = Ticked(t, kDifferentReference);
  (massMode ? b.ReferenceMb : b.ReferenceD) = std::fabs(Value(t, kReferenceD));
  b.ReferenceDOrMbFitted = Ticked(t, kFloatReferenceD);
  b.ReferenceS = Value(t, kReferenceS);
  b.ReferenceSFitted = Ticked(t, kFloatReferenceS);
  // The same rule for the reference buffer's own D (or Mb) and s.
  if (!b.DifferentReferenceBuffer) b.ReferenceDOrMbFitted = b.ReferenceSFitted = false;
}

// D from Mb (mass mode; the buffer s takes the sign of Mb) or Mb from D,
// for both sides; D in 1e-7 cm^2/s.
void DeriveFromEntries(bool massMode, double RT) {
  BufferMismatchSettingsRecord& b = CorrectionOptions.BufferMismatch;
  // Takes references, so the results go straight into the settings.
  const auto side = [&](double& D, double& Mb, double& s) {
    if (massMode) {
      // With s in units of 1e-13 s and D in 1e-7 cm^2/s the factor is 1e-13/1e-7 = 1e-6. For s =
      // 0.1, Mb = 100 and RT = 2.436e10, D = 2436/100 = 24.36. Mb = 0 gives D = 0 instead of a
      // division by zero.
      D = Mb != 0 ? std::fabs(s) * 1e-6 * RT / std::fabs(Mb) : 0.0;
      s = Mb < 0 ? -std::fabs(s) : std::fabs(s);
    } else {
      // The same relation solved for Mb, which takes the sign of s: s = 0.1 and D = 24.36 give
      // back 100. D = 0 gives Mb = 0.
      Mb = D > 0 ? s * 1e-6 * RT / D : 0.0;
    }
  };
  side(b.BufferD, b.BufferMb, b.BufferS);
  side(b.ReferenceD, b.ReferenceMb, b.ReferenceS);
}

// Works in two stages: the listed kinds are refused whatever the data, the others go on to the
// tests of cell geometry and data below. The two s x f/f0 kinds are not among the cases;
// BufferSedimentationCommand turns them away itself.
bool IncompatibleModelOrData() {
  const ModelKind k = ModelSelection.Kind;
  switch (k) {
    case ModelKind::LsGStarOneDiscrete:
    case ModelKind::HybridCSLsGStar:
    case ModelKind::CSWithOneDiscrete:
    case ModelKind::NonidealCS:
    case ModelKind::HinderedCS:
    case ModelKind::CSWithMsTable:
    case ModelKind::ExtrapolateLsGStar:
    case ModelKind::VanHoldeWeischet:
    case ModelKind::ElectrophoresisCV:
    case ModelKind::ElectrophoresisLsGStar:
      return true;
    default:
      break;
  }
  // The buffer's own solver takes the sector cell only: in any other cell
  // it would refuse every run and leave the buffer's column empty.
  return IsZoneModel(k) || GeometryOf(k) != LammGeometry::SectorCell ||
         ScanDataSet.EquilibriumDataMode || DlsDataMode || InhomogeneousSolventOn ||
         ModelParameters.InitialConcentrationExperimental;
}

// Each flag is held twice, by component in ModelParameters and by slot in ParameterFitted (slots 4
// and 8), and both copies must agree. The loading flag, slot 12, is left to the callers because it
// follows the buffer signal.
void ClearBufferComponentFlags() {
  ModelParametersRecord& mp = ModelParameters;
  mp.MassOrDFitted[kBufferComponent] = 0;
  mp.SedCoefficientFitted[kBufferComponent] = 0;
  ParameterFitted[kBufferComponent] = 0;
  ParameterFitted[NCOMP + kBufferComponent] = 0;
}

}  // namespace

// Empties the given state; the next dialog fills in the entries it needs.
void ResetBufferSedTransfer(FormState& transfer) {
  transfer = FormState{};
}

// Lets the interference note appear once more.
void ResetBufferSedNotes() {
  notes = OnceNotes{};
}

// Only the wording depends on massMode; ids and positions are the same in both modes.
std::vector<FormItem> BufferSedBoxItems(bool massMode) {
  const char* d = massMode ? "buffer Mb (sample side)" : "buffer D (sample side)";
  const char* dr = massMode ? "reference Mb" : "reference D";
  const char* menisc = massMode ? "meniscus difference (s-r)" : "float meniscus difference (s-r)";
  return {
      FormCheckBox(kOn, 0, 0, 0, "turn on buffer mismatch model", 2),
      FormLabel(0, 1, 1, "float"),
      FormEdit(kBufferD, 0, 2, 0, massMode ? "buffer Mb [g/mol]" : "buffer D [1e-7 cm^2/s]"),
      FormCheckBox(kFloatBufferD, 0, 2, 1, d),
      FormEdit(kBufferS, 0, 3, 0, "buffer s [S]"),
      FormCheckBox(kFloatBufferS, 0, 3, 1, "buffer s (sample side)"),
      FormEdit(kSignal, 0, 4, 0, "buffer signal (< 0: excess in reference)"),
      FormCheckBox(kFloatSignal, 0, 4, 1, "buffer signal"),
      FormCheckBox(kMeniscusMismatch, 0, 5, 0, "with meniscus mismatch", 2),
      FormEdit(kMeniscusDifference, 0, 6, 0, "meniscus difference [cm]"),
      FormCheckBox(kFloatMeniscusDifference, 0, 6, 1, menisc),
      FormEdit(kRatio, 0, 7, 0, "relative concentration"),
      FormCheckBox(kFloatRatio, 0, 7, 1, "relative concentration s/r"),
      FormCheckBox(kDifferentReference, 0, 8, 0, "different buffer in reference", 2),
      FormEdit(kReferenceD, 0, 9, 0,
               massMode ? "reference Mb [g/mol]" : "reference D [1e-7 cm^2/s]"),
      FormCheckBox(kFloatReferenceD, 0, 9, 1, dr),
      FormEdit(kReferenceS, 0, 10, 0, "reference s [S]"),
      FormCheckBox(kFloatReferenceS, 0, 10, 1, "reference s"),
  };
}

// Reports one field at a time: once bad is set, later fields are skipped. D or Mb may not be
// negative, the other entries may have either sign. Every number is checked, even one whose part
// is switched off, because ReadTransfer reads them all.
platform::FormRefusal BufferSedBoxCheck(const FormState& state) {
  int bad = 0;
  for (int id : {kBufferD, kReferenceD})
    if (bad == 0 && !IsNonNegativeNumber(state.Text(id).c_str())) bad = id;
  for (int id : {kBufferS, kSignal, kMeniscusDifference, kRatio, kReferenceS})
    if (bad == 0 && !IsNumber(state.Text(id).c_str())) bad = id;
  if (bad == 0) return {};
  PlayInfoSound();
  return platform::RefuseWith("Invalid Entry", "Input Error", bad);
}

// Returns false on cancel, with the settings untouched. True means they were read and completed,
// not that the model is on.
bool RunBufferSedDialog(platform::WindowHandle window) {
  // Taken once, so that filling, labels and reading agree on what the D fields mean.
  const bool massMode = FitControl.MassInsteadOfD;
  FillTransfer(BufferSedTransfer, massMode);
  platform::FormRequest request;
  request.owner = window;
  request.caption = "Buffer Mismatch";
  request.items = BufferSedBoxItems(massMode);
  request.state = BufferSedTransfer;
  request.check = BufferSedBoxCheck;
  if (!platform::ShowForm(request)) return false;
  BufferSedTransfer = request.state;
  ReadTransfer(BufferSedTransfer, massMode);
  SolventConditionsRecord& sc = SolventConditions;
  // Must come before DeriveFromEntries, which divides or multiplies by way of this RT.
  if (ScanDataSet.NFILES < 1) {
    sc.GasConstantRT = kRTAt20C;
    Box(window, "assuming t = 20 'C", "");
  }
  DeriveFromEntries(massMode, sc.GasConstantRT);
  BufferMismatchSettingsRecord& b = CorrectionOptions.BufferMismatch;
  // CheckBufferSedCompatibility applies the same rule without a message.
  if (IsContinuousModel(ModelSelection.Kind) && !b.BufferSignalFitted &&
      !TimeAndRadialNoiseFitted()) {
    Box(window,
        "fixed buffer concentration in c(s) only implemented with TI and RI noise - floating c "
        "now",
        "Attention");
    b.BufferSignalFitted = true;
  }
  return true;
}

// False only for an incompatible model or data; the notes do not change the answer. It also alters
// state: it may switch the model off, clear component 4 or float the buffer signal.
bool CheckBufferSedCompatibility(platform::WindowHandle window) {
  BufferMismatchSettingsRecord& b = CorrectionOptions.BufferMismatch;
  if (IncompatibleModelOrData()) {
    // What the program did to the model, said also where an evaluation
    // of a fit finds it.
    ShowExplanation(window,
                    "buffer sedimentation model is incompatible with this model\nswitching "
                    "buffer sedimentation off",
                    "Attention", platform::BoxIcon::Information);
    // BufferSedOff does not touch the On setting, so it is cleared separately.
    BufferSedOff(window);
    b.On = false;
    return false;
  }
  if (!ScanReaderOptions.InterferenceData && !notes.interference) {
    notes.interference = true;
    // Said once, of the model the user chose: no failure of the evaluation
    // it first comes in (a fit took that point as having no model, and
    // ended at its start).
    ShowExplanation(window,
                    "Note: buffer sedimentation model is intended only for interference data",
                    "Attention", platform::BoxIcon::Information);
  }
  ModelParametersRecord& mp = ModelParameters;
  if (DiscreteNonInteracting()) {
    const auto c = static_cast<std::size_t>(kBufferComponent);
    // The buffer needs this component's slots, so a species the user put there is removed, with a
    // notice only if it had a nonzero M, D or s.
    if (mp.MassOrD[c] != 0.0f || mp.SedCoefficient[c] != 0.0f) {
      ShowExplanation(window,
                      "Note: Component 4 of non-interacting model cannot be used with buffer "
                      "sedimentation model.\nSwitching off Component 4.",
                      "Attention", platform::BoxIcon::Information);
      mp.MassOrD[c] = 0.0f;
      mp.SedCoefficient[c] = 0.0f;
    }
    // The component is on with M (or D) and s at zero: only its loading, the buffer signal, may
    // float. The matching ParameterFitted slot is set by FixBufferSedimentationParams.
    mp.ComponentOn[c] = 1;
    mp.ConcentrationFitted[c] = b.BufferSignalFitted ? 1 : 0;
    ClearBufferComponentFlags();
  }
  if (IsContinuousModel(ModelSelection.Kind) && !TimeAndRadialNoiseFitted())
    b.BufferSignalFitted = true;
  return true;
}

// Call it after the settings are final: it copies the signal's fit flag into the model and then
// rebuilds what depends on the flags.
void FixBufferSedimentationParams() {
  ModelParametersRecord& mp = ModelParameters;
  const BufferMismatchSettingsRecord& b = CorrectionOptions.BufferMismatch;
  if (DiscreteNonInteracting()) {
    // With linear concentrations the loadings of all active sample components float too, in slots
    // 9 to 11 for NCOMP = 4.
    if (mp.LinearConcentrations)
      for (int i = 1; i < NCOMP; ++i)
        if (mp.ComponentOn[static_cast<std::size_t>(i)] != 0) {
          mp.ConcentrationFitted[static_cast<std::size_t>(i)] = 1;
          ParameterFitted[static_cast<std::size_t>(2 * NCOMP + i)] = 1;
        }
    // The buffer's loading, slot 12, follows the user's choice even with linear concentrations.
    const int flag = b.BufferSignalFitted ? 1 : 0;
    mp.ConcentrationFitted[kBufferComponent] = flag;
    ParameterFitted[2 * NCOMP + kBufferComponent] = flag;
  }
  // The fit flags above must be set first, so that these calls work from the new ones.
  DeriveFitModeFlags();
  PackParameterVector();
  AllocComponentGridArrays();
}

// Clears the menu tick for every model, but gives back component 4 only in the discrete model.
// Callers clear the On setting themselves.
void BufferSedOff(platform::WindowHandle window) {
  TempParameterFileLinks.CheckMenuItem(window, kBufferSedimentationItem, false);
  if (!DiscreteNonInteracting()) return;
  ModelParametersRecord& mp = ModelParameters;
  mp.ComponentOn[kBufferComponent] = 0;
  mp.ConcentrationFitted[kBufferComponent] = 0;
  ParameterFitted[2 * NCOMP + kBufferComponent] = 0;
  ClearBufferComponentFlags();
}

BufferSedCommandOutcome BufferSedimentationCommand(platform::WindowHandle window) {
  BufferMismatchSettingsRecord& b = CorrectionOptions.BufferMismatch;
  const ModelKind k = ModelSelection.Kind;
  // Refused before the dialog opens, so the settings stay as they were.
  if (k == ModelKind::CSFf0 || k == ModelKind::CSFf0OneDiscrete) {
    PlayInfoSound();
    Box(window, "c(s,ff0) model does not work in buffer mismatch mode", "ERROR");
    return {b.On, false};
  }
  // Kept from before the dialog, which overwrites the settings; the decisions below compare old
  // with new.
  const bool wasOn = b.On, signalFitted = b.BufferSignalFitted,
             meniscusMismatch = b.MeniscusMismatchOn;
  if (!RunBufferSedDialog(window)) return {b.On, false};
  const bool switchedOn = b.On && !wasOn;
  // Checked only on the change from off to on. A refusal has already called BufferSedOff, and as
  // wasOn is false here it is not called again below.
  if (switchedOn && !CheckBufferSedCompatibility(window)) b.On = false;
  // The parameters are rebuilt only if the model is new or the signal's fit flag changed; a new s
  // or D alone does not need it.
  if (b.On && (b.BufferSignalFitted != signalFitted || switchedOn)) FixBufferSedimentationParams();
  if (!b.On && wasOn) BufferSedOff(window);
  // The second value is true only while the model is on: ticking meniscus mismatch gives true, but
  // changing it while switching the model off gives false.
  return {b.On, b.On && b.MeniscusMismatchOn != meniscusMismatch};
}
