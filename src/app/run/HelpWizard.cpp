/*
 * Judges the current result from global records and turns what it finds into message numbers and
 * box text. HelpWizardFindings reads the scans, the fitted cell ends and, for suitable models, the
 * distribution, and returns numbers that stand one above their index in the message table.
 * HelpWizard joins the texts of those numbers into a single box, while HelpWizardMessage gives the
 * text of one. Nothing here consults the on/off switch that the menu command flips, so a caller
 * has to test it before calling HelpWizard. The result must be complete by then, since the
 * findings are computed afresh on each call.
 */
#include "app/run/HelpWizard.h"

#include <array>
#include <cassert>
#include <cmath>
#include <string>
#include <vector>

#include "app/support/OptionBoxes.h"
#include "app/support/PreferenceEntry.h"
#include "app/support/ProgramOptions.h"
#include "state/LoadOptions.h"
#include "state/ModelSelection.h"
#include "state/ProgramFlags.h"
#include "app/support/TXLAWindow.h"
#include "data/DataSetLinks.h"
#include "data/DataSetServices.h"
#include "data/ScanDataSet.h"
#include "distributions/DistributionIntegration.h"
#include "state/DistributionResultRecords.h"
#include "state/DistributionSettingsRecords.h"
#include "models/TempParameterFile.h"
#include "state/FitControl.h"
#include "state/ModelParameters.h"
#include "ui/Sounds.h"

std::string WizardFootnote;

