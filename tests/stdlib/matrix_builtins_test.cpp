// The matrix builtins against numpy float32 evaluations of their formulas (matrix_builtins_oracle.py), their error
// texts, the render state's matrices and the matrix stack.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/arrays.h"
#include "core/boxes.h"
#include "stdlib_test_support.h"

namespace zt {
namespace {

using testing::StdlibTest;

// The length is taken as it comes, so the same helper builds the 16-element matrices and the
// arrays of 1, 2, 15 and 17 elements that the error rows need.
ztval MatrixValue(const std::vector<double>& elements) {
  return NewZTLArrayFromDoubles(std::span<const double>(elements))->ToValue();
}

std::vector<double> Elements(ztval v) {
  QXArray* array = ValueAsArray(v);
  // EXPECT rather than ASSERT, which cannot be used in a function that returns a value. A result
  // that is no array records a failure here and comes back as an empty vector, so the caller's own
  // comparison fails too and nothing dereferences null.
  EXPECT_NE(array, nullptr);
  std::vector<double> out;
  if (!array) return out;
  for (uint64_t i = 0; i < array->length(); ++i) out.push_back(ValueToReal(array->GetElement(i)));
  return out;
}

// Within 2 ulp of the expected float, or 2 ulp of 1 for elements that cancel towards zero.
void ExpectNearFloat(double got, double want) {
  // The ulp is the gap from the rounded expectation to the next float above its magnitude. For 100
  // that is 2^-17, so about 1.5e-5 is allowed; for 1 two ulps are 2.38e-7, just under the floor of
  // 2.4e-7, which takes over for smaller values.
  const float w = static_cast<float>(want);
  const double ulp = std::nextafter(std::fabs(w), INFINITY) - std::fabs(w);
  EXPECT_LE(std::fabs(got - want), std::max(2 * ulp, 2.4e-7)) << got << " vs " << want;
}

TEST_F(StdlibTest, MatricesEqualTheSinglePrecisionOracle) {
  std::ifstream in(ZT_MATRIX_CASES);
  ASSERT_TRUE(in) << ZT_MATRIX_CASES;
  int rows = 0;
  for (std::string line; std::getline(in, line);) {
    SCOPED_TRACE(line);
    std::vector<std::string> fields;
    std::stringstream split(line);
    // A case is three tab-separated fields: the builtin's name, its arguments and the expected
    // elements. The arguments and the expected elements are separated by white space in turn.
    for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
    ASSERT_EQ(fields.size(), 3u);
    std::vector<ztval> args;
    std::stringstream arg_text(fields[1]);
    for (std::string arg; arg_text >> arg;) {
      // A leading 'm' marks a matrix whose elements are separated by commas, so "m1,0,2" becomes a
      // three-element array; anything else is read as one real.
      if (arg[0] == 'm') {
        std::vector<double> elements;
        std::stringstream parts(arg.substr(1));
        for (std::string part; std::getline(parts, part, ',');) elements.push_back(std::strtod(part.c_str(), nullptr));
        args.push_back(MatrixValue(elements));
      } else {
        args.push_back(MakeRealValue(std::strtod(arg.c_str(), nullptr)));
      }
    }
    std::vector<double> expected;
    std::stringstream want(fields[2]);
    for (double v; want >> v;) expected.push_back(v);
    const std::vector<double> got = Elements(Call(fields[0].c_str(), args));
    // The sizes have to match before the loop, which uses one index for both vectors.
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
      SCOPED_TRACE(::testing::Message() << "element " << i);
      ExpectNearFloat(got[i], expected[i]);
    }
    ++rows;
  }
  // An empty or truncated case file would otherwise pass without comparing anything.
  EXPECT_GT(rows, 25);
}

TEST_F(StdlibTest, MatrixEdgeCases) {
  const std::vector<double> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  EXPECT_EQ(Elements(Call("matrix_build_identity")), identity);
  EXPECT_EQ(Elements(Call("matrix_get", {MakeInt32Value(1)})), identity);
  // Every element, 15.25 included, is exact in single precision, so the round trip through the
  // render state can be compared without a tolerance.
  const std::vector<double> m = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15.25, 16};
  Call("matrix_set", {MakeInt32Value(2), MatrixValue(m)});
  // Written with an int32 type and read back with a real one: both kinds of number select the same
  // matrix.
  EXPECT_EQ(Elements(Call("matrix_get", Reals({2}))), m);
  // A matrix without an inverse gives undefined; only an array of the wrong length throws, as the
  // rows below show.
  EXPECT_TRUE(Is(Call("matrix_inverse", {MatrixValue(std::vector<double>(16, 0))}), ValueKind::Undefined));
  // Moves by (1, 2, 3) with no rotation and unit scale. Without a fourth coordinate the origin is
  // moved and three elements come back; with a fourth coordinate of 0 the translation drops out
  // and four come back.
  const ztval translate = Call("matrix_build", Reals({1, 2, 3, 0, 0, 0, 1, 1, 1}));
  const ztval zero = MakeRealValue(0);
  EXPECT_EQ(Elements(Call("matrix_transform_vertex", {translate, zero, zero, zero})), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(Elements(Call("matrix_transform_vertex", {translate, zero, zero, zero, zero})),
            (std::vector<double>{0, 0, 0, 0}));
  EXPECT_EQ(Elements(Call("matrix_build_projection_perspective", Reals({2, 2, 1, 1}))), identity);

  struct ErrorRow {
    const char* builtin;
    std::vector<ztval> args;
    const char* text;
  };
  // The first matrix_set row has two faults, type 5 and a value that is no array. Its text shows
  // that the arguments are checked before the matrix type is.
  const ErrorRow rows[] = {
      {"matrix_get", Reals({3}), "Illegal matrix type"},
      {"matrix_get", Reals({-1}), "Illegal matrix type"},
      {"matrix_set", {MakeRealValue(5), MakeRealValue(0)},
       "argument 'val2' was invalid in call to 'matrix_set': TypeError: type error\n"},
      {"matrix_set", {MakeRealValue(5), MatrixValue(m)}, "Illegal matrix type"},
      {"matrix_build_projection_perspective", Reals({0, 1, 1, 100}),
       "matrix_build_projection_perspective() - can't have width or height of zero"},
      {"matrix_build_projection_perspective_fov", Reals({60, 0, 1, 100}),
       "matrix_build_projection_perspective_fov() - can't have fov or aspect of zero"},
      {"matrix_multiply", {MatrixValue(m), MatrixValue({1, 2})},
       "illegal matrix: multiplying matrices requires both arguments to be arrays of length 16"},
      {"matrix_inverse", {MatrixValue(std::vector<double>(15, 1))},
       "matrix_inverse: Illegal matrix expected array with 16 elements"},
      {"matrix_transform_vertex", {MatrixValue({1, 2}), MakeRealValue(0), MakeRealValue(0), MakeRealValue(0)},
       "index out of range"},
      {"matrix_stack_set", {MatrixValue({1})}, "matrix_stack_set() - Illegal matrix"},
      {"matrix_stack_push", {MakeRealValue(1)}, "matrix_stack_push() - matrix not valid"},
      {"matrix_stack_push", {MatrixValue(std::vector<double>(17, 1))}, "matrix_stack_push() - matrix not valid"},
      {"matrix_multiply", {MatrixValue(m), kNullValue},
       "argument 'm2' was invalid in call to 'matrix_multiply': TypeError: type error\n"},
  };
  for (const ErrorRow& row : rows) {
    SCOPED_TRACE(row.builtin);
    // A call that throws nothing yields an empty optional, which equals no text, so a missing
    // error fails the row.
    EXPECT_EQ(Thrown(row.builtin, row.args), row.text);
  }
  // None of the rejected stack calls above may leave an entry behind.
  EXPECT_TRUE(ValueToBool(Call("matrix_stack_is_empty")));
}

TEST_F(StdlibTest, MatrixStack) {
  const std::vector<double> a = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 0, 0, 1};  // scale 2, then move x by 1
  const std::vector<double> b = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 5, 1};  // quarter turn, z by 5
  Call("matrix_stack_push", {MatrixValue(a)});
  // Pushing multiplies the new matrix by the current top. The order shows in the last row: (0, 0,
  // 5, 1) times A is (1, 0, 10, 1), while A times B would end in (0, 1, 5, 1).
  Call("matrix_stack_push", {MatrixValue(b)});
  // B × A by hand: rows of B times A.
  EXPECT_EQ(Elements(Call("matrix_stack_top")),
            (std::vector<double>{0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 2, 0, 1, 0, 10, 1}));
  // Pushing undefined adds a level that repeats the current top.
  Call("matrix_stack_push", {kUndefinedValue});
  EXPECT_EQ(Elements(Call("matrix_stack_top")),
            (std::vector<double>{0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 2, 0, 1, 0, 10, 1}));
  Call("matrix_stack_clear");
  EXPECT_TRUE(ValueToBool(Call("matrix_stack_is_empty")));
  // Popping an empty stack neither throws nor takes the depth below 0.
  Call("matrix_stack_pop");
  EXPECT_TRUE(ValueToBool(Call("matrix_stack_is_empty")));
  // At depth 0 the base slot is replaced, and clearing keeps it.
  Call("matrix_stack_set", {MatrixValue(a)});
  Call("matrix_stack_clear");
  EXPECT_EQ(Elements(Call("matrix_stack_top")), a);

  for (int i = 0; i < 50; ++i) ASSERT_FALSE(Thrown("matrix_stack_push", {kUndefinedValue})) << i;
  EXPECT_EQ(Thrown("matrix_stack_push", {kUndefinedValue}), "matrix_stack_push() - stack is full");
  // Tells a kept depth from a raised one: had the failed push counted, this pop would only return
  // to the limit and the next push would fail.
  Call("matrix_stack_pop");
  EXPECT_FALSE(Thrown("matrix_stack_push", {kUndefinedValue}));  // the depth was kept at 50
  EXPECT_EQ(Thrown("matrix_stack_push", {MatrixValue(a)}), "matrix_stack_push() - stack is full");
  // The refused push must not have multiplied into the top, which would then show a scale of 4
  // instead of 2.
  EXPECT_EQ(Elements(Call("matrix_stack_top")), a);
}

}  // namespace
}  // namespace zt
