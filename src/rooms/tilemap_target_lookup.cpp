// What the collision queries read of a tilemap target: the element a layer-element reference names, its
// reference and position, its place in the room (layer offset plus element position), its cells and
// masks, its tileset and its own collision sprite.
#include "objects/tilemap_targets.h"
#include "rooms/layer.h"
#include "rooms/layer_element_refs.h"
#include "rooms/room_drawing.h"
#include "rooms/rooms.h"

namespace zt {
namespace {

bool FindTilemap(ztval value, CollisionTilemap* out) {
  CLayerTilemapElement* map = ValueToTilemapElement(value);
  if (map == nullptr) return false;
  *out = CollisionTilemap{};
  out->hit_value = MakeLayerElementRef(map->id);
  out->x = map->x;
  out->y = map->y;
  out->on_layer = map->layer != nullptr;
  if (map->layer != nullptr) {
    out->origin_x = map->layer->x + map->x;
    out->origin_y = map->layer->y + map->y;
  }
  out->width = map->width;
  out->height = map->height;
  out->cells = map->tiles;
  out->tile_mask = static_cast<uint32_t>(map->data_mask) & GetRoomDrawState().tilemap_global_mask;
  out->frame = map->frame;
  out->tileset = map->tileset_index;
  out->mask_sprite = map->mask_sprite_index;
  return true;
}

}  // namespace

void InstallTilemapTargets() { SetTilemapTargetLookup(FindTilemap); }

}  // namespace zt
