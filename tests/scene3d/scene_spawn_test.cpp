// Copying a scene into another through spawnInto: the copied tree with its transforms and records, joints and
// children in lower slots remapped, the roots' animation records bound to their own copies; the refusals,
// each leaving the destination as it was; a scene spawned into itself and a very deep chain; and freezing
// meshes into GPU vertex buffers.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "gfx/render_state.h"
#include "gfx/vertex_buffers.h"
#include "maths3d/maths3d.h"
#include "scene3d/scene_objects.h"
#include "scene3d_test_support.h"

namespace zt::testing {
namespace {

// Ids handed to the purge hook. The hook lambda captures nothing and writes here, so the list
// outlives each fixture and has to be cleared before every test.
std::vector<int32_t> g_purged;

class SceneSpawnTest : public Scene3DTest {
 protected:
  void SetUp() override {
    Scene3DTest::SetUp();
    for (const BuiltinFamily* family :
         {&kZT3DVec3Family, &kSceneNodeClassFamily, &kSceneClassFamily, &kSceneClassMethodsFamily}) {
      RegisterBuiltinFamily(*family);
    }
    g_purged.clear();
    // The hook only records the id, so a test can tell whether copying a camera caused its
    // source's render target to be purged.
    GetScene3DWorld().purge_render_target = [](int32_t id) { g_purged.push_back(id); };
  }
  static ztval SceneGlobal() { return GetGlobalObject()->Get(InternName("ZT3D_Scene")); }
  ztval Empty() { return Keep(Call(SceneGlobal(), "createEmpty")); }
  // Reaches from the script object to its graph, so a test can compare script results with the
  // records underneath. The cast result is dereferenced unchecked: pass only values that are
  // scenes.
  static SceneGraph& GraphOf(ztval scene) { return *TaggedCast<ZT3D_Scene>(ValueAsObject(scene))->graph; }
  static NodeHandle NodeOf(ztval view) { return TaggedCast<ZT3D_SceneNode>(ValueAsObject(view))->node; }
  static ztval Num(double v) { return MakeRealValue(v); }
  // Reads the names in array order. A value that is not an array gives an empty list, so a bad
  // result shows up as a mismatch in the comparison rather than as a crash here.
  static std::vector<std::string> Names(ztval array) {
    std::vector<std::string> out;
    QXArray* a = ValueAsArray(array);
    for (uint64_t i = 0; a != nullptr && i < a->length(); ++i) out.push_back(Text(Read(a->GetElement(i), "name")));
    return out;
  }
};

// The source: slot 0 "hand" under slot 2 "elbow" under slot 1 "root"; a skin on the root whose joints lie in
// later slots; two meshes on the hand (the first disabled), a disabled light on the elbow, a camera with a
// render target on the root; one clip moving the hand (slot 0) along y.
struct Arm {
  NodeHandle hand, root, elbow;
  MeshHandle mesh_a, mesh_b;
  AnimationHandle clip;
};

// Fills an empty graph. The slot numbers that the tests rely on hold only if nothing was created
// in it before.
Arm BuildArm(SceneGraph& g) {
  Arm arm;
  // Creation order fixes the slots: hand 0, root 1, elbow 2. Both hand and root therefore sit
  // below the elbow, and a copy that took nodes in slot order would meet the hand before its
  // parent.
  arm.hand = g.CreateNode("hand");
  arm.root = g.CreateNode("root");
  arm.elbow = g.CreateNode("elbow");
  // The parent comes first, the child second.
  EXPECT_TRUE(g.SetParent(arm.root, arm.elbow));
  EXPECT_TRUE(g.SetParent(arm.elbow, arm.hand));
  g.SetLocalPosition(arm.elbow, {0, 2, 0});
  g.SetLocalPosition(arm.hand, {1, 0, 0});
  g.SetLocalScale(arm.hand, {3, 3, 3});

  arm.mesh_a = MeshHandle::Adopt(GetMeshPool().Acquire());
  arm.mesh_b = MeshHandle::Adopt(GetMeshPool().Acquire());
  MeshComponent a;
  a.mesh = arm.mesh_a;
  // Disabled on purpose: the copy of this record must come out enabled, unlike the light's, which
  // keeps its byte.
  a.enabled = 0;
  MeshComponent b;
  b.mesh = arm.mesh_b;
  g.AddComponent(arm.hand, std::move(a));
  g.AddComponent(arm.hand, std::move(b));

  SkinnedMeshComponent skin;
  skin.joints = {arm.elbow, arm.hand};
  Matrix4f bind = kIdentity4f;
  // Element 13 is the y translation, so -2 undoes the elbow's rest height of 2. It also makes this
  // matrix differ from the identity, so a lost or swapped bind matrix would be noticed.
  bind[13] = -2.0f;
  skin.inverseBindMatrices = {bind, kIdentity4f};
  // Deliberately not the identity, because the copies are expected to start from identity joint
  // matrices. Starting values equal to the identity could not tell a reset from a plain copy.
  skin.jointMatrices = {bind, bind};
  g.AddComponent(arm.root, std::move(skin));

  LightComponent light;
  light.enabled = 0;
  light.intensity = 7.0f;
  g.AddComponent(arm.elbow, std::move(light));

  CameraComponent camera;
  camera.fovY = 0.5f;
  // A value other than -1, so the copy's -1 shows that the target was dropped and not merely never
  // set.
  camera.renderTargetId.id = 42;
  g.AddComponent(arm.root, std::move(camera));

  arm.clip = AnimationHandle::Adopt(GetAnimationPool().Acquire());
  Animation& clip = GetAnimationPool().RecordByIndex(arm.clip.value());
  clip.name = "lift";
  clip.duration = 1.0f;
  const float times[] = {0.0f, 1.0f};
  // Four floats per key, of which a translation uses x, y and z. x stays at the hand's rest value
  // 1, so playing the clip changes y alone, from 0 to 10.
  const std::array<float, 4> values[] = {{1, 0, 0, 0}, {1, 10, 0, 0}};
  // The channel names its target by slot number in the source graph. That number means nothing in
  // another graph, which is why each copy needs bindings from source slots to its own nodes.
  clip.AddChannel(arm.hand.index(), ChannelPath::Translation, ChannelInterpolation::Linear, times, values);
  GetAnimationPool().AddReference(arm.clip.value());  // the list's own reference
  g.AddAnimation(arm.clip.value());
  return arm;
}

TEST_F(SceneSpawnTest, TwoCopiesUnderOneParentEachBindTheirOwnNodes) {
  const ztval model = Empty();
  const Arm arm = BuildArm(GraphOf(model));
  const ztval world = Empty();
  const ztval ground = Call(world, "createNode", {Str("ground")});
  const ztval first = Call(model, "spawnInto", {world, ground});
  const ztval second = Call(model, "spawnInto", {world, ground});
  EXPECT_EQ(Text(Read(first, "name")), "root");
  EXPECT_EQ(Names(Call(ground, "getChildren")), (std::vector<std::string>{"root", "root"}));
  // The ground plus two copies of three nodes: 1 + 3 + 3 = 7.
  EXPECT_EQ(Number(Read(world, "nodeCount")), 7);
  EXPECT_EQ(Number(Read(model, "nodeCount")), 3) << "the source is left as it was";

  SceneGraph& g = GraphOf(world);
  SceneGraph& source = GraphOf(model);
  for (const ztval copy : {first, second}) {
    const NodeHandle root = NodeOf(copy);
    ASSERT_TRUE(g.IsValid(root));
    // The arm has one child per level, so following first children from the copied root reaches
    // the elbow and then the hand.
    const NodeHandle elbow(MakeHandleValue(static_cast<uint32_t>(g.GetFirstChildIndex(root.index())), 0));
    const NodeHandle hand(MakeHandleValue(static_cast<uint32_t>(g.GetFirstChildIndex(elbow.index())), 0));
    EXPECT_EQ(g.GetNodeRecord(elbow).name, "elbow");
    EXPECT_EQ(g.GetNodeRecord(hand).name, "hand");
    EXPECT_EQ(g.GetLocalScale(hand)[0], 3.0f);

    // Mesh records come out enabled and in the source's order of addition (the chain is reversed twice).
    auto& meshes = g.GetRegistry<MeshComponent>();
    ASSERT_EQ(meshes.Count(hand), 2u);
    EXPECT_EQ(meshes.FindAt(hand, 0)->mesh.value(), arm.mesh_a.value());
    EXPECT_EQ(meshes.FindAt(hand, 1)->mesh.value(), arm.mesh_b.value());
    EXPECT_EQ(meshes.FindAt(hand, 0)->enabled, 1);
    const LightComponent* light = g.GetRegistry<LightComponent>().FindLast(elbow);
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->enabled, 0) << "a light keeps its enabled byte";
    EXPECT_EQ(light->intensity, 7.0f);
    const CameraComponent* camera = g.GetRegistry<CameraComponent>().FindLast(root);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->renderTargetId.id, -1);
    EXPECT_EQ(camera->fovY, 0.5f);

