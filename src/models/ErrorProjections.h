#pragma once
// The error surface of a discrete-species fit, explored by complete refits:
// confidence limits of s or M (or D) of component 1 by projection (the
// parameter is held at trial values while every other floating parameter is
// refitted, until the rmsd reaches a critical value), and maps of the
// refitted rmsd over a grid of one or two held parameters, optionally
// reduced to the contour line at one rmsd level. A key press ends them.

#include <optional>
#include <string>

#include "platform/Platform.h"
#include "state/ModelSelection.h"

// Nelder-Mead fits repeated until the result settles (at most a bounded
// number of rounds): the rmsd of the settled fit; -1 when FitAbort is set on
// entry; 0 when the fit's preconditions refuse.
float SimplexWithRestarts(platform::WindowHandle window);

// The slots the projections and maps step mean what they assume only for
// some models: slot 5 is s and slot 1 M (or D) of species 1 in the
// discrete species models of the plain slot layout (not the Stokes radii,
// the cumulants, the association and non-ideal models, nor the continuous
// models, whose slots 1 and 5 are the grid limits); slots 5 and 6 are s of
// species 1 and 2 there and in the self-association models; slot 3 is
// log10 Ka in the self-association models alone.
bool HoldsSAndMOfSpeciesOne(ModelKind kind);
bool HoldsSOfSpeciesOneAndTwo(ModelKind kind);
bool HoldsAssociationConstant(ModelKind kind);

// Why an error in s would tell nothing of the current model and data: s
// enters the signal of neither the buoyant molar mass model nor any model
// of equilibrium or light-scattering data (there only the buoyant mass or
// D counts, of which s is at most a factor, so refits cancel any held s).
// Empty when s of species 1 shapes the signal.
std::string WhyNoErrorInS();

// The outcome of one projection. Refused: the model's slots 5 and 1 are no
// s and M of species 1, or (for s) WhyNoErrorInS is not empty; nothing was
// changed. Interrupted: the user stopped it. Failed: a failure that stops
// the computation ended one of its refits (its message shown as it came).
enum class ProjectionResult { Found, Interrupted, NotFound, Refused, Failed };

// What one refit of a projection or a map gave. Every projection and every
// map takes its refits through TakeRefit, so that only a refit with a
// model gives a point of the surface. A refit that ended at a stop (FitAbort
// set, or -1 when the stop came before the refit started) ends the search:
// KeyPressed where the user asked for it (a key, a click, the close box, a
// request to end the program), Failed where a failure stopped it (a
// question of the simulation answered No, a grid refused); the search holds
// its stops (RefitSearchStart) so that the two are told apart. A refit with
// no rmsd (0 when its fit refused, or no number) has nothing to say; a
// refit none of whose points had a model (FailedEvaluationValue) has no
// rmsd there either, and is never read as one above any level.
enum class RefitEnd { Computed, KeyPressed, Failed, NoRmsd, NoModel };
struct RefitResult {
  RefitEnd end = RefitEnd::NoRmsd;
  float rmsd = 0.0f;
};
RefitResult TakeRefit(platform::WindowHandle window);

// The held values, below and above the best fit, whose refit had no model
// and so ended that side of a projection without a limit.
struct ProjectionNoModel {
  std::optional<float> below, above;
};

// Confidence limits of SedCoefficient[1] (slot 5) or MassOrD[1] (slot 1):
// the search starts step away from the best fit and halves its step at
// every crossing of the band critical +- 1e-6. A search that does not reach
// the band within its bounded number of refits, or that leaves the
// parameter's sensible range, reports NotFound and leaves that side's limit
// empty; so does a refit that has no model (RefitEnd::NoModel), whose held
// value goes into noModel: a point without a model is neither above nor
// below the critical rmsd, and decides no limit. However it ends, every slot, the floated settings
// of the corrections and the saved analysis (the temporary parameter file, which the refits wrote)
// are given back as they were before it started; after a normal end the held parameter stays
// unfitted, after one that ends early (a key press: Interrupted; a failure that stops a refit:
// Failed) the fit flags are given back as well.
ProjectionResult ErrorProjectionS(platform::WindowHandle window, float step, float critical,
                                  std::optional<float>& lower, std::optional<float>& upper,
                                  ProjectionNoModel* noModel = nullptr);
