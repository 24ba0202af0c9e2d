#pragma once
// What a run needs of the system's per-process limits, taken before it
// touches its output folder: the number of files it may hold open at once
// (ulimit -n), the size of the files it writes (ulimit -f) and the stack
// of its main thread (ulimit -s) and of the threads it starts. A run that
// found out only while it computed ended after its claim had removed the
// earlier report and flag, with none of its own (the toolkit aborted for
// want of a descriptor, a worker thread overflowed a stack that the stack
// limit had sized, no report fitted under the file size limit).

#include <string>

// What a run lacks after AcquireRunResources, each naming the limit, its
// value and how to raise it; empty where it has what it needs.
struct RunResourceShortfall {
  std::string Files;  // open files: the run cannot write its results
  std::string Stack;  // the main thread's stack: a shortage of memory
  // The file size: the report might not fit. The earlier report stays.
  std::string FileSize;
  // So few open files that even the output folder's lock, the report and
  // the flag cannot be open together.
  bool TooFewToClaim = false;
  bool Any() const { return !Files.empty() || !Stack.empty() || !FileSize.empty(); }
  // The output folder is left as the earlier run left it.
  bool LeavesTheFolder() const { return TooFewToClaim || !FileSize.empty(); }
};

// Raises each soft limit below what a run needs up to that need, as far as
// the hard limit allows, and gives the threads started from now on a stack
// of at least what they need, whatever the stack limit.
RunResourceShortfall AcquireRunResources();
