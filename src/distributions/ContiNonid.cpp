// The non-ideal c(s) model: choice of the mean field, the kernel in two
// passes, and the field's update from the best fit.

#include "distributions/ContiNonid.h"

#include <algorithm>

#include "state/LoadOptions.h"
#include "state/ModelSelection.h"
#include "state/ProgramPaths.h"
#include "data/CommonRadialGrid.h"
#include "data/ScanDataSet.h"
#include "distributions/ContiKernel.h"
#include "distributions/CtotMovie.h"
#include "distributions/DistributionDiagnostics.h"
#include "distributions/DistributionArrays.h"
#include "distributions/DistributionNNLS.h"
#include "distributions/DistributionNormalEquations.h"
#include "distributions/ScaleRegularization.h"
#include "distributions/StoredDistribution.h"
#include "state/DistributionSettingsRecords.h"
#include "lamm/CLammNonIdeal.h"
#include "lamm/LammLists.h"
#include "lamm/VolumeFractionFactors.h"
#include "models/GlobalLammState.h"
#include "models/SimulationErrors.h"
#include "models/TempParameterFile.h"
#include "state/FitControl.h"
#include "state/GridCountBound.h"
#include "state/ModelParameters.h"
#include "state/SpeciesEngineParameters.h"
#include "ui/Boxes.h"

// A negative value means that no solve has succeeded yet; SolveUnregularized overwrites it only
// after NNLS has succeeded.
double LastUnregularizedChi2 = -1.0;
// One object carries the mean field and its best chi-square from one run to the next.
// PrepareNonidealMeanField creates it when there is none, and RunNonidcofsSedList refuses to run
// without it.
std::unique_ptr<CContiNonid> pCContiNonidSim;

namespace {

CtotSettingsRecord& Settings() {
  return CorrectionOptions.Ctot;
}

void ShowRefusal(platform::WindowHandle window, const std::string& text) {
  platform::Current().ShowMessageBox(
      {window, text, "", platform::BoxIcon::Warning, platform::BoxButtons::Ok});
}

// ScanTimeOrder counts from 1, so its entry NFILES is the latest scan. At least one scan must be
// loaded.
const ScanHeader& LastScanHeader() {
  const auto& d = ScanDataSet;
  return d.ScanHeaders[d.ScanTimeOrder[d.NFILES]];
}

// The file name of the last scan (in time order) not later than the last
// external frame.
std::string LastCoveredScan() {
  const auto& d = ScanDataSet;
  std::string name;
  if (!pCtotMovie || !pCtotMovie->Loaded) return name;
  const float end = pCtotMovie->Times[pCtotMovie->FrameCount];
  // The scans are visited in time order and each hit overwrites the one before. With scans at 100,
  // 200 and 300 s and a last frame at 250 s, the name of the 200 s scan remains. It stays empty
  // when every scan is later than the last frame.
  for (int p = 1; p <= d.NFILES; ++p) {
    const int scan = d.ScanTimeOrder[p];
    if (d.ScanHeaders[scan].Time <= end) name = d.ScanFilePaths[scan];
  }
  return name;
}

// The unregularised solve over all grid points; false when NNLS fails.
bool SolveUnregularized(double& chi2) {
  // The solution is left in NormalEquations.DistSolution, from which the callers build the field.
  // On failure both chi2 and LastUnregularizedChi2 keep their old values.
  auto& neq = NormalEquations;
  const int n = DistributionSettings.DistGridSize;
  neq.RegularizedCount = n;
  PenaltySetup setup;
  setup.PointCount = n;
  AddSecondDerivativeMatrix(neq, setup, 0.0);
  if (NNLS(neq, n) != NnlsResult::Solved) return false;
  chi2 = ChiSquareFromNormalEquations(neq, n);
  LastUnregularizedChi2 = chi2;
  return true;
}

// Grid point 1 is left out of the field when the discrete component is excluded, so the sum then
// starts at 2.
int FirstFieldPoint() {
  return Settings().ExcludeDiscreteFromCtot ? 2 : 1;
}

}  // namespace

