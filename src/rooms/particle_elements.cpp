// Particle-system layer elements as the particle system places them: on a layer of the current room, at a
// depth of it, looked up and removed by id.
#include <memory>

#include "rooms/layer_manager.h"
#include "rooms/room.h"
#include "rooms/rooms.h"
#include "rooms/sequence_element.h"

namespace zt {

namespace {

// Builds a particle element that is in no room yet. The returned pointer is its only owner until a
// layer manager call receives it.
std::unique_ptr<CLayerParticleElement> ElementFor(int32_t system) {
  auto element = NewCLayerParticleElement();
  element->system = system;
  return element;
}

}  // namespace

bool HasLayerTargetRoom() { return GetLayerTargetRoom() != nullptr; }

// Searches the layer target room, which need not be the current one. `in_current_room` compares
// pointers, and GetCurrentRoom gives the working copy when there is one, so the table entry of the
// same room would compare unequal. On false, `*out` keeps its old contents.
bool FindParticleTargetLayer(ztval layer, ParticleTargetLayer* out) {
  CRoomZT* target = GetLayerTargetRoom();
  if (target == nullptr) return false;
  const CLayer* found = CLayerManager::GetLayerFromValue(target, layer);
  if (found == nullptr) return false;
  *out = ParticleTargetLayer{.id = found->id, .depth = found->depth, .in_current_room = target == GetCurrentRoom()};
  return true;
}

// Layer ids are looked up in the current room only, so an id found in another target room does not
// carry over to this call.
int32_t AddParticleElementToLayer(int32_t layer_id, int32_t system) {
  CRoomZT* room = GetCurrentRoom();
  CLayer* layer = CLayerManager::GetLayerFromID(room, layer_id);
  if (layer == nullptr) return -1;
  return CLayerManager::AddElement(room, layer, ElementFor(system), true);
}

int32_t AddParticleElementAtDepth(int32_t depth, int32_t system) {
  // Held as the base type because the manager takes the pointer by reference; whatever it leaves
  // in here is freed on return.
  std::unique_ptr<CLayerElement> element = ElementFor(system);
  return CLayerManager::AddElementAtDepth(GetCurrentRoom(), depth, element, true, true);
}

void SetParticleElementSystem(int32_t element_id, int32_t system) {
  if (auto* element = AsParticleElement(CLayerManager::GetElementFromID(GetCurrentRoom(), element_id))) {
    element->system = system;
  }
}

void RemoveParticleElement(int32_t element_id) {
  // Lets a caller pass on the -1 of a failed add without checking it first.
  if (element_id < 0) return;
  CRoomZT* room = GetCurrentRoom();
  if (CLayerManager::GetElementFromID(room, element_id) == nullptr) return;
  CLayerManager::RemoveElement(room, element_id, true, false);
}

bool FindParticleElement(int32_t element_id, ParticleElementView* out) {
  CLayer* layer = nullptr;
  // The one lookup also fills in the layer that holds the element, from which the view copies id
  // and depth.
  const CLayerParticleElement* element =
      AsParticleElement(CLayerManager::GetElementFromID(GetCurrentRoom(), element_id, &layer));
  if (element == nullptr || layer == nullptr) return false;
  *out = ParticleElementView{.layer_id = layer->id,
                             .layer_depth = layer->depth,
                             .x = element->x,
                             .y = element->y,
                             .xscale = element->xscale,
                             .yscale = element->yscale,
                             .angle = element->angle};
  return true;
}

// `effect_system_id` points into the layer itself, so writes through it change the layer. It must
// not be kept past the layer's life: CRoomZT::CopyFrom, for one, empties the destination's layers.
bool FindEffectLayer(ztval layer, EffectLayer* out) {
  CRoomZT* target = GetLayerTargetRoom();
  if (target == nullptr) return false;
  CLayer* found = CLayerManager::GetLayerFromValue(target, layer);
  if (found == nullptr) return false;
  *out = EffectLayer{.id = found->id, .effect_system_id = &found->effect_system_id};
  return true;
}

bool FindOrMakeEffectLayerAtDepth(int32_t depth, EffectLayer* out) {
  CRoomZT* target = GetLayerTargetRoom();
  if (target == nullptr) return false;
  CLayer* found = CLayerManager::GetLayerAtDepth(target, depth, true);
  // A layer is made only when the depth has none to reuse.
  if (found == nullptr) found = CLayerManager::CreateRuntimeLayer(target, depth);
  if (found == nullptr) return false;
  *out = EffectLayer{.id = found->id, .effect_system_id = &found->effect_system_id};
  return true;
}

// Reads the live room, so sizes set by scripts show here. Without a current room the outputs stay
// unwritten.
bool GetCurrentRoomSize(int32_t* width, int32_t* height) {
  const CRoomZT* room = GetCurrentRoom();
  if (room == nullptr) return false;
  *width = room->width;
  *height = room->height;
  return true;
}

}  // namespace zt
