#include "models/FitResultDisplay.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "state/ModelSelection.h"
#include "state/DistributionResultRecords.h"
#include "data/DataSetLinks.h"
#include "data/DataSetServices.h"
#include "data/LoadMessages.h"
#include "data/ResidualHistogram.h"
#include "data/ScanDataSet.h"
#include "models/FitOutcomeChecks.h"
#include "models/FloatingItems.h"
#include "models/LinearParameters.h"
#include "models/ModelErrorMeasure.h"
#include "data/ScanReaderOptions.h"
#include "state/SolventConditions.h"
#include "state/DisplayState.h"
#include "models/FitDriverSettings.h"
#include "models/TempParameterFile.h"
#include "state/FitControl.h"
#include "state/FitOutcome.h"
#include "state/LammSolverSettings.h"
#include "state/MainPlotLayout.h"
#include "platform/Window.h"
#include "state/ModelParameters.h"
#include "state/ParameterVector.h"
#include "state/SpeciesEngineParameters.h"
#include "state/Links.h"

FitResultLinesRecord FitResultLines;
std::function<void()> TimedPlotRefresh = links::Unwired;
bool ExtrapolationStatusSuppressed = false;

namespace {

double Slot(int k) {
  return static_cast<double>(ParameterVector[static_cast<std::size_t>(k)]);
}

double D(float x) {
  return static_cast<double>(x);
}

// The first and last scan in time order, the grid step, the way the rotor's
// acceleration is treated and the finite resolution of absorbance scans.
std::string FilesLine(bool printed = false) {
  const ScanDataSetRecord& d = ScanDataSet;
  std::string line;
  if (DlsDataMode && d.NFILES > 0) {
    line = FormatText("fitting file %s", d.ScanFilePaths[1].c_str());
  } else if (d.NFILES > 0) {
    const char* first = d.ScanFilePaths[d.ScanTimeOrder[1]].c_str();
    const char* last = d.ScanFilePaths[d.ScanTimeOrder[d.NFILES]].c_str();
    line = FormatText("fitting files %s to %s", first, last);
    // The first and last in time need not span what is fitted (an averaged
    // scan loaded with the scans it was made of lies between them): the
    // count says how many scans the fit used.
    if (!printed) line += FormatText(" (%d scan%s)", d.NFILES, d.NFILES == 1 ? "" : "s");
    if (std::fabs(d.RadialResolution - 0.001f) > 1e-7f && !printed)
      line += FormatText(", radial resolution %.4f cm", D(d.RadialResolution));
    if (d.UsingSpeedSteps)
      line += " with speedsteps";
    else if (!d.RampRotorSpeed)
      line += " with effective sedimentation time";
    const LammSolverSettingsRecord& s = LammSolverSettings;
    if (ScanReaderOptions.AbsorbanceData && !printed) {
      if (s.ScanTimeCorrectionOn && s.RadialResolutionOn)
        line += FormatText(", with scanner speed %.3f cm/min and radial res = %.4f cm",
                           D(s.ScanVelocity), D(s.RadialResolutionRange));
      else if (s.ScanTimeCorrectionOn)
        line += FormatText(", with scanner speed %.3f cm/min ", D(s.ScanVelocity));
      else if (s.RadialResolutionOn)
        line += FormatText(", with scanner radial res = %.4f cm", D(s.RadialResolutionRange));
    }
  } else {
    line = "no data loaded";
  }
  if (InhomogeneousSolventOn) line += " with inhomogeneous solvent model";
  return line;
}

std::string ProgressLine(bool printed = false) {
  const FitControlRecord& f = FitControl;
  switch (printed ? OptimizerChoice::Simplex : FitDriverSettings.OptimizerKind) {
    case OptimizerChoice::LevenbergMarquardt:
      return FormatText("sim #%d, ML step #%d, step #%d     ", f.SimulationCount, f.OptimizerStep,
                        f.EvaluationCount);
    case OptimizerChoice::SimulatedAnnealing:
      return FormatText("sim #%d, SA step #%d, step#%d, T=%.3f     ", f.SimulationCount,
                        f.OptimizerStep, f.EvaluationCount, D(f.AnnealTemperature));
    case OptimizerChoice::Simplex:
      break;
  }
  return FormatText("s%d, step #%d     ", f.OptimizerStep, f.EvaluationCount);
}

std::string RmsdLine() {
  const FitControlRecord& f = FitControl;
  const double rmsd = D(f.CurrentRmsd), n = D(f.FitPointCount);
  const std::string error = ModelErrorNote();
  const std::string note = RegularizedChiSquareNote();
  const std::string regularized = note.empty() ? note : ", " + note;
  return FormatText("rmsd=%f (n=%.0f,SSR=%f)", rmsd, n, n * rmsd * rmsd) + regularized +
         (error.empty() ? error : ", " + error);
}

// What the last fit's result must not be read without, named after its
// rmsd: the end's words without their reasons, and how many warnings there
// are; every part in full follows below the block.
std::string OutcomeSuffix(const std::vector<std::string>& parts) {
  if (parts.empty()) return {};
  const FitOutcomeRecord& o = FitOutcome;
  std::string heads;
  if (o.Interrupted)
    heads = "INTERRUPTED";
  else if (!o.Converged)
    heads = "NOT CONVERGED";
  if (o.Impossible) heads += (heads.empty() ? "" : ", ") + std::string("PHYSICALLY IMPOSSIBLE END");
  const std::size_t warnings = o.Warnings.size();
  if (warnings > 0)
    heads += (heads.empty() ? "" : ", ") + std::to_string(warnings) +
             (warnings == 1 ? " warning" : " warnings");
  return "   " + heads + " (below)";
}

// The runs test of the residual signs over the scans in time order and the
// misfit of the residual histogram, of the model arrays: while a search
// runs they hold its last evaluation, not the best point shown.
std::string ResidualStatisticsLine() {
  if (FitResultLines.SearchUnderWay)
    return "Runs test Z and Residuals Histogram H follow when the fit ends";
  const ScanDataSetRecord& d = ScanDataSet;
  float z = 0.0f, misfit = 0.0f;
  if (d.NFILES > 0) {
    z = ScanRunsTestZ();
    ResidualHistogram(nullptr, nullptr, nullptr, nullptr, nullptr, &misfit);
  }
  return FormatText("Runs test Z (#stddev) = %.2f, Residuals Histogram H = %.1f%%", D(z),
                    D(misfit));
}

std::string VbarLine() {
  const FitDriverSettingsRecord& s = FitDriverSettings;
  const double vbar = D(SolventConditions.VBAR), apparent = D(s.ApparentVbar);
  if (ModelSelection.Kind == ModelKind::NonidealMultipleSpecies &&
      ModelParameters.SyntheticBoundaryOverlay) {
    std::string line = FormatText("synthetic boundary at %.3f cm, overlay conc1 fraction = %.3f",
                                  Slot(25), Slot(26));
    if (Slot(27) > 0.0) line += FormatText(" | conc2 fraction = %.3f", Slot(30));
    if (Slot(31) > 0.0) line += FormatText(" | conc3 fraction = %.3f", Slot(34));
    return line;
  }
  if (s.VbarFloating && InhomogeneousSolventOn)
    return s.ApparentVbarOn
               ? FormatText("vbar = %.4f (fix), apparent vbar = %.4f (floating)", vbar, apparent)
               : FormatText("vbar = %.4f (floating)", vbar);
  return s.ApparentVbarOn
             ? FormatText("vbar = %.4f (fix), apparent vbar = %.4f (fix)", vbar, apparent)
             : FormatText("vbar = %.4f (fix)", vbar);
}

const char* Fl(int item) {
  return FloatingSettingOn(item) ? "(fl)" : "";
}

std::string BufferItems() {
  const BufferMismatchSettingsRecord& b = CorrectionOptions.BufferMismatch;
  const bool mass = FitControl.MassInsteadOfD;
  // The signal is shown with the sign of the side that carries the excess.
  std::string t = FormatText("buffer: %.3f", b.Sign > 0.0 ? b.BufferSignal : -b.BufferSignal);
  t += Fl(14);
  t += FormatText(", D=%.2f", b.BufferD) + (mass ? "" : Fl(15));
  t += FormatText(", s=%.4f", b.BufferS) + Fl(16);
  t += FormatText(", Mb=%.1f", b.BufferMb) + (mass ? Fl(15) : "");
  if (b.MeniscusMismatchOn || b.DifferentReferenceBuffer) {
    t += FormatText(", meniscus diff (s-r)=%.4f", b.MeniscusDifference) + Fl(17);
    t += FormatText(", conc. ratio (s/r)=%.3f", b.ConcentrationRatio) + Fl(18);
  }
  if (b.DifferentReferenceBuffer) {
    t += FormatText(", refD=%.2f", b.ReferenceD) + (mass ? "" : Fl(19));
    t += FormatText(", refs=%.4f", b.ReferenceS) + Fl(20);
    t += FormatText(", refMb=%.2f", b.ReferenceMb) + (mass ? Fl(19) : "");
  }
  return t;
}

// " - name = value (floating)" or "(fix)" by the item's fit state.
std::string Marked(const char* form, double value, int item, const char* on = " (floating)",
                   const char* off = " (fix)") {
  return FormatText(form, value) + (FloatingSettingOn(item) ? on : off);
}

// The printed page has its own forms of the cone and the convolution and
// no display switch of the nonlinear detection.
std::string FluorescenceItems(bool printed = false) {
  const FluorescenceCorrectionsRecord& f = CorrectionOptions.Fluorescence;
  std::string t;
  if (f.ShadowOn)
    t += Marked(printed ? " - excit. cone %.4f" : " - excit. cone = %.4f", D(f.ShadowRadius), 2);
  if (CorrectionOptions.WienerSkewing.On)
    t += Marked(" W-skew = %.4f", D(CorrectionOptions.WienerSkewing.Magnitude), 3);
  if (f.DriftOn && f.PhotophysicsOn) {
    t += Marked(" - kbleach = %.4f 1/h", D(f.ExponentialDriftRate), 4);
    t += Marked(" - Alim = %.4f %%", 100.0 * D(f.LimitingSignal), 5);
  }
  if (f.DriftOn && f.LinearDriftOn)
    t += Marked(" - drift = %.3f %%/h", 100.0 * D(f.LinearDrift), 6);
  if (f.ConvolutionOn)
    t +=
        Marked(printed ? " - convolution = %.4f" : " - convolution %.4f", D(f.ConvolutionWidth), 7);
  if (f.MagnificationGradientOn)
    t += Marked(" - radial mag factor = %.4f", D(f.MagnificationGradient), 8);
  if (f.NonlinearDetectionOn) {
    t += Marked(" - nonlin coeff = %.4f", D(f.NonlinearExponent), 9);
    t += FormatText(", nonlin baseline = %f", D(f.NonlinearBaseline));
    if (!printed)
      t += f.NonlinearDetectionSecondFlag ? " [showing transformed]" : " [showing non-transformed]";
  }
  if (f.DepletionOn) {
    t += Marked(" - JO-s = %.4f", D(f.DepletionS), 10, " (float)");
    t += Marked(" - JO-D = %.4f", 1e7 * D(f.DepletionD), 11, " (float)");
    t += Marked(" - JO-amp = %.4f", D(f.DepletionAmplitude), 12, " (float)");
    t += Marked(" - JO-Ks = %.4f", std::pow(10.0, D(f.DepletionLogKs)), 13, " (float)");
  }
  return t;
}

// The concentration dependence of the multi-species model: ks and kD with
// their decadic logarithms (slots 10 and 11), repulsive or attractive.
std::string MultipleSpeciesNonidealityLine() {
  const double logKs = Slot(10), logKd = Slot(11);
  const double ks = std::pow(10.0, logKs), kd = std::pow(10.0, logKd);
  const double signal = ScanDataSet.SignalPerConcentration;
  if (SpeciesEngineParameters.Repulsive)
    return FormatText(
        "non-ideality with repulsive ks = %.3e (log10 = %.3f), repulsive kD = %.3e (log10 = "
        "%.3f)/(mg/ml), with (mass signal)/(mg/ml) = %.3f",
        ks, logKs, kd, logKd, signal);
  return FormatText(
      "non-ideality with attractive ks = -%.3e (log10 = %.3f), attractive kD = -%.3e (log10 = "
      "%.3f)/(mg/ml), with %.3f mass signal/(mg/ml)",
      ks, logKs, kd, logKd, signal);
}

void SetLine(int k, std::string text, bool drawn = true) {
  FitResultLines.Text[static_cast<std::size_t>(k)] = std::move(text);
  FitResultLines.Drawn[static_cast<std::size_t>(k)] = drawn;
}

}  // namespace

