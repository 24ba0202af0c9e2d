#include "app/batch/BatchSignals.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "app/batch/BatchStatus.h"
#include "state/ComputationAbort.h"
#include "state/LoadOptions.h"

namespace {

// Where the run stands for the handler: computing, or not yet known to be
// a run (the first signal ends the run, any later one is the same request),
// reading its parameter file (the first signal ends the process by itself),
// in its last step (a signal waits), done (a signal ends the process with
// the run's code).
enum class EndSignalPhase : int { Running, Reading, LastStep, Done };

// Shared with the handler, which may run on any thread: lock-free atomics
// only.
std::atomic<int> EndSignalNumber{0};
std::atomic<EndSignalPhase> EndSignalPhaseNow{EndSignalPhase::Running};
std::atomic<int> EndSignalExitCode{0};
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<EndSignalPhase>::is_always_lock_free);

// Every signal whose default action ends the process asks a batch run to
// end, whoever sends it: kill and schedulers at their time limit (SIGTERM),
// Ctrl+C (SIGINT), a closed terminal (SIGHUP), Ctrl+\ (SIGQUIT), the soft
// CPU-time limit (SIGXCPU), schedulers' warnings (SIGUSR1, SIGUSR2, a
// real-time signal), a time limit set as an alarm or a timer (SIGALRM,
// SIGVTALRM, SIGPROF), a power failure (SIGPWR), SIGIO, SIGSTKFLT, and the
// real-time signals up to SIGRTMAX. Left to the system are those that the
// handler cannot or must not take:
// - whose default action does not end the process (they are ignored, stop
//   or continue it);
// - SIGKILL and SIGSTOP, which no program can catch;
// - the signals of a fault in the program itself (SIGSEGV, SIGBUS, SIGFPE,
//   SIGILL, SIGTRAP, SIGSYS, and SIGABRT, which the program's own checks
//   raise): after one, nothing the program would still write can be trusted;
// - those the program uses itself: SIGPIPE (a batch run ignores it: a line
//   to a stream without a reader is lost, not the run) and SIGXFSZ (ignored:
//   a write past the file size limit fails and is reported);
// - those the C library keeps for its threads (between the standard
//   signals and SIGRTMIN), which it lets no one catch or block.
// A signal whose action is no longer the default when main starts (a
// library's handler) belongs to that library and is left as it is.
bool LeftToTheSystem(int signal) {
  switch (signal) {
    case SIGCHLD:
    case SIGCONT:
    case SIGURG:
    case SIGWINCH:
    case SIGSTOP:
    case SIGTSTP:
    case SIGTTIN:
    case SIGTTOU:
    case SIGKILL:
    case SIGSEGV:
    case SIGBUS:
    case SIGFPE:
    case SIGILL:
    case SIGTRAP:
    case SIGSYS:
    case SIGABRT:
    case SIGPIPE:
    case SIGXFSZ:
      return true;
    default:
      return false;
  }
}

// Calls take(signal) for each signal taken as an end request, from 1 to
// SIGRTMAX. Async-signal-safe: SIGRTMAX only reads what the C library set
// up before any of the program's code ran.
template <typename Take>
void ForEachEndSignal(Take take) {
  const int last = SIGRTMAX;
  for (int s = 1; s <= last; ++s) {
    if (s > SIGSYS && s < SIGRTMIN) continue;
    if (!LeftToTheSystem(s)) take(s);
  }
}

void EndSignalSet(::sigset_t& set) {
  sigemptyset(&set);
  ForEachEndSignal([&set](int s) { sigaddset(&set, s); });
}

struct sigaction SystemAction() {
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  return plain;
}

// Puts `to` in place of each end signal's action that is `from`. One that
// the caller ignores (nohup) stays ignored, and one that a library handles
// stays the library's.
void ReplaceEndSignalActions(void (*from)(int), const struct sigaction& to) {
  ForEachEndSignal([from, &to](int s) {
    struct sigaction now {};
    if (::sigaction(s, nullptr, &now) != 0 || (now.sa_flags & SA_SIGINFO) != 0) return;
    if (now.sa_handler == from) ::sigaction(s, &to, nullptr);
  });
}

