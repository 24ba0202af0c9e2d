#pragma once
// The generation of the loaded data as they stand. ScanDataSet.Generation
// moves on with every set of scans made, grown or released; many commands
// also change the scans' radii, signals or times in place (edits,
// corrections, times shifted, another representation of light-scattering
// data), and a result computed from the contents before such a change is
// no result of them. Rather than trust each of those commands to say so,
// the contents are compared here, where every reader of the generation
// passes, with those it was last read with.

#include <cstdint>

// The generation of the data as they stand: where any scan's radii,
// signals, point count, times or speed changed since it was last read,
// whatever changed them, it moves on first (as for a new set: DataChanged
// is set and the distribution of the earlier contents is no longer shown).
std::uint64_t DataGenerationNow();
// The contents as they stand count as generation `before`, where that is
// still the generation in force: for a computation that leaves the data as
// it computed them, and for an edit that moves the model with the data
// (systematic noise taken out of both, the residuals as they were), so
// that the result stays theirs.
void KeepDataGeneration(std::uint64_t before);
