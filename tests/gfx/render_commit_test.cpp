// The render-state commit on a recording WebGPU table: what each kind of change issues on the pass, what
// the caches make and keep, and how state codes reach the pipeline.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/gc_heap.h"
#include "core/runtime.h"
#include "core/script_errors.h"
#include "core/vm_state.h"
#include "gfx/fake_webgpu.h"
#include "gfx/gfx.h"
#include "gfx/render_batch.h"
#include "gfx/render_commit.h"
#include "gfx/render_device.h"
#include "gfx/render_world.h"
#include "gfx/shader_program.h"
#include "gfx/texture_copies.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_buffers.h"

namespace zt {
namespace {

using testing_gfx::FakeWebGpu;

constexpr int32_t kTexture = 7;

class RenderCommitTest : public ::testing::Test {
 protected:
  RenderCommitTest() {
    testing_gfx::StartFakeHeadlessDevice(fake);
    Render_EndFrame();
    Render_BeginNextFrame(false);
    // The frame's first batch: its pass, pipeline, bind group and uniforms.
    Quad(kTexture);
  }

  static void Quad(int32_t texture) {
    EmitQuad(texture, 0, 0, 8, 8, 0, 0, 1, 1, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
  }

  // The batch drawn: the pass gets its draws, and the state they run under, from the draw queue.
  static void DrawPending() {
    FlushBatch(false);
    GetRenderDevice().draw_queue.Encode();
  }

  // The pass-level commands and object creations one commit issues (the pass state reaches the pass with
  // the next draw; here it is put there at once).
  std::vector<std::string> CommitCalls() {
    DrawPending();
    GetRenderDevice().draw_queue.EncodeAndSync();
    fake.calls.clear();
    CommitRenderState();
    GetRenderDevice().draw_queue.EncodeAndSync();
    std::vector<std::string> out;
    for (const std::string& c : fake.calls) {
      if (c.rfind("Set", 0) == 0 || c.rfind("Create", 0) == 0 || c.rfind("BeginRenderPass", 0) == 0 ||
          c.rfind("EndPass", 0) == 0 || c.rfind("CopyBuffer", 0) == 0) {
        out.push_back(c.substr(0, c.find(' ')));
      }
    }
    return out;
  }

  std::vector<std::string> Lines(const std::string& prefix) const { return fake.Calls(prefix); }

  static std::string ThrownMessage() {
    QXException* exception = ValueAsQXException(GetVMErrorState().pending_thrown_value);
    return exception ? exception->message()->text() : "<not an error>";
  }

  FakeWebGpu fake;
  RuntimeScope scope;
};

using Calls = std::vector<std::string>;

TEST_F(RenderCommitTest, EachKindOfChangeIssuesOnlyWhatItNeeds) {
  CommitRenderState();
  EXPECT_EQ(CommitCalls(), Calls{}) << "nothing changed: nothing issued";

  SetStencilRef(3);
  EXPECT_EQ(CommitCalls(), Calls{"SetStencilReference"});
  EXPECT_EQ(Lines("SetStencilReference"), Calls{"SetStencilReference 3"});

  // Alpha reference and fog are uniforms: the store goes to a new place in the uniform buffer, bound by a
  // group made for that place (groups bind their uniforms at fixed offsets).
  SetAlphaTestRef(128);
  EXPECT_EQ(CommitCalls(), (Calls{"CreateBindGroup", "SetBindGroup"}));
  const std::string first = Lines("SetBindGroup")[0];
  const GPUState with_reference = GetGPUState();
  // Fog on also leaves the plain fragment stage for the full one: its module and a pipeline are made.
  GPUState fog = with_reference;
  fog.fog_enable = true;
  fog.fog_start = 2.0f;
  SetGPUState(fog);
  EXPECT_EQ(CommitCalls(), (Calls{"CreateShaderModule", "CreateRenderPipeline", "CreateBindGroup", "SetPipeline",
                                  "SetBindGroup"}));
  EXPECT_NE(Lines("SetBindGroup")[0], first) << "each place has a group of its own";
  ASSERT_EQ(Lines("CreateShaderModule").size(), 1u);
  EXPECT_NE(Lines("CreateShaderModule")[0].find(" render_frag "), std::string::npos) << "the full stage";

  // Back to a store sent before in this submission: found again, nothing sent, its group bound again. The
  // plain stage is back too, in the first batch's pipeline, found again (the stencil reference set since is
  // no word of a pipeline's key).
  const auto& pool = GetRenderDevice().batch.uniform_pool;
  const uint64_t used = pool.buffers[static_cast<size_t>(pool.current)].used;
  SetGPUState(with_reference);
  EXPECT_EQ(CommitCalls(), (Calls{"SetPipeline", "SetBindGroup"}));
  EXPECT_EQ(Lines("SetBindGroup")[0], first);
  EXPECT_EQ(pool.buffers[static_cast<size_t>(pool.current)].used, used);

  // Only a slot's mip bias: no sampler or layout is made; the store moves, and with it the group.
  SetSamplerMipBias(0, 0.5f);
  CommitCalls();
  EXPECT_EQ(fake.Count("CreateSampler"), 0u);
  EXPECT_EQ(fake.Count("CreateBindGroup"), 1u);
  EXPECT_EQ(fake.Count("CreateBindGroupLayout"), 0u);

  // A new target: the pass ends, a new one begins, and pipeline, bind group, reference and viewport are set.
  SetRenderTarget(0, kSwapChainTargetId, -1);
  const Calls target = CommitCalls();
  for (const char* expected : {"EndPass", "BeginRenderPass", "SetPipeline", "SetBindGroup", "SetStencilReference",
                               "SetViewport"}) {
    EXPECT_NE(std::find(target.begin(), target.end(), expected), target.end()) << expected;
  }
}

TEST_F(RenderCommitTest, AfterASubmitEveryBuiltInIsSentAgainIntoAFreshBuffer) {
  // Each frame uploads into the buffer the pool picks afresh and looks its bind group up by key: the
  // buffers come back two frames after their submission, and so do their bind groups.
  std::vector<size_t> made;
  for (int frame = 0; frame < 4; ++frame) {
    FlushBatch(true);
    Render_EndFrame();
    Render_BeginNextFrame(false);
    fake.calls.clear();
    Quad(kTexture);
    DrawPending();
    EXPECT_EQ(fake.Count("SetBindGroup"), 1u) << frame;
    EXPECT_EQ(fake.Count("SetPipeline"), 1u) << frame;
    made.push_back(fake.Count("CreateBindGroup "));
    EXPECT_FALSE(GetCurrentShader()->uniformsDirty);
  }
  // The set-up's frame used the first buffer; the next frame takes a second one with a bind group of its
  // own, and from then on the two alternate and their bind groups are found.
  EXPECT_EQ(made, (std::vector<size_t>{1, 0, 0, 0}));
}

TEST_F(RenderCommitTest, PipelinesFollowTheStateCodes) {
  struct Case {
    const char* name;
    void (*set)();
    const char* expected;
  };
  const Case cases[] = {
      {"reverse subtract is the device's subtract", [] { SetBlendMode(5); }, "blend=2,5,2/2,5,2"},
      {"add", [] { SetBlendMode(1); }, "blend=1,5,2/1,5,2"},
      {"max", [] { SetBlendMode(2); }, "blend=1,5,4/1,5,4"},
      {"cull counter-clockwise", [] { SetCullMode(2); }, "cull=3"},
      {"line strip", [] { GetGPUState().primitive_type = 3; GetGPUState().dirty |= GPUStateBit::kPrimitiveType; GetGPUState().hash_stale = true; }, "topology=3"},
  };
  for (const Case& c : cases) {
    SetBlendMode(0);
    SetCullMode(0);
    CommitCalls();
    c.set();
    CommitCalls();
    const Calls made = Lines("CreateRenderPipeline");
    ASSERT_EQ(made.size(), 1u) << c.name;
    EXPECT_NE(made[0].find(c.expected), std::string::npos) << c.name << ": " << made[0];
  }

  // Stencil increment and decrement wrap; 7 and 8 clamp. Depth-stencil state needs a target with depth.
  SetRenderTarget(0, kBackBufferId, -1);
  SetStencilEnable(true);
  SetStencilFunc(3);
  SetStencilPass(4);
  SetStencilFail(5);
  SetStencilDepthFail(7);
  CommitCalls();
  const Calls stencil = Lines("CreateRenderPipeline");
  ASSERT_EQ(stencil.size(), 1u);
  EXPECT_NE(stencil[0].find("stencil=3,8,5,7"), std::string::npos) << stencil[0];
}

// The default program's fragment stage, by module label, in the pipeline each commit leaves set: the plain
// stage only while the alpha test, the fog and slot 0's mip bias are all off, whichever of them changes.
TEST_F(RenderCommitTest, TheDefaultProgramDrawsWithThePlainFragmentStageOnlyWithAlphaTestFogAndMipBiasOff) {
  std::map<std::string, std::string> module_labels, pipeline_fragments;
  std::string current;
  const auto read_calls = [&] {
    for (const std::string& c : fake.calls) {
      char handle[32] = {}, label[64] = {}, fragment[32] = {};
      if (std::sscanf(c.c_str(), "CreateShaderModule %31s %63s", handle, label) == 2) module_labels[handle] = label;
      if (std::sscanf(c.c_str(), "CreateRenderPipeline %31s", handle) == 1) {
        const size_t at = c.find(" fragment=");
        if (at != std::string::npos && std::sscanf(c.c_str() + at, " fragment=%31s", fragment) == 1) {
          pipeline_fragments[handle] = fragment;
        }
      }
      if (std::sscanf(c.c_str(), "SetPipeline %31s", handle) == 1) current = handle;
    }
  };
  const auto stage = [&] {
    read_calls();
    return module_labels[pipeline_fragments[current]];
  };
  // The first batch's pipeline reaches the pass with its draw.
  DrawPending();
  GetRenderDevice().draw_queue.EncodeAndSync();
  EXPECT_EQ(stage(), "render_frag_plain") << "the default state";
  struct Case {
    const char* name;
    void (*set)();
    const char* label;
  };
  const Case cases[] = {
      {"alpha test on", [] { SetAlphaTestEnable(true); }, "render_frag"},
      {"alpha test off again", [] { SetAlphaTestEnable(false); }, "render_frag_plain"},
      {"alpha reference alone", [] { SetAlphaTestRef(40); }, "render_frag_plain"},
      {"fog on", [] { GPUState s = GetGPUState(); s.fog_enable = true; SetGPUState(s); }, "render_frag"},
      {"fog off", [] { GPUState s = GetGPUState(); s.fog_enable = false; SetGPUState(s); }, "render_frag_plain"},
      {"slot 0's mip bias", [] { SetSamplerMipBias(0, 0.5f); }, "render_frag"},
      {"slot 0's mip bias back to 0", [] { SetSamplerMipBias(0, 0.0f); }, "render_frag_plain"},
      {"another slot's mip bias", [] { SetSamplerMipBias(1, 0.5f); }, "render_frag_plain"},
  };
  for (const Case& c : cases) {
    c.set();
    CommitCalls();
    EXPECT_EQ(stage(), c.label) << c.name;
  }
}

// Fog values, the alpha reference and function and the stencil reference reach the shaders as uniforms or the
// pass as its reference: no change of them makes a pipeline, also when a change that looks the pipeline up
// again comes with them.
TEST_F(RenderCommitTest, UniformValuesOfTheStateMakeNoPipelineOfTheirOwn) {
  GPUState fogged = GetGPUState();
  fogged.fog_enable = true;
  SetGPUState(fogged);
  SetAlphaTestEnable(true);
  CommitCalls();
  const size_t pipelines = fake.Live("pipeline").size();
  for (int32_t k = 1; k <= 8; ++k) {
    GPUState s = GetGPUState();
    s.fog_colour = 0x102030u * static_cast<uint32_t>(k);
    s.fog_start = static_cast<float>(k);
    s.fog_end = static_cast<float>(100 + k);
    SetGPUState(s);
    SetAlphaTestRef(10 * k);
    SetAlphaTestFunc(1 + k % 7);
    SetStencilRef(k);
    SetAlphaTestEnable(k % 2 == 0);  // looks the pipeline up again each time
    SetAlphaTestEnable(true);
    CommitCalls();
  }
  EXPECT_EQ(fake.Live("pipeline").size(), pipelines);
}

TEST_F(RenderCommitTest, TheFiveHundredAndThirteenthPipelineEmptiesTheCache) {
  // Each write mask makes a pipeline of its own; the first batch made one already.
  for (uint32_t mask = 1; mask < 512; ++mask) {
    SetStencilWriteMask(mask);
    CommitCalls();
  }
  EXPECT_EQ(GetRenderDevice().commit.pipeline_count, 512);
  EXPECT_EQ(fake.Live("pipeline").size(), 512u);
  SetStencilWriteMask(100000);
  CommitCalls();
  EXPECT_EQ(GetRenderDevice().commit.pipeline_count, 1);
  EXPECT_EQ(fake.Live("pipeline").size(), 1u);
  // An emptied cache makes the old states again.
  SetStencilWriteMask(1);
  CommitCalls();
  EXPECT_EQ(fake.Count("CreateRenderPipeline"), 1u);
}

TEST_F(RenderCommitTest, ProgramsPastSixteenSamplersRaiseAndChangeNothing) {
  // Raised errors are read back from this runtime's VM.
  if (scope.runtime().vm_state == nullptr) scope.runtime().vm_state = new VMState;
  GCHeap::Create(0);
  ShaderReflection vertex, fragment;
  vertex.blocks = {{"zt_Global", 0, 0, 0, 64}};
  for (int i = 0; i < 17; ++i) fragment.samplers.push_back({fmt::format("s{}", i), 0, static_cast<uint32_t>(i + 1)});
  fragment.samplerCount = 17;
  auto program = CreateShaderProgram("", "v", 1, kShaderFormatWGSL, "", "f", 1, kShaderFormatWGSL, vertex, fragment);
  SetShader(program.get());
  FlushBatch(false);
  const uint32_t dirty = GetGPUState().dirty;
  EXPECT_THROW(CommitRenderState(), ZTScriptException);
  EXPECT_EQ(ThrownMessage(), "Invalid sampler index");
  EXPECT_EQ(GetGPUState().dirty, dirty) << "the bits stay for the next try";
  SetShader(nullptr);
  GCHeap::Destroy(true);
}

TEST_F(RenderCommitTest, ShaderModulesFromWgslAndSpirvAndNoneFromOtherFormats) {
  ShaderReflection vertex, fragment;
  vertex.blocks = {{"zt_Global", 0, 0, 0, 64}};
  static const uint32_t kWords[5] = {0x07230203, 0, 0, 0, 0};
  auto spirv = CreateShaderProgram(kWords, "spirv_vert", sizeof kWords, kShaderFormatSPIRV, kWords, "spirv_frag",
                                   sizeof kWords, kShaderFormatSPIRV, vertex, fragment);
  SetShader(spirv.get());
  CommitCalls();
  const Calls modules = Lines("CreateShaderModule");
  ASSERT_EQ(modules.size(), 2u);
  EXPECT_NE(modules[0].find("spirv_vert spirv words=5 options=1"), std::string::npos) << modules[0];

  auto odd = CreateShaderProgram("", "odd_vert", 1, 3, "", "odd_frag", 1, kShaderFormatWGSL, vertex, fragment);
  SetShader(odd.get());
  ::testing::internal::CaptureStderr();
  Quad(kTexture);
  const std::string logged = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(logged.find("Shader stage odd_vert has format 3"), std::string::npos) << logged;
  fake.calls.clear();
  DrawPending();
  EXPECT_EQ(fake.Count("Draw"), 0u) << "the batch is dropped";
  SetShader(nullptr);
  Quad(kTexture);
  DrawPending();
  EXPECT_EQ(fake.Count("Draw"), 1u) << "the default shader draws again";
  ForgetShaderProgram(*odd);
  ForgetShaderProgram(*spirv);
  EXPECT_EQ(fake.Live("shader").size(), 2u) << "only the default program's modules are left";
}

TEST_F(RenderCommitTest, FloatTexturesSampleWithoutFiltering) {
  Render_CreateRenderTarget(500, 16, 16, 16, 16, 15);
  fake.calls.clear();
  Quad(500);
  FlushBatch(false);
  const Calls layouts = Lines("CreateBindGroupLayout");
  ASSERT_EQ(layouts.size(), 1u);
  EXPECT_NE(layouts[0].find("0:sampler3 1:texture3"), std::string::npos) << layouts[0];
  const Calls samplers = Lines("CreateSampler");
  ASSERT_EQ(samplers.size(), 1u);
  EXPECT_NE(samplers[0].find("filters=1,1,1"), std::string::npos) << samplers[0];
}

// Values scripts may store but the device refuses reach the sampler clamped; the slot keeps them as set.
TEST_F(RenderCommitTest, SamplersGetTheNearestValuesTheDeviceAccepts) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    float min_mip, max_mip;
    int32_t aniso, mip_filter, min_filter;
    const char* expected;
  } rows[] = {
      {nan, -3, 16, 0, 1, "lod=0..0 aniso=1"},       // NaN and negative levels; a point mip filter
      {2, 1, 40, 1, 1, "lod=2..2 aniso=16"},         // maximum below minimum; anisotropy past 16
      {-1, nan, 0, 1, 1, "lod=0..0 aniso=1"},        // anisotropy below 1
      {0.5f, 8, 4, 1, 0, "lod=0.5..8 aniso=1"},      // a point minification filter
      {1, 4, 8, 1, 1, "lod=1..4 aniso=8"},           // valid values pass unchanged
  };
  SetSamplerMagFilter(0, 1);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.expected);
    SetSamplerMinMip(0, row.min_mip);
    SetSamplerMaxMip(0, row.max_mip);
    SetSamplerMaxAniso(0, row.aniso);
    SetSamplerMipFilter(0, row.mip_filter);
    SetSamplerMinFilter(0, row.min_filter);
    fake.calls.clear();
    Quad(kTexture);
    FlushBatch(false);
    const Calls samplers = Lines("CreateSampler");
    ASSERT_EQ(samplers.size(), 1u);
    EXPECT_NE(samplers[0].find(row.expected), std::string::npos) << samplers[0];
  }
  SetSamplerMaxAniso(0, 40);
  EXPECT_EQ(GetSamplerSlot(0).max_aniso, 40);
}

