// Sequence event functions, the pending message-event and moment lists, their collection from the keyframes
// a head passed, and their dispatch to sequence instances and object instances.
#include "sequences/runtime/sequence_events.h"

#include <cmath>
#include <string_view>
#include <vector>

#include "core/boxes.h"
#include "core/error_texts.h"
#include "core/function.h"
#include "core/gc_heap.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "objects/events.h"
#include "objects/instance.h"
#include "objects/object_resource.h"
#include "sequences/resources/sequence_resource.h"
#include "sequences/runtime/playback.h"
#include "sequences/runtime/sequence_element_reads.h"
#include "sequences/runtime/sequence_instance.h"
#include "sequences/runtime/track_appliers.h"
#include "sequences/sequence_world.h"
#include "jobs/async_queue.h"
#include "sprites/sprites.h"
#include "stdlib/ds_structures.h"

namespace zt {

// Turns the keyframes that playback heads pass into script calls, in two phases joined by three
// pending lists in the sequence world. The collectors append entries and root the objects they
// name; the dispatchers later walk the message and moment lists and call sequence functions and
// object events. Dispatch leaves the entries in place, so their roots last until a clear function
// or this destructor removes them. A step therefore has to clear, collect and dispatch in that
// order, or old entries would be dispatched again.
SequenceEventLists::~SequenceEventLists() {
  for (const Message& entry : messages) RemoveGCRoot(entry.keyframe);
  for (const Moment& entry : moments) {
    RemoveGCRoot(entry.keyframe);
    RemoveGCRoot(entry.instance);
  }
  for (const SpriteMessage& entry : sprite_messages) RemoveGCRoot(entry.keyframe);
}

namespace {

SequenceEventLists& Lists() { return GetSequenceWorld().events; }

// An empty name stands for a pair without an event function, and CallSequenceInstanceEvent stops
// on it. Outside the broadcast type the subtype must be 0: (0, 0) gives "event_create", (0, 1)
// gives nothing.
std::string_view EventFunctionName(int32_t type, int32_t subtype) {
  if (type == kBroadcastEventType) return subtype == kBroadcastMessageSubtype ? "event_broadcast_message" : "";
  if (subtype != 0) return "";
  switch (type) {
    case 14: return "event_pre_create";
    case 0: return "event_create";
    case 1: return "event_destroy";
    case 12: return "event_clean_up";
    default: return "";
  }
}

// Calls the function with self for this call only: a bound self would take the place of self, so it is set
// aside for the call and put back afterwards, also when the call throws.
void CallWithSelf(CScriptRef* function, QXObjectBase* self) {
  class BindingSetAside {
   public:
    // The old binding gets its own root because the function stops holding it once its bound self
    // is set to undefined. A collection during the call could otherwise free the value that the
    // destructor puts back.
    explicit BindingSetAside(CScriptRef* f) : function_(f), bound_(f->bound_self()), root_(bound_) {
      if (bound_ != kUndefinedValue) function_->SetBoundSelf(kUndefinedValue);
    }
    ~BindingSetAside() {
      if (bound_ != kUndefinedValue) function_->SetBoundSelf(bound_);
    }
    BindingSetAside(const BindingSetAside&) = delete;
    BindingSetAside& operator=(const BindingSetAside&) = delete;

   private:
    CScriptRef* function_;
    ztval bound_;
    ScopedValueRoot root_;
  };
  const ScopedValueRoot function_root(MakeObjectValue(function));
  const ScopedValueRoot self_root(MakeObjectValue(self));
  // Declared after the two roots so that it is destroyed before them: the binding is put back
  // while the function is still rooted.
  const BindingSetAside aside(function);
  JS_CallObject(self, function, 0, nullptr);
}

// Root while listed: a handler may take the keyframe out of its store, or end the instance, before the
// entry is dispatched.
void Rooted(TracedGCBase* object) { AddGCRoot(object); }

// The advance of one step in frames, signed by the speed scale.
float StepFrames(const CSequence* sequence, float speed_scale, double fps) {
  float a = sequence->playbackSpeed;
  // A per-second speed is divided by the frame rate: 30 at 60 fps gives 0.5 frames a step, and a
  // speed scale of -2 then makes it -1.
  if (sequence->playbackSpeedType == ImageSpeedType::PerSecond) a = static_cast<float>(a / fps);
  // A scale of 0 leaves the step unscaled instead of turning it into 0; CollectPassed divides by
  // the size of this result.
  return speed_scale == 0 ? a : speed_scale * a;
}

// Every keyframe of the store passed by a head going from `from` to `to`, in the order it passed them; each
// must be a keyframe of the store's class.
template <class Append>
void CollectPassed(IKeyframeStore* store, const CSequence* sequence, float f, float direction, float from, float to,
                   bool wrapped, Append&& append) {
  if (store == nullptr || store->GetKeyframeCount() == 0) return;
  // The store reports up to two index ranges, and a first index still at -1 marks a range that is
  // not used.
  int32_t first[2] = {-1, -1}, last[2] = {-1, -1};
  // A negative step turns the head's direction round, so direction 1 with a step of -0.5 searches
  // as -1, and direction -1 with the same step searches as 1.
  const float signed_direction = f < 0 ? -direction : direction;
  if (!store->GetKeyframesBetween(sequence->loopmode, 1.0f / std::fabs(f), sequence->length, from, to,
                                  signed_direction, first, last, true, wrapped)) {
    return;
  }
  for (int range = 0; range < 2; ++range) {
    if (first[range] == -1) continue;
    // A range may run downwards: first 4 and last 2 visits 4, 3, 2, which keeps the order in which
    // the head met the keyframes.
    const int32_t step = last[range] >= first[range] ? 1 : -1;
    // The loop has no condition of its own because the last index is included: it ends after
    // appending that keyframe, or earlier when the index leaves the store.
    for (int32_t i = first[range];; i += step) {
      if (i < 0 || i >= store->GetKeyframeCount()) break;
      KeyframeBase* keyframe = store->KeyframeAt(i);
      // The tag is compared before the keyframe is listed, so a keyframe of another class never
      // gets into a list. Entries appended before the error stay listed until the next clear.
      if (keyframe->type_tag() != store->GetKeyframeTypeTag()) RaiseScriptError(ErrorKind::TypeError, kTypeError);
      append(keyframe);
      if (i == last[range]) break;
    }
  }
}

// The first payload of a listed keyframe, which must be a Key; null when it has none.
template <class Key>
Key* ListedPayload(KeyframeBase* keyframe) {
  if (keyframe->channels.empty()) return nullptr;
  // The first channel alone is looked at. A payload of another class raises an error here, so
  // callers have to handle null merely as "no payload".
  Key* key = TaggedCast<Key>(keyframe->channels.front());
  if (key == nullptr) RaiseScriptError(ErrorKind::TypeError, kTypeError);
  return key;
}

// Event (7, 76) for the instances of every object that handles it, made before the broadcast began.
void BroadcastToObjects() {
  // The counter is read and then advanced, which sets a boundary between instances that existed
  // before the broadcast and those its handlers make. IsLiveAndMadeBy tests every instance against
  // that stamp.
  const int64_t stamp = StepCounter()++;
  const EventDispatchList& list = GetEventDispatchList(kBroadcastEventType, kBroadcastMessageSubtype);
  // The count is taken once, so the outer loop does not grow with the dispatch list while handlers
  // run.
  const int32_t count = list.count;
  for (int32_t i = 0; i < count; ++i) {
    CObjectZT* object = ObjectTable::Find(list.objects[static_cast<size_t>(i)]);
    if (object == nullptr) continue;
    // A handler may make or destroy instances: the list is measured again after every event.
    for (size_t k = 0; k < object->own_instances().size(); ++k) {
      CInstance* instance = object->own_instances()[k];
      if (instance->IsLiveAndMadeBy(stamp)) instance->PerformEvent(kBroadcastEventType, kBroadcastMessageSubtype, nullptr);
    }
  }
}

// The map scripts read as event_data while one message is broadcast; the previous one comes back after.
class MessageEventData {
 public:
  MessageEventData(int32_t element_id, QXString* message) : map_(NewDSMapSized(3)) {
    // The map is rooted before it is filled and stays so while handlers run, since this C++ object
    // is not something the collector can see.
    AddGCRoot(map_);
    map_->SetString("event_type", "sequence event");
    map_->SetReal("element_id", element_id);
    map_->SetValue("message", MakeStringValue(message));
    previous_ = SetCurrentEventData(map_);
  }
  ~MessageEventData() {
    // The previous map becomes current again before this one loses its root, so the current event
    // data never points at an unrooted map. Being a destructor, this also runs when a handler
    // throws.
    SetCurrentEventData(previous_);
    RemoveGCRoot(map_);
  }
  MessageEventData(const MessageEventData&) = delete;
  MessageEventData& operator=(const MessageEventData&) = delete;

