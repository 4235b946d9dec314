// The import driver: reading and parsing the file, the material list, the split of materials shared by
// skinned and static meshes, the scene and its roots, and the final update. Every failure is logged and
// ends the import with no graph.
#include <algorithm>
#include <cctype>

#include "core/log.h"
#include "gltf/gltf.h"
#include "gltf/gltf_files.h"
#include "gltf/gltf_importer.h"

namespace zt {
namespace {

template <class... Args>
void Log(log::Level level, std::string_view format, const Args&... args) {
  log::GetDefaultLogger()->Log(level, format, args...);
}

// The last four characters, lower-cased, are ".glb": a shorter path is text.
bool NamesBinary(std::string_view path) {
  // The test comes first because size() - 4 would wrap round for a shorter path and substr would
  // throw. A path that is just ".glb" passes, with the whole of it as the ending.
  if (path.size() <= 3) return false;
  std::string ending(path.substr(path.size() - 4));
  // tolower is undefined for negative values, which a plain char may hold for bytes above 127, as
  // in UTF-8 names.
  for (char& c : ending) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ending == ".glb";
}

// Whether some perspective camera reads an aspect ratio of 0, which the parser also gives an absent one.
bool SomeAspectReadsZero(const tinygltf::Model& model) {
  // A true answer only says the zero is ambiguous. LoadModel then scans the JSON text to tell a
  // written 0 from an absent one, and so spares other files that second parse.
  return std::any_of(model.cameras.begin(), model.cameras.end(), [](const tinygltf::Camera& c) {
    return c.type == "perspective" && c.perspective.aspectRatio == 0.0;
  });
}

// Parses the file into the model; false after logging why.
bool LoadModel(std::string_view path, ImportState& state) {
  tinygltf::Model& model = state.model;
  std::vector<uint8_t> bytes;
  std::string folder, why;
  const bool binary = NamesBinary(path);
  bool loaded = ReadGltfSource(path, bytes, folder, why);
  // The parser sees no text nested past the limit: its recursion would run out of stack.
  std::string_view json(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // For a GLB the chunk check narrows `json` from the whole file to its JSON chunk, so it must run
  // before the nesting check. The short circuit also keeps the first failure's reason in `why`.
  loaded = loaded && (!binary || CheckGlbChunks(bytes.data(), bytes.size(), json, why)) &&
           CheckJsonNesting(json, kMaxGltfJsonDepth, why);
  if (!loaded) {
    Log(log::Level::Error, "{}\n", why);
  } else {
    tinygltf::TinyGLTF loader;
    // The callbacks keep this context's address, so it has to outlive the load call below.
    GltfLoadContext context{folder, &model, {}};
    InstallGltfCallbacks(loader, context);
    std::string warnings, errors;
    // Nothing is cut off: ReadGltfSource refuses more than 256 MiB, which fits in 32 bits.
    const auto length = static_cast<unsigned int>(bytes.size());
    loaded = binary ? loader.LoadBinaryFromMemory(&model, &errors, &warnings, bytes.data(), length, "",
                                                  tinygltf::REQUIRE_VERSION)
                    : loader.LoadASCIIFromString(&model, &errors, &warnings, reinterpret_cast<const char*>(bytes.data()),
                                                 length, "", tinygltf::REQUIRE_VERSION);
    if (!warnings.empty()) Log(log::Level::Warning, "{}\n", warnings);
    if (!errors.empty()) Log(log::Level::Error, "{}\n", errors);
    if (loaded && SomeAspectReadsZero(model)) state.cameraAspectWritten = CamerasWritingAspectRatio(json);
    state.images = std::move(context.images);
    state.imageUsers.assign(state.images.size(), 0);
    for (const tinygltf::Texture& texture : model.textures) {
      // The image list grows only as far as the highest index that decoded. With three images of
      // which only image 0 decodes, it has one entry, and textures naming images 1 or 2 are not
      // counted.
      if (texture.source >= 0 && size_t(texture.source) < state.images.size()) ++state.imageUsers[size_t(texture.source)];
    }
  }
  if (!loaded) Log(log::Level::Error, "Failed to load glTF {}\n", path);
  return loaded;
}

// Loads the default scene's roots, under a synthetic root when there are several; false after logging.
bool LoadScene(ImportState& state) {
  const tinygltf::Model& model = state.model;
  // Sized before the early return below, so a file without scenes still gets one null handle per
  // node.
  state.nodeHandles.assign(model.nodes.size(), NodeHandle());
  int scene = model.defaultScene;
  if (model.scenes.empty()) return true;
  if (scene < -1) {
    // -1 is an absent "scene"; a written negative index is named.
    Log(log::Level::Warning, "Scene index {} out of range (the file has {}), using first scene\n", scene,
        uint64_t(model.scenes.size()));
    scene = 0;
  } else if (scene < 0) {
    scene = 0;
    Log(log::Level::Info, "No default scene specified, using first scene\n");
  }
  // Only negative indices fall back to scene 0. In a file with two scenes, -5 loads the first with
  // a warning, while 3 fails the import.
  if (size_t(scene) >= model.scenes.size()) {
    Log(log::Level::Error, "Invalid scene index {}\n", scene);
    return false;
  }
  const tinygltf::Scene& chosen = model.scenes[size_t(scene)];
  // Stays null for a single root, which then has no parent.
  NodeHandle parent;
  if (chosen.nodes.size() >= 2) {
    const std::string name = chosen.name.empty() ? "Root" : chosen.name;
    parent = state.sceneGraph->CreateNode(name);
    Log(log::Level::Info, "Scene has {} root nodes - created synthetic root '{}'\n", uint64_t(chosen.nodes.size()), name);
  }
  for (const int root : chosen.nodes) {
    if (GLTFImporter::LoadNode(state, root, parent).is_null()) {
      Log(log::Level::Error, "Failed to load root node {}\n", root);
      return false;
    }
  }
  return true;
}

}  // namespace

void GLTFImporter::SplitMaterials(ImportState& state) {
  SceneGraph& graph = *state.sceneGraph;
  ResourcePool<Material>& pool = GetMaterialPool();
  // Taken before any copy is appended, so the loops cover the file's own materials only. With
  // three materials and one of them shared, the copy lands at index 3 and `materialVariants` still
  // has three entries.
  const uint32_t count = graph.GetMaterialCount();
  state.gltfMaterialCount = count;
  std::vector<bool> used_skinned(count), used_static(count);
  for (const std::vector<ImportedPrimitive>& primitives : state.meshPrimitives) {
    for (const ImportedPrimitive& p : primitives) {
      if (p.materialIndex < 0 || uint32_t(p.materialIndex) >= count) continue;
      (p.skinned ? used_skinned : used_static)[size_t(p.materialIndex)] = true;
    }
  }
  state.materialVariants.clear();
  state.materialVariants.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t value = graph.GetMaterialAt(i);
    MaterialVariants variants;
    variants.staticMaterial = MaterialHandle(value);
    if (used_skinned[i] && used_static[i]) {
      const uint32_t copy = pool.Acquire();
      Material& original = pool.RecordByIndex(value);
      Material& duplicate = pool.RecordByIndex(copy);
      original.CopyTo(duplicate);
      // The copy is named before the original gets its suffix: a shared "Hull" becomes
      // "Hull_animated" and "Hull_static". The other order would give "Hull_static_animated".
      duplicate.name = original.name + "_animated";
      original.name += "_static";
      Log(log::Level::Info, "Material '{}' used by both skinned and static meshes, duplicated\n", original.name);
      variants.skinnedMaterial = MaterialHandle(copy);
      graph.AddMaterial(copy);
    } else {
      // A material used by skinned meshes alone is renamed in place, not copied. One used by
      // static meshes alone, or by none, keeps its name.
      if (used_skinned[i]) pool.RecordByIndex(value).name += "_animated";
      variants.skinnedMaterial = variants.staticMaterial;
    }
    state.materialVariants.push_back(std::move(variants));
  }
}

// Runs the phases in a fixed order over one ImportState. SplitMaterials needs the material list
// and the primitives' skinned flags, and AddDefaultMaterial follows it so that the default comes
// after the copies. An early return destroys the state and the unfinished graph with it.
std::unique_ptr<SceneGraph> GLTFImporter::Import(std::string_view path) {
  ImportState state;
  state.path = std::string(path);
  if (!LoadModel(path, state)) return nullptr;
  const tinygltf::Model& model = state.model;
  // One more than the file's nodes, to count the synthetic root LoadScene may create.
  state.sceneGraph = std::make_unique<SceneGraph>(static_cast<uint32_t>(model.nodes.size() + 1));
  state.sceneGraph->path = state.path;
  LoadMaterials(state);
  if (!LoadMeshes(state)) return nullptr;
  SplitMaterials(state);
  AddDefaultMaterial(state);
  if (!LoadScene(state)) return nullptr;
  state.sceneGraph->Update(0.0f);
  if (!LoadSkins(state)) return nullptr;
  LoadAnimations(state);
  // The move is needed because a member of a local is not moved from implicitly on return.
  return std::move(state.sceneGraph);
}

GltfTextureCache& GetGltfTextureCache() { return GetWorld<GltfWorld>().textureCache; }
void MakeGltfWorld() { GetWorld<GltfWorld>(); }

std::unique_ptr<SceneGraph> ImportGltfScene(std::string_view path) { return GLTFImporter().Import(path); }

}  // namespace zt
