// Iterator operations, completion records, and the iterator prototypes every built-in iterator inherits from.
#include "ecmascript/js_iterators.h"

#include "core/boxes.h"
#include "core/error_texts.h"
#include "core/function.h"
#include "core/js_conversions.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/vm_state.h"
#include "ecmascript/error_texts.h"
#include "ecmascript/js_errors.h"
#include "ecmascript/js_operations.h"
#include "ecmascript/js_realm.h"
#include "script/binding.h"
#include "script/registry.h"

namespace zt {

namespace {

// Runs the iterator protocol over ordinary objects that keep their internal state in own
// properties with bracketed names. JS_GetIterator produces a record, and stepping, list building
// and entry adding all advance it through JS_IteratorNext. Script errors travel in two forms: as
// C++ exceptions, or as throw completions made by Guarded, which JS_IteratorClose turns back into
// exceptions where needed. The end of the code sets up the two realm prototypes whose symbol
// methods return their receiver.
KeyId IteratorKey() { return InternName("[[Iterator]]"); }
KeyId NextMethodKey() { return InternName("[[NextMethod]]"); }
KeyId DoneKey() { return InternName("[[Done]]"); }
KeyId TypeKey() { return InternName("[[Type]]"); }
KeyId ValueKey() { return InternName("[[Value]]"); }

// The own value under a name, unset when the name was never interned or the object lacks it.
ztval OwnValueByName(QXObjectBase* object, const char* name) {
  const auto key = FindName(name);
  return key ? object->GetOwnValue(*key) : kUnsetValue;
}

QXObjectBase* NewIteratorRecord(QXObjectBase* iterator) {
  QXObjectBase* record = JS_NewObject();
  record->SetOwnValue(IteratorKey(), MakeObjectValue(iterator));
  // The next method is read once, here. Later steps call the stored one, so a script that replaces
  // iterator.next during a loop does not change that loop.
  record->SetOwnValue(NextMethodKey(), JS_GetByName(iterator, "next"));
  record->SetOwnValue(DoneKey(), MakeBoolValue(false));
  return record;
}

// Tells a throw completion from any other value. An object without the type property reads unset
// and is ruled out before the number conversion.
bool IsThrowCompletion(ztval v) {
  QXObjectBase* object = ValueAsObject(v);
  if (!object) return false;
  const ztval type = object->GetOwnValue(TypeKey());
  return type != kUnsetValue && ToNumberAsInt(type) == kCompletionThrow;
}

// Runs the step inside a native-call frame; a script exception it raises becomes a throw completion.
template <class Step>
ztval Guarded(Step&& step) {
  NativeCallFrame frame;
  EnterNativeCall(frame, false);
  ztval result;
  try {
    result = step();
  } catch (const ZTScriptException&) {
    // The frame is left on this path too, before the thrown value is wrapped, so entering and
    // leaving stay paired whether or not the step throws.
    LeaveNativeCall(frame);
    return JS_ThrowCompletion(GetThrownValue());
  }
  LeaveNativeCall(frame);
  return result;
}

}  // namespace

QXObjectBase* JS_GetIterator(ztval object, IteratorHint hint, ztval method) {
  // A method passed by the caller skips the lookup altogether, whatever the hint.
  if (method == kUndefinedValue) {
    if (hint == IteratorHint::Async) {
      method = JS_GetMethod(object, GetWellKnownSymbols().async_iterator);
      if (method == kUndefinedValue) {
        const ztval sync_method = JS_GetMethod(object, GetWellKnownSymbols().iterator);
        if (JS_IsCallable(sync_method)) {
          // The recursive call gets the method already found, so it does no second lookup. Its
          // sync record is then wrapped, and the caller receives a record for the wrapping
          // iterator.
          return JS_CreateAsyncFromSyncIterator(JS_GetIterator(object, IteratorHint::Sync, sync_method));
        }
      }
    } else {
      method = JS_GetMethod(object, GetWellKnownSymbols().iterator);
    }
  }
  // Also reached from the async branch when neither symbol gave a usable method, since method is
  // then still undefined.
  if (method == kUndefinedValue) ThrowTypeError(kNotIterable);
  QXObjectBase* iterator = ValueAsObject(JS_Call(object, method, 0, nullptr));
  if (!iterator) ThrowTypeError(kNotIterable);
  return NewIteratorRecord(iterator);
}

ztval JS_IteratorNext(QXObjectBase* record, ztval value) {
  const ztval iterator = record->GetOwnValue(IteratorKey());
  const ztval next = record->GetOwnValue(NextMethodKey());
  // An explicit undefined cannot be told from an omitted value: both call next with zero
  // arguments.
  const ztval result =
      value == kUndefinedValue ? JS_Call(iterator, next, 0, nullptr) : JS_Call(iterator, next, 1, &value);
  if (!IsObjectValue(result)) ThrowTypeError(kIteratorResultNotObject);
  return result;
}

bool JS_IteratorComplete(ztval result) { return JS_ToBoolean(OwnValueByName(RequireObject(result), "done")); }

ztval JS_IteratorValue(ztval result) { return OwnValueByName(RequireObject(result), "value"); }

// False is an unambiguous end mark, because JS_IteratorNext throws unless the result is an object.
ztval JS_IteratorStep(QXObjectBase* record) {
  const ztval result = JS_IteratorNext(record);
  return JS_IteratorComplete(result) ? MakeBoolValue(false) : result;
}

void JS_IterableToList(std::vector<ztval>& out, ztval object, ztval method) {
  QXObjectBase* record = JS_GetIterator(object, IteratorHint::Sync, method);
  // Items are appended after whatever the vector already holds. An iterator giving 1, 2 and then
  // done adds 1 and 2; a value on the done result is dropped.
  for (ztval next; (next = JS_IteratorStep(record)) != MakeBoolValue(false);) out.push_back(JS_IteratorValue(next));
}

ztval JS_IteratorClose(QXObjectBase* record, ztval completion) {
  const ztval iterator = record->GetOwnValue(IteratorKey());
  const ztval ret = JS_GetByName(JS_ToObject(iterator), "return");
  // Without a return method there is nothing to call. The completion goes back as a value even
  // when it is a throw, so callers have to test the answer.
  if (ret == kUndefinedValue || ret == kNullValue) return completion;
  if (!JS_IsCallable(ret)) ThrowTypeError(kNotCallable);
  // Guarded holds back an error from return, so that it can be weighed against the completion
  // already pending.
  const ztval inner = Guarded([&] { return JS_Call(iterator, ret, 0, nullptr); });
  if (IsAbruptCompletionValue(inner)) {
    // The earlier error wins: if the loop ended with throw A and return throws B, A is raised. B
    // is raised only when the completion was not a throw.
    if (IsThrowCompletion(completion)) ThrowValue(ValueAsObject(completion)->GetOwnValue(ValueKey()));
    if (IsThrowCompletion(inner)) ThrowValue(ValueAsObject(inner)->GetOwnValue(ValueKey()));
  }
  if (!IsObjectValue(inner)) ThrowTypeError("7.4.6 IteratorClose");
  return completion;
}

ztval JS_AddEntriesFromIterable(QXObjectBase* target, ztval iterable, ztval adder) {
  if (!JS_IsCallable(adder)) ThrowTypeError("adder must be callable");
  QXObjectBase* record = JS_GetIterator(MakeObjectValue(RequireObject(iterable)), IteratorHint::Sync);
  ztval completion = kUndefinedValue;
  for (;;) {
    // Errors from next, or from reading its result, leave as exceptions without closing the
    // iterator. Only a failure in handling an item breaks out to the close below.
    const ztval next = JS_IteratorNext(record);
    if (JS_IteratorComplete(next)) return MakeObjectValue(target);
    QXObjectBase* item = ValueAsObject(JS_IteratorValue(next));
    if (!item) {
      completion = JS_ThrowTypeErrorCompletion("ES2020 - 23.1.1.2 - 4.d.ii - Item was not an object");
      break;
    }
    // The names are interned: an array item answers its elements under them.
    const ztval k = Guarded([&] { return JS_Get(item, InternName("0")); });
    // The first failure ends the work on an item: if reading "0" throws, "1" is not read and the
    // adder is not called. An item ["a", 1] gives k = "a" and v = 1.
    if (IsAbruptCompletionValue(k)) {
      completion = k;
      break;
    }
    const ztval v = Guarded([&] { return JS_Get(item, InternName("1")); });
    if (IsAbruptCompletionValue(v)) {
      completion = v;
      break;
    }
    const ztval arguments[] = {k, v};
    const ztval status = Guarded([&] { return JS_Call(MakeObjectValue(target), adder, 2, arguments); });
    if (IsAbruptCompletionValue(status)) {
      completion = status;
      break;
    }
  }
  // Reached only through a break, so the completion here is an abrupt one, not the initial
  // undefined.
  return JS_IteratorClose(record, completion);
}

ztval JS_CreateIterResultObject(ztval value, bool done) {
  QXObjectBase* result = JS_NewObject();
  result->SetOwnValue(InternName("done"), MakeBoolValue(done));
  result->SetOwnValue(InternName("value"), value);
  return MakeObjectValue(result);
}

QXObjectBase* JS_CreateAsyncFromSyncIterator(QXObjectBase* sync_record) {
  QXObjectBase* iterator = JS_NewObject();
  // The prototype has to be in place before NewIteratorRecord runs, because that reads next from
  // this object, which has no own one.
  iterator->SetPrototype(GetVMRealm().async_from_sync_iterator_prototype);
  iterator->SetOwnValue(InternName("[[SyncIteratorRecord]]"), MakeObjectValue(sync_record));
  return NewIteratorRecord(iterator);
}

ztval JS_ThrowCompletion(ztval value) {
  QXObjectBase* completion = JS_NewObject();
  completion->SetOwnValue(TypeKey(), MakeInt32Value(kCompletionThrow));
  completion->SetOwnValue(ValueKey(), value);
  completion->SetOwnValue(InternName("[[Target]]"), kNullValue);
  return MakeObjectValue(completion);
}

ztval JS_NewTypeError(const char* message) {
  const ztval text = MakeStringValueFromCString(message);
  return TypeError(ArgOrUndefined{text});
}

ztval JS_ThrowTypeErrorCompletion(const char* message) { return JS_ThrowCompletion(JS_NewTypeError(message)); }

bool IsAbruptCompletionValue(ztval v) {
  QXObjectBase* object = ValueAsObject(v);
  return object && object->IsAbruptCompletion();
}

// Looks up Promise and its resolve as own properties on each call, so a replaced global is picked
// up. Promise is passed as the receiver of resolve.
ztval JS_PromiseResolve(ztval value) {
  QXObjectBase* global = GetVMRealm().global_object;
  const ztval promise = OwnValueByName(global, "Promise");
  QXObjectBase* promise_object = ValueAsObject(promise);
  const ztval resolve = promise_object ? OwnValueByName(promise_object, "resolve") : kUnsetValue;
  return JS_Call(promise, resolve, 1, &value);
}

bool JS_IsPromise(ztval value) {
  QXObjectBase* object = ValueAsObject(value);
  return object && OwnValueByName(object, "[[PromiseState]]") != kUnsetValue;
}

// ---- %IteratorPrototype% and %AsyncIteratorPrototype%

namespace {

ztval ReturnThis(This self) { return self.value; }

void MakeIteratorPrototypes() {
  VMRealm& realm = GetVMRealm();
  realm.iterator_prototype = JS_NewObject();
  MakePermanentObject(realm.iterator_prototype);
  realm.async_iterator_prototype = JS_NewObject();
  MakePermanentObject(realm.async_iterator_prototype);
}

// The prototypes exist only at run time while the table below is constexpr, so its entries name
// accessors instead of objects; the symbol keys are functions for the same reason.
constexpr auto IteratorPrototype = RealmObject<&VMRealm::iterator_prototype>;
constexpr auto AsyncIteratorPrototype = RealmObject<&VMRealm::async_iterator_prototype>;
KeyId IteratorSymbol() { return GetWellKnownSymbols().iterator; }
KeyId AsyncIteratorSymbol() { return GetWellKnownSymbols().async_iterator; }

// Each prototype's well-known iterator method answers its this: an iterator is its own iterable.
constexpr Builtin kIteratorPrototypeBuiltins[] = {
    Bind<ReturnThis, "[Symbol.iterator]">()
        .On(IteratorPrototype)
        .WithKey(IteratorSymbol)
        .WithFunctionName("")
        .WithAttributes(kAttrMethod),
    Bind<ReturnThis, "[Symbol.asyncIterator]">()
        .On(AsyncIteratorPrototype)
        .WithKey(AsyncIteratorSymbol)
        .WithFunctionName("")
        .WithAttributes(kAttrMethod),
};

}  // namespace

// Pairs the maker with the table: the entries target realm objects that MakeIteratorPrototypes
// creates, so it has to run before they are installed.
extern const BuiltinFamily kJSIteratorPrototypesFamily = {"IteratorPrototypes", FunctionLanguage::JavaScript,
                                                          MakeIteratorPrototypes, kIteratorPrototypeBuiltins};

}  // namespace zt