void BuildFitResultLines() {
  const ModelKind kind = ModelSelection.Kind;
  const bool scans = ScanDataSet.NFILES > 0;
  SetLine(0, FilesLine());
  // No step line where no fit step was taken (a Run).
  const bool stepped = FitControl.OptimizerStep > 0 || FitControl.EvaluationCount > 0;
  SetLine(1, scans && stepped ? ProgressLine() + FitResultLines.StopNote : "");
  FitResultLines.Verdict = scans ? FitOutcomeNoteParts() : std::vector<std::string>{};
  SetLine(2, scans ? RmsdLine() + OutcomeSuffix(FitResultLines.Verdict) : "");
  const std::array<std::string, 3> model = FitResultModelLines();
  for (int k = 0; k < 3; ++k) SetLine(3 + k, model[static_cast<std::size_t>(k)]);
  SetLine(6, FormatText("Meniscus = %f  ", Slot(MeniscusSlot)));
  SetLine(7, IsZoneModel(kind) ? FormatText("Lamella thickness = %f  ", Slot(23))
                               : FormatText("Bottom = %f  ", Slot(BottomSlot)));
  SetLine(8, FormatText("fitting %1.4f - %1.4f", D(ScanDataSet.FitLeftLim),
                        D(ScanDataSet.FitRightLim)));
  std::string baseline =
      FitResultLines.SearchUnderWay && BaselineSolvedWithEachModel()
          ? std::string("Baseline: solved with every model evaluated, shown when the fit ends")
          : FormatText("Baseline = %f  ", Slot(BaselineSlot));
  const WienerSkewingRecord& w = CorrectionOptions.WienerSkewing;
  if (w.On)
    baseline += FormatText(" | Wiener skew with %.3e cm^2/(mg/ml) at %.3f signal/(mg/ml)  ",
                           D(w.Magnitude), D(w.SignalPerConcentration));
  SetLine(9, baseline);
  if (ModelParameters.TimeOffsetFitted)
    SetLine(10, FormatText("t0 for simulation is at %f sec", Slot(24)));
  else if (kind == ModelKind::NonidealMultipleSpecies)
    SetLine(10, MultipleSpeciesNonidealityLine());
  else
    SetLine(10, "", false);
  SetLine(11, ResidualStatisticsLine());
  SetLine(12, VbarLine());
  std::string items = CorrectionOptions.BufferMismatch.On ? BufferItems() : "";
  SetLine(13, items + FluorescenceItems());
}

