#pragma once
// The signals that ask a batch run to end before its time: every signal
// whose default action ends the process, SIGTERM (kill, a scheduler at its
// time limit), SIGINT (Ctrl+C), SIGHUP (the terminal closed), SIGQUIT,
// SIGXCPU (the soft CPU-time limit), SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
// SIGPROF, SIGPWR, SIGIO, SIGSTKFLT and the real-time signals among them;
// not SIGKILL, the signals of a fault in the program itself (SEGV, BUS, FPE,
// ILL, TRAP, SYS, ABRT) nor those it uses itself (PIPE, XFSZ, and those the
// C library keeps for its threads). BatchSignals.cpp gives the reasons.
// The first one stops the computation at its next check
// (ComputationAbort); the run then removes the results it had written and
// ends by the failure road: a report and the flag file that name the signal,
// and the exit code TerminatedBySignal. Any signal after it, the same or
// another, is that request again (one request often comes more than once:
// timeout and Ctrl+C send it to the program and to its process group, a
// real-time signal is queued, SIGXCPU repeats every second): the run still
// ends with its report and flag. Only SIGKILL ends it without them.
//
// While the parameter file is read (ParameterFileReading), the program has
// claimed and written nothing, and may not know yet where its report would
// go: the first of these signals that comes then ends it at once by that
// signal, as it would end without the handler, and the folder keeps the
// earlier run's report, flag and results. A signal that came before the
// reading began is kept for the run, which ends with its report (code 10).
//
// The last step of a run, its report and flag file put in place, is not cut
// short: a signal that comes during it waits for it (a few milliseconds),
// and the run ends as that step says; after it, any of these signals ends the
// program at once with the exit code the report states.

#include <string>

// Holds these signals back (blocks them) from the program's first code,
// before the libraries start: a signal that comes before main stays pending,
// also through the program's restart of itself (the blocked set and the
// pending signals survive execve), and comes in at CatchEndSignals. Only
// async-signal-safe calls: it runs before anything is set up.
void HoldEndSignals();
// The first thing main does: installs the handler (a signal the caller
// ignores, nohup, stays ignored) and lets the held signals in. Until main
// knows what it runs, a signal is only recorded (and the computation asked
// to stop), unless it comes while the parameter file is read.
void CatchEndSignals();
// For a program that is no batch run ending by itself (the window, the
// answer to an option): the signals get the system's action back, and one
// that came since the start ends the program now, by that signal, as it
// would have without the handler.
void LeaveEndSignalsToTheSystem();
// The first signal that asked the run to end; 0 while none did.
int BatchEndSignal();
// "SIGTERM", "SIGINT", "SIGPWR", "SIGRTMIN+3" ... (or "signal N").
std::string SignalName(int signal);
// Records that a signal ended the run (when one did): the exit code
// TerminatedBySignal and a reason naming the signal and `when` ("during the
// step Fit"), replacing an earlier failure, which the reason keeps. True
// when a signal ended it.
bool NoteBatchEndedBySignal(const std::string& when);
// Marks the reading of a parameter file while it lives (see above).
class ParameterFileReading {
 public:
  ParameterFileReading();
  ~ParameterFileReading();
  ParameterFileReading(const ParameterFileReading&) = delete;
  ParameterFileReading& operator=(const ParameterFileReading&) = delete;
};
// The last step begins. Returns the signal that asked the run to end before
// it (0: none, and the run completes as it stands).
int BeginBatchLastStep();
// The last step is done; the program's exit code is exitCode.
void EndBatchLastStep(int exitCode);
