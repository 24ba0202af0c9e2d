/*
 * Edits the corrections for fluorescence detection kept in CorrectionOptions.Fluorescence, by two
 * routes. The single commands ask one question after another and write each accepted answer into
 * the record at once; the dialog copies the record into a form state, checks it on OK and writes
 * it back in one pass. Both routes keep the menu check marks in step with the record. Where a
 * command can alter what the simulations apply, a CorrectionChangeWatch compares the record before
 * and after and marks the data changed. Nonlinear detection works on the data itself through
 * TransformNonlinearDetection, so turning it off has to restore the data before the flag is
 * cleared.
 */
#include "app/scantools/FluorescenceCommands.h"

#include <cmath>
#include <cstdio>
#include <tuple>

#include "app/support/CommandTable.h"
#include "app/support/OptionBoxes.h"
#include "app/scantools/ScanToolSupport.h"
#include "app/support/TXLAWindow.h"
#include "data/ScanDataSet.h"
#include "data/ScanReaderOptions.h"
#include "models/FitOutcomeChecks.h"
#include "models/TempParameterFile.h"
#include "tools/NonlinearDetection.h"
#include "ui/Boxes.h"

namespace {

// Returns a reference to the one shared record: whatever a command writes through it is in force
// at once and stays, even if a later prompt of the same command is dismissed.
FluorescenceCorrectionsRecord& Fl() {
  return CorrectionOptions.Fluorescence;
}

// A correction may have two menu ids that show the same state. Passing 0 for b means there is only
// one, as with 925.
void Mark(TXLAWindow& window, int a, int b, bool on) {
  window.CheckMenuItem(a, on);
  if (b != 0) window.CheckMenuItem(b, on);
}

// Commands meant for fluorescence data ask before they act on other data.
bool FluorescenceOrProceed(TXLAWindow& window, const char* caption) {
  // Data already flagged as fluorescence pass without a question.
  if (ScanReaderOptions.FluorescenceData) return true;
  return Ask(window, "this is intended for fluorescence data - proceed anyway?", caption);
}

// The answer overwrites the flag, so a "no" also clears a flag that was set before.
bool AskFlag(TXLAWindow& window, const char* text, const char* caption, bool& flag) {
  flag = Ask(window, text, caption);
  return flag;
}

// A value shown in other units than stored: entered x scale, stored / scale.
void AskScaled(TXLAWindow& window, float& value, float scale, const char* prompt,
               const char* caption) {
  // The stored value is rewritten only when the prompt is accepted; otherwise it keeps its exact
  // bits instead of going through a multiplication and a division. With scale 100 a stored 0.02 is
  // shown as 2, and an entry of 3 is stored as 0.03.
  float shown = value * scale;
  if (AskNumber(window, shown, prompt, caption)) value = shown / scale;
}

// log10 of a ks entry; entries that have no usable logarithm become -8.
float LogKs(float ks) {
  // The limit 1e-8 is where the logarithm itself reaches -8, so the result does not jump there and
  // never falls below -8. An entry of 0.01 gives -2; 0, a negative number or a NaN fails the
  // comparison and gives -8.
  return ks > 1e-8f ? std::log10(ks) : -8.0f;
}

// Puts the untransformed data back when the transformed ones are shown.
void ShowUntransformedData() {
  auto& f = Fl();
  // Has to run while NonlinearDetectionOn is still set, because it does nothing once that flag is
  // cleared. It passes the exponent and baseline held in NonlinearDetectionState, not those of the
  // record, which may have been edited since.
  if (f.NonlinearDetectionOn && NonlinearDetectionState.TransformedShown) {
    f.NonlinearDetectionSecondFlag = false;
    TransformNonlinearDetection(NonlinearDetectionState.StoredExponent,
                                NonlinearDetectionState.StoredBaseline, false);
  }
}

// Clears the switch, the fit flag and the menu marks but leaves exponent and baseline for the next
// use. The data are not touched here, so a caller that wants the original data back calls
// ShowUntransformedData first.
void NonlinearOff(TXLAWindow& window) {
  auto& f = Fl();
  f.NonlinearDetectionOn = false;
  f.NonlinearExponentFitted = false;
  Mark(window, 906, 908, false);
}

// The dialog's kept entries between calls.
platform::FormState FloToolTransfer;

// What of the corrections a simulation applies.
auto SimulatedCorrections(const FluorescenceCorrectionsRecord& f) {
  // make_tuple copies the values, so a snapshot does not follow later edits of the record. Fit
  // flags, depletion and nonlinear detection are left out, and a change to those alone does not
  // count. A new setting that the simulations apply has to be added here, or changing it will not
  // mark the data.
  return std::make_tuple(f.MagnificationGradientOn, f.MagnificationGradient, f.DriftOn,
                         f.LinearDriftOn, f.LinearDrift, f.PhotophysicsOn, f.ExponentialDriftRate,
                         f.LimitingSignal, f.ShadowOn, f.ShadowRadius, f.ConvolutionOn,
                         f.ConvolutionWidth, f.ConsiderDistFactor);
}

// A command that changes what the simulations apply marks the data changed,
// as a new meniscus does: a kernel kept from the last run (s x f/f0) was
// computed without the change, and the fit text on screen describes a model
// that is no longer the one in force.
class CorrectionChangeWatch {
 public:
  // The snapshot is taken at construction, so the watch must be declared before the first write to
  // the record.
  CorrectionChangeWatch() : before_(SimulatedCorrections(Fl())) {}
  CorrectionChangeWatch(const CorrectionChangeWatch&) = delete;
  CorrectionChangeWatch& operator=(const CorrectionChangeWatch&) = delete;
  ~CorrectionChangeWatch() {
    // Runs on every return path, early ones included. Only the end state counts: a setting that is
    // cleared and then set to its old value again leaves DataChanged alone. The flag is never
    // reset here, so a mark set elsewhere survives.
    if (SimulatedCorrections(Fl()) != before_) ScanDataSet.DataChanged = true;
  }

