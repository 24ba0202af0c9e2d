/*
 * Runs a parameter form over the global TimeToEqParameters record and prepares a planning run from
 * what was entered. TimeToEqParamsExchange fills gaps in the record from the current solvent, has
 * FillState turn it into texts and ticks, shows the form, and after OK has ReadBack turn them into
 * values again. CheckEntries stands between the two as the form's gate, so ReadBack can rely on
 * texts that parse. TimeToEqParamsDialog calls the exchange first and then settles the starting
 * speed, the optional rotor speed file and the result folder. InitTimeToEquilibrium loads the
 * record and belongs before both.
 */
#include "app/eqplanning/TimeToEqDialog.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "state/ProgramPaths.h"
#include "app/viewcmds/FileNameDialogs.h"
#include "app/support/TXLAWindow.h"
#include "data/FilePathParts.h"
#include "data/ScanDataSet.h"
#include "state/SolventConditions.h"
#include "equilibrium/ApproachToEqSim.h"
#include "equilibrium/TimeToEqParameters.h"
#include "numerics/PhysicalConstants.h"
#include "platform/FilePresence.h"
#include "ui/Boxes.h"

// Filled anew from the record whenever the dialog opens, so the record decides what is shown.
// After a Cancel it holds the filled-in texts, not the typed ones.
platform::FormState TimeToEqTransfer;

