// Key payloads: one per channel of a keyframe. Each key class names its own tag and the tags of its
// keyframe and store classes; the audio-effect key repeats the names of the real key under tags of its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sequences/model/sequence_object.h"
#include "sequences/sequence_world.h"

namespace zt {

class CScriptRef;
class QXString;

class CTrackKeyBase : public TaggedInherit<CTrackKeyBase, CSequenceBaseClass> {
 public:
  static constexpr const char* kTypeName = "SequenceTrackKey";
  explicit CTrackKeyBase(QXObjectBase* prototype) : TaggedInherit(prototype) {}

  int32_t channel = -1;  // the channel this key fills within its keyframe
};

// A key class: its tag name and the tag names of Keyframe<K> and CKeyFrameStore<K>, given by Names, and the
// slot of the runtime's prototypes its keys are made with (none: made without one).
template <class Key, class Names>
class TrackKeyOf : public TaggedInherit<Key, CTrackKeyBase> {
 public:
  static constexpr const char* kTypeName = Names::kKey;
  static constexpr const char* kKeyframeTypeName = Names::kKeyframe;
  static constexpr const char* kStoreTypeName = Names::kStore;
  TrackKeyOf() : TaggedInherit<Key, CTrackKeyBase>(Prototype()) {}
  explicit TrackKeyOf(QXObjectBase* prototype) : TaggedInherit<Key, CTrackKeyBase>(prototype) {}

 private:
  static QXObjectBase* Prototype() {
    if constexpr (requires { Names::kPrototype; }) {
      return GetSequenceWorld().prototypes.*Names::kPrototype;
    } else {
      return nullptr;
    }
  }
};

struct GraphicKeyNames {
  static constexpr const char* kKey = "SequenceGraphicKey";
  static constexpr const char* kKeyframe = "SequenceGraphicKey_Keyframe";
  static constexpr const char* kStore = "SequenceGraphicKey_Store";
  static constexpr QXObjectBase* SequencePrototypes::*kPrototype = &SequencePrototypes::graphic_key;
};
struct InstanceKeyNames {
  static constexpr const char* kKey = "SequenceInstanceKey";
  static constexpr const char* kKeyframe = "SequenceInstanceKey_Keyframe";
  static constexpr const char* kStore = "SequenceInstanceKey_Store";
  static constexpr QXObjectBase* SequencePrototypes::*kPrototype = &SequencePrototypes::instance_key;
};
struct SequenceKeyNames {
  static constexpr const char* kKey = "SequenceSequenceKey";
  static constexpr const char* kKeyframe = "SequenceSequenceKey_Keyframe";
  static constexpr const char* kStore = "SequenceSequenceKey_Store";
  static constexpr QXObjectBase* SequencePrototypes::*kPrototype = &SequencePrototypes::sequence_key;
};
struct AudioKeyNames {
  static constexpr const char* kKey = "SequenceAudioKey";
  static constexpr const char* kKeyframe = "SequenceAudioKey_Keyframe";
  static constexpr const char* kStore = "SequenceAudioKey_Store";
  static constexpr QXObjectBase* SequencePrototypes::*kPrototype = &SequencePrototypes::audio_key;
};
struct ParticleKeyNames {
  static constexpr const char* kKey = "SequenceParticleKey";
  static constexpr const char* kKeyframe = "SequenceParticleKey_Keyframe";
  static constexpr const char* kStore = "SequenceParticleKey_Store";
  static constexpr QXObjectBase* SequencePrototypes::*kPrototype = &SequencePrototypes::particle_key;
};
struct TextKeyNames {
  static constexpr const char* kKey = "SequenceTextKey";
  static constexpr const char* kKeyframe = "SequenceTextKey_Keyframe";
  static constexpr const char* kStore = "SequenceTextKey_Store";
  static constexpr QXObjectBase* SequencePrototypes::*kPrototype = &SequencePrototypes::text_key;
};
struct SpriteFramesKeyNames {
  static constexpr const char* kKey = "SequenceSpriteFramesKey";
  static constexpr const char* kKeyframe = "SequenceSpriteFramesKey_Keyframe";
  static constexpr const char* kStore = "SequenceSpriteFramesKey_Store";
  static constexpr QXObjectBase* SequencePrototypes::*kPrototype = &SequencePrototypes::sprite_frames_key;
};
struct BoolKeyNames {
  static constexpr const char* kKey = "SequenceBoolKey";
  static constexpr const char* kKeyframe = "SequenceBoolKey_Keyframe";
  static constexpr const char* kStore = "SequenceBoolKey_Store";
  static constexpr QXObjectBase* SequencePrototypes::*kPrototype = &SequencePrototypes::bool_key;
};
struct StringKeyNames {
  static constexpr const char* kKey = "SequenceStringKey";
  static constexpr const char* kKeyframe = "SequenceStringKey_Keyframe";
  static constexpr const char* kStore = "SequenceStringKey_Store";
  static constexpr QXObjectBase* SequencePrototypes::*kPrototype = &SequencePrototypes::string_key;
};
struct ColourKeyNames {
  static constexpr const char* kKey = "SequenceColourKey";
  static constexpr const char* kKeyframe = "SequenceColourKey_Keyframe";
  static constexpr const char* kStore = "SequenceColourKey_Store";
  static constexpr QXObjectBase* SequencePrototypes::*kPrototype = &SequencePrototypes::colour_key;
};
struct RealKeyNames {
  static constexpr const char* kKey = "SequenceRealKey";
  static constexpr const char* kKeyframe = "SequenceRealKey_Keyframe";
  static constexpr const char* kStore = "SequenceRealKey_Store";
  static constexpr QXObjectBase* SequencePrototypes::*kPrototype = &SequencePrototypes::real_key;
};
struct MessageEventKeyNames {
  static constexpr const char* kKey = "SequenceMessageEventKey";
  static constexpr const char* kKeyframe = "SequenceMessageEventKey_Keyframe";
  static constexpr const char* kStore = "SequenceMessageEventKey_Store";
  static constexpr QXObjectBase* SequencePrototypes::*kPrototype = &SequencePrototypes::message_event_key;
};
struct MomentEventKeyNames {
  static constexpr const char* kKey = "SequenceMomentEventKey";
  static constexpr const char* kKeyframe = "SequenceMomentEventKey_Keyframe";
  static constexpr const char* kStore = "SequenceMomentEventKey_Store";
  static constexpr QXObjectBase* SequencePrototypes::*kPrototype = &SequencePrototypes::moment_key;
};

// The fourteen key classes. Index members hold run-time table indices (-1: none); the readers resolve the
// archive's ids into them.
class CGraphicTrackKey : public TrackKeyOf<CGraphicTrackKey, GraphicKeyNames> {
 public:
  using TrackKeyOf::TrackKeyOf;