 private:
  // Deducing the type from the function keeps it in step when the tuple gains or loses a member.
  decltype(SimulatedCorrections(FluorescenceCorrectionsRecord{})) before_;
};

}  // namespace

// Declining either question turns the correction and its fit off but keeps the width, which is
// offered again the next time. The second question is asked only when the first check passes.
void CmSignalRadialConvolution(TXLAWindow& window) {
  const CorrectionChangeWatch watch;
  const char* caption = "Signal Radial Convolution";
  auto& f = Fl();
  if (!FluorescenceOrProceed(window, caption) || !Ask(window, "use radial convolution?", caption)) {
    f.ConvolutionOn = f.ConvolutionWidthFitted = false;
    Mark(window, 911, 912, false);
    return;
  }
  // Switched on before the values are asked, so dismissing the prompts leaves the correction on
  // with the values it had.
  f.ConvolutionOn = true;
  Mark(window, 911, 912, true);
  // A width below 0 would be ignored by the velocity simulations and taken
  // as its size by the equilibrium kernels: it is not taken at all.
  AskNonNegativeNumber(window, f.ConvolutionWidth, "characteristic width (cm)", caption);
  AskFlag(window, "fit characteristic convolution width?", caption, f.ConvolutionWidthFitted);
  // A local copy takes the entries so that a refused factor does not reach the record. The loop
  // ends with a usable entry or a dismissed prompt.
  float factor = f.ConsiderDistFactor;
  while (AskNumber(window, factor, "consider dist factor", caption) && !UsableDistFactor(factor))
    Tell(window, DistFactorRule, caption);
  // Tested again because dismissing the prompt after a refused entry leaves that entry in factor.
  if (UsableDistFactor(factor)) f.ConsiderDistFactor = factor;
}

