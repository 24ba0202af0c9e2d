// The boundary calculators of the Calculator menu and the variance ratio.
#include <cmath>
#include <string>
#include <vector>

#include "app/calculators/CalculatorCommands.h"
#include "app/calculators/NumberForm.h"
#include "app/clipboard/ClipboardTables.h"
#include "app/models/ModelCommandSupport.h"
#include "app/support/WindowHelpers.h"
#include "app/support/TXLAWindow.h"
#include "data/ScanDataSet.h"
#include "state/SolventConditions.h"
#include "models/FitOutcomeChecks.h"
#include "models/GlobalLammState.h"
#include "state/FitControl.h"
#include "state/ModelParameters.h"
#include "numerics/Statistics.h"
#include "tools/BoundaryCalculations.h"
#include "ui/Sounds.h"

namespace {

// Returns true when the caller must stop; the user has then already been told, so callers just
// return. A right fit limit of exactly 0 counts as not set.
bool RefuseWithoutFitLimit(TXLAWindow& window) {
  if (ScanDataSet.FitRightLim != 0) return false;
  PlayInfoSound();
  ShowNote(window, "Set Fitting Limits First", "ERROR");
  return true;
}

// Copies x and y into float arrays that count from 1, the layout handed to CopyColumnsToClipboard:
// x[0] lands in xs[1], and element 0 stays 0. The row count comes from x alone, so y must be at
// least as long. With no rows the function returns before the clipboard call.
void CopyBoundaryTable(TXLAWindow& window, const std::vector<double>& x,
                       const std::vector<double>& y) {
  const int n = static_cast<int>(x.size());
  if (n == 0) return;
  std::vector<float> xs(static_cast<std::size_t>(n) + 1), ys(static_cast<std::size_t>(n) + 1);
  for (int i = 1; i <= n; ++i) {
    xs[static_cast<std::size_t>(i)] = static_cast<float>(x[static_cast<std::size_t>(i - 1)]);
    ys[static_cast<std::size_t>(i)] = static_cast<float>(y[static_cast<std::size_t>(i - 1)]);
  }
  // Slot 0 is null because columns are counted from 1 as the rows are; the y values are column 1.
  const float* columns[2] = {nullptr, ys.data()};
  CopyColumnsToClipboard(window.Handle(), xs.data(), columns, 1, n, 1);
}

// Shared body of the two second moment commands. The differential flag goes to SecondMomentS,
// where it picks the calculation, and later picks the matching result text. Without scans the
// command ends silently; without a fit limit it ends with a note. The advice about noise and
// plateaus is shown before anything is calculated.
void SecondMoment(TXLAWindow& window, bool differential) {
  const std::string caption = "CALCULATE SW BY SECOND MOMENT";
  if (ScanDataSet.NFILES <= 0) return;
  if (RefuseWithoutFitLimit(window)) return;
  ShowNote(window,
           "subtract all systematic noise from raw data first\n(this will involve integrating the "
           "area under the raw data)\ncheck that plateaus are established (within 0.1cm of right "
           "fit limit)",
           caption, platform::BoxIcon::Information);
  SecondMomentResult r;
  std::string reason;
  // A failure leaves here, ahead of the clipboard copy and of setting ModelCurvesValid below, so
  // only a finished calculation reaches those steps.
  if (!SecondMomentS(differential, r, reason)) {
    ShowNote(window, "sw cannot be calculated: " + reason, caption, platform::BoxIcon::Error);
    return;
  }
  CopyBoundaryTable(window, r.tableTimes, r.tableS);
  // The two texts differ in their second number as well as in wording: the differential form
  // reports averagePlateau, the integrated one averageEffective. Each format must stay in step
  // with its own argument list.
  std::string text =
      differential
          ? Printf(
                "sw = %.4f S\nsw was averaged over scans, each determined by differential "
                "second moment\naverage plateau concentration is %f\ncalculated loading "
                "concentration is %f",
                r.sw, r.averagePlateau, r.loading)
          : Printf(
                "sw = %.4f S\nsw was averaged over scans, each integrated from 0 to t\naverage "
                "effective concentration is %f\ncalculated loading concentration is %f",
                r.sw, r.averageEffective, r.loading);
  text += "\n(table sw vs time is stored in clipboard)";
  ShowNote(window, text, caption, platform::BoxIcon::Information);
  // The flag is set before the window is invalidated, so that it already holds when the redraw is
  // asked for.
  SpeciesSignals.ModelCurvesValid = true;
  InvalidateMainWindow(window);
}

}  // namespace

void CmSwBySecondMoment(TXLAWindow& window) {
  SecondMoment(window, false);
}

void CmSwByDifferentialSecondMoment(TXLAWindow& window) {
  SecondMoment(window, true);
}

