// The least of Promise the iterator operations need: the global Promise with Promise.prototype and
// Promise.resolve over settled promise objects, and %AsyncFromSyncIteratorPrototype%. A promise is an
// object of Promise.prototype with own "[[PromiseState]]" ("fulfilled" or "rejected") and
// "[[PromiseResult]]"; nothing here runs reactions or jobs.
#include "core/boxes.h"
#include "core/function.h"
#include "core/js_conversions.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/vm_state.h"
#include "ecmascript/ecmascript.h"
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

KeyId StateKey() { return InternName("[[PromiseState]]"); }
KeyId ResultKey() { return InternName("[[PromiseResult]]"); }

ztval NewSettledPromise(const char* state, ztval result) {
  QXObjectBase* promise = JS_NewObject();
  promise->SetPrototype(GetVMRealm().promise_prototype);
  promise->SetOwnValue(StateKey(), MakeStringValueFromCString(state));
  promise->SetOwnValue(ResultKey(), result);
  return MakeObjectValue(promise);
}

// Promise.resolve: a promise is answered as it is, any other value fulfils a new one.
ztval PromiseResolveBody(This, ArgOrUndefined value) {
  if (JS_IsPromise(value)) return value;
  return NewSettledPromise("fulfilled", value);
}

// The value a fulfilled promise holds stands for the promise in an iterator result; other values stand
// for themselves.
ztval SettledValue(ztval value) {
  if (!JS_IsPromise(value)) return value;
  QXObjectBase* promise = ValueAsObject(value);
  const ztval state = promise->GetOwnValue(StateKey());
  QXString* text = ValueAsString(state);
  if (text && text->view() == "rejected") ThrowValue(promise->GetOwnValue(ResultKey()));
  return promise->GetOwnValue(ResultKey());
}

// A settled promise of the iterator result the sync step answers: rejected with what the step throws.
template <class Step>
ztval ContinueAsync(Step&& step) {
  try {
    const ztval result = step();
    if (!IsObjectValue(result)) ThrowTypeError("iterator result is not an object");
    const bool done = JS_IteratorComplete(result);
    return JS_PromiseResolve(JS_CreateIterResultObject(SettledValue(JS_IteratorValue(result)), done));
  } catch (const ZTScriptException&) {
    return NewSettledPromise("rejected", GetThrownValue());
  }
}

QXObjectBase* SyncRecordOf(ztval self) {
  QXObjectBase* record = ValueAsObject(RequireObject(self)->GetOwnValue(InternName("[[SyncIteratorRecord]]")));
  if (!record) ThrowTypeError("not an async-from-sync iterator");
  return record;
}

ztval AsyncFromSyncNext(This self, ArgOrUndefined value) {
  QXObjectBase* record = SyncRecordOf(self.value);
  return ContinueAsync([&] { return JS_IteratorNext(record, value); });
}

// return(value) and throw(value): the sync iterator's method of the name when it has one; else return
// completes with the value and throw rejects with it.
template <FixedString Name, bool Rejects>
ztval AsyncFromSyncForward(This self, ArgOrUndefined value) {
  QXObjectBase* record = SyncRecordOf(self.value);
  const ztval iterator = record->GetOwnValue(InternName("[[Iterator]]"));
  ztval method = kUndefinedValue;
  try {
    method = JS_GetMethod(iterator, InternName(Name.text));
  } catch (const ZTScriptException&) {
    return NewSettledPromise("rejected", GetThrownValue());
  }
  if (method == kUndefinedValue) {
    if (Rejects) return NewSettledPromise("rejected", value);
    return JS_PromiseResolve(JS_CreateIterResultObject(value, true));
  }
  return ContinueAsync([&] { return JS_Call(iterator, method, 1, &value.value); });
}

QXObjectBase* PromiseObject() { return ValueAsObject(GetGlobalObject()->GetOwnValue(InternName("Promise"))); }
constexpr auto AsyncFromSyncIteratorPrototype = RealmObject<&VMRealm::async_from_sync_iterator_prototype>;

void MakePromiseObjects() {
  VMRealm& realm = GetVMRealm();
  realm.promise_prototype = JS_NewObject();
  MakePermanentObject(realm.promise_prototype);
  realm.async_from_sync_iterator_prototype = NewObjectWithPrototype(realm.async_iterator_prototype);
  MakePermanentObject(realm.async_from_sync_iterator_prototype);
  QXObjectBase* promise = JS_NewObject();
  promise->DefineOwnValue(InternName("prototype"), MakeObjectValue(realm.promise_prototype), kAttrPrototype);
  realm.promise_prototype->DefineOwnValue(InternName("constructor"), MakeObjectValue(promise), kAttrMethod);
  realm.promise_prototype->DefineOwnValue(GetWellKnownSymbols().to_string_tag, MakeStringValueFromCString("Promise"),
                                          kAttrLengthOrName);
  GetGlobalObject()->DefineOwnValue(InternName("Promise"), MakeObjectValue(promise), kAttrMethod);
}

constexpr Builtin kPromiseBuiltins[] = {
    Bind<PromiseResolveBody, "resolve", "value">().On(PromiseObject).WithAttributes(kAttrMethod),
    Bind<AsyncFromSyncNext, "next", "value">().On(AsyncFromSyncIteratorPrototype).WithAttributes(kAttrMethod),
    Bind<AsyncFromSyncForward<"return", false>, "return", "value">()
        .On(AsyncFromSyncIteratorPrototype)
        .WithAttributes(kAttrMethod),
    Bind<AsyncFromSyncForward<"throw", true>, "throw", "value">()
        .On(AsyncFromSyncIteratorPrototype)
        .WithAttributes(kAttrMethod),
};

}  // namespace

extern const BuiltinFamily kJSPromiseFamily = {"Promise", FunctionLanguage::JavaScript, MakePromiseObjects,
                                               kPromiseBuiltins};

}  // namespace zt
