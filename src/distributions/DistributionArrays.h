#pragma once
// The large arrays of one continuous distribution analysis: the kernel (one
// simulated signal per grid point, scan and radius) and the normal equations
// with the work arrays of their solvers. Both live for the analysis of one
// grid; each owns its storage. The numerical code reaches the normal
// equations through one-based handles like every other array of the
// program, and the kernel row by row, each row with the stretch of radii
// it stores.
//
// The program keeps one of each (DistKernel, NormalEquations below); the grid
// builder allocates them, the stored-distribution step and the run's clean-up
// release them. The solvers take the arrays as an argument, so they can run
// on any set, for instance a test's.

#include <atomic>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "numerics/OneBasedArrays.h"

// One row of the kernel (grid point g, scan s) as its readers see it: the
// values at radii first..last are stored, every other radius of the row is
// exactly +0.0. An empty row (first > last) stores nothing.
struct KernelRow {
  const float* values = nullptr;  // values[r] for first <= r <= last
  int first = 1, last = 0;

  bool Empty() const { return first > last; }
  // The value at any radius of the row.
  float At(int r) const { return r >= first && r <= last ? values[r] : 0.0f; }
};

// Kernel K[g][s][r] in single precision: grid points g = 1..G, scans
// s = 1..S, radii r = 1..R. A row (g, s) keeps only the stretch from its
// first to its last value that is not +0.0 (a species that has left the
// meniscus region, or not yet reached the bottom, leaves long runs of zeros
// there: a third of a large kernel); zeros inside the stretch, -0.0 and
// whatever is not a number stay stored, so that every sum over the row that
// skips the zeros outside it keeps its bits.
//
// Writers fill a grid point's rows whole. The Lamm list of the c(s) kernel
// writes a grid point into scratch rows of its worker and stores it compact
// when its equation is done (StoreColumn, from any worker at once for
// distinct grid points). The other writers take dense rows (DenseColumn,
// DenseRows): zeroed whole rows of R + 1 floats (slot 0 unused), whose
// stretch is then the whole row. A grid point nothing was written to reads
// as zero.
class DistributionKernelArray {
 public:
  // Releases what exists, then reserves the storage. False (and nothing
  // allocated) when it cannot be had or its size does not fit in memory
  // addresses; no message, the caller gives up quietly.
  bool Allocate(int gridCount, int scanCount, int radiusCount);
  // Ends the kernel's existence. Up to kKeptBytes of its storage stay with
  // the array for the next allocation: every run allocates a kernel of the
  // same size, and fresh pages of tens of megabytes cost more to map and
  // touch than the run spends solving with them.
  void Release();
  static constexpr std::size_t kKeptBytes = std::size_t{256} << 20;

  bool Exists() const { return gridCount_ > 0; }
  int GridCount() const { return gridCount_; }
  int ScanCount() const { return scanCount_; }
  int RadiusCount() const { return radiusCount_; }

  // Every grid point reads as zero again and the storage is taken from its
  // front once more: for writers that fill the whole kernel anew (the runs
  // of a fit on one grid), which would otherwise leave the earlier rows
  // behind unused.
  void Clear();

  // Row (g, s) for reading.
  KernelRow Row(int g, int s) const {
    assert(Exists() && g >= 1 && g <= gridCount_ && s >= 1 && s <= scanCount_);
    const std::size_t i = RowIndex(g, s);
    return {rowTable_[i], first_[i], last_[i]};
  }

  // Stores grid point g from whole rows rows[s][1..R], s = 1..S (slot 0 of
  // each row is not read), replacing what g held. Workers may store
  // distinct grid points at the same time.
  void StoreColumn(int g, const float* const* rows) { Store(g, rows, nullptr); }
  // The same, leaving every value of the rows (radii 1..R) +0.0 for the
  // next grid point; only the stretches need clearing.
  void TakeColumn(int g, float* const* rows) { Store(g, rows, rows); }

  // The whole rows [s][0..R] of grid point g for writing, zero where
  // nothing was stored; g keeps them until it is stored again.
  float** DenseColumn(int g);
  // Every grid point as whole rows: the handle K[g][s][r]; null while
  // nothing is allocated. For the writers that fill the kernel in place
  // (light scattering, equilibrium, the non-ideal models) and for tests.
  float*** DenseRows();

  // Floats that the stored rows take (dense ones whole), and floats of
  // storage taken since the allocation or the last Clear (stored rows,
  // guards, rows given up), for tests and diagnostics.
  std::size_t StoredFloats() const;
  std::size_t TakenFloats() const;

  // One grid point's whole rows [s][0..R] per Lamm worker (index k − 1 for
  // worker k), lent while a list fills the kernel. They stay with the array
  // until Release: a fit fills the kernel dozens of times, and fresh rows
  // of megabytes per worker cost more to map and clear than the workers
  // spend writing them. The deque keeps a worker's rows in place while
  // others are added.
  struct LentRows {
    std::vector<float> values;
    std::vector<float*> rows;
    bool clean = true;  // every value +0.0
  };
  std::deque<LentRows>& Lent() { return lent_; }

 private:
  std::size_t RowIndex(int g, int s) const {
    return static_cast<std::size_t>(g - 1) * static_cast<std::size_t>(scanCount_ + 1) +
           static_cast<std::size_t>(s);
  }
  // StoreColumn, clearing the stretches in `cleared` (rows, or null).
  void Store(int g, const float* const* rows, float* const* cleared);
  // count floats of the storage, from any thread; zeroed when `zeroed`.
  float* Reserve(std::size_t count, bool zeroed);

