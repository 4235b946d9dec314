// Sequence and particle-system layer elements: elements that carry their own behaviour. A sequence
// element owns a running sequence instance from its run-time initialisation to its room end and is updated
// in phase 1 of the room step; a particle element refers to a running particle system. Also here: the
// runner of timeline moments used by the instance timeline step.
#pragma once

#include <cstdint>
#include <memory>

#include "core/ztval.h"
#include "rooms/room_system.h"
#include "rooms/layer.h"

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
  int32_t speed_type = 0;
  float xscale = 1, yscale = 1;
  float angle = 0;
  uint32_t blend = 0xFFFFFFFF;
  float alpha = 1;
  float x = 0, y = 0;
  float head_position = 0;
  int32_t force_update = 0;  // non-zero: the next update runs even when paused or finished
};

class CLayerParticleElement final : public CLayerElement {
 public:
  CLayerParticleElement() : CLayerElement(LayerElementKind::ParticleSystem) {}
  void Draw(const DrawRect& rect, CLayer* layer) override;
  void Update(float fps) override;
  std::unique_ptr<CLayerElement> Clone() const override;
  // Makes a particle system from the asset unless the element has one already.
  void RuntimeInit(CRoomZT* room, CLayer* layer) override;
  // "x", "y", "ps", "xscale", "yscale", "angle", "blend", "alpha".
  void WriteInfo(QXObjectBase* info) override;

  int32_t system = -1;
  int32_t asset = -1;
  float xscale = 1, yscale = 1;
  float angle = 0;
  uint32_t blend = 0xFFFFFF;
  float alpha = 1;
  float x = 0, y = 0;
};

// New elements with their construction values and their class's type id, in no list yet.
std::unique_ptr<CLayerSequenceElement> NewCLayerSequenceElement();
std::unique_ptr<CLayerParticleElement> NewCLayerParticleElement();

// Phase 1: updates every listed sequence element of the room, dispatches the collected message events and
// moments, then runs the instance timeline step.
void UpdateSequenceLayers(CRoomZT* room);

// The sequence and particle element kinds: their layer components' readers. Once, at the room system's
// registration.
void RegisterSequenceAndParticleElementKinds();

// The sequence element the element is, by its class; null for every other class.
CLayerSequenceElement* AsSequenceElement(CLayerElement* element);
CLayerParticleElement* AsParticleElement(CLayerElement* element);

}  // namespace zt
