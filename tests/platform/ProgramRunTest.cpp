#include <gtest/gtest.h>

#include <signal.h>

#include <string>

#include "platform/Platform.h"

// A program started to its end gets the system's action for the signals
// that this program ignores for itself (a batch run SIGPIPE, every run
// SIGXFSZ): a script in it ends by them as it would anywhere else (an
// ignored signal stays ignored through exec, and a shell may not take it
// back).
TEST(ProgramRun, AStartedProgramGetsTheSystemsActionForSignalsThisOneIgnores) {
  const struct {
    int signal;
    const char* name;
  } cases[] = {{SIGPIPE, "PIPE"}, {SIGXFSZ, "XFSZ"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    struct sigaction ignore {};
    struct sigaction before {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ASSERT_EQ(::sigaction(c.signal, &ignore, &before), 0);
    platform::ProgramRun run;
    run.program = "/bin/sh";
    // No core file of the shell in the test's folder (SIGXFSZ would dump one).
    run.arguments = {"-c", std::string("ulimit -c 0; kill -") + c.name + " $$; exit 3"};
    const platform::ProgramResult result = platform::RunProgramToEnd(run);
    ::sigaction(c.signal, &before, nullptr);
    EXPECT_EQ(result.end, platform::ProgramEnd::Finished);
    // -1: ended by the signal, not by the exit that follows it.
    EXPECT_EQ(result.exitCode, -1);
  }
}
