// What every maths class's family shares: its prototype found or made and held in the class's slot, the
// class row (a plain call refused, the constructor's binding as the construct hook, length 0) and the
// family record. Each class's rows list its accessors, methods, class and statics in that order.
#pragma once

#include <cstdint>
#include <span>

#include "core/ztval.h"
#include "maths3d/maths3d.h"
#include "script/binding.h"
#include "script/registry.h"

namespace zt::maths_rows {

// The prototype of the class: the global of that name when one exists, else a new object under the
// Object prototype bound there; its new natives' script objects inherit from it.
template <MathsClass Class, FixedString PrototypeName>
void MakePrototype() {
  SetMathsPrototype(Class, EnsurePrototypeObject(PrototypeName.text));
}

// A construct hook running a binding as a plain call: its arguments are the construction's.
template <NativeRoutine Entry>
ztval ConstructThrough(QXObjectBase*, QXObjectBase*, int32_t argc, const ztval* argv) {
  return Entry(kUndefinedValue, kUndefinedValue, argc, argv);
}

// The class on the global object: called without `new` it refuses; constructed, it runs Body's binding
// (named "constructor" in error texts, or the static's own name when a static constructs).
template <FixedString ClassName, FixedString PrototypeName, auto Body, FixedString BindingName,
          FixedString... ArgNames>
constexpr Builtin ClassRow() {
  using Constructor = Binding<Body, BindingName, ArgNames...>;
  return Bind<CallClassAsFunction, ClassName>()
      .Constructs(&ConstructThrough<&Constructor::Entry>, GlobalNamed<PrototypeName>)
      .WithArguments(Constructor::kArguments);
}

template <MathsClass Class, FixedString PrototypeName>
constexpr BuiltinFamily Family(const char* name, std::span<const Builtin> rows) {
  return BuiltinFamily{name, FunctionLanguage::Script, &MakePrototype<Class, PrototypeName>, rows};
}

}  // namespace zt::maths_rows
