// The global object's members and the intrinsics compiled JavaScript calls: one row per intrinsic with its
// edge case, then the sequences a row cannot show (for-in over a prototype chain, rest patterns, classes).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/arrays.h"
#include "core/js_conversions.h"
#include "ecmascript/ecmascript.h"
#include "ecmascript/js_array.h"
#include "ecmascript/js_errors.h"
#include "ecmascript/js_iterator_data.h"
#include "ecmascript/js_iterators.h"
#include "ecmascript/js_operations.h"
#include "ecmascript/js_realm.h"
#include "realm_test_support.h"
#include "script/binding.h"
#include "script/registry.h"

namespace zt {
namespace {

using testing_support::LogRecorder;
using testing_support::RealmTest;

ztval AnswerNine(ztval, ztval, int32_t, const ztval*) { return MakeInt32Value(9); }
// Answers the number 1 rather than a boolean, so a caller that must give true or false has to
// convert it.
ztval AnswerOne(ztval, ztval, int32_t, const ztval*) { return MakeInt32Value(1); }
// Used as the Symbol.iterator method of Iterable, which makes the object its own iterator, and so
// good for one pass only.
ztval AnswerSelf(ztval self, ztval, int32_t, const ztval*) { return self; }

// "next" of an iterable over its own index keys below its own "count", its place in its own "index".
ztval NextElement(ztval self, ztval, int32_t, const ztval*) {
  QXObjectBase* o = ValueAsObject(self);
  const int32_t index = ValueToInt32(o->GetOwnValue(InternName("index")));
  // The end is tested before anything is read or moved, so an exhausted iterable keeps reporting
  // done. With count 3 the calls answer elements 0, 1 and 2, then undefined with done true.
  if (index >= ValueToInt32(o->GetOwnValue(InternName("count")))) {
    return JS_CreateIterResultObject(kUndefinedValue, true);
  }
  o->SetOwnValue(InternName("index"), MakeInt32Value(index + 1));
  return JS_CreateIterResultObject(o->GetOwnValue(InternIndexName(index)), false);
}

// Runs intrinsics by name and turns their outcomes into strings, so that one table can hold
// values, objects and thrown errors side by side.
class GlobalObjectTest : public RealmTest {
 protected:
  static ztval Intrinsic(const char* name) { return Global()->GetOwnValue(InternName(name)); }
  // The this value defaults to undefined; @@This@@ is the row that passes one.
  static ztval Run(const char* name, std::vector<ztval> args, ztval self = kUndefinedValue) {
    return JS_Call(self, Intrinsic(name), static_cast<int32_t>(args.size()), args.data());
  }
  // Not constructible unless asked for. A base class for @@ClassExtends@@ has to ask, since the
  // intrinsic refuses an object that cannot be constructed.
  static ztval Native(NativeRoutine routine, bool constructible = false) {
    return MakeObjectValue(CreateNativeFunctionObject(routine, 0, constructible, "native"));
  }
  static ztval Real(double d) { return MakeRealValue(d); }
  // An ordinary object that follows the iterator protocol by hand. Code under test has to call
  // Symbol.iterator and next() on it and cannot take a shortcut meant for arrays.
  static ztval Iterable(std::vector<ztval> items) {
    QXObjectBase* o = JS_NewObject();
    for (size_t i = 0; i < items.size(); ++i) o->SetOwnValue(InternIndexName(static_cast<int64_t>(i)), items[i]);
    o->SetOwnValue(InternName("count"), MakeInt32Value(static_cast<int32_t>(items.size())));
    o->SetOwnValue(InternName("index"), MakeInt32Value(0));
    o->SetOwnValue(InternName("next"), Native(NextElement));
    o->SetOwnValue(GetWellKnownSymbols().iterator, Native(AnswerSelf));
    return MakeObjectValue(o);
  }

