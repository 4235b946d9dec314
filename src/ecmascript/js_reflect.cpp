// Reflect: the internal methods of objects as plain calls. Each function converts its arguments, dispatches
// one internal method (a proxy's reaches its trap) and boxes the answer.
#include "core/accessors.h"
#include "core/arrays.h"
#include "core/boxes.h"
#include "core/function.h"
#include "core/js_conversions.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "ecmascript/ecmascript.h"
#include "ecmascript/js_array.h"
#include "ecmascript/js_operations.h"
#include "ecmascript/js_realm.h"
#include "script/binding.h"
#include "script/registry.h"
#include "script/vm.h"

namespace zt {

namespace {

// Runs the conversion; a script error it raises becomes the argument error naming the argument.
template <class Convert>
auto Converted(const char* builtin, const char* argument, Convert&& convert) {
  try {
    // Only ZTScriptException is caught, so any other C++ exception passes through unchanged. The
    // text of the caught error is dropped: the argument error carries just the builtin's and the
    // argument's name.
    return convert();
  } catch (const ZTScriptException&) {
    RaiseArgumentError(builtin, argument);
  }
}

QXObjectBase* Target(const char* builtin, ztval target) {
  // The target is converted, not checked for being an object already; a script error from the
  // conversion comes out naming "target".
  return Converted(builtin, "target", [&] { return JS_ToObject(target); });
}

// Runs outside Converted, so an error thrown while turning the key into text reaches the script as
// it is. The number 1 and the string "1" intern to the same key.
KeyId PropertyKey(ztval key) { return InternName(JS_ToString(key)->view()); }

// The elements of an array argument (holes read undefined); anything but an array is "type error".
void ArgumentsList(const char* builtin, ztval list, ValueArgList& out) {
  // Both raises below happen inside Converted, so the script sees the argument error for
  // "argumentsList" in their place. The elements go to `out`; the 0 is just a value for Converted
  // to hand back.
  Converted(builtin, "argumentsList", [&] {
    if (!ValueAsArray(list)) RaiseScriptError(ErrorKind::TypeError, kTypeError);
    if (!out.FromArray(list)) RaiseScriptError(ErrorKind::RangeError, "too many arguments");
    return 0;
  });
}

// undefined gives the target; anything else must be an object.
QXObjectBase* Receiver(QXObjectBase* target, ztval receiver) {
  // An omitted receiver and an explicit undefined are treated alike; null is not undefined and
  // goes on to RequireObject.
  return receiver == kUndefinedValue ? target : RequireObject(receiver);
}

ztval ReflectApply(ArgOrUndefined target, ArgOrUndefined this_argument, ArgOrUndefined arguments_list) {
  // The order of checks decides which error wins: a bad thisArgument is reported first, then a bad
  // argument list, and a target that can't be called last.
  QXObjectBase* self = Converted("apply", "thisArgument", [&] { return JS_ToObject(this_argument); });
  ValueArgList args;
  ArgumentsList("apply", arguments_list, args);
  if (!JS_IsCallable(target)) ThrowTypeError("ES2020 - 26.1.1 - 1");
  // JS_IsCallable has passed, so the target is an object here. `args` owns the array behind data()
  // and has to live until the call returns.
  return JS_CallObject(self, ValueAsObject(target), static_cast<int32_t>(args.count()), args.data());
}

ztval ReflectConstruct(ArgOrUndefined target, ArgOrUndefined arguments_list, ArgOrUndefined new_target) {
  ValueArgList args;
  ArgumentsList("construct", arguments_list, args);
  if (!JS_IsConstructor(target)) ThrowTypeError("ES2020 - 26.1.2 - 1");
  // newTarget defaults to the target itself: construct(F, [1, 2]) constructs F with F as new
  // target and two arguments. A newTarget that is given must be a constructor too, even when the
  // target is one.
  ztval chosen = new_target;
  if (chosen == kUndefinedValue) {
    chosen = target;
  } else if (!JS_IsConstructor(chosen)) {
    ThrowTypeError("ES2020 - 26.1.2 - 3");
  }
  return JS_Construct(ValueAsObject(target), ValueAsObject(chosen), static_cast<int32_t>(args.count()), args.data());
}

bool ReflectDefineProperty(ArgOrUndefined target, ArgOrUndefined property_key, ArgOrUndefined attributes) {
  QXObjectBase* o = Target("defineProperty", target);
  // The target is converted before the key, and the key before the attributes; key and attributes
  // may run script, so the order can be observed.
  const KeyId key = PropertyKey(property_key);
  PropertySlot desc;
  JS_ToPropertyDescriptor(desc, attributes);
  // Cleared after the conversion, so the slot counts as a present descriptor even when the
  // attributes object names no field.
  desc.absent = false;
  return o->DefineOwnProperty(key, desc);
}

bool ReflectDeleteProperty(ArgOrUndefined target, ArgOrUndefined property_key) {
  QXObjectBase* o = Target("deleteProperty", target);
  return JS_ToBoolean(o->Delete(PropertyKey(property_key)));
}

ztval ReflectGet(ArgOrUndefined target, ArgOrUndefined property_key, ArgOrUndefined receiver) {
  QXObjectBase* o = Target("get", target);
  const KeyId key = PropertyKey(property_key);
  // The lookup begins at the target while the receiver travels along; with no receiver given, both
  // are `o`.
  return o->GetWithReceiver(key, Receiver(o, receiver));
}

bool ReflectSet(ArgOrUndefined target, ArgOrUndefined property_key, ArgOrUndefined value, ArgOrUndefined receiver) {
  QXObjectBase* o = Target("set", target);
  const KeyId key = PropertyKey(property_key);
  return o->SetWithReceiver(key, value, Receiver(o, receiver));
}

ztval ReflectGetOwnPropertyDescriptor(ArgOrUndefined target, ArgOrUndefined property_key) {
  QXObjectBase* o = Target("getOwnPropertyDescriptor", target);
  // A property that isn't there takes the same path: its slot goes to JS_FromPropertyDescriptor
  // without a test here.
  PropertySlot slot = o->GetOwnProperty(PropertyKey(property_key));
  return JS_FromPropertyDescriptor(slot);
}

ztval ReflectGetPrototypeOf(ArgOrUndefined target) { return Target("getPrototypeOf", target)->GetPrototypeOf(); }

bool ReflectHas(ArgOrUndefined target, ArgOrUndefined property_key) {
  QXObjectBase* o = Target("has", target);
  return o->HasProperty(PropertyKey(property_key));
}

bool ReflectIsExtensible(ArgOrUndefined target) { return Target("isExtensible", target)->IsExtensible(); }

ztval ReflectOwnKeys(ArgOrUndefined target) {
  // Keys are gathered as ids first, then turned into script values in the same order; an object
  // without keys gives an empty array.
  std::vector<KeyId> keys;
  Target("ownKeys", target)->OwnPropertyKeys(keys);
  std::vector<ztval> values;
  values.reserve(keys.size());
  for (const KeyId k : keys) values.push_back(GetNameStringValue(k));
  return CreateArrayFromValues(values.data(), static_cast<int64_t>(values.size()))->ToValue();
}

bool ReflectPreventExtensions(ArgOrUndefined target) {
  return Target("preventExtensions", target)->PreventExtensions();
}

bool ReflectSetPrototypeOf(ArgOrUndefined target, ArgOrUndefined proto) {
  // The new prototype is passed on unconverted, so null arrives as null; only the target goes
  // through JS_ToObject.
  return Target("setPrototypeOf", target)->SetPrototypeOf(static_cast<ztval>(proto));
}

QXObjectBase* ReflectObject() { return GlobalNamed<"Reflect">(); }

void MakeReflectObject() {
  // An existing Reflect object is kept, so a second run neither replaces it nor drops its members.
  if (ReflectObject()) return;
  GetGlobalObject()->DefineOwnValue(InternName("Reflect"), MakeObjectValue(JS_NewObject()), 0x66);
}

// On takes the function, not its result: the table is built at compile time, and the object can be
// looked up only once MakeReflectObject has bound it.
constexpr Builtin Member(Builtin row) { return row.On(ReflectObject).WithAttributes(0x66); }

// The first string is the member's name and the rest name its parameters. The names in the
// argument errors above are separate literals, so renaming a parameter means changing both.
constexpr Builtin kReflectBuiltins[] = {
    Member(Bind<ReflectApply, "apply", "target", "thisArgument", "argumentsList">()),
    Member(Bind<ReflectConstruct, "construct", "target", "argumentsList", "newTarget">()),
    Member(Bind<ReflectDefineProperty, "defineProperty", "target", "propertyKey", "attributes">()),
    Member(Bind<ReflectDeleteProperty, "deleteProperty", "target", "propertyKey">()),
    Member(Bind<ReflectGet, "get", "target", "propertyKey", "receiver">()),
    Member(Bind<ReflectSet, "set", "target", "propertyKey", "V", "receiver">()),
    Member(Bind<ReflectGetOwnPropertyDescriptor, "getOwnPropertyDescriptor", "target", "propertyKey">()),
    Member(Bind<ReflectGetPrototypeOf, "getPrototypeOf", "target">()),
    Member(Bind<ReflectHas, "has", "target", "propertyKey">()),
    Member(Bind<ReflectIsExtensible, "isExtensible", "target">()),
    Member(Bind<ReflectOwnKeys, "ownKeys", "target">()),
    Member(Bind<ReflectPreventExtensions, "preventExtensions", "target">()),
    Member(Bind<ReflectSetPrototypeOf, "setPrototypeOf", "target", "proto">()),
};

}  // namespace

// A namespace-level const has internal linkage by default; with no earlier declaration in
// js_realm.h, extern is what makes this one visible elsewhere.
extern const BuiltinFamily kJSReflectFamily = {"Reflect", FunctionLanguage::JavaScript, MakeReflectObject,
                                               kReflectBuiltins};

}  // namespace zt
