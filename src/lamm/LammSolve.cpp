// The run of the Lamm solver: the checks of the set-up in a fixed order (the
// first problem found is reported and the run refused), the choice of method
// and grid, the initial condition, the propagation with its repeats under
// other numerical choices when the solution failed, the post-corrections of
// the computed scans, and the code that callers turn into their messages.

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "state/ModelSelection.h"
#include "lamm/CLammIdeal.h"
#include "state/ComputationAbort.h"
#include "state/GridCountBound.h"
#include "state/LammSolverSettings.h"
#include "ui/Boxes.h"

namespace {

// The grid sizes of the settings within the bound of every Lamm grid, each
// refusal named with the settings' source and shown. Only the upper bound:
// a size of 0 or below makes no grid, and the run ends with code 1 where
// the arrays are made.
bool GridSettingsAllowed(const CLammIdeal& l) {
  const struct {
    const char* what;
    std::int32_t count;
  } sizes[] = {{"the Lamm equation's default grid size", l.DefaultGridSize},
               {"the Lamm equation's lower limit of the grid size", l.MinGridSize},
               {"the Lamm equation's upper limit of the grid size", l.MaxGridSize}};
  for (const auto& size : sizes) {
    if (size.count <= MostLammGridSize ||
        GridCountAllowed(size.what, size.count, 1, MostLammGridSize, l.GridSizeSource))
      continue;
    ErrorBox(
        GridCountRefusalText(size.what, size.count, 1, MostLammGridSize, l.GridSizeSource).c_str());
    return false;
  }
  return true;
}

// The checks of the set-up, in the order a user meets them; 0 when the run
// may go on, else the code of the refusal (its message shown).
std::int32_t RefusalOfSetup(CLammIdeal& l) {
  const LammGeometryRecord& geometry = ModelSelection.LammGeometry;
  if (geometry.LinearLamm || geometry.ExternalLoadingCell || geometry.Geometry282 ||
      geometry.LinearForceElectrophoresis) {
    ErrorBox("can't do special geometries in CLammIdeal");
    return 4;
  }
  if (!l.ParametersValid) {
    ErrorBox(l.FitLimitsInside ? "invalid geometry or s, D parameters loaded in CLammIdeal"
                               : "meniscus or bottom parameters in conflict with fitting limits "
                                 "in CLammIdeal");
    if (l.ParameterError == 1) ErrorBox("meniscus or bottom <= 0 loaded in CLammIdeal");
    if (l.ParameterError == 2) ErrorBox("c0 < 0 loaded in CLammIdeal");
    if (l.ParameterError == 3) ErrorBox("diffcoeff < 0 loaded in CLammIdeal");
    return 4;
  }
  if (!l.OutputValid) {
    ErrorBox("invalid output parameters loaded in CLammIdeal");
    return 4;
  }
  if (!l.ModelSet) {
    ErrorBox("model not set properly in CLammIdeal");
    return 4;
  }
  if (!l.NumericsLoaded) {
    ErrorBox("Lamm discretization parameters not loaded in CLammIdeal");
    return 4;
  }
  // Before the grid is chosen: the choice loops over and fills vectors as
  // long as these sizes (a preference file's 1e9 took a minute and 2 GB
  // before the work arrays refused it). Code 1, as for arrays refused.
  if (!GridSettingsAllowed(l)) return 1;
  if (!l.SelfAssociationValid) {
    ErrorBox("self-association parameters not loaded properly in CLammIdeal");
    return 4;
  }
  if (!l.NonIdealityValid) {
    ErrorBox("non-ideality parameters not loaded properly in CLammIdeal");
    return 6;
  }
  if (l.WienerConflict) {
    ErrorBox("Wiener skewing correction incompatible with finite scan time resolution");
    return 7;
  }
  if (l.SimulateAcceleration && l.CheckAcceleration) {
    if (RampTooSlowForARunFromRest(l.ScanHeaders[l.ScanList[1]].RampAcceleration)) {
      // It ends the computation and opens the questions of the low-speed
      // phase (ReportSimulationError), which it explains: shown in a fit too.
      ExplainingErrorBox("too slow rotor acceleration");
      ComputationAbort = true;
      return 5;
    }
  }
  return 0;
}

bool RunFailed(const CLammIdeal& l) {
  return l.BlowUpError || l.TridagError;
}

// A grid size from a computed float size, within the settings' limits.
std::int32_t ClampedGridSize(const CLammIdeal& l, float size) {
  // Clamped before the conversion: a size computed from extreme settings
  // may lie beyond what an int holds.
  const double n =
      std::max<double>(std::min<double>(std::floor(size), l.MaxGridSize), l.MinGridSize);
  return std::isnan(n) ? l.MinGridSize : static_cast<std::int32_t>(n);
}

// One repeat of a failed run, on a new grid when one is given; false when
// the work arrays for it could not be had.
bool RepeatRun(CLammIdeal& l, std::optional<std::int32_t> gridSize) {
  l.InitRotorSpeed();
  l.LimitAccelerationStep();
  if (gridSize) l.ResizeWorkArrays(*gridSize);
  if (!l.WorkArraysAllocated) return false;
  l.SetInitialCondition();
  l.Propagate();
  l.PostCorrectScans();
  return true;
}

// A failed run is repeated with safer numerical choices: without the
// truncated window, then in the moving frame, then on a fixed grid of the
// size the grid rule gives, with the meniscus value corrected.
void RepeatFailedRun(CLammIdeal& l) {
  if (l.SelfAssociationOn || l.NonIdealityOn) {
    l.RetryMode = 1;
    RepeatRun(l, ClampedGridSize(l, l.GridSizeFixed));
    l.RetryMode = 0;
    return;
  }
  const std::uint8_t truncation = l.DynamicTruncation;
  l.DynamicTruncation = 0;
  bool arrays = RepeatRun(l, std::nullopt);
  if (arrays && RunFailed(l) && l.FixedGrid) {
    l.FixedGrid = 0;
    l.MovingFrame = 1;
    arrays = RepeatRun(l, ClampedGridSize(l, l.GridSizeMovingFrame));
    l.FixedGrid = 1;
    l.MovingFrame = 0;
    l.FixedTimeStep = 0;
  }
  if (arrays && RunFailed(l)) {
    l.RetryMode = 1;
    l.FixedGrid = 1;
    l.MovingFrame = 0;
    l.FixedTimeStep = 0;
    const bool optimized = l.OptimizeGridSpacing &&
                           l.BottomOpen(l.SedimentationCoeff, l.DiffusionCoeff) && !l.BandLoading &&
                           !l.TwoLevelLoading;
    if (optimized) {
      l.InitRotorSpeed();
      l.LimitAccelerationStep();
      l.ChooseOptimizedGrid(l.GridRefRadius);
      if (l.WorkArraysAllocated) {
        l.SetInitialCondition();
        l.Propagate();
        l.PostCorrectScans();
      }
    } else {
      RepeatRun(l, ClampedGridSize(l, l.GridSizeFixed));
    }
    l.RetryMode = 0;
  }
  l.DynamicTruncation = truncation;
}

// Scans computed into the solver's own rows are added to the caller's.
void AddComputedScans(CLammIdeal& l) {
  if (!l.AddBuffer) return;
  if (l.PerScanRadii) {
    for (int i = 1; i <= l.ScanCount; ++i)
      for (int j = 1; j <= l.ScanPointCounts[i]; ++j) l.Output[i][j] += l.AddBuffer[i][j];
  } else if (l.AddToOutput) {
    for (int i = 1; i <= l.ScanCount; ++i)
      for (int j = 1; j <= l.OutputPointCount; ++j) l.Output[i][j] += l.AddBuffer[i][j];
  }
}

std::int32_t ErrorCode(const CLammIdeal& l) {
  if (l.BlowUpError) return 2;
  if (l.TridagError) return 3;
  if (l.ConcDependenceError) return 7;
  return 0;
}

// The rows this solver writes: its own buffer when the scans are added to
// the caller's rows afterwards, else the caller's rows; f(row, points).
template <class F>
void ForEachOwnRow(const CLammIdeal& l, F f) {
  for (int i = 1; i <= l.ScanCount; ++i) {
    if (l.PerScanRadii || l.AddToOutput) {
      if (l.AddBuffer && i <= l.AddBufferRows)
        f(l.AddBuffer[i], l.PerScanRadii ? std::min(l.ScanPointCounts[i], l.AddBufferColumns)
                                         : std::min(l.OutputPointCount, l.AddBufferColumns));
    } else if (l.Output) {
      f(l.Output[i], l.OutputPointCount);
    }
  }
}

// The closed bottom's rows of a mixed model while the open one runs. A
// solver lives for one list of equations, the thread that runs it for the
// program: a buffer of the thread is faulted in from the system once, where
// one of each solve was at every mixed solve (a tenth of a second of system
// time in a c(s) fit).
std::vector<float>& ClosedBottomRows() {
  thread_local std::vector<float> rows;
  return rows;
}

}  // namespace

