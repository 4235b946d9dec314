// The render batcher and its transient and staging buffers, on a recording WebGPU table: which draws a run
// of allocations becomes, what reaches the GPU buffers, and when buffers are reused.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/runtime.h"
#include "gfx/fake_webgpu.h"
#include "gfx/gfx.h"
#include "gfx/render_batch.h"
#include "gfx/render_commit.h"
#include "gfx/render_device.h"
#include "gfx/shader_program.h"
#include "window/runtime_framework.h"

namespace zt {
namespace {

using testing_gfx::FakeWebGpu;

constexpr int32_t kTexture = 7;

struct BoundBuffer {
  uintptr_t handle = 0;
  uint64_t offset = 0, size = 0;
};

class RenderBatchTest : public ::testing::Test {
 protected:
  RenderBatchTest() {
    testing_gfx::StartFakeHeadlessDevice(fake);
  }

  // A frame up to its step; the step's drawing goes to the back buffer.
  void BeginFrame() {
    Render_EndFrame();
    Render_BeginNextFrame(false);
  }
  // The frame's end without the back buffer's quad on the screen, so only the test's own draws are seen.
  void EndFrame() {
    SkipNextBackBufferPresent();
    Render_RenderDrawData(false);
    Render_DeviceTick();
  }

  static void Quad(int32_t texture, float x = 0) {
    EmitQuad(texture, x, 0, x + 8, 8, 0, 0, 1, 1, 0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF);
  }

  std::vector<std::string> Draws() const {
    std::vector<std::string> out;
    for (const std::string& c : fake.calls) {
      if (c.rfind("Draw", 0) == 0) out.push_back(c);
    }
    return out;
  }

  // The buffer ranges bound by the lines that start with `prefix`, in order.
  std::vector<BoundBuffer> Bound(const std::string& prefix) const {
    std::vector<BoundBuffer> out;
    for (const std::string& c : fake.Calls(prefix)) {
      BoundBuffer b;
      unsigned long long handle = 0, offset = 0, size = 0;
      if (prefix == "SetIndexBuffer") {
        std::sscanf(c.c_str(), "SetIndexBuffer %llx format=1 %llu %llu", &handle, &offset, &size);
      } else {
        unsigned slot = 0;
        std::sscanf(c.c_str(), "SetVertexBuffer %u %llx %llu %llu", &slot, &handle, &offset, &size);
      }
      b.handle = handle;
      b.offset = offset;
      b.size = size;
      out.push_back(b);
    }
    return out;
  }

  // The recorded copies whose destination is `buffer`.
  std::vector<std::string> CopiesInto(uintptr_t buffer) const {
    std::vector<std::string> out;
    for (const std::string& c : fake.Calls("CopyBufferToBuffer")) {
      if (c.find(fmt::format("-> {:#x} ", buffer)) != std::string::npos) out.push_back(c);
    }
    return out;
  }

  std::vector<uint16_t> Indices(const BoundBuffer& b) {
    std::vector<uint16_t> out(b.size / 2);
    std::memcpy(out.data(), fake.Bytes(b.handle).data() + b.offset, b.size);
    return out;
  }

