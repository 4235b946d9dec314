// The ECMAScript error classes and throw routines.
#include <gtest/gtest.h>

#include <vector>

#include "core/arrays.h"
#include "realm_test_support.h"

namespace zt {
namespace {

using testing_support::RealmTest;

// Checks the error objects, prototypes, constructors and native throw routines of a realm against
// one another. A table ties each kind number to its global name and throw routine. The tests loop
// over it and expect CreateErrorObject, the throwers and the script-visible constructors to agree
// on prototype and text. Thrown values come back through Caught, so they can be compared by
// identity as well as by message.
class ErrorsTest : public RealmTest {
 protected:
  // Lists the keys as text in the order OwnPropertyKeys gives them. The value must be an object,
  // since the pointer is used without a check.
  static std::vector<std::string> OwnKeys(ztval v) {
    std::vector<KeyId> keys;
    ValueAsObject(v)->OwnPropertyKeys(keys);
    std::vector<std::string> names;
    for (KeyId k : keys) names.emplace_back(GetNameText(k));
    return names;
  }
};

ztval ReturnNothing(ztval, ztval, int32_t, const ztval*) { return kUndefinedValue; }

// The kind is also the index into the realm's js_error_prototypes, so number and name must stay
// paired. EvalError has no thrower, so the pointer must be tested before a call.
const struct {
  int32_t kind;
  const char* name;
  void (*thrower)(std::string_view);
} kKinds[] = {
    {0, "Error", ThrowError},           {1, "EvalError", nullptr},        {2, "RangeError", ThrowRangeError},
    {3, "ReferenceError", ThrowReferenceError}, {4, "SyntaxError", ThrowSyntaxError},
    {5, "TypeError", ThrowTypeError},   {6, "URIError", ThrowURIError},
};

TEST_F(ErrorsTest, EachKindMakesAnErrorWithItsPrototypeAndMessage) {
  for (const auto& k : kKinds) {
    SCOPED_TRACE(k.name);
    QXObjectBase* prototype = PrototypeOf(k.name);
    ASSERT_NE(prototype, nullptr);
    // The realm's table and the lookup by name must give the very same object, for example entry 5
    // and TypeError's prototype.
    EXPECT_EQ(GetVMRealm().js_error_prototypes[k.kind], prototype);
    const ztval made = CreateErrorObject(k.kind, "went wrong");
    EXPECT_EQ(ValueAsObject(made)->GetPrototype(), prototype);
    EXPECT_EQ(ErrorText(made), std::string(k.name) + ": went wrong");
    EXPECT_EQ(OwnKeys(made), std::vector<std::string>{"message"});
    // The own message carries 0x77 and shows up in the key list above, while the prototypes'
    // fields carry 0x76 and stay out of it.
    EXPECT_EQ(ValueAsObject(made)->GetOwnSlot(InternName("message")).attributes, 0x77);
    // The other fields come from the prototype until the error is given its own.
    EXPECT_EQ(Text(Prop(made, "stack")), "");
    EXPECT_EQ(Prop(made, "lineNumber"), MakeInt32Value(-1));
    // Writing an inherited field must add an own one to the error. The error then reads 12 while
    // the prototype still holds -1 for every other error.
    ValueAsObject(made)->Set(InternName("lineNumber"), MakeInt32Value(12));
    EXPECT_EQ(Prop(made, "lineNumber"), MakeInt32Value(12));
    EXPECT_EQ(prototype->GetOwnValue(InternName("lineNumber")), MakeInt32Value(-1));
    if (k.thrower) {
      const ztval thrown = Caught([&] { k.thrower("thrown text"); });
      EXPECT_EQ(ValueAsObject(thrown)->GetPrototype(), prototype);
      EXPECT_EQ(ErrorText(thrown), std::string(k.name) + ": thrown text");
      EXPECT_EQ(GetVMErrorState().pending_thrown_value, thrown);  // thrown as it is, no conversion
    }
    // The constructors, called or constructed, ignore this and the new target.
    const ztval ctor = GlobalValue(k.name);
    EXPECT_EQ(ErrorText(Call(ctor, kUndefinedValue, {Str("x")})), std::string(k.name) + ": x");
    // With no argument at all the message becomes the text of undefined, and a plain object as new
    // target leaves the kind's prototype in place.
    const ztval constructed = JS_Construct(ValueAsObject(ctor), JS_NewObject(), 0, nullptr);
    EXPECT_EQ(ValueAsObject(constructed)->GetPrototype(), prototype);
    EXPECT_EQ(Text(Prop(constructed, "message")), "undefined");
    // A subclass's constructor as the new target: its "prototype" is not the one the error gets.
    CScriptRef* subclass = CreateNativeFunctionObject(ReturnNothing, 0, false, "Sub");
    subclass->DefineOwnValue(InternName("prototype"), MakeObjectValue(JS_NewObject()), 0x76);
    const ztval sub_made = JS_Construct(ValueAsObject(ctor), subclass, 0, nullptr);
    EXPECT_EQ(ValueAsObject(sub_made)->GetPrototype(), prototype);
  }
  // Kind 9 is outside the table's range of 0 to 6 and falls back to the plain Error prototype
  // instead of failing.
  EXPECT_EQ(ValueAsObject(CreateErrorObject(9, "odd"))->GetPrototype(), PrototypeOf("Error"));
}

TEST_F(ErrorsTest, EmptyMessagesShareNoMessage) {
  const ztval a = CreateErrorObject(5, "");
  const ztval b = Call(GlobalValue("RangeError"), kUndefinedValue, {Str("")});
  EXPECT_EQ(Text(Prop(a, "message")), "NoMessage");
  // Two kinds and two ways of making an error are mixed here, so the sharing is not tied to one
  // prototype or one path.
  EXPECT_EQ(Prop(a, "message"), Prop(b, "message"));  // one shared string
  EXPECT_EQ(ErrorText(Caught([] { ThrowTypeError(""); })), "TypeError: NoMessage");
}

TEST_F(ErrorsTest, PrototypesAndConstructors) {
  QXObjectBase* error = PrototypeOf("Error");
  EXPECT_EQ(error->GetPrototype(), GetVMRealm().object_prototype);
  // The order matters: the list is compared in sequence with the shape's keys at the end, so a new
  // field belongs at the position where it is defined.
  const char* fields[] = {"name",   "message", "toString",   "columnNumber", "lineNumber", "fileName", "stack",
                          "longMessage", "script", "stacktrace", "line", "column", "constructor"};
  std::vector<std::string> expected(std::begin(fields), std::end(fields));
  for (const auto& k : kKinds) {
    SCOPED_TRACE(k.name);
    QXObjectBase* prototype = PrototypeOf(k.name);
    // Error.prototype is the root of the family, and its own parent was checked before the loop.
    if (k.kind != 0) {
      EXPECT_EQ(prototype->GetPrototype(), error);
    }
    // Every field is its own and not enumerable, so the key walk of a prototype lists none of them.
    for (const char* field : fields) EXPECT_EQ(prototype->GetOwnSlot(InternName(field)).attributes, 0x76);
    EXPECT_EQ(Text(prototype->GetOwnValue(InternName("name"))), k.name);
    EXPECT_EQ(prototype->GetOwnValue(InternName("lineNumber")), MakeInt32Value(-1));
    QXArray* stacktrace = ValueAsArray(prototype->GetOwnValue(InternName("stacktrace")));
    ASSERT_NE(stacktrace, nullptr);
    EXPECT_EQ(stacktrace->length(), 0u);
    const ztval ctor = GlobalValue(k.name);
    // The length is 0 even though the constructors do read a message argument.
    EXPECT_EQ(Prop(ctor, "length"), MakeInt32Value(0));
    EXPECT_EQ(Text(Prop(ctor, "name")), "");
    EXPECT_EQ(ValueAsObject(ctor)->GetPrototype(), GetVMRealm().function_prototype);
    EXPECT_EQ(ValueAsObject(ctor)->GetOwnSlot(InternName("prototype")).attributes, 0x70);
    EXPECT_EQ(Global()->GetOwnSlot(InternName(k.name)).attributes, 0x77);
  }
  std::vector<std::string> keys;
  // Shape keys include the fields that are not enumerable, which OwnKeys would leave out.
  for (KeyId key : error->GetShapeKeys()) keys.emplace_back(GetNameText(key));
  EXPECT_EQ(keys, expected);
}

TEST_F(ErrorsTest, ToStringJoinsNameAndMessage) {
  // A null name keeps the one inherited from RangeError.prototype. String(e) converts through the
  // same method, so both answer alike.
  const struct {
    const char* name;
    const char* message;
    const char* text;
  } rows[] = {{nullptr, "bad", "RangeError: bad"}, {nullptr, "", "RangeError"}, {"", "only", "only"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    const ztval e = CreateErrorObject(2, "x");
    // The name is set on the instance and shadows the inherited one, so the shared prototype stays
    // unchanged for the next row.
    if (row.name) ValueAsObject(e)->Set(InternName("name"), Str(row.name));
    ValueAsObject(e)->Set(InternName("message"), Str(row.message));
    EXPECT_EQ(Text(CallMethod(e, "toString")), row.text);
    EXPECT_EQ(JS_ToString(e)->text(), row.text);
  }
  // Absent fields read as undefined.
  const ztval to_string = PrototypeOf("Error")->Get(InternName("toString"));
  EXPECT_EQ(Text(Call(to_string, MakeObjectValue(NewQXObjectBase(&OrdinaryObjectMethods)))),
            "undefined: undefined");
}

TEST_F(ErrorsTest, ThrowValueThrowsAnythingUnchanged) {
  // A string, a number and null are all thrown without being wrapped in an error object.
  for (const ztval v : {Str("text"), MakeInt32Value(4), kNullValue}) {
    EXPECT_EQ(Caught([&] { ThrowValue(v); }), v);
  }
  // The global function throws its first argument as it is, so 8 comes back as 8, and a missing
  // argument is thrown as undefined.
  const ztval thrower = GlobalValue("@@throw@@");
  EXPECT_EQ(Caught([&] { Call(thrower, kUndefinedValue, {MakeInt32Value(8)}); }), MakeInt32Value(8));
  EXPECT_EQ(Caught([&] { Call(thrower, kUndefinedValue); }), kUndefinedValue);
}

TEST_F(ErrorsTest, InternalConstructorEntriesAnswerWithoutThrowing) {
  // These entries hand the error back as their result, so no Caught is needed around them.
  const ztval type_error = TypeError(ArgOrUndefined{Str("t")});
  EXPECT_EQ(ValueAsObject(type_error)->GetPrototype(), PrototypeOf("TypeError"));
  EXPECT_EQ(Text(Prop(type_error, "message")), "t");
  // A message that is not a string is converted, so the number 5 ends up as the text after the
  // colon.
  const ztval reference_error = ReferenceError(ArgOrUndefined{MakeInt32Value(5)});
  EXPECT_EQ(ErrorText(reference_error), "ReferenceError: 5");
}

TEST_F(ErrorsTest, SymbolMessageFailsInToString) {
  const ztval symbol = Call(GlobalValue("Symbol"), kUndefinedValue, {Str("s")});
  // Converting the symbol fails before the Error is made, so the caller sees a TypeError and not
  // an Error.
  EXPECT_EQ(ErrorText(Caught([&] { Call(GlobalValue("Error"), kUndefinedValue, {symbol}); })),
            "TypeError: Cannot coerce Symbol to String");
}

}  // namespace
}  // namespace zt
