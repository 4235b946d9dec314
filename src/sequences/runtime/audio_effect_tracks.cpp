// Audio-effect tracks and the buses of audio tracks: each effect sub-track of an audio track drives one effect
// in a slot of the audio track's bus (or, as "audioEffect_bus", the bus's own parameters).
#include <cmath>

#include "core/gc_heap.h"
#include "core/script_errors.h"
#include "sequences/error_texts.h"
#include "sequences/model/tracks.h"
#include "sequences/runtime/parameter_tracks.h"
#include "audio_script/sequence_audio.h"

namespace zt {
namespace {

// Buses and effects are made on first request: the new audio object's script object is stored on
// the track, and a new effect is also pushed into the parent audio track's bus. Slots fill from
// the highest down, both when one effect is pushed and when AssignEffectsToBus lays out the whole
// sub-track list again. Evaluation reads channel tables kept current by RefreshTables and blends
// from the parameter's default until the first sample. It expects the effect or bus to exist
// already, so creation has to come first.
constexpr int32_t kBusSlots = 8;
constexpr const char* kPushFailed =
    "Failed to push effect to bus. Audio tracks cannot hold more than %d audio effect tracks\n";
constexpr const char* kAssignFailed =
    "Failed to assign effect to bus. Audio tracks cannot hold more than %d audio effect tracks\n";

}  // namespace

// ---- Audio tracks

void CSequenceAudioTrack::Trace(GCHeap& heap) {
  CSequenceBaseTrack::Trace(heap);
  MarkIfSet(heap, bus);
}

AudioBusStruct* CSequenceAudioTrack::GetBus() const { return AudioInterface::BusOfScriptObject(bus); }

// When no bus can be made the field stays null, so the next call tries again; the callers take
// null as no audio.
AudioBusStruct* CSequenceAudioTrack::GetOrCreateBus() {
  if (bus != nullptr) return GetBus();
  AudioBusStruct* made = AudioInterface::CreateBus();
  if (made == nullptr) return nullptr;
  bus = AudioInterface::GetScriptObject(made);
  StoreReference(this, bus);
  return made;
}

// With slots 7 and 6 taken, the effect goes to slot 5; when all eight are taken, the error is
// raised.
void CSequenceAudioTrack::PushEffect(AudioEffectStruct* effect) {
  AudioBusStruct* target = GetOrCreateBus();
  if (target == nullptr) return;
  for (int32_t slot = kBusSlots - 1; slot >= 0; --slot) {
    if (AudioInterface::GetBusEffect(target, slot) == nullptr) {
      AudioInterface::SetBusEffect(target, slot, effect);
      return;
    }
  }
  RaiseErrorFormat(kPushFailed, kBusSlots);
}

void CSequenceAudioTrack::AssignEffectsToBus() {
  int32_t slot = kBusSlots - 1;
  for (CSequenceBaseTrack* sub = subTracks; sub != nullptr; sub = sub->nextSibling) {
    auto* effect_track = TaggedCast<CSequenceAudioEffectTrack>(sub);
    // A track whose effect has not been made yet is passed over without using up a slot.
    if (effect_track == nullptr || effect_track->effect == nullptr) continue;
    AudioBusStruct* target = GetOrCreateBus();
    if (target == nullptr) return;  // no audio: nothing to place effects on
    // A ninth effect finds slot at -1; the raise has to come before the slot is used as an index.
    if (slot < 0) RaiseErrorFormat(kAssignFailed, kBusSlots);
    AudioEffectStruct* effect = AudioInterface::EffectOfScriptObject(effect_track->effect);
    if (AudioInterface::GetBusEffect(target, slot) != effect) AudioInterface::SetBusEffect(target, slot, effect);
    --slot;
  }
  // GetBus rather than GetOrCreateBus: a track without effects gets no bus just to have it
  // cleared. With three effects in slots 7, 6 and 5, the loop below empties 4 to 0.
  AudioBusStruct* target = GetBus();
  if (target == nullptr) return;
  for (; slot >= 0; --slot) {
    if (AudioInterface::GetBusEffect(target, slot) != nullptr) AudioInterface::SetBusEffect(target, slot, nullptr);
  }
}

// ---- Audio-effect tracks

void CSequenceAudioEffectTrack::Trace(GCHeap& heap) {
  CSequenceBaseTrack::Trace(heap);
  MarkIfSet(heap, effect);
}

AudioEffectStruct* CSequenceAudioEffectTrack::GetOrCreateEffect() {
  if (effect != nullptr) return AudioInterface::EffectOfScriptObject(effect);
  const int32_t type = AudioEffectTypeOfKind(subType);
  // The bus kind has no effect type and would raise here; the parameter pass handles that kind
  // before it asks for an effect.
  if (type < 0) RaiseError("Unsupported audio effect track type");
  AudioEffectStruct* made = AudioInterface::CreateEffect(type);
  if (made == nullptr) return nullptr;
  effect = AudioInterface::GetScriptObject(made);
  StoreReference(this, effect);
  if (auto* audio_track = TaggedCast<CSequenceAudioTrack>(parent)) audio_track->PushEffect(made);
  return made;
}

bool CSequenceAudioEffectTrack::EvaluateIfEnabled(int32_t channel, float position, float length, void* out) {
  if (!IsEnabled()) return false;
  const IKeyframeStore* store = GetKeyframeStore();
  if (store == nullptr || store->GetKeyframeCount() == 0) return false;
  return EvaluateChannel(channel, position, length, static_cast<float*>(out));
}

bool CSequenceAudioEffectTrack::EvaluateChannel(int32_t channel, float position, float length, float* out) {
  if (out == nullptr || channel < 0) return false;
  // Refreshing also creates the channel's table, so the index on the next line is in range.
  RefreshTables(channel, length, true);
  const std::vector<Sample>& pairs = channelTables[static_cast<size_t>(channel)].pairs;
  if (pairs.empty()) return false;
  if (position > pairs.back().time) {
    *out = pairs.back().value;
    return true;
  }

  // The parameter's default and integer flag come from the effect, or for the bus kind from the parent audio
  // track's bus.
  AudioParameterInfo info;
  if (subType == kParamAudioBus) {
    auto* audio_track = TaggedCast<CSequenceAudioTrack>(parent);
    AudioBusStruct* target = audio_track != nullptr ? audio_track->GetBus() : nullptr;
    if (target == nullptr) RaiseScriptError(ErrorKind::TypeError, kTypeError);
    if (channel < AudioInterface::BusParameterCount()) info = AudioInterface::BusParameterInfo(channel);
  } else {
    AudioEffectStruct* driven = AudioInterface::EffectOfScriptObject(effect);
    if (driven == nullptr) RaiseScriptError(ErrorKind::TypeError, kTypeError);
    if (channel < AudioInterface::EffectParameterCount(driven)) {
      info = AudioInterface::EffectParameterInfo(driven, channel);
    }
  }
  const auto fallback = static_cast<float>(info.default_value);

  const int32_t i = LastSampleAtOrBefore(channel, position);
  const bool before = i < 0;
  if (i == static_cast<int32_t>(pairs.size()) - 1 || interpolation == 0 || channel == 0) {
    // Channel 0 (bypass) switches rather than blends.
    *out = before ? fallback : pairs[static_cast<size_t>(i)].value;
    return true;
  }
  // Ahead of the first sample the blend starts from the default at time 0: a default of 0 and a
  // first sample of 1 at time 10 give 0.4 at position 4.
  const float start = before ? 0.0f : pairs[static_cast<size_t>(i)].time;
  const float first = before ? fallback : pairs[static_cast<size_t>(i)].value;
  // i + 1 is in range, because the last sample returned above.
  const Sample& end = pairs[static_cast<size_t>(i + 1)];
  const float span = end.time - start;
  // A position below 0 with the first sample at time 0 also lands here and gives the default.
  if (!(span > 0.0f)) {
    *out = first;  // two samples at one time: the first one's value
    return true;
  }
  const float f = (position - start) / span;
  float value = (1.0f - f) * first + f * end.value;
  // Only blended values are rounded down, 2.9 to 2; held values returned above as they were
  // stored.
  if (info.integer) value = std::floor(value);
  *out = value;
  return true;
}

}  // namespace zt