  FakeWebGpu fake;
  RuntimeScope scope;
};

TEST_F(RenderBatchTest, SameTextureQuadsShareOneDrawAndReachTheBufferInOrder) {
  BeginFrame();
  fake.calls.clear();
  Quad(kTexture);
  Quad(kTexture, 10);
  // Giving back the last quad and asking again reuses the same bytes.
  uint8_t* last = GetRenderDevice().batch.vertex_store.data() + 6 * sizeof(DefaultVertex);
  UnallocVerts(6);
  EXPECT_EQ(AllocVertsDefault(4, kTexture, 6), last);
  UnallocVerts(6);
  Quad(kTexture, 10);
  EndFrame();

  EXPECT_EQ(Draws(), std::vector<std::string>{"Draw 12 1 0 0"});
  const std::vector<BoundBuffer> bound = Bound("SetVertexBuffer");
  ASSERT_EQ(bound.size(), 1u);
  EXPECT_EQ(bound[0].size, 12 * sizeof(DefaultVertex));
  DefaultVertex v[12];
  std::memcpy(v, fake.Bytes(bound[0].handle).data() + bound[0].offset, sizeof(v));
  // c1 at (x1, y1), c2 at (x2, y1), c4 at (x2, y2) twice, c3 at (x1, y2), then c1 again.
  const float xs[6] = {0, 8, 8, 8, 0, 0}, ys[6] = {0, 0, 8, 8, 8, 0};
  const uint32_t colours[6] = {0xFF0000FF, 0xFF00FF00, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFF0000, 0xFF0000FF};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(v[i].x, xs[i]) << i;
    EXPECT_EQ(v[i].y, ys[i]) << i;
    EXPECT_EQ(v[i].colour, colours[i]) << i;
    EXPECT_EQ(v[i].u, xs[i] / 8) << i;
    EXPECT_EQ(v[i + 6].x, xs[i] + 10) << i;
  }
  // The copy into the transient buffer was recorded ahead of the pass that reads it.
  const auto copies = CopiesInto(bound[0].handle);
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_NE(copies[0].find("size=288"), std::string::npos) << copies[0];
}

TEST_F(RenderBatchTest, WhatBreaksTheBatch) {
  // The first commit reads the shader's sampler count.
  BeginFrame();
  Quad(kTexture);
  EndFrame();
  const ShaderProgram* shader = GetCurrentShader();
  ASSERT_NE(shader, nullptr);
  ASSERT_GE(shader->samplerTotal, 1);
  ASSERT_LT(shader->samplerTotal, 16);
  const VertexFormat* format = GetDefaultVertexFormat();
  struct Case {
    const char* name;
    std::function<void()> second;
    std::vector<std::string> draws;
  };
  const Case cases[] = {
      {"same texture", [] { Quad(kTexture); }, {"Draw 12 1 0 0"}},
      {"other texture", [] { Quad(kTexture + 1); }, {"Draw 6 1 0 0", "Draw 6 1 0 0"}},
      {"unused sampler slot", [] { SetSamplerMipBias(15, 1.0f); Quad(kTexture); }, {"Draw 12 1 0 0"}},
      {"used sampler slot", [] { SetSamplerMipBias(0, 1.0f); Quad(kTexture); }, {"Draw 6 1 0 0", "Draw 6 1 0 0"}},
      {"blend state", [] { SetBlendMode(1); Quad(kTexture); }, {"Draw 6 1 0 0", "Draw 6 1 0 0"}},
      {"a line list", [format] { AllocVerts(2, format, kTexture, 2); }, {"Draw 6 1 0 0", "Draw 2 1 0 0"}},
      {"a fan", [format] { AllocVerts(6, format, kTexture, 3); }, {"Draw 6 1 0 0", "DrawIndexed 3 1 0 0 0"}},
      {"world matrix set and set back",
       [] {
         const Matrix44 moved = TranslationMatrix(5, 0), identity;
         SetMatrix(kMatrixWorld, &moved);
         SetMatrix(kMatrixWorld, &identity);
         Quad(kTexture);
       },
       {"Draw 12 1 0 0"}},
      {"world matrix changed",
       [] {
         const Matrix44 moved = TranslationMatrix(5, 0);
         SetMatrix(kMatrixWorld, &moved);
         Quad(kTexture);
       },
       {"Draw 6 1 0 0", "Draw 6 1 0 0"}},
  };
  for (const Case& c : cases) {
    BeginFrame();
    fake.calls.clear();
    Quad(kTexture);
    c.second();
    EndFrame();
    EXPECT_EQ(Draws(), c.draws) << c.name;
    SetBlendMode(0);
    const Matrix44 identity;
    SetMatrix(kMatrixWorld, &identity);
  }

  // Strips never join, whatever the state; a fan followed by a list is flushed too.
  BeginFrame();
  fake.calls.clear();
  AllocVerts(3, format, kTexture, 4);
  AllocVerts(3, format, kTexture, 4);
  AllocVerts(5, format, kTexture, 4);
  AllocVerts(5, format, kTexture, 4);
  AllocVerts(6, format, kTexture, 4);
  AllocVerts(4, format, kTexture, 3);
  EndFrame();
  EXPECT_EQ(Draws(), (std::vector<std::string>{"Draw 4 1 0 0", "Draw 4 1 0 0", "Draw 4 1 0 0", "Draw 4 1 0 0",
                                               "DrawIndexed 6 1 0 0 0", "Draw 3 1 0 0"}));
}

TEST_F(RenderBatchTest, AVertexTransformMovesDefaultVerticesOnTheCpuInOneDraw) {
  BeginFrame();
  fake.calls.clear();
  Quad(kTexture);
  // Turned a quarter counter-clockwise on screen about the origin, then moved to (100, 50).
  const Matrix44 turn = RotationMatrixDegrees(90) * TranslationMatrix(100, 50);
  SetBatchVertexTransform(&turn);
  Quad(kTexture);
  const Matrix44 stretch = ScaleMatrix(2, 3);
  SetBatchVertexTransform(&stretch);
  Quad(kTexture, 10);
  // Given back and asked for again: the new vertices are moved once.
  UnallocVerts(6);
  Quad(kTexture, 10);
  SetBatchVertexTransform(nullptr);
  Quad(kTexture, 20);
  // Another format's vertices are drawn as written.
  VertexFormat* other = CreateVertexFormat();
  other->AddElement(kVertexTypeFloat3, kVertexUsagePosition, 1);
  other->AddElement(kVertexTypeColour, kVertexUsageColour, 2);
  SetBatchVertexTransform(&turn);
  const float written[4] = {1, 2, 3, 0};
  std::memcpy(AllocVerts(4, other, kTexture, 1), written, sizeof written);
  SetBatchVertexTransform(nullptr);
  EndFrame();

  EXPECT_EQ(Draws(), (std::vector<std::string>{"Draw 24 1 0 0", "Draw 1 1 0 0"}));
  const std::vector<BoundBuffer> bound = Bound("SetVertexBuffer");
  ASSERT_EQ(bound.size(), 2u);
  DefaultVertex v[24];
  std::memcpy(v, fake.Bytes(bound[0].handle).data() + bound[0].offset, sizeof(v));
  // Corners in emission order: (x1, y1), (x2, y1), (x2, y2) twice, (x1, y2), (x1, y1).
  const float xs[6] = {0, 8, 8, 8, 0, 0}, ys[6] = {0, 0, 8, 8, 8, 0};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(v[i].x, xs[i]) << i;
    EXPECT_EQ(v[i].y, ys[i]) << i;
    // (x, y) turned a quarter and moved: (100 + y, 50 - x).
    EXPECT_NEAR(v[6 + i].x, 100 + ys[i], 1e-4) << i;
    EXPECT_NEAR(v[6 + i].y, 50 - xs[i], 1e-4) << i;
    EXPECT_EQ(v[12 + i].x, 2 * (xs[i] + 10)) << i;
    EXPECT_EQ(v[12 + i].y, 3 * ys[i]) << i;
    EXPECT_EQ(v[18 + i].x, xs[i] + 20) << i;
    EXPECT_EQ(v[18 + i].y, ys[i]) << i;
    // Texture coordinates and colours are not the transform's.
    EXPECT_EQ(v[6 + i].u, v[i].u) << i;
    EXPECT_EQ(v[6 + i].colour, v[i].colour) << i;
  }
  float drawn[4];
  std::memcpy(drawn, fake.Bytes(bound[1].handle).data() + bound[1].offset, sizeof drawn);
  EXPECT_EQ(std::vector<float>(drawn, drawn + 3), std::vector<float>(written, written + 3));
}