// Asks for an s-value and reports where a non-diffusing boundary would stand in the last scan and
// how far the plateau concentration has changed by then. Meniscus and bottom come from the model
// parameters, the run's progress from each scan's Omega2t.
void CmCalculateRadialDilution(TXLAWindow& window) {
  const std::string caption = "CALCULATE RADIAL DILUTION";
  const auto& d = ScanDataSet;
  if (d.NFILES <= 0) return;
  if (RefuseWithoutFitLimit(window)) return;
  float s = 5;
  if (!AskNumber(window, caption, "enter s-value [Da]", s)) return;
  std::vector<double> w2t;
  // The values are gathered through ScanTimeOrder, not in load order, because the last one is
  // taken as the latest scan. ScanTimeOrder and ScanHeaders are both indexed from 1. The NFILES
  // check above guarantees at least one entry, which back() needs.
  for (int k = 1; k <= d.NFILES; ++k) w2t.push_back(d.ScanHeaders[d.ScanTimeOrder[k]].Omega2t);
  const double lastW2t = w2t.back();
  RadialDilution r;
  std::string reason;
  if (!ComputeRadialDilution(s, ModelParameters.Meniscus, ModelParameters.Bottom, lastW2t, w2t, r,
                             reason)) {
    ShowNote(window, reason, caption, platform::BoxIcon::Error);
    return;
  }
  // The sign of s picks the text: zero or more speaks of the meniscus and a plateau that is
  // reduced, a negative s of the bottom and a plateau that is increased. Both formats are filled
  // by the one Printf call below, so they must keep the same six numbers in the same order.
  const char* format =
      s >= 0
          ? "a non-diffusing particle with s = %.3f S\nwith the meniscus at %.3f cm would have a "
            "boundary position of %.3fcm in the last scan\nradial dilution reduces the plateau "
            "concentration at the time of the last scan to %.3f%% of the loading "
            "concentration\nthe average plateau concentration during sedimenation from t=0 to "
            "t(last scan) is %.3f%% of the loading concentration\n(this is the effective "
            "concentration required for modeling the boundary position at the time of the last "
            "scan)\nin the average for all scans, the effective plateau concentration during "
            "sedimentation is %.3f%% of the loading concentration"
          : "a non-diffusing particle with s = %.3f S \nwith the bottom at %.3f cm would have a "
            "boundary position of %.3fcm in the last scan\nradial dilution increases the plateau "
            "concentration at the time of the last scan to %.3f%% of the loading "
            "concentration\nthe average plateau concentration during sedimenation from t=0 to "
            "t(last scan) is %.3f%% of the loading concentration\n(this is the effective "
            "concentration required for modeling the boundary position at the time of the last "
            "scan)\nin the average for all scans, the effective plateau concentration during "
            "sedimentation is %.3f%% of the loading concentration";
  // The plateau values are fractions of the loading concentration and are scaled for display: 0.85
  // is shown as 85.000%.
  ShowNote(window,
           Printf(format, double{s}, r.reference, r.boundary, r.lastPlateau * 100,
                  r.averagePlateau * 100, r.scanAverage * 100),
           caption, platform::BoxIcon::Information);
}

// Needs loaded scans for the rotor speed but no fit limits, since only the meniscus, the bottom,
// the buffer density and that speed enter the calculation.
void CmCalculatePressure(TXLAWindow& window) {
  const auto& d = ScanDataSet;
  if (d.NFILES <= 0) return;
  // The speed of scan 1 stands for the whole run.
  const CellPressure p = ComputePressure(ModelParameters.Meniscus, ModelParameters.Bottom,
                                         SolventConditions.BufferDensity, d.ScanHeaders[1].Rpm);
  ShowNote(window,
           Printf("pressure at the bottom is %.3f bar\npressure in the middle of the solution "
                  "column is %.3f bar",
                  p.bottom, p.middle),
           "CALCULATE RADIAL DILUTION", platform::BoxIcon::Information);
}

