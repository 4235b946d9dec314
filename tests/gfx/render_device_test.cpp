// The render device, the fixed targets and the frame, on a recording WebGPU table; the adapter report's texts.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <vector>

#include "core/runtime.h"
#include "gfx/adapter_report.h"
#include "gfx/fake_webgpu.h"
#include "gfx/gfx.h"
#include "gfx/render_batch.h"
#include "gfx/render_device.h"
#include "gfx/texture_copies.h"
#include "gfx/webgpu_access.h"
#include "window/runtime_framework.h"

namespace zt {
namespace {

using testing_gfx::CannedAdapter;
using testing_gfx::FakeWebGpu;

CannedAdapter Adapter(uint32_t backend, uint32_t vendor, uint32_t device_id, const std::string& name) {
  CannedAdapter a;
  a.backend = backend;
  a.info.vendorID = vendor;
  a.info.deviceID = device_id;
  a.info.adapterType = 3;
  a.info.subgroupMinSize = 4;
  a.info.subgroupMaxSize = 64;
  a.vendor = "mesa";
  a.architecture = "";
  a.device = name;
  a.description = "Mesa 25";
  a.features = {1, 12};
  return a;
}

// A fresh runtime whose device draws on the recorder.
class RenderDeviceTest : public ::testing::Test {
 protected:
  RenderDeviceTest() {
    fake.adapters = {Adapter(6, 0x10de, 5, "llvmpipe"), Adapter(1, 0, 0, "Null backend")};
    fake.working_backends = {6, 1};
    GetRenderDevice().library.Replace(fake.api());
    GetFrameworkOptions().window_colour = 0x336699;
  }

  RenderDevice& device() { return GetRenderDevice(); }

  // A headless device with both fixed targets at 640 by 480.
  void StartHeadless(int32_t backend = 6) {
    device().headless = true;
    CreateRenderDevice(backend, 2);
    CreateRenderSurface(nullptr, {}, 640, 480, 640, 480);
  }

  // One whole frame: its end, the step (nothing drawn), the draw data and the tick.
  void Frame() {
    Render_EndFrame();
    Render_BeginNextFrame(false);
    Render_RenderDrawData(false);
    Render_DeviceTick();
  }

  FakeWebGpu fake;
  RuntimeScope scope;
};

TEST(AdapterReportText, NumbersAndWrapping) {
  EXPECT_EQ(FormatHex4(0x10de), "0x10DE");
  EXPECT_EQ(FormatHex4(5), "0x0005");
  EXPECT_EQ(FormatHex4(0xABCDE), "0xABCDE");
  const std::pair<uint64_t, const char*> thousands[] = {
      {0, "0"}, {999, "999"}, {1234, "1,234"}, {123456, "123,456"}, {4294967295u, "4,294,967,295"},
      {4294967296ull, "4,294,967,296"}};
  for (const auto& [value, text] : thousands) EXPECT_EQ(FormatThousands(value), text) << value;

  std::string description;
  while (description.size() < 200) description += "word" + std::to_string(description.size() % 7) + " ";
  const std::string wrapped = WrapText(description, "      ");
  std::istringstream lines(wrapped);
  std::string line, rejoined;
  int count = 0;
  while (std::getline(lines, line)) {
    ++count;
    ASSERT_EQ(line.rfind("      ", 0), 0u) << line;
    EXPECT_LE(line.size() - 6, 75u) << line;
    rejoined += (rejoined.empty() ? "" : " ") + line.substr(6);
  }
  EXPECT_GE(count, 3);
  EXPECT_EQ(rejoined, description) << "only the break characters are dropped";
  EXPECT_NE(wrapped.back(), '\n');

  // A run with no break is cut at the window's edge, nothing lost.
  const std::string run(160, 'x');
  EXPECT_EQ(WrapText(run, "  "), "  " + run.substr(0, 75) + "\n  " + run.substr(75, 75) + "\n  " + run.substr(150));
}

TEST(AdapterReportText, LimitsInOrder) {
  wgpu::Limits limits;
  limits.maxBufferSize = 4294967296ull;
  limits.maxTextureDimension1D = 8192;
  const std::string text = FormatAdapterLimits(limits, "    ");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 31);
  EXPECT_EQ(text.rfind("    maxTextureDimension1D: 8,192\n", 0), 0u);
  EXPECT_NE(text.find("    maxBufferSize: 4,294,967,296\n"), std::string::npos);
  EXPECT_NE(text.find("maxVertexBufferArrayStride: 4,294,967,295\n    maxInterStageShaderVariables"),
            std::string::npos);
}

TEST_F(RenderDeviceTest, ReportsEveryAdapterThenTheChosenOne) {
  fake.adapters[1].limits_readable = false;
  device().dump_adapter_info = true;
  ::testing::internal::CaptureStderr();
  CreateRenderDevice(6, 2);
  const std::string out = ::testing::internal::GetCapturedStderr();

  const size_t first = out.find("VendorID: 0x10DE\n");
  const size_t second = out.find("Name: Null backend\n");
  const size_t banner = out.find("--------------------------     Selected Adapter     --------------------------");
  const size_t chosen = out.find("VendorID: 0x10DE\n", banner);
  ASSERT_NE(first, std::string::npos) << out;
  EXPECT_LT(first, second);
  EXPECT_LT(second, banner);
  EXPECT_NE(chosen, std::string::npos);
  EXPECT_NE(out.find("DeviceID: 0x0005\nName: llvmpipe\nDriver description: Mesa 25\nAdapter Type: CPU\n"
                     "Backend Type: Vulkan\n\n"),
            std::string::npos);
  EXPECT_NE(out.find("Subgroup min size: 4\nSubgroup max size: 64\nPower: high performance\n"), std::string::npos);
  EXPECT_NE(out.find("  Features\n  ========\n   * depth-clip-control\n      "), std::string::npos);
  EXPECT_NE(out.find("    maxBufferSize: 4,294,967,296\n"), std::string::npos);
  // The second adapter's limits cannot be read: its report has no limits section.
  const std::string second_report = out.substr(second, banner - second);
  EXPECT_EQ(second_report.find("Adapter Limits"), std::string::npos);
  EXPECT_EQ(fake.Count("NativeInstanceGone"), 1u);
}

TEST_F(RenderDeviceTest, AdapterFallbacks) {
  // No Vulkan: the request without preference finds the Null adapter; the window turns headless.
  fake.working_backends = {1};
  CreateRenderDevice(6, 2);
  EXPECT_EQ(fake.Calls("RequestAdapter"),
            (std::vector<std::string>{"RequestAdapter backend=6", "RequestAdapter backend=0"}));
  EXPECT_TRUE(device().headless);
  ASSERT_EQ(fake.Count("CreateDevice"), 1u);
  EXPECT_EQ(fake.Calls("CreateDevice")[0], "CreateDevice features=1 maxBufferSize=4294967296");
}

TEST_F(RenderDeviceTest, NoAdapterAtAllIsAClearError) {
  fake.working_backends = {};
  try {
    CreateRenderDevice(6, 2);
    FAIL() << "a device without an adapter";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "No WebGPU adapter: no adapter on this back end");
  }
  EXPECT_EQ(fake.Calls("RequestAdapter").size(), 3u);
  EXPECT_EQ(fake.Count("CreateDevice"), 0u);
}