  // A readable form of a value: strings quoted, arrays and objects by their elements and own keys.
  static std::string Describe(ztval v) {
    if (Is(v, ValueKind::String)) return "\"" + Text(v) + "\"";
    // Unset is caught before the general conversion, so that a missing value does not read like
    // any ordinary one.
    if (Is(v, ValueKind::Unset)) return "unset";
    QXObjectBase* o = ValueAsObject(v);
    if (!o) return Text(MakeStringValue(JS_ToString(v)));
    // The order of these checks matters. The global object is named before its many keys could be
    // listed, and functions and errors before they would be shown as plain objects.
    if (o == Global()) return "global";
    if (JS_IsCallable(v)) return "function";
    // An own "message" key is taken as the mark of an error, so a plain object used in a row must
    // not have one.
    if (o->HasOwnKey(InternName("message"))) return "error " + ErrorText(v);
    if (QXArray* array = ValueAsArray(v)) {
      std::string text = "[";
      for (uint64_t i = 0; i < array->length(); ++i) text += std::string(i ? "," : "") + Describe(array->GetElement(i));
      return text + "]";
    }
    std::string text = "{";
    for (KeyId key : o->GetShapeKeys()) {
      const std::string name = GetNameText(key);
      if (name.starts_with("[[")) continue;  // internal slots
      // Only enumerable keys are listed, and without their values: {a: 1, b: 2} reads as "{a,b}".
      // The size is above 1 once a name follows the opening brace, which is when a comma is
      // needed.
      if (o->GetOwnSlot(key).attributes & kAttrEnumerable) text += std::string(text.size() > 1 ? "," : "") + name;
    }
    return text + "}";
  }
  // The answer described, or "throws " and what a JavaScript catch receives.
  static std::string Outcome(const std::function<ztval()>& call) {
    try {
      return Describe(call());
    } catch (const ZTScriptException&) {
      // The C++ exception only signals the throw; the JavaScript value is fetched separately.
      // Exceptions of other types are not caught here and fail the test.
      const ztval thrown = GetThrownValue();
      // A thrown object is shown by its error text and a primitive by its description, giving
      // "throws 5" for a number and a quoted string for a rejected promise's reason.
      return "throws " + (ValueAsObject(thrown) ? ErrorText(thrown) : Describe(thrown));
    }
  }
};

TEST_F(GlobalObjectTest, EveryIntrinsicWithItsEdgeCase) {
  QXObjectBase* o = JS_NewObject();
  // Several rows show this object as "{a}", so the key has to stay until the table is done; it is
  // deleted only afterwards.
  o->SetOwnValue(InternName("a"), MakeInt32Value(1));
  const ztval ov = MakeObjectValue(o);
  QXObjectBase* has_instance = JS_NewObject();
  // The hook answers 1 and the @@instanceof@@ row expects true, which shows that the hook's answer
  // is converted to a boolean.
  has_instance->SetOwnValue(GetWellKnownSymbols().has_instance, Native(AnswerOne));
  const ztval plain = MakeObjectValue(JS_NewObject());
  const ztval function = Native(AnswerNine);
  const ztval array = CreateArrayFromValues(nullptr, 0)->ToValue();
  // Iterates over nothing, so the record has no elements to give. Its @@IteratorRest@@ row, whose
  // target is a number, answers -1 instead of throwing.
  const ztval record = MakeObjectValue(JS_GetIterator(Iterable({}), IteratorHint::Sync));
  // Shared by all the class rows, so a method one row defines on it is still there for the rows
  // after it.
  const ztval klass = Run("@@ClassConstructorCreate@@", {function, function});
  // Must come before the promises below, which are made through the registered Promise objects.
  RegisterBuiltinFamily(kJSPromiseFamily);
  const ztval promise = JS_PromiseResolve(MakeInt32Value(1));
  const ztval rejected = CallMethod(GlobalValue("Promise"), "reject", {Str("no")});
  const ztval executor = Native(AnswerOne);  // settles nothing
  // The executor returns without calling either of the functions it is handed, so this promise
  // never settles. Its %Await% row must throw, as there is nothing to wait for.
  const ztval pending = JS_Construct(ValueAsObject(GlobalValue("Promise")), nullptr, 1, &executor);
  // A kind of value with no JavaScript type name, used for the fallback answer of @@typeof@@.
  const ztval resource = MakeResourceRefValue(20, 3);

  const struct {
    const char* name;
    std::vector<ztval> args;
    const char* outcome;
    ztval self = kUndefinedValue;
  } rows[] = {
      {"$PRINT", {Str("{} stays")}, "undefined"},
      {"print", {MakeInt32Value(5)}, "undefined"},
      {"$FAIL", {Str("f")}, "throws Error: f"},
      {"$ERROR", {Str("e")}, "throws Error: e"},
      {"ERROR", {MakeInt32Value(2)}, "throws Error: 2"},
      {"testFailed", {}, "throws Error: undefined"},
      {"@@typeof@@", {kNullValue}, "\"object\""},
      {"@@typeof@@", {kUnsetValue}, "\"undefined\""},
      {"@@typeof@@", {resource}, "\"[[unknown]]\""},
      {"@@typeof@@", {function}, "\"function\""},
      {"@@typeof@@", {MakeInt64Value(1)}, "\"number\""},
      {"@@new@@", {MakeInt32Value(1)}, "throws TypeError: Trying to construct something that does not have a constructor"},
      {"@@new@@", {GlobalValue("Boolean"), MakeInt32Value(0)}, "{}"},
      {"@@delete@@", {Real(std::nan(""))}, "false"},
      {"@@delete@@", {MakeInt32Value(5)}, "true"},
      {"@@delete@@", {MakeInt32Value(5), Str("a")}, "throws Error: expected object"},
      {"@@throw@@", {MakeInt32Value(5)}, "throws 5"},
      {"@@instanceof@@", {ov, MakeObjectValue(has_instance)}, "true"},
      {"@@instanceof@@", {ov, MakeInt32Value(2)}, "throws Error: Trying to look for instances of something which isn't an object"},
      {"@@instanceof@@", {ov, plain}, "throws TypeError: Trying to find instances of something which isn't a function"},
      {"@@This@@", {}, "{a}", ov},
      {"@@Null@@", {}, "null"},
      {"@@GlobalScope@@", {}, "global"},
      {"@@NewArray@@", {MakeInt32Value(1), Str("b")}, "[1,\"b\"]"},
      {"@@NewObject@@", {Str("a"), MakeInt32Value(1), Str("b")}, "{a}"},
      {"@@NewObject@@", {MakeInt32Value(1), MakeInt32Value(2)}, "throws Error: expected string"},
      {"@@DefineGetterSetter@@", {MakeInt32Value(1), Str("g"), function, kUndefinedValue}, "throws Error: expected object"},
      {"@@ForInIterator@@", {kNullValue}, "undefined"},
      {"@@ForInIteratorGetNext@@", {plain}, "throws TypeError: type error"},
      {"@@ForOfIterator@@", {kUnsetValue}, "undefined"},
      {"@@ForOfIteratorGetNext@@", {MakeInt32Value(1)}, "throws TypeError: expected iterator"},
      {"@@ForAsyncOfIterator@@", {kUndefinedValue}, "undefined"},
      {"@@ForAsyncOfIteratorGetNext@@", {Str("x")}, "throws TypeError: expected async iterator"},
      {"@@IteratorRest@@", {MakeInt32Value(1), array}, "throws Error: expected object"},
      {"@@IteratorRest@@", {record, MakeInt32Value(0)}, "-1"},
      {"@@ObjectIteratorRest@@", {plain, plain}, "throws TypeError: type error"},
      {"@@ToNumber@@", {Str(" 12 ")}, "12"},
      {"@@ReferenceError@@", {Str("r")}, "error ReferenceError: r"},
      {"@@TypeError@@", {MakeInt32Value(3)}, "error TypeError: 3"},
      {"@@SimpleBind@@", {ov, plain}, "throws TypeError: expected function"},
      {"@@ClassConstructorCreate@@", {function, MakeInt32Value(1)}, "throws TypeError: expected function"},
      {"@@ClassExtends@@", {klass, plain}, "throws TypeError: cannot extend an object that is not constructable"},
      {"@@ClassInitVars@@", {MakeObjectValue(NewNullPrototypeObject())}, "throws Error: instance does not have a constructor"},
      {"@@ClassInitVars@@", {ov}, "throws TypeError: Invalid call target"},
      {"@@ClassStaticField@@", {klass, Str("prototype"), MakeInt32Value(1)}, "throws TypeError: class cannot have a static property named 'prototype'"},
      {"@@ClassMethod@@", {klass, MakeBoolValue(false), Str("prototype"), function}, "undefined"},
      {"@@ClassMethod@@", {klass, MakeBoolValue(true), Str("prototype"), function}, "throws TypeError: class cannot have a static property named 'prototype'"},
      {"@@ClassGetterMethod@@", {klass, MakeBoolValue(false), Str("g"), plain}, "throws TypeError: expected function"},
      {"@@ClassSetterMethod@@", {MakeInt32Value(1), MakeBoolValue(false), Str("g"), function}, "throws Error: expected object"},
      {"%Await%", {MakeInt32Value(1)}, "1"},
      {"%Await%", {promise}, "1"},
      {"%Await%", {rejected}, "throws \"no\""},
      {"%Await%", {pending}, "throws TypeError: await of a promise that is still pending"},
      {"%AsyncReturn%", {promise}, "{}"},
  };
  // $PRINT logs at level 5, below the default threshold.
  const auto logger = log::GetDefaultLogger();
  // The default logger is shared beyond this test, so its threshold is kept here and put back
  // after the loop. EXPECT does not leave the function, so a row that merely mismatches still gets
  // to the restore.
  const int32_t threshold = logger->threshold();
  logger->set_threshold(5);
  // Rows run from top to bottom on shared objects, and the log check further down counts on the
  // $PRINT row being the first to write.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Outcome([&] { return Run(row.name, row.args, row.self); }), row.outcome);
  }
  logger->set_threshold(threshold);
  // The row above can only show "{}", since internal slots are left out of descriptions. This
  // checks that the answer is the same promise and not a new one.
  EXPECT_EQ(Run("%AsyncReturn%", {promise}), promise);
  // The deletions in the rows have no removable key; this one does, so both the answer and the
  // effect on the object are checked.
  EXPECT_EQ(Run("@@delete@@", {ov, Str("a")}), MakeBoolValue(true));
  EXPECT_FALSE(o->HasOwnKey(InternName("a")));
  // $PRINT's text is logged as it stands, never as a format.
  ASSERT_FALSE(LogRecorder().lines.empty());
  // The first recorded line belongs to the first row. Its braces come through unchanged, although
  // a format call would treat them as a placeholder.
  EXPECT_EQ(LogRecorder().lines.front().level, 5);
  EXPECT_EQ(LogRecorder().lines.front().text, "{} stays");
}

TEST_F(GlobalObjectTest, GlobalMembersAndTheirAttributes) {
  const struct {
    const char* key;
    uint8_t attributes;
  } rows[] = {{"globalThis", 0x70}, {"NaN", 0x70},       {"parseInt", 0x76},   {"isFinite", 0x76},
              {"encodeURI", 0x76},  {"@@typeof@@", 0x77}, {"%AsyncReturn%", 0x77}, {"$MAX_ITERATIONS", 0x76}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.key);
    const PropertySlot slot = Global()->GetOwnSlot(InternName(row.key));
    // Tested apart from the attributes, so a missing member is reported as missing and not as a
    // puzzling attribute mismatch.
    EXPECT_FALSE(slot.absent);
    EXPECT_EQ(slot.attributes, row.attributes);
  }
  EXPECT_EQ(GlobalValue("globalThis"), MakeObjectValue(Global()));
  // The same function object must be found under both names, as ECMAScript requires for parseInt
  // and parseFloat, so two equal functions would not do.
  EXPECT_EQ(GlobalValue("parseInt"), Prop(GlobalValue("Number"), "parseInt"));
  EXPECT_EQ(GlobalValue("parseFloat"), Prop(GlobalValue("Number"), "parseFloat"));
  EXPECT_EQ(GlobalValue("$MAX_ITERATIONS"), MakeInt32Value(65535));
  EXPECT_EQ(Text(Prop(GlobalValue("isNaN"), "name")), "isNaN");
  EXPECT_EQ(Prop(GlobalValue("isNaN"), "length"), MakeInt32Value(1));
  // An intrinsic's function carries its full key as its name, the @@ marks included.
  EXPECT_EQ(Text(Prop(GlobalValue("@@ClassMethod@@"), "name")), "@@ClassMethod@@");
  EXPECT_EQ(Global()->GetPrototype(), GetVMRealm().object_prototype);
}

