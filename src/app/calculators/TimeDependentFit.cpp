/*
 * Runs the fit over a series of scan sets and collects M and s against time. An entry point first
 * checks the scan counts, then a Series object saves the global fit state, runs each set from the
 * same starting parameters and fills one result slot per set. The Series must be destroyed before
 * the finishing step, so that the parameters and fit settings are back in place when the results
 * are plotted and written and the first scan becomes the initial profile again. The results stay
 * in one file-wide record, which the plot renderer reads until the next series or an explicit
 * release clears it.
 */
#include "app/calculators/TimeDependentFit.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "data/InitialDistribution.h"
#include "data/InitialData.h"
#include "data/ScanDataSet.h"
#include "state/MainPlotLayout.h"
#include "models/FitDriver.h"
#include "state/FitControl.h"
#include "state/LammSolverSettings.h"
#include "state/ParameterVector.h"
#include "numerics/CCurve.h"
#include "numerics/CVector.h"
#include "numerics/OneBasedArrays.h"
#include "plot/CWINPlot.h"
#include "state/FitScanWindow.h"
#include "ui/Boxes.h"
#include "ui/Sounds.h"

std::function<bool(platform::WindowHandle)> TimeDependentSetFit = [](platform::WindowHandle w) {
  return FitDriver(w);
};

namespace {

struct TimeDependentResults {
  OneBasedArray<float> Times, M, S;
  int Count = 0;
  bool IncreasingSetMode = false;
  std::unique_ptr<CCurve> Curve;  // owns the two vectors over Times and M
  // Declared after Curve and so destroyed before it, because the plot is handed a plain pointer to
  // the curve.
  std::unique_ptr<CWINPlot> Plot;
};

TimeDependentResults Results;

// k counts scans in time order from 1; ScanTimeOrder turns it into the index under which the scan
// is stored.
double ScanTime(int k) {
  const auto& d = ScanDataSet;
  return d.ScanHeaders[d.ScanTimeOrder[k]].Time;
}

// True means the series must not start, and the user has been told why.
bool Refuse(int scansPerSet) {
  const int n = ScanDataSet.NFILES;
  if (n < 2) {
    ErrorBox("the time-dependent fit needs at least two scans");
    return true;
  }
  if (scansPerSet < 1 || scansPerSet > n) {
    ErrorBox("the number of scans per set must lie between 1 and " + std::to_string(n));
    return true;
  }
  return false;
}

// Holds the global fit state for the length of a series. The destructor puts it back, also when a
// fit throws, so the object must live in a scope that ends before anything needs the old state.
class Series {
 public:
  explicit Series(bool increasing) {
    const int n = ScanDataSet.NFILES;
    FreeTimeDependentFitData();
    Results.IncreasingSetMode = increasing;
    // A set has at least two scans, so n scans give n - 1 results, in slots 1..n - 1.
    Results.Count = n - 1;
    for (auto* v : {&Results.Times, &Results.M, &Results.S}) v->Resize(1, n - 1);
    savedTolerance_ = FitControl.FitCycleTolerance;
    savedSave_ = FitControl.SaveBestParameters;
    FitControl.FitCycleTolerance = 0.001f;
    start_ = ParameterVector;
    FitControl.SaveBestParameters = false;
    FitScanWindow.On = true;
  }
  ~Series() {
    ParameterVector = start_;
    // The scan window returns to its defaults, not to a saved copy.
    FitScanWindow = FitScanWindowRecord{};
    FitControl.FitCycleTolerance = savedTolerance_;
    FitControl.SaveBestParameters = savedSave_;
  }
  // Fits scans first..last (time order) and stores result slot at time t.
  void Fit(platform::WindowHandle window, int first, int last, int slot, double t) {
    FitScanWindow.First = first;
    FitScanWindow.Last = last;
    // Each set starts from the parameters the series began with, so a poor result does not carry
    // over to the next set. There is no reset between the two runs: the second goes on from what
    // the first left in ParameterVector.
    ParameterVector = start_;
    TimeDependentSetFit(window);
    TimeDependentSetFit(window);
    Results.Times[slot] = static_cast<float>(t);
    Results.M[slot] = ParameterVector[1];
    Results.S[slot] = ParameterVector[5];
  }

