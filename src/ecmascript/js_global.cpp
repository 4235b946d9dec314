// The global object's ECMAScript members and the intrinsics compiled JavaScript calls: natives stored on
// the global object under names between "@@" marks (and two between "%" marks).
#include <cmath>
#include <limits>

#include "core/accessors.h"
#include "core/arrays.h"
#include "core/boxes.h"
#include "core/error_texts.h"
#include "core/function.h"
#include "core/js_conversions.h"
#include "core/log.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "core/vm_state.h"
#include "ecmascript/ecmascript.h"
#include "ecmascript/error_texts.h"
#include "ecmascript/js_array.h"
#include "ecmascript/js_errors.h"
#include "ecmascript/js_generators.h"
#include "ecmascript/js_iterator_data.h"
#include "ecmascript/js_iterators.h"
#include "ecmascript/js_operations.h"
#include "ecmascript/js_realm.h"
#include "script/binding.h"
#include "script/error_texts.h"
#include "script/registry.h"
#include "script/script.h"
#include "script/vm.h"

namespace zt {

namespace {

// ---- The global functions

bool GlobalIsNaN(ArgOrUndefined value) { return std::isnan(JS_ToNumber(value)); }
// The argument is converted first, so the string "12" counts as finite, while undefined converts
// to NaN and answers false.
bool GlobalIsFinite(ArgOrUndefined value) { return std::isfinite(JS_ToNumber(value)); }

// ---- The conformance-test host's hooks

void Print(ArgOrUndefined text) { log::LogVerbose(JS_ToString(text)->view()); }
// Does not return: the text becomes the message of a raised Error. Four hook names, "$FAIL",
// "$ERROR", "ERROR" and "testFailed", are bound to this one body.
[[noreturn]] void Fail(ArgOrUndefined text) { RaiseError(JS_ToString(text)->view()); }

// ---- Operators

ztval TypeOf(ArgOrUndefined value) {
  // Stays in place for a kind that no case below names, so the result is still a string.
  const char* name = "[[unknown]]";
  switch (Kind(value)) {
    case ValueKind::Number:
    case ValueKind::BoxedDouble:
    case ValueKind::Int32:
    case ValueKind::Int64: name = "number"; break;
    case ValueKind::String: name = "string"; break;
    // Callable objects are told apart here, because functions share the Object kind with plain
    // objects.
    case ValueKind::Object: name = JS_IsCallable(value) ? "function" : "object"; break;
    case ValueKind::Undefined:
    // Unset, the marker for an absent value, must look like undefined to scripts.
    case ValueKind::Unset: name = "undefined"; break;
    case ValueKind::Null: name = "object"; break;
    case ValueKind::Bool: name = "boolean"; break;
    case ValueKind::BigInt: name = "bigint"; break;
    case ValueKind::Symbol: name = "symbol"; break;
    default: break;
  }
  return MakeStringValueFromCString(name);
}

// The constructor travels as the first argument and its own arguments follow: new F(1, 2) arrives
// with argc 3, and F receives 2 arguments starting at argv + 1. With argc 0 the constructor reads
// as undefined and is refused before argc - 1 could become negative.
ztval New(int32_t argc, const ztval* argv) {
  CScriptRef* f = ValueAsFunction(GetArgOrUndefined(argc, argv, 0));
  if (!IsConstructorFunction(f)) ThrowTypeError(kConstructWithoutConstructor);
  return JS_Construct(f, nullptr, argc - 1, argv + 1);
}

// Serves both forms of the operator: with two arguments it deletes a property and answers that
// deletion's result, and with one it judges a bare value.
bool Delete(int32_t argc, const ztval* argv) {
  const ztval a0 = GetArgOrUndefined(argc, argv, 0);
  // With no key there is nothing to remove, so the answer depends on the value alone: 5 gives
  // true, while NaN and the infinities give false, matching the language's non-configurable
  // globals NaN and Infinity.
  if (argc < 2) return !(Kind(a0) == ValueKind::Number && !std::isfinite(RealOf(a0)));
  QXObjectBase* object = RequireObject(a0);
  return JS_ToBoolean(object->Delete(ValueToPropertyKey(argv[1])));
}

// The target's Symbol.hasInstance decides first, called with the target as this and its answer
// converted to a boolean. The prototype-chain test is the fallback when that property is absent or
// undefined.
bool InstanceOf(ArgOrUndefined value, ArgOrUndefined target) {
  QXObjectBase* object = ValueAsObject(target);
  if (!object) RaiseError("Trying to look for instances of something which isn't an object");
  const ztval has_instance = object->Get(GetWellKnownSymbols().has_instance);
  if (Is(has_instance, ValueKind::Undefined) || Is(has_instance, ValueKind::Unset)) {
    // Callability matters on the fallback path alone, since an object that supplies
    // Symbol.hasInstance may be a valid target without being a function.
    if (!JS_IsCallable(target)) ThrowTypeError("Trying to find instances of something which isn't a function");
    return JS_OrdinaryHasInstance(target, value);
  }
  const ztval v = value;
  return JS_ToBoolean(JS_Call(target, has_instance, 1, &v));
}

// Answers the receiver the native was called with, which is not one of its arguments.
ztval ThisValue(This self) { return self.value; }
ztval NullValue() { return kNullValue; }
QXObjectBase* GlobalScope() { return GetGlobalObject(); }

// ---- Object literals and accessors

QXObjectBase* NewObject(int32_t argc, const ztval* argv) {
  QXObjectBase* object = JS_NewObject();
  // Arguments alternate key and value. The bound i + 1 < argc drops a key that has no value: with
  // argc 5, the pairs at 0 and 2 are defined and the word at 4 is ignored.
  for (int32_t i = 0; i + 1 < argc; i += 2) {
    // Keys must arrive as strings, so a literal's numeric key has to be turned into its string
    // form by the caller.
    if (!Is(argv[i], ValueKind::String)) RaiseError(kExpectedString);
    object->DefineOwnValue(ValueToPropertyKey(argv[i]), argv[i + 1], kAttrPlainData);
  }
  return object;
}

// Turns whatever is not callable into undefined, so a caller can pass any value for the half of an
// accessor it does not have.
ztval FunctionOrUndefined(ztval v) { return JS_IsCallable(v) ? v : kUndefinedValue; }

// An accessor half (or both) defined configurable; enumerable is given only when asked.
void DefineAccessor(QXObjectBase* object, KeyId key, ztval getter, ztval setter, bool enumerable_given) {
  // An unset getter or setter means that the half is not given, which differs from undefined, a
  // given value. Class members pass unset for the other half, and object literals pass undefined.
  PropertySlot descriptor;
  JS_MakePropertyDescriptor(descriptor, kUnsetValue, enumerable_given, true, true, true, false, false, getter,
                            setter);
  object->DefineOwnProperty(key, descriptor);
}

void DefineGetterSetter(ArgOrUndefined object, ArgOrUndefined key, ArgOrUndefined getter, ArgOrUndefined setter) {
  DefineAccessor(RequireObject(object), ValueToPropertyKey(key), FunctionOrUndefined(getter),
                 FunctionOrUndefined(setter), true);
}

// ---- for-in and for-of

JSIteratorObjectData* ForInData(ztval v) {
  // Two forms are accepted: the native data itself, recognised by its type tag, or the wrapper
  // object that ForInIterator hands out. Anything else ends in a TypeError.
  if (TracedGCBase* native = ValueAsTaggedNative(v); native && native->type_tag() == JSIteratorObjectData::GetTypeTag()) {
    return static_cast<JSIteratorObjectData*>(native);
  }
  JSIteratorObjectData* data = TaggedCast<JSIteratorObjectData, NativeStep::TagMatch>(ValueAsObject(v));
  if (!data) RaiseScriptError(ErrorKind::TypeError, kTypeError);
  return data;
}

// Unset is grouped with undefined and null, so callers need no separate test for an absent value.
bool IsNullish(ztval v) {
  return Is(v, ValueKind::Undefined) || Is(v, ValueKind::Null) || Is(v, ValueKind::Unset);
}

// A nullish operand gives undefined instead of an iterator and throws nothing, as for-in over null
// simply has no iterations. The calling code has to check for that undefined before asking for a
// key.
ztval ForInIterator(ArgOrUndefined value) {
  if (IsNullish(value)) return kUndefinedValue;
  auto* data = new JSIteratorObjectData(JS_ToObject(value));
  // for-in also visits inherited keys, so the enumerator is told to continue up the prototype
  // chain.
  data->enumerator().walk_prototypes = true;
  return MakeObjectValue(data->wrapper());
}

ztval ForInIteratorGetNext(ArgOrUndefined iterator) {
  // Keys are answered as strings, which leaves undefined free to mark the end. A property named
  // "undefined" still arrives as a string and does not end the loop.
  const auto key = ForInData(iterator)->enumerator().Next();
  return key ? GetNameStringValue(*key) : kUndefinedValue;
}

template <IteratorHint Hint>
ztval ForOfIterator(ArgOrUndefined value) {
  // As with for-in, a nullish operand yields undefined here and not an error. Other primitives are
  // wrapped below, which lets a string be iterated through its object.
  if (IsNullish(value)) return kUndefinedValue;
  return MakeObjectValue(JS_GetIterator(MakeObjectValue(JS_ToObject(value)), Hint));
}

template <FixedString NotAnIterator>
ztval ForOfIteratorGetNext(ArgOrUndefined record) {
  // Advances the iterator one step and answers that step's value. The step's "done" is not
  // examined here, so the answer by itself does not tell the end from a yielded undefined.
  QXObjectBase* object = ValueAsObject(record);
  if (!object) ThrowTypeError(NotAnIterator.text);
  QXObjectBase* result = ValueAsObject(JS_IteratorNext(object));
  if (!result) ThrowTypeError(kIteratorResultNotObject);
  return result->GetOwnValue(InternName("value"));
}

// Appends what the iterator still yields to the array the target stands for (a fresh one otherwise);
// answers the last index filled (-1 when none was).
int32_t IteratorRest(ArgOrUndefined record, ArgOrUndefined target) {
  QXObjectBase* iterator = RequireObject(record);
  ztval array_word = target;
  // Without an array to append to, a new empty one is made and held in this local word. The caller
  // gets back an index and not this array.
  if (!ValueAsArray(array_word)) array_word = JS_ArrayCreate(0)->ToValue();
  const KeyId done = InternName("done");
  const KeyId value = InternName("value");
  for (;;) {
    // The array is looked up from its word in every round and again after the iterator has
    // stepped, because next() can run script and a pointer taken earlier should not be relied on
    // afterwards.
    QXArray* array = ValueAsArray(array_word);
    if (!array) RaiseScriptError(ErrorKind::TypeError, kTypeError);
    const uint64_t n = array->length();
    const ztval result = JS_IteratorNext(iterator);
    QXObjectBase* result_object = RequireObject(result);
    // The answer is the array's length less one. From an empty array, two yielded values go to 0
    // and 1, and the third round sees n = 2 and answers 1. With nothing yielded, an empty array
    // gives -1 and one that already held three elements gives 2.
    if (JS_ToBoolean(result_object->GetOwnValue(done))) return static_cast<int32_t>(n) - 1;
    array = ValueAsArray(array_word);
    if (!array) RaiseScriptError(ErrorKind::TypeError, kTypeError);
    array->SetElementGrow(n, result_object->GetOwnValue(value));
  }
}

void ObjectIteratorRest(ArgOrUndefined iterator, ArgOrUndefined target_word) {
  QXObjectBase* target = RequireObject(target_word);
  JSIteratorObjectData* data = ForInData(iterator);
  PropertyEnumerator& keys = data->enumerator();
  // The source is chosen once, before the loop advances the enumerator, so every value is read
  // from the same object whichever key comes next.
  QXObjectBase* source = keys.origin() ? keys.origin() : keys.object();
  // Continues from where the enumerator stands, so keys already taken by ForInIteratorGetNext are
  // left out: for keys a, b and c with a taken, b and c are copied. This is what makes the result
  // the rest of a destructured object.
  while (const auto key = keys.Next()) {
    JS_OrdinarySet(target, source->Get(*key), *key, target, nullptr);
  }
}

// ---- Conversions and errors

ztval ToNumber(ArgOrUndefined value) { return MakeRealValue(JS_ToNumber(value)); }

// ---- Classes

ztval SimpleBind(ArgOrUndefined self, ArgOrUndefined function) {
  // The bound function is a clone, which leaves the original with its own this. No leading
  // arguments are bound.
  return MakeObjectValue(RequireFunction(function)->CloneWithSelf(self));
}

// The construct hook of class constructors, which have no call entry: a new object of the constructor's
// "prototype" runs the constructor's code as its this, and is the answer unless the code answers an object.
ztval ClassConstruct(QXObjectBase* constructor, QXObjectBase*, int32_t argc, const ztval* argv) {
  // The prototype is read at each construction, so the object gets whatever "prototype" holds at
  // that time. If that is not an object, the new object keeps the prototype JS_NewObject gave it.
  QXObjectBase* prototype = ValueAsObject(constructor->Get(InternName("prototype")));
  QXObjectBase* object = JS_NewObject();
  if (prototype) object->SetPrototype(prototype);
  const ztval object_value = MakeObjectValue(object);
  // The new object is not yet reachable from any script value, so it is rooted while the
  // constructor's code runs.
  ScopedValueRoot keep(object_value);
  const ztval result = InvokeJSFunctionObject(object_value, MakeObjectValue(constructor), argc, argv);
  // A primitive returned by the constructor's code is dropped in favour of the new object, as the
  // language requires of new.
  return Is(result, ValueKind::Object) ? result : object_value;
}

// A class constructor: a clone that can only be constructed, with a fresh prototype and its
// instance-variable initialiser.
QXObjectBase* ClassConstructorCreate(ArgOrUndefined constructor, ArgOrUndefined init_vars) {
  // Both functions are cloned before anything is changed, so the function objects passed in keep
  // their call entry and properties, and evaluating the same class twice gives two separate
  // constructors.
  CScriptRef* c = RequireFunction(constructor)->Clone();
  CScriptRef* init = RequireFunction(init_vars)->Clone();
  c->set_entry(nullptr);
  // A plain function's construct hook runs it through its call entry; the class's own hook runs its code.
  if (!c->construct_hook() || c->construct_hook() == JS_FunctionConstruct) c->set_construct_hook(ClassConstruct);
  QXObjectBase* prototype = JS_NewObject();
  // This and the next definition tie constructor and prototype together. ClassConstruct follows
  // "prototype" to set up instances, and ClassInitVars follows the inherited "constructor" back to
  // the class.
  c->DefineOwnValue(InternName("prototype"), MakeObjectValue(prototype), kAttrMethod);
  prototype->DefineOwnValue(InternName("constructor"), MakeObjectValue(c), kAttrMethod);
  // Stored on the constructor itself, where ClassInitVars looks for it as an own property.
  c->SetOwnValue(InternName("[[InitInstVars]]"), MakeObjectValue(init));
  return c;
}

// Links two chains: the class inherits from the superclass, which makes static members visible,
// and its prototype inherits from the superclass's prototype, which makes instance members
// visible. The class must already have its "prototype", as ClassConstructorCreate gives it.
void ClassExtends(ArgOrUndefined class_word, ArgOrUndefined super_word) {
  QXObjectBase* c = RequireObject(class_word);
  CScriptRef* super = ValueAsFunction(super_word);
  if (!IsConstructorFunction(super)) ThrowTypeError("cannot extend an object that is not constructable");
  c->SetPrototypeOf(static_cast<QXObjectBase*>(super));
  QXObjectBase* prototype = ValueAsObject(c->Get(InternName("prototype")));
  if (!prototype) RaiseError("missing 'prototype' field on class");
  // A constructor whose "prototype" is not an object cannot be extended, since instances would
  // have no chain to join.
  QXObjectBase* super_prototype = ValueAsObject(super->Get(InternName("prototype")));
  if (!super_prototype) RaiseError("missing 'prototype' field on super class");
  prototype->SetPrototypeOf(super_prototype);
}

void ClassInitVars(ArgOrUndefined instance) {
  QXObjectBase* object = RequireObject(instance);
  // Found through the instance's property lookup, normally on the prototype where
  // ClassConstructorCreate defined it. An own property named "constructor" on the instance would
  // be found first.
  QXObjectBase* constructor = ValueAsObject(object->Get(InternName("constructor")));
  if (!constructor) RaiseError("instance does not have a constructor");
  // Read as an own value because a class inherits from its superclass: an ordinary lookup could
  // find the superclass's initialiser instead.
  const ztval init = constructor->GetOwnValue(InternName("[[InitInstVars]]"));
  JS_Call(MakeObjectValue(object), Is(init, ValueKind::Unset) ? kUndefinedValue : init, 0, nullptr);
}

// The kind is tested first, so a symbol key does not match, whatever its description.
bool IsPrototypeKey(ztval key) { return Is(key, ValueKind::String) && ValueAsString(key)->view() == "prototype"; }

void RefuseStaticPrototype(bool is_static, ztval key) {
  // A static member of this name would collide with the property that links the class to its
  // instances' prototype. Instance members may use the name.
  if (is_static && IsPrototypeKey(key)) ThrowTypeError("class cannot have a static property named 'prototype'");
}

void ClassStaticField(ArgOrUndefined class_word, ArgOrUndefined key, ArgOrUndefined value) {
  QXObjectBase* c = RequireObject(class_word);
  RefuseStaticPrototype(true, key);
  c->DefineOwnValue(ValueToPropertyKey(key), value, kAttrPlainData);
}

enum class MemberKind { Method, Getter, Setter };

template <MemberKind Member>
void ClassMember(ArgOrUndefined class_word, ArgOrUndefined is_static_word, ArgOrUndefined key,
                 ArgOrUndefined function) {
  QXObjectBase* c = RequireObject(class_word);
  const bool is_static = JS_ToBoolean(is_static_word);
  // The renaming and removals below act on a clone, so the function passed in is left as it was.
  CScriptRef* f = RequireFunction(function)->Clone();
  RefuseStaticPrototype(is_static, key);
  // Accessor functions carry a prefix in their name: a getter for size is named "get size", and a
  // method for it just "size".
  JS_SetFunctionName(f, key, Member == MemberKind::Method ? "" : Member == MemberKind::Getter ? "get " : "set ");
  // Ordinary methods and accessors cannot be used with new, so the construct hook and "prototype"
  // are taken off. Generator methods skip this, since the language gives them a "prototype" for
  // their generators to inherit from.
  if (!(f->flags() & kFunctionGenerator)) {
    f->set_construct_hook(nullptr);
    f->Delete(InternName("prototype"));
  }
  // Static members go on the constructor and the others on its prototype, where instances find
  // them by inheritance.
  QXObjectBase* target = is_static ? c : RequireObject(c->Get(InternName("prototype")));
  const KeyId property = ValueToPropertyKey(key);
  const ztval fv = MakeObjectValue(f);
  if constexpr (Member == MemberKind::Method) {
    target->DefineOwnValue(property, fv, kAttrMethod);
  } else if constexpr (Member == MemberKind::Getter) {
    // The setter is left unset, so this definition says nothing about one. A getter and a setter
    // of the same key come through two separate calls and are meant to form one property.
    DefineAccessor(target, property, fv, kUnsetValue, false);
  } else {
    DefineAccessor(target, property, kUnsetValue, fv, false);
  }
}

// ---- Async functions

// The settled value of an awaited operand: a promise's result, or its rejection thrown. Any other value
// goes through Promise.resolve first; as promise jobs run at once, a thenable that settles its promise
// when asked has done so on return. A body called plainly cannot wait for a pending promise: one that
// may is compiled as a generator body run by AsyncFunctionStart, its awaits being yields.
ztval Await(ArgOrUndefined value) {
  // An existing promise is used as it is, without a second promise around it.
  const ztval promise = JS_IsPromise(value) ? value.value : JS_PromiseResolve(value);
  if (!JS_IsPromise(promise)) return promise;  // a replaced Promise.resolve answered something else
  const ScopedValueRoot keep(promise);
  QXObjectBase* p = ValueAsObject(promise);
  const int32_t state = ToNumberAsInt(p->GetOwnValue(InternName("[[PromiseState]]")));
  const ztval result = p->GetOwnValue(InternName("[[PromiseResult]]"));
  // State 1 is fulfilled and 2 is rejected. Any other state is treated as pending, and the result
  // read above is then not used.
  if (state == 1) return result;
  // The rejection value itself is thrown, not wrapped in an Error, so a catch around the await
  // receives exactly what the promise was rejected with.
  if (state == 2) ThrowValue(result);
  ThrowTypeError("await of a promise that is still pending");
}

ztval AsyncReturn(ArgOrUndefined value) {
  // A promise is answered unchanged, so returning one from an async body keeps its identity. Other
  // values go through the Promise.resolve found on the global object at the time of the call.
  if (JS_IsPromise(value)) return value;
  const ztval promise_word = GetGlobalObject()->GetOwnValue(InternName("Promise"));
  QXObjectBase* promise = RequireObject(promise_word);
  const ztval v = value;
  // Promise is passed as this because resolve uses its receiver as the constructor of the promise
  // it makes.
  return JS_Call(promise_word, promise->GetOwnValue(InternName("resolve")), 1, &v);
}

// ---- Start-up

// "globalThis" and the Number functions under their global names; the global functions, the URI functions
// and the hooks and intrinsics follow as rows.
void InitGlobalObject() {
  QXObjectBase* global = GetGlobalObject();
  global->DefineOwnValue(InternName("globalThis"), MakeObjectValue(global), kAttrPrototype);
  // The Number object has to exist by now, since its functions are reused below. Initialising in
  // another order is reported as an error here.
  QXObjectBase* number = ValueAsObject(global->GetOwnValue(InternName("Number")));
  if (!number) RaiseError("Number object not initialised before global object");
  for (const char* name : {"parseInt", "parseFloat"}) {
    // The function objects are shared, not made again, so parseInt and Number.parseInt compare
    // equal, as the language specifies.
    global->DefineOwnValue(InternName(name), number->GetOwnValue(InternName(name)), kAttrMethod);
  }
}

// Unlike Number.isNaN and Number.isFinite, these two convert their argument to a number first.
constexpr Builtin kGlobalFunctions[] = {
    Bind<GlobalIsNaN, "isNaN", "number">().WithAttributes(kAttrMethod),
    Bind<GlobalIsFinite, "isFinite", "number">().WithAttributes(kAttrMethod),
};

// Object.prototype becomes the global object's prototype once its members are in.
void LinkGlobalPrototype() { GetGlobalObject()->SetPrototype(GetVMRealm().object_prototype); }

void DefineMaxIterations() {
  GetGlobalObject()->DefineOwnValue(InternName("$MAX_ITERATIONS"), MakeInt32Value(65535), kAttrMethod);
}

template <auto Body, FixedString Name, FixedString... ArgNames>
constexpr Builtin Intrinsic() {
  // Gives every row of the table below the same plain-data attributes. Rows that need a particular
  // "length" add WithLength on top.
  return Bind<Body, Name, ArgNames...>().WithAttributes(kAttrPlainData);
}

// The hooks and intrinsics, in their registration order.
constexpr Builtin kGlobalBuiltins[] = {
    Intrinsic<Print, "$PRINT", "text">(),
    Intrinsic<Print, "print", "text">(),
    Intrinsic<Fail, "$FAIL", "text">(),
    Intrinsic<Fail, "$ERROR", "text">(),
    Intrinsic<Fail, "ERROR", "text">(),
    Intrinsic<Fail, "testFailed", "text">(),
    Intrinsic<TypeOf, "@@typeof@@", "value">(),
    Intrinsic<New, "@@new@@", "constructor", "...args">().WithLength(1),
    Intrinsic<Delete, "@@delete@@", "object", "[key]">().WithLength(1),
    Intrinsic<ThrowFirstArgument, "@@throw@@", "value">(),
    Intrinsic<InstanceOf, "@@instanceof@@", "value", "target">(),
    Intrinsic<ThisValue, "@@This@@">(),
    Intrinsic<NullValue, "@@Null@@">(),
    Intrinsic<GlobalScope, "@@GlobalScope@@">(),
    Intrinsic<NewArrayIntrinsic, "@@NewArray@@", "...elements">(),
    Intrinsic<NewObject, "@@NewObject@@", "...pairs">(),
    Intrinsic<DefineGetterSetter, "@@DefineGetterSetter@@", "object", "key", "getter", "setter">(),
    Intrinsic<ForInIterator, "@@ForInIterator@@", "value">().WithLength(0),
    Intrinsic<ForInIteratorGetNext, "@@ForInIteratorGetNext@@", "iterator">().WithLength(0),
    Intrinsic<ForOfIterator<IteratorHint::Sync>, "@@ForOfIterator@@", "value">().WithLength(0),
    Intrinsic<ForOfIteratorGetNext<"expected iterator">, "@@ForOfIteratorGetNext@@", "record">().WithLength(0),
    Intrinsic<ForOfIterator<IteratorHint::Async>, "@@ForAsyncOfIterator@@", "value">().WithLength(0),
    Intrinsic<ForOfIteratorGetNext<"expected async iterator">, "@@ForAsyncOfIteratorGetNext@@", "record">()
        .WithLength(0),
    Intrinsic<IteratorRest, "@@IteratorRest@@", "record", "target">().WithLength(1),
    Intrinsic<ObjectIteratorRest, "@@ObjectIteratorRest@@", "iterator", "target">(),
    Intrinsic<ToNumber, "@@ToNumber@@", "value">().WithLength(0),
    Intrinsic<ReferenceError, "@@ReferenceError@@", "message">(),
    Intrinsic<TypeError, "@@TypeError@@", "message">(),
    Intrinsic<SimpleBind, "@@SimpleBind@@", "self", "function">(),
    Intrinsic<ClassConstructorCreate, "@@ClassConstructorCreate@@", "constructor", "initialiser">(),
    Intrinsic<ClassExtends, "@@ClassExtends@@", "class", "superclass">(),
    Intrinsic<ClassInitVars, "@@ClassInitVars@@", "instance">(),
    Intrinsic<ClassStaticField, "@@ClassStaticField@@", "class", "key", "value">(),
    Intrinsic<ClassMember<MemberKind::Method>, "@@ClassMethod@@", "class", "static", "key", "function">(),
    Intrinsic<ClassMember<MemberKind::Getter>, "@@ClassGetterMethod@@", "class", "static", "key", "function">(),
    Intrinsic<ClassMember<MemberKind::Setter>, "@@ClassSetterMethod@@", "class", "static", "key", "function">(),
    Intrinsic<GeneratorGetState, "@@GeneratorGetState@@", "carrier">(),
    Intrinsic<GeneratorYield, "@@GeneratorYield@@", "carrier", "value", "index">(),
    Intrinsic<GeneratorComplete, "@@GeneratorComplete@@", "carrier">(),
    Intrinsic<GeneratorGetYieldIndex, "@@GeneratorGetYieldIndex@@", "carrier">(),
    Intrinsic<GeneratorYieldStar, "@@GeneratorYieldStar@@", "carrier", "index">(),
    Intrinsic<GeneratorYieldStarActive, "@@GeneratorYieldStarActive@@", "carrier">(),
    Intrinsic<GeneratorYieldStarActivate, "@@GeneratorYieldStarActivate@@", "carrier", "iterator">(),
    Intrinsic<GeneratorIsReturnSet, "@@GeneratorIsReturnSet@@", "carrier">().WithLength(2),
    Intrinsic<GeneratorGetReturnValue, "@@GeneratorGetReturnValue@@", "carrier">().WithLength(2),
    Intrinsic<GeneratorIsThrowSet, "@@GeneratorIsThrowSet@@", "carrier">().WithLength(2),
    Intrinsic<GeneratorGetThrowValue, "@@GeneratorGetThrowValue@@", "carrier">().WithLength(2),
    Intrinsic<Await, "%Await%", "value">(),
    Intrinsic<AsyncReturn, "%AsyncReturn%", "value">(),
    Intrinsic<AsyncFunctionStart, "%AsyncFunctionStart%", "generator">(),
};

}  // namespace

// A const at namespace scope has internal linkage by default, so extern is needed here and on the
// next family for other source files to refer to them.
extern const BuiltinFamily kJSGlobalFunctionsFamily = {"Global functions", FunctionLanguage::JavaScript,
                                                       InitGlobalObject, kGlobalFunctions};
extern const BuiltinFamily kJSGlobalFamily = {"Global", FunctionLanguage::JavaScript, LinkGlobalPrototype,
                                              kGlobalBuiltins, DefineMaxIterations};

}  // namespace zt
