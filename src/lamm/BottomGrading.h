#pragma once
// The grid of a closed bottom grades toward it. Material sedimenting
// against the bottom piles up in a layer of thickness D / (s w^2 b), whose
// concentration falls by e over that distance: where the layer is thinner
// than the grid's interval, linear elements miss its steep profile, and
// what they lose or gain there changes the amount carried back into the
// fitted radii. The density of nodes, 1/step far from the bottom, rises as
// exp(-x / length) with the distance x from the bottom to 1/bottomStep at
// the bottom. Its integral from the meniscus, the node index, is smooth in
// every parameter, and node k lies where it reaches k: the grid moves
// smoothly with s, D, the meniscus and the bottom, and only the rounding
// of the node count changes it by steps, as it does the equal grid.
//
// The solver objects and the global arrays' fixed-grid engines take the
// same grading, so that one model has one discretisation on either road.

struct BottomGrading {
  double meniscus = 0.0, bottom = 0.0;
  double step = 0.0;    // interval far from the bottom
  double extra = 0.0;   // 1/bottomStep - 1/step, > 0
  double length = 0.0;  // over which the density falls by e

  double Rise(double r) const;
  // The node index at radius r, 0 at the meniscus.
  double Index(double r) const;

  // Nodes 1..n at the indices k * scale (k = 0, 1, ...), the last one the
  // bottom itself; r is one-based.
  void Fill(double* r, int n, double scale) const;

  // The node count and index step of the graded grid: whole intervals
  // from the meniscus and a last one cut at the bottom (cutAtBottom,
  // unless that would pass maxGrid), else the grid scaled to a whole
  // number of intervals. False where the grading holds not one interval.
  bool Nodes(bool cutAtBottom, int maxGrid, int& n, double& scale) const;
};

// The grading of a species of s (S) and D (cm^2/s) at omega (rad/s) on the
// equal grid of `size` points (unrounded) between meniscus and bottom, at
// the settings' points per sigma, for data that end at dataEnd (cm; at or
// beyond the bottom, or not above the meniscus, counts as reaching the
// bottom) and a bottom held or fitted. False (g untouched) where none
// applies:
// no sedimentation or diffusion, or a layer no thinner than the grid
// resolves already.
bool PlanBottomGrading(double s, double D, double omega, double meniscus, double bottom,
                       double dataEnd, bool bottomFitted, double size, double pointsPerSigma,
                       BottomGrading& g);
