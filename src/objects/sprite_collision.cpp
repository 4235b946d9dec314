// Collisions over sprites: what a collision reads of a sprite, and the mask, tile and skeleton tests asked of
// the sprite system. Poses arrive as floats; positions, frames and segment ends become whole numbers here
// (saturating), and a non-finite pose gives no collision.
#include <algorithm>
#include <cmath>

#include "objects/sprite_collision.h"

#include "objects/instance.h"
#include "sprites/skeletal_sprite_instance.h"
#include "sprites/sprites.h"

namespace zt {

namespace {

// Looks sprites up by table index and hands each question to the sprite's mask code or to a
// skeleton instance. The mask tests first refuse an unknown sprite or a non-finite pose, then
// repack the pose as a placement with a float position or as one with a whole-number position. The
// tile tests pass on the tile's corners with the mask of the tileset's frame 0. The skeleton tests
// run inside a scoped SkeletonTest, which changes the one piece of shared state used here, the
// current skeleton instance, and puts it back on leaving.
bool Finite(float v) { return std::isfinite(v); }

// NaN becomes 0 and the rest is cut toward zero, so -3.7 gives -3. The limits are tested before
// the cast because casting an out-of-range float is undefined behaviour. As a float, 2147483647
// rounds up to 2147483648, hence >= and not >.
int32_t SaturatedInt(float v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0f) return 2147483647;
  if (v <= -2147483648.0f) return -2147483647 - 1;
  return static_cast<int32_t>(v);
}

// The box counts as part of the pose: one infinite edge is enough to refuse it, even when position
// and scale are finite.
bool FinitePose(const MaskPose& p) {
  return Finite(p.image_index) && Finite(p.x) && Finite(p.y) && Finite(p.xscale) && Finite(p.yscale) &&
         Finite(p.angle) && Finite(p.bbox.left) && Finite(p.bbox.top) && Finite(p.bbox.right) &&
         Finite(p.bbox.bottom);
}

// Keeps x and y as floats, for the mask-against-mask and tile tests. The frame is cut toward zero,
// so image_index 2.9 reads frame 2. The values fill the struct by position and must follow its
// field order.
MaskPlacement PlacementOf(const MaskPose& p) {
  return {SaturatedInt(std::trunc(p.image_index)), p.bbox.left, p.bbox.top, p.bbox.right, p.bbox.bottom, p.x, p.y,
          p.xscale, p.yscale, p.angle};
}

// For the point, rectangle, ellipse and segment tests: here x and y are cut too, so 10.7 becomes
// 10 and -10.7 becomes -10, while the box edges stay floats.
MaskPosition PositionOf(const MaskPose& p) {
  return {SaturatedInt(std::trunc(p.image_index)), p.bbox.left, p.bbox.top, p.bbox.right, p.bbox.bottom,
          SaturatedInt(p.x), SaturatedInt(p.y), p.xscale, p.yscale, p.angle};
}

TileQuad QuadOf(const TileCorners& t) {
  TileQuad q;
  std::copy_n(t.room, 8, q.room);
  std::copy_n(t.mask, 8, q.mask);
  return q;
}

// An index that names no sprite gives a default view and no failure, so the tile tests pass the
// result on unchecked.
MaskView TilesetMask(int32_t tileset_sprite) {
  const CSpriteZT* sprite = FindSprite(tileset_sprite);
  return sprite != nullptr ? sprite->GetMaskData(0) : MaskView{};
}

}  // namespace

// On false *out is left untouched, so its fields mean something only after a true answer.
bool FindCollisionSprite(int32_t index, CollisionSprite* out) {
  const CSpriteZT* sprite = FindSprite(index);
  if (sprite == nullptr) return false;
  out->width = sprite->width;
  out->frame_count = sprite->frameCount;
  out->bbox_left = sprite->bBoxLeft;
  out->bbox_top = sprite->bBoxTop;
  out->bbox_right = sprite->bBoxRight;
  out->bbox_bottom = sprite->bBoxBottom;
  out->origin_x = sprite->xOrig;
  out->origin_y = sprite->yOrig;
  // Any other colCheck value is reported as a plain rectangle, so kind is one of the enum's values
  // whatever the sprite holds.
  out->kind = sprite->colCheck == kCollisionRotatedRectangle ? kCollisionRotatedRectangle
              : sprite->colCheck == kCollisionPrecise        ? kCollisionPrecise
                                                             : kCollisionRectangle;
  // A skeleton sprite collides through its instance's bounding polygons, whatever its frame count.
  if (sprite->spriteType == 2 && sprite->skeleton) {
    out->kind = kCollisionSkeleton;
    // A frameCount of 0 is reported as 1; larger counts are kept.
    out->frame_count = std::max(out->frame_count, 1);
  }
  return true;
}

// ---- Skeleton sprites: the instance's skeleton, posed at the instance, is current while it is tested so
// that its animation events reach the instance.

