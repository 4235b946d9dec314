// Particle-system layer elements: an element that refers to a running particle system, steps it and draws
// it with the element's tint, and what the particle system places on the rooms' layers through it: its
// systems' elements on a layer or at a depth of the current room, the layers of the layer target room that
// systems and legacy effects are put on.
#pragma once

#include <cstdint>
#include <memory>

#include "core/ztval.h"
#include "rooms/layer_element.h"

namespace zt {

class CRoomZT;
class QXObjectBase;

class CLayerParticleElement final : public CLayerElement {
 public:
  CLayerParticleElement() : CLayerElement(LayerElementKind::ParticleSystem) {}
  // The system's placement is in its transform already (worked out at each update).
  void Draw(const DrawRect& rect, CLayer* layer) override;
  // Updates the system when its automatic update is on.
  void Update(float fps) override;
  std::unique_ptr<CLayerElement> Clone() const override;
  // Makes a particle system from the asset unless the element has one already.
  void RuntimeInit(CRoomZT* room, CLayer* layer) override;
  // A system made not persistent (as the element's own system from its asset is) goes with its discarded
  // room, unless another element shows it now.
  void Discard(CRoomZT* room) override;
  // "x", "y", "ps", "xscale", "yscale", "angle", "blend", "alpha".
  void WriteInfo(QXObjectBase* info) override;

  int32_t system = -1;
  int32_t asset = -1;
  float xscale = 1, yscale = 1;
  float angle = 0;
  uint32_t blend = 0xFFFFFF;
  float alpha = 1;
  float x = 0, y = 0;
  // Whether the particle system placed this element for its system; a copy made with the room's layers
  // only refers to the system.
  bool holds_system = false;
};

// A new element with its construction values and its class's type id, in no list yet.
std::unique_ptr<CLayerParticleElement> NewCLayerParticleElement();
// The particle element the element is, by its class; null for every other class.
CLayerParticleElement* AsParticleElement(CLayerElement* element);

// The element kind: the reader and writer of the "ZT.Resources.particles" layer component.
void RegisterParticleElementKind();

// ---- Placing systems

// A layer of the layer target room: its id and depth, and whether that room is the current room.
struct ParticleTargetLayer {
  int32_t id = -1;
  int32_t depth = 0;
  bool in_current_room = false;
};
// Whether there is a layer target room (none before the first room).
bool HasLayerTargetRoom();
// The layer a script value names in the layer target room (a string by name, any other value converted to
// an int32 id, whose conversion error passes); false when there is no such room or layer.
bool FindParticleTargetLayer(ztval layer, ParticleTargetLayer* out);
// A new particle element for the system on that layer of the current room: its element id, or -1 when the
// layer refused it (the element is gone again).
int32_t AddParticleElementToLayer(int32_t layer_id, int32_t system);
// A new particle element for the system at that depth of the current room, on a run-time layer made there
// when none exists: its element id, -1 without a current room.
int32_t AddParticleElementAtDepth(int32_t depth, int32_t system);
// Points the current room's particle element at a system.
void SetParticleElementSystem(int32_t element_id, int32_t system);
// Removes the element from the current room, deleting a run-time layer it leaves empty.
void RemoveParticleElement(int32_t element_id);
// A particle element of the current room: its layer and the placement the element gives its system.
struct ParticleElementView {
  int32_t layer_id = -1;
  int32_t layer_depth = 0;
  float x = 0, y = 0, xscale = 1, yscale = 1, angle = 0;
};
bool FindParticleElement(int32_t element_id, ParticleElementView* out);

// ---- Legacy effects

// A layer of the layer target room that legacy effects are placed on: its id, and the id of its effect
// system (-1 for none), which the effects keep up to date.
struct EffectLayer {
  int32_t id = -1;
  int32_t* effect_system_id = nullptr;
};
// The layer a script value names, as FindParticleTargetLayer finds it; false when there is none.
bool FindEffectLayer(ztval layer, EffectLayer* out);
// The first run-time layer at that depth, made there when there is none; false without a target room.
bool FindOrMakeEffectLayerAtDepth(int32_t depth, EffectLayer* out);

}  // namespace zt
