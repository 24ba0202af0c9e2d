// Recording a picture and replaying it: the operations survive the trip, the
// player's mapping places them, and the player's state is left as it was.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "platform/Metafile.h"
#include "platform/RecordingCanvas.h"

namespace platform {
namespace {

// A small picture in the plot space of 1399 x 1000 units.
Metafile PlotLikePicture() {
  // Four of these calls draw and the others set state. The tests below find the line, rectangle,
  // polygon and text by index 0 to 3, and the font selection as the third operation from the end,
  // so a call added or moved here shifts what they look at.
  MetafileRecorder rec;
  rec.SetWindowExtent(Size{1399, 1000});
  rec.SelectPen(SolidPen(Rgb(255, 0, 0)));
  rec.SelectBrush(SolidBrush(Rgb(0, 0, 255)));
  rec.DrawLine(Point{0, 0}, Point{1399, 1000});
  rec.Rectangle(Rect{69, 75, 1329, 475});
  const std::vector<Point> corners{{100, 900}, {200, 800}, {300, 900}};
  rec.Polygon(corners);
  Font title;
  title.height = 32;
  rec.SelectFont(title);
  rec.SetTextAlign(TextAlign{HAlign::Center, VAlign::Top});
  rec.TextOut(Point{699, 40}, "Title");
  return rec.Close();
}

// A new canvas is in text mode, which ignores extents, so the recorded window extent of 1399 x
// 1000 scales nothing. Only drawing calls are listed by the canvas; the pen, brush, font height
// and alignment in force are read from each listed call.
TEST(Metafile, ReplayInTextModeDrawsAtTheRecordedCoordinates) {
  const Metafile picture = PlotLikePicture();
  RecordingCanvas device;
  picture.Play(device);
  // An assertion and not an expectation, since the lines below index the list and must not run on
  // a shorter one.
  ASSERT_EQ(device.Calls().size(), 4u);
  const DrawCall& line = device.Calls()[0];
  EXPECT_EQ(line.kind, DrawKind::Line);
  EXPECT_EQ(line.points, (std::vector<Point>{{0, 0}, {1399, 1000}}));
  EXPECT_EQ(line.pen.color, Rgb(255, 0, 0));
  const DrawCall& rect = device.Calls()[1];
  EXPECT_EQ(rect.rect, (Rect{69, 75, 1329, 475}));
  EXPECT_EQ(rect.brush.color, Rgb(0, 0, 255));
  EXPECT_EQ(device.Calls()[2].points, (std::vector<Point>{{100, 900}, {200, 800}, {300, 900}}));
  const DrawCall& text = device.Calls()[3];
  EXPECT_EQ(text.text, "Title");
  EXPECT_EQ(text.points[0], (Point{699, 40}));
  EXPECT_EQ(text.align, (TextAlign{HAlign::Center, VAlign::Top}));
  EXPECT_DOUBLE_EQ(text.fontHeight, 32.0);
}

// One target rectangle with the device coordinates worked out by hand. The far corner checks the
// overall scale, the frame checks rounding inside the picture, and the font height follows the
// vertical scale alone.
struct PlayCase {
  const char* name;
  Rect target;
  PlayFit fit;
  Point farCorner;  // where logical (1399, 1000) lands
  Rect frame;       // where the rectangle (69, 75)-(1329, 475) lands
  double fontHeight;
};

TEST(Metafile, PlayIntoMapsThePictureOntoTheTargetRectangle) {
  // In the first case the frame's left edge is 69 x 0.50036 = 34.5, drawn at 35, its top 75 x 0.25
  // = 18.75, drawn at 19, and the font 32 x 0.25 = 8. With the aspect kept, the top is 75 x 0.5 =
  // 37.5, drawn at 38.
  const PlayCase cases[] = {
      // 700 / 1399 = 0.50036 per unit across, 250 / 1000 down.
      {"stretched", Rect{0, 0, 700, 250}, PlayFit::Stretch, {700, 250}, {35, 19, 665, 119}, 8.0},
      {"stretched and moved",
       Rect{100, 50, 800, 300},
       PlayFit::Stretch,
       {800, 300},
       {135, 69, 765, 169},
       8.0},
      // One scale for both axes: 700 wide allows 0.50036 per unit, so the
      // picture is 500 high however tall the target is.
      {"aspect kept",
       Rect{0, 0, 700, 700},
       PlayFit::KeepAspect,
       {700, 500},
       {35, 38, 665, 238},
       16.0},
      // Twice the plot space: 2798 x 2000 pixels.
      {"enlarged",
       Rect{0, 0, 2798, 2000},
       PlayFit::Stretch,
       {2798, 2000},
       {138, 150, 2658, 950},
       64.0},
  };
  const Metafile picture = PlotLikePicture();
  for (const PlayCase& c : cases) {
    RecordingCanvas device;
    picture.PlayInto(device, c.target, c.fit);
    ASSERT_EQ(device.Calls().size(), 4u) << c.name;
    // Logical (0, 0) lands on the target's own corner under either fit. With the aspect kept, the
    // 200 rows left over in the 700 x 700 target are therefore all below the picture, which is not
    // centred.
    EXPECT_EQ(device.Calls()[0].points[0], (Point{c.target.left, c.target.top})) << c.name;
    EXPECT_EQ(device.Calls()[0].points[1], c.farCorner) << c.name;
    EXPECT_EQ(device.Calls()[1].rect, c.frame) << c.name;
    // The tolerance leaves room for either reading of the kept aspect: 32 x 500/1000 is 16, while
    // 32 x 700/1399 is about 16.01.
    EXPECT_NEAR(device.Calls()[3].fontHeight, c.fontHeight, 0.02) << c.name;
  }
}

// The caller's mapping sends y to 1000 - y. The picture sets the same window extent as the caller
// did, so replaying that operation changes no scale and the flip stays in force.
TEST(Metafile, PlayUsesTheCallersMappingAndPutsTheStateBack) {
  const Metafile picture = PlotLikePicture();
  RecordingCanvas device;
  device.SetMapMode(MapMode::Anisotropic);
  device.SetWindowExtent(Size{1399, 1000});
  device.SetViewportExtent(Size{1399, -1000});  // y upwards
  device.SetViewportOrigin(Point{0, 1000});
  const Pen mine = SolidPen(Rgb(1, 2, 3));
  device.SelectPen(mine);
  device.MoveTo(Point{5, 6});

  picture.Play(device);

  EXPECT_EQ(device.Calls()[0].points[1], (Point{1399, 0}));
  // The recorded edges 75 and 475 become 925 and 525; the rectangle is reported with the smaller
  // value as its top.
  EXPECT_EQ(device.Calls()[1].rect, (Rect{69, 525, 1329, 925}));
  // Selecting a pen returns the one it replaces, which is how the pen left after playing is read
  // here.
  EXPECT_EQ(device.SelectPen(BlackPen()), mine);
  EXPECT_EQ(device.CurrentPosition(), (Point{5, 6}));
  EXPECT_EQ(device.State().mapping.ViewportExtent(), (Size{1399, -1000}));
}

// Two saves stay open when the recording ends. Playing has to unwind them as well as its own save,
// or the player would keep the red pen or the anisotropic mode.
TEST(Metafile, ARecordingThatSavesWithoutRestoringLeavesThePlayerAsItWas) {
  MetafileRecorder rec;
  rec.Save();
  rec.SelectPen(SolidPen(Rgb(255, 0, 0)));
  rec.Save();
  rec.SetMapMode(MapMode::Anisotropic);
  const Metafile unbalanced = rec.Close();
  RecordingCanvas device;
  const Pen mine = SolidPen(Rgb(9, 9, 9));
  device.SelectPen(mine);
  unbalanced.Play(device);
  EXPECT_EQ(device.SelectPen(BlackPen()), mine);
  EXPECT_EQ(device.State().mapping.Mode(), MapMode::Text);
  // Nothing is left to restore: a save that playing had left open would make this succeed.
  EXPECT_FALSE(device.Restore());
}

// A plot of a thousand scans records millions of shapes, every record as
// large as the widest kind: fonts and texts must not set that size, and
// recordings of the same calls still compare equal.
TEST(Metafile, RecordsStaySmallAndCompareByValue) {
  // The allowance of one pointer is for the variant's tag and its padding beside the widest kind.
  // A font or text stored inside the record would break the bound, so such data has to sit behind
  // a pointer.
  EXPECT_LE(sizeof(MetafileOp), sizeof(OpArc) + sizeof(void*));
  // The two pictures are recorded separately, so their fonts and texts are distinct objects. They
  // compare equal only if the comparison looks at the contents and not at the pointers.
  const Metafile a = PlotLikePicture(), b = PlotLikePicture();
  EXPECT_EQ(a.Operations(), b.Operations());
  MetafileRecorder other;
  other.TextOut(Point{699, 40}, "Titles");
  MetafileRecorder same;
  same.TextOut(Point{699, 40}, "Title");
  EXPECT_NE(other.Operations().back(), a.Operations().back());
  EXPECT_EQ(same.Operations().back(), a.Operations().back());
  Font larger;
  larger.height = 33;
  other.SelectFont(larger);
  // The third operation from the end is the selection of the title font of height 32, set here
  // against one of height 33.
  EXPECT_NE(other.Operations().back(), a.Operations()[a.Operations().size() - 3]);
}

TEST(Metafile, CopiesShareTheOperationsAndReleaseOnlyTheirOwnShare) {
  Metafile first = PlotLikePicture();
  const Metafile copy = first;
  // The same address shows that copying a picture duplicates no operations.
  EXPECT_EQ(&first.Operations(), &copy.Operations());
  first.Release();
  EXPECT_TRUE(first.IsNull());
  EXPECT_TRUE(first.Operations().empty());
  EXPECT_FALSE(copy.IsNull());
  EXPECT_EQ(copy.WindowExtent(), (Size{1399, 1000}));
  RecordingCanvas device;
  // Playing a released picture is allowed and draws nothing.
  first.Play(device);
  EXPECT_TRUE(device.Calls().empty());
  copy.Play(device);
  EXPECT_EQ(device.Calls().size(), 4u);
}

TEST(Metafile, CloseStartsAFreshRecording) {
  MetafileRecorder rec;
  rec.SelectPen(SolidPen(Rgb(255, 0, 0)));
  rec.LineTo(Point{3, 3});
  const Metafile first = rec.Close();
  rec.LineTo(Point{4, 4});
  const Metafile second = rec.Close();
  // Just the pen selection and the line: the second line must not reach the first picture, nor the
  // pen the second one.
  EXPECT_EQ(first.Operations().size(), 2u);
  ASSERT_EQ(second.Operations().size(), 1u);
  EXPECT_EQ(std::get<OpLineTo>(second.Operations()[0]).point, (Point{4, 4}));
  EXPECT_FALSE(second.WindowExtent().has_value());
  // The recorder forgot the red pen with the first recording.
  EXPECT_EQ(rec.SelectPen(BlackPen()), BlackPen());
}

// A large recording reserves room for the largest one before it: every
// operation keeps its place and kind across the jump, past the largest size
// as well, and a small recording after a large one stays small.
TEST(Metafile, LargeRecordingsKeepEveryOperationInOrder) {
  // A new recorder is made for each recording, so whatever is remembered about earlier sizes
  // cannot live in the recorder itself.
  const auto record = [](int points) {
    MetafileRecorder rec;
    rec.SelectPen(SolidPen(Rgb(0, 128, 0)));
    for (int k = 0; k < points; ++k) {
      rec.Ellipse(Rect{k, 2 * k, k + 3, 2 * k + 3});
      if (k % 500 == 0) rec.TextOut(Point{k, 0}, std::to_string(k));
    }
    return rec.Close();
  };
  // The order matters: 9000 outgrows the 3000 before it, and 4000 then follows a larger recording.
  for (const int points : {3000, 9000, 4000}) {
    const Metafile picture = record(points);
    const auto& ops = picture.Operations();
    // One pen, one ellipse a point and a text at every 500th point counted from 0, rounded up. For
    // 3000 points that is 1 + 3000 + 6 = 3007 operations.
    ASSERT_EQ(ops.size(), static_cast<std::size_t>(1 + points + (points + 499) / 500));
    ASSERT_TRUE(std::holds_alternative<OpSelectPen>(ops[0]));
    std::size_t at = 1;
    for (int k = 0; k < points; ++k, ++at) {
      ASSERT_EQ(std::get<OpEllipse>(ops[at]).bounds, (Rect{k, 2 * k, k + 3, 2 * k + 3}))
          << points << " points, point " << k;
      if (k % 500 == 0) {
        // The text follows its ellipse, so the index steps once more here, in addition to the
        // loop's own step.
        EXPECT_EQ(*std::get<OpText>(ops[++at]).text, std::to_string(k));
      }
    }
  }
  const Metafile small = PlotLikePicture();
  EXPECT_LT(small.Operations().capacity(), 1000u);
}

TEST(Metafile, RecorderReturnsWhatItReplaces) {
  MetafileRecorder rec;
  EXPECT_EQ(rec.SelectPen(NullPen()), BlackPen());
  EXPECT_EQ(rec.SelectBrush(NullBrush()), WhiteBrush());
  EXPECT_EQ(rec.SetBackgroundMode(BackgroundMode::Transparent), BackgroundMode::Opaque);
  EXPECT_EQ(rec.MoveTo(Point{7, 8}), (Point{0, 0}));
  rec.Save();
  rec.SelectPen(SolidPen(Rgb(1, 1, 1)));
  rec.MoveTo(Point{1, 1});
  EXPECT_TRUE(rec.Restore());
  EXPECT_EQ(rec.SelectPen(BlackPen()), NullPen());
  EXPECT_EQ(rec.CurrentPosition(), (Point{7, 8}));
  // A recorder has no pixels behind it, so reading them gives an empty image.
  EXPECT_TRUE(rec.ReadPixels(Rect{0, 0, 5, 5}).IsEmpty());
}

TEST(Metafile, ImagesTravelWithTheRecording) {
  RgbImage block(3, 2, Rgb(10, 20, 30));
  block.Set(2, 1, Rgb(200, 0, 0));
  MetafileRecorder rec;
  rec.SetWindowExtent(Size{100, 100});
  rec.DrawImage(Rect{10, 10, 40, 30}, block);
  block.Set(0, 0, kBlack);  // the recording holds its own copy
  const Metafile picture = rec.Close();
  // Operation 0 is the window extent, so the image is operation 1.
  const auto& op = std::get<OpImage>(picture.Operations()[1]);
  EXPECT_EQ(op.image->At(0, 0), Rgb(10, 20, 30));
  EXPECT_EQ(op.image->At(2, 1), Rgb(200, 0, 0));
  RecordingCanvas device;
  picture.PlayInto(device, Rect{0, 0, 200, 200});
  ASSERT_EQ(device.Calls().size(), 1u);
  // 100 units onto 200 pixels doubles the rectangle, while the image keeps its own 3 x 2 pixels;
  // only the destination is scaled.
  EXPECT_EQ(device.Calls()[0].rect, (Rect{20, 20, 80, 60}));
  EXPECT_EQ(device.Calls()[0].imageSize, (Size{3, 2}));
}

// Runs of moves, lines and marks are held packed. Whatever breaks a run (a
// pen or brush change, a clip, a save, a point outside the packed range, a
// mark of another size or off its point), the picture gives back exactly
// the calls made, in their order, both as its operations and when played.
struct ScriptCaller {
  Canvas& dc;
  void operator()(const OpSelectPen& op) { dc.SelectPen(op.pen); }
  void operator()(const OpSelectBrush& op) { dc.SelectBrush(op.brush); }
  void operator()(const OpWindowExtent& op) { dc.SetWindowExtent(op.extent); }
  void operator()(const OpIntersectClip& op) { dc.IntersectClipRect(op.rect); }
  void operator()(const OpSave&) { dc.Save(); }
  void operator()(const OpRestore&) { dc.Restore(); }
  void operator()(const OpMoveTo& op) { dc.MoveTo(op.point); }
  void operator()(const OpLineTo& op) { dc.LineTo(op.point); }
  void operator()(const OpEllipse& op) { dc.Ellipse(op.bounds); }
  void operator()(const OpRectangle& op) { dc.Rectangle(op.rect); }
  // Overload resolution prefers the exact overloads above, so only a kind without one arrives
  // here. It fails the test instead of silently dropping a call from the script.
  void operator()(const auto&) { ADD_FAILURE() << "a call the script does not make"; }
};

// The list of operations serves twice: it is the source of the calls made and the result expected
// back. Each helper must therefore append exactly the operations its calls are recorded as.
class PackedRunScript {
 public:
  std::vector<MetafileOp> ops;

