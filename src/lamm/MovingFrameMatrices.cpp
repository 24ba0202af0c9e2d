// Finite-element matrices and the implicit step of the moving-frame solver.
//
// The nodes ride on a frame that stretches as xi = r / E(t), E = exp(kappa
// (t - t0)); meniscus and bottom stay in the cell and so move through the
// frame. With c = sum c_j phi_j(xi) and the weak form weighted by xi, the Lamm
// equation in its conservative arbitrary Lagrangian-Eulerian form reads
// d/dt (E^2 M c) = E^2 A(t) c, A = -(D/E^2) K - V, V = -kappa W^T - sigma S:
// the diffusion of the cell seen in frame coordinates, the sedimentation of
// the cell and the transport by the moving nodes (W_ij = -int xi (xi - u)
// phi_i phi_j', u the motion of the pinned end nodes). The columns of K, S and
// W^T sum to zero, so the amount E^2 sum_j w_j c_j (w_j the node weights) is
// kept exactly by every Crank-Nicolson step, however the end elements change;
// with the frame at the species' speed the plateau falls by E^-2 exactly.
// Only the first two and the last two rows see the moving ends; every other
// entry is fixed for the run, and on the geometric frame grid a whole shift
// interval always meets the same matrices, which are factorised once.

#include <algorithm>
#include <cassert>
#include <cmath>
#include <type_traits>
#include <vector>

#include "lamm/CLammIdeal.h"
#include "lamm/ElementIntegrals.h"
#include "lamm/LammVectorKernels.h"
#include "lamm/SolventFactors.h"
#include "numerics/ConstantShorthands.h"
#include "ui/Boxes.h"

namespace {

// A tridiagonal matrix as the solver holds it.
struct Tri {
  double* Lower;
  double* Diag;
  double* Upper;
};

// The entry (row, col) of a tridiagonal matrix, |row - col| <= 1.
double& At(const Tri& m, int row, int col) {
  assert(col >= row - 1 && col <= row + 1);
  if (col == row) return m.Diag[row];
  return col > row ? m.Upper[row] : m.Lower[row];
}

// Row and column of the k-th boundary entry: (1,1), (1,2), (2,1), (2,2),
// (N-1,N-1), (N-1,N), (N,N-1), (N,N).
int BoundaryRow(int k, int n) {
  constexpr int rows[8] = {1, 1, 2, 2, -1, -1, 0, 0};
  return rows[k] > 0 ? rows[k] : n + rows[k];
}
int BoundaryColumn(int k, int n) {
  constexpr int columns[8] = {1, 2, 1, 2, -1, 0, -1, 0};
  return columns[k] > 0 ? columns[k] : n + columns[k];
}

// The four matrices of one set of boundary entries.
struct EntryValues {
  double Mass, Diffusion, Sedimentation, FrameTerm;
};

}  // namespace

// --- Element integrals on the frame grid (xi_1 and xi_N included) ---

double CLammIdeal::FrameMassIntegral(int i, int j) const {
  return PinnedFrameMassIntegral({FrameGrid, GridSize}, i, j);
}

// In an inhomogeneous solvent the local factors of the nodes weight the
// diffusion and sedimentation integrals; the nodes carry their factors as
// they ride with the frame.
double CLammIdeal::FrameDiffusionIntegral(int i, int j) const {
  if (InhomogeneousSolvent && SolventFactorCount == GridSize)
    return ViscosityWeightedDiffusionIntegral(ViscosityFactors.data(), FrameGrid, GridSize, i, j);
  return PinnedFrameStiffnessIntegral({FrameGrid, GridSize}, i, j);
}

double CLammIdeal::FrameSedimentationIntegral(int i, int j) const {
  if (InhomogeneousSolvent && SolventFactorCount == GridSize)
    return FactorWeightedSedimentationIntegral(ViscosityFactors.data(), BuoyancyFactors.data(),
                                               FrameGrid, GridSize, i, j);
  return PinnedFrameSedimentationIntegral({FrameGrid, GridSize}, i, j);
}

// The nodes move with the frame except the two end nodes, so the node speed
// over the frame rate is xi - u(xi) with u = xi_1 phi_1 + xi_N phi_N.
double CLammIdeal::FrameConvectionIntegral(int i, int j) const {
  return PinnedFrameTermIntegral({FrameGrid, GridSize}, i, j);
}

double CLammIdeal::FrameTermIntegral(int i, int j) const {
  return FrameConvectionIntegral(i, j) - FrameSedimentationIntegral(i, j);
}

double CLammIdeal::FrameNodeWeight(int i) const {
  return PinnedFrameLumpedWeight({FrameGrid, GridSize}, i);
}

