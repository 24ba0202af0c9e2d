#include "app/params/ContourCommands.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "app/support/CommandTable.h"
#include "app/options/FittingOptionCommands.h"
#include "app/run/RunFitCommands.h"
#include "app/support/LoadingSupport.h"
#include "app/support/OptionBoxes.h"
#include "app/statistics/ErrorEstimateCommands.h"
#include "data/LoadMessages.h"
#include "data/ScanDataSet.h"
#include "state/ModelSelection.h"
#include "app/viewcmds/FileNameDialogs.h"
#include "app/support/TXLAWindow.h"
#include "models/ErrorProjections.h"
#include "models/FitDriver.h"
#include "models/ParamsBox.h"
#include "state/ParameterVector.h"
#include "ui/Boxes.h"

namespace {

// The paths of the save dialog hold 260 characters, as the file records do.
constexpr std::size_t kContourPathCapacity = 260;

// One range of a held parameter: minimum, maximum (default: the current
// value) and an increment (default: the given fraction of the range). False
// on Cancel, and when the increment does not lead from the minimum towards
// the maximum.
struct Range {
  float min = 0.0f, max = 0.0f, step = 0.0f;
};

bool AskRange(TXLAWindow& window, const char* caption, const std::string& name, float current,
              float fraction, Range& r) {
  const platform::WindowHandle w = window.Handle();
  if (!InputFloatIn(w, r.min, current, true, ("minimum " + name).c_str(), caption)) return false;
  if (!InputFloatIn(w, r.max, current, true, ("maximum " + name).c_str(), caption)) return false;
  if (!InputFloatIn(w, r.step, fraction * (r.max - r.min), true, (name + " increment").c_str(),
                    caption))
    return false;
  if (!StepLeadsThrough(r.min, r.max, r.step)) return false;
  // Every point is a fit, and the map's rows are made before the first.
  const int points =
      ContourGridCount(std::min(r.min, r.max), std::max(r.min, r.max), std::fabs(r.step));
  if (points <= MostContourPointsPerAxis) return true;
  ShowOkBox(
      window,
      FormatText("the %s increment %g makes more than %d points from %g to %g: a map takes "
                 "at most %d along each parameter",
                 name.c_str(), static_cast<double>(r.step), MostContourPointsPerAxis,
                 static_cast<double>(r.min), static_cast<double>(r.max), MostContourPointsPerAxis),
      caption, platform::BoxIcon::Error);
  return false;
}

bool AskSavePath(TXLAWindow& window, const char* proposed, std::string& path) {
  path = proposed;
  return ChooseFileName(window, true, path, kContourPathCapacity, "save generated data as", "dat",
                        {{"All Files (*.*)", {"*.*"}}});
}

// After a map the analysis is the one the map started from, but the screen
// still shows the last grid point's refit: it is run again so that the
// model shown is that of the values given back. An interrupted map says
// what its file holds.
void AfterMap(TXLAWindow& window, const char* caption, const ContourMapOutcome& outcome,
              bool contourLine, bool twoParameters = true) {
  if (ScanDataSet.NFILES > 0) RunModelCommand(window);
  // Points whose refit had no model are no points of the surface: said
  // once, with the first of them, whatever else ended the map.
  if (outcome.noModel > 0) {
    const std::string where = twoParameters
                                  ? FormatText("(%g, %g)", static_cast<double>(outcome.noModelX),
                                               static_cast<double>(outcome.noModelY))
                                  : FormatText("lg(K) = %g", static_cast<double>(outcome.noModelX));
    const std::string what =
        contourLine ? "The contour walk stopped there: its file holds the crossings found before, "
                      "as an open line."
                    : "The file has no row for " +
                          std::string(outcome.noModel == 1 ? "it." : "any of them.");
    ShowOkBox(window,
              FormatText("%d %s of the map had no model (every point of %s refit failed), the "
                         "first at ",
                         outcome.noModel, outcome.noModel == 1 ? "point" : "points",
                         outcome.noModel == 1 ? "its" : "their") +
                  where + ". " + what,
              caption, platform::BoxIcon::Information);
  }
  if (outcome.refused) {
    const std::string what = outcome.rows == 0
                                 ? "at its first point: no file was written"
                                 : "there: its file holds only the points computed before";
    ShowOkBox(window,
              "A refit of the map gave no rmsd, and the map stopped " + what +
                  ".\nEvery parameter, floated correction setting and fit flag is back as it "
                  "was before the map started.",
              caption, platform::BoxIcon::Information);
    return;
  }
  // A failure that stopped a refit ends the map as a key press does, but
  // the user pressed no key: the box names the failure, not a key press.
  if (!outcome.interrupted && !outcome.endedByAFailure) return;
  const std::string ended = outcome.interrupted ? "the key press" : "the failure";
  const std::string held =
      contourLine ? "the crossings of the level found before " + ended + ", as an open line"
                  : "only the grid points evaluated before " + ended;
  const std::string what =
      outcome.interrupted ? std::string("was interrupted") : std::string(kEndedByTheFailureSaid);
  ShowOkBox(window,
            "The map " + what + ": its file holds " + held +
                ".\nEvery parameter, floated correction setting and fit flag is back as it was "
                "before the map started.",
            caption, platform::BoxIcon::Information);
}

// The two-parameter maps share their questions (two ranges, the level and
// the starting point, then the file) and differ in the map they make.
using TwoParameterMap = ContourMapOutcome (*)(platform::WindowHandle, const std::string&, float,
                                              float, float, float, float, float, float, float,
                                              float);

// Every point of a map is a fit: where a fit would refuse (no data, no
// meniscus or bottom), the map is refused before its questions, with the
// fit's own reason, instead of writing points that were never computed.
bool MapCanFit(TXLAWindow& window) {
  return FitPreconditions(window.Handle());
}

void RunTwoParameterMap(TXLAWindow& window, const char* caption, const char* startCaption,
                        const char* xName, const char* yName, float xCurrent, float yCurrent,
                        TwoParameterMap map) {
  const platform::WindowHandle w = window.Handle();
  if (!MapCanFit(window)) return;
  DialogBusyScope busy(window);
  Range x, y;
  float level = 0.0f, xStart = 0.0f, yStart = 0.0f;
  if (!AskRange(window, caption, xName, xCurrent, 0.2f, x)) return;
  if (!AskRange(window, caption, yName, yCurrent, 0.2f, y)) return;
  if (!InputFloatIn(w, level, 0.01f, true, "rmsd contour level (0 for all)", caption)) return;
  if (!InputFloatIn(w, xStart, x.min, true, "starting s1", startCaption)) return;
  if (!InputFloatIn(w, yStart, y.min, true, "starting s2", startCaption)) return;
  std::string path;
  if (!AskSavePath(window, "contour.dat", path)) return;
  ContourMapOutcome outcome;
  {
    loading::WaitCursor wait(window);
    outcome = map(w, path, x.min, x.max, x.step, y.min, y.max, y.step, level, xStart, yStart);
  }
  AfterMap(window, caption, outcome, level > 0.0f);
}

// The maps step slots 5 and 1 (or 6) as s and M of species 1 (or s of
// species 2): in other models those slots hold other values.
bool MapServesModel(TXLAWindow& window, bool served, const std::string& models,
                    const char* caption) {
  if (served) return true;
  ShowOkBox(window,
            std::string("The ") + caption + " map serves " + models +
                ". The current model has no such species; nothing was changed.",
            caption, platform::BoxIcon::Information);
  return false;
}

}  // namespace

