// The sequence layer element: an element that owns a running sequence instance from its run-time
// initialisation to its room end, is updated in phase 1 of the room step and draws the instance's tracks.
// What UI layers, which place sequences on their layers, use of it.
#pragma once

#include <cstdint>
#include <memory>

#include "rooms/layer_element.h"

namespace zt {

class CRoomZT;
class QXObjectBase;

class CLayerSequenceElement final : public CLayerElement {
 public:
  CLayerSequenceElement() : CLayerElement(LayerElementKind::Sequence) {}
  // Draws the instance's evaluated tracks under world := scale, rotation and translation to (x, y) x the
  // current world; the layer's offsets do not enter.
  void Draw(const DrawRect& rect, CLayer* layer) override;
  // The copy starts without an instance: only the element that made an instance destroys it.
  std::unique_ptr<CLayerElement> Clone() const override;
  // Runs the instance's clean-up event and destroys it, once.
  void RoomEnd(CRoomZT* room) override;
  // Makes the sequence instance and lists the element in the room; logs at level 5 when the table is full.
  void RuntimeInit(CRoomZT* room, CLayer* layer) override;
  void Reattach(CRoomZT* room, CLayer* layer) override;
  // "seq_id", "image_speed", "speedType", "image_xscale", "image_yscale", "image_angle", "image_blend",
  // then "image_alpha", "x", "y" and "head_position" truncated to integers.
  void WriteInfo(QXObjectBase* info) override;

  int32_t sequence_index = -1;
  int32_t instance_slot = -1;
  float image_speed = 1;
  ImageSpeedType speed_type = ImageSpeedType::PerSecond;
  float xscale = 1, yscale = 1;
  float angle = 0;
  uint32_t blend = 0xFFFFFFFF;
  float alpha = 1;
  float x = 0, y = 0;
  float head_position = 0;
  // What scripts changed since the last step (SequenceElementChange bits); non-zero, the next update runs
  // even when the instance is paused or finished.
  int32_t force_update = 0;
};

// A new element with its construction values and its class's type id, in no list yet.
std::unique_ptr<CLayerSequenceElement> NewCLayerSequenceElement();
// The sequence element the element is, by its class; null for every other class.
CLayerSequenceElement* AsSequenceElement(CLayerElement* element);

}  // namespace zt