namespace {

bool StartsCharacter(const std::string& text, std::size_t at) {
  return at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0u) != 0x80u;
}

// The last of the ends (ascending offsets into rest) whose piece, after
// lead, is no wider than width; 0 where none is. A piece grows wider with
// each character it takes, so the ends are bisected: a text measure shapes
// the whole string, and measuring every prefix of a long line in turn cost
// more than drawing the block.
std::size_t LastEndThatFits(const std::vector<std::size_t>& ends, const std::string& lead,
                            const std::string& rest, int width, const TextMeasure& measure) {
  std::size_t fit = 0, over = ends.size();  // ends[< fit] fit, ends[>= over] do not
  while (fit < over) {
    const std::size_t mid = fit + (over - fit) / 2;
    if (measure(lead + rest.substr(0, ends[mid])) > width)
      over = mid;
    else
      fit = mid + 1;
  }
  return fit == 0 ? 0 : ends[fit - 1];
}

// Where the first piece of rest ends when lead goes before it: after the
// last space that keeps it within width; else inside the first word, after
// its last '/' that fits or at its last character that fits (at least one
// character, so that every piece takes something).
std::size_t PieceEnd(const std::string& lead, const std::string& rest, int width,
                     const TextMeasure& measure) {
  std::vector<std::size_t> ends;
  for (std::size_t at = rest.find(' '); at != std::string::npos; at = rest.find(' ', at + 1))
    if (at > 0 && rest[at - 1] != ' ') ends.push_back(at);
  if (const std::size_t end = LastEndThatFits(ends, lead, rest, width, measure); end > 0)
    return end;
  ends.clear();
  for (std::size_t at = 1; at <= rest.size(); ++at)
    if (StartsCharacter(rest, at)) ends.push_back(at);
  const std::size_t fits = LastEndThatFits(ends, lead, rest, width, measure);
  for (std::size_t at = fits; at > 0; --at)
    if (rest[at - 1] == '/' && StartsCharacter(rest, at)) return at;
  if (fits > 0) return fits;
  std::size_t one = 1;
  while (!StartsCharacter(rest, one)) ++one;
  return one;
}

}  // namespace

