#pragma once
// Recorded pictures. A MetafileRecorder is a canvas that draws nothing: it
// writes down every call. Close() hands the recording out as a Metafile, an
// immutable list of operations that any canvas can replay, with the mapping
// the player chooses. Metafiles are values: copying one shares the list,
// releasing one (or letting it go out of scope) drops the share.
//
// A plot of a thousand scans marks hundreds of thousands of points: each a
// move to the point and a small ellipse around it, or a line to it. Such
// runs of point operations are held packed, a few bytes a point instead of
// a whole operation record each, and are spelled out into the very same
// calls when the picture plays, so that what a canvas sees (and the pixels
// it draws) does not depend on the packing.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/Canvas.h"
#include "platform/Mapping.h"
#include "platform/MetafileOps.h"

namespace platform {

// How PlayInto fits the picture's window extent onto the target rectangle.
enum class PlayFit {
  Stretch,    // each axis on its own (anisotropic)
  KeepAspect  // one scale for both axes, from the rectangle's top left (isotropic)
};

class Metafile {
 public:
  // No picture ("none").
  Metafile() = default;

  bool IsNull() const { return !storage_; }
  void Release() { storage_.reset(); }

  // The recorded operations, one for each call, packed runs spelled out;
  // empty for no picture. For tests and tools: a picture with packed runs
  // builds (once) and keeps the long list on the first call, while playing
  // never needs it.
  const std::vector<MetafileOp>& Operations() const;
  // The bytes the picture's own lists hold (texts, fonts and images, held
  // out of line and shared, not counted).
  std::size_t HeldBytes() const;
  // The first window extent the recording set, when it set one: the size of
  // the logical space the picture was drawn in.
  std::optional<Size> WindowExtent() const;

  // Replays onto the target with the mapping the target has. The target's
  // state is saved before and restored after, so the picture leaves no pen,
  // font or mapping behind, however its own saves and restores pair up.
  void Play(Canvas& target) const;
  // Replays with the picture's window extent mapped onto a rectangle of the
  // target in device pixels (the recording's size when it set no extent).
  void PlayInto(Canvas& target, const Rect& deviceRect, PlayFit fit = PlayFit::Stretch) const;

 private:
  friend class MetafileRecorder;

  // One point operation of a packed run: a move, a line, or a move followed
  // by the run's mark (an ellipse on the run's box placed at the point). It
  // takes four bytes: each coordinate doubled, one bit of the kind in its
  // lowest bit; coordinates from kLeast to kMost fit.
  enum class PointOpKind : std::uint8_t { Move, Line, MoveAndMark };
  class PackedPointOp {
   public:
    static constexpr int kLeast = -16384;
    static constexpr int kMost = 16383;
    static bool Fits(Point p) {
      return p.x >= kLeast && p.x <= kMost && p.y >= kLeast && p.y <= kMost;
    }
    PackedPointOp(PointOpKind kind, Point p)
        : x_(Pack(p.x, static_cast<int>(kind) & 1)), y_(Pack(p.y, static_cast<int>(kind) >> 1)) {}
    Point At() const { return Point{x_ >> 1, y_ >> 1}; }
    PointOpKind Kind() const { return static_cast<PointOpKind>((x_ & 1) | (y_ & 1) << 1); }

   private:
    static std::int16_t Pack(int v, int bit) { return static_cast<std::int16_t>(2 * v + bit); }
    std::int16_t x_;
    std::int16_t y_;
  };
  // A run plays before the operation with the index `before` (after the
  // last operation when it equals their count).
  struct PointRun {
    std::size_t before = 0;
    Rect box;  // the mark's bounds less its point
    std::vector<PackedPointOp> points;
  };
  template <class Sink>
  static void SpellOut(const PointRun& run, Sink&& sink);
  // The operations with the runs spelled out at their places.
  static std::vector<MetafileOp> SpellOutAll(const std::vector<MetafileOp>& operations,
                                             const std::vector<PointRun>& runs);

  struct Storage {
    std::vector<MetafileOp> operations;  // those not packed into runs
    std::vector<PointRun> runs;          // in order of `before`
    std::optional<Size> windowExtent;
    // Operations() of a picture with runs.
    mutable std::once_flag spelledOutOnce;
    mutable std::vector<MetafileOp> spelledOut;
  };
  explicit Metafile(std::shared_ptr<const Storage> storage) : storage_(std::move(storage)) {}

