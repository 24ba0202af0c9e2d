/*
 * Runs the parameter form of the inhomogeneous-solvent model and carries out its result. The
 * shared settings are copied into a form state as text and ticks in the user's units, the form is
 * shown and checked, and a confirmed state is written back to the settings in internal units. Only
 * after that does a change of the on switch lead to the conversion of s and D between experimental
 * and standard conditions, since the conversion works with the newly stored solvent. In the
 * co-solute mode the density and viscosity series are loaded on the way and set the solvent's
 * values at the loading concentration. A small file-local record keeps what has to outlast one
 * call: which notes were shown and which values to put back at switch-off.
 */
#include "engines/InhomogeneousSolventDialog.h"

#include <cmath>
#include <string>

#include "state/ModelSelection.h"
#include "state/ProgramPaths.h"
#include "state/SolventConditions.h"
#include "state/DistributionSettingsRecords.h"
#include "engines/CosoluteSolver.h"
#include "engines/InhomogeneousSolvent.h"
#include "engines/SolventDialogSupport.h"
#include "models/FitDriver.h"
#include "state/LammSolverSettings.h"
#include "state/ModelParameters.h"
#include "state/ParameterVector.h"
#include "numerics/PhysicalConstants.h"
#include "platform/Window.h"
#include "platform/FilePresence.h"
#include "ui/Boxes.h"

platform::FormState DensgradTransfer;