namespace {

// Must live on the stack for the length of one test. When two are nested, as in SkeletonInstances,
// they unwind in reverse: the inner one restores the outer skeleton, then the outer one restores
// whatever was current before. The instance must not be null.
struct SkeletonTest {
  explicit SkeletonTest(CInstance* instance) : skeleton(instance->GetSpriteComponent()->GetSkeleton()) {
    // Done even when the skeleton is null, so the destructor can restore the previous one without
    // a condition.
    previous = SetCurrentSkeletonInstance(skeleton);
    pose[0] = instance->GetSpriteComponent()->image_index;
    pose[1] = instance->x();
    pose[2] = instance->y();
    pose[3] = instance->image_xscale();
    pose[4] = instance->image_yscale();
    pose[5] = instance->image_angle();
    for (const float v : pose) finite = finite && Finite(v);
  }
  // Runs after the return expression has been evaluated, so the whole test happens with this
  // skeleton current.
  ~SkeletonTest() { SetCurrentSkeletonInstance(previous); }
  // Has to come first in each condition: the && that follows keeps a null skeleton from being
  // dereferenced.
  bool ready() const { return skeleton != nullptr && finite; }
  CSkeletonInstance* skeleton;
  CSkeletonInstance* previous;
  // Frame, x, y, x scale, y scale, angle. SkeletonBox reads these by index and the other tests
  // pass the whole array, so the order is fixed.
  float pose[6];
  bool finite = true;
};

}  // namespace

// The skeleton reports its box in whole numbers, which are widened to floats here. *out is written
// only on success.
bool SkeletonBox(CInstance* instance, BBox* out) {
  SkeletonTest t(instance);
  int32_t l = 0, top = 0, r = 0, b = 0;
  if (!t.ready() || !t.skeleton->GetCollisionBox(t.pose[0], t.pose[1], t.pose[2], t.pose[3], t.pose[4], t.pose[5], &l,
                                                 &top, &r, &b)) {
    return false;
  }
  *out = {static_cast<float>(l), static_cast<float>(top), static_cast<float>(r), static_cast<float>(b)};
  return true;
}

// Only compares, so it leaves the current skeleton alone. With a mask_index set, the instance
// collides by that sprite and a change of its own pose does not matter.
bool SkeletonPoseChanged(CInstance* instance) {
  const InstanceSpriteState& sprite = *instance->GetSpriteComponent();
  const CSkeletonInstance* skeleton = sprite.skeleton();
  if (skeleton == nullptr || sprite.mask_index >= 0) return false;
  return skeleton->PoseDiffers(sprite.image_index, instance->x(), instance->y(), instance->image_xscale(),
                               instance->image_yscale(), instance->image_angle());
}

bool SkeletonPoint(CInstance* instance, float px, float py) {
  SkeletonTest t(instance);
  return t.ready() && t.skeleton->CollidePoint(t.pose, px, py);
}

bool SkeletonRectangle(CInstance* instance, float x1, float y1, float x2, float y2) {
  SkeletonTest t(instance);
  return t.ready() && t.skeleton->CollideRectangle(t.pose, x1, y1, x2, y2);
}

// The corners are checked along with the pose, so a NaN or infinite corner gives no collision.
bool SkeletonEllipse(CInstance* instance, float x1, float y1, float x2, float y2) {
  SkeletonTest t(instance);
  return t.ready() && Finite(x1) && Finite(y1) && Finite(x2) && Finite(y2) &&
         t.skeleton->CollideEllipse(t.pose, x1, y1, x2, y2);
}

bool SkeletonLine(CInstance* instance, float x1, float y1, float x2, float y2) {
  SkeletonTest t(instance);
  return t.ready() && t.skeleton->CollideLine(t.pose, x1, y1, x2, y2);
}

// `a` shows a skeleton sprite; `b` a skeleton or any other sprite, tested by its mask.
bool SkeletonInstances(CInstance* a, CInstance* b) {
  SkeletonTest ta(a);
  if (!ta.ready()) return false;
  const InstanceSpriteState& sb = *b->GetSpriteComponent();
  // The mask sprite wins over the shown one: mask_index 12 with sprite_index 5 tests sprite 12,
  // while mask_index -1 tests sprite 5.
  const int32_t index = sb.mask_index >= 0 ? sb.mask_index : sb.sprite_index;
  const CSpriteZT* other = FindSprite(index);
  if (other != nullptr && other->spriteType == 2) {
    // From here b's skeleton is the current one until this block returns. If b has no skeleton
    // instance the answer is false, with no fall back to its mask.
    SkeletonTest tb(b);
    return tb.ready() && ta.skeleton->CollideSkeleton(ta.pose, *tb.skeleton, tb.pose);
  }
  // Also reached with a null sprite, which is handed on together with b's box.
  const BBox box = b->GetCollisionComponent()->GetBBox();
  const float other_box[4] = {box.left, box.top, box.right, box.bottom};
  return ta.skeleton->CollideSpriteMask(ta.pose, other, other_box, sb.image_index, b->x(), b->y(), b->image_xscale(),
                                        b->image_yscale(), b->image_angle());
}

