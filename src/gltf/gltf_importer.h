// The importer: the working state one import shares across its phases, the driver, the accessor reader
// and the node loader.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <tiny_gltf.h>

#include "core/runtime.h"
#include "scene3d/scene3d.h"

namespace zt {

class VexaImage;

// One primitive's mesh as the mesh phase made it.
struct ImportedPrimitive {
  MeshHandle mesh;            // owns one reference until the import ends
  int32_t materialIndex = -1;  // the primitive's "material"; -1 without one
  bool skinned = false;
};

// What a glTF material's primitives use: the material itself, or its copy for skinned meshes.
struct MaterialVariants {
  MaterialHandle staticMaterial;
  MaterialHandle skinnedMaterial;
};

struct SkinBinding {
  NodeHandle node;
  int32_t skin = -1;
};

// The mesh phase's work vertex, one per POSITION element: colour words (R in the low byte) and texture
// coordinates per set; joints as floats.
struct ImportVertex {
  std::array<float, 3> position{};
  std::array<uint32_t, 8> colours{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
                                  0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
  std::array<float, 3> normal{0.0f, 0.0f, 1.0f};
  std::array<std::array<float, 2>, 8> texcoords{};
  std::array<float, 4> tangent{};
  std::array<float, 4> weights{};
  std::array<float, 4> joints{};
};

// The textures imports made, by "<path>:<image uri>:tex<texture index>": each is made once and stays
// registered for the runtime's life.
struct GltfTextureCache {
  std::unordered_map<std::string, uint32_t> textures;
};

// Test seam: what loadGltf imports with in place of the importer (null: the importer).
using SceneImport = std::unique_ptr<SceneGraph> (*)(std::string_view path);
void SetSceneImportForTest(SceneImport import);

struct GltfWorld : World {
  static constexpr WorldSlot kSlot = WorldSlot::Gltf;
  GltfTextureCache textureCache;
  // Graphs loaded from files by path (exact bytes), held weakly: two loads of one path while the first
  // graph lives share it.
  std::unordered_map<std::string, std::weak_ptr<SceneGraph>> loaded_scenes;
  SceneImport test_import = nullptr;
};

GltfTextureCache& GetGltfTextureCache();

// The material of primitives that name none of the file's: glTF's default material, made as the file's own
// are and listed after them (and their "_animated" copies) in the scene's material list.
inline constexpr const char* kDefaultMaterialName = "DefaultMaterial";

// The state of one Import call; freed when it returns.
struct ImportState {
  tinygltf::Model model;
  std::string path;  // as the caller gave it: the prefix of material pool names
  std::unique_ptr<SceneGraph> sceneGraph;
  std::vector<std::vector<ImportedPrimitive>> meshPrimitives;  // per glTF mesh
  uint32_t gltfMaterialCount = 0;
  std::vector<MaterialVariants> materialVariants;  // per glTF material
  MaterialVariants defaultVariants;                // both the default material; null when none is needed
  std::vector<NodeHandle> nodeHandles;             // per glTF node; null until loaded
  // Per glTF image, its decoded pixels (null when it did not decode), and how many textures still want them:
  // the last one takes the block over, the others copy it.
  std::vector<std::shared_ptr<VexaImage>> images;
  std::vector<uint32_t> imageUsers;
  // Per glTF camera, whether its "perspective" writes "aspectRatio" (the parser reads an absent one as 0);
  // empty when no perspective camera reads 0.
  std::vector<bool> cameraAspectWritten;
  std::vector<SkinBinding> skinBindings;
};

// An accessor's elements: element i at data + i * stride. `owned` holds the bytes of a dense copy; a view
// without it points into the model's buffers and lives as long as the model.
struct AccessorView {
  std::vector<uint8_t> owned;
  const uint8_t* data = nullptr;
  size_t stride = 0;
};

class GLTFImporter {
 public:
  // The graph, or null after logging why.
  std::unique_ptr<SceneGraph> Import(std::string_view path);

  // ---- Accessor reading. Refusals log one level-2 line and answer false.

  // Whether 0 <= index < the number of accessors; `name` says what the accessor is for.
  static bool CheckAccessorIndex(const std::vector<tinygltf::Accessor>& accessors, int32_t index,
                                 const char* name);
  static bool ReadAccessor(const tinygltf::Model& model, const tinygltf::Accessor& accessor, AccessorView& view);
  // Where a plain accessor's elements lie in its buffer; every element must lie inside it.
  static bool LocateAccessorData(const tinygltf::Model& model, const tinygltf::Accessor& accessor,
                                 const uint8_t*& data, size_t& stride);
  // Bytes per component; -1 for a type glTF does not define.
  static int32_t ComponentSize(int32_t componentType);
  // Element i of a tightly packed little-endian index array of 5121, 5123 or 5125 components.
  static uint32_t ReadSparseIndex(int32_t componentType, const uint8_t* data, size_t i);

  // ---- Phases over one import's state

  // One pool material per glTF material, at its index in the scene's list; a named one is also known to the
  // pool as "<path>::<name>". Texture problems are warnings; nothing fails.
  static void LoadMaterials(ImportState& state);
  // The four transform parameters of texture parameter `name` from a texture reference's extensions
  // ("KHR_texture_transform"), or their defaults.
  static void ApplyTextureTransform(Material& material, const tinygltf::ExtensionMap& extensions,
                                    const std::string& name);
  static void SetTextureTransformDefaults(Material& material, const std::string& name);
  // One mesh per primitive of every glTF mesh into `meshPrimitives`; false after logging a refusal.
  static bool LoadMeshes(ImportState& state);
  // MikkTSpace tangents over the vertices the index list names as triangles (a list, a strip or a fan by the
  // primitive type); false, with every tangent zero, when there is no usable face.
  static bool GenerateTangents(std::vector<ImportVertex>& vertices, std::span<const uint32_t> indices,
                               int32_t primitiveType);

  // Splits the materials that skinned and static primitives share, filling `materialVariants`.
  static void SplitMaterials(ImportState& state);
  // When a primitive names no material of the file: the one default material, at the end of the list, for
  // skinned and static primitives alike (`defaultVariants`).
  static void AddDefaultMaterial(ImportState& state);
  // Binds every skin a loaded node names to the node's skinned meshes; false after logging a refusal.
  static bool LoadSkins(ImportState& state);
  // One clip per glTF animation, in the scene's animation list; bad channels are skipped.
  static void LoadAnimations(ImportState& state);
  // Loads the node and its subtree under `parent` (null: none), depth first; its handle, or null after
  // logging why (each ancestor on the way up adds its "Failed to load child node" line).
  static NodeHandle LoadNode(ImportState& state, int32_t nodeIndex, NodeHandle parent);
};

// The largest file, and the largest dense accessor copy, an import takes.
inline constexpr uint64_t kMaxGltfBytes = uint64_t{256} << 20;
// The deepest nesting of arrays and objects a document's JSON may have: the parser and its conversion into
// the model recurse once a level.
inline constexpr size_t kMaxGltfJsonDepth = 512;

}  // namespace zt