namespace {

// The open end of a closed cell when back-diffusion is cut off: the end toward
// which the species moves lets its diffusion and sedimentation flux leave.
// Returns the corrections of K and S at (i, j).
struct CutOffTerms {
  double Diffusion = 0, Sedimentation = 0;
};

CutOffTerms OpenEndTerms(const CLammIdeal& l, int i, int j) {
  CutOffTerms t;
  if (!l.BackDiffusionCut || l.InhomogeneousSolvent) return t;
  const int n = l.GridSize;
  const double* x = l.FrameGrid;
  if (l.SedimentationCoeff < 0 && i == 1 && j <= 2) {
    const double g = x[1] / (x[2] - x[1]);
    t.Diffusion = j == 1 ? -g : g;
    if (j == 1) t.Sedimentation = x[1] * x[1];
  } else if (l.SedimentationCoeff > 0 && i == n && j >= n - 1) {
    const double g = x[n] / (x[n] - x[n - 1]);
    t.Diffusion = j == n ? -g : g;
    if (j == n) t.Sedimentation = -x[n] * x[n];
  }
  return t;
}

// Entries (i, j) of M, K, sigma S and V on the current frame grid. The frame
// term is that of the conservative form, -kappa W^T - sigma S: the transpose
// of the node-motion integral, whose columns sum to zero like those of K and
// S, so no step creates or loses material.
// f holds the four integrals of the entry on the current frame grid.
EntryValues FrameEntriesFrom(const CLammIdeal& l, int i, int j, const FrameEntryIntegrals& f) {
  const CutOffTerms cut = OpenEndTerms(l, i, j);
  const double sigma = l.SedimentationRate, kappa = l.GridSedimentationRate;
  // An inhomogeneous solvent weights diffusion and sedimentation by the
  // nodes' factors.
  const bool weighted = l.InhomogeneousSolvent && l.SolventFactorCount == l.GridSize;
  EntryValues e;
  e.Mass = f.Mass;
  e.Diffusion = (weighted ? l.FrameDiffusionIntegral(i, j) : f.Stiffness) + cut.Diffusion;
  const double s =
      (weighted ? l.FrameSedimentationIntegral(i, j) : f.Sedimentation) + cut.Sedimentation;
  e.Sedimentation = sigma * s;
  e.FrameTerm = -kappa * f.Term - sigma * s;
  return e;
}

EntryValues FrameEntries(const CLammIdeal& l, int i, int j) {
  // All four integrals of the entry in one evaluation.
  return FrameEntriesFrom(l, i, j, PinnedFrameEntry({l.FrameGrid, l.GridSize}, i, j));
}

// Where entry (i, j), j = i - 1, i or i + 1, of the set-up grid keeps its
// integrals: three per row.
std::size_t FrameIntegralSlot(int i, int j) {
  return static_cast<std::size_t>(3 * i + (j - i + 1));
}

// The integrals of every entry of the set-up grid, made again only when the
// grid differs from the one they were made on (the same radii give the same
// integrals, so the kept ones are the very numbers a new integration gives).
const std::vector<FrameEntryIntegrals>& SetUpGridIntegrals(CLammIdeal& l) {
  const int n = l.GridSize;
  const double* grid = l.FrameGrid;
  auto& kept = l.IntegratedFrameGrid;
  auto& integrals = l.FrameGridIntegrals;
  if (kept.size() == static_cast<std::size_t>(n) &&
      std::equal(grid + 1, grid + n + 1, kept.begin()))
    return integrals;
  kept.assign(grid + 1, grid + n + 1);
  integrals.assign(3 * (static_cast<std::size_t>(n) + 1), FrameEntryIntegrals{});
  for (int i = 1; i <= n; ++i)
    for (int j = std::max(1, i - 1); j <= std::min(n, i + 1); ++j)
      integrals[FrameIntegralSlot(i, j)] = PinnedFrameEntry({grid, n}, i, j);
  return integrals;
}

Tri MassMatrix(const CLammIdeal& l) {
  return {l.MassLower, l.MassDiag, l.MassUpper};
}
Tri DiffusionMatrix(const CLammIdeal& l) {
  return {l.DiffusionLower, l.DiffusionDiagonal, l.DiffusionUpper};
}
Tri SedimentationMatrix(const CLammIdeal& l) {
  return {l.SedimentationLower, l.SedimentationDiagonal, l.SedimentationUpper};
}
Tri FrameTermMatrix(const CLammIdeal& l) {
  return {l.FrameTermLower, l.FrameTermDiagonal, l.FrameTermUpper};
}

void StoreEntries(const CLammIdeal& l, int i, int j, const EntryValues& e) {
  At(MassMatrix(l), i, j) = e.Mass;
  At(DiffusionMatrix(l), i, j) = e.Diffusion;
  At(SedimentationMatrix(l), i, j) = e.Sedimentation;
  At(FrameTermMatrix(l), i, j) = e.FrameTerm;
}

// The end-element weights of the grid shift on the set-up grid: P1..P4 at the
// meniscus, Q1..Q4 at the bottom (partial integrals of xi phi_i over the
// first two and last two elements).
void StoreShiftWeights(CLammIdeal& l) {
  const int n = l.GridSize;
  const double* x = l.FrameGrid;
  const double m = l.Meniscus, b = l.Bottom;
  auto& w = l.ShiftWeights;
  w[0] = (x[2] - m) * (x[2] + 2 * m) / 6;
  w[1] = (x[3] - m) * (x[2] + m + x[3]) / 6;
  w[2] = (x[2] - m) * (2 * x[2] + m) / 6;
  w[3] = (x[3] - x[2]) * (2 * x[3] + x[2]) / 6;
  w[4] = (b - x[n - 1]) * (2 * b + x[n - 1]) / 6;
  w[5] = (b - x[n - 2]) * (x[n - 1] + x[n - 2] + b) / 6;
  w[6] = (b - x[n - 1]) * (b + 2 * x[n - 1]) / 6;
  w[7] = (x[n - 1] - x[n - 2]) * (x[n - 1] + 2 * x[n - 2]) / 6;
}

// Rows (i, i-1), (i, i), (i, i+1) that exist.
template <class F>
void ForEachEntry(int n, F&& f) {
  for (int i = 1; i <= n; ++i)
    for (int j = i - 1; j <= i + 1; ++j)
      if (j >= 1 && j <= n) f(i, j);
}

// The matrices of a step of length dt in the conservative form
// E1^2 M1 c1 - E0^2 M0 c0 = dt/2 (E0^2 A0 c0 + E1^2 A1 c1), divided by E1^2:
// rhs = (E0/E1)^2 (M0 + dt/2 A0), lhs = M1 - dt/2 A1, with A = -d K - V and
// d the diffusion coefficient in frame coordinates at each end (d0, d1). The
// arrays hold M, K and V at the start; the boundary entries at the end come
// from NewBoundaryEntries.
void FormStepMatrices(CLammIdeal& l, double dt, double e0, double e1, const Tri& rhs,
                      const Tri& lhs) {
  const int n = l.GridSize;
  const double h = 0.5 * dt, scale = (e0 * e0) / (e1 * e1);
  const double d0 = l.DiffusionCoeff / (e0 * e0), d1 = l.DiffusionCoeff / (e1 * e1);
  const Tri mass = MassMatrix(l), k = DiffusionMatrix(l), v = FrameTermMatrix(l);
  for (int i = 1; i <= n; ++i) {
    rhs.Lower[i] = scale * (mass.Lower[i] - h * (d0 * k.Lower[i] + v.Lower[i]));
    rhs.Diag[i] = scale * (mass.Diag[i] - h * (d0 * k.Diag[i] + v.Diag[i]));
    rhs.Upper[i] = scale * (mass.Upper[i] - h * (d0 * k.Upper[i] + v.Upper[i]));
    lhs.Lower[i] = mass.Lower[i] + h * (d1 * k.Lower[i] + v.Lower[i]);
    lhs.Diag[i] = mass.Diag[i] + h * (d1 * k.Diag[i] + v.Diag[i]);
    lhs.Upper[i] = mass.Upper[i] + h * (d1 * k.Upper[i] + v.Upper[i]);
  }
  const auto& e = l.NewBoundaryEntries;
  for (int b = 0; b < 8; ++b) {
    const int i = BoundaryRow(b, n), j = BoundaryColumn(b, n);
    At(lhs, i, j) = e.Mass[b] + h * (d1 * e.Diffusion[b] + e.FrameTerm[b]);
  }
  rhs.Lower[1] = lhs.Lower[1] = 0.0;
  rhs.Upper[n] = lhs.Upper[n] = 0.0;
}

}  // namespace