std::vector<std::string> WrappedLine(const std::string& text, int width,
                                     const TextMeasure& measure) {
  if (measure(text) <= width) return {text};
  const std::string indent = "    ";
  std::vector<std::string> pieces;
  std::string rest = text;
  // The whole text was measured above: the first piece starts breaking it.
  bool whole = true;
  while (!rest.empty()) {
    const std::string lead = pieces.empty() ? std::string() : indent;
    if (!whole && measure(lead + rest) <= width) {
      pieces.push_back(lead + rest);
      break;
    }
    const std::size_t end = PieceEnd(lead, rest, width, measure);
    std::string piece = rest.substr(0, end);
    piece.erase(piece.find_last_not_of(' ') + 1);
    rest.erase(0, end);
    rest.erase(0, rest.find_first_not_of(' ') == std::string::npos ? rest.size()
                                                                   : rest.find_first_not_of(' '));
    if (!piece.empty()) pieces.push_back(lead + piece);
    whole = false;
  }
  return pieces;
}

namespace {

// How long a line of the block stays where the window is too low for all
// of it: the lower its weight, the sooner it is left out. What the plots
// or the settings already show goes first; the fitted values and the
// verdict's parts, which the rmsd line's head points to, go last; the rmsd
// line itself, with that head, never.
enum LineWeight : int {
  ShownElsewhere = 1,  // fit limits, residual statistics, vbar
  ScanFiles,
  FitProgress,
  FittedExtras,  // baseline, time offset, corrections
  FittedGeometry,
  FittedModel,
  VerdictPart,
  VerdictHead = std::numeric_limits<int>::max(),
};

struct BlockLine {
  std::string text;  // empty: a row left blank
  int column = 0;
  int weight = 0;
};

struct BlockRow {
  int column = 0;
  std::string text;
};

// The rows of the lines, each wrapped at right, no more than rowsThatFit
// where the lines may be left out: first the blank rows, then whole lines
// by weight (of equal weight the lower on the block first), until the rest
// and the row that counts the lines left out fit. A line is shown whole or
// not at all: half a line reads as the whole of it.
std::vector<BlockRow> RowsWithin(const std::vector<BlockLine>& lines, int right, int rowsThatFit,
                                 const TextMeasure& measure) {
  std::vector<std::vector<std::string>> pieces;
  std::size_t rows = 0;
  int leftColumn = std::numeric_limits<int>::max();
  for (const BlockLine& line : lines) {
    pieces.push_back(line.text.empty() ? std::vector<std::string>{std::string()}
                                       : WrappedLine(line.text, right - line.column, measure));
    rows += pieces.back().size();
    leftColumn = std::min(leftColumn, line.column);
  }
  const std::size_t room = static_cast<std::size_t>(std::max(rowsThatFit, 0));
  std::vector<bool> shown(lines.size(), true);
  int leftOut = 0;
  std::vector<std::string> leftOutRows;
  if (rows > room) {
    for (std::size_t k = 0; k < lines.size(); ++k)
      if (lines[k].text.empty()) {
        shown[k] = false;
        --rows;
      }
    while (rows + leftOutRows.size() > room) {
      std::size_t least = lines.size();
      for (std::size_t k = 0; k < lines.size(); ++k)
        if (shown[k] && lines[k].weight != VerdictHead &&
            (least == lines.size() || lines[k].weight <= lines[least].weight))
          least = k;
      if (least == lines.size()) break;
      shown[least] = false;
      rows -= pieces[least].size();
      leftOutRows = WrappedLine(LinesLeftOutRow(++leftOut), right - leftColumn, measure);
    }
    // Where the verdict's head leaves too little room, the count's first
    // rows still say it.
    if (rows + leftOutRows.size() > room) leftOutRows.resize(room > rows ? room - rows : 0);
  }
  std::vector<BlockRow> out;
  for (std::size_t k = 0; k < lines.size(); ++k)
    if (shown[k])
      for (std::string& piece : pieces[k]) out.push_back({lines[k].column, std::move(piece)});
  for (std::string& piece : leftOutRows) out.push_back({leftColumn, std::move(piece)});
  return out;
}

// How many rows of the block, the first at top, fit above the lower edge
// of a client area of that height.
int RowsAbove(int height, int top, int cellHeight) {
  const int step = FitResultLineY(1) - FitResultLineY(0);
  const int below = height - top - cellHeight;
  return below < 0 ? 0 : below / step + 1;
}

int ClientHeightDrawn() {
  return std::max(static_cast<int>(MainPlotLayout.ClientHeight),
                  platform::kMinimumClientSize.height);
}

// Text never covers a plot's labels. The data plot shows its y labels right
// of its frame, which ends where every main plot ends: the block's lines
// stop there, and at the window's right margin where no plot is shown.
int BlockRightEdge(int clientWidth) {
  const int margin = clientWidth - FitResultLineX;
  if (ScanDataSet.NFILES <= 0 || !(MainDisplayOptions.ShowData || MainDisplayOptions.ShowResiduals))
    return margin;
  // Horizontal layout values carry the plot space's aspect 1.4.
  const int frame =
      static_cast<int>(std::floor(MainPlotLayout.PlotRight * 14.0 / 10.0 * clientWidth / 1400.0));
  return std::min(margin, frame);
}

// Whether a main plot is drawn under the block.
bool PlotUnderTheBlock() {
  const MainDisplayOptionsRecord& o = MainDisplayOptions;
  return ScanDataSet.NFILES > 0 && (o.ShowData || o.ShowResiduals);
}

// Pixels between a plot's frame and the block beside it.
constexpr int kFrameGap = 4;

// The block is drawn inside the frame of the plot under it: the plot's y
// tick labels and y title stand left of its left edge, where a block
// begun at the window's margin covered them (at 1024 x 768 the data
// plot's frame begins 77 pixels in).
int BlockLeftEdge(int clientWidth) {
  if (!PlotUnderTheBlock()) return FitResultLineX;
  // Horizontal layout values carry the plot space's aspect 1.4.
  const int frame =
      static_cast<int>(std::ceil(MainPlotLayout.PlotLeft * 14.0 / 10.0 * clientWidth / 1400.0));
  return std::max(FitResultLineX, frame + kFrameGap);
}

// The block ends above the lower edge of the frame it is drawn in, whose x
// tick labels stand below it: the data plot's, which ends at DataBottom
// with the residual row below it (the residual bitmap, then the residual
// plot, whose upper y label stands half a line above its frame), and at
// ResidualBottom where it, or the residual plot, is shown alone; at the
// window's lower edge where no plot is shown.
int BlockLowerEdge(int cellHeight) {
  const int height = ClientHeightDrawn();
  const MainDisplayOptionsRecord& o = MainDisplayOptions;
  if (!PlotUnderTheBlock()) return height;
  const auto pixels = [height](int layout) {
    return static_cast<int>(std::floor(layout * height / 1000.0));
  };
  if (!o.ShowData || !o.ShowResiduals)
    return std::min(height, pixels(MainPlotLayout.ResidualBottom) - kFrameGap);
  const int row = pixels(MainPlotLayout.ResidualTop) - (cellHeight + 1) / 2 - 2;
  return std::min({height, row, pixels(MainPlotLayout.DataBottom) - kFrameGap});
}

}  // namespace

