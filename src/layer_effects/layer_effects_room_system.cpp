// The layer effects in rooms' LayerEffects slot: the effect step, room start and end, the hooks around each
// drawn layer, copied layers, and the set-up that puts the layer effects into rooms.
#include <memory>

#include "core/function.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "layer_effects/layer_effect_defs.h"
#include "layer_effects/layer_effect_instance.h"
#include "layer_effects/layer_effects.h"
#include "layer_effects/layer_effects_world.h"
#include "layer_effects/filter_host.h"
#include "gfx/render_state.h"
#include "gfx/shader_program.h"
#include "objects/events.h"
#include "rooms/layer.h"
#include "rooms/layer_manager.h"
#include "rooms/room_system.h"
#include "rooms/rooms.h"
#include "script/binding.h"
#include "hooks/hook_lists.h"

namespace zt {
namespace {

// The instance a layer's slot holds, or null.
EffectInstance* SlotInstance(CLayer* layer) {
  return layer != nullptr ? EffectInstance::FromValue(AsLayerImpl(layer)->GetEffectSlot()->effect) : nullptr;
}

// Calls the host's own method of that name with no arguments, when it has one.
void CallHostOwnMethod(EffectInstance* instance, const char* name) {
  QXObjectBase* host = instance->host();
  if (host == nullptr) return;
  const ztval method = host->GetOwnValue(InternName(name));
  if (method != kUnsetValue) JS_Call(instance->host_value, method, 0, nullptr);
}

// The host's layer method (through its prototype chain) with the layer id, under the pass's event type and
// number and no event object; the event variables are restored also when it throws.
void CallLayerMethod(CLayer* layer, const char* name, int32_t event_type, int32_t event_number) {
  EffectInstance* instance = SlotInstance(layer);
  if (instance == nullptr || instance->host() == nullptr) return;
  EventGlobalsRestore restore;
  GetEventGlobals() = EventGlobals{.object_tag = 0, .object_index = -1, .type = event_type, .number = event_number};
  const ztval method = instance->host()->Get(InternName(name));
  RequireFunction(method);
  const ztval id = MakeInt32Value(layer->id);
  JS_Call(instance->host_value, method, 1, &id);
}

void EffectsOnRoomHook(CRoomZT* room, const char* name) {
  const std::vector<int32_t>* list = RoomEffectLayerList(room);
  if (list == nullptr) return;
  const std::vector<int32_t> ids = *list;  // the methods may change the list
  for (const int32_t id : ids) {
    if (EffectInstance* instance = SlotInstance(CLayerManager::GetLayerFromID(room, id))) {
      CallHostOwnMethod(instance, name);
    }
  }
}

void EffectsOnStep(CRoomZT* room) {
  EffectsWorld& world = GetEffectsWorld();
  if (const std::vector<int32_t>* list = RoomEffectLayerList(room)) {
    const size_t count = list->size();
    for (size_t i = 0; i < count && i < list->size(); ++i) {
      CLayer* layer = CLayerManager::GetLayerFromID(room, (*list)[i]);
      if (layer == nullptr) continue;
      LayerEffectSlot* slot = AsLayerImpl(layer)->GetEffectSlot();
      slot->active = slot->enabled;
      EffectInstance* instance = SlotInstance(layer);
      if (slot->enabled == 0 || !layer->visible || instance == nullptr || instance->lastStep == world.effectStep) {
        continue;
      }
      CallHostOwnMethod(instance, "step");
      instance->lastStep = world.effectStep;
    }
  }
  SweepTempSurfaces();
  world.effectStep += 1;
}

class LayerEffectsSystem final : public RoomSystem {
 public:
  void OnRoomStart(CRoomZT* room) override { EffectsOnRoomHook(room, "room_start"); }
  void Step(CRoomZT* room) override { EffectsOnStep(room); }
  void OnRoomEnd(CRoomZT* room) override { EffectsOnRoomHook(room, "room_end"); }
  void OnLayerBegin(const DrawRect&, CRoomZT*, CLayer* layer, int32_t event_type, int32_t event_number) override {
    const LayerEffectSlot* slot = AsLayerImpl(layer)->GetEffectSlot();
    if (slot->active != 0) CallLayerMethod(layer, "layer_begin", event_type, event_number);
    if (ShaderProgram* shader = ShaderProgramFromIndex(slot->shader)) SetShader(shader);
  }
  void OnLayerEnd(CRoomZT*, CLayer* layer, int32_t event_type, int32_t event_number) override {
    const LayerEffectSlot* slot = AsLayerImpl(layer)->GetEffectSlot();
    if (slot->shader >= 0) SetShader(nullptr);
    if (slot->active != 0) CallLayerMethod(layer, "layer_end", event_type, event_number);
  }
  // A copied layer whose effect is a live instance joins the destination room's effect layers.
  void OnLayerCopied(CRoomZT* destination_room, CLayer* source, CLayer* destination) override {
    if (SlotInstance(source) == nullptr) return;
    if (std::vector<int32_t>* list = RoomEffectLayerList(destination_room)) list->push_back(destination->id);
  }
};

void RebuildAllLayerEffects() {
  ClearAllLayerEffects();
  BuildAllLayerEffects();
}

}  // namespace

void SetUpEffects() {
  InstallRoomSystem(RoomSystemId::LayerEffects, std::make_unique<LayerEffectsSystem>());
  RegisterLayerEffectComponent();
  HookLists& hooks = GetHookLists();
  if (!hooks.after_load.Contains(RebuildAllLayerEffects)) hooks.after_load.Append(RebuildAllLayerEffects);
  if (!hooks.after_loop.Contains(ClearAllLayerEffects)) hooks.after_loop.Append(ClearAllLayerEffects);
}

}  // namespace zt
