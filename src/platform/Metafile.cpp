/*
 * Replays a recording onto a canvas, or expands it into a flat list of operations. Plain
 * operations and packed point runs are stored apart, and both paths merge them by emitting, ahead
 * of operation i, the runs whose `before` is i. Play feeds the merged calls straight to the
 * canvas, while Operations() caches its list in the storage that copies share. PlayInto only sets
 * up a mapping and leaves the rest to Play.
 */
#include "platform/Metafile.h"

#include <cstddef>
#include <mutex>
#include <type_traits>

namespace platform {

namespace {

// Replays operations onto a canvas. The saves of the recording are counted:
// a restore without its save cannot pop the player's own state, and saves
// left open are restored at the end.
class Replayer {
 public:
  explicit Replayer(Canvas& target) : target_(target) {}

  void operator()(const OpSelectPen& op) { target_.SelectPen(op.pen); }
  void operator()(const OpSelectBrush& op) { target_.SelectBrush(op.brush); }
  void operator()(const OpSelectFont& op) { target_.SelectFont(*op.font); }
  void operator()(const OpTextColor& op) { target_.SetTextColor(op.color); }
  void operator()(const OpBackgroundColor& op) { target_.SetBackgroundColor(op.color); }
  void operator()(const OpBackgroundMode& op) { target_.SetBackgroundMode(op.mode); }
  void operator()(const OpTextAlign& op) { target_.SetTextAlign(op.align); }
  void operator()(const OpRasterOp& op) { target_.SetRasterOp(op.op); }
  void operator()(const OpMapMode& op) { target_.SetMapMode(op.mode); }
  void operator()(const OpWindowExtent& op) { target_.SetWindowExtent(op.extent); }
  void operator()(const OpWindowOrigin& op) { target_.SetWindowOrigin(op.origin); }
  void operator()(const OpViewportExtent& op) { target_.SetViewportExtent(op.extent); }
  void operator()(const OpViewportOrigin& op) { target_.SetViewportOrigin(op.origin); }
  void operator()(const OpIntersectClip& op) { target_.IntersectClipRect(op.rect); }
  void operator()(const OpResetClip&) { target_.ResetClip(); }
  void operator()(const OpSave&) {
    target_.Save();
    ++depth_;
  }
  // For a recording of Restore, Save, Save, Restore the first is skipped, the depth then goes 1,
  // 2, 1, and Unwind issues the one restore still owed.
  void operator()(const OpRestore&) {
    if (depth_ == 0) return;
    target_.Restore();
    --depth_;
  }
  void operator()(const OpMoveTo& op) { target_.MoveTo(op.point); }
  void operator()(const OpLineTo& op) { target_.LineTo(op.point); }
  void operator()(const OpPolyline& op) { target_.Polyline(op.points); }
  void operator()(const OpPolygon& op) { target_.Polygon(op.points); }
  void operator()(const OpRectangle& op) { target_.Rectangle(op.rect); }
  void operator()(const OpEllipse& op) { target_.Ellipse(op.bounds); }
  void operator()(const OpArc& op) { target_.Arc(op.bounds, op.start, op.end); }
  void operator()(const OpText& op) { target_.TextOut(op.at, *op.text); }
  void operator()(const OpImage& op) { target_.DrawImage(op.destination, *op.image); }

  // Restores what the recording saved and did not restore itself.
  void Unwind() {
    for (; depth_ > 0; --depth_) target_.Restore();
  }

