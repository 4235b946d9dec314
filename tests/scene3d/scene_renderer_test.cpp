// The 3D renderer on the recording WebGPU device: camera order, render targets and their keys, the
// projection a pass sets, culling and sort keys, the scene's lights and environment blends, and the 2D state
// left as it was, also when a pass raises or the cameras hold NaN and infinities.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "draw/draw.h"
#include "gfx/fake_webgpu.h"
#include "gfx/render_state.h"
#include "gfx/render_targets.h"
#include "gfx/shader_program.h"
#include "gfx/vertex_buffers.h"
#include "scene3d/scene_renderer.h"
#include "scene3d_test_support.h"

namespace zt::testing {
namespace {

// What one camera pass saw when it would draw its lists.
struct Pass {
  uint32_t node = 0;
  Matrix44 projection;
  ViewportRect viewport{};
  int32_t target = -1;
  SceneRenderer::PassFog fog;
  LightingValues lights;
  std::vector<uint32_t> opaque;   // node indexes in draw order
  std::vector<uint32_t> blended;
  // Runs parallel to opaque: the key at a position belongs to the node at the same position.
  std::vector<uint64_t> opaque_keys;
};
// Observe appends here and nothing but SetUp and the tests themselves clears it. A test that
// renders twice either clears in between or counts the passes of both calls.
std::vector<Pass> g_passes;
bool g_raise = false;

// SetUp installs this as the renderer's observer. It copies the global matrix, viewport, target
// and light state together with the renderer's lists, because a later pass or the end of Render
// changes them, while tests look at the values after Render has returned.
void Observe(SceneRenderer& renderer, CameraComponent& camera) {
  Pass pass;
  pass.node = camera.owner.index();
  GetMatrix(kMatrixProjection, &pass.projection);
  pass.viewport = GetViewport();
  pass.target = GetRenderTarget(0);
  pass.fog = renderer.passFog;
  pass.lights = GetLightingValues();
  for (const auto& item : renderer.opaqueItems) {
    pass.opaque.push_back(item.node.index());
    pass.opaque_keys.push_back(item.sort_key);
  }
  for (const auto& item : renderer.blendedItems) pass.blended.push_back(item.node.index());
  // Stored before the raise, so a pass that raises still counts. The test of a raising pass relies
  // on this when it expects two passes after one failed and one good call.
  g_passes.push_back(std::move(pass));
  if (g_raise) SetSamplerTexture(16, 0);  // "Invalid sampler index", as a 17th material texture would
}

// The device is made before the runtime's scope and goes after it.
struct FakeDeviceHolder {
  testing_gfx::FakeWebGpu fake_;
};

// What must read the same before and after a Render call.
struct TwoDState {
  Matrix44 world, view, projection;
  ViewportRect viewport;
  std::array<int32_t, 5> targets;
  uint32_t draw_colour;
  LightingValues lights;
  uint32_t fog_colour;
  bool fog_enable;
  ShaderProgram* shader;

  // Takes the snapshot by value through the public getters and the GPU state. Tests call it once
  // before Render, and once after it to compare.
  static TwoDState Read() {
    TwoDState s;
    GetMatrix(kMatrixWorld, &s.world);
    GetMatrix(kMatrixView, &s.view);
    GetMatrix(kMatrixProjection, &s.projection);
    s.viewport = GetViewport();
    // Slots 0 to 3 hold the colour targets and slot 4 the depth target, so one array comparison
    // covers them all.
    for (int32_t i = 0; i < 4; ++i) s.targets[static_cast<size_t>(i)] = GetRenderTarget(i);
    s.targets[4] = GetDepthTarget();
    s.draw_colour = GetDrawColourAlpha();
    s.lights = GetLightingValues();
    s.fog_colour = GetGPUState().fog_colour;
    s.fog_enable = GetGPUState().fog_enable;
    s.shader = GetCurrentShader();
    return s;
  }
  // Called on the later snapshot with the earlier one as argument. Floats are compared exactly,
  // with no tolerance, so a renderer that puts back a rounded value fails here.
  void ExpectSameAs(const TwoDState& before) const {
    EXPECT_EQ(world.m, before.world.m);
    EXPECT_EQ(view.m, before.view.m);
    EXPECT_EQ(projection.m, before.projection.m);
    // Compared as raw bytes, so the whole rectangle counts without naming its members.
    EXPECT_EQ(std::memcmp(&viewport, &before.viewport, sizeof viewport), 0);
    EXPECT_EQ(targets, before.targets);
    EXPECT_EQ(draw_colour, before.draw_colour);
    EXPECT_EQ(lights.enabled, before.lights.enabled);
    EXPECT_EQ(lights.ambient, before.lights.ambient);
    EXPECT_EQ(lights.direction, before.lights.direction);
    EXPECT_EQ(lights.pos_range, before.lights.pos_range);
    EXPECT_EQ(lights.colour, before.lights.colour);
    EXPECT_EQ(lights.enable, before.lights.enable);
    EXPECT_EQ(fog_colour, before.fog_colour);
    EXPECT_EQ(fog_enable, before.fog_enable);
    EXPECT_EQ(shader, before.shader);
  }
};

// The order of the bases matters: C++ builds them left to right and destroys them in reverse, so
// fake_ exists before Scene3DTest is constructed and outlives it.
class SceneRendererTest : public FakeDeviceHolder, public Scene3DTest {
 protected:
  // Runs once both bases are built and before SetUp, so the device is already started when SetUp
  // creates the renderer.
  SceneRendererTest() { testing_gfx::StartFakeHeadlessDevice(fake_); }
  void SetUp() override {
    Scene3DTest::SetUp();
    // The two globals outlive a test, so both are reset here, or passes and the raise flag would
    // leak into the next one.
    g_passes.clear();
    g_raise = false;
    renderer_ = std::make_unique<SceneRenderer>();
    renderer_->passObserver = Observe;
    // Tests name nodes by their position in nodes_. Some compare pass nodes with plain numbers
    // such as 9 and 5, which relies on a fresh graph giving out indexes 0 to 11 in order.
    for (int i = 0; i < 12; ++i) nodes_.push_back(graph_->CreateNode("n"));
  }
  void TearDown() override {
    // Released by hand because members would otherwise live until the fixture is destroyed, which
    // is after Scene3DTest::TearDown has run.
    renderer_.reset();
    graph_.reset();
    Scene3DTest::TearDown();
  }

