// rmsd maps over one or two held parameters: the lg K table, the full grid
// walked as a snake, and the contour at one rmsd level followed through the
// grid and written as its interpolated line.

#include <cmath>
#include <cstdio>
#include <vector>

#include "models/ErrorProjections.h"
#include "models/FitResultDisplay.h"
#include "models/GlobalLammState.h"
#include "models/ParameterPacking.h"
#include "models/RefitSearchStart.h"
#include "state/FitControl.h"
#include "state/ModelParameters.h"
#include "state/ModelSelection.h"
#include "state/ParameterVector.h"
#include "state/SpeciesEngineParameters.h"
#include "numerics/CCurve.h"
#include "numerics/MatrixFiles.h"
#include "numerics/OneBasedArrays.h"
#include "platform/ReplacingFile.h"

std::function<float(platform::WindowHandle)> ContourRefit = SimplexWithRestarts;

namespace {

struct ContourRow {
  float x = 0.0f, y = 0.0f, rmsd = 0.0f;
  bool Empty() const { return x == 0.0f && y == 0.0f; }
};

// Which two slots a map holds.
struct HeldPair {
  int xSlot;
  int ySlot;
};

// The common frame of every map: a tenth of the cycle tolerance, no live
// display, the held parameters unfitted. At the end the analysis the map
// started from is given back whole, as after a projection: the refits
// left the last grid point's values, flags and floated settings behind,
// and saved that trial as the analysis the next load offers back.
class MapFrame {
 public:
  MapFrame(platform::WindowHandle window, std::initializer_list<int> heldSlots)
      : window_(window),
        tolerance_(FitControl.FitCycleTolerance),
        live_(SpeciesSignals.LiveRunDisplay) {
    FitControl.FitCycleTolerance = tolerance_ / 10.0f;
    SpeciesSignals.LiveRunDisplay = false;
    ModelParametersRecord& m = ModelParameters;
    SpeciesEngineParametersRecord& e = SpeciesEngineParameters;
    for (int slot : heldSlots) {
      if (slot == 5) m.SedCoefficientFitted[1] = e.s1Fitted = 0;
      if (slot == 6) m.SedCoefficientFitted[2] = e.s2Fitted = 0;
      if (slot == 1) m.MassOrDFitted[1] = 0;
      if (slot == 3) m.MassOrDFitted[3] = e.LogKaFitted = 0;
    }
    PackParameterVector();
    for (int slot : heldSlots) ParameterFitted[slot] = 0;
    UnpackParameterVector();
  }
  ~MapFrame() {
    SpeciesSignals.LiveRunDisplay = live_;
    // The saved analysis holds the cycle tolerance: the user's, not the
    // map's tenth of it.
    FitControl.FitCycleTolerance = tolerance_;
    start_.GiveBack(window_);
    FitControl.FitAbort = false;
  }
  MapFrame(const MapFrame&) = delete;
  MapFrame& operator=(const MapFrame&) = delete;