double RegularizedChiSquareRatio() {
  const RegularizationReachedRecord& r = DistributionResult.LastRegularization;
  if (!IsContinuousModel(ModelSelection.Kind) || !r.Searched || !(r.ReachedRatio > 0.0)) return 0.0;
  return r.ReachedRatio;
}

std::string RegularizedChiSquareNote() {
  const double ratio = RegularizedChiSquareRatio();
  return ratio > 0.0 ? FormatText("regularized: chi-square %.6f x its least", ratio) : "";
}

int FitResultBlockLeft() {
  return BlockLeftEdge(static_cast<int>(MainPlotLayout.ClientWidth));
}

std::string LinesLeftOutRow(int count) {
  return FormatText("... %d line%s left out: a taller window shows %s", count,
                    count == 1 ? "" : "s", count == 1 ? "it" : "them");
}

std::vector<std::string> FitResultRows(int width, int rowsThatFit, const TextMeasure& measure) {
  static constexpr std::array<int, FitResultLineCount> weights = {
      ScanFiles,    FitProgress,    VerdictHead,    FittedModel,    FittedModel,
      FittedModel,  FittedGeometry, FittedGeometry, ShownElsewhere, FittedExtras,
      FittedExtras, ShownElsewhere, ShownElsewhere, FittedExtras};
  std::vector<BlockLine> lines;
  for (int k = 0; k < FitResultLineCount; ++k) {
    const std::size_t at = static_cast<std::size_t>(k);
    lines.push_back(
        {FitResultLines.Drawn[at] ? FitResultLines.Text[at] : std::string(), 0, weights[at]});
  }
  for (const std::string& part : FitResultLines.Verdict) lines.push_back({part, 0, VerdictPart});
  std::vector<std::string> rows;
  for (BlockRow& row : RowsWithin(lines, width, rowsThatFit, measure))
    rows.push_back(std::move(row.text));
  return rows;
}

