#pragma once
// The few dense kernels of the tuned BLAS and LAPACK libraries that the
// analysis needs (Gram matrices, Cholesky factors and their solves), on plain column-major storage.
// Only this unit includes their headers, so the rest of the program keeps its one-based arrays and
// never depends on the libraries' types or threading.
//
// Threads: the libraries are held to one thread. The program's own workers
// split the large jobs (normal equations, Lamm equation lists); a library
// that started threads of its own inside each worker would oversubscribe
// the cores and make the sums depend on how the work was split.
//
// Memory: each call running at the same time as others needs a buffer of
// the library's own, which the library, refused its mapping, would try to
// map again without end. A caller about to run the kernels on several
// threads at once reserves the buffers first; every kernel reserves the
// one it needs. A reservation that the system refuses throws
// std::bad_alloc on the thread that asked, before any kernel runs.
void ReserveDenseKernelCallers(int callers);

// c += aᵀ·a on the lower triangle of the n×n matrix c (leading dimension
// ldc), a being k×n (leading dimension lda): the Gram matrix of a's columns.
void AddGramLower(int n, int k, const double* a, int lda, double* c, int ldc);
// c := aᵀ·a on the lower triangle: the same without reading c first.
void SetGramLower(int n, int k, const double* a, int lda, double* c, int ldc);

// The same Gram matrix from the rows' side: c += Σ_r x_r x_rᵀ on the lower
// triangle, x_r (r = 0..k−1) being the n values at rows + r·ld, with
// ld >= GramRowStride(n) and the values from n to ld − 1 of every row zero
// (room for whole register widths). On processors with 512-bit vectors a
// kernel of our own runs about twice the library's speed here (the library
// may not know the processor and fall back to narrower kernels); elsewhere
// the library does it. The sums' order is fixed for a machine, so the bits
// do not depend on which thread computes them. Our kernel passes over the
// rows whose values are zero where a tile of c needs them (they would add
// exact zeros): blocks with long zero tails cost about half.
// The Gram and conversion kernels take the processor's 512-bit vectors when
// it has them and the portable path otherwise. Tests turn the wide path off
// to check the portable one on any machine; returns the earlier setting.
// Other vector paths of the numerics (the shrinking factor's substitution)
// follow the same setting.
bool AllowWideVectorKernels(bool allowed);
bool WideVectorKernelsAllowed();

int GramRowStride(int n);
void AddGramOfRowsLower(int n, int k, const double* rows, int ld, double* c, int ldc);
// c += alpha·Σ_r x_r x_rᵀ, the same otherwise (alpha = 1 gives the bits of
// AddGramOfRowsLower).
void AddScaledGramOfRowsLower(int n, int k, double alpha, const double* rows, int ld, double* c,
                              int ldc);

// rows[k·ld + q] = column q's value at radius k for q < columns, k < count:
// float columns into the rows of a double block, eight by eight through the
// registers where the processor has 512-bit vectors. Column q holds values
// only over a stretch: k = begin[q]..end[q] − 1 at stretch[q][0..end[q] −
// begin[q]), zeros elsewhere (none when begin[q] >= end[q]; stretch[q] is
// not read then).
void FloatStretchesToRows(int columns, int count, const float* const* stretch, const int* begin,
                          const int* end, double* rows, int ld);

// Cholesky factor L of the symmetric positive-definite n×n matrix whose lower
// triangle a holds (leading dimension lda), overwriting that triangle. 0 on
// success, else the order of the first leading minor that is not positive
// definite.
int FactorCholeskyLower(int n, double* a, int lda);

// y −= a·x for the m×n matrix a (leading dimension lda).
void SubtractMatrixVector(int m, int n, const double* a, int lda, const double* x, double* y);

// x := A⁻¹ x for the count columns of x (leading dimension ldx), with the
// Cholesky factor L of A (lower triangle of l, leading dimension ldl).
void SolveColumnsWithCholeskyLower(int n, const double* l, int ldl, int count, double* x, int ldx);

// x := A⁻¹ x for the Cholesky factor L of A (lower triangle of l, leading
// dimension ldl) that FactorCholeskyLower left.
void SolveWithCholeskyLower(int n, const double* l, int ldl, double* x);

// The blocks of a tiled Cholesky factor (the library's routines on one
// thread; the same block sizes give the same bits whichever thread asks).
// c −= a·bᵀ for the m×n block c, a being m×k and b n×k.
void SubtractProductTransposed(int m, int n, int k, const double* a, int lda, const double* b,
                               int ldb, double* c, int ldc);
// c −= a·aᵀ on the lower triangle of the n×n block c, a being n×k.
void SubtractGramOfColumnsLower(int n, int k, const double* a, int lda, double* c, int ldc);
// x := x·L⁻ᵀ for the m×n block x and the lower triangle L of l (n×n).
void SolveRightWithLowerTransposed(int m, int n, const double* l, int ldl, double* x, int ldx);
