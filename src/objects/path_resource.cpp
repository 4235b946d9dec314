// Path resources: the internal polyline in single precision, edits and transformations, the path table,
// path values, drawing, and the "PATH" chunk.
#include "objects/path_resource.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "archive/registries.h"
#include "archive/wad_loader.h"
#include "archive/wad_writer.h"
#include "core/script_object.h"
#include "gfx/render_batch.h"
#include "gfx/render_state.h"
#include "script/registry.h"
#include "script/vm.h"

namespace zt {
namespace {

constexpr int32_t kLineStrip = 3;
// draw_path's strip never asks the batcher for more vertices than this, whatever the length.
constexpr int64_t kMaxDrawVertices = int64_t{1} << 20;

// The speed is averaged with the position, so points made by subdivision carry speeds blended
// between their neighbours.
PathPoint Half(const PathPoint& a, const PathPoint& b) {
  return {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.speed + b.speed) * 0.5f};
}

// Left squared to save a square root: callers compare it with 16, which stands for a leg of 4
// units. Speed plays no part in it.
float SquaredLeg(const PathPoint& a, const PathPoint& b) {
  const float dx = b.x - a.x, dy = b.y - a.y;
  return dx * dx + dy * dy;
}

}  // namespace

QXObjectBase* CPathZT::MakeScriptWrapper() {
  QXObjectBase* wrapper = NewPlainObject();
  wrapper->SetPrototype(EnsurePrototypeObject("[[PathResource]]"));
  wrapper->PreventExtensions();
  return wrapper;
}

// ---- Points

PathPoint CPathZT::GetPoint(int32_t index) const {
  if (index < 0 || index >= GetNumPoints()) return {0, 0, 1};
  return points_[static_cast<size_t>(index)];
}

// The count is an index InsertPoint accepts as an append, so the new point's index is the count
// afterwards minus one.
int32_t CPathZT::AddPoint(float x, float y, float speed) {
  InsertPoint(GetNumPoints(), x, y, speed);
  return GetNumPoints() - 1;
}

// Each call rebuilds the whole internal polyline, so adding many points one by one costs far more
// than a single LoadFields with the full list.
void CPathZT::InsertPoint(int32_t index, float x, float y, float speed) {
  if (index < 0 || index > GetNumPoints()) return;
  points_.insert(points_.begin() + index, PathPoint{x, y, speed});
  Recompute();
}

void CPathZT::ChangePoint(int32_t index, float x, float y, float speed) {
  if (index < 0 || index >= GetNumPoints()) return;
  points_[static_cast<size_t>(index)] = {x, y, speed};
  Recompute();
}

void CPathZT::DeletePoint(int32_t index) {
  if (index < 0 || index >= GetNumPoints()) return;
  points_.erase(points_.begin() + index);
  Recompute();
}

// Kind, closed flag and precision survive; Recompute is still needed to bring the length back to
// 0.
void CPathZT::Clear() {
  points_ = {};
  internal_ = {};
  Recompute();
}

void CPathZT::SetKind(int32_t kind) {
  // The unsigned cast turns a negative kind into a huge number, so one comparison rejects both
  // sides: -1 becomes 4294967295 and ends as 0.
  kind_ = static_cast<uint32_t>(kind) <= 1 ? kind : 0;
  Recompute();
}

void CPathZT::SetClosed(bool closed) {
  closed_ = closed;
  Recompute();
}

void CPathZT::SetPrecision(int32_t precision) {
  precision_ = std::clamp(precision, 0, 8);
  Recompute();
}

// Values are kept as given. A kind other than 1 is drawn straight by Recompute, and ComputeSmooth
// limits the precision at use, so the getters can return numbers the setters would have changed.
void CPathZT::LoadFields(int32_t kind, bool closed, int32_t precision, std::vector<PathPoint> points) {
  kind_ = kind;
  closed_ = closed;
  precision_ = precision;
  points_ = std::move(points);
  Recompute();
}

void CPathZT::Assign(const CPathZT& source) {
  kind_ = source.kind_;
  closed_ = source.closed_;
  precision_ = source.precision_;
  points_ = source.points_;
  Recompute();
}