TEST_F(RenderCommitTest, ATextureTheStoreLacksIsDrawnWhite) {
  fake.calls.clear();
  Quad(kTexture + 40);
  FlushBatch(false);
  const Calls groups = Lines("CreateBindGroup ");
  ASSERT_EQ(groups.size(), 1u);
  const uintptr_t white = reinterpret_cast<uintptr_t>(GetRenderDevice().commit.white_view);
  ASSERT_NE(white, 0u);
  EXPECT_NE(groups[0].find(fmt::format("1:view={:#x}", white)), std::string::npos) << groups[0];
}

TEST_F(RenderCommitTest, BindGroupsAgeOutAfterTwoPeriods) {
  FlushBatch(true);
  const size_t made = fake.Live("bindgroup").size();
  ASSERT_GE(made, 1u);
  for (int frame = 0; frame < 240; ++frame) Render_AgeFrameResources();
  EXPECT_EQ(fake.Live("bindgroup").size(), 0u);
  Render_EndFrame();
  Render_BeginNextFrame(false);
  fake.calls.clear();
  Quad(kTexture);
  EXPECT_EQ(fake.Count("CreateBindGroup "), 1u) << "made again once aged out";
  Render_ClearBindGroupCache();
  EXPECT_EQ(fake.Live("bindgroup").size(), 1u) << "the waiting quad's group, until its pass has drawn it";
  FlushBatch(true);
  EXPECT_EQ(fake.Live("bindgroup").size(), 0u);
}

