// The layer sprite builtins: sprite elements made on layers of the layer target room and their fields read
// and changed; and texturegroup_get_tilesets, the tilesets a texture group holds.
//
// Apart from layer_sprite_create, texturegroup_get_tilesets and a sprite-frames track that is no sequence
// track, nothing here logs or throws: with no room, no element or an element of another kind, setters do
// nothing and getters give their fallback.
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "archive/asset_args.h"
#include "core/arrays.h"
#include "core/boxes.h"
#include "core/script_errors.h"
#include "gfx/texture_table.h"
#include "rooms/layer.h"
#include "rooms/layer_element_refs.h"
#include "rooms/layer_manager.h"
#include "rooms/room.h"
#include "rooms/room_drawing.h"
#include "rooms/room_world.h"
#include "rooms/rooms.h"
#include "rooms/ui_nodes.h"
#include "script/binding.h"
#include "script/registry.h"
#include "sprites/sprites.h"

namespace zt {
namespace {

using SpriteArg = AssetIndex<kAssetSprite>;

CLayerSpriteElement* FindSpriteElement(int32_t id, CLayer** layer = nullptr) {
  CLayerElement* element = CLayerManager::GetElementFromID(GetLayerTargetRoom(), id, layer);
  if (element == nullptr || element->kind != LayerElementKind::Sprite) return nullptr;
  return static_cast<CLayerSpriteElement*>(element);
}

}  // namespace

UILayerNode* UINodeOf(const CLayerElement* element, const CLayer* layer) {
  if (layer == nullptr || layer->ui_kind == LayerUIKind::Ordinary) return nullptr;
  return element->ui_node();
}

// With a UI node, the UI layer is positioned first and the node then moves by the change, so the new
// position shows at the UI layer's next positioning pass; the element's own x and y stay.
void MoveElementOrNode(CLayerElement* element, CLayer* layer, float& own, float UILayerNode::*offset, float value) {
  if (UILayerNode* node = UINodeOf(element, layer)) {
    if (UILayerOwner* owner = FindUILayerOwner(layer)) owner->Reposition();
    node->*offset += value - own;
    return;
  }
  own = value;
}

int32_t layer_sprite_create(ztval layer_id, double x, double y, SpriteArg sprite) {
  CRoomZT* room = GetLayerTargetRoom();
  CLayer* layer = room != nullptr ? CLayerManager::GetLayerFromValue(room, layer_id) : nullptr;
  if (layer == nullptr) RaiseError("layer_sprite_create() - could not find specified layer in current room");
  auto element = NewCLayerSpriteElement();
  element->sprite_index = sprite.index;
  element->x = static_cast<float>(x);
  element->y = static_cast<float>(y);
  return CLayerManager::AddElement(room, layer, std::move(element), room == GetCurrentRoom());
}

bool layer_sprite_exists(ztval layer_id, int32_t sprite_element_id) {
  CRoomZT* room = GetLayerTargetRoom();
  if (room == nullptr || CLayerManager::GetLayerFromValue(room, layer_id) == nullptr) return false;
  return FindSpriteElement(sprite_element_id) != nullptr;
}

int32_t layer_sprite_get_id(ztval layer_id, std::string_view sprite_element_name) {
  CRoomZT* room = GetLayerTargetRoom();
  if (room == nullptr || CLayerManager::GetLayerFromValue(room, layer_id) == nullptr) return -1;
  const CLayerElement* element = CLayerManager::FindElementByName(room, sprite_element_name);
  return element != nullptr && element->kind == LayerElementKind::Sprite ? element->id : -1;
}

void layer_sprite_change(int32_t sprite_element_id, SpriteArg sprite) {
  if (CLayerSpriteElement* e = FindSpriteElement(sprite_element_id)) e->sprite_index = sprite.index;
}
ztval layer_sprite_get_sprite(int32_t sprite_element_id) {
  const CLayerSpriteElement* e = FindSpriteElement(sprite_element_id);
  return e != nullptr ? SpriteIndexToRef(e->sprite_index) : MakeInt32Value(-1);
}

// For a sprite whose frames a sequence times, the index wraps into the track's keys and the sequence head
// moves to the same point of the key it falls in. A non-finite index sets the image index only.
void layer_sprite_index(int32_t sprite_element_id, double subimg) {
  CLayerSpriteElement* e = FindSpriteElement(sprite_element_id);
  if (e == nullptr) return;
  float v = static_cast<float>(subimg);
  const CSpriteZT* sprite = FindSprite(e->sprite_index);
  const SpriteFramesIndexer indexer = GetRoomWorld().sprite_frames_indexer;
  if (sprite != nullptr && sprite->sequenceId >= 0 && indexer != nullptr) {
    indexer(sprite->sequenceId, &v, &e->frame_time);
  }
  e->image_index = v;
}

template <float CLayerSpriteElement::*Field>
void SetSpriteField(int32_t sprite_element_id, double value) {
  if (CLayerSpriteElement* e = FindSpriteElement(sprite_element_id)) e->*Field = static_cast<float>(value);
}
template <float CLayerSpriteElement::*Field, int Fallback>
double GetSpriteField(int32_t sprite_element_id) {
  const CLayerSpriteElement* e = FindSpriteElement(sprite_element_id);
  return e != nullptr ? e->*Field : Fallback;
}

// Three colour bytes: the top byte of the value is dropped.
void layer_sprite_blend(int32_t sprite_element_id, int32_t blend) {
  CLayerSpriteElement* e = FindSpriteElement(sprite_element_id);
  if (e == nullptr) return;
  const auto bits = static_cast<uint32_t>(blend);
  e->image_blend[0] = static_cast<uint8_t>(bits);
  e->image_blend[1] = static_cast<uint8_t>(bits >> 8);
  e->image_blend[2] = static_cast<uint8_t>(bits >> 16);
}
int32_t layer_sprite_get_blend(int32_t sprite_element_id) {
  const CLayerSpriteElement* e = FindSpriteElement(sprite_element_id);
  if (e == nullptr) return 0;
  return (int32_t{e->image_blend[2]} << 16) | (int32_t{e->image_blend[1]} << 8) | e->image_blend[0];
}

template <bool IsX>
void MoveSprite(int32_t sprite_element_id, double value) {
  CLayer* layer = nullptr;
  CLayerSpriteElement* e = FindSpriteElement(sprite_element_id, &layer);
  if (e == nullptr) return;
  MoveElementOrNode(e, layer, IsX ? e->x : e->y, IsX ? &UILayerNode::x_offset : &UILayerNode::y_offset,
                    static_cast<float>(value));
}

// The tilesets of the group, each as its reference; an empty array when the group has no entry.
ztval texturegroup_get_tilesets(std::string_view tgName) {
  if (TextureGroup_FindByName(tgName) == nullptr) {
    RaiseError("texturegroup_get_tilesets() - invalid texture group name");
  }
  std::vector<ztval> refs;
  if (TextureGroupTilesetMap_Contains(tgName)) {
    const auto& map = GetRoomDrawState().tileset_group_map;
    for (const int32_t index : map.find(tgName)->second) {
      auto* tileset = static_cast<CBackgroundZT*>(CBackgroundZT::Table().Get(static_cast<uint32_t>(index)));
      if (tileset != nullptr) refs.push_back(MakeObjectValue(tileset->GetScriptWrapper()));
    }
  }
  return NewZTLArrayFromVector(refs)->ToValue();
}

namespace {

using SE = CLayerSpriteElement;

// The 24 layer sprite builtins in the room module's order, then texturegroup_get_tilesets.
constexpr Builtin kLayerSpriteBuiltins[] = {
    Bind<SetSpriteField<&SE::image_alpha>, "layer_sprite_alpha", "sprite_element_id", "alpha">(),
    Bind<SetSpriteField<&SE::image_angle>, "layer_sprite_angle", "sprite_element_id", "angle">(),
    Bind<layer_sprite_blend, "layer_sprite_blend", "sprite_element_id", "blend">(),
    Bind<layer_sprite_change, "layer_sprite_change", "sprite_element_id", "sprite">(),
    Bind<layer_sprite_create, "layer_sprite_create", "layer_id", "x", "y", "sprite">(),
    Bind<F_LayerElementDestroy, "layer_sprite_destroy", "sprite_element_id">(),
    Bind<layer_sprite_exists, "layer_sprite_exists", "layer_id", "sprite_element_id">(),
    Bind<GetSpriteField<&SE::image_alpha, 0>, "layer_sprite_get_alpha", "sprite_element_id">(),
    Bind<GetSpriteField<&SE::image_angle, 0>, "layer_sprite_get_angle", "sprite_element_id">(),
    Bind<layer_sprite_get_blend, "layer_sprite_get_blend", "sprite_element_id">(),
    Bind<layer_sprite_get_id, "layer_sprite_get_id", "layer_id", "sprite_element_name">(),
    Bind<GetSpriteField<&SE::image_index, -1>, "layer_sprite_get_index", "sprite_element_id">(),
    Bind<GetSpriteField<&SE::image_speed, 0>, "layer_sprite_get_speed", "sprite_element_id">(),
    Bind<layer_sprite_get_sprite, "layer_sprite_get_sprite", "sprite_element_id">(),
    Bind<GetSpriteField<&SE::x, 0>, "layer_sprite_get_x", "sprite_element_id">(),
    Bind<GetSpriteField<&SE::image_xscale, 1>, "layer_sprite_get_xscale", "sprite_element_id">(),
    Bind<GetSpriteField<&SE::y, 0>, "layer_sprite_get_y", "sprite_element_id">(),
    Bind<GetSpriteField<&SE::image_yscale, 1>, "layer_sprite_get_yscale", "sprite_element_id">(),
    Bind<layer_sprite_index, "layer_sprite_index", "sprite_element_id", "subimg">(),
    Bind<SetSpriteField<&SE::image_speed>, "layer_sprite_speed", "sprite_element_id", "speed">(),
    Bind<MoveSprite<true>, "layer_sprite_x", "sprite_element_id", "x">(),
    Bind<SetSpriteField<&SE::image_xscale>, "layer_sprite_xscale", "sprite_element_id", "xscale">(),
    Bind<MoveSprite<false>, "layer_sprite_y", "sprite_element_id", "y">(),
    Bind<SetSpriteField<&SE::image_yscale>, "layer_sprite_yscale", "sprite_element_id", "yscale">(),
    Bind<texturegroup_get_tilesets, "texturegroup_get_tilesets", "tgName">(),
};

}  // namespace

extern const BuiltinFamily kLayerSpriteFamily = {"LayerSprites", FunctionLanguage::Script, nullptr,
                                                 kLayerSpriteBuiltins};

}  // namespace zt
