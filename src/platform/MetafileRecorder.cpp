#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#include "platform/Metafile.h"
#include "platform/TextEstimate.h"

namespace platform {

namespace {

// Recordings come in two sizes: the few operations of a button or an
// overlay, and the many thousands of a plot of many scans, which the same
// plot records again and again. A recording that grows past the small size
// reserves room for the largest one closed so far at once: growing step by
// step to a plot's size moves every operation many times over and touches
// fresh memory at each step.
constexpr std::size_t kSmallRecording = 1024;
std::atomic<std::size_t> largestRecording{0};

void NoteRecordingSize(std::size_t size) {
  std::size_t largest = largestRecording.load(std::memory_order_relaxed);
  while (size > largest &&
         !largestRecording.compare_exchange_weak(largest, size, std::memory_order_relaxed)) {
  }
}

// Runs shorter than this stay single operations: a packed run has a
// header and a block of its own.
constexpr std::size_t kShortestPackedRun = 8;

bool FitsInt(long long v) {
  return v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max();
}

}  // namespace

template <class Op>
void MetafileRecorder::Append(Op&& op) {
  if (operations_.size() == operations_.capacity() && operations_.size() >= kSmallRecording)
    operations_.reserve(
        std::max(2 * operations_.size(), largestRecording.load(std::memory_order_relaxed)));
  operations_.emplace_back(std::forward<Op>(op));
}

template <class Op>
void MetafileRecorder::Record(Op&& op) {
  CloseRun();
  Append(std::forward<Op>(op));
}

bool MetafileRecorder::AddPointOp(Metafile::PointOpKind kind, Point p) {
  if (!Metafile::PackedPointOp::Fits(p)) return false;
  runPoints_.emplace_back(kind, p);
  return true;
}

bool MetafileRecorder::MarkLastMove(const Rect& bounds) {
  if (runPoints_.empty() || runPoints_.back().Kind() != Metafile::PointOpKind::Move) return false;
  const Point p = runPoints_.back().At();
  // The box is taken in wide integers: bounds far from the point would
  // overflow an int, and such an ellipse stays an operation of its own.
  const long long left = static_cast<long long>(bounds.left) - p.x;
  const long long top = static_cast<long long>(bounds.top) - p.y;
  const long long right = static_cast<long long>(bounds.right) - p.x;
  const long long bottom = static_cast<long long>(bounds.bottom) - p.y;
  if (!FitsInt(left) || !FitsInt(top) || !FitsInt(right) || !FitsInt(bottom)) return false;
  const Rect box{static_cast<int>(left), static_cast<int>(top), static_cast<int>(right),
                 static_cast<int>(bottom)};
  runPoints_.pop_back();
  // A mark of another size or place: the run ends before its move.
  if (runHasBox_ && !(box == runBox_)) CloseRun();
  runBox_ = box;
  runHasBox_ = true;
  runPoints_.emplace_back(Metafile::PointOpKind::MoveAndMark, p);
  return true;
}

void MetafileRecorder::CloseRun() {
  if (runPoints_.empty()) return;
  Metafile::PointRun run;
  run.before = operations_.size();
  run.box = runBox_;
  if (runPoints_.size() < kShortestPackedRun) {
    run.points = std::move(runPoints_);
    Metafile::SpellOut(run, [this](auto op) { Append(std::move(op)); });
    runPoints_ = std::move(run.points);
  } else {
    // A block of the run's own size: the open run's storage, grown to the
    // longest run so far, stays for the next one.
    run.points.assign(runPoints_.begin(), runPoints_.end());
    runs_.push_back(std::move(run));
  }
  runPoints_.clear();
  runHasBox_ = false;
}

Pen MetafileRecorder::SelectPen(const Pen& pen) {
  Record(OpSelectPen{pen});
  return std::exchange(state_.pen, pen);
}

Brush MetafileRecorder::SelectBrush(const Brush& brush) {
  Record(OpSelectBrush{brush});
  return std::exchange(state_.brush, brush);
}

Font MetafileRecorder::SelectFont(const Font& font) {
  Record(OpSelectFont{std::make_shared<const Font>(font)});
  return std::exchange(state_.font, font);
}

Color MetafileRecorder::SetTextColor(Color color) {
  Record(OpTextColor{color});
  return std::exchange(state_.textColor, color);
}

Color MetafileRecorder::SetBackgroundColor(Color color) {
  Record(OpBackgroundColor{color});
  return std::exchange(state_.backgroundColor, color);
}

BackgroundMode MetafileRecorder::SetBackgroundMode(BackgroundMode mode) {
  Record(OpBackgroundMode{mode});
  return std::exchange(state_.backgroundMode, mode);
}

TextAlign MetafileRecorder::SetTextAlign(TextAlign align) {
  Record(OpTextAlign{align});
  return std::exchange(state_.align, align);
}

RasterOp MetafileRecorder::SetRasterOp(RasterOp op) {
  Record(OpRasterOp{op});
  return std::exchange(state_.rasterOp, op);
}

MapMode MetafileRecorder::SetMapMode(MapMode mode) {
  Record(OpMapMode{mode});
  const MapMode old = state_.mapping.Mode();
  state_.mapping.SetMode(mode);
  return old;
}

// The extents are recorded whatever the recorder's own mode: the player's
// mode decides whether they count.
Size MetafileRecorder::SetWindowExtent(Size extent) {
  Record(OpWindowExtent{extent});
  const Size old = state_.mapping.WindowExtent();
  state_.mapping.SetWindowExtent(extent);
  return old;
}

Point MetafileRecorder::SetWindowOrigin(Point origin) {
  Record(OpWindowOrigin{origin});
  const Point old = state_.mapping.WindowOrigin();
  state_.mapping.SetWindowOrigin(origin);
  return old;
}

Size MetafileRecorder::SetViewportExtent(Size extent) {
  Record(OpViewportExtent{extent});
  const Size old = state_.mapping.ViewportExtent();
  state_.mapping.SetViewportExtent(extent);
  return old;
}

Point MetafileRecorder::SetViewportOrigin(Point origin) {
  Record(OpViewportOrigin{origin});
  const Point old = state_.mapping.ViewportOrigin();
  state_.mapping.SetViewportOrigin(origin);
  return old;
}

void MetafileRecorder::IntersectClipRect(const Rect& rect) {
  Record(OpIntersectClip{rect});
}

void MetafileRecorder::ResetClip() {
  Record(OpResetClip{});
}

void MetafileRecorder::Save() {
  Record(OpSave{});
  saved_.push_back(state_);
}

bool MetafileRecorder::Restore() {
  if (saved_.empty()) return false;
  Record(OpRestore{});
  state_ = std::move(saved_.back());
  saved_.pop_back();
  return true;
}

Point MetafileRecorder::MoveTo(Point p) {
  if (!AddPointOp(Metafile::PointOpKind::Move, p)) Record(OpMoveTo{p});
  return std::exchange(state_.position, p);
}

void MetafileRecorder::LineTo(Point p) {
  if (!AddPointOp(Metafile::PointOpKind::Line, p)) Record(OpLineTo{p});
  state_.position = p;
}

void MetafileRecorder::Polyline(std::span<const Point> points) {
  Record(OpPolyline{std::vector<Point>(points.begin(), points.end())});
}

void MetafileRecorder::Polygon(std::span<const Point> points) {
  Record(OpPolygon{std::vector<Point>(points.begin(), points.end())});
}

void MetafileRecorder::Rectangle(const Rect& rect) {
  Record(OpRectangle{rect});
}
void MetafileRecorder::Ellipse(const Rect& bounds) {
  if (!MarkLastMove(bounds)) Record(OpEllipse{bounds});
}

void MetafileRecorder::Arc(const Rect& bounds, Point start, Point end) {
  Record(OpArc{bounds, start, end});
}

void MetafileRecorder::TextOut(Point at, std::string_view text) {
  Record(OpText{at, std::make_shared<const std::string>(text)});
  if (!state_.align.updateCurrentPosition || state_.align.horizontal == HAlign::Center) return;
  const int width = TextExtent(text).width;
  state_.position.x += state_.align.horizontal == HAlign::Left ? width : -width;
}

Size MetafileRecorder::TextExtent(std::string_view text) {
  const Font& f = state_.font;
  DeviceFont font;
  font.height = f.height == 0 ? kDefaultFontCellHeight : std::abs(f.height);
  font.heightIsCell = f.height >= 0;
  font.averageWidth = std::abs(f.width);
  const TextBox box = EstimateText(text, font);
  return Size{static_cast<int>(std::lround(box.width)),
              static_cast<int>(std::lround(box.ascent + box.descent))};
}

void MetafileRecorder::DrawImage(const Rect& destination, const RgbImage& image) {
  Record(OpImage{destination, std::make_shared<const RgbImage>(image)});
}

RgbImage MetafileRecorder::ReadPixels(const Rect&) {
  return RgbImage();
}

std::vector<MetafileOp> MetafileRecorder::Operations() const {
  if (runPoints_.empty()) return Metafile::SpellOutAll(operations_, runs_);
  std::vector<Metafile::PointRun> runs = runs_;
  runs.push_back(Metafile::PointRun{operations_.size(), runBox_, runPoints_});
  return Metafile::SpellOutAll(operations_, runs);
}

Metafile MetafileRecorder::Close() {
  CloseRun();
  NoteRecordingSize(operations_.size());
  auto storage = std::make_shared<Metafile::Storage>();
  storage->operations = std::move(operations_);
  // Room reserved for a larger recording is given back.
  if (storage->operations.capacity() - storage->operations.size() > kSmallRecording)
    storage->operations.shrink_to_fit();
  runs_.shrink_to_fit();
  storage->runs = std::move(runs_);
  for (const MetafileOp& op : storage->operations) {
    if (const auto* extent = std::get_if<OpWindowExtent>(&op)) {
      storage->windowExtent = extent->extent;
      break;
    }
  }
  operations_.clear();
  runs_.clear();
  runPoints_ = {};
  runHasBox_ = false;
  state_ = TrackedState{};
  saved_.clear();
  return Metafile(std::move(storage));
}

}  // namespace platform