TEST_F(GlobalObjectTest, IsNaNAndIsFiniteConvertTheirArgument) {
  const struct {
    ztval value;
    bool nan;
    bool finite;
  } rows[] = {
      {Str("12"), false, true},
      {Str("x"), true, false},
      {Real(std::nan("")), true, false},
      {Real(std::numeric_limits<double>::infinity()), false, false},
      {Real(-std::numeric_limits<double>::infinity()), false, false},
      {kNullValue, false, true},
      {kUndefinedValue, true, false},
  };
  // The argument goes through number conversion first: "12" becomes 12, "x" and undefined become
  // NaN, and null becomes 0, which is finite. The infinities are neither NaN nor finite, so the
  // two functions are not opposites.
  for (const auto& row : rows) {
    SCOPED_TRACE(Describe(row.value));
    EXPECT_EQ(Call(GlobalValue("isNaN"), kUndefinedValue, {row.value}), MakeBoolValue(row.nan));
    EXPECT_EQ(Call(GlobalValue("isFinite"), kUndefinedValue, {row.value}), MakeBoolValue(row.finite));
  }
  // The slash tells the two apart: encodeURIComponent escapes it, while encodeURI keeps it as a
  // URI separator. Both escape the space.
  EXPECT_EQ(Text(Call(GlobalValue("encodeURIComponent"), kUndefinedValue, {Str("a b/")})), "a%20b%2F");
  EXPECT_EQ(Text(Call(GlobalValue("encodeURI"), kUndefinedValue, {Str("a b/")})), "a%20b/");
}

