// Particle-system layer elements, their layer component, and the systems' elements as the particle system
// places them: on a layer of the current room, at a depth of it, looked up and removed by id.
#include "particles/particle_element.h"

#include <memory>

#include "archive/component_records.h"
#include "core/boxes.h"
#include "core/name_table.h"
#include "core/script_object.h"
#include "particles/particle_assets.h"
#include "particles/particle_handles.h"
#include "particles/particle_system.h"
#include "rooms/layer.h"
#include "rooms/layer_manager.h"
#include "rooms/room_system.h"
#include "script/registry.h"

namespace zt {
namespace {

void SetNumber(QXObjectBase* info, const char* key, double value) {
  info->SetOwnValue(InternName(key), MakeRealValue(value));
}

// Used for elements that the particle system places itself. Setting holds_system is what later
// lets Discard destroy the system together with the room.
std::unique_ptr<CLayerParticleElement> ElementFor(int32_t system) {
  auto element = NewCLayerParticleElement();
  element->system = system;
  element->holds_system = true;
  return element;
}

}  // namespace

// A null element gives null as well, so the result of a failed id lookup can be passed straight
// in.
CLayerParticleElement* AsParticleElement(CLayerElement* element) { return dynamic_cast<CLayerParticleElement*>(element); }

std::unique_ptr<CLayerParticleElement> NewCLayerParticleElement() {
  auto element = std::make_unique<CLayerParticleElement>();
  element->type_id = LayerElementTypeId<CLayerParticleElement>();
  return element;
}

void CLayerParticleElement::Draw(const DrawRect&, CLayer*) {
  // The system is looked up by id on each call and no pointer is kept, so an element whose system
  // has been destroyed simply draws nothing.
  if (RParticleSystem* found = GetParticleSystemInstance(system)) found->DrawForElement(blend, alpha);
}

void CLayerParticleElement::Update(float) {
  if (RParticleSystem* found = GetParticleSystemInstance(system)) found->UpdateIfAutomatic();
}

std::unique_ptr<CLayerElement> CLayerParticleElement::Clone() const {
  auto copy = NewCLayerParticleElement();
  CopyCommonTo(*copy);
  // The copy shares the running system by id, but holds_system is not copied and stays false.
  // Discard on the copy therefore returns early and leaves the system to the element that holds
  // it.
  copy->system = system;
  copy->asset = asset;
  copy->xscale = xscale;
  copy->yscale = yscale;
  copy->angle = angle;
  copy->blend = blend;
  copy->alpha = alpha;
  copy->x = x;
  copy->y = y;
  return copy;
}

// The element's system, with a global variable named after the element that destroying the system deletes.
void CLayerParticleElement::RuntimeInit(CRoomZT*, CLayer* on_layer) {
  // An element that already refers to a system, such as a clone of one that was running, keeps it
  // and makes no second one from the asset.
  if (system == -1 && ParticleSystemAssetExists(asset)) {
    RParticleSystem* made = InstantiateParticleSystemAsset(asset, on_layer != nullptr ? on_layer->id : -1, false, this);
    if (made != nullptr) {
      // An unnamed element gets its system without a global variable.
      if (name != nullptr && name[0] != '\0') {
        const KeyId key = InternName(name);
        GetGlobalObject()->SetOwnValue(key, MakeObjectValue(made->GetScriptObject()));
        // The key is stored in the system as well, since the system needs it to find the variable
        // again when it is destroyed.
        made->global_key = static_cast<int32_t>(key);
      }
      system = made->id;
      holds_system = true;
    }
  }
  // Set even when no system was made, so an element without a usable asset counts as initialised
  // too.
  initialised = true;
}

void CLayerParticleElement::Discard(CRoomZT*) {
  RParticleSystem* found = GetParticleSystemInstance(system);
  // All four conditions protect a system that should survive: this element must hold it, it must
  // still exist, it must name this element as its own, and it must be flagged not persistent. If
  // the system has since moved to another element, element_id differs and nothing is destroyed.
  if (!holds_system || found == nullptr || found->element_id != id || (found->flags & kSystemNotPersistent) == 0) {
    return;
  }
  // The room's layers are cleared next: the element is not removed here.
  found->element_id = -1;
  // The link to the element is cut before this call, so that destroying the system does not take
  // the element out of a layer that is still being walked. Only afterwards does the element forget
  // the id.
  found->Destroy();
  system = -1;
}

void CLayerParticleElement::WriteInfo(QXObjectBase* info) {
  if (info == nullptr) return;
  SetNumber(info, "x", x);
  SetNumber(info, "y", y);
  // "ps" carries the asset index, not the id of the running system.
  SetNumber(info, "ps", asset);
  SetNumber(info, "xscale", xscale);
  SetNumber(info, "yscale", yscale);
  SetNumber(info, "angle", angle);
  // Numbers are written as reals, so the default blend 0xFFFFFF appears as 16777215.0.
  SetNumber(info, "blend", blend);
  SetNumber(info, "alpha", alpha);
}

// ---- The element kind

namespace {

// Each record of the layer's component becomes an element of the layer.
class ParticleRecords final : public LayerRecordSink {
 public:
  ParticleRecords(CRoomZT* room, CLayer* layer) : room_(room), layer_(layer) {}
  void AddParticleElement(const ParticleElementRecord& r) override {
    auto e = NewCLayerParticleElement();
    PlaceElementFromRecord(*e, r);
    // Only the asset is noted here. The element's system stays -1 until RuntimeInit makes one.
    e->asset = r.particle_system;
    e->blend = r.blend;
    CLayerManager::AddElement(room_, layer_, std::move(e), false);
  }

