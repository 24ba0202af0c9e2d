#pragma once
// An allocation of the analysis that the system refused. The arrays that
// give up quietly (the distribution's kernel, the normal equations) note
// what they could not have here, so that a caller that finds no result can
// say that memory ran out, and for what, instead of an empty model.

#include <string>

struct MemoryShortageRecord {
  // What could not be allocated, with its size; empty while nothing failed.
  std::string What;
};

extern MemoryShortageRecord MemoryShortage;

// Keeps the first shortage of a run: later ones follow from it.
void NoteMemoryShortage(const std::string& what);
