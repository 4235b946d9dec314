// Number, BigInt, Math and Date where this runtime's answers are its own (node's differ or node has no
// say): the error texts, the forms fixed here, the shared random generator and hostile arguments.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/core.h"
#include "realm_test_support.h"
#include "stdlib/stdlib.h"
#include "script/registry.h"

namespace zt {
namespace {

using testing_support::RealmTest;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

class NumbersTest : public RealmTest {
 protected:
  // Date and Math are registered for every test here, because the helpers below look them up as
  // globals.
  void SetUp() override {
    RealmTest::SetUp();
    RegisterBuiltinFamily(kJSDateFamily);
    RegisterBuiltinFamily(kJSMathFamily);
  }

  static ztval Num(double d) { return MakeRealValue(d); }
  // Takes digits as text so that values beyond 2^53 arrive unrounded.
  static ztval Big(const char* digits) { return JS_ToBigInt(Str(digits)); }
  // The number of arguments selects the form: none gives the current time, one a time value or
  // text to parse, and several give year, month and day, with the month counted from 0.
  static ztval NewDate(std::initializer_list<ztval> args) {
    return JS_Construct(ValueAsObject(GlobalValue("Date")), nullptr, static_cast<int32_t>(args.size()), args.begin());
  }
  static ztval Member(const char* holder, const char* name) { return Prop(GlobalValue(holder), name); }
  // Fetches a method without a receiver, so that a test can call it on a value of the wrong type.
  static ztval ProtoMember(const char* holder, const char* name) {
    return Prop(MakeObjectValue(PrototypeOf(holder)), name);
  }
  static double Real(ztval v) { return JS_ToNumber(v); }
};

TEST_F(NumbersTest, ErrorTextsNameTheMethod) {
  const ztval big_5 = Big("5");
  const ztval date_0 = NewDate({Num(0)});
  const ztval invalid_date = NewDate({Num(kNaN)});
  const ztval plain = MakeObjectValue(JS_NewObject());
  // Each call is stored unrun and made inside Caught, so one loop can check them all. The
  // comparison covers the whole text, including the error name before the colon.
  const struct {
    const char* label;
    std::function<ztval()> call;
    const char* text;
  } rows[] = {
      {"radix 1", [] { return CallMethod(Num(10), "toString", {Num(1)}); },
       "RangeError: Number.prototype.toString radix must be between 2 and 36 inclusive."},
      {"NaN.toFixed(101)", [] { return CallMethod(Num(kNaN), "toFixed", {Num(101)}); },
       "RangeError: Number.prototype.toFixed fraction digits should be >= 0 and <= 100"},
      {"toExponential(-1)", [] { return CallMethod(Num(1), "toExponential", {Num(-1)}); },
       "RangeError: Number.prototype.toExponential fraction digits should be >= 0 and <= 100"},
      {"toPrecision(0)", [] { return CallMethod(Num(1), "toPrecision", {Num(0)}); },
       "RangeError: Number.prototype.toPrecision fraction digits should be >= 1 and <= 100"},
      {"toFixed on a string", [] { return Call(ProtoMember("Number", "toFixed"), Str("1"), {}); },
       "TypeError: Cannot use Number.prototype.toFixed on an object which is not of type Number."},
      {"Boolean valueOf on {}", [&] { return Call(ProtoMember("Boolean", "valueOf"), plain, {}); },
       "TypeError: Boolean.valueOf : object is not a Boolean"},
      {"BigInt(1.5)", [] { return Call(GlobalValue("BigInt"), kUndefinedValue, {Num(1.5)}); },
       "RangeError: ES2020 20.2.1.1.1 - Input is not an integer value"},
      {"new BigInt(1)",
       [] {
         // JS_Construct takes a pointer to its arguments, so the single argument needs a named
         // variable.
         const ztval one = Num(1);
         return JS_Construct(ValueAsObject(GlobalValue("BigInt")), nullptr, 1, &one);
       },
       "TypeError: cannot use BigInt as a constructor"},
      {"BigInt valueOf on 5", [] { return Call(ProtoMember("BigInt", "valueOf"), Num(5), {}); },
       "TypeError: BigIntData not found"},
      {"BigInt radix 37", [&] { return Call(ProtoMember("BigInt", "toString"), big_5, {Num(37)}); },
       "RangeError: radix argument must be in the range 2..36 inclusive"},
      {"asUintN(2^53-1, -1n)",
       [] { return Call(Member("BigInt", "asUintN"), kUndefinedValue, {Num(9007199254740991.0), Big("-1")}); },
       "RangeError: Maximum BigInt size exceeded"},
      {"invalid toISOString", [&] { return CallMethod(invalid_date, "toISOString"); },
       "RangeError: Invalid time value"},
      {"getTime on {}", [&] { return Call(ProtoMember("Date", "getTime"), plain, {}); },
       "TypeError: Invalid date value"},
      {"toPrimitive hint x",
       [&] {
         // The method is keyed by a symbol, so it is fetched through Get rather than by name with
         // CallMethod.
         const ztval f = ValueAsObject(date_0)->Get(GetWellKnownSymbols().to_primitive);
         return Call(f, date_0, {Str("x")});
       },
       "TypeError: Invalid hint"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(ErrorText(Caught(row.call)), row.text);
  }
}

// Forms this runtime settles where the standard or node answer differently.
TEST_F(NumbersTest, NumberFormsKeptOnPurpose) {
  const struct {
    double value;
    const char* method;
    double digits;
    const char* text;
  } rows[] = {
      {0.00001234, "toPrecision", 2, "1.2e-5"},   // exponential below 1e-4, not 1e-6
      {0.0001234, "toPrecision", 2, "0.00012"},
      {0.000099996, "toPrecision", 4, "0.0001000"},  // the exponent of the rounded value decides
      {-0.0, "toFixed", 2, "-0.00"},
      {0, "toPrecision", 3, "0.00"},
      {0, "toPrecision", 1, "0"},
  };
  for (const auto& row : rows) {
    // std::to_string keeps six decimals, so 0.00001234 appears in the trace as 0.000012.
    SCOPED_TRACE(std::string(row.method) + " " + std::to_string(row.value));
    EXPECT_EQ(Text(CallMethod(Num(row.value), row.method, {Num(row.digits)})), row.text);
  }
  // This is the smallest normal double; the standard's MIN_VALUE is the smallest subnormal,
  // 5e-324.
  EXPECT_EQ(Real(Member("Number", "MIN_VALUE")), 2.2250738585072014e-308);
  EXPECT_EQ(Real(Member("Number", "EPSILON")), std::ldexp(1.0, -52));
}

// The wrapper's methods must reach the BigInt inside it. The last check uses 2^40, whose low 32
// bits are all zero, so a conversion that kept only those bits would give 0.
TEST_F(NumbersTest, BigIntWrapperAndLocaleText) {
  const ztval wrapper = MakeObjectValue(JS_ToObject(Big("-1234567890123")));
  EXPECT_EQ(Text(CallMethod(wrapper, "toLocaleString")), "-1234567890123");
  EXPECT_EQ(JS_ToString(CallMethod(wrapper, "valueOf"))->text(), "-1234567890123");
  // The text alone would not prove that valueOf unwrapped the object, so the kind is checked too.
  EXPECT_TRUE(Is(CallMethod(wrapper, "valueOf"), ValueKind::BigInt));
  EXPECT_EQ(Text(PrototypeOf("BigInt")->Get(GetWellKnownSymbols().to_string_tag)), "BigInt");
  EXPECT_EQ(Real(Prop(GlobalValue("BigInt"), "length")), 1);
  // Number of a BigInt is the nearest double, not its low bits.
  EXPECT_EQ(Real(Call(GlobalValue("Number"), kUndefinedValue, {Big("1099511627776")})), 1099511627776.0);
}

TEST_F(NumbersTest, MathConstantsCannotChangeOrShow) {
  QXObjectBase* math = ValueAsObject(GlobalValue("Math"));
  const KeyId pi = InternName("PI");
  // The write must leave the constant as it was; the outcome shows in the Get below, after the
  // refused delete.
  math->Set(pi, Num(3));
  EXPECT_FALSE(JS_ToBoolean(math->Delete(pi)));
  EXPECT_EQ(Real(math->Get(pi)), 3.141592653589793);
  PropertyEnumerator keys(math, true, PropertyEnumerator::Filter::Strings, nullptr);
  int enumerable = 0;
  while (keys.Next()) ++enumerable;
  // Zero covers the functions as well as the constants: nothing on Math may turn up in an
  // enumeration.
  EXPECT_EQ(enumerable, 0);
  EXPECT_EQ(Text(math->Get(GetWellKnownSymbols().to_string_tag)), "Math");
  // The runtime reports 0 for max, where the standard gives 2.
  EXPECT_EQ(Real(Prop(Member("Math", "max"), "length")), 0);
  EXPECT_EQ(Real(Prop(Member("Math", "atan2"), "length")), 2);
}

// In the standard, pow(undefined, 0) is 1 because any base to the power 0 is 1; here the undefined
// argument wins. For hypot, 1e200 squared is 1e400, past the double limit of about 1.8e308, so the
// result is Infinity although the true length would fit.
TEST_F(NumbersTest, MathRulesTakenHere) {
  const ztval math = GlobalValue("Math");
  // An undefined argument is NaN before anything is converted.
  EXPECT_TRUE(std::isnan(Real(Call(Member("Math", "pow"), math, {kUndefinedValue, Num(0)}))));
  // No scaling: the sum of squares overflows.
  EXPECT_EQ(Real(Call(Member("Math", "hypot"), math, {Num(1e200), Num(1e200)})), kInf);
  // Checks the representation, not the value: the count comes back as an Int32 and not as a
  // double.
  EXPECT_TRUE(Is(Call(Member("Math", "clz32"), math, {Num(1)}), ValueKind::Int32));
}

TEST_F(NumbersTest, RandomFollowsTheSharedGenerator) {
  const ztval random = Member("Math", "random");
  auto draw = [&] { return Real(Call(random, GlobalValue("Math"), {})); };
  GetSharedRandom().SetSeed(42);
  // Braced initializers are evaluated left to right, so the array holds the draws in sequence
  // order, which the replay below relies on.
  const double first[3] = {draw(), draw(), draw()};
  for (double d : first) {
    EXPECT_GE(d, 0);
    EXPECT_LT(d, 1);
  }
  // Rules out a generator stuck on one value; two equal draws in a row are still allowed.
  EXPECT_FALSE(first[0] == first[1] && first[1] == first[2]);
  GetSharedRandom().SetSeed(42);
  // Exact equality is right here, since the same seed must replay the same doubles bit for bit.
  for (double d : first) EXPECT_EQ(draw(), d);
  // RandomInt(0) is 0 and still takes one output: the next draw is the sequence's second.
  GetSharedRandom().SetSeed(42);
  EXPECT_EQ(RandomInt(0), 0u);
  EXPECT_EQ(draw(), first[1]);
  GetSharedRandom().SetSeed(43);
  EXPECT_NE(draw(), first[0]);
}

TEST_F(NumbersTest, DateTextForms) {
  const ztval epoch = NewDate({Num(0)});
  const struct {
    const char* method;
    const char* text;
  } rows[] = {
      {"toString", "Thu Jan 01 1970 00:00:00 GMT+0000"},
      {"toTimeString", "00:00:00 GMT+0000"},
      {"toLocaleString", "01/01/1970, 00:00:00"},
      {"toLocaleDateString", "01/01/1970"},
      {"toLocaleTimeString", "00:00:00"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.method);
    EXPECT_EQ(Text(CallMethod(epoch, row.method)), row.text);
  }
  // Three components are year -1, January and day 1. The year is taken literally and printed with
  // a sign and four digits.
  const ztval year_minus_1 = NewDate({Num(-1), Num(0), Num(1)});
  EXPECT_EQ(Text(CallMethod(year_minus_1, "toString")), "Fri Jan 01 -0001 00:00:00 GMT+0000");
  EXPECT_EQ(Text(CallMethod(NewDate({Num(kNaN)}), "toLocaleString")), "Invalid Date");
  // Despite its name, this is the conversion method itself. The hint passed to it decides the
  // answer: "number" gives the time value and "default" the text of toString.
  const ztval hint_number = ValueAsObject(epoch)->Get(GetWellKnownSymbols().to_primitive);
  EXPECT_EQ(Real(Call(hint_number, epoch, {Str("number")})), 0);
  EXPECT_EQ(Text(Call(hint_number, epoch, {Str("default")})), "Thu Jan 01 1970 00:00:00 GMT+0000");
}

TEST_F(NumbersTest, CurrentTimeHasWholeSeconds) {
  const double now = Real(Call(Member("Date", "now"), GlobalValue("Date"), {}));
  // The clock counts milliseconds but moves in steps of 1000.
  EXPECT_EQ(std::fmod(now, 1000), 0);
  EXPECT_GT(now, 1.7e12);
  const double made = Real(CallMethod(NewDate({}), "getTime"));
  EXPECT_EQ(std::fmod(made, 1000), 0);
  // The two readings are taken one after the other and each is cut to a whole second, so they may
  // differ by a second or more on a slow run.
  EXPECT_LE(std::fabs(made - now), 2000);
  // Called without new, Date ignores its argument and returns the current time as text, so the
  // result must not be the epoch.
  const std::string called = Text(Call(GlobalValue("Date"), kUndefinedValue, {Num(0)}));
  EXPECT_TRUE(called.ends_with(" GMT+0000")) << called;
  EXPECT_NE(called, "Thu Jan 01 1970 00:00:00 GMT+0000");
}

TEST_F(NumbersTest, ParseReadsItsGrammarLeniently) {
  // Text without an offset counts as UTC. "2020-13-01" becomes the first of January 2021.
  // "2020-1-7T1:5" is midnight, 1578355200000, plus 65 minutes or 3900000 ms. In ".5Z" the 5 adds
  // 5 ms, not 500. Trailing words after a full date are ignored, but an offset that breaks off
  // after its sign or colon makes the whole text invalid.
  const struct {
    const char* text;
    double time;
  } rows[] = {
      {"2020-", kNaN},
      {"", kNaN},
      {"hello", kNaN},
      {"+", kNaN},
      {"2020-13-01", 1609459200000},       // the month carries into the year
      {"2020-01-07T10:05:09.5Z", 1578391509005},  // fraction digits count milliseconds
      {"2020-1-7T1:5", 1578359100000},
      {"2020-01-07T10:05+", kNaN},
      {"2020-01-07T10:05+02:", kNaN},
      {"2020-01-07 garbage", 1578355200000},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    const double got = Real(Call(Member("Date", "parse"), GlobalValue("Date"), {Str(row.text)}));
    // NaN never equals itself, so invalid results need their own check.
    if (std::isnan(row.time)) {
      EXPECT_TRUE(std::isnan(got)) << got;
    } else {
      EXPECT_EQ(got, row.time);
    }
  }
}

TEST_F(NumbersTest, SetterUndefinedArgumentsTakeDefaults) {
  const ztval date = NewDate({Str("2020-01-07T10:05:09.123Z")});
  // An undefined argument counts as not given, so the milliseconds stay 123 and only the seconds
  // go from 9 to 5. Under the standard an explicit undefined would make the date invalid.
  EXPECT_EQ(Real(CallMethod(date, "setSeconds", {Num(5), kUndefinedValue})), 1578391505123);
  // Builds on the date already changed above: year 2000, month kept at January, day 3, time still
  // 10:05:05.123.
  EXPECT_EQ(Real(CallMethod(date, "setUTCFullYear", {Num(2000), kUndefinedValue, Num(3)})), 946893905123);
  const ztval invalid = NewDate({Num(kNaN)});
  // Setting the month leaves an invalid date invalid, while setFullYear below starts again from
  // time 0 and so yields 2020-01-01 at midnight.
  EXPECT_TRUE(std::isnan(Real(CallMethod(invalid, "setMonth", {Num(1)}))));
  EXPECT_EQ(Real(CallMethod(invalid, "setFullYear", {Num(2020)})), 1577836800000);
}

// Out-of-range and non-finite arguments give defined results (the sanitizers watch the conversions).
TEST_F(NumbersTest, HostileArgumentsStayDefined) {
  // Among these, 8.64e15 is the largest time value a Date can hold, 2147483648 is one past the
  // int32 maximum, and 1e-320 is subnormal.
  const double hostile[] = {1e300, -1e300, kNaN, kInf, -kInf, -0.0, 8.64e15, 2147483648.0, 1e-320};
  QXObjectBase* math = ValueAsObject(GlobalValue("Math"));
  std::vector<ztval> functions;
  for (const char* name : {"abs",  "acos",  "acosh", "asin",  "asinh", "atan",  "atanh", "atan2", "ceil",
                           "cos",  "cosh",  "exp",   "expm1", "floor", "log",   "log10", "log2",  "log1p",
                           "max",  "min",   "pow",   "random", "round", "fround", "sin",  "sinh",  "sqrt",
                           "cbrt", "tan",   "tanh",  "clz32", "hypot", "imul",  "sign",  "trunc"}) {
    functions.push_back(math->Get(InternName(name)));
    // A name that Math does not define fails here, before the loops try to call it.
    EXPECT_TRUE(JS_IsCallable(functions.back())) << name;
  }
  for (const ztval f : functions) {
    for (double a : hostile) {
      for (double b : hostile) {
        // Every function gets both arguments, even those that use one or none, which makes 35
        // times 81 calls. Only the kind of the result is checked, so NaN and infinities pass.
        const ztval result = Call(f, MakeObjectValue(math), {Num(a), Num(b)});
        EXPECT_TRUE(IsNumberKindValue(result));
      }
    }
  }
  const char* setters[] = {"setTime",    "setMilliseconds", "setUTCSeconds", "setMinutes", "setUTCHours",
                           "setDate",    "setUTCMonth",     "setFullYear",   "setUTCFullYear"};
  for (const char* setter : setters) {
    for (double a : hostile) {
      SCOPED_TRACE(std::string(setter) + " " + std::to_string(a));
      // Setters change the date in place, so each case starts from a fresh one; otherwise one
      // invalid result would carry into the next.
      const ztval date = NewDate({Num(0)});
      const double t = Real(CallMethod(date, setter, {Num(a), Num(a)}));
      // A valid time value is a whole number of milliseconds within 8.64e15 of the epoch; anything
      // else must have become NaN.
      EXPECT_TRUE(std::isnan(t) || (std::fabs(t) <= 8.64e15 && std::trunc(t) == t)) << t;
      // toISOString throws on an invalid date, so it is called only for valid ones. The usual
      // form, as in 1970-01-01T00:00:00.000Z, has 24 characters; years that need more digits make
      // it longer.
      if (!std::isnan(t)) {
        EXPECT_GE(Text(CallMethod(date, "toISOString")).size(), 24u);
      }
    }
  }
  for (double v : {1e300, -1e300, 5e-324, 0.1, -1e21}) {
    for (int radix = 2; radix <= 36; ++radix) {
      // The longest texts come in radix 2: 5e-324 is 2^-1074, which takes 1074 places after the
      // point when written out.
      EXPECT_LT(Text(CallMethod(Num(v), "toString", {Num(radix)})).size(), 1280u);
    }
    for (const char* method : {"toFixed", "toExponential", "toPrecision"}) {
      // The results are dropped, as the calls only have to return without throwing. Both 1 and 100
      // are valid digit counts for all three methods, since toPrecision does not accept 0.
      for (double digits : {1.0, 100.0}) CallMethod(Num(v), method, {Num(digits)});
    }
  }
  // Doubles near 1e21 lie 131072 apart, so 1e21 - 1 rounds back to 1e21, the size from which
  // toFixed gives exponential text whatever the digit count.
  EXPECT_EQ(Text(CallMethod(Num(1e21 - 1), "toFixed", {Num(100)})), "1e+21");
  const ztval as_int = Member("BigInt", "asIntN");
  // As a signed value, -1 stays -1 at any width, so the huge bit count needs no storage; asUintN
  // with the same arguments has to refuse with a RangeError.
  EXPECT_EQ(JS_ToString(Call(as_int, kUndefinedValue, {Num(9007199254740991.0), Big("-1")}))->text(), "-1");
}

}  // namespace
}  // namespace zt
