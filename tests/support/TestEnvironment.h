#pragma once
// The folders a test run writes into. A test executable (and the fuzz
// replay) makes one fresh folder for its whole run and points HOME, the XDG
// folders and TMPDIR into it and works inside it, so that the tests, the toolkit and every
// program the tests start leave nothing of theirs in the tester's home or
// under a fixed name in the shared temporary folder, and another account's
// earlier run is never in the way. The folder is removed at the end.

#include <string>

#include <sys/types.h>

namespace testsupport {

class RunFolder {
 public:
  // Makes the folder and points the environment into it; a process started
  // by a test (a death test's child, the program itself) finds the
  // environment set and uses its starter's folder.
  RunFolder();
  // Removes the folder, in the process that made it only.
  ~RunFolder();
  RunFolder(const RunFolder&) = delete;
  RunFolder& operator=(const RunFolder&) = delete;
  // Empty when the folder could not be made (the run then goes on with the
  // environment it was given, and says so).
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  pid_t owner_ = 0;
};

}  // namespace testsupport
