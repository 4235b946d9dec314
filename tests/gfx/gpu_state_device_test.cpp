// The GPU state builtins on lavapipe: a scissor set between two draws clips only the later one, draws of
// one state drawn together keep each pixel's order, the colour write mask keeps the channels it leaves out, fog follows its start and end, depth left unwritten reaches whatever reads it, and a program reflected from WGSL by ztpack builds its
// pipeline and draws in the colour of its uniform, all without a device error.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/arrays.h"
#include "core/function.h"
#include "core/name_table.h"
#include "core/runtime.h"
#include "core/script_object.h"
#include "gfx/gfx.h"
#include "gfx/render_batch.h"
#include "gfx/render_device.h"
#include "gfx/render_state.h"
#include "gfx/shader_program.h"
#include "gfx/surfaces.h"
#include "gfx/texture_copies.h"
#include "gfx_pixel_support.h"
#include "script/registry.h"
#include "script/vm.h"
#include "support/builtin_calls.h"
#include "ztpack/wgsl_reflection.h"

namespace zt {
namespace {

using testing::CallBuiltin;

constexpr int32_t kSide = 64;
constexpr uint32_t kRed = 0xFF0000FF, kBlue = 0xFFFF0000, kWhite = 0xFFFFFFFF;

class GpuStateOnDevice : public test::LavapipeTest {
 protected:
  void SetUp() override {
    LavapipeTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    setenv("ZT_WEBGPU_LIBRARY", ZT_WEBGPU_LIBRARY_FILE, 1);
    InitScriptVM(0, false, 1);
    RegisterBuiltinFamily(kGPUStateFamily);
    GetRenderDevice().headless = true;
    CreateRenderDevice(6, 0);
    CreateRenderSurface(nullptr, {}, kSide, kSide, kSide, kSide);
    Render_EndFrame();
    Render_BeginNextFrame(false);
    surface_ = Surface_Create(kSide, kSide, -1, 6);
    ASSERT_TRUE(Surface_SetTarget(surface_, -1));
    SetOrthoView(0, 0, kSide, kSide, 0);
    const Matrix44 identity;
    SetMatrix(kMatrixWorld, &identity);
  }
  void TearDown() override {
    if (IsSkipped()) return;
    EXPECT_EQ(GetRenderDevice().uncaptured_errors, 0);
    ShutdownScriptVM(true);
  }

  static void Rect(float x0, float y0, float x1, float y1, uint32_t colour) {
    EmitQuad(-1, x0, y0, x1, y1, 0, 0, 1, 1, colour, colour, colour, colour);
  }
  // Every texel of the surface as a word, red in the low byte; the target is popped first.
  std::vector<uint32_t> Texels() {
    Surface_PopTarget();
    std::vector<uint32_t> words(kSide * kSide, 0xDEADBEEF);
    EXPECT_TRUE(Render_ReadPixels(Surface_GetTexture(surface_), reinterpret_cast<uint8_t*>(words.data()), 0, 0,
                                  kSide, kSide));
    return words;
  }

