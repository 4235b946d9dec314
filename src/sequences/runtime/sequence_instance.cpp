// Sequence instances: the table, the evaluation path and its record maps, the start-up walks and the releases.
#include "sequences/runtime/sequence_instance.h"

#include <algorithm>

#include "core/error_texts.h"
#include "core/gc_heap.h"
#include "core/script_errors.h"
#include "objects/instance.h"
#include "objects/object_resource.h"
#include "objects/objects.h"
#include "particles/particles.h"
#include "sequences/resources/sequence_resource.h"
#include "sequences/sequence_world.h"
#include "audio_script/sequence_audio.h"

namespace zt {

// Keeps the running sequence instances in a slot table and manages the objects, emitters and
// particle systems that belong to them. Walks over the tracks push what they enter on a shared
// evaluation stack, and a copy of that stack is the key of a record. The same track key reached
// through two different nestings thus has two records. CreateSequenceInstance fills a slot,
// RunStartUpWalks adds the records and DestroySequenceInstance releases what they own. Object
// creation and destruction run scripts that can re-enter this code, so ids, slots and records are
// looked up again after such calls.
int32_t CHashKey<EvalPath>::Hash(const EvalPath& path) {
  uint32_t h = 0;
  const std::vector<const void*>& elements = *path;
  for (size_t k = 0; k < elements.size(); ++k) {
    // The low 32 bits of the address go into the hash.
    const auto w = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(elements[k]));
    // The shift depends on the position, so the same objects in another order usually hash
    // differently. It starts at 7 and returns to 0 at k = 25; both s and 31 - s stay within 0 to
    // 31, which keeps the shifts defined.
    const uint32_t s = static_cast<uint32_t>((k + 7) % 32);
    h ^= (w >> s) | (w << (31 - s));
  }
  // The top bit is cleared before the zero test, so that no path hashes to the empty-slot mark.
  return hash_map_detail::Positive(h);
}

namespace {

std::vector<const void*>& EvalStack() { return GetSequenceWorld().eval_stack; }

// Every key of every keyframe of a track, with the keyframe pushed while its payloads are visited.
template <class Key, class Visit>
void ForEachPayload(CSequenceBaseTrack* track, Visit&& visit) {
  IKeyframeStore* store = track->GetKeyframeStore();
  if (store == nullptr) return;
  // The count is read again on every turn, as a visit may run scripts that change the store.
  for (int32_t i = 0; i < store->GetKeyframeCount(); ++i) {
    KeyframeBase* keyframe = CheckedKeyframe(store, i);
    EvalStackPush keyframe_on_stack(keyframe);
    // Copied: a visit runs scripts, which may change the keyframe's payloads.
    const std::vector<CTrackKeyBase*> payloads = keyframe->channels;
    for (CTrackKeyBase* payload : payloads) visit(CheckedPayload<Key>(payload));
  }
}

// The descent the walks share: nested sequences through each sequence key, clip masks through mask and
// subject, then each track's sub-tracks. visit_track handles the tracks of the walk's own kind.
template <class VisitTrack>
void WalkTracks(CSequenceBaseTrack* first, VisitTrack&& visit_track) {
  for (CSequenceBaseTrack* track = first; track != nullptr; track = track->nextSibling) {
    // This entry stays until the end of the turn, after the sub-tracks have been walked, so their
    // paths include the parent track. The next sibling starts without it.
    EvalStackPush track_on_stack(track);
    if (track->type == kTrackSequence) {
      ForEachPayload<CSequenceTrackKey>(track, [&](CSequenceTrackKey* key) {
        if (key->sequence < 0) return;
        // Key and nested sequence both go on the stack, so a path through a nested track reads:
        // outer track, keyframe, key, nested sequence, inner track, and so on. Leaving one out
        // would let different uses share a record.
        EvalStackPush payload_on_stack(key);
        CSequence* nested = ResolveSequenceRef(key->sequence);
        // A sequence already being walked further up plays one level only.
        if (nested == nullptr || IsOnEvalStack(nested)) return;
        EvalStackPush sequence_on_stack(nested);
        WalkTracks(nested->tracks, visit_track);
      });
    } else if (track->type == kTrackClipMask) {
      // The type number alone does not prove the class; a track that fails the cast has no mask or
      // subject walked.
      if (auto* clip = TaggedCast<CSequenceClipMaskTrack>(track)) {
        WalkTracks(clip->mask, visit_track);
        WalkTracks(clip->subject, visit_track);
      }
    } else {
      visit_track(track);
    }
    // Runs for tracks of every type, including sequence and clip mask tracks, whose own content
    // has been walked just before.
    WalkTracks(track->subTracks, visit_track);
  }
}

// A new instance of the object at (0, 0) with its create event: on the layer with the id, else at depth 0.
CInstance* CreateWalkInstance(int32_t object_index, int32_t layer_id) {
  InstanceRoom* room = GetCurrentInstanceRoom();
  if (room == nullptr || ObjectTable::Find(object_index) == nullptr) return nullptr;
  InstancePlacement placement;
  // Layer -1 leaves the placement at its default.
  if (layer_id != -1) {
    placement.by_layer = true;
    placement.layer_id = layer_id;
  }
  return room->CreateInstanceForScript(object_index, 0, 0, placement, nullptr);
}

// Set together on instances made from a key's own object, and taken off together in
// ReleaseInstances.
constexpr uint32_t kSequenceFlagBits = kInstanceSequenceDriven | kInstanceInSequence;

}  // namespace