TEST_F(RenderBatchTest, FansBecomeIndexedListsPaddedToFourIndices) {
  const VertexFormat* format = GetDefaultVertexFormat();
  BeginFrame();
  fake.calls.clear();
  AllocVerts(6, format, kTexture, 2);
  FlushBatch(false);
  EXPECT_EQ(Draws(), std::vector<std::string>{}) << "a fan of two has no triangle";
  AllocVerts(6, format, kTexture, 4);
  AllocVerts(6, format, kTexture, 5);
  EndFrame();

  EXPECT_EQ(Draws(), std::vector<std::string>{"DrawIndexed 15 1 0 0 0"});
  const std::vector<BoundBuffer> indices = Bound("SetIndexBuffer");
  ASSERT_EQ(indices.size(), 1u);
  EXPECT_EQ(indices[0].size, 32u) << "15 indices padded to 16";
  EXPECT_EQ(Indices(indices[0]), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7, 4, 7, 8, 0}));
  EXPECT_EQ(Bound("SetVertexBuffer").at(0).size, 9 * sizeof(DefaultVertex));
}

TEST_F(RenderBatchTest, LongRunsOfFansNeverIndexPastTheirDraw) {
  const VertexFormat* format = GetDefaultVertexFormat();
  BeginFrame();
  fake.calls.clear();
  for (int i = 0; i < 20000; ++i) AllocVerts(6, format, kTexture, 4);
  EndFrame();

  const std::vector<BoundBuffer> vertices = Bound("SetVertexBuffer");
  const std::vector<BoundBuffer> indices = Bound("SetIndexBuffer");
  ASSERT_EQ(vertices.size(), 2u);
  ASSERT_EQ(indices.size(), 2u);
  uint64_t fans = 0;
  for (size_t d = 0; d < 2; ++d) {
    const uint64_t vertex_count = vertices[d].size / sizeof(DefaultVertex);
    EXPECT_LE(vertex_count, 65536u);
    const std::vector<uint16_t> drawn = Indices(indices[d]);
    ASSERT_EQ(drawn.size(), vertex_count / 4 * 6);
    for (size_t f = 0; f < vertex_count / 4; ++f) {
      const uint16_t b = static_cast<uint16_t>(4 * f);
      const std::vector<uint16_t> want{b, static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 2),
                                       b, static_cast<uint16_t>(b + 2), static_cast<uint16_t>(b + 3)};
      ASSERT_TRUE(std::equal(want.begin(), want.end(), drawn.begin() + 6 * f)) << "draw " << d << " fan " << f;
    }
    fans += vertex_count / 4;
  }
  EXPECT_EQ(fans, 20000u);
}

