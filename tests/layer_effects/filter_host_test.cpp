// The filter host: time modulation, the uniforms and parameters LayerEnd queues, the stacks it leaves as it
// found them (also when a parameter raises), the passes it ignores, the temporary surface pool, and the
// effect step that steps a shared instance once.
#include "core/function.h"
#include "layer_effects/layer_effects_test_support.h"
#include "layer_effects/layer_effects_world.h"
#include "layer_effects/filter_host.h"
#include "gfx/render_state.h"
#include "gfx/surfaces.h"
#include "script/registry.h"
#include "sprites/sprites.h"

namespace zt {
namespace {

using testing_support::EffectsTest;

// By these rows the result is the fractional part of x * t / c with the sign of x kept: 2 * 0.75 /
// 1 = 1.5 gives 0.5, and -2 gives -0.5. In the last row 1 * 5 / 4 = 1.25 gives 0.25. A c of 0 or
// below turns modulation off and hands x back as it is, so nothing is divided by zero.
TEST(TimeModulation, APositiveRateGivesThePhaseWithinItsPeriod) {
  const struct {
    float x, c;
    double t;
    float expected;
  } rows[] = {{2.0f, 1.0f, 0.75, 0.5f},  {-2.0f, 1.0f, 0.75, -0.5f}, {0.0f, 1.0f, 0.75, 0.0f},
              {2.0f, 0.0f, 0.75, 2.0f},  {2.0f, -1.0f, 0.75, 2.0f}, {1.0f, 4.0f, 5.0, 0.25f}};
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.x) + " " + std::to_string(row.c) + " " + std::to_string(row.t));
    EXPECT_FLOAT_EQ(TimeModulated(row.x, row.c, row.t), row.expected);
  }
}

