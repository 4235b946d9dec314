/*
 * Pins down how script values convert to C++ numbers, booleans, strings and objects, and how they
 * compare and hash, down to the exact text of the errors raised. Most tests pass a table of rows
 * to Check, which calls the converter through Attempt, so that a raised script error turns into a
 * string that can be compared like any result. That string is read from the VM's shared error
 * state, so it has to be fetched before another conversion raises. The fixture keeps one plain
 * object, one array and one native node rooted for the length of a test and starts with empty host
 * hooks, so an object has no id until a test installs IdHooks.
 */
#include "core/conversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <variant>

#include "core/accessors.h"
#include "core/arrays.h"
#include "core/boxes.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/vm_state.h"
#include "gc_test_support.h"

namespace zt {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A converter's answer: a value, or the message of the script error it raised.
template <class T>
using Outcome = std::variant<T, std::string>;

// Counts two NaNs as the same answer, which == would not: a row that expects NaN would otherwise
// fail for a correct converter. A NaN against an ordinary number is still a mismatch.
template <class T>
bool SameNumber(T a, T b) {
  // The NaN branch is compiled for floating-point types alone; for integers and bool, == already
  // says everything.
  if constexpr (std::is_floating_point_v<T>) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  }
  return a == b;
}

// Reads the message out of the error state rather than from the caught C++ exception. When the
// pending value is not a QXException, a marker text comes back, so the row fails with something
// readable instead of dereferencing null.
std::string PendingMessage() {
  QXException* e = ValueAsQXException(GetVMErrorState().pending_thrown_value);
  return e ? e->message()->text() : "<not a native error>";
}

// T has to be written out at the call, because it cannot be deduced from a lambda passed as
// std::function. Script errors become the string alternative; an exception of another type passes
// through and fails the test.
template <class T>
Outcome<T> Attempt(const std::function<T()>& f) {
  try {
    return f();
  } catch (const ZTScriptException&) {
    return PendingMessage();
  }
}

template <class T>
struct Row {
  const char* label;
  // A plain word that the heap does not know about: strings and boxed numbers made for a row stay
  // alive as long as no collection runs between building the table and checking it. A test that
  // collects would have to root them first.
  ztval value;
  // Messages in the tables are spelled std::string("...") on purpose. A bare literal is a pointer,
  // and pointers convert to bool, so in Outcome<bool> it could select the wrong alternative.
  Outcome<T> expected;
};

// Every value kind once, plus the strings and numbers the converters treat specially.
class ConversionTest : public testing_support::HeapTest {
 protected:
  // The base class goes first because the three objects are allocated on the heap it provides.
  // Each one is rooted right after it is made, so nothing that happens in a test can free it.
  void SetUp() override {
    HeapTest::SetUp();
    // With empty hooks no object has an id, which is why the "object" rows of the numeric tables
    // expect an error. Tests that want ids install their own hooks afterwards.
    SetVMHostHooks({});
    object_ = NewQXObjectBase(&OrdinaryObjectMethods);
    AddGCRoot(object_);
    array_ = NewZTLArray(2);
    AddGCRoot(array_);
    node_ = new testing_support::Node();
    AddGCRoot(node_);
  }
  // Clears the hooks before the object they refer to loses its root, then takes back exactly the
  // three roots added in SetUp while the heap still exists.
  void TearDown() override {
    SetVMHostHooks({});
    RemoveGCRoot(object_);
    RemoveGCRoot(array_);
    RemoveGCRoot(node_);
    HeapTest::TearDown();
  }

  static ztval Str(const char* text) { return MakeStringValueFromCString(text); }
  ztval Object() const { return MakeObjectValue(object_); }
  ztval Array() const { return MakeTaggedNativeValue(array_); }
  ztval NodeWord() const { return testing_support::Word(node_); }
  // An address that is never dereferenced. It is wider than 32 bits so that truncation shows: the
  // 32-bit converter is expected to give its low half, 0x56789ABC, and the 64-bit one the whole
  // 0x123456789ABC.
  static ztval Pointer() { return MakeRawPointerValue(reinterpret_cast<const void*>(uintptr_t{0x123456789ABC})); }
  static ztval BigInt() { return MakeBigIntValue(BigIntValue{{5, 1}, true}); }
  static ztval Symbol() { return MakeNewSymbolValue(static_cast<int32_t>(InternNewSymbolName()), "s"); }
  // The converters that accept a resource answer 42, the index given here; the type tag leaves no
  // trace in the number.
  static ztval Resource() { return MakeResourceRefValue(ZTResourceTypeTag(), 42); }
  static ztval Boxed(int64_t v) { return MakeBoxedInt64Value(v); }

  // T is named by the caller and F is deduced. A row that gives a value where an error was
  // expected, or the reverse, ends the table at once through ASSERT, so later rows go unchecked; a
  // wrong number or wrong text is reported and the loop carries on.
  template <class T, class F>
  void Check(F convert, std::initializer_list<Row<T>> rows) {
    for (const Row<T>& row : rows) {
      SCOPED_TRACE(row.label);
      const Outcome<T> got = Attempt<T>([&] { return convert(row.value); });
      if (const T* want = std::get_if<T>(&row.expected)) {
        const T* value = std::get_if<T>(&got);
        ASSERT_NE(value, nullptr) << "raised " << std::get<std::string>(got);
        EXPECT_TRUE(SameNumber(*value, *want)) << *value << " != " << *want;
      } else {
        const std::string* message = std::get_if<std::string>(&got);
        ASSERT_NE(message, nullptr) << "gave a value instead of raising";
        EXPECT_EQ(*message, std::get<std::string>(row.expected));
      }
    }
  }

