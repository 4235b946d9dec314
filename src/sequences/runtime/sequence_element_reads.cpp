// What is read of the sequence layer elements: an element's look for drawing, and the lookups sequence
// scripts and events make of the current room's elements.
#include "sequences/runtime/sequence_element_reads.h"

#include <vector>

#include "rooms/layer.h"
#include "rooms/layer_manager.h"
#include "rooms/rooms.h"
#include "sequences/sequence_element.h"

namespace zt {

// Answers questions about sequence elements from live room data and keeps no state of its own.
// Element ids are resolved through the layer manager and narrowed with AsSequenceElement, so an id
// that is gone or names another kind of element counts as no match. TargetRoomPlaysSequence asks
// the layer target room, while the other lookups use the current room. Failed lookups come back as
// false, -1 or an empty list, which callers can pass on without a test of their own.
SequenceElementLook GetSequenceElementLook(const CLayer* layer, const CLayerSequenceElement* element,
                                           int32_t instance_slot) {
  SequenceElementLook look{.instance_slot = instance_slot};
  if (element != nullptr) {
    look.instance_slot = element->instance_slot;
    look.blend = element->blend & 0xFFFFFF;
    look.alpha = element->alpha;
  }
  if (layer != nullptr) {
    look.layer_x = layer->x;
    look.layer_y = layer->y;
  }
  return look;
}

// ---- What sequence scripts ask of the elements

bool TargetRoomPlaysSequence(int32_t sequence_index) {
  CRoomZT* room = GetLayerTargetRoom();
  // A missing room and a room without a list both end as a null list, so one test covers them.
  const std::vector<int32_t>* list = room != nullptr ? RoomSequenceElementList(room) : nullptr;
  if (list == nullptr) return false;
  for (const int32_t id : *list) {
    const CLayerSequenceElement* element = AsSequenceElement(CLayerManager::GetElementFromID(room, id));
    if (element != nullptr && element->sequence_index == sequence_index) return true;
  }
  return false;
}

int32_t FindSequenceElementPlaying(int32_t instance_slot, int32_t cached_id) {
  CRoomZT* room = GetCurrentRoom();
  if (room == nullptr) return -1;
  const auto plays = [&](CLayerElement* element) {
    const CLayerSequenceElement* sequence_element = AsSequenceElement(element);
    return sequence_element != nullptr && sequence_element->instance_slot == instance_slot;
  };
  // The cached id is checked against the slot again before it is trusted, because the element may
  // be gone or play another instance by now. A hit saves the scan over the layers.
  if (cached_id != -1 && plays(CLayerManager::GetElementFromID(room, cached_id))) return cached_id;
  for (CLayer* layer = CLayerManager::FirstLayer(room); layer != nullptr; layer = layer->next) {
    for (CLayerElement* element = layer->first_element; element != nullptr; element = element->next) {
      if (plays(element)) return element->id;
    }
  }
  return -1;
}

std::vector<int32_t> GetCurrentRoomSequenceElementIds() {
  std::vector<int32_t>* list = RoomSequenceElementList(GetCurrentRoom());
  return list != nullptr ? *list : std::vector<int32_t>{};
}

int32_t GetCurrentRoomSequenceElementSlot(int32_t element_id) {
  CRoomZT* room = GetCurrentRoom();
  if (room == nullptr) return -1;
  const CLayerSequenceElement* element = AsSequenceElement(CLayerManager::GetElementFromID(room, element_id));
  return element != nullptr ? element->instance_slot : -1;
}

}  // namespace zt
