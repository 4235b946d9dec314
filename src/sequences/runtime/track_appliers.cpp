// Audio, instance and particle-system tracks: the records the start-up walks left under each key's path are
// found again through the evaluation stack, and what they name is played, moved, shown or run.
#include "sequences/runtime/track_appliers.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "audio_engine/audio_engine.h"
#include "core/error_texts.h"
#include "core/script_errors.h"
#include "objects/instance.h"
#include "particles/particles.h"
#include "sequences/resources/sequence_resource.h"
#include "sequences/runtime/parameter_tracks.h"
#include "sequences/runtime/playback.h"
#include "sequences/runtime/sequence_element_reads.h"
#include "sequences/runtime/sequence_instance.h"
#include "sequences/sequence_world.h"
#include "timing/game_timer.h"
#include "audio_script/sequence_audio.h"
#include "sprites/sprites.h"

namespace zt {

namespace {

constexpr uint64_t Bit(int32_t kind) { return uint64_t{1} << kind; }
constexpr int32_t kNoInstanceReference = -4;

// Every payload of every keyframe with the keyframe and the payload on the evaluation stack, as the start-up
// walks pushed them, so that the path found is the one their records were made under.
template <class Key, class Visit>
void ForEachKeyOnPath(IKeyframeStore* store, Visit&& visit) {
  const int32_t count = store->GetKeyframeCount();
  for (int32_t i = 0; i < count && i < store->GetKeyframeCount(); ++i) {
    KeyframeBase* keyframe = CheckedKeyframe(store, i);
    EvalStackPush keyframe_on_stack(keyframe);
    // By index, the size read again: the appliers run no scripts, but the list is the keyframe's own.
    for (size_t c = 0; c < keyframe->channels.size(); ++c) {
      Key* key = CheckedPayload<Key>(keyframe->channels[c]);
      EvalStackPush payload_on_stack(key);
      visit(i, keyframe, key);
    }
  }
}

// The emitters of a bus that plays no more: only a track's own bus is cleared.
void StopRecordSound(AudioRecord& record, CSequenceAudioTrack* audio) {
  AudioInterface::StopSound(record.soundInstance);
  if (AudioBusStruct* bus = audio != nullptr ? audio->GetBus() : nullptr) AudioInterface::ClearBusEmitters(bus);
  record.soundInstance = -1;
}

// A byte of the element's tint scaled by a node factor: truncated, held to 0..255.
uint32_t ScaledChannel(uint32_t colour, int shift, float factor) {
  const float scaled = static_cast<float>((colour >> shift) & 0xFF) * factor;
  if (!(scaled > 0)) return 0;
  return std::min<uint32_t>(255, static_cast<uint32_t>(scaled)) << shift;
}

// The image index a sprite's own sequence shows at the node's image-speed time.
void SetFrameFromSpriteSequence(CInstance* instance, const TrackEvalNode* node, const CSequence* outer,
                                float lookup_direction) {
  InstanceSpriteState* sprite_state = instance->GetSpriteComponent();
  const CSpriteZT* sprite = FindSprite(sprite_state->GetSpriteIndex());
  const CSequence* own = sprite != nullptr ? ResolveSequenceRef(sprite->sequenceId) : nullptr;
  if (own == nullptr || !(node->imageSpeedTime >= 0)) return;
  float position = SpriteSequenceSpeedRatio(own, outer, SequenceTargetFps()) * node->imageSpeedTime;
  float direction = lookup_direction;
  bool finished = false, wrapped = false;
  ApplySequencePlaybackMode(own, &position, &direction, &finished, &wrapped);
  auto* frames = TaggedCast<CSequenceSpriteFramesTrack>(own->tracks);
  IKeyframeStore* store = frames != nullptr ? frames->GetKeyframeStore() : nullptr;
  if (store == nullptr) return;
  const int32_t index = store->GetKeyframeIndexAt(position, own->length);
  float image = -1;
  if (index >= 0) {
    KeyframeBase* keyframe = CheckedKeyframe(store, index);
    if (!keyframe->channels.empty()) {
      image = static_cast<float>(CheckedPayload<CSpriteFramesTrackKey>(keyframe->channels.front())->imageIndex);
    }
  }
  sprite_state->SetImageIndex(image);
}

// Writes what the node drives into the instance of the active key.
void DriveInstance(CInstance* instance, const SequenceElementState* element, const TrackEvalNode* node,
                   const CSequence* outer, float x, float y, float angle, float sx, float sy, float lookup_direction) {
  const uint64_t set = node->setMask;
  const int32_t changed = element != nullptr ? element->change_mask : 0;
  const bool layer_offset = element != nullptr && (element->layer_x != 0 || element->layer_y != 0);
  if (!instance->IsVisible()) instance->SetVisible(true);
  if ((set & Bit(kParamPosition)) || Changed(changed, SequenceElementChange::Position) || layer_offset) {
    instance->SetPosition(x, y);
  }
  InstanceSpriteState* sprite = instance->GetSpriteComponent();
  if ((set & Bit(kParamRotation)) || Changed(changed, SequenceElementChange::Rotation)) instance->SetImageAngle(angle);
  if ((set & Bit(kParamScale)) || Changed(changed, SequenceElementChange::Scale)) {
    instance->SetImageXScale(sx);
    instance->SetImageYScale(sy);
  }
  const uint32_t tint = element != nullptr ? element->blend & 0xFFFFFF : 0xFFFFFF;
  const float alpha = element != nullptr ? element->alpha : 1.0f;
  if ((set & Bit(kParamBlendMultiply)) || tint != 0xFFFFFF || alpha != 1) {
    const float* m = node->colormultiply;
    sprite->SetImageBlend(ScaledChannel(tint, 0, m[0]) | ScaledChannel(tint, 8, m[1]) | ScaledChannel(tint, 16, m[2]));
    sprite->SetImageAlpha(m[3] * alpha);
  }
  if (set & Bit(kParamImageSpeed)) {
    sprite->SetImageSpeed(node->imagespeed);
    if (!(set & Bit(kParamImageIndex))) SetFrameFromSpriteSequence(instance, node, outer, lookup_direction);
  }
  if (set & Bit(kParamImageIndex)) sprite->SetImageIndex(node->imageindex);
}

}  // namespace

double SequenceTargetFps() {
  const GameTimer* timer = GetGameTimer();
  return timer != nullptr ? timer->GetTargetFPS() : 30.0;
}

float SpriteSequenceSpeedRatio(const CSequence* sprite_sequence, const CSequence* outer, double fps) {
  if (outer == nullptr || outer->playbackSpeed == 0) return 1;
  double q = sprite_sequence->playbackSpeed;
  if (outer->playbackSpeedType != ImageSpeedType::PerSecond) q *= fps;
  return static_cast<float>(q / outer->playbackSpeed);
}

void ApplyAudioTrack(const CSequence* sequence, CSequenceInstance* instance, TrackEvalNode* node,
                     const Matrix44& running, CSequenceBaseTrack* track, float head, float previous_head,
                     float direction) {
  node->assetValue = -1;
  node->assetValue2 = -1;
  IKeyframeStore* store = track->GetKeyframeStore();
  if (store == nullptr) return;
  auto* audio = TaggedCast<CSequenceAudioTrack>(track);
  const float x = running.m[12], y = running.m[13];
  const double gain = static_cast<double>(node->gain) * instance->volume * sequence->volume;
  const SequencePlayState& state = instance->state;
  int32_t active = store->GetKeyframeIndexAt(head, sequence->length);
  if (state.finished || state.paused || !track->IsVisible()) active = -1;
  const float delta = head - previous_head;
  const float speed = sequence->playbackSpeed * state.speed_scale;

  ForEachKeyOnPath<CAudioTrackKey>(store, [&](int32_t i, KeyframeBase* keyframe, CAudioTrackKey* key) {
    AudioRecord* record = instance->audioRecords.Get(LookupEvalPath());
    if (record == nullptr) return;
    if (i != active) {
      if (record->soundInstance != -1) StopRecordSound(*record, audio);
      return;
    }
    AudioBusStruct* bus = audio != nullptr ? audio->GetBus() : nullptr;
    if (record->soundInstance != -1 && (direction * record->playDirection < 0 || record->playDirection * delta < 0)) {
      StopRecordSound(*record, audio);
    }
    if (record->soundInstance == -1) {
      record->playDirection = std::trunc(direction);
      if (bus != nullptr) AudioInterface::SetEmitterBus(record->emitter, bus);
      QXALPlayRequest request;
      AudioInterface::InitPlayParams(request);
      request.kind = 2;
      request.emitter = record->emitter;
      request.sound = key->soundIndex;
      request.priority = 1.0;
      // The script constants name 0 the looping mode (seqaudiokey_loop) and 1 the one-shot.
      request.loop = key->playbackMode == 0;
      double offset = record->playDirection > 0
                          ? static_cast<double>(head - keyframe->frame)
                          : std::max(0.0, static_cast<double>(keyframe->frame + keyframe->length - 1 - head));
      // The engine takes the offset in seconds: a speed in frames per second turns frames into seconds, one in
      // frames per game step turns them into steps, which the game's frame rate turns into seconds.
      if (speed > 0) offset /= speed;
      if (sequence->playbackSpeedType != ImageSpeedType::PerSecond) {
        const double fps = SequenceTargetFps();
        if (fps > 0) offset /= fps;
      }
      request.offset = offset;
      AudioInterface::SetEmitterPosition(record->emitter, x, y, 0);
      record->soundInstance = AudioInterface::PlaySound(request);
      if (record->soundInstance == -1) return;
    }
    AudioInterface::SetEmitterGain(record->emitter, gain, 0);
    AudioInterface::SetEmitterPitch(record->emitter, node->pitch);
    AudioInterface::SetEmitterFalloff(record->emitter, node->falloffRef, node->falloffMax, node->falloffFactor);
    AudioInterface::SetEmitterPosition(record->emitter, x, y, 0);
    if (audio != nullptr) {
      audio->AssignEffectsToBus();
      bus = audio->GetBus();
    }
    if (bus != nullptr && AudioInterface::GetEmitterBus(record->emitter) != bus) {
      AudioInterface::SetEmitterBus(record->emitter, bus);
    }
    node->assetValue = record->emitter;
    node->assetValue2 = record->soundInstance;
  });
}

void ApplyInstanceTrack(const SequenceElementState* element, const CSequence* sequence, CSequenceInstance* instance,
                        TrackEvalNode* node, const Matrix44& running, CSequenceBaseTrack* track, float head,
                        float previous_head) {
  node->assetValue = kNoInstanceReference;
  IKeyframeStore* store = track->GetKeyframeStore();
  if (store == nullptr) return;
  const auto& m = running.m;
  float angle = static_cast<float>(std::atan2(static_cast<double>(m[1]), static_cast<double>(m[0])) * 57.29577951308232);
  float sx = std::sqrt(m[0] * m[0] + m[1] * m[1]);
  float sy = std::sqrt(m[4] * m[4] + m[5] * m[5]);
  if (m[0] * m[5] - m[1] * m[4] < 0) {
    // A mirrored transform: the decomposition cannot tell a flip in x from one in y; the node's own
    // rotation says which reading to keep.
    if (std::fabs(angle - node->rotation) > 0.0001f) {
      angle -= 180;
      sx = -sx;
    } else {
      sy = -sy;
    }
  }
  const float x = m[12], y = m[13];
  const int32_t active = store->GetKeyframeIndexAt(head, sequence->length);
  const float lookup_direction = head < previous_head ? -1.0f : 1.0f;

  ForEachKeyOnPath<CInstanceTrackKey>(store, [&](int32_t j, KeyframeBase*, CInstanceTrackKey*) {
    const InstanceRecord* record = instance->instanceRecords.Get(LookupEvalPath());
    if (record == nullptr) return;
    CInstance* driven = CInstance::Find(record->instanceId);
    if (driven == nullptr) return;
    driven->SetFlags(driven->flags() | kInstanceSequenceDriven);
    if (j == active) {
      node->assetValue = driven->id;
      DriveInstance(driven, element, node, sequence, x, y, angle, sx, sy, lookup_direction);
    } else if (driven->IsVisible()) {
      driven->SetVisible(false);
    }
  });
}

void ApplyParticleTrack(const CSequence* sequence, CSequenceInstance* instance, TrackEvalNode* node,
                        const Matrix44& running, CSequenceBaseTrack* track, float head) {
  node->assetValue = 0;
  IKeyframeStore* store = track->GetKeyframeStore();
  if (store == nullptr) return;
  CParticleTrackKey* key = nullptr;
  const int32_t index = store->GetKeyframeIndexAt(head, sequence->length);
  if (index >= 0) {
    KeyframeBase* keyframe = CheckedKeyframe(store, index);
    if (!keyframe->channels.empty()) key = CheckedPayload<CParticleTrackKey>(keyframe->channels.front());
  }
  // The walk pushed the track already: the path ends with it twice, apart from any key's path.
  EvalStackPush track_again(track);
  const EvalPath path = SnapshotEvalStack();
  ParticleRecord* record = instance->particleRecords.Get(path);
  if (record != nullptr && record->system != -1 && record->key != key) {
    DestroyParticleSystem(record->system);
    record->system = -1;
  }
  if (key == nullptr || key->particleSystemIndex < 0) return;
  if (record == nullptr) {
    instance->particleRecords.Insert(path, ParticleRecord{});
    record = instance->particleRecords.Get(path);
  }
  if (record->system == -1) {
    const int32_t made = MakeParticleSystemFromAsset(key->particleSystemIndex);
    // Instantiating may run scripts that reach the instance's records: find the record again.
    record = instance->particleRecords.Get(path);
    if (record == nullptr) return;
    record->system = made;
    SetParticleSystemAutomatic(made, false, false);
  }
  record->key = key;
  StoreReference(instance, key);
  const int32_t system = record->system;
  if (!ParticleSystemExists(system)) return;
  node->assetValue = system;
  SetParticleSystemTransform(system, running);
  // A looping sequence that wrapped starts its burst emitters over.
  if (instance->state.wrapped_this_step) RefireParticleSystemBursts(system);
  StepParticleSystem(system);
}

}  // namespace zt