TEST_F(RenderBatchTest, ALargeBatchGetsABufferOfItsOwnSize) {
  BeginFrame();
  fake.calls.clear();
  AllocVertsDefault(4, kTexture, 25000);  // 600,000 bytes
  EndFrame();
  // The vertex buffer and its staging buffer; the uniforms have buffers of the pools' usual size.
  std::vector<std::string> large;
  for (const std::string& c : fake.Calls("CreateBuffer")) {
    if (c.find("size=589824 ") == std::string::npos) large.push_back(c);
  }
  ASSERT_EQ(large.size(), 2u);
  for (const std::string& c : large) EXPECT_NE(c.find("size=600000 "), std::string::npos) << c;
  EXPECT_EQ(Draws(), std::vector<std::string>{"Draw 25000 1 0 0"});
}

TEST_F(RenderBatchTest, BuffersComeBackTwoFramesAfterTheirSubmission) {
  std::vector<uintptr_t> used;
  for (int frame = 0; frame < 4; ++frame) {
    BeginFrame();
    fake.calls.clear();
    Quad(kTexture);
    EndFrame();
    ASSERT_EQ(Bound("SetVertexBuffer").size(), 1u);
    used.push_back(Bound("SetVertexBuffer")[0].handle);
    EXPECT_EQ(Bound("SetVertexBuffer")[0].offset, 0u);
  }
  EXPECT_NE(used[0], used[1]);
  EXPECT_EQ(used[2], used[0]);
  EXPECT_EQ(used[3], used[1]);
  // One staging buffer serves every frame: unmapped at each submission, mapped again after it.
  EXPECT_EQ(GetRenderDevice().batch.vertex_staging.buffers.size(), 1u);
}