TEST_F(RenderCommitTest, GlobalValuesAndLightColoursReachTheStore) {
  ShaderProgram& program = *GetCurrentShader();
  const float fog_start[1] = {42.0f};
  SetGlobalShaderFloats("zt_FogStart", fog_start, 1);
  SetGlobalShaderFloats("not_declared", fog_start, 1);
  CommitCalls();
  const int32_t handle = program.FindUniform("zt_FogStart");
  const ResolvedUniform r = program.ResolveUniform(handle);
  float stored = 0;
  std::memcpy(&stored, program.uniformStore.get() + r.offset, 4);
  EXPECT_EQ(stored, 42.0f);
  EXPECT_EQ(GetGlobalShaderValues().floats.byteOffsets[1], -1);

  LightingValues& lights = GetLightingValues();
  lights.colour[2] = {1.0f, 0.5f, 0.25f, 1.0f};
  lights.enable[2] = 0.5f;
  lights.changed = true;
  EXPECT_EQ(GetLightColours()[2][0], 0.0f) << "lighting off: all colours zero";
  lights.enabled = 1.0f;
  lights.changed = true;
  EXPECT_EQ(GetLightColours()[2], (std::array<float, 4>{0.5f, 0.25f, 0.125f, 0.5f}));
}

// A program whose fragment stage declares a vec4 "u_tint", a float "u_after" behind it and a sampled
// texture "u_lut".
std::unique_ptr<ShaderProgram> GlobalsProgram() {
  ShaderReflection vertex, fragment;
  vertex.blocks = {{"zt_Global", 0, 0, 0, 64}};
  vertex.blockCount = 1;
  fragment.blocks = {{"zt_Global", 0, 1, 0, 32}};
  fragment.blockCount = 1;
  UniformMemberInfo tint, after;
  tint.name = "u_tint";
  tint.elementSize = 16;
  after.name = "u_after";
  after.offset = 16;
  after.elementSize = 4;
  fragment.members = {tint, after};
  fragment.memberCount = 2;
  fragment.samplers = {{"u_lut", 0, 2}};
  fragment.samplerCount = 1;
  fragment.textures = {{"u_lut", 0, 3}};
  fragment.textureCount = 1;
  auto program = CreateShaderProgram("", "v", 1, kShaderFormatWGSL, "", "f", 1, kShaderFormatWGSL, vertex, fragment);
  program->CacheBuiltinUniforms();
  return program;
}