// Sprite lookups are not checked here; a null one goes to the static test as it is.
bool PreciseCollideInstances(const MaskPose& a, const MaskPose& b) {
  if (!FinitePose(a) || !FinitePose(b)) return false;
  return CSpriteZT::PreciseCollideSprite(FindSprite(a.sprite), PlacementOf(a), FindSprite(b.sprite), PlacementOf(b));
}

bool PreciseCollidePoint(const MaskPose& mask, float px, float py) {
  CSpriteZT* sprite = FindSprite(mask.sprite);
  // The point must be checked before conversion: SaturatedInt would turn NaN into 0 and infinity
  // into the largest integer, which are ordinary positions that could hit.
  if (sprite == nullptr || !FinitePose(mask) || !Finite(px) || !Finite(py)) return false;
  return sprite->PreciseCollidePoint(PositionOf(mask), SaturatedInt(px), SaturatedInt(py));
}

bool PreciseCollideRectangle(const MaskPose& mask, float x1, float y1, float x2, float y2) {
  CSpriteZT* sprite = FindSprite(mask.sprite);
  if (sprite == nullptr || !FinitePose(mask)) return false;
  // Puts the corners in order, as a caller may give any two opposite ones: x1 = 50, x2 = 20
  // becomes left 20, right 50.
  return sprite->PreciseCollideRectangle(PositionOf(mask), std::min(x1, x2), std::min(y1, y2), std::max(x1, x2),
                                         std::max(y1, y2));
}

bool PreciseCollideEllipse(const MaskPose& mask, float x1, float y1, float x2, float y2) {
  CSpriteZT* sprite = FindSprite(mask.sprite);
  if (sprite == nullptr || !FinitePose(mask)) return false;
  return sprite->PreciseCollideEllipse(PositionOf(mask), std::min(x1, x2), std::min(y1, y2), std::max(x1, x2),
                                       std::max(y1, y2));
}

bool PreciseCollideLine(const MaskPose& mask, float x1, float y1, float x2, float y2) {
  CSpriteZT* sprite = FindSprite(mask.sprite);
  if (sprite == nullptr || !FinitePose(mask) || !Finite(x1) || !Finite(y1) || !Finite(x2) || !Finite(y2)) {
    return false;
  }
  // The ends are cut to whole numbers but keep their order, so 4.9 tests from 4.
  return sprite->PreciseCollideLine(PositionOf(mask), SaturatedInt(x1), SaturatedInt(y1), SaturatedInt(x2),
                                    SaturatedInt(y2));
}

// The instance keeps its float position here, and the tile is tested against the tileset's mask
// with no whole-tile variant.
bool TileCollideInstance(const MaskPose& mask, const TileCorners& tile, int32_t tileset_sprite) {
  CSpriteZT* sprite = FindSprite(mask.sprite);
  if (sprite == nullptr || !FinitePose(mask)) return false;
  return sprite->PreciseCollideTile(PlacementOf(mask), QuadOf(tile), TilesetMask(tileset_sprite));
}

bool TileCollideRectangle(int32_t tileset_sprite, const TileCorners& tile, float left, float top, float right,
                          float bottom) {
  return CSpriteZT::TileMaskCollideRectangle(TilesetMask(tileset_sprite), QuadOf(tile), left, top, right, bottom);
}

bool TileCollideEllipse(int32_t tileset_sprite, const TileCorners& tile, float left, float top, float right,
                        float bottom, bool use_mask) {
  // A wholly solid tile needs only its corners, so the tileset index is not even looked up.
  if (!use_mask) return CSpriteZT::TileCollideEllipse(QuadOf(tile), left, top, right, bottom);
  return CSpriteZT::TileMaskCollideEllipse(TilesetMask(tileset_sprite), QuadOf(tile), left, top, right, bottom);
}

// Passes the ends on as floats and in the order given, without sorting them; the caller must
// already have ordered them by x.
bool TileCollideLine(int32_t tileset_sprite, const TileCorners& tile, float ax, float ay, float bx, float by,
                     bool use_mask) {
  if (!use_mask) return CSpriteZT::TileCollideLine(QuadOf(tile), ax, ay, bx, by);
  return CSpriteZT::TileMaskCollideLine(TilesetMask(tileset_sprite), QuadOf(tile), ax, ay, bx, by);
}

bool TileMaskBit(int32_t tileset_sprite, int32_t x, int32_t y) {
  return CSpriteZT::TestMaskBit(x, y, TilesetMask(tileset_sprite));
}

}  // namespace zt
