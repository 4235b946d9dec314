// How a system that keeps per-room state takes part in the room's life: it implements RoomSystem, overriding
// the hooks it takes part in, and installs one instance in its named slot at its registration step. The room
// fan-outs call the slots by name in their fixed order; an empty slot holds a RoomSystem whose hooks do
// nothing. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "rooms/layer_element.h"

namespace zt {

class CInstance;
class CLayer;
class CRoomZT;
class QXObjectBase;
class WAD;
class WADFile;
struct Matrix44;
struct ztval;

// A key of a sprite-frames track: where it starts and how long it lasts, in frames.
struct SpriteFramesTrackKey {
  float start = 0, length = 0;
};

// The UI-layer node that places an element on a UI layer (held by the element's UI slot).
struct UILayerNode {
  float x_offset = 0, y_offset = 0;
  float xscale = 1, yscale = 1;
};

// How a text element's text is laid out and coloured when drawn.
struct TextElementFrame {
  int32_t font_index;
  uint32_t colour;  // 24-bit BGR
  float alpha;
  int32_t halign, valign;
  float char_spacing, line_spacing, paragraph_spacing;
  float frame_width, frame_height;
  bool wrap;
  int32_t wrap_mode;
};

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

  // Layer effects: whether a value is a live effect instance.
  virtual bool IsLiveEffect(const ztval& effect) { return false; }
  // Physics: a new world for a room whose record asks for one (null: no world), and the frame rate the worlds
  // step at.
  virtual std::unique_ptr<CPhysicsWorld> MakeWorld(float pixels_to_metres, float gravity_x, float gravity_y) {
    return nullptr;
  }
  virtual double TargetFrameRate();

  // ---- Sequences (the sequences slot).
  // A text element's text, drawn under the current world matrix. Empty: the font system draws the frame.
  virtual void DrawSequenceText(const char* text, const TextElementFrame& frame);
  // Sprites whose frames a sequence times: the kind of the sequence's track (13: sprite frames; -1 when the
  // id names no sequence), whether it casts to a sequence track, its number of keys (following its linked
  // track when it has one) and the key in effect at a frame (false when there is none).
  virtual int32_t SpriteFramesTrackKind(int32_t sequence_id) { return -1; }
  virtual bool IsSequenceTrack(int32_t sequence_id) { return false; }
  virtual int32_t SpriteFramesKeyCount(int32_t sequence_id) { return 0; }
  virtual bool SpriteFramesKeyAt(int32_t sequence_id, int32_t frame, SpriteFramesTrackKey* out) { return false; }

  // ---- Particle systems (the effects slot).
  // Moves the systems whose depth changed this step to elements at their new depth (the active-list update).
  virtual void RehomePendingParticleSystems() {}

  // ---- UI layers (the UI-layers slot). Empty: no layer has a UI layer.
  // The UI layer whose room layer is this layer, or null.
  virtual void* FindUILayer(const CLayer* layer) { return nullptr; }
  // Its x and y offset.
  virtual float* UILayerXOffset(void* ui_layer) { return nullptr; }
  virtual float* UILayerYOffset(void* ui_layer) { return nullptr; }
  // Re-runs the UI layer's positioning with its stored rectangle and flag.
  virtual void RepositionUILayer(void* ui_layer) {}
  // Positions the UI layer of that exact name: within the screen area for kind 2, else within the viewport
  // area of the current room's views.
  virtual void PositionUILayerByName(std::string_view name, int32_t ui_kind) {}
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
// Effects holds the particle systems; LayerEffects the filters and script effects on layers (room start, the
// phase-1 step, room end, the hooks around each drawn layer and the live-effect test of copied layers).
enum class RoomSystemId : uint8_t {
  Effects, LayerEffects, Collision, Drawing, Sequences, Alarms, Physics, Input, UILayers, Count };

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
// Once per kind, at the owner's registration step; another row for a component that has one ends the
// process (the same row again changes nothing).
void RegisterLayerElementKind(const LayerElementKindRow& row);
// The registered writer of a layer component, or null.
LayerComponentWriter FindLayerElementWriter(std::string_view component);

// Puts the system in its slot, replacing (and destroying) the one there; null empties the slot.
void InstallRoomSystem(RoomSystemId id, std::unique_ptr<RoomSystem> system);
// The system in the slot (the empty one when none is installed).
RoomSystem& GetRoomSystem(RoomSystemId id);

}  // namespace zt