namespace {

using platform::FormCheckBox;
using platform::FormEdit;
using platform::FormGroupBox;
using platform::FormItem;
using platform::FormRadio;
using platform::FormState;
using solvent_dialogs::Box;
using solvent_dialogs::Format;
using solvent_dialogs::Ticked;
using solvent_dialogs::Value;

// The numbers index the checked and texts entries of the form state and also name the form's
// items, so filling, layout, check and read-back meet through them. The kLoad ids are check boxes
// used as requests: a tick at confirmation opens a file dialog.
enum : int {
  kVbar = 838,
  kFitVbar = 839,
  kCompressible = 840,
  kCompressibility = 841,
  kDensity = 842,
  kViscosity = 843,
  kCosoluteMode = 844,
  kSolvatedVbar = 845,
  kLoading = 846,
  kNonideal = 847,
  kDFile = 848,
  kSFile = 849,
  kCsCl = 850,
  kGridSize = 851,
  kPlot = 852,
  kSave = 853,
  kDensityFile = 854,
  kViscosityFile = 855,
  kWaterCompressibility = 856,
  kSolventModelOn = 857,
  kLoadD = 858,
  kLoadS = 859,
  kLoadDensity = 860,
  kLoadViscosity = 861,
  kSaveFolder = 862,
  kIdeal = 863,
  kCosoluteS = 864,
  kCosoluteD = 865,
  // Group boxes.
  kStaticBox = 101,
  kDynamicBox = 102,
  kFilesBox = 103,
};
// Radio buttons with the same group number exclude each other even across group boxes:
// kCompressible and kCosoluteMode sit in different boxes but share group 1. Group 2 holds the
// three kinds of co-solute.
constexpr int kModeRadios = 1, kCosoluteRadios = 2;
constexpr int kPathCapacity = 1000;

constexpr double kStandardViscosity = PhysicalConstantsRecord::STANDARDVISCOSITY;

// State kept between calls of the command. The three flags limit their notes to one showing until
// ResetDensgradNotes; the two saved values are taken by SwitchOn and written back by SwitchOff.
struct OwnState {
  bool truncationNote = false, cosoluteNote = false, compressibleNote = false;
  float savedVbar = 0.0f, savedSmin = 0.0f;
};
OwnState own;

// The models whose parameter slots hold a grid with vbar in slot 3 and s
// min in slot 1.
bool CsTypeModel() {
  const ModelKind k = ModelSelection.Kind;
  return IsContinuousModel(k) && k != ModelKind::ExtrapolateLsGStar;
}

// The inverse of ApplyEntries: a scale factor changed here has to be changed there too, or a value
// drifts each time the dialog is confirmed. The decimals matter as well, because the text shown is
// what gets read back.
void FillInhomogeneousTransfer(FormState& t) {
  const InhomogeneousSolventSettingsRecord& s = InhomogeneousSolventSettings;
  const SolventConditionsRecord& sc = SolventConditions;
  t.checked[kSolventModelOn] = InhomogeneousSolventOn;
  t.texts[kVbar] = Format("%.4f", sc.VBAR);
  t.checked[kFitVbar] = FitDriverSettings.VbarFloating;
  // The two modes exclude each other; without the co-solute the solvent is
  // the compressible one, and the dialog shows it so.
  t.checked[kCompressible] = s.CompressibleSolvent || !s.SedimentingCosolute;
  // From 1/MPa to units of 1e-4/MPa: water's 0.0004591 is shown as 4.5910.
  t.texts[kCompressibility] = Format("%.4f", s.SolventCompressibility * 1e4);
  t.texts[kDensity] = Format("%.6f", s.DensityAt1atm);
  // In poise a water-like viscosity (0.01002) needs six decimals: with four
  // it would come back 0.2 % off every time the dialog is confirmed.
  t.texts[kViscosity] = Format("%.6f", s.ViscosityAt1atm * 10.0);
  t.checked[kCosoluteMode] = s.SedimentingCosolute;
  // A SolvatedVbar of 0 means that none was entered, so the macromolecule's own VBAR is offered
  // instead.
  t.texts[kSolvatedVbar] = Format("%.4f", s.SolvatedVbar > 0 ? s.SolvatedVbar : sc.VBAR);
  t.texts[kLoading] = Format("%.3f", s.CosoluteLoading);
  // Two flags become three radio buttons, of which exactly one is ticked: nonideal off gives
  // kIdeal whatever CosoluteCsCl says, nonideal on gives kCsCl or kNonideal depending on
  // CosoluteCsCl.
  t.checked[kIdeal] = !s.CosoluteNonideal;
  t.texts[kCosoluteS] = Format("%.3f", s.CosoluteS);
  // From cm^2/s to units of 1e-7 cm^2/s: the default 3e-6 is shown as 30.00.
  t.texts[kCosoluteD] = Format("%.2f", s.CosoluteD * 1e7);
  t.checked[kNonideal] = s.CosoluteNonideal && !s.CosoluteCsCl;
  t.texts[kDFile] = s.CosoluteDFile;
  t.texts[kSFile] = s.CosoluteSFile;
  t.checked[kCsCl] = s.CosoluteNonideal && s.CosoluteCsCl;
  t.texts[kGridSize] = std::to_string(s.CosoluteGridSize);
  t.checked[kPlot] = s.CosolutePlot;
  t.checked[kSave] = s.CosoluteSave;
  t.texts[kDensityFile] = s.DensityFile;
  t.texts[kViscosityFile] = s.ViscosityFile;
  t.checked[kWaterCompressibility] = s.AddWaterCompressibility;
  // The load ticks are one-time requests and not settings; left set, they would open the file
  // dialogs again at the next confirmation.
  for (int id : {kLoadD, kLoadS, kLoadDensity, kLoadViscosity}) t.checked[id] = 0;
  t.texts[kSaveFolder] = ProgramPaths.TempFolder;
}

// A file chosen by the user, or empty.
std::string ChooseDataFile(platform::WindowHandle window, const char* title) {
  platform::FileDialogRequest request;
  request.owner = window;
  request.title = title;
  request.filters = {{"dat files (*.dat*)", {"*.dat*"}}, {"All Files (*.*)", {"*.*"}}};
  request.mustExist = true;
  // A cancelled dialog and one closed without a choice both come back as an empty string, which
  // the callers treat as a failed selection.
  if (!platform::Current().ShowOpenFileDialog(request) || request.chosen.empty()) return {};
  return request.chosen.front();
}

// A coefficient series read anew from its file; empty when it cannot be
// read, so that the solvent falls back to water.
void LoadSeries(const std::string& path, OneBasedArray<double>& p, int& count) {
  // The old series is emptied before reading, so that a file that cannot be read does not leave
  // the previous solvent's coefficients in force.
  p.Resize(1, 0);
  count = 0;
  ReadSeries(path, p, count);
}

// The coefficient files describe the user's own cosolute; none ships with
// the program. Without one the model goes on quietly with water's values
// (or, for s(c) and D(c), with none), so a missing file is named together
// with the place where it belongs.
void ReportMissingTable(const std::string& file, const char* what, const char* button,
                        const char* meanwhile) {
  const std::string path = UserTablePath(file);
  const platform::FilePresence presence = platform::PresenceOfFile(path);
  if (presence.Readable()) return;
  // A file that is absent and one that exists but cannot be read get different wording; the latter
  // also gives the reason reported by the platform.
  const std::string state = presence.Absent() ? "was not found: put it at " + path
                                              : "cannot be read: " + path + " (" + presence.why +
                                                    "); put a readable one there";
  ErrorBox(std::string("the ") + what + " coefficients file \"" + file + "\" " + state +
           " (one coefficient per line) or choose one with \"" + button + "\"; until then " +
           meanwhile);
}

void ReportMissingTables() {
  const InhomogeneousSolventSettingsRecord& s = InhomogeneousSolventSettings;
  ReportMissingTable(s.DensityFile, "DENSITY(c)", "Load New DENSITY(c) File",
                     "the solvent's density is that of water");
  ReportMissingTable(s.ViscosityFile, "VISCOSITY(c)", "Load New VISCOSITY(c) File",
                     "the solvent's viscosity is that of water");
  // The s(c) and D(c) files matter only for a nonideal co-solute described by its own series; the
  // ideal one uses the entered s and D, and CsCl has built-in functions.
  if (!s.CosoluteNonideal || s.CosoluteCsCl) return;
  ReportMissingTable(s.CosoluteDFile, "NONIDEAL D(c)", "Load New Nonideal D(c) File",
                     "the cosolute's D(c) is not known");
  ReportMissingTable(s.CosoluteSFile, "NONIDEAL s(c)", "Load New Nonideal s(c) File",
                     "the cosolute's s(c) is not known");
}

// Stores just the chosen paths of the s(c) and D(c) files and reads no coefficients. It has to run
// after CosoluteNonideal and CosoluteCsCl are set from the form, because a failed selection can
// change the first depending on the second.
void ChooseCosoluteFiles(platform::WindowHandle window, const FormState& t) {
  InhomogeneousSolventSettingsRecord& s = InhomogeneousSolventSettings;
  struct Choice {
    int button;
    const char* title;
    const char* failure;
    std::string* path;
  };
  const Choice series[] = {
      {kLoadD, "Select NONIDEAL D(c) Data File", "Could Not Open New NONIDEAL D(c) Data File",
       &s.CosoluteDFile},
      {kLoadS, "Select NONIDEAL s(c) Data File", "Could Not Open New NONIDEAL s(c) Data File",
       &s.CosoluteSFile},
  };
  for (const Choice& c : series) {
    if (!Ticked(t, c.button)) continue;
    const std::string chosen = ChooseDataFile(window, c.title);
    if (!chosen.empty()) {
      *c.path = chosen;
      continue;
    }
    ErrorBox(c.failure);
    // Without a chosen file the co-solute falls back to the ideal one, although the previous path
    // stays stored. CsCl is exempt since it does not use these files.
    if (!s.CosoluteCsCl) s.CosoluteNonideal = false;
  }
}

// Unlike the s(c) and D(c) files, these are read as soon as they are chosen, because ApplyEntries
// evaluates both series at the loading concentration further down.
void ChooseSolventFiles(platform::WindowHandle window, const FormState& t) {
  InhomogeneousSolventSettingsRecord& s = InhomogeneousSolventSettings;
  struct Choice {
    int button;
    const char* title;
    const char* failure;
    std::string* path;
    OneBasedArray<double>* values;
    int* count;
  };
  const Choice files[] = {
      {kLoadDensity, "Select DENSITY(c) Data File", "Could Not Open New DENSITY(c) Data File",
       &s.DensityFile, &s.DensityCoefficients, &s.DensityCoefficientCount},
      {kLoadViscosity, "Select VISCOSITY(c) Data File", "Could Not Open New VISCOSITY(c) Data File",
       &s.ViscosityFile, &s.ViscosityCoefficients, &s.ViscosityCoefficientCount},
  };
  for (const Choice& c : files) {
    if (!Ticked(t, c.button)) continue;
    const std::string chosen = ChooseDataFile(window, c.title);
    // With no file chosen, the previous path and its loaded series both stay in use.
    if (chosen.empty()) {
      ErrorBox(c.failure);
      continue;
    }
    *c.path = chosen;
    LoadSeries(chosen, *c.values, *c.count);
  }
}

// Writes the confirmed form into the shared settings, also when the model is switched off in it.
// The order matters: flags come before the file choices that depend on them, and the series come
// before the values computed from them.
void ApplyEntries(platform::WindowHandle window, const FormState& t) {
  InhomogeneousSolventSettingsRecord& s = InhomogeneousSolventSettings;
  SolventConditionsRecord& sc = SolventConditions;
  sc.VBAR = static_cast<float>(Value(t, kVbar));
  // VbarRho is a product of VBAR and the buffer density, so it has to follow every new VBAR.
  sc.VbarRho = sc.VBAR * sc.BufferDensity;
  FitDriverSettings.VbarFloating = Ticked(t, kFitVbar);
  // CosoluteOn is kept equal to SedimentingCosolute, and CompressibleSolvent is their opposite, so
  // exactly one of the two modes is in force afterwards.
  s.SedimentingCosolute = s.CosoluteOn = Ticked(t, kCosoluteMode);
  s.CompressibleSolvent = !s.SedimentingCosolute;
  s.SolventCompressibility = Value(t, kCompressibility) * 1e-4;
  s.DensityAt1atm = static_cast<float>(Value(t, kDensity));
  // Poise to Pa s: an entry of 0.01002 is stored as 0.001002. RelativeViscosity is derived from
  // the stored value and must be renewed with it.
  s.ViscosityAt1atm = static_cast<float>(Value(t, kViscosity) * 0.1);
  s.RelativeViscosity = static_cast<float>(s.ViscosityAt1atm / kStandardViscosity);
  s.SolvatedVbar = static_cast<float>(Value(t, kSolvatedVbar));
  s.BuoyancyVbar = s.SedimentingCosolute ? s.SolvatedVbar : sc.VBAR;
  s.CosoluteLoading = Value(t, kLoading);
  // Taken from the ideal button, so that it is true for both the series and the CsCl choice;
  // CosoluteCsCl then tells these two apart.
  s.CosoluteNonideal = !Ticked(t, kIdeal);
  s.CosoluteS = Value(t, kCosoluteS);
  s.CosoluteD = Value(t, kCosoluteD) * 1e-7;
  s.CosoluteCsCl = Ticked(t, kCsCl);
  ChooseCosoluteFiles(window, t);
  // The lower bound here is 0 and not the minimum grid size, because DensgradBoxCheck passes any
  // entry while the model is off.
  s.CosoluteGridSize = WholeHeldTo(Value(t, kGridSize), 0, MostLammGridSize);
  s.CosolutePlot = Ticked(t, kPlot);
  s.CosoluteSave = Ticked(t, kSave);
  ChooseSolventFiles(window, t);
  s.AddWaterCompressibility = Ticked(t, kWaterCompressibility) ? 1 : 0;
  // In the static mode the entered density, viscosity and compressibility stand as they are. What
  // follows replaces them with values derived from the co-solute.
  if (!s.SedimentingCosolute) return;
  // Missing files are named before the loads below, which would otherwise quietly leave an empty
  // series and with it water's values.
  ReportMissingTables();
  // A series that is already loaded, for instance one just chosen in ChooseSolventFiles, is kept
  // and not read a second time.
  if (s.DensityCoefficientCount < 1)
    LoadSeries(s.DensityFile, s.DensityCoefficients, s.DensityCoefficientCount);
  if (s.ViscosityCoefficientCount < 1)
    LoadSeries(s.ViscosityFile, s.ViscosityCoefficients, s.ViscosityCoefficientCount);
  s.WaterCompressibilityOn = s.AddWaterCompressibility != 0;
  // Overwrites the entered compressibility, so the form shows 4.5910 when it is next opened.
  if (s.WaterCompressibilityOn) s.SolventCompressibility = WaterCompressibility;
  const double c0 = s.CosoluteLoading;
  // The solvent at the loading concentration becomes the reference, replacing the typed density
  // and viscosity. With an empty viscosity series CosoluteViscosity returns the standard
  // viscosity, which makes the ratio 1.
  s.RelativeViscosity = static_cast<float>(CosoluteViscosity(c0) / kStandardViscosity);
  s.ViscosityAt1atm = static_cast<float>(kStandardViscosity * s.RelativeViscosity);
  s.DensityAt1atm = static_cast<float>(CosoluteDensity(c0));
}

// Runs on the change from off to on, after ApplyEntries. The mode decides which note is shown, and
// the conversion at the end relies on the solvent values stored there.
void SwitchOn(platform::WindowHandle window) {
  InhomogeneousSolventSettingsRecord& s = InhomogeneousSolventSettings;
  InhomogeneousSolventOn = true;
  if (CsTypeModel()) {
    ParameterVector[3] = SolventConditions.VBAR;
    own.savedVbar = SolventConditions.VBAR;
    // Saved ahead of ToStandardConditions, so that SwitchOff can restore the grid's lower s limit
    // as it stood for the experimental solvent.
    own.savedSmin = ParameterVector[1];
  }
  if (LammSolverSettings.DynamicTruncation && !own.truncationNote) {
    own.truncationNote = true;
    Box(window,
        "make sure Lamm equation option 'dyanmically trucate grid' \nis not used when "
        "macromolecular flotation near meniscus can occur",
        "");
  }
  if (s.SedimentingCosolute && !own.cosoluteNote) {
    own.cosoluteNote = true;
    Box(window,
        "this is only implemented for regular Lamm equation models\nlike discrete "
        "noninteracting species (boundary and analytical zone centrifugation)\nc(s) and c(M) "
        "distributions",
        "Attention");
  } else if (!s.SedimentingCosolute && !own.compressibleNote) {
    own.compressibleNote = true;
    Box(window,
        "this is only implemented for regular Lamm equation models and ls-g*(s)\nlike discrete "
        "noninteracting species (boundary and analytical zone centrifugation)\nc(s) and c(M) "
        "distributions",
        "Attention");
  }
  if (CsTypeModel()) ParameterVector[3] = SolventConditions.VBAR;
  Box(window, "changing s and D (and M) to standard conditions!", "");
  ToStandardConditions();
}

// Undoes SwitchOn: converts s and D back, drops the loaded series, stops the fitting of vbar and
// restores the saved grid values.
void SwitchOff(platform::WindowHandle window) {
  InhomogeneousSolventSettingsRecord& s = InhomogeneousSolventSettings;
  InhomogeneousSolventOn = false;
  // The flag guards against converting back values that were not entered for standard conditions,
  // which would scale them wrongly.
  if (s.StandardConditionsApplied) {
    Box(window, "changing s and D (and M) back to experimental conditions!", "");
    ToExperimentalConditions();
  }
  // With the counts at 0 the next confirmation in the co-solute mode reads both files anew, so
  // changes made to them in the meantime are picked up.
  s.DensityCoefficients.Resize(1, 0);
  s.DensityCoefficientCount = 0;
  s.ViscosityCoefficients.Resize(1, 0);
  s.ViscosityCoefficientCount = 0;
  FitDriverSettings.VbarFloating = false;
  if (CsTypeModel()) {
    ParameterVector[3] = own.savedVbar;
    ParameterVector[1] = own.savedSmin;
    // The lower s limit is held both in parameter slot 1 and in the distribution settings; both
    // are set so that they agree.
    DistributionSettings.Smin = own.savedSmin;
  }
}

}  // namespace

