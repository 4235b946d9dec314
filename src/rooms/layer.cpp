// Layer and element records: construction values, copies and destruction.
#include "rooms/layer.h"

#include <algorithm>
#include <typeindex>

#include "core/core.h"
#include "core/gc_heap.h"
#include "core/script_object.h"
#include "rooms/layer_manager.h"
#include "rooms/room_world.h"

namespace zt {

namespace {
// Bits of an element's `side_data_`. They tell whether the table has something for the element, so
// elements without side data skip the lookup.
constexpr uint8_t kHasClipRect = 1;
constexpr uint8_t kHasUINode = 2;

// The side data table, if the rooms world exists (an element may outlive it in teardown).
CHashMap<const CLayerElement*, ElementSideData>* SideDataTable() {
  // Checked first, so that the runtime is not asked for once it has gone; callers treat null as
  // having no side data.
  if (!HasRuntime()) return nullptr;
  RoomWorld* world = GetRuntime().Find<RoomWorld>();
  return world != nullptr ? &world->layers.element_side_data : nullptr;
}
}  // namespace

CLayerElement::CLayerElement(LayerElementKind kind) : kind(kind) {}

// The table is keyed by the element's address. An entry left behind would be found by a later
// element allocated at the same address.
CLayerElement::~CLayerElement() {
  if (side_data_ == 0) return;
  if (auto* table = SideDataTable()) table->Remove(this);
}

ElementSideData* CLayerElement::SideData() const {
  if (side_data_ == 0) return nullptr;
  auto* table = SideDataTable();
  return table != nullptr ? table->Get(this) : nullptr;
}

// Finds or creates the entry, but leaves the `side_data_` bits to the caller. Unlike the readers,
// it goes straight to the layer bookkeeping and does not handle a missing rooms world.
ElementSideData& CLayerElement::MakeSideData() {
  auto& table = Layers().element_side_data;
  if (ElementSideData* data = table.Get(this)) return *data;
  table.Insert(this, ElementSideData{});
  // Looked up again after the insert, because the reference must point at the entry stored in the
  // table and not at the temporary.
  return *table.Get(this);
}

// Once the entry is removed, `data` refers to nothing, so callers must make this their last use of
// it.
void CLayerElement::DropSideDataIfEmpty(ElementSideData& data) {
  if (data.clip_rect == nullptr && data.ui_node == nullptr) {
    side_data_ = 0;
    if (auto* table = SideDataTable()) table->Remove(this);
  }
}

const ElementClipRect* CLayerElement::clip_rect() const {
  if ((side_data_ & kHasClipRect) == 0) return nullptr;
  const ElementSideData* data = SideData();
  return data != nullptr ? data->clip_rect.get() : nullptr;
}

// Stores a copy, so the caller keeps its own rectangle. Null clears it, and the table entry goes
// too unless a UI node still needs it.
void CLayerElement::set_clip_rect(const ElementClipRect* rect) {
  if (rect == nullptr) {
    if (ElementSideData* data = SideData(); data != nullptr && data->clip_rect != nullptr) {
      data->clip_rect.reset();
      side_data_ &= static_cast<uint8_t>(~kHasClipRect);
      DropSideDataIfEmpty(*data);
    }
    return;
  }
  ElementSideData& data = MakeSideData();
  // An existing block is overwritten in place, so pointers handed out earlier by clip_rect() stay
  // valid and see the new values.
  if (data.clip_rect != nullptr) {
    *data.clip_rect = *rect;
  } else {
    data.clip_rect = std::make_unique<ElementClipRect>(*rect);
  }
  side_data_ |= kHasClipRect;
}

UILayerNode* CLayerElement::ui_node() const {
  if ((side_data_ & kHasUINode) == 0) return nullptr;
  const ElementSideData* data = SideData();
  return data != nullptr ? data->ui_node : nullptr;
}

// The node is only referred to, not owned: clearing it or destroying the element does not delete
// the node.
void CLayerElement::set_ui_node(UILayerNode* node) {
  if (node == nullptr) {
    if (ElementSideData* data = SideData(); data != nullptr && data->ui_node != nullptr) {
      data->ui_node = nullptr;
      side_data_ &= static_cast<uint8_t>(~kHasUINode);
      DropSideDataIfEmpty(*data);
    }
    return;
  }
  MakeSideData().ui_node = node;
  side_data_ |= kHasUINode;
}

void CLayerElement::Unlink(CRoomZT*, CLayer* from) { UnlinkAndDeleteElement(this, from); }

void UnlinkAndDeleteElement(CLayerElement* element, CLayer* layer) {
  if (element == nullptr) return;
  // With no layer the element is taken to be in no list and is only disposed of. Otherwise it must
  // leave the list first, or its neighbours would point at a dead element.
  if (layer != nullptr) CLayerManager::UnlinkElement(layer, element);
  DisposeElement(element);
}

// List links, the layer pointer and side data are left out, so a clone starts unlinked and without
// a clip rectangle or UI node. It does keep the source's id, so the two cannot both be keyed in
// one room's element map.
void CLayerElement::CopyCommonTo(CLayerElement& copy) const {
  copy.id = id;
  copy.draw_flag = draw_flag;
  copy.order_key = order_key;
  copy.name = name;
}

std::unique_ptr<CLayerElement> CLayerBackgroundElement::Clone() const {
  auto copy = NewCLayerBackgroundElement();
  CopyCommonTo(*copy);
  // The copy gets its own settings block; without settings in the source, the copy has none
  // either.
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
  // The copy's frame time starts from the image index rather than from the source's frame time.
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

// Borrowed cells are only forgotten, not freed. The pointer and the flag are reset, so a second
// call, such as the one from the destructor, does nothing.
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
    // A source with a size but no cells still gives the copy a block of its own.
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
// Needs the rooms world, whose pool it draws from. `size` is that of the class really being
// created, which lets the pool tell a larger derived class apart.
void* CLayerInstanceElement::operator new(size_t size) {
  return AllocateFromPool<CLayerInstanceElement>(GetRoomWorld().instance_element_pool, size);
}

// The element's destructor is virtual, so deleting through a CLayerElement pointer still arrives
// here, with the size of the real class.
void CLayerInstanceElement::operator delete(void* element, size_t size) {
  FreeToPool<CLayerInstanceElement>(element, size);
}

std::unique_ptr<CLayerInstanceElement> NewCLayerInstanceElement() { return std::make_unique<CLayerInstanceElement>(); }
std::unique_ptr<CLayerSpriteElement> NewCLayerSpriteElement() { return std::make_unique<CLayerSpriteElement>(); }
std::unique_ptr<CLayerTilemapElement> NewCLayerTilemapElement() { return std::make_unique<CLayerTilemapElement>(); }

CLayer::~CLayer() {
  for (CLayerElement* e = first_element; e != nullptr;) {
    // Read before the delete, since `e` cannot be followed afterwards.
    CLayerElement* next_element = e->next;
    // Modes 1 and 2 both run the destructors; mode 0 leaves the elements to whoever owns them.
    if (element_ownership != kElementsNotOwned) {
      delete e;
    } else {
      // Elements that live on must not keep links to neighbours that their owner may free in any
      // order.
      e->next = e->previous = nullptr;
    }
    e = next_element;
  }
  first_element = last_element = nullptr;
  element_count = 0;
  name.clear();
}

namespace {

void SetRootedScript(QXObjectBase*& slot, QXObjectBase* script) {
  // Without this test, storing the same script again would unroot it for a moment before rooting
  // it again.
  if (slot == script) return;
  if (slot != nullptr) RemoveGCRoot(slot);
  slot = script;
  if (slot != nullptr) AddGCRoot(slot);
}

}  // namespace

// The slots hold plain references, so clearing them through the setters is what removes the roots;
// otherwise the collector would keep the objects alive after the layer has gone.
CLayerImpl::~CLayerImpl() {
  SetEffect(kUndefinedValue);
  SetEndScript(nullptr);
  SetBeginScript(nullptr);
}

void CLayerImpl::SetBeginScript(QXObjectBase* script) { SetRootedScript(scripts_.begin, script); }
void CLayerImpl::SetEndScript(QXObjectBase* script) { SetRootedScript(scripts_.end, script); }

// Only the value changes; the slot's active and enabled marks, its pending description and its
// shader stay as they are.
void CLayerImpl::SetEffect(ztval effect) {
  if (effect == effect_.effect) return;
  // The new value is rooted before the old one is let go, so that an effect stored again stays alive.
  AddValueRoot(effect);
  RemoveValueRoot(effect_.effect);
  effect_.effect = effect;
}

void DeleteCLayerImpl(CLayer* layer) { delete AsLayerImpl(layer); }

// Gives each element type a number on first request: the first type asked for gets 1, the second
// 2, and a repeated request returns the stored number. The numbers follow the order of first use,
// so they can differ between runs and 0 is never given out.
int32_t LayerElementTypeIdOf(const std::type_info& type) {
  LayerGlobals& globals = Layers();
  auto [at, added] = globals.element_type_ids.try_emplace(std::type_index(type), globals.element_type_ids.size() + 1);
  return static_cast<int32_t>(at->second);
}

}  // namespace zt
