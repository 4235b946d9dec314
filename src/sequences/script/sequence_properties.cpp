// Properties of sequence (and timeline) handles on "[[ZTSequence]]" and of running sequence instances on
// "[[ZTSequenceInstance]]". Writes change the sequence or instance at once; playback sees them next step.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/boxes.h"
#include "core/log.h"
#include "core/script_errors.h"
#include "sequences/error_texts.h"
#include "sequences/model/tracks.h"
#include "sequences/resources/sequence_resource.h"
#include "sequences/resources/timeline.h"
#include "sequences/runtime/sequence_element_reads.h"
#include "sequences/runtime/sequence_instance.h"
#include "sequences/script/script_lists.h"
#include "sequences/script/sequence_script.h"
#include "jobs/async_queue.h"

namespace zt {

namespace {

[[noreturn]] void RaiseTypeError() { RaiseScriptError(ErrorKind::TypeError, kTypeError); }

CSequence* SequenceOf(This self) {
  CSequence* sequence = ValueToSequence(self.value);
  if (sequence == nullptr) RaiseTypeError();
  return sequence;
}

CSequenceInstance* InstanceOf(This self) {
  auto* instance = TaggedCast<CSequenceInstance>(ValueAsObject(self.value));
  if (instance == nullptr) RaiseTypeError();
  return instance;
}

template <class... Args>
void LogVerboseFormat(const char* format, const Args&... args) {
  log::GetDefaultLogger()->Log(log::Level::Verbose, format, args...);
}

// A negative value or NaN reads as 0.
float NotNegative(double v) { return v >= 0 ? static_cast<float>(v) : 0.0f; }

IKeyframeStore* EventStore(CSequence* sequence, SequenceEventList list) {
  if (list == SequenceEventList::Messages) return sequence->messageEventKeyframeStore;
  return sequence->momentKeyframeStore;
}

}  // namespace

// The tracks of a sibling chain from its front, each once: a chain that meets a track again ends there.
std::vector<CSequenceBaseTrack*> TrackChain(CSequenceBaseTrack* front) {
  std::vector<CSequenceBaseTrack*> list;
  for (CSequenceBaseTrack* track = front; track != nullptr; track = track->nextSibling) {
    if (std::find(list.begin(), list.end(), track) != list.end()) break;
    list.push_back(track);
  }
  return list;
}

// The keyframes of a store as a new array, in store order.
ztval KeyframesValue(const IKeyframeStore* store) {
  if (store == nullptr) return MakeInt32Value(-1);
  std::vector<ztval> values;
  values.reserve(static_cast<size_t>(store->GetKeyframeCount()));
  for (int32_t i = 0; i < store->GetKeyframeCount(); ++i) values.push_back(MakeObjectValue(store->KeyframeAt(i)));
  return NewZTLArrayFromVector(values)->ToValue();
}

// Replaces a store's keyframes with an array's; the store takes a new stamp so that evaluation rebuilds.
void WriteKeyframes(IKeyframeStore* store, QXArray* array) {
  if (!store->SetKeyframesFromArray(array)) {
    RaiseError("Invalid value found in keyframe array passed to keyframes property");
  }
  store->MarkChanged();
}

// ---- "[[ZTSequence]]"

// The script's own name for the sequence, apart from the resource name lookups use; "" until written.
QXString* SequenceNameGet(This self) {
  const CSequence* sequence = SequenceOf(self);
  return QXString::FromCString(sequence->scriptName ? sequence->scriptName->c_str() : "");
}

void SequenceNameSet(This self, std::string_view v) {
  // Up to the first NUL, as a C string would keep it.
  SequenceOf(self)->scriptName = std::string(v.substr(0, v.find('\0')));
}

int32_t SequenceLoopmodeGet(This self) { return SequenceOf(self)->loopmode; }

void SequenceLoopmodeSet(This self, int32_t v) {
  CSequence* sequence = SequenceOf(self);
  if (v < kPlayOnce || v > kPlayPingPong) {
    LogVerboseFormat("Trying to set loopmode property of sequence to out-of-bounds value {}\n", v);
    return;
  }
  sequence->loopmode = v;
}

int32_t SequenceSpeedTypeGet(This self) { return static_cast<int32_t>(SequenceOf(self)->playbackSpeedType); }

void SequenceSpeedTypeSet(This self, int32_t v) {
  CSequence* sequence = SequenceOf(self);
  if (v < 0 || v > 1) {
    LogVerboseFormat("Trying to set playbackSpeedType property of sequence to out-of-bounds value {}\n", v);
    return;
  }
  sequence->playbackSpeedType = static_cast<ImageSpeedType>(v);
}

template <float CSequence::*Field>
double SequenceRealGet(This self) {
  return SequenceOf(self)->*Field;
}

template <float CSequence::*Field>
void SequenceRealSet(This self, double v) {
  SequenceOf(self)->*Field = static_cast<float>(v);
}

template double SequenceRealGet<&CSequence::playbackSpeed>(This);
template double SequenceRealGet<&CSequence::length>(This);
template double SequenceRealGet<&CSequence::xorigin>(This);
template double SequenceRealGet<&CSequence::yorigin>(This);
template double SequenceRealGet<&CSequence::volume>(This);
template void SequenceRealSet<&CSequence::playbackSpeed>(This, double);
template void SequenceRealSet<&CSequence::xorigin>(This, double);
template void SequenceRealSet<&CSequence::yorigin>(This, double);

// A negative length is stored as 0; NaN is kept.
void SequenceLengthSet(This self, double v) { SequenceOf(self)->length = v < 0 ? 0.0f : static_cast<float>(v); }

void SequenceVolumeSet(This self, double v) { SequenceOf(self)->volume = NotNegative(v); }

template <SequenceEventList List>
ztval SequenceEventKeyframesGet(This self) {
  return KeyframesValue(EventStore(SequenceOf(self), List));
}

// A value that is no array changes nothing.
template <SequenceEventList List>
void SequenceEventKeyframesSet(This self, ztval v) {
  IKeyframeStore* store = EventStore(SequenceOf(self), List);
  if (store == nullptr) RaiseError("Sequence data is corrupted");
  if (QXArray* array = ValueAsArray(v)) WriteKeyframes(store, array);
}

template ztval SequenceEventKeyframesGet<SequenceEventList::Messages>(This);
template ztval SequenceEventKeyframesGet<SequenceEventList::Moments>(This);
template void SequenceEventKeyframesSet<SequenceEventList::Messages>(This, ztval);
template void SequenceEventKeyframesSet<SequenceEventList::Moments>(This, ztval);

ztval SequenceTracksGet(This self, Rest index) {
  return ReadList(TrackChain(SequenceOf(self)->tracks), index, kIndexOutOfRange);
}

// Each add puts the track at the front, so the list reads back in the array's reverse order. Entries that
// would tangle the list are refused (CheckTrackList) before anything changes.
void SequenceTracksSet(This self, ArgOrUndefined v) {
  CSequence* sequence = SequenceOf(self);
  if (ValueAsArray(v) == nullptr) RaiseScriptError(ErrorKind::TypeError, "Invalid array passed to tracks property");
  const std::vector<CSequenceBaseTrack*> tracks = *ReadArrayOf<CSequenceBaseTrack>(v, kTracksEntryNotATrack);
  CheckTrackList(tracks, nullptr);
  sequence->ClearTracks();
  for (CSequenceBaseTrack* track : tracks) sequence->AddTrack(track);
}

// ---- "[[ZTSequenceInstance]]"

ztval InstanceSequenceGet(This self) { return GetSequenceAssetValue(InstanceOf(self)->state.sequence_index); }

// A handle of a live sequence (or timeline) takes effect; a name or -1 goes through the sequence argument
// rule, and an index that names nothing leaves the instance as it was.
void InstanceSequenceSet(This self, ztval v) {
  CSequenceInstance* instance = InstanceOf(self);
  int32_t index = -1;
  if (const CSequence* sequence = ValueToSequence(v)) {
    index = sequence->index();
  } else {
    index = ValueToSequenceIndex(v);
    if (ResolveSequenceRef(index) == nullptr) {
      LogVerboseFormat("sequence property - specified sequence does not exist\n");
      return;
    }
  }
  instance->state.sequence_index = index;
  LogVerboseFormat("setting sequence ID {}!!!\n", index);
}

double InstanceHeadPositionGet(This self) { return InstanceOf(self)->state.head_position; }

// Held to [0, length]; the previous head moves too, so the jump passes no event keyframe.
void InstanceHeadPositionSet(This self, double v) {
  CSequenceInstance* instance = InstanceOf(self);
  const auto value = static_cast<float>(v);
  float head = value > 0 ? value : 0.0f;
  if (const CSequence* sequence = ResolveSequenceRef(instance->state.sequence_index)) {
    head = std::min(head, sequence->length);
  }
  instance->state.head_position = head;
  instance->state.previous_head_position = head;
}

double InstanceHeadDirectionGet(This self) { return InstanceOf(self)->state.head_direction; }

// Only the sign counts; 0 and NaN change nothing.
void InstanceHeadDirectionSet(This self, double v) {
  CSequenceInstance* instance = InstanceOf(self);
  const auto value = static_cast<float>(v);
  if (value > 0) instance->state.head_direction = 1;
  if (value < 0) instance->state.head_direction = -1;
}

double InstanceSpeedScaleGet(This self) { return InstanceOf(self)->state.speed_scale; }
void InstanceSpeedScaleSet(This self, double v) { InstanceOf(self)->state.speed_scale = static_cast<float>(v); }

double InstanceVolumeGet(This self) { return InstanceOf(self)->volume; }
void InstanceVolumeSet(This self, double v) { InstanceOf(self)->volume = NotNegative(v); }

bool InstancePausedGet(This self) { return InstanceOf(self)->state.paused; }
bool InstanceFinishedGet(This self) { return InstanceOf(self)->state.finished; }

ztval InstanceActiveTracksGet(This self, Rest index) {
  std::vector<TrackEvalNode*> roots;
  for (TrackEvalNode* node = InstanceOf(self)->rootNode; node != nullptr; node = node->next) roots.push_back(node);
  return ReadList(roots, index, kIndexOutOfRange);
}

// The id of the current room's sequence element that plays the instance, kept as a cache on the instance.
int32_t InstanceElementIdGet(This self, Rest) {
  CSequenceInstance* instance = InstanceOf(self);
  instance->elementID = FindSequenceElementPlaying(instance->state.slot, instance->elementID);
  return instance->elementID;
}

ztval InstanceAsyncLoadGet(This self) {
  InstanceOf(self);
  return async_load();
}

ztval InstanceEventDataGet(This self) {
  InstanceOf(self);
  return event_data();
}

}  // namespace zt
