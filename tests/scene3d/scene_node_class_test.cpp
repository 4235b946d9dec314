// ZT3D_SceneNode as scripts use it: hierarchy edits and their refusals, local and world transforms, and
// components got, added (each view then follows the record added for it) and removed.
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "maths3d/maths3d.h"
#include "maths3d/maths_records.h"
#include "scene3d/component_objects.h"
#include "scene3d/scene_objects.h"
#include "scene3d_test_support.h"

namespace zt::testing {
namespace {

// Tests node views against a graph that the fixture owns, so a test can call a script method and
// then update the graph or inspect its records itself. A view pairs a graph with a node handle,
// and the handle's generation is what separates a destroyed node from a later one in the same
// slot. Hierarchy edits and local transforms show at once, but world values and the reuse of slots
// wait for Update. Component objects start detached; addComponent copies their values into a new
// record on the node and from then on the object reads and writes that record.
class SceneNodeClassTest : public Scene3DTest {
 protected:
  // The VM has to exist before the families are registered. The maths families supply the
  // arguments and results of the transform calls, and the component families supply the
  // constructors that New looks up.
  void SetUp() override {
    Scene3DTest::SetUp();
    for (const BuiltinFamily* family :
         {&kZT3DVec3Family, &kZT3DQuaternionFamily, &kZT3DMatrix4Family, &kSceneNodeClassFamily,
          &kAnimationComponentFamily, &kMeshComponentFamily, &kSkinnedMeshComponentFamily, &kLightComponentFamily,
          &kEnvironmentVolumeComponentFamily, &kCameraComponentFamily}) {
      RegisterBuiltinFamily(*family);
    }
    graph_ = std::make_shared<SceneGraph>(16);
  }
  // Drops the fixture's share of the graph while the VM still runs. Left to the destructor it
  // would go only after TearDown had shut the VM down.
  void TearDown() override {
    graph_.reset();
    Scene3DTest::TearDown();
  }
  // The graph is a parameter so that a test can also make views of nodes in a second graph.
  ztval View(NodeHandle node, const std::shared_ptr<SceneGraph>& graph) {
    return Keep(MakeObjectValue(NewSceneNodeObject(graph, node)));
  }
  ztval Node(const char* name) { return View(graph_->CreateNode(name), graph_); }
  // Reads the handle stored in the view, not the graph, so it still gives the old slot and
  // generation after the node is destroyed.
  static NodeHandle HandleOf(ztval view) { return TaggedCast<ZT3D_SceneNode>(ValueAsObject(view))->node; }
  ztval Vec3(float x, float y, float z) { return Keep(MakeObjectValue(NewMathsObject<ZT3D_Vec3>({x, y, z}))); }
  ztval Quat(float x, float y, float z, float w) {
    return Keep(MakeObjectValue(NewMathsObject<ZT3D_Quaternion>({x, y, z, w})));
  }
  // Copies the numbers out of a maths object. A value of another class records a failure and gives
  // zeros, so the test can go on to its other checks.
  template <class T>
  static typename T::Components Components(ztval v) {
    T* native = TaggedCast<T>(ValueAsObject(v));
    EXPECT_NE(native, nullptr);
    return native != nullptr ? native->c : typename T::Components{};
  }
  // Constructs without arguments, so a component comes back detached and with default values. The
  // class must be among the families registered in SetUp.
  ztval New(const char* class_name) {
    QXObjectBase* constructor = ValueAsObject(GetGlobalObject()->GetOwnValue(InternName(class_name)));
    return Keep(JS_Construct(constructor, nullptr, 0, nullptr));
  }
  // Keeps the array's order, which lets tests compare child order. A value that is not an array
  // gives an empty list.
  static std::vector<std::string> Names(ztval array) {
    std::vector<std::string> out;
    QXArray* a = ValueAsArray(array);
    for (uint64_t i = 0; a != nullptr && i < a->length(); ++i) out.push_back(Text(Read(a->GetElement(i), "name")));
    return out;
  }
  static void ExpectNear(const std::array<float, 3>& got, const std::array<float, 3>& want) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 1e-5f) << i;
  }

  std::shared_ptr<SceneGraph> graph_;
};

