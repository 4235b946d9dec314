// Tilemap layer elements as collision targets. The collision, placement and motion builtins take any target
// value, a tilemap element's reference among them; the elements belong to rooms, above objects, so rooms
// installs the one typed lookup below at set-up. Without it, no value is a tilemap.
#pragma once

#include <cstdint>

#include "core/ztval.h"

namespace zt {

// A tilemap layer element as the tile tests read it, filled by the rooms side from the element, its layer
// and the global tile mask, and good for the length of one query. The tests read the tileset (its tile size,
// separations, animation table and default collision mask) from the tileset table themselves.
struct CollisionTilemap {
  ztval hit_value = kUndefinedValue;  // what a query answers for the element: its reference
  float x = 0, y = 0;                 // the element's own position, the one hits are ordered by
  bool on_layer = false;
  float origin_x = 0, origin_y = 0;  // the layer's offset plus the element's position
  int32_t width = 0, height = 0;     // in cells
  const uint32_t* cells = nullptr;   // width × height tile words, row by row
  uint32_t tile_mask = 0;            // the element's mask and the global mask together
  float frame = 0;
  int32_t tileset = -1;      // index in the tileset table
  int32_t mask_sprite = -1;  // the element's own collision mask; -1 for its tileset's
};

// Whether the value names a tilemap element; then *out describes it.
using TilemapTargetLookup = bool (*)(ztval value, CollisionTilemap* out);
void SetTilemapTargetLookup(TilemapTargetLookup lookup);

}  // namespace zt
