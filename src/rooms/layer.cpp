// Layer and element records: construction values, copies and destruction.
#include "rooms/layer.h"

#include <algorithm>

#include "core/core.h"
#include "core/gc_heap.h"
#include "core/script_object.h"
#include "rooms/layer_manager.h"

namespace zt {

CLayerElement::CLayerElement(LayerElementKind kind) : kind(kind) {}
CLayerElement::~CLayerElement() = default;

void CLayerElement::Unlink(CRoomZT* room, CLayer* from) {
  if (from != nullptr) CLayerManager::UnlinkElement(from, this);
  DisposeElement(this);
}

void CLayerElement::CopyCommonTo(CLayerElement& copy) const {
  copy.id = id;
  copy.draw_flag = draw_flag;
  copy.order_key = order_key;
  copy.name = name;
}

std::unique_ptr<CLayerElement> CLayerBackgroundElement::Clone() const {
  auto copy = NewCLayerBackgroundElement();
  CopyCommonTo(*copy);
  if (settings) copy->settings = std::make_unique<BackgroundSettings>(*settings);
  return copy;
}

std::unique_ptr<CLayerElement> CLayerInstanceElement::Clone() const {
  // A copied instance element names the instance only: no pointer, order key or name.
  auto copy = NewCLayerInstanceElement();
  copy->id = id;
  copy->inst_id = inst_id;
  return copy;
}

std::unique_ptr<CLayerElement> CLayerSpriteElement::Clone() const {
  auto copy = NewCLayerSpriteElement();
  CopyCommonTo(*copy);
  copy->sprite_index = sprite_index;
  copy->frame_time = image_index;
  copy->image_index = image_index;
  copy->image_speed = image_speed;
  copy->speed_type = speed_type;
  copy->image_xscale = image_xscale;
  copy->image_yscale = image_yscale;
  copy->image_angle = image_angle;
  std::copy(image_blend, image_blend + 3, copy->image_blend);
  copy->image_alpha = image_alpha;
  copy->x = x;
  copy->y = y;
  copy->htile = htile;
  copy->vtile = vtile;
  std::copy(tiling_area, tiling_area + 4, copy->tiling_area);
  return copy;
}

CLayerTilemapElement::~CLayerTilemapElement() { DropTiles(); }

void CLayerTilemapElement::DropTiles() {
  if (owns_tiles && tiles != nullptr) MemoryManager::Free(tiles);
  tiles = nullptr;
  owns_tiles = 0;
}

std::unique_ptr<CLayerElement> CLayerTilemapElement::Clone() const {
  auto copy = NewCLayerTilemapElement();
  CopyCommonTo(*copy);
  copy->tileset_index = tileset_index;
  copy->x = x;
  copy->y = y;
  copy->width = width;
  copy->height = height;
  copy->frame = frame;
  // The copy owns its cells: play may change them while the loaded room keeps its own. The size is
  // computed in 64 bits so that no cell count wraps.
  const uint64_t cells = static_cast<uint64_t>(width > 0 ? width : 0) * static_cast<uint64_t>(height > 0 ? height : 0);
  if (cells > 0) {
    copy->tiles = static_cast<uint32_t*>(MemoryManager::Alloc(cells * sizeof(uint32_t), __FILE__, __LINE__, true));
    if (tiles != nullptr) std::copy(tiles, tiles + cells, copy->tiles);
    copy->owns_tiles = 1;
  }
  return copy;
}

std::unique_ptr<CLayerElement> CLayerTileElement::Clone() const {
  auto copy = std::make_unique<CLayerTileElement>();
  CopyCommonTo(*copy);
  copy->visible = visible;
  copy->sprite_index = sprite_index;
  copy->x = x;
  copy->y = y;
  copy->width = width;
  copy->height = height;
  copy->image_xscale = image_xscale;
  copy->image_yscale = image_yscale;
  copy->image_angle = image_angle;
  std::copy(image_blend, image_blend + 3, copy->image_blend);
  copy->image_alpha = image_alpha;
  copy->xo = xo;
  copy->yo = yo;
  return copy;
}

std::unique_ptr<CLayerBackgroundElement> NewCLayerBackgroundElement() { return std::make_unique<CLayerBackgroundElement>(); }
std::unique_ptr<CLayerInstanceElement> NewCLayerInstanceElement() { return std::make_unique<CLayerInstanceElement>(); }
std::unique_ptr<CLayerSpriteElement> NewCLayerSpriteElement() { return std::make_unique<CLayerSpriteElement>(); }
std::unique_ptr<CLayerTilemapElement> NewCLayerTilemapElement() { return std::make_unique<CLayerTilemapElement>(); }

CLayer::~CLayer() {
  SetBeginScript(nullptr);
  SetEndScript(nullptr);
  for (CLayerElement* e = first_element; e != nullptr;) {
    CLayerElement* next_element = e->next;
    delete e;
    e = next_element;
  }
}

static void SetRootedScript(QXObjectBase*& slot, QXObjectBase* script) {
  if (slot == script) return;
  if (slot != nullptr) RemoveGCRoot(slot);
  slot = script;
  if (slot != nullptr) AddGCRoot(slot);
}

void CLayer::SetBeginScript(QXObjectBase* script) { SetRootedScript(begin_script, script); }
void CLayer::SetEndScript(QXObjectBase* script) { SetRootedScript(end_script, script); }

void FreeLayer(CLayer* layer) { delete layer; }

}  // namespace zt
