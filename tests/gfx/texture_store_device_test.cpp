// The GPU texture store on lavapipe: uploads, region writes and clipped read-backs, depth reads and writes,
// mipmap levels and antialiased targets, with real pixels read back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/runtime.h"
#include "gfx/render_batch.h"
#include "gfx/render_device.h"
#include "gfx/render_state.h"
#include "gfx/texture_copies.h"
#include "gfx/texture_table.h"
#include "gfx_pixel_support.h"
#include "lavapipe_device.h"

namespace zt {
namespace {

// The tests share no device state: each one opens its own 64 x 64 device, and the error count is
// checked after the body, so a call that returns true can still fail its test.
class TextureStoreOnDevice : public test::LavapipeTest {
 protected:
  void SetUp() override {
    LavapipeTest::SetUp();
    // A skip or fatal failure in the base SetUp only returns from that function, so it is tested
    // here; otherwise the device would be opened anyway.
    if (IsSkipped() || HasFatalFailure()) return;
    test::OpenLavapipeDevice(64, 64);
  }

  // With identity matrices and a viewport over the whole target, vertex positions are clip
  // coordinates: -1..1 spans the target on both axes.
  static void DrawTo(int32_t target, int size) {
    SetRenderTarget(0, target, -1);
    const Matrix44 identity;
    SetMatrices(&identity, &identity, &identity);
    SetViewport(0, 0, static_cast<float>(size), static_cast<float>(size));
  }

  // The device reported no validation error along the way.
  void TearDown() override {
    // TearDown also runs after a skipped SetUp, when no device was opened to ask for its count.
    if (!IsSkipped()) {
      EXPECT_EQ(GetRenderDevice().uncaptured_errors, 0);
    }
  }