  // The camera starts with a fixed 8 x 8 render size, and setup runs after that, so it can
  // override these values. As setup is a plain function pointer, only lambdas without captures
  // fit. The record is moved into the graph, so the returned reference is looked up there and
  // edits through it reach the renderer.
  CameraComponent& AddCamera(uint32_t node, void (*setup)(CameraComponent&) = nullptr) {
    CameraComponent camera;
    camera.renderSizeMode = 1;
    camera.renderWidth = 8;
    camera.renderHeight = 8;
    if (setup != nullptr) setup(camera);
    graph_->AddComponent(nodes_[node], std::move(camera));
    return Camera(node);
  }
  // The node must hold a camera, since the lookup result is dereferenced without a check. Tests
  // change a live camera through this reference between renders.
  CameraComponent& Camera(uint32_t node) { return *graph_->GetRegistry<CameraComponent>().FindAt(nodes_[node], 0); }
  void Place(uint32_t node, float x, float y, float z) { graph_->SetLocalPosition(nodes_[node], {x, y, z}); }
  // Updates the graph first, so moves made with Place are taken in before drawing. The graph gets
  // zero time and only the renderer gets dt, so dt drives nothing but the renderer's own steps,
  // such as the environment blend.
  void Render(float dt = 0.0f) {
    graph_->Update(0.0f);
    renderer_->Render(*graph_, dt);
  }
  std::vector<uint32_t> PassNodes() const {
    std::vector<uint32_t> out;
    for (const Pass& p : g_passes) out.push_back(p.node);
    return out;
  }

  // A mesh of a real format and a vertex buffer with three vertices, bounded by the box.
  MeshHandle NewMesh(Vector3f min, Vector3f max) {
    // Builds the record in the pool and wraps the acquired value in the returned handle. The box
    // is taken as given and is not worked out from vertices, so tests can pass any bounds, NaN
    // included.
    const uint32_t value = GetMeshPool().Acquire();
    Mesh& mesh = GetMeshPool().RecordByIndex(value);
    mesh.format = CreateVertexFormat();
    mesh.format->AddElement(kVertexTypeFloat3, kVertexUsagePosition, 1);
    mesh.vertexBuffer = CreateVertexBuffer(64);
    // Set by hand, as no vertices are written. An item whose buffer counts 0 vertices is skipped,
    // which ItemsThatCannotDrawAreSkipped uses.
    FindVertexBuffer(mesh.vertexBuffer)->vertexCount = 3;
    mesh.boundsMin = min;
    mesh.boundsMax = max;
    return MeshHandle::Adopt(value);
  }
  // Alpha mode 0 puts an item in the opaque list and 1 in the blended one. Without a program the
  // material keeps its default shader setting, and a nonzero tag makes two otherwise equal
  // materials differ in their state hash.
  MaterialHandle NewMaterial(int32_t alpha_mode, ShaderProgram* program = nullptr, int32_t tag = 0) {
    const uint32_t value = GetMaterialPool().Acquire();
    Material& material = GetMaterialPool().RecordByIndex(value);
    material.alphaMode = alpha_mode;
    if (program != nullptr) material.SetShader(program);
    if (tag != 0) {  // a render state the hash sees
      material.renderState.blend_src = tag;
      // The field above is written directly, so the change has to be flagged by hand.
      material.MarkRenderStateChanged(GPUStateBit::kBlendSrc);
    }
    return MaterialHandle::Adopt(value);
  }
  // Copies both handles into the record, so one mesh or material can go on several nodes. An empty
  // handle is accepted and gives an item that is not drawn.
  void AddMesh(uint32_t node, const MeshHandle& mesh, const MaterialHandle& material) {
    MeshComponent record;
    record.mesh = mesh;
    record.material = material;
    graph_->AddComponent(nodes_[node], std::move(record));
  }

