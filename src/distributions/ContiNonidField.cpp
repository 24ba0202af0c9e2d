// The mean field of the non-ideal c(s) model: data trajectories of signal
// levels, the time grid, the ctot field from the fitted profiles, its
// resampling onto the solver's grid, and the external frames.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>

#include "state/ProgramPaths.h"
#include "data/CommonRadialGrid.h"
#include "data/ScanDataSet.h"
#include "distributions/ContiNonid.h"
#include "distributions/CtotMovie.h"
#include "models/TempParameterFile.h"
#include "state/FitControl.h"
#include "state/GridCountBound.h"
#include "state/LammSolverSettings.h"
#include "state/ModelParameters.h"
#include "numerics/MatrixFiles.h"
#include "numerics/Resampling.h"
#include "ui/Boxes.h"

namespace {

// Positions count from 1 in time order, not in loading order: ScanTimeOrder turns the position
// into the scan's own index, so position 1 is the earliest scan and position NFILES the latest.
const ScanHeader& HeaderAt(int position) {
  const auto& d = ScanDataSet;
  return d.ScanHeaders[d.ScanTimeOrder[position]];
}

// The signal of scan `scan` on the common grid with the fitted systematic
// noise taken away; the loaded data stay as they are.
std::vector<double> SignalWithoutNoise(int scan) {
  // Time-invariant noise is taken off per radius and radial-invariant noise per scan. Either is
  // used only when it was fitted and its array covers the present grid or scan count, so an array
  // that is too short is passed over rather than read beyond its end.
  const auto& g = CommonRadialGrid;
  const int R = g.CommonGridSize;
  // Element 0 is unused, so that the vector is indexed from 1 like the common grid.
  std::vector<double> y(static_cast<std::size_t>(R) + 1, 0.0);
  const bool ti = FitControl.TINoiseFitted && g.TINoise.size() >= R;
  const bool ri = ModelParameters.RINoiseFitted && g.RINoise.size() >= ScanDataSet.NFILES;
  // The baseline is a single constant offset, taken off only when neither noise vector is.
  const float baseline =
      !ti && !ri && ModelParameters.SystematicNoiseOn ? ModelParameters.Baseline : 0.0f;
  for (int r = 1; r <= R; ++r) {
    double v = g.ResampledSignals[scan][r];
    if (ti) v -= g.TINoise[r];
    if (ri) v -= g.RINoise[scan];
    y[static_cast<std::size_t>(r)] = v - baseline;
  }
  return y;
}

// Fills radii[1..n] evenly from a to b with both ends included: n = 5 over 6.0 to 7.2 gives 6.0,
// 6.3, 6.6, 6.9, 7.2. A single point sits at a, which also avoids dividing by n - 1 = 0.
void EqualRadii(OneBasedArray<float>& radii, int n, float a, float b) {
  radii = OneBasedArray<float>(1, n);
  for (int i = 1; i <= n; ++i)
    radii[i] = n > 1 ? a + (b - a) * static_cast<float>(i - 1) / static_cast<float>(n - 1) : a;
}

}  // namespace

void CContiNonid::AllocateLevelArrays() {
  const int scans = ScanDataSet.NFILES;
  const int grid = LammSolverSettings.LammGridSize;
  // There are at most as many levels as Lamm grid points: 100 requested levels on a grid of 50
  // become 50. A grid size of 1 or less sets no limit.
  LevelCount = grid > 1 ? std::min(LevelsRequested, grid) : LevelsRequested;
  LevelRadiusPerScan = OneBasedMatrix<double>(1, std::max(scans, 1), 1, LevelCount);
  LevelTrajectory = OneBasedMatrix<double>(1, ExtrapolationTimeCount, 1, LevelCount);
  ExtrapolationTimes = OneBasedArray<double>(1, ExtrapolationTimeCount);
  LevelValues = OneBasedArray<double>(1, LevelCount);
  LevelArraysAllocated = true;
}