std::int32_t CLammIdeal::Solve() {
  BottomTreatment = 0;
  StepFactorisations = 0;
  bool computed = false;
  if (!BottomMixed()) {
    const std::int32_t code = SolveOnce(computed);
    if (computed) AddComputedScans(*this);
    return code;
  }
  // The closed bottom's scans, then the open one's, mixed by their shares.
  const double open = MixedBottomShare();
  BottomTreatment = 1;
  std::int32_t code = SolveOnce(computed);
  if (computed && code == 0) {
    std::vector<float>& closed = ClosedBottomRows();
    closed.clear();
    ForEachOwnRow(
        *this, [&](const float* row, int n) { closed.insert(closed.end(), row + 1, row + n + 1); });
    BottomTreatment = 2;
    code = SolveOnce(computed);
    std::size_t k = 0;
    ForEachOwnRow(*this, [&](float* row, int n) {
      for (int j = 1; j <= n; ++j, ++k)
        row[j] = static_cast<float>(open * row[j] + (1 - open) * closed[k]);
    });
  }
  BottomTreatment = 0;
  if (computed) AddComputedScans(*this);
  return code;
}

std::int32_t CLammIdeal::SolveOnce(bool& computed) {
  computed = false;
  if (DebugLogOn) DebugLog(nullptr);
  if (const std::int32_t refusal = RefusalOfSetup(*this)) return refusal;
  // The code reports this run alone.
  BlowUpError = TridagError = ConcDependenceError = 0;

  InitRotorSpeed();
  ChooseMethod();
  LimitAccelerationStep();
  ChooseGridSize();
  // The no-diffusion test may leave diffusion out of this run only.
  const double diffusion = DiffusionCoeff;
  TestNoDiffusion();
  const auto finish = [&](std::int32_t code) {
    FillRemainingProfiles();
    DiffusionCoeff = diffusion;
    return code;
  };
  if (!WorkArraysAllocated) {
    DiffusionCoeff = diffusion;
    return 1;
  }
  SetInitialCondition();

  if (DiffusionCoeff == 0) {
    // Refusals here leave the rows unwritten: code 4 tells the caller so.
    if (SelfAssociationOn || NonIdealityOn) {
      ErrorBox(
          "D = 0 or s = 0 models are not implemented yet for concentration dependent "
          "sedimentation models");
      return finish(4);
    }
    if (SedimentationCoeff == 0) {
      ZeroSedimentation = 1;
      PostCorrectStatic();
      return finish(ErrorCode(*this));
    }
    ZeroSedimentation = 0;
    if (InhomogeneousSolvent && !CompressibleSolvent) {
      ErrorBox("D = 0 or s = 0 models are not implemented yet for inhomogeneous solvent");
      return finish(4);
    }
    PostCorrectNoDiffusion();
    return finish(ErrorCode(*this));
  }

  ZeroSedimentation = 0;
  Propagate();
  WriteFinalProfileAsLastScan();
  PostCorrectScans();
  if (RunFailed(*this)) RepeatFailedRun(*this);
  computed = true;
  return finish(ErrorCode(*this));
}
