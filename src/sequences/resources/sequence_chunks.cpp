// The registration of the sequence and curve chunks, the hook that empties the instance table after the
// main loop, what sprites ask of sequences, and the front-track lookups rooms make.
#include "sequences/resources/sequence_chunks.h"

#include <algorithm>
#include <cmath>

#include "archive/registries.h"
#include "core/error_texts.h"
#include "core/script_errors.h"
#include "objects/instance_sprite.h"
#include "core/boxes.h"
#include "core/gc_heap.h"
#include "sequences/model/record_reader.h"
#include "sequences/model/tracks.h"
#include "sequences/resources/anim_curve.h"
#include "sequences/resources/sequence_resource.h"
#include "sequences/resources/timeline.h"
#include "sequences/runtime/playback.h"
#include "sequences/runtime/sequence_instance.h"
#include "sequences/sequence_world.h"
#include "sequences/sequences.h"
#include "hooks/hook_lists.h"
#include "sprites/sprites.h"

namespace zt {

namespace {

constexpr ArchiveRegistration kSequenceArchive[] = {
    ResourceChunk<CSequence>("SEQN", CSequence::LoadFromWAD),
    ResourceChunk<CAnimCurve>("ACRV", CAnimCurve::LoadFromWAD),
    ResourceChunk<CTimelineZT>("TMLN", CTimelineZT::LoadFromWAD),
};

void EmptySequenceInstanceTable() { ClearSequenceInstances(); }

bool SequenceIsLive(int32_t sequence_id) { return ResolveSequenceRef(sequence_id) != nullptr; }

// Link ids of an embedded sequence count from its own first track.
int32_t ReadEmbeddedSequence(WADFile& wad, int32_t offset, int32_t* xorigin, int32_t* yorigin) {
  CSequence* sequence = NewSequenceResource();
  if (!CSequence::LoadFromEmbeddedRecord(wad, offset, sequence)) return -1;
  *xorigin = static_cast<int32_t>(sequence->xorigin);
  *yorigin = static_cast<int32_t>(sequence->yorigin);
  return sequence->index();
}

bool SequenceSpeed(int32_t sequence_id, float* speed, ImageSpeedType* speed_type) {
  const CSequence* sequence = ResolveSequenceRef(sequence_id);
  if (sequence == nullptr) return false;
  *speed = sequence->playbackSpeed;
  *speed_type = sequence->playbackSpeedType;
  return true;
}

void SetSequenceSpeed(int32_t sequence_id, float speed, ImageSpeedType speed_type) {
  if (CSequence* sequence = ResolveSequenceRef(sequence_id)) {
    sequence->playbackSpeed = speed;
    sequence->playbackSpeedType = speed_type;
  }
}

// A sprite description's sequence: looping, with each run of message events at one frame as one message
// keyframe and each frame timing as a keyframe of its sprite-frames track, the root track. A keyframe at a
// frame its store holds already is dropped. Its length reaches the end of the last timed frame, so that the
// head plays the frames as they are timed and wraps after them (a sequence of no length would hold its head
// at 0: one frame shown, the animation ending every step).
ZTResource* MakeSpriteSequence(const SpriteSequenceDescription& d) {
  CSequence* sequence = NewSequenceResource();
  sequence->loopmode = kPlayLoop;
  sequence->playbackSpeed = d.playback_speed;
  sequence->playbackSpeedType = d.playback_speed_type;
  sequence->length = 0;
  sequence->xorigin = d.xorigin;
  sequence->yorigin = d.yorigin;
  sequence->volume = 1.0f;
  for (size_t i = 0; i < d.messages.size();) {
    auto* keyframe = new Keyframe<CMessageEventKey>();
    keyframe->frame = d.messages[i].frame;
    auto* key = new CMessageEventKey();
    key->channel = 0;
    for (; i < d.messages.size() && d.messages[i].frame == keyframe->frame; ++i) {
      const std::string& text = d.messages[i].text;
      key->AddEvent(QXString::FromStringView(text.data(), text.size()));
    }
    keyframe->AddPayload(key);
    sequence->messageEventKeyframeStore->InsertKeyframe(keyframe);
  }
  auto* frames = new CSequenceSpriteFramesTrack();
  auto* store = static_cast<CKeyFrameStore<CSpriteFramesTrackKey>*>(frames->keyframeStore);
  for (const SpriteSequenceDescription::FrameTiming& timing : d.timings) {
    auto* keyframe = new Keyframe<CSpriteFramesTrackKey>();
    keyframe->frame = timing.frame;
    keyframe->length = timing.duration;
    auto* key = new CSpriteFramesTrackKey();
    key->channel = 0;
    key->imageIndex = timing.image_index;
    keyframe->AddPayload(key);
    if (store->InsertKeyframe(keyframe)) sequence->length = std::max(sequence->length, timing.frame + timing.duration);
  }
  sequence->AddTrack(frames);
  // Under generational collection the sequence's script object is made (and rooted) at once.
  if (const GCHeap* heap = GCHeap::current(); heap != nullptr && heap->enabled() && !heap->full_collection_mode()) {
    sequence->GetScriptWrapper();
  }
  return sequence;
}

CSequenceBaseTrack* FrontTrack(int32_t sequence_index) {
  const CSequence* sequence = ResolveSequenceRef(sequence_index);
  return sequence != nullptr ? sequence->tracks : nullptr;
}

// Sprites whose frames their own sequence times: the head moves by the sequence's play mode and the image
// index follows the sprite-frames key under it.
bool AdvanceSpriteSequence(int32_t sequence_id, float* position, float* direction) {
  bool finished = false, wrapped = false;
  ApplySequencePlaybackMode(ResolveSequenceRef(sequence_id), position, direction, &finished, &wrapped);
  return wrapped;
}

bool SpriteFrameAt(int32_t sequence_id, float position, int32_t* index, SpriteFramesKey* key) {
  const CSequence* sequence = ResolveSequenceRef(sequence_id);
  auto* track = TaggedCast<CSequenceSpriteFramesTrack>(FrontTrack(sequence_id));
  IKeyframeStore* store = track != nullptr ? track->GetKeyframeStore() : nullptr;
  if (store == nullptr) return false;
  *index = store->GetKeyframeIndexAt(position, sequence->length);
  if (*index < 0) return true;
  KeyframeBase* keyframe = store->KeyframeAt(*index);
  if (keyframe->type_tag() != store->GetKeyframeTypeTag()) RaiseScriptError(ErrorKind::TypeError, kTypeError);
  const auto* frames = keyframe->channels.empty() ? nullptr
                                                  : TaggedCast<CSpriteFramesTrackKey>(keyframe->channels.front());
  if (frames == nullptr) RaiseScriptError(ErrorKind::TypeError, kTypeError);
  *key = SpriteFramesKey{.time = keyframe->frame, .length = keyframe->length, .image_index = frames->imageIndex};
  return true;
}

}  // namespace

void RegisterSequenceChunks() {
  CSequence::GetTypeTag();
  CAnimCurve::GetTypeTag();
  CTimelineZT::GetTypeTag();
  RegisterArchiveReaders(kSequenceArchive);
  HookList<>& after_loop = GetHookLists().after_loop;
  if (!after_loop.Contains(EmptySequenceInstanceTable)) after_loop.Append(EmptySequenceInstanceTable);
  SpriteDrawHooks& sprites = GetSpriteDrawHooks();
  sprites.sequence_is_live = SequenceIsLive;
  sprites.sequence_speed = SequenceSpeed;
  sprites.set_sequence_speed = SetSequenceSpeed;
  sprites.make_sequence = MakeSpriteSequence;
  sprites.read_embedded_sequence = ReadEmbeddedSequence;
  sprites.apply_playback_mode = AdvanceSpriteSequence;
  sprites.sprite_frame_at = SpriteFrameAt;
}

int32_t FrontTrackKind(int32_t sequence_index) {
  const CSequenceBaseTrack* track = FrontTrack(sequence_index);
  return track != nullptr ? track->type : -1;
}

bool FrontTrackIsSpriteFrames(int32_t sequence_index) {
  return TaggedCast<CSequenceSpriteFramesTrack>(FrontTrack(sequence_index)) != nullptr;
}

int32_t FrontTrackKeyCount(int32_t sequence_index) {
  CSequenceBaseTrack* track = FrontTrack(sequence_index);
  return track != nullptr ? track->LinkedKeyCount() : 0;
}

bool FrontTrackKeyAt(int32_t sequence_index, int32_t position, float* start, float* length) {
  CSequenceBaseTrack* track = FrontTrack(sequence_index);
  IKeyframeStore* store = track != nullptr ? track->GetKeyframeStore() : nullptr;
  if (store == nullptr || position < 0 || position >= store->GetKeyframeCount()) return false;
  const KeyframeBase* keyframe = store->KeyframeAt(position);
  *start = keyframe->frame;
  *length = keyframe->length;
  return true;
}

void IndexSpriteFrames(int32_t sequence_id, float* image_index, float* frame_time) {
  if (FrontTrackKind(sequence_id) != kTrackSpriteFrames) return;
  if (!FrontTrackIsSpriteFrames(sequence_id)) RaiseScriptError(ErrorKind::TypeError, kTypeError);
  const int32_t keys = FrontTrackKeyCount(sequence_id);
  float v = *image_index;
  if (keys <= 0 || !std::isfinite(v)) return;
  const auto n = static_cast<float>(keys);
  v = std::fmod(std::fmod(v, n) + n, n);
  *image_index = v;
  float start = 0, length = 0;
  if (FrontTrackKeyAt(sequence_id, static_cast<int32_t>(v), &start, &length)) {
    *frame_time = (v - std::trunc(v)) * length + start;
  }
}

}  // namespace zt