// A queue far behind the game (a software driver on a busy machine): its staging buffers are mapped again
// only once it has run their frame, so without a bound every frame would make new ones.
TEST_F(RenderBatchTest, AQueueThatRunsBehindHoldsTheNextFrameBackSoTheBuffersStayFew) {
  fake.slow_queue = true;
  constexpr int kFrames = 40;
  size_t most_in_flight = 0;
  for (int frame = 0; frame < kFrames; ++frame) {
    BeginFrame();
    most_in_flight = std::max(most_in_flight, GetRenderDevice().frames_in_flight.size());
    Quad(kTexture);
    Quad(kTexture + 1, 8);
    EndFrame();
  }
  EXPECT_EQ(most_in_flight, kFramesInFlight) << "earlier frames on the queue as a frame starts drawing";
  // The first kFramesInFlight + 1 frames start without waiting, every later one waits for one frame.
  EXPECT_EQ(fake.Count("WaitForWork"), kFrames - kFramesInFlight - 1);
  EXPECT_EQ(GetRenderDevice().frame_waits, kFrames - kFramesInFlight - 1);
  // One staging buffer per frame still on the queue, and one for the frame being drawn.
  const BatchState& b = GetRenderDevice().batch;
  EXPECT_EQ(b.vertex_staging.buffers.size(), kFramesInFlight + 1);
  EXPECT_EQ(b.uniform_staging.buffers.size(), kFramesInFlight + 1);
  EXPECT_EQ(b.vertex_pool.buffers.size(), 2u);
  EXPECT_LE(fake.Live("buffer").size(), 2 * (kFramesInFlight + 1) + 4);
}

// Every device object a frame makes (command buffers, encoders, passes, views, bind groups, buffers) is
// reused or released within a bounded number of frames: once the bind-group cache has aged a few times, no
// later frame holds more live objects of a kind than the frames before it did. Every frame draws a texture
// id of its own, so bind groups keep being made and must keep being dropped.
TEST_F(RenderBatchTest, LiveDeviceObjectsStayBoundedFrameAfterFrame) {
  const auto live = [&] {
    std::map<std::string, size_t> kinds;
    for (const auto& [handle, count] : fake.references) {
      if (count > 0) kinds[fake.kinds.count(handle) != 0 ? fake.kinds.at(handle) : "?"] += 1;
    }
    return kinds;
  };
  const auto frame = [&](int n) {
    Render_EndFrame();
    Render_BeginNextFrame(false);
    Quad(kTexture + 100 + n);
    Quad(kTexture + 50, 8);
    AllocVerts(6, GetDefaultVertexFormat(), kTexture, 5);
    SetBlendEnable(n % 2 == 0);
    Quad(kTexture + 51, 16);
    Render_RenderDrawData(false);
    Render_DeviceTick();
    fake.calls.clear();
  };
  int n = 0;
  for (; n < 300; ++n) frame(n);
  std::map<std::string, size_t> most;
  for (; n < 600; ++n) {
    frame(n);
    for (const auto& [kind, count] : live()) most[kind] = std::max(most[kind], count);
  }
  std::map<std::string, size_t> later;
  for (; n < 900; ++n) {
    frame(n);
    for (const auto& [kind, count] : live()) later[kind] = std::max(later[kind], count);
  }
  EXPECT_EQ(later, most);
}

TEST_F(RenderBatchTest, CopiesThatContinueEachOtherAreMerged) {
  BeginFrame();
  fake.calls.clear();
  Quad(kTexture);
  Quad(kTexture + 1);
  Quad(kTexture + 2);
  EndFrame();
  EXPECT_EQ(Draws().size(), 3u);
  const auto copies = CopiesInto(Bound("SetVertexBuffer")[0].handle);
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_NE(copies[0].find(" 0 -> "), std::string::npos) << copies[0];
  EXPECT_NE(copies[0].find("size=432"), std::string::npos) << copies[0];
  const std::vector<BoundBuffer> bound = Bound("SetVertexBuffer");
  EXPECT_EQ(bound[1].offset, 144u);
  EXPECT_EQ(bound[2].offset, 288u);
  // The copies' command buffer goes with the frame's passes in one submission.
  EXPECT_EQ(fake.Count("Submit"), 1u);
}