void DrawFitResultLines(platform::Canvas& window) {
  // Within the window's last paint, the margin of the left edge kept, and
  // clear of the plots' labels.
  const int left = FitResultBlockLeft();
  const int width = BlockRightEdge(static_cast<int>(MainPlotLayout.ClientWidth)) - left;
  const int cellHeight = window.TextExtent("0").height;
  const int rowsThatFit = RowsAbove(BlockLowerEdge(cellHeight), FitResultLineY(0), cellHeight);
  FitResultLines.RowsDrawn = FitResultRows(width, rowsThatFit, [&window](const std::string& text) {
    return window.TextExtent(text).width;
  });
  int k = 0;
  for (const std::string& row : FitResultLines.RowsDrawn) {
    if (!row.empty()) window.TextOut({left, FitResultLineY(k)}, row);
    ++k;
  }
}

void FitResultText(platform::Canvas& window) {
  if (!DrawingAllowed) return;
  FitControlRecord& f = FitControl;
  if (f.CurrentRmsd < f.StartRmsd && f.CurrentRmsd < f.BestRmsd) {
    f.BestRmsd = f.CurrentRmsd;
    TimedPlotRefresh();
  }
  BuildFitResultLines();
  DrawFitResultLines(window);
}

void ShowFitResultText(platform::Canvas& window) {
  if (ExtrapolationStatusSuppressed && ModelSelection.Kind == ModelKind::ExtrapolateLsGStar) return;
  FitResultText(window);
}