TEST_F(SceneNodeClassTest, ChildrenAreEditedAndCyclesAndForeignNodesRefused) {
  const ztval root = Node("root"), arm = Node("arm"), hand = Node("hand");
  EXPECT_TRUE(Is(Read(root, "parent"), ValueKind::Undefined));
  EXPECT_TRUE(Names(Call(hand, "getChildren")).empty());
  Call(root, "addChild", {arm});
  Call(arm, "addChild", {hand});
  EXPECT_EQ(Names(Call(root, "getChildren")), (std::vector<std::string>{"arm"}));
  EXPECT_EQ(Text(Read(Read(hand, "parent"), "name")), "arm");
  // The chain is root, arm, hand, so placing root under hand would close a ring. A node under
  // itself is refused with the same text.
  EXPECT_EQ(Thrown([&] { Call(hand, "addChild", {root}); }), "Error: addChild() - child would become its own ancestor");
  EXPECT_EQ(Thrown([&] { Call(hand, "addChild", {hand}); }), "Error: addChild() - child would become its own ancestor");
  // The stranger is the first node of its graph, as root is of graph_, so both handles have slot 0
  // and generation 0. Only comparing the graphs tells them apart.
  auto other = std::make_shared<SceneGraph>(4);
  const ztval stranger = View(other->CreateNode("stranger"), other);
  EXPECT_EQ(Thrown([&] { Call(root, "addChild", {stranger}); }), "Error: addChild() - child belongs to another scene");
  EXPECT_EQ(Thrown([&] { Call(root, "addChild", {Vec3(0, 0, 0)}); }), "TypeError: Not a SceneNode!");
  // The refused calls left root's list as it was.
  EXPECT_EQ(Names(Call(root, "getChildren")), (std::vector<std::string>{"arm"}));

  // Detaching hand first leaves arm without a subtree, so destroying arm frees a single slot. With
  // hand still below it two slots would be freed, and the next node could take hand's instead.
  Call(hand, "removeFromParent");
  EXPECT_TRUE(Names(Call(arm, "getChildren")).empty());
  Call(arm, "destroy");
  EXPECT_EQ(Text(Read(arm, "name")), "") << "a destroyed node reads no name";
  // The slot becomes free only when the update processes the destroy; without this the new node
  // would get another index.
  graph_->Update(0);
  const ztval reuse = Node("reuse");
  ASSERT_EQ(HandleOf(reuse).index(), HandleOf(arm).index());
  // The old view has the right slot but an earlier generation, so the write is dropped without an
  // error.
  Call(arm, "setLocalPosition", {Vec3(5, 5, 5)});
  EXPECT_EQ(Components<ZT3D_Vec3>(Call(reuse, "getLocalPosition")), (std::array<float, 3>{0, 0, 0}))
      << "the old view never reaches the slot's new node";
}