  QXObjectBase* object_ = nullptr;
  ZTLArray* array_ = nullptr;
  testing_support::Node* node_ = nullptr;
};

// A word with no bits set is not the number 0.0. Each converter table ends with it and expects an
// error, so a zeroed word cannot pass for a valid zero.
const ztval kZeroWord{0};

// Infinities are a case of their own: +inf gives the largest value of each type and -inf the
// smallest, which is 0 for the unsigned one. NaN gives 0 everywhere. Finite values out of range
// wrap or collapse instead of saturating.
TEST(RealTruncation, MatchesTheHardwareRulesWithoutUndefinedBehaviour) {
  struct Case {
    double d;
    // The low half of the 64-bit result read as signed: 3e9 becomes 3000000000 - 4294967296 =
    // -1294967296. For 1e20 the 64-bit result is INT64_MIN, whose low 32 bits are zero, hence 0.
    int32_t i32;
    // Non-negative inputs follow the same low-half rule, so 4294967297.5 gives 1. Negative finite
    // inputs behave like a signed 32-bit truncation instead: -2.9 gives 0xFFFFFFFE, and values
    // below INT32_MIN such as -3e9 or -1e20 give 0x80000000.
    uint32_t u32;
    // Truncation is toward zero, so -2.9 gives -2. The first double past the range,
    // 9223372036854775808.0, already gives INT64_MIN, although +inf gives INT64_MAX.
    int64_t i64;
  };
  // Worked out by hand: the 64-bit truncation's low 32 bits; out-of-range values truncate to INT64_MIN.
  constexpr Case cases[] = {
      {2.9, 2, 2, 2},
      {-2.9, -2, 0xFFFFFFFEu, -2},
      {-0.5, 0, 0, 0},
      {-1.0, -1, 0xFFFFFFFFu, -1},
      {kNaN, 0, 0, 0},
      {kInf, INT32_MAX, UINT32_MAX, INT64_MAX},
      {-kInf, INT32_MIN, 0, INT64_MIN},
      {3e9, -1294967296, 3000000000u, 3000000000},
      {-3e9, 1294967296, 0x80000000u, -3000000000},
      {2147483648.0, INT32_MIN, 0x80000000u, 2147483648},
      {-2147483649.0, INT32_MAX, 0x80000000u, -2147483649},
      {-2147483647.9, -2147483647, 0x80000001u, -2147483647},
      {4294967297.5, 1, 1, 4294967297},
      {1e20, 0, 0, INT64_MIN},
      {-1e20, 0, 0x80000000u, INT64_MIN},
      {9223372036854775808.0, 0, 0, INT64_MIN},
      {-9223372036854775808.0, 0, 0x80000000u, INT64_MIN},
      {9.2e18, -1650982912, 0x9D980000u, 9200000000000000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.d);
    EXPECT_EQ(RealToInt32(c.d), c.i32);
    EXPECT_EQ(RealToUint32(c.d), c.u32);
    EXPECT_EQ(RealToInt64(c.d), c.i64);
  }
  // Evaluating these at compile time proves more than the values: a constant expression may not
  // contain undefined behaviour, so a plain cast of the out-of-range 3e9 to int32_t would not
  // compile here.
  static_assert(RealToInt32(3e9) == -1294967296 && RealToUint32(-1.0) == 0xFFFFFFFFu);
}

// A string has to be used up to its end: leading space is skipped, but "7 " and a bare "0x" raise.
// The boxed integer 2^50 + 7 is below 2^53, so the double is expected to hold it exactly.
TEST_F(ConversionTest, ValueToReal) {
  Check<double>(
      [](ztval v) { return ValueToReal(v); },
      {
          {"number", MakeRealValue(2.5), 2.5},
          {"boxed number", MakeRealValue(1e160), 1e160},
          {"NaN", MakeRealValue(kNaN), kNaN},
          {"hex string", Str("0x1F"), 31.0},
          {"upper hex string", Str("0X10"), 16.0},
          {"binary string", Str("0b101"), 5.0},
          {"bare prefix", Str("0x"), std::string("unable to convert string \"0x\" to number")},
          {"leading space", Str(" 7"), 7.0},
          {"trailing space", Str("7 "), std::string("unable to convert string \"7 \" to number")},
          {"exponent", Str("-1e3"), -1000.0},
          {"inf text", Str("inf"), kInf},
          {"TRUE", Str("TRUE"), std::string("unable to convert string \"TRUE\" to number")},
          {"empty string", Str(""), std::string("unable to convert string \"\" to number")},
          {"object", Object(), std::string("REAL argument is object")},
          {"int32", MakeInt32Value(-7), -7.0},
          {"undefined", kUndefinedValue, std::string("REAL argument is undefined")},
          {"ptr", Pointer(), std::string("REAL argument is pointer")},
          {"int64", MakeInt64Value(-40), -40.0},
          {"boxed int64", Boxed((int64_t{1} << 50) + 7), 1125899906842631.0},
          {"null", kNullValue, std::string("REAL argument is null")},
          {"bool", MakeBoolValue(true), 1.0},
          {"unset", kUnsetValue, std::string("REAL argument is unset")},
          {"BigInt", BigInt(), std::string("Unknown kind 'unknown'")},
          {"Symbol", Symbol(), std::string("Unknown kind 'unknown'")},
          {"tagged native", Array(), std::string("REAL argument is object")},
          {"resource", Resource(), 42.0},
          {"zero word", kZeroWord, std::string("Unknown kind 'unknown'")},
      });
}

