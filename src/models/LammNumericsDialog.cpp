/*
 * Lets the user edit the numerical settings of the Lamm equation solver in a form and applies them
 * to the shared records. CmLammEquationParameters drives it: the records are written into a
 * FormState as text and ticks, the form is shown with LammPBoxCheck guarding OK, and StoreTransfer
 * reads the state back. Storing does more than assign values, since a new grid size resizes the
 * simulation arrays and the rotor choices rewrite the scan times in the headers. The values in
 * force before the form must therefore be copied first. A comparison of the settings before and
 * after decides whether saving them as defaults is offered.
 */
#include "models/LammNumericsDialog.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <string>

#include "state/ModelSelection.h"
#include "data/DataSetLinks.h"
#include "data/LoadMessages.h"
#include "data/ScanDataSet.h"
#include "data/ScanReaderOptions.h"
#include "data/SpeedStepsForData.h"
#include "models/GlobalLammState.h"
#include "models/LammPreferenceFile.h"
#include "models/ParamsBox.h"
#include "models/ScanTimesFromW2t.h"
#include "data/DataSetServices.h"
#include "models/SimulationArrays.h"
#include "state/FitControl.h"
#include "state/LammSolverSettings.h"
#include "state/GridCountBound.h"
#include "state/ModelParameters.h"
#include "ui/Boxes.h"
#include "ui/Sounds.h"
#include "data/ScanTimesChanged.h"

// The form's state outside the call that shows it: refilled from the records at each opening and
// replaced by the edited state on OK. After a cancel it holds what the form was opened with.
platform::FormState LammPBoxTransfer;