TEST_F(SceneNodeClassTest, TransformsComposeAndWorldValuesFollowTheUpdate) {
  const ztval parent = Node("parent"), node = Node("node");
  // The sine and cosine of 45 degrees are both the root of 0.5, so (h, 0, 0, h) is a unit
  // quaternion for a quarter turn about +X.
  const float h = std::sqrt(0.5f);
  Call(node, "setLocalPosition", {Vec3(1, 2, 3)});
  Call(node, "setLocalRotation", {Quat(h, 0, 0, h)});
  Call(node, "setLocalScale", {Vec3(2, 3, 4)});
  const auto local = Components<ZT3D_Matrix>(Call(node, "getLocalMatrix"));
  const Matrix4f composed = Matrix4Compose({1, 2, 3}, {h, 0, 0, h}, {2, 3, 4});
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(local[i], composed[i], 1e-6f) << i;
  Call(node, "setLocalRotation", {Quat(0, 0, 0, 2)});
  EXPECT_EQ(Components<ZT3D_Quaternion>(Call(node, "getLocalRotation")), (std::array<float, 4>{0, 0, 0, 2}))
      << "stored without normalising";
  // Back to no rotation, so that the world values below come from translation and scale alone.
  Call(node, "setLocalRotation", {Quat(0, 0, 0, 1)});
  // The setters check the class of the argument, not just its numbers: a quaternion is no
  // substitute for a vector, nor a vector for a quaternion or matrix.
  EXPECT_EQ(Thrown([&] { Call(node, "setLocalPosition", {Quat(0, 0, 0, 1)}); }), "TypeError: Not a Vec3!");
  EXPECT_EQ(Thrown([&] { Call(node, "setLocalRotation", {Vec3(0, 0, 0)}); }), "TypeError: Not a Quaternion!");
  EXPECT_EQ(Thrown([&] { Call(node, "setLocalMatrix", {Vec3(0, 0, 0)}); }), "TypeError: Not a Matrix!");

  Call(parent, "addChild", {node});
  Call(parent, "setLocalPosition", {Vec3(10, 0, 0)});
  EXPECT_EQ(Components<ZT3D_Vec3>(Call(node, "getWorldPosition")), (std::array<float, 3>{0, 0, 0}))
      << "identity until the next update";
  graph_->Update(0);
  // The parent is unrotated and unscaled, so its x of 10 is simply added to the node's (1, 2, 3),
  // and the node's own scale comes through unchanged.
  ExpectNear(Components<ZT3D_Vec3>(Call(node, "getWorldPosition")), {11, 2, 3});
  ExpectNear(Components<ZT3D_Vec3>(Call(node, "getWorldScale")), {2, 3, 4});
  // The columns of the world matrix are 2, 3 and 4 long and are not normalised before the
  // quaternion is taken from them, so its squared length is not 1.
  const auto scaled = Components<ZT3D_Quaternion>(Call(node, "getWorldRotation"));
  EXPECT_GT(std::fabs(scaled[0] * scaled[0] + scaled[1] * scaled[1] + scaled[2] * scaled[2] + scaled[3] * scaled[3] - 1),
            0.1f) << "scale is kept in the rotation read";

  // A half turn about X has the diagonal 1, -1, -1, so the trace is -1 and w is 0. This catches a
  // conversion that divides by w without handling that case.
  const ztval flipped = Node("flipped");
  Call(flipped, "setLocalRotation", {Quat(1, 0, 0, 0)});  // 180 degrees about +X
  graph_->Update(0);
  const auto q = Components<ZT3D_Quaternion>(Call(flipped, "getWorldRotation"));
  EXPECT_EQ(q, (std::array<float, 4>{1, 0, 0, 0}));
  ExpectNear(Components<ZT3D_Vec3>(Call(flipped, "getWorldUp")), {0, -1, 0});
}

TEST_F(SceneNodeClassTest, AddedComponentsCopyTheirSourceAndFollowTheirOwnRecord) {
  const ztval first = Node("first"), second = Node("second");
  const ztval light = New("ZT3D_LightComponent");
  // The 3 set while detached is what gets copied to first. The 4 set afterwards is written to
  // first's record, where a separately fetched view finds it.
  Call(light, "setIntensity", {MakeRealValue(3)});
  Call(first, "addComponent", {light});
  Call(light, "setIntensity", {MakeRealValue(4)});
  EXPECT_EQ(Number(Call(Call(first, "getLightComponent"), "getIntensity")), 4) << "the view is attached";
  Call(second, "addComponent", {light});  // copies first's record; the view moves
  Call(light, "setRange", {MakeRealValue(9)});
  EXPECT_EQ(Number(Call(Call(second, "getLightComponent"), "getIntensity")), 4);
  EXPECT_EQ(Number(Call(Call(second, "getLightComponent"), "getRange")), 9);
  // The light object had moved on to second by the time its range was set, so first still has the
  // default of 0.
  EXPECT_EQ(Number(Call(Call(first, "getLightComponent"), "getRange")), 0);

  // A node that already holds a record: the added view designates the new one, not the chain's last.
  const ztval lamp = New("ZT3D_LightComponent");
  Call(lamp, "setIntensity", {MakeRealValue(7)});
  // The new record goes in at the head of the chain, ahead of the one with intensity 4. The getter
  // for a single component reads the last record, so it still gives 4 while lamp reads its own 7.
  Call(first, "addComponent", {lamp});
  EXPECT_EQ(Number(Call(lamp, "getIntensity")), 7);
  EXPECT_EQ(Number(Call(Call(first, "getLightComponent"), "getIntensity")), 4) << "getters keep the last record";

  const ztval camera = New("ZT3D_CameraComponent");
  // Adding a component to a destroyed node throws, unlike transform setters and hierarchy edits,
  // which do nothing on one.
  Call(second, "destroy");
  EXPECT_EQ(Thrown([&] { Call(second, "addComponent", {camera}); }), "Error: addComponent: node has been destroyed");
  EXPECT_EQ(Number(Call(camera, "getFar")), 1000) << "the view stays detached";
  EXPECT_EQ(Thrown([&] { Call(first, "addComponent", {Vec3(0, 0, 0)}); }),
            "TypeError: addComponent: unsupported component type");

  // Animation views: one per record, each following its own record.
  const ztval walk = New("ZT3D_AnimationComponent");
  Call(walk, "setSpeed", {MakeRealValue(2)});
  Call(first, "addComponent", {walk});
  // This one keeps the default speed of 1, which tells it apart from walk in the list.
  Call(first, "addComponent", {New("ZT3D_AnimationComponent")});
  QXArray* players = ValueAsArray(Call(first, "getAnimationComponents"));
  ASSERT_EQ(players->length(), 2u);
  EXPECT_EQ(Number(Call(players->GetElement(0), "getSpeed")), 1) << "the head, added last";
  EXPECT_EQ(Number(Call(players->GetElement(1), "getSpeed")), 2);
}

