/*
 * Moves the computed distribution from s to s20,w and on to the Stokes radius, writes it to a text
 * file, and starts the analysis of time-dependent s and M. The commands work on the shared
 * DistributionResult, whose arrays count from 1, and check that it is complete before they use it.
 * TransformToS20w is the first step of both transforms; it sets the flag that blocks a second one
 * until the distribution is recalculated. Operations that belong to other parts are called through
 * DistributionCommandLinks and are tested for presence first.
 */
#include "app/commands/DistributionCommands.h"

#include <cmath>
#include <limits>
#include <optional>
#include <cstdio>
#include <memory>
#include <vector>

#include "app/support/OptionBoxes.h"
#include "data/ScanDataSet.h"
#include "state/LoadOptions.h"
#include "state/ModelSelection.h"
#include "app/support/TXLAWindow.h"
#include "data/DataSetLinks.h"
#include "state/SolventConditions.h"
#include "distributions/ContiGrid.h"
#include "distributions/StoredDistribution.h"
#include "state/DistributionResultRecords.h"
#include "state/DistributionSettingsRecords.h"
#include "models/FitOutcomeChecks.h"
#include "state/ModelParameters.h"
#include "platform/Window.h"
#include "ui/Boxes.h"
#include "ui/Sounds.h"
#include "platform/ReplacingFile.h"

DistributionCommandLinksRecord DistributionCommandLinks;
int TimeDependentScansPerSet = 4;

namespace {

constexpr const char* kS20Failure = "could not calculate s20 from sapp in distribution";
constexpr const char* kRhFailure = "could not calculate Rh from s20 in distribution";

int GridSize() {
  return DistributionSettings.DistGridSize;
}

// The abscissae the distribution is shown against: molar masses for the
// c(M) family and the diffusion axis of DLS I(D), else the s (or Stokes
// radius) grid.
const std::vector<float>& DistributionAxis() {
  const ModelKind kind = ModelSelection.Kind;
  const auto& r = DistributionResult;
  const bool onM = DlsDataMode ? kind == ModelKind::DlsID : IsMolarMassGridModel(kind);
  return onM ? r.DistMGrid : r.DistSGrid;
}

// A computed distribution is there to be transformed or saved.
bool DistributionExists() {
  const int n = GridSize();
  // Element 0 is unused, so a grid of 100 points needs arrays of 101 elements. The axis is tested
  // as well as the s grid, because it may be the molar mass grid.
  const auto needed = static_cast<std::size_t>(n) + 1;
  return DistributionOfResultInForce() && n >= 1 &&
         DistributionResult.DistValues.size() >= needed &&
         DistributionResult.DistSGrid.size() >= needed && DistributionAxis().size() >= needed;
}

void RepaintWhenLinked(TXLAWindow& window) {
  if (RepaintMainWindow) RepaintMainWindow(window.Handle());
}

// Steps shared by both transforms: onto the s20,w axis. True when the
// distribution was transformed; a declined or failed transform leaves the
// distribution as it was and unmarked.
bool TransformToS20w(TXLAWindow& window) {
  // This comes before any question, so that a distribution already on another axis cannot be
  // shifted a second time.
  if (DistributionTransformed()) {
    ShowStopBox(window, "distribution is already transformed - need to recalculate first");
    return false;
  }
  if (DistributionCommandLinks.HideIntegrateButton) DistributionCommandLinks.HideIntegrateButton();
  if (!DistributionExists()) {
    ShowStopBox(window, kS20Failure);
    return false;
  }
  if (!AskYesNoBox(window, "transform s to s20?", "")) return false;

  SolventConditionsRecord& solvent = SolventConditions;
  const char* caption = "Transform s to Rh Distribution";
  float vbar20 = 0.0f, vbar = 0.0f, density = 0.0f, viscosity = 0.0f;
  // The entries go into locals, and cancelling one box skips the rest, so a cancelled dialog
  // leaves SolventConditions untouched. The viscosity offered is that of water at 20 C times the
  // relative viscosity: a relative viscosity of 1.02 gives about 0.01022 Poise.
  if (!EnterNumberBox(window, vbar20, solvent.VBAR20, "enter partial specific volume [ml/g] at 20C",
                      caption) ||
      !EnterNumberBox(window, vbar, solvent.VBAR,
                      "enter partial specific volume [ml/g] in experiment", caption) ||
      !EnterNumberBox(window, density, 1.0f, "enter buffer density [g/ml] in experiment",
                      caption) ||
      !EnterNumberBox(window, viscosity, 0.01002f * solvent.RELVISCOSITY,
                      "enter absolute viscosity (Poise) in experiment",
                      "CALCULATE FRICTIONAL AND AXIAL RATIOS"))
    return false;

  // The Stokes radius step reads this value back from SolventConditions, so it has to be stored
  // here. The other three entries serve this transform alone and are not kept. The value stays
  // stored even if the transform then fails.
  solvent.VBAR20 = vbar20;
  // Poise to Pa s.
  if (!DistributionToS20w(vbar, vbar20, viscosity * 0.1f, density)) {
    ShowStopBox(window, kS20Failure);
    return false;
  }
  // Set only after success, so that a failed transform can be tried again.
  DistributionResult.DistAxisTransformed = true;
  RepaintWhenLinked(window);
  return true;
}

// Shows the open or the save dialog and returns the first path chosen; an empty string means that
// the user cancelled.
std::string ChooseFile(TXLAWindow& window, bool save, const char* title, const char* fileName) {
  platform::FileDialogRequest request;
  request.owner = window.Handle();
  request.title = title;
  request.fileName = fileName;
  request.defaultExtension = "dat";
  request.filters = {{"Data Files (*.dat)", {"*.dat"}}, {"All Files (*.*)", {"*.*"}}};
  request.mustExist = !save;
  // The earlier state is put back rather than false, so that a caller which had already marked the
  // window busy finds it still busy.
  const bool wasBusy = window.DialogBusy;
  window.DialogBusy = true;
  platform::Backend& ui = platform::Current();
  const bool chosen = save ? ui.ShowSaveFileDialog(request) : ui.ShowOpenFileDialog(request);
  window.DialogBusy = wasBusy;
  return chosen && !request.chosen.empty() ? request.chosen.front() : std::string();
}

}  // namespace

