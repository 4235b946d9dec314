// The collision services over sprites: what a collision reads of a sprite, and the mask and tile tests the
// sprite system answers. Poses arrive as floats; positions, frames and segment ends become whole numbers
// here (saturating), and a non-finite pose gives no collision.
#include <algorithm>
#include <cmath>

#include "objects/collision_services.h"
#include "objects/objects.h"
#include "sprites/sprites.h"

namespace zt {

namespace {

bool Finite(float v) { return std::isfinite(v); }

int32_t SaturatedInt(float v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0f) return 2147483647;
  if (v <= -2147483648.0f) return -2147483647 - 1;
  return static_cast<int32_t>(v);
}

bool FinitePose(const MaskPose& p) {
  return Finite(p.image_index) && Finite(p.x) && Finite(p.y) && Finite(p.xscale) && Finite(p.yscale) &&
         Finite(p.angle) && Finite(p.bbox.left) && Finite(p.bbox.top) && Finite(p.bbox.right) &&
         Finite(p.bbox.bottom);
}

MaskPlacement PlacementOf(const MaskPose& p) {
  return {SaturatedInt(std::trunc(p.image_index)), p.bbox.left, p.bbox.top, p.bbox.right, p.bbox.bottom, p.x, p.y,
          p.xscale, p.yscale, p.angle};
}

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

MaskView TilesetMask(int32_t tileset_sprite) {
  const CSpriteZT* sprite = FindSprite(tileset_sprite);
  return sprite != nullptr ? sprite->GetMaskData(0) : MaskView{};
}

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
  out->kind = sprite->colCheck == kCollisionRotatedRectangle ? kCollisionRotatedRectangle
              : sprite->colCheck == kCollisionPrecise        ? kCollisionPrecise
                                                             : kCollisionRectangle;
  return true;
}

bool Instances(const MaskPose& a, const MaskPose& b) {
  if (!FinitePose(a) || !FinitePose(b)) return false;
  return CSpriteZT::PreciseCollideSprite(FindSprite(a.sprite), PlacementOf(a), FindSprite(b.sprite), PlacementOf(b));
}

bool Point(const MaskPose& mask, float px, float py) {
  CSpriteZT* sprite = FindSprite(mask.sprite);
  if (sprite == nullptr || !FinitePose(mask) || !Finite(px) || !Finite(py)) return false;
  return sprite->PreciseCollidePoint(PositionOf(mask), SaturatedInt(px), SaturatedInt(py));
}

bool Rectangle(const MaskPose& mask, float x1, float y1, float x2, float y2) {
  CSpriteZT* sprite = FindSprite(mask.sprite);
  if (sprite == nullptr || !FinitePose(mask)) return false;
  return sprite->PreciseCollideRectangle(PositionOf(mask), std::min(x1, x2), std::min(y1, y2), std::max(x1, x2),
                                         std::max(y1, y2));
}

bool Ellipse(const MaskPose& mask, float x1, float y1, float x2, float y2) {
  CSpriteZT* sprite = FindSprite(mask.sprite);
  if (sprite == nullptr || !FinitePose(mask)) return false;
  return sprite->PreciseCollideEllipse(PositionOf(mask), std::min(x1, x2), std::min(y1, y2), std::max(x1, x2),
                                       std::max(y1, y2));
}

bool Line(const MaskPose& mask, float x1, float y1, float x2, float y2) {
  CSpriteZT* sprite = FindSprite(mask.sprite);
  if (sprite == nullptr || !FinitePose(mask) || !Finite(x1) || !Finite(y1) || !Finite(x2) || !Finite(y2)) {
    return false;
  }
  return sprite->PreciseCollideLine(PositionOf(mask), SaturatedInt(x1), SaturatedInt(y1), SaturatedInt(x2),
                                    SaturatedInt(y2));
}

bool TileInstance(const MaskPose& mask, const TileCorners& tile, int32_t tileset_sprite) {
  CSpriteZT* sprite = FindSprite(mask.sprite);
  if (sprite == nullptr || !FinitePose(mask)) return false;
  return sprite->PreciseCollideTile(PlacementOf(mask), QuadOf(tile), TilesetMask(tileset_sprite));
}

bool TileRectangle(int32_t tileset_sprite, const TileCorners& tile, float left, float top, float right,
                   float bottom) {
  return CSpriteZT::TileMaskCollideRectangle(TilesetMask(tileset_sprite), QuadOf(tile), left, top, right, bottom);
}

bool TileEllipse(int32_t tileset_sprite, const TileCorners& tile, float left, float top, float right, float bottom,
                 bool use_mask) {
  if (!use_mask) return CSpriteZT::TileCollideEllipse(QuadOf(tile), left, top, right, bottom);
  return CSpriteZT::TileMaskCollideEllipse(TilesetMask(tileset_sprite), QuadOf(tile), left, top, right, bottom);
}

bool TileLine(int32_t tileset_sprite, const TileCorners& tile, float ax, float ay, float bx, float by,
              bool use_mask) {
  if (!use_mask) return CSpriteZT::TileCollideLine(QuadOf(tile), ax, ay, bx, by);
  return CSpriteZT::TileMaskCollideLine(TilesetMask(tileset_sprite), QuadOf(tile), ax, ay, bx, by);
}

bool TileMaskBit(int32_t tileset_sprite, int32_t x, int32_t y) {
  return CSpriteZT::TestMaskBit(x, y, TilesetMask(tileset_sprite));
}

}  // namespace

void InstallSpriteCollisionServices() {
  CollisionServices& services = GetCollisionServices();
  services.find_sprite = FindCollisionSprite;
  services.precise_collide_instances = Instances;
  services.precise_collide_point = Point;
  services.precise_collide_rectangle = Rectangle;
  services.precise_collide_ellipse = Ellipse;
  services.precise_collide_line = Line;
  services.tile_collide_instance = TileInstance;
  services.tile_collide_rectangle = TileRectangle;
  services.tile_collide_ellipse = TileEllipse;
  services.tile_collide_line = TileLine;
  services.tile_mask_bit = TileMaskBit;
}

}  // namespace zt