void CPathZT::Append(const CPathZT* source) {
  if (source == nullptr || source->points_.empty()) return;
  // The copy is needed because vector::insert must not be given iterators into the vector it is
  // growing.
  const std::vector<PathPoint> added = source->points_;  // a path appended to itself doubles
  points_.insert(points_.end(), added.begin(), added.end());
  Recompute();
}

void CPathZT::Reverse() {
  if (points_.size() < 2) return;
  std::reverse(points_.begin(), points_.end());
  Recompute();
}

void CPathZT::Shift(float dx, float dy) {
  for (PathPoint& p : points_) {
    p.x += dx;
    p.y += dy;
  }
  Recompute();
}

template <class Fn>
void CPathZT::TransformAboutCentre(Fn&& fn) {
  float cx = 0, cy = 0;
  if (!points_.empty()) {
    float min_x = 1e8f, min_y = 1e8f, max_x = -1e8f, max_y = -1e8f;
    for (const PathPoint& p : points_) {
      min_x = std::min(min_x, p.x);
      max_x = std::max(max_x, p.x);
      min_y = std::min(min_y, p.y);
      max_y = std::max(max_y, p.y);
    }
    cx = (min_x + max_x) * 0.5f;
    cy = (min_y + max_y) * 0.5f;
  }
  Shift(-cx, -cy);
  for (PathPoint& p : points_) fn(p);
  // fn edits points_ without touching internal_, so this last shift also serves to rebuild the
  // polyline and length from the transformed points.
  Shift(cx, cy);
}

void CPathZT::Mirror() {
  TransformAboutCentre([](PathPoint& p) { p.x = -p.x; });
}

void CPathZT::Flip() {
  TransformAboutCentre([](PathPoint& p) { p.y = -p.y; });
}

void CPathZT::Rotate(float degrees) {
  const float r = DegreesToRadians(degrees);
  const float c = std::cos(r), s = std::sin(r);
  // Both results are computed before either is stored, since y needs the old x. At 90 degrees (1,
  // 0) goes to (0, -1), a counterclockwise turn where y grows downward.
  TransformAboutCentre([c, s](PathPoint& p) {
    const float x = c * p.x + s * p.y;
    const float y = c * p.y - s * p.x;
    p.x = x;
    p.y = y;
  });
}

void CPathZT::Scale(float sx, float sy) {
  TransformAboutCentre([sx, sy](PathPoint& p) {
    p.x *= sx;
    p.y *= sy;
  });
}

// ---- The internal polyline

void CPathZT::Recompute() {
  internal_.clear();
  if (kind_ == 1) {
    ComputeSmooth();
  } else {
    ComputeLinear();
  }
  length_ = 0;
  if (internal_.empty()) return;
  internal_[0].distance = 0;
  for (size_t i = 1; i < internal_.size(); ++i) {
    const float dx = internal_[i].x - internal_[i - 1].x, dy = internal_[i].y - internal_[i - 1].y;
    length_ += std::sqrt(dx * dx + dy * dy);
    internal_[i].distance = length_;
  }
}

void CPathZT::ComputeLinear() {
  if (points_.empty()) return;
  for (const PathPoint& p : points_) AddInternal(p);
  // Repeating the first point makes the closing leg count: a square of side 10 has length 30 open
  // and 40 closed.
  if (closed_) AddInternal(points_.front());
}

// Each piece is a quadratic curve from the midpoint of one leg to the midpoint of the next, with
// the shared point as control, so neighbouring pieces meet at a midpoint. An open path adds its
// true first and last points around them.
void CPathZT::ComputeSmooth() {
  const size_t n = points_.size();
  if (n == 0) return;
  if (!closed_) AddInternal(points_.front());
  // Four open points give 2 pieces, four closed ones 4. The test for fewer than 3 keeps the
  // unsigned n - 2 from wrapping around.
  const size_t pieces = closed_ ? n : (n < 3 ? 0 : n - 2);
  // A stored precision is kept as read; the recursion stops at the deepest level it could ever need.
  const int32_t depth = std::clamp(precision_, 0, kMaxSubdivisionDepth);
  for (size_t i = 0; i < pieces; ++i) {
    const PathPoint& p0 = points_[i];
    // The modulo matters only for closed paths: with 3 points the last piece uses points 2, 0 and
    // 1.
    const PathPoint& p1 = points_[(i + 1) % n];
    const PathPoint& p2 = points_[(i + 2) % n];
    SubdivideCurve(depth, Half(p0, p1), p1, Half(p1, p2));
  }
  if (!closed_) {
    // A closed path at precision 0 produces no internal points at all, so there may be no front to
    // repeat.
    AddInternal(points_.back());
  } else if (!internal_.empty()) {
    internal_.push_back(internal_.front());
  }
}

