// ZT3D_Renderer as scripts call it: the argument and receiver checks in their order, a destroyed scene, and
// the time step, which is the frame's delta unless given.
#include <memory>

#include "draw/draw.h"
#include "gfx/shader_program.h"
#include "scene3d/scene_objects.h"
#include "scene3d_test_support.h"
#include "timing/game_timer.h"

namespace zt::testing {
namespace {

// Adds the node, scene and renderer classes to the base fixture and makes their objects through
// the global names, the way a script would.
class RendererClassTest : public Scene3DTest {
 protected:
  void SetUp() override {
    Scene3DTest::SetUp();
    for (const BuiltinFamily* family :
         {&kSceneNodeClassFamily, &kSceneClassFamily, &kSceneClassMethodsFamily, &kRendererClassFamily}) {
      RegisterBuiltinFamily(*family);
    }
  }
  ztval NewRenderer() {
    QXObjectBase* constructor = ValueAsObject(GetGlobalObject()->GetOwnValue(InternName("ZT3D_Renderer")));
    // An EXPECT, because the ASSERT macros return without a value and can't be used in a function
    // that returns one.
    EXPECT_NE(constructor, nullptr);
    return Keep(JS_Construct(constructor, nullptr, 0, nullptr));
  }
  ztval EmptyScene() {
    return Keep(Call(GetGlobalObject()->Get(InternName("ZT3D_Scene")), "createEmpty"));
  }
  // Dereferences without a check: the value must be a ZT3D_Scene that still has its graph.
  static SceneGraph& GraphOf(ztval scene) { return *TaggedCast<ZT3D_Scene>(ValueAsObject(scene))->graph; }
};

TEST_F(RendererClassTest, ArgumentsAndReceiverAreCheckedInOrder) {
  const ztval renderer = NewRenderer();
  const ztval scene = EmptyScene();
  EXPECT_EQ(Thrown([&] { Call(renderer, "render"); }), "at least 1 argument required in call to 'render', got 0");
  EXPECT_EQ(Thrown([&] { Call(renderer, "render", {MakeRealValue(5)}); }), "TypeError: Not a Scene!");
  const ztval render = ValueAsObject(renderer)->Get(InternName("render"));
  const ztval material = NewMaterial("m");
  ztval args[] = {MakeRealValue(5)};
  // Receiver and argument are both wrong here, and the message names the receiver, so that check
  // comes before the scene's.
  EXPECT_EQ(Thrown([&] { JS_Call(material, render, 1, args); }), "TypeError: Not a Renderer!");
  EXPECT_EQ(Thrown([&] { Call(renderer, "render", {scene}); }), "");
  EXPECT_TRUE(Is(Call(renderer, "render", {scene, MakeRealValue(0.5)}), ValueKind::Undefined));
  // The script object outlives its scene and is still a ZT3D_Scene, so it passes the class check
  // and gets an error of its own.
  Call(scene, "destroy");
  EXPECT_EQ(Thrown([&] { Call(renderer, "render", {scene}); }), "Error: Scene has been destroyed");
}

TEST_F(RendererClassTest, TheTimeStepIsTheFramesDeltaUnlessGiven) {
  InitTiming();
  GetGameTimer()->SetFrameClock(true);  // every delta one period of 60 frames a second
  GetGameTimer()->Tick();
  // A delta of zero would make the render without a time step stand still and look like the
  // explicit 0 tested later.
  ASSERT_GT(GetGameTimer()->GetDelta(), 16000);

  const ztval renderer = NewRenderer();
  const ztval scene = EmptyScene();
  SceneGraph& graph = GraphOf(scene);
  const NodeHandle eye = graph.CreateNode("eye");
  graph.AddComponent(eye, CameraComponent{});
  EnvironmentVolumeComponent red;
  red.size = {10, 10, 10};
  // Red is the low byte of the colour, so 0x0000FF gives ambient[0] = 1.
  red.ambientColor = 0x0000FF;
  graph.AddComponent(graph.CreateNode("box"), std::move(red));

  // Static, so the lambda can write it without a capture. -1 is no ambient value, so a pass that
  // never ran would show.
  static float g_red = -1.0f;
  TaggedCast<ZT3D_Renderer>(ValueAsObject(renderer))->renderer.passObserver = [](SceneRenderer&, CameraComponent&) {
    g_red = GetLightingValues().ambient[0];
  };
  Call(renderer, "render", {scene});
  EXPECT_EQ(g_red, 1.0f) << "a new camera takes its volume at once";
  // At x = 50 the camera is well outside the box of size 10 around the origin, which starts the
  // fade away from red.
  graph.SetLocalPosition(eye, {50, 0, 0});
  graph.Update(0.0f);
  // One frame of 1/60 s: smoothstep(1/60) = 0.00082, so the red byte drops from 255 to 254.
  Call(renderer, "render", {scene});
  // 255 x (1 - 0.00082) is about 254.79 and the fraction is dropped; rounding to nearest would
  // leave 255 and hide the step.
  EXPECT_EQ(g_red, 254.0f / 255.0f);
  // An explicit 0 must not be taken for a missing argument, which would advance the fade by
  // another frame.
  Call(renderer, "render", {scene, MakeRealValue(0)});
  EXPECT_EQ(g_red, 254.0f / 255.0f) << "a step of 0 stands still";
  // The progress already made plus 1 goes past the end of the fade, yet the result is exactly 0
  // and does not overshoot.
  Call(renderer, "render", {scene, MakeRealValue(1)});
  EXPECT_EQ(g_red, 0.0f) << "a step of 1 completes the transition";
}

}  // namespace
}  // namespace zt::testing