void CLammIdeal::AssembleFrameMatrices() {
  ++FrameEntriesGeneration;
  SetUpFrameGrid();
  FrameStretch = FrameStretchSquared = FrameStretchAtShift = 1.0;
  const std::vector<FrameEntryIntegrals>& integrals = SetUpGridIntegrals(*this);
  ForEachEntry(GridSize, [&](int i, int j) {
    const FrameEntryIntegrals& f = integrals[FrameIntegralSlot(i, j)];
    StoreEntries(*this, i, j, FrameEntriesFrom(*this, i, j, f));
  });
  for (double* diagonal : {MassLower, DiffusionLower, SedimentationLower, FrameTermLower})
    diagonal[1] = 0.0;
  for (double* diagonal : {MassUpper, DiffusionUpper, SedimentationUpper, FrameTermUpper})
    diagonal[GridSize] = 0.0;
  StoreShiftWeights(*this);
}

void CLammIdeal::ReassembleForSpeed() {
  // The boundary entries kept so far belong to the old speed (or factors).
  ++FrameEntriesGeneration;
  const double omega = CurrentRpm * kRpmToOmega;
  const double previous = SedimentationRate;
  SedimentationRate = omega * omega * SedimentationCoeff * 1e-13;
  const int n = GridSize;
  const Tri sed = SedimentationMatrix(*this), v = FrameTermMatrix(*this);
  if (SolventFactorsEachStep) {
    // The factors have moved with the co-solute: diffusion, sedimentation
    // and frame term again, row by row, on the frame's current ends.
    const Tri k = DiffusionMatrix(*this);
    ForEachEntry(n, [&](int i, int j) {
      const EntryValues e = FrameEntries(*this, i, j);
      At(k, i, j) = e.Diffusion;
      At(sed, i, j) = e.Sedimentation;
      At(v, i, j) = e.FrameTerm;
    });
  } else if (previous != 0.0) {
    // The entries of S do not depend on the speed: rescale sigma S and move
    // the frame term by the change of sigma S.
    const double ratio = SedimentationRate / previous;
    for (int i = 1; i <= n; ++i) {
      double* s[3] = {&sed.Lower[i], &sed.Diag[i], &sed.Upper[i]};
      double* f[3] = {&v.Lower[i], &v.Diag[i], &v.Upper[i]};
      for (int k = 0; k < 3; ++k) {
        const double updated = *s[k] * ratio;
        *f[k] -= updated - *s[k];
        *s[k] = updated;
      }
    }
  } else if (SedimentationRate != 0.0) {
    ForEachEntry(n, [&](int i, int j) {
      const EntryValues e = FrameEntries(*this, i, j);
      At(sed, i, j) = e.Sedimentation;
      At(v, i, j) = e.FrameTerm;
    });
  }
  // The boundary entries again, exactly, at the frame's current ends.
  for (int b = 0; b < 8; ++b) {
    const int i = BoundaryRow(b, n), j = BoundaryColumn(b, n);
    const EntryValues e = FrameEntries(*this, i, j);
    At(sed, i, j) = NewBoundaryEntries.Sedimentation[b] = e.Sedimentation;
    At(v, i, j) = NewBoundaryEntries.FrameTerm[b] = e.FrameTerm;
  }
}

