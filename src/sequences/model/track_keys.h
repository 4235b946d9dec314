// Key payloads: one per channel of a keyframe. Each key class names its own tag and the tags of its
// keyframe and store classes; the audio-effect key repeats the names of the real key under tags of its own.
#pragma once

#include <cstdint>

#include "sequences/model/sequence_object.h"

namespace zt {

class CTrackKeyBase : public TaggedInherit<CTrackKeyBase, CSequenceBaseClass> {
 public:
  static constexpr const char* kTypeName = "SequenceTrackKey";
  explicit CTrackKeyBase(QXObjectBase* prototype) : TaggedInherit(prototype) {}

  int32_t channel = 0;
};

// A key class: its tag name and the tag names of Keyframe<K> and CKeyFrameStore<K>, given by Names.
template <class Key, class Names>
class TrackKeyOf : public TaggedInherit<Key, CTrackKeyBase> {
 public:
  static constexpr const char* kTypeName = Names::kKey;
  static constexpr const char* kKeyframeTypeName = Names::kKeyframe;
  static constexpr const char* kStoreTypeName = Names::kStore;
  explicit TrackKeyOf(QXObjectBase* prototype) : TaggedInherit<Key, CTrackKeyBase>(prototype) {}
};

struct GraphicKeyNames {
  static constexpr const char* kKey = "SequenceGraphicKey";
  static constexpr const char* kKeyframe = "SequenceGraphicKey_Keyframe";
  static constexpr const char* kStore = "SequenceGraphicKey_Store";
};
struct InstanceKeyNames {
  static constexpr const char* kKey = "SequenceInstanceKey";
  static constexpr const char* kKeyframe = "SequenceInstanceKey_Keyframe";
  static constexpr const char* kStore = "SequenceInstanceKey_Store";
};
struct SequenceKeyNames {
  static constexpr const char* kKey = "SequenceSequenceKey";
  static constexpr const char* kKeyframe = "SequenceSequenceKey_Keyframe";
  static constexpr const char* kStore = "SequenceSequenceKey_Store";
};
struct AudioKeyNames {
  static constexpr const char* kKey = "SequenceAudioKey";
  static constexpr const char* kKeyframe = "SequenceAudioKey_Keyframe";
  static constexpr const char* kStore = "SequenceAudioKey_Store";
};
struct ParticleKeyNames {
  static constexpr const char* kKey = "SequenceParticleKey";
  static constexpr const char* kKeyframe = "SequenceParticleKey_Keyframe";
  static constexpr const char* kStore = "SequenceParticleKey_Store";
};
struct TextKeyNames {
  static constexpr const char* kKey = "SequenceTextKey";
  static constexpr const char* kKeyframe = "SequenceTextKey_Keyframe";
  static constexpr const char* kStore = "SequenceTextKey_Store";
};
struct SpriteFramesKeyNames {
  static constexpr const char* kKey = "SequenceSpriteFramesKey";
  static constexpr const char* kKeyframe = "SequenceSpriteFramesKey_Keyframe";
  static constexpr const char* kStore = "SequenceSpriteFramesKey_Store";
};
struct BoolKeyNames {
  static constexpr const char* kKey = "SequenceBoolKey";
  static constexpr const char* kKeyframe = "SequenceBoolKey_Keyframe";
  static constexpr const char* kStore = "SequenceBoolKey_Store";
};
struct StringKeyNames {
  static constexpr const char* kKey = "SequenceStringKey";
  static constexpr const char* kKeyframe = "SequenceStringKey_Keyframe";
  static constexpr const char* kStore = "SequenceStringKey_Store";
};
struct ColourKeyNames {
  static constexpr const char* kKey = "SequenceColourKey";
  static constexpr const char* kKeyframe = "SequenceColourKey_Keyframe";
  static constexpr const char* kStore = "SequenceColourKey_Store";
};
struct RealKeyNames {
  static constexpr const char* kKey = "SequenceRealKey";
  static constexpr const char* kKeyframe = "SequenceRealKey_Keyframe";
  static constexpr const char* kStore = "SequenceRealKey_Store";
};
struct MessageEventKeyNames {
  static constexpr const char* kKey = "SequenceMessageEventKey";
  static constexpr const char* kKeyframe = "SequenceMessageEventKey_Keyframe";
  static constexpr const char* kStore = "SequenceMessageEventKey_Store";
};
struct MomentEventKeyNames {
  static constexpr const char* kKey = "SequenceMomentEventKey";
  static constexpr const char* kKeyframe = "SequenceMomentEventKey_Keyframe";
  static constexpr const char* kStore = "SequenceMomentEventKey_Store";
};

// The fourteen key classes. Their payload members join them with the readers that fill them; the real and
// audio-effect keys already carry the curve they follow (-1 for none), which change stamps consult. The
// audio-effect key repeats the real key's names under tags of its own.
class CGraphicTrackKey : public TrackKeyOf<CGraphicTrackKey, GraphicKeyNames> {
 public:
  using TrackKeyOf::TrackKeyOf;
};
class CInstanceTrackKey : public TrackKeyOf<CInstanceTrackKey, InstanceKeyNames> {
 public:
  using TrackKeyOf::TrackKeyOf;
};
class CSequenceTrackKey : public TrackKeyOf<CSequenceTrackKey, SequenceKeyNames> {
 public:
  using TrackKeyOf::TrackKeyOf;
};
class CAudioTrackKey : public TrackKeyOf<CAudioTrackKey, AudioKeyNames> {
 public:
  using TrackKeyOf::TrackKeyOf;
};
class CParticleTrackKey : public TrackKeyOf<CParticleTrackKey, ParticleKeyNames> {
 public:
  using TrackKeyOf::TrackKeyOf;
};
class CTextTrackKey : public TrackKeyOf<CTextTrackKey, TextKeyNames> {
 public:
  using TrackKeyOf::TrackKeyOf;
};
class CSpriteFramesTrackKey : public TrackKeyOf<CSpriteFramesTrackKey, SpriteFramesKeyNames> {
 public:
  using TrackKeyOf::TrackKeyOf;
};
class CBoolTrackKey : public TrackKeyOf<CBoolTrackKey, BoolKeyNames> {
 public:
  using TrackKeyOf::TrackKeyOf;
};
class CStringTrackKey : public TrackKeyOf<CStringTrackKey, StringKeyNames> {
 public:
  using TrackKeyOf::TrackKeyOf;
};
class CColorTrackKey : public TrackKeyOf<CColorTrackKey, ColourKeyNames> {
 public:
  using TrackKeyOf::TrackKeyOf;

  uint32_t colour = 0xFFFFFFFFu;  // red in bits 0-7, green 8-15, blue 16-23, alpha 24-31
  int32_t curveIndex = -1;
  int32_t embeddedCurveIndex = -1;
};
class CRealTrackKey : public TrackKeyOf<CRealTrackKey, RealKeyNames> {
 public:
  using TrackKeyOf::TrackKeyOf;

  float value = 0.0f;
  int32_t curveIndex = -1;
  int32_t embeddedCurveIndex = -1;
};
class CAudioEffectTrackKey : public TrackKeyOf<CAudioEffectTrackKey, RealKeyNames> {
 public:
  using TrackKeyOf::TrackKeyOf;

  float value = 0.0f;
  int32_t curveIndex = -1;
  int32_t embeddedCurveIndex = -1;
};
class CMessageEventKey : public TrackKeyOf<CMessageEventKey, MessageEventKeyNames> {
 public:
  using TrackKeyOf::TrackKeyOf;
};
class CMomentEventKey : public TrackKeyOf<CMomentEventKey, MomentEventKeyNames> {
 public:
  using TrackKeyOf::TrackKeyOf;
};

}  // namespace zt
