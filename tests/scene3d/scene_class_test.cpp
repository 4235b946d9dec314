// ZT3D_Scene as scripts use it: empty scenes and their nodes, keys by name and position, materials replaced
// in the list and in mesh components, clips applied by key, and a destroyed scene object. Loads from files:
// tests/gltf/scene_loads_test.cpp.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "core/log.h"
#include "maths3d/maths3d.h"
#include "scene3d/scene_objects.h"
#include "scene3d_test_support.h"

namespace zt::testing {
namespace {

// Drives scenes through the calls a script would make and checks the results both as script values
// and on the native graph behind the scene object. A test makes its scene with createEmpty and
// keeps it rooted until TearDown. Where scripts have no way used here to put something in, GraphOf
// reaches the graph so that the test can add nodes, components, materials and clips, which the
// script calls must then find. Node destruction is counted out only at update, while material and
// clip calls take effect at once. Logged lines go to one sink shared between tests.
class SceneClassTest : public Scene3DTest {
 protected:
  // The base SetUp comes first because it creates the VM that the families are registered in. The
  // shared log is emptied last, so a test compares only the lines logged by its own calls.
  void SetUp() override {
    Scene3DTest::SetUp();
    for (const BuiltinFamily* family :
         {&kZT3DVec3Family, &kSceneNodeClassFamily, &kSceneClassFamily, &kSceneClassMethodsFamily}) {
      RegisterBuiltinFamily(*family);
    }
    log_ = &ClearedSceneLog();
  }
  static ztval SceneGlobal() { return GetGlobalObject()->Get(InternName("ZT3D_Scene")); }
  ztval Empty() { return Keep(Call(SceneGlobal(), "createEmpty")); }
  // Borrows the graph from the scene object, and the cast is not checked: the value must be a kept
  // scene.
  static SceneGraph& GraphOf(ztval scene) { return *TaggedCast<ZT3D_Scene>(ValueAsObject(scene))->graph; }
  static ztval Num(double v) { return MakeRealValue(v); }
  static bool Bool(ztval v) { return ValueToBool(v); }

