// Shader programs: the default program's store layout and handles, queued uniform writes and where they
// land, the packed-array rule, the built-in uniforms, and reflections that try to write past their block.
#include "gfx/shader_program.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gfx/render_state.h"
#include "gfx/vertex_buffers.h"
#include "render_test_support.h"

namespace zt {
namespace {

using test::RenderTest;

// The defaults stand for a plain value, copied as it comes. The tests pass an element size and a
// marker of 0 or more when a write should be spread over array elements.
UniformMemberInfo Member(const std::string& name, uint32_t offset, uint32_t element_size = 0, int32_t marker = -1) {
  UniformMemberInfo member;
  member.name = name;
  member.offset = offset;
  member.elementSize = element_size;
  member.arrayMarker = marker;
  return member;
}

// Gives the stage a single block and leaves the sampler count as ShaderReflection sets it, so a
// test that needs samplers has to set samplerCount on the result.
ShaderReflection Stage(const std::string& block_name, uint32_t block_size, std::vector<UniformMemberInfo> members) {
  ShaderReflection r;
  r.blockCount = 1;
  r.blocks = {{block_name, 0, 0, 0, block_size}};
  r.members = std::move(members);
  return r;
}

// Builds the program from reflections alone, with null code of size 0. The built-in uniforms are
// cached before it is returned, so callers can write by handle or apply the queue straight away.
std::unique_ptr<ShaderProgram> Program(const ShaderReflection& vertex, const ShaderReflection& fragment) {
  auto program = CreateShaderProgram(nullptr, "test_vert", 0, kShaderFormatWGSL, nullptr, "test_frag", 0,
                                     kShaderFormatWGSL, vertex, fragment);
  program->CacheBuiltinUniforms();
  return program;
}

// The offset counts bytes from the start of the whole store, so a fragment uniform needs its
// stage's base added. Copying the bytes avoids any alignment or aliasing trouble, but nothing
// checks that offset + 4 stays within the store.
float FloatAt(const ShaderProgram& program, size_t offset) {
  float value;
  std::memcpy(&value, program.uniformStore.get() + offset, 4);
  return value;
}

// Scans to the end of the store, padding between the stages included, which is how the tests
// notice a stray write. An offset at or past the end yields true without looking at a byte.
bool ZeroFrom(const ShaderProgram& program, size_t offset) {
  for (size_t i = offset; i < program.uniformStoreSize; ++i) {
    if (program.uniformStore[i] != 0) return false;
  }
  return true;
}

TEST_F(RenderTest, DefaultProgramLaysOutItsStoreAndHandles) {
  CreateDefaultShader(0, 0, 320, 200, false);
  ShaderProgram& program = *GetDefaultShader();
  // Each stage's block takes a multiple of 256 bytes: the fragment block starts at 768 and takes
  // 256 more, giving 1024.
  EXPECT_EQ(program.uniformStoreSize, 1024u);
  EXPECT_STREQ(program.vertex.label, "render_vert");
  EXPECT_STREQ(program.fragment.label, "render_frag");
  // The code size counts the terminating zero, hence the + 1.
  EXPECT_EQ(program.vertex.codeSize, std::strlen(kDefaultVertexShaderWGSL) + 1);
  EXPECT_EQ(program.fragment.codeSize, std::strlen(kDefaultFragmentShaderWGSL) + 1);

  // Handles number the members of a stage's global block in order, from 0 for the vertex stage and
  // from 1000 for the fragment stage. A name found in neither gives -1.
  const std::pair<const char*, int32_t> handles[] = {
      {"zt_Matrices", 0},      {"zt_LightingEnabled", 1},  {"zt_VS_FogEnabled", 2},     {"zt_FogStart", 3},
      {"zt_RcpFogRange", 4},   {"zt_AmbientColour", 5},    {"zt_Lights_Direction", 6},  {"zt_Lights_PosRange", 7},
      {"zt_Lights_Colour", 8}, {"zt_MipBias", 1000},       {"zt_AlphaTestEnabled", 1001}, {"zt_AlphaRefValue", 1002},
      {"zt_PS_FogEnabled", 1003}, {"zt_FogColour", 1004}, {"zt_Unknown", -1},
  };
  for (const auto& [name, handle] : handles) EXPECT_EQ(Shader_GetUniform(program, name), handle) << name;
  // Resolved offsets are relative to the whole store, not to the stage: zt_FogColour sits 80 bytes
  // into the fragment block, so 768 + 80 = 848. Handles past the last member, or negative, resolve
  // to -1.
  EXPECT_EQ(program.ResolveUniform(1000).offset, 768);
  EXPECT_EQ(program.ResolveUniform(1004).offset, 848);
  EXPECT_EQ(program.ResolveUniform(7).offset, 480);
  EXPECT_EQ(program.ResolveUniform(1005).offset, -1);
  EXPECT_EQ(program.ResolveUniform(-3).offset, -1);
  EXPECT_EQ(Shader_GetSamplerIndex(program, "zt_BaseTexture"), 0);
  EXPECT_EQ(Shader_GetSamplerIndex(program, "zt_Other"), -1);

  program.CacheBuiltinUniforms();
  EXPECT_EQ(program.vertexGlobalOffset, 0);
  EXPECT_EQ(program.fragmentGlobalOffset, 768);
  EXPECT_EQ(program.samplerTotal, 1);
  EXPECT_EQ(program.baseTextureSampler, 0);
}

TEST_F(RenderTest, DefaultShaderStartsTheRenderState) {
  CreateDefaultShader(10, 20, 320, 200, false);
  const GPUState& state = GetGPUState();
  EXPECT_EQ(state.shader, GetDefaultShader());
  ASSERT_NE(state.vertex_format, nullptr);
  EXPECT_EQ(state.vertex_format, GetDefaultVertexFormat());
  EXPECT_EQ(state.vertex_format->stride, 24u);
  EXPECT_EQ(GetDefaultGPUState().shader, GetDefaultShader());
  // Slots 0 and 15 are the two ends of the range that the built-in mip biases cover.
  for (uint32_t slot : {0u, 15u}) {
    SCOPED_TRACE(slot);
    EXPECT_EQ(GetSamplerSlot(slot).index, static_cast<int32_t>(slot));
    EXPECT_EQ(GetSamplerSlot(slot).mag_filter, 0);
    EXPECT_EQ(GetSamplerSlot(slot).mip_filter, 0);
    EXPECT_EQ(GetSamplerSlot(slot).dirty, 0x800u | 0x4u | 0x8u | 0x40u);
  }
  EXPECT_EQ(RenderDirtyFlags(), 0xFFFu);
  Matrix44 wvp;
  GetMatrix(kMatrixWorldViewProjection, &wvp);
  EXPECT_EQ(wvp.m, kIdentityMatrix);
  EXPECT_EQ(GetViewport().x, 10);
  EXPECT_EQ(GetViewport().height, 200);
}

TEST_F(RenderTest, AStageWithoutAGlobalBlockYieldsNoHandles) {
  // Only members of a block called zt_Global get handles. The vertex stage's "a" is therefore
  // passed over and the name resolves to the fragment's 1000, not 0, while "b" is found nowhere.
  auto program = Program(Stage("Other", 32, {Member("a", 0), Member("b", 16)}), Stage("zt_Global", 32, {Member("a", 0)}));
  EXPECT_EQ(Shader_GetUniform(*program, "a"), 1000);
  EXPECT_EQ(Shader_GetUniform(*program, "b"), -1);
}

TEST_F(RenderTest, QueuedWritesKeepSixtyFourBytesInlineAndFreeLargerOnesAtTheCommit) {
  CreateDefaultShader(0, 0, 640, 480, true);
  ShaderProgram& program = *GetDefaultShader();
  program.CacheBuiltinUniforms();
  std::vector<uint8_t> bytes(65);
  // Counting from 1 keeps every byte non-zero, so a range of the store that was never written
  // can't pass the comparisons below.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i + 1);
  // Cleared so that the flag checked after the queueing can only come from the queueing itself.
  RenderDirtyFlags() = 0;
  // 64 bytes is the largest write held inline and 65 the smallest that is not. The targets don't
  // overlap: handle 6 covers 352 to 416, handle 7 covers 480 to 545.
  QueueUniformUpdate(6, bytes.data(), 64);
  QueueUniformUpdate(7, bytes.data(), 65);
  QueueUniformUpdate(-1, bytes.data(), 4);  // nothing
  ASSERT_EQ(PendingUniformUpdates().size(), 2u);
  EXPECT_TRUE(PendingUniformUpdates()[0].is_inline());
  EXPECT_FALSE(PendingUniformUpdates()[1].is_inline());
  EXPECT_EQ(PendingUniformUpdates()[1].resolved.offset, 480);
  EXPECT_EQ(RenderDirtyFlags(), 0x100u);

  ApplyQueuedUniformUpdates(program);
  EXPECT_TRUE(PendingUniformUpdates().empty());
  EXPECT_EQ(std::memcmp(program.uniformStore.get() + 352, bytes.data(), 64), 0);
  EXPECT_EQ(std::memcmp(program.uniformStore.get() + 480, bytes.data(), 65), 0);
}

TEST_F(RenderTest, ComponentWritesQueueFourBytesPerComponent) {
  CreateDefaultShader(0, 0, 640, 480, true);
  SetShaderUniformF(1004, 2, 0.25f, 0.5f, 0.75f, 1.0f);
  // A component count above 4 is clamped, so 7 queues 4 * 4 = 16 bytes. A count of 0 queues
  // nothing, which is why three entries are expected from four calls.
  SetShaderUniformI(1004, 7, 1, 2, 3, 4);
  SetShaderUniformI(1004, 0, 1, 2, 3, 4);
  const float array[3] = {1, 2, 3};
  SetShaderUniformArray(1004, 3, array);
  const auto& pending = PendingUniformUpdates();
  ASSERT_EQ(pending.size(), 3u);
  EXPECT_EQ(pending[0].size(), 8u);
  EXPECT_EQ(pending[1].size(), 16u);
  EXPECT_EQ(pending[2].size(), 12u);

  ShaderProgram& program = *GetDefaultShader();
  program.CacheBuiltinUniforms();
  ApplyQueuedUniformUpdates(program);
  // All three writes start at 848 and are applied in queue order, so the array's 1, 2, 3 replace
  // the earlier floats and integers. Its third component is at 848 + 8 = 856.
  EXPECT_EQ(FloatAt(program, 848), 1.0f);  // the last write wins
  EXPECT_EQ(FloatAt(program, 856), 3.0f);
}

TEST_F(RenderTest, PackedArraysSpreadToASixteenByteStride) {
  auto program = Program(Stage("zt_Global", 64, {Member("positions", 0, 12, 2)}), {});
  const float packed[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // 24 bytes are two packed 12-byte elements, so the second moves from byte 12 to byte 16. The
  // fourth float of each 16-byte step is not written and keeps the store's zero.
  program->WriteUniformByHandle(0, packed, 24);
  const float spread[8] = {1, 2, 3, 0, 4, 5, 6, 0};
  EXPECT_EQ(std::memcmp(program->uniformStore.get(), spread, sizeof spread), 0);

  program->WriteUniformByHandle(0, packed, 32);  // already at the stride: copied as it is
  EXPECT_EQ(std::memcmp(program->uniformStore.get(), packed, sizeof packed), 0);
  EXPECT_TRUE(program->uniformsDirty);
}

TEST_F(RenderTest, AWriteQueuedUnderOneProgramLandsInTheCommittedOneByHandle) {
  auto a = Program(Stage("zt_Global", 64, {Member("x", 0), Member("y", 16)}), {});
  auto b = Program(Stage("zt_Global", 64, {Member("p", 0), Member("q", 32)}), {});
  SetShader(a.get());
  const float value = 42.0f;
  // Handle 1 is "y" at 16 in a but "q" at 32 in b. The write is queued while a is current and
  // committed to b, so it has to be resolved again there: reusing a's offset would put it at 16.
  QueueUniformUpdate(1, &value, 4);
  QueueUniformUpdate(5, &value, 4);  // resolves in neither program
  EXPECT_EQ(PendingUniformUpdates()[0].program, a.get());
  EXPECT_EQ(PendingUniformUpdates()[1].program, nullptr);
  ApplyQueuedUniformUpdates(*b);
  EXPECT_EQ(FloatAt(*b, 32), 42.0f);
  EXPECT_TRUE(ZeroFrom(*b, 36));
  EXPECT_TRUE(ZeroFrom(*a, 0));
  // The render state still points at a, which is destroyed when the test body ends, before
  // TearDown runs. Clearing it here keeps that pointer from dangling.
  SetShader(nullptr);
}

TEST_F(RenderTest, BuiltinUniformsFollowTheRenderState) {
  CreateDefaultShader(0, 0, 640, 480, true);
  GPUState& state = GetGPUState();
  state.fog_enable = true;
  state.fog_start = 10;
  state.fog_end = 20;
  state.fog_colour = 0x0000FF;
  // The reference is scaled from a byte to 0..1, so 51 / 255 gives the 0.2 expected at 768 + 68.
  // Likewise the fog range of 20 - 10 becomes 0.1 at 332, and the fog colour's low byte is red,
  // giving 1, 0 and an alpha of 1.
  SetAlphaTestRef(51);
  SetSamplerMipBias(0, 0.5f);
  ShaderProgram& program = *GetDefaultShader();
  WriteBuiltinUniforms(program, true);

  const std::pair<size_t, float> expected[] = {
      {0, 1.0f},          {4, 0.0f},           {256, 1.0f},  // view, then world-view-projection [4][0]
      {320, 0.0f},        {324, 1.0f},         {328, 10.0f}, {332, 0.1f},
      {768, 0.5f},        {768 + 64, 0.0f},    {768 + 68, 0.2f}, {768 + 72, 1.0f},
      {768 + 80, 1.0f},   {768 + 84, 0.0f},    {768 + 92, 1.0f},
  };
  for (const auto& [offset, value] : expected) EXPECT_FLOAT_EQ(FloatAt(program, offset), value) << offset;
  EXPECT_TRUE(program.builtinsCached);

  // Only what changed is written again.
  state.dirty = 0;
  // Dirty state is kept in three places: the GPU state, the render flags and each sampler slot.
  // All are cleared before the alpha test is enabled, so that this change alone is pending.
  RenderDirtyFlags() = 0;
  GetSamplerSlot(0).dirty = 0;
  // The marker is planted over the fog start and the first matrix element. Were either written
  // again, the 7 would be lost.
  const float marker = 7.0f;
  std::memcpy(program.uniformStore.get() + 328, &marker, 4);
  std::memcpy(program.uniformStore.get(), &marker, 4);
  SetAlphaTestEnable(true);
  WriteBuiltinUniforms(program, false);
  EXPECT_EQ(FloatAt(program, 768 + 64), 1.0f);
  EXPECT_EQ(FloatAt(program, 328), 7.0f);
  EXPECT_EQ(FloatAt(program, 0), 7.0f);
}

TEST_F(RenderTest, LightingIsOnlyEnabledForFormatsWithNormals) {
  CreateDefaultShader(0, 0, 640, 480, true);
  GetLightingValues().enabled = 1.0f;
  ShaderProgram& program = *GetDefaultShader();
  WriteBuiltinUniforms(program, true);
  // Lighting is switched on, but the default vertex format has no normals, so the shader still
  // sees 0.
  EXPECT_EQ(FloatAt(program, 320), 0.0f);
  VertexFormat* lit = CreateVertexFormat();
  lit->AddElement(kVertexTypeFloat3, kVertexUsagePosition, 1);
  lit->AddElement(kVertexTypeFloat3, kVertexUsageNormal, 2);
  GetGPUState().vertex_format = lit;
  WriteBuiltinUniforms(program, true);
  EXPECT_EQ(FloatAt(program, 320), 1.0f);
}

// Reflections come from archives: none of these may write outside its block, whatever they claim.
TEST_F(RenderTest, HostileReflectionsWriteNothingOutsideTheirBlock) {
  std::vector<UniformMemberInfo> crowded;
  // Only the first four members, at 0, 16, 32 and 48, fit the 64-byte block. The last, at 16 * 39
  // = 624, lies beyond even the 512-byte store.
  for (uint32_t i = 0; i < 40; ++i) crowded.push_back(Member("m" + std::to_string(i), 16 * i, 16));
  crowded.push_back(Member("far", 0xFFFFFF00u));
  crowded.push_back(Member("array", 48, 4, 0));
  auto program = Program(Stage("zt_Global", 64, crowded), Stage("zt_Global", 16, {Member("edge", 12)}));
  // Blocks of 64 and 16 bytes take 256 each. The padding matters here: an overrun can stay inside
  // the store and still be wrong, so writes are held to the block's size.
  ASSERT_EQ(program->uniformStoreSize, 512u);

  std::vector<uint8_t> ones(1024, 0xFF);
  for (int32_t handle = 0; handle < 40; ++handle) program->WriteUniformByHandle(handle, ones.data(), 16);
  program->WriteUniformByHandle(40, ones.data(), 4);
  program->WriteUniformByHandle(41, ones.data(), 20);  // five packed floats spread from 48 would reach 116
  // The end would be 12 + 8 = 20, well within the stage's 256 bytes, yet the write is dropped
  // whole instead of being cut to the 4 bytes that fit.
  program->WriteUniformByHandle(1000, ones.data(), 8);  // 12 + 8 passes the 16-byte block
  for (int32_t i = 0; i < 64; ++i) EXPECT_EQ(program->uniformStore[i], 0xFF) << i;
  EXPECT_TRUE(ZeroFrom(*program, 64));

  QueueUniformUpdate(39, ones.data(), 16);  // unresolved (no current program): by handle at the commit
  ApplyQueuedUniformUpdates(*program);
  EXPECT_TRUE(ZeroFrom(*program, 64));
}

TEST_F(RenderTest, HostileBuiltinMembersAreRefusedToo) {
  ShaderReflection vertex = Stage("zt_Global", 64, {Member("zt_Matrices", 0), Member("zt_FogStart", 62)});
  ShaderReflection fragment = Stage("zt_Global", 64, {Member("zt_MipBias", 56)});
  // Sixteen samplers ask for sixteen 4-byte biases from 56, which would reach 120. Biases are
  // written slot by slot, so the two that end by 64 go in, unlike the matrices, which are refused
  // as a whole.
  fragment.samplerCount = 16;
  auto program = Program(vertex, fragment);
  for (uint32_t slot = 0; slot < 16; ++slot) SetSamplerMipBias(slot, 2.0f);
  GetGPUState().fog_start = 3.0f;
  WriteBuiltinUniforms(*program, true);
  for (size_t i = 0; i < 256; ++i) EXPECT_EQ(program->uniformStore[i], 0) << i;  // 320 bytes, 4 at 62: refused
  EXPECT_EQ(FloatAt(*program, 256 + 56), 2.0f);  // slots 0 and 1 fit, the rest would pass the block
  EXPECT_EQ(FloatAt(*program, 256 + 60), 2.0f);
  EXPECT_TRUE(ZeroFrom(*program, 256 + 64));
}

}  // namespace
}  // namespace zt