void ResetDensgradTransfer(FormState& transfer) {
  transfer = FormState{};
}

void ResetDensgradNotes() {
  own = OwnState{};
}

// Lays out the form. The argument after the id (after the group number for radio buttons) is the
// enclosing group box, 0 for the form itself; row and column count within that box.
std::vector<FormItem> DensgradBoxItems() {
  // Builds the edit field for a file or folder path: it accepts up to kPathCapacity characters but
  // is drawn 40 wide, so long paths fit without stretching the form.
  auto path = [](int id, int box, int row, int column, const char* label) {
    FormItem item = FormEdit(id, box, row, column, label, kPathCapacity);
    item.widthChars = 40;
    return item;
  };
  return {
      FormCheckBox(kSolventModelOn, 0, 0, 0, "Use Inhomogeneous Solvent Model", 2),
      FormEdit(kVbar, 0, 1, 0, "vbar (macromolecule)"),
      FormCheckBox(kFitVbar, 0, 1, 1, "fit vbar (requires strong density gradients)"),
      FormGroupBox(kStaticBox, 0, 2, 0, "Static Gradient", 1, 2),
      FormRadio(kCompressible, kModeRadios, kStaticBox, 0, 0,
                "compressible solvent (static gradient)", 2),
      FormEdit(kCompressibility, kStaticBox, 1, 0, "compressibility [1e-4/MPa]"),
      FormEdit(kDensity, kStaticBox, 2, 0, "buffer density at 1 atm [g/ml]"),
      FormEdit(kViscosity, kStaticBox, 3, 0, "buffer viscosity at 1 atm [Poise]"),
      FormGroupBox(kDynamicBox, 0, 3, 0, "Dynamic Gradient", 1, 2),
      FormRadio(kCosoluteMode, kModeRadios, kDynamicBox, 0, 0,
                "sedimenting cosolute (dynamic gradient)", 2),
      FormEdit(kSolvatedVbar, kDynamicBox, 1, 0, "vbar (macromolecule including solvation)"),
      FormEdit(kLoading, kDynamicBox, 2, 0, "cosolute loading concentration [M]"),
      FormRadio(kIdeal, kCosoluteRadios, kDynamicBox, 3, 0, "ideally sedimenting cosolute", 2),
      FormEdit(kCosoluteS, kDynamicBox, 4, 0, "apparent s [S]"),
      FormEdit(kCosoluteD, kDynamicBox, 5, 0, "apparent D [1e-7 cm^2/sec]"),
      FormRadio(kNonideal, kCosoluteRadios, kDynamicBox, 6, 0, "nonideal cosolute", 2),
      path(kDFile, kDynamicBox, 7, 0, "NONIDEAL D(c)"),
      FormCheckBox(kLoadD, kDynamicBox, 7, 1, "Load New Nonideal D(c) File"),
      path(kSFile, kDynamicBox, 8, 0, "NONIDEAL s(c)"),
      FormCheckBox(kLoadS, kDynamicBox, 8, 1, "Load New Nonideal s(c) File"),
      FormRadio(kCsCl, kCosoluteRadios, kDynamicBox, 9, 0,
                "CsCl at 25 degrees Celsius (published s(c) and D(c) of CsCl)", 2),
      FormEdit(kGridSize, kDynamicBox, 10, 0, "radial grid size"),
      FormCheckBox(kPlot, kDynamicBox, 11, 0, "plot cosolute data"),
      FormCheckBox(kSave, kDynamicBox, 12, 0, "save cosolute data in "),
      path(kSaveFolder, kDynamicBox, 12, 1, ""),
      FormGroupBox(kFilesBox, 0, 4, 0, "Solvent", 1, 2),
      path(kDensityFile, kFilesBox, 0, 0, "density(c) coefficients [g/ml], (c in [M])"),
      FormCheckBox(kLoadDensity, kFilesBox, 0, 1, "Load New DENSITY(c) File"),
      path(kViscosityFile, kFilesBox, 1, 0, "viscosity(c) coefficients [Poise], (c in [M])"),
      FormCheckBox(kLoadViscosity, kFilesBox, 1, 1, "Load New VISCOSITY(c) File"),
      FormCheckBox(kWaterCompressibility, kFilesBox, 2, 0, "add H2O compressibility"),
  };
}

