// Properties of key payloads: what each kind of key shows, plays, says or runs ("[[Sequence*KeyframeData]]"
// and "[[MomentKeyframe]]"). Every write takes a new change stamp on the key, so that the next evaluation
// sees the edited value; a write that fails leaves the key as it was.
#include <cmath>
#include <string>
#include <vector>

#include "archive/error_texts.h"
#include "core/arrays.h"
#include "core/boxes.h"
#include "core/function.h"
#include "core/script_errors.h"
#include "fonts/fonts.h"
#include "objects/object_resource.h"
#include "particles/particle_assets.h"
#include "particles/particles.h"
#include "sequences/error_texts.h"
#include "sequences/model/track_keys.h"
#include "sequences/resources/anim_curve.h"
#include "sequences/resources/sequence_resource.h"
#include "sequences/resources/timeline.h"
#include "sequences/runtime/parameter_tracks.h"
#include "sequences/script/script_lists.h"
#include "sequences/script/sequence_script.h"
#include "sequences/sequence_world.h"
#include "sprites/sprites.h"

namespace zt {

namespace {

template <class Key>
Key* KeyOf(This self) {
  Key* key = TaggedCast<Key>(ValueAsObject(self.value));
  if (key == nullptr) RaiseScriptError(ErrorKind::TypeError, kTypeError);
  return key;
}

// The class a member pointer belongs to.
template <class M>
struct MemberOf;
template <class C, class T>
struct MemberOf<T C::*> {
  using Class = C;
};
template <auto Field>
using KeyOfField = typename MemberOf<decltype(Field)>::Class;

// Whether an index names an entry of the asset table the key refers to.
bool AssetPresent(int32_t asset_type, int32_t index) {
  if (index < 0) return false;
  switch (asset_type) {
    case kAssetSprite: return FindSprite(index) != nullptr;
    case kAssetObject: return ObjectTable::Find(index) != nullptr;
    case kAssetParticleSystem:
      return ParticleSystemAssetExists(index);
    default: return false;
  }
}

ztval CurveHandle(CAnimCurve* curve) {
  return curve != nullptr ? MakeObjectValue(curve->GetScriptWrapper()) : MakeInt32Value(-1);
}

// Every element of an array as a real, read in the order 1, 2, 3, 0 (alpha last); a non-number raises
// "expected double" before anything is stored.
std::array<double, 4> ColourElements(QXArray* array) {
  std::array<double, 4> read{};
  for (const uint64_t i : {1, 2, 3, 0}) read[i] = RequireReal(array->GetElement(i));
  return read;
}

// A colour component in 0..1 as a byte, truncated and held to 0..255 (NaN gives 0).
uint32_t ComponentByte(double component) {
  const double scaled = std::trunc(component * 255.0);
  if (!(scaled > 0)) return 0;
  return scaled >= 255 ? 255u : static_cast<uint32_t>(scaled);
}

float ByteFraction(uint32_t colour, int shift) {
  return static_cast<float>((colour >> shift) & 0xFFu) / 255.0f;
}

}  // namespace

// Resource-index conversion of key setters: an object gives the index of the asset it references (-1 for
// none); a number from 0 up is an index with the numeric-id notice, -1 is none; anything else raises.
int32_t KeyAssetIndex(ztval v, int32_t asset_type) {
  if (Is(v, ValueKind::Object)) {
    if (asset_type == kAssetParticleSystem) {
      return ParticleAssetIndexOfValue(v);
    }
    return *ValueToAssetIndex(v, asset_type, false);
  }
  if (!Is(v, ValueKind::Int32) && !IsNumberValue(v)) RaiseError(kNotAnAssetRef);
  return *ValueToAssetIndex(v, asset_type, false);
}

// ---- Asset keys: graphic (sprites), instance (objects), particle (particle systems)

template <auto Field, int32_t AssetType>
ztval KeyAssetGet(This self) {
  const int32_t index = KeyOf<KeyOfField<Field>>(self)->*Field;
  switch (AssetType) {
    case kAssetSprite: return SpriteIndexToRef(index);
    case kAssetObject: return GetObjectAssetValue(index);
    default: return ParticleSystemAssetToValue(index);
  }
}

// Only an index of a present asset is stored.
template <auto Field, int32_t AssetType>
void KeyAssetSet(This self, KeyAsset<AssetType> v) {
  auto* key = KeyOf<KeyOfField<Field>>(self);
  if (!AssetPresent(AssetType, v.index)) return;
  key->*Field = v.index;
  key->MarkChanged();
}

template ztval KeyAssetGet<&CGraphicTrackKey::spriteIndex, kAssetSprite>(This);
template ztval KeyAssetGet<&CInstanceTrackKey::objectIndex, kAssetObject>(This);
template ztval KeyAssetGet<&CParticleTrackKey::particleSystemIndex, kAssetParticleSystem>(This);
template void KeyAssetSet<&CGraphicTrackKey::spriteIndex, kAssetSprite>(This, KeyAsset<kAssetSprite>);
template void KeyAssetSet<&CInstanceTrackKey::objectIndex, kAssetObject>(This, KeyAsset<kAssetObject>);
template void KeyAssetSet<&CParticleTrackKey::particleSystemIndex, kAssetParticleSystem>(
    This, KeyAsset<kAssetParticleSystem>);

// ---- Plain fields: audio indices and mode, sprite-frames image index, bool value, text wrap

template <auto Field>
int32_t KeyIntGet(This self) {
  return KeyOf<KeyOfField<Field>>(self)->*Field;
}

template <auto Field>
void KeyIntSet(This self, int32_t v) {
  auto* key = KeyOf<KeyOfField<Field>>(self);
  key->*Field = v;
  key->MarkChanged();
}

template <auto Field>
bool KeyBoolGet(This self) {
  return KeyOf<KeyOfField<Field>>(self)->*Field;
}

template <auto Field>
void KeyBoolSet(This self, bool v) {
  auto* key = KeyOf<KeyOfField<Field>>(self);
  key->*Field = v;
  key->MarkChanged();
}

template int32_t KeyIntGet<&CAudioTrackKey::soundIndex>(This);
template int32_t KeyIntGet<&CAudioTrackKey::emitterIndex>(This);
template int32_t KeyIntGet<&CAudioTrackKey::playbackMode>(This);
template int32_t KeyIntGet<&CSpriteFramesTrackKey::imageIndex>(This);
template void KeyIntSet<&CAudioTrackKey::soundIndex>(This, int32_t);
template void KeyIntSet<&CAudioTrackKey::emitterIndex>(This, int32_t);
template void KeyIntSet<&CAudioTrackKey::playbackMode>(This, int32_t);
template void KeyIntSet<&CSpriteFramesTrackKey::imageIndex>(This, int32_t);
template bool KeyBoolGet<&CBoolTrackKey::value>(This);
template bool KeyBoolGet<&CTextTrackKey::wrap>(This);
template void KeyBoolSet<&CBoolTrackKey::value>(This, bool);
template void KeyBoolSet<&CTextTrackKey::wrap>(This, bool);

// ---- Texts: the text key's text and the string key's value; "" when none, cut at the first NUL

template <auto Field>
QXString* KeyTextGet(This self) {
  const std::optional<std::string>& text = KeyOf<KeyOfField<Field>>(self)->*Field;
  return QXString::FromCString(text ? text->c_str() : "");
}

template <auto Field>
void KeyTextSet(This self, std::string_view v) {
  auto* key = KeyOf<KeyOfField<Field>>(self);
  key->*Field = std::string(v.substr(0, v.find('\0')));
  key->MarkChanged();
}

template QXString* KeyTextGet<&CTextTrackKey::text>(This);
template QXString* KeyTextGet<&CStringTrackKey::value>(This);
template void KeyTextSet<&CTextTrackKey::text>(This, std::string_view);
template void KeyTextSet<&CStringTrackKey::value>(This, std::string_view);

// ---- "[[SequenceSequenceKeyframeData]]"

ztval KeySequenceGet(This self) { return GetSequenceAssetValue(KeyOf<CSequenceTrackKey>(self)->sequence); }

void KeySequenceSet(This self, SequenceRef v) {
  CSequenceTrackKey* key = KeyOf<CSequenceTrackKey>(self);
  if (ResolveSequenceRef(v.index) == nullptr) {
    RaiseErrorFormat("Invalid sequence passed to sequence property of keyframe channel");
  }
  key->sequence = v.index;
  key->MarkChanged();
}

// ---- "[[SequenceTextKeyframeData]]": alignment holds the horizontal alignment in its low byte and the
// vertical one in the byte above.

int32_t KeyAlignmentVGet(This self) { return KeyOf<CTextTrackKey>(self)->alignment >> 8; }

void KeyAlignmentVSet(This self, int32_t v) {
  CTextTrackKey* key = KeyOf<CTextTrackKey>(self);
  key->alignment = static_cast<int32_t>((static_cast<uint32_t>(v) & 0xFFu) << 8 |
                                        (static_cast<uint32_t>(key->alignment) & 0xFFu));
  key->MarkChanged();
}

int32_t KeyAlignmentHGet(This self) { return KeyOf<CTextTrackKey>(self)->alignment & 0xFF; }

void KeyAlignmentHSet(This self, int32_t v) {
  CTextTrackKey* key = KeyOf<CTextTrackKey>(self);
  key->alignment = static_cast<int32_t>((static_cast<uint32_t>(key->alignment) & ~0xFFu) |
                                        (static_cast<uint32_t>(v) & 0xFFu));
  key->MarkChanged();
}

ztval KeyFontGet(This self) { return FontIndexToRef(KeyOf<CTextTrackKey>(self)->fontIndex); }

// Converted here, so its errors are its own; stored without a table check.
void KeyFontSet(This self, ztval v) {
  CTextTrackKey* key = KeyOf<CTextTrackKey>(self);
  key->fontIndex = KeyAssetIndex(v, kAssetFont);
  key->MarkChanged();
}

// ---- "[[SequenceColourKeyframeData]]": alpha first, then red, green and blue, each in 0..1

ztval KeyColourGet(This self) {
  const uint32_t colour = KeyOf<CColorTrackKey>(self)->colour;
  const double values[4] = {ByteFraction(colour, 24), ByteFraction(colour, 0), ByteFraction(colour, 8),
                            ByteFraction(colour, 16)};
  return NewZTLArrayFromDoubles(values)->ToValue();
}

// An array of four reals (components held to 0..1), or a packed colour; either clears the key's curves.
void KeyColourSet(This self, ArgOrUndefined v) {
  CColorTrackKey* key = KeyOf<CColorTrackKey>(self);
  uint32_t colour = 0;
  if (QXArray* array = ValueAsArray(v)) {
    if (array->length() != 4) RaiseErrorFormat("Invalid array passed to color property");
    const std::array<double, 4> read = ColourElements(array);
    colour = ComponentByte(read[1]) | ComponentByte(read[2]) << 8 | ComponentByte(read[3]) << 16 |
             ComponentByte(read[0]) << 24;
  } else if (Is(v, ValueKind::Object)) {
    RaiseScriptError(ErrorKind::TypeError, "Invalid array passed to color property");
  } else {
    colour = static_cast<uint32_t>(ValueToInt32(v));
  }
  key->colour = colour;
  key->curveIndex = -1;
  key->embeddedCurveIndex = -1;
  key->MarkChanged();
}

template <class Key>
ztval KeyCurveGet(This self) {
  return CurveHandle(ParameterKey::GetCurve(*KeyOf<Key>(self)));
}

// A curve takes its place as the key's embedded or referenced curve. Anything else: a colour key keeps a
// present referenced curve and raises without one; a real key raises with one and drops both without.
template <class Key>
void KeyCurveSet(This self, ztval v) {
  Key* key = KeyOf<Key>(self);
  if (const CAnimCurve* curve = ValueToAnimCurve(v)) {
    key->embeddedCurveIndex = curve->embedded ? curve->index() : -1;
    key->curveIndex = curve->embedded ? -1 : curve->index();
    key->MarkChanged();
    return;
  }
  const bool has_curve = key->curveIndex >= 0 && FindAnimCurve(key->curveIndex) != nullptr;
  if constexpr (std::is_same_v<Key, CColorTrackKey>) {
    if (has_curve) return;
    RaiseErrorFormat("Invalid curve passed to curve property of keyframe channel");
  } else {
    if (has_curve) RaiseErrorFormat("Invalid curve passed to curve property of keyframe channel");
    key->curveIndex = -1;
    key->embeddedCurveIndex = -1;
    key->MarkChanged();
  }
}

template ztval KeyCurveGet<CColorTrackKey>(This);
template ztval KeyCurveGet<CRealTrackKey>(This);
template void KeyCurveSet<CColorTrackKey>(This, ztval);
template void KeyCurveSet<CRealTrackKey>(This, ztval);

// ---- "[[SequenceRealKeyframeData]]"

double KeyRealGet(This self) { return KeyOf<CRealTrackKey>(self)->value; }

// A value of its own replaces the key's curves.
void KeyRealSet(This self, double v) {
  CRealTrackKey* key = KeyOf<CRealTrackKey>(self);
  key->value = static_cast<float>(v);
  key->curveIndex = -1;
  key->embeddedCurveIndex = -1;
  key->MarkChanged();
}

// ---- "[[SequenceMessageEventKeyframeData]]"

ztval KeyEventsGet(This self, Rest index) {
  const std::vector<QXString*>& events = KeyOf<CMessageEventKey>(self)->events;
  const auto text = [](QXString* event) { return MakeStringValue(event != nullptr ? event : QXString::Empty()); };
  if (const std::optional<int32_t> i = ListIndexArgument(index)) {
    const auto count = static_cast<int32_t>(events.size());
    if (*i < 0 || *i >= count) RaiseErrorFormat(kListEntryOutOfRange, *i, count);
    return text(events[static_cast<size_t>(*i)]);
  }
  std::vector<ztval> values;
  values.reserve(events.size());
  for (QXString* event : events) values.push_back(text(event));
  return NewZTLArrayFromVector(values)->ToValue();
}

// An array of strings replaces the messages; any other value changes nothing.
void KeyEventsSet(This self, ArgOrUndefined v) {
  CMessageEventKey* key = KeyOf<CMessageEventKey>(self);
  QXArray* array = ValueAsArray(v);
  if (array == nullptr) return;
  std::vector<QXString*> messages;
  const uint64_t length = array->length();
  for (uint64_t i = 0; i < length; ++i) {
    const std::optional<ztval> element = array->TryGetElement(i);
    QXString* message = element ? ValueAsString(*element) : nullptr;
    if (message == nullptr) {
      RaiseErrorFormat("Entry %d in array passed to events property is not a string", static_cast<int32_t>(i));
    }
    messages.push_back(message);
  }
  key->events.clear();
  for (QXString* message : messages) key->AddEvent(message);
  key->MarkChanged();
}

// ---- "[[MomentKeyframe]]"

ztval MomentEventGet(This self) {
  CScriptRef* function = KeyOf<CMomentEventKey>(self)->GetFunction();
  return function != nullptr ? MakeObjectValue(function) : MakeInt32Value(-1);
}

void MomentEventSet(This self, ztval v) {
  CMomentEventKey* key = KeyOf<CMomentEventKey>(self);
  key->SetFunction(RequireFunction(v));
  key->MarkChanged();
}

}  // namespace zt
