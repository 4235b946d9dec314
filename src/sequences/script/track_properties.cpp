// Properties of tracks ("[[ZTSequenceBaseTrack]]" and its kinds), keyframes ("[[SequenceKeyframe]]") and
// the channel every payload has ("[[SequenceKeyframeData]]"). Writes to keyframes and payloads take a new
// change stamp, so that the next evaluation rebuilds what depends on them.
#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/boxes.h"
#include "core/log.h"
#include "core/script_errors.h"
#include "sequences/error_texts.h"
#include "sequences/model/tracks.h"
#include "sequences/runtime/parameter_tracks.h"
#include "sequences/script/script_lists.h"
#include "sequences/script/sequence_script.h"

namespace zt {

namespace {

template <class T>
T* Cast(This self) {
  T* object = TaggedCast<T>(ValueAsObject(self.value));
  if (object == nullptr) RaiseScriptError(ErrorKind::TypeError, kTypeError);
  return object;
}

CSequenceBaseTrack* TrackOf(This self) { return Cast<CSequenceBaseTrack>(self); }
KeyframeBase* KeyframeOf(This self) { return Cast<KeyframeBase>(self); }

// Whether the tree below `root` holds a track `found` accepts: root, its sub-track lists and the mask and
// subject lists of clip masks, each track visited once; with `siblings`, root's own sibling chain too (the
// walks follow a clip mask's mask and subject as lists).
template <class Found>
bool TreeHolds(CSequenceBaseTrack* root, bool siblings, Found&& found) {
  std::unordered_set<const CSequenceBaseTrack*> seen;
  std::vector<CSequenceBaseTrack*> pending{root};
  while (!pending.empty()) {
    CSequenceBaseTrack* track = pending.back();
    pending.pop_back();
    if (track == nullptr || !seen.insert(track).second) continue;
    if (found(track)) return true;
    pending.push_back(track->subTracks);
    if (track != root || siblings) pending.push_back(track->nextSibling);
    if (auto* clip = TaggedCast<CSequenceClipMaskTrack>(track)) {
      pending.push_back(clip->mask);
      pending.push_back(clip->subject);
    }
  }
  return false;
}

// A clip mask's mask or subject: a track of class Side, refused with `message` when it is none or when the
// clip mask lies in its tree (the walks would never end).
template <class Side>
void SetClipSide(This self, ztval v, Side* CSequenceClipMaskTrack::*field, const char* message) {
  CSequenceClipMaskTrack* clip = Cast<CSequenceClipMaskTrack>(self);
  Side* side = TaggedCast<Side>(ValueAsObject(v));
  if (side == nullptr || TreeHolds(side, true, [&](const CSequenceBaseTrack* t) { return t == clip; })) {
    RaiseScriptError(ErrorKind::TypeError, message);
  }
  if (clip->*field == side) return;
  clip->*field = side;
  StoreReference(clip, side);
}

template <class Side>
ztval ClipSideValue(Side* side) {
  return side != nullptr ? MakeObjectValue(side) : MakeInt32Value(-1);
}

}  // namespace

// ---- "[[ZTSequenceBaseTrack]]"

int32_t TrackTypeGet(This self) { return TrackOf(self)->type; }

QXString* TrackNameGet(This self) { return QXString::FromCString(TrackOf(self)->name.c_str()); }

// A new name names the track's parameter kind anew.
void TrackNameSet(This self, std::string_view v) {
  CSequenceBaseTrack* track = TrackOf(self);
  track->name = std::string(v.substr(0, v.find('\0')));
  UpdateSubTypeFromName(*track);
}

int32_t TrackSubTypeGet(This self) { return TrackOf(self)->subType; }
int32_t TrackTraitsGet(This self) { return TrackOf(self)->traits; }
void TrackTraitsSet(This self, int32_t v) { TrackOf(self)->traits = v; }

ztval TrackTracksGet(This self, Rest index) {
  return ReadList(TrackChain(TrackOf(self)->subTracks), index, kIndexOutOfRange);
}

// Linking the tracks into one list rewrites their sibling links: a track named twice, one whose tree holds
// the receiving track (the track itself or an ancestor), or one whose tree holds another track of the list
// would leave a list or the tree cyclic. Each is refused like a non-track, at its entry.
void CheckTrackList(const std::vector<CSequenceBaseTrack*>& tracks, const CSequenceBaseTrack* receiver) {
  const std::unordered_set<const CSequenceBaseTrack*> members(tracks.begin(), tracks.end());
  std::unordered_set<const CSequenceBaseTrack*> named;
  for (size_t i = 0; i < tracks.size(); ++i) {
    CSequenceBaseTrack* track = tracks[i];
    const bool tangled = !named.insert(track).second || TreeHolds(track, false, [&](const CSequenceBaseTrack* t) {
                           return t == receiver || (t != track && members.contains(t));
                         });
    if (tangled) RaiseErrorFormat(kTracksEntryNotATrack, static_cast<int32_t>(i));
  }
}

// The list reads back in the array's order; nothing changes when an entry is refused. A value that is no
// array changes nothing.
void TrackTracksSet(This self, ArgOrUndefined v) {
  CSequenceBaseTrack* track = TrackOf(self);
  const std::optional<std::vector<CSequenceBaseTrack*>> tracks =
      ReadArrayOf<CSequenceBaseTrack>(v, kTracksEntryNotATrack);
  if (!tracks) return;
  CheckTrackList(*tracks, track);
  track->subTracks = nullptr;
  track->firstSubTrack = nullptr;
  for (size_t i = tracks->size(); i-- > 0;) track->AddSubTrack((*tracks)[i]);
}

bool TrackVisibleGet(This self) { return TrackOf(self)->IsVisible(); }
void TrackVisibleSet(This self, bool v) { TrackOf(self)->SetVisible(v); }
bool TrackEnabledGet(This self) { return TrackOf(self)->IsEnabled(); }
void TrackEnabledSet(This self, bool v) { TrackOf(self)->SetEnabled(v); }
bool TrackLinkedGet(This self) { return TrackOf(self)->GetLinkedTrack() != nullptr; }

ztval TrackLinkedTrackGet(This self) {
  CSequenceBaseTrack* linked = TrackOf(self)->GetLinkedTrack();
  return linked != nullptr ? MakeObjectValue(linked) : MakeInt32Value(-1);
}

ztval TrackKeyframesGet(This self) { return KeyframesValue(TrackOf(self)->GetKeyframeStore()); }

// Replaces the keyframes of the store the track plays (at the end of its links).
void TrackKeyframesSet(This self, ztval v) {
  IKeyframeStore* store = TrackOf(self)->GetKeyframeStore();
  if (store == nullptr) RaiseError("Track data is corrupted");
  QXArray* array = ValueAsArray(v);
  if (array == nullptr) RaiseScriptError(ErrorKind::TypeError, kTypeError);
  WriteKeyframes(store, array);
}

// ---- "[[ZTSequenceClipMaskTrack]]"

ztval ClipMaskGet(This self) { return ClipSideValue(Cast<CSequenceClipMaskTrack>(self)->mask); }
void ClipMaskSet(This self, ztval v) {
  SetClipSide(self, v, &CSequenceClipMaskTrack::mask, "Attempting to set mask track to an invalid value");
}
ztval ClipSubjectGet(This self) { return ClipSideValue(Cast<CSequenceClipMaskTrack>(self)->subject); }
void ClipSubjectSet(This self, ztval v) {
  SetClipSide(self, v, &CSequenceClipMaskTrack::subject, "Attempting to set subject track to an invalid value");
}

// ---- Parameter tracks: each kind's prototype has its own accessor, with its own cast.

template <class Track>
int32_t InterpolationGet(This self) {
  return Cast<Track>(self)->interpolation;
}

template <class Track>
void InterpolationSet(This self, int32_t v) {
  Track* track = Cast<Track>(self);
  if (v < 0 || v > 1) {
    log::GetDefaultLogger()->Log(log::Level::Verbose,
                                 "Trying to set interpolation property of track to out-of-bounds value {}\n", v);
    return;
  }
  track->interpolation = v;
}

template int32_t InterpolationGet<CSequenceRealTrack>(This);
template int32_t InterpolationGet<CSequenceAudioEffectTrack>(This);
template int32_t InterpolationGet<CSequenceColorTrack>(This);
template void InterpolationSet<CSequenceRealTrack>(This, int32_t);
template void InterpolationSet<CSequenceAudioEffectTrack>(This, int32_t);
template void InterpolationSet<CSequenceColorTrack>(This, int32_t);

// ---- "[[SequenceKeyframe]]"

template <float KeyframeBase::*Field>
double KeyframeRealGet(This self) {
  return KeyframeOf(self)->*Field;
}

// A new frame leaves the keyframe where it is in its store.
template <float KeyframeBase::*Field>
void KeyframeRealSet(This self, double v) {
  KeyframeBase* keyframe = KeyframeOf(self);
  keyframe->*Field = static_cast<float>(v);
  keyframe->MarkChanged();
}

template <bool KeyframeBase::*Field>
bool KeyframeFlagGet(This self) {
  return KeyframeOf(self)->*Field;
}

template <bool KeyframeBase::*Field>
void KeyframeFlagSet(This self, bool v) {
  KeyframeBase* keyframe = KeyframeOf(self);
  keyframe->*Field = v;
  keyframe->MarkChanged();
}

template double KeyframeRealGet<&KeyframeBase::frame>(This);
template double KeyframeRealGet<&KeyframeBase::length>(This);
template void KeyframeRealSet<&KeyframeBase::frame>(This, double);
template void KeyframeRealSet<&KeyframeBase::length>(This, double);
template bool KeyframeFlagGet<&KeyframeBase::stretch>(This);
template bool KeyframeFlagGet<&KeyframeBase::disabled>(This);
template void KeyframeFlagSet<&KeyframeBase::stretch>(This, bool);
template void KeyframeFlagSet<&KeyframeBase::disabled>(This, bool);

// By channel, ascending; payloads of one channel keep their order. The keyframe's own list stays as it is.
ztval KeyframeChannelsGet(This self) {
  std::vector<CTrackKeyBase*> sorted = KeyframeOf(self)->channels;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const CTrackKeyBase* a, const CTrackKeyBase* b) { return a->channel < b->channel; });
  std::vector<ztval> values;
  values.reserve(sorted.size());
  for (CTrackKeyBase* key : sorted) values.push_back(MakeObjectValue(key));
  return NewZTLArrayFromVector(values)->ToValue();
}

void KeyframeChannelsSet(This self, QXArray* v) {
  KeyframeBase* keyframe = KeyframeOf(self);
  const std::vector<CTrackKeyBase*> keys = *ReadArrayOf<CTrackKeyBase>(
      v->ToValue(), "Entry %d in array passed to channels property is not an keyframe channel");
  keyframe->SetPayloads(keys);
  keyframe->MarkChanged();
}

// ---- "[[SequenceKeyframeData]]"

int32_t KeyChannelGet(This self) { return Cast<CTrackKeyBase>(self)->channel; }

void KeyChannelSet(This self, int32_t v) {
  CTrackKeyBase* key = Cast<CTrackKeyBase>(self);
  key->channel = v;
  key->MarkChanged();
}

}  // namespace zt
