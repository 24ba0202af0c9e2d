#pragma once
// Heap allocations of the lamm test executable are counted while a test
// asks for it, to show that the time loops allocate nothing. Only the asking
// thread's are counted: a thread an earlier test started may still be
// finishing its own work. The counting operator new lives in
// AllocationCounting.cpp.

#include <atomic>

extern thread_local bool CountingAllocations;
extern std::atomic<long> AllocationCount;
