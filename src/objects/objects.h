// Objects and instances: what other subsystems may use of them. Object resources, instances and events
// stand in the public headers beside this one; the subsystem's start-up, registration and alarms, and what
// instances need of the room runtime, are declared here. The rest of objects/ (the R-tree, targets, the
// builtins) is private.
//
//   object_resource.h  object resources, the object table, object handles and the post-load linking
//   instance.h         run-time instances, the id map, destruction, activation and the step bookkeeping
//   events.h           event numbering, event globals, dispatch lists and the script lookup of handlers
//   motion.h           the movement component, path following, rotated masks and the services motion reads
//   error_texts.h      the message texts raised at more than one site, in objects and above it
//   tilemap_targets.h  tilemap elements as collision targets, the one lookup rooms installs
//   path_resource.h    path resources, the path table, path values and the "PATH" chunk
//   motion_planning.h  grids, their search and the local planners
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace zt {

class CInstance;
class QXObjectBase;
struct BuiltinFamily;

// ---- Start-up, shutdown and registration

// Makes the subsystem's state in the installed runtime; the program makes every world at start-up.
void MakeObjectWorld();

// Makes the subsystem's state in the runtime. ShutdownObjectSystem releases every id-map entry, deletes the
// objects and leaves the state as a new runtime has it; a runtime's teardown releases them too.
void InitObjectSystem();
void ShutdownObjectSystem();

// The builtin families; they need a running VM and, but for kAlarmFamily, the subsystem's state. In
// their order: the "[[ObjectResource]]" prototype; the event variables with the object and event
// builtins; the "[[ZTObjectInstance]]" prototype with the indexed instance variable "alarm"; the
// instance variables on it.
extern const BuiltinFamily kObjectResourceFamily;
extern const BuiltinFamily kEventFamily;
extern const BuiltinFamily kInstancePrototypeFamily;
extern const BuiltinFamily kInstanceVariablesFamily;
// The instance builtins and the variables instance_count, instance_id and collision_space.
extern const BuiltinFamily kInstanceFamily;
// The calling instance's rows of the game family: move_wrap, motion_set, motion_add, distance_to_point,
// distance_to_object.
extern const BuiltinFamily kGameInstanceFamily;
// alarm_get and alarm_set.
extern const BuiltinFamily kAlarmFamily;
// The movement builtins, then the motion variables and toString on "[[ZTObjectInstance]]", which it makes
// when no earlier family has; it also adds the movement component's instance hooks.
extern const BuiltinFamily kMotionFamily;
// The instance sprite variables on "[[ZTObjectInstance]]", last of the sprite builtins; it also adds the
// sprite block's instance hooks (after motion's).
extern const BuiltinFamily kInstanceSpriteFamily;
// sprite_get_uvs (a negative frame reads the calling instance's image_index) and sprite_replace (it marks the
// boxes of the instances whose collisions use the sprite), at their places among the sprite builtins.
extern const BuiltinFamily kSpriteUVsFamily;
extern const BuiltinFamily kSpriteReplaceFamily;
// The skeleton builtins (registration step "RegisterSkeletonBuiltins"): the calling instance's skeleton
// instance, and the drawing and name lists of skeleton sprites.
extern const BuiltinFamily kSkeletonFamily;
// The path builtins, then the motion-planning builtins; it also gives motion the path table.
extern const BuiltinFamily kPathFamily;
// wad_write_paths; its step then registers the "PATH" chunk.
extern const BuiltinFamily kPathWriterFamily;
// The VM host hooks: numbers used as instances or objects, values to ids, display texts.
void InstallObjectHostHooks();
// The standard library's test for run-time instances (instanceof), and the events a skeleton's posing runs
// on its owner.
void InstallInstanceCalls();

// ---- Archives

// Registers the "OBJT" resource chunk and the object component readers ("ZT.Systems.collision",
// "ZT.Systems.spritemanager", "ZT.Systems.physics") with the archive loader; once per process, before any
// archive is read. A component reader that fails logs "Handler failed to parse chunk with ID: {}" at
// level 2 and ends the process with exit code 1.
void RegisterObjectArchiveReaders();

// ---- Post-load and step

// RunObjectPostLoadSteps (object_resource.h) is the objects' post-load hook: the room system appends it
// to the after-load hooks. The room step calls AlarmStep in its phase 1 and advances StepCounter.

// ---- Collisions

// The collision module: the instance component hooks, the post-load marking of objects and pairs and the
// options component "ZT.Systems.collision". Once, during builtin registration.
void InitCollisionModule();
// Phase 1 of the room step: the collision event pass, then the outside and boundary pass; nothing runs in
// a room with a physics world.
void Collision_OnStep(bool room_has_physics_world);
// Room start: the trees are rebuilt and the on-demand tracking marks cleared.
void Collision_OnRoomStart();
// A persistent room being suspended: the boxes still waiting for their tree upkeep are brought up to date
// while their instances are the current room's, so that none of them reaches the next room's trees.
void Collision_OnRoomSuspend();
// Before the marked instances of a step are collected (with their number) and after: more than 250 drop
// the trees, which are rebuilt afterwards.
void Collision_BeforeRemoveMarked(int32_t marked_count);
void Collision_AfterRemoveMarked();

// ---- Alarms

// The per-step alarm pass over the objects of the alarm dispatch lists.
void AlarmStep();

// Where a script's new instance goes: on the layer with that id (by depth when the room has none), or,
// without by_layer, at the depth.
struct InstancePlacement {
  bool by_layer = false;
  std::optional<int32_t> layer_id;
  int32_t depth = 0;
};

// ---- What instances need of the room runtime above them: the current room's instance lists and the few
// list operations that the room owns. The room runtime implements it and installs the current room with
// SetCurrentInstanceRoom; without a current room every query answers empty.

class InstanceRoom {
 public:
  virtual ~InstanceRoom() = default;

  // The room's active and deactivated lists. Callers keep indices, not iterators: events run between
  // their reads may append to either list.
  virtual const std::vector<CInstance*>& ActiveInstances() const = 0;
  virtual const std::vector<CInstance*>& DeactivatedInstances() const = 0;
  // The active instances of persistent objects, which the room system keeps apart from every room's lists so
  // that they pass from room to room. Empty by default.
  virtual const std::vector<CInstance*>& PersistentInstances() const;
  // Moves the instances whose activation changed between the two lists: one leaving the active list
  // leaves its object lists (CInstance::DetachFromObjectLists) and gets 0x80000; one leaving the
  // deactivated list rejoins them (CInstance::AttachToObjectLists) and loses 0x80000.
  virtual void BalanceLists() = 0;
  // Erases the instance from the room's lists (it is being freed with its activation change pending).
  virtual void RemoveFromLists(CInstance* instance) = 0;
  // The collision space of the layer with that id in this room, or none when there is no such layer.
  virtual std::optional<int32_t> LayerCollisionSpace(int32_t layer_id) const = 0;
  // Places the instance again on the room's layers according to its depth.
  virtual void UpdateInstanceDepth(CInstance* instance) = 0;
  // The room's width and height.
  virtual std::pair<int32_t, int32_t> RoomSize() const = 0;

  // What the instance builtins ask of the room's layers and creation. A room without layers (as the
  // defaults answer) has no layer of any name, keeps a moved instance off every layer and makes nothing.
  // The id of the layer with that name.
  virtual std::optional<int32_t> FindLayerByName(std::string_view name) const;
  // Takes the instance off its layer, gives it the layer id and puts it on that layer when the room has it.
  virtual void MoveInstanceToLayer(CInstance* instance, int32_t layer_id);
  // A new instance (fresh id) of the object at (x, y) with its creation run; an object index that names no
  // object raises "asset not found".
  virtual CInstance* CreateInstanceForScript(int32_t object_index, float x, float y,
                                             const InstancePlacement& placement, QXObjectBase* variables);
  // A fresh-id copy of the source, on the source's layer (by depth when the layer is gone).
  virtual CInstance* CopyInstanceForScript(CInstance* source, bool run_creation);
  // The instances of the instance elements of the layer with that id, in list order.
  virtual std::vector<CInstance*> InstancesOnLayer(int32_t layer_id) const;

  // What the outside-view and boundary-view events read of view v (0-7): nothing while the room's views
  // or that view are off; else the camera's view quadrilateral as a centre and two half axes (corners
  // c ± u ± v), brought up to date first, or no quadrilateral when the view has no camera.
  struct ViewQuad {
    float cx = 0, cy = 0, ux = 0, uy = 0, vx = 0, vy = 0;
  };
  struct ViewRegion {
    std::optional<ViewQuad> quad;
  };
  virtual std::optional<ViewRegion> EnabledViewRegion(int32_t view);
};

// The room whose runtime is current, or null. The room runtime sets it when a room starts or resumes.
InstanceRoom* GetCurrentInstanceRoom();
void SetCurrentInstanceRoom(InstanceRoom* room);

}  // namespace zt
