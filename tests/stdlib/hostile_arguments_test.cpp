// Every builtin of the maths, shape-test and matrix families, with each argument in turn replaced by a
// hostile value (NaN, the infinities, signed zeros, 1e300, the int64 ends, non-numeric strings, matrices of
// such values): the only failures are the families' own error texts, and the sanitizers stay quiet.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/arrays.h"
#include "core/boxes.h"
#include "stdlib_test_support.h"

namespace zt {
namespace {

using testing::StdlibTest;

// The length of args fixes how many arguments a call gets and each letter the kind of its filler,
// so "mrrrr" builds one matrix and four numbers. An empty string gives no position to replace.
struct Shape {
  const char* builtin;
  const char* args;  // 'r' a number, 'm' a matrix
};

constexpr Shape kShapes[] = {
    {"random", "r"}, {"random_range", "rr"}, {"irandom", "r"}, {"irandom_range", "rr"},
    {"random_set_seed", "rr"}, {"random_get_seed", ""}, {"randomize", ""}, {"randomise", ""},
    {"abs", "r"}, {"round", "r"}, {"floor", "r"}, {"ceil", "r"}, {"sign", "r"}, {"frac", "r"}, {"sqrt", "r"},
    {"sqr", "r"}, {"exp", "r"}, {"ln", "r"}, {"log2", "r"}, {"log10", "r"}, {"sin", "r"}, {"cos", "r"},
    {"tan", "r"}, {"arcsin", "r"}, {"arccos", "r"}, {"arctan", "r"}, {"arctan2", "rr"}, {"dsin", "r"},
    {"dcos", "r"}, {"dtan", "r"}, {"darcsin", "r"}, {"darccos", "r"}, {"darctan", "r"}, {"darctan2", "rr"},
    {"degtorad", "r"}, {"radtodeg", "r"}, {"power", "rr"}, {"logn", "rr"}, {"min", "rrr"}, {"max", "rrr"},
    {"mean", "rrr"}, {"median", "rrrr"}, {"choose", "rrr"}, {"clamp", "rrr"}, {"lerp", "rrr"},
    {"point_distance", "rrrr"}, {"point_direction", "rrrr"}, {"lengthdir_x", "rr"}, {"lengthdir_y", "rr"},
    {"point_distance_3d", "rrrrrr"}, {"dot_product", "rrrr"}, {"dot_product_normalised", "rrrr"},
    {"dot_product_normalized", "rrrr"}, {"dot_product_3d", "rrrrrr"}, {"dot_product_3d_normalised", "rrrrrr"},
    {"dot_product_3d_normalized", "rrrrrr"}, {"math_set_epsilon", "r"}, {"math_get_epsilon", ""},
    {"angle_difference", "rr"},
    {"sphere_is_visible", "rrrr"}, {"point_in_rectangle", "rrrrrr"}, {"rectangle_in_rectangle", "rrrrrrrr"},
    {"point_in_triangle", "rrrrrrrr"}, {"rectangle_in_triangle", "rrrrrrrrrr"}, {"point_in_circle", "rrrrr"},
    {"rectangle_in_circle", "rrrrrrr"}, {"circle_in_rectangle", "rrrrrrrrr"},
    {"matrix_get", "r"}, {"matrix_set", "rm"}, {"matrix_build_identity", ""}, {"matrix_build", "rrrrrrrrr"},
    {"matrix_build_lookat", "rrrrrrrrr"}, {"matrix_build_projection_ortho", "rrrr"},
    {"matrix_build_projection_perspective", "rrrr"}, {"matrix_build_projection_perspective_fov", "rrrr"},
    {"matrix_inverse", "m"}, {"matrix_transform_vertex", "mrrrr"}, {"matrix_multiply", "mm"},
    {"matrix_stack_push", "m"}, {"matrix_stack_pop", ""}, {"matrix_stack_set", "m"}, {"matrix_stack_clear", ""},
    {"matrix_stack_top", ""}, {"matrix_stack_is_empty", ""},
};
// Catches a row dropped or added by accident at compile time; the number has to change together
// with the table.
static_assert(std::size(kShapes) == 84);

// Fragments looked up with find, so they may match anywhere in a message. "argument '" matches the
// errors that name a builtin's argument, and "REAL argument is" also matches the bare conversion
// error that min or median raises.
constexpr const char* kFamilyTexts[] = {
    "argument '", "REAL argument is", "unable to convert string", "incorrect type", "Cannot apply sqrt to",
    "input value should be between -1 and 1", "Illegal matrix type", "can't have", "illegal matrix:",
    "matrix_inverse: Illegal matrix", "matrix_stack_push() - ", "matrix_stack_set() - Illegal matrix",
    "index out of range",
};

// Sixteen equal elements, so the rows are identical and the matrix has no inverse, whatever the
// fill.
ztval Matrix(double fill) {
  std::vector<double> elements(16, fill);
  return NewZTLArrayFromDoubles(std::span<const double>(elements))->ToValue();
}

TEST_F(StdlibTest, HostileArgumentsRaiseOnlyTheFamiliesTexts) {
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<ztval> hostile;
  // 4294967296.5 is 2^32 + 0.5 and -2147483649 is one below the smallest int32, so both reach code
  // that narrows to 32 bits. 1e300 is finite itself but its square overflows to infinity.
  for (double v : {std::nan(""), -std::nan(""), inf, -inf, 0.0, -0.0, 1e300, -1e300, 4294967296.5, -2147483649.0}) {
    hostile.push_back(MakeRealValue(v));
  }
  // The largest int64 has no exact double: it rounds up to 2^63, which no longer fits when
  // converted back to int64.
  hostile.push_back(MakeInt64Value(std::numeric_limits<int64_t>::max()));
  hostile.push_back(MakeInt64Value(std::numeric_limits<int64_t>::min()));
  hostile.push_back(MakeStringValueFromCString("north"));
  // Numeric in form, but past the largest double of about 1.8e308.
  hostile.push_back(MakeStringValueFromCString("1e999"));
  hostile.push_back(kUndefinedValue);
  // Matrices also land in 'r' positions and scalars in 'm' positions, so arguments of the wrong
  // kind are covered too.
  hostile.push_back(Matrix(std::nan("")));
  hostile.push_back(Matrix(1e300));
  hostile.push_back(Matrix(-inf));
  int raised = 0;
  for (const Shape& shape : kShapes) {
    const std::string pattern = shape.args;
    for (size_t position = 0; position < pattern.size(); ++position) {
      // There are 18 hostile values, so a pattern of "rr" makes 36 calls.
      for (const ztval bad : hostile) {
        std::vector<ztval> args;
        for (size_t i = 0; i < pattern.size(); ++i) {
          // One position is hostile and the others get a harmless 0.5, so an error can be traced
          // to the argument named in the trace. Matrices are built anew for each call, so none is
          // shared between calls.
          args.push_back(i == position ? bad : pattern[i] == 'm' ? Matrix(0.5) : MakeRealValue(0.5));
        }
        SCOPED_TRACE(::testing::Message() << shape.builtin << " argument " << position);
        const std::optional<std::string> text = Thrown(shape.builtin, args);
        // Returning normally is accepted whatever the result; the test judges error texts, not
        // values.
        if (!text) continue;
        ++raised;
        bool known = false;
        for (const char* family_text : kFamilyTexts) known = known || text->find(family_text) != std::string::npos;
        EXPECT_TRUE(known) << *text;
      }
    }
    // Pushed matrices and a changed epsilon outlive the call, so both are put back before the next
    // builtin runs.
    Call("matrix_stack_clear");
    Call("math_set_epsilon", Reals({0.00001}));
  }
  // Without this floor the test would pass with nothing checked if the calls stopped raising
  // errors.
  EXPECT_GT(raised, 100);
}

}  // namespace
}  // namespace zt
