#pragma once
// The status block of a fit: fourteen lines of text in the upper left corner
// of the main window, drawn straight onto the window's canvas (no repaint)
// while a fit runs and after it ends: the scan files, the optimiser's
// progress, the rmsd, the fitted values of the current model in its own
// layout, meniscus, bottom, fit limits, baseline, the statistics of the
// residuals, the partial specific volume and the floating settings of the
// buffer and fluorescence corrections, each marked as floating or fixed.
//
// The lines are drawn at x = 10 one row below the other, row r at
// y = 10 + 20 r: line k (0..13) on row k unless a line above it was wider
// than its room and went on on rows of its own. Text never covers a plot's
// labels: the room ends at the main plots' right frame (the data plot's y
// labels stand right of it) and above the residual row. A window too low
// for the whole block shows its most important lines (the rmsd with the
// verdict's head always) and a last row that says how many it left out. The lines are
// rebuilt from the program state at every call and kept until the next one.
// User-interface thread only.

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "platform/Canvas.h"
#include "state/ModelSelection.h"

inline constexpr int FitResultLineCount = 14;
inline constexpr int FitResultLineX = 10;

// The text of every line and whether it is drawn (a line of a state that
// does not apply, like the time offset of a model without one, is not).
struct FitResultLinesRecord {
  std::array<std::string, FitResultLineCount> Text;
  std::array<bool, FitResultLineCount> Drawn{};
  // Said after the step line of a fit that did not run to its end (the
  // user stopped it; its best values so far are shown): without it an
  // interrupted fit reads as a finished one. Set by the Fit command when the
  // fit has ended, cleared when the next Run or Fit starts.
  std::string StopNote;
  // The parts of the last fit's verdict (FitOutcomeNoteParts), each drawn
  // below the fourteen lines on lines of its own; the rmsd line names them.
  std::vector<std::string> Verdict;
  // What the last draw put on each row (empty: a row left blank), for a
  // display that takes the block away.
  std::vector<std::string> RowsDrawn;
  // Set while a running search shows its status (ShowFitStatus): the
  // values shown are those of its best point, with the rmsd the search
  // found there, while the model arrays and what is solved with every
  // evaluated model (the loadings solved as linear parameters, a baseline
  // solved as an offset) belong to whatever point it evaluated last. Those
  // lines then say that they follow at the fit's end instead of showing
  // numbers of another point.
  bool SearchUnderWay = false;
};

extern FitResultLinesRecord FitResultLines;

// The y of row k.
constexpr int FitResultLineY(int k) {
  return 10 + 20 * k;
}
// The chi-square of the distribution shown over the least one of its
// kernel, where a regularisation searched for a ratio (the rmsd then
// carries it, as its search reached the target within its tolerance): 0
// where none did.
double RegularizedChiSquareRatio();
// That ratio in the words every rmsd shown or written carries it with
// ("regularized: chi-square 1.007598 x its least"); empty where none.
std::string RegularizedChiSquareNote();
// The x the window's rows begin at: inside the frame of the plot the block
// is drawn over, clear of its y labels; FitResultLineX where no plot is
// shown.
int FitResultBlockLeft();

using TextMeasure = std::function<int(const std::string&)>;

// A line as it is drawn no wider than width for the measure: whole where it
// fits, else broken at spaces, and inside a word (after a '/' where one
// fits) only where the word alone is wider; the pieces after the first are
// indented. No character but the spaces at a break is lost.
std::vector<std::string> WrappedLine(const std::string& text, int width,
                                     const TextMeasure& measure);

// Every row the block draws at that width, from the top (empty: a row left
// blank, as for a line that is not drawn): the fourteen lines, each wrapped,
// then each part of the verdict, wrapped. Where these take more than
// rowsThatFit rows, the blank rows go, then whole lines, the least
// important first, until the rest and the row of LinesLeftOutRow fit; the
// rmsd line, which carries the verdict's head, is never left out.
std::vector<std::string> FitResultRows(int width, int rowsThatFit, const TextMeasure& measure);

// The last row of a block that left out count lines for want of height:
// the remedy is a taller window (the page shows the window's client area).
std::string LinesLeftOutRow(int count);

// Refreshes the live plots (at most once per refresh interval, which it
// judges itself); installed by the main window, nothing by default.
extern std::function<void()> TimedPlotRefresh;

// Rebuilds FitResultLines from the current model, fit and data. Computes the
// residual statistics of line 230, which leaves FitControl.CurrentRmsd and
// FitPointCount at the rmsd of the current model arrays; not while a
// search is under way (SearchUnderWay), when line 230 says they follow and
// the rmsd stays the search's.
void BuildFitResultLines();

// Draws the rows of FitResultRows, wrapped at the right edge of the block's
// room (a line cut there cannot be read) and no more than fit above its
// lower edge (the residual row where the data and residual plots are shown,
// else the window's), and keeps them in RowsDrawn.
void DrawFitResultLines(platform::Canvas& window);

// The live-plot refresh for a new best rmsd below the starting one, then the
// block rebuilt and drawn. Nothing while the window cannot be drawn into
// (before its first paint, or during a batch run inside its construction).
void FitResultText(platform::Canvas& window);

// FitResultText unless the extrapolated ls-g*(s) model asks for its own
// display instead (ExtrapolationStatusSuppressed).
void ShowFitResultText(platform::Canvas& window);
extern bool ExtrapolationStatusSuppressed;

// The model lines 70, 90 and 110 of the current model (empty strings where
// the model shows nothing).
std::array<std::string, 3> FitResultModelLines();

// The two displays that describe a continuous model's settings in one
// line: the status of a running distribution fit (its line 110) and the
// result block after a fit (its line 90).
enum class ContinuousLineUse { RunningFit, FitResult };

// The line that describes a continuous model's fixed or fitted settings
// (frictional ratio, D, scaling law ...), written for both displays here
// so that they keep one wording. They differ only where the running fit
// shows what it floats and the result what that means (the hindered
// model's coefficients, the flotation deconvolution), where the result
// block gives an f/f0 grid's range a line of its own, and for the ls-g*(s)
// forms, which the running fit describes by nothing.
std::string ContinuousModelLine(ModelKind kind, ContinuousLineUse use);

// The shorter block of a printed page: the model lines of the print (the
// discrete and association models only; the others print the prefix of the
// discrete values alone).
std::array<std::string, 3> FitResultPrintModelLines();
inline constexpr int FitResultPrintLineCount = 12;
// The twelve lines of the printed block, in their order on the page. Without
// a result of the model and data in force (ResultOfModelInForce) the step
// line is empty and the rmsd line says so.
std::array<std::string, FitResultPrintLineCount> FitResultPrintLines();
// The parts of the last fit's verdict the page prints below the block (the
// rmsd line names them): those of the result in force, none without one.
std::vector<std::string> FitResultPrintVerdict();
// Draws the printed block with its origin at (x, y) of the page's mapping:
// nine lines at x + 20, y + 10 .. y + 170, then three at x + 10, y + 190 ..
// y + 230, then each part of the verdict at x + 10, 20 apart. The page
// shows the window's client area: a line wider than the room to its right
// margin is wrapped as the window's are (WrappedLine), and the rows below
// it move down; where the rows would pass its lower margin, lines are left
// out as in the window (FitResultRows). Nothing for the multi-species
// non-ideal model or while the window cannot be drawn into.
void PaintFitResultLines(platform::Canvas& page, int x, int y);