// Holds no CorrectionChangeWatch: the depletion settings are not part of SimulatedCorrections, so
// a watch would find no difference here.
void CmJohnstonOgstonDepletion(TXLAWindow& window) {
  const char* caption = "Johnston Ogston Signal Depletion";
  auto& f = Fl();
  if (!FluorescenceOrProceed(window, caption) ||
      !Ask(window, "account for Johnston Ogston anomaly of moving signal depletion?", caption)) {
    f.DepletionOn = false;
    f.DepletionSFitted = f.DepletionDFitted = f.DepletionAmplitudeFitted = false;
    Mark(window, 925, 0, false);
    return;
  }
  f.DepletionOn = true;
  Mark(window, 925, 0, true);
  AskNumber(window, f.DepletionS, "s-value of depletion (S)", caption);
  AskFlag(window, "fit s-value?", caption, f.DepletionSFitted);
  // Stored unscaled and shown times 1e7, so 5e-7 appears as 5.
  AskScaled(window, f.DepletionD, 1e7f, "D-value of depletion (F)", caption);
  AskFlag(window, "fit D-value?", caption, f.DepletionDFitted);
  AskNumber(window, f.DepletionAmplitude, "amplitude of depletion (S)", caption);
  AskFlag(window, "fit amplitude?", caption, f.DepletionAmplitudeFitted);
  // The record keeps the base 10 logarithm while the user sees ks itself: a stored -2 is shown as
  // 0.01. LogKs turns the entry back and maps an entry of 0 to -8.
  float ks = std::pow(10.0f, f.DepletionLogKs);
  if (AskNumber(window, ks, "ks-value", caption)) f.DepletionLogKs = LogKs(ks);
  AskFlag(window, "fit ks-value?", caption, f.DepletionKsFitted);
  ShowOkBox(window, SignalDepletionChangesNothing(), caption, platform::BoxIcon::Information);
}

void CmExcitationShadowAtBottom(TXLAWindow& window) {
  const CorrectionChangeWatch watch;
  const char* caption = "Signal Excitation Shadow";
  auto& f = Fl();
  if (!FluorescenceOrProceed(window, caption) ||
      !Ask(window, "account for excitation shadow at bottom of cell??", caption)) {
    // The cone radius is kept while the correction is off, so switching it on again offers the
    // earlier value.
    f.ShadowOn = f.ShadowFitted = false;
    Mark(window, 913, 914, false);
    return;
  }
  f.ShadowOn = true;
  Mark(window, 913, 914, true);
  AskNonNegativeNumber(window, f.ShadowRadius, "cone radius (cm)", caption);
  AskFlag(window, "fit cone radius?", caption, f.ShadowFitted);
}

void CmSignalMagnificationDriftWithTime(TXLAWindow& window) {
  const CorrectionChangeWatch watch;
  const char* caption = "Signal Amplitude Change With Time";
  auto& f = Fl();
  // Unlike the other commands this one clears its switches first and rebuilds them from the
  // answers, so declining both models leaves everything off. The watch above was made before this
  // line and therefore still knows the old state; answering as before does not mark the data
  // changed.
  f.DriftOn = f.PhotophysicsOn = f.LinearDriftOn = false;
  f.LinearDriftFitted = f.ExponentialDriftFitted = f.LimitingSignalFitted = false;
  Mark(window, 909, 910, false);
  if (!FluorescenceOrProceed(window, caption)) return;
  if (Ask(window, "use linear temporal magnification drift?", caption)) {
    // DriftOn stands for "at least one drift model is on". The linear and the exponential model
    // are asked separately and may both be on.
    f.DriftOn = f.LinearDriftOn = true;
    // Stored as a fraction per hour and shown in percent: 0.02 appears as 2.
    AskScaled(window, f.LinearDrift, 100.0f, "(df/dt) [%/h]", caption);
    AskFlag(window, "fit temporal magnification drift?", caption, f.LinearDriftFitted);
  }
  if (Ask(window, "use exponential photophysics model?", caption)) {
    f.DriftOn = f.PhotophysicsOn = true;
    AskNumber(window, f.ExponentialDriftRate, "rate [per h]", caption);
    AskScaled(window, f.LimitingSignal, 100.0f, "limiting signal level [%]", caption);
    AskFlag(window, "fit limiting signal level?", caption, f.LimitingSignalFitted);
    AskFlag(window, "fit temporal magnification drift?", caption, f.ExponentialDriftFitted);
  }
  // One pair of menu items stands for both models, so it is marked once, after both questions.
  if (f.DriftOn) Mark(window, 909, 910, true);
}

