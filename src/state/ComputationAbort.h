#pragma once
#include <atomic>

// The interrupt flag of long computations: set by a key press during a run,
// by a failing worker, or by a refused set-up; read by the solvers, the list
// runners and the fits, on the user-interface thread and the workers alike.
//
// A request to end the program (a batch run's SIGTERM, SIGINT, SIGHUP ...)
// sets it for good: many computations clear the flag when they start or
// after they have stopped at it, and a request cleared that way would let
// the next step run to its end. While it stands the flag reads set whatever
// was stored. Every member is lock-free, so a signal handler may call them.
class ComputationAbortFlag {
 public:
  bool load(std::memory_order order = std::memory_order_seq_cst) const noexcept {
    return set_.load(order) || endRequested_.load(order);
  }
  void store(bool on, std::memory_order order = std::memory_order_seq_cst) noexcept {
    set_.store(on, order);
  }
  operator bool() const noexcept { return load(); }
  ComputationAbortFlag& operator=(bool on) noexcept {
    store(on);
    return *this;
  }
  // The program is asked to end: every computation stops at its next check.
  void RequestEnd() noexcept { endRequested_.store(true); }
  bool EndRequested() const noexcept { return endRequested_.load(); }

 private:
  static_assert(std::atomic<bool>::is_always_lock_free);
  std::atomic<bool> set_{false};
  std::atomic<bool> endRequested_{false};
};

extern ComputationAbortFlag ComputationAbort;