std::array<std::string, FitResultPrintLineCount> FitResultPrintLines() {
  std::array<std::string, FitResultPrintLineCount> l;
  l[0] = FilesLine(true);
  // The page's rmsd and steps are those of the result in force alone: the
  // model arrays may hold another model's curves, or none (the signal would
  // count as residuals).
  if (ResultOfModelInForce()) {
    l[1] = ProgressLine(true);
    // A page is read without the window: the rmsd names what it must not be
    // read without, as on the screen.
    l[2] = RmsdLine() + OutcomeSuffix(FitOutcomeNoteParts());
  } else {
    l[2] = NoResultInForceLine;
  }
  const std::array<std::string, 3> model = FitResultPrintModelLines();
  for (int k = 0; k < 3; ++k)
    l[static_cast<std::size_t>(3 + k)] = model[static_cast<std::size_t>(k)];
  l[6] = FormatText("Meniscus = %f  ", Slot(MeniscusSlot));
  l[7] = FormatText("Bottom = %f  ", Slot(BottomSlot));
  l[8] = FormatText("fitting %1.4f - %1.4f", D(ScanDataSet.FitLeftLim), D(ScanDataSet.FitRightLim));
  l[9] = FormatText("Baseline = %f  ", Slot(BaselineSlot));
  l[10] = VbarLine();
  l[11] = (CorrectionOptions.BufferMismatch.On ? BufferItems() : "") + FluorescenceItems(true);
  return l;
}

