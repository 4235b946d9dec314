// The scene graph: slots and generations, the hierarchy and its refusals, the traversal order, local and
// world matrices (worked out by hand), directions, matrix splitting, and the scene lists' references.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/runtime.h"
#include "scene3d/scene3d.h"

namespace zt::testing {
namespace {

class SceneGraphTest : public ::testing::Test {
 protected:
  // The children of a node in list order, as slot indexes.
  static std::vector<uint32_t> Children(const SceneGraph& g, NodeHandle node) {
    std::vector<uint32_t> out;
    for (int32_t c = g.GetFirstChildIndex(node.index()); c != -1; c = g.GetNextSiblingIndex(static_cast<uint32_t>(c))) {
      out.push_back(static_cast<uint32_t>(c));
    }
    return out;
  }
  static void ExpectVector(const Vector3f& got, const Vector3f& want, float tolerance = 1e-6f) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], tolerance) << "component " << i;
  }
  static void ExpectMatrix(const Matrix4f& got, const Matrix4f& want, float tolerance = 1e-5f) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(got[i], want[i], tolerance) << "element " << i;
  }

  RuntimeScope runtime_;
};

TEST_F(SceneGraphTest, SlotsAreReusedUnderANewGenerationAndCountsIncludePendingDestroys) {
  SceneGraph g(1024);
  const NodeHandle first = g.CreateNode("");
  EXPECT_EQ(first.value(), 0u);
  EXPECT_EQ(g.GetNodeCount(), 1u);
  EXPECT_TRUE(g.IsValid(first));

  g.DestroyNode(first);
  EXPECT_FALSE(g.IsValid(first));
  EXPECT_EQ(g.GetNodeCount(), 1u) << "a destroy not yet processed still counts";
  g.DestroyNode(first);  // a second destroy of a stale handle is ignored
  g.Update(0);
  EXPECT_EQ(g.GetNodeCount(), 0u);

  const NodeHandle reused = g.CreateNode("again");
  EXPECT_EQ(reused.value(), 16777216u) << "slot 0, generation 1";
  EXPECT_FALSE(g.IsValid(first));
  EXPECT_TRUE(g.IsValid(reused));
  EXPECT_EQ(g.GetNodeAt(0), reused);
  EXPECT_TRUE(g.GetNodeAt(1).is_null());
  EXPECT_FALSE(g.IsValid(NodeHandle()));

  // After 256 destroys the generation comes round and the first handle names the slot's node again.
  for (int i = 0; i < 255; ++i) {
    g.DestroyNode(g.GetNodeAt(0));
    g.ProcessPendingDestroys();
    g.CreateNode("cycle");
  }
  EXPECT_TRUE(g.IsValid(first));
  EXPECT_EQ(g.GetSlotCount(), 1u);
}

TEST_F(SceneGraphTest, FindNodeTakesTheLowestAliveSlotByExactBytes) {
  SceneGraph g(4);
  const NodeHandle a0 = g.CreateNode("a");
  const NodeHandle a1 = g.CreateNode("a");
  g.CreateNode(std::string_view("ab\0c", 4));  // stored up to the NUL: "ab"
  EXPECT_EQ(g.FindNode("a"), a0);
  EXPECT_EQ(g.FindNode("ab").index(), 2u);
  EXPECT_TRUE(g.FindNode("A").is_null());
  g.DestroyNode(a0);
  EXPECT_EQ(g.FindNode("a"), a1) << "a destroyed node is not found, even before processing";
}

