#include "numerics/DenseKernels.h"

#include <cblas.h>
#include <immintrin.h>
#include <lapacke.h>

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "state/MemoryShortage.h"

// Ends the library's pool of worker threads; exported by the library (its
// fork handler uses it) but not declared in its header. The pool is started
// again only by a call that asks for more than one thread, which after
// openblas_set_num_threads(1) none does.
extern "C" void blas_thread_shutdown_(void);
// The library's own buffers, one per call running at a time; exported, not
// declared in its header.
extern "C" void* blas_memory_alloc(int procpos);
extern "C" void blas_memory_free(void* buffer);

namespace {

// Each call that runs at the same time as another takes a buffer of the
// library's, which maps it on first need and keeps it. When the mapping
// is refused the library tries again without end: a run short of address
// space would hang there. So the buffers are mapped here, before the calls
// need them, after a mapping of the same size has been tried.
constexpr std::size_t kLibraryBufferBytes = (std::size_t{128} << 20) + (std::size_t{1} << 20);

std::mutex bufferMutex;
std::atomic<int> reservedBuffers{0};

bool AddressSpaceFor(int buffers) {
  std::vector<void*> probes;
  bool enough = true;
  for (int b = 0; b < buffers && enough; ++b) {
    void* p = mmap(nullptr, kLibraryBufferBytes, PROT_NONE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    enough = p != MAP_FAILED;
    if (enough) probes.push_back(p);
  }
  for (void* p : probes) munmap(p, kLibraryBufferBytes);
  return enough;
}

// Set by the restart below: "unset", or "was:" and the value the caller
// gave OPENBLAS_NUM_THREADS, which the program's own environment gets back.
constexpr const char* kOneThreadMark = "TALUVO_LIBRARY_POOL_HELD";
constexpr const char* kWasUnset = "unset";
constexpr const char* kWasValue = "was:";

void HoldLibraryToOneThread() {
  static std::once_flag once;
  std::call_once(once, [] { openblas_set_num_threads(1); });
  ReserveDenseKernelCallers(1);
}

// The processors the caller let the program run on, while the libraries
// start on one of them (StartLibraryWithoutPool). Both are constant
// initialised: the start sets them before the program's static objects.
cpu_set_t callersProcessors;
bool processorsHeld = false;

// Every thread of the process gets the caller's processors back (a library
// that started a thread while they were held gave it the one processor).
void GiveProcessorsBack() {
  if (!processorsHeld) return;
  processorsHeld = false;
  sched_setaffinity(0, sizeof callersProcessors, &callersProcessors);
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (const dirent* task = readdir(tasks))
      if (const int tid = std::atoi(task->d_name); tid > 0)
        sched_setaffinity(tid, sizeof callersProcessors, &callersProcessors);
    closedir(tasks);
  }
}

// The library starts one thread per core while it is loaded, and each spins
// (sched_yield) for a while before it sleeps; held to one thread only at the
// first dense kernel, a whole batch run spent some 8 % of its CPU time so.
// This holds it, and ends a pool that started all the same, while the
// program's static objects are made: after the libraries' own start, before
// main.
struct LibraryHeldAtStart {
  LibraryHeldAtStart() {
    GiveProcessorsBack();
    openblas_set_num_threads(1);
    blas_thread_shutdown_();
    // The caller's environment again, for the programs it starts.
    if (const char* mark = std::getenv(kOneThreadMark); mark != nullptr) {
      const std::string was = mark;
      if (was.starts_with(kWasValue))
        setenv("OPENBLAS_NUM_THREADS", was.c_str() + std::strlen(kWasValue), 1);
      else
        unsetenv("OPENBLAS_NUM_THREADS");
      unsetenv(kOneThreadMark);
    }
  }
} const heldAtStart;

// The path a mapping of this process's memory was made from (as the
// kernel names it, like /proc/self/exe), empty when it cannot be told.
// Plain system calls: this runs before any library has started.
std::size_t MappedFileOf(const void* address, char* path, std::size_t size) {
  const int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  static char text[1 << 16];
  const auto wanted = reinterpret_cast<std::uintptr_t>(address);
  std::size_t held = 0, found = 0;
  bool done = false;
  while (!done) {
    const ssize_t n = read(fd, text + held, sizeof text - 1 - held);
    if (n <= 0) break;
    held += static_cast<std::size_t>(n);
    text[held] = '\0';
    char* line = text;
    for (char* end = std::strchr(line, '\n'); end != nullptr && !done;
         line = end + 1, end = std::strchr(line, '\n')) {
      *end = '\0';
      // "from-to perms offset dev inode    path"
      char* rest = nullptr;
      const std::uintptr_t from = std::strtoull(line, &rest, 16);
      const std::uintptr_t to = *rest == '-' ? std::strtoull(rest + 1, &rest, 16) : 0;
      if (wanted >= from && wanted < to) {
        done = true;
        const char* name = std::strchr(line, '/');
        if (name != nullptr && std::strlen(name) < size) {
          found = std::strlen(name);
          std::memcpy(path, name, found + 1);
        }
      }
    }
    // The unfinished last line moves to the front.
    held = std::strlen(line);
    std::memmove(text, line, held);
  }
  close(fd);
  return found;
}

// Runs the process on one of the caller's processors until the start above
// gives them back. The library sizes its pool by the processors the process
// may run on (whatever its thread count says): on one, it starts none. The
// libraries that start meanwhile see one processor too (the OpenMP runtime,
// which only the window toolkit's hashing library uses, takes it as its
// default team). False when the processors cannot be told or set.
bool HoldProcessorsWhileLibrariesStart() {
  if (sched_getaffinity(0, sizeof callersProcessors, &callersProcessors) != 0) return false;
  int processor = sched_getcpu();
  if (processor < 0 || processor >= CPU_SETSIZE || !CPU_ISSET(processor, &callersProcessors)) {
    processor = 0;
    while (processor < CPU_SETSIZE && !CPU_ISSET(processor, &callersProcessors)) ++processor;
    if (processor == CPU_SETSIZE) return false;
  }
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(processor, &one);
  if (sched_setaffinity(0, sizeof one, &one) != 0) return false;
  processorsHeld = true;
  return true;
}

// The library starts its pool while it is loaded, and each of its threads
// maps a buffer at once, retrying without end when the mapping is refused:
// under a limit of address space the program hung (with any count but 1,
// also 0 or a word) or died before its first line. The pool is kept from
// starting: before any library's start, a program whose environment does
// not set the library's thread count to exactly 1 runs on one processor
// while the libraries start. Only where that cannot be done does it start
// itself again with the count 1 (which loads every library a second time,
// some 0.1 s on a busy machine), and a mark of what the caller had set,
// which the start above puts back. The restart runs the program's own file by its resolved name
// (so that the process is named after it, not "exe") with the caller's
// argv[0]; only when the running image is that file: a program started
// through the dynamic loader (ld-linux... taluvo) would restart the loader
// without its arguments, and goes on as it is. So does a program where the
// restart is not possible.
void StartLibraryWithoutPool(int /*argc*/, char** argv, char** envp) {
  constexpr std::size_t kMostVariables = 4096;
  static char* environment[kMostVariables + 3];
  static char mark[64 + 4096];
  std::snprintf(mark, sizeof mark, "%s=%s", kOneThreadMark, kWasUnset);
  constexpr const char* kCount = "OPENBLAS_NUM_THREADS=";
  const std::size_t countLength = std::strlen(kCount), markLength = std::strlen(kOneThreadMark);
  std::size_t n = 0, kept = 0;
  for (; envp != nullptr && envp[n] != nullptr; ++n) {
    if (std::strncmp(envp[n], kOneThreadMark, markLength) == 0 && envp[n][markLength] == '=')
      return;  // restarted already
    if (std::strncmp(envp[n], kCount, countLength) == 0) {
      const char* value = envp[n] + countLength;
      if (std::strcmp(value, "1") == 0) return;
      if (std::strlen(value) >= 4096) return;
      std::snprintf(mark, sizeof mark, "%s=%s%s", kOneThreadMark, kWasValue, value);
      continue;
    }
    if (kept >= kMostVariables) return;
    environment[kept++] = envp[n];
  }
  if (HoldProcessorsWhileLibrariesStart()) return;
  static char self[4096], image[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return;
  self[length] = '\0';
  const auto start = reinterpret_cast<const void*>(&StartLibraryWithoutPool);
  if (MappedFileOf(start, image, sizeof image) == 0 || std::strcmp(self, image) != 0) return;
  static char count[] = "OPENBLAS_NUM_THREADS=1";
  environment[kept] = count;
  environment[kept + 1] = mark;
  environment[kept + 2] = nullptr;
  execve(self, argv, environment);
}

}  // namespace

// Runs before the start of the libraries the program loads.
__attribute__((section(".preinit_array"),
               used)) void (*const kStartLibraryWithoutPool)(int, char**,
                                                             char**) = StartLibraryWithoutPool;

void ReserveDenseKernelCallers(int callers) {
  if (reservedBuffers.load(std::memory_order_acquire) >= callers) return;
  std::lock_guard<std::mutex> lock(bufferMutex);
  const int more = callers - reservedBuffers.load(std::memory_order_relaxed);
  if (more <= 0) return;
  if (!AddressSpaceFor(more)) {
    NoteMemoryShortage(
        "the buffers of the linear-algebra library for " + std::to_string(callers) +
        " threads at once (" +
        std::to_string((kLibraryBufferBytes >> 20) * static_cast<std::size_t>(more)) +
        " MB more) could not be mapped");
    throw std::bad_alloc();
  }
  // Held all at once, so that each is a buffer of its own.
  std::vector<void*> held;
  for (int b = 0; b < more; ++b) held.push_back(blas_memory_alloc(0));
  for (void* buffer : held) blas_memory_free(buffer);
  reservedBuffers.store(callers, std::memory_order_release);
}

void AddGramLower(int n, int k, const double* a, int lda, double* c, int ldc) {
  if (n <= 0 || k <= 0) return;
  HoldLibraryToOneThread();
  cblas_dsyrk(CblasColMajor, CblasLower, CblasTrans, n, k, 1.0, a, lda, 1.0, c, ldc);
}

void SetGramLower(int n, int k, const double* a, int lda, double* c, int ldc) {
  if (n <= 0) return;
  HoldLibraryToOneThread();
  cblas_dsyrk(CblasColMajor, CblasLower, CblasTrans, n, k, 1.0, a, lda, 0.0, c, ldc);
}

namespace {

// The tile of c that one pass keeps in registers: 16 rows (two vectors of
// eight) by 6 columns, twelve accumulators; each row of the block costs two
// vector loads, six broadcasts and twelve fused multiply-adds.
constexpr int kTileRows = 16;
constexpr int kTileColumns = 6;
// Rows of the block per pass, so that a tile's 16 columns of them (16 KB)
// stay in the first-level cache while the 6-column tiles stream past.
constexpr int kRowChunk = 128;

std::atomic<bool> wideAllowed{true};

bool HasWideVectors() {
  static const bool wide = __builtin_cpu_supports("avx512f");
  return wide && wideAllowed.load(std::memory_order_relaxed);
}

// The last index of row[0..n) whose value is not zero, -1 if none; n - 1
// when any value is not finite, so that an infinity or NaN still reaches
// every sum it would have reached. Reads the zeros up to a whole vector.
__attribute__((target("avx512f"))) int LastNonzeroOfRow(const double* row, int n) {
  const __m512d zero = _mm512_setzero_pd();
  int last = -1;
  for (int i = 0; i < n; i += 8) {
    const __m512d v = _mm512_loadu_pd(row + i);
    // x·0 is 0 for finite x, NaN otherwise.
    if (_mm512_cmp_pd_mask(_mm512_mul_pd(v, zero), zero, _CMP_EQ_OQ) != 0xFF) return n - 1;
    const unsigned nonzero = _mm512_cmp_pd_mask(v, zero, _CMP_NEQ_UQ);
    if (nonzero != 0) last = i + 31 - __builtin_clz(nonzero);
  }
  return std::min(last, n - 1);
}

__attribute__((target("avx512f"))) void GramOfRowsWide(int n, int k, double alpha,
                                                       const double* rows, int ld, double* c,
                                                       int ldc) {
  const __m512d scale = _mm512_set1_pd(alpha);
  // Kernel columns of fast species are zero near the meniscus in later
  // scans, about half of a velocity run's tiles and rows. A row whose values
  // in a tile's 16 rows of c are all zero adds exact zeros to its sums (the
  // products of zeros with finite values), so a tile runs over the rows from
  // the first to the last that reach it: the same sums in the same order.
  int last[kRowChunk];
  for (int r0 = 0; r0 < k; r0 += kRowChunk) {
    const int r1 = std::min(k, r0 + kRowChunk);
    for (int r = r0; r < r1; ++r)
      last[r - r0] =
          LastNonzeroOfRow(rows + static_cast<std::size_t>(r) * static_cast<std::size_t>(ld), n);
    for (int i0 = 0; i0 < n; i0 += kTileRows) {
      int rowFrom = r0;
      while (rowFrom < r1 && last[rowFrom - r0] < i0) ++rowFrom;
      int rowTo = r1;
      while (rowTo > rowFrom && last[rowTo - 1 - r0] < i0) --rowTo;
      if (rowFrom == rowTo) continue;
      // Rows i0..i0+15 of c, columns j0..j0+5 with j0 <= i0 + 15 (lower).
      for (int j0 = 0; j0 < std::min(n, i0 + kTileRows); j0 += kTileColumns) {
        __m512d lo[kTileColumns], hi[kTileColumns];
        for (int q = 0; q < kTileColumns; ++q) lo[q] = hi[q] = _mm512_setzero_pd();
        const double* row = rows + static_cast<std::size_t>(rowFrom) * static_cast<std::size_t>(ld);
        for (int r = rowFrom; r < rowTo; ++r, row += ld) {
          const __m512d a = _mm512_loadu_pd(row + i0);
          const __m512d b = _mm512_loadu_pd(row + i0 + 8);
          for (int q = 0; q < kTileColumns; ++q) {
            const __m512d x = _mm512_set1_pd(row[j0 + q]);
            lo[q] = _mm512_fmadd_pd(a, x, lo[q]);
            hi[q] = _mm512_fmadd_pd(b, x, hi[q]);
          }
        }
        // Only the lower triangle inside the matrix is written.
        for (int q = 0; q < kTileColumns && j0 + q < n; ++q) {
          const int j = j0 + q;
          const int first = std::max(j, i0);  // rows first..n-1 of column j
          const auto keep = [&](int base) -> __mmask8 {
            const int from = std::clamp(first - base, 0, 8), to = std::clamp(n - base, 0, 8);
            return static_cast<__mmask8>(((1u << to) - 1u) & ~((1u << from) - 1u));
          };
          double* column = c + static_cast<std::size_t>(j) * static_cast<std::size_t>(ldc) + i0;
          const __mmask8 m0 = keep(i0), m1 = keep(i0 + 8);
          _mm512_mask_storeu_pd(column, m0,
                                _mm512_fmadd_pd(scale, lo[q], _mm512_maskz_loadu_pd(m0, column)));
          _mm512_mask_storeu_pd(
              column + 8, m1, _mm512_fmadd_pd(scale, hi[q], _mm512_maskz_loadu_pd(m1, column + 8)));
        }
      }
    }
  }
}

// One 8 × 8 block: eight radii (column[q][0..7]) of eight columns,
// converted, then turned round in three rounds of pairings (distance 1, 2,
// 4 in the radii). The zero-masked forms with every lane kept are the same
// instructions; the plain forms start from an undefined register that GCC 12
// reports as used uninitialised once they are inlined here at -O2.
__attribute__((target("avx512f"))) void TransposeBlockWide(const float* const* column, double* out,
                                                           std::size_t ld) {
  constexpr __mmask8 kEveryLane = 0xFF;
  __m512d r[8], a[8], b[8];
  for (int q = 0; q < 8; ++q) r[q] = _mm512_maskz_cvtps_pd(kEveryLane, _mm256_loadu_ps(column[q]));
  for (int p = 0; p < 8; p += 2) {
    a[p] = _mm512_maskz_unpacklo_pd(kEveryLane, r[p], r[p + 1]);      // radii 0, 2, 4, 6
    a[p + 1] = _mm512_maskz_unpackhi_pd(kEveryLane, r[p], r[p + 1]);  // radii 1, 3, 5, 7
  }
  const __m512i low = _mm512_set_epi64(13, 12, 5, 4, 9, 8, 1, 0);
  const __m512i high = _mm512_set_epi64(15, 14, 7, 6, 11, 10, 3, 2);
  for (int h = 0; h < 8; h += 4)
    for (int odd = 0; odd < 2; ++odd) {
      b[h + odd] = _mm512_permutex2var_pd(a[h + odd], low, a[h + 2 + odd]);
      b[h + 2 + odd] = _mm512_permutex2var_pd(a[h + odd], high, a[h + 2 + odd]);
    }
  // b[0]: radii 0, 4; b[1]: 1, 5; b[2]: 2, 6; b[3]: 3, 7 (columns 0-3), and
  // b[4..7] the same for columns 4-7.
  for (int j = 0; j < 4; ++j) {
    _mm512_storeu_pd(out + static_cast<std::size_t>(j) * ld,
                     _mm512_maskz_shuffle_f64x2(kEveryLane, b[j], b[j + 4], 0x44));
    _mm512_storeu_pd(out + static_cast<std::size_t>(j + 4) * ld,
                     _mm512_maskz_shuffle_f64x2(kEveryLane, b[j], b[j + 4], 0xEE));
  }
}

}  // namespace

void FloatStretchesToRows(int columns, int count, const float* const* stretch, const int* begin,
                          const int* end, double* rows, int ld) {
  const auto stride = static_cast<std::size_t>(ld);
  const auto value = [&](int q, int k) -> double {
    return k >= begin[q] && k < end[q] ? stretch[q][k - begin[q]] : 0.0;
  };
  int q0 = 0;
  if (HasWideVectors()) {
    // A block of eight radii whose every column lies wholly inside its
    // stretch or wholly outside goes through the registers (outside: from
    // a row of zeros); one that a stretch begins or ends in, one by one.
    static const float kZeros[8] = {};
    const float* block[8];
    for (; q0 + 8 <= columns; q0 += 8) {
      int k = 0;
      for (; k + 8 <= count; k += 8) {
        bool whole = true;
        for (int q = 0; q < 8 && whole; ++q) {
          const int b = begin[q0 + q], e = end[q0 + q];
          if (b <= k && k + 8 <= e)
            block[q] = stretch[q0 + q] + (k - b);
          else if (e <= k || b >= k + 8 || b >= e)
            block[q] = kZeros;
          else
            whole = false;
        }
        double* out = rows + static_cast<std::size_t>(k) * stride + q0;
        if (whole) {
          TransposeBlockWide(block, out, stride);
          continue;
        }
        for (int j = 0; j < 8; ++j)
          for (int q = 0; q < 8; ++q)
            out[static_cast<std::size_t>(j) * stride + q] = value(q0 + q, k + j);
      }
      for (; k < count; ++k)
        for (int q = q0; q < q0 + 8; ++q)
          rows[static_cast<std::size_t>(k) * stride + q] = value(q, k);
    }
  }
  for (; q0 < columns; ++q0)
    for (int k = 0; k < count; ++k) rows[static_cast<std::size_t>(k) * stride + q0] = value(q0, k);
}

bool AllowWideVectorKernels(bool allowed) {
  return wideAllowed.exchange(allowed);
}

bool WideVectorKernelsAllowed() {
  return wideAllowed.load(std::memory_order_relaxed);
}

int GramRowStride(int n) {
  // Whole tiles of rows and of columns read only the row's own values.
  const auto whole = [&](int unit) { return (std::max(n, 1) + unit - 1) / unit * unit; };
  return std::max(whole(kTileRows), whole(kTileColumns));
}

void AddGramOfRowsLower(int n, int k, const double* rows, int ld, double* c, int ldc) {
  AddScaledGramOfRowsLower(n, k, 1.0, rows, ld, c, ldc);
}

void AddScaledGramOfRowsLower(int n, int k, double alpha, const double* rows, int ld, double* c,
                              int ldc) {
  if (n <= 0 || k <= 0) return;
  if (HasWideVectors()) {
    GramOfRowsWide(n, k, alpha, rows, ld, c, ldc);
    return;
  }
  HoldLibraryToOneThread();
  cblas_dsyrk(CblasColMajor, CblasLower, CblasNoTrans, n, k, alpha, rows, ld, 1.0, c, ldc);
}

int FactorCholeskyLower(int n, double* a, int lda) {
  if (n <= 0) return 0;
  HoldLibraryToOneThread();
  return LAPACKE_dpotrf_work(LAPACK_COL_MAJOR, 'L', n, a, lda);
}

void SubtractMatrixVector(int m, int n, const double* a, int lda, const double* x, double* y) {
  if (m <= 0 || n <= 0) return;
  HoldLibraryToOneThread();
  cblas_dgemv(CblasColMajor, CblasNoTrans, m, n, -1.0, a, lda, x, 1, 1.0, y, 1);
}

void SolveColumnsWithCholeskyLower(int n, const double* l, int ldl, int count, double* x, int ldx) {
  if (n <= 0 || count <= 0) return;
  HoldLibraryToOneThread();
  cblas_dtrsm(CblasColMajor, CblasLeft, CblasLower, CblasNoTrans, CblasNonUnit, n, count, 1.0, l,
              ldl, x, ldx);
  cblas_dtrsm(CblasColMajor, CblasLeft, CblasLower, CblasTrans, CblasNonUnit, n, count, 1.0, l, ldl,
              x, ldx);
}

void SolveWithCholeskyLower(int n, const double* l, int ldl, double* x) {
  if (n <= 0) return;
  HoldLibraryToOneThread();
  // Two triangular solves for the one right-hand side: the matrix routine
  // (dpotrs) packs the factor for many right-hand sides first, which for one
  // costs several times the solve itself.
  cblas_dtrsv(CblasColMajor, CblasLower, CblasNoTrans, CblasNonUnit, n, l, ldl, x, 1);
  cblas_dtrsv(CblasColMajor, CblasLower, CblasTrans, CblasNonUnit, n, l, ldl, x, 1);
}

void SubtractProductTransposed(int m, int n, int k, const double* a, int lda, const double* b,
                               int ldb, double* c, int ldc) {
  if (m <= 0 || n <= 0 || k <= 0) return;
  HoldLibraryToOneThread();
  cblas_dgemm(CblasColMajor, CblasNoTrans, CblasTrans, m, n, k, -1.0, a, lda, b, ldb, 1.0, c, ldc);
}

void SubtractGramOfColumnsLower(int n, int k, const double* a, int lda, double* c, int ldc) {
  if (n <= 0 || k <= 0) return;
  HoldLibraryToOneThread();
  cblas_dsyrk(CblasColMajor, CblasLower, CblasNoTrans, n, k, -1.0, a, lda, 1.0, c, ldc);
}

void SolveRightWithLowerTransposed(int m, int n, const double* l, int ldl, double* x, int ldx) {
  if (m <= 0 || n <= 0) return;
  HoldLibraryToOneThread();
  cblas_dtrsm(CblasColMajor, CblasRight, CblasLower, CblasTrans, CblasNonUnit, m, n, 1.0, l, ldl, x,
              ldx);
}