ProjectionResult ErrorProjectionM(platform::WindowHandle window, float step, float critical,
                                  std::optional<float>& lower, std::optional<float>& upper,
                                  ProjectionNoModel* noModel = nullptr);
// The caller's summary text, "s = %.3f [%.3f, %.3f] S\n..." and the M/D
// forms; a side without a limit reads "not found", or "no model at %.3f"
// where a refit at that held value had no model.
std::string ProjectionSummaryS(float value, std::optional<float> lower, std::optional<float> upper,
                               float critical, const ProjectionNoModel& noModel = {});
std::string ProjectionSummaryM(float value, std::optional<float> lower, std::optional<float> upper,
                               float critical, const ProjectionNoModel& noModel = {});

// The most points of a map along one parameter: each is a whole fit, and
// the map's rows are made before the first; an increment typed a billion
// times too small asked for more rows than an int counts.
inline constexpr int MostContourPointsPerAxis = 1000;

// Grid counts: floor((max - min)/step + 0.00001) + 1 (0 for a step that does
// not advance; MostContourPointsPerAxis + 1 for any count beyond the bound,
// which the maps refuse without a row).
int ContourGridCount(float min, float max, float step);

// What a map did: the rows it wrote (grid points evaluated, counting the
// empty rows the contour walk leaves between its sweeps) and whether a key
// press (interrupted) or a failure that stops the computation
// (endedByAFailure, its message shown as it came) ended it before its last
// point. However it ends, every slot, fit
// flag and floated setting of the corrections is given back as it was
// before the map started, and the saved analysis (the temporary parameter
// file, which the refits wrote) is that analysis again. A key press ends
// a map at once: the point whose refit it cut short is no point of the
// surface and is not written; the table holds the rows before it, the
// contour the crossings found so far as an open line (and no message). A
// failure that stops a refit ends it the same way.
// A refit that gives no rmsd (its fit refused, for instance without data,
// or its value is no number) ends a map the same way without a key press
// (refused): nothing is written for that point, and when it was the first,
// no file at all. A refit that has no model (RefitEnd::NoModel) is no point
// of the surface either: the full grid and the lg K table go on without a
// row for it, the contour walk (which turns on the side of the level each
// point lies) ends there as an open line; each such point is counted, the
// first one's held values kept.
struct ContourMapOutcome {
  int rows = 0;
  bool interrupted = false;
  bool endedByAFailure = false;
  bool refused = false;
  int noModel = 0;
  float noModelX = 0.0f, noModelY = 0.0f;
};

// rmsd over lg K (slot 3 and the engine's log10 Ka) from min to max; the
// table (lg K, rmsd) is written to path. No rows, with nothing changed or
// written, for a model whose slot 3 is no log10 Ka.
ContourMapOutcome ContourMapK(platform::WindowHandle window, const std::string& path, float min,
                              float max, float step);

// Two held parameters: x = s of species 1 and y = s of species 2 (the
// association models), or x = s and y = M (or D) of component 1. Level 0:
// the full grid as (x, y, rmsd) rows, traversed in a snake from the start;
// level > 0: the contour at that rmsd followed through the grid and written
// as the interpolated points of the line (closed), or, when no neighbouring
// rows enclose the level, an empty file and the message "level not
// reached". No rows, with nothing changed or written, for a model whose
// slots are not the two held parameters or an empty grid.
ContourMapOutcome ContourMapS1S2(platform::WindowHandle window, const std::string& path, float xMin,
                                 float xMax, float xStep, float yMin, float yMax, float yStep,
                                 float level, float xStart, float yStart);
ContourMapOutcome ContourMapSM(platform::WindowHandle window, const std::string& path, float xMin,
                               float xMax, float xStep, float yMin, float yMax, float yStep,
                               float level, float xStart, float yStart);

// The refit at each grid point of the maps (SimplexWithRestarts; tests put
// an analytic surface in its place).
#include <functional>
extern std::function<float(platform::WindowHandle)> ContourRefit;

// One progress line "%d: (%.2f , %.2f) %f" at row 1..15 of the status column.
void ShowSimplexVertex(platform::WindowHandle window, float x, float y, float rmsd, int index);
// The line of a point whose refit had no model, "(%.2f , %.2f) no model".
void ShowNoModelPoint(platform::WindowHandle window, float x, float y);
