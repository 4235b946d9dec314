// Running sequence instances: the play state a layer sequence element drives, the records of what the
// instance made in the room (instances, audio emitters, particle systems) keyed by the evaluation path that
// reached each key, the instance table, and the start-up walks that make those things.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/error_texts.h"
#include "core/hash_map.h"
#include "core/script_errors.h"
#include "sequences/model/tracks.h"

namespace zt {

class CSequence;
class CInstanceTrackKey;
class CParticleTrackKey;

// The play state of a running instance: what its layer sequence element and the layer sequence builtins
// read and write of it.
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
  // The root of the evaluation tree as the last evaluation left it; null until the first one.
  TrackEvalNode* evaluation_tree = nullptr;
};

// A snapshot of the evaluation stack: the tracks, keyframes, payloads and nested sequences that lead to one
// occurrence of a key. Shared and immutable once taken.
using EvalPath = std::shared_ptr<const std::vector<const void*>>;

template <>
struct CHashKey<EvalPath> {
  // Each element's low 32 bits rotated by its place, exclusive-ored together.
  static int32_t Hash(const EvalPath& path);
  static bool Equal(const EvalPath& a, const EvalPath& b) { return *a == *b; }
};

struct InstanceRecord {
  CInstanceTrackKey* key = nullptr;
  int32_t instanceId = -1;
  int32_t objectOverride = -1;  // the object to create in place of the key's object
  bool ownsInstance = false;    // this sequence instance made the instance and destroys it
};
struct AudioRecord {
  int32_t soundInstance = -1;
  float playDirection = 1;
  int32_t emitter = -1;
};
struct ParticleRecord {
  CParticleTrackKey* key = nullptr;  // the key the system was made for
  int32_t system = -1;
};

template <class Record>
using PathMap = CHashMap<EvalPath, Record>;

// A reference the instance walk matches keys against: kind 0 an object (-3: every object), 1 an instance,
// 2 a special value that matches nothing.
struct WalkRef {
  int32_t kind = 2;
  int32_t value = -15;
};

class CSequenceInstance : public TaggedInherit<CSequenceInstance, CSequenceBaseClass> {
 public:
  static constexpr const char* kTypeName = "SequenceInstance";
  CSequenceInstance();
  void Trace(GCHeap& heap) override;

  // The instance walk: for every instance-track key under the track list (nested sequences and clip masks
  // included), makes and records an instance, or records the override for keys of the object `match`.
  void CreateTrackInstances(CSequenceBaseTrack* first, WalkRef match, WalkRef replacement, int32_t layer_id);
  // The audio walk: an emitter for every audio key with a sound.
  void CreateAudioEmitters(CSequenceBaseTrack* first);
  // The instance walk over the instance's own sequence with an override, from the path the room step's walk
  // takes (the sequence first), so that the first step finds the records it leaves.
  void OverrideObject(WalkRef match, WalkRef replacement);
  void PauseAudio();
  void ResumeAudio();
  void StopAudio();
  void ReleaseInstances();
  void ReleaseAudio();
  void ReleaseParticles();

  // slot, sequenceIndex, the head, direction, speed scale and flags, shared with the sequence element.
  SequencePlayState state;
  TrackEvalNode* rootNode = nullptr;
  float volume = 1;
  int32_t elementID = -1;
  PathMap<AudioRecord> audioRecords{8};
  PathMap<InstanceRecord> instanceRecords{8};
  PathMap<ParticleRecord> particleRecords{8};
};

// The start-up walks of an instance's first update: the instances and emitters of every key, the instances
// on the layer (-1: at depth 0). The create events the instance walk runs may destroy the instance (its
// element going), which stays alive until the walk is done and then makes no emitters.
void RunStartUpWalks(CSequenceInstance* instance, CSequence* sequence, int32_t layer_id);

// SequenceInstanceTable's operations.
CSequenceInstance* CreateSequenceInstance();
CSequenceInstance* GetSequenceInstance(int32_t slot);
void DestroySequenceInstance(CSequenceInstance* instance);
void ClearSequenceInstances();

// SequenceEvalStack: pushed for the scope's life, popped also when an error passes.
class EvalStackPush {
 public:
  explicit EvalStackPush(const void* object);
  ~EvalStackPush();
  EvalStackPush(const EvalStackPush&) = delete;
  EvalStackPush& operator=(const EvalStackPush&) = delete;
};
EvalPath SnapshotEvalStack();
// The current path for a lookup only, without a copy of its own: the same list is refilled by the next call,
// so it must not be kept or inserted into a map.
const EvalPath& LookupEvalPath();
// The keyframe at i, which must be of the store's keyframe class, and a payload, which must be a Key: another
// class raises TypeError "type error" (a keyframe list a script filled wrongly).
KeyframeBase* CheckedKeyframe(IKeyframeStore* store, int32_t i);
template <class Key>
Key* CheckedPayload(CTrackKeyBase* payload) {
  Key* key = TaggedCast<Key>(payload);
  if (key == nullptr) RaiseScriptError(ErrorKind::TypeError, kTypeError);
  return key;
}

// Whether the sequence is already being evaluated further up the stack.
bool IsOnEvalStack(const void* object);

// The objects the sequence's instance tracks name, each once, in walk order (-1 for a key without one).
void CollectObjects(CSequence* sequence, std::vector<int32_t>* objects);

}  // namespace zt
