#include "distributions/DistributionArrays.h"

#include <algorithm>
#include <cstring>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <new>
#include <utility>

#include "distributions/DistributionNormalEquations.h"
#include "numerics/FatalError.h"
#include "platform/AddressSanitizer.h"
#include "platform/LargePages.h"
#include "state/MemoryShortage.h"
#include "ui/Boxes.h"

#if TALUVO_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#endif

DistributionKernelArray DistKernel;
NormalEquationArrays NormalEquations;

namespace {

// A size for a message, in whole megabytes.
std::string MegabytesText(double bytes) {
  return std::to_string(std::llround(bytes / 1048576.0)) + " MB";
}

// a·b, or nothing when the product does not fit in a size_t.
bool MultiplySize(std::size_t a, std::size_t b, std::size_t& product) {
  if (a != 0 && b > std::numeric_limits<std::size_t>::max() / a) return false;
  product = a * b;
  return true;
}

// Elements of an n-row matrix or vector set must stay addressable: the
// largest block is n rows of n + 1 doubles.
bool FitsInMemory(std::size_t rows, std::size_t columns, std::size_t elementSize) {
  std::size_t count = 0, bytes = 0;
  return MultiplySize(rows, columns, count) && MultiplySize(count, elementSize, bytes) &&
         bytes < std::numeric_limits<std::ptrdiff_t>::max() / 4;
}

}  // namespace

void DistributionKernelArray::FreeStorage::operator()(float* p) const {
  std::free(p);
}

namespace {

#if TALUVO_ADDRESS_SANITIZER
// The sanitizer build keeps poisoned gaps before and after every stretch,
// each stretch starting on the sanitizer's 8-byte granule, so that a reader
// that runs past its row's stretch is caught where it steps out.
constexpr std::size_t kStretchGuard = 8;  // floats
constexpr std::size_t kStretchAlign = 2;
void PoisonKernelFloats(float* p, std::size_t count) {
  ASAN_POISON_MEMORY_REGION(p, count * sizeof(float));
}
void UnpoisonKernelFloats(float* p, std::size_t count) {
  ASAN_UNPOISON_MEMORY_REGION(p, count * sizeof(float));
}
#else
constexpr std::size_t kStretchGuard = 0;
constexpr std::size_t kStretchAlign = 1;
void PoisonKernelFloats(float*, std::size_t) {}
void UnpoisonKernelFloats(float*, std::size_t) {}
#endif

std::size_t AlignedStretch(std::size_t count) {
  return (count + kStretchAlign - 1) / kStretchAlign * kStretchAlign;
}

// A stored value: anything whose bits are not those of +0.0.
bool KernelValueKept(float v) {
  return std::bit_cast<std::uint32_t>(v) != 0;
}

// Sixteen values at a time, or'ed together: the runs of zeros are long.
constexpr int kZeroScanWidth = 16;
bool KernelChunkKept(const float* v) {
  std::uint32_t any = 0;
  for (int j = 0; j < kZeroScanWidth; ++j) any |= std::bit_cast<std::uint32_t>(v[j]);
  return any != 0;
}

// The first radius of row[from..to] with a stored value; to + 1 if none.
int FirstKeptRadius(const float* row, int from, int to) {
  int r = from;
  while (r + kZeroScanWidth - 1 <= to && !KernelChunkKept(row + r)) r += kZeroScanWidth;
  while (r <= to && !KernelValueKept(row[r])) ++r;
  return r;
}

// The last radius of row[from..to] with a stored value; from − 1 if none.
int LastKeptRadius(const float* row, int from, int to) {
  int r = to;
  while (r - kZeroScanWidth + 1 >= from && !KernelChunkKept(row + r - kZeroScanWidth + 1))
    r -= kZeroScanWidth;
  while (r >= from && !KernelValueKept(row[r])) --r;
  return r;
}

}  // namespace

