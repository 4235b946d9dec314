// The Function constructor, Function.prototype and its members, and bound functions.
#include <algorithm>
#include <cstdio>
#include <limits>

#include "core/accessors.h"
#include "core/boxes.h"
#include "core/function.h"
#include "core/gc_heap.h"
#include "core/js_conversions.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/vm_state.h"
#include "ecmascript/ecmascript.h"
#include "ecmascript/js_array.h"
#include "ecmascript/js_errors.h"
#include "ecmascript/js_realm.h"
#include "script/vm.h"

namespace zt {

namespace {

KeyId BoundTargetKey() { return InternName("[[BoundTargetFunction]]"); }
KeyId BoundArgumentsKey() { return InternName("[[BoundArguments]]"); }

ztval ReturnUndefined(ztval, ztval, int32_t, const ztval*) { return kUndefinedValue; }

ztval FunctionCalled(ztval, ztval, int32_t, const ztval*) {
  ThrowValue(MakeStringValueFromCString("Runtime code evaluation is not supported"));
}

// The bound arguments followed by the call's own, ready for the target.
void GatherBoundArguments(QXObjectBase* bound_arguments, int32_t argc, const ztval* argv, ValueArgList& list) {
  const int32_t n = std::max(ToNumberAsInt(bound_arguments->Get(GetStandardNames().length)), 0);
  if (static_cast<int64_t>(n) + argc > std::numeric_limits<int32_t>::max()) ThrowRangeError("too many arguments");
  list.Resize(static_cast<uint32_t>(n + argc));
  for (int32_t i = 0; i < n; ++i) list[static_cast<uint32_t>(i)] = bound_arguments->Get(InternIndexName(i));
  for (int32_t i = 0; i < argc; ++i) list[static_cast<uint32_t>(n + i)] = argv[i];
}

ztval FunctionPrototypeToString(ztval self, ztval, int32_t, const ztval*) {
  QXObjectBase* f = RequireObject(self);
  QXString* name = ValueAsString(f->Get(InternName("name")));
  char buffer[1024];
  std::snprintf(buffer, sizeof buffer, "function %s() {}", name ? name->c_str() : "unknown");
  return MakeStringValueFromCString(buffer);
}

ztval FunctionPrototypeApply(ztval self, ztval, int32_t argc, const ztval* argv) {
  RequireFunction(self);
  const ztval this_arg = ArgOrUndefined(argc, argv, 0);
  const ztval arg_array = ArgOrUndefined(argc, argv, 1);
  if (arg_array == kUndefinedValue || arg_array == kNullValue) return JS_Call(this_arg, self, 0, nullptr);
  QXObjectBase* list_object = RequireObject(arg_array);
  const int64_t n = JS_LengthOfArrayLike(list_object);
  if (n > std::numeric_limits<int32_t>::max()) ThrowRangeError("too many arguments");
  ValueArgList list;
  list.Resize(static_cast<uint32_t>(n));
  for (int64_t i = 0; i < n; ++i) list[static_cast<uint32_t>(i)] = list_object->Get(InternIndexName(i));
  return JS_Call(this_arg, self, static_cast<int32_t>(n), list.data());
}

ztval FunctionPrototypeBind(ztval self, ztval, int32_t argc, const ztval* argv) {
  CScriptRef* f = RequireFunction(self);
  CScriptRef* target = f->Clone();
  ScopedValueRoot keep_target(MakeObjectValue(target));
  if (target->bound_self() == kUndefinedValue || target->bound_self() == kNullValue) {
    target->SetBoundSelf(ArgOrUndefined(argc, argv, 0));
  }
  target->Delete(InternName("prototype"));
  CScriptRef* result = target;
  if (argc >= 2) {
    CScriptRef* bound = target->Clone();
    bound->SetCode(0, reinterpret_cast<void*>(BoundFunctionCall));
    bound->set_entry(BoundFunctionCall);
    bound->set_construct_hook(BoundFunctionConstruct);
    const KeyId length = GetStandardNames().length;
    const double target_length = JS_ToNumber(bound->Get(length));
    bound->DefineOwnValue(length, MakeRealValue(std::max(0.0, target_length - (argc - 1))), kAttrLengthOrName);
    bound->SetOwnValue(BoundTargetKey(), MakeObjectValue(target));
    bound->SetOwnValue(BoundArgumentsKey(), CreateArrayFromValues(argv + 1, argc - 1)->ToValue());
    result = bound;
  }
  const KeyId name_key = InternName("name");
  QXString* name = ValueAsString(result->Get(name_key));
  result->DefineOwnValue(name_key, MakeStringValueFromStdString("bound " + (name ? name->text() : std::string())),
                         kAttrLengthOrName);
  return MakeObjectValue(result);
}

ztval FunctionPrototypeHasInstance(ztval self, ztval, int32_t argc, const ztval* argv) {
  RequireObject(self);
  return MakeBoolValue(JS_OrdinaryHasInstance(self, ArgOrUndefined(argc, argv, 0)));
}

// "arguments" of Function.prototype: reading or writing it throws.
ztval ThrowArgumentsAccess(ztval, ztval, int32_t, const ztval*) { ThrowTypeError(""); }

}  // namespace

ztval BoundFunctionCall(ztval, ztval function, int32_t argc, const ztval* argv) {
  CScriptRef* bound = RequireFunction(function);
  const ztval target = bound->Get(BoundTargetKey());
  QXObjectBase* bound_arguments = RequireObject(bound->Get(BoundArgumentsKey()));
  ValueArgList list;
  GatherBoundArguments(bound_arguments, argc, argv, list);
  return JS_Call(kUndefinedValue, target, static_cast<int32_t>(list.count()), list.data());
}

ztval BoundFunctionConstruct(QXObjectBase* constructor, QXObjectBase* new_target, int32_t argc, const ztval* argv) {
  QXObjectBase* bound = constructor;
  CScriptRef* current = GetVMCallContext().current_function;
  if (current && current->GetOwnValue(BoundTargetKey()) != kUnsetValue) bound = current;
  CScriptRef* target = RequireFunction(bound->Get(BoundTargetKey()));
  QXObjectBase* bound_arguments = RequireObject(bound->Get(BoundArgumentsKey()));
  ValueArgList list;
  GatherBoundArguments(bound_arguments, argc, argv, list);
  if (new_target && JS_SameValue(MakeObjectValue(bound), MakeObjectValue(new_target))) new_target = target;
  return JS_Construct(target, new_target, static_cast<int32_t>(list.count()), list.data());
}

void InitJSFunction() {
  VMRealm& realm = GetVMRealm();
  CScriptRef* prototype = CreateNativeFunctionObject(ReturnUndefined, 0, false, "");
  MakePermanentObject(prototype);
  realm.function_prototype = prototype;

  CScriptRef* function = CreateNativeFunctionObject(FunctionCalled, 1, true, "Function");
  function->set_construct_hook(NewEmptyObjectNative);
  JSRealm& js = GetJSRealm();
  if (js.function_constructor) RemoveGCRoot(js.function_constructor);
  js.function_constructor = function;
  AddGCRoot(function);
  prototype->DefineOwnValue(InternName("constructor"), MakeObjectValue(function), kAttrMethod);
  function->DefineOwnValue(InternName("prototype"), MakeObjectValue(prototype), kAttrPrototype);
  realm.global_object->DefineOwnValue(InternName("Function"), MakeObjectValue(function), kAttrMethod);
}

void InitJSFunctionPrototype() {
  QXObjectBase* prototype = GetVMRealm().function_prototype;
  prototype->SetPrototype(GetVMRealm().object_prototype);
  DefineESAccessor(prototype, InternName("arguments"), ThrowArgumentsAccess, ThrowArgumentsAccess, "arguments",
                   kAttrMethod);
  DefineESMethod(prototype, InternName("toString"), FunctionPrototypeToString, 0, "toString", kAttrMethod);
  DefineESMethod(prototype, InternName("apply"), FunctionPrototypeApply, 2, "apply", kAttrMethod);
  DefineESMethod(prototype, InternName("call"), FunctionPrototypeCall, 1, "call", kAttrMethod);
  DefineESMethod(prototype, InternName("bind"), FunctionPrototypeBind, 1, "bind", kAttrMethod);
  DefineESMethod(prototype, GetWellKnownSymbols().has_instance, FunctionPrototypeHasInstance, 1,
                 "[Symbol.hasInstance]", kAttrPrototype);
}

}  // namespace zt
