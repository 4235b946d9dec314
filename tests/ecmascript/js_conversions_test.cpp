// ECMAScript conversions of value words.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "realm_test_support.h"

namespace zt {
namespace {

using testing_support::RealmTest;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Only conversions that need objects, symbols or script errors use a realm; the tables of plain
// numbers and texts run without one.
class ConversionsTest : public RealmTest {};

// Plain digits are used up to 21 places, so 1e16 is written out while 2 to the 70th, about
// 1.18e21, takes an exponent. The literal 9007199254740993.0 is already 9007199254740992 as a
// double, and both zeros print as "0".
TEST(NumberText, ShortestRoundTripDigits) {
  // Expected texts are node's String() of the same doubles.
  const struct {
    double value;
    const char* text;
  } rows[] = {
      {1.0, "1"},
      {0.5, "0.5"},
      {0.0001, "0.0001"},
      {0.00001, "0.00001"},
      {1e15, "1000000000000000"},
      {1e16, "10000000000000000"},
      {1.5e-7, "1.5e-7"},
      {std::ldexp(1.0, 70), "1.1805916207174113e+21"},
      {-2.5, "-2.5"},
      {123456789.125, "123456789.125"},
      {1.0 / 3, "0.3333333333333333"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {0.1 + 0.2, "0.30000000000000004"},
      {-1e-7, "-1e-7"},
      {9007199254740993.0, "9007199254740992"},
      {123e20, "1.23e+22"},
      {0.0, "0"},
      {-0.0, "0"},
      {kNaN, "NaN"},
      {kInf, "Infinity"},
      {-kInf, "-Infinity"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(NumberToText(row.value), row.text);
  }
}

// Blank text is 0 and blanks around a literal are skipped, but anything left over after the
// number, as in "12abc", makes the whole result NaN.
TEST(StringToNumber, LiteralForms) {
  const struct {
    const char* text;
    double value;
  } rows[] = {
      {"", 0},
      {" \t\n ", 0},
      {" 12 ", 12},
      {"-5", -5},
      {"1e3", 1000},
      {".5", 0.5},
      {"0x1A", 26},
      {"0X1a", 26},
      {"0b101", 5},
      {"0o17", 15},
      {"0x10 ", 16},
      {"+Infinity", kInf},
      {"-Infinity", -kInf},
      {"Infinity", kInf},
      {"+0X10", 16},  // strtod reads an uppercase hexadecimal literal after a sign
      {"+inf", kInf},
      {"\xC2\xA0 7\xE3\x80\x80", 7},  // no-break space and ideographic space around the digits
      {"0x", kNaN},
      {"0xg", kNaN},
      {"0b2", kNaN},
      {"infinity", kNaN},
      {"Infinityx", kNaN},
      {"-0x10", kNaN},
      {".", kNaN},
      {"12abc", kNaN},
      {"--1", kNaN},
      {"1_000", kNaN},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    const double got = StringToNumber(row.text);
    // NaN is not equal to itself, so rows that expect it need a check of their own.
    if (std::isnan(row.value)) {
      EXPECT_TRUE(std::isnan(got)) << got;
    } else {
      EXPECT_EQ(got, row.value);
    }
  }
}

TEST(IntegerConversions, TruncationAndSpecialValues) {
  const struct {
    double value;
    // Wraps modulo 2 to the 32nd: 3000000000 - 4294967296 is -1294967296. The infinities, NaN and
    // the rows of size 1e30 give 0.
    int32_t as_int;
    // Cut toward zero and held at the int64 limits, so 1e30 becomes INT64_MAX, while NaN is 0.
    int64_t integer;
  } rows[] = {
      {-1.7, -1, -1},          {2.9, 2, 2},         {kNaN, 0, 0},
      {kInf, 0, INT64_MAX},    {-kInf, 0, INT64_MIN}, {3e9, -1294967296, 3000000000},
      {1e30, 0, INT64_MAX},    {-1e30, 0, INT64_MIN},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.value);
    EXPECT_EQ(ToNumberAsInt(MakeRealValue(row.value)), row.as_int);
    EXPECT_EQ(JS_ToInteger(MakeRealValue(row.value)), row.integer);
  }
  // ToIntegerOrInfinity keeps the infinities; the integer step of ToUint32 and the shifts drops them.
  EXPECT_EQ(JS_ToIntegerOrInfinity(MakeRealValue(-kInf)), -kInf);
  // -0.5 is cut to zero, and that zero must be positive. Comparing with 0 would not show the
  // difference, since -0.0 equals 0.0.
  EXPECT_FALSE(std::signbit(JS_ToIntegerOrInfinity(MakeRealValue(-0.5))));
  EXPECT_EQ(ToFiniteNumberOrZero(MakeRealValue(kInf)), 0);
  EXPECT_EQ(ToFiniteNumberOrZero(MakeRealValue(-2.5)), -2);
  EXPECT_EQ(ClampToLength(-3), 0);
  // The upper limit is 2 to the 53rd less 1, the largest length; negative lengths become 0.
  EXPECT_EQ(ClampToLength(int64_t{1} << 60), 9007199254740991);
}

// A native routine has no captures, so the test sets its answer here before converting.
ztval to_string_result = kUndefinedValue;
ztval ReturnToStringResult(ztval, ztval, int32_t, const ztval*) { return to_string_result; }
ztval ReturnSelf(ztval self, ztval, int32_t, const ztval*) { return self; }
// Keeps the hint of the latest call, so it has to be read before another conversion replaces it.
ztval last_hint = kUndefinedValue;
ztval ReturnHint(ztval, ztval, int32_t argc, const ztval* argv) {
  last_hint = argc > 0 ? argv[0] : kUndefinedValue;
  // Differs from the "12" of toString, so the result shows which of the two methods was used.
  return MakeInt32Value(42);
}

TEST_F(ConversionsTest, ObjectsConvertThroughTheirMethods) {
  QXObjectBase* o = JS_NewObject();
  o->SetOwnValue(InternName("toString"),
                 MakeObjectValue(CreateNativeFunctionObject(ReturnToStringResult, 0, false, "toString")));
  to_string_result = Str("12");
  EXPECT_EQ(JS_ToString(MakeObjectValue(o))->text(), "12");
  EXPECT_EQ(JS_ToNumber(MakeObjectValue(o)), 12);  // valueOf answers the object itself, so toString decides

  // Symbol.toPrimitive takes precedence and is told the hint.
  o->SetOwnValue(GetWellKnownSymbols().to_primitive,
                 MakeObjectValue(CreateNativeFunctionObject(ReturnHint, 1, false, "p")));
  EXPECT_EQ(JS_ToPrimitive(MakeObjectValue(o), kHintDefault), MakeInt32Value(42));
  EXPECT_EQ(Text(last_hint), "default");
  EXPECT_EQ(JS_ToString(MakeObjectValue(o))->text(), "42");
  EXPECT_EQ(Text(last_hint), "string");

  QXObjectBase* stubborn = JS_NewObject();
  // toString answers the object and so does the default valueOf, which leaves no primitive to
  // convert.
  stubborn->SetOwnValue(InternName("toString"), MakeObjectValue(CreateNativeFunctionObject(ReturnSelf, 0, false, "t")));
  EXPECT_EQ(ErrorText(Caught([&] { JS_ToNumber(MakeObjectValue(stubborn)); })), "TypeError: ES2020 - 7.1.1.1 - 6");
  // An object from Symbol.toPrimitive is an error at once, with its own text; toString and valueOf
  // are not tried after it.
  stubborn->SetOwnValue(GetWellKnownSymbols().to_primitive,
                        MakeObjectValue(CreateNativeFunctionObject(ReturnSelf, 0, false, "p")));
  EXPECT_EQ(ErrorText(Caught([&] { JS_ToString(MakeObjectValue(stubborn)); })), "TypeError: ES2020 - 7.1.1 - 2.e.iii");
  // A value that is present but not callable is an error too, and is not treated as a missing
  // method.
  stubborn->SetOwnValue(GetWellKnownSymbols().to_primitive, MakeInt32Value(1));
  EXPECT_EQ(ErrorText(Caught([&] { JS_ToString(MakeObjectValue(stubborn)); })),
            "TypeError: ES2020 - 7.3.10 - Function not a callable value");
}

TEST_F(ConversionsTest, KindsWithoutAnECMAScriptType) {
  EXPECT_EQ(ErrorText(Caught([] { JS_ToBoolean(kUnsetValue); })), "ReferenceError: Variable is undefined");
  EXPECT_EQ(ErrorText(Caught([] { JS_ToNumber(kUnsetValue); })),
            "ReferenceError: Cannot convert unset value to a number");
  EXPECT_EQ(ErrorText(Caught([] { JS_ToBoolean(MakeRawPointerValue(nullptr)); })),
            "Error: unhandled type (6) for JS_ToBoolean");
  // The first number counts as the high 32 bits and the second as the low ones: 3 * 4294967296 + 7
  // is 12884901895.
  EXPECT_EQ(JS_ToNumber(MakeResourceRefValue(3, 7)), 3.0 * 4294967296.0 + 7);
  // The same kind of value throws in JS_ToBoolean above but is quietly NaN here.
  EXPECT_TRUE(std::isnan(JS_ToNumber(MakeRawPointerValue(nullptr))));
  EXPECT_EQ(JS_ToString(kUnsetValue)->text(), "[[unknown]]");
  // The integer is 1152921504606846976; its text has the shortest digits of the equal double,
  // filled up with zeros.
  EXPECT_EQ(JS_ToString(MakeInt64Value(int64_t{1} << 60))->text(), "1152921504606847000");
  const ztval symbol = Call(GlobalValue("Symbol"), kUndefinedValue);
  EXPECT_EQ(ErrorText(Caught([&] { JS_ToNumber(symbol); })), "TypeError: Cannot convert Symbol to number");
  EXPECT_TRUE(JS_ToBoolean(symbol));
  EXPECT_FALSE(JS_ToBoolean(MakeRealValue(-0.0)));
  EXPECT_FALSE(JS_ToBoolean(Str("")));
  // Only the empty string is false; the text "0" is not read as a number.
  EXPECT_TRUE(JS_ToBoolean(Str("0")));
}

}  // namespace
}  // namespace zt