platform::FormRefusal DensgradBoxCheck(const FormState& state) {
  // With the model off nothing is checked, so the user can switch it off even while an entry is
  // unusable.
  if (!Ticked(state, kSolventModelOn)) return {};
  platform::FormRefusal refusal;
  // Entries of both modes are checked whichever is selected, because ApplyEntries reads the static
  // and the dynamic ones alike. The first bad entry ends the check and gets the focus.
  for (int id :
       {kVbar, kDensity, kViscosity, kSolvatedVbar, kLoading, kCosoluteS, kCosoluteD, kGridSize})
    if (!IsNonNegativeNumber(state.Text(id).c_str())) {
      refusal.refused = true;
      refusal.focusId = id;
      return refusal;
    }
  // Kept apart from the loop above because a negative compressibility is accepted.
  if (!IsNumber(state.Text(kCompressibility).c_str())) {
    refusal.refused = true;
    refusal.focusId = kCompressibility;
    return refusal;
  }
  // The co-solute's finite elements and the macromolecule's interpolation
  // of its profile need a few points.
  const double gridSize = Value(state, kGridSize);
  // The fraction is dropped before comparing: with a minimum of 5 points, an entry of 4.9 counts
  // as 4 and is refused.
  if (std::floor(gridSize) < MinimumCosoluteGridSize)
    return platform::RefuseWith(
        "the cosolute radial grid size must be at least " + std::to_string(MinimumCosoluteGridSize),
        "Input Error", kGridSize);
  // Its arrays are a Lamm equation's radial grid, held to that grid's bound.
  if (!WholeWithin(gridSize, MinimumCosoluteGridSize, MostLammGridSize))
    return platform::RefuseWith(WholeRefusalText("the cosolute radial grid size", gridSize,
                                                 MinimumCosoluteGridSize, MostLammGridSize),
                                "Input Error", kGridSize);
  return {};
}

