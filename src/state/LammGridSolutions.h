#pragma once
#include <atomic>
#include <cstdint>

// How many Lamm equation solutions the solvers have propagated on a grid,
// counted as each time loop starts (from any worker thread). A model's
// numerical error is known only from a model solved at two resolutions:
// a measurement during which no solution was made (no species simulated,
// a model no grid shapes) compared nothing and measured nothing.
extern std::atomic<std::uint64_t> LammGridSolutions;
