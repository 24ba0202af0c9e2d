#include "models/MeniscusBottomLimits.h"

#include <cstdio>
#include <string>

#include "state/LoadOptions.h"
#include "state/ModelSelection.h"
#include "data/DataSetServices.h"
#include "data/ScanDataSet.h"
#include "models/MatrixBoxes.h"
#include "models/ParameterPacking.h"
#include "state/FitControl.h"
#include "state/ModelParameters.h"
#include "ui/Boxes.h"

std::function<void(platform::WindowHandle)> RepaintAfterLimits = [](platform::WindowHandle window) {
  if (RepaintMainWindow) RepaintMainWindow(window);
};

bool MeniscusBottomLimitsConsistent() {
  const FitControlRecord& f = FitControl;
  const ModelParametersRecord& m = ModelParameters;
  const float left = ScanDataSet.FitLeftLim, right = ScanDataSet.FitRightLim;
  return f.MINMENISCUS <= m.Meniscus && f.MINMENISCUS <= f.MAXMENISCUS &&
         f.MAXMENISCUS >= m.Meniscus && f.MAXMENISCUS <= left && f.MINBOTTOM <= m.Bottom &&
         f.MINBOTTOM <= f.MAXBOTTOM && f.MAXBOTTOM >= m.Bottom && f.MINBOTTOM >= right;
}

namespace {

// The electrophoresis geometry: the bottom follows the meniscus, so only
// the meniscus range is asked. True when both limits were given.
bool AskMeniscusRange(platform::WindowHandle window) {
  FitControlRecord& f = FitControl;
  const ModelParametersRecord& m = ModelParameters;
  const char* caption = "SET RANGE FOR MENISCUS VARIATION";
  const bool known = m.MeniscusRangeConfirmed;
  float upper = known ? f.MAXMENISCUS : m.Meniscus + 0.02f;
  float lower = known ? f.MINMENISCUS : m.Meniscus - 0.02f;
  float value = upper;
  InputPositiveFloatIn(window, value, upper, true, "enter upper limit (0 for auto default)",
                       caption);
  f.MAXMENISCUS = value;
  if (!(value > 0.0f)) return false;
  value = lower;
  InputPositiveFloatIn(window, value, lower, true, "enter lower limit (0 for auto default)",
                       caption);
  f.MINMENISCUS = value;
  return value > 0.0f;
}

// The range proposed for a position outside its limits: the automatic one
// around it, or, where that would be cut off at the fit range (the position
// itself lies in or beyond it), the range of the same width centred on the
// position. A proposal that leaves out the value it is for would be
// accepted with OK without a word.
void ProposeAround(float position, float halfWidth, float& low, float& high) {
  if (low <= position && position <= high) return;
  low = position - halfWidth;
  high = position + halfWidth;
}

std::string CentimetreText(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4f cm", static_cast<double>(value));
  return text;
}

// A meniscus must lie before the fitted data and the bottom beyond them, and
// each within the limits given for it; 0 asks for automatic limits.
MatrixValuesProblem LimitsTableProblem(const MatrixTable<float>& v) {
  const float left = ScanDataSet.FitLeftLim, right = ScanDataSet.FitRightLim;
  const char* names[] = {"meniscus", "bottom"};
  for (int i = 1; i <= 2; ++i) {
    const float position = v(i, 1), low = v(i, 2), high = v(i, 3);
    const std::string name = names[i - 1];
    if (i == 1 && left > 0.0f && position >= left)
      return {"The meniscus at " + CentimetreText(position) +
                  " does not lie below the left fitting limit at " + CentimetreText(left) +
                  ": no range for it can stay clear of the fitted data.\n"
                  "Enter a meniscus below the fitting range, or move the fitting limits first.",
              1, 1};
    if (i == 2 && right > 0.0f && position <= right)
      return {"The bottom at " + CentimetreText(position) +
                  " does not lie beyond the right fitting limit at " + CentimetreText(right) +
                  ": no range for it can stay clear of the fitted data.\n"
                  "Enter a bottom beyond the fitting range, or move the fitting limits first.",
              2, 1};
    if (low > 0.0f && position < low)
      return {"The " + name + " at " + CentimetreText(position) + " lies below its low limit " +
                  CentimetreText(low) + ": a fit would start outside the range it may move in.",
              i, 2};
    if (high > 0.0f && position > high)
      return {"The " + name + " at " + CentimetreText(position) + " lies above its up limit " +
                  CentimetreText(high) + ": a fit would start outside the range it may move in.",
              i, 3};
  }
  return {};
}

}  // namespace

bool EditMeniscusBottomLimits(platform::WindowHandle window, bool force) {
  if (MeniscusBottomLimitsConsistent() && !force) return false;
  FitControlRecord& f = FitControl;
  bool userSet = false;
  if (CurrentGeometry() == LammGeometry::LinearForceElectrophoresis) {
    userSet = AskMeniscusRange(window);
  } else {
    MatrixTable<float> values(2, 3);
    MatrixTable<std::string> labels(2, 3);
    const ModelParametersRecord& m = ModelParameters;
    // Limits that leave out the position just entered are no proposal: the
    // automatic ones around it are offered instead.
    MeniscusBottomRanges around = AutomaticMeniscusBottomLimits();
    const bool meniscusInside = f.MINMENISCUS <= m.Meniscus && m.Meniscus <= f.MAXMENISCUS;
    const bool bottomInside = f.MINBOTTOM <= m.Bottom && m.Bottom <= f.MAXBOTTOM;
    ProposeAround(m.Meniscus, MeniscusLimitHalfWidth(), around.MinMeniscus, around.MaxMeniscus);
    ProposeAround(m.Bottom, BottomLimitHalfWidth(), around.MinBottom, around.MaxBottom);
    values(1, 1) = m.Meniscus;
    values(1, 2) = meniscusInside ? f.MINMENISCUS : around.MinMeniscus;
    values(1, 3) = meniscusInside ? f.MAXMENISCUS : around.MaxMeniscus;
    values(2, 1) = m.Bottom;
    values(2, 2) = bottomInside ? f.MINBOTTOM : around.MinBottom;
    values(2, 3) = bottomInside ? f.MAXBOTTOM : around.MaxBottom;
    labels(1, 1) = "meniscus";
    labels(2, 1) = "bottom";
    for (int i = 1; i <= 2; ++i) {
      labels(i, 2) = "low limit (0=auto)";
      labels(i, 3) = "up limit (0=auto)";
    }
    if (!RunGetMatrixBox(window, 2, 3, values, labels, "set meniscus+limits", LimitsTableProblem))
      return false;
    UnpackParameterVector();
    ModelParameters.Meniscus = values(1, 1);
    ModelParameters.Bottom = values(2, 1);
    float* limits[2][2] = {{&f.MINMENISCUS, &f.MAXMENISCUS}, {&f.MINBOTTOM, &f.MAXBOTTOM}};
    userSet = true;
    for (int i = 1; i <= 2; ++i)
      for (int j = 2; j <= 3; ++j) {
        if (values(i, j) > 0.0f)
          *limits[i - 1][j - 2] = values(i, j);
        else
          userSet = false;
      }
    PackParameterVector();
  }
  ModelParameters.MeniscusBottomLimitsUserSet = userSet;
  if (!userSet) DefaultMeniscusBottomLimits();
  RepaintAfterLimits(window);
  return true;
}