void CmSignalMagnificationRadialGradient(TXLAWindow& window) {
  const CorrectionChangeWatch watch;
  const char* caption = "Signal Amplitude Change With Radius";
  auto& f = Fl();
  if (!FluorescenceOrProceed(window, caption) ||
      !Ask(window, "use radial magnification gradient?", caption)) {
    f.MagnificationGradientOn = f.MagnificationGradientFitted = false;
    Mark(window, 905, 907, false);
    return;
  }
  f.MagnificationGradientOn = true;
  Mark(window, 905, 907, true);
  // Stored as entered, without scaling; the quantity asked for already includes the 1, so a slope
  // of 0 is entered as 1.
  AskNumber(window, f.MagnificationGradient, "1+da/dr", caption);
  AskFlag(window, "fit radial magnification gradient?", caption, f.MagnificationGradientFitted);
}

void CmNonlinearDetection(TXLAWindow& window) {
  const char* caption = "Nonlinear Detection";
  auto& f = Fl();
  if (!FluorescenceOrProceed(window, caption)) {
    NonlinearOff(window);
    return;
  }
  if (!Ask(window, "account for nonlinear detection", caption)) {
    // The order matters: NonlinearOff clears the flag that ShowUntransformedData tests, and called
    // the other way round the data would stay transformed.
    ShowUntransformedData();
    NonlinearOff(window);
    return;
  }
  f.NonlinearDetectionOn = true;
  Mark(window, 906, 908, true);
  // Entries go into a local so that a refused exponent does not reach the record. The test is
  // written as !(p > 0) so that a NaN is refused as well.
  float p = f.NonlinearExponent;
  // The power law needs a positive exponent; the entry is asked again.
  while (AskNumber(window, p, "power coeff d(log(a))/dc", caption) && !(p > 0.0f))
    Tell(window, "the power coefficient must be greater than 0", caption);
  // A dismissed prompt can leave a refused entry in p, hence the second test.
  if (p > 0.0f) f.NonlinearExponent = p;
  AskFlag(window, "fit power coefficient?", caption, f.NonlinearExponentFitted);
  AskNumber(window, f.NonlinearBaseline, "baseline for power law", caption);
  AskFlag(window, "want to show transformed data (YES) or original (NO)?", caption,
          f.NonlinearDetectionSecondFlag);
  // Called for either answer: with false as the last argument it is the same request for the
  // original data that ShowUntransformedData makes.
  TransformNonlinearDetection(f.NonlinearExponent, f.NonlinearBaseline,
                              f.NonlinearDetectionSecondFlag);
  Repaint(window);
}

// ---- the dialog -----------------------------------------------------------