TEST_F(RenderBatchTest, AStagingBufferThatCannotMapIsDestroyed) {
  BeginFrame();
  Quad(kTexture);
  fake.map_status = wgpu::kMapError;
  fake.calls.clear();
  EndFrame();
  // The vertex and the uniform staging buffers both failed to map again.
  EXPECT_EQ(GetRenderDevice().batch.vertex_staging.buffers.size(), 0u);
  EXPECT_EQ(GetRenderDevice().batch.uniform_staging.buffers.size(), 0u);
  EXPECT_EQ(fake.Count("DestroyBuffer"), 2u);
  fake.map_status = wgpu::kMapSuccess;
  BeginFrame();
  fake.calls.clear();
  Quad(kTexture);
  EndFrame();
  size_t vertex = 0, staging = 0;
  for (const std::string& c : fake.Calls("CreateBuffer")) {
    vertex += c.find("usage=0x28") != std::string::npos;
    staging += c.find(" mapped") != std::string::npos;
  }
  EXPECT_EQ(vertex, 1u) << "a new transient vertex buffer";
  EXPECT_EQ(staging, 2u) << "new staging buffers for vertices and uniforms";
  EXPECT_EQ(Draws().size(), 1u);
}

TEST_F(RenderBatchTest, BuffersWithDataAndInstancedDraws) {
  const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  fake.calls.clear();
  wgpu::Buffer mapped = CreateGPUBufferWithData(bytes, 8, wgpu::buffer_usage::kMapWrite | wgpu::buffer_usage::kCopySrc);
  wgpu::Buffer written = CreateGPUBufferWithData(bytes, 8, wgpu::buffer_usage::kVertex);
  const auto key = [](wgpu::Buffer b) { return reinterpret_cast<uintptr_t>(b); };
  EXPECT_EQ(fake.Calls("CreateBuffer"),
            (std::vector<std::string>{fmt::format("CreateBuffer {:#x} size=8 usage=0x6 mapped", key(mapped)),
                                      fmt::format("CreateBuffer {:#x} size=8 usage=0x28", key(written))}));
  EXPECT_EQ(fake.Count("Unmap"), 1u);
  EXPECT_EQ(fake.Count("WriteBuffer"), 1u);
  for (wgpu::Buffer b : {mapped, written}) {
    EXPECT_EQ(std::vector<uint8_t>(fake.Bytes(key(b)).begin(), fake.Bytes(key(b)).end()),
              std::vector<uint8_t>(bytes, bytes + 8));
  }

  BeginFrame();
  fake.calls.clear();
  DrawVertexBufferInstanced(written, mapped, 2, 3, 5, 64, GetDefaultVertexFormat(), 4, kTexture);
  EXPECT_EQ(fake.Calls("SetVertexBuffer"),
            (std::vector<std::string>{fmt::format("SetVertexBuffer 0 {:#x} 48 72", key(written)),
                                      fmt::format("SetVertexBuffer 1 {:#x} 64 320", key(mapped))}));
  EXPECT_EQ(Draws(), std::vector<std::string>{"Draw 3 5 0 0"});
  EndFrame();
  for (wgpu::Buffer b : {mapped, written}) {
    fake.api().BufferDestroy(b);
    fake.api().BufferRelease(b);
  }
}

