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
#include "rooms/text_element.h"

namespace zt {
namespace {

// More marked instances than this in one removal pass drop the collision trees, rebuilt once at its end.
constexpr int32_t kRemovalsBeforeRebuild = 250;

// The cast gives null both for a null room and for a room of another class, so the one null test
// in each fan-out covers both cases.
CRoomZTImpl* Impl(CRoomZT* room) { return dynamic_cast<CRoomZTImpl*>(room); }

RoomSystem& Particles() { return GetRoomSystem(RoomSystemId::Particles); }
RoomSystem& LayerEffects() { return GetRoomSystem(RoomSystemId::LayerEffects); }
RoomSystem& Collision() { return GetRoomSystem(RoomSystemId::Collision); }
RoomSystem& Drawing() { return GetRoomSystem(RoomSystemId::Drawing); }
RoomSystem& Sequences() { return GetRoomSystem(RoomSystemId::Sequences); }
RoomSystem& Alarms() { return GetRoomSystem(RoomSystemId::Alarms); }
RoomSystem& Physics() { return GetRoomSystem(RoomSystemId::Physics); }
RoomSystem& Input() { return GetRoomSystem(RoomSystemId::Input); }
RoomSystem& UILayers() { return GetRoomSystem(RoomSystemId::UILayers); }

// Takes a double, so a float setting is widened on the way in: 0.1f reaches the struct as about
// 0.1000000015, not as 0.1.
void SetNumberKey(QXObjectBase* info, const char* key, double value) {
  info->SetOwnValue(InternName(key), MakeRealValue(value));
}

// Puts the free function AlarmStep into a slot. The room is dropped here, so the alarm component
// test in RoomSystems_Phase1 alone decides whether a room's step runs the alarms.
class AlarmPass final : public RoomSystem {
 public:
  void Step(CRoomZT*) override { AlarmStep(); }
};

// The draw settings of room_get_info; room drawing replaces it with the whole drawing system.
class RoomDrawSettings final : public RoomSystem {
 public:
  void WriteInfo(CRoomZT* room, QXObjectBase* info) override { WriteRoomDrawSettings(room, info); }
};

}  // namespace

// The system that was in the slot is destroyed by this assignment, so a system must not replace
// itself from inside one of its own hooks. References obtained earlier from GetRoomSystem for this
// slot dangle afterwards.
void InstallRoomSystem(RoomSystemId id, std::unique_ptr<RoomSystem> system) {
  GetRoomWorld().room_systems.at(static_cast<size_t>(id)) = std::move(system);
}

// Never fails for an empty slot: the shared no_room_system stands in, which is why the fan-outs
// call hooks without a null test. Use the reference at once rather than keeping it across code
// that may install a system.
RoomSystem& GetRoomSystem(RoomSystemId id) {
  RoomWorld& world = GetRoomWorld();
  RoomSystem* system = world.room_systems[static_cast<size_t>(id)].get();
  return system != nullptr ? *system : world.no_room_system;
}

RoomSystem::~RoomSystem() = default;

RoomSlotState::~RoomSlotState() = default;

std::unique_ptr<RoomSlotState> RoomSystem::MakeRoomState(CRoomZT*) { return nullptr; }

// Must run before the full drawing and physics systems are installed; run later, it would replace
// and destroy them with these smaller ones. The slots not named here are left as they are.
void InstallRoomOwnSystems() {
  InstallRoomSystem(RoomSystemId::Alarms, std::make_unique<AlarmPass>());
  InstallRoomSystem(RoomSystemId::Physics, std::make_unique<RoomPhysicsSettingsSystem>());
  InstallRoomSystem(RoomSystemId::Drawing, std::make_unique<RoomDrawSettings>());
}

RoomPhysicsSettings* GetRoomPhysicsSettings(CRoomZT* room) {
  CRoomZTImpl* impl = Impl(room);
  return impl != nullptr ? impl->GetPhysicsSettings() : nullptr;
}

void CopyRoomPhysicsSettings(RoomPhysicsSettings& destination, const RoomPhysicsSettings& source) {
  destination.enabled = source.enabled;
  destination.gravity_x = source.gravity_x;
  destination.gravity_y = source.gravity_y;
  destination.pixels_to_metres = source.pixels_to_metres;
  // The world is cloned because each room owns its own. A source without a world leaves the
  // destination without one too, destroying any it had.
  destination.world = source.world != nullptr ? source.world->Clone() : nullptr;
}

// Each slot is read when its turn comes: the passes before it run scripts, which may install systems.

void RoomSystems_RoomStart(CRoomZT* room) {
  CRoomZTImpl* impl = Impl(room);
  if (impl == nullptr) return;
  if (impl->GetEffectLayerList() != nullptr) LayerEffects().OnRoomStart(room);
  if (impl->GetSpatialIndexFlag() != nullptr) Collision().OnRoomStart(room);
  // Drawing has no component test here, unlike its step in phase 2. Slots not called in this
  // function get no OnRoomStart from it, even if their system overrides the hook.
  Drawing().OnRoomStart(room);
}

void RoomSystems_Phase0(CRoomZT* room) {
  CRoomZTImpl* impl = Impl(room);
  if (impl == nullptr) return;
  if (impl->GetInputComponent() != nullptr) Input().Step(room);
}

void RoomSystems_Phase1(CRoomZT* room) {
  CRoomZTImpl* impl = Impl(room);
  if (impl == nullptr) return;
  // The room is used again after each pass to test for the next component, so it has to outlive
  // all the scripts these passes run.
  if (impl->GetEffectLayerList() != nullptr) LayerEffects().Step(room);
  if (impl->GetSpatialIndexFlag() != nullptr) Collision().Step(room);
  Sequences().Step(room);
  if (impl->GetAlarmComponent() != nullptr) Alarms().Step(room);
  if (impl->GetPhysicsSettings() != nullptr) Physics().Step(room);
}

void RoomSystems_Phase2(CRoomZT* room) {
  CRoomZTImpl* impl = Impl(room);
  if (impl == nullptr || impl->GetDrawingComponent() == nullptr) return;
  Drawing().Step(room);
}

void RoomSystems_RoomEnd(CRoomZT* room) {
  if (Impl(room) == nullptr) return;
  LayerEffects().OnRoomEnd(room);
  Physics().OnRoomEnd(room);
}

// The effects have no separate discard path: they get OnRoomEnd here, and an OnDiscard override in
// that slot is not reached. Physics does get OnDiscard, which drops the world even when physics is
// enabled.
void RoomSystems_Discard(CRoomZT* room) {
  if (Impl(room) == nullptr) return;
  LayerEffects().OnRoomEnd(room);
  Physics().OnDiscard(room);
}

// Returns the room's own list, emptied, for the caller to fill; null means the room is of another
// class.
std::vector<int32_t>* RoomSystems_ResetEffectLayers(CRoomZT* room) {
  CRoomZTImpl* impl = Impl(room);
  if (impl == nullptr) return nullptr;
  std::vector<int32_t>* list = impl->GetEffectLayerList();
  list->clear();
  return list;
}

void RoomSystems_Copy(CRoomZT* destination, const CRoomZT* source) { Physics().OnCopy(destination, source); }

void RoomSystems_ActiveListsUpdated(CRoomZT* room) { Particles().OnActiveListsUpdated(room); }

void RoomSystems_LayerShown(CLayer* layer) { UILayers().OnLayerShown(layer); }

void RoomSystems_RemovalBegin(CRoomZT* room, int32_t removal_count) {
  CRoomZTImpl* impl = Impl(room);
  // With 250 removals this returns and the flag stays as it was; with 251 the flag is set and the
  // collision system is told.
  if (impl == nullptr || removal_count <= kRemovalsBeforeRebuild) return;
  *impl->GetSpatialIndexFlag() = 1;
  Collision().OnRemovalBegin(removal_count);
}

// The end call is given no count, so the flag alone tells whether a matching begin went through.
// It is cleared before the hook, so a second end call does nothing.
void RoomSystems_RemovalEnd(CRoomZT* room) {
  CRoomZTImpl* impl = Impl(room);
  if (impl == nullptr || *impl->GetSpatialIndexFlag() == 0) return;
  *impl->GetSpatialIndexFlag() = 0;
  Collision().OnRemovalEnd();
}

// Tests only for null, not for the room's class, so a room without a physics component still gets
// its keys, filled with defaults.
void RoomSystems_WriteInfo(CRoomZT* room, QXObjectBase* info) {
  if (room == nullptr || info == nullptr) return;
  Drawing().WriteInfo(room, info);
  Physics().WriteInfo(room, info);
}

// ---- The physics settings

void DestroyRoomPhysicsWorld(CRoomZT* room) {
  // unique_ptr::reset clears the pointer before it deletes the world.
  if (RoomPhysicsSettings* physics = GetRoomPhysicsSettings(room)) physics->world.reset();
}

// An enabled room keeps its world across room end; it then goes with the room itself, on discard,
// or when a copy replaces it.
void DestroyRoomPhysicsWorldUnlessEnabled(CRoomZT* room) {
  const RoomPhysicsSettings* physics = GetRoomPhysicsSettings(room);
  if (physics != nullptr && !physics->enabled) DestroyRoomPhysicsWorld(room);
}

bool RoomHasPhysicsWorld(CRoomZT* room) {
  const RoomPhysicsSettings* physics = GetRoomPhysicsSettings(room);
  return physics != nullptr && physics->world != nullptr;
}

void RoomPhysicsSettingsSystem::OnRoomEnd(CRoomZT* room) { DestroyRoomPhysicsWorldUnlessEnabled(room); }
void RoomPhysicsSettingsSystem::OnDiscard(CRoomZT* room) { DestroyRoomPhysicsWorld(room); }

void RoomPhysicsSettingsSystem::OnCopy(CRoomZT* destination, const CRoomZT* source) {
  RoomPhysicsSettings* to = GetRoomPhysicsSettings(destination);
  const RoomPhysicsSettings* from = GetRoomPhysicsSettings(const_cast<CRoomZT*>(source));
  // Copying a room onto itself is skipped, since it would swap the live world for a clone and
  // destroy the original.
  if (to != nullptr && from != nullptr && to != from) CopyRoomPhysicsSettings(*to, *from);
}

void RoomPhysicsSettingsSystem::WriteInfo(CRoomZT* room, QXObjectBase* info) {
  // Stands in for a missing component: physicsWorld false, both gravities 0 and physicsPixToMeters
  // 1.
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
  LayerEffects().OnLayerBegin(rect, room, layer, event_type, event_subtype);
  UILayers().OnLayerBegin(rect, room, layer, event_type, event_subtype);
}

void RunLayerEndHooks(const DrawRect&, CRoomZT* room, CLayer* layer, int32_t event_type, int32_t event_subtype) {
  // The script goes first here as well, so the end order repeats the begin order instead of
  // mirroring it.
  RunLayerEndScript(layer, event_type, event_subtype);
  LayerEffects().OnLayerEnd(room, layer, event_type, event_subtype);
}

void OnLayerCopied(CRoomZT*, CRoomZT* destination_room, CLayer* source, CLayer* destination) {
  if (source == nullptr || destination == nullptr || source == destination) return;
  CopyLayerScripts(source, destination);
  const LayerEffectSlot* from = AsLayerImpl(source)->GetEffectSlot();
  CLayerImpl* to_layer = AsLayerImpl(destination);
  LayerEffectSlot* to = to_layer->GetEffectSlot();
  to->active = from->active;
  to->enabled = from->enabled;
  to_layer->SetEffect(from->effect);
  to->shader = from->shader;
  LayerEffects().OnLayerCopied(destination_room, source, destination);
  // Set after the effects' hook, so during that hook the destination still has its old pending
  // description, and whatever the hook stores there is overwritten. The description is duplicated
  // because each slot owns its own.
  to->pending = from->pending != nullptr ? std::make_unique<LayerEffectDesc>(*from->pending) : nullptr;
  AsLayerImpl(destination)->GetUILayerSlot()->ui_layer = AsLayerImpl(source)->GetUILayerSlot()->ui_layer;
  UILayers().OnLayerCopied(destination_room, source, destination);
}

ztval RunScriptResource(QXObjectBase* self, int32_t script_index, int32_t argc, ztval* argv) {
  const ScriptTableEntry entry = LookupScript(script_index);
  if (!entry.exists) RaiseError(kAssetNotFound);
  // An entry that exists but has no function is not an error: the call is skipped and the result
  // is undefined. Only an index without an entry raises.
  if (entry.function == nullptr) return kUndefinedValue;
  return JS_CallObject(self, entry.function, argc, argv);
}

}  // namespace zt
