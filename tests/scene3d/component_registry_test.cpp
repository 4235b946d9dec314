// The typed registries: chains newest first, removal by moving the last record into the hole, what moved
// and destroyed records release, and a long run of random operations against a per-node list model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <random>
#include <vector>

#include "core/runtime.h"
#include "scene3d/scene3d.h"
#include "scene3d/scene3d_world.h"

namespace zt::testing {
namespace {

// Which render targets were purged, in order.
std::vector<int32_t> g_purged;

// Gives each test a runtime of its own, so pool counts and the purge hook start fresh. The helpers
// label records with a number, so that chains and the dense array can be compared as plain lists.
class ComponentRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_purged.clear();
    // The hook is set on the world of this test's runtime, which exists already because members
    // are constructed before SetUp runs.
    GetScene3DWorld().purge_render_target = [](int32_t id) { g_purged.push_back(id); };
  }
  // A light record told apart by its intensity.
  static LightComponent Light(float id) {
    LightComponent light;
    light.intensity = id;
    return light;
  }
  // The id must survive the record's moves into and within the registry, whereas a copy would
  // start without it.
  static CameraComponent Camera(int32_t target) {
    CameraComponent camera;
    camera.renderTargetId.id = target;
    return camera;
  }
  // The intensities along a node's chain, head first.
  static std::vector<float> Chain(SceneGraph::TypedRegistry<LightComponent>& r, NodeHandle node) {
    std::vector<float> out;
    // Positions in a chain are indexes into the dense array, linked by Next and ended by kEnd.
    // They go stale as soon as a removal moves a record.
    for (uint32_t k = r.Head(node); k != r.kEnd; k = r.Next(k)) out.push_back(r.Dense()[k].intensity);
    return out;
  }
  static std::vector<float> DenseIds(SceneGraph::TypedRegistry<LightComponent>& r) {
    // Shows the storage order, which removals change, as opposed to the order of any node's chain.
    std::vector<float> out;
    for (const LightComponent& light : r.Dense()) out.push_back(light.intensity);
    return out;
  }

  RuntimeScope runtime_;
};

TEST_F(ComponentRegistryTest, RegistriesAreMadeOnceWithRoomForTheCapacity) {
  SceneGraph g(1024);
  for (int i = 0; i < 3; ++i) g.CreateNode("n");
  // The per-node index is sized by the graph's capacity of 1024, not by the three nodes made so
  // far.
  auto& lights = g.GetRegistry<LightComponent>();
  EXPECT_EQ(&lights, &g.GetRegistry<LightComponent>());
  EXPECT_EQ(lights.sparse_size(), 1024u);
  lights.Resize(10);
  EXPECT_EQ(lights.sparse_size(), 1024u) << "never shrinks";
  for (uint32_t i = 0; i < 1024; ++i) ASSERT_EQ(lights.Head(NodeHandle(i)), lights.kEnd);

  SceneGraph small(0);
  // The registry is requested while the graph has no slots, so its index starts empty and has to
  // grow when the node is created; otherwise the record added below would have no place for its
  // chain head.
  auto& cameras = small.GetRegistry<CameraComponent>();
  EXPECT_EQ(cameras.sparse_size(), 0u);
  const NodeHandle n = small.CreateNode("n");  // growing the slots grows every registry
  EXPECT_EQ(cameras.sparse_size(), 1u);
  EXPECT_NE(small.AddComponent(n, CameraComponent()), 0u);
}

// Room reserved before a kind's first record: its registry must reach every slot made afterwards.
TEST_F(ComponentRegistryTest, ARegistryMadeAfterEnsureCapacityReachesTheReservedSlots) {
  SceneGraph g(4);
  g.EnsureCapacity(100);
  EXPECT_NE(g.AddComponent(g.CreateNode("first"), Light(1)), 0u);
  NodeHandle last;
  // The first node took slot 0, so 49 more end at slot 49, far beyond the original capacity of 4.
  for (int i = 0; i < 49; ++i) last = g.CreateNode("n");
  EXPECT_NE(g.AddComponent(last, Light(2)), 0u) << "slot 49 of 100 reserved";
  EXPECT_EQ(g.GetRegistry<LightComponent>().Count(last), 1u);
}

