// Shapes drawn on lavapipe through the batcher, the commit and the default shader into a 64x64 target in
// pixel coordinates, read back and compared with ImageMagick against the frames shape_frames.py computes
// from the same geometry (-metric AE -fuzz 1%: no pixel may differ by more than 1%).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/runtime.h"
#include "draw/draw.h"
#include "gfx/golden_frame_fixture.h"
#include "gfx/render_batch.h"
#include "gfx/render_device.h"
#include "gfx/render_state.h"

namespace zt {
namespace {

constexpr int32_t kSize = 64;
constexpr int32_t kWhite = -1;  // no texture: the default shader samples white

uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return r | g << 8 | b << 16; }

void Background() {
  SetBlendEnable(false);
  DrawRectangleColour(kWhite, 0, 0, kSize, kSize, Rgb(40, 40, 40), Rgb(40, 40, 40), Rgb(40, 40, 40), Rgb(40, 40, 40),
                      false);
  SetBlendEnable(true);
}

class ShapeFrames : public test::GoldenFrameTest {
 protected:
  static void SetUpTestSuite() { MakeExpected("zt_shape_frames_", ZT_SHAPE_FRAMES_SCRIPT); }

  void SetUp() override {
    GoldenFrameTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    OpenTarget(kSize);
    UsePixelCoordinates(kSize);
    SetCirclePrecision(24);
  }

  void Check(const std::string& name, const std::function<void()>& scene) {
    Background();
    scene();
    CompareTarget(name, kSize);
  }

  RuntimeScope scope_;
};

TEST_F(ShapeFrames, FilledRectangleCoversItsWholeRightAndBottomEdge) {
  Check("rectangle", [] { DrawRectangleColour(kWhite, 10, 10, 20, 20, Rgb(255, 128, 0), Rgb(255, 128, 0),
                                              Rgb(255, 128, 0), Rgb(255, 128, 0), false); });
}

TEST_F(ShapeFrames, TriangleColouredPerCorner) {
  Check("triangle", [] {
    DrawTriangleColour(kWhite, 8.3f, 6.2f, 56.7f, 14.1f, 20.2f, 58.6f, Rgb(255, 0, 0), Rgb(0, 255, 0), Rgb(0, 0, 255),
                       false);
  });
}

TEST_F(ShapeFrames, WideLine) {
  Check("wide_line", [] { DrawLineWidthColour(kWhite, 6.3f, 50.2f, 58.1f, 30.7f, 6, Rgb(255, 255, 0), Rgb(255, 255, 0)); });
}

TEST_F(ShapeFrames, CircleIsTheTwentyFourGon) {
  Check("circle", [] {
    DrawCircleColour(kWhite, 32.2f, 31.7f, 20, Rgb(0, 255, 255), Rgb(0, 255, 255), false);
  });
}

}  // namespace
}  // namespace zt
