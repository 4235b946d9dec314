// The maths family as scripts call it: exact values worked out by hand or by Python's math module (whose
// functions are correctly rounded on this platform's libm for these inputs), the error texts, the
// statistics over any number of arguments, and the epsilon.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "core/boxes.h"
#include "stdlib_test_support.h"

namespace zt {
namespace {

using testing::StdlibTest;

// Bit-exact, so that -0 and +0 differ and NaN equals NaN.
void ExpectSameDouble(double got, double want) {
  // NaN is settled first because it compares unequal to itself; its sign bit is not compared.
  if (std::isnan(want)) {
    EXPECT_TRUE(std::isnan(got)) << got;
    return;
  }
  // The sign needs its own check, since 0.0 == -0.0 would let the comparison below pass.
  EXPECT_EQ(std::signbit(got), std::signbit(want)) << got << " vs " << want;
  EXPECT_EQ(got, want);
}

struct Row {
  const char* builtin;
  std::vector<double> args;
  double expected;
};

// Results close to zero are snapped to it with the epsilon: the sine of the double nearest to pi
// is about 1.2e-16 and comes out as 0. The same tolerance lets sqrt(-0.000001) give 0 and
// arcsin(1.000001) give pi/2, while values further out raise the errors tested in MathErrors.
// Halves round to the even neighbour, so 2.5 gives 2 and 3.5 gives 4.
TEST_F(StdlibTest, MathValues) {
  const double inf = std::numeric_limits<double>::infinity();
  // With crossed bounds clamp lets the upper one win: 5 is raised to 10 and then cut to 0.
  // lengthdir_x looks at the fraction beyond the truncated integer, so 3.00004 becomes 3 while
  // 2.99999 stays. angle_difference lies in [-180, 180), which is why both orders of 0 and 180
  // give -180. The y axis points down, so (0, -1) lies in direction 90.
  const Row rows[] = {
      {"dsin", {180}, 0.0},
      {"dcos", {90}, 0.0},
      {"dsin", {360}, 0.0},
      {"dcos", {270}, 0.0},
      {"sin", {3.141592653589793}, 0.0},
      {"dtan", {45}, 0.9999999999999999},
      {"dsin", {30}, 0.49999999999999994},
      {"darcsin", {0.5}, 30.000000000000004},
      {"darctan2", {1, 1}, 45},
      {"arcsin", {1.000001}, 1.5707963267948966},
      {"arccos", {-1.000001}, 3.141592653589793},
      {"arctan2", {0, -1}, 3.141592653589793},
      {"round", {0.5}, 0.0},
      {"round", {1.5}, 2},
      {"round", {2.5}, 2},
      {"round", {3.5}, 4},
      {"round", {-2.5}, -2},
      {"round", {-0.4}, 0.0},
      {"round", {inf}, inf},
      {"round", {-inf}, -inf},
      {"round", {NAN}, NAN},
      {"round", {1e19}, 1e19},
      {"round", {-1e300}, -1e300},
      {"floor", {-1.5}, -2},
      {"ceil", {-1.5}, -1},
      {"frac", {-1.25}, -0.25},
      {"frac", {inf}, NAN},
      {"sign", {-0.0}, 0.0},
      {"sign", {-3}, -1},
      {"sign", {-NAN}, -1},
      {"abs", {-0.0}, 0.0},
      {"sqrt", {-0.000001}, 0.0},
      {"sqrt", {-0.0}, 0.0},
      {"sqrt", {16}, 4},
      {"sqr", {-3}, 9},
      {"ln", {0}, -inf},
      {"log2", {8}, 3},
      {"log10", {1000}, 3},
      {"logn", {2, 8}, 3},
      {"logn", {10, 1000}, 2.9999999999999996},
      {"power", {-8, 1.0 / 3}, NAN},
      {"power", {2, 10}, 1024},
      {"degtorad", {180}, 3.141592653589793},
      {"radtodeg", {3.141592653589793}, 180},
      {"clamp", {5, 0, 10}, 5},
      {"clamp", {-1, 0, 10}, 0},
      {"clamp", {5, 10, 0}, 0},
      {"clamp", {NAN, 0, 10}, NAN},
      {"clamp", {20, NAN, 10}, 10},
      {"lerp", {0, 10, 2}, 20},
      {"angle_difference", {0, 180}, -180},
      {"angle_difference", {180, 0}, -180},
      {"angle_difference", {720, 0}, 0},
      {"angle_difference", {90, 0}, 90},
      {"angle_difference", {0, 90}, -90},
      {"angle_difference", {10, 350}, 19.99999999999998},
      {"point_distance", {0, 0, 3, 4}, 5},
      {"point_distance_3d", {0, 0, 0, 1, 2, 2}, 3},
      {"point_direction", {0, 0, 1, 0}, 0},
      {"point_direction", {0, 0, 0, -1}, 90},
      {"point_direction", {0, 0, -1, 0}, 180},
      {"point_direction", {0, 0, 0, 1}, 270},
      {"point_direction", {0, 0, 1, 1}, 315},
      {"point_direction", {4, 4, 4, 4}, 0},
      {"lengthdir_x", {10, 90}, 0},
      {"lengthdir_y", {10, 90}, -10},
      {"lengthdir_y", {10, 0}, -0.0},
      {"lengthdir_x", {1, 60}, 0.5000000000000001},
      {"lengthdir_x", {3.00004, 0}, 3},
      {"lengthdir_x", {2.99999, 0}, 2.99999},
      {"lengthdir_x", {-3.00004, 0}, -3},
      {"lengthdir_x", {inf, 0}, inf},
      {"dot_product", {1, 2, 3, 4}, 11},
      {"dot_product_normalised", {1, 0, 0, 0}, NAN},
      {"dot_product_normalized", {3, 4, 3, 4}, 1},
      {"dot_product_3d", {1, 2, 3, 4, 5, 6}, 32},
      {"dot_product_3d_normalised", {0, 0, 2, 0, 0, -5}, -1},
      {"dot_product_3d_normalized", {0, 3, 0, 4, 0, 0}, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.builtin << " " << ::testing::PrintToString(row.args));
    // The signed comparison matters for rows such as sign of -0.0, which must give +0.0, and
    // lengthdir_y at angle 0, which must give -0.0.
    ExpectSameDouble(Real(row.builtin, row.args), row.expected);
  }
  // pi is a property of the global object and not a builtin, so it cannot be a row of the table.
  ExpectSameDouble(ValueToReal(GetGlobalObject()->GetOwnValue(InternName("pi"))), 3.141592653589793);
}

TEST_F(StdlibTest, MathErrors) {
  // The arguments are script values rather than doubles, so that undefined, null and strings can
  // be passed as well.
  struct ErrorRow {
    const char* builtin;
    std::vector<ztval> args;
    const char* text;
  };
  // The rows cover domain errors, too few arguments and failed conversions. With several arguments
  // the message names the one that failed: for lerp the first two convert and the third, val3, is
  // null.
  const ErrorRow rows[] = {
      {"sqrt", Reals({-0.1}), "Cannot apply sqrt to negative number."},
      {"sqrt", Reals({-INFINITY}), "Cannot apply sqrt to negative number."},
      {"sqrt", Reals({NAN}), "Cannot apply sqrt to NaN"},
      {"arcsin", Reals({1.1}), "arcsin - input value should be between -1 and 1"},
      {"arcsin", Reals({NAN}), "arcsin - input value should be between -1 and 1"},
      {"arccos", Reals({-1.1}), "arccos - input value should be between -1 and 1"},
      {"darcsin", Reals({2}), "darcsin - input value should be between -1 and 1"},
      {"darccos", Reals({INFINITY}), "darccos - input value should be between -1 and 1"},
      {"sin", {}, "at least 1 argument required in call to 'sin', got 0"},
      {"clamp", Reals({1, 2}), "at least 3 arguments required in call to 'clamp', got 2"},
      {"angle_difference", {MakeRealValue(1), kUndefinedValue},
       "argument 'b' was invalid in call to 'angle_difference': Error: REAL argument is undefined\n"},
      {"lerp", {MakeRealValue(1), MakeRealValue(1), kNullValue},
       "argument 'val3' was invalid in call to 'lerp': Error: REAL argument is null\n"},
      {"abs", {MakeStringValueFromCString("x")},
       "argument 'val' was invalid in call to 'abs': Error: unable to convert string \"x\" to number\n"},
      // The variadics raise the conversion's own error, with no builtin or argument name.
      {"min", {MakeRealValue(1), kUndefinedValue}, "REAL argument is undefined"},
      {"median", {kNullValue}, "REAL argument is null"},
  };
  for (const ErrorRow& row : rows) {
    SCOPED_TRACE(row.builtin);
    // Thrown gives an empty optional when nothing is raised, and that never equals a text, so a
    // missing error fails too.
    EXPECT_EQ(Thrown(row.builtin, row.args), row.text);
  }
}

// Extra arguments past the count are not converted.
TEST_F(StdlibTest, ExtraArgumentsAreIgnored) {
  EXPECT_EQ(ValueToReal(Call("abs", {MakeRealValue(-2), kUndefinedValue})), 2);
  EXPECT_EQ(ValueToReal(Call("math_get_epsilon", {kNullValue})), 0.00001);
}

TEST_F(StdlibTest, StatisticsOverAnyNumberOfArguments) {
  // Values whose representation is not a plain real, so a result that was converted on the way
  // would no longer have the same bits.
  const ztval big = MakeInt64Value(int64_t{1} << 60);
  const ztval one = MakeStringValueFromCString("1");
  EXPECT_EQ(ValueToReal(Call("min")), 0);
  EXPECT_EQ(ValueToReal(Call("max")), 0);
  // Of equal values the first wins: the second argument's word, here a string.
  const ztval first_one = Call("min", {MakeRealValue(3), one, MakeRealValue(1)});
  EXPECT_EQ(first_one.bits, one.bits);
  // The int64 itself is returned, not its value as a real.
  EXPECT_EQ(Call("max", {MakeRealValue(3), big, MakeRealValue(1)}).bits, big.bits);
  // Comparisons with NaN are false, so a leading NaN is never replaced, while a NaN in a later
  // place never replaces the smallest value so far. That makes the result depend on the order.
  EXPECT_TRUE(std::isnan(ValueToReal(Call("min", Reals({NAN, 1})))));
  EXPECT_EQ(ValueToReal(Call("min", Reals({1, NAN}))), 1);
  EXPECT_EQ(ValueToReal(Call("mean")), 0);
  EXPECT_EQ(ValueToReal(Call("mean", Reals({1, 2}))), 1.5);
  EXPECT_EQ(ValueToReal(Call("median")), 0);
  EXPECT_EQ(ValueToReal(Call("median", Reals({5}))), 5);
  // For an even count the upper of the two middle values is taken, not their average: index 4 / 2
  // = 2 of the sorted values is 3. Likewise 4 and 1 give 4.
  EXPECT_EQ(ValueToReal(Call("median", Reals({1, 2, 3, 4}))), 3);
  EXPECT_EQ(ValueToReal(Call("median", Reals({4, 1}))), 4);
  EXPECT_EQ(ValueToReal(Call("median", Reals({3, 9, 1, 7, 5}))), 5);
  EXPECT_EQ(ValueToReal(Call("choose")), 0);
  // Without arguments choose returns 0 and draws no random number, so the generator has not moved.
  EXPECT_EQ(GetSharedRandom().index(), 0u);
  const ztval a = MakeStringValueFromCString("a");
  EXPECT_EQ(Call("choose", {a}).bits, a.bits);
  // A single argument leaves nothing to choose, yet a number is still drawn. Scripts that depend
  // on the sequence would see a difference if that step were skipped.
  EXPECT_EQ(GetSharedRandom().index(), 15u);  // one step
  // The first output of seed 0 modulo 3 picks the argument.
  GetSharedRandom().Reset();
  // 1543380450 is divisible by 3, so the remainder is 0 and the first argument, 10, is expected.
  // The generator must be reset before this, since the call above has already advanced it.
  EXPECT_EQ(ValueToReal(Call("choose", Reals({10, 20, 30}))), 10 + 10 * (1543380450 % 3));
}

// The steps build on one another: each runs with the epsilon that the last accepted
// math_set_epsilon left behind.
TEST_F(StdlibTest, Epsilon) {
  EXPECT_EQ(Real("math_get_epsilon"), 0.00001);
  Call("math_set_epsilon", Reals({0.1}));
  EXPECT_EQ(Real("math_get_epsilon"), 0.1);
  // The sine of 0.05 is about 0.04998 and the cosine of 1.5 about 0.0707, both below the epsilon
  // of 0.1, so both snap to 0.
  EXPECT_EQ(Real("sin", {0.05}), 0);
  EXPECT_EQ(Real("cos", {1.5}), 0);
  // sin keeps a sine of exactly epsilon; the others snap it.
  Call("math_set_epsilon", Reals({std::sin(0.3)}));
  EXPECT_EQ(Real("sin", {0.3}), std::sin(0.3));
  // Zero is accepted but raised to a floor of 1e-11, so the tolerance never vanishes.
  Call("math_set_epsilon", Reals({0}));
  EXPECT_EQ(Real("math_get_epsilon"), 1e-11);
  // 1 and above, negative numbers and NaN are ignored without an error, and the earlier epsilon
  // stays in force.
  for (double refused : {1.0, -0.5, double{NAN}, 2.0}) {
    Call("math_set_epsilon", Reals({refused}));
    EXPECT_EQ(Real("math_get_epsilon"), 1e-11);
  }
  // The interpreter compares with the same epsilon.
  EXPECT_EQ(GetVMState().real_epsilon, 1e-11);
}

}  // namespace
}  // namespace zt