  std::shared_ptr<const Storage> storage_;
};

class MetafileRecorder : public Canvas {
 public:
  Pen SelectPen(const Pen& pen) override;
  Brush SelectBrush(const Brush& brush) override;
  Font SelectFont(const Font& font) override;
  Color SetTextColor(Color color) override;
  Color SetBackgroundColor(Color color) override;
  BackgroundMode SetBackgroundMode(BackgroundMode mode) override;
  TextAlign SetTextAlign(TextAlign align) override;
  RasterOp SetRasterOp(RasterOp op) override;
  MapMode SetMapMode(MapMode mode) override;
  Size SetWindowExtent(Size extent) override;
  Point SetWindowOrigin(Point origin) override;
  Size SetViewportExtent(Size extent) override;
  Point SetViewportOrigin(Point origin) override;
  void IntersectClipRect(const Rect& rect) override;
  void ResetClip() override;
  void Save() override;
  bool Restore() override;
  Point MoveTo(Point p) override;
  void LineTo(Point p) override;
  Point CurrentPosition() const override { return state_.position; }
  void Polyline(std::span<const Point> points) override;
  void Polygon(std::span<const Point> points) override;
  void Rectangle(const Rect& rect) override;
  void Ellipse(const Rect& bounds) override;
  void Arc(const Rect& bounds, Point start, Point end) override;
  void TextOut(Point at, std::string_view text) override;
  // An estimate from the proportions of the faces the raster canvas uses: a
  // recording has no device to measure on.
  Size TextExtent(std::string_view text) override;
  void DrawImage(const Rect& destination, const RgbImage& image) override;
  // A recording holds no pixels: always empty.
  RgbImage ReadPixels(const Rect& area) override;

  // Operations so far, one for each call (a copy: runs are held packed).
  std::vector<MetafileOp> Operations() const;
  // Ends the recording and returns it; the recorder starts afresh.
  Metafile Close();

 private:
  // What the calls return: the values selected and set so far.
  struct TrackedState {
    Pen pen;
    Brush brush;
    Font font;
    Color textColor = kBlack;
    Color backgroundColor = kWhite;
    BackgroundMode backgroundMode = BackgroundMode::Opaque;
    TextAlign align;
    RasterOp rasterOp = RasterOp::CopyPen;
    Mapping mapping;
    Point position;
  };

  // Records op after the open run of point operations.
  template <class Op>
  void Record(Op&& op);
  // Appends op, making room for a large recording at once.
  template <class Op>
  void Append(Op&& op);
  // Adds a point operation to the open run; false when the point lies
  // outside the packed range.
  bool AddPointOp(Metafile::PointOpKind kind, Point p);
  // Turns the open run's last move into a move and mark when the ellipse
  // lies on it with the run's box (or starts a run with its box).
  bool MarkLastMove(const Rect& bounds);
  // Ends the open run: packed when long enough to pay, else as operations.
  void CloseRun();

  std::vector<MetafileOp> operations_;
  std::vector<Metafile::PointRun> runs_;
  // The open run; its points' storage is kept for the next one.
  std::vector<Metafile::PackedPointOp> runPoints_;
  Rect runBox_;
  bool runHasBox_ = false;
  TrackedState state_;
  std::vector<TrackedState> saved_;
};

// The calls a packed run stands for, in order, each handed to sink as its
// operation.
template <class Sink>
void Metafile::SpellOut(const PointRun& run, Sink&& sink) {
  const Rect& box = run.box;
  for (const PackedPointOp& op : run.points) {
    const Point p = op.At();
    switch (op.Kind()) {
      case PointOpKind::Move:
        sink(OpMoveTo{p});
        break;
      case PointOpKind::Line:
        sink(OpLineTo{p});
        break;
      case PointOpKind::MoveAndMark:
        sink(OpMoveTo{p});
        sink(OpEllipse{Rect{p.x + box.left, p.y + box.top, p.x + box.right, p.y + box.bottom}});
        break;
    }
  }
}

}  // namespace platform