 private:
  CRoomZT* room_;
  CLayer* layer_;
};

bool ReadParticleElements(WADFile& wad, int32_t position, CRoomZT* room, CLayer* layer) {
  // The sink lives only for this call: the component reader hands it each record, and the elements
  // it makes are owned by the layer afterwards.
  ParticleRecords sink(room, layer);
  return ReadParticlesComponent(wad, position, sink);
}

}  // namespace

void RegisterParticleElementKind() {
  RegisterLayerElementKind({"ZT.Resources.particles", ReadParticleElements, WriteParticlesLayerComponent});
}

// ---- Placing systems

bool HasLayerTargetRoom() { return GetLayerTargetRoom() != nullptr; }

bool FindParticleTargetLayer(ztval layer, ParticleTargetLayer* out) {
  // The search runs in the layer target room, which need not be the current room.
  // AddParticleElementToLayer looks ids up in the current room only, so in_current_room tells a
  // caller whether the id found here can be used there.
  CRoomZT* target = GetLayerTargetRoom();
  if (target == nullptr) return false;
  const CLayer* found = CLayerManager::GetLayerFromValue(target, layer);
  if (found == nullptr) return false;
  *out = ParticleTargetLayer{.id = found->id, .depth = found->depth, .in_current_room = target == GetCurrentRoom()};
  return true;
}

int32_t AddParticleElementToLayer(int32_t layer_id, int32_t system) {
  CRoomZT* room = GetCurrentRoom();
  CLayer* layer = CLayerManager::GetLayerFromID(room, layer_id);
  if (layer == nullptr) return -1;
  return CLayerManager::AddElement(room, layer, ElementFor(system), true);
}

int32_t AddParticleElementAtDepth(int32_t depth, int32_t system) {
  std::unique_ptr<CLayerElement> element = ElementFor(system);
  // The element is passed as a named local, so if the call does not take it over, it is destroyed
  // on return.
  return CLayerManager::AddElementAtDepth(GetCurrentRoom(), depth, element, true, true);
}

void SetParticleElementSystem(int32_t element_id, int32_t system) {
  // An id that is unknown or belongs to another kind of element changes nothing. Only the
  // reference is replaced; the system it named before is not destroyed here.
  if (auto* element = AsParticleElement(CLayerManager::GetElementFromID(GetCurrentRoom(), element_id))) {
    element->system = system;
  }
}

void RemoveParticleElement(int32_t element_id) {
  // A negative id means that a system has no element, as after Discard has cut the link, and
  // nothing is removed.
  if (element_id < 0) return;
  CRoomZT* room = GetCurrentRoom();
  if (CLayerManager::GetElementFromID(room, element_id) == nullptr) return;
  CLayerManager::RemoveElement(room, element_id, true, false);
}

bool FindParticleElement(int32_t element_id, ParticleElementView* out) {
  CLayer* layer = nullptr;
  const CLayerParticleElement* element =
      AsParticleElement(CLayerManager::GetElementFromID(GetCurrentRoom(), element_id, &layer));
  // The lookup also reports the layer, and both are needed for the view. On failure the output is
  // left as it was.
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

// ---- Legacy effects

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
  // A layer is made only when the search at that depth finds none, so repeated calls for one depth
  // share a layer while it exists.
  if (found == nullptr) found = CLayerManager::CreateRuntimeLayer(target, depth);
  if (found == nullptr) return false;
  *out = EffectLayer{.id = found->id, .effect_system_id = &found->effect_system_id};
  return true;
}

}  // namespace zt
