/*
 * Passes scan data and fit model through a power law above a baseline, and keeps both in plain and
 * transformed form in NonlinearDetectionState. Capture fills the four arrays from the scans, and
 * TransformNonlinearDetection recomputes the transformed pair and copies the chosen form back into
 * the scans. UpdateNonlinearDetection runs the other way: it takes a new model from the scans and
 * derives its other form. It must run before the next transform, which would overwrite that model
 * with the stored one. Two flags keep a grid rebuild and a transform from calling each other
 * endlessly.
 */
#include "tools/NonlinearDetection.h"

#include <cmath>
#include <cstdint>

#include "data/DataGeneration.h"
#include "data/CommonRadialGrid.h"
#include "data/DataSetLinks.h"
#include "data/DataSetServices.h"
#include "data/ScanDataSet.h"
#include "state/DisplayState.h"
#include "distributions/RunContiSed.h"
#include "distributions/StoredDistribution.h"
#include "models/SimulationRoads.h"
#include "models/TempParameterFile.h"
#include "state/LammSolverSettings.h"
#include "state/FitScanWindow.h"

NonlinearDetectionStateRecord NonlinearDetectionState;

namespace {

using Arrays = OneBasedArray<OneBasedArray<float>>;

bool DetectionOn() {
  return CorrectionOptions.Fluorescence.NonlinearDetectionOn;
}

// A changed number of scans makes this false, so the next transform captures afresh. Point counts
// within a scan are not compared.
bool Captured() {
  const auto& s = NonlinearDetectionState;
  const int n = ScanDataSet.NFILES;
  return s.Data.size() == n && s.Model.size() == n && s.TransformedData.size() == n &&
         s.TransformedModel.size() == n && n > 0;
}

int PointsOf(int i) {
  return ScanDataSet.ScanPointCount[i];
}

// Copies `from` into the scan rows `to`, as far as both reach.
void CopyRows(const Arrays& from, ScanArrays& to) {
  for (int i = 1; i <= ScanDataSet.NFILES; ++i) {
    const int n = std::min({PointsOf(i), from[i].size(), to[i].size()});
    for (int k = 1; k <= n; ++k) to[i][k] = from[i][k];
  }
}

// Writes without a bounds test of its own, so each row of `to` must be at least as long as its row
// in `from`; the capture sizes them alike.
void TransformRows(const Arrays& from, Arrays& to, double e, double b) {
  for (int i = 1; i <= from.size(); ++i)
    for (int k = 1; k <= from[i].size(); ++k) to[i][k] = PowerLawDetection(from[i][k], e, b);
}

void UpdateRmsds() {
  auto& s = NonlinearDetectionState;
  s.TransformedRmsd = ComputeArrayRmsd(s.TransformedData, s.TransformedModel);
  s.UntransformedRmsd = ComputeArrayRmsd(s.Data, s.Model);
}

}  // namespace

float PowerLawDetection(float x, double e, double b) {
  // Values at or below the baseline stay as they are, which also keeps pow from a negative base.
  // Written as a negation so that NaN passes through too. With b = 1 and e = 0.5, x = 5 gives
  // 4^0.5 + 1 = 3; the exponent 2 takes 3 back to 5.
  if (!(x > b)) return x;
  return static_cast<float>(std::pow(static_cast<double>(x) - b, e) + b);
}

float ComputeArrayRmsd(const Arrays& a, const Arrays& b) {
  const std::optional<FittedResiduals> r = FittedResidualSums(a, b);
  // No residual sums or no fitted points give 0, which is then not a sign of a perfect fit.
  if (!r || r->Points <= 0) return 0.0f;
  return static_cast<float>(std::sqrt(r->ChiSquare / static_cast<double>(r->Points)));
}

// Empty arrays make Captured false. The stored exponent and baseline are left alone, so a later
// reapply can still use them.
void ReleaseNonlinearDetectionArrays() {
  auto& s = NonlinearDetectionState;
  s.Data = Arrays{};
  s.Model = Arrays{};
  s.TransformedData = Arrays{};
  s.TransformedModel = Arrays{};
  s.TransformedShown = false;
}