bool SetInhomogeneousSolvent(platform::WindowHandle window) {
  // Remembered before the form opens, since SwitchOn and SwitchOff change the switch itself and
  // the decision below needs the earlier state.
  const bool wasOn = InhomogeneousSolventOn;
  InhomogeneousSolventSettings.LinearSolventGradient = false;
  // Refilled from the settings at every call, so the form shows changes made elsewhere and not the
  // texts of the last confirmation.
  FillInhomogeneousTransfer(DensgradTransfer);
  platform::FormRequest request;
  request.owner = window;
  request.caption = "Inhomogeneous Solvent Parameters";
  request.items = DensgradBoxItems();
  request.state = DensgradTransfer;
  request.check = DensgradBoxCheck;
  // A cancelled form returns before its edited state is copied to DensgradTransfer or applied.
  if (!platform::ShowForm(request)) return InhomogeneousSolventOn;
  DensgradTransfer = request.state;
  ApplyEntries(window, DensgradTransfer);
  const bool on = Ticked(DensgradTransfer, kSolventModelOn);
  // The conversions run only when the switch changes. Confirming with the model on before and
  // after just stores the new entries; converting again would scale s and D a second time.
  if (on && !wasOn) SwitchOn(window);
  if (!on && wasOn) SwitchOff(window);
  return InhomogeneousSolventOn;
}