namespace {

// Entry (0-based) of the wizard switch in the preference file.
constexpr int kWizardEntry = 8;

// Residuals of interference and absorbance data beyond this rmsd are
// larger than the optics' noise.
constexpr float kLargeRmsd = 0.02f;
// Edge residuals count as large beyond this multiple of the overall rmsd.
constexpr float kEdgeFactor = 1.5f;

// The position fixes the number: message n is entry n - 1, and the checks below push these numbers
// as literals. A text inserted in the middle would shift the later ones away from their checks.
const std::array<const char*, 7> kMessages = {
    "Residuals seem larger than typically expected for the interference and absorbance optical "
    "system\n(However, if the total loading signal >> 1, the residuals may be fine, but should "
    "not exceed 0.1% of the total loading signal).",
    "Residuals close to meniscus are significantly larger than elsewhere.\nThis could indicate "
    "(a) problems with the model, (b) initial convection.\n\n*(a) Model problems that frequently "
    "show up in this region include wrong position of the meniscus,\n     too tight left fitting "
    "limits (too close to optical artifacts at meniscus),\n     unaccounted for "
    "concentration-dependent non-ideality (usually at concentrations > 1 mg/ml),\n     or "
    "unaccounted for small species.\n\n*(b) Initial convection may be caused by misalingment of "
    "the cell, or non-uniform temperature at the \n     start of the run.  The latter may "
    "sometimes be diagnosed also from the temperature plot showing large (> 0.5C) initial "
    "variation.",
    "Residuals close to bottom are significantly larger than elsewhere.\nFrequently this arises "
    "from improperly modeled backdiffusion, either from \n\n**the data containing back-diffusion "
    "that is not modeled\n(for example, from the bottom position in the model being at too high "
    "radii or from lack of smaller species in \nthe model)\n\n** or from back-diffusion in the "
    "model but not in the real data (in which case the bottom position in the model\nmay be too "
    "far to the left [too close to the fitting limit])",
    "Meniscus estimate has reached max/min value. \nThis may indicate that a better fit would be "
    "achieved when relaxing the max/min constraint.\n If the max/min settings are adjusted "
    "purposely as extreme values of the physically possible range\n (from graphical inspection of "
    "clearly discernable air and solvent range), \nthis suggests that there may have been "
    "convection.",
    "Bottom estimate has reached max/min value. \nThis may indicate that a better fit would be "
    "achieved when relaxing the max/min constraint.\n If the min settings are adjusted purposely "
    "as extreme values of the physically possible range\n (the minimum from graphical inspection "
    "of clearly identifiable solvent range [the maximum is usually not possible to visually "
    "discern]), \nthis suggests that there may be a problem with the model.",
    "Distribution value at min value is going up.  Assuming default distribution settings, this "
    "indicates that there's something smaller sedimenting that has not been captured in this "
    "range of the distribution.\n To fix this, set smin to a lower value (mabye 0).",
    "Distribution value at max value is going up.  This indicates that the distribution range is "
    "too small.\n(When setting the max value higher, you may sometimes want to consider "
    "increasing the resolution, as well, or changing the type of grid [linear/log])"};

// Tested before any result is read, so in these states the findings come back empty and no box
// opens.
bool WizardStaysSilent() {
  return LoadOptions.EqTestMode || LoadOptions.RealtimeModeActive || DlsDataMode ||
         DistributionRunFlags.MonteCarloRunning || RedrawSuppressed;
}

struct EdgeRms {
  float meniscus = 0.0f;
  float bottom = 0.0f;
};

// Root-mean-square of model minus signal over the first and the last tenth
// of every scan's fit range (at least one point each).
EdgeRms EdgeResidualRms() {
  // Squares are pooled over the scans before the root is taken, so a scan with more points in its
  // band weighs more than a short one.
  const ScanDataSetRecord& d = ScanDataSet;
  double sumM = 0.0, sumB = 0.0;
  long countM = 0, countB = 0;
  for (int i = 1; i <= d.NFILES; ++i) {
    const int f = d.ScanFirstFitIndex[i];
    const int l = d.ScanLastFitIndex[i];
    // Skips a scan whose fit range is unset, reversed or longer than its data; without this the
    // loops below would index outside the arrays.
    if (f < 1 || l < f || l > d.ScanPointCount[i]) continue;
    // With f = 101 and l = 200 this is floor(9.9) = 9, so the bands are 101 to 110 and 191 to 200,
    // ten points each. A range spanning fewer than ten steps gives 0 and one point per end; with f
    // == l the same point counts at both ends.
    const int band = static_cast<int>(std::floor(0.1 * (l - f)));
    const ScanArray& signal = d.ScanSignal[i];
    const ScanArray& model = d.ScanModel[i];
    auto squared = [&](int j) {
      const double r = static_cast<double>(model[j]) - signal[j];
      return r * r;
    };
    for (int j = f; j <= f + band; ++j, ++countM) sumM += squared(j);
    for (int j = l - band; j <= l; ++j, ++countB) sumB += squared(j);
  }
  EdgeRms rms;
  // With no usable scan the value stays 0, which cannot exceed a multiple of a non-negative rmsd,
  // so no edge finding arises.
  if (countM > 0) rms.meniscus = static_cast<float>(std::sqrt(sumM / countM));
  if (countB > 0) rms.bottom = static_cast<float>(std::sqrt(sumB / countB));
  return rms;
}

// The kinds whose distribution ends tell whether the grid range is wide
// enough: the plain c(s) kernels and the s-grid variants that keep one
// continuous range without an extra discrete species.
bool ChecksDistributionEnds(ModelKind k) {
  // Filters out the non-continuous kinds first, so the default case below is reached only by
  // continuous ones.
  if (!IsContinuousModel(k) || IsVanHoldeWeischetFamily(k)) return false;
  switch (k) {
    case ModelKind::LsGStar:
    case ModelKind::LsGStarOneDiscrete:
    case ModelKind::ElectrophoresisLsGStar:
    case ModelKind::ZoneLsGStar:
    case ModelKind::CSFf0:
    case ModelKind::CSFf0OneDiscrete:
    case ModelKind::CSWithOneDiscrete:
    case ModelKind::NonidealCS:
      return false;
    case ModelKind::HybridCSLsGStar:
      return !DistributionSettings.HybridIncludesDiscrete;
    case ModelKind::ContinuousCS:
    case ModelKind::ZoneCS:
    case ModelKind::ElectrophoresisCV:
    case ModelKind::CSConformationalChange:
    case ModelKind::CSFixFf0FloatingVbar:
    case ModelKind::CSGeneralScalingLaw:
    case ModelKind::CSWormlikeChain:
    case ModelKind::CSBimodalFf0:
    case ModelKind::CSBimodalFf0OneDiscrete:
    case ModelKind::CSWithMsTable:
    case ModelKind::CSInvariantD:
    case ModelKind::CSLinearRods:
      return true;
    default:
      // Continuous kinds not listed above are checked only while the buffer mismatch correction is
      // on.
      return CorrectionOptions.BufferMismatch.On;
  }
}

struct Amounts {
  float between = 0.0f;  // between the two limits
  float whole = 0.0f;    // of the whole distribution
};

// The integration hands back its results through the last three arguments; the average is not
// needed here and is dropped.
Amounts Integrate(float a, float b) {
  Amounts amounts;
  float average = 0.0f;
  IntegrateDistribution(a, b, amounts.between, average, amounts.whole);
  return amounts;
}

// Messages 6 and 7: a distribution that still rises towards an end of its
// grid has material beyond the grid.
void CheckDistributionEnds(std::vector<int>& findings) {
  const int n = DistributionSettings.DistGridSize;
  const auto& s = DistributionResult.DistSGrid;
  const auto& v = DistributionResult.DistValues;
  // The grid is one-based with element 0 unused, so n points need n + 1 elements. At least three
  // points are required, so that each end has an inner neighbour to compare with.
  const auto needed = static_cast<std::size_t>(n) + 1;
  if (n <= 2 || s.size() < needed || v.size() < needed) return;
  const auto at = [](int i) { return static_cast<std::size_t>(i); };
  // A rise alone is not enough: the outermost interval must also hold over 1% of the whole amount.
  // With a whole of 2.0, an interval of 0.03 passes the 0.02 threshold and one of 0.01 does not.
  if (v[1] > v[2]) {
    const Amounts first = Integrate(s[1], s[2]);
    if (first.between > 0.01f * first.whole) findings.push_back(6);
  }
  // The upper end is measured against the amount from s[2] upwards, not the whole, so a large
  // amount in the first interval cannot hide a rise here. The integrals run only when the last
  // value exceeds the one before it.
  if (v[at(n)] > v[at(n - 1)] &&
      Integrate(s[at(n - 1)], s[at(n)]).between > 0.01f * Integrate(s[2], s[at(n)]).between)
    findings.push_back(7);
}

}  // namespace

