// What collisions read of sprites: a sprite's box, origin and collision kind, the precise mask tests that
// decide pixel coverage, the tile tests against a tileset's mask and the posed polygons of skeleton sprites.
// Each reads the sprite table and the skeleton instances directly; an index that names no sprite answers as
// no sprite (no box, no collision).
#pragma once

#include <cstdint>

#include "objects/motion.h"

namespace zt {

class CInstance;

enum CollisionKind : int32_t {
  kCollisionRectangle = 0,
  kCollisionPrecise = 1,
  kCollisionRotatedRectangle = 2,
  kCollisionSkeleton = 3,
};

// What a collision test reads of one sprite.
struct CollisionSprite {
  int32_t width = 0;
  int32_t frame_count = 0;
  float bbox_left = 0, bbox_top = 0, bbox_right = 0, bbox_bottom = 0;
  int32_t origin_x = 0, origin_y = 0;
  int32_t kind = kCollisionRectangle;
};

// A sprite's mask placed in the room: the sprite, the frame, the instance's box and its transform.
struct MaskPose {
  int32_t sprite = -1;
  float image_index = 0;
  BBox bbox;
  float x = 0, y = 0;
  float xscale = 1, yscale = 1, angle = 0;
};

// One tile of a tilemap: its corners in the room (top-left, top-right, bottom-right, bottom-left) and the
// same corners in its tileset's mask, exchanged for the tile's mirror, flip and rotate bits.
struct TileCorners {
  float room[8];
  float mask[8];
};

// Fills *out and answers true when the index names a sprite.
bool FindCollisionSprite(int32_t index, CollisionSprite* out);

// Whether the two placed masks share a set pixel within the overlap of their boxes. Poses arrive as floats;
// positions, frames and segment ends become whole numbers (saturating), and a non-finite pose collides with
// nothing.
bool PreciseCollideInstances(const MaskPose& a, const MaskPose& b);
// Whether the placed mask has a set pixel at the point, inside the rectangle or the ellipse inscribed in it
// (corners in any order), or on the segment.
bool PreciseCollidePoint(const MaskPose& mask, float px, float py);
bool PreciseCollideRectangle(const MaskPose& mask, float x1, float y1, float x2, float y2);
bool PreciseCollideEllipse(const MaskPose& mask, float x1, float y1, float x2, float y2);
bool PreciseCollideLine(const MaskPose& mask, float x1, float y1, float x2, float y2);

// Tiles against the solid pixels of their tileset (the tileset's sprite, frame 0); with `use_mask` false the
// whole tile is solid. A segment's ends come ordered by x.
bool TileCollideInstance(const MaskPose& mask, const TileCorners& tile, int32_t tileset_sprite);
bool TileCollideRectangle(int32_t tileset_sprite, const TileCorners& tile, float left, float top, float right,
                          float bottom);
bool TileCollideEllipse(int32_t tileset_sprite, const TileCorners& tile, float left, float top, float right,
                        float bottom, bool use_mask);
bool TileCollideLine(int32_t tileset_sprite, const TileCorners& tile, float ax, float ay, float bx, float by,
                     bool use_mask);
// Whether the tileset's mask is solid at a pixel of the tileset image (true without a mask).
bool TileMaskBit(int32_t tileset_sprite, int32_t x, int32_t y);

// Instances whose collision sprite is a skeleton sprite (kind kCollisionSkeleton) collide through their
// posed bounding polygons: the polygons' box, and the tests against a point, a rectangle, the ellipse in a
// box, a segment and another instance (of any kind). An instance without a skeleton has no box here and
// collides with nothing.
bool SkeletonBox(CInstance* instance, BBox* out);
bool SkeletonPoint(CInstance* instance, float px, float py);
bool SkeletonRectangle(CInstance* instance, float x1, float y1, float x2, float y2);
bool SkeletonEllipse(CInstance* instance, float x1, float y1, float x2, float y2);
bool SkeletonLine(CInstance* instance, float x1, float y1, float x2, float y2);
bool SkeletonInstances(CInstance* a, CInstance* b);
// Whether the instance's skeleton is posed otherwise than its frame and transform now ask (its box then
// needs computing again); false for an instance without a skeleton.
bool SkeletonPoseChanged(CInstance* instance);

}  // namespace zt
