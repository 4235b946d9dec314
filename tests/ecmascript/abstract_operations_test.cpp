// The integer and index conversions, the default sort order, URI decoding failures and the BigInt
// conversions, on the cases where the runtime's texts and choices are fixed.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/core.h"
#include "realm_test_support.h"

namespace zt {
namespace {

using testing_support::RealmTest;

// NaN compares unequal to itself, so results expected to be NaN are tested with std::isnan and not
// with EXPECT_EQ.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Shorthands for BigInt cases. Values go in and come out as decimal text, so a case may lie far
// outside the 64-bit range without being narrowed by a C++ integer on the way.
class AbstractOperationsTest : public RealmTest {
 protected:
  // Goes through JS_ToBigInt's string branch, so a failure in parsing text shows up in every test
  // that builds its input here.
  static ztval Big(const char* decimal) { return JS_ToBigInt(Str(decimal)); }
  static std::string BigText(ztval v) { return JS_ToString(v)->text(); }
};

// The fraction is dropped before the range is checked, and undefined and NaN count as 0. The last
// letter of the error text tells which bound refused the value: "b" for below zero, "d" for above
// 2^53 - 1.
TEST_F(AbstractOperationsTest, ToIndexRangeAndErrors) {
  EXPECT_EQ(JS_ToIndex(kUndefinedValue), MakeRealValue(0));
  EXPECT_EQ(JS_ToNumber(JS_ToIndex(MakeRealValue(7.9))), 7);
  EXPECT_EQ(JS_ToNumber(JS_ToIndex(MakeRealValue(kNaN))), 0);
  EXPECT_EQ(ErrorText(Caught([] { JS_ToIndex(MakeRealValue(kInf)); })), "RangeError: ES2020 7.1.22.2.d");
  EXPECT_EQ(ErrorText(Caught([] { JS_ToIndex(MakeRealValue(-kInf)); })), "RangeError: ES2020 7.1.22.2.b");
  // -0.5 truncates to minus zero, which has to come out as plus zero. Since -0.0 == 0.0 holds in
  // C++, only the sign bit can show the difference.
  EXPECT_FALSE(std::signbit(JS_ToNumber(JS_ToIndex(MakeRealValue(-0.5)))));
  // 2^53 - 1 is the largest index accepted; 2^53, tried two lines below, is the first one refused.
  EXPECT_EQ(JS_ToNumber(JS_ToIndex(MakeRealValue(9007199254740991.0))), 9007199254740991.0);
  EXPECT_EQ(ErrorText(Caught([] { JS_ToIndex(MakeInt32Value(-1)); })), "RangeError: ES2020 7.1.22.2.b");
  EXPECT_EQ(ErrorText(Caught([] { JS_ToIndex(MakeRealValue(9007199254740992.0)); })), "RangeError: ES2020 7.1.22.2.d");
  // Beyond the 64-bit range the magnitude still decides, not a wrapped integer.
  EXPECT_EQ(ErrorText(Caught([] { JS_ToIndex(MakeRealValue(1e30)); })), "RangeError: ES2020 7.1.22.2.d");
}

// NaN and everything below 0 give 0, everything above 255 gives 255, and the rest goes to the
// nearest integer. A tie goes to the even neighbour: 1.5 and 2.5 both give 2, while 2.51 is past
// the tie and gives 3.
TEST_F(AbstractOperationsTest, Uint8ClampRoundsHalvesToEven) {
  // Uint8ClampedArray.from([...]) in node.
  const struct {
    double in;
    int out;
  } rows[] = {{kNaN, 0},    {-3, 0},      {0.5, 0},   {1.5, 2},    {2.5, 2},   {2.51, 3},
              {254.5, 254}, {254.6, 255}, {300, 255}, {kInf, 255}, {-kInf, 0}, {3.49, 3}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.in);
    EXPECT_EQ(JS_ToUint8Clamp(MakeRealValue(row.in)), row.out);
  }
  // The string becomes a Number first, then the tie rule applies: 128 is even, so 128.5 stays at
  // 128 where rounding halves up would give 129.
  EXPECT_EQ(JS_ToUint8Clamp(Str("128.5")), 128);
}

// The two checks are not interchangeable. JS_RequireObjectCoercible lets a boolean through and
// returns it unchanged, whereas IsUncoercibleValue answers 1 for booleans, BigInts and resources
// as well as for the empty values.
TEST_F(AbstractOperationsTest, CoercibilityChecks) {
  for (const ztval v : {kUndefinedValue, kNullValue, kUnsetValue}) {
    EXPECT_EQ(ErrorText(Caught([&] { JS_RequireObjectCoercible(v); })),
              "TypeError: ES2020 7.2.1 - Could not convert to an Object");
  }
  EXPECT_EQ(JS_RequireObjectCoercible(MakeBoolValue(false)), MakeBoolValue(false));
  const struct {
    const char* label;
    ztval value;
    int uncoercible;
  } rows[] = {
      {"number", MakeRealValue(0.5), 0},
      {"int32", MakeInt32Value(0), 0},
      {"int64", MakeInt64Value(1), 0},
      {"string", Str(""), 0},
      {"object", MakeObjectValue(JS_NewObject()), 0},
      {"bool", MakeBoolValue(true), 1},
      {"undefined", kUndefinedValue, 1},
      {"null", kNullValue, 1},
      {"unset", kUnsetValue, 1},
      {"BigInt", Big("1"), 1},
      {"resource", MakeResourceRefValue(1, 2), 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(IsUncoercibleValue(row.value), row.uncoercible);
  }
}

// A text is canonical when converting it to a Number and back gives the same text. "1.0" becomes
// 1, which prints as "1", so it is refused; "1e+21" is exactly how 1e21 prints, so it passes.
TEST_F(AbstractOperationsTest, CanonicalNumericIndexStringAndToNumeric) {
  EXPECT_EQ(JS_CanonicalNumericIndexString(Str("1")), MakeRealValue(1));
  EXPECT_EQ(JS_CanonicalNumericIndexString(Str("1.0")), kUndefinedValue);
  EXPECT_EQ(JS_CanonicalNumericIndexString(Str("-0")), kUndefinedValue);  // no rule for minus zero
  EXPECT_EQ(JS_CanonicalNumericIndexString(Str("1e+21")), MakeRealValue(1e21));
  // "NaN" survives the round trip and yields the Number NaN, whereas "abc" also converts to NaN
  // but prints back as "NaN", not "abc", and so gives undefined.
  EXPECT_TRUE(std::isnan(JS_ToNumber(JS_CanonicalNumericIndexString(Str("NaN")))));
  EXPECT_EQ(JS_CanonicalNumericIndexString(Str("abc")), kUndefinedValue);
  EXPECT_EQ(ErrorText(Caught([] { JS_CanonicalNumericIndexString(MakeInt32Value(1)); })), "Error: expected string");

  const ztval big = Big("12");
  // A BigInt comes back as the very same value; other input is converted to a Number, with white
  // space around a string ignored.
  EXPECT_EQ(JS_ToNumeric(big), big);
  EXPECT_EQ(JS_ToNumeric(Str(" 7 ")), MakeRealValue(7));
  // The argument is converted before the test: "x" becomes NaN, null becomes 0.
  EXPECT_TRUE(JS_IsNaN(Str("x")));
  EXPECT_FALSE(JS_IsNaN(kNullValue));
}

TEST_F(AbstractOperationsTest, NumberCarriesParseIntAndParseFloat) {
  const ztval number = GlobalValue("Number");
  EXPECT_EQ(JS_ToNumber(CallMethod(number, "parseInt", {Str("0x1A")})), 26);
  // Without a radix the 0x prefix selects base 16. With radix 10 parsing stops at the "x", so only
  // the leading 0 is read.
  EXPECT_EQ(JS_ToNumber(CallMethod(number, "parseInt", {Str("0x1A"), MakeInt32Value(10)})), 0);
  EXPECT_EQ(JS_ToNumber(CallMethod(number, "parseFloat", {Str(".5e1")})), 5);
  // A missing argument is read as the text "undefined", which has no leading digits.
  EXPECT_TRUE(std::isnan(JS_ToNumber(CallMethod(number, "parseInt", {}))));
  EXPECT_EQ(Prop(Prop(number, "parseInt"), "length"), MakeInt32Value(2));
  EXPECT_EQ(Prop(Prop(number, "parseFloat"), "length"), MakeInt32Value(1));
  // An uppercase X no more starts a hexadecimal literal than a lowercase one does.
  EXPECT_EQ(JS_ToNumber(CallMethod(number, "parseFloat", {Str("0X1A")})), 0);
}

// Numbers compare by value and strings by their characters, so "10" precedes "9". Undefined sorts
// after a number but ties with null. NaN against NaN answers 1 whichever way round it is asked, so
// callers cannot rely on the result being antisymmetric.
TEST_F(AbstractOperationsTest, DefaultSortCompareOrdersByValue) {
  const struct {
    ztval x, y;
    int order;
  } rows[] = {
      {MakeInt32Value(2), MakeInt32Value(10), -1},  // by value: 10 sorts after 2
      {MakeInt32Value(3), MakeRealValue(3), 0},
      {Str("b"), Str("a"), 1},
      {Str("10"), Str("9"), -1},
      {kUndefinedValue, MakeInt32Value(1), 1},
      {MakeRealValue(kNaN), MakeRealValue(kNaN), 1},
      {Big("5"), MakeRealValue(5.5), 1},  // a BigInt meets a Number through its integer part: not below
      {Big("4"), MakeRealValue(5.5), -1},
      {kNullValue, kUndefinedValue, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(JS_ToString(row.x)->text() + " vs " + JS_ToString(row.y)->text());
    EXPECT_EQ(JS_DefaultSortCompare(row.x, row.y), row.order);
  }
}

// Each row stops at a different stage. "%80" is a continuation byte with no lead, and "%C3" opens
// a two-byte sequence that never gets its second escape. "%C3A9xx" has characters left but no "%"
// where the next escape must begin, and in "%C3%41" the second byte is not a continuation byte.
TEST_F(AbstractOperationsTest, URIDecodeFailuresAndOverlongForms) {
  const struct {
    const char* text;
    const char* error;
  } rows[] = {
      {"%", "URI Decode found incomplete escape at end of string"},
      {"%4", "URI Decode found incomplete escape at end of string"},
      {"%4G", "URI Decode found broken escape sequence"},
      {"%80", "URI Decode found illegal UTF-8 sequence in input"},
      {"%F8%80%80%80", "URI Decode found illegal UTF-8 sequence in input"},
      {"%C3", "URI Decode found illegal UTF-8 sequence in input #2"},
      {"%C3A9xx", "URI Decode expected % character"},
      {"%C3%G9", "URI Decode found broken escape sequence #2"},
      {"%C3%41", "URI Decode found broken UTF-8 sequence #3"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(ErrorText(Caught([&] { JS_Decode(row.text, kURIComponentReservedSet); })),
              std::string("URIError: ") + row.error);
  }
  // Overlong forms are not refused: a reserved character's (and zero's) escapes stay, others decode.
  EXPECT_EQ(Text(JS_Decode("%C0%AF", kURIReservedSet)), "%C0%AF");
  // C0 AF carries the value 0x2F, a slash. Under kURIReservedSet the escapes stay; here the slash
  // is not held back, and the two raw bytes come out, not a single "/".
  EXPECT_EQ(Text(JS_Decode("%C0%AF", kURIComponentReservedSet)), "\xC0\xAF");
  EXPECT_EQ(Text(JS_Decode("%C0%80", kURIComponentReservedSet)), "%C0%80");
  EXPECT_EQ(Text(JS_Decode("%ED%A0%80", kURIComponentReservedSet)), "\xED\xA0\x80");  // an encoded surrogate
  // A plain %00 does decode, unlike the two-byte form of zero above. The size is checked because a
  // comparison with a C string literal would end at the zero byte.
  const ztval zero = JS_Decode("a%00b", kURIComponentReservedSet);
  EXPECT_EQ(ValueAsString(zero)->size(), 3u);
  EXPECT_EQ(Text(JS_Encode("a\xFF", kURIComponentUnescapedSet)), "a%FF");  // bytes are not checked
}

TEST_F(AbstractOperationsTest, BigIntMachineConversions) {
  // Digits are base 1000000000, lowest first, with the sign kept apart: 2147483648 is 2 *
  // 1000000000 + 147483648. The magnitude of INT32_MIN does not fit an int32_t, so it cannot be
  // obtained by negating in that type.
  EXPECT_EQ(BigIntValue::FromInt32(-2147483648).digits, (std::vector<int32_t>{147483648, 2}));
  EXPECT_FALSE(BigIntValue::FromInt32(-2147483648).non_negative);
  EXPECT_EQ(BigIntToDecimalString(BigIntValue::ShiftLeft(BigIntValue::FromInt32(3), 4)), "48");
  EXPECT_EQ(BigIntToDecimalString(BigIntValue::ShiftLeft(BigIntValue::FromInt32(-7), -1)), "-3");
  // 2^64 needs three base-1000000000 digits, 18, 446744073 and 709551616, so the shift has to
  // carry across digits.
  EXPECT_EQ(BigIntToDecimalString(BigIntValue::ShiftLeft(BigIntValue::FromInt32(1), 64)), "18446744073709551616");

  // Out-of-range values keep their low bits and also print a message. For -10^18 the low 32 bits
  // read 1486618624; 2^63 has zeros there, and as an int64_t it wraps to INT64_MIN. INT32_MIN
  // itself fits and prints nothing.
  const struct {
    const char* value;
    int32_t as_int32;
    int64_t as_int64;
    const char* printed;
  } rows[] = {
      {"2147483648", INT32_MIN, 2147483648, "Out of INT bounds: 2147483648\n"},
      {"-2147483648", INT32_MIN, -2147483648, ""},
      {"-1000000000000000000", 1486618624, -1000000000000000000, "Out of INT bounds: -1000000000000000000\n"},
      {"9223372036854775808", 0, INT64_MIN,
       "Out of INT bounds: 9223372036854775808\nOut of LLONG bounds: 9223372036854775808\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.value);
    const BigIntValue v = GetBigIntValue(Big(row.value));
    ::testing::internal::CaptureStderr();
    // ToInt32 has to run before ToInt64, because the expected text lists the INT message ahead of
    // the LLONG one.
    EXPECT_EQ(BigIntValue::ToInt32(v), row.as_int32);
    EXPECT_EQ(BigIntValue::ToInt64(v), row.as_int64);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), row.printed);
  }
}

// JS_ToBigInt refuses Numbers even when they are integral, like 5; JS_NumberToBigInt is the
// separate way in for those, and it accepts only integral values.
TEST_F(AbstractOperationsTest, ToBigIntAndNumberToBigInt) {
  EXPECT_EQ(BigText(JS_ToBigInt(MakeBoolValue(true))), "1");
  EXPECT_EQ(BigText(JS_ToBigInt(Str("  0x1f  "))), "31");
  const struct {
    ztval value;
    const char* error;
  } rows[] = {
      {MakeInt32Value(5), "TypeError: Cannot convert Number to BigInt"},
      {kUndefinedValue, "TypeError: Cannot convert Number to BigInt"},
      {Str("12x"), "SyntaxError: Cannot convert String to BigInt"},
      {Call(GlobalValue("Symbol"), kUndefinedValue), "TypeError: Cannot convert Symbol to BigInt"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.error);
    EXPECT_EQ(ErrorText(Caught([&] { JS_ToBigInt(row.value); })), row.error);
  }

  EXPECT_EQ(BigText(JS_NumberToBigInt(MakeRealValue(-3))), "-3");
  // INT64_MIN has no positive counterpart in 64 bits, so its magnitude cannot be formed by a
  // signed negation.
  EXPECT_EQ(BigText(JS_NumberToBigInt(MakeInt64Value(INT64_MIN))), "-9223372036854775808");
  // Integral doubles beyond the 64-bit range convert exactly.
  EXPECT_EQ(BigText(JS_NumberToBigInt(MakeRealValue(1e20))), "100000000000000000000");
  EXPECT_EQ(BigText(JS_NumberToBigInt(MakeRealValue(-0x1p70))), "-1180591620717411303424");
  // 1e-300 is refused although it is nearly zero: the test for an integer is exact and has no
  // tolerance.
  for (const double refused : {1.5, 1e-300, kNaN, kInf}) {
    SCOPED_TRACE(refused);
    EXPECT_EQ(ErrorText(Caught([&] { JS_NumberToBigInt(MakeRealValue(refused)); })),
              "RangeError: ES2020 20.2.1.1.1 - Input is not an integer value");
  }
  // A string is not converted here, even if its text is an integer.
  EXPECT_EQ(ErrorText(Caught([] { JS_NumberToBigInt(Str("1")); })),
            "RangeError: ES2020 20.2.1.1.1 - Input is not an integer value");

  EXPECT_EQ(BigText(StringToBigIntOrNaN(Str("-12"))), "-12");
  // Bad text is reported by returning the Number NaN, not by throwing. An exponent is not part of
  // the BigInt syntax, so "1e3" fails although it is a valid Number text.
  EXPECT_TRUE(std::isnan(JS_ToNumber(StringToBigIntOrNaN(Str("1e3")))));
  // -1 wraps modulo 2^64 to 2^64 - 1, whose 64 bits read back as the signed value -1.
  EXPECT_EQ(DecodeInt64(JS_ToBigUint64(Big("-1"))), -1);
}

}  // namespace
}  // namespace zt