// The checks run in message order, which keeps the returned numbers ascending without a sort.
std::vector<int> HelpWizardFindings() {
  std::vector<int> findings;
  if (WizardStaysSilent()) return findings;
  const float rmsd = ScanRmsd();
  if (rmsd > kLargeRmsd) findings.push_back(1);
  const EdgeRms edges = EdgeResidualRms();
  // The edges are judged relative to the overall rmsd: at 0.01 an edge must exceed 0.015. A fit
  // with a small rmsd can therefore still give findings 2 and 3 without finding 1.
  if (edges.meniscus > kEdgeFactor * rmsd) findings.push_back(2);
  if (edges.bottom > kEdgeFactor * rmsd) findings.push_back(3);

  // Exact equality: a value that the optimiser pushed onto its bound.
  const ModelParametersRecord& p = ModelParameters;
  const FitControlRecord& fc = FitControl;
  // The fitted flag matters: a meniscus held fixed may equal a limit without the optimiser having
  // been stopped there.
  if (p.MeniscusFitted && (p.Meniscus == fc.MAXMENISCUS || p.Meniscus == fc.MINMENISCUS))
    findings.push_back(4);
  if (p.BottomFitted && (p.Bottom == fc.MAXBOTTOM || p.Bottom == fc.MINBOTTOM))
    findings.push_back(5);

  if (ChecksDistributionEnds(ModelSelection.Kind)) CheckDistributionEnds(findings);
  return findings;
}

std::string HelpWizardMessage(int number) {
  // The range is the caller's duty: the assert vanishes in builds with NDEBUG, and the index is
  // then used as given.
  assert(number >= 1 && number <= 7);
  return std::string(kMessages[static_cast<std::size_t>(number - 1)]) + WizardFootnote;
}

void HelpWizard(TXLAWindow& window) {
  // All findings of one result in one box: boxes in a row read as the same
  // box coming back, and the later ones are easily clicked away unread.
  const std::vector<int> findings = HelpWizardFindings();
  // A result without findings passes silently, with neither sound nor box.
  if (findings.empty()) return;
  std::string text;
  // Takes the texts straight from the table instead of through HelpWizardMessage, which would
  // repeat the footnote after each one. The separator goes in only between texts.
  for (int number : findings) {
    if (!text.empty()) text += "\n\n-----\n\n";
    text += kMessages[static_cast<std::size_t>(number - 1)];
  }
  PlayErrorSound();
  ShowOkBox(window, text + WizardFootnote, "Help Wizard");
}

void CmInfoAndWizardMessages(TXLAWindow& window) {
  // A reference, so the flip below changes the program option itself and takes effect at once.
  bool& on = ProgramOptions.WizardMessagesOn;
  on = !on;
  window.CheckMenuItem(kInfoAndWizardMessagesItem, on);
  // Answering No only leaves the preference file as it was; the flipped switch stays in force for
  // this session.
  if (AskYesNoBox(window, "Save Setting?", "HELP MESSAGES"))
    WritePreferenceEntry(window, kWizardEntry, on ? 1 : 0);
}
