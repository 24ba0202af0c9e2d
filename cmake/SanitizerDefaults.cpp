// Options of the address sanitizer's run-time library that every executable
// of a sanitized build starts with; ASAN_OPTIONS, read after them, still
// overrides each.
//
// intercept_tls_get_addr=0: the run-time library follows each thread's
// dynamic thread-local blocks (those of libraries loaded at run time) so
// that the leak check at exit can scan them. GCC 12's library guesses the
// extent of such a block from the 16 bytes before it whenever the block
// starts 16 bytes past a page boundary; the C library allocates the block
// with malloc, so those bytes are the allocator's own chunk header, and the
// guessed range starts at a small number (an allocation's stack id). The
// leak check then faults while scanning it ("Tracer caught signal 11") and
// fails a process whose work all succeeded, in about one run in a hundred,
// as the heap happens to lie. Only the toolkit's plugins and the libraries
// they bring (the JPEG codec among them) have such blocks, and none of them
// holds memory of ours in a thread-local, so the leak check loses nothing.
extern "C" const char* __asan_default_options();  // NOLINT(bugprone-reserved-identifier)

extern "C" const char* __asan_default_options() {  // NOLINT(bugprone-reserved-identifier)
  return "intercept_tls_get_addr=0";
}
