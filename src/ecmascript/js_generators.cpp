// Generators, async generators and async functions: the generator objects and their state, the start
// routines generator functions are called through, next/throw/return, the intrinsics compiled bodies call,
// and the realm's GeneratorFunction, AsyncGeneratorFunction and AsyncFunction with their prototypes.
#include "ecmascript/js_generators.h"

#include <algorithm>

#include "core/accessors.h"
#include "core/boxes.h"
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
#include "script/registry.h"
#include "script/script.h"
#include "script/vm.h"

namespace zt {

namespace {

KeyId StateKey() { return InternName("%generatorState%"); }
KeyId ContextKey() { return InternName("%generatorContext%"); }
KeyId FuncKey() { return InternName("%func%"); }
KeyId CarrierGeneratorKey() { return InternName("%generator%"); }
KeyId IndexKey() { return InternName("%generatorIndex%"); }
KeyId CompletedKey() { return InternName("%completed%"); }
KeyId ActiveIteratorKey() { return InternName("%activeIterator%"); }
KeyId ReturnSetKey() { return InternName("%returnSet%"); }
KeyId ReturnValueKey() { return InternName("%returnValue%"); }
KeyId ThrowSetKey() { return InternName("%throwSet%"); }
KeyId ThrowValueKey() { return InternName("%throwValue%"); }

enum class GeneratorKind { Sync, Async };

template <GeneratorKind Kind>
QXObjectBase* GeneratorPrototypeOf() {
  const VMRealm& realm = GetVMRealm();
  return Kind == GeneratorKind::Sync ? realm.generator_prototype : realm.async_generator_prototype;
}

// The state object with its slots in their fixed order.
QXObjectBase* NewGeneratorState() {
  QXObjectBase* state = JS_NewObject();
  state->SetOwnValue(IndexKey(), MakeInt32Value(0));
  state->SetOwnValue(CompletedKey(), MakeBoolValue(false));
  state->SetOwnValue(ActiveIteratorKey(), kUndefinedValue);
  state->SetOwnValue(ReturnSetKey(), MakeBoolValue(false));
  state->SetOwnValue(ReturnValueKey(), kUndefinedValue);
  state->SetOwnValue(ThrowSetKey(), MakeBoolValue(false));
  state->SetOwnValue(ThrowValueKey(), kUndefinedValue);
  return state;
}

// The closure object the copy starts from: the generator function's own, else the body's own; null when
// neither has one.
QXObjectBase* SourceClosure(ztval generator_function, CScriptRef* copy) {
  const KeyId closure = GetStandardNames().closure;
  if (QXObjectBase* f = ValueAsObject(generator_function)) {
    if (QXObjectBase* environment = ValueAsObject(f->GetOwnValue(closure))) return environment;
  }
  return ValueAsObject(copy->GetOwnValue(closure));
}

// The carrier: each generator's own copy of the closure, so that the locals the body keeps there between
// resumptions are its own. A function without a closure gets an empty one, so its body can still reach
// the state.
QXObjectBase* NewCarrier(ztval generator_function, CScriptRef* copy) {
  QXObjectBase* carrier = JS_NewObject();
  if (QXObjectBase* source = SourceClosure(generator_function, copy)) carrier->CopyPropertiesFrom(source);
  copy->SetOwnValue(GetStandardNames().closure, MakeObjectValue(carrier));
  return carrier;
}

template <GeneratorKind Kind>
QXObjectBase* MakeGenerator(ztval body, ztval context, ztval generator_function) {
  CScriptRef* copy = RequireFunction(body)->Clone();
  const ScopedValueRoot keep_copy(MakeObjectValue(copy));
  QXObjectBase* carrier = NewCarrier(generator_function, copy);
  QXObjectBase* generator = JS_NewObject();
  generator->SetPrototype(GeneratorPrototypeOf<Kind>());
  const ScopedValueRoot keep_generator(MakeObjectValue(generator));
  generator->SetOwnValue(StateKey(), MakeObjectValue(NewGeneratorState()));
  generator->SetOwnValue(ContextKey(), context);
  generator->SetOwnValue(FuncKey(), MakeObjectValue(copy));
  carrier->SetOwnValue(CarrierGeneratorKey(), MakeObjectValue(generator));
  return generator;
}

bool IsRunning(const QXObjectBase* generator) {
  const auto& running = GetVMState().running_generators;
  return std::find(running.begin(), running.end(), generator) != running.end();
}

// Marks the generator running for the guard's life, also when its body throws.
class RunningGuard {
 public:
  explicit RunningGuard(const QXObjectBase* generator) { GetVMState().running_generators.push_back(generator); }
  ~RunningGuard() { GetVMState().running_generators.pop_back(); }
  RunningGuard(const RunningGuard&) = delete;
  RunningGuard& operator=(const RunningGuard&) = delete;
};

// Runs the generator's body from its start: this is the call's this value when that was an object, else
// the generator. Answers what the body returned, undefined for nothing.
ztval RunBody(QXObjectBase* generator, int32_t argc, const ztval* argv) {
  const RunningGuard running(generator);
  const ztval context = generator->GetOwnValue(ContextKey());
  const ztval self = IsObjectValue(context) ? context : MakeObjectValue(generator);
  return UnsetToUndefined(InvokeJSFunctionObject(self, generator->GetOwnValue(FuncKey()), argc, argv));
}

template <GeneratorKind Kind>
ztval StartGenerator(ztval self, ztval function, int32_t argc, const ztval* argv) {
  QXObjectBase* f = ValueAsObject(function);
  QXObjectBase* prototype = f ? ValueAsObject(f->Get(InternName("prototype"))) : nullptr;
  const ztval body = prototype ? prototype->GetOwnValue(FuncKey()) : kUndefinedValue;
  QXObjectBase* generator = MakeGenerator<Kind>(body, self, function);
  const ScopedValueRoot keep(MakeObjectValue(generator));
  RunBody(generator, argc, argv);
  return MakeObjectValue(generator);
}

// ---- The carrier and the state

QXObjectBase* GeneratorOfCarrier(ztval carrier) {
  return RequireObject(RequireObject(carrier)->GetOwnValue(CarrierGeneratorKey()));
}

QXObjectBase* StateOf(QXObjectBase* generator) { return RequireObject(generator->GetOwnValue(StateKey())); }

QXObjectBase* StateOfCarrier(ztval carrier) { return StateOf(GeneratorOfCarrier(carrier)); }

ztval StateSlot(ztval carrier, KeyId key) { return UnsetToUndefined(StateOfCarrier(carrier)->GetOwnValue(key)); }

// ---- next, throw and return

// A body that resumes its own generator would re-enter itself without end: that is refused.
QXObjectBase* RequireGenerator(ztval self) {
  QXObjectBase* generator = ValueAsObject(self);
  if (!generator || !ValueAsObject(generator->GetOwnValue(StateKey()))) ThrowTypeError("ES2020 - Generators");
  if (IsRunning(generator)) ThrowTypeError("Generator is already running");
  return generator;
}

bool IsCompleted(QXObjectBase* generator) {
  return StateOf(generator)->GetOwnValue(CompletedKey()) == MakeBoolValue(true);
}

// The iterator result of one run of the body; done is what the body left in "%completed%".
ztval Resume(QXObjectBase* generator, int32_t argc, const ztval* argv) {
  const ztval produced = RunBody(generator, argc, argv);
  const ScopedValueRoot keep(produced);
  const bool done = RequireBool(StateOf(generator)->GetOwnValue(CompletedKey()));
  return JS_CreateIterResultObject(produced, done);
}

// The async forms answer a promise of each result; failures still throw at once.
template <GeneratorKind Kind>
ztval Settle(ztval result) {
  if constexpr (Kind == GeneratorKind::Sync) {
    return result;
  } else {
    const ScopedValueRoot keep(result);
    return JS_PromiseResolve(result);
  }
}

template <GeneratorKind Kind>
ztval GeneratorNext(This self, Rest args) {
  QXObjectBase* generator = RequireGenerator(self.value);
  if (IsCompleted(generator)) return Settle<Kind>(JS_CreateIterResultObject(kUndefinedValue, true));
  return Settle<Kind>(Resume(generator, args.count, args.words));
}

template <GeneratorKind Kind>
ztval GeneratorThrow(This self, ArgOrUndefined error) {
  QXObjectBase* generator = RequireGenerator(self.value);
  QXObjectBase* state = StateOf(generator);
  state->SetOwnValue(ThrowSetKey(), MakeBoolValue(true));
  state->SetOwnValue(ThrowValueKey(), error);
  return Settle<Kind>(Resume(generator, 0, nullptr));
}

template <GeneratorKind Kind>
ztval GeneratorReturn(This self, ArgOrUndefined value) {
  QXObjectBase* generator = RequireGenerator(self.value);
  if (IsCompleted(generator)) return Settle<Kind>(JS_CreateIterResultObject(value, true));
  QXObjectBase* state = StateOf(generator);
  state->SetOwnValue(ReturnSetKey(), MakeBoolValue(true));
  state->SetOwnValue(ReturnValueKey(), value);
  return Settle<Kind>(Resume(generator, 0, nullptr));
}

// ---- The realm's objects

template <GeneratorKind Kind>
ztval ConstructGenerator(QXObjectBase* constructor, QXObjectBase* new_target, int32_t argc, const ztval* argv) {
  const ztval body = argc > 0 ? argv[argc - 1] : kUndefinedValue;
  const ztval target = new_target ? MakeObjectValue(new_target) : kUndefinedValue;
  return MakeObjectValue(MakeGenerator<Kind>(body, MakeObjectValue(constructor), target));
}

ztval RefuseRuntimeEvaluation(ztval, ztval, int32_t, const ztval*) {
  ThrowScriptValue(MakeStringValueFromView(kRuntimeEvaluationUnsupported.data(), kRuntimeEvaluationUnsupported.size()));
}

ztval NewEmptyObjectCall(ztval, ztval, int32_t, const ztval*) { return MakeObjectValue(JS_NewObject()); }

// Made permanent while still empty: a permanent object's later stores are remembered by the write
// barrier, but references it held before the move would not be. Function objects, which are born with
// their name and length, are rooted instead.
QXObjectBase* NewPermanentObject(QXObjectBase* prototype) {
  QXObjectBase* object = NewObjectWithPrototype(prototype);
  MakePermanentObject(object);
  return object;
}

void DefineTag(QXObjectBase* object, const char* tag) {
  object->DefineOwnValue(GetWellKnownSymbols().to_string_tag, MakeStringValueFromCString(tag), kAttrLengthOrName);
}

void DefineGlobal(const char* name, QXObjectBase* object) {
  GetGlobalObject()->DefineOwnValue(InternName(name), MakeObjectValue(object), kAttrMethod);
}

QXObjectBase* FunctionConstructor() {
  return RequireFunction(GetGlobalObject()->GetOwnValue(InternName("Function")));
}

struct GeneratorKindNames {
  const char* tag;           // Symbol.toStringTag of the generator prototype
  const char* function_tag;  // ... and of the generator function prototype
  const char* global_function_prototype;
  const char* global_prototype;
  const char* global_constructor;
  const char* constructor_name;
};

// The generator prototype, the generator-function prototype and the constructor of one kind, linked as
// the realm links them; answers the generator-function prototype.
QXObjectBase* MakeGeneratorKind(const GeneratorKindNames& names, QXObjectBase** generator_prototype,
                                QXObjectBase* iterator_prototype, ConstructRoutine construct,
                                QXObjectBase* constructor_prototype) {
  const VMRealm& realm = GetVMRealm();
  QXObjectBase* prototype = NewPermanentObject(iterator_prototype);
  *generator_prototype = prototype;
  QXObjectBase* function_prototype = NewPermanentObject(realm.function_prototype);
  CScriptRef* constructor = CreateNativeFunctionObject(GeneratorStart, 1, false, names.constructor_name);
  AddGCRoot(constructor);
  constructor->set_construct_hook(construct);
  constructor->SetPrototype(constructor_prototype);
  constructor->DefineOwnValue(InternName("prototype"), MakeObjectValue(function_prototype), kAttrPrototype);
  DefineTag(prototype, names.tag);
  prototype->DefineOwnValue(InternName("constructor"), MakeObjectValue(function_prototype), kAttrLengthOrName);
  function_prototype->DefineOwnValue(InternName("prototype"), MakeObjectValue(prototype), kAttrLengthOrName);
  DefineTag(function_prototype, names.function_tag);
  function_prototype->DefineOwnValue(InternName("constructor"), MakeObjectValue(constructor), kAttrLengthOrName);
  DefineGlobal(names.global_function_prototype, function_prototype);
  DefineGlobal(names.global_prototype, prototype);
  DefineGlobal(names.global_constructor, constructor);
  return function_prototype;
}

// %AsyncFunction.prototype% is itself a function, one that refuses to run; AsyncFunction only makes empty
// objects. Neither is a global: AsyncFunction is reached through the prototype's "constructor".
QXObjectBase* MakeAsyncFunctionObjects() {
  CScriptRef* prototype = CreateNativeFunctionObject(RefuseRuntimeEvaluation, 0, false, "");
  AddGCRoot(prototype);
  DefineTag(prototype, "AsyncFunction");
  CScriptRef* constructor = CreateNativeFunctionObject(NewEmptyObjectCall, 1, true, "AsyncFunction");
  constructor->SetPrototype(FunctionConstructor());
  constructor->DefineOwnValue(InternName("prototype"), MakeObjectValue(prototype), kAttrPrototype);
  prototype->DefineOwnValue(InternName("constructor"), MakeObjectValue(constructor), kAttrMethod);
  return prototype;
}

// GeneratorFunction, AsyncGeneratorFunction and AsyncFunction with their prototypes; the function makers
// of compiled code take their prototypes and start routines from here.
void MakeGeneratorObjects() {
  VMRealm& realm = GetVMRealm();
  JSFunctionKindIntrinsics& kinds = GetJSFunctionKindIntrinsics();
  kinds.generator_function_prototype = MakeGeneratorKind(
      {"Generator", "GeneratorFunction", "%Generator%", "%GeneratorPrototype%", "%GeneratorFunction%",
       "GeneratorFunction"},
      &realm.generator_prototype, realm.iterator_prototype, ConstructGenerator<GeneratorKind::Sync>,
      FunctionConstructor());
  kinds.async_generator_function_prototype = MakeGeneratorKind(
      {"AsyncGenerator", "AsyncGeneratorFunction", "%AsyncGenerator%", "%AsyncGeneratorPrototype%",
       "%AsyncGeneratorFunction%", "AsyncGeneratorFunction"},
      &realm.async_generator_prototype, realm.async_iterator_prototype, ConstructGenerator<GeneratorKind::Async>,
      realm.function_prototype);
  kinds.async_function_prototype = MakeAsyncFunctionObjects();
  kinds.generator_start = GeneratorStart;
  kinds.async_generator_start = AsyncGeneratorStart;
}

constexpr auto GeneratorPrototype = RealmObject<&VMRealm::generator_prototype>;
constexpr auto AsyncGeneratorPrototype = RealmObject<&VMRealm::async_generator_prototype>;

constexpr Builtin OnPrototype(Builtin row, HolderRoutine holder) { return row.On(holder).WithAttributes(kAttrMethod); }

constexpr GeneratorKind kSync = GeneratorKind::Sync;
constexpr GeneratorKind kAsync = GeneratorKind::Async;

constexpr Builtin kGeneratorBuiltins[] = {
    OnPrototype(Bind<GeneratorNext<kSync>, "next", "[value]">().WithLength(1), GeneratorPrototype),
    OnPrototype(Bind<GeneratorReturn<kSync>, "return", "value">(), GeneratorPrototype),
    OnPrototype(Bind<GeneratorThrow<kSync>, "throw", "exception">(), GeneratorPrototype),
    OnPrototype(Bind<GeneratorNext<kAsync>, "next", "[value]">().WithLength(1), AsyncGeneratorPrototype),
    OnPrototype(Bind<GeneratorReturn<kAsync>, "return", "value">(), AsyncGeneratorPrototype),
    OnPrototype(Bind<GeneratorThrow<kAsync>, "throw", "exception">(), AsyncGeneratorPrototype),
};

}  // namespace

QXObjectBase* CreateGenerator(ztval body, ztval context, ztval generator_function) {
  return MakeGenerator<GeneratorKind::Sync>(body, context, generator_function);
}

QXObjectBase* CreateAsyncGenerator(ztval body, ztval context, ztval generator_function) {
  return MakeGenerator<GeneratorKind::Async>(body, context, generator_function);
}

ztval GeneratorStart(ztval self, ztval function, int32_t argc, const ztval* argv) {
  return StartGenerator<GeneratorKind::Sync>(self, function, argc, argv);
}

ztval AsyncGeneratorStart(ztval self, ztval function, int32_t argc, const ztval* argv) {
  return StartGenerator<GeneratorKind::Async>(self, function, argc, argv);
}

// ---- The intrinsics

ztval GeneratorGetState(ArgOrUndefined carrier) { return MakeObjectValue(StateOfCarrier(carrier)); }

ztval GeneratorYield(ArgOrUndefined carrier, ArgOrUndefined value, ArgOrUndefined index) {
  StateOfCarrier(carrier)->SetOwnValue(IndexKey(), index);
  return value;
}

void GeneratorComplete(ArgOrUndefined carrier) {
  StateOfCarrier(carrier)->SetOwnValue(CompletedKey(), MakeBoolValue(true));
}

ztval GeneratorGetYieldIndex(ArgOrUndefined carrier) { return StateSlot(carrier, IndexKey()); }

ztval GeneratorYieldStar(ArgOrUndefined carrier, ArgOrUndefined index) {
  QXObjectBase* state = StateOfCarrier(carrier);
  const ztval iterator = state->GetOwnValue(ActiveIteratorKey());
  const ztval next = JS_GetMethod(iterator, InternName("next"));
  QXObjectBase* result = RequireObject(JS_Call(iterator, next, 0, nullptr));
  const bool done = RequireBool(result->GetOwnValue(InternName("done")));
  if (done) {
    state->SetOwnValue(ActiveIteratorKey(), kUndefinedValue);
    state->SetOwnValue(IndexKey(), index);
  }
  return UnsetToUndefined(result->GetOwnValue(InternName("value")));
}

bool GeneratorYieldStarActive(ArgOrUndefined carrier) {
  return StateSlot(carrier, ActiveIteratorKey()) != kUndefinedValue;
}

void GeneratorYieldStarActivate(ArgOrUndefined carrier, ArgOrUndefined iterator) {
  StateOfCarrier(carrier)->SetOwnValue(ActiveIteratorKey(), iterator);
}

ztval GeneratorIsReturnSet(ArgOrUndefined carrier) { return StateSlot(carrier, ReturnSetKey()); }
ztval GeneratorGetReturnValue(ArgOrUndefined carrier) { return StateSlot(carrier, ReturnValueKey()); }
ztval GeneratorIsThrowSet(ArgOrUndefined carrier) { return StateSlot(carrier, ThrowSetKey()); }
ztval GeneratorGetThrowValue(ArgOrUndefined carrier) { return StateSlot(carrier, ThrowValueKey()); }

// ---- Async functions whose bodies run as generators

namespace {

KeyId AsyncGeneratorKey() { return InternName("[[AsyncBody]]"); }
KeyId AsyncCapabilityKey() { return InternName("[[Capability]]"); }

void SettleCapability(QXObjectBase* capability, const char* which, ztval value) {
  JS_Call(kNullValue, capability->GetOwnValue(InternName(which)), 1, &value);
}

void AsyncStep(QXObjectBase* generator, QXObjectBase* capability, bool rejected, ztval outcome);

// The reactions a pending awaited promise resumes the body through; each holds the body's generator and
// the call's capability.
template <bool kRejected>
ztval ResumeAsyncBody(ztval, ztval function, int32_t argc, const ztval* argv) {
  QXObjectBase* self = RequireObject(function);
  AsyncStep(RequireObject(self->GetOwnValue(AsyncGeneratorKey())),
            RequireObject(self->GetOwnValue(AsyncCapabilityKey())), kRejected, argc > 0 ? argv[0] : kUndefinedValue);
  return kUndefinedValue;
}

ztval NewResumer(NativeRoutine routine, QXObjectBase* generator, QXObjectBase* capability) {
  QXObjectBase* f = CreateNativeFunctionObject(routine, 1, false, nullptr);
  f->SetOwnValue(AsyncGeneratorKey(), MakeObjectValue(generator));
  f->SetOwnValue(AsyncCapabilityKey(), MakeObjectValue(capability));
  return MakeObjectValue(f);
}

// Runs the body on from its last await with that await's outcome: the settled value as the body's first
// argument, or the rejection raised in it through "%throwSet%". Each value the body yields is awaited: a
// settled promise resumes it at once, a pending one when it settles (as its reaction). The body's return
// value resolves the call's promise and a throw out of it rejects the promise.
void AsyncStep(QXObjectBase* generator, QXObjectBase* capability, bool rejected, ztval outcome) {
  const ScopedValueRoot keep_generator(MakeObjectValue(generator));
  const ScopedValueRoot keep_capability(MakeObjectValue(capability));
  for (;;) {
    const ScopedValueRoot keep_outcome(outcome);
    QXObjectBase* state = StateOf(generator);
    state->SetOwnValue(ThrowSetKey(), MakeBoolValue(rejected));
    state->SetOwnValue(ThrowValueKey(), rejected ? outcome : kUndefinedValue);
    ztval produced = kUndefinedValue;
    try {
      produced = RunBody(generator, rejected ? 0 : 1, &outcome);
    } catch (const ZTScriptException&) {
      SettleCapability(capability, "[[Reject]]", GetThrownValue());
      return;
    }
    const ScopedValueRoot keep_produced(produced);
    if (IsCompleted(generator)) {
      SettleCapability(capability, "[[Resolve]]", produced);
      return;
    }
    ztval awaited = produced;
    try {
      if (!JS_IsPromise(awaited)) awaited = JS_PromiseResolve(awaited);
    } catch (const ZTScriptException&) {
      rejected = true;
      outcome = GetThrownValue();
      continue;
    }
    if (!JS_IsPromise(awaited)) {  // a replaced Promise.resolve answered something else
      rejected = false;
      outcome = awaited;
      continue;
    }
    const ScopedValueRoot keep_awaited(awaited);
    QXObjectBase* promise = ValueAsObject(awaited);
    const int32_t promise_state = ToNumberAsInt(promise->GetOwnValue(InternName("[[PromiseState]]")));
    if (promise_state == 0) {
      const ztval on_fulfilled = NewResumer(ResumeAsyncBody<false>, generator, capability);
      const ScopedValueRoot keep_fulfilled(on_fulfilled);
      JS_PerformPromiseThen(awaited, on_fulfilled, NewResumer(ResumeAsyncBody<true>, generator, capability),
                            kUndefinedValue);
      return;
    }
    rejected = promise_state != 1;
    outcome = UnsetToUndefined(promise->GetOwnValue(InternName("[[PromiseResult]]")));
  }
}

}  // namespace

ztval AsyncFunctionStart(ArgOrUndefined generator_value) {
  QXObjectBase* generator = ValueAsObject(generator_value);
  if (!generator || !ValueAsObject(generator->GetOwnValue(StateKey()))) ThrowTypeError("ES2020 - Generators");
  const ztval promise_constructor = GetGlobalObject()->GetOwnValue(InternName("Promise"));
  QXObjectBase* capability = JS_NewPromiseCapability(promise_constructor);
  const ScopedValueRoot keep(MakeObjectValue(capability));
  if (!IsCompleted(generator)) AsyncStep(generator, capability, false, kUndefinedValue);
  return capability->GetOwnValue(InternName("[[Promise]]"));
}

extern const BuiltinFamily kJSGeneratorFamily = {"Generator", FunctionLanguage::JavaScript, MakeGeneratorObjects,
                                                 kGeneratorBuiltins};

}  // namespace zt
