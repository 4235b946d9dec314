// The ECMAScript error classes and throw routines.
#include <gtest/gtest.h>

#include <vector>

#include "core/arrays.h"
#include "realm_test_support.h"

namespace zt {
namespace {

using testing_support::RealmTest;

class ErrorsTest : public RealmTest {
 protected:
  static std::vector<std::string> OwnKeys(ztval v) {
    std::vector<KeyId> keys;
    ValueAsObject(v)->OwnPropertyKeys(keys);
    std::vector<std::string> names;
    for (KeyId k : keys) names.emplace_back(GetNameText(k));
    return names;
  }
};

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
    EXPECT_EQ(GetVMRealm().js_error_prototypes[k.kind], prototype);
    const ztval made = CreateErrorObject(k.kind, "went wrong");
    EXPECT_EQ(ValueAsObject(made)->GetPrototype(), prototype);
    EXPECT_EQ(ErrorText(made), std::string(k.name) + ": went wrong");
    EXPECT_EQ(OwnKeys(made), std::vector<std::string>{"message"});
    EXPECT_EQ(ValueAsObject(made)->GetOwnSlot(InternName("message")).attributes, 0x77);
    if (k.thrower) {
      const ztval thrown = Caught([&] { k.thrower("thrown text"); });
      EXPECT_EQ(ValueAsObject(thrown)->GetPrototype(), prototype);
      EXPECT_EQ(ErrorText(thrown), std::string(k.name) + ": thrown text");
      EXPECT_EQ(GetVMErrorState().pending_thrown_value, thrown);  // thrown as it is, no conversion
    }
    // The constructors, called or constructed, ignore this and the new target.
    const ztval ctor = GlobalValue(k.name);
    EXPECT_EQ(ErrorText(Call(ctor, kUndefinedValue, {Str("x")})), std::string(k.name) + ": x");
    const ztval constructed = JS_Construct(ValueAsObject(ctor), JS_NewObject(), 0, nullptr);
    EXPECT_EQ(ValueAsObject(constructed)->GetPrototype(), prototype);
    EXPECT_EQ(Text(Prop(constructed, "message")), "undefined");
  }
  EXPECT_EQ(ValueAsObject(CreateErrorObject(9, "odd"))->GetPrototype(), PrototypeOf("Error"));
}

TEST_F(ErrorsTest, EmptyMessagesShareNoMessage) {
  const ztval a = CreateErrorObject(5, "");
  const ztval b = Call(GlobalValue("RangeError"), kUndefinedValue, {Str("")});
  EXPECT_EQ(Text(Prop(a, "message")), "NoMessage");
  EXPECT_EQ(Prop(a, "message"), Prop(b, "message"));  // one shared string
  EXPECT_EQ(ErrorText(Caught([] { ThrowTypeError(""); })), "TypeError: NoMessage");
}

TEST_F(ErrorsTest, PrototypesAndConstructors) {
  QXObjectBase* error = PrototypeOf("Error");
  EXPECT_EQ(error->GetPrototype(), GetVMRealm().object_prototype);
  const char* fields[] = {"name",   "message", "toString",   "columnNumber", "lineNumber", "fileName", "stack",
                          "longMessage", "script", "stacktrace", "line", "column", "constructor"};
  std::vector<std::string> expected(std::begin(fields), std::end(fields));
  for (const auto& k : kKinds) {
    SCOPED_TRACE(k.name);
    QXObjectBase* prototype = PrototypeOf(k.name);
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
    EXPECT_EQ(Prop(ctor, "length"), MakeInt32Value(0));
    EXPECT_EQ(Text(Prop(ctor, "name")), "");
    EXPECT_EQ(ValueAsObject(ctor)->GetPrototype(), GetVMRealm().function_prototype);
    EXPECT_EQ(ValueAsObject(ctor)->GetOwnSlot(InternName("prototype")).attributes, 0x70);
    EXPECT_EQ(Global()->GetOwnSlot(InternName(k.name)).attributes, 0x77);
  }
  std::vector<std::string> keys;
  for (KeyId key : error->GetShapeKeys()) keys.emplace_back(GetNameText(key));
  EXPECT_EQ(keys, expected);
}

TEST_F(ErrorsTest, ToStringJoinsNameAndMessage) {
  const ztval range = CreateErrorObject(2, "bad");
  EXPECT_EQ(Text(CallMethod(range, "toString")), "RangeError: bad");
  ValueAsObject(range)->Set(InternName("message"), Str(""));
  EXPECT_EQ(Text(CallMethod(range, "toString")), "RangeError");
  ValueAsObject(range)->Set(InternName("name"), Str(""));
  ValueAsObject(range)->Set(InternName("message"), Str("only"));
  EXPECT_EQ(Text(CallMethod(range, "toString")), "only");
  // Absent fields read as undefined.
  const ztval to_string = Prop(range, "toString");
  EXPECT_EQ(Text(Call(to_string, MakeObjectValue(NewQXObjectBase(&OrdinaryObjectMethods)))),
            "undefined: undefined");
}

TEST_F(ErrorsTest, ThrowValueThrowsAnythingUnchanged) {
  for (const ztval v : {Str("text"), MakeInt32Value(4), kNullValue}) {
    EXPECT_EQ(Caught([&] { ThrowValue(v); }), v);
  }
  const ztval thrower = GlobalValue("@@throw@@");
  EXPECT_EQ(Caught([&] { Call(thrower, kUndefinedValue, {MakeInt32Value(8)}); }), MakeInt32Value(8));
  EXPECT_EQ(Caught([&] { Call(thrower, kUndefinedValue); }), kUndefinedValue);
}

TEST_F(ErrorsTest, InternalConstructorEntriesAnswerWithoutThrowing) {
  const ztval type_error = TypeError(ArgOrUndefined{Str("t")});
  EXPECT_EQ(ValueAsObject(type_error)->GetPrototype(), PrototypeOf("TypeError"));
  EXPECT_EQ(Text(Prop(type_error, "message")), "t");
  const ztval reference_error = ReferenceError(ArgOrUndefined{MakeInt32Value(5)});
  EXPECT_EQ(ErrorText(reference_error), "ReferenceError: 5");
}

TEST_F(ErrorsTest, SymbolMessageFailsInToString) {
  const ztval symbol = Call(GlobalValue("Symbol"), kUndefinedValue, {Str("s")});
  EXPECT_EQ(ErrorText(Caught([&] { Call(GlobalValue("Error"), kUndefinedValue, {symbol}); })),
            "TypeError: Cannot coerce Symbol to String");
}

}  // namespace
}  // namespace zt
