#include "state/MemoryShortage.h"

MemoryShortageRecord MemoryShortage;

void NoteMemoryShortage(const std::string& what) {
  if (MemoryShortage.What.empty()) MemoryShortage.What = what;
}
