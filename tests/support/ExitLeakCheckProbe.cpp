// Loads the library with a thread-local, makes the block that the C library
// allocates for it on first use start 16 bytes past a page boundary, and
// ends, so that the sanitizer's leak check at exit scans that block.
//   ExitLeakCheckProbe <library>
// Exit 0 when the block lay there; 3 when the library could not be used; 4
// when the block could not be placed (the allocator carved other sizes).

#include <dlfcn.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Every chunk taken stays reachable from here, so the leak check at exit
// reports none of them.
std::array<void*, std::size_t{1} << 16> takenChunks{};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  void* library = ::dlopen(argv[1], RTLD_NOW);
  if (library == nullptr) {
    std::fprintf(stderr, "%s\n", ::dlerror());
    return 3;
  }
  auto* slotOf = reinterpret_cast<long* (*)()>(::dlsym(library, "ThreadLocalSlot"));
  if (slotOf == nullptr) return 3;
  // The sanitizer's allocator carves chunks of one size class from a region
  // in order, 32 bytes apart for a long with its header: take them until the
  // next one starts 16 bytes past a page.
  constexpr std::uintptr_t kPage = 4096;
  constexpr std::uintptr_t kChunk = 32;
  for (void*& taken : takenChunks) {
    taken = std::malloc(sizeof(long));
    if ((reinterpret_cast<std::uintptr_t>(taken) + kChunk) % kPage == 16) break;
  }
  const auto block = reinterpret_cast<std::uintptr_t>(slotOf());
  return block % kPage == 16 ? 0 : 4;
}