TEST_F(RenderDeviceTest, AFrameClearsTheBackBufferAndDrawsItToTheScreen) {
  StartHeadless();
  // The quad itself; the copy that may replace it is the next test's.
  device().quad_passes_only = true;
  GPUTextureEntry* back = FindGPUTexture(kBackBufferId);
  GPUTextureEntry* screen = FindGPUTexture(kSwapChainTargetId);
  ASSERT_NE(back, nullptr);
  ASSERT_NE(screen, nullptr);
  ASSERT_NE(FindGPUTexture(kBackBufferId | kDepthTwinBit), nullptr);
  fake.calls.clear();
  Frame();
  // One clear pass of the back buffer in the window colour (red in the low byte), then one pass on the
  // screen that draws the back buffer as a quad of two triangles, unblended.
  const auto passes = fake.Calls("BeginRenderPass");
  ASSERT_EQ(passes.size(), 2u);
  EXPECT_NE(passes[0].find("[clear"), std::string::npos);
  EXPECT_NE(passes[0].find("rgba=0.600,0.400,0.200,1.000"), std::string::npos) << passes[0];
  EXPECT_NE(passes[0].find("depth=clear"), std::string::npos);
  EXPECT_NE(passes[1].find(fmt::format("[load {:#x}", reinterpret_cast<uintptr_t>(screen->view))), std::string::npos)
      << passes[1];
  EXPECT_EQ(fake.Calls("Draw"), std::vector<std::string>{"Draw 6 1 0 0"});
  const auto groups = fake.Calls("CreateBindGroup ");
  ASSERT_EQ(groups.size(), 1u);
  const uintptr_t sampled = reinterpret_cast<uintptr_t>(back->sample_view ? back->sample_view : back->view);
  EXPECT_NE(groups[0].find(fmt::format("1:view={:#x}", sampled)), std::string::npos) << groups[0];
  const auto pipelines = fake.Calls("CreateRenderPipeline");
  ASSERT_EQ(pipelines.size(), 1u);
  EXPECT_NE(pipelines[0].find("target=23 mask=15 "), std::string::npos) << pipelines[0];
  EXPECT_EQ(pipelines[0].find("blend="), std::string::npos) << pipelines[0];
  EXPECT_EQ(fake.Count("CopyTextureToTexture"), 0u);
  // The staging copies, the clear pass and the screen's pass.
  EXPECT_EQ(fake.Calls("Submit"), std::vector<std::string>{"Submit 3"});
  EXPECT_EQ(device().frame_counter, 1);
  // Blending is on again after the present, whatever it was.
  EXPECT_TRUE(GetGPUState().blend_enable);

  // A room change leaves that frame's back buffer off the screen; the next frame shows it again.
  fake.calls.clear();
  SkipNextBackBufferPresent();
  Render_EndFrame();
  Render_BeginNextFrame(false);
  Render_RenderDrawData(false);
  EXPECT_EQ(fake.Count("Draw"), 0u);
  Frame();
  EXPECT_EQ(fake.Count("Draw"), 1u);
  // The second frame's present reuses the pipeline and bind group.
  EXPECT_EQ(fake.Count("CreateRenderPipeline"), 0u);
  EXPECT_EQ(fake.Count("CreateBindGroup "), 0u);
}