std::vector<std::string> FitResultPrintVerdict() {
  return ResultOfModelInForce() ? FitOutcomeNoteParts() : std::vector<std::string>{};
}

void PaintFitResultLines(platform::Canvas& page, int x, int y) {
  if (!DrawingAllowed || ModelSelection.Kind == ModelKind::NonidealMultipleSpecies) return;
  // The page shows the window's client area as it was last painted (the
  // window is never narrower than its smallest size): a line goes on on
  // rows of its own before it passes the right margin, as on the screen,
  // and the rows below it move down.
  const int clientWidth =
      std::max(static_cast<int>(MainPlotLayout.ClientWidth), platform::kMinimumClientSize.width);
  const int right = BlockRightEdge(clientWidth);
  const TextMeasure measure = [&page](const std::string& text) {
    return page.TextExtent(text).width;
  };
  static constexpr std::array<int, FitResultPrintLineCount> weights = {
      ScanFiles,      FitProgress,    VerdictHead,    FittedModel,  FittedModel,    FittedModel,
      FittedGeometry, FittedGeometry, ShownElsewhere, FittedExtras, ShownElsewhere, FittedExtras};
  const std::array<std::string, FitResultPrintLineCount> texts = FitResultPrintLines();
  std::vector<BlockLine> lines;
  for (int k = 0; k < FitResultPrintLineCount; ++k) {
    const std::size_t at = static_cast<std::size_t>(k);
    lines.push_back({texts[at], k < 9 ? x + 20 : x + 10, weights[at]});
  }
  for (const std::string& part : FitResultPrintVerdict())
    lines.push_back({part, x + 10, VerdictPart});
  const int top = y + 10;
  const int rowsThatFit = RowsAbove(ClientHeightDrawn(), top, page.TextExtent("0").height);
  int row = 0;
  for (const BlockRow& r : RowsWithin(lines, right, rowsThatFit, measure)) {
    if (!r.text.empty()) page.TextOut({r.column, top + 20 * row}, r.text);
    ++row;
  }
}
