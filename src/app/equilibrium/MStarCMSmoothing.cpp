// c(M) smoothing of the M* transformation: the c(M) analysis run from the
// screen, which then works on the fitted model curves instead of the noisy
// data, and the moments of that c(M) written into the window.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/run/RunFitCommands.h"
#include "app/equilibrium/MwScreen.h"
#include "app/models/ModelCommandSupport.h"
#include "app/models/ModelSwitching.h"
#include "state/ProgramFlags.h"
#include "app/support/WindowHelpers.h"
#include "app/support/TXLAWindow.h"
#include "data/ScanDataSet.h"
#include "state/ScreenModes.h"
#include "distributions/DistributionIntegration.h"
#include "state/DistributionSettingsRecords.h"
#include "equilibrium/MStarTransform.h"
#include "state/ComputationAbort.h"
#include "state/FitControl.h"
#include "state/ModelParameters.h"
#include "state/ParameterVector.h"

namespace {

constexpr int kSecondDerivativeItem = 294;
constexpr int kMaxEntItem = 295;
constexpr int kBothItem = 642;
constexpr int kThirdDerivativeItem = 1118;
constexpr int kConfidenceSlot = 2;

bool AskCMSmoothingRange(TXLAWindow& window) {
  // The start values lie outside the expected masses so that the first set replaces both. Sets
  // with averages of 45 and 150 kDa offer 22 (22.5 rounded down) and 300.
  float smallest = 1e30f, largest = 0.0f;
  for (int i = 1; i <= MStarData.Count; ++i) {
    smallest = std::min(smallest, MStarData.Sets[i].MwAvg);
    largest = std::max(largest, MStarData.Sets[i].MwAvg);
  }
  // Without sets the huge start value would otherwise be offered as the minimum.
  if (MStarData.Count == 0) smallest = 0.0f;
  float low = std::floor(0.5f * smallest), high = std::floor(2.0f * largest);
  if (!AskFloat(window, low, low, "min Mw (kDa)", kMStarCaption)) return false;
  if (!AskFloat(window, high, high, "max Mw (kDa)", kMStarCaption)) return false;
  // The answers are in kDa and the settings in Da, so 22 is stored as 22000. Smin and Smax hold
  // molar masses here, and they are written only after both questions are answered, so a cancel
  // changes neither.
  DistributionSettings.Smin = low * 1000.0f;
  DistributionSettings.Smax = high * 1000.0f;
  return true;
}

void UseSecondDerivativeRegularization(TXLAWindow& window) {
  // The four flags exclude one another, and the menu marks must be changed with them to show the
  // same choice.
  auto& r = DistributionSettings.RegularizationType;
  r.SecondDerivativeRegularization = true;
  r.MaxEntRegularizationOn = false;
  r.BothRegularizations = false;
  r.TP3Regularization = false;
  window.CheckMenuItem(kSecondDerivativeItem, true);
  window.CheckMenuItem(kMaxEntItem, false);
  window.CheckMenuItem(kBothItem, false);
  window.CheckMenuItem(kThirdDerivativeItem, false);
  // A P above 1 makes the regulariser aim at a chi-square ratio of 1.01.
  DistributionSettings.RegularizationPvalue = 1.01f;
  // The same value is held in the settings and in the parameter vector; both are set so that they
  // agree.
  ParameterVector[kConfidenceSlot] = 1.01f;
}

}  // namespace

