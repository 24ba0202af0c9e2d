#pragma once
// The one bound of every count that sizes the arrays of a grid: the points
// of a distribution's grid and its f/f0 values, the radial grid of a Lamm
// equation, the grids of the non-ideal c(s) model. Such a count reaches its
// arrays by many roads (an entry, a batch key, the restore of a saved
// analysis, the grid file beside the scans, a stored distribution, the Lamm
// preference file); a road may check what it takes, but the bound is held
// where the arrays are made: each allocation asks GridCountAllowed first,
// so that a count of 1e9 from a road added later is refused as well,
// naming where it came from, instead of allocating without end.

#include <string>

// Where the count in force of each grid came from, for a refusal to name:
// each road that sets a count says so here ("the parameter file p.txt (key
// Resolution)", "the saved analysis /data/~tmppars.RA1", "the Lamm
// preference file ..."). A count whose road said nothing is "the settings
// in force".
struct GridCountSourcesRecord {
  // The resolution, the flotation grid points and the f/f0 values.
  std::string Distribution;
  // The Lamm equation's grid sizes (lower and upper limit, default size).
  std::string LammGrid;
  // The non-ideal c(s) model's solver grid and ctot radial points.
  std::string NonidealGrid;
};

extern GridCountSourcesRecord GridCountSources;

// The first count an allocation refused since the record was last reset,
// with its source; empty while none was. A batch run reports it as the
// cause of its failure.
struct GridCountRefusalRecord {
  std::string What;
};

extern GridCountRefusalRecord GridCountRefusal;

// The bounds themselves: MostDistributionGridPoints
// (state/DistributionSettingsRecords.h) for a distribution's grid points and
// f/f0 values, MostTwoDimensionalGridPoints (the same header) for their
// product, MostLammGridSize (state/LammSolverSettings.h) for every radial
// grid of a Lamm equation, the non-ideal c(s) model's among them.

// The source's words, or "the settings in force" for an empty one.
std::string GridCountSourceText(const std::string& source);

// Whether count (any number, also one no int can hold) lies in
// [fewest, most]. Without a side effect, for callers that only look.
bool GridCountWithin(double count, int fewest, int most);

// The check of an allocation: true when count lies in [fewest, most].
// Otherwise the refusal "<what> <count> (from <source>) lies outside the
// range <fewest> to <most>" goes into GridCountRefusal (the first of a run
// is kept; any thread may call this), the computation is asked to stop
// (ComputationAbort), and false: the caller makes no array and shows
// GridCountRefusalText(...) where it shows its messages.
bool GridCountAllowed(const char* what, double count, int fewest, int most,
                      const std::string& source);

// The refusal's words for these values, as GridCountAllowed notes them.
std::string GridCountRefusalText(const char* what, double count, int fewest, int most,
                                 const std::string& source);