std::vector<float> StoredFloats(const ShaderProgram& program, const char* name, size_t count) {
  const ResolvedUniform r = program.ResolveUniform(program.FindUniform(name));
  std::vector<float> out(count);
  if (r.offset >= 0) std::memcpy(out.data(), program.uniformStore.get() + r.offset, count * 4);
  return out;
}

// Names set while a program stays bound reach it at the next commit; tables store in place whatever the
// lengths; a value list longer than its uniform is clipped to the uniform, not refused or spilled.
TEST_F(RenderCommitTest, GlobalValuesStoreInPlaceAndClipToTheirUniform) {
  auto program = GlobalsProgram();
  SetShader(program.get());
  Quad(kTexture);
  FlushBatch(false);

  const float after[1] = {7.0f};
  SetGlobalShaderFloats("u_after", after, 1);
  const float tint[4] = {0.25f, 0.5f, 0.75f, 1.0f};
  SetGlobalShaderFloats("u_tint", tint, 4);
  Quad(kTexture);
  FlushBatch(false);
  EXPECT_EQ(StoredFloats(*program, "u_tint", 4), (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));
  EXPECT_EQ(StoredFloats(*program, "u_after", 1)[0], 7.0f);

  const float three[3] = {1, 2, 3};
  for (int i = 0; i < 50; ++i) {
    SetGlobalShaderFloats("u_tint", three, 3);
    SetGlobalShaderFloats("u_tint", tint, 1);
  }
  EXPECT_EQ(GetGlobalShaderValues().floats.values.size(), 2u) << "one word each for u_after and u_tint";

  const std::vector<float> flood(1000000, 9.0f);
  SetGlobalShaderFloats("u_tint", flood.data(), static_cast<uint32_t>(flood.size()));
  Quad(kTexture);
  FlushBatch(false);
  EXPECT_EQ(StoredFloats(*program, "u_tint", 4), (std::vector<float>{9, 9, 9, 9}));
  EXPECT_EQ(StoredFloats(*program, "u_after", 1)[0], 7.0f) << "the neighbour is not overwritten";
  SetShader(nullptr);
}

