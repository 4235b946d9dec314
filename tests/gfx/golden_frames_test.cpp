// Golden frames on lavapipe: scenes drawn through the batcher, the commit and the default shader into a
// 64x64 target, read back and compared with ImageMagick against the images golden_frames.py computes with
// numpy from the same numbers (-metric AE -fuzz 1%: no pixel may differ by more than 1%).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/runtime.h"
#include "gfx/golden_frame_fixture.h"
#include "gfx/render_batch.h"
#include "gfx/render_device.h"
#include "gfx/render_state.h"

namespace zt {
namespace {

constexpr int32_t kSize = 64;
constexpr int32_t kNoTexture = -1;  // drawn with the white texture

uint32_t Rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r | g << 8 | b << 16 | a << 24; }

// Clip-space x of pixel column `px`.
float ClipX(int px) { return static_cast<float>(px) / 32.0f - 1.0f; }

void Quad(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4) {
  EmitQuad(kNoTexture, x1, y1, x2, y2, 0, 0, 1, 1, c1, c2, c3, c4);
}
void Flat(float x1, float y1, float x2, float y2, uint32_t c) { Quad(x1, y1, x2, y2, c, c, c, c); }
void Columns(int left, int right, uint32_t c) { Flat(ClipX(left), 1, ClipX(right), -1, c); }

// The scene's background, drawn opaque.
void Background(uint32_t colour) {
  SetBlendEnable(false);
  Flat(-1, 1, 1, -1, colour);
}

void Corners() {
  Background(Rgba(40, 40, 40, 255));
  const float quadrants[4][4] = {{-1, 1, 0, 0}, {0, 1, 1, 0}, {0, 0, 1, -1}, {-1, 0, 0, -1}};
  const uint32_t colours[4][4] = {
      {Rgba(255, 0, 0, 255), Rgba(0, 255, 0, 255), Rgba(0, 0, 255, 255), Rgba(255, 255, 255, 255)},
      {Rgba(255, 255, 0, 255), Rgba(0, 255, 255, 255), Rgba(255, 0, 255, 255), Rgba(0, 0, 0, 255)},
      {Rgba(10, 20, 30, 255), Rgba(250, 240, 230, 255), Rgba(128, 0, 64, 255), Rgba(0, 128, 255, 255)},
      {Rgba(255, 128, 0, 255), Rgba(0, 0, 0, 255), Rgba(0, 0, 0, 255), Rgba(255, 255, 255, 255)},
  };
  for (int i = 0; i < 4; ++i) {
    const float* q = quadrants[i];
    Quad(q[0], q[1], q[2], q[3], colours[i][0], colours[i][1], colours[i][2], colours[i][3]);
  }
}

void Blend() {
  Background(Rgba(64, 128, 192, 255));
  SetBlendEnable(true);
  for (int mode = 0; mode < 6; ++mode) {
    SetBlendMode(mode);
    Columns(10 * mode, 10 * mode + 10, Rgba(200, 100, 50, 128));
  }
  SetBlendMode(0);
}

void Stencil() {
  Background(Rgba(40, 40, 40, 255));
  // Increment where the masks are drawn (twice over the first quarter), writing no colour.
  SetStencilEnable(true);
  SetStencilFunc(8);
  SetStencilPass(4);
  SetColourWriteEnable(0);
  Columns(0, 32, Rgba(255, 255, 255, 255));
  Columns(0, 16, Rgba(255, 255, 255, 255));
  // Then draw only where the count equals 1.
  SetColourWriteEnable(15);
  SetStencilFunc(3);
  SetStencilRef(1);
  SetStencilPass(1);
  Flat(-1, 1, 1, -1, Rgba(255, 0, 0, 255));
  SetStencilEnable(false);
}

void AlphaTest() {
  Background(Rgba(40, 40, 40, 255));
  SetAlphaTestEnable(true);
  SetAlphaTestRef(128);
  Columns(0, 21, Rgba(0, 200, 0, 64));
  Columns(21, 42, Rgba(0, 200, 0, 128));
  Columns(42, 63, Rgba(0, 200, 0, 192));
  SetAlphaTestEnable(false);
}

void Fog() {
  Background(Rgba(40, 40, 40, 255));
  GPUState fog = GetGPUState();
  fog.fog_enable = true;
  fog.fog_colour = Rgba(0, 0, 255, 0);
  fog.fog_start = 0.0f;
  fog.fog_end = 1.0f;
  SetGPUState(fog);
  SetDrawDepth(0.25f);
  Columns(0, 32, Rgba(255, 255, 0, 255));
  SetDrawDepth(0.75f);
  Columns(32, 64, Rgba(255, 255, 0, 255));
  SetDrawDepth(0.0f);
  fog.fog_enable = false;
  SetGPUState(fog);
}

class GoldenFrames : public test::GoldenFrameTest {
 protected:
  static void SetUpTestSuite() {
    MakeExpected("zt_golden_", std::string(ZT_TEST_DATA_DIR) + "/../golden_frames.py");
  }

  void SetUp() override {
    GoldenFrameTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    OpenTarget(kSize);
    const Matrix44 identity;
    SetMatrices(&identity, &identity, &identity);
    SetViewport(0, 0, kSize, kSize);
  }

  // Draws the scene and compares the target with the expected image.
  void Check(const std::string& name, const std::function<void()>& scene) {
    scene();
    CompareTarget(name, kSize);
  }

  RuntimeScope scope_;
};

TEST_F(GoldenFrames, FourQuadsInterpolateTheirCornerColours) { Check("corners", Corners); }
TEST_F(GoldenFrames, TheSixBlendModesOverAKnownBackground) { Check("blend", Blend); }
TEST_F(GoldenFrames, StencilIncrementThenEqualMasksTheDrawing) { Check("stencil", Stencil); }
TEST_F(GoldenFrames, AlphaTestDiscardsAtOrBelowTheReference) { Check("alpha_test", AlphaTest); }
TEST_F(GoldenFrames, FogMixesByDepth) { Check("fog", Fog); }

}  // namespace
}  // namespace zt
