// The systems that keep per-room state, and how the room code reaches them: each system fills its slots of
// RoomSystemServices once at registration, and the fan-out functions below run the slots at the room's
// lifecycle points in a fixed order, whatever order the systems registered in. An empty slot means the
// system is not there and is skipped. Also here: the hooks around each drawn layer, what a copied layer
// takes of its source, and the running of a script resource (a room's creation code). Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/ztval.h"
#include "rooms/layer.h"

namespace zt {

class CLayerSequenceElement;
class CLayerParticleElement;
class CRoomZT;
class QXObjectBase;
struct Matrix44;

// A room's physics world, made and stepped by the physics system.
class CPhysicsWorld {
 public:
  virtual ~CPhysicsWorld() = default;
  // One step at the game's frame rate (whole steps a second; 0 steps nothing); with move_path_instances_first
  // the instances following paths move along them before the world does.
  virtual void Step(int32_t frame_rate, bool move_path_instances_first) = 0;
  // A new world with the same settings and bodies, for a copied room.
  virtual std::unique_ptr<CPhysicsWorld> Clone() const = 0;
};

// A room's physics settings, kept by the room for the physics system.
struct RoomPhysicsSettings {
  bool enabled = false;
  float gravity_x = 0, gravity_y = 0;
  float pixels_to_metres = 1.0f;
  std::unique_ptr<CPhysicsWorld> world;
};

// ---- The systems' slots, in the order the fan-outs run them.

struct RoomEffectsSlots {
  void (*on_room_start)(CRoomZT* room) = nullptr;
  void (*step)(CRoomZT* room) = nullptr;
  void (*on_room_end)(CRoomZT* room) = nullptr;
  void (*on_layer_begin)(CRoomZT* room, CLayer* layer, int32_t event_type, int32_t event_subtype) = nullptr;
  void (*on_layer_end)(CRoomZT* room, CLayer* layer, int32_t event_type, int32_t event_subtype) = nullptr;
  // Whether a value is a live EffectInstance; without the slot no value is.
  bool (*is_live_effect)(ztval effect) = nullptr;
};

struct RoomCollisionSlots {
  // Rebuilds the trees from the room's instances.
  void (*on_room_start)(CRoomZT* room) = nullptr;
  // The collision events and the outside and boundary pass; nothing in a room with a physics world.
  void (*step)(CRoomZT* room) = nullptr;
  // Drops the trees before a mass removal of that many instances; rebuilds them after it.
  void (*drop_trees)(int32_t removal_count) = nullptr;
  void (*rebuild_trees)() = nullptr;
};

struct RoomDrawingSlots {
  void (*draw_room)(CRoomZT* room) = nullptr;
  void (*create_view_cameras)(CRoomZT* room) = nullptr;
  // "clearViewportBackground", then "clearDisplayBuffer".
  void (*write_draw_settings)(CRoomZT* room, QXObjectBase* info) = nullptr;
};

struct RoomAlarmSlots {
  void (*step)() = nullptr;
};

struct RoomPhysicsSlots {
  // The world step of phase 1 (StepRoomPhysicsWorld until the physics system puts its own).
  void (*step)(CRoomZT* room) = nullptr;
  // A new world; the room reader hands it to the room whose record asks for one.
  std::unique_ptr<CPhysicsWorld> (*make_world)(float pixels_to_metres, float gravity_x, float gravity_y) = nullptr;
  // The game's target frame rate the world steps at; without the slot, the game timer's.
  double (*target_fps)() = nullptr;
};

struct RoomInputSlots {
  // Keyboard, mouse and gesture events to the room's instances.
  void (*dispatch)(CRoomZT* room) = nullptr;
};

struct RoomUILayerSlots {
  // Positions every UI layer within the draw rectangle (mode 2).
  void (*position_layers)(const DrawRect& rect, int32_t mode) = nullptr;
  // Re-points the UI layer that referred to the source layer at its copy.
  void (*on_layer_copied)(CLayer* source, CLayer* destination) = nullptr;
};

struct RoomSystemServices {
  RoomEffectsSlots effects;
  RoomCollisionSlots collision;
  RoomDrawingSlots drawing;
  RoomAlarmSlots alarms;
  RoomPhysicsSlots physics;
  RoomInputSlots input;
  RoomUILayerSlots ui;
};
RoomSystemServices& GetRoomSystemServices();

// ---- Fan-outs. Each reaches a system only through the room's component for it (CRoomZTImpl); a room of
// another class has none and every system is skipped.

// Effects; the collision trees rebuilt; the views' cameras.
void RoomSystems_RoomStart(CRoomZT* room);
// Phase 0: input events.
void RoomSystems_Phase0(CRoomZT* room);
// Phase 1: effects, collision, the sequence elements, alarms, the physics world. Every hook runs, also in a
// room without instances; each applies its own conditions.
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
// Around the removal of the marked instances: more than 250 set the spatial-index flag and drop the trees;
// the end rebuilds them when the flag is set and clears it.
void RoomSystems_RemovalBegin(CRoomZT* room, int32_t removal_count);
void RoomSystems_RemovalEnd(CRoomZT* room);
// room_get_info's system keys: the draw settings, then "physicsWorld", "physicsGravityX",
// "physicsGravityY", "physicsPixToMeters".
void RoomSystems_WriteInfo(CRoomZT* room, QXObjectBase* info);

// Steps the room's physics world, when it has one, at the game's target frame rate truncated to whole steps.
void StepRoomPhysicsWorld(CRoomZT* room);
// Destroys the room's physics world; the room's pointer is null before the world's destructor runs.
void DestroyRoomPhysicsWorld(CRoomZT* room);
// The same, unless the room's physics switch is on: a physics room keeps its world.
void DestroyRoomPhysicsWorldUnlessEnabled(CRoomZT* room);
// Whether the room has a physics world.
bool RoomHasPhysicsWorld(CRoomZT* room);
// Fills the slots of the systems that belong to rooms and the objects below them: the alarm pass, the
// physics world step and the room draw settings of room_get_info.
void InstallRoomOwnSystemSlots();

// The physics settings of a room (null for a room without the component).
RoomPhysicsSettings* GetRoomPhysicsSettings(CRoomZT* room);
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