// Emits the curve's middle point between the recursions for its two halves, which keeps the output
// in travel order. The end points a and c are never added here. A piece yields at most 2^depth - 1
// points, 15 at depth 4.
void CPathZT::SubdivideCurve(int32_t depth, PathPoint a, PathPoint b, PathPoint c) {
  if (depth <= 0) return;
  // This is (a + 2b + c) / 4, the curve at its half: (0,0), (10,0), (10,10) give (7.5, 2.5).
  const PathPoint m{((b.x + (a.x + b.x)) + c.x) * 0.25f, ((b.y + (a.y + b.y)) + c.y) * 0.25f,
                    ((b.speed + (a.speed + b.speed)) + c.speed) * 0.25f};
  if (SquaredLeg(a, b) > 16) SubdivideCurve(depth - 1, a, Half(a, b), m);
  AddInternal(m);
  if (SquaredLeg(b, c) > 16) SubdivideCurve(depth - 1, m, Half(b, c), c);
}

PathPoint CPathZT::GetPosition(float t) const {
  if (internal_.empty()) return {0, 0, 100};
  const float tc = std::clamp(t, 0.0f, 1.0f);
  const PathInternalPoint& first = internal_.front();
  // Past this line there are at least two points and a length above 0, which the search and the
  // division need.
  if (internal_.size() == 1 || length_ == 0 || tc == 0) return {first.x, first.y, first.speed};
  const PathInternalPoint& last = internal_.back();
  if (tc == 1) return {last.x, last.y, last.speed};
  const float d = tc * length_;
  const size_t count = internal_.size();
  // The last segment is the default, so rounding in d cannot run past the end. With distances 0,
  // 5, 11 and t = 0.5, d is 5.5 and segment 1 is used, 0.5 into its 6 units.
  size_t i = count - 2;
  for (size_t k = 0; k + 2 < count; ++k) {
    if (d < internal_[k + 1].distance) {
      i = k;
      break;
    }
  }
  const PathInternalPoint& p = internal_[i];
  const PathInternalPoint& q = internal_[i + 1];
  const float span = q.distance - p.distance;
  // Only the default last segment can have no length, for instance when the final two points
  // coincide.
  if (span == 0) return {p.x, p.y, p.speed};
  const float along = d - p.distance;
  return {(q.x - p.x) * along / span + p.x, (q.y - p.y) * along / span + p.y,
          (q.speed - p.speed) * along / span + p.speed};
}

// ---- Drawing

void CPathZT::Draw(float x, float y, bool absolute) const {
  const PathPoint start = GetPosition(0);
  const float ox = absolute ? 0 : x - start.x;
  const float oy = absolute ? 0 : y - start.y;
  // Ties to even; a length too large to draw saturates instead of overflowing the count.
  const double quarter = std::nearbyint(static_cast<double>(length_ * 0.25f));
  // Written as a negation so that a NaN length is refused too. A length of 2 rounds from 0.5 to 0
  // and draws nothing.
  if (!(quarter >= 1)) return;
  // Compared as a double before the cast, because converting an out-of-range double to an integer
  // is undefined. A length of 100 gives 25.
  const int64_t n = quarter >= static_cast<double>(kMaxDrawVertices) ? kMaxDrawVertices : static_cast<int64_t>(quarter);
  const auto count = static_cast<int32_t>(closed_ ? n + 1 : n);
  auto* vertices = reinterpret_cast<DefaultVertex*>(AllocVertsDefault(kLineStrip, -1, count));
  const float z = GetDrawDepth();
  const uint32_t colour = GetDrawColourAlpha();
  const float step = 1.0f / static_cast<float>(count);
  float t = 0;
  for (int32_t k = 0; k < count; ++k, t += step) {
    const PathPoint p = GetPosition(t);
    vertices[k].x = p.x + ox;
    vertices[k].y = p.y + oy;
    vertices[k].z = z;
    vertices[k].colour = colour;
  }
}

