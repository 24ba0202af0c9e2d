// The colour bar beside the frame of a plot with colour-coded points: the
// ramp in steps from bottom to top, its outline, end labels, title and scale.
#include <cmath>
#include <string>

#include "plot/CWINPlot.h"
#include "plot/PlotSettings.h"
#include "plot/PlotTicks.h"

using platform::Canvas;
using platform::Color;
using platform::HAlign;
using platform::Point;
using platform::Rect;
using platform::TextAlign;
using platform::VAlign;

namespace {

constexpr int kBarWidth = 21;
constexpr TextAlign kAxisLabelAlign{HAlign::Right, VAlign::Baseline};
constexpr TextAlign kBarLabelAlign{HAlign::Left, VAlign::Baseline};

}  // namespace

// One step per ten units of frame height (at least two), each ten units high
// and centred on its place between 10 units above the bottom and 10 below the
// top; the last step reaches the top.
int ColorBarSteps(int frameHeight) {
  // A frame 200 units high gives 21 steps. Heights of 0 to 9 give 1, which is raised to 2 because
  // DrawColorBar divides by steps - 1.
  const int steps = frameHeight / 10 + 1;
  return steps == 1 ? 2 : steps;
}

void CWINPlot::DrawColorBar(Canvas& dc) {
  const int left = nRight + nColorBarOffset;
  const int steps = ColorBarSteps(nBottom - nTop);
  // The caller's pen and brush are kept here and selected again at the end; the text alignment is
  // not.
  const platform::Pen oldPen = dc.SelectPen(platform::BlackPen());
  const platform::Brush oldBrush = dc.SelectBrush(platform::NullBrush());
  for (int i = 1; i <= steps; ++i) {
    // The fraction runs from 1/steps to 1, so the lowest step already lies a little above the
    // ramp's zero.
    const Color c = ValueToColor(static_cast<float>(i) / static_cast<float>(steps));
    dc.SelectPen(platform::SolidPen(c));
    dc.SelectBrush(platform::SolidBrush(c));
    // Rows grow downwards, so the product is negative for frames higher than 20. With nTop 100,
    // nBottom 300 and 21 steps, the centres are 290, 281 and so on up to 110: nine apart, so that
    // steps ten high overlap and leave no gaps.
    const int centre = static_cast<int>(std::floor(static_cast<double>(i - 1) / (steps - 1) *
                                                   (nTop - nBottom + 20))) +
                       nBottom - 10;
    const int top = i == steps ? nTop : centre - 5;
    dc.Rectangle(Rect{left, top, left + kBarWidth, centre + 5}.Normalized());
  }
  // The loop leaves the last ramp colour selected; the outline and the scale's tick marks both
  // need black.
  dc.SelectPen(platform::BlackPen());
  dc.MoveTo(Point{left - 1, nBottom - 1});
  dc.LineTo(Point{left + 20, nBottom - 1});
  dc.LineTo(Point{left + 20, nTop});
  dc.LineTo(Point{left - 1, nTop});
  dc.LineTo(Point{left - 1, nBottom - 1});
  const int gap = PlotSettings.TextGap;
  if (bColorBarEndLabels) {
    dc.SetTextAlign(kBarLabelAlign);
    const int x = left + 20 + gap + nTopTitleShift + nColorBarLabelOffset;
    dc.TextOut(Point{x, nBottom + 5}, szColorBarLowLabel);
    dc.TextOut(Point{x, nTop + 5}, szColorBarHighLabel);
    dc.SetTextAlign(kAxisLabelAlign);
  }
  if (bColorBarTitle) {
    dc.SetTextAlign(kBarLabelAlign);
    dc.TextOut(
        Point{nRight + nColorBarOffset + nColorBarTitleOffset, nTop + nColorBarTitleOffset - 5},
        szColorBarTitle);
    dc.SetTextAlign(kAxisLabelAlign);
  }
  if (bColorBarScale) DrawColorBarScale(dc, left);
  dc.SelectPen(oldPen);
  dc.SelectBrush(oldBrush);
}

// Draws with the pen the caller has selected and leaves the text alignment at kAxisLabelAlign.
void CWINPlot::DrawColorBarScale(Canvas& dc, int barLeft) {
  const float lo = bColorScaleRange ? fColorScaleMin : 0.0f;
  const float hi = bColorScaleRange ? fColorScaleMax : fColorValueMax;
  // Linear from lo at nBottom to hi at nTop: with rows 300 and 100 and a range of 0 to 50, the
  // value 25 lands on row 200.
  auto row = [&](float v) {
    return nBottom - static_cast<int>(static_cast<float>(nBottom - nTop) * (v - lo) / (hi - lo));
  };
  const int baselineDrop = PlotSettings.TickLabelFontHeight / 3;
  // This setting is shared with the axes; it is cleared before MakeTicks because the rows here are
  // linear, even when an axis has logarithmic ticks.
  PlotSettings.LogTickMode = 0;
  const auto majors = MakeTicks(true, lo, hi);
  dc.SetTextAlign(kBarLabelAlign);
  for (int k = 0; k < static_cast<int>(majors->count()); ++k) {
    const int y = row(majors->At(k));
    dc.DrawLine(Point{barLeft + 20, y}, Point{barLeft + 28, y});
    char text[20];
    const int length = majors->FormatElement(k, text, sizeof text, fLabelFactor);
    dc.TextOut(Point{barLeft + 30, y + baselineDrop},
               std::string(text, static_cast<std::size_t>(length)));
  }
  const auto minors = MakeTicks(false, lo, hi);
  for (int k = 0; k < static_cast<int>(minors->count()); ++k) {
    const int y = row(minors->At(k));
    dc.DrawLine(Point{barLeft + 20, y}, Point{barLeft + 25, y});
  }
  dc.SetTextAlign(kAxisLabelAlign);
}
