// The shape and visibility tests: containment of points, rectangles, triangles and circles with their
// boundary rules worked out by hand, and sphere_is_visible against the frustum of the matrices in force.
#include <gtest/gtest.h>

#include <cmath>

#include "core/arrays.h"
#include "core/boxes.h"
#include "stdlib_test_support.h"

namespace zt {
namespace geometry_builtins_test {
namespace {

using testing::StdlibTest;

struct Row {
  const char* builtin;
  std::vector<double> args;
  double expected;  // bool results as 0 and 1
};

TEST_F(StdlibTest, ShapeTests) {
  const Row rows[] = {
      {"point_in_rectangle", {5, 5, 0, 0, 10, 10}, 1},
      {"point_in_rectangle", {10, 10, 0, 0, 10, 10}, 1},
      {"point_in_rectangle", {5, 5, 10, 10, 0, 0}, 0},
      {"point_in_rectangle", {NAN, 5, 0, 0, 10, 10}, 0},
      // A = (0, 0), B = (10, 0), C = (0, 10): AB and A inside, B and BC outside.
      {"point_in_triangle", {0, 0, 0, 0, 10, 0, 0, 10}, 1},
      {"point_in_triangle", {5, 0, 0, 0, 10, 0, 0, 10}, 1},
      {"point_in_triangle", {10, 0, 0, 0, 10, 0, 0, 10}, 0},
      {"point_in_triangle", {5, 5, 0, 0, 10, 0, 0, 10}, 0},
      {"point_in_triangle", {2, 3, 0, 0, 10, 0, 0, 10}, 1},
      {"point_in_triangle", {2, 3, 0, 0, 0, 10, 10, 0}, 1},  // either winding
      {"point_in_triangle", {0, 0, 0, 0, 1, 1, 3, 3}, 0},    // degenerate
      {"point_in_triangle", {2, 2, 0, 0, 1, 1, 3, 3}, 0},
      {"point_in_circle", {3, 4, 0, 0, 5}, 1},
      {"point_in_circle", {3, 4.001, 0, 0, 5}, 0},
      {"point_in_circle", {3, 4, 0, 0, NAN}, 0},
      {"rectangle_in_rectangle", {0, 0, 10, 10, 2, 2, 8, 8}, 1},
      {"rectangle_in_rectangle", {0, 0, 10, 10, 5, 5, 15, 15}, 2},
      {"rectangle_in_rectangle", {0, 0, 10, 10, -5, -5, 15, 15}, 0},
      {"rectangle_in_rectangle", {10, 10, 0, 0, 2, 2, 8, 8}, 1},
      {"rectangle_in_rectangle", {10, 10, 0, 0, 5, 5, 15, 15}, 2},
      {"rectangle_in_rectangle", {10, 10, 0, 0, -5, -5, 15, 15}, 0},
      {"rectangle_in_rectangle", {0, 0, 10, 10, 8, 8, 2, 2}, 1},
      {"rectangle_in_triangle", {1, 1, 2, 2, 0, 0, 10, 0, 0, 10}, 1},
      {"rectangle_in_triangle", {4, 4, 6, 6, 0, 0, 10, 0, 0, 10}, 2},
      {"rectangle_in_triangle", {20, 20, 30, 30, 0, 0, 10, 0, 0, 10}, 0},
      {"rectangle_in_circle", {-1, -1, 1, 1, 0, 0, 100}, 2},
      {"rectangle_in_circle", {10, 0, 20, 10, 0, 5, 10}, 2},
      {"rectangle_in_circle", {10.5, 0, 20, 10, 0, 5, 10}, 0},
      {"rectangle_in_circle", {20, 0, 10, 10, 0, 5, 10}, 2},  // not normalised: the nearest x is x2
      {"circle_in_rectangle", {10, 0, 20, 10, 0, 5, 10, 0, 0}, 2},
      {"circle_in_rectangle", {11, 0, 20, 10, 0, 5, 10, 0, 0}, 0},
      {"circle_in_rectangle", {-1, -1, 1, 1, 0, 0, 100, 0, 0}, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.builtin << " " << ::testing::PrintToString(row.args));
    const ztval result = Call(row.builtin, Reals(row.args));
    if (std::string(row.builtin).rfind("point_", 0) == 0) {
      ASSERT_TRUE(Is(result, ValueKind::Bool));
    }
    EXPECT_EQ(ValueToReal(result), row.expected);
  }
}

TEST_F(StdlibTest, ShapeTestErrors) {
  std::vector<ztval> args = Reals({0, 0, 1, 1, 0, 0, 5});
  EXPECT_EQ(Thrown("circle_in_rectangle", args),
            "at least 9 arguments required in call to 'circle_in_rectangle', got 7");
  args.push_back(MakeStringValueFromCString("left"));
  args.push_back(MakeRealValue(0));
  EXPECT_EQ(Thrown("circle_in_rectangle", args),
            "argument 'intersectx' was invalid in call to 'circle_in_rectangle': Error: unable to convert string "
            "\"left\" to number\n");
}

// With identity view and projection matrices the frustum is the box x, y in [-1, 1], z in [0, 1].
TEST_F(StdlibTest, SphereIsVisibleFollowsTheViewMatrix) {
  auto visible = [](double x, double y, double z, double r) {
    return ValueToBool(Call("sphere_is_visible", Reals({x, y, z, r})));
  };
  EXPECT_TRUE(visible(0, 0, 0.5, 0.1));
  EXPECT_TRUE(visible(1.5, 0, 0.5, 0.6));   // beyond the side plane by less than the radius
  EXPECT_FALSE(visible(1.5, 0, 0.5, 0.4));  // by more
  EXPECT_FALSE(visible(0, 0, -0.5, 0.4));
  // A view that moves the world 10 to the left brings the sphere at x = 10 into the middle.
  std::vector<ztval> view = Reals({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -10, 0, 0, 1});
  ZTLArray* array = NewZTLArrayFromValues(view.data(), 16);
  Call("matrix_set", {MakeInt32Value(0), array->ToValue()});
  EXPECT_TRUE(visible(10, 0, 0.5, 0.1));
  EXPECT_FALSE(visible(0, 0, 0.5, 0.1));
  // The world matrix does not move the frustum.
  std::vector<ztval> world = Reals({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 50, 0, 0, 1});
  Call("matrix_set", {MakeInt32Value(2), NewZTLArrayFromValues(world.data(), 16)->ToValue()});
  EXPECT_TRUE(visible(10, 0, 0.5, 0.1));
}

}  // namespace
}  // namespace geometry_builtins_test
}  // namespace zt
