// Iterator records over native iterators, IteratorClose's completion rules, AddEntriesFromIterable's
// completions, and the async-from-sync iterator over the least Promise.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ecmascript/js_iterator_data.h"
#include "realm_test_support.h"
#include "script/registry.h"

namespace zt {
namespace iterators_test {
namespace {

using testing_support::RealmTest;

// What the native iterator methods saw.
struct Seen {
  // Starts at -1 so that a next that never ran can be told from one called with no arguments,
  // which stores 0.
  int32_t next_argc = -1;
  // Counts calls across a whole test, including those that end in a throw.
  int32_t return_calls = 0;
  std::vector<std::string> added;
};
// The native routines are plain function pointers and cannot capture anything, so they report
// here. Only SetUp clears it, so counts add up over the cases within one test.
Seen seen;

// Looks at own properties only. The value has to be an object, since the pointer is used without a
// check.
ztval OwnOf(ztval self, const char* name) { return ValueAsObject(self)->GetOwnValue(InternName(name)); }

// next over own "0" .. "count-1", advancing own "index".
ztval CountingNext(ztval self, ztval, int32_t argc, const ztval*) {
  seen.next_argc = argc;
  // The position lives on the iterable and not in the iterator record, so a second record over the
  // same object goes on where the first one stopped.
  const int32_t index = AsInt32(OwnOf(self, "index"));
  // The index is not moved at the end, so further calls keep answering done.
  if (index >= AsInt32(OwnOf(self, "count"))) return JS_CreateIterResultObject(kUndefinedValue, true);
  // With index 0 and count 2, this stores 1 and the next line hands out own "0"; after own "1" the
  // index is 2 and the iteration is done.
  ValueAsObject(self)->SetOwnValue(InternName("index"), MakeInt32Value(index + 1));
  return JS_CreateIterResultObject(OwnOf(self, std::to_string(index).c_str()), false);
}

ztval ReturnSelf(ztval self, ztval, int32_t, const ztval*) { return self; }
ztval ReturnFive(ztval, ztval, int32_t, const ztval*) { return MakeInt32Value(5); }

// return: own "mode" 0 answers an object, 1 answers 1, 2 throws "from return".
ztval ModalReturn(ztval self, ztval, int32_t, const ztval*) {
  // Counted before the mode is looked at, so a return that throws is counted as well.
  ++seen.return_calls;
  switch (AsInt32(OwnOf(self, "mode"))) {
    case 0: return MakeObjectValue(JS_NewObject());
    case 1: return MakeInt32Value(1);
    default: ThrowValue(MakeStringValueFromCString("from return"));
  }
}

ztval RecordingAdder(ztval self, ztval, int32_t argc, const ztval* argv) {
  // Reads two arguments without looking at argc, so it must be called with a key and a value. The
  // pair "a", 1 is recorded as "a=1".
  seen.added.push_back(JS_ToString(argv[0])->text() + "=" + JS_ToString(argv[1])->text());
  return kUndefinedValue;
}

ztval ThrowingAdder(ztval, ztval, int32_t, const ztval*) { ThrowTypeError("adder refused"); }

class IteratorsTest : public RealmTest {
 protected:
  void SetUp() override {
    RealmTest::SetUp();
    // Without this, calls counted in one test would leak into the next.
    seen = Seen{};
  }
  static ztval Native(NativeRoutine routine) {
    return MakeObjectValue(CreateNativeFunctionObject(routine, 0, false, "f"));
  }
  // An iterable that is its own iterator over the items; return_mode -1 gives it no "return".
  static ztval Iterable(std::vector<ztval> items, int32_t return_mode = -1) {
    QXObjectBase* o = JS_NewObject();
    // The items go under "0", "1" and so on; together with "count" and "index" below they are all
    // the state CountingNext works from.
    for (size_t i = 0; i < items.size(); ++i) o->SetOwnValue(InternIndexName(static_cast<int64_t>(i)), items[i]);
    o->SetOwnValue(InternName("count"), MakeInt32Value(static_cast<int32_t>(items.size())));
    o->SetOwnValue(InternName("index"), MakeInt32Value(0));
    o->SetOwnValue(InternName("next"), Native(CountingNext));
    // The iterator method answers its receiver, so the record's [[Iterator]] is this same object
    // and a test can change the iterator through either one.
    o->SetOwnValue(GetWellKnownSymbols().iterator, Native(ReturnSelf));
    // "mode" and "return" are set together, because ModalReturn reads "mode" as an int32 on each
    // call.
    if (return_mode >= 0) {
      o->SetOwnValue(InternName("mode"), MakeInt32Value(return_mode));
      o->SetOwnValue(InternName("return"), Native(ModalReturn));
    }
    return MakeObjectValue(o);
  }
  static ztval Pair(const char* k, ztval v) {
    const ztval items[] = {Str(k), v};
    return JS_CreateArrayFromList(items);
  }
  // The completion must be a record object; a bare value such as a number has no [[Value]] to
  // read.
  static ztval CompletionValue(ztval completion) {
    return ValueAsObject(completion)->GetOwnValue(InternName("[[Value]]"));
  }
};

TEST_F(IteratorsTest, RecordsStepAndCollect) {
  const ztval iterable = Iterable({MakeInt32Value(1), Str("two")});
  QXObjectBase* record = JS_GetIterator(iterable, IteratorHint::Sync);
  EXPECT_EQ(record->GetOwnValue(InternName("[[Iterator]]")), iterable);
  EXPECT_EQ(record->GetOwnValue(InternName("[[Done]]")), MakeBoolValue(false));
  // Uses up the first item and passes no value, so the routine sees argc 0; the call with 7 below
  // makes it 1.
  JS_IteratorNext(record);
  EXPECT_EQ(seen.next_argc, 0);
  const ztval second = JS_IteratorNext(record, MakeInt32Value(7));
  EXPECT_EQ(seen.next_argc, 1);
  EXPECT_EQ(Text(JS_IteratorValue(second)), "two");
  // Two calls have moved the index to the count of 2, so the step answers plain false instead of a
  // result object.
  EXPECT_EQ(JS_IteratorStep(record), MakeBoolValue(false));

  std::vector<ztval> list;
  // The null in the middle is an ordinary item: it must neither end the list nor be dropped.
  JS_IterableToList(list, Iterable({MakeInt32Value(4), kNullValue, Str("x")}));
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[1], kNullValue);

