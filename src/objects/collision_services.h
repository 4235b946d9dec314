// What collisions read of sprites: the sprite table's boxes, origins and collision kinds, and the mask
// tests that decide pixel coverage. The sprite system fills the table at registration; a member left null
// answers as a runtime without sprites (no sprite exists, so every instance has a point box).
#pragma once

#include <cstdint>

#include "core/ztval.h"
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

// A tilemap layer element as the tile tests read it. The rooms side fills it from the element, its layer,
// its tileset and the global tile mask; `element` is the element itself, kept only for the length of one
// query (a result list holds it).
struct CollisionTilemap {
  void* element = nullptr;
  bool on_layer = false;
  float origin_x = 0, origin_y = 0;  // the layer's offset plus the element's position
  int32_t width = 0, height = 0;     // in cells
  const uint32_t* cells = nullptr;   // width × height tile words, row by row
  uint32_t tile_mask = 0;            // the element's mask and the global mask together
  float frame = 0;
  bool has_tileset = false;
  int32_t tile_width = 0, tile_height = 0, hsep = 0, vsep = 0;
  int32_t frames_per_tile = 0;
  const int32_t* animation = nullptr;  // displayed tile of (tile, frame) at tile × frames_per_tile + frame
  int64_t animation_length = 0;
  int32_t mask_sprite = -1;  // the element's collision mask, else the tileset's default one
};

struct CollisionServices {
  // Fills *out and answers true when the index names a sprite.
  bool (*find_sprite)(int32_t index, CollisionSprite* out) = nullptr;
  // Whether the two placed masks share a set pixel within the overlap of their boxes.
  bool (*precise_collide_instances)(const MaskPose& a, const MaskPose& b) = nullptr;
  // Whether the placed mask has a set pixel at the point, inside the rectangle or the ellipse inscribed
  // in it (corners in any order), or on the segment.
  bool (*precise_collide_point)(const MaskPose& mask, float px, float py) = nullptr;
  bool (*precise_collide_rectangle)(const MaskPose& mask, float x1, float y1, float x2, float y2) = nullptr;
  bool (*precise_collide_ellipse)(const MaskPose& mask, float x1, float y1, float x2, float y2) = nullptr;
  bool (*precise_collide_line)(const MaskPose& mask, float x1, float y1, float x2, float y2) = nullptr;

  // Tiles against the solid pixels of their tileset (the tileset's sprite, frame 0); with `use_mask` false
  // the whole tile is solid. A segment's ends come ordered by x.
  bool (*tile_collide_instance)(const MaskPose& mask, const TileCorners& tile, int32_t tileset_sprite) = nullptr;
  bool (*tile_collide_rectangle)(int32_t tileset_sprite, const TileCorners& tile, float left, float top,
                                 float right, float bottom) = nullptr;
  bool (*tile_collide_ellipse)(int32_t tileset_sprite, const TileCorners& tile, float left, float top,
                               float right, float bottom, bool use_mask) = nullptr;
  bool (*tile_collide_line)(int32_t tileset_sprite, const TileCorners& tile, float ax, float ay, float bx,
                            float by, bool use_mask) = nullptr;
  // Whether the tileset's mask is solid at a pixel of the tileset image (true without a mask).
  bool (*tile_mask_bit)(int32_t tileset_sprite, int32_t x, int32_t y) = nullptr;

  // Tilemaps as collision targets: whether the value names a tilemap element (then *out describes it),
  // and a found element's hit value with the element's own position. Null members: no value is a tilemap.
  bool (*find_tilemap)(ztval value, CollisionTilemap* out) = nullptr;
  ztval (*tilemap_hit_value)(void* element, float* x, float* y) = nullptr;

  // Instances whose collision sprite is a skeleton sprite (kind kCollisionSkeleton) collide through their
  // posed bounding polygons: the polygons' box, and the tests against a point, a rectangle, the ellipse in a
  // box, a segment and another instance (of any kind). Null members: such instances have their sprite's box
  // and collide with nothing.
  bool (*skeleton_box)(CInstance* instance, BBox* out) = nullptr;
  bool (*skeleton_point)(CInstance* instance, float px, float py) = nullptr;
  bool (*skeleton_rectangle)(CInstance* instance, float x1, float y1, float x2, float y2) = nullptr;
  bool (*skeleton_ellipse)(CInstance* instance, float x1, float y1, float x2, float y2) = nullptr;
  bool (*skeleton_line)(CInstance* instance, float x1, float y1, float x2, float y2) = nullptr;
  bool (*skeleton_instances)(CInstance* a, CInstance* b) = nullptr;
  // Whether the instance's skeleton is posed otherwise than its frame and transform now ask (its box then
  // needs computing again); false for an instance without a skeleton.
  bool (*skeleton_pose_changed)(CInstance* instance) = nullptr;
};

CollisionServices& GetCollisionServices();

}  // namespace zt
