// The render state on the CPU: which bit each setter raises and when, the three stacks and their pop rules,
// sampler slots, render targets and the load-pass description, the transforms of the 2D camera, and the
// draw colours the 2D emitters read.
#include "gfx/render_state.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "gfx/shader_program.h"
#include "gfx/vertex_buffers.h"
#include "render_test_support.h"

namespace zt {
namespace {

using test::RenderTest;

// One row of the setter table. Both closures run against a default-constructed GPUState, so
// set_same must pass exactly that record's default value; change a default and its row has to
// change with it.
struct SetterRow {
  const char* name;
  std::function<void()> set_same;  // the value the record already holds
  std::function<void()> set_new;
  // The exact dirty word expected after set_new, compared for equality, so an extra bit fails the
  // test as surely as a lost one.
  uint32_t bits;
};

TEST_F(RenderTest, EachSetterRaisesItsBitsOnlyForANewValue) {
  // The plain blend setters write the colour and alpha halves together and so raise two bits; the
  // SepAlpha rows change one half at a time. SetBlendSrcSepAlpha(4, 0) keeps colour at 4 and moves
  // alpha from 4 to 0, which leaves 0x10 without 0x4. The pointer made from 16 only has to differ
  // from null; no program lives there.
  const std::vector<SetterRow> rows = {
      {"SetBlendEquation", [] { SetBlendEquation(0); }, [] { SetBlendEquation(3); }, 0x1 | 0x2},
      {"SetBlendSrc", [] { SetBlendSrc(4); }, [] { SetBlendSrc(1); }, 0x4 | 0x10},
      {"SetBlendDest", [] { SetBlendDest(5); }, [] { SetBlendDest(1); }, 0x8 | 0x20},
      {"SetBlendEquationSepAlpha", [] { SetBlendEquationSepAlpha(0, 0); }, [] { SetBlendEquationSepAlpha(1, 2); },
       0x1 | 0x2},
      {"SetBlendSrcSepAlpha", [] { SetBlendSrcSepAlpha(4, 4); }, [] { SetBlendSrcSepAlpha(4, 0); }, 0x10},
      {"SetBlendDestSepAlpha", [] { SetBlendDestSepAlpha(5, 5); }, [] { SetBlendDestSepAlpha(0, 5); }, 0x8},
      {"SetBlendEquationAlpha", [] { SetBlendEquationAlpha(0); }, [] { SetBlendEquationAlpha(4); }, 0x2},
      {"SetBlendSrcAlpha", [] { SetBlendSrcAlpha(4); }, [] { SetBlendSrcAlpha(2); }, 0x10},
      {"SetBlendDestAlpha", [] { SetBlendDestAlpha(5); }, [] { SetBlendDestAlpha(2); }, 0x20},
      {"SetBlendEnable", [] { SetBlendEnable(true); }, [] { SetBlendEnable(false); }, 0x40},
      {"SetStencilRef", [] { SetStencilRef(0); }, [] { SetStencilRef(3); }, 0x400},
      {"SetStencilWriteMask", [] { SetStencilWriteMask(0xFFFFFFFF); }, [] { SetStencilWriteMask(1); }, 0x800},
      {"SetStencilReadMask", [] { SetStencilReadMask(0xFFFFFFFF); }, [] { SetStencilReadMask(1); }, 0x1000},
      {"SetStencilEnable", [] { SetStencilEnable(false); }, [] { SetStencilEnable(true); }, 0x2000},
      {"SetStencilFunc", [] { SetStencilFunc(8); }, [] { SetStencilFunc(3); }, 0x4000},
      {"SetStencilFail", [] { SetStencilFail(1); }, [] { SetStencilFail(2); }, 0x8000},
      {"SetStencilDepthFail", [] { SetStencilDepthFail(1); }, [] { SetStencilDepthFail(3); }, 0x10000},
      {"SetStencilPass", [] { SetStencilPass(1); }, [] { SetStencilPass(4); }, 0x20000},
      {"SetColourWriteEnable", [] { SetColourWriteEnable(0xF); }, [] { SetColourWriteEnable(0x7); }, 0x40000},
      {"SetCullMode", [] { SetCullMode(0); }, [] { SetCullMode(2); }, 0x80000},
      {"SetZWriteEnable", [] { SetZWriteEnable(true); }, [] { SetZWriteEnable(false); }, 0x100000},
      {"SetZTestEnable", [] { SetZTestEnable(false); }, [] { SetZTestEnable(true); }, 0x200000},
      {"SetZFunc", [] { SetZFunc(4); }, [] { SetZFunc(2); }, 0x400000},
      {"SetAlphaTestRef", [] { SetAlphaTestRef(0); }, [] { SetAlphaTestRef(128); }, 0x800000},
      {"SetAlphaTestFunc", [] { SetAlphaTestFunc(5); }, [] { SetAlphaTestFunc(7); }, 0x1000000},
      {"SetAlphaTestEnable", [] { SetAlphaTestEnable(false); }, [] { SetAlphaTestEnable(true); }, 0x2000000},
      {"SetShader", [] { SetShader(nullptr); }, [] { SetShader(reinterpret_cast<ShaderProgram*>(16)); }, 0x100},
  };
  const GPUState defaults;
  for (const SetterRow& row : rows) {
    SCOPED_TRACE(row.name);
    GPUState& state = GetGPUState();
    // Each row starts from the default record, otherwise the value left by one row could decide
    // whether the next setter sees a change.
    state = defaults;
    state.dirty = 0;
    state.hash_stale = false;
    row.set_same();
    EXPECT_EQ(state.dirty, 0u);
    // hash_stale follows the same rule as the dirty word: a repeated value must leave both alone,
    // a new one must set both.
    EXPECT_FALSE(state.hash_stale);
    row.set_new();
    EXPECT_EQ(state.dirty, row.bits);
    EXPECT_TRUE(state.hash_stale);
  }
  // The last row leaves the made-up pointer 16 in the live record. Null replaces it before any
  // other code can follow it.
  GetGPUState().shader = nullptr;
}

// Colour already holds 0 while alpha moves from 1 to 0, so the expected word is 0x2. One
// comparison over the pair would raise 0x3.
TEST_F(RenderTest, SeparateAlphaSetterComparesEachHalfOnItsOwn) {
  GPUState& state = GetGPUState();
  state.blend_equation = 0;
  state.alpha_blend_equation = 1;
  state.dirty = 0;
  SetBlendEquationSepAlpha(0, 0);
  EXPECT_EQ(state.dirty, 0x2u);
  EXPECT_EQ(state.alpha_blend_equation, 0);
}

TEST_F(RenderTest, BlendModesSetColourAndAlphaTogether) {
  struct Row {
    int32_t mode, equation, src, dest;
  };
  // Columns are mode, equation, source, destination. Modes 9 and -1 lie outside the listed 0 to 5
  // and expect the same triple as mode 0, which makes 0, 4, 5 the fallback for unknown modes.
  const Row rows[] = {{0, 0, 4, 5}, {1, 0, 4, 1}, {2, 0, 4, 3}, {3, 0, 0, 3},
                      {4, 3, 1, 1}, {5, 1, 4, 1}, {9, 0, 4, 5}, {-1, 0, 4, 5}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.mode);
    SetBlendMode(4);  // away from the expected values first
    SetBlendMode(row.mode);
    const GPUState& state = GetGPUState();
    EXPECT_EQ(state.blend_equation, row.equation);
    EXPECT_EQ(state.alpha_blend_equation, row.equation);
    EXPECT_EQ(state.blend_src, row.src);
    EXPECT_EQ(state.alpha_blend_src, row.src);
    EXPECT_EQ(state.blend_dest, row.dest);
    EXPECT_EQ(state.alpha_blend_dest, row.dest);
  }
}

// The shader and vertex format set after the push must survive the pop, while blend and cull
// values return to what they were at the push.
TEST_F(RenderTest, StatePopRestoresEverythingButShaderAndVertexFormat) {
  // Gives GetCurrentShader something to fall back on once the user shader is cleared at the end of
  // the test.
  CreateDefaultShader(0, 0, 640, 480, true);
  auto other = CreateShaderProgram(nullptr, "other_vert", 0, kShaderFormatWGSL, nullptr, "other_frag", 0,
                                   kShaderFormatWGSL, {}, {});
  VertexFormat* format = CreateVertexFormat();
  format->AddElement(kVertexTypeFloat2, kVertexUsagePosition, 1);

  // Popping an empty state stack still returns true, unlike PopRenderTargets, which returns false
  // in that case.
  EXPECT_TRUE(PopGPUState());  // an empty stack: nothing happens
  EXPECT_TRUE(PushGPUState());
  SetShader(other.get());
  // Written straight into the record, so no setter takes part in this change.
  GetGPUState().vertex_format = format;
  SetBlendSrc(2);
  SetCullMode(1);
  // Drops the bits raised by the setters above, so that the word checked after the pop holds the
  // pop's own bits.
  GetGPUState().dirty = 0;
  EXPECT_TRUE(PopGPUState());

  const GPUState& state = GetGPUState();
  EXPECT_EQ(state.shader, other.get());
  EXPECT_EQ(state.vertex_format, format);
  EXPECT_EQ(state.blend_src, 4);
  EXPECT_EQ(state.alpha_blend_src, 4);
  EXPECT_EQ(state.cull_mode, 0);
  // The pop raises one bit per field it really changes: source 2 to 4 gives 0x4, alpha source 2 to
  // 4 gives 0x10, cull mode 1 to 0 gives 0x80000. The shader bit 0x100 stays clear because the
  // shader was not restored.
  EXPECT_EQ(state.dirty, 0x4u | 0x10u | 0x80000u);
  // Detaches the program before `other` goes out of scope and destroys it. With no user shader,
  // the current shader is the default one, while GetUserShader still reports null.
  SetShader(nullptr);
  EXPECT_EQ(GetCurrentShader(), GetDefaultShader());
  EXPECT_EQ(GetUserShader(), nullptr);
}

TEST_F(RenderTest, ApplyMovesTheFogFieldsTogetherUnderOneBit) {
  GPUState target;
  target.dirty = 0;
  GPUState source;
  source.fog_end = 5.0f;
  source.fog_colour = 0x123456;  // differs too, but the four share one comparison and one bit
  // Differences flow from the second argument into the first, and the bits land in the first
  // record's dirty word. Both records are locals here, so the function works on any pair and not
  // just on the live state.
  ApplyGPUState(target, source);
  EXPECT_EQ(target.dirty, 0x4000000u);
  EXPECT_EQ(target.fog_end, 5.0f);
  EXPECT_EQ(target.fog_colour, 0x123456u);
}

TEST_F(RenderTest, SamplerSettersRaiseTheirBits) {
  struct Row {
    const char* name;
    std::function<void()> set;
    uint32_t bit;
  };
  // Each value must differ from the one in a default SamplerState, or the first call would raise
  // nothing. The second call with the same value then proves that equal values are skipped.
  const std::vector<Row> rows = {
      {"AddressU", [] { SetSamplerAddressU(2, 1); }, 0x1},     {"AddressV", [] { SetSamplerAddressV(2, 1); }, 0x2},
      {"MagFilter", [] { SetSamplerMagFilter(2, 0); }, 0x4},   {"MinFilter", [] { SetSamplerMinFilter(2, 2); }, 0x8},
      {"MaxAniso", [] { SetSamplerMaxAniso(2, 8); }, 0x10},    {"MipEnable", [] { SetSamplerMipEnable(2, 1); }, 0x20},
      {"MipFilter", [] { SetSamplerMipFilter(2, 0); }, 0x40},  {"MinMip", [] { SetSamplerMinMip(2, 1.5f); }, 0x80},
      {"MaxMip", [] { SetSamplerMaxMip(2, 4.0f); }, 0x100},    {"MipBias", [] { SetSamplerMipBias(2, -0.5f); }, 0x200},
      {"Texture", [] { SetSamplerTexture(2, 12); }, 0x400},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh record per row keeps earlier rows from influencing the comparison; its dirty word is
    // cleared separately so that just the setter's bit remains.
    GetSamplerSlot(2) = SamplerState{};
    GetSamplerSlot(2).dirty = 0;
    row.set();
    EXPECT_EQ(GetSamplerSlot(2).dirty, row.bit);
    GetSamplerSlot(2).dirty = 0;
    row.set();
    EXPECT_EQ(GetSamplerSlot(2).dirty, 0u);
  }
}

TEST_F(RenderTest, SamplerPopRestoresSettingsButKeepsTheNewTexture) {
  SetSamplerTexture(0, 3);
  PushSamplerStates();
  SetSamplerTexture(0, 7);
  SetSamplerMagFilter(0, 0);
  GetSamplerSlot(1).dirty = 0x40;  // unchanged since the push: its dirty word stays as it is
  PopSamplerStates();
  EXPECT_EQ(GetSamplerSlot(0).mag_filter, 1);
  EXPECT_EQ(GetSamplerSlot(0).texture_id, 7);
  // The restored slot reports 0x800 alone. The 0x400 and 0x4 raised by the texture and filter
  // setters are replaced, not merged with it.
  EXPECT_EQ(GetSamplerSlot(0).dirty, 0x800u);
  EXPECT_EQ(GetSamplerSlot(1).dirty, 0x40u);
  PopSamplerStates();  // empty: nothing
  EXPECT_EQ(GetSamplerSlot(0).texture_id, 7);
}

// The caller's index 9 and dirty word 0x5 are both discarded: the slot stays number 3 and reports
// 0x800, the same bit a sampler pop raises. The other settings, such as min_filter, are taken
// over.
TEST_F(RenderTest, WholeSamplerRecordKeepsTheSlotNumber) {
  SamplerState record;
  record.index = 9;
  record.min_filter = 0;
  record.dirty = 0x5;
  SetSamplerState(3, record);
  EXPECT_EQ(GetSamplerSlot(3).index, 3);
  EXPECT_EQ(GetSamplerSlot(3).min_filter, 0);
  EXPECT_EQ(GetSamplerSlot(3).dirty, 0x800u);
}

TEST_F(RenderTest, SlotsPastFifteenRaiseInvalidSamplerIndex) {
  // Valid slots are 0 to 15. The cast turns -1 into 4294967295, so a negative index arrives as a
  // very large one and must be refused like 16 or 100.
  const std::vector<std::pair<const char*, std::function<void()>>> calls = {
      {"SetSamplerTexture(16)", [] { SetSamplerTexture(16, 1); }},
      {"GetSamplerSlot(-1)", [] { GetSamplerSlot(static_cast<uint32_t>(-1)); }},
      {"SetSamplerMipBias(100)", [] { SetSamplerMipBias(100, 1.0f); }},
      {"SetSamplerState(16)", [] { SetSamplerState(16, SamplerState{}); }},
  };
  for (const auto& [name, call] : calls) {
    SCOPED_TRACE(name);
    EXPECT_THROW(call(), ZTScriptException);
    EXPECT_EQ(ThrownMessage(), "Invalid sampler index");
  }
  EXPECT_NO_THROW(SetSamplerTexture(15, 1));
}

TEST_F(RenderTest, RenderTargetsSetDepthOnlyThroughIndexZero) {
  // With -1 as the depth id, index 0 uses its colour id for depth as well, hence depth target 7.
  // Colour and depth both change, which raises 0x20 and 0x40.
  SetRenderTarget(0, 7, -1);
  EXPECT_EQ(GetDepthTarget(), 7);
  EXPECT_EQ(RenderDirtyFlags(), 0x20u | 0x40u);
  RenderDirtyFlags() = 0;
  // Through index 1 the depth id 5 is ignored: the depth target stays 7 and just the colour bit
  // 0x20 is raised.
  SetRenderTarget(1, 9, 5);
  EXPECT_EQ(GetDepthTarget(), 7);
  EXPECT_EQ(GetRenderTarget(1), 9);
  EXPECT_EQ(RenderDirtyFlags(), 0x20u);
  // The pending clear goes to the old targets before the device hears of the new ones.
  EXPECT_EQ(gpu_.calls, (std::vector<std::string>{"clear", "slots", "clear", "slots"}));
  EXPECT_EQ(gpu_.slots, (std::array<int32_t, 4>{7, 9, -1, -1}));
  EXPECT_EQ(gpu_.depth_slot, 7);
}

// The five ids are four colour targets and one depth target, with -1 meaning unused. A push saves
// them and resets the current ones to -1; a pop brings them back.
TEST_F(RenderTest, TargetStackSavesAllFiveIdsAndRefusesAnEmptyPop) {
  EXPECT_FALSE(PopRenderTargets());
  SetRenderTarget(0, 4, 8);
  SetRenderTarget(2, 6, -1);
  RenderDirtyFlags() = 0;
  // Forgets the device calls made by the setup, so the empty list below speaks for the push alone.
  gpu_.calls.clear();
  EXPECT_TRUE(PushRenderTargets());
  EXPECT_EQ(GetRenderTarget(0), -1);
  EXPECT_EQ(GetRenderTarget(2), -1);
  EXPECT_EQ(GetDepthTarget(), -1);
  // The push resets the ids silently: no dirty bit and no device call. The device hears about
  // targets again when one is set or popped.
  EXPECT_EQ(RenderDirtyFlags(), 0u);
  EXPECT_TRUE(gpu_.calls.empty());
  SetRenderTarget(0, 11, -1);
  EXPECT_TRUE(PopRenderTargets());
  EXPECT_EQ(GetRenderTarget(0), 4);
  EXPECT_EQ(GetRenderTarget(2), 6);
  EXPECT_EQ(GetDepthTarget(), 8);
  // One push allows one successful pop; the stack is empty again here.
  EXPECT_FALSE(PopRenderTargets());
}

TEST_F(RenderTest, LoadPassTakesOneAttachmentPerTargetInUse) {
  // Only the addresses of these ints matter. Each stands for a distinct view, so the checks can
  // tell which one ended up in which attachment.
  int views[5];
  gpu_.records[5] = {&views[0], &views[1], 4, nullptr, {}};  // multisampled
  gpu_.records[6] = {&views[2], nullptr, 1, nullptr, {}};
  gpu_.records[8] = {&views[3], nullptr, 1, &views[4], {}};
  // The second colour attachment comes from the targets currently set, not from the arguments of
  // PrepareLoadPassDescriptor, so these calls have to come first.
  SetRenderTarget(0, 5, 8);
  SetRenderTarget(1, 6, -1);

  const LoadPassDescriptor* pass = PrepareLoadPassDescriptor(5, 8);
  ASSERT_NE(pass, nullptr);
  // The descriptor lives inside the record of the first id, so the caller gets a pointer to
  // borrowed storage and must not free it.
  EXPECT_EQ(pass, &gpu_.records[5].load_pass);
  ASSERT_EQ(pass->colour_count, 2u);
  // For the multisampled target the pass draws into the second view and resolves into the first.
  // Target 6 has no second view, so it is drawn directly and has a null resolve target.
  EXPECT_EQ(pass->colour[0].view, &views[1]);
  EXPECT_EQ(pass->colour[0].resolve_target, &views[0]);
  EXPECT_EQ(pass->colour[1].view, &views[2]);
  EXPECT_EQ(pass->colour[1].resolve_target, nullptr);
  ASSERT_TRUE(pass->has_depth);
  EXPECT_EQ(pass->depth.view, &views[4]);
  EXPECT_EQ(pass->depth_clear_value, 1.0f);
  EXPECT_EQ(pass->stencil_clear_value, 0u);

  EXPECT_FALSE(PrepareLoadPassDescriptor(5, 6)->has_depth);  // 6 has no depth view
  // An id without a record yields null, so callers must check the result before using it.
  EXPECT_EQ(PrepareLoadPassDescriptor(99, 8), nullptr);
}

TEST_F(RenderTest, FlushBatchAndCallFlushesFirst) {
  // A lambda without captures can reach a static but not a local, so the list is passed through a
  // static pointer that is set again on each run.
  static std::vector<std::string>* calls;
  calls = &gpu_.calls;
  FlushBatchAndCall([] { calls->push_back("called"); });
  EXPECT_EQ(gpu_.calls, (std::vector<std::string>{"flush(force)", "called"}));
}

// ---- Transforms

struct ClipPoint {
  float x, y, z;
};

// Carries a world point through the combined matrix as a row vector: the translation sits in m[12]
// to m[14], and the result is divided by w. The caller must have set matrices that give a nonzero
// w.
ClipPoint ToClip(float x, float y, float z) {
  Matrix44 wvp;
  GetMatrix(kMatrixWorldViewProjection, &wvp);
  const auto& m = wvp.m;
  const float w = x * m[3] + y * m[7] + z * m[11] + m[15];
  return {(x * m[0] + y * m[4] + z * m[8] + m[12]) / w, (x * m[1] + y * m[5] + z * m[9] + m[13]) / w,
          (x * m[2] + y * m[6] + z * m[10] + m[14]) / w};
}

TEST_F(RenderTest, OrthoViewMapsTheRectangleAndDepthsToClipSpace) {
  const Matrix44 identity;
  // Clears any world transform, so the clip positions below depend on the view and projection that
  // SetOrthoView builds.
  SetMatrices(&identity, &identity, &identity);
  struct Row {
    float angle, x, y, z;
    ClipPoint expected;
  };
  // Worked by hand: the centre (32, 32) goes to the origin, +y points down the screen, depth z lands at
  // (z + 16000) / 32000. At 90 degrees the up vector is (-1, 0), so a point right of the centre goes up.
  const Row rows[] = {
      {0, 0, 0, 0, {-1, 1, 0.5f}},       {0, 64, 64, 0, {1, -1, 0.5f}},    {0, 32, 32, -16000, {0, 0, 0}},
      {0, 32, 32, 16000, {0, 0, 1}},     {0, 48, 16, 8000, {0.5f, 0.5f, 0.75f}},
      {90, 42, 32, 0, {0, 0.3125f, 0.5f}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.angle << " (" << row.x << ", " << row.y << ", " << row.z << ")");
    // The half size is 32, so for row (48, 16, 8000) x is (48 - 32) / 32 = 0.5, y is (32 - 16) /
    // 32 = 0.5 and z is 24000 / 32000 = 0.75. In the rotated row, 10 units right of the centre
    // become 10 / 32 = 0.3125 upwards.
    SetOrthoView(0, 0, 64, 64, row.angle);
    const ClipPoint clip = ToClip(row.x, row.y, row.z);
    EXPECT_NEAR(clip.x, row.expected.x, 1e-5);
    EXPECT_NEAR(clip.y, row.expected.y, 1e-5);
    EXPECT_NEAR(clip.z, row.expected.z, 1e-5);
  }
}

TEST_F(RenderTest, OrthoViewRaisesTheMatricesBitOnlyWhenSomethingChanged) {
  const Matrix44 identity;
  SetMatrices(&identity, &identity, &identity);
  RenderDirtyFlags() = 0;
  std::vector<std::array<float, 5>> seen;
  static std::vector<std::array<float, 5>>* observed;
  observed = &seen;
  AddViewObserver([](float x, float y, float w, float h, float a) { observed->push_back({x, y, w, h, a}); });
  SetOrthoView(0, 0, 64, 64, 0);
  EXPECT_EQ(RenderDirtyFlags(), 0x4u);
  EXPECT_TRUE(ViewOrProjectionChanged());
  RenderDirtyFlags() = 0;
  // The change is recorded twice, in dirty bit 0x4 and in a separate flag. Clearing one does not
  // stand in for the other, so both are reset before the repeated call.
  ClearViewOrProjectionChanged();
  SetOrthoView(0, 0, 64, 64, 0);
  EXPECT_EQ(RenderDirtyFlags(), 0u);
  EXPECT_FALSE(ViewOrProjectionChanged());
  // Observers hear every call, changed or not.
  EXPECT_EQ(seen, (std::vector<std::array<float, 5>>{{0, 0, 64, 64, 0}, {0, 0, 64, 64, 0}}));

  // The flip alters the projection built for the same rectangle, so the call counts as a change
  // and raises 0x4 again. The top edge, normally at clip y = +1, now lands at -1.
  SetProjectionFlip(-1);
  SetOrthoView(0, 0, 64, 64, 0);
  EXPECT_EQ(RenderDirtyFlags(), 0x4u);
  EXPECT_NEAR(ToClip(0, 0, 0).y, -1.0f, 1e-6);
}

TEST_F(RenderTest, SetMatrixRecomputesOnlyTheDependentProducts) {
  const Matrix44 identity;
  SetMatrices(&identity, &identity, &identity);
  RenderDirtyFlags() = 0;
  ClearViewOrProjectionChanged();

  // A default Matrix44 is the identity, so setting m[12] alone gives a pure shift of 10 in x.
  Matrix44 translate;
  translate.m[12] = 10;
  SetMatrix(kMatrixWorld, &translate);
  EXPECT_EQ(RenderDirtyFlags(), 0x4u);
  EXPECT_FALSE(ViewOrProjectionChanged());  // a world change is not a view change
  Matrix44 product;
  GetMatrix(kMatrixWorldView, &product);
  EXPECT_EQ(product.m[12], 10);

  Matrix44 scale;
  scale.m[0] = 2;
  SetMatrix(kMatrixProjection, &scale);
  EXPECT_TRUE(ViewOrProjectionChanged());
  GetMatrix(kMatrixWorldViewProjection, &product);
  EXPECT_EQ(product.m[12], 20);  // (10, 0, 0) then doubled in x
  // World times view does not involve the projection, so it must still hold 10 after the
  // projection has doubled the full product to 20.
  GetMatrix(kMatrixWorldView, &product);
  EXPECT_EQ(product.m[12], 10);

  // The three calls below share one check: an equal matrix, a null pointer and a derived product
  // must each leave the flags at 0.
  RenderDirtyFlags() = 0;
  SetMatrix(kMatrixProjection, &scale);  // equal
  SetMatrix(kMatrixWorld, nullptr);
  SetMatrix(kMatrixWorldView, &identity);  // not settable
  EXPECT_EQ(RenderDirtyFlags(), 0u);
}

TEST_F(RenderTest, ViewportRaisesItsBitOnlyWhenItChanges) {
  // Relies on the fixture starting with a 640 by 480 viewport; that makes this call a repeat that
  // raises nothing.
  SetViewport(0, 0, 640, 480);
  EXPECT_EQ(RenderDirtyFlags(), 0u);
  SetViewportRect({0, 0, 320, 480});
  EXPECT_EQ(RenderDirtyFlags(), 0x8u);
  EXPECT_EQ(GetViewport().width, 320);
}

TEST_F(RenderTest, ClearRequestStoresOnlyWhatTheMaskNames) {
  // Mask 2 names depth alone, so the colour and stencil arguments are dropped. Mask 5 is 1 | 4 and
  // names colour and stencil, which is why the later depth 0.5 does not replace 0.25.
  RequestClear(0x112233, 0.25f, 7, 2);
  ClearRequest& clear = GetClearRequest();
  EXPECT_EQ(clear.colour, 0u);
  EXPECT_EQ(clear.depth, 0.25f);
  EXPECT_EQ(clear.stencil, 0);
  RequestClear(0x112233, 0.5f, 7, 5);
  EXPECT_EQ(clear.colour, 0x112233u);
  EXPECT_EQ(clear.depth, 0.25f);
  EXPECT_EQ(clear.stencil, 7);
  // Pending masks accumulate across requests: 2 | 5 = 7.
  EXPECT_EQ(clear.pending, 7u);
}

// ---- Draw attributes and colours

TEST_F(RenderTest, DepthsClampToSixteenThousand) {
  // The limits equal the depth range of the 2D camera, where -16000 maps to clip depth 0 and 16000
  // to 1.
  const std::pair<float, float> rows[] = {{20000, 16000}, {-20000, -16000}, {123.5f, 123.5f}, {16000, 16000}};
  for (const auto& [z, expected] : rows) EXPECT_EQ(ClampDepth(z), expected) << z;
  SetDrawDepth(-30000);
  EXPECT_EQ(GetDrawDepth(), -16000);
}

TEST_F(RenderTest, DrawAlphaIsClampedAndKeptInTheColourWord) {
  SetDrawColour(0x123456);
  // The alpha is clamped to 0..1, scaled by 255 and truncated: 0.5 gives 127.5 and is stored as
  // 127. Reading it back returns 127 / 255, about 0.498, so a round trip is not exact.
  const std::pair<float, uint32_t> rows[] = {{1.5f, 255}, {-1.0f, 0}, {0.5f, 127}, {1.0f, 255}};
  for (const auto& [alpha, byte] : rows) {
    SCOPED_TRACE(alpha);
    SetDrawAlpha(alpha);
    EXPECT_EQ(GetDrawColourAlpha(), byte << 24 | 0x123456);
    EXPECT_FLOAT_EQ(GetDrawAlpha(), static_cast<float>(byte) / 255.0f);
  }
  SetDrawColour(0xFFABCDEF);  // the top byte of the argument is ignored
  EXPECT_EQ(GetDrawColourAlpha(), 0xFFABCDEFu);
}

TEST_F(RenderTest, ColourAlphaKeepsTheLowByteOfNegativeAlphas) {
  // Alphas above 1 are capped, but negative ones are not raised to 0: -0.5 x 255 truncates to
  // -127, whose low byte is 0x81. SetDrawAlpha differs here, since it turns negative alphas into
  // 0. The colour's own top byte 0xAA is replaced in each row.
  const std::pair<float, uint32_t> rows[] = {
      {1.0f, 0xFF123456}, {2.0f, 0xFF123456}, {0.5f, 0x7F123456}, {0.0f, 0x00123456}, {-0.5f, 0x81123456}};
  for (const auto& [alpha, expected] : rows) EXPECT_EQ(MakeColourAlpha(0xAA123456, alpha), expected) << alpha;
  // The byte form caps 300 at 255; keeping just its low byte would give 0x2C.
  EXPECT_EQ(MakeColourAlphaByte(0x123456, 300), 0xFF123456u);
  EXPECT_EQ(MakeColourAlphaByte(0x123456, 0x40), 0x40123456u);
  SetWindowColour(0xAA123456, -0.5f);
  EXPECT_EQ(GetWindowColour(), 0x81123456u);
}

TEST_F(RenderTest, MergeColourMixesEachChannel) {
  struct Row {
    float amount;
    uint32_t expected;
  };
  // ((256 - k) a >> 8) + ((k + 1) b >> 8) per channel, a = red 255, b = blue 255.
  const Row rows[] = {{0.0f, 0x0000FF}, {1.0f, 0xFF0000}, {0.5f, 0x7F0080}, {-0.1f, 0xE70018}, {3.0f, 0xFF0000}};
  for (const Row& row : rows) EXPECT_EQ(MergeColour(0xFF0000FF, 0x000000FF << 16, row.amount), row.expected) << row.amount;
  // The two weights add up to 257 rather than 256, which makes up for what the two shifts cut off:
  // 128 + 127 = 255, so white mixed with white stays white.
  EXPECT_EQ(MergeColour(0xFFFFFF, 0xFFFFFF, 0.5f), 0xFFFFFFu);  // (129 x 255 >> 8) + (128 x 255 >> 8)
}

TEST_F(RenderTest, MultiplyColoursScalesEachChannel) {
  struct Row {
    uint32_t a, b, expected;
  };
  // trunc(a x b / 255) per channel, worked by hand; white leaves b whole, top byte included.
  const Row rows[] = {{0xFFFFFF, 0x12345678, 0x12345678}, {0x808080, 0xFFFFFF, 0x808080},
                      {0x00FF00, 0x0000FF, 0x000000},     {0x0000FF, 0x0000FF, 0x0000FF},
                      {0x7F3F01, 0x808080, 0x3F1F00},     {0xFFFFFE, 0xFF000000, 0x000000}};
  for (const Row& row : rows) {
    EXPECT_EQ(MultiplyColours(row.a, row.b), row.expected) << std::hex << row.a << " " << row.b;
  }
}

TEST_F(RenderTest, QuadColoursTagCornersWhenAsked) {
  using Quad = std::array<uint32_t, 4>;
  // Copies the four words behind the returned pointer into a value, so the comparisons look at the
  // colours and not at an address.
  auto quad = [](uint32_t colour, float alpha) {
    const uint32_t* c = GetQuadColours(colour, alpha);
    return Quad{c[0], c[1], c[2], c[3]};
  };
  EXPECT_EQ(quad(0xFFFFFF, 1.0f), (Quad{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}));
  EXPECT_EQ(quad(0x123456, 0.5f), (Quad{0x7F123456, 0x7F123456, 0x7F123456, 0x7F123456}));
  // From here on, bits 0 and 16 of each corner are overwritten with its id: corner 0 has both
  // clear, 1 has bit 0, 2 has both and 3 has bit 16. On white the bits are cleared where needed,
  // on black they are set, so the four words differ whatever the base colour.
  SetCornerIdMode(true);
  EXPECT_EQ(quad(0xFFFFFF, 1.0f), (Quad{0xFFFEFFFE, 0xFFFEFFFF, 0xFFFFFFFF, 0xFFFFFFFE}));
  // Marked the same way as the constant white quad above.
  EXPECT_EQ(quad(0x000000, 1.0f), (Quad{0xFF000000, 0xFF000001, 0xFF010001, 0xFF010000}));
}

}  // namespace
}  // namespace zt
