// Sequence and particle layer elements, the phase-1 sequence update and timeline moments.
#include "rooms/sequence_element.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "archive/component_records.h"
#include "core/function.h"
#include "core/log.h"
#include "core/name_table.h"
#include "core/script_object.h"
#include "gfx/render_state.h"
#include "objects/events.h"
#include "rooms/element_placement.h"
#include "rooms/layer_manager.h"
#include "rooms/room.h"
#include "rooms/room_systems.h"
#include "rooms/room_world.h"
#include "rooms/rooms.h"
#include "script/registry.h"
#include "script/script.h"
#include "shell/game_timer.h"
#include "stdlib/matrix44.h"

namespace zt {
namespace {

// Runs the sequence and particle elements of room layers and the scripts of timeline moments.
// Records read from an archive become elements, RuntimeInit gives a sequence element a playing
// instance, and from then on the element knows it only by its slot number. The room's sequence
// list holds the ids of such elements; UpdateSequenceLayers walks it, advances each instance, and
// dispatches the collected events once all have moved. Drawing uses the evaluation tree that the
// update builds, so an instance without one draws nothing. Scripts run at many of these steps and
// can destroy elements and instances, so code after such a call looks them up again by id or slot.
constexpr int32_t kTimelineEventType = 100000;

// Stores each value as a real, also for integer fields such as the sequence index.
void SetNumber(QXObjectBase* info, const char* key, double value) {
  info->SetOwnValue(InternName(key), MakeRealValue(value));
}
// Drops the fraction towards zero: 12.75 gives 12 and -2.7 gives -2.
double Truncated(float value) { return std::trunc(static_cast<double>(value)); }

// Null for a null room as well as for a room of another class, so callers test only the returned
// list.
std::vector<int32_t>* SequenceList(CRoomZT* room) {
  auto* impl = dynamic_cast<CRoomZTImpl*>(room);
  return impl != nullptr ? impl->GetSequenceInstanceList() : nullptr;
}

// Takes out one entry and keeps the order of the rest: removing 4 from 4, 7, 4 leaves 7, 4. A
// value that is not in the list changes nothing.
void RemoveFirst(std::vector<int32_t>& list, int32_t value) {
  const auto at = std::find(list.begin(), list.end(), value);
  if (at != list.end()) list.erase(at);
}

// Falls back to 60 while there is no game timer, so speeds per second still convert to a step.
double TargetFps() {
  const GameTimer* timer = GetGameTimer();
  return timer != nullptr ? timer->GetTargetFPS() : 60.0;
}

// Puts the world matrix back when the scope ends.
class WorldMatrixRestore {
 public:
  // Reads the matrix in force at construction, so the object must be made before the world matrix
  // is changed. Copying is disabled because a second destructor would put the old matrix back
  // again at another time.
  WorldMatrixRestore() { GetMatrix(kMatrixWorld, &saved_); }
  ~WorldMatrixRestore() { SetMatrix(kMatrixWorld, &saved_); }
  WorldMatrixRestore(const WorldMatrixRestore&) = delete;
  WorldMatrixRestore& operator=(const WorldMatrixRestore&) = delete;
  const Matrix44& saved() const { return saved_; }

