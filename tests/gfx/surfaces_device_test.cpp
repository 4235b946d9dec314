// Surfaces on lavapipe: texels written from memory read back in RGBA order, a marker drawn at (0, 0) of a
// surface target lands on its first texel, a short write changes nothing, depth values round-trip, an
// antialiasing change frees every surface, and churn or an oversized side leaves the texture table and the
// GPU texture store as they were, without a device error.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/runtime.h"
#include "gfx/render_batch.h"
#include "gfx/render_device.h"
#include "gfx/render_state.h"
#include "gfx/surfaces.h"
#include "gfx/texture_copies.h"
#include "gfx/texture_table.h"
#include "gfx_pixel_support.h"
#include "lavapipe_device.h"

namespace zt {
namespace {

uint32_t TexelWord(int32_t surface, int32_t x, int32_t y) {
  uint8_t texel[4] = {};
  if (!Render_ReadPixels(Surface_GetTexture(surface), texel, x, y, 1, 1)) return 0xDEADBEEF;
  uint32_t word;
  std::memcpy(&word, texel, 4);
  return word;
}

class SurfacesOnDevice : public test::LavapipeTest {
 protected:
  void SetUp() override {
    LavapipeTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    test::OpenLavapipeDevice(64, 64);
    const Matrix44 identity;
    SetMatrices(&identity, &identity, &identity);
  }
  void TearDown() override {
    if (!IsSkipped()) {
      EXPECT_EQ(GetRenderDevice().uncaptured_errors, 0);
    }
  }

