// The render state's matrix builtins and visibility test: scripts read and write the render state's
// matrices, and a new 2D camera rebuilds the view frustum.
#include <gtest/gtest.h>

#include <vector>

#include "core/arrays.h"
#include "gfx/gfx.h"
#include "gfx/render_state.h"
#include "stdlib/stdlib_test_support.h"

namespace zt {
namespace {

using testing::StdlibTest;

std::vector<double> Elements(ztval v) {
  QXArray* array = ValueAsArray(v);
  std::vector<double> out;
  if (!array) return out;
  for (uint64_t i = 0; i < array->length(); ++i) out.push_back(ValueToReal(array->GetElement(i)));
  return out;
}

// The graphics world made as the program makes it.
class MatrixHooksTest : public StdlibTest {
 protected:
  void SetUp() override {
    StdlibTest::SetUp();
    MakeGfxWorld();
    const Matrix44 identity;
    SetMatrices(&identity, &identity, &identity);
  }
  static bool Visible(double x, double y, double z, double radius) {
    return ValueToBool(Call("sphere_is_visible", Reals({x, y, z, radius})));
  }
};

TEST_F(MatrixHooksTest, ScriptsReachTheRenderStateMatrices) {
  SetOrthoView(0, 0, 64, 64, 0);
  const std::vector<double> view = Elements(Call("matrix_get", Reals({0})));
  ASSERT_EQ(view.size(), 16u);
  EXPECT_EQ(view[12], -32);      // the camera sits over the rectangle's centre
  EXPECT_EQ(view[14], 16000);   // and 16000 in front of depth 0
  EXPECT_EQ(Elements(Call("matrix_get", Reals({1})))[5], -2.0 / 64);

  const std::vector<double> translate = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
  RenderDirtyFlags() = 0;
  Call("matrix_set", {MakeRealValue(2), NewZTLArrayFromDoubles(std::span<const double>(translate))->ToValue()});
  EXPECT_EQ(RenderDirtyFlags(), 0x4u);
  Matrix44 world_view;
  GetMatrix(kMatrixWorldView, &world_view);
  EXPECT_EQ(world_view.m[12], 5 - 32);
}

TEST_F(MatrixHooksTest, ANewCameraRebuildsTheViewFrustum) {
  SetOrthoView(0, 0, 64, 64, 0);
  EXPECT_TRUE(Visible(32, 32, 0, 1));
  EXPECT_FALSE(Visible(200, 32, 0, 1));
  SetOrthoView(168, 0, 64, 64, 0);
  EXPECT_TRUE(Visible(200, 32, 0, 1));
  EXPECT_FALSE(Visible(32, 32, 0, 1));
}

}  // namespace
}  // namespace zt
