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
//
// A computation of several stages that the user stops as a whole (a Run:
// kernel, normal equations, regularisation scan, the finer solve after it)
// holds its stops (ComputationStopHold): a stop set while it runs reads set
// until the hold ends, whatever the stages after it clear, so no later stage
// starts and the computation can tell that it was stopped.
//
// The flag is also how a refused set-up or a failed step ends what runs
// after it, with its own message shown. Whether the user asked for the stop
// (a key, a click or the close box while a command is busy, a key taken by
// a computation's poll) is kept beside it while the holds stand
// (StopRequested), so that the command can tell a stop from a failure.
class ComputationAbortFlag {
 public:
  bool load(std::memory_order order = std::memory_order_seq_cst) const noexcept {
    return set_.load(order) || endRequested_.load(order) || held_.load(order);
  }
  void store(bool on, std::memory_order order = std::memory_order_seq_cst) noexcept {
    set_.store(on, order);
    if (on && holds_.load(order) > 0) held_.store(true, order);
  }
  operator bool() const noexcept { return load(); }
  ComputationAbortFlag& operator=(bool on) noexcept {
    store(on);
    return *this;
  }
  // The user stops the computation that runs.
  void Stop() noexcept {
    NoteUserStop();
    store(true);
  }
  // The user asked for a stop that the caller carries out by other means
  // (a key taken by a poll, which ends the solve it polled in).
  void NoteUserStop() noexcept {
    if (holds_.load() > 0) userStopped_.store(true);
  }
  // The program is asked to end: every computation stops at its next check.
  void RequestEnd() noexcept { endRequested_.store(true); }
  bool EndRequested() const noexcept { return endRequested_.load(); }
  // Whether a stop came while the holds stood (and they still stand).
  bool StopHeld() const noexcept { return held_.load(); }
  // Whether the user stopped it while the holds stood, or the program is
  // asked to end: a stop, not a failure.
  bool StopRequested() const noexcept { return userStopped_.load() || endRequested_.load(); }
  // A computation that has ended at the user's stop and goes on to finish
  // what it has (a fit evaluates the best point it found once more) lets
  // the stop go: the flag reads clear again, while StopRequested still
  // says that the user stopped it, and a later stop is held anew. A stop
  // that is no user's (a failure) stays held. True when the stop was let go.
  bool TakeUserStop() noexcept {
    if (!userStopped_.load() || endRequested_.load()) return false;
    held_.store(false);
    set_.store(false);
    return true;
  }
  void BeginHold() noexcept { holds_.fetch_add(1); }
  // The last hold's end lets the flag be cleared again; what it reads then
  // is what was last stored.
  void EndHold() noexcept {
    if (holds_.fetch_sub(1) == 1) {
      held_.store(false);
      userStopped_.store(false);
    }
  }

 private:
  static_assert(std::atomic<bool>::is_always_lock_free);
  static_assert(std::atomic<int>::is_always_lock_free);
  std::atomic<bool> set_{false};
  std::atomic<bool> endRequested_{false};
  std::atomic<bool> held_{false};
  std::atomic<bool> userStopped_{false};
  std::atomic<int> holds_{0};
};

extern ComputationAbortFlag ComputationAbort;

// Holds the stops of ComputationAbort while it lives (nested holds end with
// the outermost).
class ComputationStopHold {
 public:
  ComputationStopHold() noexcept { ComputationAbort.BeginHold(); }
  ~ComputationStopHold() { ComputationAbort.EndHold(); }
  ComputationStopHold(const ComputationStopHold&) = delete;
  ComputationStopHold& operator=(const ComputationStopHold&) = delete;
};