  // As a member it is built before SetUp and destroyed after TearDown, so the runtime outlives the
  // check of the error count.
  RuntimeScope scope_;
};

TEST_F(TextureStoreOnDevice, UploadsAndRegionsReadBackInRgbaOrder) {
  // A 3-texel row: its staging row is 64 texels, exactly 3 come back.
  const uint8_t row[12] = {1, 2, 3, 4, 50, 60, 70, 80, 200, 201, 202, 203};
  const int32_t id = NewRuntimeTextureId();
  Render_UploadTexture(id, row, 3, 1);
  uint8_t back[16];
  std::memset(back, 0xEE, sizeof back);
  ASSERT_TRUE(Render_ReadPixels(id, back, 0, 0, 3, 1));
  EXPECT_EQ(std::memcmp(back, row, 12), 0);
  EXPECT_EQ(back[12], 0xEE) << "nothing past the three texels";

  // RGBA pixels written into a BGRA8 target come back as RGBA.
  Render_CreateRenderTarget(800, 4, 4, 4, 4, kFormatCodeRGBA8);
  // The swizzle is only exercised if the GPU format really differs from the RGBA order of the
  // input, so this is asserted first.
  ASSERT_EQ(FindGPUTexture(800)->format, wgpu::kFormatBGRA8Unorm);
  ASSERT_TRUE(Render_WriteTextureRegion(800, row, 1, 2, 3, 1));
  std::vector<uint8_t> target(4 * 4 * 4, 0);
  ASSERT_TRUE(Render_ReadPixels(800, target.data(), 0, 0, 4, 4));
  // Column 1 of row 2 in a 4-texel-wide image starts at byte (2 * 4 + 1) * 4 = 36.
  EXPECT_EQ(std::memcmp(target.data() + (2 * 4 + 1) * 4, row, 12), 0);
}

TEST_F(TextureStoreOnDevice, ReadsAreClippedToTheTexture) {
  std::vector<uint8_t> pixels(100 * 2 * 4);
  // An odd factor makes the bytes repeat only every 256, or 64 texels, so a read shifted by a few
  // columns cannot match.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7);
  const int32_t id = NewRuntimeTextureId();
  Render_UploadTexture(id, pixels.data(), 100, 2);
  std::vector<uint8_t> out(10 * 1 * 4, 0xAB);
  // The output keeps the layout of the requested rectangle: columns -2 and -1 do not exist, so its
  // first two texels stay untouched.
  ASSERT_TRUE(Render_ReadPixels(id, out.data(), -2, 0, 10, 1));
  for (int column = 0; column < 2; ++column) EXPECT_EQ(out[static_cast<size_t>(column) * 4], 0xAB) << column;
  EXPECT_EQ(std::memcmp(out.data() + 2 * 4, pixels.data(), 8 * 4), 0) << "columns 2..9 from 0..7";
  // Past the right edge only the part inside is copied.
  std::vector<uint8_t> edge(10 * 4, 0xAB);
  // Columns 95..104 are asked for and 95..99 exist: five texels are written and the sixth, at byte
  // 20, keeps its filler.
  ASSERT_TRUE(Render_ReadPixels(id, edge.data(), 95, 0, 10, 1));
  EXPECT_EQ(std::memcmp(edge.data(), pixels.data() + 95 * 4, 5 * 4), 0);
  EXPECT_EQ(edge[5 * 4], 0xAB);
  // Column 100 is the first one outside, and a rectangle with nothing left after clipping is a
  // failure, not an empty success.
  EXPECT_FALSE(Render_ReadPixels(id, out.data(), 100, 0, 10, 1));
}

TEST_F(TextureStoreOnDevice, DepthReadsAndWritesRoundTrip) {
  Render_CreateRenderTarget(810, 16, 16, 16, 16, kFormatCodeRGBA8);
  // A depth texture has no id of its own to remember: it is the colour target's id with one more
  // bit set.
  const int32_t depth_id = 810 | kDepthTwinBit;
  DrawTo(810, 16);
  // Nothing drawn: every texel at 1.0; then a quad at depth 0.25 over the left half.
  std::vector<float> depth(16 * 16, -1.0f);
  ASSERT_TRUE(Render_ReadPixels(depth_id, reinterpret_cast<uint8_t*>(depth.data()), 0, 0, 16, 16));
  for (float d : depth) ASSERT_EQ(d, 1.0f);
  SetDrawDepth(0.25f);
  EmitQuad(-1, -1, 1, 0, -1, 0, 0, 1, 1, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
  // The reset comes before the read-back, yet 0.25 is expected below: a quad keeps the depth that
  // was set when it was emitted.
  SetDrawDepth(0.0f);
  ASSERT_TRUE(Render_ReadPixels(depth_id, reinterpret_cast<uint8_t*>(depth.data()), 0, 0, 16, 16));
  EXPECT_NEAR(depth[3 * 16 + 2], 0.25f, 1e-6f);
  EXPECT_EQ(depth[3 * 16 + 12], 1.0f);

  // A written field reads back (24-bit depth keeps about 6e-8).
  std::vector<float> field(16 * 16);
  // The 256 texels get 256 different depths from 0 to 255/256, so a swapped row or column would
  // show.
  for (size_t i = 0; i < field.size(); ++i) field[i] = static_cast<float>(i) / 256.0f;
  ASSERT_TRUE(Render_WriteTextureRegion(depth_id, reinterpret_cast<const uint8_t*>(field.data()), 0, 0, 16, 16));
  ASSERT_TRUE(Render_ReadPixels(depth_id, reinterpret_cast<uint8_t*>(depth.data()), 0, 0, 16, 16));
  for (size_t i = 0; i < field.size(); ++i) ASSERT_NEAR(depth[i], field[i], 1e-6f) << i;
  // Only whole depth textures.
  EXPECT_FALSE(Render_ReadPixels(depth_id, reinterpret_cast<uint8_t*>(depth.data()), 1, 0, 15, 16));
  // This rectangle lies inside the texture; it is refused for being partial, not for being out of
  // bounds.
  EXPECT_FALSE(Render_WriteTextureRegion(depth_id, reinterpret_cast<const uint8_t*>(field.data()), 0, 0, 8, 8));
}

TEST_F(TextureStoreOnDevice, ALevelOneTexelIsTheAverageOfFour) {
  const int32_t id = TextureFactory::CreateDeferredPage(NewRuntimeTextureId(), 4, 4, 0);
  std::vector<uint8_t> pixels(4 * 4 * 4);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>((i * 37) % 251);
  Render_UploadTexture(static_cast<int32_t>(id), pixels.data(), 4, 4);
  ASSERT_TRUE(GenerateMipmaps(static_cast<int32_t>(id), 1));
  const GPUTextureEntry* entry = FindGPUTexture(static_cast<int32_t>(id));
  ASSERT_EQ(entry->mip_levels, 3);
  uint8_t level1[2 * 2 * 4];
  ASSERT_TRUE(CopyTextureToBuffer(*entry, level1, 0, 0, 2, 2, 4, 1));
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 2; ++x) {
      for (int c = 0; c < 4; ++c) {
        int sum = 0;
        for (int dy = 0; dy < 2; ++dy) {
          // For x = 1, y = 0, c = 0 the bytes are 8, 12, 24 and 28, holding 45, 193, 135 and 32:
          // the sum 405 gives 101.25, and 101 or 102 passes.
          for (int dx = 0; dx < 2; ++dx) sum += pixels[static_cast<size_t>(((2 * y + dy) * 4 + 2 * x + dx) * 4 + c)];
        }
        EXPECT_NEAR(level1[(y * 2 + x) * 4 + c], sum / 4.0, 1.0) << x << "," << y << " channel " << c;
      }
    }
  }
  // Level 0 is the upload itself.
  uint8_t level0[4 * 4 * 4];
  ASSERT_TRUE(Render_ReadPixels(static_cast<int32_t>(id), level0, 0, 0, 4, 4));
  EXPECT_EQ(std::memcmp(level0, pixels.data(), sizeof level0), 0);
}

TEST_F(TextureStoreOnDevice, AnAntialiasedTargetResolvesBlendedEdges) {
  GetRenderDevice().antialias_level = 4;
  Render_CreateRenderTarget(820, 16, 16, 16, 16, kFormatCodeRGBA8);
  // The level is device-wide and matters when a target is created, so it is put back at once and
  // only target 820 is antialiased.
  GetRenderDevice().antialias_level = 0;
  DrawTo(820, 16);
  // Without blending, a value between black and white can only come from resolving the samples.
  SetBlendEnable(false);
  RequestClear(0xFF000000, 1.0f, 0, 1);
  // A white triangle with a diagonal edge.
  uint8_t* v = AllocVertsDefault(4, -1, 3);
  const DefaultVertex triangle[3] = {{-1, -1, 0, 0, 0, 0xFFFFFFFF}, {1, 1, 0, 0, 0, 0xFFFFFFFF},
                                     {1, -1, 0, 0, 0, 0xFFFFFFFF}};
  // The vertices go straight into the batch's memory, and nothing here flushes it: the read-back
  // has to see the triangle all the same.
  std::memcpy(v, triangle, sizeof triangle);
  std::vector<uint8_t> out(16 * 16 * 4);
  ASSERT_TRUE(Render_ReadPixels(820, out.data(), 0, 0, 16, 16));
  int partial = 0, full = 0, empty = 0;
  for (size_t i = 0; i < out.size(); i += 4) {
    if (out[i] == 255) ++full;
    else if (out[i] == 0) ++empty;
    else ++partial;
  }
  EXPECT_GT(full, 0);
  EXPECT_GT(empty, 0);
  // The edge runs from corner to corner through about 16 texels; asking for half of them leaves
  // room for where the samples fall.
  EXPECT_GE(partial, 8) << "the edge's texels are blends";
}

}  // namespace
}  // namespace zt