class FilterHostTest : public EffectsTest {
 protected:
  // The filter "fx_rec" with a float g_Amount (time-modulated at rate 1) and a sampler g_Tex, its shader's
  // block holding the six filter uniforms then g_Amount; an instance of it.
  EffectInstance* Filter(const char* options = "repeat", const std::string& name = "fx_rec") {
    std::vector<std::string> members(kFilterUniformNames, kFilterUniformNames + kFilterUniformCount);
    // The order of the parameters matters to the tests: g_Amount is parameter 0 and g_Tex
    // parameter 1, and the host's handle arrays are indexed the same way. g_TexDimensions is no
    // parameter; it is the uniform that receives the size of the sprite bound to g_Tex.
    members.push_back("g_Amount");
    members.push_back("g_TexDimensions");
    AddFilter(name,
              R"({"name": "g_Amount", "type": "float", "elements": 1, "default": 2, "convertValueToTimeModulated": 1},
                 {"name": "g_Tex", "type": "sampler", "elements": 1, "options": ")" + std::string(options) + "\"}",
              members, {"g_Tex"});
    EffectInstance* instance = CreateEffectInstance(name);
    // The tests keep plain pointers to the instance and its host, which the collector does not
    // see. The root keeps the instance alive for as long as the fixture holds it.
    roots_.emplace_back(std::make_unique<ScopedValueRoot>(MakeObjectValue(instance->GetScriptObject())));
    return instance;
  }
  static FilterHost* Host(EffectInstance* instance) { return FilterHost::FromValue(instance->host_value); }
  // The floats last queued for a uniform handle.
  static std::vector<float> Queued(int32_t handle) {
    std::vector<float> out;
    for (const UniformUpdate& u : PendingUniformUpdates()) {
      if (u.handle != handle) continue;
      out.assign(reinterpret_cast<const float*>(u.data()), reinterpret_cast<const float*>(u.data() + u.size()));
    }
    return out;
  }
  std::vector<std::unique_ptr<ScopedValueRoot>> roots_;
};

TEST_F(FilterHostTest, LayerEndQueuesTheSurfaceUniformsAndTheModulatedParameter) {
  EffectInstance* instance = Filter();
  FilterHost* host = Host(instance);
  // elapsed is in microseconds, so every time-based expectation below comes from 750000 / 1000000
  // = 0.75.
  host->elapsed = 750000;  // 0.75 s
  const int32_t target = Surface_Create(40, 20, -1, 6);
  ASSERT_TRUE(Surface_SetTargetExt(0, target, -1));
  // The depth is read after the test has set its own target, so an equal depth later means that
  // LayerEnd undid just its own pushes and left this target in place.
  const int32_t depth = Surface_StackDepth();
  // g_Tex has no default and is not set here. LayerEnd gets through without raising, unlike with
  // the explicit -1 used in the raising test.
  host->LayerEnd(5, 8, 0);
  EXPECT_EQ(Queued(host->uniforms[kUniformSurfaceDimensions]), (std::vector<float>{40, 20}));
  EXPECT_EQ(Queued(host->uniforms[kUniformSurfaceTexelSize]), (std::vector<float>{1.0f / 40, 1.0f / 20}));
  EXPECT_EQ(Queued(host->uniforms[kUniformPreMultiplyAlpha]), std::vector<float>{0});  // not single-layer
  EXPECT_EQ(Queued(host->uniforms[kUniformPTime]), std::vector<float>{0.75f});
  EXPECT_EQ(Queued(host->uniforms[kUniformVTime]), std::vector<float>{0.75f});
  EXPECT_EQ(Queued(host->uniforms[kUniformCamOffset]), (std::vector<float>{0, 0}));  // no active camera
  EXPECT_EQ(Queued(host->parameterHandles[0]), std::vector<float>{0.5f});  // 2 at rate 1, 0.75 s in
  EXPECT_EQ(Surface_StackDepth(), depth);
  EXPECT_EQ(Surface_GetTarget(), target);
}

TEST_F(FilterHostTest, ASingleLayerFilterActsInTheDrawPassOnlyAndPreMultiplies) {
  EffectInstance* instance = Filter();
  FilterHost* host = Host(instance);
  // The flag is set through the builtin after the host was made, so the host has to honour a
  // change made later and not just the value at its creation.
  Call("fx_set_single_layer", {MakeObjectValue(instance->GetScriptObject()), MakeBoolValue(true)});
  const int32_t target = Surface_Create(40, 20, -1, 6);
  ASSERT_TRUE(Surface_SetTargetExt(0, target, -1));
  const int32_t depth = Surface_StackDepth();
  host->LayerBegin(5, 8, 64);  // the GUI pass
  // A tempSurface of -1 means the host holds none. An ignored pass must neither take a surface nor
  // push a target, since no LayerEnd follows here to undo it.
  EXPECT_EQ(host->tempSurface, -1);
  EXPECT_EQ(Surface_StackDepth(), depth);
  host->LayerBegin(5, 8, 0);
  ASSERT_NE(host->tempSurface, -1);
  // Between LayerBegin and LayerEnd the layer's drawing goes to the temporary surface, so the two
  // calls must come in pairs for the caller's target to return.
  EXPECT_EQ(Surface_GetTarget(), host->tempSurface);
  host->LayerEnd(5, 8, 0);
  EXPECT_EQ(host->tempSurface, -1);
  EXPECT_EQ(Queued(host->uniforms[kUniformPreMultiplyAlpha]), std::vector<float>{1});
  EXPECT_EQ(Surface_StackDepth(), depth);
  EXPECT_EQ(Surface_GetTarget(), target);
}

// A pooled surface whose texture has gone cannot become a target: it is not handed out again, and a filter
// cycle over it leaves its caller's target in place.
TEST_F(FilterHostTest, APooledSurfaceWithoutItsTextureIsNotHandedOutAgain) {
  EffectInstance* instance = Filter();
  FilterHost* host = Host(instance);
  const int32_t target = Surface_Create(40, 20, -1, 6);
  // The stale surface gets the same size as the later request. Being released and of matching
  // size, it would be the pool's candidate if its texture were not looked at.
  const int32_t stale = AcquireTempSurface(40, 20);
  ReleaseTempSurface(stale);
  Surface_FreeTextures(stale);
  // The surface still exists after its textures are freed, so an existence check alone cannot tell
  // the pool that it is unusable.
  ASSERT_TRUE(Surface_Exists(stale));
  const int32_t fresh = AcquireTempSurface(40, 20);
  EXPECT_NE(fresh, stale);
  ReleaseTempSurface(fresh);
  // The second surface loses its texture as well, so the cycles below start with both released
  // surfaces of this size unusable.
  Surface_FreeTextures(fresh);
  for (const bool single_layer : {true, false}) {
    SCOPED_TRACE(single_layer);
    Call("fx_set_single_layer", {MakeObjectValue(instance->GetScriptObject()), MakeBoolValue(single_layer)});
    ASSERT_TRUE(Surface_SetTargetExt(0, target, -1));
    const int32_t depth = Surface_StackDepth();
    host->LayerBegin(5, 8, 0);
    host->LayerEnd(5, 8, 0);
    EXPECT_EQ(Surface_StackDepth(), depth);
    EXPECT_EQ(Surface_GetTarget(), target);
    // Takes off the target this round pushed, so the next round starts from the same stack.
    Surface_PopTarget();
  }
}

TEST_F(FilterHostTest, AParameterThatRaisesLeavesTheStacksAsTheyWere) {
  for (const bool single_layer : {false, true}) {
    SCOPED_TRACE(single_layer);
    // Each round registers its filter under its own name, because a definition is looked up by
    // name and a repeated one could bring back the earlier round's.
    EffectInstance* instance = Filter("repeat", single_layer ? "fx_rec_single" : "fx_rec_full");
    FilterHost* host = Host(instance);
    instance->host()->SetOwnValue(InternName("g_Tex"), MakeInt32Value(-1));  // a sprite name that matched none
    Call("fx_set_single_layer", {MakeObjectValue(instance->GetScriptObject()), MakeBoolValue(single_layer)});
    const int32_t target = Surface_Create(40, 20, -1, 6);
    ASSERT_TRUE(Surface_SetTargetExt(0, target, -1));
    const int32_t depth = Surface_StackDepth();
    // Taken before LayerBegin, so a shader that the host sets at any point of the cycle must be
    // gone again after the exception.
    ShaderProgram* shader_before = GetUserShader();
    // In the single-layer round this takes a temporary surface and makes it the target. LayerEnd
    // then has more to undo when the parameter raises: the surface, the target and the shader.
    host->LayerBegin(5, 8, 0);
    bool raised = false;
    try {
      host->LayerEnd(5, 8, 0);
    } catch (const ZTScriptException&) {
      raised = true;
    }
    EXPECT_TRUE(raised);
    EXPECT_EQ(testing::ThrownKindAndMessage(), "TypeError: type error");
    EXPECT_EQ(Surface_StackDepth(), depth);
    EXPECT_EQ(Surface_GetTarget(), target);
    EXPECT_EQ(GetUserShader(), shader_before);
    // The surface must be given up on the error path too. A host that kept its id would carry it
    // into the next LayerBegin.
    EXPECT_EQ(host->tempSurface, -1);
    Surface_PopTarget();
  }
}

TEST_F(FilterHostTest, ASamplerParameterBindsItsSpriteWithTheOptionsAddressingAndFiltering) {
  auto* sprite = static_cast<CSpriteZT*>(CSpriteZT::Create());
  sprite->width = 32;
  sprite->height = 16;
  // The two options act independently: "repeat" gives address mode 0 and its absence 1, while
  // "filter" gives filtering 1 and its absence 0. "repeat|filter" therefore expects 0 and 1.
  const struct {
    const char* options;
    int32_t address, filter;
  } rows[] = {{"repeat", 0, 0}, {"filter", 1, 1}, {"repeat|filter", 0, 1}, {"", 1, 0}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.options);
    // The options are part of the definition, so every row needs a name of its own to get a
    // definition parsed from its own text.
    EffectInstance* instance = Filter(row.options, std::string("fx_rec_") + row.options);
    FilterHost* host = Host(instance);
    instance->host()->SetOwnValue(InternName("g_Tex"), SpriteIndexToRef(sprite->index()));
    host->SendParameters(0);
    // g_Tex is the one sampler the shader declares, hence slot 0, although it is parameter 1 in
    // dimensionsHandles.
    const SamplerState& slot = GetSamplerSlot(0);
    EXPECT_EQ(slot.address_u, row.address);
    EXPECT_EQ(slot.address_v, row.address);
    EXPECT_EQ(slot.mag_filter, row.filter);
    EXPECT_EQ(slot.min_filter, row.filter);
    EXPECT_EQ(Queued(host->dimensionsHandles[1]), (std::vector<float>{32, 16}));
  }
}

