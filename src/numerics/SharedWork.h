#pragma once
// Work that several threads share by taking its pieces from a counter of
// their own: the calling thread and threads − 1 helpers run `work` until it
// returns; the call returns when all have. A helper the system refuses
// leaves its share to the others.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

void RunOnThreads(int threads, const std::function<void()>& work);

// Many small jobs in a row, each cut into the same fixed pieces, shared by
// the calling thread and one kept helper thread. Starting threads for each
// job would cost about as much as the job; the helper instead spins a
// short while after each job for the next one, then sleeps until one comes.
// The caller takes pieces too and never waits for a helper that has not
// begun, so a sleeping or busy helper only leaves it more to do. Which
// thread computes a piece does not change its bits.
class PieceSharing {
 public:
  // Without a helper every job runs on the calling thread alone.
  explicit PieceSharing(bool withHelper);
  ~PieceSharing();
  PieceSharing(const PieceSharing&) = delete;
  PieceSharing& operator=(const PieceSharing&) = delete;

  // piece(0) ... piece(count − 1), each exactly once; returns when all have
  // run. count < 65536.
  void Run(int count, const std::function<void(int)>& piece);

 private:
  class Helper;
  // Takes and runs pieces of the job `ticket` while there are any left.
  void TakePieces(std::uint32_t ticket);
  bool Stopping() const { return stop_.load(std::memory_order_acquire); }

  // Ticket of the job (high 32 bits), its piece count (next 16) and the
  // next piece to take (low 16): a stale taker's exchange fails on the
  // ticket.
  std::atomic<std::uint64_t> state_{0};
  std::atomic<int> finished_{0};
  std::atomic<bool> stop_{false};
  const std::function<void(int)>* piece_ = nullptr;
  std::uint32_t ticket_ = 0;
  std::unique_ptr<Helper> helper_;
  bool helperWanted_;
};
