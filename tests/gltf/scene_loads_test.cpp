// ZT3D_Scene.loadGltf: loads of one path share one graph while it lives (a stand-in import counts the
// imports), another text of the path is another entry, and a failed import answers undefined.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/log.h"
#include "gltf/gltf.h"
#include "gltf/gltf_importer.h"
#include "maths3d/maths3d.h"
#include "scene3d/scene3d_test_support.h"

namespace zt::testing {
namespace {

int g_imports = 0;

std::unique_ptr<SceneGraph> FakeImport(std::string_view path) {
  ++g_imports;
  auto graph = std::make_unique<SceneGraph>(4);
  graph->path = path;
  graph->CreateNode("imported");
  return graph;
}

class SceneLoadsTest : public Scene3DTest {
 protected:
  void SetUp() override {
    Scene3DTest::SetUp();
    for (const BuiltinFamily* family : {&kZT3DVec3Family, &kSceneNodeClassFamily, &kSceneClassFamily,
                                        &kSceneLoadGltfFamily, &kSceneClassMethodsFamily}) {
      RegisterBuiltinFamily(*family);
    }
    log_ = &ClearedSceneLog();
    g_imports = 0;
  }
  void TearDown() override {
    SetSceneImportForTest(nullptr);
    Scene3DTest::TearDown();
  }
  static ztval SceneGlobal() { return GetGlobalObject()->Get(InternName("ZT3D_Scene")); }

  SceneLogLines* log_ = nullptr;
};

TEST_F(SceneLoadsTest, LoadsOfOnePathShareOneGraphWhileItLives) {
  const ztval missing = Call(SceneGlobal(), "loadGltf", {Str("missing.glb")});
  EXPECT_TRUE(Is(missing, ValueKind::Undefined));
  ASSERT_FALSE(log_->lines.empty());
  EXPECT_EQ(log_->lines.back(), "Failed to load glTF missing.glb\n");

  SetSceneImportForTest(FakeImport);
  const ztval a = Keep(Call(SceneGlobal(), "loadGltf", {Str("arm.glb")}));
  const ztval b = Keep(Call(SceneGlobal(), "loadGltf", {Str("arm.glb")}));
  EXPECT_EQ(g_imports, 1);
  EXPECT_EQ(Text(Read(a, "path")), "arm.glb");
  // One graph behind both: a node made through one is found through the other.
  Call(a, "createNode", {Str("added")});
  EXPECT_FALSE(Is(Call(b, "getNode", {Str("added")}), ValueKind::Undefined));
  Call(a, "destroy");
  Call(a, "destroy");  // harmless
  EXPECT_EQ(Number(Read(b, "nodeCount")), 2) << "the other object still holds the graph";
  Keep(Call(SceneGlobal(), "loadGltf", {Str("./arm.glb")}));
  EXPECT_EQ(g_imports, 2) << "another text is another entry";

  Call(b, "destroy");
  EndFrame();  // every holder of arm.glb gone
  Keep(Call(SceneGlobal(), "loadGltf", {Str("arm.glb")}));
  EXPECT_EQ(g_imports, 3) << "imported again";
}

}  // namespace
}  // namespace zt::testing