namespace {

void KeepBoundaryEntry(CLammIdeal::BoundaryEntries& kept, int b, const EntryValues& e) {
  kept.Mass[b] = e.Mass;
  kept.Diffusion[b] = e.Diffusion;
  kept.Sedimentation[b] = e.Sedimentation;
  kept.FrameTerm[b] = e.FrameTerm;
}

EntryValues KeptBoundaryEntry(const CLammIdeal::BoundaryEntries& kept, int b) {
  return {kept.Mass[b], kept.Diffusion[b], kept.Sedimentation[b], kept.FrameTerm[b]};
}

}  // namespace

// The frame's ends are those of the stretch in FrameStretch (set with
// SetFrameBoundaries): the entries of the same stretch and generation, when
// kept, are the numbers FrameEntries gives again.
void CLammIdeal::BoundaryEntriesNow() {
  const int n = GridSize;
  const BoundaryEntries* kept = nullptr;
  if (NewBoundaryGeneration == FrameEntriesGeneration && NewBoundaryStretch == FrameStretch)
    kept = &NewBoundaryEntries;
  else if (FrameStretch == 1.0 && OriginBoundaryGeneration == FrameEntriesGeneration)
    kept = &OriginBoundaryEntries;
  const bool atOrigin = kept == nullptr && FrameStretch == 1.0;
  for (int b = 0; b < 8; ++b) {
    const int i = BoundaryRow(b, n), j = BoundaryColumn(b, n);
    const EntryValues e = kept ? KeptBoundaryEntry(*kept, b) : FrameEntries(*this, i, j);
    if (atOrigin) KeepBoundaryEntry(OriginBoundaryEntries, b, e);
    StoreEntries(*this, i, j, e);
  }
  if (atOrigin) OriginBoundaryGeneration = FrameEntriesGeneration;
}

void CLammIdeal::BoundaryEntriesAt(double x) {
  const int n = GridSize;
  FrameStretch = FrameStretchAt(x);
  if (NewBoundaryGeneration == FrameEntriesGeneration && NewBoundaryStretch == FrameStretch) return;
  const double first = FrameGrid[1], last = FrameGrid[n];
  FrameGrid[1] = Meniscus / FrameStretch;
  FrameGrid[n] = Bottom / FrameStretch;
  for (int b = 0; b < 8; ++b)
    KeepBoundaryEntry(NewBoundaryEntries, b,
                      FrameEntries(*this, BoundaryRow(b, n), BoundaryColumn(b, n)));
  FrameGrid[1] = first;
  FrameGrid[n] = last;
  NewBoundaryStretch = FrameStretch;
  NewBoundaryGeneration = FrameEntriesGeneration;
}