TEST_F(RenderDeviceTest, AnOffScreenPresentCopiesTheBackBufferWhereTheQuadWouldWriteItsTexels) {
  StartHeadless();
  const GPUTextureEntry* back = FindGPUTexture(kBackBufferId);
  const GPUTextureEntry* screen = FindGPUTexture(kSwapChainTargetId);
  ASSERT_NE(back, nullptr);
  ASSERT_NE(screen, nullptr);
  fake.calls.clear();
  Frame();
  // The back buffer's clear pass, then the copy in place of the screen's pass; nothing drawn.
  EXPECT_EQ(fake.Calls("CopyTextureToTexture"),
            std::vector<std::string>{fmt::format("CopyTextureToTexture {:#x} -> {:#x} 640x480",
                                                 reinterpret_cast<uintptr_t>(back->texture),
                                                 reinterpret_cast<uintptr_t>(screen->texture))});
  const auto passes = fake.Calls("BeginRenderPass");
  ASSERT_EQ(passes.size(), 1u);
  EXPECT_NE(passes[0].find("[clear"), std::string::npos) << passes[0];
  EXPECT_EQ(fake.Count("Draw"), 0u);
  // The clear pass and the copy; nothing was staged.
  EXPECT_EQ(fake.Calls("Submit"), std::vector<std::string>{"Submit 2"});
  EXPECT_EQ(device().quad_copies, 1u);
  EXPECT_TRUE(GetGPUState().blend_enable) << "the state is left as the quad leaves it";
}

