#include "app/batch/RunResources.h"

#include <pthread.h>
#include <sys/resource.h>

#include <cstddef>
#include <string>

namespace {

// Files a run holds open at once: the three standard streams, the output
// folder's lock, a scan or parameter file being read, a result file with
// its temporary and the folder it brings to the disk, the diagnostics log,
// and the toolkit's own (its event and wake-up descriptors, fonts). Runs of
// the bundled example need 10; the rest is room for what the libraries may
// open beside them.
constexpr rlim_t kFilesNeeded = 64;
// A refused run holds the lock, the flag's and the report's temporaries and
// the folder it brings to the disk beside the standard streams; a sanitized
// build's checks open a pipe of their own besides.
constexpr rlim_t kFilesToClaim = 10;

// The main thread's deepest stack (reading, fitting, the toolkit's fonts,
// writing the results) reached 132 kB in the sanitized build for the
// bundled example; the soft limit is raised to the usual 8 MB where it lies
// lower, and a hard limit below twice that deepest stack refuses the run.
constexpr rlim_t kMainStackWanted = rlim_t{8} << 20;
constexpr rlim_t kMainStackFloor = rlim_t{256} << 10;

// A worker thread's deepest stack (a Lamm solution, its formatted notes)
// passes 64 kB in the sanitized build; the system sizes a new thread's
// stack by the stack limit, which a small `ulimit -s` makes too small.
constexpr std::size_t kThreadStack = std::size_t{8} << 20;

// The largest file a run writes (the screenshot, a table of many scans)
// has no bound known before the run: the soft file size limit is raised as
// far as the hard one allows. Below kFileSizeFloor the run is refused
// before its claim, which would otherwise remove the earlier report for a
// run that cannot write its own: a report takes some 4 kB and a line per
// scan file (a hundred with long paths some 30 kB). A report larger still
// (a long PassThrough) that passes the limit is told by the flag.
constexpr rlim_t kFileSizeFloor = rlim_t{256} << 10;

std::string KiB(rlim_t bytes) {
  return std::to_string(bytes >> 10) + " kB";
}

// Raises the soft limit of `resource` to `wanted` where it lies lower, as
// far as the hard limit allows; the soft limit it then has.
rlim_t RaiseSoftLimit(int resource, rlim_t wanted) {
  rlimit limit{};
  if (::getrlimit(resource, &limit) != 0) return RLIM_INFINITY;
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted) {
    const rlim_t raised =
        limit.rlim_max == RLIM_INFINITY || limit.rlim_max > wanted ? wanted : limit.rlim_max;
    rlimit lifted = limit;
    lifted.rlim_cur = raised;
    if (::setrlimit(resource, &lifted) == 0) limit.rlim_cur = raised;
  }
  return limit.rlim_cur;
}

// New threads get at least kThreadStack, whatever the stack limit says.
void WidenThreadStacks() {
  pthread_attr_t defaults;
  if (::pthread_getattr_default_np(&defaults) != 0) return;
  std::size_t size = 0;
  if (::pthread_attr_getstacksize(&defaults, &size) == 0 && size < kThreadStack &&
      ::pthread_attr_setstacksize(&defaults, kThreadStack) == 0)
    ::pthread_setattr_default_np(&defaults);
  ::pthread_attr_destroy(&defaults);
}

}  // namespace

RunResourceShortfall AcquireRunResources() {
  WidenThreadStacks();
  RunResourceShortfall lacking;
  const rlim_t files = RaiseSoftLimit(RLIMIT_NOFILE, kFilesNeeded);
  lacking.TooFewToClaim = files < kFilesToClaim;
  if (files < kFilesNeeded)
    lacking.Files = "the limit of open files (ulimit -n) is " + std::to_string(files) +
                    ", and a run needs " + std::to_string(kFilesNeeded) +
                    " (its result files, the output folder's lock and the window layer's "
                    "own); raise it (ulimit -n " +
                    std::to_string(kFilesNeeded) + " or more)";
  if (const rlim_t size = RaiseSoftLimit(RLIMIT_FSIZE, RLIM_INFINITY); size < kFileSizeFloor)
    lacking.FileSize = "the file size limit (ulimit -f) is " + std::to_string(size) +
                       " bytes, and a run's report needs " + KiB(kFileSizeFloor) +
                       "; raise it (ulimit -f unlimited)";
  if (const rlim_t stack = RaiseSoftLimit(RLIMIT_STACK, kMainStackWanted); stack < kMainStackFloor)
    lacking.Stack = "the stack limit (ulimit -s) is " + KiB(stack) + ", and a run needs " +
                    KiB(kMainStackFloor) + "; raise it (ulimit -s " +
                    std::to_string(kMainStackWanted >> 10) + ")";
  return lacking;
}