namespace {

// Twisted factors of a tridiagonal matrix: rows above the middle row
// k = N/2 are eliminated downward, rows below it upward, so that every
// solution runs two independent chains of substitutions instead of one
// twice as long. Per row: the reciprocal pivot, the coupling to the row
// already eliminated over the pivot and the back-substitution ratio. The
// whole-interval matrix keeps its factors for the run (in the fixed grid's
// explicit upper and lower diagonals, free in this variant, and
// IntervalRatios); a general step factors its own matrix into the tridag
// scratch arrays. 0, or the row of a zero pivot.
struct TwistedFactors {
  double* Coupling;
  double* Inverse;
  double* Back;
};

int FactorTwisted(const Tri& m, int n, const TwistedFactors& f) {
  const int k = n / 2;
  const double *a = m.Lower, *b = m.Diag, *c = m.Upper;
  double *coupling = f.Coupling, *inverse = f.Inverse, *back = f.Back;
  auto row = [&](int i, double pivot, double toward, double away) {
    if (pivot == 0.0) return false;
    inverse[i] = 1.0 / pivot;
    coupling[i] = toward * inverse[i];
    back[i] = away * inverse[i];
    return true;
  };
  int i = 1, j = n;
  for (; i < k && j > k; ++i, --j) {
    if (!row(i, i == 1 ? b[1] : b[i] - a[i] * back[i - 1], a[i], c[i])) return i;
    if (!row(j, j == n ? b[n] : b[j] - c[j] * back[j + 1], c[j], a[j])) return j;
  }
  for (; i < k; ++i)
    if (!row(i, i == 1 ? b[1] : b[i] - a[i] * back[i - 1], a[i], c[i])) return i;
  for (; j > k; --j)
    if (!row(j, j == n ? b[n] : b[j] - c[j] * back[j + 1], c[j], a[j])) return j;
  const double middle = b[k] - a[k] * back[k - 1] - c[k] * back[k + 1];
  if (middle == 0.0) return k;
  inverse[k] = 1.0 / middle;
  return 0;
}

// Substitutions two rows at a time. A chain u_i = y_i - g_i u_{i-1} waits
// for a multiply and a subtraction per row; written over two rows,
// u_i = (y_i - g_i y_{i-1}) + g_i g_{i-1} u_{i-2}, it becomes two chains, of
// the even and of the odd rows, that run side by side; the part in brackets
// does not wait for either.

// The last two values of a chain over two rows: each new value reads the one
// two rows back.
struct RowPairChain {
  double Last, BeforeLast;
  double Next(double bracket, double pair) {
    const double value = bracket + pair * BeforeLast;
    BeforeLast = Last;
    Last = value;
    return value;
  }
};

// The products of the back-substitution ratios of neighbouring rows: back_i
// back_{i+1} for rows 1..k-2 above the middle row k = N/2, back_j back_{j-1}
// for rows k+2..N below it.
void PairBackRatios(const double* __restrict back, int n, double* __restrict pairs) {
  const int k = n / 2;
  for (int i = 1; i <= k - 2; ++i) pairs[i] = back[i] * back[i + 1];
  for (int j = k + 2; j <= n; ++j) pairs[j] = back[j] * back[j - 1];
}

// The products of the forward coupling ratios of neighbouring rows:
// coupling_i coupling_{i-1} for rows 3..k-1, coupling_j coupling_{j+1} for
// rows k+1..N-2.
void PairForwardRatios(const double* __restrict coupling, int n, double* __restrict pairs) {
  const int k = n / 2;
  for (int i = 3; i <= k - 1; ++i) pairs[i] = coupling[i] * coupling[i - 1];
  for (int j = k + 1; j <= n - 2; ++j) pairs[j] = coupling[j] * coupling[j + 1];
}

// Back substitution outward from the middle row k = N/2, whose value u[k] is
// final: u_i -= back_i u_{i+1} above it, u_j -= back_j u_{j-1} below it;
// pairs from PairBackRatios. The brackets are formed in the same loop, from
// the forward values still in registers: a vector pass over values the loop
// before has just stored one by one would wait for each of those stores.
void PairedBackSubstitution(const double* __restrict back, const double* __restrict pairs,
                            double* __restrict u, int n) {
  const int k = n / 2;
  // The forward value of the row nearer the middle, overwritten already.
  double upForward = u[k - 1], downForward = u[k + 1];
  RowPairChain up{u[k - 1] -= back[k - 1] * u[k], u[k]};
  RowPairChain down{u[k + 1] -= back[k + 1] * u[k], u[k]};
  auto stepUp = [&](int i) {
    const double forward = u[i];
    u[i] = up.Next(forward - back[i] * upForward, pairs[i]);
    upForward = forward;
  };
  auto stepDown = [&](int j) {
    const double forward = u[j];
    u[j] = down.Next(forward - back[j] * downForward, pairs[j]);
    downForward = forward;
  };
  // Rows k-2..1 and k+2..N; a count of rows side by side keeps the loop's
  // own test to one comparison, and two rows of each side per turn let the
  // chains' values stay where they are instead of moving between registers.
  int i = k - 2, j = k + 2;
  for (int both = std::min(k - 2, n - k - 1) / 2; both > 0; --both, i -= 2, j += 2) {
    stepUp(i);
    stepDown(j);
    stepUp(i - 1);
    stepDown(j + 1);
  }
  for (; i >= 1; --i) stepUp(i);
  for (; j <= n; ++j) stepDown(j);
}

}  // namespace