// Settings of zero or less fall back to 500 and 100. They are read only at construction, and
// PrepareNonidealMeanField keeps an existing object without reading them again.
CContiNonid::CContiNonid() {
  const auto& s = Settings();
  SolverGridSize = s.MovienGrid > 0 ? s.MovienGrid : 500;
  CtotRadialPoints = s.CtotRadialPoints > 0 ? s.CtotRadialPoints : 100;
}

bool CtotFieldInUse() {
  const CContiNonid* c = pCContiNonidSim.get();
  return c != nullptr && c->FieldAllocated && c->FieldValid && c->UseCtotField;
}

void DeleteContiNonidSim() {
  pCContiNonidSim.reset();
}

// Decides whether the coming run starts from a stored field or from trajectories extrapolated from
// the data. useStored begins true and is withdrawn by each condition that rules the stored field
// out; the final branch turns it into the two opposite flags that RunNonidcofsSedList follows.
bool PrepareNonidealMeanField() {
  auto& s = Settings();
  bool useStored = true;
  if (!pCContiNonidSim) {
    pCContiNonidSim = std::make_unique<CContiNonid>();
    useStored = false;
  }
  CContiNonid& c = *pCContiNonidSim;
  // The object outlives a run, so a ban on updates left by the previous one has to be lifted
  // first.
  c.FieldUpdatesAllowed = true;
  if (s.UseExternalCtot) {
    if (!pCtotMovie || !pCtotMovie->Loaded) {
      c.ExternalInUse = false;
      ErrorBox("use external mean field: not loaded");
    } else if (ScanDataSet.NFILES < 1 ||
               !pCtotMovie->CoversData(LastScanHeader(), LastCoveredScan())) {
      c.ExternalInUse = false;
      // A movie that does not cover the data changes the settings themselves, so later runs stay
      // in data-only mode too.
      s.UseExternalCtot = false;
      s.CtotFromDataOnly = true;
      useStored = false;
    } else {
      c.ExternalInUse = true;
      useStored = true;
      if (s.FreezeCtot) c.FieldUpdatesAllowed = false;
    }
  }
  // This is a separate test rather than an else, because the block above may just have cleared
  // UseExternalCtot, and the data-only branch must then run.
  if (!s.UseExternalCtot) {
    if (s.CtotFromDataOnly) {
      c.FreeCtotField();
      c.FieldUpdatesAllowed = false;
      useStored = false;
    } else {
      if (!c.FieldAllocated) {
        useStored = false;
      } else {
        // A negative BestChi2 marks a field that no accepted solve stands behind.
        if (c.BestChi2 < 0 || !c.FieldValid) useStored = false;
        if (!c.FingerprintMatches()) {
          ErrorBox("data appear to have changed - switching back to data extrapolation mode");
          useStored = false;
        }
      }
      // Freezing takes effect only when there is a usable field to freeze. Otherwise updates stay
      // allowed, or RunMTList would store no profiles and no first field could be built.
      c.FieldUpdatesAllowed = !(useStored && s.FreezeCtot);
    }
  }
  if (useStored) {
    c.UseDataExtrapolation = false;
    c.UseCtotField = true;
  } else {
    c.UseDataExtrapolation = true;
    c.UseCtotField = false;
    c.AllocateLevelArrays();
    c.ExtrapolateLevelTrajectories();
    // The reset makes the next successful solve count as an improvement whatever its chi-square.
    c.BestChi2 = -1.0;
  }
  return true;
}

