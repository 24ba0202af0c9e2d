// Overlays: one curve recorded over a plot with the plot's mapping, without
// touching the plot. Point numbers are one-based.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "numerics/OneBasedArrays.h"
#include "plot/CWINPlot.h"
#include "plot/PlotTestCurves.h"
#include "support/RecordWatch.h"

using platform::DrawCall;
using platform::DrawKind;
using platform::Point;
using platform::Rgb;

namespace {

// A data plot with the frame 69 .. 1329 by 75 .. 475 and fixed ranges
// 0 .. 100 on both axes.
class Overlay : public ::testing::Test {
 protected:
  // Drawing notes a point outside the ranges and the phase of a dash in
  // the plot records.
  const testsupport::RecordsKept records_;
  // Place takes top, left, bottom and right. Vertical positions are used as they are, while
  // horizontal ones are stretched to the 1399 units of the plot space: 50 * 1.399 = 69.95 and 950
  // * 1.399 = 1329.05 match the frame edges 69 and 1329. Fixing the ranges keeps the margin of
  // free ranges out of the mapping.
  Overlay() : data_(SampledCurve(2, 0, 100, [](float x) { return x; })) {
    plot.Place(75, 50, 475, 950);
    plot.AddCurve(data_->get());
    plot.SetRanges(0, 100, 0, 100);
  }
  // Returns the end points of the recorded lines in drawing order. A joined curve is recorded as
  // one line per segment, so n joined points appear as n - 1 entries.
  static std::vector<std::vector<Point>> Lines(const platform::Metafile& picture) {
    std::vector<std::vector<Point>> out;
    for (const DrawCall& c : CallsOf(Replay(picture), DrawKind::Line)) out.push_back(c.points);
    return out;
  }
  // Expected positions go through the plot's own mapping, so a comparison with them shows that an
  // overlay uses that same mapping and rounding.
  Point At(float x, float y) const { return Point{plot.MapX(x), plot.MapY(y)}; }

  CWINPlot plot;

 private:
  std::unique_ptr<TestCurve> data_;
};

struct OverlayRangeCase {
  int first, last;
  int firstPoint, lastPoint;  // one-based points joined
};

// A bad end of the range is replaced on its own, and the other end is kept if it is usable. The
// curve has ten points, so the valid numbers are 1 to 10.
TEST_F(Overlay, PointRangeFallsBackToTheWholeCurve) {
  auto curve = SampledCurve(10, 5, 10, [](float x) { return x; });
  // Start 0 is outside the curve and becomes 1. Start 9 of 10 also becomes 1, while start 8 is
  // accepted. An end of 50 is cut to 10. An end equal to the start, 3 .. 3, is moved to the last
  // point.
  const OverlayRangeCase cases[] = {
      {1, 10, 1, 10}, {0, 10, 1, 10}, {9, 10, 1, 10}, {1, 50, 1, 10},
      {3, 6, 3, 6},   {8, 10, 8, 10}, {3, 3, 3, 10},
  };
  for (const OverlayRangeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << " .. " << c.last);
    const auto lines =
        Lines(plot.RenderOverlayCurve(**curve, c.first, c.last, Rgb(0, 0, 255), -1, 0));
    ASSERT_EQ(static_cast<int>(lines.size()), c.lastPoint - c.firstPoint);
    // Point k lies at 5 + 10 * (k - 1), so point 3 has x = 25. The function returns x itself,
    // which is why the same number serves as y.
    const float x0 = 5.0f + 10.0f * (c.firstPoint - 1), x1 = 5.0f + 10.0f * (c.lastPoint - 1);
    EXPECT_EQ(lines.front()[0], At(x0, x0));
    EXPECT_EQ(lines.back()[1], At(x1, x1));
  }
  // An end below the start is not repaired like 3 .. 3 above: the result is a null picture.
  EXPECT_TRUE(plot.RenderOverlayCurve(**curve, 5, 4, Rgb(0, 0, 255), -1, 0).IsNull());
}

TEST_F(Overlay, APictureInThePlotSpaceInTheOverlayColour) {
  auto curve = SampledCurve(3, 10, 10, [](float x) { return x; });
  const platform::Metafile picture = plot.RenderOverlay(**curve, Rgb(0, 128, 0), -1, 0);
  // The overlay records the extent of the whole plot space, not that of its curve. Played into the
  // same rectangle as the plot's picture, it therefore lines up with it.
  EXPECT_EQ(*picture.WindowExtent(), (platform::Size{1399, 1000}));
  for (const DrawCall& c : Replay(picture)) EXPECT_EQ(c.pen.color, Rgb(0, 128, 0));
}

