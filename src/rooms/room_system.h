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
class CLayerParticleElement;
class CLayerSequenceElement;
class CRoomZT;
class QXObjectBase;
class WAD;
class WADFile;
struct Matrix44;
struct ztval;

// The play state of a running sequence: what the sequence elements read and write of it.
struct SequencePlayState {
  int32_t slot = -1;
  int32_t sequence_index = -1;
  float head_position = 0;
  float previous_head_position = 0;
  float head_direction = 1;
  float speed_scale = 1;
  bool paused = false;
  bool finished = false;
  bool started = false;
  bool wrapped_this_step = false;
  void* evaluation_tree = nullptr;  // built by the sequence system at the first update
};

// A sequence resource as the elements see it.
struct SequenceView {
  float playback_speed = 0;
  int32_t speed_type = 0;  // 0: playback speed per second, else per step
  float origin_x = 0, origin_y = 0;
  float length = 0;  // frames
  float width = 0, height = 0;  // the size the sequence's description gives it
  int32_t index = -1;
  const void* resource = nullptr;  // the sequence system's own record
};

// What the sequence appliers read of the element that plays an instance: its id, its tint (blend in the low
// 24 bits, BGR) and alpha, what scripts changed since the last step (0x100 rotation, 0x400 colour, 0x4000
// position, 0x8000 scale) and its layer's offset.
struct SequenceElementState {
  int32_t id = -1;
  uint32_t blend = 0xFFFFFFFF;
  float alpha = 1;
  int32_t change_mask = 0;
  float layer_x = 0, layer_y = 0;
};

// The event functions a sequence may define, by kind.
inline constexpr int32_t kSequenceEventCreate = 0;
inline constexpr int32_t kSequenceEventDestroy = 1;
inline constexpr int32_t kSequenceEventCleanUp = 12;
inline constexpr int32_t kSequenceEventPreCreate = 14;