KeyframeBase* CheckedKeyframe(IKeyframeStore* store, int32_t i) {
  KeyframeBase* keyframe = store->KeyframeAt(i);
  if (keyframe->type_tag() != store->GetKeyframeTypeTag()) RaiseScriptError(ErrorKind::TypeError, kTypeError);
  return keyframe;
}

EvalStackPush::EvalStackPush(const void* object) { EvalStack().push_back(object); }
// Removes whatever is on top, so pushes must be strictly nested scopes. Since it is a destructor,
// the stack is also restored when a visit throws.
EvalStackPush::~EvalStackPush() { EvalStack().pop_back(); }

// Makes a copy of its own that later pushes and pops do not touch, as a path stored as a map key
// must not change.
EvalPath SnapshotEvalStack() { return std::make_shared<const std::vector<const void*>>(EvalStack()); }

// The returned path is valid until the next call, which overwrites the same vector. Use it for an
// immediate lookup; a path that is to be inserted in a map has to come from SnapshotEvalStack.
const EvalPath& LookupEvalPath() {
  SequenceWorld& world = GetSequenceWorld();
  if (world.lookup_path == nullptr) {
    world.lookup_path = std::make_shared<std::vector<const void*>>();
    // Both pointers share one vector: this one is the read-only view handed out, the other is used
    // to refill it.
    world.lookup_view = world.lookup_path;
  }
  // Fast path: the list keeps its storage, so a lookup allocates nothing.
  *world.lookup_path = world.eval_stack;
  return world.lookup_view;
}

bool IsOnEvalStack(const void* object) {
  const std::vector<const void*>& stack = EvalStack();
  return std::find(stack.begin(), stack.end(), object) != stack.end();
}

CSequenceInstance::CSequenceInstance() : TaggedInherit(GetSequenceWorld().prototypes.instance) {}

void CSequenceInstance::Trace(GCHeap& heap) {
  QXObjectBase::Trace(heap);
  MarkIfSet(heap, rootNode);
  // The records hold track keys by plain pointer, so they are marked here; the collector would not
  // find them through the maps by itself.
  instanceRecords.ForEach([&](const EvalPath&, const InstanceRecord& record) { MarkIfSet(heap, record.key); });
  particleRecords.ForEach([&](const EvalPath&, const ParticleRecord& record) { MarkIfSet(heap, record.key); });
}

// Serves both start-up and overriding. A key that match names has its record replaced and nothing
// created in this pass; a later pass over the same path finds the record and creates the
// override's object.
void CSequenceInstance::CreateTrackInstances(CSequenceBaseTrack* first, WalkRef match, WalkRef replacement,
                                             int32_t layer_id) {
  WalkTracks(first, [&](CSequenceBaseTrack* track) {
    if (track->type != kTrackInstance) return;
    ForEachPayload<CInstanceTrackKey>(track, [&](CInstanceTrackKey* key) {
      if (key->objectIndex < 0) return;
      EvalStackPush payload_on_stack(key);
      const EvalPath path = SnapshotEvalStack();
      // A match of kind 0 compares object indices, and the value -3 accepts every object: {0, 12}
      // hits the keys of object 12, {0, -3} hits them all.
      const bool overridden = match.kind == 0 && (match.value == -3 || match.value == key->objectIndex);
      if (overridden) {
        // The old record is the owner of what it made, so an owned instance is destroyed before
        // the record is replaced. An instance that was merely referred to is left alone.
        instanceRecords.Remove(path, [](InstanceRecord& old) {
          if (!old.ownsInstance) return;
          if (CInstance* made = CInstance::Find(old.instanceId)) made->Destroy();
        });
        InstanceRecord record{.key = key};
        // Kind 0 names an object still to be created, which the record will own. Kind 1 names an
        // existing instance, which stays outside the record's ownership; other kinds leave no
        // instance.
        if (replacement.kind == 0) {
          record.objectOverride = replacement.value;
          record.ownsInstance = true;
        } else {
          record.instanceId = replacement.kind == 1 ? replacement.value : -1;
        }
        StoreReference(this, key);
        instanceRecords.Insert(path, record);
        return;
      }
      if (InstanceRecord* record = instanceRecords.Get(path)) {
        // An existing record stops a second walk from making a duplicate. Creation happens here
        // just for an override that has no instance yet.
        if (record->objectOverride >= 0 && record->instanceId == -1) {
          const int32_t object = record->objectOverride;
          if (CInstance* made = CreateWalkInstance(object, layer_id)) {
            // The create event may have changed the map: look the record up again.
            if (InstanceRecord* again = instanceRecords.Get(path)) again->instanceId = made->id;
          }
        }
        return;
      }
      CInstance* made = CreateWalkInstance(key->objectIndex, layer_id);
      // No record is written when creation fails, so a later walk tries this key again.
      if (made == nullptr) return;
      made->SetFlags(made->flags() | kSequenceFlagBits);
      StoreReference(this, key);
      // The record can be written only now, because the id is not known before the instance
      // exists.
      instanceRecords.Insert(path, InstanceRecord{.key = key, .instanceId = made->id, .ownsInstance = true});
    });
  });
}

