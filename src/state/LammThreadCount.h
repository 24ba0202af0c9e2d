#pragma once
#include <atomic>

// Number of worker threads that solve a list of Lamm equations; set from the
// preferences, the multiple-threads command and batch files. The list
// runners read it at each call and solve with at least one worker.
extern std::atomic<int> LammThreadCount;

// The most workers of any pool the user can ask for (the Lamm lists, the
// normal equations, the Monte Carlo replicas): each holds its own copy of a
// solver or of the normal equations, so a count of a million asked for
// gigabytes. The preference file, the batch keys and the command's entry
// hold the counts to it.
inline constexpr int MostWorkerThreads = 256;
