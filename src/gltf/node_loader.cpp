// The node hierarchy: one scene node per glTF node with its local transform, mesh, skinned mesh, camera and
// punctual light components, linked under its parent, subtrees loaded depth first without recursion.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#define GLM_ENABLE_EXPERIMENTAL
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/matrix_decompose.hpp>

#include "core/log.h"
#include "gltf/gltf_importer.h"

namespace zt {
namespace {

constexpr float kPi = 3.14159265358979323846f;

template <class... Args>
void Log(log::Level level, std::string_view format, const Args&... args) {
  log::GetDefaultLogger()->Log(level, format, args...);
}

bool HasNaN(const float* v, int n) {
  for (int i = 0; i < n; ++i) {
    if (std::isnan(v[i])) return true;
  }
  return false;
}

// Splits a column-major matrix. The split refuses matrices whose upper 3x3 part has a determinant near 0,
// which would turn a small uniform scale (0.001) into a refusal, so the part is split at unit size and its
// scale applied after. A matrix it still refuses keeps its translation column and column lengths (a zero
// axis stays 0) with no rotation; one whose last element is 0 gives the identity. Only NaN is repaired.
bool SetMatrixTransform(SceneGraph& graph, NodeHandle node, const std::vector<double>& matrix, int32_t index) {
  if (matrix.size() != 16) {
    Log(log::Level::Error, "Node matrix must have 16 elements, got {}\n", uint64_t(matrix.size()));
    return false;
  }
  glm::mat4 m;
  for (int k = 0; k < 16; ++k) m[k / 4][k % 4] = static_cast<float>(matrix[size_t(k)]);
  const glm::vec3 lengths(glm::length(glm::vec3(m[0])), glm::length(glm::vec3(m[1])), glm::length(glm::vec3(m[2])));
  const float largest = std::max({lengths.x, lengths.y, lengths.z});
  const float unit = largest > 0.0f && std::isfinite(largest) ? 1.0f / largest : 1.0f;
  glm::mat4 unit_sized = m;
  for (int c = 0; c < 3; ++c) unit_sized[c] = glm::vec4(glm::vec3(m[c]) * unit, m[c].w);
  glm::vec3 scale(1.0f), translation(0.0f), skew;
  glm::vec4 perspective;
  glm::quat rotation(1.0f, 0.0f, 0.0f, 0.0f);  // w first
  if (glm::decompose(unit_sized, scale, rotation, translation, skew, perspective)) {
    scale /= unit;
  } else if (m[3][3] != 0.0f && std::isfinite(m[3][3])) {
    translation = glm::vec3(m[3]) / m[3][3];
    scale = lengths / m[3][3];
    rotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
  } else {
    scale = glm::vec3(1.0f);
    rotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    translation = glm::vec3(0.0f);
  }
  Vector3f position{translation.x, translation.y, translation.z};
  Quaternionf turn{rotation.x, rotation.y, rotation.z, rotation.w};
  Vector3f size{scale.x, scale.y, scale.z};
  if (HasNaN(position.data(), 3)) {
    Log(log::Level::Warning, "Node {} has invalid position after decompose, using zero\n", index);
    position = {0.0f, 0.0f, 0.0f};
  }
  if (HasNaN(turn.data(), 4)) {
    Log(log::Level::Warning, "Node {} has invalid rotation after decompose, using identity\n", index);
    turn = {0.0f, 0.0f, 0.0f, 1.0f};
  }
  if (HasNaN(size.data(), 3)) {
    Log(log::Level::Warning, "Node {} has invalid/zero scale after decompose, using one\n", index);
    size = {1.0f, 1.0f, 1.0f};
  }
  graph.SetLocalPosition(node, position);
  graph.SetLocalRotation(node, turn);
  graph.SetLocalScale(node, size);
  return true;
}

// The first n numbers of a present list of exactly n; a list of another length keeps the node's value.
template <size_t N>
bool ReadComponents(const std::vector<double>& list, const char* what, int32_t index, std::array<float, N>& out) {
  if (list.empty()) return false;
  if (list.size() != N) {
    Log(log::Level::Warning, "Node {} {} has {} numbers instead of {}, ignored\n", index, what,
        uint64_t(list.size()), uint64_t(N));
    return false;
  }
  for (size_t i = 0; i < N; ++i) out[i] = static_cast<float>(list[i]);
  return true;
}

void SetTransform(SceneGraph& graph, NodeHandle node, const tinygltf::Node& source, int32_t index) {
  Vector3f position{};
  Quaternionf rotation{};
  Vector3f scale{1.0f, 1.0f, 1.0f};
  if (ReadComponents(source.translation, "translation", index, position)) graph.SetLocalPosition(node, position);
  if (ReadComponents(source.rotation, "rotation", index, rotation)) graph.SetLocalRotation(node, rotation);
  if (!ReadComponents(source.scale, "scale", index, scale)) scale = {1.0f, 1.0f, 1.0f};
  graph.SetLocalScale(node, scale);
}

// A reference of a node that names nothing in the file's list: -1 is an absent one, any other is named.
bool InRange(int32_t node, const char* what, int index, size_t count) {
  if (index >= 0 && size_t(index) < count) return true;
  if (index != -1) {
    Log(log::Level::Warning, "Node {} {} {} out of range (the file has {}), ignored\n", node, what, index,
        uint64_t(count));
  }
  return false;
}

void AddMeshComponents(ImportState& state, NodeHandle node, int mesh) {
  if (mesh < 0 || size_t(mesh) >= state.meshPrimitives.size()) return;
  SceneGraph& graph = *state.sceneGraph;
  for (const ImportedPrimitive& p : state.meshPrimitives[size_t(mesh)]) {
    const bool listed = p.materialIndex >= 0 && uint32_t(p.materialIndex) < state.gltfMaterialCount;
    const MaterialVariants& variants = listed ? state.materialVariants[size_t(p.materialIndex)] : state.defaultVariants;
    MaterialHandle material = p.skinned ? variants.skinnedMaterial : variants.staticMaterial;
    if (p.skinned) {
      SkinnedMeshComponent record;
      record.mesh = p.mesh;
      record.material = std::move(material);
      if (graph.IsValid(node)) graph.GetRegistry<SkinnedMeshComponent>().Add(node, std::move(record));
    } else {
      MeshComponent record;
      record.mesh = p.mesh;
      record.material = std::move(material);
      graph.AddComponent(node, std::move(record));
    }
  }
}

// A camera value glTF forbids: named with what the camera takes instead.
float CameraValue(int camera, const char* name, double value, bool valid, const char* rule, double instead) {
  if (!valid) Log(log::Level::Warning, "Camera {} {} {} {}, using {}\n", camera, name, value, rule, instead);
  return static_cast<float>(valid ? value : instead);
}

// A camera's start values, as the component has them.
constexpr double kStartFovY = 1.0471975511965976, kStartNear = 0.1, kStartFar = 1000.0, kStartHalfSize = 10.0;

// glTF's limits: yfov, znear and aspectRatio above 0, zfar above znear (each finite); xmag and ymag not 0,
// an orthographic znear of 0 or more. A value out of them takes the camera's start value, and a perspective
// far plane out of them none (0), as an absent one.
void AddCamera(ImportState& state, NodeHandle node, int camera_index) {
  const tinygltf::Camera& camera = state.model.cameras[size_t(camera_index)];
  const int c = camera_index;
  CameraComponent record;
  const auto finite = [](double v) { return std::isfinite(v); };
  if (camera.type == "perspective") {
    const tinygltf::PerspectiveCamera& p = camera.perspective;
    record.projection = 0;
    record.fovY = CameraValue(c, "yfov", p.yfov, finite(p.yfov) && p.yfov > 0.0, "is not above 0", kStartFovY);
    // 0 is also what an absent aspect ratio reads as: the viewport's.
    const bool written = state.cameraAspectWritten.size() > size_t(c) && state.cameraAspectWritten[size_t(c)];
    record.aspectRatio = CameraValue(c, "aspectRatio", p.aspectRatio,
                                     finite(p.aspectRatio) && (p.aspectRatio > 0.0 || (p.aspectRatio == 0.0 && !written)),
                                     "is not above 0 (0 takes the viewport's)", 0.0);
    record.near = CameraValue(c, "znear", p.znear, finite(p.znear) && p.znear > 0.0, "is not above 0", kStartNear);
    // An absent zfar reads as 0: no far plane, silently.
    const bool far_valid = p.zfar == 0.0 || (finite(p.zfar) && p.zfar > record.near);
    record.far = far_valid ? static_cast<float>(p.zfar) : CameraValue(c, "zfar", p.zfar, false, "is not above znear", 0.0);
  } else if (camera.type == "orthographic") {
    const tinygltf::OrthographicCamera& o = camera.orthographic;
    record.projection = 1;
    record.orthoWidth = 2.0f * CameraValue(c, "xmag", o.xmag, finite(o.xmag) && o.xmag != 0.0, "is 0 or not finite",
                                           kStartHalfSize);
    record.orthoHeight = 2.0f * CameraValue(c, "ymag", o.ymag, finite(o.ymag) && o.ymag != 0.0, "is 0 or not finite",
                                            kStartHalfSize);
    record.near = CameraValue(c, "znear", o.znear, finite(o.znear) && o.znear >= 0.0, "is below 0", kStartNear);
    record.far = CameraValue(c, "zfar", o.zfar, finite(o.zfar) && o.zfar > record.near, "is not above znear", kStartFar);
  }
  state.sceneGraph->AddComponent(node, std::move(record));
}

const tinygltf::Value* FindExtension(const tinygltf::ExtensionMap& extensions) {
  const auto found = extensions.find("KHR_lights_punctual");
  return found != extensions.end() && found->second.IsObject() ? &found->second : nullptr;
}

// A member that is a number (real or integer), in single precision.
void ReadNumber(const tinygltf::Value& object, const char* key, float& out) {
  if (!object.IsObject() || !object.Has(key)) return;
  const tinygltf::Value& v = object.Get(key);
  if (v.IsNumber()) out = static_cast<float>(v.GetNumberAsDouble());
}

// Adds the node's punctual light when the node and the document both carry a well-formed extension and the
// index is an integer inside the document's light list; anything else adds nothing, silently.
void AddLight(ImportState& state, NodeHandle node, const tinygltf::Node& source, int32_t index) {
  const tinygltf::Value* on_node = FindExtension(source.extensions);
  if (on_node == nullptr || !on_node->Has("light") || !on_node->Get("light").IsInt()) return;
  const int light = on_node->Get("light").GetNumberAsInt();
  const tinygltf::Value* on_document = FindExtension(state.model.extensions);
  const tinygltf::Value* lights = on_document != nullptr && on_document->Has("lights") ? &on_document->Get("lights") : nullptr;
  const size_t count = lights != nullptr && lights->IsArray() ? lights->ArrayLen() : 0;
  if (!InRange(index, "light", light, count)) return;
  const tinygltf::Value& v = lights->Get(light);

  LightComponent record;
  std::string type = "point";
  if (v.IsObject() && v.Has("type")) type = v.Get("type").IsString() ? v.Get("type").Get<std::string>() : "";
  record.type = type == "directional" ? 0 : type == "spot" ? 2 : 1;
  ReadNumber(v, "intensity", record.intensity);
  ReadNumber(v, "range", record.range);
  if (v.IsObject() && v.Has("color") && v.Get("color").IsArray() && v.Get("color").ArrayLen() >= 3) {
    const tinygltf::Value& color = v.Get("color");
    for (int i = 0; i < 3; ++i) {
      const tinygltf::Value& c = color.Get(i);
      record.color[size_t(i)] = c.IsNumber() ? static_cast<float>(c.GetNumberAsDouble()) : 0.0f;
    }
  }
  if (record.type == 2 && v.IsObject() && v.Has("spot")) {
    const tinygltf::Value& spot = v.Get("spot");
    ReadNumber(spot, "innerConeAngle", record.innerConeAngle);
    ReadNumber(spot, "outerConeAngle", record.outerConeAngle);
    record.innerConeAngle = std::clamp(record.innerConeAngle, 0.0f, kPi);
    record.outerConeAngle = std::clamp(record.outerConeAngle, 0.0f, kPi);
    if (record.innerConeAngle > record.outerConeAngle) record.innerConeAngle = record.outerConeAngle;
  }
  state.sceneGraph->AddComponent(node, std::move(record));
}

// One node without its children: made, transformed, given its components and linked under the parent.
NodeHandle LoadOne(ImportState& state, int32_t index, NodeHandle parent) {
  if (index < 0 || size_t(index) >= state.model.nodes.size()) {
    Log(log::Level::Error, "Node index {} out of range\n", index);
    return NodeHandle();
  }
  // Each glTF node becomes one scene node: a node listed twice, or a cycle, is refused.
  if (!state.nodeHandles[size_t(index)].is_null()) {
    Log(log::Level::Error, "Node {} appears more than once in the hierarchy\n", index);
    return NodeHandle();
  }
  const tinygltf::Node& source = state.model.nodes[size_t(index)];
  SceneGraph& graph = *state.sceneGraph;
  const NodeHandle node = graph.CreateNode(source.name);
  state.nodeHandles[size_t(index)] = node;
  if (!source.matrix.empty()) {
    if (!SetMatrixTransform(graph, node, source.matrix, index)) return NodeHandle();
  } else {
    SetTransform(graph, node, source, index);
  }
  if (InRange(index, "mesh", source.mesh, state.meshPrimitives.size())) AddMeshComponents(state, node, source.mesh);
  if (InRange(index, "skin", source.skin, state.model.skins.size())) state.skinBindings.push_back({node, source.skin});
  if (InRange(index, "camera", source.camera, state.model.cameras.size())) AddCamera(state, node, source.camera);
  AddLight(state, node, source, index);
  // The node is new and parentless, so linking needs no cycle walk (which would make a deep chain quadratic).
  if (!parent.is_null()) graph.LinkChild(int32_t(parent.index()), int32_t(node.index()));
  return node;
}

}  // namespace

NodeHandle GLTFImporter::LoadNode(ImportState& state, int32_t nodeIndex, NodeHandle parent) {
  struct Frame {
    int32_t index;
    NodeHandle node;
    size_t next_child;
  };
  const NodeHandle root = LoadOne(state, nodeIndex, parent);
  if (root.is_null()) return root;
  std::vector<Frame> path{{nodeIndex, root, 0}};
  while (!path.empty()) {
    Frame& top = path.back();
    const std::vector<int>& children = state.model.nodes[size_t(top.index)].children;
    if (top.next_child == children.size()) {
      path.pop_back();
      continue;
    }
    const int32_t child = children[top.next_child++];
    const NodeHandle node = LoadOne(state, child, top.node);
    if (node.is_null()) {
      // Each node on the path reports the child through which its subtree failed.
      Log(log::Level::Error, "Failed to load child node {}\n", child);
      for (size_t i = path.size() - 1; i > 0; --i) Log(log::Level::Error, "Failed to load child node {}\n", path[i].index);
      return NodeHandle();
    }
    path.push_back({child, node, 0});
  }
  return root;
}

}  // namespace zt