void CSequenceInstance::OverrideObject(WalkRef match, WalkRef replacement) {
  CSequence* sequence = ResolveSequenceRef(state.sequence_index);
  if (sequence == nullptr) return;
  // With the sequence itself on the stack, a track that nests it again is recognised and not
  // descended into.
  EvalStackPush sequence_on_stack(sequence);
  CreateTrackInstances(sequence->tracks, match, replacement, -1);
}

void CSequenceInstance::CreateAudioEmitters(CSequenceBaseTrack* first) {
  WalkTracks(first, [&](CSequenceBaseTrack* track) {
    if (track->type != kTrackAudio) return;
    ForEachPayload<CAudioTrackKey>(track, [&](CAudioTrackKey* key) {
      if (key->soundIndex == -1) return;
      EvalStackPush payload_on_stack(key);
      const EvalPath path = SnapshotEvalStack();
      // A repeated walk keeps the emitter it already has; making another would lose the id of the
      // first.
      if (audioRecords.Contains(path)) return;
      const int32_t emitter = AudioInterface::CreateEmitter();
      // A failed creation leaves no record, so a later walk may try again.
      if (emitter != -1) audioRecords.Insert(path, AudioRecord{.emitter = emitter});
    });
  });
}

void CSequenceInstance::PauseAudio() {
  // A second pause does nothing, not even for sounds started in between, because the flag decides
  // before the records are visited.
  if (state.paused) return;
  state.paused = true;
  audioRecords.ForEach([](const EvalPath&, AudioRecord& record) {
    if (record.soundInstance != -1 && !AudioInterface::IsSoundPaused(record.soundInstance)) {
      AudioInterface::PauseSound(record.soundInstance);
    }
  });
}

void CSequenceInstance::ResumeAudio() {
  if (!state.paused) return;
  state.paused = false;
  audioRecords.ForEach([](const EvalPath&, AudioRecord& record) {
    if (record.soundInstance != -1 && AudioInterface::IsSoundPaused(record.soundInstance)) {
      AudioInterface::ResumeSound(record.soundInstance);
    }
  });
}

void CSequenceInstance::StopAudio() {
  audioRecords.ForEach([](const EvalPath&, AudioRecord& record) {
    if (record.soundInstance != -1) AudioInterface::StopSound(record.soundInstance);
    // Emitters are detached from a bus other than the main one; the main bus is shared, so it is
    // left as it is.
    AudioBusStruct* bus = AudioInterface::GetEmitterBus(record.emitter);
    if (bus != nullptr && bus != AudioInterface::MainBus()) AudioInterface::ClearBusEmitters(bus);
    // The emitter stays in the record, so the sequence can sound again later. Giving emitters back
    // is the work of ReleaseAudio.
    record.soundInstance = -1;
  });
}

void CSequenceInstance::ReleaseInstances() {
  // Destroy events run scripts that may reach this instance: work from a copy of the ids.
  std::vector<std::pair<int32_t, bool>> made;
  instanceRecords.ForEach([&](const EvalPath&, const InstanceRecord& record) {
    made.emplace_back(record.instanceId, record.ownsInstance);
  });
  for (const auto& [id, owns] : made) {
    // Looked up when its turn comes, since the destroy event of an earlier instance may have
    // removed this one.
    CInstance* instance = CInstance::Find(id);
    if (instance == nullptr) continue;
    // The flags come off before the destroy event runs, and an instance that is not owned lives on
    // without them.
    instance->SetFlags(instance->flags() & ~kSequenceFlagBits);
    if (owns) instance->Destroy();
  }
}

