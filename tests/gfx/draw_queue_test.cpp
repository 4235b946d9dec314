// The pass's held draws on a recording WebGPU table: draws of one state join across draws of another only
// where their pixels do not meet, a draw without bounds holds every later one behind it, and the pixel
// bounds follow the matrix and the viewport.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/runtime.h"
#include "gfx/draw_queue.h"
#include "gfx/fake_webgpu.h"
#include "gfx/gfx.h"
#include "gfx/render_batch.h"
#include "gfx/render_commit.h"
#include "gfx/render_device.h"
#include "gfx/render_state.h"

namespace zt {
namespace {

using testing_gfx::FakeWebGpu;

constexpr int32_t kQueueTexture = 7;
constexpr int32_t kTriangleStrip = 5;

class DrawQueueTest : public ::testing::Test {
 protected:
  explicit DrawQueueTest(uint32_t adapter_type = 0) { testing_gfx::StartFakeHeadlessDevice(fake, adapter_type); }

  void BeginFrame() {
    Render_EndFrame();
    Render_BeginNextFrame(false);
    SetOrthoView(0, 0, 64, 64, 0);
    SetViewport(0, 0, 64, 64);
  }
  void EndFrame() {
    SkipNextBackBufferPresent();
    Render_RenderDrawData(false);
    Render_DeviceTick();
  }
  // An 8 x 8 quad at (x, y) under blend mode 0 (normal) or 1 (add): two pipelines.
  static void Quad(int32_t blend, float x, float y = 0) {
    SetBlendMode(blend);
    EmitQuad(kQueueTexture, x, y, x + 8, y + 8, 0, 0, 1, 1, ~0u, ~0u, ~0u, ~0u);
  }
  // The draws and pipeline switches of the frame, in the order they reached the pass.
  std::vector<std::string> Commands() const {
    std::vector<std::string> out;
    for (const std::string& c : fake.calls) {
      if (c.rfind("Draw", 0) == 0) out.push_back(c.substr(0, c.find(' ', 5)));
      if (c.rfind("SetPipeline", 0) == 0) out.push_back("SetPipeline");
    }
    return out;
  }