TEST_F(Overlay, ACurveLeavingTheRangeIsDrawnAsSeparateRuns) {
  // The third value, 150, is above the range of 0 .. 100. Both segments touching it, 20 to 30 and
  // 30 to 40, must vanish, and the line must not jump across the gap from 20 to 40.
  TestCurve curve({10, 20, 30, 40, 50}, {10, 20, 150, 40, 50});
  const auto lines = Lines(plot.RenderOverlay(*curve.get(), Rgb(255, 0, 0), -1, 0));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], (std::vector<Point>{At(10, 10), At(20, 20)}));
  EXPECT_EQ(lines[1], (std::vector<Point>{At(40, 40), At(50, 50)}));
}

TEST_F(Overlay, ThickLineIsThreeUnitsWide) {
  TestCurve curve({10, 20}, {50, 50});
  const auto lines = Lines(plot.RenderOverlay(*curve.get(), Rgb(255, 0, 0), 12, 1));
  // Four lines for a single segment: the thickness is built from neighbouring thin lines. They
  // start on three different rows at most, so at least two of them share a row.
  ASSERT_EQ(lines.size(), 4u);
  // The search starts from the opposite ends of the 1000 unit high plot space, so the first line
  // replaces both values.
  int top = 1000, bottom = 0;
  for (const auto& l : lines) {
    top = std::min(top, l[0].y);
    bottom = std::max(bottom, l[0].y);
  }
  EXPECT_EQ(bottom - top + 1, 3);
}

TEST_F(Overlay, EveryNthPointOfTheRangeIsUsed) {
  auto curve = SampledCurve(7, 10, 10, [](float x) { return x; });
  // The step between points is taken from the plot and not from an argument, so an overlay thins
  // its points as the plot does.
  plot.nEvery = 2;
  const auto lines = Lines(plot.RenderOverlay(**curve, Rgb(255, 0, 0), -1, 0));
  ASSERT_EQ(lines.size(), 3u);  // points 1, 3, 5, 7
  EXPECT_EQ(lines[0], (std::vector<Point>{At(10, 10), At(30, 30)}));
  EXPECT_EQ(lines[2], (std::vector<Point>{At(50, 50), At(70, 70)}));
}

TEST_F(Overlay, StylesWithoutMeaningInAnOverlayDrawNothing) {
  auto curve = SampledCurve(3, 10, 10, [](float x) { return x; });
  for (int style : {0, 4, 20, 21}) {
    const auto calls = Replay(plot.RenderOverlay(**curve, Rgb(255, 0, 0), style, 5));
    EXPECT_TRUE(calls.empty()) << style;
  }
  // Style 2 is the counter-check: the same curve, colour and size give one circle per point, so
  // the empty pictures above are due to the styles.
  EXPECT_EQ(
      CallsOf(Replay(plot.RenderOverlay(**curve, Rgb(255, 0, 0), 2, 5)), DrawKind::Ellipse).size(),
      3u);
}

TEST_F(Overlay, SymbolSizeOfThePlotIsUntouched) {
  auto curve = SampledCurve(3, 10, 10, [](float x) { return x; });
  plot.nSymbolSize = 7;
  const auto circles =
      CallsOf(Replay(plot.RenderOverlay(**curve, Rgb(255, 0, 0), 2, 3)), DrawKind::Ellipse);
  ASSERT_EQ(circles.size(), 3u);
  // The size passed to the overlay acts as a radius: 3 gives a width of 6. The plot's own 7 would
  // have given a wider circle.
  EXPECT_EQ(circles[0].rect.Width(), 6);
  EXPECT_EQ(plot.nSymbolSize, 7);
}

TEST_F(Overlay, ColouredOverlayTakesEachSegmentInItsEndPointsColour) {
  auto curve = SampledCurve(5, 10, 10, [](float x) { return x; });
  OneBasedMatrix<int> table(1, 5, 1, 3);
  // Rows are points, and the columns 1 to 3 are red, green and blue. Odd points become red and
  // even ones blue. Green is not assigned, so the expected colours also need the matrix to start
  // out as zero.
  for (int k = 1; k <= 5; ++k) {
    table[k][1] = k % 2 ? 255 : 0;
    table[k][3] = k % 2 ? 0 : 255;
  }
  const auto calls = CallsOf(
      Replay(plot.RenderOverlayColoredCurve(**curve, 1, 5, table.get(), -1, 0)), DrawKind::Line);
  ASSERT_EQ(calls.size(), 4u);
  // Segment s joins points s + 1 and s + 2 and is checked against the colour of the second.
  // Segment 0 ends at point 2, which is even, so it is blue.
  for (int s = 0; s < 4; ++s)
    EXPECT_EQ(calls[s].pen.color, (s + 2) % 2 ? Rgb(255, 0, 0) : Rgb(0, 0, 255)) << s;
  // A start outside the table falls back to point 1, and so does its colour
  // (row 0 does not exist).
  const auto fromZero = CallsOf(
      Replay(plot.RenderOverlayColoredCurve(**curve, 0, 5, table.get(), -1, 0)), DrawKind::Line);
  EXPECT_EQ(fromZero.size(), 4u);
}

