// What the six component classes' families share: the enabled pair, plain field accessors, the class row
// (a plain call refused, construction through a binding named "constructor") and the family record.
// Every body casts its receiver, then finds its record; a missing record makes getters answer their
// fixed result and setters do nothing, before any argument value is examined.
#pragma once

#include <cstdint>
#include <span>
#include <type_traits>

#include "core/ztval.h"
#include "scene3d/component_objects.h"
#include "script/binding.h"
#include "script/registry.h"

namespace zt::component_rows {

template <class View>
bool getEnabled(Self self) {
  const auto* record = ComponentRecord<View>(self.object);
  // Only the environment volume reads as enabled without a record.
  if (record == nullptr) return std::is_same_v<View, ZT3D_EnvironmentVolumeComponent>;
  return record->enabled != 0;
}

template <class View>
void setEnabled(Self self, bool enabled) {
  auto* record = ComponentRecord<View>(self.object);
  if (record == nullptr) return;
  if constexpr (std::is_same_v<View, ZT3D_CameraComponent>) {
    // A camera switched off gives its render target up; the renderer makes a new one when it is back.
    if (!enabled && record->enabled == 1) record->renderTargetId.Drop();
  }
  record->enabled = enabled ? 1 : 0;
}

// What a getter answers without a record, as a type holding the number: not every compiler the project
// builds with (the fuzz build's clang) takes a floating-point template argument.
template <int N>
struct Whole {
  static constexpr double value = N;
};

// A float field widened to a number; `Missing::value` without a record.
template <class View, auto Field, class Missing>
double GetFloat(Self self) {
  const auto* record = ComponentRecord<View>(self.object);
  return record != nullptr ? static_cast<double>(record->*Field) : Missing::value;
}

// A float field narrowed from the number with no check.
template <class View, auto Field>
void SetFloat(Self self, double value) {
  if (auto* record = ComponentRecord<View>(self.object)) record->*Field = static_cast<float>(value);
}

// Whether the number is exactly one of 0 .. Max (negative zero counts as 0; NaN and fractions do not).
template <int Max>
bool IsEnumValue(double value) {
  for (int n = 0; n <= Max; ++n) {
    if (value == n) return true;
  }
  return false;
}

// A construct hook running a binding as a plain call: its arguments are the construction's.
template <NativeRoutine Entry>
ztval ConstructThrough(QXObjectBase*, QXObjectBase*, int32_t argc, const ztval* argv) {
  return Entry(kUndefinedValue, kUndefinedValue, argc, argv);
}

// The class on the global object: a plain call refuses; construction runs Body's binding, named
// "constructor" in error texts; its "length" is the constructor's.
template <FixedString ClassName, FixedString PrototypeName, auto Body, FixedString... ArgNames>
constexpr Builtin ClassRow() {
  using Constructor = Binding<Body, "constructor", ArgNames...>;
  return Bind<CallClassAsFunction, ClassName>()
      .Constructs(&ConstructThrough<&Constructor::Entry>, GlobalNamed<PrototypeName>)
      .WithLength(Constructor::kLength)
      .WithArguments(Constructor::kArguments);
}

template <class View>
void MakePrototype() {
  GetScene3DWorld().component_prototypes[static_cast<size_t>(View::RecordType::kKind)] =
      EnsurePrototypeObject(View::kPrototypeName);
}

template <class View>
constexpr BuiltinFamily Family(std::span<const Builtin> rows) {
  return BuiltinFamily{View::kTypeName, FunctionLanguage::Script, &MakePrototype<View>, rows};
}

}  // namespace zt::component_rows
