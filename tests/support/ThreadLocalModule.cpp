// A library loaded at run time with a thread-local of its own, as the
// toolkit's plugins bring: the C library allocates each thread's block of it
// on first use.

extern "C" long* ThreadLocalSlot();

extern "C" long* ThreadLocalSlot() {
  static thread_local long slot = 0;
  return &slot;
}