  int gridCount_ = 0, scanCount_ = 0, radiusCount_ = 0;
  struct FreeStorage {
    void operator()(float* p) const;
  };
  using Storage = std::unique_ptr<float[], FreeStorage>;
  // The storage: one block taken from the front, reserved at the size of
  // the dense kernel but only touched as far as the rows stored need; more
  // blocks when a grid point stored compact is turned dense again.
  Storage block_;
  std::size_t blockCapacity_ = 0;  // floats
  std::atomic<std::size_t> blockUsed_{0};
  std::size_t dirtyFloats_ = 0;  // of block_, written by an earlier kernel
  std::mutex spillMutex_;
  std::vector<Storage> spill_;
  Storage kept_;  // storage of a released kernel
  std::size_t keptCapacity_ = 0;
  std::size_t keptDirty_ = 0;
  // Per row (g, s) at (g − 1)·(S + 1) + s: its one-based values and
  // stretch; per grid point its row table for the dense handle and whether
  // its rows are dense.
  std::vector<float*> rowTable_;
  std::vector<std::int32_t> first_, last_;
  std::vector<float**> gridTable_;  // G + 1, slot 0 unused
  std::vector<std::uint8_t> dense_;
  std::deque<LentRows> lent_;
};

// The normal equations of n amplitudes, S scans and R radii of the common
// radial grid, all in double and zeroed on allocation. Vectors run over
// 0..n (slot 0 unused by the solvers), matrices over rows 1..n and columns
// 0..n; the mean arrays of the noise elimination over scans 0..S and radii
// 0..R.
struct NormalEquationArrays {
  // Releases what exists, then allocates. On failure "could not allocate
  // arrays, increase memory or take fewer scans" in the error box, nothing
  // stays allocated, and false.
  bool Allocate(int n, int scanCount, int radiusCount);
  void Release();
  bool Exists() const { return Size > 0; }

  int Size = 0;  // n
  int ScanCount = 0;
  int RadiusCount = 0;

  // Noise elimination (mean of kernel column g over the fit radii of a scan,
  // over the scans at a radius, over everything; the same of the data).
  OneBasedMatrix<double> KernelScanMean;    // [1..n][0..S]
  OneBasedMatrix<double> KernelRadialMean;  // [1..n][0..R]
  OneBasedArray<double> KernelGrandMean;    // [0..n]
  OneBasedArray<double> DataScanMean;       // [0..S]
  OneBasedArray<double> DataRadialMean;     // [0..R]

  // The system: A0 = KᵀK, b = Kᵀy, y'y, and A0 plus the smoothness penalty.
  OneBasedMatrix<double> NormalMatrix;       // [1..n][0..n]
  OneBasedMatrix<double> RegularizedMatrix;  // [1..n][0..n]
  OneBasedArray<double> NormalVector;        // [0..n]
  double DataSquareSum = 0.0;
  // Grid points covered by the regularisation (set by the run before it
  // regularises).
  int RegularizedCount = 0;

  // The amplitudes, and those of the Tikhonov pass of the combined setting.
  OneBasedArray<double> DistSolution;           // [0..n]
  OneBasedArray<double> SavedTikhonovSolution;  // [0..n]

  // Work arrays of the non-negative least squares.
  OneBasedArray<double> NnlsGradient;          // [0..n]
  OneBasedArray<int> NnlsPassiveSet;           // [1..n]
  OneBasedMatrix<double> NnlsReducedMatrix;    // [1..n][0..n]
  OneBasedArray<double> NnlsReducedVector;     // [0..n]
  OneBasedArray<double> NnlsCholeskyDiagonal;  // [0..n]
  OneBasedArray<double> NnlsReducedSolution;   // [0..n]
  OneBasedArray<double> NnlsTrialSolution;     // [0..n]
  OneBasedArray<double> MaxEntWork;            // [0..n]

  // Scratch of the normal-equation builds (the lanes' Gram matrices and the
  // workers' blocks). Kept through Release: every run of an analysis builds
  // a system of the same size, and tens of megabytes of fresh pages cost the
  // system more to map and clear than the build spends on them.
  std::unique_ptr<double[]> BuildScratch;
  std::size_t BuildScratchCount = 0;
  // BuildScratch with room for count doubles (contents undefined).
  double* BuildScratchFor(std::size_t count);

  // The arrays of the last released set, whose storage the next Allocate
  // takes over (cleared): the runs of a fit release and allocate the same
  // sizes again and again, and would map fresh pages every time.
  std::unique_ptr<NormalEquationArrays> Kept;
};

// Read-only row handle of a matrix of the arrays.
inline const double* const* ReadRows(const OneBasedMatrix<double>& m) {
  return m.get();
}

// The program's kernel and normal equations.
extern DistributionKernelArray DistKernel;
extern NormalEquationArrays NormalEquations;

// The allocation steps of the grid builder: kernel first, then, if that
// succeeded, the normal equations; if those fail the kernel is released and
// the grid refused. Each releases the previous arrays (of whatever size)
// first; the normal equations' allocation and release also clear the record
// of their last build (NoiseElimination).
bool AllocKernelArray(int gridCount, int scanCount, int radiusCount);
void FreeKernelArray();
bool AllocNormalEqArrays(int n, int scanCount, int radiusCount);
void FreeNormalEqArrays();