TEST_F(RenderBatchTest, SamplersAreMadeOncePerSettingAndNotForAMipBias) {
  BeginFrame();
  fake.calls.clear();
  Quad(kTexture);
  EndFrame();
  const std::vector<std::string> first = fake.Calls("CreateSampler");
  ASSERT_EQ(first.size(), 1u);
  // The slot as start-up leaves it without pixel interpolation: repeat, point filters (the mip filter too).
  EXPECT_NE(first[0].find("address=2,2,1 filters=1,1,1 lod=0..32 aniso=1"), std::string::npos) << first[0];

  struct Case {
    const char* name;
    std::function<void()> change;
    std::string made;  // "" when no sampler is made
  };
  const Case cases[] = {
      {"mip bias alone", [] { SetSamplerMipBias(0, 2.0f); }, ""},
      {"linear filtering", [] { SetSamplerMagFilter(0, 1); SetSamplerMinFilter(0, 1); },
       "address=2,2,1 filters=2,2,1 lod=0..16 aniso=1"},
      {"back to point", [] { SetSamplerMagFilter(0, 0); SetSamplerMinFilter(0, 0); }, ""},
      {"mipmaps off", [] { SetSamplerMipEnable(0, 0); }, "address=2,2,1 filters=1,1,1 lod=0..0 aniso=1"},
      // Anisotropy needs all three filters linear: with the point mip filter the device would refuse 4.
      {"clamped, anisotropic",
       [] {
         SetSamplerMipEnable(0, 1);
         SetSamplerMagFilter(0, 1);
         SetSamplerMinFilter(0, 1);
         SetSamplerAddressU(0, 1);
         SetSamplerMaxAniso(0, 4);
       },
       "address=1,2,1 filters=2,2,1 lod=0..16 aniso=1"},
      {"an unused slot", [] { SetSamplerMagFilter(9, 0); }, ""},
  };
  for (const Case& c : cases) {
    BeginFrame();
    Quad(kTexture);
    fake.calls.clear();
    c.change();
    Quad(kTexture);
    EndFrame();
    const std::vector<std::string> made = fake.Calls("CreateSampler");
    if (c.made.empty()) {
      EXPECT_EQ(made, std::vector<std::string>{}) << c.name;
    } else {
      ASSERT_EQ(made.size(), 1u) << c.name;
      EXPECT_NE(made[0].find(c.made), std::string::npos) << c.name << ": " << made[0];
    }
  }
  EXPECT_EQ(GetRenderDevice().commit.samplers.count(), 4u);
}

TEST(SamplerKeys, StopWhereTheSettingsStopMattering) {
  SamplerState slot;
  slot.index = 3;
  EXPECT_EQ(MakeSamplerKey(slot, 6).count, 9u);
  EXPECT_EQ(MakeSamplerKey(slot, 8).count, 3u) << "depth is sampled without filtering";
  EXPECT_EQ(MakeSamplerKey(slot, 15).count, 3u) << "so are 32-bit floats";
  SamplerState point = slot;
  point.mag_filter = 0;
  EXPECT_EQ(MakeSamplerKey(point, 6).count, 5u);
  SamplerState off = slot;
  off.mip_enable = 0;
  off.mag_filter = 0;
  EXPECT_EQ(MakeSamplerKey(off, 6), MakeSamplerKey(slot, 8)) << "filters do not count without mipmaps";
  SamplerState negative_zero = slot;
  negative_zero.min_mip = -0.0f;
  EXPECT_EQ(MakeSamplerKey(negative_zero, 6).Hash(), MakeSamplerKey(slot, 6).Hash());
  SamplerState other_slot = slot;
  other_slot.index = 4;
  EXPECT_NE(MakeSamplerKey(other_slot, 6).Hash(), MakeSamplerKey(slot, 6).Hash());
}

TEST_F(RenderBatchTest, EveryBufferIsReleasedWithTheRuntime) {
  {
    RuntimeScope inner;
    GetRenderDevice().library.Replace(fake.api());
    GetRenderDevice().headless = true;
    CreateRenderDevice(6, 2);
    CreateRenderSurface(nullptr, {}, 64, 64, 64, 64);
    for (int frame = 0; frame < 3; ++frame) {
      BeginFrame();
      Quad(kTexture);
      SetSamplerMagFilter(0, frame % 2);
      AllocVerts(6, GetDefaultVertexFormat(), kTexture, 5);
      EndFrame();
    }
    BeginFrame();
    Quad(kTexture);
  }
  for (const char* kind : {"buffer", "sampler", "commands", "encoder", "pass"}) {
    EXPECT_EQ(fake.Live(kind), std::vector<std::string>{}) << kind;
  }
}

}  // namespace
}  // namespace zt
