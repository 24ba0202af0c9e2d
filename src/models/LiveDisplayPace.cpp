/*
 * Throttles redraws by the time since the last granted one; refused calls change nothing.
 */
#include "models/LiveDisplayPace.h"

#include "models/LevenbergMarquardt.h"
#include "platform/Platform.h"

bool LiveDisplayPace::Due() {
  platform::Backend& backend = platform::Current();
  if (!backend.WindowsWatched()) return false;
  const std::uint64_t now = backend.TickCountMs();
  // shown_ lets the first watched call through whatever the clock reads.
  if (shown_ && now - shownMs_ < MarquardtStepDisplayIntervalMs) return false;
  shown_ = true;
  shownMs_ = now;
  return true;
}
