#pragma once
// Stand-ins for the links of the distributions to the window and the fits
// that hold a field, for code of the distributions layer (and above) run
// without them: by the tests of those layers and by the benchmarks.

#include "distributions/CtotMovie.h"
#include "distributions/MonteCarlo.h"

// The non-ideal model's field as the frames see it while no fit holds one:
// not in use, nothing to fill them from, not frozen.
inline CtotMovieLinksRecord NoCtotField() {
  CtotMovieLinksRecord r;
  r.FieldInUse = [] { return false; };
  r.FillFromField = [] {};
  r.FreezeCtot = [] { return false; };
  return r;
}

namespace testsupport {

inline void InstallNoWindowDistributionLinks() {
  CtotMovieLinks = NoCtotField();
  // No distribution plot: the Monte Carlo limit curves are not drawn.
  MonteCarloDisplayLinks.AddLimitCurves = [](float*, float*, int) {};
  MonteCarloDisplayLinks.RemoveLimitCurves = [] {};
}

}  // namespace testsupport
