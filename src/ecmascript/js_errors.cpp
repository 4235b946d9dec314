// The ECMAScript error classes.
#include "ecmascript/js_errors.h"

#include <string>

#include "core/accessors.h"
#include "core/boxes.h"
#include "core/function.h"
#include "core/js_conversions.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "core/vm_state.h"
#include "ecmascript/js_array.h"
#include "ecmascript/js_realm.h"
#include "script/registry.h"

namespace zt {

namespace {

// One body serves each class as both call entry and construct hook; this and the new target are ignored.
template <int32_t Kind>
ztval ErrorCall(ztval, ztval, int32_t argc, const ztval* argv) {
  return CreateErrorObject(Kind, JS_ToString(ArgOrUndefined(argc, argv, 0)));
}

template <int32_t Kind>
ztval ErrorConstruct(QXObjectBase*, QXObjectBase*, int32_t argc, const ztval* argv) {
  return ErrorCall<Kind>(kUndefinedValue, kUndefinedValue, argc, argv);
}

ztval ErrorPrototypeToString(ztval self, ztval, int32_t, const ztval*) {
  QXObjectBase* object = RequireObject(self);
  QXString* name = JS_ToString(object->Get(InternName("name")));
  QXString* message = JS_ToString(object->Get(InternName("message")));
  if (name->size() == 0) return MakeStringValue(message);
  if (message->size() == 0) return MakeStringValue(name);
  return MakeStringValueFromStdString(name->text() + ": " + message->text());
}

// The script language's error prototype layout, with an ECMAScript array for "stacktrace".
QXObjectBase* CreateErrorPrototype(const char* name, QXObjectBase* parent, CScriptRef* to_string) {
  return make_error_object(name, parent, to_string, CreateArrayFromValues(nullptr, 0)->ToValue());
}

void DefineErrorClass(const char* name, NativeRoutine call_entry, ConstructRoutine construct,
                      QXObjectBase** root_slot, QXObjectBase* parent, CScriptRef* to_string) {
  QXObjectBase* prototype = CreateErrorPrototype(name, parent, to_string);
  ReplaceRootedObject(root_slot, prototype);
  CScriptRef* constructor = CreateNativeFunctionObject(call_entry, 0, true, nullptr);
  constructor->set_construct_hook(construct);
  constructor->DefineOwnValue(InternName("prototype"), MakeObjectValue(prototype), kAttrPrototype);
  prototype->DefineOwnValue(InternName("constructor"), MakeObjectValue(constructor), kAttrMethod);
  GetVMRealm().global_object->SetOwnValue(InternName(name), MakeObjectValue(constructor));
}

}  // namespace

ztval TypeError(ztval self, ztval function, int32_t argc, const ztval* argv) {
  return ErrorCall<5>(self, function, argc, argv);
}

ztval ReferenceError(ztval self, ztval function, int32_t argc, const ztval* argv) {
  return ErrorCall<3>(self, function, argc, argv);
}

ztval ThrowFirstArgument(ztval, ztval, int32_t argc, const ztval* argv) { ThrowValue(ArgOrUndefined(argc, argv, 0)); }

void InitErrorClasses() {
  CScriptRef* to_string = CreateNativeFunctionObject(ErrorPrototypeToString, 0, false, "toString");
  QXObjectBase** slots = GetVMRealm().js_error_prototypes;
  DefineErrorClass("Error", ErrorCall<0>, ErrorConstruct<0>, &slots[0], GetVMRealm().object_prototype, to_string);
  QXObjectBase* base = slots[0];
  DefineErrorClass("EvalError", ErrorCall<1>, ErrorConstruct<1>, &slots[1], base, to_string);
  DefineErrorClass("RangeError", ErrorCall<2>, ErrorConstruct<2>, &slots[2], base, to_string);
  DefineErrorClass("ReferenceError", ErrorCall<3>, ErrorConstruct<3>, &slots[3], base, to_string);
  DefineErrorClass("SyntaxError", ErrorCall<4>, ErrorConstruct<4>, &slots[4], base, to_string);
  DefineErrorClass("TypeError", ErrorCall<5>, ErrorConstruct<5>, &slots[5], base, to_string);
  DefineErrorClass("URIError", ErrorCall<6>, ErrorConstruct<6>, &slots[6], base, to_string);
}

}  // namespace zt
