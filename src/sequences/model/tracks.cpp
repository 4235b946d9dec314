// Track ids and the tracing of tracks, nodes and instances.
#include "sequences/model/tracks.h"

#include "core/runtime.h"
#include "script/registry.h"
#include "sequences/model/keyframes.h"
#include "sequences/sequence_world.h"

namespace zt {

// Each track takes the next id and enters itself in track_ids, which is where GetLinkedTrack finds
// link targets. Ids rise by one per track, and the chunk reader counts on that when it turns
// stored link ids into run-time ones.
CSequenceBaseTrack::CSequenceBaseTrack(QXObjectBase* prototype) : TaggedInherit(prototype) {
  SequenceWorld& world = GetSequenceWorld();
  trackId = world.next_track_id++;
  world.instances.track_ids.Insert(trackId, this);
}

CSequenceBaseTrack::~CSequenceBaseTrack() {
  // A runtime's teardown destroys its heap before its worlds, so the map is still there then.
  if (!HasRuntime()) return;
  // Removing the entry keeps a later link lookup from answering a destroyed track. Find is used
  // because the world may be absent, in which case there is nothing to remove.
  if (SequenceWorld* world = GetRuntime().Find<SequenceWorld>()) world->instances.track_ids.Remove(trackId);
}

// Marks the newest sub-track, and each sub-track marks its next sibling, so the whole list is
// reached. A link counts only once resolved: linkedTrackId alone keeps no track alive.
void CSequenceBaseTrack::Trace(GCHeap& heap) {
  QXObjectBase::Trace(heap);
  MarkIfSet(heap, parent);
  MarkIfSet(heap, subTracks);
  MarkIfSet(heap, firstSubTrack);
  MarkIfSet(heap, linkedTrack);
  MarkIfSet(heap, nextSibling);
  MarkIfSet(heap, keyframeStore);
}

// New tracks go to the head of the list: after adding A, B and C, subTracks is C, the siblings run
// C, B, A, and firstSubTrack stays A, the oldest. Walking nextSibling therefore visits them in
// reverse order of adding.
void CSequenceBaseTrack::AddSubTrack(CSequenceBaseTrack* track) {
  if (track == nullptr) return;
  if (track->parent != this) {
    track->parent = this;
    StoreReference(track, this);
  }
  if (firstSubTrack != nullptr) {
    if (track->nextSibling != subTracks) {
      track->nextSibling = subTracks;
      StoreReference(track, subTracks);
    }
  } else {
    firstSubTrack = track;
    track->nextSibling = nullptr;
  }
  subTracks = track;
  StoreReference(this, track);
}

// Resolves the link on first use and keeps the pointer. A miss is not remembered, so a link to a
// track made later is found by a later call.
CSequenceBaseTrack* CSequenceBaseTrack::GetLinkedTrack() {
  if (linkedTrack != nullptr) return linkedTrack;
  if ((flags & kTrackLinked) == 0) return nullptr;
  CSequenceBaseTrack** found = GetSequenceWorld().instances.track_ids.Get(linkedTrackId);
  if (found == nullptr) return nullptr;
  linkedTrack = *found;
  StoreReference(this, linkedTrack);
  return linkedTrack;
}

CSequenceBaseTrack* CSequenceBaseTrack::EndOfLinks() {
  // Fast path: a track without a link is its own end.
  if (GetLinkedTrack() == nullptr) return this;
  // Chains are a few links long; a linear check of the tracks met keeps a cycle from looping.
  std::vector<const CSequenceBaseTrack*> met{this};
  CSequenceBaseTrack* track = this;
  for (CSequenceBaseTrack* next = track->GetLinkedTrack(); next != nullptr; next = track->GetLinkedTrack()) {
    for (const CSequenceBaseTrack* seen : met) {
      // In a cycle A to B to C to A, starting at A answers C, the last track before the repeat;
      // starting at B answers A.
      if (seen == next) return track;
    }
    met.push_back(next);
    track = next;
  }
  return track;
}

int32_t CSequenceBaseTrack::LinkedKeyCount() {
  IKeyframeStore* store = GetKeyframeStore();
  return store != nullptr ? store->GetKeyframeCount() : 0;
}

// Called by each concrete constructor. The type code must fit the store's key class, because the
// reader chooses the key class by this code and, for graphic tracks, casts the store unchecked.
// Kinds without keyframes pass null.
void CSequenceBaseTrack::SetKind(int32_t type_code, IKeyframeStore* store) {
  type = type_code;
  keyframeStore = store;
  StoreReference(this, store);
}

// The bits record the exceptions, so cleared flags mean visible and enabled. Only one bit changes
// here, leaving a link or the disabled state alone.
void CSequenceBaseTrack::SetVisible(bool visible) {
  flags = static_cast<uint8_t>(visible ? flags & ~kTrackInvisible : flags | kTrackInvisible);
}

void CSequenceBaseTrack::SetEnabled(bool enabled) {
  flags = static_cast<uint8_t>(enabled ? flags & ~kTrackDisabled : flags | kTrackDisabled);
}

// ---- The sixteen kinds: each makes its own empty store (with the ordinary object prototype) when it has
// keyframes, and takes its prototype from the runtime's.

namespace {

template <class Key>
IKeyframeStore* NewStore() {
  return new CKeyFrameStore<Key>(GetObjectPrototype());
}

SequencePrototypes& Prototypes() { return GetSequenceWorld().prototypes; }

}  // namespace

// A further kind also needs a row in kStoredClasses to be created from an archive and, if it has
// keyframes, a case in ReadTrackRecord's switch.
CSequenceGraphicTrack::CSequenceGraphicTrack() : TrackClass(Prototypes().base_track) {
  SetKind(kTrackGraphic, NewStore<KeyType>());
}
CSequenceInstanceTrack::CSequenceInstanceTrack() : TrackClass(Prototypes().base_track) {
  SetKind(kTrackInstance, NewStore<KeyType>());
}
CSequenceSequenceTrack::CSequenceSequenceTrack() : TrackClass(Prototypes().base_track) {
  SetKind(kTrackSequence, NewStore<KeyType>());
}
CSequenceAudioTrack::CSequenceAudioTrack() : TrackClass(Prototypes().audio_track) {
  SetKind(kTrackAudio, NewStore<KeyType>());
}
CSequenceParticleTrack::CSequenceParticleTrack() : TrackClass(Prototypes().base_track) {
  SetKind(kTrackParticleSystem, NewStore<KeyType>());
}
CSequenceTextTrack::CSequenceTextTrack() : TrackClass(Prototypes().base_track) {
  SetKind(kTrackText, NewStore<KeyType>());
}
CSequenceSpriteFramesTrack::CSequenceSpriteFramesTrack() : TrackClass(Prototypes().base_track) {
  SetKind(kTrackSpriteFrames, NewStore<KeyType>());
}
// Groups and the clip-mask kinds have no keys, so no store is made and the reader expects no
// keyframe list for them.
CSequenceGroupTrack::CSequenceGroupTrack() : TrackClass(Prototypes().base_track) { SetKind(kTrackGroup, nullptr); }
CSequenceClipMask_MaskTrack::CSequenceClipMask_MaskTrack() : TrackClass(Prototypes().base_track) {
  SetKind(kTrackClipMaskMask, nullptr);
}
CSequenceClipMask_SubjectTrack::CSequenceClipMask_SubjectTrack() : TrackClass(Prototypes().base_track) {
  SetKind(kTrackClipMaskSubject, nullptr);
}
CSequenceClipMaskTrack::CSequenceClipMaskTrack() : TaggedInherit(Prototypes().clip_mask_track) {
  SetKind(kTrackClipMask, nullptr);
}
CSequenceBoolTrack::CSequenceBoolTrack() : TaggedInherit(Prototypes().base_track) {
  SetKind(kTrackBool, NewStore<KeyType>());
}
CSequenceStringTrack::CSequenceStringTrack() : TaggedInherit(Prototypes().base_track) {
  SetKind(kTrackString, NewStore<KeyType>());
}
CSequenceRealTrack::CSequenceRealTrack() : TaggedInherit(Prototypes().real_track) {
  SetKind(kTrackReal, NewStore<KeyType>());
}
CSequenceColorTrack::CSequenceColorTrack() : TaggedInherit(Prototypes().color_track) {
  SetKind(kTrackColour, NewStore<KeyType>());
}
CSequenceAudioEffectTrack::CSequenceAudioEffectTrack() : TaggedInherit(Prototypes().audio_effect_track) {
  SetKind(kTrackAudioEffect, NewStore<KeyType>());
}

// The mask and subject are held in members of their own besides the sub-track list, so they are
// marked here in addition to what the base marks.
void CSequenceClipMaskTrack::Trace(GCHeap& heap) {
  CSequenceBaseTrack::Trace(heap);
  MarkIfSet(heap, mask);
  MarkIfSet(heap, subject);
}

TrackEvalNode::TrackEvalNode() : TrackEvalNode(Prototypes().eval_node) {}

// The node marks its track too, so a track stays alive while an evaluation tree still refers to
// it.
void TrackEvalNode::Trace(GCHeap& heap) {
  QXObjectBase::Trace(heap);
  MarkIfSet(heap, track);
  MarkIfSet(heap, next);
  MarkIfSet(heap, parent);
  MarkIfSet(heap, firstChild);
}

}  // namespace zt
