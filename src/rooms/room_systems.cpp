// The room fan-outs, the layer hooks, copied layers and script resources.
#include "rooms/room_systems.h"

#include <algorithm>

#include "core/function.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "objects/events.h"
#include "objects/objects.h"
#include "rooms/error_texts.h"
#include "rooms/layer_manager.h"
#include "rooms/room.h"
#include "rooms/room_drawing.h"
#include "rooms/room_world.h"
#include "rooms/sequence_element.h"
#include "shell/game_timer.h"

namespace zt {
namespace {

// More marked instances than this in one removal pass drop the collision trees, rebuilt once at its end.
constexpr int32_t kRemovalsBeforeRebuild = 250;

CRoomZTImpl* Impl(CRoomZT* room) { return dynamic_cast<CRoomZTImpl*>(room); }

double TargetFps() {
  if (auto fps = GetRoomSystemServices().physics.target_fps) return fps();
  const GameTimer* timer = GetGameTimer();
  return timer != nullptr ? timer->GetTargetFPS() : 60.0;
}

void SetNumberKey(QXObjectBase* info, const char* key, double value) {
  info->SetOwnValue(InternName(key), MakeRealValue(value));
}

}  // namespace

RoomSystemServices& GetRoomSystemServices() { return GetRoomWorld().systems; }

RoomPhysicsSettings* GetRoomPhysicsSettings(CRoomZT* room) {
  CRoomZTImpl* impl = Impl(room);
  return impl != nullptr ? impl->GetPhysicsSettings() : nullptr;
}

void CopyRoomPhysicsSettings(RoomPhysicsSettings& destination, const RoomPhysicsSettings& source) {
  destination.enabled = source.enabled;
  destination.gravity_x = source.gravity_x;
  destination.gravity_y = source.gravity_y;
  destination.pixels_to_metres = source.pixels_to_metres;
  destination.world = source.world != nullptr ? source.world->Clone() : nullptr;
}

void RoomSystems_RoomStart(CRoomZT* room) {
  CRoomZTImpl* impl = Impl(room);
  if (impl == nullptr) return;
  const RoomSystemServices& s = GetRoomSystemServices();
  if (impl->GetEffectLayerList() != nullptr && s.effects.on_room_start) s.effects.on_room_start(room);
  if (impl->GetSpatialIndexFlag() != nullptr && s.collision.on_room_start) s.collision.on_room_start(room);
  if (s.drawing.create_view_cameras) s.drawing.create_view_cameras(room);
}

void RoomSystems_Phase0(CRoomZT* room) {
  CRoomZTImpl* impl = Impl(room);
  if (impl == nullptr) return;
  const RoomSystemServices& s = GetRoomSystemServices();
  if (impl->GetInputComponent() != nullptr && s.input.dispatch) s.input.dispatch(room);
}

void RoomSystems_Phase1(CRoomZT* room) {
  CRoomZTImpl* impl = Impl(room);
  if (impl == nullptr) return;
  // Each slot is read when its turn comes: the passes before it run scripts.
  if (impl->GetEffectLayerList() != nullptr) {
    if (auto step = GetRoomSystemServices().effects.step) step(room);
  }
  if (impl->GetSpatialIndexFlag() != nullptr) {
    if (auto step = GetRoomSystemServices().collision.step) step(room);
  }
  UpdateSequenceLayers(room);
  if (impl->GetAlarmComponent() != nullptr) {
    if (auto step = GetRoomSystemServices().alarms.step) step();
  }
  if (impl->GetPhysicsSettings() != nullptr) {
    if (auto step = GetRoomSystemServices().physics.step) step(room);
  }
}

void StepRoomPhysicsWorld(CRoomZT* room) {
  RoomPhysicsSettings* physics = GetRoomPhysicsSettings(room);
  if (physics != nullptr && physics->world != nullptr) physics->world->Step(TruncToInt32Saturated(TargetFps()), true);
}

void DestroyRoomPhysicsWorld(CRoomZT* room) {
  // unique_ptr::reset clears the pointer before it deletes the world.
  if (RoomPhysicsSettings* physics = GetRoomPhysicsSettings(room)) physics->world.reset();
}

void DestroyRoomPhysicsWorldUnlessEnabled(CRoomZT* room) {
  const RoomPhysicsSettings* physics = GetRoomPhysicsSettings(room);
  if (physics != nullptr && !physics->enabled) DestroyRoomPhysicsWorld(room);
}

bool RoomHasPhysicsWorld(CRoomZT* room) {
  const RoomPhysicsSettings* physics = GetRoomPhysicsSettings(room);
  return physics != nullptr && physics->world != nullptr;
}

void InstallRoomOwnSystemSlots() {
  RoomSystemServices& s = GetRoomSystemServices();
  s.alarms.step = AlarmStep;
  s.physics.step = StepRoomPhysicsWorld;
  s.drawing.write_draw_settings = WriteRoomDrawSettings;
}

void RoomSystems_Phase2(CRoomZT* room) {
  CRoomZTImpl* impl = Impl(room);
  if (impl == nullptr || impl->GetDrawingComponent() == nullptr) return;
  if (auto draw = GetRoomSystemServices().drawing.draw_room) draw(room);
}

void RoomSystems_RoomEnd(CRoomZT* room) {
  CRoomZTImpl* impl = Impl(room);
  if (impl == nullptr) return;
  if (auto end = GetRoomSystemServices().effects.on_room_end) end(room);
  DestroyRoomPhysicsWorldUnlessEnabled(room);
}

void RoomSystems_Discard(CRoomZT* room) {
  CRoomZTImpl* impl = Impl(room);
  if (impl == nullptr) return;
  if (auto end = GetRoomSystemServices().effects.on_room_end) end(room);
  DestroyRoomPhysicsWorld(room);
}

std::vector<int32_t>* RoomSystems_ResetEffectLayers(CRoomZT* room) {
  CRoomZTImpl* impl = Impl(room);
  if (impl == nullptr) return nullptr;
  std::vector<int32_t>* list = impl->GetEffectLayerList();
  list->clear();
  return list;
}

void RoomSystems_Copy(CRoomZT* destination, const CRoomZT* source) {
  RoomPhysicsSettings* to = GetRoomPhysicsSettings(destination);
  const RoomPhysicsSettings* from = GetRoomPhysicsSettings(const_cast<CRoomZT*>(source));
  if (to != nullptr && from != nullptr && to != from) CopyRoomPhysicsSettings(*to, *from);
}

void RoomSystems_RemovalBegin(CRoomZT* room, int32_t removal_count) {
  CRoomZTImpl* impl = Impl(room);
  if (impl == nullptr || removal_count <= kRemovalsBeforeRebuild) return;
  *impl->GetSpatialIndexFlag() = 1;
  if (auto drop = GetRoomSystemServices().collision.drop_trees) drop(removal_count);
}

void RoomSystems_RemovalEnd(CRoomZT* room) {
  CRoomZTImpl* impl = Impl(room);
  if (impl == nullptr || *impl->GetSpatialIndexFlag() == 0) return;
  *impl->GetSpatialIndexFlag() = 0;
  if (auto rebuild = GetRoomSystemServices().collision.rebuild_trees) rebuild();
}

void RoomSystems_WriteInfo(CRoomZT* room, QXObjectBase* info) {
  if (room == nullptr || info == nullptr) return;
  if (auto write = GetRoomSystemServices().drawing.write_draw_settings) write(room, info);
  const RoomPhysicsSettings defaults;
  const RoomPhysicsSettings* physics = GetRoomPhysicsSettings(room);
  if (physics == nullptr) physics = &defaults;
  info->SetOwnValue(InternName("physicsWorld"), MakeBoolValue(physics->enabled));
  SetNumberKey(info, "physicsGravityX", physics->gravity_x);
  SetNumberKey(info, "physicsGravityY", physics->gravity_y);
  SetNumberKey(info, "physicsPixToMeters", physics->pixels_to_metres);
}

// ---- Layers

void RunLayerBeginHooks(const DrawRect& rect, CRoomZT* room, CLayer* layer, int32_t event_type, int32_t event_subtype) {
  RunLayerBeginScript(layer, event_type, event_subtype);
  const RoomSystemServices& s = GetRoomSystemServices();
  if (s.effects.on_layer_begin) s.effects.on_layer_begin(room, layer, event_type, event_subtype);
  if (auto position = GetRoomSystemServices().ui.position_layers) position(rect, 2);
}

void RunLayerEndHooks(const DrawRect&, CRoomZT* room, CLayer* layer, int32_t event_type, int32_t event_subtype) {
  RunLayerEndScript(layer, event_type, event_subtype);
  if (auto end = GetRoomSystemServices().effects.on_layer_end) end(room, layer, event_type, event_subtype);
}

void OnLayerCopied(CRoomZT*, CRoomZT* destination_room, CLayer* source, CLayer* destination) {
  if (source == nullptr || destination == nullptr || source == destination) return;
  CopyLayerScripts(source, destination);
  const LayerEffectSlot* from = AsLayerImpl(source)->GetEffectSlot();
  CLayerImpl* to_layer = AsLayerImpl(destination);
  LayerEffectSlot* to = to_layer->GetEffectSlot();
  to->enabled = from->enabled;
  to->to_be_enabled = from->to_be_enabled;
  to_layer->SetEffect(from->effect);
  to->shader_index = from->shader_index;
  const RoomSystemServices& s = GetRoomSystemServices();
  if (s.effects.is_live_effect && s.effects.is_live_effect(from->effect)) {
    if (CRoomZTImpl* impl = Impl(destination_room)) impl->GetEffectLayerList()->push_back(destination->id);
  }
  to->info = from->info != nullptr ? std::make_unique<LayerEffectInfo>(*from->info) : nullptr;
  AsLayerImpl(destination)->GetUILayerSlot()->ui_layer = AsLayerImpl(source)->GetUILayerSlot()->ui_layer;
  if (auto copied = s.ui.on_layer_copied) copied(source, destination);
}

ztval RunScriptResource(QXObjectBase* self, int32_t script_index, int32_t argc, ztval* argv) {
  const ScriptTableEntry entry = LookupScript(script_index);
  if (!entry.exists) RaiseError(kAssetNotFound);
  if (entry.function == nullptr) return kUndefinedValue;
  return JS_CallObject(self, entry.function, argc, argv);
}

}  // namespace zt