TEST_F(ComponentRegistryTest, ChainsReadNewestFirst) {
  SceneGraph g(8);
  for (int i = 0; i < 6; ++i) g.CreateNode("n");
  auto& r = g.GetRegistry<LightComponent>();
  const NodeHandle five(5);
  // Each Add links in front of the chain, so the order reads 3, 2, 1. FindAt counts from that
  // head, and FindLast gives the oldest record, the one with 1.
  for (float id : {1.0f, 2.0f, 3.0f}) r.Add(five, Light(id));  // A, B, C
  EXPECT_EQ(Chain(r, five), (std::vector<float>{3, 2, 1}));
  EXPECT_EQ(r.Count(five), 3u);
  EXPECT_EQ(r.FindAt(five, 0)->intensity, 3.0f);
  EXPECT_EQ(r.FindAt(five, 2)->intensity, 1.0f);
  EXPECT_EQ(r.FindAt(five, 3), nullptr);
  EXPECT_EQ(r.FindLast(five)->intensity, 1.0f);
  EXPECT_EQ(r.FindLast(NodeHandle(4)), nullptr);
  EXPECT_EQ(r.Count(NodeHandle(4)), 0u);
  EXPECT_EQ(r.FindLast(NodeHandle(kNullHandle)), nullptr) << "an index past the per-node index has no chain";
  EXPECT_EQ(r.Dense()[0].owner, five) << "Add stamps the owner";
}

TEST_F(ComponentRegistryTest, RemovalMovesTheLastRecordIntoTheHole) {
  SceneGraph g(8);
  for (int i = 0; i < 4; ++i) g.CreateNode("n");
  auto& r = g.GetRegistry<LightComponent>();
  const NodeHandle one(1), two(2), three(3);
  r.Add(one, Light(10));  // a
  r.Add(two, Light(20));  // b
  r.Add(one, Light(30));  // c: node 1 reads c, a
  // The dense array is 10, 20, 30 and position 1 of node 1 is the 10 in slot 0. The 30 moves from
  // slot 2 into slot 0, so the head of node 1, which pointed at slot 2, must be set to 0.
  r.RemoveAt(one, 1);
  EXPECT_EQ(DenseIds(r), (std::vector<float>{30, 20}));
  EXPECT_EQ(r.Head(one), 0u);
  EXPECT_EQ(Chain(r, one), (std::vector<float>{30}));
  EXPECT_EQ(Chain(r, two), (std::vector<float>{20}));

  // Positions that do not exist are ignored, so callers need not check the chain's length first.
  r.RemoveAt(one, 5);  // past the chain
  r.RemoveAt(three, 0);  // no chain
  EXPECT_EQ(DenseIds(r), (std::vector<float>{30, 20}));
  r.RemoveAt(two, 0);  // already last: only popped
  EXPECT_EQ(DenseIds(r), (std::vector<float>{30}));

  // Node 1 holds three records, the last dense one among them but not next to its head; node 2 and
  // node 3 hold records around them.
  r.Add(two, Light(21));
  r.Add(one, Light(31));
  r.Add(three, Light(40));
  r.Add(one, Light(32));
  r.Add(two, Light(22));
  // The dense array now reads 30, 21, 31, 40, 32, 22, with node 1 in slots 0, 2 and 4. The last
  // record belongs to node 2, so filling a hole with it must also mend node 2's links while node
  // 1's chain is being taken apart.
  r.RemoveAll(one);
  EXPECT_EQ(r.Count(one), 0u);
  EXPECT_EQ(Chain(r, two), (std::vector<float>{22, 21}));
  EXPECT_EQ(Chain(r, three), (std::vector<float>{40}));
  EXPECT_EQ(r.Dense().size(), 3u);
}

