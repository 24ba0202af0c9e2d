#pragma once
// The files a batch run writes beside the scans rather than into its output
// folder: the grid file, which a later run with GridfromFile TRUE reads, and
// the saved analysis ~tmppars, which the window offers to restore. They are
// written by the analysis itself, which tells a failure only in a box; the
// run looks at them before and after its steps, so that its report says
// which of them it could not write, and an earlier file left there is not
// taken for this run's.

#include <string>
#include <vector>

#include "app/batch/BatchParameters.h"

class BatchSideFiles {
 public:
  // Takes note of the side files that the run's steps will write, as they
  // stand before the steps.
  explicit BatchSideFiles(const CIniCustomPars& pars);

  // After the steps: for each side file that was not replaced (and, where
  // not every step writes it, that a message says could not be written), a
  // warning
  // naming it, the message the analysis showed about it (taken from
  // `messages`, the boxes it showed) and what stands under its name now.
  // A file that stands there is never removed: nothing proves it is not
  // the user's own.
  std::vector<std::string> NotWritten(const std::vector<std::string>& messages) const;

 private:
  struct Identity {
    bool Exists = false;
    unsigned long long Device = 0, Inode = 0;
    long long ModifiedSeconds = 0, ModifiedNanoseconds = 0;
    bool operator==(const Identity&) const = default;
  };
  struct Expected {
    std::string Path;
    const char* What;   // "the grid file", ...
    const char* Reads;  // who would take an earlier one for this run's
    Identity Before;
    // Written only by some of the steps that may run (a fit of ls-g*(s)
    // keeps no saved analysis): missed only when a message names it.
    bool OnlyWhenTried = false;
  };
  static Identity IdentityOf(const std::string& path);
  std::vector<Expected> expected_;
};

// Each warning on standard error and in the report's FitWarning elements.
void NoteBatchSideFilesNotWritten(const std::vector<std::string>& warnings);