TEST_F(FilterHostTest, AReleasedSurfaceIsFreedAtTheThirdEffectStepAndReleasingTwiceOnlyLogs) {
  EffectsWorld& world = GetEffectsWorld();
  const int32_t surface = AcquireTempSurface(16, 8);
  ASSERT_TRUE(Surface_Exists(surface));
  EXPECT_NE(AcquireTempSurface(16, 8), surface);  // in use: another one
  ReleaseTempSurface(surface);
  // The first release has to be silent and the second logs, which is why exactly one line is
  // expected. The second release must not disturb the surface's countdown either.
  ReleaseTempSurface(surface);
  EXPECT_EQ(log_lines_->Count(5, "Trying to release temp surface " + std::to_string(surface) + " which isn't in use\n"),
            1);
  // The effect step sweeps, then counts: released at step s, kept through the sweeps of s and s + 1.
  for (int step = 1; step <= 2; ++step) {
    // The sweep runs before the counter moves, so the surface's age is 0 at the first sweep and 1
    // at the second. The sweep after the loop sees age 2 and frees it. Swapping the two lines
    // would free it one round earlier.
    SweepTempSurfaces();
    world.effectStep += 1;
    EXPECT_TRUE(Surface_Exists(surface)) << step;
  }
  SweepTempSurfaces();
  EXPECT_FALSE(Surface_Exists(surface));
}

