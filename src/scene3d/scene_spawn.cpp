// Copying one scene graph into another (how a loaded model is placed in a world any number of times), and
// freezing a graph's meshes into GPU vertex buffers.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/script_errors.h"
#include "gfx/vertex_buffers.h"
#include "scene3d/components.h"
#include "scene3d/scene3d.h"
#include "scene3d/scene_graph.h"

namespace zt {

namespace {

// Adds `copy` of each of the source node's records of one kind to the copy's node. The source chain is
// walked head first and each Add makes a new head, so the copy's chain comes out in reverse order.
template <class T, class Copy>
void CopyRecords(SceneGraph& source, NodeHandle from, SceneGraph& dest, NodeHandle to, Copy&& copy) {
  using Registry = SceneGraph::TypedRegistry<T>;
  Registry* records = source.FindRegistry<T>();
  if (records == nullptr) return;
  Registry& into = dest.GetRegistry<T>();
  for (uint32_t k = records->Head(from); k != Registry::kEnd; k = records->Next(k)) {
    // Made before the Add: when the source is this graph, the Add may move the dense array.
    T record = copy(records->Dense()[k]);
    into.Add(to, std::move(record));
  }
}

void FreezeMesh(const MeshHandle& handle) {
  const Mesh* mesh = GetMeshPool().Resolve(handle.value());
  if (mesh == nullptr || mesh->vertexBuffer == -1) return;
  Buffer_Vertex* buffer = FindVertexBuffer(mesh->vertexBuffer);
  if (buffer == nullptr || buffer->frozen || buffer->data.get() == nullptr) return;
  buffer->gpuBuffer = IVertexBuffer::Create(buffer->data.get(), buffer->writePos);
  buffer->data.reset();
  buffer->frozen = true;
}

}  // namespace

SceneGraph::SpawnResult SceneGraph::SpawnInto(SceneGraph& source, NodeHandle parent) {
  const uint32_t n = source.GetSlotCount();
  // The alive slots and the root among them, taken before anything changes: the source may be this graph,
  // whose new nodes must not count as its own.
  std::vector<uint32_t> alive;
  uint32_t roots = 0;
  uint32_t root_slot = 0;
  for (uint32_t a = 0; a < n; ++a) {
    if (source.nodes_[a].alive == 0) continue;
    alive.push_back(a);
    if (source.parent_[a] == -1) {
      ++roots;
      root_slot = a;
    }
  }
  if (roots == 0) RaiseError("Spawned scene has no root node!");
  if (roots > 1) RaiseError("Spawned scene has multiple root nodes!");

  SpawnResult result;
  result.mapping.assign(n, NodeHandle());
  for (const uint32_t a : alive) {
    const std::string name = source.nodes_[a].name;  // CreateNode may move the source's records
    const NodeHandle c = CreateNode(name);
    if (c.is_null()) continue;  // no slot left: the copy goes without this node
    result.mapping[a] = c;
    const uint32_t ci = c.index();
    local_positions_[ci] = source.local_positions_[a];
    local_rotations_[ci] = source.local_rotations_[a];
    local_scales_[ci] = source.local_scales_[a];
    MarkTransformDirty(ci);
  }

  // Every copy exists before the first link, so children and joints in lower slots than their parents or
  // skins are remapped all the same; children are linked in the order of their source slots.
  const bool has_parent = IsValid(parent);
  for (const uint32_t a : alive) {
    const NodeHandle c = result.mapping[a];
    if (c.is_null()) continue;
    const NodeHandle from(MakeHandleValue(a, source.nodes_[a].generation));
    CopyRecords<MeshComponent>(source, from, *this, c, [](const MeshComponent& mesh) {
      MeshComponent copy;  // enabled whatever the source's
      copy.mesh = mesh.mesh;
      copy.material = mesh.material;
      return copy;
    });
    CopyRecords<SkinnedMeshComponent>(source, from, *this, c, [&](const SkinnedMeshComponent& skin) {
      SkinnedMeshComponent copy;
      copy.mesh = skin.mesh;
      copy.material = skin.material;
      copy.inverseBindMatrices = skin.inverseBindMatrices;
      copy.jointMatrices.assign(skin.joints.size(), kIdentity4f);
      copy.joints.reserve(skin.joints.size());
      for (const NodeHandle joint : skin.joints) {
        copy.joints.push_back(joint.index() < n ? result.mapping[joint.index()] : NodeHandle());
      }
      return copy;
    });
    CopyRecords<LightComponent>(source, from, *this, c, [](const LightComponent& light) { return light; });
    // A copied camera never shares a render target: the copy starts without one.
    CopyRecords<CameraComponent>(source, from, *this, c, [](const CameraComponent& camera) { return camera; });

    const int32_t ci = static_cast<int32_t>(c.index());
    const int32_t q = source.parent_[a];
    if (q == -1) {
      if (has_parent) LinkChild(static_cast<int32_t>(parent.index()), ci);
    } else if (!result.mapping[q].is_null()) {
      LinkChild(static_cast<int32_t>(result.mapping[q].index()), ci);
    }
    hierarchy_dirty_ = 1;
    MarkTransformDirty(static_cast<uint32_t>(ci));
  }

  // The root's copy gets an animation record that plays the source's clips on the copies: a channel's
  // target, a source slot, picks that slot's copy through the bindings.
  result.root = result.mapping[root_slot];
  if (IsValid(result.root)) {
    AnimationComponent animation;
    animation.channelBindings = result.mapping;
    animation.animations = source.animations_;
    GetRegistry<AnimationComponent>().Add(result.root, std::move(animation));
  }
  return result;
}

void SceneGraph::Freeze() {
  if (auto* meshes = FindRegistry<MeshComponent>()) {
    for (const MeshComponent& record : meshes->Dense()) FreezeMesh(record.mesh);
  }
  if (auto* skins = FindRegistry<SkinnedMeshComponent>()) {
    for (const SkinnedMeshComponent& record : skins->Dense()) FreezeMesh(record.mesh);
  }
}

}  // namespace zt