TEST_F(SceneGraphTest, ReparentingKeepsTheOldParentsOtherChildrenInOrder) {
  SceneGraph g(8);
  const NodeHandle a = g.CreateNode("a"), b = g.CreateNode("b");
  const NodeHandle x = g.CreateNode("x"), c = g.CreateNode("c"), y = g.CreateNode("y");
  for (NodeHandle child : {x, c, y}) ASSERT_TRUE(g.SetParent(b, child));
  ASSERT_TRUE(g.SetParent(a, c));
  EXPECT_EQ(Children(g, b), (std::vector<uint32_t>{x.index(), y.index()}));
  EXPECT_EQ(Children(g, a), (std::vector<uint32_t>{c.index()}));
  EXPECT_EQ(g.GetParent(c), a);
  EXPECT_TRUE(g.GetParent(a).is_null());

  g.Update(0);
  // Roots in slot order, each followed by its subtree in pre-order.
  EXPECT_EQ(g.GetTraversalOrder(), (std::vector<uint32_t>{a.index(), c.index(), b.index(), x.index(), y.index()}));

  // A child is linked after the list's current end, whichever child left it last: the last one, the first
  // one, the only one, or one destroyed.
  ASSERT_TRUE(g.SetParent(a, y));  // b's last
  ASSERT_TRUE(g.SetParent(b, c));  // a's first
  EXPECT_EQ(Children(g, b), (std::vector<uint32_t>{x.index(), c.index()}));
  EXPECT_EQ(Children(g, a), (std::vector<uint32_t>{y.index()}));
  g.RemoveFromParent(y);
  ASSERT_TRUE(g.SetParent(a, x));
  EXPECT_EQ(Children(g, a), (std::vector<uint32_t>{x.index()}));
  g.DestroyNode(c);
  g.Update(0);
  ASSERT_TRUE(g.SetParent(b, y));
  EXPECT_EQ(Children(g, b), (std::vector<uint32_t>{y.index()}));
  ASSERT_TRUE(g.SetParent(a, b));
  EXPECT_EQ(Children(g, a), (std::vector<uint32_t>{x.index(), b.index()}));
}

TEST_F(SceneGraphTest, CyclesStaleHandlesAndForeignIndexesAreRefused) {
  SceneGraph g(8);
  const NodeHandle a = g.CreateNode("a"), b = g.CreateNode("b"), c = g.CreateNode("c");
  ASSERT_TRUE(g.SetParent(a, b));
  ASSERT_TRUE(g.SetParent(b, c));
  const NodeHandle stale(MakeHandleValue(a.index(), 3));
  struct Case {
    const char* what;
    NodeHandle parent, child;
  };
  const Case refused[] = {
      {"a node under itself", a, a},
      {"a root under its grandchild", c, a},
      {"a parent under its child", b, a},
      {"a stale parent", stale, c},
      {"a null child", a, NodeHandle()},
      {"an index past the slots", NodeHandle(MakeHandleValue(99, 0)), c},
  };
  for (const Case& r : refused) {
    SCOPED_TRACE(r.what);
    EXPECT_FALSE(g.SetParent(r.parent, r.child));
    EXPECT_EQ(Children(g, a), (std::vector<uint32_t>{b.index()}));
    EXPECT_EQ(Children(g, b), (std::vector<uint32_t>{c.index()}));
    EXPECT_TRUE(g.GetParent(a).is_null());
  }
  EXPECT_FALSE(g.LinkChild(-1, 0));
  EXPECT_FALSE(g.LinkChild(0, 3));
  EXPECT_FALSE(g.LinkChild(1 << 20, 0));
  g.Update(0);
  EXPECT_EQ(g.GetTraversalOrder(), (std::vector<uint32_t>{0, 1, 2}));
}

TEST_F(SceneGraphTest, DestroyingANodeTakesItsWholeSubtree) {
  SceneGraph g(8);
  const NodeHandle a = g.CreateNode("a"), b = g.CreateNode("b"), c = g.CreateNode("c"), d = g.CreateNode("d");
  ASSERT_TRUE(g.SetParent(a, b));
  ASSERT_TRUE(g.SetParent(b, c));
  ASSERT_TRUE(g.SetParent(a, d));
  g.GetRegistry<LightComponent>().Add(c, LightComponent{});
  g.DestroyNode(b);
  EXPECT_FALSE(g.IsValid(b));
  EXPECT_FALSE(g.IsValid(c)) << "the child goes with its parent";
  EXPECT_TRUE(g.IsValid(d));
  g.Update(0);
  EXPECT_EQ(g.GetNodeCount(), 2u);
  EXPECT_EQ(g.GetRegistry<LightComponent>().Dense().size(), 0u) << "the child's components are removed";
  EXPECT_EQ(Children(g, a), (std::vector<uint32_t>{d.index()}));
  EXPECT_EQ(g.GetTraversalOrder(), (std::vector<uint32_t>{a.index(), d.index()}));
  // Both slots come back, the most recently freed first, as roots.
  const NodeHandle e = g.CreateNode("e");
  EXPECT_EQ(e.index(), c.index());
  EXPECT_TRUE(g.GetParent(e).is_null());
  EXPECT_EQ(g.CreateNode("f").index(), b.index());
}

