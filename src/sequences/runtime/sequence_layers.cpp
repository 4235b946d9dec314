// Sequence layer elements: the element that owns a running instance, the phase-1 update of a room's
// elements, and the element kind's layer component.
#include "sequences/runtime/sequence_layers.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "archive/component_records.h"
#include "core/boxes.h"
#include "core/log.h"
#include "core/name_table.h"
#include "core/script_object.h"
#include "gfx/render_state.h"
#include "rooms/layer.h"
#include "rooms/layer_manager.h"
#include "rooms/room_system.h"
#include "rooms/rooms.h"
#include "sequences/resources/sequence_resource.h"
#include "sequences/runtime/playback.h"
#include "sequences/runtime/sequence_drawing.h"
#include "sequences/runtime/sequence_element_reads.h"
#include "sequences/runtime/sequence_events.h"
#include "sequences/runtime/sequence_instance.h"
#include "sequences/runtime/timelines.h"
#include "sequences/sequence_element.h"
#include "timing/game_timer.h"
#include "maths3d/matrix44.h"

namespace zt {
namespace {

void SetNumber(QXObjectBase* info, const char* key, double value) {
  info->SetOwnValue(InternName(key), MakeRealValue(value));
}
// Rounds towards zero, not down: 2.7 gives 2 and -2.7 gives -2.
double Truncated(float value) { return std::trunc(static_cast<double>(value)); }

// Erases one occurrence only and keeps the order of the rest, which is the order elements are
// updated in. A value not in the list changes nothing.
void RemoveFirst(std::vector<int32_t>& list, int32_t value) {
  const auto at = std::find(list.begin(), list.end(), value);
  if (at != list.end()) list.erase(at);
}

// Game steps per second, used to turn per-second speeds into per-step ones; 60 when there is no
// timer.
double TargetFps() {
  const GameTimer* timer = GetGameTimer();
  return timer != nullptr ? timer->GetTargetFPS() : 60.0;
}

// Puts the world matrix back when the scope ends.
class WorldMatrixRestore {
 public:
  WorldMatrixRestore() { GetMatrix(kMatrixWorld, &saved_); }
  ~WorldMatrixRestore() { SetMatrix(kMatrixWorld, &saved_); }
  WorldMatrixRestore(const WorldMatrixRestore&) = delete;
  WorldMatrixRestore& operator=(const WorldMatrixRestore&) = delete;
  const Matrix44& saved() const { return saved_; }

