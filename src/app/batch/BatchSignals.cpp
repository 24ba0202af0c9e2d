#include "app/batch/BatchSignals.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>

#include "app/batch/BatchStatus.h"
#include "platform/ReplacingFile.h"
#include "state/ComputationAbort.h"
#include "state/LoadOptions.h"

namespace {

// Where the run stands for the handler: computing, or not yet known to be
// a run (a first signal ends the run, a second the process), in its last step (a signal waits),
// done (a signal ends the process with the run's code).
enum class EndSignalPhase : int { Running, LastStep, Done };

// Shared with the handler, which may run on any thread: lock-free atomics
// only.
std::atomic<int> EndSignalNumber{0};
std::atomic<EndSignalPhase> EndSignalPhaseNow{EndSignalPhase::Running};
std::atomic<int> EndSignalExitCode{0};
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<EndSignalPhase>::is_always_lock_free);

// Each signal whose default action ends the process and that callers send
// to ask a program to end: kill and schedulers at their time limit
// (SIGTERM), Ctrl+C (SIGINT), a closed terminal (SIGHUP), Ctrl+\ (SIGQUIT),
// the soft CPU-time limit (SIGXCPU, ulimit -t and schedulers), schedulers'
// warnings before their end (SIGUSR1, SIGUSR2) and a time limit set as an
// alarm (SIGALRM, `timeout -s ALRM`). The program itself uses none of them.
constexpr int kCaughtEndSignals[] = {SIGTERM, SIGINT,  SIGHUP,  SIGQUIT,
                                     SIGXCPU, SIGUSR1, SIGUSR2, SIGALRM};

void EndSignalSet(::sigset_t& set) {
  sigemptyset(&set);
  for (const int s : kCaughtEndSignals) sigaddset(&set, s);
}

struct sigaction SystemAction() {
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  return plain;
}

// Puts `to` in place of each end signal's action that is `from` (nullptr:
// any). One that the caller ignores (nohup) stays ignored.
void ReplaceEndSignalActions(void (*from)(int), const struct sigaction& to) {
  for (const int s : kCaughtEndSignals) {
    struct sigaction now {};
    if (::sigaction(s, nullptr, &now) != 0 || now.sa_handler == SIG_IGN) continue;
    if (from == nullptr || now.sa_handler == from) ::sigaction(s, &to, nullptr);
  }
}

// Only async-signal-safe calls here: atomics, sigaction, unlink, raise, _exit.
extern "C" void OnBatchEndSignal(int signal) {
  const EndSignalPhase phase = EndSignalPhaseNow.load();
  if (phase == EndSignalPhase::Done) ::_exit(EndSignalExitCode.load());
  int none = 0;
  const bool first = EndSignalNumber.compare_exchange_strong(none, signal);
  if (phase == EndSignalPhase::LastStep) return;
  if (first) {
    ComputationAbort.RequestEnd();
    return;
  }
  // Past the soft CPU-time limit the system sends SIGXCPU again every
  // second of CPU time, which is no caller insisting: the run goes on
  // ending as the first signal asked (the hard limit ends it by SIGKILL).
  if (signal == SIGXCPU) return;
  // The caller insists: the default action, which ends the process by this
  // signal once the handler returns (the signal is blocked until then). The
  // hidden temporaries of files being written go first, so that nothing of
  // the unfinished run stays behind under a name of its own.
  platform::RemoveOpenTemporaries();
  const struct sigaction plain = SystemAction();
  ::sigaction(signal, &plain, nullptr);
  ::raise(signal);
}

}  // namespace

void HoldEndSignals() {
  ::sigset_t held;
  EndSignalSet(held);
  ::sigprocmask(SIG_BLOCK, &held, nullptr);
}

void CatchEndSignals() {
  struct sigaction action {};
  action.sa_handler = OnBatchEndSignal;
  EndSignalSet(action.sa_mask);
  // Reads and writes in progress go on; the run notices the flag itself.
  action.sa_flags = SA_RESTART;
  ReplaceEndSignalActions(nullptr, action);
  ::sigset_t held;
  EndSignalSet(held);
  ::sigprocmask(SIG_UNBLOCK, &held, nullptr);
}

void LeaveEndSignalsToTheSystem() {
  ReplaceEndSignalActions(OnBatchEndSignal, SystemAction());
  if (const int signal = EndSignalNumber.load(); signal != 0) ::raise(signal);
}

int BatchEndSignal() {
  return EndSignalNumber.load();
}

std::string SignalName(int signal) {
  switch (signal) {
    case SIGTERM:
      return "SIGTERM";
    case SIGINT:
      return "SIGINT";
    case SIGHUP:
      return "SIGHUP";
    case SIGQUIT:
      return "SIGQUIT";
    case SIGXCPU:
      return "SIGXCPU";
    case SIGUSR1:
      return "SIGUSR1";
    case SIGUSR2:
      return "SIGUSR2";
    case SIGALRM:
      return "SIGALRM";
    default:
      return "signal " + std::to_string(signal);
  }
}

bool NoteBatchEndedBySignal(const std::string& when) {
  const int signal = BatchEndSignal();
  if (signal == 0 || BatchStatus.Code == BatchExitCode::TerminatedBySignal) return signal != 0;
  std::string reason = "the run was ended by " + SignalName(signal) + " (signal " +
                       std::to_string(signal) + ") " + when +
                       ", before it was complete; the results it had written were removed";
  if (BatchStatus.Failed()) reason += " (it had failed before: " + BatchStatus.Reason + ")";
  const std::string line = "taluvo batch: " + reason + "\n";
  std::fputs(line.c_str(), stderr);
  DebugLog(nullptr, line);
  BatchStatus.Code = BatchExitCode::TerminatedBySignal;
  BatchStatus.Reason = reason;
  return true;
}

int BeginBatchLastStep() {
  EndSignalPhaseNow.store(EndSignalPhase::LastStep);
  return EndSignalNumber.load();
}

void EndBatchLastStep(int exitCode) {
  EndSignalExitCode.store(exitCode);
  EndSignalPhaseNow.store(EndSignalPhase::Done);
}
