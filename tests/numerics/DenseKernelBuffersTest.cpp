// The linear-algebra library's buffers under a limit of address space: a
// reservation the system refuses throws at once (the library itself would
// retry its mapping without end), and the kernels then still run on the
// buffers reserved before.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "numerics/DenseKernels.h"
#include "support/TestSupport.h"

namespace {

// The address space the process maps now, in bytes.
rlim_t MappedBytes() {
  std::ifstream status("/proc/self/statm");
  unsigned long long pages = 0;
  status >> pages;
  return static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
}

}  // namespace

TEST(DenseKernelBuffers, ARefusedReservationThrowsInsteadOfHanging) {
  // One caller's buffer while memory is plentiful, then a limit that leaves
  // room for a little more than the process holds.
  ReserveDenseKernelCallers(1);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const rlim_t limit = MappedBytes() + (rlim_t{64} << 20);
    const rlimit lowered{limit, limit};
    if (::setrlimit(RLIMIT_AS, &lowered) != 0) ::_exit(10);
    try {
      // More callers than any test before reserved (each reservation is
      // kept for the process, and a count already held asks for nothing):
      // one more buffer of 128 MB does not fit in 64 MB.
      ReserveDenseKernelCallers(4096);
      ::_exit(11);
    } catch (const std::bad_alloc&) {
    }
    // The buffer reserved before still serves a kernel of the library.
    std::vector<double> a(64 * 64, 0.0), c(64 * 64, 0.0);
    for (int i = 0; i < 64; ++i) a[static_cast<std::size_t>(i * 64 + i)] = 2.0;
    AddGramLower(64, 64, a.data(), 64, c.data(), 64);
    ::_exit(c[0] == 4.0 && c[65] == 4.0 ? 0 : 12);
  }
  EXPECT_EQ(WaitForChildWithin(pid, kEventWaitSeconds), 0);
}
