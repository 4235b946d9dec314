// The fixture the glTF content tests share: an import world with the builtin textures, and the numbers
// numpy computed for the fixtures. Included by gltf_content_test.cpp and gltf_material_content_test.cpp.
#pragma once

#include <cfloat>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "gfx/texture_table.h"
#include "gfx/vertex_buffers.h"
#include "gltf/gltf.h"
#include "gltf/gltf_importer.h"
#include "gltf_test_support.h"
#include "system_builtins/system_builtins.h"

// A named namespace with inline definitions: both files' tests run on one fixture class, as one suite.
namespace zt::testing::gltf_content {

// The numbers of the expected file's lines that start with the key, end to end.
inline std::vector<float> Expected(const std::string& key) {
  std::ifstream in(Fixture("expected.txt"));
  std::string line;
  std::vector<float> values;
  while (std::getline(in, line)) {
    if (line.rfind(key + " ", 0) != 0) continue;
    std::istringstream numbers(line.substr(key.size()));
    for (float v; numbers >> v;) values.push_back(v);
  }
  EXPECT_FALSE(values.empty()) << "no line " << key;
  return values;
}

class GltfContentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeImportWorlds();
    GetOsSettings().path_sandbox_lifted = true;
    MakeBuiltinTextures();
    LogLines::Get().Take();
  }
  void TearDown() override { GetOsSettings().path_sandbox_lifted = false; }

  static NodeHandle Node(SceneGraph& g, const char* name) {
    const NodeHandle node = g.FindNode(name);
    EXPECT_FALSE(node.is_null()) << name;
    return node;
  }
  // The mesh of the node's mesh or skinned-mesh component.
  static Mesh& MeshOf(SceneGraph& g, const char* name) {
    const NodeHandle node = Node(g, name);
    uint32_t value = kNullHandle;
    if (const MeshComponent* c = g.GetRegistry<MeshComponent>().FindAt(node, 0)) value = c->mesh.value();
    if (const SkinnedMeshComponent* c = g.GetRegistry<SkinnedMeshComponent>().FindAt(node, 0)) value = c->mesh.value();
    Mesh* mesh = GetMeshPool().Resolve(value);
    if (mesh == nullptr) throw std::runtime_error(std::string("no mesh on ") + name);
    return *mesh;
  }
  static Buffer_Vertex& BufferOf(const Mesh& mesh) { return *FindVertexBuffer(mesh.vertexBuffer); }
  static std::vector<uint32_t> Offsets(const Mesh& mesh) {
    std::vector<uint32_t> offsets;
    for (const VertexElement& e : mesh.format->elements) offsets.push_back(e.offset);
    return offsets;
  }
  // `count` floats of vertex v at the byte offset.
  static std::vector<float> Floats(const Mesh& mesh, int32_t v, uint32_t offset, int count) {
    std::vector<float> out(static_cast<size_t>(count));
    std::memcpy(out.data(), BufferOf(mesh).data.get() + size_t(v) * mesh.format->stride + offset, size_t(count) * 4);
    return out;
  }
  static uint32_t Word(const Mesh& mesh, int32_t v, uint32_t offset) {
    uint32_t word;
    std::memcpy(&word, BufferOf(mesh).data.get() + size_t(v) * mesh.format->stride + offset, 4);
    return word;
  }
  static Material& MaterialNamed(SceneGraph& g, const char* name) {
    Material* m = GetMaterialPool().Resolve(g.FindMaterial(name));
    if (m == nullptr) throw std::runtime_error(std::string("no material ") + name);
    return *m;
  }
  static void ExpectFloats(const std::vector<float>& got, const std::vector<float>& want, float tolerance = 1e-6f) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], tolerance) << "component " << i;
  }
};

}  // namespace zt::testing::gltf_content
