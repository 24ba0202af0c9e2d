#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/wait.h>

#include "support/TestSupport.h"

// The sanitized build checks every process for leaks at its end, over the
// thread-locals of the libraries it loaded at run time too (the toolkit's
// plugins bring some). A block of theirs that starts 16 bytes past a page
// boundary, as the heap happens to lie, made that check fault ("Tracer
// caught signal 11") and fail a test executable whose tests all passed.
TEST(SanitizedExit, ALoadedLibrarysThreadLocalAtAPageStartLeavesTheLeakCheckWhole) {
  if (!AddressSanitizerRuns()) GTEST_SKIP() << "only the sanitized build checks leaks at exit";
  const ScratchFolder folder;
  const std::string errors = folder.File("errors.txt");
  const std::string line = std::string("env -u ASAN_OPTIONS -u LSAN_OPTIONS ") + TALUVO_EXIT_PROBE +
                           " " + TALUVO_THREAD_LOCAL_MODULE + " 2>" + errors;
  const int status = std::system(line.c_str());
  ASSERT_TRUE(WIFEXITED(status)) << status;
  ASSERT_NE(WEXITSTATUS(status), 4) << "the thread-local's block could not be placed";
  EXPECT_EQ(WEXITSTATUS(status), 0) << ReadWholeFile(errors);
}