bool DistributionKernelArray::Allocate(int gridCount, int scanCount, int radiusCount) {
  assert(gridCount >= 1 && scanCount >= 1 && radiusCount >= 0);
  Release();
  const auto g = static_cast<std::size_t>(gridCount), s = static_cast<std::size_t>(scanCount);
  const auto perScan = static_cast<std::size_t>(radiusCount) + 1;
  std::size_t columns = 0;
  if (!MultiplySize(g, s, columns) ||
      !FitsInMemory(columns, perScan + 2 * kStretchGuard + 2, sizeof(float)))
    return false;
  // Room for the dense kernel (which no compact one exceeds), the guards of
  // the sanitizer build, and one row in front, so that a row's one-based
  // handle never points before the block.
  const std::size_t count = columns * (perScan + kStretchGuard + kStretchAlign) +
                            g * (kStretchGuard + kStretchAlign) + AlignedStretch(perScan);
  try {
    if (keptCapacity_ >= count) {
      block_ = std::move(kept_);
      blockCapacity_ = keptCapacity_;
      dirtyFloats_ = keptDirty_;
      keptCapacity_ = keptDirty_ = 0;
    } else {
      kept_.reset();  // before the larger block is mapped
      keptCapacity_ = keptDirty_ = 0;
      // Fresh pages from the system are zero already, and stay unmapped
      // until the rows stored reach them: calloc leaves their first touch
      // to whoever fills the kernel (the Lamm workers, in parallel).
      block_.reset(static_cast<float*>(std::calloc(count, sizeof(float))));
      if (block_ == nullptr) throw std::bad_alloc();
      blockCapacity_ = count;
      dirtyFloats_ = 0;
      platform::AdviseLargePages(block_.get(), count * sizeof(float));
    }
    blockUsed_.store(AlignedStretch(perScan), std::memory_order_relaxed);
    rowTable_.assign(g * (s + 1), nullptr);
    first_.assign(g * (s + 1), 1);
    last_.assign(g * (s + 1), 0);
    gridTable_.assign(g + 1, nullptr);
    dense_.assign(g + 1, 0);
  } catch (const std::bad_alloc&) {
    Release();
    return false;
  }
  for (std::size_t gi = 0; gi < g; ++gi) gridTable_[gi + 1] = rowTable_.data() + gi * (s + 1);
  gridCount_ = gridCount;
  scanCount_ = scanCount;
  radiusCount_ = radiusCount;
  return true;
}

void DistributionKernelArray::Release() {
  const std::size_t used = std::min(blockUsed_.load(std::memory_order_relaxed), blockCapacity_);
  if (block_ != nullptr) UnpoisonKernelFloats(block_.get(), used);
  if (block_ != nullptr && blockCapacity_ * sizeof(float) <= kKeptBytes &&
      blockCapacity_ > keptCapacity_) {
    kept_ = std::move(block_);
    keptCapacity_ = blockCapacity_;
    keptDirty_ = std::max(dirtyFloats_, used);
  }
  block_.reset();
  blockCapacity_ = 0;
  blockUsed_.store(0, std::memory_order_relaxed);
  dirtyFloats_ = 0;
  spill_.clear();
  // Swapping with empties gives the memory back, unlike clear().
  std::vector<float*>().swap(rowTable_);
  std::vector<std::int32_t>().swap(first_);
  std::vector<std::int32_t>().swap(last_);
  std::vector<float**>().swap(gridTable_);
  std::vector<std::uint8_t>().swap(dense_);
  std::deque<LentRows>().swap(lent_);
  gridCount_ = scanCount_ = radiusCount_ = 0;
}

void DistributionKernelArray::Clear() {
  if (!Exists()) return;
  const std::size_t used = std::min(blockUsed_.load(std::memory_order_relaxed), blockCapacity_);
  UnpoisonKernelFloats(block_.get(), used);
  dirtyFloats_ = std::max(dirtyFloats_, used);
  blockUsed_.store(AlignedStretch(static_cast<std::size_t>(radiusCount_) + 1),
                   std::memory_order_relaxed);
  spill_.clear();
  std::fill(rowTable_.begin(), rowTable_.end(), nullptr);
  std::fill(first_.begin(), first_.end(), 1);
  std::fill(last_.begin(), last_.end(), 0);
  std::fill(dense_.begin(), dense_.end(), std::uint8_t{0});
}