namespace {

// The text made here is also what is read back on OK, so the number of decimals sets the precision
// a value has after the dialog: 1.23456 with 4 decimals becomes "1.2346".
std::string Fixed(double v, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  return text;
}

// (id, check-box flag)
struct CheckBinding {
  int id;
  // A pointer to member, so one loop can read the flags from whichever record it is given.
  bool FluorescenceCorrectionsRecord::*flag;
};

// Serves only to fill the dialog. ApplyFloToolState reads the ids one by one, since some flags
// depend on others there, so a new check box needs an entry here and a line there. DriftOn has no
// box because it is derived from the two drift models.
constexpr CheckBinding kChecks[] = {
    {613, &FluorescenceCorrectionsRecord::MagnificationGradientFitted},
    {615, &FluorescenceCorrectionsRecord::MagnificationGradientOn},
    {621, &FluorescenceCorrectionsRecord::LinearDriftOn},
    {620, &FluorescenceCorrectionsRecord::LinearDriftFitted},
    {835, &FluorescenceCorrectionsRecord::PhotophysicsOn},
    {832, &FluorescenceCorrectionsRecord::ExponentialDriftFitted},
    {449, &FluorescenceCorrectionsRecord::LimitingSignalFitted},
    {622, &FluorescenceCorrectionsRecord::ShadowFitted},
    {623, &FluorescenceCorrectionsRecord::ShadowOn},
    {624, &FluorescenceCorrectionsRecord::ConvolutionWidthFitted},
    {625, &FluorescenceCorrectionsRecord::ConvolutionOn},
    {626, &FluorescenceCorrectionsRecord::NonlinearDetectionOn},
    {630, &FluorescenceCorrectionsRecord::NonlinearExponentFitted},
    {640, &FluorescenceCorrectionsRecord::NonlinearDetectionSecondFlag},
    {401, &FluorescenceCorrectionsRecord::DepletionOn},
    {404, &FluorescenceCorrectionsRecord::DepletionSFitted},
    {403, &FluorescenceCorrectionsRecord::DepletionDFitted},
    {402, &FluorescenceCorrectionsRecord::DepletionAmplitudeFitted},
    {409, &FluorescenceCorrectionsRecord::DepletionKsFitted},
};

// Edits that may hold any number; the others must not be negative.
bool SignedEdit(int id) {
  // These are the magnification gradient, the linear drift and the power law baseline.
  return id == 612 || id == 614 || id == 627;
}

// The edits checked on OK. The four depletion texts are not listed, as they have no control in
// which a user could change them.
constexpr int kEdits[] = {612, 614, 834, 450, 616, 617, 619, 618, 627};

// Converts to the units shown in the dialog; each factor here must be undone by the matching line
// in ApplyFloToolState. A limiting signal of 0.5 is written as "50.000" and comes back as 0.5.
void FillFloToolState(platform::FormState& s) {
  const auto& f = Fl();
  for (const CheckBinding& c : kChecks) s.checked[c.id] = (f.*c.flag) ? 1 : 0;
  s.texts[612] = Fixed(f.MagnificationGradient, 4);
  s.texts[614] = Fixed(f.LinearDrift * 100.0, 4);
  s.texts[834] = Fixed(f.ExponentialDriftRate, 3);
  s.texts[450] = Fixed(f.LimitingSignal * 100.0, 3);
  s.texts[616] = Fixed(f.ShadowRadius, 4);
  s.texts[617] = Fixed(f.ConvolutionWidth, 4);
  s.texts[619] = Fixed(f.ConsiderDistFactor, 4);
  s.texts[618] = Fixed(f.NonlinearExponent, 4);
  s.texts[627] = Fixed(f.NonlinearBaseline, 4);
  s.texts[414] = Fixed(f.DepletionS, 4);
  s.texts[413] = Fixed(f.DepletionD * 1e7, 4);
  s.texts[405] = Fixed(f.DepletionAmplitude, 4);
  // The lowest logarithm, -8, gives "0.00000" at 5 decimals; it is read back as 0, which LogKs
  // turns into -8 again.
  s.texts[412] = Fixed(std::pow(10.0, f.DepletionLogKs), 5);
}

float FormNumber(const platform::FormState& s, int id) {
  // atof returns 0 for text that is not a number and reports no error, so the edits have to pass
  // the form's check before they are read here.
  return static_cast<float>(std::atof(s.Text(id).c_str()));
}

bool FloToolTicked(const platform::FormState& s, int id) {
  return s.Checked(id) != 0;
}

}  // namespace

void InitFloToolSettings() {
  FloToolTransfer = platform::FormState{};
}