// Takes the scans' present contents as the plain form, so it must run while they hold
// untransformed values.
bool CaptureNonlinearDetectionArrays() {
  const auto& d = ScanDataSet;
  if (d.NFILES <= 0 || !DetectionOn()) return false;
  ReleaseNonlinearDetectionArrays();
  auto& s = NonlinearDetectionState;
  for (Arrays* a : {&s.Data, &s.Model, &s.TransformedData, &s.TransformedModel}) {
    a->Resize(1, d.NFILES);
    for (int i = 1; i <= d.NFILES; ++i) (*a)[i].Resize(1, PointsOf(i));
  }
  for (int i = 1; i <= d.NFILES; ++i)
    for (int k = 1; k <= PointsOf(i); ++k) {
      // Points beyond the end of a signal or model row count as 0, so the four arrays have equal
      // shapes.
      const float y = k <= d.ScanSignal[i].size() ? d.ScanSignal[i][k] : 0.0f;
      const float m = k <= d.ScanModel[i].size() ? d.ScanModel[i][k] : 0.0f;
      s.Data[i][k] = s.TransformedData[i][k] = y;
      s.Model[i][k] = s.TransformedModel[i][k] = m;
    }
  // Exponent 1 with baseline 0 changes no value, which matches two forms that are still equal.
  s.StoredExponent = 1.0;
  s.StoredBaseline = 0.0;
  s.TransformedShown = false;
  return true;
}

bool TransformNonlinearDetection(double p, double b, bool show) {
  auto& d = ScanDataSet;
  if (d.NFILES <= 0 || !DetectionOn()) return false;
  auto& s = NonlinearDetectionState;
  // Data and model are shown transformed (or not) together, so the result
  // they belong to stays theirs.
  const std::uint64_t generation = DataGenerationNow();
  if (!Captured()) CaptureNonlinearDetectionArrays();
  // Skips the recomputation when the transformed arrays already belong to these parameters;
  // switching the view then costs just the copy below.
  if (p != s.StoredExponent || b != s.StoredBaseline) {
    TransformRows(s.Data, s.TransformedData, p, b);
    TransformRows(s.Model, s.TransformedModel, p, b);
  }
  s.TransformedShown = show;
  CopyRows(show ? s.TransformedData : s.Data, d.ScanSignal);
  CopyRows(show ? s.TransformedModel : s.Model, d.ScanModel);
  UpdateRmsds();
  // The stored parameters describe the transformed arrays from here on, also
  // for the grid rebuild below, which puts them back once more.
  s.StoredExponent = p;
  s.StoredBaseline = b;
  // Set already when the call comes from the grid setup, which must not be started again from
  // here. Otherwise it is set around the rebuild, so that the reapply hook returns at once.
  if (!s.GridRebuildSuppressed) {
    s.GridRebuildSuppressed = true;
    SetupCommonRadialGrid();
    s.GridRebuildSuppressed = false;
  }
  // Comes after the copies and the rebuild, so that whatever they did to the generation is undone
  // before the plots are drawn.
  KeepDataGeneration(generation);
  if (RenderDataPlot) RenderDataPlot(true);
  UpdateResiduals(true);
  if (UpdateHistogramPlot) UpdateHistogramPlot(true);
  ScanRmsd();
  return true;
}

bool ApplyNonlinearDetection(double p, double b, bool show) {
  if (!DetectionOn()) return false;
  auto& s = NonlinearDetectionState;
  // While this is set, ReapplyNonlinearDetectionArrays refuses, so nothing called by the transform
  // can start a second one.
  s.ApplyGuard = true;
  TransformNonlinearDetection(p, b, show);
  s.ApplyGuard = false;
  return true;
}