void CLammIdeal::PrepareIntervalMatrices() {
  const double delta = ShiftInterval;
  FrameStretchSquared = 1.0;
  SetFrameBoundaries(0.0);
  BoundaryEntriesNow();
  BoundaryEntriesAt(delta);
  FormStepMatrices(*this, delta, 1.0, FrameStretchAt(delta),
                   {IntervalRhsLower, IntervalRhsDiagonal, IntervalRhsUpper},
                   {IntervalLhsLower, IntervalLhsDiagonal, IntervalLhsUpper});
  // A zero pivot here would meet every whole-interval step: the run ends as
  // for a zero pivot of a single step.
  if (FactorTwisted({IntervalLhsLower, IntervalLhsDiagonal, IntervalLhsUpper}, GridSize,
                    {ExplicitLower, ExplicitUpper, IntervalRatios}) != 0)
    TridagError = 1;
  PairForwardRatios(ExplicitLower, GridSize, IntervalForwardPairs);
  PairBackRatios(IntervalRatios, GridSize, IntervalBackPairs);
  // Every step divides the right-hand side's rows by their pivots: they are
  // kept divided, all but the middle row, whose pivot comes last.
  const int middle = GridSize / 2;
  for (double* row : {IntervalRhsLower, IntervalRhsDiagonal, IntervalRhsUpper})
    for (int i = 1; i <= GridSize; ++i)
      if (i != middle) row[i] *= ExplicitUpper[i];
  IntervalMatricesPlateau = SpeedPlateauCount;
}

namespace {

// The pairs of the kept whole-interval factors.
struct IntervalPairs {
  double* Forward;
  double* Back;
};

// One step with twisted factors of the implicit matrix lhs: the right-hand
// side rhs x over the pivots, the downward elimination of the upper half and
// the upward elimination of the lower half, the middle row, then the two back
// substitutions outward. scratch: N + 1 doubles.
void MovingTwistedSubstitution(const Tri& rhs, const Tri& lhs, const TwistedFactors& f,
                               const IntervalPairs& pairs, const double* x, double* u, int n,
                               double* scratch) {
  const int k = n / 2;
  const double *a = rhs.Lower, *b = rhs.Diag, *c = rhs.Upper;
  const double *coupling = f.Coupling, *inverse = f.Inverse, *back = f.Back;
  // The rows of rhs other than the middle one are kept over their pivots:
  // y_i = (rhs x)_i / pivot_i is their product with x alone.
  double* y = scratch;
  LammTridiagonalRows(a, b, c, x, y, 2, n - 1);
  y[1] = b[1] * x[1] + c[1] * x[2];
  y[n] = a[n] * x[n - 1] + b[n] * x[n];
  u[1] = y[1];
  u[n] = y[n];
  // Rows 2 and N-1 from the end rows, then two rows at a time.
  RowPairChain top{u[1], 0.0}, bottom{u[n], 0.0};
  if (k - 1 >= 2) top = {u[2] = y[2] - coupling[2] * u[1], u[1]};
  if (n - 1 >= k + 1) bottom = {u[n - 1] = y[n - 1] - coupling[n - 1] * u[n], u[n]};
  auto stepTop = [&](int r) __attribute__((always_inline)) {
    u[r] = top.Next(y[r] - coupling[r] * y[r - 1], pairs.Forward[r]);
  };
  auto stepBottom = [&](int r) __attribute__((always_inline)) {
    u[r] = bottom.Next(y[r] - coupling[r] * y[r + 1], pairs.Forward[r]);
  };
  int i = 3, j = n - 2;
  for (int both = std::min(k - 3, n - k - 2); both > 0; --both, ++i, --j) {
    stepTop(i);
    stepBottom(j);
  }
  for (; i <= k - 1; ++i) stepTop(i);
  for (; j >= k + 1; --j) stepBottom(j);
  const double product = a[k] * x[k - 1] + b[k] * x[k] + c[k] * x[k + 1];
  u[k] = (product - lhs.Lower[k] * u[k - 1] - lhs.Upper[k] * u[k + 1]) * inverse[k];
  PairedBackSubstitution(back, pairs.Back, u, n);
}

// ac[i] = a[i] c[i - 1], i = 2..N.
void MinorProducts(int n, const double* __restrict a, const double* __restrict c,
                   double* __restrict ac) {
  for (int i = 2; i <= n; ++i) ac[i] = a[i] * c[i - 1];
}

// A step that is not a whole interval meets its matrices once. The entries of
// both matrices and the right-hand side are formed first, row by row without
// a chain between rows, on the widest vectors the processor has
// (LammBuildFrameStepRows); then one pass per half eliminates and substitutes
// forward, two rows at a time. The pivots come from the
// leading minors' three-term recurrence q_i = b_i q_{i-1} - a_i c_{i-1}
// q_{i-2} (pivot_i = q_i / q_{i-1}), a chain of a multiply and a subtraction
// per row instead of the division, multiply and subtraction of the
// elimination; the division moves off the chain. The minors are rescaled by
// powers of two, which leaves every quotient as it was, before they leave the
// range of the numbers.
class SingleStep {
 public:
  // Where the formed rows go: the implicit matrix, the right-hand side and
  // the products a_i c_{i-1} of each row's lower entry with the upper entry
  // of the row above.
  struct Rows {
    double *Lower, *Diag, *Upper, *Rhs, *Minor;
  };