// Works in three stages: choose the signal levels, find the radius of each level in every scan,
// then carry those radii onto an even time grid. Times after the first scan are interpolated
// between neighbouring scans; times up to it come from a fit to the early scans.
void CContiNonid::ExtrapolateLevelTrajectories() {
  const auto& d = ScanDataSet;
  const auto& g = CommonRadialGrid;
  if (d.NFILES < 1 || g.CommonGridSize < 1) return;
  // Arrays left from more scans are kept, since only the rows up to NFILES are used; too few rows
  // force a new allocation.
  if (!LevelArraysAllocated || LevelRadiusPerScan.rows() < d.NFILES) AllocateLevelArrays();
  const float men = ModelParameters.Meniscus, bot = ModelParameters.Bottom;
  const int first = std::max(1, g.GridFirstFitIndex),
            last = std::min(g.CommonGridSize, g.GridLastFitIndex);
  std::vector<std::vector<double>> signals(static_cast<std::size_t>(d.NFILES) + 1);
  for (int p = 1; p <= d.NFILES; ++p)
    signals[static_cast<std::size_t>(p)] = SignalWithoutNoise(d.ScanTimeOrder[p]);

  // Only here are the levels derived from the data; otherwise the values already in LevelValues
  // are used. With a largest signal M = 1 the levels run from 0.001 to 0.999001, so the highest
  // stays just under the maximum and at least one scan reaches it.
  if (UseDataExtrapolation) {
    double M = 0.0;
    for (int p = 1; p <= d.NFILES; ++p)
      for (int r = first; r <= last; ++r)
        M = std::max(M, signals[static_cast<std::size_t>(p)][static_cast<std::size_t>(r)]);
    LowestLevel = 0.001 * M;
    HighestLevel = M - 0.001 * (M - LowestLevel);
    LevelStep = LevelCount > 1 ? (HighestLevel - LowestLevel) / (LevelCount - 1) : 0.0;
    for (int i = 1; i <= LevelCount; ++i) LevelValues[i] = LowestLevel + (i - 1) * LevelStep;
  }

  // The radius at which each scan first reaches each level.
  for (int p = 1; p <= d.NFILES; ++p) {
    // Here p is a position in time order, so the rows of LevelRadiusPerScan are ordered by time,
    // which the interpolation further down depends on.
    const auto& y = signals[static_cast<std::size_t>(p)];
    std::vector<bool> set(static_cast<std::size_t>(LevelCount) + 1, false);
    // A level already exceeded at the first fitted point has its boundary to the left of the fit
    // range and is placed at the meniscus.
    for (int i = 1; i <= LevelCount; ++i)
      if (LevelValues[i] < y[static_cast<std::size_t>(first)]) {
        LevelRadiusPerScan[p][i] = men;
        set[static_cast<std::size_t>(i)] = true;
      }
    // Radii are visited outwards and a level is set once, so noise that drops the signal below the
    // level again further out does not move its radius.
    for (int r = first; r <= last; ++r)
      for (int i = 1; i <= LevelCount; ++i)
        if (!set[static_cast<std::size_t>(i)] && LevelValues[i] <= y[static_cast<std::size_t>(r)]) {
          LevelRadiusPerScan[p][i] = g.CommonGrid[r];
          set[static_cast<std::size_t>(i)] = true;
        }
    // A level the scan does not reach within the fit range is placed at the bottom.
    for (int i = 1; i <= LevelCount; ++i)
      if (!set[static_cast<std::size_t>(i)]) LevelRadiusPerScan[p][i] = bot;
  }
  if (!ProgramPaths.BoundaryFractsFile.empty())
    WriteDMatrixFile(LevelRadiusPerScan.get(), 1, d.NFILES, 1, LevelCount,
                     ProgramPaths.BoundaryFractsFile);

  LastScanTime = HeaderAt(d.NFILES).Time;
  FirstScanTime = HeaderAt(1).Time;
  // The grid starts one step after zero and ends exactly at the last scan: a last scan at 5000 s
  // with 100 times gives 50, 100, ..., 5000 s.
  TimeStep = LastScanTime / ExtrapolationTimeCount;
  for (int v = 1; v <= ExtrapolationTimeCount; ++v)
    ExtrapolationTimes[v] = v * LastScanTime / ExtrapolationTimeCount;

  for (int i = 1; i <= LevelCount; ++i) {
    // Displacement from the meniscus is fitted as x = a·t + b·t² without a constant term, so every
    // fitted trajectory starts at the meniscus at time zero. Few usable scans reduce this to a
    // straight line, and fewer than two to a choice between meniscus and bottom.
    const auto early = [&](double t) -> double {
      // A level still at the meniscus in the first scan is taken to have been there at all earlier
      // times.
      if (!(LevelRadiusPerScan[1][i] > men)) return men;
      double Sxt = 0, Stt = 0, Sxtt = 0, Sttt = 0, Stttt = 0, displacement = 0;
      int collected = 0, accepted = 0;
      double lastX = 0, previousX = 0;
      for (int p = 1; p <= d.NFILES; ++p) {
        const double tp = HeaderAt(p).Time;
        // Only early scans count: with EarlyTimeFactor 2 and a first scan at 300 s, those up to
        // 900 s are used. Time order makes it right to stop at the first later one.
        if (tp > (1.0 + EarlyTimeFactor) * FirstScanTime) break;
        const double x = LevelRadiusPerScan[p][i] - men;
        ++collected;
        displacement += x;
        // A scan is used only if the level lies strictly inside the column, has moved on since the
        // last accepted scan and, from the third on, moved less than twice the previous step.
        // After displacements of 0.010 and 0.015 cm the next must stay below 0.025 cm. This keeps
        // jumps and clamped radii out of the sums.
        const bool ok = x > 1e-10 && x + men < bot - 1e-10 && (accepted == 0 || x > lastX) &&
                        (accepted < 2 || x - lastX < 2.0 * (lastX - previousX));
        if (!ok) continue;
        Sxt += x * tp;
        Stt += tp * tp;
        Sxtt += x * tp * tp;
        Sttt += tp * tp * tp;
        Stttt += tp * tp * tp * tp;
        previousX = lastX;
        lastX = x;
        ++accepted;
      }
      if (accepted >= 6) {
        // D is the determinant of the two normal equations for a and b; when it is zero both are
        // set to zero, and the next test then falls back to the straight line.
        const double D = Stt * Stttt - Sttt * Sttt;
        const double a = D != 0 ? (Sxt * Stttt - Sxtt * Sttt) / D : 0.0;
        const double b = D != 0 ? (Sxtt * Stt - Sxt * Sttt) / D : 0.0;
        // The parabola turns at t = -a/(2b). A turning point at zero or later would let the level
        // reverse its direction, so the line through the origin with slope Sxt/Stt is used
        // instead.
        if (b == 0 || -a / (2 * b) >= 0) return men + Sxt / Stt * t;
        return men + a * t + b * t * t;
      }
      if (accepted >= 2) return men + Sxt / Stt * t;
      // With no trend to fit, the mean displacement over the early scans decides: under half the
      // column length puts the level at the meniscus, otherwise at the bottom.
      const double mean = collected > 0 ? displacement / collected : 0.0;
      return mean < 0.5 * (bot - men) ? men : bot;
    };
    for (int v = 1; v <= ExtrapolationTimeCount; ++v) {
      const double t = ExtrapolationTimes[v];
      if (t <= FirstScanTime) {
        LevelTrajectory[v][i] = early(t);
        continue;
      }
      // Finds the first scan later than t, so that scans q - 1 and q enclose it. At the last
      // scan's time none is later and q stays at NFILES, which yields that scan's radius.
      int q = 2;
      while (q < d.NFILES && !(HeaderAt(q).Time > t)) ++q;
      q = std::min(q, d.NFILES);
      // Reached only with a single scan, where there is no pair to interpolate between.
      if (q < 2) {
        LevelTrajectory[v][i] = LevelRadiusPerScan[1][i];
        continue;
      }
      // Linear in time: radii of 6.10 cm at 600 s and 6.16 cm at 900 s give 6.13 cm at 750 s. Two
      // scans with the same time would divide by zero, so the later one's radius is taken.
      const double t0 = HeaderAt(q - 1).Time, t1 = HeaderAt(q).Time;
      const double r0 = LevelRadiusPerScan[q - 1][i], r1 = LevelRadiusPerScan[q][i];
      LevelTrajectory[v][i] = t1 != t0 ? r0 + (r1 - r0) * (t - t0) / (t1 - t0) : r1;
    }
  }
  if (!ProgramPaths.NonIdCtotTable.empty())
    WriteDMatrixFile(LevelTrajectory.get(), 1, ExtrapolationTimeCount, 1, LevelCount,
                     ProgramPaths.NonIdCtotTable);
}