// Passing true as the second argument asks for an empty optional in place of a script error.
// Nothing is caught here, so a conversion that raises anyway fails the test.
TEST_F(ConversionTest, QuietFormsAnswerAbsentWhereTheOthersRaise) {
  const ztval both_raise[] = {Str("0x"), Str("7 "), Object(), kUndefinedValue, kNullValue,
                              kUnsetValue, BigInt(), Symbol(), Array(),         kZeroWord};
  for (const ztval v : both_raise) {
    SCOPED_TRACE(v.bits);
    EXPECT_EQ(ConvertToReal(v, true), std::nullopt);
    EXPECT_EQ(ConvertToInt32(v, true), std::nullopt);
  }
  // A raw pointer is kept out of the list above because the two forms disagree on it: there is no
  // real for it, but the integer form takes the low 32 bits of the address.
  EXPECT_EQ(ConvertToReal(Pointer(), true), std::nullopt);
  EXPECT_EQ(ConvertToInt32(Pointer(), true), 0x56789ABC);
  EXPECT_EQ(ConvertToReal(Str("1.5"), true), 1.5);
  // Text with a fraction is not an integer and is refused, whereas a real with a fraction is
  // accepted and truncated, as the -2.9 below shows.
  EXPECT_EQ(ConvertToInt32(Str("1.5"), true), std::nullopt);
  EXPECT_EQ(ConvertToReal(Str(" 7"), true), 7.0);
  EXPECT_EQ(ConvertToInt32(MakeRealValue(-2.9), true), -2);
}

// Differs from ValueToReal in more than precision. Strings and objects raise the same texts as
// there, but the other refused kinds get a message naming the type and the expected Number, and a
// resource, which ValueToReal turns into 42, is refused. The real 0.1 must come out as the nearest
// float, 0.1f.
TEST_F(ConversionTest, ValueToFloat) {
  Check<float>(
      [](ztval v) { return ValueToFloat(v); },
      {
          {"number", MakeRealValue(0.1), 0.1f},
          {"hex string", Str("0x1F"), 31.0f},
          {"bad string", Str("abc"), std::string("unable to convert string \"abc\" to number")},
          {"object", Object(), std::string("REAL argument is object")},
          {"int32", MakeInt32Value(-7), -7.0f},
          {"undefined", kUndefinedValue, std::string("incorrect type (undefined) expecting a Number (QXGF)")},
          {"ptr", Pointer(), std::string("incorrect type (ptr) expecting a Number (QXGF)")},
          {"int64", MakeInt64Value(12), 12.0f},
          {"null", kNullValue, std::string("incorrect type (null) expecting a Number (QXGF)")},
          {"bool", MakeBoolValue(false), 0.0f},
          {"unset", kUnsetValue, std::string("incorrect type (unknown) expecting a Number (QXGF)")},
          {"BigInt", BigInt(), std::string("incorrect type (unknown) expecting a Number (QXGF)")},
          {"Symbol", Symbol(), std::string("incorrect type (unknown) expecting a Number (QXGF)")},
          {"tagged native", Array(), std::string("incorrect type (Array) expecting a Number (QXGF)")},
          {"resource", Resource(), std::string("incorrect type (unknown) expecting a Number (QXGF)")},
          {"zero word", kZeroWord, std::string("incorrect type (unknown) expecting a Number (QXGF)")},
      });
}

