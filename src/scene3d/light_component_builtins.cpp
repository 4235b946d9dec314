// ZT3D_LightComponent and ZT3D_EnvironmentVolumeComponent: a light's kind, colour, strength, reach and spot
// cone, and a box of ambient colour and fog. Light colours are three floats seen as a packed colour
// r | g << 8 | b << 16; the volume keeps its packed colours as given.
#include <cmath>
#include <cstdint>
#include <numbers>

#include "maths3d/maths_records.h"
#include "scene3d/component_rows.h"

namespace zt {
namespace {

using namespace component_rows;

// ---- ZT3D_LightComponent

using Light = ZT3D_LightComponent;

// Raises the class's TypeError when the receiver is not a light object, and gives null when the
// object is genuine but its record is gone. Look the record up afresh in each call and don't keep
// the pointer, since records move inside their registry.
LightComponent* LightOf(Self self) { return ComponentRecord<Light>(self.object); }

// A spot light's outer cone angle without a record: a quarter turn's half, pi / 4.
struct QuarterTurnHalf {
  // A type rather than a number because GetFloat reads its fallback from Missing::value, and Whole
  // holds only integers.
  static constexpr double value = std::numbers::pi / 4;
};

double getType(Self self) {
  const LightComponent* light = LightOf(self);
  // Without a record the answer is 1, the same point type a new record starts with.
  return light != nullptr ? light->type : 1.0;
}

void setType(Self self, double value) {
  LightComponent* light = LightOf(self);
  if (light == nullptr) return;
  // Runs after the null test, so a bad type on a missing record is ignored instead of raising.
  // 1.5, 3 and NaN all raise here.
  if (!IsEnumValue<2>(value)) RaiseError("LightComponent.type must be in range [0, 2]");
  light->type = value == 2 ? 2 : (value == 1 ? 1 : 0);
}

// Each channel: the integer part of clamp(c, 0, 1) × 255 + 0.5, in single precision (NaN counts as 0).
int32_t getColor(Self self) {
  const LightComponent* light = LightOf(self);
  // A missing light reads as black, although a new record's colour is white.
  if (light == nullptr) return 0;
  int32_t packed = 0;
  for (int i = 0; i < 3; ++i) {
    const float c = light->color[i];
    const float clamped = c > 0.0f ? (c < 1.0f ? c : 1.0f) : 0.0f;
    // The clamp keeps each channel within 0..255, so none spills into its neighbour's bits. For
    // example {1, 0.5, 0} gives 255, 128 (127.5 + 0.5) and 0, packed as 255 | 128 << 8 = 33023.
    packed |= static_cast<int32_t>(clamped * 255.0f + 0.5f) << (8 * i);
  }
  return packed;
}

// Bits 24-31 are ignored; every value is accepted.
void setColor(Self self, int32_t value) {
  LightComponent* light = LightOf(self);
  if (light == nullptr) return;
  // Unsigned, so the shifts below work on plain bits even for a negative argument: -1 sets all
  // three channels to 1 and reads back as 16777215.
  const uint32_t v = static_cast<uint32_t>(value);
  for (int i = 0; i < 3; ++i) light->color[i] = static_cast<float>((v >> (8 * i)) & 0xFF) / 255.0f;
}

// max(0, value); NaN gives 0.
template <float LightComponent::*Field>
void SetNonNegative(Self self, double value) {
  // The test is written as value > 0 so that NaN fails it and takes the 0 branch.
  if (LightComponent* light = LightOf(self)) light->*Field = static_cast<float>(value > 0 ? value : 0.0);
}

// Both angles stay within 0..pi with the inner one not above the outer one, compared in double precision.
// NaN fails no comparison and is stored.
template <bool Inner>
void SetConeAngle(Self self, double value) {
  LightComponent* light = LightOf(self);
  if (light == nullptr) return;
  // The range is tested before the other cone angle is consulted, so an angle outside it gets the
  // range message whatever the record holds.
  if (value < 0 || value > std::numbers::pi) {
    RaiseError(Inner ? "LightComponent.innerConeAngle must be in range [0, pi]"
                     : "LightComponent.outerConeAngle must be in range [0, pi]");
  }
  if constexpr (Inner) {
    // Compared with the outer angle stored now, so the order of calls matters. From the defaults
    // (inner 0, outer about 0.785), going to inner 1.0 and outer 1.2 needs the outer set first;
    // the other order raises here.
    if (value > static_cast<double>(light->outerConeAngle)) {
      RaiseError("LightComponent.innerConeAngle must be <= LightComponent.outerConeAngle");
    }
    light->innerConeAngle = static_cast<float>(value);
  } else {
    // The mirror case: to narrow both angles below the current inner one, set the inner first.
    if (value < static_cast<double>(light->innerConeAngle)) {
      RaiseError("LightComponent.outerConeAngle must be >= LightComponent.innerConeAngle");
    }
    light->outerConeAngle = static_cast<float>(value);
  }
}

// The new object is detached, so its getters and setters work on its own embedded record until it
// is attached to a node.
ztval MakeLightComponent() { return MakeObjectValue(NewComponentObject<Light>()); }

// Must stay the same text as the class's kPrototypeName, the name under which MakePrototype
// ensures the prototype object.
constexpr auto LightPrototype = GlobalNamed<"[[ZT3D_LightComponent]]">;

constexpr Builtin kLightComponentBuiltins[] = {
    Bind<getEnabled<Light>, "getEnabled">().On(LightPrototype),
    Bind<setEnabled<Light>, "setEnabled", "enabled">().On(LightPrototype),
    Bind<getType, "getType">().On(LightPrototype),
    Bind<setType, "setType", "type">().On(LightPrototype),
    Bind<getColor, "getColor">().On(LightPrototype),
    Bind<setColor, "setColor", "color">().On(LightPrototype),
    Bind<GetFloat<Light, &LightComponent::intensity, Whole<0>>, "getIntensity">().On(LightPrototype),
    Bind<SetNonNegative<&LightComponent::intensity>, "setIntensity", "intensity">().On(LightPrototype),
    Bind<GetFloat<Light, &LightComponent::range, Whole<0>>, "getRange">().On(LightPrototype),
    Bind<SetNonNegative<&LightComponent::range>, "setRange", "range">().On(LightPrototype),
    Bind<GetFloat<Light, &LightComponent::innerConeAngle, Whole<0>>, "getInnerConeAngle">().On(LightPrototype),
    Bind<SetConeAngle<true>, "setInnerConeAngle", "angleRadians">().On(LightPrototype),
    Bind<GetFloat<Light, &LightComponent::outerConeAngle, QuarterTurnHalf>, "getOuterConeAngle">().On(
        LightPrototype),
    Bind<SetConeAngle<false>, "setOuterConeAngle", "angleRadians">().On(LightPrototype),
    ClassRow<"ZT3D_LightComponent", "[[ZT3D_LightComponent]]", MakeLightComponent>(),
};
static_assert(std::size(kLightComponentBuiltins) == 15, "14 methods, then the class");

// ---- ZT3D_EnvironmentVolumeComponent

using Volume = ZT3D_EnvironmentVolumeComponent;

EnvironmentVolumeComponent* VolumeOf(Self self) { return ComponentRecord<Volume>(self.object); }

QXObjectBase* getSize(Self self) {
  const EnvironmentVolumeComponent* volume = VolumeOf(self);
  // The fallback comes from a default-built record, so it follows the 2000 per axis declared there
  // if that ever changes.
  return NewMathsObject<ZT3D_Vec3>(volume != nullptr ? volume->size : EnvironmentVolumeComponent().size);
}

void setSize(Self self, double x, double y, double z) {
  // Nothing is checked: negative and NaN sizes are stored as they come.
  if (EnvironmentVolumeComponent* volume = VolumeOf(self)) {
    volume->size = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
  }
}

// The stored bits come back as a signed number, top byte included: 0xFF000000 reads as -16777216.
template <uint32_t EnvironmentVolumeComponent::*Field>
int32_t GetColour(Self self) {
  const EnvironmentVolumeComponent* volume = VolumeOf(self);
  return volume != nullptr ? static_cast<int32_t>(volume->*Field) : 0;
}

template <uint32_t EnvironmentVolumeComponent::*Field>
void SetColour(Self self, int32_t value) {
  if (EnvironmentVolumeComponent* volume = VolumeOf(self)) volume->*Field = static_cast<uint32_t>(value);
}

bool getFogEnabled(Self self) {
  const EnvironmentVolumeComponent* volume = VolumeOf(self);
  // A missing volume has no fog, even though getEnabled answers true for it.
  return volume != nullptr && volume->fogEnabled != 0;
}

void setFogEnabled(Self self, bool enabled) {
  if (EnvironmentVolumeComponent* volume = VolumeOf(self)) volume->fogEnabled = enabled ? 1 : 0;
}

ztval MakeEnvironmentVolumeComponent() { return MakeObjectValue(NewComponentObject<Volume>()); }

constexpr auto VolumePrototype = GlobalNamed<"[[ZT3D_EnvironmentVolumeComponent]]">;
using Env = EnvironmentVolumeComponent;

// The fog distance fallbacks, 10 and 100, equal a new record's values. The two setters are
// independent, so a start beyond the end is accepted.
constexpr Builtin kEnvironmentVolumeComponentBuiltins[] = {
    Bind<getEnabled<Volume>, "getEnabled">().On(VolumePrototype),
    Bind<setEnabled<Volume>, "setEnabled", "enabled">().On(VolumePrototype),
    Bind<getSize, "getSize">().On(VolumePrototype),
    Bind<setSize, "setSize", "x", "y", "z">().On(VolumePrototype),
    Bind<GetColour<&Env::ambientColor>, "getAmbientColor">().On(VolumePrototype),
    Bind<SetColour<&Env::ambientColor>, "setAmbientColor", "color">().On(VolumePrototype),
    Bind<GetColour<&Env::fogColor>, "getFogColor">().On(VolumePrototype),
    Bind<SetColour<&Env::fogColor>, "setFogColor", "color">().On(VolumePrototype),
    Bind<GetFloat<Volume, &Env::fogStart, Whole<10>>, "getFogStart">().On(VolumePrototype),
    Bind<SetFloat<Volume, &Env::fogStart>, "setFogStart", "start">().On(VolumePrototype),
    Bind<GetFloat<Volume, &Env::fogEnd, Whole<100>>, "getFogEnd">().On(VolumePrototype),
    Bind<SetFloat<Volume, &Env::fogEnd>, "setFogEnd", "end">().On(VolumePrototype),
    Bind<getFogEnabled, "getFogEnabled">().On(VolumePrototype),
    Bind<setFogEnabled, "setFogEnabled", "enabled">().On(VolumePrototype),
    ClassRow<"ZT3D_EnvironmentVolumeComponent", "[[ZT3D_EnvironmentVolumeComponent]]",
             MakeEnvironmentVolumeComponent>(),
};
static_assert(std::size(kEnvironmentVolumeComponentBuiltins) == 15, "14 methods, then the class");

}  // namespace

// The extern is needed because a const at namespace scope is otherwise local to its source file.
// The family refers to the row array through a span, so that array must live as long as the family
// does.
extern const BuiltinFamily kLightComponentFamily = Family<Light>(kLightComponentBuiltins);
extern const BuiltinFamily kEnvironmentVolumeComponentFamily = Family<Volume>(kEnvironmentVolumeComponentBuiltins);

}  // namespace zt