TEST_F(ComponentRegistryTest, AStaleHandleStoresNothing) {
  SceneGraph g(8);
  const NodeHandle n = g.CreateNode("n");
  g.DestroyNode(n);
  g.Update(0);
  g.CreateNode("reuses the slot");
  MeshComponent mesh;
  mesh.material = MaterialHandle::Adopt(GetMaterialPool().Acquire());
  // The handle's generation no longer matches the slot, so nothing is added to the node that now
  // lives there. A result of 0 is the sign that no record was stored.
  EXPECT_EQ(g.AddComponent(n, std::move(mesh)), 0u);
  EXPECT_EQ(g.GetRegistry<MeshComponent>().Dense().size(), 0u);
  EXPECT_EQ(g.GetRegistry<MeshComponent>().Count(NodeHandle(0)), 0u);
}

TEST_F(ComponentRegistryTest, ARemovedCameraPurgesItsTargetOnceAndTheMovedOneKeepsItsOwn) {
  SceneGraph g(8);
  for (int i = 0; i < 3; ++i) g.CreateNode("n");
  auto& cameras = g.GetRegistry<CameraComponent>();
  cameras.Add(NodeHandle(0), Camera(7));
  cameras.Add(NodeHandle(1), Camera(8));
  cameras.Add(NodeHandle(2), Camera(9));
  EXPECT_TRUE(g_purged.empty()) << "growing the dense array moves records without purging";
  // The camera with target 9 moves into slot 0. Neither overwriting the old record nor discarding
  // the emptied source may purge 9, and 7 may be purged only once.
  cameras.RemoveAt(NodeHandle(0), 0);
  EXPECT_EQ(g_purged, (std::vector<int32_t>{7}));
  EXPECT_EQ(cameras.FindLast(NodeHandle(2))->renderTargetId.id, 9);
  EXPECT_EQ(cameras.FindLast(NodeHandle(1))->renderTargetId.id, 8);

  // A node's destruction removes its cameras; the graph's end removes the rest.
  g.DestroyNode(NodeHandle(1));
  // The camera is removed when the destroy is processed, which purges 8.
  g.Update(0);
  EXPECT_EQ(g_purged, (std::vector<int32_t>{7, 8}));
  {
    // If the copy kept id 9, its destruction at the end of this block would purge a target that
    // the original still uses.
    CameraComponent copy(*cameras.FindLast(NodeHandle(2)));
    EXPECT_EQ(copy.renderTargetId.id, -1) << "a copy starts without a render target";
  }
  EXPECT_EQ(g_purged.size(), 2u);
}

TEST_F(ComponentRegistryTest, MovesLeaveTheSourceOwningNothingAndDestructionReleasesHandles) {
  ResourcePool<Mesh>& meshes = GetMeshPool();
  ResourcePool<Material>& materials = GetMaterialPool();
  ResourcePool<Animation>& clips = GetAnimationPool();
  // Each Acquire leaves one reference that this test keeps, so the counts at the end must return
  // to 1 and not to 0.
  const uint32_t mesh = meshes.Acquire(), material = materials.Acquire(), clip = clips.Acquire();
  {
    SceneGraph g(4);
    const NodeHandle n = g.CreateNode("n");
    SkinnedMeshComponent skin;
    skin.mesh = MeshHandle(mesh);
    skin.material = MaterialHandle(material);
    skin.joints = {n, n};
    skin.inverseBindMatrices.resize(2, kIdentity4f);
    g.AddComponent(n, std::move(skin));
    // The emptied source matters: a handle left behind in it would be released a second time when
    // the local goes out of scope.
    EXPECT_TRUE(skin.mesh.is_null());
    EXPECT_TRUE(skin.joints.empty());
    EXPECT_TRUE(skin.inverseBindMatrices.empty());

    AnimationComponent player;
    player.animation = AnimationHandle(clip);
    player.animations.emplace_back(clip);
    g.AddComponent(n, std::move(player));
    EXPECT_TRUE(player.animation.is_null());
    EXPECT_TRUE(player.animations.empty());
    // Three references: the one from Acquire, the clip being played and the entry in the list. The
    // moved-from player adds none.
    EXPECT_EQ(clips.count(HandleIndex(clip)), 3);

    g.GetRegistry<MeshComponent>().Add(n, MeshComponent{});
    g.GetRegistry<MeshComponent>().FindLast(n)->mesh = MeshHandle(mesh);
    // The three are the one from Acquire, the skinned record's and this record's.
    EXPECT_EQ(meshes.count(HandleIndex(mesh)), 3);
    g.GetRegistry<MeshComponent>().RemoveAll(n);
    // Removing a record only queues its release, so the count is not lowered until releases are
    // processed.
    EXPECT_EQ(meshes.pending_count(), 1u);
  }
  // The graph has ended with the block above, and its records' handles are waiting in the queue.
  // Without this call the counts would not yet have dropped.
  ProcessResourceReleases();
  EXPECT_EQ(meshes.count(HandleIndex(mesh)), 1);
  EXPECT_EQ(materials.count(HandleIndex(material)), 1);
  EXPECT_EQ(clips.count(HandleIndex(clip)), 1);
}