// CopyInPlaceOfQuad with the back buffer drawn over the screen target as the present places it; each row
// changes one thing that makes the quad's pixels differ from the texels, or its place.
TEST_F(RenderDeviceTest, AQuadBecomesACopyOnlyWhereItWritesTheTexelsAsTheyAre) {
  StartHeadless();
  struct Row {
    const char* name;
    void (*change)();
    WholeTextureQuad quad;
    bool copied;
  };
  constexpr WholeTextureQuad kPlaced{-1, 1, 1, -1, 0};
  const Row rows[] = {
      {"as the present sets it", [] {}, kPlaced, true},
      {"blending", [] { SetBlendEnable(true); }, kPlaced, false},
      {"a channel masked", [] { SetColourWriteEnable(7); }, kPlaced, false},
      {"alpha test", [] { SetAlphaTestEnable(true); }, kPlaced, false},
      {"fog", [] { GetGPUState().fog_enable = true; }, kPlaced, false},
      {"stencil", [] { SetStencilEnable(true); }, kPlaced, false},
      {"depth test", [] { SetZTestEnable(true); }, kPlaced, false},
      {"culling", [] { SetCullMode(1); }, kPlaced, false},
      {"the test switch", [] { GetRenderDevice().quad_passes_only = true; }, kPlaced, false},
      {"upside down", [] {}, {-1, -1, 1, 1, 0}, false},
      {"half a pixel off", [] {}, {-1 + 1.0f / 640, 1, 1 + 1.0f / 640, -1, 0}, false},
      {"in front of the depth range", [] {
         Matrix44 projection;
         projection.m[14] = -0.5f;
         SetMatrix(kMatrixProjection, &projection);
       }, kPlaced, false},
      {"a depth that varies with z", [] {}, {-1, 1, 1, -1, 0.5f}, false},
      {"a viewport inside the target", [] { SetViewport(0, 0, 320, 480); }, kPlaced, false},
      {"a second colour target", [] {
         Render_CreateRenderTarget(9, 640, 480, 640, 480, kFormatCodeRGBA8);
         SetRenderTarget(1, 9, -1);
       }, kPlaced, false},
      {"a perspective divide", [] {
         Matrix44 projection;
         projection.m[11] = 1;
         projection.m[15] = 0;
         SetMatrix(kMatrixProjection, &projection);
       }, kPlaced, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Render_EndFrame();
    Render_BeginNextFrame(false);
    PushRenderTargets();
    SetRenderTarget(0, kSwapChainTargetId, -1);
    const Matrix44 identity;
    SetMatrices(&identity, &identity, &identity);
    SetBlendEnable(false);
    PushGPUState();
    SetZWriteEnable(false);
    SetViewport(0, 0, 640, 480);
    row.change();
    fake.calls.clear();
    EXPECT_EQ(CopyInPlaceOfQuad(kBackBufferId, row.quad), row.copied);
    EXPECT_EQ(fake.Count("CopyTextureToTexture"), row.copied ? 1u : 0u);
    PopGPUState();
    GetGPUState().fog_enable = false;
    device().quad_passes_only = false;
    SetBlendEnable(true);
    PopRenderTargets();
    FlushBatch(true);
  }
}

// ClearInPlaceOfQuad with a quad of one colour over the back buffer as the background layer draws it; each row
// changes one thing that could make a pixel differ from the colour, or leave one uncovered.
TEST_F(RenderDeviceTest, AColourQuadBecomesAClearOnlyWhereItWritesItsColourOverEveryPixel) {
  StartHeadless();
  struct Row {
    const char* name;
    void (*change)();
    uint32_t colour;
    WholeTextureQuad quad;
    bool cleared;
  };
  constexpr uint32_t kOpaque = 0xFF2070C0, kHalf = 0x802070C0;
  // At depth 0.5, so that the depth clear it becomes differs from the frame's own (1).
  constexpr WholeTextureQuad kWhole{-1, -1, 1, 1, 0.5f};
  const Row rows[] = {
      {"opaque under source-alpha blending", [] {}, kOpaque, kWhole, true},
      {"half transparent, blending off", [] { SetBlendEnable(false); }, kHalf, kWhole, true},
      {"half transparent under blending", [] {}, kHalf, kWhole, false},
      {"additive blending", [] { SetBlendDestSepAlpha(1, 1); }, kOpaque, kWhole, false},
      {"subtractive blending", [] { SetBlendEquationSepAlpha(1, 1); }, kOpaque, kWhole, false},
      {"a channel masked", [] { SetColourWriteEnable(7); }, kOpaque, kWhole, false},
      {"alpha test", [] { SetAlphaTestEnable(true); }, kOpaque, kWhole, false},
      {"fog", [] { GetGPUState().fog_enable = true; }, kOpaque, kWhole, false},
      {"stencil", [] { SetStencilEnable(true); }, kOpaque, kWhole, false},
      {"depth test", [] { SetZTestEnable(true); }, kOpaque, kWhole, false},
      {"culling", [] { SetCullMode(1); }, kOpaque, kWhole, false},
      {"corner ids", [] { SetCornerIdMode(true); }, kOpaque, kWhole, false},
      {"a batch vertex transform", [] {
         const Matrix44 identity;
         SetBatchVertexTransform(&identity);
       }, kOpaque, kWhole, false},
      {"the test switch", [] { GetRenderDevice().quad_passes_only = true; }, kOpaque, kWhole, false},
      {"larger than the target", [] {}, kOpaque, {-2, -3, 2, 3, 0.5f}, true},
      {"a pixel short of the right edge", [] {}, kOpaque, {-1, -1, 1 - 2.0f / 640, 1, 0.5f}, false},
      {"a viewport inside the target", [] { SetViewport(0, 0, 320, 480); }, kOpaque, kWhole, false},
      {"behind the depth range", [] {}, kOpaque, {-1, -1, 1, 1, 1.5f}, false},
      {"turned a quarter", [] {
         Matrix44 world;
         world.m[0] = 0, world.m[1] = 1, world.m[4] = -1, world.m[5] = 0;
         SetMatrix(kMatrixWorld, &world);
       }, kOpaque, kWhole, false},
      {"a scissor in the open pass", [] {
         // A pass drawn in first, so that the scissor belongs to it and no new pass would drop it.
         EmitQuad(-1, 0, 0, 0.5f, 0.5f, 0, 0, 1, 1, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
         FlushBatch(false);
         SetScissor(0, 0, 320, 240);
       }, kOpaque, kWhole, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Render_EndFrame();
    Render_BeginNextFrame(false);
    const Matrix44 identity;
    SetMatrices(&identity, &identity, &identity);
    PushGPUState();
    SetBlendEnable(true);
    SetZWriteEnable(true);
    SetViewport(0, 0, 640, 480);
    row.change();
    const uint32_t clears = device().quad_clears;
    fake.calls.clear();
    EXPECT_EQ(ClearInPlaceOfQuad(row.colour, row.quad), row.cleared);
    EXPECT_EQ(device().quad_clears - clears, row.cleared ? 1u : 0u);
    if (row.cleared) {
      // The colour and the quad's depth; the frame's stencil clear stays.
      EXPECT_EQ(GetClearRequest().pending, 7u);
      EXPECT_EQ(GetClearRequest().colour, row.colour);
      EXPECT_EQ(GetClearRequest().depth, 0.5f);
      EXPECT_EQ(fake.Count("Draw"), 0u);
    }
    SetBatchVertexTransform(nullptr);
    SetCornerIdMode(false);
    PopGPUState();
    GetGPUState().fog_enable = false;
    device().quad_passes_only = false;
    FlushBatch(true);
  }
}

// The back buffer's clear, still pending as another target takes its place, waits: pending again when the back
// buffer is the target once more, recorded in a pass of its own when the back buffer is read, sampled or copied
// first, and never when only its depth part waits and its colour is copied.
TEST_F(RenderDeviceTest, TheBackBuffersClearWaitsUntilItIsTheTargetAgainOrIsRead) {
  StartHeadless();
  Render_CreateRenderTarget(7, 640, 480, 640, 480, kFormatCodeRGBA8);
  const auto clear_passes = [this] {
    size_t n = 0;
    for (const std::string& pass : fake.Calls("BeginRenderPass")) n += pass.find("[clear") != std::string::npos;
    return n;
  };
  Render_EndFrame();
  Render_BeginNextFrame(false);
  fake.calls.clear();
  SetRenderTarget(0, 7, -1);
  EXPECT_EQ(clear_passes(), 0u) << "the back buffer's clear waits";
  EXPECT_EQ(GetClearRequest().pending, 0u);
  SetRenderTarget(0, kBackBufferId, -1);
  EXPECT_EQ(GetClearRequest().pending, 7u) << "pending again, for the back buffer's next pass";
  EXPECT_EQ(clear_passes(), 0u);

  // Read while another target is set: the clear comes first.
  SetRenderTarget(0, 7, -1);
  std::vector<uint8_t> pixel(4);
  ASSERT_TRUE(Render_ReadPixels(kBackBufferId, pixel.data(), 0, 0, 1, 1));
  EXPECT_EQ(clear_passes(), 1u);
  EXPECT_FALSE(device().back_buffer_clear_held);
  SetRenderTarget(0, kBackBufferId, -1);
  EXPECT_EQ(GetClearRequest().pending, 0u) << "recorded once";

  // Copied over another target: a colour clear comes first; a depth clear alone does not.
  for (const uint32_t mask : {7u, 6u}) {
    SCOPED_TRACE(mask);
    RequestClear(0xFF0000FF, 1.0f, 0, mask);
    SetRenderTarget(0, 7, -1);
    fake.calls.clear();
    const Matrix44 identity;
    SetMatrices(&identity, &identity, &identity);
    PushGPUState();
    SetBlendEnable(false);
    SetZWriteEnable(false);
    SetViewport(0, 0, 640, 480);
    ASSERT_TRUE(CopyInPlaceOfQuad(kBackBufferId, {-1, 1, 1, -1, 0}));
    PopGPUState();
    FlushBatch(true);
    EXPECT_EQ(clear_passes(), mask == 7u ? 1u : 0u);
    SetRenderTarget(0, kBackBufferId, -1);
    EXPECT_EQ(GetClearRequest().pending, mask == 7u ? 0u : 6u);
    GetClearRequest().pending = 0;
  }

  // Sampled while another target is set, and set together with another target: recorded first.
  for (const bool sampled : {true, false}) {
    SCOPED_TRACE(sampled ? "sampled" : "among two targets");
    RequestClear(0xFF0000FF, 1.0f, 0, 7);
    SetRenderTarget(0, 7, -1);
    fake.calls.clear();
    if (sampled) {
      SetBlendEnable(true);
      EmitQuad(kBackBufferId, -1, -1, 1, 1, 0, 0, 1, 1, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
    } else {
      SetRenderTarget(1, kBackBufferId, -1);
    }
    FlushBatch(true);
    EXPECT_EQ(clear_passes(), 1u);
    EXPECT_FALSE(device().back_buffer_clear_held);
    SetRenderTarget(1, -1, -1);
    SetRenderTarget(0, kBackBufferId, -1);
    EXPECT_EQ(GetClearRequest().pending, 0u);
  }

  // A read of the current target lands its pending clear first.
  RequestClear(0xFF0000FF, 1.0f, 0, 7);
  fake.calls.clear();
  ASSERT_TRUE(Render_ReadPixels(kBackBufferId, pixel.data(), 0, 0, 1, 1));
  EXPECT_EQ(clear_passes(), 1u);
  EXPECT_EQ(GetClearRequest().pending, 0u);
}

// The back buffer's clear, asked at the frame's start, waits while a surface is drawn and again as the
// back buffer comes back with the surface's pass still open (the targets of every slot set back one by
// one), and becomes the load operation of the back buffer's first pass: no pass of its own.
TEST_F(RenderDeviceTest, TheBackBuffersClearWaitsPastAPassStillOpenOnAnotherTarget) {
  StartHeadless();
  Render_CreateRenderTarget(7, 640, 480, 640, 480, kFormatCodeRGBA8);
  Render_EndFrame();
  Render_BeginNextFrame(false);
  fake.calls.clear();
  const Matrix44 identity;
  SetMatrices(&identity, &identity, &identity);
  PushRenderTargets();
  SetRenderTarget(0, 7, -1);
  EmitQuad(-1, -1, -1, 0, 0, 0, 0, 1, 1, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
  PopRenderTargets();
  EXPECT_EQ(GetClearRequest().pending, 7u);
  EmitQuad(-1, 0, 0, 1, 1, 0, 0, 1, 1, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
  FlushBatch(true);
  // The surface's pass, then the back buffer's, which clears as it begins.
  const auto passes = fake.Calls("BeginRenderPass");
  ASSERT_EQ(passes.size(), 2u);
  EXPECT_EQ(passes[0].find("[clear"), std::string::npos) << passes[0];
  const RenderTargetRecord* back = FindRenderTarget(kBackBufferId);
  ASSERT_NE(back, nullptr);
  EXPECT_NE(passes[1].find(fmt::format("[clear {:#x}", reinterpret_cast<uintptr_t>(back->colour_view))),
            std::string::npos)
      << passes[1];
  EXPECT_NE(passes[1].find("depth=clear"), std::string::npos) << passes[1];
  EXPECT_EQ(fake.Count("Draw "), 2u);
}

// A clear-only pass that would write what the last one left, with nothing written on that target (or any
// texture another way) since, is left out; any change of values, channel or intervening write records it.
TEST_F(RenderDeviceTest, AClearThatRepeatsTheLastOneOnATargetNothingWroteSinceIsLeftOut) {
  StartHeadless();
  Render_CreateRenderTarget(7, 64, 64, 64, 64, kFormatCodeRGBA8);
  Render_CreateRenderTarget(8, 64, 64, 64, 64, kFormatCodeRGBA8);
  Render_EndFrame();
  Render_BeginNextFrame(false);
  // Clears surface 7 in a pass of its own, as a change of target does; answers whether a pass was recorded.
  const auto clear = [this](uint32_t colour, float depth, uint32_t mask) {
    SetRenderTarget(0, 7, -1);
    fake.calls.clear();
    RequestClear(colour, depth, 0, mask);
    FlushPendingClear(true);
    size_t n = 0;
    for (const std::string& pass : fake.Calls("BeginRenderPass")) n += pass.find("[clear") != std::string::npos;
    SetRenderTarget(0, kBackBufferId, -1);
    return n == 1;
  };
  EXPECT_TRUE(clear(0xFF102040, 0.5f, 3)) << "the first";
  EXPECT_FALSE(clear(0xFF102040, 0.5f, 3)) << "the same again";
  EXPECT_FALSE(clear(0xFF102040, 0.5f, 1)) << "colour alone, which holds that colour already";
  EXPECT_TRUE(clear(0xFF102041, 0.5f, 3)) << "another colour";
  EXPECT_TRUE(clear(0xFF102041, 0.25f, 3)) << "another depth";
  EXPECT_TRUE(clear(0xFF102041, 0.25f, 7)) << "the stencil as well, which the last clear left alone";
  EXPECT_FALSE(clear(0xFF102041, 0.25f, 7));
  EXPECT_EQ(device().clears_left_out, 3u);

  const auto quad_on = [](int32_t target) {
    SetRenderTarget(0, target, -1);
    EmitQuad(-1, 0, 0, 8, 8, 0, 0, 1, 1, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
    FlushBatch(true);
    SetRenderTarget(0, kBackBufferId, -1);
  };
  struct Between {
    const char* name;
    std::function<void()> write;
    bool recorded;
  };
  const std::vector<uint8_t> texels(4 * 4 * 4, 0x80);
  const Between cases[] = {
      {"a quad drawn on it", [&] { quad_on(7); }, true},
      {"a quad drawn on another target", [&] { quad_on(8); }, false},
      {"pixels written into another texture", [&] { Render_WriteTextureRegion(8, texels.data(), 0, 0, 4, 4); }, true},
      {"its pixels written", [&] { Render_WriteTextureRegion(7, texels.data(), 0, 0, 4, 4); }, true},
      {"the surface made again", [] {
         Render_PurgeTexture(7);
         Render_CreateRenderTarget(7, 64, 64, 64, 64, kFormatCodeRGBA8);
       }, true},
      {"the scripts' GPU access submitting", [] { SubmitRuntimeDrawing(); }, true},
  };
  for (const Between& c : cases) {
    clear(0xFF000000, 1.0f, 7);
    c.write();
    EXPECT_EQ(clear(0xFF000000, 1.0f, 7), c.recorded) << c.name;
  }
}

TEST_F(RenderDeviceTest, DepthTheQuadWouldWriteBecomesADepthClearAndAColourClearGoes) {
  StartHeadless();
  const GPUTextureEntry* back = FindGPUTexture(kBackBufferId);
  ASSERT_NE(back, nullptr);
  Render_EndFrame();
  Render_BeginNextFrame(false);
  // The back buffer's clear is pending; a surface of its size is drawn over it with depth writes on, at a
  // depth the projection puts at 0.25.
  Render_CreateRenderTarget(7, 640, 480, 640, 480, kFormatCodeRGBA8);
  Matrix44 projection;
  projection.m[14] = 0.25f;
  const Matrix44 identity;
  SetMatrices(&identity, &identity, &projection);
  SetBlendEnable(false);
  SetZWriteEnable(true);
  fake.calls.clear();
  ASSERT_TRUE(CopyInPlaceOfQuad(7, {-1, 1, 1, -1, 0}));
  EXPECT_EQ(GetClearRequest().pending, 6u) << "colour dropped, depth and stencil kept";
  EXPECT_EQ(GetClearRequest().depth, 0.25f);
  // The next pass on the back buffer clears depth and stencil and loads the copied colour.
  SetBlendEnable(true);
  EmitQuad(-1, -1, -1, 0, 0, 0, 0, 1, 1, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
  FlushBatch(true);
  const auto passes = fake.Calls("BeginRenderPass");
  ASSERT_EQ(passes.size(), 1u);
  EXPECT_NE(passes[0].find("[load"), std::string::npos) << passes[0];
  EXPECT_NE(passes[0].find("depth=clear"), std::string::npos) << passes[0];
  const auto first = [this](const std::string& prefix) {
    return std::find_if(fake.calls.begin(), fake.calls.end(),
                        [&prefix](const std::string& call) { return call.rfind(prefix, 0) == 0; });
  };
  EXPECT_LT(first("CopyTextureToTexture"), first("BeginRenderPass"));
}

TEST_F(RenderDeviceTest, WindowSizeAndAntialiasRemakeTheTargets) {
  StartHeadless();
  RenderDevice& d = device();
  // No window: the test plays the window's reported size.
  d.window = nullptr;
  d.window_width = 0;
  d.window_height = 0;
  fake.calls.clear();
  Frame();
  EXPECT_EQ(fake.Count("CreateTexture"), 0u) << "a minimised window keeps the targets";

  d.window_width = 800;
  d.window_height = 600;
  Frame();
  const auto made = fake.Calls("CreateTexture");
  // Both fixed targets and their depth twins, at the new size.
  ASSERT_EQ(made.size(), 4u);
  for (const std::string& m : made) EXPECT_NE(m.find(" 800x600 "), std::string::npos) << m;
  EXPECT_EQ(d.back_buffer_width, 800);
  EXPECT_EQ(FindRenderTarget(kBackBufferId)->width, 800);

  const std::pair<int32_t, uint8_t> levels[] = {{4, 4}, {2, 0}, {5, 0}, {6, 0}, {12, 0}, {0, 0}, {8, 0}, {-4, 0}};
  for (const auto& [asked, stored] : levels) {
    SetAntialiasLevel(asked);
    EXPECT_EQ(d.antialias_level, stored) << asked;
  }
  SetAntialiasLevel(4);
  EXPECT_TRUE(d.reconfigure_requested);
  fake.calls.clear();
  Frame();
  EXPECT_FALSE(d.reconfigure_requested);
  EXPECT_EQ(FindGPUTexture(kBackBufferId)->sample_count, 4);
  EXPECT_NE(FindGPUTexture(kBackBufferId)->msaa_view, nullptr);
  EXPECT_GE(fake.Count("CreateTexture"), 4u);
  for (const std::string& m : fake.Calls("CreateTexture")) {
    if (m.find("format=41") != std::string::npos) {
      EXPECT_NE(m.find("samples=4"), std::string::npos) << m;
    }
  }
  // The clear of a multisampled back buffer draws into its multisample view and resolves.
  EXPECT_NE(fake.Calls("BeginRenderPass colours=1").at(0).find(" resolve"), std::string::npos);

  SetAntialiasLevel(2);
  Frame();
  EXPECT_EQ(FindGPUTexture(kBackBufferId)->sample_count, 1);
  EXPECT_EQ(FindGPUTexture(kBackBufferId)->msaa_view, nullptr);
}

// The frame's first drawing opens one pass whose load operations are the clear; no empty pass before it.
TEST_F(RenderDeviceTest, TheFirstDrawOpensOneClearPass) {
  StartHeadless();
  Render_BeginNextFrame(false);
  fake.calls.clear();
  EmitQuad(kBackBufferId, 0, 0, 8, 8, 0, 0, 1, 1, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
  FlushBatch(false);
  const auto passes = fake.Calls("BeginRenderPass");
  ASSERT_EQ(passes.size(), 1u);
  EXPECT_NE(passes[0].find("[clear"), std::string::npos) << passes[0];
}

TEST_F(RenderDeviceTest, AResizeSubmitsWhatWasDrawnIntoTheOldTargets) {
  StartHeadless();
  Render_BeginNextFrame(false);
  EmitQuad(kBackBufferId, 0, 0, 8, 8, 0, 0, 1, 1, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
  const uintptr_t old_back = reinterpret_cast<uintptr_t>(FindGPUTexture(kBackBufferId)->texture);
  fake.calls.clear();
  ResizeRenderTargets(320, 240);
  const auto& calls = fake.calls;
  const auto submitted = std::find_if(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("Submit", 0) == 0; });
  const auto destroyed = std::find(calls.begin(), calls.end(), fmt::format("DestroyTexture {:#x}", old_back));
  ASSERT_NE(submitted, calls.end());
  ASSERT_NE(destroyed, calls.end());
  EXPECT_LT(submitted - calls.begin(), destroyed - calls.begin());
  EXPECT_EQ(device().current_pass, nullptr);
}

TEST_F(RenderDeviceTest, WindowSurfacePresentModesAndAcquisition) {
  CreateRenderDevice(6, 2);
  const platform::PlatformWindowSource x11 = platform::PlatformWindowSourceX11{reinterpret_cast<void*>(0x1), 42};
  CreateRenderSurface(nullptr, x11, 320, 200, 320, 200);
  EXPECT_EQ(fake.Calls("CreateSurface"), std::vector<std::string>{"CreateSurface stype=6"});
  // BGRA8Unorm (23), Mailbox while the surface offers it, images that take copies (render attachment 0x10,
  // copy destination 0x2) for the back buffer's way out.
  EXPECT_EQ(fake.Calls("Configure"), std::vector<std::string>{"Configure 320x200 format=23 present=4 usage=0x12"});

  SetVSync(true);
  EXPECT_EQ(fake.Calls("Configure").back(), "Configure 320x200 format=23 present=1 usage=0x12");
  fake.present_modes = {1, 3};
  SetVSync(false);
  EXPECT_EQ(fake.Calls("Configure").back(), "Configure 320x200 format=23 present=3 usage=0x12");
  fake.present_modes = {1};
  const size_t before = fake.Count("Configure");
  ::testing::internal::CaptureStderr();
  SetVSync(false);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Cannot disable VSync: neither Mailbox nor Immediate present mode is supported\n");
  EXPECT_EQ(fake.Count("Configure"), before);

  // An outdated surface is configured again and the image taken; a lost one that stays lost skips the frame.
  fake.calls.clear();
  fake.acquire_statuses = {4};
  Frame();
  EXPECT_EQ(fake.Calls("Acquire"), (std::vector<std::string>{"Acquire status=4", "Acquire status=1"}));
  EXPECT_EQ(fake.Count("Configure"), 1u);
  // The back buffer reaches the image by a copy.
  EXPECT_EQ(fake.Count("CopyTextureToTexture"), 1u);
  EXPECT_EQ(fake.Count("Draw"), 0u);
  fake.calls.clear();
  fake.acquire_statuses = {5, 5};
  Frame();
  EXPECT_EQ(fake.Count("CopyTextureToTexture") + fake.Count("Draw"), 0u) << "no image to draw into";
  fake.calls.clear();
  Frame();
  EXPECT_EQ(fake.Count("Present"), 0u) << "nothing acquired, nothing presented";
  EXPECT_EQ(fake.Count("CopyTextureToTexture"), 1u);
}

// A surface whose images take no copies is configured for drawing only, and the present draws the quad.
TEST_F(RenderDeviceTest, AWindowSurfaceWithoutCopiesHasTheBackBufferDrawn) {
  fake.surface_usages = 0x10;
  CreateRenderDevice(6, 2);
  const platform::PlatformWindowSource x11 = platform::PlatformWindowSourceX11{reinterpret_cast<void*>(0x1), 42};
  CreateRenderSurface(nullptr, x11, 320, 200, 320, 200);
  EXPECT_EQ(fake.Calls("Configure"), std::vector<std::string>{"Configure 320x200 format=23 present=4 usage=0x10"});
  fake.calls.clear();
  Frame();
  EXPECT_EQ(fake.Count("CopyTextureToTexture"), 0u);
  EXPECT_EQ(fake.Count("Draw"), 1u);
}

TEST_F(RenderDeviceTest, AWindowSurfaceNeedsANativeWindow) {
  CreateRenderDevice(6, 2);
  try {
    CreateRenderSurface(nullptr, {}, 320, 200, 320, 200);
    FAIL() << "a window surface without a native window";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "The game window has no X11 or Wayland surface to draw into");
  }
  EXPECT_EQ(fake.Count("CreateSurface"), 0u);
}

TEST_F(RenderDeviceTest, ScissorIsSetOnceAndClampedToTheTarget) {
  StartHeadless();
  Render_BeginNextFrame(false);
  fake.calls.clear();
  SetScissor(10, 20, 30, 40);
  SetScissor(10, 20, 30, 40);
  // The rectangle reaches the pass with the next draw (or here, at once).
  GetRenderDevice().draw_queue.EncodeAndSync();
  EXPECT_EQ(fake.Count("BeginRenderPass"), 1u);
  EXPECT_EQ(fake.Calls("SetScissorRect"),
            (std::vector<std::string>{"SetScissorRect 0 0 640 480", "SetScissorRect 10 20 30 40"}));
  SetScissor(600, -10, 100, 100);
  GetRenderDevice().draw_queue.EncodeAndSync();
  EXPECT_EQ(fake.Calls("SetScissorRect").back(), "SetScissorRect 600 0 40 90");
}

TEST_F(RenderDeviceTest, EveryHandleIsReleasedWithTheRuntime) {
  {
    RuntimeScope inner;
    GetRenderDevice().library.Replace(fake.api());
    GetRenderDevice().headless = true;
    CreateRenderDevice(6, 2);
    CreateRenderSurface(nullptr, {}, 64, 64, 64, 64);
    Frame();
    ResizeRenderTargets(32, 32);
    Frame();
    std::vector<uint8_t> pixels;
    EXPECT_TRUE(ReadTexturePixels(kBackBufferId, 32, 32, &pixels));
    EXPECT_EQ(pixels.size(), 32u * 32u * 4u);
  }
  for (const char* kind : {"texture", "view", "commands", "encoder", "pass", "buffer", "queue", "device"}) {
    EXPECT_EQ(fake.Live(kind), std::vector<std::string>{}) << kind;
  }
}

// Answers the held maps from under a stretch of stack filled with a pattern, which covers the frames the
// readback used: true when the answers left the pattern whole.
[[gnu::noinline]] bool LateAnswersLeaveTheStackAlone(testing_gfx::FakeWebGpu& fake) {
  volatile uint8_t stretch[64 * 1024];
  for (volatile uint8_t& byte : stretch) byte = 0xAB;
  fake.DeliverHeldMaps();
  return std::all_of(std::begin(stretch), std::end(stretch), [](uint8_t byte) { return byte == 0xAB; });
}

// A loaded machine can keep a readback's map unanswered past the readback's wait (about ten seconds): the
// readback fails, and the answer that comes later, at some other poll of the device, finds the wait's state
// still alive rather than writing into the frame the readback has left.
TEST_F(RenderDeviceTest, AMapAnsweredAfterItsReadbackGaveUpWritesIntoNoGoneFrame) {
  StartHeadless();
  Frame();
  fake.hold_maps = true;
  fake.maps_answered_before_holding = 1;  // the queue's fence: the wait is the pixels' own
  std::vector<uint8_t> pixels;
  EXPECT_FALSE(ReadTexturePixels(kBackBufferId, 640, 480, &pixels));
  fake.hold_maps = false;
  ASSERT_EQ(fake.held_maps.size(), 1u);
  EXPECT_TRUE(LateAnswersLeaveTheStackAlone(fake));
}

// The driver may still run submitted work on its own threads; the shutdown destroys the device, which waits
// for it, and the loss that destruction reports is not news.
TEST_F(RenderDeviceTest, ShutdownDestroysTheDeviceOnceAndReportsNoLoss) {
  StartHeadless();
  Frame();
  ::testing::internal::CaptureStderr();
  ShutdownRenderer();
  ReportDeviceLost("Device was destroyed.");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(fake.Count("DeviceDestroy"), 1u);
}

TEST(PipelineBlobCache, StoresLoadsGrowsAndExpires) {
  PipelineBlobCache cache;
  EXPECT_EQ(cache.LoadData("k0", 2, nullptr, 0), 0u);
  for (int i = 0; i < 9; ++i) {
    const std::string key = "key" + std::to_string(i);
    const std::string value(static_cast<size_t>(10 + i), static_cast<char>('a' + i));
    cache.StoreData(key.data(), key.size(), value.data(), value.size());
  }
  EXPECT_EQ(cache.capacity(), 16u);
  EXPECT_EQ(cache.used(), 9u);
  EXPECT_EQ(cache.LoadData("key8", 4, nullptr, 0), 18u);
  std::string out(18, '\0');
  EXPECT_EQ(cache.LoadData("key8", 4, out.data(), out.size()), 18u);
  EXPECT_EQ(out, std::string(18, 'i'));
  EXPECT_EQ(cache.LoadData("key", 3, nullptr, 0), 0u) << "keys compare whole";
  cache.ExpireOld(1LL << 62);
  EXPECT_EQ(cache.used(), 9u) << "no maximum age: nothing expires";
  cache.max_age_us = 1;
  cache.ExpireOld(1LL << 62);
  EXPECT_EQ(cache.used(), 0u);
  EXPECT_EQ(cache.LoadData("key8", 4, nullptr, 0), 0u);
}

TEST(UncapturedErrors, EachKindHasItsText) {
  const std::pair<uint32_t, const char*> kinds[] = {
      {2, "[UNCAPTURED VALIDATION ERROR]: bad\n"},
      {3, "[UNCAPTURED OUT OF MEMORY ERROR]: bad\n"},
      {4, "[UNCAPTURED INTERNAL ERROR]: bad\n"},
      {5, "[GENERIC ERROR]: bad\n"},
  };
  for (const auto& [type, text] : kinds) {
    ::testing::internal::CaptureStderr();
    ReportUncapturedError(type, "bad");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), text);
  }
  RuntimeScope scope;
  ::testing::internal::CaptureStderr();
  ReportDeviceLost("gone");
  GetRenderDevice().shutting_down = true;
  ReportDeviceLost("gone again");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[DEVICE LOST]: gone\n");
}

}  // namespace
}  // namespace zt
