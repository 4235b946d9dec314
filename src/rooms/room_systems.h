// The room fan-outs: the one place that orders the calls into the systems that keep per-room state (each
// installed in its RoomSystem slot), with the physics settings rooms keep for the physics system, the hooks
// around each drawn layer, what a copied layer takes of its source, and the running of a script resource (a
// room's creation code). Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/ztval.h"
#include "rooms/layer.h"
#include "rooms/room_system.h"

namespace zt {

class CRoomZT;
class QXObjectBase;

// The slots of rooms' own systems (alarms, the physics settings, the draw settings of room_get_info).
void InstallRoomOwnSystems();

// ---- Fan-outs. Each reaches a system only through the room's component for it (CRoomZTImpl); a room of
// another class has none and every system is skipped.

// Effects; the collision trees rebuilt; the views' cameras.
void RoomSystems_RoomStart(CRoomZT* room);
// Phase 0: input events.
void RoomSystems_Phase0(CRoomZT* room);
// Phase 1: effects, collision, the sequence elements, alarms, the physics slot (which steps the world). Every
// hook runs, also in a room without instances; each applies its own conditions.
void RoomSystems_Phase1(CRoomZT* room);
// Phase 2: room drawing.
void RoomSystems_Phase2(CRoomZT* room);
// Effects; the physics world is destroyed unless the room has physics enabled.
void RoomSystems_RoomEnd(CRoomZT* room);
// Effects; the physics world is destroyed.
void RoomSystems_Discard(CRoomZT* room);
// Empties the effect layer list (keeping its storage) and returns it; null for a room without one.
std::vector<int32_t>* RoomSystems_ResetEffectLayers(CRoomZT* room);
// The physics settings of the source, with a clone of its world.
void RoomSystems_Copy(CRoomZT* destination, const CRoomZT* source);
// The room's active lists brought up to date: the particle systems whose depth changed are re-homed.
void RoomSystems_ActiveListsUpdated(CRoomZT* room);
// A layer of a UI kind made visible: the UI layer of its name is positioned.
void RoomSystems_LayerShown(CLayer* layer);
// Around the removal of the marked instances: more than 250 set the spatial-index flag and drop the trees;
// the end rebuilds them when the flag is set and clears it.
void RoomSystems_RemovalBegin(CRoomZT* room, int32_t removal_count);
void RoomSystems_RemovalEnd(CRoomZT* room);
// room_get_info's system keys: the draw settings, then "physicsWorld", "physicsGravityX",
// "physicsGravityY", "physicsPixToMeters".
void RoomSystems_WriteInfo(CRoomZT* room, QXObjectBase* info);

// Destroys the room's physics world; the room's pointer is null before the world's destructor runs.
void DestroyRoomPhysicsWorld(CRoomZT* room);
// The same, unless the room's physics switch is on: a physics room keeps its world.
void DestroyRoomPhysicsWorldUnlessEnabled(CRoomZT* room);
// Whether the room has a physics world.
bool RoomHasPhysicsWorld(CRoomZT* room);
// Copies the settings and clones the world.
void CopyRoomPhysicsSettings(RoomPhysicsSettings& destination, const RoomPhysicsSettings& source);

// ---- Layers

// Before a layer is drawn or its draw-event pass runs: the begin script, the effect, the UI layers'
// positioning within the draw rectangle. After: the end script, then the effect.
void RunLayerBeginHooks(const DrawRect& rect, CRoomZT* room, CLayer* layer, int32_t event_type, int32_t event_subtype);
void RunLayerEndHooks(const DrawRect& rect, CRoomZT* room, CLayer* layer, int32_t event_type, int32_t event_subtype);
// What a layer copied into another room takes of its source: the scripts; the effect record (a live effect
// puts the copy's id on the destination's effect layer list; the effect info is cloned); the UI-layer slot.
void OnLayerCopied(CRoomZT* source_room, CRoomZT* destination_room, CLayer* source, CLayer* destination);

// Calls the function of the script resource at the index with self as this; raises "asset not found" when
// the index names no script of the table.
ztval RunScriptResource(QXObjectBase* self, int32_t script_index, int32_t argc, ztval* argv);

}  // namespace zt