 private:
  CDS_Map* map_;
  CDS_Map* previous_ = nullptr;
};

}  // namespace

void CallSequenceInstanceEvent(CSequenceInstance* instance, int32_t type, int32_t subtype) {
  if (instance == nullptr) return;
  const std::string_view name = EventFunctionName(type, subtype);
  // Both tests come before the property lookup: an instance whose sequence no longer resolves gets
  // no event even if it still carries the function.
  if (name.empty() || ResolveSequenceRef(instance->state.sequence_index) == nullptr) return;
  // The function is read from the instance's own properties by its interned name. A missing
  // property or a value that is not a function gives null, and the event is skipped.
  CScriptRef* function = ValueAsFunction(instance->GetOwnValue(InternName(name)));
  if (function == nullptr) return;
  CallWithSelf(function, instance);
}

void CallSequenceEventFunctions(int32_t type, int32_t subtype) {
  // Copied: the functions may add and remove elements; each id is looked up again when its turn comes.
  const std::vector<int32_t> ids = GetCurrentRoomSequenceElementIds();
  for (int32_t id : ids) {
    // An element removed by an earlier call yields slot -1, for which GetSequenceInstance returns
    // null, so it drops out of the round without a special case.
    CSequenceInstance* instance = GetSequenceInstance(GetCurrentRoomSequenceElementSlot(id));
    // The state is tested when the instance's turn comes, so one that an earlier function in this
    // round paused is passed over.
    if (instance == nullptr || instance->state.paused || instance->state.finished) continue;
    CallSequenceInstanceEvent(instance, type, subtype);
  }
}

void ClearSequenceMessageEvents() {
  std::vector<SequenceEventLists::Message>& messages = Lists().messages;
  // One root is given back for every entry, matching the one taken when it was appended. This has
  // to happen before the clear, while the pointers are still at hand.
  for (const auto& entry : messages) RemoveGCRoot(entry.keyframe);
  messages.clear();
}

void ClearSequenceMoments() {
  std::vector<SequenceEventLists::Moment>& moments = Lists().moments;
  // A moment holds two roots, keyframe and instance, and both must be returned here.
  for (const auto& entry : moments) {
    RemoveGCRoot(entry.keyframe);
    RemoveGCRoot(entry.instance);
  }
  moments.clear();
}

void ClearSpriteMessageEvents() {
  std::vector<SequenceEventLists::SpriteMessage>& sprite_messages = Lists().sprite_messages;
  // These entries are rooted in the same way although nothing here dispatches them, so skipping
  // this clear would keep their keyframes alive.
  for (const auto& entry : sprite_messages) RemoveGCRoot(entry.keyframe);
  sprite_messages.clear();
}

void CollectSequenceMessageEvents(CSequenceInstance* instance, const CSequence* sequence, int32_t element_id,
                                  double fps) {
  if (instance == nullptr || sequence == nullptr) return;
  // The span searched runs from the previous to the present head position, so this must be called
  // after the head has been advanced for the step and before the next advance overwrites both.
  const SequencePlayState& state = instance->state;
  CollectPassed(sequence->messageEventKeyframeStore, sequence, StepFrames(sequence, state.speed_scale, fps),
                state.head_direction, state.previous_head_position, state.head_position, state.wrapped_this_step,
                [&](KeyframeBase* keyframe) {
                  // The root is taken together with the entry, one for one; any new path that adds
                  // entries must do the same, since the clear functions remove a root for every
                  // entry they find.
                  Rooted(keyframe);
                  Lists().messages.push_back({keyframe, element_id});
                });
}

void CollectSequenceMoments(CSequenceInstance* instance, const CSequence* sequence, double fps) {
  if (instance == nullptr || sequence == nullptr) return;
  const SequencePlayState& state = instance->state;
  CollectPassed(sequence->momentKeyframeStore, sequence, StepFrames(sequence, state.speed_scale, fps),
                state.head_direction, state.previous_head_position, state.head_position, state.wrapped_this_step,
                [&](KeyframeBase* keyframe) {
                  Rooted(keyframe);
                  // The instance itself is listed rather than its slot, because the moment's
                  // function needs it as self even if its slot has been emptied by then.
                  Rooted(instance);
                  Lists().moments.push_back({keyframe, instance});
                });
}

void CollectSpriteMessageEvents(const CSequence* sequence, int32_t owner_id, double fps, float speed_factor,
                                float direction, float from, float to) {
  if (sequence == nullptr) return;
  CollectPassed(sequence->messageEventKeyframeStore, sequence, StepFrames(sequence, speed_factor, fps), direction,
                from, to, false, [&](KeyframeBase* keyframe) {
                  Rooted(keyframe);
                  Lists().sprite_messages.push_back({keyframe, owner_id});
                });
}

void GatherGraphicSpriteEvents(CSequenceBaseTrack* track, const TrackEvalNode* node, const CSequence* outer,
                               const CSequenceInstance* instance, float head, float previous_head) {
  // A node with this bit set adds nothing to the sprite list.
  if (node->frameValueFlags & 0x8) return;
  IKeyframeStore* store = track->GetKeyframeStore();
  // A track without a store is treated like a head with no keyframe under it: both give a negative
  // index.
  const int32_t index = store != nullptr ? store->GetKeyframeIndexAt(head, outer->length) : -1;
  if (index < 0) return;
  KeyframeBase* keyframe = store->KeyframeAt(index);
  const auto* key = keyframe->channels.empty() ? nullptr : TaggedCast<CGraphicTrackKey>(keyframe->channels.front());
  const CSpriteZT* sprite = key != nullptr ? FindSprite(key->spriteIndex) : nullptr;
  // A sprite with fewer than two frames is ruled out before its sequence is resolved.
  const CSequence* own = sprite != nullptr && sprite->frameCount >= 2 ? ResolveSequenceRef(sprite->sequenceId) : nullptr;
  if (own == nullptr || own->messageEventKeyframeStore == nullptr ||
      own->messageEventKeyframeStore->GetKeyframeCount() == 0 ||
      TaggedCast<CSequenceSpriteFramesTrack>(own->tracks) == nullptr) {
    return;
  }
  const double fps = SequenceTargetFps();
  const float t = keyframe->frame;
  const float extent = store->GetKeyframeExtent(index, outer->length);
  const float ratio = SpriteSequenceSpeedRatio(own, outer, fps);
  // Maps a head of the outer sequence to the sprite's own sequence: it is clamped to the key's
  // span, made relative to the key's start and scaled. With t 10, extent 20 and ratio 0.5, a head
  // at 16 gives 3, one at 8 gives 0 and one at 40 gives 10.
  const auto local = [&](float at) { return (std::fmin(std::fmax(at, t), t + extent) - t) * ratio; };
  float to = local(head);
  // When the node carries a usable image time, that time replaces the position derived from the
  // head; a negative time is ignored.
  if ((node->frameValueFlags & 0x4) && node->imageSpeedTime >= 0) to = ratio * node->imageSpeedTime;
  // The direction comes from the two outer heads, and a head that has not moved counts as going
  // forwards.
  float direction = previous_head > head ? -1.0f : 1.0f;
  bool finished = false, wrapped = false;
  // The playback mode may rewrite both the end position and the direction, so it has to run before
  // they are handed to the collector.
  ApplySequencePlaybackMode(own, &to, &direction, &finished, &wrapped);
  // The speed factor is 1, so the step size comes from the sprite sequence's own speed. Without an
  // outer instance the owner is recorded as -1.
  CollectSpriteMessageEvents(own, instance != nullptr ? instance->state.slot : -1, fps, 1.0f, direction,
                             local(previous_head), to);
}

void DispatchSequenceMessageEvents() {
  const std::vector<SequenceEventLists::Message>& messages = Lists().messages;
  // The size is read on every turn, so entries appended by a handler are reached too, and a
  // handler that empties the list ends the loop.
  for (size_t i = 0; i < messages.size(); ++i) {
    // Taken by value, since a handler that adds entries may make the vector move its storage while
    // this one is in use.
    const SequenceEventLists::Message entry = messages[i];
    if (entry.keyframe == nullptr) continue;
    CMessageEventKey* key = ListedPayload<CMessageEventKey>(entry.keyframe);
    if (key == nullptr) continue;
    // Copied: a handler may change the key's messages.
    const std::vector<QXString*> texts = key->events;
    for (QXString* text : texts) {
      // A message the archive left empty is no message.
      if (text == nullptr) continue;
      // A handler may drop the text from the key, and the copied vector of pointers does not keep
      // it alive, so it is rooted until both broadcasts are over.
      const ScopedValueRoot text_root(MakeStringValue(text));
      // Lives to the end of this turn of the loop, so sequence functions and object events see the
      // same map and the next message gets a fresh one.
      const MessageEventData data(entry.element_id, text);
      CallSequenceEventFunctions(kBroadcastEventType, kBroadcastMessageSubtype);
      BroadcastToObjects();
    }
  }
}

void DispatchSequenceMoments() {
  const std::vector<SequenceEventLists::Moment>& moments = Lists().moments;
  for (size_t i = 0; i < moments.size(); ++i) {
    // Copied for the same reason as in the message loop: the function called may cause the vector
    // to grow.
    const SequenceEventLists::Moment entry = moments[i];
    if (entry.keyframe == nullptr || entry.instance == nullptr) continue;
    const CMomentEventKey* key = ListedPayload<CMomentEventKey>(entry.keyframe);
    CScriptRef* function = key != nullptr ? key->GetFunction() : nullptr;
    // The instance's paused and finished flags are not consulted here: a moment already passed
    // still runs if an earlier handler stopped the instance.
    if (function != nullptr) CallWithSelf(function, entry.instance);
  }
}

int32_t PendingSequenceMessageEvents() { return static_cast<int32_t>(Lists().messages.size()); }
int32_t PendingSequenceMoments() { return static_cast<int32_t>(Lists().moments.size()); }
int32_t PendingSpriteMessageEvents() { return static_cast<int32_t>(Lists().sprite_messages.size()); }

void ClearStepEvents() {
  ClearSequenceMessageEvents();
  ClearSequenceMoments();
  ClearSpriteMessageEvents();
}

void DispatchStepEvents() {
  // Messages go first, so an error raised by a message handler also keeps the moments from being
  // reached. The lists stay filled afterwards, and the pending counts with them, until the next
  // clear.
  DispatchSequenceMessageEvents();
  DispatchSequenceMoments();
}

}  // namespace zt