// A global texture brings its own sampler record into the slot it is bound to; an id with no texture
// binds as it is and leaves the slot's settings alone.
TEST_F(RenderCommitTest, AGlobalTextureBindsWithItsOwnSamplerSettings) {
  auto program = GlobalsProgram();
  const int32_t slot = Shader_GetSamplerIndex(*program, "u_lut");
  ASSERT_GE(slot, 0);
  TextureSlot entry;
  entry.SetSize(4, 4);
  auto texture = std::make_unique<Texture>();
  texture->sampler.address_u = texture->sampler.address_v = 1;
  texture->sampler.mag_filter = texture->sampler.min_filter = 0;
  texture->sampler.mip_bias = 0.5f;
  TextureTable_Insert(901, entry, std::move(texture));

  SetShader(program.get());
  SetGlobalShaderTexture("u_lut", 901);
  Quad(kTexture);
  FlushBatch(false);
  const SamplerState& s = GetSamplerSlot(static_cast<uint32_t>(slot));
  EXPECT_EQ(s.texture_id, 901);
  EXPECT_EQ(s.index, slot);
  EXPECT_EQ(std::vector<int32_t>({s.address_u, s.address_v, s.mag_filter, s.min_filter}),
            std::vector<int32_t>({1, 1, 0, 0}));
  EXPECT_EQ(s.mip_bias, 0.5f);

  SetSamplerMagFilter(static_cast<uint32_t>(slot), 1);
  SetGlobalShaderTexture("u_lut", 777);  // registered nowhere
  Quad(kTexture);
  FlushBatch(false);
  EXPECT_EQ(GetSamplerSlot(static_cast<uint32_t>(slot)).texture_id, 777);
  EXPECT_EQ(GetSamplerSlot(static_cast<uint32_t>(slot)).mag_filter, 1) << "no record to copy";
  SetShader(nullptr);
}

}  // namespace
}  // namespace zt

