/*
 * Starts the count at zero; being atomic, it loses no concurrent increments.
 */
#include "state/LammGridSolutions.h"

std::atomic<std::uint64_t> LammGridSolutions{0};