// ---- The table and path values

CPathZT* NewCPathZT() { return static_cast<CPathZT*>(CPathZT::Create()); }

CPathZT* ResolvePath(int32_t index) {
  // Must precede the unsigned cast, which would turn a negative id into a large index.
  if (index < 0) return nullptr;
  ResourceHandleTable* table = FindResourceTable(CPathZT::TableTag());
  return table == nullptr ? nullptr : static_cast<CPathZT*>(table->Get(static_cast<uint32_t>(index)));
}

void DeletePath(int32_t index) {
  // Resolving first makes an unknown or already emptied index a no-op.
  if (ResolvePath(index) != nullptr) CPathZT::Table().Delete(static_cast<uint32_t>(index));
}

int32_t PathSlotCount() {
  ResourceHandleTable* table = FindResourceTable(CPathZT::TableTag());
  return table == nullptr ? 0 : static_cast<int32_t>(table->size());
}

ztval MakePathValue(int32_t id) {
  CPathZT* path = ResolvePath(id);
  if (path == nullptr) return MakeInt32Value(-1);
  return MakeObjectValue(path->GetScriptWrapper());
}

CPathZT* ValueToPathResource(ztval v) { return ValueToResourceOf<CPathZT>(v); }

// ---- The "PATH" chunk

bool CPathZT::LoadFromChunk(WADFile& wad, int32_t record_offset, ZTResource* resource) {
  auto* path = static_cast<CPathZT*>(resource);
  // Widened so that the offset sums below cannot overflow 32 bits.
  const int64_t at = record_offset;
  // Five 4-byte fields: name reference, kind, closed, precision and point count.
  wad.CheckInChunk(at, 20, "path record");
  const WadString name = wad.ReadStringRef(at);
  wad.RegisterResource(name.text, path);
  const auto kind = wad.Read<int32_t>(at + 4);
  const bool closed = wad.Read<int32_t>(at + 8) != 0;
  const auto precision = wad.Read<int32_t>(at + 12);
  const auto count = wad.Read<int32_t>(at + 16);
  if (count < 0) wad.Check(WadError::NegativeCount, at + 16);
  // Checked before the vector is sized, so a damaged count cannot ask for memory the chunk could
  // not fill. Three points need 36 bytes.
  wad.CheckInChunk(at + 20, 12 * int64_t{count}, "path points");
  std::vector<PathPoint> points(static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i) {
    const int64_t p = at + 20 + 12 * i;
    points[static_cast<size_t>(i)] = {wad.Read<float>(p), wad.Read<float>(p + 4), wad.Read<float>(p + 8)};
  }
  path->LoadFields(kind, closed, precision, std::move(points));
  return true;
}

// Field order and widths must match what LoadFromChunk reads. The offset table is written first,
// and each slot is filled just before its record begins.
void WritePathChunk(WAD& writer, const std::vector<PathDescription>& paths) {
  writer.BeginChunk("PATH");
  const std::vector<int64_t> slots = writer.WriteOffsetTable(static_cast<int64_t>(paths.size()));
  for (size_t i = 0; i < paths.size(); ++i) {
    const PathDescription& path = paths[i];
    writer.FillOffsetSlot(slots[i]);
    writer.WriteStringRef(path.name);
    writer.WriteInt32(path.kind);
    writer.WriteInt32(path.closed);
    writer.WriteInt32(path.precision);
    writer.WriteInt32(static_cast<int32_t>(path.points.size()));
    for (const PathPoint& p : path.points) {
      writer.WriteFloat(p.x);
      writer.WriteFloat(p.y);
      writer.WriteFloat(p.speed);
    }
  }
}

}  // namespace zt