// The state is filled from the record on each call, so values set by the single commands appear in
// the dialog.
platform::FormRequest FloToolForm(TXLAWindow& window) {
  using namespace platform;
  FormRequest r;
  r.owner = window.Handle();
  r.caption = "Tools For Fitting Fluorescence AUC data";
  // The last number is the same for controls of one kind: 0 for the "fit" boxes, 1 for the edits
  // and 2 for the remaining check boxes.
  r.items = {
      FormCheckBox(613, 0, 0, 0, "fit"),
      FormEdit(612, 0, 0, 1, "1+da/dr"),
      FormCheckBox(615, 0, 0, 2, "with radial magnification gradient"),
      FormCheckBox(621, 0, 1, 2, "with temporal linear magnification drift"),
      FormCheckBox(620, 0, 1, 0, "fit"),
      FormEdit(614, 0, 1, 1, "% per h"),
      FormCheckBox(835, 0, 2, 2, "exponential photophysical intensity change"),
      FormEdit(834, 0, 2, 1, "rate (per h)"),
      FormEdit(450, 0, 3, 1, "limiting level %"),
      FormCheckBox(832, 0, 2, 0, "fit"),
      FormCheckBox(449, 0, 3, 0, "fit"),
      FormCheckBox(622, 0, 4, 0, "fit"),
      FormEdit(616, 0, 4, 1, "cm"),
      FormCheckBox(623, 0, 4, 2, "with excitation shadow"),
      FormCheckBox(624, 0, 5, 0, "fit"),
      FormEdit(617, 0, 5, 1, "cm"),
      FormEdit(619, 0, 6, 1, "calculate Gaussian within # std"),
      FormCheckBox(625, 0, 5, 2, "with radial convolution from detection cone"),
      FormCheckBox(626, 0, 7, 2, "with nonlinear detection"),
      FormEdit(618, 0, 7, 1, "power coefficient d(log(a))/dc"),
      FormEdit(627, 0, 8, 1, "baseline for tranform"),
      FormCheckBox(630, 0, 7, 0, "fit"),
      FormCheckBox(640, 0, 8, 2, "show transformed"),
  };
  // The depletion controls are hidden: their entries travel with the
  // state but are not shown.
  FillFloToolState(r.state);
  // Stops at the first edit in kEdits order that fails and returns a refusal naming its id; a
  // default FormRefusal lets the OK through.
  r.check = [](const FormState& s) {
    for (int id : kEdits) {
      const std::string text = s.Text(id);
      const bool ok = SignedEdit(id) ? IsNumber(text.c_str()) : IsNonNegativeNumber(text.c_str());
      if (!ok) {
        platform::Current().Beep(platform::BoxIcon::None);
        return RefuseWith("Invalid Entry", "Input Error", id);
      }
    }
    // Comes after the loop so that the text of 619 is already known to be a number when FormNumber
    // parses it.
    if (!UsableDistFactor(FormNumber(s, 619))) {
      platform::Current().Beep(platform::BoxIcon::None);
      return RefuseWith(DistFactorRule, "Input Error", 619);
    }
    return FormRefusal{};
  };
  return r;
}

// Expects a state that has passed the check of FloToolForm. All settings are written whether or
// not they changed, and the watch decides by comparison whether the data count as changed.
void ApplyFloToolState(TXLAWindow& window, const platform::FormState& s) {
  const CorrectionChangeWatch watch;
  auto& f = Fl();
  f.DepletionOn = FloToolTicked(s, 401);
  Mark(window, 925, 0, f.DepletionOn);
  // The hidden depletion entries return here from the texts that FillFloToolState wrote, so this
  // block restores them rather than taking new input.
  f.DepletionS = FormNumber(s, 414);
  f.DepletionD = FormNumber(s, 413) * 1e-7f;
  f.DepletionAmplitude = FormNumber(s, 405);
  f.DepletionLogKs = LogKs(FormNumber(s, 412));
  f.DepletionSFitted = FloToolTicked(s, 404);
  f.DepletionDFitted = FloToolTicked(s, 403);
  f.DepletionAmplitudeFitted = FloToolTicked(s, 402);
  f.DepletionKsFitted = FloToolTicked(s, 409);

  f.MagnificationGradientFitted = FloToolTicked(s, 613);
  f.MagnificationGradient = FormNumber(s, 612);
  f.MagnificationGradientOn = FloToolTicked(s, 615);
  Mark(window, 905, 907, f.MagnificationGradientOn);

  f.LinearDriftOn = FloToolTicked(s, 621);
  // A drift parameter counts as fitted only while its model is on; a "fit" tick beside a model
  // that is off is dropped.
  f.LinearDriftFitted = f.LinearDriftOn && FloToolTicked(s, 620);
  f.LinearDrift = FormNumber(s, 614) * 0.01f;
  f.PhotophysicsOn = FloToolTicked(s, 835);
  f.ExponentialDriftRate = FormNumber(s, 834);
  f.LimitingSignal = FormNumber(s, 450) * 0.01f;
  f.ExponentialDriftFitted = f.PhotophysicsOn && FloToolTicked(s, 832);
  f.LimitingSignalFitted = f.PhotophysicsOn && FloToolTicked(s, 449);
  // Derived in the same way as in CmSignalMagnificationDriftWithTime, so both routes leave the
  // same combination of flags.
  f.DriftOn = f.PhotophysicsOn || f.LinearDriftOn;
  Mark(window, 909, 910, f.DriftOn);

  f.ShadowFitted = FloToolTicked(s, 622);
  f.ShadowRadius = FormNumber(s, 616);
  f.ShadowOn = FloToolTicked(s, 623);
  Mark(window, 913, 914, f.ShadowOn);
  f.ConvolutionWidthFitted = FloToolTicked(s, 624);
  f.ConvolutionWidth = FormNumber(s, 617);
  f.ConsiderDistFactor = FormNumber(s, 619);
  f.ConvolutionOn = FloToolTicked(s, 625);
  Mark(window, 911, 912, f.ConvolutionOn);

  const bool wanted = FloToolTicked(s, 626);
  // Three cases: the switch is unchanged, is being turned on, or is being turned off. When
  // unchanged, the entries are taken, and the data are transformed again only if the correction is
  // on and exponent, baseline or view differ. Editing the exponent from 1 to 1.2 transforms the
  // data while it is on and is merely stored while it is off.
  if (wanted == f.NonlinearDetectionOn) {
    // The old values have to be kept before the assignments below overwrite them, or the
    // comparison would find nothing to do.
    const float before = f.NonlinearExponent, baseBefore = f.NonlinearBaseline;
    const bool showBefore = f.NonlinearDetectionSecondFlag;
    f.NonlinearExponentFitted = FloToolTicked(s, 630);
    f.NonlinearDetectionSecondFlag = FloToolTicked(s, 640);
    const float entered = FormNumber(s, 618);
    // The power law needs a positive exponent.
    f.NonlinearExponent = entered > 0.0f ? entered : 0.01f;
    f.NonlinearBaseline = FormNumber(s, 627);
    Mark(window, 906, 908, f.NonlinearDetectionOn);
    if (f.NonlinearDetectionOn && (entered != before || f.NonlinearBaseline != baseBefore ||
                                   f.NonlinearDetectionSecondFlag != showBefore))
      TransformNonlinearDetection(f.NonlinearExponent, f.NonlinearBaseline,
                                  f.NonlinearDetectionSecondFlag);
  } else if (wanted) {
    f.NonlinearDetectionOn = true;
    Mark(window, 906, 908, true);
  } else {
    // Restores the data while NonlinearDetectionOn is still set; the next line clears it.
    ShowUntransformedData();
    f.NonlinearDetectionOn = f.NonlinearDetectionSecondFlag = f.NonlinearExponentFitted = false;
    Mark(window, 906, 908, false);
  }
}