  std::shared_ptr<SceneGraph> graph_ = std::make_shared<SceneGraph>(16);
  std::vector<NodeHandle> nodes_;
  std::unique_ptr<SceneRenderer> renderer_;
};

// ---- Cameras and their targets

TEST_F(SceneRendererTest, CamerasDrawByOrderThenNodeIndex) {
  AddCamera(5, [](CameraComponent& c) { c.order = 1; });
  AddCamera(9, [](CameraComponent& c) { c.order = 0; });
  Render();
  EXPECT_EQ(PassNodes(), (std::vector<uint32_t>{9, 5}));
  // Both orders are now 1, so the lower node index, 5, goes first.
  Camera(9).order = 1;
  g_passes.clear();
  Render();
  EXPECT_EQ(PassNodes(), (std::vector<uint32_t>{5, 9}));
  // Read as a signed number this would be -1 and node 5 would stay first. Unsigned it is the
  // largest order, so node 5 moves to the end.
  Camera(5).order = 0xFFFFFFFFu;  // compared unsigned
  g_passes.clear();
  Render();
  EXPECT_EQ(PassNodes(), (std::vector<uint32_t>{9, 5}));
  EXPECT_EQ(g_passes[0].target, Camera(9).renderTargetId.id) << "each pass draws into its camera's texture";
}

TEST_F(SceneRendererTest, TargetsFollowTheirKeys) {
  AddCamera(1, [](CameraComponent& c) { c.renderWidth = 0, c.renderHeight = 0; });
  // Size mode 0 ignores the 8 x 8 from AddCamera and takes the viewport's size, 40 x 30 here.
  AddCamera(2, [](CameraComponent& c) { c.renderSizeMode = 0; });
  SetViewport(0, 0, 40, 30);
  Render();
  const int32_t fixed = Camera(1).renderTargetId.id, automatic = Camera(2).renderTargetId.id;
  ASSERT_GE(fixed, 0);
  ASSERT_NE(Texture_Find(fixed), nullptr);
  EXPECT_EQ(Texture_Find(fixed)->width, 1) << "a fixed 0 x 0 camera renders at 1 x 1";
  EXPECT_EQ(Texture_Find(fixed)->height, 1);
  // The depth texture's id is the colour texture's id with kDepthTwinBit set, so both can be
  // looked up from the one id the camera stores.
  EXPECT_NE(Texture_Find(fixed | kDepthTwinBit), nullptr) << "with its depth twin";
  EXPECT_EQ(Texture_Find(automatic)->width, 40);
  EXPECT_EQ(Texture_Find(automatic)->height, 30);

  Render();
  EXPECT_EQ(Camera(1).renderTargetId.id, fixed) << "an unchanged key keeps the texture";
  EXPECT_EQ(Camera(2).renderTargetId.id, automatic);

  // Only the width changes, which is enough to give the automatic camera a new key. Both of its
  // old textures must go, not just the colour one.
  SetViewport(0, 0, 50, 30);
  Render();
  EXPECT_NE(Camera(2).renderTargetId.id, automatic) << "an auto camera follows the viewport";
  EXPECT_EQ(Texture_Find(automatic), nullptr) << "the old texture is gone";
  EXPECT_EQ(Texture_Find(automatic | kDepthTwinBit), nullptr);
  EXPECT_EQ(Texture_Find(Camera(2).renderTargetId.id)->width, 50);

  // The size stays 0 x 0, so this shows that the target kind is part of the key too.
  Camera(1).target = 1;  // Screen to Texture
  Render();
  EXPECT_NE(Camera(1).renderTargetId.id, fixed);
  EXPECT_EQ(Texture_Find(fixed), nullptr);
}

TEST_F(SceneRendererTest, CamerasThatLeaveDropTheirTargetKeyAndEnvironment) {
  AddCamera(3);
  AddCamera(4);
  Render();
  const int32_t lost = Camera(3).renderTargetId.id, disabled = Camera(4).renderTargetId.id;
  EXPECT_EQ(renderer_->CamerasOf(*graph_).cameraTargets.size(), 2u);
  EXPECT_EQ(renderer_->CamerasOf(*graph_).environmentStates.size(), 2u);

  graph_->DestroyNode(nodes_[3]);  // the record lives on until the scene's update
  Camera(4).enabled = 0;
  // Calls the renderer directly, since the Render helper would update the graph first and the
  // destroyed node's camera record would be gone before the renderer could meet it.
  renderer_->Render(*graph_, 0.0f);
  EXPECT_EQ(Texture_Find(lost), nullptr);
  EXPECT_EQ(Texture_Find(disabled), nullptr);
  // Only camera 4 can be read back, as its node is still alive. Its id returns to -1, so it no
  // longer names the freed texture.
  EXPECT_EQ(Camera(4).renderTargetId.id, -1);
  EXPECT_TRUE(renderer_->CamerasOf(*graph_).cameraTargets.empty());
  EXPECT_TRUE(renderer_->CamerasOf(*graph_).environmentStates.empty());
  // g_passes was not cleared, so the two passes are those of the first call.
  EXPECT_TRUE(g_passes.size() == 2u) << "nothing drawn in the second call";
}

// Two graphs through one renderer, each with a camera on its first node (one camera key): each call leaves
// the other graph's camera its target and its environment blend, and a graph that is gone leaves nothing.
TEST_F(SceneRendererTest, GraphsThroughOneRendererKeepTheirOwnCameras) {
  AddCamera(0);
  EnvironmentVolumeComponent fog;
  // The box is centred on node 1 at the origin and reaches 5 units each way, so the camera on node
  // 0, also at the origin, is inside.
  fog.size = {10, 10, 10};
  // Red is the low byte, so this is full red and the ambient's first channel reads 1.0 below.
  fog.ambientColor = 0x0000FF;
  fog.fogColor = 0x00FF00;
  fog.fogEnabled = 1;
  graph_->AddComponent(nodes_[1], std::move(fog));
  auto other = std::make_unique<SceneGraph>(4);
  const NodeHandle eye = other->CreateNode("eye");
  // The test only means something if the two keys collide: a renderer that stored cameras by key
  // alone would mix the graphs up here.
  ASSERT_EQ(CameraKey(eye), CameraKey(nodes_[0]));
  CameraComponent camera;
  camera.renderSizeMode = 1;
  camera.renderWidth = camera.renderHeight = 8;
  other->AddComponent(eye, std::move(camera));
  CameraComponent& other_camera = *other->GetRegistry<CameraComponent>().FindAt(eye, 0);

  int32_t mine = -1, theirs = -1;
  for (int call = 0; call < 3; ++call) {
    SCOPED_TRACE(call);
    g_passes.clear();
    // Half a second is half of a blend. If the graphs shared one blend state, the ambient would
    // come out between 0 and 1 instead of exactly 1.
    Render(0.5f);
    // The Render helper only knows graph_, so the second graph is updated and drawn by hand.
    other->Update(0.0f);
    renderer_->Render(*other, 0.5f);
    ASSERT_EQ(g_passes.size(), 2u);
    EXPECT_TRUE(g_passes[0].fog.enabled) << "the volume's fog, with no blend towards the other graph's none";
    EXPECT_EQ(g_passes[0].lights.ambient[0], 1.0f);
    EXPECT_FALSE(g_passes[1].fog.enabled);
    if (call == 0) {
      mine = Camera(0).renderTargetId.id;
      theirs = other_camera.renderTargetId.id;
      EXPECT_NE(mine, theirs);
    }
    EXPECT_EQ(Camera(0).renderTargetId.id, mine) << "the target stays while its key does";
    EXPECT_EQ(other_camera.renderTargetId.id, theirs);
  }
  EXPECT_EQ(renderer_->graphCameras.size(), 2u);
  // Ends the life of other_camera too, so it must not be used from here on. The entry is dropped
  // during the next call, even though that call draws a different graph.
  other.reset();
  Render();
  EXPECT_EQ(renderer_->graphCameras.size(), 1u) << "the entry of a graph that is gone";
}

TEST_F(SceneRendererTest, WithoutEnabledCamerasNothingIsDrawnAndTheStateStays) {
  AddCamera(1, [](CameraComponent& c) { c.enabled = 0; });
  // An enabled light in the scene must not touch the global lights either when no camera draws.
  graph_->AddComponent(nodes_[2], LightComponent{});
  // 0.3 * 255 is 76.5, so a trip through bytes would give 76/255 or 77/255, about 0.298 or 0.302,
  // and the exact comparison would catch it.
  const float odd = 0.3f;  // not a multiple of 1/255: restoring bytes would lose it
  GetLightingValues().ambient = {odd, odd, odd, 1.0f};
  const float dir[3] = {0.0f, 0.0f, 1.0f};
  DefineDirectionalLight(6, dir, 0x00336699);
  // DefineDirectionalLight takes a packed byte colour, so one channel is overwritten with a value
  // that no byte can hold.
  GetLightingValues().colour[6][1] = odd;
  EnableLight(6, true);
  SetLighting(true);
  SetViewport(3, 4, 100, 50);
  // Counted after the setup, so calls made while preparing the state are not blamed on Render.
  const size_t calls = fake_.calls.size();
  const TwoDState before = TwoDState::Read();
  Render();
  TwoDState::Read().ExpectSameAs(before);
  EXPECT_TRUE(g_passes.empty());
  EXPECT_EQ(fake_.calls.size(), calls) << "nothing reached the device";
  // Popping fails only on an empty stack, so false means that Render left no pushed targets
  // behind.
  EXPECT_FALSE(PopRenderTargets()) << "the target stack is as it was";
}

TEST_F(SceneRendererTest, TheStateReadsTheSameAfterCamerasDrew) {
  AddCamera(1);
  // One camera draws for the screen and the other into a texture, so both ways have to restore the
  // state.
  AddCamera(2, [](CameraComponent& c) { c.target = 1; });
  graph_->AddComponent(nodes_[2], LightComponent{});
  GetLightingValues().ambient = {0.3f, 0.1f, 0.7f, 1.0f};
  SetDrawColour(0x123456);
  GetGPUState().fog_colour = 0x00FF00;
  const TwoDState before = TwoDState::Read();
  Render(0.25f);
  ASSERT_EQ(g_passes.size(), 2u);
  TwoDState::Read().ExpectSameAs(before);
  EXPECT_FALSE(PopRenderTargets());
}

// ---- Projection

TEST_F(SceneRendererTest, APassSetsTheCamerasProjection) {
  // A texture camera takes its aspect from its render size, 200 / 100 = 2.
  AddCamera(1, [](CameraComponent& c) { c.target = 1, c.renderWidth = 200, c.renderHeight = 100; });
  Render();
  ASSERT_EQ(g_passes.size(), 1u);
  const Matrix44& p = g_passes[0].projection;
  // The default field of 60 degrees gives cot(30) = 1.73205 in m[5], and m[0] is that divided by
  // the aspect 2. With near 0.1 and far 1000, m[10] is 1000 / (0.1 - 1000) = -1.0001 and m[14] is
  // 0.1 times that, so depth runs from 0 to 1.
  EXPECT_NEAR(p.m[0], 0.8660253f, 1e-6);
  EXPECT_NEAR(p.m[5], 1.7320507f, 1e-6);
  EXPECT_NEAR(p.m[10], -1.0001f, 1e-6);
  EXPECT_NEAR(p.m[14], -0.10001f, 1e-6);
  EXPECT_EQ(p.m[11], -1.0f);
  EXPECT_EQ(g_passes[0].viewport.width, 200.0f);
  EXPECT_EQ(g_passes[0].viewport.height, 100.0f);
}

TEST_F(SceneRendererTest, ProjectionClampsAndAspects) {
  // The index picks one of the 16 matrix values: 0 and 5 are the horizontal and vertical scales,
  // 10 and 14 the two depth terms.
  struct Row {
    const char* what;
    void (*setup)(CameraComponent&);
    float aspect;
    int index;
    float expected;
  };
  // Clamps are read off the matrix. A field of 1 degree gives cot(0.5) = 114.5886; far 0.05 with
  // near 0.1 becomes 0.101, so the depth term is 0.101 / -0.001 = -101; an orthographic width of 0
  // becomes 10^-4, so the scale is 2 / 10^-4 = 20000. Only the perspective projection lifts near 0
  // to 10^-4.
  const Row rows[] = {
      {"fovY 0 is 1 degree", [](CameraComponent& c) { c.fovY = 0; }, 2.0f, 5, 114.588646f},
      {"fovY 4 is 179 degrees", [](CameraComponent& c) { c.fovY = 4; }, 1.0f, 5, 0.008726894f},
      {"far 0 is 10^6", [](CameraComponent& c) { c.far = 0; }, 2.0f, 10, -1.0000001f},
      {"far below near is near + 0.001", [](CameraComponent& c) { c.far = 0.05f; }, 2.0f, 10, -101.0f},
      {"near 0 is 10^-4", [](CameraComponent& c) { c.near = 0; }, 2.0f, 14, -0.000100000005f},
      {"aspect 0 is 10^-4", [](CameraComponent&) {}, 0.0f, 0, 17320.508f},
      {"ortho near 0 stays 0", [](CameraComponent& c) { c.projection = 1, c.near = 0; }, 1.0f, 14, 0.0f},
      {"ortho depth", [](CameraComponent& c) { c.projection = 1, c.near = 0; }, 1.0f, 10, -0.001f},
      {"ortho width 0", [](CameraComponent& c) { c.projection = 1, c.orthoWidth = 0; }, 1.0f, 0, 20000.0f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    CameraComponent camera;
    row.setup(camera);
    // The tolerance grows with the expected value, as 20000 and 0.0087 cannot share a fixed one.
    // The small constant keeps it above zero for the row that expects 0.
    EXPECT_NEAR(CameraProjection(camera, row.aspect)[static_cast<size_t>(row.index)], row.expected,
                std::abs(row.expected) * 1e-5 + 1e-9);
  }

  CameraComponent screen;
  // Half of 1280 by all of 720 is 640 / 720 = 0.8889. A screen camera uses its rectangle and the
  // viewport, not the 1 x 1 passed as its size.
  screen.screenRect = {0, 0, 0.5f, 1};
  EXPECT_NEAR(CameraAspect(screen, 1, 1, {0, 0, 1280, 720}), 0.8888889f, 1e-6);
  // Starting at 0.8, only 0.2 of the width is left: 200 / 500 = 0.4.
  screen.screenRect = {0.8f, 0, 0.5f, 1};  // clamped to 0.2 of the width
  EXPECT_NEAR(CameraAspect(screen, 1, 1, {0, 0, 1000, 500}), 0.4f, 1e-6);
  // With no height left there is nothing to divide by, so the aspect falls back to 1.
  screen.screenRect = {0, 0, 1, -1};  // no height
  EXPECT_EQ(CameraAspect(screen, 1, 1, {0, 0, 1000, 500}), 1.0f);
  // An aspect set on the camera wins over the rectangle, even over one without height.
  screen.aspectRatio = 3;
  EXPECT_EQ(CameraAspect(screen, 1, 1, {0, 0, 1000, 500}), 3.0f);
}

TEST_F(SceneRendererTest, ScreenCamerasTakeTheirShareOfTheViewport) {
  AddCamera(1, [](CameraComponent& c) { c.screenRect = {0, 0, 0.5f, 1}; });
  SetViewport(0, 0, 1280, 720);
  Render();
  ASSERT_EQ(g_passes.size(), 1u);
  // m[0] is m[5] divided by the aspect, so the ratio gives the aspect back whatever the field of
  // view is. The camera's own 8 x 8 size would give 1 here.
  EXPECT_NEAR(g_passes[0].projection.m[5] / g_passes[0].projection.m[0], 0.8888889f, 1e-6);
}

// ---- Draw lists

TEST_F(SceneRendererTest, CullingKeepsSpheresThatTouchTheFrustum) {
  // A camera at the origin looking down -Z with a 90 degree field and aspect 1: the left plane is x = z.
  AddCamera(0, [](CameraComponent& c) { c.fovY = 1.5707964f, c.aspectRatio = 1; });
  const MeshHandle unit = NewMesh({-1, -1, -1}, {1, 1, 1});  // radius sqrt(3)
  const MaterialHandle opaque = NewMaterial(0);
  // At a fixed z, moving r * sqrt 2 along x moves the centre by r away from the plane. With r =
  // 1.732 the sphere stops touching at x = -12.449, so node 1 at about -12.447 is kept and node 2
  // at about -12.474 is dropped.
  const float r = std::sqrt(3.0f);
  // The centre's distance to the plane x = z (normal (1, 0, -1)/sqrt 2) is (x - z)/sqrt 2.
  Place(1, -10.0f - r * std::sqrt(2.0f) * 0.999f, 0, -10);  // touching from outside: drawn
  Place(2, -10.0f - r * std::sqrt(2.0f) * 1.01f, 0, -10);   // just beyond: dropped
  Place(3, 0, 0, -5);
  Place(4, 0, 0, 5);  // behind the camera
  for (uint32_t n : {1u, 2u, 3u, 4u}) AddMesh(n, unit, opaque);
  Render();
  ASSERT_EQ(g_passes.size(), 1u);
  // Sorted because only membership matters here; the draw order has its own tests.
  std::vector<uint32_t> drawn = g_passes[0].opaque;
  std::sort(drawn.begin(), drawn.end());
  EXPECT_EQ(drawn, (std::vector<uint32_t>{nodes_[1].index(), nodes_[3].index()}));
}

TEST_F(SceneRendererTest, SortKeysGroupOpaqueItemsAndOrderBlendedOnesBackToFront) {
  // Far 0 means 10^6, which keeps node 4 at 70,000 units inside the frustum. The default far plane
  // would cull it.
  AddCamera(0, [](CameraComponent& c) { c.far = 0; });
  const MeshHandle mesh = NewMesh({-1, -1, -1}, {1, 1, 1});
  ShaderProgram a({}, {}), b({}, {});
  // The program with the lower serial gets the farther items, so an order by distance alone would
  // fail the test.
  a.serial = 7;
  b.serial = 3;
  const MaterialHandle on_a = NewMaterial(0, &a), on_b = NewMaterial(0, &b);
  const MaterialHandle glass = NewMaterial(1);
  Place(1, 0, 0, -30);
  AddMesh(1, mesh, on_a);
  Place(2, 0, 0, -10);
  AddMesh(2, mesh, on_a);
  Place(3, 0, 0, -20);
  AddMesh(3, mesh, on_b);
  Place(4, 0, 0, -70000);  // beyond 65,535 units
  AddMesh(4, mesh, on_b);
  Place(5, 0, 0, -5);
  AddMesh(5, mesh, glass);
  Place(6, 0, 0, -50);
  AddMesh(6, mesh, glass);
  Render();
  ASSERT_EQ(g_passes.size(), 1u);
  // The key's top 16 bits hold the shader's serial and its lowest 16 the distance in whole units.
  // Nodes 3 and 4 come first with serial 3 and distances 20 and 65535, then nodes 2 and 1 with
  // serial 7 and distances 10 and 30.
  const Pass& pass = g_passes[0];
  const auto n = [this](int i) { return nodes_[static_cast<size_t>(i)].index(); };
  EXPECT_EQ(pass.opaque, (std::vector<uint32_t>{n(3), n(4), n(2), n(1)})) << "by shader, then nearest first";
  EXPECT_EQ(pass.opaque_keys[0] >> 48, 3u);
  EXPECT_EQ(pass.opaque_keys[1] & 0xFFFF, 65535u) << "distance capped";
  EXPECT_EQ(pass.opaque_keys[2] & 0xFFFF, 10u);
  EXPECT_EQ(pass.blended, (std::vector<uint32_t>{n(6), n(5)})) << "farthest first";
}

TEST_F(SceneRendererTest, OpaqueItemsOfOneShaderGroupByMaterial) {
  AddCamera(0);
  const MeshHandle mesh = NewMesh({-1, -1, -1}, {1, 1, 1});
  const MaterialHandle red = NewMaterial(0, nullptr, 1), blue = NewMaterial(0, nullptr, 2);
  // If the hashes were equal, the materials could not be told apart by them and the grouping below
  // would prove nothing.
  ASSERT_NE(GetMaterialPool().Resolve(red.value())->GetStateHash(), GetMaterialPool().Resolve(blue.value())->GetStateHash());
  // Red and blue alternate with distance, so sorting by distance alone would give 1, 2, 3, 4 and
  // split both groups.
  const float depths[] = {-10, -20, -30, -40};
  for (int i = 0; i < 4; ++i) {
    Place(static_cast<uint32_t>(i + 1), 0, 0, depths[i]);
    AddMesh(static_cast<uint32_t>(i + 1), mesh, i % 2 == 0 ? red : blue);
  }
  Render();
  ASSERT_EQ(g_passes.size(), 1u);
  const std::vector<uint32_t>& order = g_passes[0].opaque;
  ASSERT_EQ(order.size(), 4u);
  const auto n = [this](int i) { return nodes_[static_cast<size_t>(i)].index(); };
  // Which hash is smaller is not fixed, so either material may come first. Within a group the
  // nearer item must still lead.
  const bool red_first = order[0] == n(1);
  const std::vector<uint32_t> expected =
      red_first ? std::vector<uint32_t>{n(1), n(3), n(2), n(4)} : std::vector<uint32_t>{n(2), n(4), n(1), n(3)};
  EXPECT_EQ(order, expected);
}

TEST_F(SceneRendererTest, ItemsThatCannotDrawAreSkipped) {
  AddCamera(0);
  const MeshHandle mesh = NewMesh({-1, -1, -1}, {1, 1, 1});
  const MeshHandle empty = NewMesh({-1, -1, -1}, {1, 1, 1});
  // Has the same bounds as the drawable mesh and differs only in its vertex count.
  FindVertexBuffer(GetMeshPool().Resolve(empty.value())->vertexBuffer)->vertexCount = 0;
  const MaterialHandle material = NewMaterial(0);
  // All four stand at the same visible spot, so culling cannot be why three of them are missing.
  for (uint32_t i = 1; i <= 4; ++i) Place(i, 0, 0, -10);
  AddMesh(1, mesh, material);
  AddMesh(2, empty, material);
  AddMesh(3, mesh, MaterialHandle());
  AddMesh(4, MeshHandle(), material);
  Render();
  ASSERT_EQ(g_passes.size(), 1u);
  EXPECT_EQ(g_passes[0].opaque, (std::vector<uint32_t>{nodes_[1].index()}));
}

// ---- Lights

TEST_F(SceneRendererTest, SceneLightsBecomeTheGlobalLightsDuringTheCall) {
  AddCamera(0);
  // Nine lights for eight slots. They fill the slots in node order, so node i lands in slot i - 1
  // and node 9 finds none left.
  for (uint32_t i = 1; i <= 9; ++i) {
    LightComponent light;
    light.type = 1;
    light.range = static_cast<float>(i);
    Place(i, static_cast<float>(i), 0, 0);
    graph_->AddComponent(nodes_[i], std::move(light));
  }
  // Node 1: a spot of range 5; node 2: range -1; node 3: directional, turned so +Z is (0, -1, 0), coloured.
  graph_->GetRegistry<LightComponent>().FindAt(nodes_[1], 0)->type = 2;
  graph_->GetRegistry<LightComponent>().FindAt(nodes_[1], 0)->range = 5;
  graph_->GetRegistry<LightComponent>().FindAt(nodes_[2], 0)->range = -1;
  LightComponent& sun = *graph_->GetRegistry<LightComponent>().FindAt(nodes_[3], 0);
  sun.type = 0;
  sun.color = {1.0f, 0.5f, 0.0f};
  // Colour times intensity is (2, 1, 0), and the first channel is cut to 1.
  sun.intensity = 2.0f;
  // Sine and cosine of 45 degrees, half of the 90 degree turn, as a quaternion in x, y, z, w order
  // needs.
  const float s = std::sqrt(0.5f);
  graph_->SetLocalRotation(nodes_[3], {s, 0, 0, s});  // +90 degrees about X takes +Z to -Y
  Render();
  ASSERT_EQ(g_passes.size(), 1u);
  const LightingValues& l = g_passes[0].lights;
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(l.enable[i], 1.0f) << i;
  EXPECT_EQ(l.pos_range[0], (std::array<float, 4>{1, 0, 0, 5})) << "a spot is a point light";
  EXPECT_EQ(l.pos_range[1][3], 0.0f) << "a negative range is 0";
  EXPECT_EQ(l.pos_range[7], (std::array<float, 4>{8, 0, 0, 8})) << "node 9's light is the ninth: unused";
  // Directional lights are stored pointing back at the light.
  EXPECT_NEAR(l.direction[2][0], 0.0f, 1e-6);
  EXPECT_NEAR(l.direction[2][1], 1.0f, 1e-6);
  EXPECT_NEAR(l.direction[2][2], 0.0f, 1e-6);
  EXPECT_EQ(l.direction[2][3], 1.0f);
  EXPECT_EQ(l.colour[2], (std::array<float, 4>{1, 1, 0, 1})) << "0xFF00FFFF: channels clamped before scaling";
  EXPECT_EQ(l.colour[0], (std::array<float, 4>{1, 1, 1, 1}));
  EXPECT_EQ(l.ambient, (std::array<float, 4>{0, 0, 0, 1})) << "no volume: ambient 0";
}

// ---- Environment

TEST_F(SceneRendererTest, TheSmallestVolumeAroundTheCameraWinsAndTheEarlierOfEqualOnes) {
  AddCamera(0);
  // Adds a cube with the given side around the node. None of the volume nodes is moved, so the
  // three cubes share the origin as their centre.
  const auto volume = [this](uint32_t node, float size, uint32_t ambient) {
    EnvironmentVolumeComponent v;
    v.size = {size, size, size};
    v.ambientColor = ambient;
    graph_->AddComponent(nodes_[node], std::move(v));
  };
  // All three cubes contain the camera. The two of side 10 beat the one of side 100, and node 2
  // beats node 3, so the ambient is green.
  volume(1, 100, 0x0000FF);
  volume(2, 10, 0x00FF00);
  volume(3, 10, 0xFF0000);
  Render();
  ASSERT_EQ(g_passes.size(), 1u);
  EXPECT_EQ(g_passes[0].lights.ambient, (std::array<float, 4>{0, 1, 0, 1}));
  // 5 is exactly half of the side of 10.
  Place(0, 5, 0, 0);  // on the small boxes' faces: bounds count as inside
  g_passes.clear();
  Render(1.0f);
  EXPECT_EQ(g_passes[0].lights.ambient, (std::array<float, 4>{0, 1, 0, 1}));
  // Outside the small cubes, which reach 5, but inside the large one, which reaches 50, so its red
  // takes over.
  Place(0, 20, 0, 0);
  g_passes.clear();
  Render(1.0f);  // a whole second: the move completes in one call
  EXPECT_EQ(g_passes[0].lights.ambient, (std::array<float, 4>{1, 0, 0, 1}));
}

TEST_F(SceneRendererTest, LeavingEveryVolumeFadesOverOneSecondOfSteps) {
  AddCamera(0);
  EnvironmentVolumeComponent fog;
  fog.size = {10, 10, 10};
  fog.ambientColor = 0x0000FF;  // red 255
  fog.fogColor = 0x00FF00;
  fog.fogStart = 4;
  fog.fogEnd = 40;
  fog.fogEnabled = 1;
  graph_->AddComponent(nodes_[1], std::move(fog));
  Render(0.5f);
  ASSERT_EQ(g_passes.size(), 1u);
  EXPECT_TRUE(g_passes[0].fog.enabled) << "a new camera shows its volume's fog at once";
  EXPECT_EQ(g_passes[0].fog.colour, 0x00FF00u);
  EXPECT_EQ(g_passes[0].fog.start, 4.0f);
  EXPECT_EQ(g_passes[0].fog.end, 40.0f);
  EXPECT_EQ(g_passes[0].lights.ambient[0], 1.0f);

  // Far outside the box, which reaches 5 units from the origin, and no other volume takes over, so
  // the blend heads for no fog and ambient 0.
  Place(0, 100, 0, 0);
  struct Step {
    float dt;
    float ambient;  // red after the pass
    bool fog;
  };
  // The steps share one running blend, so their order matters: the elapsed time goes 0.5, 0.5,
  // 1.0. At 0.5, smoothstep is 0.25 * (3 - 1) = 0.5, which takes red from 255 to 127.5.
  const Step steps[] = {
      {0.5f, 127.0f / 255.0f, true},   // half way: smoothstep(0.5) = 0.5, 127.5 truncated
      {0.0f, 127.0f / 255.0f, true},   // dt 0 freezes it
      {0.5f, 0.0f, false},             // done
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.dt);
    g_passes.clear();
    Render(step.dt);
    ASSERT_EQ(g_passes.size(), 1u);
    EXPECT_FLOAT_EQ(g_passes[0].lights.ambient[0], step.ambient);
    EXPECT_EQ(g_passes[0].fog.enabled, step.fog) << "fog stays on while leaving a foggy volume";
  }
  // The list is cleared in each step, so this is the pass of the last one, where the blend has
  // ended and the fog values are back at 0.
  EXPECT_EQ(g_passes[0].fog.colour, 0u);
  EXPECT_EQ(g_passes[0].fog.end, 0.0f);
}

TEST_F(SceneRendererTest, HalfWayTheFogBlends) {
  AddCamera(0);
  EnvironmentVolumeComponent fog;
  fog.size = {10, 10, 10};
  fog.fogColor = 0x0000FF;
  fog.fogStart = 10;
  fog.fogEnd = 30;
  fog.fogEnabled = 1;
  graph_->AddComponent(nodes_[1], std::move(fog));
  Place(0, 100, 0, 0);
  // This first pass fixes the camera's starting environment as none. Without it the camera would
  // be new inside the volume and show the full fog at once, with no blend to measure.
  Render(0.0f);
  EXPECT_FALSE(g_passes[0].fog.enabled) << "outside every volume: no fog";
  Place(0, 0, 0, 0);
  g_passes.clear();
  Render(0.5f);
  EXPECT_TRUE(g_passes[0].fog.enabled);
  // The fog colour rounds to 128, whereas the ambient in the fading test truncates the same 127.5
  // to 127.
  EXPECT_EQ(g_passes[0].fog.colour, 0x000080u) << "127.5 rounds up";
  // Half way from 0 to 10, and the end likewise from 0 to 30.
  EXPECT_FLOAT_EQ(g_passes[0].fog.start, 5.0f);
  EXPECT_FLOAT_EQ(g_passes[0].fog.end, 15.0f);
}

// ---- Failures and hostile input

TEST_F(SceneRendererTest, APassThatRaisesLeavesTheTargetsAndStateBalanced) {
  AddCamera(1);
  // Gives the pass scene lights to install, so there are global lights to put back after the
  // raise.
  graph_->AddComponent(nodes_[2], LightComponent{});
  GetLightingValues().ambient = {0.3f, 0.3f, 0.3f, 1.0f};
  // Observe raises in the middle of the pass, while the camera's targets are still pushed.
  g_raise = true;
  const TwoDState before = TwoDState::Read();
  EXPECT_EQ(Thrown([&] { Render(); }), "Error: Invalid sampler index");
  TwoDState::Read().ExpectSameAs(before);
  EXPECT_FALSE(PopRenderTargets()) << "the pass's targets were popped";
  g_raise = false;
  Render();  // and the renderer still works
  // One pass was recorded before the raise and one by the good call.
  EXPECT_EQ(g_passes.size(), 2u);
  TwoDState::Read().ExpectSameAs(before);
}

TEST_F(SceneRendererTest, AThousandCamerasWithNonFiniteFieldsDrawAndBalance) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const float odd[] = {nan, inf, -inf, 0.0f, -1.0f, 1e30f};
  graph_->EnsureCapacity(1000);
  for (int i = 0; i < 1000; ++i) {
    const NodeHandle node = graph_->CreateNode("c");
    // The two indexes run through all 36 pairs of odd values, then repeat, so a camera can have a
    // NaN near plane with an infinite far one, for example.
    const float v = odd[i % 6], u = odd[(i / 6) % 6];
    CameraComponent camera;
    camera.renderSizeMode = 1;
    camera.renderWidth = camera.renderHeight = 2;
    camera.projection = static_cast<uint8_t>(i % 2);
    camera.fovY = v, camera.aspectRatio = u, camera.near = v, camera.far = u;
    camera.orthoWidth = u, camera.orthoHeight = v, camera.alpha = v;
    camera.screenRect = {v, u, v, u};
    camera.target = static_cast<uint8_t>(i % 3 == 0);
    // 7919 shares no factor with 1000, so the orders are 0 to 999, once each and well shuffled.
    camera.order = static_cast<uint32_t>(i * 7919 % 1000);
    graph_->AddComponent(node, std::move(camera));
    graph_->SetLocalPosition(node, {v, u, 0});
  }
  // Bounds that are not finite reach the culling and the distance part of the sort key. The second
  // mesh, with ordinary bounds, goes through the blended list.
  const MeshHandle mesh = NewMesh({nan, 0, 0}, {inf, 1, 1});
  AddMesh(1, mesh, NewMaterial(0));
  AddMesh(2, NewMesh({-1, -1, -1}, {1, 1, 1}), NewMaterial(1));
  EnvironmentVolumeComponent volume;
  volume.size = {inf, nan, inf};
  graph_->AddComponent(nodes_[3], std::move(volume));
  const TwoDState before = TwoDState::Read();
  // The time step is hostile as well: NaN first, then infinity, both fed to the environment
  // blends.
  Render(nan);
  Render(inf);
  // Two calls with 1000 passes each: no camera is dropped because of its values.
  EXPECT_EQ(g_passes.size(), 2000u);
  TwoDState::Read().ExpectSameAs(before);
  EXPECT_FALSE(PopRenderTargets());
}

}  // namespace
}  // namespace zt::testing