  // Result objects list done before value.
  const ztval result = JS_CreateIterResultObject(MakeInt32Value(1), true);
  // The arguments are given value first, so the key order has to be checked on the shape itself.
  const auto keys = ValueAsObject(result)->GetShapeKeys();
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_STREQ(GetNameText(keys[0]), "done");
  EXPECT_STREQ(GetNameText(keys[1]), "value");
}

TEST_F(IteratorsTest, GetIteratorAndNextFailures) {
  QXObjectBase* bad = JS_NewObject();
  // An iterator method that answers a number is reported with the same text as an object that has
  // no such method, which the next check covers for the async hint.
  bad->SetOwnValue(GetWellKnownSymbols().iterator, Native(ReturnFive));
  EXPECT_EQ(ErrorText(Caught([&] { JS_GetIterator(MakeObjectValue(bad), IteratorHint::Sync); })),
            "TypeError: value is not iterable");
  EXPECT_EQ(ErrorText(Caught([&] { JS_GetIterator(MakeObjectValue(JS_NewObject()), IteratorHint::Async); })),
            "TypeError: value is not iterable");
  QXObjectBase* five_next = ValueAsObject(Iterable({}));
  // Getting the iterator still succeeds with this next; its answer of 5 is refused only when the
  // record is stepped.
  five_next->SetOwnValue(InternName("next"), Native(ReturnFive));
  QXObjectBase* record = JS_GetIterator(MakeObjectValue(five_next), IteratorHint::Sync);
  EXPECT_EQ(ErrorText(Caught([&] { JS_IteratorNext(record); })), "TypeError: iterator next value is not an object");

  // "done" is read as an own property: an inherited one reads as missing.
  QXObjectBase* prototype = JS_NewObject();
  prototype->SetOwnValue(InternName("done"), MakeBoolValue(true));
  QXObjectBase* inherits = JS_NewObject();
  inherits->SetPrototype(prototype);
  EXPECT_EQ(ErrorText(Caught([&] { JS_IteratorComplete(MakeObjectValue(inherits)); })),
            "ReferenceError: Variable is undefined");
  // A missing "value" comes back as the unset value without an error, while a missing "done"
  // throws, just as JS_ToBoolean does for the unset value.
  EXPECT_EQ(JS_IteratorValue(MakeObjectValue(inherits)), kUnsetValue);
}

TEST_F(IteratorsTest, IteratorCloseCompletionRules) {
  // A bare value stands for a normal completion; no record is needed around it.
  const ztval normal = MakeInt32Value(3);
  const ztval thrown = JS_ThrowCompletion(Str("original"));

  QXObjectBase* without_return = JS_GetIterator(Iterable({}), IteratorHint::Sync);
  // With no "return" to call, the completion is handed back unchanged, and a throw completion is
  // returned rather than thrown.
  EXPECT_EQ(JS_IteratorClose(without_return, thrown), thrown);

  QXObjectBase* object_return = JS_GetIterator(Iterable({}, 0), IteratorHint::Sync);
  // The object that "return" answers is dropped; the result is the completion passed in.
  EXPECT_EQ(JS_IteratorClose(object_return, normal), normal);
  EXPECT_EQ(JS_IteratorClose(object_return, thrown), thrown);
  EXPECT_EQ(seen.return_calls, 2);

  QXObjectBase* number_return = JS_GetIterator(Iterable({}, 1), IteratorHint::Sync);
  // With a normal completion, a "return" that answers 1 is an error of its own.
  EXPECT_EQ(ErrorText(Caught([&] { JS_IteratorClose(number_return, normal); })), "TypeError: 7.4.6 IteratorClose");

  QXObjectBase* throwing_return = JS_GetIterator(Iterable({}, 2), IteratorHint::Sync);
  // When both sides fail, the value of the throw completion wins over what "return" threw. With
  // the normal completion on the next line, the error from "return" gets out.
  EXPECT_EQ(Text(Caught([&] { JS_IteratorClose(throwing_return, thrown); })), "original");
  EXPECT_EQ(Text(Caught([&] { JS_IteratorClose(throwing_return, normal); })), "from return");
  // The exceptions above passed through native calls, and each of those must have taken its level
  // off the depth again.
  EXPECT_EQ(GetVMErrorState().native_call_depth, 0);

  QXObjectBase* not_callable = JS_GetIterator(Iterable({}), IteratorHint::Sync);
  // The record's iterator is given a "return" of 3. A missing "return" is skipped, but one that is
  // present and not callable is a TypeError.
  ValueAsObject(not_callable->GetOwnValue(InternName("[[Iterator]]")))->SetOwnValue(InternName("return"), normal);
  EXPECT_EQ(ErrorText(Caught([&] { JS_IteratorClose(not_callable, normal); })),
            "TypeError: ES2020 - 7.3.10 - Function not a callable value");
}

TEST_F(IteratorsTest, AddEntriesFromIterableCompletions) {
  QXObjectBase* target = JS_NewObject();
  const ztval entries = Iterable({Pair("a", MakeInt32Value(1)), Pair("b", MakeInt32Value(2))}, 0);
  EXPECT_EQ(JS_AddEntriesFromIterable(target, entries, Native(RecordingAdder)), MakeObjectValue(target));
  EXPECT_EQ(seen.added, (std::vector<std::string>{"a=1", "b=2"}));
  EXPECT_EQ(seen.return_calls, 0);  // ran to its end: nothing to close

  // The first pair reaches the adder, the 5 stops the loop, and the pair "c" is not read.
  const ztval with_number = Iterable({Pair("a", MakeInt32Value(1)), MakeInt32Value(5), Pair("c", kNullValue)}, 0);
  const ztval completion = JS_AddEntriesFromIterable(target, with_number, Native(RecordingAdder));
  // The failure is returned as a throw completion and not thrown, because "return" answers an
  // object here and the close succeeds.
  ASSERT_TRUE(IsAbruptCompletionValue(completion));
  EXPECT_EQ(ErrorText(CompletionValue(completion)), "TypeError: ES2020 - 23.1.1.2 - 4.d.ii - Item was not an object");
  EXPECT_EQ(seen.return_calls, 1);
  // Two entries come from the first run and one, "a=1", from this run, so the 5 did not reach the
  // adder.
  EXPECT_EQ(seen.added.size(), 3u);

  // An error thrown by the adder ends the loop like a bad item does: it becomes the completion and
  // the iterator is closed, which makes two calls of "return" so far.
  const ztval refused = JS_AddEntriesFromIterable(target, Iterable({Pair("z", kNullValue)}, 0), Native(ThrowingAdder));
  EXPECT_EQ(ErrorText(CompletionValue(refused)), "TypeError: adder refused");
  EXPECT_EQ(seen.return_calls, 2);
  EXPECT_EQ(GetVMErrorState().native_call_depth, 0);

  // A return that throws while the loop ends abruptly: the loop's completion is thrown.
  EXPECT_EQ(ErrorText(Caught(
                [&] { JS_AddEntriesFromIterable(target, Iterable({MakeInt32Value(1)}, 2), Native(RecordingAdder)); })),
            "TypeError: ES2020 - 23.1.1.2 - 4.d.ii - Item was not an object");
  // The first run has already used up these entries, so no item is left to add. That the error
  // still comes shows the adder is checked without waiting for an item.
  EXPECT_EQ(ErrorText(Caught([&] { JS_AddEntriesFromIterable(target, entries, MakeInt32Value(1)); })),
            "TypeError: adder must be callable");
}

TEST_F(IteratorsTest, CompletionRecordValues) {
  // A value that is not an object, or an object without a [[Type]], counts as a normal result,
  // which lets callers pass bare values where a completion is expected.
  EXPECT_FALSE(IsAbruptCompletionValue(MakeInt32Value(4)));
  EXPECT_FALSE(IsAbruptCompletionValue(MakeObjectValue(JS_NewObject())));
  QXObjectBase* record = JS_NewObject();
  // One record is reused and only its [[Type]] changes, so the answer depends on that field alone:
  // 0 and 3 are normal, 1 and 4 are abrupt.
  for (const auto& [type, abrupt] : {std::pair{0, false}, {3, false}, {1, true}, {4, true}}) {
    record->SetOwnValue(InternName("[[Type]]"), MakeInt32Value(type));
    EXPECT_EQ(IsAbruptCompletionValue(MakeObjectValue(record)), abrupt) << type;
  }
  // This makes the error object and returns it without throwing, so no Caught is needed.
  const ztval error = JS_NewTypeError("made");
  EXPECT_EQ(ErrorText(error), "TypeError: made");
  EXPECT_EQ(ValueAsObject(JS_ThrowCompletion(kNullValue))->GetOwnValue(InternName("[[Target]]")), kNullValue);
}

TEST_F(IteratorsTest, ForInStateWalksEnumerableStringKeys) {
  QXObjectBase* prototype = JS_NewObject();
  // An enumerable string key, so the only reason for it to be left out below is that it sits on
  // the prototype.
  prototype->SetOwnValue(InternName("inherited"), MakeInt32Value(0));
  QXObjectBase* o = JS_NewObject();
  o->SetPrototype(prototype);
  o->SetOwnValue(InternName("a"), MakeInt32Value(1));
  o->DefineOwnValue(InternName("hidden"), MakeInt32Value(2), kAttrMethod);  // not enumerable
  o->SetOwnValue(GetWellKnownSymbols().iterator, MakeInt32Value(3));
  o->SetOwnValue(InternName("b"), MakeInt32Value(4));
  auto* data = new JSIteratorObjectData(o);
  // The wrapper value must lead back to the very same data object, and not to a copy with its own
  // position.
  JSIteratorObjectData* behind_wrapper = TaggedCast<JSIteratorObjectData, NativeStep::TagMatch>(data->wrapper());
  EXPECT_EQ(behind_wrapper, data);
  // Next answers something that tests false once the keys run out, which ends the loop. The keys
  // come in the order they were added.
  std::vector<std::string> keys;
  while (const auto key = data->enumerator().Next()) keys.push_back(GetNameText(*key));
  EXPECT_EQ(keys, (std::vector<std::string>{"a", "b"}));
}

TEST_F(IteratorsTest, AsyncFromSyncIteratorOverSettledPromises) {
  // The async iterator answers with promises, so their builtins are registered before the first
  // one is made.
  RegisterBuiltinFamily(kJSPromiseFamily);
  const auto state = [](ztval promise) { return AsInt32(OwnOf(promise, "[[PromiseState]]")); };
  // It has only the sync iterator method, so the async hint falls back to it and wraps the result.
  const ztval iterable = Iterable({Str("v")});
  QXObjectBase* record = JS_GetIterator(iterable, IteratorHint::Async);
  const ztval async_iterator = record->GetOwnValue(InternName("[[Iterator]]"));
  EXPECT_EQ(ValueAsObject(async_iterator)->GetPrototype(), GetVMRealm().async_from_sync_iterator_prototype);
  // The wrapper keeps the sync record in an own property, and the end of this test reaches into it
  // to change how the wrapper steps.
  QXObjectBase* sync_record = ValueAsObject(OwnOf(async_iterator, "[[SyncIteratorRecord]]"));
  ASSERT_NE(sync_record, nullptr);
  EXPECT_EQ(sync_record->GetOwnValue(InternName("[[Iterator]]")), iterable);

  const ztval first = JS_IteratorNext(record);
  ASSERT_TRUE(JS_IsPromise(first));
  // The state is read right after the call with no jobs run in between, so the promise must
  // already be settled when it is returned.
  EXPECT_EQ(state(first), 1);  // fulfilled
  const ztval result = OwnOf(first, "[[PromiseResult]]");
  EXPECT_EQ(Text(JS_IteratorValue(result)), "v");
  EXPECT_FALSE(JS_IteratorComplete(result));
  // The single item is used up, so the second step is fulfilled as well, with a result whose done
  // is true.
  EXPECT_TRUE(JS_IteratorComplete(OwnOf(JS_IteratorNext(record), "[[PromiseResult]]")));

  // throw without a sync "throw" rejects with the value.
  const ztval rejected = CallMethod(async_iterator, "throw", {Str("why")});
  EXPECT_EQ(state(rejected), 2);  // rejected
  EXPECT_EQ(Text(OwnOf(rejected, "[[PromiseResult]]")), "why");

  // return without a sync "return" completes with the value.
  const ztval returned = CallMethod(async_iterator, "return", {Str("r")});
  EXPECT_EQ(state(returned), 1);
  EXPECT_EQ(Text(JS_IteratorValue(OwnOf(returned, "[[PromiseResult]]"))), "r");
  EXPECT_TRUE(JS_IteratorComplete(OwnOf(returned, "[[PromiseResult]]")));
  // A sync next that throws rejects instead of throwing.
  QXObjectBase* thrower = JS_NewObject();
  // This object only carries the function, which is moved into a sync record further down.
  thrower->SetOwnValue(InternName("next"), MakeObjectValue(CreateNativeFunctionObject(
                                               [](ztval, ztval, int32_t, const ztval*) -> ztval {
                                                 ThrowValue(MakeStringValueFromCString("broken"));
                                               },
                                               0, false, "next")));
  // Wraps a sync record directly instead of asking for one with the async hint.
  QXObjectBase* throwing_record = JS_CreateAsyncFromSyncIterator(
      ValueAsObject(MakeObjectValue(JS_GetIterator(Iterable({}), IteratorHint::Sync))));
  // The record keeps the next method it steps with, so the replacement goes into [[NextMethod]];
  // it takes effect without touching the iterator's own "next".
  ValueAsObject(OwnOf(MakeObjectValue(ValueAsObject(throwing_record->GetOwnValue(InternName("[[Iterator]]")))),
                      "[[SyncIteratorRecord]]"))
      ->SetOwnValue(InternName("[[NextMethod]]"), thrower->GetOwnValue(InternName("next")));
  const ztval broken = JS_IteratorNext(throwing_record);
  EXPECT_EQ(state(broken), 2);
  EXPECT_EQ(Text(OwnOf(broken, "[[PromiseResult]]")), "broken");

  // PromiseResolve hands a promise back as it is.
  EXPECT_EQ(JS_PromiseResolve(first), first);
  // A value that is not a promise gets a new one, made with the usual Promise prototype.
  EXPECT_EQ(ValueAsObject(JS_PromiseResolve(MakeInt32Value(1)))->GetPrototype(), PrototypeOf("Promise"));
}

}  // namespace
}  // namespace iterators_test
}  // namespace zt
