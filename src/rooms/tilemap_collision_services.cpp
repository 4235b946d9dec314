// What the collision queries read of a tilemap target: the element a layer-element reference names, its
// place in the room (layer offset plus element position), its cells and masks, and its tileset's tile
// size, separations, animation table and default collision sprite.
#include <algorithm>

#include "objects/collision_services.h"
#include "rooms/layer.h"
#include "rooms/layer_element_refs.h"
#include "rooms/room_drawing.h"
#include "rooms/rooms.h"
#include "sprites/sprites.h"

namespace zt {
namespace {

bool FindTilemap(ztval value, CollisionTilemap* out) {
  CLayerTilemapElement* map = ValueToTilemapElement(value);
  if (map == nullptr) return false;
  *out = CollisionTilemap{};
  out->element = map;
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
  const CBackgroundZT* tileset =
      map->tileset_index >= 0
          ? static_cast<CBackgroundZT*>(CBackgroundZT::Table().Get(static_cast<uint32_t>(map->tileset_index)))
          : nullptr;
  out->has_tileset = tileset != nullptr;
  if (tileset != nullptr) {
    out->tile_width = tileset->tileWidth;
    out->tile_height = tileset->tileHeight;
    out->hsep = tileset->tileHSep;
    out->vsep = tileset->tileVSep;
    out->frames_per_tile = tileset->framesPerTile;
    out->animation = tileset->frameData;
    out->animation_length = int64_t{std::max(tileset->tileCount, 0)} * std::max(tileset->framesPerTile, 0);
    out->mask_sprite = map->mask_sprite_index >= 0 ? map->mask_sprite_index : tileset->spriteIndex;
  }
  return true;
}

ztval TilemapHitValue(void* element, float* x, float* y) {
  auto* map = static_cast<CLayerTilemapElement*>(element);
  if (x != nullptr) *x = map->x;
  if (y != nullptr) *y = map->y;
  return MakeLayerElementRef(map->id);
}

}  // namespace

void InstallTilemapCollisionServices() {
  CollisionServices& services = GetCollisionServices();
  services.find_tilemap = FindTilemap;
  services.tilemap_hit_value = TilemapHitValue;
}

}  // namespace zt
