// The " hinge point info " button: per set the loading signal (with a
// manual override), the smoothing interval and Mw,app at the hinge, with
// marker lines drawn straight into the window until the next repaint.

#include <cstdio>
#include <string>

#include "app/equilibrium/MwScreen.h"
#include "app/models/ModelCommandSupport.h"
#include "app/support/OptionBoxes.h"
#include "app/support/TXLAWindow.h"
#include "display/WindowCoordinates.h"
#include "equilibrium/HingePoint.h"
#include "equilibrium/MStarTransform.h"
#include "state/ModelParameters.h"

namespace {

// Goes through the data sets one at a time, takes the loading signal and smoothing interval from
// the user, and has HingePointMwApp work out the hinge radius and the mass there. DrawHingeMarkers
// then marks both in three plots of the open screen, with Column and Row turning plot values into
// window pixels.
constexpr const char* kHingeInfoCaption = "HINGE POINT INFO";

int Column(const CWINPlot& plot, float v) {
  return display::ValueToWindowX(plot, v);
}
int Row(const CWINPlot& plot, float v) {
  return display::PlotRowToWindowY(static_cast<float>(plot.MapY(v)));
}
// Takes a row already in plot-plane units, such as the frame limits 50 and 450, so no data axis is
// involved.
int Row(float planeRow) {
  return display::PlotRowToWindowY(planeRow);
}

void DrawHingeMarkers(TXLAWindow& window, int i, float L, float mw, float rh) {
  platform::WindowHost* host = window.Host();
  const auto& screen = MStarScreen;
  // The plots are dereferenced below, so without a host or one of the three plots no line is
  // drawn, and the caller still shows its note.
  if (!host || !screen.SignalPlot || !screen.LnCPlot || !screen.MwAppPlot) return;
  platform::Canvas& dc = host->ClientCanvas();
  dc.Save();
  // Column and Row give window pixels, so the canvas must count in pixels from a zero origin;
  // Restore brings the earlier state back.
  dc.SetMapMode(platform::MapMode::Text);
  dc.SetWindowOrigin({0, 0});
  dc.SetViewportOrigin({0, 0});
  dc.SetRasterOp(platform::RasterOp::CopyPen);
  dc.SelectPen(platform::SolidPen(platform::Rgb(203, 0, 245), 1));
  const CWINPlot& signal = *screen.SignalPlot;
  const CWINPlot& lnc = *screen.LnCPlot;
  const CWINPlot& mwapp = *screen.MwAppPlot;
  const auto& m = ModelParameters;
  const auto vertical = [&](int x, float top, float bottom) {
    dc.DrawLine({x, Row(top)}, {x, Row(bottom)});
  };
  vertical(Column(signal, rh), 50, 450);
  // This plot's abscissa is the squared radius: a hinge at 6.5 is marked at 42.25.
  vertical(Column(lnc, rh * rh), 50, 450);
  // With the total signal as abscissa the hinge lies at the loading signal
  // plus the set's baseline.
  const float b = SetBaseline(i);
  vertical(Column(mwapp, MStarScreen.ShowMwAppOfC ? L + b : rh), 525, 925);
  dc.DrawLine({Column(signal, m.Meniscus), Row(signal, L + b)},
              {Column(signal, m.Bottom), Row(signal, L + b)});
  dc.DrawLine({Column(mwapp, mwapp.fXMin), Row(mwapp, mw)},
              {Column(mwapp, mwapp.fXMax), Row(mwapp, mw)});
  dc.Restore();
  host->UpdateNow();
}

}  // namespace

void ShowHingePointInfo(TXLAWindow& window) {
  // Declared outside the loop so that the interval entered for one set is offered for the next,
  // while L is estimated afresh.
  float dr = 0.01f;
  const auto& m = ModelParameters;
  for (int i = 1; i <= MStarData.Count; ++i) {
    float L = EstimateLoadingSignal(i);
    char text[300];
    std::snprintf(text, sizeof text,
                  "estimated loading signal from meniscus (%.3f) to bottom (%.3f) = %.3f "
                  "\n\tmanual override?",
                  static_cast<double>(m.Meniscus), static_cast<double>(m.Bottom),
                  static_cast<double>(L));
    if (AskYesNoBox(window, text, kHingeInfoCaption))
      AskFloat(window, L, L, "new total signal", kHingeInfoCaption);
    AskFloat(window, dr, dr, "radial interval for smoothing Mapp(r_hinge)", kHingeInfoCaption);
    float rh = 0.0f, from = 0.0f, to = 0.0f;
    const float mw = HingePointMwApp(i, L, dr, rh, from, to);
    std::snprintf(text, sizeof text, "Mwapp(rhinge=%.3f cm) = %.3f kDa", static_cast<double>(rh),
                  static_cast<double>(mw));
    // The lines go in before the note, so they are already in the window when its text appears.
    DrawHingeMarkers(window, i, L, mw, rh);
    ShowNote(window, text, kHingeInfoCaption);
  }
}