TEST_F(FilterHostTest, TakenAgainASurfaceStays) {
  EffectsWorld& world = GetEffectsWorld();
  const int32_t surface = AcquireTempSurface(16, 8);
  ReleaseTempSurface(surface);
  // Two steps make the surface old enough to be freed, but no sweep has run, so the pool can still
  // hand it out.
  world.effectStep += 2;
  EXPECT_EQ(AcquireTempSurface(16, 8), surface);
  // Age counts only for released surfaces. This one is in use again, so even five more steps must
  // not let the sweep free it.
  world.effectStep += 5;
  SweepTempSurfaces();
  EXPECT_TRUE(Surface_Exists(surface));
}

// A native function is a plain function pointer with no state of its own, so the count lives
// outside the test and has to be reset before use.
int32_t step_calls = 0;
ztval CountStep(ztval, ztval, int32_t, const ztval*) {
  ++step_calls;
  return kUndefinedValue;
}

TEST_F(FilterHostTest, AnInstanceSharedByTwoLayersStepsOncePerStep) {
  EffectInstance* instance = Filter();
  // The instance's own "step" member is what the effect step calls, so storing a counting function
  // there makes each step of the instance visible.
  instance->host()->SetOwnValue(InternName("step"), MakeObjectValue(make_native_function(CountStep, 0, "step")));
  const ztval effect = MakeObjectValue(instance->GetScriptObject());
  EnterRoom(room_, false);
  for (const char* layer : {"Back", "Front"}) {
    Call("layer_set_fx", {S(layer), effect});
    Call("layer_enable_fx", {S(layer), MakeBoolValue(true)});
  }
  // Reset after the room is entered and the layers are set up, so only the two hooks below are
  // counted.
  step_calls = 0;
  RoomStepHook();
  RoomStepHook();
  // Two steps over two layers would give 4 if each layer stepped the instance; 2 shows that the
  // second layer finds it already stepped.
  EXPECT_EQ(step_calls, 2);
}

}  // namespace
}  // namespace zt