    const SkinnedMeshComponent* skin = g.GetRegistry<SkinnedMeshComponent>().FindLast(root);
    ASSERT_NE(skin, nullptr);
    // The joints must be this copy's nodes. For the second copy this also rules out joints that
    // still point into the first.
    EXPECT_EQ(skin->joints, (std::vector<NodeHandle>{elbow, hand}));
    EXPECT_EQ(skin->inverseBindMatrices[0][13], -2.0f);
    EXPECT_EQ(skin->jointMatrices, (std::vector<Matrix4f>{kIdentity4f, kIdentity4f}));

    // BuildArm adds no animation record itself, only a clip to the graph's list; the copied root
    // nevertheless carries a player for it.
    AnimationComponent* player = g.GetRegistry<AnimationComponent>().FindLast(root);
    ASSERT_NE(player, nullptr);
    ASSERT_EQ(player->animations.size(), 1u);
    // The clip is shared, not duplicated: both copies name the same pool entry.
    EXPECT_EQ(player->animations[0].value(), arm.clip.value());
    // One binding per source slot, indexed by that slot. The clip's target 0 thus looks up entry
    // 0, which holds the copied hand.
    ASSERT_EQ(player->channelBindings.size(), 3u);
    EXPECT_EQ(player->channelBindings[arm.hand.index()], hand);
    EXPECT_EQ(player->channelBindings[arm.root.index()], root);
    EXPECT_EQ(player->playing, 0);
  }
  EXPECT_EQ(g_purged, std::vector<int32_t>{}) << "the source's target is neither shared nor purged";