bool UpdateNonlinearDetection() {
  const auto& d = ScanDataSet;
  auto& s = NonlinearDetectionState;
  if (d.NFILES <= 0 || !DetectionOn() || !Captured()) return false;
  const double e = s.StoredExponent, b = s.StoredBaseline;
  // For e = 0.5 this is 2, which turns the transformed model back into the plain one; the test
  // avoids dividing by zero.
  const double inverse = e > 0.0 ? 1.0 / e : 0.0;
  // TransformedShown tells which form the scans hold: that one is copied as it is, and the other
  // is computed from it. With e = 0.5 and b = 1, a shown model value of 3 is stored as 3 and gives
  // 5 in the plain model.
  Arrays& fromModel = s.TransformedShown ? s.TransformedModel : s.Model;
  Arrays& other = s.TransformedShown ? s.Model : s.TransformedModel;
  for (int i = 1; i <= d.NFILES; ++i) {
    const int n = std::min({PointsOf(i), d.ScanModel[i].size(), fromModel[i].size()});
    for (int k = 1; k <= n; ++k) {
      fromModel[i][k] = d.ScanModel[i][k];
      other[i][k] = PowerLawDetection(d.ScanModel[i][k], s.TransformedShown ? inverse : e, b);
    }
  }
  UpdateRmsds();
  return true;
}

float NonlinearDetectionRmsd() {
  return NonlinearDetectionState.UntransformedRmsd;
}

bool ReapplyNonlinearDetectionArrays(bool rebuildGrid) {
  auto& s = NonlinearDetectionState;
  if (ScanDataSet.NFILES <= 0 || !DetectionOn() || s.ApplyGuard) return false;
  // Inside a transform the arrays are in place already.
  if (s.GridRebuildSuppressed) return false;
  s.GridRebuildSuppressed = !rebuildGrid;
  const auto& f = CorrectionOptions.Fluorescence;
  // The parameters go by value: if the arrays were released, the capture inside resets the stored
  // pair to 1 and 0, yet the transform still uses the earlier values.
  TransformNonlinearDetection(s.StoredExponent, s.StoredBaseline, f.NonlinearDetectionSecondFlag);
  s.GridRebuildSuppressed = false;
  return true;
}

void InstallNonlinearDetectionHooks() {
  ::ReapplyNonlinearDetection = [](bool fromGridSetup) {
    // The flag is inverted because a call from the grid setup must not rebuild the grid again.
    ReapplyNonlinearDetectionArrays(!fromGridSetup);
  };
  ::FreeNonlinearDetectionArrays = [] { ReleaseNonlinearDetectionArrays(); };
  // Reads the settings at each call, so later changes by the user take effect. True forces the
  // transformed form; false leaves the choice to the user's flag.
  const auto work = [](bool transformed) {
    const auto& f = CorrectionOptions.Fluorescence;
    ApplyNonlinearDetection(f.NonlinearExponent, f.NonlinearBaseline,
                            transformed || f.NonlinearDetectionSecondFlag);
  };
  ContiKernelServices.ApplyNonlinearDetection = work;
  // The end of a stored run: the model of the transformed data is brought
  // into both forms before the user's view comes back.
  StoredDistributionServices.RestoreDetectionView = [work] {
    UpdateNonlinearDetection();
    work(false);
  };
  SimulationRoads.ApplyNonlinearDetection = +[](bool transformed) {
    const auto& f = CorrectionOptions.Fluorescence;
    ApplyNonlinearDetection(f.NonlinearExponent, f.NonlinearBaseline,
                            transformed || f.NonlinearDetectionSecondFlag);
  };
  SimulationRoads.UpdateNonlinearDetection = +[] { UpdateNonlinearDetection(); };
  // The simulation has brought its model into both forms already.
  SimulationRoads.NonlinearDetectionRmsd = +[](float& rmsd) {
    if (!DetectionOn() || !Captured()) return false;
    rmsd = NonlinearDetectionRmsd();
    return true;
  };
  ContiKernelServices.NonlinearDetectionRmsd = [](float& rmsd) {
    // Here the new model is so far only in the scans, so both forms and their rmsd are refreshed
    // before the value is read.
    if (!UpdateNonlinearDetection()) return false;
    rmsd = NonlinearDetectionRmsd();
    return true;
  };
}