float* DistributionKernelArray::Reserve(std::size_t count, bool zeroed) {
  count = AlignedStretch(count);  // every piece starts on a granule
  const std::size_t at = blockUsed_.fetch_add(count, std::memory_order_relaxed);
  if (at <= blockCapacity_ && count <= blockCapacity_ - at) {
    float* p = block_.get() + at;
    if (zeroed && at < dirtyFloats_) std::fill_n(p, std::min(count, dirtyFloats_ - at), 0.0f);
    return p;
  }
  // Past the block: only grid points made dense again after they were
  // stored compact get here, on the calling thread of the writers.
  std::lock_guard<std::mutex> lock(spillMutex_);
  Storage more(static_cast<float*>(std::calloc(count + 1, sizeof(float))));
  if (more == nullptr) FatalError("out of memory for the kernel of the distribution");
  spill_.push_back(std::move(more));
  return spill_.back().get() + 1;
}

void DistributionKernelArray::Store(int g, const float* const* rows, float* const* cleared) {
  assert(Exists() && g >= 1 && g <= gridCount_);
  const int S = scanCount_, R = radiusCount_;
  const std::size_t base = RowIndex(g, 0);
  // First the stretches, then one piece of storage for all of them.
  std::size_t total = kStretchGuard;
  for (int s = 1; s <= S; ++s) {
    const float* row = rows[s];
    int first = FirstKeptRadius(row, 1, R), last = first <= R ? LastKeptRadius(row, first, R) : 0;
    if (first > last) {
      first = 1;
      last = 0;
    }
    first_[base + s] = first;
    last_[base + s] = last;
    if (first <= last)
      total += AlignedStretch(static_cast<std::size_t>(last - first + 1)) + kStretchGuard;
  }
  float* p = Reserve(total, false);
  PoisonKernelFloats(p, kStretchGuard);
  p += kStretchGuard;
  for (int s = 1; s <= S; ++s) {
    const int first = first_[base + s], last = last_[base + s];
    if (first > last) {
      rowTable_[base + s] = nullptr;
      continue;
    }
    const auto count = static_cast<std::size_t>(last - first + 1);
    // memcpy: the rows never overlap the store, and the address sanitizer
    // of the test build copies a memmove byte by byte.
    std::memcpy(p, rows[s] + first, count * sizeof(float));
    if (cleared != nullptr) std::fill(cleared[s] + first, cleared[s] + last + 1, 0.0f);
    rowTable_[base + s] = p - first;
    const std::size_t padded = AlignedStretch(count);
    PoisonKernelFloats(p + count, padded - count + kStretchGuard);
    p += padded + kStretchGuard;
  }
  dense_[static_cast<std::size_t>(g)] = 0;
}

float** DistributionKernelArray::DenseColumn(int g) {
  assert(Exists() && g >= 1 && g <= gridCount_);
  const std::size_t base = RowIndex(g, 0);
  if (!dense_[static_cast<std::size_t>(g)]) {
    const auto perScan = static_cast<std::size_t>(radiusCount_) + 1;
    float* p = Reserve(static_cast<std::size_t>(scanCount_) * perScan, true);
    for (int s = 1; s <= scanCount_; ++s, p += perScan) {
      const int first = first_[base + s], last = last_[base + s];
      if (first <= last)
        std::copy(rowTable_[base + s] + first, rowTable_[base + s] + last + 1, p + first);
      rowTable_[base + s] = p;
      first_[base + s] = 1;
      last_[base + s] = radiusCount_;
    }
    dense_[static_cast<std::size_t>(g)] = 1;
  }
  return gridTable_[static_cast<std::size_t>(g)];
}

float*** DistributionKernelArray::DenseRows() {
  if (!Exists()) return nullptr;
  for (int g = 1; g <= gridCount_; ++g) DenseColumn(g);
  return gridTable_.data();
}

std::size_t DistributionKernelArray::TakenFloats() const {
  return blockUsed_.load(std::memory_order_relaxed);
}

std::size_t DistributionKernelArray::StoredFloats() const {
  std::size_t count = 0;
  for (int g = 1; g <= gridCount_; ++g)
    for (int s = 1; s <= scanCount_; ++s) {
      const std::size_t i = RowIndex(g, s);
      if (first_[i] <= last_[i]) count += static_cast<std::size_t>(last_[i] - first_[i] + 1);
    }
  return count;
}