  // Playing the clip on the first copy moves that copy's hand only.
  AnimationComponent* player = g.GetRegistry<AnimationComponent>().FindLast(NodeOf(first));
  // The copied player is idle, so the clip and its duration are set by hand before playing is
  // switched on.
  player->animation = player->animations[0];
  player->duration = 1.0f;
  player->loop = 0;
  player->playing = 1;
  // Half a second of a one-second clip: y is halfway from 0 to 10, so 5.
  g.Update(0.5f);
  const std::vector<NodeHandle>& second_bindings =
      g.GetRegistry<AnimationComponent>().FindLast(NodeOf(second))->channelBindings;
  EXPECT_FLOAT_EQ(g.GetLocalPosition(player->channelBindings[arm.hand.index()])[1], 5.0f);
  EXPECT_FLOAT_EQ(g.GetLocalPosition(second_bindings[arm.hand.index()])[1], 0.0f);
  EXPECT_FLOAT_EQ(source.GetLocalPosition(arm.hand)[1], 0.0f);
  // Copy world: ground · root · elbow (0, 2, 0) · hand (1, 5, 0) scaled 3.
  EXPECT_FLOAT_EQ(g.GetWorldMatrix(player->channelBindings[arm.hand.index()])[13], 7.0f);
}

TEST_F(SceneSpawnTest, RefusalsLeaveTheDestinationAsItWas) {
  const ztval one = Empty();
  // A valid source with a single root, so the cases using it can fail only through their
  // destination or parent.
  Call(one, "createNode", {Str("only")});
  const ztval two_roots = Empty();
  Call(two_roots, "createNode", {Str("a")});
  Call(two_roots, "createNode", {Str("b")});
  const ztval none = Empty();
  const ztval dest = Empty();
  const ztval kept = Call(dest, "createNode", {Str("kept")});
  const ztval other = Empty();
  // Alive, and first in its own graph just as "kept" is first in the destination. Its slot number
  // alone would look valid there, so the refusal has to consider which scene the view belongs to.
  const ztval foreign = Call(other, "createNode", {Str("foreign")});
  const ztval doomed = Call(dest, "createNode", {Str("doomed")});
  Call(doomed, "destroy");
  const ztval gone = Empty();
  Call(gone, "destroy");
  // Counted once all setup is finished, so every case is held to the same number.
  const double before = Number(Read(dest, "nodeCount"));

  struct Case {
    const char* what;
    ztval source, target, parent;
    // Includes the error class, because the same parent message comes as a TypeError for a scene
    // but as an Error for a number, null or an unusable node.
    std::string want;
  };
  const Case cases[] = {
      {"two roots", two_roots, dest, kUndefinedValue, "Error: Spawned scene has multiple root nodes!"},
      {"no root", none, dest, kUndefinedValue, "Error: Spawned scene has no root node!"},
      {"a number as destination", one, Num(5), kUndefinedValue,
       "TypeError: spawnInto() - destScene must be a Scene object."},
      {"a node as destination", one, kept, kUndefinedValue,
       "TypeError: spawnInto() - destScene must be a Scene object."},
      {"a number as parent", one, dest, Num(5), "Error: spawnInto() - parentNode must be a SceneNode or undefined."},
      {"null as parent", one, dest, kNullValue, "Error: spawnInto() - parentNode must be a SceneNode or undefined."},
      {"a scene as parent", one, dest, other,
       "TypeError: spawnInto() - parentNode must be a SceneNode or undefined."},
      {"a node of another scene", one, dest, foreign,
       "Error: spawnInto() - parentNode must be a SceneNode or undefined."},
      {"a destroyed node", one, dest, doomed, "Error: spawnInto() - parentNode must be a SceneNode or undefined."},
      {"a destroyed destination", one, gone, kUndefinedValue, "Error: Scene has been destroyed"},
      {"a destroyed source", gone, dest, kUndefinedValue, "Error: Scene has been destroyed"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Thrown([&] { Call(c.source, "spawnInto", {c.target, c.parent}); }), c.want) << c.what;
    EXPECT_EQ(Number(Read(dest, "nodeCount")), before) << c.what;
  }
  EXPECT_EQ(Number(Read(two_roots, "nodeCount")), 2);
  // Thrown gives an empty string when nothing was thrown; freezing a scene without meshes is
  // accepted.
  EXPECT_EQ(Thrown([&] { Call(one, "freeze"); }), "");
  EXPECT_EQ(Thrown([&] { Call(gone, "freeze"); }), "Error: Scene has been destroyed");
  // Without a parent the copy is a root of the destination.
  const ztval copy = Call(one, "spawnInto", {dest, kUndefinedValue});
  EXPECT_TRUE(Is(Read(copy, "parent"), ValueKind::Undefined));
  EXPECT_EQ(Number(Read(dest, "nodeCount")), before + 1);
}

