/*
 * Lets the user change solvent values, the simulation start time, the simplex settings and one
 * solver switch, and builds a boundary model from a g(s*) text file. The commands ask through
 * input boxes and write the answers to shared state records. Some values live twice, in a record
 * and in a slot of ParameterVector, and are written to both together. The two time-offset commands
 * depend on each other: fitting the offset needs it switched on, and switching it off ends the
 * fit.
 */
#include "app/options/FittingOptionCommands.h"

#include <string>

#include "app/support/CommandTable.h"
#include "app/datacmds/SaveDialogs.h"
#include "app/support/LoadingSupport.h"
#include "app/support/OptionBoxes.h"
#include "state/ModelSelection.h"
#include "app/viewcmds/FileNameDialogs.h"
#include "app/viewcmds/ViewCommands.h"
#include "app/support/TXLAWindow.h"
#include "data/ScanDataSet.h"
#include "state/SolventConditions.h"
#include "distributions/GStarBoundaryModel.h"
#include "models/ErrorProjections.h"
#include "models/FitDriver.h"
#include "models/GlobalLammState.h"
#include "state/FitControl.h"
#include "state/LammSolverSettings.h"
#include "state/ModelParameters.h"
#include "state/ParameterVector.h"
#include "ui/Boxes.h"
#include "ui/Sounds.h"
#include "numerics/MatrixFiles.h"

namespace {

// The items are menu ids whose check marks are set here, and they must agree with the ids
// registered at the end. The slots index ParameterVector, and the time-offset slot indexes
// ParameterFitted too.
constexpr int kFitT0Item = 255;
constexpr int kTimeOffsetItem = 256;
constexpr int kTimeOffsetSlot = 24;
constexpr int kVbarSlot = 3;
constexpr int kDensitySlot = 7;

// Keeps the record, the fitted flag of slot 24 and the check mark in step; changing one of them
// alone would let the menu disagree with the fit.
void SetTimeOffsetFitted(TXLAWindow& window, bool on) {
  ModelParameters.TimeOffsetFitted = on;
  ParameterFitted[kTimeOffsetSlot] = on ? 1 : 0;
  window.CheckMenuItem(kFitT0Item, on);
}

}  // namespace

// A walk from 1 to 10 accepts 0.5 and refuses -0.5; from 10 to 1 it is the reverse. With equal
// ends either sign will do, but zero is refused in each case, as such a walk would not advance.
bool StepLeadsThrough(float min, float max, float step) {
  if (max > min) return step > 0.0f;
  if (max < min) return step < 0.0f;
  return step != 0.0f;
}

// Lets the simulations run on past the last scan to equilibrium; that
// profile becomes the last scan's model (saved by command 225).
void CmToggleSolverVariant(TXLAWindow& window) {
  LammSolverSettingsRecord& l = LammSolverSettings;
  l.SimulatePastLastScan = !l.SimulatePastLastScan;
  window.CheckMenuItem(223, l.SimulatePastLastScan);
}

void CmSetVRho(TXLAWindow& window) {
  DialogBusyScope busy(window);
  auto& s = SolventConditions;
  const auto h = window.Handle();
  if (InhomogeneousSolventOn) {
    ShowOkBox(window,
              "note: vbar at standard conditions and apparent vbar will be different \n(due to "
              "different chemical composition of solvent, causing hydration or preferential "
              "solvation)",
              "INHOMOGENEOUS SOLVENT");
    if (!InputFloatIn(h, s.VBAR, s.VBAR, true, "vbar (sequence) = ", "")) return;
    auto& apparent = FitDriverSettings.ApparentVbar;
    if (!InputFloatIn(h, apparent, apparent, true, "apparent vbar = ", "")) return;
    // The solvent model gives the densities: the buffer stays as it is.
    PlayErrorSound();
    ShowOkBox(window,
              "buffer conditions cannot be changed - if this is necessary switch off "
              "inhomogeneous solvent",
              "Error");
  } else {
    if (!InputFloatIn(h, s.VBAR, s.VBAR, true, "partial spec. volume = ", "")) return;
    if (!InputFloatIn(h, s.VBAR20, s.VBAR20, true, "partial spec. volume at 20C = ", "")) return;
    if (!InputFloatIn(h, s.BufferDensity, s.BufferDensity, true, "buffer density = ", "")) return;
  }
  // The product is stored, so it has to be renewed after either factor changes: 0.73 and 1.005
  // give 0.73365.
  s.VbarRho = s.VBAR * s.BufferDensity;
  const ModelKind kind = ModelSelection.Kind;
  if (IsContinuousModel(kind) && kind != ModelKind::ExtrapolateLsGStar) {
    // These two kinds keep what their slot 3 holds; writing the entered value would overwrite it.
    if (kind != ModelKind::CSFixFf0FloatingVbar && kind != ModelKind::CSWormlikeChain)
      ParameterVector[kVbarSlot] = s.VBAR;
    // With an inhomogeneous solvent the density was not asked for, so slot 7 stays as it is.
    if (!InhomogeneousSolventOn) ParameterVector[kDensitySlot] = s.BufferDensity;
  }
  // The question appears only with an inhomogeneous solvent; otherwise the flag becomes false
  // without asking.
  FitDriverSettings.VbarFloating =
      InhomogeneousSolventOn &&
      AskYesNoBox(window, "fit for partial specific volume of macromolecule?",
                  "INHOMOGENEOUS SOLVENT");
}