namespace {

using platform::FormCheckBox;
using platform::FormEdit;
using platform::FormGroupBox;
using platform::FormItem;
using platform::FormLabel;
using platform::FormRadio;
using platform::FormState;

// FormState keeps texts and ticks under these numbers, and the box numbers double as parents in
// DialogItems, so each one has to stay unique.
enum : int {
  kBottom = 628,
  kMeniscus = 627,
  kRightLimit = 616,
  kInitialStep = 407,
  kInitialEqRpm = 612,
  kFinalRpm = 639,
  kHistoryDuration = 421,
  kTemperature = 629,
  kDensity = 834,
  kViscosity = 835,
  kInitialEqRadio = 832,
  kS1 = 412,
  kM1 = 428,
  kVbar1 = 426,
  kFF01 = 413,
  kUseS1 = 621,
  kUseFF01 = 620,
  kSecondSpecies = 615,
  kFraction = 406,
  kS2 = 405,
  kM2 = 414,
  kVbar2 = 420,
  kFF02 = 427,
  kUseS2 = 624,
  kUseFF02 = 625,
  kMaxOverconc = 614,
  kEpsilon = 617,
  kOverspeedHours = 643,
  kParameterCount = 619,
  kExponential = 626,
  kRepeats = 618,
  kHistoryRadio = 924,
  kSaveScans = 623,
  kSaveEqu = 833,
  kRunSpeedFile = 640,
  // Group boxes.
  kRunBox = 901,
  kColumnBox = 902,
  kCriteriaBox = 903,
  kOptimizationBox = 904,
  kSedimentationBox = 905,
  kSolventBox = 906,
};

// Both radios of a pair carry the same group number. The start condition and the s or f/f0 choice
// of each species are therefore three independent choices.
constexpr int kStartRadios = 1, kSpecies1Radios = 2, kSpecies2Radios = 3;

// The s fields may be negative (flotation); every other number is not.
const std::vector<int> kSignedFields = {kS1, kS2};
// Lists each edit field of the form. CheckEntries walks it in this order, so the first bad entry
// here is the one reported, and fields whose radio or check box is off are tested too. An edit
// left out would reach ReadBack without a number test.
const std::vector<int> kNumberFields = {kBottom,
                                        kMeniscus,
                                        kRightLimit,
                                        kInitialStep,
                                        kInitialEqRpm,
                                        kFinalRpm,
                                        kHistoryDuration,
                                        kTemperature,
                                        kDensity,
                                        kViscosity,
                                        kS1,
                                        kM1,
                                        kVbar1,
                                        kFF01,
                                        kFraction,
                                        kS2,
                                        kM2,
                                        kVbar2,
                                        kFF02,
                                        kMaxOverconc,
                                        kEpsilon,
                                        kOverspeedHours,
                                        kParameterCount,
                                        kRepeats};

// The buffer covers the longest text these formats give for a float: sign, 39 digits, point and
// six decimals make 47 characters, or 48 for the viscosity, which is multiplied by 10.
std::string FormatValue(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// The range tests in CheckEntries and the assignments in ReadBack both read through here, so the
// number that was judged is the number that gets stored.
float Value(const FormState& s, int id) {
  // Read as the check read it: "0x..." passes as 0 and must not turn into
  // another number here.
  return EnteredNumber(s.Text(id).c_str());
}
bool Ticked(const FormState& s, int id) {
  return s.Checked(id) != 0;
}

// An item names its parent box, then its row and column inside it; a radio has its group number
// before the parent. A new edit also needs an entry in kNumberFields and a way through FillState
// and ReadBack, for which a row in kPlainNumbers is enough if no conversion is involved.
std::vector<FormItem> DialogItems() {
  std::vector<FormItem> items = {
      FormGroupBox(kColumnBox, 0, 0, 0, "Solution Column"),
      FormEdit(kBottom, kColumnBox, 0, 0, "bottom (cm)"),
      FormEdit(kMeniscus, kColumnBox, 1, 0, "meniscus (cm) or volume (ul) (12 mm CP)"),
      FormEdit(kRightLimit, kColumnBox, 2, 0, "consider up to right fitting limit at (cm)"),
      FormEdit(kInitialStep, kColumnBox, 3, 0, "initial step (cm) "),
      FormLabel(kColumnBox, 4, 0, "or 0 for uniform loading"),

      FormGroupBox(kRunBox, 0, 0, 1, "Run Parameters"),
      FormEdit(kFinalRpm, kRunBox, 0, 0, "final EQ (rpm)"),
      FormEdit(kTemperature, kRunBox, 1, 0, "temperature (C)"),
      FormRadio(kInitialEqRadio, kStartRadios, kRunBox, 2, 0, "iniital EQ at (rpm)"),
      FormEdit(kInitialEqRpm, kRunBox, 2, 1),
      FormRadio(kHistoryRadio, kStartRadios, kRunBox, 3, 0, "continue current rpm(t) history"),
      FormEdit(kHistoryDuration, kRunBox, 3, 1, "up to [sec]"),

      FormGroupBox(kSolventBox, 0, 1, 0, "Solvent"),
      FormEdit(kDensity, kSolventBox, 0, 0, "density (g/ml)"),
      FormEdit(kViscosity, kSolventBox, 1, 0, "viscosity (cP)"),

      FormGroupBox(kCriteriaBox, 0, 1, 1, "EQ Criteria"),
      FormEdit(kMaxOverconc, kCriteriaBox, 0, 0, "max overconc at bottom"),
      FormEdit(kEpsilon, kCriteriaBox, 1, 0, "target rmsd/loading signal"),

      FormGroupBox(kSedimentationBox, 0, 2, 0, "Sedimentation Parameters", 1, 2),
      FormRadio(kUseS1, kSpecies1Radios, kSedimentationBox, 0, 0, "use s[20w] (S)"),
      FormEdit(kS1, kSedimentationBox, 0, 1),
      FormEdit(kM1, kSedimentationBox, 0, 2, "molar mass (Da)"),
      FormEdit(kVbar1, kSedimentationBox, 0, 3, "vbar (ml/g)"),
      FormRadio(kUseFF01, kSpecies1Radios, kSedimentationBox, 1, 0, "use ff0"),
      FormEdit(kFF01, kSedimentationBox, 1, 1),
      FormCheckBox(kSecondSpecies, kSedimentationBox, 2, 0, "with 2nd species, fraction"),
      FormEdit(kFraction, kSedimentationBox, 2, 1),
      FormRadio(kUseS2, kSpecies2Radios, kSedimentationBox, 3, 0, "use s2[20w] (S)"),
      FormEdit(kS2, kSedimentationBox, 3, 1),
      FormEdit(kM2, kSedimentationBox, 3, 2, "molar mass (Da)"),
      FormEdit(kVbar2, kSedimentationBox, 3, 3, "vbar (ml/g)"),
      FormRadio(kUseFF02, kSpecies2Radios, kSedimentationBox, 4, 0, "use ff02"),
      FormEdit(kFF02, kSedimentationBox, 4, 1),

      FormGroupBox(kOptimizationBox, 0, 3, 0, "Optimization Parameters", 1, 2),
      FormEdit(kOverspeedHours, kOptimizationBox, 0, 0, "overspeed time (h)"),
      FormEdit(kParameterCount, kOptimizationBox, 0, 1, "# of parameters"),
      FormCheckBox(kExponential, kOptimizationBox, 1, 0, "exponential parameterization"),
      FormEdit(kRepeats, kOptimizationBox, 1, 1, "# of repeats"),
      FormCheckBox(kSaveScans, kOptimizationBox, 2, 0, "save scan files for best prediction"),
      FormCheckBox(kSaveEqu, kOptimizationBox, 2, 1, "save in RAZ EQ Methods format"),
      FormCheckBox(kRunSpeedFile, kOptimizationBox, 3, 0, "just run a rotor speed params file"),
  };
  for (FormItem& item : items)
    if (item.id == kVbar2) item.readOnly = true;  // species 2 shares vbar with species 1
  return items;
}

using Record = TimeToEqParametersRecord;

// The fields shown as they are kept, with the format they are shown in.
struct PlannerNumberField {
  // One row serves both directions: FillState writes the member out and ReadBack parses the text
  // into the same member. The format therefore also fixes the precision that survives an OK: a
  // fraction of 0.256 is shown as 0.26 and comes back as 0.26.
  int id;
  float Record::*value;
  const char* format;
};
// Left out are the fields that need more than a format: the meniscus, which may be typed as a
// volume, the initial speed, which depends on its radio, the viscosity and overspeed time, which
// change unit, and the two whole counts.
const PlannerNumberField kPlainNumbers[] = {
    {kBottom, &Record::ColumnBottom, "%.3f"},
    {kRightLimit, &Record::RightFitLimit, "%.3f"},
    {kInitialStep, &Record::InitialStep, "%.3f"},
    {kFinalRpm, &Record::FinalRpm, "%.0f"},
    {kHistoryDuration, &Record::HistoryDuration, "%.0f"},
    {kTemperature, &Record::TemperatureC, "%.0f"},
    {kDensity, &Record::SolventDensity, "%.6f"},
    {kS1, &Record::Species1S, "%.3f"},
    {kM1, &Record::Species1M, "%.0f"},
    {kVbar1, &Record::Vbar1, "%.3f"},
    {kFF01, &Record::Species1FF0, "%.2f"},
    {kFraction, &Record::Species2Fraction, "%.2f"},
    {kS2, &Record::Species2S, "%.3f"},
    {kM2, &Record::Species2M, "%.0f"},
    {kVbar2, &Record::Vbar2, "%.3f"},
    {kFF02, &Record::Species2FF0, "%.2f"},
    {kMaxOverconc, &Record::MaxOverconcentration, "%.2f"},
    {kEpsilon, &Record::Epsilon, "%.4f"},
};

struct SwitchField {
  int id;
  bool Record::*value;
};
// Holds the independent check boxes. Radios are not listed because two of them share one flag, one
// showing its opposite.
const SwitchField kPlainSwitches[] = {
    {kSecondSpecies, &Record::SecondSpecies}, {kExponential, &Record::ExponentialParameterization},
    {kSaveScans, &Record::SaveScanFiles},     {kSaveEqu, &Record::SaveEquFormat},
    {kRunSpeedFile, &Record::RunSpeedFile},
};

// Starts from an empty state, so no text or tick of an earlier opening survives. The units chosen
// here are the ones CheckEntries and ReadBack expect.
void FillState(FormState& s) {
  const TimeToEqParametersRecord& p = TimeToEqParameters;
  s = FormState();
  for (const PlannerNumberField& f : kPlainNumbers)
    s.texts[f.id] = FormatValue(f.format, p.*(f.value));
  for (const SwitchField& f : kPlainSwitches) s.checked[f.id] = p.*(f.value) ? 1 : 0;
  // Shown as a radius even if a volume was typed last time, because ReadBack has converted it by
  // then.
  s.texts[kMeniscus] = FormatValue("%.3f", p.ColumnMeniscus);
  s.texts[kInitialEqRpm] = FormatValue("%.0f", p.InitialEqRpm);
  // Kept in Pa s, shown in poise (0.01002 for water).
  s.texts[kViscosity] = FormatValue("%.6f", 10.0 * p.SolventViscosity);
  // Both radios of a pair are set from one flag with opposite values, so exactly one of them
  // starts out ticked.
  s.checked[kInitialEqRadio] = p.HistoryMode ? 0 : 1;
  s.checked[kHistoryRadio] = p.HistoryMode ? 1 : 0;
  s.checked[kUseS1] = p.Species1UseFF0 ? 0 : 1;
  s.checked[kUseFF01] = p.Species1UseFF0 ? 1 : 0;
  s.checked[kUseS2] = p.Species2UseFF0 ? 0 : 1;
  s.checked[kUseFF02] = p.Species2UseFF0 ? 1 : 0;
  // Kept in seconds, shown in hours: 5400 s gives 1.50. Two decimals are steps of 36 s, so 5410 s
  // is also shown as 1.50 and becomes 5400 s after an OK.
  s.texts[kOverspeedHours] = FormatValue("%.2f", p.OverspeedTime / 3600.0);
  s.texts[kParameterCount] = std::to_string(p.ParameterCount);
  s.texts[kRepeats] = std::to_string(p.RepeatCount);
}

// Stops at the first refusal, which names the field concerned; an empty refusal means the entries
// pass. The number test has to come first, since the later tests do arithmetic on the texts. The
// record is read here but not changed.
platform::FormRefusal CheckEntries(const FormState& s) {
  for (int id : kNumberFields) {
    const std::string text = s.Text(id);
    const bool isSigned = id == kS1 || id == kS2;
    const bool ok = isSigned ? IsNumber(text.c_str()) : IsNonNegativeNumber(text.c_str());
    if (!ok) {
      platform::Current().Beep(platform::BoxIcon::Information);
      return platform::RefuseWith("Invalid Entry", "Input Error", id);
    }
  }
  // The speed course needs a decay time and an amplitude in the exponential
  // form, and at least one interval in the piecewise form.
  const bool exponential = Ticked(s, kExponential);
  const int needed = MinimumSpeedCourseParameters(exponential);
  // Gives the too-small case its own wording before the general whole-number test below. With the
  // exponential form ticked, 1.9 floors to 1 and is refused here, while 2.5 floors to 2 and goes
  // on to WholeWithin.
  if (std::floor(Value(s, kParameterCount)) < needed) {
    platform::Current().Beep(platform::BoxIcon::Information);
    return platform::RefuseWith(exponential
                                    ? "the exponential parameterization needs at least 2 parameters"
                                    : "the speed course needs at least 1 parameter",
                                "Input Error", kParameterCount);
  }
  // The upper limits are the same constants ReadBack holds the counts to, so an accepted entry is
  // not cut down later. Zero repeats are allowed; the fewest parameters depend on the form of the
  // course.
  const struct {
    int id;
    const char* what;
    int fewest, most;
  } wholes[] = {{kParameterCount, "the # of parameters", needed, MostSpeedCourseParameters},
                {kRepeats, "the # of repeats", 0, MostSpeedCourseRepeats}};
  for (const auto& w : wholes)
    if (!WholeWithin(Value(s, w.id), w.fewest, w.most)) {
      platform::Current().Beep(platform::BoxIcon::Information);
      return platform::RefuseWith(WholeRefusalText(w.what, Value(s, w.id), w.fewest, w.most),
                                  "Input Error", w.id);
    }
  // The spacing of the course's knots comes from the parameter file; the
  // overspeed time typed here decides how many knots it gives.
  const float spacing = TimeToEqParameters.KnotSpacing;
  // Converted to seconds as in ReadBack, so the knots are counted for the time that will be
  // stored: 1.5 h becomes 5400 s.
  const float overspeed = Value(s, kOverspeedHours) * 3600.0f;
  // Exactly the greatest number of knots still passes. The refusal points at the overspeed time
  // because the spacing has no field on this form.
  if (SpeedCourseKnotCount(spacing, overspeed) > MostSpeedCourseKnots) {
    platform::Current().Beep(platform::BoxIcon::Information);
    return platform::RefuseWith(KnotCountRefusalText("the overspeed time (h)",
                                                     Value(s, kOverspeedHours), spacing, overspeed),
                                "Input Error", kOverspeedHours);
  }
  return {};
}

// Writes straight into the live record and does not test the texts again, so it may run only on a
// state that CheckEntries accepted.
void ReadBack(const FormState& s) {
  TimeToEqParametersRecord& p = TimeToEqParameters;
  // Has to come first: the meniscus test below compares with ColumnBottom, which must already be
  // the newly typed one.
  for (const PlannerNumberField& f : kPlainNumbers) p.*(f.value) = Value(s, f.id);
  for (const SwitchField& f : kPlainSwitches) p.*(f.value) = Ticked(s, f.id);
  // With a bottom of 7.2, an entry of 6.0 is kept as a radius and 400 is converted as a volume. An
  // entry equal to the bottom still counts as a radius.
  const float meniscus = Value(s, kMeniscus);
  // A number beyond the bottom can only be a filling volume.
  p.ColumnMeniscus =
      meniscus > p.ColumnBottom ? VolumeToMeniscus(meniscus, p.ColumnBottom) : meniscus;
  // The reverse of the factor 10 in FillState: 0.01002 goes back to 0.001002.
  p.SolventViscosity = Value(s, kViscosity) * 0.1f;
  p.HistoryMode = Ticked(s, kHistoryRadio);
  // The typed speed is taken only with its own radio ticked. In history mode the old InitialEqRpm
  // stays until TimeToEqParamsDialog replaces it with the speed of the latest scan.
  if (Ticked(s, kInitialEqRadio)) {
    p.HistoryMode = false;
    p.InitialEqRpm = Value(s, kInitialEqRpm);
  }
  p.Species1UseFF0 = !Ticked(s, kUseS1);
  p.Species2UseFF0 = !Ticked(s, kUseS2);
  p.OverspeedTime = Value(s, kOverspeedHours) * 3600.0f;
  const int count = WholeHeldTo(Value(s, kParameterCount), 0, MostSpeedCourseParameters);
  // Course parameters kept from earlier belong to a course of the old length. Going from 5 to 6
  // drops them and clears their flag; confirming 5 again keeps them.
  if (count != p.ParameterCount) {
    p.SpeedCourseParameters = OneBasedArray<float>();
    p.HasSpeedCourseParameters = false;
  }
  p.ParameterCount = count;
  p.RepeatCount = WholeHeldTo(Value(s, kRepeats), 0, MostSpeedCourseRepeats);
}

}  // namespace

void ResetTimeToEqTransfer(platform::FormState& transfer) {
  transfer = platform::FormState();
}

void PlannerMessage(TXLAWindow& window, const std::string& text, const std::string& caption) {
  platform::Current().ShowMessageBox(
      {window.Handle(), text, caption, platform::BoxIcon::Information, platform::BoxButtons::Ok});
}

// An answer other than Yes, such as closing the box, counts as no.
bool PlannerQuestion(TXLAWindow& window, const std::string& text, const std::string& caption) {
  return platform::Current().ShowMessageBox(
             {window.Handle(), text, caption, platform::BoxIcon::Question,
              platform::BoxButtons::YesNo}) == platform::BoxAnswer::Yes;
}

// SimparamsPath is cleared after the load, so no earlier choice is carried into the session. The
// simulation is created only if there is none, which lets a repeated call keep the existing one.
void InitTimeToEquilibrium() {
  ResetTimeToEqTransfer(TimeToEqTransfer);
  LoadTimeToEqParameters(ReadableCopy(ProgramPaths.TimeToEqParameterFile));
  TimeToEqParameters.SimparamsPath.clear();
  if (!TimeToEqParameters.ToolSim)
    TimeToEqParameters.ToolSim = std::make_unique<CApproachToEqSim>();
}

// Values filled in before the form opens stay in the record even on Cancel; typed entries reach it
// only after OK.
int TimeToEqParamsExchange(TXLAWindow& window) {
  TimeToEqParametersRecord& p = TimeToEqParameters;
  const SolventConditionsRecord& sc = SolventConditions;
  // Zero stands for "not set yet" in these three fields. A value that is already there is left
  // alone, even if the current solvent differs.
  if (p.SolventDensity == 0.0f) p.SolventDensity = sc.BufferDensity;
  if (p.SolventViscosity == 0.0f)
    p.SolventViscosity = sc.RELVISCOSITY * PhysicalConstantsRecord::STANDARDVISCOSITY;
  if (p.Vbar1 == 0.0f) p.Vbar1 = sc.VBAR;
  // Has to precede FillState, because the second vbar field is read-only and can show only what is
  // copied here.
  p.Vbar2 = p.Vbar1;
  if (ScanDataSet.NFILES <= 0) p.ExtrapolateData = false;

  FillState(TimeToEqTransfer);
  platform::FormRequest form;
  form.owner = window.Handle();
  form.caption = "Parameters For Optimizing Time To Equilibrium";
  form.items = DialogItems();
  form.state = TimeToEqTransfer;
  form.check = CheckEntries;
  // Raised just while the form is up and lowered before the answer is looked at, so the Cancel
  // path cannot leave it set.
  window.DialogBusy = true;
  const bool ok = platform::ShowForm(form);
  window.DialogBusy = false;
  if (!ok) return 0;
  TimeToEqTransfer = form.state;
  ReadBack(form.state);
  // Places the fit limit 0.02 cm outside the meniscus, 6.02 for a meniscus of 6.0. It must follow
  // ReadBack, where a typed volume becomes a radius, and precede the save.
  p.LeftFitLimit = p.ColumnMeniscus + 0.02f;
  DeriveTimeToEqSpecies();
  CreateBackupFolder();
  SaveTimeToEqParameters(ProgramPaths.TimeToEqParameterFile);
  return 1;
}

// Cancelling the file choice leaves both stored paths as they were. Once a file is picked the
// result is true, whatever becomes of the simparams.txt.
bool PickRotorSpeedFile(TXLAWindow& window) {
  TimeToEqParametersRecord& p = TimeToEqParameters;
  std::string path = p.RunSpeedFilePath;
  if (!ChooseOpenFileName(window, path, 10000, "Pick Rotor Speed File")) return false;
  p.RunSpeedFilePath = path;
  const PathParts parts = SplitPath(path);
  const std::string simparams = parts.Drive + parts.Directory + "simparams.txt";
  // Cleared before the new folder is looked at; otherwise the simparams.txt of an earlier pick
  // would stay in use when the new one is absent or declined.
  p.SimparamsPath.clear();
  // Three outcomes: a readable file is offered, an absent one is passed over silently, and one
  // that exists but cannot be read is reported and then ignored.
  const platform::FilePresence beside = platform::PresenceOfFile(simparams);
  if (!beside.Readable() && !beside.Absent())
    ErrorBox("the simparams.txt beside the rotor speed file cannot be read: " + simparams + " (" +
             beside.why + "); it is not used");
  if (beside.Readable() &&
      PlannerQuestion(window, "also use associated simparams.txt file?", "Pick Rotor Speed File"))
    p.SimparamsPath = simparams;
  return true;
}

// The exchange has already saved the parameter file, so what is changed from here on lives in the
// record alone until the next save.
int TimeToEqParamsDialog(TXLAWindow& window) {
  if (TimeToEqParamsExchange(window) == 0) return 0;
  TimeToEqParametersRecord& p = TimeToEqParameters;
  const ScanDataSetRecord& d = ScanDataSet;
  if (p.HistoryMode) {
    if (d.NFILES > 0) {
      // ScanTimeOrder counts from 1, so entry NFILES names the scan latest in time, and its speed
      // is where the history leaves off.
      p.InitialEqRpm = d.ScanHeaders[d.ScanTimeOrder[d.NFILES]].Rpm;
    } else {
      PlannerMessage(window, "sorry, no scan files are loaded, simulating from rest at 0 rpm",
                     kPlannerCaption);
      // Without scans the run starts from rest. The next opening of the dialog then shows the
      // initial speed radio ticked, with 0 beside it.
      p.HistoryMode = false;
      p.InitialEqRpm = 0.0f;
    }
  }
  if (p.ExtrapolateData) {
    PlannerMessage(window, "sorry, extrapolation of given data not yet implemented, switching off",
                   kPlannerCaption);
    p.ExtrapolateData = false;
  }
  if (p.RunSpeedFile) {
    // Read after the exchange, so what the simparams.txt sets takes precedence over what was just
    // typed.
    if (PickRotorSpeedFile(window) && !p.SimparamsPath.empty())
      LoadTimeToEqParameters(p.SimparamsPath);
  } else {
    // Without the switch, paths left from an earlier run must not make this one evaluate a speed
    // file.
    p.RunSpeedFilePath.clear();
    p.SimparamsPath.clear();
  }
  // Set after the optional load, so the new folder stands whatever that load does. An empty path
  // is reported but still returns 1, so a caller has to look at ResultPath itself.
  p.ResultPath = NewNumberedResultPath(ProgramPaths.TempFolder, "optimizedoverspeedsteps");
  if (p.ResultPath.empty()) PlannerMessage(window, "could not create new config directory", "");
  return 1;
}