TEST_F(GlobalObjectTest, ForInWalksOwnKeysThenThePrototypes) {
  QXObjectBase* prototype = JS_NewObject();
  prototype->SetOwnValue(InternName("p"), MakeInt32Value(0));
  prototype->SetOwnValue(InternName("a"), MakeInt32Value(0));
  QXObjectBase* o = JS_NewObject();
  o->SetPrototype(prototype);
  o->SetOwnValue(InternName("a"), MakeInt32Value(1));
  // Defined with method attributes, this key is not enumerable and must be missing from the walk
  // below.
  o->DefineOwnValue(InternName("hidden"), MakeInt32Value(2), kAttrMethod);
  const ztval iterator = Run("@@ForInIterator@@", {MakeObjectValue(o)});
  std::vector<std::string> keys;
  // The bound turns an enumeration that never ends into a failed comparison instead of a hanging
  // test.
  for (int guard = 0; guard < 10; ++guard) {
    const ztval key = Run("@@ForInIteratorGetNext@@", {iterator});
    if (Is(key, ValueKind::Undefined)) break;
    keys.push_back(Text(key));
  }
  // "a" comes up twice, once from the object and once from its prototype: the walk does not drop a
  // key that an earlier object in the chain already gave.
  EXPECT_EQ(keys, (std::vector<std::string>{"a", "p", "a"}));
  // Asking again after the end still answers undefined; the walk does not start over.
  EXPECT_EQ(Run("@@ForInIteratorGetNext@@", {iterator}), kUndefinedValue);

  // The rest of an object pattern: the keys the enumeration has not yet yielded, read from the object.
  QXObjectBase* source = JS_NewObject();
  for (const char* key : {"x", "y", "z"}) source->SetOwnValue(InternName(key), Str(key));
  const ztval walk = Run("@@ForInIterator@@", {MakeObjectValue(source)});
  // Takes "x" out of the enumeration. What the walk has already given decides what is left, so the
  // rest below copies only y and z.
  EXPECT_EQ(Text(Run("@@ForInIteratorGetNext@@", {walk})), "x");
  const ztval target = MakeObjectValue(JS_NewObject());
  Run("@@ObjectIteratorRest@@", {walk, target});
  EXPECT_EQ(Describe(target), "{y,z}");
}

