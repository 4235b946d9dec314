// The Function constructor, Function.prototype and its members, and bound functions.
#include <algorithm>
#include <cstdio>
#include <limits>

#include "core/accessors.h"
#include "core/boxes.h"
#include "core/error_texts.h"
#include "core/function.h"
#include "core/gc_heap.h"
#include "core/js_conversions.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/vm_state.h"
#include "ecmascript/ecmascript.h"
#include "ecmascript/error_texts.h"
#include "ecmascript/js_array.h"
#include "ecmascript/js_errors.h"
#include "ecmascript/js_iterators.h"
#include "ecmascript/js_operations.h"
#include "ecmascript/js_realm.h"
#include "script/binding.h"
#include "script/core_prototypes.h"
#include "script/registry.h"
#include "script/vm.h"

namespace zt {

namespace {

// Own properties of a bound function that has bound arguments. FunctionPrototypeBind writes both,
// and BoundFunctionCall and BoundFunctionConstruct read them back, so the two keys must stay in
// step across all three.
KeyId BoundTargetKey() { return InternName("[[BoundTargetFunction]]"); }
KeyId BoundArgumentsKey() { return InternName("[[BoundArguments]]"); }

ztval ReturnUndefined(ztval, ztval, int32_t, const ztval*) { return kUndefinedValue; }

// What is thrown is a plain string value, not an error object, so a catch block receives a string.
[[noreturn]] ztval FunctionCalled() {
  ThrowValue(MakeStringValueFromView(kRuntimeEvaluationUnsupported.data(), kRuntimeEvaluationUnsupported.size()));
}

// The bound arguments followed by the call's own, ready for the target.
void GatherBoundArguments(QXObjectBase* bound_arguments, int32_t argc, const ztval* argv, ValueArgList& list) {
  // A negative length counts as zero bound arguments.
  const int32_t n = std::max(ToNumberAsInt(bound_arguments->Get(GetStandardNames().length)), 0);
  // The sum is taken in 64 bits because n + argc could overflow int32_t: 2147483647 bound
  // arguments plus one more would wrap. Past this check the 32-bit addition below cannot overflow.
  if (static_cast<int64_t>(n) + argc > std::numeric_limits<int32_t>::max()) ThrowRangeError(kTooManyArguments);
  list.Resize(static_cast<uint32_t>(n + argc));
  // With two bound arguments and three from the call, slots 0 and 1 take the bound ones and slots
  // 2 to 4 the call's.
  for (int32_t i = 0; i < n; ++i) list[static_cast<uint32_t>(i)] = bound_arguments->Get(InternIndexName(i));
  for (int32_t i = 0; i < argc; ++i) list[static_cast<uint32_t>(n + i)] = argv[i];
}

ztval FunctionPrototypeToString(This self) {
  QXObjectBase* f = RequireObject(self.value);
  QXString* name = ValueAsString(f->Get(InternName("name")));
  char buffer[1024];
  std::snprintf(buffer, sizeof buffer, "function %s() {}", name ? name->c_str() : "unknown");
  return MakeStringValueFromCString(buffer);
}

ztval FunctionPrototypeApply(This self, ArgOrUndefined this_arg, ArgOrUndefined arg_array) {
  RequireFunction(self.value);
  if (arg_array == kUndefinedValue || arg_array == kNullValue) return JS_Call(this_arg, self.value, 0, nullptr);
  QXObjectBase* list_object = RequireObject(arg_array);
  const int64_t n = JS_LengthOfArrayLike(list_object);
  // Checked before the list is sized and before n is narrowed to 32 bits, so an array-like object
  // with a huge length fails with a RangeError instead of a truncated count.
  if (n > kMaxArgumentListLength) ThrowRangeError(kTooManyArguments);
  ValueArgList list;
  list.Resize(static_cast<uint32_t>(n));
  for (int64_t i = 0; i < n; ++i) list[static_cast<uint32_t>(i)] = list_object->Get(InternIndexName(i));
  return JS_Call(this_arg, self.value, static_cast<int32_t>(n), list.data());
}

// Binds in up to two layers. A clone of the function carries the bound this; only when arguments
// are bound too does a second clone wrap it, storing the target and the arguments. The original
// function is left unmodified.
ztval FunctionPrototypeBind(This self, ArgOrUndefined this_arg, Rest bound_args) {
  CScriptRef* f = RequireFunction(self.value);
  CScriptRef* target = f->Clone();
  // Only this local refers to the clone so far, and the allocations below may run a collection.
  ScopedValueRoot keep_target(MakeObjectValue(target));
  // A this value already bound stays, so binding again cannot replace it unless it is undefined or
  // null.
  if (target->bound_self() == kUndefinedValue || target->bound_self() == kNullValue) target->SetBoundSelf(this_arg);
  target->Delete(InternName("prototype"));
  CScriptRef* result = target;
  if (bound_args.count > 0) {
    CScriptRef* bound = target->Clone();
    // The code, the entry and the construct hook are all redirected, so that both a plain call and
    // new go through the stored arguments instead of running the cloned body directly.
    bound->SetCode(CodeKind::Native, reinterpret_cast<void*>(BoundFunctionCall));
    bound->set_entry(BoundFunctionCall);
    bound->set_construct_hook(BoundFunctionConstruct);
    const KeyId length = GetStandardNames().length;
    const double target_length = JS_ToNumber(bound->Get(length));
    // A target of length 3 with one bound argument gets length 2, and length 2 with five bound
    // gets 0. A NaN length also gives 0, because std::max keeps its first operand when the
    // comparison is false.
    bound->DefineOwnValue(length, MakeRealValue(std::max(0.0, target_length - bound_args.count)), kAttrLengthOrName);
    bound->SetOwnValue(BoundTargetKey(), MakeObjectValue(target));
    bound->SetOwnValue(BoundArgumentsKey(), CreateArrayFromValues(bound_args.words, bound_args.count)->ToValue());
    result = bound;
  }
  const KeyId name_key = InternName("name");
  QXString* name = ValueAsString(result->Get(name_key));
  // Applies to both layers: "add" becomes "bound add", and a missing name leaves just "bound "
  // with its trailing space.
  result->DefineOwnValue(name_key, MakeStringValueFromStdString("bound " + (name ? name->text() : std::string())),
                         kAttrLengthOrName);
  return MakeObjectValue(result);
}

bool FunctionPrototypeHasInstance(This self, ArgOrUndefined value) {
  RequireObject(self.value);
  return JS_OrdinaryHasInstance(self.value, value);
}

// "arguments" of Function.prototype: reading or writing it throws.
[[noreturn]] ztval ReadArguments() { ThrowTypeError(""); }
[[noreturn]] void WriteArguments(ztval) { ThrowTypeError(""); }

constexpr auto FunctionPrototype = RealmObject<&VMRealm::function_prototype>;

// Function.prototype is a function itself; it comes before Object.prototype, which it takes later.
void MakeFunctionPrototype() {
  CScriptRef* prototype = CreateNativeFunctionObject(ReturnUndefined, 0, false, "");
  MakePermanentObject(prototype);
  GetVMRealm().function_prototype = prototype;
}

// Second half of MakeFunctionPrototype; object_prototype must be set by the time it runs.
void LinkFunctionPrototype() { FunctionPrototype()->SetPrototype(GetVMRealm().object_prototype); }

// The symbol is looked up at run time, so the constexpr table below holds this routine rather than
// the key itself.
KeyId HasInstanceKey() { return GetWellKnownSymbols().has_instance; }

constexpr Builtin kFunctionBuiltins[] = {
    Bind<FunctionCalled, "Function", "...args">().Constructs(NewEmptyObjectNative, FunctionPrototype).WithLength(1).WithAttributes(kAttrMethod),
};

constexpr Builtin kFunctionPrototypeBuiltins[] = {
    BindAccessor<ReadArguments, WriteArguments, "arguments">().On(FunctionPrototype).WithAttributes(kAttrMethod),
    Bind<FunctionPrototypeToString, "toString">().On(FunctionPrototype).WithAttributes(kAttrMethod),
    Bind<FunctionPrototypeApply, "apply", "thisArg", "argArray">().On(FunctionPrototype).WithAttributes(kAttrMethod),
    Bind<FunctionPrototypeCall, "call", "thisArg", "...args">().On(FunctionPrototype).WithLength(1).WithAttributes(kAttrMethod),
    Bind<FunctionPrototypeBind, "bind", "thisArg", "...args">().On(FunctionPrototype).WithAttributes(kAttrMethod),
    Bind<FunctionPrototypeHasInstance, "[Symbol.hasInstance]", "V">()
        .On(FunctionPrototype)
        .WithKey(HasInstanceKey)
        .WithAttributes(kAttrPrototype),
};

}  // namespace

ztval BoundFunctionCall(ztval, ztval function, int32_t argc, const ztval* argv) {
  CScriptRef* bound = RequireFunction(function);
  const ztval target = bound->Get(BoundTargetKey());
  QXObjectBase* bound_arguments = RequireObject(bound->Get(BoundArgumentsKey()));
  ValueArgList list;
  GatherBoundArguments(bound_arguments, argc, argv, list);
  // The undefined this is deliberate: the target clone carries the bound this itself, and the this
  // of the call is dropped.
  return JS_Call(kUndefinedValue, target, static_cast<int32_t>(list.count()), list.data());
}

ztval BoundFunctionConstruct(QXObjectBase* constructor, QXObjectBase* new_target, int32_t argc, const ztval* argv) {
  QXObjectBase* bound = constructor;
  CScriptRef* current = GetVMCallContext().current_function;
  // The running function is preferred over the constructor argument when it holds the target slot
  // itself. GetOwnValue keeps an inherited slot from counting.
  if (current && current->GetOwnValue(BoundTargetKey()) != kUnsetValue) bound = current;
  CScriptRef* target = RequireFunction(bound->Get(BoundTargetKey()));
  QXObjectBase* bound_arguments = RequireObject(bound->Get(BoundArgumentsKey()));
  ValueArgList list;
  GatherBoundArguments(bound_arguments, argc, argv, list);
  // With new on the bound function itself, new_target would be the wrapper, whose "prototype" was
  // deleted by bind. Passing the target instead lets construction proceed as if the target had
  // been called with new. A different new_target, such as a derived class, is passed on unchanged.
  if (new_target && JS_SameValue(MakeObjectValue(bound), MakeObjectValue(new_target))) new_target = target;
  return JS_Construct(target, new_target, static_cast<int32_t>(list.count()), list.data());
}

extern const BuiltinFamily kJSFunctionFamily = {"Function", FunctionLanguage::JavaScript, MakeFunctionPrototype,
                                                kFunctionBuiltins};
// Separate from kJSFunctionFamily because the set-up has two stages: that family creates
// Function.prototype before Object.prototype exists, and this one links the two afterwards and
// adds the members.
extern const BuiltinFamily kJSFunctionPrototypeFamily = {"Function.prototype", FunctionLanguage::JavaScript,
                                                         LinkFunctionPrototype, kFunctionPrototypeBuiltins};

}  // namespace zt
