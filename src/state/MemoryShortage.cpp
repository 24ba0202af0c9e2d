/*
 * Records the first refused allocation and, if asked, sets ComputationAbort at every refusal.
 */
#include "state/MemoryShortage.h"

#include "state/ComputationAbort.h"

MemoryShortageRecord MemoryShortage;

void NoteMemoryShortage(const std::string& what) {
  if (MemoryShortage.What.empty()) MemoryShortage.What = what;
  if (MemoryShortage.StopsTheComputation) ComputationAbort = true;
}