namespace zt {
namespace {

TEST_F(RenderCommitTest, VertexBuffersDrawOnTheDeviceWithTheirOwnCommit) {
  DefaultVertex vertices[3] = {{0, 0, 0, 0, 0, 0xFFFFFFFF}, {8, 0, 0, 1, 0, 0xFFFFFFFF}, {0, 8, 0, 0, 1, 0xFFFFFFFF}};
  IVertexBuffer* buffer = IVertexBuffer::Create(vertices, sizeof vertices);
  const uintptr_t handle = reinterpret_cast<uintptr_t>(*buffer->GetBuffer());
  ASSERT_NE(handle, 0u);
  EXPECT_EQ(std::memcmp(fake.Bytes(handle).data(), vertices, sizeof vertices), 0);
  FlushBatch(true);
  fake.calls.clear();
  static_cast<VertexBuffer*>(buffer)->Draw(1, 2, *GetDefaultVertexFormat(), 5, kTexture);
  EXPECT_EQ(fake.Calls("SetVertexBuffer"), Calls{fmt::format("SetVertexBuffer 0 {:#x} 24 48", handle)});
  EXPECT_EQ(fake.Calls("Draw"), Calls{"Draw 2 1 0 0"});
  const Calls pipelines = fake.Calls("CreateRenderPipeline");
  ASSERT_EQ(pipelines.size(), 1u);
  EXPECT_NE(pipelines[0].find("topology=5"), std::string::npos) << pipelines[0];
  delete buffer;
  EXPECT_EQ(fake.Count(fmt::format("DestroyBuffer {:#x}", handle)), 1u);
}

}  // namespace
}  // namespace zt