  FakeWebGpu fake;
  RuntimeScope scope;
};

TEST_F(DrawQueueTest, DrawsJoinTheirStatesRunOnlyPastDrawsTheyDoNotTouch) {
  struct Draw {
    int32_t blend;
    float x;
  };
  struct Case {
    const char* name;
    std::vector<Draw> draws;
    std::vector<std::string> commands;
  };
  const float nan = std::nanf("");
  const Case cases[] = {
      {"apart: one run a state", {{0, 0}, {1, 16}, {0, 32}, {1, 48}},
       {"SetPipeline", "Draw 12", "SetPipeline", "Draw 12"}},
      {"each overlaps the next", {{0, 0}, {1, 6}, {0, 12}, {1, 18}},
       {"SetPipeline", "Draw 6", "SetPipeline", "Draw 6", "SetPipeline", "Draw 6", "SetPipeline", "Draw 6"}},
      {"meets only its own state's draw", {{0, 0}, {1, 32}, {0, 4}},
       {"SetPipeline", "Draw 12", "SetPipeline", "Draw 6"}},
      {"the other state's draw has no bounds", {{0, 0}, {1, nan}, {0, 32}},
       {"SetPipeline", "Draw 6", "SetPipeline", "Draw 6", "SetPipeline", "Draw 6"}},
  };
  // The first frame makes the pipelines.
  BeginFrame();
  Quad(0, 0);
  Quad(1, 16);
  EndFrame();
  for (const Case& c : cases) {
    BeginFrame();
    fake.calls.clear();
    for (const Draw& d : c.draws) Quad(d.blend, d.x);
    EndFrame();
    EXPECT_EQ(Commands(), c.commands) << c.name;
    SetBlendMode(0);
  }
}

// Freeing a texture clears the bind-group cache, also while a draw committed under one of its groups waits in
// the batch: the queue's own reference keeps that group alive until the draw has run under it.
TEST_F(DrawQueueTest, TheGroupADrawWaitsUnderOutlivesTheCache) {
  BeginFrame();
  Quad(0, 0);
  const wgpu::BindGroup group = GetRenderDevice().draw_queue.current().group;
  ASSERT_NE(group, nullptr);
  const auto key = reinterpret_cast<uintptr_t>(group);
  Render_ClearBindGroupCache();
  EXPECT_GT(fake.references[key], 0) << "released with the cache while its draw waits";
  Quad(0, 16);
  EndFrame();
  EXPECT_EQ(fake.Count(fmt::format("SetBindGroup 0 {:#x}", key)), 1u);
  for (const auto& [handle, count] : fake.references) EXPECT_GE(count, 0) << "released once too often";
}

TEST_F(DrawQueueTest, JoinedListDrawsKeepTheirVerticesInOrder) {
  BeginFrame();
  Quad(0, 0);
  Quad(1, 16);
  Quad(0, 32, 40);
  EndFrame();
  BeginFrame();
  fake.calls.clear();
  Quad(0, 0);
  Quad(1, 16);
  Quad(0, 32, 40);
  EndFrame();
  const std::vector<std::string> binds = fake.Calls("SetVertexBuffer");
  ASSERT_EQ(binds.size(), 2u);
  unsigned slot = 0;
  unsigned long long handle = 0, offset = 0, size = 0;
  ASSERT_EQ(std::sscanf(binds[0].c_str(), "SetVertexBuffer %u %llx %llu %llu", &slot, &handle, &offset, &size), 4);
  ASSERT_EQ(size, 12 * sizeof(DefaultVertex));
  // The data reaches the buffer through the staging copies of the submission.
  std::vector<DefaultVertex> v(12);
  std::memcpy(v.data(), fake.Bytes(handle).data() + offset, size);
  EXPECT_EQ(v[0].x, 0);
  EXPECT_EQ(v[0].y, 0);
  EXPECT_EQ(v[6].x, 32);
  EXPECT_EQ(v[6].y, 40);
}

// A software rasteriser (a CPU adapter) gets a stretch of joined list draws in pieces of whole primitives;
// strips and other adapters get one draw.
class CpuAdapterDrawQueueTest : public DrawQueueTest {
 protected:
  CpuAdapterDrawQueueTest() : DrawQueueTest(3) {}
};

// `quads` 8 x 8 quads of one state, then a triangle strip of `strip_vertices` (none for 0), drawn in two
// frames (the first makes the pipelines): the second frame's draw calls.
std::vector<std::string> DrawsOfQuadsAndAStrip(FakeWebGpu& fake, int32_t quads, int32_t strip_vertices) {
  for (int frame = 0; frame < 2; ++frame) {
    Render_EndFrame();
    Render_BeginNextFrame(false);
    SetOrthoView(0, 0, 64, 64, 0);
    SetViewport(0, 0, 64, 64);
    fake.calls.clear();
    SetBlendMode(0);
    for (int32_t i = 0; i < quads; ++i) {
      const float x = static_cast<float>(i % 8) * 8, y = static_cast<float>(i / 8) * 8;
      EmitQuad(kQueueTexture, x, y, x + 8, y + 8, 0, 0, 1, 1, ~0u, ~0u, ~0u, ~0u);
    }
    if (strip_vertices > 0) {
      auto* v = reinterpret_cast<DefaultVertex*>(AllocVertsDefault(kTriangleStrip, kQueueTexture,
                                                                   strip_vertices));
      for (int32_t i = 0; i < strip_vertices; ++i) {
        v[i] = DefaultVertex{};
        v[i].x = static_cast<float>(i % 2) * 60;
        v[i].y = static_cast<float>(i) * 0.06f;
        v[i].colour = ~0u;
      }
    }
    SkipNextBackBufferPresent();
    Render_RenderDrawData(false);
    Render_DeviceTick();
  }
  return fake.Calls("Draw ");
}

TEST_F(CpuAdapterDrawQueueTest, JoinedListDrawsGoInPiecesOfWholePrimitivesAndAStripStaysWhole) {
  ASSERT_EQ(GetRenderDevice().draw_queue.most_vertices_a_draw(), DrawQueue::kMostVerticesADrawOnACpu);
  // 140 quads are 840 vertices: 768, then the 72 left, drawn from the one vertex buffer binding.
  EXPECT_EQ(DrawsOfQuadsAndAStrip(fake, 140, 900),
            (std::vector<std::string>{"Draw 768 1 0 0", "Draw 72 1 768 0", "Draw 900 1 0 0"}));
  EXPECT_EQ(fake.Count("SetVertexBuffer"), 2u);
}

TEST_F(DrawQueueTest, OnAnAdapterThatIsNoCpuAJoinedStretchIsOneDraw) {
  EXPECT_EQ(GetRenderDevice().draw_queue.most_vertices_a_draw(), 0u);
  EXPECT_EQ(DrawsOfQuadsAndAStrip(fake, 140, 0), (std::vector<std::string>{"Draw 840 1 0 0"}));
}

TEST(DrawBoundsTest, FollowTheMatrixAndTheViewportAndGiveUpOnWhatTheyCannotPlace) {
  // x / 32 - 1 and 1 - y / 32: the 64 x 64 view with y down, as the 2D camera makes it.
  Matrix44 ortho;
  ortho.m = {1.0f / 32, 0, 0, 0, 0, -1.0f / 32, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1};
  struct Case {
    const char* name;
    std::vector<float> xyz;
    std::array<float, 4> viewport;
    DrawBounds bounds;
  };
  const float nan = std::nanf("");
  const Case cases[] = {
      {"a quad", {8, 16, 0, 24, 40, 0}, {0, 0, 64, 64}, {7, 15, 25, 41, false}},
      {"the viewport moves and scales it", {8, 16, 0, 24, 40, 0}, {10, 20, 128, 64}, {25, 35, 59, 61, false}},
      {"fractions round outwards", {8.5f, 16.25f, 0, 9.5f, 17.75f, 0}, {0, 0, 64, 64}, {7, 15, 11, 19, false}},
      {"not a number", {8, nan, 0, 24, 40, 0}, {0, 0, 64, 64}, {}},
      {"beyond the floats", {8, INFINITY, 0, 24, 40, 0}, {0, 0, 64, 64}, {}},
      {"a later vertex not a number", {8, 16, 0, 24, nan, 0}, {0, 0, 64, 64}, {}},
      {"a later vertex below the floats", {8, 16, 0, -INFINITY, 40, 0}, {0, 0, 64, 64}, {}},
      {"vertices at two depths", {8, 16, 0, 24, 40, 0.5f}, {0, 0, 64, 64}, {7, 15, 25, 41, false}},
  };
  for (const Case& c : cases) {
    const DrawBounds b = BoundsOfVertices(reinterpret_cast<const uint8_t*>(c.xyz.data()),
                                          static_cast<int64_t>(c.xyz.size() / 3), 12, ortho.m.data(), c.viewport);
    EXPECT_EQ(b.everywhere, c.bounds.everywhere) << c.name;
    if (b.everywhere || c.bounds.everywhere) continue;
    EXPECT_EQ((std::array<int32_t, 4>{b.x0, b.y0, b.x1, b.y1}),
              (std::array<int32_t, 4>{c.bounds.x0, c.bounds.y0, c.bounds.x1, c.bounds.y1}))
        << c.name;
  }
  // A vertex at or behind the eye could be clipped anywhere.
  Matrix44 perspective = ortho;
  perspective.m[11] = 1;  // w = z + 1
  const float behind[] = {8, 16, -1, 24, 40, 0};
  EXPECT_TRUE(BoundsOfVertices(reinterpret_cast<const uint8_t*>(behind), 2, 12, perspective.m.data(), {0, 0, 64, 64})
                  .everywhere);
  EXPECT_TRUE(BoundsOfVertices(reinterpret_cast<const uint8_t*>(behind), 2, 12, nullptr, {0, 0, 64, 64}).everywhere);
  // In front of the eye every vertex is placed by itself: x / w and y / w.
  const float ahead[] = {8, 16, 1, 24, 40, 3};
  const DrawBounds b =
      BoundsOfVertices(reinterpret_cast<const uint8_t*>(ahead), 2, 12, perspective.m.data(), {0, 0, 64, 64});
  EXPECT_EQ((std::array<int32_t, 4>{b.x0, b.y0, b.x1, b.y1}), (std::array<int32_t, 4>{19, 23, 31, 35}));
}

}  // namespace
}  // namespace zt