// Random adds and removals against a model that keeps each node's records as a list, head first.
TEST_F(ComponentRegistryTest, RandomOperationsMatchAListPerNode) {
  constexpr uint32_t kNodes = 12;
  SceneGraph g(kNodes);
  for (uint32_t i = 0; i < kNodes; ++i) g.CreateNode("n");
  auto& r = g.GetRegistry<LightComponent>();
  std::vector<std::deque<float>> model(kNodes);
  // The fixed seed makes a reported step number reproducible.
  std::mt19937 random(20261218);
  // Ids grow by one per add and stay far below 2^24, so each is exact as a float and no two
  // records share one.
  float next_id = 1;
  size_t records = 0;
  for (int step = 0; step < 100000; ++step) {
    const uint32_t node = random() % kNodes;
    const NodeHandle h(node);
    std::deque<float>& list = model[node];
    // Positions run from 0 to 4 whatever the list's length, so many removals and lookups fall past
    // the end on purpose.
    const uint32_t position = random() % 5;
    switch (random() % 8) {
      case 0: case 1: case 2:
        r.Add(h, Light(next_id));
        list.push_front(next_id++);
        ++records;
        break;
      case 3: case 4:
        r.RemoveAt(h, position);
        // The model changes only for a position that exists, matching the registry's rule of
        // ignoring the others.
        if (position < list.size()) {
          list.erase(list.begin() + position);
          --records;
        }
        break;
      case 5:
        if (random() % 4 == 0) {
          r.RemoveAll(h);
          // The size is subtracted before the list is cleared, as it would be 0 afterwards.
          records -= list.size();
          list.clear();
        }
        break;
      default: {
        const LightComponent* found = r.FindAt(h, position);
        if (position < list.size()) {
          ASSERT_NE(found, nullptr) << "step " << step;
          ASSERT_EQ(found->intensity, list[position]) << "step " << step;
        } else {
          ASSERT_EQ(found, nullptr) << "step " << step;
        }
        // The last record in the chain is the oldest, which is the back of the model's list.
        const LightComponent* last = r.FindLast(h);
        ASSERT_EQ(last == nullptr, list.empty());
        if (last != nullptr) {
          ASSERT_EQ(last->intensity, list.back());
        }
      }
    }
    ASSERT_EQ(r.Dense().size(), records) << "step " << step;
    // Walking all the chains on every step would be slow, so the full comparison runs about a
    // hundred times, while the record count is checked at each step.
    if (step % 997 == 0) {
      for (uint32_t n = 0; n < kNodes; ++n) {
        ASSERT_EQ(Chain(r, NodeHandle(n)), std::vector<float>(model[n].begin(), model[n].end())) << "step " << step;
        for (uint32_t k = r.Head(NodeHandle(n)); k != r.kEnd; k = r.Next(k)) {
          // A chain that strayed into another node's records would be caught here by the owner
          // stamped on each one.
          ASSERT_EQ(r.Dense()[k].owner.index(), n);
        }
      }
    }
  }
}

}  // namespace
}  // namespace zt::testing