namespace zt {
namespace {

TEST_F(RenderCommitTest, MipmapsAreMadeOnceByAComputePassOfEightByEightGroups) {
  const int32_t id = TextureFactory::CreateDeferredPage(NewRuntimeTextureId(), 256, 64, 0);
  std::vector<uint8_t> pixels(256 * 64 * 4, 0x80);
  fake.calls.clear();
  Render_UploadTexture(static_cast<int32_t>(id), pixels.data(), 256, 64);
  // The upload goes through the queue in rows 256-byte aligned: 256 texels of 4 bytes.
  EXPECT_EQ(fake.Count("WriteTexture"), 1u);
  EXPECT_NE(fake.Calls("WriteTexture")[0].find("row=1024 "), std::string::npos);

  fake.calls.clear();
  EXPECT_FALSE(GenerateMipmaps(static_cast<int32_t>(id), 2)) << "mode 2 skips an unmarked texture";
  EXPECT_FALSE(GenerateMipmaps(static_cast<int32_t>(id), 0));
  EXPECT_TRUE(GenerateMipmaps(static_cast<int32_t>(id), 1));
  const Calls textures = fake.Calls("CreateTexture");
  ASSERT_EQ(textures.size(), 1u);
  EXPECT_NE(textures[0].find("256x64 format=18 samples=1 usage=0xf mips=7"), std::string::npos) << textures[0];
  EXPECT_EQ(fake.Calls("Dispatch"),
            (Calls{"Dispatch 16 4 1", "Dispatch 8 2 1", "Dispatch 4 1 1", "Dispatch 2 1 1", "Dispatch 1 1 1",
                   "Dispatch 1 1 1"}));
  EXPECT_EQ(fake.Calls("CreateComputePipeline").size(), 1u);
  fake.calls.clear();
  EXPECT_FALSE(GenerateMipmaps(static_cast<int32_t>(id), 1)) << "a second call does nothing";
  EXPECT_EQ(fake.Count("Dispatch"), 0u);

  // One texel high: no level to make. A marked texture in mode 2 gets its levels.
  const int32_t thin = TextureFactory::CreateDeferredPage(NewRuntimeTextureId(), 1, 256, 0);
  Render_UploadTexture(static_cast<int32_t>(thin), pixels.data(), 1, 256);
  EXPECT_FALSE(GenerateMipmaps(static_cast<int32_t>(thin), 1));
  const int32_t marked = TextureFactory::CreateFromPixels(NewRuntimeTextureId(), 16, 16, pixels.data(), 16 * 16 * 4,
                                                          kTextureCreateMarked, kTextureFormatRGBA8);
  Render_UploadTexture(static_cast<int32_t>(marked), pixels.data(), 16, 16);
  EXPECT_TRUE(GenerateMipmaps(static_cast<int32_t>(marked), 2));
  // A render target is never mipmapped.
  EXPECT_FALSE(GenerateMipmaps(kBackBufferId, 1));
}

TEST_F(RenderCommitTest, TargetsAreMadeOncePerIdAndHostileRectanglesAreRefused) {
  Render_CreateRenderTarget(700, 32, 32, 32, 32, 6);
  const GPUTextureEntry* first = FindGPUTexture(700);
  ASSERT_NE(first, nullptr);
  const wgpu::Texture texture = first->texture;
  Render_CreateRenderTarget(700, 64, 64, 64, 64, 6);
  EXPECT_EQ(FindGPUTexture(700)->texture, texture);
  EXPECT_EQ(FindGPUTexture(700)->width, 32);
  Render_PurgeTexture(700);
  EXPECT_EQ(FindGPUTexture(700), nullptr);
  EXPECT_EQ(FindGPUTexture(700 | kDepthTwinBit), nullptr);
  Render_CreateRenderTarget(700, 64, 64, 64, 64, 6);
  EXPECT_EQ(FindGPUTexture(700)->width, 64);

  // Format 11 has no device format: refused with a line, nothing made.
  ::testing::internal::CaptureStderr();
  Render_CreateRenderTarget(701, 8, 8, 8, 8, 11);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("Render target 701 asks for format 11"), std::string::npos);
  EXPECT_EQ(FindGPUTexture(701), nullptr);