// Compares boundary spread from diffusion with spread from heterogeneity in s. It works without
// loaded scans, because each input has a default that the user can change. The meniscus and bottom
// are local copies, so values typed here do not alter the model parameters.
void CmDiffusionToSedimentationSpreadRatio(TXLAWindow& window) {
  const std::string caption = "BOUNDARY BROADENING ANALYSIS";
  float m = ModelParameters.Meniscus, b = ModelParameters.Bottom;
  // The question is asked only when the model has no meniscus (0). The assignment inside the
  // argument list puts the suggested 6.2 into m before the dialog opens; the && keeps it from
  // running when m is already set. The bottom below works the same way.
  if (m == 0 && !AskNumber(window, caption, "enter meniscus (cm)", m = 6.2f)) return;
  if (b == 0 && !AskNumber(window, caption, "enter bottom (cm)", b = 7.2f)) return;
  const auto& d = ScanDataSet;
  // The order of these fields matters: the answers are read back by position, in[0] to in[6], both
  // by ComputeSpreadRatio and by the result text. A field added or moved here needs both of those
  // changed.
  std::vector<NumberField> in = {
      {"enter rotor speed (rpm)", d.NFILES > 0 ? d.ScanHeaders[1].Rpm : 50000.0f},
      {"enter molar mass [kDa]", 1000.0f},
      {"enter partial specific volume [ml/g]", SolventConditions.VBAR},
      {"enter buffer density [g/ml]", SolventConditions.BufferDensity},
      {"enter temperature [C]", 20.0f},
      {"enter s-value [S]", 100.0f},
      {"enter ratio delta-s/s", 0.01f}};
  if (!AskNumbers(window, caption, in)) return;
  SpreadRatio r;
  std::string reason;
  if (!ComputeSpreadRatio(m, b, in[0].value, in[1].value, in[2].value, in[3].value, in[4].value,
                          in[5].value, in[6].value, r, reason)) {
    ShowNote(window, reason, caption, platform::BoxIcon::Error);
    return;
  }
  // The text names the inputs in another order than the dialog asks for them: molar mass in[1]
  // comes first, the rotor speed in[0] last.
  ShowNote(window,
           Printf("for M=%.0f kDa, s = %.2f S (D = %.2e F), heterogeneity delta-s/s=%.3f\n(at "
                  "v=%.3f ml/g, density=%.4f g/ml, w = %.0f rpm)\nspread from heterogeneity in s = "
                  "%.4fcm\nspread from diffusion = %0.4f cm\n ratio "
                  "(diff-broadening)/(heterogeneous s-value broadending) = %e",
                  double{in[1].value}, double{in[5].value}, r.d, double{in[6].value},
                  double{in[2].value}, double{in[3].value}, double{in[0].value}, r.heterogeneity,
                  r.diffusion, r.ratio),
           caption, platform::BoxIcon::Information);
}

// Gives the critical variance ratio for a confidence level and two degrees of freedom, then, if a
// current result exists, the rmsd that this ratio corresponds to.
void CmCalculateVarianceRatio(TXLAWindow& window) {
  const std::string caption = "CALCULATE SOSQ RATIO";
  const auto& d = ScanDataSet;
  double points = 0;
  // Both end indices belong to the fitted range, hence the + 1: a scan fitted from 10 to 200 adds
  // 191 points. The total over all scans is the default for both degrees of freedom.
  for (int i = 1; i <= d.NFILES; ++i) points += d.ScanLastFitIndex[i] - d.ScanFirstFitIndex[i] + 1;
  // Without scans the loop adds nothing, and 0 would be refused by the check below, so 1000 is
  // offered instead.
  if (d.NFILES <= 0) points = 1000;
  std::vector<NumberField> in = {{"enter desired confidence level", 0.683f},
                                 {"enter first degree of freedom", static_cast<float>(points)},
                                 {"enter second degree of freedom", static_cast<float>(points)}};
  if (!AskNumbers(window, caption, in)) return;
  const double p = in[0].value, df1 = in[1].value, df2 = in[2].value;
  // The conditions are written as negated comparisons so that a NaN, for which every comparison is
  // false, is refused too.
  if (!(p > 0 && p < 1) || !(df1 >= 1) || !(df2 >= 1)) {
    ShowNote(window,
             "the confidence level must lie between 0 and 1 and the degrees of freedom be at "
             "least 1",
             caption, platform::BoxIcon::Error);
    return;
  }
  const double f = FCriticalRatio(p, df1, df2);
  const double ratio = f * df2 / df1;
  // An rmsd goes with the square root of a variance, so the second figure is the root of the
  // first: a ratio of 1.0404 means a factor of 1.02.
  ShowNote(
      window,
      Printf("variance (or sosq) ratio (chisq1/chisq2) at a %2.1f%% confidence level (n1=%.0f, "
             "n2=%.0f) is %f\ncritical relative rmsd increase is a factor of %f",
             p * 100, df1, df2, ratio, std::sqrt(ratio)),
      "CALCUALTE SOSQ RATIO", platform::BoxIcon::Information);
  // The critical value belongs to an rmsd of a result of this model on
  // these data; after a load or a change of model there is none.
  if (!ResultOfModelInForce()) {
    // The ratio has already been shown at this point; only the critical rmsd is left out.
    ShowNote(window,
             "no Run or Fit of this model on these data yet: no current rmsd to give a critical "
             "value for",
             caption, platform::BoxIcon::Information);
    return;
  }
  // With a current rmsd of 0.005 and a ratio of 1.0404 the critical value is 0.005 * 1.02 =
  // 0.0051.
  const double rmsd = FitControl.CurrentRmsd;
  ShowNote(window,
           Printf("for current rmsd (%f): critical value is %f", rmsd, rmsd * std::sqrt(ratio)),
           caption, platform::BoxIcon::Information);
}
