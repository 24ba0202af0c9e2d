#include "numerics/TiledCholesky.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

#include "numerics/DenseKernels.h"
#include "numerics/SharedWork.h"

namespace {

enum class TileStep { Factor, Solve, Update };

// Step of tile (i, j) by tile column k: Factor the diagonal tile k (i = j =
// k), Solve tile (i, k) below it, Update tile (i, j) with tiles (i, k) and
// (j, k).
struct TileTask {
  TileStep step;
  int i, j, k;
};

// Spins this many times between yields while a step waits for another.
constexpr int kTileSpins = 64;

class TiledFactor {
 public:
  TiledFactor(int n, double* a, int lda)
      : n_(n),
        a_(a),
        lda_(static_cast<std::size_t>(lda)),
        tiles_((n + kCholeskyTile - 1) / kCholeskyTile),
        done_(static_cast<std::size_t>(tiles_) * static_cast<std::size_t>(tiles_)) {
    // Column k's steps, each column's updates of the next column first so
    // that its diagonal tile can be factored while the others update.
    for (int k = 0; k < tiles_; ++k) {
      tasks_.push_back({TileStep::Factor, k, k, k});
      for (int i = k + 1; i < tiles_; ++i) tasks_.push_back({TileStep::Solve, i, k, k});
      for (int j = k + 1; j < tiles_; ++j)
        for (int i = j; i < tiles_; ++i) tasks_.push_back({TileStep::Update, i, j, k});
    }
  }

  int Run(int threads) {
    const auto work = [this] {
      for (std::size_t t = next_.fetch_add(1); t < tasks_.size(); t = next_.fetch_add(1))
        if (!Do(tasks_[t])) return;
    };
    RunOnThreads(std::clamp(threads, 1, tiles_), work);
    return failed_.load();
  }

 private:
  int Size(int t) const { return std::min(kCholeskyTile, n_ - t * kCholeskyTile); }
  double* Tile(int i, int j) const {
    return a_ + static_cast<std::size_t>(j) * kCholeskyTile * lda_ +
           static_cast<std::size_t>(i) * kCholeskyTile;
  }
  // Steps done on tile (i, j): k updates, then one more for its factor or
  // solve.
  std::atomic<int>& Done(int i, int j) {
    return done_[static_cast<std::size_t>(i) * static_cast<std::size_t>(tiles_) +
                 static_cast<std::size_t>(j)];
  }
  // Waits until tile (i, j) has had `steps` steps; false once the factor
  // has failed.
  bool Await(int i, int j, int steps) {
    for (int spin = 0; Done(i, j).load(std::memory_order_acquire) < steps; ++spin) {
      if (failed_.load(std::memory_order_relaxed) != 0) return false;
      if (spin >= kTileSpins) std::this_thread::yield();
    }
    return true;
  }
  bool Do(const TileTask& task) {
    if (failed_.load(std::memory_order_relaxed) != 0) return false;
    const int i = task.i, j = task.j, k = task.k;
    const int ld = static_cast<int>(lda_);
    switch (task.step) {
      case TileStep::Factor: {
        if (!Await(k, k, k)) return false;
        const int info = FactorCholeskyLower(Size(k), Tile(k, k), ld);
        if (info != 0) {
          int expected = 0;
          failed_.compare_exchange_strong(expected, k * kCholeskyTile + info);
          return false;
        }
        break;
      }
      case TileStep::Solve:
        if (!Await(i, k, k) || !Await(k, k, k + 1)) return false;
        SolveRightWithLowerTransposed(Size(i), Size(k), Tile(k, k), ld, Tile(i, k), ld);
        break;
      case TileStep::Update:
        if (!Await(i, j, k) || !Await(i, k, k + 1) || !Await(j, k, k + 1)) return false;
        if (i == j)
          SubtractGramOfColumnsLower(Size(i), Size(k), Tile(i, k), ld, Tile(i, i), ld);
        else
          SubtractProductTransposed(Size(i), Size(j), Size(k), Tile(i, k), ld, Tile(j, k), ld,
                                    Tile(i, j), ld);
        break;
    }
    Done(i, j).fetch_add(1, std::memory_order_release);
    return true;
  }

  int n_;
  double* a_;
  std::size_t lda_;
  int tiles_;
  std::vector<TileTask> tasks_;
  std::vector<std::atomic<int>> done_;
  std::atomic<std::size_t> next_{0};
  std::atomic<int> failed_{0};
};

}  // namespace

int FactorCholeskyLowerTiled(int n, double* a, int lda, int threads) {
  if (n <= 0) return 0;
  // The tiles' kernels run on all the threads at once.
  ReserveDenseKernelCallers(std::max(threads, 1));
  TiledFactor factor(n, a, lda);
  return factor.Run(threads);
}

int FactorCholeskyLowerShared(int n, double* a, int lda, int threads) {
  if (n < kTiledCholeskyOrder) return FactorCholeskyLower(n, a, lda);
  return FactorCholeskyLowerTiled(n, a, lda, threads);
}