namespace {

using platform::FormCheckBox;
using platform::FormEdit;
using platform::FormGroupBox;
using platform::FormItem;
using platform::FormRadio;
using platform::FormState;

// Control ids of the dialog.
enum : int {
  // Each id is the key of its control in the FormState, under texts for an edit and checked for a
  // box or radio. A new control therefore needs the same id in LammPBoxItems, FillTransfer and
  // StoreTransfer, and in LammPBoxCheck where its entry is limited.
  kAutoSwitchS = 612,
  kBackDiffusionOn = 613,
  kBackDiffusionLevel = 614,
  kAutoGridSize = 615,
  kDefaultGridSize = 616,
  kPointsPerSigma = 617,
  kLowerLimit = 618,
  kUpperLimit = 619,
  kTimesFromW2t = 620,
  kRampRotor = 621,
  kAutomaticFE = 622,
  kFixedTimeStep = 623,
  kClaverie = 624,
  kMovingHat = 625,
  kAutoSGrid = 626,
  kGridDesignS = 627,
  kTolerance = 628,
  kMaxChange = 629,
  kExperimental = 630,
  kAutoSwitchSOptimized = 639,
  kOptimizedSpacing = 640,
  kTruncation = 641,
  kTruncationLog = 643,
  kTimeResolution = 832,
  kRadialResolution = 833,
  kConvolutionRange = 834,
  kScanVelocity = 835,
  kCheckAcceleration = 924,
  kUsingSpeedSteps = 944,
  kSpeedDShutOff = 948,
  // Group boxes.
  kAlgorithmBox = 637,
  kSpatialBox = 635,
  kTemporalBox = 636,
  kDiffusionBox = 638,
  kResolutionBox = 101,
};

// Group numbers handed to FormRadio. The three algorithm radios share one and the three time
// radios the other, so a choice in one set stays apart from the other.
constexpr int kAlgorithmRadios = 1;
constexpr int kTimeRadios = 2;

// Title of the question about saving defaults; the form itself carries another caption.
const char* const kCaption = "LAMM EQUATION PARAMETERS";

std::string FormatInt(int value) {
  return std::to_string(value);
}

// atof reports no error: text that starts with no number reads as 0. A caller that must tell a bad
// entry from a true 0 has to test the text first, as LammPBoxCheck does for the fields it lists.
double FieldValue(const FormState& s, int id) {
  return std::atof(s.Text(id).c_str());
}

// Rounded down into the int range, as the grid sizes are taken.
int FloorToInt(double value) {
  // True for NaN alone, which compares unequal to itself and would pass both limit tests below.
  if (!(value == value)) return 0;
  const double floored = std::floor(value);
  // Converting a double outside the int range is undefined in C++, so the ends are taken before
  // the cast: 3e9 gives INT_MAX, while 199.9 goes on and gives 199.
  if (floored >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (floored <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(floored);
}

bool Ticked(const FormState& s, int id) {
  return s.Checked(id) != 0;
}

// The settings compared before and after the dialog: a change among them
// leads to the question whether to keep them as defaults.
std::vector<float> ComparedSettings() {
  const LammSolverSettingsRecord& s = LammSolverSettings;
  // Switches become 1 or 0 so that one vector holds everything and a single != compares two
  // snapshots. A setting not listed, such as the acceleration check, does not raise the question
  // by itself.
  auto f = [](bool b) { return b ? 1.0f : 0.0f; };
  return {f(ScanReaderOptions.IntensityData),
          f(IsZoneModel(ModelSelection.Kind)),
          s.SwitchThreshold,
          f(s.BackDiffusionShutOff),
          static_cast<float>(s.BackDiffusionLevel),
          f(s.AutoGridSize),
          static_cast<float>(s.DefaultLammGridSize),
          s.PointsPerSigma,
          static_cast<float>(s.MaxGridSize),
          static_cast<float>(s.MinGridSize),
          f(ScanDataSet.TimesFromW2t),
          f(s.AutomaticAlgorithm),
          f(s.FixedTimeStep),
          f(s.FixedGrid),
          f(s.MovingFrame),
          f(s.AutoSGrid),
          static_cast<float>(s.AutoSGridValue),
          FitControl.FitCycleTolerance,
          static_cast<float>(s.MaxChangePerStep),
          s.SwitchThresholdOptimized,
          f(s.OptimizeGridSpacing),
          f(ModelParameters.InitialConcentrationExperimental),
          f(s.DynamicTruncation),
          static_cast<float>(s.TruncationThreshold),
          f(s.ScanTimeCorrectionOn),
          f(s.RadialResolutionOn),
          s.ScanVelocity,
          s.RadialResolutionRange,
          static_cast<float>(s.VariableSpeedDShutOff)};
}

// Intensity data and zone models exclude the experimental initial distribution. This is asked
// before the form is filled and again after OK, because the user can tick the box in between.
bool InitialDataMustBeConstant() {
  return ScanReaderOptions.IntensityData || IsZoneModel(ModelSelection.Kind);
}

// The two flags are opposites and are set together; changing one alone would leave both or neither
// in force.
void MakeInitialDistributionConstant() {
  ModelParameters.InitialConcentrationExperimental = false;
  ModelParameters.InitialConcentrationConstant = true;
}

// Guards both rewrites of the scan times. For electrophoresis and DLS data the header times stay
// as they are, whichever radio is chosen.
bool ScanTimesFollowRotorSpeed() {
  return !ScanDataSet.ElectrophoresisData && !DlsDataMode;
}

// Scan times from omega^2 t at each scan's own speed, in single precision
// as the dialog always computed them.
void ScanTimesFromW2tSingle() {
  // Omega is rpm times pi / 30. At 30000 rpm it is about 3141.6 rad/s and its square about 9.87e6,
  // so an omega^2 t of 1e10 gives a time of about 1013 s.
  ScanDataSetRecord& d = ScanDataSet;
  for (int i = 1; i <= d.NFILES; ++i) {
    ScanHeader& h = d.ScanHeaders[i];
    if (!(h.Rpm > 0.0f)) continue;  // no speed: the header cannot tell the time
    const float omega = static_cast<float>(h.Rpm * 3.14159265358979323846 / 30.0);
    const float omega2 = omega * omega;
    h.Time = h.Omega2t / static_cast<double>(omega2);
  }
  // Announced once after the loop, when all headers have their new times, not scan by scan.
  ScanTimesChanged(nullptr);
}

// The way back from ScanTimesFromW2tSingle, which overwrites Time but leaves RecordedTime alone.
// Scans without a speed are restored too.
void RecordedScanTimes() {
  ScanDataSetRecord& d = ScanDataSet;
  for (int i = 1; i <= d.NFILES; ++i) d.ScanHeaders[i].Time = d.ScanHeaders[i].RecordedTime;
  ScanTimesChanged(nullptr);
}

// The decimals of each format are also the precision that survives OK, since StoreTransfer reads
// the texts back even where the user changed nothing.
void FillTransfer(FormState& t) {
  const LammSolverSettingsRecord& s = LammSolverSettings;
  const ScanDataSetRecord& d = ScanDataSet;
  t.texts[kAutoSwitchS] = FormatText("%f", s.SwitchThreshold);
  t.texts[kAutoSwitchSOptimized] = FormatText("%.2f", s.SwitchThresholdOptimized);
  t.texts[kBackDiffusionLevel] = FormatText("%.2e", s.BackDiffusionLevel);
  t.texts[kDefaultGridSize] = FormatInt(s.DefaultLammGridSize);
  t.texts[kPointsPerSigma] = FormatText("%.1f", s.PointsPerSigma);
  t.texts[kUpperLimit] = FormatInt(s.MaxGridSize);
  t.texts[kLowerLimit] = FormatInt(s.MinGridSize);
  t.texts[kGridDesignS] = FormatText("%.2f", s.AutoSGridValue);
  // Shown in percent and multiplied by 0.01 on the way back: a tolerance of 0.001 appears as
  // 0.100.
  t.texts[kTolerance] = FormatText("%.3f", 100.0 * FitControl.FitCycleTolerance);
  t.texts[kMaxChange] = FormatText("%.2f", s.MaxChangePerStep);
  // Shown as a power of ten and raised again in StoreTransfer: 1e-3 appears as -3.00. The range
  // test in LammPBoxCheck is on this logarithm too, not on the threshold.
  t.texts[kTruncationLog] = FormatText("%.2f", std::log10(s.TruncationThreshold));
  t.texts[kScanVelocity] = FormatText("%.2f", s.ScanVelocity);
  t.texts[kConvolutionRange] = FormatText("%.4f", s.RadialResolutionRange);
  t.texts[kSpeedDShutOff] = FormatText("%.4f", s.VariableSpeedDShutOff);
  t.checked[kBackDiffusionOn] = s.BackDiffusionShutOff;
  t.checked[kAutoGridSize] = s.AutoGridSize;
  t.checked[kTimesFromW2t] = d.TimesFromW2t;
  // Derived from TimesFromW2t and not read from RampRotorSpeed, so that exactly one of the two
  // radios is ticked at this point.
  t.checked[kRampRotor] = !d.TimesFromW2t;
  t.checked[kUsingSpeedSteps] = d.UsingSpeedSteps;
  // While speed steps are in use the acceleration check does not apply.
  t.checked[kCheckAcceleration] = d.UsingSpeedSteps ? 0 : d.CheckRotorAcceleration;
  // Speed steps are the third radio of the same group, so the other two have to give up their
  // tick.
  if (d.UsingSpeedSteps) t.checked[kTimesFromW2t] = t.checked[kRampRotor] = 0;
  t.checked[kAutomaticFE] = s.AutomaticAlgorithm;
  t.checked[kFixedTimeStep] = s.FixedTimeStep;
  // MovingFrame or FixedGrid holds a value under the automatic algorithm as well. Without the
  // second condition two radios of one group would be ticked.
  t.checked[kClaverie] = s.FixedGrid && !s.AutomaticAlgorithm;
  t.checked[kMovingHat] = s.MovingFrame && !s.AutomaticAlgorithm;
  t.checked[kAutoSGrid] = s.AutoSGrid;
  t.checked[kExperimental] = ModelParameters.InitialConcentrationExperimental;
  t.checked[kOptimizedSpacing] = s.OptimizeGridSpacing;
  t.checked[kTruncation] = s.DynamicTruncation;
  t.checked[kTimeResolution] = s.ScanTimeCorrectionOn;
  t.checked[kRadialResolution] = s.RadialResolutionOn;
}

// Steps after OK that touch the loaded data: speed steps, then the way scan
// times follow the rotor.
void ApplyRotorChoices(platform::WindowHandle window, FormState& t) {
  // Works on the flags in stages: first the ticks as given, then the change to or from speed
  // steps, then the rule that omega^2 t times and a ramped rotor exclude each other, and last the
  // times in the headers. The state is not const because a refused choice corrects its ticks.
  ScanDataSetRecord& d = ScanDataSet;
  d.TimesFromW2t = Ticked(t, kTimesFromW2t);
  d.RampRotorSpeed = Ticked(t, kRampRotor);
  const bool speedSteps = Ticked(t, kUsingSpeedSteps);
  // Only a change of the choice acts. Speed steps that were in use and stay ticked are not loaded
  // again.
  if (speedSteps && !d.UsingSpeedSteps) {
    if (d.NFILES < 1) {
      ErrorBox(
          "Error: Please Load SV Data First - speedsteps will be automatically loaded if "
          "speedsteps.txt is present");
      // StoreTransfer reads the acceleration box after this function returns, so the tick set here
      // switches the check on.
      t.checked[kUsingSpeedSteps] = 0;
      t.checked[kCheckAcceleration] = 1;
    } else {
      LoadSpeedStepsForData();
    }
    d.TimesFromW2t = false;
    d.RampRotorSpeed = true;
  } else if (!speedSteps && d.UsingSpeedSteps) {
    // The profile and the flag that says to use it are dropped together.
    d.DataSpeedProfile.reset();
    d.UsingSpeedSteps = false;
  }
  // From here on RampRotorSpeed decides and the other flag is its opposite, whatever the two ticks
  // were.
  d.TimesFromW2t = !d.RampRotorSpeed;
  if (d.TimesFromW2t) {
    if (d.UsingSpeedSteps) {
      ErrorBox("Error: In variable rotor speed run times from wwt is not possible");
      d.TimesFromW2t = false;
      d.RampRotorSpeed = true;
    } else if (ScanTimesFollowRotorSpeed()) {
      ScanTimesFromW2tSingle();
    }
  }
  // Not an else of the block above: when that block refuses omega^2 t times it turns the ramp on,
  // and the recorded times must then be restored here as well.
  if (d.RampRotorSpeed) {
    d.TimesFromW2t = false;
    if (ScanTimesFollowRotorSpeed()) RecordedScanTimes();
  }
  (void)window;
}

// Expects a state that LammPBoxCheck has accepted. The previous values come in as arguments
// because the record they were taken from is overwritten here, and they decide whether arrays are
// resized or freed and the step control restarted.
void StoreTransfer(platform::WindowHandle window, FormState& t, int previousGridSize,
                   bool previousMovingFrame, double previousMaxChange) {
  LammSolverSettingsRecord& s = LammSolverSettings;
  s.TruncationThreshold = std::pow(10.0, FieldValue(t, kTruncationLog));
  s.SwitchThreshold = static_cast<float>(FieldValue(t, kAutoSwitchS));
  s.SwitchThresholdOptimized = static_cast<float>(FieldValue(t, kAutoSwitchSOptimized));
  s.DynamicTruncation = Ticked(t, kTruncation);
  // A notice only: the truncation switch stored above keeps the user's choice.
  if (InhomogeneousSolventOn)
    platform::Current().ShowMessageBox(
        {window,
         "make sure Lamm equation option 'dyanmically trucate grid' \nis not used when "
         "macromolecular flotation near meniscus can occur",
         "", platform::BoxIcon::Information, platform::BoxButtons::Ok});
  s.BackDiffusionShutOff = Ticked(t, kBackDiffusionOn);
  s.BackDiffusionLevel = FieldValue(t, kBackDiffusionLevel);
  s.AutoGridSize = Ticked(t, kAutoGridSize);
  s.DefaultLammGridSize = FloorToInt(FieldValue(t, kDefaultGridSize));
  GridCountSources.LammGrid = "the entry of the Lamm equation dialog";
  // The grid size in use returns to the default just entered, even if it had moved away from it.
  // It is compared with the size before the form, so the arrays are resized only on a real
  // difference.
  s.LammGridSize = s.DefaultLammGridSize;
  if (s.LammGridSize != previousGridSize) ResizeSimulationArrays(s.LammGridSize);
  s.MaxGridSize = FloorToInt(FieldValue(t, kUpperLimit));
  s.MinGridSize = FloorToInt(FieldValue(t, kLowerLimit));
  s.PointsPerSigma = static_cast<float>(FieldValue(t, kPointsPerSigma));
  ApplyRotorChoices(window, t);

  // Must follow ApplyRotorChoices, which may have changed this tick.
  ScanDataSet.CheckRotorAcceleration = Ticked(t, kCheckAcceleration);
  s.OptimizeGridSpacing = Ticked(t, kOptimizedSpacing);
  s.AutomaticAlgorithm = Ticked(t, kAutomaticFE);
  s.FixedTimeStep = Ticked(t, kFixedTimeStep);
  s.FixedGrid = Ticked(t, kClaverie);
  // Taken from the Claverie radio alone. With the automatic algorithm neither of the two manual
  // radios is ticked, so MovingFrame is then true.
  s.MovingFrame = !s.FixedGrid;
  // Arrays built for the other kind of frame are not kept.
  if (s.MovingFrame != previousMovingFrame) FreeSimulationArrays();

  s.AutoSGrid = Ticked(t, kAutoSGrid);
  s.AutoSGridValue = FieldValue(t, kGridDesignS);
  FitControl.FitCycleTolerance = static_cast<float>(FieldValue(t, kTolerance) * 0.01);
  s.MaxChangePerStep = FieldValue(t, kMaxChange);
  if (s.MaxChangePerStep != previousMaxChange) {
    // A new limit restarts the step control's adapted thresholds.
    GlobalLammRun.MaxRelativeChange = s.MaxChangePerStep;
    // Fixed shares of the limit: a limit of 0.1 gives 0.005 here and 0.02 for the middle mark.
    // With an unchanged limit the thresholds keep the values they had.
    GlobalLammRun.RelativeChangeLow = 0.05 * s.MaxChangePerStep;
    GlobalLammRun.RelativeChangeMid = 0.2 * s.MaxChangePerStep;
  }
  s.ScanTimeCorrectionOn = Ticked(t, kTimeResolution);
  // Overrides the tick just stored, so the setting is off before the user is told.
  if (s.ScanTimeCorrectionOn && ScanReaderOptions.FluorescenceData) {
    s.ScanTimeCorrectionOn = false;
    platform::Current().ShowMessageBox(
        {window, "scan time correction for fluorescence data not yet implemented, switching off",
         "", platform::BoxIcon::Information, platform::BoxButtons::Ok});
  }
  s.RadialResolutionOn = Ticked(t, kRadialResolution);
  s.ScanVelocity = static_cast<float>(FieldValue(t, kScanVelocity));
  s.RadialResolutionRange = static_cast<float>(FieldValue(t, kConvolutionRange));
  s.VariableSpeedDShutOff = FieldValue(t, kSpeedDShutOff);

  ModelParameters.InitialConcentrationExperimental = Ticked(t, kExperimental);
  ModelParameters.InitialConcentrationConstant = !Ticked(t, kExperimental);
  // Has the last word over the tick, and comes before the next test so that a forced constant
  // distribution leaves the rotor choices alone.
  if (InitialDataMustBeConstant()) MakeInitialDistributionConstant();
  // An experimental initial distribution goes with neither a ramped rotor nor omega^2 t times. The
  // second flag is read only after the first call, so it is seen as that call left it.
  if (ModelParameters.InitialConcentrationExperimental) {
    if (ScanDataSet.RampRotorSpeed) RampRotorSpeedOff(window);
    if (ScanDataSet.TimesFromW2t) TimesFromW2tOff(window);
  }
}

}  // namespace

// Empties the texts and ticks; the next opening of the form fills them again from the records.
void ClearLammPBoxTransfer(FormState& transfer) {
  transfer = FormState{};
}

// Builds only the controls and their labels. What they show comes from the FormState under the
// same ids, so the list is the same at every call.
std::vector<FormItem> LammPBoxItems() {
  std::vector<FormItem> items = {
      FormGroupBox(kAlgorithmBox, 0, 0, 0, "Finite Element Algorithm"),
      FormGroupBox(kSpatialBox, 0, 1, 0, "Finite Element Spatial Discretization", 2),
      FormGroupBox(kTemporalBox, 0, 0, 1, "Temporal Discretization"),
      FormGroupBox(kDiffusionBox, 0, 1, 1, "Shut Off Diffusion"),
      FormGroupBox(kResolutionBox, 0, 2, 1, "Account for Finite Resolution in ABS"),
      FormRadio(kAutomaticFE, kAlgorithmRadios, kAlgorithmBox, 0, 0,
                "automatic finite element algorithm", 2),
      FormEdit(kAutoSwitchS, kAlgorithmBox, 1, 0, "normalized s for automatic change"),
      FormEdit(kAutoSwitchSOptimized, kAlgorithmBox, 1, 1, "when optimized"),
      FormRadio(kClaverie, kAlgorithmRadios, kAlgorithmBox, 2, 0, "Claverie algorithm", 2),
      FormRadio(kMovingHat, kAlgorithmRadios, kAlgorithmBox, 3, 0, "moving hat algorithm", 2),
      FormCheckBox(kAutoSGrid, kAlgorithmBox, 4, 0, "automatic s_grid"),
      FormEdit(kGridDesignS, kAlgorithmBox, 4, 1),
      FormEdit(kDefaultGridSize, kSpatialBox, 0, 0, "default FE grid size"),
      FormCheckBox(kAutoGridSize, kSpatialBox, 1, 0, "automatic dynamic grid size", 2),
      FormEdit(kPointsPerSigma, kSpatialBox, 2, 0, "points per sigma"),
      FormEdit(kUpperLimit, kSpatialBox, 3, 0, "upper limit"),
      FormEdit(kLowerLimit, kSpatialBox, 4, 0, "lower limit"),
      FormCheckBox(kOptimizedSpacing, kSpatialBox, 5, 0, "optimize time-invariant grid spacing", 2),
      FormCheckBox(kTruncation, kSpatialBox, 6, 0, "dynamically truncate grid"),
      FormEdit(kTruncationLog, kSpatialBox, 6, 1, "log10"),
      FormCheckBox(kCheckAcceleration, kTemporalBox, 0, 0, "check rotor acceleration"),
      FormRadio(kTimesFromW2t, kTimeRadios, kTemporalBox, 1, 0, "times from wwt"),
      FormRadio(kRampRotor, kTimeRadios, kTemporalBox, 2, 0, "ramp rotor speed"),
      FormRadio(kUsingSpeedSteps, kTimeRadios, kTemporalBox, 3, 0, "using speedsteps"),
      FormCheckBox(kFixedTimeStep, kTemporalBox, 4, 0, "fix Lamm Eq. simulation timestep"),
      FormEdit(kMaxChange, kTemporalBox, 5, 0, "max dc/c"),
      FormCheckBox(kBackDiffusionOn, kDiffusionBox, 0, 0, "shut off back-diffusion"),
      FormEdit(kBackDiffusionLevel, kDiffusionBox, 1, 0, "level"),
      FormEdit(kSpeedDShutOff, kDiffusionBox, 2, 0,
               "Variable Speed D shut off at x-fold grid dist"),
      FormCheckBox(kTimeResolution, kResolutionBox, 0, 0, "simulate time resolution"),
      FormEdit(kScanVelocity, kResolutionBox, 1, 0, "scan velocity (cm/min)"),
      FormCheckBox(kRadialResolution, kResolutionBox, 2, 0, "simulate radial resolution"),
      FormEdit(kConvolutionRange, kResolutionBox, 3, 0, "radial range of convolution (cm)"),
      FormCheckBox(kExperimental, 0, 3, 0, "Experimental Initial Distribution"),
      FormEdit(kTolerance, 0, 3, 1, "Tolerance"),
  };
  return items;
}

// The grid is cut where the concentration lies below this share of the
// loading. Measured on a 4 S species with the grid cut dynamically: from
// 1e-100 to 1e-3 the solution is the uncut one (rmsd to the data equal to
// 1e-4 of itself); at 1e-2 it is 5 % worse, at 1e-1 the cut reaches into
// the boundary (24 times worse), and from 1 on nothing is left of the
// solution but zeros (1e309 made the share infinite). Below 1e-100 every
// share cuts alike: nowhere.
const LogConstantRange TruncationThresholdRange = {
    -100.0, -3.0,
    "a number from -100 to -3 (10 to that power is the concentration, relative to the "
    "loading, below which the grid is cut; from -2 on the cut reaches into the boundary)"};

// Tests the form of the texts first and the ranges after, since a range test on unreadable text
// would judge the 0 that atof returns. The first failing test ends the check and names its field;
// an empty refusal lets OK through.
platform::FormRefusal LammPBoxCheck(const FormState& state) {
  static const int kNonNegative[] = {kAutoSwitchS,    kBackDiffusionLevel, kDefaultGridSize,
                                     kPointsPerSigma, kUpperLimit,         kLowerLimit,
                                     kGridDesignS,    kTolerance,          kMaxChange,
                                     kScanVelocity,   kConvolutionRange};
  // 0 means no bad field yet, which works because no control has that id. Once it is set, later
  // fields are not tested, so the first bad one in list order is reported.
  int bad = 0;
  for (int id : kNonNegative)
    if (bad == 0 && !IsNonNegativeNumber(state.Text(id).c_str())) bad = id;
  if (bad == 0 && !IsNumber(state.Text(kTruncationLog).c_str())) bad = kTruncationLog;
  if (bad != 0) {
    platform::Current().Beep(platform::BoxIcon::Information);
    return platform::RefuseWith("Invalid Entry", "Input Error", bad);
  }
  // The logarithm may be negative, so it is missing from the list above and has its own limits: -3
  // belongs to the range, while -2 is a number but is refused.
  if (!TruncationThresholdRange.Holds(FieldValue(state, kTruncationLog))) {
    PlayErrorSound();
    return platform::RefuseWith("Invalid Entry: log10 of the truncation threshold takes " +
                                    std::string(TruncationThresholdRange.rule),
                                "Input Error", kTruncationLog);
  }
  // The grids the solvers can work with, as the preference file is held to.
  const int gridSize = FloorToInt(FieldValue(state, kDefaultGridSize));
  const int lower = FloorToInt(FieldValue(state, kLowerLimit));
  const int upper = FloorToInt(FieldValue(state, kUpperLimit));
  const std::string minimum = std::to_string(MinimumLammGridSize);
  // Compared after rounding down, because the whole number is what gets stored: an entry half a
  // point below the minimum is refused.
  if (gridSize < MinimumLammGridSize)
    return platform::RefuseWith("the default FE grid size must be at least " + minimum,
                                "Input Error", kDefaultGridSize);
  if (lower < MinimumLammGridSize)
    return platform::RefuseWith("the lower limit of the grid size must be at least " + minimum,
                                "Input Error", kLowerLimit);
  // A lower limit beyond the largest grid is its own fault, not the upper
  // limit's below it.
  const std::string most = std::to_string(MostLammGridSize);
  // Tests the entry itself, not the int, which FloorToInt holds at INT_MAX. Adding 1.0 admits
  // fractions that round down to the largest grid: if that were 1000, 1000.9 would pass and 1001
  // would not.
  if (!(FieldValue(state, kLowerLimit) < MostLammGridSize + 1.0))
    return platform::RefuseWith("the lower limit of the grid size must be at most " + most,
                                "Input Error", kLowerLimit);
  // Equal limits are allowed; they leave a single grid size.
  if (upper < lower)
    return platform::RefuseWith("the upper limit of the grid size must not be below the lower",
                                "Input Error", kUpperLimit);
  if (!(FieldValue(state, kDefaultGridSize) < MostLammGridSize + 1.0))
    return platform::RefuseWith("the default FE grid size must be at most " + most, "Input Error",
                                kDefaultGridSize);
  // An entry such as 1e12 passes the comparison with the lower limit as INT_MAX and is stopped
  // here.
  if (!(FieldValue(state, kUpperLimit) < MostLammGridSize + 1.0))
    return platform::RefuseWith("the upper limit of the grid size must be at most " + most,
                                "Input Error", kUpperLimit);
  if (FieldValue(state, kPointsPerSigma) < MinimumPointsPerSigma)
    return platform::RefuseWith(
        "points per sigma must be at least " + FormatText("%g", MinimumPointsPerSigma),
        "Input Error", kPointsPerSigma);
  return {};
}

void CmLammEquationParameters(platform::WindowHandle window) {
  // A reference to the live record, so after StoreTransfer it shows the new values. The copies
  // below hold the old ones and must be taken before the form is stored.
  const LammSolverSettingsRecord& s = LammSolverSettings;
  const bool previousMovingHat = s.MovingFrame && !s.AutomaticAlgorithm;
  const bool previousFixedStep = s.FixedTimeStep;
  const bool previousMovingFrame = s.MovingFrame;
  const double previousMaxChange = s.MaxChangePerStep;
  const int previousGridSize = s.LammGridSize;
  // Done before the form is filled, so the box shows the forced state, and before the snapshot, so
  // this change alone does not lead to the question about defaults.
  if (InitialDataMustBeConstant()) MakeInitialDistributionConstant();

  FillTransfer(LammPBoxTransfer);
  const std::vector<float> before = ComparedSettings();
  platform::FormRequest request;
  request.owner = window;
  request.caption = "Numerical Control of Lamm Equation Solution";
  request.items = LammPBoxItems();
  request.state = LammPBoxTransfer;
  request.check = LammPBoxCheck;
  // A cancel leaves the solver settings as they were; only the forced constant distribution above
  // stays.
  if (!platform::ShowForm(request)) return;
  LammPBoxTransfer = request.state;

  StoreTransfer(window, LammPBoxTransfer, previousGridSize, previousMovingFrame, previousMaxChange);

  // Met when the user goes from the moving hat to Claverie and leaves the time step fixed. Going
  // to the automatic algorithm does not count, as MovingFrame stays true there.
  if (previousMovingHat && previousFixedStep && !s.MovingFrame && s.FixedTimeStep) {
    // A fixed time step belongs to the moving hat.
    LammSolverSettings.FixedTimeStep = false;
    platform::Current().ShowMessageBox({window, "switching off fixed dt - confirm", "",
                                        platform::BoxIcon::Information, platform::BoxButtons::Ok});
    // Opens the form again so that the user sees the change. It cannot repeat endlessly: the
    // moving frame is already off, so the inner call starts with previousMovingHat false.
    CmLammEquationParameters(window);
  }
  // The comparison stands first, so without a change the question is not shown. It uses this
  // call's own snapshot, also after the form was opened a second time above.
  if (ComparedSettings() != before &&
      platform::Current().ShowMessageBox(
          {window,
           "save new parameters as default? (reset defaults by deleting the file "
           "'zedarozazururaro.ini' and restarting TALUVO)",
           kCaption, platform::BoxIcon::Question, platform::BoxButtons::YesNo}) ==
          platform::BoxAnswer::Yes)
    SaveLammEqParameterPreferences(window);
}