// An emitter of a running particle system, as a particle track reads it.
struct ParticleEmitterView {
  uint32_t flags = 0;  // 0x1: made from the system's asset; 0x4: enabled
  int32_t mode = 0;    // 0 stream, 1 burst
  float delay = 0;     // remaining start delay, in steps
  int32_t particle_type = -1;
  int32_t burst_count = 0;
};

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

  // ---- Sequences (the sequences slot). The sequence-instance table: a new instance with its slot (null
  // when full), the instance in a slot, the release of an instance and its slot. Empty: no instance, and
  // a sequence element then does nothing.
  virtual SequencePlayState* CreateSequenceInstance() { return nullptr; }
  virtual SequencePlayState* GetSequenceInstance(int32_t slot) { return nullptr; }
  virtual void DestroySequenceInstance(int32_t slot) {}
  // The sequence resource of an index, or null.
  virtual const SequenceView* FindSequence(int32_t index) { return nullptr; }
  virtual void CallSequenceInstanceEvent(SequencePlayState* instance, int32_t kind) {}
  // Applies the sequence's playback mode to the instance's head position and direction; answers whether
  // the instance has finished and sets wrapped. Empty: the instance stays as finished as it was.
  virtual bool ApplySequencePlaybackMode(const SequenceView* sequence, SequencePlayState* instance, bool* wrapped);
  virtual void BuildSequenceEvaluationTree(SequencePlayState* instance, const SequenceView* sequence, int32_t layer_id) {}
  // Applies the evaluated tracks under the transform (row vectors).
  virtual void ApplySequenceTracks(const SequenceElementState& element, const SequenceView* sequence,
                                   SequencePlayState* instance, const Matrix44& transform) {}
  // The finish handling of an instance that reached its end.
  virtual void FinishSequenceInstance(SequencePlayState* instance) {}
  // The pending message events and moments of the step: emptied, collected per element, dispatched once.
  virtual void ClearPendingSequenceEvents() {}
  virtual void CollectSequenceEvents(SequencePlayState* instance, const SequenceView* sequence, int32_t element_id,
                                     double fps) {}
  virtual void DispatchSequenceEvents() {}
  // What the layer-sequence builtins ask beyond the play state: the sequence index a value designates (the
  // "sequence_id" conversion; it raises for a value that designates none), pausing and resuming an instance
  // with its sounds, and the script values of an instance and of a sequence (-1 when there is none).
  virtual int32_t SequenceIndexOfValue(const ztval& value);
  virtual void PauseSequenceInstance(SequencePlayState* instance) {}
  virtual void ResumeSequenceInstance(SequencePlayState* instance) {}
  virtual ztval SequenceInstanceValue(SequencePlayState* instance);
  virtual ztval SequenceValue(int32_t index);
  // The stacks of sequences being evaluated and being drawn.
  virtual void PushEvaluatingSequence(const SequenceView* sequence) {}
  virtual void PopEvaluatingSequence() {}
  virtual void PushDrawingSequence(const SequenceView* sequence) {}
  virtual void PopDrawingSequence() {}
  // Draws the evaluated tracks of an instance under the current world matrix.
  virtual void DrawSequenceInstance(const DrawRect& rect, CLayer* layer, CLayerSequenceElement* element,
                                    SequencePlayState* instance, const SequenceView* sequence) {}
  // The instance timeline step after the sequence elements: advances every active instance's timeline and
  // runs each moment passed with RunTimelineMoment.
  virtual void InstanceTimelineStep(CRoomZT* room) {}
  // A moment of a timeline resource: its script and its time; false when the timeline index names no
  // timeline or the moment has no script.
  virtual bool TimelineMoment(int32_t timeline_index, int32_t moment_index, ztval* script, double* time) {
    return false;
  }
  // Sets an instance's timeline position, making its timeline record when it has none.
  virtual void SetTimelinePosition(CInstance* instance, float position) {}
  // A text element's text, drawn under the current world matrix. Empty: the font system draws the frame.
  virtual void DrawSequenceText(const char* text, const TextElementFrame& frame);
  // Sprites whose frames a sequence times: the kind of the sequence's track (13: sprite frames; -1 when the
  // id names no sequence), whether it casts to a sequence track, its number of keys (following its linked
  // track when it has one) and the key in effect at a frame (false when there is none).
  virtual int32_t SpriteFramesTrackKind(int32_t sequence_id) { return -1; }
  virtual bool IsSequenceTrack(int32_t sequence_id) { return false; }
  virtual int32_t SpriteFramesKeyCount(int32_t sequence_id) { return 0; }
  virtual bool SpriteFramesKeyAt(int32_t sequence_id, int32_t frame, SpriteFramesTrackKey* out) { return false; }

  // ---- Particle systems (the effects slot). Empty: no system, and a particle element does nothing.
  // The running particle system with that id, or null.
  virtual void* FindParticleSystem(int32_t id) { return nullptr; }
  // Draws the system at a transform when it is visible; blend is the element's blend word.
  virtual void DrawParticleSystem(void* system, float x, float y, float xscale, float yscale, float angle,
                                  uint32_t blend, float alpha) {}
  // The element's step: updates the system when its automatic update is on.
  virtual void UpdateParticleSystem(void* system) {}
  // One step of the system whatever its automatic update (a sequence's particle track steps its own).
  virtual void StepParticleSystem(void* system) {}
  virtual bool ParticleAssetExists(int32_t asset) { return false; }
  // Makes a running system from the asset on the layer for the element; its id, or -1.
  virtual int32_t InstantiateParticleAsset(int32_t asset, CLayer* layer, CLayerParticleElement* element) {
    return -1;
  }
  // A system's name (kept by the particle system while the system lives), or null, and its script object.
  virtual const char* ParticleSystemName(int32_t id) { return nullptr; }
  virtual ztval ParticleSystemValue(int32_t id);
  // What sequences' particle tracks and keys ask. The asset table: an asset's script handle (the int32 -1
  // for an index that names none) and the asset index a value designates through its resource reference
  // (-1 for none; never raises).
  virtual ztval ParticleAssetValue(int32_t asset);
  virtual int32_t ParticleAssetIndexOfValue(const ztval& value) { return -1; }
  // A running system made from the asset (no asset for an index outside the table) at a depth of the current
  // room, its burst emitters without a pending delay fired at once: its id, or -1.
  virtual int32_t InstantiateParticleAssetAtDepth(int32_t asset) { return -1; }
  // The end of a running system, with its layer element; the switches that let the room update and draw it
  // by itself; its transform; its drawing under the current world matrix in a colour (24-bit BGR) and alpha.
  virtual void DestroyParticleSystem(void* system) {}
  virtual void SetParticleSystemAutomatic(void* system, bool update, bool draw) {}
  virtual void SetParticleSystemTransform(void* system, const Matrix44& transform) {}
  virtual void DrawTransformedParticleSystem(void* system, uint32_t colour, float alpha) {}
  // The system's emitters in order; a new remaining delay drawn from an emitter's delay range (returned); a
  // burst of `count` particles of a type from an emitter; whether a type id names a live particle type.
  virtual int32_t ParticleEmitterCount(void* system) { return 0; }
  virtual ParticleEmitterView ParticleEmitter(void* system, int32_t emitter) { return {}; }
  virtual float ResetParticleEmitterDelay(void* system, int32_t emitter) { return 0; }
  virtual void BurstParticles(void* system, int32_t emitter, int32_t type, int32_t count) {}
  virtual bool ParticleTypeExists(int32_t type) { return false; }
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

// The sequence layers rooms own: phase 1 updates the room's sequence elements and runs the instance
// timeline step. The sequence system derives from it and fills in the sequence hooks.
class RoomSequenceSystem : public RoomSystem {
 public:
  void Step(CRoomZT* room) override;
};

// Runs one timeline moment's script with the instance object as self and the event globals set to (the
// timeline, 100000, the moment's time), restored afterwards also when the script throws. Nothing while a
// room change, restart or game end is pending, or when the timeline or the moment's script is missing.
void RunTimelineMoment(QXObjectBase* instance, int32_t timeline_index, int32_t moment_index);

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
// Once per kind, at the owner's registration step; a second row for one component ends the process.
void RegisterLayerElementKind(const LayerElementKindRow& row);
// The registered writer of a layer component, or null.
LayerComponentWriter FindLayerElementWriter(std::string_view component);

// Puts the system in its slot, replacing (and destroying) the one there; null empties the slot.
void InstallRoomSystem(RoomSystemId id, std::unique_ptr<RoomSystem> system);
// The system in the slot (the empty one when none is installed).
RoomSystem& GetRoomSystem(RoomSystemId id);

}  // namespace zt