  RuntimeScope scope_;
};

TEST_F(SurfacesOnDevice, TexelsFromMemoryReadBackAsRedGreenBlueAlpha) {
  const int32_t s = Surface_Create(4, 3, -1, 6);
  ASSERT_GE(s, 0);
  EXPECT_EQ(TexelWord(s, 0, 0), 0u);  // a new surface is clear
  std::vector<uint8_t> pixels(4 * 3 * 4, 0);
  const size_t red_at = (1 * 4 + 2) * 4;  // texel (2, 1)
  pixels[red_at] = 0xFF;
  pixels[red_at + 3] = 0xFF;
  pixels[0] = 0x11, pixels[1] = 0x22, pixels[2] = 0x33, pixels[3] = 0x44;
  // One byte short writes nothing.
  EXPECT_FALSE(Surface_SetPixels(s, pixels.data(), pixels.size() - 1));
  EXPECT_EQ(TexelWord(s, 2, 1), 0u);
  ASSERT_TRUE(Surface_SetPixels(s, pixels.data(), pixels.size()));
  EXPECT_EQ(TexelWord(s, 2, 1), 0xFF0000FFu);
  EXPECT_EQ(TexelWord(s, 0, 0), 0x44332211u);
  EXPECT_EQ(TexelWord(s, 3, 2), 0u);
  // Outside the surface nothing is read.
  EXPECT_EQ(TexelWord(s, 4, 0), 0xDEADBEEFu);
}

TEST_F(SurfacesOnDevice, AMarkerAtTheOriginLandsOnTheFirstTexel) {
  const int32_t s = Surface_Create(8, 8, -1, 6);
  ASSERT_TRUE(Surface_SetTarget(s, -1));
  const uint32_t red = 0xFF0000FF;
  EmitQuad(-1, 0, 0, 1, 1, 0, 0, 1, 1, red, red, red, red);
  ASSERT_TRUE(Surface_PopTarget());
  EXPECT_EQ(GetRenderTarget(0), kBackBufferId);
  EXPECT_EQ(TexelWord(s, 0, 0), 0xFF0000FFu);
  EXPECT_EQ(TexelWord(s, 1, 0), 0u);
  EXPECT_EQ(TexelWord(s, 0, 1), 0u);
  EXPECT_EQ(TexelWord(s, 7, 7), 0u);
}

TEST_F(SurfacesOnDevice, DepthValuesWriteAndReadBackAsFloats) {
  const int32_t s = Surface_Create(4, 2, -1, 6);
  ASSERT_TRUE(Surface_HasDepth(s));
  const std::vector<float> depths = {0.0f, 0.125f, 0.25f, 0.375f, 0.5f, 0.625f, 0.75f, 1.0f};
  const auto* bytes = reinterpret_cast<const uint8_t*>(depths.data());
  EXPECT_FALSE(Surface_SetDepthPixels(s, bytes, depths.size() * 4 - 1));
  ASSERT_TRUE(Surface_SetDepthPixels(s, bytes, depths.size() * 4));
  std::vector<float> back(depths.size(), -1.0f);
  ASSERT_TRUE(Render_ReadPixels(Surface_GetDepthTexture(s), reinterpret_cast<uint8_t*>(back.data()), 0, 0, 4, 2));
  for (size_t i = 0; i < depths.size(); ++i) EXPECT_NEAR(back[i], depths[i], 1e-6) << i;
  // A surface without depth takes no depth write.
  Surface_SetDepthEnabled(false);
  const int32_t flat = Surface_Create(4, 2, -1, 6);
  EXPECT_FALSE(Surface_SetDepthPixels(flat, bytes, depths.size() * 4));
}

TEST_F(SurfacesOnDevice, AnAntialiasingChangeFreesEverySurfaceAtTheFrameEnd) {
  RenderDevice& d = GetRenderDevice();
  d.window_width = d.window_height = 64;
  const uint32_t targets = d.targets.count();
  Surface_Create(8, 8, -1, 6);
  Surface_Create(8, 8, -1, 12);
  SetAntialiasLevel(4);
  ASSERT_TRUE(d.reconfigure_requested);
  Render_EndFrame();
  EXPECT_EQ(Surface_Count(), 0);
  EXPECT_EQ(GetApplicationSurface(), kNoApplicationSurface);
  EXPECT_EQ(d.targets.count(), targets);
  Render_BeginNextFrame(false);
  // New surfaces take the new sample count and still read back.
  const int32_t s = Surface_Create(4, 4, -1, 6);
  ASSERT_GE(s, 0);
  EXPECT_EQ(FindRenderTarget(Surface_GetTexture(s))->sample_count, 4);
  std::vector<uint8_t> red(4 * 4 * 4, 0);
  for (size_t i = 0; i < red.size(); i += 4) red[i] = red[i + 3] = 0xFF;
  ASSERT_TRUE(Surface_SetPixels(s, red.data(), red.size()));
  EXPECT_EQ(TexelWord(s, 3, 3), 0xFF0000FFu);
}

TEST_F(SurfacesOnDevice, ChurnAndRefusedSidesLeaveTheStoresAsTheyWere) {
  RenderDevice& d = GetRenderDevice();
  const size_t slots = TextureTable_Count();
  const uint32_t gpu_textures = d.textures.count(), targets = d.targets.count();
  for (int i = 0; i < 1000; ++i) {
    const int32_t s = Surface_Create(16, 16, -1, i % 3 == 0 ? 12 : 6);
    ASSERT_GE(s, 0);
    ASSERT_TRUE(Surface_SetTarget(s, -1));
    ASSERT_TRUE(Surface_PopTarget());
    if (i % 2 == 0) {
      ASSERT_TRUE(Surface_Resize(s, 8, 4));
    }
    Surface_Free(s, false);
  }
  EXPECT_EQ(Surface_Create(d.max_texture_dimension_2d + 1, 1, -1, 6), -1);
  EXPECT_EQ(Surface_Create(1, d.max_texture_dimension_2d + 1, -1, 6), -1);
  EXPECT_EQ(Surface_Count(), 0);
  EXPECT_EQ(TextureTable_Count(), slots);
  EXPECT_EQ(d.textures.count(), gpu_textures);
  EXPECT_EQ(d.targets.count(), targets);
  FlushBatch(true);
}

}  // namespace
}  // namespace zt