// A scene spawned into itself copies only what it held before: under its own root it stays one-rooted and
// can be spawned again; as a second root it can not.
TEST_F(SceneSpawnTest, ASceneSpawnedIntoItselfCopiesWhatItHeldBefore) {
  const ztval scene = Empty();
  const ztval root = Call(scene, "createNode", {Str("root")});
  Call(root, "addChild", {Call(scene, "createNode", {Str("leaf")})});
  Call(scene, "spawnInto", {scene, root});
  // Two nodes held before, two copied: 4. Had the copy walked into its own new nodes, the count
  // would be higher or the walk endless.
  EXPECT_EQ(Number(Read(scene, "nodeCount")), 4);
  Call(scene, "spawnInto", {scene, root});
  EXPECT_EQ(Number(Read(scene, "nodeCount")), 8);
  // New copies go after the existing children. The copy nested inside the first one is not listed,
  // as it is a grandchild.
  EXPECT_EQ(Names(Call(root, "getChildren")), (std::vector<std::string>{"leaf", "root", "root"}));
  // All 8 nodes are copied once more, now beside the old root: 16 nodes and two roots, which is
  // what makes the next spawn fail.
  Call(scene, "spawnInto", {scene, kUndefinedValue});
  EXPECT_EQ(Number(Read(scene, "nodeCount")), 16);
  EXPECT_EQ(Thrown([&] { Call(scene, "spawnInto", {scene, kUndefinedValue}); }),
            "Error: Spawned scene has multiple root nodes!");
  EXPECT_EQ(Number(Read(scene, "nodeCount")), 16);
}