void CContiNonid::MakeCtotTimeGrid(double tLast) {
  // Loaded frames fix the times themselves, and tLast is then ignored.
  if (pCtotMovie && pCtotMovie->Loaded) {
    CtotTimeCount = pCtotMovie->FrameCount;
    CtotTimes = OneBasedArray<double>(1, CtotTimeCount);
    for (int i = 1; i <= CtotTimeCount; ++i) CtotTimes[i] = pCtotMovie->Times[i];
    HasTimeGrid = true;
    return;
  }
  std::vector<double> t;
  // For tLast = 450 the result is 0, 20, ..., 180, then 200, 300, 400, 500: 14 times.
  for (int k = 0; k <= 9; ++k) t.push_back(20.0 * k);
  // 200, 300, ... up to the first time not below tLast; a limit on the
  // count keeps a nonsense time from allocating without bound.
  double next = 200.0;
  t.push_back(next);
  while (next < tLast && t.size() < 100000) {
    next += 100.0;
    t.push_back(next);
  }
  CtotTimeCount = static_cast<int>(t.size());
  CtotTimes = OneBasedArray<double>(1, CtotTimeCount);
  for (int i = 1; i <= CtotTimeCount; ++i) CtotTimes[i] = t[static_cast<std::size_t>(i - 1)];
  HasTimeGrid = true;
}