int CContiNonid::RunMTList(platform::WindowHandle window, int count, const double* s,
                           const double* D, const double* vbar) {
  LogDistributionStep(window, "\n  enter RunMTList to start MT sims");
  GlobalLammRun.DiscretizationError = 0;
  GlobalLammRun.TridiagError = 0;
  CLammNonIdeal master;
  // The s and D given here only initialise the master; the list supplies each equation with its
  // own values. Passing false keeps the master from being switched to the ideal model.
  ConfigureKernelMaster(window, master, 1.0, 10.0, false, DistKernel.DenseRows()[1]);
  master.DefaultGridSize = SolverGridSize;
  master.GridSizeSource = GridCountSources.NonidealGrid;
  const WienerSkewingRecord& w = CorrectionOptions.WienerSkewing;
  if (w.On) master.SetWienerSkewing(w.Magnitude, w.SignalPerConcentration);
  const auto& e = SpeciesEngineParameters;
  // The hindered variant reads slot 20 as the volume correction factor and
  // slot 21 as the Baxter temperature of sticky spheres, when those are on.
  const bool hindered = ModelSelection.Kind == ModelKind::HinderedCS;
  master.SetNonidealModel(e.LogKs, e.LogKd, ScanDataSet.SignalPerConcentration, hindered ? 1 : 0,
                          hindered && StickyHardSpheres ? 1 : 0);
  // The solver gets the resampled field, so ResampleCtot must have run for the current meniscus
  // and bottom. Without a valid field in use, the extrapolated level trajectories take its place.
  if (FieldAllocated && FieldValid && UseCtotField) {
    master.SetCtotFromSolution(CtotTimeCount, ResampledSize, ResampledCtot.get(), CtotTimes.data());
    WriteFieldDebugFrames("movieframe", "simradmovieframe");
  } else {
    master.SetMeanField(ExtrapolationTimeCount, LevelCount, LevelTrajectory.get(),
                        ExtrapolationTimes.data(), LevelValues.data(), LevelStep,
                        ProgramPaths.TempFolder.c_str());
  }
  if (Settings().CreateDebugFiles && !DistributionRunFlags.InNonlinearSearch) master.DebugLogOn = 1;
  // Each equation's concentration profile at every grid time lands in its
  // row of the store, from which the field is built.
  if (FieldUpdatesAllowed) {
    if (!HasTimeGrid) MakeCtotTimeGrid(LastScanHeader().Time);
    // An existing store is reused while the number of equations stays the same. If allocation
    // fails, the list still fills the kernel but records no profiles.
    if ((!ProfileStoreAllocated || StoredEquationCount != count) && !AllocateProfileStore(count)) {
      CtotTimeCount = StoredEquationCount = 0;
      ProfileStoreAllocated = false;
    }
    if (ProfileStoreAllocated)
      master.SetProfileOutput(CtotTimeCount, CtotRadialPoints, nullptr, ProfileStore(),
                              CtotTimes.data(), StoredRadii.data());
  }
  const int code =
      CLRunMTList(master, count, s, D, vbar, DistKernel.DenseRows(), CommonRadialGrid.CommonGrid,
                  CommonRadialGrid.CommonGridSize, nullptr, nullptr);
  LogDistributionStep(window, " --> done with sims");
  return code;
}