void CmSMContour(TXLAWindow& window) {
  const char* caption = "s and M Contour";
  if (!MapServesModel(window, HoldsSAndMOfSpeciesOne(ModelSelection.Kind),
                      SpeciesOneModels() + ", where it steps s and M (or D) of species 1", caption))
    return;
  RunTwoParameterMap(window, caption, "s1 and M Contour", "s", "M", ParameterVector[5],
                     ParameterVector[1], &ContourMapSM);
}

void CmS1S2Contour(TXLAWindow& window) {
  const char* caption = "s1,s2 Contour";
  if (!MapServesModel(window, HoldsSOfSpeciesOneAndTwo(ModelSelection.Kind),
                      SpeciesOneModels() +
                          " and the self-association models, where it steps s of species 1 and 2",
                      caption))
    return;
  RunTwoParameterMap(window, caption, caption, "s1", "s2", ParameterVector[5], ParameterVector[6],
                     &ContourMapS1S2);
}

void CmKContour(TXLAWindow& window) {
  const ModelKind kind = ModelSelection.Kind;
  if (kind != ModelKind::MonomerDimer && kind != ModelKind::MonomerTrimer) return;
  if (!MapCanFit(window)) return;
  DialogBusyScope busy(window);
  Range k;
  if (!AskRange(window, "K Contour", "lg(K)", ParameterVector[3], 0.1f, k)) return;
  // Every point of the map is a fit at that association constant: held to
  // the range the model's dialog takes, beyond which its power overflows.
  const LogConstantRange& range = AssociationConstantRange;
  if (!range.Holds(k.min) || !range.Holds(k.max)) {
    ShowOkBox(window,
              FormatText("the lg(K) range from %g to %g reaches beyond the association constants "
                         "of any sample: lg(K) takes ",
                         static_cast<double>(k.min), static_cast<double>(k.max)) +
                  range.rule,
              "K Contour", platform::BoxIcon::Error);
    return;
  }
  std::string path;
  if (!AskSavePath(window, "Kcontour.dat", path)) return;
  ContourMapOutcome outcome;
  {
    loading::WaitCursor wait(window);
    outcome = ContourMapK(window.Handle(), path, k.min, k.max, k.step);
  }
  AfterMap(window, "K Contour", outcome, false, false);
}

void RegisterContourCommands(CommandTable& table) {
  table.Add(241, &CmSMContour, true, "CmSMContour");
  table.Add(244, &CmS1S2Contour, true, "CmS1S2Contour");
  table.Add(245, &CmKContour, true, "CmKContour");
}