// Needs the time grid first, because CtotTimeCount sizes the store. A refusal returns before
// anything is changed, so an earlier store stays as it was.
bool CContiNonid::AllocateProfileStore(int equations) {
  const int P = CtotRadialPoints;
  if (equations < 1 || CtotTimeCount < 1 || P < 1) return false;
  // The field's radial points size the store of every equation's profiles:
  // a count beyond the bound of a radial grid is refused here, whatever
  // road gave it.
  constexpr const char* kWhat = "the total concentration field's number of radial points";
  const std::string& source = GridCountSources.NonidealGrid;
  if (!GridCountAllowed(kWhat, P, 1, MostLammGridSize, source)) {
    ErrorBox(GridCountRefusalText(kWhat, P, 1, MostLammGridSize, source));
    return false;
  }
  const std::size_t rowLength = static_cast<std::size_t>(P) + 1;
  const std::size_t rows = static_cast<std::size_t>(equations) * CtotTimeCount;
  ProfileBlock.assign(rows * rowLength, 0.0f);
  // Each equation takes CtotTimeCount + 1 pointers, the first of them unused: 2 equations with 3
  // times need 8. The pointers lead into ProfileBlock and hold only until that vector is assigned
  // again.
  ProfileRows.assign(rows + static_cast<std::size_t>(equations) + 1, nullptr);
  ProfileEquations.assign(static_cast<std::size_t>(equations) + 1, nullptr);
  // Equation e, time i (both from 1): row ((e − 1)·T + i − 1); the row
  // pointers of equation e are addressed from 1.
  for (int e = 1; e <= equations; ++e) {
    float** base = ProfileRows.data() + static_cast<std::size_t>(e - 1) * (CtotTimeCount + 1);
    for (int i = 1; i <= CtotTimeCount; ++i)
      base[i] = ProfileBlock.data() +
                (static_cast<std::size_t>(e - 1) * CtotTimeCount + (i - 1)) * rowLength;
    ProfileEquations[static_cast<std::size_t>(e)] = base;
  }
  EqualRadii(StoredRadii, P, ModelParameters.Meniscus, ModelParameters.Bottom);
  StoredEquationCount = equations;
  ProfileStoreAllocated = true;
  return true;
}

