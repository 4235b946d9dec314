// Mapped and unmapped arguments objects.
#include "core/core.h"

#include "core/accessors.h"
#include "core/boxes.h"
#include "core/error_texts.h"
#include "core/function.h"
#include "core/js_conversions.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/vm_state.h"

namespace zt {
namespace {

// These three keys name the hidden state that the code below shares: the map is stored on the
// arguments object, and the local name and locals object are stored on each accessor function. The
// code that writes a value and the code that reads it back must use the same key.
KeyId ParameterMapKey() { return InternName("[[ParameterMap]]"); }
KeyId LocalNameKey() { return InternName("[[local_name]]"); }
KeyId LocalsKey() { return InternName("[[locals]]"); }

// Each of the five overridden methods starts here, so an arguments object whose map entry is gone
// or is not an object raises an error instead of acting as an ordinary object.
QXObjectBase* ParameterMap(QXObjectBase* arguments) {
  const ztval map = arguments->GetOwnValue(ParameterMapKey());
  QXObjectBase* object = Is(map, ValueKind::Object) ? ValueAsObject(map) : nullptr;
  if (!object) RaiseError(kExpectedObject);
  return object;
}

// An own property in the map is the only record that an index is still tied to a parameter.
// Deleting it cuts the tie, and later accesses take the ordinary path.
bool IsMapped(QXObjectBase* map, KeyId key) { return !map->GetOwnProperty(key).absent; }

// The locals object and the key of the parameter a map accessor stands for.
struct MappedLocal {
  QXObjectBase* locals;
  KeyId key;
};

MappedLocal LocalOf(ztval accessor_function) {
  QXObjectBase* f = RequireObject(accessor_function);
  QXObjectBase* locals = RequireObject(f->GetOwnValue(LocalsKey()));
  const ztval name = f->GetOwnValue(LocalNameKey());
  const QXString* text = ValueAsString(name);
  // A string name is interned from its text; any other word goes through the general key
  // conversion.
  return {locals, text ? InternName(text->view()) : ValueToPropertyKey(name)};
}

ztval MappedGetter(ztval, ztval function, int32_t, const ztval*) {
  const MappedLocal local = LocalOf(function);
  // A local that has no value yet reads as undefined, so the unset marker does not reach script
  // code.
  return UnsetToUndefined(local.locals->GetOwnValue(local.key));
}

ztval MappedSetter(ztval, ztval function, int32_t argc, const ztval* argv) {
  const MappedLocal local = LocalOf(function);
  local.locals->SetOwnValue(local.key, argc > 0 ? argv[0] : kUndefinedValue);
  return kUndefinedValue;
}

ztval ThrowCalleeTypeError(ztval, ztval, int32_t, const ztval*) { ThrowTypeError(""); }

// Stores on the function object what LocalOf later reads from it. One native routine can thus
// serve every parameter, since name and locals travel with the function, not with the routine.
CScriptRef* MapAccessorFunction(NativeRoutine routine, ztval name, ztval locals) {
  CScriptRef* f = CreateNativeFunctionObject(routine, 0, false, nullptr);
  f->SetOwnValue(LocalNameKey(), name);
  f->SetOwnValue(LocalsKey(), locals);
  return f;
}

// Array.prototype's own "values" under @@iterator, once the ECMAScript library has made both.
void DefineIterator(QXObjectBase* arguments) {
  const KeyId iterator = GetWellKnownSymbols().iterator;
  QXObjectBase* global = GetVMRealm().global_object;
  const auto array_key = FindName("Array");
  const auto values_key = FindName("values");
  // If the library has not made these names or objects yet, the arguments object simply gets no
  // iterator; creation still succeeds.
  if (!iterator || !global || !array_key || !values_key) return;
  QXObjectBase* array = ValueAsObject(global->GetOwnValue(*array_key));
  QXObjectBase* prototype = array ? ValueAsObject(array->GetOwnValue(InternName("prototype"))) : nullptr;
  const ztval values = prototype ? prototype->GetOwnValue(*values_key) : kUnsetValue;
  if (values != kUnsetValue) arguments->DefineOwnValue(iterator, values, kAttrMethod);
}

void DefineArgumentValues(QXObjectBase* arguments, int32_t argc, const ztval* argv) {
  for (int32_t i = 0; i < argc; ++i) arguments->DefineOwnValue(InternIndexName(i), argv[i], kAttrPlainData);
}

ztval ArgumentsGet(QXObjectBase* o, KeyId key, QXObjectBase* receiver, PropertyLookupCache* cache) {
  QXObjectBase* map = ParameterMap(o);
  if (!IsMapped(map, key)) return JS_OrdinaryGet(o, key, receiver, cache);
  // Reading through the map runs MappedGetter, so an assignment to the parameter inside the
  // function shows up here. The element's own stored word may be out of date by then.
  return map->Get(key);
}

bool ArgumentsSet(QXObjectBase* o, ztval v, KeyId key, QXObjectBase* receiver, PropertyLookupCache* cache) {
  QXObjectBase* map = ParameterMap(o);
  // The parameter is written only when the arguments object is itself the receiver. A set that
  // arrives through an object inheriting from it must leave the parameter alone.
  if (receiver == o && IsMapped(map, key)) map->Set(key, v);
  return JS_OrdinarySet(o, v, key, receiver, cache);
}

void ArgumentsGetOwnProperty(PropertySlot* result, QXObjectBase* o, KeyId key, PropertyLookupCache* cache) {
  QXObjectBase* map = ParameterMap(o);
  const bool mapped = IsMapped(map, key);
  // A mapped element's slot is not its value: no cache may point at it.
  JS_OrdinaryGetOwnProperty(result, o, key, mapped ? nullptr : cache);
  // The ordinary lookup supplies presence and attributes; the value is then replaced by the
  // parameter's current one.
  if (!result->absent && mapped) result->value = map->Get(key);
}

ztval ArgumentsDelete(QXObjectBase* o, KeyId key) {
  QXObjectBase* map = ParameterMap(o);
  // Taken before the deletion, and acted on only if that succeeds: a refused delete keeps the
  // element tied to its parameter.
  const bool mapped = IsMapped(map, key);
  const ztval result = JS_OrdinaryDelete(o, key);
  if (result == MakeBoolValue(true) && mapped) map->Delete(key);
  return result;
}

bool ArgumentsDefineOwnProperty(QXObjectBase* o, KeyId key, const PropertySlot& descriptor) {
  QXObjectBase* map = ParameterMap(o);
  const bool mapped = IsMapped(map, key);
  PropertySlot desc = descriptor;
  // Two copies are kept: new_desc may gain a value for the ordinary definition, while desc still
  // tells whether the caller gave one.
  PropertySlot new_desc = descriptor;
  // Freezing a mapped element without giving a value keeps the parameter's current value.
  if (mapped && IsDataDescriptor(desc) && !(PresenceOf(desc) & kPresenceValue) && (desc.attributes & 0x44) == 0x40) {
    new_desc.value = map->Get(key);
    new_desc.presence = static_cast<uint8_t>(PresenceOf(desc) | kPresenceValue);
  }
  const bool allowed = JS_OrdinaryDefineOwnProperty(o, key, new_desc);
  if (!allowed || !mapped) return allowed;
  // An accessor takes over the element, so the tie to the parameter ends.
  if (IsAccessorDescriptor(desc)) {
    map->Delete(key);
  } else {
    // The parameter receives the new value before the next line may cut the tie. In the other
    // order, a definition that both sets a value and freezes the element would never reach the
    // parameter.
    if (PresenceOf(desc) & kPresenceValue) map->Set(key, desc.value);
    if ((desc.attributes & 0x44) == 0x40) map->Delete(key);
  }
  return true;
}

}  // namespace

const ObjectMethodTable ArgumentsObjectMethods = {
    ArgumentsGet,
    ArgumentsSet,
    ArgumentsGetOwnProperty,
    ArgumentsDelete,
    ArgumentsDefineOwnProperty,
    JS_OrdinarySetPrototypeOf,
    JS_OrdinaryGetPrototypeOf,
    JS_OrdinaryOwnPropertyKeys,
    JS_OrdinaryHasProperty,
    JS_OrdinaryIsExtensible,
    JS_OrdinaryPreventExtensions,
};

ztval CreateMappedArgumentsObject(ztval callee, ztval locals, int32_t parameter_count, const ztval* parameter_names,
                                  int32_t argc, const ztval* argv) {
  QXObjectBase* arguments = JS_NewObject();
  arguments->SetMethods(&ArgumentsObjectMethods);
  arguments->DefineOwnValue(GetStandardNames().length, MakeRealValue(argc), kAttrMethod);
  arguments->DefineOwnValue(GetStandardNames().callee, callee, kAttrMethod);
  DefineIterator(arguments);
  QXObjectBase* map = JS_NewObject();
  arguments->DefineOwnValue(ParameterMapKey(), MakeObjectValue(map), kAttrPlainData);
  DefineArgumentValues(arguments, argc, argv);
  // Only indexes with both a parameter and a passed argument are tied. For three parameters and
  // two arguments, 0 and 1 are mapped, and a later write to element 2 leaves the third parameter
  // unchanged.
  for (int32_t i = 0; i < parameter_count && i < argc; ++i) {
    CScriptRef* getter = MapAccessorFunction(MappedGetter, parameter_names[i], locals);
    CScriptRef* setter = MapAccessorFunction(MappedSetter, parameter_names[i], locals);
    map->DefineOwnValue(InternIndexName(i), MakeTaggedNativeValue(new QXAccessor(getter, setter)), kAttrPlainData);
  }
  return MakeObjectValue(arguments);
}

// No special method table is installed and no parameter map made, so the elements are copies
// independent of the parameters.
ztval CreateUnmappedArgumentsObject(int32_t argc, const ztval* argv) {
  QXObjectBase* arguments = JS_NewObject();
  arguments->DefineOwnValue(GetStandardNames().length, MakeRealValue(argc), kAttrMethod);
  CScriptRef* thrower = CreateNativeFunctionObject(ThrowCalleeTypeError, 0, false, nullptr);
  arguments->DefineOwnValue(GetStandardNames().callee, MakeTaggedNativeValue(new QXAccessor(thrower, thrower)),
                            kAttrMethod);
  DefineIterator(arguments);
  DefineArgumentValues(arguments, argc, argv);
  return MakeObjectValue(arguments);
}

}  // namespace zt
