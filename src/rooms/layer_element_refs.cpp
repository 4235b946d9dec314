// Layer-element references and the destroy body the layer-element builtins share.
#include "rooms/layer_element_refs.h"

#include "core/script_object.h"
#include "core/type_tags.h"
#include "rooms/layer.h"
#include "rooms/layer_manager.h"

namespace zt {

// Script values and layer elements are converted here by packing an element id with the tag
// registered on first use. Going back, the value is unwrapped, its tag checked and the id looked
// up in the target room, so the same reference depends on which room is the target.
uint16_t LayerElementTypeTag() {
  // A root tag, not under "ZTResource": element references resolve through the layer manager, not a table.
  static const uint16_t tag = RegisterRootTypeTag("LayerElement");
  return tag;
}

ztval MakeLayerElementRef(int32_t element_id) {
  return MakeResourceRefValue(LayerElementTypeTag(), static_cast<uint32_t>(element_id));
}

CLayerElement* ValueToLayerElement(ztval v) {
  // Objects may wrap other objects, so unwrapping repeats until a plain value is left.
  while (Is(v, ValueKind::Object)) {
    const QXObjectBase* object = ValueAsObject(v);
    if (object == nullptr) return nullptr;
    v = object->internal_value();
  }
  if (!Is(v, ValueKind::ResourceRef)) return nullptr;
  const uint64_t payload = ResourcePayload(v);
  const uint16_t tag = ResourcePayloadTag(payload);
  // The range test comes first, so TypeTagMatches is given only tags below kMaxTypeTags.
  if (tag >= kMaxTypeTags || !TypeTagMatches(tag, LayerElementTypeTag())) return nullptr;
  return CLayerManager::GetTargetRoomElement(static_cast<int32_t>(ResourcePayloadIndex(payload)));
}

CLayerTilemapElement* ValueToTilemapElement(ztval v) {
  CLayerElement* element = ValueToLayerElement(v);
  if (element == nullptr || element->kind != LayerElementKind::Tilemap) return nullptr;
  return static_cast<CLayerTilemapElement*>(element);
}

void F_LayerElementDestroy(int32_t element_id) {
  CRoomZT* room = GetLayerTargetRoom();
  if (room == nullptr) return;
  CLayerManager::RemoveElement(room, element_id, true, false);
}

}  // namespace zt