// Reads StoredRadii, so AllocateProfileStore must have run before it.
void CContiNonid::AllocCtotField() {
  const int P = CtotRadialPoints;
  PaddedRadii = OneBasedArray<float>(1, P + 2);
  // One extra point half a unit beyond either end widens the table past the column, so radii
  // slightly outside meniscus or bottom still fall between tabulated points.
  PaddedRadii[1] = StoredRadii[1] - 0.5f;
  for (int j = 1; j <= P; ++j) PaddedRadii[j + 1] = StoredRadii[j];
  PaddedRadii[P + 2] = StoredRadii[P] + 0.5f;
  Ctot = OneBasedMatrix<float>(1, CtotTimeCount, 1, P + 2);
  ResampledSize = SolverGridSize;
  ResampledMeniscus = ModelParameters.Meniscus;
  ResampledBottom = ModelParameters.Bottom;
  EqualRadii(ResampledRadii, ResampledSize, ResampledMeniscus, ResampledBottom);
  ResampledCtot = OneBasedMatrix<float>(1, CtotTimeCount, 1, ResampledSize);
  FieldAllocated = true;
}

void CContiNonid::FreeCtotField() {
  // ResampledMeniscus, ResampledBottom and ResampledSize are kept on purpose: LoadExternalCtot
  // reads the first two right after freeing the field.
  PaddedRadii = OneBasedArray<float>{};
  Ctot = OneBasedMatrix<float>{};
  ResampledRadii = OneBasedArray<float>{};
  ResampledCtot = OneBasedMatrix<float>{};
  FieldAllocated = false;
  FieldValid = false;
}

bool CContiNonid::SolverGridAllowed() const {
  constexpr const char* kWhat = "the non-ideal c(s) model's solver grid size";
  const std::string& source = GridCountSources.NonidealGrid;
  if (GridCountAllowed(kWhat, SolverGridSize, 1, MostLammGridSize, source)) return true;
  ErrorBox(GridCountRefusalText(kWhat, SolverGridSize, 1, MostLammGridSize, source));
  return false;
}

void CContiNonid::BuildCtotFromSolutions(const double* c, int first, int last) {
  // Both checks come before the allocation, so a refused grid leaves the previous field in place.
  if (!ProfileStoreAllocated || !SolverGridAllowed()) return;
  // New matrices replace the old ones, so the additions below do not pile up on an earlier fit's
  // sum.
  AllocCtotField();
  const int P = CtotRadialPoints;
  float*** store = ProfileStore();
  // Coefficients beyond the stored equations have no profile to weight and are left out.
  last = std::min(last, StoredEquationCount);
  // Each profile is the solution at unit loading, so the sum weighted by the
  // amplitudes is the total signal of the fitted distribution.
  for (int a = first; a <= last; ++a) {
    // Amplitudes 0.5 and 0.2 with profile values 0.8 and 0.6 at one radius and time add up to 0.4
    // + 0.12 = 0.52.
    const double ca = c[a];
    if (ca == 0.0) continue;
    for (int i = 1; i <= CtotTimeCount; ++i) {
      const float* p = store[a][i];
      float* row = Ctot[i];
      // The padding points repeat the first and last profile values, which continues the field
      // flat beyond the column.
      row[1] += static_cast<float>(ca * p[1]);
      for (int j = 1; j <= P; ++j) row[j + 1] += static_cast<float>(ca * p[j]);
      row[P + 2] += static_cast<float>(ca * p[P]);
    }
  }
  if (StoredEquationCount >= 1)
    WriteDebugFrames("rawmovieframe", P, StoredRadii.data(), [&](int i) { return store[1][i]; });
  WriteFieldDebugFrames("consmovieframe", "");
  // Forcing is necessary: AllocCtotField has just recorded this same meniscus, bottom and size, so
  // an unforced call would return with the new resampled matrix unfilled.
  ResampleCtot(ModelParameters.Meniscus, ModelParameters.Bottom, SolverGridSize, true);
  StoreFingerprint();
  FieldValid = true;
}