TEST_F(GlobalObjectTest, ForOfAndIteratorRestOverAnArray) {
  const ztval source = Iterable({MakeInt32Value(4), MakeInt32Value(5), MakeInt32Value(6)});
  const ztval record = Run("@@ForOfIterator@@", {source});
  // Takes the 4 from the record, leaving 5 and 6 for the rest.
  EXPECT_EQ(Run("@@ForOfIteratorGetNext@@", {record}), MakeInt32Value(4));
  const ztval head = MakeInt32Value(0);
  // The target starts with one element, to show that the rest is added behind what is there: [0]
  // becomes [0,5,6].
  const ztval target = CreateArrayFromValues(&head, 1)->ToValue();
  EXPECT_EQ(Run("@@IteratorRest@@", {record, target}), MakeInt32Value(2));
  EXPECT_EQ(Describe(target), "[0,5,6]");
  // NaN never equals itself as a double, so this can hold only because ztval equality does not
  // compare the numbers as floating point.
  EXPECT_EQ(Run("@@ToNumber@@", {Str("x")}), MakeRealValue(std::nan("")));
}

TEST_F(GlobalObjectTest, ClassesAreBuiltFromTheirParts) {
  const ztval function = Native(AnswerNine);
  const ztval klass = Run("@@ClassConstructorCreate@@", {function, function});
  QXObjectBase* c = ValueAsObject(klass);
  const ztval prototype = c->GetOwnValue(InternName("prototype"));
  EXPECT_EQ(Prop(prototype, "constructor"), klass);
  // The class's prototype slot is created with a fixed set of attributes, compared here as a
  // whole.
  EXPECT_EQ(c->GetOwnSlot(InternName("prototype")).attributes, 0x76);
  EXPECT_NE(c->GetOwnValue(InternName("[[InitInstVars]]")), kUnsetValue);
  // A class constructor cannot be called as a plain function.
  EXPECT_EQ(Outcome([&] { return Call(klass, kUndefinedValue); }), "throws TypeError: Invalid call target");
  // The class is a function object of its own; the function passed in is not handed back as the
  // class.
  EXPECT_NE(klass, function);

  // The boolean selects the place: false defines on the class's prototype, true on the class
  // itself.
  Run("@@ClassMethod@@", {klass, MakeBoolValue(false), Str("m"), function});
  const ztval method = Prop(prototype, "m");
  // The name comes from the key and not from the function passed in, which was created as
  // "native".
  EXPECT_EQ(Text(Prop(method, "name")), "m");
  // A method has no construct hook, unlike a class.
  EXPECT_EQ(ValueAsFunction(method)->construct_hook(), nullptr);
  EXPECT_EQ(ValueAsObject(prototype)->GetOwnSlot(InternName("m")).attributes, 0x76);

  Run("@@ClassGetterMethod@@", {klass, MakeBoolValue(true), Str("g"), function});
  // The second definition under the same key has to join the existing accessor pair. Replacing it
  // outright would lose the getter and make the next check fail.
  Run("@@ClassSetterMethod@@", {klass, MakeBoolValue(true), Str("g"), function});
  EXPECT_EQ(Prop(klass, "g"), MakeInt32Value(9));  // the getter survives the setter's definition
  // Accessors of a class are hidden from enumeration, in contrast to the @@DefineGetterSetter@@
  // accessor at the end of this test.
  EXPECT_EQ(c->GetOwnSlot(InternName("g")).attributes & kAttrEnumerable, 0);

  Run("@@ClassStaticField@@", {klass, Str("count"), MakeInt32Value(3)});
  EXPECT_EQ(Prop(klass, "count"), MakeInt32Value(3));

  // extends: the constructor inherits from the super class, its prototype from the super's prototype.
  const ztval base = Run("@@ClassConstructorCreate@@", {Native(AnswerSelf, true), function});
  EXPECT_EQ(Run("@@ClassExtends@@", {klass, base}), kUndefinedValue);
  EXPECT_EQ(c->GetPrototype(), ValueAsObject(base));
  // The prototype object read before the extends is still the class's own: only its parent link
  // has changed, so the members defined earlier stay reachable.
  EXPECT_EQ(ValueAsObject(prototype)->GetPrototype(), ValueAsObject(Prop(base, "prototype")));

  // DefineGetterSetter: an enumerable accessor.
  QXObjectBase* o = JS_NewObject();
  // The setter is undefined here, and a getter alone is accepted. The read below runs it and gets
  // 9.
  Run("@@DefineGetterSetter@@", {MakeObjectValue(o), Str("v"), function, kUndefinedValue});
  EXPECT_EQ(o->Get(InternName("v")), MakeInt32Value(9));
  EXPECT_NE(o->GetOwnSlot(InternName("v")).attributes & kAttrEnumerable, 0);
}

}  // namespace
}  // namespace zt