// Numbers wrap to their low 32 bits: 2^40 + 5 gives 5, and -(2^50) - 1 gives -1 because its low
// half is all ones. Strings are stricter than reals: they must be whole integers, and a sign in
// front of a hex prefix is refused.
TEST_F(ConversionTest, ValueToInt32) {
  Check<int32_t>(
      [](ztval v) { return ValueToInt32(v); },
      {
          {"2.9", MakeRealValue(2.9), 2},
          {"-2.9", MakeRealValue(-2.9), -2},
          {"NaN", MakeRealValue(kNaN), 0},
          {"+inf", MakeRealValue(kInf), 2147483647},
          {"3e9", MakeRealValue(3e9), -1294967296},
          {"boxed number", MakeRealValue(1e160), 0},
          {"decimal string", Str("-12"), -12},
          {"hex string", Str("0x1F"), 31},
          {"binary string", Str("0b101"), 5},
          {"bare prefix", Str("0x"), std::string("unable to convert string \"0x\" to integer")},
          {"signed hex", Str("-0x1F"), std::string("unable to convert string \"-0x1F\" to integer")},
          {"leading space", Str(" 7"), 7},
          {"trailing space", Str("7 "), std::string("unable to convert string \"7 \" to integer")},
          {"fraction", Str("2.5"), std::string("unable to convert string \"2.5\" to integer")},
          {"TRUE", Str("TRUE"), std::string("unable to convert string \"TRUE\" to integer")},
          {"object", Object(), std::string("I32 argument is object")},
          {"int32", MakeInt32Value(-7), -7},
          {"undefined", kUndefinedValue, std::string("I32 argument is undefined")},
          {"ptr", Pointer(), 0x56789ABC},
          {"int64", MakeInt64Value((int64_t{1} << 40) + 5), 5},
          {"boxed int64", Boxed(-(int64_t{1} << 50) - 1), -1},
          {"null", kNullValue, std::string("I32 argument is null")},
          {"bool", MakeBoolValue(true), 1},
          {"unset", kUnsetValue, std::string("I32 argument is unset")},
          {"BigInt", BigInt(), std::string("unable to convert argument of type 'unknown' to integer")},
          {"Symbol", Symbol(), std::string("I32 argument is boxed")},
          {"tagged native", Array(), std::string("I32 argument is boxed")},
          {"resource", Resource(), 42},
          {"zero word", kZeroWord, std::string("unable to convert argument of type 'unknown' to integer")},
      });
}

// The two kinds of string error show two stages. "a" and " 12" do not begin with a digit and are
// refused as the wrong type, while "12x" gets as far as the number parser, which then rejects it.
// Large input wraps: 4294967297 is 2^32 + 1 and gives 1.
TEST_F(ConversionTest, ValueToUint32) {
  Check<uint32_t>(
      [](ztval v) { return ValueToUint32(v); },
      {
          {"-1.0", MakeRealValue(-1.0), 4294967295u},
          {"3e9", MakeRealValue(3e9), 3000000000u},
          {"-3e9", MakeRealValue(-3e9), 0x80000000u},
          {"+inf", MakeRealValue(kInf), 0xFFFFFFFFu},
          {"string", Str("12"), 12u},
          {"hex string", Str("0x10"), 16u},
          {"big string", Str("4294967297"), 1u},
          {"letters", Str("a"), std::string("incorrect type (string) expecting a Number (QXGU32)")},
          {"leading space", Str(" 12"), std::string("incorrect type (string) expecting a Number (QXGU32)")},
          {"digit then junk", Str("12x"), std::string("unable to convert string \"12x\" to number")},
          {"object", Object(), std::string("REAL argument is object")},
          {"int32", MakeInt32Value(-1), 0xFFFFFFFFu},
          {"undefined", kUndefinedValue, std::string("incorrect type (undefined) expecting a Number (QXGU32)")},
          {"ptr", Pointer(), std::string("incorrect type (ptr) expecting a Number (QXGU32)")},
          {"int64", Boxed((int64_t{1} << 50) + 5), 5u},
          {"null", kNullValue, std::string("incorrect type (null) expecting a Number (QXGU32)")},
          {"bool", MakeBoolValue(true), 1u},
          {"unset", kUnsetValue, std::string("incorrect type (unknown) expecting a Number (QXGU32)")},
          {"BigInt", BigInt(), std::string("incorrect type (unknown) expecting a Number (QXGU32)")},
          {"Symbol", Symbol(), std::string("incorrect type (unknown) expecting a Number (QXGU32)")},
          {"tagged native", Array(), std::string("REAL argument is object")},
          {"resource", Resource(), 42u},
          {"zero word", kZeroWord, std::string("incorrect type (unknown) expecting a Number (QXGU32)")},
      });
}

// The whole 64 bits survive here, so the pointer keeps its full address and "0x7FFFFFFFFFFFFFFF"
// reaches INT64_MAX. The real 1e19 is finite but out of range and gives INT64_MIN, while +inf
// gives INT64_MAX.
TEST_F(ConversionTest, ValueToInt64) {
  Check<int64_t>(
      [](ztval v) { return ValueToInt64(v); },
      {
          {"2.9", MakeRealValue(2.9), 2},
          {"1e19", MakeRealValue(1e19), INT64_MIN},
          {"+inf", MakeRealValue(kInf), INT64_MAX},
          {"NaN", MakeRealValue(kNaN), 0},
          {"string", Str("-9000000000"), -9000000000},
          {"hex string", Str("0x7FFFFFFFFFFFFFFF"), INT64_MAX},
          {"trailing space", Str("7 "), std::string("unable to convert string \"7 \" to integer")},
          {"TRUE", Str("TRUE"), std::string("unable to convert string \"TRUE\" to integer")},
          {"object", Object(), std::string("I64 argument is object")},
          {"int32", MakeInt32Value(-7), -7},
          {"undefined", kUndefinedValue, std::string("I64 argument is undefined")},
          {"ptr", Pointer(), 0x123456789ABC},
          {"boxed int64", Boxed(-(int64_t{1} << 60)), -(int64_t{1} << 60)},
          {"null", kNullValue, std::string("I64 argument is null")},
          {"bool", MakeBoolValue(true), 1},
          {"unset", kUnsetValue, std::string("I64 argument is unset")},
          {"BigInt", BigInt(), std::string("unable to convert argument of type 'unknown' to integer")},
          {"Symbol", Symbol(), std::string("unable to convert argument of type 'unknown' to integer")},
          {"tagged native", Array(), std::string("I64 argument is object")},
          {"resource", Resource(), 42},
          {"zero word", kZeroWord, std::string("unable to convert argument of type 'unknown' to integer")},
      });
}