// A 100,000-deep chain is copied and updated without recursion; a NaN position is copied as it is.
TEST_F(SceneSpawnTest, AHundredThousandDeepChainIsCopied) {
  constexpr uint32_t kDepth = 100000;
  const ztval model = Empty();
  SceneGraph& g = GraphOf(model);
  NodeHandle last = g.CreateNode("link");
  const NodeHandle first = last;
  for (uint32_t i = 1; i < kDepth; ++i) {
    const NodeHandle next = g.CreateNode("link");
    g.SetLocalPosition(next, {0, 0, 1});
    // Each new link becomes the child of the previous one, so slot number and depth grow together.
    ASSERT_TRUE(g.SetParent(last, next));
    last = next;
  }
  g.SetLocalPosition(first, {std::numeric_limits<float>::quiet_NaN(), 0, 0});
  const ztval world = Empty();
  // Takes slot 0, so the copied links are expected in slots 1 to kDepth and the deepest one in
  // slot kDepth.
  Call(world, "createNode", {Str("ground")});
  const ztval copy = Call(model, "spawnInto", {world, kUndefinedValue});
  // World matrices are brought up to date here; the depth check below reads one.
  Call(world, "update", {Num(1.0 / 60)});
  SceneGraph& w = GraphOf(world);
  EXPECT_EQ(w.GetNodeCount(), kDepth + 1);
  EXPECT_TRUE(std::isnan(w.GetLocalPosition(NodeOf(copy))[0]));
  const NodeHandle deepest = w.GetNodeAt(kDepth);
  EXPECT_EQ(w.GetParentIndex(kDepth), static_cast<int32_t>(kDepth - 1));
  // Every link but the first adds 1 along z: 99,999, which a float holds exactly. The NaN sits in
  // x and does not reach the z translation.
  EXPECT_FLOAT_EQ(w.GetWorldMatrix(deepest)[14], static_cast<float>(kDepth - 1));
  // Destroying the copied root takes the whole chain with it, leaving only the ground.
  Call(copy, "destroy");
  Call(world, "update");
  EXPECT_EQ(w.GetNodeCount(), 1u);
}

// Records what the GPU side was asked to make.
class BufferRecorder : public GpuBackend {
 public:
  GpuHandle CreateVertexBuffer(const void* data, uint64_t size) override {
    // The bytes are copied during the call, since freezing releases the CPU data and the pointer
    // would not outlast it.
    made.emplace_back(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    // Any non-null address will do as a handle here; it is the same for every buffer and is only
    // compared with null.
    return &made;
  }
  std::vector<std::vector<uint8_t>> made;
};

TEST_F(SceneSpawnTest, FreezingMovesEachUsedMeshToTheGpuOnce) {
  BufferRecorder gpu;
  SetGpuBackend(&gpu);
  const ztval scene = Empty();
  SceneGraph& g = GraphOf(scene);
  const NodeHandle n = g.CreateNode("n");
  const MeshHandle shared = MeshHandle::Adopt(GetMeshPool().Acquire());
  const int32_t id = CreateVertexBuffer(16);
  GetMeshPool().RecordByIndex(shared.value()).vertexBuffer = id;
  Buffer_Vertex* buffer = FindVertexBuffer(id);
  const uint8_t bytes[] = {1, 2, 3, 4, 5, 6};
  std::memcpy(buffer->data.get(), bytes, sizeof bytes);
  // Marks 6 of the 16 bytes as used. The upload follows this position rounded up to 4, giving 8
  // bytes, not the full capacity.
  buffer->writePos = sizeof bytes;
  // A mesh without a vertex buffer, which freezing has to pass over.
  const MeshHandle bufferless = MeshHandle::Adopt(GetMeshPool().Acquire());
  MeshComponent plain;
  plain.mesh = shared;
  g.AddComponent(n, std::move(plain));
  MeshComponent empty;
  empty.mesh = bufferless;
  g.AddComponent(n, std::move(empty));
  g.AddComponent(n, MeshComponent{});  // no mesh at all
  SkinnedMeshComponent skin;
  // The same mesh reached through a second kind of record; it must still be uploaded only once.
  skin.mesh = shared;
  g.AddComponent(n, std::move(skin));

  Call(scene, "freeze");
  ASSERT_EQ(gpu.made.size(), 1u);
  EXPECT_EQ(gpu.made[0], (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 0, 0})) << "padded to a multiple of 4";
  EXPECT_TRUE(buffer->frozen);
  EXPECT_EQ(buffer->data.get(), nullptr);
  EXPECT_NE(buffer->gpuBuffer, nullptr);
  // Freezing again must be harmless although the CPU data is gone; the final count covers this
  // call too.
  Call(scene, "freeze");
  // Another graph drawing the same mesh finds it frozen already.
  const ztval world = Empty();
  // The copied records name the same pool mesh, so the second scene shares its frozen buffer.
  Call(scene, "spawnInto", {world, kUndefinedValue});
  Call(world, "freeze");
  EXPECT_EQ(gpu.made.size(), 1u);
  // The recorder lives on this test's stack, so it is unregistered before it goes away.
  SetGpuBackend(nullptr);
}

}  // namespace
}  // namespace zt::testing