void CContiNonid::ResampleCtot(float meniscus, float bottom, int n, bool force) {
  if (!FieldAllocated) return;
  // The matrix must also have a row for every grid time, so a longer time grid counts as missing
  // and leads to a new allocation.
  const bool exist = ResampledCtot.rows() >= CtotTimeCount && ResampledRadii.size() >= 1;
  if (!force && meniscus == ResampledMeniscus && bottom == ResampledBottom && n == ResampledSize &&
      exist)
    return;
  if (n != ResampledSize) {
    ErrorBox("inconsistent MovienGrid -- should not happen");
    ResampledSize = n;
    EqualRadii(ResampledRadii, n, ResampledMeniscus, ResampledBottom);
    ResampledCtot = OneBasedMatrix<float>(1, CtotTimeCount, 1, n);
  } else if (!exist) {
    EqualRadii(ResampledRadii, n, ResampledMeniscus, ResampledBottom);
    ResampledCtot = OneBasedMatrix<float>(1, CtotTimeCount, 1, n);
  }
  // The counter goes into the debug file names, so each resampling writes its own series.
  ++ResampleCounter;
  const int padded = PaddedRadii.size();
  for (int i = 1; i <= CtotTimeCount; ++i)
    ResampleCurve(ResampledSize, ResampledRadii.data(), ResampledCtot[i], padded,
                  PaddedRadii.data(), Ctot[i]);
  WriteFieldDebugFrames("", "adj" + std::to_string(ResampleCounter) + "simradmovieframe");
}

void CContiNonid::LoadExternalCtot() {
  if (!pCtotMovie || !pCtotMovie->Loaded || !SolverGridAllowed()) return;
  // The old field goes before the copy is tried; if CopyToField fails, no field and no time grid
  // remain, rather than old values beside new frames.
  FreeCtotField();
  HasTimeGrid = false;
  int frames = 0, radial = 0;
  OneBasedArray<float> radii;
  OneBasedArray<double> times;
  OneBasedMatrix<float> field;
  float men = ResampledMeniscus, bot = ResampledBottom;
  if (!pCtotMovie->CopyToField(frames, radial, radii, times, field, men, bot, ResampledMeniscus,
                               ScanDataSet.SignalPerConcentration))
    return;
  // Zero means no meniscus has been recorded yet, so the ends delivered with the frames are taken;
  // otherwise the recorded ones stay.
  if (ResampledMeniscus == 0.0f) {
    ResampledMeniscus = men;
    ResampledBottom = bot;
  }
  // The counts must be set before the resampling, which loops over CtotTimeCount rows of the field
  // just moved in.
  CtotTimeCount = frames;
  CtotRadialPoints = radial;
  CtotTimes = std::move(times);
  PaddedRadii = std::move(radii);
  Ctot = std::move(field);
  HasTimeGrid = true;
  FieldAllocated = true;
  ResampledSize = SolverGridSize;
  EqualRadii(ResampledRadii, ResampledSize, ResampledMeniscus, ResampledBottom);
  ResampledCtot = OneBasedMatrix<float>(1, CtotTimeCount, 1, ResampledSize);
  ResampleCtot(ModelParameters.Meniscus, ModelParameters.Bottom, SolverGridSize, true);
  StoreFingerprint();
  FieldValid = true;
  // Back to its initial value, so no chi-square reached with an earlier field is carried over to
  // this one.
  BestChi2 = -1.0;
}

// The reverse of LoadExternalCtot: hands the present field, its times and radii to the movie
// object, which is created first if needed. The rotor speed is that of the latest scan, or 0
// without data.
void CContiNonid::FillCtotMovie() {
  if (!FieldAllocated || !HasTimeGrid) return;
  EnsureCtotMovie();
  const auto& d = ScanDataSet;
  const float rpm = d.NFILES > 0 ? HeaderAt(d.NFILES).Rpm : 0.0f;
  pCtotMovie->SetFrames(CtotTimeCount, CtotRadialPoints, PaddedRadii.data(), CtotTimes.data(),
                        Ctot.get(), ResampledMeniscus, ResampledBottom, d.SignalPerConcentration,
                        rpm);
}

void CContiNonid::StoreFingerprint() {
  const auto& d = ScanDataSet;
  // Without scans the previous fingerprint is kept.
  if (d.NFILES < 1) return;
  Fingerprint.Store(d.NFILES, d.ScanHeaders, d.ScanPointCount, d.ScanSignal);
}

bool CContiNonid::FingerprintMatches() const {
  const auto& d = ScanDataSet;
  return Fingerprint.Matches(d.NFILES, d.ScanHeaders, &d.ScanPointCount, nullptr);
}
