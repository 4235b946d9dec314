// Iterator records and the iterator operations over them, completion records (abrupt completions
// carried as values through native code), AddEntriesFromIterable and PromiseResolve.
//
// An iterator record is an ordinary object with own "[[Iterator]]", "[[NextMethod]]" and "[[Done]]"; a
// completion record one with own "[[Type]]" (4 is throw; 0 and 3 are normal), "[[Value]]" and
// "[[Target]]".
#pragma once

#include <cstdint>
#include <vector>

#include "core/script_object.h"
#include "core/ztval.h"

namespace zt {

inline constexpr int32_t kCompletionThrow = 4;

// Hint 0 sync, 1 async (an object with only Symbol.iterator gets an async-from-sync iterator). Without
// a method (undefined) the object's own well-known method is used; TypeError when it has none or it
// answers a non-object.
enum class IteratorHint : int32_t { Sync = 0, Async = 1 };
QXObjectBase* JS_GetIterator(ztval object, IteratorHint hint, ztval method = kUndefinedValue);
// Calls next with no argument when the value is undefined, else with the value.
ztval JS_IteratorNext(QXObjectBase* record, ztval value = kUndefinedValue);
// Own "done" and "value" of a result object, read without [[Get]]: an absent "done" throws
// ReferenceError, an absent "value" reads unset.
bool JS_IteratorComplete(ztval result);
ztval JS_IteratorValue(ztval result);
// The next result object, or false when done.
ztval JS_IteratorStep(QXObjectBase* record);
void JS_IterableToList(std::vector<ztval>& out, ztval object, ztval method = kUndefinedValue);
// Calls the iterator's "return" and answers the completion given; throws a throw completion's value
// when "return" also completed abruptly, or the value "return" threw.
ztval JS_IteratorClose(QXObjectBase* record, ztval completion);
// Calls adder(key, value) with this = target for every [key, value] item; answers the target, or the
// (throw) completion the loop ended with after closing the iterator.
ztval JS_AddEntriesFromIterable(QXObjectBase* target, ztval iterable, ztval adder);
// An ordinary object with own "done" then "value".
ztval JS_CreateIterResultObject(ztval value, bool done);
QXObjectBase* JS_CreateAsyncFromSyncIterator(QXObjectBase* sync_record);

ztval JS_ThrowCompletion(ztval value);
ztval JS_ThrowTypeErrorCompletion(const char* message);
// A TypeError object made by the TypeError constructor; not thrown.
ztval JS_NewTypeError(const char* message);
bool IsAbruptCompletionValue(ztval v);

// Promise.resolve of the global Promise, called with the value.
ztval JS_PromiseResolve(ztval value);
// An object with an own "[[PromiseState]]".
bool JS_IsPromise(ztval value);
// A capability record ("[[Promise]]", "[[Resolve]]", "[[Reject]]") of a new promise of the constructor;
// TypeError when it is not a constructor.
QXObjectBase* JS_NewPromiseCapability(ztval constructor);
// The value itself when it is a promise whose "constructor" is the constructor, else a new promise of the
// constructor resolved with it.
ztval JS_PromiseResolveWithConstructor(ztval constructor, ztval value);
// Registers the handlers on the promise (running one at once when the promise is settled); answers the
// capability's promise, or undefined without a capability.
ztval JS_PerformPromiseThen(ztval promise, ztval on_fulfilled, ztval on_rejected, ztval capability);

}  // namespace zt
