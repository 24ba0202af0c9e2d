#include "numerics/SharedWork.h"

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "platform/Thread.h"

namespace {

class Helper : public platform::Thread {
 public:
  explicit Helper(const std::function<void()>& work) : work_(work) {}

 protected:
  int Run() override {
    work_();
    return 0;
  }

 private:
  const std::function<void()>& work_;
};

}  // namespace

void RunOnThreads(int threads, const std::function<void()>& work) {
  std::vector<std::unique_ptr<Helper>> helpers;
  for (int t = 1; t < threads; ++t) {
    auto helper = std::make_unique<Helper>(work);
    if (helper->Start()) helpers.push_back(std::move(helper));
  }
  work();
  for (auto& helper : helpers) helper->WaitForExit();
}

namespace {

constexpr std::uint64_t kPieceBits = 0xFFFF;
// How long the helper spins for the next job before it sleeps.
constexpr auto kPieceSpin = std::chrono::microseconds(200);

std::uint32_t TicketOf(std::uint64_t state) {
  return static_cast<std::uint32_t>(state >> 32);
}

}  // namespace

class PieceSharing::Helper : public platform::Thread {
 public:
  explicit Helper(PieceSharing& owner) : owner_(owner) {}

 protected:
  int Run() override {
    std::uint32_t seen = 0;
    for (;;) {
      std::uint64_t state = owner_.state_.load(std::memory_order_acquire);
      auto spinUntil = std::chrono::steady_clock::now() + kPieceSpin;
      for (int spin = 0; TicketOf(state) == seen && !owner_.Stopping(); ++spin) {
        if (spin % 64 == 63 && std::chrono::steady_clock::now() > spinUntil) {
          owner_.state_.wait(state, std::memory_order_acquire);
          spinUntil = std::chrono::steady_clock::now() + kPieceSpin;
        }
        state = owner_.state_.load(std::memory_order_acquire);
      }
      if (owner_.Stopping()) return 0;
      seen = TicketOf(state);
      owner_.TakePieces(seen);
    }
  }

 private:
  PieceSharing& owner_;
};

PieceSharing::PieceSharing(bool withHelper) : helperWanted_(withHelper) {}

PieceSharing::~PieceSharing() {
  if (!helper_) return;
  stop_.store(true, std::memory_order_release);
  // A new ticket wakes a sleeping helper, which then sees the stop.
  state_.store(static_cast<std::uint64_t>(ticket_ + 1) << 32, std::memory_order_release);
  state_.notify_all();
  helper_->WaitForExit();
}

void PieceSharing::TakePieces(std::uint32_t ticket) {
  std::uint64_t state = state_.load(std::memory_order_acquire);
  for (;;) {
    if (TicketOf(state) != ticket) return;
    const std::uint64_t next = state & kPieceBits, count = (state >> 16) & kPieceBits;
    if (next >= count) return;
    if (!state_.compare_exchange_weak(state, state + 1, std::memory_order_acq_rel)) continue;
    // The job's fields stay as they are until every piece has finished.
    (*piece_)(static_cast<int>(next));
    finished_.fetch_add(1, std::memory_order_release);
    state = state_.load(std::memory_order_acquire);
  }
}

void PieceSharing::Run(int count, const std::function<void(int)>& piece) {
  if (count <= 0) return;
  if (helperWanted_ && !helper_) {
    auto helper = std::make_unique<Helper>(*this);
    if (helper->Start()) helper_ = std::move(helper);
    helperWanted_ = false;
  }
  if (!helper_) {
    for (int p = 0; p < count; ++p) piece(p);
    return;
  }
  piece_ = &piece;
  finished_.store(0, std::memory_order_relaxed);
  ++ticket_;
  state_.store(static_cast<std::uint64_t>(ticket_) << 32 | static_cast<std::uint64_t>(count) << 16,
               std::memory_order_release);
  state_.notify_one();
  TakePieces(ticket_);
  for (int spin = 0; finished_.load(std::memory_order_acquire) < count; ++spin)
    if (spin % 1024 == 1023) std::this_thread::yield();
}