// Switching the fit off leaves the offset itself on.
void CmFitT0OfSedimentation(TXLAWindow& window) {
  if (ModelParameters.TimeOffsetFitted) {
    SetTimeOffsetFitted(window, false);
    return;
  }
  // CmSedimentationTimeOffset is a toggle, so it may be called only while the offset is off;
  // calling it with the offset on would switch it off just before the fit starts.
  if (!ModelParameters.TimeOffsetOn) CmSedimentationTimeOffset(window);
  SetTimeOffsetFitted(window, true);
}

void CmSedimentationTimeOffset(TXLAWindow& window) {
  auto& p = ModelParameters;
  if (p.TimeOffsetOn) {
    p.TimeOffsetOn = false;
    window.CheckMenuItem(kTimeOffsetItem, false);
    // An offset that is off cannot stay fitted, so its flag and check mark go too.
    SetTimeOffsetFitted(window, false);
  } else {
    p.TimeOffsetOn = true;
    window.CheckMenuItem(kTimeOffsetItem, true);
  }
  DialogBusyScope busy(window);
  float offset = p.TimeOffset;
  // The on or off state is already settled here; cancelling keeps the old number in both the
  // record and slot 24.
  if (InputFloatIn(window.Handle(), offset, offset, true, "offset by (sec)",
                   "SET SIMULATION START TIME")) {
    p.TimeOffset = offset;
    ParameterVector[kTimeOffsetSlot] = offset;
  }
}

void CmSimplexSettings(TXLAWindow& window) {
  DialogBusyScope busy(window);
  float tolerance = FitControl.FitCycleTolerance;
  if (!InputFloatIn(window.Handle(), tolerance, tolerance, true, "maximum relativ change < ", ""))
    return;
  // Stored before the second question, so cancelling that one still keeps the new tolerance.
  FitControl.FitCycleTolerance = tolerance;
  float spread = FitDriverSettings.SimplexRandomization;
  if (InputFloatIn(window.Handle(), spread, spread, true, "%initial randomization in simplex", ""))
    FitDriverSettings.SimplexRandomization = spread;
}

void CmGStarToDirectBoundaryModel(TXLAWindow& window) {
  if (ScanDataSet.NFILES < 1) return;
  bool made = false;
  {
    DialogBusyScope busy(window);
    ShowOkBox(window,
              "1) calculate g(s*) by dcdt (uncorrected s)\n2) write graph data to disk as ASCII "
              "(with error estimates)",
              "Make direct boundary model from g(s*)", platform::BoxIcon::None);
    std::string path;
    if (!ChooseOpenFileName(window, path, 260, "select g*(s) ASCII file from dcdt analysis"))
      return;
    constexpr int kColumns = 6;
    int rows = 0;
    // The matrix belongs to this function once it is returned. Its indices start at 1, and
    // free_matrix must be given the same bounds, 1 to 6 and 1 to rows.
    float** columns = ReadColumnsFile(path, kColumns, rows);
    if (columns == nullptr) return;
    // Only success or failure is carried out of the block, so the matrix can be freed in either
    // case before the result is judged.
    made = GStarToBoundaryModel(window.Handle(), columns, kColumns, rows) != kNoBoundaryModel;
    free_matrix(columns, 1, kColumns, 1, rows);
  }
  // A refused model (its reason shown) leaves no curves and no result text.
  if (!made) return;
  // Set before the display is refreshed through CmDataRange. The result text goes through a link
  // that may be unset, hence the test.
  SpeciesSignals.ModelCurvesValid = true;
  CmDataRange(window);
  if (FitDisplayLinks.FitResultText) FitDisplayLinks.FitResultText(window.Handle());
}

void RegisterFittingOptionCommands(CommandTable& table) {
  AddCatalogued(table, 223, &CmToggleSolverVariant);
  AddCatalogued(table, 218, &CmSetVRho);
  AddCatalogued(table, 255, &CmFitT0OfSedimentation);
  AddCatalogued(table, 256, &CmSedimentationTimeOffset);
  AddCatalogued(table, 224, &CmSimplexSettings);
  AddCatalogued(table, 533, &CmGStarToDirectBoundaryModel);
}