// True means greater than 0.5, not different from zero: 0.5 and -1 are false, 0.51 and 2 are true,
// and NaN is false. Undefined and null give false here although the numeric converters raise on
// them. Strings may be true or false in differing letter case, or a number held to the same
// threshold.
TEST_F(ConversionTest, ValueToBool) {
  Check<bool>(
      [](ztval v) { return ValueToBool(v); },
      {
          {"0.5", MakeRealValue(0.5), false},
          {"0.51", MakeRealValue(0.51), true},
          {"NaN", MakeRealValue(kNaN), false},
          {"TRUE", Str("TRUE"), true},
          {"False", Str("False"), false},
          {"string 0.5", Str("0.5"), false},
          {"string 0.51", Str("0.51"), true},
          {"hex string", Str("0x1"), true},
          {"leading space word", Str(" true"), std::string("unable to convert string \" true\" to bool")},
          {"yes", Str("yes"), std::string("unable to convert string \"yes\" to bool")},
          {"object", Object(), true},
          {"int32 0", MakeInt32Value(0), false},
          {"int32 -1", MakeInt32Value(-1), false},
          {"int32 2", MakeInt32Value(2), true},
          {"undefined", kUndefinedValue, false},
          {"ptr", Pointer(), std::string("bool argument is ptr")},
          {"int64", Boxed(int64_t{1} << 50), true},
          {"null", kNullValue, false},
          {"bool", MakeBoolValue(true), true},
          {"unset", kUnsetValue, std::string("incorrect type (unknown) expecting a boolean")},
          {"BigInt", BigInt(), std::string("incorrect type (unknown) expecting a boolean")},
          {"Symbol", Symbol(), std::string("incorrect type (unknown) expecting a boolean")},
          {"array", Array(), std::string("bool argument is array")},
          {"other native", NodeWord(), std::string("incorrect type (TestNode) expecting a boolean")},
          {"resource", Resource(), true},
          {"zero word", kZeroWord, std::string("incorrect type (unknown) expecting a boolean")},
      });
}

// The game layer's hooks: the struct of the fixture has id 5, id 5 names it back, other ids nothing.
struct IdHooks {
  // Static so that the lambdas below can reach it without capturing anything. It keeps its value
  // from one test to the next, so a test has to set it to its own object before it installs the
  // hooks.
  static inline QXObjectBase* instance = nullptr;
  // The id most recently looked up. It lets a test see which number a value was turned into when
  // the lookup itself finds nothing.
  static inline int32_t last_id = 0;
  static VMHostHooks Make() {
    VMHostHooks hooks;
    hooks.value_to_id = [](ztval v, bool) -> std::optional<int32_t> {
      // Relies on instance being set: were it null, a value for which ValueAsObject gives null
      // would match and be handed id 5.
      if (ValueAsObject(v) == instance) return 5;
      return std::nullopt;
    };
    hooks.id_to_object = [](int32_t id) -> QXObjectBase* {
      last_id = id;
      return id == 5 ? instance : nullptr;
    };
    return hooks;
  }
};

// The same object that raises in the tables above now converts, because the host supplies 5 and
// each converter brings that id into its own type.
TEST_F(ConversionTest, ObjectsStandForTheirIdThroughTheHost) {
  IdHooks::instance = object_;
  SetVMHostHooks(IdHooks::Make());
  EXPECT_EQ(ValueToReal(Object()), 5.0);
  EXPECT_EQ(ValueToInt32(Object()), 5);
  EXPECT_EQ(ValueToInt64(Object()), 5);
  EXPECT_EQ(ValueToUint32(Object()), 5u);
  EXPECT_EQ(ValueToFloat(Object()), 5.0f);
  // A native the host does not know still fails.
  EXPECT_EQ(std::get<std::string>(Attempt<int32_t>([&] { return ValueToInt32(Array()); })), "I32 argument is boxed");
}