 private:
  const RefitSearchStart start_;
  platform::WindowHandle window_;
  float tolerance_;
  bool live_;
};

void Hold(int slot, float value) {
  ParameterVector[slot] = value;
  UnpackParameterVector();
}

// Holds the map's pair at (x, y) and refits (TakeRefit). False, with the
// outcome saying why, when the point has no rmsd: a key press, a failure
// that stops the refit or a refit with no rmsd ends the map's walk (the
// outcome's interrupted, endedByAFailure or refused),
// a refit without a model is counted in the outcome, whose caller decides
// whether its walk goes on.
bool Evaluate(platform::WindowHandle window, const HeldPair& held, float x, float y, float& rmsd,
              ContourMapOutcome& outcome) {
  Hold(held.xSlot, x);
  Hold(held.ySlot, y);
  const RefitResult refit = TakeRefit(window);
  rmsd = refit.rmsd;
  outcome.interrupted = refit.end == RefitEnd::KeyPressed;
  outcome.endedByAFailure = refit.end == RefitEnd::Failed;
  outcome.refused = refit.end == RefitEnd::NoRmsd;
  if (refit.end == RefitEnd::NoModel) {
    if (outcome.noModel++ == 0) {
      outcome.noModelX = x;
      outcome.noModelY = y;
    }
    ShowNoModelPoint(window, x, y);
  }
  return refit.end == RefitEnd::Computed;
}

bool WalkEnded(const ContourMapOutcome& outcome) {
  return outcome.interrupted || outcome.endedByAFailure || outcome.refused;
}

bool WriteRows(const std::vector<ContourRow>& rows, int columns, const std::string& path) {
  const int n = static_cast<int>(rows.size()) - 1;
  if (n < 1) {
    return platform::WriteFileReplacing(path, "");
  }
  OneBasedMatrix<float> table(1, n, 1, columns);
  for (int i = 1; i <= n; ++i) {
    const ContourRow& r = rows[static_cast<std::size_t>(i)];
    if (columns == 2) {
      table[i][1] = r.x;
      table[i][2] = r.rmsd;
    } else {
      table[i][1] = r.x;
      table[i][2] = r.y;
      table[i][3] = r.rmsd;
    }
  }
  return WriteMatrixFile(table.get(), 1, n, 1, columns, path);
}

// Level 0: the grid column by column from the start, y alternately upwards
// and downwards.
int FullGrid(platform::WindowHandle window, const HeldPair& held, std::vector<ContourRow>& rows,
             float xMax, float yMin, float yMax, float xStep, float yStep, float xStart,
             float yStart, ContourMapOutcome& outcome) {
  const int n = static_cast<int>(rows.size()) - 1;
  int row = 0;
  float x = xStart, y = yStart;
  // Points without a model write no row: the walk counts its points too.
  int points = 0;
  while (x <= xMax + 1e-6f * std::fabs(xStep) && points < n) {
    while (y >= yMin - 1e-6f * std::fabs(yStep) && y <= yMax + 1e-6f * std::fabs(yStep) &&
           points++ < n) {
      float rmsd = 0.0f;
      if (Evaluate(window, held, x, y, rmsd, outcome)) {
        rows[static_cast<std::size_t>(++row)] = {x, y, rmsd};
        ShowSimplexVertex(window, x, y, rmsd, row);
      } else if (WalkEnded(outcome)) {
        return row;
      }
      y += yStep;
    }
    x += xStep;
    yStep = -yStep;
    if (y < yMin - 1e-6f * std::fabs(yStep) || y > yMax + 1e-6f * std::fabs(yStep)) y += yStep;
  }
  return row;
}

bool Same(float a, float b, float step) {
  return std::fabs(a - b) <= 1e-4f * std::fabs(step);
}

// Level L > 0: the walk turns back whenever it crosses the level, so that
// it follows the contour instead of covering the grid. A point without a
// model lies on no side of the level: the walk ends there.
int FollowContour(platform::WindowHandle window, const HeldPair& held,
                  std::vector<ContourRow>& rows, float level, float xMin, float xMax, float xStep,
                  float yMin, float yMax, float yStep, float xStart, float yStart,
                  ContourMapOutcome& outcome) {
  const int n = static_cast<int>(rows.size()) - 1;
  auto inY = [&](float y) {
    return y >= yMin - 1e-4f * std::fabs(yStep) && y <= yMax + 1e-4f * std::fabs(yStep);
  };
  auto inX = [&](float x) {
    return x >= xMin - 1e-4f * std::fabs(xStep) && x <= xMax + 1e-4f * std::fabs(xStep);
  };
  int dx = 1, dy = 1;
  float xLow = xMin - xStep;
  bool above, everBelow, crossed = false, turned = false, flipped = false, xReversed = false,
                         done = false;
  float x = xStart, y = yStart;
  int row = 1;
  float rmsd = 0.0f;
  if (!Evaluate(window, held, x, y, rmsd, outcome)) return 0;
  rows[1] = {x, y, rmsd};
  ShowSimplexVertex(window, x, y, rmsd, row);
  above = rmsd > level;
  everBelow = !above;
  float previous = rmsd, current = rmsd;
  y += yStep;
  while (inX(x)) {
    if (row > 1 && Same(x, xMin, xStep) && Same(y, yMin, yStep)) break;
    if (++row > n) break;  // one row left empty between the sweeps
    while (inY(y)) {
      if (++row > n) break;
      if (!Evaluate(window, held, x, y, rmsd, outcome)) {
        --row;
        break;
      }
      rows[static_cast<std::size_t>(row)] = {x, y, rmsd};
      if (row > 2 && rows[static_cast<std::size_t>(row - 1)].Empty()) {
        rows[static_cast<std::size_t>(row - 1)] = rows[static_cast<std::size_t>(row)];
        rows[static_cast<std::size_t>(row)] = ContourRow{};
        --row;
      }
      ShowSimplexVertex(window, x, y, rmsd, row);
      previous = current;
      current = rmsd;
      const bool rising = current > previous;
      if (current < level) {
        crossed = above;
        above = false;
        xLow = x;
        everBelow = true;
      } else {
        crossed = !above;
        above = true;
      }
      if (turned || flipped) {
        turned = flipped = false;
        if (crossed) {
          if (row > 1 && Same(y, rows[static_cast<std::size_t>(row - 1)].y, yStep)) {
            x -= static_cast<float>(dx) * xStep;
            dy = -dy;
            y += static_cast<float>(dy) * yStep;
          } else {
            y -= static_cast<float>(dy) * yStep;
          }
          turned = true;
          break;
        }
        y += static_cast<float>(dy) * yStep;
        continue;
      }
      if ((Same(x, xLow, xStep) && above && rising) || (!above && !rising)) {
        y += static_cast<float>(dy) * yStep;
        dy = -dy;
        y += static_cast<float>(dy) * yStep;
        turned = true;
        break;
      }
      y += static_cast<float>(dy) * yStep;
    }
    if (WalkEnded(outcome) || outcome.noModel > 0 || row > n) break;
    if (done && Same(x, xStart, xStep)) break;
    if (!Same(x, xLow, xStep) && everBelow && !crossed) {
      if (xReversed) {
        done = true;
      } else {
        x = xLow;
        dx = -dx;
        xReversed = true;
        x -= static_cast<float>(dx) * xStep;
      }
    }
    x += static_cast<float>(dx) * xStep;
    if (!turned) {
      dy = -dy;
      flipped = true;
    }
    if (!inY(y)) y += static_cast<float>(dy) * yStep;
  }
  return row > n ? n : row;
}

// The level's crossings between neighbouring rows, closed into a line
// when the walk went round; a walk cut short leaves the line open.
bool WriteContour(platform::WindowHandle window, const std::vector<ContourRow>& rows, float level,
                  const std::string& path, bool complete) {
  std::vector<float> xs, ys;
  const int n = static_cast<int>(rows.size()) - 1;
  for (int i = 1; i < n; ++i) {
    const ContourRow& a = rows[static_cast<std::size_t>(i)];
    const ContourRow& b = rows[static_cast<std::size_t>(i + 1)];
    // Rows left empty are no points of the surface.
    if (a.Empty() || b.Empty() || a.rmsd == b.rmsd) continue;
    const bool encloses =
        (a.rmsd <= level && level <= b.rmsd) || (a.rmsd >= level && level >= b.rmsd);
    if (!encloses) continue;
    const float f = (level - a.rmsd) / (b.rmsd - a.rmsd);
    xs.push_back(f * (b.x - a.x) + a.x);
    ys.push_back(f * (b.y - a.y) + a.y);
  }
  if (xs.empty()) {
    if (complete)
      platform::Current().ShowMessageBox({window, "level not reached", "CONTOUR MAP",
                                          platform::BoxIcon::Information,
                                          platform::BoxButtons::Ok});
    platform::WriteFileReplacing(path, "");
    return false;
  }
  if (complete) {
    xs.push_back(xs.front());
    ys.push_back(ys.front());
  }
  CCurve curve(xs.data(), ys.data(), static_cast<int>(xs.size()), 0, 0);
  return curve.WriteFile(path) == 1;
}

// A map's count along one parameter within its bound (ContourGridCount).
bool ContourCountAllowed(int count) {
  return count >= 1 && count <= MostContourPointsPerAxis;
}

ContourMapOutcome TwoParameterMap(platform::WindowHandle window, const HeldPair& held,
                                  const std::string& path, float xMin, float xMax, float xStep,
                                  float yMin, float yMax, float yStep, float level, float xStart,
                                  float yStart) {
  const int nx = ContourGridCount(xMin, xMax, xStep), ny = ContourGridCount(yMin, yMax, yStep);
  if (!ContourCountAllowed(nx) || !ContourCountAllowed(ny)) return {};
  const int n = nx * ny;
  MapFrame frame(window, {held.xSlot, held.ySlot});
  std::vector<ContourRow> rows(static_cast<std::size_t>(n) + 1);
  ContourMapOutcome outcome;
  if (level <= 0.0f) {
    outcome.rows =
        FullGrid(window, held, rows, xMax, yMin, yMax, xStep, yStep, xStart, yStart, outcome);
    rows.resize(static_cast<std::size_t>(outcome.rows) + 1);
  } else {
    outcome.rows = FollowContour(window, held, rows, level, xMin, xMax, xStep, yMin, yMax, yStep,
                                 xStart, yStart, outcome);
  }
  // A map whose first refit gave no rmsd computed nothing: no file.
  if (outcome.refused && outcome.rows == 0) return outcome;
  if (level <= 0.0f)
    WriteRows(rows, 3, path);
  else
    WriteContour(window, rows, level, path, !WalkEnded(outcome) && outcome.noModel == 0);
  return outcome;
}

}  // namespace