void CSequenceInstance::ReleaseAudio() {
  audioRecords.ForEach([](const EvalPath&, AudioRecord& record) {
    // A negative emitter marks a record already released, which makes a second call harmless for
    // it.
    if (record.emitter < 0) return;
    if (record.soundInstance != -1) AudioInterface::StopSound(record.soundInstance);
    AudioInterface::FreeEmitter(record.emitter);
    record.soundInstance = -1;
    record.emitter = -1;
  });
}

void CSequenceInstance::ReleaseParticles() {
  std::vector<int32_t> systems;
  particleRecords.ForEach([&](const EvalPath&, const ParticleRecord& record) { systems.push_back(record.system); });
  // The map is emptied before the systems are destroyed, so no record names a system that is gone.
  particleRecords.Clear();
  for (int32_t id : systems) DestroyParticleSystem(id);
}

CSequenceInstance* CreateSequenceInstance() {
  std::vector<CSequenceInstance*>& entries = GetSequenceWorld().instances.entries;
  auto* instance = new CSequenceInstance();
  AddGCRoot(instance);
  // The lowest empty slot is used again: with entries {A, null, C} the new instance gets slot 1,
  // and with no gap it is appended as slot 3.
  const auto empty = std::find(entries.begin(), entries.end(), nullptr);
  const auto slot = static_cast<int32_t>(empty - entries.begin());
  if (empty == entries.end()) {
    entries.push_back(instance);
  } else {
    *empty = instance;
  }
  instance->state.slot = slot;
  return instance;
}

// Slots are reused, so a slot kept across script calls may hold a different instance later. Code
// that needs the same one has to compare the pointer, as RunStartUpWalks does.
CSequenceInstance* GetSequenceInstance(int32_t slot) {
  const std::vector<CSequenceInstance*>& entries = GetSequenceWorld().instances.entries;
  if (slot < 0 || static_cast<size_t>(slot) >= entries.size()) return nullptr;
  return entries[static_cast<size_t>(slot)];
}

void RunStartUpWalks(CSequenceInstance* instance, CSequence* sequence, int32_t layer_id) {
  // A create event may destroy this instance and with it the table's root; this one keeps the
  // object valid for the comparison below.
  const ScopedValueRoot keep(MakeObjectValue(instance));
  const int32_t slot = instance->state.slot;
  instance->CreateTrackInstances(sequence->tracks, WalkRef{}, WalkRef{}, layer_id);
  // If the instance was destroyed during the first walk, its audio release has already run, and
  // emitters created now would not be freed by it.
  if (GetSequenceInstance(slot) != instance) return;
  instance->CreateAudioEmitters(sequence->tracks);
}

void DestroySequenceInstance(CSequenceInstance* instance) {
  if (instance == nullptr) return;
  instance->ReleaseInstances();
  instance->ReleaseAudio();
  instance->ReleaseParticles();
  // The releases ran destroy events, which may have destroyed the instance already.
  std::vector<CSequenceInstance*>& entries = GetSequenceWorld().instances.entries;
  const int32_t slot = instance->state.slot;
  // Comparing the pointer covers a nested destroy that emptied the slot, and a new instance that
  // took it since. Either way the root is removed once and the other instance keeps its place.
  if (slot >= 0 && static_cast<size_t>(slot) < entries.size() && entries[static_cast<size_t>(slot)] == instance) {
    entries[static_cast<size_t>(slot)] = nullptr;
    RemoveGCRoot(instance);
  }
}

// Drops the roots and empties the table without calling the release functions, so no destroy
// events run from here.
void ClearSequenceInstances() {
  std::vector<CSequenceInstance*>& entries = GetSequenceWorld().instances.entries;
  for (CSequenceInstance* instance : entries) {
    if (instance != nullptr) RemoveGCRoot(instance);
  }
  entries.clear();
}

void CollectObjects(CSequence* sequence, std::vector<int32_t>* objects) {
  if (sequence == nullptr) return;
  EvalStackPush sequence_on_stack(sequence);
  WalkTracks(sequence->tracks, [&](CSequenceBaseTrack* track) {
    if (track->type != kTrackInstance) return;
    ForEachPayload<CInstanceTrackKey>(track, [&](CInstanceTrackKey* key) {
      // Adds to what the list already holds, and an object used by several keys is entered once,
      // in the order first met.
      if (std::find(objects->begin(), objects->end(), key->objectIndex) == objects->end()) {
        objects->push_back(key->objectIndex);
      }
    });
  });
}

}  // namespace zt