TEST_F(SceneNodeClassTest, RemovingTakesOnlyTheComponentsOwnRecordFromThisNode) {
  const ztval a = Node("a"), b = Node("b");
  const ztval on_a = New("ZT3D_EnvironmentVolumeComponent");
  const ztval on_b = New("ZT3D_EnvironmentVolumeComponent");
  const ztval loose = New("ZT3D_EnvironmentVolumeComponent");
  Call(a, "addComponent", {on_a});
  Call(b, "addComponent", {on_b});
  // None of these three is a component of a: one belongs to b, one was never added and one is not
  // a component at all. Each call returns without throwing, and a keeps its record.
  Call(a, "removeComponent", {on_b});
  Call(a, "removeComponent", {loose});
  Call(a, "removeComponent", {Vec3(0, 0, 0)});
  EXPECT_FALSE(Is(Call(a, "getEnvironmentVolumeComponent"), ValueKind::Undefined));
  Call(a, "removeComponent", {on_a});
  EXPECT_TRUE(Is(Call(a, "getEnvironmentVolumeComponent"), ValueKind::Undefined));
  // Removing a's record left b's alone, although both are of the same type.
  EXPECT_FALSE(Is(Call(b, "getEnvironmentVolumeComponent"), ValueKind::Undefined));
  Call(b, "removeAllComponents");
  EXPECT_TRUE(Is(Call(b, "getEnvironmentVolumeComponent"), ValueKind::Undefined));
}

TEST_F(SceneNodeClassTest, MeshesComeFromMeshRecordsInChainOrder) {
  const ztval n = Node("n");
  const NodeHandle h = HandleOf(n);
  const MeshHandle stone = MeshHandle::Adopt(GetMeshPool().Acquire());
  const MeshHandle wood = MeshHandle::Adopt(GetMeshPool().Acquire());
  MeshComponent with_stone, empty, with_wood;
  with_stone.mesh = stone;
  with_wood.mesh = wood;
  // Each record is put in at the head, so the chain reads in reverse of the adding: wood, the
  // empty one, stone.
  graph_->AddComponent(h, std::move(with_stone));
  graph_->AddComponent(h, std::move(empty));
  graph_->AddComponent(h, std::move(with_wood));
  // The skinned record carries a mesh too, to show that getMeshes leaves it out: counting it would
  // give three.
  SkinnedMeshComponent skin;
  skin.mesh = stone;
  graph_->AddComponent(h, std::move(skin));
  // The record without a mesh is skipped here, but getMeshComponents below still gives a view for
  // it, at position 1.
  QXArray* meshes = ValueAsArray(Call(n, "getMeshes"));
  ASSERT_EQ(meshes->length(), 2u);
  EXPECT_EQ(TaggedCast<ZT3D_Mesh>(ValueAsObject(meshes->GetElement(0)))->handle, wood);
  EXPECT_EQ(TaggedCast<ZT3D_Mesh>(ValueAsObject(meshes->GetElement(1)))->handle, stone);
  QXArray* views = ValueAsArray(Call(n, "getMeshComponents"));
  ASSERT_EQ(views->length(), 3u);
  EXPECT_TRUE(Is(Call(views->GetElement(1), "getMesh"), ValueKind::Undefined));
  // A view from a getter holds no mesh of its own: adding it adds a record without one.
  const ztval other = Node("other");
  Call(other, "addComponent", {Call(n, "getMeshComponent")});
  EXPECT_TRUE(Is(Call(Call(other, "getMeshComponent"), "getMesh"), ValueKind::Undefined));
  EXPECT_TRUE(Is(Call(Node("bare"), "getSkinnedMeshComponent"), ValueKind::Undefined));
}

