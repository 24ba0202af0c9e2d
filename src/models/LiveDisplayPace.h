#pragma once
// The pace of a running fit's live display (its status block, or the
// distribution and status lines): drawn only where a person may watch the
// window (platform::Backend::WindowsWatched), and at most every
// MarquardtStepDisplayIntervalMs. A simplex iterates far faster than anyone
// reads, and a headless batch run has nobody to show it to; drawing at every
// iteration cost a short fit a twelfth of its time. The fit's end draws its
// own final display, so a skipped showing is never the last word.

#include <cstdint>

class LiveDisplayPace {
 public:
  // True when a showing is due now, which then counts as shown.
  bool Due();

 private:
  std::uint64_t shownMs_ = 0;
  bool shown_ = false;
};