// An object value is handed back directly, even a null one, without raising. A number is first
// made into an id and then looked up: 5.9 truncates to 5, and the int64 2^32 + 5 keeps its low 32
// bits, also 5.
TEST_F(ConversionTest, ValueToInstanceObject) {
  IdHooks::instance = object_;
  SetVMHostHooks(IdHooks::Make());
  EXPECT_EQ(ValueToInstanceObject(Object()), object_);
  EXPECT_EQ(ValueToInstanceObject(MakeRealValue(5.9)), object_);
  EXPECT_EQ(ValueToInstanceObject(MakeInt32Value(5)), object_);
  EXPECT_EQ(ValueToInstanceObject(MakeInt64Value((int64_t{1} << 32) + 5)), object_);
  EXPECT_EQ(ValueToInstanceObject(MakeObjectValue(nullptr)), nullptr);
  QXObjectBase* type_error_prototype = NewQXObjectBase(&OrdinaryObjectMethods);
  // Set before any failure row runs, so that each raised error can be recognised by the identity
  // of its prototype.
  GetVMRealm().error_prototypes[static_cast<int>(ErrorKind::TypeError)] = type_error_prototype;
  // The realm outlives this test's objects. A destructor clears the slot even when an ASSERT below
  // returns early, so no later test finds a pointer to a dead prototype.
  struct RealmReset {
    ~RealmReset() { GetVMRealm().error_prototypes[static_cast<int>(ErrorKind::TypeError)] = nullptr; }
  } realm_reset;

  struct Case {
    ztval v;
    const char* message;
  };
  // The message quotes the value written as a string, not the id tried: 12.5 appears as "12.50"
  // and true as "1". The number fails because the host knows no object but 5.
  const Case failures[] = {
      {kUndefinedValue, "unable to access property of \"undefined\""},
      {MakeRealValue(12.5), "unable to access property of \"12.50\""},
      {Str("abc"), "unable to access property of \"abc\""},
      {MakeBoolValue(true), "unable to access property of \"1\""},
  };
  for (const Case& c : failures) {
    SCOPED_TRACE(c.message);
    try {
      ValueToInstanceObject(c.v);
      ADD_FAILURE() << "did not raise";
    } catch (const ZTScriptException&) {
      // An error object of the TypeError prototype, with the text as its "message".
      QXObjectBase* error = ValueAsObject(GetVMErrorState().pending_thrown_value);
      ASSERT_NE(error, nullptr);
      EXPECT_EQ(error->GetPrototype(), type_error_prototype);
      const QXString* message = ValueAsString(error->Get(InternName("message")));
      ASSERT_NE(message, nullptr);
      EXPECT_EQ(message->text(), c.message);
    }
  }
  // Out-of-range reals become the most negative id, as the hardware truncates them.
  EXPECT_THROW(ValueToInstanceObject(MakeRealValue(3e9)), ZTScriptException);
  // Not the rule of RealToInt32, which keeps the low half and gives -1294967296 for the same 3e9.
  // The error text does not carry the id, so the one the hook recorded is checked.
  EXPECT_EQ(IdHooks::last_id, INT32_MIN);
  SetVMHostHooks({});
  // Id 5 was found a moment ago; with the hooks gone nothing can resolve it, and the same number
  // raises.
  EXPECT_THROW(ValueToInstanceObject(MakeInt32Value(5)), ZTScriptException);
}

TEST_F(ConversionTest, ValueToStringKeepsStringsAndWritesTheRest) {
  const ztval s = Str("text");
  // Compares pointers, not text: a string value must come back as the very same string object,
  // without a copy.
  EXPECT_EQ(ValueToString(s), ValueAsString(s));
  EXPECT_EQ(ValueToString(MakeRealValue(0.5))->text(), "0.50");
  EXPECT_EQ(ValueToString(MakeInt32Value(-3))->text(), "-3");
  EXPECT_EQ(ValueToString(Str("")), QXString::Empty());
}

TEST_F(ConversionTest, IsArrayValue) {
  QXObjectBase* wrapper = NewQXObjectBase(&OrdinaryObjectMethods);
  // An ordinary object that carries the array as its native counts as an array too, while the
  // fixture's plain object and the other kind of native do not.
  wrapper->SetNativeObject(array_);
  EXPECT_TRUE(IsArrayValue(Array()));
  EXPECT_TRUE(IsArrayValue(MakeObjectValue(wrapper)));
  EXPECT_FALSE(IsArrayValue(Object()));
  EXPECT_FALSE(IsArrayValue(NodeWord()));
  EXPECT_FALSE(IsArrayValue(MakeRealValue(1)));
}