// Non-finite and huge transforms, a singular world matrix, and destroyed or foreign nodes in every node
// argument: each call ends with its text or a value, and the sanitizers watch.
TEST_F(SceneNodeClassTest, HostileTransformsAndNodesAreHandledSafely) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  const ztval parent = Node("parent"), node = Node("node");
  Call(parent, "addChild", {node});
  // Each row serves as a position, a parent scale and the x, y, z of a rotation with w = 0. The
  // third is close to the largest float, so its products overflow to infinity; the last makes the
  // parent's matrix singular and the quaternion zero.
  const std::array<std::array<float, 3>, 4> vectors = {{{nan, 0, 0}, {inf, -inf, 1}, {3e38f, 3e38f, 3e38f}, {0, 0, 0}}};
  for (const auto& v : vectors) {
    Call(node, "setLocalPosition", {Vec3(v[0], v[1], v[2])});
    // Scaling the parent carries the bad values into the node's world matrix through the
    // multiplication, as well as through its own local transform.
    Call(parent, "setLocalScale", {Vec3(v[0], v[1], v[2])});
    Call(node, "setLocalRotation", {Quat(v[0], v[1], v[2], 0)});
    // Without an update in each round the world getters would read matrices left from the round
    // before.
    graph_->Update(1.0f);
    for (const char* getter : {"getWorldPosition", "getWorldRotation", "getWorldScale", "getWorldMatrix",
                               "getWorldRight", "getLocalForward", "getLocalMatrix"}) {
      // The result is not compared, since these inputs have no meaningful answer; an exception
      // from a getter would fail the test.
      Call(node, getter);
    }
  }
  Matrix4f nan_matrix;
  nan_matrix.fill(nan);
  // Neither a matrix of NaN nor one of zeros can be split into a rotation and a scale.
  for (const Matrix4f& m : {nan_matrix, Matrix4f{}}) {
    Call(node, "setLocalMatrix", {Keep(MakeObjectValue(NewMathsObject<ZT3D_Matrix>(m)))});
    graph_->Update(0);
    Call(node, "getWorldRotation");
  }
  // Destroyed and foreign nodes in every node argument.
  auto other = std::make_shared<SceneGraph>(2);
  const ztval foreign = View(other->CreateNode("foreign"), other);
  const ztval gone = Node("gone");
  Call(gone, "destroy");
  EXPECT_EQ(Thrown([&] { Call(node, "addChild", {foreign}); }), "Error: addChild() - child belongs to another scene");
  // A destroyed node makes addChild do nothing, whether it is the parent or the child, while a
  // node of another graph is an error.
  EXPECT_EQ(Thrown([&] { Call(node, "addChild", {gone}); }), "");
  EXPECT_EQ(Thrown([&] { Call(gone, "addChild", {node}); }), "");
  EXPECT_EQ(Thrown([&] { Call(gone, "removeFromParent"); }), "");
  EXPECT_TRUE(Is(Read(gone, "parent"), ValueKind::Undefined));
  EXPECT_EQ(ValueAsArray(Call(gone, "getChildren"))->length(), 0u);
  const ztval light = New("ZT3D_LightComponent");
  Call(foreign, "addComponent", {light});
  Call(node, "removeComponent", {light});  // attached in another scene: nothing here
  EXPECT_FALSE(Is(Call(foreign, "getLightComponent"), ValueKind::Undefined));
  // The node is still under its first parent, so neither the refused nor the ignored calls changed
  // the hierarchy.
  EXPECT_EQ(Text(Read(Read(node, "parent"), "name")), "parent");
}

}  // namespace
}  // namespace zt::testing
