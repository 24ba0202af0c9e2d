#pragma once
// An allocation of the analysis that the system refused. The arrays that
// give up quietly (the distribution's kernel, the normal equations) note
// what they could not have here, so that a caller that finds no result can
// say that memory ran out, and for what, instead of an empty model.

#include <string>

struct MemoryShortageRecord {
  // What could not be allocated, with its size; empty while nothing failed.
  std::string What;
  // Every refusal stops the computation as an interrupt would (a batch
  // run, which ends at the first refusal instead of going on short of
  // memory); otherwise the caller goes on as it can.
  bool StopsTheComputation = false;
};

extern MemoryShortageRecord MemoryShortage;

// Keeps the first shortage of a run: later ones follow from it. Sets
// ComputationAbort when the record says that a refusal stops the
// computation.
void NoteMemoryShortage(const std::string& what);