  // Depth off: no twin.
  GetRenderDevice().surface_depth_enabled = false;
  Render_CreateRenderTarget(702, 8, 8, 8, 8, 6);
  EXPECT_EQ(FindGPUTexture(702 | kDepthTwinBit), nullptr);
  EXPECT_EQ(FindRenderTarget(702)->depth_view, nullptr);
  GetRenderDevice().surface_depth_enabled = true;

  // Antialiasing 4: both textures, a four-sample twin.
  GetRenderDevice().antialias_level = 4;
  Render_CreateRenderTarget(703, 8, 8, 8, 8, 6);
  EXPECT_NE(FindGPUTexture(703)->msaa_texture, nullptr);
  EXPECT_EQ(FindGPUTexture(703)->sample_count, 4);
  EXPECT_EQ(FindGPUTexture(703 | kDepthTwinBit)->sample_count, 4);
  GetRenderDevice().antialias_level = 0;

  // Negative sizes and rectangles past 2^31 bytes are refused before anything is allocated.
  FlushBatch(true);
  fake.calls.clear();
  std::vector<uint8_t> small(16);
  EXPECT_FALSE(Render_WriteTextureRegion(700, small.data(), 0, 0, -1, 4));
  EXPECT_FALSE(Render_WriteTextureRegion(700, small.data(), 0, 0, 65536, 65536));
  EXPECT_FALSE(Render_ReadPixels(700, small.data(), 0, 0, 65536, 65536));
  EXPECT_FALSE(Render_ReadPixels(700, small.data(), 0, 0, 4, -4));
  EXPECT_FALSE(Render_ReadPixels(700, small.data(), 100, 100, 2, 2)) << "wholly outside";
  EXPECT_EQ(fake.Count("CreateBuffer"), 0u);
  // A 3-texel row goes through the queue in a row of 64 texels (256 bytes).
  EXPECT_TRUE(Render_WriteTextureRegion(700, small.data(), 2, 3, 3, 1));
  ASSERT_EQ(fake.Count("WriteTexture"), 1u);
  EXPECT_NE(fake.Calls("WriteTexture")[0].find("row=256 "), std::string::npos);
  EXPECT_NE(fake.Calls("WriteTexture")[0].find("at=2,3 3x1"), std::string::npos);
  Render_DestroyTexture(-5);
  Render_DestroyTexture(700);
  EXPECT_EQ(FindGPUTexture(700), nullptr);

  // A second upload of an id keeps its copy; float textures take rows of 4x4 float blocks.
  const int32_t id = NewRuntimeTextureId();
  Render_UploadTexture(id, small.data(), 2, 2);
  const wgpu::Texture uploaded = FindGPUTexture(id)->texture;
  fake.calls.clear();
  Render_UploadTexture(id, small.data(), 2, 2);
  EXPECT_EQ(FindGPUTexture(id)->texture, uploaded);
  EXPECT_EQ(fake.Count("CopyBufferToTexture"), 0u);
  const int32_t floats = Render_CreateFloatTexture(8);
  ASSERT_GE(floats, 0);
  EXPECT_EQ(FindGPUTexture(floats)->width, 512);
  std::vector<float> rows(16 * 2 * 3, 1.0f);
  Render_WriteFloatTextureRows(floats, 5, 3, rows.data(), 2);
  EXPECT_EQ(fake.Calls("WriteTexture").size(), 1u);
  EXPECT_NE(fake.Calls("WriteTexture")[0].find(" 384"), std::string::npos);
  Render_WriteFloatTextureRows(floats, 7, 3, rows.data(), 2);
  EXPECT_EQ(fake.Calls("WriteTexture").size(), 1u) << "rows past the texture write nothing";

  // With rendering disabled every copy answers true and does nothing.
  GetRenderDevice().rendering_disabled = true;
  fake.calls.clear();
  EXPECT_TRUE(Render_WriteTextureRegion(id, small.data(), 0, 0, 2, 2));
  EXPECT_TRUE(Render_ReadPixels(id, small.data(), 0, 0, 2, 2));
  Render_CreateRenderTarget(704, 8, 8, 8, 8, 6);
  EXPECT_EQ(FindGPUTexture(704), nullptr);
  EXPECT_TRUE(fake.calls.empty());
  GetRenderDevice().rendering_disabled = false;
}

}  // namespace
}  // namespace zt
