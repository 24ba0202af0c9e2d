/*
 * Holds the one program-wide abort flag that computations poll and ComputationStopHold acts on.
 */
#include "state/ComputationAbort.h"

// Starts with no stop, no end request and no holds.
ComputationAbortFlag ComputationAbort;
