// Promise: the constructor, then/catch/finally, Promise.resolve and Promise.reject, the combinators all,
// allSettled and race, and the abstract routines behind them (capabilities, resolving functions,
// reactions and jobs); also %AsyncFromSyncIteratorPrototype%, which the realm builds on them.
//
// There is no job queue: a job runs at the point where the standard would enqueue it and has finished when
// the routine that made it returns, so a handler given to then on a settled promise runs before then
// returns, and settling a promise runs its reactions depth first inside the settling call. Only past
// kMaxNestedJobs nested jobs does a job wait, in a queue the outermost running job drains, in order, before
// it returns: a long chain of promises settled at once would otherwise exhaust the native stack.
//
// A promise is an object with an own "[[PromiseState]]" (0 pending, 1 fulfilled, 2 rejected); records
// (capabilities, reactions, flags) are objects without a prototype whose fields are double-bracket slots.
// The native functions of the family keep their data in own slots of the function object they are called
// through.
#include <deque>

#include "core/accessors.h"
#include "core/boxes.h"
#include "core/function.h"
#include "core/js_conversions.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/vm_state.h"
#include "ecmascript/ecmascript.h"
#include "ecmascript/ecmascript_world.h"
#include "ecmascript/js_array.h"
#include "ecmascript/js_errors.h"
#include "ecmascript/js_iterators.h"
#include "ecmascript/js_operations.h"
#include "ecmascript/js_realm.h"
#include "script/binding.h"
#include "script/registry.h"
#include "script/vm.h"