  SceneLogLines* log_ = nullptr;
};

TEST_F(SceneClassTest, EmptyScenesMakeAndFindNodes) {
  const ztval scene = Empty();
  EXPECT_EQ(Text(Read(scene, "path")), "");
  EXPECT_EQ(Number(Read(scene, "nodeCount")), 0);
  const ztval unnamed = Call(scene, "createNode");
  Call(scene, "createNode", {Str("second")});
  // The empty string is an ordinary name here and finds the node created without one.
  EXPECT_EQ(Text(Read(Call(scene, "getNode", {Str("")}), "name")), "");
  // A fractional position is cut down, not rounded: 1.9 gives 1, the second node, where 2 would
  // give none.
  EXPECT_EQ(Text(Read(Call(scene, "getNode", {Num(1.9)}), "name")), "second");
  // A boolean is not converted to a position: true as 1 would have found "second". Positions
  // outside 0 to 1 and an unknown name give undefined without throwing.
  for (ztval nothing : {MakeBoolValue(true), Num(-1), Num(7), Str("third")}) {
    EXPECT_TRUE(Is(Call(scene, "getNode", {nothing}), ValueKind::Undefined));
  }
  Call(unnamed, "destroy");
  EXPECT_EQ(Number(Read(scene, "nodeCount")), 2) << "counted until the update";
  Call(scene, "update");
  EXPECT_EQ(Number(Read(scene, "nodeCount")), 1);
  EXPECT_EQ(ValueAsArray(Call(scene, "getNodes"))->length(), 1u);
  EXPECT_EQ(ValueAsArray(Call(scene, "getNodeNames"))->length(), 1u);
}

TEST_F(SceneClassTest, ADestroyedSceneRaisesFromEveryMethodButDestroy) {
  const ztval scene = Empty();
  Call(scene, "destroy");
  for (const char* method : {"createNode", "getNodes", "getNodeNames", "getMaterials", "getAnimations", "update"}) {
    EXPECT_EQ(Thrown([&] { Call(scene, method); }), "Error: Scene has been destroyed") << method;
  }
  // The nodeCount accessor raises the same error as the methods.
  EXPECT_EQ(Thrown([&] { Read(scene, "nodeCount"); }), "Error: Scene has been destroyed");
  // The method is taken from the prototype so that it can be called on an object of another class.
  // A material is a real object, so this shows that the class of self is checked.
  const ztval node_prototype = GetGlobalObject()->Get(InternName("[[ZT3D_Scene]]"));
  const ztval update = ValueAsObject(node_prototype)->Get(InternName("update"));
  const ztval not_a_scene = NewMaterial("m");
  EXPECT_EQ(Thrown([&] { JS_Call(not_a_scene, update, 0, nullptr); }), "TypeError: Not a Scene!");
}

TEST_F(SceneClassTest, MaterialsAreReplacedInTheListAndInMeshComponents) {
  const ztval scene = Empty();
  SceneGraph& g = GraphOf(scene);
  const ztval stone = NewMaterial("stone"), wood = NewMaterial("wood"), gold = NewMaterial("gold");
  const uint32_t stone_value = TaggedCast<ZT3D_Material>(ValueAsObject(stone))->handle.value();
  // AddMaterial takes over a reference while the script object holds its own, so each entry needs
  // one more; otherwise two owners would give up the same count.
  for (ztval m : {stone, wood}) {
    const uint32_t value = TaggedCast<ZT3D_Material>(ValueAsObject(m))->handle.value();
    GetMaterialPool().AddReference(value);  // the list's own reference
    g.AddMaterial(value);
  }
  const NodeHandle n = g.CreateNode("n");
  // Both kinds of mesh component start with stone, to show which of them follow a replacement in
  // the list.
  MeshComponent mesh;
  mesh.material = MaterialHandle(stone_value);
  SkinnedMeshComponent skin;
  skin.material = MaterialHandle(stone_value);
  g.AddComponent(n, std::move(mesh));
  g.AddComponent(n, std::move(skin));

  EXPECT_EQ(Text(Call(Call(scene, "getMaterial", {Str("wood")}), "getName")), "wood");
  EXPECT_EQ(Text(Call(Call(scene, "getMaterial", {Num(0)}), "getName")), "stone");
  Call(scene, "setMaterial", {Str("stone"), gold});
  EXPECT_EQ(Text(Call(Call(scene, "getMaterial", {Num(0)}), "getName")), "gold");
  const uint32_t gold_value = TaggedCast<ZT3D_Material>(ValueAsObject(gold))->handle.value();
  // The plain mesh component moves from stone to gold with the list entry, but the skinned one
  // keeps stone.
  EXPECT_EQ(g.GetRegistry<MeshComponent>().FindLast(n)->material.value(), gold_value);
  EXPECT_EQ(g.GetRegistry<SkinnedMeshComponent>().FindLast(n)->material.value(), stone_value);
  // Position 99 is past the two entries: the call neither throws nor grows the list, as the count
  // at the end confirms.
  Call(scene, "setMaterial", {Num(99), stone});
  Call(scene, "setMaterial", {Num(1), stone});
  EXPECT_EQ(Text(Call(Call(scene, "getMaterial", {Num(1)}), "getName")), "stone");
  EXPECT_EQ(Thrown([&] { Call(scene, "setMaterial", {Num(0), scene}); }), "TypeError: Not a Material!");
  EXPECT_EQ(Number(Read(scene, "materialCount")), 2);
}

TEST_F(SceneClassTest, ClipsAreFoundAndAppliedByKey) {
  const ztval scene = Empty();
  SceneGraph& g = GraphOf(scene);
  const NodeHandle n = g.CreateNode("n");
  const uint32_t clip = GetAnimationPool().Acquire();
  Animation& record = GetAnimationPool().RecordByIndex(clip);
  record.name = "wave";
  record.duration = 1.0f;
  // The keys run from y = 0 at time 0 to y = 4 at time 1, so linear interpolation gives 4t: 2 at
  // 0.5 and 1 at 0.25.
  const float times[] = {0.0f, 1.0f};
  const std::array<float, 4> values[] = {{0, 0, 0, 0}, {0, 4, 0, 0}};
  record.AddChannel(n.index(), ChannelPath::Translation, ChannelInterpolation::Linear, times, values);
  g.AddAnimation(clip);

  EXPECT_TRUE(Bool(Call(scene, "hasAnimation", {Str("wave")})));
  EXPECT_FALSE(Bool(Call(scene, "hasAnimation", {Num(-1)})));
  // hasAnimation answers false for a key of the wrong kind, while getAnimation and applyAnimation
  // throw for it.
  EXPECT_FALSE(Bool(Call(scene, "hasAnimation", {kNullValue})));
  const ztval wave = Call(scene, "getAnimation", {Num(0)});
  EXPECT_TRUE(Bool(Call(scene, "hasAnimation", {wave})));
  Call(scene, "applyAnimation", {Str("wave"), Num(0.5)});
  EXPECT_FLOAT_EQ(g.GetLocalPosition(n)[1], 2.0f);
  Call(scene, "applyAnimation", {wave, Num(0.25)});
  EXPECT_FLOAT_EQ(g.GetLocalPosition(n)[1], 1.0f);
  // A well-formed key that matches no clip is logged instead of thrown, for a name and for a
  // position alike.
  Call(scene, "applyAnimation", {Str("none"), Num(0)});
  Call(scene, "applyAnimation", {Num(3), Num(0)});
  // Comparing the whole list also shows that the earlier calls, including hasAnimation with -1 and
  // null, logged nothing.
  EXPECT_EQ(log_->lines, (std::vector<std::string>{"Animation 'none' not found on scene!\n",
                                                   "Animation index 3 is out of range!\n"}));
  EXPECT_EQ(Thrown([&] { Call(scene, "applyAnimation", {kNullValue, Num(0)}); }),
            "Error: Expected animation name (string), index (number), or Animation object.");
  EXPECT_EQ(Thrown([&] { Call(scene, "getAnimation", {kNullValue}); }),
            "Error: Expected animation name (string) or index (number).");
  EXPECT_EQ(ValueAsArray(Call(scene, "getAnimationNames"))->length(), 1u);
}

}  // namespace
}  // namespace zt::testing