  SingleStep(const CLammIdeal& l, double dt, double e0, double e1)
      : n_(l.GridSize),
        h_(0.5 * dt),
        scale_((e0 * e0) / (e1 * e1)),
        d0_(l.DiffusionCoeff / (e0 * e0)),
        d1_(l.DiffusionCoeff / (e1 * e1)),
        mass_(MassMatrix(l)),
        k_(DiffusionMatrix(l)),
        v_(FrameTermMatrix(l)),
        edge_(l.NewBoundaryEntries) {}

  // Solves the step from x into u, keeping the back-substitution ratios in
  // back. 0, or the row of a zero pivot (u is then partly written).
  int Solve(const double* x, double* u, double* back, const Rows& rows) const {
    Form(x, rows);
    const int n = n_, k = n / 2;
    const double *a = rows.Lower, *b = rows.Diag, *c = rows.Upper, *p = rows.Rhs, *ac = rows.Minor;
    // One chain of the elimination: the last two minors and the forward
    // value of u.
    struct Chain {
      double q1 = 1.0, q2 = 0.0, u = 0.0;
    } top, bottom;
    // Row i of a chain whose row before it is `toward` (entry a_toward of row
    // i) and whose minor product is acRow: the ratio toward the row not yet
    // eliminated goes into back.
    auto rescale = [](Chain& chain) {
      constexpr double kLarge = 0x1p+512, kSmall = 0x1p-512;
      if (const double size = std::fabs(chain.q1); size > kLarge || size < kSmall) {
        const double by = size > kLarge ? kSmall : kLarge;
        chain.q1 *= by;
        chain.q2 *= by;
      }
    };
    auto eliminate = [&](Chain& chain, int i, double toward, double away, double acRow) {
      const double q = b[i] * chain.q1 - acRow * chain.q2;
      if (q == 0.0) return false;
      const double inverse = chain.q1 / q;
      back[i] = away * inverse;
      chain.u = u[i] = p[i] * inverse - toward * inverse * chain.u;
      chain.q2 = chain.q1;
      chain.q1 = q;
      rescale(chain);
      return true;
    };
    // Rows i and i2, the next one of the chain, both from the chain's state
    // before row i: the minor of row i2 expanded over two rows, and u of row
    // i2 from u before row i (see RowPairChain). 0, or the row of a zero
    // pivot.
    struct Entries {
      double toward, away, ac;
    };
    auto eliminatePair = [&](Chain& chain, int i, int i2, Entries first, Entries second) {
      const double q = b[i] * chain.q1 - first.ac * chain.q2;
      const double qNext = (b[i2] * b[i] - second.ac) * chain.q1 - (b[i2] * first.ac) * chain.q2;
      if (q == 0.0) return i;
      if (qNext == 0.0) return i2;
      const double inverse = chain.q1 / q, inverse2 = q / qNext;
      back[i] = first.away * inverse;
      back[i2] = second.away * inverse2;
      const double y = p[i] * inverse, coupling = first.toward * inverse;
      const double y2 = p[i2] * inverse2, coupling2 = second.toward * inverse2;
      u[i] = y - coupling * chain.u;
      chain.u = u[i2] = (y2 - coupling2 * y) + coupling2 * coupling * chain.u;
      chain.q2 = q;
      chain.q1 = qNext;
      rescale(chain);
      return 0;
    };
    auto bottomAc = [&](int j) { return j < n ? ac[j + 1] : 0.0; };
    int i = 1, j = n;
    for (; i + 1 < k && j - 1 > k; i += 2, j -= 2) {
      if (const int row =
              eliminatePair(top, i, i + 1, {a[i], c[i], ac[i]}, {a[i + 1], c[i + 1], ac[i + 1]});
          row != 0)
        return row;
      if (const int row = eliminatePair(bottom, j, j - 1, {c[j], a[j], bottomAc(j)},
                                        {c[j - 1], a[j - 1], ac[j]});
          row != 0)
        return row;
    }
    for (; i < k; ++i)
      if (!eliminate(top, i, a[i], c[i], ac[i])) return i;
    for (; j > k; --j)
      if (!eliminate(bottom, j, c[j], a[j], bottomAc(j))) return j;
    const double middle = b[k] - a[k] * back[k - 1] - c[k] * back[k + 1];
    if (middle == 0.0) return k;
    u[k] = (p[k] - a[k] * u[k - 1] - c[k] * u[k + 1]) * (1.0 / middle);
    // The rows' lower entries are read no more: their array takes the pairs
    // of the back substitution.
    PairBackRatios(back, n, rows.Lower);
    PairedBackSubstitution(back, rows.Lower, u, n);
    return 0;
  }