// The signal's own action, the system's, ends the process now. Returns
// only where that action does not end it.
void EndBySignalNow(int signal) {
  const struct sigaction plain = SystemAction();
  ::sigaction(signal, &plain, nullptr);
  ::sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
}

// Only async-signal-safe calls here: atomics, signal actions and masks,
// raise and _exit.
extern "C" void OnBatchEndSignal(int signal) {
  const EndSignalPhase phase = EndSignalPhaseNow.load();
  if (phase == EndSignalPhase::Done) ::_exit(EndSignalExitCode.load());
  int none = 0;
  const bool first = EndSignalNumber.compare_exchange_strong(none, signal);
  // Nothing is claimed or written while the parameter file is read, and
  // where the report would go may not be known yet: the program ends as it
  // would without the handler, leaving the folder as it was.
  if (first && phase == EndSignalPhase::Reading) EndBySignalNow(signal);
  if (first && phase != EndSignalPhase::LastStep) ComputationAbort.RequestEnd();
  // Whatever comes after the first while the run ends is the same request
  // again, not a new one: one request reaches a run more than once (timeout
  // and a terminal's Ctrl+C send it to the program and to its process group,
  // a real-time signal is queued, SIGXCPU repeats every second past the soft
  // limit, a scheduler repeats SIGTERM before its SIGKILL, and its warning
  // may come before its SIGTERM). Ended here, the run would leave neither
  // report nor flag after its claim removed the earlier ones; it ends within
  // its next check anyway, and SIGKILL is there for a caller that will not
  // wait for that.
}

}  // namespace

void HoldEndSignals() {
  ::sigset_t held;
  EndSignalSet(held);
  ::sigprocmask(SIG_BLOCK, &held, nullptr);
}

void CatchEndSignals() {
  // Catching begins the watch: no signal has asked this run to end and no
  // last step was taken. At the program's start that is how the process
  // begins; a process that begins a run again (a child forked from one
  // whose run ended) would otherwise end at the first signal with that
  // run's exit code. Set before any held signal is let in below.
  EndSignalNumber.store(0);
  EndSignalExitCode.store(0);
  EndSignalPhaseNow.store(EndSignalPhase::Running);
  struct sigaction action {};
  action.sa_handler = OnBatchEndSignal;
  EndSignalSet(action.sa_mask);
  // Reads and writes in progress go on; the run notices the flag itself.
  action.sa_flags = SA_RESTART;
  ReplaceEndSignalActions(SIG_DFL, action);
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
  if (signal >= SIGRTMIN && signal <= SIGRTMAX)
    return signal == SIGRTMIN ? "SIGRTMIN" : "SIGRTMIN+" + std::to_string(signal - SIGRTMIN);
  if (const char* abbreviation = ::sigabbrev_np(signal); abbreviation != nullptr)
    return std::string("SIG") + abbreviation;
  return "signal " + std::to_string(signal);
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

ParameterFileReading::ParameterFileReading() {
  EndSignalPhase running = EndSignalPhase::Running;
  EndSignalPhaseNow.compare_exchange_strong(running, EndSignalPhase::Reading);
}

ParameterFileReading::~ParameterFileReading() {
  EndSignalPhase reading = EndSignalPhase::Reading;
  EndSignalPhaseNow.compare_exchange_strong(reading, EndSignalPhase::Running);
}

int BeginBatchLastStep() {
  EndSignalPhaseNow.store(EndSignalPhase::LastStep);
  return EndSignalNumber.load();
}

void EndBatchLastStep(int exitCode) {
  EndSignalExitCode.store(exitCode);
  EndSignalPhaseNow.store(EndSignalPhase::Done);
}
