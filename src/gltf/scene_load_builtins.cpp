// ZT3D_Scene.loadGltf: a scene loaded from a glTF file, shared with every load of the same path while its
// graph lives. The row stands between the scene class's accessors and its methods.
#include <memory>
#include <string>
#include <string_view>

#include "core/boxes.h"
#include "gltf/gltf.h"
#include "gltf/gltf_importer.h"
#include "script/binding.h"
#include "script/registry.h"

namespace zt {
namespace {

ztval loadGltf(std::string_view path) {
  GltfWorld& world = GetWorld<GltfWorld>();
  const std::string key(path);
  if (auto found = world.loaded_scenes.find(key); found != world.loaded_scenes.end()) {
    if (std::shared_ptr<SceneGraph> graph = found->second.lock()) return MakeObjectValue(NewSceneObject(graph));
    world.loaded_scenes.erase(found);
  }
  std::unique_ptr<SceneGraph> imported =
      world.test_import != nullptr ? world.test_import(path) : ImportGltfScene(path);
  if (!imported) return kUndefinedValue;
  std::shared_ptr<SceneGraph> graph(std::move(imported));
  world.loaded_scenes[key] = graph;
  return MakeObjectValue(NewSceneObject(std::move(graph)));
}

constexpr auto P = GlobalNamed<"[[ZT3D_Scene]]">;

constexpr Builtin kSceneLoadBuiltins[] = {
    Bind<loadGltf, "loadGltf", "path">().On(P),
};

}  // namespace

void SetSceneImportForTest(SceneImport import) { GetWorld<GltfWorld>().test_import = import; }

extern const BuiltinFamily kSceneLoadGltfFamily = {"ZT3D_Scene.loadGltf", FunctionLanguage::Script, nullptr,
                                                   kSceneLoadBuiltins};

}  // namespace zt