bool RunNonidcofsSedList(platform::WindowHandle window, int n, const double* s, const double* D,
                         const double* vbar) {
  LogDistributionStep(window, "\nEnter RunNonidcofsSedList");
  GlobalLammRun.CallbackWindow = window;
  if (InhomogeneousSolventOn) {
    ShowRefusal(window, "nonideal c(s) model not implemented yet for inhomogeneous solvent");
    return false;
  }
  if (StoredDistributionServices.BufferMismatchOn &&
      StoredDistributionServices.BufferMismatchOn()) {
    ShowRefusal(window, "nonideal c(s) model not implemented yet with buffer mismatch signals");
    return false;
  }
  if (!pCContiNonidSim) {
    ShowRefusal(window, "error -- no pCContiNonidSim object allocated");
    return false;
  }
  CContiNonid& c = *pCContiNonidSim;
  if (c.ExternalInUse) c.LoadExternalCtot();
  const auto& mp = ModelParameters;
  if (c.UseDataExtrapolation) {
    // The first pass fills the kernel and, where updates are allowed, the profile store. The solve
    // that follows weights those profiles to form the field.
    const int code = c.RunMTList(window, n, s, D, vbar);
    ReportSimulationError(window, code);
    if (code > 0) return false;
    if (!Settings().CtotFromDataOnly) {
      ContiNormalEquationSettings settings;
      settings.MultithreadingOn = DistributionSettings.MultithreadingOn;
      settings.ThreadCount = DistributionSettings.ThreadCount;
      settings.PurpleProgress = true;
      // Without them the field stays as it was; the kernel of the first
      // list stands (a stop is seen by the caller).
      if (!ContiNormalEquations(window, settings)) return true;
      double chi2 = 0.0;
      if (!SolveUnregularized(chi2)) return true;
      // After the reset to -1, a chi-square of 1.2 is accepted; on a later call 0.9 would replace
      // the field and 1.3 would leave it alone.
      if (c.BestChi2 < 0 || chi2 < c.BestChi2) {
        c.BuildCtotFromSolutions(NormalEquations.DistSolution.data(), FirstFieldPoint(),
                                 DistributionSettings.DistGridSize);
        c.BestChi2 = chi2;
        c.UseCtotField = true;
        // The second pass solves the columns again in the new field, so UpdateCtotFromBestFit is
        // told to rebuild once even if chi-square has not fallen.
        c.RebuildAtFinalSolve = true;
      }
    }
  }
  if (c.UseCtotField) {
    // Resampling must come before the list, which hands ResampledCtot to the solver.
    c.ResampleCtot(mp.Meniscus, mp.Bottom, c.SolverGridSize, false);
    const int code = c.RunMTList(window, n, s, D, vbar);
    ReportSimulationError(window, code);
    if (code > 0) return false;
  }
  LogDistributionStep(window, " --> OUT");
  return true;
}

// Needs the normal equations and the stored profiles of the last kernel, since the amplitudes of
// one are applied to the other. It returns early when there is no field in use to update.
void UpdateCtotFromBestFit() {
  CContiNonid* p = pCContiNonidSim.get();
  if (p == nullptr || !p->ProfileStoreAllocated || !p->FieldAllocated || !p->UseCtotField) return;
  CContiNonid& c = *p;
  double chi2 = 0.0;
  // A failed solve leaves RebuildAtFinalSolve set, so the forced rebuild is still due at the next
  // call.
  if (!SolveUnregularized(chi2)) return;
  const bool allowed = !Settings().FreezeCtot && c.FieldUpdatesAllowed;
  const auto rebuild = [&] {
    c.BuildCtotFromSolutions(NormalEquations.DistSolution.data(), FirstFieldPoint(),
                             DistributionSettings.DistGridSize);
    c.BestChi2 = chi2;
  };
  if (c.ExternalInUse) {
    // The first solve with an external field only records its chi-square as the mark to beat, and
    // the loaded field stays. After 1.10 is recorded, 1.05 rebuilds the field if updates are
    // allowed, while 1.12 changes nothing.
    if (c.BestChi2 == -1.0)
      c.BestChi2 = chi2;
    else if (chi2 < c.BestChi2 && allowed)
      rebuild();
  } else if ((chi2 < c.BestChi2 || c.RebuildAtFinalSolve) && allowed) {
    rebuild();
  }
  c.RebuildAtFinalSolve = false;
}

// Hands over from the external field to the one held in the object, which stays allocated so that
// the next PrepareNonidealMeanField can take it as the stored field. A frozen field remains
// external.
void EndExternalMeanField() {
  CContiNonid* c = pCContiNonidSim.get();
  if (c == nullptr || !c->ExternalInUse || !c->FieldValid || Settings().FreezeCtot) return;
  c->ExternalInUse = false;
  Settings().UseExternalCtot = false;
}