 private:
  Matrix44 saved_;
};

// The systems are looked up at each call: the calls run scripts, which may install systems.
RoomSystem& Sequences() { return GetRoomSystem(RoomSystemId::Sequences); }
// Particle systems are reached through the Effects slot; there is no slot of their own in use
// here.
RoomSystem& Particles() { return GetRoomSystem(RoomSystemId::Effects); }

// One sequence element's update (the steps of UpdateSequenceLayers).
void UpdateSequenceElement(CRoomZT* room, CLayerSequenceElement* element, CLayer* layer, double fps) {
  // Copied first, since the id is needed for the lookup after scripts may have destroyed the
  // element.
  const int32_t element_id = element->id;
  SequencePlayState* instance = Sequences().GetSequenceInstance(element->instance_slot);
  if (instance == nullptr) return;
  // A paused instance that has not started still passes, so its evaluation tree gets built and it
  // can be drawn. A nonzero force_update lets a paused or finished one through for a single pass,
  // which applies its tracks without moving the head.
  if (element->force_update == 0 && ((instance->paused && instance->started) || instance->finished)) return;
  instance->wrapped_this_step = false;
  if (!instance->started) {
    const int32_t slot = element->instance_slot;
    if (const SequenceView* sequence = Sequences().FindSequence(instance->sequence_index)) {
      // The sequence is on the evaluating stack only while the tree is built and is taken off
      // before any return below; the stack must be balanced on every path.
      Sequences().PushEvaluatingSequence(sequence);
      Sequences().BuildSequenceEvaluationTree(instance, sequence, layer != nullptr ? layer->id : -1);
      Sequences().PopEvaluatingSequence();
    }
    // The walk's create events may have destroyed the element and its instance: look both up again.
    if (AsSequenceElement(CLayerManager::GetElementFromID(room, element_id)) != element ||
        element->instance_slot != slot || Sequences().GetSequenceInstance(slot) != instance) {
      return;
    }
    // Set only after the lookups agree, so a destroyed instance is never written to. The tree is
    // therefore built once per instance.
    instance->started = true;
  }
  // Looked up anew, because the create events may have changed the sequences since the lookup
  // above.
  const SequenceView* sequence = Sequences().FindSequence(instance->sequence_index);
  if (sequence == nullptr) {
    // The request is dropped even though nothing was applied; otherwise it would get a paused
    // instance past the check above at every step.
    element->force_update = 0;
    return;
  }
  Sequences().PushEvaluatingSequence(sequence);
  // Must be taken before the head moves, or the two positions would be equal and the distance
  // covered in this step lost.
  instance->previous_head_position = instance->head_position;
  // Kept in a local, so the event collection below goes by the state before the playback mode and
  // the tracks were applied.
  const bool moving = !instance->paused && !instance->finished;
  if (moving) {
    double step = sequence->playback_speed;
    // Speed type 0 counts per second, any other type per step. A playback speed of 30 at 60 fps
    // moves the head by 0.5 with direction 1 and scale 1; with another type it moves by 30. A
    // frame rate of 0 gives no movement instead of a division by zero.
    if (sequence->speed_type == 0) step = fps != 0 ? step / fps : 0;
    instance->head_position += static_cast<float>(instance->head_direction * instance->speed_scale * step);
  }
  bool wrapped = false;
  // Runs after the head has moved, and also for a forced pass in which it has not. The result is
  // held back in a local until the end of the update.
  const bool finished = Sequences().ApplySequencePlaybackMode(sequence, instance, &wrapped);
  instance->wrapped_this_step = wrapped;
  const float layer_x = layer != nullptr ? layer->x : 0, layer_y = layer != nullptr ? layer->y : 0;
  Matrix44 transform;
  // The product is worked out only when some part of the placement differs from the neutral one;
  // otherwise the matrix is passed on as constructed.
  if (sequence->origin_x != 0 || sequence->origin_y != 0 || element->x != 0 || element->y != 0 || element->angle != 0 ||
      element->xscale != 1 || element->yscale != 1 || layer_x != 0 || layer_y != 0) {
    // The order matters: the origin moves to zero first, so scaling and rotation turn about it,
    // and the position comes last. With origin x 10, xscale 2, no angle, element x 100 and layer x
    // 5, a point at x 15 lands at (15 - 10) * 2 + 105 = 115.
    transform = TranslationMatrix(-sequence->origin_x, -sequence->origin_y) * ScaleMatrix(element->xscale, element->yscale) *
                RotationMatrixDegrees(element->angle) * TranslationMatrix(element->x + layer_x, element->y + layer_y);
  }
  // The force_update value goes along as the change mask, so it must not be cleared before the
  // tracks are applied.
  const SequenceElementState state{.id = element_id,
                                   .blend = element->blend,
                                   .alpha = element->alpha,
                                   .change_mask = element->force_update,
                                   .layer_x = layer_x,
                                   .layer_y = layer_y};
  Sequences().ApplySequenceTracks(state, sequence, instance, transform);
  // A forced pass over a paused or finished instance collects no events, as its head has not
  // moved.
  if (moving) Sequences().CollectSequenceEvents(instance, sequence, element_id, fps);
  // Called before the flag is stored, so during this call the instance still shows the finished
  // state it had before this step.
  if (finished) Sequences().FinishSequenceInstance(instance);
  instance->finished = finished;
  element->force_update = 0;
  Sequences().PopEvaluatingSequence();
}

}  // namespace

// Null for a null pointer and for an element of another kind, so the result of a lookup by id can
// be passed in unchecked.
CLayerSequenceElement* AsSequenceElement(CLayerElement* element) { return dynamic_cast<CLayerSequenceElement*>(element); }

// Goes by the layer target room, which need not be the current room, and compares the sequence set
// on the element. Listed ids whose element is gone are passed over.
bool TargetRoomPlaysSequence(int32_t sequence_index) {
  CRoomZT* room = GetLayerTargetRoom();
  const std::vector<int32_t>* list = room != nullptr ? SequenceList(room) : nullptr;
  if (list == nullptr) return false;
  for (const int32_t id : *list) {
    const CLayerSequenceElement* element = AsSequenceElement(CLayerManager::GetElementFromID(room, id));
    if (element != nullptr && element->sequence_index == sequence_index) return true;
  }
  return false;
}

// Tries the cached id first and walks every layer only when that element no longer holds the slot.
// Pass the slot of a real instance: -1 also matches a sequence element that has none.
int32_t FindSequenceElementPlaying(int32_t instance_slot, int32_t cached_id) {
  CRoomZT* room = GetCurrentRoom();
  if (room == nullptr) return -1;
  const auto plays = [&](CLayerElement* element) {
    const CLayerSequenceElement* sequence_element = AsSequenceElement(element);
    return sequence_element != nullptr && sequence_element->instance_slot == instance_slot;
  };
  if (cached_id != -1 && plays(CLayerManager::GetElementFromID(room, cached_id))) return cached_id;
  for (CLayer* layer = room->first_layer; layer != nullptr; layer = layer->next) {
    for (CLayerElement* element = layer->first_element; element != nullptr; element = element->next) {
      if (plays(element)) return element->id;
    }
  }
  return -1;
}
CLayerParticleElement* AsParticleElement(CLayerElement* element) { return dynamic_cast<CLayerParticleElement*>(element); }

// ---- Sequence elements

std::unique_ptr<CLayerSequenceElement> NewCLayerSequenceElement() {
  auto element = std::make_unique<CLayerSequenceElement>();
  // Clone and the archive reader also make their elements through this function, so those carry
  // the type id of their kind too.
  element->type_id = LayerElementTypeId<CLayerSequenceElement>();
  return element;
}

void CLayerSequenceElement::Draw(const DrawRect& rect, CLayer* on_layer) {
  SequencePlayState* instance = Sequences().GetSequenceInstance(instance_slot);
  if (instance == nullptr || instance->evaluation_tree == nullptr) return;
  const SequenceView* sequence = Sequences().FindSequence(instance->sequence_index);
  if (sequence == nullptr) return;
  // Declared before the drawing scope, so it is destroyed after it: the sequence leaves the
  // drawing stack first, then the world matrix goes back. It stays empty when the placement is
  // neutral and the matrix is left alone.
  std::unique_ptr<WorldMatrixRestore> restore;
  if (x != 0 || y != 0 || angle != 0 || xscale != 1 || yscale != 1) {
    restore = std::make_unique<WorldMatrixRestore>();
    // The element's placement is put in front of the world matrix already in force, so it adds to
    // that transform rather than replacing it.
    const Matrix44 world = ScaleMatrix(xscale, yscale) * RotationMatrixDegrees(angle) * TranslationMatrix(x, y) *
                           restore->saved();
    SetMatrix(kMatrixWorld, &world);
  }
  // A type error raised by the drawing passes through: the sequence leaves the drawing stack all the same.
  struct DrawingScope {
    explicit DrawingScope(const SequenceView* sequence) { Sequences().PushDrawingSequence(sequence); }
    ~DrawingScope() { Sequences().PopDrawingSequence(); }
    DrawingScope(const DrawingScope&) = delete;
    DrawingScope& operator=(const DrawingScope&) = delete;
  } drawing(sequence);
  Sequences().DrawSequenceInstance(rect, on_layer, this, instance, sequence);
}

std::unique_ptr<CLayerElement> CLayerSequenceElement::Clone() const {
  auto copy = NewCLayerSequenceElement();
  CopyCommonTo(*copy);
  copy->sequence_index = sequence_index;
  // The copy gets an instance of its own in RuntimeInit. Were the slot shared, the RoomEnd of one
  // element would destroy the instance the other still plays.
  copy->instance_slot = -1;
  copy->image_speed = image_speed;
  copy->speed_type = speed_type;
  copy->xscale = xscale;
  copy->yscale = yscale;
  copy->angle = angle;
  copy->blend = blend;
  copy->alpha = alpha;
  copy->x = x;
  copy->y = y;
  // This is the element's starting position, not how far its running instance has come, so the
  // copy starts where the source started.
  copy->head_position = head_position;
  return copy;
}

void CLayerSequenceElement::RoomEnd(CRoomZT* room) {
  // The id leaves the list even when the element has no instance, so this comes before the slot
  // check.
  if (std::vector<int32_t>* list = SequenceList(room)) RemoveFirst(*list, id);
  if (instance_slot < 0) return;
  const int32_t slot = instance_slot;
  // Cleared before the clean-up event runs its script: code reached from there finds an element
  // without an instance, and a nested RoomEnd returns early instead of destroying the slot twice.
  instance_slot = -1;
  if (SequencePlayState* instance = Sequences().GetSequenceInstance(slot)) {
    Sequences().CallSequenceInstanceEvent(instance, kSequenceEventCleanUp);
  }
  // Comes after the event, which still needs the instance.
  Sequences().DestroySequenceInstance(slot);
}

void CLayerSequenceElement::RuntimeInit(CRoomZT* room, CLayer*) {
  std::vector<int32_t>* list = SequenceList(room);
  if (list == nullptr) return;
  SequencePlayState* instance = Sequences().CreateSequenceInstance();
  if (instance == nullptr) {
    log::GetDefaultLogger()->Log(log::Level::Verbose, "Couldn't create new sequence instance for layer element\n");
    return;
  }
  instance->sequence_index = sequence_index;
  instance->head_position = head_position;
  // With an unknown sequence the instance keeps the speed scale it was created with.
  if (Sequences().FindSequence(sequence_index) != nullptr) instance->speed_scale = image_speed;
  // The id and the slot are both set before the first event, so its script can already find the
  // element and its instance. The list order is also the order of the updates.
  list->push_back(id);
  instance_slot = instance->slot;
  Sequences().CallSequenceInstanceEvent(instance, kSequenceEventPreCreate);
  // The pre-create event may have ended the instance's element; look the instance up again.
  if (SequencePlayState* again = Sequences().GetSequenceInstance(instance_slot)) {
    Sequences().CallSequenceInstanceEvent(again, kSequenceEventCreate);
  }
  initialised = true;
}

// Only puts the id back on the room's list; the element keeps its slot and no event is sent. The
// id is added without a check, so it must not be listed already: an id listed twice would be
// updated twice in a step.
void CLayerSequenceElement::Reattach(CRoomZT* room, CLayer*) {
  if (std::vector<int32_t>* list = SequenceList(room)) list->push_back(id);
}

void CLayerSequenceElement::WriteInfo(QXObjectBase* info) {
  if (info == nullptr) return;
  SetNumber(info, "seq_id", sequence_index);
  SetNumber(info, "image_speed", image_speed);
  SetNumber(info, "speedType", speed_type);
  SetNumber(info, "image_xscale", xscale);
  SetNumber(info, "image_yscale", yscale);
  SetNumber(info, "image_angle", angle);
  SetNumber(info, "image_blend", blend);
  SetNumber(info, "image_alpha", Truncated(alpha));
  SetNumber(info, "x", Truncated(x));
  SetNumber(info, "y", Truncated(y));
  SetNumber(info, "head_position", Truncated(head_position));
}

void UpdateSequenceLayers(CRoomZT* room) {
  std::vector<int32_t>* list = SequenceList(room);
  if (list == nullptr) return;
  // Must come before the walk, which collects this step's events; leftovers would otherwise be
  // dispatched with them.
  Sequences().ClearPendingSequenceEvents();
  const double fps = TargetFps();
  // The updates run scripts, which may add and remove elements: walk a copy, looking each id up again.
  const std::vector<int32_t> ids = *list;
  for (int32_t id : ids) {
    CLayer* layer = nullptr;
    CLayerSequenceElement* element = AsSequenceElement(CLayerManager::GetElementFromID(room, id, &layer));
    if (element == nullptr) continue;
    UpdateSequenceElement(room, element, layer, fps);
  }
  // Waits until every element has been updated, so the event scripts see all sequences at their
  // new positions.
  Sequences().DispatchSequenceEvents();
  // Timelines step after the sequence events, also when the list is empty.
  Sequences().InstanceTimelineStep(room);
}

// Returns a copy, so a caller can run scripts that change the room's list while walking the ids.
// Empty without a current room.
std::vector<int32_t> GetCurrentRoomSequenceElementIds() {
  std::vector<int32_t>* list = SequenceList(GetCurrentRoom());
  return list != nullptr ? *list : std::vector<int32_t>{};
}

// The answer -1 covers three cases: no current room, an id that names no sequence element, and an
// element without an instance.
int32_t GetCurrentRoomSequenceElementSlot(int32_t element_id) {
  CRoomZT* room = GetCurrentRoom();
  if (room == nullptr) return -1;
  const CLayerSequenceElement* element = AsSequenceElement(CLayerManager::GetElementFromID(room, element_id));
  return element != nullptr ? element->instance_slot : -1;
}

void RunTimelineMoment(QXObjectBase* instance, int32_t timeline_index, int32_t moment_index) {
  // Once a room change is pending no further moment runs, so a moment that asks for one holds back
  // those that follow it.
  if (GetPendingRoomChange().IsPending()) return;
  ztval script = kUndefinedValue;
  double time = 0;
  if (!Sequences().TimelineMoment(timeline_index, moment_index, &script, &time)) return;
  if (!IsCallableValue(script)) return;
  // Must be constructed before the assignment below, so that the caller's event globals are the
  // ones put back when the scope ends, also if the script raises an error.
  EventGlobalsRestore restore;
  // The timeline's index stands in the object index field, and the moment's time, cut to a whole
  // number, is the event number: 12.9 gives 12.
  GetEventGlobals() = EventGlobals{.object_tag = 0,
                                   .object_index = timeline_index,
                                   .type = kTimelineEventType,
                                   .number = static_cast<int32_t>(time)};
  JS_CallObject(instance, ValueAsObject(script), 0, nullptr);
}

// ---- Particle elements

std::unique_ptr<CLayerParticleElement> NewCLayerParticleElement() {
  auto element = std::make_unique<CLayerParticleElement>();
  element->type_id = LayerElementTypeId<CLayerParticleElement>();
  return element;
}

// The placement is handed to the particle system's drawing as arguments; unlike the sequence
// element, this leaves the world matrix alone. A system that no longer exists draws nothing.
void CLayerParticleElement::Draw(const DrawRect&, CLayer*) {
  if (void* found = Particles().FindParticleSystem(system)) {
    Particles().DrawParticleSystem(found, x, y, xscale, yscale, angle, blend, alpha);
  }
}

void CLayerParticleElement::Update(float) {
  if (void* found = Particles().FindParticleSystem(system)) Particles().UpdateParticleSystem(found);
}

std::unique_ptr<CLayerElement> CLayerParticleElement::Clone() const {
  auto copy = NewCLayerParticleElement();
  CopyCommonTo(*copy);
  // The copy names the same particle system as its source. Where that is not -1, RuntimeInit makes
  // no new one for the copy.
  copy->system = system;
  copy->asset = asset;
  copy->xscale = xscale;
  copy->yscale = yscale;
  copy->angle = angle;
  copy->blend = blend;
  copy->alpha = alpha;
  copy->x = x;
  copy->y = y;
  return copy;
}

void CLayerParticleElement::RuntimeInit(CRoomZT*, CLayer* on_layer) {
  // An element that already has a system keeps it, so a repeated call does not make a second one.
  if (system == -1 && Particles().ParticleAssetExists(asset)) {
    const int32_t made = Particles().InstantiateParticleAsset(asset, on_layer, this);
    if (made != -1) {
      system = made;
      if (const char* system_name = Particles().ParticleSystemName(made)) {
        // The element takes the system's name, and a global variable of that name is set to the
        // system's value, replacing what it held, so scripts can reach the system by name.
        name = system_name;
        GetGlobalObject()->SetOwnValue(InternName(system_name), Particles().ParticleSystemValue(made));
      }
    }
  }
  initialised = true;
}

void CLayerParticleElement::WriteInfo(QXObjectBase* info) {
  if (info == nullptr) return;
  SetNumber(info, "x", x);
  SetNumber(info, "y", y);
  // This key holds the asset's index, not the id of the running system.
  SetNumber(info, "ps", asset);
  SetNumber(info, "xscale", xscale);
  SetNumber(info, "yscale", yscale);
  SetNumber(info, "angle", angle);
  SetNumber(info, "blend", blend);
  SetNumber(info, "alpha", alpha);
}

// ---- The element kinds

namespace {

// Each record of the layer's component becomes an element of the layer.
class SequenceRecords final : public LayerRecordSink {
 public:
  // Both component readers use this one sink; each record goes to the method for its kind.
  SequenceRecords(CRoomZT* room, CLayer* layer) : room_(room), layer_(layer) {}
  void AddSequenceElement(const SequenceElementRecord& r) override {
    auto e = NewCLayerSequenceElement();
    PlaceElementFromRecord(*e, r);
    // Only the settings are taken from the record. The instance is made later by RuntimeInit, so
    // reading an archive starts no playback.
    e->sequence_index = r.sequence;
    e->blend = r.blend;
    e->image_speed = r.playback_speed;
    e->speed_type = r.speed_type;
    e->head_position = r.head_position;
    CLayerManager::AddElement(room_, layer_, std::move(e), false);
  }
  void AddParticleElement(const ParticleElementRecord& r) override {
    auto e = NewCLayerParticleElement();
    PlaceElementFromRecord(*e, r);
    // The record names a particle asset; the element's system is left unset here and made from
    // that asset in RuntimeInit.
    e->asset = r.particle_system;
    e->blend = r.blend;
    CLayerManager::AddElement(room_, layer_, std::move(e), false);
  }

