#pragma once
// The Cholesky factor of a large matrix on several threads, with bits that
// do not depend on how many.
//
// The matrix is cut into square tiles of a fixed order. Each tile goes
// through the same steps in the same order (the updates by the tile
// columns to its left, one after the other, then its own factor or
// triangular solve), every step a library call on whole tiles: whichever
// thread takes a step computes the same bits. The steps are taken from a
// shared counter in an order in which each only waits for steps taken
// before it.

// Tile order of the tiled factor.
constexpr int kCholeskyTile = 96;
// From this order on FactorCholeskyLowerShared tiles the matrix; below it
// the library's factor is faster, and its bits are those of earlier runs.
constexpr int kTiledCholeskyOrder = 384;

// Cholesky factor L of the symmetric positive-definite n×n matrix whose
// lower triangle a holds (leading dimension lda), overwriting that triangle,
// in tiles on up to `threads` threads. 0 on success, else the order of the
// first leading minor found not positive definite (the factor is then
// unusable). Only the lower triangle is read or written.
int FactorCholeskyLowerTiled(int n, double* a, int lda, int threads);

// The tiled factor from kTiledCholeskyOrder on, the library's below; the
// choice depends on n alone.
int FactorCholeskyLowerShared(int n, double* a, int lda, int threads);
