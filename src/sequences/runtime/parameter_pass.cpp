// The parameter pass: a node's parameter sub-tracks evaluated at the head into the node's fields.
#include <bit>

#include "core/error_texts.h"
#include "core/script_errors.h"
#include "sequences/model/tracks.h"
#include "sequences/runtime/parameter_tracks.h"
#include "audio_script/sequence_audio.h"

namespace zt {

namespace {

// ParameterPass walks a node's sub-tracks and evaluates them, through their links, into the node's
// fields. A track that yields nothing leaves its field as it was, except that the origin and the
// two blend colours restart from fixed values. Two masks with one bit per kind steer the walk:
// setMask collects the kinds met in this pass, while creationMask remembers across passes which
// kinds a creation track has already supplied. Audio kinds write to a bus or an effect instead of
// the node, and these are created before their parameters are evaluated.
constexpr uint64_t Bit(int32_t kind) { return uint64_t{1} << (kind & 63); }

bool IsParameterType(int32_t type) {
  return type == kTrackReal || type == kTrackColour || type == kTrackBool || type == kTrackString ||
         type == kTrackAudioEffect;
}

void EvaluateInto(CSequenceBaseTrack* track, int32_t channel, float head, float length, float* field) {
  EvaluateLinkedChannel(track, channel, head, length, field);
}

// A packed colour (red in the low byte) evaluated over `start` into four components of 0..1.
void EvaluateColour(CSequenceBaseTrack* track, float head, float length, uint32_t start, float* components) {
  // When the track yields nothing, start itself is unpacked: 0 gives four zeros, 0xFFFFFFFF four
  // ones.
  uint32_t packed = start;
  EvaluateLinkedChannel(track, 0, head, length, &packed);
  for (int i = 0; i < 4; ++i) components[i] = static_cast<float>((packed >> (8 * i)) & 0xFFu) / 255.0f;
}

// The time since the key under the head began, integrated over the image_speed track; -1 without a key.
float ImageSpeedTime(CSequenceBaseTrack* owner, CSequenceBaseTrack* speed, float head, float length) {
  auto* real = TaggedCast<CSequenceRealTrack>(speed);
  if (real == nullptr) RaiseScriptError(ErrorKind::TypeError, kTypeError);
  if (owner->type != kTrackInstance && owner->type != kTrackGraphic) return -1;
  IKeyframeStore* store = owner->GetKeyframeStore();
  const int32_t index = store != nullptr ? store->GetKeyframeIndexAt(head, length) : -1;
  if (index < 0) return -1;
  float time = -1;
  // A key at frame 10, the head at 14 and a constant speed of 2 give 8; if nothing can be
  // integrated, time stays -1.
  real->IntegrateChannel(0, store->KeyframeAt(index)->frame, head, &time);
  return time;
}

void ApplyBusParameters(CSequenceBaseTrack* owner, CSequenceBaseTrack* track, float head, float length) {
  auto* audio = TaggedCast<CSequenceAudioTrack>(owner);
  // The bus has to be made first: evaluating the bus kind raises a TypeError when the parent track
  // has none.
  AudioBusStruct* bus = audio != nullptr ? audio->GetOrCreateBus() : nullptr;
  if (bus == nullptr) return;
  for (int32_t i = 0; i < AudioInterface::BusParameterCount(); ++i) {
    // Seeded with the current setting, so that a parameter without samples is written back
    // unchanged.
    float value = static_cast<float>(AudioInterface::GetBusParameter(bus, i));
    EvaluateLinkedChannel(track, i, head, length, &value);
    AudioInterface::SetBusParameter(bus, i, value);
  }
}

void ApplyEffectParameters(CSequenceAudioEffectTrack* track, float head, float length) {
  // The call that makes the effect also places it in the parent's bus.
  AudioEffectStruct* effect = track->GetOrCreateEffect();
  if (effect == nullptr) return;
  for (int32_t i = 0; i < AudioInterface::EffectParameterCount(effect); ++i) {
    float value = static_cast<float>(AudioInterface::GetEffectParameter(effect, i));
    EvaluateLinkedChannel(track, i, head, length, &value);
    AudioInterface::SetEffectParameter(effect, i, value);
  }
}

}  // namespace

void TrackEvalNode::ParameterPass(CSequenceBaseTrack* owner, float head, float length, uint64_t parent_mask) {
  xorigin = 0;
  yorigin = 0;
  setMask = 0;
  frameValueFlags = 0;
  // Origin is left out because xorigin and yorigin are cleared above: a creation track has to
  // supply them again in each pass.
  const uint64_t allowed = parent_mask & ~Bit(kParamOrigin);
  creationMask &= allowed;
  // From the last-added sub-track to the first: where several tracks of a kind apply, the first-added one is
  // applied last and wins.
  for (CSequenceBaseTrack* s = owner->subTracks; s != nullptr; s = s->nextSibling) {
    if (!IsParameterType(s->type) || !s->IsEnabled()) continue;
    const int32_t kind = s->subType;
    const uint64_t b = Bit(kind);
    if (s->isCreationTrack) {
      // The value was supplied in a former pass, or by a creation track met before this one, so
      // the field keeps it.
      if ((creationMask & b) != 0) continue;
      // The bit is taken only if no track of the kind has been met in this pass; otherwise the
      // setMask check further down skips this creation track.
      if ((setMask & b) == 0) creationMask |= b;
    } else {
      // An ordinary track overrides the creation value, so the bit is given up and a creation
      // track can apply again.
      creationMask &= ~b;
    }
    if (kind < kParamGain || kind > kParamLastAudioEffect) continue;
    if (s->isCreationTrack && (setMask & b) != 0) continue;
    const bool real = s->type == kTrackReal;
    switch (kind) {
      case kParamGain:
        if (real) EvaluateInto(s, 0, head, length, &gain);
        break;
      case kParamPitch:
        if (real) EvaluateInto(s, 0, head, length, &pitch);
        break;
      case kParamFalloff:
        if (real) {
          EvaluateInto(s, 0, head, length, &falloffRef);
          EvaluateInto(s, 1, head, length, &falloffMax);
          EvaluateInto(s, 2, head, length, &falloffFactor);
        }
        break;
      case kParamRotation:
        EvaluateInto(s, 0, head, length, &rotation);
        break;
      case kParamBlendAdd:
        EvaluateColour(s, head, length, 0, coloradd);
        break;
      case kParamBlendMultiply:
        EvaluateColour(s, head, length, 0xFFFFFFFFu, colormultiply);
        break;
      case kParamPosition:
        EvaluateInto(s, 0, head, length, &posx);
        EvaluateInto(s, 1, head, length, &posy);
        break;
      case kParamScale:
        EvaluateInto(s, 0, head, length, &scalex);
        EvaluateInto(s, 1, head, length, &scaley);
        break;
      case kParamOrigin:
        EvaluateInto(s, 0, head, length, &xorigin);
        EvaluateInto(s, 1, head, length, &yorigin);
        break;
      case kParamImageSpeed:
        if (real) {
          // Must precede ImageSpeedTime: IntegrateChannel reads the channel table as it stands,
          // without building it.
          EvaluateInto(s, 0, head, length, &imagespeed);
          frameValueFlags |= 0x4;
          imageSpeedTime = ImageSpeedTime(owner, s, head, length);
        }
        break;
      case kParamImageIndex:
        if (real) {
          EvaluateInto(s, 0, head, length, &imageindex);
          frameValueFlags |= 0x8;
        }
        break;
      case kParamFrameSize:
        if (real) {
          // A text node keeps its frame size in the asset words.
          float width = std::bit_cast<float>(assetValue), height = std::bit_cast<float>(assetValue2);
          // Width and height start from the stored bits, so an axis without a value goes back
          // unchanged.
          EvaluateInto(s, 0, head, length, &width);
          EvaluateInto(s, 1, head, length, &height);
          assetValue = std::bit_cast<int32_t>(width);
          assetValue2 = std::bit_cast<int32_t>(height);
        }
        break;
      case kParamCharacterSpacing:
        if (real) EvaluateInto(s, 0, head, length, &characterSpacing);
        break;
      case kParamLineSpacing:
        if (real) EvaluateInto(s, 0, head, length, &lineSpacing);
        break;
      case kParamParagraphSpacing:
        if (real) EvaluateInto(s, 0, head, length, &paragraphSpacing);
        break;
      case kParamAudioBus:
        if (s->type == kTrackAudioEffect) ApplyBusParameters(owner, s, head, length);
        break;
      default:
        if (kind >= kParamFirstAudioEffect) {
          if (auto* effect = TaggedCast<CSequenceAudioEffectTrack>(s)) ApplyEffectParameters(effect, head, length);
        }
        break;
    }
    // Set even when the evaluation produced no value: it records that a track of the kind was met.
    setMask |= b;
  }
  // A bit taken in this pass survives only if the parent's mask holds it too; without it, the
  // creation track applies again next time.
  creationMask &= allowed;
}

}  // namespace zt
