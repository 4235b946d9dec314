// What the appliers, drawers, events and scripts read of the sequence layer elements: the element that plays
// an instance, its look, and the lookups of the current room's elements.
#pragma once

#include <cstdint>
#include <vector>

namespace zt {

class CLayer;
class CLayerSequenceElement;

// What scripts changed on a sequence element since its last step, one bit each of its change mask (the
// element's force_update word).
enum class SequenceElementChange : int32_t { Rotation = 0x100, Colour = 0x400, Position = 0x4000, Scale = 0x8000 };
constexpr bool Changed(int32_t change_mask, SequenceElementChange change) {
  return (change_mask & static_cast<int32_t>(change)) != 0;
}

// What the appliers read of the element that plays an instance: its id, its tint (blend in the low 24 bits,
// BGR) and alpha, what scripts changed since the last step (the element's force_update bits) and its
// layer's offset.
struct SequenceElementState {
  int32_t id = -1;
  uint32_t blend = 0xFFFFFFFF;
  float alpha = 1;
  int32_t change_mask = 0;
  float layer_x = 0, layer_y = 0;
};

// What drawing reads of the element and its layer: the slot of the instance it plays, its tint and alpha,
// and the layer's offset. Without an element: the slot given, white, opaque; without a layer: no offset.
struct SequenceElementLook {
  int32_t instance_slot = -1;
  uint32_t blend = 0xFFFFFF;
  float alpha = 1;
  float layer_x = 0, layer_y = 0;
};
SequenceElementLook GetSequenceElementLook(const CLayer* layer, const CLayerSequenceElement* element,
                                           int32_t instance_slot);

// Sequence elements as sequence scripts ask about them: whether an element of the layer target room with a
// running instance plays the sequence; the id of the current room's sequence element whose instance is in
// the slot (the cached id while that element still plays it, else the first in layer and element order), or
// -1.
bool TargetRoomPlaysSequence(int32_t sequence_index);
int32_t FindSequenceElementPlaying(int32_t instance_slot, int32_t cached_id);
// The ids of the current room's sequence elements that run an instance, in the order the room steps them (a
// copy: the calls made for them may change the list); empty without a current room. And the instance slot
// of the current room's element with that id, -1 when there is no such element.
std::vector<int32_t> GetCurrentRoomSequenceElementIds();
int32_t GetCurrentRoomSequenceElementSlot(int32_t element_id);

}  // namespace zt