 private:
  // Both pointers are borrowed. The sink lives only for one read call, during which the room and
  // layer must stay in place.
  CRoomZT* room_;
  CLayer* layer_;
};

bool ReadSequenceElements(WADFile& wad, int32_t position, CRoomZT* room, CLayer* layer) {
  SequenceRecords sink(room, layer);
  return ReadSequenceComponent(wad, position, sink);
}

bool ReadParticleElements(WADFile& wad, int32_t position, CRoomZT* room, CLayer* layer) {
  SequenceRecords sink(room, layer);
  return ReadParticlesComponent(wad, position, sink);
}

}  // namespace

void RegisterSequenceAndParticleElementKinds() {
  // The component name ties a kind's reader to its writer, so the two must agree on one record
  // format.
  RegisterLayerElementKind({"ZT.Resources.sequence", ReadSequenceElements, WriteSequenceLayerComponent});
  RegisterLayerElementKind({"ZT.Resources.particles", ReadParticleElements, WriteParticlesLayerComponent});
}

SequenceElementLook GetSequenceElementLook(const CLayer* layer, const CLayerSequenceElement* element,
                                           int32_t instance_slot) {
  // The slot passed in is used only without an element; otherwise the element's own slot replaces
  // it, even when that is -1.
  SequenceElementLook look{.instance_slot = instance_slot};
  if (element != nullptr) {
    look.instance_slot = element->instance_slot;
    // Keeps the low 24 bits: 0xFF336699 becomes 0x336699. Opacity is carried by alpha alone.
    look.blend = element->blend & 0xFFFFFF;
    look.alpha = element->alpha;
  }
  if (layer != nullptr) {
    look.layer_x = layer->x;
    look.layer_y = layer->y;
  }
  return look;
}

}  // namespace zt
