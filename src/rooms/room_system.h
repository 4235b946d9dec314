// How a system that keeps per-room state takes part in the room's life: it implements RoomSystem, overriding
// the hooks it takes part in, and installs one instance in its named slot at its set-up. The room fan-outs
// call the slots by name in their fixed order; an empty slot holds a RoomSystem whose hooks do nothing. A
// system that puts elements of its own kind on layers registers the kind's layer component here too. Main
// thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "rooms/layer_element.h"

namespace zt {

class CLayer;
class CRoomZT;
class QXObjectBase;
class WAD;
class WADFile;

// What a slot's system keeps in one room between its hooks (the physics world): the room owns it and destroys
// it with itself, and a copy of the room gets a clone.
class RoomSlotState {
 public:
  virtual ~RoomSlotState();
  virtual std::unique_ptr<RoomSlotState> Clone() const = 0;
};

class RoomSystem {
 public:
  virtual ~RoomSystem();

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
  // The room's active lists brought up to date (deferred activations and depth changes applied).
  virtual void OnActiveListsUpdated(CRoomZT* room) {}
  // Around a removal pass of more than 250 marked instances.
  virtual void OnRemovalBegin(int32_t removal_count) {}
  virtual void OnRemovalEnd() {}
  // room_get_info: the system's keys on the info struct.
  virtual void WriteInfo(CRoomZT* room, QXObjectBase* info) {}

  // Around each drawn layer and each draw-event pass over it, after the layer's own script.
  virtual void OnLayerBegin(const DrawRect& rect, CRoomZT* room, CLayer* layer, int32_t event_type,
                            int32_t event_subtype) {}
  virtual void OnLayerEnd(CRoomZT* room, CLayer* layer, int32_t event_type, int32_t event_subtype) {}
  // A layer copied into another room: after its scripts and effect record are copied (the effects' turn),
  // then after its UI-layer slot is (the UI layers' turn).
  virtual void OnLayerCopied(CRoomZT* destination_room, CLayer* source, CLayer* destination) {}
  // A layer of a UI kind made visible by layer_set_visible.
  virtual void OnLayerShown(CLayer* layer) {}

  // A new state for a room whose record asks for one, once the record's settings are in the room (the
  // physics slot's world); null makes none, and the room keeps what it had.
  virtual std::unique_ptr<RoomSlotState> MakeRoomState(CRoomZT* room);
};

// The slots, one per system that takes part in the fan-outs. Particles re-homes the systems whose depth
// changed when the active lists are updated; LayerEffects holds the filters and script effects on layers
// (room start, the phase-1 step, room end, the hooks around each drawn layer and the layers copied).
enum class RoomSystemId : uint8_t {
  Particles, LayerEffects, Collision, Drawing, Sequences, Alarms, Physics, Input, UILayers, Count };

// One kind of layer element, registered by the system that owns it: the layer component of the room record
// that holds the kind's records, and the reader that makes an element of each record and adds it to the layer
// being read (ids in record order, no run-time initialisation: that comes when the room starts), and the
// writer of the component from a layer description (component_records.h). The element's class gives the
// rest: its run-time initialisation, update, drawing and room end.
using LayerComponentWriter = bool (*)(QXObjectBase* layer_description, WAD& writer);
struct LayerElementKindRow {
  std::string_view component;
  bool (*read)(WADFile& wad, int32_t position, CRoomZT* room, CLayer* layer);
  LayerComponentWriter write = nullptr;
};
// Once per kind, at the owner's set-up; another row for a component that has one ends the process (the same
// row again changes nothing).
void RegisterLayerElementKind(const LayerElementKindRow& row);
// The registered writer of a layer component, or null.
LayerComponentWriter FindLayerElementWriter(std::string_view component);

// A room's physics settings as its record gives them, and the state the physics slot keeps beside them (the
// world).
struct RoomPhysicsSettings {
  bool enabled = false;
  float gravity_x = 0, gravity_y = 0;
  float pixels_to_metres = 1.0f;
  std::unique_ptr<RoomSlotState> world;
};
// Null for a room without the component (one of another class than the room runtime's).
RoomPhysicsSettings* GetRoomPhysicsSettings(CRoomZT* room);

// The physics slot's part that is the room's own, in the slot from the room system's start: the state dies at
// room end unless the room has physics enabled and always when a working copy is discarded, the settings
// are copied with a clone of the state when a room is copied, and room_get_info lists the settings. The
// physics system derives from it and makes and steps the worlds.
class RoomPhysicsSettingsSystem : public RoomSystem {
 public:
  void OnRoomEnd(CRoomZT* room) override;
  void OnDiscard(CRoomZT* room) override;
  void OnCopy(CRoomZT* destination, const CRoomZT* source) override;
  void WriteInfo(CRoomZT* room, QXObjectBase* info) override;
};

// Puts the system in its slot, replacing (and destroying) the one there; null empties the slot.
void InstallRoomSystem(RoomSystemId id, std::unique_ptr<RoomSystem> system);
// The system in the slot (the empty one when none is installed).
RoomSystem& GetRoomSystem(RoomSystemId id);

}  // namespace zt
