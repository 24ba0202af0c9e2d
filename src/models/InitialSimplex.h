#pragma once
// The first simplex of a discrete fit, spread around its start, and the
// fold that keeps a spread value within its range.

// Spreads vertices 2..n+1 of p[1..n+1][1..n] around vertex 1 with the
// clock-seeded Gaussian generator (SimplexRandomization relative spread,
// absolute spreads and limits for the slots that need them).
void InitialSimplex(int n, float** p);

// A value beyond [lo, hi] folded back into it, as a mirror would: clamped
// instead, every point beyond a limit sat on it together, and a search made
// of such points was flat along it (a range of no width holds the value at
// lo). A value within [lo, hi] is returned as it is.
float FoldedInto(float v, float lo, float hi);