bool NormalEquationArrays::Allocate(int n, int scanCount, int radiusCount) {
  assert(n >= 1 && scanCount >= 0 && radiusCount >= 0);
  Release();
  if (Kept) {
    // Resizing reuses the storage where it is large enough, clearing it.
    std::unique_ptr<NormalEquationArrays> kept = std::move(Kept);
    std::unique_ptr<double[]> scratch = std::move(BuildScratch);
    const std::size_t count = BuildScratchCount;
    *this = std::move(*kept);
    BuildScratch = std::move(scratch);
    BuildScratchCount = count;
    // Only the storage is handed on: the scalars start afresh.
    DataSquareSum = 0.0;
    RegularizedCount = 0;
  }
  const auto rows = static_cast<std::size_t>(n);
  const auto widest = static_cast<std::size_t>(std::max({n, scanCount, radiusCount})) + 1;
  bool allocated = FitsInMemory(rows, widest, 4 * sizeof(double));
  if (allocated) {
    try {
      KernelScanMean.Resize(1, n, 0, scanCount);
      KernelRadialMean.Resize(1, n, 0, radiusCount);
      KernelGrandMean.Resize(0, n);
      DataScanMean.Resize(0, scanCount);
      DataRadialMean.Resize(0, radiusCount);
      NormalMatrix.Resize(1, n, 0, n);
      RegularizedMatrix.Resize(1, n, 0, n);
      NormalVector.Resize(0, n);
      DistSolution.Resize(0, n);
      SavedTikhonovSolution.Resize(0, n);
      NnlsGradient.Resize(0, n);
      NnlsPassiveSet.Resize(1, n);
      NnlsReducedMatrix.Resize(1, n, 0, n);
      NnlsReducedVector.Resize(0, n);
      NnlsCholeskyDiagonal.Resize(0, n);
      NnlsReducedSolution.Resize(0, n);
      NnlsTrialSolution.Resize(0, n);
      MaxEntWork.Resize(0, n);
    } catch (const std::bad_alloc&) {
      allocated = false;
    }
  }
  if (!allocated) {
    Release();
    NoteMemoryShortage("the normal equations of " + std::to_string(n) + " unknowns (" +
                       MegabytesText(static_cast<double>(rows * rows * 3 * sizeof(double))) +
                       ") could not be allocated");
    ErrorBox("could not allocate arrays, increase memory or take fewer scans");
    return false;
  }
  Size = n;
  ScanCount = scanCount;
  RadiusCount = radiusCount;
  return true;
}

void NormalEquationArrays::Release() {
  std::unique_ptr<double[]> scratch = std::move(BuildScratch);
  const std::size_t count = BuildScratchCount;
  std::unique_ptr<NormalEquationArrays> kept = std::move(Kept);
  if (Size > 0) kept = std::make_unique<NormalEquationArrays>(std::move(*this));
  *this = NormalEquationArrays{};
  Kept = std::move(kept);
  BuildScratch = std::move(scratch);
  BuildScratchCount = count;
}

double* NormalEquationArrays::BuildScratchFor(std::size_t count) {
  if (count > BuildScratchCount) {
    BuildScratch.reset();  // before the larger block is mapped
    BuildScratchCount = 0;
    BuildScratch.reset(new double[count]);
    BuildScratchCount = count;
  }
  return BuildScratch.get();
}

bool AllocKernelArray(int gridCount, int scanCount, int radiusCount) {
  if (DistKernel.Allocate(gridCount, scanCount, radiusCount)) return true;
  const double bytes = static_cast<double>(gridCount) * scanCount * (radiusCount + 1.0) * 4.0;
  const std::string what = "the distribution's kernel of " + std::to_string(gridCount) +
                           " grid points, " + std::to_string(scanCount) + " scans and " +
                           std::to_string(radiusCount) + " radii (" + MegabytesText(bytes) +
                           ") could not be allocated";
  NoteMemoryShortage(what);
  // Said as well as noted: a caller that only finds no result would
  // otherwise end the run without a word.
  ErrorBox(what + ": increase memory or take fewer scans or grid points");
  return false;
}

void FreeKernelArray() {
  DistKernel.Release();
}

// The noise record describes the system the arrays hold: arrays made or
// freed hold none, and a best-fit signal drawn from them before their first
// build must not put back the noise of an earlier one (an earlier data set's
// means as the model's baseline).
bool AllocNormalEqArrays(int n, int scanCount, int radiusCount) {
  NoiseElimination = NoiseEliminationRecord{};
  return NormalEquations.Allocate(n, scanCount, radiusCount);
}

void FreeNormalEqArrays() {
  NoiseElimination = NoiseEliminationRecord{};
  NormalEquations.Release();
}