int ContourGridCount(float min, float max, float step) {
  if (!(step > 0.0f) || max < min) return 0;
  const float intervals = std::floor((max - min) / step + 0.00001f);
  if (!(intervals < static_cast<float>(MostContourPointsPerAxis)))
    return MostContourPointsPerAxis + 1;
  return static_cast<int>(intervals) + 1;
}

ContourMapOutcome ContourMapK(platform::WindowHandle window, const std::string& path, float min,
                              float max, float step) {
  if (!HoldsAssociationConstant(ModelSelection.Kind)) return {};
  MapFrame frame(window, {3});
  const int n = ContourGridCount(min, max, step);
  if (!ContourCountAllowed(n)) return {};
  std::vector<ContourRow> rows(static_cast<std::size_t>(n) + 1);
  ContourMapOutcome outcome;
  int row = 0, points = 0;
  // The point count bounds the loop; the values are the running sum.
  // NOLINTNEXTLINE(cert-flp30-c)
  for (float lgK = min; lgK <= max + 1e-5f * std::fabs(step) && points++ < n; lgK += step) {
    float rmsd = 0.0f;
    if (!Evaluate(window, {3, 3}, lgK, lgK, rmsd, outcome)) {
      if (WalkEnded(outcome)) break;
      continue;
    }
    rows[static_cast<std::size_t>(++row)] = {lgK, 0.0f, rmsd};
    ShowSimplexVertex(window, lgK, 0.0f, rmsd, row);
  }
  rows.resize(static_cast<std::size_t>(row) + 1);
  outcome.rows = row;
  if (outcome.refused && row == 0) return outcome;
  WriteRows(rows, 2, path);
  return outcome;
}