 private:
  std::array<float, ParameterCount + 1> start_{};
  float savedTolerance_ = 0;
  bool savedSave_ = true;
};

// Writes M and s over the same times. The mode picks the file names, so a growing and a moving
// series do not overwrite each other's files.
void WriteResults() {
  const std::string folder = DataFileLocation.DataFolder;
  const bool inc = Results.IncreasingSetMode;
  const int n = Results.Count;
  CVector times, masses, svalues;
  times.AttachFrom(Results.Times.data(), static_cast<unsigned>(n), 1);
  masses.AttachFrom(Results.M.data(), static_cast<unsigned>(n), 1);
  svalues.AttachFrom(Results.S.data(), static_cast<unsigned>(n), 1);
  CCurve(&times, &masses).WriteFile(folder + (inc ? "MW(t).dat" : "MWdcdt.dat"));
  CCurve(&times, &svalues).WriteFile(folder + (inc ? "S(t).dat" : "Sdcdt.dat"));
}

void PlotResults() {
  const int n = Results.Count;
  auto x = std::make_unique<CVector>();
  auto y = std::make_unique<CVector>();
  x->AttachFrom(Results.Times.data(), static_cast<unsigned>(n), 1);
  y->AttachFrom(Results.M.data(), static_cast<unsigned>(n), 1);
  // The curve takes ownership of both vectors and lives in Results, since the plot goes on using
  // it after this function returns.
  Results.Curve = std::make_unique<CCurve>(std::move(x), std::move(y));
  WriteResults();
  Results.Plot = std::make_unique<CWINPlot>();
  const auto& l = MainPlotLayout;
  Results.Plot->Place(l.DataTop, l.PlotLeft, l.DataBottom, l.PlotRight);
  Results.Plot->AddCurve(Results.Curve.get());
  Results.Plot->nSymbolSize = 8;
  Results.Plot->SetCurveStyle(0, 6);
  Results.Plot->SetXTitle("time [sec]");
  Results.Plot->SetYTitle("MWapp [Da]");
  Results.Plot->ToggleYFromZero();
  Results.Plot->ToggleConnectPoints();
}

void FinishTimeDependentSeries() {
  PlotResults();
  // Moving sets leave a later scan as the initial profile, so the first one is put back here.
  UseScanAsInitialData(1);
  LammSolverSettings.InitialDataIsFirstScan = true;
  PlayFitDoneSound();
}

}  // namespace

void UseScanAsInitialData(int k) {
  auto& d = ScanDataSet;
  auto& init = InitialDistribution;
  if (init.Count > 0) FreeInitialData();
  LammSolverSettings.InitialDataIsFirstScan = k == 1;
  // k is the place in time order, j the storage index used for the arrays from here on.
  const int j = d.ScanTimeOrder[k];
  const int n = d.ScanPointCount[j];
  init.Radius.Resize(1, n);
  init.Signal.Resize(1, n);
  for (int i = 1; i <= n; ++i) {
    init.Radius[i] = d.ScanRadius[j][i];
    init.Signal[i] = d.ScanSignal[j][i];
    // The model curve takes the measured signal too, but only as far as it has room; it may be
    // shorter than the scan or empty.
    if (d.ScanModel[j].size() >= i) d.ScanModel[j][i] = d.ScanSignal[j][i];
  }
  init.Count = n;
  init.InitialDataHeader = d.ScanHeaders[j];
  init.InitialDataHeader.PointCount = n;
  if (d.TimesFromW2t) {
    // Time is recovered as omega squared t over omega squared, with omega in rad/s. At 60000 rpm
    // omega is about 6283 and its square 3.948e7, so an Omega2t of 3.948e10 gives 1000 s. At zero
    // speed the division is skipped and the time copied with the header stands.
    const float w = d.ScanHeaders[j].Rpm * 2.0f * 3.1415927f / 60.0f;
    if (w > 0) init.InitialDataHeader.Time = d.ScanHeaders[j].Omega2t / (w * w);
  }
  // These optional hooks run last, when the points, the count and the header are all filled in.
  if (ExtrapolateInitialDataLeft) ExtrapolateInitialDataLeft();
  if (ExtrapolateInitialDataRight) ExtrapolateInitialDataRight();
}

bool FitTimeDependentSMIncreasing(platform::WindowHandle window, int scansPerSet) {
  if (Refuse(scansPerSet)) return false;
  {
    Series series(true);
    // Set k covers scans 1..k, fills slot k - 1 and is dated by its last scan.
    for (int k = 2; k <= ScanDataSet.NFILES; ++k) series.Fit(window, 1, k, k - 1, ScanTime(k));
  }
  FinishTimeDependentSeries();
  return true;
}

bool FitTimeDependentSMMoving(platform::WindowHandle window, int scansPerSet) {
  if (Refuse(scansPerSet)) return false;
  const int n = ScanDataSet.NFILES, w = scansPerSet;
  {
    Series series(false);
    UseScanAsInitialData(1);
    // Leading sets that all start at scan 1 fill slots 1..w - 1, and the loop below fills w..n -
    // 1. With 5 scans and w = 3, sets 1-2 and 1-3 go to slots 1 and 2, then 1-4 and 2-5 to slots 3
    // and 4. With w = n the second loop does not run.
    for (int k = 2; k <= w; ++k) series.Fit(window, 1, k, k - 1, (ScanTime(1) + ScanTime(k)) / 2);
    for (int i = 1; i <= n - w; ++i) {
      UseScanAsInitialData(i);
      // A moving set is dated midway between its first and last scan: 100 s and 400 s give 250 s.
      series.Fit(window, i, w + i, w + i - 1, (ScanTime(i) + ScanTime(w + i)) / 2);
    }
  }
  FinishTimeDependentSeries();
  return true;
}

platform::Metafile RenderTimeDependentPlot() {
  if (!Results.Plot) return {};
  Results.Plot->Relayout();
  Results.Plot->Render();
  return Results.Plot->hMetaFile;
}

void FreeTimeDependentFitData() {
  // The plot goes before the curve it points to, and the curve before the arrays its vectors were
  // attached from.
  Results.Plot.reset();
  Results.Curve.reset();
  Results.Times = OneBasedArray<float>{};
  Results.M = OneBasedArray<float>{};
  Results.S = OneBasedArray<float>{};
  Results.Count = 0;
}