  int32_t spriteIndex = -1;
};
class CInstanceTrackKey : public TrackKeyOf<CInstanceTrackKey, InstanceKeyNames> {
 public:
  using TrackKeyOf::TrackKeyOf;

  int32_t objectIndex = -1;
};
class CSequenceTrackKey : public TrackKeyOf<CSequenceTrackKey, SequenceKeyNames> {
 public:
  using TrackKeyOf::TrackKeyOf;

  int32_t sequence = -1;  // SequenceTable index
};
class CAudioTrackKey : public TrackKeyOf<CAudioTrackKey, AudioKeyNames> {
 public:
  using TrackKeyOf::TrackKeyOf;

  int32_t soundIndex = -1;
  int32_t emitterIndex = -1;
  int32_t playbackMode = 0;
};
class CParticleTrackKey : public TrackKeyOf<CParticleTrackKey, ParticleKeyNames> {
 public:
  using TrackKeyOf::TrackKeyOf;

  int32_t particleSystemIndex = -1;
};
class CTextTrackKey : public TrackKeyOf<CTextTrackKey, TextKeyNames> {
 public:
  using TrackKeyOf::TrackKeyOf;

  std::optional<std::string> text;  // none: no text
  bool wrap = false;
  int32_t wrapMode = 0;
  int32_t alignment = 0;  // horizontal in the low byte, vertical in the bits above it
  int32_t origin = 0;
  int32_t fontIndex = -1;
};
class CSpriteFramesTrackKey : public TrackKeyOf<CSpriteFramesTrackKey, SpriteFramesKeyNames> {
 public:
  using TrackKeyOf::TrackKeyOf;

  int32_t imageIndex = 0;
};
class CBoolTrackKey : public TrackKeyOf<CBoolTrackKey, BoolKeyNames> {
 public:
  using TrackKeyOf::TrackKeyOf;

  bool value = false;
};
class CStringTrackKey : public TrackKeyOf<CStringTrackKey, StringKeyNames> {
 public:
  using TrackKeyOf::TrackKeyOf;

  std::optional<std::string> value;  // none: no text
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
// Repeats the real key's tag names; made without a prototype, so scripts see no properties of its own.
struct AudioEffectKeyNames {
  static constexpr const char* kKey = RealKeyNames::kKey;
  static constexpr const char* kKeyframe = RealKeyNames::kKeyframe;
  static constexpr const char* kStore = RealKeyNames::kStore;
};

class CAudioEffectTrackKey : public TrackKeyOf<CAudioEffectTrackKey, AudioEffectKeyNames> {
 public:
  using TrackKeyOf::TrackKeyOf;

  float value = 0.0f;
  int32_t curveIndex = -1;
  int32_t embeddedCurveIndex = -1;
};
// The messages a sequence broadcasts when its head passes the keyframe; an entry may be null.
class CMessageEventKey : public TrackKeyOf<CMessageEventKey, MessageEventKeyNames> {
 public:
  using TrackKeyOf::TrackKeyOf;

  // Appends a message (null allowed) through the write barrier.
  void AddEvent(QXString* message);
  void Trace(GCHeap& heap) override;

  std::vector<QXString*> events;
};

// The script a moment runs: a function object, or an index in the script table; never both.
class CMomentEventKey : public TrackKeyOf<CMomentEventKey, MomentEventKeyNames> {
 public:
  using TrackKeyOf::TrackKeyOf;

  // Forgets the script index and holds the function (null: none).
  void SetFunction(CScriptRef* function);
  // Drops the function and names a script by its index.
  void SetScriptIndex(int32_t index);
  // The function, else the function of the script scriptIndex names while it is loaded, else null.
  CScriptRef* GetFunction() const;
  void Trace(GCHeap& heap) override;

  CScriptRef* event = nullptr;
  std::string eventName;
  int32_t scriptIndex = -1;
};

}  // namespace zt