ContourMapOutcome ContourMapS1S2(platform::WindowHandle window, const std::string& path, float xMin,
                                 float xMax, float xStep, float yMin, float yMax, float yStep,
                                 float level, float xStart, float yStart) {
  if (!HoldsSOfSpeciesOneAndTwo(ModelSelection.Kind)) return {};
  return TwoParameterMap(window, {5, 6}, path, xMin, xMax, xStep, yMin, yMax, yStep, level, xStart,
                         yStart);
}

ContourMapOutcome ContourMapSM(platform::WindowHandle window, const std::string& path, float xMin,
                               float xMax, float xStep, float yMin, float yMax, float yStep,
                               float level, float xStart, float yStart) {
  if (!HoldsSAndMOfSpeciesOne(ModelSelection.Kind)) return {};
  return TwoParameterMap(window, {5, 1}, path, xMin, xMax, xStep, yMin, yMax, yStep, level, xStart,
                         yStart);
}

namespace {

void ShowStatusLine(platform::WindowHandle window, const char* text) {
  static int textRow = 0;
  textRow = textRow >= 15 ? 1 : textRow + 1;
  if (window != nullptr)
    platform::Current().DrawWindowText(window, FitResultLineX, textRow * 20 + 10, text);
}

}  // namespace

void ShowSimplexVertex(platform::WindowHandle window, float x, float y, float rmsd, int index) {
  char text[96];
  std::snprintf(text, sizeof text, "%d: (%.2f , %.2f) %f", index, x, y, rmsd);
  ShowStatusLine(window, text);
}

void ShowNoModelPoint(platform::WindowHandle window, float x, float y) {
  char text[96];
  std::snprintf(text, sizeof text, "(%.2f , %.2f) no model", x, y);
  ShowStatusLine(window, text);
}
