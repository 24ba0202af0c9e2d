#include "AllocationCounting.h"

#include <cstdlib>
#include <new>

thread_local bool CountingAllocations = false;
std::atomic<long> AllocationCount{0};

void* operator new(std::size_t size) {
  if (CountingAllocations) ++AllocationCount;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  return ::operator new(size);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
// The forms that do not throw (the standard library's temporary buffers
// take them) come from the same heap as the others, which free them.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (CountingAllocations) ++AllocationCount;
  return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return ::operator new(size, tag);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
