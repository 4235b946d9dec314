// The builtin frame (attribute bytes, hidden slots, the test host), Object's statics, the Array Iterator,
// and Array methods under callbacks that fight back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "realm_test_support.h"
#include "script/slow_paths.h"
#include "table_notation.h"

namespace zt {
namespace {

using testing_support::Parse;
using testing_support::RealmTest;
using testing_support::Write;

// Tests reach the builtins through the properties a script would use, so both the installation of
// a function and its behaviour are covered. Results are mostly compared as the text that Write
// produces, which shows structure and quoting at once.
class ArrayObjectTest : public RealmTest {
 protected:
  // Looks the function up on the global Object for each call and passes Object itself as the
  // receiver, as the expression Object.name(...) would.
  static ztval ObjectStatic(const char* name, std::initializer_list<ztval> args) {
    return Call(Prop(GlobalValue("Object"), name), GlobalValue("Object"), args);
  }
  // Reads from the prototype directly, so the function can be applied to receivers that do not
  // inherit from Array.prototype.
  static ztval ArrayPrototypeMember(const char* name) { return Prop(MakeObjectValue(PrototypeOf("Array")), name); }
  // Gives the raw byte of the object's own slot; a property found only on the prototype chain is
  // not what this reads.
  static uint8_t AttributesOf(ztval holder, KeyId key) { return ValueAsObject(holder)->GetOwnSlot(key).attributes; }
  // Own keys as Object.keys lists them.
  static std::string Keys(ztval object) { return Write(ObjectStatic("keys", {object})); }
  static ztval NewFunction(NativeRoutine routine, int32_t length = 0) {
    return MakeObjectValue(CreateNativeFunctionObject(routine, length, false, nullptr));
  }
};

// Compares whole bytes, so a change to any single bit of a builtin's attributes fails here, even
// one that no descriptor would show.
TEST_F(ArrayObjectTest, AttributeBytesOfTheFrame) {
  const ztval array_prototype = MakeObjectValue(PrototypeOf("Array"));
  const ztval push = ArrayPrototypeMember("push");
  const struct {
    const char* label;
    ztval holder;
    KeyId key;
    uint8_t attributes;
  } rows[] = {
      {"Array.prototype.push", array_prototype, InternName("push"), 0x76},
      {"Symbol.iterator", GlobalValue("Symbol"), InternName("iterator"), 0x00},
      {"push.length", push, GetStandardNames().length, 0x72},
      {"push.name", push, InternName("name"), 0x72},
      {"Object.keys", GlobalValue("Object"), InternName("keys"), 0x76},
      {"Array.from", GlobalValue("Array"), InternName("from"), 0x77},
      {"Array.prototype[Symbol.iterator]", array_prototype, GetWellKnownSymbols().iterator, 0x76},
      {"Array.prototype[Symbol.unscopables]", array_prototype, GetWellKnownSymbols().unscopables, 0x72},
      {"Array.prototype.length", array_prototype, GetStandardNames().length, 0x74},
      {"$262", MakeObjectValue(Global()), InternName("$262"), 0x76},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.label);
    EXPECT_EQ(AttributesOf(r.holder, r.key), r.attributes);
  }
  // The descriptor a script reads says the same.
  const ztval descriptor = ObjectStatic("getOwnPropertyDescriptor", {array_prototype, Str("push")});
  // This is the same push slot whose raw byte is 0x76 in the table, which ties that byte to a
  // writable, configurable and non-enumerable property.
  EXPECT_EQ(Prop(descriptor, "writable"), MakeBoolValue(true));
  EXPECT_EQ(Prop(descriptor, "enumerable"), MakeBoolValue(false));
  EXPECT_EQ(Prop(descriptor, "configurable"), MakeBoolValue(true));
  // Symbol.iterator is values itself.
  EXPECT_EQ(ValueAsObject(array_prototype)->Get(GetWellKnownSymbols().iterator), ArrayPrototypeMember("values"));
  // Names listed in the unscopables object are skipped by a with statement, so an outer variable
  // called flat is not shadowed by the array method.
  EXPECT_EQ(Prop(ValueAsObject(array_prototype)->Get(GetWellKnownSymbols().unscopables), "flat"),
            MakeBoolValue(true));
}

// An iterator has to remember its array and position, yet a script must not see that state as
// properties. getOwnPropertyNames is asked as well as keys, because it would also list a slot that
// is merely non-enumerable.
TEST_F(ArrayObjectTest, InternalSlotsAndPublishedPrototypesStayHidden) {
  const ztval iterator = CallMethod(Parse("[1]"), "values");
  EXPECT_EQ(Keys(iterator), "[]");
  EXPECT_EQ(Write(ObjectStatic("getOwnPropertyNames", {iterator})), "[]");
  // Names beginning with "[[" belong to the runtime; finding one among the global object's keys
  // would mean that internal state leaks to scripts.
  EXPECT_EQ(Keys(MakeObjectValue(Global())).find("[["), std::string::npos);
  EXPECT_EQ(Keys(Call(GlobalValue("Error"), kUndefinedValue, {Str("x")})), "[\"message\"]");
  EXPECT_EQ(Text(Prop(JS_Construct(ValueAsObject(GlobalValue("Error")), nullptr, 0, nullptr), "message")),
            "undefined");
}

// $262 is the host object that the test262 suite expects. createRealm hands back the same host, so
// no second realm comes into being and its global is the current one.
TEST_F(ArrayObjectTest, TestHost) {
  const ztval host = GlobalValue("$262");
  EXPECT_EQ(CallMethod(host, "createRealm"), host);
  EXPECT_EQ(Prop(host, "global"), MakeObjectValue(Global()));
  EXPECT_EQ(Text(Prop(Prop(host, "createRealm"), "name")), "");
  const ztval agent = Prop(host, "agent");
  // A sleep of zero milliseconds checks that the call works and returns undefined without slowing
  // the test.
  EXPECT_EQ(CallMethod(agent, "sleep", {MakeInt32Value(0)}), kUndefinedValue);
  const struct {
    ztval holder;
    const char* member;
    ztval argument;
    const char* thrown;
  } rows[] = {
      {host, "evalScript", Str("1"), "\"eval not supported\""},
      {host, "gc", kUndefinedValue, "\"not implemented\""},
      {agent, "start", kUndefinedValue, "\"not implemented\""},
      {agent, "broadcast", kUndefinedValue, "\"not implemented\""},
      {agent, "getReport", kUndefinedValue, "\"not implemented\""},
      {agent, "monotonicNow", kUndefinedValue, "\"not implemented\""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.member);
    // The thrown values are plain strings, not Error objects, so they are compared through Write,
    // quotes included, and not through ErrorText.
    EXPECT_EQ(Write(Caught([&] { CallMethod(r.holder, r.member, {r.argument}); })), r.thrown);
  }
  EXPECT_EQ(ErrorText(Caught([&] { CallMethod(host, "detachArrayBuffer", {MakeInt32Value(5)}); })),
            "Error: expected object");
}

// Runs from prototypes through property definition, key order and the freeze family to toString
// tags. The object o carries its state from one step to the next: the refusals depend on how its
// property "a" was first defined.
TEST_F(ArrayObjectTest, ObjectStatics) {
  // A primitive is accepted: 5 answers with the prototype that its wrapper object would have.
  EXPECT_EQ(ValueAsObject(ObjectStatic("getPrototypeOf", {MakeInt32Value(5)})), GetVMRealm().number_prototype);
  EXPECT_EQ(ObjectStatic("getPrototypeOf", {ObjectStatic("create", {kNullValue})}), kNullValue);
  // A non-configurable property refuses to become configurable.
  const ztval o = Parse("{}");
  // A descriptor with only a value leaves writable, enumerable and configurable false, which is
  // what makes both later redefinitions fail.
  ObjectStatic("defineProperty", {o, Str("a"), Parse("{value:1}")});
  EXPECT_EQ(ErrorText(Caught([&] { ObjectStatic("defineProperty", {o, Str("a"), Parse("{configurable:true}")}); })),
            "TypeError: ES2020 - 7.3.8 - 4");
  // Here the change of value is refused: "a" holds 1, is neither writable nor configurable, and so
  // cannot become 2.
  EXPECT_EQ(ErrorText(Caught([&] { ObjectStatic("defineProperties", {o, Parse("{a:{value:2}}")}); })),
            "TypeError: ES2020 - 7.3.8 - 4");
  EXPECT_EQ(Keys(o), "[]");  // defined properties are not enumerable unless asked
  const ztval defined = ObjectStatic("defineProperties", {Parse("{}"), Parse("{x:{value:1,enumerable:true},y:{value:2}}")});
  EXPECT_EQ(Keys(defined), "[\"x\"]");
  // Properties made by a literal have all three attributes true, the opposite of the defaults for
  // defined ones.
  EXPECT_EQ(Write(ObjectStatic("getOwnPropertyDescriptors", {Parse("{a:1}")})),
            "{a:{value:1,writable:true,enumerable:true,configurable:true}}");
  // An array's elements are keys, in index order, whatever its storage.
  const ztval sparse = Parse("[]");
  // Index 10 is stored before index 3 on purpose, so that insertion order and index order differ
  // and the listing shows which one is used.
  ValueAsObject(sparse)->Set(InternIndexName(10), Str("b"));
  ValueAsObject(sparse)->Set(InternIndexName(3), Str("a"));
  // Makes sure the array really left dense storage; otherwise the checks below would pass without
  // touching the sparse path.
  EXPECT_TRUE(ValueAsArray(sparse)->IsSparse());
  EXPECT_EQ(Keys(sparse), "[\"3\",\"10\"]");
  EXPECT_EQ(Write(ObjectStatic("values", {sparse})), "[\"a\",\"b\"]");
  // freeze, seal and their tests.
  const ztval frozen = ObjectStatic("freeze", {Parse("{a:1}")});
  EXPECT_EQ(ObjectStatic("isFrozen", {frozen}), MakeBoolValue(true));
  const ztval descriptor = ObjectStatic("getOwnPropertyDescriptor", {frozen, Str("a")});
  EXPECT_EQ(Prop(descriptor, "writable"), MakeBoolValue(false));
  EXPECT_EQ(Prop(descriptor, "configurable"), MakeBoolValue(false));
  EXPECT_EQ(ObjectStatic("isSealed", {Parse("{}")}), MakeBoolValue(false));
  // Once an object without properties is no longer extensible it counts as sealed, as there is no
  // property left that could be configurable. The plain {} above fails only because it can still
  // be extended.
  EXPECT_EQ(ObjectStatic("isSealed", {ObjectStatic("preventExtensions", {Parse("{}")})}), MakeBoolValue(true));
  const ztval sealed = ObjectStatic("seal", {Parse("{a:1}")});
  EXPECT_EQ(ObjectStatic("isSealed", {sealed}), MakeBoolValue(true));
  // Sealing fixes the set of properties but leaves "a" writable, and frozen requires it to be
  // read-only too.
  EXPECT_EQ(ObjectStatic("isFrozen", {sealed}), MakeBoolValue(false));
  // Elements live in the array's own store and not in named slots, so freezing and its test have
  // to cover them as well.
  const ztval frozen_array = ObjectStatic("freeze", {Parse("[1,2]")});
  EXPECT_EQ(ObjectStatic("isFrozen", {frozen_array}), MakeBoolValue(true));
  EXPECT_EQ(ObjectStatic("isExtensible", {frozen_array}), MakeBoolValue(false));
  // toString tags.
  QXObjectBase* tagged = JS_NewObject();
  tagged->SetOwnValue(GetWellKnownSymbols().to_string_tag, Str("X"));
  // Taken from Object.prototype and called with an explicit receiver; looked up on the array
  // itself, the name would find the array's own toString.
  const ztval to_string = Prop(MakeObjectValue(GetVMRealm().object_prototype), "toString");
  const struct {
    ztval value;
    const char* text;
  } tags[] = {
      {Parse("[]"), "[object Array]"},
      {MakeObjectValue(tagged), "[object X]"},
      {Call(GlobalValue("Error"), kUndefinedValue, {Str("x")}), "[object Object]"},
      {CallMethod(Parse("[]"), "values"), "[object Array Iterator]"},
  };
  for (const auto& t : tags) EXPECT_EQ(Text(Call(to_string, t.value)), t.text);
}

// Negative, fractional and too large lengths are all refused; 4294967296 is 2^32, one more than
// the greatest length an array can have.
TEST_F(ArrayObjectTest, ArrayLengthMustBeAnArrayIndex) {
  for (double bad : {-1.0, 1.5, 4294967296.0}) {
    SCOPED_TRACE(bad);
    const ztval a = Parse("[1,2,3]");
    EXPECT_EQ(ErrorText(Caught([&] { ValueAsObject(a)->Set(GetStandardNames().length, MakeRealValue(bad)); })),
              "RangeError: ES2020 - 9.4.2.4 - 5 - Invalid array length");
    // The check has to come before any truncation: a refused length leaves all three elements in
    // place.
    EXPECT_EQ(Write(a), "[1,2,3]");
  }
}

TEST_F(ArrayObjectTest, ArrayIterator) {
  // Exhausted stays exhausted, even after the array grows.
  const ztval a = Parse("[]");
  const ztval iterator = CallMethod(a, "values");
  EXPECT_EQ(Write(CallMethod(iterator, "next")), "{done:true,value:undefined}");
  // The array now has an element at index 0, which the iterator never delivered. Comparing its
  // position with the length again would yield it, so the end has to be remembered once it is
  // reached.
  CallMethod(a, "push", {MakeInt32Value(1)});
  EXPECT_EQ(Write(CallMethod(iterator, "next")), "{done:true,value:undefined}");
  // "next" is enumerable on the prototype, which inherits from %IteratorPrototype%.
  QXObjectBase* prototype = ValueAsObject(iterator)->GetPrototype();
  EXPECT_EQ(prototype->GetOwnSlot(InternName("next")).attributes, 0x77);
  EXPECT_EQ(prototype->GetPrototype(), GetVMRealm().iterator_prototype);
  // An iterator is its own iterable, which lets a script put it directly into a for-of loop.
  EXPECT_EQ(Call(ValueAsObject(iterator)->Get(GetWellKnownSymbols().iterator), iterator), iterator);
}

// ---- Hostile callers

ztval PushingComparator(ztval, ztval, int32_t argc, const ztval* argv) {
  // A native routine has no closure, so the array being sorted is passed to it through the global
  // property "victim".
  const ztval array = GetVMRealm().global_object->GetOwnValue(InternName("victim"));
  const ztval word = MakeInt32Value(0);
  // Every comparison appends a 0, so the array can outgrow its storage in the middle of the sort.
  // The sort must not hold on to a pointer into that storage across a comparator call.
  JS_Invoke(array, InternName("push"), 1, &word);
  return MakeRealValue(JS_ToNumber(argv[0]) - JS_ToNumber(argc > 1 ? argv[1] : kUndefinedValue));
}

// Cuts the array to one element on every call and always claims that the first argument is
// smaller, so the order is contradictory too: a before b and b before a both hold.
ztval ShrinkingComparator(ztval, ztval, int32_t, const ztval*) {
  const ztval array = GetVMRealm().global_object->GetOwnValue(InternName("victim"));
  ValueAsObject(array)->Set(GetStandardNames().length, MakeInt32Value(1));
  return MakeInt32Value(-1);
}

// Leaves the sort by an exception on its first comparison.
ztval ThrowingComparator(ztval, ztval, int32_t, const ztval*) { ThrowTypeError("comparator gave up"); }

// Each comparator gets a fresh array of ten numbers. The final order and length are deliberately
// not checked, since these comparators change both; what must hold is that the sort ends, passes
// an error on unchanged, and leaves readable elements.
TEST_F(ArrayObjectTest, SortSurvivesComparatorsThatChangeTheArray) {
  const struct {
    const char* label;
    NativeRoutine comparator;
    bool throws;
  } rows[] = {
      {"pushes", PushingComparator, false},
      {"shrinks", ShrinkingComparator, false},
      {"throws", ThrowingComparator, true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.label);
    const ztval victim = Parse("[5,3,8,1,9,2,7,4,6,0]");
    Global()->SetOwnValue(InternName("victim"), victim);
    const ztval comparator = NewFunction(r.comparator, 2);
    if (r.throws) {
      EXPECT_EQ(ErrorText(Caught([&] { CallMethod(victim, "sort", {comparator}); })),
                "TypeError: comparator gave up");
    } else {
      // A sort that completes returns the array it was called on, not a copy.
      EXPECT_EQ(CallMethod(victim, "sort", {comparator}), victim);
    }
    // Whatever the comparator did, the array is still a well-formed array of what was put in.
    const int64_t length = JS_LengthOfArrayLike(ValueAsObject(victim));
    EXPECT_GE(length, 1);
    for (int64_t i = 0; i < length; ++i) {
      const ztval v = ValueAsArray(victim)->GetElement(static_cast<uint64_t>(i));
      // undefined is allowed because cutting the length or moving a hole can leave places without
      // a number.
      EXPECT_TRUE(IsNumberKindValue(v) || v == kUndefinedValue) << i;
    }
  }
}

// Logs each call's pair in the global "log" and orders numbers by their difference; its third call makes a
// hole at index 2 of the global "victim" and an accessor at index 4 (the getter answers 100, the setter keeps
// what it is given in the global "stored"), so the sort goes on over both.
ztval ReshapingComparator(ztval, ztval, int32_t argc, const ztval* argv) {
  QXObjectBase* global = GetVMRealm().global_object;
  const ztval x = argc > 0 ? argv[0] : kUndefinedValue;
  const ztval y = argc > 1 ? argv[1] : kUndefinedValue;
  const ztval log = global->GetOwnValue(InternName("log"));
  // The log records both arguments in order, so two runs with the same log made the same
  // comparisons in the same sequence.
  global->SetOwnValue(InternName("log"), MakeStringValueFromStdString(ValueAsString(log)->text() + JS_ToString(x)->text() +
                                                                     "," + JS_ToString(y)->text() + " "));
  const int32_t calls = AsInt32(global->GetOwnValue(InternName("calls"))) + 1;
  global->SetOwnValue(InternName("calls"), MakeInt32Value(calls));
  // The change happens once, in the middle of the sort, after some elements may already have been
  // read. Later calls only log and compare.
  if (calls == 3) {
    const ztval victim = global->GetOwnValue(InternName("victim"));
    ValueAsObject(victim)->Delete(InternName("2"));
    QXObjectBase* descriptor = JS_NewObject();
    // The accessor functions are lambdas without captures, as they must convert to plain function
    // pointers; the setter therefore reaches its storage through the global object.
    descriptor->SetOwnValue(InternName("get"), MakeObjectValue(CreateNativeFunctionObject(
        [](ztval, ztval, int32_t, const ztval*) { return MakeInt32Value(100); }, 0, false, "get")));
    descriptor->SetOwnValue(InternName("set"), MakeObjectValue(CreateNativeFunctionObject(
        [](ztval, ztval, int32_t count, const ztval* values) {
          GetVMRealm().global_object->SetOwnValue(InternName("stored"), count > 0 ? values[0] : kUndefinedValue);
          return kUndefinedValue;
        },
        1, false, "set")));
    descriptor->SetOwnValue(InternName("configurable"), MakeBoolValue(true));
    // Goes through the script-level defineProperty, so that a plain element is turned into an
    // accessor in the way a script would do it.
    const ztval object = global->Get(InternName("Object"));
    // The temporary vector lives until the end of the full expression, so the pointer from data()
    // stays valid throughout the call.
    JS_Call(object, ValueAsObject(object)->Get(InternName("defineProperty")), 3,
            std::vector{victim, MakeStringValueFromCString("4"), MakeObjectValue(descriptor)}.data());
  }
  return MakeRealValue(JS_ToNumber(x) - JS_ToNumber(y));  // undefined gives NaN, which counts as equal
}

// An array's elements are read and written straight from its store while they are plain values; a sort
// whose comparator turns an element into a hole and another into an accessor must still see and leave what
// the same sort of an array-like object, read and written only through [[Get]] and [[Set]], sees and leaves.
TEST_F(ArrayObjectTest, SortOfAnArrayMatchesSortOfAnArrayLikeWhenElementsChangeKind) {
  // Sorts one victim and folds everything observable into a single text: the elements afterwards,
  // the last value given to the setter, and the list of comparisons. Comparing two such texts
  // therefore compares behaviour as well as result.
  const auto sorted = [&](ztval victim) {
    // All four globals are set anew for each run. Without the reset of "calls" the second run
    // would never see its third call, and its log would continue the first one.
    Global()->SetOwnValue(InternName("victim"), victim);
    Global()->SetOwnValue(InternName("log"), MakeStringValueFromCString(""));
    Global()->SetOwnValue(InternName("calls"), MakeInt32Value(0));
    // null marks a setter that never ran; the comparator's setter would store undefined or an
    // element.
    Global()->SetOwnValue(InternName("stored"), kNullValue);
    // Called through the prototype's function, since the array-like object has no sort method of
    // its own.
    Call(ArrayPrototypeMember("sort"), victim, {NewFunction(ReshapingComparator, 2)});
    std::string elements;
    for (int64_t i = 0; i < JS_LengthOfArrayLike(ValueAsObject(victim)); ++i) {
      // Reads through Get, so a hole shows as "undefined" and the accessor's getter is run.
      elements += JS_ToString(ValueAsObject(victim)->Get(InternIndexName(i)))->text() + " ";
    }
    return elements + "| stored " + JS_ToString(GlobalValue("stored"))->text() + " | " + Text(GlobalValue("log"));
  };
  const ztval array = Parse("[5,3,8,1,9,2,7,4,6,0]");
  QXObjectBase* array_like = JS_NewObject();
  const int32_t digits[] = {5, 3, 8, 1, 9, 2, 7, 4, 6, 0};
  for (int32_t i = 0; i < 10; ++i) array_like->Set(InternIndexName(i), MakeInt32Value(digits[i]));
  array_like->Set(GetStandardNames().length, MakeInt32Value(10));
  // Guards the comparison: if the literal were not a real array, both runs would take the same
  // generic path and prove nothing.
  ASSERT_NE(ValueAsArray(array), nullptr);
  const std::string expected = sorted(MakeObjectValue(array_like));
  EXPECT_NE(expected.find("100"), std::string::npos) << expected;  // the comparator met the accessor
  EXPECT_EQ(sorted(array), expected);
}

// Ordered and reversed input are the classic bad cases for a quicksort with a poorly chosen pivot,
// where time becomes quadratic and recursion deep. With a million elements such a sort would not
// finish in reasonable time.
TEST_F(ArrayObjectTest, SortOfAMillionOrderedOrReversedElements) {
  for (bool reversed : {false, true}) {
    SCOPED_TRACE(reversed);
    constexpr int32_t kCount = 1000000;
    JSArray* array = JS_ArrayCreate(0);
    // Forward gives 0 to 999999, reversed gives 1000000 down to 1.
    for (int32_t i = 0; i < kCount; ++i) array->SetElementGrow(static_cast<uint64_t>(i), MakeRealValue(reversed ? kCount - i : i));
    // Without a comparator the default order applies, which compares numbers by value; under an
    // order by text 10 would precede 9 and the check below would fail.
    CallMethod(array->ToValue(), "sort");
    EXPECT_EQ(array->length(), static_cast<uint64_t>(kCount));
    bool ordered = true;
    // The loop ends at the first pair out of order, so a failure does not produce a flood of
    // messages.
    for (uint64_t i = 1; i < kCount && ordered; ++i) ordered = JS_ToNumber(array->GetElement(i - 1)) <= JS_ToNumber(array->GetElement(i));
    EXPECT_TRUE(ordered);
  }
}

// An iterator whose third step throws; counts the calls of its "return".
ztval ThrowingNext(ztval self, ztval, int32_t, const ztval*) {
  QXObjectBase* iterator = ValueAsObject(self);
  // The counter lives on the iterator object, and a missing one counts as 0. Steps 1 and 2 deliver
  // their own number, and step 3 throws.
  const int32_t step = ToNumberAsInt(iterator->Get(InternName("step"))) + 1;
  iterator->Set(InternName("step"), MakeInt32Value(step));
  if (step == 3) ThrowTypeError("next gave up");
  return JS_CreateIterResultObject(MakeInt32Value(step), false);
}
ztval CountingReturn(ztval self, ztval, int32_t, const ztval*) {
  QXObjectBase* iterator = ValueAsObject(self);
  iterator->Set(InternName("returns"), MakeInt32Value(ToNumberAsInt(iterator->Get(InternName("returns"))) + 1));
  // The iterator protocol requires return to answer with an object.
  return MakeObjectValue(JS_NewObject());
}
// Makes the iterable its own iterator, so the counters can be read from the object that the test
// passed in.
ztval ReturnSelf(ztval self, ztval, int32_t, const ztval*) { return self; }
ztval ThrowingMapper(ztval, ztval, int32_t argc, const ztval* argv) {
  // The second argument is the index, so this throws on the second element. That comes before
  // ThrowingNext reaches its failing third step, so the two errors cannot be confused.
  if (argc > 1 && ToNumberAsInt(argv[1]) == 1) ThrowTypeError("mapper gave up");
  return argv[0];
}

TEST_F(ArrayObjectTest, ArrayFromClosesAThrowingIterationOnce) {
  // Builds a new object for each case, because the step and return counts stay on it.
  const auto make_iterable = [&] {
    QXObjectBase* iterable = JS_NewObject();
    iterable->SetOwnValue(InternName("next"), NewFunction(ThrowingNext));
    iterable->SetOwnValue(InternName("return"), NewFunction(CountingReturn));
    iterable->SetOwnValue(GetWellKnownSymbols().iterator, NewFunction(ReturnSelf));
    return MakeObjectValue(iterable);
  };
  const ztval from = Prop(GlobalValue("Array"), "from");
  // A failing next is the iterator's own failure: nothing closes it.
  const ztval failing = make_iterable();
  EXPECT_EQ(ErrorText(Caught([&] { Call(from, GlobalValue("Array"), {failing}); })), "TypeError: next gave up");
  // "returns" was never set on this object, and the missing property reads as 0.
  EXPECT_EQ(ToNumberAsInt(Prop(failing, "returns")), 0);
  // A failing mapper closes the iterator once and its error goes on.
  const ztval mapped = make_iterable();
  EXPECT_EQ(ErrorText(Caught([&] { Call(from, GlobalValue("Array"), {mapped, NewFunction(ThrowingMapper, 2)}); })),
            "TypeError: mapper gave up");
  // Exactly 1: a second close during the unwinding of the error would count 2.
  EXPECT_EQ(ToNumberAsInt(Prop(mapped, "returns")), 1);
}

TEST_F(ArrayObjectTest, AnArrayThatContainsItselfJoinsWithAnEmptyInnerText) {
  const ztval a = Parse("[1]");
  // The array is now [1, itself, 2]. When join meets an array that is already being joined it puts
  // in empty text, which ends the recursion and gives "1,,2".
  CallMethod(a, "push", {a, MakeInt32Value(2)});
  EXPECT_EQ(Text(CallMethod(a, "join")), "1,,2");
  EXPECT_EQ(Text(CallMethod(a, "toString")), "1,,2");
  EXPECT_EQ(Text(CallMethod(a, "toLocaleString")), "1,,2");
  const ztval outer = Parse("[0]");
  CallMethod(outer, "push", {Parse("[3]")});
  CallMethod(Prop(outer, "1"), "push", {outer});
  // outer is [0, [3, outer]]. The separator applies only to the outer level: the inner array is
  // turned into text with a comma, giving "3" and an empty text, hence "0-3,".
  EXPECT_EQ(Text(CallMethod(outer, "join", {Str("-")})), "0-3,");
  // Flattened without limit, it ends in a catchable error instead of the native stack's end.
  EXPECT_EQ(ErrorText(Caught([&] { CallMethod(a, "flat", {MakeRealValue(INFINITY)}); })),
            "RangeError: Maximum array nesting exceeded");
  // One level opens the inner a once: 1, then 1, a, 2, then 2. That makes five elements, with a
  // itself, still unopened, at index 2.
  const ztval once = CallMethod(a, "flat", {MakeInt32Value(1)});
  EXPECT_EQ(ValueAsArray(once)->length(), 5u);
  EXPECT_EQ(ValueAsArray(once)->GetElement(2), a);
}


// Indexed stores past the last array index (2^32 - 2) name ordinary properties, as numbers or as texts.
TEST_F(ArrayObjectTest, KeysFromTheLastIndexOnAreProperties) {
  // 4294967295 is 2^32 - 1: as an element it would need a length of 2^32, which an array cannot
  // have. The number and the text must lead to the same property name.
  const struct {
    ztval key;
    const char* keys;
  } rows[] = {{MakeRealValue(4294967295.0), R"(["4294967295"])"},
              {Str("4294967295"), R"(["4294967295"])"},
              {MakeRealValue(4294967296.0), R"(["4294967296"])"}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.keys);
    const ztval array = Parse("[]");
    // The store takes the value first, then the array and the key, whereas the read below takes
    // only the array and the key.
    SetIndexedJS(MakeInt32Value(1), array, r.key);
    // The length stays 0, which shows that the value did not become an element; one stored at
    // index i would raise the length to at least i + 1.
    EXPECT_EQ(JS_ToNumber(Prop(array, "length")), 0);
    EXPECT_EQ(GetIndexedJS(array, r.key), MakeInt32Value(1));
    // The key is listed in plain decimal digits, and as an ordinary enumerable property.
    EXPECT_EQ(Keys(array), r.keys);
  }
}

}  // namespace
}  // namespace zt