TEST_F(SceneGraphTest, LocalMatricesUseTheRotationAsStoredAndWorldMatricesFollowParents) {
  SceneGraph g(4);
  const NodeHandle n = g.CreateNode("n");
  g.SetLocalRotation(n, {0.0f, 0.0f, 1.0f, 1.0f});
  const Matrix4f local = g.GetLocalMatrix(n);
  // x = y = 0, z = w = 1: column 0 is (1 - 2z², 2zw, 0) = (-1, 2, 0), not a rotation.
  ExpectVector({local[0], local[1], local[2]}, {-1.0f, 2.0f, 0.0f});

  const NodeHandle parent = g.CreateNode("parent"), child = g.CreateNode("child");
  g.SetLocalPosition(parent, {10.0f, 0.0f, 0.0f});
  g.SetLocalScale(parent, {2.0f, 2.0f, 2.0f});
  g.SetLocalPosition(child, {1.0f, 2.0f, 3.0f});
  ASSERT_TRUE(g.SetParent(parent, child));
  ExpectMatrix(g.GetWorldMatrix(child), kIdentity4f);  // not in the traversal order until the next update
  g.Update(0);
  const Matrix4f world = g.GetWorldMatrix(child);
  ExpectVector({world[12], world[13], world[14]}, {12.0f, 4.0f, 6.0f});
  EXPECT_FLOAT_EQ(world[0], 2.0f);

  g.RemoveFromParent(child);
  g.Update(0);
  ExpectMatrix(g.GetWorldMatrix(child), g.GetLocalMatrix(child));
}

TEST_F(SceneGraphTest, DirectionsAreUnitColumnsWithFallbacksForDegenerateOnes) {
  SceneGraph g(4);
  const NodeHandle flat = g.CreateNode("flat");
  g.SetLocalScale(flat, {1.0f, 1.0f, 0.0f});
  ExpectVector(g.GetLocalForward(flat), {0.0f, 0.0f, 1.0f});
  const NodeHandle big = g.CreateNode("big");
  g.SetLocalScale(big, {2.0f, 2.0f, 2.0f});
  ExpectVector(g.GetLocalForward(big), {0.0f, 0.0f, 1.0f});
  const NodeHandle nan = g.CreateNode("nan");
  g.SetLocalScale(nan, {NAN, INFINITY, 0.0f});
  ExpectVector(g.GetLocalRight(nan), {1.0f, 0.0f, 0.0f});
  ExpectVector(g.GetLocalUp(nan), {0.0f, 1.0f, 0.0f});
  // A quarter turn about +Y: forward (column 2) is +X, right (column 0) is -Z.
  const NodeHandle turned = g.CreateNode("turned");
  const float h = std::sqrt(0.5f);
  g.SetLocalRotation(turned, {0.0f, h, 0.0f, h});
  ExpectVector(g.GetLocalForward(turned), {1.0f, 0.0f, 0.0f});
  ExpectVector(g.GetLocalRight(turned), {0.0f, 0.0f, -1.0f});
  g.Update(0);
  ExpectVector(g.GetWorldForward(turned), {1.0f, 0.0f, 0.0f});
}