bool DistributionTransformed() {
  return DistributionResult.DistAxisTransformed;
}

void CmTransformToS20wDistribution(TXLAWindow& window) {
  TransformToS20w(window);
}

void CmTransformSDistributionToRDistribution(TXLAWindow& window) {
  // The radius is calculated from s20,w, so this step must succeed first. Declining a later
  // question keeps what was reached so far: no to the Stokes radius leaves a marked s20,w
  // distribution, and no to the correction, or a cancelled file dialog, leaves the uncorrected
  // c(R).
  if (!TransformToS20w(window)) return;
  if (!AskYesNoBox(window, "transform s20 to Stokes-Radius?", "")) return;
  if (!DistributionToRh(SolventConditions.VBAR20)) {
    ShowStopBox(window, kRhFailure);
    return;
  }
  RepaintWhenLinked(window);
  if (!AskYesNoBox(window, "correct distribution c(R) for a size-dependent signal a(R)?", ""))
    return;
  const std::string path =
      ChooseFile(window, false, "open power series for a(R)", "MieScatCoeffs.dat");
  if (path.empty()) return;
  if (!DivideDistributionByPolynomial(path)) {
    ShowStopBox(window, kRhFailure);
    return;
  }
  RepaintWhenLinked(window);
}

bool WriteDistributionCurve(const std::string& path) {
  platform::ReplacingFile file(path);
  if (!file) {
    ErrorBox("\n\aAttention: could not open " + path + " (" + file.Why() + ")");
    return false;
  }
  // The caller has to make sure that both arrays hold GridSize() + 1 elements, since nothing here
  // checks it; CmSaveContinuousDistribution does so through DistributionExists.
  const std::vector<float>& x = DistributionAxis();
  const std::vector<float>& y = DistributionResult.DistValues;
  for (int i = 1; i <= GridSize(); ++i) {
    std::fprintf(file.Stream(), "%e ", static_cast<double>(x[static_cast<std::size_t>(i)]));
    std::fprintf(file.Stream(), "%e\n", static_cast<double>(y[static_cast<std::size_t>(i)]));
  }
  const bool written = file.Commit();
  if (!written) ErrorBox("\n\aAttention: could not open " + path + " (" + file.Why() + ")");
  return written;
}