namespace zt {

namespace {

// The settled states and the reaction types below use the same numbers, 1 for fulfilled and 2 for
// rejected, but they live in different slots, "[[PromiseState]]" and "[[Type]]".
constexpr int32_t kPending = 0;
constexpr int32_t kFulfilled = 1;
constexpr int32_t kRejected = 2;
constexpr int32_t kFulfilReaction = 1;
constexpr int32_t kRejectReaction = 2;

KeyId Key(const char* name) { return InternName(name); }
// Reads own slots and turns a missing one into undefined, so callers cannot tell a slot that was
// never set from one set to undefined. SettlePromise and NewPromiseCapability use undefined as
// "empty" on that basis.
ztval Slot(QXObjectBase* object, const char* name) { return UnsetToUndefined(object->GetOwnValue(Key(name))); }
void SetSlot(QXObjectBase* object, const char* name, ztval value) { object->SetOwnValue(Key(name), value); }
QXObjectBase* SlotObject(QXObjectBase* object, const char* name) { return ValueAsObject(Slot(object, name)); }

[[noreturn]] void RaiseTypeError() { RaiseScriptError(ErrorKind::TypeError, kTypeError); }

// A record: an object without a prototype.
QXObjectBase* NewRecord() { return NewObjectWithPrototype(nullptr); }

// The function object a family function was called through.
QXObjectBase* Callee(ztval function) {
  if (!ValueAsFunction(function)) RaiseTypeError();
  return ValueAsObject(function);
}

// Each call makes a new function object. That matters because the routines find their data in
// slots of the function they are called through: a shared object would mix up the data of
// different promises.
ztval NewFamilyFunction(NativeRoutine routine, int32_t length) {
  return MakeObjectValue(CreateNativeFunctionObject(routine, length, false, nullptr));
}

ztval CallWithNull(ztval function, ztval argument) { return JS_Call(kNullValue, function, 1, &argument); }

// A reactions slot: the list word itself, or an object wrapping the list.
ECMAList* ReactionList(ztval slot) {
  // Also used for the "[[Values]]" list of the combinators, not just for reactions. A slot that
  // holds neither form of the list is a TypeError.
  if (TracedGCBase* native = ValueAsTaggedNative(slot); native && native->type_tag() == ECMAList::GetTypeTag()) {
    return static_cast<ECMAList*>(native);
  }
  if (ECMAList* list = TaggedCast<ECMAList, NativeStep::ExactTag>(ValueAsObject(slot))) return list;
  RaiseTypeError();
}

// ---- Jobs

constexpr int32_t kMaxNestedJobs = 1000;

void ClearStaleJobs(ECMAScriptWorld& world) {
  // The queue and the depth belong to the heap they were filled under. Once another heap is
  // current, the queued words refer to objects of the former one, so they are dropped without
  // being run, and the count starts again at 0.
  if (world.jobs_heap != GCHeap::current()) {
    world.deferred_jobs.clear();
    world.job_depth = 0;
    world.jobs_heap = GCHeap::current();
  }
}

void CallJob(ECMAScriptWorld& world, ztval job) {
  // The count goes down in a destructor so that it is restored when the job throws. Otherwise the
  // depth would stay above 0, no later job would count as outermost, and the queue would no longer
  // be drained.
  struct Depth {
    ECMAScriptWorld& world;
    explicit Depth(ECMAScriptWorld& w) : world(w) { ++world.job_depth; }
    ~Depth() { --world.job_depth; }
  } depth(world);
  JS_Call(kNullValue, job, 0, nullptr);
}

// Runs the job at once, or queues it when kMaxNestedJobs jobs are already running inside one another; the
// outermost job runs the queued ones, oldest first, before it returns.
void RunJob(ztval job) {
  ECMAScriptWorld& world = GetECMAScriptWorld();
  ClearStaleJobs(world);
  // Jobs started at depths 0 to 999 run at once; one started while 1000 are running is queued. The
  // queue does not keep its words alive by itself, hence the value root, which the draining loop
  // releases.
  if (world.job_depth >= kMaxNestedJobs) {
    AddValueRoot(job);
    world.deferred_jobs.push_back(job);
    return;
  }
  const bool outermost = world.job_depth == 0;
  CallJob(world, job);
  // Nested jobs leave the queue alone: draining it from deep inside would use up the very stack
  // the limit protects.
  if (!outermost) return;
  // The queue is tested afresh after each job, since a drained job may start a nest of its own
  // that queues more. Those go to the back and run in the same loop.
  while (!world.deferred_jobs.empty()) {
    const ztval next = world.deferred_jobs.front();
    world.deferred_jobs.pop_front();
    // The scoped root is taken before the queue's root is given up, so the job stays rooted
    // without a gap while it runs.
    const ScopedValueRoot keep(next);
    RemoveValueRoot(next);
    CallJob(world, next);
  }
}

ztval PromiseReactionJob(ztval, ztval function, int32_t, const ztval*);
ztval PromiseResolveThenableJob(ztval, ztval function, int32_t, const ztval*);

ztval NewPromiseReactionJob(ztval reaction, ztval argument) {
  const ztval job = NewFamilyFunction(PromiseReactionJob, 0);
  // Both values travel in one closure object, kept in a single slot of the job function;
  // PromiseReactionJob gets them back through JobClosure. The job thus needs no arguments and can
  // wait in the queue as a plain value.
  QXObjectBase* closure = JS_NewObject();
  SetSlot(closure, "reaction", reaction);
  SetSlot(closure, "argument", argument);
  SetSlot(ValueAsObject(job), "@@Closure@@", MakeObjectValue(closure));
  return job;
}

ztval NewPromiseResolveThenableJob(ztval promise, ztval thenable, ztval then) {
  const ztval job = NewFamilyFunction(PromiseResolveThenableJob, 0);
  QXObjectBase* closure = JS_NewObject();
  SetSlot(closure, "promiseToResolve", promise);
  SetSlot(closure, "thenable", thenable);
  SetSlot(closure, "then", then);
  SetSlot(ValueAsObject(job), "@@Closure@@", MakeObjectValue(closure));
  return job;
}

QXObjectBase* JobClosure(ztval function) {
  QXObjectBase* closure = SlotObject(Callee(function), "@@Closure@@");
  if (!closure) RaiseTypeError();
  return closure;
}

// ---- Settling

void TriggerPromiseReactions(ztval reactions, ztval argument) {
  // SettlePromise has already cleared the promise's slots, so the promise no longer holds the
  // list. The root keeps it alive while the jobs run script.
  const ScopedValueRoot keep(reactions);
  ECMAList* list = ReactionList(reactions);
  const size_t count = list->values.size();
  // Reactions run in the order in which then was called, each one finishing, or being queued,
  // before the next starts.
  for (size_t i = 0; i < count; ++i) RunJob(NewPromiseReactionJob(list->values[i], argument));
}

// The promise must be pending, because its reaction lists are gone once it is settled. The flag
// shared by each pair of resolving functions makes sure that a pair gets here at most once.
void SettlePromise(ztval promise_value, ztval result, int32_t state) {
  QXObjectBase* promise = RequireObject(promise_value);
  // Taken before the slots are cleared; the list of the other outcome is dropped unrun.
  const ztval reactions = Slot(promise, state == kFulfilled ? "[[PromiseFulfillReactions]]"
                                                            : "[[PromiseRejectReactions]]");
  SetSlot(promise, "[[PromiseResult]]", result);
  SetSlot(promise, "[[PromiseFulfillReactions]]", kUndefinedValue);
  SetSlot(promise, "[[PromiseRejectReactions]]", kUndefinedValue);
  // Result and state must be in place before the reactions start, because these run inside this
  // call. A handler that calls then on the same promise has to find it settled; with the state
  // still pending, then would look for lists that were just cleared.
  SetSlot(promise, "[[PromiseState]]", MakeInt32Value(state));
  TriggerPromiseReactions(reactions, result);
}

void FulfillPromise(ztval promise, ztval value) { SettlePromise(promise, value, kFulfilled); }
void RejectPromise(ztval promise, ztval reason) { SettlePromise(promise, reason, kRejected); }

// Sets the shared flag of a pair of resolving functions; false when it was already set.
bool TakeResolution(QXObjectBase* function) {
  QXObjectBase* flag = SlotObject(function, "[[AlreadyResolved]]");
  if (!flag) RaiseTypeError();
  // After resolve(1), both resolve(2) and reject(3) find the flag set and do nothing, as the two
  // functions point at one flag record.
  if (JS_ToBoolean(Slot(flag, "[[Value]]"))) return false;
  // Set before the caller looks at the resolution, so a "then" getter that calls resolve or reject
  // again has no effect.
  SetSlot(flag, "[[Value]]", MakeBoolValue(true));
  return true;
}

ztval PromiseResolveFunction(ztval, ztval function, int32_t argc, const ztval* argv) {
  QXObjectBase* f = Callee(function);
  if (!TakeResolution(f)) return kUndefinedValue;
  const ztval promise = Slot(f, "[[Promise]]");
  const ztval resolution = GetArgOrUndefined(argc, argv, 0);
  // A promise resolved with itself would wait for its own settlement for ever, so it is rejected
  // with a TypeError.
  if (JS_SameValue(resolution, promise)) {
    RejectPromise(promise, JS_NewTypeError(""));
    return kUndefinedValue;
  }
  QXObjectBase* object = ValueAsObject(resolution);
  if (!object) {
    FulfillPromise(promise, resolution);
    return kUndefinedValue;
  }
  ztval then = kUndefinedValue;
  try {
    // "then" is read once, and the word read here is handed to the job, so a getter is not run a
    // second time. If it throws, the error becomes the reason for rejection and does not reach
    // whoever called resolve.
    then = JS_GetByName(object, "then");
  } catch (const ZTScriptException&) {
    RejectPromise(promise, GetThrownValue());
    return kUndefinedValue;
  }
  if (JS_IsCallable(then)) {
    // The promise is not settled here: it stays pending until the thenable calls one of the
    // functions the job gives it. Resolving with a pending promise therefore leaves this one
    // pending too, although its flag is already taken.
    RunJob(NewPromiseResolveThenableJob(promise, resolution, then));
  } else {
    FulfillPromise(promise, resolution);
  }
  return kUndefinedValue;
}

ztval PromiseRejectFunction(ztval, ztval function, int32_t argc, const ztval* argv) {
  QXObjectBase* f = Callee(function);
  if (!TakeResolution(f)) return kUndefinedValue;
  // A reason is stored as it is. Unlike a resolution it is not searched for "then", so rejecting
  // with a promise makes that promise the reason.
  RejectPromise(Slot(f, "[[Promise]]"), GetArgOrUndefined(argc, argv, 0));
  return kUndefinedValue;
}

QXObjectBase* CreateResolvingFunctions(ztval promise) {
  // One flag record per call, shared by the two functions made here but not with pairs made
  // earlier for the same promise. PromiseResolveThenableJob needs this: the flag of the first pair
  // is already set when it runs.
  QXObjectBase* flag = NewRecord();
  SetSlot(flag, "[[Value]]", MakeBoolValue(false));
  const ztval resolve = NewFamilyFunction(PromiseResolveFunction, 1);
  const ztval reject = NewFamilyFunction(PromiseRejectFunction, 1);
  for (const ztval f : {resolve, reject}) {
    SetSlot(ValueAsObject(f), "[[Promise]]", promise);
    SetSlot(ValueAsObject(f), "[[AlreadyResolved]]", MakeObjectValue(flag));
  }
  QXObjectBase* record = NewRecord();
  SetSlot(record, "[[Resolve]]", resolve);
  SetSlot(record, "[[Reject]]", reject);
  return record;
}

ztval PromiseReactionJob(ztval, ztval function, int32_t, const ztval*) {
  QXObjectBase* closure = JobClosure(function);
  QXObjectBase* reaction = SlotObject(closure, "reaction");
  if (!reaction) RaiseTypeError();
  const ztval argument = Slot(closure, "argument");
  const ztval capability = Slot(reaction, "[[Capability]]");
  const int32_t type = ToNumberAsInt(Slot(reaction, "[[Type]]"));
  const ztval handler = Slot(reaction, "[[Handler]]");
  ztval outcome = argument;
  // Without a handler the outcome passes through unchanged. Take then(f) on a promise rejected
  // with 5: the reject reaction has type 2 and no handler, so thrown stays true and the derived
  // promise is rejected with 5.
  bool thrown = type != kFulfilReaction;
  if (handler != kUndefinedValue) {
    try {
      outcome = JS_Call(kNullValue, handler, 1, &argument);
      // A handler that returns normally clears the mark even in a reject reaction; that is how
      // catch turns a rejection into a fulfilled promise.
      thrown = false;
    } catch (const ZTScriptException&) {
      outcome = GetThrownValue();
      thrown = true;
    }
  }
  QXObjectBase* record = ValueAsObject(capability);
  // With no capability there is no derived promise to tell, so the handler's result, or the error
  // it threw, is dropped.
  if (!record) return kUndefinedValue;
  return CallWithNull(Slot(record, thrown ? "[[Reject]]" : "[[Resolve]]"), outcome);
}

ztval PromiseResolveThenableJob(ztval, ztval function, int32_t, const ztval*) {
  QXObjectBase* closure = JobClosure(function);
  QXObjectBase* resolving = CreateResolvingFunctions(Slot(closure, "promiseToResolve"));
  const ztval arguments[] = {Slot(resolving, "[[Resolve]]"), Slot(resolving, "[[Reject]]")};
  try {
    // The thenable is passed as this, and its "then" is the word read earlier by
    // PromiseResolveFunction.
    return JS_Call(Slot(closure, "thenable"), Slot(closure, "then"), 2, arguments);
  } catch (const ZTScriptException&) {
    // If the thenable called one of the functions before it threw, the flag is already set and
    // this rejection has no effect; the first call wins.
    return CallWithNull(arguments[1], GetThrownValue());
  }
}

// ---- Capabilities

ztval GetCapabilitiesExecutor(ztval, ztval function, int32_t argc, const ztval* argv) {
  QXObjectBase* capability = SlotObject(Callee(function), "[[Capability]]");
  if (!capability) RaiseTypeError();
  // The fields start as undefined, so a defined one means that the constructor has called its
  // executor before. A second call is refused, or it would replace functions that are already in
  // place.
  if (Slot(capability, "[[Resolve]]") != kUndefinedValue) ThrowTypeError("ES2020 - 25.6.1.5.1 - 4");
  if (Slot(capability, "[[Reject]]") != kUndefinedValue) ThrowTypeError("ES2020 - 25.6.1.5.1 - 5");
  SetSlot(capability, "[[Resolve]]", GetArgOrUndefined(argc, argv, 0));
  SetSlot(capability, "[[Reject]]", GetArgOrUndefined(argc, argv, 1));
  return kUndefinedValue;
}

QXObjectBase* NewPromiseCapability(ztval constructor) {
  if (!JS_IsConstructor(constructor)) ThrowTypeError("ES2020 - 25.6.1.5 - 1");
  QXObjectBase* capability = NewRecord();
  // Written before the constructor runs, because GetCapabilitiesExecutor takes undefined to mean
  // "not filled yet".
  for (const char* field : {"[[Promise]]", "[[Resolve]]", "[[Reject]]"}) SetSlot(capability, field, kUndefinedValue);
  const ztval executor = NewFamilyFunction(GetCapabilitiesExecutor, 2);
  SetSlot(ValueAsObject(executor), "[[Capability]]", MakeObjectValue(capability));
  QXObjectBase* c = ValueAsObject(constructor);
  // The constructor must call the executor before it returns, since the checks below look at what
  // was captured. A constructor that skips the call, or passes something not callable, fails with
  // a TypeError.
  const ztval promise = JS_Construct(c, c, 1, &executor);
  if (!JS_IsCallable(Slot(capability, "[[Resolve]]"))) ThrowTypeError("ES2020 - 25.6.1.5 - 8");
  if (!JS_IsCallable(Slot(capability, "[[Reject]]"))) ThrowTypeError("ES2020 - 25.6.1.5 - 9");
  // Stored last because the executor runs during construction, before there is a promise to
  // record.
  SetSlot(capability, "[[Promise]]", promise);
  return capability;
}

ztval CapabilityPromise(QXObjectBase* capability) { return Slot(capability, "[[Promise]]"); }

// Rejects the capability with the value and answers its promise.
ztval RejectCapability(QXObjectBase* capability, ztval reason) {
  CallWithNull(Slot(capability, "[[Reject]]"), reason);
  return CapabilityPromise(capability);
}

ztval PromiseResolveWithConstructor(ztval constructor, ztval x) {
  if (QXObjectBase* object = ValueAsObject(x); object && JS_IsPromise(x)) {
    // A promise made by the same constructor is answered as it is, so Promise.resolve(p) gives
    // back p itself. A promise whose "constructor" is a different one, such as a subclass, is
    // wrapped in a new promise.
    if (JS_SameValue(JS_GetByName(object, "constructor"), constructor)) return x;
  }
  QXObjectBase* capability = NewPromiseCapability(constructor);
  CallWithNull(Slot(capability, "[[Resolve]]"), x);
  return CapabilityPromise(capability);
}

ztval NewReaction(ztval capability, int32_t type, ztval handler) {
  QXObjectBase* reaction = NewRecord();
  SetSlot(reaction, "[[Capability]]", capability);
  SetSlot(reaction, "[[Type]]", MakeInt32Value(type));
  // Something not callable, as in then(5), is stored as undefined, which PromiseReactionJob reads
  // as "pass the outcome through".
  SetSlot(reaction, "[[Handler]]", JS_IsCallable(handler) ? handler : kUndefinedValue);
  return MakeObjectValue(reaction);
}

ztval PerformPromiseThen(ztval promise_value, ztval on_fulfilled, ztval on_rejected, ztval capability) {
  QXObjectBase* promise = RequireObject(promise_value);
  const ztval fulfil = NewReaction(capability, kFulfilReaction, on_fulfilled);
  const ztval reject = NewReaction(capability, kRejectReaction, on_rejected);
  const int32_t state = ToNumberAsInt(Slot(promise, "[[PromiseState]]"));
  if (state == kPending) {
    // Both lists get an entry, although only one of the two will run: SettlePromise takes the list
    // that matches the outcome and drops the other.
    ReactionList(Slot(promise, "[[PromiseFulfillReactions]]"))->Append(fulfil);
    ReactionList(Slot(promise, "[[PromiseRejectReactions]]"))->Append(reject);
  } else {
    // The promise is already settled, so the matching reaction is run now, and the handler has
    // usually finished before the derived promise is returned. Past the nesting limit it is queued
    // instead.
    RunJob(NewPromiseReactionJob(state == kFulfilled ? fulfil : reject, Slot(promise, "[[PromiseResult]]")));
  }
  SetSlot(promise, "[[PromiseIsHandled]]", MakeBoolValue(true));
  QXObjectBase* record = ValueAsObject(capability);
  return record ? CapabilityPromise(record) : kUndefinedValue;
}

QXObjectBase* CachedConstructor() {
  QXObjectBase* c = GetVMRealm().promise_constructor;
  // The cached constructor is null until CachePromiseConstructor has run, so then, finally and the
  // async iterator wrapper cannot be used before registration is complete.
  if (!c) ThrowTypeError("ES2020 - 25.6.1.5 - 1");
  return c;
}

// ---- Promise and Promise.prototype

ztval PromiseCall(ArgOrUndefined) { ThrowReferenceError("ES2020 - 25.6.3 - p4"); }

ztval PromiseConstruct(QXObjectBase* constructor, QXObjectBase*, int32_t argc, const ztval* argv) {
  const ztval executor = GetArgOrUndefined(argc, argv, 0);
  if (executor != kUndefinedValue && !JS_IsCallable(executor)) ThrowTypeError("25.6.3.1 - 2");
  QXObjectBase* promise = JS_OrdinaryCreateFromConstructor(constructor, GetVMRealm().promise_prototype);
  SetSlot(promise, "[[PromiseState]]", MakeInt32Value(kPending));
  // All slots are set before the executor is called, because it may resolve the promise right
  // away, and SettlePromise reads these lists. A then on the still pending promise appends to
  // them.
  SetSlot(promise, "[[PromiseFulfillReactions]]", MakeTaggedNativeValue(NewECMAList()));
  SetSlot(promise, "[[PromiseRejectReactions]]", MakeTaggedNativeValue(NewECMAList()));
  SetSlot(promise, "[[PromiseIsHandled]]", MakeBoolValue(false));
  const ztval promise_value = MakeObjectValue(promise);
  QXObjectBase* resolving = CreateResolvingFunctions(promise_value);
  const ztval arguments[] = {Slot(resolving, "[[Resolve]]"), Slot(resolving, "[[Reject]]")};
  try {
    JS_Call(kNullValue, executor, 2, arguments);
  } catch (const ZTScriptException&) {
    // An executor that throws rejects the promise instead of failing the construction. If it had
    // already called resolve or reject, the shared flag turns this call into a no-op.
    CallWithNull(arguments[1], GetThrownValue());
  }
  return promise_value;
}

void RequirePromise(ztval self) {
  if (!JS_IsPromise(self)) ThrowTypeError("ES2020 - 25.6.5.4 - 2");
}

ztval Then(This self, ArgOrUndefined on_fulfilled, ArgOrUndefined on_rejected) {
  RequirePromise(self.value);
  QXObjectBase* c = JS_SpeciesConstructor(ValueAsObject(self.value), CachedConstructor());
  // The derived promise comes from the species constructor, so then on an instance of a subclass
  // can answer an instance of that subclass. The capability ties its resolving functions to the
  // two reactions.
  QXObjectBase* capability = NewPromiseCapability(MakeObjectValue(c));
  return PerformPromiseThen(self.value, on_fulfilled, on_rejected, MakeObjectValue(capability));
}

ztval Catch(This self, ArgOrUndefined on_rejected) {
  RequirePromise(self.value);
  // The answer is not used, but the lookup can be noticed: it may run getters, and it throws a
  // TypeError for a "constructor" that is defined and not an object, before then is invoked.
  JS_SpeciesConstructor(ValueAsObject(self.value), CachedConstructor());
  const ztval arguments[] = {kUndefinedValue, on_rejected};
  // Goes through the "then" property and not straight to Then, so a promise with its own then has
  // it called.
  return JS_Invoke(self.value, Key("then"), 2, arguments);
}

ztval FinallyValueThunk(ztval, ztval function, int32_t, const ztval*) { return Slot(Callee(function), "@@Value@@"); }

// Runs as a handler of then, so the throw is caught in PromiseReactionJob and rejects the derived
// promise with the original reason.
ztval FinallyThrower(ztval, ztval function, int32_t, const ztval*) { ThrowValue(Slot(Callee(function), "@@Value@@")); }

// thenFinally (fulfilled) and catchFinally (rejected): run onFinally, wait for what it returns, then pass
// the original value through or throw the original reason.
template <bool Rejected>
ztval FinallyFunction(ztval, ztval function, int32_t argc, const ztval* argv) {
  QXObjectBase* f = Callee(function);
  // onFinally gets no arguments and cannot see how the promise was settled. Its return value is
  // waited for and then discarded; if it throws, that error replaces the original outcome.
  const ztval result = JS_Call(kUndefinedValue, Slot(f, "[[OnFinally]]"), 0, nullptr);
  const ztval p = PromiseResolveWithConstructor(Slot(f, "[[Constructor]]"), result);
  const ztval passer = NewFamilyFunction(Rejected ? FinallyThrower : FinallyValueThunk, 0);
  // Holds the original value, or the original reason in the rejected case, until p is fulfilled.
  SetSlot(ValueAsObject(passer), "@@Value@@", GetArgOrUndefined(argc, argv, 0));
  // No handler for rejection: when p is rejected, its reason passes through and takes the place of
  // the original outcome.
  const ztval arguments[] = {passer, kUndefinedValue};
  return JS_Invoke(p, Key("then"), 2, arguments);
}

ztval Finally(This self, ArgOrUndefined on_finally) {
  // Any object is accepted, not just a promise; what follows relies on its "then" method.
  QXObjectBase* c = JS_SpeciesConstructor(RequireObject(self.value), CachedConstructor());
  // Something not callable is handed to then unchanged, and the then of this family reads that as
  // having no handler.
  ztval then_finally = on_finally, catch_finally = on_finally;
  if (JS_IsCallable(on_finally)) {
    then_finally = NewFamilyFunction(FinallyFunction<false>, 1);
    catch_finally = NewFamilyFunction(FinallyFunction<true>, 1);
    for (const ztval f : {then_finally, catch_finally}) {
      // Kept for FinallyFunction, which wraps the result of onFinally in a promise of this same
      // constructor.
      SetSlot(ValueAsObject(f), "[[Constructor]]", MakeObjectValue(c));
      SetSlot(ValueAsObject(f), "[[OnFinally]]", on_finally);
    }
  }
  const ztval arguments[] = {then_finally, catch_finally};
  return JS_Invoke(self.value, Key("then"), 2, arguments);
}

ztval Resolve(This self, ArgOrUndefined x) { return PromiseResolveWithConstructor(self.value, x); }

// Makes a new rejected promise each time, even when r is itself a promise, whereas Resolve may
// answer its argument.
ztval Reject(This self, ArgOrUndefined r) { return RejectCapability(NewPromiseCapability(self.value), r); }

// ---- Combinators

enum class Combinator { All, AllSettled, Race };

// Reads a step of the iteration; a throw marks the iterator done (it is not closed) and propagates.
template <class Step>
ztval IterationStep(QXObjectBase* record, Step&& step) {
  try {
    return step();
  } catch (const ZTScriptException&) {
    // CombinatorBody closes the iterator unless it is marked done. An iterator that failed in its
    // own step must not be asked to close, so it is marked here.
    SetSlot(record, "[[Done]]", MakeBoolValue(true));
    throw;
  }
}

double Remaining(QXObjectBase* counter) { return JS_ToNumber(Slot(counter, "[[Value]]")); }
void SetRemaining(QXObjectBase* counter, double value) { SetSlot(counter, "[[Value]]", MakeRealValue(value)); }

// Element functions: the first call stores its settlement at its index; the last outstanding element
// resolves the combinator's promise with the array of values.
template <Combinator Kind, bool Rejected>
ztval ElementFunction(ztval, ztval function, int32_t argc, const ztval* argv) {
  QXObjectBase* f = Callee(function);
  QXObjectBase* called = SlotObject(f, "[[AlreadyCalled]]");
  if (!called) RaiseTypeError();
  // In allSettled the fulfilled and rejected functions of one element share this record, so
  // whichever is called first blocks the other. Without it, a thenable calling back twice would
  // lower the counter twice, and the result would be resolved too early.
  if (JS_ToBoolean(Slot(called, "[[Value]]"))) return kUndefinedValue;
  SetSlot(called, "[[Value]]", MakeBoolValue(true));
  const int32_t index = ToNumberAsInt(Slot(f, "[[Index]]"));
  ECMAList* values = ReactionList(Slot(f, "[[Values]]"));
  const ztval x = GetArgOrUndefined(argc, argv, 0);
  ztval stored = x;
  if constexpr (Kind == Combinator::AllSettled) {
    QXObjectBase* settlement = JS_NewObject();
    // An element of allSettled becomes {status: "fulfilled", value: x} or {status: "rejected",
    // reason: x}; with all, x itself is stored.
    JS_CreateDataProperty(settlement, Key("status"), MakeStringValueFromCString(Rejected ? "rejected" : "fulfilled"));
    JS_CreateDataProperty(settlement, Key(Rejected ? "reason" : "value"), x);
    stored = MakeObjectValue(settlement);
  }
  if (index < 0 || static_cast<size_t>(index) >= values->values.size()) RaiseTypeError();
  // The element is overwritten in place and not added through Append, so the barrier has to be
  // told here.
  WriteBarrierValue(values, stored);
  values->values[static_cast<size_t>(index)] = stored;
  QXObjectBase* counter = SlotObject(f, "[[RemainingElements]]");
  QXObjectBase* capability = SlotObject(f, "[[Capability]]");
  if (!counter || !capability) RaiseTypeError();
  // The counter holds the elements not yet settled, plus one while PerformCombinator is still
  // iterating. Reaching 0 therefore means that the iteration is over and every index has been
  // filled.
  const double remaining = Remaining(counter) - 1;
  SetRemaining(counter, remaining);
  if (remaining != 0) return kUndefinedValue;
  return CallWithNull(Slot(capability, "[[Resolve]]"), values->ToArray());
}

ztval NewElementFunction(NativeRoutine routine, ztval called, int32_t index, ztval values, QXObjectBase* capability,
                         QXObjectBase* counter) {
  const ztval f = NewFamilyFunction(routine, 1);
  QXObjectBase* o = ValueAsObject(f);
  SetSlot(o, "[[AlreadyCalled]]", called);
  SetSlot(o, "[[Index]]", MakeInt32Value(index));
  SetSlot(o, "[[Values]]", values);
  SetSlot(o, "[[Capability]]", MakeObjectValue(capability));
  SetSlot(o, "[[RemainingElements]]", MakeObjectValue(counter));
  return f;
}

template <Combinator Kind>
ztval PerformCombinator(QXObjectBase* record, ztval constructor, QXObjectBase* capability) {
  const ztval resolve = JS_GetByName(RequireObject(constructor), "resolve");
  if (!JS_IsCallable(resolve)) {
    ThrowTypeError(Kind == Combinator::Race ? "ES2020 - 25.6.4.4.1 - 4" : "ES2020 - 25.6.4.1.1 - 6");
  }
  ECMAList* list = NewECMAList();
  const ztval values = MakeTaggedNativeValue(list);
  // The list is known to this C++ frame before any element function refers to it, and the
  // iteration runs script, so it is rooted here.
  const ScopedValueRoot keep(values);
  QXObjectBase* counter = NewRecord();
  // Starts at 1 on behalf of the loop itself, since handlers may run inside JS_Invoke. With two
  // settled promises the counter goes 1, 2, 1, 2, 1, and the end of the iteration brings it to 0.
  // Starting at 0, the first element would already reach 0 and resolve with an array of one.
  SetRemaining(counter, 1);
  for (int32_t index = 0;; ++index) {
    const ztval next = IterationStep(record, [&] { return JS_IteratorStep(record); });
    if (next == MakeBoolValue(false)) {
      // Marks normal exhaustion, so an error thrown after this point does not make CombinatorBody
      // close an iterator that has already finished.
      SetSlot(record, "[[Done]]", MakeBoolValue(true));
      if constexpr (Kind != Combinator::Race) {
        const double remaining = Remaining(counter) - 1;
        SetRemaining(counter, remaining);
        // Reached when every element has settled during the loop, and also for an empty iterable,
        // which resolves at once with an empty array. Otherwise the last ElementFunction does
        // this.
        if (remaining == 0) CallWithNull(Slot(capability, "[[Resolve]]"), list->ToArray());
      }
      return CapabilityPromise(capability);
    }
    const ztval next_value = UnsetToUndefined(IterationStep(record, [&] { return JS_IteratorValue(next); }));
    // Reserves the place at this index, so elements can settle in any order and still end up in
    // iteration order. ElementFunction refuses an index beyond the list.
    if constexpr (Kind != Combinator::Race) list->Append(kUndefinedValue);
    // A throw from here, or from the then call below, reaches CombinatorBody with the iterator not
    // marked done, so the iterator is closed.
    const ztval next_promise = JS_Call(constructor, resolve, 1, &next_value);
    // race hands out the capability's own functions, so the first element to settle decides the
    // result. all keeps the shared reject, so a single rejection is enough to reject the whole;
    // allSettled replaces both.
    ztval handlers[2] = {Slot(capability, "[[Resolve]]"), Slot(capability, "[[Reject]]")};
    if constexpr (Kind != Combinator::Race) {
      QXObjectBase* called = NewRecord();
      SetSlot(called, "[[Value]]", MakeBoolValue(false));
      const ztval called_value = MakeObjectValue(called);
      handlers[0] = NewElementFunction(ElementFunction<Kind, false>, called_value, index, values, capability, counter);
      if constexpr (Kind == Combinator::AllSettled) {
        handlers[1] = NewElementFunction(ElementFunction<Kind, true>, called_value, index, values, capability, counter);
      }
      // Must come before then is invoked: on a settled promise the element function runs inside
      // that call and lowers the counter.
      SetRemaining(counter, Remaining(counter) + 1);
    }
    JS_Invoke(next_promise, Key("then"), 2, handlers);
  }
}

template <Combinator Kind, FixedString Name>
ztval CombinatorBody(This self, ArgOrUndefined iterable_argument) {
  ztval iterable = kUndefinedValue;
  try {
    iterable = MakeObjectValue(JS_ToObject(iterable_argument));
  } catch (const ZTScriptException&) {
    // An argument that cannot become an object raises an argument error directly from the call; it
    // does not come back as a rejected promise.
    RaiseArgumentError(Name.text, "iterable");
  }
  // Outside the try blocks because until it succeeds there is no promise to reject; its errors go
  // to the caller. From here on, failures are turned into rejections.
  QXObjectBase* capability = NewPromiseCapability(self.value);
  QXObjectBase* record = nullptr;
  try {
    record = JS_GetIterator(iterable, IteratorHint::Sync);
  } catch (const ZTScriptException&) {
    // No iterator was obtained, so there is nothing to close.
    return RejectCapability(capability, GetThrownValue());
  }
  try {
    return PerformCombinator<Kind>(record, self.value, capability);
  } catch (const ZTScriptException&) {
    // Fetched and rooted before the iterator is closed, because closing may run script that throws
    // or allocates, and the promise must be rejected with this first error.
    const ztval error = GetThrownValue();
    const ScopedValueRoot keep(error);
    if (!JS_ToBoolean(Slot(record, "[[Done]]"))) JS_IteratorClose(record, JS_ThrowCompletion(error));
    return RejectCapability(capability, error);
  }
}

// ---- %AsyncFromSyncIteratorPrototype%

QXObjectBase* SyncRecordOf(ztval self) {
  QXObjectBase* iterator = ValueAsObject(self);
  QXObjectBase* record = iterator ? SlotObject(iterator, "[[SyncIteratorRecord]]") : nullptr;
  if (!record) RaiseError(kExpectedObject);
  return record;
}

ztval AsyncFromSyncOnFulfilled(ztval, ztval function, int32_t argc, const ztval* argv) {
  // Whether the step was the last one is fixed when the function is made and kept in its slot, as
  // the value may settle much later.
  const bool done = JS_ToBoolean(Slot(Callee(function), "[[Done]]"));
  return JS_CreateIterResultObject(GetArgOrUndefined(argc, argv, 0), done);
}

ztval AsyncFromSyncContinuation(ztval result, QXObjectBase* capability) {
  const bool done = JS_IteratorComplete(result);
  const ztval value = UnsetToUndefined(JS_IteratorValue(result));
  // A sync iterator may yield promises. Wrapping the value makes the step wait for it: for {value:
  // p, done: false} the answered promise is resolved with {value: v, done: false} once p is
  // fulfilled with v.
  const ztval wrapper = PromiseResolveWithConstructor(MakeObjectValue(CachedConstructor()), value);
  const ztval on_fulfilled = NewFamilyFunction(AsyncFromSyncOnFulfilled, 1);
  SetSlot(ValueAsObject(on_fulfilled), "[[Done]]", MakeBoolValue(done));
  // Without a handler for rejection, a rejected value passes straight on to the capability and
  // rejects the answered promise.
  PerformPromiseThen(wrapper, on_fulfilled, kUndefinedValue, MakeObjectValue(capability));
  return CapabilityPromise(capability);
}

// Every failure of the wrapped iterator rejects the answered promise.
template <class Step>
ztval AsyncFromSync(Step&& step) {
  // Made before the try block, since rejecting needs a capability; a failure to make one is thrown
  // to the caller.
  QXObjectBase* capability = NewPromiseCapability(MakeObjectValue(CachedConstructor()));
  try {
    return step(capability);
  } catch (const ZTScriptException&) {
    return RejectCapability(capability, GetThrownValue());
  }
}

ztval AsyncFromSyncNext(This self, ArgOrUndefined value) {
  return AsyncFromSync([&](QXObjectBase* capability) {
    const ztval result = JS_IteratorNext(SyncRecordOf(self.value), value);
    return AsyncFromSyncContinuation(result, capability);
  });
}

// return(value) and throw(value): the sync iterator's method of that name when it has one; without one,
// return completes with the value and throw rejects with it.
template <FixedString Name, bool Rejects>
ztval AsyncFromSyncForward(This self, ArgOrUndefined value) {
  return AsyncFromSync([&](QXObjectBase* capability) {
    // The method is looked up on the wrapped iterator, which is also its this, not on the wrapper
    // that self refers to.
    const ztval iterator = Slot(SyncRecordOf(self.value), "[[Iterator]]");
    const ztval method = JS_GetMethod(iterator, Key(Name.text));
    // JS_GetMethod answers undefined for a null method too, so both count as having none. For a
    // value of 7, return then resolves with {value: 7, done: true} and throw rejects with 7.
    if (method == kUndefinedValue) {
      if (Rejects) return RejectCapability(capability, value);
      CallWithNull(Slot(capability, "[[Resolve]]"), JS_CreateIterResultObject(value, true));
      return CapabilityPromise(capability);
    }
    const ztval result = JS_Call(iterator, method, 1, &value.value);
    // Checked here because AsyncFromSyncContinuation reads done and value from the result and
    // needs an object for that.
    if (!IsObjectValue(result)) return RejectCapability(capability, TypeError(ArgOrUndefined{kUndefinedValue}));
    return AsyncFromSyncContinuation(result, capability);
  });
}

// ---- Registration

void MakePromisePrototype() {
  VMRealm& realm = GetVMRealm();
  // A prototype already published under this name is used again, so promises that exist and the
  // realm keep sharing one object. Only a new one has to be made permanent and published.
  QXObjectBase* prototype = ValueAsObject(GetGlobalObject()->GetOwnValue(Key("[[Promise]]")));
  if (!prototype) {
    prototype = JS_NewObject();
    MakePermanentObject(prototype);
    PublishPrototype("[[Promise]]", prototype);
  }
  realm.promise_prototype = prototype;
}

// The constructor every then and finally falls back on, kept even when the global is replaced.
void CachePromiseConstructor() {
  // Reads the global "Promise", so it must run after the constructor has been registered and
  // before script can replace it.
  QXObjectBase* constructor = RequireFunction(GetGlobalObject()->GetOwnValue(Key("Promise")));
  ReplaceRootedObject(&GetVMRealm().promise_constructor, constructor);
}

void MakeAsyncFromSyncIteratorPrototype() {
  VMRealm& realm = GetVMRealm();
  // The realm's async iterator prototype has to be set by now: it becomes the parent, and with
  // null this object would have no prototype.
  realm.async_from_sync_iterator_prototype = NewObjectWithPrototype(realm.async_iterator_prototype);
  MakePermanentObject(realm.async_from_sync_iterator_prototype);
}

// The tables below are compile-time constants, while the realm's objects exist only at run time,
// so the rows name their targets through these.
constexpr auto PromisePrototype = RealmObject<&VMRealm::promise_prototype>;
constexpr auto PromiseConstructor = GlobalNamed<"Promise">;
constexpr auto AsyncFromSyncIteratorPrototype = RealmObject<&VMRealm::async_from_sync_iterator_prototype>;
KeyId TagSymbol() { return GetWellKnownSymbols().to_string_tag; }
KeyId SpeciesSymbol() { return GetWellKnownSymbols().species; }
ztval PromiseTag() { return MakeStringValueFromCString("Promise"); }
ztval ReturnThis(This self) { return self.value; }

// The static methods share one target and one set of attributes. Read with the flag pairs of
// JS_MakePropertyDescriptor, 0x66 is 0x22 | 0x44: configurable and writable, but not enumerable.
constexpr Builtin Static(Builtin row) { return row.On(PromiseConstructor).WithAttributes(0x66); }

// The attributes 0x22 on the tag and species rows leave out the writable pair, so those two are
// configurable only. Each combinator repeats its name as a template argument because
// CombinatorBody needs it for its argument error.
constexpr Builtin kPromiseBuiltins[] = {
    BindConstant<PromiseTag, "[Symbol.toStringTag]">().On(PromisePrototype).WithKey(TagSymbol).WithAttributes(0x22),
    Bind<Catch, "catch", "onRejected">().On(PromisePrototype).WithAttributes(0x66),
    Bind<Finally, "finally", "onFinally">().On(PromisePrototype).WithAttributes(0x66),
    Bind<Then, "then", "onFulfilled", "onRejected">().On(PromisePrototype).WithAttributes(0x66),
    Bind<PromiseCall, "Promise", "executor">().Constructs(PromiseConstruct, PromisePrototype).WithAttributes(0x66),
    BindAccessor<ReturnThis, nullptr, "[Symbol.species]", OwnNames<"v">>()
        .On(PromiseConstructor)
        .WithKey(SpeciesSymbol)
        .WithAttributes(0x22),
    Static(Bind<CombinatorBody<Combinator::All, "all">, "all", "iterable">()),
    Static(Bind<CombinatorBody<Combinator::AllSettled, "allSettled">, "allSettled", "iterable">()),
    Static(Bind<CombinatorBody<Combinator::Race, "race">, "race", "iterable">()),
    Static(Bind<Reject, "reject", "r">()),
    Static(Bind<Resolve, "resolve", "x">()),
};

// return and throw share one template and differ in the method name they look up and in what
// happens when the sync iterator has no such method. The length is set to 0 although each body
// takes a value.
constexpr Builtin kAsyncFromSyncBuiltins[] = {
    Bind<AsyncFromSyncNext, "next", "value">()
        .On(AsyncFromSyncIteratorPrototype)
        .WithFunctionName("")
        .WithLength(0)
        .WithAttributes(kAttrMethod),
    Bind<AsyncFromSyncForward<"return", false>, "return", "value">()
        .On(AsyncFromSyncIteratorPrototype)
        .WithFunctionName("")
        .WithLength(0)
        .WithAttributes(kAttrMethod),
    Bind<AsyncFromSyncForward<"throw", true>, "throw", "value">()
        .On(AsyncFromSyncIteratorPrototype)
        .WithFunctionName("")
        .WithLength(0)
        .WithAttributes(kAttrMethod),
};

}  // namespace

// ---- Routines other parts of the library use

QXObjectBase* JS_NewPromiseCapability(ztval constructor) { return NewPromiseCapability(constructor); }
ztval JS_PromiseResolveWithConstructor(ztval constructor, ztval value) {
  return PromiseResolveWithConstructor(constructor, value);
}
ztval JS_PerformPromiseThen(ztval promise, ztval on_fulfilled, ztval on_rejected, ztval capability) {
  return PerformPromiseThen(promise, on_fulfilled, on_rejected, capability);
}

// A const object at namespace scope has internal linkage in C++ unless declared extern, so without
// the keyword other source files could not refer to this family.
extern const BuiltinFamily kJSPromiseFamily = {"Promise", FunctionLanguage::JavaScript, MakePromisePrototype,
                                               kPromiseBuiltins, CachePromiseConstructor};
extern const BuiltinFamily kJSAsyncFromSyncIteratorFamily = {"AsyncFromSyncIterator", FunctionLanguage::JavaScript,
                                                             MakeAsyncFromSyncIteratorPrototype,
                                                             kAsyncFromSyncBuiltins};

}  // namespace zt