TEST_F(SceneGraphTest, SetLocalMatrixSplitsTransformsAndDropsShear) {
  SceneGraph g(4);
  const NodeHandle n = g.CreateNode("n");
  // T(1, 2, 3) · R(a quarter turn about +Z) · S(2, 3, 4), worked out by hand.
  const Matrix4f trs = {0, 2, 0, 0, -3, 0, 0, 0, 0, 0, 4, 0, 1, 2, 3, 1};
  g.SetLocalMatrix(n, trs);
  ExpectVector(g.GetLocalPosition(n), {1.0f, 2.0f, 3.0f});
  ExpectVector(g.GetLocalScale(n), {2.0f, 3.0f, 4.0f}, 1e-5f);
  const Quaternionf q = g.GetLocalRotation(n);
  EXPECT_NEAR(std::fabs(q[2]), std::sqrt(0.5f), 1e-6f);
  EXPECT_NEAR(std::fabs(q[3]), std::sqrt(0.5f), 1e-6f);
  ExpectMatrix(g.GetLocalMatrix(n), trs);

  // Column 1 leans along x: the rebuilt matrix has orthogonal columns and keeps the translation.
  const Matrix4f sheared = {1, 0, 0, 0, 0.5f, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1};
  g.SetLocalMatrix(n, sheared);
  const Matrix4f rebuilt = g.GetLocalMatrix(n);
  EXPECT_NEAR(rebuilt[0] * rebuilt[4] + rebuilt[1] * rebuilt[5] + rebuilt[2] * rebuilt[6], 0.0f, 1e-6f);
  EXPECT_GT(std::fabs(rebuilt[4] - sheared[4]) + std::fabs(rebuilt[5] - sheared[5]), 1e-3f) << "shear survived";
  ExpectVector({rebuilt[12], rebuilt[13], rebuilt[14]}, {4.0f, 5.0f, 6.0f});

  // A zero scale cannot be split: the node keeps its place and its zero scale.
  const Matrix4f squashed = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 7, 8, 9, 1};
  g.SetLocalMatrix(n, squashed);
  ExpectVector(g.GetLocalPosition(n), {7.0f, 8.0f, 9.0f});
  ExpectVector(g.GetLocalScale(n), {1.0f, 1.0f, 0.0f});
  ExpectMatrix(g.GetLocalMatrix(n), squashed);
}

// Deep hierarchies are walked without recursion: a 100,000-node chain updates, orders and is destroyed
// in one piece without growing the native stack.
TEST_F(SceneGraphTest, AHundredThousandDeepChainUpdatesAndDestroys) {
  constexpr uint32_t kDepth = 100000;
  SceneGraph g(kDepth);
  NodeHandle previous = g.CreateNode("root");
  const NodeHandle root = previous;
  g.SetLocalPosition(root, {0.0f, 0.0f, 1.0f});
  for (uint32_t i = 1; i < kDepth; ++i) {
    const NodeHandle next = g.CreateNode("link");
    g.SetLocalPosition(next, {0.0f, 0.0f, 1.0f});
    ASSERT_TRUE(g.SetParent(previous, next));
    previous = next;
  }
  EXPECT_FALSE(g.SetParent(previous, root)) << "closing the chain into a ring";
  g.Update(0);
  EXPECT_EQ(g.GetTraversalOrder().size(), kDepth);
  EXPECT_EQ(g.GetWorldMatrix(previous)[14], static_cast<float>(kDepth));
  g.DestroyNode(root);
  g.Update(0);
  EXPECT_EQ(g.GetNodeCount(), 0u);
  EXPECT_TRUE(g.GetTraversalOrder().empty());
}

TEST_F(SceneGraphTest, SceneListsOwnOneReferencePerEntry) {
  ResourcePool<Material>& materials = GetMaterialPool();
  const uint32_t stone = materials.Acquire(), wood = materials.Acquire();
  materials.RecordByIndex(stone).name = "stone";
  materials.RecordByIndex(wood).name = "wood";
  {
    SceneGraph g(4);
    g.AddMaterial(stone);  // takes over the Acquire reference
    EXPECT_EQ(materials.count(HandleIndex(stone)), 1);
    materials.AddReference(stone);  // a second reference, handed over with the second entry
    g.AddMaterial(stone);
    EXPECT_EQ(g.FindMaterial("stone"), stone);
    EXPECT_EQ(g.FindMaterial("wood"), kNullHandle);
    g.SetMaterialAt(1, wood);  // a counted copy; the old entry's reference is queued
    EXPECT_EQ(materials.count(HandleIndex(wood)), 2);
    g.SetMaterialAt(9, wood);
    EXPECT_EQ(g.GetMaterialAt(1), wood);
    EXPECT_EQ(g.GetMaterialAt(2), kNullHandle);
    EXPECT_EQ(g.FindMaterial("wood"), wood);
  }
  ProcessResourceReleases();
  EXPECT_EQ(materials.Resolve(stone), nullptr) << "the graph's references were the last";
  EXPECT_NE(materials.Resolve(wood), nullptr) << "the Acquire reference of wood is still held";
}

}  // namespace
}  // namespace zt::testing
