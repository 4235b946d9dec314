// How a system that keeps per-room state takes part in the room's life: it implements RoomSystem, overriding
// the hooks it takes part in, and installs one instance in its named slot at its registration step. The room
// fan-outs call the slots by name in their fixed order; an empty slot holds a RoomSystem whose hooks do
// nothing. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

namespace zt {

class CLayer;
class CRoomZT;
class QXObjectBase;
class WADFile;
struct ztval;

// Four floats {left, top, right, bottom} of the pass being drawn.
using DrawRect = std::array<float, 4>;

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

class RoomSystem {
 public:
  virtual ~RoomSystem() = default;

  // Room start, when the room's instances have been made from its definitions.
  virtual void OnRoomStart(CRoomZT* room) {}
  // The system's pass in its phase of the room update (input in phase 0, drawing in phase 2, the others in
  // phase 1).
  virtual void Step(CRoomZT* room) {}
  // Room end, after the runtime's instances are cleared; and the discarding of a working copy.
  virtual void OnRoomEnd(CRoomZT* room) {}
  virtual void OnDiscard(CRoomZT* room) {}
  // CRoomZT::CopyFrom.
  virtual void OnCopy(CRoomZT* destination, const CRoomZT* source) {}
  // Around a removal pass of more than 250 marked instances.
  virtual void OnRemovalBegin(int32_t removal_count) {}
  virtual void OnRemovalEnd() {}
  // room_get_info: the system's keys on the info struct.
  virtual void WriteInfo(CRoomZT* room, QXObjectBase* info) {}

  // Around each drawn layer and each draw-event pass over it, after the layer's own script.
  virtual void OnLayerBegin(const DrawRect& rect, CRoomZT* room, CLayer* layer, int32_t event_type,
                            int32_t event_subtype) {}
  virtual void OnLayerEnd(CRoomZT* room, CLayer* layer, int32_t event_type, int32_t event_subtype) {}
  // A layer copied into another room, after the layer's scripts, effect record and UI-layer slot are copied.
  virtual void OnLayerCopied(CRoomZT* destination_room, CLayer* source, CLayer* destination) {}

  // Effects: whether a value is a live effect instance.
  virtual bool IsLiveEffect(const ztval& effect) { return false; }
  // Physics: a new world for a room whose record asks for one (null: no world), and the frame rate the worlds
  // step at.
  virtual std::unique_ptr<CPhysicsWorld> MakeWorld(float pixels_to_metres, float gravity_x, float gravity_y) {
    return nullptr;
  }
  virtual double TargetFrameRate();
};

// The physics glue rooms own: the world steps in phase 1 at the slot's target frame rate, dies at room end
// unless the room has physics enabled and always when a working copy is discarded, is cloned with the
// settings when a room is copied, and room_get_info lists the settings. The physics system derives from it
// and makes the worlds.
class RoomPhysicsSystem : public RoomSystem {
 public:
  void Step(CRoomZT* room) override;
  void OnRoomEnd(CRoomZT* room) override;
  void OnDiscard(CRoomZT* room) override;
  void OnCopy(CRoomZT* destination, const CRoomZT* source) override;
  void WriteInfo(CRoomZT* room, QXObjectBase* info) override;
};

// The slots, one per system that takes part in the fan-outs.
enum class RoomSystemId : uint8_t { Effects, Collision, Drawing, Sequences, Alarms, Physics, Input, UILayers, Count };

// One kind of layer element, registered by the system that owns it: the layer component of the room record
// that holds the kind's records, and the reader that makes an element of each record and adds it to the layer
// being read (ids in record order, no run-time initialisation: that comes when the room starts). The
// element's class gives the rest: its run-time initialisation, update, drawing and room end.
struct LayerElementKindRow {
  std::string_view component;
  bool (*read)(WADFile& wad, int32_t position, CRoomZT* room, CLayer* layer);
};
// Once per kind, at the owner's registration step; a second row for one component ends the process.
void RegisterLayerElementKind(const LayerElementKindRow& row);

// Puts the system in its slot, replacing (and destroying) the one there; null empties the slot.
void InstallRoomSystem(RoomSystemId id, std::unique_ptr<RoomSystem> system);
// The system in the slot (the empty one when none is installed).
RoomSystem& GetRoomSystem(RoomSystemId id);

}  // namespace zt
