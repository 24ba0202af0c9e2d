// A recorded plot-like picture replayed onto the raster canvas the way a
// window shows it: stretched from the 1399 x 1000 plot space onto the client
// area, fonts scaled with it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/Metafile.h"
#include "platform/qt/RasterCanvas.h"

namespace platform {
namespace {

const Rect kFrame{69, 75, 1329, 475};

Metafile PlotLikePicture() {
  MetafileRecorder rec;
  rec.SetWindowExtent(Size{1399, 1000});
  rec.SelectPen(NullPen());
  rec.SelectBrush(SolidBrush(kWhite));
  rec.Rectangle(Rect{61, 67, 1337, 503});
  rec.SelectBrush(SolidBrush(Rgb(230, 250, 230)));
  rec.Rectangle(Rect{400, 75, 600, 475});
  // A decaying curve with filled circles.
  rec.SelectPen(SolidPen(Rgb(255, 0, 0)));
  rec.SelectBrush(SolidBrush(Rgb(255, 0, 0)));
  std::vector<Point> curve;
  for (int i = 0; i <= 20; ++i) {
    const int x = kFrame.left + i * 63;
    const int y = kFrame.bottom - static_cast<int>(380 * std::exp(-i / 6.0));
    curve.push_back(Point{x, y});
    rec.Ellipse(Rect{x - 10, y - 10, x + 10, y + 10});
  }
  rec.Polyline(curve);
  rec.SelectBrush(NullBrush());
  rec.SelectPen(BlackPen());
  rec.Rectangle(kFrame);
  rec.SetBackgroundMode(BackgroundMode::Transparent);
  Font ticks;
  ticks.height = 17;
  ticks.family = FontFamily::Roman;
  rec.SelectFont(ticks);
  rec.SetTextAlign(TextAlign{HAlign::Center, VAlign::Top});
  for (int k = 0; k <= 4; ++k) {
    const int x = kFrame.left + k * 315;
    rec.DrawLine(Point{x, kFrame.bottom}, Point{x, kFrame.bottom + 8});
    rec.TextOut(Point{x, kFrame.bottom + 10}, std::to_string(6.0 + 0.3 * k).substr(0, 3));
  }
  Font yTitle = ticks;
  yTitle.height = 19;
  yTitle.escapement = 900;
  rec.SelectFont(yTitle);
  rec.SetTextAlign(TextAlign{HAlign::Center, VAlign::Bottom});
  rec.TextOut(Point{kFrame.left - 42, 275}, "signal (fringes)");
  Font top = ticks;
  top.height = 32;
  rec.SelectFont(top);
  rec.SetTextAlign(TextAlign{HAlign::Center, VAlign::Top});
  rec.TextOut(Point{699, 75 - 32 - 2}, "Sedimentation velocity data");
  return rec.Close();
}

TEST(MetafileOnRaster, WindowReplayScalesShapesAndText) {
  RasterCanvas window(700, 500);
  PlotLikePicture().PlayInto(window, Rect{0, 0, 700, 500});
  const RgbImage img = window.ToRgbImage();
  // The frame at half size: columns 35 and 664, rows 38 and 237.
  EXPECT_EQ(img.At(35, 150), kBlack);
  EXPECT_EQ(img.At(664, 150), kBlack);
  EXPECT_EQ(img.At(100, 38), kBlack);
  EXPECT_EQ(img.At(100, 237), kBlack);
  // The shaded band between logical x 400 and 600.
  EXPECT_EQ(img.At(250, 60), Rgb(230, 250, 230));
  // The y title reads upwards left of the frame: ink between the window's
  // edge and the frame, spread over rows well above and below its middle.
  int titleInk = 0, top = 500, bottom = 0;
  for (int y = 40; y < 237; ++y) {
    for (int x = 0; x < 30; ++x) {
      if (img.At(x, y) != kWhite) {
        ++titleInk;
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
  }
  EXPECT_GT(titleInk, 30);
  EXPECT_GT(bottom - top, 50);
  if (const char* keep = std::getenv("TALUVO_KEEP_RENDERINGS")) {
    window.SavePng(std::string(keep) + "/metafile_on_raster.png");
  }
}

// The scans of a data and a residual plot, their points marked or joined by
// lines and held packed in the picture, come out of a window's replay in
// the very pixels that drawing the same calls straight onto the window
// gives, shrunk or enlarged, marks from stamps or from the painter.
TEST(MetafileOnRaster, PackedCurvesRenderTheSamePixelsAsDirectDrawing) {
  const auto drawScans = [](Canvas& dc) {
    for (int scan = 0; scan < 12; ++scan) {
      const Color c = Rgb(20 * scan, 255 - 20 * scan, 60);
      dc.SelectPen(SolidPen(c));
      dc.SelectBrush(scan % 3 == 2 ? NullBrush() : SolidBrush(c));
      dc.MoveTo(Point{69, 400});
      for (int k = 0; k < 300; ++k) {
        const Point p{69 + 4 * k, 470 - static_cast<int>(380 * std::exp(-k / (20.0 + 9 * scan)))};
        if (scan % 2 == 0) {
          dc.MoveTo(p);
          const int r = scan == 4 ? 6 : 2;  // one scan of larger marks
          dc.Ellipse(Rect{p.x - r, p.y - r, p.x + r, p.y + r});
        } else {
          if (k % 50 == 0) dc.MoveTo(p);  // a break in the line
          dc.LineTo(Point{p.x, p.y + 300 + (k * 7) % 23});
        }
      }
    }
    dc.SelectPen(BlackPen());
    dc.SelectBrush(NullBrush());
    dc.Rectangle(kFrame);
  };
  MetafileRecorder rec;
  rec.SetWindowExtent(Size{1399, 1000});
  drawScans(rec);
  const Metafile picture = rec.Close();
  ASSERT_LT(picture.HeldBytes(), 40000u) << "the scans' points held packed";
  for (const bool stamps : {true, false}) {
    const bool before = RasterCanvas::AllowEllipseStamps(stamps);
    for (const Size window : {Size{700, 500}, Size{1600, 1100}}) {
      RasterCanvas replayed(window.width, window.height);
      picture.PlayInto(replayed, Rect{0, 0, window.width, window.height});
      RasterCanvas direct(window.width, window.height);
      direct.SetMapMode(MapMode::Anisotropic);
      direct.SetWindowExtent(Size{1399, 1000});
      direct.SetViewportExtent(window);
      drawScans(direct);
      EXPECT_TRUE(replayed.ToRgbImage() == direct.ToRgbImage())
          << window.width << " x " << window.height << (stamps ? ", stamps" : "");
    }
    RasterCanvas::AllowEllipseStamps(before);
  }
}

}  // namespace
}  // namespace platform