  void Mark(Point p, int r) {
    ops.emplace_back(OpMoveTo{p});
    ops.emplace_back(OpEllipse{Rect{p.x - r, p.y - r, p.x + r, p.y + r}});
  }
  void Marks(int count, Point from, int r) {
    // Steps of 3 across and a height that wraps within 50 units keep neighbouring points close but
    // never equal.
    for (int k = 0; k < count; ++k) Mark(Point{from.x + 3 * k, from.y + (k * 7) % 50}, r);
  }
  void Lines(int count, Point from) {
    ops.emplace_back(OpMoveTo{from});
    for (int k = 1; k <= count; ++k)
      ops.emplace_back(OpLineTo{Point{from.x + 2 * k, from.y + (k * 13) % 40}});
  }
  void Pen(Color c) { ops.emplace_back(OpSelectPen{SolidPen(c)}); }

  // Makes the calls the operations stand for.
  void Issue(Canvas& dc) const {
    for (const MetafileOp& op : ops) std::visit(ScriptCaller{dc}, op);
  }
};

struct PackedRunCase {
  const char* name;
  std::function<void(PackedRunScript&)> write;
};

TEST(Metafile, PackedRunsGiveBackEveryCallInOrder) {
  const Color red = Rgb(255, 0, 0), blue = Rgb(0, 0, 255);
  const PackedRunCase cases[] = {
      {"marks broken by a pen change",
       [&](PackedRunScript& s) {
         s.Pen(red);
         s.Marks(40, Point{100, 100}, 2);
         s.Pen(blue);
         s.Marks(40, Point{100, 300}, 2);
       }},
      {"lines broken by a clip and a save",
       [&](PackedRunScript& s) {
         s.Lines(30, Point{69, 400});
         s.ops.emplace_back(OpIntersectClip{Rect{69, 75, 1329, 475}});
         s.Lines(30, Point{69, 420});
         s.ops.emplace_back(OpSave{});
         s.Lines(30, Point{69, 440});
         s.ops.emplace_back(OpRestore{});
       }},
      {"one-point runs between state changes",
       [&](PackedRunScript& s) {
         s.Pen(red);
         s.Mark(Point{5, 5}, 2);
         s.Pen(blue);
         s.ops.emplace_back(OpLineTo{Point{9, 9}});
         s.ops.emplace_back(OpSelectBrush{SolidBrush(red)});
         s.ops.emplace_back(OpMoveTo{Point{1, 1}});
         s.Pen(red);
         s.Mark(Point{7, 7}, 3);
       }},
      {"coordinates at and past the ends of the packed range",
       [&](PackedRunScript& s) {
         // The range meant runs from -16384 to 16383. A point on its edge has bounds that reach
         // past it, such as 16385 for a radius of 2, and (16384, 0) is the first point outside.
         s.Marks(10, Point{0, 0}, 2);
         s.Mark(Point{16383, -16384}, 2);
         s.Mark(Point{-16384, 16383}, 2);
         s.Mark(Point{16384, 0}, 2);
         s.Marks(10, Point{0, 0}, 2);
         s.ops.emplace_back(OpLineTo{Point{0, -16385}});
         // The heights added are at most 39, so this run climbs to 16382 at most and stays in
         // range until the line to -16385 leaves it.
         s.Lines(10, Point{-16384, 16383 - 40});
         s.ops.emplace_back(OpLineTo{Point{-16385, 16383}});
         s.Lines(10, Point{-99, -77});
       }},
      {"marks of another size, off their point or without a move",
       [&](PackedRunScript& s) {
         s.Marks(20, Point{100, 100}, 2);
         s.Marks(20, Point{100, 200}, 3);
         // The box is centred on (46, 46), not on the point moved to, and the second ellipse has
         // no move of its own before it. Neither may be turned into a mark around the current
         // point.
         s.ops.emplace_back(OpMoveTo{Point{50, 50}});
         s.ops.emplace_back(OpEllipse{Rect{40, 40, 52, 52}});
         s.ops.emplace_back(OpEllipse{Rect{40, 40, 52, 52}});
         s.Marks(20, Point{100, 300}, 2);
         s.ops.emplace_back(OpEllipse{Rect{1, 1, 5, 5}});
         s.Lines(20, Point{100, 400});
         s.Marks(20, Point{100, 500}, 2);
       }},
      {"mark bounds too far from their point for the packed box",
       [&](PackedRunScript& s) {
         s.Marks(10, Point{0, 0}, 2);
         s.ops.emplace_back(OpMoveTo{Point{-30000, 5}});
         // The distance from the point, INT_MAX - 5 + 30000, does not fit an int. A check made by
         // plain int subtraction would overflow before it could reject the box; the INT_MIN case
         // does the same downwards.
         s.ops.emplace_back(OpEllipse{Rect{INT_MAX - 5, 0, INT_MAX, 10}});
         s.ops.emplace_back(OpMoveTo{Point{30000, 5}});
         s.ops.emplace_back(OpEllipse{Rect{INT_MIN, 0, INT_MIN + 5, 10}});
         s.Marks(10, Point{0, 0}, 2);
       }},
  };
  for (const PackedRunCase& c : cases) {
    PackedRunScript script;
    script.ops.emplace_back(OpWindowExtent{Size{1399, 1000}});
    c.write(script);
    MetafileRecorder rec;
    script.Issue(rec);
    // Reading the operations before closing must neither end nor disturb the run being packed,
    // since the closed picture is compared with the same list afterwards.
    EXPECT_EQ(rec.Operations(), script.ops) << c.name << ", while recording";
    const Metafile picture = rec.Close();
    EXPECT_EQ(picture.Operations(), script.ops) << c.name;
    // Played, the picture makes the same calls (inside the player's save).
    MetafileRecorder player;
    picture.Play(player);
    // Copied because the closed picture is a temporary that ends with this statement, and because
    // the save and restore at its ends are removed below.
    std::vector<MetafileOp> played = player.Close().Operations();
    ASSERT_GE(played.size(), 2u) << c.name;
    EXPECT_TRUE(std::holds_alternative<OpSave>(played.front())) << c.name;
    EXPECT_TRUE(std::holds_alternative<OpRestore>(played.back())) << c.name;
    played.erase(played.begin());
    played.pop_back();
    EXPECT_EQ(played, script.ops) << c.name;
  }
}

// The curves of a thousand-scan plot: a mark on every point of some scans
// and a line through every point of others hold a few bytes a point, not an
// operation record a call.
TEST(Metafile, PlotCurvesAreHeldPacked) {
  constexpr int kScans = 100, kPoints = 400;
  MetafileRecorder rec;
  rec.SetWindowExtent(Size{1399, 1000});
  for (int scan = 0; scan < kScans; ++scan) {
    rec.SelectPen(SolidPen(Rgb(scan, 0, 0)));
    rec.SelectBrush(SolidBrush(Rgb(scan, 0, 0)));
    // In the scans with marks another move follows at once. This one draws nothing, yet it has to
    // be kept and counted.
    rec.MoveTo(Point{69, 400});
    for (int k = 0; k < kPoints; ++k) {
      const Point p{69 + 3 * k, 475 - (k * scan) % 400};
      if (scan % 2 == 0) {
        rec.MoveTo(p);
        rec.Ellipse(Rect{p.x - 2, p.y - 2, p.x + 2, p.y + 2});
      } else {
        rec.LineTo(p);
      }
    }
  }
  const Metafile picture = rec.Close();
  // The limit is 200000 bytes for 60301 operations, pens and brushes included, or a little over
  // three bytes an operation.
  EXPECT_LT(picture.HeldBytes(), std::size_t{5} * kScans * kPoints);
  EXPECT_EQ(picture.Operations().size(), 1 + kScans * (3 + kPoints + kPoints / 2));
  // Operations 0 to 4 are the extent, pen, brush, first move and the move to (69, 475), so 5 is
  // the first mark, two units around that point.
  EXPECT_EQ(std::get<OpEllipse>(picture.Operations()[5]).bounds, (Rect{67, 473, 71, 477}));
}

}  // namespace
}  // namespace platform
