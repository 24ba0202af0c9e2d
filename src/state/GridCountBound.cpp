/*
 * Checks a count against its range before arrays are sized from it. GridCountAllowed lets a count
 * within range pass without touching any state. For another it words the refusal, keeps it if
 * GridCountRefusal is still empty, and sets ComputationAbort each time.
 */
#include "state/GridCountBound.h"

#include <cmath>
#include <cstdio>
#include <mutex>

#include "state/ComputationAbort.h"

GridCountSourcesRecord GridCountSources;
GridCountRefusalRecord GridCountRefusal;

namespace {

// The workers of a Lamm list size their own arrays: the first refusal of
// several at once is kept whole.
std::mutex GridCountRefusalMutex;

std::string CountWords(double count) {
  char text[64];
  // Counts below 1e15 are written with all their digits, 1e9 as 1000000000; "%g" keeps larger ones
  // short, as 1e300 in full would be cut off by the buffer.
  if (std::isfinite(count) && std::fabs(count) < 1e15)
    std::snprintf(text, sizeof text, "%.0f", count);
  else
    std::snprintf(text, sizeof text, "%g", count);
  return text;
}

}  // namespace

std::string GridCountSourceText(const std::string& source) {
  return source.empty() ? "the settings in force" : source;
}

bool GridCountWithin(double count, int fewest, int most) {
  // A NaN fails both comparisons and so lies outside every range.
  return count >= static_cast<double>(fewest) && count <= static_cast<double>(most);
}

std::string GridCountRefusalText(const char* what, double count, int fewest, int most,
                                 const std::string& source) {
  return std::string(what) + " " + CountWords(count) + " (from " + GridCountSourceText(source) +
         ") lies outside the range " + std::to_string(fewest) + " to " + std::to_string(most) +
         "; no array was made for it";
}

bool GridCountAllowed(const char* what, double count, int fewest, int most,
                      const std::string& source) {
  if (GridCountWithin(count, fewest, most)) return true;
  {
    const std::lock_guard<std::mutex> hold(GridCountRefusalMutex);
    // Test and write share one lock, or two workers could both find the record empty.
    if (GridCountRefusal.What.empty())
      GridCountRefusal.What = GridCountRefusalText(what, count, fewest, most, source);
  }
  ComputationAbort = true;
  return false;
}