void CmFloToolBox(TXLAWindow& window) {
  if (!ScanReaderOptions.FluorescenceData &&
      !Ask(window, "this is intended for fluorescence data - proceed anyway?", "FloTools"))
    return;
  platform::FormRequest form = FloToolForm(window);
  // Nothing has been written to the record up to here, so leaving the dialog without accepting it
  // changes no setting.
  if (!platform::ShowForm(form)) return;
  FloToolTransfer = form.state;
  ApplyFloToolState(window, form.state);
  Repaint(window);
}

// The paired ids are the ones passed to Mark by the command they start; changing an id here means
// changing it there too, or the check mark lands on the wrong item.
void RegisterFluorescenceCommands(CommandTable& table) {
  table.Add(911, &CmSignalRadialConvolution, false, "CmSignalRadialConvolution");
  table.Add(912, &CmSignalRadialConvolution, false, "CmSignalRadialConvolution");
  table.Add(925, &CmJohnstonOgstonDepletion, false, "CmJohnstonOgstonSignalDepletion");
  table.Add(913, &CmExcitationShadowAtBottom, false, "CmExcitationShadowAtBottom");
  table.Add(914, &CmExcitationShadowAtBottom, false, "CmExcitationShadowAtBottom");
  table.Add(909, &CmSignalMagnificationDriftWithTime, false, "CmSignalMagnificationDriftWithTime");
  table.Add(910, &CmSignalMagnificationDriftWithTime, false, "CmSignalMagnificationDriftWithTime");
  table.Add(905, &CmSignalMagnificationRadialGradient, false,
            "CmSignalMagnificationRadialGradient");
  table.Add(907, &CmSignalMagnificationRadialGradient, false,
            "CmSignalMagnificationRadialGradient");
  table.Add(906, &CmNonlinearDetection, false, "CmNonlinearDetection");
  table.Add(908, &CmNonlinearDetection, false, "CmNonlinearDetection");
  table.Add(915, &CmFloToolBox, false, "CmFloToolBox");
}