// The answer is -1, 0 or 1 for an ordered pair and -2 where there is no order, as with NaN or with
// undefined against another kind. Null does have a place: it ranks above a number, so number
// against null gives -1.
TEST_F(ConversionTest, CompareValues) {
  QXObjectBase* other = NewQXObjectBase(&OrdinaryObjectMethods);
  // Different objects are ordered by address, and allocation order does not promise which address
  // is lower, so the pair is sorted first. The lower address ranks as the greater: low against
  // high gives 1.
  QXObjectBase* low = std::min(object_, other);
  QXObjectBase* high = std::max(object_, other);
  // 2^60 + 1 and 2^60 are the same number once rounded to a double's 53 bits. Two int64 values
  // must therefore be compared as integers to give 1, while against the real 2^60 the larger one
  // is expected to be equal.
  const ztval big = Boxed((int64_t{1} << 60) + 1);
  const ztval big_less = Boxed(int64_t{1} << 60);
  struct Case {
    const char* label;
    ztval a, b;
    // How far apart two reals may be and still count as equal. 0.1 + 0.2 misses 0.3 by about
    // 5.6e-17, which is equal under 0.00001 but not under 0; 1.0 and 1.00002 are 0.00002 apart and
    // stay different. Equal infinities need care, since inf - inf is NaN and no difference test
    // would accept it.
    double epsilon;
    // At 0 a string that does not parse, an array or a resource still gets an ordering against a
    // number. At 1 each of them raises instead. At 2 the unparsable string still raises, but the
    // resource is ordered again.
    int32_t strictness;
    Outcome<int32_t> expected;
  };
  const Case cases[] = {
      {"0.1 + 0.2 vs 0.3", MakeRealValue(0.1 + 0.2), MakeRealValue(0.3), 0.00001, 0, 0},
      {"no epsilon", MakeRealValue(0.3), MakeRealValue(0.1 + 0.2), 0, 0, -1},
      {"outside epsilon", MakeRealValue(1.0), MakeRealValue(1.00002), 0.00001, 0, -1},
      {"NaN pair", MakeRealValue(kNaN), MakeRealValue(kNaN), 0.00001, 0, -2},
      {"NaN and one", MakeRealValue(1), MakeRealValue(kNaN), 0.00001, 0, -2},
      {"+inf pair", MakeRealValue(kInf), MakeRealValue(kInf), 0.00001, 0, 0},
      {"-inf pair", MakeRealValue(-kInf), MakeRealValue(-kInf), 0.00001, 0, 0},
      {"+inf vs -inf", MakeRealValue(kInf), MakeRealValue(-kInf), 0.00001, 0, 1},
      {"real vs int32", MakeRealValue(2.5), MakeInt32Value(2), 0.00001, 0, 1},
      {"int32 vs real", MakeInt32Value(2), MakeRealValue(2.5), 0.00001, 0, -1},
      {"real vs bool", MakeRealValue(1), MakeBoolValue(true), 0.00001, 0, 0},
      {"real vs int64 as doubles", MakeRealValue(1152921504606846976.0), big, 0.00001, 0, 0},
      {"int64 exact", big, big_less, 0.00001, 0, 1},
      {"int32 vs int64", MakeInt32Value(3), big, 0.00001, 0, -1},
      {"bool vs int32", MakeBoolValue(true), MakeInt32Value(1), 0.00001, 0, 0},
      {"\"10\" vs real 9", Str("10"), MakeRealValue(9), 0.00001, 0, 1},
      {"\"10\" vs int32 9", Str("10"), MakeInt32Value(9), 0.00001, 0, 1},
      {"int32 9 vs \"10\"", MakeInt32Value(9), Str("10"), 0.00001, 0, -1},
      {"hex string vs int32", Str("0x10"), MakeInt32Value(16), 0.00001, 0, 0},
      {"string vs int64", Str("1152921504606846977"), big, 0.00001, 0, 0},
      {"TRUE vs true", Str("TRUE"), MakeBoolValue(true), 0.00001, 0, 0},
      {"abc vs 1", Str("abc"), MakeRealValue(1), 0.00001, 0, 1},
      {"1 vs abc", MakeRealValue(1), Str("abc"), 0.00001, 0, 1},
      {"abc vs 1 strict", Str("abc"), MakeRealValue(1), 0.00001, 1,
       std::string("unable to convert string \"abc\" to float")},
      {"abc vs int32 strict", Str("abc"), MakeInt32Value(1), 0.00001, 2,
       std::string("unable to convert string \"abc\" to int32")},
      {"int64 vs abc strict", big, Str("abc"), 0.00001, 1, std::string("unable to convert string \"abc\" to int64")},
      {"maybe vs bool strict", Str("maybe"), MakeBoolValue(false), 0.00001, 1,
       std::string("unable to convert string \"maybe\" to bool")},
      {"strings", Str("abc"), Str("abd"), 0.00001, 0, -1},
      {"strings reversed", Str("b"), Str("a"), 0.00001, 0, 1},
      {"equal strings", Str("same"), Str("same"), 0.00001, 0, 0},
      {"same object", MakeObjectValue(low), MakeObjectValue(low), 0.00001, 0, 0},
      {"lower address first", MakeObjectValue(low), MakeObjectValue(high), 0.00001, 0, 1},
      {"higher address first", MakeObjectValue(high), MakeObjectValue(low), 0.00001, 0, -1},
      {"same ptr", Pointer(), Pointer(), 0.00001, 0, 0},
      {"undefined pair", kUndefinedValue, kUndefinedValue, 0.00001, 0, 0},
      {"null pair", kNullValue, kNullValue, 0.00001, 0, 0},
      {"resource index", MakeResourceRefValue(5, 3), MakeResourceRefValue(5, 4), 0.00001, 0, -1},
      {"resource tag", MakeResourceRefValue(6, 0), MakeResourceRefValue(5, 9), 0.00001, 0, 1},
      {"undefined vs number", kUndefinedValue, MakeRealValue(1), 0.00001, 1, -2},
      {"number vs undefined", MakeRealValue(1), kUndefinedValue, 0.00001, 0, -2},
      {"undefined vs null", kUndefinedValue, kNullValue, 0.00001, 0, -2},
      {"unset vs number", kUnsetValue, MakeRealValue(1), 0.00001, 0, std::string("Cannot compare unset variables")},
      {"unset pair", kUnsetValue, kUnsetValue, 0.00001, 0, std::string("Cannot compare unset variables")},
      {"number vs null", MakeRealValue(1), kNullValue, 0.00001, 0, -1},
      {"null vs number", kNullValue, MakeRealValue(1), 0.00001, 1, 1},
      {"array vs number", Array(), MakeRealValue(1), 0.00001, 0, 1},
      {"array vs number strict", Array(), MakeRealValue(1), 0.00001, 1, std::string("illegal array use")},
      {"number vs array strict", MakeRealValue(1), Array(), 0.00001, 1, std::string("illegal array use")},
      {"resource vs number strict", Resource(), MakeRealValue(1), 0.00001, 1, std::string("illegal tagged id use")},
      {"resource vs number", Resource(), MakeRealValue(1), 0.00001, 2, 1},
      {"object vs number", Object(), MakeRealValue(5), 0.00001, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Whole outcomes are compared, so a value in place of an error is a mismatch as well. Plain
    // equality is enough because the results are integers and no NaN can occur.
    const Outcome<int32_t> got = Attempt<int32_t>([&] { return CompareValues(c.a, c.b, c.epsilon, c.strictness); });
    EXPECT_EQ(got, c.expected);
  }
}

TEST_F(ConversionTest, CompareValuesAsksTheHostForIds) {
  IdHooks::instance = object_;
  SetVMHostHooks(IdHooks::Make());
  EXPECT_EQ(CompareValues(Object(), MakeRealValue(5.000001), 0.00001, 1), 0);
  EXPECT_EQ(CompareValues(Object(), MakeInt32Value(7), 0.00001, 1), -1);
  EXPECT_EQ(CompareValues(MakeInt32Value(7), Object(), 0.00001, 1), 1);
  EXPECT_EQ(CompareValues(MakeInt64Value(5), Object(), 0.00001, 1), 0);
  EXPECT_EQ(CompareValues(MakeBoolValue(true), Object(), 0.00001, 1), -1);
  // An object the host does not know falls back to the kind order.
  QXObjectBase* stranger = NewQXObjectBase(&OrdinaryObjectMethods);
  EXPECT_EQ(CompareValues(MakeObjectValue(stranger), MakeRealValue(5), 0.00001, 1), 1);
}

// Numeric kinds are hashed through the eight bytes of their double, so 3 as int32, real or int64
// gives one hash. A change that hashed the raw word instead would give the same number different
// hashes depending on its kind.
TEST_F(ConversionTest, HashValue) {
  // CRC-32 registers without the final inversion: python3 zlib.crc32(bytes) ^ 0xFFFFFFFF.
  constexpr uint32_t kThree = 0x24d8eb0e;  // struct.pack('<d', 3.0)
  EXPECT_EQ(HashValue(MakeInt32Value(3)), kThree);
  EXPECT_EQ(HashValue(MakeRealValue(3.0)), kThree);
  EXPECT_EQ(HashValue(MakeInt64Value(3)), kThree);
  // 2^50 + 3 fits a double exactly, so the boxed integer and the real hold the same number and
  // have to agree.
  EXPECT_EQ(HashValue(Boxed(3 + (int64_t{1} << 50)) ), HashValue(MakeRealValue(3 + 1125899906842624.0)));
  EXPECT_EQ(HashValue(MakeBoolValue(true)), 0x3807ec16u);  // 1.0
  EXPECT_EQ(HashValue(Resource()), 0x610fda46u);           // 42.0
  EXPECT_EQ(HashValue(Str("abc")), 0xcadbbe3du);
  // No bytes are fed in, so the starting register of all ones comes back unchanged.
  EXPECT_EQ(HashValue(Str("")), 0xffffffffu);
  EXPECT_EQ(HashValue(Pointer()), 0x60f56723u);  // struct.pack('<Q', 0x123456789ABC)
  // An object is hashed by its address, as a raw pointer would be, and not by its contents.
  EXPECT_EQ(HashValue(Object()), HashValue(MakeRawPointerValue(object_)));
  EXPECT_EQ(HashValue(kUndefinedValue), 0u);
  EXPECT_EQ(HashValue(kUnsetValue), 0u);
  // Null and BigInt are not hashed at all: the error of the conversion to a real comes through,
  // whereas undefined and unset above give 0.
  EXPECT_EQ(std::get<std::string>(Attempt<uint32_t>([] { return HashValue(kNullValue); })), "REAL argument is null");
  EXPECT_EQ(std::get<std::string>(Attempt<uint32_t>([] { return HashValue(BigInt()); })), "Unknown kind 'unknown'");
}

// One placeholder is filled and a second one stays as written. Text that itself contains {} is
// inserted as it is, and when the format has no placeholder the text is dropped.
TEST_F(ConversionTest, ThrowFormattedErrorFillsTheFirstPlaceholder) {
  // The lambda needs its explicit int return type because it has no return statement. Should the
  // call ever come back without raising, the test must not be trusted to reach the comparison.
  const auto message = [](std::string_view format, std::string_view text) {
    return std::get<std::string>(Attempt<int>([&]() -> int { ThrowFormattedError(format, text); }));
  };
  EXPECT_EQ(message("Failed to load script {} from wad", "intro"), "Failed to load script intro from wad");
  EXPECT_EQ(message("{} and {}", "{}"), "{} and {}");
  EXPECT_EQ(message("no placeholder", "x"), "no placeholder");
  // The error state still holds the last error after it was caught, here the one from the "no
  // placeholder" call, so its kind can be checked without raising again.
  QXException* e = ValueAsQXException(GetVMErrorState().pending_thrown_value);
  EXPECT_EQ(e->kind(), static_cast<int32_t>(ErrorKind::Error));
}

}  // namespace
}  // namespace zt
