// Shape tests against one instance: its bounding box from its collision sprite and pose, and whether its
// shape meets another instance, a point, a rectangle, an ellipse or a segment. Each test goes from the box
// to the sprite's collision kind and, only when asked and available, to the precise mask.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "objects/collision.h"
#include "objects/instance.h"
#include "objects/object_world.h"
#include "objects/sprite_collision.h"

namespace zt {

// ---- Lists

namespace {

// Drops the nulls of the list's array and renumbers the members' slots; their order stays.
void CompactList(CollisionList& list, CollisionLink CollisionComponent::*link) {
  // Writing in place works because kept cannot pass the read position. With base 10, the array [a,
  // null, b] becomes [a, b] and b's slot changes from 12 to 11.
  size_t kept = 0;
  for (CollisionComponent* c : list.entries) {
    if (c == nullptr) continue;
    (c->*link).slot = list.base + static_cast<uint32_t>(kept);
    list.entries[kept++] = c;
  }
  list.entries.resize(kept);
}

// How many nulls the array starts with.
size_t LeadingNulls(const CollisionList& list) {
  // An array of nulls alone gives its full size.
  const auto first = std::find_if(list.entries.begin(), list.entries.end(), [](auto* c) { return c != nullptr; });
  return static_cast<size_t>(first - list.entries.begin());
}

// Unlinking and popping end with this, so the last entry is a member unless the array is empty.
// The member count stays as it is because nulls are not counted in it.
void DropTrailingNulls(CollisionList& list) {
  while (!list.entries.empty() && list.entries.back() == nullptr) list.entries.pop_back();
}

}  // namespace

void CollisionListUnlink(CollisionList& list, CollisionComponent* c, CollisionLink CollisionComponent::*link) {
  CollisionLink& l = c->*link;
  if (!l.linked()) return;
  // A list emptied wholesale (the objects' state put back) no longer holds the slot.
  const uint32_t at = l.slot - list.base;
  // The subtraction is unsigned: a slot of 5 with base 8 wraps to a huge index and fails the size
  // check. Comparing the entry with c keeps a stale link from clearing a slot that now belongs to
  // another component.
  if (at < list.entries.size() && list.entries[at] == c) {
    // The entry is nulled rather than erased, because erasing would shift the later members away
    // from the slots they remember.
    list.entries[at] = nullptr;
    --list.members;
    DropTrailingNulls(list);
  }
  l = CollisionLink{};
}

namespace {

// Room for a push in an array that would grow or that is at least half nulls. Before the array would grow
// while an eighth of it is nulls: when most of them lead the array (members pushed again and again in one
// order, as every moved box is each step) they are cut off and the base moves past them, no member
// renumbered; else the array is compacted. It is compacted too when the nulls outnumber the members. Each
// cut or compaction is paid for by the pushes that made the nulls.
[[gnu::noinline]] void MakeRoom(CollisionList& list, CollisionLink CollisionComponent::*link) {
  const size_t size = list.entries.size();
  const size_t holes = size - list.members;
  // With 64 entries at full capacity and 50 members there are 14 holes, at least 64 / 8. If 7 of
  // them lead, 2 * 7 reaches 14 and the front is cut; with 6 leading the array is compacted. With
  // fewer than 8 holes nothing happens here and the push lets the array grow.
  if (size == list.entries.capacity() && holes >= size / 8) {
    if (const size_t leading = LeadingNulls(list); 2 * leading >= holes) {
      list.entries.erase(list.entries.begin(), list.entries.begin() + static_cast<ptrdiff_t>(leading));
      // The base rises by as much as the entries moved down, so slot minus base still finds each
      // member without touching its link.
      list.base += static_cast<uint32_t>(leading);
      return;
    }
    CompactList(list, link);
  } else if (holes >= list.members) {
    CompactList(list, link);
  }
}

}  // namespace

// The front of the list is the back of the array, which makes the push cheap. Unlinking first
// keeps a component in the list at most once and moves one that is already there to the front.
void CollisionListPushFront(CollisionList& list, CollisionComponent* c, CollisionLink CollisionComponent::*link) {
  CollisionListUnlink(list, c, link);
  const size_t size = list.entries.size();
  // Arrays below 64 entries are left alone, holes included. The size is read after the unlink,
  // which may have trimmed the array.
  if (size >= 64 && (size == list.entries.capacity() || size >= 2 * list.members)) MakeRoom(list, link);
  // The slot is worked out after MakeRoom, since that can change both the base and the size.
  c->*link = {list.base + static_cast<uint32_t>(list.entries.size())};
  list.entries.push_back(c);
  ++list.members;
}

// Takes the most recently pushed member and resets its link, so a later unlink of it does nothing.
// An empty list gives null.
CollisionComponent* CollisionListPopFront(CollisionList& list, CollisionLink CollisionComponent::*link) {
  DropTrailingNulls(list);
  if (list.entries.empty()) return nullptr;
  CollisionComponent* c = list.entries.back();
  list.entries.pop_back();
  --list.members;
  c->*link = CollisionLink{};
  DropTrailingNulls(list);
  return c;
}

// A linked component must leave both lists before its memory goes, or they would keep a dangling
// pointer. The early return spares unlinked components the access to the shared state.
CollisionComponent::~CollisionComponent() {
  if (!candidate_link.linked() && !dirty_link.linked()) return;
  CollisionState& state = GetCollisionState();
  CollisionListUnlink(state.candidates, this, &CollisionComponent::candidate_link);
  CollisionListUnlink(state.dirty, this, &CollisionComponent::dirty_link);
}

namespace {

bool Compatibility() { return GetCollisionState().compatibility_mode; }

// The sprite when the index names one with at least one frame.
bool CountingSprite(int32_t index, CollisionSprite* out) {
  return index >= 0 && FindCollisionSprite(index, out) && out->frame_count >= 1;
}

// The instance's collision sprite: its mask when it has one, else its sprite.
int32_t CollisionSpriteIndex(CInstance& instance) { return instance.GetSpriteComponent()->GetCollisionSpriteIndex(); }

MaskRect MaskOf(const CollisionSprite& s) {
  return {s.bbox_left, s.bbox_top, s.bbox_right, s.bbox_bottom, s.origin_x, s.origin_y};
}

Quad RotatedQuad(CInstance& instance, const CollisionSprite& s) { return GetRotatedMaskQuad(instance, MaskOf(s)); }

// Two instances are compared at truncated positions, while the other shape tests round to nearest
// to agree with their rounded query coordinates. An x of 2.7 is placed at 2 in the first case and
// at 3 in the second.
MaskPose PoseOf(CInstance& instance, int32_t sprite, const BBox& bbox, bool rounded_position) {
  const float x = rounded_position ? std::rint(instance.x()) : std::trunc(instance.x());
  const float y = rounded_position ? std::rint(instance.y()) : std::trunc(instance.y());
  return {sprite,
          instance.GetSpriteComponent()->image_index,
          bbox,
          x,
          y,
          instance.image_xscale(),
          instance.image_yscale(),
          instance.image_angle()};
}

bool Marked(const CInstance* instance) { return (instance->flags() & kInstanceMarkedForRemoval) != 0; }

// Whether the overlap of two spans covers a pixel centre.
bool SpansPixel(float low_a, float low_b, float high_a, float high_b, float low_bias) {
  // The overlap 2.4 to 2.6 gives floors 2 and 3 with a bias of 0.5 and holds the centre 2.5; 2.0
  // to 2.4 gives 2 and 2 and holds none. A bias of 0.49999 also counts a centre lying exactly on
  // the low edge. The spans must already be known to meet, since the test is mere inequality.
  return std::floor(std::max(low_a, low_b) + low_bias) != std::floor(std::min(high_a, high_b) + 0.5f);
}

}  // namespace

// ---- Boxes

BBox CollisionComponent::GetBBox() {
  if (owner()->bbox_dirty()) ComputeBBox(true);
  return bbox;
}

void CollisionComponent::ComputeBBox(bool update_tree) {
  CInstance& instance = *owner();
  // The tree update is given the box from before the change, so it has to be copied before
  // anything is written.
  const BBox old = bbox;
  const float x = instance.x(), y = instance.y();
  CollisionSprite s;
  if (!CountingSprite(CollisionSpriteIndex(instance), &s)) {
    bbox = {x, y, x, y};
    precise = 0;
    instance.SetBBoxDirty(false);
    return;
  }
  // When no skeleton box is available the code goes on and uses the sprite's own box.
  if (s.kind == kCollisionSkeleton && SkeletonBox(owner(), &bbox)) {
    precise = 0;
    instance.SetBBoxDirty(false);
    if (update_tree) CollisionTree_UpdateInstance(owner(), old);
    return;
  }
  const float xs = instance.image_xscale(), ys = instance.image_yscale(), a = instance.image_angle();
  const auto xo = static_cast<float>(s.origin_x), yo = static_cast<float>(s.origin_y);
  if (a == 0) {
    float left = x + (s.bbox_left - xo) * xs;
    // The mask's right and bottom edges are inclusive pixels, hence the + 1. With x 100, origin 8,
    // edges 0 to 15 and scale 2 the box runs from 84 to 116. Scale -1 gives 108 and 92, which the
    // swap below puts in order.
    float right = left + (s.bbox_right + 1 - s.bbox_left) * xs;
    float top = y + (s.bbox_top - yo) * ys;
    float bottom = top + (s.bbox_bottom + 1 - s.bbox_top) * ys;
    if (right < left) std::swap(left, right);
    if (bottom < top) std::swap(top, bottom);
    bbox = {left, top, right, bottom};
  } else {
    const float x0 = (std::min(s.bbox_left, s.bbox_right) - xo) * xs;
    const float x1 = (std::max(s.bbox_left, s.bbox_right) - xo + 1) * xs;
    const float y0 = (std::min(s.bbox_top, s.bbox_bottom) - yo) * ys;
    const float y1 = (std::max(s.bbox_top, s.bbox_bottom) - yo + 1) * ys;
    const auto r = static_cast<float>(a * std::numbers::pi / 180.0);
    const float c = std::cos(r), sn = std::sin(r);
    // A corner turns to (c * x + sn * y, c * y - sn * x) with y pointing down. The x and y parts
    // vary independently, so the extremes of each part can be added instead of comparing four
    // corners. At 90 degrees a mask of -8 to 8 by -4 to 4 reaches 4 sideways and 8 up and down.
    bbox.left = x + std::min(c * x0, c * x1) + std::min(sn * y0, sn * y1);
    bbox.top = y + std::min(c * y0, c * y1) - std::max(sn * x0, sn * x1);
    bbox.right = x + std::max(c * x0, c * x1) + std::max(sn * y0, sn * y1);
    bbox.bottom = y + std::max(c * y0, c * y1) - std::min(sn * x0, sn * x1);
  }
  precise = s.kind == kCollisionPrecise ? 1 : 0;
  instance.SetBBoxDirty(false);
  if (update_tree) CollisionTree_UpdateInstance(owner(), old);
}

void CollisionComponent::Refresh(bool update_tree) {
  if (owner()->bbox_dirty()) {
    ComputeBBox(update_tree);
  } else if (SkeletonPoseChanged(owner())) {
    // A skeleton's box follows its pose, which its frame moves without touching the instance.
    ComputeBBox(update_tree);
  }
}

// ---- Instance against instance

bool CollisionComponent::TestInstance(CInstance* other, bool refresh) {
  CInstance& a = *owner();
  if (other == owner() || Marked(&a) || Marked(other)) return false;
  CollisionComponent& b = *other->GetCollisionComponent();
  if (refresh) {
    b.Refresh(true);
    Refresh(true);
  }
  const bool compat = Compatibility();
  // In compatibility mode boxes less than a pixel apart still count as meeting: with A.right 10
  // and B.left 10.5 the pair goes on, while without it the pair is rejected.
  const float m = compat ? 1.0f : 0.0f;
  const BBox& A = bbox;
  const BBox& B = b.bbox;
  if (B.left >= A.right + m || A.left >= B.right + m || B.top >= A.bottom + m || A.top >= B.bottom + m) return false;
  CollisionSprite sa, sb;
  const int32_t ia = CollisionSpriteIndex(a), ib = CollisionSpriteIndex(*other);
  if (!CountingSprite(ia, &sa) || !CountingSprite(ib, &sb)) return false;
  if (sa.kind == kCollisionSkeleton || sb.kind == kCollisionSkeleton) {
    // The skeleton instance goes first, whichever side of the test it is on.
    return sa.kind == kCollisionSkeleton ? SkeletonInstances(&a, other) : SkeletonInstances(other, &a);
  }
  const bool any_precise = sa.kind == kCollisionPrecise || sb.kind == kCollisionPrecise;
  if (sa.kind == kCollisionRotatedRectangle || sb.kind == kCollisionRotatedRectangle) {
    if (!RotatedQuad(a, sa).Overlaps(RotatedQuad(*other, sb))) return false;
  } else if (any_precise && (a.image_angle() != 0 || other->image_angle() != 0)) {
    if (!RotatedQuad(a, sa).Overlaps(RotatedQuad(*other, sb))) return false;
  }
  if (!any_precise) {
    if (compat) return true;
    return SpansPixel(A.left, B.left, A.right, B.right, 0.49999f) && SpansPixel(A.top, B.top, A.bottom, B.bottom, 0.49999f);
  }
  return PreciseCollideInstances(PoseOf(a, ia, A, false), PoseOf(*other, ib, B, false));
}

// ---- Point, rectangle, ellipse and line

bool CollisionComponent::TestPoint(float px, float py, bool want_precise) {
  Refresh(true);
  // The box is half open: for 0 to 16 a point at 0 is inside and one at 16 is outside. The small
  // tolerance also leaves out points just short of the right and bottom edges.
  if (px >= bbox.right - 0.00001f || px < bbox.left || py >= bbox.bottom - 0.00001f || py < bbox.top) return false;
  CollisionSprite s;
  const int32_t index = CollisionSpriteIndex(*owner());
  if (Marked(owner()) || !CountingSprite(index, &s)) return false;
  if (s.kind == kCollisionSkeleton) {
    return SkeletonPoint(owner(), px, py);
  }
  if (s.kind == kCollisionRotatedRectangle) return RotatedQuad(*owner(), s).ContainsPoint({px, py});
  if (!want_precise || s.kind != kCollisionPrecise) return true;
  return PreciseCollidePoint(PoseOf(*owner(), index, bbox, true), std::rint(px), std::rint(py));
}

bool CollisionComponent::TestRectangle(float x1, float y1, float x2, float y2, bool want_precise) {
  Refresh(true);
  const bool compat = Compatibility();
  const float m = compat ? 1.0f : 0.0f;
  const float ql = std::min(x1, x2), qr = std::max(x1, x2), qt = std::min(y1, y2), qb = std::max(y1, y2);
  // A query whose right edge just touches the box's left edge passes here. Outside compatibility
  // mode SpansPixel rejects it at the end: with both edges at 10 the floors are 10 and 10.
  if (ql >= bbox.right + m || bbox.left > qr || qt >= bbox.bottom + m || bbox.top > qb) return false;
  CollisionSprite s;
  const int32_t index = CollisionSpriteIndex(*owner());
  if (Marked(owner()) || !CountingSprite(index, &s)) return false;
  if (s.kind == kCollisionSkeleton) {
    return SkeletonRectangle(owner(), ql, qt, qr, qb);
  }
  if (s.kind == kCollisionRotatedRectangle) {
    const Quad q{{QuadPoint{ql, qt}, QuadPoint{qr, qt}, QuadPoint{qr, qb}, QuadPoint{ql, qb}}};
    if (!RotatedQuad(*owner(), s).Overlaps(q)) return false;
  }
  // The precise field was set when the box was last computed, so it relies on the Refresh at the
  // top.
  if (want_precise && precise == 1) {
    const MaskPose pose = PoseOf(*owner(), index, bbox, true);
    if (compat) return PreciseCollideRectangle(pose, std::rint(ql), std::rint(qt), std::rint(qr), std::rint(qb));
    return PreciseCollideRectangle(pose, ql, qt, qr, qb);
  }
  if (compat) return true;
  return SpansPixel(ql, bbox.left, qr, bbox.right, 0.5f) && SpansPixel(qt, bbox.top, qb, bbox.bottom, 0.5f);
}

bool CollisionComponent::TestEllipse(float x1, float y1, float x2, float y2, bool want_precise) {
  Refresh(true);
  const float m = Compatibility() ? 1.0f : -0.00001f;
  const float ql = std::min(x1, x2), qr = std::max(x1, x2), qt = std::min(y1, y2), qb = std::max(y1, y2);
  if (ql >= bbox.right + m || bbox.left > qr || qt >= bbox.bottom + m || bbox.top > qb || Marked(owner())) return false;
  // An ellipse whose width or height rounds away, such as x from 3.6 to 4.2, is tested as a
  // rectangle. This also keeps a zero radius out of the divisions below.
  if (std::rint(x1) == std::rint(x2) || std::rint(y1) == std::rint(y2)) {
    return TestRectangle(x1, y1, x2, y2, want_precise);
  }
  const double cx = (static_cast<double>(x1) + x2) / 2, cy = (static_cast<double>(y1) + y2) / 2;
  const double rx = (static_cast<double>(qr) - ql) / 2, ry = (static_cast<double>(qb) - qt) / 2;
  const bool outside_x = cx < bbox.left || cx > bbox.right;
  const bool outside_y = cy < bbox.top || cy > bbox.bottom;
  // When the centre lies diagonally off the box, the nearest part of the box is a corner, so one
  // corner has to be inside. With centre 0 and radii 10, a corner at (8, 8) gives 1.28 and misses,
  // while (7, 7) gives 0.98 and hits.
  if (outside_x && outside_y) {
    auto in = [&](double px, double py) {
      const double u = (px - cx) / rx, v = (py - cy) / ry;
      return u * u + v * v <= 1;
    };
    if (!in(bbox.left, bbox.top) && !in(bbox.left, bbox.bottom) && !in(bbox.right, bbox.top) &&
        !in(bbox.right, bbox.bottom)) {
      return false;
    }
  }
  CollisionSprite s;
  const int32_t index = CollisionSpriteIndex(*owner());
  if (!CountingSprite(index, &s)) return false;
  if (s.kind == kCollisionSkeleton) {
    return SkeletonEllipse(owner(), ql, qt, qr, qb);
  }
  if (s.kind == kCollisionRotatedRectangle && !RotatedQuad(*owner(), s).OverlapsEllipse({cx, cy}, rx, ry)) return false;
  if (!want_precise || precise != 1) return true;
  return PreciseCollideEllipse(PoseOf(*owner(), index, bbox, true), std::rint(x1), std::rint(y1), std::rint(x2),
                               std::rint(y2));
}

bool CollisionComponent::TestLine(float x1, float y1, float x2, float y2, bool want_precise) {
  Refresh(true);
  const float m = Compatibility() ? 1.0f : -0.00001f;
  const float r = bbox.right + m, bm = bbox.bottom + m;
  if (std::min(x1, x2) >= r || bbox.left > std::max(x1, x2) || std::min(y1, y2) >= bm ||
      bbox.top > std::max(y1, y2) || Marked(owner())) {
    return false;
  }
  // The clipping below expects x1 to be the left end; y is swapped along so the segment stays the
  // same.
  if (x2 < x1) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  if (bbox.left > x1) {
    // The y value moves along the slope before x1 changes. The segment (0, 0) to (10, 20) cut at a
    // left edge of 4 starts at (4, 8), and a right limit of 6 then ends it at (6, 12). The divisor
    // is not zero, because x2 is at least the box's left edge and so lies beyond x1.
    y1 += (y2 - y1) * (bbox.left - x1) / (x2 - x1);
    x1 = bbox.left;
  }
  if (r < x2) {
    y2 += (y2 - y1) * (r - x2) / (x2 - x1);
    x2 = r;
  }
  // Once clipped to the box's width, the segment misses only if both ends lie above the box or
  // both below it.
  if ((y1 < bbox.top && y2 < bbox.top) || (y1 >= bm && y2 >= bm)) return false;
  CollisionSprite s;
  const int32_t index = CollisionSpriteIndex(*owner());
  if (!CountingSprite(index, &s)) return false;
  if (s.kind == kCollisionSkeleton) {
    return SkeletonLine(owner(), x1, y1, x2, y2);
  }
  if (s.kind == kCollisionRotatedRectangle && !RotatedQuad(*owner(), s).OverlapsSegment({x1, y1}, {x2, y2})) {
    return false;
  }
  if (!want_precise || precise != 1) return true;
  // The mask is tested along the clipped segment, with its ends rounded like the pose.
  return PreciseCollideLine(PoseOf(*owner(), index, bbox, true), std::rint(x1), std::rint(y1), std::rint(x2),
                            std::rint(y2));
}

}  // namespace zt