void CmSaveContinuousDistribution(TXLAWindow& window) {
  const ModelKind kind = ModelSelection.Kind;
  if (!(IsContinuousModel(kind) || IsVanHoldeWeischetFamily(kind)) ||
      !DistributionResultToShow(window, "Save Continuous Distribution") || !DistributionExists())
    return;
  const std::string path = ChooseFile(window, true, "save mass distribution as", "newdat.dat");
  if (path.empty()) return;
  const bool twoDimensional = kind == ModelKind::CSFf0 || kind == ModelKind::CSFf0OneDiscrete;
  // Only the s x f/f0 models get the question. Without the writer, or when the answer is no, the
  // one-dimensional curve goes to the same path.
  if (twoDimensional && DistributionCommandLinks.WriteDistribution2D &&
      AskYesNoBox(window, "2d distributions?", "")) {
    DistributionCommandLinks.WriteDistribution2D(path);
    return;
  }
  WriteDistributionCurve(path);
}

void CmFitTimeDependentSM(TXLAWindow& window) {
  const char* caption = "FIT TIME DEPENDENT s,M";
  if (!ModelParameters.InitialConcentrationExperimental) {
    ShowOkBox(window,
              "please switch to experimental initial  condition (in parameter box) and load "
              "initial scan",
              "time dependence analysis");
    return;
  }
  const auto& links = DistributionCommandLinks;
  // Both kinds of fit must be installed, because the user chooses between them only further down.
  if (!links.FitTimeDependentSMMoving || !links.FitTimeDependentSMIncreasing) {
    ErrorBox(
        "\"Fit Time Dependent s,M (e.g. in Archibald analysis)\" is not available in this "
        "version.");
    return;
  }
  float entered = 0.0f;
  // Cancelling this box does not end the command: the count from the last use stays in force.
  if (EnterNumberBox(window, entered, static_cast<float>(TimeDependentScansPerSet),
                     "enter number of scans per set", caption)) {
    // A set is taken from the loaded scans; without two of them the fit
    // refuses for want of scans, whatever the count.
    const int loaded = ScanDataSet.NFILES;
    const int most = loaded >= 2 ? loaded : std::numeric_limits<int>::max();
    // Fractions are cut off before the range check: 4.7 becomes 4, while 0.5 becomes 0 and is
    // refused. With 12 scans loaded the range is 1 to 12.
    const std::optional<int> scans = WholeWithin(std::trunc(entered), 1, most);
    if (!scans) {
      ShowStopBox(window, WholeRefusalText("the number of scans per set", entered, 1, most));
      return;
    }
    TimeDependentScansPerSet = *scans;
  }
  // Two questions make the choice; no to both ends the command before a fit has run.
  if (AskYesNoBox(window, "moving average (scans 1-4, 2-5, 3-6,...)", caption)) {
    links.FitTimeDependentSMMoving(window.Handle(), TimeDependentScansPerSet);
  } else if (AskYesNoBox(window, "increasing set (scans 1-4, 1-5, 1-6,...)", caption)) {
    links.FitTimeDependentSMIncreasing(window.Handle(), TimeDependentScansPerSet);
  } else {
    return;
  }
  // The plot goes to the clipboard as a picture of 130 x 90 mm.
  if (links.RenderTimeDependentPlot) {
    // The picture has to be rendered before the fit data are released below. The size is given in
    // hundredths of a millimetre, so 130 mm is 13000.
    const platform::Metafile picture = links.RenderTimeDependentPlot();
    if (!picture.IsNull()) platform::Current().SetClipboardPicture(picture, 13000, 9000);
  }
  if (links.FreeTimeDependentFitData) links.FreeTimeDependentFitData();
  if (RunModel) RunModel(window.Handle());
}