 private:
  Canvas& target_;
  int depth_ = 0;
};

// Gives a picture without storage a list that outlives the call, as Operations() returns a
// reference.
const std::vector<MetafileOp>& NoOperations() {
  static const std::vector<MetafileOp> none;
  return none;
}

}  // namespace

std::vector<MetafileOp> Metafile::SpellOutAll(const std::vector<MetafileOp>& operations,
                                              const std::vector<PointRun>& runs) {
  std::vector<MetafileOp> out;
  std::size_t count = operations.size();
  // A move with a mark expands to two operations, so 10 plain operations and a run of 3 marks
  // reserve 16 places.
  for (const PointRun& run : runs)
    for (const PackedPointOp& op : run.points)
      count += op.Kind() == PointOpKind::MoveAndMark ? 2 : 1;
  out.reserve(count);
  const auto add = [&out](auto op) { out.emplace_back(std::move(op)); };
  auto run = runs.begin();
  // The extra round at i == size emits runs that follow the last operation. Runs must be ordered
  // by `before`: one out of order would hold up the iterator, and it and those after it would be
  // lost.
  for (std::size_t i = 0; i <= operations.size(); ++i) {
    for (; run != runs.end() && run->before == i; ++run) SpellOut(*run, add);
    if (i < operations.size()) out.push_back(operations[i]);
  }
  return out;
}

const std::vector<MetafileOp>& Metafile::Operations() const {
  if (!storage_) return NoOperations();
  const Storage& s = *storage_;
  if (s.runs.empty()) return s.operations;
  // Copies of a picture may ask for the list from several threads at once; call_once lets one
  // build it while the others wait. The returned reference lives as long as some Metafile shares
  // the storage.
  std::call_once(s.spelledOutOnce, [&s] { s.spelledOut = SpellOutAll(s.operations, s.runs); });
  return s.spelledOut;
}

// Counts capacity, not size, so reserved room is included. The figure grows once Operations() has
// built the expanded list of a picture with runs.
std::size_t Metafile::HeldBytes() const {
  if (!storage_) return 0;
  const Storage& s = *storage_;
  std::size_t bytes = sizeof(Storage) + s.operations.capacity() * sizeof(MetafileOp) +
                      s.runs.capacity() * sizeof(PointRun);
  for (const PointRun& run : s.runs) bytes += run.points.capacity() * sizeof(PackedPointOp);
  return bytes + s.spelledOut.capacity() * sizeof(MetafileOp);
}

std::optional<Size> Metafile::WindowExtent() const {
  return storage_ ? storage_->windowExtent : std::nullopt;
}

void Metafile::Play(Canvas& target) const {
  if (!storage_) return;
  target.Save();
  Replayer replayer(target);
  const Storage& s = *storage_;
  auto run = s.runs.begin();
  for (std::size_t i = 0; i <= s.operations.size(); ++i) {
    // The same Replayer is passed by reference here and to std::visit below, so its save depth
    // carries across the whole picture.
    for (; run != s.runs.end() && run->before == i; ++run) SpellOut(*run, replayer);
    if (i < s.operations.size()) std::visit(replayer, s.operations[i]);
  }
  // Saves the recording left open must be popped first; otherwise the final Restore would take one
  // of those instead of the state saved at the start.
  replayer.Unwind();
  target.Restore();
}

void Metafile::PlayInto(Canvas& target, const Rect& deviceRect, PlayFit fit) const {
  if (!storage_) return;
  const Rect rect = deviceRect.Normalized();
  if (rect.IsEmpty()) return;
  // Without a recorded extent the rectangle's own size is used, which gives a scale of 1 on both
  // axes.
  const Size extent = storage_->windowExtent.value_or(Size{rect.Width(), rect.Height()});
  target.Save();
  // The order matters under Mapping's rules: extents are ignored in text mode, so the mode comes
  // first, and the isotropic adjustment needs the window extent before the viewport's. With
  // KeepAspect, a 200 x 100 picture in a 100 x 100 rectangle has scales 0.5 and 1, so the viewport
  // height shrinks to 50 and the picture fills the upper half.
  target.SetMapMode(fit == PlayFit::Stretch ? MapMode::Anisotropic : MapMode::Isotropic);
  target.SetWindowOrigin(Point{0, 0});
  target.SetWindowExtent(extent);
  target.SetViewportOrigin(Point{rect.left, rect.top});
  target.SetViewportExtent(Size{rect.Width(), rect.Height()});
  Play(target);
  target.Restore();
}

}  // namespace platform