// The offered range from the sets' Mwavg values: half the smallest and twice
// the largest, rounded down (kDa).
void RunCMForMStar(TXLAWindow& window) {
  auto& st = MStarSettings;
  auto& m = ModelParameters;
  // Asked before anything else is changed, so cancelling leaves the screen and the model as they
  // were.
  if (st.AskCMRange && !AskCMSmoothingRange(window)) return;
  // Remembered because the flag may be cleared below, and it is put back on both ways out after
  // the screen is closed.
  const bool individual = m.RINoiseFitted;
  const int sets = ScanDataSet.NFILES;
  if (sets == 1) FitControl.TINoiseFitted = false;
  // Several sets with individual baselines get only a note; in the other cases the user chooses
  // whether the baseline is fitted.
  if (sets > 1 && individual) {
    ShowNote(window, "recalculating individual baselines from c(M)", kMStarCaption);
  } else if (AskYesNo(window, "determine Baseline from c(M)?", kMStarCaption)) {
    m.BaselineFitted = 1;
    ParameterFitted[BaselineSlot] = 1;
    m.SystematicNoiseOn = true;
  } else {
    // The baseline is held fixed: its fit flags go off in both places and the current value is
    // copied into the parameter vector for the calculation.
    m.BaselineFitted = 0;
    ParameterFitted[BaselineSlot] = 0;
    m.SystematicNoiseOn = false;
    ParameterVector[BaselineSlot] = m.Baseline;
    m.RINoiseFitted = false;
  }
  CloseMStarScreen(window);
  // If the model can't be set, the screen closed just above is opened again without turning c(M)
  // smoothing on.
  if (!SetContinuousModel(window, ModelKind::ContinuousCM)) {
    m.RINoiseFitted = individual;
    StartMStarTransformation(window);
    return;
  }
  UseSecondDerivativeRegularization(window);
  // Stays set during the whole calculation and must be cleared afterwards, before the window is
  // invalidated.
  RedrawSuppressed = true;
  ComputationAbort = false;
  if (platform::WindowHost* host = window.Host()) host->SetCursor(platform::CursorShape::Wait);
  // A single set needs only a run of the model, while several sets go through a fit in which the
  // bottom position is fitted as well.
  if (sets == 1) {
    RunModelCommand(window);
  } else {
    m.BottomFitted = 1;
    ParameterFitted[BottomSlot] = 1;
    CmFit(window);
  }
  RedrawSuppressed = false;
  if (platform::WindowHost* host = window.Host()) host->SetCursor(platform::CursorShape::Arrow);
  m.RINoiseFitted = individual;
  InvalidateMainWindow(window);
  // Set before the screen is started again, so that the transformation finds smoothing on and
  // works with the fitted curves.
  st.CMSmoothing = true;
  MStarScreen.OpenedSinceCM = false;
  StartMStarTransformation(window);
}

std::vector<std::string> CMMomentTexts() {
  float total = 0, average = 0, all = 0, stddev = 0, number = 0, z = 0;
  // Integrates over the whole mass range of the settings. The results in all and number are filled
  // by the call but not shown.
  IntegrateDistribution(DistributionSettings.Smin, DistributionSettings.Smax, total, average, all,
                        &stddev, &number, &z);
  // Values and formats are paired by index, so the two lists must keep the same order and length.
  // Masses are scaled from Da to kDa: an average of 66500 is shown as 66.5.
  const double lines[][1] = {
      {FitControl.CurrentRmsd}, {total}, {average * 0.001}, {stddev * 0.001}, {z * 0.001}};
  const char* formats[] = {"rmsd = %.5f", "total loading signal c(M) = %.3f",
                           "signal average Mw = %.1f kDa",
                           "std (sqrt(2nd central moment) = %.1f kDa", "Mz = %.1f kDa"};
  std::vector<std::string> texts;
  for (int k = 0; k < 5; ++k) {
    char text[120];
    std::snprintf(text, sizeof text, formats[k], lines[k][0]);
    texts.emplace_back(text);
  }
  return texts;
}

void ShowCMMoments(TXLAWindow& window) {
  // The moments belong to the last c(M) analysis, so they are drawn only while smoothing is on and
  // the screen is open.
  if (!MStarSettings.CMSmoothing || !ScreenModes.MStarScreenActive) return;
  const std::vector<std::string> texts = CMMomentTexts();
  for (std::size_t k = 0; k < texts.size(); ++k)
    platform::Current().DrawWindowText(window.Handle(), kMomentTextX,
                                       kMomentTextY + kMomentTextStep * static_cast<int>(k),
                                       texts[k]);
}