TEST_F(Overlay, ArrayVariantsWrapOrConvertTheCallersArrays) {
  OneBasedArray<float> x(1, 4), y(1, 4);
  OneBasedArray<double> xd(1, 4), yd(1, 4);
  // The points are (10, 5), (20, 10), (30, 15) and (40, 20). The double arrays hold the same
  // numbers, so the variants can be compared line by line.
  for (int k = 1; k <= 4; ++k) {
    x[k] = 10.0f * k;
    y[k] = 5.0f * k;
    xd[k] = x[k];
    yd[k] = y[k];
  }
  const auto a = Lines(plot.RenderOverlayArrays(x.data(), y.data(), 4, Rgb(1, 1, 1), -1, 0));
  const auto b =
      Lines(plot.RenderOverlayDoubleArrays(xd.data(), yd.data(), 4, Rgb(1, 1, 1), -1, 0));
  const auto c =
      Lines(plot.RenderOverlayFloatDoubleArrays(x.data(), yd.data(), 4, Rgb(1, 1, 1), -1, 0));
  ASSERT_EQ(a.size(), 3u);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, c);
  // Scaled so that the largest value becomes 80.
  const auto scaled =
      Lines(plot.RenderOverlayScaledDouble(x.data(), yd.data(), 4, 80.0f, Rgb(1, 1, 1), -1, 0));
  ASSERT_EQ(scaled.size(), 3u);
  // The largest y is 20, so the factor is 80 / 20 = 4 and the last point moves from (40, 20) to
  // (40, 80). The x values are not scaled.
  EXPECT_EQ(scaled[2][1], At(40, 80));
  const auto scaledFloat =
      Lines(plot.RenderOverlayScaledFloat(x.data(), y.data(), 4, 80.0f, Rgb(1, 1, 1), -1, 0));
  EXPECT_EQ(scaledFloat, scaled);
}

// A range reaching past the arrays' end is cut at the end instead of
// wrapping memory that is not theirs.
TEST_F(Overlay, ArrayRangeNeverReachesPastTheArrays) {
  OneBasedArray<float> x(1, 60), y(1, 60);
  // Elements 50 to 60 are eleven points and give ten lines. Without the cut, the range up to 100
  // would ask for forty elements that do not exist.
  for (int k = 1; k <= 60; ++k) x[k] = y[k] = static_cast<float>(k);
  const auto lines =
      Lines(plot.RenderOverlayArraysRange(x.data(), y.data(), 60, 50, 100, Rgb(1, 1, 1), -1, 0));
  ASSERT_EQ(lines.size(), 10u);  // elements 50 .. 60
  EXPECT_EQ(lines.front()[0], At(50, 50));
  EXPECT_EQ(lines.back()[1], At(60, 60));
}

TEST_F(Overlay, VerticalLinesAndTheFrameHighlight) {
  const auto line = Lines(plot.RenderOverlayXLine(50, Rgb(0, 0, 255)));
  ASSERT_EQ(line.size(), 1u);
  // The line stays inside the frame edges 475 and 75, ending at 473 below and 76 above, so it does
  // not paint over the frame.
  EXPECT_EQ(line[0], (std::vector<Point>{Point{At(50, 0).x, 473}, Point{At(50, 0).x, 76}}));
  const auto dashed = Lines(plot.RenderOverlayDashedXLine(50, Rgb(0, 0, 255)));
  // The dashes are recorded as many short lines, so the test checks that there are plenty of them
  // and that they share one column, not their exact number.
  EXPECT_GT(dashed.size(), 30u);
  for (const auto& l : dashed) EXPECT_EQ(l[0].x, At(50, 0).x);
  const auto frame = Lines(plot.RenderOverlayFrameHighlight(Rgb(255, 0, 0)));
  // Counts the vertical pieces in the columns 68, 69 and 70, that is, on the left frame edge and
  // one unit to either side. More than 90 pieces means over 30 per column on average, as for the
  // dashed line above.
  int leftEdge = 0;
  for (const auto& l : frame)
    if (l[0].x >= 68 && l[0].x <= 70 && l[1].x == l[0].x) ++leftEdge;
  EXPECT_GT(leftEdge, 3 * 30);
}

}  // namespace