 private:
  Matrix44 saved_;
};

// One sequence element's update (the steps of UpdateSequenceLayers).
void UpdateSequenceElement(CRoomZT* room, CLayerSequenceElement* element, CLayer* layer, double fps) {
  // Copied now because the start-up walks can destroy the element, and the lookup after them needs
  // the id without reading through the pointer.
  const int32_t element_id = element->id;
  CSequenceInstance* instance = GetSequenceInstance(element->instance_slot);
  if (instance == nullptr) return;
  SequencePlayState& play = instance->state;
  // A paused element that has not started still gets past this, so its instances and emitters are
  // made and its first evaluation happens. Once started, a paused element is skipped, as is a
  // finished one, unless a forced update is waiting.
  if (element->force_update == 0 && ((play.paused && play.started) || play.finished)) return;
  play.wrapped_this_step = false;
  if (!play.started) {
    // Kept for the check after the walks. That check looks the element up by id first, so its slot
    // is read only once the pointer is known to be live still.
    const int32_t slot = element->instance_slot;
    if (CSequence* sequence = ResolveSequenceRef(play.sequence_index)) {
      // The records are keyed by the evaluation stack's contents, so the sequence must be at the
      // root here just as it is for the evaluation below. The scope closes before that second
      // push, which keeps the sequence from being on the stack twice.
      const EvalStackPush evaluating(sequence);
      RunStartUpWalks(instance, sequence, layer != nullptr ? layer->id : -1);
    }
    // The walk's create events may have destroyed the element and its instance: look both up again.
    if (AsSequenceElement(CLayerManager::GetElementFromID(room, element_id)) != element ||
        element->instance_slot != slot || GetSequenceInstance(slot) != instance) {
      return;
    }
    // Set even when no sequence was resolved, so the walks get one attempt per instance.
    play.started = true;
  }
  // Resolved afresh, since the create events of the walks run scripts.
  CSequence* sequence = ResolveSequenceRef(play.sequence_index);
  if (sequence == nullptr) {
    element->force_update = 0;
    return;
  }
  const EvalStackPush evaluating(sequence);
  // Stored also when the head does not move, so a forced update of a paused element sees no travel
  // between the two positions.
  play.previous_head_position = play.head_position;
  const bool moving = !play.paused && !play.finished;
  if (moving) {
    double step = sequence->playbackSpeed;
    // At 60 steps per second, a speed of 30 per second advances 0.5 frames a step; with direction
    // -1 and speed scale 2 the head moves by -1. The other speed type is already in frames per
    // step. A rate of 0 gives no movement instead of a division by zero.
    if (sequence->playbackSpeedType == ImageSpeedType::PerSecond) step = fps != 0 ? step / fps : 0;
    play.head_position += static_cast<float>(play.head_direction * play.speed_scale * step);
  }
  bool finished = false, wrapped = false;
  ApplySequencePlaybackMode(sequence, &play.head_position, &play.head_direction, &finished, &wrapped);
  play.wrapped_this_step = wrapped;
  const float layer_x = layer != nullptr ? layer->x : 0, layer_y = layer != nullptr ? layer->y : 0;
  Matrix44 transform;
  if (sequence->xorigin != 0 || sequence->yorigin != 0 || element->x != 0 || element->y != 0 || element->angle != 0 ||
      element->xscale != 1 || element->yscale != 1 || layer_x != 0 || layer_y != 0) {
    // Applied from left to right: with origin (10, 0), scale 2, no rotation, position (100, 50)
    // and layer offset (5, 0), the point (20, 0) becomes (10, 0), then (20, 0), then (125, 50).
    // Moving the origin to zero first makes scaling and rotation pivot on it.
    transform = TranslationMatrix(-sequence->xorigin, -sequence->yorigin) * ScaleMatrix(element->xscale, element->yscale) *
                RotationMatrixDegrees(element->angle) * TranslationMatrix(element->x + layer_x, element->y + layer_y);
  }
  const SequenceElementState state{.id = element_id,
                                   .blend = element->blend,
                                   .alpha = element->alpha,
                                   .change_mask = element->force_update,
                                   .layer_x = layer_x,
                                   .layer_y = layer_y};
  ApplyInstanceTracks(&state, sequence, instance, transform);
  // Uses the value taken before the step, so the update in which the sequence finishes still
  // collects its events. They are only gathered here; UpdateSequenceLayers dispatches them after
  // all elements are done.
  if (moving) {
    CollectSequenceMessageEvents(instance, sequence, element_id, fps);
    CollectSequenceMoments(instance, sequence, fps);
  }
  // The appliers above still saw the old finished flag and may have started or kept a sound at the
  // final head position, so audio is stopped after them.
  if (finished) instance->StopAudio();
  play.finished = finished;
  element->force_update = 0;
}

}  // namespace

// Null for a null element as well as for one of another kind, so lookup results can be passed
// straight in.
CLayerSequenceElement* AsSequenceElement(CLayerElement* element) { return dynamic_cast<CLayerSequenceElement*>(element); }

std::unique_ptr<CLayerSequenceElement> NewCLayerSequenceElement() {
  auto element = std::make_unique<CLayerSequenceElement>();
  element->type_id = LayerElementTypeId<CLayerSequenceElement>();
  return element;
}

void CLayerSequenceElement::Draw(const DrawRect&, CLayer* on_layer) {
  CSequenceInstance* instance = GetSequenceInstance(instance_slot);
  // There is no tree before the first evaluation, so an element that has not been updated draws
  // nothing.
  if (instance == nullptr || instance->state.evaluation_tree == nullptr) return;
  CSequence* sequence = ResolveSequenceRef(instance->state.sequence_index);
  if (sequence == nullptr) return;
  // Declared outside the condition so that the old matrix returns after the drawing, not at the
  // end of the block.
  std::unique_ptr<WorldMatrixRestore> restore;
  if (x != 0 || y != 0 || angle != 0 || xscale != 1 || yscale != 1) {
    restore = std::make_unique<WorldMatrixRestore>();
    const Matrix44 world = ScaleMatrix(xscale, yscale) * RotationMatrixDegrees(angle) * TranslationMatrix(x, y) *
                           restore->saved();
    SetMatrix(kMatrixWorld, &world);
  }
  // Drawing walks the evaluation stack, so that the records it looks up are found under the evaluation's
  // paths; a type error raised by the drawing passes through, and the sequence leaves the stack all the same.
  const EvalStackPush drawing(sequence);
  DrawSequenceInstance(on_layer, this, instance, sequence);
}

std::unique_ptr<CLayerElement> CLayerSequenceElement::Clone() const {
  auto copy = NewCLayerSequenceElement();
  CopyCommonTo(*copy);
  copy->sequence_index = sequence_index;
  // The copy must not share the running instance, or ending one element would destroy the other's;
  // RuntimeInit gives it its own.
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
  copy->head_position = head_position;
  return copy;
}

void CLayerSequenceElement::RoomEnd(CRoomZT* room) {
  if (std::vector<int32_t>* list = RoomSequenceElementList(room)) RemoveFirst(*list, id);
  if (instance_slot < 0) return;
  const int32_t slot = instance_slot;
  // Cleared before the clean-up event runs, so a nested call for this element returns at the check
  // above and the event is not run twice.
  instance_slot = -1;
  CSequenceInstance* instance = GetSequenceInstance(slot);
  if (instance != nullptr) CallSequenceInstanceEvent(instance, kSequenceEventCleanUp, 0);
  // Looked up again by slot because the clean-up event may already have destroyed the instance.
  DestroySequenceInstance(GetSequenceInstance(slot));
}

void CLayerSequenceElement::RuntimeInit(CRoomZT* room, CLayer*) {
  std::vector<int32_t>* list = RoomSequenceElementList(room);
  if (list == nullptr) return;
  CSequenceInstance* instance = CreateSequenceInstance();
  if (instance == nullptr) {
    log::GetDefaultLogger()->Log(log::Level::Verbose, "Couldn't create new sequence instance for layer element\n");
    return;
  }
  instance->state.sequence_index = sequence_index;
  instance->state.head_position = head_position;
  if (ResolveSequenceRef(sequence_index) != nullptr) instance->state.speed_scale = image_speed;
  // Listing the element and storing its slot come before the events, so scripts run by them can
  // already reach the instance through the element.
  list->push_back(id);
  instance_slot = instance->state.slot;
  CallSequenceInstanceEvent(instance, kSequenceEventPreCreate, 0);
  // The pre-create event may have ended the instance's element; look the instance up again.
  if (CSequenceInstance* again = GetSequenceInstance(instance_slot)) {
    CallSequenceInstanceEvent(again, kSequenceEventCreate, 0);
  }
  initialised = true;
}

// Only relists the element: no instance is made and no event runs, unlike RuntimeInit.
void CLayerSequenceElement::Reattach(CRoomZT* room, CLayer*) {
  if (std::vector<int32_t>* list = RoomSequenceElementList(room)) list->push_back(id);
}

void CLayerSequenceElement::WriteInfo(QXObjectBase* info) {
  if (info == nullptr) return;
  SetNumber(info, "seq_id", sequence_index);
  SetNumber(info, "image_speed", image_speed);
  SetNumber(info, "speedType", static_cast<int32_t>(speed_type));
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
  std::vector<int32_t>* list = RoomSequenceElementList(room);
  if (list == nullptr) return;
  // Drops what an earlier step collected before the updates below add to it.
  ClearStepEvents();
  const double fps = TargetFps();
  // The updates run scripts, which may add and remove elements: walk a copy, looking each id up again.
  const std::vector<int32_t> ids = *list;
  // An element added during the pass is not in the copy and waits for the next call; a removed one
  // is no longer found and is skipped.
  for (int32_t id : ids) {
    CLayer* layer = nullptr;
    CLayerSequenceElement* element = AsSequenceElement(CLayerManager::GetElementFromID(room, id, &layer));
    if (element == nullptr) continue;
    UpdateSequenceElement(room, element, layer, fps);
  }
  // Runs after the loop, so event scripts see every element at its new head position.
  DispatchStepEvents();
  StepTimelines();
}

// ---- The element kind

namespace {

// Each record of the layer's component becomes an element of the layer.
class SequenceRecords final : public LayerRecordSink {
 public:
  SequenceRecords(CRoomZT* room, CLayer* layer) : room_(room), layer_(layer) {}
  void AddSequenceElement(const SequenceElementRecord& r) override {
    auto e = NewCLayerSequenceElement();
    PlaceElementFromRecord(*e, r);
    e->sequence_index = r.sequence;
    e->blend = r.blend;
    e->image_speed = r.playback_speed;
    e->speed_type = static_cast<ImageSpeedType>(r.speed_type);
    e->head_position = r.head_position;
    CLayerManager::AddElement(room_, layer_, std::move(e), false);
  }

 private:
  // Borrowed pointers: the sink lives only for the one ReadSequenceElements call that was given
  // them.
  CRoomZT* room_;
  CLayer* layer_;
};

bool ReadSequenceElements(WADFile& wad, int32_t position, CRoomZT* room, CLayer* layer) {
  SequenceRecords sink(room, layer);
  return ReadSequenceComponent(wad, position, sink);
}

}  // namespace

void RegisterSequenceElementKind() {
  RegisterLayerElementKind({"ZT.Resources.sequence", ReadSequenceElements, WriteSequenceLayerComponent});
}

}  // namespace zt