  RuntimeScope scope_;
  int32_t surface_ = -1;
};

TEST_F(GpuStateOnDevice, AScissorSetMidFrameClipsOnlyLaterDraws) {
  Rect(0, 0, kSide, kSide / 2, kRed);  // the top half, drawn before the scissor
  CallBuiltin("gpu_set_scissor", {MakeInt32Value(16), MakeInt32Value(8), MakeInt32Value(32), MakeInt32Value(40)});
  Rect(0, 0, kSide, kSide, kBlue);
  const std::vector<uint32_t> texels = Texels();
  int32_t wrong = 0;
  for (int32_t y = 0; y < kSide; ++y) {
    for (int32_t x = 0; x < kSide; ++x) {
      const bool inside = x >= 16 && x < 48 && y >= 8 && y < 48;
      const uint32_t expected = inside ? kBlue : (y < kSide / 2 ? kRed : 0u);
      if (texels[static_cast<size_t>(y * kSide + x)] != expected && wrong++ < 5) {
        ADD_FAILURE() << "texel " << x << "," << y << " is " << std::hex << texels[static_cast<size_t>(y * kSide + x)];
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST_F(GpuStateOnDevice, TheWriteMaskKeepsTheChannelsItLeavesOut) {
  std::vector<uint8_t> start(kSide * kSide * 4);
  for (size_t i = 0; i < start.size(); i += 4) start[i] = 10, start[i + 1] = 20, start[i + 2] = 30, start[i + 3] = 40;
  ASSERT_TRUE(Surface_SetPixels(surface_, start.data(), start.size()));
  SetBlendEnable(false);
  CallBuiltin("gpu_set_colourwriteenable",
              {MakeInt32Value(1), MakeInt32Value(0), MakeInt32Value(1), MakeInt32Value(0)});
  Rect(0, 0, kSide, kSide, kWhite);
  const std::vector<uint32_t> texels = Texels();
  int32_t wrong = 0;
  for (uint32_t t : texels) wrong += t != 0x28FF14FFu ? 1 : 0;  // red and blue written, green 20 and alpha 40 kept
  EXPECT_EQ(wrong, 0) << std::hex << texels[0];
}

// Draws of one state are drawn together past draws of another only where they do not meet: a draw that
// overlaps the other state's draw stays after it, one far away may move.
TEST_F(GpuStateOnDevice, DrawsMovedPastOthersKeepEachPixelsOrder) {
  constexpr uint32_t kGreen = 0xFF00FF00, kYellow = 0xFF00FFFF;
  Rect(0, 0, 16, 16, kRed);
  SetBlendMode(1);  // add: green over red makes yellow, green over blue would make cyan
  Rect(0, 0, 16, 16, kGreen);
  SetBlendMode(0);
  Rect(8, 0, 24, 16, kBlue);
  Rect(40, 40, 56, 56, kBlue);
  SetBlendMode(1);
  Rect(40, 0, 56, 16, kGreen);
  SetBlendMode(0);
  Rect(40, 8, 56, 24, kRed);
  const std::vector<uint32_t> texels = Texels();
  int32_t wrong = 0;
  for (int32_t y = 0; y < kSide; ++y) {
    for (int32_t x = 0; x < kSide; ++x) {
      uint32_t expected = 0;
      if (y < 16 && x < 8) expected = kYellow;
      if (y < 16 && x >= 8 && x < 24) expected = kBlue;
      if (y >= 40 && y < 56 && x >= 40 && x < 56) expected = kBlue;
      if (y < 8 && x >= 40 && x < 56) expected = kGreen;
      if (y >= 8 && y < 24 && x >= 40 && x < 56) expected = kRed;
      if (texels[static_cast<size_t>(y * kSide + x)] != expected && wrong++ < 5) {
        ADD_FAILURE() << "texel " << x << "," << y << " is " << std::hex << texels[static_cast<size_t>(y * kSide + x)];
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

// The default program fogs by view depth: with the fog ending before any depth drawn the fog colour replaces the
// drawn one, with it starting far beyond them nothing changes.
TEST_F(GpuStateOnDevice, FogReplacesTheColourPastItsEndAndNotBeforeItsStart) {
  const auto fog = [](double start, double end) {
    CallBuiltin("gpu_set_fog",
                {MakeBoolValue(true), MakeInt32Value(0x00FF00), MakeRealValue(start), MakeRealValue(end)});
  };
  fog(-1, 0);
  Rect(0, 0, kSide / 2, kSide, kWhite);
  fog(1e6, 2e6);
  Rect(kSide / 2, 0, kSide, kSide, kWhite);
  const std::vector<uint32_t> texels = Texels();
  int32_t wrong = 0;
  for (int32_t y = 0; y < kSide; ++y) {
    for (int32_t x = 0; x < kSide; ++x) {
      const uint32_t expected = x < kSide / 2 ? 0xFF00FF00u : kWhite;
      wrong += texels[static_cast<size_t>(y * kSide + x)] != expected ? 1 : 0;
    }
  }
  EXPECT_EQ(wrong, 0) << std::hex << texels[0] << " " << texels[kSide - 1];
}

// Depth that draws write without testing it is left out on lavapipe (a CPU adapter) and written only once
// something reads it. Each case draws a near red quad over the left half that writes depth, then reads that
// depth one way: a far blue quad over everything tested against it (less) must show only on the right half,
// a green quad at the red one's depth tested for equality only over the left half, the sampled or read-back
// depth must be the near quad's on the left and 1 on the right. Every case is run with the writes left out and
// with them written at once, and both must give the same texels and depths.
TEST_F(GpuStateOnDevice, DepthLeftOutIsWrittenBeforeAnythingReadsIt) {
  RenderDevice& d = GetRenderDevice();
  ASSERT_TRUE(d.defer_depth_writes) << "lavapipe is a CPU adapter";
  const int32_t other = Surface_Create(kSide, kSide, -1, 6);
  constexpr float kNear = -100, kFar = 100;
  constexpr uint32_t kGreen = 0xFF00FF00;
  const auto target = [](int32_t id) {
    ASSERT_TRUE(Surface_SetTarget(id, -1));
    SetOrthoView(0, 0, kSide, kSide, 0);
  };
  const auto next_frame = [&](int32_t frames) {
    Surface_PopTarget();
    for (int32_t i = 0; i < frames; ++i) {
      Render_RenderDrawData(false);
      Render_EndFrame();
      Render_BeginNextFrame(false);
    }
    target(surface_);
  };
  const auto test_depth = [](int32_t func, float depth, uint32_t colour) {
    SetZTestEnable(true);
    SetZFunc(func);
    SetDrawDepth(depth);
    Rect(0, 0, kSide, kSide, colour);
    SetZTestEnable(false);
    SetDrawDepth(0);
  };
  constexpr int32_t kLess = 2, kEqual = 3;
  enum class Read { kSamePass, kLaterPass, kNextFrame, kTwoFramesOn, kEqualNextFrame, kSampled, kReadBack, kCleared };
  const struct {
    const char* name;
    Read read;
    bool deferred;  // the red quad's pass ends before anything reads its depth
    bool recorded;  // and its depth is written after all
  } cases[] = {
      {"a far quad in the same pass", Read::kSamePass, false, false},
      {"a far quad in a later pass", Read::kLaterPass, true, true},
      {"a far quad the next frame", Read::kNextFrame, true, true},
      {"a far quad two frames on", Read::kTwoFramesOn, true, true},
      {"a quad at the same depth the next frame", Read::kEqualNextFrame, true, true},
      {"the depth texture drawn on another surface", Read::kSampled, true, true},
      {"the depth texture read back", Read::kReadBack, true, true},
      {"a far quad after a clear of the depth the next frame", Read::kCleared, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> texels[2];
    std::vector<float> depths[2];
    for (int deferring = 0; deferring < 2; ++deferring) {
      d.defer_depth_writes = deferring == 1;
      const uint32_t deferred_before = d.depth_writes_deferred, recorded_before = d.deferred_depths_recorded;
      RequestClear(0, 1.0f, 0, 7);
      SetDrawDepth(kNear);
      Rect(0, 0, kSide / 2, kSide, kRed);
      SetDrawDepth(0);
      int32_t shown = surface_;
      switch (c.read) {
        case Read::kSamePass: test_depth(kLess, kFar, kBlue); break;
        case Read::kLaterPass:
          target(other);
          SetZWriteEnable(false);
          Rect(0, 0, kSide, kSide, kWhite);
          SetZWriteEnable(true);
          Surface_PopTarget();
          test_depth(kLess, kFar, kBlue);
          break;
        case Read::kNextFrame: next_frame(1), test_depth(kLess, kFar, kBlue); break;
        case Read::kTwoFramesOn:
          next_frame(2);
          // The frame after next reuses the vertex buffers the red quad drew from: its depth was recorded
          // before that frame began.
          EXPECT_EQ(d.deferred_depths_recorded - recorded_before, deferring == 1 ? 1u : 0u);
          ASSERT_TRUE(d.deferred_depth.empty());
          test_depth(kLess, kFar, kBlue);
          break;
        case Read::kEqualNextFrame: next_frame(1), test_depth(kEqual, kNear, kGreen); break;
        case Read::kCleared:
          next_frame(1);
          RequestClear(0, 1.0f, 0, 6);
          test_depth(kLess, kFar, kBlue);
          break;
        case Read::kSampled:
          Surface_PopTarget();
          target(other);
          SetBlendEnable(false);
          SetZWriteEnable(false);
          EmitQuad(Surface_GetDepthTexture(surface_), 0, 0, kSide, kSide, 0, 0, 1, 1, kWhite, kWhite, kWhite, kWhite);
          SetZWriteEnable(true);
          SetBlendEnable(true);
          shown = other;
          break;
        case Read::kReadBack:
          Surface_PopTarget();
          depths[deferring].assign(kSide * kSide, -1.0f);
          ASSERT_TRUE(Render_ReadPixels(Surface_GetDepthTexture(surface_),
                                        reinterpret_cast<uint8_t*>(depths[deferring].data()), 0, 0, kSide, kSide));
          target(surface_);
          break;
      }
      Surface_PopTarget();
      texels[deferring].assign(kSide * kSide, 0xDEADBEEF);
      ASSERT_TRUE(Render_ReadPixels(Surface_GetTexture(shown), reinterpret_cast<uint8_t*>(texels[deferring].data()), 0,
                                    0, kSide, kSide));
      // The red quad's writes were left out, and written after all once where something read them.
      const bool left_out = c.deferred && deferring == 1;
      EXPECT_EQ(d.depth_writes_deferred - deferred_before, left_out ? 1u : 0u);
      EXPECT_EQ(d.deferred_depths_recorded - recorded_before, left_out && c.recorded ? 1u : 0u);
      ASSERT_TRUE(Surface_SetTarget(surface_, -1));
      SetOrthoView(0, 0, kSide, kSide, 0);
    }
    EXPECT_EQ(texels[0], texels[1]) << "left out and written at once";
    EXPECT_EQ(depths[0], depths[1]);
    const std::vector<uint32_t>& t = texels[1];
    const uint32_t left = t[static_cast<size_t>(kSide / 4)], right = t[static_cast<size_t>(3 * kSide / 4)];
    switch (c.read) {
      case Read::kSampled:
        // Depth in the red channel: the near quad's depth on the left, the clear's 1 on the right.
        EXPECT_LT(left & 0xFF, 0xFFu) << std::hex << left;
        EXPECT_EQ(right & 0xFF, 0xFFu) << std::hex << right;
        break;
      case Read::kReadBack:
        EXPECT_LT(depths[1][static_cast<size_t>(kSide / 4)], 0.5f);
        EXPECT_EQ(depths[1][static_cast<size_t>(3 * kSide / 4)], 1.0f);
        [[fallthrough]];
      default: {
        const uint32_t drawn = c.read == Read::kEqualNextFrame ? kGreen : c.read == Read::kCleared ? kBlue : kRed;
        const uint32_t beside = c.read == Read::kEqualNextFrame || c.read == Read::kReadBack ? 0u : kBlue;
        int32_t wrong = 0;
        for (int32_t y = 0; y < kSide; ++y) {
          for (int32_t x = 0; x < kSide; ++x) {
            wrong += t[static_cast<size_t>(y * kSide + x)] != (x < kSide / 2 ? drawn : beside) ? 1 : 0;
          }
        }
        EXPECT_EQ(wrong, 0) << std::hex << left << " " << right;
      }
    }
  }
}

// A surface's depth clear waits as its depth writes do: a pass that clears depth and stencil and draws nothing
// that tests depth or uses the stencil leaves the clear out, and it is recorded before anything reads either
// (a read-back, a stencil test in the same pass, a depth test the next frame). Each read finds what the frame
// before left on the left half (a near depth, stencil 1) unless that clear came first.
TEST_F(GpuStateOnDevice, ADepthClearLeftOutIsRecordedBeforeTheDepthOrStencilIsRead) {
  RenderDevice& d = GetRenderDevice();
  ASSERT_TRUE(d.defer_depth_writes) << "lavapipe is a CPU adapter";
  constexpr float kNear = -100, kFar = 100;
  constexpr int32_t kLess = 2, kEqual = 3, kAlways = 8, kReplace = 3;
  const auto next_frame = [] {
    Surface_PopTarget();
    Render_RenderDrawData(false);
    Render_EndFrame();
    Render_BeginNextFrame(false);
  };
  const auto target = [this] {
    ASSERT_TRUE(Surface_SetTarget(surface_, -1));
    SetOrthoView(0, 0, kSide, kSide, 0);
  };
  enum class Read { kReadBack, kStencilTest, kDepthTestNextFrame };
  for (const Read read : {Read::kReadBack, Read::kStencilTest, Read::kDepthTestNextFrame}) {
    SCOPED_TRACE(static_cast<int>(read));
    RequestClear(0, 1.0f, 0, 7);
    SetZTestEnable(true);
    SetZFunc(kAlways);
    SetStencilEnable(true);
    SetStencilFunc(kAlways);
    SetStencilPass(kReplace);
    SetStencilRef(1);
    SetDrawDepth(kNear);
    Rect(0, 0, kSide / 2, kSide, kRed);
    SetDrawDepth(0);
    SetZTestEnable(false);
    SetStencilEnable(false);
    next_frame();
    target();
    const uint32_t recorded_before = d.deferred_clears_recorded;
    RequestClear(0, 1.0f, 0, 7);
    SetZWriteEnable(false);
    Rect(0, 0, kSide, kSide, kWhite);
    std::vector<uint32_t> texels;
    switch (read) {
      case Read::kReadBack: {
        Surface_PopTarget();
        std::vector<float> depths(kSide * kSide, -1.0f);
        ASSERT_TRUE(Render_ReadPixels(Surface_GetDepthTexture(surface_), reinterpret_cast<uint8_t*>(depths.data()),
                                      0, 0, kSide, kSide));
        EXPECT_EQ(std::count(depths.begin(), depths.end(), 1.0f), kSide * kSide) << depths[0];
        break;
      }
      case Read::kStencilTest:
        SetStencilEnable(true);
        SetStencilFunc(kEqual);
        SetStencilRef(0);
        Rect(0, 0, kSide, kSide, kBlue);
        SetStencilEnable(false);
        texels = Texels();
        break;
      case Read::kDepthTestNextFrame:
        next_frame();
        target();
        SetZTestEnable(true);
        SetZFunc(kLess);
        SetDrawDepth(kFar);
        Rect(0, 0, kSide, kSide, kBlue);
        SetDrawDepth(0);
        SetZTestEnable(false);
        texels = Texels();
        break;
    }
    SetZWriteEnable(true);
    if (!texels.empty()) {
      EXPECT_EQ(std::count(texels.begin(), texels.end(), kBlue), kSide * kSide) << std::hex << texels[0];
    }
    EXPECT_EQ(d.deferred_clears_recorded - recorded_before, 1u);
    target();
  }
}

std::string ReadText(const std::string& name) {
  std::ifstream in(std::string(ZT_TEST_DATA_DIR) + "/shaders/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST_F(GpuStateOnDevice, AReflectedProgramDrawsInItsUniformsColour) {
  const std::string vertex = ReadText("sh_tint.vert.wgsl"), fragment = ReadText("sh_tint.frag.wgsl");
  ASSERT_FALSE(vertex.empty());
  std::unique_ptr<ShaderProgram> program = CreateShaderProgram(
      vertex.c_str(), "sh_tint", static_cast<uint32_t>(vertex.size() + 1), kShaderFormatWGSL, fragment.c_str(),
      "sh_tint", static_cast<uint32_t>(fragment.size() + 1), kShaderFormatWGSL,
      ReflectWgsl(vertex, WgslStage::Vertex), ReflectWgsl(fragment, WgslStage::Fragment));
  ShaderProgram* tint = SetShaderResourceProgram(0, std::move(program));
  SetShader(tint);
  const int32_t handle = Shader_GetUniform(*tint, "tint");
  ASSERT_EQ(handle, kFragmentUniformBase + 1);
  SetShaderUniformF(handle, 4, 1, 0, 0, 1);
  Rect(0, 0, kSide, kSide, kWhite);
  SetShader(nullptr);
  const std::vector<uint32_t> texels = Texels();
  int32_t wrong = 0;
  for (uint32_t t : texels) wrong += t != kRed ? 1 : 0;
  EXPECT_EQ(wrong, 0) << std::hex << texels[0];
}

}  // namespace
}  // namespace zt
