// Object, Symbol, Array, Number and Boolean as far as the core realm builds them.
#include <gtest/gtest.h>

#include <cmath>

#include "core/arrays.h"
#include "realm_test_support.h"

namespace zt {
namespace {

using testing_support::RealmTest;

class BuiltinsTest : public RealmTest {};

TEST_F(BuiltinsTest, RealmOrderLinksThePrototypes) {
  const VMRealm& realm = GetVMRealm();
  EXPECT_EQ(Global()->GetPrototype(), realm.object_prototype);
  EXPECT_EQ(realm.object_prototype->GetPrototype(), nullptr);
  EXPECT_EQ(GlobalValue("[[Object]]"), MakeObjectValue(realm.object_prototype));
  EXPECT_EQ(realm.function_prototype->GetPrototype(), realm.object_prototype);
  EXPECT_EQ(ValueAsObject(GlobalValue("Object"))->GetPrototype(), realm.function_prototype);
  EXPECT_EQ(PrototypeOf("Object"), realm.object_prototype);
  for (const char* name : {"Symbol", "Array", "Boolean", "Number"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(PrototypeOf(name)->GetPrototype(), realm.object_prototype);
    EXPECT_EQ(ValueAsObject(GlobalValue(name))->GetPrototype(), realm.function_prototype);
  }
  EXPECT_EQ(realm.symbol_prototype, PrototypeOf("Symbol"));
  EXPECT_EQ(realm.number_prototype, PrototypeOf("Number"));
  EXPECT_EQ(realm.boolean_prototype, PrototypeOf("Boolean"));
}

TEST_F(BuiltinsTest, ObjectCalledAndConstructed) {
  const ztval object = GlobalValue("Object");
  for (const ztval empty : {kUndefinedValue, kNullValue}) {
    const ztval made = Call(object, kUndefinedValue, {empty});
    EXPECT_EQ(ValueAsObject(made)->GetPrototype(), GetVMRealm().object_prototype);
    EXPECT_EQ(ValueAsObject(JS_Construct(ValueAsObject(object), nullptr, 1, &empty))->GetPrototype(),
              GetVMRealm().object_prototype);
  }
  const ztval existing = MakeObjectValue(JS_NewObject());
  EXPECT_EQ(Call(object, kUndefinedValue, {existing}), existing);
  EXPECT_EQ(JS_Construct(ValueAsObject(object), nullptr, 1, &existing), existing);
  const ztval wrapped = Call(object, kUndefinedValue, {MakeBoolValue(true)});
  EXPECT_EQ(ValueAsObject(wrapped)->GetPrototype(), PrototypeOf("Boolean"));
  EXPECT_EQ(Prop(object, "length"), MakeInt32Value(1));
  EXPECT_EQ(Text(Prop(object, "name")), "");
}

TEST_F(BuiltinsTest, ObjectPrototypeMembers) {
  const ztval symbol = Call(GlobalValue("Symbol"), kUndefinedValue, {Str("s")});
  QXObjectBase* tagged = JS_NewObject();
  tagged->SetOwnValue(GetWellKnownSymbols().to_string_tag, Str("X"));
  const struct {
    const char* label;
    ztval value;
    const char* text;
  } rows[] = {
      {"object", MakeObjectValue(JS_NewObject()), "[object Object]"},
      {"array", JS_ArrayCreate(2)->ToValue(), "[object Array]"},
      {"error", CreateErrorObject(5, "e"), "[object Object]"},
      {"function", GlobalValue("Object"), "[object Function]"},
      {"tagged", MakeObjectValue(tagged), "[object X]"},
      {"symbol wrapper", MakeObjectValue(JS_ToObject(symbol)), "[object Symbol]"},
  };
  const ztval to_string = GetVMRealm().object_prototype->Get(InternName("toString"));
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(Text(Call(to_string, row.value)), row.text);
  }

  QXObjectBase* o = JS_NewObject();
  o->SetOwnValue(InternName("a"), MakeInt32Value(1));
  o->DefineOwnValue(InternName("hidden"), MakeInt32Value(2), 0x76);
  const ztval ov = MakeObjectValue(o);
  EXPECT_EQ(CallMethod(ov, "hasOwnProperty", {Str("a")}), MakeBoolValue(true));
  EXPECT_EQ(CallMethod(ov, "hasOwnProperty", {Str("toString")}), MakeBoolValue(false));
  EXPECT_EQ(CallMethod(ov, "propertyIsEnumerable", {Str("a")}), MakeBoolValue(true));
  EXPECT_EQ(CallMethod(ov, "propertyIsEnumerable", {Str("hidden")}), MakeBoolValue(false));
  EXPECT_EQ(CallMethod(MakeObjectValue(GetVMRealm().object_prototype), "isPrototypeOf", {ov}), MakeBoolValue(true));
  EXPECT_EQ(CallMethod(ov, "isPrototypeOf", {ov}), MakeBoolValue(false));
  EXPECT_EQ(CallMethod(ov, "valueOf"), ov);
  EXPECT_EQ(Text(CallMethod(ov, "toLocaleString")), "[object Object]");
  o->SetOwnValue(InternName("toString"), MakeInt32Value(0));
  EXPECT_EQ(ErrorText(Caught([&] { CallMethod(ov, "toLocaleString"); })), "TypeError: NoMessage");
}

TEST_F(BuiltinsTest, SymbolsAndTheirRegistry) {
  const ztval symbol_ctor = GlobalValue("Symbol");
  const ztval a = Call(symbol_ctor, kUndefinedValue, {Str("d")});
  const ztval b = Call(symbol_ctor, kUndefinedValue, {Str("d")});
  EXPECT_NE(a, b);
  EXPECT_EQ(Text(CallMethod(a, "toString")), "Symbol(d)");
  EXPECT_EQ(Text(Prop(MakeObjectValue(JS_ToObject(a)), "description")), "d");
  // No description and an undefined one are alike: none.
  for (const ztval none : {Call(symbol_ctor, kUndefinedValue), Call(symbol_ctor, kUndefinedValue, {kUndefinedValue})}) {
    EXPECT_EQ(Text(CallMethod(none, "toString")), "Symbol()");
    EXPECT_EQ(Prop(MakeObjectValue(JS_ToObject(none)), "description"), kUndefinedValue);
  }
  EXPECT_EQ(CallMethod(a, "valueOf"), a);

  const ztval r1 = CallMethod(symbol_ctor, "for", {Str("key")});
  const ztval r2 = CallMethod(symbol_ctor, "for", {Str("key")});
  EXPECT_EQ(r1, r2);
  EXPECT_NE(r1, Call(symbol_ctor, kUndefinedValue, {Str("key")}));
  EXPECT_EQ(Text(Prop(MakeObjectValue(JS_ToObject(r1)), "description")), "key");
  EXPECT_EQ(Text(CallMethod(r1, "toString")), "Symbol(key)");
  EXPECT_EQ(Text(CallMethod(symbol_ctor, "keyFor", {MakeObjectValue(JS_ToObject(r1))})), "key");
  EXPECT_EQ(CallMethod(symbol_ctor, "keyFor", {MakeObjectValue(JS_ToObject(a))}), kUndefinedValue);
  // The symbol itself answers as its wrapper does.
  EXPECT_EQ(Text(CallMethod(symbol_ctor, "keyFor", {r1})), "key");
  EXPECT_EQ(CallMethod(symbol_ctor, "keyFor", {a}), kUndefinedValue);
  EXPECT_EQ(ErrorText(Caught([&] { CallMethod(symbol_ctor, "keyFor", {Str("key")}); })), "Error: expected object");

  const ztval iterator = Prop(symbol_ctor, "iterator");
  EXPECT_EQ(GetSymbolId(iterator), static_cast<int32_t>(GetWellKnownSymbols().iterator));
  EXPECT_EQ(Text(Prop(MakeObjectValue(JS_ToObject(iterator)), "description")), "Symbol.iterator");
  EXPECT_EQ(ValueAsObject(symbol_ctor)->GetOwnSlot(InternName("iterator")).attributes, 0);
  EXPECT_EQ(Prop(symbol_ctor, "length"), MakeInt32Value(0));
  EXPECT_EQ(Prop(Prop(symbol_ctor, "for"), "length"), MakeInt32Value(1));
  EXPECT_EQ(Prop(Prop(symbol_ctor, "keyFor"), "length"), MakeInt32Value(1));
  EXPECT_EQ(ErrorText(Caught([&] { JS_Construct(ValueAsObject(symbol_ctor), nullptr, 0, nullptr); })),
            "TypeError: cannot use Symbol as a constructor");
  EXPECT_EQ(ErrorText(Caught([&] { CallMethod(MakeObjectValue(PrototypeOf("Symbol")), "valueOf"); })),
            "TypeError: SymbolData not found");
}

TEST_F(BuiltinsTest, ArrayElementsAndLength) {
  JSArray* array = JS_ArrayCreate(0);
  QXObjectBase* a = array->object();
  EXPECT_EQ(a->GetPrototype(), PrototypeOf("Array"));
  a->Set(InternIndexName(0), MakeInt32Value(1));
  a->Set(InternIndexName(1), MakeInt32Value(2));
  EXPECT_FALSE(array->IsSparse());
  a->Set(InternIndexName(10), MakeInt32Value(3));
  EXPECT_TRUE(array->IsSparse());
  EXPECT_EQ(RealOf(a->Get(GetStandardNames().length)), 11);
  EXPECT_EQ(a->Get(InternIndexName(5)), kUndefinedValue);
  EXPECT_TRUE(a->GetOwnProperty(InternIndexName(5)).absent);

  a->Set(GetStandardNames().length, MakeInt32Value(2));
  EXPECT_EQ(array->length(), 2u);
  EXPECT_EQ(a->Get(InternIndexName(10)), kUndefinedValue);
  for (const ztval bad : {MakeInt32Value(-1), MakeRealValue(1.5)}) {
    EXPECT_EQ(ErrorText(Caught([&] { a->Set(GetStandardNames().length, bad); })),
              "RangeError: ES2020 - 9.4.2.4 - 5 - Invalid array length");
  }
  EXPECT_EQ(a->Delete(InternIndexName(0)), MakeBoolValue(true));
  EXPECT_EQ(array->length(), 2u);
  EXPECT_TRUE(a->GetOwnProperty(InternIndexName(0)).absent);

  // A length made read-only refuses indices beyond it.
  EXPECT_TRUE(a->DefineOwnProperty(GetStandardNames().length, PropertySlot{kUndefinedValue, 0x40, kPresenceComputed, false}));
  EXPECT_FALSE(a->DefineOwnProperty(InternIndexName(5), PropertySlot{MakeInt32Value(1), 0x77, 0, false}));
  EXPECT_TRUE(a->DefineOwnProperty(InternIndexName(1), PropertySlot{MakeInt32Value(9), 0x77, 0, false}));
  EXPECT_EQ(a->Get(InternIndexName(1)), MakeInt32Value(9));
}

TEST_F(BuiltinsTest, ArrayConstructorAndLiterals) {
  const ztval array = GlobalValue("Array");
  EXPECT_EQ(ValueAsArray(Call(array, kUndefinedValue, {MakeInt32Value(3)}))->length(), 3u);
  QXArray* one = ValueAsArray(Call(array, kUndefinedValue, {Str("3")}));
  ASSERT_EQ(one->length(), 1u);
  EXPECT_EQ(Text(one->GetElement(0)), "3");
  for (const ztval bad : {MakeInt32Value(-1), MakeRealValue(1.5)}) {
    EXPECT_EQ(ErrorText(Caught([&] { Call(array, kUndefinedValue, {bad}); })), "RangeError: NoMessage");
  }
  QXArray* pair = ValueAsArray(JS_Construct(ValueAsObject(array), nullptr, 2,
                                            std::vector<ztval>{MakeInt32Value(1), MakeInt32Value(2)}.data()));
  ASSERT_EQ(pair->length(), 2u);
  EXPECT_EQ(pair->GetElement(1), MakeInt32Value(2));

  const std::vector<ztval> words = {Str("a"), Str("b"), Str("c")};
  const ztval literal = NewArrayIntrinsic(Rest{3, words.data()});
  QXArray* l = ValueAsArray(literal);
  ASSERT_EQ(l->length(), 3u);
  EXPECT_FALSE(l->IsSparse());
  EXPECT_EQ(Text(l->GetElement(0)), "a");

  EXPECT_EQ(CallMethod(array, "isArray", {literal}), MakeBoolValue(true));
  EXPECT_EQ(CallMethod(array, "isArray", {MakeObjectValue(JS_NewObject())}), MakeBoolValue(false));
  EXPECT_EQ(CallMethod(array, "isArray"), MakeBoolValue(false));
  EXPECT_EQ(ErrorText(Caught([] { JS_ArrayCreate(-1); })), "Error: Can't create array of negative size");
}

TEST_F(BuiltinsTest, NumberAndBooleanWrappers) {
  const ztval number = GlobalValue("Number");
  const ztval wrapped = JS_Construct(ValueAsObject(number), nullptr, 1, std::vector<ztval>{Str("12")}.data());
  EXPECT_EQ(ValueAsObject(wrapped)->GetPrototype(), PrototypeOf("Number"));
  EXPECT_EQ(RealOf(ValueAsObject(wrapped)->GetOwnValue(InternName("[[NumberData]]"))), 12);
  EXPECT_EQ(RealOf(Call(number, kUndefinedValue)), 0);
  EXPECT_EQ(RealOf(CallMethod(wrapped, "valueOf")), 12);
  EXPECT_EQ(Text(CallMethod(MakeObjectValue(PrototypeOf("Number")), "toString")), "0");

  const struct {
    double value;
    int32_t radix;
    const char* text;
  } radix_rows[] = {{255, 16, "ff"}, {-255, 2, "-11111111"}, {0.5, 2, "0.1"}, {-2.5, 2, "-10.1"},
                    {-0.5, 2, "-0.1"}, {35, 36, "z"},      {1.5, 10, "1.5"}};
  for (const auto& row : radix_rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(Text(CallMethod(MakeRealValue(row.value), "toString", {MakeInt32Value(row.radix)})), row.text);
  }
  for (const int32_t radix : {1, 37}) {
    EXPECT_EQ(ErrorText(Caught([&] { CallMethod(MakeInt32Value(3), "toString", {MakeInt32Value(radix)}); })),
              "RangeError: Number.prototype.toString radix must be between 2 and 36 inclusive.");
  }
  EXPECT_EQ(CallMethod(number, "isInteger", {MakeRealValue(5.0)}), MakeBoolValue(true));
  EXPECT_EQ(CallMethod(number, "isInteger", {Str("5")}), MakeBoolValue(false));
  EXPECT_EQ(CallMethod(number, "isSafeInteger", {MakeRealValue(9007199254740992.0)}), MakeBoolValue(false));
  EXPECT_EQ(CallMethod(number, "isNaN", {Str("x")}), MakeBoolValue(false));
  EXPECT_EQ(RealOf(Prop(number, "MIN_VALUE")), 2.2250738585072014e-308);
  EXPECT_EQ(RealOf(Prop(number, "EPSILON")), std::ldexp(1.0, -52));

  const ztval boolean = GlobalValue("Boolean");
  EXPECT_EQ(Call(boolean, kUndefinedValue, {Str("")}), MakeBoolValue(false));
  const ztval b = JS_Construct(ValueAsObject(boolean), nullptr, 1, std::vector<ztval>{MakeInt32Value(2)}.data());
  EXPECT_EQ(ValueAsObject(b)->GetOwnValue(InternName("[[BooleanData]]")), MakeBoolValue(true));
  EXPECT_EQ(Text(CallMethod(b, "toString")), "true");
  EXPECT_EQ(Text(CallMethod(MakeObjectValue(PrototypeOf("Boolean")), "toString")), "false");
  EXPECT_EQ(CallMethod(MakeBoolValue(false), "valueOf"), MakeBoolValue(false));
  const ztval value_of = Prop(MakeObjectValue(PrototypeOf("Boolean")), "valueOf");
  EXPECT_EQ(ErrorText(Caught([&] { Call(value_of, MakeObjectValue(JS_NewObject())); })),
            "TypeError: Boolean.valueOf : object is not a Boolean");
}

}  // namespace
}  // namespace zt