 private:
  // The implicit rows M1 + dt/2 (d1 K + V) and the right-hand side
  // (E0/E1)^2 (M0 - dt/2 (d0 K + V)) x; rows 1, 2, N-1 and N of the implicit
  // matrix see the frame's ends at the end of the step. Minor[i] = a_i c_{i-1}
  // for i = 2..N, Minor[1] = 0.
  void Form(const double* x, const Rows& rows) const {
    const int n = n_;
    const double h = h_;
    LammBuildFrameStepRows({{mass_.Lower, mass_.Diag, mass_.Upper},
                            {k_.Lower, k_.Diag, k_.Upper},
                            {v_.Lower, v_.Diag, v_.Upper},
                            {rows.Lower, rows.Diag, rows.Upper},
                            rows.Rhs,
                            h,
                            scale_,
                            d0_,
                            d1_},
                           x, 2, n - 1);
    const double diag1 = scale_ * (mass_.Diag[1] - h * (d0_ * k_.Diag[1] + v_.Diag[1]));
    const double upper1 = scale_ * (mass_.Upper[1] - h * (d0_ * k_.Upper[1] + v_.Upper[1]));
    const double lowerN = scale_ * (mass_.Lower[n] - h * (d0_ * k_.Lower[n] + v_.Lower[n]));
    const double diagN = scale_ * (mass_.Diag[n] - h * (d0_ * k_.Diag[n] + v_.Diag[n]));
    rows.Rhs[1] = diag1 * x[1] + upper1 * x[2];
    rows.Rhs[n] = lowerN * x[n - 1] + diagN * x[n];
    const Tri implicit{rows.Lower, rows.Diag, rows.Upper};
    for (int e = 0; e < 8; ++e) {
      const int i = BoundaryRow(e, n), j = BoundaryColumn(e, n);
      At(implicit, i, j) = edge_.Mass[e] + h * (d1_ * edge_.Diffusion[e] + edge_.FrameTerm[e]);
    }
    rows.Lower[1] = rows.Upper[n] = 0.0;
    rows.Minor[1] = 0.0;
    MinorProducts(n, rows.Lower, rows.Upper, rows.Minor);
  }

  int n_;
  double h_, scale_, d0_, d1_;
  Tri mass_, k_, v_;
  const CLammIdeal::BoundaryEntries& edge_;
};

// The prepared whole-interval matrices fit a step that starts at the frame
// origin, lasts one shift interval, and runs at the speed they were made for.
bool PreparedPathFits(const CLammIdeal& l, double dt) {
  if (l.Accelerating || l.SolventFactorsEachStep || dt != l.ShiftInterval) return false;
  return (l.IntervalStepping && l.UseIntervalMatrices) || l.CurrentTime == l.FrameOriginTime;
}

}  // namespace

void CLammIdeal::MovingFrameStep(double dt) {
  const double t = CurrentTime, x = t - FrameOriginTime;
  if ((SimulateAcceleration || SpeedScheduleOn) && Accelerating) {
    CurrentRpm = RpmOverStep(t, dt);
    ReassembleForSpeed();
  }
  const int n = GridSize;
  if (PreparedPathFits(*this, dt)) {
    SetFrameBoundaries(0.0);
    // Matrices made at another speed (before a ramp ended, or at an earlier
    // plateau of a speed program) are made again for this plateau.
    if (IntervalMatricesPlateau != SpeedPlateauCount) PrepareIntervalMatrices();
    if (TridagError) {
      for (int i = 1; i <= n; ++i) Concentration[i] = PreviousConcentration[i];
      return;
    }
    MovingTwistedSubstitution({IntervalRhsLower, IntervalRhsDiagonal, IntervalRhsUpper},
                              {IntervalLhsLower, IntervalLhsDiagonal, IntervalLhsUpper},
                              {ExplicitLower, ExplicitUpper, IntervalRatios},
                              {IntervalForwardPairs, IntervalBackPairs}, PreviousConcentration,
                              Concentration, n, RightHandSide);
    DampRunawayValues();
    return;
  }
  const double e0 = FrameStretchAt(x), e1 = FrameStretchAt(x + dt);
  FrameStretchSquared = e0 * e0;
  SetFrameBoundaries(x);
  BoundaryEntriesNow();
  BoundaryEntriesAt(x + dt);
  FrameStretch = e0;
  // The step's back-substitution ratios go into a tridag scratch array, so
  // the kept factors of the interval matrix survive.
  if (const int row =
          SingleStep(*this, dt, e0, e1)
              .Solve(PreviousConcentration, Concentration, TridagGamma,
                     {ImplicitLower, ImplicitDiag, ImplicitUpper, RightHandSide, TridagPivots});
      row != 0) {
    ErrorBox(row == 1 ? "Error 1 in tridag" : "Error 2 in tridag", false);
    TridagError = 1;
    for (int i = 1; i <= n; ++i) Concentration[i] = PreviousConcentration[i];
    return;
  }
  DampRunawayValues();
}
